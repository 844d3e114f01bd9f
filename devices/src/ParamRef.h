#pragma once
// Parameter references: a client's handle on one parameter of one loaded device, bound by ids or
// by names. Every access goes through the device's procedure in the device list, so a reference
// works with any plug-in that answers the protocol. The framework keeps one CParamRefList per
// parameter slot of every loaded device; the device callback hands each reported change (codes 7
// and 8) to that list, which calls every reference.
//
// References never keep a pointer into an unloaded library: when a device's slots go away their
// references are pointed to the empty list, and every access checks that the reference still sits
// in the live slot of its ids, so a reference of an unloaded device counts as not attached (reads
// keep their last value, sets answer RPC_E_DISCONNECTED, GetInfo null) until it is attached again.
//
// THREAD-SAFETY: every member may be called from any thread. CallBack runs on the thread on which
// the device reported the change; it must not attach or detach a reference of the same parameter.
// Lock order: id lock, then list lock. Sets through references of one parameter are serialised by
// that parameter's set lock.
#include "DevProtocol.h"
#include "DevicesExport.h"
#include "LockSemaphore.h"
#include "com/comvariant.h"
#include "mfc/CString.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

class CParamRefList;
class CWnd;

// Results of the references.
inline constexpr DWORD kParamRefDisconnected = 0x80010108; // RPC_E_DISCONNECTED: not attached
inline constexpr DWORD kParamRefNoInfo = 0x8001011F;       // RPC_E_TIMEOUT: no description

class DEVICES_API CParamRef
{
  public:
    using CallBackMember = void (CWnd::*)(UINT code);

    explicit CParamRef(CWnd* window = nullptr, CallBackMember member = nullptr);
    // Detaches and clears the callback.
    ~CParamRef();
    CParamRef(const CParamRef&) = delete;
    CParamRef& operator=(const CParamRef&) = delete;

    // Calls the window's member with the code (7 description, 8 value) when both are set.
    virtual void CallBack(UINT code);
    // Procedure code 8 without the set lock; 0 when not attached.
    virtual DWORD SetParamValue(void* value);

    BOOL Attach(int deviceIndex, UINT paramId);
    BOOL FindAndAttach(const char* device, const char* parameter);
    void Detach();
    // Attached to a parameter of a device that is still loaded.
    BOOL IsAttached();
    int GetDevId();
    UINT GetParamId();
    void SetCallBack(CWnd* window, CallBackMember member);
    DEV_INFO* GetInfo();
    BOOL IsValid(void* value);
    DWORD GetParamValue(void* out);
    long Record();

    // The list the reference sits in; the empty list while detached.
    CParamRefList* m_pList;

  protected:
    friend class CParamRefList;
    // The procedure call with the code for the attached parameter; false when not attached.
    bool CallDevice(UINT code, LONG_PTR argument, UINT_PTR& result);
    // A typed set: the procedure's set under the current list's set lock.
    DWORD LockedSet(void* value);

    int m_nDevIndex = -1;
    UINT m_nParamId = static_cast<UINT>(-1);
    CLockSemaphore m_idLock;
    CWnd* m_pCallBackWnd;
    CallBackMember m_pfnCallBack;
    CLockSemaphore m_callBackLock;
    DEV_INFO* m_pInfo = nullptr;
};

// The references attached to one parameter slot.
class DEVICES_API CParamRefList
{
  public:
    CParamRefList() = default;
    // Every reference still attached is pointed to the empty list and so no longer counts as
    // attached.
    ~CParamRefList();
    CParamRefList(const CParamRefList&) = delete;
    CParamRefList& operator=(const CParamRefList&) = delete;

    void AddTail(CParamRef* ref);
    void Remove(CParamRef* ref);
    BOOL Find(CParamRef* ref);
    // Every reference in order, under the list lock held shared. A change reported on the thread
    // that sets through this list waits until the set lock is released.
    void CallBack(UINT code);
    // Runs a set under the set lock; the changes the device reports meanwhile on this thread
    // reach the references after the lock is released, so a reference whose refresh sets again
    // does not wait on the lock its own thread holds.
    template <class Set> void Setting(Set set)
    {
        std::vector<UINT> reported;
        {
            std::lock_guard<std::mutex> hold(m_setLock);
            m_setThread.store(std::this_thread::get_id());
            struct Clear {
                CParamRefList& list;
                ~Clear() { list.m_setThread.store(std::thread::id()); }
            } clear{*this};
            set();
        }
        {
            std::lock_guard<std::mutex> pending(m_pendingLock);
            reported.swap(m_pending);
        }
        for (UINT code : reported)
            CallBack(code);
    }

    // The list of detached references; nothing is ever added to it.
    static CParamRefList s_empty;

  private:
    CLockSemaphore m_lock;
    std::mutex m_setLock;
    std::atomic<std::thread::id> m_setThread{};
    std::mutex m_pendingLock;
    std::vector<UINT> m_pending;
    std::vector<CParamRef*> m_refs;
};

// Any numeric parameter, read and set as a double; the description decides.
class DEVICES_API CVarParamRef : public CParamRef
{
  public:
    using CParamRef::CParamRef;
    double GetValue();
    // The value read back after the set; 0 without a description.
    double SetValue(double v);
    // The nearest valid value (and its enumeration index, else -1); 0 without a description.
    double CheckValue(double v, int* index = nullptr);
    double GetValueFromIndex(int index);
    double Str2Value(const char*) { return 0; }
    void Value2Str(CString&, double) {}
};

class DEVICES_API CPtrParamRef : public CParamRef
{
  public:
    using CParamRef::CParamRef;
    void* GetValue();
    // Hands the pointer itself to the set, for parameters whose value is given by address.
    DWORD SetValue(void* value);

  protected:
    void* m_pValue = nullptr;
};

class DEVICES_API CBoolParamRef : public CParamRef
{
  public:
    using CParamRef::CParamRef;
    BOOL Attach(int deviceIndex, UINT paramId);
    BOOL FindAndAttach(const char* device, const char* parameter);
    BOOL GetValue();
    DWORD SetValue(BOOL v);
    BOOL IsValid(BOOL v);

  protected:
    LONG m_bValue = 0;
};

class DEVICES_API CLongParamRef : public CParamRef
{
  public:
    using CParamRef::CParamRef;
    LONG GetValue();
    DWORD SetValue(LONG v);
    // value * gain + offset; 0 without a description.
    double GetConvValue(const char* unit = nullptr);

  protected:
    LONG m_lValue = 0;
};

class DEVICES_API CLongRangeParamRef : public CLongParamRef
{
  public:
    using CLongParamRef::CLongParamRef;
    // Attaches, reads the description and refreshes itself with 7, then 8.
    BOOL Attach(int deviceIndex, UINT paramId);
    BOOL FindAndAttach(const char* device, const char* parameter);
    LONG GetLower();
    LONG GetHigher();
    LONG GetIncrement();
    // Snapped and clamped as the device would; kParamRefNoInfo without a description.
    DWORD SetValue(LONG v);
    DEV_INFO_LONG_RANGE* GetInfo();
};

class DEVICES_API CLongEnumParamRef : public CLongParamRef
{
  public:
    using CLongParamRef::CLongParamRef;
    BOOL Attach(int deviceIndex, UINT paramId);
    int GetCount();
    LONG operator[](int index) { return IndexToValue(index); }
    int GetIndex();
    DWORD SetIndex(int index);
    // E_INVALIDARG for a value that is not listed (nothing is sent).
    DWORD SetValue(LONG v);
    int ValueToIndex(LONG v);
    LONG IndexToValue(int index);
    const char* GetString();
    DEV_INFO_LONG_ENUM* GetInfo();

  protected:
    char m_szText[12] = {};
};

// The offset part of a scaled reference: 0 until read.
class DEVICES_API COffsetParamRef : public CLongParamRef
{
  public:
    using CLongParamRef::CLongParamRef;
};

class DEVICES_API CDoubleParamRef : public CParamRef
{
  public:
    using CParamRef::CParamRef;
    double GetValue();
    DWORD SetValue(double v);
    BOOL IsValid(double v);
    double GetConvValue(const char* unit = nullptr);

  protected:
    double m_dValue = 1.0;
};

class DEVICES_API CDoubleRangeParamRef : public CDoubleParamRef
{
  public:
    using CDoubleParamRef::CDoubleParamRef;
    BOOL FindAndAttach(const char* device, const char* parameter);
    double GetLower();
    double GetHigher();
    double GetIncrement();
    DWORD SetValue(double v);
    DEV_INFO_DOUBLE_RANGE* GetInfo();
};

// The scale part of a scaled reference: 1.0 until read.
class DEVICES_API CScaleParamRef : public CDoubleParamRef
{
  public:
    using CDoubleParamRef::CDoubleParamRef;
};

class DEVICES_API CSzStringParamRef : public CParamRef
{
  public:
    using CParamRef::CParamRef;
    CString GetValue();
    DWORD SetValue(const char* text);
    BOOL IsValid(const char* text);
    DEV_INFO_SZSTRING* GetInfo();
};

class DEVICES_API CVariantParamRef : public CParamRef
{
  public:
    using CParamRef::CParamRef;
    CComVariant GetValue();
    DWORD SetValue(CComVariant& v);
    DEV_INFO* GetInfo() { return CParamRef::GetInfo(); }
};

// A long range value shown scaled: (offset + fixed offset + value) * scale / fixed scale.
class DEVICES_API CScaledParamRef : public CLongRangeParamRef, public CScaleParamRef, public COffsetParamRef
{
  public:
    CScaledParamRef(CWnd* window, CallBackMember member, double fixedScale, double fixedOffset);
    CScaledParamRef(double fixedScale = 1.0, double fixedOffset = 0.0);
    // Each id that is not -1, in this order; the first failure answers 0.
    BOOL Attach(int deviceIndex, UINT valueId, UINT scaleId = static_cast<UINT>(-1),
                UINT offsetId = static_cast<UINT>(-1));
    BOOL FindAndAttach(const char* device, const char* value, const char* scale = nullptr,
                       const char* offset = nullptr);
    void Detach();
    void SetCallBack(CWnd* window, CallBackMember member);
    LONG GetValue() { return CLongRangeParamRef::GetValue(); }
    DWORD SetValue(LONG v) { return CLongRangeParamRef::SetValue(v); }
    double GetScaledValue();
    DWORD SetScaledValue(double x);
    LONG ScaledToValue(double x);
    double ValueToScaled(LONG v);
    UINT GetScaleId() { return CScaleParamRef::GetParamId(); }
    UINT GetOffsetId() { return COffsetParamRef::GetParamId(); }
    double GetFixedScale() const { return m_dFixedScale; }
    double GetFixedOffset() const { return m_dFixedOffset; }
    void SetFixedScale(double v) { m_dFixedScale = v; }
    void SetFixedOffset(double v) { m_dFixedOffset = v; }

  protected:
    double Scale();
    double Offset();
    double m_dFixedScale;
    double m_dFixedOffset;
};

class DEVICES_API CVarValueParamRef : public CVarParamRef
{
  public:
    using CVarParamRef::CVarParamRef;
};
class DEVICES_API CVarScaleParamRef : public CVarParamRef
{
  public:
    using CVarParamRef::CVarParamRef;
};

// Any numeric value shown as value * scale / fixed scale + fixed offset.
class DEVICES_API CScaledVarParamRef : public CVarValueParamRef, public CVarScaleParamRef
{
  public:
    CScaledVarParamRef(CWnd* window, CallBackMember member, double fixedScale, double fixedOffset);
    CScaledVarParamRef(double fixedScale = 1.0, double fixedOffset = 0.0);
    BOOL Attach(int deviceIndex, UINT valueId, UINT scaleId = static_cast<UINT>(-1));
    BOOL FindAndAttach(const char* device, const char* value, const char* scale = nullptr);
    void Detach();
    double GetValue() { return CVarValueParamRef::GetValue(); }
    // The value read back, truncated.
    UINT SetValue(double v);
    double GetScaledValue();
    DWORD SetScaledValue(double x);
    double ScaledToValue(double x);
    double ValueToScaled(double v);
    void SetFixedScale(double v) { m_dFixedScale = v; }
    void SetFixedOffset(double v) { m_dFixedOffset = v; }

  protected:
    double Scale();
    double m_dFixedScale;
    double m_dFixedOffset;
};
