#pragma once
// The render kernel: one channel of a request's data block, stretched to a level 0..255, looked up
// in a colour table and added into the 24-bit bitmap with saturation. One typed template serves
// every scheme and both geometries; DrawChannelFor is the one table over the element types.

#include "Tintset/Tintset.h"

#include <cstddef>

namespace lw::tintset
{

enum class ElementKind { U8, S8, U16, S16, U32, S32, F32, F64 };

// How a sample of dataType at bits significant bits is read (dataType 2..9). The lookup-table
// schemes read byte data below 8 bits as signed.
ElementKind ElementKindFor(LONG dataType, LONG bits, bool lutScheme);

// Everything one channel's drawing needs, gathered before any pixel is touched.
struct ChannelDraw {
    const sAddToBitmapArgs* args = nullptr;
    LONG channel = 0;     // channel of the data block
    RGBQUAD colours[257]; // entries 0..255 by level, 256 the overload colour
    double slope = 0;
    double offset = 0;
    bool overload = false; // integer data at or above dataLimit takes colours[256]
    bool darkLevel =
        false; // integer data at or below lDataLowerLimit in this and every earlier channel is white
};

// Draws the channels in the order given; every draw shares one request.
using DrawChannelsFn = void (*)(const ChannelDraw* draws, size_t count);
DrawChannelsFn DrawChannelsFor(ElementKind kind);

} // namespace lw::tintset
