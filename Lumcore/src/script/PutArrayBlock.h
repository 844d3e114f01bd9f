#pragma once
// The typed routines that move pixel values between a document's store and a script's array:
// ReadArrayBlock<E, T> converts store samples of type T into array elements E, PutArrayBlock<E, T>
// writes array elements E into store samples of type T, each value limited to [lo, hi] (NaN and
// values below lo give lo). Both walk the store range through the block walker, one line at a
// time; the array is seen through an ArrayWindow.
//
// THREAD-SAFETY: the caller holds the document's buffer lock (shared to read, exclusive to write).

#include "PixelTypes.h"
#include "PixelWalk.h"

#include "com/safearray.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace lw
{

// An array as the store range sees it: per axis 1..6 the number of elements the array has along
// that axis and their byte step. The range's first position is element 0; a range longer than the
// array along an axis repeats the array from its start, and an axis the array lacks (count 1,
// step 0) takes the same elements at every position.
struct ArrayWindow {
    BYTE* data = nullptr;
    int64_t first[LW_MAX_AXES] = {};
    int64_t count[LW_MAX_AXES] = {1, 1, 1, 1, 1, 1, 1};
    int64_t step[LW_MAX_AXES] = {};
};

// The lowest axis along which the range has more than one position (1 when it has none): lines
// are walked along it.
inline int ArrayLineAxis(const StoreRange& range)
{
    for (int a = 1; a < LW_MAX_AXES; ++a)
        if (range.count[a] > 1)
            return a;
    return 1;
}

// A value limited to [lo, hi] and stored as T: integers unchanged, reals truncated toward zero into
// integer types, rounded to the nearest float, or kept as doubles.
template <class T, class E> inline T StoreSample(E e, double lo, double hi)
{
    if constexpr (std::is_integral_v<T> && std::is_integral_v<E>) {
        // Every limit of an integer type is a whole number that fits 64 bits.
        const int64_t v = static_cast<int64_t>(e);
        const int64_t l = static_cast<int64_t>(lo);
        const int64_t h = static_cast<int64_t>(hi);
        return static_cast<T>(v < l ? l : (v > h ? h : v));
    } else {
        double v = static_cast<double>(e);
        if (!(v >= lo))
            v = lo;
        else if (v > hi)
            v = hi;
        return static_cast<T>(v);
    }
}

namespace arraywalk
{

// A signed type that holds every value of E and of T: 32 bits where both fit, else 64.
template <class X> constexpr bool kFits32 = sizeof(X) < 4 || (sizeof(X) == 4 && std::is_signed_v<X>);
template <class E, class T>
using CompareType = std::conditional_t<kFits32<E> && kFits32<T>, int32_t, int64_t>;

// The array element that belongs to the line's first sample, and its index along the line axis.
inline BYTE* LineStart(const ArrayWindow& array, const SampleLine& line, int axis, int64_t& index)
{
    BYTE* p = array.data;
    for (int a = 1; a < LW_MAX_AXES; ++a) {
        const int64_t i = (line.pos[a] - array.first[a]) % array.count[a];
        if (a == axis)
            index = i;
        else
            p += i * array.step[a];
    }
    return p;
}

// Calls move(storeSample, arrayElement, n) for runs of a line along which the array does not wrap.
template <class F> inline void LineRuns(const ArrayWindow& array, const SampleLine& line, int axis, F&& move)
{
    int64_t index = 0;
    BYTE* element = LineStart(array, line, axis, index);
    BYTE* sample = line.data;
    int64_t left = line.count;
    while (left > 0) {
        const int64_t n = std::min(left, array.count[axis] - index);
        move(sample, element + index * array.step[axis], n);
        sample += n * line.step;
        left -= n;
        index = 0;
    }
}

// Contiguous runs: samples to elements, and elements to samples within [lo, hi].
template <class T, class E> LW_KERNEL_CLONES void ReadRun(const T* in, E* out, int64_t n)
{
    for (int64_t i = 0; i < n; ++i)
        out[i] = static_cast<E>(in[i]);
}

template <class E, class T> LW_KERNEL_CLONES void PutRun(const E* in, T* out, int64_t n, double lo, double hi)
{
    if constexpr (std::is_integral_v<T> && std::is_integral_v<E>) {
        // Limits and values compared in the narrowest type that holds both types.
        using C = CompareType<E, T>;
        const C l = static_cast<C>(lo), h = static_cast<C>(hi);
        for (int64_t i = 0; i < n; ++i)
            out[i] = static_cast<T>(std::min(std::max(static_cast<C>(in[i]), l), h));
    } else {
        for (int64_t i = 0; i < n; ++i)
            out[i] = StoreSample<T>(in[i], lo, hi);
    }
}

} // namespace arraywalk

// Copies the store range into the array, each sample converted to E.
template <class E, class T>
HRESULT ReadArrayBlock(IDataHolder* store, const StoreRange& range, const ArrayWindow& array)
{
    const int axis = ArrayLineAxis(range);
    const int64_t elementStep = array.step[axis];
    return WalkStoreLines(store, range, LW_ACCESS_READ, axis, [&](const SampleLine& line) {
        arraywalk::LineRuns(array, line, axis, [&](const BYTE* s, BYTE* e, int64_t n) {
            if (line.step == sizeof(T) && elementStep == sizeof(E)) {
                arraywalk::ReadRun(reinterpret_cast<const T*>(s), reinterpret_cast<E*>(e), n);
                return;
            }
            for (int64_t i = 0; i < n; ++i) {
                T v;
                std::memcpy(&v, s + i * line.step, sizeof v);
                const E out = static_cast<E>(v);
                std::memcpy(e + i * elementStep, &out, sizeof out);
            }
        });
    });
}

// Writes the array into the store range, each element limited to [lo, hi] and stored as T.
template <class E, class T>
HRESULT PutArrayBlock(IDataHolder* store, const StoreRange& range, const ArrayWindow& array, double lo,
                      double hi)
{
    const int axis = ArrayLineAxis(range);
    const int64_t elementStep = array.step[axis];
    return WalkStoreLines(store, range, LW_ACCESS_READ | LW_ACCESS_WRITE, axis, [&](const SampleLine& line) {
        arraywalk::LineRuns(array, line, axis, [&](BYTE* s, const BYTE* e, int64_t n) {
            if (line.step == sizeof(T) && elementStep == sizeof(E)) {
                arraywalk::PutRun(reinterpret_cast<const E*>(e), reinterpret_cast<T*>(s), n, lo, hi);
                return;
            }
            for (int64_t i = 0; i < n; ++i) {
                E v;
                std::memcpy(&v, e + i * elementStep, sizeof v);
                const T out = StoreSample<T>(v, lo, hi);
                std::memcpy(s + i * line.step, &out, sizeof out);
            }
        });
    });
}

// Calls f.template operator()<E>() with the C++ type of an array element type; false (f not
// called) for element types without a typed routine.
template <class F> bool DispatchArrayElement(VARTYPE vt, F&& f)
{
    switch (vt) {
    case VT_I1:
        f.template operator()<int8_t>();
        return true;
    case VT_UI1:
        f.template operator()<uint8_t>();
        return true;
    case VT_I2:
        f.template operator()<int16_t>();
        return true;
    case VT_UI2:
        f.template operator()<uint16_t>();
        return true;
    case VT_I4:
        f.template operator()<int32_t>();
        return true;
    case VT_UI4:
        f.template operator()<uint32_t>();
        return true;
    case VT_R4:
        f.template operator()<float>();
        return true;
    case VT_R8:
        f.template operator()<double>();
        return true;
    default:
        return false;
    }
}

} // namespace lw
