// The ruler on an offscreen view: lengths in calibrated units, rounding and fixed sizes, bar and
// arrow sizes, the label, the text line, dragging by the start, printing and the page.

#include "../../res/resource.h"
#include "AnnotationTestUtil.h"
#include "UiTestUtil.h"

#include "AnnRuler.h"
#include "AnnotationKinds.h"
#include "SpotText.h"
#include "VkSi.h"

#include "mfc/CPrintInfo.h"

#include "win32/appprofile.h"

#include <cmath>
#include <string>

namespace
{

using lw::test::AnnotationViewTest;
using lw::test::Picture;

class AnnRulerTest : public AnnotationViewTest
{
  protected:
    void SetUp() override
    {
        AnnotationViewTest::SetUp();
        // 0.5 um per pixel on x and y.
        Calibrate(2, "x", "um", 32.0);
        Calibrate(3, "y", "um", 24.0);
    }
    // Sets the extent of the whole axis, not of one pixel: 32 um over 64 columns makes 0.5 um per
    // column. The origin is put at zero.
    void Calibrate(int axis, const char* label, const char* unit, double scale) const
    {
        doc->m_strLabel[axis] = label;
        doc->m_strUnit[axis] = unit;
        doc->m_dScale[axis] = scale;
        doc->m_dOrigin[axis] = 0;
    }
    // A ruler from one data index to another.
    CAnnRuler* Ruler(CPoint from, CPoint to) const
    {
        auto* ruler = new CAnnRuler(view, 0, 0);
        // The rectangle is kept unnormalised: top left is the start and bottom right the end, even
        // when the end lies to the left or above.
        ruler->m_rect = CRect(At(from.x, from.y), At(to.x, to.y));
        // m_strDistance and the size factor are not worked out from m_rect until this call, so a
        // test that changes the rectangle has to call it again.
        ruler->UpdateDistance();
        return ruler;
    }
    // Builds the expected text with the same formatter as the ruler, so these tests pin down the
    // length and not how numbers are written.
    static std::string Si(double value, const char* unit)
    {
        return std::string(CFSi(value, value, unit, ' ', 0));
    }
};

TEST_F(AnnRulerTest, BarAndArrowSizesFollowTheWeight)
{
    // Half the bar's width in pixels for weights 0 to 4.
    const int half[] = {2, 3, 4, 6, 9};
    auto* ruler = new CAnnRuler(view, 10, 10);
    for (int weight = 0; weight <= 4; ++weight) {
        EXPECT_EQ(CAnnRuler::HalfWidth(weight), half[weight]);
        ruler->m_nWeight = weight;
        ruler->m_nArrowStyle = 0;
        // On a long ruler the arrow is four half-widths long, from 8 at weight 0 to 36 at weight
        // 4.
        EXPECT_EQ(ruler->ArrowLength(1000), 4 * half[weight]); // the arrow half-width
    }
    // A third of 30 is less than 16: the arrows of a 30-pixel ruler at both ends are 10 long.
    ruler->m_nWeight = 2;
    ruler->m_nArrowStyle = 2;
    // Weight 2 would give 4 * 4 = 16, but with an arrow at both ends each may take only a third of
    // the length: 30 / 3 = 10.
    EXPECT_EQ(ruler->ArrowLength(30), 10);
    ruler->m_nArrowStyle = 1;
    // With an arrow at one end the limit is half the length: 30 / 2 = 15, still below 16.
    EXPECT_EQ(ruler->ArrowLength(30), 15);
    delete ruler;
}

TEST_F(AnnRulerTest, LengthsInCalibratedUnits)
{
    // At 0.5 um per pixel 10 columns are 5 um. The diagonal goes 6 across and 8 down, so 3 um and
    // 4 um give 5 um; with units off the same ruler reads 10 pixels. Drawing it backwards gives no
    // negative length.
    struct Case {
        const char* name;
        CPoint from, to;
        double xScale; // extent of x
        const char* xUnit;
        int useUnits;
        std::string expected;
    } cases[] = {
        {"horizontal", {2, 3}, {12, 3}, 32.0, "um", 1, "x,y:" + Si(5.0, "um")},
        {"vertical", {5, 2}, {5, 22}, 32.0, "um", 1, "x,y:" + Si(10.0, "um")},
        {"diagonal", {1, 1}, {7, 9}, 32.0, "um", 1, "x,y:" + Si(5.0, "um")},
        {"backwards", {12, 3}, {2, 3}, 32.0, "um", 1, "x,y:" + Si(5.0, "um")},
        {"pixels", {1, 1}, {7, 9}, 32.0, "um", 0, "x,y:" + Si(10.0, "")},
        // An irregular axis counts one unit per pixel.
        {"zero scale", {2, 3}, {12, 3}, 0.0, "um", 1, "x,y:" + Si(10.0, "um")},
        {"other units", {2, 3}, {12, 7}, 32.0, "mm", 1, "x:10 mm, y:4 um"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only x changes from row to row; y keeps the 0.5 um per pixel from SetUp.
        Calibrate(2, "x", c.xUnit, c.xScale);
        view->m_nUseUnits = c.useUnits;
        CAnnRuler* ruler = Ruler(c.from, c.to);
        EXPECT_EQ(std::string(ruler->m_strDistance), c.expected);
        // With no size mode set, the bar is drawn at its measured length.
        EXPECT_DOUBLE_EQ(ruler->m_dSizeFactor, 1.0);
        delete ruler;
    }
}

TEST_F(AnnRulerTest, ATimeAxisAddsTheTimeBetweenTheEnds)
{
    Calibrate(3, "t", "s", 48.0); // one second per row
    CAnnRuler* ruler = Ruler({2, 3}, {12, 13});
    // Ten columns are 5 um and ten rows are 10 s. Length and time have no common unit, so they are
    // listed one after the other and not joined into a diagonal.
    EXPECT_EQ(std::string(ruler->m_strDistance),
              "x:" + Si(5.0, "um") + ", t: " + std::string(CFSi(10.0, 48.0, "s", ' ', 2)));
    // Time shown vertically: the size cannot be fixed.
    EXPECT_FALSE(ruler->CanFixSize(ruler->m_rect));
    ruler->m_nSizeMode = 1;
    // Rounding is switched on, yet the factor stays 1, where the same 37.2 on two length axes
    // gives 5 / 3.72.
    EXPECT_DOUBLE_EQ(ruler->GetSizeFactor(37.2), 1.0);
    delete ruler;
}

TEST_F(AnnRulerTest, RoundedAndFixedSizes)
{
    auto* ruler = new CAnnRuler(view, 10, 10);
    ASSERT_TRUE(ruler->CanFixSize(ruler->m_rect));
    ruler->m_nSizeMode = 1;
    // The factor is the rounded length over the measured one: 37.2 goes to 50, so the bar grows by
    // 50 / 37.2, about 1.34. Rounding can also shrink it, as 120 goes to 100, and 2.0 is already
    // round and stays.
    struct Case {
        double length, factor;
    } rounded[] = {{37.2, 5 / 3.72},  {0.37, 1 / 0.37}, {1.2, 1 / 1.2},    {120, 100 / 120.0},
                   {9.99, 10 / 9.99}, {2.0, 1.0},       {0.05, 0.1 / 0.05}};
    for (const Case& c : rounded)
        EXPECT_NEAR(ruler->GetSizeFactor(c.length), c.factor, 1e-12) << c.length;
    ruler->m_nSizeMode = 2;
    ruler->m_strFixedSize = "50";
    // An exact size ignores rounding: 50 over a measured 25 doubles the bar.
    EXPECT_DOUBLE_EQ(ruler->GetSizeFactor(25), 2.0);
    delete ruler;

    // Rounded: a bar of 37.2 um reads 50 um.
    CAnnRuler* measured = Ruler({0, 0}, {0, 0});
    measured->m_nSizeMode = 1;
    measured->m_rect = CRect(At(0, 10), At(0, 10) + CSize(74, 0)); // 74.4 would be 37.2 um
    measured->UpdateDistance();
    EXPECT_EQ(std::string(measured->m_strDistance), "x,y:" + Si(50.0, "um"));
    // Exact size 50 um on a 25 um bar: drawn twice as long from the start.
    measured->m_nSizeMode = 2;
    measured->m_rect = CRect(At(4, 10), At(54, 10)); // 25 um
    measured->UpdateDistance();
    EXPECT_DOUBLE_EQ(measured->m_dSizeFactor, 2.0);
    measured->CalculateGeometry(measured->m_rect.TopLeft(), measured->m_rect.BottomRight(), 4);
    // CalculateGeometry applies the size factor. Entry 4 is the start and stays where it is; entry
    // 5 is the drawn end, 4 + 2 * 50 = 104 columns.
    EXPECT_EQ(measured->m_geometry[4], At(4, 10));
    EXPECT_EQ(measured->m_geometry[5], At(104, 10));
    delete measured;
}

TEST_F(AnnRulerTest, TheLabelJoinsTextAndDistance)
{
    // A name of one space stands for no text: joined with a distance it gives no " : " between
    // them. Shown alone, the space itself is the label.
    struct Case {
        const char* text;
        int showText, showDistance;
        const char* label;
    } cases[] = {
        {" ", 1, 1, " D"},   {"cell", 1, 1, "cell : D"}, {"cell", 1, 0, "cell"},
        {"cell", 0, 1, "D"}, {" ", 1, 0, " "},           {"cell", 0, 0, ""},
    };
    auto* ruler = new CAnnRuler(view, 10, 10);
    for (const Case& c : cases) {
        ruler->m_strName = c.text;
        ruler->m_bShowText = c.showText;
        ruler->m_bShowDistance = c.showDistance;
        // Put in by hand so that the label can be tested without measuring anything.
        ruler->m_strDistance = "D";
        EXPECT_STREQ(ruler->GetLabelText(), c.label) << c.text << c.showText << c.showDistance;
    }
    delete ruler;
}

TEST_F(AnnRulerTest, TheTextLineReadsBackAndBoundsItsFields)
{
    const AnnotationKind* kind = FindAnnotationKind("Ruler");
    ASSERT_NE(kind, nullptr);
    auto* ruler = dynamic_cast<CAnnRuler*>(
        kind->make(view, "10\t20\t110\t20\t2\t75\t1\t3.5\t4.5\t4\t1\t2\t0\t1\tmy ruler"));
    ASSERT_NE(ruler, nullptr);
    EXPECT_EQ(ruler->m_rect, CRect(10, 20, 110, 20));
    EXPECT_EQ(ruler->m_nSizeMode, 2);
    EXPECT_STREQ(ruler->m_strFixedSize, "75");
    EXPECT_EQ(ruler->m_nWeight, 4);
    EXPECT_EQ(ruler->m_bArrows, 1);
    EXPECT_EQ(ruler->m_nArrowStyle, 2);
    EXPECT_EQ(ruler->m_bShowDistance, 0);
    EXPECT_EQ(ruler->m_bShowText, 1);
    EXPECT_STREQ(ruler->m_strName, "my ruler");
    const CString line = ruler->GetInfo();
    // The reserved numbers are written with six decimals, so 3.5 comes back as 3.500000 and the
    // line differs from the one read. From then on the text stays the same.
    EXPECT_STREQ(line, "Ruler\t10\t20\t110\t20\t2\t75\t1\t3.500000\t4.500000\t4\t1\t2\t0\t1\tmy ruler");
    // Mid(6) drops the five letters of the kind name and its tab, since make expects the fields
    // alone.
    auto* again = dynamic_cast<CAnnRuler*>(kind->make(view, line.Mid(6)));
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(again->GetInfo(), line);
    delete again;
    delete ruler;

    // Each bad field falls back to its own default and does not spoil the others: in the second
    // row size mode 1 is kept while weight 9 becomes 2, style 3 becomes 0 and 2000 becomes 10. In
    // the short row the rectangle is still taken.
    struct Case {
        const char* fields;
        int mode, weight, style, index;
        double a;
        const char* name;
    } cases[] = {
        {"1\t2\t3\t4\t7\t50\t0\t10\t10\t2\t0\t0\t1\t0\tx", 0, 2, 0, 0, 10, "x"},   // size mode 7
        {"1\t2\t3\t4\t1\t50\t5\t2000\t10\t9\t0\t3\t1\t0\tx", 1, 2, 0, 0, 10, "x"}, // out of range
        {"1\t2\t3\t4", 0, 2, 0, 0, 10, " "},                                       // short
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        auto* r = dynamic_cast<CAnnRuler*>(kind->make(view, c.fields));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->m_rect, CRect(1, 2, 3, 4));
        EXPECT_EQ(r->m_nSizeMode, c.mode);
        EXPECT_EQ(r->m_nWeight, c.weight);
        EXPECT_EQ(r->m_nArrowStyle, c.style);
        EXPECT_EQ(r->m_nReservedIndex, c.index);
        EXPECT_DOUBLE_EQ(r->m_dReservedA, c.a);
        EXPECT_STREQ(r->m_strName, c.name);
        delete r;
    }
}

// Sizes past the page's limits in a text line are refused as the page refuses them; a bar that
// reaches far beyond the window is drawn as far as the window shows it.
TEST_F(AnnRulerTest, ExactSizesOutsideThePagesLimitsAreRefusedAndHugeBarsAreCut)
{
    const AnnotationKind* kind = FindAnnotationKind("Ruler");
    ASSERT_NE(kind, nullptr);
    // The upper limit is 100000, which the ruler further down is allowed to use; 100001 is already
    // refused, as are zero, negative sizes and text that reads as not a number.
    for (const char* size : {"1e300", "1e20", "100001", "0", "-5", "nan"}) {
        SCOPED_TRACE(size);
        const std::string fields =
            std::string("10\t20\t110\t20\t2\t") + size + "\t0\t10\t10\t2\t0\t0\t1\t0\tx";
        auto* r = dynamic_cast<CAnnRuler*>(kind->make(view, fields.c_str()));
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r->m_strFixedSize, "50");
        // Writing the member directly goes around the check in the text line. GetSizeFactor checks
        // again and falls back to 50, so 50 / 25 = 2.
        r->m_strFixedSize = size;
        EXPECT_DOUBLE_EQ(r->GetSizeFactor(25), 2.0);
        delete r;
    }

    port->SetZoom(-1, 0);
    // One column long, which is 0.5 um; an exact size of 100000 um therefore asks for a factor of
    // 200000.
    CAnnRuler* ruler = Ruler({4, 40}, {5, 40});
    ruler->m_nSizeMode = 2;
    ruler->m_strFixedSize = "100000";
    ruler->m_crRuler = RGB(255, 255, 0);
    ruler->UpdateDistance();
    ASSERT_GT(ruler->m_dSizeFactor, 1e5);
    CRect client;
    view->GetClientRect(&client);
    Picture picture(client.Width(), client.Height());
    SaveView("ruler-past-the-window", picture);
    // The drawn end is held to kMaxPosition to keep the coordinates within range, but it must
    // still lie beyond the window or the bar would end too early.
    EXPECT_LE(ruler->m_geometry[5].x, lw::spots::kMaxPosition);
    EXPECT_GT(ruler->m_geometry[5].x, client.right);
    const CPoint start = ruler->m_geometry[4];
    // Two pixels from the right edge the bar's colour must still be there, so the cut does not
    // show.
    EXPECT_EQ(picture.At(client.right - 2, start.y), 0xFFFF00u);
    delete ruler;
}

TEST_F(AnnRulerTest, ScriptTextsAreCut)
{
    auto* ruler = new CAnnRuler(view, 10, 10);
    const std::u16string text(300, u'r');
    // The length is passed along, so the allocation does not depend on a terminating null.
    BSTR b = ::SysAllocStringLen(text.c_str(), UINT(text.size()));
    EXPECT_EQ(ruler->put_Text(b), S_OK);
    ::SysFreeString(b);
    EXPECT_EQ(ruler->m_strName.GetLength(), 250);
    delete ruler;
}

TEST_F(AnnRulerTest, DraggingTheStartSwapsTheEndsAndKeepsTheArrowInPlace)
{
    CAnnRuler* ruler = Ruler({10, 20}, {50, 20});
    ruler->m_bArrows = 1;
    ruler->m_nArrowStyle = 0;
    // The arrows are worked out from m_geometry, so it has to be filled before
    // CalculateArrowRegionsPoints is called.
    ruler->CalculateGeometry(ruler->m_rect.TopLeft(), ruler->m_rect.BottomRight(), 4);
    std::array<CPoint, 3> first, second;
    ASSERT_TRUE(ruler->CalculateArrowRegionsPoints(first, second));
    // The middle one of the three points is the tip; it lies on the start of the ruler.
    const CPoint arrowTip = first[1];
    EXPECT_EQ(arrowTip, At(10, 20));
    const CPoint start = At(10, 20);
    EXPECT_EQ(ruler->HitTest(start), 0);
    // Queued before OnTrack is called, because OnTrack stays in its own loop and takes the mouse
    // messages from there until the button is let go.
    QueueDragTo(start + CSize(-5, 0));
    EXPECT_FALSE(ruler->OnTrack(view, start, FALSE, nullptr));
    EXPECT_EQ(ruler->m_bFlipped, 1);
    // The end that stood still becomes the start and the dragged one becomes the end, so the
    // rectangle now runs from column 50 to column 5.
    EXPECT_EQ(ruler->m_rect, CRect(At(50, 20), At(5, 20)));
    // The rectangle has changed, so the geometry has to be worked out again before the arrow is
    // asked for. m_bFlipped then keeps the arrow at the dragged end, though that is now the second
    // one.
    ruler->CalculateGeometry(ruler->m_rect.TopLeft(), ruler->m_rect.BottomRight(), 4);
    ASSERT_TRUE(ruler->CalculateArrowRegionsPoints(first, second));
    EXPECT_EQ(first[1], At(5, 20)); // the arrow went with its physical end
    // 45 columns at 0.5 um are 22.5 um.
    EXPECT_EQ(std::string(ruler->m_strDistance), "x,y:" + Si(22.5, "um"));
    delete ruler;
}

TEST_F(AnnRulerTest, HitsOnTheBarTheEndsAndTheLabel)
{
    CAnnRuler* ruler = Ruler({10, 30}, {10, 5}); // vertical, upwards
    ruler->CalculateGeometry(ruler->m_rect.TopLeft(), ruler->m_rect.BottomRight(), 4);
    // 0 is the start, 2 the end, hitMiddle the bar or its label and -1 a miss. The start is the
    // lower point here, so the numbers follow the direction of the ruler and not the screen.
    EXPECT_EQ(ruler->HitTest(At(10, 30)), 0);
    EXPECT_EQ(ruler->HitTest(At(10, 5)), 2);
    // Two pixels beside the centre line still hit, because the bar has a width.
    EXPECT_EQ(ruler->HitTest(At(10, 18) + CSize(2, 0)), LwTracker::hitMiddle);
    EXPECT_EQ(ruler->HitTest(At(30, 18)), -1);
    EXPECT_EQ(ruler->HitTest(ruler->m_ptLabel + CSize(2, 2)), LwTracker::hitMiddle);
    delete ruler;
}

TEST_F(AnnRulerTest, TheViewAndThePageAsPictures)
{
    port->SetZoom(-1, 0);
    CAnnRuler* a = Ruler({4, 40}, {44, 40});
    a->m_bArrows = 1;
    a->m_nArrowStyle = 2;
    a->m_crRuler = RGB(255, 255, 0);
    CAnnRuler* b = Ruler({56, 4}, {56, 36}); // vertical
    b->m_nWeight = 0;
    CAnnRuler* c = Ruler({4, 4}, {30, 24});
    c->m_bShowText = 1;
    c->m_strName = "cell";
    c->m_bArrows = 1;
    view->TrackSetFocus(c, false);
    CRect client;
    view->GetClientRect(&client);
    Picture picture(client.Width(), client.Height());
    SaveView("rulers", picture);
    // The bars in their colours, in the middle of each.
    const CPoint mid = CRect(a->m_geometry[4], a->m_geometry[5]).CenterPoint();
    // The geometry is read after the view was drawn, so the middle is that of the bar as painted.
    EXPECT_EQ(picture.At(mid.x, mid.y), 0xFFFF00u);
    const CPoint vmid = CRect(b->m_geometry[4], b->m_geometry[5]).CenterPoint();
    // No colour was set for this ruler; it keeps its default, white.
    EXPECT_EQ(picture.At(vmid.x, vmid.y), 0xFFFFFFu);
    SavePage(c, "Annotation Ruler Properties", "ruler-page");
    delete a;
    delete b;
    delete c;
}

// The page that a double-click opens shows the ruler's rounding, and OK without a change keeps it.
TEST_F(AnnRulerTest, ThePageOfADoubleClickShowsTheSizeModeAndOkKeepsIt)
{
    // Forty columns at 0.5 um measure exactly the 20 um set below, so the exact size leaves the
    // bar as it is.
    CAnnRuler* ruler = Ruler({4, 10}, {44, 10}); // 20 um
    ruler->m_nSizeMode = 2;
    ruler->m_strFixedSize = "20";
    ruler->UpdateDistance();
    UINT exact = 0, notRounded = 0;
    bool answered = false;
    // Registered before the double-click, because the sheet is modal and OnViewLButtonDlbClk does
    // not return until something closes it. The callback notes the buttons while their windows
    // exist and then presses OK.
    lw::uitest::WhenShown("Annotation Ruler Properties", [&](HWND sheet) {
        exact = ruler->IsDlgButtonChecked(IDC_RULER_EXACT);
        notRounded = ruler->IsDlgButtonChecked(IDC_RULER_NOT_ROUNDED);
        answered = true;
        ::SendMessageA(sheet, WM_COMMAND, IDOK, 0);
    });
    ruler->OnViewLButtonDlbClk(0, CPoint(0, 0));
    // Without this a sheet that never opened would show up only as wrong button states.
    EXPECT_TRUE(answered);
    EXPECT_EQ(exact, UINT(BST_CHECKED));
    EXPECT_EQ(notRounded, UINT(BST_UNCHECKED));
    EXPECT_EQ(ruler->m_nSizeMode, 2);
    EXPECT_EQ(std::string(ruler->m_strFixedSize), "20");
    delete ruler;
    // The sheet stored the ruler's settings for the next rulers: back to the defaults.
    lw::TheAppProfile().WriteProfileString("Ruler", "Size", nullptr);
    lw::TheAppProfile().WriteProfileString("Ruler", "FixedSize", nullptr);
}

TEST_F(AnnRulerTest, TheColourButtonTakesTheColourDialogsChoice)
{
    CAnnRuler* ruler = Ruler({4, 40}, {44, 40});
    ruler->m_crRuler = RGB(255, 255, 0);
    CPropertySheet sheet("Annotation Ruler Properties");
    // The ruler is itself the property page, so adding it to a sheet gives it the window and
    // controls that the button click needs.
    sheet.AddPage(ruler);
    ASSERT_TRUE(sheet.Create(nullptr, WS_POPUP | WS_CAPTION | WS_VISIBLE));
    ASSERT_TRUE(ruler->m_hWnd);
    unsigned long shown = 0;
    // Cancel keeps the page's colour; OK takes the new one (the page gives it to the ruler with its
    // other settings).
    lw::uitest::AnswerColorDialog(RGB(1, 2, 3), false);
    ruler->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_RULER_COLOR, BN_CLICKED), 0);
    EXPECT_EQ(ruler->m_crPageColor, RGB(255, 255, 0));
    // The answer must be set up before each click, since the colour dialog runs inside
    // SendMessage.
    lw::uitest::AnswerColorDialog(RGB(10, 20, 30), true, &shown);
    ruler->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_RULER_COLOR, BN_CLICKED), 0);
    // The dialog opened with the page's present colour, which shows as well that the cancelled
    // choice had left no trace.
    EXPECT_EQ(shown, RGB(255, 255, 0));
    EXPECT_EQ(ruler->m_crPageColor, RGB(10, 20, 30));
    // The sheet still refers to the ruler as its page, so its window goes first and the ruler
    // afterwards.
    sheet.DestroyWindow();
    delete ruler;
}

} // namespace
