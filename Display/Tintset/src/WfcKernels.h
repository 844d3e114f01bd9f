#pragma once
// The weighted false-colour kernel: two channels of a request's data block, each stretched to a
// level 0..31, pick an entry of a 32 x 32 table that is added into the bitmap with saturation.
// One typed template serves every element type and both geometries (nearest sample when the
// bitmap's size differs from the data's).

#include "Tintset/Tintset.h"

namespace lw::tintset
{

struct WfcDraw {
    const sAddToBitmapArgs* args = nullptr; // accepted by CheckRenderRequest
    LONG colourChannel = 0;                 // channels of the data block, below dataSize[1]
    LONG intensityChannel = 0;
    const RGBQUAD* table = nullptr; // 32 x 32, row = colour level, column = intensity level
    // Levels: trunc(v * slope + offset), limited to 0..31.
    double colourSlope = 0, colourOffset = 0;
    double intensitySlope = 0, intensityOffset = 0;
};

void DrawWeightedFalseColour(const WfcDraw& draw);

} // namespace lw::tintset
