// The view's colour state: the collections it hands out, the colour callbacks of the colour pages,
// dialogs and scripts, how a colour change travels to the other views, the best fit, the reset, the
// bright saturation fit, the colour-mode check and the related document's scheme.

#include "LumwiseView.h"
#include "SchemePages.h"
#include "ViewColor.h"
#include "ViewMessages.h"
#include "ViewPortHold.h"

#include "com/combstr.h"
#include "com/objbase.h"
#include "com/safearray.h"
#include "gdi/bitmap.h"
#include "mfc/CDocTemplate.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CPaintDC.h"
#include "mfc/CWinApp.h"
#include "res/resources.h"
#include "win32/module.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

namespace
{

// The colour objects named by posted change messages, with one reference per message still on
// its way: a receiver may use a key only while it is held here.
struct HeldKeys {
    // Guards counts. HoldKey, IsKeyHeld and DropKey each take it, and none calls into a COM object
    // while holding it.
    std::mutex lock;
    // Maps a pointer value to the number of its messages under way. DropKey erases an entry when
    // it reaches zero, so a missing entry and a count of zero mean the same.
    std::map<LONG_PTR, int> counts;
};

HeldKeys& Held()
{
    static HeldKeys held;
    return held;
}

// The key -1 stands for a change that concerns each view, and 0 for no object. Neither is a
// pointer, so neither may be referenced or released.
bool IsObjectKey(LONG_PTR key)
{
    return key != -1 && key != 0;
}

// Needs a live object, since it calls AddRef on it. The reference is taken before the count goes
// up, so a key that IsKeyHeld reports already has a reference behind it.
void HoldKey(LONG_PTR key)
{
    if (!IsObjectKey(key))
        return;
    reinterpret_cast<IUnknown*>(key)->AddRef();
    std::lock_guard<std::mutex> guard(Held().lock);
    ++Held().counts[key];
}

// Compares the number only and never touches the object, so it can be asked about a key whose
// object may already be gone.
bool IsKeyHeld(LONG_PTR key)
{
    std::lock_guard<std::mutex> guard(Held().lock);
    auto it = Held().counts.find(key);
    return it != Held().counts.end() && it->second > 0;
}

// Gives up the reference of one handled message.
void DropKey(LONG_PTR key)
{
    {
        std::lock_guard<std::mutex> guard(Held().lock);
        auto it = Held().counts.find(key);
        // A key that was never counted has no reference here to give up, so it must not reach
        // Release below.
        if (it == Held().counts.end())
            return;
        if (--it->second == 0)
            Held().counts.erase(it);
    }
    // Runs after the inner scope has given the lock back, because the last Release can destroy the
    // object and run its own code.
    reinterpret_cast<IUnknown*>(key)->Release();
}

// Every open image document: those of the application's templates, and the given ones.
template <class F> void ForEachOpenImageDoc(std::initializer_list<CLumwiseDoc*> also, F&& f)
{
    // The list is complete before the first call of f, so f never runs in the middle of a walk
    // through the template lists. The pointers are plain ones, so f must not close a document that
    // is still to come.
    std::vector<CLumwiseDoc*> docs;
    if (CWinApp* app = AfxGetApp()) {
        for (POSITION tp = app->GetFirstDocTemplatePosition(); tp;) {
            CDocTemplate* tmpl = app->GetNextDocTemplate(tp);
            for (POSITION dp = tmpl ? tmpl->GetFirstDocPosition() : nullptr; dp;) {
                if (auto* doc = dynamic_cast<CLumwiseDoc*>(tmpl->GetNextDoc(dp)))
                    docs.push_back(doc);
            }
        }
    }
    // A null entry is skipped and a document already found is not added again, so f sees each one
    // once. Callers can therefore pass a related document that may not exist.
    for (CLumwiseDoc* doc : also) {
        if (doc && std::find(docs.begin(), docs.end(), doc) == docs.end())
            docs.push_back(doc);
    }
    for (CLumwiseDoc* doc : docs)
        f(doc);
}

// Tells whether the view uses the object behind the key. It compares numbers only, so it works for
// a key that is not held.
bool HasCookie(const sColorSchemeCookieList& list, LONG_PTR key)
{
    for (LONG i = 0; i < list.Count && list.pCookies; ++i) {
        if (list.pCookies[i] == key)
            return true;
    }
    return false;
}

// The first scheme of the collection answering iid and its index, or -1.
LONG FindSchemeIndex(IColorSchemeCollection* schemes, REFIID iid)
{
    return CLumwiseView::FindColorScheme(schemes, iid);
}

// The same object behind two interfaces.
bool SameObject(IUnknown* a, IUnknown* b)
{
    IUnknown* ua = nullptr;
    IUnknown* ub = nullptr;
    // COM promises a stable pointer per object only for IID_IUnknown. Other interfaces of one
    // object may have different addresses, so a and b can't be compared directly.
    a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ua));
    b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ub));
    const bool same = ua && ua == ub;
    if (ua)
        ua->Release();
    if (ub)
        ub->Release();
    return same;
}

// The interface is only asked for and released at once, so the caller gets no reference. A null
// object, or success with a null pointer, counts as no.
bool Answers(IUnknown* object, REFIID iid)
{
    IUnknown* asked = nullptr;
    if (!object || FAILED(object->QueryInterface(iid, reinterpret_cast<void**>(&asked))) || !asked)
        return false;
    asked->Release();
    return true;
}

// Resets every stretch of the collection (or only the channel's); false when one is missing.
bool ResetStretches(IChannelStretchCollection* stretches, LONG channel, double dark = 0.0,
                    double saturation = 0.0)
{
    LONG count = 0;
    stretches->get_Count(&count);
    // A negative channel covers 0 to count - 1. Channel 2 gives first 2 and end 3, so exactly one
    // pass, and get_Item decides whether that channel exists.
    const LONG first = channel < 0 ? 0 : channel;
    const LONG end = channel < 0 ? count : channel + 1;
    for (LONG c = first; c < end; ++c) {
        IChannelStretch* stretch = nullptr;
        // Stops at the first missing stretch. Those before it have been reset already and stay so.
        if (FAILED(stretches->get_Item(c, &stretch)) || !stretch)
            return false;
        stretch->put_DarkLevel(dark);
        stretch->put_Saturation(saturation);
        stretch->put_Gamma(1.0);
        stretch->Release();
    }
    return true;
}

// Reads one metadata value as a double. Missing metadata, a failed lookup and a value that can't
// be converted all give 0.0, so the caller can't tell them from a stored zero.
double MetaValue(IMetaData* meta, LONG id, LONG dim, LONG sample)
{
    if (!meta)
        return 0.0;
    VARIANT v;
    ::VariantInit(&v);
    double result = 0.0;
    if (SUCCEEDED(meta->get_ValueByID(id, dim, sample, &v))) {
        VARIANT d;
        ::VariantInit(&d);
        if (SUCCEEDED(::VariantChangeType(&d, &v, 0, VT_R8)))
            result = d.dblVal;
        ::VariantClear(&d);
    }
    ::VariantClear(&v);
    return result;
}

} // namespace

// --- The collections ---

HRESULT CLumwiseView::get_ChannelStretches(int docIndex, IChannelStretchCollection** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    CLumwiseDoc* doc = GetDocument(docIndex);
    if (doc && doc->m_pColorSchemes) {
        // Preset to document sharing, so if the call fails without writing to it, the document's
        // collection is used.
        ColorSchemeShareOptions share = DocumentShareColorScheme;
        doc->m_pColorSchemes->get_ShareChannelStretch(&share);
        if (share == DocumentShareColorScheme)
            return doc->get_ChannelStretches(out);
    }
    *out = docIndex < 0 ? m_pStretches : m_pRelatedStretches;
    // The caller owns one reference and must release it. S_OK also comes back with a null
    // collection, so callers have to test the pointer and not the result.
    if (*out)
        (*out)->AddRef();
    return S_OK;
}

HRESULT CLumwiseView::put_ChannelStretches(int docIndex, IChannelStretchCollection* stretches)
{
    if (stretches) {
        // The new collection is referenced before the old one is released below. Setting the
        // collection that is already there would otherwise risk destroying it. Null simply clears
        // the member.
        stretches->AddRef();
        // Gives the collection one stretch per channel of the document, so that loops over the
        // channels find an item for each.
        if (CLumwiseDoc* doc = GetDocument(docIndex))
            stretches->put_Count(doc->m_aSize[1]);
    }
    IChannelStretchCollection*& member = docIndex < 0 ? m_pStretches : m_pRelatedStretches;
    if (member)
        member->Release();
    member = stretches;
    return S_OK;
}

HRESULT CLumwiseView::put_ColorSchemes(int docIndex, IColorSchemeCollection* schemes)
{
    CLumwiseDoc* doc = GetDocument(docIndex);
    if (!doc)
        return E_FAIL;
    return doc->put_ColorSchemes(schemes);
}

// --- The callbacks ---

LRESULT CLumwiseView::OnExternalColorCallback(WPARAM value, LPARAM code)
{
    const HINSTANCE previous = lw::GetCurrentResourceModule();
    // Resources are looked up in the module that contains GetScreenBitsPerPixel while the callback
    // runs. The previous module is put back after the catch, so a caught exception doesn't leave
    // the switch in place.
    lw::SetCurrentResourceModule(
        lw::GetModuleOfAddress(reinterpret_cast<const void*>(&GetScreenBitsPerPixel)));
    LRESULT result = 0;
    try {
        // Index -1 selects the main document here. The TD variant passes 0 for the related one.
        result = OnColorCallback(static_cast<LONG_PTR>(value), static_cast<long>(code), -1);
    }
    LUMDOC_CATCH_BOX("lumwiseviewcolor")
    lw::SetCurrentResourceModule(previous);
    return result;
}

LRESULT CLumwiseView::OnExternalColorCallbackTD(WPARAM value, LPARAM code)
{
    try {
        return OnColorCallback(static_cast<LONG_PTR>(value), static_cast<long>(code), 0);
    }
    LUMDOC_CATCH_BOX("lumwiseviewcolor")
    return 0;
}

// What value and the result mean depends on code: value may be an object key, a channel number, a
// percentage or a pointer to the caller's data, and the result a flag, an error code, a number or
// an address. Without a document the result is 0 for each code.
LRESULT CLumwiseView::OnColorCallback(LONG_PTR value, long code, int docIndex)
{
    CLumwiseDoc* doc = GetDocument(docIndex);
    if (!doc)
        return 0;
    const BOOL related = docIndex >= 0;
    // Only pages that have a window are refreshed, as UpdateData works on the page's controls.
    auto refreshPages = [&] {
        for (CSchemeHostPage* page : {static_cast<CSchemeHostPage*>(m_pColorSchemePage),
                                      static_cast<CSchemeHostPage*>(m_pTransmittedPage)}) {
            if (page && page->m_hWnd)
                page->UpdateData(FALSE);
        }
    };
    auto updateHosted = [&] {
        if (m_pColorSchemePage)
            m_pColorSchemePage->UpdateControls();
        if (m_pTransmittedPage)
            m_pTransmittedPage->UpdateControls();
    };
    switch (code) {
    case 0:
    case 1:
        SendColorChange(value, code, related);
        return 0;
    case 2:
    case 3: {
        IChannelStretchCollection* stretches = nullptr;
        get_ChannelStretches(docIndex, &stretches);
        if (!stretches)
            return 1;
        // Here value is a channel number, and -1 resets all stretches. A result of 1 tells the
        // caller that the collection or one of its stretches was missing; the limits are then left
        // alone.
        const bool complete = ResetStretches(stretches, static_cast<LONG>(value));
        stretches->Release();
        if (!complete)
            return 1;
        // Code 3 opens the range to the limits GetLimits reports, while code 2 narrows it to the
        // values found in the data.
        if (code == 3) {
            GetLimits(doc, doc->m_dLimitMin, doc->m_dLimitMax);
        } else {
            const double overallMin = doc->GetMin(), overallMax = doc->GetMax();
            double low = overallMin, high = overallMax;
            if (doc->m_dScale[1] == 0.0 && doc->m_pColorSchemes) {
                // Channels with explicit positions: the range of the visible ones.
                double vlow = overallMax, vhigh = overallMin;
                // vlow and vhigh start crossed over, so the first visible channel replaces both.
                // The flag keeps the crossed pair from being used when no channel is visible.
                bool any = false;
                // Each channel has two entries, the maximum at 2c and the minimum at 2c + 1. The
                // second condition stops at the last full pair. Visible channels with (200, 10)
                // and (150, 5) give the range 5 to 200.
                for (int c = 0; c < doc->m_aSize[1] && 2 * c + 1 < doc->m_aChannelMaxMin.GetSize(); ++c) {
                    LONG visible = 0;
                    doc->m_pColorSchemes->get_Visible(m_nColorSchemeViewIndex, c, &visible);
                    if (!visible)
                        continue;
                    any = true;
                    vhigh = std::max(vhigh, double(doc->m_aChannelMaxMin[2 * c]));
                    vlow = std::min(vlow, double(doc->m_aChannelMaxMin[2 * c + 1]));
                }
                // Without a visible channel the overall range stays.
                if (any) {
                    low = vlow;
                    high = vhigh;
                }
            }
            doc->m_dLimitMin = low;
            doc->m_dLimitMax = high;
        }
        // Keeps the range from being empty: 7 to 7 with a step of 1 becomes 7 to 8. Written as a
        // negation, so it also holds when a comparison with NaN fails.
        if (!(doc->m_dLimitMax > doc->m_dLimitMin))
            doc->m_dLimitMax = doc->m_dLimitMin + doc->m_dTypeStep;
        // Must come after the limits are final, because it copies them to the other documents that
        // use the same stretches.
        SyncChannelStretches(docIndex);
        return 0;
    }
    case 4:
        OnBestSaturation(docIndex);
        return 0;
    case 5: {
        // Works on the main document whatever docIndex says, since the pseudo colours are derived
        // from its scheme.
        CLumwiseDoc* main = GetDocument();
        main->GetPseudoColorsFromColorScheme();
        RepaintViewBar();
        IColorSchemeCollection* schemes = main->m_pColorSchemes;
        // Only documents that point to the very same scheme collection are told. The main document
        // is passed in so that it is reached even if no template lists it.
        ForEachOpenImageDoc({main}, [&](CLumwiseDoc* d) {
            if (d->m_pColorSchemes == schemes)
                d->m_bufRefList.OnMessage(brmColorChanged, reinterpret_cast<UINT_PTR>(d), 0);
        });
        return 0;
    }
    case 6:
        refreshPages();
        return 0;
    case 101:
        // Hands out the address inside the document, not a copy, so it is good only as long as the
        // document lives.
        return reinterpret_cast<LRESULT>(&doc->m_dLimitMin);
    case 102: {
        auto* range = reinterpret_cast<const double*>(value);
        if (!range)
            return E_POINTER;
        double min = 0, max = 0;
        GetLimits(doc, min, max);
        const double step = doc->m_dTypeStep > 0 ? doc->m_dTypeStep : 1.0;
        // NaN leaves that end open and takes the type's limit. Other values are brought inside the
        // limits, so with 0 to 255 a request of NaN to 300 becomes 0 to 255.
        double lo = std::isnan(range[0]) ? min : std::clamp(range[0], min, max);
        double hi = std::isnan(range[1]) ? max : std::clamp(range[1], min, max);
        // The range stays within the type's limits: an empty one at the top ends at the limit.
        if (!(hi > lo)) {
            // With limits 0 to 255 and a step of 1, a request of 40 to 40 becomes 40 to 41. A
            // request of 300 to 300 is first clamped to 255 to 255, has no room above, and becomes
            // 254 to 255.
            if (lo + step <= max) {
                hi = lo + step;
            } else {
                hi = max;
                lo = max - step;
            }
        }
        // An unchanged range sends nothing to this document's views, which spares them a needless
        // recalculation.
        if (lo != doc->m_dLimitMin || hi != doc->m_dLimitMax) {
            doc->m_dLimitMin = lo;
            doc->m_dLimitMax = hi;
            const UINT message = related ? lw::viewwnd::kColorChangedTD : lw::viewwnd::kColorChanged;
            // The key -1 names no object, so there is no reference to hold, and the receiving
            // views treat the change as theirs.
            doc->SendAllViews(message, static_cast<WPARAM>(-1), 0);
            // The main document's views also draw the related picture, so they need the message as
            // well.
            if (related)
                GetDocument()->SendAllViews(message, static_cast<WPARAM>(-1), 0);
            updateHosted();
        }
        IChannelStretchCollection* stretches = nullptr;
        get_ChannelStretches(docIndex, &stretches);
        // Other documents follow only if they have the same data type and the same stretch
        // collection, because the range is in values of that type. This also runs when the range
        // above was unchanged.
        ForEachOpenImageDoc({}, [&](CLumwiseDoc* other) {
            if (other == doc || other->m_nDataType != doc->m_nDataType || !stretches ||
                other->m_pStretches != stretches)
                return;
            other->m_dLimitMin = lo;
            other->m_dLimitMax = hi;
            other->SendAllViews(lw::viewwnd::kColorChanged, static_cast<WPARAM>(-1), 0);
        });
        if (stretches)
            stretches->Release();
        return 0;
    }
    case 103: {
        IChannelStretchCollection* shared = doc->m_pStretches;
        if (!doc->m_pColorSchemes || !shared)
            return 0;
        ColorSchemeShareOptions share = DocumentShareColorScheme;
        doc->m_pColorSchemes->get_ShareChannelStretch(&share);
        // Operation 1 makes each view that uses the collection copy the document's stretches into
        // its own. When the document's stretches are shared, the view's settings are first copied
        // the other way, into the document, and operation 0 only asks for an update.
        long operation = 1;
        if (share == DocumentShareColorScheme) {
            IChannelStretchCollection* own = docIndex < 0 ? m_pStretches : m_pRelatedStretches;
            if (!own)
                return 0;
            shared->CopyFrom(own);
            operation = 0;
        }
        SendColorChange(reinterpret_cast<LONG_PTR>(shared), operation, related);
        refreshPages();
        return 0;
    }
    case 104: {
        auto* range = reinterpret_cast<double*>(value);
        if (!range)
            return E_POINTER;
        GetLimits(doc, range[0], range[1]);
        return 0;
    }
    case 105: {
        auto* pair = reinterpret_cast<double*>(value);
        if (!pair)
            return E_POINTER;
        // The pair comes in as an index and a zero-based channel and goes out as position and
        // width. The metadata is asked with one-based channels, hence the + 1.
        const LONG i = static_cast<LONG>(pair[0]);
        const LONG n = static_cast<LONG>(pair[1]) + 1;
        const LONG channels = doc->m_aSize[1];
        IMetaData* meta = doc->m_pMetaData;
        const double at = MetaValue(meta, 4, i, n);
        double width = MetaValue(meta, 5, i, n);
        // Without a stored width it is estimated from the distance to the neighbours, the smaller
        // one for a channel in the middle. Positions 500, 510 and 530 give 10 for the second
        // channel and 20 for the third.
        if (!(width > 0) && channels > 1) {
            if (n > 1 && n < channels)
                width = std::min(std::fabs(at - MetaValue(meta, 4, i, n - 1)),
                                 std::fabs(MetaValue(meta, 4, i, n + 1) - at));
            else if (n == 1)
                width = std::fabs(MetaValue(meta, 4, i, 2) - at);
            else if (n == channels)
                width = std::fabs(at - MetaValue(meta, 4, i, n - 1));
        }
        // Reached with a single channel without a width, or with neighbours at the same position.
        // A width of 1 keeps the result positive.
        if (!(width > 0))
            width = 1.0;
        pair[0] = at;
        pair[1] = width;
        return 0;
    }
    case 106: {
        auto* out = reinterpret_cast<VARIANT*>(value);
        if (!out)
            return E_POINTER;
        ::VariantClear(out);
        if (doc->m_pMetaData)
            doc->m_pMetaData->get_ValueByID(6, 1, 0, out);
        SAFEARRAY* array = lw::VariantArray(out);
        LONG lower = 0, upper = -1;
        const bool filled = array && SUCCEEDED(::SafeArrayGetLBound(array, 1, &lower)) &&
                            SUCCEEDED(::SafeArrayGetUBound(array, 1, &upper)) && upper >= lower;
        // A document in "nm" keeps whatever the metadata gave, even nothing. Others without a
        // usable list get channel numbers starting at 1, so three channels give 1, 2, 3.
        if (doc->m_strUnit[1] != "nm" && !filled) {
            ::VariantClear(out);
            const LONG channels = std::max(doc->m_aSize[1], 0);
            SAFEARRAY* list = ::SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(channels));
            if (!list)
                return E_OUTOFMEMORY;
            for (LONG c = 0; c < channels; ++c) {
                LONG number = c + 1;
                ::SafeArrayPutElement(list, &c, &number);
            }
            out->vt = VT_ARRAY | VT_I4;
            // The array now belongs to the caller's VARIANT, and clearing that frees it.
            out->parray = list;
        }
        return 1;
    }
    case 107:
        return doc->m_strUnit[1] == "nm" ? 1 : 0;
    case 108: {
        const int channel = static_cast<int>(value);
        lw::CViewPortHold hold(this);
        if (m_pPort) {
            if (docIndex < 0) {
                m_pPort->SetPosition(1, channel, 0, -1);
                // Only the main document's channel is remembered as current. The related branch
                // moves its port and leaves m_current alone.
                m_current[1] = channel;
            } else if (m_pRelatedPort) {
                m_pRelatedPort->SetPosition(1, channel, 0, -1);
            }
        }
        hold.Release();
        Invalidate(FALSE);
        // Passing this leaves the present view out of the update, so it is invalidated separately
        // above.
        GetDocument()->UpdateAllViews(this);
        return 0;
    }
    case 109: {
        auto* mode = reinterpret_cast<int*>(value);
        if (!mode)
            return E_POINTER;
        *mode = m_nPort;
        return 0;
    }
    case 110:
        return m_current[1];
    case 200:
        // Comes in as a percentage: 50 is stored as 0.5.
        m_dAlpha = static_cast<double>(value) * 0.01;
        return 0;
    case 201:
        SetAlphaBlending(static_cast<int>(value));
        return 0;
    case 202:
        OnRelatedCurrent(4, static_cast<int>(value));
        return 0;
    case 203:
        SyncRelatedScheme(TRUE);
        refreshPages();
        return 0;
    case 205:
        m_nZTDStackMode = static_cast<int>(value);
        return 0;
    default:
        return 0;
    }
}

// Posts the change to each view of the open documents and returns before it is handled. The key's
// object may lose its other owners in the meantime, so each message carries its own reference;
// three views mean a count of three.
void CLumwiseView::SendColorChange(LONG_PTR key, long operation, BOOL related)
{
    const UINT message = related ? lw::viewwnd::kColorChangedTD : lw::viewwnd::kColorChanged;
    ForEachOpenImageDoc({GetDocument(), GetDocument(0)}, [&](CLumwiseDoc* doc) {
        // Keeps the document's view list from changing under the walk. Posting does not wait for
        // the receiver, so the lock is not held while the views do their work.
        CSemLock lock(doc->m_lockViews, CSemLock::eLockShared);
        for (POSITION pos = doc->GetFirstViewPosition(); pos;) {
            CView* view = doc->GetNextView(pos);
            if (!view || !view->GetSafeHwnd())
                continue;
            // The reference goes with the message: taken before it can be handled.
            HoldKey(key);
            // A message that was not queued will never reach a handler, so its reference is given
            // up here.
            if (!::PostMessageA(view->m_hWnd, message, static_cast<WPARAM>(key), operation) &&
                IsObjectKey(key))
                DropKey(key);
        }
    });
}

LRESULT CLumwiseView::OnColorChanged(WPARAM wKey, LPARAM operation)
{
    const auto key = static_cast<LONG_PTR>(wKey);
    // Read once at the start: it decides both whether the key may be used as a pointer and whether
    // a reference is dropped at the end. A key that is not held is only compared as a number.
    const bool held = IsObjectKey(key) && IsKeyHeld(key);
    try {
        if (operation == 0 || operation == 1) {
            const bool used = key == -1 || HasCookie(m_mainCookies, key);
            // The cast is right only for operation 1, so whoever sends that operation must pass a
            // stretch collection as the key. Operation 0 may name another kind of colour object.
            if (operation == 1 && used && held && m_pStretches && key != -1)
                m_pStretches->CopyFrom(reinterpret_cast<IChannelStretchCollection*>(key));
            if (operation == 1 || used)
                OnNewAnalog();
            if (m_hWnd)
                Invalidate(FALSE);
            if (m_pColorSchemePage)
                m_pColorSchemePage->UpdateControls();
            // The related picture follows the main scheme, so it is checked after each change,
            // even one of an object this view doesn't use.
            SyncRelatedScheme(TRUE);
        }
    }
    LUMDOC_CATCH_BOX("lumwiseviewcolor")
    if (held)
        DropKey(key);
    return 1;
}

// Counterpart for the related document, with its own cookies, stretches and page. Unlike the main
// handler it repaints only when the change concerns this view, and it doesn't start another scheme
// sync.
LRESULT CLumwiseView::OnColorChangedTD(WPARAM wKey, LPARAM operation)
{
    const auto key = static_cast<LONG_PTR>(wKey);
    const bool held = IsObjectKey(key) && IsKeyHeld(key);
    try {
        if (operation == 0 || operation == 1) {
            const bool used = key == -1 || HasCookie(m_relatedCookies, key);
            if (operation == 1 && used && held && m_pRelatedStretches && key != -1)
                m_pRelatedStretches->CopyFrom(reinterpret_cast<IChannelStretchCollection*>(key));
            if (operation == 1 || used) {
                OnNewAnalog();
                if (m_hWnd)
                    Invalidate(FALSE);
            }
            if (m_pTransmittedPage)
                m_pTransmittedPage->UpdateControls();
        }
    }
    LUMDOC_CATCH_BOX("lumwiseviewcolor")
    if (held)
        DropKey(key);
    return 1;
}

// Removes the colour messages still queued for this window and gives up their references, which no
// handler would do once the window is gone. It has to run while m_hWnd is valid, as nothing can be
// fetched without it.
void CLumwiseView::DropColorChanges()
{
    if (!m_hWnd)
        return;
    for (UINT message : {lw::viewwnd::kColorChanged, lw::viewwnd::kColorChangedTD}) {
        MSG msg;
        while (::PeekMessageA(&msg, m_hWnd, message, message, PM_REMOVE)) {
            const auto key = static_cast<LONG_PTR>(msg.wParam);
            if (IsObjectKey(key) && IsKeyHeld(key))
                DropKey(key);
        }
    }
}

void CLumwiseView::SyncChannelStretches(int docIndex)
{
    CLumwiseDoc* doc = GetDocument(docIndex);
    if (!doc)
        return;
    IChannelStretchCollection* stretches = nullptr;
    get_ChannelStretches(docIndex, &stretches);
    if (stretches) {
        // The document itself is skipped because it already has the limits. The others are matched
        // by data type and by the same collection object.
        ForEachOpenImageDoc({}, [&](CLumwiseDoc* other) {
            if (other == doc || other->m_nDataType != doc->m_nDataType || other->m_pStretches != stretches)
                return;
            other->m_dLimitMin = doc->m_dLimitMin;
            other->m_dLimitMax = doc->m_dLimitMax;
            other->SendAllViews(lw::viewwnd::kColorChanged, static_cast<WPARAM>(-1), 0);
        });
        stretches->Release();
    }
    // Code 0 only posts the change, so this doesn't come back here when called from codes 2 and 3.
    OnColorCallback(reinterpret_cast<LONG_PTR>(doc->m_pStretches), 0, docIndex);
}

// --- Fits ---

LRESULT CLumwiseView::OnBestColorFit(WPARAM, LPARAM)
{
    try {
        // The page's own fit goes first, because the saturation fit then measures the picture
        // drawn with its result.
        ColorPage()->OnBestFit();
        OnBestSaturation();
    }
    LUMDOC_CATCH_BOX("lumwiseviewcolor")
    return 0;
}

void CLumwiseView::OnBestSaturation()
{
    OnBestSaturation(-1);
    if (m_pRelatedPort && m_nAlphaState != 1)
        OnBestSaturation(0);
}

// Fits the stretches to what is seen: it resets them, draws the port into a bitmap, counts the
// colour bytes and sets the saturation so that only a few bytes lie above it. The related document
// also gets a dark level.
void CLumwiseView::OnBestSaturation(int docIndex)
{
    // The graph modes are not measured from a drawn picture. Callback 2 resets all stretches and
    // takes the range from the data instead.
    if (m_nPort == vpm1DGraph || m_nPort == vpmMultiLines) {
        OnColorCallback(-1, 2, docIndex);
        return;
    }
    IChannelStretchCollection* stretches = nullptr;
    get_ChannelStretches(docIndex, &stretches);
    if (!stretches)
        return;
    // Gives the collection back on each of the return paths below.
    struct Release {
        IChannelStretchCollection* p;
        ~Release() { p->Release(); }
    } release{stretches};
    // The picture has to be drawn with neutral stretches, or the histogram would measure the
    // result of the previous fit.
    if (!ResetStretches(stretches, -1))
        return;
    CViewPort* port = docIndex < 0 ? m_pPort : m_pRelatedPort;
    CRect client;
    GetClientRect(&client);
    const int width = client.Width(), height = client.Height();
    uint32_t histogram[256] = {};
    if (port && width > 0 && height > 0 && m_hWnd) {
        CClientDC screen(this);
        CDC memory;
        CBitmap bitmap;
        // The bitmap is made to match the screen and not the memory context, which starts with a
        // monochrome bitmap and would yield another one.
        if (memory.CreateCompatibleDC(&screen) && bitmap.CreateCompatibleBitmap(&screen, width, height)) {
            CBitmap* old = memory.SelectObject(&bitmap);
            memory.FillSolidRect(&client, RGB(0, 0, 0));
            lw::CViewPortHold hold(this);
            // The port draws in the view's own layout: the related picture is the related port's.
            const int channel = m_current[1];
            // The related port is drawn with channel 0 as the current one. The view's own channel
            // is put back right after drawing.
            if (docIndex >= 0)
                m_current[1] = 0;
            port->Draw(&memory, docIndex >= 0 ? TRUE : FALSE);
            m_current[1] = channel;
            hold.Release();
            // GetDIBits requires that the bitmap is not selected into a device context, so it is
            // taken out first.
            memory.SelectObject(old);
            BITMAPINFO bi{};
            bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            bi.bmiHeader.biWidth = width;
            bi.bmiHeader.biHeight = height;
            bi.bmiHeader.biPlanes = 1;
            bi.bmiHeader.biBitCount = 24;
            bi.bmiHeader.biCompression = BI_RGB;
            // Bitmap rows are padded to a multiple of four bytes: 101 pixels need 303 bytes and
            // take 304. The counting loop stops at width * 3, so the padding doesn't enter the
            // histogram.
            const size_t row = (size_t(width) * 3 + 3) & ~size_t(3);
            std::vector<BYTE> bits(row * height);
            if (::GetDIBits(screen, static_cast<HBITMAP>(bitmap.m_hObject), 0, height, bits.data(), &bi,
                            DIB_RGB_COLORS)) {
                for (int y = 0; y < height; ++y) {
                    const BYTE* p = bits.data() + row * y;
                    // Blue, green and red go into one histogram, so a pixel adds three counts.
                    for (int i = 0; i < width * 3; ++i)
                        ++histogram[p[i]];
                }
            }
        }
    }
    // The threshold is one 2000th of the pixel count: 800 by 600 gives 240. Below 2000 pixels it
    // is 0 and the saturation stays at 0.
    const uint32_t n = static_cast<uint32_t>((int64_t(width) * height) / 2000);
    BYTE high = 255;
    for (uint32_t sum = 0; n > 0 && sum < n; --high)
        sum += histogram[high];
    // The step down follows each addition, so high ends one below the level that reached n. With n
    // at 240, 200 bytes above level 240 and 100 at it, high is 239 and the saturation about 6.3
    // percent.
    const double saturation = (1.0 - high / 255.0) * 100.0;
    double dark = 0.0;
    if (docIndex >= 0) {
        BYTE low = 0;
        for (uint32_t sum = 0; sum < n; ++low)
            sum += histogram[low];
        // Counted from the bottom in the same way, with low ending one above the level that
        // reached n. If level 0 alone holds enough bytes, low is 1 and the dark level about 0.4
        // percent.
        dark = low / 255.0 * 100.0;
    }
    // All channels get the same two levels, since the histogram doesn't tell the channels apart.
    if (!ResetStretches(stretches, -1, dark, saturation))
        return;
    SyncChannelStretches(docIndex);
}

// --- Colour mode and the related document's scheme ---

void CLumwiseView::CheckColorMode()
{
    CLumwiseDoc* doc = GetDocument();
    if (!doc || !doc->m_pColorSchemes || doc->m_strUnit[1] == "nm")
        return;
    IColorScheme* active = nullptr;
    if (FAILED(doc->m_pColorSchemes->get_ActiveColorScheme(m_nColorSchemeViewIndex, &active)) || !active)
        return;
    // The kind of scheme is recognised by the interface it answers, not by its index or name.
    const bool trueColor = Answers(active, IID_ITrueColorScheme);
    active->Release();
    // True colour is kept for spectral documents only: the multi-channel pseudo colours instead.
    if (trueColor)
        OnViewToolCommand(32926);
}

// Makes the related document follow the main one: multi-channel for multi-channel, otherwise a
// single-channel scheme with the grey map. It does nothing without a visible frame and a related
// port. With force, the active scheme's map is looked at even if it isn't the single-channel one.
void CLumwiseView::SyncRelatedScheme(BOOL force)
{
    CFrameWnd* frame = GetParentFrame();
    if (!frame || !::IsWindowVisible(frame->m_hWnd) || !m_pRelatedPort)
        return;
    CLumwiseDoc* doc = GetDocument();
    CLumwiseDoc* related = doc ? doc->m_pTransmittedDoc : nullptr;
    IColorSchemeCollection* schemes = doc ? doc->m_pColorSchemes : nullptr;
    IColorSchemeCollection* relatedSchemes = related ? related->m_pColorSchemes : nullptr;
    if (!schemes || !relatedSchemes)
        return;
    const LONG view = m_nColorSchemeViewIndex;
    LONG activeIndex = -1;
    schemes->get_ActiveColorSchemeIndex(view, &activeIndex);
    enum { kNone, kGrey, kPseudo, kMulti } choice = kNone;
    if (activeIndex == FindSchemeIndex(schemes, IID_ISingleColorScheme) || force) {
        IColorScheme* active = nullptr;
        IViewColorScheme* viewScheme = nullptr;
        IChannelColorMap* map = nullptr;
        // Each call runs only if the one before it gave an object. The pointers start as null, so
        // the releases below fit whichever step failed.
        if (SUCCEEDED(schemes->get_ActiveColorScheme(view, &active)) && active &&
            SUCCEEDED(active->GetViewColorScheme(view, -1, &viewScheme)) && viewScheme &&
            SUCCEEDED(viewScheme->get_Map(&map)) && map) {
            CComBSTR name;
            map->get_Name(&name);
            // Both results lead to the same grey picture below, where only kNone and kMulti are
            // told apart.
            choice = CString(name) == "grey-scale" ? kGrey : kPseudo;
        }
        if (map)
            map->Release();
        if (viewScheme)
            viewScheme->Release();
        if (active)
            active->Release();
    }
    // Comes last so that it overrides a choice made under force. The test for >= 0 matters because
    // both indexes are -1 when nothing is active and no multi-channel scheme exists.
    if (activeIndex >= 0 && activeIndex == FindSchemeIndex(schemes, IID_IMultiColorScheme))
        choice = kMulti;
    auto refresh = [&] {
        if (m_pTransmittedPage && m_pTransmittedPage->m_hWnd)
            m_pTransmittedPage->UpdateData(FALSE);
    };
    auto activate = [&](REFIID iid) {
        const LONG index = FindSchemeIndex(relatedSchemes, iid);
        if (index < 0)
            return index;
        LONG current = -1;
        relatedSchemes->get_ActiveColorSchemeIndex(view, &current);
        // A scheme that is already active is not set again, which avoids a needless page refresh.
        // The index is returned either way, and -1 means the collection has no such scheme.
        if (current != index) {
            relatedSchemes->put_ActiveColorSchemeIndex(view, index);
            refresh();
        }
        return index;
    };
    if (choice == kMulti) {
        activate(IID_IMultiColorScheme);
        return;
    }
    if (choice == kNone)
        return;
    // The related picture is grey whenever the main one shows a single-channel scheme.
    const LONG index = activate(IID_ISingleColorScheme);
    if (index < 0)
        return;
    IColorScheme* scheme = nullptr;
    ISingleColorScheme* single = nullptr;
    if (FAILED(relatedSchemes->get_Item(index, &scheme)) || !scheme)
        return;
    scheme->QueryInterface(IID_ISingleColorScheme, reinterpret_cast<void**>(&single));
    // The queried interface holds its own reference, so the item can be released before single is
    // tested.
    scheme->Release();
    if (!single)
        return;
    CComBSTR grey("grey-scale");
    ISingleChannelColorMap* greyMap = nullptr;
    // Leaves greyMap null if the name isn't found, which is how the code below knows to try the
    // next source. A map that is found must be released at the end.
    auto lookUp = [&](ISingleChannelColorMapCollection* maps) {
        LONG at = -1;
        if (maps && SUCCEEDED(maps->FindItemByName(grey, &at)) && at >= 0)
            maps->get_Item(at, &greyMap);
    };
    ISingleChannelColorMapCollection* privateMaps = nullptr;
    if (SUCCEEDED(single->get_PrivateColorMapLibrary(&privateMaps)) && privateMaps) {
        lookUp(privateMaps);
        privateMaps->Release();
    }
    // The scheme's private maps come first. The general library is created only if they have no
    // grey map.
    if (!greyMap) {
        ISingleChannelColorMapLibrary* library = nullptr;
        if (SUCCEEDED(::CoCreateInstance(CLSID_SingleChannelColorMapLibrary, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_ISingleChannelColorMapLibrary,
                                         reinterpret_cast<void**>(&library))) &&
            library) {
            lookUp(library);
            library->Release();
        }
    }
    if (greyMap) {
        IViewColorScheme* viewScheme = nullptr;
        if (SUCCEEDED(single->GetViewColorScheme(view, -1, &viewScheme)) && viewScheme) {
            IChannelColorMap* shown = nullptr;
            viewScheme->get_Map(&shown);
            // Compared by identity, because the two pointers are of different interfaces. This
            // function runs on each main colour change, so a map that is already shown must not be
            // set and refreshed again.
            if (!shown || !SameObject(shown, greyMap)) {
                viewScheme->put_Map(greyMap);
                refresh();
            }
            if (shown)
                shown->Release();
            viewScheme->Release();
        }
        greyMap->Release();
    }
    single->Release();
}
