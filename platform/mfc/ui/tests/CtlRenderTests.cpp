// A window with one of each standard control renders as a classic dialog's controls; with
// QZ_UI_DUMP=<folder> the picture is written there as controls.png.

#include "UiTestUtil.h"

#include "gdi/gdi.h"
#include "mfc/commctrl.h"
#include "mfc/qt_bridge.h"

#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

// Builds windows full of standard controls, has Qt grab them into images and compares a few chosen
// pixels with the system colours. Make creates the child controls and reports a failed creation
// under the class name, and Rgb brings a system colour into the form of an image pixel. Most of
// the appearance is not asserted, so the pictures can also be saved to a folder named in the
// environment and looked at. Controls are filled by messages before the grab, because the picture
// shows the state at that moment.
HWND Make(const char* cls, const char* text, DWORD style, int x, int y, int cx, int cy, HWND parent, int id,
          DWORD ex = 0)
{
    HWND h = CreateWindowExA(ex, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, parent,
                             reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    EXPECT_NE(h, nullptr) << cls;
    return h;
}

// The two formats hold red and blue at opposite ends: COLORREF 0x00112233 has red 0x33 and becomes
// 0xFF332211. qRgb sets full opacity, as pixels read from a Format_RGB32 image have it, so the
// values can be compared directly.
QRgb Rgb(COLORREF c)
{
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

} // namespace

TEST(CtlRender, AWindowOfControlsLooksLikeAClassicDialog)
{
    lw::test::Probe probe;
    HWND top = CreateWindowExA(0, lw::test::ProbeClass(), "Controls", WS_POPUP | WS_VISIBLE, 0, 0, 460, 330,
                               nullptr, nullptr, nullptr, &probe);
    // Changes the background of the window class, not of this window alone. The window is already
    // visible, so it is invalidated afterwards to be erased with the new brush.
    SetClassLongPtrA(top, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(GetSysColorBrush(COLOR_3DFACE)));
    InvalidateRect(top, nullptr, TRUE);
    Make("Button", "&Settings", BS_GROUPBOX, 8, 6, 212, 150, top, 100);
    Make("Static", "Name:", SS_LEFT, 18, 28, 50, 14, top, 101);
    HWND edit =
        Make("Edit", "Sample text", ES_AUTOHSCROLL | WS_TABSTOP, 72, 25, 136, 21, top, 102, WS_EX_CLIENTEDGE);
    Make("Button", "Check box", BS_AUTOCHECKBOX | WS_TABSTOP, 18, 54, 90, 16, top, 103);
    HWND checked = Make("Button", "Checked", BS_AUTOCHECKBOX, 112, 54, 90, 16, top, 104);
    SendMessageA(checked, BM_SETCHECK, BST_CHECKED, 0);
    // WS_GROUP opens the radio group here, and the combo box below closes it with its own
    // WS_GROUP.
    HWND r1 = Make("Button", "Radio one", BS_AUTORADIOBUTTON | WS_GROUP, 18, 76, 90, 16, top, 105);
    Make("Button", "Radio two", BS_AUTORADIOBUTTON, 112, 76, 90, 16, top, 106);
    SendMessageA(r1, BM_SETCHECK, BST_CHECKED, 0);
    // The height of 120 covers the dropped list as well; the closed field is much lower.
    HWND combo = Make("ComboBox", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP, 18, 100, 190,
                      120, top, 107);
    for (const char* s : {"Red", "Green", "Blue"})
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendMessageA(combo, CB_SETCURSEL, 1, 0);
    HWND dd = Make("ComboBox", "Editable", CBS_DROPDOWN | WS_VSCROLL, 18, 126, 190, 120, top, 108);
    (void)dd;
    HWND list = Make("ListBox", "", LBS_NOTIFY | WS_VSCROLL, 230, 10, 110, 90, top, 109, WS_EX_CLIENTEDGE);
    for (const char* s : {"Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta", "Eta"})
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendMessageA(list, LB_SETCURSEL, 1, 0);
    // Has to be created directly before the up-down control, which with UDS_AUTOBUDDY takes the
    // preceding window as its partner.
    HWND spinEdit = Make("Edit", "5", ES_NUMBER, 350, 10, 60, 21, top, 110, WS_EX_CLIENTEDGE);
    (void)spinEdit;
    HWND spin = Make(UPDOWN_CLASS, "", UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS, 0, 0,
                     16, 21, top, 111);
    SendMessageA(spin, UDM_SETRANGE32, 0, 100);
    // UDS_SETBUDDYINT writes the position into the partner, so the picture shows 42 and not the
    // initial 5.
    SendMessageA(spin, UDM_SETPOS32, 0, 42);
    HWND track = Make(TRACKBAR_CLASS, "", TBS_AUTOTICKS, 230, 110, 200, 30, top, 112);
    // The minimum is in the low word and the maximum in the high word. Redrawing is left to the
    // next message, which passes TRUE.
    SendMessageA(track, TBM_SETRANGE, FALSE, MAKELPARAM(0, 10));
    SendMessageA(track, TBM_SETPOS, TRUE, 3);
    HWND progress = Make(PROGRESS_CLASS, "", 0, 230, 148, 200, 16, top, 113);
    // No range is set, so the default of 0 to 100 applies and the bar is filled to 60 percent.
    SendMessageA(progress, PBM_SETPOS, 60, 0);
    HWND sb = Make("ScrollBar", "", SBS_HORZ, 230, 172, 200, 17, top, 114);
    // Range 0 to 99, page 10, position 30. A thumb with a page of 10 can travel up to 99 - 10 + 1
    // = 90.
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 99, 10, 30, 0};
    SetScrollInfo(sb, SB_CTL, &si, TRUE);
    Make("Edit", "First line\r\nSecond line that is long enough to wrap at the right edge\r\nThird",
         ES_MULTILINE | WS_VSCROLL, 8, 166, 212, 70, top, 115, WS_EX_CLIENTEDGE);
    HWND ok = Make("Button", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 230, 200, 75, 23, top, IDOK);
    (void)ok;
    Make("Button", "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 313, 200, 75, 23, top, IDCANCEL);
    Make("Button", "Disabled", BS_PUSHBUTTON | WS_DISABLED, 230, 230, 75, 23, top, 116);
    Make("Static", "", SS_ETCHEDHORZ, 8, 246, 440, 2, top, 117);
    HWND lv =
        Make(WC_LISTVIEW, "", LVS_REPORT | LVS_SHOWSELALWAYS, 8, 254, 300, 70, top, 118, WS_EX_CLIENTEDGE);
    SendMessageA(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    const char* heads[] = {"Channel", "Wavelength", "Gain"};
    for (int c = 0; c < 3; ++c) {
        // The members are given by position: mask, format, width, text, text size, subitem, image,
        // order. The widths 110 + 85 + 85 = 280 fit into the list's 300, and the pixel check below
        // relies on the first being 110.
        LVCOLUMNA col{LVCF_TEXT | LVCF_WIDTH | LVCF_FMT,
                      c == 2 ? LVCFMT_RIGHT : LVCFMT_LEFT,
                      c == 0 ? 110 : 85,
                      const_cast<LPSTR>(heads[c]),
                      0,
                      c,
                      0,
                      0};
        SendMessageA(lv, LVM_INSERTCOLUMNA, c, reinterpret_cast<LPARAM>(&col));
    }
    const char* rows[][3] = {
        {"DAPI", "461 nm", "1.0"}, {"FITC", "519 nm", "2.5"}, {"TRITC", "576 nm", "0.8"}};
    for (int r = 0; r < 3; ++r) {
        LVITEMA item{};
        item.mask = LVIF_TEXT;
        item.iItem = r;
        item.pszText = const_cast<LPSTR>(rows[r][0]);
        // The index returned by the insertion is used for the row's other cells, so they follow
        // the item wherever the list placed it.
        int at = static_cast<int>(SendMessageA(lv, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
        // Starts at 1 because column 0 is the item's own text, set by the insertion.
        for (int c = 1; c < 3; ++c) {
            LVITEMA sub{};
            sub.iSubItem = c;
            sub.pszText = const_cast<LPSTR>(rows[r][c]);
            SendMessageA(lv, LVM_SETITEMTEXTA, at, reinterpret_cast<LPARAM>(&sub));
        }
    }
    LVITEMA state{};
    state.stateMask = LVIS_STATEIMAGEMASK | LVIS_SELECTED;
    // State image 2 is the ticked check box. The row is ticked and selected by one message, and
    // stateMask limits the change to these two parts.
    state.state = INDEXTOSTATEIMAGEMASK(2) | LVIS_SELECTED;
    SendMessageA(lv, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));
    // The focus goes to the edit field so that the list is drawn without it. LVS_SHOWSELALWAYS
    // then keeps the selected row visible in grey, which the pixel check below expects. The
    // selection 0 to 6 marks "Sample".
    SetFocus(edit);
    SendMessageA(edit, EM_SETSEL, 0, 6);

    QImage image = lw::WidgetOfWindow(top)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Fatal, because the pixel positions below assume one image pixel per window unit; a scaled
    // grab would be wider than 460.
    ASSERT_EQ(image.width(), 460);
    // This point lies above and to the left of the group box at (8, 6), so it shows the window's
    // bare background.
    EXPECT_EQ(image.pixel(2, 2), Rgb(GetSysColor(COLOR_3DFACE)));
    {
        RECT row{};
        // The message reads the wanted part of the row from left before it overwrites the
        // rectangle.
        row.left = LVIR_BOUNDS;
        SendMessageA(lv, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row));
        // x = 100 is near the right end of the 110 wide first column, to the right of the short
        // label, so the sample meets the row's fill and not a letter.
        POINT p{100, (row.top + row.bottom) / 2};
        // The rectangle is in the list's coordinates while the picture is of the whole window, so
        // the point has to be converted.
        MapWindowPoints(lv, top, &p, 1);
        EXPECT_EQ(image.pixel(p.x, p.y), Rgb(GetSysColor(COLOR_3DFACE)))
            << "a selected row of a list without the focus";
        EXPECT_EQ(SendMessageA(lv, LVM_GETITEMSTATE, 1, LVIS_SELECTED), LVIS_SELECTED);
    }
    if (const char* dump = std::getenv("QZ_UI_DUMP")) {
        EXPECT_TRUE(image.save(QString::fromUtf8(dump) + "/controls.png"));
    }
    DestroyWindow(top);
}

TEST(CtlRender, ADroppedListAndATipLookClassic)
{
    lw::test::Probe probe;
    HWND top = CreateWindowExA(0, lw::test::ProbeClass(), "Open", WS_POPUP | WS_VISIBLE, 0, 0, 260, 120,
                               nullptr, nullptr, nullptr, &probe);
    HWND combo = Make("ComboBox", "", CBS_DROPDOWNLIST | WS_VSCROLL, 10, 10, 150, 90, top, 1);
    for (const char* s : {"Nearest", "Bilinear", "Bicubic", "Lanczos", "Area", "Gaussian"})
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendMessageA(combo, CB_SETCURSEL, 2, 0);
    SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
    // The dropped list has the mouse capture; its handle is obtained that way and must be taken
    // while the list is open.
    HWND list = GetCapture();
    ASSERT_NE(list, nullptr);
    QImage popup = lw::WidgetOfWindow(list)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_GT(popup.height(), 30);
    SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);

    HWND button = Make("Button", "Tool", BS_PUSHBUTTON, 10, 50, 80, 24, top, 2);
    HWND tip =
        CreateWindowExA(0, TOOLTIPS_CLASS, nullptr, WS_POPUP, 0, 0, 0, 0, top, nullptr, nullptr, nullptr);
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    // With this flag uId carries the button's window handle, while hwnd names the window that
    // contains the tool.
    ti.uFlags = TTF_IDISHWND;
    ti.hwnd = top;
    ti.uId = reinterpret_cast<UINT_PTR>(button);
    ti.lpszText = const_cast<LPSTR>("Resamples the image");
    SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
    // Shows the tip by message, so the test needs neither a resting pointer nor a delay.
    SendMessageA(tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&ti));
    ASSERT_TRUE(IsWindowVisible(tip));
    QImage tipImage = lw::WidgetOfWindow(tip)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Two points are sampled, the top centre and the lower left, and one match with the tip colour
    // is enough, since text or border may cover the other.
    EXPECT_EQ(tipImage.pixel(tipImage.width() / 2, 2) == Rgb(GetSysColor(COLOR_INFOBK)) ||
                  tipImage.pixel(3, tipImage.height() - 2) == Rgb(GetSysColor(COLOR_INFOBK)),
              true);
    // Without the variable no file is written. The folder has to exist already, because saving
    // does not create it and the expectation would fail.
    if (const char* dump = std::getenv("QZ_UI_DUMP")) {
        EXPECT_TRUE(popup.save(QString::fromUtf8(dump) + "/combo-list.png"));
        EXPECT_TRUE(tipImage.save(QString::fromUtf8(dump) + "/tooltip.png"));
    }
    DestroyWindow(tip);
    DestroyWindow(top);
}
