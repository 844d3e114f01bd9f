#pragma once
// Texts between scripts (UTF-16 BSTRs) and the library (UTF-8 CStrings).

#include "com/bstr.h"
#include "mfc/CString.h"
#include "win32/format.h"

namespace lw
{

// A null BSTR is an empty text.
inline CString FromBstr(BSTR text)
{
    if (!text)
        return CString();
    return CString(Utf16ToUtf8(text, SysStringLen(text)).c_str());
}

// A BSTR for the caller; an empty one (not null) for an empty text.
inline BSTR ToBstr(const char* text)
{
    return SysAllocStringUtf8(text ? text : "");
}

// True when the BSTR holds a NUL character before its end (a text no path or name can carry).
inline bool HoldsNul(BSTR text)
{
    const UINT n = SysStringLen(text);
    for (UINT i = 0; i < n; ++i)
        if (text[i] == 0)
            return true;
    return false;
}

} // namespace lw
