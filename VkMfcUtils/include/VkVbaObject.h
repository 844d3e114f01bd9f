#pragma once
// The scriptable object template: CVkVbaObject<T> turns an implementation class T into a COM object
// with one atomic reference count, the interface map of T and the external-connection count of
// IVkExternalConnectionImpl; companions: the event proxies with their connection points, the
// enumerator CVkEnumVariant that every _NewEnum returns, and the helper that builds that answer.
//
//   class CVkThing : public CComObjectRootEx<CComSingleThreadModel>,
//                    public lw::VkCoClass<&CLSID_Thing>,   // VkVbaError.h
//                    public IProvideClassInfo2Impl<&CLSID_Thing, nullptr, &LIBID_Things>,
//                    public ISupportErrorInfoImpl<&IID_IThing>,
//                    public IDispatchImpl<IThing, &IID_IThing, &LIBID_Things>,
//                    public IVkConnectionPointContainerImpl<CVkThing>,
//                    public CProxy_IThingEvents<CVkThing> {
//   public:
//       BEGIN_COM_MAP(CVkThing) COM_INTERFACE_ENTRY(IThing) ... END_COM_MAP()
//       BEGIN_VK_CONNECTION_POINT_MAP(CVkThing) VK_CONNECTION_POINT_ENTRY(DIID__IThingEvents)
//       END_VK_CONNECTION_POINT_MAP()
//       HRESULT Attach(CThing* thing) { m_pThing = thing; return S_OK; }
//       CThing* m_pThing = nullptr; // null: detached
//   };
//   CVkVbaObject<CVkThing>* object = CVkVbaObject<CVkThing>::CreateInstance();
//   object->AddRef(); object->Attach(this); ... object->Attach(nullptr); object->Release();
//
// IDispatch (answered from the interface's description, which plays the type library's part), class
// information and error-info support come from the automation layer's templates; the template adds
// IUnknown, creation and the external-connection count.
//
// THREAD-SAFETY: the reference count and the external lock count are atomic, so references may be
// taken and dropped on any thread; everything else of a scriptable object is used on the GUI thread.

#include "VkRecorder.h"

#include "com/classinfo.h"
#include "com/comobj.h"
#include "com/comptr.h"
#include "com/comvariant.h"
#include "com/connpt.h"
#include "com/dispimpl.h"
#include "com/enumvar.h"
#include "com/errorinfo.h"
#include "win32/hooks.h"
#include "win32/types.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace lw
{

// The window layer's IsWindowVisible and PostMessageA, set by whoever owns the windows. Without
// them the last external release posts nothing and reports the missing hook "MainWindowHooks".
using IsWindowVisibleHook = BOOL (*)(HWND window);
using PostMessageHook = BOOL (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

struct MainWindowHooks {
    IsWindowVisibleHook isVisible = nullptr;
    PostMessageHook post = nullptr;
};

// One table for the whole process: default visibility makes every library share this static.
__attribute__((visibility("default"))) inline MainWindowHooks& MainWindowHookTable()
{
    static MainWindowHooks hooks;
    return hooks;
}

// Returns the hooks it replaces; nulls remove them.
inline MainWindowHooks SetMainWindowHooks(IsWindowVisibleHook isVisible, PostMessageHook post)
{
    MainWindowHooks old = MainWindowHookTable();
    MainWindowHookTable() = {isVisible, post};
    return old;
}

inline constexpr const char* kMainWindowHooks = "MainWindowHooks";

// WM_CLOSE, named here so this header needs nothing of the window layer.
constexpr UINT kWmClose = 0x0010;

} // namespace lw

// External connections of every scriptable object, counted in VkVbaLib::g_iExternalLockCount. When
// a release brings the count to 0 while the main window exists and is hidden, WM_CLOSE(0, 0) is
// posted to it: the program, which only hides itself while outside clients are connected, then
// closes. The arguments are not looked at.
template <class T> class IVkExternalConnectionImpl : public IExternalConnection
{
  public:
    STDMETHOD_(DWORD, AddConnection)(DWORD, DWORD) override
    {
        return static_cast<DWORD>(std::atomic_ref<LONG>(VkVbaLib::g_iExternalLockCount).fetch_add(1) + 1);
    }
    STDMETHOD_(DWORD, ReleaseConnection)(DWORD, DWORD, BOOL) override
    {
        LONG count = std::atomic_ref<LONG>(VkVbaLib::g_iExternalLockCount).fetch_sub(1) - 1;
        if (count == 0 && g_hMainWnd) {
            const lw::MainWindowHooks& hooks = lw::MainWindowHookTable();
            if (!hooks.isVisible || !hooks.post)
                lw::ReportMissingHook(lw::kMainWindowHooks);
            else if (!hooks.isVisible(g_hMainWnd))
                hooks.post(g_hMainWnd, lw::kWmClose, 0, 0);
        }
        return static_cast<DWORD>(count);
    }
};

// T made a COM object. T has an object root (CComObjectRootEx<CComSingleThreadModel>, whose atomic
// m_dwRef is the one count; T may hide InternalAddRef/InternalRelease with its own pair) and a COM map whose
// first entry is its newest dual interface.
// QueryInterface: E_POINTER for a null out pointer; IID_IUnknown gives the map's first entry; then
// the map in order; then IID_IExternalConnection; else E_NOINTERFACE with null. Every answer adds one
// reference. Release deletes the object when the count reaches 0.
template <class T> class CVkVbaObject : public T, public IVkExternalConnectionImpl<T>
{
  public:
    using _BaseClass = T;

    CVkVbaObject() = default;
    CVkVbaObject(const CVkVbaObject&) = delete;
    CVkVbaObject& operator=(const CVkVbaObject&) = delete;
    virtual ~CVkVbaObject()
    {
        // A reference taken while the object goes must not bring it back to 0 and delete it twice.
        this->m_dwRef = -(INT32_MAX / 2);
        this->FinalRelease();
    }

    STDMETHOD(QueryInterface)(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        HRESULT hr = this->_InternalQueryInterface(iid, object);
        if (hr == E_NOINTERFACE && iid == IID_IExternalConnection) {
            IExternalConnection* connection = static_cast<IVkExternalConnectionImpl<T>*>(this);
            connection->AddRef();
            *object = connection;
            return S_OK;
        }
        return hr;
    }
    STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)() override
    {
        ULONG left = this->InternalRelease();
        if (left == 0)
            delete this;
        return left;
    }

    // A new, detached object with reference count 0, for owners. FinalConstruct runs between a
    // temporary AddRef and Release; its result goes to *result when given. A failing FinalConstruct
    // destroys the object (null); without memory the result is null and *result untouched.
    static CVkVbaObject<T>* CreateInstance(HRESULT* result = nullptr)
    {
        CVkVbaObject<T>* object = nullptr;
        try {
            object = new CVkVbaObject<T>();
        } catch (...) {
            return nullptr;
        }
        HRESULT hr = object->ConstructFinally();
        if (result)
            *result = hr;
        if (FAILED(hr)) {
            delete object;
            return nullptr;
        }
        return object;
    }

    // FinalConstruct under a temporary reference (the count is back to 0 afterwards); exceptions
    // become E_OUTOFMEMORY or E_FAIL.
    HRESULT ConstructFinally()
    {
        this->InternalAddRef();
        HRESULT hr;
        try {
            hr = this->FinalConstruct();
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        } catch (...) {
            hr = E_FAIL;
        }
        this->InternalRelease();
        return hr;
    }
};

namespace lw
{

// The class-factory creator of the registered scriptable classes: refuses aggregation
// (CLASS_E_NOAGGREGATION), E_OUTOFMEMORY without memory; the new, detached object runs
// FinalConstruct and is asked for iid; when either fails it is deleted and that failure returned.
template <class T> HRESULT CreateVkVbaObject(IUnknown* outer, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    CVkVbaObject<T>* created = nullptr;
    try {
        created = new CVkVbaObject<T>();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
    HRESULT hr = created->ConstructFinally();
    if (SUCCEEDED(hr))
        hr = created->QueryInterface(iid, object);
    if (FAILED(hr)) {
        *object = nullptr;
        delete created;
    }
    return hr;
}

} // namespace lw

// Enters scriptable class T (made as CVkVbaObject<T>) into the class table under clsid while the
// library is loaded. The registry scripts of these classes write no threading model, which means
// nothing here: every object lives on the GUI thread.
#define VK_OBJECT_ENTRY_AUTO(clsid, T, progId, versionIndependentProgId)                                     \
    static const ::lw::AutoClassEntry QZ_CONCAT(vkAutoClassEntry, __LINE__)(                                 \
        clsid, &::lw::CreateVkVbaObject<T>, progId, versionIndependentProgId)

// ---------------------------------------------------------------------------------------------------
// Event proxies.
//
//   template <class T>
//   class CProxy_IThingEvents : public IVkConnectionPointImpl<T, &DIID__IThingEvents> {
//   public:
//       HRESULT Fire_Changed(LONG value) { this->FireDispatch(1, CComVariant(value)); return S_OK; }
//   };
//
// Each connection point is a small object of its own (lw::VkConnectionPoint) that answers
// QueryInterface for IConnectionPoint and IUnknown only and shares its container's count. Advise
// asks the sink for the event interface (CONNECT_E_CANNOTCONNECT without it) and keeps that pointer
// in the first empty slot; the sink pointer itself is the pointer-sized cookie (AdviseSink). The
// DWORD cookies of IConnectionPoint stand for those pointers: one number per distinct sink while it
// is advised, so advising the same sink twice gives two slots and the same cookie, and each Unadvise
// empties one of them. Firing calls each sink of the slots present when it starts.

namespace lw
{

// The sinks of one proxy: one slot inline; from the second sink on a heap array that starts at 4
// slots and doubles when full. An emptied slot stays (null) and the next Add reuses it. The array
// holds the references it is given; Remove does not release.
class VkSinkArray
{
  public:
    VkSinkArray() = default;
    VkSinkArray(const VkSinkArray&) = delete;
    VkSinkArray& operator=(const VkSinkArray&) = delete;
    ~VkSinkArray()
    {
        if (m_nSize > 1)
            delete[] m_ppUnk;
    }

    // The number of slots, empty ones included.
    int GetSize() const { return m_nSize; }
    // The sink in slot index; null for an empty slot or an index outside the array.
    IUnknown* GetAt(int index) const
    {
        if (index < 0 || index >= m_nSize)
            return nullptr;
        return m_nSize == 1 ? m_pUnk : m_ppUnk[index];
    }
    // Keeps sink in the first empty slot; its cookie (the pointer), 0 when memory ran out.
    DWORD_PTR Add(IUnknown* sink)
    {
        if (!sink)
            return 0;
        if (m_nSize == 0) {
            m_pUnk = sink;
            m_nSize = 1;
            return Cookie(sink);
        }
        if (m_nSize == 1) {
            if (!m_pUnk) {
                m_pUnk = sink;
                return Cookie(sink);
            }
            auto** slots = new (std::nothrow) IUnknown*[kFirstHeapSize]();
            if (!slots)
                return 0;
            slots[0] = m_pUnk;
            slots[1] = sink;
            m_ppUnk = slots;
            m_nSize = kFirstHeapSize;
            return Cookie(sink);
        }
        for (int i = 0; i < m_nSize; ++i)
            if (!m_ppUnk[i]) {
                m_ppUnk[i] = sink;
                return Cookie(sink);
            }
        if (m_nSize > INT32_MAX / 2)
            return 0;
        auto** grown = new (std::nothrow) IUnknown*[static_cast<size_t>(m_nSize) * 2]();
        if (!grown)
            return 0;
        for (int i = 0; i < m_nSize; ++i)
            grown[i] = m_ppUnk[i];
        grown[m_nSize] = sink;
        delete[] m_ppUnk;
        m_ppUnk = grown;
        m_nSize *= 2;
        return Cookie(sink);
    }
    // Empties the first slot holding the sink of cookie; FALSE when none does.
    BOOL Remove(DWORD_PTR cookie)
    {
        if (!cookie)
            return FALSE;
        for (int i = 0; i < m_nSize; ++i)
            if (Cookie(GetAt(i)) == cookie) {
                (m_nSize == 1 ? m_pUnk : m_ppUnk[i]) = nullptr;
                return TRUE;
            }
        return FALSE;
    }
    // True when a slot holds sink.
    bool Holds(IUnknown* sink) const
    {
        for (int i = 0; i < m_nSize; ++i)
            if (sink && GetAt(i) == sink)
                return true;
        return false;
    }
    static DWORD_PTR Cookie(IUnknown* sink) { return reinterpret_cast<DWORD_PTR>(sink); }

  private:
    static constexpr int kFirstHeapSize = 4;
    int m_nSize = 0;
    union {
        IUnknown* m_pUnk = nullptr; // m_nSize <= 1
        IUnknown** m_ppUnk;         // m_nSize >= 4
    };
};

// CONNECTDATA copies that hold their sink references.
struct CopyConnectData {
    static void init(CONNECTDATA* p) { *p = {nullptr, 0}; }
    static HRESULT copy(CONNECTDATA* to, const CONNECTDATA* from)
    {
        *to = *from;
        if (to->pUnk)
            to->pUnk->AddRef();
        return S_OK;
    }
    static void destroy(CONNECTDATA* p)
    {
        if (p->pUnk)
            p->pUnk->Release();
        *p = {nullptr, 0};
    }
};

// One connection point of an event proxy for the event interface eventIid.
class VkConnectionPoint final : public IConnectionPoint
{
  public:
    explicit VkConnectionPoint(REFIID eventIid) : m_iid(eventIid) {}
    VkConnectionPoint(const VkConnectionPoint&) = delete;
    VkConnectionPoint& operator=(const VkConnectionPoint&) = delete;
    // Releases every sink still advised.
    ~VkConnectionPoint()
    {
        for (int i = 0; i < m_vec.GetSize(); ++i)
            if (IUnknown* sink = m_vec.GetAt(i)) {
                m_vec.Remove(VkSinkArray::Cookie(sink));
                sink->Release();
            }
    }

    // The container whose count this point shares; its container sets it before handing it out.
    void Bind(IConnectionPointContainer* container) { m_container = container; }
    REFIID EventIid() const { return m_iid; }

    STDMETHOD(QueryInterface)(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IConnectionPoint || iid == IID_IUnknown) {
            *object = static_cast<IConnectionPoint*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return m_container ? m_container->AddRef() : 1; }
    STDMETHOD_(ULONG, Release)() override { return m_container ? m_container->Release() : 1; }

    STDMETHOD(GetConnectionInterface)(IID* iid) override
    {
        if (!iid)
            return E_POINTER;
        *iid = m_iid;
        return S_OK;
    }
    STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer** container) override
    {
        if (!container)
            return E_POINTER;
        *container = m_container;
        if (!m_container)
            return E_UNEXPECTED;
        m_container->AddRef();
        return S_OK;
    }
    STDMETHOD(Advise)(IUnknown* sink, DWORD* cookie) override
    {
        if (!sink || !cookie)
            return E_POINTER;
        *cookie = 0;
        DWORD_PTR pointer = 0;
        HRESULT hr = AdviseSink(sink, &pointer);
        if (SUCCEEDED(hr))
            *cookie = NumberOf(reinterpret_cast<IUnknown*>(pointer));
        return hr;
    }
    STDMETHOD(Unadvise)(DWORD cookie) override
    {
        for (const Number& number : m_numbers)
            if (number.cookie == cookie)
                return UnadviseSink(VkSinkArray::Cookie(number.sink));
        return CONNECT_E_NOCONNECTION;
    }
    STDMETHOD(EnumConnections)(IEnumConnections** connections) override
    {
        if (!connections)
            return E_POINTER;
        *connections = nullptr;
        using Enum = CComEnum<IEnumConnections, &IID_IEnumConnections, CONNECTDATA, CopyConnectData>;
        std::vector<CONNECTDATA> list;
        try {
            for (int i = 0; i < m_vec.GetSize(); ++i)
                if (IUnknown* sink = m_vec.GetAt(i))
                    list.push_back({sink, NumberOf(sink)});
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        CComObject<Enum>* enumerator = nullptr;
        HRESULT hr = CComObject<Enum>::CreateInstance(&enumerator);
        if (FAILED(hr))
            return hr;
        enumerator->AddRef();
        hr = enumerator->Init(list.data(), list.data() + list.size(), nullptr, AtlFlagCopy);
        if (SUCCEEDED(hr))
            hr = enumerator->QueryInterface(IID_IEnumConnections, reinterpret_cast<void**>(connections));
        enumerator->Release();
        return hr;
    }

    // Advise with the pointer-sized cookie: the sink pointer kept (what the sink answered for the
    // event interface). Out of memory: CONNECT_E_ADVISELIMIT and cookie 0.
    HRESULT AdviseSink(IUnknown* sink, DWORD_PTR* cookie)
    {
        if (!sink || !cookie)
            return E_POINTER;
        *cookie = 0;
        IUnknown* events = nullptr;
        if (FAILED(sink->QueryInterface(m_iid, reinterpret_cast<void**>(&events))) || !events)
            return CONNECT_E_CANNOTCONNECT;
        DWORD_PTR added = m_vec.Add(events);
        if (!added) {
            events->Release();
            return CONNECT_E_ADVISELIMIT;
        }
        if (!NumberOf(events) && !AddNumber(events)) {
            m_vec.Remove(added);
            events->Release();
            return CONNECT_E_ADVISELIMIT;
        }
        *cookie = added;
        return S_OK;
    }
    // Empties one slot of the sink whose pointer is cookie and releases it.
    HRESULT UnadviseSink(DWORD_PTR cookie)
    {
        if (!m_vec.Remove(cookie))
            return CONNECT_E_NOCONNECTION;
        auto* sink = reinterpret_cast<IUnknown*>(cookie);
        if (!m_vec.Holds(sink))
            for (size_t i = 0; i < m_numbers.size(); ++i)
                if (m_numbers[i].sink == sink) {
                    m_numbers.erase(m_numbers.begin() + static_cast<std::ptrdiff_t>(i));
                    break;
                }
        sink->Release();
        return S_OK;
    }

    // Calls fn(sink) for each sink of the slots present now, skipping empty slots, with a reference
    // held around each call; returns the number of sinks called.
    template <class F> int ForEachSink(F&& fn)
    {
        int called = 0;
        const int slots = m_vec.GetSize();
        for (int i = 0; i < slots; ++i) {
            CComPtr<IUnknown> sink = m_vec.GetAt(i);
            if (!sink)
                continue;
            fn(sink.p);
            ++called;
        }
        return called;
    }
    // Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD) on every sink; rgvarg holds the
    // arguments in reverse order. Results are ignored.
    int FireDispatch(DISPID dispid, VARIANT* rgvarg, UINT count)
    {
        return ForEachSink([&](IUnknown* sink) {
            DISPPARAMS params{count ? rgvarg : nullptr, nullptr, count, 0};
            CComVariant result;
            static_cast<IDispatch*>(sink)->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                                  &params, &result, nullptr, nullptr);
        });
    }

    VkSinkArray m_vec;

  private:
    struct Number {
        DWORD cookie;
        IUnknown* sink;
    };
    DWORD NumberOf(IUnknown* sink) const
    {
        for (const Number& number : m_numbers)
            if (number.sink == sink)
                return number.cookie;
        return 0;
    }
    bool AddNumber(IUnknown* sink)
    {
        try {
            m_numbers.push_back({m_nextNumber, sink});
        } catch (...) {
            return false;
        }
        if (++m_nextNumber == 0)
            m_nextNumber = 1;
        return true;
    }

    IID m_iid;
    IConnectionPointContainer* m_container = nullptr;
    std::vector<Number> m_numbers;
    DWORD m_nextNumber = 1;
};

// Where a container finds its connection point for one event interface.
template <const IID* piid> class VkConnectionPointFor
{
  public:
    VkConnectionPoint m_point{*piid};
};

struct VkConnectionPointEntry {
    VkConnectionPoint* (*get)(void* self);
};

} // namespace lw

// The base of a proxy for the events *piid; VK_CONNECTION_POINT_ENTRY(*piid) lists it.
template <class T, const IID* piid> class IVkConnectionPointImpl : public lw::VkConnectionPointFor<piid>
{
  public:
    IVkConnectionPointImpl() : m_vec(this->m_point.m_vec) {}
    IVkConnectionPointImpl(const IVkConnectionPointImpl&) = delete;
    IVkConnectionPointImpl& operator=(const IVkConnectionPointImpl&) = delete;

    // The sinks, for Fire_ methods written by hand.
    lw::VkSinkArray& m_vec;

  protected:
    // A dispatch-only event: the arguments in order (anything a CComVariant is made from, VARIANTs
    // with VT_BYREF for by-reference parameters). Returns the number of sinks called.
    template <class... A> int FireDispatch(DISPID dispid, const A&... args)
    {
        if constexpr (sizeof...(A) == 0) {
            return this->m_point.FireDispatch(dispid, nullptr, 0);
        } else {
            const CComVariant ordered[] = {CComVariant(args)...};
            constexpr size_t count = sizeof...(A);
            VARIANT reversed[count];
            for (size_t i = 0; i < count; ++i)
                reversed[i] = ordered[count - 1 - i];
            return this->m_point.FireDispatch(dispid, reversed, static_cast<UINT>(count));
        }
    }
    // A custom event interface I: call(I*) for every sink. Returns the number of sinks called.
    template <class I, class F> int FireEach(F&& call)
    {
        return this->m_point.ForEachSink([&](IUnknown* sink) { call(static_cast<I*>(sink)); });
    }
};

// The connection-point container over T's VK connection point map, in its declared order.
template <class T> class IVkConnectionPointContainerImpl : public IConnectionPointContainer
{
  public:
    STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints** points) override
    {
        if (!points)
            return E_POINTER;
        *points = nullptr;
        std::vector<IConnectionPoint*> list;
        try {
            for (const lw::VkConnectionPointEntry* entry = T::GetVkConnMap(); entry->get; ++entry)
                list.push_back(Point(*entry));
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        return lw::CreateConnectionPointEnum(list.data(), static_cast<ULONG>(list.size()), points);
    }
    STDMETHOD(FindConnectionPoint)(REFIID iid, IConnectionPoint** point) override
    {
        if (!point)
            return E_POINTER;
        *point = nullptr;
        for (const lw::VkConnectionPointEntry* entry = T::GetVkConnMap(); entry->get; ++entry) {
            lw::VkConnectionPoint* candidate = Point(*entry);
            if (candidate->EventIid() == iid) {
                candidate->AddRef();
                *point = candidate;
                return S_OK;
            }
        }
        return CONNECT_E_NOCONNECTION;
    }

  private:
    lw::VkConnectionPoint* Point(const lw::VkConnectionPointEntry& entry)
    {
        lw::VkConnectionPoint* point = entry.get(static_cast<T*>(this));
        point->Bind(this);
        return point;
    }
};

#define BEGIN_VK_CONNECTION_POINT_MAP(x)                                                                     \
  public:                                                                                                    \
    using _VkCPMapClass = x;                                                                                 \
    static const ::lw::VkConnectionPointEntry* GetVkConnMap()                                                \
    {                                                                                                        \
        static const ::lw::VkConnectionPointEntry entries[] = {
#define VK_CONNECTION_POINT_ENTRY(iid)                                                                       \
    {[](void* self) -> ::lw::VkConnectionPoint* {                                                            \
        return &static_cast<::lw::VkConnectionPointFor<&(iid)>*>(static_cast<_VkCPMapClass*>(self))          \
                    ->m_point;                                                                               \
    }},
#define END_VK_CONNECTION_POINT_MAP()                                                                        \
    {                                                                                                        \
        nullptr                                                                                              \
    }                                                                                                        \
    }                                                                                                        \
    ;                                                                                                        \
    return entries;                                                                                          \
    }

// ---------------------------------------------------------------------------------------------------
// The enumerator of every _NewEnum: IEnumVARIANT over its own copy of the items (begin, end and
// cursor of the copy). Next copies up to count items from the cursor (S_FALSE when fewer remained;
// fetched may be null only when count is 1), Skip (S_FALSE past the end), Reset, Clone (a second
// enumerator over the same copy at the same position, which keeps this one alive).

class CVkEnumVariantImpl : public CComObjectRootEx<CComSingleThreadModel>, public IEnumVARIANT
{
  public:
    BEGIN_COM_MAP(CVkEnumVariantImpl)
    COM_INTERFACE_ENTRY(IEnumVARIANT)
    END_COM_MAP()

    CVkEnumVariantImpl() = default;
    CVkEnumVariantImpl(const CVkEnumVariantImpl&) = delete;
    CVkEnumVariantImpl& operator=(const CVkEnumVariantImpl&) = delete;
    ~CVkEnumVariantImpl() { Free(); }

    // Copies [begin, end) of VARIANTs or CComVariants (each copy holds its own references) and starts
    // at the first item.
    template <class V> HRESULT Init(const V* begin, const V* end)
    {
        static_assert(std::is_base_of_v<VARIANT, V>, "the items are VARIANTs");
        if (begin > end || (!begin && end))
            return E_INVALIDARG;
        std::vector<VARIANT> copy;
        try {
            copy.resize(static_cast<size_t>(end - begin));
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        for (size_t i = 0; i < copy.size(); ++i) {
            VariantInit(&copy[i]);
            HRESULT hr = VariantCopy(&copy[i], &begin[i]);
            if (FAILED(hr)) {
                for (size_t k = 0; k < i; ++k)
                    VariantClear(&copy[k]);
                return hr;
            }
        }
        Adopt(std::move(copy));
        return S_OK;
    }
    // Takes over the items (they are left empty).
    HRESULT Take(std::vector<CComVariant>&& items)
    {
        std::vector<VARIANT> taken;
        try {
            taken.resize(items.size());
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        for (size_t i = 0; i < items.size(); ++i) {
            taken[i] = items[i];
            VariantInit(&items[i]);
        }
        items.clear();
        Adopt(std::move(taken));
        return S_OK;
    }

    STDMETHOD(Next)(ULONG count, VARIANT* items, ULONG* fetched) override
    {
        if (fetched)
            *fetched = 0;
        if (!items || (count != 1 && !fetched))
            return E_POINTER;
        ULONG n = 0;
        while (n < count && m_iter != m_end) {
            VariantInit(items + n);
            HRESULT hr = VariantCopy(items + n, m_iter);
            if (FAILED(hr)) {
                for (ULONG k = 0; k < n; ++k)
                    VariantClear(items + k);
                m_iter -= n;
                return hr;
            }
            ++m_iter;
            ++n;
        }
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    STDMETHOD(Skip)(ULONG count) override
    {
        if (static_cast<size_t>(m_end - m_iter) < count) {
            m_iter = m_end;
            return S_FALSE;
        }
        m_iter += count;
        return S_OK;
    }
    STDMETHOD(Reset)() override
    {
        m_iter = m_begin;
        return S_OK;
    }
    STDMETHOD(Clone)(IEnumVARIANT** copy) override;

    VARIANT* m_begin = nullptr;
    VARIANT* m_end = nullptr;
    VARIANT* m_iter = nullptr;
    bool m_bOwnsCopy = false;

  private:
    void Adopt(std::vector<VARIANT>&& items)
    {
        Free();
        m_items = std::move(items);
        m_begin = m_iter = m_items.data();
        m_end = m_begin + m_items.size();
        m_bOwnsCopy = true;
    }
    void Free()
    {
        for (VARIANT& item : m_items)
            VariantClear(&item);
        m_items.clear();
        m_spOwner.Release();
        m_begin = m_end = m_iter = nullptr;
        m_bOwnsCopy = false;
    }

    std::vector<VARIANT> m_items; // the copy, when this enumerator owns it
    CComPtr<IUnknown> m_spOwner;  // the enumerator that owns the copy, for a clone
};

using CVkEnumVariant = CVkVbaObject<CVkEnumVariantImpl>;

inline HRESULT CVkEnumVariantImpl::Clone(IEnumVARIANT** copy)
{
    if (!copy)
        return E_POINTER;
    *copy = nullptr;
    CVkEnumVariant* clone = CVkEnumVariant::CreateInstance();
    if (!clone)
        return E_OUTOFMEMORY;
    clone->m_spOwner = m_bOwnsCopy ? GetUnknown() : m_spOwner.p;
    clone->m_begin = m_begin;
    clone->m_end = m_end;
    clone->m_iter = m_iter;
    return clone->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(copy));
}

namespace lw
{

// A collection's _NewEnum answer over the items (VT_DISPATCH variants, null objects included): a
// new enumerator with one reference for the caller, holding copies of the items, as IUnknown.
// E_FAIL when the enumerator cannot be made; a failing copy gives its code and no enumerator.
template <class V> HRESULT VkNewEnum(const V* begin, const V* end, IUnknown** enumerator)
{
    if (!enumerator)
        return E_POINTER;
    *enumerator = nullptr;
    CVkEnumVariant* created = CVkEnumVariant::CreateInstance();
    if (!created)
        return E_FAIL;
    created->AddRef();
    HRESULT hr = created->Init(begin, end);
    if (SUCCEEDED(hr))
        hr = created->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(enumerator));
    created->Release();
    return hr;
}

inline HRESULT VkNewEnum(const std::vector<CComVariant>& items, IUnknown** enumerator)
{
    return VkNewEnum(items.data(), items.data() + items.size(), enumerator);
}

// The same over scriptable objects: one VT_DISPATCH variant per item.
inline HRESULT VkNewEnumOfObjects(IDispatch* const* objects, size_t count, IUnknown** enumerator)
{
    if (!enumerator)
        return E_POINTER;
    *enumerator = nullptr;
    std::vector<CComVariant> items;
    try {
        items.reserve(count);
        for (size_t i = 0; i < count; ++i)
            items.emplace_back(objects[i]);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return VkNewEnum(items, enumerator);
}

} // namespace lw
