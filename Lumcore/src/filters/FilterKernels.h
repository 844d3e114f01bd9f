#pragma once
// What the typed filter routines share: reading and storing samples, the planes of source and
// destination, the window geometry and the row driver that computes rows on the thread pool while
// progress and line reports go out in row order from the calling thread.

#include "BufferHold.h"
#include "DocBlock.h"
#include "Filter.h"
#include "LumwiseDoc.h"
#include "PixelType.h"
#include "PixelWalk.h"
#include "win32/threadpool.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

namespace lw::filters
{

// The one store of reals into samples without limiting, shared with the point operations.
using lw::Wrapped;

template <class T> inline T Load(const BYTE* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class T> inline double Read(const BYTE* p)
{
    return static_cast<double>(Load<T>(p));
}
template <class T> inline void Put(BYTE* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// Stores v limited to the type's range: NaN and values at or below the lower bound give the lower
// bound, values at or above the upper bound the upper one; integers are truncated toward zero.
template <class T> inline T Clamped(double v)
{
    constexpr double lo = static_cast<double>(std::numeric_limits<T>::lowest());
    constexpr double hi = static_cast<double>(std::numeric_limits<T>::max());
    if (!(v > lo))
        return std::numeric_limits<T>::lowest();
    if (v >= hi)
        return std::numeric_limits<T>::max();
    return static_cast<T>(v);
}

// Wrapped(v) of a sample v: integers of up to 32 bits convert directly (their double is exact, so
// the value is the same), reals go through Wrapped.
template <class TD, class TS> inline TD WrappedSample(TS v)
{
    if constexpr (std::is_integral_v<TS> && sizeof(TS) <= 4)
        return static_cast<TD>(v);
    else
        return Wrapped<TD>(static_cast<double>(v));
}

// n / d rounded toward zero by a multiply with 1 / d rounded up: for |n| below 2^22 in single
// precision and below 2^31 in double, the product is the quotient's value or lies above it by less
// than 1 / d (a little more than one rounding of each), so it stays below the next integer, and
// the truncated product is the truncated quotient. For 0 <= n < 2^31 and d < 2^24 also in integers:
// (n x m) >> s with m = ceil(2^s / d) < 2^32 and s = 31 + ceil(log2 d).
class CReciprocalDivision
{
  public:
    explicit CReciprocalDivision(int64_t d)
    {
        int bits = 0;
        while ((int64_t(1) << bits) < d)
            ++bits;
        m_shift = 31 + bits;
        m_mul = static_cast<uint32_t>(((uint64_t(1) << m_shift) + static_cast<uint64_t>(d) - 1) /
                                      static_cast<uint64_t>(d));
        m_float = 1.0f / static_cast<float>(d);
        // The product of a float and d < 2^24 is exact in a double.
        while (static_cast<double>(m_float) * static_cast<double>(d) < 1.0)
            m_float = std::nextafter(m_float, std::numeric_limits<float>::infinity());
        m_double = 1.0 / static_cast<double>(d);
        while (std::fma(m_double, static_cast<double>(d), -1.0) < 0.0)
            m_double = std::nextafter(m_double, std::numeric_limits<double>::infinity());
    }
    // Whether the float reciprocal serves every |n| up to top.
    static bool FloatExact(int64_t top) { return top < (int64_t(1) << 22); }
    float Float() const { return m_float; }
    double Double() const { return m_double; }
    uint32_t Multiplier() const { return m_mul; }
    int Shift() const { return m_shift; }

  private:
    uint32_t m_mul;
    int m_shift;
    float m_float;
    double m_double;
};

// One plane of a document at the host's position, all channels: a block of the store held for the
// life of the object.
class CPlane
{
  public:
    CPlane(CLumwiseDoc* doc, const CIndex& pos, bool write)
    {
        if (!doc)
            return;
        int64_t first[7] = {0, 0, 0, 0, pos[4], pos[5], 0};
        int64_t count[7] = {0, doc->m_aSize[1], doc->m_aSize[2], doc->m_aSize[3], 1, 1, 1};
        if (pos[4] < 0 || pos[4] >= doc->m_aSize[4] || pos[5] < 0 || pos[5] >= doc->m_aSize[5])
            return;
        m_block.emplace(doc->m_pDataHolder, first, count, write);
        if (!m_block->Data())
            return;
        m_samples = lw::SampleBlock::FromLayout(m_block->Request());
        m_samples.data = m_block->Data();
        channels = doc->m_aSize[1];
        width = doc->m_aSize[2];
        height = doc->m_aSize[3];
        cStep = m_block->Step(1);
        xStep = m_block->Step(2);
        yStep = m_block->Step(3);
        m_pData = m_block->Data();
    }
    // A plane in memory: channels innermost, then x, then y, sampleBytes each.
    CPlane(BYTE* memory, int64_t sampleBytes, int channelCount, int planeWidth, int planeHeight)
        : channels(channelCount), width(planeWidth), height(planeHeight), cStep(sampleBytes),
          xStep(sampleBytes * channelCount), yStep(sampleBytes * channelCount * planeWidth), m_pData(memory)
    {
        m_samples.data = memory;
        m_samples.step[0] = sampleBytes;
        m_samples.count[1] = channels;
        m_samples.step[1] = cStep;
        m_samples.count[2] = width;
        m_samples.step[2] = xStep;
        m_samples.count[3] = height;
        m_samples.step[3] = yStep;
    }
    bool Ok() const { return m_pData != nullptr; }
    BYTE* Data() const { return m_pData; }
    // The channels as planes of x by y, through the block walker.
    const lw::SampleBlock& Samples() const { return m_samples; }

    int channels = 0, width = 0, height = 0;
    int64_t cStep = 0, xStep = 0, yStep = 0;

  private:
    std::optional<lw::CDocBlock> m_block;
    lw::SampleBlock m_samples;
    BYTE* m_pData = nullptr;
};

// The destination plane a routine writes: memory of its own in the plane's layout, stored into the
// destination under the destination's exclusive buffer lock (rows as they are reported, the rest
// when the routine ends), so that no reader of the document meets a row being written. The store
// takes the exclusive lock as the host's hold allows: a shared hold of the thread is given up
// first and taken again after. A destination whose geometry changed meanwhile receives nothing.
// A direct output is the destination's plane itself, held exclusively for the output's life (for
// quick routines without line reports, whose source is another buffer): nothing is copied.
class LUMCORE_API COutput
{
  public:
    // Nothing to write (Ok false) when the destination has no such plane. Becomes the host's output.
    COutput(CFilterHost* host, CLumwiseDoc* dst, const CIndex& pos, const CPlane& src, bool direct = false);
    ~COutput();
    COutput(const COutput&) = delete;
    COutput& operator=(const COutput&) = delete;

    bool Ok() const { return m_plane && m_plane->Ok(); }
    const CPlane& Plane() const { return *m_plane; }
    // Stores the rows from the last one stored up to end (exclusive), all channels.
    void StoreTo(int end);

  private:
    bool SameGeometry() const;

    CFilterHost* m_pHost;
    COutput* m_pPrevious;
    CLumwiseDoc* m_pDst;
    CIndex m_pos;
    bool m_bDirect = false;
    // A direct output's hold of the destination.
    std::optional<CBufferHold> m_hold;
    std::vector<BYTE> m_memory;
    std::optional<CPlane> m_plane;
    int m_nType = 0;
    int m_aSize[4] = {};
    IDataHolder* m_pStore = nullptr;
    int m_nStored = 0;
    bool m_bLost = false;
};

// Stores the host's output up to row end before rows are reported.
inline void StoreRows(CFilterHost* host, int end)
{
    if (host->m_pOutput)
        host->m_pOutput->StoreTo(end);
}

// The windowed output of one plane: output (x, y) holds the result of the window whose top-left
// source sample is (x - hx, y - hy) when that window lies in the source and (x, y) in the
// destination; every other output sample is a border zero.
struct Geometry {
    int W = 0, H = 0;   // destination
    int Ws = 0, Hs = 0; // source
    int kw = 1, kh = 1, hx = 0, hy = 0;
    int colBegin = 0, colEnd = 0; // computed output columns
    int rowBegin = 0, rowEnd = 0; // computed output rows

    Geometry(const CPlane& dst, const CPlane& src, int kernelW, int kernelH)
        : W(dst.width), H(dst.height), Ws(src.width), Hs(src.height), kw(std::max(1, kernelW)),
          kh(std::max(1, kernelH)), hx(kw / 2), hy(kh / 2)
    {
        colBegin = std::min(hx, W);
        colEnd = std::clamp(hx + (Ws - kw + 1), colBegin, W);
        rowBegin = std::min(hy, H);
        rowEnd = std::clamp(hy + (Hs - kh + 1), rowBegin, H);
    }
};

// The progress position of a row: 100 x (j / ((Hs - kh) x C) + c / C), 0 where the quotient is
// not finite, kept within 0 to 100.
inline int ProgressPosition(int j, int Hs, int kh, int c, int C)
{
    const double p =
        100.0 * (static_cast<double>(j) / (static_cast<double>(Hs - kh) * C) + static_cast<double>(c) / C);
    if (!std::isfinite(p))
        return 0;
    return static_cast<int>(std::clamp(p, 0.0, 100.0));
}

// Reports rows [begin, end) of the destination, stored first.
inline void ReportLines(CFilterHost* host, CLumwiseDoc* dst, int begin, int end,
                        const CIndex* plane = nullptr)
{
    StoreRows(host, end);
    CIndexRange range;
    range.Clear(0);
    range.m_begin[3] = begin;
    range.m_end[3] = end;
    if (plane) {
        range.m_begin[4] = (*plane)[4];
        range.m_end[4] = (*plane)[4] + 1;
    }
    dst->OnInvalidate(&range, 0);
}

// Runs rows(y0, y1), which writes output rows [y0, y1) of channel c (border rows included), over
// the plane: computed rows in bands on the pool, progress before each computed row whose index j
// (window bottom line + jOffset) is a multiple of 16 and line reports after them, both in row
// order on the calling thread. progressKh is the kernel height of the progress formula. Bands hold
// at least grain rows where the chunk allows (routines that start each band with a costly set-up).
template <class Rows>
void DriveRows(CFilterHost* host, CLumwiseDoc* src, CLumwiseDoc* dst, const Geometry& g, int c, int C,
               int jOffset, Rows&& rows, size_t grain = 1)
{
    const bool update = host->IsUpdateDuringEnable() && dst->m_nDims <= 4 && c == C - 1;
    const bool progress = src->m_nDims <= 4;
    const CIndex pos = host->GetPlanePos();
    auto parallel = [&](int y0, int y1) {
        if (y1 > y0)
            lw::ParallelFor(
                static_cast<size_t>(y1 - y0),
                [&](size_t b, size_t e) { rows(y0 + static_cast<int>(b), y0 + static_cast<int>(e)); }, grain);
    };
    if (!update && !progress) {
        parallel(0, g.H);
        return;
    }
    rows(0, g.rowBegin);
    if (update)
        ReportLines(host, dst, 0, g.rowBegin);
    // Without line reports a chunk gives every thread a band of at least grain rows, and a plane
    // that goes quickly takes the rest in one chunk (progress then comes in fewer steps).
    int chunk = update ? 32 : std::max<int>(256, static_cast<int>(grain * lw::ParallelThreadCount()));
    for (int a = g.rowBegin, b = a; a < g.rowEnd; a = b) {
        b = std::min(g.rowEnd, a + chunk);
        const auto t0 = std::chrono::steady_clock::now();
        parallel(a, b);
        if (!update && a == g.rowBegin) {
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (seconds * (g.rowEnd - b) < 0.02 * (b - a))
                chunk = std::max(chunk, g.rowEnd - b);
        }
        if (update)
            StoreRows(host, b);
        for (int y = a; y < b; ++y) {
            const int j = y - g.hy + g.kh - 1 + jOffset;
            if (progress && j % 16 == 0)
                host->PostProgress(ProgressPosition(j, g.Hs, g.kh, c, C));
            if (update)
                ReportLines(host, dst, y, y + 1);
        }
    }
    parallel(g.rowEnd, g.H);
    if (update)
        ReportLines(host, dst, g.rowEnd, g.H, &pos);
}

// Writes the border zeros of an output row: the whole row outside the computed rows, else the
// columns left and right of the computed ones.
template <class TD> inline void ZeroRow(BYTE* row, int64_t xStep, int from, int to)
{
    for (int x = from; x < to; ++x)
        Put<TD>(row + x * xStep, TD(0));
}
template <class TD> inline bool BorderRow(const Geometry& g, BYTE* row, int64_t xStep, int y)
{
    if (y < g.rowBegin || y >= g.rowEnd) {
        ZeroRow<TD>(row, xStep, 0, g.W);
        return true;
    }
    ZeroRow<TD>(row, xStep, 0, g.colBegin);
    ZeroRow<TD>(row, xStep, g.colEnd, g.W);
    return false;
}

// Holds the host's plane of src for reading, makes the output for dst's and calls f(dstPlane,
// srcPlane) or f(dstPlane, srcPlane, planePos), then stores what is not stored yet; does nothing
// when either plane does not exist. A quick routine writes the destination's plane directly where
// no line is reported and the documents have buffers of their own.
template <class F>
void WithPlanes(CFilterHost* host, CLumwiseDoc* src, CLumwiseDoc* dst, F&& f, bool quick = false)
{
    const CIndex pos = host->GetPlanePos();
    CPlane s(src, pos, false);
    if (!s.Ok())
        return;
    const bool direct = quick && dst && !(host->IsUpdateDuringEnable() && dst->m_nDims <= 4) &&
                        host->m_destinationHold != CFilterHost::Hold::exclusive &&
                        src->GetRootDoc() != dst->GetRootDoc();
    COutput out(host, dst, pos, s, direct);
    if (!out.Ok())
        return;
    const CPlane& d = out.Plane();
    if constexpr (std::is_invocable_v<F&, const CPlane&, const CPlane&, const CIndex&>)
        f(d, s, pos);
    else
        f(d, s);
    out.StoreTo(d.height);
}

// Calls f(c, dstChannel, srcChannel) for the channels both planes have, in order, through the
// block walker over the destination's channels.
template <class F> void ForEachChannel(const CPlane& dst, const CPlane& src, F&& f)
{
    const int C = std::min(dst.channels, src.channels);
    lw::SampleBlock channels = dst.Samples();
    channels.count[1] = C;
    lw::WalkPlanes(channels, 2, 3, [&](const lw::SamplePlane& plane) {
        const int c = static_cast<int>(plane.pos[1]);
        f(c, C, plane.data, src.Data() + c * src.cStep);
    });
}

// Writes Clamped(value(window)) to every computed output sample of all channels, window being the
// window's top-left source sample, and the border zeros around them.
template <class TD, class Value>
void ForEachWindow(CFilterHost* host, CLumwiseDoc* src, CLumwiseDoc* dst, const CPlane& d, const CPlane& s,
                   const Geometry& g, Value&& value)
{
    ForEachChannel(d, s, [&](int c, int C, BYTE* out, const BYTE* in) {
        DriveRows(host, src, dst, g, c, C, 0, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                BYTE* row = out + y * d.yStep;
                if (BorderRow<TD>(g, row, d.xStep, y))
                    continue;
                const BYTE* origin = in + static_cast<int64_t>(y - g.hy) * s.yStep;
                for (int x = g.colBegin; x < g.colEnd; ++x)
                    Put<TD>(row + x * d.xStep,
                            Clamped<TD>(value(origin + static_cast<int64_t>(x - g.hx) * s.xStep)));
            }
        });
    });
}

// f(step) with step a constant when it is one sample of Bytes (side by side samples: loops the
// compiler vectorises), else the step itself.
template <int64_t Bytes, class F> void WithUnitStep(int64_t step, F&& f)
{
    if (step == Bytes)
        f(std::integral_constant<int64_t, Bytes>{});
    else
        f(step);
}

// Whether a 3 x 3 window of TS samples into TD takes the row form of ForEachWindow3: integers of up
// to 16 bits, samples side by side in both planes.
template <class TD, class TS>
constexpr bool kWindow3Types = std::is_integral_v<TS>&& std::is_integral_v<TD> && sizeof(TS) <= 2 &&
                               sizeof(TD) <= 2;

// For the computed rows of every channel: rows(o, a, b, c, n) writes the n outputs o of a row whose
// 3 x 3 windows lie in the source rows a (above), b and c (below), each starting at the first
// window's left column; the border zeros around them. For the planes where kWindow3Types holds and
// both steps are one sample.
template <class TD, class TS, class Rows>
void ForEachWindow3(CFilterHost* host, CLumwiseDoc* src, CLumwiseDoc* dst, const CPlane& d, const CPlane& s,
                    const Geometry& g, Rows&& rows)
{
    const int n = g.colEnd - g.colBegin;
    ForEachChannel(d, s, [&](int c, int C, BYTE* out, const BYTE* in) {
        DriveRows(host, src, dst, g, c, C, 0, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                BYTE* row = out + y * d.yStep;
                if (BorderRow<TD>(g, row, d.xStep, y) || n <= 0)
                    continue;
                const TS* a = reinterpret_cast<const TS*>(in + static_cast<int64_t>(y - 1) * s.yStep) +
                              (g.colBegin - 1);
                const TS* b = reinterpret_cast<const TS*>(reinterpret_cast<const BYTE*>(a) + s.yStep);
                const TS* c3 = reinterpret_cast<const TS*>(reinterpret_cast<const BYTE*>(b) + s.yStep);
                rows(reinterpret_cast<TD*>(row) + g.colBegin, a, b, c3, n);
            }
        });
    });
}

// Clamped(v) written as selects, so that a loop of them vectorises.
template <class T> [[gnu::always_inline]] inline T ClampedSelect(double v)
{
    constexpr double lo = static_cast<double>(std::numeric_limits<T>::lowest());
    constexpr double hi = static_cast<double>(std::numeric_limits<T>::max());
    v = v > lo ? v : lo;
    v = v >= hi ? hi : v;
    return static_cast<T>(static_cast<int32_t>(v));
}

// A window made of runs of columns: run k adds the window's row row, columns [begin, end), to the
// sum of group group.
struct WindowRun {
    int row, begin, end, group;
};

// acc[i] += hi[i] - lo[i] for i < n: one run of every window of a row.
inline void AddRunSums(int64_t* __restrict acc, const int64_t* __restrict hi, const int64_t* __restrict lo,
                       int n)
{
    for (int i = 0; i < n; ++i)
        acc[i] += hi[i] - lo[i];
}

// Whether the run sums of ForEachRunWindow are exact for TS (integers of up to 32 bits).
template <class TS> constexpr bool kExactRunSums = std::is_integral_v<TS> && sizeof(TS) <= 4;

// As ForEachWindow, with value(sums, window) where sums[k] is the sum of group k's samples of the
// window (exact: integers of up to 32 bits). Each source row's running sums are made once per
// band and every run costs two of them, so a window costs two reads a run, not one a sample.
template <class TD, class TS, class Value>
void ForEachRunWindow(CFilterHost* host, CLumwiseDoc* src, CLumwiseDoc* dst, const CPlane& d, const CPlane& s,
                      const Geometry& g, const std::vector<WindowRun>& runs, int groups, Value&& value)
{
    static_assert(kExactRunSums<TS>);
    const int n = g.colEnd - g.colBegin;
    // The source columns the windows of a row read, from the first window's left edge.
    const int cols = n + g.kw - 1;
    ForEachChannel(d, s, [&](int c, int C, BYTE* out, const BYTE* in) {
        DriveRows(host, src, dst, g, c, C, 0, [&](int y0, int y1) {
            // Running sums of the window's kh source rows, by source row modulo kh.
            const size_t stride = static_cast<size_t>(std::max(cols, 0)) + 1;
            std::vector<int64_t> prefix(stride * static_cast<size_t>(g.kh));
            std::vector<int> held(static_cast<size_t>(g.kh), -1);
            std::vector<int64_t> sums(static_cast<size_t>(groups) * static_cast<size_t>(std::max(n, 0)));
            std::vector<int64_t> one(static_cast<size_t>(groups));
            for (int y = y0; y < y1; ++y) {
                BYTE* row = out + y * d.yStep;
                if (BorderRow<TD>(g, row, d.xStep, y) || n <= 0)
                    continue;
                for (int r = 0; r < g.kh; ++r) {
                    const int sy = y - g.hy + r;
                    const size_t slot = static_cast<size_t>(sy % g.kh);
                    if (held[slot] == sy)
                        continue;
                    held[slot] = sy;
                    int64_t* p = &prefix[slot * stride];
                    const BYTE* line = in + static_cast<int64_t>(sy) * s.yStep +
                                       static_cast<int64_t>(g.colBegin - g.hx) * s.xStep;
                    int64_t total = 0;
                    p[0] = 0;
                    WithUnitStep<sizeof(TS)>(s.xStep, [&](auto step) {
                        for (int i = 0; i < cols; ++i) {
                            total += static_cast<int64_t>(Load<TS>(line + i * step));
                            p[i + 1] = total;
                        }
                    });
                }
                std::fill(sums.begin(), sums.end(), 0);
                for (const WindowRun& run : runs) {
                    const int sy = y - g.hy + run.row;
                    const int64_t* p = &prefix[static_cast<size_t>(sy % g.kh) * stride];
                    AddRunSums(&sums[static_cast<size_t>(run.group) * static_cast<size_t>(n)], p + run.end,
                               p + run.begin, n);
                }
                const BYTE* origin = in + static_cast<int64_t>(y - g.hy) * s.yStep;
                if (groups == 1) {
                    for (int i = 0; i < n; ++i) {
                        const int x = g.colBegin + i;
                        Put<TD>(row + x * d.xStep,
                                Clamped<TD>(value(&sums[static_cast<size_t>(i)],
                                                  origin + static_cast<int64_t>(x - g.hx) * s.xStep)));
                    }
                    continue;
                }
                for (int i = 0; i < n; ++i) {
                    const int x = g.colBegin + i;
                    for (int k = 0; k < groups; ++k)
                        one[static_cast<size_t>(k)] =
                            sums[static_cast<size_t>(k) * static_cast<size_t>(n) + i];
                    Put<TD>(
                        row + x * d.xStep,
                        Clamped<TD>(value(one.data(), origin + static_cast<int64_t>(x - g.hx) * s.xStep)));
                }
            }
        });
    });
}

} // namespace lw::filters
