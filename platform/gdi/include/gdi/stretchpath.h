#pragma once
// The switch of the drawing layer's nearest-pixel stretched copy (platform/gdi/src/pixels.cpp).

#include "gdi/export.h"

namespace lw
{
// The nearest-pixel path of stretched true-colour copies into 32-bit surfaces (on by default);
// false sends them through the general pixel-by-pixel transfer, for tests and benchmarks. Returns
// the setting it replaced.
QZGDI_API bool SetNearestStretchPath(bool allowed);
} // namespace lw
