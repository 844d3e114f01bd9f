#pragma once
// The data events of an image document (_IDataDocumentDataEvents) and their connections.
// The document fires them from whatever thread changes it; a sink connected through Advise hears
// them on the thread that connected, through a CEventSinkIntermediar with a hidden window there.
//
// THREAD-SAFETY: Advise, Unadvise and the Fire functions may be called from any thread.

#include "LumcoreExport.h"
#include "com/unknown.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// {A7C439CA-57CD-49E9-AB32-4398047D276F}
inline constexpr IID IID__IDataDocumentDataEvents = {
    0xA7C439CA, 0x57CD, 0x49E9, {0xAB, 0x32, 0x43, 0x98, 0x04, 0x7D, 0x27, 0x6F}};

struct _IDataDocumentDataEvents : IUnknown {
    // first and Size hold Dimensions values, axis 0 first.
    STDMETHOD(DataChanged)(LONG Dimensions, int64_t* first, int64_t* Size) = 0;
    STDMETHOD(InfoChanged)() = 0;
    STDMETHOD(SizeChanged)() = 0;
    STDMETHOD(Destroyed)() = 0;
    STDMETHOD(SizeChanging)() = 0;
};
QZ_INTERFACE_ID(_IDataDocumentDataEvents, IID__IDataDocumentDataEvents);

namespace lw
{

// A cookie preset to this value asks Advise to connect the sink itself, without the intermediary:
// its events then come on the firing thread.
constexpr DWORD kDirectDataEventConnection = 0x4C57444Bu; // "LWDK"

// The connection list of one document's data events.
class LUMCORE_API CDataEventConnections
{
  public:
    CDataEventConnections();
    ~CDataEventConnections();
    CDataEventConnections(const CDataEventConnections&) = delete;
    CDataEventConnections& operator=(const CDataEventConnections&) = delete;

    // E_POINTER for a null cookie, E_FAIL for a sink without the event interface; the cookie is 0
    // on failure.
    HRESULT Advise(IUnknown* sink, DWORD* cookie);
    // CONNECT_E_NOCONNECTION for an unknown cookie.
    HRESULT Unadvise(DWORD cookie);
    size_t GetCount() const;

    void FireDataChanged(LONG dimensions, const int64_t* first, const int64_t* size);
    void FireInfoChanged();
    void FireSizeChanged();
    void FireDestroyed();
    void FireSizeChanging();

  private:
    template <class F> void Fire(F&& f);

    mutable std::mutex m_mutex;
    struct Connection {
        DWORD cookie;
        _IDataDocumentDataEvents* sink; // referenced
    };
    std::vector<Connection> m_connections;
    DWORD m_nextCookie = 1;
};

// Wraps a sink so that events fired on other threads reach it on the thread that made the wrapper.
// One event of each kind waits at a time: later ones of that kind fold into it (DataChanged keeps
// the union of their ranges). The new object has one reference; null when no window could be made.
LUMCORE_API _IDataDocumentDataEvents* CreateEventSinkIntermediar(_IDataDocumentDataEvents* sink);

} // namespace lw
