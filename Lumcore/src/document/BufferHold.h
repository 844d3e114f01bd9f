#pragma once
// A hold of a document's buffer lock for a scope: shared or exclusive, on the root of the owner
// chain (or a view's own nesting hold), released at the end of the scope or earlier by Release. The one way
// to pair a buffer lock with its release; several documents at once take CLumwiseDoc::LockBuffers' single
// wait.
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
    enum Kind { kShared, kExclusive };
    // Waits without a time-out.
    explicit CBufferHold(CLumwiseDoc* doc, Kind kind = kShared) : m_kind(kind)
    {
        if (doc &&
            (kind == kShared ? doc->LockBuffer(INFINITE) : doc->LockExclusive(INFINITE)) == WAIT_OBJECT_0)
            m_docs.push_back(doc);
    }
    // Shared holds of every document given (null ones skipped), taken in one wait.
    explicit CBufferHold(std::initializer_list<CLumwiseDoc*> docs) : m_kind(kShared)
    {
        for (CLumwiseDoc* doc : docs)
            if (doc)
                m_docs.push_back(doc);
        int count = static_cast<int>(m_docs.size());
        CLumwiseDoc::LockBuffers(m_docs.data(), count);
        m_docs.resize(static_cast<size_t>(count));
        m_many = true;
    }
    // The shared hold of a view (its LockBuffer/ReleaseBuffer, which nest on the view's thread and
    // take the document's lock only for the outermost hold).
    template <class View, class = std::enable_if_t<!std::is_base_of_v<CLumwiseDoc, View>>,
              class = decltype(std::declval<View&>().LockBuffer(), std::declval<View&>().ReleaseBuffer())>
    explicit CBufferHold(View* view)
        : m_kind(kShared), m_view(view),
          m_releaseView([](void* v) { static_cast<View*>(v)->ReleaseBuffer(); })
    {
        if (view)
            view->LockBuffer();
        else
            m_view = nullptr;
    }
    ~CBufferHold() { Release(); }
    CBufferHold(const CBufferHold&) = delete;
    CBufferHold& operator=(const CBufferHold&) = delete;

    bool Held() const { return !m_docs.empty() || m_view; }
    void Release()
    {
        if (m_view) {
            m_releaseView(m_view);
            m_view = nullptr;
            return;
        }
        if (m_docs.empty())
            return;
        if (m_many) {
            int count = static_cast<int>(m_docs.size());
            CLumwiseDoc::ReleaseBuffers(m_docs.data(), count);
        } else if (m_kind == kShared) {
            m_docs.front()->ReleaseBuffer();
        } else {
            m_docs.front()->ReleaseExclusive();
        }
        m_docs.clear();
    }

  private:
    Kind m_kind;
    bool m_many = false;
    std::vector<CLumwiseDoc*> m_docs;
    void* m_view = nullptr;
    void (*m_releaseView)(void*) = nullptr;
};

} // namespace lw
