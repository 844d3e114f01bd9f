#pragma once
// Helpers shared by the tests of the automation layer.

#include "com/combstr.h"
#include "com/comvariant.h"
#include "com/dispatch.h"
#include "com/objbase.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

// Each test runs with COM initialised on its thread.
class ComTest : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
    void TearDown() override { CoUninitialize(); }
};

// A call through IDispatch: positional arguments in their natural order, named ones by name.
struct Call {
    HRESULT hr = S_OK;
    CComVariant result;
    EXCEPINFO exception{};
    UINT argError = 0xFFFFFFFF;

    ~Call()
    {
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
    }
    std::string Description() const
    {
        return exception.bstrDescription ? CComBSTR(exception.bstrDescription).ToUtf8() : std::string();
    }
};

inline DISPID IdOf(IDispatch* object, const char* name)
{
    std::u16string wide = lw::Utf8ToUtf16(name);
    LPOLESTR names[] = {wide.data()};
    DISPID id = DISPID_UNKNOWN;
    object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    return id;
}

// named: (parameter name, value) pairs; for a put, the value goes as DISPID_PROPERTYPUT.
inline void Invoke(Call& call, IDispatch* object, const char* member, WORD flags,
                   std::vector<CComVariant> args, std::vector<std::pair<const char*, CComVariant>> named = {},
                   bool withException = true)
{
    std::vector<std::u16string> names{lw::Utf8ToUtf16(member)};
    for (auto& n : named)
        names.push_back(lw::Utf8ToUtf16(n.first));
    std::vector<LPOLESTR> pointers;
    for (auto& n : names)
        pointers.push_back(n.data());
    std::vector<DISPID> ids(names.size(), DISPID_UNKNOWN);
    call.hr = object->GetIDsOfNames(IID_NULL, pointers.data(), static_cast<UINT>(pointers.size()),
                                    LOCALE_USER_DEFAULT, ids.data());
    if (FAILED(call.hr))
        return;
    // rgvarg: named first (in order), then the positional ones reversed.
    std::vector<VARIANT> rgvarg;
    std::vector<DISPID> namedIds;
    for (size_t i = 0; i < named.size(); ++i) {
        rgvarg.push_back(named[i].second);
        namedIds.push_back(ids[i + 1]);
    }
    // For a put the last argument is the value, named DISPID_PROPERTYPUT.
    bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
    size_t positional = args.size();
    if (put && !args.empty()) {
        rgvarg.insert(rgvarg.begin(), args.back());
        namedIds.insert(namedIds.begin(), DISPID_PROPERTYPUT);
        --positional;
    }
    for (size_t i = positional; i-- > 0;)
        rgvarg.push_back(args[i]);
    DISPPARAMS params{rgvarg.data(), namedIds.data(), static_cast<UINT>(rgvarg.size()),
                      static_cast<UINT>(namedIds.size())};
    call.result.Clear();
    call.hr = object->Invoke(ids[0], IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &call.result,
                             withException ? &call.exception : nullptr, &call.argError);
}
