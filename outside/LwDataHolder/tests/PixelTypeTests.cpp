/*
 * Tests the step from a pixel type code known at run time to a kernel compiled for its element
 * type, for one code and for a pair. The helpers CodesTaken and PairsTaken try the codes -1 to 12
 * and return those that were dispatched, so a test can compare the whole accepted set. A refused
 * code arrives as a thrown exception pointer, which each handler deletes after looking at its
 * fields or message. The last tests cover lookup tables filled at compile time and the names and
 * byte sizes of the codes.
 */
#include "PixelTypes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace
{

using lw::CPixelTypeException; // for RUNTIME_CLASS

// The code and width each dispatched element type has.
struct Seen {
    int code;
    size_t size;
    bool isFloat, isSigned;
};

// The range runs past both ends of the supported codes 2 to 9, so refusals are tried too. The
// kernel returns kPixelTypeOf<T>, which shows that the instance reached belongs to the code asked
// for and not merely that some instance ran.
template <lw::PixelTypes Set> std::vector<int> CodesTaken()
{
    std::vector<int> taken;
    for (int code = -1; code <= 12; ++code) {
        try {
            Seen s = lw::DispatchPixelType<Set>(code, []<class T>() {
                return Seen{lw::kPixelTypeOf<T>, sizeof(T), std::is_floating_point_v<T>, std::is_signed_v<T>};
            });
            EXPECT_EQ(s.code, code);
            taken.push_back(code);
        } catch (CException* e) {
            // RUNTIME_CLASS pastes its argument into a member name, so the class must be written
            // without lw:: here.
            EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CPixelTypeException)));
            EXPECT_FALSE(lw::IsPixelTypeIn(Set, code));
            e->Delete();
        }
    }
    return taken;
}

TEST(PixelTypeDispatch, EachSubsetTakesItsCodes)
{
    EXPECT_EQ(CodesTaken<lw::PixelTypes::All>(), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(CodesTaken<lw::PixelTypes::Integer>(), (std::vector<int>{2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(CodesTaken<lw::PixelTypes::Unsigned>(), (std::vector<int>{2, 4, 6}));
    EXPECT_EQ(CodesTaken<lw::PixelTypes::Real>(), (std::vector<int>{8, 9}));
}

TEST(PixelTypeDispatch, ElementTypesMatchTheirCodes)
{
    const Seen expected[] = {
        {2, 1, false, false}, {3, 1, false, true}, {4, 2, false, false}, {5, 2, false, true},
        {6, 4, false, false}, {7, 4, false, true}, {8, 4, true, true},   {9, 8, true, true},
    };
    for (const Seen& e : expected) {
        Seen s = lw::DispatchPixelType(e.code, []<class T>() {
            return Seen{lw::kPixelTypeOf<T>, sizeof(T), std::is_floating_point_v<T>, std::is_signed_v<T>};
        });
        EXPECT_EQ(s.code, e.code);
        EXPECT_EQ(s.size, e.size) << e.code;
        EXPECT_EQ(s.isFloat, e.isFloat) << e.code;
        EXPECT_EQ(s.isSigned, e.isSigned) << e.code;
        // The pattern type is an unsigned integer as wide as the element, also for float and
        // double, so it has 8 bytes for code 9.
        size_t pattern = lw::DispatchPixelType(e.code, []<class T>() {
            static_assert(std::is_unsigned_v<lw::PixelPatternT<T>>);
            return sizeof(lw::PixelPatternT<T>);
        });
        EXPECT_EQ(pattern, e.size);
    }
}

TEST(PixelTypeDispatch, RunsVoidKernelsOnData)
{
    std::array<unsigned char, 16> bytes{};
    // ptDouble has to come last: each kernel overwrites the start of the same bytes, and the check
    // below reads them as a double.
    for (int code : {ptByte, ptShort, ptFloat, ptDouble}) {
        lw::DispatchPixelType(code, [&]<class T>() {
            T* p = reinterpret_cast<T*>(bytes.data());
            p[0] = static_cast<T>(-3);
        });
    }
    EXPECT_EQ(reinterpret_cast<double*>(bytes.data())[0], -3.0);
}

TEST(PixelTypeDispatch, UnsupportedCodeGivesOneClearError)
{
    try {
        // The message names both the refused code and the set asked for, so the Integer subset
        // gives a different ending than the default set does for 42 below.
        lw::DispatchPixelType<lw::PixelTypes::Integer>(ptComplex, []<class T>() { return 0; });
        FAIL() << "no exception";
    } catch (lw::CPixelTypeException* e) {
        EXPECT_EQ(e->m_nCode, ptComplex);
        char text[200];
        EXPECT_TRUE(e->GetErrorMessage(text, sizeof text));
        EXPECT_STREQ(text, "Pixel type 10 (complex) is not supported here; expected an integer type.");
        e->Delete();
    }
    try {
        lw::DispatchPixelType(42, []<class T>() {});
        FAIL() << "no exception";
    } catch (CException* e) {
        char text[200];
        EXPECT_TRUE(e->GetErrorMessage(text, sizeof text));
        EXPECT_STREQ(text, "Pixel type 42 (unknown) is not supported here; expected one of byte to double.");
        e->Delete();
    }
}

// The pairs of codes -1..12 that a pair dispatch of the two subsets takes, each checked to reach
// the instance of its own element types; the others throw for their first unsupported code.
template <lw::PixelTypes First, lw::PixelTypes Second> std::vector<std::pair<int, int>> PairsTaken()
{
    std::vector<std::pair<int, int>> taken;
    for (int a = -1; a <= 12; ++a) {
        for (int b = -1; b <= 12; ++b) {
            // Set by the kernel, so that a throw can be shown to come before any call: both codes
            // must be checked before the kernel runs.
            bool called = false;
            try {
                const std::pair<int, int> seen =
                    lw::DispatchPixelTypePair<First, Second>(a, b, [&]<class A, class B>() {
                        called = true;
                        return std::pair<int, int>(lw::kPixelTypeOf<A>, lw::kPixelTypeOf<B>);
                    });
                EXPECT_EQ(seen, std::make_pair(a, b));
                taken.emplace_back(a, b);
            } catch (lw::CPixelTypeException* e) {
                EXPECT_FALSE(called) << a << " " << b;
                // The first code is judged first. For All and All, (0, 10) reports 0 with First,
                // while (4, 10) reports 10 with Second.
                const bool firstTaken = lw::IsPixelTypeIn(First, a);
                EXPECT_EQ(e->m_nCode, firstTaken ? b : a) << a << " " << b;
                EXPECT_EQ(e->m_set, firstTaken ? Second : First) << a << " " << b;
                EXPECT_TRUE(!firstTaken || !lw::IsPixelTypeIn(Second, b));
                e->Delete();
            }
        }
    }
    return taken;
}

std::vector<std::pair<int, int>> Pairs(std::vector<int> first, std::vector<int> second)
{
    std::vector<std::pair<int, int>> pairs;
    // The first list is the outer loop, as in PairsTaken; the vectors are compared in order, so
    // the lists passed in must be ascending too.
    for (int a : first)
        for (int b : second)
            pairs.emplace_back(a, b);
    return pairs;
}

TEST(PixelTypePairDispatch, EverySupportedPairReachesItsInstance)
{
    const std::vector<int> all{2, 3, 4, 5, 6, 7, 8, 9}, integer{2, 3, 4, 5, 6, 7}, real{8, 9};
    EXPECT_EQ((PairsTaken<lw::PixelTypes::All, lw::PixelTypes::All>()), Pairs(all, all));
    EXPECT_EQ((PairsTaken<lw::PixelTypes::Integer, lw::PixelTypes::Real>()), Pairs(integer, real));
    EXPECT_EQ((PairsTaken<lw::PixelTypes::Unsigned, lw::PixelTypes::All>()), Pairs({2, 4, 6}, all));
}

TEST(PixelTypePairDispatch, UnsupportedPairGivesOneClearError)
{
    const struct {
        int first, second;
        const char* text;
    } cases[] = {
        {ptComplex, ptByte, "Pixel type 10 (complex) is not supported here; expected one of byte to double."},
        {ptWord, ptBoolean, "Pixel type 1 (boolean) is not supported here; expected one of byte to double."},
        {0, 42, "Pixel type 0 (unknown) is not supported here; expected one of byte to double."},
    };
    for (const auto& c : cases) {
        try {
            lw::DispatchPixelTypePair(c.first, c.second, []<class A, class B>() {});
            ADD_FAILURE() << "no exception for " << c.first << " " << c.second;
        } catch (CException* e) {
            char text[200];
            EXPECT_TRUE(e->GetErrorMessage(text, sizeof text));
            EXPECT_STREQ(text, c.text);
            e->Delete();
        }
    }
}

// Tables built at compile time through the pair dispatch: 10 x first + second of the codes' own
// instances, the given entry where a code is 0 or 1.
constexpr int EncodePair(int a, int b)
{
    // For typed codes this differs from the table index 10 * a + b, so an entry that merely held
    // its index would fail. Codes 2 and 9 sit at index 29 and hold 209.
    return 100 * a + b;
}
constexpr auto kPairTable = lw::MakePixelTypePairTable<int>(
    -1, []<class A, class B>() { return EncodePair(lw::kPixelTypeOf<A>, lw::kPixelTypeOf<B>); });
constexpr auto kTypeTable = lw::MakePixelTypeTable<int>(-1, []<class A>() { return int(sizeof(A)); });
static_assert(kPairTable[10 * ptWord + ptDouble] == EncodePair(ptWord, ptDouble));
static_assert(kTypeTable[ptDouble] == 8 && kTypeTable[ptBoolean] == -1);

TEST(PixelTypeTables, TypedEntriesHoldTheirPairAndCodesZeroAndOneTheGivenEntry)
{
    for (int a = 0; a < 10; ++a) {
        for (int b = 0; b < 10; ++b) {
            // One code without an element type is enough for the given entry: (1, 9) holds -1.
            const bool typed = a >= ptByte && b >= ptByte;
            EXPECT_EQ(lw::PixelTypeTableAt(kPairTable, a, b), typed ? EncodePair(a, b) : -1) << a << " " << b;
        }
        EXPECT_EQ(lw::PixelTypeTableAt(kTypeTable, a), a >= ptByte ? lw::PixelTypeBytes(a) : -1) << a;
    }
}

TEST(PixelTypeTables, CodesOutsideTheTableAreAnError)
{
    // Each code is checked by itself. Codes 2 and 10 would give index 10 * 2 + 10 = 30, which is
    // inside the table but belongs to (3, 0). Code 1 is in range, as it has the given entry, so
    // (1, 11) reports 11, while (-1, 99) reports its first code.
    const struct {
        int first, second, code;
    } cases[] = {
        {ptComplex, ptByte, ptComplex}, {ptByte, ptComplex, ptComplex}, {-1, 99, -1}, {ptBoolean, 11, 11}};
    for (const auto& c : cases) {
        try {
            lw::PixelTypeTableAt(kPairTable, c.first, c.second);
            ADD_FAILURE() << "no exception for " << c.first << " " << c.second;
        } catch (lw::CPixelTypeException* e) {
            EXPECT_EQ(e->m_nCode, c.code);
            e->Delete();
        }
    }
    try {
        lw::PixelTypeTableAt(kTypeTable, ptComplex);
        ADD_FAILURE() << "no exception";
    } catch (lw::CPixelTypeException* e) {
        EXPECT_EQ(e->m_nCode, ptComplex);
        e->Delete();
    }
}

TEST(PixelTypeDispatch, NamesAndBytesOfEveryCode)
{
    struct Row {
        int code;
        const char* name;
        int bytes;
    };
    // Having a name does not mean having a width: boolean and complex are named but give 0 bytes,
    // as the unknown codes do.
    const Row rows[] = {
        {0, "unknown", 0},
        {ptBoolean, "boolean", 0},
        {ptByte, "byte", 1},
        {ptChar, "char", 1},
        {ptWord, "word", 2},
        {ptShort, "short", 2},
        {ptDoubleword, "doubleword", 4},
        {ptLong, "long", 4},
        {ptFloat, "float", 4},
        {ptDouble, "double", 8},
        {ptComplex, "complex", 0},
        {11, "unknown", 0},
    };
    for (const Row& r : rows) {
        EXPECT_STREQ(lw::PixelTypeName(r.code), r.name) << r.code;
        EXPECT_EQ(lw::PixelTypeBytes(r.code), r.bytes) << r.code;
    }
}

} // namespace
