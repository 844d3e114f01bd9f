// Multi-channel colour maps, their collection and library, the display colour sets, and the base
// classes ChannelColorMap and ChannelColorMapCollection.

#include "TintsetClasses.h"
#include "TintsetDescriptions.h"
#include "TintsetLibrary.h"
#include "TintsetModule.h"

#include "QzColor.h"
#include "com/enumvar.h"
#include "com/persist.h"
#include "gdi/icon.h"

#include <cmath>
#include <cstdio>
#include <iterator>

namespace lw::tintset
{
namespace
{

// Provides colour maps that ramp one colour up from brightness 0, and the lists that assign such
// maps to channels. A map keeps its colour both as red, green, blue and as hue, saturation,
// brightness; setting one form derives the other, renames the map, advances the change counter and
// drops the icon. The lookup table is rebuilt on request when its counter no longer matches. The
// collection spreads its maps over the channels, either by interpolation or by borders between 0
// and 1. The library supplies red, green and blue, and the display colour sets hold several
// collections.
HICON MakeIcon(const RGBQUAD (&columns)[16])
{
    // One bit per pixel gives two bytes for each of the 16 rows. Zero bits in this mask make the
    // icon opaque, so the colour bits are shown as they are.
    BYTE andBits[16 * 2] = {};
    BYTE xorBits[16 * 16 * 4];
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // A 32-bit pixel is stored as blue, green, red and one spare byte. Every row repeats
            // the same 16 columns.
            BYTE* p = xorBits + (y * 16 + x) * 4;
            p[0] = columns[x].rgbBlue;
            p[1] = columns[x].rgbGreen;
            p[2] = columns[x].rgbRed;
            p[3] = 0;
        }
    // The new icon belongs to the caller, who has to call DestroyIcon; the map does so in
    // DropIcon.
    return CreateIcon(nullptr, 16, 16, 1, 32, andBits, xorBits);
}

// Red sits in the lowest byte: pure red is 0x0000FF and pure blue 0xFF0000.
COLORREF ToColorRef(BYTE r, BYTE g, BYTE b)
{
    return r | (DWORD(g) << 8) | (DWORD(b) << 16);
}

// Name, then Color: a loaded map ends with the colour text as its name.
constexpr lw::BagProperty kBagProperties[] = {{u"Name", 1}, {u"Color", 15}};

class CMultiChannelColorMap : public CTintsetRoot,
                              public lw::DispatchImpl<IMultiChannelColorMap>,
                              public IPersistPropertyBag
{
  public:
    BEGIN_COM_MAP(CMultiChannelColorMap)
    COM_INTERFACE_ENTRY(IMultiChannelColorMap)
    COM_INTERFACE_ENTRY(IChannelColorMap)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(IPersistPropertyBag)
    COM_INTERFACE_ENTRY(IPersist)
    END_COM_MAP()

    STDMETHOD(GetClassID)(CLSID* classId) override
    {
        if (!classId)
            return E_POINTER;
        *classId = CLSID_MultiChannelColorMap;
        return S_OK;
    }
    STDMETHOD(InitNew)() override { return S_OK; }
    STDMETHOD(Load)(IPropertyBag* bag, IErrorLog* errorLog) override
    {
        return lw::LoadPropertiesFromBag(static_cast<IMultiChannelColorMap*>(this), kBagProperties,
                                         std::size(kBagProperties), bag, errorLog);
    }
    STDMETHOD(Save)(IPropertyBag* bag, BOOL, BOOL) override
    {
        return lw::SavePropertiesToBag(static_cast<IMultiChannelColorMap*>(this), kBagProperties,
                                       std::size(kBagProperties), bag);
    }

    // Runs when the last reference is gone. An icon handle has no reference count, so it must be
    // destroyed explicitly.
    void FinalRelease() { DropIcon(); }

    STDMETHOD(get_Name)(BSTR* pVal) override
    {
        if (!pVal)
            return E_POINTER;
        // The caller gets a copy of the string and has to free it.
        return m_name.CopyTo(pVal);
    }
    STDMETHOD(put_Name)(BSTR newVal) override
    {
        // A name lasts until the colour changes, because ColourChanged replaces it. Set the colour
        // first and the name after it. The counter stays, since the table does not depend on the
        // name.
        m_name = newVal;
        return S_OK;
    }
    STDMETHOD(get_Lut)(RGBQUAD** pVal) override
    {
        if (!pVal)
            return E_POINTER;
        // The flag is needed beside the counter: the initial m_tableCounter is a value that
        // m_changeCounter could reach. The caller gets a pointer to the 257 entries inside the
        // object. It must not free them, and a later call after a change rewrites them in place.
        if (!m_tableBuilt || m_tableCounter != m_changeCounter)
            BuildTable();
        *pVal = m_table;
        return S_OK;
    }
    STDMETHOD(get_ChangeCounter)(ULONG* pVal) override
    {
        if (!pVal)
            return E_POINTER;
        *pVal = m_changeCounter;
        return S_OK;
    }
    STDMETHOD(get_Icon)(HICON* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        // Drawn at the first request and kept until the colour or the overload flag changes. The
        // map remains the owner of the handle it returns.
        if (!m_icon) {
            RGBQUAD columns[16];
            RGBQUAD colour = Colour(),
                    complement = {BYTE(~colour.rgbBlue), BYTE(~colour.rgbGreen), BYTE(~colour.rgbRed), 0};
            // With inverted overload the last four columns show the complement, as entry 256 of
            // the table does. For red (255, 0, 0) that is (0, 255, 255).
            for (int x = 0; x < 16; ++x)
                columns[x] = (m_flags & 1) && x >= 12 ? complement : colour;
            m_icon = MakeIcon(columns);
        }
        *pVal = m_icon;
        return S_OK;
    }
    STDMETHOD(put_Icon)(HICON newVal) override
    {
        // The map takes over newVal and destroys it at the next colour change or at its own end,
        // so the caller must not destroy it.
        DropIcon();
        m_icon = newVal;
        return S_OK;
    }
    STDMETHOD(get_Hue)(LONG* pVal) override
    {
        if (!pVal)
            return E_POINTER;
        *pVal = m_hue;
        return S_OK;
    }
    STDMETHOD(put_Hue)(LONG newVal) override
    {
        // Hue runs from 0 to 239. Values outside stop at the ends instead of going round: 240
        // becomes 239 and -5 becomes 0.
        m_hue = static_cast<BYTE>(newVal < 0 ? 0 : newVal >= 240 ? 239 : newVal);
        return HsbChanged();
    }
    STDMETHOD(get_Saturation)(LONG* pVal) override
    {
        if (!pVal)
            return E_POINTER;
        *pVal = m_saturation;
        return S_OK;
    }
    STDMETHOD(put_Saturation)(LONG newVal) override
    {
        // Unlike hue, saturation includes 240 itself. Limiting before the cast keeps larger
        // numbers from wrapping in the byte, where 256 would become 0.
        m_saturation = static_cast<BYTE>(newVal < 0 ? 0 : newVal > 240 ? 240 : newVal);
        return HsbChanged();
    }
    STDMETHOD(get_Brightness)(LONG* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = m_brightness;
        return S_OK;
    }
    STDMETHOD(put_Brightness)(LONG newVal) override
    {
        m_brightness = static_cast<BYTE>(newVal < 0 ? 0 : newVal > 120 ? 120 : newVal);
        return HsbChanged();
    }
    STDMETHOD(get_Color)(COLORREF* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = ToColorRef(m_red, m_green, m_blue);
        return S_OK;
    }
    STDMETHOD(put_Color)(COLORREF newVal) override
    {
        m_red = BYTE(newVal);
        m_green = BYTE(newVal >> 8);
        m_blue = BYTE(newVal >> 16);
        // The three bytes must be set first, since Colour() reads them. They are not computed back
        // from the HSB values, so get_Color returns precisely the colour that was set, free of
        // rounding.
        HSB hsb = CQzColor::RgbqToHsb(Colour());
        m_hue = hsb.Hue();
        m_saturation = hsb.Saturation();
        m_brightness = hsb.Brightness();
        ColourChanged();
        return S_OK;
    }
    STDMETHOD(get_InvertOverload)(LONG* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = m_flags & 1;
        return S_OK;
    }
    STDMETHOD(put_InvertOverload)(LONG newVal) override
    {
        // Only the lowest bit counts: 1 and -1 switch the inversion on, 0 and 2 switch it off.
        // Entry 256 and the icon both depend on the flag, hence the new counter value and the
        // dropped icon. The name stays, as the colour is the same.
        m_flags = (m_flags & ~1u) | (newVal & 1);
        ++m_changeCounter;
        DropIcon();
        return S_OK;
    }
    STDMETHOD(Clone)(IMultiChannelColorMap** pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = nullptr;
        CComPtr<IMultiChannelColorMap> clone;
        // The copy is a separate server object with its own counter, table and icon, so later
        // changes to one map do not show in the other.
        if (FAILED(CreateServerObject(CLSID_MultiChannelColorMap, &clone)))
            return E_FAIL;
        clone->put_Name(m_name);
        clone->put_Color(ToColorRef(m_red, m_green, m_blue));
        *pVal = clone.Detach();
        return S_OK;
    }

  private:
    RGBQUAD Colour() const { return {m_blue, m_green, m_red, 0}; }
    // Derives red, green and blue but leaves hue, saturation and brightness as set. A map darkened
    // to brightness 0 therefore keeps its hue and regains its colour when the brightness is raised
    // again.
    HRESULT HsbChanged()
    {
        RGBQUAD c = CQzColor::HsbToRgbq(HSB(m_hue, m_saturation, m_brightness));
        m_red = c.rgbRed;
        m_green = c.rgbGreen;
        m_blue = c.rgbBlue;
        ColourChanged();
        return S_OK;
    }
    // Has to run after red, green and blue have their new values, because the name is formed from
    // them.
    void ColourChanged()
    {
        // Seven characters, such as #FF0000, and the terminating zero.
        char text[8];
        std::snprintf(text, sizeof text, "#%02X%02X%02X", m_red, m_green, m_blue);
        m_name = text;
        ++m_changeCounter;
        DropIcon();
    }
    void DropIcon()
    {
        if (m_icon)
            DestroyIcon(m_icon);
        // Clearing the handle makes get_Icon draw a new one and prevents a second DestroyIcon.
        m_icon = nullptr;
    }
    void BuildTable()
    {
        for (int i = 0; i < 256; ++i) {
            // Hue and saturation stay fixed while the brightness rises with the index in whole
            // numbers. With brightness 120, entry 128 gets 120 * 128 / 255 = 60 and entry 255 the
            // full 120.
            RGBQUAD c =
                CQzColor::HsbToRgbq(HSB(m_hue, m_saturation, static_cast<BYTE>(m_brightness * i / 255)));
            c.rgbReserved = 0;
            m_table[i] = c;
        }
        // Entry 256 lies behind the 256 levels and is for overload: a copy of entry 255, or its
        // complement when the flag is set.
        RGBQUAD top = m_table[255];
        if (m_flags & 1)
            top = {BYTE(~top.rgbBlue), BYTE(~top.rgbGreen), BYTE(~top.rgbRed), 0};
        m_table[256] = top;
        m_tableCounter = m_changeCounter;
        m_tableBuilt = true;
    }

    CComBSTR m_name{"red"};
    ULONG m_changeCounter = 0;
    ULONG m_tableCounter = 0xFFFFFFFFu;
    bool m_tableBuilt = false;
    RGBQUAD m_table[257] = {};
    BYTE m_hue = 0;
    BYTE m_saturation = 240;
    BYTE m_brightness = 240;
    BYTE m_blue = 0, m_green = 0, m_red = 255;
    HICON m_icon = nullptr;
    DWORD m_flags = 0;
};

COLORREF ColorOf(IMultiChannelColorMap* map)
{
    // Red is the answer when there is no map to ask.
    COLORREF c = 0x0000FF;
    if (map)
        map->get_Color(&c);
    return c;
}

template <class Itf>
using CMultiChannelColorMapListT = CNamedMapListT<Itf, IMultiChannelColorMap, &IID_IEnumMultiChannelColorMap>;

// m_inUse, not the length of the list, is the count that callers see. Maps beyond it stay in the
// list as spares and return with their colours when the count goes up again. m_borders has one
// entry more than maps in use, with map i lying between entries i and i + 1.
class CMultiChannelColorMapCollection : public CTintsetRoot,
                                        public CMultiChannelColorMapListT<IMultiChannelColorMapCollection>
{
  public:
    BEGIN_COM_MAP(CMultiChannelColorMapCollection)
    COM_INTERFACE_ENTRY(IMultiChannelColorMapCollection)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    CMultiChannelColorMapCollection()
    {
        m_name = "Pseudo Color";
        ResetBorders();
    }

    STDMETHOD(get_Count)(LONG* pVal) override
    {
        if (!pVal)
            return E_POINTER;
        *pVal = m_inUse;
        return S_OK;
    }
    STDMETHOD(put_Count)(LONG newVal) override
    {
        if (newVal < 0)
            return E_FAIL;
        if (newVal > kMaxCount)
            return E_INVALIDARG;

        // Added maps repeat the colour of the last one in the list, spares included; an empty list
        // starts with red. Going from 3 to 5 adds two maps, while going from 3 to 2 only lowers
        // m_inUse.
        COLORREF colour = m_coll.empty() ? 0x0000FF : ColorOf(m_coll.back());
        while (Size() < newVal) {
            CComPtr<IMultiChannelColorMap> map;
            if (FAILED(CreateServerObject(CLSID_MultiChannelColorMap, &map)))
                break;
            map->put_Color(colour);
            m_coll.emplace_back(map);
        }
        m_inUse = newVal;
        // Spreads the borders evenly again, so borders set before are lost even if the count is
        // the same.
        ResetBorders();
        return S_OK;
    }
    STDMETHOD(AddItem)(IMultiChannelColorMap* newVal) override
    {
        if (!newVal)
            return E_POINTER;
        if (m_inUse >= kMaxCount)
            return E_OUTOFMEMORY;
        // A spare is replaced before the list grows. With 5 maps held and 3 in use, the new map
        // takes index 3 and the spare at index 4 stays.
        if (Size() > m_inUse)
            m_coll[static_cast<size_t>(m_inUse)] = newVal;
        else
            m_coll.emplace_back(newVal);
        ++m_inUse;
        ResetBorders();
        return S_OK;
    }
    STDMETHOD(get_MapIndexFromChannel)(LONG iChannel, LONG nChannels, double* pMapIndex) override
    {
        if (!pMapIndex || iChannel < 0)
            return E_POINTER;
        if (iChannel >= nChannels || m_inUse <= 0)
            return E_FAIL;
        // With enough maps each channel simply takes the map of the same index, whatever the group
        // setting.
        if (nChannels <= m_inUse) {
            *pMapIndex = iChannel;
            return S_OK;
        }
        // There are more channels than maps here and at least one map, so nChannels is 2 or more
        // and the divisor is not zero. x places the channel between 0 for the first and 1 for the
        // last.
        double x = static_cast<double>(iChannel) / (nChannels - 1);
        // Without grouping the result may fall between two maps: of 5 channels on 3 maps, channel
        // 1 has x = 0.25 and gets index 0.5.
        if (m_group == 0) {
            *pMapIndex = x * (m_inUse - 1);
            return S_OK;
        }
        // Takes the first map whose upper border reaches x, so a channel right on a border belongs
        // to the lower map. With 5 channels and borders 0, 0.5 and 1, channels 0 to 2 go to map 0
        // and channels 3 and 4 to map 1.
        for (LONG i = 1; i <= m_inUse; ++i)
            if (m_borders[static_cast<size_t>(i)] >= x) {
                *pMapIndex = i - 1;
                return S_OK;
            }
        return E_FAIL;
    }
    STDMETHOD(get_ChannelFromMapIndex)(LONG iMap, LONG nChannels, double* pChannel) override
    {
        if (!pChannel || iMap < 0)
            return E_POINTER;
        if (iMap >= m_inUse || m_inUse <= 0)
            return E_FAIL;
        // The reverse of get_MapIndexFromChannel. For 5 channels, map 1 of 3 stands at channel 4 *
        // 1 / 2 = 2 without grouping. With grouping a map stands at the middle of its borders: 0.5
        // and 1 give 0.75 * 4 = 3. The 64-bit product cannot overflow for large counts.
        if (nChannels <= m_inUse)
            *pChannel = iMap;
        else if (m_group == 0)
            // One map for several channels stands for all of them, beginning with the first.
            *pChannel = m_inUse == 1
                            ? 0.0
                            : static_cast<double>(static_cast<int64_t>(nChannels - 1) * iMap) / (m_inUse - 1);
        else
            *pChannel = (m_borders[static_cast<size_t>(iMap)] + m_borders[static_cast<size_t>(iMap) + 1]) *
                        0.5 * (nChannels - 1);
        return S_OK;
    }
    STDMETHOD(put_MapBorder)(LONG iMap, double newVal) override
    {
        if (iMap < 0 || iMap >= m_inUse)
            return E_FAIL;
        // Written as a negated range test so that NaN is refused too.
        if (!(newVal >= 0 && newVal <= 1))
            return E_FAIL;
        // The last border is held at 1 whatever was passed. The last channel has x = 1 and would
        // otherwise find no map.
        if (iMap == m_inUse - 1)
            newVal = 1.0;
        // iMap names the upper border of the map; entry 0 is the lower end and cannot be set.
        m_borders[static_cast<size_t>(iMap) + 1] = newVal;
        return S_OK;
    }
    STDMETHOD(get_MapBorder)(LONG iMap, double* pVal) override
    {
        if (iMap < 0 || iMap >= m_inUse)
            return E_FAIL;
        if (!pVal)
            return E_POINTER;
        *pVal = m_borders[static_cast<size_t>(iMap) + 1];
        return S_OK;
    }
    STDMETHOD(get_Group)(LONG* pVal) override
    {
        if (!pVal)
            return E_POINTER;
        *pVal = m_group;
        return S_OK;
    }
    STDMETHOD(put_Group)(LONG newVal) override
    {
        // Zero selects interpolation between maps, any other value selects the borders.
        m_group = newVal;
        return S_OK;
    }
    STDMETHOD(Clone)(IMultiChannelColorMapCollection** pVal) override
    {
        if (!pVal)
            return E_POINTER;
        *pVal = nullptr;
        CComPtr<IMultiChannelColorMapCollection> clone;
        if (FAILED(CreateServerObject(CLSID_MultiChannelColorMapCollection, &clone)))
            return E_FAIL;
        // Must precede the loop: it creates the entries and resets the borders, which would wipe
        // out what put_MapBorder sets.
        clone->put_Count(Size());
        for (LONG i = 0; i < Size(); ++i) {
            CComPtr<IMultiChannelColorMap> map;
            // The maps are cloned too, so that editing the copy leaves this collection's colours
            // alone.
            if (At(i))
                At(i)->Clone(&map);
            clone->put_Item(i, map);
            if (i < m_inUse)
                clone->put_MapBorder(i, m_borders[static_cast<size_t>(i) + 1]);
        }
        clone->put_Group(m_group);
        *pVal = clone.Detach();
        return S_OK;
    }

  private:
    void ResetBorders()
    {
        // Four maps give 0, 0.25, 0.5, 0.75 and 1; no maps leave the single entry 0. The last
        // division is a number by itself, so it yields exactly 1.
        m_borders.assign(static_cast<size_t>(m_inUse) + 1, 0.0);
        for (LONG i = 1; i <= m_inUse; ++i)
            m_borders[static_cast<size_t>(i)] = static_cast<double>(i) / m_inUse;
    }

    std::vector<double> m_borders;
    LONG m_group = 0;
    LONG m_inUse = 0;
};

class CMultiChannelColorMapLibrary : public CTintsetRoot,
                                     public CMultiChannelColorMapListT<IMultiChannelColorMapLibrary>
{
  public:
    BEGIN_COM_MAP(CMultiChannelColorMapLibrary)
    COM_INTERFACE_ENTRY(IMultiChannelColorMapLibrary)
    COM_INTERFACE_ENTRY(IMultiChannelColorMapCollection)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    HRESULT FinalConstruct()
    {
        static const struct {
            LONG hue;
            const char* name;
        } kMaps[] = {{0, "red"}, {80, "green"}, {160, "blue"}};
        // The starting hues lie a third of the 240 steps apart. A map that cannot be created is
        // left out, and the library is still set up with the others.
        for (const auto& m : kMaps) {
            CComPtr<IMultiChannelColorMap> map;
            if (FAILED(CreateServerObject(CLSID_MultiChannelColorMap, &map)))
                continue;
            // The hue goes first because put_Hue replaces the name with the colour text.
            map->put_Hue(m.hue);
            map->put_Name(CComBSTR(m.name));
            m_coll.emplace_back(map);
        }
        return S_OK;
    }

    // These members need borders, a group setting or a copy of the list; the library offers none
    // of them and refuses.
    STDMETHOD(get_MapIndexFromChannel)(LONG, LONG, double*) override { return E_FAIL; }
    STDMETHOD(get_ChannelFromMapIndex)(LONG, LONG, double*) override { return E_FAIL; }
    STDMETHOD(put_MapBorder)(LONG, double) override { return E_FAIL; }
    STDMETHOD(get_MapBorder)(LONG, double*) override { return E_FAIL; }
    STDMETHOD(get_Group)(LONG*) override { return E_FAIL; }
    STDMETHOD(put_Group)(LONG) override { return E_FAIL; }
    STDMETHOD(Clone)(IMultiChannelColorMapCollection**) override { return E_FAIL; }
    STDMETHOD(FindItemByName)(BSTR Name, LONG* index) override
    {
        TS_CHECK_POINTER(index, "index");
        TS_CHECK_POINTER(Name, "name");
        *index = -1;
        // A missing name is reported as S_FALSE with index -1. SUCCEEDED accepts S_FALSE, so
        // callers have to look at the index or compare with S_OK.
        for (LONG i = 0; i < Size(); ++i) {
            CComBSTR name;
            if (At(i) && SUCCEEDED(At(i)->get_Name(&name)) && SameText(name, Name)) {
                *index = i;
                return S_OK;
            }
        }
        return S_FALSE;
    }
};

// A plain list of map collections that holds a reference to each. Entries may be null, as
// put_Count adds empty ones, so readers of the list check before use.
class CDisplayColorSets : public CTintsetRoot, public lw::DispatchImpl<IDisplayColorSets>
{
  public:
    BEGIN_COM_MAP(CDisplayColorSets)
    COM_INTERFACE_ENTRY(IDisplayColorSets)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    STDMETHOD(get_Item)(LONG index, IMultiChannelColorMapCollection** pVal) override
    {
        if (!pVal)
            return E_POINTER;
        *pVal = nullptr;
        if (index < 0 || index >= Size())
            return E_INVALIDARG;
        *pVal = m_sets[static_cast<size_t>(index)];
        // The caller receives a reference of its own and must release it. An empty entry returns
        // S_OK with a null pointer.
        if (*pVal)
            (*pVal)->AddRef();
        return S_OK;
    }
    STDMETHOD(put_Item)(LONG index, IMultiChannelColorMapCollection* newVal) override
    {
        if (!newVal)
            return E_POINTER;
        if (index < 0 || index >= Size())
            return E_INVALIDARG;
        m_sets[static_cast<size_t>(index)] = newVal;
        return S_OK;
    }
    STDMETHOD(get__NewEnum)(IUnknown** pVal) override
    {
        if (!pVal)
            return E_POINTER;
        *pVal = nullptr;
        std::vector<CComVariant> items(m_sets.size());
        for (size_t i = 0; i < m_sets.size(); ++i) {
            items[i].vt = VT_DISPATCH;
            items[i].pdispVal = m_sets[i];
            // The pointer was written into the variant directly, which adds no reference, while
            // CComVariant releases one when the vector goes. Without this AddRef the sets would
            // lose a reference with each enumeration.
            if (m_sets[i])
                m_sets[i]->AddRef();
        }
        IEnumVARIANT* e = nullptr;
        HRESULT hr = lw::CreateEnumVariant(items.data(), items.data() + items.size(), &e);
        if (SUCCEEDED(hr))
            *pVal = e;
        return hr;
    }
    STDMETHOD(get_Count)(LONG* pVal) override
    {
        if (!pVal)
            return E_POINTER;
        *pVal = Size();
        return S_OK;
    }
    STDMETHOD(put_Count)(LONG newVal) override
    {
        if (newVal > kMaxCount)
            return E_INVALIDARG;
        // Here a smaller count does drop the sets at the end, and a negative one empties the list.
        // Added entries are null until put_Item fills them.
        m_sets.resize(static_cast<size_t>(newVal < 0 ? 0 : newVal));
        return S_OK;
    }
    STDMETHOD(AddItem)(IMultiChannelColorMapCollection* newVal) override
    {
        if (Size() >= kMaxCount)
            return E_OUTOFMEMORY;
        m_sets.emplace_back(newVal);
        return S_OK;
    }
    STDMETHOD(RemoveItem)(IMultiChannelColorMapCollection* item) override
    {
        // Removes the first match and stops; the sets behind it move down by one index.
        for (size_t i = 0; i < m_sets.size(); ++i)
            if (SameObject(m_sets[i].p, item)) {
                m_sets.erase(m_sets.begin() + static_cast<std::ptrdiff_t>(i));
                return S_OK;
            }
        return E_FAIL;
    }

  private:
    LONG Size() const { return static_cast<LONG>(m_sets.size()); }
    std::vector<CComPtr<IMultiChannelColorMapCollection>> m_sets;
};

// The base class: every member succeeds and writes nothing.
class CChannelColorMap : public CTintsetRoot, public lw::DispatchImpl<IChannelColorMap>
{
  public:
    BEGIN_COM_MAP(CChannelColorMap)
    COM_INTERFACE_ENTRY(IChannelColorMap)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    STDMETHOD(get_Name)(BSTR*) override { return S_OK; }
    STDMETHOD(put_Name)(BSTR) override { return S_OK; }
    STDMETHOD(get_Lut)(RGBQUAD**) override { return S_OK; }
    STDMETHOD(get_ChangeCounter)(ULONG*) override { return S_OK; }
    STDMETHOD(get_Icon)(HICON*) override { return S_OK; }
    STDMETHOD(put_Icon)(HICON) override { return S_OK; }
};

// Adds nothing but the interface map; its behaviour comes from the list template.
class CChannelColorMapCollection
    : public CTintsetRoot,
      public CNamedMapListT<IChannelColorMapCollection, IChannelColorMap, &IID_IEnumChannelColorMap>
{
  public:
    BEGIN_COM_MAP(CChannelColorMapCollection)
    COM_INTERFACE_ENTRY(IChannelColorMapCollection)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()
};

} // namespace

HRESULT CreateMultiChannelColorMap(IUnknown* outer, REFIID iid, void** object)
{
    return CreateTintsetObject<CMultiChannelColorMap>(outer, iid, object);
}
HRESULT CreateMultiChannelColorMapCollection(IUnknown* outer, REFIID iid, void** object)
{
    return CreateTintsetObject<CMultiChannelColorMapCollection>(outer, iid, object);
}
HRESULT CreateDisplayColorSets(IUnknown* outer, REFIID iid, void** object)
{
    return CreateTintsetObject<CDisplayColorSets>(outer, iid, object);
}
HRESULT CreateChannelColorMap(IUnknown* outer, REFIID iid, void** object)
{
    return CreateTintsetObject<CChannelColorMap>(outer, iid, object);
}
HRESULT CreateChannelColorMapCollection(IUnknown* outer, REFIID iid, void** object)
{
    return CreateTintsetObject<CChannelColorMapCollection>(outer, iid, object);
}
// The library comes from a factory with one shared instance, unlike the objects above, which are
// created anew on request.
IClassFactory* MultiChannelColorMapLibraryFactory()
{
    return &CLibraryFactory<CMultiChannelColorMapLibrary>::Instance();
}

} // namespace lw::tintset
