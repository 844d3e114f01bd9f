// CVkColorSettings: a view's colour display as scripts see it.

#include "VkColorSettings.h"

#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "SchemePages.h"

#include "LwDataHolder.h"
#include "QzColor.h"

#include "com/combstr.h"
#include "com/safearray.h"
#include "com/variant.h"
#include "win32/format.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Takes the length from the BSTR itself, not from a terminator, and turns a null BSTR into an
// empty string. put_Color relies on this, since it tests only for empty text.
std::string Text(BSTR text)
{
    return text ? lw::Utf16ToUtf8(text, SysStringLen(text)) : std::string();
}

// Builds the range messages for double limits. The arguments pass through a variable argument
// list, so the conversions in the format must be of the %f kind.
CString Format(const char* format, double a, double b)
{
    CString text;
    text.Format(format, a, b);
    return text;
}

// The counterpart of Format for integers. Both values are passed on even when the format uses one,
// which is harmless because surplus arguments are ignored. A format with two conversions needs
// both arguments, or it prints the default 0.
CString FormatInt(const char* format, long a, long b = 0)
{
    CString text;
    text.Format(format, a, b);
    return text;
}

// The number after the prefix, read as a formatted scan reads it: blanks first, a sign, digits;
// anything may follow. False when no digit comes.
bool ScanNumber(const char* text, int base, long long& value)
{
    // strtoll leaves end at the start of the text when it converts nothing, which tells a missing
    // number from a real 0.
    char* end = nullptr;
    value = std::strtoll(text, &end, base);
    return end != text;
}

// The pair of document levels the view's hub answers (code 101): dark, saturation.
const double* CoarseLevels(CLumwiseView* view)
{
    // The answer comes back as an integer that carries an address. Callers test it for null before
    // they read the two doubles.
    return reinterpret_cast<const double*>(view->OnColorCallback(0, 101));
}

} // namespace

namespace lw
{

// Finds or makes the colour map that a script's text stands for. A name in the colour map library
// wins. Otherwise the text is read as "#RRGGBB", "hue=n", "rgb=n" or a wavelength from 400 to 800,
// and a new map gets that colour. Null or empty text, text of no known form and a failed creation
// give a null pointer.
CComPtr<IMultiChannelColorMap> ColorMapOfText(const char* text)
{
    CComPtr<IMultiChannelColorMap> result;
    if (!text || !*text)
        return result;
    CComPtr<IMultiChannelColorMapLibrary> library;
    if (SUCCEEDED(::CoCreateInstance(CLSID_MultiChannelColorMapLibrary, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IMultiChannelColorMapLibrary, reinterpret_cast<void**>(&library))) &&
        library) {
        LONG index = -1;
        // The comparison with S_OK is deliberately strict: another success code such as S_FALSE
        // counts as not found, and the text is then tried as a colour.
        if (library->FindItemByName(CComBSTR(text), &index) == S_OK &&
            SUCCEEDED(library->get_Item(index, &result)) && result)
            return result;
        // Empties the pointer before it can serve again as the output of the creation call below.
        result.Release();
    }
    COLORREF color = 0;
    CString name;
    long long v = 0;
    if (text[0] == '#' && ScanNumber(text + 1, 16, v)) {
        // Red is the highest byte here, so "#FF8000" gives r = 255, g = 128 and b = 0. The mask
        // drops digits beyond the last six.
        const unsigned rgb = static_cast<unsigned>(v) & 0xFFFFFFu;
        const unsigned r = rgb >> 16, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
        color = RGB(r, g, b);
        name.Format("#%02X%02X%02X", r, g, b);
    } else if (std::strncmp(text, "hue=", 4) == 0 && ScanNumber(text + 4, 10, v)) {
        // Wraps the hue into 0 to 239, so that it fits the BYTE and the scale of 240 used here.
        // The remainder keeps the sign of the input: "hue=-10" gives -10, and adding 240 makes it
        // 230. The name carries the wrapped hue.
        long long hue = v % 240;
        if (hue < 0)
            hue += 240;
        color = CQzColor::HsbToRgb(HSB(static_cast<BYTE>(hue), 240, 240));
        name.Format("hue=%d", static_cast<int>(hue));
    } else if (std::strncmp(text, "rgb=", 4) == 0 && ScanNumber(text + 4, 10, v)) {
        // The number is taken as a COLORREF, whose lowest byte is red. So "rgb=255" is pure red,
        // the same colour as "#FF0000", although the two texts order their bytes differently.
        color = static_cast<COLORREF>(v & 0xFFFFFF);
        name.Format("rgb=%d", static_cast<int>(color));
    } else if (ScanNumber(text, 10, v) && v >= 400 && v <= 800) {
        // Integer division rounds down to a step of 5 nm, so 403 becomes 400 and 799 becomes 795.
        // The generated name, such as "550 nm", can be read by this same branch, because the scan
        // stops after the digits.
        const int nm = static_cast<int>(v / 5 * 5);
        color = CQzColor::WavelengthToRgb(nm);
        name.Format("%d nm", nm);
    } else {
        return result;
    }
    if (FAILED(::CoCreateInstance(CLSID_MultiChannelColorMap, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IMultiChannelColorMap, reinterpret_cast<void**>(&result))) ||
        !result)
        return nullptr;
    // The new map is named with the normalised text. get_Color returns the names of such maps, so
    // a script can hand the result back to put_Color and get the same colour.
    result->put_Color(color);
    result->put_Name(CComBSTR(static_cast<const char*>(name)));
    return result;
}

} // namespace lw

// --- Helpers ---

template <class Body> HRESULT CVkColorSettings::Guarded(Body body, const lw::VkCallSite& where)
{
    // Runs a member's body and turns exceptions into an HRESULT, since a C++ exception must not
    // cross a COM boundary. CException is caught by pointer, the way MFC throws it; anything else
    // is reported without an exception object. The call site supplies the file and line of the
    // report.
    try {
        return body();
    } catch (CException* exception) {
        return lw::VkReportException(GetObjectCLSID(), exception, where.file, where.line, __TIMESTAMP__);
    } catch (...) {
        return lw::VkReportException(GetObjectCLSID(), nullptr, where.file, where.line, __TIMESTAMP__);
    }
}

// The common frame for members that need a view. The view and the output pointers are checked
// before the body runs, so bodies use m_pView and their outputs without testing them again. A
// member that writes through a pointer must therefore list it in out.
template <class Body>
HRESULT CVkColorSettings::Member(std::initializer_list<const void*> out, Body body,
                                 const lw::VkCallSite& where)
{
    VK_CHECK_ATTACHED(m_pView);
    for (const void* p : out)
        VK_CHECK_POINTER(p);
    return Guarded(body, where);
}

// Member with a channel check in front of the body. It accepts channel 0, so a body must cope with
// 0 as well as with 1 to the channel count. The check runs inside the guard, which covers
// exceptions from it too.
template <class Body>
HRESULT CVkColorSettings::ChannelMember(LONG channel, std::initializer_list<const void*> out, Body body,
                                        const lw::VkCallSite& where)
{
    return Member(
        out,
        [&]() -> HRESULT {
            if (const HRESULT hr = CheckChannel(channel, false); FAILED(hr))
                return hr;
            return body();
        },
        where);
}

// Member for calls that make sense only while the active scheme is a multi-channel one. The body
// receives that scheme as a raw pointer, kept alive by the local smart pointer until the body
// returns. In other modes the caller gets the notMulti text as its error.
template <class Body>
HRESULT CVkColorSettings::MultiMember(std::initializer_list<const void*> out, const char* notMulti, Body body,
                                      const lw::VkCallSite& where)
{
    return Member(
        out,
        [&]() -> HRESULT {
            CComPtr<IMultiColorScheme> multi = MultiScheme();
            if (!multi)
                return NotMulti(notMulti);
            return body(multi.p);
        },
        where);
}

// The frame for members that work on the scheme collection. It answers a missing view with plain
// E_FAIL and knows nothing of output pointers, so the getters check theirs before they come here.
// The collection stays referenced while the body runs.
template <class Body> HRESULT CVkColorSettings::WithSchemes(Body body, const lw::VkCallSite& where)
{
    if (!m_pView)
        return E_FAIL;
    return Guarded(
        [&]() -> HRESULT {
            CComPtr<IColorSchemeCollection> schemes = Schemes();
            if (!schemes)
                return E_FAIL;
            return body(schemes.p);
        },
        where);
}

// Returns an empty pointer when there is no view or the view gives no collection, so callers have
// to test the result.
CComPtr<IColorSchemeCollection> CVkColorSettings::Schemes() const
{
    CComPtr<IColorSchemeCollection> schemes;
    if (m_pView)
        m_pView->get_ColorSchemes(-1, &schemes);
    return schemes;
}

// The index under which this view's settings are kept in the scheme collection. It goes along with
// the calls that read or change the active scheme and channel visibility.
LONG CVkColorSettings::ViewIndex() const
{
    return m_pView ? m_pView->m_nColorSchemeViewIndex : 0;
}

// Classifies the active scheme by the interfaces it supports and, on request, hands it out. The
// result none means that no scheme could be fetched, and out is then left untouched; with other,
// out is filled although none of the three known interfaces was found.
CVkColorSettings::Kind CVkColorSettings::ActiveScheme(IColorScheme** out) const
{
    CComPtr<IColorSchemeCollection> schemes = Schemes();
    if (!schemes)
        return Kind::none;
    LONG index = -1;
    CComPtr<IColorScheme> scheme;
    if (FAILED(schemes->get_ActiveColorSchemeIndex(ViewIndex(), &index)) ||
        FAILED(schemes->get_Item(index, &scheme)) || !scheme)
        return Kind::none;
    // Gives the caller a reference of its own: the temporary adds one and Detach passes it on
    // without releasing it. This happens before the probing, so the scheme is handed out whatever
    // its kind.
    if (out)
        *out = CComPtr<IColorScheme>(scheme).Detach();
    // The order of the probes decides for a scheme that supports several of these interfaces: true
    // colour comes before multi-channel, and multi-channel before single. The probe is released
    // between queries so that it is empty when it is used as an output again.
    CComPtr<IUnknown> probe;
    if (SUCCEEDED(scheme->QueryInterface(IID_ITrueColorScheme, reinterpret_cast<void**>(&probe))) && probe)
        return Kind::trueColor;
    probe.Release();
    if (SUCCEEDED(scheme->QueryInterface(IID_IMultiColorScheme, reinterpret_cast<void**>(&probe))) && probe)
        return Kind::multi;
    probe.Release();
    if (SUCCEEDED(scheme->QueryInterface(IID_ISingleColorScheme, reinterpret_cast<void**>(&probe))) && probe)
        return Kind::single;
    return Kind::other;
}

// The active scheme through its multi-channel interface, or an empty pointer. It goes by the kind
// and not by the interface alone, so a true colour scheme is not returned even if it supports the
// interface.
CComPtr<IMultiColorScheme> CVkColorSettings::MultiScheme() const
{
    CComPtr<IColorScheme> scheme;
    CComPtr<IMultiColorScheme> multi;
    if (ActiveScheme(&scheme) == Kind::multi)
        scheme->QueryInterface(IID_IMultiColorScheme, reinterpret_cast<void**>(&multi));
    return multi;
}

CComPtr<IChannelStretchCollection> CVkColorSettings::Stretches() const
{
    CComPtr<IChannelStretchCollection> stretches;
    if (m_pView)
        m_pView->get_ChannelStretches(-1, &stretches);
    return stretches;
}

// Checks a channel number as scripts count it. With three channels, single = false admits 0 to 3
// and single = true admits 1 to 3. A channel outside this range sets an error text that names the
// limits.
HRESULT CVkColorSettings::CheckChannel(LONG channel, bool single)
{
    CComPtr<IColorSchemeCollection> schemes = Schemes();
    if (!schemes)
        return E_FAIL;
    LONG count = 0;
    schemes->get_ChannelCount(&count);
    const LONG low = single ? 1 : 0;
    if (channel < low || channel > count)
        return Error(static_cast<const char*>(
                         FormatInt("the channel argument should be between %i and %i", low, count)),
                     IID_IColorSettings3, E_FAIL);
    return S_OK;
}

// Tells the view which object has changed, by passing the object's address with code 0. Without a
// view or an object it does nothing, so callers may pass a pointer they could not fill.
void CVkColorSettings::Notice(IUnknown* object) const
{
    if (m_pView && object)
        m_pView->OnColorCallback(reinterpret_cast<LONG_PTR>(object), 0);
}

// Sends the view code 5 without an object. Setters call it after Notice when the change concerns
// more than the notified object's own data.
void CVkColorSettings::Refresh() const
{
    if (m_pView)
        m_pView->OnColorCallback(0, 5);
}

// Sets the error text and returns E_FAIL, so that a member can leave with one return statement.
HRESULT CVkColorSettings::NotMulti(const char* message)
{
    return Error(message, CLSID_ColorSettings, E_FAIL);
}

// Relates this document's channels to those of the document that owns the buffer. It follows the
// owners upwards and adds the first channel of each document that has one: a document starting at
// channel 2 of an owner that itself starts at channel 3 of the root has offset 5. rootChannels is
// set only on success, to the root's channel count.
bool CVkColorSettings::ChannelOffset(LONG& offset, LONG& rootChannels) const
{
    offset = 0;
    CLumwiseDoc* doc = m_pView ? m_pView->GetDocument() : nullptr;
    if (!doc)
        return false;
    while (doc->m_pBufferOwner) {
        SDataLayout* layout = nullptr;
        // Without its layout the start of a document inside its owner is unknown, so the walk
        // gives up instead of returning a partial sum.
        if (!doc->m_pDataHolder || FAILED(doc->m_pDataHolder->GetLayout(&layout)) || !layout)
            return false;
        offset += static_cast<LONG>(layout->axes[1].nFirst);
        doc = doc->m_pBufferOwner;
    }
    rootChannels = doc->m_aSize[1];
    return true;
}

// Gives the border of a map, counted from 0, as a channel of this document. The collection answers
// on the root's channel scale, so the offset is taken off, and adding 0.5 before the cast rounds:
// 7.6 with offset 2 gives 6.1 and so 6.
HRESULT CVkColorSettings::BorderOf(IMultiChannelColorMapCollection* list, LONG map, LONG& border) const
{
    LONG offset = 0, g = 1;
    if (!ChannelOffset(offset, g))
        return E_FAIL;
    double x = 0.0;
    const HRESULT hr = list->get_ChannelFromMapIndex(map, g, &x);
    if (FAILED(hr))
        return hr;
    border = static_cast<LONG>(x - offset + 0.5);
    return S_OK;
}

// --- Modes and visibility ---

STDMETHODIMP CVkColorSettings::get_ColorMode(LONG* pVal)
{
    // Modes are counted from 1 for scripts and from 0 in the collection: index 2 is reported as
    // mode 3.
    return Member({pVal}, [&]() -> HRESULT {
        CComPtr<IColorSchemeCollection> schemes = Schemes();
        if (!schemes)
            return E_FAIL;
        LONG index = 0;
        schemes->get_ActiveColorSchemeIndex(ViewIndex(), &index);
        *pVal = index + 1;
        return S_OK;
    });
}

// Selects a scheme by its number from 1. A number out of range and a refusal by the collection
// give the same error text. After the change the view is notified, an open colour scheme page is
// brought up to date, and the window is redrawn.
STDMETHODIMP CVkColorSettings::put_ColorMode(LONG newVal)
{
    return Member({}, [&]() -> HRESULT {
        CComPtr<IColorSchemeCollection> schemes = Schemes();
        if (!schemes)
            return E_FAIL;
        LONG count = 0;
        schemes->get_Count(&count);
        if (newVal < 1 || newVal > count ||
            FAILED(schemes->put_ActiveColorSchemeIndex(ViewIndex(), newVal - 1)))
            return Error(static_cast<const char*>(FormatInt("color mode should be between 1 and %d", count)),
                         IID_IColorSettings3, E_FAIL);
        Notice(schemes);
        if (m_pView->m_pColorSchemePage)
            m_pView->m_pColorSchemePage->RefreshPage();
        m_pView->Invalidate(FALSE);
        return S_OK;
    });
}

// Returns -1 for visible, the numeric value of VARIANT_TRUE, and 0 for hidden. In single-channel
// mode the visible channel is the view's current one on axis 1; in the other modes the collection
// keeps a flag for it.
STDMETHODIMP CVkColorSettings::get_Visible(LONG Channel, LONG* pVal)
{
    return ChannelMember(Channel, {pVal}, [&]() -> HRESULT {
        if (ActiveScheme() == Kind::single) {
            *pVal = Channel - 1 == m_pView->m_current[1] ? -1 : 0;
        } else {
            LONG visible = 0;
            Schemes()->get_Visible(ViewIndex(), Channel - 1, &visible);
            *pVal = visible ? -1 : 0;
        }
        return S_OK;
    });
}

// Multi-channel and true colour schemes switch a flag for the channel. In the remaining modes
// showing a channel means moving the view to it, so there is no way to hide one.
STDMETHODIMP CVkColorSettings::put_Visible(LONG Channel, LONG newVal)
{
    return ChannelMember(Channel, {}, [&]() -> HRESULT {
        CComPtr<IColorScheme> scheme;
        const Kind kind = ActiveScheme(&scheme);
        if (kind == Kind::none)
            return E_FAIL;
        CComPtr<IColorSchemeCollection> schemes = Schemes();
        if (kind == Kind::multi || kind == Kind::trueColor) {
            CComPtr<IViewColorScheme> viewScheme;
            // This result is not tested because it serves only the notification, and Notice
            // ignores a null object.
            schemes->GetViewColorScheme(ViewIndex(), Channel - 1, &viewScheme);
            if (const HRESULT hr = schemes->put_Visible(ViewIndex(), Channel - 1, newVal ? 1 : 0); FAILED(hr))
                return hr;
            Notice(viewScheme);
            Refresh();
            return S_OK;
        }
        // Refused before anything is changed. Kind::other reaches this point too, not just the
        // single-channel mode the text names.
        if (!newVal)
            return Error("In the single channel color mode it is not possible to hide a channel", GUID_NULL,
                         DISP_E_EXCEPTION);
        CComPtr<IViewColorScheme> viewScheme;
        if (FAILED(scheme->GetViewColorScheme(ViewIndex(), -1, &viewScheme)) || !viewScheme)
            return E_FAIL;
        if (const HRESULT hr = viewScheme->put_Channel(Channel - 1); FAILED(hr))
            return hr;
        // The scheme's channel and the view's current position on axis 1 have to agree, because
        // get_Visible compares the channel with m_current[1]. The position is moved only after the
        // scheme has accepted the channel.
        m_pView->SetCurrent(1, Channel - 1, FALSE, -1);
        Notice(viewScheme);
        return S_OK;
    });
}

// Leaves the work to the view under code 3 and treats a non-zero answer as failure. The channel
// goes out counted from 0, so a script's 0 arrives as -1.
STDMETHODIMP CVkColorSettings::Reset(LONG Channel)
{
    return ChannelMember(Channel, {}, [&]() -> HRESULT {
        if (m_pView->OnColorCallback(Channel - 1, 3))
            return E_FAIL;
        return S_OK;
    });
}

// Works like Reset, with code 2.
STDMETHODIMP CVkColorSettings::Best(LONG Channel)
{
    return ChannelMember(Channel, {}, [&]() -> HRESULT {
        if (m_pView->OnColorCallback(Channel - 1, 2))
            return E_FAIL;
        return S_OK;
    });
}

// Uses code 4. Unlike in Reset and Best, the view's answer does not affect the result.
STDMETHODIMP CVkColorSettings::Bright(LONG Channel)
{
    return ChannelMember(Channel, {}, [&]() -> HRESULT {
        m_pView->OnColorCallback(Channel - 1, 4);
        return S_OK;
    });
}

// --- Coarse levels ---

STDMETHODIMP CVkColorSettings::get_CoarseDarkLevel(double* pVal)
{
    return Member({pVal}, [&]() -> HRESULT {
        if (const double* levels = CoarseLevels(m_pView))
            *pVal = levels[0];
        return S_OK;
    });
}

// Changes one half of the coarse pair. The view takes dark level and saturation together under
// code 102, so the current saturation is read first and sent back unchanged.
STDMETHODIMP CVkColorSettings::put_CoarseDarkLevel(double newVal)
{
    return Member({}, [&]() -> HRESULT {
        // The view can replace these limits under code 104; otherwise 0 to 255 applies.
        double limits[2] = {0.0, 255.0};
        m_pView->OnColorCallback(reinterpret_cast<LONG_PTR>(limits), 104);
        // Written as a negated range test so that a NaN is refused too, as comparisons with NaN
        // are false.
        if (!(newVal >= limits[0] && newVal <= limits[1]))
            return Error(static_cast<const char*>(Format("Range is from %f to %f", limits[0], limits[1])),
                         GUID_NULL, E_FAIL);
        const double* levels = CoarseLevels(m_pView);
        if (!levels)
            return S_OK;
        const double pair[2] = {newVal, levels[1]};
        m_pView->OnColorCallback(reinterpret_cast<LONG_PTR>(pair), 102);
        return S_OK;
    });
}

// Reads the second value of the pair that get_CoarseDarkLevel takes its first from.
STDMETHODIMP CVkColorSettings::get_CoarseSaturationLevel(double* pVal)
{
    return Member({pVal}, [&]() -> HRESULT {
        if (const double* levels = CoarseLevels(m_pView))
            *pVal = levels[1];
        return S_OK;
    });
}

// The mirror of put_CoarseDarkLevel: the dark level is read from the view and sent back beside the
// new saturation, since code 102 carries both.
STDMETHODIMP CVkColorSettings::put_CoarseSaturationLevel(double newVal)
{
    return Member({}, [&]() -> HRESULT {
        const double* levels = CoarseLevels(m_pView);
        if (!levels)
            return S_OK;
        const double pair[2] = {levels[0], newVal};
        m_pView->OnColorCallback(reinterpret_cast<LONG_PTR>(pair), 102);
        return S_OK;
    });
}

// --- Stretches ---

namespace
{

// 0 dark level, 1 saturation, 2 gamma.
double StretchValue(IChannelStretch* s, int which)
{
    // Starts at 0, which is what the caller gets when a getter fails without writing a value.
    double v = 0.0;
    if (which == 0)
        s->get_DarkLevel(&v);
    else if (which == 1)
        s->get_Saturation(&v);
    else
        s->get_Gamma(&v);
    return v;
}

// Uses the same numbering as StretchValue, with anything other than 0 or 1 meaning gamma. The two
// must stay in step, because SetStretchValue reads and writes with the same number.
HRESULT PutStretchValue(IChannelStretch* s, int which, double v)
{
    if (which == 0)
        return s->put_DarkLevel(v);
    if (which == 1)
        return s->put_Saturation(v);
    return s->put_Gamma(v);
}

// The stretches in index order, up to the first index that gives none.
std::vector<CComPtr<IChannelStretch>> AllStretches(IChannelStretchCollection* stretches)
{
    std::vector<CComPtr<IChannelStretch>> all;
    // The walk needs no count: it ends when the collection fails or gives null. The vector holds
    // references, so the stretches outlive the loop.
    for (LONG i = 0;; ++i) {
        CComPtr<IChannelStretch> s;
        if (FAILED(stretches->get_Item(i, &s)) || !s)
            break;
        all.push_back(s);
    }
    return all;
}

// The value that stands for channel 0, meaning the whole set of stretches. An empty set gives 0
// instead of a division by zero.
double Mean(const std::vector<CComPtr<IChannelStretch>>& all, int which)
{
    if (all.empty())
        return 0.0;
    double sum = 0.0;
    for (const auto& s : all)
        sum += StretchValue(s, which);
    return sum / static_cast<double>(all.size());
}

} // namespace

// Writes one stretch for a channel from 1 up, or moves the whole set for channel 0. The callers
// have already checked the channel and the range of the value; here only the limit on the sum of
// dark level and saturation is applied.
HRESULT CVkColorSettings::SetStretchValue(LONG Channel, double value, int which)
{
    CComPtr<IChannelStretchCollection> stretches = Stretches();
    if (!stretches)
        return E_FAIL;
    const std::vector<CComPtr<IChannelStretch>> all = AllStretches(stretches);
    // Gamma, number 2, has no partner and skips this limit. For the other two, 1 - which picks the
    // opposite one.
    if (which < 2) {
        // Dark level and saturation together leave at least 1 % of the coarse range.
        const int other = 1 - which;
        double partner = 0.0;
        if (Channel >= 1) {
            if (static_cast<size_t>(Channel) > all.size())
                return E_FAIL;
            partner = StretchValue(all[Channel - 1], other);
        } else {
            // For the whole set the limit is applied to the means, not to each channel separately.
            partner = Mean(all, other);
        }
        // The new value gives way and the partner stays as it is. A dark level of 20 beside a
        // saturation of 90 adds up to 110, so the dark level becomes 9. The call still succeeds,
        // and a script sees the reduced value when it reads it back.
        if (value + partner >= 99)
            value = 99 - partner;
    }
    if (Channel >= 1) {
        if (static_cast<size_t>(Channel) > all.size())
            return E_FAIL;
        if (const HRESULT hr = PutStretchValue(all[Channel - 1], which, value); FAILED(hr))
            return hr;
        Notice(all[Channel - 1]);
        return S_OK;
    }
    // Shifting by a common amount moves the mean to the requested value and keeps the differences
    // between channels. Dark levels 10, 20 and 30 have the mean 20; a request for 25 gives a shift
    // of 5 and the levels 15, 25 and 35.
    const double shift = value - Mean(all, which);
    HRESULT result = S_OK;
    for (const auto& s : all) {
        const HRESULT hr = PutStretchValue(s, which, StretchValue(s, which) + shift);
        // Keeps the first failure but goes on, so one refusing stretch does not stop the others
        // from being set.
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
        Notice(s);
    }
    return result;
}

namespace
{

// The common reader for dark level, saturation and gamma. Channel 0 stands for the mean of the
// set, in line with what SetStretchValue moves. The output type decides the precision: a mean of
// 12.75 becomes 12 in a LONG, while gamma keeps its fraction in a double.
template <class T>
HRESULT GetStretchValue(CComPtr<IChannelStretchCollection> stretches, LONG Channel, int which, T* out)
{
    if (!stretches)
        return E_FAIL;
    const std::vector<CComPtr<IChannelStretch>> all = AllStretches(stretches);
    double v = 0.0;
    if (Channel == 0) {
        if (all.empty())
            return S_OK;
        v = Mean(all, which);
    } else {
        // The channel was checked against the scheme collection's channel count, which can differ
        // from the number of stretches, so the index needs its own check here.
        if (static_cast<size_t>(Channel) > all.size())
            return E_FAIL;
        v = StretchValue(all[Channel - 1], which);
    }
    *out = static_cast<T>(v);
    return S_OK;
}

} // namespace

// A dark level or saturation of -100 to 100.
HRESULT CVkColorSettings::PutLevel(LONG Channel, LONG newVal, int which, const lw::VkCallSite& where)
{
    // Shared by put_DarkLevel and put_Saturation. The range is tested before SetStretchValue,
    // which may still lower the value because of the partner level.
    return ChannelMember(
        Channel, {},
        [&]() -> HRESULT {
            if (newVal < -100 || newVal > 100)
                return Error(static_cast<const char*>(FormatInt("Range is from %i to %i", -100, 100)),
                             GUID_NULL, E_FAIL);
            return SetStretchValue(Channel, newVal, which);
        },
        where);
}

// Channel 0 returns the mean over the channels, with its fraction cut off.
STDMETHODIMP CVkColorSettings::get_DarkLevel(LONG Channel, LONG* pVal)
{
    return ChannelMember(Channel, {pVal},
                         [&]() -> HRESULT { return GetStretchValue(Stretches(), Channel, 0, pVal); });
}

STDMETHODIMP CVkColorSettings::put_DarkLevel(LONG Channel, LONG newVal)
{
    return PutLevel(Channel, newVal, 0);
}

STDMETHODIMP CVkColorSettings::get_Saturation(LONG Channel, LONG* pVal)
{
    return ChannelMember(Channel, {pVal},
                         [&]() -> HRESULT { return GetStretchValue(Stretches(), Channel, 1, pVal); });
}

STDMETHODIMP CVkColorSettings::put_Saturation(LONG Channel, LONG newVal)
{
    return PutLevel(Channel, newVal, 1);
}

// Channel 0 returns the mean gamma, with its fraction kept.
STDMETHODIMP CVkColorSettings::get_Gamma(LONG Channel, double* pVal)
{
    return ChannelMember(Channel, {pVal},
                         [&]() -> HRESULT { return GetStretchValue(Stretches(), Channel, 2, pVal); });
}

STDMETHODIMP CVkColorSettings::put_Gamma(LONG Channel, double newVal)
{
    return ChannelMember(Channel, {}, [&]() -> HRESULT {
        // Rounds to five decimals before the range test, so tiny errors at the edges do no harm:
        // 0.099996 becomes 10000 and is accepted as 0.1. The bounds 10000 and 410000 stand for 0.1
        // and 4.1, and the negated test also refuses NaN.
        const double g = std::floor(newVal * 100000 + 0.5);
        if (!(g >= 10000 && g <= 410000))
            return Error(static_cast<const char*>(Format("Range is from %0.5f to %0.5f", 0.1, 4.1)),
                         GUID_NULL, E_FAIL);
        return SetStretchValue(Channel, g * 0.00001, 2);
    });
}

// --- Sharing and indicators ---

STDMETHODIMP CVkColorSettings::get_ApplyToAllViews(VARIANT_BOOL* pVal)
{
    // The view is tested before the output pointer, so a detached object answers E_FAIL even when
    // pVal is null.
    if (!m_pView)
        return E_FAIL;
    VK_CHECK_POINTER(pVal);
    return WithSchemes([&](IColorSchemeCollection* schemes) -> HRESULT {
        ColorSchemeShareOptions share = NoShareColorScheme;
        // Whatever non-zero sharing option is set reads as true, not only the document-wide one
        // that the setter uses.
        schemes->get_ShareChannelStretch(&share);
        *pVal = share ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

STDMETHODIMP CVkColorSettings::put_ApplyToAllViews(VARIANT_BOOL newVal)
{
    return WithSchemes([&](IColorSchemeCollection* schemes) -> HRESULT {
        const ColorSchemeShareOptions option = newVal ? DocumentShareColorScheme : NoShareColorScheme;
        ColorSchemeShareOptions share = NoShareColorScheme;
        schemes->get_ShareChannelStretch(&share);
        // Setting the present state again ends here, so the view is not sent code 103 without a
        // change.
        if (share == option)
            return S_OK;
        if (const HRESULT hr = schemes->put_ShareChannelStretch(option); FAILED(hr))
            return hr;
        m_pView->OnColorCallback(0, 103);
        return S_OK;
    });
}

// The collection knows this setting as its overload indicator.
STDMETHODIMP CVkColorSettings::get_SaturationIndicator(VARIANT_BOOL* pVal)
{
    VK_CHECK_POINTER(pVal);
    return WithSchemes(
        [&](IColorSchemeCollection* schemes) -> HRESULT { return schemes->get_OverloadIndicator(pVal); });
}

// The view is told only after the collection has accepted the value.
STDMETHODIMP CVkColorSettings::put_SaturationIndicator(VARIANT_BOOL newVal)
{
    return WithSchemes([&](IColorSchemeCollection* schemes) -> HRESULT {
        if (const HRESULT hr = schemes->put_OverloadIndicator(newVal); FAILED(hr))
            return hr;
        Notice(schemes);
        return S_OK;
    });
}

// The collection calls this setting its dark level indicator.
STDMETHODIMP CVkColorSettings::get_BlackLevelIndicator(VARIANT_BOOL* pVal)
{
    VK_CHECK_POINTER(pVal);
    return WithSchemes(
        [&](IColorSchemeCollection* schemes) -> HRESULT { return schemes->get_DarkLevelIndicator(pVal); });
}

STDMETHODIMP CVkColorSettings::put_BlackLevelIndicator(VARIANT_BOOL newVal)
{
    return WithSchemes([&](IColorSchemeCollection* schemes) -> HRESULT {
        if (const HRESULT hr = schemes->put_DarkLevelIndicator(newVal); FAILED(hr))
            return hr;
        Notice(schemes);
        return S_OK;
    });
}

// A plain conversion that needs no view, so it uses Guarded directly instead of Member. The
// wavelength goes in unrounded, unlike in ColorMapOfText, which works in steps of 5 nm.
STDMETHODIMP CVkColorSettings::WavelengthToRGB(double Wavelength, ULONG* pVal)
{
    VK_CHECK_POINTER(pVal);
    return Guarded([&]() -> HRESULT {
        if (!(Wavelength >= 400 && Wavelength <= 800))
            return Error("Only wavelength values between 400 nm and 800 nm are valid.", GUID_NULL, E_FAIL);
        *pVal = CQzColor::WavelengthToRgb(Wavelength);
        return S_OK;
    });
}

// Asks the stretch of one channel for its slope and offset. Channel 0 is refused here, because
// there is no mean of the set to answer with.
STDMETHODIMP CVkColorSettings::GetSlopeOffset(LONG Channel, double* Slope, double* Offset)
{
    return Member({Slope, Offset}, [&]() -> HRESULT {
        if (const HRESULT hr = CheckChannel(Channel, true); FAILED(hr))
            return hr;
        CComPtr<IChannelStretchCollection> stretches = Stretches();
        CComPtr<IChannelStretch> stretch;
        if (!stretches || FAILED(stretches->get_Item(Channel - 1, &stretch)) || !stretch)
            return E_FAIL;
        // Zeroed first, so the fields not set below hold 0. The coarse pair supplies the lower and
        // higher data limits; when the view gives no pair, these stay 0 as well.
        sAddToBitmapArgs args{};
        if (const double* levels = CoarseLevels(m_pView)) {
            args.dataLower = levels[0];
            args.dataHigher = levels[1];
        }
        return stretch->get_SlopeOffset(&args, Slope, Offset);
    });
}

// --- Colours ---

STDMETHODIMP CVkColorSettings::get_Color(LONG ColorIndex, BSTR* pVal)
{
    // What ColorIndex means depends on the mode: an entry of the current colour list in
    // multi-channel mode, a channel in true colour mode. The output is set to null before anything
    // can fail, so a caller never sees a stale string after an error.
    return Member({pVal}, [&]() -> HRESULT {
        *pVal = nullptr;
        CComPtr<IColorScheme> scheme;
        const Kind kind = ActiveScheme(&scheme);
        CComBSTR name;
        if (kind == Kind::multi) {
            CComPtr<IMultiChannelColorMapCollection> list;
            MultiScheme()->get_Maps(&list);
            LONG count = 0;
            if (!list || FAILED(list->get_Count(&count)))
                return E_UNEXPECTED;
            if (ColorIndex < 1 || ColorIndex > count)
                return Error("ColorIndex argument exceeds number of colors", GUID_NULL, DISP_E_EXCEPTION);
            CComPtr<IMultiChannelColorMap> map;
            if (FAILED(list->get_Item(ColorIndex - 1, &map)) || !map)
                return E_UNEXPECTED;
            map->get_Name(&name);
        } else if (kind == Kind::single || kind == Kind::trueColor) {
            LONG channels = 0;
            scheme->get_ChannelCount(&channels);
            // Single-channel mode also admits 0. The index is merely checked there: the view has
            // one map, whose name is returned for every accepted index.
            const LONG low = kind == Kind::single ? 0 : 1;
            if (ColorIndex < low || ColorIndex > channels)
                return Error("ColorIndex argument exceeds number of channels", GUID_NULL, DISP_E_EXCEPTION);
            if (kind == Kind::single) {
                CComPtr<IViewColorScheme> viewScheme;
                CComPtr<IChannelColorMap> map;
                if (FAILED(scheme->GetViewColorScheme(ViewIndex(), -1, &viewScheme)) || !viewScheme ||
                    FAILED(viewScheme->get_Map(&map)) || !map)
                    return E_UNEXPECTED;
                map->get_Name(&name);
            } else {
                CComPtr<ITrueColorScheme> trueScheme;
                CComPtr<ITrueChannelColorMapCollection> maps;
                CComPtr<ITrueChannelColorMap> map;
                scheme->QueryInterface(IID_ITrueColorScheme, reinterpret_cast<void**>(&trueScheme));
                if (!trueScheme || FAILED(trueScheme->get_Maps(&maps)) || !maps ||
                    FAILED(maps->get_Item(ColorIndex - 1, &map)) || !map)
                    return E_UNEXPECTED;
                COLORREF color = 0;
                map->get_Color(&color);
                CString text;
                // True colour entries are reported as a colour and not by name, in the "#RRGGBB"
                // form that ColorMapOfText reads. Red comes first in the text although it is the
                // lowest byte of a COLORREF.
                text.Format("#%02X%02X%02X", GetRValue(color), GetGValue(color), GetBValue(color));
                name = CComBSTR(static_cast<const char*>(text));
            }
        } else if (kind == Kind::other) {
            return Error("this color mode can not return the color", CLSID_ColorSettings, E_FAIL);
        } else {
            return E_UNEXPECTED;
        }
        // An empty name counts as a failure, so success comes with a usable string. Detach then
        // hands the string to the caller, who has to free it.
        if (!name || name.Length() == 0)
            return E_FAIL;
        *pVal = name.Detach();
        return S_OK;
    });
}

// Sets a colour by name or by text. Multi-channel mode replaces one entry of the current list;
// single-channel mode replaces the view's map. In other modes there is an error, or E_UNEXPECTED
// when no scheme could be fetched.
STDMETHODIMP CVkColorSettings::put_Color(LONG ColorIndex, BSTR newVal)
{
    return Member({}, [&]() -> HRESULT {
        const std::string text = Text(newVal);
        if (text.empty())
            return E_INVALIDARG;
        CComPtr<IColorScheme> scheme;
        const Kind kind = ActiveScheme(&scheme);
        if (kind == Kind::multi) {
            CComPtr<IMultiChannelColorMapCollection> list;
            MultiScheme()->get_Maps(&list);
            LONG count = 0;
            if (!list || FAILED(list->get_Count(&count)))
                return E_UNEXPECTED;
            if (ColorIndex < 1 || ColorIndex > count)
                return Error(static_cast<const char*>(
                                 FormatInt("ColorIndex argument must be between 1 and %d", count)),
                             CLSID_ColorSettings, E_FAIL);
            // Resolved before the list is touched, so text that names no colour leaves the list as
            // it was.
            CComPtr<IMultiChannelColorMap> map = lw::ColorMapOfText(text.c_str());
            if (!map)
                return E_FAIL;
            if (const HRESULT hr = list->put_Item(ColorIndex - 1, map); FAILED(hr))
                return hr;
            Notice(list);
            Refresh();
            return S_OK;
        }
        if (kind == Kind::single) {
            CComPtr<ISingleChannelColorMapLibrary> library;
            ::CoCreateInstance(CLSID_SingleChannelColorMapLibrary, nullptr, CLSCTX_INPROC_SERVER,
                               IID_ISingleChannelColorMapLibrary, reinterpret_cast<void**>(&library));
            LONG index = -1;
            CComPtr<ISingleChannelColorMap> map;
            // This mode takes names from the single-channel library and nothing else; forms such
            // as "#FF0000" are not parsed here. ColorIndex plays no part, since the view has a
            // single map.
            if (!library || library->FindItemByName(CComBSTR(text.c_str()), &index) != S_OK ||
                FAILED(library->get_Item(index, &map)) || !map)
                return E_FAIL;
            CComPtr<IViewColorScheme> viewScheme;
            if (FAILED(scheme->GetViewColorScheme(ViewIndex(), -1, &viewScheme)) || !viewScheme)
                return E_FAIL;
            if (const HRESULT hr = viewScheme->put_Map(map); FAILED(hr))
                return hr;
            Notice(viewScheme);
            Refresh();
            return S_OK;
        }
        if (kind == Kind::none)
            return E_UNEXPECTED;
        return Error("Color can not be changed in the current color mode", CLSID_ColorSettings, E_FAIL);
    });
}

// --- Colour lists ---

namespace
{

// The scheme's colour lists in index order.
std::vector<CComPtr<IMultiChannelColorMapCollection>> Lists(IMultiColorScheme* scheme)
{
    // An empty result can mean a scheme without lists or a failure to get them; callers see no
    // difference between the two.
    std::vector<CComPtr<IMultiChannelColorMapCollection>> lists;
    CComPtr<IDisplayColorSets> sets;
    if (FAILED(scheme->get_PrivateDisplayColorSets(&sets)) || !sets)
        return lists;
    for (LONG i = 0;; ++i) {
        CComPtr<IMultiChannelColorMapCollection> list;
        if (FAILED(sets->get_Item(i, &list)) || !list)
            break;
        lists.push_back(list);
    }
    return lists;
}

// COM guarantees a stable address only for an object's IUnknown, so both pointers are brought to
// that interface before they are compared. Two null pointers are not the same object.
bool SameObject(IUnknown* a, IUnknown* b)
{
    CComPtr<IUnknown> x, y;
    if (a)
        a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&x));
    if (b)
        b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&y));
    return x && x == y;
}

// The list whose colours are in use now. It can be null, and the callers test for that.
CComPtr<IMultiChannelColorMapCollection> CurrentList(IMultiColorScheme* scheme)
{
    CComPtr<IMultiChannelColorMapCollection> list;
    scheme->get_Maps(&list);
    return list;
}

// Position + 1 of the current list among the scheme's lists, 0 when it is none of them.
LONG CurrentListNumber(IMultiColorScheme* scheme)
{
    // If there is no current list, SameObject matches nothing and the result is 0.
    CComPtr<IMultiChannelColorMapCollection> current = CurrentList(scheme);
    const auto lists = Lists(scheme);
    for (size_t i = 0; i < lists.size(); ++i)
        if (SameObject(lists[i], current))
            return static_cast<LONG>(i + 1);
    return 0;
}

// The list a script names from 1, the current one for 0 or less; none past the last.
CComPtr<IMultiChannelColorMapCollection> ListAt(IMultiColorScheme* scheme, LONG number)
{
    if (number <= 0)
        return CurrentList(scheme);
    const auto lists = Lists(scheme);
    return static_cast<size_t>(number) <= lists.size() ? lists[number - 1] : nullptr;
}

// Texts for NotMulti. Some serve several members: get_ColorListCount shares the one for reading
// the list index, the border members use the group text, and DeleteColorList uses the one for a
// new list.
const char kReadCount[] = "Reading the color count is only possible in the vkMultiChannelPseudoColor mode.";
const char kChangeCount[] =
    "Changing the color count is only possible in the vkMultiChannelPseudoColor mode.";
const char kReadListIndex[] =
    "Reading the active color list index is only possible in the vkMultiChannelPseudoColor mode.";
const char kChangeListIndex[] =
    "Changing the active color list index is only possible in the vkMultiChannelPseudoColor mode.";
const char kGroup[] = "Reading the color group is only possible in the vkMultiChannelPseudoColor mode.";
const char kReadListName[] =
    "Reading the color list name is only possible in the vkMultiChannelPseudoColor mode.";
const char kChangeListName[] =
    "changing the color list name is only possible in the vkMultiChannelPseudoColor mode.";
const char kNewList[] = "the new color list is only possible in the vkMultiChannelPseudoColor mode.";

} // namespace

// The index is checked before the mode: without a multi-channel scheme the count is 0.
HRESULT CVkColorSettings::GroupMap(LONG iMap, CComPtr<IMultiColorScheme>& multi,
                                   CComPtr<IMultiChannelColorMapCollection>& list, LONG& count)
{
    // Fills the three references for both border members. With a success result the scheme and the
    // list are set and iMap lies between 1 and count, so the callers may use iMap - 1 as an index
    // without further checks.
    multi = MultiScheme();
    list = multi ? CurrentList(multi) : nullptr;
    count = 0;
    if (list)
        list->get_Count(&count);
    if (iMap < 1 || iMap > count)
        return Error(static_cast<const char*>(FormatInt("Index must be between 1 and %i", count)), GUID_NULL,
                     E_FAIL);
    if (!multi)
        return NotMulti(kGroup);
    return S_OK;
}

STDMETHODIMP CVkColorSettings::get_ColorCount(LONG* pVal)
{
    return MultiMember({pVal}, kReadCount, [&](IMultiColorScheme* multi) -> HRESULT {
        CComPtr<IMultiChannelColorMapCollection> list = CurrentList(multi);
        if (!list)
            return E_UNEXPECTED;
        return list->get_Count(pVal);
    });
}

// Only the lower bound is checked here; an upper limit, if there is one, is up to the list, whose
// failure is passed on.
STDMETHODIMP CVkColorSettings::put_ColorCount(LONG newVal)
{
    return MultiMember({}, kChangeCount, [&](IMultiColorScheme* multi) -> HRESULT {
        if (newVal < 1)
            return Error("Number must be larger than 0", GUID_NULL, E_FAIL);
        CComPtr<IMultiChannelColorMapCollection> list = CurrentList(multi);
        if (!list)
            return E_UNEXPECTED;
        if (const HRESULT hr = list->put_Count(newVal); FAILED(hr))
            return hr;
        Notice(multi);
        Refresh();
        return S_OK;
    });
}

STDMETHODIMP CVkColorSettings::get_ActiveColorListIndex(LONG* pVal)
{
    return MultiMember({pVal}, kReadListIndex, [&](IMultiColorScheme* multi) -> HRESULT {
        const LONG number = CurrentListNumber(multi);
        // Numbers start at 1, so 0 can mean that the current list is not one of the scheme's own.
        if (!number)
            return E_UNEXPECTED;
        *pVal = number;
        return S_OK;
    });
}

// Makes one of the scheme's lists current by its number from 1. The number is checked against a
// fresh walk over the lists, since creating or deleting a list changes the numbering.
STDMETHODIMP CVkColorSettings::put_ActiveColorListIndex(LONG newVal)
{
    return MultiMember({}, kChangeListIndex, [&](IMultiColorScheme* multi) -> HRESULT {
        const auto lists = Lists(multi);
        if (newVal < 1 || static_cast<size_t>(newVal) > lists.size())
            return Error("ActiveColorListIndex out of range", CLSID_ColorSettings, E_FAIL);
        if (const HRESULT hr = multi->put_Maps(lists[newVal - 1]); FAILED(hr))
            return hr;
        Notice(multi);
        Refresh();
        return S_OK;
    });
}

STDMETHODIMP CVkColorSettings::get_ColorListCount(LONG* pVal)
{
    return MultiMember({pVal}, kReadListIndex, [&](IMultiColorScheme* multi) -> HRESULT {
        CComPtr<IDisplayColorSets> sets;
        if (FAILED(multi->get_PrivateDisplayColorSets(&sets)) || !sets)
            return E_UNEXPECTED;
        return sets->get_Count(pVal);
    });
}

STDMETHODIMP CVkColorSettings::get_Group(VARIANT_BOOL* pVal)
{
    return MultiMember({pVal}, kGroup, [&](IMultiColorScheme* multi) -> HRESULT {
        CComPtr<IMultiChannelColorMapCollection> list = CurrentList(multi);
        if (!list)
            return E_UNEXPECTED;
        LONG group = 0;
        list->get_Group(&group);
        *pVal = group ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

// The boolean is turned into 1 or 0 for the list, as VARIANT_TRUE itself is -1.
STDMETHODIMP CVkColorSettings::put_Group(VARIANT_BOOL newVal)
{
    return MultiMember({}, kGroup, [&](IMultiColorScheme* multi) -> HRESULT {
        CComPtr<IMultiChannelColorMapCollection> list = CurrentList(multi);
        if (!list)
            return E_UNEXPECTED;
        if (const HRESULT hr = list->put_Group(newVal ? 1 : 0); FAILED(hr))
            return hr;
        Notice(multi);
        Refresh();
        return S_OK;
    });
}

// The map is counted from 1 and the border is given as a channel of this document, rounded to a
// whole number. get_GroupBorders gives the same kind of position without rounding.
STDMETHODIMP CVkColorSettings::get_GroupBorder(LONG iMap, LONG* pVal)
{
    return Member({pVal}, [&]() -> HRESULT {
        CComPtr<IMultiColorScheme> multi;
        CComPtr<IMultiChannelColorMapCollection> list;
        LONG count = 0;
        if (const HRESULT hr = GroupMap(iMap, multi, list, count); FAILED(hr))
            return hr;
        return BorderOf(list, iMap - 1, *pVal);
    });
}

// Moves one border while keeping the borders in rising order. The new position is a channel of
// this document and has to lie strictly between its two neighbours.
STDMETHODIMP CVkColorSettings::put_GroupBorder(LONG iMap, LONG newVal)
{
    return Member({}, [&]() -> HRESULT {
        CComPtr<IMultiColorScheme> multi;
        CComPtr<IMultiChannelColorMapCollection> list;
        LONG count = 0;
        if (const HRESULT hr = GroupMap(iMap, multi, list, count); FAILED(hr))
            return hr;
        LONG offset = 0, g = 1;
        if (!ChannelOffset(offset, g))
            return E_FAIL;
        // These limits apply to the first and last map, which lack a neighbour on one side. With
        // 32 root channels and offset 8, the last border must stay below 24.
        LONG lower = 0, upper = g - offset;
        // The neighbours of map iMap, counted from 0, are iMap - 2 and iMap. With neighbours at 4
        // and 12, the values 5 to 11 are accepted.
        if (iMap > 1 && FAILED(BorderOf(list, iMap - 2, lower)))
            return E_FAIL;
        if (iMap < count && FAILED(BorderOf(list, iMap, upper)))
            return E_FAIL;
        if (!(lower < newVal && newVal < upper))
            return Error(static_cast<const char*>(FormatInt(
                             "The border conflicts with existing borders: it should be between %d and %d\n",
                             lower + 1, upper - 1)),
                         CLSID_ColorSettings, E_FAIL);
        // The list stores a border as a fraction of the root's channel range. With offset 8 and 32
        // root channels, channel 10 becomes 18 / 31, about 0.58. A root with a single channel has
        // no range to divide by, so the fraction is 0.
        if (const HRESULT hr =
                list->put_MapBorder(iMap - 1, g > 1 ? static_cast<double>(newVal + offset) / (g - 1) : 0.0);
            FAILED(hr))
            return hr;
        Notice(multi);
        Refresh();
        return S_OK;
    });
}

// An index of 0 or less means the current list, so a script can read its name without knowing its
// number.
STDMETHODIMP CVkColorSettings::get_ColorListName(LONG iCurSel, BSTR* pVal)
{
    return MultiMember({pVal}, kReadListName, [&](IMultiColorScheme* multi) -> HRESULT {
        CComPtr<IMultiChannelColorMapCollection> list = ListAt(multi, iCurSel);
        if (!list)
            return Error("ColorList index is out of bounds", CLSID_ColorSettings, E_FAIL);
        return list->get_Name(pVal);
    });
}

// Addresses lists as get_ColorListName does. A new name changes no colour, and the view is
// notified without a Refresh.
STDMETHODIMP CVkColorSettings::put_ColorListName(LONG iCurSel, BSTR newVal)
{
    return MultiMember({}, kChangeListName, [&](IMultiColorScheme* multi) -> HRESULT {
        CComPtr<IMultiChannelColorMapCollection> list = ListAt(multi, iCurSel);
        if (!list)
            return Error("ColorList index is out of bounds", CLSID_ColorSettings, E_FAIL);
        if (const HRESULT hr = list->put_Name(newVal); FAILED(hr))
            return hr;
        Notice(multi);
        return S_OK;
    });
}

// Starts the new list as a copy of the current one, so the displayed colours have a counterpart in
// it from the start.
STDMETHODIMP CVkColorSettings::NewColorList(BSTR NewName)
{
    return MultiMember({}, kNewList, [&](IMultiColorScheme* multi) -> HRESULT {
        CComPtr<IDisplayColorSets> sets;
        CComPtr<IMultiChannelColorMapCollection> list = CurrentList(multi);
        CComPtr<IMultiChannelColorMapCollection> copy;
        if (FAILED(multi->get_PrivateDisplayColorSets(&sets)) || !sets || !list ||
            FAILED(list->Clone(&copy)) || !copy)
            return E_FAIL;
        copy->put_Name(NewName);
        // The copy is added before it becomes current. If adding fails, the earlier list remains
        // in use.
        if (const HRESULT hr = sets->AddItem(copy); FAILED(hr))
            return hr;
        if (const HRESULT hr = multi->put_Maps(copy); FAILED(hr))
            return hr;
        Notice(multi);
        return S_OK;
    });
}

// Deletes the list the argument names (from 1); when it was the current one, the list before it
// (or the new first list) becomes current.
STDMETHODIMP CVkColorSettings::DeleteColorList(LONG ColorListIndex)
{
    return MultiMember({}, kNewList, [&](IMultiColorScheme* multi) -> HRESULT {
        CComPtr<IDisplayColorSets> sets;
        if (FAILED(multi->get_PrivateDisplayColorSets(&sets)) || !sets)
            return E_UNEXPECTED;
        const auto lists = Lists(multi);
        // Guarantees that a list is left to become current after the removal.
        if (lists.size() < 2)
            return Error("not allowed to delete the last color list", CLSID_ColorSettings, E_FAIL);
        if (ColorListIndex < 1 || static_cast<size_t>(ColorListIndex) > lists.size())
            return Error("ColorList index is out of bounds", CLSID_ColorSettings, E_FAIL);
        // Has to be found out before the removal, because the lists behind the removed one move up
        // and the numbers no longer match.
        const bool wasCurrent = CurrentListNumber(multi) == ColorListIndex;
        if (FAILED(sets->RemoveItem(lists[ColorListIndex - 1])))
            return E_UNEXPECTED;
        if (wasCurrent) {
            CComPtr<IMultiChannelColorMapCollection> next;
            // The index counts from 0 in the shortened collection. After deleting list 3, index 1
            // is the second list, the one before it; after deleting list 1, index 0 is the new
            // first list.
            if (FAILED(sets->get_Item(ColorListIndex > 1 ? ColorListIndex - 2 : 0, &next)) || !next)
                return E_FAIL;
            if (const HRESULT hr = multi->put_Maps(next); FAILED(hr))
                return hr;
        }
        Notice(multi);
        Refresh();
        return S_OK;
    });
}

// Returns the borders of the current list as an array of doubles with lower bound 1, so that
// element i belongs to map i. The array passes to the caller inside the variant. The old content
// of the variant is cleared first, so the caller must hand in an initialised one.
STDMETHODIMP CVkColorSettings::get_GroupBorders(VARIANT* pVal)
{
    return MultiMember({pVal}, kGroup, [&](IMultiColorScheme* multi) -> HRESULT {
        ::VariantClear(pVal);
        CComPtr<IMultiChannelColorMapCollection> list = CurrentList(multi);
        LONG count = 0, offset = 0, g = 1;
        if (!list || FAILED(list->get_Count(&count)) || !ChannelOffset(offset, g))
            return E_FAIL;
        SAFEARRAY* array = ::SafeArrayCreateVector(VT_R8, 1, static_cast<ULONG>(std::max<LONG>(count, 0)));
        if (!array)
            return E_OUTOFMEMORY;
        for (LONG i = 0; i < count; ++i) {
            double border = 0.0;
            list->get_MapBorder(i, &border);
            // The reverse of the conversion in put_GroupBorder: with offset 8 and 32 root
            // channels, 18 / 31 gives 18 - 8 = 10 again. The result is not rounded.
            double channel = (g - 1) * border - offset;
            LONG at = i + 1;
            ::SafeArrayPutElement(array, &at, &channel);
        }
        pVal->vt = VT_ARRAY | VT_R8;
        pVal->parray = array;
        return S_OK;
    });
}

// Sets the borders of the current list in one call, from a one-dimensional array of this
// document's channels. Entries beyond the number of colours are ignored.
STDMETHODIMP CVkColorSettings::put_GroupBorders(VARIANT newVal)
{
    return MultiMember({}, kGroup, [&](IMultiColorScheme* multi) -> HRESULT {
        CComPtr<IMultiChannelColorMapCollection> list = CurrentList(multi);
        LONG n = 0, offset = 0, g = 1;
        if (!list || FAILED(list->get_Count(&n)) || !ChannelOffset(offset, g))
            return E_FAIL;
        if (n < 2)
            return Error("The color count should exceed 1", GUID_NULL, DISP_E_EXCEPTION);
        SAFEARRAY* array = lw::VariantArray(&newVal);
        if (!array || ::SafeArrayGetDim(array) != 1)
            return Error("The GroupBorder should be initialized with an array of channel indices", GUID_NULL,
                         DISP_E_EXCEPTION);
        LONG lower = 0, upper = -1;
        ::SafeArrayGetLBound(array, 1, &lower);
        ::SafeArrayGetUBound(array, 1, &upper);
        // The bounds are read from the array, so it may start at 0, 1 or elsewhere; what matters
        // is that it has at least n elements.
        if (upper - lower + 1 < n)
            return Error(static_cast<const char*>(
                             FormatInt("The GroupBorder array should have at least %d entries", n)),
                         GUID_NULL, DISP_E_EXCEPTION);
        // The whole array is converted and checked before the first border is written, so a bad
        // element leaves the list unchanged.
        std::vector<double> fractions;
        for (LONG k = 0; k < n; ++k) {
            double element = 0.0;
            LONG at = lower + k;
            if (FAILED(lw::SafeArrayGetDouble(array, &at, &element)))
                return Error("The GroupBorder should be initialized with an array of channel indices",
                             GUID_NULL, DISP_E_EXCEPTION);
            // With offset 8 and 32 root channels, the elements 7, 15 and 23 become 15/31, 23/31
            // and 1.
            const double f = g > 1 ? (offset + element) / (g - 1) : 0.0;
            // The borders must rise strictly, so equal neighbours are refused. The negated
            // comparison also catches a NaN that follows another element.
            if (k > 0 && !(f > fractions.back()))
                return Error("Each group border should be larger than the previous one", GUID_NULL,
                             DISP_E_EXCEPTION);
            fractions.push_back(f);
        }
        HRESULT result = S_OK;
        // Goes through the remaining borders even after a failure and keeps the first error as the
        // result.
        for (LONG k = 0; k < n; ++k)
            if (const HRESULT hr = list->put_MapBorder(k, fractions[k]); FAILED(hr) && SUCCEEDED(result))
                result = hr;
        if (FAILED(result))
            return result;
        Notice(multi);
        Refresh();
        return S_OK;
    });
}

// Ties the class to its CLSID and to two program ids, one with a version number and one without.
VK_OBJECT_ENTRY_AUTO(CLSID_ColorSettings, CVkColorSettings, "LumCore.ColorSettings.1",
                     "LumCore.ColorSettings");
