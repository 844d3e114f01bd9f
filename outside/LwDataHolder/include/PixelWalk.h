#pragma once
// The block walker: the one loop over the axes of pixel data. It visits samples in memory, or a
// range of a pixel store block by block, and hands a kernel whole lines, whole planes or runs of
// contiguous bytes with their byte steps; the kernel dispatches on the pixel type itself
// (PixelTypes.h) and stays a tight loop over one line. Per line the walk costs one call of the
// kernel, nothing per sample.
//
//     lw::DispatchPixelType(code, [&]<class T>() {
//         lw::WalkStoreLines(store, range, LW_ACCESS_READ, 2, [&](const lw::SampleLine& line) {
//             Kernel<T>(line.data, line.count, line.step);
//         });
//     });
//
// Axes are the store's: axis 0 is the sample (its step the bytes per sample), axes 1..6 the data
// axes. Walks go through the other axes lowest first. A kernel may return bool instead of void:
// false stops the walk.

#include "LwDataHolder.h"
#include "LwDataHolderExport.h"
#include "SDataLayout.h"

#include <cstdint>
#include <type_traits>
#include <utility>

// A kernel's line loop compiled twice, for AVX2 and for the base instruction set, the one to run
// chosen when the library loads: for loops whose vector form needs more than the base set has
// (packing with saturation, 32-bit minimum and maximum). gcc only: clang does not clone templates,
// so its builds (fuzzing, sanitizers) run these loops in the base set.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__) &&     \
    !defined(__SANITIZE_THREAD__)
#define LW_KERNEL_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define LW_KERNEL_CLONES
#endif

namespace lw
{

// Samples in memory: the first one (data), and per axis 1..6 the count and the byte step (steps may
// be negative, as the rows of a bottom-up bitmap). step[0] is the bytes of one sample; first[a] is
// the position of data's sample along axis a, from which the walks count the positions they report.
struct SampleBlock {
    BYTE* data = nullptr;
    int64_t count[LW_MAX_AXES] = {1, 1, 1, 1, 1, 1, 1};
    int64_t step[LW_MAX_AXES] = {};
    int64_t first[LW_MAX_AXES] = {};

    // The memory of a layout whose pData is the sample at the positions of its first fields: a
    // block's layout as GetBlock answers it, or a memory store's own (pData at sample 0). Counts of
    // every record, steps from the block bytes.
    static SampleBlock FromLayout(const SDataLayout& layout)
    {
        SampleBlock b;
        b.data = static_cast<BYTE*>(layout.pData);
        b.step[0] = layout.axes[0].nBlockBytes;
        for (int a = 1; a < LW_MAX_AXES; ++a) {
            b.count[a] = layout.axes[a].nCount;
            b.step[a] = layout.axes[a - 1].nBlockBytes;
            b.first[a] = layout.axes[a].nFirst;
        }
        return b;
    }
    // Rows of a picture: width samples along axis 1, height rows along axis 2.
    static SampleBlock Rows(void* data, int64_t sampleBytes, int64_t width, int64_t sampleStep,
                            int64_t height, int64_t rowStep)
    {
        SampleBlock b;
        b.data = static_cast<BYTE*>(data);
        b.step[0] = sampleBytes;
        b.count[1] = width;
        b.step[1] = sampleStep;
        b.count[2] = height;
        b.step[2] = rowStep;
        return b;
    }
    bool Empty() const
    {
        for (int a = 1; a < LW_MAX_AXES; ++a)
            if (count[a] < 1)
                return true;
        return false;
    }
};

// One line of a walk: count samples from data, step bytes apart. pos[1..6] is the position of its
// first sample (pos[0] unused).
struct SampleLine {
    BYTE* data;
    int64_t count;
    int64_t step;
    const int64_t* pos;
};

// One plane of a walk: height rows of width samples; pos as for a line, of the first sample.
struct SamplePlane {
    BYTE* data;
    int64_t width;
    int64_t height;
    int64_t sampleStep;
    int64_t rowStep;
    const int64_t* pos;
};

namespace walk
{

// Calls f with args; true unless f returns false.
template <class F, class... A> inline bool Call(F& f, A&&... args)
{
    if constexpr (std::is_same_v<std::invoke_result_t<F&, A...>, bool>)
        return f(std::forward<A>(args)...);
    else {
        f(std::forward<A>(args)...);
        return true;
    }
}

// Steps N blocks of the same counts together through every axis not in skip (a bit per axis) and of
// a count above 1, lowest axis fastest, and calls visit(pointers) at each combination; pos holds
// the positions, the skipped axes at their first. False when visit stopped the walk.
template <int N, class V>
bool StepAxes(const SampleBlock* const (&blocks)[N], unsigned skip, int64_t* pos, V&& visit)
{
    const SampleBlock& lead = *blocks[0];
    if (lead.Empty())
        return true;
    int axes[LW_MAX_AXES];
    int n = 0;
    for (int a = 1; a < LW_MAX_AXES; ++a) {
        pos[a] = lead.first[a];
        if (!(skip & (1u << a)) && lead.count[a] > 1)
            axes[n++] = a;
    }
    pos[0] = 0;
    BYTE* p[N];
    for (int i = 0; i < N; ++i)
        p[i] = blocks[i]->data;
    for (;;) {
        if (!visit(p))
            return false;
        int k = 0;
        for (; k < n; ++k) {
            const int a = axes[k];
            if (++pos[a] < lead.first[a] + lead.count[a]) {
                for (int i = 0; i < N; ++i)
                    p[i] += blocks[i]->step[a];
                break;
            }
            pos[a] = lead.first[a];
            for (int i = 0; i < N; ++i)
                p[i] -= blocks[i]->step[a] * (lead.count[a] - 1);
        }
        if (k == n)
            return true;
    }
}

// The axes (as bits) that continue a run of contiguous bytes from axis 1 up in every block, and the
// run's bytes.
template <int N> unsigned RunAxes(const SampleBlock* const (&blocks)[N], int64_t& run)
{
    run = blocks[0]->step[0];
    unsigned merged = 0;
    for (int a = 1; a < LW_MAX_AXES; ++a) {
        const int64_t c = blocks[0]->count[a];
        if (c != 1) {
            bool contiguous = true;
            for (int i = 0; i < N; ++i)
                contiguous = contiguous && blocks[i]->step[a] == run;
            if (!contiguous)
                break;
            run *= c;
        }
        merged |= 1u << a;
    }
    return merged;
}

constexpr bool ValidAxis(int a)
{
    return a >= 1 && a < LW_MAX_AXES;
}

} // namespace walk

// Calls f(const SampleLine&) for every line of the block along lineAxis (1..6). False when f
// stopped the walk (or lineAxis is no data axis).
template <class F> bool WalkLines(const SampleBlock& block, int lineAxis, F&& f)
{
    if (!walk::ValidAxis(lineAxis))
        return false;
    const SampleBlock* blocks[1] = {&block};
    int64_t pos[LW_MAX_AXES];
    const int64_t n = block.count[lineAxis], step = block.step[lineAxis];
    return walk::StepAxes<1>(blocks, 1u << lineAxis, pos, [&](BYTE* const* p) {
        return walk::Call(f, SampleLine{p[0], n, step, pos});
    });
}

// Calls f(const SampleLine& a, const SampleLine& b) for the lines of two blocks of the same counts
// at the same positions (a source and a target, say); positions are a's.
template <class F> bool WalkLinePairs(const SampleBlock& a, const SampleBlock& b, int lineAxis, F&& f)
{
    if (!walk::ValidAxis(lineAxis))
        return false;
    const SampleBlock* blocks[2] = {&a, &b};
    int64_t pos[LW_MAX_AXES];
    const int64_t n = a.count[lineAxis];
    return walk::StepAxes<2>(blocks, 1u << lineAxis, pos, [&](BYTE* const* p) {
        return walk::Call(f, SampleLine{p[0], n, a.step[lineAxis], pos},
                          SampleLine{p[1], n, b.step[lineAxis], pos});
    });
}

// Calls f(const SamplePlane&) for every plane of lineAxis by rowAxis (two different data axes).
template <class F> bool WalkPlanes(const SampleBlock& block, int lineAxis, int rowAxis, F&& f)
{
    if (!walk::ValidAxis(lineAxis) || !walk::ValidAxis(rowAxis) || lineAxis == rowAxis)
        return false;
    const SampleBlock* blocks[1] = {&block};
    int64_t pos[LW_MAX_AXES];
    const SamplePlane shape{
        nullptr, block.count[lineAxis], block.count[rowAxis], block.step[lineAxis], block.step[rowAxis], pos};
    return walk::StepAxes<1>(blocks, (1u << lineAxis) | (1u << rowAxis), pos, [&](BYTE* const* p) {
        SamplePlane plane = shape;
        plane.data = p[0];
        return walk::Call(f, static_cast<const SamplePlane&>(plane));
    });
}

// Calls f(BYTE* data, int64_t bytes) for the block's bytes in runs as long as they are contiguous
// (axes whose step continues the run from axis 1 up are merged), in walk order.
template <class F> bool WalkRuns(const SampleBlock& block, F&& f)
{
    const SampleBlock* blocks[1] = {&block};
    int64_t run = 0;
    const unsigned merged = walk::RunAxes<1>(blocks, run);
    int64_t pos[LW_MAX_AXES];
    return walk::StepAxes<1>(blocks, merged, pos, [&](BYTE* const* p) { return walk::Call(f, p[0], run); });
}

// Calls f(BYTE* a, BYTE* b, int64_t bytes) for runs contiguous in both blocks (of the same counts
// and sample bytes), at the same positions: copies between two layouts.
template <class F> bool WalkRunPairs(const SampleBlock& a, const SampleBlock& b, F&& f)
{
    const SampleBlock* blocks[2] = {&a, &b};
    int64_t run = 0;
    const unsigned merged = walk::RunAxes<2>(blocks, run);
    int64_t pos[LW_MAX_AXES];
    return walk::StepAxes<2>(blocks, merged, pos,
                             [&](BYTE* const* p) { return walk::Call(f, p[0], p[1], run); });
}

// A part of a store: per axis 1..6 the first element and the count (-1: to the end of the axis).
struct StoreRange {
    int64_t first[LW_MAX_AXES] = {};
    int64_t count[LW_MAX_AXES] = {-1, -1, -1, -1, -1, -1, -1};
};

// A store walk asks for blocks of about this size: blocks that are copies (a window narrower than
// its store) stay small, blocks into the store's memory cost nothing more.
constexpr int64_t kWalkBlockBytes = int64_t(16) << 20;

using StoreBlockVisitor = bool (*)(void* context, const SampleBlock& block);

// Visits the range of the store block by block: each block spans axes 1..wholeAxes of the range
// whole, and as much of the next axes as about blockBytes hold. visit gets the block's memory
// (positions are the store's) and the block is released after it; access is LW_ACCESS_READ, with
// LW_ACCESS_WRITE for kernels that write (a block that is a copy is then written back on release).
// Results: S_OK when all was visited; S_FALSE for an empty range (nothing visited); E_POINTER,
// E_INVALIDARG (range outside the store, wholeAxes outside 0..6) before anything is visited; the
// store's failure, or E_UNEXPECTED when it answered without a block, after the blocks before were
// visited; E_ABORT when visit returned false.
LWDATAHOLDER_API HRESULT ForEachStoreBlock(IDataHolder* store, const StoreRange& range, DWORD access,
                                           int wholeAxes, int64_t blockBytes, StoreBlockVisitor visit,
                                           void* context);

// Makes the pages of a block that is about to be written whole present and writable at once
// (MADV_POPULATE_WRITE where the kernel has it), so that the writes do not
// take a fault a page: on a file store each fault reads the page in and marks it for writing. Only
// a hint: the samples stay as they are, and a block with a negative step or a kernel without the
// call is left alone.
LWDATAHOLDER_API void PrepareBlockForWriting(const SampleBlock& block);

// The same with any callable visit(const SampleBlock&), returning void or bool.
template <class F>
HRESULT WalkStoreBlocks(IDataHolder* store, const StoreRange& range, DWORD access, int wholeAxes, F&& visit,
                        int64_t blockBytes = kWalkBlockBytes)
{
    using V = std::remove_reference_t<F>;
    return ForEachStoreBlock(
        store, range, access, wholeAxes, blockBytes,
        [](void* context, const SampleBlock& block) { return walk::Call(*static_cast<V*>(context), block); },
        const_cast<void*>(static_cast<const void*>(&visit)));
}

// WalkLines over the range of a store, block by block (results as ForEachStoreBlock).
template <class F>
HRESULT WalkStoreLines(IDataHolder* store, const StoreRange& range, DWORD access, int lineAxis, F&& f,
                       int64_t blockBytes = kWalkBlockBytes)
{
    if (!walk::ValidAxis(lineAxis))
        return E_INVALIDARG;
    return WalkStoreBlocks(
        store, range, access, lineAxis,
        [&](const SampleBlock& block) { return WalkLines(block, lineAxis, f); }, blockBytes);
}

// WalkPlanes over the range of a store, block by block.
template <class F>
HRESULT WalkStorePlanes(IDataHolder* store, const StoreRange& range, DWORD access, int lineAxis, int rowAxis,
                        F&& f, int64_t blockBytes = kWalkBlockBytes)
{
    if (!walk::ValidAxis(lineAxis) || !walk::ValidAxis(rowAxis) || lineAxis == rowAxis)
        return E_INVALIDARG;
    return WalkStoreBlocks(
        store, range, access, lineAxis > rowAxis ? lineAxis : rowAxis,
        [&](const SampleBlock& block) { return WalkPlanes(block, lineAxis, rowAxis, f); }, blockBytes);
}

// WalkRuns over the range of a store, block by block: the range's bytes in walk order, each run as
// long as the store's memory is contiguous there (and no longer than a block).
template <class F>
HRESULT WalkStoreRuns(IDataHolder* store, const StoreRange& range, DWORD access, F&& f,
                      int64_t blockBytes = kWalkBlockBytes)
{
    return WalkStoreBlocks(
        store, range, access, 0, [&](const SampleBlock& block) { return WalkRuns(block, f); }, blockBytes);
}

} // namespace lw
