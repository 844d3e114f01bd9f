// Shortcut keys: readable names, the one-line definition and its multi-line form, the ini section
// read and written, running a key's statements, the function-key bar's buttons and clicks, and the
// key dialogs (sorting, a changed key, Cancel) with their pictures.

#include "DocTestUtil.h"
#include "MainWindowMessages.h"

#include "IdsDoc.h"
#include "KeyDialogs.h"
#include "KeyList.h"
#include "WndPath.h"

#include "KillAt.h"
#include "SafeSaveFaults.h"
#include "TempDir.h"
#include "UiTestUtil.h"

#include "mfc/CFrameWnd.h"
#include "mfc/CWinApp.h"
#include "mfc/commctrl.h"
#include "win32/appprofile.h"
#include "win32/profile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Runs shortcut-key definitions against a small statement table, so that a statement such as
// Command.Note(a) ends in Note, which appends its value to this list. A test then reads back what
// ran and in which order. The list is shared by the whole file and grows until it is cleared,
// which making a NoteTable does. Tests without windows work on the entries and lists directly; the
// KeyWindows tests add a main window that records the definitions handed to it, for the key bar
// and the dialogs.
std::vector<std::string> g_ran;

int Note(CString, CString value)
{
    g_ran.emplace_back(static_cast<const char*>(value));
    return S_OK;
}

const lw::PathCommand kNoteTable[] = {{"Note", &Note}, {nullptr, nullptr}};

// Puts kNoteTable in place for the life of one test. SetPathCommandTable returns the table it
// replaces and the destructor gives that back, so a test that ends early on an ASSERT does not
// leave Note installed for the next one.
struct NoteTable {
    const lw::PathCommand* old = lw::SetPathCommandTable(kNoteTable);
    NoteTable() { g_ran.clear(); }
    ~NoteTable() { lw::SetPathCommandTable(old); }
};

std::string S(const CString& s)
{
    return static_cast<const char*>(s);
}

TEST(KeyEntry, NamesKeysWithTheirModifiersInAFixedOrder)
{
    struct Case {
        WORD key, modifiers;
        const char* name;
    };
    // Modifiers come out as Ctrl, Alt, Ext, Shift, whatever order they are combined in. Function
    // keys count from 0x70, so 0x87 is F24 (0x87 - 0x70 + 1 = 24); 0xBA has no name and is shown
    // in hex.
    const Case cases[] = {
        {0x00, 0, "None"},
        {0x00, CKeyEntry::kCtrl, "Ctrl + None"},
        {0x74, 0, "F5"},
        {0x74, CKeyEntry::kCtrl | CKeyEntry::kAlt, "Ctrl + Alt + F5"},
        {0x41, CKeyEntry::kShift, "Shift + A"},
        {0x87, 0, "F24"},
        {0x63, 0, "Num 3"},
        {0xBA, 0, "0xba"},
        {0x25, CKeyEntry::kShift | CKeyEntry::kExt | CKeyEntry::kAlt | CKeyEntry::kCtrl,
         "Ctrl + Alt + Ext + Shift + Left"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S(CKeyEntry(c.key, c.modifiers, "", "").Format()), c.name);
}

TEST(KeyEntry, KeepsBlanksAndUnderscoresAndFoldsLinesAtEachSemicolon)
{
    CKeyEntry entry;
    entry.SetMultiString(
        "Window.View Settings.Color.Select();\r\nCommand.Huyg_PinholeRadius.SetValue(\"1, 2\");");
    EXPECT_EQ(S(entry.m_strDef),
              "Window.View Settings.Color.Select();Command.Huyg_PinholeRadius.SetValue(\"1, 2\");");
    // A line break follows each of the two semicolons, the last one included. SetMultiString takes
    // the breaks out again, so the round trip below gives the same definition.
    const CString multi = entry.GetMultiString(TRUE);
    EXPECT_EQ(S(multi),
              "Window.View Settings.Color.Select();\r\nCommand.Huyg_PinholeRadius.SetValue(\"1, 2\");\r\n");
    CKeyEntry again;
    again.SetMultiString(multi);
    EXPECT_EQ(S(again.m_strDef), S(entry.m_strDef));
}

TEST(KeyList, ReadsTheSectionLineByLineAndWritesTheLaterOfTwoEqualKeys)
{
    lw::test::TempDir dir;
    const std::string file = dir.file("keys.ini");
    // The number before the equals sign has the modifiers in its high word and the key code in its
    // low word: 131184 is 0x20070, modifier 2 (Ctrl) with 0x70 (F1).
    lw::test::WriteFile(file, "[Keys]\n112=Open;Window.Main.Menu.File.Open.Select();\n"
                              "131184=Window.A;Window.B\n113=;Command.Note(x)\n");
    CKeyList list;
    EXPECT_EQ(list.GetProfile("Keys", file.c_str()), TRUE);
    ASSERT_EQ(list.GetSize(), 3);
    EXPECT_EQ(list[0].m_dwKey, 112u);
    EXPECT_EQ(S(list[0].m_strLabel), "Open");
    EXPECT_EQ(S(list[0].m_strDef), "Window.Main.Menu.File.Open.Select();");
    EXPECT_EQ(list[1].m_dwKey, 131184u); // Ctrl + F1
    EXPECT_EQ(S(list[1].m_strLabel), "Window.A") << "the label is the value up to its first \";\"";
    EXPECT_EQ(S(list[2].m_strLabel), "");
    EXPECT_EQ(S(list[2].m_strDef), "Command.Note(x)");
    EXPECT_EQ(list.FindKey(CKeyEntry::kCtrl, 0x70), 1);
    EXPECT_EQ(list.FindKey(0x71), 2);
    EXPECT_EQ(list.FindKey(0x72), -1);

    // In memory the list may hold key 112 twice, four entries for three keys. Writing settles it:
    // the later entry wins, and three come back.
    list.m_aKeys.push_back(CKeyEntry(DWORD(112), "Window.Later", "Later"));
    EXPECT_EQ(list.SetProfile("Keys", file.c_str()), TRUE);
    CKeyList back;
    back.GetProfile("Keys", file.c_str());
    ASSERT_EQ(back.GetSize(), 3);
    EXPECT_EQ(S(back[back.FindKey(112)].m_strDef), "Window.Later");
}

// The list is written in one write: a kill or a failed write leaves the old list whole.
TEST(KeyList, AKillOrAFailedWriteLeavesTheOldList)
{
    lw::test::TempDir dir;
    const std::string file = dir.file("keys.ini");
    const std::string old = "[Keys]\n112=Open;Window.Old\n[Other]\nA=1\n";
    CKeyList list;
    // An entry takes at least 46 bytes in the file (five digits, "=Key;", 35 characters, a line
    // end), so 600 need 27600 or more and even the limit of 20000 is passed before the list is
    // complete.
    for (int i = 0; i < 600; ++i)
        list.m_aKeys.push_back(CKeyEntry(DWORD(0x10000 + i), "Window.Main.Menu.File.Open.Select()", "Key"));
    for (uint64_t bytes : {10, 40, 5000, 20000}) {
        lw::test::WriteFile(file, old);
        EXPECT_TRUE(lw::test::RunKilledAt(lw::test::KillPoint::WhenAFileGrowsPast(bytes),
                                          [&] { list.SetProfile("Keys", file.c_str()); }));
        EXPECT_EQ(lw::test::ReadFile(file), old) << "killed past " << bytes << " bytes";
    }
    int result = TRUE;
    // The save is repeated with another of its steps failing each time: the first function
    // restores the old file, the second saves, the third checks that the save returned FALSE and
    // changed nothing.
    const int steps = lw::test::SafeSaveFaults::ForEachStep(
        [&] { lw::test::WriteFile(file, old); }, [&] { result = list.SetProfile("Keys", file.c_str()); },
        [&](const std::string& step) {
            EXPECT_EQ(result, FALSE) << step;
            EXPECT_EQ(lw::test::ReadFile(file), old) << step;
        });
    EXPECT_EQ(steps, 5) << "one safe save";
    EXPECT_EQ(list.SetProfile("Keys", file.c_str()), TRUE);
    const std::string text = lw::test::ReadFile(file);
    size_t written = 0;
    for (size_t at = text.find("=Key;"); at != std::string::npos; at = text.find("=Key;", at + 1))
        ++written;
    EXPECT_EQ(written, 600u);
    EXPECT_NE(text.find("[Other]\nA=1\n"), std::string::npos);
}

TEST(KeyList, RunsEachStatementOfADefinitionAndChecksTheIndex)
{
    NoteTable table;
    CKeyList list;
    // The empty statements, after a closing semicolon or between two in a row, are passed over and
    // do not end the run.
    list.m_aKeys = {CKeyEntry(DWORD(0x70), "Command.Note(a);Command.Note(b);", ""),
                    CKeyEntry(DWORD(0x71), "Command.Note(c);;Command.Note(d)", ""),
                    CKeyEntry(DWORD(0x72), "Command.Note(with blank_and underscore)", "")};
    struct Case {
        UINT index;
        int result;
        std::vector<std::string> ran;
    };
    const Case cases[] = {
        {0, TRUE, {"a", "b"}},
        {1, TRUE, {"c", "d"}},
        {2, TRUE, {"with blank_and underscore"}},
        {3, FALSE, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        g_ran.clear();
        EXPECT_EQ(list.KeyExecute(c.index), c.result);
        EXPECT_EQ(g_ran, c.ran);
    }
    g_ran.clear();
    EXPECT_EQ(list.OnKeyDown(nullptr, 0x71, 0), 1);
    EXPECT_EQ(g_ran, (std::vector<std::string>{"c", "d"}));
    // Starts at a value that is neither an entry's index nor -1, so the -1 below must have been
    // written by KeyFindMacro.
    int index = 7;
    EXPECT_EQ(S(list.KeyFindMacro(nullptr, 0x75, 0, index)), "");
    EXPECT_EQ(index, -1);
    EXPECT_EQ(list.OnKeyDown(nullptr, 0x75, 0), 0);
    // The extended-key bit of the key message makes another key.
    EXPECT_EQ(list.OnKeyDown(nullptr, 0x70, 1L << 24), 0);
}

// Gives a test an application and a visible main window. The frame is made with new and has no
// delete here: as MFC frames do, it deletes itself once its window is destroyed.
class KeyWindows : public ::testing::Test
{
  protected:
    CWinApp app{"QzKeys"};
    CFrameWnd* main = nullptr;
    std::vector<std::string> sent;

    class CMain : public CFrameWnd
    {
      public:
        std::vector<std::string>* sent = nullptr;
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
        {
            if (message == lw::mainwnd::kKeyDefinition)
                sent->emplace_back(reinterpret_cast<const char*>(wParam));
            return CFrameWnd::WindowProc(message, wParam, lParam);
        }
    };

    void SetUp() override
    {
        auto* frame = new CMain;
        frame->sent = &sent;
        main = frame;
        ASSERT_TRUE(
            main->Create(nullptr, "Workbench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 700, 400)));
        app.m_pMainWnd = main;
    }
    void TearDown() override
    {
        // Cleared first, so that the application does not point to a frame that is already gone.
        app.m_pMainWnd = nullptr;
        main->DestroyWindow();
    }
};

TEST_F(KeyWindows, TheBarShowsOneButtonPerFunctionKeyAndRunsItsDefinition)
{
    NoteTable table;
    CKeyList list;
    // Four entries make two buttons: F3 (0x72, command offset 2) and F6 (0x75, offset 5). Ctrl+A
    // is no function key, and Shift+F3 would need the place F3 already has.
    list.m_aKeys = {CKeyEntry(0x72, 0, "Window.X;Command.Note(f3)", "Three"),
                    CKeyEntry(0x72, CKeyEntry::kShift, "Command.Note(shift)", "Shifted"),
                    CKeyEntry(0x41, CKeyEntry::kCtrl, "Command.Note(a)", "A"),
                    CKeyEntry(0x75, 0, "Edit.Copy", "Copy")};
    ASSERT_EQ(list.m_bar.Create(), TRUE);
    EXPECT_EQ(AfxGetApp()->GetProfileInt("Bars", "Function Keys", 0), 4095u);
    EXPECT_EQ(list.m_bar.GetCount(), 2);
    EXPECT_EQ(list.m_bar.GetItemID(0), CFKeyBar::kFirstCommand + 2);
    EXPECT_EQ(list.m_bar.m_aEntry[2], 0) << "the later Shift+F3 gets no button";
    lw::test::Boxes boxes; // "Window.X" names no window
    // The first statement fails for want of its window, yet the second still runs and notes f3.
    list.m_bar.OnCommand(CFKeyBar::kFirstCommand + 2, 0);
    EXPECT_EQ(g_ran, std::vector<std::string>{"f3"});
    list.m_bar.OnCommand(CFKeyBar::kFirstCommand + 5, 0);
    EXPECT_EQ(sent, std::vector<std::string>{"Edit.Copy"}) << "no window path: handed to the main window";
    EXPECT_EQ(g_ran.size(), 1u);
    main->RecalcLayout();
    lw::uitest::PumpUntil(lw::uitest::Settled());
    EXPECT_TRUE(lw::uitest::SaveWindowPicture(main->m_hWnd, lw::uitest::PicturePath("function_key_bar")));
}

TEST_F(KeyWindows, SortingByValuePutsEmptyDefinitionsLastTheLaterFirst)
{
    CKeyDef dialog(main);
    dialog.m_list.m_aKeys = {CKeyEntry(DWORD(1), "b", "1"), CKeyEntry(DWORD(2), "", "2"),
                             CKeyEntry(DWORD(3), "a", "3"), CKeyEntry(DWORD(4), "", "4")};
    // Column 1 sorts by definition: "a" (3), "b" (1), then the two empty ones in reverse of their
    // order, 4 before 2. Column 0 sorts by key number.
    dialog.SortBy(1);
    std::vector<DWORD> keys;
    for (const CKeyEntry& e : dialog.m_list.m_aKeys)
        keys.push_back(e.m_dwKey);
    EXPECT_EQ(keys, (std::vector<DWORD>{3, 1, 4, 2}));
    dialog.SortBy(0);
    keys.clear();
    for (const CKeyEntry& e : dialog.m_list.m_aKeys)
        keys.push_back(e.m_dwKey);
    EXPECT_EQ(keys, (std::vector<DWORD>{1, 2, 3, 4}));
}

TEST_F(KeyWindows, ChangingTheKeyOfAnEntryAddsTheNewKeyAndKeepsTheOld)
{
    CKeyList list;
    list.m_aKeys = {CKeyEntry(0x70, 0, "Window.Main.Menu.File.Open.Select();", "Open")};
    CKeyNew dialog(&list, main);
    dialog.m_entry = list[0];
    // Has to be set up before DoModal, which does not return until the dialog is closed by the
    // posted IDOK.
    lw::uitest::WhenShown("Key Definition", [](HWND window) {
        HWND key = ::GetDlgItem(window, 1620);
        ::SetFocus(key);
        // Finds the object the dialog itself attached to the control; its PreTranslateMessage is
        // called directly, so the key press does not depend on the message loop or on real
        // keyboard input.
        CWnd* field = CWnd::FromHandlePermanent(key);
        MSG down{key, WM_KEYDOWN, 0x71, 0, 0, {}};
        field->PreTranslateMessage(&down); // F2, as the user presses it
        lw::uitest::SaveWindowPicture(window, lw::uitest::PicturePath("key_definition"));
        ::PostMessageA(window, WM_COMMAND, IDOK, 0);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    ASSERT_EQ(list.GetSize(), 2);
    EXPECT_EQ(list[0].m_dwKey, 0x70u);
    EXPECT_EQ(list[1].m_dwKey, 0x71u);
    EXPECT_EQ(S(list[1].m_strDef), "Window.Main.Menu.File.Open.Select();");
    EXPECT_EQ(CKeyList::m_bEnable, 1);
}

TEST_F(KeyWindows, OkAndCancelAlikeStoreTheSwapSetting)
{
    const int before = bLwSwapYZKeys;
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        // Both the global and the profile go back to the start value in each pass. Otherwise the
        // second click would undo the first, and the result would be before instead of !before.
        bLwSwapYZKeys = before;
        lw::TheAppProfile().WriteProfileInt("View", "SwapYZKeys", before);
        CKeyDef dialog(main);
        dialog.m_list.m_aKeys = {CKeyEntry(0x70, 0, "Window.Main.Menu.File.Open.Select();", "Open"),
                                 CKeyEntry(0x74, CKeyEntry::kCtrl, "Command.Save(0)", "Save")};
        lw::uitest::WhenShown("Accelerator Key Definition", [ok](HWND window) {
            ::SendMessageA(::GetDlgItem(window, 1610), BM_CLICK, 0, 0);
            if (ok)
                lw::uitest::SaveWindowPicture(window, lw::uitest::PicturePath("key_list"));
            ::PostMessageA(window, WM_COMMAND, ok ? IDOK : IDCANCEL, 0);
        });
        dialog.DoModal();
        const int expected = !before; // stored after OK and after Cancel alike
        EXPECT_EQ(bLwSwapYZKeys, expected);
        // The default of -1 can equal neither 0 nor 1, so an entry that was not stored fails the
        // check.
        EXPECT_EQ(static_cast<int>(lw::TheAppProfile().GetProfileInt("View", "SwapYZKeys", -1)), expected);
    }
    // The profile too: every template made after this test reads it into the global.
    bLwSwapYZKeys = before;
    lw::TheAppProfile().WriteProfileInt("View", "SwapYZKeys", before);
}

} // namespace
