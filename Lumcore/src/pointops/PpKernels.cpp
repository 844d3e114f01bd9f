// The line kernels of the point operations: one template per family, one table per family, built
// from the shared pixel-type codes. Each kernel treats one whole line with fixed element types.

#include "PpKernels.h"

#include "PixelType.h"
#include "PixelWalk.h"
#include "PpOpCompilation.h"
#include "PpQuality.h"
#include "win32/vectorlevel.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#if defined(__x86_64__) && defined(__GNUC__)
#define LW_PP_VECTOR_PATH 1
#define LW_PP_VECTOR_CODE __attribute__((target("avx512f,fma")))
#include <immintrin.h>
#endif

namespace
{

std::atomic<bool> g_vectorAllowed{true};
std::atomic<bool> g_workTypeDivision{true};

// The conversion of the loads and stores: integers keep the low bits of the target's width, reals
// become integers as the filters store them (lw::Wrapped), integers become reals by their value.
template <class T, class F> inline T Convert(F v)
{
    if constexpr (std::is_integral_v<T>) {
        if constexpr (std::is_integral_v<F>)
            return static_cast<T>(v);
        else
            return lw::Wrapped<T>(static_cast<double>(v));
    } else {
        return static_cast<T>(v);
    }
}

// As Convert, but limited to T's range first (a value that is not a number gives T's minimum).
template <class T, class F> inline T ConvertSaturated(F v)
{
    const double lo = static_cast<double>(std::numeric_limits<T>::lowest());
    const double hi = static_cast<double>(std::numeric_limits<T>::max());
    if constexpr (std::is_integral_v<F> && std::is_integral_v<T>) {
        const int64_t w = static_cast<int64_t>(v);
        if constexpr (std::is_unsigned_v<F> && sizeof(F) == 8) {
            return v > static_cast<F>(std::numeric_limits<T>::max()) ? std::numeric_limits<T>::max()
                                                                     : static_cast<T>(v);
        } else {
            if (w < static_cast<int64_t>(std::numeric_limits<T>::lowest()))
                return std::numeric_limits<T>::lowest();
            if (w > static_cast<int64_t>(std::numeric_limits<T>::max()))
                return std::numeric_limits<T>::max();
            return static_cast<T>(w);
        }
    } else {
        const double d = static_cast<double>(v);
        if (!(d >= lo))
            return std::numeric_limits<T>::lowest();
        if (d >= hi)
            return std::numeric_limits<T>::max();
        return Convert<T>(d);
    }
}

template <class T> inline T Read(const BYTE* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T> inline void Write(BYTE* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// Limited to [lo, hi]; a value that is not a number gives lo. Written as selects, so that the
// contiguous loops vectorise.
inline double Limit(double r, double lo, double hi)
{
    r = r >= lo ? r : lo;
    return r <= hi ? r : hi;
}

// A document line whose elements lie as in the working line (channels of a pixel side by side).
template <class T> inline bool Interleaved(int64_t stepC, int64_t stepX, int channels)
{
    return stepC == static_cast<int64_t>(sizeof(T)) && stepX == static_cast<int64_t>(sizeof(T)) * channels;
}

// The zero test of a working element: 0, and for reals also a value that is not a number.
template <class T> inline bool IsZero(T v)
{
    if constexpr (std::is_floating_point_v<T>)
        return v == 0 || std::isnan(v);
    else
        return v == 0;
}

inline bool ChannelOn(int mask, int c)
{
    return ((static_cast<unsigned>(mask) >> (c & 31)) & 1u) != 0;
}

// Calls f(sample, work) for each sample of source 2's line and the work value beside it, channel
// by channel; Masked skips the channels the mask leaves out.
template <bool Masked, class WP, class F> inline void ForEachSource2(CPpOpCompilation* pc, WP* line, F&& f)
{
    const int nc = pc->m_nChannels;
    const int nx = pc->m_nX;
    for (int c = 0; c < nc; ++c) {
        if constexpr (Masked)
            if (!ChannelOn(pc->m_nChannelMask, c))
                continue;
        const BYTE* p = pc->m_pLine2 + c * pc->m_nStepC2;
        WP* w = line + c;
        for (int x = 0; x < nx; ++x, p += pc->m_nStepX2, w += nc)
            f(p, *w);
    }
}

// A store into D from a working element W: plain conversion, except that stores from reals into
// 32-bit integers, and every store of a widened working line, saturate; a copy's widened line (of
// integer values) keeps the low bits.
template <class D, class W> inline D Store(W w, int mode)
{
    if (mode == CPpOpCompilation::kStoreLowBits)
        return Convert<D>(w);
    if constexpr (std::is_floating_point_v<W> && std::is_integral_v<D> && sizeof(D) == 4)
        return ConvertSaturated<D>(w);
    else
        return mode == CPpOpCompilation::kStoreLimited ? ConvertSaturated<D>(w) : Convert<D>(w);
}

// --- Load and unload ---

// The contiguous loops of the kernels, also built for AVX2 (the working pieces lie in the
// first-level cache, so the width of the vectors counts).
template <class W, class S> LW_KERNEL_CLONES void LoadInterleaved(W* line, const BYTE* p, int n)
{
    for (int i = 0; i < n; ++i)
        line[i] = Convert<W>(Read<S>(p + i * sizeof(S)));
}

template <class D, class W, int Mode> LW_KERNEL_CLONES void StoreInterleaved(BYTE* p, const W* line, int n)
{
    for (int i = 0; i < n; ++i)
        Write<D>(p + i * sizeof(D), Store<D>(line[i], Mode));
}

// A float line combined with operands that float holds exactly, limited to [lo, hi].
template <class S, class Op>
LW_KERNEL_CLONES void CombineFloat(float* line, const BYTE* p, int n, float lo, float hi, Op op)
{
    for (int i = 0; i < n; ++i) {
        float r = static_cast<float>(op(line[i], static_cast<float>(Read<S>(p + i * sizeof(S))), hi));
        r = r >= lo ? r : lo;
        line[i] = r <= hi ? r : hi;
    }
}

template <class W, class S> struct LoadK {
    static void Run(CPpOpCompilation* pc)
    {
        const int nc = pc->m_nChannels;
        const int nx = pc->m_nX;
        if (nc <= 0 || nx <= 0)
            return;
        W* line = pc->WorkLine<W>();
        if (pc->m_pLine1 && Interleaved<S>(pc->m_nStepC1, pc->m_nStepX1, nc)) {
            LoadInterleaved<W, S>(line, pc->m_pLine1, nc * nx);
            return;
        }
        if (pc->m_pLine1) {
            const int64_t stepX = pc->m_nStepX1;
            for (int c = 0; c < nc; ++c) {
                const BYTE* p = pc->m_pLine1 + c * pc->m_nStepC1;
                W* w = line + c;
                for (int x = 0; x < nx; ++x, p += stepX, w += nc)
                    *w = Convert<W>(Read<S>(p));
            }
            return;
        }
        const lw::PixelRange& range = lw::GetPixelTypeRange(pc->m_nType1);
        double v = pc->m_dConst1;
        if (v < range.dMin)
            v = range.dMin;
        else if (v > range.dMax)
            v = range.dMax;
        const W value = Convert<W>(v);
        for (int i = 0, n = nc * nx; i < n; ++i)
            line[i] = value;
    }
};

template <class D, class W> struct UnLoadK {
    static void Run(CPpOpCompilation* pc)
    {
        const int nc = pc->m_nChannels;
        const int nx = pc->m_nX;
        if (nc <= 0 || nx <= 0 || !pc->m_pLineDst)
            return;
        const W* line = pc->WorkLine<W>();
        const int mode = pc->m_nStoreMode;
        if (Interleaved<D>(pc->m_nStepCDst, pc->m_nStepXDst, nc)) {
            if (mode == CPpOpCompilation::kStoreLimited)
                StoreInterleaved<D, W, CPpOpCompilation::kStoreLimited>(pc->m_pLineDst, line, nc * nx);
            else if (mode == CPpOpCompilation::kStoreLowBits)
                StoreInterleaved<D, W, CPpOpCompilation::kStoreLowBits>(pc->m_pLineDst, line, nc * nx);
            else
                StoreInterleaved<D, W, CPpOpCompilation::kStorePlain>(pc->m_pLineDst, line, nc * nx);
            return;
        }
        const int64_t stepX = pc->m_nStepXDst;
        for (int c = 0; c < nc; ++c) {
            BYTE* p = pc->m_pLineDst + c * pc->m_nStepCDst;
            const W* w = line + c;
            for (int x = 0; x < nx; ++x, p += stepX, w += nc)
                Write<D>(p, Store<D>(*w, mode));
        }
    }
};

template <class D, class W> struct UnLoadChannelK {
    static void Run(CPpOpCompilation* pc)
    {
        const int nc = pc->m_nChannels;
        const int nx = pc->m_nX;
        if (nc <= 0 || nx <= 0 || !pc->m_pLineDst)
            return;
        const W* line = pc->WorkLine<W>();
        const int mode = pc->m_nStoreMode;
        for (int c = 0; c < nc; ++c) {
            if (!ChannelOn(pc->m_nChannelMask, c))
                continue;
            BYTE* p = pc->m_pLineDst + c * pc->m_nStepCDst;
            const W* w = line + c;
            for (int x = 0; x < nx; ++x, p += pc->m_nStepXDst, w += nc)
                Write<D>(p, Store<D>(*w, mode));
        }
    }
};

// --- Arithmetic with the second operand ---

// Combines each working element with source 2's element (or the second constant) through op,
// limited to the destination's range. op(w, s, lo, hi) answers the unlimited result.
// Sums and differences of integers of up to 16 bits, exact in 32-bit integers and limited to the
// destination's range there: the same values as through double precision, in the working type's
// own lanes (AVX2: 16 at a time).
template <class W, class S>
constexpr bool kIntegerCombine = std::is_integral_v<W>&& std::is_integral_v<S> && sizeof(W) <= 2 &&
                                 sizeof(S) <= 2;

template <class W, class S, class Op>
[[gnu::always_inline]] inline void CombineIntegersBody(W* __restrict line, const BYTE* __restrict p, int n,
                                                       int32_t lo, int32_t hi, Op op)
{
    for (int i = 0; i < n; ++i) {
        int32_t r = op(static_cast<int32_t>(line[i]), static_cast<int32_t>(Read<S>(p + i * sizeof(S))), 0);
        r = r >= lo ? r : lo;
        line[i] = static_cast<W>(r <= hi ? r : hi);
    }
}

template <class W, class S, class Op>
void CombineIntegersPlain(W* line, const BYTE* p, int n, int32_t lo, int32_t hi, Op op)
{
    CombineIntegersBody<W, S>(line, p, n, lo, hi, op);
}

#ifdef LW_PP_VECTOR_PATH
template <class W, class S, class Op>
__attribute__((target("avx2,fma,bmi2"))) void CombineIntegersAvx2(W* line, const BYTE* p, int n, int32_t lo,
                                                                  int32_t hi, Op op)
{
    CombineIntegersBody<W, S>(line, p, n, lo, hi, op);
}
#endif

template <class W, class S, class Op>
void CombineIntegers(W* line, const BYTE* p, int n, int32_t lo, int32_t hi, Op op)
{
#ifdef LW_PP_VECTOR_PATH
    if (lw::Avx2Allowed())
        return CombineIntegersAvx2<W, S>(line, p, n, lo, hi, op);
#endif
    CombineIntegersPlain<W, S>(line, p, n, lo, hi, op);
}

template <class W, class S, bool FloatExact, class Op, bool Integers = false>
inline void Combine(CPpOpCompilation* pc, Op op)
{
    const int nc = pc->m_nChannels;
    const int nx = pc->m_nX;
    if (nc <= 0 || nx <= 0)
        return;
    const lw::PixelRange& range = lw::GetPixelTypeRange(pc->m_nDstType);
    const double lo = range.dMin;
    const double hi = range.dMax;
    W* line = pc->WorkLine<W>();
    if (pc->m_pLine2 && Interleaved<S>(pc->m_nStepC2, pc->m_nStepX2, nc)) {
        const BYTE* p = pc->m_pLine2;
        const int n = nc * nx;
        if constexpr (Integers && kIntegerCombine<W, S>) {
            CombineIntegers<W, S>(line, p, n, static_cast<int32_t>(lo), static_cast<int32_t>(hi), op);
        } else if constexpr (FloatExact && std::is_same_v<W, float> &&
                             (std::is_same_v<S, float> || (std::is_integral_v<S> && sizeof(S) <= 2))) {
            // A float line and an operand that float holds exactly: the float sum, difference or
            // product is the exact result rounded once, as in double and then to float.
            CombineFloat<S>(line, p, n, static_cast<float>(lo), static_cast<float>(hi), op);
        } else {
            for (int i = 0; i < n; ++i)
                line[i] = Convert<W>(
                    Limit(op(static_cast<double>(line[i]), Read<S>(p + i * sizeof(S)), hi), lo, hi));
        }
        return;
    }
    if (pc->m_pLine2) {
        const int64_t stepX = pc->m_nStepX2;
        for (int c = 0; c < nc; ++c) {
            const BYTE* p = pc->m_pLine2 + c * pc->m_nStepC2;
            W* w = line + c;
            for (int x = 0; x < nx; ++x, p += stepX, w += nc)
                *w = Convert<W>(Limit(op(static_cast<double>(*w), Read<S>(p), hi), lo, hi));
        }
        return;
    }
    const double s = pc->m_dConst2;
    for (int i = 0, n = nc * nx; i < n; ++i)
        line[i] = Convert<W>(Limit(op(static_cast<double>(line[i]), s, hi), lo, hi));
}

// --- Sums, differences and copies from the sources straight into the destination ---

// Where the working type is the destination's and source 1's own (nothing widened, the store
// plain), a sum or difference with an integer operand of up to 16 bits is the 32-bit result limited
// to the type's range: one pass over the lines, no working line. With AVX2 and both operands of one
// type that is the saturating add or subtract of the type's lanes.
using DirectLine = void (*)(BYTE* out, const BYTE* a, const BYTE* b, int n);

template <class T, class S, bool Subtract>
[[gnu::always_inline]] inline void DirectBody(BYTE* out, const BYTE* a, const BYTE* b, int n)
{
    constexpr int32_t lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
    for (int i = 0; i < n; ++i) {
        const int32_t x = Read<T>(a + i * sizeof(T)), y = Read<S>(b + i * sizeof(S));
        int32_t r = Subtract ? x - y : x + y;
        r = r >= lo ? r : lo;
        Write<T>(out + i * sizeof(T), static_cast<T>(r <= hi ? r : hi));
    }
}

template <class T, class S, bool Subtract> void DirectPlain(BYTE* out, const BYTE* a, const BYTE* b, int n)
{
    DirectBody<T, S, Subtract>(out, a, b, n);
}

#ifdef LW_PP_VECTOR_PATH
template <class T, class S, bool Subtract>
__attribute__((target("avx2,fma,bmi2"))) void DirectAvx2(BYTE* out, const BYTE* a, const BYTE* b, int n)
{
    int i = 0;
    if constexpr (std::is_same_v<T, S>) {
        constexpr int kLanes = 32 / sizeof(T);
        constexpr bool kSigned = std::is_signed_v<T>;
        for (; i + kLanes <= n; i += kLanes) {
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i * sizeof(T)));
            const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i * sizeof(T)));
            __m256i r;
            if constexpr (sizeof(T) == 1)
                r = Subtract ? (kSigned ? _mm256_subs_epi8(x, y) : _mm256_subs_epu8(x, y))
                             : (kSigned ? _mm256_adds_epi8(x, y) : _mm256_adds_epu8(x, y));
            else
                r = Subtract ? (kSigned ? _mm256_subs_epi16(x, y) : _mm256_subs_epu16(x, y))
                             : (kSigned ? _mm256_adds_epi16(x, y) : _mm256_adds_epu16(x, y));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i * sizeof(T)), r);
        }
    }
    DirectBody<T, S, Subtract>(out + i * sizeof(T), a + i * sizeof(T), b + i * sizeof(S), n - i);
}
#endif

template <class T, class S, bool Subtract> DirectLine DirectFor()
{
#ifdef LW_PP_VECTOR_PATH
    if (lw::Avx2Allowed())
        return &DirectAvx2<T, S, Subtract>;
#endif
    return &DirectPlain<T, S, Subtract>;
}

// Integers of up to 16 bits where T holds every value of S.
template <class T, class S>
constexpr bool kDirectPair = [] {
    if constexpr (std::is_integral_v<T> && std::is_integral_v<S>)
        return sizeof(T) <= 2 &&
               std::cmp_greater_equal(std::numeric_limits<S>::min(), std::numeric_limits<T>::min()) &&
               std::cmp_less_equal(std::numeric_limits<S>::max(), std::numeric_limits<T>::max());
    else
        return false;
}();

// The line kernel of T (the working, source 1 and destination type) and source 2's type, null
// where the working-type rule gives no such pair.
template <bool Subtract> DirectLine DirectLineOf(int type, int type2)
{
    return lw::DispatchPixelTypePair(type, type2, []<class T, class S>() -> DirectLine {
        if constexpr (kDirectPair<T, S>)
            return DirectFor<T, S, Subtract>();
        else
            return nullptr;
    });
}

// Whether every line of the run has its samples side by side (source 1's of bytes1 bytes, source
// 2's of bytes2 where second), and the destination either is a source's line of samples of its own
// size or overlaps it nowhere.
bool LinesSideBySideApart(const CPpOpCompilation* pc, int64_t bytes1, int64_t bytes2, bool second)
{
    const int nc = pc->m_nChannels, nx = pc->m_nX;
    if (nc <= 0 || nx <= 0 || !pc->m_pLine1 || !pc->m_pLineDst || (second && !pc->m_pLine2))
        return false;
    const int64_t b = lw::PixelTypeBytes(pc->m_nDstType);
    auto sideBySide = [&](int64_t size, int64_t stepC, int64_t stepX) {
        return stepC == size && stepX == size * nc;
    };
    if (!sideBySide(bytes1, pc->m_nStepC1, pc->m_nStepX1) ||
        !sideBySide(b, pc->m_nStepCDst, pc->m_nStepXDst) ||
        (second && !sideBySide(bytes2, pc->m_nStepC2, pc->m_nStepX2)))
        return false;
    const int64_t n = static_cast<int64_t>(nc) * nx;
    auto apart = [&](const BYTE* line, int64_t size) {
        return (line == pc->m_pLineDst && size == b) || line + n * size <= pc->m_pLineDst ||
               pc->m_pLineDst + n * b <= line;
    };
    return apart(pc->m_pLine1, bytes1) && (!second || apart(pc->m_pLine2, bytes2));
}

// Whether the run's line may go straight from the sources into the destination: the working type
// is the destination's and source 1's, nothing is widened, every line is there with its samples
// side by side, and the destination either is one of the sources' lines or overlaps neither.
bool DirectLines(const CPpOpCompilation* pc, int bytes2, bool second)
{
    const int t = pc->m_nDstType;
    if (pc->m_nWorkType != t || pc->m_nType1 != t || pc->m_nStoreMode != CPpOpCompilation::kStorePlain)
        return false;
    return LinesSideBySideApart(pc, lw::PixelTypeBytes(t), bytes2, second);
}

// A divisor that counts as zero: 0, and for reals also -0.0 and a value that is not a number.
template <class S> inline bool ZeroDivisor(S s)
{
    return IsZero(s);
}

constexpr auto kAdd = [](auto w, auto s, auto) { return w + s; };
constexpr auto kSub = [](auto w, auto s, auto) { return w - s; };

template <class W, class S> struct AddK {
    static void Run(CPpOpCompilation* pc) { Combine<W, S, true, decltype(kAdd), true>(pc, kAdd); }
};

template <class W, class S> struct SubK {
    static void Run(CPpOpCompilation* pc) { Combine<W, S, true, decltype(kSub), true>(pc, kSub); }
};

template <class W, class S> struct MulK {
    static void Run(CPpOpCompilation* pc)
    {
        Combine<W, S, true>(pc, [](auto w, auto s, auto) { return w * s; });
    }
};

// Where the quotient in the working type is the defining one: doubles divide as the rule does; a
// float line by an operand that float holds exactly (integers of up to 16 bits, floats) gives the
// float quotient, which is the double quotient rounded to float (53 bits are more than twice 24
// plus two, so the second rounding never moves the first), and limiting commutes with rounding.
template <class W, class S>
constexpr bool kDivideInWorkType = std::is_same_v<W, double> ||
                                   (std::is_same_v<W, float> &&
                                    (std::is_same_v<S, float> || (std::is_integral_v<S> && sizeof(S) <= 2)));

// w / s limited to [lo, hi], hi for a zero divisor (0, and for reals -0.0 and NaN), in the working
// type's lanes; the quotient is taken in every lane and the zero divisors' replaced. Operand
// elements lie Step samples apart (the ratio's denominator is one channel of interleaved pixels).
template <class W, class S, int Step>
[[gnu::always_inline]] inline void DivideBody(W* __restrict line, const BYTE* __restrict p, int n, W lo, W hi)
{
    for (int i = 0; i < n; ++i) {
        const W s = static_cast<W>(Read<S>(p + static_cast<int64_t>(i) * Step * sizeof(S)));
        W r = line[i] / s;
        r = (s == W(0) || s != s) ? hi : r;
        r = r >= lo ? r : lo;
        line[i] = r <= hi ? r : hi;
    }
}

// Without it GCC moves the division under the zero test and then keeps the loop scalar (a division
// that could trap is not done ahead); no value changes.
#if defined(__GNUC__) && !defined(__clang__)
#define LW_PP_NO_TRAPS __attribute__((optimize("no-trapping-math")))
#else
#define LW_PP_NO_TRAPS
#endif

template <class W, class S, int Step>
LW_PP_NO_TRAPS void DividePlain(W* line, const BYTE* p, int n, W lo, W hi)
{
    DivideBody<W, S, Step>(line, p, n, lo, hi);
}

#ifdef LW_PP_VECTOR_PATH
template <class W, class S, int Step>
__attribute__((target("avx2,fma,bmi2"))) LW_PP_NO_TRAPS void DivideAvx2(W* line, const BYTE* p, int n, W lo,
                                                                        W hi)
{
    DivideBody<W, S, Step>(line, p, n, lo, hi);
}
#endif

template <class W, class S, int Step> void Divide(W* line, const BYTE* p, int n, W lo, W hi)
{
#ifdef LW_PP_VECTOR_PATH
    if (lw::Avx2Allowed())
        return DivideAvx2<W, S, Step>(line, p, n, lo, hi);
#endif
    DividePlain<W, S, Step>(line, p, n, lo, hi);
}

template <class W, class S> struct DivK {
    static void Run(CPpOpCompilation* pc)
    {
        if constexpr (kDivideInWorkType<W, S>) {
            const int nc = pc->m_nChannels, n = nc * pc->m_nX;
            if (g_workTypeDivision.load(std::memory_order_relaxed) && pc->m_pLine2 && nc > 0 &&
                pc->m_nX > 0) {
                const lw::PixelRange& range = lw::GetPixelTypeRange(pc->m_nDstType);
                const W lo = static_cast<W>(range.dMin), hi = static_cast<W>(range.dMax);
                W* line = pc->WorkLine<W>();
                constexpr int64_t b = sizeof(S);
                if (Interleaved<S>(pc->m_nStepC2, pc->m_nStepX2, nc))
                    return Divide<W, S, 1>(line, pc->m_pLine2, n, lo, hi);
                // One channel of pixels of two, three or four.
                if (nc == 1 && pc->m_nStepX2 >= 2 * b && pc->m_nStepX2 <= 4 * b && pc->m_nStepX2 % b == 0) {
                    const int64_t step = pc->m_nStepX2 / b;
                    return step == 2   ? Divide<W, S, 2>(line, pc->m_pLine2, n, lo, hi)
                           : step == 3 ? Divide<W, S, 3>(line, pc->m_pLine2, n, lo, hi)
                                       : Divide<W, S, 4>(line, pc->m_pLine2, n, lo, hi);
                }
            }
        }
        Combine<W, S, false>(
            pc, [](double w, auto s, double hi) { return ZeroDivisor(s) ? hi : w / static_cast<double>(s); });
    }
};

// --- Real lines straight from the sources into the destination ---

// A real working line of the destination's type: load, operation and store in one pass, each
// element as the separate kernels compute it (the load's conversion, the operation in the working
// type where it is exact there, as AddK ... DivK take it, the limits as selects, the plain store).
using RealLine = void (*)(BYTE* out, const BYTE* a, const BYTE* b, int n, double lo, double hi);

// The operand types of a real line in one pass: those the working type holds exactly, where the
// separate kernels compute in the working type.
template <class W, class S>
constexpr bool kRealOperand = std::is_floating_point_v<W> && sizeof(S) <= sizeof(W) &&
                              (std::is_same_v<W, double> || std::is_same_v<S, float> ||
                               (std::is_integral_v<S> && sizeof(S) <= 2));

template <class W, class S1, class S2, PpRealOp Op>
[[gnu::always_inline]] inline void RealBody(BYTE* out, const BYTE* a, const BYTE* b, int n, W lo, W hi)
{
    for (int i = 0; i < n; ++i) {
        const W x = static_cast<W>(Read<S1>(a + static_cast<int64_t>(i) * sizeof(S1)));
        if constexpr (Op == PpRealOp::Copy) {
            Write<W>(out + static_cast<int64_t>(i) * sizeof(W), x);
        } else {
            const W y = static_cast<W>(Read<S2>(b + static_cast<int64_t>(i) * sizeof(S2)));
            W r;
            if constexpr (Op == PpRealOp::Add)
                r = x + y;
            else if constexpr (Op == PpRealOp::Subtract)
                r = x - y;
            else if constexpr (Op == PpRealOp::Multiply)
                r = x * y;
            else {
                // The quotient taken in every lane and the zero divisors' replaced, so that the loop
                // stays in vectors.
                const W q = x / y;
                r = (y == W(0) || y != y) ? hi : q;
            }
            r = r >= lo ? r : lo;
            Write<W>(out + static_cast<int64_t>(i) * sizeof(W), r <= hi ? r : hi);
        }
    }
}

template <class W, class S1, class S2, PpRealOp Op>
LW_PP_NO_TRAPS void RealPlain(BYTE* out, const BYTE* a, const BYTE* b, int n, double lo, double hi)
{
    RealBody<W, S1, S2, Op>(out, a, b, n, static_cast<W>(lo), static_cast<W>(hi));
}

#ifdef LW_PP_VECTOR_PATH
template <class W, class S1, class S2, PpRealOp Op>
__attribute__((target("avx2,fma,bmi2"))) LW_PP_NO_TRAPS void RealAvx2(BYTE* out, const BYTE* a, const BYTE* b,
                                                                      int n, double lo, double hi)
{
    RealBody<W, S1, S2, Op>(out, a, b, n, static_cast<W>(lo), static_cast<W>(hi));
}
#endif

template <class W, class S1, class S2, PpRealOp Op> RealLine RealFor()
{
#ifdef LW_PP_VECTOR_PATH
    if (lw::Avx2Allowed())
        return &RealAvx2<W, S1, S2, Op>;
#endif
    return &RealPlain<W, S1, S2, Op>;
}

template <class W, PpRealOp Op> RealLine RealLineOf(int type1, int type2)
{
    if constexpr (Op == PpRealOp::Copy) {
        return lw::DispatchPixelType(type1, []<class S1>() -> RealLine {
            if constexpr (kRealOperand<W, S1>)
                return RealFor<W, S1, S1, Op>();
            else
                return nullptr;
        });
    } else {
        return lw::DispatchPixelTypePair(type1, type2, []<class S1, class S2>() -> RealLine {
            if constexpr (kRealOperand<W, S1> && kRealOperand<W, S2>)
                return RealFor<W, S1, S2, Op>();
            else
                return nullptr;
        });
    }
}

template <PpRealOp Op> RealLine RealLineFor(int work, int type1, int type2)
{
    if (work == ptFloat)
        return RealLineOf<float, Op>(type1, type2);
    if (work == ptDouble)
        return RealLineOf<double, Op>(type1, type2);
    return nullptr;
}

// The ratio's quotient of one channel by another of the same line into a one-channel real line:
// Load, DivK's quotient in the working type, RatioMaskK and the plain store in one pass. The
// numerator's and the denominator's samples lie Step apart.
using RatioLine = void (*)(BYTE* out, const BYTE* num, const BYTE* den, int n, double lo, double hi,
                           bool mask, double maskValue);

template <class W, class S, int Step>
[[gnu::always_inline]] inline void RatioBody(BYTE* out, const BYTE* num, const BYTE* den, int n, W lo, W hi,
                                             bool mask, S t)
{
    for (int i = 0; i < n; ++i) {
        const int64_t at = static_cast<int64_t>(i) * Step * sizeof(S);
        const S d = Read<S>(den + at);
        const W y = static_cast<W>(d);
        const W q = static_cast<W>(Read<S>(num + at)) / y;
        W r = (y == W(0) || y != y) ? hi : q;
        r = r >= lo ? r : lo;
        r = r <= hi ? r : hi;
        Write<W>(out + static_cast<int64_t>(i) * sizeof(W), mask && d < t ? W(0) : r);
    }
}

template <class W, class S, int Step>
LW_PP_NO_TRAPS void RatioPlain(BYTE* out, const BYTE* num, const BYTE* den, int n, double lo, double hi,
                               bool mask, double maskValue)
{
    RatioBody<W, S, Step>(out, num, den, n, static_cast<W>(lo), static_cast<W>(hi), mask,
                          lw::Wrapped<S>(maskValue));
}

#ifdef LW_PP_VECTOR_PATH
template <class W, class S, int Step>
__attribute__((target("avx2,fma,bmi2"))) LW_PP_NO_TRAPS void RatioAvx2(BYTE* out, const BYTE* num,
                                                                       const BYTE* den, int n, double lo,
                                                                       double hi, bool mask, double maskValue)
{
    RatioBody<W, S, Step>(out, num, den, n, static_cast<W>(lo), static_cast<W>(hi), mask,
                          lw::Wrapped<S>(maskValue));
}
#endif

template <class W, class S, int Step> RatioLine RatioFor()
{
#ifdef LW_PP_VECTOR_PATH
    if (lw::Avx2Allowed())
        return &RatioAvx2<W, S, Step>;
#endif
    return &RatioPlain<W, S, Step>;
}

template <class W> RatioLine RatioLineOf(int type, int step)
{
    return lw::DispatchPixelType(type, [step]<class S>() -> RatioLine {
        if constexpr (kRealOperand<W, S> && kDivideInWorkType<W, S>) {
            switch (step) {
            case 1:
                return RatioFor<W, S, 1>();
            case 2:
                return RatioFor<W, S, 2>();
            case 3:
                return RatioFor<W, S, 3>();
            case 4:
                return RatioFor<W, S, 4>();
            default:
                return nullptr;
            }
        } else {
            return nullptr;
        }
    });
}

template <class W> struct InvK {
    static void Run(CPpOpCompilation* pc)
    {
        const int nc = pc->m_nChannels;
        const int nx = pc->m_nX;
        if (nc <= 0 || nx <= 0)
            return;
        const lw::PixelRange& range = lw::GetPixelTypeRange(pc->m_nDstType);
        W* line = pc->WorkLine<W>();
        for (int i = 0, n = nc * nx; i < n; ++i) {
            const W w = line[i];
            const double r = IsZero(w) ? range.dMax : 1.0 / static_cast<double>(w);
            line[i] = Convert<W>(Limit(r, range.dMin, range.dMax));
        }
    }
};

// --- Running results ---

// The accumulate distance of two lines in the same order: |(w - f d) / w| summed over the elements
// whose w is not zero (nor, for reals, not a number), and their count. Four doubles at a time in
// two partial sums, so that the divisions overlap (the sum differs from one running sum in its last
// bits only).
template <class W, class D>
LW_KERNEL_CLONES void InterleavedDistance(const W* line, const BYTE* p, int n, double f, double& sumOut,
                                          uint64_t& countOut)
{
    using V4 = double __attribute__((vector_size(32)));
    const V4 one = {1.0, 1.0, 1.0, 1.0}, zero = {0.0, 0.0, 0.0, 0.0}, fv = {f, f, f, f};
    V4 sums[2] = {zero, zero}, counts[2] = {zero, zero};
    auto quad = [&](int j, V4& s, V4& c) {
        const V4 w = {static_cast<double>(line[j]), static_cast<double>(line[j + 1]),
                      static_cast<double>(line[j + 2]), static_cast<double>(line[j + 3])};
        const V4 d = {static_cast<double>(Read<D>(p + j * sizeof(D))),
                      static_cast<double>(Read<D>(p + (j + 1) * sizeof(D))),
                      static_cast<double>(Read<D>(p + (j + 2) * sizeof(D))),
                      static_cast<double>(Read<D>(p + (j + 3) * sizeof(D)))};
        const auto on = (w > zero) | (w < zero); // the zero test, NaN included
        const V4 total = on ? w : one;
        V4 r = (total - fv * d) / total;
        r = r < zero ? -r : r;
        s += on ? r : zero;
        c += on ? one : zero;
    };
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        quad(i, sums[0], counts[0]);
        quad(i + 4, sums[1], counts[1]);
    }
    double sum = 0;
    uint64_t count = 0;
    for (; i < n; ++i) {
        const W w = line[i];
        if (IsZero(w))
            continue;
        const double total = static_cast<double>(w);
        sum += std::fabs((total - f * static_cast<double>(Read<D>(p + i * sizeof(D)))) / total);
        ++count;
    }
    const V4 s = sums[0] + sums[1], c = counts[0] + counts[1];
    sumOut += s[0] + s[1] + s[2] + s[3] + sum;
    countOut += static_cast<uint64_t>(c[0] + c[1] + c[2] + c[3]) + count;
}

#ifdef LW_PP_VECTOR_PATH
// The compiler's own intrinsics start some registers undefined on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Eight elements of T from p as doubles.
template <class T> LW_PP_VECTOR_CODE inline __m512d Load8(const void* p)
{
    if constexpr (std::is_same_v<T, float>) {
        return _mm512_cvtps_pd(_mm256_loadu_ps(static_cast<const float*>(p)));
    } else if constexpr (std::is_same_v<T, double>) {
        return _mm512_loadu_pd(p);
    } else {
        typedef T V __attribute__((vector_size(8 * sizeof(T)), aligned(alignof(T))));
        typedef double V8 __attribute__((vector_size(64)));
        V v;
        std::memcpy(&v, p, sizeof v);
        return reinterpret_cast<__m512d>(__builtin_convertvector(v, V8));
    }
}

// InterleavedDistance eight elements at a time, the quotient through the reciprocal: the 14-bit
// estimate refined by one Newton step, the quotient by one step on its residual (a few units in
// the last place off the division). The numerator is rounded as in the division's form (product,
// then difference, never fused): near w = f d it decides the quotient. Lanes where the reciprocal
// could go wrong are divided: a quotient that is not finite, and for doubles a divisor near the
// ends of the exponent range or a very small quotient (the other types lie well inside).
// |(w - f d) / w| of eight lanes added to s where w is not zero (nor NaN), and those lanes counted.
// The quotient goes through a refined reciprocal; lanes where that could go wrong (a quotient that
// is not finite; with doubles, divisors near the exponent range's ends or tiny quotients) divide.
template <bool wide>
[[gnu::always_inline]] LW_PP_VECTOR_CODE inline void DistanceOfEight(__m512d w, __m512d d, __m512d fv,
                                                                     __m512d& s, uint64_t& count)
{
    const __m512d zero = _mm512_setzero_pd(), one = _mm512_set1_pd(1.0);
    const __mmask8 on = _mm512_cmp_pd_mask(w, zero, _CMP_NEQ_OQ); // the zero test, NaN included
    // Rounded as the division form rounds it: no fused multiply-add.
    const __m512d num =
        _mm512_sub_pd(w, _mm512_mul_round_pd(fv, d, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
    __m512d r = _mm512_rcp14_pd(w);
    r = _mm512_fmadd_pd(r, _mm512_fnmadd_pd(w, r, one), r);
    __m512d q = _mm512_mul_pd(num, r);
    q = _mm512_fmadd_pd(_mm512_fnmadd_pd(q, w, num), r, q);
    q = _mm512_abs_pd(q);
    __mmask8 safe =
        _mm512_cmp_pd_mask(q, _mm512_set1_pd(std::numeric_limits<double>::infinity()), _CMP_LT_OQ);
    if constexpr (wide) {
        const __m512d aw = _mm512_abs_pd(w);
        safe &= _mm512_cmp_pd_mask(aw, _mm512_set1_pd(0x1p-1000), _CMP_GE_OQ) &
                _mm512_cmp_pd_mask(aw, _mm512_set1_pd(0x1p1000), _CMP_LE_OQ) &
                (_mm512_cmp_pd_mask(q, _mm512_set1_pd(0x1p-960), _CMP_GE_OQ) |
                 _mm512_cmp_pd_mask(num, zero, _CMP_EQ_OQ));
    }
    const __mmask8 exact = on & static_cast<__mmask8>(~safe);
    if (exact)
        q = _mm512_abs_pd(_mm512_mask_div_pd(q, exact, num, w));
    s = _mm512_mask_add_pd(s, on, s, q);
    count += static_cast<uint64_t>(__builtin_popcount(on));
}

template <class W, class D>
LW_PP_VECTOR_CODE void InterleavedDistance512(const W* line, const BYTE* p, int n, double f, double& sumOut,
                                              uint64_t& countOut)
{
    constexpr bool wide = std::is_same_v<W, double> || std::is_same_v<D, double>;
    const __m512d zero = _mm512_setzero_pd(), fv = _mm512_set1_pd(f);
    __m512d sums[2] = {zero, zero};
    uint64_t count = 0;
    auto eight = [&](int j, __m512d& s) LW_PP_VECTOR_CODE {
        DistanceOfEight<wide>(Load8<W>(line + j), Load8<D>(p + j * sizeof(D)), fv, s, count);
    };
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        eight(i, sums[0]);
        eight(i + 8, sums[1]);
    }
    if (i + 8 <= n) {
        eight(i, sums[0]);
        i += 8;
    }
    sumOut += _mm512_reduce_add_pd(_mm512_add_pd(sums[0], sums[1]));
    countOut += count;
    // The rest as the other form does it.
    if (i < n)
        InterleavedDistance<W, D>(line + i, p + i * sizeof(D), n - i, f, sumOut, countOut);
}

// The accumulate's whole step on a float destination from a source that float holds exactly, in
// one pass: the source and the old sum loaded once, the new sum limited, stored, and its distance
// taken from the same registers. The figures are those of the separate passes: the same
// operations in the same order (InterleavedDistance512's lanes and partial sums).
template <class S> LW_PP_VECTOR_CODE inline __m512 Load16(const BYTE* p)
{
    if constexpr (std::is_same_v<S, float>)
        return _mm512_loadu_ps(p);
    else if constexpr (std::is_same_v<S, uint16_t>)
        return _mm512_cvtepi32_ps(
            _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))));
    else if constexpr (std::is_same_v<S, int16_t>)
        return _mm512_cvtepi32_ps(
            _mm512_cvtepi16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))));
    else if constexpr (std::is_same_v<S, uint8_t>)
        return _mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
    else
        return _mm512_cvtepi32_ps(_mm512_cvtepi8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
}

[[gnu::always_inline]] LW_PP_VECTOR_CODE inline __m256 LowHalf(__m512 v)
{
    return _mm512_castps512_ps256(v);
}

[[gnu::always_inline]] LW_PP_VECTOR_CODE inline __m256 HighHalf(__m512 v)
{
    return _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(v), 1));
}

template <class S>
LW_PP_VECTOR_CODE void AccumulateFloat512(const BYTE* src, const BYTE* old, BYTE* dst, int n, float lo,
                                          float hi, bool measure, double f, double& sumOut,
                                          uint64_t& countOut)
{
    const __m512 lov = _mm512_set1_ps(lo), hiv = _mm512_set1_ps(hi);
    const __m512d zero = _mm512_setzero_pd(), fv = _mm512_set1_pd(f);
    __m512d sums[2] = {zero, zero};
    uint64_t count = 0;
    // As CombineFloat: the float sum, then r >= lo ? r : lo, then r <= hi ? r : hi.
    auto add = [&](__m512 s, __m512 d) LW_PP_VECTOR_CODE {
        __m512 r = _mm512_add_ps(s, d);
        r = _mm512_mask_blend_ps(_mm512_cmp_ps_mask(r, lov, _CMP_GE_OQ), lov, r);
        return _mm512_mask_blend_ps(_mm512_cmp_ps_mask(r, hiv, _CMP_LE_OQ), hiv, r);
    };
    auto eight = [&](__m256 w8, __m256 d8, __m512d& s) LW_PP_VECTOR_CODE {
        DistanceOfEight<false>(_mm512_cvtps_pd(w8), _mm512_cvtps_pd(d8), fv, s, count);
    };
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m512 d = _mm512_loadu_ps(old + i * sizeof(float));
        const __m512 w = add(Load16<S>(src + i * sizeof(S)), d);
        _mm512_storeu_ps(dst + i * sizeof(float), w);
        if (measure) {
            eight(LowHalf(w), LowHalf(d), sums[0]);
            eight(HighHalf(w), HighHalf(d), sums[1]);
        }
    }
    if (i < n) {
        // The rest through buffers of sixteen (the unused lanes are zero and stay unused).
        const int rest = n - i;
        S s16[16] = {};
        float d16[16] = {}, w16[16];
        std::memcpy(s16, src + i * sizeof(S), rest * sizeof(S));
        std::memcpy(d16, old + i * sizeof(float), rest * sizeof(float));
        const __m512 d = _mm512_loadu_ps(d16);
        const __m512 w = add(Load16<S>(reinterpret_cast<const BYTE*>(s16)), d);
        _mm512_storeu_ps(w16, w);
        std::memcpy(dst + i * sizeof(float), w16, rest * sizeof(float));
        if (measure) {
            int k = 0;
            if (rest >= 8) {
                eight(LowHalf(w), LowHalf(d), sums[0]);
                k = 8;
            }
            sumOut += _mm512_reduce_add_pd(_mm512_add_pd(sums[0], sums[1]));
            countOut += count;
            if (k < rest)
                InterleavedDistance<float, float>(w16 + k, reinterpret_cast<const BYTE*>(d16 + k), rest - k,
                                                  f, sumOut, countOut);
            return;
        }
    }
    if (measure) {
        sumOut += _mm512_reduce_add_pd(_mm512_add_pd(sums[0], sums[1]));
        countOut += count;
    }
}

#pragma GCC diagnostic pop
#endif

template <class W, class D> struct AccumulateDistanceK {
    static void Run(CPpOpCompilation* pc)
    {
        CPpQuality* q = pc->m_pQuality;
        const int nc = pc->m_nChannels;
        const int nx = pc->m_nX;
        if (!q || nc <= 0 || nx <= 0)
            return;
        const int n = pc->m_nFrame;
        if (n == 0) {
            q->m_dDistanceSum += static_cast<double>(nx) * nc;
            return;
        }
        if (!pc->m_pLine2)
            return;
        const double f = (n + 1.0) / n;
        const W* line = pc->WorkLine<W>();
        auto distance = [f](const W& w, const BYTE* p, double& sum, uint64_t& count) {
            const bool zero = IsZero(w);
            const double total = zero ? 1.0 : static_cast<double>(w);
            const double q = std::fabs((total - f * static_cast<double>(Read<D>(p))) / total);
            sum += zero ? 0.0 : q;
            count += zero ? 0 : 1;
        };
        double sum = 0;
        uint64_t count = 0;
        if (Interleaved<D>(pc->m_nStepC2, pc->m_nStepX2, nc)) {
#ifdef LW_PP_VECTOR_PATH
            if (PpVectorPathAvailable())
                InterleavedDistance512<W, D>(line, pc->m_pLine2, nc * nx, f, sum, count);
            else
#endif
                InterleavedDistance<W, D>(line, pc->m_pLine2, nc * nx, f, sum, count);
        } else {
            ForEachSource2<false>(pc, line, [&](const BYTE* p, const W& w) { distance(w, p, sum, count); });
        }
        q->m_dDistanceSum += sum;
        q->m_nDistanceCount += count;
    }
};

#ifdef LW_PP_VECTOR_PATH
// The accumulate into a float destination from source 1 of type S in one pass; lines laid out
// otherwise take the separate kernels.
template <class S> struct AccumulateFloatK {
    static void Run(CPpOpCompilation* pc)
    {
        const int nc = pc->m_nChannels;
        const int nx = pc->m_nX;
        if (nc <= 0 || nx <= 0)
            return;
        if (!pc->m_pLine1 || !pc->m_pLine2 || !pc->m_pLineDst ||
            !Interleaved<S>(pc->m_nStepC1, pc->m_nStepX1, nc) ||
            !Interleaved<float>(pc->m_nStepC2, pc->m_nStepX2, nc) ||
            !Interleaved<float>(pc->m_nStepCDst, pc->m_nStepXDst, nc)) {
            LoadK<float, S>::Run(pc);
            AddK<float, float>::Run(pc);
            AccumulateDistanceK<float, float>::Run(pc);
            UnLoadK<float, float>::Run(pc);
            return;
        }
        CPpQuality* q = pc->m_pQuality;
        const int frame = pc->m_nFrame;
        const lw::PixelRange& range = lw::GetPixelTypeRange(pc->m_nDstType);
        double sum = 0;
        uint64_t count = 0;
        AccumulateFloat512<S>(pc->m_pLine1, pc->m_pLine2, pc->m_pLineDst, nc * nx,
                              static_cast<float>(range.dMin), static_cast<float>(range.dMax), q && frame != 0,
                              frame != 0 ? (frame + 1.0) / frame : 0.0, sum, count);
        if (!q)
            return;
        if (frame == 0) {
            q->m_dDistanceSum += static_cast<double>(nx) * nc;
            return;
        }
        q->m_dDistanceSum += sum;
        q->m_nDistanceCount += count;
    }
};
#endif

template <class W, class S> struct KalmanK {
    static void Run(CPpOpCompilation* pc)
    {
        const int nc = pc->m_nChannels;
        const int nx = pc->m_nX;
        if (nc <= 0 || nx <= 0 || !pc->m_pLine2)
            return;
        const int n = pc->m_nFrame;
        const double gNew = 1.0 / (n + 1.0);
        const double gOld = n * gNew;
        const bool limit = pc->m_nType1 != pc->m_nType2;
        const lw::PixelRange& range = lw::GetPixelTypeRange(pc->m_nDstType);
        W* line = pc->WorkLine<W>();
        ForEachSource2<false>(pc, line, [&](const BYTE* p, W& w) {
            double r = static_cast<double>(Read<S>(p)) * gOld + static_cast<double>(w) * gNew;
            if (limit)
                r = Limit(r, range.dMin, range.dMax);
            w = Convert<W>(r);
        });
    }
};

template <class W, class D> struct KalmanDistanceK {
    static void Run(CPpOpCompilation* pc)
    {
        CPpQuality* q = pc->m_pQuality;
        const int nc = pc->m_nChannels;
        const int nx = pc->m_nX;
        if (!q || nc <= 0 || nx <= 0)
            return;
        if (pc->m_nFrame == 0) {
            q->m_dDistanceSum += static_cast<double>(nx) * nc;
            return;
        }
        if (!pc->m_pLine2)
            return;
        const W* line = pc->WorkLine<W>();
        double sum = 0;
        ForEachSource2<false>(pc, line, [&](const BYTE* p, const W& w) {
            if (IsZero(w))
                return;
            const D d = Read<D>(p);
            double diff;
            if constexpr (std::is_integral_v<W> && std::is_integral_v<D>)
                diff = static_cast<double>(static_cast<int64_t>(w) - static_cast<int64_t>(d));
            else
                diff = static_cast<double>(w) - static_cast<double>(d);
            sum += std::fabs(diff / static_cast<double>(w));
        });
        q->m_dDistanceSum += sum;
    }
};

template <class W, class S> struct AverageK {
    static void Run(CPpOpCompilation* pc)
    {
        const int nc = pc->m_nChannels;
        const int nx = pc->m_nX;
        if (nc <= 0 || nx <= 0 || !pc->m_pLine2)
            return;
        const double n = pc->m_nFrame;
        const bool limit = pc->m_nType1 != pc->m_nType2;
        const lw::PixelRange& range = lw::GetPixelTypeRange(pc->m_nDstType);
        W* line = pc->WorkLine<W>();
        ForEachSource2<true>(pc, line, [&](const BYTE* p, W& w) {
            double v = (n * static_cast<double>(Read<S>(p)) + static_cast<double>(w)) / (n + 1.0);
            if (limit)
                v = Limit(v, range.dMin, range.dMax);
            w = Convert<W>(v);
        });
    }
};

template <class W, class D> struct AverageDistanceK {
    static void Run(CPpOpCompilation* pc)
    {
        CPpQuality* q = pc->m_pQuality;
        const int nc = pc->m_nChannels;
        const int nx = pc->m_nX;
        if (!q || nc <= 0 || nx <= 0 || pc->m_nFrame == 0 || !pc->m_pLine2)
            return;
        const W* line = pc->WorkLine<W>();
        double sum = 0;
        uint64_t count = 0;
        ForEachSource2<true>(pc, line, [&](const BYTE* p, const W& w) {
            if (IsZero(w))
                return;
            const double mean = static_cast<double>(w);
            sum += std::fabs((mean - static_cast<double>(Read<D>(p))) / mean);
            ++count;
        });
        q->m_dDistanceSum += sum;
        q->m_nDistanceCount += count;
    }
};

// --- Tables ---

// --- Ratio ---

template <class W, class S> struct RatioMaskK {
    static void Run(CPpOpCompilation* pc)
    {
        if (!pc->m_pLine2)
            return;
        const S t = lw::Wrapped<S>(pc->m_dConst2);
        ForEachSource2<false>(pc, pc->WorkLine<W>(), [t](const BYTE* p, W& w) {
            if (Read<S>(p) < t)
                w = W(0);
        });
    }
};

template <class D, class S> struct RatioIntensityK {
    static void Run(CPpOpCompilation* pc)
    {
        if (!pc->m_pLine1 || !pc->m_pLine2 || !pc->m_pLineDst)
            return;
        const lw::PixelRange& range = lw::GetPixelTypeRange(pc->m_nDstType);
        const double lo = range.dMin, hi = range.dMax, t = pc->m_dConst2;
        const bool mask = pc->m_bMaskDarker != 0;
        const BYTE* num = pc->m_pLine1;
        const BYTE* den = pc->m_pLine2;
        BYTE* dst = pc->m_pLineDst;
        for (int x = 0; x < pc->m_nX;
             ++x, num += pc->m_nStepX1, den += pc->m_nStepX2, dst += pc->m_nStepXDst) {
            const double d = static_cast<double>(Read<S>(den));
            Write<D>(dst + pc->m_nStepCDst, Convert<D>(d));
            D ratio;
            if (mask && d < t)
                ratio = D(0);
            else if (d == 0)
                ratio = Convert<D>(hi);
            else
                ratio = Convert<D>(Limit(static_cast<double>(Read<S>(num)) / d, lo, hi));
            Write<D>(dst, ratio);
        }
    }
};

template <template <class, class> class Family> constexpr PpKernelTable MakeTable()
{
    return lw::MakePixelTypePairTable<PpKernel>(
        &NullFunc, []<class R, class C>() -> PpKernel { return &Family<R, C>::Run; });
}

} // namespace

void NullFunc(CPpOpCompilation*)
{
}

bool PpAllowWorkTypeDivision(bool allowed)
{
    return g_workTypeDivision.exchange(allowed);
}

bool PpVectorPathAvailable()
{
#ifdef LW_PP_VECTOR_PATH
    static const bool has = __builtin_cpu_supports("avx512f");
    return has && g_vectorAllowed.load(std::memory_order_relaxed) &&
           lw::VectorLevelCap() >= lw::VectorLevel::Avx512;
#else
    return false;
#endif
}

PpKernel AccumulateFusedKernel(int work, int type1, int type2, int dst)
{
#ifdef LW_PP_VECTOR_PATH
    if (work != ptFloat || type2 != ptFloat || dst != ptFloat || !PpVectorPathAvailable())
        return nullptr;
    if (!lw::IsPixelTypeIn(lw::PixelTypes::All, type1))
        return nullptr;
    return lw::DispatchPixelType(type1, []<class S>() -> PpKernel {
        if constexpr (sizeof(S) <= 2 || std::is_same_v<S, float>)
            return &AccumulateFloatK<S>::Run;
        else
            return nullptr;
    });
#else
    (void)work, (void)type1, (void)type2, (void)dst;
    return nullptr;
#endif
}

bool PpCombineDirect(bool subtract, CPpOpCompilation* pc)
{
    const int t = pc->m_nDstType, t2 = pc->m_nType2;
    if (t < 2 || t > 9 || t2 < 2 || t2 > 9)
        return false;
    const DirectLine line = subtract ? DirectLineOf<true>(t, t2) : DirectLineOf<false>(t, t2);
    if (!line || !DirectLines(pc, lw::PixelTypeBytes(t2), true))
        return false;
    line(pc->m_pLineDst, pc->m_pLine1, pc->m_pLine2, pc->m_nChannels * pc->m_nX);
    return true;
}

bool PpCopyDirect(CPpOpCompilation* pc)
{
    const int t = pc->m_nDstType;
    if (t < 2 || t > 9 || !DirectLines(pc, 0, false))
        return false;
    std::memmove(pc->m_pLineDst, pc->m_pLine1,
                 static_cast<size_t>(pc->m_nChannels) * pc->m_nX * lw::PixelTypeBytes(t));
    return true;
}

bool PpRealDirect(PpRealOp op, CPpOpCompilation* pc)
{
    const int t = pc->m_nDstType, t1 = pc->m_nType1, t2 = pc->m_nType2;
    const bool second = op != PpRealOp::Copy;
    if ((t != ptFloat && t != ptDouble) || pc->m_nWorkType != t ||
        pc->m_nStoreMode != CPpOpCompilation::kStorePlain || t1 < 2 || t1 > 9 ||
        (second && (t2 < 2 || t2 > 9)))
        return false;
    if (op == PpRealOp::Divide && !g_workTypeDivision.load(std::memory_order_relaxed))
        return false;
    RealLine line = nullptr;
    switch (op) {
    case PpRealOp::Copy:
        line = RealLineFor<PpRealOp::Copy>(t, t1, t2);
        break;
    case PpRealOp::Add:
        line = RealLineFor<PpRealOp::Add>(t, t1, t2);
        break;
    case PpRealOp::Subtract:
        line = RealLineFor<PpRealOp::Subtract>(t, t1, t2);
        break;
    case PpRealOp::Multiply:
        line = RealLineFor<PpRealOp::Multiply>(t, t1, t2);
        break;
    case PpRealOp::Divide:
        line = RealLineFor<PpRealOp::Divide>(t, t1, t2);
        break;
    }
    if (!line ||
        !LinesSideBySideApart(pc, lw::PixelTypeBytes(t1), second ? lw::PixelTypeBytes(t2) : 0, second))
        return false;
    const lw::PixelRange& range = lw::GetPixelTypeRange(t);
    line(pc->m_pLineDst, pc->m_pLine1, pc->m_pLine2, pc->m_nChannels * pc->m_nX, range.dMin, range.dMax);
    return true;
}

bool PpRatioDirect(CPpOpCompilation* pc)
{
    const int t = pc->m_nDstType, s = pc->m_nType1;
    if ((t != ptFloat && t != ptDouble) || pc->m_nWorkType != t || pc->m_nType2 != s ||
        pc->m_nStoreMode != CPpOpCompilation::kStorePlain || s < 2 || s > 9 ||
        !g_workTypeDivision.load(std::memory_order_relaxed))
        return false;
    if (pc->m_nChannels != 1 || pc->m_nX <= 0 || !pc->m_pLine1 || !pc->m_pLine2 || !pc->m_pLineDst)
        return false;
    const int64_t b = lw::PixelTypeBytes(s), db = lw::PixelTypeBytes(t);
    const int64_t stepX = pc->m_nStepX1;
    if (pc->m_nStepX2 != stepX || stepX % b != 0 || pc->m_nStepXDst != db)
        return false;
    const RatioLine line = t == ptFloat ? RatioLineOf<float>(s, static_cast<int>(stepX / b))
                                        : RatioLineOf<double>(s, static_cast<int>(stepX / b));
    if (!line)
        return false;
    // The sources' samples of the line and the destination's line overlap nowhere.
    const int64_t n = pc->m_nX;
    const BYTE* first = std::min(pc->m_pLine1, pc->m_pLine2);
    const BYTE* last = std::max(pc->m_pLine1, pc->m_pLine2) + (n - 1) * stepX + b;
    if (!(last <= pc->m_pLineDst || pc->m_pLineDst + n * db <= first))
        return false;
    const lw::PixelRange& range = lw::GetPixelTypeRange(t);
    line(pc->m_pLineDst, pc->m_pLine1, pc->m_pLine2, pc->m_nX, range.dMin, range.dMax, pc->m_bMaskDarker != 0,
         pc->m_dConst2);
    return true;
}

bool PpAllowVectorPath(bool allowed)
{
    return g_vectorAllowed.exchange(allowed);
}

constinit const PpKernelTable LoadFuncTable = MakeTable<LoadK>();
constinit const PpKernelTable UnLoadFuncTable = MakeTable<UnLoadK>();
constinit const PpKernelTable AddFuncTable = MakeTable<AddK>();
constinit const PpKernelTable SubFuncTable = MakeTable<SubK>();
constinit const PpKernelTable MulFuncTable = MakeTable<MulK>();
constinit const PpKernelTable DivFuncTable = MakeTable<DivK>();
constinit const std::array<PpKernel, 10> InvFuncTable =
    lw::MakePixelTypeTable<PpKernel>(&NullFunc, []<class W>() -> PpKernel { return &InvK<W>::Run; });
constinit const PpKernelTable AccumulateDistanceFuncTable = MakeTable<AccumulateDistanceK>();
constinit const PpKernelTable KalmanFuncTable = MakeTable<KalmanK>();
constinit const PpKernelTable KalmanDistanceFuncTable = MakeTable<KalmanDistanceK>();
constinit const PpKernelTable AverageFuncTable = MakeTable<AverageK>();
constinit const PpKernelTable AverageDistanceFuncTable = MakeTable<AverageDistanceK>();
constinit const PpKernelTable UnLoadChannelFuncTable = MakeTable<UnLoadChannelK>();
constinit const PpKernelTable RatioMaskFuncTable = MakeTable<RatioMaskK>();
constinit const PpKernelTable RatioIntensityFuncTable = MakeTable<RatioIntensityK>();
