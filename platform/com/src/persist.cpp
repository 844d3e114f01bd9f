/*
 * Copies automation properties between an object and a property bag, guided by a table of names
 * and dispatch ids. Saving reads each property from the object and writes it to the bag; loading
 * goes the other way. Both work in table order and stop at the first error they do not tolerate,
 * so properties handled before it stay transferred.
 */
#include "com/persist.h"

#include <cstring>

namespace lw
{
namespace
{

HRESULT GetProperty(IDispatch* object, DISPID id, VARIANT* value)
{
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, value, nullptr,
                          nullptr);
}

HRESULT PutProperty(IDispatch* object, DISPID id, VARIANT* value)
{
    // Automation passes the new value of a property as an argument named DISPID_PROPERTYPUT, hence
    // one argument and one name.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{value, &named, 1, 1};
    return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr,
                          nullptr);
}

} // namespace

HRESULT SavePropertiesToBag(IDispatch* object, const BagProperty* properties, size_t count, IPropertyBag* bag)
{
    if (!object || !bag || (count && !properties))
        return E_POINTER;
    for (size_t i = 0; i < count; ++i) {
        VARIANT value;
        VariantInit(&value);
        HRESULT hr = GetProperty(object, properties[i].id, &value);
        if (SUCCEEDED(hr))
            hr = bag->Write(properties[i].name, &value);
        VariantClear(&value);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT LoadPropertiesFromBag(IDispatch* object, const BagProperty* properties, size_t count,
                              IPropertyBag* bag, IErrorLog* errorLog)
{
    if (!object || !bag || (count && !properties))
        return E_POINTER;
    for (size_t i = 0; i < count; ++i) {
        VARIANT value;
        VariantInit(&value);
        VARTYPE wanted = VT_EMPTY;
        // The type of the current value is what the bag is asked for; when the property cannot be
        // read, VT_EMPTY states no wish.
        if (SUCCEEDED(GetProperty(object, properties[i].id, &value)))
            wanted = value.vt;
        VariantClear(&value);
        // No payload with the wanted type, so a bag that fails without touching it leaves nothing to free.
        std::memset(&value, 0, sizeof value);
        value.vt = wanted;
        HRESULT hr = bag->Read(properties[i].name, &value, errorLog);
        // Taken as a property the bag does not hold: the object keeps its present value and
        // loading goes on.
        if (hr == E_INVALIDARG) {
            VariantClear(&value);
            continue;
        }
        if (SUCCEEDED(hr))
            hr = PutProperty(object, properties[i].id, &value);
        VariantClear(&value);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

} // namespace lw
