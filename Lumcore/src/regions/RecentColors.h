#pragma once
// CRecentUsedColors: colours in preference order, the process's list of preferred spot colours
// (g_RecentUsedColors, kept per user in the registry under "Software\Varnok\Qz2000\LastUsedColors"
// as values "0", "1", ...) and plain sets of colours in use. New spots take the first colour of the
// list that no other spot of their document has.
//
// THREAD-SAFETY: GUI thread only.

#include "LumcoreExport.h"

#include "gdi/types.h"
#include "mfc/CArray.h"
#include "mfc/CString.h"

class LUMCORE_API CRecentUsedColors : public CArray<COLORREF, COLORREF>
{
  public:
    // Moves (or adds) c to pos; the others keep their order. Answers 0.
    int SetAt(int pos, COLORREF c);
    // The index of c, or -1.
    int Find(COLORREF c) const;
    // preferred when it is a colour and not in used; else the first of this list not in used;
    // else 255.
    COLORREF FindUniqueColor(const CRecentUsedColors& used, COLORREF preferred) const;
    // Four hues a third and a half turn apart from hsl's, and recursively between (0-240 HSL).
    void AddDefaultColors(RGBQUAD hsl, int& pos, int n);
    // The registry's list; without the key the 60 defaults, to be written at the next save.
    void ReadFromProfile();
    // Writes the list when it was changed.
    void SaveToProfile();

    BOOL m_bModified = FALSE;
};

extern LUMCORE_API CRecentUsedColors g_RecentUsedColors;

LUMCORE_API void ReadRecentUsedColors();
LUMCORE_API void SaveRecentUsedColors();

// "vbRed" and the other named colours of scripts, else "RGB(r,g,b)".
LUMCORE_API CString ColorToScriptName(COLORREF c);
