#include "PixelTypes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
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

TEST(PixelTypeDispatch, NamesAndBytesOfEveryCode)
{
    struct Row {
        int code;
        const char* name;
        int bytes;
    };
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
