/*
 * Connects references to single device parameters and carries values both ways between callers and
 * the device's procedure. Attaching stores a device index and parameter id in the reference and
 * enters it in that parameter's own reference list; later reads and writes go through CallDevice,
 * which looks the slot up again for each call. Changes travel back through the list's CallBack to
 * the references in it and from there to a window's member function. The typed classes add
 * reading, snapping, index lookup and scaling on top, and their sets run inside the list's
 * Setting. Lists, ids and window callbacks have a lock of their own, and the device list is
 * acquired before a reference's id lock.
 */
#include "ParamRef.h"

#include "DevList.h"
#include "win32/error.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>

// The list a detached reference points at, so m_pList is never null. It holds no references:
// AddTail refuses it, and Remove finds nothing in it.
CParamRefList CParamRefList::s_empty;

namespace
{
// Steps count from 1 where a description says 0 (no snapping).
LONG StepOf(LONG increment)
{
    // The snapping formulas divide by the step, so 0 must not reach them.
    return increment ? increment : 1;
}
double StepOf(double increment)
{
    return increment != 0 ? increment : 1.0;
}

// The device and its value parameter by name, and each further parameter given by name on the same
// device; false when one is missing.
bool FindScaledIds(const char* device, const char* value, int& index, UINT& valueId,
                   std::initializer_list<std::pair<const char*, UINT*>> further)
{
    if (!DevicesFind(device, value, &index, &valueId))
        return false;
    for (const auto& [name, id] : further) {
        // A further name may be null or empty. Its id then keeps the caller's initial value of -1,
        // which the Attach methods read as "no such parameter".
        if (!name || !*name)
            continue;
        const int found = FindDevParamName(index, name);
        if (found < 0)
            return false;
        *id = static_cast<UINT>(found);
    }
    return true;
}

// Accepts the two bounds in either order, for ranges described from high to low. With lower 10 and
// higher 0, a value of 12 takes the second branch and becomes 10, and -3 becomes 0.
template <class T> T ClampInto(T r, T lower, T higher)
{
    if (lower < higher)
        return r < lower ? lower : r > higher ? higher : r;
    return r < higher ? higher : r > lower ? lower : r;
}
} // namespace

// ---- CParamRefList ----

CParamRefList::~CParamRefList()
{
    CSemLock lock(m_lock, CSemLock::eLockExclusive);
    // References may outlive the parameter they were attached to. Pointing them at s_empty keeps
    // their later Detach from reaching into a destroyed list, and LiveEntry no longer matches them
    // to a slot.
    for (CParamRef* ref : m_refs)
        ref->m_pList = &s_empty;
    m_refs.clear();
}

void CParamRefList::AddTail(CParamRef* ref)
{
    if (this == &s_empty)
        return;
    CSemLock lock(m_lock, CSemLock::eLockExclusive);
    // A reference stands in the list at most once, so a change reaches it once and a single Remove
    // takes it out completely.
    if (std::find(m_refs.begin(), m_refs.end(), ref) != m_refs.end())
        return;
    m_refs.push_back(ref);
    ref->m_pList = this;
}

void CParamRefList::Remove(CParamRef* ref)
{
    CSemLock lock(m_lock, CSemLock::eLockExclusive);
    auto found = std::find(m_refs.begin(), m_refs.end(), ref);
    if (found == m_refs.end())
        return;
    m_refs.erase(found);
    ref->m_pList = &s_empty;
}

BOOL CParamRefList::Find(CParamRef* ref)
{
    CSemLock lock(m_lock, CSemLock::eLockShared);
    return std::find(m_refs.begin(), m_refs.end(), ref) != m_refs.end();
}

// On the thread stored in m_setThread a code is queued under the separate m_pendingLock and the
// method returns before it touches m_lock. Codes from other threads are delivered at once, in the
// order the references were attached.
void CParamRefList::CallBack(UINT code)
{
    if (m_setThread.load() == std::this_thread::get_id()) {
        std::lock_guard<std::mutex> pending(m_pendingLock);
        m_pending.push_back(code);
        return;
    }
    // Held through the whole delivery: AddTail, Remove and the destructor need the lock
    // exclusively, so no other thread can change m_refs or take a reference out while its CallBack
    // runs.
    CSemLock lock(m_lock, CSemLock::eLockShared);
    for (size_t i = 0; i < m_refs.size(); ++i)
        m_refs[i]->CallBack(code);
}

// ---- CParamRef ----

CParamRef::CParamRef(CWnd* window, CallBackMember member)
    : m_pList(&CParamRefList::s_empty), m_pCallBackWnd(window), m_pfnCallBack(member)
{
}

// Leaving the list comes first. Remove waits for a delivery running on another thread, and after
// it the list can no longer reach this reference; then the window is dropped.
CParamRef::~CParamRef()
{
    Detach();
    SetCallBack(nullptr, nullptr);
}

void CParamRef::CallBack(UINT code)
{
    // The lock is kept while the window's member runs, so a SetCallBack on another thread returns
    // after that call has ended. Once SetCallBack(nullptr, nullptr) is back, the old window gets
    // no further calls from here.
    CSemLock lock(m_callBackLock, CSemLock::eLockShared);
    if (m_pCallBackWnd && m_pfnCallBack)
        (m_pCallBackWnd->*m_pfnCallBack)(code);
}

void CParamRef::SetCallBack(CWnd* window, CallBackMember member)
{
    CSemLock lock(m_callBackLock, CSemLock::eLockExclusive);
    m_pCallBackWnd = window;
    m_pfnCallBack = member;
}

// The old attachment is given up before anything is checked, so a failed Attach leaves the
// reference detached, with both ids at -1, and not on its former parameter.
BOOL CParamRef::Attach(int deviceIndex, UINT paramId)
{
    Detach();
    CpDevList list;
    if (!list->pEntries && !list->nDevices)
        return FALSE;
    // Acquired after the device list, as in IsAttached and GetInfo. CallDevice needs the ids
    // first, so it copies them and releases this lock before it turns to the list. Keep that order
    // when adding a method.
    CSemLock lock(m_idLock, CSemLock::eLockExclusive);
    m_nDevIndex = deviceIndex;
    m_nParamId = paramId;
    if (deviceIndex < 0 || static_cast<UINT>(deviceIndex) >= list->nDevices) {
        m_nDevIndex = -1;
        m_nParamId = static_cast<UINT>(-1);
        return FALSE;
    }
    _SDEVENTRY& entry = list->pEntries[deviceIndex];
    if (paramId >= entry.nParams || !entry.pParams) {
        m_nDevIndex = -1;
        m_nParamId = static_cast<UINT>(-1);
        return FALSE;
    }
    // A slot without a device procedure is not refused here. The attachment then succeeds, but
    // LiveEntry rejects the slot and calls report "not attached" as long as pfnDevProc is null.
    entry.pParams[paramId].refList.AddTail(this);
    return TRUE;
}

BOOL CParamRef::FindAndAttach(const char* device, const char* parameter)
{
    Detach();
    int index = -1;
    UINT param = static_cast<UINT>(-1);
    if (!DevicesFind(device, parameter, &index, &param))
        return FALSE;
    return Attach(index, param);
}

// May be called repeatedly: a detached reference points at s_empty, where Remove does nothing. The
// cached description is dropped too, because it belongs to the parameter just left.
void CParamRef::Detach()
{
    m_pList->Remove(this);
    CSemLock lock(m_idLock, CSemLock::eLockExclusive);
    m_nDevIndex = -1;
    m_nParamId = static_cast<UINT>(-1);
    m_pInfo = nullptr;
}

int CParamRef::GetDevId()
{
    CSemLock lock(m_idLock, CSemLock::eLockShared);
    return m_nDevIndex;
}

UINT CParamRef::GetParamId()
{
    CSemLock lock(m_idLock, CSemLock::eLockShared);
    return m_nParamId;
}

namespace
{
// The live slot of the ids, when the reference sits in it.
_SDEVENTRY* LiveEntry(CpDevList& list, int device, UINT param, CParamRefList* in)
{
    if (device < 0 || static_cast<UINT>(device) >= list->nDevices || param == static_cast<UINT>(-1))
        return nullptr;
    _SDEVENTRY& entry = list->pEntries[device];
    // The address comparison is the real test of attachment. Ids can still be in range after a
    // slot's parameters were replaced, but the new parameter has a different refList, or the
    // reference was moved to s_empty when its old list was destroyed; either way the slot does not
    // match.
    if (!entry.pfnDevProc || param >= entry.nParams || !entry.pParams || &entry.pParams[param].refList != in)
        return nullptr;
    return &entry;
}
} // namespace

BOOL CParamRef::IsAttached()
{
    CpDevList list;
    CSemLock lock(m_idLock, CSemLock::eLockShared);
    return LiveEntry(list, m_nDevIndex, m_nParamId, m_pList) != nullptr;
}

// Every request to the device other than the one for its description passes through here. When
// false is returned, result is untouched, so callers set it to 0 beforehand.
bool CParamRef::CallDevice(UINT code, LONG_PTR argument, UINT_PTR& result)
{
    int device;
    UINT param;
    {
        // The inner scope ends the id lock before the device procedure runs. A procedure that
        // reports a change and leads back to this reference's GetDevId or GetInfo therefore does
        // not meet a lock held here.
        CSemLock lock(m_idLock, CSemLock::eLockShared);
        device = m_nDevIndex;
        param = m_nParamId;
    }
    CpDevList list;
    _SDEVENTRY* entry = LiveEntry(list, device, param, m_pList);
    if (!entry)
        return false;
    result = entry->pfnDevProc(code, entry->nDeviceId, static_cast<LONG_PTR>(param), argument);
    return true;
}

DEV_INFO* CParamRef::GetInfo()
{
    CpDevList list;
    // Exclusive although this looks like a read, because m_pInfo is written on both paths.
    CSemLock lock(m_idLock, CSemLock::eLockExclusive);
    _SDEVENTRY* entry = LiveEntry(list, m_nDevIndex, m_nParamId, m_pList);
    if (!entry) {
        // The description of an unloaded device is gone with its library.
        m_pInfo = nullptr;
        return nullptr;
    }
    // The description is requested once and kept until Detach or until the slot is no longer live.
    // A null answer is not kept, so the next call asks again.
    if (!m_pInfo)
        m_pInfo = reinterpret_cast<DEV_INFO*>(entry->pfnDevProc(DevProcCode::GetParamInfo, entry->nDeviceId,
                                                                static_cast<LONG_PTR>(m_nParamId), 0));
    return m_pInfo;
}

BOOL CParamRef::IsValid(void* value)
{
    UINT_PTR result = 0;
    return CallDevice(DevProcCode::IsParamValueValid, reinterpret_cast<LONG_PTR>(value), result)
               ? static_cast<BOOL>(result)
               : FALSE;
}

// Returns the device's own answer, or 0 when not attached; in the latter case out is not written,
// so the caller must have initialised it.
DWORD CParamRef::GetParamValue(void* out)
{
    UINT_PTR result = 0;
    return CallDevice(DevProcCode::GetParamValue, reinterpret_cast<LONG_PTR>(out), result)
               ? static_cast<DWORD>(result)
               : 0;
}

DWORD CParamRef::SetParamValue(void* value)
{
    // The generic call answers 0 when not attached, as the other generic calls do; the typed sets
    // say kParamRefDisconnected.
    UINT_PTR result = 0;
    if (!CallDevice(DevProcCode::SetParamValue, reinterpret_cast<LONG_PTR>(value), result))
        return 0;
    return static_cast<DWORD>(result);
}

long CParamRef::Record()
{
    // The answer is narrowed to 32 bits before it is widened to long, which preserves the sign: a
    // result of 0xFFFFFFFF comes out as -1 even where UINT_PTR has 64 bits.
    UINT_PTR result = 0;
    return CallDevice(DevProcCode::RecordParamMacro, 0, result) ? static_cast<long>(static_cast<LONG>(result))
                                                                : 0;
}

// The common path of the typed sets. A separate flag records whether the device was reached,
// because 0 in result may be the device's own answer and cannot also mean "not attached".
DWORD CParamRef::LockedSet(void* value)
{
    UINT_PTR result = 0;
    bool attached = false;
    m_pList->Setting([&] {
        attached = CallDevice(DevProcCode::SetParamValue, reinterpret_cast<LONG_PTR>(value), result);
    });
    return attached ? static_cast<DWORD>(result) : kParamRefDisconnected;
}

// ---- CVarParamRef ----

double CVarParamRef::GetValue()
{
    DEV_INFO* info = GetInfo();
    alignas(8) unsigned char buffer[8] = {};
    if (!info || !CParamRef::GetParamValue(buffer))
        return info ? 0.0 : 0.0;
    // The described type decides how the bytes are read: a bool arrives as a LONG, like a long,
    // and a double as eight bytes.
    switch (info->nType) {
    case DevTypeBool:
    case DevTypeLong: {
        LONG v;
        memcpy(&v, buffer, sizeof v);
        return v;
    }
    case DevTypeDouble: {
        double v;
        memcpy(&v, buffer, sizeof v);
        return v;
    }
    default:
        return 0.0;
    }
}

// Turns any number into one the description allows, without setting it. The optional index
// receives the chosen entry of an enumeration and is -1 for ranges and when there is no
// description.
double CVarParamRef::CheckValue(double v, int* index)
{
    if (index)
        *index = -1;
    DEV_INFO* info = GetInfo();
    if (!info)
        return 0.0;
    if (info->nType == DevTypeBool || info->nType == DevTypeLong) {
        double n = std::trunc(v + 0.5);
        if (info->nKind == DevKindRange) {
            auto* r = reinterpret_cast<DEV_INFO_LONG_RANGE*>(info);
            LONG step = StepOf(r->lIncrement);
            // Whole steps are counted from lLower and the remainder is dropped, so a long range
            // snaps down, not to the nearest step. For 0 to 100 in steps of 15, 44 gives 2 steps
            // and becomes 30; 1000 is limited to the last full step, 6, and becomes 90, not 100.
            double steps = std::trunc((n - r->lLower) / step);
            double last = std::trunc((static_cast<double>(r->lHigher) - r->lLower) / step);
            // std::clamp requires its upper bound not to lie below the lower one. The max keeps
            // that true when the range holds no full step; the result is then lLower.
            steps = std::clamp(steps, 0.0, std::max(last, 0.0));
            return steps * step + r->lLower;
        }
        if (info->nKind == DevKindEnum) {
            auto* e = reinterpret_cast<DEV_INFO_LONG_ENUM*>(info);
            if (e->nCount <= 0)
                return n;
            int best = 0;
            // Picks the nearest entry; the strict comparison lets the earlier one win a tie. For
            // the entries 10, 20 and 40, a value of 30 is equally far from the last two and gives
            // 20 with index 1.
            for (int i = 1; i < e->nCount; ++i)
                if (std::fabs(n - e->plValues[i]) < std::fabs(n - e->plValues[best]))
                    best = i;
            if (index)
                *index = best;
            return e->plValues[best];
        }
        return n;
    }
    if (info->nType == DevTypeDouble) {
        if (info->nKind == DevKindRange) {
            auto* r = reinterpret_cast<DEV_INFO_DOUBLE_RANGE*>(info);
            double step = StepOf(r->dIncrement);
            // Unlike the long range, this rounds to the nearest step: for 0 to 1 in steps of 0.25,
            // 0.4 is 1.6 steps, becomes 2 and yields 0.5. With an increment of 0 the step count is
            // ignored and the value is just limited to the range.
            double steps = std::trunc((v - r->dLower) / step + 0.5);
            double last = std::trunc((r->dHigher - r->dLower) / step);
            steps = std::clamp(steps, 0.0, std::max(last, 0.0));
            return r->dIncrement != 0 ? steps * step + r->dLower : ClampInto(v, r->dLower, r->dHigher);
        }
        if (info->nKind == DevKindEnum) {
            auto* e = reinterpret_cast<DEV_INFO_DOUBLE_ENUM*>(info);
            if (index)
                *index = 0;
            if (e->nCount <= 0)
                return v;
            int best = 0;
            for (int i = 1; i < e->nCount; ++i)
                if (std::fabs(v - e->pdValues[i]) < std::fabs(v - e->pdValues[best]))
                    best = i;
            if (index)
                *index = best;
            return e->pdValues[best];
        }
    }
    return v;
}

// Returns the parameter's value read back after the set, not a status code, so the caller sees
// what the device holds now. Without a description nothing is set and the answer is 0.0.
double CVarParamRef::SetValue(double v)
{
    DEV_INFO* info = GetInfo();
    if (!info)
        return 0.0;
    m_pList->Setting([&] {
        UINT_PTR result = 0;
        if (info->nType == DevTypeBool || info->nType == DevTypeLong) {
            LONG value = static_cast<LONG>(std::trunc(CheckValue(v)));
            CallDevice(DevProcCode::SetParamValue, reinterpret_cast<LONG_PTR>(&value), result);
        } else if (info->nType == DevTypeDouble) {
            double value = CheckValue(v);
            CallDevice(DevProcCode::SetParamValue, reinterpret_cast<LONG_PTR>(&value), result);
        }
    });
    return GetValue();
}

// An index outside the enumeration is moved to the nearest end: with three entries, 7 gives the
// last and -1 the first. IndexToValue of the long enumeration answers 0 instead.
double CVarParamRef::GetValueFromIndex(int index)
{
    DEV_INFO* info = GetInfo();
    if (!info || info->nKind != DevKindEnum)
        return 0.0;
    if (info->nType == DevTypeBool || info->nType == DevTypeLong) {
        auto* e = reinterpret_cast<DEV_INFO_LONG_ENUM*>(info);
        return e->nCount > 0 ? e->plValues[std::clamp(index, 0, e->nCount - 1)] : 0.0;
    }
    if (info->nType == DevTypeDouble) {
        auto* e = reinterpret_cast<DEV_INFO_DOUBLE_ENUM*>(info);
        return e->nCount > 0 ? e->pdValues[std::clamp(index, 0, e->nCount - 1)] : 0.0;
    }
    return 0.0;
}

// ---- Typed references ----

void* CPtrParamRef::GetValue()
{
    // The member doubles as the buffer. When the reference is not attached the device is not
    // asked, so the result is the value of the last reading. The bool, long and double references
    // behave the same way.
    CParamRef::GetParamValue(&m_pValue);
    return m_pValue;
}

DWORD CPtrParamRef::SetValue(void* value)
{
    return LockedSet(value);
}

BOOL CBoolParamRef::Attach(int deviceIndex, UINT paramId)
{
    BOOL ok = CParamRef::Attach(deviceIndex, paramId);
    // Called for its side effect: it loads the description into the cache right after attaching.
    // On a failed attachment it just leaves the cache empty.
    GetInfo();
    return ok;
}

BOOL CBoolParamRef::FindAndAttach(const char* device, const char* parameter)
{
    BOOL ok = CParamRef::FindAndAttach(device, parameter);
    GetInfo();
    return ok;
}

BOOL CBoolParamRef::GetValue()
{
    CParamRef::GetParamValue(&m_bValue);
    return m_bValue;
}

DWORD CBoolParamRef::SetValue(BOOL v)
{
    // The device exchanges a bool as a LONG, so the value is copied into one before its address is
    // passed on.
    LONG value = v;
    return LockedSet(&value);
}

BOOL CBoolParamRef::IsValid(BOOL v)
{
    LONG value = v;
    return CParamRef::IsValid(&value);
}

LONG CLongParamRef::GetValue()
{
    CParamRef::GetParamValue(&m_lValue);
    return m_lValue;
}

DWORD CLongParamRef::SetValue(LONG v)
{
    return LockedSet(&v);
}

// Applies the description's linear conversion: a value of 50 with gain 0.1 and offset 2 gives 7.
// The text argument has no effect.
double CLongParamRef::GetConvValue(const char*)
{
    DEV_INFO* info = GetInfo();
    return info ? GetValue() * info->dGain + info->dOffset : 0.0;
}

BOOL CLongRangeParamRef::Attach(int deviceIndex, UINT paramId)
{
    BOOL ok = CParamRef::Attach(deviceIndex, paramId);
    CParamRef::GetInfo();
    // Description before value, so that a receiver knows the range by the time it handles the
    // value. Both are sent after a failed attachment too, and handlers must cope with GetInfo
    // returning null.
    CallBack(DevCallbackCode::ParamInfoChanged);
    CallBack(DevCallbackCode::ParamValueChanged);
    return ok;
}

// Does the lookup itself so that it ends in the Attach above and thus sends the two initial
// callbacks. A failed lookup leaves the reference detached and sends none.
BOOL CLongRangeParamRef::FindAndAttach(const char* device, const char* parameter)
{
    Detach();
    int index = -1;
    UINT param = static_cast<UINT>(-1);
    if (!DevicesFind(device, parameter, &index, &param))
        return FALSE;
    return Attach(index, param);
}

DEV_INFO_LONG_RANGE* CLongRangeParamRef::GetInfo()
{
    DEV_INFO* info = CParamRef::GetInfo();
    // The cast is valid only for a range description, so an enumeration gives null here and
    // callers see it as "no range".
    return info && info->nKind == DevKindRange ? reinterpret_cast<DEV_INFO_LONG_RANGE*>(info) : nullptr;
}

LONG CLongRangeParamRef::GetLower()
{
    DEV_INFO_LONG_RANGE* info = GetInfo();
    return info ? info->lLower : 0;
}

// Without a range description the getters answer 0 to 1 with an increment of 1, which gives
// callers a usable, non-empty range.
LONG CLongRangeParamRef::GetHigher()
{
    DEV_INFO_LONG_RANGE* info = GetInfo();
    return info ? info->lHigher : 1;
}

LONG CLongRangeParamRef::GetIncrement()
{
    DEV_INFO_LONG_RANGE* info = GetInfo();
    return info ? info->lIncrement : 1;
}

DWORD CLongRangeParamRef::SetValue(LONG v)
{
    DEV_INFO_LONG_RANGE* info = GetInfo();
    // Two failures are told apart: attached but without a range description, and not attached at
    // all.
    if (!info)
        return IsAttached() ? kParamRefNoInfo : kParamRefDisconnected;
    // The arithmetic is done in 64 bits because v - lower can exceed a LONG, as with a range that
    // starts at the smallest LONG and a large positive v.
    int64_t lower = info->lLower, inc = info->lIncrement;
    // Drops the part beyond the last full step, then clamps: from 5 in steps of 10, 27 becomes 25.
    // The clamp may leave the step grid: with an upper bound of 100, 200 first becomes 195 and
    // then 100, whereas CheckValue would stop at 95.
    int64_t r = inc ? (static_cast<int64_t>(v) - lower) / inc * inc + lower : v;
    r = ClampInto<int64_t>(r, info->lLower, info->lHigher);
    return CLongParamRef::SetValue(static_cast<LONG>(r));
}

BOOL CLongEnumParamRef::Attach(int deviceIndex, UINT paramId)
{
    BOOL ok = CParamRef::Attach(deviceIndex, paramId);
    CParamRef::GetInfo();
    return ok;
}

DEV_INFO_LONG_ENUM* CLongEnumParamRef::GetInfo()
{
    DEV_INFO* info = CParamRef::GetInfo();
    return info && info->nKind == DevKindEnum ? reinterpret_cast<DEV_INFO_LONG_ENUM*>(info) : nullptr;
}

int CLongEnumParamRef::GetCount()
{
    DEV_INFO_LONG_ENUM* info = GetInfo();
    return info ? info->nCount : 1;
}

// Returns the first entry equal to v, or for a range the number of full steps above the lower
// bound; -1 means not allowed. In a range from 10 in steps of 5, both 20 and 22 have index 2.
int CLongEnumParamRef::ValueToIndex(LONG v)
{
    DEV_INFO* info = CParamRef::GetInfo();
    if (!info)
        return -1;
    if (info->nKind == DevKindEnum) {
        auto* e = reinterpret_cast<DEV_INFO_LONG_ENUM*>(info);
        for (int i = 0; i < e->nCount; ++i)
            if (e->plValues[i] == v)
                return i;
        return -1;
    }
    if (info->nKind == DevKindRange) {
        auto* r = reinterpret_cast<DEV_INFO_LONG_RANGE*>(info);
        if (r->lLower <= v && v <= r->lHigher)
            return static_cast<int>((static_cast<int64_t>(v) - r->lLower) / StepOf(r->lIncrement));
    }
    return -1;
}

LONG CLongEnumParamRef::IndexToValue(int index)
{
    DEV_INFO* info = CParamRef::GetInfo();
    if (!info)
        return 0;
    if (info->nKind == DevKindEnum) {
        auto* e = reinterpret_cast<DEV_INFO_LONG_ENUM*>(info);
        // The unsigned comparison rejects negative indexes together with those past the end. The 0
        // returned then can also be a genuine entry, so it does not identify an error.
        return static_cast<UINT>(index) < static_cast<UINT>(e->nCount) ? e->plValues[index] : 0;
    }
    if (info->nKind == DevKindRange) {
        auto* r = reinterpret_cast<DEV_INFO_LONG_RANGE*>(info);
        // Computed in 64 bits and capped at the upper bound: for 10 to 22 in steps of 5, index 3
        // would be 25 and gives 22.
        int64_t v = static_cast<int64_t>(index) * r->lIncrement + r->lLower;
        return static_cast<LONG>(std::min<int64_t>(v, r->lHigher));
    }
    return 0;
}

int CLongEnumParamRef::GetIndex()
{
    return ValueToIndex(GetValue());
}

DWORD CLongEnumParamRef::SetIndex(int index)
{
    return SetValue(IndexToValue(index));
}

DWORD CLongEnumParamRef::SetValue(LONG v)
{
    // Values that are no entry are refused before the device is called. A detached reference also
    // ends here, since it has no description to search, and answers E_INVALIDARG, not
    // kParamRefDisconnected.
    if (ValueToIndex(v) < 0)
        return static_cast<DWORD>(E_INVALIDARG);
    return CLongParamRef::SetValue(v);
}

// The caller does not own the text and should copy it if it is to last: an enumeration's text
// belongs to the device's description, and a range's number is written into m_szText, which the
// next such call overwrites.
const char* CLongEnumParamRef::GetString()
{
    DEV_INFO* info = CParamRef::GetInfo();
    if (!info)
        return "";
    if (info->nKind == DevKindEnum) {
        auto* e = reinterpret_cast<DEV_INFO_LONG_ENUM*>(info);
        int index = ValueToIndex(GetValue());
        return index >= 0 && e->ppszTexts ? e->ppszTexts[index] : "";
    }
    if (info->nKind == DevKindRange) {
        snprintf(m_szText, sizeof m_szText, "%d", static_cast<int>(GetValue()));
        return m_szText;
    }
    return "";
}

double CDoubleParamRef::GetValue()
{
    CParamRef::GetParamValue(&m_dValue);
    return m_dValue;
}

DWORD CDoubleParamRef::SetValue(double v)
{
    return LockedSet(&v);
}

BOOL CDoubleParamRef::IsValid(double v)
{
    return CParamRef::IsValid(&v);
}

double CDoubleParamRef::GetConvValue(const char*)
{
    DEV_INFO* info = GetInfo();
    return info ? GetValue() * info->dGain + info->dOffset : 0.0;
}

BOOL CDoubleRangeParamRef::FindAndAttach(const char* device, const char* parameter)
{
    BOOL ok = CParamRef::FindAndAttach(device, parameter);
    CParamRef::GetInfo();
    return ok;
}

DEV_INFO_DOUBLE_RANGE* CDoubleRangeParamRef::GetInfo()
{
    DEV_INFO* info = CParamRef::GetInfo();
    return info && info->nKind == DevKindRange ? reinterpret_cast<DEV_INFO_DOUBLE_RANGE*>(info) : nullptr;
}

double CDoubleRangeParamRef::GetLower()
{
    DEV_INFO_DOUBLE_RANGE* info = GetInfo();
    return info ? info->dLower : 0.0;
}

double CDoubleRangeParamRef::GetHigher()
{
    DEV_INFO_DOUBLE_RANGE* info = GetInfo();
    return info ? info->dHigher : 1.0;
}

double CDoubleRangeParamRef::GetIncrement()
{
    DEV_INFO_DOUBLE_RANGE* info = GetInfo();
    return info ? info->dIncrement : 1.0;
}

DWORD CDoubleRangeParamRef::SetValue(double v)
{
    DEV_INFO_DOUBLE_RANGE* info = GetInfo();
    if (!info)
        return IsAttached() ? kParamRefNoInfo : kParamRefDisconnected;
    // Done before the rounding because trunc(x + 0.5) rounds to the nearest step only when x is
    // not negative.
    if (v < info->dLower)
        v = info->dLower;
    double r = v;
    // From 0 in steps of 0.5, 1.3 is 2.6 steps, rounds to 3 and gives 1.5. The clamp that follows
    // can still pull this back to an upper bound that lies between two steps.
    if (info->dIncrement != 0)
        r = std::trunc((v - info->dLower) / info->dIncrement + 0.5) * info->dIncrement + info->dLower;
    r = ClampInto(r, info->dLower, info->dHigher);
    return CDoubleParamRef::SetValue(r);
}

CString CSzStringParamRef::GetValue()
{
    CString text;
    UINT_PTR result = 0;
    // Asks for the text in a CString first, which has no fixed length. If the device answers 0,
    // the plain value is read into the buffer below instead.
    if (CallDevice(DevProcCode::GetParamValueString, reinterpret_cast<LONG_PTR>(&text), result) && result)
        return text;
    char buffer[256] = {};
    CParamRef::GetParamValue(buffer);
    // Guarantees an end for a text that fills the whole buffer, so at most 255 characters are
    // returned.
    buffer[255] = '\0';
    return CString(buffer);
}

DWORD CSzStringParamRef::SetValue(const char* text)
{
    return LockedSet(const_cast<char*>(text ? text : ""));
}

BOOL CSzStringParamRef::IsValid(const char* text)
{
    return CParamRef::IsValid(const_cast<char*>(text ? text : ""));
}

DEV_INFO_SZSTRING* CSzStringParamRef::GetInfo()
{
    DEV_INFO* info = CParamRef::GetInfo();
    // Strings are recognised by type, where the range and enumeration references test the kind.
    return info && info->nType == DevTypeSzString ? reinterpret_cast<DEV_INFO_SZSTRING*>(info) : nullptr;
}

CComVariant CVariantParamRef::GetValue()
{
    VARIANT value;
    ::VariantInit(&value);
    CParamRef::GetParamValue(&value);
    // The device fills a plain VARIANT, which is cleared once copied, so the caller owns an
    // independent value. A failed copy is returned as VT_ERROR carrying the HRESULT, and a
    // detached reference yields an empty variant.
    CComVariant copy;
    HRESULT hr = ::VariantCopy(&copy, &value);
    ::VariantClear(&value);
    if (FAILED(hr)) {
        copy.Clear();
        copy.vt = VT_ERROR;
        copy.scode = hr;
    }
    return copy;
}

DWORD CVariantParamRef::SetValue(CComVariant& v)
{
    return LockedSet(&v);
}

// ---- CScaledParamRef ----

CScaledParamRef::CScaledParamRef(CWnd* window, CallBackMember member, double fixedScale, double fixedOffset)
    : CLongRangeParamRef(window, member), CScaleParamRef(window, member), COffsetParamRef(window, member),
      m_dFixedScale(fixedScale), m_dFixedOffset(fixedOffset)
{
}

CScaledParamRef::CScaledParamRef(double fixedScale, double fixedOffset)
    : m_dFixedScale(fixedScale), m_dFixedOffset(fixedOffset)
{
}

// An id of -1 leaves that part as it is. The first failure ends the method, and parts attached
// before it stay attached. The value comes first and sends its callbacks at once, so on a fresh
// reference a conversion made in them still sees scale 1 and offset 0.
BOOL CScaledParamRef::Attach(int deviceIndex, UINT valueId, UINT scaleId, UINT offsetId)
{
    if (valueId != static_cast<UINT>(-1) && !CLongRangeParamRef::Attach(deviceIndex, valueId))
        return FALSE;
    if (scaleId != static_cast<UINT>(-1)) {
        if (!CScaleParamRef::Attach(deviceIndex, scaleId))
            return FALSE;
        CScaleParamRef::GetInfo();
    }
    if (offsetId != static_cast<UINT>(-1)) {
        if (!COffsetParamRef::Attach(deviceIndex, offsetId))
            return FALSE;
        COffsetParamRef::GetInfo();
    }
    return TRUE;
}

BOOL CScaledParamRef::FindAndAttach(const char* device, const char* value, const char* scale,
                                    const char* offset)
{
    // Needed because Attach skips parts with id -1: without it, a scale or offset from an earlier
    // attachment would survive when its name is omitted.
    Detach();
    int index = -1;
    UINT valueId = static_cast<UINT>(-1), scaleId = static_cast<UINT>(-1), offsetId = static_cast<UINT>(-1);
    if (!FindScaledIds(device, value, index, valueId, {{scale, &scaleId}, {offset, &offsetId}}))
        return FALSE;
    return Attach(index, valueId, scaleId, offsetId);
}

void CScaledParamRef::Detach()
{
    CLongRangeParamRef::Detach();
    CScaleParamRef::Detach();
    COffsetParamRef::Detach();
}

// The three bases have separate windows and members; setting all of them lets a change of the
// scale or offset reach the window just as a change of the value does.
void CScaledParamRef::SetCallBack(CWnd* window, CallBackMember member)
{
    CLongRangeParamRef::SetCallBack(window, member);
    CScaleParamRef::SetCallBack(window, member);
    COffsetParamRef::SetCallBack(window, member);
}

double CScaledParamRef::Scale()
{
    return CScaleParamRef::IsAttached() ? CScaleParamRef::GetValue() : 1.0;
}

double CScaledParamRef::Offset()
{
    return COffsetParamRef::IsAttached() ? COffsetParamRef::GetValue() : 0.0;
}

double CScaledParamRef::ValueToScaled(LONG v)
{
    double fixed = m_dFixedScale != 0 ? m_dFixedScale : 1.0;
    // Both offsets are added before scaling. Value 40, offset 10, fixed offset 0, scale 0.5 and
    // fixed scale 10 give 50 * 0.5 / 10 = 2.5.
    return (Offset() + m_dFixedOffset + v) * Scale() / fixed;
}

LONG CScaledParamRef::ScaledToValue(double x)
{
    double s = Scale();
    if (s == 0)
        s = 1.0;
    // Undoes ValueToScaled and rounds to a whole number: with the same settings, 2.5 * 10 / 0.5 is
    // 50, less the offset 10 is 40. Snapping and clamping are left to SetValue.
    return static_cast<LONG>(std::trunc(x * m_dFixedScale / s - Offset() - m_dFixedOffset + 0.5));
}

double CScaledParamRef::GetScaledValue()
{
    return ValueToScaled(GetValue());
}

DWORD CScaledParamRef::SetScaledValue(double x)
{
    return CLongRangeParamRef::SetValue(ScaledToValue(x));
}

// ---- CScaledVarParamRef ----

CScaledVarParamRef::CScaledVarParamRef(CWnd* window, CallBackMember member, double fixedScale,
                                       double fixedOffset)
    : CVarValueParamRef(window, member), CVarScaleParamRef(window, member), m_dFixedScale(fixedScale),
      m_dFixedOffset(fixedOffset)
{
}

CScaledVarParamRef::CScaledVarParamRef(double fixedScale, double fixedOffset)
    : m_dFixedScale(fixedScale), m_dFixedOffset(fixedOffset)
{
}

BOOL CScaledVarParamRef::Attach(int deviceIndex, UINT valueId, UINT scaleId)
{
    BOOL ok = CVarValueParamRef::Attach(deviceIndex, valueId);
    CVarValueParamRef::GetInfo();
    if (scaleId != static_cast<UINT>(-1)) {
        // The call stands before "&& ok" so that the scale is attached even if the value failed.
        // The result is still TRUE only when both succeeded.
        ok = CVarScaleParamRef::Attach(deviceIndex, scaleId) && ok;
        CVarScaleParamRef::GetInfo();
    }
    return ok;
}

BOOL CScaledVarParamRef::FindAndAttach(const char* device, const char* value, const char* scale)
{
    Detach();
    int index = -1;
    UINT valueId = static_cast<UINT>(-1), scaleId = static_cast<UINT>(-1);
    if (!FindScaledIds(device, value, index, valueId, {{scale, &scaleId}}))
        return FALSE;
    return Attach(index, valueId, scaleId);
}

void CScaledVarParamRef::Detach()
{
    CVarValueParamRef::Detach();
    CVarScaleParamRef::Detach();
}

double CScaledVarParamRef::Scale()
{
    return CVarScaleParamRef::IsAttached() ? CVarScaleParamRef::GetValue() : 1.0;
}

UINT CScaledVarParamRef::SetValue(double v)
{
    // Returns the value read back, truncated, not a status. The step through LONG gives negative
    // values a defined result: -3.0 becomes 0xFFFFFFFD, while converting a negative double
    // directly to UINT is undefined.
    return static_cast<UINT>(static_cast<LONG>(CVarValueParamRef::SetValue(v)));
}

double CScaledVarParamRef::ValueToScaled(double v)
{
    double fixed = m_dFixedScale != 0 ? m_dFixedScale : 1.0;
    // The fixed offset is added after scaling here, so it is in shown units, unlike in
    // CScaledParamRef. Value 40, scale 0.5, fixed scale 10 and fixed offset 3 give 5.
    return v * Scale() / fixed + m_dFixedOffset;
}

double CScaledVarParamRef::ScaledToValue(double x)
{
    double k = Scale();
    if (k == 0)
        k = 1.0;
    // Reverses the order: (5 - 3) * 10 / 0.5 is 40 again. CheckValue then moves the result to a
    // value the description allows, so converting there and back may not return the number
    // entered.
    return CVarValueParamRef::CheckValue((x - m_dFixedOffset) * m_dFixedScale / k);
}

double CScaledVarParamRef::GetScaledValue()
{
    return ValueToScaled(GetValue());
}

DWORD CScaledVarParamRef::SetScaledValue(double x)
{
    return static_cast<DWORD>(CVarValueParamRef::SetValue(ScaledToValue(x)));
}
