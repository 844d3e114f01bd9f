/*
 * Walks a range of a pixel store in blocks of limited size, and brings in a block's pages before
 * it is filled. The walk copies the store's layout into a request, finds the axis at which blocks
 * must be cut, and then moves the request on like an odometer, handing each block to the visitor.
 * Each block is released before the next is requested, so a visitor must not keep its pointer.
 */
#include "PixelWalk.h"

#include "com/comptr.h"

#include <sys/mman.h>
#include <unistd.h>

namespace lw
{

void PrepareBlockForWriting(const SampleBlock& block)
{
#ifdef MADV_POPULATE_WRITE
    if (!block.data)
        return;
    int64_t extent = block.step[0] > 0 ? block.step[0] : 1;
    for (int a = 1; a < LW_MAX_AXES; ++a) {
        if (block.count[a] <= 0)
            return;
        if (block.count[a] > 1) {
            if (block.step[a] < 0)
                return;
            extent += (block.count[a] - 1) * block.step[a];
        }
    }
    // The whole pages inside the block: the pages at its ends may hold other samples.
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    // The start rounds up and the end down: with 4096-byte pages, address 5000 and 12744 bytes
    // give 8192 to 16384, two pages.
    const uintptr_t from = (reinterpret_cast<uintptr_t>(block.data) + page - 1) & ~(page - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(block.data) + uintptr_t(extent)) & ~(page - 1);
    // One call: pieces on the pool measured slower for a stack (they contend for the file).
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)block;
#endif
}

// Returns S_FALSE without a visit for an empty range and E_ABORT when the visitor returns false. A
// count of -1 reaches to the end of the axis.
HRESULT ForEachStoreBlock(IDataHolder* store, const StoreRange& range, DWORD access, int wholeAxes,
                          int64_t blockBytes, StoreBlockVisitor visit, void* context)
{
    if (!store || !visit)
        return E_POINTER;
    if (wholeAxes < 0 || wholeAxes >= LW_MAX_AXES)
        return E_INVALIDARG;
    SDataLayout* own = nullptr;
    HRESULT hr = store->GetLayout(&own);
    if (FAILED(hr))
        return hr;
    if (!own)
        return E_UNEXPECTED;
    SDataLayout request = *own;
    request.pData = nullptr;
    request.dwAccess = access;
    request.axes[0].nFirst = 0;

    int64_t first[LW_MAX_AXES] = {}, count[LW_MAX_AXES] = {1, 1, 1, 1, 1, 1, 1};
    bool empty = false;
    for (int a = 1; a < LW_MAX_AXES; ++a) {
        const int64_t size = own->axes[a].nCount;
        first[a] = range.first[a];
        count[a] = range.count[a] == -1 ? size - first[a] : range.count[a];
        if (first[a] < 0 || count[a] < 0 || first[a] > size || count[a] > size - first[a])
            return E_INVALIDARG;
        empty = empty || count[a] == 0;
    }
    if (empty)
        return S_FALSE;

    // Axes 1..cut-1 go whole into every block, axis cut in pieces of chunk, the axes above one by one.
    int64_t bytes = own->axes[0].nBlockBytes;
    int cut = LW_MAX_AXES;
    int64_t chunk = 1;
    for (int a = 1; a < LW_MAX_AXES; ++a) {
        int64_t next;
        // With 2-byte samples, 1000 x 1000 x 50, wholeAxes 1 and blockBytes 8000000, axes 1 and 2
        // make 2000000 bytes; axis 3 would exceed the limit, so cut is 3 and chunk 4. A chunk is
        // at least 1, even if that block is larger than blockBytes.
        if (a > wholeAxes && (__builtin_mul_overflow(bytes, count[a], &next) || next > blockBytes)) {
            cut = a;
            chunk = bytes > 0 && blockBytes / bytes > 1 ? blockBytes / bytes : 1;
            break;
        }
        bytes *= count[a];
    }
    for (int a = 1; a < LW_MAX_AXES; ++a) {
        request.axes[a].nFirst = first[a];
        request.axes[a].nCount = a < cut ? count[a] : a == cut ? (chunk < count[a] ? chunk : count[a]) : 1;
    }
    for (;;) {
        CComPtr<IDataBlock> block;
        hr = store->GetBlock(&request, &block.p, 0);
        if (FAILED(hr))
            return hr;
        SDataLayout* got = nullptr;
        if (!block || FAILED(block->GetLayout(&got)) || !got || !got->pData)
            return E_UNEXPECTED;
        if (!visit(context, SampleBlock::FromLayout(*got)))
            return E_ABORT;
        block.Release();

        // The next block: axis cut by a chunk, then the axes above by one.
        int a = cut;
        for (; a < LW_MAX_AXES; ++a) {
            SDataLayoutAxis& axis = request.axes[a];
            const int64_t end = first[a] + count[a];
            axis.nFirst += axis.nCount;
            if (axis.nFirst < end) {
                // The last piece is shortened: of 50 in chunks of 4, the one at 48 gets 2.
                if (axis.nFirst + axis.nCount > end)
                    axis.nCount = end - axis.nFirst;
                break;
            }
            // This axis is through: it starts again at full chunk size and the next axis moves on.
            // When the last axis is through too, the walk is done.
            axis.nFirst = first[a];
            axis.nCount = a == cut ? (chunk < count[a] ? chunk : count[a]) : 1;
        }
        if (a >= LW_MAX_AXES)
            return S_OK;
    }
}

} // namespace lw
