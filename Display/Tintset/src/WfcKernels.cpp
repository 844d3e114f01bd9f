// The weighted false-colour kernel template and its dispatch.

#include "WfcKernels.h"

#include "PixelTypes.h"
#include "PixelWalk.h"
#include "win32/threadpool.h"

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>
#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace lw::tintset
{
namespace
{

// The test is written as a negation so that NaN, for which no comparison holds, also gives 0.
// Limiting before the cast matters because converting a double that does not fit an int is
// undefined. So 30.9 gives 30 and 1e300 gives 31.
inline int LevelOf(double x)
{
    if (!(x > 0))
        return 0;
    return x >= 31 ? 31 : static_cast<int>(x);
}

// Copying the bytes lets a sample lie at an address that is not aligned for T.
template <class T> inline T ReadSample(const unsigned char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline unsigned char Saturated(unsigned sum)
{
    return static_cast<unsigned char>(sum > 255 ? 255 : sum);
}

// One channel's level per sample times a factor (32 for the colour channel, 1 for the intensity
// channel), so that a table entry's index is the sum of the two; for elements of 8 or 16 bits by
// bit pattern.
template <class T> class Levels
{
  public:
    // One entry for each bit pattern is affordable only for small integers: 256 entries for 8
    // bits, 65536 for 16. The inner conditional below puts int in place of other types because
    // make_unsigned_t does not accept floating types.
    static constexpr bool kTabled = std::is_integral_v<T> && sizeof(T) <= 2;
    using U = std::conditional_t<kTabled, std::make_unsigned_t<std::conditional_t<kTabled, T, int>>, T>;

    Levels(double slope, double offset, int factor) : m_slope(slope), m_offset(offset), m_factor(factor)
    {
        if constexpr (kTabled) {
            m_byPattern.resize(size_t(1) << (8 * sizeof(T)));
            ParallelFor(
                m_byPattern.size(),
                [&](size_t begin, size_t end) {
                    // The pattern goes through U back to T, so for int8_t the entry 0xFF holds the
                    // level of -1. Each range writes just its own entries, so the threads need no
                    // lock.
                    for (size_t p = begin; p < end; ++p)
                        m_byPattern[p] = uint16_t(Compute(static_cast<T>(static_cast<U>(p))));
                },
                4096);
        }
    }
    int At(const unsigned char* sample) const
    {
        const T v = ReadSample<T>(sample);
        if constexpr (kTabled)
            return m_byPattern[static_cast<U>(v)];
        else
            return Compute(v);
    }

  private:
    // The largest result is 31 * 32 = 992, which fits the uint16_t table. With an intensity level
    // of 31 the sum is 1023, the last entry of the 32 x 32 table.
    int Compute(T v) const { return LevelOf(static_cast<double>(v) * m_slope + m_offset) * m_factor; }
    double m_slope, m_offset;
    int m_factor;
    std::vector<uint16_t> m_byPattern;
};

// Adds entry(x) into n pixels pixelStep bytes apart with saturation; the fourth byte of 4-byte
// pixels is left alone.
template <class E> inline void AddEntries(unsigned char* dst, std::ptrdiff_t pixelStep, LONG n, E&& entry)
{
    // Both loops share x and dst: the vector loop leaves them at the first pixel it has not
    // handled, and the scalar loop finishes the remaining 0 to 3 pixels, or the whole row for
    // other pixel sizes.
    LONG x = 0;
#if defined(__SSE2__) && defined(__x86_64__)
    if (pixelStep == 4)
        for (; x + 4 <= n; x += 4, dst += 16) {
            // The entries have a zero top byte, so the saturating add over all 16 bytes leaves the
            // fourth byte of each pixel as it was.
            const __m128i e =
                _mm_setr_epi32(int(entry(x)), int(entry(x + 1)), int(entry(x + 2)), int(entry(x + 3)));
            __m128i* p = reinterpret_cast<__m128i*>(dst);
            _mm_storeu_si128(p, _mm_adds_epu8(_mm_loadu_si128(p), e));
        }
#endif
    for (; x < n; ++x, dst += pixelStep) {
        const uint32_t e = entry(x);
        dst[0] = Saturated(dst[0] + (e & 0xFF));
        dst[1] = Saturated(dst[1] + ((e >> 8) & 0xFF));
        dst[2] = Saturated(dst[2] + ((e >> 16) & 0xFF));
    }
}

// Both channels are turned into levels with the same element type T, so the caller must have
// chosen T from the data. The sum of the two levels indexes the packed table.
template <class T> void DrawT(const WfcDraw& d)
{
    const sAddToBitmapArgs& a = *d.args;
    const Levels<T> colour(d.colourSlope, d.colourOffset, 32),
        intensity(d.intensitySlope, d.intensityOffset, 1);
    // Blue goes into the low byte, so that on a little-endian processor the entry has the byte
    // order of the bitmap's pixels and can be added as it is.
    uint32_t packed[32 * 32];
    for (int k = 0; k < 32 * 32; ++k)
        packed[k] =
            d.table[k].rgbBlue | (uint32_t(d.table[k].rgbGreen) << 8) | (uint32_t(d.table[k].rgbRed) << 16);

    const LONG bw = a.bmiBitsSize[2], bh = a.bmiBitsSize[3];
    const LONG dw = a.dataSize[2], dh = a.dataSize[3];
    const std::ptrdiff_t sampleStep = a.dataIncr[1], rowStep = a.dataIncr[2];
    const std::ptrdiff_t pixelStep = a.bmiBitsIncr[1];
    const unsigned char* colourPlane = a.pData + std::ptrdiff_t(d.colourChannel) * a.dataIncr[0];
    const unsigned char* intensityPlane = a.pData + std::ptrdiff_t(d.intensityChannel) * a.dataIncr[0];
    const bool equal = bw == dw && bh == dh;
    std::vector<std::ptrdiff_t> columns;
    if (!equal) {
        columns.resize(static_cast<size_t>(bw));
        // The product is formed in 64 bits and rounded down. With 301 samples on 150 pixels, x =
        // 149 reads sample 149 * 301 / 150 = 298, and the result stays below dw because x stays
        // below bw.
        for (LONG x = 0; x < bw; ++x)
            columns[size_t(x)] = std::ptrdiff_t(int64_t(x) * dw / bw) * sampleStep;
    }

    ParallelFor(
        size_t(bh),
        [&](size_t y0, size_t y1) {
            SampleBlock rows = SampleBlock::Rows(a.pBmiBits + std::ptrdiff_t(y0) * a.bmiBitsIncr[2], 3, bw,
                                                 pixelStep, int64_t(y1 - y0), a.bmiBitsIncr[2]);
            // Starting the row position at y0 makes line.pos[2] a row of the whole bitmap. Without
            // it each band would take its samples from the top of the data.
            rows.first[2] = int64_t(y0);
            WalkLines(rows, 1, [&](const SampleLine& line) {
                const int64_t sy = equal ? line.pos[2] : line.pos[2] * dh / bh;
                const unsigned char* c = colourPlane + sy * rowStep;
                const unsigned char* i = intensityPlane + sy * rowStep;
                if (equal) {
                    AddEntries(line.data, pixelStep, bw, [&](LONG x) {
                        const std::ptrdiff_t at = x * sampleStep;
                        return packed[colour.At(c + at) + intensity.At(i + at)];
                    });
                } else {
                    const std::ptrdiff_t* at = columns.data();
                    AddEntries(line.data, pixelStep, bw, [&](LONG x) {
                        return packed[colour.At(c + at[x]) + intensity.At(i + at[x])];
                    });
                }
            });
        },
        8);
}

// The element type the samples are read as: an unsigned type with fewer significant bits than its
// width is read as the signed type of that width (its values stay below the sign bit).
int ReadPixelType(LONG dataType, LONG bits)
{
    // For example, a 16-bit unsigned type with 12 significant bits is read as int16_t, while with
    // 16 bits it stays uint16_t.
    return DispatchPixelType(dataType, [&]<class T>() {
        if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
            if (bits != LONG(8 * sizeof(T)))
                return kPixelTypeOf<std::make_signed_t<T>>;
        }
        return kPixelTypeOf<T>;
    });
}

} // namespace

void DrawWeightedFalseColour(const WfcDraw& d)
{
    const sAddToBitmapArgs& a = *d.args;
    DispatchPixelType(ReadPixelType(a.dataType, a.dataSize[0]), [&]<class T>() { DrawT<T>(d); });
}

} // namespace lw::tintset
