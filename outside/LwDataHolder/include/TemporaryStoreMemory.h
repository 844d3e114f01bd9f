#pragma once
// Where the data of a temporary data file lives. The data of a temporary file that was empty when
// its first writable store came keeps to memory while it fits (within half the memory the machine
// and the process's memory groups have left): anonymous memory in 2 MiB pages where the system
// gives them, present from the start up to 256 MiB (larger ones take memory as they are filled),
// shared by every store of that file and never written to the disk. The file stays, at its size and without
// data. A store rebuilt larger than that memory gets new memory with the data copied in (a store still on the
// smaller memory keeps it); one that no longer fits writes the data into the file first and maps the file
// from then on, as does every store of a file too large from the start.

#include "LwDataHolderExport.h"

#include <cstdint>

namespace lw
{

// For tests: the bytes a temporary file's data may take in memory, in place of the memory left; -1
// goes back to that.
LWDATAHOLDER_API void SetTemporaryStoreMemoryLimit(int64_t bytes);

} // namespace lw
