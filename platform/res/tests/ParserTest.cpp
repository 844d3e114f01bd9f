/*
 * Feeds resource scripts to the parser and checks either the refusal message or the contents of
 * the filled ResourceSet. Small scripts are passed as text with a made-up file name, while the
 * tests of included and embedded files go through ParseResourceFile with real files, mostly in a
 * temporary folder. Some results go on through SerializeResources and DeserializeResources, to
 * show that the binary form holds what was parsed. Sizes are checked with ASSERT before elements
 * are indexed, so a short result ends the test instead of reading past a vector's end.
 */
#include "res/script.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

// One script that must be refused. The line counts from 1, and the message is a part of the
// expected error text, not the whole of it.
struct BadScript {
    const char* text;
    int line;
    const char* message;
};

class ParserErrors : public ::testing::TestWithParam<BadScript>
{
};

// Checks the form "file:line: message". The rfind from position 0 can match at the start alone, so
// the prefix must open the error, while the message may stand anywhere in it.
TEST_P(ParserErrors, NameFileAndLine)
{
    lw::ResourceSet set;
    std::string error;
    EXPECT_FALSE(lw::ParseResourceScript(GetParam().text, "bad.rc", set, error));
    EXPECT_EQ(error.rfind("bad.rc:" + std::to_string(GetParam().line) + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ParserErrors,
    ::testing::Values(
        BadScript{"STRINGTABLE\nBEGIN\n  1 \"unterminated\nEND\n", 3, "unterminated string"},
        BadScript{"STRINGTABLE\nBEGIN\n  1 \"a\"\n", 3, "END or '}' missing"},
        BadScript{"1 SOMETHING 16, 15\nBEGIN\nEND\n", 1, "resource type 'SOMETHING' is not supported"},
        BadScript{"1 TOOLBAR 16, 15\nBEGIN\n  BUTTON 5\n  MENUITEM 6\nEND\n", 4,
                  "BUTTON or SEPARATOR expected, found 'MENUITEM'"},
        BadScript{"1 TOOLBAR 16, 15\nBEGIN\n  BUTTON 0\nEND\n", 3, "button id out of range"},
        BadScript{"1 TOOLBAR 16, 15\nBEGIN\n  BUTTON 70000\nEND\n", 3, "button id out of range"},
        BadScript{"1 TOOLBAR 0, 15\nBEGIN\nEND\n", 1, "button width out of range"},
        BadScript{"1 TOOLBAR 16\nBEGIN\nEND\n", 2, "',' expected"},
        BadScript{"1 TOOLBAR 16, 15\nBEGIN\n  BUTTON 5\n", 3, "END or '}' missing"},
        BadScript{"1 TOOLBAR 16, 15 { }\n1 TOOLBAR 8, 8 { }\n", 2, "defined twice"},
        BadScript{"1 DIALOGEX 0, 0, 10, 10\nBEGIN\n  LTEXT \"a\", 1, 0, 0, 5\nEND\n", 4, "',' expected"},
        BadScript{"1 DIALOGEX 0, 0, 10, 10\nBEGIN\n  SLIDER \"a\", 1, 0, 0, 5, 5\nEND\n", 3,
                  "'SLIDER' is not supported"},
        BadScript{"1 DIALOGEX 0, 0, 10, 10\nSTYLE WS_POPUP | WS_NOSUCH\nBEGIN\nEND\n", 2,
                  "unknown name 'WS_NOSUCH'"},
        BadScript{"\n\n1 MENU\nBEGIN\n  MENUITEM \"a\", 1, SHINY\nEND\n", 5,
                  "menu option expected, found 'SHINY'"},
        BadScript{"1 ACCELERATORS\nBEGIN\n  \"ab\", 1\nEND\n", 3, "one character"},
        BadScript{"1 ACCELERATORS\nBEGIN\n  \"^C\", 1, VIRTKEY\nEND\n", 3, "cannot be VIRTKEY"},
        BadScript{"\n#if 1\nSTRINGTABLE { 1 \"a\" }\n", 2, "#if without #endif"},
        BadScript{"#endif\n", 1, "#endif without #if"},
        BadScript{"#include \"missing.h\"\n", 1, "cannot read included file"},
        BadScript{"1 ICON \"missing.ico\"\n", 1, "cannot read 'missing.ico'"},
        BadScript{"STRINGTABLE { 1 \"a\" 1 \"b\" }\n", 1, "defined twice"},
        BadScript{"/* open\n\nSTRINGTABLE { 1 \"a\" }\n", 4, "unterminated comment"},
        BadScript{"1 DIALOGEX 0, 0, 10, 10\nBEGIN\n  LTEXT \"a\", 1, 0, 0, 5, 5 / 0\nEND\n", 3,
                  "division by zero"},
        BadScript{"STRINGTABLE { 1 \"a\" @ }\n", 1, "unexpected character '@'"},
        BadScript{"\n282 REGISTRY \"missing.rgs\"\n", 2, "cannot read 'missing.rgs'"},
        BadScript{"1 REGISTRY\nBEGIN\nEND\n", 1, "resource type 'REGISTRY' is not supported"},
        BadScript{"1 RCDATA \"x.bin\"\n", 1, "resource type 'RCDATA' is not supported"},
        BadScript{"1 \"\" \"x.bin\"\n", 1, "resource type name is empty"}));

TEST(Parser, DefinesConditionsAndExpressions)
{
    // With BASE at 0x100 the #ifndef branch is skipped and the #elif holds, so the word "broken"
    // under #else must not reach the parser. The entries also show that the comma after a string's
    // id is optional.
    const char* script = "#define BASE 0x100\n"
                         "#define NEXT (BASE + 2) * 2\n"
                         "#ifndef BASE\nSTRINGTABLE { 1 \"skipped\" }\n#elif BASE > 0x10\n"
                         "STRINGTABLE { NEXT, \"next\" 7 \"line \\\n"
                         "joined\" }\n#else\nbroken\n#endif\n";
    lw::ResourceSet set;
    std::string error;
    ASSERT_TRUE(lw::ParseResourceScript(script, "ok.rc", set, error)) << error;
    ASSERT_EQ(set.strings.size(), 2u);
    // (0x100 + 2) * 2 = 0x204; without the parentheses in NEXT it would be 0x104.
    EXPECT_EQ(set.strings[0].id, 0x204u);
    EXPECT_EQ(set.strings[0].text, "next");
    // Two spaces: one stands before the backslash, and the continued line break adds the other.
    EXPECT_EQ(set.strings[1].text, "line  joined");
}

TEST(Parser, AComboBoxKeepsTheKindItsStyleNames)
{
    // The low two bits of a combo box style are a number, not separate flags: 1 is simple, 2
    // drop-down, 3 drop-down list. Adding the default 1 to a given CBS_DROPDOWN would make 3, a
    // list that can't be edited, so the default may apply just where the style names no kind.
    const char* script = "1 DIALOGEX 0, 0, 100, 100\nBEGIN\n"
                         "COMBOBOX 10, 0, 0, 50, 60\n"
                         "COMBOBOX 11, 0, 0, 50, 60, CBS_DROPDOWN | CBS_AUTOHSCROLL\n"
                         "COMBOBOX 12, 0, 0, 50, 60, CBS_DROPDOWNLIST | WS_VSCROLL\n"
                         "COMBOBOX 13, 0, 0, 50, 60, CBS_SORT\n"
                         "END\n";
    lw::ResourceSet set;
    std::string error;
    ASSERT_TRUE(lw::ParseResourceScript(script, "combo.rc", set, error)) << error;
    ASSERT_EQ(set.dialogs.size(), 1u);
    const auto& c = set.dialogs[0].controls;
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0].style & 0x3, 0x1u) << "simple by default";
    EXPECT_EQ(c[1].style & 0x3, 0x2u) << "a drop-down stays editable";
    // 0x40 is CBS_AUTOHSCROLL, which must survive next to the kind.
    EXPECT_EQ(c[1].style & 0x40, 0x40u);
    EXPECT_EQ(c[2].style & 0x3, 0x3u);
    EXPECT_EQ(c[3].style & 0x3, 0x1u) << "a style without a kind keeps the simple one";
    for (const auto& control : c)
        EXPECT_EQ(control.style & 0x50010000, 0x50010000u) << "child, visible, tab stop";
}

TEST(Parser, MenuExAndNamedResources)
{
    // In a MENUEX the values after the text are id, type, state and help id, and trailing ones may
    // be left out, as the items here do.
    const char* script = "MainMenu MENUEX\nBEGIN\n"
                         "  POPUP \"&File\", 10, MFT_STRING, MFS_ENABLED, 77\n  BEGIN\n"
                         "    MENUITEM \"&Open\", 11, MFT_STRING, MFS_GRAYED | MFS_DEFAULT\n"
                         "    MENUITEM \"\", 0, MFT_SEPARATOR\n"
                         "  END\nEND\n";
    lw::ResourceSet set;
    std::string error;
    ASSERT_TRUE(lw::ParseResourceScript(script, "ok.rc", set, error)) << error;
    ASSERT_EQ(set.menus.size(), 1u);
    const lw::MenuTemplate& m = set.menus[0];
    EXPECT_TRUE(m.extended);
    EXPECT_FALSE(m.name.isNumber);
    // Resource names are kept in upper case, so a lookup must use that form.
    EXPECT_EQ(m.name.text, "MAINMENU");
    ASSERT_EQ(m.items.size(), 1u);
    EXPECT_EQ(m.items[0].id, 10);
    EXPECT_EQ(m.items[0].helpId, 77u);
    EXPECT_TRUE(m.items[0].flags & lw::MF_POPUP_FLAG);
    ASSERT_EQ(m.items[0].children.size(), 2u);
    // MFS_GRAYED is 0x3 and MFS_DEFAULT 0x1000, joined to 0x1003.
    EXPECT_EQ(m.items[0].children[0].state, 0x1003u);
    EXPECT_EQ(m.items[0].children[1].type, 0x800u);
}

TEST(Parser, ToolBarIsKeptInItsBinaryForm)
{
    // Buttons take expressions as ids: ID_A + 1 gives 0x8002. The second toolbar has no buttons
    // and is still valid.
    const char* script = "#define ID_A 0x8001\n"
                         "Tools TOOLBAR DISCARDABLE 16, 15\nBEGIN\n"
                         "  BUTTON ID_A\n  SEPARATOR\n  BUTTON ID_A + 1\n  BUTTON 7\nEND\n"
                         "2 TOOLBAR 24, 22 { }\n";
    lw::ResourceSet set;
    std::string error;
    ASSERT_TRUE(lw::ParseResourceScript(script, "ok.rc", set, error)) << error;
    ASSERT_EQ(set.files.size(), 2u);
    // 241 is the standard number of the toolbar resource type.
    EXPECT_EQ(set.files[0].type, 241);
    EXPECT_FALSE(set.files[0].name.isNumber);
    EXPECT_EQ(set.files[0].name.text, "TOOLS");
    // Little-endian 16-bit words: version 1, width 16, height 15, count 4, then the ids 0x8001, 0
    // for the separator, 0x8002 and 7. The count includes the separator. The length is given
    // because a plain literal would end at the first zero byte.
    const std::string tools("\1\0\x10\0\x0f\0\4\0\x01\x80\0\0\x02\x80\7\0", 16);
    EXPECT_EQ(set.files[0].bytes, tools);
    EXPECT_EQ(set.files[1].name.number, 2);
    EXPECT_EQ(set.files[1].bytes, std::string("\1\0\x18\0\x16\0\0\0", 8));
}

TEST(Parser, CompactFormRoundTripsAndRejectsDamage)
{
    lw::ResourceSet set;
    std::string error;
    ASSERT_TRUE(lw::ParseResourceFile(QZ_RES_TEST_DATA "/test.rc", set, error)) << error;
    const std::string data = lw::SerializeResources(set);
    lw::ResourceSet back;
    ASSERT_TRUE(lw::DeserializeResources(data.data(), data.size(), back));
    // Comparing the bytes of a second serialization covers whatever the form stores without naming
    // fields.
    EXPECT_EQ(lw::SerializeResources(back), data);
    // Cuts at nothing, inside the first four bytes, in the middle and one byte short of the end
    // must all be refused.
    for (size_t cut : {size_t(0), size_t(3), data.size() / 2, data.size() - 1})
        EXPECT_FALSE(lw::DeserializeResources(data.data(), cut, back)) << cut;
    std::string huge = data;
    // The count now far exceeds what the data can hold, so reading must fail rather than run past
    // the end.
    huge[4] = huge[5] = huge[6] = '\xff'; // string count
    EXPECT_FALSE(lw::DeserializeResources(huge.data(), huge.size(), back));
}

TEST(Parser, TypesGivenByNameKeepTheFileAsItIs)
{
    lw::test::TempDir dir;
    // The line ending and the embedded zero show that the content is neither converted nor cut;
    // the explicit length carries it past the zero.
    const std::string bytes("HKCR\r\n{ '%MODULE%' }\0tail", 23);
    lw::test::WriteFile(dir.file("a.rgs"), bytes);
    lw::test::WriteFile(dir.file("a.rc"), "#define IDR_A 282\n"
                                          "IDR_A REGISTRY \"a.rgs\"\n"
                                          "Named \"My Type\" \"a.rgs\"\n"
                                          "IDR_A registry2 \"a.rgs\"\n");
    lw::ResourceSet set;
    std::string error;
    ASSERT_TRUE(lw::ParseResourceFile(dir.file("a.rc"), set, error)) << error;
    ASSERT_EQ(set.files.size(), 3u);
    // Type 0 marks a type given by name, with the name in typeName.
    EXPECT_EQ(set.files[0].type, 0);
    EXPECT_EQ(set.files[0].typeName, "REGISTRY");
    EXPECT_EQ(set.files[0].name.number, 282);
    EXPECT_EQ(set.files[0].bytes, bytes);
    EXPECT_EQ(set.files[1].typeName, "MY TYPE");
    EXPECT_EQ(set.files[1].name.text, "NAMED");
    // Shares id 282 with the first resource without a clash, since the type is part of what must
    // be unique.
    EXPECT_EQ(set.files[2].typeName, "REGISTRY2");
    // Embedded files count as inputs too, which lets qzrc list them in its depfile.
    EXPECT_NE(std::find(set.inputs.begin(), set.inputs.end(), dir.file("a.rgs")), set.inputs.end());
    const std::string data = lw::SerializeResources(set);
    lw::ResourceSet back;
    ASSERT_TRUE(lw::DeserializeResources(data.data(), data.size(), back));
    ASSERT_EQ(back.files.size(), 3u);
    EXPECT_EQ(back.files[1].typeName, "MY TYPE");
    EXPECT_EQ(back.files[0].bytes, bytes);

    // The two type names differ in case alone, so the second line is a duplicate.
    lw::test::WriteFile(dir.file("b.rc"), "1 REGISTRY \"a.rgs\"\n1 Registry \"a.rgs\"\n");
    EXPECT_FALSE(lw::ParseResourceFile(dir.file("b.rc"), set, error));
    EXPECT_EQ(error, dir.file("b.rc") + ":2: the REGISTRY resource is defined twice");
}

TEST(Parser, IncludeResolvesAgainstTheScript)
{
    // The include is written without a folder, so it is found through the script's own folder, not
    // the working directory.
    lw::test::TempDir dir;
    lw::test::WriteFile(dir.file("ids.h"), "#define IDS_X 42\n");
    lw::test::WriteFile(dir.file("a.rc"), "#include \"ids.h\"\nSTRINGTABLE { IDS_X \"x\" }\n");
    lw::ResourceSet set;
    std::string error;
    ASSERT_TRUE(lw::ParseResourceFile(dir.file("a.rc"), set, error)) << error;
    ASSERT_EQ(set.strings.size(), 1u);
    EXPECT_EQ(set.strings[0].id, 42u);
    // Errors inside an included file name that file.
    lw::test::WriteFile(dir.file("ids.h"), "#define IDS_X 42\n#bogus\n");
    EXPECT_FALSE(lw::ParseResourceFile(dir.file("a.rc"), set, error));
    EXPECT_EQ(error, dir.file("ids.h") + ":2: unknown directive #bogus");
}

} // namespace
