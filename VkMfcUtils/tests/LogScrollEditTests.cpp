// The numeric edit: its value model (grid, limits, positions, gamma, conversion, texts), and in a
// window its buddies, typed input, Escape, posted values and recorded statements.

#include "LogScrollEdit.h"
#include "mfc/CFrameWnd.h"

#include "ControlsTestParent.h"

#include <cfloat>
#include <limits>
#include <thread>

namespace
{

// One row of the table: the range, step and mode bits to set, a value with its expected result,
// and the limits afterwards, which one of the modes moves.
struct LimitCase {
    const char* name;
    double lower, higher, step;
    DWORD flags;
    double in, out;
    double lowerAfter, higherAfter;
};

class LimitTable : public ::testing::TestWithParam<LimitCase>
{
};

TEST_P(LimitTable, RoundsToTheGridAndAppliesTheLimitMode)
{
    const LimitCase& c = GetParam();
    CLogScrollEdit edit;
    edit.SetRange(c.lower, c.higher, c.step, nullptr, FALSE);
    edit.SetFlags(c.flags);
    // The limits are read after this call because the call itself may widen them.
    EXPECT_DOUBLE_EQ(edit.CheckLimitations(c.in), c.out);
    EXPECT_DOUBLE_EQ(edit.GetLower(), c.lowerAfter);
    EXPECT_DOUBLE_EQ(edit.GetHigher(), c.higherAfter);
}

// On a grid of 0.5, 3.3 is 6.6 steps, which rounds to 7 and gives 3.5. Wrapping over 0 to 359 with
// step 1 has a period of 360, so 360 becomes 0 and -1 becomes 359. With 0x8 the range grows
// instead: -2.4 rounds to -2 while the lower limit moves out to -3. With 0x8 and 0x10 together,
// 15.2 is only rounded. With 0x80 the upper limit does not bind, so 42.4 gives 42 in a range up to
// 10.
INSTANTIATE_TEST_SUITE_P(
    CLogScrollEdit, LimitTable,
    ::testing::Values(LimitCase{"ClampRoundsUp", 0, 10, 0.5, 0, 3.3, 3.5, 0, 10},
                      LimitCase{"ClampBelow", 0, 10, 0.5, 0, -1, 0, 0, 10},
                      LimitCase{"ClampAbove", 0, 10, 0.5, 0, 12, 10, 0, 10},
                      LimitCase{"ReversedRoundsUp", 10, 0, 0.5, 0, 3.3, 3.5, 10, 0},
                      LimitCase{"ReversedBelow", 10, 0, 0.5, 0, -1, 0, 10, 0},
                      LimitCase{"ReversedAbove", 10, 0, 0.5, 0, 12, 10, 10, 0},
                      LimitCase{"WrapAbove", 0, 359, 1, 0x10, 360, 0, 0, 359},
                      LimitCase{"WrapBelow", 0, 359, 1, 0x10, -1, 359, 0, 359},
                      LimitCase{"WrapFarAway", 0, 359, 1, 0x10, 360.0 * 1e6 + 5, 5, 0, 359},
                      LimitCase{"ExtendBelow", 0, 10, 1, 0x8, -2.4, -2, -3, 10},
                      LimitCase{"ExtendAbove", 0, 10, 1, 0x8, 15, 15, 0, 15},
                      LimitCase{"ExtendAndWrapOnlyRound", 0, 10, 1, 0x18, 15.2, 15, 0, 10},
                      LimitCase{"LowerBoundOnly", 0, 10, 1, 0x80, 42.4, 42, 0, 10},
                      LimitCase{"LowerBoundBelow", 0, 10, 1, 0x80, -3, 0, 0, 10}),
    [](const auto& info) { return std::string(info.param.name); });

// A non-number is no value: the current one stays in every limit mode; an infinity goes to the
// limit on its side only where the mode has one.
struct NonFiniteCase {
    const char* name;
    DWORD flags;
    double in, out;
};

class NonFiniteTable : public ::testing::TestWithParam<NonFiniteCase>
{
};

TEST_P(NonFiniteTable, KeepsTheValueOrTheLimit)
{
    const NonFiniteCase& c = GetParam();
    CLogScrollEdit edit;
    edit.SetRange(0, 10, 1, nullptr, FALSE);
    edit.SetFlags(c.flags);
    // Four differs from both limits, so the result shows whether the value was kept or moved to a
    // limit.
    edit.SetValue(4, FALSE);
    // Exact comparison is fine because no expected result is a NaN, which would compare unequal
    // even to itself.
    EXPECT_EQ(edit.CheckLimitations(c.in), c.out);
    edit.SetValue(c.in, TRUE);
    EXPECT_EQ(edit.GetValue(), c.out);
    // Also with 0x8, where values outside normally widen the range, an infinity must not become a
    // limit.
    EXPECT_EQ(edit.GetLower(), 0);
    EXPECT_EQ(edit.GetHigher(), 10);
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Plain clamping has two limits, so the infinities give 10 and 0. With 0x80 only the lower limit
// binds: minus infinity gives 0, while plus infinity keeps the 4. The other modes have no limit to
// stop at and keep the 4 throughout.
INSTANTIATE_TEST_SUITE_P(
    CLogScrollEdit, NonFiniteTable,
    ::testing::Values(
        NonFiniteCase{"ClampNaN", 0, kNaN, 4}, NonFiniteCase{"ClampInf", 0, kInf, 10},
        NonFiniteCase{"ClampMinusInf", 0, -kInf, 0}, NonFiniteCase{"ExtendNaN", 0x8, kNaN, 4},
        NonFiniteCase{"ExtendInf", 0x8, kInf, 4}, NonFiniteCase{"ExtendMinusInf", 0x8, -kInf, 4},
        NonFiniteCase{"WrapNaN", 0x10, kNaN, 4}, NonFiniteCase{"WrapInf", 0x10, kInf, 4},
        NonFiniteCase{"WrapMinusInf", 0x10, -kInf, 4}, NonFiniteCase{"LowerBoundNaN", 0x80, kNaN, 4},
        NonFiniteCase{"LowerBoundInf", 0x80, kInf, 4}, NonFiniteCase{"LowerBoundMinusInf", 0x80, -kInf, 0},
        NonFiniteCase{"RoundOnlyNaN", 0x18, kNaN, 4}, NonFiniteCase{"RoundOnlyInf", 0x18, kInf, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CLogScrollEditModel, ANewControlHasTheDefaultRangeAndText)
{
    CLogScrollEdit edit;
    EXPECT_EQ(edit.GetLower(), 0);
    EXPECT_EQ(edit.GetHigher(), 100);
    EXPECT_EQ(edit.GetStep(), 1);
    // Positions count the steps across the range, (100 - 0) / 1, not the number of values, which
    // would be 101.
    EXPECT_EQ(edit.GetPositions(), 100);
    CString text;
    edit.FormatValue(0, text);
    EXPECT_STREQ(text, "0");
}

TEST(CLogScrollEditModel, PositionsStepsAndLineStep)
{
    CLogScrollEdit edit;
    // DBL_EPSILON as the step is a request to leave the step alone. It stays at the default 1,
    // which gives (4 - 1) / 1 = 3 positions.
    edit.SetRange(1, 4, DBL_EPSILON, nullptr, TRUE);
    EXPECT_EQ(edit.GetStep(), 1) << "the epsilon step keeps the step";
    EXPECT_EQ(edit.GetPositions(), 3);

    edit.SetRange(0, 1000000, 1, nullptr, FALSE);
    // A million steps are too many for single scroll positions, so several share one: 1000000 / 32
    // = 31250. With 16 steps each it would be 62500, beyond a signed 16-bit position.
    EXPECT_EQ(edit.GetStepsPerPos(), 32);
    EXPECT_EQ(edit.GetPositions(), 31250);
    EXPECT_EQ(edit.GetLineStep(), 1000) << "a thousandth of the range, as a power of ten";

    edit.SetRange(0, 1, 0, nullptr, FALSE);
    EXPECT_GT(edit.GetStep(), 0) << "a zero step is refused, not divided by";
}

TEST(CLogScrollEditModel, GammaMapsPositionsByAPowerLaw)
{
    CLogScrollEdit edit;
    edit.SetGamma(2);
    // The position is taken as a fraction of the range and raised to the gamma: 0.5 squared is
    // 0.25, hence 25. Position 71 gives 50.41, which the step of 1 rounds to 50. The ends of the
    // range stay where they are.
    EXPECT_DOUBLE_EQ(edit.ConvertPos(50), 25);
    EXPECT_DOUBLE_EQ(edit.ConvertPos(71), 50);
    EXPECT_DOUBLE_EQ(edit.ConvertPos(100), 100);
    edit.SetGamma(1);
    EXPECT_DOUBLE_EQ(edit.ConvertPos(71), 71);
}

TEST(CLogScrollEditModel, ConversionAndReciprocal)
{
    CLogScrollEdit edit;
    // Reading a text divides by the gain, so a gain of 0 is replaced by 1e-8. The tiny negative
    // one below is raised to the same size and keeps its sign.
    edit.SetConversion(0, 5);
    EXPECT_DOUBLE_EQ(edit.GetCGain(), 1e-8);
    edit.SetConversion(-1e-12, 0);
    EXPECT_DOUBLE_EQ(edit.GetCGain(), -1e-8);

    edit.SetConversion(1, 0);
    edit.SetRange(0, 100, 0.001, nullptr, FALSE);
    // With this bit the shown number is the reciprocal: 4 is shown as 1 / 4 = 0.25, and a typed
    // 0.5 is read as 2. The fine step set above keeps rounding out of the way.
    edit.SetFlags(0x400);
    EXPECT_DOUBLE_EQ(edit.Value2CValue(4), 0.25);
    double v = 7;
    edit.ScanText("0.5", v);
    EXPECT_DOUBLE_EQ(v, 2);

    edit.SetFlags(0);
    edit.SetConversion(2, 1);
    v = 7;
    edit.ScanText("", v);
    EXPECT_EQ(v, 7) << "an empty text leaves the value";
    edit.ScanText("abc", v);
    EXPECT_EQ(v, 7) << "letters leave the value";
    // The shown number is value x 2 + 1, so reading goes backwards: (9 - 1) / 2 = 4.
    edit.ScanText("9", v);
    EXPECT_DOUBLE_EQ(v, 4);
}

TEST(CLogScrollEditModel, TextsOfValues)
{
    CLogScrollEdit edit;
    edit.SetRange(0, 10, 0.5, " mm", FALSE);
    CString text;
    // The two stars take the numbers 6 and 2 as width and precision, so 3.5 is padded to six
    // characters before the unit is appended. The next format has no stars and its numbers play no
    // part.
    edit.SetFormat("%*.*f", 6, 2);
    edit.FormatValue(3.5, text);
    EXPECT_STREQ(text, "  3.50 mm");
    edit.SetFormat("%.1f", 0, 0);
    edit.FormatValue(3.5, text);
    EXPECT_STREQ(text, "3.5 mm");

    // In this mode the lower limit is shown as a word. Reading accepts that word in any case and
    // returns the limit, here 0.
    edit.SetFlags(0x40);
    edit.FormatValue(0, text);
    EXPECT_STREQ(text, "Min");
    double v = 5;
    edit.ScanText("mIN", v);
    EXPECT_EQ(v, 0);

    // A value off the grid gets the message even though it lies inside the limits; 3.5 is on the
    // grid and gets an empty text.
    EXPECT_STREQ(edit.Checkrange(3.3),
                 "Invalid value. Valid values are between 0 and 10 with an increment of 0.5 ");
    EXPECT_STREQ(edit.Checkrange(3.5), "");
}

TEST(CLogScrollEditModel, DurationTexts)
{
    // The number counts milliseconds: 1 x 3600000 + 2 x 60000 + 3 x 1000 + 4 = 3723004. Scanning
    // with the same format goes the other way and accepts the hour without its leading zero.
    EXPECT_STREQ(CLogScrollEdit::FormatTime("%02H:%02M:%02S.%03I", 3723004), "01:02:03.004");
    EXPECT_EQ(CLogScrollEdit::ScanTime("1:02:03.004", "%02H:%02M:%02S.%03I"), 3723004u);
    EXPECT_EQ(CLogScrollEdit::ScanTime("99999999999:1", "%H:%M"), 0xFFFFFFFFu) << "saturates";
}

TEST(CLogScrollEditModel, DurationsInTheUnitsTimeFormat)
{
    CLogScrollEdit edit;
    edit.SetRange(0, 1e6, 1, " s", FALSE);
    // With this bit values are shown as durations, and the unit names the smallest field. The
    // value is rounded before it is split, so 89.6 becomes 90 and then 1:30. Below a minute only
    // the number is shown.
    edit.SetFlags(0x4);
    struct Shown {
        double value;
        const char* text;
    } shown[] = {
        {90, "1:30 s"},  {89.6, "1:30 s"}, {89.4, "1:29 s"},
        {0, "0 s"},      {58.4, "58 s"},   {3599.6, "1:00:00 s"}, // rounding carries into the hours
        {150, "2:30 s"},
    };
    CString text;
    for (const Shown& c : shown) {
        edit.FormatValue(c.value, text);
        EXPECT_STREQ(text, c.text) << c.value;
    }

    // Fields are read from the right in seconds: 2:30 is 2 x 60 + 30 = 150. A blank text means 0
    // here, unlike the plain number mode where it leaves the value, while letters still keep the
    // old value.
    struct Typed {
        const char* text;
        double before, after;
    } typed[] = {
        {"2:30", 5, 150}, {"1:00:00", 5, 3600}, {"45", 5, 45}, {"  ", 5, 0}, {"x", 5, 5}, {"", 5, 0},
    };
    for (const Typed& c : typed) {
        double v = c.before;
        edit.ScanText(c.text, v);
        EXPECT_EQ(v, c.after) << '"' << c.text << '"';
    }

    // The conversion applies between the internal value and the duration.
    edit.SetRange(0, 1e6, 0.5, " ms", FALSE);
    // The value is in seconds and the shown unit in milliseconds: 61 becomes 61000 ms, shown as
    // 1:01:000. Typed back, 2:500 is 2500 ms and gives 2.5.
    edit.SetConversion(1000, 0);
    edit.FormatValue(61, text);
    EXPECT_STREQ(text, "1:01:000 ms");
    double v = 0;
    edit.ScanText("2:500", v);
    EXPECT_EQ(v, 2.5);

    // A unit that is no time unit shows nothing but the unit.
    edit.SetRange(0, 100, 1, " mm", FALSE);
    edit.FormatValue(5, text);
    EXPECT_STREQ(text, " mm");
}

// With a format, a duration in milliseconds shows and reads through its %H, %M, %S and %I fields.
TEST(CLogScrollEditModel, DurationsThroughATimeFormat)
{
    CLogScrollEdit edit;
    edit.SetRange(0, 1000000000, 1, nullptr, FALSE);
    // The second argument carries the bits to add, so this switches the duration mode on without
    // clearing other flags.
    edit.ModifyFlags(0, 0x4);
    edit.SetFormat("%H hr %M min %S sec %I ms", 1, 1);
    CString text;
    // 1511 ms is 1 second and 511 ms. With a format, leading fields that are zero are written too,
    // unlike in the unit format.
    edit.FormatValue(1511, text);
    EXPECT_STREQ(text, "0 hr 0 min 1 sec 511 ms");
    edit.FormatValue(3723004, text);
    EXPECT_STREQ(text, "1 hr 2 min 3 sec 4 ms");
    double v = 0;
    // The words between the fields must match the format for the numbers to be read; the result is
    // again 1 x 1000 + 511.
    edit.ScanText("0 hr 0 min 1 sec 511 ms", v);
    EXPECT_EQ(v, 1511);
}

TEST(CBStringReplace, ReplacesEveryOccurrenceWithoutOverlap)
{
    CBString s("<value> and <value>");
    EXPECT_EQ(s.Replace(u"<value>", u"5"), 2);
    EXPECT_STREQ(s.GetNarrow(), "5 and 5");
    // The copy is made before the next replacement, which removes both matches because its
    // replacement is null. The copy must not change with it.
    CBString shared = s;
    EXPECT_EQ(s.Replace(u"5", nullptr), 2);
    EXPECT_STREQ(s.GetNarrow(), " and ");
    EXPECT_STREQ(shared.GetNarrow(), "5 and 5") << "a copy keeps the old text";
    CBString aaa("aaa");
    // The match at the start uses up two of the three letters. The search goes on behind it, where
    // a single letter is left, so there is one replacement and not two.
    EXPECT_EQ(aaa.Replace(u"aa", u"b"), 1);
    EXPECT_STREQ(aaa.GetNarrow(), "ba");
    EXPECT_EQ(aaa.Replace(u"", u"x"), 0);
    CBString empty;
    EXPECT_EQ(empty.Replace(u"a", u"b"), 0);
}

// --- In a window ---

class LogScrollEditWindow : public lw::test::ControlsTest
{
  protected:
    // The order of creation matters: the search for buddies runs through the controls that follow
    // the edit. The label stands between the edit and the spin button, so with WS_GROUP it ends
    // the search before either buddy is reached.
    void Build(bool labelStartsGroup)
    {
        parent.Make("Edit", "", WS_BORDER, 10, 10, 80, 20, 101);
        parent.Make("Static", "units", labelStartsGroup ? WS_GROUP : 0, 92, 10, 40, 20, 102);
        parent.Make("msctls_updown32", "", 0, 134, 10, 16, 20, 103);
        parent.Make("ScrollBar", "", SBS_HORZ, 10, 40, 160, 16, 104);
        // The exchange attaches the edit object to the control with id 101 and looks for its
        // buddies, so the controls must exist by then.
        Exchange([&](CDataExchange* dx) { DDX_LogScrollEdit(dx, 101, edit); });
    }
    std::string Text() const
    {
        CString text;
        edit.GetWindowText(text);
        return static_cast<const char*>(text);
    }
    // A spin click as the spin button reports it to its parent.
    void SpinClick(int delta)
    {
        NMUPDOWN n{};
        n.hdr.hwndFrom = edit.GetSpin().m_hWnd;
        n.hdr.idFrom = 103;
        n.hdr.code = UDN_DELTAPOS;
        n.iDelta = delta;
        parent.SendMessage(WM_NOTIFY, 103, reinterpret_cast<LPARAM>(&n));
    }
    // Scroll bars report to their parent, with the code in the low word and the position in the
    // high word. The handle in lParam tells whose message it is, so the edit must be bound first.
    void Scroll(UINT code, UINT pos = 0)
    {
        parent.SendMessage(WM_HSCROLL, MAKEWPARAM(code, pos),
                           reinterpret_cast<LPARAM>(edit.GetScroll().m_hWnd));
    }
    // Characters go straight to the window procedure and do not pass PreTranslateMessage, which
    // tests call themselves where it matters. The cast keeps characters above 127 from being
    // sign-extended.
    void Type(const char* keys)
    {
        for (const char* k = keys; *k; ++k)
            edit.SendMessage(WM_CHAR, static_cast<unsigned char>(*k), 1);
    }

    CLogScrollEdit edit;
};

TEST_F(LogScrollEditWindow, BindsTheBuddiesThatFollowItUnlessALabelStartsAGroup)
{
    Build(false);
    EXPECT_NE(edit.GetSpin().m_hWnd, nullptr);
    EXPECT_NE(edit.GetScroll().m_hWnd, nullptr);
    EXPECT_TRUE(edit.GetStyle() & ES_MULTILINE);
    EXPECT_EQ(Text(), "0");
}

TEST_F(LogScrollEditWindow, ALabelWithGroupStyleEndsTheSearch)
{
    Build(true);
    EXPECT_EQ(edit.GetSpin().m_hWnd, nullptr);
    EXPECT_EQ(edit.GetScroll().m_hWnd, nullptr);
}

TEST_F(LogScrollEditWindow, SpinClicksStepTheValueAndNotifyTheParent)
{
    Build(false);
    edit.SetRange(0, 10, 0.5, nullptr, FALSE);
    edit.SetValue(3, TRUE);
    // One click is one step of the range, so 3 goes to 3.5.
    SpinClick(1);
    EXPECT_EQ(edit.GetValue(), 3.5);
    EXPECT_EQ(Text(), "3.5");
    // A single command in all: the click notified the parent, while SetRange and SetValue before
    // it did not.
    ASSERT_EQ(parent.commands.size(), 1u);
    EXPECT_EQ(parent.commands[0].id, 101u);

    edit.SetRange(10, 0, 0.5, nullptr, FALSE);
    edit.SetValue(3, TRUE);
    SpinClick(1);
    EXPECT_EQ(edit.GetValue(), 2.5) << "a reversed range steps down";
}

TEST_F(LogScrollEditWindow, ScrollingMovesTheValueAndRecordsOncePerGesture)
{
    Build(false);
    Scroll(SB_LINEDOWN);
    Scroll(SB_LINEDOWN);
    lw::test::Pump(); // the thumb's position arrives by a posted message
    Scroll(SB_PAGEDOWN);
    // Three scroll messages have changed the value, but nothing is recorded until SB_ENDSCROLL
    // closes the gesture. One line with the final value then stands for all of it.
    EXPECT_TRUE(Lines().empty());
    lw::test::Pump();
    EXPECT_EQ(edit.GetValue(), 12) << "two lines, then ten positions of a page";
    Scroll(SB_ENDSCROLL);
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0], "Macro.Run \"Window.Dlg.101\",\"SetValue\",\"12.000000\"\r");
    EXPECT_EQ(edit.GetScroll().GetScrollPos(), 12) << "the thumb follows the value";

    // From 0 to 100 with a step of 1, position and value are the same number.
    Scroll(SB_THUMBTRACK, 40);
    EXPECT_EQ(edit.GetValue(), 40);
    Scroll(SB_BOTTOM);
    EXPECT_EQ(edit.GetValue(), 100);
}

TEST_F(LogScrollEditWindow, ATrackBarBuddyMovesTheValueToo)
{
    parent.Make("Edit", "", WS_BORDER, 10, 10, 80, 20, 101);
    parent.Make("msctls_trackbar32", "", 0, 10, 40, 160, 24, 104);
    Exchange([&](CDataExchange* dx) { DDX_LogScrollEdit(dx, 101, edit); });
    // The buddy's window class differs from a scroll bar's, and so do its messages: the thumb is
    // read with TBM_GETPOS. Its scrolling still arrives at the parent as WM_HSCROLL.
    ASSERT_TRUE(edit.GetScroll().m_bTrackBar);
    edit.SetValue(30, TRUE);
    // The thumb is moved by a posted message, so the position is right only after the queue has
    // been emptied.
    lw::test::Pump();
    EXPECT_EQ(edit.GetScroll().SendMessage(TBM_GETPOS), 30);
    Scroll(SB_PAGEDOWN);
    EXPECT_EQ(edit.GetValue(), 40);
}

TEST_F(LogScrollEditWindow, TypedValuesAreTakenAtEnterOrWhenTheFocusGoes)
{
    Build(false);
    edit.SetFocus();
    // Selecting the whole text makes the first typed character replace it; otherwise 12 would be
    // added to the 0 already shown.
    edit.SetSel(0, -1);
    Type("12");
    EXPECT_EQ(edit.GetValue(), 0) << "still typing";
    Type("\r");
    EXPECT_EQ(edit.GetValue(), 12);
    EXPECT_EQ(Text(), "12");
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0], "Macro.Run \"Window.Dlg.101\",\"SetValue\",\"12.000000\"\r");

    edit.SetSel(0, -1);
    Type("abc");
    // The notification is sent by hand to the parent, which passes it back to the edit, so no
    // second control is needed here.
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(101, EN_KILLFOCUS), reinterpret_cast<LPARAM>(edit.m_hWnd));
    EXPECT_EQ(edit.GetValue(), 12);
    EXPECT_EQ(Text(), "12") << "unreadable typing is replaced by the value's text";
}

TEST_F(LogScrollEditWindow, TypedNonNumbersAreUnreadable)
{
    Build(false);
    for (DWORD flags : {0x0u, 0x8u, 0x10u}) {
        edit.SetFlags(flags);
        edit.SetValue(12, TRUE);
        // The C function strtod accepts such spellings as numbers, so a reader built on it has to
        // refuse them. The flags cover clamping, extending and wrapping.
        for (const char* typed : {"nan", "inf", "-inf", "NaN(1)", "infinity"}) {
            edit.SetFocus();
            edit.SetSel(0, -1);
            Type(typed);
            parent.SendMessage(WM_COMMAND, MAKEWPARAM(101, EN_KILLFOCUS),
                               reinterpret_cast<LPARAM>(edit.m_hWnd));
            EXPECT_EQ(edit.GetValue(), 12) << typed << " flags " << flags;
            EXPECT_EQ(Text(), "12") << typed << " flags " << flags;
        }
    }
}

// In a dialog Return goes to the default button: the edit takes the value first.
TEST_F(LogScrollEditWindow, ReturnTakesTheTypedValueBeforeTheDialogSeesIt)
{
    Build(false);
    edit.SetFocus();
    edit.SetSel(0, -1);
    Type("7");
    // The message is handed to PreTranslateMessage directly, as the message loop would do before
    // dispatching it.
    MSG enter{edit.m_hWnd, WM_KEYDOWN, VK_RETURN, 1, 0, {0, 0}};
    EXPECT_FALSE(edit.PreTranslateMessage(&enter)) << "the dialog's default button still sees it";
    EXPECT_EQ(edit.GetValue(), 7);
    EXPECT_EQ(Text(), "7");
}

TEST_F(LogScrollEditWindow, ADurationTypedIsReadAndShownAgain)
{
    Build(false);
    edit.SetRange(0, 3600, 1, " s", FALSE);
    edit.SetFlags(0x4);
    edit.SetValue(90, TRUE);
    EXPECT_EQ(Text(), "1:30 s");
    edit.SetFocus();
    edit.SetSel(0, -1);
    Type("2:30\r");
    EXPECT_EQ(edit.GetValue(), 150);
    EXPECT_EQ(Text(), "2:30 s") << "the text reads back as the value";
}

// Leaving the edit with the text it showed keeps the value, also where the text is rounded, and
// records nothing.
TEST_F(LogScrollEditWindow, TheShownTextReadBackChangesNothing)
{
    Build(false);
    struct Case {
        double higher, value;
        DWORD flags;
        const char* unit;
    };
    // The shown text can hold less than the value: 89.4 appears as 1:29 s, which would read back
    // as 89. Taking it on leaving would change a value nobody edited.
    for (const Case c : {Case{100000, 32767, 0, nullptr}, Case{3600, 89.4, 0x4, " s"}}) {
        SCOPED_TRACE(c.value);
        edit.SetRange(0, c.higher, 0.1, c.unit, FALSE);
        edit.SetFlags(c.flags);
        edit.SetValue(c.value, TRUE);
        // Counted after SetValue, so that only what the loss of focus causes is judged.
        const size_t lines = Lines().size(), commands = parent.commands.size();
        edit.SetFocus();
        parent.SendMessage(WM_COMMAND, MAKEWPARAM(101, EN_KILLFOCUS), reinterpret_cast<LPARAM>(edit.m_hWnd));
        EXPECT_EQ(edit.GetValue(), c.value);
        EXPECT_EQ(Lines().size(), lines);
        EXPECT_EQ(parent.commands.size(), commands);
    }
}

TEST_F(LogScrollEditWindow, EscapeDiscardsTheTypingAndGoesNoFurther)
{
    Build(false);
    edit.SetValue(5, TRUE);
    edit.SetSel(0, -1);
    Type("77");
    MSG msg{edit.m_hWnd, WM_KEYDOWN, VK_ESCAPE, 1, 0, {0, 0}};
    EXPECT_TRUE(edit.PreTranslateMessage(&msg));
    EXPECT_EQ(Text(), "5");
    EXPECT_EQ(edit.GetValue(), 5);
    // The first Escape ended the typing, so the same message now finds nothing to discard and is
    // not swallowed.
    MSG again = msg;
    EXPECT_FALSE(edit.PreTranslateMessage(&again)) << "not typing: Escape goes on to the dialog";
}

TEST(LogScrollEditHelp, InContextHelpModeEscapeIsLeftToTheFrame)
{
    auto* frame = new CFrameWnd; // deletes itself with its window
    ASSERT_TRUE(frame->Create(nullptr, "Help", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200)));
    HWND child = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE, 10, 10, 80, 20, frame->m_hWnd,
                                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(101)), nullptr, nullptr);
    CLogScrollEdit edit;
    ASSERT_TRUE(edit.SubclassWindow(child));
    edit.SetValue(5, TRUE);
    edit.SetSel(0, -1);
    edit.SendMessage(WM_CHAR, '7', 1);
    ASSERT_TRUE(edit.m_bEditing);
    // In help mode Escape belongs to the frame, which uses it to leave that mode. The edit must
    // neither swallow the key nor drop the typed text.
    frame->m_bHelpMode = TRUE;
    MSG msg{edit.m_hWnd, WM_KEYDOWN, VK_ESCAPE, 1, 0, {0, 0}};
    EXPECT_FALSE(edit.PreTranslateMessage(&msg));
    CString text;
    edit.GetWindowText(text);
    EXPECT_STREQ(text, "7") << "the typing stays while help is asked for";
    frame->m_bHelpMode = FALSE;
    EXPECT_TRUE(edit.PreTranslateMessage(&msg));
    edit.GetWindowText(text);
    EXPECT_STREQ(text, "5");
    // The edit object lives on the stack and the child window belongs to the frame. It is detached
    // first, so that destroying the frame with its children does not run through it.
    edit.UnsubclassWindow();
    frame->DestroyWindow();
}

TEST_F(LogScrollEditWindow, AValuePostedFromAWorkerIsShownByTheWindowThread)
{
    Build(false);
    std::thread worker([&] {
        edit.PostValue(30);
        edit.PostValue(40);
    });
    worker.join();
    // Both values have been posted and the worker has ended, but the text changes only when this
    // thread handles its messages. The values then arrive in order and the last one stays.
    EXPECT_EQ(Text(), "0");
    lw::test::PumpUntil([&] { return Text() == "40"; });
    EXPECT_EQ(Text(), "40");
}

TEST_F(LogScrollEditWindow, AParentThatRecordsItselfIsNotRecordedTwice)
{
    Build(false);
    // The parent writes this line itself when it is notified. The edit sees that the change has
    // been recorded and adds no statement of its own.
    parent.ownStatement = "Parent.Did\r";
    SpinClick(1);
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0], "Parent.Did\r");

    parent.ownStatement.clear();
    g_pRecorder->SetRecordingState(0);
    SpinClick(1);
    EXPECT_EQ(Lines().size(), 1u) << "nothing while not recording";
}

// A change the parent refuses (it puts the value back) is not recorded; a kept one is.
TEST_F(LogScrollEditWindow, AChangeTheParentRefusesIsNotRecorded)
{
    Build(false);
    const double start = edit.GetValue();
    // The parent puts the old value back while it is being notified, so when the notification
    // returns the value equals the one before the change and there is nothing to record.
    parent.onCommand = [&](UINT) { edit.SetValue(start, TRUE); };
    SpinClick(1);
    EXPECT_EQ(edit.GetValue(), start);
    edit.SetWindowText("7\r\n");
    edit.Update(FALSE);
    EXPECT_EQ(edit.GetValue(), start);
    EXPECT_TRUE(Lines().empty());
    // Both attempts, the click and the typed text, reached the parent even though neither was
    // recorded.
    EXPECT_EQ(parent.commands.size(), 2u);
    // With the handler gone the same click is kept, and the one line in the log comes from it.
    parent.onCommand = nullptr;
    SpinClick(1);
    EXPECT_EQ(Lines().size(), 1u);
}

TEST_F(LogScrollEditWindow, CustomStatementsFillTheirPlaceholders)
{
    Build(false);
    edit.SetRange(0, 10, 0.1, nullptr, FALSE);
    CString script = "Set <value> to <value> at <index>\r";
    CString index = "3";
    edit.m_pScript = &script;
    edit.m_pScriptIndex = &index;
    // This code asks for a whole number counted from one: 4.7 is cut to 4 and gives 5, and -0.5 is
    // cut towards zero to 0 and gives 1.
    edit.m_pScriptValueCode = "j";
    edit.SetValue(4.7, TRUE);
    EXPECT_TRUE(edit.WriteScript());
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0], "Set 5 to 5 at 3\r");
    edit.SetRange(-10, 10, 0.1, nullptr, FALSE);
    edit.SetValue(-0.5, TRUE);
    EXPECT_TRUE(edit.WriteScript());
    EXPECT_EQ(Lines().back(), "Set 1 to 1 at 3\r") << "the whole part, then one added";

    // Without a value code the text in the window is used while typing is under way, which the
    // flag below simulates. Its quotation marks are doubled so that they can stand inside a quoted
    // string of the statement.
    edit.m_pScriptValueCode = nullptr;
    edit.SetWindowText("say \"hi\"");
    edit.m_bEditing = TRUE;
    EXPECT_TRUE(edit.WriteScript());
    EXPECT_EQ(Lines().back(), "Set say \"\"hi\"\" to say \"\"hi\"\" at 3\r");
    // The script and index strings are local to this test, while the edit belongs to the fixture
    // and outlives them, so its pointers to them are cleared.
    edit.m_pScript = nullptr;
    edit.m_pScriptIndex = nullptr;
}

} // namespace

// Tab or a click elsewhere takes the focus away: the typed value is taken then.
TEST_F(LogScrollEditWindow, ATypedValueIsTakenWhenAnotherControlGetsTheFocus)
{
    Build(false);
    // A real second control, so that the notification comes from an actual change of focus and not
    // from a message sent by hand as in the tests above.
    HWND other = parent.Make("Button", "other", WS_TABSTOP, 10, 70, 60, 20, 105);
    edit.SetFocus();
    edit.SetSel(0, -1);
    Type("9");
    EXPECT_EQ(edit.GetValue(), 0) << "still typing";
    ::SetFocus(other);
    EXPECT_EQ(edit.GetValue(), 9);
}
