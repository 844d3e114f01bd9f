/*
 * Connects event sources to their sinks and lists those connections for clients. Advise asks a
 * sink for the event interface and keeps that reference in m_vec under a cookie; Unadvise and
 * UnadviseAll take it out and release it, and FireDispatch calls the sinks through IDispatch.
 * Enumerators work on a snapshot made by SnapshotEnum::Hold, so later changes to the connections
 * do not reach them. A ConnectionPoint keeps no count of its own but passes AddRef and Release to
 * its container.
 */
#include "com/connpt.h"

#include <atomic>
#include <memory>
#include <new>

namespace
{

// A snapshot enumerator: items copied (with references) when it is made, shared with its clones.
template <class Interface, class Item, const IID& kIid> class SnapshotEnum final : public Interface
{
  public:
    using Items = std::vector<Item>;
    SnapshotEnum(std::shared_ptr<Items> items, size_t position)
        : m_items(std::move(items)), m_position(position)
    {
    }

    STDMETHOD(QueryInterface)(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == kIid) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_refs; }
    STDMETHOD_(ULONG, Release)() override
    {
        ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    STDMETHOD(Next)(ULONG count, Item* out, ULONG* fetched) override
    {
        if (!out || (count != 1 && !fetched))
            return E_POINTER;
        ULONG n = 0;
        // Each item handed out carries its own reference for the caller to release. With 3 items
        // and position 2, Next(2) gives one item, sets fetched to 1 and returns S_FALSE.
        while (n < count && m_position < m_items->size()) {
            out[n] = (*m_items)[m_position++];
            Reference(out[n]);
            ++n;
        }
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    STDMETHOD(Skip)(ULONG count) override
    {
        // Keeps the position within the list: with 5 items at position 3, Skip(2) ends at 5 with
        // S_OK, and Skip(3) also at 5 but with S_FALSE.
        size_t left = m_items->size() - m_position;
        if (count > left) {
            m_position = m_items->size();
            return S_FALSE;
        }
        m_position += count;
        return S_OK;
    }
    STDMETHOD(Reset)() override
    {
        m_position = 0;
        return S_OK;
    }
    // The copy starts at the current position and then moves on its own, while both share one
    // list. Its count starts at 1, which is the caller's reference.
    STDMETHOD(Clone)(Interface** copy) override
    {
        if (!copy)
            return E_POINTER;
        *copy = new (std::nothrow) SnapshotEnum(m_items, m_position);
        return *copy ? S_OK : E_OUTOFMEMORY;
    }

    static void Reference(CONNECTDATA& item)
    {
        if (item.pUnk)
            item.pUnk->AddRef();
    }
    static void Reference(IConnectionPoint*& item)
    {
        if (item)
            item->AddRef();
    }
    static void Unreference(CONNECTDATA& item)
    {
        if (item.pUnk)
            item.pUnk->Release();
    }
    static void Unreference(IConnectionPoint*& item)
    {
        if (item)
            item->Release();
    }

    // Owns the references of the snapshot.
    struct Holder {
        Items items;
        ~Holder()
        {
            for (Item& item : items)
                Unreference(item);
        }
    };
    // Takes borrowed pointers and adds a reference to each. The returned pointer addresses the
    // items but shares ownership of the Holder, so the last enumerator to go runs ~Holder, which
    // releases them.
    static std::shared_ptr<Items> Hold(Items items)
    {
        auto holder = std::make_shared<Holder>();
        holder->items = std::move(items);
        for (Item& item : holder->items)
            Reference(item);
        return std::shared_ptr<Items>(holder, &holder->items);
    }

  private:
    ~SnapshotEnum() = default;
    std::shared_ptr<Items> m_items;
    size_t m_position;
    std::atomic<ULONG> m_refs{1};
};

using ConnectionsEnum = SnapshotEnum<IEnumConnections, CONNECTDATA, IID_IEnumConnections>;
using PointsEnum = SnapshotEnum<IEnumConnectionPoints, IConnectionPoint*, IID_IEnumConnectionPoints>;

} // namespace

namespace lw
{

ConnectionPoint::ConnectionPoint(REFIID eventIid) : m_iid(eventIid)
{
}

ConnectionPoint::~ConnectionPoint()
{
    UnadviseAll();
}

void ConnectionPoint::UnadviseAll()
{
    for (int i = 0; i < m_vec.GetSize(); ++i) {
        DWORD cookie = m_vec.GetCookieAt(i);
        if (IUnknown* sink = m_vec.GetAt(i)) {
            // Taken out before the release, since Release can run sink code that calls back into
            // this object and must not find the sink still listed.
            m_vec.Remove(cookie);
            sink->Release();
        }
    }
}

HRESULT ConnectionPoint::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
        *object = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG ConnectionPoint::AddRef()
{
    // Counting on the container keeps it alive while a client holds the point; without one the
    // result is a fixed 1 and nothing is counted.
    return m_container ? m_container->AddRef() : 1;
}

ULONG ConnectionPoint::Release()
{
    return m_container ? m_container->Release() : 1;
}

HRESULT ConnectionPoint::GetConnectionInterface(IID* iid)
{
    if (!iid)
        return E_POINTER;
    *iid = m_iid;
    return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container)
{
    if (!container)
        return E_POINTER;
    *container = m_container;
    if (!m_container)
        return E_UNEXPECTED;
    m_container->AddRef();
    return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie)
{
    if (!cookie)
        return E_POINTER;
    *cookie = 0;
    if (!sink)
        return E_POINTER;
    IUnknown* events = nullptr;
    // The reference from this query is the one m_vec keeps until Unadvise or UnadviseAll; if Add
    // runs out of memory it is released here.
    if (FAILED(sink->QueryInterface(m_iid, reinterpret_cast<void**>(&events))) || !events)
        return CONNECT_E_CANNOTCONNECT;
    try {
        *cookie = m_vec.Add(events);
    } catch (const std::bad_alloc&) {
        events->Release();
        return CONNECT_E_ADVISELIMIT;
    }
    return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD cookie)
{
    IUnknown* sink = m_vec.GetUnknown(cookie);
    if (!sink || !m_vec.Remove(cookie))
        return CONNECT_E_NOCONNECTION;
    sink->Release();
    return S_OK;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** connections)
{
    if (!connections)
        return E_POINTER;
    *connections = nullptr;
    try {
        std::vector<CONNECTDATA> items;
        // The pointers are borrowed at this stage; Hold adds the references, and they are given
        // back if making the enumerator then fails.
        for (int i = 0; i < m_vec.GetSize(); ++i)
            if (IUnknown* sink = m_vec.GetAt(i))
                items.push_back({sink, m_vec.GetCookieAt(i)});
        *connections = new ConnectionsEnum(ConnectionsEnum::Hold(std::move(items)), 0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

int ConnectionPoint::FireDispatch(DISPID dispid, const VARIANT* args, UINT count)
{
    // DISPPARAMS lists arguments last first, so (a, b, c) is passed as c, b, a. These are plain
    // bitwise copies: strings and objects still belong to the caller's args and are not cleared
    // here.
    std::vector<VARIANT> reversed(count);
    for (UINT i = 0; i < count; ++i)
        reversed[count - 1 - i] = args[i];
    DISPPARAMS params{count ? reversed.data() : nullptr, nullptr, count, 0};
    // Sinks advised from here on have larger cookies and wait for the next firing.
    const DWORD limit = m_vec.NextCookie();
    const int slots = m_vec.GetSize();
    int called = 0;
    for (int i = 0; i < slots; ++i) {
        IUnknown* sink = m_vec.GetAt(i);
        // The cookie test also leaves out a new sink that lands in a slot below the fixed count:
        // with limit 5, cookies up to 4 are called and 5 waits.
        if (!sink || m_vec.GetCookieAt(i) >= limit)
            continue;
        IDispatch* dispatch = nullptr;
        if (FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))) || !dispatch)
            continue;
        // The reference keeps the sink alive should it unadvise itself.
        VARIANT ignored;
        VariantInit(&ignored);
        // The HRESULT is dropped, so a sink that fails is still counted and the next ones are
        // called.
        dispatch->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &ignored, nullptr,
                         nullptr);
        VariantClear(&ignored);
        dispatch->Release();
        ++called;
    }
    return called;
}

HRESULT CreateConnectionPointEnum(IConnectionPoint* const* points, ULONG count, IEnumConnectionPoints** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    try {
        std::vector<IConnectionPoint*> items(points, points + count);
        *out = new PointsEnum(PointsEnum::Hold(std::move(items)), 0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

} // namespace lw
