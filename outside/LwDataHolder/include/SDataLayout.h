#pragma once
// The block record exchanged with the pixel stores: a buffer of up to seven axes and, used as a
// request, a block inside it.
//
// 64-bit layout (256 bytes; the field order is the system's, pointers are pointer-sized):
//   offset   0  LONG  nRecords      number of axis records, 7
//   offset   4  LONG  nAxes         axes in use, at most 7
//   offset   8  DWORD dwAccess      LW_ACCESS_* flags
//   offset  12  DWORD dwReserved    0
//   offset  16  void* pData         memory store: the buffer (or null); file store: the data file's
//                                   path, zero-terminated; reference store: the IDataHolder referred to
//   offset  24  DWORD dwReserved2
//   offset  28  DWORD dwPadding     aligns the axis records
//   offset  32  SDataLayoutAxis axes[7], 32 bytes each:
//                 +0 nCount       elements along the axis (a request: the number wanted)
//                 +8 nFirst       first element wanted (0 after Init)
//                +16 nReserved    0
//                +24 nBlockBytes  bytes of one complete block of axes 0 up to this one, which is
//                                 the byte step of the next axis
// Axis 0 is the sample axis: its count is the bits per sample, its block bytes the bytes per
// sample, (bits - 1) / 8 + 1.

#include "LwDataHolderExport.h"
#include "win32/types.h"

#include <cstddef>
#include <cstdint>

constexpr DWORD LW_ACCESS_READ = 0x80000000u;
constexpr DWORD LW_ACCESS_WRITE = 0x40000000u;
// Added by the document to file stores of a streamed acquisition: written front to back.
constexpr DWORD LW_ACCESS_STREAM = 0x10000000u;
// The data file is temporary: deleted with the store, when this process created it as temporary.
constexpr DWORD LW_ACCESS_TEMPORARY = 0x100u;
// With LW_ACCESS_WRITE on a file store: the file is opened for reading only and mapped
// copy-on-write, so writes change the store's pages and never the file.
constexpr DWORD LW_ACCESS_PRIVATE = 0x200u;

constexpr int LW_MAX_AXES = 7;

struct SDataLayoutAxis {
    int64_t nCount;
    int64_t nFirst;
    int64_t nReserved;
    int64_t nBlockBytes;
};

struct SDataLayout {
    LONG nRecords;
    LONG nAxes;
    DWORD dwAccess;
    DWORD dwReserved;
    void* pData;
    DWORD dwReserved2;
    DWORD dwPadding;
    SDataLayoutAxis axes[LW_MAX_AXES];

    // Fills the record from axes sizes (element 0: bits per sample). Sizes count by absolute value,
    // 0 counts as 1; axes past the given ones (and past seven) have size 1. First and reserved
    // fields become 0; block bytes are computed from the sizes. Sets the record count to 7.
    LWDATAHOLDER_API void Init(const int* sizes, int axes, void* data, DWORD access);
    // The same with 64-bit sizes; a null sizes pointer gives an empty 8-bit layout. Leaves the
    // record count as it was.
    LWDATAHOLDER_API void Init(const int64_t* sizes, int axes, void* data, DWORD access);
};

static_assert(sizeof(SDataLayoutAxis) == 32);
static_assert(offsetof(SDataLayout, nAxes) == 4);
static_assert(offsetof(SDataLayout, dwAccess) == 8);
static_assert(offsetof(SDataLayout, dwReserved) == 12);
static_assert(offsetof(SDataLayout, pData) == 16);
static_assert(offsetof(SDataLayout, dwReserved2) == 24);
static_assert(offsetof(SDataLayout, axes) == 32);
static_assert(sizeof(SDataLayout) == 256);
