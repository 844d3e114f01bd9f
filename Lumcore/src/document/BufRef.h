#pragma once
// Observer links of image documents: CCompilation is the observer side, CBufRefItem attaches one
// observer to one document, and CBufRefList is the document's list of them.
//
// THREAD-SAFETY: items are attached, detached and told things on any thread. No lock is held while
// an observer runs, so it may detach itself (or attach others) while it is being told something.

#include "CIndex.h"
#include "LumcoreExport.h"
#include "win32/types.h"

#include <condition_variable>
#include <list>
#include <mutex>
#include <vector>

class CLumwiseDoc;
class CLumwiseView;

// Codes of the numbered messages to observers (CCompilation::OnMessage). Their wParam and lParam
// are pointer-sized, since several carry a document, view or list.
enum BufRefMsg : UINT {
    brmDocClosing = 0,
    brmViewPortChanged = 5,
    brmCanCloseFrame = 6,
    brmUpdateInfo = 8,
    brmProcessing = 9,
    brmViewInitialUpdate = 10,
    brmItemMessage = 11,
    brmChannelChanged = 12,
    brmCanCloseView = 13,
    brmColorChanged = 14,
    brmCanCloseDoc = 15,
    brmCanSave = 19,
    brmCurrentChanged = 20,
    brmDateChanged = 21,
};

// The observer side. Every "item" is the observer's CBufRefItem. Called on the thread that raised
// the event; observers that touch windows post WM_APP to the document and act on brmItemMessage.
class LUMCORE_API CCompilation
{
  public:
    CCompilation() = default;
    CCompilation(const CCompilation&) {}
    CCompilation& operator=(const CCompilation&) { return *this; }

    // A numbered message (BufRefMsg); the answer 0 vetoes where the code asks.
    virtual UINT OnMessage(void* item, UINT code, UINT_PTR wParam, LONG_PTR lParam);
    virtual ~CCompilation();
    // The document's buffer goes away; the item is detached right after.
    virtual void OnDestroyBuf(void* item, CLumwiseDoc* doc);
    // The document was resized, or its labels changed.
    virtual void OnResizeBuf(void* item, CLumwiseDoc* doc);
    virtual void OnInvalidateView(void* item, CLumwiseDoc* doc, CIndexRange& range);
    virtual void OnActivateView(void* item, CLumwiseDoc* doc, int activate, int deactivate);
    virtual void OnSizeView(void* item, CLumwiseView* view, UINT type, int cx, int cy);
    virtual void OnLabelsChanged(void* item, CLumwiseDoc* doc);
    virtual void OnNewViewPort(void* item, CLumwiseView* view, UINT kind);
    virtual void CanCloseFrame(void* item, CLumwiseDoc* doc);
    virtual void DependsOn(void* item, CLumwiseDoc* doc);
    // As OnMessage, delivered without the list's lock.
    virtual void OnUnlockedMessage(void* item, UINT code, UINT_PTR wParam, LONG_PTR lParam);
};

class LUMCORE_API CBufRefItem
{
  public:
    explicit CBufRefItem(CCompilation* owner = nullptr, int id = 1);
    ~CBufRefItem();
    CBufRefItem(const CBufRefItem& other) = delete;
    // Copies the four fields; the list is not told.
    CBufRefItem& operator=(const CBufRefItem& other);

    operator CLumwiseDoc*() const { return m_pDoc; }
    CLumwiseDoc* operator->() const { return m_pDoc; }

    // Nothing when attached to doc already; else leaves the current document and joins doc's list.
    void Attach(CLumwiseDoc* doc);
    void Detach();

    void OnDestroyBuf();
    // Exceptions of the observer are shown and end there.
    void OnResizeBuf();
    void OnInvalidateView(CIndexRange& range);
    void OnActivateView(int activate, int deactivate);
    // Not delivered again while the observer is inside its own OnSizeView.
    void OnSizeView(CLumwiseView* view, UINT type, int cx, int cy);
    UINT OnMessage(UINT code, UINT_PTR wParam, LONG_PTR lParam);
    void OnUnlockedMessage(UINT code, UINT_PTR wParam, LONG_PTR lParam);

    CCompilation* m_pOwner;
    CLumwiseDoc* m_pDoc;
    int m_bBusy;
    int m_nID;
};

// Detaching waits until deliveries on other threads are over, so an item is never called after
// its Detach returned; a detach from inside a delivery on the same thread does not wait.
class LUMCORE_API CBufRefList
{
  public:
    CBufRefList();
    // Detaches every item.
    ~CBufRefList();
    CBufRefList(const CBufRefList&) = delete;
    CBufRefList& operator=(const CBufRefList&) = delete;

    INT_PTR GetCount() const;
    BOOL IsEmpty() const { return GetCount() == 0; }
    // The items in order (a snapshot).
    std::vector<CBufRefItem*> GetItems() const;

    // Items are detached one by one, with the lock free during each call.
    void OnDestroyBuf();
    void OnResizeBuf();
    void OnInvalidateView(CIndexRange& range);
    void OnActivateView(int activate, int deactivate);
    void OnSizeView(CLumwiseView* view, UINT type, int cx, int cy);
    void OnMessage(UINT code, UINT_PTR wParam, LONG_PTR lParam);
    void OnMessageReversed(UINT code, UINT_PTR wParam, LONG_PTR lParam);
    // FALSE at the first item that answers 0 (the later ones are not asked); TRUE otherwise.
    BOOL OnMessageTrue(UINT code, UINT_PTR wParam, LONG_PTR lParam);
    // TRUE at the first item that answers non-zero; FALSE otherwise.
    BOOL OnMessageFalse(UINT code, UINT_PTR wParam, LONG_PTR lParam);
    BOOL CanCloseFrame(CLumwiseDoc* doc);
    // brmItemMessage to the item when it is in this list; FALSE when it is not.
    BOOL OnBufRefMsg(CBufRefItem* item, LONG_PTR value);
    void OnUnlockedMessage(UINT code, UINT_PTR wParam, LONG_PTR lParam);

  private:
    friend class CBufRefItem;
    void Attach(CBufRefItem* item);
    void Detach(CBufRefItem* item);
    struct Delivery;
    // Calls f for each item from the first (or the last); f answers false to stop there.
    template <class F> void ForEach(bool reversed, F&& f);

    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    std::list<CBufRefItem*> m_items; // null: detached while a delivery walked the list
    std::vector<Delivery*> m_deliveries;
    bool m_bHoles = false;
};
