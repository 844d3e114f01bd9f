#pragma once
// Type descriptions: the content of a type library written in C++ beside each interface, from which
// IDispatch answers names and DISPIDs and calls the C++ methods.
//
// An interface is described once, by specialising lw::DescriptionOf<I>:
//
//   QZ_INTERFACE_DESCRIPTION(ISpot1)
//   {
//       static const lw::InterfaceDesc& desc = lw::Describe<ISpot1>("ISpot1", lw::kDualHidden)
//           .Help("ISpot1 Interface")
//           .Get<&ISpot1::get_Name>(1, "Name")
//           .Put<&ISpot1::put_Name>(1, "Name")
//           .Get<&ISpot1::get_Visible>(2, "Visible", {}, VT_BOOL)
//           .Method<&ISpot1::Move>(3, "Move", {"dx", lw::Param("dy").Default(0)});
//       return desc;
//   }
//   // A newer version lists only what it adds; its base's members are reached through it.
//   QZ_INTERFACE_DESCRIPTION(ISpot) { static const lw::InterfaceDesc& desc = lw::Describe<ISpot,
//   ISpot1>("ISpot")...; }
//
// Parameter types come from the C++ signature: SHORT VT_I2, LONG/int VT_I4, int64_t VT_I8, BYTE VT_UI1,
// char VT_I1, USHORT VT_UI2, ULONG VT_UI4, uint64_t VT_UI8, float VT_R4, double VT_R8, CY, DECIMAL,
// BSTR, VARIANT, SAFEARRAY* (any array; Param::Type(VT_ARRAY | x) for one element type),
// IDispatch* and interfaces derived from it VT_DISPATCH, other interfaces VT_UNKNOWN (asked for
// their own IID with QueryInterface, so they need QZ_INTERFACE_ID), enumerations VT_I4. Where C++
// cannot tell, the description says it: VARIANT_BOOL (a SHORT) is VT_BOOL, DATE (a double) VT_DATE
// (Param::Type, or the result argument of Get/Method).
// A pointer parameter is by reference ([in, out]; Param::Out() for [out] only). A member's last
// pointer parameter is its result ([out, retval]) when the description names one parameter fewer
// than the C++ method has; Get always has a result and Put/PutRef always end with the value.
//
// Invoke (lw::DescInvoke) follows OLE:
//  - wFlags picks the member: DISPATCH_METHOD a method (or, with DISPATCH_PROPERTYGET too, a get);
//    PROPERTYGET a get; PROPERTYPUT a put; PROPERTYPUTREF a putref (both bits: putref for an object
//    value when there is one). A DISPID without a member of that kind: DISP_E_MEMBERNOTFOUND.
//  - rgvarg is in reverse order; named arguments carry the parameter's position (from
//    GetIDsOfNames) or DISPID_PROPERTYPUT for the value of a put (without it the last positional
//    argument is the value). An unknown position: DISP_E_PARAMNOTFOUND, *argError = its index.
//  - More positional arguments than parameters, or fewer than the required ones:
//    DISP_E_BADPARAMCOUNT. A required parameter left out between named ones: DISP_E_PARAMNOTOPTIONAL.
//  - An optional parameter left out or passed as VT_ERROR/DISP_E_PARAMNOTFOUND takes its default,
//    else arrives as VT_ERROR/DISP_E_PARAMNOTFOUND (VARIANT parameters) or as the type's zero.
//  - Arguments convert with VariantChangeType to the parameter's type; a failure returns its code
//    (DISP_E_TYPEMISMATCH, DISP_E_OVERFLOW) with *argError = the argument's index in rgvarg.
//    VARIANT parameters get the argument as it is (by reference too); SAFEARRAY* parameters the
//    array, following a reference.
//  - By-reference parameters take the caller's storage when the caller passes VT_BYREF with the
//    parameter's type; a VT_BYREF|VT_VARIANT or other by-reference argument gets the value written
//    back after a successful call (converted to the referenced variable's type); a value passed to a
//    by-reference parameter is a temporary.
//  - The thread's error information is cleared before the member runs. A failing member gives
//    DISP_E_EXCEPTION with *exception filled from the error information (wCode 0, scode the
//    failure, source, description, help file and context); without an EXCEPINFO the member's code is
//    returned as it is and the error information stays with the thread. A C++ exception leaving the
//    member is caught: E_OUTOFMEMORY for std::bad_alloc, the code of a _com_error, else E_FAIL with
//    the exception's text as description.
//  - *result is overwritten (pass it VT_EMPTY); a null result drops the member's result.
// GetIDsOfNames compares names ignoring ASCII case, newest version first; names[1..] are parameter
// names of that member, answered with their positions.
//
// The ITypeInfo of an interface (TKIND_DISPATCH) answers GetTypeAttr, GetFuncDesc (members of the
// whole chain, base first; parameter types VT_PTR to the type for references, defaults in
// PARAMDESCEX), GetNames, GetIDsOfNames, Invoke (instance = the interface pointer), GetDocumentation,
// GetRefTypeOfImplType/GetRefTypeInfo (0 = the base interface, when it is described), GetImplTypeFlags
// and GetContainingTypeLib (once in a registered library); that of a coclass (TKIND_COCLASS)
// GetTypeAttr, GetDocumentation, GetRefTypeOfImplType/GetImplTypeFlags/GetRefTypeInfo over its
// interfaces (IMPLTYPEFLAG_FDEFAULT, IMPLTYPEFLAG_FSOURCE) and CreateInstance (CoCreateInstance);
// that of an enumeration (TKIND_ENUM) GetTypeAttr, GetVarDesc (VAR_CONST, VT_I4 values, memid
// 0x40000000 + index), GetNames, GetIDsOfNames and GetDocumentation; that of a record (TKIND_RECORD)
// the same with VAR_PERINSTANCE fields at their offsets, and GetRefTypeInfo for the records and
// interfaces its fields name (VT_USERDEFINED); that of an alias (TKIND_ALIAS) GetTypeAttr with
// tdescAlias, GetDocumentation and GetRefTypeInfo. GetTypeComp, GetDllEntry,
// AddressOfMember and GetMops answer E_NOTIMPL. ITypeLib answers everything but GetTypeComp.
// Type information objects live as long as the process; AddRef and Release do nothing.
// THREAD-SAFETY: descriptions are immutable once built (function-local statics); every reader may
// run on any thread.

#include "com/comvariant.h"
#include "com/dispatch.h"
#include "com/export.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace lw
{

class InterfaceDesc;
class TypeLibDesc;
class RecordDesc;
struct MemberDesc;
template <class R> const RecordDesc& RecordDescriptionOf();

// One parameter of a member, as kept in a description.
struct ParamDesc {
    std::string name;
    VARTYPE vt = VT_VARIANT;      // VT_BYREF | type for pointer parameters
    USHORT flags = PARAMFLAG_FIN; // PARAMFLAG_FIN/FOUT/FOPT/FHASDEFAULT
    const IID* iid = nullptr;     // object parameters: the interface the member takes
    CComVariant defaultValue;     // with PARAMFLAG_FHASDEFAULT
    // VT_BYREF | VT_RECORD parameters: the record the member takes.
    const RecordDesc& (*record)() = nullptr;
};

// Calls the C++ method: args holds one variant per parameter in declaration order, each of the
// parameter's type (by-reference ones as VT_BYREF | type). When an argument cannot be bound the stub
// returns the failure with *badArg set to the parameter's position.
using MemberStub = HRESULT (*)(IDispatch* itf, const MemberDesc& member, VARIANT* args, VARIANT* result,
                               UINT* badArg);

struct MemberDesc {
    DISPID dispid = DISPID_UNKNOWN;
    std::string name;
    INVOKEKIND kind = INVOKE_FUNC;
    VARTYPE resultVt = VT_EMPTY;   // VT_EMPTY: no result
    std::vector<ParamDesc> params; // without the result; a put's value is the last
    MemberStub stub = nullptr;     // null: described only (event interfaces, members answered elsewhere)
    WORD funcFlags = 0;            // FUNCFLAG_FHIDDEN, FUNCFLAG_FRESTRICTED, ...
    std::string help;
    // Parameters up to and including the last one that is neither optional nor defaulted.
    UINT RequiredCount() const;
};

// Type flags of the usual kinds of interface.
constexpr WORD kDual = TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FOLEAUTOMATION;
constexpr WORD kDualHidden = kDual | TYPEFLAG_FHIDDEN;
constexpr WORD kDispatchOnly = TYPEFLAG_FDISPATCHABLE;

// A described interface. Made with lw::Describe; lives for the process.
class QZCOM_API InterfaceDesc
{
  public:
    InterfaceDesc(const char* name, REFIID iid, const InterfaceDesc* base, WORD typeFlags);
    ~InterfaceDesc();
    InterfaceDesc(const InterfaceDesc&) = delete;
    InterfaceDesc& operator=(const InterfaceDesc&) = delete;

    const std::string& Name() const;
    const IID& Iid() const;
    // The described interface this one extends; null for one built directly on IDispatch.
    const InterfaceDesc* Base() const;
    WORD TypeFlags() const;
    const std::string& Help() const;
    // Members of this version only, in order.
    const std::vector<MemberDesc>& OwnMembers() const;
    // Members of the whole chain, the oldest version's first.
    const std::vector<const MemberDesc*>& Members() const;
    // The member with dispid and kind (newest version first), or null.
    const MemberDesc* Find(DISPID dispid, INVOKEKIND kind) const;
    bool HasDispid(DISPID dispid) const;
    // The member named name (ASCII case ignored; methods and gets before puts), or null.
    const MemberDesc* FindByName(std::u16string_view name) const;
    // The interface's type information (no reference added: it lives for the process).
    ITypeInfo* TypeInfo() const;
    // The library that lists this interface and its index there, or null.
    const TypeLibDesc* Library(UINT* index = nullptr) const;

    // Building; the description is complete after Finish.
    void SetHelp(const char* help);
    void Add(MemberDesc member);
    // The help string of the member added last (a description error when there is none).
    void SetLastMemberHelp(const char* help);
    void Finish();

  private:
    friend class TypeLibDesc;
    struct Data;
    std::unique_ptr<Data> d;
};

// The description of interface I; specialise it with QZ_INTERFACE_DESCRIPTION.
template <class I> const InterfaceDesc& DescriptionOf();

// A parameter as a description names it.
class Param
{
  public:
    Param(const char* name) : m_name(name ? name : "") {}
    Param(const char* name, VARTYPE vt) : m_name(name ? name : ""), m_vt(vt) {}
    // [optional]: see the rules above for what a missing argument becomes.
    Param Optional() const
    {
        Param p = *this;
        p.m_flags |= PARAMFLAG_FOPT;
        return p;
    }
    // [optional, defaultvalue(value)].
    Param Default(const CComVariant& value) const
    {
        Param p = *this;
        p.m_flags |= PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT;
        p.m_default = value;
        return p;
    }
    // The value's type where the C++ type does not say it (VT_BOOL, VT_DATE, VT_ARRAY | x ...).
    Param Type(VARTYPE vt) const
    {
        Param p = *this;
        p.m_vt = vt;
        return p;
    }
    // [out] only (pointer parameters are [in, out] otherwise).
    Param Out() const
    {
        Param p = *this;
        p.m_out = true;
        return p;
    }

    const std::string& Name() const { return m_name; }
    VARTYPE TypeGiven() const { return m_vt; }
    USHORT Flags() const { return m_flags; }
    bool IsOut() const { return m_out; }
    const CComVariant& DefaultValue() const { return m_default; }

  private:
    std::string m_name;
    VARTYPE m_vt = VT_EMPTY; // VT_EMPTY: from the C++ type
    USHORT m_flags = 0;
    bool m_out = false;
    CComVariant m_default;
};

// Stops the process with a message: a description that contradicts its C++ method is a programming
// error found the first time the description is built.
[[noreturn]] QZCOM_API void DescriptionError(const std::string& interfaceName, const char* member,
                                             const char* problem);

namespace detail
{

// How a C++ parameter type is bound.
enum class ArgKind { Unsupported, Value, Object, RefValue, RefObject, RefRecord };

template <class T> constexpr bool kIsInterface = std::is_class_v<T>&& std::is_base_of_v<IUnknown, T>;

template <class T> constexpr VARTYPE ValueType()
{
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, VARIANT>)
        return VT_VARIANT;
    else if constexpr (std::is_same_v<U, BSTR> || std::is_same_v<U, const OLECHAR*>)
        return VT_BSTR;
    else if constexpr (std::is_same_v<U, CY>)
        return VT_CY;
    else if constexpr (std::is_same_v<U, DECIMAL>)
        return VT_DECIMAL;
    else if constexpr (std::is_same_v<U, SAFEARRAY*>)
        return VT_SAFEARRAY;
    else if constexpr (std::is_pointer_v<U> && kIsInterface<std::remove_pointer_t<U>>)
        return std::is_base_of_v<IDispatch, std::remove_pointer_t<U>> ? VT_DISPATCH : VT_UNKNOWN;
    else if constexpr (std::is_enum_v<U>)
        return sizeof(U) == 4 ? VT_I4 : VT_EMPTY;
    else if constexpr (std::is_same_v<U, bool>)
        return VT_EMPTY;
    else if constexpr (std::is_same_v<U, char> || std::is_same_v<U, signed char>)
        return VT_I1;
    else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>)
        return sizeof(U) == 2 ? VT_I2 : sizeof(U) == 4 ? VT_I4 : sizeof(U) == 8 ? VT_I8 : VT_EMPTY;
    else if constexpr (std::is_integral_v<U> && std::is_unsigned_v<U>)
        return sizeof(U) == 1 ? VT_UI1 : sizeof(U) == 2 ? VT_UI2 : sizeof(U) == 4 ? VT_UI4 : VT_UI8;
    else if constexpr (std::is_same_v<U, float>)
        return VT_R4;
    else if constexpr (std::is_same_v<U, double>)
        return VT_R8;
    else
        return VT_EMPTY;
}

template <class T> constexpr ArgKind KindOf()
{
    if constexpr (std::is_pointer_v<T>) {
        using P = std::remove_cv_t<std::remove_pointer_t<T>>;
        if constexpr (std::is_same_v<P, OLECHAR> || std::is_same_v<P, SAFEARRAY>)
            return ArgKind::Value;
        else if constexpr (kIsInterface<P>)
            return (std::is_same_v<P, IDispatch> || std::is_same_v<P, IUnknown>) ? ArgKind::Value
                                                                                 : ArgKind::Object;
        else if constexpr (std::is_pointer_v<P> && kIsInterface<std::remove_pointer_t<P>>)
            return (std::is_same_v<std::remove_pointer_t<P>, IDispatch> ||
                    std::is_same_v<std::remove_pointer_t<P>, IUnknown>)
                       ? ArgKind::RefValue
                       : ArgKind::RefObject;
        else if constexpr (ValueType<P>() != VT_EMPTY)
            return ArgKind::RefValue;
        else if constexpr (std::is_class_v<P> && std::is_standard_layout_v<P>)
            return ArgKind::RefRecord; // a described record (RecordDescriptionOf)
        else
            return ArgKind::Unsupported;
    } else {
        return ValueType<T>() != VT_EMPTY ? ArgKind::Value : ArgKind::Unsupported;
    }
}

// The variant type a C++ parameter type stands for (VT_BYREF | type for references).
template <class T> constexpr VARTYPE ParamType()
{
    constexpr ArgKind kind = KindOf<T>();
    if constexpr (kind == ArgKind::Value || kind == ArgKind::Object)
        return ValueType<T>();
    else if constexpr (kind == ArgKind::RefValue || kind == ArgKind::RefObject)
        return static_cast<VARTYPE>(VT_BYREF | ValueType<std::remove_pointer_t<T>>());
    else if constexpr (kind == ArgKind::RefRecord)
        return static_cast<VARTYPE>(VT_BYREF | VT_RECORD);
    else
        return VT_EMPTY;
}

template <class T> constexpr const IID* InterfaceOf()
{
    using U = std::remove_pointer_t<std::remove_pointer_t<T>>;
    if constexpr (kIsInterface<U> && !std::is_same_v<U, IUnknown> && !std::is_same_v<U, IDispatch>) {
        static_assert(HasInterfaceId<U>, "an interface parameter needs QZ_INTERFACE_ID");
        return &QZ_UUIDOF(U);
    } else {
        return nullptr;
    }
}

template <class T> T ReadArithmetic(const VARIANT& v)
{
    switch (v.vt & VT_TYPEMASK) {
    case VT_I1:
        return static_cast<T>(v.cVal);
    case VT_UI1:
        return static_cast<T>(v.bVal);
    case VT_I2:
        return static_cast<T>(v.iVal);
    case VT_BOOL:
        return static_cast<T>(v.boolVal);
    case VT_UI2:
        return static_cast<T>(v.uiVal);
    case VT_I4:
        return static_cast<T>(v.lVal);
    case VT_INT:
        return static_cast<T>(v.intVal);
    case VT_ERROR:
        return static_cast<T>(v.scode);
    case VT_UI4:
        return static_cast<T>(v.ulVal);
    case VT_UINT:
        return static_cast<T>(v.uintVal);
    case VT_I8:
        return static_cast<T>(v.llVal);
    case VT_UI8:
        return static_cast<T>(v.ullVal);
    case VT_R4:
        return static_cast<T>(v.fltVal);
    case VT_R8:
        return static_cast<T>(v.dblVal);
    case VT_DATE:
        return static_cast<T>(v.date);
    default:
        return T{};
    }
}

template <class T> T ReadValue(const VARIANT& v)
{
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, VARIANT>)
        return v;
    else if constexpr (std::is_same_v<U, BSTR> || std::is_same_v<U, const OLECHAR*>)
        return v.bstrVal;
    else if constexpr (std::is_same_v<U, CY>)
        return v.cyVal;
    else if constexpr (std::is_same_v<U, DECIMAL>)
        return v.decVal;
    else if constexpr (std::is_same_v<U, SAFEARRAY*>)
        return v.parray;
    else if constexpr (std::is_same_v<U, IDispatch*>)
        return v.pdispVal;
    else if constexpr (std::is_same_v<U, IUnknown*>)
        return v.punkVal;
    else if constexpr (std::is_enum_v<U>)
        return static_cast<U>(v.lVal);
    else
        return ReadArithmetic<U>(v);
}

template <class T> void StoreArithmetic(T value, VARTYPE vt, VARIANT& out)
{
    out.vt = vt;
    switch (vt) {
    case VT_I1:
        out.cVal = static_cast<CHAR>(value);
        break;
    case VT_UI1:
        out.bVal = static_cast<BYTE>(value);
        break;
    case VT_I2:
        out.iVal = static_cast<SHORT>(value);
        break;
    case VT_BOOL:
        out.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    case VT_UI2:
        out.uiVal = static_cast<USHORT>(value);
        break;
    case VT_I4:
        out.lVal = static_cast<LONG>(value);
        break;
    case VT_INT:
        out.intVal = static_cast<INT>(value);
        break;
    case VT_ERROR:
        out.scode = static_cast<SCODE>(value);
        break;
    case VT_UI4:
        out.ulVal = static_cast<ULONG>(value);
        break;
    case VT_UINT:
        out.uintVal = static_cast<UINT>(value);
        break;
    case VT_I8:
        out.llVal = static_cast<LONGLONG>(value);
        break;
    case VT_UI8:
        out.ullVal = static_cast<ULONGLONG>(value);
        break;
    case VT_R4:
        out.fltVal = static_cast<FLOAT>(value);
        break;
    case VT_R8:
        out.dblVal = static_cast<DOUBLE>(value);
        break;
    case VT_DATE:
        out.date = static_cast<DATE>(value);
        break;
    default:
        out.vt = VT_EMPTY;
        break;
    }
}

// Hands a result to out (ownership moves to out).
template <class T> void StoreResult(T& value, VARTYPE vt, VARIANT& out)
{
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, VARIANT>) {
        out = value;
        VariantInit(&value);
    } else if constexpr (std::is_same_v<U, BSTR>) {
        out.vt = VT_BSTR;
        out.bstrVal = std::exchange(value, nullptr);
    } else if constexpr (std::is_same_v<U, CY>) {
        out.vt = VT_CY;
        out.cyVal = value;
    } else if constexpr (std::is_same_v<U, DECIMAL>) {
        out.decVal = value;
        out.vt = VT_DECIMAL;
    } else if constexpr (std::is_same_v<U, SAFEARRAY*>) {
        VARTYPE element = VT_VARIANT;
        if (value)
            SafeArrayGetVartype(value, &element);
        out.vt = (vt & VT_ARRAY) ? vt : static_cast<VARTYPE>(VT_ARRAY | element);
        out.parray = std::exchange(value, nullptr);
    } else if constexpr (std::is_pointer_v<U> && kIsInterface<std::remove_pointer_t<U>>) {
        if constexpr (std::is_base_of_v<IDispatch, std::remove_pointer_t<U>>) {
            out.vt = VT_DISPATCH;
            out.pdispVal = std::exchange(value, nullptr);
        } else {
            out.vt = VT_UNKNOWN;
            out.punkVal = std::exchange(value, nullptr);
        }
    } else if constexpr (std::is_enum_v<U>) {
        StoreArithmetic(static_cast<LONG>(value), vt, out);
    } else {
        StoreArithmetic(value, vt, out);
    }
}

template <class T, ArgKind K = KindOf<T>()> struct Arg;

template <class T> struct Arg<T, ArgKind::Value> {
    const VARIANT* v = nullptr;
    HRESULT Bind(VARIANT& slot)
    {
        v = &slot;
        return S_OK;
    }
    T Get() const { return ReadValue<T>(*v); }
    void Finish() {}
};

template <class T> struct Arg<T, ArgKind::Object> {
    using I = std::remove_pointer_t<T>;
    I* p = nullptr;
    Arg() = default;
    Arg(const Arg&) = delete;
    ~Arg()
    {
        if (p)
            p->Release();
    }
    HRESULT Bind(VARIANT& slot)
    {
        IUnknown* object = slot.vt == VT_DISPATCH ? static_cast<IUnknown*>(slot.pdispVal) : slot.punkVal;
        if (!object)
            return S_OK;
        return SUCCEEDED(object->QueryInterface(QZ_UUIDOF(I), reinterpret_cast<void**>(&p)))
                   ? S_OK
                   : DISP_E_TYPEMISMATCH;
    }
    I* Get() const { return p; }
    void Finish() {}
};

template <class T> struct Arg<T, ArgKind::RefValue> {
    T p = nullptr;
    HRESULT Bind(VARIANT& slot)
    {
        p = static_cast<T>(slot.byref);
        return S_OK;
    }
    T Get() const { return p; }
    void Finish() {}
};

// A record by pointer: the caller's record itself (the dispatch checked its type).
template <class T> struct Arg<T, ArgKind::RefRecord> {
    T p = nullptr;
    HRESULT Bind(VARIANT& slot)
    {
        p = static_cast<T>(slot.brecVal.pvRecord);
        return p ? S_OK : DISP_E_TYPEMISMATCH;
    }
    T Get() const { return p; }
    void Finish() {}
};

// I** for an interface other than IUnknown/IDispatch: a local pointer, stored back after the call.
template <class T> struct Arg<T, ArgKind::RefObject> {
    using I = std::remove_pointer_t<std::remove_pointer_t<T>>;
    static constexpr bool kDispatch = std::is_base_of_v<IDispatch, I>;
    void* target = nullptr;
    I* local = nullptr;
    Arg() = default;
    Arg(const Arg&) = delete;
    ~Arg()
    {
        if (local)
            local->Release();
    }
    HRESULT Bind(VARIANT& slot)
    {
        target = slot.byref;
        IUnknown* current = kDispatch ? static_cast<IUnknown*>(*static_cast<IDispatch**>(target))
                                      : *static_cast<IUnknown**>(target);
        if (current && FAILED(current->QueryInterface(QZ_UUIDOF(I), reinterpret_cast<void**>(&local))))
            return DISP_E_TYPEMISMATCH;
        return S_OK;
    }
    I** Get() { return &local; }
    void Finish()
    {
        if constexpr (kDispatch) {
            IDispatch*& out = *static_cast<IDispatch**>(target);
            if (out)
                out->Release();
            out = std::exchange(local, nullptr);
        } else {
            IUnknown*& out = *static_cast<IUnknown**>(target);
            if (out)
                out->Release();
            out = std::exchange(local, nullptr);
        }
    }
};

template <class M> struct MethodTraits;
template <class C, class... A> struct MethodTraits<HRESULT (C::*)(A...)> {
    using Class = C;
    using Args = std::tuple<A...>;
    static constexpr size_t kCount = sizeof...(A);
};

template <auto M, bool HasResult, size_t... K>
HRESULT CallMember(std::index_sequence<K...>, IDispatch* itf, const MemberDesc& member, VARIANT* args,
                   VARIANT* result, UINT* badArg)
{
    using Traits = MethodTraits<decltype(M)>;
    using Args = typename Traits::Args;
    (void)args;
    (void)badArg;
    std::tuple<Arg<std::tuple_element_t<K, Args>>...> binders;
    HRESULT hr = S_OK;
    (void)((SUCCEEDED(hr = std::get<K>(binders).Bind(args[K])) ||
            ((*badArg = static_cast<UINT>(K)), false)) &&
           ...);
    if (FAILED(hr))
        return hr;
    auto* self = static_cast<typename Traits::Class*>(itf);
    if constexpr (HasResult) {
        using R = std::remove_pointer_t<std::tuple_element_t<Traits::kCount - 1, Args>>;
        R value{};
        hr = (self->*M)(std::get<K>(binders).Get()..., &value);
        if (SUCCEEDED(hr)) {
            (std::get<K>(binders).Finish(), ...);
            if (result)
                StoreResult(value, member.resultVt, *result);
        }
    } else {
        hr = (self->*M)(std::get<K>(binders).Get()...);
        if (SUCCEEDED(hr))
            (std::get<K>(binders).Finish(), ...);
    }
    return hr;
}

template <auto M, bool HasResult>
HRESULT Stub(IDispatch* itf, const MemberDesc& member, VARIANT* args, VARIANT* result, UINT* badArg)
{
    using Traits = MethodTraits<decltype(M)>;
    return CallMember<M, HasResult>(std::make_index_sequence<Traits::kCount - (HasResult ? 1 : 0)>{}, itf,
                                    member, args, result, badArg);
}

template <class Args, size_t... K> constexpr bool AllSupported(std::index_sequence<K...>)
{
    return ((KindOf<std::tuple_element_t<K, Args>>() != ArgKind::Unsupported) && ...);
}

template <class T> constexpr auto RecordOf()
{
    if constexpr (KindOf<T>() == ArgKind::RefRecord)
        return &RecordDescriptionOf<std::remove_cv_t<std::remove_pointer_t<T>>>;
    else
        return static_cast<const RecordDesc& (*)()>(nullptr);
}

template <class Args, size_t... K> void DeducedRecords(std::index_sequence<K...>, MemberDesc& member)
{
    ((member.params.size() > K && RecordOf<std::tuple_element_t<K, Args>>()
          ? (void)(member.params[K].record = RecordOf<std::tuple_element_t<K, Args>>())
          : (void)0),
     ...);
}

template <class Args, size_t... K>
void DeducedParams(std::index_sequence<K...>, VARTYPE* types, const IID** iids)
{
    ((types[K] = ParamType<std::tuple_element_t<K, Args>>(),
      iids[K] = InterfaceOf<std::tuple_element_t<K, Args>>()),
     ...);
}

// Builds a member from the C++ method's deduced types and the description's parameters.
QZCOM_API MemberDesc MakeMember(const InterfaceDesc& desc, DISPID dispid, const char* name, INVOKEKIND kind,
                                std::initializer_list<Param> params, const VARTYPE* types,
                                const IID* const* iids, UINT count, bool lastIsPointer, VARTYPE resultGiven,
                                WORD funcFlags, MemberStub withResult, MemberStub withoutResult);
// Builds a described-only member.
QZCOM_API MemberDesc MakeDeclaredMember(const InterfaceDesc& desc, DISPID dispid, const char* name,
                                        INVOKEKIND kind, VARTYPE result, std::initializer_list<Param> params,
                                        WORD funcFlags);

} // namespace detail

// Builds the description of interface I; see the example at the top of this file.
template <class I> class InterfaceBuilder
{
  public:
    InterfaceBuilder(const char* name, const InterfaceDesc* base, WORD typeFlags)
        : m_desc(new InterfaceDesc(name, QZ_UUIDOF(I), base, typeFlags))
    {
    }
    InterfaceBuilder(const InterfaceBuilder&) = delete;
    InterfaceBuilder(InterfaceBuilder&& other) noexcept : m_desc(std::exchange(other.m_desc, nullptr)) {}
    ~InterfaceBuilder() { delete m_desc; }

    InterfaceBuilder&& Help(const char* help) &&
    {
        m_desc->SetHelp(help);
        return std::move(*this);
    }
    // A method; result gives the result's type where C++ cannot (VT_BOOL, VT_DATE).
    template <auto M>
    InterfaceBuilder&& Method(DISPID dispid, const char* name, std::initializer_list<Param> params = {},
                              VARTYPE result = VT_EMPTY, WORD funcFlags = 0) &&
    {
        Add<M>(dispid, name, INVOKE_FUNC, params, result, funcFlags);
        return std::move(*this);
    }
    // A property get; params are the property's index parameters, if any.
    template <auto M>
    InterfaceBuilder&& Get(DISPID dispid, const char* name, std::initializer_list<Param> params = {},
                           VARTYPE result = VT_EMPTY, WORD funcFlags = 0) &&
    {
        Add<M>(dispid, name, INVOKE_PROPERTYGET, params, result, funcFlags);
        return std::move(*this);
    }
    // A property put; the method's last parameter is the value (params may name it, or leave it out).
    template <auto M>
    InterfaceBuilder&& Put(DISPID dispid, const char* name, std::initializer_list<Param> params = {},
                           WORD funcFlags = 0) &&
    {
        Add<M>(dispid, name, INVOKE_PROPERTYPUT, params, VT_EMPTY, funcFlags);
        return std::move(*this);
    }
    template <auto M>
    InterfaceBuilder&& PutRef(DISPID dispid, const char* name, std::initializer_list<Param> params = {},
                              WORD funcFlags = 0) &&
    {
        Add<M>(dispid, name, INVOKE_PROPERTYPUTREF, params, VT_EMPTY, funcFlags);
        return std::move(*this);
    }
    // The help string of the member described just before.
    InterfaceBuilder&& MemberHelp(const char* help) &&
    {
        m_desc->SetLastMemberHelp(help);
        return std::move(*this);
    }
    // A member described without a C++ method (events, dispatch-only interfaces): Invoke answers it
    // with DISP_E_MEMBERNOTFOUND. Parameters without a type are VARIANTs.
    InterfaceBuilder&& Declare(DISPID dispid, const char* name, INVOKEKIND kind = INVOKE_FUNC,
                               VARTYPE result = VT_EMPTY, std::initializer_list<Param> params = {},
                               WORD funcFlags = 0) &&
    {
        m_desc->Add(detail::MakeDeclaredMember(*m_desc, dispid, name, kind, result, params, funcFlags));
        return std::move(*this);
    }

    // The finished description, which lives for the process.
    operator const InterfaceDesc&() &&
    {
        m_desc->Finish();
        return *std::exchange(m_desc, nullptr);
    }

  private:
    template <auto M>
    void Add(DISPID dispid, const char* name, INVOKEKIND kind, std::initializer_list<Param> params,
             VARTYPE result, WORD funcFlags)
    {
        using Traits = detail::MethodTraits<decltype(M)>;
        using Class = typename Traits::Class;
        using Args = typename Traits::Args;
        static_assert(std::is_base_of_v<Class, I>, "the method belongs to another interface");
        static_assert(std::is_base_of_v<IDispatch, Class>, "described interfaces derive from IDispatch");
        static_assert(detail::AllSupported<Args>(std::make_index_sequence<Traits::kCount>{}),
                      "a parameter type has no variant type");
        constexpr size_t count = Traits::kCount;
        VARTYPE types[count + 1] = {};
        const IID* iids[count + 1] = {};
        detail::DeducedParams<Args>(std::make_index_sequence<count>{}, types, iids);
        MemberStub withResult = nullptr;
        bool lastIsPointer = false;
        if constexpr (count > 0) {
            using Last = std::tuple_element_t<count - 1, Args>;
            constexpr detail::ArgKind lastKind = detail::KindOf<Last>();
            if constexpr (lastKind == detail::ArgKind::RefValue || lastKind == detail::ArgKind::RefObject) {
                lastIsPointer = true;
                withResult = &detail::Stub<M, true>;
            }
        }
        MemberDesc member =
            detail::MakeMember(*m_desc, dispid, name, kind, params, types, iids, static_cast<UINT>(count),
                               lastIsPointer, result, funcFlags, withResult, &detail::Stub<M, false>);
        detail::DeducedRecords<Args>(std::make_index_sequence<count>{}, member);
        m_desc->Add(std::move(member));
    }

    InterfaceDesc* m_desc;
};

// Starts the description of I; Base is the interface it extends (IDispatch for a first version).
template <class I, class Base = IDispatch>
InterfaceBuilder<I> Describe(const char* name, WORD typeFlags = kDual)
{
    static_assert(std::is_base_of_v<Base, I>, "I must derive from Base");
    const InterfaceDesc* base = nullptr;
    if constexpr (!std::is_same_v<Base, IDispatch>)
        base = &DescriptionOf<Base>();
    return InterfaceBuilder<I>(name, base, typeFlags);
}

// A coclass: its interfaces in order, the default one and the source (event) interface marked.
class QZCOM_API CoClassDesc
{
  public:
    CoClassDesc(const char* name, REFCLSID clsid, WORD typeFlags);
    ~CoClassDesc();
    CoClassDesc(const CoClassDesc&) = delete;
    CoClassDesc& operator=(const CoClassDesc&) = delete;

    const std::string& Name() const;
    const CLSID& Clsid() const;
    WORD TypeFlags() const;
    const std::string& Help() const;
    struct Implemented {
        const InterfaceDesc* itf;
        INT flags; // IMPLTYPEFLAG_*
    };
    const std::vector<Implemented>& Interfaces() const;
    ITypeInfo* TypeInfo() const;

    void SetHelp(const char* help);
    void Add(const InterfaceDesc& itf, INT implFlags);

  private:
    struct Data;
    std::unique_ptr<Data> d;
};

class CoClassBuilder
{
  public:
    CoClassBuilder(const char* name, REFCLSID clsid, WORD typeFlags)
        : m_desc(new CoClassDesc(name, clsid, typeFlags))
    {
    }
    CoClassBuilder(CoClassBuilder&& other) noexcept : m_desc(std::exchange(other.m_desc, nullptr)) {}
    ~CoClassBuilder() { delete m_desc; }
    CoClassBuilder&& Help(const char* help) &&
    {
        m_desc->SetHelp(help);
        return std::move(*this);
    }
    CoClassBuilder&& Default(const InterfaceDesc& itf) &&
    {
        m_desc->Add(itf, IMPLTYPEFLAG_FDEFAULT);
        return std::move(*this);
    }
    CoClassBuilder&& Implements(const InterfaceDesc& itf, INT implFlags = 0) &&
    {
        m_desc->Add(itf, implFlags);
        return std::move(*this);
    }
    // The default source (event) interface.
    CoClassBuilder&& Source(const InterfaceDesc& itf) &&
    {
        m_desc->Add(itf, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
        return std::move(*this);
    }
    operator const CoClassDesc&() && { return *std::exchange(m_desc, nullptr); }

  private:
    CoClassDesc* m_desc;
};

inline CoClassBuilder DescribeClass(const char* name, REFCLSID clsid, WORD typeFlags = TYPEFLAG_FCANCREATE)
{
    return CoClassBuilder(name, clsid, typeFlags);
}

// An enumeration: named 32-bit constants.
class QZCOM_API EnumDesc
{
  public:
    EnumDesc(const char* name, const GUID* guid, WORD typeFlags);
    ~EnumDesc();
    EnumDesc(const EnumDesc&) = delete;
    EnumDesc& operator=(const EnumDesc&) = delete;

    const std::string& Name() const;
    const GUID& Guid() const; // GUID_NULL when it has none
    WORD TypeFlags() const;
    const std::string& Help() const;
    struct Constant {
        std::string name;
        LONG value;
        std::string help;
    };
    const std::vector<Constant>& Constants() const;
    ITypeInfo* TypeInfo() const;

    void SetHelp(const char* help);
    void Add(const char* name, LONG value, const char* help);

  private:
    struct Data;
    std::unique_ptr<Data> d;
};

class EnumBuilder
{
  public:
    EnumBuilder(const char* name, const GUID* guid, WORD typeFlags)
        : m_desc(new EnumDesc(name, guid, typeFlags))
    {
    }
    EnumBuilder(EnumBuilder&& other) noexcept : m_desc(std::exchange(other.m_desc, nullptr)) {}
    ~EnumBuilder() { delete m_desc; }
    EnumBuilder&& Help(const char* help) &&
    {
        m_desc->SetHelp(help);
        return std::move(*this);
    }
    EnumBuilder&& Value(const char* name, LONG value, const char* help = nullptr) &&
    {
        m_desc->Add(name, value, help);
        return std::move(*this);
    }
    operator const EnumDesc&() && { return *std::exchange(m_desc, nullptr); }

  private:
    EnumDesc* m_desc;
};

// guid may be null (an enumeration without one).
inline EnumBuilder DescribeEnum(const char* name, const GUID* guid = nullptr, WORD typeFlags = 0)
{
    return EnumBuilder(name, guid, typeFlags);
}

class RecordDesc;
template <class R> const RecordDesc& RecordDescriptionOf();

// The type of a record's field or of an alias: a variant type, or a described record or interface
// (VT_USERDEFINED, looked up when a client asks), behind pointers or as a fixed array.
struct FieldType {
    VARTYPE vt = VT_EMPTY;
    const RecordDesc& (*record)() = nullptr;
    const InterfaceDesc& (*itf)() = nullptr;
    IRecordInfo* recordInfo = nullptr; // a record built at run time (record is null)
    USHORT pointers = 0;               // levels of VT_PTR around the type
    ULONG elements = 0;  // not 0: a one-dimensional VT_CARRAY of that many (around the pointers)
    LONG lowerBound = 0; // the fixed array's first index
};

// The field type C++ type T stands for.
template <class T> constexpr FieldType FieldTypeOf()
{
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, BSTR>) {
        FieldType t;
        t.vt = VT_BSTR; // a record's text (OLECHAR* is a BSTR in records, as in parameters)
        return t;
    } else if constexpr (std::is_array_v<U>) {
        static_assert(std::rank_v<U> == 1, "fields are arrays of one dimension");
        FieldType t = FieldTypeOf<std::remove_extent_t<U>>();
        t.elements = static_cast<ULONG>(std::extent_v<U>);
        return t;
    } else if constexpr (std::is_pointer_v<U>) {
        using P = std::remove_cv_t<std::remove_pointer_t<U>>;
        static_assert(!std::is_array_v<P>, "no pointers to arrays");
        FieldType t;
        if constexpr (std::is_void_v<P>)
            t.vt = VT_VOID;
        else
            t = FieldTypeOf<P>();
        ++t.pointers;
        return t;
    } else if constexpr (detail::kIsInterface<U>) {
        FieldType t;
        t.vt = VT_USERDEFINED;
        t.itf = &DescriptionOf<U>;
        return t;
    } else if constexpr (std::is_class_v<U> && !std::is_same_v<U, VARIANT> && !std::is_same_v<U, CY> &&
                         !std::is_same_v<U, DECIMAL>) {
        FieldType t;
        t.vt = VT_USERDEFINED;
        t.record = &RecordDescriptionOf<U>;
        return t;
    } else {
        static_assert(detail::ValueType<U>() != VT_EMPTY, "a field type has no variant type");
        FieldType t;
        t.vt = detail::ValueType<U>();
        return t;
    }
}

// A record (a C struct of the type library): its size, alignment and fields with their offsets.
// Field members have memids 0x40000000 + index, as enumeration constants do.
class QZCOM_API RecordDesc
{
  public:
    RecordDesc(const char* name, const GUID* guid, ULONG size, WORD alignment);
    ~RecordDesc();
    RecordDesc(const RecordDesc&) = delete;
    RecordDesc& operator=(const RecordDesc&) = delete;

    const std::string& Name() const;
    const GUID& Guid() const; // GUID_NULL when it has none
    ULONG Size() const;
    WORD Alignment() const;
    const std::string& Help() const;
    struct Field {
        std::string name;
        FieldType type;
        ULONG offset;
        std::string help;
    };
    const std::vector<Field>& Fields() const;
    ITypeInfo* TypeInfo() const;

    void SetHelp(const char* help);
    void Add(const char* name, const FieldType& type, ULONG offset, const char* help);

  private:
    struct Data;
    std::unique_ptr<Data> d;
};

namespace detail
{
template <class M> struct FieldTraits;
template <class C, class T> struct FieldTraits<T C::*> {
    using Class = C;
    using Type = T;
};
} // namespace detail

// Builds the description of record R:
//   QZ_RECORD_DESCRIPTION(tagLutPoint)
//   {
//       static const lw::RecordDesc& desc = lw::DescribeRecord<tagLutPoint>("tagLutPoint")
//           .Field<&tagLutPoint::lutIndex>("lutIndex")
//           .Field<&tagLutPoint::lutValue>("lutValue");
//       return desc;
//   }
template <class R> class RecordBuilder
{
  public:
    RecordBuilder(const char* name, const GUID* guid)
        : m_desc(new RecordDesc(name, guid, static_cast<ULONG>(sizeof(R)), static_cast<WORD>(alignof(R))))
    {
        static_assert(std::is_standard_layout_v<R>, "records are plain structures");
    }
    RecordBuilder(RecordBuilder&& other) noexcept : m_desc(std::exchange(other.m_desc, nullptr)) {}
    ~RecordBuilder() { delete m_desc; }
    RecordBuilder&& Help(const char* help) &&
    {
        m_desc->SetHelp(help);
        return std::move(*this);
    }
    template <auto M> RecordBuilder&& Field(const char* name, const char* help = nullptr) &&
    {
        using Traits = detail::FieldTraits<decltype(M)>;
        static_assert(std::is_same_v<typename Traits::Class, R>, "the field belongs to another record");
        alignas(R) static const unsigned char storage[sizeof(R)] = {};
        const R* base = reinterpret_cast<const R*>(storage);
        const auto offset = reinterpret_cast<const unsigned char*>(&(base->*M)) - storage;
        m_desc->Add(name, FieldTypeOf<typename Traits::Type>(), static_cast<ULONG>(offset), help);
        return std::move(*this);
    }
    operator const RecordDesc&() && { return *std::exchange(m_desc, nullptr); }

  private:
    RecordDesc* m_desc;
};

template <class R> RecordBuilder<R> DescribeRecord(const char* name, const GUID* guid = nullptr)
{
    return RecordBuilder<R>(name, guid);
}

// An alias (typedef) of the type library: a name for a type.
class QZCOM_API AliasDesc
{
  public:
    AliasDesc(const char* name, const FieldType& type, const char* help);
    ~AliasDesc();
    AliasDesc(const AliasDesc&) = delete;
    AliasDesc& operator=(const AliasDesc&) = delete;

    const std::string& Name() const;
    const FieldType& Type() const;
    const std::string& Help() const;
    ITypeInfo* TypeInfo() const;

  private:
    struct Data;
    std::unique_ptr<Data> d;
};

// Lives for the process, as every description does.
inline const AliasDesc& DescribeAlias(const char* name, const FieldType& type, const char* help = nullptr)
{
    return *new AliasDesc(name, type, help);
}

// A type library: a LIBID and version over interfaces, coclasses, enumerations, records and aliases.
class QZCOM_API TypeLibDesc
{
  public:
    TypeLibDesc(const char* name, REFGUID libid, WORD major, WORD minor);
    ~TypeLibDesc();
    TypeLibDesc(const TypeLibDesc&) = delete;
    TypeLibDesc& operator=(const TypeLibDesc&) = delete;

    const std::string& Name() const;
    const GUID& Libid() const;
    WORD Major() const;
    WORD Minor() const;
    const std::string& Help() const;
    ITypeLib* TypeLib() const;

    struct Entry {
        TYPEKIND kind; // TKIND_DISPATCH, TKIND_COCLASS, TKIND_ENUM, TKIND_RECORD or TKIND_ALIAS
        const InterfaceDesc* itf = nullptr;
        const CoClassDesc* cls = nullptr;
        const EnumDesc* en = nullptr;
        const RecordDesc* rec = nullptr;
        const AliasDesc* alias = nullptr;
        const std::string& Name() const;
        const GUID& Guid() const;
        ITypeInfo* TypeInfo() const;
    };
    // The library's types in the order they were added.
    const std::vector<Entry>& Entries() const;

    void SetHelp(const char* help);
    void Add(const InterfaceDesc& itf);
    void Add(const CoClassDesc& cls);
    void Add(const EnumDesc& en);
    void Add(const RecordDesc& rec);
    void Add(const AliasDesc& alias);

  private:
    struct Data;
    std::unique_ptr<Data> d;
};

class TypeLibBuilder
{
  public:
    TypeLibBuilder(const char* name, REFGUID libid, WORD major, WORD minor)
        : m_desc(new TypeLibDesc(name, libid, major, minor))
    {
    }
    TypeLibBuilder(TypeLibBuilder&& other) noexcept : m_desc(std::exchange(other.m_desc, nullptr)) {}
    ~TypeLibBuilder() { delete m_desc; }
    TypeLibBuilder&& Help(const char* help) &&
    {
        m_desc->SetHelp(help);
        return std::move(*this);
    }
    template <class D> TypeLibBuilder&& Add(const D& desc) &&
    {
        m_desc->Add(desc);
        return std::move(*this);
    }
    operator const TypeLibDesc&() && { return *std::exchange(m_desc, nullptr); }

  private:
    TypeLibDesc* m_desc;
};

inline TypeLibBuilder DescribeLibrary(const char* name, REFGUID libid, WORD major = 1, WORD minor = 0)
{
    return TypeLibBuilder(name, libid, major, minor);
}

// Makes a library known to LoadRegTypeLib in this process (a library usually does this when it loads,
// with lw::AutoTypeLibrary). THREAD-SAFETY: the table may be used from any thread.
QZCOM_API HRESULT RegisterTypeLibrary(const TypeLibDesc& lib);
QZCOM_API HRESULT RevokeTypeLibrary(const TypeLibDesc& lib);
// The coclass type information for clsid in any registered library; TYPE_E_ELEMENTNOTFOUND.
QZCOM_API HRESULT FindClassTypeInfo(REFCLSID clsid, ITypeInfo** info);

// Registers a library for as long as it exists (a static object of the library that holds the types).
class AutoTypeLibrary
{
  public:
    explicit AutoTypeLibrary(const TypeLibDesc& lib) : m_lib(lib) { RegisterTypeLibrary(lib); }
    ~AutoTypeLibrary() { RevokeTypeLibrary(m_lib); }
    AutoTypeLibrary(const AutoTypeLibrary&) = delete;
    AutoTypeLibrary& operator=(const AutoTypeLibrary&) = delete;

  private:
    const TypeLibDesc& m_lib;
};

// The generic dispatch over a description; itf is the interface's IDispatch part.
QZCOM_API HRESULT DescInvoke(IDispatch* itf, const InterfaceDesc& desc, DISPID member, REFIID iid, LCID lcid,
                             WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                             UINT* argError);
QZCOM_API HRESULT DescGetIDsOfNames(const InterfaceDesc& desc, REFIID iid, LPOLESTR* names, UINT count,
                                    DISPID* ids);

} // namespace lw

// Defines the description of interface I (write the body that builds and returns it).
#define QZ_INTERFACE_DESCRIPTION(I) template <> inline const ::lw::InterfaceDesc& lw::DescriptionOf<I>()
// Defines the description of record R (write the body that builds and returns it).
#define QZ_RECORD_DESCRIPTION(R) template <> inline const ::lw::RecordDesc& lw::RecordDescriptionOf<R>()
