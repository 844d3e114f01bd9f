#pragma once
// Appending to a BSTR in place, for strings built a piece at a time (a macro's "t = t & x"): the
// block grows by doubling, so n appends cost time proportional to what they append.

#include "com/bstr.h"

namespace lw
{
// Appends length characters to *target (a null *target is an empty string); the BSTR may move.
// FALSE, with *target unchanged, when the memory cannot be had or the length passes a BSTR's.
QZCOM_API BOOL SysAppendStringLen(BSTR* target, const OLECHAR* text, UINT length);
} // namespace lw
