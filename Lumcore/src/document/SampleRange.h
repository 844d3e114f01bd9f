#pragma once
// The range of a row of integer samples in their own type: a tight loop the compiler vectorises
// (the document's data range reads every sample of a file just opened).

#include <cstdint>

namespace lw
{

// Lowers lo to the smallest and raises hi to the largest of the n samples from samples.
// T: the integer pixel types (8, 16 and 32 bits, signed and unsigned).
template <class T> void WidenSampleRange(const T* samples, int64_t n, T& lo, T& hi);

} // namespace lw
