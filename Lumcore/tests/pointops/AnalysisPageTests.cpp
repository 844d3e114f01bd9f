// The ratio, lifetime, statistics and flat-field pages on live documents: their results, settings,
// masks, fits, history and info, and their pictures.

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "Bin.h"
#include "DocTestUtil.h"
#include "FlatField.h"
#include "HistDlg.h"
#include "Ics.h"
#include "IdsDoc.h"
#include "LifeTime.h"
#include "LumwiseView.h"
#include "PPOp.h"
#include "PageTestUtil.h"
#include "PhotonCount.h"
#include "RatioPage.h"
#include "SaveFormat.h"
#include "Stats.h"

#include "../../res/resource.h"

#include "DocBlock.h"

#include "mfc/CFrameWnd.h"
#include "mfc/CPropertySheet.h"
#include "mfc/CWinApp.h"
#include "mfc/commctrl.h"
#include "win32/appprofile.h"
#include "win32/format.h"
#include "win32/threadpool.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace lw::test;

namespace
{

// Fixture shared by the ratio, statistics, flat-field, histogram and binning tests, and the base
// of the lifetime and photon fixtures. A test fills src with samples from a formula, makes its
// view the active one, creates a page and reads single samples of the page's result back to
// compare them with the same formula. Profile values have to be written before the page is
// created, because a page takes its start settings from there.
class AnalysisPageTest : public PageSheetTest
{
  protected:
    AnalysisPageTest() : PageSheetTest("QzAnalysisPages") {}

    // Puts the ratio's settings into a known state, so that a test does not depend on what an
    // earlier one stored. Both channels are 0 on purpose: the first ratio test checks that the
    // page replaces such an equal pair by 1 over 0.
    void SetUp() override
    {
        PageSheetTest::SetUp();
        lw::AppProfile& profile = lw::TheAppProfile();
        profile.WriteProfileInt("Ratio", "Numerator", 0);
        profile.WriteProfileInt("Ratio", "Denominator", 0);
        profile.WriteProfileInt("Ratio", "Mask", 0);
        profile.WriteProfileInt("Ratio", "MaskValue", 4);
    }

    // A source of channels x 4 x 3 words, channel c of pixel x holding value(c, x, y).
    template <class F> void MakeSource(int channels, F&& value)
    {
        // The entries run in the order of m_aSize: significant bits, channels, columns, lines,
        // planes, volumes. The document therefore has 12 pixels per channel.
        int sizes[6] = {-1, channels, 4, 3, 1, 1};
        src = IdsDocCreateDocument("cells", ptWord, 4, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
        ASSERT_TRUE(src);
        Fill(value);
        // Pages created without a document argument take their source from the active view, so
        // this has to be set before the page is created.
        g_pActiveView = dynamic_cast<CLumwiseView*>(src->GetFirstView());
    }
    template <class F> void Fill(F&& value)
    {
        // Rewrites the samples in place and sends no change notice of its own here. A test that
        // wants a running page to see the new values calls OnInvalidate or DataChanged afterwards.
        ForEachSample(src, true, [&](BYTE* p, int c, int x, int y, int, int) {
            // The conversion cuts fractions off, so the formulas have to yield whole numbers from
            // 0 to 65535 for the expected results to hold.
            const uint16_t s = static_cast<uint16_t>(value(c, x, y));
            std::memcpy(p, &s, sizeof s);
        });
    }

    // Reads one sample through a block of extent 1 in each dimension; index 1 is the channel, 2
    // the column, 3 the line. Four bytes are copied as a float without looking at the document's
    // type, so the document has to be ptFloat.
    static float At(CLumwiseDoc* doc, int c, int x, int y)
    {
        int64_t first[7] = {0, c, x, y, 0, 0, 0};
        int64_t one[7] = {0, 1, 1, 1, 1, 1, 1};
        lw::CDocBlock block(doc->m_pDataHolder, first, one, false);
        float v;
        std::memcpy(&v, block.Data(), sizeof v);
        return v;
    }

    // The counterpart of At for 16-bit documents. The sample is read as unsigned and widened to
    // int, so a saturated result compares as 65535 and not as -1. The channel comes last because
    // it is mostly left at 0.
    static int At16(CLumwiseDoc* doc, int x, int y, int c = 0)
    {
        int64_t first[7] = {0, c, x, y, 0, 0, 0};
        int64_t one[7] = {0, 1, 1, 1, 1, 1, 1};
        lw::CDocBlock block(doc->m_pDataHolder, first, one, false);
        uint16_t v;
        std::memcpy(&v, block.Data(), sizeof v);
        return v;
    }

    // Uses EXPECT and not ASSERT because a function that returns a value cannot contain a fatal
    // googletest assertion. A page of another type comes back as null, and the callers assert the
    // pointer themselves.
    CRatioPage* MakeRatioPage(CPpRatio& op)
    {
        auto* page = dynamic_cast<CRatioPage*>(op.CreatePropPage());
        EXPECT_TRUE(page);
        return page;
    }
};

// Runs from 10 at pixel (0, 0) to 42 at (3, 2) and is different for each of the 12 pixels, so a
// quotient written to the wrong place shows up.
double Numerator(int, int x, int y)
{
    return 10 * (x + 1) + y;
}

// Column 0 gives the division by zero, and columns 0 and 1 fall below the mask value of 2 that the
// masking test sets.
double Denominator(int x, int y)
{
    return x; // 0, 1, 2, 3
}

// Channel 1 over channel 0 is the order the page picks by itself. Pixel (3, 2), for example,
// becomes 42 / 3 = 14.
double TwoChannels(int c, int x, int y)
{
    return c == 1 ? Numerator(c, x, y) : Denominator(x, y);
}

} // namespace

TEST_F(AnalysisPageTest, RatioStartsWithDifferentChannelsAndComputesTheQuotient)
{
    MakeSource(2, TwoChannels);
    CPpRatio op(32771);
    CRatioPage* page = MakeRatioPage(op);
    ASSERT_TRUE(page);
    // The profile's channels were equal: numerator 1 over denominator 0.
    EXPECT_EQ(page->m_nNumerator.load(), 1);
    EXPECT_EQ(page->m_nDenominator.load(), 0);
    Show(page);
    // The result is read right after this call without any waiting, so a single run has to be
    // finished when OnButtonOnce returns.
    page->OnButtonOnce();
    CLumwiseDoc* dst = page->m_dst;
    ASSERT_TRUE(dst);
    EXPECT_EQ(dst->GetTitle(), "Ratio 1");
    EXPECT_EQ(dst->m_nDataType, ptFloat);
    EXPECT_EQ(dst->m_aSize[1], 1);
    EXPECT_EQ(dst->m_strLabel[0], "ratio");
    EXPECT_EQ(dst->m_strUnit[0], "quotient");
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            // The quotient is formed in double and rounded to float once, which allows an exact
            // comparison: (2, 1) gives 31 / 2 = 15.5. In column 0 the divisor is zero and the page
            // has to write FLT_MAX, not infinity.
            const double expected = x == 0 ? FLT_MAX : float(Numerator(1, x, y) / Denominator(x, y));
            EXPECT_EQ(At(dst, 0, x, y), expected) << x << "," << y;
        }
    // The history holds the 0-based channels.
    dst->m_bufRefList.OnMessage(brmUpdateInfo, reinterpret_cast<UINT_PTR>(&dst->m_infoList), 0);
    // The brmUpdateInfo message above hands the document's info list to its references, and the
    // page writes its settings there. Reading the entries before that message would not show the
    // settings of this run.
    CString num, den;
    dst->m_infoList.GetText(num, "history\tNumerator", "");
    dst->m_infoList.GetText(den, "history\tDenominator", "");
    EXPECT_EQ(num, "1");
    EXPECT_EQ(den, "0");
    const std::string path = lw::uitest::PicturePath("RatioPage");
    EXPECT_TRUE(lw::uitest::SaveWindowPicture(page->m_hWnd, path)) << path;
}

// A source large enough that the ratio's run splits its bands over the pool (the helpers find the
// page through the run): every quotient, masked where the denominator is dark, as the rule gives it,
// on one thread and on all.
TEST_F(AnalysisPageTest, RatioBandsSplitOverThePoolGiveEveryQuotient)
{
    // 512 columns by 96 lines give 49152 quotients.
    int sizes[6] = {-1, 2, 512, 96, 1, 1};
    src = IdsDocCreateDocument("cells", ptWord, 4, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
    ASSERT_TRUE(src);
    ForEachSample(src, true, [&](BYTE* p, int c, int x, int y, int, int) {
        // The numerators stay within a word: the largest is 1000 + 7 * 511 + 95 = 4672. The
        // denominators lie between 0 and 39, so dark, zero and usable ones are mixed along each
        // line.
        const uint16_t v = static_cast<uint16_t>(c == 1 ? 1000 + 7 * x + y : (x * 13 + y * 5) % 40);
        std::memcpy(p, &v, sizeof v);
    });
    lw::TheAppProfile().WriteProfileInt("Ratio", "Mask", 1);
    CPpRatio op(32771);
    // hardware_concurrency may return 0 or 1, and the max makes sure that the second round really
    // uses more than one thread.
    for (unsigned threads : {1u, std::max(2u, std::thread::hardware_concurrency())}) {
        SCOPED_TRACE(threads);
        lw::ScopedParallelThreadCount count(threads);
        // The page takes the active view's document: the source again, not the last result.
        g_pActiveView = dynamic_cast<CLumwiseView*>(src->GetFirstView());
        CRatioPage* page = MakeRatioPage(op);
        ASSERT_TRUE(page);
        page->OnButtonOnce();
        CLumwiseDoc* dst = page->m_dst;
        ASSERT_TRUE(dst);
        // Taken from the page and not written as a constant, so the expected values follow the
        // threshold the page really works with.
        const double t = page->m_dMaskValue.load();
        // Mismatches are counted and checked once per round; a check per pixel could print
        // thousands of failures.
        size_t wrong = 0;
        for (int y = 0; y < sizes[3]; ++y)
            for (int x = 0; x < sizes[2]; ++x) {
                const int num = 1000 + 7 * x + y, den = (x * 13 + y * 5) % 40;
                // The mask is tested before the zero divisor, so with a positive mask value a
                // denominator of 0 gives 0 and not FLT_MAX. A denominator equal to the mask value
                // is kept: with a mask value of 4, pixel (3, 1) has 1022 / 4 = 255.5.
                const float expected = den < t ? 0.0f : den == 0 ? FLT_MAX : float(double(num) / den);
                wrong += At(dst, 0, x, y) != expected ? 1 : 0;
            }
        EXPECT_EQ(wrong, 0u);
        page->StopThread(1);
    }
}

TEST_F(AnalysisPageTest, RatioMasksDarkDenominatorsAndAddsTheIntensity)
{
    MakeSource(2, TwoChannels);
    CPpRatio op(32771);
    CRatioPage* page = MakeRatioPage(op);
    ASSERT_TRUE(page);
    Show(page);
    // Setting the check by program sends no notification to the parent, so the command that a
    // click would cause is sent by hand. BN_CLICKED is 0, which is why the control's id alone
    // makes up the WPARAM.
    page->m_btnMask.SetCheck(1);
    page->SendMessage(WM_COMMAND, IDC_RATIO_MASK, 0);
    page->m_editMaskValue.SetValue(2, TRUE);
    page->SendMessage(WM_COMMAND, IDC_RATIO_MASKVALUE, 0);
    // The handler has to write the new value to the profile at once, before any run is made with
    // it.
    EXPECT_EQ(lw::TheAppProfile().GetProfileInt("Ratio", "MaskValue", 0), 2u);
    page->OnButtonOnce();
    CLumwiseDoc* dst = page->m_dst;
    ASSERT_TRUE(dst);
    // With a mask value of 2 the denominators 0 and 1 give 0, while 2 itself passes. The zero
    // divisor at (0, 0) also ends up as 0 here because the mask comes first.
    EXPECT_EQ(At(dst, 0, 0, 0), 0.0f);
    EXPECT_EQ(At(dst, 0, 1, 1), 0.0f);
    EXPECT_EQ(At(dst, 0, 2, 1), float(31.0 / 2));
    // With the intensity channel the destination has two channels: the ratio and the denominator.
    page->m_btnAddIntensity.SetCheck(1);
    page->SendMessage(WM_COMMAND, IDC_RATIO_ADDINTENSITY, 0);
    // The destination gets its second channel as soon as the box is handled; its values are
    // checked after the next run.
    EXPECT_EQ(dst->m_aSize[1], 2);
    page->OnButtonOnce();
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(At(dst, 1, x, 2), float(x)) << x;
        // Masking still applies to channel 0 while channel 1 keeps the denominators unmasked,
        // including the 1 in column 1. For x = 3 the ratio is 42 / 3 = 14.
        EXPECT_EQ(At(dst, 0, x, 2), x < 2 ? 0.0f : float(Numerator(1, x, 2) / x)) << x;
    }
}

TEST_F(AnalysisPageTest, RatioFollowsTheSourceWhileRunning)
{
    MakeSource(2, TwoChannels);
    CPpRatio op(32771);
    CRatioPage* page = MakeRatioPage(op);
    ASSERT_TRUE(page);
    Show(page);
    // CheckDlgButton sends no notification either, so OnCheckGo is called directly after it, both
    // to start and to stop the run.
    page->CheckDlgButton(IDC_PAGE_ENABLE, BST_CHECKED);
    page->OnCheckGo();
    CLumwiseDoc* dst = page->m_dst;
    ASSERT_TRUE(dst);
    // The enabled page works in the background, so its result may be read after it has become
    // idle. The time limit turns a hang into a failure.
    ASSERT_TRUE(page->WaitIdle(10000));
    EXPECT_EQ(At(dst, 0, 3, 0), float(40.0 / 3));
    // A new frame: the numerator doubles.
    Fill([](int c, int x, int y) { return c == 1 ? 2 * Numerator(c, x, y) : Denominator(x, y); });
    // The range covers the three lines of plane 0. The ends are counts, not last indices, so a
    // frame of 3 lines has the end 3.
    CIndexRange all;
    all.Clear(0);
    all.m_end[3] = 3;
    all.m_end[4] = 1;
    src->OnInvalidate(&all, 0);
    // The last pixel tells old from new: before the change it was 42 / 3 = 14, now it is 84 / 3 =
    // 28. Messages have to be pumped meanwhile because the page may need them to go on.
    PumpUntil([&] { return At(dst, 0, 3, 2) == float(84.0 / 3); }, 20000);
    // Repeats the awaited condition, so that a timeout is reported with the value that was found
    // instead.
    EXPECT_EQ(At(dst, 0, 3, 2), float(84.0 / 3));
    page->CheckDlgButton(IDC_PAGE_ENABLE, BST_UNCHECKED);
    page->OnCheckGo();
    // Switching off has to stop the worker before OnCheckGo returns; there is no waiting in
    // between.
    EXPECT_FALSE(page->IsRunning());
}

TEST_F(AnalysisPageTest, RatioChannelsFollowTheSourcesCountAndTheMenuNeedsTwo)
{
    MakeSource(2, TwoChannels);
    CPpRatio op(32771);
    // Stands in for a menu item and records what the command's update handler passes to Enable.
    struct EnableProbe : CCmdUI {
        // Neither TRUE nor FALSE, so a handler that does not call Enable at all fails the first
        // check.
        BOOL on = -1;
        void Enable(BOOL b) override { on = b; }
    } ui;
    op.OnMenuCommand(&ui);
    EXPECT_EQ(ui.on, TRUE);
    CRatioPage* page = MakeRatioPage(op);
    ASSERT_TRUE(page);
    Show(page);
    page->OnButtonOnce();
    ASSERT_TRUE(static_cast<CLumwiseDoc*>(page->m_dst));
    int sizes[6] = {-1, 1, 4, 3, 1, 1};
    // Takes away channel 1, which the page uses as its numerator. The page hears of it through
    // messages, so they are pumped until things have settled before the channels are read.
    ASSERT_TRUE(src->Resize(-1, -1, sizes, nullptr, 1, nullptr, 0));
    PumpUntil(Settled());
    // With one channel left, both indices fall back to 0; here the page accepts the equal pair
    // that it avoids when there are two channels.
    EXPECT_EQ(page->m_nNumerator.load(), 0);
    EXPECT_EQ(page->m_nDenominator.load(), 0);
    // The probe still holds TRUE from the first call, so FALSE shows that the handler looked at
    // the source again.
    op.OnMenuCommand(&ui);
    EXPECT_EQ(ui.on, FALSE);
}

TEST_F(AnalysisPageTest, RatioRenamesItsDestinationOnlyToAFreeTitle)
{
    MakeSource(2, TwoChannels);
    CPpRatio op(32771);
    CRatioPage* page = MakeRatioPage(op);
    ASSERT_TRUE(page);
    Show(page);
    page->OnButtonOnce();
    CLumwiseDoc* dst = page->m_dst;
    ASSERT_TRUE(dst);
    // Typed and ended with Return: renamed at once, before the edit loses the focus; the edit
    // then shows the title.
    CWnd* edit = page->GetDlgItem(IDC_PAGE_OUTPUT);
    ASSERT_TRUE(edit);
    // Types as a user would: everything is selected first, so the first character replaces the old
    // text. The cast to unsigned char keeps characters above 127 from being sign-extended into
    // WPARAM.
    auto type = [&](const std::string& text) {
        edit->SendMessage(EM_SETSEL, 0, -1);
        for (char c : text)
            edit->SendMessage(WM_CHAR, static_cast<unsigned char>(c), 1);
    };
    CString shown;
    type("cells\r"); // the source's title: refused
    EXPECT_EQ(dst->GetTitle(), "Ratio 1");
    page->GetDlgItemText(IDC_PAGE_OUTPUT, shown);
    EXPECT_STREQ(shown, "Ratio 1");
    // Without Return the text stays in the edit and the document keeps its title; the '\r' sent
    // afterwards makes the change.
    type("calcium");
    EXPECT_EQ(dst->GetTitle(), "Ratio 1");
    edit->SendMessage(WM_CHAR, '\r', 1);
    EXPECT_EQ(dst->GetTitle(), "calcium");
    page->GetDlgItemText(IDC_PAGE_OUTPUT, shown);
    EXPECT_STREQ(shown, "calcium");
    // Leaving the edit renames too.
    type("dye");
    // Sends the notice the edit would send on losing the focus: the id in the low word, the code
    // in the high word, the control's handle in LPARAM. No Return was typed, so the new title can
    // only come from this path.
    page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PAGE_OUTPUT, EN_KILLFOCUS), LPARAM(edit->m_hWnd));
    EXPECT_EQ(dst->GetTitle(), "dye");
}

// --- Lifetime ---

namespace
{

// A = 100, tau = 2 ns in gates of 2 ns over the default background of 2 per ns.
const double kIdealGates[4] = {130.42411176571153, 50.508831586965925, 21.10964297374975, 10.294285895825954};

// Adds a source with four time gates in which one pixel carries a decay and the others hold pure
// background. The fit therefore has one known answer and has to give zero elsewhere.
class LifetimePageTest : public AnalysisPageTest
{
  protected:
    // Clears the stored lifetime settings after the base has set up the profile. A null entry name
    // deletes the whole section, a null value just the one entry, so the lifetime pages start from
    // their built-in defaults.
    void SetUp() override
    {
        AnalysisPageTest::SetUp();
        lw::TheAppProfile().WriteProfileString("LifeTime", nullptr, nullptr);
        lw::TheAppProfile().WriteProfileString("View", "AutoBestFit", nullptr);
    }

    // Gates as four float channels of 3 x 2 pixels; the pixel (1, 1) gets factor times the decay.
    void MakeGates(int channels = 4, double factor = 1)
    {
        // Six pixels per gate. A test can ask for a different number of gates to get a source the
        // fit has to refuse.
        int sizes[6] = {-1, channels, 3, 2, 1, 1};
        src = IdsDocCreateDocument("gates", ptFloat, 4, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
        ASSERT_TRUE(src);
        FillGates(factor);
        g_pActiveView = dynamic_cast<CLumwiseView*>(src->GetFirstView());
    }
    void FillGates(double factor)
    {
        ForEachSample(src, true, [&](BYTE* p, int c, int x, int y, int, int) {
            // The background of 2 per ns times a gate of 2 ns is 4 counts. It is taken off before
            // scaling and added again, so the factor changes the decay alone: factor 2 turns gate
            // 0 from 130.42 into 2 * 126.42 + 4 = 256.85. The test on c keeps the index inside the
            // four ideal values.
            const float v = x == 1 && y == 1 && c < 4 ? float(factor * (kIdealGates[c] - 4) + 4) : 4.0f;
            std::memcpy(p, &v, sizeof v);
        });
    }
    // Like MakeRatioPage: the type is checked here, and the caller asserts that the pointer is not
    // null.
    CLifeTime* MakeLifetimePage(CPpLifeTime& op)
    {
        auto* page = dynamic_cast<CLifeTime*>(op.CreatePropPage());
        EXPECT_TRUE(page);
        return page;
    }
};

} // namespace

TEST_F(LifetimePageTest, DefaultsAndGateWidthsFromTheSourcesHistory)
{
    MakeGates();
    src->m_infoList.SetText("history\tgate2", "1.5");
    // Not a number, so the third gate has to keep the default width of 2. The history counts gates
    // from 1 and the settings from 0: gate2 is gateWidth[1] and gate3 is gateWidth[2]. Both
    // entries have to be there before the page is created, since it reads them then.
    src->m_infoList.SetText("history\tgate3", "wide");
    CPpLifeTime op(32773);
    CLifeTime* page = MakeLifetimePage(op);
    ASSERT_TRUE(page);
    const lw::LifetimeSettings s = page->Settings();
    EXPECT_EQ(s.gateWidth[0], 2.0);
    EXPECT_DOUBLE_EQ(s.gateWidth[1], 1.5);
    EXPECT_EQ(s.gateWidth[2], 2.0);
    EXPECT_EQ(s.background, 2.0);
    EXPECT_EQ(s.threshold, 0.0);
    EXPECT_EQ(s.maxChi2, 14.0);
    EXPECT_EQ(s.start, 2.0);
    EXPECT_EQ(s.maxLifetime, 20.0);
    // The page was not shown in a sheet, so the test deletes it itself.
    delete page;
}

TEST_F(LifetimePageTest, OnceFitsEveryPixelIntoThreeFloatChannels)
{
    MakeGates();
    // Gives the source colour schemes, the condition under which the result has to get schemes as
    // well.
    lw::SetDefaultColorSchemes(src);
    ASSERT_TRUE(src->m_pColorSchemes);
    CPpLifeTime op(32773);
    CLifeTime* page = MakeLifetimePage(op);
    ASSERT_TRUE(page);
    Show(page);
    page->OnButtonOnce();
    CLumwiseDoc* dst = page->m_dst;
    ASSERT_TRUE(dst);
    EXPECT_EQ(dst->GetTitle(), "LifeTime 1");
    EXPECT_EQ(dst->m_nDataType, ptFloat);
    EXPECT_EQ(dst->m_aSize[1], 3);
    // Fatal, because the next lines index the texts and would read past the end of a shorter
    // array.
    ASSERT_EQ(dst->m_aPositionText[1].GetSize(), 3);
    EXPECT_EQ(dst->m_aPositionText[1][0], "lifetime (ns)");
    EXPECT_EQ(dst->m_aPositionText[1][2], "reduced chi-square");
    // The names are the metadata's text values of the channels too.
    ASSERT_TRUE(dst->m_pMetaData);
    const char* const names[] = {"lifetime (ns)", "intensity (photons)", "reduced chi-square"};
    for (LONG k = 1; k <= 3; ++k) {
        CComVariant name;
        // The metadata counts the channels from 1 while the position texts count from 0, hence
        // names[k - 1]. The variant is declared inside the loop, so its string is released before
        // the next one is fetched.
        EXPECT_EQ(dst->m_pMetaData->get_ValueByID(6, 1, k, &name), S_OK) << k;
        EXPECT_EQ(name.vt, VT_BSTR) << k;
        // bstrVal is a member of a union and holds a string only when the type says so. With any
        // other type the check above has already recorded the failure.
        if (name.vt == VT_BSTR)
            EXPECT_EQ(lw::Utf16ToUtf8(name.bstrVal, SysStringLen(name.bstrVal)), names[k - 1]);
    }
    // Shown in a frame of its own, deleted with its last view as any document; the library's
    // default colour schemes where the source has schemes.
    EXPECT_TRUE(dst->GetFirstView());
    EXPECT_TRUE(dst->m_bAutoDelete);
    EXPECT_TRUE(dst->m_pColorSchemes);
    // The gates are the exact integrals of the decay, so the fit should return its parameters
    // almost unchanged: lifetime 2, amplitude 100 and no remaining error.
    EXPECT_NEAR(At(dst, 0, 1, 1), 2.0, 1e-5);
    EXPECT_NEAR(At(dst, 1, 1, 1), 100.0, 1e-3);
    EXPECT_NEAR(At(dst, 2, 1, 1), 0.0, 1e-6);
    // Nothing above the background elsewhere: no lifetime.
    EXPECT_EQ(At(dst, 0, 0, 0), 0.0f);
    // This pixel holds 4 counts in each gate, exactly the background of 2 per ns over 2 ns, so
    // nothing is left to fit.
    EXPECT_EQ(At(dst, 0, 2, 1), 0.0f);
    const std::string path = lw::uitest::PicturePath("LifetimePage");
    EXPECT_TRUE(lw::uitest::SaveWindowPicture(page->m_hWnd, path)) << path;
    CString shown;
    page->GetDlgItemText(IDC_LIFE_AVERAGESTAT, shown);
    // Compares the fixed text of 18 characters; the number after it is checked in the test of the
    // statistics figure.
    EXPECT_EQ(shown.Left(18), "average chisq/amp ");
    dst->m_bufRefList.OnMessage(brmUpdateInfo, reinterpret_cast<UINT_PTR>(&dst->m_infoList), 0);
    CString gate;
    dst->m_infoList.GetText(gate, "history\tGateWidth1", "");
    // The history stores the width as text with six decimals.
    EXPECT_EQ(gate, "2.000000");
}

TEST_F(LifetimePageTest, SettingsAreStoredInTheirFormsAndRerunTheFit)
{
    MakeGates();
    lw::SetDefaultColorSchemes(src);
    ASSERT_TRUE(src->m_pColorSchemes);
    CPpLifeTime op(32773);
    CLifeTime* page = MakeLifetimePage(op);
    ASSERT_TRUE(page);
    Show(page);
    page->OnButtonOnce();
    CLumwiseDoc* dst = page->m_dst;
    ASSERT_TRUE(dst);
    // The start value is stored rounded, the gate widths truncated.
    page->m_editStartValue.SetValue(2.35, TRUE);
    page->SendMessage(WM_COMMAND, IDC_LIFE_STARTVALUE, 0);
    // The start value is kept as whole hundredths, so 2.35 becomes 235.
    EXPECT_EQ(lw::TheAppProfile().GetProfileInt("LifeTime", "StartValue", 0), 235u);
    page->m_editMaxChi2.SetValue(0.3, TRUE);
    page->SendMessage(WM_COMMAND, IDC_LIFE_MAXCHI2, 0);
    // The chi-square limit is kept as whole tenths, so 0.3 becomes 3.
    EXPECT_EQ(lw::TheAppProfile().GetProfileInt("LifeTime", "MaxChi2", 0), 3u);
    // A threshold above gate 1 leaves the pixel out.
    page->m_editThreshold.SetValue(200, TRUE);
    page->SendMessage(WM_COMMAND, IDC_LIFE_THRESHOLD, 0);
    page->OnButtonOnce();
    // Gate 1 holds about 130.4 counts, below the threshold of 200. The run has to overwrite the
    // 2.0 and 100 of the first run with zeros and not leave them standing.
    EXPECT_EQ(At(dst, 0, 1, 1), 0.0f);
    EXPECT_EQ(At(dst, 1, 1, 1), 0.0f);
}

TEST_F(LifetimePageTest, ContinuousRunFollowsTheBackground)
{
    MakeGates();
    CPpLifeTime op(32773);
    CLifeTime* page = MakeLifetimePage(op);
    ASSERT_TRUE(page);
    Show(page);
    page->CheckDlgButton(IDC_PAGE_ENABLE, BST_CHECKED);
    page->OnCheckGo();
    CLumwiseDoc* dst = page->m_dst;
    ASSERT_TRUE(dst);
    ASSERT_TRUE(page->WaitIdle(10000));
    EXPECT_NEAR(At(dst, 0, 1, 1), 2.0, 1e-5);
    // Background 1 per ns more: every gate loses 2 counts more (the minimum of those counts).
    page->m_editBackground.SetValue(3, TRUE);
    page->SendMessage(WM_COMMAND, IDC_LIFE_BACKGROUND, 0);
    // The wait follows the command directly, so the page has to count as busy by the time the
    // handler returns. Otherwise this would come back at once and the old lifetime of 2.0 would be
    // read.
    ASSERT_TRUE(page->WaitIdle(10000));
    // 6 counts are now taken from each gate instead of 4, which leaves about 124.42, 46.51, 17.11
    // and 4.29. The weak late gates lose the larger share, so the decay looks faster: the lifetime
    // falls below 2 and the amplitude rises above 100.
    EXPECT_NEAR(At(dst, 0, 1, 1), 1.861221237140384, 1e-5);
    EXPECT_NEAR(At(dst, 1, 1, 1), 102.47501758767382, 1e-3);
    page->CheckDlgButton(IDC_PAGE_ENABLE, BST_UNCHECKED);
    page->OnCheckGo();
    EXPECT_FALSE(page->IsRunning());
}

// A source large enough that the run splits its bands over the pool: the same result as one thread
// fitting every line (each part has a fitter of its own).
TEST_F(LifetimePageTest, BandsSplitOverThePoolFitAsOneThreadDoes)
{
    int sizes[6] = {-1, 4, 256, 96, 1, 1};
    src = IdsDocCreateDocument("gates", ptFloat, 4, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
    ASSERT_TRUE(src);
    ForEachSample(src, true, [&](BYTE* p, int c, int x, int y, int, int) {
        // Lifetimes run from 0.5 to about 4.48 along a line and amplitudes from 20 to 115 down the
        // lines, so neighbouring pixels need different fits and a mix-up between threads changes
        // the result.
        const double tau = 0.5 + x / 64.0, amp = 20 + y;
        // Gate c is the integral of the decay from 2c to 2c + 2 ns plus 4 counts of background and
        // a repeatable disturbance of 0 to 4 counts. At x = 96, y = 80 the lifetime is 2 and the
        // amplitude 100, so gate 0 holds 126.42 + 4 + 2 = 132.42.
        const float v = float(amp * tau * (std::exp(-2.0 * c / tau) - std::exp(-2.0 * (c + 1) / tau)) + 4 +
                              ((x * 7 + y * 3 + c) % 5));
        std::memcpy(p, &v, sizeof v);
    });
    g_pActiveView = dynamic_cast<CLumwiseView*>(src->GetFirstView());
    CPpLifeTime op(32773);
    // Runs one fit with the given number of threads and returns the three result channels pixel by
    // pixel. The lambda returns a value and so cannot use ASSERT; when the page or its result is
    // missing it returns an empty vector.
    auto fitted = [&](unsigned threads) {
        lw::ScopedParallelThreadCount count(threads);
        CLifeTime* page = MakeLifetimePage(op);
        std::vector<float> out;
        if (!page)
            return out;
        page->OnButtonOnce();
        CLumwiseDoc* dst = page->m_dst;
        if (!dst)
            return out;
        for (int y = 0; y < sizes[3]; ++y)
            for (int x = 0; x < sizes[2]; ++x)
                for (int c = 0; c < 3; ++c)
                    out.push_back(At(dst, c, x, y));
        return out;
    };
    const std::vector<float> one = fitted(1);
    const std::vector<float> all = fitted(std::max(2u, std::thread::hardware_concurrency()));
    ASSERT_EQ(one.size(), size_t(3 * 256 * 96));
    size_t differ = 0, first = one.size();
    for (size_t i = 0; i < one.size() && i < all.size(); ++i)
        if (one[i] != all[i] && differ++ == 0)
            first = i;
    // Floats are compared exactly, since both runs have to do the same arithmetic per pixel.
    // googletest evaluates the message only when the check fails, so first is not used as an index
    // while it still points past the end.
    EXPECT_EQ(differ, 0u) << "first at " << first << ": " << one[first] << " vs " << all[first];
    // Two results full of zeros would agree as well; this makes sure that something was fitted.
    EXPECT_NE(std::count(one.begin(), one.end(), 0.0f), std::ptrdiff_t(one.size()));
}

TEST_F(LifetimePageTest, SourcesWithoutFourGatesAreRefused)
{
    MakeGates(3);
    CPpLifeTime op(32773);
    CLifeTime* page = MakeLifetimePage(op);
    ASSERT_TRUE(page);
    // Has to exist before the run starts, so that the message box is recorded.
    Boxes boxes;
    page->OnButtonOnce();
    EXPECT_TRUE(boxes.Saw("four gates"));
    // The refusal comes before a destination is made, so no empty result document is left over.
    EXPECT_FALSE(static_cast<CLumwiseDoc*>(page->m_dst));
    delete page;
}

TEST_F(LifetimePageTest, TheNextResultGetsTheClosedResultsInfo)
{
    MakeGates();
    CPpLifeTime op(32773);
    CLifeTime* page = MakeLifetimePage(op);
    ASSERT_TRUE(page);
    page->OnButtonOnce();
    CLumwiseDoc* dst = page->m_dst;
    ASSERT_TRUE(dst);
    // An entry the fit does not write itself, so finding it in the next document proves that it
    // was carried over.
    dst->m_infoList.SetText("history\tsample", "cells of the retina");
    EXPECT_EQ(CLifeTime::SaveLifetimeInfo(dst, "Lifetime"), 1);
    int sizes[6] = {-1, 3, 3, 2, 1, 1};
    CLumwiseDoc* next = IdsDocCreateDocument("next", ptFloat, 4, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
    ASSERT_TRUE(next);
    // The info is kept under a name, independent of the document it came from: the target is
    // another document, created after the saving.
    EXPECT_EQ(CLifeTime::LoadLifetimeInfo(next, "Lifetime"), 1);
    CString text;
    next->m_infoList.GetText(text, "history\tsample", "");
    EXPECT_EQ(text, "cells of the retina");
    // A name under which nothing was saved is reported with 0 and not treated as an empty info.
    EXPECT_EQ(CLifeTime::LoadLifetimeInfo(next, "Nothing"), 0);
    delete page;
}

TEST_F(LifetimePageTest, StatisticsFigureComesFromLinesZeroTwentyAndForty)
{
    // The raw counts are to be fitted as they are, so no background may be taken off.
    lw::TheAppProfile().WriteProfileInt("LifeTime", "Background", 0);
    const double counts[4] = {131, 41, 19, 5};
    for (int fitted : {5, 41}) {
        int sizes[6] = {-1, 4, 1, 42, 1, 1};
        src = IdsDocCreateDocument("lines", ptWord, 4, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
        ASSERT_TRUE(src);
        ForEachSample(src, true, [&](BYTE* p, int c, int, int y, int, int) {
            const uint16_t v = static_cast<uint16_t>(y == fitted ? counts[c] : 0);
            std::memcpy(p, &v, sizeof v);
        });
        g_pActiveView = dynamic_cast<CLumwiseView*>(src->GetFirstView());
        CPpLifeTime op(32773);
        CLifeTime* page = MakeLifetimePage(op);
        ASSERT_TRUE(page);
        Show(page);
        page->OnButtonOnce();
        PumpUntil(Settled());
        CString shown;
        page->GetDlgItemText(IDC_LIFE_AVERAGESTAT, shown);
        if (fitted == 5) {
            // The noisy decay's reduced chi-square per photon of its 196 counts.
            double v = 0;
            // Scan returns the number of values it converted, so a text with n/a in place of the
            // number fails here and not in the comparison.
            ASSERT_EQ(lw::Scan(shown, "average chisq/amp %lf", &v), 1) << shown;
            EXPECT_NEAR(v, 0.0026488884737239015, 1e-6);
        } else {
            // Line 41 is the last: no figure is made from it, and none of the lines before counts.
            EXPECT_EQ(shown, "average chisq/amp n/a");
        }
        // The sheet of this round has to go before the next round shows its page. Setting the
        // pointer to null keeps later code from reaching the deleted sheet.
        sheet->DestroyWindow();
        delete sheet;
        sheet = nullptr;
    }
}

// --- Statistics ---

TEST_F(AnalysisPageTest, StatisticsCountsElementsAndMeasuresTheChange)
{
    int sizes[6] = {-1, 2, 4, 4, 1, 1};
    src = IdsDocCreateDocument("bytes", ptByte, 4, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
    ASSERT_TRUE(src);
    // Elements 0 .. 31 as 0, 1, 2, 3, 0, 1, ...: mean 1.5, variance 32 x 1.25 / 31.
    ForEachSample(src, true,
                  [&](BYTE* p, int c, int x, int y, int, int) { *p = BYTE((c + 2 * x + 8 * y) % 4); });
    g_pActiveView = dynamic_cast<CLumwiseView*>(src->GetFirstView());
    auto* page = new CStats;
    Show(page);
    // The page measures as it opens; that first measurement compares with zeros, so the change is
    // the data itself.
    CString text;
    // The text is fetched inside the condition, so after the wait it holds the last state seen,
    // also when the time ran out.
    PumpUntil(
        [&] {
            page->GetDlgItemText(IDC_STATS_TEXT, text);
            return !text.IsEmpty();
        },
        5000);
    // The squared deviations sum to 32 * 1.25 = 40, and 40 / 31 has the root 1.135924. The
    // change's figure is divided by the root of 2, since a difference of two frames carries the
    // noise of both: 0.803219. The ratios 1.5 / 1.1359 = 1.32 and 1.5 / 0.8032 = 1.87 are shown
    // rounded, as 1 and 2.
    EXPECT_EQ(std::string(text), "Pixels: 32\r\nMean: 1.500000\r\nStdDev 1.135924 (S/N = 1)\r\n"
                                 "diff: StdDev 0.803219 (S/N = 2)");
    // Once while running: one more measurement, then the worker is stopped.
    page->OnOnce();
    PumpUntil(Settled());
    EXPECT_FALSE(page->IsRunning());
    EXPECT_FALSE(page->IsDlgButtonChecked(IDC_PAGE_ENABLE));
    page->GetDlgItemText(IDC_STATS_TEXT, text);
    // The data did not change between the two measurements, so the difference has no spread, and a
    // ratio to a spread of zero is shown as n/a.
    EXPECT_NE(text.Find("diff: StdDev 0.000000 (S/N = n/a)"), -1) << static_cast<const char*>(text);
    const std::string path = lw::uitest::PicturePath("StatisticsPage");
    EXPECT_TRUE(lw::uitest::SaveWindowPicture(page->m_hWnd, path)) << path;
}

TEST_F(AnalysisPageTest, StatisticsOfTooFewElementsAreNotAvailable)
{
    // One element: the variance divides by n - 1, which is 0 here, so there is no deviation to
    // show, though there is a mean.
    lw::StatSums one;
    one.n = 1;
    one.sum = 7;
    one.sum2 = 49;
    EXPECT_EQ(CStats::ResultText(one),
              "Pixels: 1\r\nMean: 7.000000\r\nStdDev n/a (S/N = n/a)\r\ndiff: StdDev n/a (S/N = n/a)");
    // Four elements of value 2: 16 - 8 * 8 / 4 = 0. The deviation exists and is zero, and it is
    // the ratio that cannot be formed.
    lw::StatSums constant;
    constant.n = 4;
    constant.sum = 8;
    constant.sum2 = 16;
    EXPECT_EQ(CStats::ResultText(constant), "Pixels: 4\r\nMean: 2.000000\r\nStdDev 0.000000 (S/N = n/a)\r\n"
                                            "diff: StdDev 0.000000 (S/N = n/a)");
    // Counts beyond 32 bits.
    lw::StatSums many;
    // More than the 4294967295 that 32 bits hold. The 18 characters compared are the 8 of the
    // label and the 10 digits of the count.
    many.n = 5000000000ull;
    EXPECT_EQ(CStats::ResultText(many).Left(18), "Pixels: 5000000000");
}

TEST_F(AnalysisPageTest, StatisticsFollowCompletePassesWhileEnabled)
{
    MakeSource(1, [](int, int x, int) { return x; });
    auto* page = new CStats;
    Show(page);
    // Showing the page is enough to start it; nothing has been pressed yet.
    EXPECT_TRUE(page->IsRunning());
    CString text;
    PumpUntil(
        [&] {
            page->GetDlgItemText(IDC_STATS_TEXT, text);
            return text.Find("Mean: 1.500000") >= 0;
        },
        5000);
    EXPECT_NE(text.Find("Mean: 1.500000"), -1);
    // Adds 10 to the earlier values, which moves the mean from 1.5 to 11.5 and leaves the spread
    // as it was. The page is told by the OnInvalidate call below.
    Fill([](int, int x, int) { return x + 10; });
    CIndexRange all;
    all.Clear(0);
    all.m_end[3] = 3;
    all.m_end[4] = 1;
    all.m_end[5] = 1;
    src->OnInvalidate(&all, 0);
    PumpUntil(
        [&] {
            page->GetDlgItemText(IDC_STATS_TEXT, text);
            return text.Find("Mean: 11.500000") >= 0;
        },
        5000);
    EXPECT_NE(text.Find("Mean: 11.500000"), -1) << static_cast<const char*>(text);
    // Every element changed by 10: the change has no spread.
    EXPECT_NE(text.Find("diff: StdDev 0.000000"), -1) << static_cast<const char*>(text);
    page->StopThread();
}

// --- Flat field ---

TEST_F(AnalysisPageTest, FlatFieldPageCorrectsEveryCompleteFrame)
{
    MakeSource(1, [](int, int, int) { return 10; });
    auto* page = new CFlatField;
    // The corrected document is already made by the constructor, before the page has a window.
    CLumwiseDoc* dst = page->m_bufRef;
    ASSERT_TRUE(dst);
    EXPECT_EQ(dst->GetTitle(), "FlatField Corrected cells");
    Show(page);
    // The first pass has to be over before the references are set; otherwise it could still be
    // running when the source changes below.
    ASSERT_TRUE(page->WaitPassesDone(20000));
    // The first pass copies the source.
    EXPECT_EQ(At16(dst, 0, 0), 10);
    // Background 10, then a flat field of 30, 50, 10, 70 along x: differences 20, 40, 0, 60.
    page->SendMessage(WM_COMMAND, IDC_FLAT_SETBACKGROUND, 0);
    // Each of the two buttons takes the source's contents at that moment, so the source is
    // refilled between the commands. The differences 20, 40, 0 and 60 have the mean 30, which
    // gives the relative sensitivities 2/3, 4/3, 0 and 2.
    Fill([](int, int x, int) { return x == 0 ? 30 : x == 1 ? 50 : x == 2 ? 10 : 70; });
    page->SendMessage(WM_COMMAND, IDC_FLAT_SETFLATFIELD, 0);
    // The frame to be corrected. Less the background of 10 it is 2, 10, 1 and -1, so one line
    // holds two ordinary pixels, one without sensitivity and one darker than the background.
    Fill([](int, int x, int) { return x == 0 ? 12 : x == 1 ? 20 : x == 2 ? 11 : 9; });
    CIndexRange all;
    all.Clear(0);
    all.m_end[3] = 3;
    all.m_end[4] = 1;
    all.m_end[5] = 1;
    src->OnInvalidate(&all, 0);
    ASSERT_TRUE(page->WaitPassesDone(20000));
    // Results are cut off, not rounded, and kept within a word: 10 / (4/3) = 7.5 becomes 7, the
    // division by zero becomes the largest value, and -0.5 becomes 0.
    EXPECT_EQ(At16(dst, 0, 1), 3);     // 2 / (2/3)
    EXPECT_EQ(At16(dst, 1, 1), 7);     // 10 / (4/3)
    EXPECT_EQ(At16(dst, 2, 1), 65535); // 1 / 0
    EXPECT_EQ(At16(dst, 3, 1), 0);     // -1 / 2
    const std::string path = lw::uitest::PicturePath("FlatFieldPage");
    EXPECT_TRUE(lw::uitest::SaveWindowPicture(page->m_hWnd, path)) << path;
}

TEST_F(AnalysisPageTest, FlatFieldProgressEndsWithThePass)
{
    MakeSource(1, [](int, int, int) { return 10; });
    auto* page = new CFlatField;
    Show(page);
    ASSERT_TRUE(page->WaitPassesDone(20000));
    // The earlier pass may have left the bar at its end. Starting again from 0, a position of 100
    // has to come from the new pass.
    page->SendDlgItemMessage(IDC_PAGE_PROGRESS, PBM_SETPOS, 0);
    CIndexRange all;
    all.Clear(0);
    all.m_end[3] = 3;
    all.m_end[4] = 1;
    all.m_end[5] = 1;
    src->OnInvalidate(&all, 0);
    ASSERT_TRUE(page->WaitPassesDone(20000));
    // Pumps messages because the bar can be updated a little later than the pass itself is done.
    EXPECT_TRUE(
        PumpUntil([&] { return page->SendDlgItemMessage(IDC_PAGE_PROGRESS, PBM_GETPOS) == 100; }, 20000));
}

TEST_F(AnalysisPageTest, FlatFieldFollowsAResizedSource)
{
    MakeSource(1, [](int, int x, int) { return x; });
    auto* page = new CFlatField;
    CLumwiseDoc* dst = page->m_bufRef;
    ASSERT_TRUE(dst);
    ASSERT_TRUE(page->WaitPassesDone(20000));
    int sizes[6] = {-1, 2, 5, 3, 1, 1};
    ASSERT_TRUE(src->Resize(-1, -1, sizes, nullptr, 1, nullptr, 0));
    // The page takes over the new layout while messages are handled, so the sizes are checked
    // after that.
    PumpUntil(Settled());
    EXPECT_EQ(dst->m_aSize[1], 2);
    EXPECT_EQ(dst->m_aSize[2], 5);
    // One reference value for each sample of a frame: 2 channels * 5 columns * 3 lines = 30.
    EXPECT_EQ(page->m_Background.size(), 30u);
    // No references have been taken since the resize, so the pass has to copy the samples
    // unchanged. Channel and column can both be read off the value: 104 is channel 1, column 4.
    Fill([](int c, int x, int) { return 100 * c + x; });
    CIndexRange all;
    all.Clear(0);
    all.m_end[3] = 3;
    all.m_end[4] = 1;
    all.m_end[5] = 1;
    src->OnInvalidate(&all, 0);
    ASSERT_TRUE(page->WaitPassesDone(20000));
    EXPECT_EQ(At16(dst, 4, 2, 1), 104); // channel 1 of pixel (4, 2)
    delete page;
}

TEST_F(AnalysisPageTest, FlatFieldPassStopsWhenTheLayoutNoLongerFits)
{
    MakeSource(1, [](int, int x, int) { return x; });
    auto* page = new CFlatField;
    ASSERT_TRUE(static_cast<CLumwiseDoc*>(page->m_bufRef));
    Show(page);
    ASSERT_TRUE(page->WaitPassesDone(20000));
    // References that no longer fit (as after a resize the page could not follow).
    {
        // The worker uses both reference arrays, so they are changed together under their mutex
        // and a pass cannot meet one old and one new length. The inner block releases the lock
        // before CorrectPass is called.
        std::lock_guard<std::mutex> lock(page->m_csReferences);
        page->m_Background.resize(3);
        page->m_FlatField.resize(3);
    }
    Boxes boxes;
    // A frame needs 4 * 3 = 12 reference values and there are 3. The pass has to report this by
    // its result and not index past the arrays.
    EXPECT_FALSE(page->CorrectPass());
    CIndexRange all;
    all.Clear(0);
    all.m_end[3] = 3;
    all.m_end[4] = 1;
    all.m_end[5] = 1;
    src->OnInvalidate(&all, 0);
    // This time the worker finds the mismatch, and its message reaches the user through the page's
    // message handling, so messages are pumped until the box has been seen.
    PumpUntil([&] { return boxes.Saw("no longer matches"); }, 20000);
    EXPECT_TRUE(boxes.Saw("no longer matches its flat-field references"));
    // Set Current refuses a source larger than the references.
    page->SendMessage(WM_COMMAND, IDC_FLAT_SETBACKGROUND, 0);
    EXPECT_TRUE(boxes.Saw("Image changed size: cancel and select FlatField again"));
}

TEST_F(AnalysisPageTest, RunningRatioAndLifetimeFollowAResizedSource)
{
    // One source that suits both pages: four channels for the lifetime gates, and channel 1 over
    // channel 0 is 10 at each pixel without a zero divisor.
    MakeSource(4, [](int c, int x, int) { return c == 1 ? 10 * (x + 1) : c == 0 ? x + 1 : 0; });
    CPpRatio ratioOp(32771);
    CPpLifeTime lifetimeOp(32773);
    CRatioPage* ratio = MakeRatioPage(ratioOp);
    auto* lifetime = dynamic_cast<CLifeTime*>(lifetimeOp.CreatePropPage());
    ASSERT_TRUE(ratio && lifetime);
    // Neither page has a window here; running and following the source must work without one.
    ratio->OnCheckGo();
    lifetime->OnCheckGo();
    CLumwiseDoc* r = ratio->m_dst;
    CLumwiseDoc* l = lifetime->m_dst;
    ASSERT_TRUE(r && l);
    ASSERT_TRUE(ratio->WaitIdle(10000));
    ASSERT_TRUE(lifetime->WaitIdle(10000));
    int sizes[6] = {-1, 4, 6, 5, 1, 1};
    ASSERT_TRUE(src->Resize(-1, -1, sizes, nullptr, 1, nullptr, 0));
    // Fills the new, larger layout with the same formula. This comes before the notice, so the
    // pages read finished data.
    Fill([](int c, int x, int) { return c == 1 ? 10 * (x + 1) : c == 0 ? x + 1 : 0; });
    CIndexRange all;
    all.Clear(0);
    all.m_end[3] = 5;
    all.m_end[4] = 1;
    src->OnInvalidate(&all, 0);
    // Waits for the new width in both results first. WaitIdle alone could return before the pages
    // had noticed the resize.
    PumpUntil([&] { return r->m_aSize[2] == 6 && l->m_aSize[2] == 6; }, 20000);
    ASSERT_TRUE(ratio->WaitIdle(10000));
    ASSERT_TRUE(lifetime->WaitIdle(10000));
    EXPECT_EQ(r->m_aSize[3], 5);
    EXPECT_EQ(l->m_aSize[3], 5);
    // Pixel (5, 4) is the last of the new layout and lay outside the old one, so its 60 / 6 = 10
    // proves that the whole new area was computed.
    EXPECT_EQ(At(r, 0, 5, 4), 10.0f);
    // Both workers are stopped before either page is deleted, and the test deletes the pages
    // because they were not shown in a sheet.
    ratio->StopThread(0);
    lifetime->StopThread(0);
    delete ratio;
    delete lifetime;
}

// --- Photon counting ---

namespace
{

class PhotonPageTest : public AnalysisPageTest
{
  protected:
    // Sets a threshold of 100, no limit on the frames, and an update of the views after five
    // frames. The odd spelling of the threshold's key belongs to the stored name and has to stay
    // as it is in each place that uses it.
    void SetUp() override
    {
        AnalysisPageTest::SetUp();
        lw::AppProfile& profile = lw::TheAppProfile();
        profile.WriteProfileInt("PPhC", "Thresshold", 100);
        profile.WriteProfileInt("PPhC", "CountStop", 0);
        profile.WriteProfileInt("PPhC", "Update", 5);
    }
    // The run 50, 120, 130, 130, 90, 110, 40 along one line of bytes.
    void MakeRun()
    {
        int sizes[6] = {8, 1, 7, 1, 1, 1};
        src = IdsDocCreateDocument("photons", ptByte, 4, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
        ASSERT_TRUE(src);
        const BYTE run[7] = {50, 120, 130, 130, 90, 110, 40};
        ForEachSample(src, true, [&](BYTE* p, int, int x, int, int, int) { *p = run[x]; });
        g_pActiveView = dynamic_cast<CLumwiseView*>(src->GetFirstView());
    }
    // Announces the source's contents as a new frame and waits until it has been counted. The
    // samples need not change: the same contents announced again count once more.
    void Frame(CPPhC* page)
    {
        CIndexRange all;
        all.Clear(0);
        all.m_end[3] = src->m_aSize[3];
        src->OnInvalidate(&all, 0);
        ASSERT_TRUE(page->WaitCounted(20000));
    }
};

} // namespace

TEST_F(PhotonPageTest, CountsEveryFrameAtTheEventsPeaks)
{
    MakeRun();
    auto* page = new CPPhC;
    CLumwiseDoc* dst = page->m_bufRef;
    ASSERT_TRUE(dst);
    EXPECT_EQ(dst->GetTitle(), "photons Single Photon Count 1");
    EXPECT_EQ(dst->m_nDataType, ptWord);
    Show(page);
    EXPECT_EQ(page->m_Threshold.GetValue(), 100.0);
    ASSERT_TRUE(page->WaitCounted(20000));
    // The contents at the start count once.
    EXPECT_EQ(page->m_nFrames.load(), 1);
    // One count per event, not per bright pixel. The values 120, 130, 130 above the threshold of
    // 100 are one event, counted at the last pixel of its equal peak, x = 3. The 90 ends it, and
    // 110 at x = 5 is an event of its own.
    const int once[7] = {0, 0, 0, 1, 0, 1, 0};
    for (int x = 0; x < 7; ++x)
        EXPECT_EQ(At16(dst, x, 0), once[x]) << x;
    Frame(page);
    EXPECT_EQ(page->m_nFrames.load(), 2);
    // The same contents were counted a second time, so each event's pixel holds 2: results add up
    // over the frames.
    EXPECT_EQ(At16(dst, 3, 0), 2);
    EXPECT_EQ(At16(dst, 5, 0), 2);
    dst->m_bufRefList.OnMessage(brmUpdateInfo, reinterpret_cast<UINT_PTR>(&dst->m_infoList), 0);
    CString frames;
    dst->m_infoList.GetText(frames, "history\tFrameCount", "");
    EXPECT_EQ(frames, "2");
    // Reset while counting: count and result start over and the contents count at once.
    page->OnReset();
    ASSERT_TRUE(page->WaitCounted(20000));
    // One and not zero: after a reset the present contents are counted again without a new frame
    // being announced.
    EXPECT_EQ(page->m_nFrames.load(), 1);
    EXPECT_EQ(At16(dst, 3, 0), 1);
    const std::string path = lw::uitest::PicturePath("PhotonCountingPage");
    EXPECT_TRUE(lw::uitest::SaveWindowPicture(page->m_hWnd, path)) << path;
    page->StopThread();
}

// The threshold of 16-bit data shows all its digits and reads back as it was; the period shows
// as hours, minutes, seconds and milliseconds; the bar shows how far the views' update interval
// has come.
TEST_F(PhotonPageTest, ShowsTheThresholdExactlyAndThePeriodAsATime)
{
    lw::TheAppProfile().WriteProfileInt("PPhC", "Thresshold", 32767);
    int sizes[6] = {16, 1, 7, 1, 1, 1};
    src = IdsDocCreateDocument("words", ptWord, 4, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
    ASSERT_TRUE(src);
    g_pActiveView = dynamic_cast<CLumwiseView*>(src->GetFirstView());
    auto* page = new CPPhC;
    Show(page);
    ASSERT_TRUE(page->WaitCounted(20000));
    CString text;
    page->m_Threshold.GetWindowText(text);
    EXPECT_STREQ(text, "32767");
    // Reads the value back from the text the edit shows. Had the text been shortened to fewer
    // digits, the threshold would change here.
    page->m_Threshold.Update(TRUE);
    EXPECT_EQ(page->m_Threshold.GetValue(), 32767.0);
    page->m_Threshold.SetValue(12345, TRUE);
    page->m_Threshold.GetWindowText(text);
    EXPECT_STREQ(text, "12345");
    // The loop below expects the bar to start from the first counted frame.
    PumpUntil([&] { return page->m_nFrames.load() == 1; }, 20000);
    // 3723004 ms are 3600000 + 2 * 60000 + 3 * 1000 + 4.
    page->m_Period.SetValue(3723004, TRUE);
    page->m_Period.GetWindowText(text);
    EXPECT_STREQ(text, "1 hr 2 min 3 sec 4 ms");
    // Every fifth frame refreshes the views and starts the bar again: 0, 20, 40, 60, 80, 0.
    for (const int shown : {20, 40, 60, 80, 0}) {
        // With an update interval of 5 each frame moves the bar by 20. The contents at the start
        // were frame 1 and stand for 0, so frames 2 to 5 show 20 to 80 and frame 6 shows 0 again.
        SCOPED_TRACE(shown);
        Frame(page);
        EXPECT_TRUE(PumpUntil(
            [&] { return page->SendDlgItemMessage(IDC_PAGE_PROGRESS, PBM_GETPOS) == LRESULT(shown); },
            20000));
    }
    page->StopThread();
}

TEST_F(PhotonPageTest, StopsAtTheCountLimit)
{
    lw::TheAppProfile().WriteProfileInt("PPhC", "CountStop", 1);
    lw::TheAppProfile().WriteProfileInt("PPhC", "Count", 3);
    MakeRun();
    auto* page = new CPPhC;
    ASSERT_TRUE(page->WaitCounted(20000));
    // The start counts once and two of these frames reach the limit of 3. The other two must leave
    // both the counter and the result alone, and the wait has to end for them as well.
    for (int i = 0; i < 4; ++i)
        Frame(page);
    EXPECT_EQ(page->m_nFrames.load(), 3);
    EXPECT_EQ(At16(page->m_bufRef, 3, 0), 3);
    delete page;
}

TEST_F(PhotonPageTest, ThresholdKeepsItsSignAndTheResultFollowsTheSource)
{
    // Profile integers are read back as unsigned, so the page has to restore the sign. Taken as
    // unsigned, the threshold would be a huge number that no sample reaches.
    lw::TheAppProfile().WriteProfileInt("PPhC", "Thresshold", -10);
    int sizes[6] = {-1, 1, 3, 1, 1, 1};
    src = IdsDocCreateDocument("signed", ptShort, 4, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
    ASSERT_TRUE(src);
    ForEachSample(src, true, [&](BYTE* p, int, int x, int, int, int) {
        // Just the middle pixel lies above -10. Comparing the samples as unsigned words would give
        // the wrong order against a negative threshold.
        const int16_t v = static_cast<int16_t>(x == 1 ? -5 : -20);
        std::memcpy(p, &v, sizeof v);
    });
    g_pActiveView = dynamic_cast<CLumwiseView*>(src->GetFirstView());
    auto* page = new CPPhC;
    ASSERT_TRUE(page->WaitCounted(20000));
    EXPECT_EQ(page->m_Threshold.GetValue(), -10.0);
    CLumwiseDoc* dst = page->m_bufRef;
    EXPECT_EQ(At16(dst, 1, 0), 1);
    int bigger[6] = {-1, 1, 5, 2, 1, 1};
    ASSERT_TRUE(src->Resize(-1, -1, bigger, nullptr, 1, nullptr, 0));
    // The frame announced after the resize makes sure that the page has met the new layout before
    // the result's size is checked.
    Frame(page);
    EXPECT_EQ(dst->m_aSize[2], 5);
    EXPECT_EQ(dst->m_aSize[3], 2);
    delete page;
}

// --- Histogram ---

namespace
{

// Reads one bin. The bins lie along the column index, and the counts are 32-bit values, so neither
// At nor At16 fits.
uint32_t Count(CLumwiseDoc* hist, int bin, int c = 0)
{
    int64_t first[7] = {0, c, bin, 0, 0, 0, 0};
    int64_t one[7] = {0, 1, 1, 1, 1, 1, 1};
    lw::CDocBlock block(hist->m_pDataHolder, first, one, false);
    uint32_t v;
    std::memcpy(&v, block.Data(), sizeof v);
    return v;
}

} // namespace

TEST_F(AnalysisPageTest, HistogramCountsTheSourceAndKeepsItsAxes)
{
    // Starts with plain counts, the state that SetScale(0) restores further down.
    lw::TheAppProfile().WriteProfileInt("Histo", "Unit", 0);
    MakeSource(1, [](int, int x, int y) { return 10 * x + y; }); // 0 .. 32
    auto* page = new CHistDlg(src);
    CLumwiseDoc* hist = page->Histogram();
    ASSERT_TRUE(hist);
    EXPECT_EQ(hist->GetTitle(), "cells Histogram 1");
    EXPECT_EQ(hist->m_nDataType, ptDoubleword);
    Show(page);
    // Integer data: no more bins than values between the bounds.
    page->SetLow(0);
    page->SetHigh(32);
    // The range from 0 to 32 limits the bins to 32, each one value wide. The upper bound would
    // need a bin 32 of its own, so it is counted in bin 31.
    EXPECT_EQ(page->m_nBins.load(), 32);
    ASSERT_TRUE(page->WaitCounted(20000));
    EXPECT_EQ(hist->m_aSize[2], 32);
    EXPECT_EQ(Count(hist, 0), 1u);  // 0
    EXPECT_EQ(Count(hist, 1), 1u);  // 1
    EXPECT_EQ(Count(hist, 10), 1u); // 10
    EXPECT_EQ(Count(hist, 31), 2u); // 31 and 32, the highest value in the last bin
    EXPECT_EQ(Count(hist, 5), 0u);
    EXPECT_EQ(hist->m_dOrigin[2], 0.0);
    // The scale is the length of the whole axis, not the width of a bin: 32 bins cover 0 to 32.
    EXPECT_EQ(hist->m_dScale[2], 32.0);
    // The count scales.
    page->SetScale(1);
    // Parts per thousand of the 12 pixels, so one count stands for about 83.3. The stored counts
    // stay as they are; just the axis's scale and unit change.
    EXPECT_EQ(hist->m_dScale[0], 1000.0 / 12);
    EXPECT_EQ(hist->m_strUnit[0], "o/oo");
    page->SetScale(0);
    EXPECT_EQ(hist->m_dScale[0], 1.0);
    EXPECT_EQ(hist->m_strUnit[0], "");
    // A new frame counts again from zero.
    Fill([](int, int, int) { return 7; });
    CIndexRange all;
    all.Clear(0);
    all.m_end[3] = 3;
    all.m_end[4] = 1;
    src->OnInvalidate(&all, 0);
    // All 12 pixels now hold 7. Bin 0, which had a count before, has to be empty again, so counts
    // of different frames do not add up here.
    PumpUntil([&] { return Count(hist, 7) == 12u; }, 20000);
    EXPECT_EQ(Count(hist, 7), 12u);
    EXPECT_EQ(Count(hist, 0), 0u);
    page->StopThread();
    const std::string path = lw::uitest::PicturePath("HistogramPage");
    // Brings the page's values into its controls, so that the picture shows the final state.
    page->UpdateData(FALSE);
    EXPECT_TRUE(lw::uitest::SaveWindowPicture(page->m_hWnd, path)) << path;
}

// The views' scale follows the largest count (first and last bin left out) whether or not the
// page has a window: the value range and the saturation become that count. The progress bar ends
// with the pass.
TEST_F(AnalysisPageTest, HistogramScalesItsViewsToTheLargestCount)
{
    lw::TheAppProfile().WriteProfileInt("Histo", "Unit", 0);
    // Three columns of three lines give nine 5s; the last column holds 10, 11 and 12 once each.
    // The largest count is therefore 9.
    MakeSource(1, [](int, int x, int y) { return x < 3 ? 5 : 10 + y; }); // nine 5s
    auto* page = new CHistDlg(src);
    CLumwiseDoc* hist = page->Histogram();
    ASSERT_TRUE(hist);
    auto* view = dynamic_cast<CLumwiseView*>(hist->GetFirstView());
    ASSERT_TRUE(view);
    page->SetLow(0);
    page->SetHigh(32);
    ASSERT_TRUE(page->WaitCounted(20000));
    EXPECT_TRUE(PumpUntil(
        [&] {
            // The size is tested before the element is read, because the view may not have a
            // saturation value yet while the test is waiting.
            return hist->m_dLimitMax == 9.0 && view->m_docMap.m_aSaturation.GetSize() > 0 &&
                   view->m_docMap.m_aSaturation[0] == 9.0f;
        },
        20000));
    EXPECT_EQ(hist->m_dLimitMax, 9.0);
    ASSERT_GT(view->m_docMap.m_aSaturation.GetSize(), 0);
    EXPECT_EQ(view->m_docMap.m_aSaturation[0], 9.0f);
    // Up to here the page had no window. It is shown now because the progress bar needs one.
    Show(page);
    CIndexRange all;
    all.Clear(0);
    all.m_end[3] = 3;
    all.m_end[4] = 1;
    src->OnInvalidate(&all, 0);
    EXPECT_TRUE(
        PumpUntil([&] { return page->SendDlgItemMessage(IDC_HIST_PROGRESS, PBM_GETPOS) == 100; }, 20000));
    page->StopThread();
}

// The first range is the shown channel's, in true colour that of the red, green and blue channels;
// the counts' significant bits follow the source's pixel count from the start.
TEST_F(AnalysisPageTest, HistogramStartsFromTheShownChannelsRange)
{
    MakeSource(3, [](int c, int x, int y) { return 100 * c + 10 * x + y; }); // channel c: 100c .. 100c + 32
    auto* view = dynamic_cast<CLumwiseView*>(g_pActiveView);
    ASSERT_TRUE(view);
    struct Case {
        const char* what;
        int depth, channel;
        std::vector<int> rgb;
        double low, high;
    };
    // A hidden channel is stored as its complement, so ~2 still means channel 2. An index past the
    // count falls back to channel 0. In true colour the entries -1 and 5 name no channel and are
    // passed over: {2, -1, 1} spans channels 1 and 2, and if no entry is usable the range covers
    // all three channels.
    const Case cases[] = {
        {"one channel", 8, 1, {}, 100, 132},
        {"a hidden channel", 8, ~2, {}, 200, 232},
        {"a channel past the count", 8, 7, {}, 0, 32},
        {"true colour", 24, 0, {2, -1, 1}, 100, 232},
        {"true colour without channels", 24, 0, {-1, 5, -1}, 0, 232},
    };
    const int keptDepth = view->m_nColorDepth;
    const int keptChannel = view->m_docMap.m_nChannel;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view->m_nColorDepth = c.depth;
        view->m_docMap.m_nChannel = c.channel;
        CArrayInt keptRgb;
        // Kept so that each case starts from the view's own channel choice and not from that of
        // the case before.
        keptRgb.Copy(view->m_docMap.m_aRgbChannel);
        if (!c.rgb.empty()) {
            view->m_docMap.m_aRgbChannel.SetSize(3);
            for (int i = 0; i < 3; ++i)
                view->m_docMap.m_aRgbChannel[i] = c.rgb[static_cast<size_t>(i)];
        }
        auto* page = new CHistDlg(src);
        // The constructor has already taken its range from the view, so the view is restored at
        // once, before any check can end the test.
        view->m_docMap.m_aRgbChannel.Copy(keptRgb);
        view->m_nColorDepth = keptDepth;
        view->m_docMap.m_nChannel = keptChannel;
        EXPECT_EQ(page->m_dLow.load(), c.low);
        EXPECT_EQ(page->m_dHigh.load(), c.high);
        ASSERT_TRUE(page->Histogram());
        // Twelve pixels can all fall into one bin, and a count of 12 needs 4 bits.
        EXPECT_EQ(page->Histogram()->m_aSigSize[0], 4); // 12 pixels
        page->StopThread();
        // Closes this case's histogram and lets the messages run out, so that the next case does
        // not meet the old document.
        page->Histogram()->OnCloseDocument();
        lw::test::PumpUntil(lw::test::Settled());
    }
}

// The name edit: a line end or leaving the edit renames the histogram, unless another document has
// the name; the edit shows the histogram's title afterwards.
TEST_F(AnalysisPageTest, HistogramNameEditRenamesTheHistogram)
{
    MakeSource(1, [](int, int x, int y) { return x + y; });
    auto* page = new CHistDlg(src);
    CLumwiseDoc* hist = page->Histogram();
    ASSERT_TRUE(hist);
    Show(page);
    CWnd* edit = page->GetDlgItem(IDC_PAGE_OUTPUT);
    ASSERT_TRUE(edit);
    auto text = [&] {
        CString t;
        page->GetDlgItemText(IDC_PAGE_OUTPUT, t);
        return std::string(static_cast<const char*>(t));
    };
    struct Case {
        const char* typed;
        UINT notice;
        const char* title;
    };
    // The cases build on each other: each starts from the title the one before left. That is why
    // the refused names, the source's own title and the empty one, are expected to leave "counts
    // of cells".
    const Case cases[] = {
        {"counts", EN_CHANGE, "cells Histogram 1"}, // no line end yet
        {"counts\r\n", EN_CHANGE, "counts"},        {"counts of cells", EN_KILLFOCUS, "counts of cells"},
        {"cells", EN_KILLFOCUS, "counts of cells"}, // the source's name: refused
        {"", EN_KILLFOCUS, "counts of cells"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ::SetWindowTextA(edit->m_hWnd, c.typed);
        // The test sends the notice itself, so the same way of setting the text can be followed by
        // a change or by a loss of focus.
        page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PAGE_OUTPUT, c.notice),
                          reinterpret_cast<LPARAM>(edit->m_hWnd));
        EXPECT_EQ(std::string(static_cast<const char*>(hist->GetTitle())), c.title);
        // After a mere change the edit may still show what is being typed; once the focus is lost
        // it has to show the title, also when the name was refused.
        if (c.notice == EN_KILLFOCUS)
            EXPECT_EQ(text(), c.title);
    }
    page->StopThread();
}

TEST_F(AnalysisPageTest, HistogramUnitsScaleJoinsEqualUnits)
{
    int sizes[6] = {-1, 1, 4, 4, 2, 1};
    src = IdsDocCreateDocument("stack", ptByte, 5, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
    ASSERT_TRUE(src);
    for (int a = 2; a <= 4; ++a) {
        src->m_strUnit[a] = "um";
        // The scale is the length of the whole axis, so a voxel measures 2 in each of the three
        // directions.
        src->m_dScale[a] = 2.0 * src->m_aSize[a];
    }
    g_pActiveView = dynamic_cast<CLumwiseView*>(src->GetFirstView());
    auto* page = new CHistDlg(src);
    CLumwiseDoc* hist = page->Histogram();
    ASSERT_TRUE(hist);
    page->SetScale(2);
    // One count stands for one voxel of 2 * 2 * 2 = 8, and three equal units are written as one
    // with an exponent.
    EXPECT_EQ(hist->m_strUnit[0], "um3");
    EXPECT_EQ(hist->m_dScale[0], 8.0);
    src->m_strUnit[4] = "s";
    // The unit is put together when the scale is set, so it is set again after the source's unit
    // has changed. The two equal units are still joined and the different one follows them.
    page->SetScale(2);
    EXPECT_EQ(hist->m_strUnit[0], "um2 s");
    EXPECT_EQ(hist->m_strLabel[0], "voxels");
    delete page;
}

// --- Binning ---

namespace
{

// Stores the block sizes for columns, lines, planes and volumes and whether a float result is
// wanted. It has to be called before the page is created, which reads these values.
void BinProfile(int fx, int fy, int fz, int ft, int asFloat)
{
    lw::AppProfile& profile = lw::TheAppProfile();
    profile.WriteProfileInt("Bin", "Dim2", fx);
    profile.WriteProfileInt("Bin", "Dim3", fy);
    profile.WriteProfileInt("Bin", "Dim4", fz);
    profile.WriteProfileInt("Bin", "Dim5", ft);
    profile.WriteProfileInt("View", "Float", asFloat);
}

} // namespace

TEST_F(AnalysisPageTest, BinningSumsBlocksOfPlanesIntoTheSourcesType)
{
    BinProfile(2, 2, 2, 1, 0);
    // 12 bits of word data: capacity 16, so 2 x 2 x 2 keeps the word type.
    int sizes[6] = {12, 1, 5, 4, 3, 1};
    src = IdsDocCreateDocument("stack", ptWord, 5, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
    ASSERT_TRUE(src);
    ForEachSample(src, true, [&](BYTE* p, int, int x, int y, int z, int) {
        const uint16_t v = static_cast<uint16_t>(100 * z + 10 * y + x);
        std::memcpy(p, &v, sizeof v);
    });
    g_pActiveView = dynamic_cast<CLumwiseView*>(src->GetFirstView());
    auto* page = new CBin;
    CLumwiseDoc* dst = page->Destination();
    ASSERT_TRUE(dst);
    EXPECT_EQ(dst->GetTitle(), "Binned stack 1");
    EXPECT_EQ(dst->m_nDataType, ptWord);
    ASSERT_TRUE(page->WaitBinned(20000));
    // 5 x 4 x 3 by 2: 2 x 2 x 1 (column 4 and plane 2 never enter).
    EXPECT_EQ(dst->m_aSize[2], 2);
    EXPECT_EQ(dst->m_aSize[3], 2);
    EXPECT_EQ(dst->m_aSize[4], 1);
    // The expected sum of one 2 x 2 x 2 block, formed straight from the fill formula. Block (0, 0)
    // gives 400 + 40 + 4 = 444 and block (1, 1) gives 400 + 200 + 20 = 620.
    auto sum = [](int ox, int oy) {
        int s = 0;
        for (int z = 0; z < 2; ++z)
            for (int y = 2 * oy; y < 2 * oy + 2; ++y)
                for (int x = 2 * ox; x < 2 * ox + 2; ++x)
                    s += 100 * z + 10 * y + x;
        return s;
    };
    EXPECT_EQ(At16(dst, 0, 0), sum(0, 0));
    EXPECT_EQ(At16(dst, 1, 1), sum(1, 1));
    // Four of the five columns enter the result, so its axis covers four fifths of the source's
    // length.
    EXPECT_EQ(dst->m_dScale[2], src->m_dScale[2] / 5 * 4);
    Show(page);
    const std::string path = lw::uitest::PicturePath("BinningPage");
    EXPECT_TRUE(lw::uitest::SaveWindowPicture(page->m_hWnd, path)) << path;
    // Asking for 3 output columns of 5 gives factor 1 (5 / 3 would keep 2).
    page->m_editSize[2].SetValue(3, TRUE);
    page->SendMessage(WM_COMMAND, IDC_BIN_SIZE2, 0);
    EXPECT_EQ(page->m_aFactor[2], 1);
    ASSERT_TRUE(page->WaitBinned(20000));
    EXPECT_EQ(dst->m_aSize[2], 5);
    // Column 4, left out before, now has an output column of its own. Lines and planes are still
    // joined by twos, so the sum has four samples.
    EXPECT_EQ(At16(dst, 4, 0), (4 + 14) + (104 + 114));
}

// Each output plane's change notice names that plane: the destination's plane is the last one made.
TEST_F(AnalysisPageTest, BinningTellsThePlaneItMade)
{
    struct Case {
        int planes, factor, last;
    };
    // Four planes one by one end at plane 3. Five planes by twos make two output planes, and
    // source plane 4 has no partner, so the last output plane is 1.
    for (const Case c : {Case{4, 1, 3}, Case{5, 2, 1}}) {
        SCOPED_TRACE(c.planes);
        BinProfile(2, 2, c.factor, 1, 0);
        int sizes[6] = {8, 1, 4, 4, c.planes, 1};
        src = IdsDocCreateDocument("planes", ptByte, 5, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
        ASSERT_TRUE(src);
        g_pActiveView = dynamic_cast<CLumwiseView*>(src->GetFirstView());
        auto* page = new CBin;
        CLumwiseDoc* dst = page->Destination();
        ASSERT_TRUE(dst);
        ASSERT_TRUE(page->WaitBinned(20000));
        EXPECT_EQ(dst->m_aSize[4], c.last + 1);
        EXPECT_EQ(dst->m_nPlane, c.last);
        EXPECT_EQ(dst->m_nVolume, 0);
    }
}

// The page follows its source after the first pass: planes completed one by one (a bin once its
// last plane is in), and a change of the whole source.
TEST_F(AnalysisPageTest, BinningFollowsItsSourceAfterTheFirstPass)
{
    // Asks for a float result although the sums would be small; the reader below copies floats.
    BinProfile(2, 2, 2, 1, 1);
    int sizes[6] = {8, 1, 4, 4, 4, 1};
    src = IdsDocCreateDocument("live", ptByte, 5, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
    ASSERT_TRUE(src);
    // Fills one plane, or the whole document for a negative number, without telling the page.
    auto fill = [&](int plane, BYTE value) {
        ForEachSample(src, true, [&](BYTE* p, int, int, int, int z, int) {
            if (plane < 0 || z == plane)
                *p = value;
        });
    };
    // Reports a plane as finished. The notice itself names only lines, so the document's current
    // plane has to be set before it.
    auto planeDone = [&](int plane) {
        src->m_nPlane = plane;
        src->DataChanged(0, src->m_aSize[3]);
    };
    fill(-1, 1);
    g_pActiveView = dynamic_cast<CLumwiseView*>(src->GetFirstView());
    auto* page = new CBin;
    CLumwiseDoc* dst = page->Destination();
    ASSERT_TRUE(dst);
    ASSERT_TRUE(page->WaitBinned(20000));
    auto at = [&](int oz) {
        int64_t first[7] = {0, 0, 1, 1, oz, 0, 0};
        int64_t one[7] = {0, 1, 1, 1, 1, 1, 1};
        lw::CDocBlock block(dst->m_pDataHolder, first, one, false);
        float v;
        std::memcpy(&v, block.Data(), sizeof v);
        return v;
    };
    // A block has 2 * 2 * 2 = 8 samples, so a source filled with one value v gives 8 * v in each
    // bin.
    EXPECT_EQ(at(0), 8.0f);
    EXPECT_EQ(at(1), 8.0f);
    // A new pass: plane 0 alone leaves its bin as it was, plane 1 completes it.
    fill(0, 3);
    planeDone(0);
    ASSERT_TRUE(page->WaitBinned(20000));
    EXPECT_EQ(at(0), 8.0f);
    fill(1, 3);
    planeDone(1);
    ASSERT_TRUE(page->WaitBinned(20000));
    EXPECT_EQ(at(0), 24.0f);
    EXPECT_EQ(at(1), 8.0f);
    // Planes 2 and 3 are reported without waiting in between; the page must not lose either
    // notice. The bin becomes 8 * 2 = 16.
    fill(2, 2);
    planeDone(2);
    fill(3, 2);
    planeDone(3);
    ASSERT_TRUE(page->WaitBinned(20000));
    EXPECT_EQ(at(1), 16.0f);
    // The whole source at once.
    fill(-1, 5);
    CIndexRange all;
    // Covers the source in each dimension, so this one notice has to renew both output planes.
    all.SetAll(src->m_aSize);
    src->OnInvalidate(all);
    ASSERT_TRUE(page->WaitBinned(20000));
    EXPECT_EQ(at(0), 40.0f);
    EXPECT_EQ(at(1), 40.0f);
    delete page;
}

// Signed sources have one value bit less than their width: 12 bits of short data leave room for
// 8 samples, so 4 x 4 is float.
TEST_F(AnalysisPageTest, BinningCountsTheValueBitsOfSignedSources)
{
    struct Case {
        // The capacity is 2 to the power of the unused value bits: a short has 15, so 12 used bits
        // leave 3 and room for 8 samples; a char with 5 of 7 leaves room for 4. The type is kept
        // while fx * fx does not exceed this, equality included: 2 * 2 with a capacity of 4 stays
        // char, and 4 * 4 with 16 stays word.
        int type, bits, fx, capacity, result;
    };
    for (const Case c :
         {Case{ptShort, 12, 4, 8, ptFloat}, Case{ptShort, 12, 2, 8, ptShort}, Case{ptChar, 5, 2, 4, ptChar},
          Case{ptLong, 28, 2, 8, ptLong}, Case{ptWord, 12, 4, 16, ptWord}}) {
        SCOPED_TRACE(c.type);
        BinProfile(c.fx, c.fx, 1, 1, 0);
        // The first entry states how many bits of a sample are in use; the capacity follows from
        // it and not from the samples themselves.
        int sizes[6] = {c.bits, 1, 8, 8, 1, 1};
        src = IdsDocCreateDocument("signed", c.type, 4, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
        ASSERT_TRUE(src);
        g_pActiveView = dynamic_cast<CLumwiseView*>(src->GetFirstView());
        auto* page = new CBin;
        CLumwiseDoc* dst = page->Destination();
        ASSERT_TRUE(dst);
        EXPECT_EQ(page->m_nCapacity, c.capacity);
        EXPECT_EQ(dst->m_nDataType, c.result);
        ASSERT_TRUE(page->WaitBinned(20000));
        delete page;
    }
}

TEST_F(AnalysisPageTest, BinningTurnsToFloatWhenTheSumsCannotFit)
{
    // Float is not asked for here, so a float result comes from the page's own decision.
    BinProfile(2, 2, 1, 1, 0);
    int sizes[6] = {8, 1, 4, 4, 1, 1};
    src = IdsDocCreateDocument("bytes", ptByte, 4, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
    ASSERT_TRUE(src);
    ForEachSample(src, true, [&](BYTE* p, int, int, int, int, int) { *p = 200; });
    g_pActiveView = dynamic_cast<CLumwiseView*>(src->GetFirstView());
    auto* page = new CBin;
    CLumwiseDoc* dst = page->Destination();
    ASSERT_TRUE(dst);
    // Eight bits of bytes hold no sum of more than one sample.
    EXPECT_EQ(page->m_nCapacity, 1);
    EXPECT_EQ(dst->m_nDataType, ptFloat);
    // The page also checks its own box, so the user sees that the result has turned to float.
    EXPECT_TRUE(page->m_btnFloat.GetCheck());
    ASSERT_TRUE(page->WaitBinned(20000));
    // Four samples of 200 give 800, more than the 255 a byte can hold.
    EXPECT_EQ(At(dst, 0, 1, 1), 800.0f);
    delete page;
}
