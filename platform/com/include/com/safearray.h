#pragma once
// SAFEARRAY: the automation array, with OLE's layout and conventions.
//
// Dimensions are numbered 1..cDims from the left, as a script writes them: a(1 To 3, 0 To 1) has
// dimension 1 = "1 To 3". The functions take and give them in that order:
//  - SafeArrayCreate's bounds[0] describes dimension 1, bounds[cDims-1] the last (rightmost) one;
//  - the index array of SafeArrayGetElement/PutElement/PtrOfIndex lists dimension 1 first;
//  - SafeArrayGetLBound/GetUBound take the dimension number (1 = leftmost).
// The descriptor stores the bounds the other way round, as OLE does: rgsabound[0] is the LAST
// (rightmost) dimension and rgsabound[cDims-1] dimension 1. In memory the leftmost index varies
// fastest (column order): element (i1, i2) of a 2-D array is at (i1 - lb1) + (i2 - lb2) * n1.
// SafeArrayRedim changes the last dimension, the one whose change keeps the other elements in place.
//
// Element types: VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4, VT_INT, VT_UINT, VT_I8, VT_UI8, VT_R4,
// VT_R8, VT_CY, VT_DATE, VT_BOOL, VT_ERROR, VT_DECIMAL, VT_BSTR, VT_VARIANT, VT_UNKNOWN, VT_DISPATCH.
// The array owns its strings, variants and interface references: they are freed or released on
// destroy, on redim (the dropped elements) and when PutElement replaces them.
// THREAD-SAFETY: an array is used by one thread at a time.

#include "com/export.h"
#include "com/variant.h"

struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};
using LPSAFEARRAYBOUND = SAFEARRAYBOUND*;

struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    PVOID pvData;
    SAFEARRAYBOUND rgsabound[1]; // cDims entries; [0] is the rightmost dimension
};
using LPSAFEARRAY = SAFEARRAY*;

constexpr USHORT FADF_AUTO = 0x0001;
constexpr USHORT FADF_STATIC = 0x0002;
constexpr USHORT FADF_EMBEDDED = 0x0004;
constexpr USHORT FADF_FIXEDSIZE = 0x0010;
constexpr USHORT FADF_RECORD = 0x0020;
constexpr USHORT FADF_HAVEIID = 0x0040;
constexpr USHORT FADF_HAVEVARTYPE = 0x0080;
constexpr USHORT FADF_BSTR = 0x0100;
constexpr USHORT FADF_UNKNOWN = 0x0200;
constexpr USHORT FADF_DISPATCH = 0x0400;
constexpr USHORT FADF_VARIANT = 0x0800;
constexpr USHORT FADF_RESERVED = 0xF008;

// A new array with zeroed elements, or null for an unsupported type or impossible size.
QZCOM_API SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* bounds);
QZCOM_API SAFEARRAY* SafeArrayCreateEx(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* bounds, PVOID extra);
QZCOM_API SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements);
// Frees the elements, the data and the descriptor; DISP_E_ARRAYISLOCKED while locked. Null is S_OK.
QZCOM_API HRESULT SafeArrayDestroy(SAFEARRAY* psa);
// The descriptor and the data separately, for callers that fill in the descriptor themselves.
QZCOM_API HRESULT SafeArrayAllocDescriptor(UINT cDims, SAFEARRAY** out);
QZCOM_API HRESULT SafeArrayAllocDescriptorEx(VARTYPE vt, UINT cDims, SAFEARRAY** out);
QZCOM_API HRESULT SafeArrayAllocData(SAFEARRAY* psa);
QZCOM_API HRESULT SafeArrayDestroyData(SAFEARRAY* psa);
QZCOM_API HRESULT SafeArrayDestroyDescriptor(SAFEARRAY* psa);

QZCOM_API UINT SafeArrayGetDim(SAFEARRAY* psa);
QZCOM_API UINT SafeArrayGetElemsize(SAFEARRAY* psa);
// nDim counts from 1 (the leftmost dimension); DISP_E_BADINDEX outside 1..cDims.
QZCOM_API HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* lowerBound);
QZCOM_API HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* upperBound);
QZCOM_API HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* vt);

// indices[0] is dimension 1 (leftmost). An index outside its bounds gives DISP_E_BADINDEX.
// Get copies the element out: into a BSTR*, IUnknown*/IDispatch* (AddRef'd), VARIANT* (VariantCopy)
// or the element's own type.
QZCOM_API HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* indices, void* value);
// Put copies the value in and frees the element it replaces. As in OLE, value IS the BSTR for
// VT_BSTR arrays and IS the interface pointer for VT_UNKNOWN/VT_DISPATCH arrays; for every other type
// (VT_VARIANT included) it points to the value.
QZCOM_API HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* indices, void* value);
// The address of an element (the array should be locked while it is used).
QZCOM_API HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* indices, void** element);

// Locks count up to 65535 (E_UNEXPECTED beyond); Unlock of an unlocked array is E_UNEXPECTED.
QZCOM_API HRESULT SafeArrayLock(SAFEARRAY* psa);
QZCOM_API HRESULT SafeArrayUnlock(SAFEARRAY* psa);
// Lock and the data pointer; UnaccessData unlocks.
QZCOM_API HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** data);
QZCOM_API HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);

// A deep copy (same bounds, type and elements); a null source gives a null copy and S_OK.
QZCOM_API HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** out);
// Copies the elements into a target of the same shape (its elements are freed first).
QZCOM_API HRESULT SafeArrayCopyData(SAFEARRAY* source, SAFEARRAY* target);
// New bounds for the last (rightmost) dimension; dropped elements are freed, new ones zeroed.
// DISP_E_ARRAYISLOCKED while locked.
QZCOM_API HRESULT SafeArrayRedim(SAFEARRAY* psa, SAFEARRAYBOUND* newBound);

QZCOM_API HRESULT SafeArraySetIID(SAFEARRAY* psa, REFGUID iid);
QZCOM_API HRESULT SafeArrayGetIID(SAFEARRAY* psa, GUID* iid);

namespace lw
{

// The number of elements (the product of the dimensions' counts).
QZCOM_API ULONG SafeArrayElementCount(const SAFEARRAY* psa);

// --- Arrays in VARIANTs, as scripts pass them ---

// The array a VARIANT holds: VT_ARRAY by value or by reference, also behind one VT_BYREF |
// VT_VARIANT. Null for anything else (and for a null VARIANT).
QZCOM_API SAFEARRAY* VariantArray(const VARIANT* v);
// Hands the array to out, which is cleared first and then holds VT_ARRAY | the array's element type
// and owns it. The array is the VARIANT's in every case: on a failure (E_POINTER, E_INVALIDARG for
// a null array, the code of the clear) it is destroyed and out is left as it was.
QZCOM_API HRESULT PutArrayInVariant(VARIANT* out, SAFEARRAY* psa);
// The element at indices (as SafeArrayGetElement takes them) as a VARIANT of the array's element
// type; VT_VARIANT elements are copied. out is initialised first and the caller clears it.
// DISP_E_BADVARTYPE for an array whose elements no VARIANT holds.
QZCOM_API HRESULT SafeArrayGetVariant(SAFEARRAY* psa, LONG* indices, VARIANT* out);
// The element at indices changed to a double (VariantChangeType's codes); out is written only on
// success.
QZCOM_API HRESULT SafeArrayGetDouble(SAFEARRAY* psa, LONG* indices, double* out);
// Puts value into the element at indices: a VT_VARIANT array takes the VARIANT itself, any other
// array the value changed to its element type.
QZCOM_API HRESULT SafeArrayPutVariant(SAFEARRAY* psa, LONG* indices, const VARIANT* value);

} // namespace lw
