#pragma once
// What the memory and file stores share: the layout, the geometry and the mapped buffer behind one
// reader/writer lock, and blocks straight into that buffer.

#include "StoreCore.h"
#include "com/comobj.h"

#include <mutex>
#include <shared_mutex>

namespace lw::store
{

// THREAD-SAFETY: every method but Init takes the lock shared, Init takes it exclusively to swap.
template <class I> class MappedHolder : public CComObjectRootEx<CComMultiThreadModel>, public I
{
  public:
    STDMETHODIMP GetLayout(SDataLayout** layout) override
    {
        if (!layout)
            return E_POINTER;
        std::shared_lock<std::shared_mutex> g(m_lock);
        *layout = m_map ? &m_layout : nullptr;
        return m_map ? S_OK : E_UNEXPECTED;
    }

    STDMETHODIMP GetBlock(SDataLayout* request, IDataBlock** block, DWORD) override
    {
        if (!block)
            return E_POINTER;
        *block = nullptr;
        try {
            std::shared_lock<std::shared_mutex> g(m_lock);
            if (!m_map)
                return E_UNEXPECTED;
            Request r;
            HRESULT hr = ParseRequest(request, m_geo, r);
            if (hr != S_OK)
                return hr;
            if (r.write && !(m_layout.dwAccess & LW_ACCESS_WRITE))
                return E_ACCESSDENIED;
            return CDataBlock::Create(*request, r, m_map->base + FirstOffset(r, m_geo.step), m_geo.step,
                                      m_map, nullptr, block);
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }

    STDMETHODIMP GetDataSize(int64_t* bytes) override
    {
        if (!bytes)
            return E_POINTER;
        std::shared_lock<std::shared_mutex> g(m_lock);
        *bytes = m_map ? m_geo.total : 0;
        return m_map ? S_OK : E_UNEXPECTED;
    }

  protected:
    // Makes the new buffer the store's; the old one goes when its last block does.
    void Commit(const SDataLayout& layout, const Geometry& geometry, std::shared_ptr<Mapping> map)
    {
        std::shared_ptr<Mapping> old;
        {
            std::unique_lock<std::shared_mutex> g(m_lock);
            m_layout = layout;
            m_geo = geometry;
            old = std::exchange(m_map, std::move(map));
        }
    }

    mutable std::shared_mutex m_lock;
    SDataLayout m_layout{};
    Geometry m_geo;
    std::shared_ptr<Mapping> m_map;
};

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
