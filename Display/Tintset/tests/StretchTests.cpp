/*
 * Checks the contrast stretch that turns sample values into table levels 0 to 255 by a line, level
 * = value * slope + offset. Dark level and saturation are percentages of the data range that move
 * the ends of that line, and the tests cover their limits, the points where both ends meet, an
 * empty range and null pointers. A last test covers how a collection of stretches grows.
 */
#include "TintsetTest.h"

#include <cmath>

using namespace tintset_test;

namespace
{

// Line asks for slope and offset with just the data range filled in; the other request fields stay
// zero.
class StretchTest : public TintsetTest
{
  protected:
    void Line(IChannelStretch* s, double lower, double higher, double* slope, double* offset,
              HRESULT expected = S_OK)
    {
        sAddToBitmapArgs args{};
        args.dataLower = lower;
        args.dataHigher = higher;
        EXPECT_EQ(expected, s->get_SlopeOffset(&args, slope, offset));
    }
};

TEST_F(StretchTest, NewStretchAndLimitedGamma)
{
    CComPtr<IChannelStretch> s = Create<IChannelStretch>(CLSID_ChannelStretch);
    double v = -1;
    ULONG counter = 9;
    s->get_Gamma(&v);
    EXPECT_EQ(1.0, v);
    s->get_HigherLimit(&v);
    EXPECT_EQ(255.0, v);
    s->get_Range(&v);
    EXPECT_EQ(100.0, v);
    s->get_ChangeCounter(&counter);
    EXPECT_EQ(0u, counter);

    s->put_Gamma(0);
    // Gamma is held within 0.01 to 100, so a later division by it cannot meet zero.
    s->get_Gamma(&v);
    EXPECT_EQ(0.01, v);
    s->put_Gamma(1000);
    s->get_Gamma(&v);
    EXPECT_EQ(100.0, v);
    s->put_HigherLimit(4095);
    s->get_ChangeCounter(&counter);
    // Three puts were made but the counter reads 2: it must not be taken for a number of calls.
    EXPECT_EQ(2u, counter);
}

TEST_F(StretchTest, SlopeAndOffsetTable)
{
    // Exact doubles: the factor between percent and levels is 255 * 0.01 = 2.5500000000000003.
    struct Case {
        double lower, higher, dark, saturation, slope, offset;
    } cases[] = {
        {0, 1000, 10, 20, 0.36428571428571427, -36.42857142857142}, // low 100, high 800
        {0, 1000, 60, 60, 12.75, -6247.5},                          // both lowered to 49
        {0, 4095, 0, 0, 255.0 / 4095, 0},
        {0, 255, -100, -100, -1.0000000000000002, 255.00000000000003},
        {0, 1000, -50, 0, 0.12749999999999997, 127.50000000000001},
        {0, 255, -50, 0, 0.49999999999999994, 127.50000000000001},
        {0, 1000, 500, 0, 25.244999999999997, -24992.55}, // limited to 100, then 99 and -1
    };
    // Row 1: 10 % and 20 % of 1000 put black at 100 and white at 800, so the slope is 255 / 700
    // and the offset -100 times that. A negative dark level lifts the low end instead: -50 gives
    // level 127.5 at value 0. EXPECT_EQ on doubles also pins the order of the arithmetic.
    for (const Case& c : cases) {
        CComPtr<IChannelStretch> s = Create<IChannelStretch>(CLSID_ChannelStretch);
        s->put_DarkLevel(c.dark);
        s->put_Saturation(c.saturation);
        double slope = 0, offset = 0;
        Line(s, c.lower, c.higher, &slope, &offset);
        EXPECT_EQ(c.slope, slope) << c.dark << " " << c.saturation;
        EXPECT_EQ(c.offset, offset) << c.dark << " " << c.saturation;
    }
}

TEST_F(StretchTest, CutPointsThatMeetStillGiveAFiniteLine)
{
    for (double s2 : {-2.0, -50.0, -100.0}) {
        CComPtr<IChannelStretch> s = Create<IChannelStretch>(CLSID_ChannelStretch);
        s->put_DarkLevel(100);
        s->put_Saturation(s2);
        double slope = 0, offset = 0;
        Line(s, 0, 1000, &slope, &offset);
        EXPECT_TRUE(std::isfinite(slope) && std::isfinite(offset));
        // The dark cut moves down to 1 % below the top: 990 is black.
        EXPECT_NEAR(0, 990 * slope + offset, 1e-6);
    }
    CComPtr<IChannelStretch> s = Create<IChannelStretch>(CLSID_ChannelStretch);
    s->put_Saturation(100);
    s->put_DarkLevel(-30);
    double slope = 0, offset = 0;
    Line(s, 0, 1000, &slope, &offset);
    EXPECT_TRUE(std::isfinite(slope));
    // The mirrored case: the white cut stops 1 % above the bottom, so 10 is white.
    EXPECT_NEAR(255, 10 * slope + offset, 1e-6);
}

TEST_F(StretchTest, EmptyRangeAndNullPointers)
{
    CComPtr<IChannelStretch> s = Create<IChannelStretch>(CLSID_ChannelStretch);
    double slope = 7, offset = 7;
    Line(s, 5, 5, &slope, &offset, E_UNEXPECTED);
    // A refused range leaves the outputs untouched and raises no message box, unlike the null
    // pointer below.
    EXPECT_EQ(7, slope);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(E_POINTER, s->get_DarkLevel(nullptr));
    ASSERT_EQ(1u, m_boxes.size());
    EXPECT_NE(std::string::npos, m_boxes[0].find("Error: pointer error: pVal == NULL in ")) << m_boxes[0];
}

TEST_F(StretchTest, CollectionGrowsWithTheFirstStretchsLimits)
{
    CComPtr<IChannelStretchCollection> c = Create<IChannelStretchCollection>(CLSID_ChannelStretchCollection);
    c->put_Count(3);
    CComPtr<IChannelStretch> first;
    c->get_Item(0, &first);
    first->put_LowerLimit(10);
    first->put_HigherLimit(200);
    // Entries 3 and 4 are created here, after the first stretch got its limits, and copy them. The
    // lower count that follows removes nothing.
    c->put_Count(5);
    c->put_Count(2);
    LONG count = 0;
    c->get_Count(&count);
    EXPECT_EQ(5, count);
    CComPtr<IChannelStretch> last;
    c->get_Item(4, &last);
    double lower = 0, higher = 0;
    last->get_LowerLimit(&lower);
    last->get_HigherLimit(&higher);
    EXPECT_EQ(10, lower);
    EXPECT_EQ(200, higher);
}

} // namespace
