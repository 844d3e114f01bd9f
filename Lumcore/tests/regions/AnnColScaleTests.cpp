// The colour legend: its size, the single-channel bar and title, the multi-channel cells and their
// axis texts, printing at a scale, its text line, and the array element texts it reads.

#include "AnnotationTestUtil.h"

#include "AnnColScale.h"
#include "AnnotationKinds.h"
#include "Axis.h"
#include "SafeArrayString.h"

#include "com/safearray.h"
#include "mfc/CPaintDC.h"

#include <string>

namespace
{

using lw::test::AnnotationViewTest;
using lw::test::MakeInstance;
using lw::test::Picture;

// A cursor starts with its counters at 0, and counters[0] is an offset from the first element, not
// a SAFEARRAY index: the first array has lower bound 1, yet counter 0 reads the element stored at
// index 1. Whatever the element type, the text comes back as a string, and an element that cannot
// be read gives a string of length 0.
TEST(SafeArrayText, ElementsOfEveryKindAsText)
{
    // Strings.
    SAFEARRAY* names = SafeArrayCreateVector(VT_BSTR, 1, 2);
    LONG i = 1;
    BSTR a = SysAllocString(u"GFP");
    SafeArrayPutElement(names, &i, a);
    // SafeArrayPutElement stored its own copy of the string, so this one is still ours to free.
    SysFreeString(a);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_BSTR;
    v.parray = names;
    lw::SafeArrayCursor cursor(v);
    ASSERT_FALSE(cursor.IsEmpty());
    EXPECT_EQ(cursor.Count(0), 2);
    EXPECT_STREQ(static_cast<const char*>(GetSafeArrayString(cursor)), "GFP");
    cursor.counters[0] = 1;
    EXPECT_EQ(GetSafeArrayString(cursor).length(), 0u); // an empty element
    cursor.counters[0] = 5;
    EXPECT_EQ(GetSafeArrayString(cursor).length(), 0u); // past the end
    // By reference.
    VARIANT byRef;
    VariantInit(&byRef);
    byRef.vt = VT_ARRAY | VT_BSTR | VT_BYREF;
    // The by-reference variant only points at the local variable names and does not own the array.
    // That is why v alone is cleared below, after both cursors have been read.
    byRef.pparray = &names;
    lw::SafeArrayCursor second(byRef);
    EXPECT_STREQ(static_cast<const char*>(GetSafeArrayString(second)), "GFP");
    VariantClear(&v);

    // Numbers are converted.
    SAFEARRAY* numbers = SafeArrayCreateVector(VT_I4, 0, 1);
    LONG zero = 0, value = 488;
    SafeArrayPutElement(numbers, &zero, &value);
    // VariantClear destroyed the previous array and left v empty, so it can take over the next
    // one; from here on v owns numbers.
    v.vt = VT_ARRAY | VT_I4;
    v.parray = numbers;
    EXPECT_STREQ(static_cast<const char*>(GetSafeArrayString(lw::SafeArrayCursor(v))), "488");
    VariantClear(&v);

    // Variants.
    SAFEARRAY* mixed = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    VARIANT element;
    VariantInit(&element);
    element.vt = VT_R8;
    element.dblVal = 2.5;
    // The element is copied into the array, and a double holds no resource, so element itself
    // needs no clearing.
    SafeArrayPutElement(mixed, &zero, &element);
    v.vt = VT_ARRAY | VT_VARIANT;
    v.parray = mixed;
    EXPECT_STREQ(static_cast<const char*>(GetSafeArrayString(lw::SafeArrayCursor(v))), "2.5");
    VariantClear(&v);

    // No array at all.
    VARIANT none;
    VariantInit(&none);
    none.vt = VT_I4;
    // Without the VT_ARRAY flag the cursor counts as empty, and asking it for text is still
    // allowed.
    EXPECT_TRUE(lw::SafeArrayCursor(none).IsEmpty());
    EXPECT_EQ(GetSafeArrayString(lw::SafeArrayCursor(none)).length(), 0u);
}

class AnnColScaleTest : public AnnotationViewTest
{
  protected:
    // Measured on the view's own device context, because the extent depends on the fonts there;
    // the tests derive their expected sizes from it instead of fixing pixel numbers.
    CSize Extent() const
    {
        CClientDC dc(view);
        return CAxis::GetExtent(&dc, 1, 1.0);
    }
    // The document shown through a scheme: a single-channel one (index 1) or hues (index 0).
    void UseSchemes(lw::test::DocPtr& d, CLumwiseView* v, bool single, std::initializer_list<LONG> hues)
    {
        CComPtr<IColorSchemeCollection> schemes = lw::test::HueSchemes(hues);
        CComPtr<ISingleColorScheme> s = MakeInstance<ISingleColorScheme>(CLSID_SingleColorScheme);
        // Appended behind the hue scheme, which is what gives the single-channel scheme index 1 in
        // the choice below.
        schemes->AddItem(s);
        // The number of hues doubles as the channel count, so callers that want the single scheme
        // still pass one hue.
        schemes->put_ChannelCount(LONG(hues.size()));
        schemes->put_ViewCount(1);
        schemes->put_ActiveColorSchemeIndex(0, single ? 1 : 0);
        d->put_ColorSchemes(schemes);
        v->Invalidate(TRUE);
    }
};

TEST_F(AnnColScaleTest, ALegendHasRoomForItsAxisAndNeverShrinks)
{
    auto* legend = new CAnnColScale(view, CPoint(10, 10));
    const CSize extent = Extent();
    EXPECT_GE(legend->m_rect.Width(), extent.cx + 20);
    EXPECT_GE(legend->m_rect.Height(), extent.cy + 20);
    // Both sides are forced to 5 pixels, below the minimum of axis extent plus 20, so AdjustSize
    // has to bring each back to exactly that minimum.
    legend->m_rect.right = legend->m_rect.left + 5;
    legend->m_rect.bottom = legend->m_rect.top + 5;
    legend->AdjustSize();
    EXPECT_EQ(legend->m_rect.Size(), CSize(extent.cx + 20, extent.cy + 20));
    // A width above the minimum is kept: AdjustSize raises sides that are too small but does not
    // pull a larger one back.
    legend->m_rect.right = legend->m_rect.left + 400;
    legend->AdjustSize();
    EXPECT_EQ(legend->m_rect.Width(), 400);
    delete legend;
}

// Placed at a point, the legend holds its axis title, labels and channel title: nothing of it
// is painted outside its box.
TEST_F(AnnColScaleTest, APlacedLegendHoldsItsTitleAndScale)
{
    doc->m_strLabel[0] = "lifetime";
    doc->m_strUnit[0] = "ns";
    UseSchemes(doc, view, true, {0});
    CRect client;
    view->GetClientRect(&client);
    Picture without(client.Width(), client.Height());
    // The reference picture has to be drawn before the legend is created; the pixel comparison
    // below depends on it.
    window->Draw(without);
    auto* legend = new CAnnColScale(view, CPoint(40, 12));
    CClientDC dc(view);
    // The title's text width is compared with the legend's height, since the title runs along the
    // vertical side; half an axis extent of that height is not available to it.
    EXPECT_GE(legend->m_rect.Height() - Extent().cy / 2, dc.GetTextExtent("lifetime (ns)").cx);
    const CRect box = legend->m_rect;
    // A box reaching below the client area would be cut off in the pictures, and the comparison
    // would then say nothing about its lower part.
    ASSERT_LE(box.bottom, client.bottom);
    Picture with(client.Width(), client.Height());
    SaveView("legend-placed", with);
    int outside = 0;
    for (int y = 0; y < client.Height(); ++y)
        for (int x = 0; x < client.Width(); ++x)
            if (!box.PtInRect(CPoint(x, y)) && with.At(x, y) != without.At(x, y))
                ++outside;
    EXPECT_EQ(outside, 0) << "pixels painted outside the legend's box " << box.left << "," << box.top << ","
                          << box.right << "," << box.bottom;
    delete legend;
}

// The channel passed in is zero-based. With a scale set, the value shown is origin + channel *
// scale / channel count: 400 + 1 * 200 / 2 gives 500, and 0 + 1 * 1.0 / 2 gives 0.5. With scale 0
// and no names or positions, channel 1 is shown as the number 2.
TEST_F(AnnColScaleTest, ChannelTitles)
{
    lw::test::DocPtr two = lw::test::MakeDoc(ptByte, {8, 2, 32, 24});
    lw::test::ViewWindow shown(two.get(), 128, 96);
    auto* legend = new CAnnColScale(shown.view, CPoint(4, 4));
    struct Case {
        const char* label;
        const char* unit;
        double origin, scale;
        int channel;
        const char* title;
    } cases[] = {
        {"ch", "channels", 0, 1.0, 1, " 0.5 "},
        {"channel", "au", 400, 200, 0, " 400 "},
        {"lambda", "nm", 400, 200, 1, "lambda 500 nm"},
        {"ch", "", 0, 0, 1, " 2 "}, // neither names nor positions: the number
    };
    for (const Case& c : cases) {
        two->m_strLabel[1] = c.label;
        two->m_strUnit[1] = c.unit;
        two->m_dOrigin[1] = c.origin;
        two->m_dScale[1] = c.scale;
        EXPECT_STREQ(legend->ChannelTitle(c.channel), c.title) << c.label;
    }
    // The last case left the scale at 0 and the unit empty, so the names, and later the positions,
    // are what the title can draw on.
    two->m_aPositionText[1].Add("GFP");
    two->m_aPositionText[1].Add("RFP");
    EXPECT_STREQ(legend->ChannelTitle(1), " RFP ");
    // The names are removed first so that the title has to come from the positions.
    two->m_aPositionText[1].RemoveAll();
    two->m_aPosition[1].Add(488.0f);
    two->m_aPosition[1].Add(561.0f);
    EXPECT_STREQ(legend->ChannelTitle(1), " 561 ");
    delete legend;
}

TEST_F(AnnColScaleTest, MultiChannelAxisTexts)
{
    lw::test::DocPtr two = lw::test::MakeDoc(ptByte, {8, 2, 32, 24});
    lw::test::ViewWindow shown(two.get(), 128, 96);
    auto* legend = new CAnnColScale(shown.view, CPoint(4, 4));
    CArray<double, double> positions;
    CStringArray names;
    CString title, unit;
    // Without units: the channel numbers.
    shown.view->m_nUseUnits = 0;
    legend->ChannelTicks(positions, names, title, unit);
    ASSERT_EQ(positions.GetSize(), 2);
    EXPECT_DOUBLE_EQ(positions[1], 2);
    EXPECT_STREQ(title, "channel");
    // With units and a regular axis: origin + i * scale / n.
    shown.view->m_nUseUnits = 1;
    two->m_strLabel[1] = "lambda";
    two->m_strUnit[1] = "nm";
    two->m_dOrigin[1] = 500;
    two->m_dScale[1] = 100;
    // The same arrays and strings are passed again: still two positions afterwards means that the
    // call replaces earlier contents instead of appending. Channel 1 lies at 500 + 1 * 100 / 2 =
    // 550.
    legend->ChannelTicks(positions, names, title, unit);
    ASSERT_EQ(positions.GetSize(), 2);
    EXPECT_DOUBLE_EQ(positions[0], 500);
    EXPECT_DOUBLE_EQ(positions[1], 550);
    EXPECT_STREQ(title, "lambda");
    EXPECT_STREQ(unit, "nm");
    // An irregular axis with fewer positions and names than channels counts as without units.
    two->m_dScale[1] = 0;
    legend->ChannelTicks(positions, names, title, unit);
    EXPECT_STREQ(title, "channel");
    delete legend;
}

TEST_F(AnnColScaleTest, TheTextLineReadsBack)
{
    const AnnotationKind* kind = FindAnnotationKind("ColorLegend");
    ASSERT_NE(kind, nullptr);
    // The factory gets the fields without the kind's name: channel, left, top, right, bottom,
    // separated by tabs. GetInfo puts the name in front, and the type name differs from it.
    auto* legend = dynamic_cast<CAnnColScale*>(kind->make(view, "2\t10\t20\t200\t300"));
    ASSERT_NE(legend, nullptr);
    EXPECT_EQ(legend->m_rect, CRect(10, 20, 200, 300));
    EXPECT_DOUBLE_EQ(legend->m_editChannel.GetValue(), 2);
    EXPECT_STREQ(legend->GetInfo(), "ColorLegend\t2\t10\t20\t200\t300");
    EXPECT_STREQ(legend->GetTypeName(), "ColorScale");
    delete legend;
    // Fewer than five numbers: the default box at (0, 0), grown, and channel 1.
    auto* short_ = dynamic_cast<CAnnColScale*>(kind->make(view, "2\t10\t20"));
    ASSERT_NE(short_, nullptr);
    EXPECT_EQ(short_->m_rect.TopLeft(), CPoint(0, 0));
    EXPECT_EQ(short_->m_rect.Width(), Extent().cx + 20);
    EXPECT_DOUBLE_EQ(short_->m_editChannel.GetValue(), 1);
    delete short_;
}

TEST_F(AnnColScaleTest, TheSingleChannelBarRunsFromTheHighestEntryAtTheTop)
{
    UseSchemes(doc, view, true, {0});
    auto* legend = new CAnnColScale(view, CPoint(20, 10));
    legend->m_rect.right = legend->m_rect.left + Extent().cx + 30;
    legend->m_rect.bottom = legend->m_rect.top + 160;
    CRect client;
    view->GetClientRect(&client);
    Picture picture(client.Width(), client.Height());
    SaveView("legend-single", picture);
    // Five pixels inside the right edge lies on the bar, clear of the axis to its left.
    const int x = legend->m_rect.right - 5;
    // The bar ends half an axis extent above the box's bottom, so the lower sample is taken 2
    // pixels above that end. The low byte of a pixel is blue: high at the top, near zero at the
    // bottom.
    const uint32_t top = picture.At(x, legend->m_rect.top + 1),
                   bottom = picture.At(x, legend->m_rect.bottom - Extent().cy / 2 - 2);
    EXPECT_GT(top & 0xFF, 200u) << std::hex << top;
    EXPECT_LT(bottom & 0xFF, 50u) << std::hex << bottom;
    delete legend;
}

TEST_F(AnnColScaleTest, MultiChannelCellsInTheChannelsColours)
{
    lw::test::DocPtr two = lw::test::MakeDoc(ptByte, {8, 2, 32, 24});
    lw::test::ViewWindow shown(two.get(), 200, 200);
    UseSchemes(two, shown.view, false, {0, 80});
    auto* legend = new CAnnColScale(shown.view, CPoint(10, 10));
    legend->m_rect.right = legend->m_rect.left + 120;
    legend->m_rect.bottom = legend->m_rect.top + 120;
    shown.view->TrackSetFocus(legend, false);
    Picture picture(200, 200);
    shown.Draw(picture);
    EXPECT_TRUE(picture.SavePng(lw::test::PictureFile("legend-multi")));
    // The box is 120 high and holds two cells, so 20 pixels from the top and 20 from the bottom
    // fall well inside the first and the second.
    const uint32_t first = picture.At(legend->m_rect.right - 5, legend->m_rect.top + 20);
    const uint32_t second = picture.At(legend->m_rect.right - 5, legend->m_rect.bottom - 20);
    EXPECT_GT((first >> 16) & 0xFF, 200u) << std::hex << first; // red above
    EXPECT_LT(first & 0xFF, 60u) << std::hex << first;
    EXPECT_GT((second >> 8) & 0xFF, 150u) << std::hex << second; // green below
    // Printed at half the size: the cells at half their place, the axis on white.
    shown.view->m_printRect[2] = 100;
    shown.view->m_printRect[3] = 100;
    Picture page(200, 200);
    // On a black page, white at the axis proves that the legend painted its own background, and
    // untouched pixels read 0.
    page.dc.PatBlt(0, 0, 200, 200, BLACKNESS);
    legend->OnViewPrint(&page.dc, nullptr);
    EXPECT_EQ(page.At(6, 30), 0xFFFFFFu);                  // the axis area, white
    EXPECT_GT((page.At(62, 15) >> 16) & 0xFF, 200u);       // the first cell
    EXPECT_EQ(page.At(legend->m_rect.right - 5, 150), 0u); // nothing at full size
    delete legend;
}

TEST_F(AnnColScaleTest, ThePageAsAPicture)
{
    auto* legend = new CAnnColScale(view, CPoint(10, 10));
    SavePage(legend, "Color Legend", "legend-page");
    delete legend;
}

} // namespace
