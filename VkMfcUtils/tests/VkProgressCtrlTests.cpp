// The text progress bar, and a dialog holding each control of the library that records what a
// simulated user does (QZ_UI_DUMP=<folder> writes its picture as vkcontrols.png).

#include "ListCtrlEx.h"
#include "LogScrollEdit.h"
#include "LwButton.h"
#include "LwComboBox.h"
#include "RadioButton.h"
#include "VkProgressCtrl.h"

#include "ControlsTestParent.h"

#include "gdi/uidraw.h"
#include "mfc/qt_bridge.h"

#include <QImage>
#include <QWidget>

#include <cstdlib>

namespace
{

// COLORREF keeps red in its low byte and QRgb keeps blue there, so the channels are moved one by
// one; casting the number would swap red and blue.
QRgb Rgb(COLORREF c)
{
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

QImage Grab(HWND window)
{
    lw::test::Pump();
    // RGB32 pixels read back with alpha 255, the same as qRgb() yields, so the tests can compare
    // pixels with plain equality.
    return lw::WidgetOfWindow(window)->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

class ProgressWindow : public lw::test::ControlsTest
{
};

TEST_F(ProgressWindow, TheBarShowsPositionAndRangeInSwappedColours)
{
    parent.Make("msctls_progress32", "", 0, 10, 10, 200, 20, 501);
    CVkProgressCtrl bar;
    Exchange([&](CDataExchange* dx) { DDX_Control(dx, 501, bar); });
    // The bar is 200 pixels wide, so one unit of this range is one pixel: position 50 fills x = 0
    // to 49, and the samples at 45 and 55 lie on either side of that edge.
    bar.SetRange32(0, 200);
    bar.SetPos(50);
    const QImage image = Grab(bar.m_hWnd);
    ASSERT_EQ(image.width(), 200);
    EXPECT_EQ(image.pixel(5, 3), qRgb(0, 0, 255)) << "the first quarter is blue";
    EXPECT_EQ(image.pixel(45, 3), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(55, 3), Rgb(GetSysColor(COLOR_BTNFACE)));
    EXPECT_EQ(image.pixel(195, 17), Rgb(GetSysColor(COLOR_BTNFACE)));
    // Text is drawn in unknown glyph shapes, so one dark pixel is enough. The scan must stay clear
    // of the filled part, because qGray of pure blue is 39 and would also pass the test for less
    // than 60.
    bool textRight = false;
    for (int x = 100; x < 160; ++x)
        for (int y = 0; y < 20; ++y)
            textRight |= qGray(image.pixel(x, y)) < 60;
    EXPECT_TRUE(textRight) << "\"/ 200\" in black right of the middle";

    // With equal limits the span is zero, so there is no fraction of the width to work out; the
    // bar has to stay in the face colour.
    bar.SetRange32(5, 5);
    EXPECT_EQ(Grab(bar.m_hWnd).pixel(5, 3), Rgb(GetSysColor(COLOR_BTNFACE)))
        << "an empty range fills nothing";
}

class ControlsDialog : public lw::test::ControlsTest
{
};

TEST_F(ControlsDialog, RecordsWhatAUserDoesWithEachControl)
{
    parent.Make("Edit", "", WS_BORDER | WS_TABSTOP, 10, 10, 80, 22, 601);
    parent.Make("msctls_updown32", "", 0, 92, 10, 16, 22, 602);
    parent.Make("ScrollBar", "", SBS_HORZ, 10, 36, 200, 16, 603);
    // For a drop-down list the height of 100 includes the opened list, not just the closed box.
    parent.Make("ComboBox", "",
                CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | WS_GROUP, 10, 60, 150,
                100, 604);
    // WS_GROUP here and on 607 encloses 605 and 606 as one radio group. Only 605 gets a C++ object
    // below, yet the click on 606 is expected in the record under its own id.
    parent.Make("Button", "Small", BS_RADIOBUTTON | WS_GROUP, 10, 90, 90, 20, 605);
    parent.Make("Button", "Large", BS_RADIOBUTTON, 110, 90, 90, 20, 606);
    parent.Make("Button", "Show grid", BS_AUTOCHECKBOX | WS_GROUP, 10, 116, 120, 22, 607);
    parent.Make("Button", "Apply", BS_PUSHBUTTON, 220, 116, 80, 26, 608);
    parent.Make("msctls_progress32", "", 0, 10, 150, 290, 20, 609);
    parent.Make("Button", "Shaded check", BS_AUTOCHECKBOX, 220, 60, 150, 22, 610);
    parent.Make("SysListView32", "", LVS_REPORT | LVS_OWNERDRAWFIXED | WS_BORDER, 10, 180, 290, 100, 611);

    CLogScrollEdit edit;
    CLwComboBox combo(0);
    CRadioButton size(605, 0);
    CLwButton grid(0), apply(0);
    CVkProgressCtrl progress;
    CxShadeButton shadedCheck;
    CListCtrlEx list;
    const char* const texts[] = {"Nearest", "Bilinear", "Bicubic"};
    combo.Init(texts, 3, static_cast<const DWORD*>(nullptr), 0);
    // The objects have no window until this exchange attaches them by id, so the calls that work
    // on the controls' windows come after it.
    Exchange([&](CDataExchange* dx) {
        DDX_LogScrollEdit(dx, 601, edit);
        DDX_Control(dx, 604, combo);
        DDX_Control(dx, 605, size);
        DDX_Control(dx, 607, grid);
        DDX_Control(dx, 608, apply);
        DDX_Control(dx, 609, progress);
        DDX_Control(dx, 610, shadedCheck);
        DDX_Control(dx, 611, list);
    });
    edit.SetRange(0, 10, 0.5, " µm", TRUE);
    apply.SetShade(CxShadeButton::SHS_SOFTBUMP, 8, 20, 0, 0);
    progress.SetRange32(0, 200);
    progress.SetPos(120);
    list.InsertColumn(0, "Channel", LVCFMT_LEFT, 120);
    list.InsertColumn(1, "Wavelength", LVCFMT_RIGHT, 80);
    const char* const channels[][2] = {
        {"DAPI", "461 nm"}, {"FITC with a rather long name", "519 nm"}, {"Cy5", "670 nm"}};
    // InsertItem returns the index of the new row, which then receives the second column's text;
    // passing the current count appends each row at the end.
    for (const auto& c : channels)
        list.SetItemText(list.InsertItem(list.GetItemCount(), c[0]), 1, c[1]);
    list.SetMultiCheck(TRUE);
    list.SetCheck(0, 1);
    list.SetCheck(2, 1);

    // The user: a spin click, a pick, a radio button, the check box, the push button.
    NMUPDOWN n{};
    n.hdr = {edit.GetSpin().m_hWnd, 602, UDN_DELTAPOS};
    n.iDelta = 1;
    // One step up from 0 at 0.5 per step gives the expected "0.500000". The send is synchronous,
    // so pointing at the local n is fine.
    parent.SendMessage(WM_NOTIFY, 602, reinterpret_cast<LPARAM>(&n));
    // Selecting from code sends no notification to the parent, so the message a real pick would
    // cause follows by hand. Index 2 is "Bicubic".
    combo.CComboBox::SetCurSel(2);
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(604, CBN_SELENDOK), reinterpret_cast<LPARAM>(combo.m_hWnd));
    ::SendMessageA(::GetDlgItem(parent.m_hWnd, 606), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    // BM_SETCHECK raises no BN_CLICKED either. The state is set before the click is reported,
    // since the record is expected to hold the new value, 1.
    grid.SendMessage(BM_SETCHECK, 1);
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(607, BN_CLICKED), reinterpret_cast<LPARAM>(grid.m_hWnd));
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(608, BN_CLICKED), reinterpret_cast<LPARAM>(apply.m_hWnd));
    // The check is read straight after the key press, with no key release sent in between.
    shadedCheck.SendMessage(WM_KEYDOWN, VK_SPACE, 1);
    EXPECT_EQ(shadedCheck.SendMessage(BM_GETCHECK), 1);

    // One line per action, in the order performed; the comparison is exact, so an extra, missing
    // or reordered line fails. The shaded check box changes state but adds no line.
    const std::vector<std::string> expected = {
        "Macro.Run \"Window.Dlg.601\",\"SetValue\",\"0.500000\"\r",
        "Macro.Run \"Window.Dlg.604\",\"SetValue\",\"Bicubic\"\r",
        "Macro.Run \"Window.Dlg.606\",\"Select\",\"\"\r",
        "Macro.Run \"Window.Dlg.607\",\"SetValue\",\"1\"\r",
        "Macro.Run \"Window.Dlg.608\",\"SetValue\",\"0\"\r",
    };
    EXPECT_EQ(Lines(), expected);

    const QImage image = Grab(parent.m_hWnd);
    EXPECT_EQ(image.width(), 420);
    EXPECT_EQ(list.GetCheck(2), 1);
    // Without the variable no file is written. The folder must already exist, as QImage::save does
    // not create it and the expectation would fail.
    if (const char* dump = std::getenv("QZ_UI_DUMP")) {
        EXPECT_TRUE(image.save(QString::fromUtf8(dump) + "/vkcontrols.png"));
    }
}

} // namespace
