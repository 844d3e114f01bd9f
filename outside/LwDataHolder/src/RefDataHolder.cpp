// The reference store: a window onto another store, addressed in that store's memory.

#include "HolderBase.h"
#include "PixelWalk.h"

#include <algorithm>
#include <cstring>

namespace lw::store
{

namespace
{

// THREAD-SAFETY: as the other stores; a block request goes on to the store looked into.
class CSimpleRefDataHolder : public HolderBase<ISimpleRefDataHolder>
{
  public:
    BEGIN_COM_MAP(CSimpleRefDataHolder)
    COM_INTERFACE_ENTRY(ISimpleRefDataHolder)
    COM_INTERFACE_ENTRY(IDataHolder)
    END_COM_MAP()

    STDMETHODIMP Init(SDataLayout* layout, IProgress*) override
    {
        // pData carries the COM pointer of the store to look into here, not sample memory, so a
        // window cannot be made without it.
        if (!layout || !layout->pData)
            return E_POINTER;
        try {
            Geometry g;
            HRESULT hr = GeometryFromLayout(*layout, g);
            if (FAILED(hr))
                return hr;
            // Only axes 1 and up can be offset; the sample axis is taken whole, so its nFirst is
            // not read and first[0] stays 0.
            int64_t first[LW_MAX_AXES] = {};
            for (int a = 1; a < LW_MAX_AXES; ++a) {
                first[a] = layout->axes[a].nFirst;
                if (first[a] < 0)
                    return E_INVALIDARG;
            }
            CComPtr<IDataHolder> owner;
            hr = static_cast<IUnknown*>(layout->pData)
                     ->QueryInterface(IID_IDataHolder, reinterpret_cast<void**>(&owner.p));
            if (FAILED(hr))
                return hr;
            // A chain of windows that led back here would send a block request round without end,
            // so it is refused before anything is stored.
            if (LooksIntoSelf(owner))
                return E_INVALIDARG;
            SDataLayout* theirs = nullptr;
            hr = owner->GetLayout(&theirs);
            if (FAILED(hr))
                return hr;
            // The window passes samples through unconverted, so both sides must agree on the bytes
            // per sample.
            if (theirs->axes[0].nBlockBytes != g.step[0])
                return E_INVALIDARG;
            for (int a = 1; a < LW_MAX_AXES; ++a) {
                // Axes the other store does not have count 1. The room is found by subtraction,
                // which cannot overflow where first + count could: with size 10 and first 8, a
                // count of 3 is more than the 2 left and is refused.
                const int64_t size = a < theirs->nAxes ? theirs->axes[a].nCount : 1;
                if (first[a] > size || g.count[a] > size - first[a])
                    return E_INVALIDARG;
            }
            SDataLayout own = *layout;
            own.nRecords = LW_MAX_AXES;
            own.dwReserved = 0;
            // The window does not take over the temporary flag, and it keeps write access only
            // when both the caller and the other store grant it.
            own.dwAccess = layout->dwAccess & ~LW_ACCESS_TEMPORARY;
            if (!(theirs->dwAccess & LW_ACCESS_WRITE))
                own.dwAccess &= ~LW_ACCESS_WRITE;
            own.pData = owner.p;
            // PutGeometry zeroes nFirst on each axis, so the window's origin has to be written
            // after it.
            PutGeometry(g, own);
            for (int a = 1; a < LW_MAX_AXES; ++a)
                own.axes[a].nFirst = first[a];

            // Declared before the lock so that it is destroyed after it: the last release of the
            // former store then runs with m_lock already free.
            CComPtr<IDataHolder> old;
            // Nothing in this object has changed up to here, so an Init that fails a check leaves
            // the former window in place.
            std::unique_lock<std::shared_mutex> lock(m_lock);
            m_layout = own;
            m_geo = g;
            m_ready = true;
            std::memcpy(m_first, first, sizeof m_first);
            old = m_owner;
            m_owner = owner;
            return S_OK;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }

    STDMETHODIMP Flush(DWORD flags) override
    {
        // Owner() hands back a counted pointer, so the call into the other store runs without
        // m_lock and the store stays alive through it even if Init replaces it meanwhile.
        CComPtr<IDataHolder> owner = Owner();
        return owner ? owner->Flush(flags) : E_UNEXPECTED;
    }

    // Zeroes the window only, through blocks with write access (copies are written back).
    STDMETHODIMP Clear(IProgress* progress, int) override
    {
        int64_t total = 0;
        {
            // The lock covers only these checks and is let go before the walk, because the walk
            // asks this same store for its blocks.
            std::shared_lock<std::shared_mutex> g(m_lock);
            if (!m_owner)
                return E_UNEXPECTED;
            if (!(m_layout.dwAccess & LW_ACCESS_WRITE))
                return E_ACCESSDENIED;
            total = m_geo.total;
        }
        ProgressSteps steps(progress);
        int64_t done = 0;
        const HRESULT hr =
            WalkStoreBlocks(static_cast<IDataHolder*>(this), StoreRange{}, LW_ACCESS_READ | LW_ACCESS_WRITE,
                            0, [&](const SampleBlock& block) {
                                WalkRuns(block, [&](BYTE* p, int64_t bytes) {
                                    std::memset(p, 0, static_cast<size_t>(bytes));
                                    done += bytes;
                                });
                                steps.Done(done, total);
                            });
        if (FAILED(hr))
            return hr;
        // Brings the report to 100 even if the walk told less; a 100 already told is not sent
        // again.
        steps.Done(total, total);
        return S_OK;
    }

    STDMETHODIMP GetReferencedHolder(IDataHolder** holder) override
    {
        if (!holder)
            return E_POINTER;
        // Detach passes the reference taken by Owner() to the caller, who must release it. Before
        // a successful Init the result is null and E_UNEXPECTED.
        CComPtr<IDataHolder> owner = Owner();
        *holder = owner.Detach();
        return *holder ? S_OK : E_UNEXPECTED;
    }

  protected:
    // The same block in the other store's terms, addressed with its own steps.
    HRESULT MakeBlock(const SDataLayout& request, const Request& r, IDataBlock** block) override
    {
        // The layout is asked for again with each block, so the steps used are the other store's
        // present ones, and a sample size that no longer matches is caught.
        SDataLayout* theirs = nullptr;
        HRESULT hr = m_owner->GetLayout(&theirs);
        if (FAILED(hr))
            return hr;
        if (theirs->axes[0].nBlockBytes != m_geo.step[0])
            return E_UNEXPECTED;
        SDataLayout inner = *theirs;
        inner.dwAccess = request.dwAccess;
        int64_t innerStep[LW_MAX_AXES];
        innerStep[0] = theirs->axes[0].nBlockBytes;
        inner.axes[0].nFirst = 0;
        for (int a = 1; a < LW_MAX_AXES; ++a) {
            // Window origin plus request: with a window starting at 100, element 5 of the window
            // is element 105 of the other store. The block bytes stay those copied from its
            // layout, so the request is in its own steps.
            inner.axes[a].nFirst = m_first[a] + r.first[a];
            inner.axes[a].nCount = r.count[a];
            innerStep[a] = theirs->axes[a - 1].nBlockBytes;
        }
        CComPtr<IDataBlock> theirBlock;
        hr = m_owner->GetBlock(&inner, &theirBlock.p, 0);
        if (FAILED(hr))
            return hr;
        // Success without a block is passed on as S_FALSE, with nothing to address.
        if (!theirBlock)
            return S_FALSE;
        SDataLayout* got = nullptr;
        hr = theirBlock->GetLayout(&got);
        if (FAILED(hr))
            return hr;
        // The new block keeps theirBlock alive, as got->pData points into it. If the caller's
        // steps differ, the copy is written back into theirBlock first, and only then is
        // theirBlock released.
        return CDataBlock::Create(request, r, static_cast<uint8_t*>(got->pData), innerStep, nullptr,
                                  theirBlock, block);
    }

  private:
    CComPtr<IDataHolder> Owner()
    {
        std::shared_lock<std::shared_mutex> g(m_lock);
        return m_owner;
    }

    // True when following the chain of windows from holder comes back to this store.
    bool LooksIntoSelf(IDataHolder* holder)
    {
        IUnknown* self = GetUnknown();
        CComPtr<IDataHolder> at = holder;
        for (int depth = 0; at && depth < 1000; ++depth) {
            // COM objects are compared by their IUnknown pointers, since other interface pointers
            // of one object may differ.
            CComPtr<IUnknown> identity;
            at->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity.p));
            if (identity.p == self)
                return true;
            CComPtr<ISimpleRefDataHolder> window;
            if (FAILED(at->QueryInterface(IID_ISimpleRefDataHolder, reinterpret_cast<void**>(&window.p))))
                return false;
            CComPtr<IDataHolder> next;
            if (FAILED(window->GetReferencedHolder(&next.p)))
                return false;
            at = next;
        }
        // A null here means the chain ended. Still having a store after 1000 steps is taken as a
        // loop that does not pass through this object, and is refused as well.
        return at != nullptr;
    }

    // Where the window starts in the other store, in elements per axis; replaced under m_lock
    // together with m_owner and the geometry.
    int64_t m_first[LW_MAX_AXES] = {};
    CComPtr<IDataHolder> m_owner;
};

} // namespace

} // namespace lw::store

HRESULT CreateSimpleRefDataHolder(ISimpleRefDataHolder** holder, SDataLayout* layout, IProgress* progress)
{
    return lw::store::CreateHolder<lw::store::CSimpleRefDataHolder>(holder, layout, progress);
}
