#pragma once
// Connection points: how an object hands events to the sinks advised on it.
//
//   class CSpots : public CComObjectRootEx<CComSingleThreadModel>,
//                  public IDispatchImpl<ISpots>,
//                  public IConnectionPointContainerImpl<CSpots>,
//                  public IConnectionPointImpl<CSpots, &DIID__ISpotsEvents> {
//   public:
//       BEGIN_COM_MAP(CSpots) ... COM_INTERFACE_ENTRY(IConnectionPointContainer) END_COM_MAP()
//       BEGIN_CONNECTION_POINT_MAP(CSpots)
//           CONNECTION_POINT_ENTRY(DIID__ISpotsEvents)
//       END_CONNECTION_POINT_MAP()
//       void Changed() { lw::FireEvent<&DIID__ISpotsEvents>(*this, 1, CComVariant(42)); }
//   };
//
// Each connection point is its own small object (lw::ConnectionPoint) that answers QueryInterface
// for IConnectionPoint and IUnknown only and shares its container's reference count.
// Advise asks the sink for the event interface (CONNECT_E_CANNOTCONNECT when it has none) and keeps
// that reference; cookies count up from 1 and are never reused. Unadvise of an unknown cookie gives
// CONNECT_E_NOCONNECTION. Firing calls, in advise order, every sink advised before the firing began;
// a sink advised during the firing waits for the next one, and a sink may unadvise itself (or
// another) while being called. THREAD-SAFETY: like the objects, connection points are used by one
// thread.

#include "com/dispatch.h"
#include "com/export.h"
#include "com/variant.h"

#include <vector>

struct IConnectionPointContainer;
struct IEnumConnections;
struct IEnumConnectionPoints;

struct CONNECTDATA {
    IUnknown* pUnk;
    DWORD dwCookie;
};
using LPCONNECTDATA = CONNECTDATA*;

struct IConnectionPoint : IUnknown {
    STDMETHOD(GetConnectionInterface)(IID* iid) = 0;
    STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer** container) = 0;
    STDMETHOD(Advise)(IUnknown* sink, DWORD* cookie) = 0;
    STDMETHOD(Unadvise)(DWORD cookie) = 0;
    STDMETHOD(EnumConnections)(IEnumConnections** connections) = 0;
};
inline constexpr IID IID_IConnectionPoint = {
    0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
QZ_INTERFACE_ID(IConnectionPoint, IID_IConnectionPoint);

struct IConnectionPointContainer : IUnknown {
    STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints** points) = 0;
    // CONNECT_E_NOCONNECTION when the object has no connection point for iid.
    STDMETHOD(FindConnectionPoint)(REFIID iid, IConnectionPoint** point) = 0;
};
inline constexpr IID IID_IConnectionPointContainer = {
    0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
QZ_INTERFACE_ID(IConnectionPointContainer, IID_IConnectionPointContainer);

// The standard enumerator contract: Next copies up to count items (each with a reference added) and
// gives S_FALSE when fewer remained; fetched may be null only when count is 1. Skip gives S_FALSE when
// it ran past the end; Clone starts at the same position.
struct IEnumConnections : IUnknown {
    STDMETHOD(Next)(ULONG count, CONNECTDATA* items, ULONG* fetched) = 0;
    STDMETHOD(Skip)(ULONG count) = 0;
    STDMETHOD(Reset)() = 0;
    STDMETHOD(Clone)(IEnumConnections** copy) = 0;
};
inline constexpr IID IID_IEnumConnections = {
    0xB196B287, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
QZ_INTERFACE_ID(IEnumConnections, IID_IEnumConnections);

struct IEnumConnectionPoints : IUnknown {
    STDMETHOD(Next)(ULONG count, IConnectionPoint** items, ULONG* fetched) = 0;
    STDMETHOD(Skip)(ULONG count) = 0;
    STDMETHOD(Reset)() = 0;
    STDMETHOD(Clone)(IEnumConnectionPoints** copy) = 0;
};
inline constexpr IID IID_IEnumConnectionPoints = {
    0xB196B285, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
QZ_INTERFACE_ID(IEnumConnectionPoints, IID_IEnumConnectionPoints);

// The sinks of one connection point, in slots: a removed sink leaves an empty slot (null) that the
// next Add reuses. The array holds the references it is given; Remove does not release. Each pointer
// is what the sink answered for the event interface, kept as IUnknown* (static_cast it back to the
// event interface to call a custom one).
class CComDynamicUnkArray
{
  public:
    int GetSize() const { return static_cast<int>(m_slots.size()); }
    // The sink in slot index, null for an empty slot or an index outside the array.
    IUnknown* GetAt(int index) const
    {
        return index >= 0 && index < GetSize() ? m_slots[static_cast<size_t>(index)].sink : nullptr;
    }
    DWORD GetCookieAt(int index) const
    {
        return index >= 0 && index < GetSize() ? m_slots[static_cast<size_t>(index)].cookie : 0;
    }
    // Keeps sink and returns its cookie (never 0).
    DWORD Add(IUnknown* sink)
    {
        DWORD cookie = m_nextCookie++;
        for (Slot& slot : m_slots)
            if (!slot.sink) {
                slot = {sink, cookie};
                return cookie;
            }
        m_slots.push_back({sink, cookie});
        return cookie;
    }
    // Empties the slot of cookie; FALSE when no slot has it.
    BOOL Remove(DWORD cookie)
    {
        for (Slot& slot : m_slots)
            if (slot.sink && slot.cookie == cookie) {
                slot = {nullptr, 0};
                return TRUE;
            }
        return FALSE;
    }
    IUnknown* GetUnknown(DWORD cookie) const
    {
        for (const Slot& slot : m_slots)
            if (slot.sink && slot.cookie == cookie)
                return slot.sink;
        return nullptr;
    }
    // The cookie the next Add will hand out: sinks with smaller cookies were there before.
    DWORD NextCookie() const { return m_nextCookie; }

  private:
    struct Slot {
        IUnknown* sink;
        DWORD cookie;
    };
    std::vector<Slot> m_slots;
    DWORD m_nextCookie = 1;
};

namespace lw
{

// One connection point for the event interface eventIid.
class QZCOM_API ConnectionPoint final : public IConnectionPoint
{
  public:
    explicit ConnectionPoint(REFIID eventIid);
    // Releases the sinks still advised.
    ~ConnectionPoint();
    ConnectionPoint(const ConnectionPoint&) = delete;
    ConnectionPoint& operator=(const ConnectionPoint&) = delete;

    // The container whose reference count this point shares (its container sets it before handing
    // the point out).
    void Bind(IConnectionPointContainer* container) { m_container = container; }
    REFIID EventIid() const { return m_iid; }

    STDMETHOD(QueryInterface)(REFIID iid, void** object) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(GetConnectionInterface)(IID* iid) override;
    STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer** container) override;
    STDMETHOD(Advise)(IUnknown* sink, DWORD* cookie) override;
    STDMETHOD(Unadvise)(DWORD cookie) override;
    STDMETHOD(EnumConnections)(IEnumConnections** connections) override;

    // Calls IDispatch::Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD) on every sink
    // advised before the call, with the arguments in order (they are reversed into DISPPARAMS).
    // The sinks' results are ignored; returns the number of sinks called.
    int FireDispatch(DISPID dispid, const VARIANT* args, UINT count);
    // Releases every sink.
    void UnadviseAll();

    CComDynamicUnkArray m_vec;

  private:
    IID m_iid;
    IConnectionPointContainer* m_container = nullptr;
};

// Where a container finds its connection point for one event interface.
template <const IID* piid> class ConnectionPointFor
{
  public:
    ConnectionPoint m_point{*piid};
};

struct ConnectionPointEntry {
    ConnectionPoint* (*get)(void* self);
};

// An enumerator over the given points (each referenced while the enumerator lives).
QZCOM_API HRESULT CreateConnectionPointEnum(IConnectionPoint* const* points, ULONG count,
                                            IEnumConnectionPoints** out);

} // namespace lw

// The object's connection point for the events *piid; CONNECTION_POINT_ENTRY(*piid) lists it.
template <class T, const IID* piid, class CDV = CComDynamicUnkArray>
class IConnectionPointImpl : public lw::ConnectionPointFor<piid>
{
  public:
    IConnectionPointImpl() : m_vec(this->m_point.m_vec) {}
    IConnectionPointImpl(const IConnectionPointImpl&) = delete;
    IConnectionPointImpl& operator=(const IConnectionPointImpl&) = delete;
    // The sinks, for Fire_ methods written in the Active Template Library's style.
    CComDynamicUnkArray& m_vec;
};

template <class T> class IConnectionPointContainerImpl : public IConnectionPointContainer
{
  public:
    STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints** points) override
    {
        if (!points)
            return E_POINTER;
        *points = nullptr;
        std::vector<IConnectionPoint*> list;
        for (const lw::ConnectionPointEntry* entry = T::GetConnMap(); entry->get; ++entry)
            list.push_back(Point(*entry));
        return lw::CreateConnectionPointEnum(list.data(), static_cast<ULONG>(list.size()), points);
    }
    STDMETHOD(FindConnectionPoint)(REFIID iid, IConnectionPoint** point) override
    {
        if (!point)
            return E_POINTER;
        *point = nullptr;
        for (const lw::ConnectionPointEntry* entry = T::GetConnMap(); entry->get; ++entry) {
            lw::ConnectionPoint* candidate = Point(*entry);
            if (candidate->EventIid() == iid) {
                candidate->AddRef();
                *point = candidate;
                return S_OK;
            }
        }
        return CONNECT_E_NOCONNECTION;
    }

  private:
    lw::ConnectionPoint* Point(const lw::ConnectionPointEntry& entry)
    {
        lw::ConnectionPoint* point = entry.get(static_cast<T*>(this));
        point->Bind(this);
        return point;
    }
};

#define BEGIN_CONNECTION_POINT_MAP(x)                                                                        \
    using _CPMapClass = x;                                                                                   \
    static const ::lw::ConnectionPointEntry* GetConnMap()                                                    \
    {                                                                                                        \
        static const ::lw::ConnectionPointEntry entries[] = {
#define CONNECTION_POINT_ENTRY(iid)                                                                          \
    {[](void* self) -> ::lw::ConnectionPoint* {                                                              \
        return &static_cast<::lw::ConnectionPointFor<&(iid)>*>(static_cast<_CPMapClass*>(self))->m_point;    \
    }},
#define END_CONNECTION_POINT_MAP()                                                                           \
    {                                                                                                        \
        nullptr                                                                                              \
    }                                                                                                        \
    }                                                                                                        \
    ;                                                                                                        \
    return entries;                                                                                          \
    }

namespace lw
{

// Fires the event dispid of the events *piid of object (a class with IConnectionPointImpl for them)
// to its sinks; args in order. Returns the number of sinks called.
template <const IID* piid, class T, class... A> int FireEvent(T& object, DISPID dispid, const A&... args)
{
    ConnectionPoint& point = static_cast<ConnectionPointFor<piid>&>(object).m_point;
    if constexpr (sizeof...(A) == 0) {
        return point.FireDispatch(dispid, nullptr, 0);
    } else {
        const VARIANT values[] = {static_cast<const VARIANT&>(args)...};
        return point.FireDispatch(dispid, values, sizeof...(A));
    }
}

} // namespace lw
