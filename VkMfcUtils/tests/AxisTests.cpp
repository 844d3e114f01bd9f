// Axis drawing: the label number format, tick tables, label strides, and drawn axes read back as
// pixels. VK_AXIS_PNG=<folder> writes each drawn axis there as a PNG file.

#include "Axis.h"

#include "gdi/CDC.h"
#include "gdi/CGdiObject.h"
#include "gdi/gdi.h"

#include <QtCore/QDir>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

// Fixes both notations of the formatter when its last argument is 3. Plain text drops trailing
// zeros (0.5, 1000) and rounds 1/3 to four decimals, while exponent form keeps two decimals, so
// 1e6 gives "1.00e6". Very small values keep a leading zero in the mantissa: 0.0000123 gives
// "0.12e-4".
TEST(FormatAxisNumber, Table)
{
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},          {250, "250"},           {-250, "-250"},         {0.00012, "0.00012"},
        {12345, "1.23e4"}, {0.0000123, "0.12e-4"}, {1000, "1000"},         {1e6, "1.00e6"},
        {0.5, "0.5"},      {1.0 / 3, "0.3333"},    {-98765432, "-9.88e7"},
    };
    for (const Case& c : cases) {
        CVkString s;
        FormatAxisNumber(s, c.value, 3);
        EXPECT_STREQ(static_cast<const char*>(s), c.text) << c.value;
    }
}

// One axis and the plan expected for it. The plan itself counts midPeriod and labelPeriod in
// steps, and its step is a fraction of the multiplier, so the test converts them before comparing
// with these fields.
struct TickCase {
    const char* what;
    double start, range;
    int length, labelSize;
    double multiplier, step, midEvery, labelEvery; // in the axis's own units
};

TEST(AxisTicks, StepsAndLabelPeriods)
{
    // The first four rows differ in label size alone. On 400 pixels for 150 units, 10 units take
    // 26.7 pixels: a 20 pixel label fits, a 30 pixel one does not, and the period goes to 50 (133
    // pixels), then 100 (267) and 200 (533, longer than the axis itself).
    const TickCase cases[] = {
        {"0 to 150, labels fit every 10", 0, 150, 400, 20, 100, 5, 10, 10},
        {"0 to 150, every 50", 0, 150, 400, 30, 100, 5, 10, 50},
        {"0 to 150, every 100", 0, 150, 400, 150, 100, 5, 10, 100},
        {"0 to 150, every 200", 0, 150, 400, 300, 100, 5, 10, 200},
        {"0 to 7, every 1", 0, 7, 400, 10, 1, 0.2, 1, 1},
        {"0 to 7, every 2", 0, 7, 400, 100, 1, 0.2, 1, 2},
        {"0 to 7, every 4", 0, 7, 400, 200, 1, 0.2, 1, 4},
        {"0 to 7, every 8", 0, 7, 400, 400, 1, 0.2, 1, 8},
        {"0 to 7200 s", 0, 7200, 400, 40, 1000, 200, 1000, 1000},
        {"0.3 to 0.7", 0.3, 0.4, 300, 10, 0.1, 0.01, 0.05, 0.05},
        {"one tick to ten", 1, 9, 200, 10, 1, 0.2, 1, 1},
    };
    for (const TickCase& c : cases) {
        const lw::AxisTickPlan p = lw::AxisTicks(c.start, c.range, c.length, c.labelSize);
        EXPECT_DOUBLE_EQ(p.multiplier, c.multiplier) << c.what;
        EXPECT_NEAR(p.step * p.multiplier, c.step, 1e-9 * c.step) << c.what;
        // For 0 to 150 the step is 0.05 and the multiplier 100, so a midPeriod of 2 means 2 * 0.05
        // * 100 = 10 units.
        EXPECT_NEAR(p.midPeriod * p.step * p.multiplier, c.midEvery, 1e-9 * c.step) << c.what;
        EXPECT_NEAR(p.labelPeriod * p.step * p.multiplier, c.labelEvery, 1e-9 * c.step) << c.what;
        // An assertion that ends the test, because front() and back() below are undefined on an
        // empty list.
        ASSERT_FALSE(p.ticks.empty()) << c.what;
        // Each start in the table is a multiple of its step, so the first tick must sit on the
        // start itself, at position 0.
        EXPECT_NEAR(p.ticks.front().value, c.start, 1e-9 * c.range) << c.what;
        EXPECT_EQ(p.ticks.front().position, 0) << c.what;
        EXPECT_LE(p.ticks.back().position, c.length) << c.what;
    }
}

TEST(AxisTicks, KindsAndPositions)
{
    // The step is 5 here, so 150 units give 30 steps and 31 ticks, both ends included.
    const lw::AxisTickPlan p = lw::AxisTicks(0, 150, 400, 20);
    ASSERT_EQ(p.ticks.size(), 31u);
    EXPECT_EQ(p.first, 0);
    EXPECT_EQ(p.last, 30);
    // Positions are rounded to the nearest pixel, not cut off: 5 * 400 / 150 = 13.3 gives 13,
    // while 10 * 400 / 150 = 26.7 gives 27. Kind 0 is a minor tick, 1 a middle one and 2 a major
    // one; the label follows its own period, so the tick at 10 has a label without being major.
    struct Expected {
        size_t at;
        double value;
        int position, kind;
        bool labelled;
    } expected[] = {{0, 0, 0, 2, true},
                    {1, 5, 13, 0, false},
                    {2, 10, 27, 1, true},
                    {10, 50, 133, 2, true},
                    {30, 150, 400, 2, true}};
    for (const Expected& e : expected) {
        const lw::AxisTick& t = p.ticks[e.at];
        EXPECT_NEAR(t.value, e.value, 1e-9) << e.at;
        EXPECT_EQ(t.position, e.position) << e.at;
        EXPECT_EQ(t.kind, e.kind) << e.at;
        EXPECT_EQ(t.labelled, e.labelled) << e.at;
    }
    // A start that does not fall on the grid: the first tick is the next one up.
    const lw::AxisTickPlan q = lw::AxisTicks(0.335, 0.4, 400, 10);
    EXPECT_NEAR(q.ticks.front().value, 0.34, 1e-9);
    // The index counts steps of 0.01 from zero, not from the start of the axis: 0.335 lies at 33.5
    // steps, and the next whole one is 34.
    EXPECT_EQ(q.first, 34);
    // Too far from zero for the step: no ticks at all.
    EXPECT_TRUE(lw::AxisTicks(1e12, 1e-3, 400, 10).ticks.empty());
    // NaN compares false with everything, so a plain "range <= 0" check would let it pass; the
    // plan must come back empty all the same.
    EXPECT_TRUE(lw::AxisTicks(0, std::nan(""), 400, 10).ticks.empty());
}

TEST(AxisTicks, CustomLabelStride)
{
    // 100 labels on 200 pixels leave 2 pixels each; a size of 13 needs 6.5 of those, rounded up to
    // 7. With room for each label, and also with no labels at all, the stride is 1, so a loop
    // stepping by it still advances.
    EXPECT_EQ(lw::AxisLabelStride(100, 200, 13), 7);
    EXPECT_EQ(lw::AxisLabelStride(10, 200, 13), 1);
    EXPECT_EQ(lw::AxisLabelStride(0, 200, 13), 1);
}

// A white 32-bit DIB section in a memory DC, black text in a known font.
class Canvas
{
  public:
    Canvas(int w, int h) : m_w(w), m_h(h)
    {
        BITMAPINFO bi{};
        // The negative height puts the top row first in memory, and 32 bits per pixel leave no
        // padding between rows. Ink relies on both when it reads pixel (x, y) at y * m_w + x.
        bi.bmiHeader = BITMAPINFOHEADER{40, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        m_bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        m_bits = static_cast<uint32_t*>(bits);
        std::fill(m_bits, m_bits + w * h, 0xFFFFFFu);
        m_dc.Attach(CreateCompatibleDC(nullptr));
        // The previous bitmap is kept so that the destructor can put it back; a bitmap cannot be
        // deleted while it is selected into a DC.
        m_oldBitmap = SelectObject(m_dc, m_bitmap);
        LOGFONTA lf{};
        lf.lfHeight = -12;
        lf.lfWeight = FW_NORMAL;
        // Without antialiasing, text has no grey fringe that would widen the ink boxes and raise
        // the pixel counts.
        lf.lfQuality = NONANTIALIASED_QUALITY;
        std::strcpy(lf.lfFaceName, "Arial");
        m_font.CreateFontIndirect(&lf);
        m_oldFont = m_dc.SelectObject(&m_font);
        m_dc.SetBkMode(TRANSPARENT);
        m_dc.SetTextColor(RGB(0, 0, 0));
    }
    // The order matters: the picture is saved while the pixels still exist, then font and bitmap
    // are taken out of the DC, and only then are the DC and the bitmap deleted. The font goes
    // last, as a member.
    ~Canvas()
    {
        if (const char* dir = std::getenv("VK_AXIS_PNG"); dir && *dir) {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            QDir().mkpath(QString::fromUtf8(dir));
            // QImage uses this memory without copying it, so the save has to come before
            // DeleteObject.
            QImage img(reinterpret_cast<const uchar*>(m_bits), m_w, m_h, m_w * 4, QImage::Format_RGB32);
            // The number keeps apart the pictures of a test that makes several canvases, such as
            // one per case of a table.
            img.save(QString::fromUtf8(dir) + "/" + info->name() + "_" + QString::number(++s_count) + ".png");
        }
        m_dc.SelectObject(m_oldFont);
        SelectObject(m_dc, m_oldBitmap);
        m_dc.DeleteDC();
        DeleteObject(m_bitmap);
    }
    CDC* dc() { return &m_dc; }
    // The top byte is masked out because it carries no colour. There is no range check here: InkIn
    // and InkBox clip first, and other callers must pass a point inside the bitmap.
    bool Ink(int x, int y) const { return (m_bits[y * m_w + x] & 0xFFFFFF) != 0xFFFFFF; }
    // Inked pixels inside the box (right and bottom excluded).
    int InkIn(int l, int t, int r, int b) const
    {
        int n = 0;
        for (int y = std::max(t, 0); y < std::min(b, m_h); ++y)
            for (int x = std::max(l, 0); x < std::min(r, m_w); ++x)
                n += Ink(x, y);
        return n;
    }
    // Inked pixels more than 2 pixels outside r (line ends and the last tick may touch its edges).
    int InkOutside(const CRect& r) const
    {
        return InkIn(0, 0, m_w, m_h) - InkIn(r.left - 2, r.top - 2, r.right + 2, r.bottom + 2);
    }
    // Bounds of the ink inside the box (right and bottom excluded); empty when there is none.
    CRect InkBox(int l, int t, int r, int b) const
    {
        // Starts inside out, so that the first inked pixel sets all four sides.
        CRect box(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
        for (int y = std::max(t, 0); y < std::min(b, m_h); ++y)
            for (int x = std::max(l, 0); x < std::min(r, m_w); ++x)
                if (Ink(x, y)) {
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    // One past the pixel, which gives a single inked pixel a width of 1.
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
        // The left side is still INT_MAX only if no pixel was inked; the zero rectangle then gives
        // a width of 0 instead of an overflowing difference.
        return box.left == INT_MAX ? CRect(0, 0, 0, 0) : box;
    }
    int InkWidth(int l, int t, int r, int b) const { return InkBox(l, t, r, b).Width(); }

  private:
    // Shared by the canvases of the whole run, so the numbers go on from one test to the next.
    static inline int s_count = 0;
    int m_w, m_h;
    HBITMAP m_bitmap;
    HGDIOBJ m_oldBitmap;
    // Points into the memory of m_bitmap and is valid until that is deleted.
    uint32_t* m_bits;
    CDC m_dc;
    CFont m_font;
    CFont* m_oldFont;
};

TEST(AxisDraw, HorizontalAxisLineTicksLabelsAndTitle)
{
    Canvas c(460, 90);
    const CRect rect(20, 10, 420, 80);
    CAxis axis(0, 150, "mm", "Length", 0);
    axis.Draw(c.dc(), rect, 1.0);
    EXPECT_FALSE(axis.m_bReversed);

    // The line 2 below the top, across the whole rectangle.
    for (int x : {rect.left + 1, 200, rect.right - 2})
        EXPECT_TRUE(c.Ink(x, rect.top + 2) || c.Ink(x, rect.top + 1)) << x;
    EXPECT_EQ(c.InkIn(rect.left, rect.top, rect.right, rect.top + 1), 0);
    // The major tick at 50 runs 10 down from the line, the minor tick at 5 only 3.
    const int x50 = rect.left + 133, x5 = rect.left + 13;
    // The line lies about 2 below the top, so row 10 is within the major tick, and 4 pixels to the
    // side is the gap before the next tick. For the minor tick row 4 is inked and row 8 is already
    // past its end.
    EXPECT_TRUE(c.Ink(x50, rect.top + 10));
    EXPECT_FALSE(c.Ink(x50 + 4, rect.top + 10));
    EXPECT_TRUE(c.Ink(x5, rect.top + 4));
    EXPECT_FALSE(c.Ink(x5, rect.top + 8));
    // The label "50" under its tick, and the title under the labels.
    EXPECT_GT(c.InkIn(x50 - 10, rect.top + 13, x50 + 10, rect.top + 30), 10);
    // The title is centred on the axis: its middle is 200 from the left, and the box reaches 50 to
    // either side.
    EXPECT_GT(c.InkIn(rect.left + 150, rect.top + 32, rect.left + 250, rect.top + 52), 30);
    EXPECT_EQ(c.InkOutside(rect), 0);
}

TEST(AxisDraw, MirroredAxesStayInsideTheirRectangle)
{
    // Style bit 1 makes the axis vertical and bit 2 moves the line to the opposite edge. The flag
    // zeroAtFarEnd says that 0 stands at the right or the bottom; an unreversed vertical axis
    // therefore has its 0 at the top.
    struct Case {
        const char* what;
        double min, max;
        DWORD style;
        BOOL reverse;
        bool zeroAtFarEnd;
    } cases[] = {
        {"horizontal", 0, 100, 0, FALSE, false},           {"reversed horizontal", 0, 100, 0, TRUE, true},
        {"descending horizontal", 100, 0, 0, FALSE, true}, {"far side", 0, 100, 2, FALSE, false},
        {"reversed far side", 0, 100, 2, TRUE, true},      {"vertical", 0, 100, 1, FALSE, false},
        {"reversed vertical", 0, 100, 1, TRUE, true},
    };
    for (const Case& k : cases) {
        Canvas c(300, 300);
        const bool vertical = k.style & 1;
        const CRect rect = vertical ? CRect(40, 20, 110, 280) : CRect(20, 40, 280, 110);
        CAxis axis(k.min, k.max, "", "", k.style);
        axis.m_bReverse = k.reverse;
        axis.Draw(c.dc(), rect, 1.0);
        // Draw works out m_bReversed: it is set by the m_bReverse request and also by a descending
        // range, as in the case from 100 to 0.
        EXPECT_EQ(axis.m_bReversed != FALSE, k.zeroAtFarEnd) << k.what;
        EXPECT_EQ(c.InkOutside(rect), 0) << k.what;
        // The line 2 from the edge on the label side's far side.
        if (vertical)
            EXPECT_GT(c.InkIn(rect.right - 4, rect.top + 5, rect.right - 1, rect.bottom - 5), 200) << k.what;
        else if (k.style & 2)
            EXPECT_GT(c.InkIn(rect.left + 5, rect.bottom - 4, rect.right - 5, rect.bottom - 1), 200)
                << k.what;
        else
            EXPECT_GT(c.InkIn(rect.left + 5, rect.top + 1, rect.right - 5, rect.top + 4), 200) << k.what;
        // The end labels "0" and "100" inside the rectangle, the narrow one where 0 belongs.
        int first, last;
        if (vertical) {
            first = c.InkWidth(rect.left, rect.top, rect.left + 55, rect.top + 15);
            last = c.InkWidth(rect.left, rect.bottom - 15, rect.left + 55, rect.bottom);
        } else {
            // The label band is 15 rows high, from 13 to 28 pixels off the edge that has the line,
            // so the far side style reads the mirrored band.
            const int top = k.style & 2 ? rect.bottom - 28 : rect.top + 13;
            first = c.InkWidth(rect.left, top, rect.left + 40, top + 15);
            last = c.InkWidth(rect.right - 40, top, rect.right, top + 15);
        }
        // A missing label has width 0 and would pass as the narrow "0" below, so both must be
        // there first.
        EXPECT_GT(std::min(first, last), 3) << k.what;
        if (k.zeroAtFarEnd)
            EXPECT_GT(first, last + 5) << k.what;
        else
            EXPECT_LT(first + 5, last) << k.what;
    }
}

TEST(AxisDraw, VerticalTitleStandsLeftOfTheLabels)
{
    Canvas c(200, 300);
    const CRect rect(20, 20, 150, 280);
    CAxis axis(0, 100, "s", "Time", 1);
    axis.m_strNote = "(mean)";
    axis.Draw(c.dc(), rect, 1.0);
    EXPECT_EQ(c.InkOutside(rect), 0);
    // The widest label, "100", at the bottom; the title runs upward left of it, centred along the axis.
    const CRect label = c.InkBox(rect.left, rect.bottom - 15, rect.right - 13, rect.bottom);
    ASSERT_GT(label.Width(), 10);
    // This holds as long as no other label reaches further left than "100"; the 2 pixels keep the
    // label itself out of the title's box.
    const CRect title = c.InkBox(rect.left, rect.top, label.left - 2, rect.bottom);
    EXPECT_GT(title.Height(), 60) << "the title's text runs along the axis";
    EXPECT_LT(title.Width(), 20);
    EXPECT_NEAR((title.top + title.bottom) / 2, rect.CenterPoint().y, 4);
    EXPECT_LT(label.left - title.right, 12);
}

TEST(AxisDraw, SmallRectangleDrawsNothingAndKeepsTheDc)
{
    Canvas c(100, 100);
    CAxis axis(0, 1, "", "x", 0);
    // Only 9 pixels wide, which is too small for an axis, so Draw must leave without ink and
    // without a changed DC.
    axis.Draw(c.dc(), CRect(10, 10, 19, 60), 1.0);
    EXPECT_EQ(c.InkIn(0, 0, 100, 100), 0);
    EXPECT_EQ(c.dc()->GetMapMode(), MM_TEXT);
    EXPECT_EQ(c.dc()->GetTextColor(), RGB(0, 0, 0));

    // A text colour other than the DC's own shows whether Draw restores it, this time after really
    // drawing.
    axis.m_crText = RGB(255, 0, 0);
    axis.Draw(c.dc(), CRect(10, 10, 90, 60), 1.0);
    EXPECT_EQ(c.dc()->GetMapMode(), MM_TEXT);
    EXPECT_EQ(c.dc()->GetTextColor(), RGB(0, 0, 0));
    EXPECT_EQ(c.dc()->GetViewportOrg(), CPoint(0, 0));
}

TEST(AxisDraw, EmptyRangeDrawsLineAndTitleOrCustomLabels)
{
    {
        Canvas c(300, 100);
        const CRect rect(10, 10, 290, 90);
        // Equal ends leave no range to divide into ticks. The title then moves up to where the
        // labels would have been, from row 14 on.
        CAxis axis(5, 5, "", "Channel", 0);
        axis.Draw(c.dc(), rect, 1.0);
        // Nothing between the line and the title, where ticks and labels would go.
        EXPECT_EQ(c.InkIn(rect.left, rect.top + 4, rect.right, rect.top + 14), 0);
        EXPECT_GT(c.InkIn(rect.left, rect.top, rect.right, rect.top + 4), 200);
        EXPECT_GT(c.InkIn(rect.left, rect.top + 14, rect.right, rect.bottom), 20);
    }
    {
        Canvas c(300, 100);
        const CRect rect(10, 10, 290, 90);
        CAxis axis(0, 0, "", "", 0);
        CArray<double, double> values;
        CStringArray labels;
        labels.Add("red");
        labels.Add("green");
        labels.Add("blue");
        // The axis only borrows the two arrays, which are locals here. Draw sets m_pTickValues
        // back to null, so custom ticks have to be given again before another Draw. An empty
        // values array is enough; the labels alone set the count.
        axis.m_pTickValues = &values;
        axis.m_pTickLabels = &labels;
        axis.m_dLabelOffset = -0.5;
        axis.Draw(c.dc(), rect, 1.0);
        EXPECT_EQ(axis.m_pTickValues, nullptr);
        // One tick and label per entry, in thirds of the axis.
        for (int j = 0; j < 3; ++j) {
            // With the offset of -0.5, entry j stands in the middle of its third. On 280 pixels
            // that is 47, 140 and 233 from the left.
            const int p = rect.left + static_cast<int>((j + 0.5) * 280 / 3 + 0.5);
            EXPECT_TRUE(c.Ink(p, rect.top + 8)) << j;
            EXPECT_GT(c.InkIn(p - 15, rect.top + 13, p + 15, rect.top + 28), 5) << j;
        }
        EXPECT_EQ(c.InkOutside(rect), 0);
    }
}

TEST(AxisDraw, GetExtentFromTheWidestLabel)
{
    Canvas c(10, 10);
    // GetExtent measures this sample text with the DC's font, so the small canvas does not matter.
    // For style 1 it adds two text heights to the width and takes three as the height; for style 0
    // it is the bare width and two heights.
    const CSize e = c.dc()->GetTextExtent(CString("-1e+06"));
    EXPECT_EQ(CAxis::GetExtent(c.dc(), 1, 1.0), CSize(e.cx + 2 * e.cy, 3 * e.cy));
    EXPECT_EQ(CAxis::GetExtent(c.dc(), 0, 2.0), CSize(e.cx, 2 * e.cy));
}

} // namespace
