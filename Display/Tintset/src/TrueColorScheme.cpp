// The true-colour scheme: its view channels, view schemes and their collections, and its render,
// which draws through the shared render kernel.

#include "RenderKernels.h"
#include "SchemeBase.h"
#include "TintsetClasses.h"
#include "TintsetDescriptions.h"
#include "TintsetModule.h"

#include "com/safearray.h"

#include <cmath>
#include <cstring>

namespace lw::tintset
{
namespace
{

// Draws a bitmap from several data channels by adding up each visible channel's colours, and keeps
// the objects that hold those colours. The scheme owns a list of views, each view a list of
// channels, and each channel finds its map by its own index in one collection that the views
// share. put_ChannelCount and AddView number the channels and give them that collection; until
// then a channel answers E_UNEXPECTED. AddToBitmap checks the request, then Render takes each
// channel's table from get_Lut and its line from the stretch, and passes the gathered plans to
// DrawChannels.
class CTrueViewColorChannel
    : public CViewChannelT<ITrueViewColorChannel, ITrueChannelColorMapCollection, &CLSID_TrueViewColorChannel>
{
  public:
    BEGIN_COM_MAP(CTrueViewColorChannel)
    COM_INTERFACE_ENTRY(ITrueViewColorChannel)
    COM_INTERFACE_ENTRY(ISingleViewColorScheme)
    COM_INTERFACE_ENTRY(IViewColorScheme)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    STDMETHOD(get_Map)(IChannelColorMap** pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = nullptr;
        // -1 marks a channel that has not been numbered yet. ConnectChannels sets both the number
        // and the collection.
        if (m_channel == -1 || !m_maps)
            return E_UNEXPECTED;
        CComPtr<ITrueChannelColorMap> map;
        HRESULT hr = FindMap(map);
        if (FAILED(hr))
            return hr;
        // The caller gets its own reference here, as the one held by the local pointer ends with
        // the call.
        return map->QueryInterface(IID_IChannelColorMap, reinterpret_cast<void**>(pVal));
    }
    // The map serves this channel in every view of the scheme.
    STDMETHOD(put_Map)(IChannelColorMap* newVal) override
    {
        TS_CHECK_POINTER(newVal, "newVal");
        if (m_channel == -1 || !m_maps)
            return E_UNEXPECTED;
        CComPtr<ITrueChannelColorMap> map;
        // The collection takes the fuller interface, so an object that offers just
        // IChannelColorMap leaves the pointer null and is refused by the next check.
        newVal->QueryInterface(IID_ITrueChannelColorMap, reinterpret_cast<void**>(&map));
        TS_CHECK_POINTER(map.p, "pMap");
        m_maps->put_Item(m_channel, map);
        return S_OK;
    }
    STDMETHOD(get_Lut)(sAddToBitmapArgs* pArgs, RGBQUAD** pVal) override;
    // The pen takes the map's hue-only colour, where get_Color takes its full colour. The request
    // is not read by either.
    STDMETHOD(get_PenColor)(sAddToBitmapArgs*, COLORREF* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        if (!m_maps)
            return E_UNEXPECTED;
        CComPtr<ITrueChannelColorMap> map;
        HRESULT hr = FindMap(map);
        if (FAILED(hr))
            return hr;
        return map->get_HueOnlyColor(pVal);
    }
    STDMETHOD(get_Color)(sAddToBitmapArgs*, COLORREF* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        if (!m_maps)
            return E_UNEXPECTED;
        CComPtr<ITrueChannelColorMap> map;
        HRESULT hr = FindMap(map);
        if (FAILED(hr))
            return hr;
        return map->get_Color(pVal);
    }
    STDMETHOD(get_Colors)(LONG iFirstChannel, LONG iChannelCount, VARIANT* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        // The check comes before the cast to ULONG, which would turn a negative count into a huge
        // one.
        if (iChannelCount < 0 || iChannelCount > kMaxCount)
            return E_INVALIDARG;
        sAddToBitmapArgs request{};
        request.dataFirstChannelOffset = iFirstChannel;
        request.dataTotalChannelCount = iChannelCount;
        // Frees what the variant held, so the caller must pass an initialised one. If the array
        // cannot be made, the variant stays empty.
        VariantClear(pVal);
        SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(iChannelCount));
        if (!array)
            return E_OUTOFMEMORY;
        for (LONG i = 0; i < iChannelCount; ++i) {
            // Starts as black, which is what the element holds if get_Color fails, since its
            // result is not looked at.
            COLORREF colour = 0;
            get_Color(&request, &colour);
            LONG value = static_cast<LONG>(colour);
            SafeArrayPutElement(array, &i, &value);
        }
        // The array now belongs to the variant, and the caller frees it by clearing that.
        pVal->vt = VT_ARRAY | VT_I4;
        pVal->parray = array;
        return S_OK;
    }

  private:
    // The map at this channel's index of the map collection ("pMap" when there is none).
    HRESULT FindMap(CComPtr<ITrueChannelColorMap>& map)
    {
        // The result code is not used: a failed lookup shows as a null map, which the next line
        // reports.
        m_maps->get_Item(m_channel, &map);
        TS_CHECK_POINTER(map.p, "pMap");
        return S_OK;
    }

    // Levels 0 to 255 plus one extra entry. get_Lut hands out a pointer to this member, so its
    // contents last only until a later get_Lut rebuilds them.
    RGBQUAD m_table[257] = {};
    // What the table was built from (the map by identity only).
    const void* m_tableMap = nullptr;
    // The map's own change counter at the time of building. It catches a map that changed while
    // its address stayed the same.
    ULONG m_tableCounter = 0;
    // The initial value forces no build by itself; the first build comes from m_tableMap being
    // null, which FindMap never returns as a success.
    double m_tableGamma = 1.0;
};

// Returns the channel's cached table, rebuilt when the map, its change counter or the stretch's
// gamma differs from the last build. The table stays the channel's property and must not be freed
// by the caller.
STDMETHODIMP CTrueViewColorChannel::get_Lut(sAddToBitmapArgs* pArgs, RGBQUAD** pVal)
{
    TS_CHECK_POINTER(pArgs, "pArgs");
    TS_CHECK_POINTER(pVal, "pVal");
    if (m_channel == -1 || !m_maps)
        return E_UNEXPECTED;
    CComPtr<ITrueChannelColorMap> map;
    HRESULT hr = FindMap(map);
    if (FAILED(hr))
        return hr;
    // Noted before the cache test, so the list names the map and the stretch whether or not the
    // table is rebuilt.
    if (pArgs->pCookies) {
        CookieListAppend(pArgs->pCookies, map.p);
        CookieListAppend(pArgs->pCookies, pArgs->pStretch);
    }
    // Without a stretch the gamma stays 1.0 and the map's table is taken as it is.
    double gamma = 1.0;
    if (pArgs->pStretch)
        pArgs->pStretch->get_Gamma(&gamma);
    ULONG counter = 0;
    map->get_ChangeCounter(&counter);
    if (m_tableMap != map.p || counter != m_tableCounter || gamma != m_tableGamma) {
        RGBQUAD* source = nullptr;
        map->get_Lut(&source);
        TS_CHECK_POINTER(source, "pLut");
        // The plain copy reads 257 entries, so the map's table must be at least that long.
        if (gamma == 1.0) {
            std::memcpy(m_table, source, sizeof m_table);
        } else {
            double g = 1.0 / gamma;
            // Keeps the exponent between 0.1 and 10. A gamma of 0 gives infinity, which becomes
            // 10, and a negative gamma becomes 0.1, so the index below stays within 0 to 255.
            g = g > 10 ? 10 : g < 0.1 ? 0.1 : g;
            // Each level picks another entry of the map's table. With gamma 2 the exponent is 0.5,
            // and level 64 gives 255 * sqrt(64 / 255) = 127.7, so it takes entry 127.
            for (int i = 0; i < 256; ++i)
                m_table[i] = source[static_cast<int>(255 * std::pow(i * (1.0 / 255), g))];
        }
        // The key is stored after the table is filled. A map that gives no table returns earlier
        // and leaves the old key, so the next call tries again.
        m_tableMap = map.p;
        m_tableCounter = counter;
        m_tableGamma = gamma;
    }
    *pVal = m_table;
    return S_OK;
}

template <class Itf>
class CTrueViewColorChannelListT
    : public CTintsetRoot,
      public CCollectionT<Itf, ITrueViewColorChannel, &IID_IEnumTrueViewColorChannel>
{
};

class CTrueViewColorChannelCollection : public CTrueViewColorChannelListT<ITrueViewColorChannelCollection>
{
  public:
    BEGIN_COM_MAP(CTrueViewColorChannelCollection)
    COM_INTERFACE_ENTRY(ITrueViewColorChannelCollection)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()
};

// One view's channels. The view scheme is itself the channel collection, which is why the
// interface map answers for both interfaces.
class CTrueViewColorScheme
    : public CViewChannelListT<ITrueViewColorScheme, ITrueViewColorChannel, &IID_IEnumTrueViewColorChannel,
                               &CLSID_TrueViewColorChannel, &CLSID_TrueViewColorScheme>
{
  public:
    BEGIN_COM_MAP(CTrueViewColorScheme)
    COM_INTERFACE_ENTRY(ITrueViewColorScheme)
    COM_INTERFACE_ENTRY(ITrueViewColorChannelCollection)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()
};

// The class ID of the view scheme goes to the base so that the list can make its own elements,
// which AddView relies on when it calls Grow.
class CTrueViewColorSchemeCollection
    : public CViewSchemeListT<ITrueViewColorSchemeCollection, ITrueViewColorScheme,
                              &IID_IEnumTrueViewColorScheme, &CLSID_TrueViewColorScheme>
{
  public:
    BEGIN_COM_MAP(CTrueViewColorSchemeCollection)
    COM_INTERFACE_ENTRY(ITrueViewColorSchemeCollection)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()
};

// Channel c of each connected view uses map c of m_maps, so replacing a map through one view
// changes the colour in the others too. Views and maps are made here, while the channel and view
// counts live in the base.
class CTrueColorScheme : public CColorSchemeBase<ITrueColorScheme>
{
  public:
    BEGIN_COM_MAP(CTrueColorScheme)
    COM_INTERFACE_ENTRY(ITrueColorScheme)
    COM_INTERFACE_ENTRY(IColorScheme)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    CTrueColorScheme() : CColorSchemeBase("Multi Channel True Color", "true", "AddView(-1,NULL)") {}

    HRESULT FinalConstruct()
    {
        HRESULT hr = CComObject<CTrueViewColorSchemeCollection>::CreateInstance(&m_views);
        if (FAILED(hr))
            return hr;
        // CreateInstance returns an object with a reference count of zero. This takes the one
        // reference that FinalRelease gives back.
        m_views->AddRef();
        // The collection starts without maps; put_ChannelCount adds them as channels need them.
        CreateServerObject(CLSID_TrueChannelColorMapCollection, &m_maps);
        TS_CHECK_POINTER(m_maps.p, "m_Maps");
        return S_OK;
    }
    void FinalRelease()
    {
        // Null when the collection could not be created in FinalConstruct.
        if (m_views)
            m_views->Release();
    }

    STDMETHOD(put_ChannelCount)(LONG newVal) override;
    STDMETHOD(AddView)(LONG iTemplateViewIndex, LONG* iNewViewIndex) override;
    STDMETHOD(GetViewColorScheme)(LONG iViewIndex, LONG iChannelIndex, IViewColorScheme** pVal) override;
    STDMETHOD(AddToBitmap)(sAddToBitmapArgs* pArgs) override;
    STDMETHOD(CreateControl)(LONG_PTR hParent, IDispatch** ppCtrl) override
    {
        return CreateSchemeControl("CreateTrueColorDlg", hParent, static_cast<ITrueColorScheme*>(this),
                                   ppCtrl);
    }
    STDMETHOD(Clone)(IColorScheme** ppVal) override;
    STDMETHOD(get_Colors)(LONG iViewIndex, LONG iFirstChannel, LONG iChannelCount, VARIANT* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        CComPtr<IViewColorScheme> channel;
        // Goes through channel 0, so a scheme without channels answers E_INVALIDARG even when no
        // colours are asked for.
        HRESULT hr = GetViewColorScheme(iViewIndex, 0, &channel);
        if (FAILED(hr))
            return hr;
        return channel->get_Colors(iFirstChannel, iChannelCount, pVal);
    }
    STDMETHOD(get_Views)(ITrueViewColorSchemeCollection** pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        return m_views->QueryInterface(IID_ITrueViewColorSchemeCollection, reinterpret_cast<void**>(pVal));
    }
    // Hands out the live collection with a reference for the caller, not a copy. Clone uses this
    // to replace the maps of the new scheme.
    STDMETHOD(get_Maps)(ITrueChannelColorMapCollection** pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = m_maps;
        if (*pVal)
            (*pVal)->AddRef();
        return S_OK;
    }
    STDMETHOD(get_HueOnly)(VARIANT_BOOL* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = m_hueOnly;
        return S_OK;
    }
    STDMETHOD(put_HueOnly)(VARIANT_BOOL newVal) override
    {
        m_hueOnly = NormalisedBool(newVal);
        return S_OK;
    }
    STDMETHOD(get_PrivateColorMapLibrary)(ITrueChannelColorMapCollection** pVal) override
    {
        return PrivateLibrary(m_privateLibrary, CLSID_TrueChannelColorMapCollection, pVal);
    }

  private:
    // Gives view scheme v channel numbers 0..m_channelCount - 1 and the scheme's maps.
    HRESULT ConnectChannels(ITrueViewColorScheme* view, LONG count)
    {
        // The count is a parameter because put_ChannelCount connects the views before it stores
        // the new m_channelCount.
        for (LONG c = 0; c < count; ++c) {
            CComPtr<ITrueViewColorChannel> channel;
            view->get_Item(c, &channel);
            TS_CHECK_POINTER(channel.p, "pmvcc");
            // This number is the channel's index into the map collection, so it must be the
            // channel's position in the view.
            channel->put_Channel(c);
            channel->put_Maps(m_maps);
        }
        return S_OK;
    }
    HRESULT Render(sAddToBitmapArgs* a);

    CComObject<CTrueViewColorSchemeCollection>* m_views = nullptr; // one reference
    CComPtr<ITrueChannelColorMapCollection> m_maps;
    // Stays null until get_PrivateColorMapLibrary passes it to PrivateLibrary.
    CComPtr<ITrueChannelColorMapCollection> m_privateLibrary;
    VARIANT_BOOL m_hueOnly = VARIANT_FALSE;
};

// Maps come first, then the views, then the stored count, so that a channel finds a map at its
// index as soon as it is connected.
STDMETHODIMP CTrueColorScheme::put_ChannelCount(LONG newVal)
{
    if (newVal < 0 || newVal > kMaxCount)
        return E_INVALIDARG;
    TS_CHECK_POINTER(m_maps.p, "m_Maps");
    LONG maps = 0;
    m_maps->get_Count(&maps);
    // The collection only grows. Going from 4 channels to 2 and back to 4 keeps maps 2 and 3, so
    // those channels get their former maps again.
    for (; maps < newVal; ++maps) {
        CComPtr<ITrueChannelColorMap> map;
        CreateServerObject(CLSID_TrueChannelColorMap, &map);
        TS_CHECK_POINTER(map.p, "pMap");
        m_maps->AddItem(map);
    }
    for (LONG v = 0; v < m_views->Size(); ++v) {
        ITrueViewColorScheme* view = m_views->At(v);
        TS_CHECK_POINTER(view, "pmvcs");
        // The view needs its channels before ConnectChannels can fetch them by index.
        view->put_Count(newVal);
        HRESULT hr = ConnectChannels(view, newVal);
        if (FAILED(hr))
            return hr;
    }
    // Stored after the loop, so an error return leaves the old count in place.
    m_channelCount = newVal;
    return S_OK;
}

// Adds a view at the end. A template of -1 means the last view, or a newly built one when there is
// none: with three views it clones view 2 and the new view gets index 3.
STDMETHODIMP CTrueColorScheme::AddView(LONG iTemplateViewIndex, LONG* iNewViewIndex)
{
    const LONG count = m_viewCount;
    if (count >= kMaxCount)
        return E_OUTOFMEMORY;
    if (iTemplateViewIndex == -1 && count == 0) {
        // Grow takes the new total, not the number to add.
        HRESULT hr = m_views->Grow(count + 1);
        if (FAILED(hr))
            return hr;
        ITrueViewColorScheme* view = m_views->At(count);
        TS_CHECK_POINTER(view, "pmvcsNew");
        // A new view has no channels yet, so it goes through the same two steps as in
        // put_ChannelCount.
        view->put_Count(m_channelCount);
        hr = ConnectChannels(view, m_channelCount);
        if (FAILED(hr))
            return hr;
    } else {
        if (iTemplateViewIndex == -1)
            iTemplateViewIndex = count - 1;
        HRESULT hr = m_views->AppendClone(iTemplateViewIndex);
        if (FAILED(hr))
            return hr;
    }
    // The count from before the addition is also the index of the new view.
    return ViewAdded(count, iNewViewIndex);
}

STDMETHODIMP CTrueColorScheme::GetViewColorScheme(LONG iViewIndex, LONG iChannelIndex,
                                                  IViewColorScheme** pVal)
{
    TS_CHECK_POINTER(pVal, "pVal");
    *pVal = nullptr;
    // With a colour scheme shared by the document, each view index leads to view 0, and the index
    // passed in is not even checked.
    const LONG v = m_share == DocumentShareColorScheme ? 0 : iViewIndex;
    if (v < 0 || v >= m_views->Size())
        return E_INVALIDARG;
    ITrueViewColorScheme* view = m_views->At(v);
    TS_CHECK_POINTER(view, "pmvcs");
    // -1 stands for no particular channel and gives the first.
    const LONG c = iChannelIndex == -1 ? 0 : iChannelIndex;
    if (c < 0 || c >= m_channelCount)
        return E_INVALIDARG;
    CComPtr<ITrueViewColorChannel> channel;
    view->get_Item(c, &channel);
    TS_CHECK_POINTER(channel.p, "pmvcc");
    return channel->QueryInterface(IID_IViewColorScheme, reinterpret_cast<void**>(pVal));
}

// Carries over the name, the channel count and the maps. No views are added, so the clone needs
// AddView before it can draw.
STDMETHODIMP CTrueColorScheme::Clone(IColorScheme** ppVal)
{
    TS_CHECK_POINTER(ppVal, "ppVal");
    *ppVal = nullptr;
    CComPtr<ITrueColorScheme> clone;
    CreateServerObject(CLSID_TrueColorScheme, &clone);
    TS_CHECK_POINTER(clone.p, "pClone");
    clone->put_Name(m_name);
    // Must precede the map loop: it fills the clone's collection with new maps, whose places
    // put_Item then takes over.
    clone->put_ChannelCount(m_channelCount);
    CComPtr<ITrueChannelColorMapCollection> maps;
    clone->get_Maps(&maps);
    if (maps && m_maps) {
        LONG count = 0, cloneCount = 0;
        m_maps->get_Count(&count);
        maps->get_Count(&cloneCount);
        // The two counts can differ. After a reduction from 4 channels to 2 this scheme still
        // holds 4 maps, while the clone has 2, and only those are set.
        for (LONG i = 0; i < count && i < cloneCount; ++i) {
            CComPtr<ITrueChannelColorMap> map;
            m_maps->get_Item(i, &map);
            maps->put_Item(i, map);
        }
    }
    return clone->QueryInterface(IID_IColorScheme, reinterpret_cast<void**>(ppVal));
}

STDMETHODIMP CTrueColorScheme::AddToBitmap(sAddToBitmapArgs* pArgs)
{
    TS_CHECK_POINTER(pArgs, "pArgs");
    HRESULT hr = NoteCookies(pArgs, {static_cast<ITrueColorScheme*>(this), m_maps.p, pArgs->pStretches});
    if (FAILED(hr))
        return hr;
    // Both limits are written into the request, which is how they travel on to the stretches and
    // the drawing code.
    pArgs->dataLimit = DataLimitFromType(pArgs->dataType, pArgs->dataSize[0]);
    pArgs->lDataLowerLimit = DataLowerLimitFromType(pArgs->dataType, pArgs->dataSize[0]);
    if (pArgs->dataType < 2 || pArgs->dataType > 9)
        return E_INVALIDARG;
    TS_CHECK_POINTER(pArgs->pStretches, "pArgs->pStretches");
    hr = CheckRenderRequest(pArgs);
    // A success code other than S_OK means that there is nothing to draw, and the caller sees
    // plain success.
    if (hr != S_OK)
        return SUCCEEDED(hr) ? S_OK : hr;
    return Render(pArgs);
}

// The channels' colours are normalised together, so that all visible channels at full intensity
// sum to 255 at most in every component. Every channel's table and line are gathered first; a
// missing stretch ends the call after the channels before it are drawn.
HRESULT CTrueColorScheme::Render(sAddToBitmapArgs* a)
{
    const bool allow = a->bAllowLimitIndicators != 0;
    // The block may hold fewer or more channels than the scheme. A negative size becomes 0, as the
    // cast for reserve below would make it enormous.
    LONG n = m_channelCount < a->dataSize[1] ? m_channelCount : a->dataSize[1];
    if (n < 0)
        n = 0;
    // c counts within the data block, c + first within the scheme and the stretches. With an
    // offset of 2, block channel 0 uses scheme channel 2 and stretch 2.
    const LONG first = a->dataFirstChannelOffset;

    DWORD sums[3] = {0, 0, 0};
    for (LONG c = 0; c < n; ++c) {
        CComPtr<IViewColorScheme> channel;
        // Channels past the end of the scheme fail here and are skipped: with 4 channels and an
        // offset of 3, c = 1 asks for channel 4.
        if (FAILED(GetViewColorScheme(a->viewIndex, c + first, &channel)) || !channel)
            continue;
        LONG visible = 0;
        channel->get_Visible(&visible);
        COLORREF colour = 0;
        if (!visible || FAILED(channel->get_Color(a, &colour)))
            continue;
        // A COLORREF has red in its lowest byte, so the sums are red, green and blue in that
        // order.
        sums[0] += colour & 0xFF;
        sums[1] += (colour >> 8) & 0xFF;
        sums[2] += (colour >> 16) & 0xFF;
    }
    DWORD largest = sums[0] > sums[1] ? sums[0] : sums[1];
    largest = largest > sums[2] ? largest : sums[2];
    // A red channel (255, 0, 0) and a yellow one (255, 255, 0) sum to 510, 255 and 0. The factor
    // is 2, and each channel's slope is halved.
    const double factor = largest / 255.0;

    std::vector<ChannelDraw> plans;
    plans.reserve(static_cast<size_t>(n));
    HRESULT result = S_OK;
    for (LONG c = 0; c < n; ++c) {
        // The request doubles as working state: the calls below receive it and can tell from it
        // which channel is meant.
        a->Channel = c;
        CComPtr<IViewColorScheme> channel;
        if (FAILED(GetViewColorScheme(a->viewIndex, c + first, &channel)) || !channel)
            continue;
        // Noted before the visibility test, so a hidden channel is in the list as well.
        if (a->pCookies)
            CookieListAppend(a->pCookies, channel.p);
        LONG visible = 0;
        channel->get_Visible(&visible);
        if (!visible)
            continue;
        CComPtr<IChannelStretch> stretch;
        a->pStretches->get_Item(c + first, &stretch);
        // Leaves the loop instead of returning, because the plans gathered so far still have to
        // reach DrawChannels.
        if (ReportPointerError(stretch.p, "pStretch", __FILE__, __LINE__)) {
            result = E_POINTER;
            break;
        }
        if (a->pCookies)
            CookieListAppend(a->pCookies, stretch.p);
        // Must be set before get_Lut, which reads the gamma from this stretch.
        a->pStretch = stretch;
        RGBQUAD* table = nullptr;
        double slope = 0, offset = 0;
        if (FAILED(channel->get_Lut(a, &table)) || !table ||
            FAILED(stretch->get_SlopeOffset(a, &slope, &offset)))
            continue;
        // Added once the table and the line are both at hand, so the list holds no half-filled
        // plan.
        ChannelDraw& plan = plans.emplace_back();
        plan.args = a;
        plan.channel = c;
        // Copied because the table belongs to the channel object, which may rebuild it at its next
        // get_Lut.
        std::memcpy(plan.colours, table, 256 * sizeof(RGBQUAD));
        // The extra entry is the complement of the brightest one, so that it stands out: a table
        // ending in red (255, 0, 0) gets cyan (0, 255, 255).
        plan.colours[256] = {BYTE(~table[255].rgbBlue), BYTE(~table[255].rgbGreen), BYTE(~table[255].rgbRed),
                             0};
        // The factor is 0 when the visible colours are all black. A slope of 0 then avoids the
        // division by zero.
        plan.slope = factor > 0 ? slope / factor : 0;
        plan.offset = offset;
        // Needs both the request's permission and the scheme's own setting.
        plan.overload = allow && m_overload;
        // Set on the block's last channel alone, so at most one plan carries it, and none if that
        // channel is hidden or skipped.
        plan.darkLevel = allow && m_darkLevel && c + 1 == n;
    }
    // After a full pass the request holds the channel count; after a missing stretch it still
    // names the channel that failed.
    if (SUCCEEDED(result))
        a->Channel = n;
    DrawChannels(plans.data(), plans.size(), false);
    return result;
}

} // namespace

// The classes above are in an unnamed namespace, so these functions are the way for other sources
// to create them.
HRESULT CreateTrueViewColorChannel(IUnknown* outer, REFIID iid, void** object)
{
    return CreateTintsetObject<CTrueViewColorChannel>(outer, iid, object);
}
HRESULT CreateTrueViewColorChannelCollection(IUnknown* outer, REFIID iid, void** object)
{
    return CreateTintsetObject<CTrueViewColorChannelCollection>(outer, iid, object);
}
HRESULT CreateTrueViewColorScheme(IUnknown* outer, REFIID iid, void** object)
{
    return CreateTintsetObject<CTrueViewColorScheme>(outer, iid, object);
}
HRESULT CreateTrueViewColorSchemeCollection(IUnknown* outer, REFIID iid, void** object)
{
    return CreateTintsetObject<CTrueViewColorSchemeCollection>(outer, iid, object);
}
HRESULT CreateTrueColorScheme(IUnknown* outer, REFIID iid, void** object)
{
    return CreateTintsetObject<CTrueColorScheme>(outer, iid, object);
}

} // namespace lw::tintset
