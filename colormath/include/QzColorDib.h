#pragma once
// The colour maths library's bitmap class: the utility library's CxDib whose BMP writer also takes
// a wide path. It lives in namespace lw::qzcolor, so the two classes never share a symbol.
// THREAD-SAFETY: an object is used by one thread at a time.

#include "QzColor.h"
#include "VkDib.h"

namespace lw::qzcolor
{

using HDIB = ::HDIB;

class QZCOLOR_API CxDib : public ::CxDib
{
  public:
    using ::CxDib::CxDib;
    using ::CxDib::WriteBMP;
    // Writes a BMP file over an existing file (a missing one is not created); 1 when written, else 0.
    LONG WriteBMP(const char16_t* bmpFileName);
};

} // namespace lw::qzcolor
