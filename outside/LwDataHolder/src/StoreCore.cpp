/*
 * Turns layouts into byte steps with overflow checks, tests block requests against them, and gives
 * out blocks on a buffer. A block points straight into the buffer when the caller's steps fit it;
 * otherwise it is a copy, written back for write requests when the last reference goes. Blocks
 * hold on to the memory under them, so that write-back still has its target. Beside this stand the
 * allocation of zeroed memory, an estimate of the memory the process may still take, and progress
 * in whole percent.
 */
#include "StoreCore.h"

#include "PixelWalk.h"
#include "win32/error.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <new>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace lw::store
{

namespace
{

// False when the product does not fit in 63 bits and a sign; out is written either way, so use it
// only after true.
bool MulOk(int64_t a, int64_t b, int64_t& out)
{
    return !__builtin_mul_overflow(a, b, &out);
}
bool AddOk(int64_t a, int64_t b, int64_t& out)
{
    return !__builtin_add_overflow(a, b, &out);
}

// Above this a zeroed buffer is mapped instead of taken from the heap.
constexpr size_t kHeapLimit = size_t(64) << 20;

// The limit set for tests, -1 for none.
std::atomic<int64_t> g_storeMemoryLimit{-1};

// A number read from a file (the first word); false when there is none ("max" too).
bool ReadNumber(const std::string& path, int64_t& value)
{
    std::ifstream in(path);
    std::string word;
    if (!(in >> word) || word.empty() || word.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // strtoll sets errno only on failure, so it is cleared first; a row of digits too long for the
    // type is then refused instead of being cut to the maximum.
    errno = 0;
    const long long n = std::strtoll(word.c_str(), nullptr, 10);
    if (errno != 0)
        return false;
    value = n;
    return true;
}

// The limit and use of a memory group and of each group above it (a folder of the group
// hierarchy), the smallest room left folded into available.
void FoldGroupRoom(const std::string& root, std::string group, const char* maxFile, const char* useFile,
                   int64_t& available)
{
    for (;;) {
        // The top group adds nothing to the root, as the file names bring their own slash.
        const std::string folder = root + (group == "/" ? std::string() : group);
        int64_t max = 0, use = 0;
        // With a limit of 4 GiB and 3 GiB in use, 1 GiB is left. Use above the limit counts as no
        // room, and a folder lacking either number is passed over.
        if (ReadNumber(folder + maxFile, max) && ReadNumber(folder + useFile, use))
            available = std::min(available, std::max<int64_t>(0, max - use));
        if (group.empty() || group == "/")
            return;
        const size_t slash = group.find_last_of('/');
        // Goes one group up: "/a/b", then "/a", then "/", which is still read before the loop
        // ends.
        group = slash == 0 || slash == std::string::npos ? "/" : group.substr(0, slash);
    }
}

// The bytes the system still has for this process: MemAvailable, less where a memory group of the
// process (cgroup v2, or the v1 memory controller) has a limit closer to its use.
int64_t AvailableMemory()
{
    // Without a MemAvailable line this maximum stands, and only the memory groups can lower it.
    int64_t available = std::numeric_limits<int64_t>::max();
    {
        std::ifstream info("/proc/meminfo");
        std::string key;
        int64_t kib = 0;
        std::string unit;
        while (info >> key >> kib) {
            // Takes the rest of the line, so the next read starts at a key again.
            std::getline(info, unit);
            if (key == "MemAvailable:") {
                available = kib * 1024;
                break;
            }
        }
    }
    std::ifstream groups("/proc/self/cgroup");
    std::string line;
    while (std::getline(groups, line)) {
        // "ID:CONTROLLERS:PATH"; v2 has ID 0 and no controllers.
        const size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string group = line.substr(second + 1);
        // For v1 the controller list is wrapped in commas so that "memory" matches only as a whole
        // name in it.
        if (line.compare(0, first, "0") == 0 && controllers.empty())
            FoldGroupRoom("/sys/fs/cgroup", group, "/memory.max", "/memory.current", available);
        else if (("," + controllers + ",").find(",memory,") != std::string::npos)
            FoldGroupRoom("/sys/fs/cgroup/memory", group, "/memory.limit_in_bytes", "/memory.usage_in_bytes",
                          available);
    }
    return available;
}

} // namespace

StoreMemory::~StoreMemory()
{
    if (base)
        munmap(base, length);
}

std::shared_ptr<StoreMemory> MakeStoreMemory(size_t bytes, bool populate)
{
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    auto memory = std::make_shared<StoreMemory>();
    memory->base = static_cast<uint8_t*>(p);
    memory->length = bytes;
    // Both are hints: without them the pages come a fault at a time, as before.
    madvise(p, bytes, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    if (populate)
        madvise(p, bytes, MADV_POPULATE_WRITE);
#endif
    return memory;
}

bool FitsInStoreMemory(int64_t bytes)
{
    // Zero or more replaces the estimate altogether; a limit of 0 keeps out whatever has at least
    // one byte.
    const int64_t limit = g_storeMemoryLimit.load();
    if (limit >= 0)
        return bytes <= limit;
    return bytes <= AvailableMemory() / 2;
}

HRESULT GeometryFromLayout(const SDataLayout& layout, Geometry& g)
{
    if (layout.nAxes < 0 || layout.nAxes > LW_MAX_AXES)
        return E_INVALIDARG;
    g = Geometry{};
    for (int a = 0; a < LW_MAX_AXES; ++a) {
        g.count[a] = a < layout.nAxes ? layout.axes[a].nCount : 1;
        if (g.count[a] < 1)
            return E_INVALIDARG;
    }
    int64_t bytes = (g.count[0] - 1) / 8 + 1;
    g.step[0] = bytes;
    // Each step is the size of everything below the axis. Samples of 2 bytes in 100 by 50 give
    // step[1] = 2, step[2] = 200 and 10000 for the later steps and the total, as the remaining
    // axes count 1.
    for (int a = 1; a < LW_MAX_AXES; ++a) {
        g.step[a] = bytes;
        if (!MulOk(bytes, g.count[a], bytes))
            return E_OUTOFMEMORY;
    }
    g.total = bytes;
    return S_OK;
}

void PutGeometry(const Geometry& g, SDataLayout& layout)
{
    for (int a = 0; a < LW_MAX_AXES; ++a) {
        layout.axes[a].nCount = g.count[a];
        layout.axes[a].nFirst = 0;
        layout.axes[a].nReserved = 0;
        // The block bytes of an axis are the step of the next one; the last axis has no next and
        // takes the total.
        layout.axes[a].nBlockBytes = a + 1 < LW_MAX_AXES ? g.step[a + 1] : g.total;
    }
}

HRESULT ParseRequest(const SDataLayout* request, const Geometry& g, Request& r)
{
    if (!request)
        return E_POINTER;
    r = Request{};
    // A sample cannot be split, so a request must start at 0 on axis 0 and name the buffer's own
    // sample size.
    if (request->axes[0].nFirst != 0 || request->axes[0].nBlockBytes != g.step[0])
        return E_INVALIDARG;
    r.count[0] = 1;
    r.step[0] = g.step[0];
    bool empty = false;
    for (int a = 1; a < LW_MAX_AXES; ++a) {
        const SDataLayoutAxis& axis = request->axes[a];
        // The count is tested first so that the subtraction stays at or above zero; adding first
        // and count instead could overflow. On an axis of 10, a count of 3 may start at 7 at the
        // latest.
        if (axis.nFirst < 0 || axis.nCount < 0 || axis.nCount > g.count[a] ||
            axis.nFirst > g.count[a] - axis.nCount)
            return E_INVALIDARG;
        r.first[a] = axis.nFirst;
        r.count[a] = axis.nCount;
        r.step[a] = request->axes[a - 1].nBlockBytes;
        // The loop goes on after an empty axis, so a bad range on a later one still fails instead
        // of giving S_FALSE.
        empty = empty || axis.nCount == 0;
    }
    // Each spanned axis must step past everything below it, so no two elements share bytes.
    int64_t span = r.step[0];
    for (int a = 1; a < LW_MAX_AXES; ++a) {
        // An axis with one element or none is not stepped along, so its step may hold anything.
        if (r.count[a] <= 1)
            continue;
        int64_t extra;
        // Samples of 2 bytes, 10 in a row, rows 32 bytes apart, 4 rows: the first axis brings the
        // span to 2 + 9 * 2 = 20, the row step 32 is not below that, and the span ends at 20 + 3 *
        // 32 = 116. A row step of 16 would be refused.
        if (r.step[a] < span || !MulOk(r.count[a] - 1, r.step[a], extra) || !AddOk(span, extra, span))
            return E_INVALIDARG;
    }
    r.span = span;
    r.write = (request->dwAccess & LW_ACCESS_WRITE) != 0;
    return empty ? S_FALSE : S_OK;
}

int64_t FirstOffset(const Request& r, const int64_t* step)
{
    int64_t offset = 0;
    for (int a = 1; a < LW_MAX_AXES; ++a)
        offset += r.first[a] * step[a];
    return offset;
}

void CopyElements(uint8_t* to, const int64_t* toStep, const uint8_t* from, const int64_t* fromStep,
                  const int64_t* count, int64_t sampleBytes)
{
    SampleBlock target, source;
    target.data = to;
    // SampleBlock has only a writable pointer; the copy below just reads through this one.
    source.data = const_cast<uint8_t*>(from);
    target.step[0] = source.step[0] = sampleBytes;
    for (int a = 1; a < LW_MAX_AXES; ++a) {
        target.count[a] = source.count[a] = count[a];
        target.step[a] = toStep[a];
        source.step[a] = fromStep[a];
    }
    WalkRunPairs(target, source,
                 [](BYTE* t, BYTE* f, int64_t bytes) { std::memcpy(t, f, static_cast<size_t>(bytes)); });
}

Mapping::~Mapping()
{
    if (base && unmap)
        munmap(base, length);
    for (int fd : fds)
        close(fd);
    // Comes last because dropping the last hold can delete the file; the mapping and this object's
    // descriptors are gone by then.
    for (const FileKey& key : holds)
        temp::Unhold(key);
}

uint8_t* AllocateZeroed(size_t bytes)
{
    // calloc may return null for 0 bytes, which callers would take for a lack of memory, so at
    // least one byte is asked for.
    if (bytes <= kHeapLimit)
        return static_cast<uint8_t*>(std::calloc(bytes ? bytes : 1, 1));
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
}

void FreeAllocated(uint8_t* p, size_t bytes)
{
    if (!p)
        return;
    // The size decides how the memory is given back, so it must be the one passed to
    // AllocateZeroed.
    if (bytes <= kHeapLimit)
        std::free(p);
    else
        munmap(p, bytes);
}

HRESULT CDataBlock::Create(const SDataLayout& request, const Request& parsed, uint8_t* src,
                           const int64_t* srcStep, std::shared_ptr<Mapping> keep, IDataBlock* inner,
                           IDataBlock** block)
{
    *block = nullptr;
    auto* b = new (std::nothrow) CDataBlock();
    if (!b)
        return E_OUTOFMEMORY;
    b->m_layout = request;
    b->m_request = parsed;
    b->m_src = src;
    std::memcpy(b->m_srcStep, srcStep, sizeof b->m_srcStep);
    b->m_keep = std::move(keep);
    b->m_inner = inner;
    bool direct = true;
    // Steps matter only where there is more than one element, so a block of a single row can be
    // direct whatever row step the caller names.
    for (int a = 1; a < LW_MAX_AXES; ++a)
        if (parsed.count[a] > 1 && parsed.step[a] != srcStep[a])
            direct = false;
    if (direct) {
        b->m_layout.pData = src;
    } else {
        b->m_copyBytes = static_cast<size_t>(parsed.span);
        b->m_copy = AllocateZeroed(b->m_copyBytes);
        if (!b->m_copy) {
            b->m_request.write = false;
            b->Release();
            return E_OUTOFMEMORY;
        }
        // Filled for write requests too: release writes back each element, so those the caller
        // leaves alone must hold their present values.
        CopyElements(b->m_copy, parsed.step, src, srcStep, parsed.count, parsed.step[0]);
        b->m_layout.pData = b->m_copy;
    }
    *block = b;
    return S_OK;
}

CDataBlock::~CDataBlock()
{
    // Runs before m_keep and m_inner are destroyed, so the memory behind m_src still exists. Only
    // elements are copied, not the gaps the caller's steps may leave between them.
    if (m_copy && m_request.write)
        CopyElements(m_src, m_srcStep, m_copy, m_request.step, m_request.count, m_request.step[0]);
    FreeAllocated(m_copy, m_copyBytes);
}

STDMETHODIMP CDataBlock::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDataBlock) {
        *object = static_cast<IDataBlock*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CDataBlock::AddRef()
{
    return m_refs.fetch_add(1, std::memory_order_relaxed) + 1;
}

STDMETHODIMP_(ULONG) CDataBlock::Release()
{
    // The release and acquire order makes what other threads wrote through the block visible to
    // the thread that deletes it and writes the copy back.
    ULONG left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        delete this;
    return left;
}

STDMETHODIMP CDataBlock::GetLayout(SDataLayout** layout)
{
    if (!layout)
        return E_POINTER;
    *layout = &m_layout;
    return S_OK;
}

void ProgressSteps::Done(int64_t done, int64_t total)
{
    if (!m_progress)
        return;
    // Nothing to do counts as finished. The product is taken in double, so large byte counts do
    // not overflow; 1 of 3 gives 33.
    LONG percent =
        total <= 0 || done >= total ? 100 : static_cast<LONG>(static_cast<double>(done) * 100.0 / total);
    // Only a rise is told, so repeated or falling values stay silent; m_last starts at -1 so that
    // 0 can be told too.
    if (percent > m_last) {
        m_last = percent;
        m_progress->SetPercent(percent);
    }
}

HRESULT ErrnoResult(int err)
{
    if (err == ENOMEM)
        return E_OUTOFMEMORY;
    return HRESULT_FROM_WIN32(Win32ErrorFromErrno(err));
}

} // namespace lw::store

namespace lw
{

void SetTemporaryStoreMemoryLimit(int64_t bytes)
{
    store::g_storeMemoryLimit = bytes < 0 ? -1 : bytes;
}

} // namespace lw
