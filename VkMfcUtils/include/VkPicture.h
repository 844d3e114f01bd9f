#pragma once
// A picture object as scripts receive one (IPictureDisp): a bitmap and its palette with the
// picture's type and size, owned by the object when it was made so (deleted with it).
// lw::CreatePictureIndirect makes one from a description, as OLE's picture creation does.
//
// THREAD-SAFETY: one thread at a time, like the objects that hand it out.

#include "VkExport.h"

#include "com/dispatch.h"
#include "gdi/types.h"

// {7BF80981-BF32-101A-8BBB-00AA00300CAB}
inline constexpr IID IID_IPictureDisp = {
    0x7BF80981, 0xBF32, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};

// The picture's properties (DISPIDs 0, 2, 3, 4, 5): the bitmap handle, the palette, the type (1 a
// bitmap) and the size in hundredths of a millimetre.
struct IPictureDisp : IDispatch {
    STDMETHOD(get_Handle)(LONG_PTR* pVal) = 0;
    STDMETHOD(get_hPal)(LONG_PTR* pVal) = 0;
    STDMETHOD(get_Type)(SHORT* pVal) = 0;
    STDMETHOD(get_Width)(LONG* pVal) = 0;
    STDMETHOD(get_Height)(LONG* pVal) = 0;
};
QZ_INTERFACE_ID(IPictureDisp, IID_IPictureDisp);

inline constexpr UINT PICTYPE_BITMAP = 1;

// What a picture is made of: cbSizeofstruct 20 (the size the callers give), the type and, for a
// bitmap, its handle and palette (either may be null).
struct PICTDESC {
    UINT cbSizeofstruct = 20;
    UINT picType = PICTYPE_BITMAP;
    HBITMAP hbitmap = nullptr;
    HPALETTE hpal = nullptr;
};

namespace lw
{
// The picture as the interface iid (IID_IPictureDisp, IID_IDispatch or IID_IUnknown); with own the
// picture deletes the bitmap and palette when it goes. E_INVALIDARG for another type or size,
// E_POINTER for a null description or result, E_NOINTERFACE for another interface.
VKMFCUTILS_API HRESULT CreatePictureIndirect(const PICTDESC* desc, REFIID iid, BOOL own, void** picture);
} // namespace lw
