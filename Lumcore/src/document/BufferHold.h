#pragma once
// A hold of document buffer locks for a scope: shared or exclusive, on the root of the owner chain
// (or a view's own nesting hold), released at the end of the scope or earlier by Release. The one
// way to pair a buffer lock with its release. Several documents at once take CLumwiseDoc::
// LockBuffers' single wait; a hold may take further documents after it (Add: in the order of the
// calls, which is the lock order, and with a time-out for a try), and a thread holding a document
// shared may trade that hold for an exclusive one for a scope (kExclusiveForShared).
//
// THREAD-SAFETY: a hold belongs to the thread that made it.

#include "LumwiseDoc.h"

#include <initializer_list>
#include <type_traits>
#include <utility>
#include <vector>

namespace lw
{

class CBufferHold
{
  public:
    // kExclusiveForShared: the thread holds the document shared once; that hold is given up for an
    // exclusive one (the lock has no upgrade, so another writer may come in between) and taken
    // again when this hold goes.
    enum Kind { kShared, kExclusive, kExclusiveForShared };
    // Held() is false when the wait ran out (or doc is null).
    explicit CBufferHold(CLumwiseDoc* doc, Kind kind = kShared, DWORD timeout = INFINITE)
    {
        Add(doc, kind, timeout);
    }
    // Shared holds of every document given (null ones skipped), taken in one wait.
    explicit CBufferHold(std::initializer_list<CLumwiseDoc*> docs)
    {
        std::vector<CLumwiseDoc*> list;
        for (CLumwiseDoc* doc : docs)
            if (doc)
                list.push_back(doc);
        int count = static_cast<int>(list.size());
        CLumwiseDoc::LockBuffers(list.data(), count);
        for (int i = 0; i < count; ++i)
            m_held.push_back({list[static_cast<size_t>(i)], kShared});
    }
    // The shared hold of a view (its LockBuffer/ReleaseBuffer, which nest on the view's thread and
    // take the document's lock only for the outermost hold).
    template <class View, class = std::enable_if_t<!std::is_base_of_v<CLumwiseDoc, View>>,
              class = decltype(std::declval<View&>().LockBuffer(), std::declval<View&>().ReleaseBuffer())>
    explicit CBufferHold(View* view)
        : m_view(view), m_releaseView([](void* v) { static_cast<View*>(v)->ReleaseBuffer(); })
    {
        if (view)
            view->LockBuffer();
        else
            m_view = nullptr;
    }
    ~CBufferHold() { Release(); }
    CBufferHold(const CBufferHold&) = delete;
    CBufferHold& operator=(const CBufferHold&) = delete;

    // One more document after those held (not for a view's hold). A null document, or one whose
    // buffer the hold holds already, adds nothing (true); false when the wait ran out.
    bool Add(CLumwiseDoc* doc, Kind kind = kShared, DWORD timeout = INFINITE)
    {
        if (!doc)
            return true;
        if (m_view)
            return false;
        CLumwiseDoc* root = doc->GetRootDoc();
        for (const Entry& e : m_held)
            if (e.doc->GetRootDoc() == root)
                return true;
        switch (kind) {
        case kShared:
            if (doc->LockBuffer(timeout) != WAIT_OBJECT_0)
                return false;
            break;
        case kExclusive:
            if (doc->LockExclusive(timeout) != WAIT_OBJECT_0)
                return false;
            break;
        case kExclusiveForShared:
            doc->ReleaseBuffer();
            if (doc->LockExclusive(timeout) != WAIT_OBJECT_0) {
                doc->LockBuffer(INFINITE);
                return false;
            }
            break;
        }
        m_held.push_back({doc, kind});
        return true;
    }

    bool Held() const { return !m_held.empty() || m_view; }
    // Gives back what is held, the last taken first.
    void Release()
    {
        if (m_view) {
            m_releaseView(m_view);
            m_view = nullptr;
            return;
        }
        while (!m_held.empty()) {
            const Entry e = m_held.back();
            m_held.pop_back();
            if (e.kind == kShared) {
                e.doc->ReleaseBuffer();
            } else {
                e.doc->ReleaseExclusive();
                if (e.kind == kExclusiveForShared)
                    e.doc->LockBuffer(INFINITE);
            }
        }
    }

  private:
    struct Entry {
        CLumwiseDoc* doc;
        Kind kind;
    };
    std::vector<Entry> m_held;
    void* m_view = nullptr;
    void (*m_releaseView)(void*) = nullptr;
};

} // namespace lw
