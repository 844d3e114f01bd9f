#pragma once
// What every scheme kind shares: name and identifier, the channel and view counts, the share option
// and the two indicator flags, and ViewCount put through the kind's AddView.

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

} // namespace lw::tintset
