// The weighted false-colour view scheme (one view's channel pair, map and tables) and the
// collection of a scheme's view schemes.

#include "SchemeBase.h"
#include "TintsetClasses.h"
#include "TintsetDescriptions.h"
#include "TintsetModule.h"

#include "QzColor.h"

#include <cmath>
#include <cstring>

namespace lw::tintset
{
namespace
{

// The double nearest to 1/255 and to 1/31.
constexpr double kPerLevel = 0.00392156862745098;
constexpr double kPerIntensityLevel = 0.03225806451612903;

// A missing stretch counts as gamma 1, which leaves a table unbent.
double GammaOf(IChannelStretch* stretch)
{
    double gamma = 1.0;
    if (stretch)
        stretch->get_Gamma(&gamma);
    return gamma;
}

// Keeps two tables that are rebuilt on demand. get_Lut refreshes the colour table from the map
// when the map, its change counter or the colour gamma differs from what was last seen; get_LutEx
// calls it first and then derives the 32 x 32 weighted table from the result. Both hand out
// pointers to members, so the caller must not free them and their contents change with a later
// rebuild.
class CWfcViewColorScheme : public CViewVisibilityT<IWfcViewColorScheme>
{
  public:
    BEGIN_COM_MAP(CWfcViewColorScheme)
    COM_INTERFACE_ENTRY(IWfcViewColorScheme)
    COM_INTERFACE_ENTRY(IViewColorScheme)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    STDMETHOD(get_Channel)(LONG* pVal) override { return get_IntensityChannel(pVal); }
    // The single channel of the general view scheme interface stands for the intensity channel
    // here; the colour channel is reached only through its own property.
    STDMETHOD(put_Channel)(LONG newVal) override { return put_IntensityChannel(newVal); }
    STDMETHOD(get_Map)(IChannelColorMap** pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = m_map;
        // The caller gets a reference of its own and has to release it.
        if (*pVal)
            (*pVal)->AddRef();
        return S_OK;
    }
    STDMETHOD(put_Map)(IChannelColorMap* newVal) override
    {
        TS_CHECK_POINTER(newVal, "newVal");
        // Putting the same object again keeps the held pointer, so get_Lut does not take it for a
        // new map.
        if (!SameObject(newVal, m_map.p))
            m_map = newVal;
        return S_OK;
    }
    STDMETHOD(get_Lut)(sAddToBitmapArgs* pArgs, RGBQUAD** pVal) override;
    STDMETHOD(get_PenColor)(sAddToBitmapArgs*, COLORREF* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = 0x00FFFFFF;
        return S_OK;
    }
    STDMETHOD(get_Color)(sAddToBitmapArgs*, COLORREF* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = 0x00FFFFFF;
        return S_OK;
    }
    STDMETHOD(get_Colors)(LONG, LONG, VARIANT*) override { return E_NOTIMPL; }
    STDMETHOD(Clone)(IWfcViewColorScheme** pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = nullptr;
        CComPtr<IWfcViewColorScheme> clone;
        CreateServerObject(CLSID_WfcViewColorScheme, &clone);
        TS_CHECK_POINTER(clone.p, "pClone");
        // The settings are carried over but not the tables, which the new object builds when first
        // asked. The map is passed on as the same object, not as a copy, so a later change to it
        // concerns both schemes. It is passed only when set, because put_Map refuses null.
        clone->put_ColorChannel(m_colourChannel);
        clone->put_IntensityChannel(m_intensityChannel);
        clone->put_Visible(m_visible);
        if (m_map)
            clone->put_Map(m_map);
        *pVal = clone.Detach();
        return S_OK;
    }
    STDMETHOD(get_IntensityChannel)(LONG* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = m_intensityChannel;
        return S_OK;
    }
    STDMETHOD(put_IntensityChannel)(LONG newVal) override
    {
        m_intensityChannel = newVal;
        return S_OK;
    }
    STDMETHOD(get_ColorChannel)(LONG* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = m_colourChannel;
        return S_OK;
    }
    STDMETHOD(put_ColorChannel)(LONG newVal) override
    {
        m_colourChannel = newVal;
        return S_OK;
    }
    STDMETHOD(get_LutEx)(sAddToBitmapArgs* pArgs, RGBQUAD** pVal) override;

  private:
    void BuildWeightedTable(double intensityGamma);

    LONG m_intensityChannel = 1;
    LONG m_colourChannel = 0;
    CComPtr<IChannelColorMap> m_map;
    RGBQUAD m_table[257] = {};
    RGBQUAD m_weighted[32 * 32] = {};
    // The counter and gamma last seen by get_Lut. Their starting values may equal the real ones,
    // but the null m_mapSeen still makes the first call with a map build the table.
    ULONG m_counterSeen = 0;
    double m_gammaSeen = 1.0;
    const double m_intensityGammaReference = 1.0;
    const void* m_mapSeen = nullptr; // identity only
    // The weighted table follows the colour table whoever rebuilt it, and its own gamma.
    ULONG m_tableBuilds = 0;
    // Differs from the initial m_tableBuilds of 0, so the first get_LutEx builds the weighted
    // table even when no colour table was ever built.
    ULONG m_weightedFrom = ~0UL;
    double m_weightedGamma = 1.0;
};

// Returns S_FALSE when the table was rebuilt in this call and S_OK when it still stands, so
// callers can tell whether something derived from it is out of date.
STDMETHODIMP CWfcViewColorScheme::get_Lut(sAddToBitmapArgs* pArgs, RGBQUAD** pVal)
{
    TS_CHECK_POINTER(pArgs, "pArgs");
    TS_CHECK_POINTER(pVal, "pVal");
    // Leaves *pVal unwritten; get_LutEx does not use that pointer and reads m_table itself.
    if (!m_map)
        return E_UNEXPECTED;
    // The map and the stretch are appended on every call with a map, whether or not the table is
    // rebuilt, since this happens before the tests for a change.
    if (pArgs->pCookies) {
        CookieListAppend(pArgs->pCookies, m_map.p);
        CookieListAppend(pArgs->pCookies, pArgs->pStretch);
    }
    bool changed = false;
    if (m_mapSeen != m_map.p) {
        m_mapSeen = m_map.p;
        changed = true;
    }
    const double gamma = GammaOf(pArgs->pStretch);
    if (gamma != m_gammaSeen) {
        m_gammaSeen = gamma;
        changed = true;
    }
    ULONG counter = 0;
    m_map->get_ChangeCounter(&counter);
    if (counter != m_counterSeen) {
        m_counterSeen = counter;
        changed = true;
    }
    if (changed) {
        // A caller may use get_Lut directly, and get_LutEx then never sees that S_FALSE. The count
        // lets it notice such a rebuild afterwards.
        ++m_tableBuilds;
        RGBQUAD* source = nullptr;
        m_map->get_Lut(&source);
        TS_CHECK_POINTER(source, "pLut");
        if (gamma == 1.0) {
            std::memcpy(m_table, source, sizeof m_table);
        } else {
            // The limits keep 1 / g finite and positive for a gamma of zero or below. With gamma
            // 2, entry 64 takes source entry 255 * sqrt(64 / 255) = 127.7, cut to 127, so a gamma
            // above 1 reaches the upper colours sooner.
            const double g = gamma < 0.05 ? 0.05 : gamma > 20.0 ? 20.0 : gamma;
            for (int i = 0; i < 256; ++i)
                m_table[i] = source[static_cast<int>(255 * std::pow(i * kPerLevel, 1 / g))];
        }
    }
    *pVal = m_table;
    return changed ? S_FALSE : S_OK;
}

STDMETHODIMP CWfcViewColorScheme::get_LutEx(sAddToBitmapArgs* pArgs, RGBQUAD** pVal)
{
    TS_CHECK_POINTER(pArgs, "pArgs");
    TS_CHECK_POINTER(pVal, "pVal");
    RGBQUAD* colours = nullptr;
    // A failure is not passed on: like S_FALSE, it only causes the weighted table to be built
    // again from m_table.
    const HRESULT colourTable = get_Lut(pArgs, &colours);
    // The second stretch bends the intensity, the first one the colour. The weighted table is
    // reused only at intensity gamma 1; the comparison with m_weightedGamma catches the return to
    // 1 from another value.
    const double intensityGamma = GammaOf(pArgs->pStretch2);
    // Without a map the table is built from the colour table as it stands (black at first).
    if (colourTable != S_OK || intensityGamma != m_intensityGammaReference ||
        m_weightedFrom != m_tableBuilds || intensityGamma != m_weightedGamma) {
        BuildWeightedTable(intensityGamma);
        m_weightedFrom = m_tableBuilds;
        m_weightedGamma = intensityGamma;
    }
    *pVal = m_weighted;
    return S_OK;
}

// Row r takes the hue and saturation of colour-table entry 8 r; its brightness grows with the
// intensity level c (in proportion, bent by the intensity gamma as the colour table is by its own),
// and full intensity shows the entry itself.
void CWfcViewColorScheme::BuildWeightedTable(double intensityGamma)
{
    const bool bent = intensityGamma != 1.0;
    const double g = intensityGamma < 0.05 ? 0.05 : intensityGamma > 20.0 ? 20.0 : intensityGamma;
    for (int r = 0; r < 32; ++r) {
        // Row 31 takes entry 248, the highest one used here, so the 32 rows are spread evenly over
        // the colour table.
        const RGBQUAD e = m_table[8 * r];
        const HSB hsb = CQzColor::RgbqToHsb(e);
        for (int c = 0; c < 32; ++c) {
            // For an entry of brightness 240 and c = 8, the brightness is 8 * 240 / 31 = 61
            // unbent. With intensity gamma 2 the level becomes sqrt(8 / 31) * 31 = 15.7 and the
            // brightness 121.
            const double level = bent ? std::pow(c * kPerIntensityLevel, 1 / g) * 31 : c;
            const BYTE b = static_cast<BYTE>(level * hsb.Brightness() * kPerIntensityLevel);
            m_weighted[r * 32 + c] = CQzColor::HsbToRgbq(HSB(hsb.Hue(), hsb.Saturation(), b));
        }
        // Written over the computed value, so that full intensity does not suffer from rounding on
        // the way through hue, saturation and brightness.
        m_weighted[r * 32 + 31] = e;
    }
}

// One object serves both the COM collection and the C++ list interface. The list is not in the COM
// map, so QueryInterface does not find it; CreateWfcViewColorSchemeList hands it out.
class CWfcViewColorSchemeCollection
    : public CViewSchemeListT<IWfcViewColorSchemeCollection, IWfcViewColorScheme,
                              &IID_IEnumWfcViewColorScheme, &CLSID_WfcViewColorScheme>,
      public IWfcViewColorSchemeList
{
  public:
    BEGIN_COM_MAP(CWfcViewColorSchemeCollection)
    COM_INTERFACE_ENTRY(IWfcViewColorSchemeCollection)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    HRESULT PutItem(LONG index, IWfcViewColorScheme* item) override
    {
        // An index equal to the size is allowed and appends, within the limit that AddItem checks;
        // a smaller one replaces the item there.
        if (index < 0 || index > Size())
            return E_INVALIDARG;
        if (index == Size())
            return AddItem(item);
        m_views[size_t(index)] = item;
        return S_OK;
    }
    // Grows to newVal new view schemes; never shrinks.
    HRESULT PutCount(LONG newVal) override
    {
        if (newVal > kMaxCount)
            return E_INVALIDARG;
        // Zero and negative counts end here as well, with success and no change.
        if (newVal <= Size())
            return S_OK;
        m_views.reserve(size_t(newVal));
        while (Size() < newVal) {
            CComPtr<IWfcViewColorScheme> view;
            CreateServerObject(CLSID_WfcViewColorScheme, &view);
            // Views added before a failed creation stay in the list.
            TS_CHECK_POINTER(view.p, "pSVCS");
            m_views.emplace_back(view);
        }
        return S_OK;
    }
    HRESULT AddItem(IWfcViewColorScheme* item) override
    {
        if (Size() >= kMaxCount)
            return E_OUTOFMEMORY;
        m_views.emplace_back(item);
        return S_OK;
    }
    HRESULT RemoveItem(LONG index) override { return Remove(index); }
    // The qualified name calls the base's method; without it the function would call itself.
    LONG Size() const override { return CViewSchemeListT::Size(); }
    IWfcViewColorScheme* At(LONG index) const override { return CViewSchemeListT::At(index); }
};

} // namespace

HRESULT CreateWfcViewColorScheme(IUnknown* outer, REFIID iid, void** object)
{
    return CreateTintsetObject<CWfcViewColorScheme>(outer, iid, object);
}
HRESULT CreateWfcViewColorSchemeCollection(IUnknown* outer, REFIID iid, void** object)
{
    return CreateTintsetObject<CWfcViewColorSchemeCollection>(outer, iid, object);
}
// Both results point to the same object, but only *collection carries a reference. *list must not
// be released and is valid only while the object is held through the collection.
HRESULT CreateWfcViewColorSchemeList(IWfcViewColorSchemeCollection** collection,
                                     IWfcViewColorSchemeList** list)
{
    *list = nullptr;
    CComObject<CWfcViewColorSchemeCollection>* created = nullptr;
    // CreateInstance returns an object with a reference count of zero; the QueryInterface below
    // takes the first reference.
    HRESULT hr = CComObject<CWfcViewColorSchemeCollection>::CreateInstance(&created);
    if (FAILED(hr))
        return hr;
    hr = created->QueryInterface(IID_IWfcViewColorSchemeCollection, reinterpret_cast<void**>(collection));
    if (SUCCEEDED(hr))
        *list = created;
    return hr;
}

} // namespace lw::tintset
