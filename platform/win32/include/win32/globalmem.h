#pragma once
// Global memory blocks: GlobalAlloc and its family, for the code that passes blocks around by handle
// (DIBs, clipboard data). A HGLOBAL is an entry of this layer's own table, never the block's
// address, also for GMEM_FIXED blocks: GlobalLock gives the address and GlobalHandle maps it back.
// Handle values never repeat and lie apart from kernel and GDI handles, so a stale or foreign value
// is refused with ERROR_INVALID_HANDLE instead of being followed.
// THREAD-SAFETY: the table is locked; the bytes of a block are the caller's to guard.

#include "win32/error.h"
#include "win32/export.h"
#include "win32/types.h"

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_NOCOMPACT = 0x0010;
constexpr UINT GMEM_NODISCARD = 0x0020;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GMEM_MODIFY = 0x0080;
constexpr UINT GMEM_DISCARDABLE = 0x0100;
constexpr UINT GMEM_NOT_BANKED = 0x1000;
constexpr UINT GMEM_SHARE = 0x2000;
constexpr UINT GMEM_DDESHARE = 0x2000;
constexpr UINT GMEM_LOWER = GMEM_NOT_BANKED;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;
// GlobalFlags results.
constexpr UINT GMEM_LOCKCOUNT = 0x00FF;
constexpr UINT GMEM_DISCARDED = 0x4000;
constexpr UINT GMEM_INVALID_HANDLE = 0x8000;

// GlobalUnlock of a block that is not locked.

// A new block of the size (GMEM_ZEROINIT: zero-filled). A moveable block of 0 bytes starts
// discarded. Null with ERROR_NOT_ENOUGH_MEMORY when memory runs out; requests above 64 GiB fail so.
QZWIN32_API HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// A new size, keeping the first bytes (GMEM_ZEROINIT zero-fills what grows), or with GMEM_MODIFY new
// flags only (GMEM_MOVEABLE makes a fixed block moveable; GMEM_DISCARDABLE). A block that is locked,
// or fixed, moves only when GMEM_MOVEABLE is given (the caller's pointers then go stale); without it,
// it only shrinks in place. Size 0 discards an unlocked moveable block. The handle stays the same;
// null on failure.
QZWIN32_API HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags);
inline HGLOBAL GlobalDiscard(HGLOBAL mem)
{
    return GlobalReAlloc(mem, 0, GMEM_MOVEABLE);
}
// Frees the block, locked or not; null on success, else the handle.
QZWIN32_API HGLOBAL GlobalFree(HGLOBAL mem);
// The block's address; a moveable block counts its locks. Null for a discarded block.
QZWIN32_API LPVOID GlobalLock(HGLOBAL mem);
// TRUE while the block stays locked; FALSE with NO_ERROR once unlocked (fixed blocks always),
// FALSE with ERROR_NOT_LOCKED when it was not locked.
QZWIN32_API BOOL GlobalUnlock(HGLOBAL mem);
// The size asked for; 0 for a discarded block or a bad handle.
QZWIN32_API SIZE_T GlobalSize(HGLOBAL mem);
// The lock count (GMEM_LOCKCOUNT, at most 255) with GMEM_DISCARDABLE and GMEM_DISCARDED;
// GMEM_INVALID_HANDLE for a bad handle.
QZWIN32_API UINT GlobalFlags(HGLOBAL mem);
// The handle of the block whose address GlobalLock gave, or null.
QZWIN32_API HGLOBAL GlobalHandle(LPCVOID pointer);
