#pragma once
// The text of a system error code.

#include "win32/export.h"
#include "win32/types.h"

#include <cstdarg>
#include <string>

// The message table has no text for the code.
constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;

constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;

// Only FORMAT_MESSAGE_FROM_SYSTEM (with or without FORMAT_MESSAGE_IGNORE_INSERTS) is supported;
// source, language and arguments are ignored. Writes the text with its "\r\n" and a terminating
// zero into buffer and returns its length without the zero. 0 with ERROR_MR_MID_NOT_FOUND for a
// code without a text, ERROR_INSUFFICIENT_BUFFER when the text does not fit (buffer then holds an
// empty string), ERROR_INVALID_PARAMETER for other flags or a null buffer.
QZWIN32_API DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer,
                                 DWORD size, va_list* arguments);

namespace lw
{

// The system text of code without its line end, or "Error <code>." for a code without one.
QZWIN32_API std::string SystemErrorText(DWORD code);

} // namespace lw
