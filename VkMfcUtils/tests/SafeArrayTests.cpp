// The safe-array helpers: binding arrays held in VARIANTs (by value, by reference, or as an object's
// default value), reading at a cursor, locking arrays of longs and doubles, and handing arrays over.

#include "SafeArrayHelpers.h"

#include "com/combstr.h"
#include "com/comptr.h"
#include "com/comvariant.h"
#include "com/dispatch.h"

#include <gtest/gtest.h>

namespace vbatest
{
// Both return a reference that the tests take over with Attach. The default value of the bound
// object is an array of longs with 10 at index 0 and 30 at index 2; reading that of the detached
// one fails with RPC_E_DISCONNECTED.
IDispatch* NewBoundSpot();
IDispatch* NewDetachedSpot();
} // namespace vbatest

namespace
{

// A VARIANT owning a new vector of vt with count elements from lower.
CComVariant Vector(VARTYPE vt, ULONG count, LONG lower)
{
    CComVariant v;
    // The element count comes first and the lower bound second, so {3, 1} covers the indexes 1 to
    // 3.
    SAFEARRAYBOUND bound{count, lower};
    // EXPECT instead of ASSERT, since an ASSERT returns without a value and cannot stand in a
    // function that returns one.
    EXPECT_EQ(CreateVariantSafeArray(&v, vt, 1, &bound), S_OK);
    return v;
}

// SafeArrayPutElement copies what it is given. For numbers and VARIANTs value points at the
// element, but for VT_BSTR it is the BSTR itself. A failed ASSERT leaves only this helper; the
// calling test goes on.
void Put(VARIANT& v, LONG index, void* value)
{
    ASSERT_EQ(SafeArrayPutElement(GetVariantSafeArray(&v), &index, value), S_OK);
}

TEST(GetSafeArrayLong, ReadsVariantAndTypedElementsAsLongs)
{
    // The lower bound is 1, so the valid indexes are 1 to 3 and index 4 further down is outside.
    SAFEARRAY* variants = SafeArrayCreateVector(VT_VARIANT, 1, 3);
    const CComVariant items[] = {CComVariant(SHORT(7)), CComVariant("12"), CComVariant("cell")};
    for (LONG i = 0; i < 3; ++i) {
        LONG at = i + 1;
        SafeArrayPutElement(variants, &at, const_cast<CComVariant*>(&items[i]));
    }
    LONG at = 1, value = 0;
    EXPECT_EQ(GetSafeArrayLong(variants, &at, &value), S_OK);
    EXPECT_EQ(value, 7);
    at = 2;
    EXPECT_EQ(GetSafeArrayLong(variants, &at, &value), S_OK);
    EXPECT_EQ(value, 12);
    at = 3;
    EXPECT_TRUE(FAILED(GetSafeArrayLong(variants, &at, &value))); // no number
    at = 4;
    EXPECT_TRUE(FAILED(GetSafeArrayLong(variants, &at, &value))); // outside
    SafeArrayDestroy(variants);

    SAFEARRAY* doubles = SafeArrayCreateVector(VT_R8, 0, 1);
    LONG first = 0;
    // The conversion rounds and does not cut off: 41.6 reads as 42.
    double d = 41.6;
    SafeArrayPutElement(doubles, &first, &d);
    EXPECT_EQ(GetSafeArrayLong(doubles, &first, &value), S_OK);
    EXPECT_EQ(value, 42);
    SafeArrayDestroy(doubles);
    EXPECT_EQ(GetSafeArrayLong(nullptr, &first, &value), E_POINTER);
}

TEST(CSafeArrayVariant, ReadsTextElementsAsNumbers)
{
    CComVariant v = Vector(VT_BSTR, 2, 0);
    CComBSTR number("2.5"), word("abc");
    // The string itself is passed, not the address of m_str, as the array call expects for BSTR
    // elements.
    Put(v, 0, number.m_str);
    Put(v, 1, word.m_str);
    CSafeArrayVariant view;
    view.Attach(&v);
    EXPECT_EQ(view.m_vt, VT_BSTR);
    EXPECT_EQ(view.GetDimCount(), 1);
    double value = -1;
    ASSERT_EQ(view.GetDouble(&value), S_OK);
    EXPECT_EQ(value, 2.5);
    view.m_iIndex[0] = 1;
    // Set again so that the last check can show that a failed conversion leaves the caller's value
    // alone.
    value = -1;
    EXPECT_EQ(view.GetDouble(&value), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(value, -1);
}

TEST(CSafeArrayVariant, CountsTheCursorFromEachLowerBound)
{
    // The elements are 1.5, 3.0 and 4.5 at the indexes 1 to 3. The cursor counts from zero
    // whatever the lower bound is, so cursor 2 reads index 3.
    CComVariant v = Vector(VT_R8, 3, 1);
    for (LONG i = 1; i <= 3; ++i) {
        double d = i * 1.5;
        Put(v, i, &d);
    }
    CSafeArrayVariant view;
    view.Attach(&v);
    double value = 0;
    ASSERT_EQ(view.GetDouble(&value), S_OK);
    EXPECT_EQ(value, 1.5); // cursor 0 is element 1
    view.m_iIndex[0] = 2;
    ASSERT_EQ(view.GetDouble(&value), S_OK);
    EXPECT_EQ(value, 4.5);
    // Cursor 3 would be index 4, one past the upper bound.
    view.m_iIndex[0] = 3;
    EXPECT_EQ(view.GetDouble(&value), DISP_E_BADINDEX);

    // Two dimensions with their own lower bounds: a(1 To 2, -1 To 1) of LONG.
    SAFEARRAYBOUND bounds[2] = {{2, 1}, {3, -1}};
    CComVariant grid;
    ASSERT_EQ(CreateVariantSafeArray(&grid, VT_I4, 2, bounds), S_OK);
    LONG at[2] = {2, 0};
    LONG seven = 7;
    ASSERT_EQ(SafeArrayPutElement(grid.parray, at, &seven), S_OK);
    view.Attach(&grid);
    EXPECT_EQ(view.GetDimCount(), 2);
    EXPECT_EQ(view.m_iIndex[0], 0); // Attach sets the cursor back
    // Each cursor entry is the index minus the lower bound of its own dimension: for the element
    // at (2, 0) that is 2 - 1 = 1 and 0 - (-1) = 1.
    view.m_iIndex[0] = 1;
    view.m_iIndex[1] = 1;
    ASSERT_EQ(view.GetDouble(&value), S_OK);
    EXPECT_EQ(value, 7.0);
}

TEST(CSafeArrayVariant, ConvertsVariantAndOtherElements)
{
    CComVariant variants = Vector(VT_VARIANT, 2, 0);
    // The text sits inside a VARIANT element and is still read as a number, exponent included.
    CComVariant three(3), text("1E3");
    Put(variants, 0, &three);
    Put(variants, 1, &text);
    CSafeArrayVariant view;
    view.Attach(&variants);
    double value = 0;
    ASSERT_EQ(view.GetDouble(&value), S_OK);
    EXPECT_EQ(value, 3.0);
    view.m_iIndex[0] = 1;
    ASSERT_EQ(view.GetDouble(&value), S_OK);
    EXPECT_EQ(value, 1000.0);

    CComVariant shorts = Vector(VT_I2, 1, 0);
    SHORT minus = -12;
    Put(shorts, 0, &minus);
    // Passed by reference, as scripts pass arrays.
    VARIANT byRef;
    VariantInit(&byRef);
    byRef.vt = VT_BYREF | VT_ARRAY | VT_I2;
    // Only the address of the array pointer is stored, so shorts remains the owner and has to
    // outlive byRef and the view.
    byRef.pparray = &shorts.parray;
    view.Attach(&byRef);
    // The view refers to the caller's array itself, not to a copy.
    EXPECT_EQ(view.m_pArray, shorts.parray);
    ASSERT_EQ(view.GetDouble(&value), S_OK);
    EXPECT_EQ(value, -12.0);
}

TEST(CSafeArrayVariant, NothingBoundWithoutAnArray)
{
    CSafeArrayVariant view;
    double value = 5;
    EXPECT_EQ(view.GetDouble(&value), E_FAIL);
    CComVariant number(4);
    // Attaching a VARIANT without an array leaves the view unbound, and a later read reports
    // E_FAIL.
    view.Attach(&number);
    EXPECT_EQ(view.m_pArray, nullptr);
    EXPECT_EQ(view.GetDimCount(), 0);
    EXPECT_EQ(view.GetDouble(&value), E_FAIL);
    CComVariant array = Vector(VT_I4, 1, 0);
    view.Attach(&array);
    // A null VARIANT drops the binding made on the line before.
    view.Attach(nullptr);
    EXPECT_EQ(view.m_pArray, nullptr);
    // None of the failed reads above has written to the output.
    EXPECT_EQ(value, 5);
}

// AttachLongs locks the array and gives direct access to its elements, so the lock count is
// followed through both ways of ending a binding: an explicit Detach and the end of the object.
TEST(CSafeArrayData, LocksTheCallersArrayOfLongs)
{
    CComVariant longs = Vector(VT_I4, 3, 0);
    VARIANT byRef;
    VariantInit(&byRef);
    byRef.vt = VT_BYREF | VT_ARRAY | VT_I4;
    byRef.pparray = &longs.parray;
    {
        CSafeArrayData data;
        ASSERT_EQ(data.AttachLongs(&byRef), S_OK);
        EXPECT_EQ(data.m_pArray, longs.parray);
        EXPECT_EQ(data.m_vt, VT_I4);
        EXPECT_EQ(longs.parray->cLocks, 1u);
        // Asking for the elements as the type that was not bound gives null instead of a
        // reinterpreted pointer.
        EXPECT_EQ(data.Doubles(), nullptr);
        // Writes straight into the caller's array; the 42 is read back through SafeArrayGetElement
        // at the end.
        data.Longs()[2] = 42;
        // A locked array cannot be destroyed, so this call fails and the array lives on for the
        // checks below.
        EXPECT_EQ(SafeArrayDestroy(longs.parray), DISP_E_ARRAYISLOCKED);
        data.Detach();
        EXPECT_EQ(longs.parray->cLocks, 0u);
        EXPECT_EQ(data.m_pArray, nullptr);
        EXPECT_EQ(data.m_vt, VT_EMPTY);
        // Bound a second time, by value, and deliberately not detached, so that the closing brace
        // has to release the lock.
        ASSERT_EQ(data.AttachLongs(&longs), S_OK);
    } // the binding ends with the object
    EXPECT_EQ(longs.parray->cLocks, 0u);
    LONG index = 2, value = 0;
    ASSERT_EQ(SafeArrayGetElement(longs.parray, &index, &value), S_OK);
    EXPECT_EQ(value, 42);
}

TEST(CSafeArrayData, RefusesOtherElementTypes)
{
    CComVariant doubles = Vector(VT_R8, 2, 0);
    CComVariant longs = Vector(VT_I4, 2, 0);
    CComVariant number(1.0);
    CSafeArrayData data;
    // The element type must match exactly: doubles are not converted to longs, nor longs to
    // doubles. A wrong type or a plain number gives E_INVALIDARG, a null VARIANT E_POINTER.
    EXPECT_EQ(data.AttachLongs(&doubles), E_INVALIDARG);
    EXPECT_EQ(data.AttachDoubles(&longs), E_INVALIDARG);
    EXPECT_EQ(data.AttachDoubles(&number), E_INVALIDARG);
    EXPECT_EQ(data.AttachLongs(nullptr), E_POINTER);
    EXPECT_EQ(data.m_vt, VT_EMPTY);
    ASSERT_EQ(data.AttachDoubles(&doubles), S_OK);
    EXPECT_EQ(data.m_vt, VT_R8);
    EXPECT_NE(data.Doubles(), nullptr);
    // A new binding first releases the earlier one.
    EXPECT_EQ(data.AttachLongs(&doubles), E_INVALIDARG);
    // The failed attach still released the lock held by the successful one before it.
    EXPECT_EQ(doubles.parray->cLocks, 0u);
}

TEST(CSafeArrayData, ReadsTheArrayOfAnObjectsDefaultValue)
{
    CComPtr<IDispatch> spot;
    spot.Attach(vbatest::NewBoundSpot());
    ASSERT_TRUE(spot);
    CComVariant v(spot.p);
    CSafeArrayData data;
    // For an object, its default value is fetched and stored in the VARIANT in place of the
    // object, and that array is then locked. The caller's VARIANT therefore changes type.
    ASSERT_EQ(data.AttachLongs(&v), S_OK);
    EXPECT_EQ(v.vt, VT_ARRAY | VT_I4); // the VARIANT now holds the value
    EXPECT_EQ(data.Longs()[0], 10);
    EXPECT_EQ(data.Longs()[2], 30);
    // The lock has to go before v is destroyed or cleared, as a locked array cannot be destroyed.
    data.Detach();

    // By reference too.
    IDispatch* held = spot.p;
    VARIANT byRef;
    VariantInit(&byRef);
    byRef.vt = VT_BYREF | VT_DISPATCH;
    byRef.ppdispVal = &held;
    ASSERT_EQ(data.AttachLongs(&byRef), S_OK);
    // The pointer behind the reference is unchanged: the fetched array was not stored through it.
    EXPECT_EQ(held, spot.p);
    data.Detach();
    // Frees a value that byRef itself may now hold. VariantClear releases nothing through a
    // by-reference VARIANT, so held is not affected either way.
    VariantClear(&byRef);

    CComVariant none(static_cast<IDispatch*>(nullptr));
    EXPECT_EQ(data.AttachLongs(&none), E_INVALIDARG);
    CComPtr<IDispatch> detached;
    detached.Attach(vbatest::NewDetachedSpot());
    CComVariant gone(detached.p);
    // The error from reading the default value is passed on, and the VARIANT keeps its object.
    EXPECT_EQ(data.AttachDoubles(&gone), RPC_E_DISCONNECTED);
    EXPECT_EQ(gone.vt, VT_DISPATCH);
}

TEST(SafeArrayHelpers, FindTheArrayOfAVariant)
{
    CComVariant v = Vector(VT_I4, 1, 0);
    EXPECT_EQ(GetVariantSafeArray(&v), v.parray);
    VARIANT byRef;
    VariantInit(&byRef);
    byRef.vt = VT_BYREF | VT_ARRAY | VT_I4;
    byRef.pparray = &v.parray;
    EXPECT_EQ(GetVariantSafeArray(&byRef), v.parray);
    CComVariant number(1);
    EXPECT_EQ(GetVariantSafeArray(&number), nullptr);
    EXPECT_EQ(GetVariantSafeArray(nullptr), nullptr);
}

TEST(SafeArrayHelpers, CreateReplacesTheTargetOrLeavesIt)
{
    CComVariant target("old text");
    // The first dimension runs from 1 to 2 and the second from 0 to 2, so both upper bounds are 2
    // although the sizes differ.
    SAFEARRAYBOUND bounds[2] = {{2, 1}, {3, 0}};
    ASSERT_EQ(CreateVariantSafeArray(&target, VT_R8, 2, bounds), S_OK);
    EXPECT_EQ(target.vt, VT_ARRAY | VT_R8);
    LONG lower = 0, upper = 0;
    SafeArrayGetLBound(target.parray, 1, &lower);
    SafeArrayGetUBound(target.parray, 1, &upper);
    EXPECT_EQ(lower, 1);
    EXPECT_EQ(upper, 2);
    SafeArrayGetUBound(target.parray, 2, &upper);
    EXPECT_EQ(upper, 2);

    CComVariant keep("kept");
    // No array can be made of VT_EMPTY elements, and the target keeps its old value when creation
    // fails.
    EXPECT_EQ(CreateVariantSafeArray(&keep, VT_EMPTY, 1, bounds), E_FAIL);
    EXPECT_EQ(keep.vt, VT_BSTR);
    EXPECT_EQ(CComBSTR(keep.bstrVal).ToUtf8(), "kept");
    EXPECT_EQ(CreateVariantSafeArray(nullptr, VT_I4, 1, bounds), E_POINTER);
}

TEST(SafeArrayHelpers, TakeLeavesTheSourceEmpty)
{
    CComVariant source = Vector(VT_I4, 2, 0);
    // Remembered to show that the array itself moves: the target ends up with the same pointer,
    // not a copy.
    SAFEARRAY* array = source.parray;
    CComVariant target(5);
    ASSERT_EQ(TakeVariantSafeArray(&target, &source), S_OK);
    EXPECT_EQ(source.vt, VT_EMPTY);
    EXPECT_EQ(source.Clear(), S_OK); // does not destroy the array now held by the target
    EXPECT_EQ(target.vt, VT_ARRAY | VT_I4);
    EXPECT_EQ(target.parray, array);
    LONG index = 1, value = 9;
    EXPECT_EQ(SafeArrayPutElement(target.parray, &index, &value), S_OK);

    // A by-reference array stays by reference.
    VARIANT byRef;
    VariantInit(&byRef);
    byRef.vt = VT_BYREF | VT_ARRAY | VT_I4;
    byRef.pparray = &target.parray;
    // Ends up pointing at the parray member of target, so it owns nothing and needs no clearing.
    VARIANT moved;
    VariantInit(&moved);
    ASSERT_EQ(TakeVariantSafeArray(&moved, &byRef), S_OK);
    EXPECT_EQ(moved.vt, VT_BYREF | VT_ARRAY | VT_I4);
    EXPECT_EQ(moved.pparray, &target.parray);
    EXPECT_EQ(byRef.vt, VT_EMPTY);

    CComVariant number(3);
    CComVariant other("cleared");
    // On this failure the target is emptied all the same, while the source keeps its number.
    EXPECT_EQ(TakeVariantSafeArray(&other, &number), E_INVALIDARG);
    EXPECT_EQ(other.vt, VT_EMPTY);
    EXPECT_EQ(number.vt, VT_I4);
    EXPECT_EQ(TakeVariantSafeArray(&other, nullptr), E_POINTER);
    EXPECT_EQ(TakeVariantSafeArray(nullptr, &number), E_POINTER);

    CComPtr<IDispatch> spot;
    spot.Attach(vbatest::NewBoundSpot());
    CComVariant object(spot.p);
    // An object as the source is replaced by the array of its default value, and the source is
    // left empty as with a plain array.
    ASSERT_EQ(TakeVariantSafeArray(&other, &object), S_OK);
    EXPECT_EQ(other.vt, VT_ARRAY | VT_I4);
    EXPECT_EQ(object.vt, VT_EMPTY);
    CComVariant nothing(static_cast<IDispatch*>(nullptr));
    EXPECT_EQ(TakeVariantSafeArray(&other, &nothing), E_INVALIDARG);
}

} // namespace
