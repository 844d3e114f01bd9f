// The view's colour state: the colour callbacks changing what a view draws (best fit, reset,
// display range, the stretches' dark level, saturation and gamma, the bright saturation fit), the
// colour-range page's controls, the value range of the pixel types, and the blend of a
// transmitted-light partner (with a picture saved for people to look at).

#include "ViewMessages.h"
#include "ViewSheetTestUtil.h"

#include "../../res/resource.h"
#include "SchemePages.h"
#include "ViewColor.h"

#include "com/combstr.h"
#include "com/comptr.h"
#include "mfc/CPropertySheet.h"
#include "mfc/qt_bridge.h"

#include <QImage>
#include <QWidget>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace
{

using lw::test::DocPtr;
using lw::test::MakeDoc;
using lw::test::MakeInstance;
using lw::test::Picture;
using lw::test::Red;
using lw::test::TwoColourSchemes;
using lw::test::ViewWindow;

// The size of most pictures below. It also decides the saturation fit, which needs at least 2000
// pixels: 64 by 48 gives 3072. The byte ramps add x to a base of at most 30, so a width of 64
// keeps them at 93 or less.
constexpr int kW = 64, kH = 48;

// The expectations below lean on this ramp's shape: channel 0 rises from about 1000 at the left
// edge to 3000 at the right, near 2000 in the middle column, and channel 1 holds zeros. A
// different ramp would shift the brightness bounds in several tests.
DocPtr RampDoc()
{
    return lw::test::WordRampDoc(kW, kH);
}

// A view on the ramp with two-colour schemes. The document is declared before the window because
// the window is built from its pointer, and members go in reverse order, so the view is gone
// before the document it shows.
struct SchemeView {
    DocPtr doc = RampDoc();
    ViewWindow window{doc.get(), kW, kH};
    // The schemes are given to the document after the view exists, and OnNewAnalog is then called
    // on the view, so a test starts with the view set up for these schemes and not for those it
    // was created with.
    SchemeView()
    {
        doc->put_ColorSchemes(TwoColourSchemes());
        window.view->OnNewAnalog();
    }
    CLumwiseView* view() const { return window.view; }
    void Draw(Picture& picture) const { window.Draw(picture); }
    // Fetches the stretch through the view, so the caller gets whichever collection the current
    // sharing mode selects, and a setter called on the result changes the stretch the view draws
    // with. With no collection or no such channel the pointer comes back null; the callers here
    // use it unchecked.
    CComPtr<IChannelStretch> Stretch(int channel) const
    {
        CComPtr<IChannelStretchCollection> stretches;
        window.view->get_ChannelStretches(-1, &stretches);
        CComPtr<IChannelStretch> stretch;
        if (stretches)
            stretches->get_Item(channel, &stretch);
        return stretch;
    }
    // Lets every posted colour change reach the views.
    static void Deliver() { lw::test::PumpUntil(lw::test::Settled()); }
};

// Walks the range out and back: the full 16-bit range puts 3000 at 3000 * 255 / 65535, about 12;
// the best fit puts it at 255; the reset brings it back to about 12.
TEST(ViewColorCallbacks, BestFitAndResetSetTheDisplayRangeTheViewDraws)
{
    SchemeView s;
    ASSERT_NE(s.window.Port(), nullptr);
    Picture picture(kW, kH);
    s.Draw(picture);
    // Over the full 16-bit range, 3000 is dark.
    EXPECT_LT(Red(picture, kW - 1, 5), 20);

    EXPECT_EQ(s.view()->OnColorCallback(-1, 2), 0);
    // The limits are read before anything is delivered, since the callback sets the document's
    // range at once. The picture is different: the change is posted to the views, so drawing has
    // to wait for Deliver.
    EXPECT_DOUBLE_EQ(s.doc->m_dLimitMin, 0.0); // channel 1 holds zeros
    EXPECT_DOUBLE_EQ(s.doc->m_dLimitMax, 3000.0);
    SchemeView::Deliver();
    s.Draw(picture);
    EXPECT_EQ(Red(picture, kW - 1, 5), 255);
    // About 1000 in a range of 0 to 3000 gives roughly 85. Had the fit started at channel 0's own
    // minimum, this pixel would be black, so the bound also shows that the zeros of channel 1
    // count.
    EXPECT_GT(Red(picture, 0, 5), 60);

    // Gives the reset something to undo: besides restoring the full range, operation 3 must put
    // the dark level back to 0.
    s.Stretch(0)->put_DarkLevel(30);
    EXPECT_EQ(s.view()->OnColorCallback(-1, 3), 0);
    EXPECT_DOUBLE_EQ(s.doc->m_dLimitMin, 0.0);
    EXPECT_DOUBLE_EQ(s.doc->m_dLimitMax, 65535.0);
    double dark = -1;
    s.Stretch(0)->get_DarkLevel(&dark);
    EXPECT_EQ(dark, 0.0);
    SchemeView::Deliver();
    s.Draw(picture);
    EXPECT_LT(Red(picture, kW - 1, 5), 20);
}

// With a lowest and highest value of 77 the range would be empty and scaling by its width would
// divide by zero, so the fit ends one step up, at 78.
TEST(ViewColorCallbacks, BestFitOfConstantDataGivesOneStep)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 8, 8});
    lw::test::ForEachSample(doc.get(), true, [](BYTE* p, int, int, int, int, int) { *p = 77; });
    doc->put_ColorSchemes(TwoColourSchemes());
    ViewWindow window(doc.get(), 8, 8);
    EXPECT_EQ(window.view->OnColorCallback(-1, 2), 0);
    EXPECT_DOUBLE_EQ(doc->m_dLimitMin, 77.0);
    EXPECT_DOUBLE_EQ(doc->m_dLimitMax, 78.0);
    // The same through the dialogs' message: a reset posted to the view's window.
    window.view->PostMessage(lw::viewwnd::kColorCallback, static_cast<WPARAM>(-1), 3);
    // A posted message is handled when the queue is pumped, so the test waits for the limit itself
    // to change. 255 is the top of the 8-bit type and differs from the 78 left by the fit, so the
    // wait can't end early.
    EXPECT_TRUE(lw::test::PumpUntil([&] { return doc->m_dLimitMax == 255.0; }));
    EXPECT_DOUBLE_EQ(doc->m_dLimitMin, 0.0);
}

// Traces how a requested range is brought into the type's limits. For bytes, 300 to 100 first has
// its start cut to 255, which leaves nothing above it, so the start steps down to 254. A start of
// 10 with an end of 10 has room, so the end steps up to 11. A start that is not a number becomes
// the lower limit.
TEST(ViewColorCallbacks, TheDisplayRangeStaysWithinThePixelTypesLimits)
{
    struct Case {
        int type, bits;
        double lo, hi, wantLo, wantHi;
    };
    const Case cases[] = {
        {ptByte, 8, 300, 100, 254, 255}, // empty at the top: ends at the limit
        {ptByte, 8, 10, 10, 10, 11},     // empty elsewhere: one step up
        {ptWord, 12, -5, 1e9, 0, 4095},  // the significant bits' range
        {ptShort, 16, -40000, 40000, -32768, 32767},
        {ptWord, 16, NAN, 500, 0, 500},
    };
    for (const Case& c : cases) {
        // A new document per case, so that no limits carry over from the case before.
        DocPtr doc = MakeDoc(c.type, {c.bits, 1, 4, 4});
        ViewWindow window(doc.get(), 4, 4);
        // Operation 102 takes the address of two doubles, lower then upper, passed through the
        // integer argument. The array has to stay alive during the call.
        double range[2] = {c.lo, c.hi};
        EXPECT_EQ(window.view->OnColorCallback(reinterpret_cast<LONG_PTR>(range), 102), 0);
        EXPECT_DOUBLE_EQ(doc->m_dLimitMin, c.wantLo) << c.type << " " << c.lo;
        EXPECT_DOUBLE_EQ(doc->m_dLimitMax, c.wantHi) << c.type << " " << c.hi;
        // 101 answers the document's range; 104 the type's full range.
        auto* shown = reinterpret_cast<const double*>(window.view->OnColorCallback(0, 101));
        // The answer is the address of the document's own field and no copy, so it shows later
        // changes of the range and is good for only as long as the document lives.
        EXPECT_EQ(shown, &doc->m_dLimitMin);
        double full[2] = {};
        window.view->OnColorCallback(reinterpret_cast<LONG_PTR>(full), 104);
        double lo = 0, hi = 0;
        GetLimits(doc.get(), lo, hi);
        EXPECT_EQ(full[0], lo);
        EXPECT_EQ(full[1], hi);
        // A null address is refused, not followed.
        EXPECT_EQ(window.view->OnColorCallback(0, 102), E_POINTER);
        EXPECT_EQ(window.view->OnColorCallback(0, 104), E_POINTER);
        EXPECT_EQ(window.view->OnColorCallback(0, 109), E_POINTER);
    }
}

TEST(ViewColorCallbacks, ANarrowerDisplayRangeBrightensThePicture)
{
    SchemeView s;
    double range[2] = {1000, 2000};
    s.view()->OnColorCallback(reinterpret_cast<LONG_PTR>(range), 102);
    SchemeView::Deliver();
    Picture picture(kW, kH);
    s.Draw(picture);
    EXPECT_EQ(Red(picture, kW - 1, 5), 255);
    // The column just right of the middle lies a little above 2000, the new upper end, and so is
    // already at full brightness, while the left edge at about 1000 falls on the lower end and
    // turns black.
    EXPECT_EQ(Red(picture, kW / 2 + 1, 5), 255);
    EXPECT_LT(Red(picture, 0, 5), 5);
}

// Each step changes one property of channel 0's stretch and then announces it with the
// collection's address as the key and operation 0. At about 2000 of 3000 the pixel starts near
// 170, which leaves room for it to get darker as well as brighter.
TEST(ViewColorCallbacks, StretchChangesPostedAsColourChangesRenderAgain)
{
    SchemeView s;
    s.view()->OnColorCallback(-1, 2); // 0 to 3000
    SchemeView::Deliver();
    Picture picture(kW, kH);
    s.Draw(picture);
    const int x = kW / 2; // about 2000
    const int before = Red(picture, x, 5);
    CComPtr<IChannelStretchCollection> stretches;
    s.view()->get_ChannelStretches(-1, &stretches);
    ASSERT_TRUE(stretches);
    // The key is the bare address of the collection. The smart pointer above keeps the object
    // alive while the key is in use.
    const LONG_PTR key = reinterpret_cast<LONG_PTR>(stretches.p);
    struct Step {
        const char* what;
        void (*change)(IChannelStretch*);
        bool darker;
    };
    const Step steps[] = {
        {"dark level", [](IChannelStretch* st) { st->put_DarkLevel(50); }, true},
        {"saturation", [](IChannelStretch* st) { st->put_Saturation(40); }, false},
        {"gamma", [](IChannelStretch* st) { st->put_Gamma(3.0); }, false},
    };
    for (const Step& step : steps) {
        // The reset undoes the previous step's stretch and also widens the range, so a best fit
        // has to follow to get back to 0 to 3000. The other order would leave the full 16-bit
        // range and a nearly black pixel. The assertion below confirms that the start is the same
        // for each step.
        s.view()->OnColorCallback(-1, 3);
        s.view()->OnColorCallback(-1, 2);
        SchemeView::Deliver();
        s.Draw(picture);
        ASSERT_EQ(Red(picture, x, 5), before) << step.what;
        step.change(s.Stretch(0));
        s.view()->OnColorCallback(key, 0);
        SchemeView::Deliver();
        s.Draw(picture);
        if (step.darker)
            EXPECT_LT(Red(picture, x, 5), before) << step.what;
        else
            EXPECT_GT(Red(picture, x, 5), before) << step.what;
    }
}

TEST(ViewColorCallbacks, APostedKeyIsHeldUntilEveryViewHandledIt)
{
    SchemeView s;
    CComPtr<IChannelStretchCollection> key =
        MakeInstance<IChannelStretchCollection>(CLSID_ChannelStretchCollection);
    ASSERT_TRUE(key);
    // COM has no call to read a reference count, so this adds a reference and takes the number
    // that Release returns, which is the count without the added one.
    auto count = [&] {
        key.p->AddRef();
        return key.p->Release();
    };
    const ULONG alone = count();
    // Posting takes one reference for each view of the document that has the change waiting: one
    // here with a single view, two further down while the second view exists. Without it the
    // collection could be freed before a view handles the message.
    s.view()->SendColorChange(reinterpret_cast<LONG_PTR>(key.p), 1, FALSE);
    EXPECT_EQ(count(), alone + 1);
    SchemeView::Deliver();
    EXPECT_EQ(count(), alone);
    // A view that goes with the change still queued gives its reference up.
    {
        // The inner block ends this view's life with the change still queued. Its message is then
        // not handled, so the view itself has to release the reference or the collection would
        // leak.
        ViewWindow second(s.doc.get(), 8, 8);
        s.view()->SendColorChange(reinterpret_cast<LONG_PTR>(key.p), 1, FALSE);
        EXPECT_EQ(count(), alone + 2);
    }
    EXPECT_EQ(count(), alone + 1);
    SchemeView::Deliver();
    EXPECT_EQ(count(), alone);
    // An unknown operation changes nothing and answers 1.
    EXPECT_EQ(s.view()->OnColorChanged(static_cast<WPARAM>(-1), 2), 1);
}

// Follows the sharing mode: shared per document, the view hands out the document's collection; not
// shared, its own. Applying to all views with operation 103 depends on the same mode, so the test
// runs it once in each and watches the document's dark level.
TEST(ViewColorCallbacks, TheStretchesHandedOutFollowTheSharing)
{
    SchemeView s;
    CLumwiseView* view = s.view();
    EXPECT_EQ(view->get_ChannelStretches(-1, nullptr), E_POINTER);
    CComPtr<IChannelStretchCollection> shared;
    view->get_ChannelStretches(-1, &shared);
    EXPECT_EQ(shared.p, s.doc->m_pStretches); // shared per document
    s.doc->m_pColorSchemes->put_ShareChannelStretch(NoShareColorScheme);
    CComPtr<IChannelStretchCollection> own;
    view->get_ChannelStretches(-1, &own);
    EXPECT_EQ(own.p, view->m_pStretches);
    // A new collection of the view is sized to the channels.
    CComPtr<IChannelStretchCollection> made =
        MakeInstance<IChannelStretchCollection>(CLSID_ChannelStretchCollection);
    // The view keeps the very object it is given and sizes it to the document's two channels.
    // Stretch 0 can therefore be fetched from the new collection below without adding items first.
    EXPECT_EQ(view->put_ChannelStretches(made), S_OK);
    LONG count = 0;
    made->get_Count(&count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(view->m_pStretches, made.p);
    // Applying to all views copies nothing while the stretches are the view's own: the document's
    // collection goes out as the key of a copy (operation 1) that the other views take.
    CComPtr<IChannelStretch> stretch;
    made->get_Item(0, &stretch);
    stretch->put_DarkLevel(12);
    // This reference is kept across both applications. It can show the second one because the
    // values are copied into the document's existing stretch and the stretch is not replaced.
    CComPtr<IChannelStretch> docStretch;
    s.doc->m_pStretches->get_Item(0, &docStretch);
    double dark = -1;
    EXPECT_EQ(view->OnColorCallback(0, 103), 0);
    docStretch->get_DarkLevel(&dark);
    EXPECT_EQ(dark, 0.0);
    // Shared per document: the view's values go into the document's collection.
    s.doc->m_pColorSchemes->put_ShareChannelStretch(DocumentShareColorScheme);
    // The same call as above, but now the 12 set on the view's own stretch arrives in the
    // document's.
    EXPECT_EQ(view->OnColorCallback(0, 103), 0);
    docStretch->get_DarkLevel(&dark);
    EXPECT_EQ(dark, 12.0);
    SchemeView::Deliver();
}

TEST(ViewColorCallbacks, TheChannelUnitAndListQueries)
{
    DocPtr doc = MakeDoc(ptByte, {8, 3, 4, 4});
    ViewWindow window(doc.get(), 4, 4);
    doc->m_strUnit[1] = "NM";
    // The unit is compared with its case: NM answers 0 and nm answers 1.
    EXPECT_EQ(window.view->OnColorCallback(0, 107), 0);
    doc->m_strUnit[1] = "nm";
    EXPECT_EQ(window.view->OnColorCallback(0, 107), 1);
    doc->m_strUnit[1] = "";
    VARIANT list;
    ::VariantInit(&list);
    // Operation 106 fills the variant with an array of 32-bit channel numbers that start at 1,
    // while the array is indexed from 0: element 0 holds 1 and element 2 holds 3. The caller owns
    // the array and frees it with VariantClear.
    EXPECT_EQ(window.view->OnColorCallback(reinterpret_cast<LONG_PTR>(&list), 106), 1);
    ASSERT_EQ(list.vt, VT_ARRAY | VT_I4);
    for (LONG i = 0; i < 3; ++i) {
        LONG v = 0;
        ::SafeArrayGetElement(list.parray, &i, &v);
        EXPECT_EQ(v, i + 1);
    }
    ::VariantClear(&list);
    EXPECT_EQ(window.view->OnColorCallback(0, 110), window.view->m_current[1]);
    // Operation 109 writes the port's mode through the address as an int, so the variable passed
    // must be at least that large.
    int mode = -1;
    window.view->OnColorCallback(reinterpret_cast<LONG_PTR>(&mode), 109);
    EXPECT_EQ(mode, vpm2DImage);
}

// 40 by 30 is 1200 pixels, below the 2000 needed, so the saturation stays 0. At 64 by 48 there are
// enough. Saturation is a percentage counted down from the top, so level 254 of 255 gives (1 - 254
// / 255) * 100, about 0.39.
TEST(ViewColorCallbacks, BrightSaturationFitCountsTheBrightestBytes)
{
    struct Case {
        int w, h;
        double saturation;
    };
    // Fewer than 2000 pixels: nothing to count. Else some bytes are 255: level 254.
    const Case cases[] = {{40, 30, 0.0}, {kW, kH, (1.0 - 254.0 / 255.0) * 100.0}};
    for (const Case& c : cases) {
        SchemeView s;
        s.window.Resize(c.w, c.h);
        // The fit counts bytes of the drawn picture, so the range is first fitted to the data.
        // Over the full 16-bit range the brightest byte would be about 12 and none would reach
        // 255.
        s.view()->OnColorCallback(-1, 2);
        SchemeView::Deliver();
        s.view()->OnBestSaturation(-1);
        double saturation = -1, dark = -1;
        s.Stretch(0)->get_Saturation(&saturation);
        s.Stretch(0)->get_DarkLevel(&dark);
        EXPECT_NEAR(saturation, c.saturation, 1e-9) << c.w;
        EXPECT_EQ(dark, 0.0);
    }
}

// For the 8-bit and 16-bit types the significant bits set the range: 12 bits give 0 to 4095
// unsigned and -2048 to 2047 signed. The floating types give the largest finite values of float
// and double, compared exactly.
TEST(ViewLimits, TheValueRangeOfEachPixelType)
{
    struct Case {
        int type, bits;
        double lo, hi;
    };
    const Case cases[] = {
        {ptWord, 12, 0, 4095},
        {ptChar, 8, -128, 127},
        {ptShort, 12, -2048, 2047},
        {ptDoubleword, 32, 0, 4294967295.0},
        {ptLong, 32, -2147483648.0, 2147483647.0},
        {ptFloat, 32, -3.4028234663852886e+38, 3.4028234663852886e+38},
        {ptDouble, 64, -1.7976931348623157e+308, 1.7976931348623157e+308},
    };
    for (const Case& c : cases) {
        DocPtr doc = MakeDoc(c.type, {c.bits, 1, 2, 2});
        ASSERT_TRUE(doc);
        double lo = 0, hi = 0;
        GetLimits(doc.get(), lo, hi);
        EXPECT_EQ(lo, c.lo) << c.type;
        EXPECT_EQ(hi, c.hi) << c.type;
    }
    // Type 10 is set on a bare document without sample data. GetLimits needs no data for it and
    // answers the range of a double.
    CLumwiseDoc complex;
    complex.m_nDataType = 10;
    double lo = 0, hi = 0;
    GetLimits(&complex, lo, hi);
    EXPECT_EQ(lo, -1.7976931348623157e+308);
    EXPECT_EQ(hi, 1.7976931348623157e+308);
    // The table is indexed by pixel type. The float entry equals FLT_EPSILON, but the double entry
    // is twice DBL_EPSILON, so the standard constant can't replace it.
    EXPECT_EQ(PixelTypeLimits[8].dResolution, 1.1920928955078125e-07);
    EXPECT_EQ(PixelTypeLimits[9].dResolution, 4.440892098500626e-16);
    EXPECT_EQ(PixelTypeLimits[3].dMin, -128.0);
}

// --- The colour-range page ---

struct PageWindow {
    // The order of these members matters: the window is built from the document and the page comes
    // from the window's view. On the way out the sheet goes first, while the view that supplied
    // the page still exists.
    DocPtr doc;
    ViewWindow window;
    CPropertySheet sheet{"View Settings"};
    CViewColor* page;
    // The document is moved out of the parameter first, so the later initialisers must use the
    // member; the parameter is empty by then.
    explicit PageWindow(DocPtr d)
        : doc(std::move(d)), window(doc.get(), kW, kH), page(window.view->ColorPage())
    {
        sheet.AddPage(page);
        sheet.Create(window.main);
    }
    // The sheet's window is taken down while the view and its page are still there. The handle is
    // null if the sheet was not created or is already closed.
    ~PageWindow()
    {
        if (sheet.m_hWnd)
            sheet.DestroyWindow();
    }
    // Sends the notification a control would send to its parent, synchronously, so its effects can
    // be read on the next line. It announces a change but doesn't make one: the tests set the
    // control's value or selection first.
    void Command(int id, int code) const
    {
        page->SendMessage(WM_COMMAND, MAKEWPARAM(id, code),
                          reinterpret_cast<LPARAM>(page->GetDlgItem(id)->m_hWnd));
    }
};

// Three byte channels: channel c holds 10 * (c + 1) + x.
DocPtr ByteDoc()
{
    // The channels overlap but start at different values: 10 to 73, 20 to 83 and 30 to 93. A
    // common fit therefore gives 10 to 93, and a fit per channel gives three different ranges.
    DocPtr doc = MakeDoc(ptByte, {8, 3, kW, kH});
    lw::test::ForEachSample(doc.get(), true,
                            [](BYTE* p, int c, int x, int, int, int) { *p = BYTE(10 * (c + 1) + x); });
    return doc;
}

// Drives the page as a user would and checks the view's map after each step, and the pixels after
// several. The steps build on each other: the fitted range, the dark level and the selected colour
// carry over to the next one.
TEST(ViewColorPage, TheEditsSetTheLevelsTheViewDraws)
{
    PageWindow p(ByteDoc());
    ASSERT_NE(p.page->m_hWnd, nullptr);
    CLumwiseView* view = p.window.view;
    ASSERT_EQ(view->m_nColorDepth, 24);
    EXPECT_EQ(p.page->m_colorMode.GetCurSel(), 1);
    Picture picture(kW, kH);
    p.window.Draw(picture);
    const int x = 20;
    EXPECT_EQ(Red(picture, x, 3), 10 + x); // channel 0 as red, 0 to 255
    // "Best Fit" takes the data's range 10 to 93: the red byte of 30 becomes (30 - 10) * 255 / 83.
    p.Command(IDC_COLOR_BEST_FIT, BN_CLICKED);
    EXPECT_EQ(view->m_docMap.m_aBlackLevel[0], 10.0);
    EXPECT_EQ(view->m_docMap.m_aSaturation[0], 93.0);
    p.window.Draw(picture);
    EXPECT_EQ(Red(picture, x, 3), int((10 + x - 10) * (255.0 / 83)));
    // The dark edit moved to 40: every channel ("All" in true colour) starts there.
    p.page->m_dark.SetValue(40);
    p.Command(IDC_COLOR_DARK_EDIT, 0);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(view->m_docMap.m_aBlackLevel[c], 40.0);
    p.window.Draw(picture);
    // Column 5 of channel 0 holds 15, below the new dark level of 40, so it is black.
    EXPECT_EQ(Red(picture, 5, 3), 0);
    // Gamma 2 on the red channel only.
    p.Command(IDC_COLOR_RED, BN_CLICKED);
    EXPECT_EQ(p.page->m_nSelected, IDC_COLOR_RED);
    p.page->m_gamma.SetValue(2.0);
    p.Command(IDC_COLOR_GAMMA_EDIT, 0);
    EXPECT_EQ(view->m_docMap.m_aGamma[0], 2.0); // red shows channel 0
    EXPECT_EQ(view->m_docMap.m_aGamma[1], 1.0);
    // "off" in the green box takes the green channel away.
    p.page->m_green.SetCurSel(0);
    p.Command(IDC_COLOR_GREEN_BOX, CBN_SELENDOK);
    EXPECT_EQ(view->m_docMap.m_aRgbChannel[1], -1);
    p.window.Draw(picture);
    EXPECT_EQ((picture.At(x, 3) >> 8) & 0xFF, 0u);
    // Update reads the view's state back into the controls. Entry 0 of a colour box is "off", so
    // channel 0 stands at entry 1, which is what the red box shows.
    p.page->Update();
    EXPECT_EQ(p.page->m_green.GetCurSel(), 0);
    EXPECT_EQ(p.page->m_red.GetCurSel(), 1);
    // "LUT" turns the view to 8-bit display: the channel and palette boxes show instead.
    p.page->m_colorMode.SetCurSel(0);
    p.Command(IDC_COLOR_MODE, CBN_SELENDOK);
    EXPECT_EQ(view->m_nColorDepth, 8);
    EXPECT_TRUE(p.page->m_channel.GetStyle() & WS_VISIBLE);
    EXPECT_FALSE(p.page->m_red.GetStyle() & WS_VISIBLE);
    // Red was selected before the switch. The red, green and blue choices have no meaning with one
    // palette, so the selection falls back to all channels.
    EXPECT_EQ(p.page->m_nSelected, IDC_COLOR_ALL);
    // "colored" picks the custom palette.
    p.page->m_palette.SetCurSel(1);
    p.Command(IDC_COLOR_LUT, CBN_SELENDOK);
    EXPECT_EQ(view->GetColor(), 0);
}

// The dark level must stay below the saturation, or the stretch would have no width. A dark level
// of 20 meeting a saturation of 20 moves the saturation to 21; at 255, where the saturation can't
// rise, the dark level ends at 254.
TEST(ViewColorPage, TheDarkLevelPushesTheSaturationOneStepUp)
{
    PageWindow p(ByteDoc());
    CLumwiseView* view = p.window.view;
    p.page->m_nSelected = IDC_COLOR_RED;
    view->m_docMap.m_aBlackLevel[0] = 10;
    view->m_docMap.m_aSaturation[0] = 20;
    // The edits get the full byte range first, so that the values set below lie inside it. The
    // handler is then called directly and reads its value from the edit.
    p.page->m_dark.SetRange(0, 255, 1);
    p.page->m_saturation.SetRange(0, 255, 1);
    p.page->m_dark.SetValue(20);
    p.page->OnCommandDark();
    EXPECT_EQ(view->m_docMap.m_aBlackLevel[0], 20.0);
    EXPECT_EQ(view->m_docMap.m_aSaturation[0], 21.0);
    // At the type's upper limit the dark level goes back below the saturation instead.
    view->m_docMap.m_aSaturation[0] = 255;
    p.page->m_saturation.SetValue(255);
    p.page->m_dark.SetValue(255);
    p.page->OnCommandDark();
    EXPECT_EQ(view->m_docMap.m_aBlackLevel[0], 254.0);
    EXPECT_EQ(view->m_docMap.m_aSaturation[0], 255.0);
}

TEST(ViewColorPage, WideningTheValueRange)
{
    PageWindow p(ByteDoc());
    CViewColor* page = p.page;
    page->m_dark.SetRange(0, 100, 1);
    page->m_saturation.SetRange(0, 100, 1);
    // Each press raises the top by half of the range's width: 100 becomes 150, then 225. The next
    // would be 337.5 and is cut to the byte limit of 255. The lower end stays at 0.
    for (double want : {150.0, 225.0, 255.0}) {
        page->OnButtonMoretop();
        EXPECT_EQ(page->m_saturation.GetHigher(), want);
        EXPECT_EQ(page->m_dark.GetLower(), 0.0);
    }
    // Half of an empty range is nothing, so growing by proportion would leave the button without
    // effect. The lower end moves by one step instead, from 50 to 49.
    page->m_dark.SetRange(50, 50, 1);
    page->m_saturation.SetRange(50, 50, 1);
    page->OnButtonMorebottom();
    EXPECT_EQ(page->m_dark.GetLower(), 49.0);
}

TEST(ViewColorPage, BestFitWithExplicitChannelPositionsFitsEveryChannel)
{
    PageWindow p(ByteDoc());
    // A scale of 0 on the channel axis changes what the best fit does: it fits each channel by
    // itself, giving 10 to 73, 20 to 83 and 30 to 93, and selects red instead of all channels.
    p.doc->m_dScale[1] = 0.0;
    p.page->OnBestFit();
    EXPECT_EQ(p.page->m_nSelected, IDC_COLOR_RED);
    CLumwiseView* view = p.window.view;
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(view->m_docMap.m_aBlackLevel[c], 10.0 * (c + 1)) << c;
        EXPECT_EQ(view->m_docMap.m_aSaturation[c], 10.0 * (c + 1) + kW - 1) << c;
    }
}

TEST(ViewColorPage, TheCurveOfOneChannel)
{
    PageWindow p(ByteDoc());
    CLumwiseView* view = p.window.view;
    view->m_docMap.m_aBlackLevel[2] = 10;
    view->m_docMap.m_aSaturation[2] = 20;
    view->m_docMap.m_aGamma[2] = 1;
    p.page->m_dark.SetRange(0, 255, 1);
    p.page->m_saturation.SetRange(0, 255, 1);
    // No device context is passed; the result is read from the page's own bitmap, which the call
    // fills. The bitmap stays locked while its bytes are read and has to be unlocked afterwards.
    p.page->DrawLut(nullptr, 2, 2);
    BITMAPINFO* bi = DIBLock(p.page->m_hColors);
    ASSERT_NE(bi, nullptr);
    const BYTE* red = DibData(bi); // the first stored row, the red byte
    // x runs 0 to 255 in steps of 255/256: 0 up to 10, 255 from 20 on.
    EXPECT_EQ(red[10 * 3 + 2], 0);
    EXPECT_EQ(red[21 * 3 + 2], 255);
    // Entry 16 stands for about 15.9, which is 59 percent of the way from 10 to 20, so the
    // straight curve gives about 151.
    EXPECT_GT(red[16 * 3 + 2], 100);
    DIBUnlock(p.page->m_hColors);
}

// A picture of the page for people, after a best fit of three channels.
TEST(ViewColorPage, PictureOfThePage)
{
    PageWindow p(ByteDoc());
    p.page->OnBestFit();
    p.page->Update();
    p.sheet.ShowWindow(SW_SHOW);
    p.sheet.UpdateWindow();
    lw::test::PumpUntil(lw::test::Settled());
    CWnd* curve = p.page->GetDlgItem(IDC_COLOR_CURVE);
    ASSERT_NE(curve, nullptr);
    // The curve stays owner-drawn whatever the dialog manager made of the default button.
    EXPECT_EQ(curve->GetStyle() & 0xF, DWORD(BS_OWNERDRAW));
    // Paints the curve at once, and the queue is pumped before the grab, so that the saved image
    // contains it.
    curve->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    lw::test::PumpUntil(lw::test::Settled());
    QWidget* widget = lw::WidgetOfWindow(p.sheet.m_hWnd);
    ASSERT_NE(widget, nullptr);
    const QImage image = widget->grab().toImage();
    // The environment variable chooses the folder for the picture. Unset or empty, it gives way to
    // the system's temporary folder.
    const char* dump = std::getenv("QZ_UI_DUMP");
    const std::filesystem::path folder = dump && *dump ? dump : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "view-color-page.png").string();
    ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG")) << path;
    std::printf("picture of the page: %s\n", path.c_str());
}

// --- The transmitted-light partner ---

struct Partnered {
    DocPtr main;
    DocPtr related;
    ViewWindow window;
    // The window is made before the partner is linked, so these tests cover a view that gains its
    // partner while open. The documents are moved into the members first, and the window and the
    // link use the members.
    Partnered(DocPtr m, DocPtr r) : main(std::move(m)), related(std::move(r)), window(main.get(), kW, kH)
    {
        main->AddRelatedTDDoc(related.get());
    }
    // Unlinks while both documents still exist. The members go after this body, the partner before
    // the main document, so the main one would otherwise be left pointing at a destroyed partner.
    ~Partnered() { main->RemoveRelatedTDDoc(related.get()); }
};

DocPtr Flat(BYTE value)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, kW, kH});
    lw::test::ForEachSample(doc.get(), true, [value](BYTE* p, int, int, int, int, int) { *p = value; });
    return doc;
}

// With a main picture of 0 and a partner of 255 the grey is simply the partner's share: 0.25 gives
// 63.75, rounded to 64, and 0.5 gives 127.5, rounded to 128. State 1 shows the main picture alone
// and state 2 the partner alone, both whatever the opacity is.
TEST(ViewRelated, ThePartnerBlendsUnderThePictureByItsOpacity)
{
    Partnered p(Flat(0), Flat(255));
    CLumwiseView* view = p.window.view;
    ASSERT_NE(view->m_pRelatedPort, nullptr);
    ASSERT_NE(view->m_pRelatedStretches, nullptr);
    struct Case {
        int state;
        double alpha;
        uint32_t grey;
    };
    const Case cases[] = {{0, 0.25, 64}, {0, 0.5, 128}, {0, 1.0, 255}, {1, 0.25, 0}, {2, 0.25, 255}};
    for (const Case& c : cases) {
        // Operation 200 takes the opacity as a whole percentage, so 0.25 is passed as 25.
        // Operation 201 takes the state itself.
        view->OnColorCallback(LONG_PTR(c.alpha * 100), 200);
        view->OnColorCallback(c.state, 201);
        EXPECT_EQ(view->m_nAlphaState, c.state);
        Picture picture(kW, kH);
        p.window.Draw(picture);
        EXPECT_EQ(picture.At(kW / 2, kH / 2), c.grey * 0x010101u) << c.state << " " << c.alpha;
    }
    // The cases leave the opacity at 0.25, so the 0.5 read here comes from giving a mode outside
    // those used above.
    view->SetAlphaBlending(7);
    EXPECT_EQ(view->GetAlpha(), 0.5);
}

// Printed, the partner blends in as on the screen: alone with state 2, absent with 1, blended by
// its opacity otherwise.
TEST(ViewRelated, APrintBlendsThePartnerAsThePaintDoes)
{
    Partnered p(Flat(0), Flat(255));
    CLumwiseView* view = p.window.view;
    ASSERT_NE(view->m_pRelatedPort, nullptr);
    view->OnColorCallback(50, 200);
    for (const auto& [state, grey] :
         {std::pair{0, 128u}, std::pair{3, 128u}, std::pair{1, 0u}, std::pair{2, 255u}}) {
        view->OnColorCallback(state, 201);
        Picture paper(kW, kH);
        // The paper starts in magenta, which is none of the expected greys. A print that leaves
        // the pixel untouched fails for each state, even where black is expected.
        std::fill(paper.bits, paper.bits + size_t(paper.width) * paper.height, 0x00FF00FFu);
        view->m_pPort->Print(&paper.dc, nullptr);
        EXPECT_EQ(paper.At(kW / 2, kH / 2), grey * 0x010101u) << state;
    }
}

TEST(ViewRelated, TheClipAreaChangesOnceWhenTheViewIsPartlyCovered)
{
    DocPtr doc = Flat(10);
    ViewWindow window(doc.get(), kW, kH);
    CLumwiseView* view = window.view;
    // A look compares the visible area with the one remembered and then remembers the new one, so
    // asking uses the answer up. That is why the calls come in pairs: changed, then unchanged.
    EXPECT_TRUE(view->IsClipAreaChanged()) << "the first look";
    EXPECT_FALSE(view->IsClipAreaChanged());
    CWnd* client = window.child->GetParent();
    CRect r;
    view->GetWindowRect(&r);
    // The cover is a child of the window that holds the view's frame, so its position is given in
    // that window's coordinates and the view's screen rectangle has to be converted.
    client->ScreenToClient(&r);
    CWnd cover;
    ASSERT_TRUE(cover.Create(nullptr, "cover", WS_CHILD | WS_VISIBLE,
                             CRect(r.left + 10, r.top + 10, r.left + 40, r.top + 40), client, 77));
    // The cover must lie above the view's frame to hide part of it. Below it, the view's visible
    // area would not change.
    cover.SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_TRUE(view->IsClipAreaChanged());
    EXPECT_FALSE(view->IsClipAreaChanged());
    cover.ShowWindow(SW_HIDE);
    EXPECT_TRUE(view->IsClipAreaChanged());
    EXPECT_FALSE(view->IsClipAreaChanged());
    cover.DestroyWindow();
}

TEST(ViewRelated, ThePartnersPortComesAndGoesItsStretchesStay)
{
    DocPtr main = Flat(10), related = Flat(200);
    ViewWindow window(main.get(), kW, kH);
    CLumwiseView* view = window.view;
    EXPECT_EQ(view->m_pRelatedPort, nullptr);
    main->AddRelatedTDDoc(related.get());
    EXPECT_NE(view->m_pRelatedPort, nullptr);
    IChannelStretchCollection* stretches = view->m_pRelatedStretches;
    EXPECT_NE(stretches, nullptr);
    main->RemoveRelatedTDDoc(related.get());
    EXPECT_EQ(view->m_pRelatedPort, nullptr);
    // The same collection survives the unlinking, so stretch settings made for the partner are
    // still there if it is linked again.
    EXPECT_EQ(view->m_pRelatedStretches, stretches);
    Picture picture(kW, kH);
    window.Draw(picture);
    EXPECT_EQ(picture.At(kW / 2, kH / 2), 10u * 0x010101u);
}

// A multi-channel scheme (index 0) and a single-channel one (index 1) showing "false-color".
CComPtr<IColorSchemeCollection> MultiAndSingle()
{
    // Two such collections let a test switch a document between the two kinds of scheme by index
    // alone. If the map's name is not found, the scheme keeps the map it had; the test that uses
    // this checks the name.
    CComPtr<IColorSchemeCollection> schemes = TwoColourSchemes();
    CComPtr<ISingleColorScheme> single = MakeInstance<ISingleColorScheme>(CLSID_SingleColorScheme);
    schemes->AddItem(single);
    schemes->put_ChannelCount(1);
    schemes->put_ViewCount(1);
    CComPtr<ISingleChannelColorMapLibrary> library =
        MakeInstance<ISingleChannelColorMapLibrary>(CLSID_SingleChannelColorMapLibrary);
    LONG at = -1;
    library->FindItemByName(CComBSTR("false-color"), &at);
    CComPtr<ISingleChannelColorMap> map;
    library->get_Item(at, &map);
    CComPtr<IViewColorScheme> view;
    single->GetViewColorScheme(0, -1, &view);
    if (view && map)
        view->put_Map(map);
    return schemes;
}

// Follows the chain from scheme to view scheme to map to name. The index must be valid, because
// the scheme is used unchecked; a later link that is null yields an empty name.
CString MapName(IColorSchemeCollection* schemes, LONG index)
{
    CComPtr<IColorScheme> scheme;
    schemes->get_Item(index, &scheme);
    CComPtr<IViewColorScheme> view;
    scheme->GetViewColorScheme(0, -1, &view);
    CComPtr<IChannelColorMap> map;
    if (view)
        view->get_Map(&map);
    CComBSTR name;
    if (map)
        map->get_Name(&name);
    return CString(name);
}

// A channel chosen in one view is a colour change for every view: the others render again too
// (the tiled port keeps its tiles until it is told).
TEST(ViewColorCallbacks, AChannelChangeRendersTheOtherViewsAgain)
{
    DocPtr doc = MakeDoc(ptWord, {16, 2, 8, 8, 2});
    CComPtr<IColorSchemeCollection> schemes =
        MakeInstance<IColorSchemeCollection>(CLSID_ColorSchemeCollection);
    CComPtr<ISingleColorScheme> single = MakeInstance<ISingleColorScheme>(CLSID_SingleColorScheme);
    ASSERT_TRUE(doc && schemes && single);
    schemes->AddItem(single);
    schemes->put_ChannelCount(2);
    schemes->put_ViewCount(1);
    // The active scheme is shared by the document's views, which is what makes a channel chosen in
    // the first view matter to the second.
    schemes->put_ShareActiveScheme(DocumentShareColorScheme);
    CComPtr<ISingleChannelColorMapLibrary> library =
        MakeInstance<ISingleChannelColorMapLibrary>(CLSID_SingleChannelColorMapLibrary);
    LONG at = -1;
    library->FindItemByName(CComBSTR("grey-scale"), &at);
    CComPtr<ISingleChannelColorMap> map;
    library->get_Item(at, &map);
    CComPtr<IViewColorScheme> shared;
    single->GetViewColorScheme(0, -1, &shared);
    ASSERT_TRUE(map && shared);
    shared->put_Map(map);
    doc->put_ColorSchemes(schemes);
    ViewWindow first(doc.get(), kW, kH), second(doc.get(), kW, kH);
    second.view->SetViewPort(ViewPortMode(4));
    ASSERT_EQ(second.view->m_nPort, 4);
    ASSERT_EQ(second.view->m_current[1], 1);
    SchemeView::Deliver();
    auto shown = [&] {
        Picture picture(kW, kH);
        second.Draw(picture);
        std::vector<uint32_t> pixels;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                pixels.push_back(picture.At(x, y));
        return pixels;
    };
    const std::vector<uint32_t> before = shown();
    // Channel 1 changes unannounced; only a new render of the second view can show it.
    lw::test::ForEachSample(doc.get(), true, [](BYTE* p, int c, int, int, int, int) {
        if (c == 1) {
            const uint16_t v = 65535;
            std::memcpy(p, &v, sizeof v);
        }
    });
    // Shows that the second view really draws from kept tiles. If a plain draw read the samples
    // again, the difference expected at the end would prove nothing about the channel change.
    ASSERT_EQ(shown(), before);
    ASSERT_TRUE(first.view->SetCurrent(1, 0, TRUE, -1));
    SchemeView::Deliver();
    EXPECT_NE(shown(), before);
}

TEST(ViewRelated, ThePartnersSchemeFollowsTheMainOne)
{
    DocPtr main = Flat(10), related = Flat(200);
    CComPtr<IColorSchemeCollection> mainSchemes = MultiAndSingle(), relatedSchemes = MultiAndSingle();
    main->put_ColorSchemes(mainSchemes);
    related->put_ColorSchemes(relatedSchemes);
    // The two documents start on different schemes, so linking has something to change: the
    // partner must move from 0 to 1. It also gets the grey map, while the main document keeps its
    // own.
    mainSchemes->put_ActiveColorSchemeIndex(0, 1);
    relatedSchemes->put_ActiveColorSchemeIndex(0, 0);
    ViewWindow window(main.get(), kW, kH);
    main->AddRelatedTDDoc(related.get());
    // A single-channel main picture, pseudo-coloured: the partner shows grey.
    LONG active = -1;
    relatedSchemes->get_ActiveColorSchemeIndex(0, &active);
    EXPECT_EQ(active, 1);
    EXPECT_STREQ(MapName(relatedSchemes, 1), "grey-scale");
    EXPECT_STREQ(MapName(mainSchemes, 1), "false-color");
    // A multi-channel main picture: the partner's multi-channel scheme.
    mainSchemes->put_ActiveColorSchemeIndex(0, 0);
    window.view->SyncRelatedScheme(FALSE);
    relatedSchemes->get_ActiveColorSchemeIndex(0, &active);
    EXPECT_EQ(active, 0);
    main->RemoveRelatedTDDoc(related.get());
}

// The remembered page index tells a partner that left while its page was in front from one that
// left unseen. The first stores the page's index and the second -1, and linking again brings the
// page to the front when an index is stored.
TEST(ViewRelated, ThePartnersPageComesBackWhenItWasShown)
{
    lw::test::Workbench bench;
    DocPtr main = Flat(10), related = Flat(200);
    CLumwiseView* view = bench.Open(main.get());
    ASSERT_NE(view, nullptr);
    view->SetActive(TRUE);
    const int pages = bench.Sheet()->GetPageCount();
    main->AddRelatedTDDoc(related.get());
    ASSERT_NE(view->m_pTransmittedPage, nullptr);
    EXPECT_EQ(view->m_pTransmittedPage->m_nMode, view->m_nAlphaState);
    const int index = bench.Sheet()->GetPageIndex(view->m_pTransmittedPage);
    ASSERT_GE(index, 0);
    EXPECT_EQ(bench.Sheet()->GetPageCount(), pages + 1);
    // Not shown: it leaves without a place to come back to.
    main->RemoveRelatedTDDoc(related.get());
    EXPECT_EQ(view->m_pTransmittedPage, nullptr);
    EXPECT_EQ(view->m_nRelatedPageIndex, -1);
    EXPECT_EQ(bench.Sheet()->GetPageCount(), pages);
    // Shown: the page is the active one again when the partner returns.
    main->AddRelatedTDDoc(related.get());
    bench.Sheet()->SetActivePage(view->m_pTransmittedPage);
    const int shown = bench.Sheet()->GetActiveIndex();
    main->RemoveRelatedTDDoc(related.get());
    EXPECT_EQ(view->m_nRelatedPageIndex, shown);
    // Another page is put in front before the partner returns. Otherwise the sheet could still
    // stand at the old index by chance and the check below would prove little.
    bench.Sheet()->SetActivePage(0);
    main->AddRelatedTDDoc(related.get());
    EXPECT_EQ(bench.Sheet()->GetActiveIndex(), shown);
    EXPECT_EQ(bench.Sheet()->GetPage(shown), view->m_pTransmittedPage);
    // The blend mode reaches the page.
    view->SetAlphaBlending(2);
    EXPECT_EQ(view->m_pTransmittedPage->m_nMode, 2);
    main->RemoveRelatedTDDoc(related.get());
    view->SetActive(FALSE);
}

// A picture for people: a horizontal ramp with a vertical ramp partner blended half and half.
TEST(ViewRelated, ScreenshotOfABlendedPartner)
{
    DocPtr main = MakeDoc(ptByte, {8, 1, 256, 192});
    DocPtr related = MakeDoc(ptByte, {8, 1, 256, 192});
    lw::test::ForEachSample(main.get(), true, [](BYTE* p, int, int x, int, int, int) { *p = BYTE(x); });
    lw::test::ForEachSample(related.get(), true,
                            [](BYTE* p, int, int, int y, int, int) { *p = BYTE((y / 24) % 2 ? 255 : 0); });
    ViewWindow window(main.get(), 256, 192);
    main->AddRelatedTDDoc(related.get());
    window.view->OnColorCallback(50, 200);
    window.view->SetAlphaBlending(0);
    window.view->SetColor(0); // the rainbow palette for the main picture
    Picture picture(256, 192);
    window.Draw(picture);
    const char* dump = std::getenv("QZ_UI_DUMP");
    const std::filesystem::path folder = dump && *dump ? dump : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "blended-partner-view.png").string();
    ASSERT_TRUE(picture.SavePng(path)) << path;
    std::printf("picture of the view: %s\n", path.c_str());
    // The bands of the partner show through: a light band is brighter than the dark one below.
    const uint32_t light = picture.At(100, 30), dark = picture.At(100, 5);
    EXPECT_GT(light & 0xFF, dark & 0xFF);
    main->RemoveRelatedTDDoc(related.get());
}

} // namespace
