#pragma once
// Device parameters: the typed settings a device publishes. Each parameter is a member of its
// device (a CDevBase), registers itself in the device's parameter list (its id is its index
// there), carries its description record (DevProtocol.h), checks and snaps new values, tells the
// device's client callback and its sink of every change, and keeps its value in the device's
// profile section under its name.
//
// A holder base (DevInfoLongRange ...) owns the record, so the record exists before CParBase
// registers it. Accessors are member functions of the device taking the value's address; while
// the accessor index is set they are called with the index first (DEVPARAMINDEXPROC).
//
// THREAD-SAFETY: values are set from device threads and client threads; longs, doubles, variants
// and custom values are single stores, strings are under their own lock. The client callback runs
// on the setting thread, the sink only on the device window's thread (posted, coalesced).
#include "DevProtocol.h"
#include "DevicesExport.h"
#include "LockSemaphore.h"
#include "com/comvariant.h"
#include "mfc/CString.h"

#include <atomic>
#include <cstring>
#include <vector>

class CDevBase;
class CParBase;

using DEVPARAMPROC = UINT (CDevBase::*)(void* value);
using DEVPARAMINDEXPROC = UINT (CDevBase::*)(UINT index, void* value);

namespace lw
{
// Values of the number kinds are read and stored whole, also while a device thread changes them.
template <class T> T ParLoad(const T& value)
{
    return std::atomic_ref<T>(const_cast<T&>(value)).load(std::memory_order_relaxed);
}
template <class T> void ParStore(T& value, T v)
{
    std::atomic_ref<T>(value).store(v, std::memory_order_relaxed);
}

// An indexed accessor in the form the constructors take (see CParBase::SetAccessorIndex).
inline DEVPARAMPROC IndexedAccessor(DEVPARAMINDEXPROC proc)
{
    static_assert(sizeof(DEVPARAMINDEXPROC) == sizeof(DEVPARAMPROC));
    DEVPARAMPROC plain;
    std::memcpy(&plain, &proc, sizeof plain);
    return plain;
}
} // namespace lw

// The device's parameters by id.
using CParList = std::vector<CParBase*>;

// Option and state bits of a parameter.
enum ParOption : DWORD {
    ParPersistent = 0x01,   // kept in the device's profile
    ParForceSet = 0x04,     // the stored value is applied even when equal; see the classes
    ParNoClamp = 0x08,      // ranges snap but do not clamp
    ParInfoPosted = 0x10,   // state: a description notification waits on the device window
    ParValuePosted = 0x20,  // state: a value notification waits on the device window
    ParChanged = 0x40,      // state: changed since SetProfile
    ParAlwaysNotify = 0x80, // notify after every set, also when nothing changed
};

// The longest text a string parameter holds, without its terminating zero.
inline constexpr size_t kParTextMax = 255;

class DEVICES_API CParBase
{
  public:
    CParBase(CDevBase& device, DEV_INFO* info, void* value, DEVPARAMPROC setter, DEVPARAMPROC getter,
             DWORD options);
    // Leaves the device's list; the later parameters' ids move down by one.
    virtual ~CParBase();
    CParBase(const CParBase&) = delete;
    CParBase& operator=(const CParBase&) = delete;

    virtual DEV_INFO* GetParamInfo() { return m_pInfo; }
    // Descriptions are not replaced this way.
    virtual UINT SetParamInfo(void*) { return 0; }
    // 1 when read, or the getter's result, or a failure code.
    virtual UINT GetParamValue(void* out) = 0;
    // 1 when changed, 0 when nothing changed, the setter's result, or a failure code.
    virtual UINT SetParamValue(void* in) = 0;
    virtual void GetProfile() = 0;
    virtual void SetProfile() = 0;
    virtual BOOL IsProfileChanged() = 0;
    virtual BOOL IsValid(void* candidate) = 0;
    virtual UINT GetParamValueString(CString* out);

    // The value notification: the client callback (code 8), then the sink.
    void SetParamValueCallback();
    // The description notification: the client callback (code 7), then the sink.
    void SetParamInfoCallback();
    // The sink part, on the device window's thread (posted there from other threads, once until
    // handled).
    void OnSetParamValue();
    void OnSetParamInfo();

    // Sets or clears the dwFlags bits; a real change is followed by a description notification.
    void SetReadOnly(BOOL on, DWORD mask = DevFlagReadOnly);
    BOOL IsReadOnly(DWORD mask = DevFlagReadOnly) const;

    UINT GetId() const { return m_nId; }
    const char* GetName() const { return m_pInfo->pszName; }
    DWORD GetOptions() const { return m_dwOptions.load(); }
    BOOL IsChanged() const { return (m_dwOptions.load() & ParChanged) != 0; }
    // While set (not -1) the accessors are called as DEVPARAMINDEXPROC with the index first; a
    // device registers such accessors with lw::IndexedAccessor.
    void SetAccessorIndex(UINT index) { m_nAccessorIndex = index; }
    CDevBase& GetDevice() const { return m_device; }

  protected:
    friend class CDevBase;
    UINT CallSetter(void* value);
    UINT CallGetter(void* out);
    bool HasSetter() const { return m_pfnSet != nullptr; }
    bool HasGetter() const { return m_pfnGet != nullptr; }
    void SetOption(DWORD bits, bool on);
    // After a set: notify unless nothing changed (and ParAlwaysNotify is clear); mark the change.
    UINT Finish(UINT result, bool changed);
    // The set of a checked value: through the setter, or stored when it differs; then Finish.
    template <class T> UINT SetStored(T& stored, T adjusted)
    {
        if (HasSetter()) {
            const UINT result = CallSetter(&adjusted);
            return Finish(result, result != 0);
        }
        const bool changed = adjusted != lw::ParLoad(stored);
        if (changed)
            lw::ParStore(stored, adjusted);
        return Finish(changed ? 1 : 0, changed);
    }

    CDevBase& m_device;
    UINT& m_nId;
    DEV_INFO* m_pInfo;
    void* m_pValue;
    DEVPARAMPROC m_pfnSet;
    DEVPARAMPROC m_pfnGet;
    std::atomic<DWORD> m_dwOptions;
    UINT m_nAccessorIndex = static_cast<UINT>(-1);
};

// ---- Holders of the records ----
struct DevInfoLongRange {
    DEV_INFO_LONG_RANGE m_info{};
};
struct DevInfoDoubleRange {
    DEV_INFO_DOUBLE_RANGE m_info{};
};
struct DevInfoLongEnum {
    DEV_INFO_LONG_ENUM m_info{};
};
using DevInfoBool = DevInfoLongEnum;
struct DevInfoDoubleEnum {
    DEV_INFO_DOUBLE_ENUM m_info{};
};
struct DevInfoSzString {
    DEV_INFO_SZSTRING m_info{};
};
struct DevInfoVariant {
    DEV_INFO m_info{};
};
using DevInfoCustom = DevInfoVariant;

class DEVICES_API CParLongRange : public DevInfoLongRange, public CParBase
{
  public:
    CParLongRange(CDevBase& device, const char* name, LONG value, LONG lower, LONG higher, ULONG increment,
                  DEVPARAMPROC setter = nullptr, DEVPARAMPROC getter = nullptr, DWORD options = 0,
                  double gain = 1.0, double offset = 0.0, const wchar_t* unit = nullptr,
                  const wchar_t* format = nullptr, DWORD flags = 0);
    UINT GetParamValue(void* out) override;
    UINT SetParamValue(void* in) override;
    void GetProfile() override;
    void SetProfile() override;
    BOOL IsProfileChanged() override;
    BOOL IsValid(void* candidate) override;

    // Snapped to the increment by truncation, then clamped (unless ParNoClamp).
    LONG FindNearestValidValue(LONG v) const;
    // Snapped to the nearest step (half up), then clamped.
    LONG FindNearestValidValue(double v) const;

    operator LONG() const { return lw::ParLoad(m_lValue); }
    CParLongRange& operator=(LONG v)
    {
        lw::ParStore(m_lValue, v);
        return *this;
    }
    CParLongRange& operator=(const CParLongRange& other)
    {
        lw::ParStore(m_lValue, static_cast<LONG>(other));
        return *this;
    }
    CParLongRange& operator++() { return *this += 1; }
    CParLongRange& operator--() { return *this -= 1; }
    CParLongRange& operator+=(LONG v)
    {
        std::atomic_ref<LONG>(m_lValue).fetch_add(v, std::memory_order_relaxed);
        return *this;
    }
    CParLongRange& operator-=(LONG v)
    {
        std::atomic_ref<LONG>(m_lValue).fetch_sub(v, std::memory_order_relaxed);
        return *this;
    }

  private:
    LONG Clamp(double r) const;
    LONG m_lValue;
};

class DEVICES_API CParDoubleRange : public DevInfoDoubleRange, public CParBase
{
  public:
    CParDoubleRange(CDevBase& device, const char* name, double value, double lower, double higher,
                    double increment, DEVPARAMPROC setter = nullptr, DEVPARAMPROC getter = nullptr,
                    DWORD options = 0, double gain = 1.0, double offset = 0.0, const wchar_t* unit = nullptr,
                    const wchar_t* format = nullptr, DWORD flags = 0);
    UINT GetParamValue(void* out) override;
    UINT SetParamValue(void* in) override;
    void GetProfile() override;
    void SetProfile() override;
    BOOL IsProfileChanged() override;
    BOOL IsValid(void* candidate) override;

    double FindNearestValidValue(double v) const;
    double GetParamValue();
    operator double&() { return m_dValue; }
    operator double() const { return lw::ParLoad(m_dValue); }
    CParDoubleRange& operator=(double v)
    {
        lw::ParStore(m_dValue, v);
        return *this;
    }

  private:
    double m_dValue;
};

class DEVICES_API CParLongEnum : public DevInfoLongEnum, public CParBase
{
  public:
    CParLongEnum(CDevBase& device, const char* name, LONG value, int count, const LONG* values,
                 const char* const* texts, DEVPARAMPROC setter = nullptr, DEVPARAMPROC getter = nullptr,
                 DWORD options = 0, HICON* icons = nullptr);
    UINT GetParamValue(void* out) override;
    UINT SetParamValue(void* in) override;
    void GetProfile() override;
    void SetProfile() override;
    BOOL IsProfileChanged() override;
    BOOL IsValid(void* candidate) override;

    long GetParamIndex() const;
    UINT SetParamIndex(long index);
    CString GetParamString() const;
    UINT SetParamString(const char* text);
    LONG IndexToValue(UINT index) const;
    long ValueToIndex(LONG value) const;
    LONG StringToValue(const char* text) const;
    long StringToIndex(const char* text) const;
    operator LONG() const { return lw::ParLoad(m_lValue); }
    // Listed values only; any other stores the first value. No check beyond, no notification.
    CParLongEnum& operator=(LONG v);

  protected:
    // For the boolean, which keeps its own record values.
    struct BoolTag {
    };
    CParLongEnum(BoolTag, CDevBase& device, const char* name, LONG value, DEVPARAMPROC setter,
                 DEVPARAMPROC getter, DWORD options, HICON* icons);
    LONG m_lValue;
};

class DEVICES_API CParBool : public CParLongEnum
{
  public:
    CParBool(CDevBase& device, const char* name, LONG value, DEVPARAMPROC setter = nullptr,
             DEVPARAMPROC getter = nullptr, DWORD options = 0, HICON* icons = nullptr);
    UINT SetParamValue(void* in) override;
    BOOL IsValid(void* candidate) override;

    // Refreshes through the getter, then the stored value.
    LONG GetParamValue();
    UINT SetParamValue(LONG v);
    using CParLongEnum::GetParamValue;
    operator LONG() const { return lw::ParLoad(m_lValue); }
    operator LONG&() { return m_lValue; }
    bool operator!() const { return lw::ParLoad(m_lValue) == 0; }
    CParBool& operator=(LONG v)
    {
        lw::ParStore(m_lValue, v ? 1 : 0);
        return *this;
    }
    BOOL IsValid(int* candidate) { return IsValid(static_cast<void*>(candidate)); }
};

class DEVICES_API CParDoubleEnum : public DevInfoDoubleEnum, public CParBase
{
  public:
    CParDoubleEnum(CDevBase& device, const char* name, double value, int count, const double* values,
                   const char* const* texts, DEVPARAMPROC setter = nullptr, DEVPARAMPROC getter = nullptr,
                   DWORD options = 0, HICON* icons = nullptr);
    UINT GetParamValue(void* out) override;
    UINT SetParamValue(void* in) override;
    void GetProfile() override;
    void SetProfile() override;
    BOOL IsProfileChanged() override;
    BOOL IsValid(void* candidate) override;

    // The nearest entry; of equally near entries the first.
    double FindNearestValidValue(double v) const;
    double GetParamValue();
    UINT SetParamValue(double v);
    long GetParamIndex() const;
    UINT SetParamIndex(long index);
    CString GetParamString() const;
    UINT SetParamString(const char* text);
    double IndexToValue(int index) const;
    long ValueToIndex(double value) const;
    double StringToValue(const char* text) const;
    double StringToIndex(const char* text) const;
    operator double() const { return lw::ParLoad(m_dValue); }
    CParDoubleEnum& operator=(double v);

  private:
    double m_dValue;
};

class DEVICES_API CParSzString : public DevInfoSzString, public CParBase
{
  public:
    CParSzString(CDevBase& device, const char* name, const char* value, ULONG size,
                 DEVPARAMPROC setter = nullptr, DEVPARAMPROC getter = nullptr, DWORD options = 0,
                 DWORD flags = 0);
    // out: a buffer of kParTextMax + 1 characters; the text is cut there and terminated.
    UINT GetParamValue(void* out) override;
    // A text longer than kParTextMax is refused with E_INVALIDARG.
    UINT SetParamValue(void* in) override;
    void GetProfile() override;
    void SetProfile() override;
    BOOL IsProfileChanged() override;
    BOOL IsValid(void* candidate) override;
    UINT GetParamValueString(CString* out) override;

    CString GetParamValue();
    UINT SetParamValue(const char* text)
    {
        return SetParamValue(static_cast<void*>(const_cast<char*>(text)));
    }
    operator const char*() const { return m_szText; }

  private:
    CLockSemaphore m_lock;
    char m_szText[kParTextMax + 1];
};

class DEVICES_API CParVariant : public DevInfoVariant, public CParBase
{
  public:
    CParVariant(CDevBase& device, const char* name, const VARIANT& value, DEVPARAMPROC setter = nullptr,
                DEVPARAMPROC getter = nullptr, DWORD options = 0, HICON* icons = nullptr);
    UINT GetParamValue(void* out) override;
    UINT SetParamValue(void* in) override;
    void GetProfile() override;
    void SetProfile() override;
    BOOL IsProfileChanged() override;
    BOOL IsValid(void* candidate) override;

    CComVariant GetParamValue();
    UINT SetParamValue(CComVariant value) { return SetParamValue(static_cast<void*>(&value)); }
    operator CComVariant&() { return m_value; }
    operator CComVariant() const { return m_value; }
    CParVariant& operator=(const CComVariant& v);

    // The equality the set uses: same type, by-reference never equal, arrays element by element.
    static bool Equal(const VARIANT& a, const VARIANT& b);

  private:
    CComVariant m_value;
};

class DEVICES_API CParCustom : public DevInfoCustom, public CParBase
{
  public:
    CParCustom(CDevBase& device, const char* name, DEVPARAMPROC setter = nullptr,
               DEVPARAMPROC getter = nullptr, DWORD options = 0);
    ~CParCustom() override;
    UINT GetParamValue(void* out) override;
    UINT SetParamValue(void* in) override;
    void GetProfile() override {}
    void SetProfile() override {}
    BOOL IsProfileChanged() override { return FALSE; }
    BOOL IsValid(void*) override { return TRUE; }

  private:
    VARIANT m_value;
};
