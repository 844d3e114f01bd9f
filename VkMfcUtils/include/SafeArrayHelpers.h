#pragma once
// SAFEARRAYs held in VARIANTs, as scripts pass them: by value or by reference, or as an object whose
// default property gives the array. A view that reads one element at a cursor as a double, direct
// access to arrays of longs and doubles, and arrays made inside or handed over to a VARIANT.
// The helpers never show messages and never throw; callers turn their codes into messages.

#include "VkExport.h"

#include "com/safearray.h"
#include "com/variant.h"

// A view of the array of a VARIANT, without ownership: the VARIANT must outlive the view.
class VKMFCUTILS_API CSafeArrayVariant
{
  public:
    static constexpr int kCursorSize = 6;

    // Binds the array of v, following a by-reference VARIANT, with its element type and the cursor
    // at 0. A null VARIANT or one without VT_ARRAY clears the binding.
    void Attach(VARIANT* v);
    // The bound array's number of dimensions; 0 when nothing is bound.
    int GetDimCount() const;
    // The element at the cursor as a double (doubles read directly, VARIANTs and other element types
    // changed with VariantChangeType). E_FAIL when nothing is bound; a failing read or conversion
    // gives its code and writes nothing.
    HRESULT GetDouble(double* value) const;

    SAFEARRAY* m_pArray = nullptr; // null: nothing bound
    VARTYPE m_vt = VT_EMPTY;       // the element type, without VT_ARRAY and VT_BYREF
    // Entry i is the position in dimension i + 1 (the leftmost first, as SafeArrayGetElement takes
    // them), counted from that dimension's lower bound. Callers set it before reading; dimensions
    // beyond the sixth are read at their lower bound.
    LONG m_iIndex[kCursorSize] = {};
};

// An array of longs or doubles locked for direct access while bound.
class VKMFCUTILS_API CSafeArrayData
{
  public:
    CSafeArrayData() = default;
    CSafeArrayData(const CSafeArrayData&) = delete;
    CSafeArrayData& operator=(const CSafeArrayData&) = delete;
    ~CSafeArrayData();

    // Binds and locks (SafeArrayAccessData) the array of 32-bit integers (VT_ARRAY | VT_I4, also by
    // reference) of v, after releasing any earlier binding. A VARIANT holding an object
    // (VT_DISPATCH, also by reference) is first replaced by the object's default value (Invoke of
    // DISPID 0, DISPATCH_PROPERTYGET); a null object gives E_INVALIDARG, a failing call its code.
    // E_POINTER for a null VARIANT; E_INVALIDARG for anything else than such an array; else the
    // result of the lock.
    HRESULT AttachLongs(VARIANT* v);
    // The same for an array of doubles (VT_R8).
    HRESULT AttachDoubles(VARIANT* v);
    // Unlocks the bound array (SafeArrayUnaccessData) and clears the binding.
    void Detach();

    LONG* Longs() const { return m_vt == VT_I4 ? static_cast<LONG*>(m_pData) : nullptr; }
    double* Doubles() const { return m_vt == VT_R8 ? static_cast<double*>(m_pData) : nullptr; }

    SAFEARRAY* m_pArray = nullptr;
    void* m_pData = nullptr; // valid while bound
    VARTYPE m_vt = VT_EMPTY; // VT_EMPTY (0) unbound, VT_I4 (3) longs, VT_R8 (5) doubles

  private:
    HRESULT AttachTyped(VARIANT* v, VARTYPE element);
};

// The array of a VARIANT with VT_ARRAY (following a by-reference one), else null.
VKMFCUTILS_API SAFEARRAY* GetVariantSafeArray(VARIANT* v);
// The element at the indices (dimension 1 first) of an array of VARIANTs or of a typed array,
// changed to a 32-bit integer with VariantChangeType; the failure of the read or the change.
VKMFCUTILS_API HRESULT GetSafeArrayLong(SAFEARRAY* array, LONG* indices, LONG* value);
// Creates the array (SafeArrayCreate; failure E_FAIL with target untouched) and hands it to target,
// which is cleared first and then holds VT_ARRAY | vt and owns the array. E_POINTER for a null target.
VKMFCUTILS_API HRESULT CreateVariantSafeArray(VARIANT* target, VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds);
// Clears target and moves the array of source into it (a by-reference array stays by reference);
// source is left VT_EMPTY, so the array belongs to target alone. A source holding an object is first
// replaced by the object's default value as in CSafeArrayData::AttachLongs. E_POINTER for a null
// target or source; E_INVALIDARG for a source without VT_ARRAY; a target that cannot be cleared
// (a locked array) gives that failure and nothing moves.
VKMFCUTILS_API HRESULT TakeVariantSafeArray(VARIANT* target, VARIANT* source);
