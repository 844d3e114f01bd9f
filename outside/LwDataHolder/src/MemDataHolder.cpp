// The memory store: the caller's buffer, or zero-filled store memory of its own.

#include "HolderBase.h"

#include <algorithm>
#include <cstring>
#include <sys/mman.h>

namespace lw::store
{

namespace
{

// Both kinds of buffer end up in a Mapping, so blocks and Clear work the same way on either. Init
// may be called again; existing blocks keep the old mapping.
class CSimpleMemDataHolder : public MappedHolder<ISimpleMemDataHolder>
{
  public:
    BEGIN_COM_MAP(CSimpleMemDataHolder)
    COM_INTERFACE_ENTRY(ISimpleMemDataHolder)
    COM_INTERFACE_ENTRY(IDataHolder)
    END_COM_MAP()

    STDMETHODIMP Init(SDataLayout* layout, IProgress*) override
    {
        if (!layout)
            return E_POINTER;
        try {
            Geometry g;
            HRESULT hr = GeometryFromLayout(*layout, g);
            if (FAILED(hr))
                return hr;
            auto map = std::make_shared<Mapping>();
            map->length = static_cast<size_t>(g.total);
            // The caller's buffer is used in place: it must hold g.total bytes and outlive the
            // store and its blocks.
            if (layout->pData) {
                map->base = static_cast<uint8_t*>(layout->pData);
                map->unmap = false;
            } else {
                // A size above kPopulateBytes, or one that does not fit, is still tried, but its
                // pages are not populated up front.
                map->memory =
                    MakeStoreMemory(map->length, g.total <= kPopulateBytes && FitsInStoreMemory(g.total));
                if (!map->memory)
                    return E_OUTOFMEMORY;
                map->base = map->memory->base;
                map->unmap = false;
                // Lets ClearMemory drop the pages; a caller's buffer is zeroed by memset instead.
                map->anonymous = true;
            }
            SDataLayout own = *layout;
            own.nRecords = LW_MAX_AXES;
            // Memory can be read and written whatever was asked, and has no temporary file.
            own.dwAccess = (layout->dwAccess | LW_ACCESS_READ | LW_ACCESS_WRITE) & ~LW_ACCESS_TEMPORARY;
            own.dwReserved = 0;
            own.pData = map->base;
            PutGeometry(g, own);
            Commit(own, g, std::move(map), [](SDataLayout&) {});
            return S_OK;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }

    // There is no file behind the buffer to write to.
    STDMETHODIMP Flush(DWORD) override { return S_OK; }

    STDMETHODIMP Clear(IProgress* progress, int) override
    {
        std::shared_lock<std::shared_mutex> g(m_lock);
        return m_map ? ClearMemory(progress) : E_UNEXPECTED;
    }
};

} // namespace

} // namespace lw::store

HRESULT CreateSimpleMemDataHolder(ISimpleMemDataHolder** holder, SDataLayout* layout, IProgress* progress)
{
    return lw::store::CreateHolder<lw::store::CSimpleMemDataHolder>(holder, layout, progress);
}
