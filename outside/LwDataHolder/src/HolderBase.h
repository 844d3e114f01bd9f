#pragma once
// What the store kinds share: layout, geometry and lock, the block request checks, the mapped
// buffer of the memory and file stores, and clearing in pieces.

#include "StoreCore.h"
#include "com/comobj.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <sys/mman.h>

namespace lw::store
{

// Every store kind: the layout and the geometry behind one reader/writer lock, the checks of a
// block request, and the answers of a store without a file of its own.
// THREAD-SAFETY: every method but Init takes the lock shared, Init takes it exclusively to swap.
template <class I> class HolderBase : public CComObjectRootEx<CComMultiThreadModel>, public I
{
  public:
    STDMETHODIMP GetLayout(SDataLayout** layout) override
    {
        if (!layout)
            return E_POINTER;
        std::shared_lock<std::shared_mutex> g(m_lock);
        *layout = m_ready ? &m_layout : nullptr;
        return m_ready ? S_OK : E_UNEXPECTED;
    }

    STDMETHODIMP GetBlock(SDataLayout* request, IDataBlock** block, DWORD) override
    {
        if (!block)
            return E_POINTER;
        *block = nullptr;
        try {
            std::shared_lock<std::shared_mutex> g(m_lock);
            if (!m_ready)
                return E_UNEXPECTED;
            Request r;
            HRESULT hr = ParseRequest(request, m_geo, r);
            if (hr != S_OK)
                return hr;
            if (r.write && !(m_layout.dwAccess & LW_ACCESS_WRITE))
                return E_ACCESSDENIED;
            return MakeBlock(*request, r, block);
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }

    STDMETHODIMP GetDataSize(int64_t* bytes) override
    {
        if (!bytes)
            return E_POINTER;
        std::shared_lock<std::shared_mutex> g(m_lock);
        *bytes = m_ready ? m_geo.total : 0;
        return m_ready ? S_OK : E_UNEXPECTED;
    }

    STDMETHODIMP GetFileName(const char** path) override
    {
        if (!path)
            return E_POINTER;
        *path = nullptr;
        return S_FALSE;
    }

    STDMETHODIMP IsTemporaryFile(BOOL* temporary) override
    {
        if (!temporary)
            return E_POINTER;
        *temporary = FALSE;
        return S_OK;
    }

  protected:
    // The block of a request checked against the store, with the lock held shared.
    virtual HRESULT MakeBlock(const SDataLayout& request, const Request& parsed, IDataBlock** block) = 0;

    mutable std::shared_mutex m_lock;
    SDataLayout m_layout{};
    Geometry m_geo;
    bool m_ready = false; // Init succeeded once
};

// What the memory and file stores share: the mapped buffer, and blocks straight into it.
template <class I> class MappedHolder : public HolderBase<I>
{
  protected:
    HRESULT MakeBlock(const SDataLayout& request, const Request& r, IDataBlock** block) override
    {
        return CDataBlock::Create(request, r, m_map->base + FirstOffset(r, this->m_geo.step),
                                  this->m_geo.step, m_map, nullptr, block);
    }

    // Makes the new buffer the store's; the old one goes when its last block does. more(layout)
    // sets what else the store keeps, under the same lock.
    template <class More>
    void Commit(const SDataLayout& layout, const Geometry& geometry, std::shared_ptr<Mapping> map,
                More&& more)
    {
        std::shared_ptr<Mapping> old;
        std::unique_lock<std::shared_mutex> g(this->m_lock);
        this->m_layout = layout;
        this->m_geo = geometry;
        this->m_ready = true;
        old = std::exchange(m_map, std::move(map));
        more(this->m_layout);
    }

    // Clear of an anonymous or caller's buffer, with the lock held shared.
    HRESULT ClearMemory(IProgress* progress);

    std::shared_ptr<Mapping> m_map;
};

// Zeroes bytes of memory in pieces of kClearChunk through zero(offset, count), telling steps the
// bytes done of total (done counts on across calls).
template <class Z>
void ClearInPieces(int64_t bytes, int64_t& done, int64_t total, ProgressSteps& steps, Z&& zero)
{
    for (int64_t at = 0; at < bytes;) {
        const int64_t n = std::min(kClearChunk, bytes - at);
        zero(at, n);
        at += n;
        done += n;
        steps.Done(done, total);
    }
}

template <class I> HRESULT MappedHolder<I>::ClearMemory(IProgress* progress)
{
    ProgressSteps steps(progress);
    const int64_t total = this->m_geo.total;
    int64_t done = 0;
    ClearInPieces(total, done, total, steps, [&](int64_t at, int64_t n) {
        // Dropped anonymous pages read as zero again; the pieces start on page boundaries.
        if (!m_map->anonymous || madvise(m_map->base + at, static_cast<size_t>(n), MADV_DONTNEED) != 0)
            std::memset(m_map->base + at, 0, static_cast<size_t>(n));
    });
    steps.Done(total, total);
    return S_OK;
}

// Creates a store of class T, initialised with the layout when there is one.
template <class T, class I>
HRESULT CreateHolder(I** out, SDataLayout* layout, IProgress* progress, void (*setup)(T&) = nullptr)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    CComObject<T>* object = nullptr;
    HRESULT hr = CComObject<T>::CreateInstance(&object);
    if (FAILED(hr))
        return hr;
    object->AddRef();
    if (setup)
        setup(*object);
    if (layout) {
        hr = object->Init(layout, progress);
        if (FAILED(hr)) {
            object->Release();
            return hr;
        }
    }
    *out = object;
    return S_OK;
}

} // namespace lw::store
