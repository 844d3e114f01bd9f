// IDispatch over a description: argument binding, the call and its failure report. The rules are
// listed in com/typedesc.h.

#include "com/comerror.h"
#include "com/errorinfo.h"
#include "com/recordinfo.h"
#include "com/typedesc.h"

#include "typeinfo_impl.h"
#include "varcore.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <type_traits>
#include <vector>

namespace lw
{

namespace
{

// Stands for "no argument": in Invoke's table it marks a parameter the caller left out, and as a
// stub's bad index it means no parameter was blamed.
constexpr UINT kNoArg = UINT_MAX;

// Automation callers pass this error value in place of an optional argument they skip, so it
// counts as absent although it takes up an entry in rgvarg.
bool IsMissingMarker(const VARIANT& v)
{
    return v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND;
}

// Follows one level of reference only. A null pvarVal yields v itself, so the result is non-null
// whenever v is.
const VARIANT* Dereferenced(const VARIANT* v)
{
    return v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal ? v->pvarVal : v;
}

// What one parameter receives.
struct Slot {
    VARIANT value{};    // what the stub sees
    bool owned = false; // value is ours to clear
    VARIANT temp{};     // storage behind a by-reference value
    bool hasTemp = false;
    DECIMAL decimal{}; // storage of a by-reference decimal (it would overlay temp's type)
    bool usesDecimal = false;
    VARIANT* writeBack = nullptr; // the caller's variable to update after success
    // VT_VARIANT means writeBack is replaced as a whole. Any other type means writeBack is a
    // by-reference argument, and the storage its byref points to receives a value of this type.
    VARTYPE writeBackType = VT_EMPTY;

    // Frees only what the slot owns; a value borrowed from the caller has neither flag set and is
    // left alone. The flags are reset, so a second call does nothing.
    void Clear()
    {
        if (owned)
            VariantClear(&value);
        if (usesDecimal) {
            // decVal overlays the type field of temp, so vt has to be set after the copy, not
            // before.
            temp.decVal = decimal;
            temp.vt = VT_DECIMAL;
        }
        if (hasTemp)
            VariantClear(&temp);
        owned = hasTemp = usesDecimal = false;
    }
};

// The value of an array argument, following references; false when it holds no array.
bool ArrayOf(const VARIANT* v, VARTYPE& vt, SAFEARRAY*& array)
{
    v = Dereferenced(v);
    if (!(v->vt & VT_ARRAY))
        return false;
    // VT_ARRAY stays in the result and only the reference bit goes, so callers can compare it
    // directly with a parameter type such as VT_ARRAY | VT_I4.
    vt = v->vt & ~VT_BYREF;
    array = lw::VariantArray(v);
    return true;
}

// A record by reference: the caller's record of the parameter's type, filled in place. An [out]
// record given an empty variant (by reference) gets a new record written back.
HRESULT PrepareRecord(const ParamDesc& p, const VARIANT* arg, Slot& s)
{
    if (!p.record)
        return DISP_E_TYPEMISMATCH;
    IRecordInfo* info = RecordInfoOf(p.record());
    const VARIANT* in = arg ? Dereferenced(arg) : nullptr;
    if (in && (in->vt & ~VT_BYREF) == VT_RECORD) {
        if (!in->brecVal.pvRecord || !info->IsMatchingType(in->brecVal.pRecInfo))
            return DISP_E_TYPEMISMATCH;
        // The record stays the caller's: neither owned nor hasTemp is set, so Clear will not touch
        // it and no write-back is needed.
        s.value.vt = VT_BYREF | VT_RECORD;
        s.value.brecVal.pvRecord = in->brecVal.pvRecord;
        s.value.brecVal.pRecInfo = in->brecVal.pRecInfo;
        return S_OK;
    }
    const bool outOnly = (p.flags & PARAMFLAG_FOUT) && !(p.flags & PARAMFLAG_FIN);
    const bool emptyVariant = arg && arg->vt == (VT_BYREF | VT_VARIANT) && in->vt == VT_EMPTY;
    if (!outOnly || !emptyVariant)
        return DISP_E_TYPEMISMATCH;
    void* record = info->RecordCreate();
    if (!record)
        return E_OUTOFMEMORY;
    // temp holds its own reference to the record info, which VariantClear gives up together with
    // the record.
    info->AddRef();
    s.temp.vt = VT_RECORD;
    s.temp.brecVal.pvRecord = record;
    s.temp.brecVal.pRecInfo = info;
    s.hasTemp = true;
    // temp owns the new record while value merely points at it. After success WriteBack moves temp
    // into the caller's variant; after a failure Clear destroys it.
    s.writeBack = arg->pvarVal;
    s.writeBackType = VT_VARIANT;
    s.value.vt = VT_BYREF | VT_RECORD;
    s.value.brecVal = s.temp.brecVal;
    return S_OK;
}

// Turns one argument, or its absence (null arg), into the value the stub sees. Matching values are
// borrowed from the caller, others are converted or copied into storage the slot owns. A failure
// may leave the slot partly filled, so Invoke clears the slots on that path too.
HRESULT PrepareSlot(const ParamDesc& p, const VARIANT* arg, Slot& s)
{
    VARIANT marker;
    VariantInit(&marker);
    marker.vt = VT_ERROR;
    marker.scode = DISP_E_PARAMNOTFOUND;
    VARIANT empty;
    VariantInit(&empty);

    const bool byRef = (p.vt & VT_BYREF) != 0;
    const VARTYPE base = p.vt & ~VT_BYREF;
    const VARIANT* src = arg;
    // A declared default wins over plain optionality. An omitted optional VARIANT gets the marker,
    // so the member can detect it; other types start from an empty variant, which makes an omitted
    // VT_I4 0. A marker given for a required parameter stays the source and is treated like an
    // ordinary argument.
    if (!arg || IsMissingMarker(*arg)) {
        if (p.flags & PARAMFLAG_FHASDEFAULT)
            src = &p.defaultValue;
        else if (p.flags & PARAMFLAG_FOPT)
            src = base == VT_VARIANT ? &marker : &empty;
        else if (!arg)
            return DISP_E_PARAMNOTOPTIONAL;
    }
    // False when a substitute is used. The marker and the empty variant die with this function and
    // the default belongs to the description, so a VARIANT parameter must get a copy of them,
    // never a pointer.
    const bool fromCaller = src == arg;

    if (!byRef) {
        // An argument of the parameter's type is handed over as it is (the member does not own an
        // [in] value), so a string argument is not copied.
        if (fromCaller && base != VT_VARIANT && !(base & VT_ARRAY) && base != VT_SAFEARRAY &&
            base != VT_DECIMAL) {
            if (src->vt == base) {
                s.value = *src;
                return S_OK;
            }
            // A reference to the right type is read through. Only the bytes are copied, so a
            // string or interface pointer still belongs to the caller and owned stays false.
            if (src->vt == (VT_BYREF | base) && src->byref) {
                s.value.vt = base;
                std::memcpy(com::FieldOf(s.value, base), src->byref, com::ValueSize(base));
                return S_OK;
            }
        }
        if (base == VT_VARIANT) {
            if (fromCaller) {
                s.value = *src;
                return S_OK;
            }
            s.owned = true;
            return VariantCopy(&s.value, src);
        }
        if (base == VT_SAFEARRAY || (base & VT_ARRAY)) {
            VARTYPE vt;
            SAFEARRAY* array;
            // VT_SAFEARRAY takes an array of any element type, a typed array parameter only its
            // exact type: VT_ARRAY | VT_R8 is refused for VT_ARRAY | VT_I4. Elements are not
            // converted, and the array is borrowed.
            if (ArrayOf(src, vt, array) && (base == VT_SAFEARRAY || vt == base)) {
                s.value.vt = vt;
                s.value.parray = array;
                return S_OK;
            }
            // An empty variant stands for no array: the member gets a null pointer under a valid
            // array type.
            if (Dereferenced(src)->vt == VT_EMPTY) {
                s.value.vt = base == VT_SAFEARRAY ? static_cast<VARTYPE>(VT_ARRAY | VT_VARIANT) : base;
                s.value.parray = nullptr;
                return S_OK;
            }
            return DISP_E_TYPEMISMATCH;
        }
        // The conversion makes a new value, for example the number 12 from the string "12", so the
        // slot has to clear it after the call.
        HRESULT hr = VariantChangeType(&s.value, src, 0, base);
        if (SUCCEEDED(hr))
            s.owned = true;
        return hr;
    }

    if (base == VT_VARIANT) {
        s.value.vt = VT_BYREF | VT_VARIANT;
        if (fromCaller) {
            // The member works directly on a caller's VARIANT: the one referred to, or else the
            // entry in rgvarg itself. No write-back is needed in either case.
            s.value.pvarVal = src->vt == (VT_BYREF | VT_VARIANT) ? src->pvarVal : const_cast<VARIANT*>(src);
            return S_OK;
        }
        s.hasTemp = true;
        s.value.pvarVal = &s.temp;
        return VariantCopy(&s.temp, src);
    }
    if (base == VT_RECORD)
        return PrepareRecord(p, fromCaller ? src : nullptr, s);
    // The caller's own variable of exactly this type.
    if (fromCaller && src->vt == p.vt) {
        // The stub writes straight into the caller's variable here, so changes are visible even if
        // the member fails afterwards.
        s.value = *src;
        return S_OK;
    }
    const VARIANT* in = src;
    if (fromCaller && src->vt == (VT_BYREF | VT_VARIANT)) {
        // The types differ, so the member works on temp and the result is stored later. For a
        // VT_BYREF | VT_I2 argument and a VT_I4 reference parameter, temp holds a VT_I4 that
        // WriteBack converts to VT_I2. An argument passed by value gets no write-back, and the
        // member's change is dropped.
        s.writeBack = src->pvarVal;
        s.writeBackType = VT_VARIANT;
        in = src->pvarVal;
    } else if (fromCaller && (src->vt & VT_BYREF)) {
        s.writeBack = const_cast<VARIANT*>(src);
        s.writeBackType = src->vt & ~VT_BYREF;
    }
    const bool outOnly = (p.flags & PARAMFLAG_FOUT) && !(p.flags & PARAMFLAG_FIN);
    // Starting as a failure sends an [out]-only parameter into the fallback below, so whatever the
    // caller's variable held is ignored and the member starts from an empty value.
    HRESULT hr = E_FAIL;
    if (base == VT_SAFEARRAY) {
        VARTYPE vt;
        SAFEARRAY* array;
        if (!outOnly && ArrayOf(in, vt, array)) {
            s.temp.vt = vt;
            // The member gets a copy it may resize or replace; the caller's array is replaced only
            // by WriteBack.
            hr = SafeArrayCopy(array, &s.temp.parray);
        }
        if (FAILED(hr)) {
            if (!outOnly && Dereferenced(in)->vt != VT_EMPTY)
                return DISP_E_TYPEMISMATCH;
            VariantInit(&s.temp);
            s.temp.vt = VT_ARRAY | VT_VARIANT;
            s.temp.parray = nullptr;
        }
    } else {
        if (!outOnly)
            hr = VariantChangeType(&s.temp, in, 0, base);
        if (FAILED(hr)) {
            // A failed conversion is forgiven only for an empty input, which then starts from the
            // type's empty value. Other input is reported as the conversion error.
            if (!outOnly && Dereferenced(in)->vt != VT_EMPTY)
                return hr;
            hr = VariantChangeType(&s.temp, &empty, 0, base);
            if (FAILED(hr))
                return hr;
        }
    }
    s.hasTemp = true;
    // From here value.byref points into the slot itself, so a slot must not be moved or copied
    // once it is prepared. Invoke sizes its storage before the first PrepareSlot for this reason.
    s.value.vt = p.vt;
    if (base == VT_DECIMAL) {
        s.decimal = s.temp.decVal;
        s.usesDecimal = true;
        s.value.byref = &s.decimal;
    } else if (base == VT_SAFEARRAY || (base & VT_ARRAY)) {
        s.value.byref = &s.temp.parray;
    } else {
        s.value.byref = com::FieldOf(s.temp, base);
    }
    return S_OK;
}

// After a successful call: the caller's variable gets the parameter's new value.
void WriteBack(Slot& s)
{
    // Null for values passed by value and for references that went straight to the caller's
    // variable.
    if (!s.writeBack)
        return;
    if (s.usesDecimal) {
        // The stub changed the separate decimal, so it is brought back into temp first; vt comes
        // second because decVal overlays it.
        s.temp.decVal = s.decimal;
        s.temp.vt = VT_DECIMAL;
        s.usesDecimal = false;
    }
    if (s.writeBackType == VT_VARIANT) {
        // If the old content cannot be cleared, for instance a locked array, the caller's variant
        // is kept and temp stays with the slot, where Clear frees it.
        if (SUCCEEDED(VariantClear(s.writeBack))) {
            *s.writeBack = s.temp;
            // The bits were moved, not copied. Emptying temp without clearing it keeps the later
            // Clear from freeing what the caller now owns.
            VariantInit(&s.temp);
        }
        return;
    }
    VARIANT converted;
    VariantInit(&converted);
    // When the new value does not fit, such as 70000 going back into a VT_I2, the variable keeps
    // its old value and the call still counts as successful.
    if (FAILED(VariantChangeType(&converted, &s.temp, 0, s.writeBackType)))
        return;
    void* target = s.writeBack->byref;
    if (!target) {
        VariantClear(&converted);
        return;
    }
    if (s.writeBackType & VT_ARRAY) {
        auto* arrayTarget = static_cast<SAFEARRAY**>(target);
        SafeArrayDestroy(*arrayTarget);
        *arrayTarget = converted.parray;
    } else if (s.writeBackType == VT_DECIMAL) {
        *static_cast<DECIMAL*>(target) = converted.decVal;
    } else {
        // The old content is released before its bytes are overwritten; the memcpy then moves
        // ownership of the converted value into the variable.
        com::FreeElement(s.writeBackType, target);
        std::memcpy(target, com::FieldOf(converted, s.writeBackType), com::ValueSize(s.writeBackType));
    }
    // The content now belongs to the caller's variable, so converted is emptied rather than
    // cleared.
    VariantInit(&converted);
}

// Picks the accessor for the flags, or null when there is none. A single put flag is strict and
// does not fall back to the other kind of put.
const MemberDesc* SelectMember(const InterfaceDesc& desc, DISPID dispid, WORD flags, const DISPPARAMS& params)
{
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        const MemberDesc* put = desc.Find(dispid, INVOKE_PROPERTYPUT);
        const MemberDesc* putRef = desc.Find(dispid, INVOKE_PROPERTYPUTREF);
        if ((flags & DISPATCH_PROPERTYPUT) && (flags & DISPATCH_PROPERTYPUTREF)) {
            // Arguments are stored last first, so the assigned value is entry 0 unless one is
            // named DISPID_PROPERTYPUT.
            const VARIANT* value = params.cArgs ? &params.rgvarg[0] : nullptr;
            for (UINT j = 0; j < params.cNamedArgs; ++j)
                if (params.rgdispidNamedArgs[j] == DISPID_PROPERTYPUT)
                    value = &params.rgvarg[j];
            bool object = false;
            if (value) {
                VARTYPE vt = Dereferenced(value)->vt & ~VT_BYREF;
                object = vt == VT_DISPATCH || vt == VT_UNKNOWN;
            }
            // With both put flags the value decides: an object reference prefers the putref,
            // anything else the put, and each falls back to the one that exists.
            if (object && putRef)
                return putRef;
            return put ? put : putRef;
        }
        return (flags & DISPATCH_PROPERTYPUT) ? put : putRef;
    }
    // Callers may combine method and get when they cannot tell which it is. The method is tried
    // first, then the property get.
    if (flags & DISPATCH_METHOD)
        if (const MemberDesc* method = desc.Find(dispid, INVOKE_FUNC))
            return method;
    if (flags & DISPATCH_PROPERTYGET)
        return desc.Find(dispid, INVOKE_PROPERTYGET);
    return nullptr;
}

// The member a description, DISPID and flags select, kept per thread (calls repeat at the same sites;
// descriptions live for the process). A put that may be a putref depends on its value: not kept.
const MemberDesc* CachedMember(const InterfaceDesc& desc, DISPID dispid, WORD flags, const DISPPARAMS& params)
{
    if ((flags & DISPATCH_PROPERTYPUT) && (flags & DISPATCH_PROPERTYPUTREF))
        return SelectMember(desc, dispid, flags, params);
    struct Entry {
        const InterfaceDesc* desc = nullptr;
        DISPID dispid = 0;
        WORD flags = 0;
        const MemberDesc* member = nullptr;
    };
    constexpr size_t kEntries = 64;
    thread_local Entry entries[kEntries];
    // The hash only chooses a place in the table. The full key is compared below, so two members
    // sharing a place evict each other but are never confused.
    const size_t at =
        ((reinterpret_cast<uintptr_t>(&desc) >> 4) ^ (static_cast<size_t>(dispid) * 0x9E3779B1u) ^ flags) %
        kEntries;
    Entry& e = entries[at];
    if (e.desc == &desc && e.dispid == dispid && e.flags == flags)
        return e.member;
    const MemberDesc* m = SelectMember(desc, dispid, flags, params);
    // A failed lookup is stored as well, so repeating it returns null without another search.
    e = {&desc, dispid, flags, m};
    return m;
}

// Overwrites the structure without freeing earlier strings. The strings it fills in become the
// caller's to free.
void FillException(HRESULT failure, EXCEPINFO& exception)
{
    std::memset(&exception, 0, sizeof exception);
    exception.scode = failure;
    IErrorInfo* info = nullptr;
    // GetErrorInfo also removes the error from the thread. Without one, scode alone carries the
    // failure.
    if (GetErrorInfo(0, &info) != S_OK || !info)
        return;
    info->GetSource(&exception.bstrSource);
    info->GetDescription(&exception.bstrDescription);
    info->GetHelpFile(&exception.bstrHelpFile);
    info->GetHelpContext(&exception.dwHelpContext);
    info->Release();
}

// A parameter with no argument has no index to report, so argError is left as it was.
void SetArgError(UINT* argError, UINT index)
{
    if (argError && index != kNoArg)
        *argError = index;
}

// Maps arguments to parameters, prepares a slot for each, calls the stub, then writes results back
// and cleans up. Argument errors are reported as indexes into rgvarg, not as parameter positions.
// DescInvoke must already have checked the counts and array pointers.
HRESULT Invoke(IDispatch* itf, const InterfaceDesc& desc, DISPID dispid, WORD flags, DISPPARAMS& params,
               VARIANT* result, EXCEPINFO* exception, UINT* argError)
{
    const MemberDesc* m = CachedMember(desc, dispid, flags, params);
    if (!m || !m->stub)
        return DISP_E_MEMBERNOTFOUND;
    const UINT n = static_cast<UINT>(m->params.size());
    const UINT named = params.cNamedArgs;
    const UINT positional = params.cArgs - named;
    const bool isPut = m->kind == INVOKE_PROPERTYPUT || m->kind == INVOKE_PROPERTYPUTREF;

    // Up to kInline parameters without a heap allocation.
    constexpr UINT kInline = 8;
    UINT sourceInline[kInline];
    std::vector<UINT> sourceHeap;
    UINT* source = sourceInline; // index into rgvarg of each parameter's argument
    if (n > kInline) {
        sourceHeap.resize(n);
        source = sourceHeap.data();
    }
    std::fill(source, source + n, kNoArg);
    bool valueNamed = false;
    bool otherNamed = false;
    // Named arguments fill the first entries of rgvarg, so j indexes both the names and the
    // values.
    for (UINT j = 0; j < named; ++j) {
        DISPID id = params.rgdispidNamedArgs[j];
        UINT target;
        if (id == DISPID_PROPERTYPUT && isPut) {
            target = n - 1;
            valueNamed = true;
        } else if (id >= 0 && static_cast<UINT>(id) < (isPut ? n - 1 : n)) {
            target = static_cast<UINT>(id);
            otherNamed = true;
        } else {
            SetArgError(argError, j);
            return DISP_E_PARAMNOTFOUND;
        }
        if (source[target] != kNoArg) {
            SetArgError(argError, j);
            return DISP_E_PARAMNOTFOUND;
        }
        source[target] = j;
    }
    const UINT capacity = isPut && valueNamed ? n - 1 : n;
    if (positional > capacity)
        return DISP_E_BADPARAMCOUNT;
    for (UINT i = 0; i < positional; ++i) {
        // Positional arguments are stored in reverse after the named ones. In a put with no named
        // value, the last one is the value: with three parameters and two arguments, rgvarg[1]
        // goes to parameter 0 and rgvarg[0] to parameter 2, leaving parameter 1 unset.
        UINT target = (isPut && !valueNamed && i == positional - 1) ? n - 1 : i;
        UINT index = params.cArgs - 1 - i;
        // Happens when a name already claimed this position, for example one positional argument
        // together with another named 0.
        if (source[target] != kNoArg) {
            SetArgError(argError, index);
            return DISP_E_PARAMNOTFOUND;
        }
        source[target] = index;
    }
    if (isPut && source[n - 1] == kNoArg)
        return DISP_E_BADPARAMCOUNT;
    // With other named arguments gaps are possible, so PrepareSlot finds a missing parameter
    // instead and answers DISP_E_PARAMNOTOPTIONAL.
    if (!otherNamed) {
        UINT required = m->RequiredCount();
        if (isPut) {
            // The value comes apart from the index parameters: only those before it are counted.
            required = 0;
            for (UINT k = 0; k + 1 < n; ++k)
                if (!(m->params[k].flags & (PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT)))
                    required = k + 1;
        }
        for (UINT k = 0; k < required; ++k)
            if (source[k] == kNoArg)
                return DISP_E_BADPARAMCOUNT;
    }

    // Only the slots the member has are made (a get without parameters makes none).
    static_assert(std::is_trivially_destructible_v<Slot>);
    alignas(Slot) unsigned char slotsInline[sizeof(Slot) * kInline];
    VARIANT argsInline[kInline];
    std::vector<Slot> slotsHeap;
    std::vector<VARIANT> argsHeap;
    Slot* slots = reinterpret_cast<Slot*>(slotsInline);
    VARIANT* args = argsInline;
    if (n > kInline) {
        slotsHeap.resize(n);
        argsHeap.resize(n);
        slots = slotsHeap.data();
        args = argsHeap.data();
    } else {
        for (UINT k = 0; k < n; ++k)
            new (&slots[k]) Slot();
    }
    // Runs over all n slots even if preparation stopped early; an untouched slot has no flags set,
    // so clearing it does nothing.
    auto clearSlots = [slots, n] {
        for (UINT k = 0; k < n; ++k)
            slots[k].Clear();
    };
    for (UINT k = 0; k < n; ++k) {
        HRESULT hr =
            PrepareSlot(m->params[k], source[k] != kNoArg ? &params.rgvarg[source[k]] : nullptr, slots[k]);
        if (FAILED(hr)) {
            SetArgError(argError, source[k]);
            clearSlots();
            return hr;
        }
    }
    // These are shallow copies. The slots keep ownership, so args is never cleared.
    for (UINT k = 0; k < n; ++k)
        args[k] = slots[k].value;

    VARIANT out;
    VariantInit(&out);
    UINT bad = kNoArg;
    // Drops an error left by earlier work on this thread, which FillException would otherwise
    // report as the cause of this failure.
    SetErrorInfo(0, nullptr);
    HRESULT hr;
    try {
        hr = m->stub(itf, *m, args, &out, &bad);
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    } catch (const _com_error& e) {
        hr = e.Error();
    } catch (const std::exception& e) {
        // Stores the exception's text as the thread's error, where FillException picks it up
        // below.
        hr = ReportError(E_FAIL, desc.Name().c_str(), e.what());
    } catch (...) {
        hr = E_FAIL;
    }
    if (FAILED(hr)) {
        VariantClear(&out);
        clearSlots();
        // The stub names a parameter position, translated here to the caller's argument index.
        // Such a failure is returned directly, not as DISP_E_EXCEPTION.
        if (bad != kNoArg && bad < n) {
            SetArgError(argError, source[bad]);
            return hr;
        }
        if (exception) {
            FillException(hr, *exception);
            return DISP_E_EXCEPTION;
        }
        return hr;
    }
    // Must come before clearSlots, which frees the temporaries the new values are taken from.
    for (UINT k = 0; k < n; ++k)
        WriteBack(slots[k]);
    clearSlots();
    // Ownership of out passes to the caller; whatever result held before is overwritten, not
    // cleared.
    if (result)
        *result = out;
    else
        VariantClear(&out);
    // A member's own success code (S_FALSE: nothing there) reaches the caller.
    return hr;
}

} // namespace

HRESULT DescInvoke(IDispatch* itf, const InterfaceDesc& desc, DISPID member, REFIID iid, LCID, WORD flags,
                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception, UINT* argError)
{
    if (iid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    if (!itf)
        return E_INVALIDARG;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    DISPPARAMS& p = params ? *params : none;
    // More names than arguments would make the unsigned count of positional arguments wrap around
    // in Invoke.
    if (p.cNamedArgs > p.cArgs || (p.cArgs && !p.rgvarg) || (p.cNamedArgs && !p.rgdispidNamedArgs))
        return E_INVALIDARG;
    try {
        return Invoke(itf, desc, member, flags, p, result, exception, argError);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT DescGetIDsOfNames(const InterfaceDesc& desc, REFIID iid, LPOLESTR* names, UINT count, DISPID* ids)
{
    if (iid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    if (!ids || (count && !names))
        return E_INVALIDARG;
    // Each id starts as unknown, so after a partial failure the caller can see which names were
    // not resolved.
    for (UINT i = 0; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    if (count == 0)
        return S_OK;
    if (!names[0])
        return DISP_E_UNKNOWNNAME;
    const MemberDesc* m = desc.FindByName(names[0]);
    if (!m)
        return DISP_E_UNKNOWNNAME;
    ids[0] = m->dispid;
    HRESULT hr = S_OK;
    for (UINT i = 1; i < count; ++i) {
        // The index parameters or the value may be named only in a put accessor, so those are
        // searched after the member itself; the first match is kept.
        const MemberDesc* candidates[] = {m, desc.Find(m->dispid, INVOKE_PROPERTYPUT),
                                          desc.Find(m->dispid, INVOKE_PROPERTYPUTREF)};
        for (const MemberDesc* c : candidates) {
            if (!c || ids[i] != DISPID_UNKNOWN)
                continue;
            for (UINT k = 0; k < c->params.size(); ++k)
                if (com::NameEquals(c->params[k].name, names[i])) {
                    ids[i] = static_cast<DISPID>(k);
                    break;
                }
        }
        // The loop goes on after a miss, so later names still get their ids although the result is
        // a failure.
        if (ids[i] == DISPID_UNKNOWN)
            hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

} // namespace lw

HRESULT DispGetIDsOfNames(ITypeInfo* info, LPOLESTR* names, UINT count, DISPID* ids)
{
    if (!info)
        return E_INVALIDARG;
    return info->GetIDsOfNames(names, count, ids);
}

HRESULT DispInvoke(void* instance, ITypeInfo* info, DISPID member, WORD flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* exception, UINT* argError)
{
    if (!info)
        return E_INVALIDARG;
    return info->Invoke(instance, member, flags, params, result, exception, argError);
}
