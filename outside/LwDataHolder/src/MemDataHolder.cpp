// The memory store: the caller's buffer, or one zero-filled anonymous mapping of its own.

#include "HolderBase.h"

#include <algorithm>
#include <cstring>
#include <sys/mman.h>

namespace lw::store
{

namespace
{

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
            if (layout->pData) {
                map->base = static_cast<uint8_t*>(layout->pData);
                map->unmap = false;
            } else {
                void* p =
                    mmap(nullptr, map->length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                if (p == MAP_FAILED)
                    return E_OUTOFMEMORY;
                map->base = static_cast<uint8_t*>(p);
                map->anonymous = true;
            }
            SDataLayout own = *layout;
            own.nRecords = LW_MAX_AXES;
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

    STDMETHODIMP Flush(DWORD) override { return S_OK; }

    STDMETHODIMP Clear(IProgress* progress, int) override
    {
        std::shared_lock<std::shared_mutex> g(m_lock);
        if (!m_map)
            return E_UNEXPECTED;
        ProgressSteps steps(progress);
        const int64_t total = m_geo.total;
        int64_t done = 0;
        ClearInPieces(total, done, total, steps, [&](int64_t at, int64_t n) {
            // Dropped anonymous pages read as zero again; the pieces start on page boundaries.
            if (!m_map->anonymous || madvise(m_map->base + at, static_cast<size_t>(n), MADV_DONTNEED) != 0)
                std::memset(m_map->base + at, 0, static_cast<size_t>(n));
        });
        steps.Done(total, total);
        return S_OK;
    }
};

} // namespace

} // namespace lw::store

HRESULT CreateSimpleMemDataHolder(ISimpleMemDataHolder** holder, SDataLayout* layout, IProgress* progress)
{
    return lw::store::CreateHolder<lw::store::CSimpleMemDataHolder>(holder, layout, progress);
}
