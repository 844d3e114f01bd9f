// Device configurations: module lines read and checked, the offered list matched against the
// initial-settings file, written back, and the category rules.
#include "DevConfig.h"
#include "DevTestUtil.h"
#include "KillAt.h"
#include "SafeSaveFaults.h"
#include "VkProfile.h"

#include <gtest/gtest.h>

using devtest::Boxes;
using devtest::Folders;
using lw::test::ReadFile;

namespace
{

// Runs one table of lines through Parse and compares every field, for the invalid lines too, so
// the values left behind by a failed parse are fixed as well.
TEST(ConfEntry, LinesReadAndChecked)
{
    struct Case {
        const char* line;
        int valid;
        const char* name;
        const char* library;
        const char* section;
        const char* vendor;
        const char* type;
        int typeMax;
        int typeOptional;
        int isDefault;
        const char* second;
        int secondMax;
        int secondOptional;
    } cases[] = {
        {"DEVICE1=\"Skarn 2000\",skarn,-,skarn.ini;Varnok,Scanner 1 required,default,Stage 2 optional", 1,
         "Skarn 2000", "skarn", "-", "Varnok", "Scanner", 1, 0, 1, "Stage", 2, 1},
        // Without a settings field the section ends at ";".
        {"MODULE1=Launcher,launcher,-;Varnok,Tool 0 optional,,", 1, "Launcher", "launcher", "-", "Varnok",
         "Tool", 0, 1, 0, "", 0, 1},
        {"MODULE2=Launcher,launcher;Varnok,Tool,default", 1, "Launcher", "launcher", "", "Varnok", "Tool", 0,
         1, 1, "", 0, 1},
        // Only kind, name and library: no vendor, no type, maximum 0, optional.
        {"DEVICE2=Cam,camera", 1, "Cam", "camera", "", "", "", 0, 1, 0, "", 0, 1},
        // The key and the text between the section and ";" never count.
        {"ANY=Cam,camera,sec,whatever, more;V,T 3 required", 1, "Cam", "camera", "sec", "V", "T", 3, 0, 0, "",
         0, 1},
        {"DEVICE3=Cam", 0, "", "", "", "", "", 0, 1, 0, "", 0, 1},
        {"no equals sign", 0, "", "", "", "", "", 0, 1, 0, "", 0, 1},
        {"DEVICE4=,lib", 0, "", "", "", "", "", 0, 1, 0, "", 0, 1},
    };
    for (const Case& c : cases) {
        CLwConfEntry entry;
        EXPECT_EQ(entry.Parse(c.line), c.valid) << c.line;
        // The raw text is kept even when parsing fails.
        EXPECT_EQ(entry.m_strLine, c.line);
        EXPECT_EQ(entry.m_strName, c.name) << c.line;
        EXPECT_EQ(entry.m_strLibrary, c.library) << c.line;
        EXPECT_EQ(entry.m_strSection, c.section) << c.line;
        EXPECT_EQ(entry.m_strVendor, c.vendor) << c.line;
        EXPECT_EQ(entry.m_strType, c.type) << c.line;
        // The maximum is the number after the type: "Scanner 1 required" gives 1 and not optional,
        // while "Tool" without a number gives 0 and optional.
        EXPECT_EQ(entry.m_nTypeMax, c.typeMax) << c.line;
        EXPECT_EQ(entry.m_bTypeOptional, c.typeOptional) << c.line;
        EXPECT_EQ(entry.m_bDefault, c.isDefault) << c.line;
        EXPECT_EQ(entry.m_strSecond, c.second) << c.line;
        EXPECT_EQ(entry.m_nSecondMax, c.secondMax) << c.line;
        EXPECT_EQ(entry.m_bSecondOptional, c.secondOptional) << c.line;
        // Parse leaves both marks at 0; listing and activation are set later, outside of it.
        EXPECT_EQ(entry.m_bListed, 0);
        EXPECT_EQ(entry.m_bActive, 0);
    }
    // A new entry starts with maximum 1 and required, so the 0 and optional seen for lines without
    // a type come from Parse.
    CLwConfEntry fresh;
    EXPECT_EQ(fresh.m_nTypeMax, 1);
    EXPECT_EQ(fresh.m_bTypeOptional, 0);
}

class ConfListTest : public ::testing::Test
{
  protected:
    // The configuration offers five lines; the initial-settings file lists "Active" and "Gone".
    void SetUp() override
    {
        // Each line stands for one outcome of Load: listed, accepted by its library, declined by
        // it, library missing but listed, library missing and not listed, and unparsable.
        const std::string offered = "DEVICE1=\"Active\",devtestplugin,cam;V,Camera 1 required,default\n"
                                    "DEVICE2=Other,devtestplugin,two;V,Camera 1 required\n"
                                    "MODULE1=Declined,devtestplugin,decline;V,Tool 0\n"
                                    "MODULE2=Gone,nosuchplugin,-;V,Tool 0\n"
                                    "MODULE3=Missing,nosuchplugin,-;V,Tool 0\n"
                                    "BROKEN=only\n";
        // "Gone" is listed by its name alone, and the line that starts with a slash must count as
        // commented out.
        folders.WriteConfiguration("Rig",
                                   "DEVICE1=\"Active\",devtestplugin,cam;V,Camera 1 required,default\n"
                                   "/DEVICE9=Commented,devtestplugin\n"
                                   "MODULE2=Gone\n",
                                   "", offered);
    }

    // Made anew for each test, so no test sees files that another has written.
    Folders folders;
};

TEST_F(ConfListTest, LoadOffersListedAndAcceptingModules)
{
    // Collects the message boxes, so that the texts Load reports can be checked below.
    Boxes boxes;
    CLwConfList list;
    ASSERT_EQ(list.Load("Rig"), 1);
    // An unparsable line is reported once with its text and left out.
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "error loading configuration Rig: error parsing line: BROKEN=only");
    // Declined by its library and missing libraries go; a listed module stays even without its library.
    ASSERT_EQ(list.GetSize(), 3);
    EXPECT_EQ(list[0].m_strName, "Active");
    EXPECT_EQ(list[1].m_strName, "Other");
    EXPECT_EQ(list[2].m_strName, "Gone");
    // Names are compared without regard to case, and a line behind a slash is not present.
    EXPECT_EQ(list.CheckIfPresentInIniFile("ACTIVE"), 1);
    EXPECT_EQ(list.CheckIfPresentInIniFile("Commented"), 0);

    // Sets m_bListed from the initial-settings file: "Other" is offered but not in that file, so
    // it stays 0.
    EXPECT_EQ(list.CheckOnLoaded(), 1);
    EXPECT_EQ(list[0].m_bListed, 1);
    EXPECT_EQ(list[1].m_bListed, 0);
    // A line with one value after "=" is matched by that value as the display name.
    EXPECT_EQ(list[2].m_bListed, 1);
    EXPECT_EQ(list.FindName("other"), 1);
    // "Active" and "Other" share this library, and the first index is returned; an unknown library
    // gives -1.
    EXPECT_EQ(list.FindDll("DEVTESTPLUGIN"), 0);
    EXPECT_EQ(list.FindDll("none"), -1);
    EXPECT_EQ(list.GetIniPath(), CString(folders.program.c_str()) + "Rig.ini");
    EXPECT_EQ(list.GetQzcPath("Rig"), CString(folders.program.c_str()) + "Rig.qzc");

    // An unknown configuration makes Load return 0 and leaves the list empty.
    CLwConfList none;
    EXPECT_EQ(none.Load("Nothing"), 0);
    EXPECT_EQ(none.GetSize(), 0);
}

TEST_F(ConfListTest, SaveWritesTheActiveLinesVerbatim)
{
    Boxes boxes;
    CLwConfList list;
    ASSERT_EQ(list.Load("Rig"), 1);
    // "Active" is left inactive on purpose: it is in the file beforehand and must be gone after
    // the save.
    list.ElementAt(1).m_bActive = 1;
    list.ElementAt(2).m_bActive = 1;
    EXPECT_EQ(list.Save(0), 1);
    CStringArray lines;
    const std::string ini = folders.program + "Rig.ini";
    GetPrivateProfileSectionArray(lines, "Modules", ini.c_str());
    ASSERT_EQ(lines.GetSize(), 2);
    EXPECT_EQ(lines[0], "DEVICE2=Other,devtestplugin,two;V,Camera 1 required");
    // The file held just "MODULE2=Gone"; the save replaces it with the full offered line.
    EXPECT_EQ(lines[1], "MODULE2=Gone,nosuchplugin,-;V,Tool 0");
    EXPECT_NE(ReadFile(ini).find("Name=Rig"), std::string::npos) << "other sections stay";

    // From the factory: the configuration file first, then the active lines.
    for (int i = 0; i < list.GetSize(); ++i)
        list.ElementAt(i).m_bActive = 0;
    // With nothing active the section must come out empty, and the "Bitmap=factory" checked below
    // shows that the configuration file was taken as the base.
    EXPECT_EQ(list.Save(1), 1);
    GetPrivateProfileSectionArray(lines, "Modules", ini.c_str());
    EXPECT_EQ(lines.GetSize(), 0);
    EXPECT_NE(ReadFile(ini).find("Bitmap=factory"), std::string::npos);
}

// A kill or a failed write at any point leaves the initial-settings file as it was, with its modules.
TEST_F(ConfListTest, SaveIsOneWriteThatAKillOrAFailureLeavesAsItWas)
{
    // Kills Save at one step after another until a run gets through, then lets each step fail
    // instead, both with and without the factory file. The settings file must read the same as
    // before each time.
    Boxes boxes;
    const std::string ini = folders.program + "Rig.ini";
    const std::string before = ReadFile(ini);
    CLwConfList list;
    ASSERT_EQ(list.Load("Rig"), 1);
    list.ElementAt(1).m_bActive = 1;
    for (int fromFactory : {0, 1}) {
        int steps = 0;
        for (; steps < 20; ++steps) {
            // Every attempt starts from the same content, so a change left by one step cannot hide
            // behind another.
            lw::test::WriteFile(ini, before);
            // A false result means the run finished without reaching that step, so steps then
            // holds the number of steps in one save.
            if (!lw::test::RunKilledAt(lw::test::KillPoint::AtSafeSaveStep(steps),
                                       [&] { list.Save(fromFactory); }))
                break;
            EXPECT_EQ(ReadFile(ini), before)
                << "killed at step " << steps << ", from factory " << fromFactory;
        }
        // Kills at steps 0 to 4 take effect and step 5 is never reached. A second safe save inside
        // Save would raise the count; the limit of 20 stops a run that never gets through.
        EXPECT_EQ(steps, 5) << "one safe save, from factory " << fromFactory;
        lw::test::SafeSaveFaults::ForEachStep(
            [&] { lw::test::WriteFile(ini, before); }, [&] { list.Save(fromFactory); },
            [&](const std::string& step) { EXPECT_EQ(ReadFile(ini), before) << step; });
    }
    // An undisturbed save at the end shows that the call does change the file; otherwise the
    // comparisons above would prove nothing.
    lw::test::WriteFile(ini, before);
    EXPECT_EQ(list.Save(1), 1);
    CStringArray lines;
    GetPrivateProfileSectionArray(lines, "Modules", ini.c_str());
    ASSERT_EQ(lines.GetSize(), 1);
    EXPECT_EQ(lines[0], "DEVICE2=Other,devtestplugin,two;V,Camera 1 required");
    EXPECT_NE(ReadFile(ini).find("Bitmap=factory"), std::string::npos);
}

TEST_F(ConfListTest, CategoriesTakeTheirRulesFromTheFirstLine)
{
    Boxes boxes;
    CLwConfList list;
    ASSERT_EQ(list.Load("Rig"), 1);
    // Set before the entries are added, because AddEntry is what fills m_aActive.
    list.ElementAt(0).m_bActive = 1;
    CDevCatList categories(&list);
    // Passes the list index along with the entry; the categories refer to their members by that
    // index.
    for (int i = 0; i < list.GetSize(); ++i)
        categories.AddEntry(list[i], i);
    // "Active" and "Other" are both of type Camera and "Gone" is a Tool, so three entries make two
    // categories.
    ASSERT_EQ(categories.GetSize(), 2);
    const CDevCat& camera = categories[0];
    EXPECT_STREQ(camera.m_pszName, "Camera");
    EXPECT_EQ(camera.m_nMax, 1);
    EXPECT_EQ(camera.m_bOptional, 0);
    // Points to "Active", the line that carries the word default.
    EXPECT_EQ(camera.m_nDefault, 0);
    ASSERT_EQ(camera.m_aMembers.GetSize(), 2);
    EXPECT_EQ(camera.m_aMembers[1], 1);
    ASSERT_EQ(camera.m_aActive.GetSize(), 1);
    EXPECT_EQ(camera.m_aActive[0], 0);
    EXPECT_STREQ(categories[1].m_pszName, "Tool");
    // "Tool 0" says neither required nor optional, and such a type counts as optional.
    EXPECT_EQ(categories[1].m_bOptional, 1);
    // An existing category is found without regard to case and returned instead of a new one; an
    // empty name gives no category.
    EXPECT_EQ(categories.FindOrAdd("CAMERA", 5, 1), &categories.ElementAt(0));
    EXPECT_EQ(categories.FindOrAdd("", 5, 1), nullptr);
}

} // namespace
