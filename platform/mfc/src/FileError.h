#pragma once
// Internal to the library: error codes of file operations.

#include "win32/types.h"

namespace lw
{
// The Win32 code for the errno of a file operation; finer than the general table where files need it
// (a directory opened as a file is access denied, a lock held elsewhere a sharing violation).
LONG FileErrorFromErrno(int nErrno);
} // namespace lw
