// The document's colour-scheme collection and the process-wide scheme library.

#include "TintsetClasses.h"
#include "TintsetDescriptions.h"
#include "TintsetLibrary.h"
#include "TintsetModule.h"

namespace lw::tintset
{
namespace
{

// Manages the colour schemes of a document and which of them is active in each view. Requests for
// drawing, visibility and view schemes pass through ActiveScheme, which turns the view index into
// an entry of m_active and that entry into a scheme, and are then forwarded to it. Channel count,
// view count and the two indicators are stored here and passed on to the schemes when they change.
// The library class at the end builds new collections from clones of its own schemes.
class CColorSchemeCollection
    : public CTintsetRoot,
      public CCollectionT<IColorSchemeCollection, IColorScheme, &IID_IEnumColorScheme>
{
  public:
    BEGIN_COM_MAP(CColorSchemeCollection)
    COM_INTERFACE_ENTRY(IColorSchemeCollection)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    STDMETHOD(AddItem)(IColorScheme* newVal) override
    {
        TS_CHECK_POINTER(newVal, "newVal");
        if (Size() >= kMaxCount)
            return E_OUTOFMEMORY;
        // A newcomer has to learn the counts here, because put_ChannelCount and put_ViewCount
        // return early unless the number grows and would not reach it later.
        newVal->put_ChannelCount(m_channelCount);
        newVal->put_ViewCount(m_viewCount);
        m_coll.emplace_back(newVal);
        return S_OK;
    }
    STDMETHOD(get_ActiveColorSchemeIndex)(LONG viewIndex, LONG* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        LONG view = 0;
        if (!ViewOf(viewIndex, &view))
            return E_UNEXPECTED;
        *pVal = m_active[view];
        return S_OK;
    }
    STDMETHOD(put_ActiveColorSchemeIndex)(LONG viewIndex, LONG newVal) override
    {
        // The index must name an existing entry, so an empty collection rejects every value. While
        // the active scheme is shared, the choice for whichever view lands in entry 0.
        if (newVal < 0 || newVal >= Size())
            return E_UNEXPECTED;
        LONG view = 0;
        if (!ViewOf(viewIndex, &view))
            return E_UNEXPECTED;
        m_active[view] = newVal;
        return S_OK;
    }
    STDMETHOD(AddToBitmap)(sAddToBitmapArgs* pArgs) override
    {
        TS_CHECK_POINTER(pArgs, "pArgs");
        IColorScheme* scheme = nullptr;
        // Fails for a view without an entry in m_active and also when the active entry holds no
        // scheme.
        if (!ActiveScheme(pArgs->viewIndex, &scheme))
            return E_UNEXPECTED;
        // The cookie list is optional. The collection and the scheme are appended before the
        // scheme draws, so they stand ahead of whatever is appended during that call.
        if (pArgs->pCookies) {
            CookieListAppend(pArgs->pCookies, static_cast<IColorSchemeCollection*>(this));
            CookieListAppend(pArgs->pCookies, scheme);
        }
        return scheme->AddToBitmap(pArgs);
    }
    STDMETHOD(Clone)(IColorSchemeCollection** pVal) override;
    STDMETHOD(put_ChannelCount)(LONG newVal) override
    {
        if (newVal < 0 || newVal > kMaxCount)
            return E_INVALIDARG;
        // The count can only grow; an equal or smaller number is accepted without effect.
        if (newVal <= m_channelCount)
            return S_OK;
        for (auto& scheme : m_coll)
            if (scheme)
                scheme->put_ChannelCount(newVal);
        m_channelCount = newVal;
        return S_OK;
    }
    STDMETHOD(get_ChannelCount)(LONG* pVal) override { return Read(pVal, m_channelCount); }
    STDMETHOD(get_ViewCount)(LONG* pVal) override { return Read(pVal, m_viewCount); }
    STDMETHOD(put_ViewCount)(LONG newVal) override
    {
        if (newVal > kMaxCount)
            return E_INVALIDARG;
        // m_viewCount starts at 0 and does not shrink, so negative numbers end here as well and
        // the cast to size_t below sees a positive value.
        if (newVal <= m_viewCount)
            return S_OK;
        for (auto& scheme : m_coll)
            if (scheme)
                scheme->put_ViewCount(newVal);
        // m_active already holds one entry at the start, so a count of 1 adds nothing and a count
        // of 3 adds two. Added views begin with scheme 0, and existing choices are kept.
        if (static_cast<size_t>(newVal) > m_active.size())
            m_active.resize(static_cast<size_t>(newVal), 0);
        m_viewCount = newVal;
        return S_OK;
    }
    STDMETHOD(CreateControl)(LONG_PTR hParent, IDispatch** ppCtrl) override
    {
        TS_CHECK_POINTER(ppCtrl, "ppCtrl");
        *ppCtrl = nullptr;
        CComPtr<IDispatch> dialog;
        // Any dialog type other than 0 selects the first of the two creation functions.
        HRESULT hr = CreateDialogObject(m_dialogType ? "CreateSchemeTDDlg" : "CreateSchemeDlg", &dialog);
        if (FAILED(hr))
            return hr;
        CComPtr<ITintsetPage> page;
        // A dialog without ITintsetPage is still returned, just without a window and schemes from
        // here. With it, the window is created before the schemes are handed over. The caller
        // receives the reference given up by Detach.
        if (SUCCEEDED(dialog->QueryInterface(IID_ITintsetPage, reinterpret_cast<void**>(&page))) && page) {
            page->CreateDialog(reinterpret_cast<HWND>(hParent));
            page->SetColorSchemes(static_cast<IColorSchemeCollection*>(this));
        }
        *ppCtrl = dialog.Detach();
        return S_OK;
    }
    STDMETHOD(GetViewColorScheme)(LONG iViewIndex, LONG iChannelIndex, IViewColorScheme** pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = nullptr;
        IColorScheme* scheme = nullptr;
        LONG view = 0;
        if (!ActiveScheme(iViewIndex, &scheme, &view))
            return E_UNEXPECTED;
        // Passes on the index worked out by ViewOf, not the caller's, so that views sharing the
        // active scheme also get the same view scheme.
        return scheme->GetViewColorScheme(view, iChannelIndex, pVal);
    }
    STDMETHOD(get_ShareActiveScheme)(ColorSchemeShareOptions* pVal) override
    {
        return Read(pVal, m_shareActive);
    }
    STDMETHOD(put_ShareActiveScheme)(ColorSchemeShareOptions newVal) override
    {
        // The entries in m_active stay as they are, so going back to NoShareColorScheme brings
        // back the separate choices of the views. Entry 0 then holds whatever was chosen last
        // while sharing.
        m_shareActive = newVal;
        return S_OK;
    }
    STDMETHOD(get_ShareChannelStretch)(ColorSchemeShareOptions* pVal) override
    {
        return Read(pVal, m_shareStretch);
    }
    STDMETHOD(put_ShareChannelStretch)(ColorSchemeShareOptions newVal) override
    {
        m_shareStretch = newVal;
        return S_OK;
    }
    STDMETHOD(get_Visible)(LONG iViewIndex, LONG iChannel, LONG* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        IColorScheme* scheme = nullptr;
        LONG view = 0;
        if (!ActiveScheme(iViewIndex, &scheme, &view))
            return E_UNEXPECTED;
        return scheme->get_Visible(view, iChannel, pVal);
    }
    STDMETHOD(put_Visible)(LONG iViewIndex, LONG iChannel, LONG newVal) override
    {
        IColorScheme* scheme = nullptr;
        LONG view = 0;
        if (!ActiveScheme(iViewIndex, &scheme, &view))
            return E_UNEXPECTED;
        return scheme->put_Visible(view, iChannel, newVal);
    }
    STDMETHOD(get_OverloadIndicator)(VARIANT_BOOL* pVal) override { return Read(pVal, m_overload); }
    STDMETHOD(put_OverloadIndicator)(VARIANT_BOOL newVal) override
    {
        // The normalised value is stored and the same value goes to the schemes, so both sides
        // hold one form of true.
        m_overload = NormalisedBool(newVal);
        for (auto& scheme : m_coll)
            if (scheme)
                scheme->put_OverloadIndicator(m_overload);
        return S_OK;
    }
    STDMETHOD(FindColorScheme)(const IID* riid, IUnknown** pVal) override
    {
        if (!pVal)
            return E_POINTER;
        *pVal = nullptr;
        if (!riid)
            return E_INVALIDARG;
        // Returns the first scheme that supports the requested interface. QueryInterface has added
        // a reference, which the caller must release.
        for (auto& scheme : m_coll)
            if (scheme && SUCCEEDED(scheme->QueryInterface(*riid, reinterpret_cast<void**>(pVal))) && *pVal)
                return S_OK;
        *pVal = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD(ColorSchemeIndex)(IColorScheme* cs, LONG* pVal) override
    {
        if (!pVal)
            return E_POINTER;
        *pVal = -1;
        // If the same scheme is held twice, the lower index is returned. Without a match the index
        // stays -1.
        for (LONG i = 0; i < Size(); ++i)
            if (SameObject(At(i), cs)) {
                *pVal = i;
                return S_OK;
            }
        return E_FAIL;
    }
    STDMETHOD(get_ActiveColorScheme)(LONG viewIndex, IColorScheme** pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = nullptr;
        LONG view = 0;
        if (!ViewOf(viewIndex, &view))
            return E_UNEXPECTED;
        // Goes through get_Item with the stored index, unlike ActiveScheme, which hands out a
        // pointer without a reference of its own.
        return get_Item(m_active[view], pVal);
    }
    STDMETHOD(FindColorSchemeById)(BSTR szId, LONG* pVal) override
    {
        if (!pVal)
            return E_POINTER;
        *pVal = -1;
        if (!szId)
            return E_INVALIDARG;
        for (LONG i = 0; i < Size(); ++i) {
            IColorScheme* scheme = At(i);
            // Declared inside the loop so that each pass starts with an empty string; the address
            // of a filled CComBSTR must not be passed as an output, or its old text would leak.
            CComBSTR id;
            if (!scheme || FAILED(scheme->get_Identifier(&id)) || !id)
                continue;
            if (SameText(id, szId)) {
                *pVal = i;
                return S_OK;
            }
        }
        // Here this code means that no identifier matched; schemes without an identifier were
        // skipped.
        return E_NOINTERFACE;
    }
    STDMETHOD(get_DarkLevelIndicator)(VARIANT_BOOL* pVal) override { return Read(pVal, m_darkLevel); }
    STDMETHOD(put_DarkLevelIndicator)(VARIANT_BOOL newVal) override
    {
        m_darkLevel = NormalisedBool(newVal);
        for (auto& scheme : m_coll)
            if (scheme)
                scheme->put_DarkLevelIndicator(m_darkLevel);
        return S_OK;
    }
    STDMETHOD(get_DialogType)(LONG* pVal) override { return Read(pVal, m_dialogType); }
    STDMETHOD(put_DialogType)(LONG newVal) override
    {
        // Takes effect at the next CreateControl; a dialog that is already open is not touched.
        m_dialogType = newVal;
        return S_OK;
    }

  private:
    // V is deduced from both arguments, so the member must have exactly the type the output
    // pointer points to.
    template <class V> static HRESULT Read(V* pVal, V value)
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = value;
        return S_OK;
    }
    // The view index rule: negative, or any index while the active scheme is shared, is view 0.
    bool ViewOf(LONG viewIndex, LONG* view) const
    {
        *view = (viewIndex < 0 || m_shareActive != NoShareColorScheme) ? 0 : viewIndex;
        return static_cast<size_t>(*view) < m_active.size();
    }
    // Yields a borrowed pointer that is good as long as the collection holds the scheme. The
    // optional view receives the index after the sharing rule, for calls that go on to the scheme.
    bool ActiveScheme(LONG viewIndex, IColorScheme** scheme, LONG* view = nullptr) const
    {
        LONG v = 0;
        if (!ViewOf(viewIndex, &v))
            return false;
        LONG index = m_active[v];
        *scheme = At(index);
        if (view)
            *view = v;
        return *scheme != nullptr;
    }

    // One entry from the start lets view 0 work before put_ViewCount has been called.
    std::vector<LONG> m_active{0};
    LONG m_channelCount = 0;
    LONG m_viewCount = 0;
    ColorSchemeShareOptions m_shareActive = NoShareColorScheme;
    ColorSchemeShareOptions m_shareStretch = DocumentShareColorScheme;
    VARIANT_BOOL m_overload = VARIANT_FALSE;
    VARIANT_BOOL m_darkLevel = VARIANT_FALSE;
    LONG m_dialogType = 0;
};

STDMETHODIMP CColorSchemeCollection::Clone(IColorSchemeCollection** pVal)
{
    TS_CHECK_POINTER(pVal, "pVal");
    *pVal = nullptr;
    CComPtr<IColorSchemeCollection> clone;
    CreateServerObject(CLSID_ColorSchemeCollection, &clone);
    TS_CHECK_POINTER(clone.p, "*pVal");
    clone->put_Count(Size());
    // The clone is given the schemes themselves, not copies of them, in contrast to
    // GetDefaultColorSchemeCollection.
    for (LONG i = 0; i < Size(); ++i)
        clone->put_Item(i, At(i));
    // The counts follow the items so that the calls reach the schemes already in place.
    clone->put_ChannelCount(m_channelCount);
    clone->put_ViewCount(m_viewCount);
    // Sharing has to be off while the choices are copied. Otherwise each call would write entry 0,
    // and choices {2, 1} would end as 1 in entry 0. The real option is set after the loop. The
    // items and the view count must be in place by now, since put_ActiveColorSchemeIndex checks
    // both.
    clone->put_ShareActiveScheme(NoShareColorScheme);
    for (LONG v = 0; v < m_viewCount && static_cast<size_t>(v) < m_active.size(); ++v)
        clone->put_ActiveColorSchemeIndex(v, m_active[v]);
    clone->put_ShareActiveScheme(m_shareActive);
    clone->put_OverloadIndicator(m_overload);
    clone->put_DarkLevelIndicator(m_darkLevel);
    *pVal = clone.Detach();
    return S_OK;
}

class CColorSchemeLibrary : public CTintsetRoot,
                            public CCollectionT<IColorSchemeLibrary, IColorScheme, &IID_IEnumColorScheme>
{
  public:
    BEGIN_COM_MAP(CColorSchemeLibrary)
    COM_INTERFACE_ENTRY(IColorSchemeLibrary)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    STDMETHOD(GetDefaultColorSchemeCollection)(IColorSchemeCollection** pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = nullptr;
        CreateServerObject(CLSID_ColorSchemeCollection, pVal);
        TS_CHECK_POINTER(*pVal, "*pVal");
        (*pVal)->put_Count(Size());
        // Each caller gets its own clones, so changes to a document's schemes do not reach the
        // library. An entry without a scheme is passed on as null.
        for (LONG i = 0; i < Size(); ++i) {
            CComPtr<IColorScheme> clone;
            if (At(i))
                At(i)->Clone(&clone);
            (*pVal)->put_Item(i, clone);
        }
        return S_OK;
    }
};

} // namespace

HRESULT CreateColorSchemeCollection(IUnknown* outer, REFIID iid, void** object)
{
    return CreateTintsetObject<CColorSchemeCollection>(outer, iid, object);
}

// Hands out the factory's one instance, where the collection above has a creation function that
// makes a new object per call.
IClassFactory* ColorSchemeLibraryFactory()
{
    return &CLibraryFactory<CColorSchemeLibrary>::Instance();
}

} // namespace lw::tintset
