// CMedian and MedianT: every pixel becomes the middle value of its window. Integer windows of an
// odd count take the exact middle from histograms (3 x 3, 5 x 5 and 7 x 7 of 8- and 16-bit samples
// side by side: the selection networks of MedianNetworks.h; other 3 x 3: a sorting network, on AVX2
// 32 bytes at a time; values within 256: the running bins of MedianBins.h; up to 32 x 32 on AVX-512: the
// vector strip of MedianStrip.h; otherwise column histograms or a histogram that slides along the row); other
// windows (real samples, even counts, whose middle depends on the order of insertion) keep the sorted list
// that defines their result.

#include "FilterClasses.h"
#include "FilterKernels.h"
#include "MedianBins.h"
#include "MedianNetworks.h"
#include "MedianStrip.h"
#include "win32/vectorlevel.h"

#include <algorithm>
#include <array>
#include <limits>
#include <type_traits>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

using namespace lw::filters;

namespace
{

struct MedianNode {
    double value;
    MedianNode* prev;
    MedianNode* next;
};

// The window's values as a sorted doubly linked list with a pointer that follows its middle.
class MedianList
{
  public:
    explicit MedianList(int w, int h) : m_w(w), m_h(h), m_pool(static_cast<size_t>(w) * h) {}

    template <class TS, class Column> double RowStart(Column&& sample)
    {
        for (MedianNode& n : m_pool)
            n = {0.0, nullptr, nullptr};
        m_head = m_median = nullptr;
        m_balance = 0;
        m_ring = 0;
        size_t slot = 0;
        for (int k = 0; k < m_w; ++k)
            for (int r = m_h - 1; r >= 0; --r)
                Insert(&m_pool[slot++], sample(k, r), false);
        return m_median->value;
    }
    // Replaces the oldest column by column k.
    template <class Column> double Slide(int k, Column&& sample)
    {
        const size_t old = m_ring;
        for (int i = 0; i < m_h; ++i) {
            MedianNode* n = &m_pool[old + i];
            if (n->prev)
                n->prev->next = n->next;
            else
                m_head = n->next;
            if (n->next)
                n->next->prev = n->prev;
            n->prev = n->next = nullptr;
        }
        m_median = m_head;
        const int64_t steps = (static_cast<int64_t>(m_w) - 1) * m_h / 2;
        for (int64_t i = 0; i < steps && m_median; ++i)
            m_median = m_median->next;
        m_ring = (m_ring + m_h) % m_pool.size();
        m_balance = -1;
        size_t slot = old;
        for (int r = m_h - 1; r >= 0; --r)
            Insert(&m_pool[slot++], sample(k, r), true);
        return m_median->value;
    }

  private:
    void Insert(MedianNode* n, double v, bool sliding)
    {
        n->value = v;
        if (!m_median) {
            n->prev = n->next = nullptr;
            m_head = m_median = n;
            if (sliding)
                m_balance = 0;
            return;
        }
        if (v >= m_median->value) {
            ++m_balance;
            MedianNode* before = m_median;
            MedianNode* p = m_median->next;
            while (p && v > p->value) {
                before = p;
                p = p->next;
            }
            n->prev = before;
            n->next = p;
            before->next = n;
            if (p)
                p->prev = n;
        } else {
            --m_balance;
            MedianNode* after = m_median;
            MedianNode* p = m_median->prev;
            while (p && !(v > p->value)) {
                after = p;
                p = p->prev;
            }
            n->prev = p;
            n->next = after;
            after->prev = n;
            if (p)
                p->next = n;
            else
                m_head = n;
        }
        if (m_balance >= 2) {
            m_median = m_median->next;
            m_balance = 0;
        } else if (m_balance <= -2) {
            m_median = m_median->prev;
            m_balance = 0;
        }
    }

    int m_w, m_h;
    std::vector<MedianNode> m_pool;
    MedianNode* m_head = nullptr;
    MedianNode* m_median = nullptr;
    int m_balance = 0;
    size_t m_ring = 0;
};

// Replaces one sample o of a sorted column of kh samples by v, keeping the column sorted.
template <class T> inline void ReplaceSorted(T* c, int kh, T o, T v)
{
    int p = static_cast<int>(std::lower_bound(c, c + kh, o) - c);
    if (v > o) {
        for (; p + 1 < kh && c[p + 1] < v; ++p)
            c[p] = c[p + 1];
    } else {
        for (; p > 0 && c[p - 1] > v; --p)
            c[p] = c[p - 1];
    }
    c[p] = v;
}

template <class TD, class TS>
void ListRows(const Geometry& g, const CPlane& d, const CPlane& s, BYTE* out, const BYTE* in, int y0, int y1)
{
    MedianList list(g.kw, g.kh);
    for (int y = y0; y < y1; ++y) {
        BYTE* row = out + y * d.yStep;
        if (BorderRow<TD>(g, row, d.xStep, y))
            continue;
        const BYTE* top = in + static_cast<int64_t>(y - g.hy) * s.yStep;
        auto sample = [&](int k, int r) { return Read<TS>(top + r * s.yStep + k * s.xStep); };
        double m = list.template RowStart<TS>(sample);
        for (int x = g.colBegin; x < g.colEnd; ++x) {
            Put<TD>(row + x * d.xStep, Wrapped<TD>(m));
            if (x + 1 < g.colEnd)
                m = list.Slide(x - g.hx + g.kw, sample);
        }
    }
}

// Histograms beyond this many values (wide 32-bit data) fall back to the list.
constexpr int64_t kMaxBins = int64_t(1) << 20;

// The exact middle of odd integer windows from a three-level histogram (bins of 1, 16 and 256
// values): the coarse bin of the middle is followed from where it was, then the rank inside it is
// counted off through at most 16 middle and 16 fine bins.
template <class TD, class TS>
void HistogramRows(const Geometry& g, const CPlane& d, const CPlane& s, BYTE* out, const BYTE* in, int y0,
                   int y1, int64_t low, int64_t bins)
{
    std::vector<uint16_t> fine(static_cast<size_t>(bins) + 256, 0);
    std::vector<uint16_t> mid(static_cast<size_t>(bins / 16) + 17, 0);
    std::vector<uint32_t> coarse(static_cast<size_t>(bins / 256) + 2, 0);
    const int64_t k = (static_cast<int64_t>(g.kw) * g.kh - 1) / 2;
    const int64_t xs = s.xStep, ys = s.yStep;
    for (int y = y0; y < y1; ++y) {
        BYTE* row = out + y * d.yStep;
        if (BorderRow<TD>(g, row, d.xStep, y))
            continue;
        const BYTE* top = in + static_cast<int64_t>(y - g.hy) * ys;
        // cc: the coarse bin of the middle; below: the values in the coarse bins under it.
        int64_t cc = 0, below = 0;
        auto update = [&](int col, int delta) {
            const BYTE* p = top + col * xs;
            for (int r = 0; r < g.kh; ++r, p += ys) {
                const int64_t v = static_cast<int64_t>(Load<TS>(p)) - low;
                fine[v] = static_cast<uint16_t>(fine[v] + delta);
                mid[v >> 4] = static_cast<uint16_t>(mid[v >> 4] + delta);
                coarse[v >> 8] += delta;
                if ((v >> 8) < cc)
                    below += delta;
            }
        };
        auto middle = [&]() {
            while (below > k)
                below -= coarse[--cc];
            while (below + coarse[cc] <= k)
                below += coarse[cc++];
            int64_t rank = k - below, m = cc * 16;
            while (rank >= mid[m])
                rank -= mid[m++];
            int64_t f = m * 16;
            while (rank >= fine[f])
                rank -= fine[f++];
            return static_cast<double>(f + low);
        };
        const int first = g.colBegin - g.hx;
        for (int i = 0; i < g.kw; ++i)
            update(first + i, 1);
        for (int x = g.colBegin; x < g.colEnd; ++x) {
            Put<TD>(row + x * d.xStep, Wrapped<TD>(middle()));
            if (x + 1 < g.colEnd) {
                update(x - g.hx, -1);
                update(x - g.hx + g.kw, 1);
            }
        }
        for (int i = 0; i < g.kw; ++i)
            update(g.colEnd - 1 - g.hx + i, -1);
    }
}

// The exact middle of odd integer windows from coarse histograms per source column (at most 16
// bins), each stepped down by one row per output row, so that a step right costs the coarse bins
// and not the window's height. Each column also keeps its samples sorted, so the samples of one
// coarse bin lie together; the window's finer bins (of 256, 16 and one value) are kept only for
// the coarse bins that held the middle, counted from the columns' samples in that bin and moved
// along with the window from where they were last counted. False for windows
// whose counts need more than 16 bits (the caller then slides one histogram along the rows).
template <class TD, class TS>
bool ColumnHistogramRows(const Geometry& g, const CPlane& d, const CPlane& s, BYTE* out, const BYTE* in,
                         int y0, int y1, int64_t low, int64_t bins)
{
    const int64_t area = static_cast<int64_t>(g.kw) * g.kh;
    if (area > 65535 || bins <= 0)
        return false;
    int shift = 4;
    while (((bins - 1) >> shift) >= 16)
        ++shift;
    const int64_t nc = ((bins - 1) >> shift) + 1, span = int64_t(1) << shift;
    int first = y0;
    while (first < y1 && BorderRow<TD>(g, out + first * d.yStep, d.xStep, first))
        ++first;
    int last = first;
    while (last < y1 && (last == first || !BorderRow<TD>(g, out + last * d.yStep, d.xStep, last)))
        ++last;
    for (int y = last + 1; y < y1; ++y)
        BorderRow<TD>(g, out + y * d.yStep, d.xStep, y);
    const int n = g.colEnd - g.colBegin;
    if (first >= last || n <= 0)
        return true;
    const int cols = n + g.kw - 1, kh = g.kh;
    const int64_t k = (area - 1) / 2;
    const int64_t xs = s.xStep, ys = s.yStep;
    std::vector<uint32_t> sorted(static_cast<size_t>(cols) * kh);
    std::vector<uint16_t> colC(static_cast<size_t>(cols * nc), 0);
    std::vector<uint32_t> K(static_cast<size_t>(nc));
    std::vector<uint16_t> F(static_cast<size_t>(nc * span)), M(static_cast<size_t>(nc * span / 16));
    std::vector<uint16_t> M2(static_cast<size_t>(std::max<int64_t>(1, nc * span / 256)));
    const bool wide = shift >= 8;
    // The window position at which each coarse bin's fine bins were last counted (-1: not in this row).
    std::vector<int64_t> stamp(static_cast<size_t>(nc));
    const BYTE* left = in + static_cast<int64_t>(g.colBegin - g.hx) * xs;
    auto count = [&](int j, uint32_t cc, int delta) {
        const uint16_t* c = colC.data() + j * nc;
        int start = 0;
        for (uint32_t b = 0; b < cc; ++b)
            start += c[b];
        const uint32_t* r = sorted.data() + static_cast<size_t>(j) * kh + start;
        for (int t = 0; t < c[cc]; ++t) {
            const uint32_t v = r[t];
            F[v] = static_cast<uint16_t>(F[v] + delta);
            M[v >> 4] = static_cast<uint16_t>(M[v >> 4] + delta);
            if (wide)
                M2[v >> 8] = static_cast<uint16_t>(M2[v >> 8] + delta);
        }
    };
    int64_t cc = 0;
    for (int y = first; y < last; ++y) {
        auto value = [&](const BYTE* p) {
            return static_cast<uint32_t>(static_cast<int64_t>(Load<TS>(p)) - low);
        };
        if (y == first) {
            for (int r = 0; r < kh; ++r) {
                const BYTE* p = left + static_cast<int64_t>(y - g.hy + r) * ys;
                for (int j = 0; j < cols; ++j, p += xs) {
                    const uint32_t v = value(p);
                    sorted[static_cast<size_t>(j) * kh + r] = v;
                    ++colC[j * nc + (v >> shift)];
                }
            }
            for (int j = 0; j < cols; ++j)
                std::sort(sorted.begin() + static_cast<int64_t>(j) * kh,
                          sorted.begin() + static_cast<int64_t>(j + 1) * kh);
        } else {
            const BYTE* gone = left + static_cast<int64_t>(y - 1 - g.hy) * ys;
            const BYTE* come = left + static_cast<int64_t>(y - g.hy + kh - 1) * ys;
            for (int j = 0; j < cols; ++j, gone += xs, come += xs) {
                const uint32_t o = value(gone), v = value(come);
                --colC[j * nc + (o >> shift)];
                ++colC[j * nc + (v >> shift)];
                ReplaceSorted(sorted.data() + static_cast<size_t>(j) * kh, kh, o, v);
            }
        }
        BYTE* o = out + y * d.yStep + static_cast<int64_t>(g.colBegin) * d.xStep;
        std::fill(K.begin(), K.end(), 0u);
        for (int j = 0; j < g.kw; ++j)
            for (int64_t b = 0; b < nc; ++b)
                K[b] += colC[j * nc + b];
        std::fill(stamp.begin(), stamp.end(), int64_t(-1));
        for (int i = 0; i < n; ++i) {
            if (i > 0) {
                const uint16_t* add = colC.data() + static_cast<int64_t>(i + g.kw - 1) * nc;
                const uint16_t* sub = colC.data() + static_cast<int64_t>(i - 1) * nc;
                for (int64_t b = 0; b < nc; ++b)
                    K[b] += static_cast<uint32_t>(add[b]) - sub[b];
            }
            int64_t below = 0;
            for (int64_t b = 0; b < cc; ++b)
                below += K[b];
            while (below > k)
                below -= K[--cc];
            while (below + K[cc] <= k)
                below += K[cc++];
            int64_t& at = stamp[cc];
            if (at < 0 || i - at >= g.kw) {
                std::fill_n(F.begin() + cc * span, span, uint16_t(0));
                std::fill_n(M.begin() + cc * span / 16, span / 16, uint16_t(0));
                if (wide)
                    std::fill_n(M2.begin() + cc * span / 256, span / 256, uint16_t(0));
                for (int j = i; j < i + g.kw; ++j)
                    count(j, static_cast<uint32_t>(cc), 1);
            } else {
                for (int64_t p = at + 1; p <= i; ++p) {
                    count(static_cast<int>(p + g.kw - 1), static_cast<uint32_t>(cc), 1);
                    count(static_cast<int>(p - 1), static_cast<uint32_t>(cc), -1);
                }
            }
            at = i;
            int64_t rank = k - below, m = cc * span / 16;
            if (wide) {
                int64_t m2 = cc * span / 256;
                while (rank >= M2[m2])
                    rank -= M2[m2++];
                m = m2 * 16;
            }
            while (rank >= M[m])
                rank -= M[m++];
            int64_t f = m * 16;
            while (rank >= F[f])
                rank -= F[f++];
            Put<TD>(o + i * d.xStep, Wrapped<TD>(static_cast<double>(f + low)));
        }
    }
    return true;
}

// What one thread keeps between the tiles of the column-histogram median, so that a tile reuses
// memory already touched instead of faulting in fresh pages.
struct TileScratch {
    std::vector<uint8_t> counts;
    std::vector<uint16_t> sorted, fine, mid;
};

TileScratch& ThreadScratch()
{
    thread_local TileScratch scratch;
    return scratch;
}

constexpr int kCoarse = 256;
// Output columns per tile: a tile's column histograms (256 bytes a column) stay in the core's cache.
constexpr int kTileColumns = 512;

// The exact middle of odd integer windows of at most 255 rows, values within 65536 of low, for the
// output rows [ya, yb) and columns [xa, xb). Each source column of the tile keeps a histogram of 256
// coarse bins (value >> shift) and its samples in order, both stepped down one row per output row;
// a step right adds and subtracts two columns' bins side by side, and the middle's coarse bin is
// followed from where it was. Inside that bin the window's counts of single values are kept per
// coarse bin and carried from the position where they were last brought up to date, from the
// columns' sorted runs in that bin (counts of 16 sub-bins too when a bin spans more than 16 values).
template <class TD, class TS>
LW_KERNEL_CLONES void MedianTile(const Geometry& g, const CPlane& d, const CPlane& s, BYTE* out,
                                 const BYTE* in, int ya, int yb, int xa, int xb, int64_t low, int shift)
{
    const int n = xb - xa, kw = g.kw, kh = g.kh, cols = n + kw - 1;
    const int64_t k = (static_cast<int64_t>(kw) * kh - 1) / 2;
    const int64_t xs = s.xStep, ys = s.yStep;
    const int span = 1 << shift;
    const bool useMid = span > 16;
    const int midShift = useMid ? shift - 4 : 0;
    TileScratch& t = ThreadScratch();
    t.counts.assign(static_cast<size_t>(cols) * kCoarse, 0);
    t.sorted.resize(static_cast<size_t>(cols) * kh);
    t.fine.resize(static_cast<size_t>(kCoarse) << shift);
    t.mid.resize(static_cast<size_t>(kCoarse) * 16);
    uint8_t* const counts = t.counts.data();
    uint16_t* const sorted = t.sorted.data();
    uint16_t* const fine = t.fine.data();
    uint16_t* const mid = t.mid.data();
    alignas(32) uint16_t K[kCoarse];
    int stamp[kCoarse];
    const BYTE* left = in + static_cast<int64_t>(xa - g.hx) * xs;
    auto value = [&](const BYTE* p) {
        return static_cast<uint16_t>(static_cast<int64_t>(Load<TS>(p)) - low);
    };
    // Adds delta to the fine counts for column j's samples in coarse bin c.
    auto count = [&](int j, int c, int delta) {
        const int m = counts[static_cast<size_t>(j) * kCoarse + c];
        if (m == 0)
            return;
        const uint16_t* col = sorted + static_cast<size_t>(j) * kh;
        const uint16_t first = static_cast<uint16_t>(c << shift);
        const uint16_t* p = col;
        for (int len = kh; len > 1;) {
            const int half = len / 2;
            p = p[half] < first ? p + half : p;
            len -= half;
        }
        p += *p < first;
        for (int q = 0; q < m; ++q) {
            const uint16_t v = p[q];
            fine[v] = static_cast<uint16_t>(fine[v] + delta);
            if (useMid)
                mid[v >> midShift] = static_cast<uint16_t>(mid[v >> midShift] + delta);
        }
    };
    int cc = 0;
    for (int y = ya; y < yb; ++y) {
        if (y == ya) {
            for (int r = 0; r < kh; ++r) {
                const BYTE* p = left + static_cast<int64_t>(y - g.hy + r) * ys;
                for (int j = 0; j < cols; ++j, p += xs) {
                    const uint16_t v = value(p);
                    sorted[static_cast<size_t>(j) * kh + r] = v;
                    ++counts[static_cast<size_t>(j) * kCoarse + (v >> shift)];
                }
            }
            for (int j = 0; j < cols; ++j)
                std::sort(sorted + static_cast<size_t>(j) * kh, sorted + static_cast<size_t>(j + 1) * kh);
        } else {
            const BYTE* gone = left + static_cast<int64_t>(y - 1 - g.hy) * ys;
            const BYTE* come = left + static_cast<int64_t>(y - g.hy + kh - 1) * ys;
            for (int j = 0; j < cols; ++j, gone += xs, come += xs) {
                const uint16_t o = value(gone), v = value(come);
                if (o == v)
                    continue;
                uint8_t* bins = counts + static_cast<size_t>(j) * kCoarse;
                --bins[o >> shift];
                ++bins[v >> shift];
                ReplaceSorted(sorted + static_cast<size_t>(j) * kh, kh, o, v);
            }
        }
        for (int b = 0; b < kCoarse; ++b)
            K[b] = 0;
        for (int j = 0; j < kw; ++j) {
            const uint8_t* a = counts + static_cast<size_t>(j) * kCoarse;
            for (int b = 0; b < kCoarse; ++b)
                K[b] = static_cast<uint16_t>(K[b] + a[b]);
        }
        // Not counted in this row: older than a window's width.
        for (int b = 0; b < kCoarse; ++b)
            stamp[b] = -kw;
        BYTE* o = out + y * d.yStep + static_cast<int64_t>(xa) * d.xStep;
        for (int i = 0; i < n; ++i) {
            // The values in the coarse bins below cc.
            uint16_t acc = 0;
            if (i > 0) {
                const uint8_t* add = counts + static_cast<size_t>(i + kw - 1) * kCoarse;
                const uint8_t* sub = counts + static_cast<size_t>(i - 1) * kCoarse;
                for (int b = 0; b < kCoarse; ++b) {
                    const uint16_t v = static_cast<uint16_t>(K[b] + add[b] - sub[b]);
                    K[b] = v;
                    acc = static_cast<uint16_t>(acc + (b < cc ? v : 0));
                }
            } else {
                for (int b = 0; b < kCoarse; ++b)
                    acc = static_cast<uint16_t>(acc + (b < cc ? K[b] : 0));
            }
            int64_t below = acc;
            while (below > k)
                below -= K[--cc];
            while (below + K[cc] <= k)
                below += K[cc++];
            int f = cc;
            if (shift > 0) {
                int& at = stamp[cc];
                if (2 * (i - at) >= kw) {
                    std::fill_n(fine + (static_cast<size_t>(cc) << shift), span, uint16_t(0));
                    if (useMid)
                        std::fill_n(mid + cc * 16, 16, uint16_t(0));
                    for (int j = i; j < i + kw; ++j)
                        count(j, cc, 1);
                } else {
                    for (int p = at + 1; p <= i; ++p) {
                        count(p + kw - 1, cc, 1);
                        count(p - 1, cc, -1);
                    }
                }
                at = i;
                int64_t rank = k - below;
                f = cc << shift;
                if (useMid) {
                    int m = cc * 16;
                    while (rank >= mid[m])
                        rank -= mid[m++];
                    f = m << midShift;
                }
                while (rank >= fine[f])
                    rank -= fine[f++];
            }
            Put<TD>(o + i * d.xStep, WrappedSample<TD>(static_cast<TS>(f + low)));
        }
    }
    // Very wide windows do not leave their columns' memory with the thread.
    if (t.counts.capacity() > (size_t(1) << 22)) {
        t.counts = {};
        t.sorted = {};
    }
}

// The strip's source row for the columns from left on: offsets from low.
template <class TS> void GatherRow(uint16_t* row, const BYTE* left, int64_t xs, int cols, int64_t low)
{
    WithUnitStep<sizeof(TS)>(xs, [&](auto step) {
        for (int j = 0; j < cols; ++j)
            row[j] = static_cast<uint16_t>(static_cast<int64_t>(Load<TS>(left + j * step)) - low);
    });
}

CMedianStrip& ThreadStrip()
{
    thread_local CMedianStrip strip;
    return strip;
}

// The exact middle of odd integer windows of at most 32 x 32, values from low to low + range (below
// 65536), for the output rows [ya, yb) and columns [xa, xb), through the vector strip (see
// MedianStrip.h).
template <class TD, class TS>
void MedianStripTile(const Geometry& g, const CPlane& d, const CPlane& s, BYTE* out, const BYTE* in, int ya,
                     int yb, int xa, int xb, int64_t low, int range)
{
    const int n = xb - xa, cols = n + g.kw - 1;
    const int64_t xs = s.xStep, ys = s.yStep;
    CMedianStrip& strip = ThreadStrip();
    strip.Start(g.kw, g.kh, cols, range);
    const BYTE* left = in + static_cast<int64_t>(xa - g.hx) * xs;
    auto gather = [&](int r) {
        GatherRow<TS>(strip.Row(), left + static_cast<int64_t>(r) * ys, xs, cols, low);
    };
    for (int r = 0; r < g.kh; ++r) {
        gather(ya - g.hy + r);
        strip.Add();
    }
    std::vector<uint16_t> middles(static_cast<size_t>(n));
    for (int y = ya; y < yb; ++y) {
        if (y > ya) {
            gather(y - g.hy + g.kh - 1);
            strip.Slide();
        }
        strip.Middles(middles.data());
        BYTE* o = out + y * d.yStep + static_cast<int64_t>(xa) * d.xStep;
        WithUnitStep<sizeof(TD)>(d.xStep, [&](auto step) {
            for (int i = 0; i < n; ++i)
                Put<TD>(o + i * step, WrappedSample<TD>(static_cast<TS>(middles[i] + low)));
        });
    }
}

CMedianBins& ThreadBins()
{
    thread_local CMedianBins bins;
    return bins;
}

// The exact middle of odd windows whose values lie within low to low + 255, for the output rows
// [ya, yb) and columns [xa, xb), through the running bins (see MedianBins.h).
template <class TD, class TS>
void MedianBinsTile(const Geometry& g, const CPlane& d, const CPlane& s, BYTE* out, const BYTE* in, int ya,
                    int yb, int xa, int xb, int64_t low)
{
    const int n = xb - xa, cols = n + g.kw - 1;
    const int64_t xs = s.xStep, ys = s.yStep;
    CMedianBins& bins = ThreadBins();
    bins.Start(g.kw, g.kh, cols);
    const BYTE* left = in + static_cast<int64_t>(xa - g.hx) * xs;
    auto gather = [&](uint8_t* row, int r) {
        const BYTE* p = left + static_cast<int64_t>(r) * ys;
        WithUnitStep<sizeof(TS)>(xs, [&](auto step) {
            for (int j = 0; j < cols; ++j)
                row[j] = static_cast<uint8_t>(static_cast<int64_t>(Load<TS>(p + j * step)) - low);
        });
    };
    for (int r = 0; r < g.kh; ++r) {
        gather(bins.Row(), ya - g.hy + r);
        bins.Add();
    }
    std::vector<uint8_t> middles(static_cast<size_t>(n));
    for (int y = ya; y < yb; ++y) {
        if (y > ya) {
            gather(bins.Gone(), y - 1 - g.hy);
            gather(bins.Row(), y - g.hy + g.kh - 1);
            bins.Slide();
        }
        bins.Middles(middles.data());
        BYTE* o = out + y * d.yStep + static_cast<int64_t>(xa) * d.xStep;
        WithUnitStep<sizeof(TD)>(d.xStep, [&](auto step) {
            for (int i = 0; i < n; ++i)
                Put<TD>(o + i * step, WrappedSample<TD>(static_cast<TS>(middles[i] + low)));
        });
    }
}

// Output columns per strip of the vector path: its columns' samples (64 bytes a column) stay in the
// core's first-level cache.
constexpr int kStripColumns = 512;

// MedianTile (or the vector strip where it runs) over the computed rows among [y0, y1), in tiles of
// rows and columns on the pool; the border zeros of those rows first.
template <class TD, class TS>
void TiledRows(const Geometry& g, const CPlane& d, const CPlane& s, BYTE* out, const BYTE* in, int y0, int y1,
               int64_t low, int64_t bins, int shift)
{
    // Values within 256: the running bins, whose cost does not grow with the window.
    const bool narrow = bins <= 256 && CMedianBins::Fits(g.kw, g.kh);
    const bool vector = !narrow && MedianStripAvailable() && CMedianStrip::Fits(g.kw, g.kh);
    int a = y1, b = y0;
    for (int y = y0; y < y1; ++y)
        if (!BorderRow<TD>(g, out + y * d.yStep, d.xStep, y)) {
            a = std::min(a, y);
            b = y + 1;
        }
    const int width = g.colEnd - g.colBegin;
    if (a >= b || width <= 0)
        return;
    const int rows = b - a;
    // Each tile starts by sorting its columns: at least twice the window height of rows. A strip
    // starts by reading a window's height of rows, which costs little: tiles of at least two, about
    // sixteen for each thread, so the threads end together.
    const int strips =
        (width + (vector ? kStripColumns : kTileColumns) - 1) / (vector ? kStripColumns : kTileColumns);
    const int wanted = static_cast<int>(16 * lw::ParallelThreadCount() + strips - 1) / strips;
    const int bands = vector || narrow ? std::clamp(wanted, 1, std::max(1, rows / (2 * g.kh)))
                                       : std::max(1, rows / (2 * g.kh));
    lw::ParallelFor(static_cast<size_t>(bands) * strips, [&](size_t t0, size_t t1) {
        for (size_t t = t0; t < t1; ++t) {
            const int band = static_cast<int>(t / strips), strip = static_cast<int>(t % strips);
            const int ya = a + static_cast<int>(static_cast<int64_t>(rows) * band / bands);
            const int yb = a + static_cast<int>(static_cast<int64_t>(rows) * (band + 1) / bands);
            const int xa = g.colBegin + static_cast<int>(static_cast<int64_t>(width) * strip / strips);
            const int xb = g.colBegin + static_cast<int>(static_cast<int64_t>(width) * (strip + 1) / strips);
            if (narrow)
                MedianBinsTile<TD, TS>(g, d, s, out, in, ya, yb, xa, xb, low);
            else if (vector)
                MedianStripTile<TD, TS>(g, d, s, out, in, ya, yb, xa, xb, low, static_cast<int>(bins - 1));
            else
                MedianTile<TD, TS>(g, d, s, out, in, ya, yb, xa, xb, low, shift);
        }
    });
}

// The exact middle of 3 x 3 integer windows: each source column of the window sorted once, then
// the middle of the largest low, the middle of the middles and the smallest high. Unit: samples
// of both planes side by side (one channel), so the loops vectorise.
template <class TD, class TS, bool Unit>
void Median3x3Rows(const Geometry& g, const CPlane& d, const CPlane& s, BYTE* out, const BYTE* in, int y0,
                   int y1)
{
    const int64_t sx = Unit ? static_cast<int64_t>(sizeof(TS)) : s.xStep;
    const int64_t dx = Unit ? static_cast<int64_t>(sizeof(TD)) : d.xStep;
    const int64_t ys = s.yStep;
    const int cols = g.colEnd - g.colBegin + 2;
    std::vector<TS> lo(static_cast<size_t>(std::max(cols, 0))), mid(lo.size()), hi(lo.size());
    auto med3 = [](TS a, TS b, TS c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); };
    for (int y = y0; y < y1; ++y) {
        BYTE* row = out + y * d.yStep;
        if (BorderRow<TD>(g, row, d.xStep, y))
            continue;
        const BYTE* top = in + static_cast<int64_t>(y - 1) * ys + static_cast<int64_t>(g.colBegin - 1) * sx;
        TS* l3 = lo.data();
        TS* m3 = mid.data();
        TS* h3 = hi.data();
        for (int i = 0; i < cols; ++i) {
            const BYTE* p = top + i * sx;
            const TS a = Load<TS>(p), b = Load<TS>(p + ys), c = Load<TS>(p + 2 * ys);
            const TS t = std::min(a, b), u = std::max(a, b);
            l3[i] = std::min(t, c);
            m3[i] = std::max(t, std::min(u, c));
            h3[i] = std::max(u, c);
        }
        BYTE* o = row + g.colBegin * dx;
        for (int i = 0; i + 2 < cols; ++i) {
            const TS l = std::max(std::max(l3[i], l3[i + 1]), l3[i + 2]);
            const TS m = med3(m3[i], m3[i + 1], m3[i + 2]);
            const TS h = std::min(std::min(h3[i], h3[i + 1]), h3[i + 2]);
            Put<TD>(o + i * dx, WrappedSample<TD>(med3(l, m, h)));
        }
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define LW_MEDIAN3_AVX2 1
#define LW_AVX2 __attribute__((target("avx2,fma,bmi2")))
#define LW_AVX2_INLINE __attribute__((target("avx2,fma,bmi2"), always_inline)) inline

LW_AVX2_INLINE __m256i Load256(const BYTE* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Smallest and largest of 8- and 16-bit lanes of T.
template <class T> LW_AVX2_INLINE __m256i Min(__m256i a, __m256i b)
{
    if constexpr (sizeof(T) == 1)
        return std::is_signed_v<T> ? _mm256_min_epi8(a, b) : _mm256_min_epu8(a, b);
    else
        return std::is_signed_v<T> ? _mm256_min_epi16(a, b) : _mm256_min_epu16(a, b);
}
template <class T> LW_AVX2_INLINE __m256i Max(__m256i a, __m256i b)
{
    if constexpr (sizeof(T) == 1)
        return std::is_signed_v<T> ? _mm256_max_epi8(a, b) : _mm256_max_epu8(a, b);
    else
        return std::is_signed_v<T> ? _mm256_max_epi16(a, b) : _mm256_max_epu16(a, b);
}

// Median3x3Rows for 8- and 16-bit samples side by side into the same type, 32 bytes of outputs at
// a time: the same network on the window's columns (each column sorted where it is read, three
// times over), the row's last outputs as Median3x3Rows computes them.
template <class T>
LW_AVX2 void Median3x3RowsAvx2(const Geometry& g, const CPlane& d, const CPlane& s, BYTE* out, const BYTE* in,
                               int y0, int y1)
{
    constexpr int kLanes = 32 / sizeof(T);
    constexpr int64_t sx = sizeof(T);
    const int64_t ys = s.yStep;
    const int n = g.colEnd - g.colBegin;
    for (int y = y0; y < y1; ++y) {
        BYTE* row = out + y * d.yStep;
        if (BorderRow<T>(g, row, d.xStep, y))
            continue;
        const BYTE* top = in + static_cast<int64_t>(y - 1) * ys + static_cast<int64_t>(g.colBegin - 1) * sx;
        BYTE* o = row + g.colBegin * sx;
        int i = 0;
        for (; i + kLanes <= n; i += kLanes) {
            __m256i lo[3], mid[3], hi[3];
            for (int k = 0; k < 3; ++k) {
                const BYTE* p = top + (i + k) * sx;
                const __m256i a = Load256(p), b = Load256(p + ys), c = Load256(p + 2 * ys);
                const __m256i t = Min<T>(a, b), u = Max<T>(a, b);
                lo[k] = Min<T>(t, c);
                mid[k] = Max<T>(t, Min<T>(u, c));
                hi[k] = Max<T>(u, c);
            }
            const __m256i l = Max<T>(Max<T>(lo[0], lo[1]), lo[2]);
            const __m256i h = Min<T>(Min<T>(hi[0], hi[1]), hi[2]);
            const __m256i ma = Min<T>(mid[0], mid[1]), mb = Max<T>(mid[0], mid[1]);
            const __m256i m = Max<T>(ma, Min<T>(mb, mid[2]));
            const __m256i lm = Min<T>(l, m), hm = Max<T>(l, m);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + i * sx), Max<T>(lm, Min<T>(hm, h)));
        }
        auto sorted = [&](int k, T& l, T& m, T& h) {
            const BYTE* p = top + k * sx;
            const T a = Load<T>(p), b = Load<T>(p + ys), c = Load<T>(p + 2 * ys);
            const T t = std::min(a, b), u = std::max(a, b);
            l = std::min(t, c);
            m = std::max(t, std::min(u, c));
            h = std::max(u, c);
        };
        auto med3 = [](T a, T b, T c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); };
        for (; i < n; ++i) {
            T l[3], m[3], h[3];
            for (int k = 0; k < 3; ++k)
                sorted(i + k, l[k], m[k], h[k]);
            const T lx = std::max(std::max(l[0], l[1]), l[2]);
            const T mx = med3(m[0], m[1], m[2]);
            const T hx = std::min(std::min(h[0], h[1]), h[2]);
            Put<T>(o + i * sx, med3(lx, mx, hx));
        }
    }
}
#endif

// The plane's lowest and highest sample, in bands of rows on the pool.
template <class TS> std::pair<int64_t, int64_t> Extremes(const CPlane& s, const BYTE* in)
{
    constexpr int kBands = 64;
    const int bands = std::max(1, std::min(kBands, s.height));
    std::array<std::pair<TS, TS>, kBands> found;
    lw::ParallelFor(static_cast<size_t>(bands), [&](size_t b0, size_t b1) {
        for (size_t b = b0; b < b1; ++b) {
            const int y0 = static_cast<int>(static_cast<int64_t>(s.height) * b / bands);
            const int y1 = static_cast<int>(static_cast<int64_t>(s.height) * (b + 1) / bands);
            TS lo = Load<TS>(in + y0 * s.yStep), hi = lo;
            lw::SampleBlock rows = lw::SampleBlock::Rows(const_cast<BYTE*>(in + y0 * s.yStep), sizeof(TS),
                                                         s.width, s.xStep, y1 - y0, s.yStep);
            lw::WalkLines(rows, 1, [&](const lw::SampleLine& line) {
                WithUnitStep<sizeof(TS)>(line.step, [&](auto step) {
                    for (int64_t i = 0; i < line.count; ++i) {
                        const TS v = Load<TS>(line.data + i * step);
                        lo = std::min(lo, v);
                        hi = std::max(hi, v);
                    }
                });
            });
            found[b] = {lo, hi};
        }
    });
    int64_t low = found[0].first, high = found[0].second;
    for (int b = 1; b < bands; ++b) {
        low = std::min<int64_t>(low, found[static_cast<size_t>(b)].first);
        high = std::max<int64_t>(high, found[static_cast<size_t>(b)].second);
    }
    return {low, high};
}

// Samples the selection networks of MedianNetworks.h take (their side by side is checked per plane).
template <class TD, class TS>
constexpr bool kNetworkTypes = std::is_same_v<TD, TS>&& std::is_integral_v<TS> && sizeof(TS) <= 2;

template <class TD, class TS, bool List>
void Median(CFilterHost* host, CLumwiseDoc* src, CLumwiseDoc* dst, int w, int h)
{
    auto planes = [&](const CPlane& d, const CPlane& s) {
        const Geometry g(d, s, std::min(w, s.width), std::min(h, s.height));
        const bool odd = (static_cast<int64_t>(g.kw) * g.kh) % 2 == 1;
        const bool network = !List && kNetworkTypes<TD, TS> && MedianNetworkFits(g.kw, g.kh) &&
                             MedianNetworkPathAllowed() && s.xStep == sizeof(TS) && d.xStep == sizeof(TD);
        ForEachChannel(d, s, [&](int c, int C, BYTE* out, const BYTE* in) {
            int64_t low = 0, high = -1;
            if constexpr (!List && std::is_integral_v<TS>) {
                // The histogram's range; 3 x 3 windows and the networks need none.
                if (odd && !(g.kw == 3 && g.kh == 3) && !network && g.rowBegin < g.rowEnd &&
                    g.colBegin < g.colEnd) {
                    const auto [lo, hi] = Extremes<TS>(s, in);
                    low = lo;
                    high = hi;
                }
            }
            const int64_t bins = high - low + 1;
            const int64_t area = static_cast<int64_t>(g.kw) * g.kh;
            // The tiles of byte-counted column histograms; they cut the rows themselves.
            const bool tiled = bins > 0 && bins <= kCoarse * kCoarse && g.kh <= 255 && area <= 65535;
            int shift = 0;
            while (((bins - 1) >> shift) >= kCoarse)
                ++shift;
            // The column histograms start each band with the window's height of rows.
            const size_t grain = tiled      ? std::numeric_limits<size_t>::max()
                                 : bins > 0 ? static_cast<size_t>(2 * g.kh)
                                            : 1;
            DriveRows(
                host, src, dst, g, c, C, 0,
                [&](int y0, int y1) {
                    if constexpr (!List && kNetworkTypes<TD, TS>)
                        if (network) {
                            MedianNetworkRows<TS>(g, d, s, out, in, y0, y1);
                            return;
                        }
                    if constexpr (!List && std::is_integral_v<TS>)
                        if (g.kw == 3 && g.kh == 3) {
#ifdef LW_MEDIAN3_AVX2
                            if constexpr (std::is_same_v<TD, TS> && sizeof(TS) <= 2)
                                if (s.xStep == sizeof(TS) && d.xStep == sizeof(TD) && lw::Avx2Allowed()) {
                                    Median3x3RowsAvx2<TS>(g, d, s, out, in, y0, y1);
                                    return;
                                }
#endif
                            if (s.xStep == sizeof(TS) && d.xStep == sizeof(TD))
                                Median3x3Rows<TD, TS, true>(g, d, s, out, in, y0, y1);
                            else
                                Median3x3Rows<TD, TS, false>(g, d, s, out, in, y0, y1);
                            return;
                        }
                    if constexpr (!List && std::is_integral_v<TS>)
                        if (tiled) {
                            TiledRows<TD, TS>(g, d, s, out, in, y0, y1, low, bins, shift);
                            return;
                        }
                    if (bins > 0 && bins <= kMaxBins) {
                        if (!ColumnHistogramRows<TD, TS>(g, d, s, out, in, y0, y1, low, bins))
                            HistogramRows<TD, TS>(g, d, s, out, in, y0, y1, low, bins);
                    } else
                        ListRows<TD, TS>(g, d, s, out, in, y0, y1);
                },
                grain);
        });
    };
    // The 3 x 3 median and the networks take about as long as the copy of a separate output would:
    // they write the destination directly where they may.
    WithPlanes(host, src, dst, planes,
               (w == 3 && h == 3) || (!List && kNetworkTypes<TD, TS> && MedianNetworkFits(w, h)));
}

template <class TD, class TS> struct MedianT {
    static void Run(CFilterHost* host, CLumwiseDoc* src, CLumwiseDoc* dst, int w, int h)
    {
        Median<TD, TS, false>(host, src, dst, w, h);
    }
};
template <class TD, class TS> struct MedianListT {
    static void Run(CFilterHost* host, CLumwiseDoc* src, CLumwiseDoc* dst, int w, int h)
    {
        Median<TD, TS, true>(host, src, dst, w, h);
    }
};

constexpr auto kMedianTable = MakeTable<MedianT, CFilterHost*, CLumwiseDoc*, CLumwiseDoc*, int, int>();
constexpr auto kMedianListTable =
    MakeTable<MedianListT, CFilterHost*, CLumwiseDoc*, CLumwiseDoc*, int, int>();

} // namespace

const BoxRoutines& MedianTable()
{
    return kMedianTable;
}

const BoxRoutines& MedianListTable()
{
    return kMedianListTable;
}

IMPLEMENT_DYNCREATE(CMedian, CFilter)

CMedian::CMedian(CFilterHost* page) : CFilter(page)
{
}

void CMedian::BuildKernel(CIndex&)
{
}

void CMedian::Run()
{
    CLumwiseDoc* src = m_pPage->GetSource();
    CLumwiseDoc* dst = m_pPage->GetDestination();
    CIndex region = RequestedRegion();
    if (region[2] == 1 && region[3] == 1) {
        // A 1 x 1 window would copy the image: the window becomes 3 x 1.
        if (src->m_aSize[2] < 3)
            return;
        m_pPage->SetSizeX(3.0);
        region[2] = 3;
    }
    MedianTable()(dst->m_nDataType, src->m_nDataType, m_pPage, src, dst, region[2], region[3]);
}
