#pragma once
// What every scheme kind shares: name and identifier, the channel and view counts, the share option
// and the two indicator flags, and ViewCount put through the kind's AddView; and what the kinds'
// view channels, view schemes and views collections share.

#include "TintsetDescriptions.h"
#include "TintsetModule.h"

namespace lw::tintset
{

template <class Itf> class CColorSchemeBase : public CTintsetRoot, public lw::DispatchImpl<Itf>
{
  public:
    // addViewCall: the text a failing AddView of ViewCount put is reported with.
    CColorSchemeBase(const char* name, const char* identifier, const char* addViewCall)
        : m_name(name), m_identifier(identifier), m_addViewCall(addViewCall)
    {
    }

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
    STDMETHOD(get_Identifier)(BSTR* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        return CopyBstr(m_identifier, pVal);
    }
    STDMETHOD(put_Identifier)(BSTR newVal) override
    {
        m_identifier = newVal;
        return S_OK;
    }
    STDMETHOD(get_ChannelCount)(LONG* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = m_channelCount;
        return S_OK;
    }
    STDMETHOD(get_ViewCount)(LONG* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = m_viewCount;
        return S_OK;
    }
    // Counts the view the kind's AddView put at index count.
    HRESULT ViewAdded(LONG count, LONG* iNewViewIndex)
    {
        if (iNewViewIndex)
            *iNewViewIndex = count;
        m_viewCount = count + 1;
        return S_OK;
    }
    // Adds views until there are newVal; never removes one.
    STDMETHOD(put_ViewCount)(LONG newVal) override
    {
        if (newVal > kMaxCount)
            return E_INVALIDARG;
        while (m_viewCount < newVal) {
            HRESULT hr = this->AddView(-1, nullptr);
            if (FAILED(hr))
                return TS_REPORT_RESULT(hr, m_addViewCall);
        }
        return S_OK;
    }
    // The Visible property of the view channel GetViewColorScheme gives (the multi-channel kinds).
    STDMETHOD(get_Visible)(LONG iViewIndex, LONG iChannel, LONG* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        CComPtr<IViewColorScheme> channel;
        HRESULT hr = this->GetViewColorScheme(iViewIndex, iChannel, &channel);
        if (FAILED(hr))
            return hr;
        return channel->get_Visible(pVal);
    }
    STDMETHOD(put_Visible)(LONG iViewIndex, LONG iChannel, LONG newVal) override
    {
        CComPtr<IViewColorScheme> channel;
        HRESULT hr = this->GetViewColorScheme(iViewIndex, iChannel, &channel);
        if (FAILED(hr))
            return hr;
        return channel->put_Visible(newVal);
    }
    STDMETHOD(get_ShareColorMap)(ColorSchemeShareOptions* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = m_share;
        return S_OK;
    }
    STDMETHOD(put_ShareColorMap)(ColorSchemeShareOptions newVal) override
    {
        m_share = newVal;
        return S_OK;
    }
    STDMETHOD(get_OverloadIndicator)(VARIANT_BOOL* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = m_overload;
        return S_OK;
    }
    STDMETHOD(put_OverloadIndicator)(VARIANT_BOOL newVal) override
    {
        m_overload = NormalisedBool(newVal);
        return S_OK;
    }
    STDMETHOD(get_DarkLevelIndicator)(VARIANT_BOOL* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = m_darkLevel;
        return S_OK;
    }
    STDMETHOD(put_DarkLevelIndicator)(VARIANT_BOOL newVal) override
    {
        m_darkLevel = NormalisedBool(newVal);
        return S_OK;
    }

  protected:
    // A new scheme of class clsid that takes only this one's name.
    HRESULT CloneName(REFCLSID clsid, IColorScheme** ppVal)
    {
        TS_CHECK_POINTER(ppVal, "ppVal");
        *ppVal = nullptr;
        CComPtr<IColorScheme> clone;
        CreateServerObject(clsid, &clone);
        TS_CHECK_POINTER(clone.p, "pClone");
        clone->put_Name(m_name);
        *ppVal = clone.Detach();
        return S_OK;
    }
    // The scheme's private map library, made on first use.
    template <class Library>
    static HRESULT PrivateLibrary(CComPtr<Library>& library, REFCLSID clsid, Library** pVal)
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = nullptr;
        if (!library)
            CreateServerObject(clsid, &library);
        TS_CHECK_POINTER(library.p, "m_pPrivateMapLibrary");
        *pVal = library;
        (*pVal)->AddRef();
        return S_OK;
    }

    // Checks the request's cookie list and notes the given identities in it.
    static HRESULT NoteCookies(sAddToBitmapArgs* pArgs, std::initializer_list<const void*> identities)
    {
        sColorSchemeCookieList* list = pArgs->pCookies;
        if (!list)
            return S_OK;
        if (list->Count < 0 || list->size < list->Count || (list->size > 0 && !list->pCookies))
            return E_INVALIDARG;
        for (const void* identity : identities)
            CookieListAppend(list, identity);
        return S_OK;
    }

    CComBSTR m_name;
    CComBSTR m_identifier;
    LONG m_channelCount = 0;
    LONG m_viewCount = 0;
    ColorSchemeShareOptions m_share = NoShareColorScheme;
    VARIANT_BOOL m_overload = VARIANT_FALSE;
    VARIANT_BOOL m_darkLevel = VARIANT_FALSE;

  private:
    const char* m_addViewCall;
};

// A view scheme's visibility.
template <class Itf> class CViewVisibilityT : public CTintsetRoot, public lw::DispatchImpl<Itf>
{
  public:
    STDMETHOD(get_Visible)(LONG* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = m_visible;
        return S_OK;
    }
    STDMETHOD(put_Visible)(LONG newVal) override
    {
        m_visible = newVal ? 1 : 0;
        return S_OK;
    }

  protected:
    LONG m_visible = 1;
};

// A view scheme's visibility and the number of the channel it shows (initialChannel at first).
template <class Itf, LONG initialChannel> class CViewChannelNumberT : public CViewVisibilityT<Itf>
{
  public:
    STDMETHOD(get_Channel)(LONG* pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = m_channel;
        return S_OK;
    }
    STDMETHOD(put_Channel)(LONG newVal) override
    {
        m_channel = newVal;
        return S_OK;
    }

  protected:
    LONG m_channel = initialChannel;
};

// A view channel of the multi-channel kinds: no channel at first, and the scheme's map collection
// its map is taken from.
template <class Itf, class Maps, const CLSID* Clsid> class CViewChannelT : public CViewChannelNumberT<Itf, -1>
{
  public:
    STDMETHOD(Clone)(ISingleViewColorScheme** pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = nullptr;
        CComPtr<Itf> clone;
        CreateServerObject(*Clsid, &clone);
        TS_CHECK_POINTER(clone.p, "pClone");
        clone->put_Channel(this->m_channel);
        clone->put_Visible(this->m_visible);
        if (m_maps)
            clone->put_Maps(m_maps);
        *pVal = clone.Detach();
        return S_OK;
    }
    STDMETHOD(get_Maps)(Maps** pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = m_maps;
        if (*pVal)
            (*pVal)->AddRef();
        return S_OK;
    }
    STDMETHOD(put_Maps)(Maps* newVal) override
    {
        TS_CHECK_POINTER(newVal, "newVal");
        m_maps = newVal;
        return S_OK;
    }

  protected:
    CComPtr<Maps> m_maps;
};

// One view of a multi-channel kind: a channel list that only grows, new channels in their creation
// state; its clone holds clones of the channels.
template <class Itf, class Channel, const IID* EnumIid, const CLSID* ChannelClsid, const CLSID* Clsid>
class CViewChannelListT : public CTintsetRoot, public CCollectionT<Itf, Channel, EnumIid>
{
  public:
    STDMETHOD(put_Count)(LONG newVal) override
    {
        if (newVal > kMaxCount)
            return E_INVALIDARG;
        if (newVal <= this->Size())
            return S_OK;
        this->m_coll.reserve(static_cast<size_t>(newVal));
        while (this->Size() < newVal) {
            CComPtr<Channel> channel;
            if (FAILED(CreateServerObject(*ChannelClsid, &channel)))
                return E_OUTOFMEMORY;
            this->m_coll.emplace_back(channel);
        }
        return S_OK;
    }
    STDMETHOD(Clone)(Itf** pVal) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        *pVal = nullptr;
        CComPtr<Itf> clone;
        CreateServerObject(*Clsid, &clone);
        TS_CHECK_POINTER(clone.p, "pClone");
        clone->put_Count(this->Size());
        for (LONG i = 0; i < this->Size(); ++i) {
            TS_CHECK_POINTER(this->At(i), "m_coll.at(channel)");
            CComPtr<ISingleViewColorScheme> channelClone;
            this->At(i)->Clone(&channelClone);
            TS_CHECK_POINTER(channelClone.p, "pChannelClone");
            CComPtr<Channel> channel;
            channelClone->QueryInterface(QZ_UUIDOF(Channel), reinterpret_cast<void**>(&channel));
            TS_CHECK_POINTER(channel.p, "pMVCCClone");
            clone->put_Item(i, channel);
        }
        *pVal = clone.Detach();
        return S_OK;
    }
};

// A scheme's views, read-only through its interface and grown by the scheme. ReportNull: a null
// out-pointer is reported ("pVal") rather than only answered with E_POINTER.
template <class Itf, class View, const IID* EnumIid, const CLSID* ViewClsid, bool ReportNull = true>
class CViewSchemeListT : public CTintsetRoot, public lw::DispatchImpl<Itf>
{
  public:
    STDMETHOD(get_Item)(LONG index, View** pVal) override
    {
        if (NullOut(pVal))
            return E_POINTER;
        *pVal = nullptr;
        if (index < 0 || index >= Size())
            return E_FAIL;
        *pVal = At(index);
        if (*pVal)
            (*pVal)->AddRef();
        return S_OK;
    }
    STDMETHOD(get__NewEnum)(IUnknown** pVal) override
    {
        if (NullOut(pVal))
            return E_POINTER;
        *pVal = nullptr;
        using Enum = CEnumItems<View, EnumIid>;
        CComObject<Enum>* e = nullptr;
        HRESULT hr = CComObject<Enum>::CreateInstance(&e);
        if (FAILED(hr))
            return hr;
        e->Init(static_cast<Itf*>(this), &m_views, 0);
        return e->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(pVal));
    }
    STDMETHOD(get_Count)(LONG* pVal) override
    {
        if (NullOut(pVal))
            return E_POINTER;
        *pVal = Size();
        return S_OK;
    }

    // Appends new views without channels until there are n.
    HRESULT Grow(LONG n)
    {
        while (Size() < n) {
            CComPtr<View> view;
            HRESULT hr = CreateServerObject(*ViewClsid, &view);
            if (FAILED(hr))
                return hr;
            m_views.emplace_back(view);
        }
        return S_OK;
    }
    void Append(View* view) { m_views.emplace_back(view); }
    // Appends a clone of view index, the template of a new view.
    HRESULT AppendClone(LONG index)
    {
        View* templ = At(index);
        TS_CHECK_POINTER(templ, "pmvcsTemplate");
        CComPtr<View> clone;
        templ->Clone(&clone);
        TS_CHECK_POINTER(clone.p, "pmvcsClone");
        Append(clone);
        return S_OK;
    }
    HRESULT Remove(LONG index)
    {
        if (index < 0 || index >= Size())
            return E_INVALIDARG;
        m_views.erase(m_views.begin() + index);
        return S_OK;
    }
    LONG Size() const { return static_cast<LONG>(m_views.size()); }
    View* At(LONG index) const
    {
        return index >= 0 && index < Size() ? static_cast<View*>(m_views[size_t(index)]) : nullptr;
    }

  protected:
    static bool NullOut(const void* p)
    {
        if constexpr (ReportNull)
            return ReportPointerError(p, "pVal", __FILE__, __LINE__);
        else
            return !p;
    }

    std::vector<CComPtr<View>> m_views;
};

} // namespace lw::tintset
