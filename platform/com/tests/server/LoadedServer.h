#pragma once
// A server library that the tests load through the registry, as a program loads an in-process server.

#include "com/dispatch.h"

// {6F1C2A10-5B1E-4C8A-9D10-3A0000000101}
inline constexpr IID IID_ILoaded = {
    0x6F1C2A10, 0x5B1E, 0x4C8A, {0x9D, 0x10, 0x3A, 0x00, 0x00, 0x00, 0x01, 0x01}};
// {6F1C2A10-5B1E-4C8A-9D10-3A0000000102}
inline constexpr CLSID CLSID_Loaded = {
    0x6F1C2A10, 0x5B1E, 0x4C8A, {0x9D, 0x10, 0x3A, 0x00, 0x00, 0x00, 0x01, 0x02}};
// {6F1C2A10-5B1E-4C8A-9D10-3A0000000103}
inline constexpr GUID LIBID_Loaded = {
    0x6F1C2A10, 0x5B1E, 0x4C8A, {0x9D, 0x10, 0x3A, 0x00, 0x00, 0x00, 0x01, 0x03}};

struct ILoaded : IDispatch {
    // "loaded server"
    STDMETHOD(get_Where)(BSTR* where) = 0;
};
QZ_INTERFACE_ID(ILoaded, IID_ILoaded);
