// The multi-channel (RGB) scheme, its view schemes and view channels, and its render.

#include "RenderKernels.h"
#include "SchemeBase.h"
#include "TintsetClasses.h"
#include "TintsetDescriptions.h"
#include "TintsetModule.h"

#include "QzColor.h"
#include "com/safearray.h"

#include <cmath>

namespace lw::tintset
{
namespace
{

// Keeps hue and saturation and replaces the brightness with 240, so colours that differ only in
// brightness come out alike. get_Color uses it on mixed colours, and get_PenColor on whatever
// get_Color returns.
COLORREF AtFullBrightness(COLORREF c)
{
    HSB hsb = CQzColor::RgbToHsb(c);
    return CQzColor::HsbToRgb(HSB(hsb.Hue(), hsb.Saturation(), 240));
}

// One channel of one view. It holds no colour of its own: the colour is worked out on each request
// from the channel number and the map collection, which the scheme hands over through put_Channel
// and put_Maps. Until both are set, its map, colour and table calls return E_UNEXPECTED. What it
// does keep is the last colour table, rebuilt when the colour or gamma changes.
class CMultiViewColorChannel : public CViewChannelT<IMultiViewColorChannel, IMultiChannelColorMapCollection,
                                                    &CLSID_MultiViewColorChannel>
{
  public:
    BEGIN_COM_MAP(CMultiViewColorChannel)
    COM_INTERFACE_ENTRY(IMultiViewColorChannel)
    COM_INTERFACE_ENTRY(ISingleViewColorScheme)
    COM_INTERFACE_ENTRY(IViewColorScheme)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    STDMETHOD(get_Map)(IChannelColorMap** pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = nullptr;
        if (m_channel == -1 || !m_maps)
            return E_UNEXPECTED;
        CComPtr<IMultiChannelColorMap> map;
        // The map is fetched by the plain channel number here, whereas get_Color asks the
        // collection for a position that may fall between two maps.
        m_maps->get_Item(m_channel, &map);
        TS_CHECK_POINTER(map.p, "pMap");
        return map->QueryInterface(IID_IChannelColorMap, reinterpret_cast<void**>(pVal));
    }
    STDMETHOD(put_Map)(IChannelColorMap* newVal) override
    {
        TS_CHECK_POINTER(newVal, "newVal");
        // The new map must also offer IMultiChannelColorMap. One that does not is rejected before
        // the collection is touched.
        CComPtr<IMultiChannelColorMap> map;
        newVal->QueryInterface(IID_IMultiChannelColorMap, reinterpret_cast<void**>(&map));
        TS_CHECK_POINTER(map.p, "pMap");
        if (m_channel == -1 || !m_maps)
            return E_UNEXPECTED;
        // The map is written into the collection, not into this channel, so anything else using
        // the same collection is affected too.
        return m_maps->put_Item(m_channel, map);
    }
    STDMETHOD(get_Lut)(sAddToBitmapArgs* pArgs, RGBQUAD** pVal) override;
    STDMETHOD(get_PenColor)(sAddToBitmapArgs* pArgs, COLORREF* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        // The colour goes through a local variable, so the caller's value is left as it was when
        // get_Color fails.
        COLORREF c = 0;
        HRESULT hr = get_Color(pArgs, &c);
        if (FAILED(hr))
            return hr;
        *pVal = AtFullBrightness(c);
        return S_OK;
    }
    STDMETHOD(get_Color)(sAddToBitmapArgs* pArgs, COLORREF* pVal) override;
    STDMETHOD(get_Colors)(LONG, LONG, VARIANT*) override { return E_NOTIMPL; }

  private:
    // 256 ramp entries plus one extra at index 256. get_Lut hands out a pointer to this array, so
    // it stays owned by the channel.
    RGBQUAD m_table[257] = {};
    // Guards the first build, so that the starting values of the two keys below are never taken
    // for a finished table.
    bool m_tableBuilt = false;
    double m_tableGamma = 1.0;
    COLORREF m_tableColour = 0xFFFFFFFFu;
};

// Turns the channel number and the total channel count into a position among the maps, then blends
// the two maps around it. A position of 2.25 gives i = 2 and f = 0.25, so the result is three
// quarters of map 2 and one quarter of map 3, brought to full brightness.
STDMETHODIMP CMultiViewColorChannel::get_Color(sAddToBitmapArgs* pArgs, COLORREF* pVal)
{
    TS_CHECK_POINTER(pArgs, "pArgs");
    TS_CHECK_POINTER(pVal, "pVal");
    if (m_channel == -1 || !m_maps)
        return E_UNEXPECTED;
    double p = 0;
    HRESULT hr = m_maps->get_MapIndexFromChannel(m_channel, pArgs->dataTotalChannelCount, &p);
    if (FAILED(hr))
        return hr;
    LONG i = static_cast<LONG>(std::floor(p));
    double f = p - i;
    CComPtr<IMultiChannelColorMap> map1;
    m_maps->get_Item(i, &map1);
    // A position just above a whole number counts as that map: 3.05 returns the colour of map 3 as
    // it is, without the brightness change. It also means map i + 1 is not needed when the
    // position lands exactly on the last map.
    if (f < 0.1) {
        TS_CHECK_POINTER(map1.p, "pMap");
        return map1->get_Color(pVal);
    }
    CComPtr<IMultiChannelColorMap> map2;
    m_maps->get_Item(i + 1, &map2);
    TS_CHECK_POINTER(map1.p, "pMap1");
    TS_CHECK_POINTER(map2.p, "pMap2");
    COLORREF c1 = 0, c2 = 0;
    map1->get_Color(&c1);
    map2->get_Color(&c2);
    COLORREF mix = 0;
    // Blends the three colour bytes one at a time, lowest first. Adding 0.49999 before the floor
    // rounds to the nearest whole number with exact halves going down: 200 and 100 at f = 0.25
    // give 175, and 100.5 gives 100. The largest case, 255.49999, still fits in a byte.
    for (int shift = 0; shift < 24; shift += 8) {
        double v =
            std::floor(double((c1 >> shift) & 0xFF) * (1 - f) + double((c2 >> shift) & 0xFF) * f + 0.49999);
        mix |= DWORD(v) << shift;
    }
    *pVal = AtFullBrightness(mix);
    return S_OK;
}

// Returns a table that runs from black to the channel's colour, bent by the stretch's gamma. The
// pointer refers to the channel's own array: the caller must not free it, and must copy the
// entries if it needs them after a later call, which may rebuild them in place.
STDMETHODIMP CMultiViewColorChannel::get_Lut(sAddToBitmapArgs* pArgs, RGBQUAD** pVal)
{
    TS_CHECK_POINTER(pArgs, "pArgs");
    TS_CHECK_POINTER(pVal, "pVal");
    if (m_channel == -1 || !m_maps)
        return E_UNEXPECTED;
    if (pArgs->pCookies)
        CookieListAppend(pArgs->pCookies, pArgs->pStretch);
    // Without a stretch the gamma stays 1.0 and the ramp is used unbent.
    double gamma = 1.0;
    if (pArgs->pStretch)
        pArgs->pStretch->get_Gamma(&gamma);
    COLORREF colour = 0;
    HRESULT hr = get_Color(pArgs, &colour);
    if (FAILED(hr))
        return hr;
    // Colour and gamma are the only inputs to the table, so comparing both is enough to tell
    // whether the stored one still holds.
    if (!m_tableBuilt || colour != m_tableColour || gamma != m_tableGamma) {
        // COLORREF keeps red in its lowest byte while RGBQUAD begins with blue, hence the reversed
        // order when the ramp entries are filled.
        const unsigned r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
        RGBQUAD ramp[256];
        // Integer division rounds down: with a red of 200, entry 128 gets 25600 / 255 = 100. The
        // last entry is set directly to the full colour after the loop.
        for (unsigned k = 0; k < 255; ++k)
            ramp[k] = {BYTE(k * b / 255), BYTE(k * g / 255), BYTE(k * r / 255), 0};
        ramp[255] = {BYTE(b), BYTE(g), BYTE(r), 0};
        if (gamma == 1.0) {
            for (int i = 0; i < 256; ++i)
                m_table[i] = ramp[i];
        } else {
            // The exponent is held between 0.1 and 10, so an extreme gamma still gives a usable
            // curve. With gamma 2 the exponent is 0.5 and entry 64 takes ramp[127], since 255 *
            // sqrt(64 / 255) is about 127.7. A positive exponent on a base from 0 to 1 keeps the
            // index inside the ramp.
            double e = 1.0 / gamma;
            e = e < 0.1 ? 0.1 : e > 10 ? 10 : e;
            for (int i = 0; i < 256; ++i)
                m_table[i] = ramp[static_cast<int>(255 * std::pow(i * (1.0 / 255), e))];
        }
        // The extra entry repeats the top colour. Render does not copy it and puts its own value
        // in that place.
        m_table[256] = m_table[255];
        m_tableColour = colour;
        m_tableGamma = gamma;
        m_tableBuilt = true;
    }
    *pVal = m_table;
    return S_OK;
}

// One view of the scheme: a channel list that only grows.
class CMultiViewColorScheme
    : public CViewChannelListT<IMultiViewColorScheme, IMultiViewColorChannel, &IID_IEnumMultiViewColorChannel,
                               &CLSID_MultiViewColorChannel, &CLSID_MultiViewColorScheme>
{
  public:
    BEGIN_COM_MAP(CMultiViewColorScheme)
    COM_INTERFACE_ENTRY(IMultiViewColorScheme)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()
};

// The scheme's views, read-only through its interface; a null out-pointer is not reported.
class CMultiViewColorSchemeCollection
    : public CViewSchemeListT<IMultiViewColorSchemeCollection, IMultiViewColorScheme,
                              &IID_IEnumMultiViewColorScheme, &CLSID_MultiViewColorScheme, false>
{
  public:
    BEGIN_COM_MAP(CMultiViewColorSchemeCollection)
    COM_INTERFACE_ENTRY(IMultiViewColorSchemeCollection)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()
};

// Holds a list of views, each with one channel object per data channel, and a single map
// collection that the channels draw their colours from. Any change of channel count or collection
// has to be pushed into the channels, which put_ChannelCount does for both cases. m_sets lists the
// collections to choose from, and m_maps is the one in use.
class CMultiColorScheme : public CColorSchemeBase<IMultiColorScheme>
{
  public:
    CMultiColorScheme() : CColorSchemeBase("Multi Channel Pseudo Color", "rgb", "AddView(-1,NULL)") {}

    BEGIN_COM_MAP(CMultiColorScheme)
    COM_INTERFACE_ENTRY(IMultiColorScheme)
    COM_INTERFACE_ENTRY(IColorScheme)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    HRESULT FinalConstruct()
    {
        HRESULT hr = CComObject<CMultiViewColorSchemeCollection>::CreateInstance(&m_views);
        if (FAILED(hr))
            return hr;
        // ATL's CreateInstance returns an object with a reference count of zero. This takes the
        // one reference that FinalRelease gives back.
        m_views->AddRef();
        hr = CreateServerObject(CLSID_MultiChannelColorMapCollection, &m_maps);
        if (FAILED(hr))
            return hr;
        hr = CreateServerObject(CLSID_DisplayColorSets, &m_sets);
        if (FAILED(hr))
            return hr;
        // Listing the initial collection lets get_ActiveDisplayColorSetIndex find it from the
        // start.
        return m_sets->AddItem(m_maps);
    }
    void FinalRelease()
    {
        // The pointer is still null if FinalConstruct failed while creating the views.
        if (m_views)
            m_views->Release();
    }

    // Resizes every view and gives each channel its number and the current collection, including
    // channels that already existed. Calling it with an unchanged count is therefore a way to pass
    // on a new collection, and put_Maps relies on that. The new count is recorded only after all
    // views have been handled.
    STDMETHOD(put_ChannelCount)(LONG newVal) override
    {
        if (newVal < 0 || newVal > kMaxCount)
            return E_INVALIDARG;
        for (LONG v = 0; v < m_views->Size(); ++v) {
            IMultiViewColorScheme* view = m_views->At(v);
            TS_CHECK_POINTER(view, "pmvcs");
            // Since the channel lists only grow, a lower count leaves the surplus channels in the
            // view. GetViewColorScheme then refuses their indices because it checks against
            // m_channelCount.
            view->put_Count(newVal);
            for (LONG c = 0; c < newVal; ++c) {
                CComPtr<IMultiViewColorChannel> channel;
                view->get_Item(c, &channel);
                TS_CHECK_POINTER(channel.p, "pmvcc");
                channel->put_Channel(c);
                channel->put_Maps(m_maps);
            }
        }
        m_channelCount = newVal;
        return S_OK;
    }
    STDMETHOD(AddView)(LONG iTemplateViewIndex, LONG* iNewViewIndex) override;
    STDMETHOD(GetViewColorScheme)(LONG iViewIndex, LONG iChannelIndex, IViewColorScheme** pVal) override;
    STDMETHOD(AddToBitmap)(sAddToBitmapArgs* pArgs) override;
    STDMETHOD(CreateControl)(LONG_PTR hParent, IDispatch** ppCtrl) override
    {
        return CreateSchemeControl("CreateTintColorDlg", hParent, static_cast<IMultiColorScheme*>(this),
                                   ppCtrl);
    }
    STDMETHOD(Clone)(IColorScheme** ppVal) override;
    STDMETHOD(get_Colors)(LONG iViewIndex, LONG iFirstChannel, LONG iChannelCount, VARIANT* pVal) override;
    STDMETHOD(get_Views)(IMultiViewColorSchemeCollection** pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        return m_views->QueryInterface(IID_IMultiViewColorSchemeCollection, reinterpret_cast<void**>(pVal));
    }
    STDMETHOD(get_Maps)(IMultiChannelColorMapCollection** pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = m_maps;
        if (*pVal)
            (*pVal)->AddRef();
        return S_OK;
    }
    STDMETHOD(get_PrivateColorMapLibrary)(IMultiChannelColorMapCollection** pVal) override
    {
        return PrivateLibrary(m_privateLibrary, CLSID_MultiChannelColorMapCollection, pVal);
    }
    STDMETHOD(get_PrivateDisplayColorSets)(IDisplayColorSets** pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = m_sets;
        if (*pVal)
            (*pVal)->AddRef();
        return S_OK;
    }
    STDMETHOD(put_PrivateDisplayColorSets)(IDisplayColorSets* newVal) override
    {
        // Null is accepted and leaves the scheme without sets; the active index is then reported
        // as -1 with S_FALSE. The collection in use does not change.
        m_sets = newVal;
        return S_OK;
    }
    STDMETHOD(put_Maps)(IMultiChannelColorMapCollection* newVal) override
    {
        TS_CHECK_POINTER(newVal, "newVal");
        m_maps = newVal;
        // Existing channels still hold the previous collection, so they are all set up again with
        // the same count.
        return put_ChannelCount(m_channelCount);
    }
    // Searches the sets for the very object held in m_maps, not for one with equal contents. When
    // it is not listed, the result is -1 with S_FALSE, which is not a failure code.
    STDMETHOD(get_ActiveDisplayColorSetIndex)(LONG* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = -1;
        if (!m_sets)
            return S_FALSE;
        // The loop has no upper bound of its own: it ends at a match or when get_Item fails, so it
        // depends on get_Item failing past the last set.
        for (LONG i = 0;; ++i) {
            CComPtr<IMultiChannelColorMapCollection> set;
            if (FAILED(m_sets->get_Item(i, &set)))
                return S_FALSE;
            if (SameObject(set.p, m_maps.p)) {
                *pVal = i;
                return S_OK;
            }
        }
    }

  private:
    HRESULT Render(sAddToBitmapArgs* a);
    // The view's view scheme as GetViewColorScheme picks it; E_INVALIDARG or E_POINTER (reported).
    HRESULT ViewAt(LONG iViewIndex, IMultiViewColorScheme** view)
    {
        // With a document-wide scheme every view index leads to view 0, so a request for view 3 is
        // answered by the first view. The pointer handed back is borrowed, and callers must not
        // release it.
        LONG v = m_share == DocumentShareColorScheme ? 0 : iViewIndex;
        if (v < 0 || v >= m_views->Size())
            return E_INVALIDARG;
        *view = m_views->At(v);
        TS_CHECK_POINTER(*view, "pmvcs");
        return S_OK;
    }

    CComObject<CMultiViewColorSchemeCollection>* m_views = nullptr; // one reference
    CComPtr<IMultiChannelColorMapCollection> m_maps;
    CComPtr<IMultiChannelColorMapCollection> m_privateLibrary;
    CComPtr<IDisplayColorSets> m_sets;
};

// The first view is built from nothing, and later ones are cloned from a template view. A template
// index of -1 stands for the newest view: with three views it becomes 2. With no views yet, the
// template index is not used.
STDMETHODIMP CMultiColorScheme::AddView(LONG iTemplateViewIndex, LONG* iNewViewIndex)
{
    const LONG count = m_viewCount;
    if (count >= kMaxCount)
        return E_OUTOFMEMORY;
    if (iTemplateViewIndex == -1)
        iTemplateViewIndex = count - 1;
    if (count == 0) {
        HRESULT hr = m_views->Grow(count + 1);
        if (FAILED(hr))
            return hr;
        // count is 0 in this branch, so the list has just grown to one view and this fetches it.
        IMultiViewColorScheme* view = m_views->At(count);
        TS_CHECK_POINTER(view, "pmvcsNew");
        view->put_Count(m_channelCount);
        for (LONG c = 0; c < m_channelCount; ++c) {
            CComPtr<IMultiViewColorChannel> channel;
            view->get_Item(c, &channel);
            TS_CHECK_POINTER(channel.p, "pmvcc");
            channel->put_Channel(c);
            channel->put_Maps(m_maps);
        }
    } else {
        HRESULT hr = m_views->AppendClone(iTemplateViewIndex);
        if (FAILED(hr))
            return hr;
    }
    return ViewAdded(count, iNewViewIndex);
}

// Picks the channel object for a view and channel, and returns it with a reference that the caller
// must release. A channel index of -1 means channel 0; others must lie below m_channelCount.
// Render relies on the failure to skip channels outside the scheme.
STDMETHODIMP CMultiColorScheme::GetViewColorScheme(LONG iViewIndex, LONG iChannelIndex,
                                                   IViewColorScheme** pVal)
{
    TS_CHECK_POINTER(pVal, "pVal");
    *pVal = nullptr;
    IMultiViewColorScheme* view = nullptr;
    HRESULT hr = ViewAt(iViewIndex, &view);
    if (FAILED(hr))
        return hr;
    LONG c = iChannelIndex == -1 ? 0 : iChannelIndex;
    if (c < 0 || c >= m_channelCount)
        return E_INVALIDARG;
    CComPtr<IMultiViewColorChannel> channel;
    view->get_Item(c, &channel);
    TS_CHECK_POINTER(channel.p, "pmvcc");
    return channel->QueryInterface(IID_IViewColorScheme, reinterpret_cast<void**>(pVal));
}

STDMETHODIMP CMultiColorScheme::get_Colors(LONG iViewIndex, LONG iFirstChannel, LONG iChannelCount,
                                           VARIANT* pVal)
{
    TS_CHECK_POINTER(pVal, "pVal");
    IMultiViewColorScheme* view = nullptr;
    HRESULT hr = ViewAt(iViewIndex, &view);
    if (FAILED(hr))
        return hr;
    // iChannelCount is the total number of channels, not the number wanted: a total of 5 with a
    // first channel of 2 gives 3 elements. The subtraction is done in 64 bits because a large
    // total minus a negative first channel would not fit in a LONG.
    const int64_t n64 = int64_t(iChannelCount) - iFirstChannel;
    if (n64 < 0 || n64 > kMaxCount)
        return E_INVALIDARG;
    const LONG n = static_cast<LONG>(n64);
    // Frees whatever the VARIANT held, so the caller must pass an initialised one. If creating the
    // array fails after this, the VARIANT is left empty.
    VariantClear(pVal);
    sAddToBitmapArgs request{};
    request.dataTotalChannelCount = iChannelCount;
    request.dataFirstChannelOffset = iFirstChannel;
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(n));
    if (!array)
        return E_OUTOFMEMORY;
    for (LONG i = 0; i < n; ++i) {
        CComPtr<IMultiViewColorChannel> channel;
        view->get_Item(i, &channel);
        // A missing channel leaves a 0 in its place, so the array keeps its length and the
        // elements keep their positions.
        COLORREF colour = 0;
        if (channel)
            channel->get_Color(&request, &colour);
        LONG value = static_cast<LONG>(colour);
        SafeArrayPutElement(array, &i, &value);
    }
    // The array now belongs to the VARIANT, and the caller frees it with VariantClear.
    pVal->vt = VT_ARRAY | VT_I4;
    pVal->parray = array;
    return S_OK;
}

// Builds a new scheme through the server and carries over the name, the channel count and the map
// entries. The maps go into the collection the clone made for itself, so the two schemes do not
// share a collection.
STDMETHODIMP CMultiColorScheme::Clone(IColorScheme** ppVal)
{
    TS_CHECK_POINTER(ppVal, "ppVal");
    *ppVal = nullptr;
    CComPtr<IMultiColorScheme> clone;
    CreateServerObject(CLSID_MultiColorScheme, &clone);
    TS_CHECK_POINTER(clone.p, "pClone");
    clone->put_Name(m_name);
    clone->put_ChannelCount(m_channelCount);
    CComPtr<IMultiChannelColorMapCollection> maps;
    clone->get_Maps(&maps);
    if (maps && m_maps) {
        LONG count = 0, cloneCount = 0;
        m_maps->get_Count(&count);
        maps->get_Count(&cloneCount);
        // Overwrites the entries the clone already has and appends the rest: with 6 maps here and
        // 4 in the clone, 0 to 3 are replaced and 4 and 5 are added.
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IMultiChannelColorMap> map;
            m_maps->get_Item(i, &map);
            if (i < cloneCount)
                maps->put_Item(i, map);
            else if (map)
                maps->AddItem(map);
        }
    }
    return clone->QueryInterface(IID_IColorScheme, reinterpret_cast<void**>(ppVal));
}

STDMETHODIMP CMultiColorScheme::AddToBitmap(sAddToBitmapArgs* pArgs)
{
    TS_CHECK_POINTER(pArgs, "pArgs");
    // This comes before the request is checked, so it also happens for requests that end up
    // drawing nothing.
    HRESULT hr = NoteCookies(pArgs, {static_cast<IMultiColorScheme*>(this), m_maps.p, pArgs->pStretches});
    if (FAILED(hr))
        return hr;
    pArgs->dataLimit = DataLimitFromType(pArgs->dataType, pArgs->dataSize[0]);
    pArgs->lDataLowerLimit = DataLowerLimitFromType(pArgs->dataType, pArgs->dataSize[0]);
    hr = CheckRenderRequest(pArgs);
    // A success code other than S_OK means there is nothing to draw. The caller sees that as plain
    // success.
    if (hr != S_OK)
        return SUCCEEDED(hr) ? S_OK : hr;
    return Render(pArgs);
}

// Every visible channel's colour, table and line are gathered first, then drawn; a channel that
// fails ends the gathering, and the channels gathered before it are still drawn.
HRESULT CMultiColorScheme::Render(sAddToBitmapArgs* a)
{
    const bool allow = a->bAllowLimitIndicators != 0;
    const bool dark = allow && m_darkLevel;
    const bool overload = allow && m_overload;
    // Draws no more channels than both the scheme and the data have. The clamp to zero matters
    // because n is later converted to size_t, where a negative value would become huge.
    LONG n = m_channelCount < a->dataSize[1] ? m_channelCount : a->dataSize[1];
    if (n < 0)
        n = 0;
    const LONG first = a->dataFirstChannelOffset;

    // First pass: adds up the colours of the visible channels, separately for red, green and blue.
    // Here c counts channels in the data, and c + first is the matching channel in the scheme.
    DWORD sums[3] = {0, 0, 0};
    for (LONG c = 0; c < n; ++c) {
        CComPtr<IViewColorScheme> channel;
        if (FAILED(GetViewColorScheme(a->viewIndex, c + first, &channel)) || !channel)
            continue;
        LONG visible = 0;
        channel->get_Visible(&visible);
        if (!visible)
            continue;
        COLORREF colour = 0;
        HRESULT hr = channel->get_Color(a, &colour);
        if (FAILED(hr))
            return hr;
        sums[0] += colour & 0xFF;
        sums[1] += (colour >> 8) & 0xFF;
        sums[2] += (colour >> 16) & 0xFF;
    }
    DWORD largest = sums[0] > sums[1] ? sums[0] : sums[1];
    largest = largest > sums[2] ? largest : sums[2];
    // The largest of the three sums relative to one full byte. Two visible channels that both have
    // red 255 give 510 / 255 = 2, which halves every slope below; a single channel peaking at 255
    // gives 1 and changes nothing. This needs all colours, so it cannot be merged into the second
    // pass.
    const double scale = largest / 255.0;

    std::vector<ChannelDraw> plans;
    plans.reserve(static_cast<size_t>(n));
    HRESULT result = S_OK;
    for (LONG c = 0; c < n; ++c) {
        a->Channel = c;
        CComPtr<IViewColorScheme> channel;
        if (FAILED(GetViewColorScheme(a->viewIndex, c + first, &channel)) || !channel)
            continue;
        // Recorded before the visibility test, so hidden channels are listed as well.
        if (a->pCookies)
            CookieListAppend(a->pCookies, channel.p);
        LONG visible = 0;
        channel->get_Visible(&visible);
        if (!visible)
            continue;
        CComPtr<IChannelStretch> stretch;
        a->pStretches->get_Item(c + first, &stretch);
        if (ReportPointerError(stretch.p, "pStretch", __FILE__, __LINE__)) {
            result = E_POINTER;
            break;
        }
        if (a->pCookies)
            CookieListAppend(a->pCookies, stretch.p);
        // Must be set before get_Lut, which reads the gamma from this field.
        a->pStretch = stretch;
        RGBQUAD* table = nullptr;
        result = channel->get_Lut(a, &table);
        if (FAILED(result))
            break;
        double slope = 0, offset = 0;
        result = stretch->get_SlopeOffset(a, &slope, &offset);
        if (FAILED(result))
            break;
        ChannelDraw& plan = plans.emplace_back();
        // All plans point to the same argument block, whose Channel and pStretch change on every
        // turn. That is why each plan keeps its own channel number, table and line.
        plan.args = a;
        plan.channel = c;
        // Copied because the table belongs to the channel object and a later get_Lut may overwrite
        // it.
        for (int i = 0; i < 256; ++i)
            plan.colours[i] = table[i];
        // Entry 256 is the inverse of the top colour, byte by byte: a red of 200 becomes 55.
        plan.colours[256] = {BYTE(~table[255].rgbBlue), BYTE(~table[255].rgbGreen), BYTE(~table[255].rgbRed),
                             0};
        // The scale is 0 when all visible colours are black, and the slope is then set to 0
        // instead of dividing by zero.
        plan.slope = scale > 0 ? slope / scale : 0;
        plan.offset = offset;
        plan.overload = overload;
        // Only the last channel of the range can carry this flag, so at most one plan has it.
        plan.darkLevel = dark && c + 1 == n;
    }
    // After success Channel equals the number of channels handled; after a failure it still names
    // the channel that failed.
    if (SUCCEEDED(result))
        a->Channel = n;
    DrawChannels(plans.data(), plans.size(), false);
    return SUCCEEDED(result) ? S_OK : result;
}

// A plain list of channels. Unlike CMultiViewColorScheme it is built directly on the general
// collection template, not on the view channel list.
class CMultiViewColorChannelCollection
    : public CTintsetRoot,
      public CCollectionT<IMultiViewColorChannelCollection, IMultiViewColorChannel,
                          &IID_IEnumMultiViewColorChannel>
{
  public:
    BEGIN_COM_MAP(CMultiViewColorChannelCollection)
    COM_INTERFACE_ENTRY(IMultiViewColorChannelCollection)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()
};

// The same kind of plain list for any IViewColorScheme, so it is not tied to the multi-channel
// classes.
class CViewColorSchemeCollection
    : public CTintsetRoot,
      public CCollectionT<IViewColorSchemeCollection, IViewColorScheme, &IID_IEnumViewColorScheme>
{
  public:
    BEGIN_COM_MAP(CViewColorSchemeCollection)
    COM_INTERFACE_ENTRY(IViewColorSchemeCollection)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()
};

} // namespace

// The classes above sit in an unnamed namespace, so code elsewhere creates them through these
// functions. Each one passes the outer object and the requested interface straight on to
// CreateTintsetObject.
HRESULT CreateMultiColorScheme(IUnknown* outer, REFIID iid, void** object)
{
    return CreateTintsetObject<CMultiColorScheme>(outer, iid, object);
}
HRESULT CreateMultiViewColorScheme(IUnknown* outer, REFIID iid, void** object)
{
    return CreateTintsetObject<CMultiViewColorScheme>(outer, iid, object);
}
HRESULT CreateMultiViewColorSchemeCollection(IUnknown* outer, REFIID iid, void** object)
{
    return CreateTintsetObject<CMultiViewColorSchemeCollection>(outer, iid, object);
}
HRESULT CreateMultiViewColorChannel(IUnknown* outer, REFIID iid, void** object)
{
    return CreateTintsetObject<CMultiViewColorChannel>(outer, iid, object);
}
HRESULT CreateMultiViewColorChannelCollection(IUnknown* outer, REFIID iid, void** object)
{
    return CreateTintsetObject<CMultiViewColorChannelCollection>(outer, iid, object);
}
HRESULT CreateViewColorSchemeCollection(IUnknown* outer, REFIID iid, void** object)
{
    return CreateTintsetObject<CViewColorSchemeCollection>(outer, iid, object);
}

} // namespace lw::tintset
