// The picture object of scripts: a bitmap with its palette, type and size.

#include "VkPicture.h"

#include "VkVbaObject.h"

#include "com/typedesc.h"
#include "gdi/dc.h"

#include <cmath>

QZ_INTERFACE_DESCRIPTION(IPictureDisp)
{
    // Id 0 is DISPID_VALUE, which makes Handle the default member of the object.
    static const lw::InterfaceDesc& desc = lw::Describe<IPictureDisp>("IPictureDisp", lw::kDualHidden)
                                               .Help("Picture Object")
                                               .Get<&IPictureDisp::get_Handle>(0, "Handle")
                                               .Get<&IPictureDisp::get_hPal>(2, "hPal")
                                               .Get<&IPictureDisp::get_Type>(3, "Type")
                                               .Get<&IPictureDisp::get_Width>(4, "Width")
                                               .Get<&IPictureDisp::get_Height>(5, "Height");
    return desc;
}

namespace
{

// Holds the two handles as plain values. CreatePictureIndirect fills them in after construction,
// and the getters hand them out without copying, so a handle a script has read is still the
// picture's own.
class CPicture : public CComObjectRootEx<CComSingleThreadModel>, public lw::DispatchImpl<IPictureDisp>
{
  public:
    BEGIN_COM_MAP(CPicture)
    COM_INTERFACE_ENTRY(IPictureDisp)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    ~CPicture()
    {
        if (!m_bOwn)
            return;
        if (m_hBitmap)
            ::DeleteObject(m_hBitmap);
        if (m_hPalette)
            ::DeleteObject(m_hPalette);
    }

    STDMETHOD(get_Handle)(LONG_PTR* pVal) override
    {
        if (!pVal)
            return E_POINTER;
        *pVal = reinterpret_cast<LONG_PTR>(m_hBitmap);
        return S_OK;
    }
    STDMETHOD(get_hPal)(LONG_PTR* pVal) override
    {
        if (!pVal)
            return E_POINTER;
        *pVal = reinterpret_cast<LONG_PTR>(m_hPalette);
        return S_OK;
    }
    // Can be a constant because CreatePictureIndirect turns away every other picture type.
    STDMETHOD(get_Type)(SHORT* pVal) override
    {
        if (!pVal)
            return E_POINTER;
        *pVal = static_cast<SHORT>(PICTYPE_BITMAP);
        return S_OK;
    }
    // Hundredths of a millimetre at the screen's 96 pixels per inch.
    STDMETHOD(get_Width)(LONG* pVal) override { return Extent(pVal, false); }
    STDMETHOD(get_Height)(LONG* pVal) override { return Extent(pVal, true); }

    HBITMAP m_hBitmap = nullptr;
    HPALETTE m_hPalette = nullptr;
    // Decides whether the destructor deletes both handles. It starts as FALSE so that an object
    // that was never filled in deletes nothing.
    BOOL m_bOwn = FALSE;

  private:
    // Reads the size from the bitmap at each call. 96 pixels give 2540 and 100 pixels give 2646,
    // rounded from 2645.83. Without a readable bitmap it returns E_FAIL and leaves the output
    // untouched.
    HRESULT Extent(LONG* pVal, bool height) const
    {
        if (!pVal)
            return E_POINTER;
        BITMAP bm{};
        if (!m_hBitmap || !::GetObjectA(m_hBitmap, sizeof(bm), &bm))
            return E_FAIL;
        const LONG pixels = height ? std::labs(bm.bmHeight) : bm.bmWidth;
        *pVal = static_cast<LONG>(std::lround(pixels * 2540.0 / 96.0));
        return S_OK;
    }
};

} // namespace

namespace lw
{

// Wraps existing handles in a picture. With own set, a successful call passes them to the object;
// otherwise the caller must keep them alive as long as the picture is used.
HRESULT CreatePictureIndirect(const PICTDESC* desc, REFIID iid, BOOL own, void** picture)
{
    if (!picture)
        return E_POINTER;
    *picture = nullptr;
    if (!desc)
        return E_POINTER;
    // Two UINTs and two pointers make 24 bytes with 8-byte pointers and 16 with 4-byte ones; 20 is
    // accepted in either build.
    if (desc->cbSizeofstruct != sizeof(UINT) * 2 + sizeof(void*) * 2 && desc->cbSizeofstruct != 20)
        return E_INVALIDARG;
    if (desc->picType != PICTYPE_BITMAP)
        return E_INVALIDARG;
    CComObject<CPicture>* object = nullptr;
    HRESULT hr = CComObject<CPicture>::CreateInstance(&object);
    if (FAILED(hr) || !object)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    // CreateInstance returns an object with a count of zero. This temporary reference keeps it
    // alive through QueryInterface, and the Release below leaves just the caller's reference.
    object->AddRef();
    object->m_hBitmap = desc->hbitmap;
    object->m_hPalette = desc->hpal;
    object->m_bOwn = own;
    hr = object->QueryInterface(iid, picture);
    // Must come before Release, which after a failed query drops the last reference and runs the
    // destructor.
    if (FAILED(hr))
        object->m_bOwn = FALSE; // the caller keeps what it gave
    object->Release();
    return hr;
}

} // namespace lw
