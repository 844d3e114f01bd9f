/*
 * Keeps a process-wide table of memory blocks behind opaque handles, with a second index from a
 * block's address back to its handle. GlobalAlloc creates an entry, GlobalLock hands out the
 * address and GlobalFree drops both. Each call holds the table's mutex while it touches an entry,
 * but callers use the address after the mutex is free, so GlobalReAlloc has to work out whether a
 * pointer may be out before it moves anything.
 */
#include "win32/globalmem.h"

#include "win32/error.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace
{

constexpr SIZE_T kMaxBytes = SIZE_T(1) << 36;

// size is what the caller last asked for, capacity what the memory was allocated for. Shrinking
// lowers only size, so size <= capacity holds.
struct Block {
    BYTE* data = nullptr; // null while discarded
    SIZE_T size = 0;
    SIZE_T capacity = 0;
    UINT flags = 0;
    UINT locks = 0;
    bool Moveable() const { return flags & GMEM_MOVEABLE; }
};

struct Table {
    std::mutex lock;
    std::unordered_map<uintptr_t, Block> live;
    std::unordered_map<const void*, uintptr_t> byAddress;
    // Far above the kernel and GDI handle counters, so the three kinds never share a value.
    uintptr_t next = uintptr_t(1) << 46;
};

Table& TheTable()
{
    static Table* table = new Table; // lives past static destruction for late callers
    return *table;
}

// The caller holds t.lock. The pointer stays good until the entry is erased, because rehashing
// does not move map nodes.
Block* Find(Table& t, HGLOBAL mem)
{
    auto it = t.live.find(reinterpret_cast<uintptr_t>(mem));
    if (it == t.live.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return &it->second;
}

// Fresh memory of the size (at least one byte, so every live block has its own address).
BYTE* Allocate(SIZE_T bytes, bool zero)
{
    if (bytes > kMaxBytes) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    const SIZE_T n = std::max<SIZE_T>(bytes, 1);
    void* p = zero ? std::calloc(n, 1) : std::malloc(n);
    if (!p)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return static_cast<BYTE*>(p);
}

// Takes ownership of data and frees the old memory, so contents worth keeping must be copied
// first.
void SetData(Table& t, uintptr_t handle, Block& b, BYTE* data, SIZE_T size, SIZE_T capacity)
{
    if (b.data) {
        t.byAddress.erase(b.data);
        std::free(b.data);
    }
    b.data = data;
    b.size = size;
    b.capacity = capacity;
    if (data)
        t.byAddress[data] = handle;
}

} // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes)
{
    Block b;
    b.flags = flags & (GMEM_MOVEABLE | GMEM_DISCARDABLE | GMEM_SHARE);
    BYTE* data = nullptr;
    // A moveable block of zero bytes starts out discarded, with a handle but no memory; a fixed
    // one still gets an address.
    if (bytes > 0 || !b.Moveable()) {
        data = Allocate(bytes, flags & GMEM_ZEROINIT);
        if (!data)
            return nullptr;
    }
    Table& t = TheTable();
    std::lock_guard<std::mutex> g(t.lock);
    const uintptr_t h = t.next;
    t.next += 4;
    Block& entry = t.live.emplace(h, b).first->second;
    SetData(t, h, entry, data, bytes, bytes);
    return reinterpret_cast<HGLOBAL>(h);
}

HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> g(t.lock);
    Block* b = Find(t, mem);
    if (!b)
        return nullptr;
    const uintptr_t h = reinterpret_cast<uintptr_t>(mem);
    // Changes attributes only: bytes is ignored, and a fixed block can become moveable but not the
    // reverse.
    if (flags & GMEM_MODIFY) {
        if (flags & GMEM_MOVEABLE)
            b->flags |= GMEM_MOVEABLE;
        if (b->Moveable())
            b->flags = (b->flags & ~GMEM_DISCARDABLE) | (flags & GMEM_DISCARDABLE);
        return mem;
    }
    // Zero bytes discards the contents but keeps the handle, which a later call can give memory
    // again.
    if (bytes == 0) {
        if (!b->Moveable() || b->locks > 0) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        SetData(t, h, *b, nullptr, 0, 0);
        return mem;
    }
    // A block of 100 shrunk to 40 keeps capacity 100, so growing it to 80 stays in place, and
    // zeroing covers bytes 40 to 79.
    if (b->data && bytes <= b->capacity) {
        if ((flags & GMEM_ZEROINIT) && bytes > b->size)
            std::memset(b->data + b->size, 0, bytes - b->size);
        b->size = bytes;
        return mem;
    }
    // The memory has to move: not under a caller's pointer unless the caller allows it.
    const bool pointersOut = !b->Moveable() || b->locks > 0;
    if (b->data && pointersOut && !(flags & GMEM_MOVEABLE)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    BYTE* data = Allocate(bytes, false);
    if (!data)
        return nullptr;
    // Growing from 40 to 200 copies 40 bytes and, if asked, zeroes the other 160.
    const SIZE_T kept = b->data ? std::min(b->size, bytes) : 0;
    if (kept)
        std::memcpy(data, b->data, kept);
    if (flags & GMEM_ZEROINIT)
        std::memset(data + kept, 0, bytes - kept);
    SetData(t, h, *b, data, bytes, bytes);
    return mem;
}

HGLOBAL GlobalFree(HGLOBAL mem)
{
    if (!mem)
        return nullptr;
    Table& t = TheTable();
    std::lock_guard<std::mutex> g(t.lock);
    Block* b = Find(t, mem);
    if (!b)
        return mem;
    SetData(t, reinterpret_cast<uintptr_t>(mem), *b, nullptr, 0, 0);
    t.live.erase(reinterpret_cast<uintptr_t>(mem));
    return nullptr;
}

LPVOID GlobalLock(HGLOBAL mem)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> g(t.lock);
    Block* b = Find(t, mem);
    if (!b || !b->data)
        return nullptr;
    if (b->Moveable())
        ++b->locks;
    return b->data;
}

// FALSE means either fully unlocked or failed, and the last error tells which. After two locks the
// calls give TRUE, then FALSE with NO_ERROR, then FALSE with ERROR_NOT_LOCKED.
BOOL GlobalUnlock(HGLOBAL mem)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> g(t.lock);
    Block* b = Find(t, mem);
    if (!b)
        return FALSE;
    if (!b->Moveable()) {
        SetLastError(NO_ERROR);
        return FALSE;
    }
    if (b->locks == 0) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    if (--b->locks > 0)
        return TRUE;
    SetLastError(NO_ERROR);
    return FALSE;
}

SIZE_T GlobalSize(HGLOBAL mem)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> g(t.lock);
    Block* b = Find(t, mem);
    return b && b->data ? b->size : 0;
}

UINT GlobalFlags(HGLOBAL mem)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> g(t.lock);
    Block* b = Find(t, mem);
    if (!b)
        return GMEM_INVALID_HANDLE;
    // Clamped so that a large count cannot spill into the flag bits: 300 locks read as 255.
    UINT flags = std::min<UINT>(b->locks, GMEM_LOCKCOUNT) | (b->flags & GMEM_DISCARDABLE);
    if (b->Moveable() && !b->data)
        flags |= GMEM_DISCARDED;
    return flags;
}

// Finds only the start address of a block, not a pointer into its middle.
HGLOBAL GlobalHandle(LPCVOID pointer)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.byAddress.find(pointer);
    if (it == t.byAddress.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return reinterpret_cast<HGLOBAL>(it->second);
}
