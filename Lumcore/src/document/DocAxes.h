#pragma once
// The six axes of every image document, with their default labels and units.

#include "LumcoreExport.h"

// Axis numbers; an axis a document does not use has size 1.
enum VkDimension : int {
    vkDimBits = 0,     // its size is the sample width in bits
    vkDimChannels = 1, // at most six channels in use
    vkDimFirst = 2,
    vkDimSecond = 3,
    vkDimThird = 4,
    vkDimFourth = 5,
};

namespace lw
{

constexpr int kDocAxes = 6;

// "intensity", "ch", "x", "y", "z", "t"; null outside 0..5.
LUMCORE_API const char* DefaultAxisLabel(int axis);
// "ADC-units", "channels", "pixels", "lines", "frames", "volumes"; null outside 0..5.
LUMCORE_API const char* DefaultAxisUnit(int axis);

} // namespace lw
