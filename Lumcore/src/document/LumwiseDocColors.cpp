// The document's colour-scheme and channel-stretch collections and the channel colours taken from
// them.

#include "LumwiseDoc.h"

#include "Tintset/Tintset.h"

// Keeps the document's two COM collections, colour schemes and channel stretches: it creates,
// sizes, hands out, replaces and releases them. Each member pointer owns one reference, and the
// getters add another for their caller. Installing new schemes also resets the views' colour
// setting, fetches the pseudo colours again into m_varPseudoColors and repaints the view bars, in
// that order.
void CLumwiseDoc::CreateStretchCollection()
{
    IChannelStretchCollection* stretches = nullptr;
    if (SUCCEEDED(::CoCreateInstance(CLSID_ChannelStretchCollection, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IChannelStretchCollection, reinterpret_cast<void**>(&stretches))))
        m_pStretches = stretches;
}

void CLumwiseDoc::ReleaseColorCollections()
{
    if (m_pColorSchemes)
        m_pColorSchemes->Release();
    // Nulling the pointer makes a second call harmless and lets the getters return null with S_OK.
    m_pColorSchemes = nullptr;
    if (m_pStretches)
        m_pStretches->Release();
    m_pStretches = nullptr;
}

void CLumwiseDoc::SizeColorCollections(bool schemes, bool stretches)
{
    const LONG channels = m_aSize[1];
    if (schemes && m_pColorSchemes) {
        m_pColorSchemes->put_ChannelCount(channels);
        m_pColorSchemes->put_ViewCount(GetViewCount());
    }
    if (stretches && m_pStretches)
        m_pStretches->put_Count(channels);
}

HRESULT CLumwiseDoc::get_ColorSchemes(IColorSchemeCollection** out)
{
    if (!out)
        return E_POINTER;
    *out = m_pColorSchemes;
    if (*out)
        (*out)->AddRef();
    return S_OK;
}

HRESULT CLumwiseDoc::get_ChannelStretches(IChannelStretchCollection** out)
{
    if (!out)
        return E_POINTER;
    *out = m_pStretches;
    if (*out)
        (*out)->AddRef();
    return S_OK;
}

HRESULT CLumwiseDoc::put_ChannelStretches(IChannelStretchCollection* stretches)
{
    if (!stretches)
        return E_POINTER;
    // The new reference is taken before the old one is dropped, so setting the collection already
    // held cannot destroy it.
    stretches->AddRef();
    if (m_pStretches)
        m_pStretches->Release();
    m_pStretches = stretches;
    SizeColorCollections(false, true);
    return S_OK;
}

HRESULT CLumwiseDoc::put_ColorSchemes(IColorSchemeCollection* schemes)
{
    if (schemes)
        schemes->AddRef();
    IColorSchemeCollection* old = m_pColorSchemes;
    m_pColorSchemes = schemes;
    if (old)
        old->Release();
    // Setting the same collection again keeps its counts, and a null one has nothing to size.
    if (schemes && schemes != old)
        SizeColorCollections(true, false);
    ForEachImageView([](lw::IImageView* view) {
        if (view->GetColorMode() != 24)
            view->SetColor(2);
    });
    GetPseudoColorsFromColorScheme();
    ForEachImageView([](lw::IImageView* view) { view->RepaintViewBar(); });
    return S_OK;
}

// Every early return comes before the VariantClear, so m_varPseudoColors then keeps its earlier
// value.
void CLumwiseDoc::GetPseudoColorsFromColorScheme()
{
    if (!m_pColorSchemes || GetViewCount() == 0)
        return;
    IUnknown* found = nullptr;
    if (FAILED(m_pColorSchemes->FindColorScheme(&IID_IMultiColorScheme, &found)) || !found)
        return;
    IMultiColorScheme* scheme = nullptr;
    const HRESULT hr = found->QueryInterface(IID_IMultiColorScheme, reinterpret_cast<void**>(&scheme));
    // The reference from the search can go, as a successful QueryInterface holds its own.
    found->Release();
    if (FAILED(hr) || !scheme)
        return;

    // A document sharing another's buffer shows a window of its channels: its first channel counts
    // the offsets of every link up to the root.
    LONG first = 0;
    // With an offset of 2 here and 3 in the owner, whose own owner is the root, first becomes 5. A
    // link without a layout adds 0.
    CLumwiseDoc* root = this;
    for (CLumwiseDoc* doc = this; doc->m_pBufferOwner; doc = doc->m_pBufferOwner) {
        SDataLayout* layout = nullptr;
        if (doc->m_pDataHolder && SUCCEEDED(doc->m_pDataHolder->GetLayout(&layout)) && layout)
            first += static_cast<LONG>(layout->axes[1].nFirst);
        root = doc->m_pBufferOwner;
    }
    ::VariantClear(&m_varPseudoColors);
    scheme->get_Colors(0, first, root->m_aSize[1], &m_varPseudoColors);
    scheme->Release();
}
