// DataAccessor as scripts use it: reading selections as values and arrays, writing numbers, arrays
// of every element type into every pixel type, copies between accessors, refused selections, and a
// read while a worker writes the document.

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "ScriptCall.h"

#include "DocTestUtil.h"

#include "DocBlock.h"
#include "LumwiseDoc.h"
#include "PixelTypes.h"
#include "PutArrayBlock.h"
#include "VarnokDataDocuments.h"
#include "VkDataAccessor.h"

#include "com/objbase.h"
#include "com/safearray.h"
#include "mfc/CWinApp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace
{

using lw::test::Arg;
using lw::test::CallResult;
using lw::test::Do;
using lw::test::DocPtr;
using lw::test::Get;
using lw::test::MakeDoc;
using lw::test::Put;

// A one-dimensional array of VARIANT indices, as a script passes them to Data.
CComVariant Indices(std::vector<LONG> values)
{
    // An empty list gives an array of no elements, which is how a test passes Data no index at
    // all.
    SAFEARRAY* list = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) {
        VARIANT* v = static_cast<VARIANT*>(list->pvData) + i;
        v->vt = VT_I4;
        v->lVal = values[i];
    }
    CComVariant result;
    result.vt = VT_ARRAY | VT_VARIANT;
    // The variant now owns the array and destroys it when it is cleared.
    result.parray = list;
    return result;
}

// An array of element type vt with the given dimension counts (lower bounds 1), filled in memory
// order from values.
CComVariant MakeArray(VARTYPE vt, std::vector<ULONG> dims, const std::vector<double>& values)
{
    std::vector<SAFEARRAYBOUND> bounds;
    for (ULONG n : dims)
        bounds.push_back({n, 1});
    // SafeArrayCreate zeroes the elements, so if values is shorter than the array the rest stay
    // zero.
    SAFEARRAY* array = SafeArrayCreate(vt, static_cast<UINT>(bounds.size()), bounds.data());
    BYTE* data = static_cast<BYTE*>(array->pvData);
    // With no values the loop never asks for the element type, which lets a test build a VT_BSTR
    // array of null strings here.
    for (size_t i = 0; i < values.size(); ++i) {
        lw::DispatchArrayElement(vt, [&]<class E>() {
            const E e = static_cast<E>(values[i]);
            std::memcpy(data + i * sizeof(E), &e, sizeof e);
        });
    }
    CComVariant result;
    result.vt = VT_ARRAY | vt;
    result.parray = array;
    return result;
}

// Returns the elements as doubles in memory order, first dimension fastest. A variant that holds
// no array gives an empty vector, so a comparison fails instead of reading a null pointer.
std::vector<double> ArrayValues(const CComVariant& v)
{
    std::vector<double> out;
    if (!(v.vt & VT_ARRAY) || !v.parray)
        return out;
    const ULONG n = lw::SafeArrayElementCount(v.parray);
    const BYTE* data = static_cast<const BYTE*>(v.parray->pvData);
    for (ULONG i = 0; i < n; ++i) {
        // The mask strips VT_ARRAY and leaves the element type.
        lw::DispatchArrayElement(v.vt & VT_TYPEMASK, [&]<class E>() {
            E e;
            std::memcpy(&e, data + i * sizeof(E), sizeof e);
            out.push_back(static_cast<double>(e));
        });
    }
    return out;
}

// Returns the element count of each dimension and checks on the way that it starts at 1. The
// variant must hold an array.
std::vector<LONG> Bounds(const CComVariant& v)
{
    std::vector<LONG> counts;
    // SafeArray dimensions are numbered from 1.
    for (UINT d = 1; d <= SafeArrayGetDim(v.parray); ++d) {
        LONG lower = 0, upper = 0;
        SafeArrayGetLBound(v.parray, d, &lower);
        SafeArrayGetUBound(v.parray, d, &upper);
        EXPECT_EQ(lower, 1);
        counts.push_back(upper - lower + 1);
    }
    return counts;
}

// Supplies the application object and helpers that reach a document two ways: Object and Data go
// through the script interface, Samples and SetSamples touch the pixels directly. Tests write one
// way and check the other, so a mistake in the accessor cannot hide itself.
class DataAccessorTest : public ::testing::Test
{
  protected:
    // gtest builds a new fixture for each test, so the application exists before the test body
    // makes a document.
    CWinApp app{"QzDataAccessor"};

    static CComPtr<IDispatch> Object(CLumwiseDoc* doc)
    {
        CComPtr<IDispatch> object;
        EXPECT_EQ(doc->GetDispObject(&object), S_OK);
        return object;
    }
    // Indices follow the axes channel, x, y and so on. A positive index is one position from 1 and
    // 0 takes the whole axis. The negative ones used here run to the end of the axis from one
    // position before their number: -4 starts at 3, and -7 on eight positions takes 6 to 8.
    static CComPtr<IDispatch> Data(CLumwiseDoc* doc, std::vector<LONG> indices)
    {
        CallResult made = Get(Object(doc), "Data", {Arg(Indices(std::move(indices)))});
        EXPECT_TRUE(made.ok()) << made.error;
        return made.object();
    }
    // The samples of a one-channel line or plane, x fastest.
    static std::vector<double> Samples(CLumwiseDoc* doc)
    {
        // With two channels the values alternate by channel, since channels vary faster than x.
        std::vector<double> out;
        lw::test::ForEachSample(doc, false, [&](BYTE* p, int, int, int, int, int) {
            lw::DispatchPixelType(doc->m_nDataType, [&]<class T>() {
                T v;
                std::memcpy(&v, p, sizeof v);
                out.push_back(static_cast<double>(v));
            });
        });
        return out;
    }
    // Repeats the values as often as needed, so a single value fills the document. The list must
    // not be empty, because the index is taken modulo its size.
    static void SetSamples(CLumwiseDoc* doc, const std::vector<double>& values)
    {
        size_t i = 0;
        lw::test::ForEachSample(doc, true, [&](BYTE* p, int, int, int, int, int) {
            lw::DispatchPixelType(doc->m_nDataType, [&]<class T>() {
                const T v = static_cast<T>(values[i++ % values.size()]);
                std::memcpy(p, &v, sizeof v);
            });
        });
        // Clearing the flag lets a test tell whether a later step modified the document.
        doc->SetModifiedFlag(FALSE);
    }
};

const int kPixelTypes[] = {ptByte, ptChar, ptWord, ptShort, ptDoubleword, ptLong, ptFloat, ptDouble};
const VARTYPE kElementTypes[] = {VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4, VT_R4, VT_R8};

// Values of an element type that reach below, into and beyond every pixel type's range.
std::vector<double> ProbeValues(VARTYPE vt)
{
    std::vector<double> v;
    lw::DispatchArrayElement(vt, [&]<class E>() {
        using L = std::numeric_limits<E>;
        // Signed types get -1 and unsigned ones 1 as the small value. Floating types add fractions
        // and NaN. The integer types have at most 32 bits, so a double holds their limits exactly.
        if constexpr (L::is_integer)
            v = {double(L::lowest()), L::is_signed ? -1.0 : 1.0, 100.0, double(L::max())};
        else
            v = {double(L::lowest()), -0.5, 3.9, std::numeric_limits<double>::quiet_NaN(), 255.9,
                 double(L::max())};
    });
    return v;
}

// What the document holds after value was written: limited to [lo, hi] (NaN to lo), truncated
// into integers, rounded into floats.
double Expected(int type, double value, double lo, double hi)
{
    // Comparisons with NaN are false, so the negated test sends NaN to lo; value < lo would let it
    // through.
    double v = !(value >= lo) ? lo : (value > hi ? hi : value);
    if (type == ptFloat)
        return static_cast<double>(static_cast<float>(v));
    if (type == ptDouble)
        return v;
    // Truncation is toward zero: 3.9 gives 3. In a signed type -0.5 gives -0.0, which compares
    // equal to 0.
    return std::trunc(v);
}

TEST_F(DataAccessorTest, ArraysOfEveryElementTypeWriteEveryPixelTypeLimited)
{
    for (int type : kPixelTypes) {
        for (VARTYPE vt : kElementTypes) {
            SCOPED_TRACE(testing::Message() << "pixel type " << type << ", element type " << vt);
            const std::vector<double> values = ProbeValues(vt);
            // One channel and as many x positions as there are values, so each value lands in its
            // own sample.
            DocPtr doc = MakeDoc(type, {lw::PixelTypeBytes(type) * 8, 1, static_cast<int>(values.size())});
            ASSERT_TRUE(doc);
            double lo = 0, hi = 0;
            GetLimits(doc.get(), lo, hi);
            CComPtr<IDispatch> data = Data(doc.get(), {0, 0});
            // The array's first dimension is the channel, so a line of x values has the shape 1 by
            // n.
            CallResult put = Put(data, "Value", {Arg(MakeArray(vt, {1, ULONG(values.size())}, values))});
            ASSERT_TRUE(put.ok()) << put.error;
            EXPECT_TRUE(doc->IsModified());

            std::vector<double> want;
            for (double v : values) {
                double e = v;
                // The value passes through the element type first, as it does in the array: 3.9 as
                // VT_R4 is slightly more than 3.9, and a ptDouble document shows the difference.
                lw::DispatchArrayElement(vt, [&]<class E>() { e = static_cast<double>(static_cast<E>(v)); });
                want.push_back(Expected(type, std::isnan(v) ? v : e, lo, hi));
            }
            // Exact comparison works because NaN has been limited to lo and no NaN is expected.
            EXPECT_EQ(Samples(doc.get()), want);
            // Reading gives the same values back.
            CallResult read = Get(data, "Value");
            ASSERT_TRUE(read.ok());
            EXPECT_EQ(ArrayValues(read.value), want);
        }
    }
}

TEST_F(DataAccessorTest, SignificantBitsLimitWritesAndChooseTheTypeScriptsRead)
{
    // The number written, what the document keeps of it, and the variant type that a read then
    // returns.
    struct Case {
        int type, bits;
        double written, stored;
        VARTYPE read;
    };
    // Limits follow the significant bits: 12 bits end at 4095. The read type is one that can hold
    // the range: 16 unsigned bits reach 65535 and need VT_I4, 32 unsigned bits exceed VT_I4 and
    // need VT_R8. The 25-bit case must keep 33554431 exactly, which a float would round to
    // 33554432.
    const Case cases[] = {
        {ptWord, 12, 40000, 4095, VT_I2},
        {ptWord, 16, 40000, 40000, VT_I4},
        {ptShort, 16, 40000, 32767, VT_I2},
        {ptByte, 8, 300.7, 255, VT_I2},
        {ptChar, 8, -300, -128, VT_I2},
        {ptDoubleword, 24, 20000000, 16777215, VT_I4},
        {ptDoubleword, 25, 40000000, 33554431, VT_I4},
        {ptDoubleword, 31, 4294967295.0, 2147483647, VT_I4},
        {ptDoubleword, 32, 4294967295.0, 4294967295.0, VT_R8},
        {ptLong, 32, 4294967295.0, 2147483647, VT_I4},
        {ptFloat, 32, 1e300, std::numeric_limits<float>::max(), VT_R4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " of " << c.bits << " bits");
        DocPtr doc = MakeDoc(c.type, {c.bits, 1, 2, 2});
        ASSERT_TRUE(doc);
        // The accessor takes its limit from this field, so it is set before the write.
        doc->m_aSigSize[0] = c.bits;
        CComPtr<IDispatch> one = Data(doc.get(), {1, 2, 1});
        ASSERT_TRUE(Put(one, "Value", {Arg(c.written)}).ok());
        CallResult read = Get(one, "Value");
        ASSERT_TRUE(read.ok());
        EXPECT_EQ(read.value.vt, c.read);
        EXPECT_EQ(read.dbl(), c.stored);
        // The selection is x 2, y 1, the second of four samples; the others must keep their zero.
        EXPECT_EQ(Samples(doc.get()), (std::vector<double>{0, c.stored, 0, 0}));
    }
}

TEST_F(DataAccessorTest, SelectionsReadAsScalarsAndShapedArrays)
{
    DocPtr doc = MakeDoc(ptWord, {12, 1, 8, 6});
    ASSERT_TRUE(doc);
    std::vector<double> values;
    // Each sample holds its own position, (y - 1) * 8 + (x - 1), so a value tells where it was
    // read. Indices 1, 3, 2 give 8 + 2 = 10.
    for (int i = 0; i < 48; ++i)
        values.push_back(i);
    SetSamples(doc.get(), values);

    struct Case {
        std::vector<LONG> indices;
        std::vector<LONG> bounds; // empty: a scalar
        std::vector<double> first;
    };
    // Axes left out are taken at position 1, so no indices at all read the first sample. A single
    // position at the end drops its dimension: 0, 0, 2 gives 1 by 8. One followed by a longer axis
    // stays: 0, 4, 0 gives 1 by 1 by 6.
    const Case cases[] = {
        {{}, {}, {0}},
        {{1, 3, 2}, {}, {10}},
        {{0, 0, 0}, {1, 8, 6}, {0, 1, 2}},
        {{1, 0, 0}, {1, 8, 6}, {0, 1, 2}},
        {{0, 0, 2}, {1, 8}, {8, 9, 10}},
        {{0, 0}, {1, 8}, {0, 1, 2}},
        {{0, -7}, {1, 3}, {5, 6, 7}},
        {{0, -2, 3}, {1, 8}, {16, 17}},
        {{0, 4, 0}, {1, 1, 6}, {3, 11, 19}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "indices of " << c.indices.size());
        CallResult read = Get(Data(doc.get(), c.indices), "Value");
        ASSERT_TRUE(read.ok()) << read.error;
        if (c.bounds.empty()) {
            EXPECT_EQ(read.value.vt, VT_I2);
            EXPECT_EQ(read.dbl(), c.first[0]);
            continue;
        }
        ASSERT_EQ(read.value.vt, VT_ARRAY | VT_I2);
        EXPECT_EQ(Bounds(read.value), c.bounds);
        const std::vector<double> got = ArrayValues(read.value);
        ASSERT_GE(got.size(), c.first.size());
        // Just the leading values are compared; the bounds above have settled the size.
        EXPECT_EQ(std::vector<double>(got.begin(), got.begin() + c.first.size()), c.first);
    }
    // Reading must not mark the document as modified.
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(DataAccessorTest, NumbersFillTheSelectionAndFailuresLeaveTheDocumentUnmodified)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 4});
    ASSERT_TRUE(doc);
    CComPtr<IDispatch> x2 = Data(doc.get(), {1, 2});
    CComPtr<IDispatch> all = Data(doc.get(), {0, 0});
    struct Case {
        CComVariant value;
        double stored;
    };
    // The text "12" is converted to a number. True is -1 as a VARIANT_BOOL, so it is limited to 0
    // in a byte document.
    const Case cases[] = {{300.7, 255}, {-1.0, 0}, {3.9, 3}, {CComVariant("12"), 12}, {CComVariant(true), 0}};
    for (const Case& c : cases) {
        ASSERT_TRUE(Put(x2, "Value", {Arg(c.value)}).ok());
        EXPECT_EQ(Samples(doc.get()), (std::vector<double>{0, c.stored, 0, 0}));
    }
    // The writes above set the flag, so it is cleared before checking that refused values leave it
    // alone.
    doc->SetModifiedFlag(FALSE);
    CComVariant null;
    null.vt = VT_NULL;
    EXPECT_EQ(Put(all, "Value", {Arg(null)}).hr, E_UNEXPECTED);
    // An array whose elements are not numbers is refused as a whole.
    EXPECT_EQ(Put(all, "Value", {Arg(MakeArray(VT_BSTR, {4}, {}))}).hr, E_UNEXPECTED);
    EXPECT_FALSE(doc->IsModified());

    // An object's default value fills too; another accessor's selection is copied.
    ASSERT_TRUE(Put(all, "Value", {Arg(7.0)}).ok());
    // The temporary from Data lives until the end of the full expression, so its raw pointer stays
    // valid during the call.
    ASSERT_TRUE(Put(x2, "Value", {Arg(static_cast<IDispatch*>(Data(doc.get(), {1, 1}).p))}).ok());
    EXPECT_EQ(Samples(doc.get()), (std::vector<double>{7, 7, 7, 7}));
}

TEST_F(DataAccessorTest, ShortArraysRepeatAndLongOnesAreCut)
{
    DocPtr doc = MakeDoc(ptShort, {16, 1, 4, 2});
    ASSERT_TRUE(doc);
    CComPtr<IDispatch> all = Data(doc.get(), {0, 0, 0});
    // Two x values along one row: repeated along x and along y, which the array lacks.
    ASSERT_TRUE(Put(all, "Value", {Arg(MakeArray(VT_I4, {1, 2}, {5, -6}))}).ok());
    EXPECT_EQ(Samples(doc.get()), (std::vector<double>{5, -6, 5, -6, 5, -6, 5, -6}));
    // A 1 x 5 x 3 array into 1 x 4 x 2: its extra elements are left out.
    std::vector<double> many;
    for (int i = 0; i < 15; ++i)
        many.push_back(i);
    ASSERT_TRUE(Put(all, "Value", {Arg(MakeArray(VT_R8, {1, 5, 3}, many))}).ok());
    // The array's rows are five long, so the second starts at value 5. Value 4, value 9 and the
    // third row fall outside the selection.
    EXPECT_EQ(Samples(doc.get()), (std::vector<double>{0, 1, 2, 3, 5, 6, 7, 8}));
}

TEST_F(DataAccessorTest, ClearSetsOnlyTheSelectionToZero)
{
    DocPtr doc = MakeDoc(ptFloat, {32, 2, 3});
    ASSERT_TRUE(doc);
    // One value fills both channels, so zeros afterwards can come only from Clear.
    SetSamples(doc.get(), {1.5});
    ASSERT_TRUE(Do(Data(doc.get(), {2, 0}), "Clear").ok());
    // The selection is channel 2 at every x, which is each second sample in this order.
    EXPECT_EQ(Samples(doc.get()), (std::vector<double>{1.5, 0, 1.5, 0, 1.5, 0}));
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(DataAccessorTest, SelectionsOutsideTheDataAndDeepArraysAreRefused)
{
    DocPtr doc = MakeDoc(ptWord, {16, 1, 8, 6});
    ASSERT_TRUE(doc);
    struct Case {
        std::vector<LONG> indices;
        const char* text;
    };
    // Messages count axes from 1, with the channel first. A fourth axis that the document was made
    // without has one position, so index 1 would pass there and 2 does not.
    const Case cases[] = {
        {{0, 9}, "Index 9 lies outside axis 2, which has 8 positions."},
        {{2}, "Index 2 lies outside axis 1, which has 1 positions."},
        {{0, 0, -8}, "Index -8 lies outside axis 3, which has 6 positions."},
        {{0, 0, 0, 2}, "Index 2 lies outside axis 4, which has 1 positions."},
    };
    for (const Case& c : cases) {
        // Making an accessor with bad indices succeeds; the indices are checked when it is used.
        CComPtr<IDispatch> data = Data(doc.get(), c.indices);
        // A read, a write of a number, a clear and a write of an array must give the same answer,
        // so the check comes before the kind of value matters.
        for (CallResult r : {Get(data, "Value"), Put(data, "Value", {Arg(1.0)}), Do(data, "Clear"),
                             Put(data, "Value", {Arg(MakeArray(VT_I2, {1}, {1}))})}) {
            EXPECT_EQ(r.hr, E_INVALIDARG);
            EXPECT_EQ(r.error, c.text);
        }
    }
    // Seven dimensions of one element hold a single number: it is the number of dimensions that is
    // refused, not the size.
    CallResult deep =
        Put(Data(doc.get(), {0, 0, 0}), "Value", {Arg(MakeArray(VT_I2, {1, 1, 1, 1, 1, 1, 1}, {9}))});
    EXPECT_EQ(deep.hr, E_INVALIDARG);
    EXPECT_EQ(deep.error, "An array of more than six dimensions cannot be written to the data.");
    EXPECT_FALSE(doc->IsModified());
    // The document started at zero, so 48 zeros show that no refused call wrote a part.
    EXPECT_EQ(Samples(doc.get()), std::vector<double>(48, 0.0));
}

TEST_F(DataAccessorTest, CopiesConvertLimitAndTakeTheOverlap)
{
    DocPtr from = MakeDoc(ptFloat, {32, 2, 4});
    DocPtr to = MakeDoc(ptByte, {8, 1, 3});
    ASSERT_TRUE(from && to);
    // The values alternate by channel: channel 1 holds 3.99, -0.5, 255.9 and NaN, channel 2 holds
    // 100 to 103.
    SetSamples(from.get(), {3.99, 100, -0.5, 101, 255.9, 102, std::numeric_limits<double>::quiet_NaN(), 103});
    CComPtr<IDispatch> source = Data(from.get(), {0, 0});
    // Two channels into one: channel 1 only; four x into three: the first three.
    ASSERT_TRUE(Put(Data(to.get(), {0, 0}), "Value", {Arg(static_cast<IDispatch*>(source.p))}).ok());
    // 3.99 is truncated to 3, -0.5 is limited to 0 and 255.9 to 255. The NaN is at x 4, beyond the
    // target.
    EXPECT_EQ(Samples(to.get()), (std::vector<double>{3, 0, 255}));
    EXPECT_TRUE(to->IsModified());
    EXPECT_FALSE(from->IsModified());

    // A smaller source leaves the rest of the selection.
    ASSERT_TRUE(
        Put(Data(to.get(), {0, 0}), "Value", {Arg(static_cast<IDispatch*>(Data(from.get(), {1, 2}).p))})
            .ok());
    // The source is one sample, channel 1 at x 2, holding -0.5. It becomes 0 in the first
    // position, and the 0 and 255 after it stay.
    EXPECT_EQ(Samples(to.get()), (std::vector<double>{0, 0, 255}));
}

TEST_F(DataAccessorTest, OverlappingSelectionsOfOneDocumentCopyTheValuesBeforeTheCopy)
{
    DocPtr doc = MakeDoc(ptLong, {32, 1, 8});
    ASSERT_TRUE(doc);
    SetSamples(doc.get(), {0, 1, 2, 3, 4, 5, 6, 7});
    // x 3 to 8 from x 1 to 6: forward, each source value read before it is overwritten.
    ASSERT_TRUE(
        Put(Data(doc.get(), {0, -4}), "Value", {Arg(static_cast<IDispatch*>(Data(doc.get(), {0, 0}).p))})
            .ok());
    // Copying element by element from the front would read values already overwritten and give 0,
    // 1, 0, 1, 0, 1, 0, 1.
    EXPECT_EQ(Samples(doc.get()), (std::vector<double>{0, 1, 0, 1, 2, 3, 4, 5}));
    // And backward.
    ASSERT_TRUE(
        Put(Data(doc.get(), {0, 0}), "Value", {Arg(static_cast<IDispatch*>(Data(doc.get(), {0, -4}).p))})
            .ok());
    // Six values move to the front, and the last two positions keep 4 and 5 because the source has
    // nothing for them.
    EXPECT_EQ(Samples(doc.get()), (std::vector<double>{0, 1, 2, 3, 4, 5, 4, 5}));
    // Itself: unchanged.
    CComPtr<IDispatch> all = Data(doc.get(), {0, 0});
    // Source and target are the same accessor here, the full overlap.
    ASSERT_TRUE(Put(all, "Value", {Arg(static_cast<IDispatch*>(all.p))}).ok());
    EXPECT_EQ(Samples(doc.get()), (std::vector<double>{0, 1, 2, 3, 4, 5, 4, 5}));
}

TEST_F(DataAccessorTest, FrameSelectsOnePlane)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 2, 2, 3, 2});
    ASSERT_TRUE(doc);
    // Label 1 is the channel axis and the others follow in the order of the sizes. The axes are
    // named before Frame is asked to pick a z and a t.
    for (int i = 0; i < 5; ++i)
        doc->m_strLabel[i + 1] = std::vector<const char*>{"ch", "x", "y", "z", "t"}[i];
    std::vector<double> values;
    for (int i = 0; i < 24; ++i)
        values.push_back(i);
    SetSamples(doc.get(), values);
    CallResult frame = Get(Object(doc.get()), "Frame", {3, 2});
    ASSERT_TRUE(frame.ok()) << frame.error;
    CallResult read = Get(frame.object(), "Value");
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(Bounds(read.value), (std::vector<LONG>{1, 2, 2}));
    // A plane has 4 samples and there are 3 z positions per t. Frame 3, 2 therefore starts at ((2
    // - 1) * 3 + (3 - 1)) * 4 = 20.
    EXPECT_EQ(ArrayValues(read.value), (std::vector<double>{20, 21, 22, 23}));
}

TEST_F(DataAccessorTest, ClosedDocumentsAndFactoryObjectsAnswerAsDisconnected)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 2});
    ASSERT_TRUE(doc);
    CComPtr<IDispatch> data = Data(doc.get(), {0, 0});
    // The accessor outlives its document because the test holds a reference to it; its calls must
    // then fail cleanly.
    doc.reset();
    EXPECT_EQ(Get(data, "Value").hr, RPC_E_DISCONNECTED);
    EXPECT_EQ(Put(data, "Value", {Arg(1.0)}).hr, RPC_E_DISCONNECTED);
    EXPECT_EQ(Do(data, "Clear").hr, RPC_E_DISCONNECTED);

    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"LumCore.DataAccessor.1", &clsid), S_OK);
    CComPtr<IDispatch> lone;
    // Created through the factory, the accessor has no document from the start. Value then answers
    // E_UNEXPECTED, while Clear answers as it does for a closed document.
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&lone)),
              S_OK);
    EXPECT_EQ(Get(lone, "Value").hr, E_UNEXPECTED);
    EXPECT_EQ(Put(lone, "Value", {Arg(1.0)}).hr, E_UNEXPECTED);
    EXPECT_EQ(Do(lone, "Clear").hr, RPC_E_DISCONNECTED);
}

TEST_F(DataAccessorTest, ReadsNeverSeeAPlaneAWorkerIsWriting)
{
    DocPtr doc = MakeDoc(ptWord, {16, 1, 64, 64});
    ASSERT_TRUE(doc);
    CLumwiseDoc* d = doc.get();
    std::atomic<bool> stop{false};
    // Each round writes one number into the whole plane under the exclusive lock, so a plane with
    // two different numbers can come only from a read during a write. The counter wraps at 65535,
    // which does no harm, as neighbouring rounds still differ.
    std::thread worker([&] {
        for (uint16_t round = 1; !stop.load(); ++round) {
            d->LockExclusive(INFINITE);
            {
                // The inner scope ends the block before the lock is released, so the worker has no
                // access to the samples outside the lock.
                int64_t first[7] = {};
                // Entries 1 to 3 are channel, x and y: the block covers the full plane.
                int64_t count[7] = {0, 1, 64, 64, 1, 1, 1};
                lw::CDocBlock block(d->m_pDataHolder, first, count, true);
                for (int i = 0; i < 64 * 64; ++i)
                    std::memcpy(block.Data() + i * 2, &round, 2);
            }
            d->ReleaseExclusive();
        }
    });
    CComPtr<IDispatch> plane = Data(d, {0, 0, 0});
    int mixed = 0;
    for (int i = 0; i < 200; ++i) {
        CallResult read = Get(plane, "Value");
        ASSERT_TRUE(read.ok());
        const std::vector<double> v = ArrayValues(read.value);
        ASSERT_EQ(v.size(), 4096u);
        // Values are compared within one read, since separate reads may rightly see different
        // rounds.
        for (double x : v)
            mixed += x != v[0];
    }
    // The flag must be set before the join, or the worker would loop for ever. The join comes
    // before the document is destroyed at the end of the test, as the worker uses it through d.
    stop = true;
    worker.join();
    EXPECT_EQ(mixed, 0);
}

} // namespace
