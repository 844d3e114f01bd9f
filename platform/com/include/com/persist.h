#pragma once
// Persistence through property bags: IPersist (an object's class), IPropertyBag (named values a
// container keeps), IErrorLog (where a bag notes what it could not read) and IPersistPropertyBag (an
// object that saves itself into a bag and loads itself from one).

#include "com/dispatch.h"
#include "com/export.h"
#include "com/unknown.h"

#include <cstddef>

struct IPersist : IUnknown {
    STDMETHOD(GetClassID)(CLSID* classId) = 0;
};
inline constexpr IID IID_IPersist = {
    0x0000010C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
QZ_INTERFACE_ID(IPersist, IID_IPersist);

struct IErrorLog : IUnknown {
    STDMETHOD(AddError)(LPCOLESTR propertyName, EXCEPINFO* exception) = 0;
};
inline constexpr IID IID_IErrorLog = {
    0x3127CA40, 0x446E, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
QZ_INTERFACE_ID(IErrorLog, IID_IErrorLog);

struct IPropertyBag : IUnknown {
    // value->vt on entry is the type the caller wants (VT_EMPTY: any); the caller clears the value.
    // E_INVALIDARG when the bag has no such property. errorLog may be null.
    STDMETHOD(Read)(LPCOLESTR propertyName, VARIANT* value, IErrorLog* errorLog) = 0;
    // The bag keeps its own copy of value.
    STDMETHOD(Write)(LPCOLESTR propertyName, VARIANT* value) = 0;
};
inline constexpr IID IID_IPropertyBag = {
    0x55272A00, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
QZ_INTERFACE_ID(IPropertyBag, IID_IPropertyBag);

struct IPersistPropertyBag : IPersist {
    STDMETHOD(InitNew)() = 0;
    // errorLog may be null.
    STDMETHOD(Load)(IPropertyBag* bag, IErrorLog* errorLog) = 0;
    STDMETHOD(Save)(IPropertyBag* bag, BOOL clearDirty, BOOL saveAllProperties) = 0;
};
inline constexpr IID IID_IPersistPropertyBag = {
    0x37D84F60, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
QZ_INTERFACE_ID(IPersistPropertyBag, IID_IPersistPropertyBag);

namespace lw
{

// A property an object keeps in a bag: its name there and its dispatch identifier.
struct BagProperty {
    const OLECHAR* name;
    DISPID id;
};

// Writes each property, in order, as the object's IDispatch gets it. The first failure (of the get
// or of the bag) ends the save and is returned.
QZCOM_API HRESULT SavePropertiesToBag(IDispatch* object, const BagProperty* properties, size_t count,
                                      IPropertyBag* bag);
// Reads each property, in order, asking the bag for the type the object's get gives, and puts it
// through IDispatch. A property the bag lacks (E_INVALIDARG) is skipped; any other failure ends the
// load and is returned.
QZCOM_API HRESULT LoadPropertiesFromBag(IDispatch* object, const BagProperty* properties, size_t count,
                                        IPropertyBag* bag, IErrorLog* errorLog);

} // namespace lw
