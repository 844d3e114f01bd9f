#pragma once
// Recorded statements and script error texts formatted into a CBString: printf conversions as the
// platform's one formatter makes them ("C" numbers, "." decimal separator), and "%ms" / "%bs" for
// a CBString argument, printed as "%ls" prints its text (an empty one as a null string).

#include "LumcoreExport.h"

#include "BString.h"
#include "win32/format.h"

#include <string>

// A wide format: %s wide, %S and %hs narrow (UTF-8).
template <class... A> CBString BstrFormatW(const char16_t* format, const A&... args)
{
    return CBString(format ? format : u"", args...);
}

// The narrow twin: %s narrow, %S and %ls wide; the text is converted to wide at the end.
LUMCORE_API CBString BstrFormatArgs(const char* format, const lw::FormatArg* args, size_t count);
template <class... A> CBString BstrFormat(const char* format, const A&... args)
{
    const lw::FormatArg list[sizeof...(A) + 1] = {lw::FormatArg(args)...};
    return BstrFormatArgs(format, list, sizeof...(A));
}
