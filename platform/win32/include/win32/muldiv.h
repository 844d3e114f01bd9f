#pragma once
// MulDiv: a * b / c with a 64-bit product, rounded half away from zero; -1 when c is 0 or the
// result does not fit in 32 bits.

constexpr int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const long long divisor = c < 0 ? -static_cast<long long>(c) : c;
    const long long product = static_cast<long long>(a) * b;
    const bool negative = (product < 0) != (c < 0);
    const long long quotient = ((product < 0 ? -product : product) + divisor / 2) / divisor;
    const long long result = negative ? -quotient : quotient;
    if (result > 0x7FFFFFFFLL || result < -0x80000000LL)
        return -1;
    return static_cast<int>(result);
}
