// True-colour channel maps (the colour of a band of light), their collection and the library of one
// map per nanometre of the visible range.

#include "TintsetClasses.h"
#include "TintsetDescriptions.h"
#include "TintsetModule.h"

#include "QzColor.h"
#include "gdi/icon.h"
#include "win32/module.h"

#include <cstdio>
#include <cstring>

namespace lw::tintset
{
namespace
{

// Entry i of a ramp from black to the colour (red in the low byte): i * component / 255, truncated.
void FillRamp(COLORREF colour, RGBQUAD* table)
{
    // A component of 128 gives 100 * 128 / 255 = 50 at entry 100, and entry 255 is the colour
    // itself. Entry 256 of the 257-entry tables is not written here and keeps its initial zero.
    const unsigned r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    for (unsigned i = 0; i < 256; ++i) {
        table[i].rgbBlue = BYTE(i * b / 255);
        table[i].rgbGreen = BYTE(i * g / 255);
        table[i].rgbRed = BYTE(i * r / 255);
    }
}

// The setters of wavelength and width store the value and raise m_changeCounter; getters of
// derived values call Refresh() first, which rebuilds colours, tables and icon together once the
// counter has moved. A new input must raise the counter too, or callers get stale results.
class CTrueChannelColorMap : public CTintsetRoot, public lw::DispatchImpl<ITrueChannelColorMap>
{
  public:
    BEGIN_COM_MAP(CTrueChannelColorMap)
    COM_INTERFACE_ENTRY(ITrueChannelColorMap)
    COM_INTERFACE_ENTRY(IMultiChannelColorMap)
    COM_INTERFACE_ENTRY(IChannelColorMap)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    CTrueChannelColorMap() : m_hueOnlySeen(CQzColor::GetHueOnly() != 0) {}
    void FinalRelease() { DropIcon(); }

    STDMETHOD(get_Name)(BSTR* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        return CopyBstr(m_name, pVal);
    }
    STDMETHOD(put_Name)(BSTR newVal) override
    {
        m_name = newVal;
        return S_OK;
    }
    STDMETHOD(get_Lut)(RGBQUAD** pVal) override
    {
        TS_CHECK_POINTER(pVal, "pLut");
        // The caller gets a pointer into this object, not a copy: it lasts as long as the object
        // does, and a later rebuild overwrites the entries in place.
        Refresh();
        *pVal = m_table;
        return S_OK;
    }
    STDMETHOD(get_ChangeCounter)(ULONG* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        // Nothing tells this object when the hue-only mode flips, so a flip is noticed when the
        // counter is asked for. Two flips between two calls cancel out and leave the counter
        // alone.
        const bool hueOnly = CQzColor::GetHueOnly() != 0;
        if (hueOnly != m_hueOnlySeen) {
            m_hueOnlySeen = hueOnly;
            ++m_changeCounter;
        }
        *pVal = m_changeCounter;
        return S_OK;
    }
    STDMETHOD(get_Icon)(HICON* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        // The icon still belongs to this object: the next rebuild destroys it, so the handle is
        // good until then and callers must not destroy it.
        Refresh();
        *pVal = m_icon;
        return S_OK;
    }
    // Icon, colour, hue, saturation and brightness follow from wavelength and width, so their
    // setters refuse every value.
    STDMETHOD(put_Icon)(HICON) override { return E_FAIL; }
    STDMETHOD(get_Hue)(LONG* pVal) override { return Component(pVal, &HSB::Hue); }
    STDMETHOD(put_Hue)(LONG) override { return E_FAIL; }
    STDMETHOD(get_Saturation)(LONG* pVal) override { return Component(pVal, &HSB::Saturation); }
    STDMETHOD(put_Saturation)(LONG) override { return E_FAIL; }
    STDMETHOD(get_Brightness)(LONG* pVal) override { return Component(pVal, &HSB::Brightness); }
    STDMETHOD(put_Brightness)(LONG) override { return E_FAIL; }
    STDMETHOD(get_Color)(COLORREF* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        Refresh();
        *pVal = CQzColor::GetHueOnly() ? m_hueOnlyColour : m_colour;
        return S_OK;
    }
    STDMETHOD(put_Color)(COLORREF) override { return E_FAIL; }
    STDMETHOD(get_InvertOverload)(LONG* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        Refresh();
        return E_FAIL;
    }
    STDMETHOD(put_InvertOverload)(LONG) override { return E_FAIL; }
    STDMETHOD(Clone)(IMultiChannelColorMap**) override { return E_FAIL; }
    STDMETHOD(get_Wavelength)(double* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = m_wavelength;
        return S_OK;
    }
    STDMETHOD(put_Wavelength)(double newVal) override
    {
        m_wavelength = newVal;
        // No table is built here, so setting the wavelength and then the width costs one rebuild,
        // at the next getter that needs it.
        ++m_changeCounter;
        return S_OK;
    }
    STDMETHOD(get_Width)(double* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = m_width;
        return S_OK;
    }
    STDMETHOD(put_Width)(double newVal) override
    {
        m_width = newVal;
        ++m_changeCounter;
        return S_OK;
    }
    STDMETHOD(get_HueOnlyLut)(RGBQUAD** pVal) override
    {
        TS_CHECK_POINTER(pVal, "pLut");
        Refresh();
        *pVal = m_hueOnlyTable;
        return S_OK;
    }
    STDMETHOD(get_HueOnlyColor)(COLORREF* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        Refresh();
        *pVal = m_hueOnlyColour;
        return S_OK;
    }

  private:
    // Reads the full band colour even while the hue-only mode is on, unlike get_Color.
    HRESULT Component(LONG* pVal, BYTE (HSB::*component)() const)
    {
        TS_CHECK_POINTER(pVal, "pVal");
        Refresh();
        *pVal = (CQzColor::RgbToHsb(m_colour).*component)();
        return S_OK;
    }
    // Colours, tables and icon for the present change count.
    void Refresh()
    {
        // Both counters start at 0, so without m_built the first call would take the zeroed tables
        // for finished ones.
        if (m_built && m_builtCounter == m_changeCounter)
            return;
        // The width is spread evenly around the wavelength: the defaults 600 and 5 give the band
        // 597.5 to 602.5.
        const double half = m_width * 0.5;
        m_colour = CQzColor::WavelengthRangeToRgb(m_wavelength - half, m_wavelength + half);
        FillRamp(m_colour, m_table);
        // Only the hue is passed on, so the saturation and brightness of the band colour have no
        // effect on this second colour and its ramp.
        m_hueOnlyColour = CQzColor::HueToRgb(CQzColor::RgbToHsb(m_colour).Hue());
        FillRamp(m_hueOnlyColour, m_hueOnlyTable);
        DropIcon();
        // One mask bit per pixel makes 2 bytes for each of the 16 rows. Zero bits make the icon
        // opaque, so the bytes below show unchanged, in blue, green, red order.
        BYTE andBits[16 * 2] = {};
        BYTE xorBits[16 * 16 * 4];
        for (int p = 0; p < 16 * 16; ++p) {
            xorBits[4 * p] = BYTE(m_colour >> 16);
            xorBits[4 * p + 1] = BYTE(m_colour >> 8);
            xorBits[4 * p + 2] = BYTE(m_colour);
            xorBits[4 * p + 3] = 0;
        }
        m_icon = CreateIcon(lw::GetModuleOfAddress(reinterpret_cast<const void*>(&FillRamp)), 16, 16, 1, 32,
                            andBits, xorBits);
        m_builtCounter = m_changeCounter;
        m_built = true;
    }
    void DropIcon()
    {
        if (m_icon)
            DestroyIcon(m_icon);
        m_icon = nullptr;
    }

    CComBSTR m_name;
    ULONG m_changeCounter = 0;
    ULONG m_builtCounter = 0;
    bool m_built = false;
    double m_wavelength = 600.0;
    double m_width = 5.0;
    COLORREF m_colour = 0;
    COLORREF m_hueOnlyColour = 0;
    // FindItemByObject compares 257 entries through the pointer from get_Lut, so a shorter array
    // would be read past its end.
    RGBQUAD m_table[257] = {};
    RGBQUAD m_hueOnlyTable[257] = {};
    HICON m_icon = nullptr;
    bool m_hueOnlySeen;
};

template <class Itf>
using CTrueChannelColorMapListT = CChannelMapListT<Itf, ITrueChannelColorMap, &IID_IEnumTrueChannelColorMap>;

class CTrueChannelColorMapCollection : public CTrueChannelColorMapListT<ITrueChannelColorMapCollection>
{
  public:
    BEGIN_COM_MAP(CTrueChannelColorMapCollection)
    COM_INTERFACE_ENTRY(ITrueChannelColorMapCollection)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()
};

class CTrueChannelColorMapLibrary : public CTrueChannelColorMapListT<ITrueChannelColorMapLibrary>
{
  public:
    BEGIN_COM_MAP(CTrueChannelColorMapLibrary)
    COM_INTERFACE_ENTRY(ITrueChannelColorMapLibrary)
    COM_INTERFACE_ENTRY(ITrueChannelColorMapCollection)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    // One map per step of the visible range; a map that cannot be made ends the filling.
    HRESULT FinalConstruct()
    {
        for (double w = CQzColor::UV_WAVELENGTH_LIMIT; w <= CQzColor::IR_WAVELENGTH_LIMIT;
             w += CQzColor::WAVELENGHT_STEP) {
            CComPtr<ITrueChannelColorMap> map;
            if (FAILED(CreateServerObject(CLSID_TrueChannelColorMap, &map)))
                break;
            char name[32];
            // Adding 0.5 before the cut rounds to the nearest whole number, so a w that repeated
            // adding left at 499.9999 is still named "500 nm".
            std::snprintf(name, sizeof name, "%d nm", static_cast<int>(w + 0.5));
            map->put_Name(CComBSTR(name));
            // The width is not set, so each map keeps its default of 5 around this wavelength.
            map->put_Wavelength(w);
            m_coll.emplace_back(map);
        }
        return S_OK;
    }
};

} // namespace

// The classes above are local to this source file, so other files create them through this
// function and the two below.
HRESULT CreateTrueChannelColorMap(IUnknown* outer, REFIID iid, void** object)
{
    return CreateTintsetObject<CTrueChannelColorMap>(outer, iid, object);
}
HRESULT CreateTrueChannelColorMapCollection(IUnknown* outer, REFIID iid, void** object)
{
    return CreateTintsetObject<CTrueChannelColorMapCollection>(outer, iid, object);
}
HRESULT CreateTrueChannelColorMapLibrary(IUnknown* outer, REFIID iid, void** object)
{
    return CreateTintsetObject<CTrueChannelColorMapLibrary>(outer, iid, object);
}

} // namespace lw::tintset
