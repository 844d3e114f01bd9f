/*
 * Fills a layout record from a list of axis sizes, given as int or int64_t, through one shared
 * template. Axis 0 is the size of a sample in bits, rounded up to whole bytes; each further given
 * axis multiplies the block bytes of the axis below it, and unused axes count 1 and repeat the
 * last block size. Sizes 24, 100 and 50 give block bytes of 3, 300 and 15000.
 */
#include "SDataLayout.h"

#include <algorithm>
#include <limits>

namespace
{

// |size|, with 0 counting as 1; the one size without a positive counterpart saturates.
int64_t AxisSize(int64_t size)
{
    if (size == std::numeric_limits<int64_t>::min())
        return std::numeric_limits<int64_t>::max();
    if (size < 0)
        size = -size;
    return size == 0 ? 1 : size;
}

// Wrapping 64-bit product: the stores check sizes themselves, the record only carries them.
int64_t Times(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

template <class Size> void Fill(SDataLayout& layout, const Size* sizes, int axes, void* data, DWORD access)
{
    const int given = std::clamp(axes, 0, LW_MAX_AXES);
    layout.nAxes = given;
    layout.dwAccess = access;
    layout.dwReserved = 0;
    layout.pData = data;
    for (int a = 0; a < LW_MAX_AXES; ++a) {
        SDataLayoutAxis& axis = layout.axes[a];
        axis.nCount = a < given ? AxisSize(static_cast<int64_t>(sizes[a])) : 1;
        axis.nFirst = 0;
        axis.nReserved = 0;
        // Whole bytes for the bits of a sample: 8 bits take 1 byte, 12 bits take 2.
        if (a == 0)
            axis.nBlockBytes = (axis.nCount - 1) / 8 + 1;
        else if (a < given)
            axis.nBlockBytes = Times(layout.axes[a - 1].nBlockBytes, axis.nCount);
        else
            axis.nBlockBytes = layout.axes[a - 1].nBlockBytes;
    }
}

void FillEmpty(SDataLayout& layout, int axes, void* data, DWORD access)
{
    // Without sizes the record describes a single one-byte sample, and the caller's axis count is
    // put back after Fill has set it to 1.
    static const int64_t bits[1] = {8};
    Fill(layout, bits, 1, data, access);
    layout.nAxes = std::clamp(axes, 0, LW_MAX_AXES);
}

} // namespace

void SDataLayout::Init(const int* sizes, int axes, void* data, DWORD access)
{
    nRecords = LW_MAX_AXES;
    if (!sizes)
        FillEmpty(*this, axes, data, access);
    else
        Fill(*this, sizes, axes, data, access);
}

void SDataLayout::Init(const int64_t* sizes, int axes, void* data, DWORD access)
{
    if (!sizes)
        FillEmpty(*this, axes, data, access);
    else
        Fill(*this, sizes, axes, data, access);
}
