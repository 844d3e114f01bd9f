/*
 * Defines the result codes of the COM layer, the functions that build and split them, and the
 * macros that declare interface methods. An HRESULT is a signed 32-bit number with the severity in
 * bit 31, the facility from bit 16 up and the code in the low 16 bits. A failure is therefore
 * negative, and SUCCEEDED and FAILED need only the sign.
 */
#pragma once
// HRESULT values and tests.

#include "win32/types.h"

constexpr HRESULT S_OK = 0;
// A success too, so SUCCEEDED accepts it. Methods with a yes or no answer use it for no, and a
// caller who cares must compare with S_OK.
constexpr HRESULT S_FALSE = 1;
// The literal does not fit a signed 32-bit integer, so it is written unsigned and cast, which
// makes it negative.
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
// Codes of the form 0x8007xxxx carry a Win32 error: this one equals HRESULT_FROM_WIN32(5).
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_BOUNDS = static_cast<HRESULT>(0x8000000Bu);

// Automation (dispatch and variants).
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = static_cast<HRESULT>(0x80020001u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
// Also used as a value: a VT_ERROR variant holding it stands for an optional argument left out of
// a call.
constexpr HRESULT DISP_E_PARAMNOTFOUND = static_cast<HRESULT>(0x80020004u);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
constexpr HRESULT DISP_E_NONAMEDARGS = static_cast<HRESULT>(0x80020007u);
constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008u);
// The called member itself failed; the details are in the EXCEPINFO given to Invoke.
constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009u);
constexpr HRESULT DISP_E_OVERFLOW = static_cast<HRESULT>(0x8002000Au);
constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000Bu);
constexpr HRESULT DISP_E_UNKNOWNLCID = static_cast<HRESULT>(0x8002000Cu);
constexpr HRESULT DISP_E_ARRAYISLOCKED = static_cast<HRESULT>(0x8002000Du);
constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);
constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = static_cast<HRESULT>(0x8002000Fu);
constexpr HRESULT DISP_E_BADCALLEE = static_cast<HRESULT>(0x80020010u);
constexpr HRESULT DISP_E_NOTACOLLECTION = static_cast<HRESULT>(0x80020011u);
constexpr HRESULT DISP_E_DIVBYZERO = static_cast<HRESULT>(0x80020012u);

// Type information.
constexpr HRESULT TYPE_E_BUFFERTOOSMALL = static_cast<HRESULT>(0x80028016u);
constexpr HRESULT TYPE_E_LIBNOTREGISTERED = static_cast<HRESULT>(0x8002801Du);
constexpr HRESULT TYPE_E_WRONGTYPEKIND = static_cast<HRESULT>(0x8002802Au);
constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = static_cast<HRESULT>(0x8002802Bu);
constexpr HRESULT TYPE_E_CANTLOADLIBRARY = static_cast<HRESULT>(0x80029C4Au);

// Class objects, registration and the run-time.
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT REGDB_E_READREGDB = static_cast<HRESULT>(0x80040150u);
constexpr HRESULT REGDB_E_WRITEREGDB = static_cast<HRESULT>(0x80040151u);
constexpr HRESULT REGDB_E_KEYMISSING = static_cast<HRESULT>(0x80040152u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT REGDB_E_IIDNOTREG = static_cast<HRESULT>(0x80040155u);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3u);
constexpr HRESULT CO_E_DLLNOTFOUND = static_cast<HRESULT>(0x800401F8u);
constexpr HRESULT CO_E_ERRORINDLL = static_cast<HRESULT>(0x800401F9u);
constexpr HRESULT CO_E_OBJISREG = static_cast<HRESULT>(0x800401FBu);
constexpr HRESULT CO_E_OBJNOTREG = static_cast<HRESULT>(0x800401FCu);
constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106u);
constexpr HRESULT RPC_E_DISCONNECTED = static_cast<HRESULT>(0x80010108u);

// Connection points.
constexpr HRESULT CONNECT_E_NOCONNECTION = static_cast<HRESULT>(0x80040200u);
constexpr HRESULT CONNECT_E_ADVISELIMIT = static_cast<HRESULT>(0x80040201u);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = static_cast<HRESULT>(0x80040202u);
constexpr HRESULT CONNECT_E_OVERRIDDEN = static_cast<HRESULT>(0x80040203u);

// Self-registration of a server library.
constexpr HRESULT SELFREG_E_TYPELIB = static_cast<HRESULT>(0x80040200u);
// Facility 4 codes have meaning only beside the interface or function that returned them: this
// value equals CONNECT_E_ADVISELIMIT, so one switch cannot have a case for both.
constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);

using SCODE = LONG;

constexpr bool SUCCEEDED(HRESULT hr)
{
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr)
{
    return hr < 0;
}

// Only code is masked. severity must be 0 or 1 and facility must stay within its field, or its
// high bits run into the severity. For example, (1, 4, 0x200) gives 0x80040200.
constexpr HRESULT MAKE_HRESULT(unsigned severity, unsigned facility, unsigned code)
{
    return static_cast<HRESULT>((static_cast<DWORD>(severity) << 31) | (static_cast<DWORD>(facility) << 16) |
                                static_cast<DWORD>(code & 0xFFFF));
}
constexpr unsigned FACILITY_NULL = 0;
constexpr unsigned FACILITY_RPC = 1;
constexpr unsigned FACILITY_DISPATCH = 2;
constexpr unsigned FACILITY_ITF = 4;
constexpr unsigned FACILITY_WIN32 = 7;
constexpr unsigned SEVERITY_SUCCESS = 0;
constexpr unsigned SEVERITY_ERROR = 1;
// Zero stays S_OK, and a value that is already a failing HRESULT is negative and passes unchanged,
// so wrapping twice does no harm. Other codes keep their low 16 bits: 2 becomes 0x80070002.
constexpr HRESULT HRESULT_FROM_WIN32(DWORD code)
{
    return static_cast<HRESULT>(code) <= 0
               ? static_cast<HRESULT>(code)
               : static_cast<HRESULT>((code & 0x0000FFFF) | (FACILITY_WIN32 << 16) | 0x80000000u);
}
// The result is a Win32 error number only when the facility is FACILITY_WIN32.
constexpr unsigned HRESULT_CODE(HRESULT hr)
{
    return static_cast<DWORD>(hr) & 0xFFFF;
}
// The mask keeps 13 bits, dropping the severity and the two bits below it: 0x80070005 shifts to
// 0x8007 and gives 7.
constexpr unsigned HRESULT_FACILITY(HRESULT hr)
{
    return (static_cast<DWORD>(hr) >> 16) & 0x1FFF;
}

#define STDMETHODCALLTYPE
// The parameter list follows the macro, so STDMETHOD(Reset)() becomes virtual HRESULT Reset(). The
// user adds = 0 or override.
#define STDMETHOD(name) virtual HRESULT name
#define STDMETHOD_(type, name) virtual type name
// For definitions outside the class, where virtual is not allowed.
#define STDMETHODIMP HRESULT
#define STDMETHODIMP_(type) type
