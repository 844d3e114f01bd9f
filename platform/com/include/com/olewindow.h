#pragma once
// IOleWindow: an object that owns a window answers its handle.

#include "com/unknown.h"
#include "win32/types.h"

inline constexpr IID IID_IOleWindow = {
    0x00000114, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IOleWindow : IUnknown {
    // The object's window (null when it has none); E_POINTER for a null out pointer.
    STDMETHOD(GetWindow)(HWND* phwnd) = 0;
    STDMETHOD(ContextSensitiveHelp)(BOOL fEnterMode) = 0;
};

QZ_INTERFACE_ID(IOleWindow, IID_IOleWindow);
