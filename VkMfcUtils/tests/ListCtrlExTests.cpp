// The check-mark list: one or several ticked rows, clicks on the box, shortened texts, and the boxes
// of the library's bitmap 131 as they are drawn (QZ_UI_DUMP=<folder> writes checklist.png).

#include "ListCtrlEx.h"

#include "ControlsTestParent.h"

#include "mfc/CPaintDC.h"
#include "mfc/qt_bridge.h"
#include "res/resources.h"

#include <QImage>
#include <QWidget>

#include <cstdlib>

namespace
{

// Each test starts with Build, because the fixture itself creates no window. The parent window
// comes from the base class and also collects the notifications that the tests count.
class ListCtrlExWindow : public lw::test::ControlsTest
{
  protected:
    // InsertItem at GetItemCount appends a row and returns its index, which SetItemText then uses
    // for the second column. A failed ASSERT leaves only this function, not the test that called
    // it.
    void Build()
    {
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 10, 310, 200), &parent, 701));
        list.InsertColumn(0, "Name", LVCFMT_LEFT, 120);
        list.InsertColumn(1, "Value", LVCFMT_RIGHT, 60);
        for (const char* name : {"Red", "Green", "Blue", "Alpha", "Gamma"})
            list.SetItemText(list.InsertItem(list.GetItemCount(), name), 1, "1");
    }
    CListCtrlEx list;
};

// Qt packs a pixel as 0xAARRGGBB while a COLORREF is 0x00BBGGRR, so the channels are taken apart
// and put together again. Without that, red and blue would be swapped in every comparison with
// RGB().
COLORREF At(const QImage& image, int x, int y)
{
    const QRgb p = image.pixel(x, y);
    return RGB(static_cast<BYTE>(qRed(p)), static_cast<BYTE>(qGreen(p)), static_cast<BYTE>(qBlue(p)));
}

TEST_F(ListCtrlExWindow, TickedAndEmptyBoxesComeFromBitmap131)
{
    Build();
    list.SetMultiCheck(TRUE);
    // Multi-check mode alone creates no state images. The first SetCheck does, which is why the
    // same query further down must return a list of two pictures.
    EXPECT_EQ(list.GetImageList(LVSIL_STATE), nullptr);
    const HINSTANCE before = lw::GetCurrentResourceModule();
    list.SetCheck(1, 1);
    list.SetCheck(3, 1);
    EXPECT_EQ(lw::GetCurrentResourceModule(), before) << "the caller's resource module comes back";
    CImageList* marks = list.GetImageList(LVSIL_STATE);
    ASSERT_NE(marks, nullptr);
    EXPECT_EQ(marks->GetImageCount(), 2);

    const QImage image =
        lw::WidgetOfWindow(list.m_hWnd)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (const char* dump = std::getenv("QZ_UI_DUMP")) {
        EXPECT_TRUE(image.save(QString::fromUtf8(dump) + "/checklist.png"));
    }
    // The picture holds the border: client coordinates start at the client area's corner in it.
    CRect window;
    // Both rectangle and origin are in screen coordinates, so origin minus window corner is the
    // thickness of the border. With a border one pixel wide, client point (0, 0) is at (1, 1) in
    // the picture.
    list.GetWindowRect(&window);
    CPoint origin(0, 0);
    list.ClientToScreen(&origin);
    const COLORREF background = GetSysColor(COLOR_WINDOW);
    const COLORREF frame = RGB(128, 128, 128);
    for (int row = 0; row < 5; ++row) {
        // Only rows 1 and 3 were passed to SetCheck. The other three were never touched and must
        // still show an empty box.
        const bool ticked = row == 1 || row == 3;
        CRect bounds;
        ASSERT_TRUE(list.GetItemRect(row, &bounds, LVIR_BOUNDS));
        const int x = bounds.left + origin.x - window.left, y = bounds.top + origin.y - window.top;
        // The box: a grey frame from (1, 1) to (13, 13) around white; the tick's bottom at (6, 11).
        EXPECT_EQ(At(image, x + 1, y + 1), frame) << row;
        EXPECT_EQ(At(image, x + 13, y + 7), frame) << row;
        EXPECT_EQ(At(image, x + 3, y + 3), RGB(255, 255, 255)) << row;
        EXPECT_EQ(At(image, x + 6, y + 11), ticked ? RGB(0, 0, 0) : RGB(255, 255, 255)) << row;
        // A second point of the tick, so that a single stray black pixel at (6, 11) is not enough
        // to pass.
        EXPECT_EQ(At(image, x + 9, y + 7), ticked ? RGB(0, 0, 0) : RGB(255, 255, 255)) << row;
        // Around the box the red of the bitmap is transparent.
        for (int k = 0; k < 16; ++k) {
            // The frame ends at column and row 13, so the top line and column 15 of the 16 x 16
            // picture lie outside it and must show the window colour.
            EXPECT_EQ(At(image, x + k, y), background) << row << " top " << k;
            EXPECT_EQ(At(image, x + 15, y + k), background) << row << " right " << k;
        }
    }
    // The label starts after the state image.
    CRect label;
    list.GetItemRect(0, &label, LVIR_LABEL);
    // The row begins at client x 0 and the state picture is 16 pixels wide, so the label follows
    // it without a gap.
    EXPECT_EQ(label.left, 16);
}

// Without SetMultiCheck the list keeps a single tick. SetCheck then names the row to tick, even
// with 0 as its second argument, and GetCheck returns the index of the ticked row whichever row it
// is asked about.
TEST_F(ListCtrlExWindow, OneCheckMovesTheTick)
{
    Build();
    EXPECT_TRUE(list.GetStyle() & LVS_OWNERDRAWFIXED);
    list.SetCheck(1, 0);
    list.SetCheck(3, 0);
    EXPECT_EQ(list.GetCheck(0), 3);
    EXPECT_EQ(list.GetItemState(1, LVIS_STATEIMAGEMASK), 0u);
    // The state image index is kept in bits 12 to 15 of the item state, so index 1 reads as
    // 0x1000. In this mode an unticked row has index 0, which means no picture at all.
    EXPECT_EQ(list.GetItemState(3, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
    list.SetCheck(99, 0);
    EXPECT_EQ(list.GetCheck(0), 4) << "limited to the last row";
    // A row of -1 takes the tick away: GetCheck then answers -1, and row 4 loses its state image.
    list.SetCheck(-1, 0);
    EXPECT_EQ(list.GetCheck(2), -1);
    EXPECT_EQ(list.GetItemState(4, LVIS_STATEIMAGEMASK), 0u);
}

TEST_F(ListCtrlExWindow, SeveralChecksToggleByClickOnTheBox)
{
    Build();
    list.SetMultiCheck(TRUE);
    list.SetCheck(0, 1);
    CRect row;
    list.GetItemRect(2, &row, LVIR_BOUNDS);
    // Five pixels from the left is inside the 16 pixel wide box. SendMessage returns after the
    // click has been handled, so the results can be read at once.
    list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(row.left + 5, row.CenterPoint().y));
    EXPECT_EQ(list.GetCheck(2), 1);
    // With several checks GetCheck answers for the given row, and ticking row 2 leaves row 0 as it
    // was.
    EXPECT_EQ(list.GetCheck(0), 1);
    EXPECT_EQ(list.GetCheck(1), 0);
    // The parent hears of the click first and of the changed tick second, both with row 2. The
    // earlier SetCheck call from code adds no entry, or the count would be higher.
    ASSERT_EQ(parent.notifications.size(), 2u);
    EXPECT_EQ(parent.notifications[0].first, LCEN_LBUTTONDOWN);
    EXPECT_EQ(parent.notifications[0].second.first, 2);
    EXPECT_EQ(parent.notifications[1].first, LCEN_CHECKCHANGED);
    EXPECT_EQ(parent.notifications[1].second.first, 2);
    EXPECT_EQ(list.GetItemState(2, LVIS_SELECTED), 0u) << "a toggle does not select";

    // Sixty pixels from the left is past the box but still inside the first column, which is 120
    // wide.
    list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(row.left + 60, row.CenterPoint().y));
    EXPECT_EQ(list.GetCheck(2), 1) << "a click on the text selects";
    EXPECT_EQ(list.GetFirstSelectedItem(), 2);
}

TEST_F(ListCtrlExWindow, LongTextsAreShortenedWithDots)
{
    Build();
    CClientDC dc(&list);
    const CString forty('W', 40);
    const CString cut = CListCtrlEx::MakeShortString(&dc, forty, 60, 4);
    ASSERT_GT(cut.GetLength(), 3);
    EXPECT_STREQ(cut.Right(3), "...");
    EXPECT_STREQ(cut.Left(1), "W");
    // The last argument is space kept free beside the text: of 60 pixels, 4 are reserved, so text
    // and dots together may take at most 56.
    EXPECT_LE(dc.GetTextExtent(cut).cx + 4, 60);
    // Here the room is 2 - 4 = -2 pixels, so nothing fits, yet the first character and the dots
    // are returned.
    EXPECT_STREQ(CListCtrlEx::MakeShortString(&dc, "W", 2, 4), "W...") << "one character stays";
    EXPECT_STREQ(CListCtrlEx::MakeShortString(&dc, "ok", 200, 4), "ok");
    const CString huge('x', 5000);
    EXPECT_STREQ(CListCtrlEx::MakeShortString(&dc, huge, 100000, 0), huge) << "any length";
}

TEST_F(ListCtrlExWindow, SmallIconsBlendWhenSelectedOrCut)
{
    Build();
    CImageList icons;
    ASSERT_TRUE(icons.Create(16, 16, ILC_COLOR24, 1, 1));
    CBitmap green;
    // Created without initial bits, the bitmap has no defined contents until the block below fills
    // it.
    ASSERT_TRUE(green.CreateBitmap(16, 16, 1, 32, nullptr));
    {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap* old = dc.SelectObject(&green);
        dc.FillSolidRect(0, 0, 16, 16, RGB(0, 160, 0));
        // A bitmap can be selected into only one device context at a time, so it is taken out
        // before the image list reads it.
        dc.SelectObject(old);
    }
    ASSERT_EQ(icons.Add(&green, static_cast<CBitmap*>(nullptr)), 0);
    list.SetImageList(&icons, LVSIL_SMALL);
    list.SetItemState(2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    list.SetItemState(4, LVIS_CUT, LVIS_CUT);
    list.SetFocus();
    // The grab follows only once the list really has the focus, since a selected row may be drawn
    // differently without it.
    ASSERT_EQ(::GetFocus(), list.m_hWnd);

    const QImage image =
        lw::WidgetOfWindow(list.m_hWnd)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    CRect window;
    list.GetWindowRect(&window);
    CPoint origin(0, 0);
    list.ClientToScreen(&origin);
    auto mix = [](COLORREF a, COLORREF b) {
        // Half of each colour, rounded up at .5: with a white window colour the green 160 becomes
        // (160 + 255 + 1) / 2 = 208, and the red 0 becomes 128.
        auto ch = [](int ca, int cb) { return static_cast<BYTE>((ca + cb + 1) / 2); };
        return RGB(ch(GetRValue(a), GetRValue(b)), ch(GetGValue(a), GetGValue(b)),
                   ch(GetBValue(a), GetBValue(b)));
    };
    // Row 2 is selected and blends with the highlight colour, row 4 is cut and blends with the
    // window colour. The others keep the plain green.
    const COLORREF expected[] = {RGB(0, 160, 0), RGB(0, 160, 0),
                                 mix(RGB(0, 160, 0), GetSysColor(COLOR_HIGHLIGHT)), RGB(0, 160, 0),
                                 mix(RGB(0, 160, 0), GetSysColor(COLOR_WINDOW))};
    for (int row = 0; row < 5; ++row) {
        CRect icon;
        ASSERT_TRUE(list.GetItemRect(row, &icon, LVIR_ICON));
        // Eight pixels in from the corner is the middle of the 16 x 16 icon, away from its edges.
        EXPECT_EQ(At(image, icon.left + 8 + origin.x - window.left, icon.top + 8 + origin.y - window.top),
                  expected[row])
            << row;
    }
    // The image list is local to this test while the list control belongs to the fixture and lives
    // longer, so it is detached before it is destroyed.
    list.SetImageList(nullptr, LVSIL_SMALL);
}

} // namespace
