// The icon combo box: its kept copy with and without a window, and the user's choice.

#include "LwComboBox.h"
#include "VkDialog.h"

#include "ControlsTestParent.h"

#include "mfc/afxcmn.h"
#include "win32/module.h"

#include <cstring>

namespace
{

// The data values follow the positions (10, 20, 30), so a check on the data also shows which item
// was reached.
const char* const kTexts[] = {"Nearest", "Linear", "Cubic"};
const DWORD kData[] = {10, 20, 30};

// These tests run on the kept copy alone, with no window. With three items a selection of 7 is cut
// to the last index, 2, and -5 becomes -1, which means no selection and yields -1 as data.
TEST(CLwComboBoxCopy, InitClampsTheSelection)
{
    CLwComboBox combo;
    combo.Init(kTexts, 3, kData, 7);
    EXPECT_EQ(combo.GetCurSel(), 2);
    EXPECT_STREQ(combo.GetCurString(), "Cubic");
    EXPECT_EQ(combo.GetCurData(), 30u);
    combo.Init(kTexts, 3, kData, -5);
    EXPECT_EQ(combo.GetCurSel(), -1);
    EXPECT_EQ(combo.GetCurData(), static_cast<DWORD_PTR>(-1));
}

// Unlike the list search of Windows, a lookup needs the whole text in the same case. A start index
// of 1 leaves out item 1 itself and does not wrap round, so "Linear" is not found from there. A
// failed SelectString keeps the old selection, and an index out of range gives an empty text.
TEST(CLwComboBoxCopy, SearchesAreExact)
{
    CLwComboBox combo;
    combo.Init(kTexts, 3, kData, 0);
    EXPECT_EQ(combo.FindString("Lin"), -1);
    EXPECT_EQ(combo.FindString("linear"), -1);
    EXPECT_EQ(combo.FindString("Linear"), 1);
    EXPECT_EQ(combo.FindString(1, "Linear"), -1);
    EXPECT_EQ(combo.FindData(30), 2);
    EXPECT_EQ(combo.SelectString("Nope"), -1);
    EXPECT_EQ(combo.GetCurSel(), 0);
    EXPECT_STREQ(combo.GetLBText(9), "");
}

// The selection follows the item and not the index: removing item 0 moves "Cubic" from 2 to 1 and
// it stays selected. Removing the selected item itself leaves no selection instead of passing it
// to a neighbour.
TEST(CLwComboBoxCopy, DeletingMovesTheSelection)
{
    CLwComboBox combo;
    combo.Init(kTexts, 3, kData, 2);
    combo.DeleteString("Nearest");
    EXPECT_EQ(combo.GetCount(), 2);
    EXPECT_EQ(combo.GetCurSel(), 1);
    EXPECT_STREQ(combo.GetCurString(), "Cubic");
    combo.DeleteString("Cubic");
    EXPECT_EQ(combo.GetCurSel(), -1);
    EXPECT_STREQ(combo.GetCurString(), "");
}

// The fixture for a combo box with a window. A test may call Init on the combo before Build, to
// see the copy fill the window, or leave it empty, to see the window fill the copy.
class LwComboWindow : public lw::test::ControlsTest
{
  protected:
    HWND Build(bool withTemplateItems)
    {
        HWND w =
            parent.Make("ComboBox", "", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL,
                        10, 10, 160, 100, 201);
        // These items stand for the ones a dialog template brings. They go straight to the window
        // handle and must be there before the exchange, because that is when an empty copy takes
        // them over.
        if (withTemplateItems) {
            ::SendMessageA(w, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("From"));
            ::SendMessageA(w, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Template"));
            ::SendMessageA(w, CB_SETCURSEL, 1, 0);
        }
        Exchange([&](CDataExchange* dx) { DDX_Control(dx, 201, combo); });
        return w;
    }
    // The base class call changes the window's selection behind the back of the kept copy, as a
    // user's choice would. Setting a selection by message sends no notification, so the command is
    // sent by hand, and the copy catches up from it.
    void Pick(int index)
    {
        combo.CComboBox::SetCurSel(index);
        parent.SendMessage(WM_COMMAND, MAKEWPARAM(201, CBN_SELENDOK), reinterpret_cast<LPARAM>(combo.m_hWnd));
    }
    CLwComboBox combo;
};

TEST_F(LwComboWindow, IconsLoadFromTheModuleAndMissingOnesChangeNothing)
{
    combo.Init(kTexts, 3, kData, 0);
    Build(false);
    const UINT box[] = {135};
    combo.SetIcons(1, lw::UtilityModule(), box);
    // The zeroed structure asks for item 0, which is the one item that the single icon id covers.
    // The width is the icon's width plus 2.
    MEASUREITEMSTRUCT m{};
    combo.MeasureItem(&m);
    EXPECT_EQ(m.itemWidth, 12u + 2u) << "the library's empty check box, twice its hot spot wide";
    const UINT missing[] = {4711};
    combo.SetIcons(1, nullptr, missing);
    combo.MeasureItem(&m);
    EXPECT_EQ(m.itemWidth, 12u + 2u) << "an icon that does not load leaves the item's icon";

    // A list entry loads the program's icon 400 at the size asked.
    const char* texts[] = {"One"};
    UINT ids[] = {400};
    // The last argument is the icon size, so the item measures 16 + 2 = 18. After Init without
    // icons only the 2 remain.
    CComboListEntry entry(1, texts, nullptr, GetModuleHandleA(nullptr), ids, 16);
    entry.MeasureItem(&m);
    EXPECT_EQ(m.itemWidth, 16u + 2u);
    entry.Init(1, texts, nullptr, nullptr, nullptr, 0);
    entry.MeasureItem(&m);
    EXPECT_EQ(m.itemWidth, 2u) << "a new list forgets the old icon sizes";
}

// Init runs before there is a window, so the texts, the data and the selection all have to be
// carried over when DDX_Control binds it.
TEST_F(LwComboWindow, TheKeptCopyFillsTheWindow)
{
    combo.Init(kTexts, 3, kData, 1);
    Build(false);
    EXPECT_EQ(combo.CComboBox::GetCount(), 3);
    EXPECT_EQ(combo.CComboBox::GetCurSel(), 1);
    EXPECT_EQ(combo.CComboBox::GetItemData(2), 30u);
}

// The opposite direction: with nothing in the copy, the two items already in the window and its
// selection, index 1, become the copy's content.
TEST_F(LwComboWindow, AnEmptyCopyTakesTheTemplateItems)
{
    Build(true);
    EXPECT_EQ(combo.GetCount(), 2);
    EXPECT_EQ(combo.GetCurSel(), 1);
    EXPECT_STREQ(combo.GetCurString(), "Template");
}

TEST_F(LwComboWindow, APickGoesToTheOwnerAndIsRecordedQuoted)
{
    // A quote inside the text is doubled in the recorded statement, so say "hi" is written as "say
    // ""hi""" with the outer quotes added.
    const char* const texts[] = {"plain", "say \"hi\""};
    combo.Init(texts, 2, static_cast<const DWORD*>(nullptr), 0);
    Build(false);
    Pick(1);
    EXPECT_STREQ(combo.GetCurString(), "say \"hi\"");
    ASSERT_EQ(parent.commands.size(), 1u);
    EXPECT_EQ(parent.commands[0].id, 201u);
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0], "Macro.Run \"Window.Dlg.201\",\"SetValue\",\"say \"\"hi\"\"\"\r");

    // The parent's statement replaces the combo's SetValue line, so the second pick also adds a
    // single line.
    parent.ownStatement = "Parent.Did\r";
    Pick(0);
    ASSERT_EQ(Lines().size(), 2u);
    EXPECT_EQ(Lines()[1], "Parent.Did\r");
}

TEST_F(LwComboWindow, ACustomStatementTakesTheItemsValue)
{
    combo.Init(kTexts, 3, kData, 0);
    Build(false);
    // The script has no line end of its own, yet the recorded line finishes with a carriage
    // return. The values are matched by item index: picking item 1 writes "1", not the text
    // "Linear" or the data 20.
    CString script = "Filter = <value>";
    CStringArray values;
    values.Add("0");
    values.Add("1");
    combo.m_pScript = &script;
    combo.m_pScriptValues = &values;
    Pick(1);
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0], "Filter = 1\r");
    // The combo belongs to the fixture and outlives these locals, so its pointers to them are
    // cleared here.
    combo.m_pScript = nullptr;
    combo.m_pScriptValues = nullptr;
}

} // namespace

namespace
{

// Plays the main window that the combo asks for the first part of its tip. It answers the narrow
// and the wide request with different texts, and returns 1 to show that a text was supplied.
LRESULT MainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NOTIFY) {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header->code == TTN_NEEDTEXTA) {
            std::strcpy(reinterpret_cast<NMTTDISPINFOA*>(header)->szText, "Interpolation");
            return 1;
        }
        if (header->code == TTN_NEEDTEXTW) {
            auto* info = reinterpret_cast<NMTTDISPINFOW*>(header);
            // The buffer holds 80 characters. Filling 78 of them leaves room for one more and the
            // terminator, which puts the appending of the choice at the very edge.
            for (int i = 0; i < 78; ++i)
                info->szText[i] = u'x';
            info->szText[78] = 0;
            return 1;
        }
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

TEST_F(LwComboWindow, TheTipIsTheMainWindowsTipAndTheChoice)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = MainWindowProc;
    wc.lpszClassName = "LwComboMainWindow";
    RegisterClassA(&wc);
    HWND main = CreateWindowExA(0, "LwComboMainWindow", "main", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
    // The combo finds the main window through this global, so it must be set before the tip is
    // requested.
    g_hMainWnd = main;
    combo.Init(kTexts, 3, kData, 1);
    Build(false);

    NMTTDISPINFOA narrow{};
    narrow.hdr = {parent.m_hWnd, 201, TTN_NEEDTEXTA};
    // The main window's "Interpolation" is joined to the selected item's text by a colon and a
    // space.
    combo.SendMessage(WM_NOTIFY, 201, reinterpret_cast<LPARAM>(&narrow));
    EXPECT_STREQ(narrow.szText, "Interpolation: Linear");

    NMTTDISPINFOW wide{};
    wide.hdr = {parent.m_hWnd, 201, TTN_NEEDTEXTW};
    combo.SendMessage(WM_NOTIFY, 201, reinterpret_cast<LPARAM>(&wide));
    // Of ": Linear" only the colon fits at index 78, and index 79 holds the terminator.
    EXPECT_EQ(wide.szText[78], u':');
    EXPECT_EQ(wide.szText[79], 0) << "the buffer is never overrun";

    // The global is cleared before the window is destroyed, so that later tests do not find a dead
    // handle there.
    g_hMainWnd = nullptr;
    DestroyWindow(main);
}

} // namespace

namespace
{

class ComboListEntryWindow : public lw::test::ControlsTest
{
};

// The columns are 80, 90 and 100 wide, so column 2 starts 80 + 90 = 170 from the row's left edge,
// and 140 + 90 = 230 once column 0 is widened. The entry is declared after the list and is
// therefore destroyed first.
TEST_F(ComboListEntryWindow, SitsOverItsCellAndFollowsIt)
{
    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(10, 10, 400, 280), &parent, 801));
    for (int c = 0; c < 3; ++c)
        list.InsertColumn(c, "Column", LVCFMT_LEFT, 80 + 10 * c);
    for (int i = 0; i < 8; ++i)
        list.InsertItem(i, "Row");
    const char* texts[] = {"Grey", "Fire", "Rainbow"};
    CComboListEntry entry(3, texts, nullptr, nullptr, nullptr, 0);
    // The cell is packed with the row, 5, in the low word and the column, 2, in the high word. The
    // rectangle passed is not that of the cell, so the final place has to come from this pair.
    ASSERT_TRUE(entry.CreateListCtrlItem(CRect(0, 0, 50, 20), &list, MAKELONG(5, 2)));
    EXPECT_EQ(entry.GetCount(), 3);
    EXPECT_EQ(entry.CComboBox::GetCurSel(), 0) << "the first item is selected";

    // Both helpers return rectangles whose bottom equals their top, so only the left, top and
    // right edges are compared and the box's own height does not matter.
    auto cell = [&] {
        CRect bounds;
        list.GetItemRect(5, &bounds, LVIR_BOUNDS);
        const int left = bounds.left + list.GetColumnWidth(0) + list.GetColumnWidth(1);
        return CRect(left, bounds.top, left + list.GetColumnWidth(2), bounds.top);
    };
    auto placed = [&] {
        CRect now;
        entry.GetWindowRect(&now);
        list.ScreenToClient(&now);
        return CRect(now.left, now.top, now.right, now.top);
    };
    entry.Invalidate();
    entry.UpdateWindow();
    EXPECT_EQ(placed(), cell());

    // Nothing tells the entry about the new width directly. It is repainted at once by the two
    // calls below, and the check is made after that paint.
    list.SetColumnWidth(0, 140);
    entry.Invalidate();
    entry.UpdateWindow();
    EXPECT_EQ(placed(), cell());
    EXPECT_EQ(placed().left, 140 + 90);
}

} // namespace

namespace
{

class ComboListEntryInDialog : public lw::test::ControlsTest
{
  protected:
    // The dark pixels of the closed box's field as the entry paints it.
    int DarkFieldPixels(CComboListEntry& entry)
    {
        CRect client;
        entry.GetClientRect(&client);
        // The bitmap is made compatible with the window's DC and not with the memory DC, which
        // starts with a monochrome bitmap and would give one without colour.
        CDC* screen = entry.GetDC();
        CDC dc;
        dc.CreateCompatibleDC(screen);
        CBitmap bitmap;
        bitmap.CreateCompatibleBitmap(screen, client.Width(), client.Height());
        CBitmap* old = dc.SelectObject(&bitmap);
        // A white ground makes sure that a dark pixel counted later was drawn by the entry and is
        // not left from an uninitialised bitmap.
        dc.FillSolidRect(&client, RGB(255, 255, 255));
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_COMBOBOX;
        // A box without a selection would pass -1 here, so callers select an item first.
        dis.itemID = static_cast<UINT>(entry.CComboBox::GetCurSel());
        dis.itemAction = ODA_DRAWENTIRE;
        // This state marks the closed field, as opposed to a row of the open list.
        dis.itemState = ODS_COMBOBOXEDIT;
        dis.hwndItem = entry.m_hWnd;
        dis.hDC = dc.GetSafeHdc();
        dis.rcItem = client;
        entry.DrawItem(&dis);
        int dark = 0;
        for (int y = 0; y < client.Height(); ++y)
            for (int x = 0; x < client.Width(); ++x)
                if (GetRValue(dc.GetPixel(x, y)) < 128)
                    ++dark;
        // The old bitmap goes back first, because a bitmap cannot be deleted while it is selected
        // into a DC, and the local bitmap is destroyed before the DC.
        dc.SelectObject(old);
        entry.ReleaseDC(screen);
        return dark;
    }
};

// AddString on a bound entry returns the new index, stores its third argument as item data (9 for
// index 2), and leaves the selection as it was, be it none or index 1.
TEST_F(ComboListEntryInDialog, EntriesAddedToTheWindowKeepTheSelection)
{
    HWND w = parent.Make("ComboBox", "", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL,
                         10, 10, 120, 100, 301);
    CComboListEntry entry;
    Exchange([&](CDataExchange* dx) { DDX_Control(dx, 301, entry); });
    ASSERT_EQ(entry.m_hWnd, w);
    EXPECT_EQ(entry.CComboBox::GetCurSel(), -1) << "an empty box selects nothing";
    EXPECT_EQ(entry.AddString("Red", nullptr, 7), 0);
    EXPECT_EQ(entry.AddString("Green", nullptr, 8), 1);
    EXPECT_EQ(entry.CComboBox::GetCurSel(), -1) << "appending selects nothing";
    entry.CComboBox::SetCurSel(1);
    EXPECT_EQ(entry.AddString("Blue", nullptr, 9), 2);
    EXPECT_EQ(entry.CComboBox::GetCount(), 3);
    EXPECT_EQ(entry.CComboBox::GetCurSel(), 1) << "the selection stays";
    EXPECT_EQ(entry.CComboBox::GetItemData(2), 9u);
    entry.ResetContent();
    EXPECT_EQ(entry.CComboBox::GetCount(), 0);
}

TEST_F(ComboListEntryInDialog, TheIconOnlyBoxShowsNoText)
{
    parent.Make("ComboBox", "", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL, 10, 10,
                160, 100, 302);
    CComboListEntry entry;
    Exchange([&](CDataExchange* dx) { DDX_Control(dx, 302, entry); });
    // Wide letters give plenty of dark pixels, so the first count clearly shows text and the later
    // zero is meaningful.
    entry.AddString("WWWWWWWW", nullptr, 0);
    entry.CComboBox::SetCurSel(0);
    EXPECT_GT(DarkFieldPixels(entry), 10) << "the text is drawn";
    entry.m_bIconOnly = 1;
    EXPECT_EQ(DarkFieldPixels(entry), 0) << "only the (missing) icon is drawn";
}

} // namespace

namespace
{

// Only the first exchange takes over a template's items: a copy emptied later empties the window.
TEST_F(LwComboWindow, AnEmptiedCopyEmptiesTheWindow)
{
    combo.Init(kTexts, 1, kData, 0);
    Build(false);
    // The copy is empty again but the window is bound by now, so the deletion has to reach the
    // window instead of its items being read back. Init with a count of 0 below has to do the
    // same.
    combo.DeleteString("Nearest");
    EXPECT_EQ(combo.GetCount(), 0);
    EXPECT_EQ(combo.CComboBox::GetCount(), 0);
    EXPECT_EQ(combo.GetCurSel(), -1);
    EXPECT_STREQ(combo.GetCurString(), "");
    combo.Init(kTexts, 3, kData, 1);
    combo.Init(nullptr, 0, static_cast<const DWORD*>(nullptr), -1);
    EXPECT_EQ(combo.GetCount(), 0);
    EXPECT_EQ(combo.CComboBox::GetCount(), 0);
}

} // namespace
