#pragma once

namespace lw::color
{

// x, y, z of the 2-degree observer, 380 to 780 nm in 5 nm steps.
extern const double kCieXyz[81][3];

} // namespace lw::color
