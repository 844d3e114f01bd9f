#pragma once
// The render kernel: one channel of a request's data block, stretched to a level 0..255, looked up
// in a colour table and added into the 24-bit bitmap with saturation. One typed template serves
// every scheme and both geometries, dispatched on the pixel type (PixelTypes.h).

#include "Tintset/Tintset.h"

#include <cstddef>

namespace lw::tintset
{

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

// Draws the channels in the order given; every draw shares one request, which CheckRenderRequest
// accepted. An unsigned type with another number of significant bits than its width is read as the
// signed type of that width (its values stay below the sign bit), except bytes in the
// multi-channel scheme.
void DrawChannels(const ChannelDraw* draws, size_t count, bool lutScheme);

} // namespace lw::tintset
