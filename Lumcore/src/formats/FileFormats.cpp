// The built-in file formats' lookups.

#include "FileFormats.h"

#include <strings.h>

namespace lw
{

// Answers lookups in the constant kFileFormats table by position, by extension and as a dialog
// pattern list; the index is the position because the header asserts that order.
const FileFormatEntry* FileFormatAt(int position)
{
    return position >= 0 && position < kFileFormatCount ? &kFileFormats[position] : nullptr;
}

CString FileFormatPatterns(const FileFormatEntry& format)
{
    CString patterns;
    for (const FileExtensionEntry& e : format.extensions) {
        // Unfilled slots of the fixed array have a null extension and come last.
        if (!e.ext)
            break;
        if (!patterns.IsEmpty())
            patterns += ";";
        patterns += CString("*.") + e.ext;
    }
    return patterns;
}

int FormatOfExtension(const char* ext)
{
    if (!ext)
        return kFormatNone;
    for (const FileFormatEntry& f : kFileFormats)
        if (::strcasecmp(ext, f.defaultExt) == 0 || ::strcasecmp(ext, f.positionExt) == 0)
            return f.position;
    return kFormatNone;
}

} // namespace lw
