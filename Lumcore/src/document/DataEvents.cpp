// The data-event connections of a document and CEventSinkIntermediar, which carries events fired
// on other threads to the thread that connected.

#include "DataEvents.h"

#include "com/connpt.h"
#include "com/hresult.h"
#include "mfc/winuser.h"
#include "win32/thread.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace
{

constexpr char kIntermediarClass[] = "CEventSinkIntermediar";
// Bits of m_pending. A set bit means that a message of that kind is still on its way, so a further
// event of the kind posts no second one.
constexpr int kDataChanged = 0x01;
constexpr int kInfoChanged = 0x02;
constexpr int kSizeChanged = 0x04;
constexpr int kSizeChanging = 0x08;
constexpr int kDestroyed = 0x10;
// Posted to itself: each event that came on another thread, one message per kind.
constexpr UINT kDataChangedMsg = WM_APP;
constexpr UINT kInfoChangedMsg = WM_APP + 1;
constexpr UINT kSizeChangedMsg = WM_APP + 2;
constexpr UINT kDestroyedMsg = WM_APP + 3;
// The event messages must stay consecutive, with kDelete outside their range: WndProc tests them
// as one range, and Deliver turns the message number into a table index.
constexpr UINT kSizeChangingMsg = WM_APP + 4;
// Sent to itself when the last reference went on another thread.
constexpr UINT kDelete = WM_APP + 5;

// Takes the sink's place in the connection list. On the thread that made it, a call goes straight
// to the sink unless an event of its kind is waiting. On another thread the call sets a bit, posts
// a message and returns S_OK before the sink has heard anything, so the sink's own result does not
// reach that caller.
class CEventSinkIntermediar final : public _IDataDocumentDataEvents
{
  public:
    explicit CEventSinkIntermediar(_IDataDocumentDataEvents* sink) : m_sink(sink)
    {
        m_sink->AddRef();
        static std::once_flag once;
        std::call_once(once, [] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = &CEventSinkIntermediar::WndProc;
            // Room for the object pointer, which WM_CREATE stores at offset 0 and WndProc reads
            // back for later messages.
            wc.cbWndExtra = sizeof(LONG_PTR);
            wc.lpszClassName = kIntermediarClass;
            ::RegisterClassA(&wc);
        });
        // A message-only window belongs to the thread that creates it, so posted events are
        // handled there, once that thread dispatches its messages.
        m_hWnd = ::CreateWindowExA(0, kIntermediarClass, "", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr, nullptr,
                                   this);
        m_thread = ::GetCurrentThreadId();
    }

    HWND Window() const { return m_hWnd; }

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID__IDataDocumentDataEvents)) {
            *object = static_cast<_IDataDocumentDataEvents*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++m_ref); }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The count is kept in a local because the object may be deleted before the return.
        // Windows lets a window be destroyed by its own thread alone, so a last release elsewhere
        // posts kDelete instead of deleting here.
        LONG left = --m_ref;
        if (left == 0) {
            if (!m_hWnd || OnOwnThread())
                delete this;
            else if (!::PostMessageA(m_hWnd, kDelete, 0, 0))
                delete this; // its thread is gone: nothing can run the window any more
        }
        return static_cast<ULONG>(left);
    }

    STDMETHODIMP DataChanged(LONG dimensions, int64_t* first, int64_t* size) override
    {
        const int n = std::clamp<int>(dimensions, 0, 6);
        {
            std::lock_guard<std::mutex> g(m_lock);
            if (m_pending & kDataChanged) {
                // The waiting event stands for this one too, on whatever thread it was fired: it
                // carries the union of both ranges.
                for (int a = 0; a < n; ++a) {
                    // Example for one axis: 10 with size 5 waits and 12 with size 10 arrives.
                    // Begin is min(10, 12) = 10, end is max(15, 22) = 22, so 10 with size 12 is
                    // kept. A gap between two ranges is covered as well.
                    const int64_t f = first ? first[a] : 0, s = size ? size[a] : 1;
                    int64_t begin = std::min(m_first[a], f);
                    int64_t end = std::max(m_first[a] + m_size[a], f + s);
                    m_first[a] = begin;
                    m_size[a] = end - begin;
                }
                return S_OK;
            }
            if (!OnOwnThread()) {
                // Deliver passes six axes whatever the caller gave, so the rest need neutral
                // values: with dimensions 3, axes 3 to 5 get first 0 and size 1.
                for (int a = 0; a < 6; ++a) {
                    m_first[a] = a < n && first ? first[a] : 0;
                    m_size[a] = a < n && size ? size[a] : 1;
                }
                m_pending |= kDataChanged;
                ::PostMessageA(m_hWnd, kDataChangedMsg, 0, 0);
                return S_OK;
            }
        }
        // The lock is released by now. A sink that fires another event from inside this call would
        // otherwise lock the same non-recursive mutex twice.
        return m_sink->DataChanged(dimensions, first, size);
    }
    STDMETHODIMP InfoChanged() override
    {
        return Forward(kInfoChanged, kInfoChangedMsg, &_IDataDocumentDataEvents::InfoChanged);
    }
    STDMETHODIMP SizeChanged() override
    {
        return Forward(kSizeChanged, kSizeChangedMsg, &_IDataDocumentDataEvents::SizeChanged);
    }
    STDMETHODIMP Destroyed() override
    {
        return Forward(kDestroyed, kDestroyedMsg, &_IDataDocumentDataEvents::Destroyed);
    }
    STDMETHODIMP SizeChanging() override
    {
        return Forward(kSizeChanging, kSizeChangingMsg, &_IDataDocumentDataEvents::SizeChanging);
    }

  private:
    ~CEventSinkIntermediar()
    {
        // The slot is cleared first, so messages that DestroyWindow sends find no object in
        // WndProc and go to the default handling instead of a half-destroyed one.
        if (m_hWnd) {
            ::SetWindowLongPtrA(m_hWnd, 0, 0);
            ::DestroyWindow(m_hWnd);
        }
        m_sink->Release();
    }

    bool OnOwnThread() const { return ::GetCurrentThreadId() == m_thread; }

    // An event of a kind that waits in the queue folds into the waiting one, on every thread;
    // otherwise it reaches the sink at once on the own thread and is posted from others.
    HRESULT Forward(int bit, UINT message, HRESULT (STDMETHODCALLTYPE _IDataDocumentDataEvents::*method)())
    {
        {
            std::lock_guard<std::mutex> g(m_lock);
            if (m_pending & bit)
                return S_OK;
            if (!OnOwnThread()) {
                m_pending |= bit;
                ::PostMessageA(m_hWnd, message, 0, 0);
                return S_OK;
            }
        }
        return (m_sink->*method)();
    }

    // Clears the bit and tells the sink.
    void Deliver(UINT message)
    {
        if (message == kDataChangedMsg) {
            int64_t first[6];
            int64_t size[6];
            {
                std::lock_guard<std::mutex> g(m_lock);
                // The bit is cleared and the range copied under one lock, before the sink is
                // called. An event from another thread during that call then posts a message of
                // its own rather than folding into a range already taken.
                m_pending &= ~kDataChanged;
                std::copy(m_first, m_first + 6, first);
                std::copy(m_size, m_size + 6, size);
            }
            m_sink->DataChanged(6, first, size);
            return;
        }
        // Ordered by message number, not by bit value: kDestroyedMsg - kInfoChangedMsg is 2 and
        // selects kDestroyed, while kSizeChangingMsg gives 3 and selects kSizeChanging.
        static const int bits[] = {kInfoChanged, kSizeChanged, kDestroyed, kSizeChanging};
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_pending &= ~bits[message - kInfoChangedMsg];
        }
        switch (message) {
        case kInfoChangedMsg:
            m_sink->InfoChanged();
            break;
        case kSizeChangedMsg:
            m_sink->SizeChanged();
            break;
        case kDestroyedMsg:
            m_sink->Destroyed();
            break;
        default:
            m_sink->SizeChanging();
            break;
        }
    }

    static LRESULT CALLBACK WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_CREATE) {
            auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
            ::SetWindowLongPtrA(hWnd, 0, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
            return ::DefWindowProcA(hWnd, message, wParam, lParam);
        }
        // Null before WM_CREATE has stored the pointer and after the destructor has cleared it.
        // Both cases end in DefWindowProcA.
        auto* self = reinterpret_cast<CEventSinkIntermediar*>(::GetWindowLongPtrA(hWnd, 0));
        if (self && message == kDelete) {
            // The count is read again here because an event handled since the post may have taken
            // a reference.
            if (self->m_ref == 0)
                delete self;
            return 0;
        }
        if (self && message >= kDataChangedMsg && message <= kSizeChangingMsg) {
            // Keeps the object while its sink runs, even if the sink lets go of it.
            self->AddRef();
            self->Deliver(message);
            // This can be the last reference and delete the object together with its window, so
            // self must not be used after it.
            self->Release();
            return 1;
        }
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    }

    // Starts at 1, the reference that belongs to whoever created the object.
    std::atomic<LONG> m_ref{1};
    HWND m_hWnd = nullptr;
    // Guarded by m_lock together with m_first and m_size, whose values count while kDataChanged is
    // set.
    int m_pending = 0;
    _IDataDocumentDataEvents* m_sink;
    int64_t m_first[6] = {};
    int64_t m_size[6] = {};
    std::mutex m_lock;
    DWORD m_thread = 0;
};

} // namespace

namespace lw
{

_IDataDocumentDataEvents* CreateEventSinkIntermediar(_IDataDocumentDataEvents* sink)
{
    if (!sink)
        return nullptr;
    auto* wrapper = new CEventSinkIntermediar(sink);
    if (!wrapper->Window()) {
        // Without a window, Release deletes the object directly, which also gives back the
        // reference it took on the sink.
        wrapper->Release();
        return nullptr;
    }
    return wrapper;
}

CDataEventConnections::CDataEventConnections() = default;

CDataEventConnections::~CDataEventConnections()
{
    std::vector<Connection> connections;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        // The list is emptied under the lock and the sinks are released outside it, since a
        // release can run a sink's own code.
        connections.swap(m_connections);
    }
    for (const Connection& c : connections)
        c.sink->Release();
}

HRESULT CDataEventConnections::Advise(IUnknown* sink, DWORD* cookie)
{
    if (!cookie)
        return E_POINTER;
    // The cookie is both input and output: the request for a direct connection must be read before
    // the value is zeroed for the failure paths.
    const bool direct = *cookie == kDirectDataEventConnection;
    *cookie = 0;
    _IDataDocumentDataEvents* events = nullptr;
    if (!sink ||
        FAILED(sink->QueryInterface(IID__IDataDocumentDataEvents, reinterpret_cast<void**>(&events))) ||
        !events)
        return E_FAIL;
    _IDataDocumentDataEvents* connected = events;
    if (!direct) {
        connected = CreateEventSinkIntermediar(events);
        // The intermediary holds its own reference, so the one from QueryInterface goes back
        // whether or not the wrapper was made. A direct connection keeps that reference as the
        // list's own.
        events->Release();
        if (!connected)
            return CONNECT_E_CANNOTCONNECT;
    }
    // Number and entry are made under one lock, so concurrent calls take different cookies. The
    // QueryInterface call and the window creation above run without it.
    std::lock_guard<std::mutex> g(m_mutex);
    *cookie = m_nextCookie++;
    m_connections.push_back({*cookie, connected});
    return S_OK;
}

HRESULT CDataEventConnections::Unadvise(DWORD cookie)
{
    _IDataDocumentDataEvents* sink = nullptr;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        auto it = std::find_if(m_connections.begin(), m_connections.end(),
                               [&](const Connection& c) { return c.cookie == cookie; });
        if (it == m_connections.end())
            return CONNECT_E_NOCONNECTION;
        sink = it->sink;
        m_connections.erase(it);
    }
    // Released outside the lock because this may destroy the sink. For an intermediary made on
    // another thread, a last release here posts kDelete.
    sink->Release();
    return S_OK;
}

size_t CDataEventConnections::GetCount() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_connections.size();
}

template <class F> void CDataEventConnections::Fire(F&& f)
{
    // Works on a copy of the list with a reference on each sink, so a sink may call Advise or
    // Unadvise from its handler without a deadlock. A sink removed meanwhile can still get this
    // event, and one added meanwhile does not.
    std::vector<_IDataDocumentDataEvents*> sinks;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        for (const Connection& c : m_connections) {
            c.sink->AddRef();
            sinks.push_back(c.sink);
        }
    }
    for (_IDataDocumentDataEvents* sink : sinks) {
        f(sink);
        sink->Release();
    }
}

void CDataEventConnections::FireDataChanged(LONG dimensions, const int64_t* first, const int64_t* size)
{
    int64_t f[6] = {};
    int64_t s[6] = {};
    const int n = std::clamp<int>(dimensions, 0, 6);
    // Both arrays must hold at least n values; dimensions 8 is cut to 6 and a negative one to 0.
    // The copies are needed because the interface takes non-const pointers.
    std::copy(first, first + n, f);
    std::copy(size, size + n, s);
    Fire([&](_IDataDocumentDataEvents* sink) { sink->DataChanged(n, f, s); });
}

void CDataEventConnections::FireInfoChanged()
{
    Fire([](_IDataDocumentDataEvents* sink) { sink->InfoChanged(); });
}

void CDataEventConnections::FireSizeChanged()
{
    Fire([](_IDataDocumentDataEvents* sink) { sink->SizeChanged(); });
}

void CDataEventConnections::FireDestroyed()
{
    Fire([](_IDataDocumentDataEvents* sink) { sink->Destroyed(); });
}

void CDataEventConnections::FireSizeChanging()
{
    Fire([](_IDataDocumentDataEvents* sink) { sink->SizeChanging(); });
}

} // namespace lw
