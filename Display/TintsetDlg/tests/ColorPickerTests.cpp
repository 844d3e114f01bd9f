// The colour pickers on one shared HSB value: the hue page's edit, spin and strip with their
// wrapping, the palette's swatches, the wavelength page's table, edit and nearest hue, the strip
// button's positions and marker, the colours they show against the colour maths, and the modal
// "Select New Color" sheet.

#include "ColorPickers.h"
#include "ColorPickersRes.h"
#include "DialogTestUtil.h"
#include "SchemeTestUtil.h"

#include "QzColor.h"
#include "VkPropPage.h"

#include <cstdlib>

namespace
{

using namespace tintsetdlg_test;
using lw::tintsetdlg::CLutButton;
using lw::tintsetdlg::CSelectColorDlg;
using lw::tintsetdlg::CSelectPaletteColor;
using lw::tintsetdlg::CSelectWavelength;
using lw::tintsetdlg::PickColor;
using lw::tintsetdlg::WrapHue;

// The three pages hold a pointer to the same HSB value, so a colour chosen on one is what the next
// one shows. Tests change the value directly and then show a page to see it taken up.
class ColorPickers : public DialogTest
{
  protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        host = std::make_unique<CHostWindow>();
        shared = HSB(80, 240, 240);
        palette = std::make_unique<CSelectPaletteColor>(&shared);
        hue = std::make_unique<CSelectColorDlg>(&shared);
        wavelength = std::make_unique<CSelectWavelength>(&shared);
        sheet = std::make_unique<CVkPropertySheet>("Select New Color");
        sheet->AddPage(palette.get());
        sheet->AddPage(hue.get());
        sheet->AddPage(wavelength.get());
        // Created as a child of the host and not run modally, so that the test keeps control and
        // can switch pages itself.
        ASSERT_TRUE(sheet->Create(host.get(), WS_CHILD | WS_VISIBLE, 0));
    }
    // The sheet keeps plain pointers to the pages, so its window and then the sheet itself go
    // before them, and the host, their parent, goes after. The check covers a sheet whose creation
    // failed.
    void TearDown() override
    {
        if (sheet->m_hWnd)
            sheet->DestroyWindow();
        sheet.reset();
        wavelength.reset();
        hue.reset();
        palette.reset();
        host.reset();
        DialogTest::TearDown();
    }
    // A property page gets its window when it is first made active, so its controls can be reached
    // only after this call.
    void Show(CPropertyPage* page)
    {
        sheet->SetActivePage(page);
        PumpUntil(Settled());
        ASSERT_TRUE(page->m_hWnd);
    }
    // Sends the page the notification a spin control sends before it moves, which allows steps of
    // any size, such as 200, that a single click would not give.
    static void Step(CPropertyPage* page, int spinId, int delta)
    {
        NMUPDOWN n{};
        n.hdr.hwndFrom = ::GetDlgItem(page->m_hWnd, spinId);
        n.hdr.idFrom = static_cast<UINT_PTR>(spinId);
        n.hdr.code = UDN_DELTAPOS;
        n.iDelta = delta;
        page->SendMessage(WM_NOTIFY, static_cast<WPARAM>(spinId), reinterpret_cast<LPARAM>(&n));
    }
    // Text that is no number reads as 0, as atoi has it.
    static int Number(CPropertyPage* page, int id)
    {
        return std::atoi(WindowText(::GetDlgItem(page->m_hWnd, id)).c_str());
    }

    // Declared before the pages that point to it, so it is destroyed after them.
    HSB shared;
    std::unique_ptr<CHostWindow> host;
    std::unique_ptr<CSelectPaletteColor> palette;
    std::unique_ptr<CSelectColorDlg> hue;
    std::unique_ptr<CSelectWavelength> wavelength;
    std::unique_ptr<CVkPropertySheet> sheet;
};

TEST(ColorPickerHue, WrapsBelowZeroByTurnsAndAboveByTurnsToOneOrMore)
{
    // Whole turns of 240 are added or taken away: -10 + 240 = 230 and 500 - 480 = 20. From above
    // the result stays in 1 to 240, so 240 and 480 give 240 and not 0, while -240 gives 0.
    const int cases[][2] = {{-1, 239},  {-240, 0}, {-10, 230}, {0, 0},
                            {240, 240}, {241, 1},  {480, 240}, {500, 20}};
    for (const auto& c : cases)
        EXPECT_EQ(WrapHue(c[0]), c[1]) << c[0];
}

TEST_F(ColorPickers, TheHueEditWrapsWhatIsTypedAndTheSampleFollows)
{
    Show(hue.get());
    EXPECT_EQ(Number(hue.get(), IDC_PICK_HUE), 80);
    TypeAndEnter(::GetDlgItem(hue->m_hWnd, IDC_PICK_HUE), "-10");
    EXPECT_EQ(shared.Hue(), 230);
    EXPECT_EQ(Number(hue.get(), IDC_PICK_HUE), 230);
    TypeAndEnter(::GetDlgItem(hue->m_hWnd, IDC_PICK_HUE), "500");
    EXPECT_EQ(shared.Hue(), 20);
    // The strip has one position per hue, so its marker position equals the hue.
    EXPECT_EQ(hue->m_HueStrip.m_xPos, 20);
    EXPECT_EQ(hue->m_crSample, CQzColor::HsbToRgb(HSB(20, 240, 240)));
    // Text that is no number changes nothing.
    TypeAndEnter(::GetDlgItem(hue->m_hWnd, IDC_PICK_HUE), "abc");
    EXPECT_EQ(shared.Hue(), 20);
}

TEST_F(ColorPickers, TheHueSpinStepsWrapAndGiveAGreySaturation)
{
    // Starts at the highest hue with no saturation and a low brightness. One step makes 241, which
    // wraps to 1, and the saturation rises from 0 to 120 because a hue cannot be seen on a grey.
    shared = HSB(240, 0, 100);
    Show(hue.get());
    EXPECT_EQ(shared.Brightness(), 240) << "showing the page brightens";
    Step(hue.get(), IDC_PICK_HUE_SPIN, 1);
    EXPECT_EQ(shared.Hue(), 1);
    EXPECT_EQ(shared.Saturation(), 120);
    // 120 + 200 = 320 is cut to 240; the saturation does not wrap as the hue does.
    Step(hue.get(), IDC_PICK_SATURATION_SPIN, 200);
    EXPECT_EQ(shared.Saturation(), 240) << "clamped";
}

TEST_F(ColorPickers, TheHueStripsColumnsAreTheHuesAndItsClickSetsTheHue)
{
    Show(hue.get());
    // Indexing by column works because the bitmap has 32 bits per pixel, and the row read is the
    // first one in memory.
    const auto* bits = reinterpret_cast<const RGBQUAD*>(hue->m_HueStrip.m_Dib.GetBits());
    ASSERT_NE(bits, nullptr);
    for (int h : {0, 40, 120, 200, 240}) {
        const RGBQUAD want = CQzColor::HsbToRgbq(HSB(static_cast<BYTE>(h), 240, 240));
        EXPECT_EQ(bits[h].rgbRed, want.rgbRed) << h;
        EXPECT_EQ(bits[h].rgbGreen, want.rgbGreen) << h;
        EXPECT_EQ(bits[h].rgbBlue, want.rgbBlue) << h;
    }
    // Starts from a grey, so that the click has to raise the saturation to 120 as a step of the
    // spin does.
    shared = HSB(0, 0, 240);
    CRect r;
    hue->m_HueStrip.GetClientRect(&r);
    hue->m_HueStrip.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.Width() / 2, 5));
    hue->m_HueStrip.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(r.Width() / 2, 5));
    // A click at x selects 241 * x / width in whole numbers; at a width of 300, for example, x =
    // 150 gives 120.
    EXPECT_EQ(shared.Hue(), 241 * (r.Width() / 2) / r.Width());
    EXPECT_EQ(shared.Saturation(), 120);
    // The strip may not keep the mouse after the button is released, or other windows would go
    // without their clicks.
    EXPECT_EQ(::GetCapture(), nullptr);
}

TEST_F(ColorPickers, TheWhiteSwatchGivesAGreyThatTheHuePageShows)
{
    Show(palette.get());
    Click(::GetDlgItem(palette->m_hWnd, IDC_PICK_SWATCH_7));
    EXPECT_EQ(shared.Saturation(), 0);
    EXPECT_EQ(shared.Brightness(), 240);
    // A grey has no hue of its own; the conversion from RGB gives 160 for it, and the hue page has
    // to show that value as it is.
    EXPECT_EQ(shared.Hue(), 160);
    Show(hue.get());
    EXPECT_EQ(Number(hue.get(), IDC_PICK_HUE), 160);
    Show(palette.get());
    Click(::GetDlgItem(palette->m_hWnd, IDC_PICK_SWATCH_1 + 1));
    EXPECT_EQ(CQzColor::HsbToRgb(shared), RGB(0, 255, 0));
}

TEST_F(ColorPickers, TheWavelengthTableIsTheColourMathsSpectrumAtFullBrightness)
{
    for (int i : {0, 50, 120, 195}) {
        // Entry i stands for the wavelength 430 + i, so 195 is 625. Hue and saturation come from
        // the spectrum colour, while the brightness is raised to 240 even where the spectrum is
        // darker.
        const HSB want = CQzColor::RgbToHsb(CQzColor::WavelengthToRgb(430 + i));
        EXPECT_EQ(wavelength->m_aTable[i].Hue(), want.Hue()) << i;
        EXPECT_EQ(wavelength->m_aTable[i].Saturation(), want.Saturation()) << i;
        EXPECT_EQ(wavelength->m_aTable[i].Brightness(), 240) << i;
    }
    EXPECT_EQ(wavelength->m_Scale.Minimum(), 430.0);
    EXPECT_EQ(wavelength->m_Scale.Maximum(), 625.0);
}

TEST_F(ColorPickers, TypedWavelengthsAreClampedToTheTable)
{
    Show(wavelength.get());
    HWND edit = ::GetDlgItem(wavelength->m_hWnd, IDC_PICK_WAVELENGTH);
    TypeAndEnter(edit, "700");
    // 700 is cut to 625, the index 625 - 430 = 195, and the edit is rewritten with the value in
    // use. In the same way 532 gives the index 102.
    EXPECT_EQ(wavelength->m_iIndex, 195);
    EXPECT_EQ(Number(wavelength.get(), IDC_PICK_WAVELENGTH), 625);
    EXPECT_EQ(shared.Value(), wavelength->m_aTable[195].Value());
    TypeAndEnter(edit, "400");
    EXPECT_EQ(Number(wavelength.get(), IDC_PICK_WAVELENGTH), 430);
    TypeAndEnter(edit, "532");
    EXPECT_EQ(wavelength->m_iIndex, 102);
    EXPECT_EQ(wavelength->m_crSample, CQzColor::HsbToRgb(wavelength->m_aTable[102]));
}

TEST_F(ColorPickers, AHueBetweenTwoEntriesSelectsTheLowerIndex)
{
    // A hue no entry has, one away from two entries: the first of them is taken.
    const auto& table = wavelength->m_aTable;
    int want = -1, between = -1;
    // Searches the table for a fitting hue, so the test does not depend on fixed entries. With
    // hues 40 and 42 present and 41 missing, for example, 41 is the hue and the first entry at
    // distance 1 is the expected index.
    for (int i = 0; i + 1 < CSelectWavelength::kCount && want < 0; ++i) {
        const int h = table[i].Hue() + 1;
        bool taken = false, twoNear = false;
        int first = -1;
        for (int j = 0; j < CSelectWavelength::kCount; ++j) {
            taken |= table[j].Hue() == h;
            // Two entries of the same hue do not count as two neighbours; one has to lie below and
            // the other above.
            if (std::abs(table[j].Hue() - h) == 1) {
                if (first < 0)
                    first = j;
                else if (table[j].Hue() != table[first].Hue())
                    twoNear = true;
            }
        }
        if (!taken && twoNear) {
            want = first;
            between = h;
        }
    }
    ASSERT_GE(want, 0) << "the table has a gap of two hues";
    shared = HSB(static_cast<BYTE>(between), 240, 240);
    Show(wavelength.get());
    EXPECT_EQ(wavelength->m_iIndex, want);
    // The page moves its marker to the nearest entry but leaves the value alone, so merely looking
    // at the page does not change the colour.
    EXPECT_EQ(shared.Hue(), between) << "the shared value is not replaced";
}

TEST_F(ColorPickers, TheStripButtonMapsClicksAndDrawsItsMarker)
{
    // The arguments are the highest x and y positions. At a width of 241 pixels each pixel is one
    // position, so a click at 120 gives 120, and the marker is drawn back at the same place.
    CLutButton strip(240, 1);
    ASSERT_TRUE(
        strip.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 241, 20), host.get(), 1000));
    strip.PositionAt(CPoint(120, 5));
    EXPECT_EQ(strip.m_xPos, 120);
    EXPECT_EQ(strip.MarkerAt(CSize(241, 20)).x, 120);
    strip.PositionAt(CPoint(-30, 5));
    EXPECT_EQ(strip.m_xPos, 0);
    // Points outside the strip are cut to its ends, as happens when the mouse is dragged beyond
    // it.
    strip.PositionAt(CPoint(400, 50));
    EXPECT_EQ(strip.m_xPos, 240);
    EXPECT_EQ(strip.m_yPos, 1);
}

TEST_F(ColorPickers, LookAsDrawn)
{
    shared = HSB(40, 240, 240);
    for (CPropertyPage* page :
         std::initializer_list<CPropertyPage*>{palette.get(), hue.get(), wavelength.get()}) {
        Show(page);
        sheet->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        PumpUntil(Settled());
        const char* name = page == palette.get() ? "color-picker-palette"
                           : page == hue.get()   ? "color-picker-hue"
                                                 : "color-picker-wavelength";
        EXPECT_FALSE(SavePicture(sheet->m_hWnd, name).empty());
    }
}

TEST_F(ColorPickers, TheSheetRunsModallyAndAnswersOkWithTheChoice)
{
    HSB value(0, 240, 240);
    // Set up before PickColor, which returns only when the sheet is closed. The start value is
    // red, so the blue at the end must come from the click.
    scheme_test::CModalDriver driver("Select New Color", [](HWND window) {
        // Gives the sheet object that PickColor itself made, or null, and not a temporary wrapper,
        // on which GetActivePage could not work.
        CPropertySheet* modal = static_cast<CPropertySheet*>(CWnd::FromHandlePermanent(window));
        ASSERT_NE(modal, nullptr);
        HWND page = modal->GetActivePage()->m_hWnd;
        ::SendMessageA(::GetDlgItem(page, IDC_PICK_SWATCH_1 + 2), BM_CLICK, 0, 0);
        scheme_test::Press(window, IDOK);
    });
    EXPECT_TRUE(PickColor(value));
    // Shows that the steps above were really run, and that the sheet did not return by some other
    // way.
    EXPECT_TRUE(driver.ran);
    EXPECT_EQ(CQzColor::HsbToRgb(value), RGB(0, 0, 255));
}

} // namespace
