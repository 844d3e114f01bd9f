// The selection networks of MedianNetworks.h. A window's columns are sorted by the optimal sorting
// networks of 3, 5 and 7 inputs; the middle of 5 and 7 sorted columns is Batcher's odd-even merges
// of the columns (in pairs, then the pairs), cut down to the comparisons the middle depends on and
// then to those whose removal changes the middle of some sorted input: every one left was checked
// over all inputs of zeros and ones with sorted columns, which by the zero-one principle covers all
// inputs. The tests compare the networks with the list routine on every path.

#include "MedianNetworks.h"

#include "win32/vectorlevel.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// Gates the SSE2 and AVX2 operations and the row function built for AVX2. Where it is not defined,
// Rows is left with the one-sample path, which runs the same networks and so gives the same
// middles.
#define LW_NETWORK_X86 1
#endif

using namespace lw::filters;

namespace
{

// One comparison of a network: node a and node b, the larger or the smaller of them. The first K x
// K nodes are the window's sorted columns (column c's rank r at c x K + r), node K x K + i is the
// result of comparison i, the last one the middle.
struct NetOp {
    // Nonzero takes the larger of the two nodes, zero the smaller. In kMiddleOf9, {1, 0, 3} makes
    // node 9 the larger of the lowest samples of columns 0 and 1, and {1, 9, 6} makes node 10 the
    // larger of that and column 2's lowest, so node 10 is the largest low.
    unsigned char max;
    // Both must name nodes that come earlier, because a network is evaluated once from front to
    // back into an array that starts uninitialised. A node's number follows from its place in the
    // table, so adding, removing or moving an entry means renumbering the references to those
    // after it. Bytes would be too small: the table for 49 refers to nodes up to 393.
    unsigned short a, b;
};

// The middle of 9 from three sorted columns of three: the middle of the largest low, the middle of
// the middles and the smallest high.
constexpr NetOp kMiddleOf9[] = {{1, 0, 3},  {1, 9, 6},   {0, 2, 5},   {0, 11, 8},  {0, 1, 4},   {1, 1, 4},
                                {0, 14, 7}, {1, 13, 15}, {0, 10, 16}, {1, 10, 16}, {0, 18, 12}, {1, 17, 19}};

// The middle of 25 from five sorted columns of five.
constexpr NetOp kMiddleOf25[] = {
    {0, 0, 5},     {1, 0, 5},     {0, 4, 9},    {1, 4, 9},    {0, 26, 27},   {1, 26, 27},   {0, 2, 7},
    {1, 2, 7},     {0, 29, 31},   {1, 29, 31},  {0, 30, 32},  {1, 30, 32},   {0, 1, 6},     {1, 1, 6},
    {0, 3, 8},     {1, 3, 8},     {0, 38, 39},  {1, 38, 39},  {0, 33, 37},   {1, 33, 37},   {0, 34, 41},
    {1, 34, 41},   {0, 35, 42},   {1, 35, 42},  {0, 36, 40},  {1, 36, 40},   {0, 10, 15},   {1, 10, 15},
    {0, 14, 19},   {1, 14, 19},   {0, 52, 53},  {1, 52, 53},  {0, 12, 17},   {1, 12, 17},   {0, 55, 57},
    {1, 55, 57},   {0, 56, 58},   {1, 56, 58},  {0, 11, 16},  {1, 11, 16},   {0, 13, 18},   {1, 13, 18},
    {0, 64, 65},   {1, 64, 65},   {0, 59, 63},  {1, 59, 63},  {0, 60, 67},   {1, 60, 67},   {0, 61, 68},
    {1, 61, 68},   {0, 62, 66},   {1, 62, 66},  {1, 25, 51},  {0, 50, 76},   {0, 77, 78},   {1, 77, 78},
    {0, 46, 72},   {1, 46, 72},   {1, 79, 81},  {0, 80, 82},  {1, 44, 70},   {0, 48, 74},   {0, 85, 86},
    {1, 85, 86},   {1, 83, 87},   {0, 84, 88},  {1, 84, 88},  {1, 43, 69},   {0, 28, 54},   {0, 92, 93},
    {1, 92, 93},   {0, 47, 73},   {1, 47, 73},  {1, 94, 96},  {0, 95, 97},   {1, 45, 71},   {0, 49, 75},
    {0, 100, 101}, {1, 100, 101}, {0, 98, 102}, {1, 98, 102}, {0, 99, 103},  {0, 89, 104},  {1, 89, 104},
    {0, 90, 105},  {1, 90, 105},  {0, 91, 106}, {1, 91, 106}, {1, 108, 20},  {0, 112, 24},  {0, 113, 114},
    {0, 110, 22},  {1, 115, 116}, {1, 109, 21}, {0, 111, 23}, {1, 107, 119}, {0, 118, 120}, {1, 117, 121}};

// The middle of 49 from seven sorted columns of seven.
constexpr NetOp kMiddleOf49[] = {
    {0, 0, 7},     {1, 0, 7},     {0, 4, 11},    {1, 4, 11},    {0, 50, 51},   {1, 50, 51},   {0, 2, 9},
    {1, 2, 9},     {0, 6, 13},    {1, 6, 13},    {0, 56, 57},   {1, 56, 57},   {0, 53, 55},   {1, 53, 55},
    {0, 54, 59},   {1, 54, 59},   {0, 52, 60},   {1, 52, 60},   {0, 1, 8},     {1, 1, 8},     {0, 5, 12},
    {1, 5, 12},    {0, 68, 69},   {1, 68, 69},   {0, 3, 10},    {1, 3, 10},    {0, 71, 73},   {1, 71, 73},
    {0, 72, 74},   {1, 72, 74},   {0, 61, 67},   {1, 61, 67},   {0, 62, 75},   {1, 62, 75},   {0, 63, 76},
    {1, 63, 76},   {0, 64, 77},   {1, 64, 77},   {0, 65, 78},   {1, 65, 78},   {0, 66, 70},   {1, 66, 70},
    {0, 14, 21},   {1, 14, 21},   {0, 18, 25},   {1, 18, 25},   {0, 92, 93},   {1, 92, 93},   {0, 16, 23},
    {1, 16, 23},   {0, 20, 27},   {1, 20, 27},   {0, 98, 99},   {1, 98, 99},   {0, 95, 97},   {1, 95, 97},
    {0, 96, 101},  {1, 96, 101},  {0, 94, 102},  {1, 94, 102},  {0, 15, 22},   {1, 15, 22},   {0, 19, 26},
    {1, 19, 26},   {0, 110, 111}, {1, 110, 111}, {0, 17, 24},   {1, 17, 24},   {0, 113, 115}, {1, 113, 115},
    {0, 114, 116}, {1, 114, 116}, {0, 103, 109}, {1, 103, 109}, {0, 104, 117}, {1, 104, 117}, {0, 105, 118},
    {1, 105, 118}, {0, 106, 119}, {1, 106, 119}, {0, 107, 120}, {1, 107, 120}, {0, 108, 112}, {1, 108, 112},
    {1, 49, 91},   {0, 86, 128},  {1, 86, 128},  {0, 133, 134}, {1, 133, 134}, {0, 82, 124},  {1, 82, 124},
    {0, 90, 132},  {0, 139, 140}, {1, 139, 140}, {0, 136, 138}, {1, 136, 138}, {0, 137, 141}, {1, 137, 141},
    {0, 135, 142}, {1, 135, 142}, {0, 80, 122},  {1, 80, 122},  {0, 88, 130},  {1, 88, 130},  {0, 150, 151},
    {1, 150, 151}, {0, 84, 126},  {1, 84, 126},  {0, 153, 155}, {1, 153, 155}, {0, 154, 156}, {1, 154, 156},
    {1, 143, 149}, {0, 144, 157}, {1, 144, 157}, {0, 145, 158}, {1, 145, 158}, {0, 146, 159}, {1, 146, 159},
    {0, 147, 160}, {1, 147, 160}, {0, 148, 152}, {1, 148, 152}, {1, 79, 121},  {0, 87, 129},  {1, 87, 129},
    {0, 172, 173}, {1, 172, 173}, {0, 83, 125},  {1, 83, 125},  {0, 58, 100},  {0, 178, 179}, {1, 178, 179},
    {0, 175, 177}, {1, 175, 177}, {0, 176, 180}, {1, 176, 180}, {0, 174, 181}, {1, 174, 181}, {0, 81, 123},
    {1, 81, 123},  {0, 89, 131},  {1, 89, 131},  {0, 189, 190}, {1, 189, 190}, {0, 85, 127},  {1, 85, 127},
    {0, 192, 194}, {1, 192, 194}, {0, 193, 195}, {1, 193, 195}, {0, 182, 188}, {1, 182, 188}, {0, 183, 196},
    {1, 183, 196}, {0, 184, 197}, {1, 184, 197}, {0, 185, 198}, {1, 185, 198}, {0, 186, 199}, {1, 186, 199},
    {0, 187, 191}, {0, 161, 200}, {1, 161, 200}, {0, 162, 201}, {1, 162, 201}, {0, 163, 202}, {1, 163, 202},
    {0, 164, 203}, {1, 164, 203}, {0, 165, 204}, {1, 165, 204}, {0, 166, 205}, {1, 166, 205}, {0, 167, 206},
    {1, 167, 206}, {0, 168, 207}, {1, 168, 207}, {0, 169, 208}, {1, 169, 208}, {0, 170, 209}, {1, 170, 209},
    {0, 171, 210}, {1, 171, 210}, {0, 28, 35},   {1, 28, 35},   {0, 32, 39},   {1, 32, 39},   {0, 234, 235},
    {1, 234, 235}, {0, 30, 37},   {1, 30, 37},   {0, 34, 41},   {1, 34, 41},   {0, 240, 241}, {1, 240, 241},
    {0, 237, 239}, {1, 237, 239}, {0, 238, 243}, {1, 238, 243}, {0, 236, 244}, {1, 236, 244}, {0, 29, 36},
    {1, 29, 36},   {0, 33, 40},   {1, 33, 40},   {0, 252, 253}, {1, 252, 253}, {0, 31, 38},   {1, 31, 38},
    {0, 255, 257}, {1, 255, 257}, {0, 256, 258}, {1, 256, 258}, {0, 245, 251}, {1, 245, 251}, {0, 246, 259},
    {1, 246, 259}, {0, 247, 260}, {1, 247, 260}, {0, 248, 261}, {1, 248, 261}, {0, 249, 262}, {1, 249, 262},
    {0, 250, 254}, {1, 250, 254}, {0, 233, 42},  {1, 233, 42},  {0, 270, 276}, {1, 270, 276}, {0, 266, 46},
    {1, 266, 46},  {0, 274, 280}, {1, 274, 280}, {0, 277, 279}, {1, 277, 279}, {0, 278, 281}, {1, 278, 281},
    {0, 264, 44},  {1, 264, 44},  {0, 272, 288}, {1, 272, 288}, {0, 268, 48},  {1, 268, 48},  {0, 289, 291},
    {1, 289, 291}, {0, 290, 292}, {1, 290, 292}, {0, 283, 287}, {1, 283, 287}, {0, 284, 293}, {1, 284, 293},
    {0, 285, 294}, {1, 285, 294}, {0, 286, 295}, {1, 286, 295}, {0, 282, 296}, {1, 282, 296}, {0, 263, 43},
    {1, 263, 43},  {0, 271, 308}, {1, 271, 308}, {0, 267, 47},  {1, 267, 47},  {0, 242, 312}, {1, 242, 312},
    {0, 309, 311}, {1, 309, 311}, {0, 310, 313}, {1, 310, 313}, {0, 265, 45},  {1, 265, 45},  {0, 273, 320},
    {1, 273, 320}, {0, 269, 321}, {1, 269, 321}, {0, 315, 319}, {1, 315, 319}, {0, 316, 323}, {1, 316, 323},
    {0, 317, 324}, {1, 317, 324}, {0, 318, 322}, {1, 318, 322}, {0, 297, 307}, {1, 297, 307}, {0, 298, 325},
    {1, 298, 325}, {0, 299, 326}, {1, 299, 326}, {0, 300, 327}, {1, 300, 327}, {0, 301, 328}, {1, 301, 328},
    {0, 302, 329}, {1, 302, 329}, {0, 303, 330}, {1, 303, 330}, {0, 304, 331}, {1, 304, 331}, {0, 305, 332},
    {1, 305, 332}, {0, 306, 314}, {1, 306, 314}, {0, 224, 348}, {1, 275, 353}, {1, 216, 340}, {0, 232, 355},
    {0, 354, 356}, {1, 212, 336}, {0, 228, 352}, {0, 358, 359}, {0, 220, 344}, {1, 360, 361}, {1, 357, 362},
    {0, 226, 350}, {1, 334, 364}, {1, 218, 342}, {0, 365, 366}, {1, 214, 338}, {0, 230, 368}, {0, 222, 346},
    {1, 369, 370}, {0, 367, 371}, {1, 363, 372}, {0, 225, 349}, {1, 333, 374}, {1, 217, 341}, {0, 375, 376},
    {1, 213, 337}, {0, 229, 378}, {0, 221, 345}, {1, 379, 380}, {1, 377, 381}, {1, 211, 335}, {0, 227, 351},
    {1, 383, 384}, {1, 219, 343}, {0, 385, 386}, {1, 215, 339}, {0, 231, 388}, {0, 223, 347}, {1, 389, 390},
    {0, 387, 391}, {0, 382, 392}, {1, 373, 393}};

// Sorting networks: the pairs (i, j), i < j, put in order.
constexpr std::pair<int, int> kSort3[] = {{0, 1}, {1, 2}, {0, 1}};
// Each pair leaves the smaller value at its first index, and the order of the pairs matters. From
// 5 4 3 2 1 the first five pairs give 2 5 1 4 3, then (0, 2) and (1, 4) give 1 3 2 4 5, and the
// last pair swaps the 3 and the 2.
constexpr std::pair<int, int> kSort5[] = {{0, 1}, {3, 4}, {2, 4}, {2, 3}, {0, 3},
                                          {0, 2}, {1, 4}, {1, 3}, {1, 2}};
// Sixteen exchanges. The tables of middles rely on the full order this leaves, with rank 0 the
// smallest, since they were cut down for sorted columns only.
constexpr std::pair<int, int> kSort7[] = {{0, 6}, {2, 3}, {4, 5}, {0, 2}, {1, 4}, {3, 6}, {0, 1}, {2, 5},
                                          {3, 4}, {1, 2}, {4, 6}, {2, 3}, {4, 5}, {1, 2}, {3, 4}, {5, 6}};

// Ties a window side to its two tables. The general template has no body, so a side other than 3,
// 5 or 7 fails to compile instead of running a wrong network.
template <int K> struct Network;
template <> struct Network<3> {
    // A reference to the array keeps its length in the type, which the row functions need:
    // std::size(middle) fixes the number of nodes and the loops over both tables can be unrolled
    // completely.
    static constexpr const auto& sort = kSort3;
    static constexpr const auto& middle = kMiddleOf9;
};
template <> struct Network<5> {
    static constexpr const auto& sort = kSort5;
    static constexpr const auto& middle = kMiddleOf25;
};
template <> struct Network<7> {
    static constexpr const auto& sort = kSort7;
    static constexpr const auto& middle = kMiddleOf49;
};

// The operations are single instructions used hundreds of times per vector for the larger windows,
// so they are forced inline rather than left to the compiler's judgement.
#define LW_NET_INLINE __attribute__((always_inline)) inline

// Single samples.
template <class T> struct ScalarOps {
    using V = T;
    // With one lane the overlapping last vector never arises: the position runs through each
    // column and stops at the last one, so a row with a single output works too.
    static constexpr int kLanes = 1;
    static LW_NET_INLINE V Load(const T* p) { return *p; }
    static LW_NET_INLINE void Store(T* p, V v) { *p = v; }
    static LW_NET_INLINE V Min(V a, V b) { return std::min(a, b); }
    static LW_NET_INLINE V Max(V a, V b) { return std::max(a, b); }
};

#ifdef LW_NETWORK_X86
// Lets the AVX2 copy be compiled in a file built for plain x86-64. The operations it inlines must
// carry the same target, because GCC refuses to inline an always-inline function into a caller
// that lacks its instruction set.
#define LW_NET_AVX2 __attribute__((target("avx2")))
#define LW_NET_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// SSE2 (every x86-64 processor): unsigned bytes and signed words have their min and max; signed
// bytes and unsigned words are moved to those by flipping their top bit when loaded and stored.
template <class T> struct Sse2Ops {
    using V = __m128i;
    // 16 lanes for bytes and 8 for words; it is also the fewest outputs a row may have on this
    // path.
    static constexpr int kLanes = 16 / sizeof(T);
    // True for signed bytes and unsigned words, the two types for which SSE2 has no min and max.
    // Flipping the top bit keeps the order: as signed words, unsigned 0 becomes -32768 and 65535
    // becomes 32767; as unsigned bytes, signed -128 becomes 0 and 127 becomes 255.
    static constexpr bool kFlip = sizeof(T) == 1 ? std::is_signed_v<T> : std::is_unsigned_v<T>;
    static LW_NET_INLINE V Flip(V v)
    {
        if constexpr (!kFlip)
            return v;
        else if constexpr (sizeof(T) == 1)
            return _mm_xor_si128(v, _mm_set1_epi8(static_cast<char>(0x80)));
        else
            return _mm_xor_si128(v, _mm_set1_epi16(static_cast<short>(0x8000)));
    }
    // The sorted columns keep the flipped samples.
    static LW_NET_INLINE V LoadSample(const T* p)
    {
        // Source samples enter the flipped domain here and stay in it through both networks.
        return Flip(_mm_loadu_si128(reinterpret_cast<const V*>(p)));
    }
    // The exclusive or undoes itself, so the same Flip that was applied on loading brings the
    // middle back to its real value.
    static LW_NET_INLINE void StoreSample(T* p, V v) { _mm_storeu_si128(reinterpret_cast<V*>(p), Flip(v)); }
    // Load and Store are for the buffer of sorted columns, whose contents are already flipped.
    // Using LoadSample on them would flip a second time and put the comparisons in the wrong
    // order.
    static LW_NET_INLINE V Load(const T* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
    static LW_NET_INLINE void Store(T* p, V v) { _mm_storeu_si128(reinterpret_cast<V*>(p), v); }
    // Only the size decides here: after Flip, bytes compare as unsigned and words as signed
    // whatever T is.
    static LW_NET_INLINE V Min(V a, V b) { return sizeof(T) == 1 ? _mm_min_epu8(a, b) : _mm_min_epi16(a, b); }
    static LW_NET_INLINE V Max(V a, V b) { return sizeof(T) == 1 ? _mm_max_epu8(a, b) : _mm_max_epi16(a, b); }
};

template <class T> struct Avx2Ops {
    using V = __m256i;
    // 32 lanes for bytes and 16 for words, again the fewest outputs a row may have on this path.
    static constexpr int kLanes = 32 / sizeof(T);
    static LW_NET_AVX2_INLINE V Load(const T* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
    static LW_NET_AVX2_INLINE void Store(T* p, V v) { _mm256_storeu_si256(reinterpret_cast<V*>(p), v); }
    // AVX2 has min and max for all four sample types, so samples need no flipping and these two
    // are the plain load and store. They exist so that the shared row code can use the same names
    // for each set of operations.
    static LW_NET_AVX2_INLINE V LoadSample(const T* p) { return Load(p); }
    static LW_NET_AVX2_INLINE void StoreSample(T* p, V v) { Store(p, v); }
    static LW_NET_AVX2_INLINE V Min(V a, V b)
    {
        // The size picks the lane width and the signedness picks the comparison; a mismatch would
        // misorder samples with the top bit set, such as unsigned 200 read as -56.
        if constexpr (sizeof(T) == 1)
            return std::is_signed_v<T> ? _mm256_min_epi8(a, b) : _mm256_min_epu8(a, b);
        else
            return std::is_signed_v<T> ? _mm256_min_epi16(a, b) : _mm256_min_epu16(a, b);
    }
    static LW_NET_AVX2_INLINE V Max(V a, V b)
    {
        if constexpr (sizeof(T) == 1)
            return std::is_signed_v<T> ? _mm256_max_epi8(a, b) : _mm256_max_epu8(a, b);
        else
            return std::is_signed_v<T> ? _mm256_max_epi16(a, b) : _mm256_max_epu16(a, b);
    }
};
#endif

// The rows through the networks of side K in Ops' vectors; the row's last vector overlaps the one
// before it (the row has at least one vector of outputs). sorted: K rows of at least n + K - 1
// samples, the window's columns in order of rank. A macro, so that the AVX2 copy carries its target
// on the function itself (its always-inline operations need it there).
#define LW_NETWORK_ROWS(ATTR, NAME)                                                                          \
    template <class Ops, int K, class T>                                                                     \
    ATTR void NAME(const Geometry& g, const CPlane& d, const CPlane& s, BYTE* out, const BYTE* in, int y0,   \
                   int y1, T* sorted, size_t stride)                                                         \
    {                                                                                                        \
        using V = typename Ops::V;                                                                           \
        constexpr int L = Ops::kLanes;                                                                       \
        constexpr auto& sort = Network<K>::sort;                                                             \
        constexpr auto& middle = Network<K>::middle;                                                         \
        constexpr size_t kOps = std::size(middle);                                                           \
        const int n = g.colEnd - g.colBegin, cols = n + K - 1;                                               \
        const int64_t ys = s.yStep;                                                                          \
        for (int y = y0; y < y1; ++y) {                                                                      \
            BYTE* row = out + y * d.yStep;                                                                   \
            if (BorderRow<T>(g, row, d.xStep, y))                                                            \
                continue;                                                                                    \
            const BYTE* top = in + static_cast<int64_t>(y - g.hy) * ys +                                     \
                              static_cast<int64_t>(g.colBegin - g.hx) * static_cast<int64_t>(sizeof(T));     \
            for (int j = 0;; j += L) {                                                                       \
                const int at = std::min(j, cols - L);                                                        \
                V c[K];                                                                                      \
                _Pragma("GCC unroll 8") for (int r = 0; r < K; ++r) c[r] =                                   \
                    Ops::LoadSample(reinterpret_cast<const T*>(top + r * ys) + at);                          \
                _Pragma("GCC unroll 16") for (const auto& [p, q] : sort)                                     \
                {                                                                                            \
                    const V lo = Ops::Min(c[p], c[q]);                                                       \
                    c[q] = Ops::Max(c[p], c[q]);                                                             \
                    c[p] = lo;                                                                               \
                }                                                                                            \
                _Pragma("GCC unroll 8") for (int r = 0; r < K; ++r)                                          \
                    Ops::Store(sorted + r * stride + at, c[r]);                                              \
                if (at == cols - L)                                                                          \
                    break;                                                                                   \
            }                                                                                                \
            T* o = reinterpret_cast<T*>(row) + g.colBegin;                                                   \
            for (int i = 0;; i += L) {                                                                       \
                const int at = std::min(i, n - L);                                                           \
                V v[K * K + kOps];                                                                           \
                _Pragma("GCC unroll 8") for (int cc = 0; cc < K; ++cc)                                       \
                    _Pragma("GCC unroll 8") for (int r = 0; r < K; ++r) v[cc * K + r] =                      \
                        Ops::Load(sorted + r * stride + at + cc);                                            \
                _Pragma("GCC unroll 512") for (size_t k = 0; k < kOps; ++k) v[K * K + k] =                   \
                    middle[k].max ? Ops::Max(v[middle[k].a], v[middle[k].b])                                 \
                                  : Ops::Min(v[middle[k].a], v[middle[k].b]);                                \
                Ops::StoreSample(o + at, v[K * K + kOps - 1]);                                               \
                if (at == n - L)                                                                             \
                    break;                                                                                   \
            }                                                                                                \
        }                                                                                                    \
    }

// Each row takes two passes. The first sorts the K samples of each of the n + K - 1 source columns
// into sorted, once per column although up to K windows share it. The second loads the K ranks at
// K neighbouring offsets, which lines up one window per lane, and runs the middle network. With n
// = 20, K = 3 and 16 lanes, columns are sorted from 0 and 6 and outputs written from 0 and 4; the
// overlap is computed twice with equal results. Rows for which BorderRow returns true are skipped.
LW_NETWORK_ROWS(, NetworkRows)
#ifdef LW_NETWORK_X86
LW_NETWORK_ROWS(LW_NET_AVX2, NetworkRowsAvx2)
#endif

template <class T> struct ScalarSampleOps : ScalarOps<T> {
    // One sample needs no change of domain, so these match Load and Store; they complete the set
    // of operations the row code asks for.
    static LW_NET_INLINE T LoadSample(const T* p) { return *p; }
    static LW_NET_INLINE void StoreSample(T* p, T v) { *p = v; }
};

// One buffer per sample type and thread, kept between calls so that its memory is reused. A nested
// call for the same type on the same thread would get this same buffer, and its resize could move
// the data, so the caller must be done with it before anything else asks for it.
template <class T> std::vector<T>& ThreadSorted()
{
    thread_local std::vector<T> sorted;
    return sorted;
}

// Sets up the sorted-column buffer and picks the widest operations that the row's length and the
// processor allow. The paths differ only in how many windows they handle at once, not in the
// values they write.
template <int K, class T>
void Rows(const Geometry& g, const CPlane& d, const CPlane& s, BYTE* out, const BYTE* in, int y0, int y1)
{
    const int n = g.colEnd - g.colBegin;
    // A row of ranks uses n + K - 1 entries, so each has 65 to spare: n = 100 and K = 5 use 104 of
    // 169. Clamping n at zero keeps a negative width from turning into a huge size_t.
    const size_t stride = static_cast<size_t>(std::max(n, 0)) + K + 64;
    std::vector<T>& sorted = ThreadSorted<T>();
    // Old contents may remain after the resize; that does no harm, because the first pass writes
    // each of the n + K - 1 columns before the second reads them.
    sorted.resize(stride * K);
    if (n <= 0) {
        // With no column between colBegin and colEnd the networks have nothing to do, but
        // BorderRow must still see each row. The vector paths could not take this case, as they
        // step back from the row's end by a whole vector.
        for (int y = y0; y < y1; ++y)
            BorderRow<T>(g, out + y * d.yStep, d.xStep, y);
        return;
    }
#ifdef LW_NETWORK_X86
    // The length test keeps n - L from going negative, which would put the last vector before the
    // row's start; cols is larger than n, so it is covered as well. For bytes, 40 outputs can go
    // to AVX2, 20 go to SSE2 and 10 to single samples.
    if (n >= Avx2Ops<T>::kLanes && lw::Avx2Allowed())
        return NetworkRowsAvx2<Avx2Ops<T>, K, T>(g, d, s, out, in, y0, y1, sorted.data(), stride);
    // Needs no check of the processor, as SSE2 is part of x86-64. Rows too short for AVX2 also end
    // up here.
    if (n >= Sse2Ops<T>::kLanes)
        return NetworkRows<Sse2Ops<T>, K, T>(g, d, s, out, in, y0, y1, sorted.data(), stride);
#endif
    // Takes any n from 1 up, and on other processors it is the path for all rows.
    NetworkRows<ScalarSampleOps<T>, K, T>(g, d, s, out, in, y0, y1, sorted.data(), stride);
}

} // namespace

namespace lw::filters
{

namespace
{
// Shared by all threads and on by default; atomic so that it can be switched while other threads
// read it.
std::atomic<bool> g_networks{true};
}

// Relaxed order is enough because the flag stands alone and no other data is published through it.
// MedianNetworkRows does not look at the flag, so a caller that wants to honour it has to ask here
// first.
bool MedianNetworkPathAllowed()
{
    return g_networks.load(std::memory_order_relaxed);
}

// Turns the window side known at run time into a template argument, so that each side gets its own
// row code with a fixed network.
template <class T>
void MedianNetworkRows(const Geometry& g, const CPlane& d, const CPlane& s, BYTE* out, const BYTE* in, int y0,
                       int y1)
{
    // The vector operations tell only one-byte and two-byte integers apart; a wider or floating
    // type would be compared as words.
    static_assert(std::is_integral_v<T> && sizeof(T) <= 2);
    // Only the width is looked at, and K rows are read from y - hy down, so the window must be K x
    // K. The last branch takes whatever is not 3 or 5, which makes 3, 5 and 7 the only widths a
    // caller may pass.
    if (g.kw == 3)
        Rows<3, T>(g, d, s, out, in, y0, y1);
    else if (g.kw == 5)
        Rows<5, T>(g, d, s, out, in, y0, y1);
    else
        Rows<7, T>(g, d, s, out, in, y0, y1);
}

// The template's body is in this source file, so other files can link only to the types
// instantiated here; a further one needs its own line and has to satisfy the static_assert.
template void MedianNetworkRows<uint8_t>(const Geometry&, const CPlane&, const CPlane&, BYTE*, const BYTE*,
                                         int, int);
template void MedianNetworkRows<int8_t>(const Geometry&, const CPlane&, const CPlane&, BYTE*, const BYTE*,
                                        int, int);
template void MedianNetworkRows<uint16_t>(const Geometry&, const CPlane&, const CPlane&, BYTE*, const BYTE*,
                                          int, int);
template void MedianNetworkRows<int16_t>(const Geometry&, const CPlane&, const CPlane&, BYTE*, const BYTE*,
                                         int, int);

} // namespace lw::filters

// Returns the earlier setting in the same atomic step, so a caller can put it back afterwards.
// Work that has already asked MedianNetworkPathAllowed is not affected by the change.
bool lw::SetMedianNetworkPath(bool allowed)
{
    return lw::filters::g_networks.exchange(allowed);
}
