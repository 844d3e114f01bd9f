// The kernel tables against values computed here, for a table of type pairs.

#include "PpTestUtil.h"
#include "win32/vectorlevel.h"

#include "PixelType.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <utility>

using lw::test::LineRun;

namespace
{

// NaN compares unequal to everything, itself included, so a check that may meet it goes through
// std::isnan, since EXPECT_EQ would fail even on a matching NaN.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

const char* Name(int t)
{
    return lw::PixelTypeName(t);
}

} // namespace

// --- Load and unload ---

struct CopyCase {
    // Type codes of the source and of the destination line. The working type is not part of a
    // case; the test derives it from these two.
    int src, dst;
    // The value put into the source and the value expected in the destination, both carried as
    // double, which holds every 32-bit integer and every float exactly.
    double in, out;
};

// Holds no state of its own: each case builds its own LineRun, so the cases can run alone or in
// any order.
class CopyKernels : public ::testing::TestWithParam<CopyCase>
{
};

// Sends one value from source to working line to destination and reads it back. No limiting step
// lies in between, so an integer too wide for the destination is expected to keep its low bits.
TEST_P(CopyKernels, LoadThenUnloadConvertsWithoutLimiting)
{
    const CopyCase c = GetParam();
    // The larger of the two codes becomes the working type, so it equals one of them: one of the
    // two steps copies within a type and the other does the conversion under test.
    const int work = std::max(c.src, c.dst);
    LineRun run(work, c.src, c.dst, c.dst);
    run.SetSrc1(0, c.in);
    // The row of a table is the type written and the column the type read. Hence the working type
    // comes first for the load and second for the unload below; swapping them would pick a kernel
    // for the opposite conversion.
    PpKernelAt(LoadFuncTable, work, c.src)(&run.pc);
    PpKernelAt(UnLoadFuncTable, c.dst, work)(&run.pc);
    EXPECT_EQ(run.Dst(0), c.out) << Name(c.src) << " " << c.in << " into " << Name(c.dst);
}

// Worked values: 300 is 256 + 44, so a byte keeps 44, and 300.5 first loses its fraction and then
// wraps to 44 as well. Reals truncate towards zero, 3.7 to 3 and -3.7 to -3. A float has 24
// significant bits, so 4294967295 rounds up to 4294967296, and a long -1 read as unsigned is
// 4294967295.
INSTANTIATE_TEST_SUITE_P(
    Pairs, CopyKernels,
    ::testing::Values(CopyCase{ptWord, ptByte, 300, 44}, CopyCase{ptFloat, ptShort, 3.7, 3},
                      CopyCase{ptFloat, ptShort, -3.7, -3},
                      CopyCase{ptDoubleword, ptFloat, 4294967295.0, 4294967296.0},
                      CopyCase{ptFloat, ptByte, 300.5, 44}, CopyCase{ptLong, ptDoubleword, -1, 4294967295.0},
                      CopyCase{ptChar, ptShort, -5, -5}, CopyCase{ptByte, ptDouble, 200, 200},
                      CopyCase{ptDouble, ptFloat, 0.1, static_cast<double>(0.1f)},
                      // Reals into 32-bit integers saturate instead of wrapping to the other end.
                      CopyCase{ptFloat, ptDoubleword, 5e9, 4294967295.0},
                      CopyCase{ptDouble, ptDoubleword, -7, 0}, CopyCase{ptDouble, ptLong, 3e9, 2147483647.0},
                      CopyCase{ptDouble, ptLong, -3e9, -2147483648.0}));

TEST(LoadKernels, PlanarAndInterleavedSourcesLoadAlike)
{
    // Two channels by three pixels: planar (channel step = a line) and interleaved.
    for (bool planar : {true, false}) {
        // LineRun takes the working type, the types of source 1, source 2 and destination, then
        // channels and pixels. The steps set further down override the layout it starts with.
        LineRun run(ptWord, ptWord, ptWord, ptWord, 2, 3);
        for (int c = 0; c < 2; ++c) {
            for (int x = 0; x < 3; ++x) {
                // Position of channel c of pixel x in samples. Planar puts the three values of
                // channel 0 first, so channel 1 of pixel 2 is at 5; interleaved, it is at 2 * 2 +
                // 1 = 5 too, but channel 1 of pixel 0 is at 3 against 1.
                const int i = planar ? c * 3 + x : x * 2 + c;
                // Each of the six elements gets its own value, 0 to 2 and 100 to 102, so a mix-up
                // of channel and pixel steps shows.
                run.SetSrc1(i, 100 * c + x);
            }
        }
        // Steps are in bytes, and a word has two: a planar channel lies 3 * 2 = 6 bytes after the
        // one before it, an interleaved pixel 2 * 2 = 4 bytes. These must agree with the index
        // used to fill the line above.
        run.pc.m_nStepC1 = planar ? 6 : 2;
        run.pc.m_nStepX1 = planar ? 2 : 4;
        PpKernelAt(LoadFuncTable, ptWord, ptWord)(&run.pc);
        // The working line is interleaved whatever the source layout was, so the same index x * 2
        // + c serves both passes.
        for (int c = 0; c < 2; ++c) {
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(run.Work(x * 2 + c), 100 * c + x) << (planar ? "planar" : "interleaved");
        }
    }
}

TEST(LoadKernels, ConstantIsLimitedToTheDestinationType)
{
    // The last case tells the two types apart: a word line could hold 300, yet 255 is expected
    // because the destination is a byte. A constant of 2.9 truncates to 2 and -1 stops at 0.
    struct {
        int work;
        double constant, expected;
    } cases[] = {{ptByte, 300, 255}, {ptByte, -1, 0}, {ptByte, 2.9, 2}, {ptWord, 300, 255}};
    for (const auto& c : cases) {
        LineRun run(c.work, ptByte, c.work, ptByte, 2, 2);
        // A null source line makes the load take m_dConst1 instead of reading pixels. The constant
        // must then fill all four elements of the two by two line, not just the first.
        run.pc.m_pLine1 = nullptr;
        run.pc.m_dConst1 = c.constant;
        PpKernelAt(LoadFuncTable, c.work, ptByte)(&run.pc);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(run.Work(i), c.expected) << c.constant << " in " << Name(c.work);
    }
}

// With a width of zero neither kernel may touch a first element. Source and destination hold 9 and
// 7, so a stray load would show as 9 in the working line and a stray unload as a changed 7.
TEST(LoadKernels, EmptyLineWritesNothing)
{
    LineRun run(ptByte, ptByte, ptByte, ptByte);
    run.SetSrc1(0, 9);
    run.SetDst(0, 7);
    // Set after the buffers were made for one pixel, so a kernel that handles an element before
    // testing the width would write into real memory and be caught by the values below.
    run.pc.m_nX = 0;
    PpKernelAt(LoadFuncTable, ptByte, ptByte)(&run.pc);
    PpKernelAt(UnLoadFuncTable, ptByte, ptByte)(&run.pc);
    EXPECT_EQ(run.Work(0), 0);
    EXPECT_EQ(run.Dst(0), 7);
}

// Whether the look-up throws the pixel-type error for code.
template <class F> bool OutsideTheTable(F lookUp, int code)
{
    // The look-up is passed in as a callable so that it runs inside this try block; evaluated as
    // an argument, it would throw before the function was entered.
    try {
        lookUp();
    } catch (lw::CPixelTypeException* e) {
        // The code is read out before Delete, because the exception is thrown by pointer and must
        // not be used once it has been deleted. An exception that names another code counts as a
        // failure.
        const bool named = e->m_nCode == code;
        e->Delete();
        return named;
    }
    // Reached when the look-up returned normally, which for a code outside the table is a failure
    // too.
    return false;
}

TEST(KernelTables, CodesZeroAndOneDoNothingAndCodesOutsideAreAnError)
{
    // The tables go by pointer, so their addresses and not copies are walked, and each of the
    // twelve must satisfy the same rules.
    for (const PpKernelTable* t :
         {&LoadFuncTable, &UnLoadFuncTable, &AddFuncTable, &SubFuncTable, &MulFuncTable, &DivFuncTable,
          &KalmanFuncTable, &AccumulateDistanceFuncTable, &KalmanDistanceFuncTable, &AverageFuncTable,
          &AverageDistanceFuncTable, &UnLoadChannelFuncTable}) {
        for (int k = 0; k < 10; ++k) {
            // The tables are flat with ten columns to a row: row * 10 + column. The two checks
            // cover code 0 or 1 as the row and as the column, in combination with each of the ten
            // codes.
            for (int r : {0, 1}) {
                EXPECT_EQ((*t)[r * 10 + k], &NullFunc);
                EXPECT_EQ((*t)[k * 10 + r], &NullFunc);
            }
        }
        // One bad row, one bad column, and both bad at once. The error must name the bad code;
        // with -1 and 99 it is the row, -1, that is expected, so the row is checked first.
        const std::pair<int, int> outside[] = {{ptComplex, ptByte}, {ptByte, ptComplex}, {-1, 99}};
        for (auto [row, column] : outside)
            EXPECT_TRUE(OutsideTheTable([&] { PpKernelAt(*t, row, column); }, row == ptByte ? column : row));
        // The counterpart of the checks above: a pair of real types must give a kernel that does
        // something, otherwise a table full of NullFunc would pass.
        EXPECT_NE(PpKernelAt(*t, ptByte, ptDouble), &NullFunc);
    }
    // The reciprocal has one operand, so its table is looked up by the working type alone and
    // needs its own checks outside the loop.
    EXPECT_TRUE(OutsideTheTable([] { PpKernelAt(InvFuncTable, ptComplex); }, ptComplex));
    EXPECT_EQ(InvFuncTable[1], &NullFunc);
    EXPECT_NE(PpKernelAt(InvFuncTable, ptFloat), &NullFunc);
}

// --- Arithmetic ---

struct ArithCase {
    // The kernel under test. A pointer to the table lets one parameterized test serve all four
    // operations.
    const PpKernelTable* table;
    int work, src2, dst;
    double w, s; // s is NaN-free unless the case says; useConst: the second constant instead
    bool useConst;
    // The value expected in the working line after the operation, not in the destination: no
    // unload is run.
    double expected;
};

class ArithKernels : public ::testing::TestWithParam<ArithCase>
{
};

// Limiting belongs to the arithmetic kernel itself, which reads the destination type from the run.
// The result is therefore already in the destination's range in the working line, before any
// store.
TEST_P(ArithKernels, SaturateToTheDestinationRange)
{
    const ArithCase c = GetParam();
    LineRun run(c.work, c.work, c.src2, c.dst);
    run.SetWork(0, c.w);
    // A null second line switches the kernel to m_dConst2. The constant stays a double, so 2.7
    // reaches an integer operation with its fraction, which a byte line could not hold.
    if (c.useConst) {
        run.pc.m_pLine2 = nullptr;
        run.pc.m_dConst2 = c.s;
    } else {
        run.SetSrc2(0, c.s);
    }
    PpKernelAt(*c.table, c.work, c.src2)(&run.pc);
    if (std::isnan(c.expected))
        EXPECT_TRUE(std::isnan(run.Work(0)));
    else
        EXPECT_EQ(run.Work(0), c.expected)
            << Name(c.work) << " " << c.w << " op " << c.s << " into " << Name(c.dst);
}

// An integer line computes with the full constant and truncates the result towards zero: 3 + 2.7 =
// 5.7 gives 5 and -3 - 2.7 = -5.7 gives -5. A real line is limited in range but keeps its
// fraction, so 2.5 + 3 stays 5.5 for a byte destination. A NaN result lands on the lower end: 0
// for a byte, -FLT_MAX for a float.
INSTANTIATE_TEST_SUITE_P(
    AddSub, ArithKernels,
    ::testing::Values(ArithCase{&AddFuncTable, ptByte, ptByte, ptByte, 250, 10, false, 255},
                      ArithCase{&SubFuncTable, ptByte, ptByte, ptByte, 5, 10, false, 0},
                      ArithCase{&AddFuncTable, ptWord, ptWord, ptByte, 200, 100, false, 255},
                      // A char line for a byte destination holds 200 as its bit pattern, -56.
                      ArithCase{&AddFuncTable, ptChar, ptChar, ptByte, 100, 100, false, -56},
                      ArithCase{&SubFuncTable, ptDoubleword, ptDoubleword, ptDoubleword, 1, 2, false, 0},
                      ArithCase{&AddFuncTable, ptDoubleword, ptDoubleword, ptDoubleword, 4294967295.0, 1,
                                false, 4294967295.0},
                      ArithCase{&AddFuncTable, ptLong, ptDoubleword, ptLong, -1, 0, false, -1},
                      ArithCase{&AddFuncTable, ptByte, ptByte, ptByte, 3, 2.7, true, 5},
                      ArithCase{&AddFuncTable, ptByte, ptByte, ptByte, 5, -10, true, 0},
                      ArithCase{&SubFuncTable, ptByte, ptByte, ptByte, 10, 2.5, true, 7},
                      ArithCase{&SubFuncTable, ptChar, ptChar, ptChar, -3, 2.7, true, -5},
                      ArithCase{&AddFuncTable, ptFloat, ptFloat, ptFloat, 3e38, 3e38, false, FLT_MAX},
                      ArithCase{&AddFuncTable, ptDouble, ptDouble, ptDouble, 1.7e308, 1.7e308, false,
                                DBL_MAX},
                      ArithCase{&AddFuncTable, ptFloat, ptFloat, ptByte, 1, kNaN, false, 0},
                      ArithCase{&AddFuncTable, ptFloat, ptFloat, ptFloat, 1, kNaN, false, -FLT_MAX},
                      ArithCase{&AddFuncTable, ptFloat, ptByte, ptByte, 2.5, 3, false, 5.5},
                      ArithCase{&AddFuncTable, ptByte, ptByte, ptByte, 7, 1.0, true, 8}));

// Cases where plain integer code would go wrong: 65535 * 65535 exceeds a signed 32-bit int, and
// INT_MIN / -1 has no int result, so it is limited to 2147483647. A zero divisor, -0.0 and a NaN
// divisor give the upper end, while 0 * infinity is a NaN product and gives the lower end.
// Truncation is towards zero, so -7 / 2 is -3.
INSTANTIATE_TEST_SUITE_P(
    MulDiv, ArithKernels,
    ::testing::Values(ArithCase{&MulFuncTable, ptByte, ptByte, ptByte, 200, 1.5, true, 255},
                      ArithCase{&MulFuncTable, ptByte, ptByte, ptByte, 3, 1.5, true, 4},
                      ArithCase{&MulFuncTable, ptByte, ptByte, ptByte, 3, 0.5, true, 1},
                      ArithCase{&MulFuncTable, ptByte, ptByte, ptByte, 3, -2, true, 0},
                      ArithCase{&MulFuncTable, ptWord, ptWord, ptWord, 65535, 65535, false, 65535},
                      ArithCase{&MulFuncTable, ptWord, ptWord, ptWord, 200, 300, false, 60000},
                      ArithCase{&MulFuncTable, ptDoubleword, ptLong, ptDoubleword, 5, -3, false, 0},
                      ArithCase{&MulFuncTable, ptFloat, ptFloat, ptFloat, 1e30, 1e30, false, FLT_MAX},
                      ArithCase{&MulFuncTable, ptFloat, ptFloat, ptFloat, 1, kInf, false, FLT_MAX},
                      ArithCase{&MulFuncTable, ptFloat, ptFloat, ptFloat, 0, kInf, false, -FLT_MAX},
                      ArithCase{&MulFuncTable, ptFloat, ptFloat, ptByte, 2.5, 3, false, 7.5},
                      ArithCase{&MulFuncTable, ptFloat, ptFloat, ptByte, 100, 3.7, false, 255},
                      ArithCase{&DivFuncTable, ptByte, ptByte, ptByte, 7, 2, false, 3},
                      ArithCase{&DivFuncTable, ptByte, ptByte, ptByte, 7, 0, false, 255},
                      ArithCase{&DivFuncTable, ptByte, ptByte, ptByte, 7, 0, true, 255},
                      ArithCase{&DivFuncTable, ptFloat, ptFloat, ptFloat, 7, 0, true, FLT_MAX},
                      ArithCase{&DivFuncTable, ptDoubleword, ptDoubleword, ptDoubleword, 7, 0, true,
                                4294967295.0},
                      ArithCase{&DivFuncTable, ptFloat, ptFloat, ptFloat, 7, -0.0, false, FLT_MAX},
                      ArithCase{&DivFuncTable, ptFloat, ptFloat, ptFloat, 7, kNaN, false, FLT_MAX},
                      ArithCase{&DivFuncTable, ptShort, ptShort, ptShort, -7, 2, false, -3},
                      ArithCase{&DivFuncTable, ptLong, ptLong, ptLong, INT_MIN, -1, false, 2147483647.0},
                      ArithCase{&DivFuncTable, ptByte, ptByte, ptByte, 9, 1.0, true, 9}));

// The defining rule of a quotient: the double quotient (the range's maximum for a zero divisor)
// limited to the destination's range, then stored in the working type.
double DefiningQuotient(int work, double w, double s, int dst, bool sReal)
{
    // The limits come from the destination type and not from the working type, as in the kernels.
    const lw::PixelRange& r = lw::GetPixelTypeRange(dst);
    // A NaN divisor of a real operand counts as zero, so 7 / NaN is the maximum. The test s == 0
    // takes in -0.0 as well, which would otherwise give an infinity of the opposite sign.
    const bool zero = s == 0 || (sReal && std::isnan(s));
    double q = zero ? r.dMax : w / s;
    // The form of the comparison matters: for a NaN quotient, such as infinity / infinity, q >=
    // dMin is false and the lower end is taken. Written as q < dMin ? dMin : q, the NaN would pass
    // through.
    q = q >= r.dMin ? q : r.dMin;
    q = q <= r.dMax ? q : r.dMax;
    // The quotient is formed and limited in double and rounded to float once, at the end. There is
    // no truncation step here, so the function fits real working types, the two it is called with.
    return work == ptFloat ? static_cast<double>(static_cast<float>(q)) : q;
}

// Quotients of float and double lines in the plain loops and with AVX2, for every operand type,
// into destinations whose ranges limit them: the defining rule's values, bit for bit. Operands
// include zero divisors, both zero, -0.0, NaN, infinities, the types' ends, tiny and huge floats;
// lines of 1..70 elements leave vector tails; operands side by side and one channel of pixels of 2,
// 3 and 5. Integer working lines keep the defining loop.
TEST(ArithKernels, RealQuotientsOfEveryPathAreTheDoubleRule)
{
    const int types[] = {ptByte, ptChar, ptWord, ptShort, ptDoubleword, ptLong, ptFloat, ptDouble};
    // Drawn for every operand type; the lambda below fits each to the type, so infinity becomes
    // the end of the range in an integer line.
    const double edges[] = {0.0,   -0.0,   1.0,     -1.0,     3.0,     7.0,          kNaN,
                            kInf,  -kInf,  FLT_MAX, -FLT_MAX, FLT_MIN, 1e-45,        65535,
                            32767, -32768, 255,     -128,     127,     4294967295.0, INT_MIN};
    // A fixed seed makes every run draw the same operands, so a failure can be repeated from its
    // message.
    uint32_t seed = 11;
    auto value = [&](int t) {
        // Unsigned overflow wraps by definition, which gives the generator its modulus of 2^32.
        // The choices below use shifted bits because the lowest bits of such a generator repeat
        // after few steps.
        seed = seed * 1664525u + 1013904223u;
        const lw::PixelRange& r = lw::GetPixelTypeRange(t);
        double v;
        // The top four bits run from 0 to 15, so about six draws in sixteen are edge values. Real
        // operands otherwise get a signed whole number of up to 24 bits, which a float holds
        // exactly, scaled by a power of two from -40 to 19.
        if ((seed >> 28) < 6)
            v = edges[(seed >> 8) % std::size(edges)];
        else if (t == ptFloat || t == ptDouble)
            v = std::ldexp(static_cast<double>(seed >> 8) - 8388608.0,
                           static_cast<int>((seed >> 3) % 60) - 40);
        else
            v = r.dMin +
                static_cast<double>((seed >> 4) % static_cast<uint32_t>(std::min(r.dMax - r.dMin, 4e9)));
        // Rounded here, so that the v handed to DefiningQuotient is the very number the kernel
        // finds in a float line.
        if (t == ptFloat)
            return static_cast<double>(static_cast<float>(v));
        if (t == ptDouble)
            return v;
        // NaN has no integer value and becomes 0. The rest is truncated first and clamped after,
        // which brings 4294967295 down to 255 for a byte and infinities to the ends of the range.
        return std::isnan(v) ? 0.0 : std::clamp(std::trunc(v), r.dMin, r.dMax);
    };
    for (lw::VectorLevel level : {lw::VectorLevel::Plain, lw::VectorLevel::Avx2}) {
        if (level == lw::VectorLevel::Avx2 && !lw::ProcessorHasAvx2())
            continue;
        // The cap lives for this turn of the loop, so each level is measured by itself and the
        // next one starts from the normal setting.
        lw::ScopedVectorLevelCap cap(level);
        for (int work : {ptFloat, ptDouble})
            for (int src2 : types)
                for (int dst : {ptFloat, ptDouble, ptWord, ptChar, ptDoubleword})
                    for (int n : {1, 7, 8, 9, 17, 70})
                        for (int step : {1, 2, 3, 5}) {
                            // step > 1: one channel of pixels of step channels (the ratio's operands).
                            LineRun run(work, work, src2, dst, step, n);
                            // The run was built with step channels, which sizes source 2 and its
                            // pixel step; cutting the count to one then leaves a dense working
                            // line against a divisor every step samples. That is why the divisor
                            // goes to i * step and the numerator to i.
                            run.pc.m_nChannels = 1;
                            std::vector<double> expected(static_cast<size_t>(n));
                            for (int i = 0; i < n; ++i) {
                                const double w = value(work), v = value(src2);
                                run.SetWork(i, w);
                                run.SetSrc2(i * step, v);
                                // Must be worked out before the kernel runs, because the quotient
                                // overwrites the numerator in the working line. Reading the
                                // numerator back with Work takes it as the line really stores it.
                                expected[static_cast<size_t>(i)] = DefiningQuotient(
                                    work, run.Work(i), v, dst, src2 == ptFloat || src2 == ptDouble);
                            }
                            PpKernelAt(DivFuncTable, work, src2)(&run.pc);
                            for (int i = 0; i < n; ++i) {
                                const double e = expected[static_cast<size_t>(i)];
                                // ASSERT ends the test at the first wrong element; with this many
                                // combinations a wrong kernel would otherwise print a flood of
                                // failures.
                                if (std::isnan(e))
                                    ASSERT_TRUE(std::isnan(run.Work(i)));
                                else
                                    ASSERT_EQ(run.Work(i), e)
                                        << "level " << int(level) << " " << Name(work) << " / " << Name(src2)
                                        << " into " << Name(dst) << " n " << n << " step " << step
                                        << " element " << i;
                            }
                        }
    }
}

// Quotients of 16-bit unsigned values in a float line (the ratio's case) are the double rule's, bit
// for bit, in the plain loops and with AVX2: every numerator over a sample of divisors and every
// divisor under a sample of numerators (the lowest and highest 32 and every 509th; 2^32 pairs took
// 40 s of processor time). By the sign's symmetry this covers the signed and 8-bit magnitudes too.
TEST(ArithKernels, WordByWordQuotientsAreTheDoubleRule)
{
    constexpr int kValues = 65536;
    // Holds 192 values: 0 to 31, 65504 to 65535, and the 128 multiples of 509 from 509 to 65152.
    // Used in both directions, that makes 2 * 192 * 65536, about 25 million quotients a level.
    std::vector<int> sample;
    for (int v = 0; v < kValues; ++v)
        if (v < 32 || v >= kValues - 32 || v % 509 == 0)
            sample.push_back(v);
    for (lw::VectorLevel level : {lw::VectorLevel::Plain, lw::VectorLevel::Avx2}) {
        if (level == lw::VectorLevel::Avx2 && !lw::ProcessorHasAvx2())
            continue;
        lw::ScopedVectorLevelCap cap(level);
        LineRun run(ptFloat, ptFloat, ptWord, ptFloat, 1, kValues);
        // The lines are written through typed pointers, not through the setters, to keep the 25
        // million elements cheap. The pointer types must match the ptWord and ptFloat given to the
        // run.
        auto* divisors = reinterpret_cast<uint16_t*>(run.src2.data());
        float* line = run.pc.WorkLine<float>();
        std::vector<float> expected(kValues);
        int64_t wrong = 0;
        for (bool overDivisors : {true, false})
            for (int fixed : sample) {
                for (int v = 0; v < kValues; ++v) {
                    const int n = overDivisors ? fixed : v, d = overDivisors ? v : fixed;
                    // The numerators have to be written again on every turn, also when they are
                    // the fixed operand, because the kernel leaves the quotients in the same line.
                    line[v] = static_cast<float>(n);
                    divisors[v] = static_cast<uint16_t>(d);
                    // No limiting is needed, as the largest quotient is 65535 / 1. The division is
                    // done in double and then rounded, which is the rule a kernel that divides in
                    // float has to reproduce exactly.
                    expected[static_cast<size_t>(v)] =
                        d == 0 ? FLT_MAX
                               : static_cast<float>(static_cast<double>(n) / static_cast<double>(d));
                }
                PpKernelAt(DivFuncTable, ptFloat, ptWord)(&run.pc);
                // One memcmp compares all 65536 floats by their bits. ADD_FAILURE does not stop
                // the test, so each failing line is listed with its fixed operand and a running
                // count.
                if (std::memcmp(line, expected.data(), sizeof(float) * kValues) != 0)
                    ADD_FAILURE() << "level " << int(level) << (overDivisors ? " numerator " : " divisor ")
                                  << fixed << " (" << ++wrong << ")";
            }
    }
}

// Sums and differences of lines of integers of up to 16 bits, in the plain loops and with AVX2, for
// every such working, operand and destination type (wider working types included): the value of
// the double-precision rule, limited to the destination's range and kept as the working type's
// low bits. Lines of 1..70 elements leave vector tails; the operands include the types' ends.
TEST(ArithKernels, IntegerSumsAndDifferencesOfEveryPathAreTheDoubleRule)
{
    const int types[] = {ptByte, ptChar, ptWord, ptShort};
    // The ranges are spelled out here and not taken from GetPixelTypeRange, so the expected values
    // do not depend on the library's own table.
    auto lowOf = [&](int t) { return t == ptChar ? -128.0 : t == ptShort ? -32768.0 : 0.0; };
    auto highOf = [&](int t) {
        return t == ptByte ? 255.0 : t == ptChar ? 127.0 : t == ptWord ? 65535.0 : 32767.0;
    };
    uint32_t seed = 5;
    auto value = [&](int t) {
        seed = seed * 1664525u + 1013904223u;
        // One draw in sixteen is the lower end and one the upper, so pairs that saturate turn up
        // in the longer lines. The remaining draws cover the full range, as 24 bits exceed the
        // 65536 values of the widest type.
        const uint32_t k = seed >> 28;
        if (k == 0)
            return lowOf(t);
        if (k == 1)
            return highOf(t);
        return lowOf(t) + static_cast<double>((seed >> 8) % static_cast<uint32_t>(highOf(t) - lowOf(t) + 1));
    };
    for (lw::VectorLevel level : {lw::VectorLevel::Plain, lw::VectorLevel::Avx2}) {
        if (level == lw::VectorLevel::Avx2 && !lw::ProcessorHasAvx2())
            continue;
        lw::ScopedVectorLevelCap cap(level);
        for (const PpKernelTable* table : {&AddFuncTable, &SubFuncTable})
            for (int work : types)
                for (int src2 : types)
                    for (int dst : types)
                        for (int n : {1, 15, 16, 17, 33, 70}) {
                            LineRun run(work, work, src2, dst, 1, n);
                            std::vector<double> expected(static_cast<size_t>(n));
                            for (int i = 0; i < n; ++i) {
                                const double w = value(work), v = value(src2);
                                run.SetWork(i, w);
                                run.SetSrc2(i, v);
                                // Both operands are at most 16 bits, so sum and difference are
                                // exact in double and the clamp to the destination is the one
                                // place where the value changes.
                                const double r = std::clamp(table == &AddFuncTable ? w + v : w - v,
                                                            lowOf(dst), highOf(dst));
                                // The working type keeps the low bits of the limited value.
                                const double bits = highOf(work) - lowOf(work) + 1;
                                // Maps the limited value into the working type's range modulo 256
                                // or 65536. For a char line and a byte destination, 100 + 100 =
                                // 200 gives fmod(328, 256) = 72, and 72 - 128 = -56.
                                double k = std::fmod(r - lowOf(work), bits);
                                // fmod keeps the sign of its first argument, so a negative
                                // remainder is moved up by one period: -5 from a char destination
                                // in a word line becomes -5 + 65536 = 65531.
                                if (k < 0)
                                    k += bits;
                                expected[static_cast<size_t>(i)] = k + lowOf(work);
                            }
                            PpKernelAt(*table, work, src2)(&run.pc);
                            for (int i = 0; i < n; ++i)
                                ASSERT_EQ(run.Work(i), expected[static_cast<size_t>(i)])
                                    << "level " << int(level) << (table == &AddFuncTable ? " add " : " sub ")
                                    << Name(work) << " " << Name(src2) << " into " << Name(dst) << " n " << n
                                    << " element " << i;
                        }
    }
}

// Sums, differences and copies straight from the sources into the destination, in the plain loops
// and with AVX2: the values of load, operation and store for every pair of types the working-type
// rule keeps unwidened, with the types' ends (saturation) among the operands, lines that leave
// vector tails and a destination that is source 1's line. Widened working types, a constant
// second operand and samples apart from each other are left to the separate kernels.
TEST(ArithKernels, DirectSumsDifferencesAndCopiesAreLoadOperationAndStore)
{
    const int types[] = {ptByte, ptChar, ptWord, ptShort, ptDoubleword, ptLong, ptFloat, ptDouble};
    auto lowOf = [](int t) { return lw::GetPixelTypeRange(t).dMin; };
    auto highOf = [](int t) { return lw::GetPixelTypeRange(t).dMax; };
    uint32_t seed = 9;
    auto value = [&](int t) {
        seed = seed * 1664525u + 1013904223u;
        const uint32_t k = seed >> 28;
        // Ordinary values stay within a million of zero. Without this bound the width of a float
        // or double range could not be converted to the uint32_t that the modulo below needs.
        const double lo = std::max(lowOf(t), -1e6), hi = std::min(highOf(t), 1e6);
        if (k < 3)
            return k == 0 ? lowOf(t) : k == 1 ? highOf(t) : 0.0;
        return lo + static_cast<double>((seed >> 8) % static_cast<uint32_t>(hi - lo + 1));
    };
    // What the working-type rule gives: the larger code, wider where signedness differs.
    auto unwidened = [](int t, int t2) {
        // The pairs whose working type is source 1's own type: equal types, or a second operand
        // whose whole range fits in the first. A word with a char does not qualify, as a word
        // cannot hold negatives.
        return t == t2 || (t == ptWord && t2 == ptByte) || (t == ptShort && (t2 == ptByte || t2 == ptChar));
    };
    for (lw::VectorLevel level : {lw::VectorLevel::Plain, lw::VectorLevel::Avx2}) {
        if (level == lw::VectorLevel::Avx2 && !lw::ProcessorHasAvx2())
            continue;
        lw::ScopedVectorLevelCap cap(level);
        for (int op = 0; op < 3; ++op)
            for (int t : types)
                for (int t2 : types)
                    for (int n : {1, 15, 16, 17, 31, 32, 33, 70})
                        for (bool inPlace : {false, true}) {
                            // A copy has no second operand, so it is tried once per type, where t2
                            // equals t, and not repeated for every t2.
                            if ((op == 2 && t2 != t) || !unwidened(t, t2))
                                continue;
                            SCOPED_TRACE(testing::Message()
                                         << "level " << int(level) << " op " << op << " " << Name(t) << " "
                                         << Name(t2) << " n " << n << (inPlace ? " in place" : ""));
                            // Two runs with the same types and contents: one goes through the
                            // direct routine, the other through the separate kernels, and their
                            // bytes must agree.
                            LineRun direct(t, t, t2, t, 1, n), separate(t, t, t2, t, 1, n);
                            for (int i = 0; i < n; ++i) {
                                // Drawn once per element and given to both runs. Drawing inside
                                // the inner loop would advance the generator and fill the two runs
                                // differently.
                                const double a = value(t), b = value(t2);
                                for (LineRun* r : {&direct, &separate}) {
                                    r->SetSrc1(i, a);
                                    r->SetSrc2(i, b);
                                    r->SetDst(i, 3);
                                }
                            }
                            // Source 1 and destination have the same type t here, so an element is
                            // written exactly where it was read and the line can be overwritten as
                            // it goes.
                            if (inPlace) {
                                direct.pc.m_pLineDst = direct.pc.m_pLine1;
                                separate.pc.m_pLineDst = separate.pc.m_pLine1;
                            }
                            // The direct sums and differences are expected for integers of one or
                            // two bytes, whereas the direct copy is expected for every type. The
                            // return value is checked too, so a routine that quietly declines
                            // cannot pass for a match.
                            const bool integers = lw::PixelTypeBytes(t) <= 2 && t != ptFloat;
                            const bool done =
                                op == 2 ? PpCopyDirect(&direct.pc) : PpCombineDirect(op == 1, &direct.pc);
                            ASSERT_EQ(done, op == 2 || integers);
                            if (!done)
                                continue;
                            // Load, then the operation, then the store: each kernel works on what
                            // the one before it left in the working line.
                            PpKernelAt(LoadFuncTable, t, t)(&separate.pc);
                            if (op < 2)
                                PpKernelAt(op == 0 ? AddFuncTable : SubFuncTable, t, t2)(&separate.pc);
                            PpKernelAt(UnLoadFuncTable, t, t)(&separate.pc);
                            // In place the results are in the buffer of source 1, since the
                            // destination pointer was moved there. Whole buffers are compared as
                            // bytes, so a difference in any element is seen.
                            const std::vector<BYTE>& got = inPlace ? direct.src1 : direct.dst;
                            const std::vector<BYTE>& want = inPlace ? separate.src1 : separate.dst;
                            ASSERT_EQ(got, want);
                        }
    }
    // Left to the separate kernels, untouched.
    LineRun widened(ptShort, ptByte, ptChar, ptByte, 1, 8);
    EXPECT_FALSE(PpCombineDirect(false, &widened.pc));
    // Low-bits storing is set so that the store mode is not what decides here; the copy still has
    // to be declined, as the working type short differs from the byte source.
    widened.pc.m_nStoreMode = CPpOpCompilation::kStoreLowBits;
    EXPECT_FALSE(PpCopyDirect(&widened.pc));
    LineRun constant(ptWord, ptWord, ptWord, ptWord, 1, 8);
    constant.pc.m_pLine2 = nullptr;
    EXPECT_FALSE(PpCombineDirect(false, &constant.pc));
    LineRun planar(ptWord, ptWord, ptWord, ptWord, 2, 8);
    // Eight words make 16 bytes, so the second channel starts 16 bytes after the first and
    // neighbouring pixels are 2 bytes apart. Source 1 is then no longer one interleaved run of
    // samples.
    planar.pc.m_nStepC1 = 16;
    planar.pc.m_nStepX1 = 2;
    EXPECT_FALSE(PpCombineDirect(true, &planar.pc));
    EXPECT_FALSE(PpCopyDirect(&planar.pc));
    LineRun shifted(ptWord, ptWord, ptWord, ptWord, 1, 8);
    for (int i = 0; i < 8; ++i) {
        shifted.SetSrc1(i, i);
        shifted.SetSrc2(i, 1);
    }
    const std::vector<BYTE> before = shifted.src1;
    // The destination starts one word into source 1. Storing element 0 would overwrite element 1
    // before it was read, so the routine has to decline. The buffer is compared with its copy from
    // before the call to prove that nothing was written.
    shifted.pc.m_pLineDst = shifted.pc.m_pLine1 + 2;
    EXPECT_FALSE(PpCombineDirect(false, &shifted.pc));
    EXPECT_EQ(shifted.src1, before);
}

// The direct sums and differences take exactly the pairs whose source 2 fits in the integer type
// of up to 16 bits of the rest; every other pair of typed codes is left, untouched, to the separate
// kernels.
TEST(ArithKernels, DirectSumsTakeOnlyThePairsThatNeedNoWidening)
{
    const int types[] = {ptByte, ptChar, ptWord, ptShort, ptDoubleword, ptLong, ptFloat, ptDouble};
    // The expected set is written out as a list and not computed by a rule, so a change in what
    // the direct routine accepts has to be made here on purpose.
    const std::pair<int, int> direct[] = {{ptByte, ptByte},   {ptChar, ptChar}, {ptWord, ptWord},
                                          {ptShort, ptShort}, {ptWord, ptByte}, {ptShort, ptByte},
                                          {ptShort, ptChar}};
    for (int t : types)
        for (int t2 : types)
            for (bool subtract : {false, true}) {
                LineRun run(t, t, t2, t, 1, 4);
                // With ones as operands a sum gives 2 and a difference 0. The destination starts
                // at 7, which neither can produce, so an untouched line is told apart from a
                // computed one.
                for (int i = 0; i < 4; ++i) {
                    run.SetSrc1(i, 1);
                    run.SetSrc2(i, 1);
                    run.SetDst(i, 7);
                }
                const bool expected =
                    std::find(std::begin(direct), std::end(direct), std::pair{t, t2}) != std::end(direct);
                // The return value and the destination are checked together: declining means
                // returning false and also leaving the 7 in place, because the caller then runs
                // the separate kernels over the same lines.
                EXPECT_EQ(PpCombineDirect(subtract, &run.pc), expected) << Name(t) << " " << Name(t2);
                EXPECT_EQ(run.Dst(0), expected ? (subtract ? 0 : 2) : 7) << Name(t) << " " << Name(t2);
            }
}

// Real lines in one pass (copy, sum, difference, product, quotient), in the plain loops and with
// AVX2: the bytes of load, operation and store for every pair of operand types a float or double
// line holds exactly, with the types' ends, zeros and (for reals) NaN, infinities and -0.0 among
// the operands, lines that leave vector tails and a destination that is source 1's line. Every
// other case is left, untouched, to the separate kernels.
TEST(ArithKernels, RealLinesInOnePassAreLoadOperationAndStore)
{
    const int types[] = {ptByte, ptChar, ptWord, ptShort, ptDoubleword, ptLong, ptFloat, ptDouble};
    // Runs parallel to tables below: index o selects the direct operation here and its kernel
    // table there. The copy has a null table, which skips the arithmetic step.
    const PpRealOp ops[] = {PpRealOp::Copy, PpRealOp::Add, PpRealOp::Subtract, PpRealOp::Multiply,
                            PpRealOp::Divide};
    const PpKernelTable* tables[] = {nullptr, &AddFuncTable, &SubFuncTable, &MulFuncTable, &DivFuncTable};
    uint32_t seed = 5;
    auto value = [&](int t) {
        seed = seed * 1664525u + 1013904223u;
        // Five bits give 0 to 31, so a quarter of the draws are the special values of cases 0 to
        // 7. For integer types the real specials are replaced by small whole numbers.
        const uint32_t k = seed >> 27;
        const lw::PixelRange& r = lw::GetPixelTypeRange(t);
        const bool real = t == ptFloat || t == ptDouble;
        switch (k) {
        case 0:
            return r.dMin;
        case 1:
            return r.dMax;
        case 2:
            return 0.0;
        case 3:
            return real ? kNaN : 1.0;
        case 4:
            return real ? kInf : 2.0;
        case 5:
            return real ? -kInf : -1.0;
        case 6:
            return real ? -0.0 : 3.0;
        case 7:
            // Below FLT_MIN, so a float line holds it as a subnormal. A path that flushed those to
            // zero would differ from the separate kernels here.
            return real ? 1e-40 : 7.0;
        default:
            break;
        }
        // The added 0.375 is three eighths, and with a whole part of up to a million it still fits
        // a float's 24 bits, so the fraction reaches a float line unrounded.
        const double lo = std::max(r.dMin, -1e6), hi = std::min(r.dMax, 1e6);
        return lo + static_cast<double>((seed >> 4) % static_cast<uint32_t>(hi - lo + 1)) +
               (real ? 0.375 : 0);
    };
    auto exact = [](int w, int s) {
        // A double line holds every one of these types exactly. A float line holds floats and
        // integers of up to 16 bits, but not 32-bit integers, where 16777217 is the first whole
        // number lost, nor doubles.
        return w == ptDouble || s == ptFloat || (s != ptDoubleword && s != ptLong && s != ptDouble);
    };
    for (lw::VectorLevel level : {lw::VectorLevel::Plain, lw::VectorLevel::Avx2}) {
        if (level == lw::VectorLevel::Avx2 && !lw::ProcessorHasAvx2())
            continue;
        lw::ScopedVectorLevelCap cap(level);
        for (int w : {ptFloat, ptDouble})
            for (int o = 0; o < 5; ++o)
                for (int t1 : types)
                    for (int t2 : types)
                        for (int n : {1, 7, 8, 9, 31, 33, 70})
                            for (bool inPlace : {false, true}) {
                                // In place the results of type w go over source 1, so the element
                                // sizes have to agree, hence t1 must be w. As above, the copy is
                                // tried once per source type.
                                if ((o == 0 && t2 != t1) || (inPlace && t1 != w))
                                    continue;
                                SCOPED_TRACE(testing::Message()
                                             << "level " << int(level) << " work " << Name(w) << " op " << o
                                             << " " << Name(t1) << " " << Name(t2) << " n " << n
                                             << (inPlace ? " in place" : ""));
                                LineRun direct(w, t1, t2, w, 1, n), separate(w, t1, t2, w, 1, n);
                                for (int i = 0; i < n; ++i) {
                                    const double a = value(t1), b = value(t2);
                                    for (LineRun* r : {&direct, &separate}) {
                                        r->SetSrc1(i, a);
                                        r->SetSrc2(i, b);
                                        r->SetDst(i, 3);
                                    }
                                }
                                if (inPlace) {
                                    direct.pc.m_pLineDst = direct.pc.m_pLine1;
                                    separate.pc.m_pLineDst = separate.pc.m_pLine1;
                                }
                                const bool done = PpRealDirect(ops[o], &direct.pc);
                                // Both operands must be exact in the working type; for the copy
                                // only source 1 counts. This ties the routine's refusals to the
                                // rule as well as its results.
                                ASSERT_EQ(done, exact(w, t1) && (o == 0 || exact(w, t2)));
                                if (!done)
                                    continue;
                                PpKernelAt(LoadFuncTable, w, t1)(&separate.pc);
                                if (tables[o])
                                    PpKernelAt(*tables[o], w, t2)(&separate.pc);
                                PpKernelAt(UnLoadFuncTable, w, w)(&separate.pc);
                                // Comparing bytes and not values makes the check stricter: 0.0 and
                                // -0.0 count as different, and NaN results must have the same
                                // bits.
                                const std::vector<BYTE>& got = inPlace ? direct.src1 : direct.dst;
                                const std::vector<BYTE>& want = inPlace ? separate.src1 : separate.dst;
                                ASSERT_EQ(got, want);
                            }
    }
    // Left to the separate kernels, untouched: integer and widened lines, a store that limits, a
    // constant operand, samples apart, a destination over a source of another size, and the double
    // rule's quotients.
    LineRun integer(ptLong, ptWord, ptWord, ptLong, 1, 8);
    EXPECT_FALSE(PpRealDirect(PpRealOp::Add, &integer.pc));
    // Both sources fit a double exactly; what rules this one out is the float destination, which
    // differs from the double working type.
    LineRun widened(ptDouble, ptFloat, ptWord, ptFloat, 1, 8);
    EXPECT_FALSE(PpRealDirect(PpRealOp::Add, &widened.pc));
    LineRun limited(ptFloat, ptWord, ptWord, ptFloat, 1, 8);
    limited.pc.m_nStoreMode = CPpOpCompilation::kStoreLimited;
    EXPECT_FALSE(PpRealDirect(PpRealOp::Copy, &limited.pc));
    LineRun constant(ptFloat, ptWord, ptWord, ptFloat, 1, 8);
    constant.pc.m_pLine2 = nullptr;
    EXPECT_FALSE(PpRealDirect(PpRealOp::Multiply, &constant.pc));
    LineRun planar(ptFloat, ptWord, ptWord, ptFloat, 2, 8);
    planar.pc.m_nStepC1 = 16;
    planar.pc.m_nStepX1 = 2;
    EXPECT_FALSE(PpRealDirect(PpRealOp::Subtract, &planar.pc));
    LineRun over(ptFloat, ptWord, ptWord, ptFloat, 1, 8);
    // The destination will be eight floats, 32 bytes, over a source of eight words, 16 bytes, so
    // the buffer is enlarged first. Resizing may move the storage, which is why the source pointer
    // is taken anew on the next line.
    over.src1.resize(64);
    over.pc.m_pLine1 = over.src1.data();
    over.pc.m_pLineDst = over.src1.data();
    EXPECT_FALSE(PpRealDirect(PpRealOp::Copy, &over.pc));
    LineRun doubleRule(ptFloat, ptWord, ptWord, ptFloat, 1, 8);
    // The call returns the former setting, which is put back two lines down. The check in between
    // is an EXPECT, which does not leave the test on failure, so the setting is restored either
    // way and later tests are not affected.
    const bool form = PpAllowWorkTypeDivision(false);
    EXPECT_FALSE(PpRealDirect(PpRealOp::Divide, &doubleRule.pc));
    PpAllowWorkTypeDivision(form);
    // Two of the refused runs are looked at again: their destinations still hold the zeros they
    // began with, so refusing wrote nothing.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(planar.Dst(i), 0);
        EXPECT_EQ(doubleRule.Dst(i), 0);
    }
}

// The ratio's line in one pass: numerator and denominator channels of pixels of one to four
// samples (of every type a real line divides in its own type) into a one-channel float or double
// line, with and without the mask, against Load, the quotient, the mask and the store.
TEST(ArithKernels, RatioLinesInOnePassAreTheSeparateKernels)
{
    const int types[] = {ptByte, ptChar, ptWord, ptShort, ptDoubleword, ptLong, ptFloat, ptDouble};
    uint32_t seed = 11;
    auto value = [&](int t) {
        seed = seed * 1664525u + 1013904223u;
        const uint32_t k = seed >> 28;
        const lw::PixelRange& r = lw::GetPixelTypeRange(t);
        const bool real = t == ptFloat || t == ptDouble;
        // A quarter of the draws are special: zero, both ends of the range, and NaN, or 1 in
        // integer types. As both channels come from these draws, zero and NaN occur as divisors
        // too.
        if (k < 4)
            return k == 0 ? 0.0 : k == 1 ? r.dMax : k == 2 ? r.dMin : (real ? kNaN : 1.0);
        const double lo = std::max(r.dMin, -3e4), hi = std::min(r.dMax, 3e4);
        return lo + static_cast<double>((seed >> 4) % static_cast<uint32_t>(hi - lo + 1));
    };
    for (lw::VectorLevel level : {lw::VectorLevel::Plain, lw::VectorLevel::Avx2}) {
        if (level == lw::VectorLevel::Avx2 && !lw::ProcessorHasAvx2())
            continue;
        lw::ScopedVectorLevelCap cap(level);
        for (int w : {ptFloat, ptDouble})
            for (int s : types)
                for (int step = 1; step <= 5; ++step)
                    for (bool mask : {false, true})
                        for (int n : {1, 8, 9, 33}) {
                            SCOPED_TRACE(testing::Message()
                                         << "level " << int(level) << " " << Name(w) << " " << Name(s)
                                         << " step " << step << " n " << n << (mask ? " masked" : ""));
                            const int b = lw::PixelTypeBytes(s);
                            // The run's own source buffers are not used here. Numerator and
                            // denominator are two channels of one shared pixel line, so it is laid
                            // out by hand, with one sample more than the n * step of the pixels.
                            std::vector<BYTE> pixels(static_cast<size_t>(n * step * b + b));
                            for (int i = 0; i < n * step + 1; ++i)
                                lw::test::PutValue(pixels.data() + i * b, s, value(s));
                            LineRun direct(w, s, s, w, 1, n), separate(w, s, s, w, 1, n);
                            for (LineRun* r : {&direct, &separate}) {
                                // The denominator is sample 0 of each pixel and the numerator
                                // sample 1. With one sample per pixel there is no second one, so
                                // both point to the same sample and each value is divided by
                                // itself.
                                r->pc.m_pLine1 = pixels.data() + (step > 1 ? b : 0);
                                r->pc.m_pLine2 = pixels.data();
                                // Both lines advance by a whole pixel, step samples of b bytes.
                                // The numerator's start offset must stay below that step for the
                                // two to remain in the same pixel.
                                r->pc.m_nStepX1 = r->pc.m_nStepX2 = int64_t(step) * b;
                                r->pc.m_bMaskDarker = mask;
                                // Set for both runs, masked or not. The quotient does not read it,
                                // since the second line is present and supplies the divisors.
                                r->pc.m_dConst2 = 100.5;
                                for (int i = 0; i < n; ++i)
                                    r->SetDst(i, 3);
                            }
                            const bool divides = w == ptDouble || s == ptFloat ||
                                                 (s != ptDoubleword && s != ptLong && s != ptDouble);
                            const bool done = PpRatioDirect(&direct.pc);
                            // Pixels of five samples are in the loop to show where the one-pass
                            // form ends: it must decline them even for types it could divide.
                            ASSERT_EQ(done, divides && step <= 4);
                            if (!done)
                                continue;
                            PpKernelAt(LoadFuncTable, w, s)(&separate.pc);
                            PpKernelAt(DivFuncTable, w, s)(&separate.pc);
                            // The mask works on the finished quotients in the working line, so it
                            // belongs after the division and before the store.
                            if (mask)
                                PpKernelAt(RatioMaskFuncTable, w, s)(&separate.pc);
                            PpKernelAt(UnLoadFuncTable, w, w)(&separate.pc);
                            ASSERT_EQ(direct.dst, separate.dst);
                        }
    }
}

// Zero and non-zero divisors alternate: 8 / 2 = 4 and 10 / 5 = 2 have to come out right beside 9 /
// 0 and 11 / 0, which give 255. A replacement that spread over a whole group of elements would
// spoil the neighbours.
TEST(DivKernels, ZeroDivisorsGiveTheMaximumOnlyWhereTheyAre)
{
    LineRun run(ptByte, ptByte, ptByte, ptByte, 2, 2);
    const double w[4] = {8, 9, 10, 11};
    const double s[4] = {2, 0, 5, 0};
    for (int i = 0; i < 4; ++i) {
        run.SetWork(i, w[i]);
        run.SetSrc2(i, s[i]);
    }
    PpKernelAt(DivFuncTable, ptByte, ptByte)(&run.pc);
    EXPECT_EQ(run.Work(0), 4);
    EXPECT_EQ(run.Work(1), 255);
    EXPECT_EQ(run.Work(2), 2);
    EXPECT_EQ(run.Work(3), 255);
}

// An integer reciprocal truncates, so 1 / 2 and 1 / 3 are 0, and a zero gives the upper end of the
// range. -0.0 must give FLT_MAX and not a negative value, and -1 in a char line is limited to 0
// when the destination is a byte.
TEST(InvKernels, ReciprocalLimitedToTheDestination)
{
    struct {
        int work, dst;
        double w, expected;
    } cases[] = {
        {ptByte, ptByte, 1, 1},      {ptByte, ptByte, 2, 0},         {ptByte, ptByte, 0, 255},
        {ptFloat, ptFloat, 4, 0.25}, {ptFloat, ptFloat, 0, FLT_MAX}, {ptFloat, ptFloat, -0.0, FLT_MAX},
        {ptChar, ptChar, -1, -1},    {ptChar, ptByte, -1, 0},        {ptByte, ptByte, 3, 0}};
    for (const auto& c : cases) {
        LineRun run(c.work, c.work, c.work, c.dst);
        run.SetWork(0, c.w);
        PpKernelAt(InvFuncTable, c.work)(&run.pc);
        EXPECT_EQ(run.Work(0), c.expected) << Name(c.work) << " " << c.w << " into " << Name(c.dst);
    }
}

// --- Running results ---

TEST(AccumulateDistance, RelativeChangeOfTheMean)
{
    // Here w is the new sum and d the old one. The old sum is scaled by f = (frame + 1) / frame to
    // make it comparable: after frame 1, f = 2, so 210 against 100 gives |210 - 200| / 210 = 10 /
    // 210. After frame 3, 300 becomes 400 and 420 gives 20 / 420. A new sum of zero is neither
    // added nor counted, while an unchanged mean adds 0 but is counted.
    struct {
        int work, dst, frame;
        double w, d, sum;
        uint64_t count;
    } cases[] = {{ptByte, ptByte, 1, 210, 100, 10.0 / 210, 1},
                 {ptWord, ptWord, 3, 420, 300, 20.0 / 420, 1},
                 {ptByte, ptByte, 2, 0, 55, 0, 0},
                 {ptByte, ptByte, 1, 200, 100, 0, 1},
                 {ptDouble, ptFloat, 1, 210, 100, 10.0 / 210, 1}};
    for (const auto& c : cases) {
        LineRun run(c.work, c.work, c.dst, c.dst);
        // Makes the destination line double as source 2, which is how the kernel gets at the old
        // sum. Values set with SetDst afterwards are therefore the ones it reads.
        run.Src2IsDst();
        run.pc.m_nFrame = c.frame;
        run.SetWork(0, c.w);
        run.SetDst(0, c.d);
        PpKernelAt(AccumulateDistanceFuncTable, c.work, c.dst)(&run.pc);
        EXPECT_NEAR(run.quality.m_dDistanceSum, c.sum, 1e-12) << c.w << " after " << c.d;
        EXPECT_EQ(run.quality.m_nDistanceCount, c.count);
    }
}

// Whole lines (pairs of elements and a last odd one), with zeros and, in real lines, NaN left out.
TEST(AccumulateDistance, WholeLinesAgainstTheFormula)
{
    struct {
        int work, dst;
    } pairs[] = {
        {ptFloat, ptFloat}, {ptDouble, ptFloat}, {ptLong, ptWord}, {ptByte, ptByte}, {ptFloat, ptWord}};
    // Three channels of seven pixels are 21 elements, an odd number, so taking them in pairs
    // leaves one over.
    const int channels = 3, pixels = 7, frame = 4;
    for (const auto& t : pairs) {
        LineRun run(t.work, t.work, t.dst, t.dst, channels, pixels);
        run.Src2IsDst();
        run.pc.m_nFrame = frame;
        const bool real = t.work == ptFloat || t.work == ptDouble;
        const double f = (frame + 1.0) / frame;
        double sum = 0;
        uint64_t count = 0;
        for (int i = 0; i < channels * pixels; ++i) {
            const double w = i % 5 == 2 ? 0.0 : (real && i % 7 == 3) ? kNaN : 20.0 + (i * 37) % 200;
            const double d = 10.0 + (i * 53) % 40;
            run.SetWork(i, w);
            run.SetDst(i, d);
            if (w == 0 || std::isnan(w))
                continue;
            sum += std::fabs((w - f * d) / w);
            ++count;
        }
        PpKernelAt(AccumulateDistanceFuncTable, t.work, t.dst)(&run.pc);
        EXPECT_NEAR(run.quality.m_dDistanceSum, sum, 1e-12) << Name(t.work) << " over " << Name(t.dst);
        EXPECT_EQ(run.quality.m_nDistanceCount, count) << Name(t.work) << " over " << Name(t.dst);
    }
}

// Both forms of the distance (the vector path through the reciprocal where the processor has it,
// and the division) against the per-element division, over long random lines with zeros, NaN,
// infinities, negatives, big and tiny values: the sum to a relative 1e-12, the count exactly, and
// the figure the page shows the same.
TEST(AccumulateDistance, BothFormsMatchTheDivisionOnRandomLines)
{
    struct {
        int work, dst;
    } pairs[] = {{ptFloat, ptFloat}, {ptDouble, ptDouble}, {ptDouble, ptFloat},
                 {ptFloat, ptWord},  {ptLong, ptShort},    {ptWord, ptWord}};
    // 2 * 1003 = 2006 elements: long enough for the vector loop to do most of the work, and not a
    // multiple of 8 or 16, so a rest remains.
    const int channels = 2, pixels = 1000 + 3, frame = 6;
    const double f = (frame + 1.0) / frame;
    for (const auto& t : pairs) {
        const bool real = t.work == ptFloat || t.work == ptDouble;
        const bool realDst = t.dst == ptFloat || t.dst == ptDouble;
        const bool wideReal = t.work == ptDouble;
        // Kinds: 0 plain, 1 near w = f d, 2 big and tiny doubles, 3 infinite old values, 4 NaN
        // and infinite elements.
        for (int kind = 0; kind < 5; ++kind) {
            LineRun run(t.work, t.work, t.dst, t.dst, channels, pixels);
            run.Src2IsDst();
            run.pc.m_nFrame = frame;
            // The seed depends on the kind alone, so every type pair gets the same sequence for a
            // given kind.
            uint32_t seed = 12345u + 77u * kind;
            auto next = [&] {
                seed = seed * 1664525u + 1013904223u;
                return seed >> 8;
            };
            auto span = [](int type) {
                const lw::PixelRange& range = lw::GetPixelTypeRange(type);
                // Cuts the range to a million either side of zero. The full width of a double's
                // range, dMax - dMin, would overflow to infinity in the formulas below.
                return std::make_pair(std::max(range.dMin, -1e6), std::min(range.dMax, 1e6));
            };
            const auto wr = span(t.work), dr = span(t.dst);
            for (int i = 0; i < channels * pixels; ++i) {
                const uint32_t r = next();
                double d = dr.first + (dr.second - dr.first) * ((next() & 0xffff) / 65535.0);
                // About half of the elements get a new sum that matches the scaled old one, where
                // the distance is close to zero; the others are independent of d.
                double w =
                    (next() & 1) ? d * f : wr.first + (wr.second - wr.first) * ((next() & 0xffff) / 65535.0);
                if (kind == 1 && real) {
                    // Near w = f d, where the quotient is small and decided by its numerator.
                    w = d * f * (1 + ((r & 0xff) - 128.0) * 1e-9);
                }
                if (kind == 2 && wideReal) {
                    // 5e-320 and 3e-310 are subnormal doubles, whose reciprocals overflow to
                    // infinity. The factor of up to 16 turns 1.7e308 into an infinite w at times.
                    const double big[] = {1e300, -1e307, 1e-300, 5e-320, 1.7e308, 3e-310};
                    w = big[r % 6] * (1 + (r & 15));
                    d = big[(r >> 4) % 6];
                }
                // The replacements from here on follow a fixed order and later ones win: an
                // element chosen both as zero and as NaN ends up NaN.
                if (r % 13 == 0)
                    w = 0;
                if (real && r % 17 == 0)
                    w = kNaN;
                if (kind == 3 && realDst && r % 101 == 0)
                    d = (r & 1) ? kInf : -kInf;
                if (kind == 4 && realDst && r % 101 == 0)
                    d = kNaN;
                if (kind == 4 && real && r % 103 == 0)
                    w = kInf;
                run.SetWork(i, w);
                run.SetDst(i, d);
            }
            double sum = 0;
            uint64_t count = 0;
            for (int i = 0; i < channels * pixels; ++i) {
                // The reference uses the values as the lines hold them after conversion to their
                // types. Computed from the unrounded w and d it would differ from both kernels by
                // more than 1e-12.
                const double w = run.Work(i), d = run.Dst(i);
                if (w == 0 || std::isnan(w))
                    continue;
                sum += std::fabs((w - f * d) / w);
                ++count;
            }
            // Index 0 is the division and index 1 the vector path, as chosen by the loop variable
            // below.
            double figure[2] = {0, 0};
            for (int vector = 0; vector < 2; ++vector) {
                // Returns the previous setting, which is put back right after the kernel, before
                // any check is made. Where the processor lacks the vector form, allowing it is
                // expected to change nothing in the results.
                const bool before = PpAllowVectorPath(vector != 0);
                // The kernel adds to the running sum and count, so the second form would otherwise
                // start from the first one's totals. The lines themselves are not filled again;
                // both forms read the same ones.
                run.quality.Reset();
                PpKernelAt(AccumulateDistanceFuncTable, t.work, t.dst)(&run.pc);
                PpAllowVectorPath(before);
                const double got = run.quality.m_dDistanceSum;
                const std::string what = std::string(Name(t.work)) + " over " + Name(t.dst) + ", kind " +
                                         std::to_string(kind) + (vector ? ", vector path" : ", division");
                EXPECT_EQ(run.quality.m_nDistanceCount, count) << what;
                // An infinite or NaN sum has no useful tolerance: the difference of two infinities
                // is NaN. Such sums have to match in kind, and an infinity also in sign.
                if (std::isnan(sum) || std::isinf(sum))
                    EXPECT_TRUE(std::isnan(sum) ? std::isnan(got) : got == sum) << what << ": " << got;
                else
                    EXPECT_NEAR(got, sum, 1e-12 * std::fabs(sum)) << what;
                // Closes the pass the way the quality object expects, so that GetQuality gives the
                // figure for this form's sum and count.
                run.quality.m_bEnableCount = 0;
                run.quality.EndAccumulatePass(2);
                figure[vector] = run.quality.GetQuality();
            }
            // The two figures must be equal exactly, although the sums may differ by a relative
            // 1e-12.
            EXPECT_EQ(figure[0], figure[1]) << Name(t.work) << " over " << Name(t.dst) << ", kind " << kind;
        }
    }
}

// The accumulate's one pass against its separate kernels (load, add, distance, store) on random
// lines: the same destination bit for bit, the same count, the sum within 1e-12. Lengths leave no
// rest, a rest of eight and more, and one below eight; the old sums hold the float range's ends,
// zeros, infinities and NaN.
TEST(AccumulateFused, MatchesTheSeparateKernels)
{
    struct Allow {
        // The initializer switches the vector path on and keeps the former setting; the destructor
        // puts it back. This also covers the early exits below, where a failed ASSERT or the skip
        // returns from the test.
        bool before = PpAllowVectorPath(true);
        ~Allow() { PpAllowVectorPath(before); }
    } allow;
    const int types[] = {ptByte, ptChar, ptWord, ptShort, ptFloat};
    const int lengths[] = {512, 517, 13, 3};
    for (const int type : types) {
        // A missing one-pass kernel is accepted only when the vector path as a whole is
        // unavailable, and then the test is skipped. A single type without a kernel on a capable
        // processor fails the ASSERT instead of being passed over.
        if (!AccumulateFusedKernel(ptFloat, type, ptFloat, ptFloat)) {
            ASSERT_FALSE(PpVectorPathAvailable()) << Name(type);
            GTEST_SKIP() << "no AVX-512 form on this processor";
        }
        for (const int pixels : lengths) {
            // Frame 0 takes the first-frame rule of the distance and frame 6 the relative change,
            // so both branches are compared.
            for (const int frame : {0, 6}) {
                const int channels = 2;
                // Called twice, it gives two runs with identical contents, because the generator
                // is seeded anew inside it. A seed outside would continue in the second call and
                // fill that run differently.
                auto make = [&] {
                    auto run = std::make_unique<LineRun>(ptFloat, type, ptFloat, ptFloat, channels, pixels);
                    run->Src2IsDst();
                    run->pc.m_nFrame = frame;
                    uint32_t seed = 4711u + 31u * static_cast<uint32_t>(pixels + type);
                    auto next = [&] {
                        seed = seed * 1664525u + 1013904223u;
                        return seed >> 8;
                    };
                    const lw::PixelRange& range = lw::GetPixelTypeRange(type);
                    const double lo = std::max(range.dMin, -1e6), hi = std::min(range.dMax, 1e6);
                    const double ends[] = {FLT_MAX, -FLT_MAX, 0, -0.0, kInf, -kInf, kNaN};
                    for (int i = 0; i < channels * pixels; ++i) {
                        const uint32_t r = next();
                        double s = lo + (hi - lo) * ((next() & 0xffff) / 65535.0);
                        if (type != ptFloat)
                            s = std::trunc(s);
                        double d = (next() % 2000) * 1.25 - 700;
                        // Infinite and NaN old sums only in the short lines, so the long ones
                        // keep a finite figure to compare.
                        if (r % 11 == 0)
                            d = ends[(r >> 4) % (pixels < 16 ? 7 : 4)];
                        // The old sum cancels the new value, so s + d is zero. The distance has to
                        // leave these elements out, and the one pass must notice this on a sum it
                        // has just formed.
                        if (r % 13 == 0)
                            d = -s; // a new sum of zero
                        run->SetSrc1(i, s);
                        run->SetDst(i, d);
                    }
                    return run;
                };
                auto fused = make(), separate = make();
                AccumulateFusedKernel(ptFloat, type, ptFloat, ptFloat)(&fused->pc);
                // The order matters: the distance needs the new sums in the working line and the
                // old ones still in the destination. The store comes last because it replaces the
                // old sums; before the distance it would leave nothing to compare.
                PpKernelAt(LoadFuncTable, ptFloat, type)(&separate->pc);
                PpKernelAt(AddFuncTable, ptFloat, ptFloat)(&separate->pc);
                PpKernelAt(AccumulateDistanceFuncTable, ptFloat, ptFloat)(&separate->pc);
                PpKernelAt(UnLoadFuncTable, ptFloat, ptFloat)(&separate->pc);
                const std::string what = std::string(Name(type)) + ", " + std::to_string(pixels) +
                                         " pixels, frame " + std::to_string(frame);
                EXPECT_EQ(fused->dst, separate->dst) << what;
                EXPECT_EQ(fused->quality.m_nDistanceCount, separate->quality.m_nDistanceCount) << what;
                const double want = separate->quality.m_dDistanceSum, got = fused->quality.m_dDistanceSum;
                // Guards the test itself: if a long line's reference were infinite or NaN, the
                // 1e-12 comparison further down would not be reached for it.
                EXPECT_TRUE(pixels < 16 || std::isfinite(want)) << what;
                if (std::isnan(want) || std::isinf(want))
                    EXPECT_TRUE(std::isnan(want) ? std::isnan(got) : got == want) << what << ": " << got;
                else
                    EXPECT_NEAR(got, want, 1e-12 * std::fabs(want)) << what;
            }
        }
    }
}

// The vector level cap reaches the AVX-512 forms: capped below AVX-512 (QZ_VECTOR=avx2 or plain)
// the accumulate takes the separate kernels and the distance its division form.
TEST(AccumulateFused, TheVectorLevelCapLeavesTheAvx512FormsOut)
{
    // No processor check is needed for the AVX2 level, as no kernel is run; what is asked is
    // whether an AVX-512 form is still offered under the cap.
    for (lw::VectorLevel level : {lw::VectorLevel::Plain, lw::VectorLevel::Avx2}) {
        lw::ScopedVectorLevelCap cap(level);
        EXPECT_FALSE(PpVectorPathAvailable()) << int(level);
        EXPECT_EQ(AccumulateFusedKernel(ptFloat, ptWord, ptFloat, ptFloat), nullptr) << int(level);
    }
}

// Frame 0 has no earlier mean, and (frame + 1) / frame would divide by zero. Each element adds 1
// instead, 3 * 4 = 12 for the line, while the count stays 0. The working line was left at zeros,
// so the elements' values play no part.
TEST(AccumulateDistance, FirstFrameAddsTheElementsOfTheLine)
{
    LineRun run(ptFloat, ptFloat, ptFloat, ptFloat, 3, 4);
    run.Src2IsDst();
    PpKernelAt(AccumulateDistanceFuncTable, ptFloat, ptFloat)(&run.pc);
    EXPECT_EQ(run.quality.m_dDistanceSum, 12.0);
    EXPECT_EQ(run.quality.m_nDistanceCount, 0u);
}

TEST(KalmanKernels, RunningMean)
{
    // The new mean is (frame * d + w) / (frame + 1), here with d as the old mean. 50 then 61 after
    // one frame is 55.5, cut to 55 in a byte line; 40 then 80 after three is 200 / 4 = 50. In
    // frame 0 the old 99 is ignored. (200 + 1000) / 2 = 600 is limited to 255 by the byte
    // destination.
    struct {
        int work, type1, dst, frame;
        double d, w, expected;
    } cases[] = {
        {ptByte, ptByte, ptByte, 0, 99, 50, 50},     {ptByte, ptByte, ptByte, 1, 50, 61, 55},
        {ptByte, ptByte, ptByte, 3, 40, 80, 50},     {ptFloat, ptFloat, ptFloat, 1, 50, 61, 55.5},
        {ptWord, ptWord, ptByte, 1, 200, 1000, 255}, {ptDouble, ptDouble, ptFloat, 0, 0, 1e300, FLT_MAX}};
    for (const auto& c : cases) {
        LineRun run(c.work, c.type1, c.dst, c.dst);
        run.Src2IsDst();
        run.pc.m_nFrame = c.frame;
        run.SetWork(0, c.w);
        run.SetDst(0, c.d);
        // Source 2 is the destination line here, so its type, taken from the run, selects the
        // column.
        PpKernelAt(KalmanFuncTable, c.work, run.pc.m_nType2)(&run.pc);
        EXPECT_EQ(run.Work(0), c.expected) << c.d << " then " << c.w << " after " << c.frame;
    }
}

TEST(KalmanKernels, DistanceOfTheNewMean)
{
    // Means are compared directly, without the frame factor that sums need: |55 - 50| / 55, and
    // 300 against 100 gives 2 although the frame is 2. That case is unsigned, so 100 - 300 must
    // not wrap to a huge number. A new mean of zero adds nothing.
    struct {
        int work, dst, frame;
        double w, d, sum;
    } cases[] = {{ptByte, ptByte, 1, 55, 50, 5.0 / 55},
                 {ptByte, ptByte, 1, 10, 20, 1.0},
                 {ptByte, ptByte, 1, 0, 20, 0},
                 {ptDoubleword, ptDoubleword, 2, 100, 300, 2.0},
                 {ptFloat, ptFloat, 1, 4, 2, 0.5}};
    for (const auto& c : cases) {
        LineRun run(c.work, c.work, c.dst, c.dst);
        run.Src2IsDst();
        run.pc.m_nFrame = c.frame;
        run.SetWork(0, c.w);
        run.SetDst(0, c.d);
        PpKernelAt(KalmanDistanceFuncTable, c.work, c.dst)(&run.pc);
        EXPECT_NEAR(run.quality.m_dDistanceSum, c.sum, 1e-12) << c.w << " after " << c.d;
    }
    // The frame is left at 0, so each of the 2 * 5 elements adds 1, as in the accumulate's
    // distance.
    LineRun first(ptByte, ptByte, ptByte, ptByte, 2, 5);
    first.Src2IsDst();
    PpKernelAt(KalmanDistanceFuncTable, ptByte, ptByte)(&first.pc);
    EXPECT_EQ(first.quality.m_dDistanceSum, 10.0);
}

TEST(AverageKernels, MaskedChannelsKeepTheirValues)
{
    LineRun run(ptFloat, ptFloat, ptFloat, ptFloat, 2, 1);
    run.Src2IsDst();
    // One bit per channel, the lowest for channel 0. The three kernels that follow all read this
    // mask from the run.
    run.pc.m_nChannelMask = 1; // channel 0 only
    run.pc.m_nFrame = 1;
    run.SetDst(0, 3);
    run.SetDst(1, 7);
    run.SetWork(0, 4);
    run.SetWork(1, 100);
    // Average, distance and store run in the order of real use. Channel 0 goes from 3 to (3 + 4) /
    // 2 = 3.5, and its distance is 0.5 / 3.5 with a count of 1. The old 3 is read from the
    // destination, so the distance has to come before the store.
    PpKernelAt(AverageFuncTable, ptFloat, ptFloat)(&run.pc);
    EXPECT_EQ(run.Work(0), 3.5);
    PpKernelAt(AverageDistanceFuncTable, ptFloat, ptFloat)(&run.pc);
    EXPECT_NEAR(run.quality.m_dDistanceSum, 0.5 / 3.5, 1e-12);
    EXPECT_EQ(run.quality.m_nDistanceCount, 1u);
    PpKernelAt(UnLoadChannelFuncTable, ptFloat, ptFloat)(&run.pc);
    EXPECT_EQ(run.Dst(0), 3.5);
    // Channel 1 had 100 in its working element, so a store that ignored the mask would have
    // replaced the 7.
    EXPECT_EQ(run.Dst(1), 7);
}

TEST(AverageKernels, IntegerMeansTruncate)
{
    // (3 + 4) / 2 = 3.5 gives 3 and -3.5 gives -3. The negative case tells truncation from
    // rounding down, which an arithmetic shift would do and which would give -4.
    for (auto [d, w, expected] : {std::tuple{3.0, 4.0, 3.0}, std::tuple{-3.0, -4.0, -3.0}}) {
        LineRun run(ptShort, ptShort, ptShort, ptShort);
        run.Src2IsDst();
        run.pc.m_nFrame = 1;
        run.SetDst(0, d);
        run.SetWork(0, w);
        PpKernelAt(AverageFuncTable, ptShort, ptShort)(&run.pc);
        EXPECT_EQ(run.Work(0), expected);
    }
}

TEST(ArithKernels, PlanarAndInterleavedLinesGiveTheSameResult)
{
    // Two channels by three pixels; source 2 and the destination planar or interleaved.
    for (bool planar : {false, true}) {
        LineRun run(ptFloat, ptFloat, ptWord, ptFloat, 2, 3);
        for (int c = 0; c < 2; ++c) {
            for (int x = 0; x < 3; ++x) {
                // The working line is filled interleaved in both passes; only source 2 and the
                // destination change their layout. The half in each value shows that the sum is
                // formed in float and not in the word type of source 2.
                run.SetWork(x * 2 + c, 0.5 + c + x);
                run.SetSrc2(planar ? c * 3 + x : x * 2 + c, 10 * c + x);
            }
        }
        if (planar) {
            // Byte steps for three pixels a channel: words give 3 * 2 = 6 and 2, floats 3 * 4 = 12
            // and 4. Source 2 and the destination have different sample sizes, so a kernel that
            // used one's steps for the other would fail here.
            run.pc.m_nStepC2 = 6;
            run.pc.m_nStepX2 = 2;
            run.pc.m_nStepCDst = 12;
            run.pc.m_nStepXDst = 4;
        }
        PpKernelAt(AddFuncTable, ptFloat, ptWord)(&run.pc);
        PpKernelAt(UnLoadFuncTable, ptFloat, ptFloat)(&run.pc);
        // For channel 1 of pixel 2 the working value 3.5 meets 12 from source 2 and gives 15.5.
        // All sums are halves of small whole numbers, exact in a float, so EXPECT_EQ needs no
        // tolerance.
        for (int c = 0; c < 2; ++c) {
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(run.Dst(planar ? c * 3 + x : x * 2 + c), 0.5 + c + x + 10 * c + x)
                    << (planar ? "planar" : "interleaved") << " c" << c << " x" << x;
        }
    }
}
