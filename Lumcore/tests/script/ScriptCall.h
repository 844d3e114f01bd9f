/*
 * Get, Put and Do each choose the invoke flags and hand over to Call, which resolves the member
 * and its argument names in one lookup, lays the arguments out in a DISPPARAMS and invokes. The
 * outcome comes back as a CallResult holding the HRESULT, the returned variant and the error text.
 * Its readers give a marker value or null where the variant does not fit, so a wrong type shows up
 * as a failed comparison in the test.
 */
#pragma once
// Calls through IDispatch as a script makes them: names looked up with GetIDsOfNames, positional
// and named arguments, the error text taken from the exception information.

#include "com/comptr.h"
#include "com/comvariant.h"
#include "com/dispatch.h"
#include "win32/format.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace lw::test
{

// One argument: positional (empty name) or named ("Name:=value").
struct Arg {
    std::string name;
    CComVariant value;
    Arg(const CComVariant& v) : value(v) {}
    Arg(const char* text) : value(text) {}
    Arg(int v) : value(LONG{v}) {}
    Arg(double v) : value(v) {}
    Arg(bool v) : value(v) {}
    Arg(IDispatch* object) : value(object) {}
    Arg(std::string n, const CComVariant& v) : name(std::move(n)), value(v) {}
};

inline Arg Named(const char* name, const CComVariant& value)
{
    return Arg(name, value);
}

struct CallResult {
    // A result that no call has filled in counts as a failure.
    HRESULT hr = E_FAIL;
    CComVariant value;
    std::string error; // the exception's description
    bool ok() const { return SUCCEEDED(hr); }
    // Null for every other type, VT_UNKNOWN included. The returned pointer holds a reference of
    // its own, so it outlives a temporary CallResult.
    CComPtr<IDispatch> object() const
    {
        CComPtr<IDispatch> d;
        if (value.vt == VT_DISPATCH)
            d = value.pdispVal;
        return d;
    }
    // Coerces, so the text "12" reads as 12; -99999 marks a value that cannot be converted. The
    // stored value is left alone, as the conversion writes to a second variant.
    LONG lng() const
    {
        CComVariant v;
        return SUCCEEDED(VariantChangeType(&v, const_cast<CComVariant*>(&value), 0, VT_I4)) ? v.lVal : -99999;
    }
    double dbl() const
    {
        CComVariant v;
        return SUCCEEDED(VariantChangeType(&v, const_cast<CComVariant*>(&value), 0, VT_R8)) ? v.dblVal
                                                                                            : -99999.0;
    }
    // No coercion here: a number is reported as not a string, while a null BSTR is a valid empty
    // string.
    std::string str() const
    {
        if (value.vt != VT_BSTR)
            return "<not a string>";
        return value.bstrVal ? Utf16ToUtf8(value.bstrVal, SysStringLen(value.bstrVal)) : std::string();
    }
};

inline std::u16string Wide(const std::string& text)
{
    return Utf8ToUtf16(text.c_str());
}

// flags: DISPATCH_METHOD, DISPATCH_PROPERTYGET (with DISPATCH_METHOD as VBA sends it) or PUT.
inline CallResult Call(IDispatch* object, WORD flags, const std::string& member, std::vector<Arg> args = {})
{
    CallResult r;
    if (!object) {
        r.hr = E_POINTER;
        return r;
    }
    // The member comes first and its argument names follow, the order in which GetIDsOfNames
    // expects them.
    std::vector<std::u16string> names{Wide(member)};
    for (const Arg& a : args)
        if (!a.name.empty())
            names.push_back(Wide(a.name));
    // Filled in a second loop because growing the names vector can move the strings and leave
    // earlier pointers dangling.
    std::vector<LPOLESTR> pointers;
    for (std::u16string& n : names)
        pointers.push_back(n.data());
    std::vector<DISPID> ids(names.size(), DISPID_UNKNOWN);
    r.hr =
        object->GetIDsOfNames(IID_NULL, pointers.data(), static_cast<UINT>(pointers.size()), 0, ids.data());
    if (FAILED(r.hr)) {
        r.error = "GetIDsOfNames failed";
        return r;
    }
    // Positional arguments first (reversed), then the named ones; rgvarg lists named ones first.
    std::vector<VARIANT> rgvarg;
    std::vector<DISPID> named;
    // ids[0] belongs to the member, so the first named argument has ids[1].
    size_t namedIndex = 1;
    std::vector<std::pair<DISPID, VARIANT>> namedArgs;
    // These are plain VARIANT copies that own nothing; args keeps the contents alive until Invoke
    // has returned.
    std::vector<VARIANT> positional;
    for (const Arg& a : args) {
        if (a.name.empty())
            positional.push_back(a.value);
        else
            namedArgs.push_back({ids[namedIndex++], a.value});
    }
    // A put needs at least one positional argument, its value.
    if (flags & DISPATCH_PROPERTYPUT) {
        // The value of a put is the last positional argument, named DISPID_PROPERTYPUT.
        VARIANT value = positional.back();
        positional.pop_back();
        namedArgs.insert(namedArgs.begin(), {DISPID_PROPERTYPUT, value});
    }
    for (auto& [id, v] : namedArgs) {
        rgvarg.push_back(v);
        named.push_back(id);
    }
    // Resize with 6 and 4 is sent as rgvarg {4, 6}.
    for (auto it = positional.rbegin(); it != positional.rend(); ++it)
        rgvarg.push_back(*it);
    DISPPARAMS params{rgvarg.empty() ? nullptr : rgvarg.data(), named.empty() ? nullptr : named.data(),
                      static_cast<UINT>(rgvarg.size()), static_cast<UINT>(named.size())};
    EXCEPINFO info{};
    UINT argError = 0;
    r.hr = object->Invoke(ids[0], IID_NULL, 0, flags, &params, &r.value, &info, &argError);
    if (r.hr == DISP_E_EXCEPTION) {
        if (info.bstrDescription)
            r.error = Utf16ToUtf8(info.bstrDescription, SysStringLen(info.bstrDescription));
        // The server's own code replaces DISP_E_EXCEPTION, so tests can compare with E_FAIL and
        // the like; with no scode the general code stays.
        r.hr = info.scode ? info.scode : r.hr;
    }
    // The caller owns these strings. Those not set are null, which SysFreeString accepts.
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrHelpFile);
    return r;
}

inline CallResult Get(IDispatch* object, const std::string& member, std::vector<Arg> args = {})
{
    return Call(object, DISPATCH_METHOD | DISPATCH_PROPERTYGET, member, std::move(args));
}

// The arguments have no default here, since the last one is the value to put.
inline CallResult Put(IDispatch* object, const std::string& member, std::vector<Arg> args)
{
    return Call(object, DISPATCH_PROPERTYPUT, member, std::move(args));
}

inline CallResult Do(IDispatch* object, const std::string& member, std::vector<Arg> args = {})
{
    return Call(object, DISPATCH_METHOD, member, std::move(args));
}

} // namespace lw::test
