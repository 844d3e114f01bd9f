#pragma once
// A hold of a document's buffer lock for a scope: shared or exclusive, on the root of the owner
// chain, released at the end of the scope or earlier by Release. The one way to pair a buffer lock
// with its release; several documents at once take CLumwiseDoc::LockBuffers' single wait.
//
// THREAD-SAFETY: a hold belongs to the thread that made it.

#include "LumwiseDoc.h"

#include <initializer_list>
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
    ~CBufferHold() { Release(); }
    CBufferHold(const CBufferHold&) = delete;
    CBufferHold& operator=(const CBufferHold&) = delete;

    bool Held() const { return !m_docs.empty(); }
    void Release()
    {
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
};

} // namespace lw
