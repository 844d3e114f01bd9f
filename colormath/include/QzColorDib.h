#pragma once
// The colour maths library's bitmap class is the drawing layer's CxDib (gdi/dib.h), whose BMP writer
// also takes a wide path; these are the names its users know it by.

#include "QzColor.h"
#include "gdi/dib.h"

namespace lw::qzcolor
{

using HDIB = ::HDIB;
using CxDib = ::CxDib;

} // namespace lw::qzcolor
