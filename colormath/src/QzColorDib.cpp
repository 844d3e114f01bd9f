/*
 * Narrows a wide path for the bitmap class's own BMP writer; null or empty gives 0.
 */
#include "QzColorDib.h"

#include "com/objbase.h"

#include <string>

namespace lw::qzcolor
{

LONG CxDib::WriteBMP(const char16_t* bmpFileName)
{
    if (!bmpFileName || !*bmpFileName)
        return 0;
    const std::string path = lw::NarrowText(bmpFileName);
    return ::CxDib::WriteBMP(path.c_str());
}

} // namespace lw::qzcolor
