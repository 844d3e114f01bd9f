#pragma once
// BSTR: UTF-16 text with its byte length stored before the first character and a zero after the last.

#include "com/export.h"
#include "win32/types.h"

using OLECHAR = char16_t;
using BSTR = OLECHAR*;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;

QZCOM_API BSTR SysAllocString(const OLECHAR* text);
QZCOM_API BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
// length bytes copied from a narrow buffer (not converted); null text leaves them uninitialised zeros.
QZCOM_API BSTR SysAllocStringByteLen(const char* text, UINT length);
QZCOM_API BOOL SysReAllocString(BSTR* target, const OLECHAR* text);
QZCOM_API BOOL SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length);
QZCOM_API void SysFreeString(BSTR text);
// Length in characters; 0 for null.
QZCOM_API UINT SysStringLen(BSTR text);
QZCOM_API UINT SysStringByteLen(BSTR text);

namespace lw
{
// A BSTR of UTF-8 text converted to UTF-16.
QZCOM_API BSTR SysAllocStringUtf8(const char* text);
} // namespace lw
