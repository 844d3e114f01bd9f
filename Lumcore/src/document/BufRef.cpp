// CCompilation, CBufRefItem and CBufRefList.

#include "BufRef.h"

#include "LumwiseDoc.h"
#include "win32/thread.h"

#include <algorithm>

// --- CCompilation ---

UINT CCompilation::OnMessage(void*, UINT, UINT_PTR, LONG_PTR)
{
    // The default answer of 1 raises no veto in OnMessageTrue, but it ends an OnMessageFalse walk
    // at once with TRUE.
    return 1;
}

CCompilation::~CCompilation() = default;
void CCompilation::OnDestroyBuf(void*, CLumwiseDoc*)
{
}
void CCompilation::OnResizeBuf(void*, CLumwiseDoc*)
{
}
void CCompilation::OnInvalidateView(void*, CLumwiseDoc*, CIndexRange&)
{
}
void CCompilation::OnActivateView(void*, CLumwiseDoc*, int, int)
{
}
void CCompilation::OnSizeView(void*, CLumwiseView*, UINT, int, int)
{
}
void CCompilation::OnLabelsChanged(void*, CLumwiseDoc*)
{
}
void CCompilation::OnNewViewPort(void*, CLumwiseView*, UINT)
{
}
void CCompilation::CanCloseFrame(void*, CLumwiseDoc*)
{
}
void CCompilation::DependsOn(void*, CLumwiseDoc*)
{
}
void CCompilation::OnUnlockedMessage(void*, UINT, UINT_PTR, LONG_PTR)
{
}

// --- CBufRefItem ---

CBufRefItem::CBufRefItem(CCompilation* owner, int id)
    : m_pOwner(owner), m_pDoc(nullptr), m_bBusy(0), m_nID(id)
{
}

CBufRefItem::~CBufRefItem()
{
    // Leaves the document's list before the memory goes; this may wait for a callback running on
    // another thread.
    Detach();
}

CBufRefItem& CBufRefItem::operator=(const CBufRefItem& other)
{
    m_pOwner = other.m_pOwner;
    m_pDoc = other.m_pDoc;
    m_bBusy = other.m_bBusy;
    m_nID = other.m_nID;
    return *this;
}

void CBufRefItem::Attach(CLumwiseDoc* doc)
{
    // Attaching again would otherwise move the item to the end of the list. A null doc goes on and
    // only detaches.
    if (doc && doc == m_pDoc)
        return;
    Detach();
    if (doc) {
        // Set before joining the list, because another thread may deliver to the item as soon as
        // it is listed, and the callbacks pass m_pDoc on.
        m_pDoc = doc;
        doc->m_bufRefList.Attach(this);
    }
}

void CBufRefItem::Detach()
{
    if (CLumwiseDoc* doc = m_pDoc)
        doc->m_bufRefList.Detach(this);
    // Cleared only after the list has let go, since a delivery still running on another thread may
    // read m_pDoc until then.
    m_pDoc = nullptr;
}

void CBufRefItem::OnDestroyBuf()
{
    // With an owner, CBufRefList::OnDestroyBuf does the detaching afterwards. The owner may delete
    // this item during the call, so no member is touched after it.
    if (m_pOwner)
        m_pOwner->OnDestroyBuf(this, m_pDoc);
    else
        Detach();
}

void CBufRefItem::OnResizeBuf()
{
    if (!m_pOwner)
        return;
    // An exception that got out of here would end the walk in ForEach, and the remaining observers
    // would not hear of the resize.
    try {
        m_pOwner->OnResizeBuf(this, m_pDoc);
    }
    LUMDOC_CATCH_BOX("bufref")
}

void CBufRefItem::OnInvalidateView(CIndexRange& range)
{
    if (m_pOwner)
        m_pOwner->OnInvalidateView(this, m_pDoc, range);
}

void CBufRefItem::OnActivateView(int activate, int deactivate)
{
    if (m_pOwner)
        m_pOwner->OnActivateView(this, m_pDoc, activate, deactivate);
}

void CBufRefItem::OnSizeView(CLumwiseView* view, UINT type, int cx, int cy)
{
    if (!m_pOwner || m_bBusy)
        return;
    m_bBusy = 1;
    try {
        m_pOwner->OnSizeView(this, view, type, cx, cy);
    } catch (...) {
        // A flag left at 1 after an exception would drop every later size notice for this item.
        m_bBusy = 0;
        throw;
    }
    m_bBusy = 0;
}

UINT CBufRefItem::OnMessage(UINT code, UINT_PTR wParam, LONG_PTR lParam)
{
    // An item without an owner answers 1, as the base class does.
    return m_pOwner ? m_pOwner->OnMessage(this, code, wParam, lParam) : 1;
}

void CBufRefItem::OnUnlockedMessage(UINT code, UINT_PTR wParam, LONG_PTR lParam)
{
    if (m_pOwner)
        m_pOwner->OnUnlockedMessage(this, code, wParam, lParam);
}

// --- CBufRefList ---

struct CBufRefList::Delivery {
    // The thread running the walk; Detach compares it with its own so as not to wait for itself.
    DWORD thread;
    // The item whose callback is running now; null between calls.
    CBufRefItem* current;
};

CBufRefList::CBufRefList() = default;

CBufRefList::~CBufRefList()
{
    // Searches from the head again each round, because Detach takes the same non-recursive mutex
    // and so has to run with the lock free.
    for (;;) {
        CBufRefItem* item = nullptr;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            for (CBufRefItem* i : m_items) {
                if (i) {
                    item = i;
                    break;
                }
            }
        }
        if (!item)
            break;
        Detach(item);
        // Keeps the item's own destructor from reaching for this list once it is gone.
        item->m_pDoc = nullptr;
    }
}

INT_PTR CBufRefList::GetCount() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    // Null places belong to items detached during a walk and do not count.
    return std::count_if(m_items.begin(), m_items.end(), [](CBufRefItem* i) { return i != nullptr; });
}

std::vector<CBufRefItem*> CBufRefList::GetItems() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    std::vector<CBufRefItem*> out;
    for (CBufRefItem* i : m_items) {
        if (i)
            out.push_back(i);
    }
    return out;
}

void CBufRefList::Attach(CBufRefItem* item)
{
    std::lock_guard<std::mutex> g(m_mutex);
    // A second entry would make the item hear each event twice. Appending to a std::list keeps
    // iterators valid, so a walk under way is not disturbed.
    if (std::find(m_items.begin(), m_items.end(), item) == m_items.end())
        m_items.push_back(item);
}

void CBufRefList::Detach(CBufRefItem* item)
{
    std::unique_lock<std::mutex> g(m_mutex);
    auto it = std::find(m_items.begin(), m_items.end(), item);
    if (it == m_items.end())
        return;
    // Without a walk no iterator points into the list, so the node can go at once.
    if (m_deliveries.empty()) {
        m_items.erase(it);
    } else {
        // A delivery walks the list: its place stays until the walk is over.
        *it = nullptr;
        m_bHoles = true;
    }
    DWORD me = ::GetCurrentThreadId();
    // Waiting frees the mutex, which lets the other thread finish. If thread A is inside the
    // callback of this item and B detaches it, B sleeps until A's call returns and clears current.
    // Deliveries of the calling thread are left out, as they could not end while it waits here.
    m_idle.wait(g, [&] {
        return std::none_of(m_deliveries.begin(), m_deliveries.end(),
                            [&](const Delivery* d) { return d->thread != me && d->current == item; });
    });
}

template <class F> void CBufRefList::ForEach(bool reversed, F&& f)
{
    // Lives on this stack frame for the length of the walk, so finish must take the pointer out of
    // m_deliveries on every way out. Nested walks and walks on other threads each add their own.
    Delivery delivery{::GetCurrentThreadId(), nullptr};
    std::unique_lock<std::mutex> g(m_mutex);
    m_deliveries.push_back(&delivery);
    auto call = [&](CBufRefItem* item) -> bool {
        // Set while the lock is still held: a Detach then either finds the call announced and
        // waits, or has already nulled the place and the call is not made.
        delivery.current = item;
        g.unlock();
        bool go = true;
        try {
            go = f(item);
        } catch (...) {
            // The lock is taken again because finish changes the lists; its notify_all also wakes
            // a Detach waiting for this call.
            g.lock();
            delivery.current = nullptr;
            throw;
        }
        g.lock();
        delivery.current = nullptr;
        m_idle.notify_all();
        return go;
    };
    auto finish = [&] {
        m_deliveries.erase(std::find(m_deliveries.begin(), m_deliveries.end(), &delivery));
        // Only the last walk to end removes the null places, as another one may still be standing
        // on such a node. With two walks running, the first to finish leaves them alone.
        if (m_deliveries.empty() && m_bHoles) {
            m_items.remove(nullptr);
            m_bHoles = false;
        }
        m_idle.notify_all();
    };
    try {
        if (!reversed) {
            for (auto it = m_items.begin(); it != m_items.end(); ++it) {
                // The place is read under the lock at each step, so an item that an earlier
                // observer detached is skipped.
                if (*it && !call(*it))
                    break;
            }
        } else {
            for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
                if (*it && !call(*it))
                    break;
            }
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void CBufRefList::OnDestroyBuf()
{
    // Starts at the head each round, since a callback may change the list freely. The loop ends
    // when no item is left, so items attached meanwhile are told too.
    for (;;) {
        CBufRefItem* item = nullptr;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            for (CBufRefItem* i : m_items) {
                if (i) {
                    item = i;
                    break;
                }
            }
        }
        if (!item)
            break;
        item->OnDestroyBuf();
        // An observer may have detached itself and be gone (pages delete themselves here): only an
        // item still in the list is touched again.
        bool listed = false;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            listed = std::find(m_items.begin(), m_items.end(), item) != m_items.end();
        }
        if (!listed)
            continue;
        item->Detach();
        // An item whose document pointer was already gone stays in no list either.
        Detach(item);
    }
}

void CBufRefList::OnResizeBuf()
{
    ForEach(false, [](CBufRefItem* i) {
        i->OnResizeBuf();
        return true;
    });
}

void CBufRefList::OnInvalidateView(CIndexRange& range)
{
    ForEach(false, [&](CBufRefItem* i) {
        i->OnInvalidateView(range);
        return true;
    });
}

void CBufRefList::OnActivateView(int activate, int deactivate)
{
    ForEach(false, [&](CBufRefItem* i) {
        i->OnActivateView(activate, deactivate);
        return true;
    });
}

void CBufRefList::OnSizeView(CLumwiseView* view, UINT type, int cx, int cy)
{
    ForEach(false, [&](CBufRefItem* i) {
        i->OnSizeView(view, type, cx, cy);
        return true;
    });
}

void CBufRefList::OnMessage(UINT code, UINT_PTR wParam, LONG_PTR lParam)
{
    ForEach(false, [&](CBufRefItem* i) {
        i->OnMessage(code, wParam, lParam);
        return true;
    });
}

void CBufRefList::OnMessageReversed(UINT code, UINT_PTR wParam, LONG_PTR lParam)
{
    // Walks from the back, so the item attached last hears the message first.
    ForEach(true, [&](CBufRefItem* i) {
        i->OnMessage(code, wParam, lParam);
        return true;
    });
}

BOOL CBufRefList::OnMessageTrue(UINT code, UINT_PTR wParam, LONG_PTR lParam)
{
    BOOL all = TRUE;
    ForEach(false, [&](CBufRefItem* i) {
        if (i->OnMessage(code, wParam, lParam) == 0)
            all = FALSE;
        // Going on only while all is TRUE stops the walk at the first 0. An empty list gives TRUE.
        return all != FALSE;
    });
    return all;
}

BOOL CBufRefList::OnMessageFalse(UINT code, UINT_PTR wParam, LONG_PTR lParam)
{
    BOOL any = FALSE;
    ForEach(false, [&](CBufRefItem* i) {
        if (i->OnMessage(code, wParam, lParam) != 0)
            any = TRUE;
        // Stops at the first non-zero answer; an empty list gives FALSE.
        return any == FALSE;
    });
    return any;
}

BOOL CBufRefList::CanCloseFrame(CLumwiseDoc* doc)
{
    // Asks by the numbered message with the document in wParam; the virtual
    // CCompilation::CanCloseFrame is not called here.
    return OnMessageTrue(brmCanCloseFrame, reinterpret_cast<UINT_PTR>(doc), 0);
}

BOOL CBufRefList::OnBufRefMsg(CBufRefItem* item, LONG_PTR value)
{
    BOOL found = FALSE;
    ForEach(false, [&](CBufRefItem* i) {
        // The pointer is only compared until a listed item matches, so one that has since been
        // detached gives FALSE without being dereferenced.
        if (i != item)
            return true;
        found = TRUE;
        i->OnMessage(brmItemMessage, reinterpret_cast<UINT_PTR>(item), value);
        return false;
    });
    return found;
}

void CBufRefList::OnUnlockedMessage(UINT code, UINT_PTR wParam, LONG_PTR lParam)
{
    // Walks just as OnMessage does; only the observer method called differs, and that one gives no
    // answer.
    ForEach(false, [&](CBufRefItem* i) {
        i->OnUnlockedMessage(code, wParam, lParam);
        return true;
    });
}
