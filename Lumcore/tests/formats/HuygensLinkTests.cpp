// The deconvolution program's link: the program found through the setting or PATH, a document
// handed over with an argument list, and the failures said in a box.

#include "DocTestUtil.h"
#include "HuygensLink.h"
#include "IdsOptions.h"
#include "SaveFormat.h"
#include "TempDir.h"
#include "TiffFormat.h"

#include "win32/appprofile.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace
{

using namespace lw::test;

// A program that writes its arguments, one a line, into <folder>/args.
void MakeProgram(const std::string& path, const std::string& folder)
{
    // The shell creates the args file empty at the redirection and fills it as the loop runs, so
    // the file can exist before it holds anything. Quoting "$@" keeps each argument whole: one
    // with blanks in it still gives one line.
    WriteFile(path, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + folder + "/args'\n");
    ::chmod(path.c_str(), 0755);
}

struct PathScope {
    std::string old;
    // Replaces PATH until the object goes out of scope, so an ASSERT that returns early from a
    // test restores it too.
    explicit PathScope(const std::string& path)
    {
        const char* p = std::getenv("PATH");
        // The value is copied before setenv, which may invalidate the pointer getenv returned; an
        // unset PATH gives null, which a std::string must not be built from.
        old = p ? p : "";
        ::setenv("PATH", path.c_str(), 1);
    }
    ~PathScope() { ::setenv("PATH", old.c_str(), 1); }
};

TEST(HuygensLink, TheProgramIsFoundThroughTheSettingOrPath)
{
    TempDir dir;
    std::filesystem::create_directories(dir.file("bin"));
    MakeProgram(dir.file("bin/huygense"), dir.path());
    MakeProgram(dir.file("mine"), dir.path());
    // The setting and the expected program are names inside the temporary folder, and path is a
    // folder in it.
    struct Case {
        const char* setting;
        const char* path;
        bool found;
        const char* program;
    };
    // The setting wins over PATH when its file exists. "missing" names no file, so the search goes
    // on to PATH and ends at bin/huygense; the last row has neither.
    const Case cases[] = {
        {"", "bin", true, "bin/huygense"},
        {"mine", "bin", true, "mine"},
        {"missing", "bin", true, "bin/huygense"},
        {"", "nothing", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        const std::string setting = *c.setting ? dir.file(c.setting) : "";
        lw::TheAppProfile().WriteProfileString("Huygens", "Program", setting.c_str());
        PathScope path(dir.file(c.path));
        EXPECT_EQ(HuygensFindProgram(), c.found ? TRUE : FALSE);
        if (c.found)
            EXPECT_EQ(std::string(lw::HuygensProgramPath()), dir.file(c.program));
    }
    lw::TheAppProfile().WriteProfileString("Huygens", "Program", "");
}

TEST(HuygensLink, ADocumentWithItsFileIsHandedOverWithAnArgumentList)
{
    lw::RegisterFileFormats();
    TempDir dir;
    // A name a shell would take apart.
    const std::string file = dir.file("cell; rm -rf x.tif");
    {
        DocPtr tiff = MakeDoc(ptByte, {8, 1, 4, 4});
        lw::TheAppProfile().WriteProfileInt("Tiff", "ShowDialog", 0);
        // The index follows the order in which RegisterFileFormats fills the list; the TIFF
        // options are built with entry 1.
        CTiffOptions o(sfList.GetAt(1), tiff.get());
        ASSERT_TRUE(o.OnSave(file.c_str()));
    }
    DocPtr doc = MakeDoc(ptByte, {8, 1, 4, 4});
    // The launch needs a file on disk that matches the document, so this one takes the path just
    // saved and counts as unmodified.
    doc->SetPathName(file.c_str(), FALSE);
    doc->SetModifiedFlag(FALSE);
    MakeProgram(dir.file("huygense"), dir.path());
    lw::TheAppProfile().WriteProfileString("Huygens", "Program", dir.file("huygense").c_str());
    Boxes boxes;
    ASSERT_TRUE(HuygensLaunch(doc.get())) << (boxes.texts.empty() ? "" : boxes.texts[0]);
    // The program runs on its own after the launch returns, so the test polls, and it also waits
    // for content because the file starts empty.
    ASSERT_TRUE(PumpUntil(
        [&] { return std::filesystem::exists(dir.file("args")) && !ReadFile(dir.file("args")).empty(); }));
    // One line means one argument: a shell would have split the name at its blanks and its
    // semicolon.
    EXPECT_EQ(ReadFile(dir.file("args")), file + "\n");
    auto* options = dynamic_cast<CIdsOptions*>(doc->m_pSaveOptions);
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->m_bUnixText, 1);
    EXPECT_EQ(options->m_bHuygens, 1);
    EXPECT_EQ(options->m_bSeparateChannels, 0);

    // A program that cannot start: the launch fails and says so.
    WriteFile(dir.file("broken"), "not a program");
    ::chmod(dir.file("broken").c_str(), 0755);
    lw::TheAppProfile().WriteProfileString("Huygens", "Program", dir.file("broken").c_str());
    // With PATH on a folder that does not exist, no other program can stand in for the broken one.
    // The scope lasts to the end of the test, so the search without a setting below finds nothing
    // either.
    PathScope path(dir.file("none"));
    // The texts add up over launches; without clearing them an old message could satisfy the next
    // check.
    boxes.texts.clear();
    EXPECT_FALSE(HuygensLaunch(doc.get()));
    EXPECT_TRUE(boxes.Saw("Error executing: ")) << (boxes.texts.empty() ? "" : boxes.texts[0]);

    // No program at all.
    lw::TheAppProfile().WriteProfileString("Huygens", "Program", "");
    boxes.texts.clear();
    EXPECT_FALSE(HuygensLaunch(doc.get()));
    EXPECT_TRUE(boxes.Saw("The deconvolution program Huygens was not found"));
    // The list is global and would carry its entries into the next test.
    sfList.Clear();
}

} // namespace
