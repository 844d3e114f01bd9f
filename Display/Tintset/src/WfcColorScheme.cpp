// The weighted false-colour scheme: a colour channel picks hue and saturation through a map, an
// intensity channel the brightness.

#include "SchemeBase.h"
#include "TintsetClasses.h"
#include "TintsetDescriptions.h"
#include "TintsetModule.h"
#include "WfcKernels.h"

namespace lw::tintset
{
namespace
{

// Both ends of a stretch's line are scaled from the 256 display levels to the 32 table levels.
constexpr double kLevelScale = 0.125;

// Each view names two channels, one for colour and one for intensity, and a drawing call combines
// exactly those two. The first view is given m_map and later ones start as clones of an existing
// view. AddToBitmap gathers the view's table and a line from each of the two stretches into one
// WfcDraw and passes it to the kernel.
class CWfcColorScheme : public CColorSchemeBase<IWfcColorScheme>
{
  public:
    BEGIN_COM_MAP(CWfcColorScheme)
    COM_INTERFACE_ENTRY(IWfcColorScheme)
    COM_INTERFACE_ENTRY(IColorScheme)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    CWfcColorScheme() : CColorSchemeBase("Weigted False Color Display", "wfc", "AddView()") {}

    HRESULT FinalConstruct()
    {
        // Yields the collection for callers and its inner list, through which this class works.
        HRESULT hr = CreateWfcViewColorSchemeList(&m_viewsCollection, &m_views);
        if (FAILED(hr))
            return hr;
        IClassFactory* factory = ServerClassFactory(CLSID_SingleChannelColorMapLibrary);
        TS_CHECK_POINTER(factory, "pCf");
        CComPtr<ISingleChannelColorMapLibrary> library;
        factory->CreateInstance(nullptr, IID_ISingleChannelColorMapLibrary,
                                reinterpret_cast<void**>(&library));
        TS_CHECK_POINTER(library.p, "pLib");
        // The index stays -1 unless the search sets it. The result of get_Item then decides
        // whether the scheme can be constructed.
        LONG index = -1;
        library->FindItemByName(CComBSTR("false-color"), &index);
        return library->get_Item(index, &m_map);
    }

    STDMETHOD(put_ChannelCount)(LONG newVal) override
    {
        if (newVal < 0)
            return E_INVALIDARG;
        for (LONG v = 0; v < m_views->Size(); ++v) {
            IWfcViewColorScheme* view = m_views->At(v);
            TS_CHECK_POINTER(view, "psvcs");
            LONG channel = 0;
            view->get_Channel(&channel);
            // A view on a channel that no longer exists moves to the last one: with a new count of
            // 3, a view on channel 5 goes to channel 2.
            if (channel >= newVal)
                view->put_Channel(newVal - 1);
        }
        m_channelCount = newVal;
        return S_OK;
    }
    STDMETHOD(AddView)(LONG iTemplateViewIndex, LONG* iNewViewIndex) override;
    STDMETHOD(GetViewColorScheme)(LONG iViewIndex, LONG iChannelIndex, IViewColorScheme** pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = nullptr;
        IWfcViewColorScheme* view = nullptr;
        LONG colour = 0, intensity = 0;
        HRESULT hr = ViewAt(iViewIndex, &view, &colour, &intensity);
        if (FAILED(hr))
            return hr;
        // A negative index means the intensity channel. One object serves both channels of a view:
        // with colour 1 and intensity 0, indexes 0 and 1 return the same view scheme and 2 gives
        // E_FAIL.
        const LONG channel = iChannelIndex < 0 ? intensity : iChannelIndex;
        if (channel != colour && channel != intensity)
            return E_FAIL;
        return view->QueryInterface(IID_IViewColorScheme, reinterpret_cast<void**>(pVal));
    }
    STDMETHOD(AddToBitmap)(sAddToBitmapArgs* pArgs) override;
    STDMETHOD(CreateControl)(LONG_PTR hParent, IDispatch** ppCtrl) override
    {
        return CreateSchemeControl("CreateWfcColorDlg", hParent, static_cast<IWfcColorScheme*>(this), ppCtrl);
    }
    STDMETHOD(Clone)(IColorScheme** ppVal) override { return CloneName(CLSID_WfcColorScheme, ppVal); }
    // Visibility is not stored but derived: a channel counts as visible when it is one of the
    // view's two.
    STDMETHOD(get_Visible)(LONG iViewIndex, LONG iChannel, LONG* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        IWfcViewColorScheme* view = nullptr;
        LONG colour = 0, intensity = 0;
        HRESULT hr = ViewAt(iViewIndex, &view, &colour, &intensity);
        if (FAILED(hr))
            return hr;
        *pVal = iChannel == colour || iChannel == intensity ? 1 : 0;
        return S_OK;
    }
    // A channel cannot be hidden here: showing one makes it the intensity channel.
    STDMETHOD(put_Visible)(LONG iViewIndex, LONG iChannel, LONG newVal) override
    {
        IWfcViewColorScheme* view = nullptr;
        LONG colour = 0, intensity = 0;
        HRESULT hr = ViewAt(iViewIndex, &view, &colour, &intensity);
        if (FAILED(hr))
            return hr;
        // Refusing the colour channel keeps one channel from taking both roles through this call.
        // The former intensity channel stops being visible once it is replaced.
        if (!newVal || iChannel == colour)
            return E_INVALIDARG;
        return view->put_IntensityChannel(iChannel);
    }
    // The indicators are not supported in this scheme, and AddToBitmap passes no such setting to
    // its kernel.
    STDMETHOD(get_OverloadIndicator)(VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHOD(put_OverloadIndicator)(VARIANT_BOOL) override { return E_NOTIMPL; }
    STDMETHOD(get_DarkLevelIndicator)(VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHOD(put_DarkLevelIndicator)(VARIANT_BOOL) override { return E_NOTIMPL; }
    STDMETHOD(get_Colors)(LONG iViewIndex, LONG iFirstChannel, LONG iChannelCount, VARIANT* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        CComPtr<IViewColorScheme> view;
        // -1 selects the intensity channel, which passes the channel test whatever its number, so
        // the view index decides whether this succeeds.
        HRESULT hr = GetViewColorScheme(iViewIndex, -1, &view);
        if (FAILED(hr))
            return hr;
        return view->get_Colors(iFirstChannel, iChannelCount, pVal);
    }
    STDMETHOD(get_Views)(IWfcViewColorSchemeCollection** pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = m_viewsCollection;
        (*pVal)->AddRef();
        return S_OK;
    }
    STDMETHOD(get_Map)(ISingleChannelColorMap** pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = m_map;
        if (*pVal)
            (*pVal)->AddRef();
        return S_OK;
    }
    STDMETHOD(put_Map)(ISingleChannelColorMap* newVal) override;
    STDMETHOD(get_PrivateColorMapLibrary)(ISingleChannelColorMapCollection** pVal) override
    {
        return PrivateLibrary(m_privateLibrary, CLSID_SingleChannelColorMapCollection, pVal);
    }

  private:
    // The view scheme of a view and its two channels; E_INVALIDARG for a view index out of range.
    HRESULT ViewAt(LONG iViewIndex, IWfcViewColorScheme** view, LONG* colour, LONG* intensity)
    {
        // Unlike a channel index, a negative view index has no special meaning here.
        if (iViewIndex < 0 || iViewIndex >= m_views->Size())
            return E_INVALIDARG;
        *view = m_views->At(iViewIndex);
        TS_CHECK_POINTER(*view, "psvcs");
        (*view)->get_ColorChannel(colour);
        (*view)->get_IntensityChannel(intensity);
        return S_OK;
    }
    // The line of one stretch over its own limits, scaled to the table's levels.
    static HRESULT LevelLine(IChannelStretch* stretch, sAddToBitmapArgs* a, double* slope, double* offset)
    {
        // The limits go into the request because get_SlopeOffset receives nothing else. Each call
        // overwrites those of the one before.
        stretch->get_HigherLimit(&a->dataHigher);
        stretch->get_LowerLimit(&a->dataLower);
        // The line is for display levels, and the scaling that follows makes 8 of them share one
        // table level: a slope of 0.5 becomes 0.0625, and level 248 becomes 31.
        HRESULT hr = stretch->get_SlopeOffset(a, slope, offset);
        if (FAILED(hr))
            return hr;
        *slope *= kLevelScale;
        *offset *= kLevelScale;
        return S_OK;
    }

    CComPtr<IWfcViewColorSchemeCollection> m_viewsCollection;
    // Holds no reference of its own; it is valid as long as m_viewsCollection keeps the collection
    // alive.
    IWfcViewColorSchemeList* m_views = nullptr; // the collection's own list
    CComPtr<ISingleChannelColorMapCollection> m_privateLibrary;
    // The false-color map from the library until put_Map replaces it. AddView gives it to the
    // first view.
    CComPtr<ISingleChannelColorMap> m_map;
};

// Appends a view and reports its index. The first one is built new and ignores the template; after
// that a negative template means the last view, so with two views -1 clones view 1 and the new
// index is 2.
STDMETHODIMP CWfcColorScheme::AddView(LONG iTemplateViewIndex, LONG* iNewViewIndex)
{
    const LONG count = m_viewCount;
    if (count >= kMaxCount)
        return E_OUTOFMEMORY;
    if (count == 0) {
        HRESULT hr = m_views->PutCount(1);
        if (FAILED(hr))
            return hr;
        IWfcViewColorScheme* view = m_views->At(0);
        TS_CHECK_POINTER(view, "pvcsNew");
        TS_CHECK_POINTER(m_map.p, "m_pMap");
        // A new view needs a map before it can supply a table for drawing.
        view->put_Map(m_map);
    } else {
        IWfcViewColorScheme* templ = m_views->At(iTemplateViewIndex < 0 ? count - 1 : iTemplateViewIndex);
        TS_CHECK_POINTER(templ, "pvcsTemplate");
        CComPtr<IWfcViewColorScheme> clone;
        templ->Clone(&clone);
        TS_CHECK_POINTER(clone.p, "pvcsClone");
        HRESULT hr = m_views->AddItem(clone);
        if (FAILED(hr))
            return hr;
    }
    // The caller may pass null if the new index is of no interest.
    if (iNewViewIndex)
        *iNewViewIndex = count;
    // Raised last, so a failed clone or insertion leaves the count unchanged.
    m_viewCount = count + 1;
    return S_OK;
}

// Accepts a map from outside the shared library as well, but first adds it to the private library,
// so that such a map can be found there later.
STDMETHODIMP CWfcColorScheme::put_Map(ISingleChannelColorMap* newVal)
{
    TS_CHECK_POINTER(newVal, "newVal");
    IClassFactory* factory = ServerClassFactory(CLSID_SingleChannelColorMapLibrary);
    TS_CHECK_POINTER(factory, "pCf");
    CComPtr<ISingleChannelColorMapLibrary> library;
    factory->CreateInstance(nullptr, IID_ISingleChannelColorMapLibrary, reinterpret_cast<void**>(&library));
    TS_CHECK_POINTER(library.p, "pLib");
    bool shared = false;
    // No count is asked for: the loop ends at a match or at the first index that get_Item refuses.
    for (LONG i = 0; !shared; ++i) {
        CComPtr<ISingleChannelColorMap> item;
        if (FAILED(library->get_Item(i, &item)))
            break;
        shared = SameObject(item.p, newVal);
    }
    // A map already in the shared library is not added to the private one.
    if (!shared) {
        CComPtr<ISingleChannelColorMapCollection> privateLibrary;
        HRESULT hr = get_PrivateColorMapLibrary(&privateLibrary);
        if (FAILED(hr))
            return hr;
        privateLibrary->AddItem(newVal);
    }
    // Reached only when the private library, if needed, was available; an error before this keeps
    // the former map.
    m_map = newVal;
    return S_OK;
}

// The request's stretches and tables are gathered first; the bitmap is touched only when all of
// them answered. A bitmap of another size than the data plane shows the nearest samples.
STDMETHODIMP CWfcColorScheme::AddToBitmap(sAddToBitmapArgs* pArgs)
{
    TS_CHECK_POINTER(pArgs, "pArgs");
    HRESULT hr = NoteCookies(pArgs, {static_cast<IWfcColorScheme*>(this), pArgs->pStretches});
    if (FAILED(hr))
        return hr;
    if (pArgs->dataType < 2 || pArgs->dataType > 9)
        return E_INVALIDARG;
    TS_CHECK_POINTER(pArgs->pStretches, "pArgs->pStretches");
    IWfcViewColorScheme* view = nullptr;
    LONG c = 0, i = 0;
    hr = ViewAt(pArgs->viewIndex, &view, &c, &i);
    if (FAILED(hr))
        return hr;
    if (pArgs->pCookies)
        CookieListAppend(pArgs->pCookies, view);
    // The view's channel numbers are relative to the block, while stretches are indexed from the
    // first channel of the data: with an offset of 2, colour channel 1 uses stretch 3.
    const LONG first = pArgs->dataFirstChannelOffset;
    CComPtr<IChannelStretch> colourStretch, intensityStretch;
    pArgs->pStretches->get_Item(first + c, &colourStretch);
    TS_CHECK_POINTER(colourStretch.p, "pColorStretch");
    if (pArgs->pCookies)
        CookieListAppend(pArgs->pCookies, colourStretch.p);
    pArgs->pStretches->get_Item(first + i, &intensityStretch);
    TS_CHECK_POINTER(intensityStretch.p, "pIntensityStretch");
    if (pArgs->pCookies)
        CookieListAppend(pArgs->pCookies, intensityStretch.p);
    // Comes after the cookies, so the view and both stretches are listed even if there turns out
    // to be nothing to draw.
    hr = CheckRenderRequest(pArgs);
    if (hr != S_OK)
        return SUCCEEDED(hr) ? S_OK : hr;
    // The two channels must lie in the block the request names.
    if (c < 0 || c >= pArgs->dataSize[1] || i < 0 || i >= pArgs->dataSize[1])
        return E_INVALIDARG;
    // Both stretches must be in the request before get_LutEx, which gets the request as its only
    // input.
    pArgs->pStretch = colourStretch;
    pArgs->pStretch2 = intensityStretch;

    WfcDraw draw;
    draw.args = pArgs;
    draw.colourChannel = c;
    draw.intensityChannel = i;
    RGBQUAD* table = nullptr;
    view->get_LutEx(pArgs, &table);
    TS_CHECK_POINTER(table, "pLut");
    // Only the pointer is kept, so the view's table must stay unchanged until the drawing call
    // below returns.
    draw.table = table;
    // Colour goes first and intensity second. Both write their limits to the same request fields,
    // so the kernel receives the request with the intensity stretch's limits.
    hr = LevelLine(colourStretch, pArgs, &draw.colourSlope, &draw.colourOffset);
    if (FAILED(hr))
        return hr;
    hr = LevelLine(intensityStretch, pArgs, &draw.intensitySlope, &draw.intensityOffset);
    if (FAILED(hr))
        return hr;
    DrawWeightedFalseColour(draw);
    return S_OK;
}

} // namespace

HRESULT CreateWfcColorScheme(IUnknown* outer, REFIID iid, void** object)
{
    return CreateTintsetObject<CWfcColorScheme>(outer, iid, object);
}

} // namespace lw::tintset
