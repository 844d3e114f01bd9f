#pragma once
// The string helpers every dialog of the library formats with, and the one way its statements
// reach the recorder.

#include "TintsetDlg/TintsetDlgExport.h"

#include "BString.h"
#include "VkString.h"
#include "gdi/types.h"

#include <cstdarg>

namespace lw::tintsetdlg
{

// A narrow text formatted like CVkString::Format ("I64" sizes too).
template <class... A> CString FormatString(const char* format, const A&... args)
{
    CVkString text;
    text.Format(format, args...);
    return text;
}

// A script string formatted with the platform's wide conventions (%s and %ls wide, %hs and %S
// narrow, %ms and %bs a script string); out of memory raises E_OUTOFMEMORY.
TINTSETDLG_API void FormatBstrV(CBString& result, const char16_t* format, va_list args);
template <class... A> CBString FormatBstr(const char16_t* format, const A&... args)
{
    CBString text;
    text.Format(format, args...);
    return text;
}

// Hands a statement to the recorder while it records; true when it was added.
TINTSETDLG_API bool RecordLine(const CBString& statement);

// 16 x 16 icons the dialogs draw themselves (the caller destroys them): one from 16 rows of
// 16 characters ('#' ink, anything else transparent), one filled with a colour.
TINTSETDLG_API HICON MakePatternIcon(const char* const rows[16], COLORREF ink);
TINTSETDLG_API HICON MakeSolidIcon(COLORREF colour);

// The eyes of the visibility switches (icons 147 closed and 144 open of the templates' design).
TINTSETDLG_API extern const char* const kEyeClosedPattern[16];
TINTSETDLG_API extern const char* const kEyeOpenPattern[16];
constexpr COLORREF kEyeInk = RGB(32, 32, 96);

} // namespace lw::tintsetdlg
