// Which help file the help commands show: the index, the macro reference and the fall-backs.

#include "Help.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// Lays out small help folders on disk and checks which address the lookup returns for them, and
// how a topic is joined to the start page.
TEST(Help, TheFilesAreFoundInTheirOrder)
{
    struct Case {
        std::vector<std::string> files; // below the language folder "lang" or the program folder
        unsigned context;
        std::string address; // relative to the temporary folder
    };
    // The index wins over QzK7.html and carries that name after the #; QzK7Sp.html also goes
    // before QzK7.html. Context 32845 looks for MacroRef.html in the language folder, then in
    // 1033, and falls back to the ordinary help file.
    const Case cases[] = {
        {{}, 0, ""},
        {{"lang/QzK7.html"}, 0, "lang/QzK7.html"},
        {{"lang/QzK7.html", "lang/QzK7Index.html"}, 0, "lang/QzK7Index.html#QzK7.html"},
        {{"lang/Viewer.html"}, 0, "lang/Viewer.html"},
        {{"lang/QzK7Sp.html", "lang/QzK7.html"}, 0, "lang/QzK7Sp.html"},
        {{"lang/QzK7.html", "lang/MacroRef.html"}, 32845, "lang/MacroRef.html"},
        {{"lang/QzK7.html", "1033/MacroRef.html"}, 32845, "1033/MacroRef.html"},
        {{"lang/QzK7.html"}, 32845, "lang/QzK7.html"},
    };
    for (const Case& c : cases) {
        // A new folder for each case keeps one case's files from answering the next.
        lw::test::TempDir dir;
        std::filesystem::create_directories(dir.file("lang"));
        std::filesystem::create_directories(dir.file("1033"));
        for (const std::string& f : c.files)
            std::ofstream(dir.file(f)) << "<html></html>";
        const CString address =
            qz::HelpAddress(dir.file("lang").c_str(), dir.path().c_str(), "Viewer", c.context);
        // An empty address means that nothing was found, so it is not joined to the folder.
        const std::string expected = c.address.empty() ? "" : dir.file(c.address);
        EXPECT_EQ(std::string(address), expected) << c.address;
    }
}

TEST(Help, AnEmptyTopicIsTheStartPage)
{
    EXPECT_EQ(qz::HelpTopicAddress("/x", ""), "/x/QzK7.html#Qz-K7.htm");
    EXPECT_EQ(qz::HelpTopicAddress("/x", "Views.htm"), "/x/QzK7.html#Views.htm");
}

} // namespace
