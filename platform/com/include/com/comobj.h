#pragma once
// COM objects in the Active Template Library's shape: an object root with a reference count and an
// interface map, CComObject<T> that gives T its IUnknown, and class factories entered in the class
// table when a library loads.
//
//   class CSpot : public CComObjectRootEx<CComSingleThreadModel>,
//                 public IDispatchImpl<ISpot>,
//                 public ISupportErrorInfoImpl<&IID_ISpot> {
//   public:
//       BEGIN_COM_MAP(CSpot)
//           COM_INTERFACE_ENTRY(ISpot)
//           COM_INTERFACE_ENTRY(ISpot1)
//           COM_INTERFACE_ENTRY2(IDispatch, ISpot)
//           COM_INTERFACE_ENTRY(ISupportErrorInfo)
//       END_COM_MAP()
//       ...
//   };
//   QZ_OBJECT_ENTRY_AUTO(CLSID_Spot, CSpot, "Varnok.Spot.1", "Varnok.Spot");
//
// QueryInterface: E_POINTER for a null out pointer; IID_IUnknown gives the map's first entry (the
// object's identity); then the map in order; else E_NOINTERFACE with null.

#include "com/export.h"
#include "com/objbase.h"
#include "com/unknown.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <new>

// The threading models' counting helpers for a plain LONG (plain for one thread, atomic for
// several) and their critical sections. The object root's own count is atomic under every model:
// an object made for one thread may still be AddRef'd and released on others (a worker holding it,
// a sink released where it was unadvised).
class CComSingleThreadModel
{
  public:
    static ULONG Increment(LONG* p) { return static_cast<ULONG>(++*p); }
    static ULONG Decrement(LONG* p) { return static_cast<ULONG>(--*p); }
    struct CriticalSection {
        void Lock() {}
        void Unlock() {}
    };
};

class CComMultiThreadModel
{
  public:
    static ULONG Increment(LONG* p) { return static_cast<ULONG>(std::atomic_ref<LONG>(*p).fetch_add(1) + 1); }
    static ULONG Decrement(LONG* p) { return static_cast<ULONG>(std::atomic_ref<LONG>(*p).fetch_sub(1) - 1); }
    struct CriticalSection {
        void Lock() { m.lock(); }
        void Unlock() { m.unlock(); }
        std::recursive_mutex m;
    };
};

using CComObjectThreadModel = CComSingleThreadModel;

namespace lw
{

// One entry of an interface map.
struct InterfaceEntry {
    const IID* iid;
    void* (*cast)(void* self);        // the interface pointer
    IUnknown* (*unknown)(void* self); // the same pointer as IUnknown
};

// The map lookup shared by every object.
QZCOM_API HRESULT InternalQueryInterface(void* self, const InterfaceEntry* entries, REFIID iid,
                                         void** object);

} // namespace lw

class CComObjectRootBase
{
  public:
    // Runs once after construction, with one temporary reference held; a failure destroys the object.
    HRESULT FinalConstruct() { return S_OK; }
    // Runs in the destructor of CComObject.
    void FinalRelease() {}
    static HRESULT InternalQueryInterface(void* self, const lw::InterfaceEntry* entries, REFIID iid,
                                          void** object)
    {
        return lw::InternalQueryInterface(self, entries, iid, object);
    }

    // THREAD-SAFETY: atomic; the release that reaches 0 sees every write made before the others.
    std::atomic<LONG> m_dwRef{0};
};

template <class ThreadModel> class CComObjectRootEx : public CComObjectRootBase
{
  public:
    using _ThreadModel = ThreadModel;
    ULONG InternalAddRef() { return static_cast<ULONG>(m_dwRef.fetch_add(1, std::memory_order_relaxed) + 1); }
    ULONG InternalRelease()
    {
        return static_cast<ULONG>(m_dwRef.fetch_sub(1, std::memory_order_acq_rel) - 1);
    }
    void Lock() { m_critsec.Lock(); }
    void Unlock() { m_critsec.Unlock(); }

  private:
    typename ThreadModel::CriticalSection m_critsec;
};

#define BEGIN_COM_MAP(x)                                                                                     \
  public:                                                                                                    \
    using _ComMapClass = x;                                                                                  \
    HRESULT _InternalQueryInterface(REFIID iid, void** object)                                               \
    {                                                                                                        \
        return ::lw::InternalQueryInterface(this, _GetEntries(), iid, object);                               \
    }                                                                                                        \
    IUnknown* GetUnknown()                                                                                   \
    {                                                                                                        \
        return _GetEntries()->unknown(this);                                                                 \
    }                                                                                                        \
    static const ::lw::InterfaceEntry* _GetEntries()                                                         \
    {                                                                                                        \
        static const ::lw::InterfaceEntry entries[] = {

// The interface I of the object.
#define COM_INTERFACE_ENTRY(I)                                                                               \
    {&QZ_UUIDOF(I), [](void* self) -> void* { return static_cast<I*>(static_cast<_ComMapClass*>(self)); },   \
     [](void* self) -> IUnknown* { return static_cast<I*>(static_cast<_ComMapClass*>(self)); }},
// Interface I reached through the base x, where the object has I more than once (IDispatch).
#define COM_INTERFACE_ENTRY2(I, x)                                                                           \
    {&QZ_UUIDOF(I),                                                                                          \
     [](void* self) -> void* { return static_cast<I*>(static_cast<x*>(static_cast<_ComMapClass*>(self))); }, \
     [](void* self) -> IUnknown* {                                                                           \
         return static_cast<I*>(static_cast<x*>(static_cast<_ComMapClass*>(self)));                          \
     }},
// Answers iid with the object's interface I.
#define COM_INTERFACE_ENTRY_IID(iid, I)                                                                      \
    {&(iid), [](void* self) -> void* { return static_cast<I*>(static_cast<_ComMapClass*>(self)); },          \
     [](void* self) -> IUnknown* { return static_cast<I*>(static_cast<_ComMapClass*>(self)); }},
#define END_COM_MAP()                                                                                        \
    {                                                                                                        \
        nullptr, nullptr, nullptr                                                                            \
    }                                                                                                        \
    }                                                                                                        \
    ;                                                                                                        \
    return entries;                                                                                          \
    }

// Objects here are never aggregated and always protect their final construction.
#define DECLARE_NOT_AGGREGATABLE(x)
#define DECLARE_PROTECT_FINAL_CONSTRUCT()

// Gives Base (an object root with a COM map) its IUnknown; deleted when the count reaches 0.
template <class Base> class CComObject : public Base
{
  public:
    using _BaseClass = Base;
    CComObject() = default;
    virtual ~CComObject()
    {
        this->m_dwRef = -(INT32_MAX / 2);
        this->FinalRelease();
    }
    STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)() override
    {
        ULONG left = this->InternalRelease();
        if (left == 0)
            delete this;
        return left;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** object) override
    {
        return this->_InternalQueryInterface(iid, object);
    }

    // A new object with reference count 0 after FinalConstruct succeeded; E_OUTOFMEMORY, or the
    // failure of FinalConstruct (the object is then destroyed).
    static HRESULT CreateInstance(CComObject<Base>** out)
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        CComObject<Base>* object = nullptr;
        try {
            object = new CComObject<Base>();
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_FAIL;
        }
        object->InternalAddRef();
        HRESULT hr;
        try {
            hr = object->FinalConstruct();
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        } catch (...) {
            hr = E_FAIL;
        }
        object->InternalRelease();
        if (FAILED(hr)) {
            delete object;
            return hr;
        }
        *out = object;
        return S_OK;
    }
};

namespace lw
{

// A creator for class factories: a new object asked for iid.
using ObjectCreator = HRESULT (*)(IUnknown* outer, REFIID iid, void** object);

// The usual creator: refuses aggregation, makes a CComObject<T> and asks it for iid (the object goes
// when that fails).
template <class T> HRESULT CreateComObject(IUnknown* outer, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    CComObject<T>* created = nullptr;
    HRESULT hr = CComObject<T>::CreateInstance(&created);
    if (FAILED(hr))
        return hr;
    created->AddRef();
    hr = created->QueryInterface(iid, object);
    created->Release();
    return hr;
}

// The reference count of a class factory, starting at the creating reference. One reference is
// its owner's (the class table's, once the creator has given its own up); every reference beyond it
// is a client's and holds a lock on the server, as LockServer does, so a server whose factory a
// client keeps is not unloaded. The locks count on the module's count given, or on the process's
// (lw::ServerLockCount) without one. THREAD-SAFETY: atomic.
class QZCOM_API FactoryRefCount
{
  public:
    explicit FactoryRefCount(std::atomic<LONG>* serverLocks = nullptr) : m_locks(serverLocks) {}
    ULONG AddRef();
    // What is left: the factory goes at 0, when it is made on the heap.
    ULONG Release();
    void LockServer(bool lock);

  private:
    std::atomic<ULONG> m_refs{1};
    std::atomic<LONG>* m_locks;
};

// A class factory over a creator, which gets the controlling outer object and decides about
// aggregation (CreateComObject refuses it). See FactoryRefCount for the server's locks.
class QZCOM_API ClassFactory final : public IClassFactory
{
  public:
    explicit ClassFactory(ObjectCreator creator, std::atomic<LONG>* serverLocks = nullptr);
    STDMETHOD(QueryInterface)(REFIID iid, void** object) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(CreateInstance)(IUnknown* outer, REFIID iid, void** object) override;
    STDMETHOD(LockServer)(BOOL lock) override;

  private:
    ~ClassFactory();
    ObjectCreator m_creator;
    FactoryRefCount m_count;
};

// Enters a class into the class table for as long as it exists (a static object of the library).
class QZCOM_API AutoClassEntry
{
  public:
    AutoClassEntry(REFCLSID clsid, ObjectCreator creator, const char* progId,
                   const char* versionIndependentProgId = nullptr);
    ~AutoClassEntry();
    AutoClassEntry(const AutoClassEntry&) = delete;
    AutoClassEntry& operator=(const AutoClassEntry&) = delete;
    // The registration's result (CO_E_OBJISREG when the class was already in the table).
    HRESULT Result() const { return m_result; }

  private:
    CLSID m_clsid;
    HRESULT m_result;
};

} // namespace lw

#define QZ_CONCAT_INNER(a, b) a##b
#define QZ_CONCAT(a, b) QZ_CONCAT_INNER(a, b)
// Registers class x (made as CComObject<x>) under clsid and its ProgIDs while the library is loaded.
#define QZ_OBJECT_ENTRY_AUTO(clsid, x, progId, versionIndependentProgId)                                     \
    static const ::lw::AutoClassEntry QZ_CONCAT(qzAutoClassEntry, __LINE__)(                                 \
        clsid, &::lw::CreateComObject<x>, progId, versionIndependentProgId)
