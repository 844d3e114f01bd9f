// Global memory blocks: handles, locks, resizing and discarding.

#include "win32/error.h"
#include "win32/globalmem.h"
#include "win32/handle.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(GlobalMem, MoveableBlockCountsLocks)
{
    // GHND asks for a moveable, zero-filled block, which the loop below checks byte by byte.
    HGLOBAL h = GlobalAlloc(GHND, 100);
    ASSERT_TRUE(h);
    EXPECT_EQ(GlobalSize(h), 100u);
    auto* p = static_cast<BYTE*>(GlobalLock(h));
    ASSERT_TRUE(p);
    EXPECT_NE(static_cast<void*>(p), h);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(p[i], 0) << i;
    EXPECT_EQ(GlobalLock(h), p);
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);
    EXPECT_EQ(GlobalHandle(p), h);
    // Two locks are held. The first unlock returns TRUE because one remains; the second returns
    // FALSE with NO_ERROR because the count reached zero; the third returns FALSE with
    // ERROR_NOT_LOCKED. Callers need the last error to tell the two FALSE results apart.
    EXPECT_TRUE(GlobalUnlock(h));
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), NO_ERROR);
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
    EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(GlobalMem, StaleAndForeignHandlesAreRefused)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 8);
    ASSERT_EQ(GlobalFree(h), nullptr);
    SetLastError(0);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // GlobalFree returns null on success and the handle itself on failure.
    EXPECT_EQ(GlobalFree(h), h);
    EXPECT_EQ(GlobalSize(h), 0u);
    EXPECT_EQ(GlobalFlags(h), GMEM_INVALID_HANDLE);
    EXPECT_EQ(GlobalReAlloc(h, 16, GMEM_MOVEABLE), nullptr);
    EXPECT_EQ(GlobalFree(nullptr), nullptr);

    // A new block never takes the old value, and a memory handle is no kernel handle.
    HGLOBAL again = GlobalAlloc(GMEM_MOVEABLE, 8);
    EXPECT_NE(again, h);
    EXPECT_FALSE(CloseHandle(again));
    EXPECT_NE(GlobalLock(again), nullptr);
    GlobalFree(again);
}

TEST(GlobalMem, FixedBlockIsAHandleToo)
{
    HGLOBAL h = GlobalAlloc(GPTR, 16);
    ASSERT_TRUE(h);
    void* p = GlobalLock(h);
    ASSERT_TRUE(p);
    // Even a fixed block's handle differs from its address, so code must lock it to reach the
    // bytes. Locking does not raise its lock count, and unlocking reports no error.
    EXPECT_NE(p, h);
    EXPECT_EQ(GlobalHandle(p), h);
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u);
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), NO_ERROR);
    // It cannot move under the caller's pointer unless allowed to.
    EXPECT_EQ(GlobalReAlloc(h, 4096, 0), nullptr);
    EXPECT_EQ(GlobalReAlloc(h, 8, 0), h);
    EXPECT_EQ(GlobalLock(h), p);
    EXPECT_EQ(GlobalSize(h), 8u);
    // With GMEM_MOVEABLE the block may move: the handle stays, but the old pointer no longer leads
    // back to it and must be fetched again.
    EXPECT_EQ(GlobalReAlloc(h, 4096, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
    EXPECT_EQ(GlobalSize(h), 4096u);
    void* moved = GlobalLock(h);
    EXPECT_NE(moved, p);
    EXPECT_EQ(GlobalHandle(moved), h);
    EXPECT_EQ(GlobalHandle(p), nullptr);
    GlobalFree(h);
}

TEST(GlobalMem, ReAllocKeepsTheBytesAndZeroFillsWhatGrows)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
    std::memcpy(GlobalLock(h), "abcd", 4);
    GlobalUnlock(h);
    ASSERT_EQ(GlobalReAlloc(h, 1 << 20, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
    auto* p = static_cast<BYTE*>(GlobalLock(h));
    EXPECT_EQ(std::memcmp(p, "abcd", 4), 0);
    // The stride samples 257 places across the megabyte instead of testing every byte.
    for (int i = 4; i < (1 << 20); i += 4093)
        ASSERT_EQ(p[i], 0) << i;
    // Locked: it shrinks in place, but grows only when it may move.
    EXPECT_EQ(GlobalReAlloc(h, 2, 0), h);
    // This second lock only checks that the address is unchanged, and the unlock after it leaves
    // the lock from before the shrink in place.
    EXPECT_EQ(GlobalLock(h), p);
    GlobalUnlock(h);
    EXPECT_EQ(GlobalSize(h), 2u);
    // Without GMEM_MOVEABLE a locked block refuses to grow; with it, the same call succeeds
    // although the lock is still held.
    EXPECT_EQ(GlobalReAlloc(h, 2 << 20, 0), nullptr);
    EXPECT_EQ(GlobalReAlloc(h, 2 << 20, GMEM_MOVEABLE), h);
    EXPECT_EQ(GlobalSize(h), size_t{2} << 20);
    GlobalUnlock(h);
    GlobalFree(h);
}

TEST(GlobalMem, DiscardedBlockKeepsItsHandle)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 32);
    // GMEM_MODIFY changes only the attributes, so the size of 0 does not discard the block.
    EXPECT_EQ(GlobalReAlloc(h, 0, GMEM_MODIFY | GMEM_DISCARDABLE), h);
    EXPECT_EQ(GlobalFlags(h), GMEM_DISCARDABLE);
    GlobalLock(h);
    // A locked block cannot be discarded. Once unlocked, it loses its memory but keeps its handle.
    EXPECT_EQ(GlobalDiscard(h), nullptr);
    GlobalUnlock(h);
    EXPECT_EQ(GlobalDiscard(h), h);
    EXPECT_EQ(GlobalFlags(h), GMEM_DISCARDABLE | GMEM_DISCARDED);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GlobalSize(h), 0u);
    // Reallocating gives the discarded block memory again under the same handle.
    EXPECT_EQ(GlobalReAlloc(h, 8, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
    auto* p = static_cast<BYTE*>(GlobalLock(h));
    ASSERT_TRUE(p);
    EXPECT_EQ(p[7], 0);
    GlobalUnlock(h);
    GlobalFree(h);

    // A moveable block of size 0 starts out discarded: the handle is valid, but there is nothing
    // to lock.
    HGLOBAL empty = GlobalAlloc(GHND, 0);
    ASSERT_TRUE(empty);
    EXPECT_EQ(GlobalLock(empty), nullptr);
    EXPECT_EQ(GlobalFlags(empty) & GMEM_DISCARDED, GMEM_DISCARDED);
    GlobalFree(empty);
}

TEST(GlobalMem, ImpossibleSizesFail)
{
    SetLastError(0);
    EXPECT_EQ(GlobalAlloc(GHND, ~SIZE_T{0}), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    HGLOBAL h = GlobalAlloc(GHND, 8);
    // A failed reallocation leaves the old block as it was, still to be freed by the caller.
    EXPECT_EQ(GlobalReAlloc(h, ~SIZE_T{0} / 2, GMEM_MOVEABLE), nullptr);
    EXPECT_EQ(GlobalSize(h), 8u);
    GlobalFree(h);
}
