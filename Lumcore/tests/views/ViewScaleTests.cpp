// The 2-D view's scales: the strips they take from the picture, their values against the document's
// calibration, the horizontal title with the other axes' positions, and what they draw on screen
// and on paper.

#include "ViewTestUtil.h"

#include "Axis.h"
#include "VkSi.h"
#include "VkTime.h"

#include "mfc/CPaintDC.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

namespace
{

using lw::test::DocPtr;
using lw::test::MakeDoc;
using lw::test::Picture;
using lw::test::ViewWindow;

// One 16-bit channel with a diagonal ramp.
DocPtr RampDoc(std::vector<int> sizes)
{
    DocPtr doc = MakeDoc(ptWord, sizes);
    if (!doc)
        return doc;
    // Of the size list, entry 2 is the width and entry 3 the height, so a list needs at least four
    // entries. A fifth entry adds planes.
    const int w = sizes[2], h = sizes[3];
    lw::test::ForEachSample(doc.get(), true, [&](BYTE* p, int, int x, int y, int, int) {
        // Each direction runs from 0 to 65535 and the mean of both is stored: in a 64 x 48
        // picture, sample (0, 0) gets 0 and sample (63, 47) gets (65535 + 65535) / 2 = 65535. The
        // max() keeps a picture one sample wide or high from dividing by zero. The int product
        // holds for coordinates up to 32768.
        const uint16_t v =
            static_cast<uint16_t>((x * 65535 / std::max(w - 1, 1) + y * 65535 / std::max(h - 1, 1)) / 2);
        std::memcpy(p, &v, sizeof v);
    });
    return doc;
}

// The switches are plain members, so they are written first and the SetZoom call then has the port
// lay itself out with them. The tests read strips and picture rectangle only after this call.
void ShowScales(ViewWindow& window, int hor, int ver)
{
    window.view->m_nHorAxis = hor;
    window.view->m_nVerAxis = ver;
    window.Port()->SetZoom(-1, 0);
}

// The value an axis shows at window position p of its span from .. to.
double ValueAt(const CAxis& axis, int from, int to, double p)
{
    // Linear between the limits, with from showing m_dMin and to showing m_dMax: limits 0 and 100
    // over 20 .. 220 give 25 at p = 70. from and to must differ.
    return axis.m_dMin + (axis.m_dMax - axis.m_dMin) * (p - from) / (to - from);
}

struct StripCase {
    int hor, ver;
    bool automatic;
};

class ViewScaleStrips : public ::testing::TestWithParam<StripCase>
{
};

TEST_P(ViewScaleStrips, TheSwitchesGiveTheLabelsRoomBesideThePicture)
{
    const StripCase k = GetParam();
    DocPtr doc = RampDoc({16, 1, 64, 48});
    ASSERT_TRUE(doc);
    ViewWindow window(doc.get(), 300, 200);
    CView2DPort* port = window.Port();
    ASSERT_NE(port, nullptr);
    // Chosen before ShowScales, so that the layout made there already knows whether the window
    // keeps its size or follows the picture.
    window.view->m_nWindowSizeFixed = k.automatic ? 0 : 1;
    ShowScales(window, k.hor, k.ver);
    CSize extent;
    {
        CClientDC dc(window.view);
        // The expected room is measured with the axis's own function rather than written as
        // numbers, because it depends on the font. The block ends the life of the device context
        // as soon as the size is known.
        extent = CAxis::GetExtent(&dc, 1, 1.0);
    }
    ASSERT_GT(extent.cx, 0);
    ASSERT_GT(extent.cy, 0);
    // The directions cross over: the vertical scale takes a width at the left, the horizontal
    // scale a height at the top.
    const int left = k.ver ? int(extent.cx) : 0, top = k.hor ? int(extent.cy) : 0;
    EXPECT_EQ(port->m_nLeftStrip, left);
    EXPECT_EQ(port->m_nTopStrip, top);
    EXPECT_EQ(port->m_client.left, left);
    EXPECT_EQ(port->m_client.top, top);
    // Only a lower bound, because the picture may begin further inside the client area than the
    // strip's edge.
    EXPECT_GE(port->m_picture.left, left);
    EXPECT_GE(port->m_picture.top, top);
    if (k.automatic) {
        // The window fits the picture and the strips.
        EXPECT_EQ(port->m_autoSize, CRect(left, top, 64 + left, 48 + top));
        CRect client;
        window.view->GetClientRect(&client);
        EXPECT_EQ(client.Width(), 64 + left);
        EXPECT_EQ(client.Height(), 48 + top);
    }
    // Switching them off gives the room back.
    ShowScales(window, 0, 0);
    EXPECT_EQ(port->m_nLeftStrip, 0);
    EXPECT_EQ(port->m_nTopStrip, 0);
    EXPECT_EQ(port->m_client.left, 0);
    EXPECT_EQ(port->m_client.top, 0);
}

// In a window of fixed size both strips, each alone and neither are tried; the window that follows
// the picture is tried with both.
INSTANTIATE_TEST_SUITE_P(Switches, ViewScaleStrips,
                         ::testing::Values(StripCase{1, 1, false}, StripCase{1, 0, false},
                                           StripCase{0, 1, false}, StripCase{0, 0, false},
                                           StripCase{1, 1, true}));

TEST(ViewScales, CalibratedScalesRunFromTheOriginOverTheAxisLength)
{
    DocPtr doc = RampDoc({16, 1, 200, 100});
    ASSERT_TRUE(doc);
    doc->m_strUnit[2] = "um";
    doc->m_strUnit[3] = "um";
    // m_dScale is the length of the whole axis, not of one sample: 200 samples over 100 um from
    // origin 10 run from 10 to 110, and 100 lines over 50 um from -5 run to 45.
    doc->m_dScale[2] = 100.0;
    doc->m_dOrigin[2] = 10.0;
    doc->m_dScale[3] = 50.0;
    doc->m_dOrigin[3] = -5.0;
    ViewWindow window(doc.get(), 500, 400);
    CView2DPort* port = window.Port();
    ASSERT_NE(port, nullptr);
    window.view->m_nWindowSizeFixed = 1;
    window.view->m_nUseUnits = 1;
    ShowScales(window, 1, 1);
    const CRect& pic = port->m_picture;
    // Only the horizontal step from sample to sample includes the X factor; the vertical one is
    // the zoom alone.
    const double zx = port->m_dXFactor * port->m_dZoom, zy = port->m_dZoom;
    ASSERT_GT(pic.Width(), 0);

    CAxis h(2);
    CArray<double, double> hv;
    // The axis spans the client area beside the strip, while its calibration is tied to the
    // picture's edge. The checks therefore read the value at pic.left instead of comparing the
    // axis limits with the origin.
    port->SetupScale(h, 2, port->m_nLeftStrip, port->m_client.right, pic.left, zx, hv);
    EXPECT_EQ(h.m_strUnit, "um");
    EXPECT_EQ(h.m_strName, "x");
    EXPECT_NEAR(ValueAt(h, port->m_nLeftStrip, port->m_client.right, pic.left), 10.0, 1e-9);
    EXPECT_NEAR(ValueAt(h, port->m_nLeftStrip, port->m_client.right, pic.left + 200 * zx), 110.0, 1e-9);

    CAxis v(1);
    CArray<double, double> vv;
    port->SetupScale(v, 3, port->m_nTopStrip, port->m_client.bottom, pic.top, zy, vv);
    EXPECT_NEAR(ValueAt(v, port->m_nTopStrip, port->m_client.bottom, pic.top), -5.0, 1e-9);
    EXPECT_NEAR(ValueAt(v, port->m_nTopStrip, port->m_client.bottom, pic.top + 100 * zy), 45.0, 1e-9);

    // Without units the samples count from 1 at their centres, in the default unit names.
    window.view->m_nUseUnits = 0;
    // The same axis object is set up again, so the unit and limits of the calibrated run have to
    // be replaced.
    port->SetupScale(v, 3, port->m_nTopStrip, port->m_client.bottom, pic.top, zy, vv);
    EXPECT_EQ(v.m_strUnit, "lines");
    // The centre of the first line lies half a step below the picture's top and shows 1; the tenth
    // line's centre, at 9.5 steps, shows 10.
    EXPECT_NEAR(ValueAt(v, port->m_nTopStrip, port->m_client.bottom, pic.top + 0.5 * zy), 1.0, 1e-9);
    EXPECT_NEAR(ValueAt(v, port->m_nTopStrip, port->m_client.bottom, pic.top + 9.5 * zy), 10.0, 1e-9);
}

TEST(ViewScales, TimeAxesShowTheirOriginInTheUnitAndExplicitPositionsLabelTheirSamples)
{
    DocPtr doc = RampDoc({16, 1, 40, 30});
    ASSERT_TRUE(doc);
    doc->m_strUnit[2] = "s";
    doc->m_dScale[2] = 40.0;
    doc->m_dOrigin[2] = 3600.0;
    // y: explicit positions in seconds far from 0.
    doc->m_strUnit[3] = "s";
    doc->m_dScale[3] = 0.0;
    for (int i = 0; i < 30; ++i) {
        // Positions and texts are parallel lists with one entry per row: row 5 lies at 7210 s and
        // is called p5.
        doc->m_aPosition[3].Add(7200.0 + 2 * i);
        CString t;
        t.Format("p%d", i);
        doc->m_aPositionText[3].Add(t);
    }
    ViewWindow window(doc.get(), 200, 160);
    CView2DPort* port = window.Port();
    ASSERT_NE(port, nullptr);
    window.view->m_nWindowSizeFixed = 1;
    window.view->m_nUseUnits = 1;
    ShowScales(window, 1, 1);
    const CRect& pic = port->m_picture;

    CAxis h(2);
    CArray<double, double> hv;
    const double zx = port->m_dXFactor * port->m_dZoom;
    port->SetupScale(h, 2, port->m_nLeftStrip, port->m_client.right, pic.left, zx, hv);
    EXPECT_EQ(h.m_nTimeFormat, vkTimeNone) << "the labels count the seconds that the title names";
    // The origin moves into the title, so the labels themselves begin at 0 at the picture's edge.
    EXPECT_EQ(h.m_strUnit, CString("s + ") + FormatTime(3600.0, vkTimeS));
    EXPECT_NEAR(ValueAt(h, port->m_nLeftStrip, port->m_client.right, pic.left), 0.0, 1e-9);

    CAxis v(1);
    CArray<double, double> vv;
    const double zy = port->m_dZoom;
    const int from = port->m_nTopStrip, to = port->m_client.bottom;
    port->SetupScale(v, 3, from, to, pic.top, zy, vv);
    EXPECT_EQ(v.m_strUnit, CString("s + ") + FormatTime(7200.0, vkTimeS));
    // The axis refers to the caller's array instead of holding its own, so the array must exist
    // for as long as the axis's ticks are used.
    ASSERT_EQ(v.m_pTickValues, &vv);
    ASSERT_EQ(vv.GetSize(), 30);
    // Tick values are relative to the first position: row 5 gives 7210 - 7200 = 10.
    EXPECT_DOUBLE_EQ(vv[0], 0.0);
    EXPECT_DOUBLE_EQ(vv[5], 10.0);
    // Label j is placed at the centre of row j.
    for (int j : {0, 7, 29}) {
        // The label offset and scale work in units of a 30th of the span. With from and the
        // picture's top at 20, a span of 120 and a zoom of 4, scale 1 and offset -0.5 put label 7
        // at 20 + 7.5 * 4 = 50, the centre of its row.
        const double p = from + (j - v.m_dLabelOffset) * v.m_dLabelScale * (to - from) / 30;
        EXPECT_NEAR(p, pic.top + (j + 0.5) * zy, 1e-6) << j;
    }
}

TEST(ViewScales, TheHorizontalTitleNamesThePositionsOfTheOtherAxes)
{
    DocPtr doc = RampDoc({16, 1, 8, 8, 5});
    ASSERT_TRUE(doc);
    doc->m_strUnit[4] = "um";
    doc->m_dScale[4] = 10.0;
    ViewWindow window(doc.get(), 100, 100);
    // A z-stack opens in the orthogonal mode; this is the plane's title.
    window.view->SetViewPort(vpm2DImage);
    // The port is fetched after the change of mode, so that the title is asked of the port now in
    // use.
    CView2DPort* port = window.Port();
    ASSERT_NE(port, nullptr);
    // The index counts from 0, so plane 3 reads as 4 without units. With units, 10 um over 5
    // planes make 2 um a plane, which gives 3 * 2 = 6.
    window.view->m_current[4] = 3;
    window.view->m_nUseUnits = 0;
    EXPECT_EQ(port->PositionTitle(), ", z = 4");
    window.view->m_nUseUnits = 1;
    EXPECT_EQ(port->PositionTitle(), CString(", z = ") + CFSi(6.0, 10.0, "um", ' ', 2));
}

// Lit pixels (neither the background nor the picture) inside r.
int Marks(const Picture& picture, const CRect& r, uint32_t background)
{
    // The whole 32-bit value is compared, so the background must be given exactly as stored. The
    // right and bottom edges of r are not counted.
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            n += picture.At(x, y) != background;
    return n;
}

// A picture for people: a calibrated view with both scales, written beside the test's temporary
// folder (QZ_UI_DUMP names another folder).
TEST(ViewScales, ScreenshotOfAViewWithItsScales)
{
    DocPtr doc = RampDoc({16, 1, 256, 160});
    ASSERT_TRUE(doc);
    doc->m_strUnit[2] = "um";
    doc->m_strUnit[3] = "um";
    // Both directions come to 0.2 um per sample (51.2 / 256 and 32 / 160).
    doc->m_dScale[2] = 51.2;
    doc->m_dScale[3] = 32.0;
    ViewWindow window(doc.get(), 256, 160);
    CView2DPort* port = window.Port();
    ASSERT_NE(port, nullptr);
    window.view->m_nWindowSizeFixed = 0;
    window.view->m_nUseUnits = 1;
    window.view->m_nShowCursor = 1;
    ShowScales(window, 1, 1);
    // Read after the scales are on, because the window has then grown by the strips and the bitmap
    // must cover them too.
    CRect client;
    window.view->GetClientRect(&client);
    ASSERT_GT(port->m_nLeftStrip, 0);
    Picture picture(client.Width(), client.Height());
    window.Draw(picture);
    // A variable that is set but empty counts as not set.
    const char* dump = std::getenv("QZ_UI_DUMP");
    const std::filesystem::path folder = dump && *dump ? dump : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "view-with-scales.png").string();
    ASSERT_TRUE(picture.SavePng(path)) << path;
    std::printf("picture of the view: %s\n", path.c_str());
    // Labels and ticks in white on black in both strips.
    const CRect leftStrip(0, port->m_nTopStrip, port->m_nLeftStrip, client.bottom);
    const CRect topStrip(port->m_nLeftStrip, 0, client.right, port->m_nTopStrip);
    // A low threshold instead of an exact count, since the number of lit pixels depends on the
    // font.
    EXPECT_GT(Marks(picture, leftStrip, 0), 20);
    EXPECT_GT(Marks(picture, topStrip, 0), 20);
    // The corner keeps the background.
    EXPECT_EQ(Marks(picture, CRect(0, 0, port->m_nLeftStrip, port->m_nTopStrip), 0), 0);

    // Printed, the scales come in black on white.
    Picture paper(client.Width(), client.Height());
    // The paper has to be filled before printing: Marks counts every pixel that differs from
    // white, so an unfilled bitmap would pass without any scale. The fill value has a zero top
    // byte, like the background passed below.
    std::fill(paper.bits, paper.bits + size_t(paper.width) * paper.height, 0x00FFFFFFu);
    port->Print(&paper.dc, nullptr);
    EXPECT_GT(Marks(paper, leftStrip, 0xFFFFFF), 20);
    EXPECT_GT(Marks(paper, topStrip, 0xFFFFFF), 20);
}

} // namespace

namespace
{

TEST(ViewCursors, TheTableHoldsTheTrackersCursorsByHitCode)
{
    // Fills the global table, so it comes before any entry is read.
    LoadViewCursors();
    for (int i = 0; i < kViewCursorCount; ++i)
        EXPECT_NE(g_ahViewCursors[i], nullptr) << i;
    // Opposite corners and opposite sides share one cursor; the four kinds differ.
    EXPECT_EQ(g_ahViewCursors[0], g_ahViewCursors[2]);
    EXPECT_EQ(g_ahViewCursors[1], g_ahViewCursors[3]);
    EXPECT_EQ(g_ahViewCursors[4], g_ahViewCursors[6]);
    EXPECT_EQ(g_ahViewCursors[5], g_ahViewCursors[7]);
    // A set keeps equal handles once, so six entries prove that one cursor of each shared pair and
    // the two single ones, 8 and 9, are all different.
    const std::set<HCURSOR> kinds{g_ahViewCursors[0], g_ahViewCursors[1], g_ahViewCursors[4],
                                  g_ahViewCursors[5], g_ahViewCursors[8], g_ahViewCursors[9]};
    EXPECT_EQ(kinds.size(), 6u);
}

} // namespace
