/*
 * Holds the values a device exposes as parameters, fits new values to a range, list or length, and
 * reports changes. Each parameter registers itself with its device on construction, and its
 * position in the device's list is its id. A write is refused when read-only, then adjusted or
 * checked, then passed to the device's setter or stored locally; Finish sends the notifications.
 * Reads go to the device's getter when one is registered, else to the stored value. Profile
 * loading runs through the same write path and then saves the value now held. Window sinks are
 * called on the window's thread, directly or by one pending post.
 */
#include "DevParam.h"

#include "DevBase.h"
#include "com/safearray.h"
#include "mfc/winuser.h"
#include "win32/debug.h"
#include "win32/error.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace
{

// The values equal their own indexes, so value and index lookups agree. Static storage matters:
// the parameter's DEV_INFO keeps pointers to both tables.
const LONG kBoolValues[2] = {0, 1};
const char* const kBoolTexts[2] = {"off", "on"};

// Failures travel in the same UINT as the ordinary results 1 (done or changed) and 0 (no change),
// so a non-zero result alone does not mean success.
constexpr UINT kFail = static_cast<UINT>(E_FAIL);

// Runs inside the argument list of the CParBase constructor, because that constructor already
// reads nParamId from the structure. The id stays -1 until registration, and gain 1 with offset 0
// leaves values unscaled.
void FillHeader(DEV_INFO& info, int type, int kind, const char* name, DWORD flags)
{
    info.nType = type;
    info.nKind = kind;
    info.pszName = name;
    info.nDevId = kNoDevice;
    info.nParamId = static_cast<UINT>(-1);
    info.dwFlags = flags;
    info.dGain = 1.0;
    info.dOffset = 0.0;
}

// Clamping into bounds that may come in either order.
template <class T> T ClampInto(T r, T lower, T higher)
{
    // With lower 10 and higher 0, the second branch applies: 12 becomes 10, -3 becomes 0 and 7
    // stays. Equal bounds also end there and give that one value.
    if (lower < higher) {
        if (r < lower)
            return lower;
        if (r > higher)
            return higher;
    } else {
        if (r < higher)
            return higher;
        if (r > lower)
            return lower;
    }
    return r;
}

// The enumeration lookups of both kinds: index of a value (-1 when not listed), index of a text
// (any case; -1 when none), the stored value after an assignment (listed, else the first).
template <class T> int EnumIndex(const T* values, int count, T v)
{
    // The match is exact, also for doubles; a count of zero or less gives -1.
    for (int i = 0; i < count; ++i)
        if (values[i] == v)
            return i;
    return -1;
}

int EnumTextIndex(const char* const* texts, int count, const char* text)
{
    for (int i = 0; i < count && text && texts; ++i)
        if (strcasecmp(texts[i], text) == 0)
            return i;
    return -1;
}

// With no list the value is kept as it is. An unlisted value becomes the first entry, not the
// nearest: 3 in {1, 2, 4} gives 1.
template <class T> T EnumAssigned(const T* values, int count, T v)
{
    return count <= 0 || EnumIndex(values, count, v) >= 0 ? v : values[0];
}

// The index is not checked against count, so callers must pass one from 0 to count - 1;
// GetParamIndex keeps to that by turning "not listed" into 0.
CString EnumText(const char* const* texts, int count, long index)
{
    return count > 0 && texts ? CString(texts[index]) : CString();
}

// The target must hold kParTextMax + 1 bytes. Longer text is cut without a report, and null gives
// an empty text. The two buffers must not overlap, because the bytes go through memcpy.
void CopyText(char* target, const char* text)
{
    size_t n = text ? strnlen(text, kParTextMax) : 0;
    if (n)
        memcpy(target, text, n);
    target[n] = '\0';
}

} // namespace

// ---- CParBase ----

CParBase::CParBase(CDevBase& device, DEV_INFO* info, void* value, DEVPARAMPROC setter, DEVPARAMPROC getter,
                   DWORD options)
    : m_device(device), m_nId(info->nParamId), m_pInfo(info), m_pValue(value), m_pfnSet(setter),
      m_pfnGet(getter), m_dwOptions(options & ~(ParInfoPosted | ParValuePosted | ParChanged))
{
    // The new parameter goes to the end of the list, so its id is the last position. The three
    // state bits were masked out of the options above, so a caller cannot start a parameter as
    // changed or with a post pending.
    CParList& list = device.m_parList;
    list.push_back(this);
    info->nParamId = static_cast<UINT>(list.size() - 1);
    info->nDevId = reinterpret_cast<UINT_PTR>(&device);
}

// Unregisters the parameter and keeps ids equal to list positions. Removing id 1 of 0 to 3 turns 2
// and 3 into 1 and 2, so an id kept elsewhere may name another parameter afterwards.
CParBase::~CParBase()
{
    if (m_nId == static_cast<UINT>(-1))
        return;
    CParList& list = m_device.m_parList;
    // The search runs from the end, which finds the entry at once when parameters are destroyed in
    // reverse order of construction.
    for (size_t i = list.size(); i-- > 0;) {
        if (list[i] != this)
            continue;
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        for (size_t j = i; j < list.size(); ++j)
            list[j]->m_nId = static_cast<UINT>(j);
        break;
    }
    // Swapping with a temporary gives the storage back; clear() would keep the capacity.
    if (list.empty())
        CParList().swap(list);
    m_nId = static_cast<UINT>(-1);
}

// The default for types without a text form: 0, with the target untouched. CParSzString answers 1
// instead.
UINT CParBase::GetParamValueString(CString*)
{
    return 0;
}

namespace
{
// The indexed form the device registered in place of the plain one.
DEVPARAMINDEXPROC AsIndexed(DEVPARAMPROC proc)
{
    // Member pointers of different signatures cannot be converted implicitly, so the bytes are
    // copied back into the indexed type. This is valid only if the device really registered an
    // indexed method, which a set m_nAccessorIndex stands for.
    static_assert(sizeof(DEVPARAMINDEXPROC) == sizeof(DEVPARAMPROC));
    DEVPARAMINDEXPROC indexed;
    memcpy(&indexed, &proc, sizeof indexed);
    return indexed;
}
} // namespace

// Needs a registered setter, so callers test HasSetter first. An accessor index other than -1
// selects the indexed signature, letting one device method serve several parameters.
UINT CParBase::CallSetter(void* value)
{
    if (m_nAccessorIndex != static_cast<UINT>(-1))
        return (m_device.*AsIndexed(m_pfnSet))(m_nAccessorIndex, value);
    return (m_device.*m_pfnSet)(value);
}

// Needs a registered getter. A null out is passed on unchanged, so the device's method has to cope
// with it.
UINT CParBase::CallGetter(void* out)
{
    if (m_nAccessorIndex != static_cast<UINT>(-1))
        return (m_device.*AsIndexed(m_pfnGet))(m_nAccessorIndex, out);
    return (m_device.*m_pfnGet)(out);
}

// Each change is one atomic operation, so bits that Notify sets or clears on another thread at the
// same moment are not lost.
void CParBase::SetOption(DWORD bits, bool on)
{
    if (on)
        m_dwOptions.fetch_or(bits);
    else
        m_dwOptions.fetch_and(~bits);
}

// The common end of a write. Without a change it returns quietly unless ParAlwaysNotify is set.
// ParChanged, meaning not yet saved to the profile, is set only for a non-zero result and only
// after the notifications have gone out.
UINT CParBase::Finish(UINT result, bool changed)
{
    if (!changed && !(m_dwOptions.load() & ParAlwaysNotify))
        return result;
    SetParamValueCallback();
    if (result)
        SetOption(ParChanged, true);
    return result;
}

// The device's callback comes first and runs on the calling thread; the property sink follows,
// possibly later through a posted message.
void CParBase::SetParamValueCallback()
{
    m_device.Callback(DevCallbackCode::ParamValueChanged, m_nId, m_pValue);
    OnSetParamValue();
}

void CParBase::SetParamInfoCallback()
{
    m_device.Callback(DevCallbackCode::ParamInfoChanged, m_nId, m_pInfo);
    OnSetParamInfo();
}

namespace
{
// The sink call on the window's thread, or one post until it is handled.
void Notify(CParBase& par, CDevBase& device, IVkPropertyCallback* sink, DWORD code, DWORD postedBit,
            std::atomic<DWORD>& options, UINT message)
{
    // A sink can decline a kind of notification through WantsNotify; a disabled device or a
    // missing sink ends the matter here.
    if (!device.IsEnabled() || !sink || !sink->WantsNotify(code))
        return;
    if (device.OnWindowThread()) {
        // The bit is cleared before the sink is called, so a change made by another thread during
        // the call can post again instead of being swallowed.
        options.fetch_and(~postedBit);
        if (code == DevCallbackCode::ParamValueChanged)
            sink->OnValueChanged();
        else
            sink->OnInfoChanged();
        return;
    }
    // Testing and setting the bit in one step lets only one thread post. A worker that changes a
    // value 100 times before the window reacts queues one message, not 100.
    if (options.fetch_or(postedBit) & postedBit)
        return;
    // If the post fails the bit must be taken back, or later changes from other threads would be
    // held back for a message that never arrives.
    if (!::PostMessageA(device.GetSafeHwnd(), message, par.GetId(), 0))
        options.fetch_and(~postedBit);
}
} // namespace

// Values and infos use separate posted bits and messages, so a pending value update does not hide
// an info update.
void CParBase::OnSetParamValue()
{
    Notify(*this, m_device, m_pInfo->pSink, DevCallbackCode::ParamValueChanged, ParValuePosted, m_dwOptions,
           WM_DEV_PARAM_VALUE);
}

void CParBase::OnSetParamInfo()
{
    Notify(*this, m_device, m_pInfo->pSink, DevCallbackCode::ParamInfoChanged, ParInfoPosted, m_dwOptions,
           WM_DEV_PARAM_INFO);
}

// Sets or clears all bits of the mask and leaves the other flags alone. The info notification goes
// out only if the flags really differ, so repeated calls stay silent.
void CParBase::SetReadOnly(BOOL on, DWORD mask)
{
    DWORD before = m_pInfo->dwFlags;
    m_pInfo->dwFlags = on ? (before | mask) : (before & ~mask);
    if (m_pInfo->dwFlags != before)
        SetParamInfoCallback();
}

// True if at least one bit of the mask is set, not necessarily all of them.
BOOL CParBase::IsReadOnly(DWORD mask) const
{
    return (m_pInfo->dwFlags & mask) != 0;
}

// ---- CParLongRange ----

CParLongRange::CParLongRange(CDevBase& device, const char* name, LONG value, LONG lower, LONG higher,
                             ULONG increment, DEVPARAMPROC setter, DEVPARAMPROC getter, DWORD options,
                             double gain, double offset, const wchar_t* unit, const wchar_t* format,
                             DWORD flags)
    : CParBase(device, &(FillHeader(m_info, DevTypeLong, DevKindRange, name, flags), m_info), &m_lValue,
               setter, getter, options),
      m_lValue(value)
{
    // The header fields are already filled at this point; only the fields particular to a range
    // remain. Unit and format are kept as pointers, so their texts must outlive the parameter.
    m_info.dGain = gain;
    m_info.dOffset = offset;
    m_info.pwszUnit = unit;
    m_info.pwszFormat = format;
    m_info.lLower = lower;
    m_info.lHigher = higher;
    m_info.lIncrement = static_cast<LONG>(increment);
}

// Takes a double so that results beyond the LONG range arrive intact. ParNoClamp lifts only the
// parameter's own bounds; the LONG limits still apply, since converting a larger double would be
// undefined.
LONG CParLongRange::Clamp(double r) const
{
    if (!(GetOptions() & ParNoClamp))
        r = ClampInto<double>(r, m_info.lLower, m_info.lHigher);
    if (r > 2147483647.0)
        return 2147483647;
    if (r < -2147483648.0)
        return static_cast<LONG>(-2147483647 - 1);
    return static_cast<LONG>(r);
}

LONG CParLongRange::FindNearestValidValue(LONG v) const
{
    // The arithmetic is 64-bit because v - lower can exceed 32 bits, as with 2147483647 and a
    // lower bound of -1. Integer division drops the remainder, so with lower 0 and step 10 the
    // value 17 becomes 10. A step of 0 leaves v alone.
    int64_t lower = m_info.lLower, inc = m_info.lIncrement;
    int64_t r = inc ? (static_cast<int64_t>(v) - lower) / inc * inc + lower : v;
    return Clamp(static_cast<double>(r));
}

LONG CParLongRange::FindNearestValidValue(double v) const
{
    double lower = m_info.lLower, inc = m_info.lIncrement;
    double r = inc != 0 ? std::floor((v - lower) / inc + 0.5) * inc + lower : std::floor(v + 0.5);
    return Clamp(r);
}

// A registered getter answers alone, and the stored value is neither read nor refreshed. Otherwise
// out must have room for a LONG; null is accepted and only yields the 1.
UINT CParLongRange::GetParamValue(void* out)
{
    if (HasGetter())
        return CallGetter(out);
    if (out) {
        LONG v = lw::ParLoad(m_lValue);
        memcpy(out, &v, sizeof v);
    }
    return 1;
}

// A null input counts as 0 and is fitted like any other value, so a range of 5 to 10 with step 1
// makes it 5. The read-only test comes first, so a refused write has no effect.
UINT CParLongRange::SetParamValue(void* in)
{
    if (m_info.dwFlags & DevFlagReadOnly)
        return DEV_E_READONLY;
    LONG v = in ? *static_cast<LONG*>(in) : 0;
    LONG adjusted = FindNearestValidValue(v);
    return SetStored(m_lValue, adjusted);
}

// The stored value goes through SetParamValue so that adjustment and the device's setter apply.
// ParForceSet sends it even when nothing differs, which brings the device in line at start-up. The
// final SetProfile writes back what the parameter now holds, replacing a stored value that was
// adjusted or refused.
void CParLongRange::GetProfile()
{
    LONG stored = m_device.GetProfileInt(GetName(), lw::ParLoad(m_lValue));
    if (stored != lw::ParLoad(m_lValue) || (GetOptions() & ParForceSet))
        SetParamValue(&stored);
    SetProfile();
}

void CParLongRange::SetProfile()
{
    m_device.SetProfileInt(GetName(), lw::ParLoad(m_lValue));
    SetOption(ParChanged, false);
}

BOOL CParLongRange::IsProfileChanged()
{
    return m_device.GetProfileInt(GetName(), lw::ParLoad(m_lValue)) != lw::ParLoad(m_lValue);
}

// A candidate is valid when fitting leaves it unchanged: with lower 0, higher 100 and step 10, 20
// passes, while 17 becomes 10 and fails.
BOOL CParLongRange::IsValid(void* candidate)
{
    LONG v = candidate ? *static_cast<LONG*>(candidate) : 0;
    return FindNearestValidValue(v) == v;
}

// ---- CParDoubleRange ----

CParDoubleRange::CParDoubleRange(CDevBase& device, const char* name, double value, double lower,
                                 double higher, double increment, DEVPARAMPROC setter, DEVPARAMPROC getter,
                                 DWORD options, double gain, double offset, const wchar_t* unit,
                                 const wchar_t* format, DWORD flags)
    : CParBase(device, &(FillHeader(m_info, DevTypeDouble, DevKindRange, name, flags), m_info), &m_dValue,
               setter, getter, options),
      m_dValue(value)
{
    m_info.dGain = gain;
    m_info.dOffset = offset;
    m_info.pwszUnit = unit;
    m_info.pwszFormat = format;
    m_info.dLower = lower;
    m_info.dHigher = higher;
    m_info.dIncrement = increment;
}

// With lower 0.5 and step 0.25, 1.1 gives floor(2.4 + 0.5) = 2 and so 1.0. Clamping comes last, so
// a bound off the grid stays reachable: with 0 to 25 in steps of 10, 25 rounds to 30 and comes
// back to 25.
double CParDoubleRange::FindNearestValidValue(double v) const
{
    double lower = m_info.dLower, inc = m_info.dIncrement;
    double r = inc != 0 ? std::floor((v - lower) / inc + 0.5) * inc + lower : v;
    if (!(GetOptions() & ParNoClamp))
        r = ClampInto(r, m_info.dLower, m_info.dHigher);
    return r;
}

// Starts from the stored value, so a getter that writes nothing leaves it as it was. The answer is
// stored to keep the cache in step with the device, without fitting it or notifying.
double CParDoubleRange::GetParamValue()
{
    double v = lw::ParLoad(m_dValue);
    GetParamValue(static_cast<void*>(&v));
    lw::ParStore(m_dValue, v);
    return v;
}

UINT CParDoubleRange::GetParamValue(void* out)
{
    if (HasGetter())
        return CallGetter(out);
    if (out) {
        double v = lw::ParLoad(m_dValue);
        memcpy(out, &v, sizeof v);
    }
    return 1;
}

UINT CParDoubleRange::SetParamValue(void* in)
{
    if (m_info.dwFlags & DevFlagReadOnly)
        return DEV_E_READONLY;
    double adjusted = FindNearestValidValue(in ? *static_cast<double*>(in) : 0.0);
    return SetStored(m_dValue, adjusted);
}

void CParDoubleRange::GetProfile()
{
    // The profile value is fitted before the comparison, so a stored number that lands on the
    // current value causes no write to the device. Differences up to 1e-13 count as rounding.
    double stored = FindNearestValidValue(m_device.GetProfileFloat(GetName(), lw::ParLoad(m_dValue)));
    if (std::fabs(stored - lw::ParLoad(m_dValue)) > 1e-13 || (GetOptions() & ParForceSet))
        SetParamValue(&stored);
    SetProfile();
}

void CParDoubleRange::SetProfile()
{
    m_device.SetProfileFloat(GetName(), lw::ParLoad(m_dValue));
    SetOption(ParChanged, false);
}

// Uses the same fitting and tolerance as GetProfile, so both agree on what counts as a difference.
BOOL CParDoubleRange::IsProfileChanged()
{
    double stored = FindNearestValidValue(m_device.GetProfileFloat(GetName(), lw::ParLoad(m_dValue)));
    return std::fabs(stored - lw::ParLoad(m_dValue)) > 1e-13;
}

BOOL CParDoubleRange::IsValid(void* candidate)
{
    double v = candidate ? *static_cast<double*>(candidate) : 0.0;
    return FindNearestValidValue(v) == v;
}

// ---- CParLongEnum ----

CParLongEnum::CParLongEnum(CDevBase& device, const char* name, LONG value, int count, const LONG* values,
                           const char* const* texts, DEVPARAMPROC setter, DEVPARAMPROC getter, DWORD options,
                           HICON* icons)
    : CParBase(device, &(FillHeader(m_info, DevTypeLong, DevKindEnum, name, DevFlagsDefault), m_info),
               &m_lValue, setter, getter, options),
      m_lValue(value)
{
    // Values, texts and icons are kept as pointers and must outlive the parameter. The initial
    // value is not checked against the list.
    m_info.nCount = count;
    m_info.plValues = values;
    m_info.ppszTexts = texts;
    m_info.phIcons = icons;
}

CParLongEnum::CParLongEnum(BoolTag, CDevBase& device, const char* name, LONG value, DEVPARAMPROC setter,
                           DEVPARAMPROC getter, DWORD options, HICON* icons)
    : CParBase(device, &(FillHeader(m_info, DevTypeBool, DevKindEnum, name, DevFlagsDefault), m_info),
               &m_lValue, setter, getter, options),
      m_lValue(value ? 1 : 0)
{
    m_info.nCount = 2;
    m_info.plValues = kBoolValues;
    m_info.ppszTexts = kBoolTexts;
    m_info.phIcons = icons;
}

UINT CParLongEnum::GetParamValue(void* out)
{
    if (HasGetter())
        return CallGetter(out);
    if (out) {
        LONG v = lw::ParLoad(m_lValue);
        memcpy(out, &v, sizeof v);
    }
    return 1;
}

// An unlisted value is refused with kFail before the setter or a notification is reached; nothing
// is rounded to a neighbour. A null input means 0 and passes only if 0 is listed.
UINT CParLongEnum::SetParamValue(void* in)
{
    if (m_info.dwFlags & DevFlagReadOnly)
        return DEV_E_READONLY;
    LONG v = in ? *static_cast<LONG*>(in) : 0;
    if (EnumIndex(m_info.plValues, m_info.nCount, v) < 0)
        return kFail;
    return SetStored(m_lValue, v);
}

// If the stored number is no longer listed, SetParamValue refuses it and SetProfile overwrites it
// with the current value.
void CParLongEnum::GetProfile()
{
    LONG stored = m_device.GetProfileInt(GetName(), lw::ParLoad(m_lValue));
    if (stored != lw::ParLoad(m_lValue) || (GetOptions() & ParForceSet))
        SetParamValue(&stored);
    SetProfile();
}

void CParLongEnum::SetProfile()
{
    m_device.SetProfileInt(GetName(), lw::ParLoad(m_lValue));
    SetOption(ParChanged, false);
}

BOOL CParLongEnum::IsProfileChanged()
{
    return m_device.GetProfileInt(GetName(), lw::ParLoad(m_lValue)) != lw::ParLoad(m_lValue);
}

BOOL CParLongEnum::IsValid(void* candidate)
{
    LONG v = candidate ? *static_cast<LONG*>(candidate) : 0;
    return EnumIndex(m_info.plValues, m_info.nCount, v) >= 0;
}

// An unlisted value gives 0, the same as the first entry, so the result can index the tables but
// cannot show that the value was missing. IsValid tells the two apart.
long CParLongEnum::ValueToIndex(LONG value) const
{
    return std::max(EnumIndex(m_info.plValues, m_info.nCount, value), 0);
}

long CParLongEnum::GetParamIndex() const
{
    return ValueToIndex(lw::ParLoad(m_lValue));
}

// The unsigned index makes a negative one very large, so one comparison catches both ends. Out of
// range gives 0, which need not be a listed value.
LONG CParLongEnum::IndexToValue(UINT index) const
{
    return index < static_cast<UINT>(m_info.nCount) ? m_info.plValues[index] : 0;
}

// With the values {1, 2, 4}, index 3 yields 0, which SetParamValue refuses; with {0, 1} the same
// index would set 0.
UINT CParLongEnum::SetParamIndex(long index)
{
    LONG v = IndexToValue(static_cast<UINT>(index));
    return SetParamValue(&v);
}

CString CParLongEnum::GetParamString() const
{
    return EnumText(m_info.ppszTexts, m_info.nCount, GetParamIndex());
}

long CParLongEnum::StringToIndex(const char* text) const
{
    return std::max(EnumTextIndex(m_info.ppszTexts, m_info.nCount, text), 0);
}

LONG CParLongEnum::StringToValue(const char* text) const
{
    return IndexToValue(static_cast<UINT>(StringToIndex(text)));
}

// Case is ignored. A text that matches no entry resolves to index 0, so the first value is set
// rather than an error returned.
UINT CParLongEnum::SetParamString(const char* text)
{
    LONG v = StringToValue(text);
    return SetParamValue(&v);
}

// Stores directly: no read-only test, no setter and no notification. This suits a device updating
// its own parameter; other changes belong in SetParamValue.
CParLongEnum& CParLongEnum::operator=(LONG v)
{
    lw::ParStore(m_lValue, EnumAssigned(m_info.plValues, m_info.nCount, v));
    return *this;
}

// ---- CParBool ----

CParBool::CParBool(CDevBase& device, const char* name, LONG value, DEVPARAMPROC setter, DEVPARAMPROC getter,
                   DWORD options, HICON* icons)
    : CParLongEnum(BoolTag{}, device, name, value, setter, getter, options, icons)
{
}

// Accepts every input instead of refusing unlisted ones: null and 0 mean off, and any other number
// is reduced to 1 before the setter or the comparison sees it.
UINT CParBool::SetParamValue(void* in)
{
    if (m_info.dwFlags & DevFlagReadOnly)
        return DEV_E_READONLY;
    LONG v = in && *static_cast<LONG*>(in) ? 1 : 0;
    bool changed;
    UINT result;
    // With a setter, its result alone decides whether a change is reported, and m_lValue is not
    // written here. Without one, ParForceSet makes an equal value count as a change.
    if (HasSetter()) {
        result = CallSetter(&v);
        changed = result != 0;
    } else {
        changed = v != lw::ParLoad(m_lValue) || (GetOptions() & ParForceSet);
        lw::ParStore(m_lValue, v);
        result = changed ? 1 : 0;
    }
    return Finish(result, changed);
}

// Stricter than SetParamValue, which would take 2 as 1.
BOOL CParBool::IsValid(void* candidate)
{
    LONG v = candidate ? *static_cast<LONG*>(candidate) : 0;
    return v == 0 || v == 1;
}

// Refreshes the stored value from the getter, if there is one. The base class is named because the
// overloads declared here hide its method of the same name.
LONG CParBool::GetParamValue()
{
    LONG v = lw::ParLoad(m_lValue);
    CParLongEnum::GetParamValue(static_cast<void*>(&v));
    lw::ParStore(m_lValue, v);
    return v;
}

// The pointer passed on refers to this call's own argument, so a setter must copy the value and
// not keep the address.
UINT CParBool::SetParamValue(LONG v)
{
    return SetParamValue(static_cast<void*>(&v));
}

// ---- CParDoubleEnum ----

CParDoubleEnum::CParDoubleEnum(CDevBase& device, const char* name, double value, int count,
                               const double* values, const char* const* texts, DEVPARAMPROC setter,
                               DEVPARAMPROC getter, DWORD options, HICON* icons)
    : CParBase(device, &(FillHeader(m_info, DevTypeDouble, DevKindEnum, name, DevFlagsDefault), m_info),
               &m_dValue, setter, getter, options),
      m_dValue(value)
{
    m_info.nCount = count;
    m_info.pdValues = values;
    m_info.ppszTexts = texts;
    m_info.phIcons = icons;
}

// The strict comparison lets the earlier entry win a tie: 3 in {1, 2, 4} is as far from 2 as from
// 4 and gives 2. Without a list the value passes unchanged.
double CParDoubleEnum::FindNearestValidValue(double v) const
{
    if (m_info.nCount <= 0)
        return v;
    double best = m_info.pdValues[0];
    for (int i = 1; i < m_info.nCount; ++i)
        if (std::fabs(v - m_info.pdValues[i]) < std::fabs(v - best))
            best = m_info.pdValues[i];
    return best;
}

UINT CParDoubleEnum::GetParamValue(void* out)
{
    if (HasGetter())
        return CallGetter(out);
    if (out) {
        double v = lw::ParLoad(m_dValue);
        memcpy(out, &v, sizeof v);
    }
    return 1;
}

double CParDoubleEnum::GetParamValue()
{
    double v = lw::ParLoad(m_dValue);
    GetParamValue(static_cast<void*>(&v));
    lw::ParStore(m_dValue, v);
    return v;
}

// Unlike the LONG enumeration, an unlisted value is moved to the nearest entry and not refused.
// With {1, 2, 4}, 3.5 sets 4, and null counts as 0.0 and sets 1.
UINT CParDoubleEnum::SetParamValue(void* in)
{
    if (m_info.dwFlags & DevFlagReadOnly)
        return DEV_E_READONLY;
    double adjusted = FindNearestValidValue(in ? *static_cast<double*>(in) : 0.0);
    return SetStored(m_dValue, adjusted);
}

UINT CParDoubleEnum::SetParamValue(double v)
{
    return SetParamValue(static_cast<void*>(&v));
}

// No tolerance is needed here: the profile value is first replaced by the nearest list entry, so
// rounding in the stored number disappears before the exact comparison.
void CParDoubleEnum::GetProfile()
{
    double stored = FindNearestValidValue(m_device.GetProfileFloat(GetName(), lw::ParLoad(m_dValue)));
    if (stored != lw::ParLoad(m_dValue) || (GetOptions() & ParForceSet))
        SetParamValue(&stored);
    SetProfile();
}

void CParDoubleEnum::SetProfile()
{
    m_device.SetProfileFloat(GetName(), lw::ParLoad(m_dValue));
    SetOption(ParChanged, false);
}

BOOL CParDoubleEnum::IsProfileChanged()
{
    return FindNearestValidValue(m_device.GetProfileFloat(GetName(), lw::ParLoad(m_dValue))) !=
           lw::ParLoad(m_dValue);
}

BOOL CParDoubleEnum::IsValid(void* candidate)
{
    double v = candidate ? *static_cast<double*>(candidate) : 0.0;
    return FindNearestValidValue(v) == v;
}

// Only an exact entry is found; a value between entries gives 0, not the index of the nearest one.
long CParDoubleEnum::ValueToIndex(double value) const
{
    return std::max(EnumIndex(m_info.pdValues, m_info.nCount, value), 0);
}

long CParDoubleEnum::GetParamIndex() const
{
    return ValueToIndex(lw::ParLoad(m_dValue));
}

double CParDoubleEnum::IndexToValue(int index) const
{
    return index >= 0 && index < m_info.nCount ? m_info.pdValues[index] : 0.0;
}

// An index out of range becomes 0.0 and then the entry nearest to it: with {1, 2, 4}, index 9 sets
// 1.
UINT CParDoubleEnum::SetParamIndex(long index)
{
    double v = IndexToValue(static_cast<int>(index));
    return SetParamValue(&v);
}

CString CParDoubleEnum::GetParamString() const
{
    return EnumText(m_info.ppszTexts, m_info.nCount, GetParamIndex());
}

// The index is returned as a double, which holds it exactly; StringToValue converts it back.
// Unknown text gives 0.
double CParDoubleEnum::StringToIndex(const char* text) const
{
    return std::max(EnumTextIndex(m_info.ppszTexts, m_info.nCount, text), 0);
}

double CParDoubleEnum::StringToValue(const char* text) const
{
    return IndexToValue(static_cast<int>(StringToIndex(text)));
}

UINT CParDoubleEnum::SetParamString(const char* text)
{
    double v = StringToValue(text);
    return SetParamValue(&v);
}

// Bypasses the setter, the read-only test and the notifications. It also differs from
// SetParamValue in its choice: 3.9 in {1, 2, 4} becomes the first entry, 1, not 4.
CParDoubleEnum& CParDoubleEnum::operator=(double v)
{
    lw::ParStore(m_dValue, EnumAssigned(m_info.pdValues, m_info.nCount, v));
    return *this;
}

// ---- CParSzString ----

CParSzString::CParSzString(CDevBase& device, const char* name, const char* value, ULONG size,
                           DEVPARAMPROC setter, DEVPARAMPROC getter, DWORD options, DWORD flags)
    : CParBase(device, &(FillHeader(m_info, DevTypeSzString, DevKindPlain, name, flags), m_info), nullptr,
               setter, getter, options)
{
    // The base class was given a null value pointer, so the address of the text buffer is set
    // here. Text beyond kParTextMax is cut at this point, whereas SetParamValue refuses it.
    CopyText(m_szText, value);
    m_info.nSize = size;
    m_pValue = m_szText;
}

UINT CParSzString::GetParamValue(void* out)
{
    if (!HasGetter()) {
        // Without a getter, out must hold kParTextMax + 1 bytes. The shared lock keeps a writer
        // from changing the text halfway through the copy.
        CSemLock lock(m_lock, CSemLock::eLockShared);
        if (out)
            CopyText(static_cast<char*>(out), m_szText);
        return 1;
    }
    // The getter fills the caller's buffer directly, leaving the cached text as it was.
    if (out) {
        CSemLock lock(m_lock, CSemLock::eLockShared);
        return CallGetter(out);
    }
    // A null out asks for a refresh of the cache. The getter writes into m_szText itself, hence
    // the exclusive lock, and the last byte is then forced to zero in case the getter filled the
    // whole buffer.
    CSemLock lock(m_lock, CSemLock::eLockExclusive);
    UINT result = CallGetter(m_szText);
    m_szText[kParTextMax] = '\0';
    return result;
}

CString CParSzString::GetParamValue()
{
    CString text;
    GetParamValueString(&text);
    return text;
}

UINT CParSzString::GetParamValueString(CString* out)
{
    // The refresh must come before the lock below, because it takes the same lock exclusively and
    // could wait on a shared hold of this thread.
    if (HasGetter())
        GetParamValue(nullptr);
    CSemLock lock(m_lock, CSemLock::eLockShared);
    if (out)
        *out = m_szText;
    return 1;
}

UINT CParSzString::SetParamValue(void* in)
{
    if (m_info.dwFlags & DevFlagReadOnly)
        return DEV_E_READONLY;
    const char* text = in ? static_cast<const char*>(in) : "";
    // Looking one character past the limit is enough to detect text that is too long, without
    // reading on to its end. Such text is refused whole, not cut.
    size_t length = strnlen(text, kParTextMax + 1);
    if (length > kParTextMax)
        return static_cast<UINT>(E_INVALIDARG);
    bool changed;
    UINT result;
    {
        // The lock covers only the change and ends before Finish, since those who are notified may
        // read the text and need the lock themselves.
        CSemLock lock(m_lock, CSemLock::eLockExclusive);
        if (HasSetter()) {
            // The setter receives the caller's own characters, or a literal for null, so it must
            // not write through the pointer despite the cast.
            result = CallSetter(const_cast<char*>(text));
            changed = result != 0;
        } else {
            changed = strcmp(text, m_szText) != 0;
            if (changed && text != m_szText)
                CopyText(m_szText, text);
            result = changed ? 1 : 0;
        }
        // The size includes the terminator: "abc" gives 4.
        m_info.nSize = static_cast<DWORD>(length + 1);
        m_pValue = m_szText;
    }
    return Finish(result, changed);
}

void CParSzString::GetProfile()
{
    CString stored;
    bool differs;
    {
        // The comparison runs under a shared lock that has to be released before SetParamValue
        // takes it exclusively. The profile text is held in a string of its own, so it stays
        // usable afterwards.
        CSemLock lock(m_lock, CSemLock::eLockShared);
        stored = m_device.GetProfileString(GetName(), m_szText);
        differs = strcmp(stored, m_szText) != 0;
    }
    if (differs || (GetOptions() & ParForceSet))
        SetParamValue(const_cast<char*>(static_cast<const char*>(stored)));
    SetProfile();
}

void CParSzString::SetProfile()
{
    {
        CSemLock lock(m_lock, CSemLock::eLockShared);
        m_device.SetProfileString(GetName(), m_szText);
    }
    SetOption(ParChanged, false);
}

BOOL CParSzString::IsProfileChanged()
{
    CSemLock lock(m_lock, CSemLock::eLockShared);
    return strcmp(m_device.GetProfileString(GetName(), m_szText), m_szText) != 0;
}

// Null is valid because SetParamValue takes it as an empty text.
BOOL CParSzString::IsValid(void* candidate)
{
    return !candidate || strnlen(static_cast<const char*>(candidate), kParTextMax + 1) <= kParTextMax;
}

// ---- CParVariant ----

CParVariant::CParVariant(CDevBase& device, const char* name, const VARIANT& value, DEVPARAMPROC setter,
                         DEVPARAMPROC getter, DWORD options, HICON*)
    : CParBase(device, &(FillHeader(m_info, DevTypeVariant, DevKindPlain, name, DevFlagsDefault), m_info),
               &m_value, setter, getter, options)
{
    *this = CComVariant(value);
}

// An assignment cannot return an error, so a failed copy leaves a VT_ERROR value carrying the
// code. The old value is cleared first, so v must not be the parameter's own value. No setter or
// notification is involved.
CParVariant& CParVariant::operator=(const CComVariant& v)
{
    m_value.Clear();
    HRESULT hr = ::VariantCopy(&m_value, &v);
    if (FAILED(hr)) {
        m_value.vt = VT_ERROR;
        m_value.scode = hr;
    }
    return *this;
}

namespace
{
// Bytes of payload for types that can be compared bit by bit. 0 marks the rest, and the
// comparisons then report "different", so assigning such a value counts as a change.
size_t ScalarSize(VARTYPE vt)
{
    switch (vt) {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_BOOL:
    case VT_UI2:
        return 2;
    case VT_I4:
    case VT_R4:
    case VT_ERROR:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
        return 4;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return sizeof(void*);
    case VT_R8:
    case VT_CY:
    case VT_DATE:
        return 8;
    default:
        return 0;
    }
}

// Null equals only null, not an empty text. The comparison ends at the first zero character, even
// if a BSTR continues beyond it.
bool TextEqual(const char16_t* a, const char16_t* b)
{
    if (!a || !b)
        return a == b;
    while (*a && *a == *b)
        ++a, ++b;
    return *a == *b;
}

bool ArrayEqual(VARTYPE base, const SAFEARRAY* a, const SAFEARRAY* b)
{
    if (a == b)
        return true;
    if (!a || !b || a->cDims != b->cDims)
        return false;
    size_t count = 1;
    // Element counts must agree in each dimension, so 2 by 3 differs from 3 by 2 although both
    // hold six elements. Lower bounds are not compared.
    for (USHORT d = 0; d < a->cDims; ++d) {
        if (a->rgsabound[d].cElements != b->rgsabound[d].cElements)
            return false;
        count *= a->rgsabound[d].cElements;
    }
    if (base == VT_EMPTY || base == VT_NULL)
        return true;
    // Strings and nested variants hold pointers, so their contents are compared one by one; a byte
    // comparison would call equal texts in separate buffers different.
    if (base == VT_BSTR) {
        auto* x = static_cast<BSTR*>(a->pvData);
        auto* y = static_cast<BSTR*>(b->pvData);
        for (size_t i = 0; i < count; ++i)
            if (!TextEqual(x[i], y[i]))
                return false;
        return true;
    }
    if (base == VT_VARIANT) {
        auto* x = static_cast<VARIANT*>(a->pvData);
        auto* y = static_cast<VARIANT*>(b->pvData);
        for (size_t i = 0; i < count; ++i)
            if (!CParVariant::Equal(x[i], y[i]))
                return false;
        return true;
    }
    size_t size = ScalarSize(base);
    // Interface pointers match only if they are the same pointer, and doubles are compared by
    // bits, so 0.0 and -0.0 differ.
    return size && memcmp(a->pvData, b->pvData, size * count) == 0;
}
} // namespace

// Types must match exactly: 5 as VT_I2 differs from 5 as VT_I4. Values held by reference are equal
// only when both arguments are the same object, since what they point to is not followed.
bool CParVariant::Equal(const VARIANT& a, const VARIANT& b)
{
    if (&a == &b)
        return true;
    if ((a.vt & VT_BYREF) || (b.vt & VT_BYREF) || a.vt != b.vt)
        return false;
    VARTYPE base = a.vt & ~VT_ARRAY;
    if (a.vt & VT_ARRAY)
        return ArrayEqual(base, a.parray, b.parray);
    switch (base) {
    case VT_EMPTY:
    case VT_NULL:
        return true;
    case VT_BSTR:
        return TextEqual(a.bstrVal, b.bstrVal);
    case VT_VARIANT:
        return false;
    default: {
        size_t size = ScalarSize(base);
        // The members of the VARIANT union share one address, so comparing size bytes from llVal
        // covers the payload of each scalar type.
        return size && memcmp(&a.llVal, &b.llVal, size) == 0;
    }
    }
}

// The target must be an initialised VARIANT, because VariantCopy releases its old content first.
UINT CParVariant::GetParamValue(void* out)
{
    if (HasGetter())
        return CallGetter(out);
    if (!out)
        return 1;
    HRESULT hr = ::VariantCopy(static_cast<VARIANT*>(out), &m_value);
    return FAILED(hr) ? static_cast<UINT>(hr) : 1;
}

// The getter's answer replaces the stored value. It starts from an empty variant, so a getter that
// writes nothing leaves the parameter empty, unlike the numeric types, which keep their old value.
CComVariant CParVariant::GetParamValue()
{
    if (HasGetter()) {
        CComVariant value;
        CallGetter(&value);
        *this = value;
    }
    return m_value;
}

UINT CParVariant::SetParamValue(void* in)
{
    if (m_pInfo->dwFlags & DevFlagReadOnly)
        return DEV_E_READONLY;
    // A variant has no natural default for null, so null is refused here where the numeric types
    // take it as 0.
    if (!in)
        return static_cast<UINT>(E_INVALIDARG);
    auto* value = static_cast<VARIANT*>(in);
    bool changed;
    UINT result;
    if (HasSetter()) {
        result = CallSetter(value);
        changed = result != 0;
    } else {
        changed = (GetOptions() & ParForceSet) || !Equal(*value, m_value);
        result = 0;
        if (changed) {
            // The input is copied to a temporary first, so a failed copy returns with the stored
            // value intact and no notification sent.
            CComVariant copy;
            HRESULT hr = ::VariantCopy(&copy, value);
            if (FAILED(hr))
                return static_cast<UINT>(hr);
            m_value.Clear();
            m_value = copy;
            result = 1;
        }
    }
    return Finish(result, changed);
}

// Variants are not kept in the profile; loading and saving only clear the changed mark.
void CParVariant::GetProfile()
{
    SetOption(ParChanged, false);
}

void CParVariant::SetProfile()
{
    SetOption(ParChanged, false);
}

// With nothing stored to compare against, a value counts as changed when it does not compare equal
// to an empty variant.
BOOL CParVariant::IsProfileChanged()
{
    CComVariant empty;
    return ::VarCmp(&m_value, &empty, LOCALE_USER_DEFAULT, 0) != VARCMP_EQ;
}

BOOL CParVariant::IsValid(void*)
{
    return TRUE;
}

// ---- CParCustom ----

CParCustom::CParCustom(CDevBase& device, const char* name, DEVPARAMPROC setter, DEVPARAMPROC getter,
                       DWORD options)
    : CParBase(device, &(FillHeader(m_info, DevTypeCustom, DevKindPlain, name, DevFlagsDefault), m_info),
               &m_value, setter, getter, options)
{
    ::VariantInit(&m_value);
}

// The plain VARIANT does not release its content by itself, so a string, array or interface left
// in it is freed here.
CParCustom::~CParCustom()
{
    ::VariantClear(&m_value);
}

// There is no stored fallback: m_value is not copied out, and without a getter the read fails.
UINT CParCustom::GetParamValue(void* out)
{
    return HasGetter() ? CallGetter(out) : kFail;
}

// The setter's result is returned as it is, without Finish, so this path sends no notification and
// sets no ParChanged.
UINT CParCustom::SetParamValue(void* in)
{
    if (m_info.dwFlags & DevFlagReadOnly)
        return DEV_E_READONLY;
    return HasSetter() ? CallSetter(in) : kFail;
}
