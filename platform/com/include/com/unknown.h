#pragma once
// The root interface of every COM object.

#include "com/guid.h"
#include "com/hresult.h"

struct IUnknown {
    // Answers this object's interface iid with one reference added, else E_NOINTERFACE and null.
    STDMETHOD(QueryInterface)(REFIID iid, void** object) = 0;
    STDMETHOD_(ULONG, AddRef)() = 0;
    STDMETHOD_(ULONG, Release)() = 0;

  protected:
    ~IUnknown() = default;
};

inline constexpr IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Associates an interface type with its IID, for __uuidof-style lookups: specialise per interface.
template <class T> struct InterfaceId;
template <> struct InterfaceId<IUnknown> {
    static constexpr const IID& value = IID_IUnknown;
};
#define QZ_UUIDOF(T) (InterfaceId<T>::value)
// Declares the IID of interface I (at global scope, after the interface and its IID constant).
#define QZ_INTERFACE_ID(I, iid)                                                                              \
    template <> struct InterfaceId<I> {                                                                      \
        static constexpr const IID& value = iid;                                                             \
    }

// True when T has an IID declared with QZ_INTERFACE_ID.
template <class T>
concept HasInterfaceId = requires
{
    InterfaceId<T>::value;
};
