// The render kernel template and its dispatch, the cookie list, the pixel-type limits and the
// check of a render request.

#include "RenderKernels.h"
#include "RenderVector.h"

#include "PixelTypes.h"
#include "PixelWalk.h"
#include "com/objbase.h"
#include "win32/threadpool.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace lw::tintset
{
namespace
{

// The nearest level, halves to even, limited to 0..255 (NaN is 0).
inline int LevelOf(double x)
{
    if (!(x > 0))
        return 0;
    if (x >= 255)
        return 255;
    int i = static_cast<int>(x);
    double fraction = x - i; // exact below 2^52
    return fraction > 0.5 ? i + 1 : fraction < 0.5 ? i : i + (i & 1);
}

template <class T> inline T ReadSample(const unsigned char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Colours are packed as blue | green << 8 | red << 16 with a fourth byte of 0, and added byte by
// byte with saturation: for non-negative colours, saturating after every add equals saturating the
// sum, so a row's channels are summed first and added into the bitmap once.
inline uint32_t Packed(const RGBQUAD& c)
{
    return c.rgbBlue | (uint32_t(c.rgbGreen) << 8) | (uint32_t(c.rgbRed) << 16);
}

constexpr uint32_t kWhite = 0xFFFFFF;

inline unsigned char Saturated(unsigned sum)
{
    return static_cast<unsigned char>(sum > 255 ? 255 : sum);
}

inline uint32_t AddSaturated(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    for (int k = 0; k < 24; k += 8)
        out |= uint32_t(Saturated(((a >> k) & 0xFF) + ((b >> k) & 0xFF))) << k;
    return out;
}

#if defined(__SSE2__) && defined(__x86_64__)
template <class C> inline __m128i FourColours(C& colourOf, LONG x)
{
    return _mm_setr_epi32(int(colourOf(x)), int(colourOf(x + 1)), int(colourOf(x + 2)), int(colourOf(x + 3)));
}

// Adds four packed sums into four 3-byte pixels.
inline void AddToPixels3(unsigned char* dst, __m128i sums)
{
    alignas(16) uint32_t p[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(p), sums);
    const uint64_t low = p[0] | (uint64_t(p[1]) << 24) | (uint64_t(p[2]) << 48);
    const uint32_t high = (p[2] >> 16) | (p[3] << 8);
    uint64_t pixelsLow;
    uint32_t pixelsHigh;
    std::memcpy(&pixelsLow, dst, 8);
    std::memcpy(&pixelsHigh, dst + 8, 4);
    const __m128i out = _mm_adds_epu8(
        _mm_unpacklo_epi64(_mm_cvtsi64_si128(int64_t(pixelsLow)), _mm_cvtsi32_si128(int(pixelsHigh))),
        _mm_unpacklo_epi64(_mm_cvtsi64_si128(int64_t(low)), _mm_cvtsi32_si128(int(high))));
    pixelsLow = uint64_t(_mm_cvtsi128_si64(out));
    pixelsHigh = uint32_t(_mm_cvtsi128_si32(_mm_unpackhi_epi64(out, out)));
    std::memcpy(dst, &pixelsLow, 8);
    std::memcpy(dst + 8, &pixelsHigh, 4);
}
#endif

// sums[x] = colourOf(x) (Add: sums[x] += colourOf(x)) for x < n, four pixels at a time.
template <bool Add, class C> inline void PutColours(uint32_t* sums, LONG n, C&& colourOf)
{
    LONG x = 0;
#if defined(__SSE2__) && defined(__x86_64__)
    for (; x + 4 <= n; x += 4) {
        __m128i* at = reinterpret_cast<__m128i*>(sums + x);
        const __m128i c = FourColours(colourOf, x);
        _mm_storeu_si128(at, Add ? _mm_adds_epu8(_mm_loadu_si128(at), c) : c);
    }
#endif
    for (; x < n; ++x)
        sums[x] = Add ? AddSaturated(sums[x], colourOf(x)) : colourOf(x);
}

// Adds the row's sums (when there are any) and colourOf(x) into n pixels pixelStep bytes apart, in
// one pass; the fourth byte of 4-byte pixels is left alone.
template <class C>
inline void AddColoursToPixels(const uint32_t* sums, unsigned char* dst, std::ptrdiff_t pixelStep, LONG n,
                               C&& colourOf)
{
    LONG x = 0;
#if defined(__SSE2__) && defined(__x86_64__)
    auto four = [&](LONG at) {
        const __m128i c = FourColours(colourOf, at);
        return sums ? _mm_adds_epu8(c, _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + at))) : c;
    };
    if (pixelStep == 4) {
        // The last pixel's fourth byte may lie beyond the bitmap's memory: it is left to the loop
        // below.
        for (; x + 4 < n; x += 4, dst += 16) {
            __m128i* at = reinterpret_cast<__m128i*>(dst);
            _mm_storeu_si128(at, _mm_adds_epu8(_mm_loadu_si128(at), four(x)));
        }
    } else if (pixelStep == 3) {
        for (; x + 4 <= n; x += 4, dst += 12)
            AddToPixels3(dst, four(x));
    }
#endif
    for (; x < n; ++x, dst += pixelStep) {
        const uint32_t s = sums ? AddSaturated(sums[x], colourOf(x)) : colourOf(x);
        dst[0] = Saturated(dst[0] + (s & 0xFF));
        dst[1] = Saturated(dst[1] + ((s >> 8) & 0xFF));
        dst[2] = Saturated(dst[2] + ((s >> 16) & 0xFF));
    }
}

// Adds the colours of every channel's sample x, looked up in its table by bit pattern, into n
// pixels pixelStep bytes apart: per four pixels the channels are summed in one register and added
// into the bitmap once. offset(x) is the byte offset of sample x in each channel's row. Count: the
// number of channels when it is known here (so the tables and rows stay in registers), else 0.
template <class T, size_t Count, class Offset>
void AddTabledRowOf(const uint32_t* const* tables, const unsigned char* const* rows, size_t count,
                    unsigned char* dst, std::ptrdiff_t pixelStep, LONG n, Offset& offset)
{
    using U = std::make_unsigned_t<T>;
    constexpr size_t kHeld = Count ? Count : 1;
    const uint32_t* heldTables[kHeld];
    const unsigned char* heldRows[kHeld];
    if constexpr (Count != 0) {
        for (size_t i = 0; i < Count; ++i) {
            heldTables[i] = tables[i];
            heldRows[i] = rows[i];
        }
        tables = heldTables;
        rows = heldRows;
        count = Count;
    }
    // Inlined by force: called a dozen times per four pixels, the compiler would keep it a call.
    auto colour = [&](size_t i, LONG x) __attribute__((always_inline))
    {
        return tables[i][static_cast<U>(ReadSample<T>(rows[i] + offset(x)))];
    };
    const size_t channels = Count ? Count : count;
    LONG x = 0;
#if defined(__SSE2__) && defined(__x86_64__)
    auto four = [&](LONG at) __attribute__((always_inline))
    {
        auto fourOf = [&](size_t i) __attribute__((always_inline))
        {
            return _mm_setr_epi32(int(colour(i, at)), int(colour(i, at + 1)), int(colour(i, at + 2)),
                                  int(colour(i, at + 3)));
        };
        __m128i sum = fourOf(0);
        for (size_t i = 1; i < channels; ++i)
            sum = _mm_adds_epu8(sum, fourOf(i));
        return sum;
    };
    if (pixelStep == 4) {
        // The last pixel's fourth byte may lie beyond the bitmap's memory: it is left to the loop
        // below.
        for (; x + 4 < n; x += 4, dst += 16) {
            __m128i* at = reinterpret_cast<__m128i*>(dst);
            _mm_storeu_si128(at, _mm_adds_epu8(_mm_loadu_si128(at), four(x)));
        }
    } else if (pixelStep == 3) {
        for (; x + 4 <= n; x += 4, dst += 12)
            AddToPixels3(dst, four(x));
    }
#endif
    for (; x < n; ++x, dst += pixelStep) {
        uint32_t s = colour(0, x);
        for (size_t i = 1; i < channels; ++i)
            s = AddSaturated(s, colour(i, x));
        dst[0] = Saturated(dst[0] + (s & 0xFF));
        dst[1] = Saturated(dst[1] + ((s >> 8) & 0xFF));
        dst[2] = Saturated(dst[2] + ((s >> 16) & 0xFF));
    }
}

template <class T, class Offset>
void AddTabledRow(const uint32_t* const* tables, const unsigned char* const* rows, size_t count,
                  unsigned char* dst, std::ptrdiff_t pixelStep, LONG n, Offset&& offset)
{
    if (count == 1)
        AddTabledRowOf<T, 1>(tables, rows, count, dst, pixelStep, n, offset);
    else
        AddTabledRowOf<T, 0>(tables, rows, count, dst, pixelStep, n, offset);
}

// A table's memory, kept for the thread's next render when released: a new 256 KiB block would be
// mapped and zeroed by the system every time. Not cleared: every entry is filled.
class TableBuffer
{
  public:
    TableBuffer() = default;
    TableBuffer(TableBuffer&& other) noexcept : m_p(std::move(other.m_p)), m_size(other.m_size) {}
    TableBuffer& operator=(TableBuffer&& other) noexcept
    {
        Release();
        m_p = std::move(other.m_p);
        m_size = other.m_size;
        return *this;
    }
    ~TableBuffer() { Release(); }

    static TableBuffer Take(size_t size)
    {
        TableBuffer b;
        b.m_size = size;
        Blocks& spare = Spare();
        for (auto it = spare.begin(); it != spare.end(); ++it)
            if (it->first == size) {
                b.m_p = std::move(it->second);
                spare.erase(it);
                return b;
            }
        b.m_p.reset(new uint32_t[size]);
        return b;
    }
    uint32_t* get() const { return m_p.get(); }
    explicit operator bool() const { return m_p != nullptr; }
    bool operator!=(std::nullptr_t) const { return m_p != nullptr; }
    uint32_t& operator[](size_t i) const { return m_p[i]; }

  private:
    using Blocks = std::vector<std::pair<size_t, std::unique_ptr<uint32_t[]>>>;
    // The few blocks the thread's last renders released (three channels' worth).
    static Blocks& Spare()
    {
        thread_local Blocks spare;
        return spare;
    }
    void Release()
    {
        if (m_p && Spare().size() < 3)
            Spare().emplace_back(m_size, std::move(m_p));
        m_p.reset();
    }

    std::unique_ptr<uint32_t[]> m_p;
    size_t m_size = 0;
};

// One channel of one render: its colours by level, and for data of 8 or 16 bits (when the picture
// repays it) the colour of every bit pattern, so a sample costs one look-up.
template <class T> class ChannelKernel
{
  public:
    explicit ChannelKernel(const ChannelDraw& d)
        : m_d(d), m_a(*d.args), m_limit(m_a.dataLimit), m_lower(m_a.lDataLowerLimit)
    {
        for (int i = 0; i < 257; ++i)
            m_colours[i] = Packed(d.colours[i]);
        if constexpr (kTabled) {
            const int64_t pixels = int64_t(m_a.bmiBitsSize[2]) * m_a.bmiBitsSize[3];
            if (pixels >= int64_t(kPatterns / 4) && !m_d.darkLevel)
                m_byPattern = TableBuffer::Take(kPatterns);
        }
    }

    // The bit patterns of a table (0: the element type has none), and whether this channel has one.
    static constexpr size_t kPatterns =
        std::is_integral_v<T> && sizeof(T) <= 2 ? size_t(1) << (8 * sizeof(T)) : 0;
    bool Tabled() const { return m_byPattern != nullptr; }
    const uint32_t* Table() const { return m_byPattern.get(); }
    // The line's runs of one level below the overload limit (none when the line is not finite):
    // with a finite slope and offset the level is a rounded monotone line of the value, so it
    // changes at most 255 times there.
    void FindRuns()
    {
        if constexpr (kTabled) {
            if (m_byPattern && std::isfinite(m_d.slope) && std::isfinite(m_d.offset))
                FindRuns(kLowest, Split() - 1);
        }
    }
    // Fills the table (after FindRuns) run by run, and from the overload limit on.
    void FillTable()
    {
        if constexpr (kTabled) {
            if (!m_byPattern || m_filled)
                return;
            m_filled = true;
            if (!std::isfinite(m_d.slope) || !std::isfinite(m_d.offset)) {
                for (int64_t v = kLowest; v <= kHighest; ++v)
                    m_byPattern[static_cast<U>(static_cast<T>(v))] = ColourOf(static_cast<T>(v));
                return;
            }
            for (const vec::Run& run : m_runs)
                FillValues(run.first, run.last, m_colours[run.level]);
            if (Split() <= kHighest)
                FillValues(Split(), kHighest, m_colours[256]);
        }
    }

    // Calls f(colourOf) where colourOf(x) is the colour of sample x of a row: src stepping by
    // sampleStep, or taken at the offsets columns.
    template <class F>
    void WithColours(const unsigned char* src, const std::ptrdiff_t* columns, std::ptrdiff_t sampleStep,
                     F&& f) const
    {
        if (columns)
            WithSamples([&](LONG x) { return src + columns[x]; }, f);
        else
            WithSamples([&](LONG x) { return src + x * sampleStep; }, f);
    }

    const unsigned char* Plane() const { return m_a.pData + std::ptrdiff_t(m_d.channel) * m_a.dataIncr[0]; }

    // The channel in the vector path's form, when that form gives its table's colours for every bit
    // pattern (after FindRuns).
    bool VectorForm(vec::Channel& c)
    {
        if constexpr (kTabled && sizeof(T) == 1) {
            // 256 colours by bit pattern, from the table.
            FillTable();
            if (Tabled())
                vec::MakePatternChannel(c, Table());
            return Tabled();
        } else if constexpr (kTabled) {
            return Tabled() && vec::MakeChannel(c, m_d.slope, m_d.offset, m_colours, m_d.overload, m_limit) &&
                   vec::Reproduces<T>(c, m_runs.data(), m_runs.size());
        }
        (void)c;
        return false;
    }

  private:
    template <class At, class F> void WithSamples(At at, F& f) const
    {
        if constexpr (kTabled) {
            if (m_byPattern) {
                const uint32_t* table = m_byPattern.get();
                // Inlined by force into the four-pixel loops, which the compiler would leave as calls.
                f([&](LONG x)
                      __attribute__((always_inline)) { return table[static_cast<U>(ReadSample<T>(at(x)))]; });
                return;
            }
        }
        if (kInteger && m_d.darkLevel) {
            f([&](LONG x) {
                const unsigned char* sample = at(x);
                const T v = ReadSample<T>(sample);
                return AllDark(sample, v) ? kWhite : ColourOf(v);
            });
            return;
        }
        f([&](LONG x) { return ColourOf(ReadSample<T>(at(x))); });
    }

    static constexpr bool kInteger = std::is_integral_v<T>;
    static constexpr bool kTabled = kPatterns != 0;
    using U = std::conditional_t<kInteger, std::make_unsigned_t<std::conditional_t<kInteger, T, int>>, T>;

    static constexpr int64_t kLowest = kTabled ? int64_t(std::numeric_limits<T>::min()) : 0;
    static constexpr int64_t kHighest = kTabled ? int64_t(std::numeric_limits<T>::max()) : 0;
    // The first value of the overload colour (kHighest + 1: none).
    int64_t Split() const { return m_d.overload ? std::clamp(m_limit, kLowest, kHighest + 1) : kHighest + 1; }

    // The runs of one level over the values first..last, where the level is monotone. A run's end
    // is searched from where the line leaves its level (mostly right or one off), going out in
    // doubling steps and then halving.
    void FindRuns(int64_t first, int64_t last)
    {
        for (int64_t v = first; v <= last;) {
            const int index = IndexOf(static_cast<T>(v));
            auto in = [&](int64_t m) { return IndexOf(static_cast<T>(m)) == index; };
            int64_t guess = last;
            if (index < 256 && m_d.slope != 0) {
                const double edge = (index + (m_d.slope > 0 ? 0.5 : -0.5) - m_d.offset) / m_d.slope;
                if (edge > double(v) && edge < double(last))
                    guess = int64_t(std::floor(edge));
                else if (!(edge >= double(last)))
                    guess = v;
            }
            int64_t a, b; // in(a), and b is past the run (or last + 1)
            if (in(guess)) {
                a = guess;
                b = last + 1;
                for (int64_t step = 1; a + step <= last; step *= 2) {
                    if (!in(a + step)) {
                        b = a + step;
                        break;
                    }
                    a += step;
                }
            } else {
                b = guess;
                a = v;
                for (int64_t step = 1; b - step > v; step *= 2) {
                    if (in(b - step)) {
                        a = b - step;
                        break;
                    }
                    b -= step;
                }
            }
            while (b - a > 1) {
                const int64_t m = a + (b - a) / 2;
                (in(m) ? a : b) = m;
            }
            m_runs.push_back({int32_t(v), int32_t(a), index});
            v = a + 1;
        }
    }

    // table[bit pattern of v] = colour for the values first..last, in stretches of consecutive
    // patterns (negative values of a signed type lie above the others).
    void FillValues(int64_t first, int64_t last, uint32_t colour)
    {
        if (first < 0 && last >= 0) {
            FillValues(first, -1, colour);
            first = 0;
        }
        std::fill_n(m_byPattern.get() + static_cast<U>(static_cast<T>(first)), size_t(last - first + 1),
                    colour);
    }

    int IndexOf(T v) const
    {
        if constexpr (kInteger) {
            if (m_d.overload && int64_t(v) >= m_limit)
                return 256;
        }
        return LevelOf(static_cast<double>(v) * m_d.slope + m_d.offset);
    }
    uint32_t ColourOf(T v) const { return m_colours[IndexOf(v)]; }

    bool AllDark(const unsigned char* sample, T v) const
    {
        if (int64_t(v) > m_lower)
            return false;
        for (LONG k = 1; k <= m_d.channel; ++k)
            if (int64_t(ReadSample<T>(sample - std::ptrdiff_t(k) * m_a.dataIncr[0])) > m_lower)
                return false;
        return true;
    }

    const ChannelDraw& m_d;
    const sAddToBitmapArgs& m_a;
    int64_t m_limit;
    int64_t m_lower;
    uint32_t m_colours[257];
    TableBuffer m_byPattern; // colours by bit pattern
    bool m_filled = false;
    std::vector<vec::Run> m_runs; // the runs of one level below the overload limit
};

// Bands of rows on the thread pool; in a band row by row, every channel in order into the same row,
// so a row stays in the cache while the channels are added. Every row is drawn the same whichever
// band holds it, so the picture does not depend on the number of threads.
template <class T> void DrawChannelsT(const ChannelDraw* draws, size_t count)
{
    std::vector<ChannelKernel<T>> kernels;
    kernels.reserve(count);
    for (size_t i = 0; i < count; ++i)
        kernels.emplace_back(draws[i]);
    // The runs of the lines first; a channel without a table has none.
    for (ChannelKernel<T>& k : kernels)
        k.FindRuns();
    const bool allTabled =
        std::all_of(kernels.begin(), kernels.end(), [](const ChannelKernel<T>& k) { return k.Tabled(); });

    const sAddToBitmapArgs& a = *draws[0].args;
    const LONG bw = a.bmiBitsSize[2], bh = a.bmiBitsSize[3];
    const LONG dw = a.dataSize[2], dh = a.dataSize[3];
    const std::ptrdiff_t sampleStep = a.dataIncr[1], rowStep = a.dataIncr[2];
    const std::ptrdiff_t pixelStep = a.bmiBitsIncr[1];
    const bool equal = bw == dw && bh == dh;
    std::vector<const uint32_t*> tables;
    for (const ChannelKernel<T>& k : kernels)
        tables.push_back(k.Table());
    // The vector path draws rows of samples side by side into whole rows of 3- or 4-byte pixels
    // when every channel takes it.
    std::vector<vec::Channel> vectors;
    std::vector<const vec::Channel*> vectorOf;
    if constexpr (ChannelKernel<T>::kPatterns != 0) {
        if (allTabled && equal && sampleStep == std::ptrdiff_t(sizeof(T)) &&
            (pixelStep == 3 || pixelStep == 4) && bw >= 64 && vec::Available()) {
            vectors.resize(count);
            size_t refused = 0;
            for (size_t i = 0; i < count; ++i) {
                refused += kernels[i].VectorForm(vectors[i]) ? 0 : 1;
                vectorOf.push_back(&vectors[i]);
            }
            vec::NoteChannels(vectorOf.data(), count, refused);
            if (refused)
                vectorOf.clear();
        }
    }
    // The vector path needs no tables but the 8-bit ones it made its colours from.
    if (vectorOf.empty())
        for (ChannelKernel<T>& k : kernels)
            k.FillTable();
    std::vector<std::ptrdiff_t> columns;
    if (!equal) {
        columns.resize(static_cast<size_t>(bw));
        for (LONG x = 0; x < bw; ++x)
            columns[static_cast<size_t>(x)] = std::ptrdiff_t(int64_t(x) * dw / bw) * sampleStep;
    }
    ParallelFor(
        size_t(bh),
        [&](size_t y0, size_t y1) {
            std::vector<uint32_t> sums(allTabled && count == 1 ? 0 : static_cast<size_t>(bw));
            std::vector<const unsigned char*> rowSamples(count);
            SampleBlock rows = SampleBlock::Rows(a.pBmiBits + std::ptrdiff_t(y0) * a.bmiBitsIncr[2], 3, bw,
                                                 pixelStep, int64_t(y1 - y0), a.bmiBitsIncr[2]);
            rows.first[2] = int64_t(y0);
            int64_t lastSource = -1;
            const unsigned char* firstRow = nullptr;
            WalkLines(rows, 1, [&](const SampleLine& row) {
                const int64_t sy = equal ? row.pos[2] : row.pos[2] * dh / bh;
                if (sy == lastSource) {
                    // The first row drawn from this source row holds the same channels over the
                    // same start.
                    std::memmove(row.data, firstRow, size_t(bw - 1) * size_t(pixelStep) + 3);
                    return;
                }
                lastSource = sy;
                firstRow = row.data;
                if constexpr (ChannelKernel<T>::kPatterns != 0)
                    if (!vectorOf.empty()) {
                        for (size_t i = 0; i < count; ++i)
                            rowSamples[i] = kernels[i].Plane() + sy * rowStep;
                        vec::AddRow<T>(vectorOf.data(), rowSamples.data(), count, row.data, pixelStep, bw);
                        return;
                    }
                // One tabled channel is drawn straight into the bitmap; several keep to one pass
                // per channel below, so that one 256 KiB table at a time is being read (summing
                // them per pixel measured slower).
                if constexpr (ChannelKernel<T>::kPatterns != 0)
                    if (allTabled && count == 1) {
                        for (size_t i = 0; i < count; ++i)
                            rowSamples[i] = kernels[i].Plane() + sy * rowStep;
                        if (!equal)
                            AddTabledRow<T>(tables.data(), rowSamples.data(), count, row.data, pixelStep, bw,
                                            [&](LONG x) { return columns[size_t(x)]; });
                        else if (sampleStep == std::ptrdiff_t(sizeof(T)))
                            AddTabledRow<T>(
                                tables.data(), rowSamples.data(), count, row.data, pixelStep, bw,
                                [](LONG x) { return std::ptrdiff_t(x) * std::ptrdiff_t(sizeof(T)); });
                        else
                            AddTabledRow<T>(tables.data(), rowSamples.data(), count, row.data, pixelStep, bw,
                                            [&](LONG x) { return std::ptrdiff_t(x) * sampleStep; });
                        return;
                    }
                // The first channel sets the row's sums, the next ones add to them, the last adds
                // them and its own colours into the bitmap.
                const std::ptrdiff_t* at = equal ? nullptr : columns.data();
                for (size_t i = 0; i < count; ++i) {
                    const ChannelKernel<T>& k = kernels[i];
                    k.WithColours(k.Plane() + sy * rowStep, at, sampleStep, [&](auto&& colourOf) {
                        if (i + 1 == count)
                            AddColoursToPixels(i ? sums.data() : nullptr, row.data, pixelStep, bw, colourOf);
                        else if (i == 0)
                            PutColours<false>(sums.data(), bw, colourOf);
                        else
                            PutColours<true>(sums.data(), bw, colourOf);
                    });
                }
            });
        },
        8);
}

// The lowest and highest byte offset of n steps of step (n >= 1).
void Extent(int64_t n, int64_t step, int64_t& low, int64_t& high)
{
    int64_t last = (n - 1) * step;
    if (last < 0)
        low += last;
    else
        high += last;
}

// The pixel type the samples are read as (see DrawChannels).
int RenderedPixelType(LONG dataType, LONG bits, bool lutScheme)
{
    return DispatchPixelType(dataType, [&]<class T>() {
        if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
            if (bits != LONG(8 * sizeof(T)) && (sizeof(T) > 1 || lutScheme))
                return kPixelTypeOf<std::make_signed_t<T>>;
        }
        return kPixelTypeOf<T>;
    });
}

} // namespace

void DrawChannels(const ChannelDraw* draws, size_t count, bool lutScheme)
{
    if (count == 0)
        return;
    const sAddToBitmapArgs& a = *draws[0].args;
    DispatchPixelType(RenderedPixelType(a.dataType, a.dataSize[0], lutScheme),
                      [&]<class T>() { DrawChannelsT<T>(draws, count); });
}

} // namespace lw::tintset

namespace lw
{

HRESULT CookieListAppend(sColorSchemeCookieList* list, const void* identity)
{
    if (!list)
        return E_POINTER;
    if (list->Count < 0 || list->size < list->Count || (list->size > 0 && !list->pCookies))
        return E_INVALIDARG;
    if (list->size <= list->Count) {
        if (list->size > std::numeric_limits<LONG>::max() - 20)
            return E_OUTOFMEMORY;
        LONG grown = list->size + 20;
        void* p = CoTaskMemRealloc(list->pCookies, size_t(grown) * sizeof(LONG_PTR));
        if (!p)
            return E_OUTOFMEMORY;
        list->pCookies = static_cast<LONG_PTR*>(p);
        list->size = grown;
    }
    list->pCookies[list->Count++] = reinterpret_cast<LONG_PTR>(identity);
    return S_OK;
}

DWORD DataLimitFromType(LONG dataType, LONG bits)
{
    LONG b = bits < 1 ? 1 : bits > 32 ? 32 : bits;
    if (IsPixelTypeIn(PixelTypes::Unsigned, dataType))
        return b >= 32 ? 0xFFFFFFFFu : DWORD((uint64_t(1) << b) - 1);
    if (IsPixelTypeIn(PixelTypes::Integer, dataType))
        return DWORD((uint64_t(1) << (b - 1)) - 1);
    return 0xFFFFFFFFu;
}

LONG DataLowerLimitFromType(LONG dataType, LONG bits)
{
    LONG b = bits < 1 ? 1 : bits > 32 ? 32 : bits;
    if (IsPixelTypeIn(PixelTypes::Unsigned, dataType))
        return 0;
    if (IsPixelTypeIn(PixelTypes::Integer, dataType))
        return LONG(-(int64_t(1) << (b - 1)));
    return std::numeric_limits<LONG>::min();
}

HRESULT CheckRenderRequest(const sAddToBitmapArgs* a)
{
    if (!a)
        return E_POINTER;
    if (!IsPixelTypeIn(PixelTypes::All, a->dataType))
        return E_INVALIDARG;
    if (const sColorSchemeCookieList* list = a->pCookies)
        if (list->Count < 0 || list->size < list->Count || (list->size > 0 && !list->pCookies))
            return E_INVALIDARG;
    const int64_t bw = a->bmiBitsSize[2], bh = a->bmiBitsSize[3];
    const int64_t channels = a->dataSize[1], dw = a->dataSize[2], dh = a->dataSize[3];
    if (bw < 0 || bh < 0 || channels < 0 || dw < 0 || dh < 0)
        return E_INVALIDARG;
    if (bw == 0 || bh == 0 || channels == 0)
        return S_FALSE; // nothing to draw
    if (dw == 0 || dh == 0)
        return E_INVALIDARG;
    if (!a->pBmiBits || !a->pData)
        return E_POINTER;
    if (!a->pStretches)
        return E_POINTER;
    // Pixels (3 bytes, or 4 in a 32-bit bitmap) and rows must not overlap, and the whole area must
    // lie in the memory named.
    const int64_t pixelStep = a->bmiBitsIncr[1];
    if (pixelStep < 3)
        return E_INVALIDARG;
    const int64_t rowBytes = (bw - 1) * pixelStep + 3, rowStep = a->bmiBitsIncr[2];
    if (bh > 1 && (rowStep < 0 ? -rowStep : rowStep) < rowBytes)
        return E_INVALIDARG;
    int64_t low = 0, high = rowBytes - 1;
    tintset::Extent(bh, rowStep, low, high);
    if (high - low + 1 > a->bmiBitsMemSize)
        return E_INVALIDARG;
    low = 0;
    high = int64_t(PixelTypeBytes(a->dataType)) - 1;
    tintset::Extent(channels, a->dataIncr[0], low, high);
    tintset::Extent(dw, a->dataIncr[1], low, high);
    tintset::Extent(dh, a->dataIncr[2], low, high);
    if (high - low + 1 > a->dataMemSize)
        return E_INVALIDARG;
    return S_OK;
}

} // namespace lw
