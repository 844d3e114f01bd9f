/*
 * Checks typed access to ini files, the in-memory section block, the comparison of two profiles,
 * the save question and the application's own profile store. The ini cases write into a temporary
 * folder and read the result back through a second route where possible. The comparison fixture
 * collects debug output, so that the reported reason is tested along with the result. The later
 * cases change process-wide state, namely the message box handler, a global flag and the profile
 * choice, and put it back at the end.
 */
#include "VkProfile.h"

#include "KeptProfileChoice.h"
#include "TempDir.h"
#include "win32/appprofile.h"
#include "win32/debug.h"
#include "win32/profile.h"
#include "win32/registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using lw::test::TempDir;
using lw::test::WriteFile;

// Copies the text out, so that contents and not pointers are compared.
std::string S(const CString& s)
{
    return std::string(static_cast<const char*>(s));
}

TEST(IniValues, Floats)
{
    TempDir dir;
    std::string file = dir.file("values.ini");
    // The number is stored in its short form, and reading it gives exactly the same double.
    ASSERT_TRUE(SetPrivateProfileFloat("S", "f", 0.1, file.c_str()));
    EXPECT_EQ(S(GetPrivateProfileStringA("S", "f", "", file.c_str(), 64)), "0.1");
    EXPECT_EQ(GetPrivateProfileFloat("S", "f", 7, file.c_str()), 0.1);
    WritePrivateProfileStringA("S", "word", "abc", file.c_str());
    EXPECT_EQ(GetPrivateProfileFloat("S", "word", 2.5, file.c_str()), 2.5);
    // C number parsing accepts these spellings as "not a number", so they need their own
    // rejection. NaN is unequal even to itself and would slip through later comparisons.
    for (const char* text : {"nan", "-nan", "NAN(1)"}) {
        WritePrivateProfileStringA("S", "word", text, file.c_str());
        EXPECT_EQ(GetPrivateProfileFloat("S", "word", 2.5, file.c_str()), 2.5) << text;
    }
    // The default also takes the way through text, with twelve significant digits, so one third
    // comes back shortened.
    EXPECT_EQ(GetPrivateProfileFloat("S", "missing", 1.0 / 3, file.c_str()), 0.333333333333);
    ASSERT_TRUE(SetPrivateProfileInt("S", "i", -12, file.c_str()));
    EXPECT_EQ(S(GetPrivateProfileStringA("S", "i", "", file.c_str(), 64)), "-12");
    // The size counts characters without the closing zero: 2 leaves "-1" of "-12".
    EXPECT_EQ(S(GetPrivateProfileStringA("S", "i", "", file.c_str(), 2)), "-1");
    EXPECT_EQ(S(GetPrivateProfileStringA("S", "none", "dflt", file.c_str(), 64)), "dflt");
}

TEST(IniValues, ArraysOfSectionsAndLines)
{
    TempDir dir;
    std::string file = dir.file("big.ini");
    std::string text = "[First]\na=1\n[Second]\n";
    // Adding 1000 and dropping the first digit pads the number to three places: 7 becomes 1007 and
    // then "007". The section grows to 6000 characters, so a reader with a small fixed buffer
    // would lose lines.
    for (int i = 0; i < 600; ++i)
        text += "key" + std::to_string(1000 + i).substr(1) + "=12\n"; // 10 characters a line
    text += "[Third]\n";
    WriteFile(file, text);
    CStringArray names;
    EXPECT_EQ(GetPrivateProfileSectionNamesArray(names, file.c_str()), 3);
    EXPECT_EQ(S(names[0]), "First");
    EXPECT_EQ(S(names[2]), "Third");
    CStringArray lines;
    EXPECT_EQ(GetPrivateProfileSectionArray(lines, "Second", file.c_str()), 600);
    EXPECT_EQ(S(lines[599]), "key599=12");
    // The array still holds 600 lines from the call before; a missing section has to empty it.
    EXPECT_EQ(GetPrivateProfileSectionArray(lines, "Missing", file.c_str()), 0);
    EXPECT_EQ(lines.GetSize(), 0);
}

TEST(ProfileSection, EditAndWriteBack)
{
    TempDir dir;
    std::string file = dir.file("section.ini");
    CProfileSection section;
    // Nothing was read, yet the length is 1, because the block consists of its final zero.
    EXPECT_EQ(section.GetSection("Missing", file.c_str()), 0u);
    EXPECT_EQ(section.GetLength(), 1);
    EXPECT_EQ(section.LineCount(), 0);
    // Three characters, the zero that ends the line and the zero that ends the block make 5.
    EXPECT_EQ(section.AddLine("a=1"), 5u);
    EXPECT_EQ(section.LineCount(), 1);
    ASSERT_TRUE(section.SetSection("Missing", file.c_str()));
    char value[16];
    GetPrivateProfileStringA("Missing", "a", "", value, sizeof value, file.c_str());
    EXPECT_STREQ(value, "1");

    CProfileSection three;
    three.AddLine("one=1");
    three.AddLine("two=2");
    three.AddLine("three=3");
    // The pointer is fetched again after an edit, since the block may have moved.
    char* block = three;
    // The lines start at offsets 0, 6 and 12, so 8 points into the middle of the second. Any
    // position inside a line stands for the whole line, and "three=3" moves up to offset 6.
    three.RemoveLine(block + 8); // inside "two=2"
    EXPECT_EQ(three.LineCount(), 2);
    block = three;
    EXPECT_STREQ(block, "one=1");
    EXPECT_STREQ(block + 6, "three=3");
    // Offset 7 is inside "three=3", and the new line goes in front of the line it points into.
    three.InsertLine(block + 7, "mid=0");
    block = three;
    EXPECT_STREQ(block + 6, "mid=0");
    EXPECT_EQ(three.LineCount(), 3);
    // Both positions have to be refused: the first lies past the block, the second on its final
    // zero.
    three.RemoveLine(block + three.GetLength() + 10);       // outside: nothing changes
    three.InsertLine(block + three.GetLength() - 1, "x=1"); // the final zero is no line
    EXPECT_EQ(three.LineCount(), 3);
}

class CompareProfilesTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The handler is a plain function, so the fixture travels as its context. TearDown has to
        // remove it before the fixture is destroyed.
        lw::SetDebugOutputHandler(
            [](const char* text, void* self) { static_cast<CompareProfilesTest*>(self)->m_debug += text; },
            this);
        m_first = m_dir.file("a.qzi");
        m_second = m_dir.file("b.qzi");
    }
    void TearDown() override { lw::SetDebugOutputHandler(nullptr, nullptr); }

    // Gives 0 when the files count as equal and 1 when they differ; m_debug then holds the
    // messages of this call alone.
    int Compare(const std::string& a, const std::string& b)
    {
        WriteFile(m_first, a);
        WriteFile(m_second, b);
        // Entry names match by their beginning, so "Process" also covers ProcessCount. A null
        // entry skips the whole section, and a null section applies the entry to any section. The
        // count passed to CompareProfiles must follow the number of rows.
        static const sCompareProfileSkipEntry skip[] = {{"Configuration", "Process"},
                                                        {"Modules", nullptr},
                                                        {nullptr, "history\tdate\t"},
                                                        {nullptr, "history\tdateGMT\t"}};
        m_debug.clear();
        return CompareProfiles(m_first.c_str(), m_second.c_str(), skip, 4);
    }

    TempDir m_dir;
    std::string m_first, m_second, m_debug;
};

TEST_F(CompareProfilesTest, Cases)
{
    const std::string base = "[Configuration]\nProcessCount=2\nName=x\n[Modules]\nm1=a.so\n[View]\nMRU1=5\n";
    EXPECT_EQ(Compare(base, base), 0);
    EXPECT_EQ(Compare(base, "[Configuration]\nProcessCount=2\nName=x\n[Modules]\nm1=b.so\n[View]\nMRU1=5\n"),
              0);
    EXPECT_EQ(Compare(base, "[Configuration]\nProcessCount=9\nName=x\n[Modules]\nm1=a.so\n[View]\nMRU1=5\n"),
              0);
    EXPECT_EQ(Compare(base, "[Configuration]\nProcessCount=2\nName=y\n[Modules]\nm1=a.so\n[View]\nMRU1=5\n"),
              1);
    EXPECT_EQ(m_debug, "CompareProfiles: section [Configuration] entry 'Name=x' differs.\n");
    // MRU1 may be one apart: 5 against 6 passes, 5 against 7 does not.
    EXPECT_EQ(Compare(base, "[Configuration]\nProcessCount=2\nName=x\n[Modules]\nm1=a.so\n[View]\nMRU1=6\n"),
              0);
    EXPECT_EQ(Compare(base, "[Configuration]\nProcessCount=2\nName=x\n[Modules]\nm1=a.so\n[View]\nMRU1=7\n"),
              1);
    // The order of sections and of entries within them does not matter.
    EXPECT_EQ(Compare(base, "[View]\nMRU1=5\n[Modules]\nm1=a.so\n[Configuration]\nName=x\nProcessCount=2\n"),
              0);
    EXPECT_EQ(Compare(base, "[Configuration]\nProcessCount=2\nName=x\n[Modules]\nm1=a.so\n"), 1);
    EXPECT_EQ(m_debug, "CompareProfiles: section count differs\n");
    // The missing Name changes the number of entries, which is reported before any single entry.
    EXPECT_EQ(Compare(base, "[Configuration]\nProcessCount=2\n[Modules]\nm1=a.so\n[View]\nMRU1=5\n"), 1);
    EXPECT_EQ(m_debug, "CompareProfiles: entry count of section [Configuration] differs.\n");
    EXPECT_EQ(Compare("[h]\nhistory\tdate\t1=5\n", "[h]\nhistory\tdate\t1=6\n"), 0);
    // Skipped entries present on one side only make no difference either.
    EXPECT_EQ(Compare("[Configuration]\nName=x\n", "[Configuration]\nName=x\nProcess=42\n"), 0);
    EXPECT_EQ(Compare("[h]\na=1\n", "[h]\na=1\nhistory\tdateGMT\t7=1\n"), 0);
}

// Holds the button to answer with and records how often and with what texts the box was asked for.
struct Answer {
    int value;
    int asked = 0;
    std::string text, caption;
};

int Answering(HWND, const char* text, const char* caption, UINT, void* context)
{
    Answer* a = static_cast<Answer*>(context);
    ++a->asked;
    a->text = text;
    a->caption = caption;
    return a->value;
}

TEST(SaveQuestions, AskOrAnswerAtOnce)
{
    // AskSaveChangedSettings asks through the prompt dialog (DialogTests); the second one a box.
    Answer answer{IDNO, 0, {}, {}};
    lw::SetMessageBoxHandler(Answering, &answer);
    EXPECT_EQ(AskSaveChangedSettings2("Camera", nullptr), IDNO);
    EXPECT_EQ(answer.text, "You changed the settings for Camera.\nDo you want to save the modifications ?");
    EXPECT_EQ(answer.caption, "Qz-K7");
    EXPECT_EQ(answer.asked, 1);
    // With the flag set, both questions answer yes without a box, so the count stays at 1.
    g_bSaveAllChangedSettings = 1;
    EXPECT_TRUE(AskSaveChangedSettings("Camera", nullptr));
    EXPECT_EQ(AskSaveChangedSettings2("Camera", nullptr), IDYES);
    EXPECT_EQ(answer.asked, 1);
    // The flag is global and the handler points at a local variable, so both are reset before the
    // test ends.
    g_bSaveAllChangedSettings = 0;
    lw::SetMessageBoxHandler(nullptr, nullptr);
}

} // namespace

namespace
{

TEST(AppProfile, ReadsAndWritesWhereTheApplicationChose)
{
    lw::AppProfile& profile = lw::TheAppProfile();
    // The profile's choice comes back afterwards (the ini file below goes with the test).
    lw::test::KeptProfileChoice kept;
    // Application name and registry key together form the path that is opened below, with the
    // section as its last part.
    profile.SetAppName("QzK7_2");
    profile.SetRegistryKey("Varnok");
    ASSERT_TRUE(AfxWriteProfileString("Service", "LogFile", "/tmp/start.log"));
    EXPECT_EQ(S(AfxGetProfileString("Service", "LogFile", "")), "/tmp/start.log");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Varnok\\QzK7_2\\Service", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    RegCloseKey(key);

    TempDir dir;
    std::string ini = dir.file("profile.ini");
    // From here on the same calls go to the ini file. The value is read with the Win32 function to
    // show that it really is in that file.
    profile.SetProfileName(ini.c_str());
    ASSERT_TRUE(AfxWriteProfileString("Service", "LogFile", "in-ini"));
    char value[32];
    GetPrivateProfileStringA("Service", "LogFile", "", value, sizeof value, ini.c_str());
    EXPECT_STREQ(value, "in-ini");
    EXPECT_EQ(S(AfxGetProfileString("Service", "Missing", "dflt")), "dflt");
}

} // namespace
