#pragma once
// Texts between scripts (UTF-16 BSTRs) and the library (UTF-8 CStrings).

#include "com/bstr.h"
#include "mfc/CString.h"
#include "win32/format.h"

#include <string>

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

// A name a member hands out again and again (a document's title): the text of the last call is kept
// in both forms, so an unchanged text is copied, not converted. One thread at a time, as the
// scriptable objects are used.
class CNameBstr
{
  public:
    BSTR Copy(const char* text)
    {
        if (!text)
            text = "";
        if (!m_known || m_text != text) {
            m_wide = Utf8ToUtf16(text);
            m_text = text;
            m_known = true;
        }
        return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(m_wide.data()),
                                 static_cast<UINT>(m_wide.size()));
    }

  private:
    std::string m_text;
    std::u16string m_wide;
    bool m_known = false;
};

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
