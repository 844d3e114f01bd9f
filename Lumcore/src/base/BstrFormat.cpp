// The narrow statement formatter.

#include "BstrFormat.h"

CBString BstrFormatArgs(const char* format, const lw::FormatArg* args, size_t count)
{
    std::string text;
    // A null format counts as an empty one, so it gives an empty string.
    lw::FormatArgs(text, format ? format : "", args, count, lw::kFormatScriptStrings);
    return CBString(text.c_str());
}
