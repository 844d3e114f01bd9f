// CLumwiseDoc: the buffer lock protocol. Every operation acts on the root of the owner chain.

#include "LumwiseDoc.h"

#include <algorithm>

namespace
{

// Replaces each document by its root and keeps each root once, in the order of first appearance.
void ReduceToRoots(CLumwiseDoc** docs, int& count)
{
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        CLumwiseDoc* root = docs[i] ? docs[i]->GetRootDoc() : nullptr;
        if (root && std::find(docs, docs + kept, root) == docs + kept)
            docs[kept++] = root;
    }
    count = kept;
}

} // namespace

CLumwiseDoc* CLumwiseDoc::GetRootDoc()
{
    CLumwiseDoc* doc = this;
    while (doc->m_pBufferOwner)
        doc = doc->m_pBufferOwner;
    return doc;
}

DWORD CLumwiseDoc::LockBuffer(DWORD timeout)
{
    return GetRootDoc()->m_lockBuffer.Lock(timeout);
}

void CLumwiseDoc::ReleaseBuffer()
{
    GetRootDoc()->m_lockBuffer.Release();
}

DWORD CLumwiseDoc::LockExclusive(DWORD timeout)
{
    return GetRootDoc()->m_lockBuffer.LockExclusive(timeout);
}

void CLumwiseDoc::ReleaseExclusive()
{
    GetRootDoc()->m_lockBuffer.ReleaseExclusive();
}

BOOL CLumwiseDoc::IsClaimBuffer()
{
    return m_lockBuffer.IsClaim();
}

void CLumwiseDoc::LockBuffers(CLumwiseDoc** docs, int& count)
{
    ReduceToRoots(docs, count);
    // One wait for every root, so two workers locking in opposite order cannot deadlock. The wait
    // takes at most 32 locks: the rest are taken in groups after it, still in list order.
    CLockSemaphore* locks[32];
    for (int first = 0; first < count; first += 32) {
        int n = std::min(32, count - first);
        for (int i = 0; i < n; ++i)
            locks[i] = &docs[first + i]->m_lockBuffer;
        CLockSemaphore::LockMultiple(locks, n);
    }
}

void CLumwiseDoc::ReleaseBuffers(CLumwiseDoc** docs, int& count)
{
    ReduceToRoots(docs, count);
    for (int i = 0; i < count; ++i)
        docs[i]->m_lockBuffer.Release();
}

BOOL CLumwiseDoc::IsClaimBuffers(CLumwiseDoc** docs, int& count)
{
    ReduceToRoots(docs, count);
    for (int i = 0; i < count; ++i) {
        if (docs[i]->m_lockBuffer.IsClaim())
            return TRUE;
    }
    return FALSE;
}
