#pragma once
// The pixel stores that every image document keeps its pixels in: a memory store, a store in a
// mapped data file, a store of several mapped files, and a window onto another store. A document
// creates a store with null layout and progress, then calls Init; every reader and writer of pixels
// asks the store for blocks (GetBlock) instead of addressing the whole buffer.
//
// Element addressing: a buffer element at positions p[0..6] lies at the sum over axes a >= 1 of
// p[a] times the block bytes of axis a - 1 (axis 0 is the sample, p[0] = 0).
//
// Blocks: GetBlock answers a block whose layout is the request with pData set to the block's first
// element; the caller addresses the block with the request's own block bytes. When the store's
// memory has those steps on every axis the request spans (count above 1), pData points into the
// store's buffer and writes go straight to it. Otherwise (a reference store whose window is
// narrower than the store it looks into, or a request built with other block bytes) the block is a
// copy laid out with the request's steps; a copy of a request with LW_ACCESS_WRITE is written back
// into the store when the block is released, a copy without it is never written back.
//
// Temporary data files: the library remembers which files this process created as temporary
// (lw::CreateTemporaryDataFile, or a file store that created its missing file with
// LW_ACCESS_TEMPORARY). Only such files are ever deleted: by the store that holds them with
// LW_ACCESS_TEMPORARY when its last user goes, by lw::DeleteTemporaryDataFile, by
// lw::RemoveTemporaryDataFiles and by LwDataHolderTerminate. Another process's files and a user's
// file that merely looks temporary are never deleted. A store's layout carries LW_ACCESS_TEMPORARY
// only when the store will indeed delete its file.

#include "LwDataHolderExport.h"
#include "SDataLayout.h"
#include "com/unknown.h"

// {3815EBFF-CD4B-44B6-A2C9-3DD617543FE8}
inline constexpr IID IID_IProgress = {
    0x3815EBFF, 0xCD4B, 0x44B6, {0xA2, 0xC9, 0x3D, 0xD6, 0x17, 0x54, 0x3F, 0xE8}};
// {AC8A7672-07AE-4D03-A710-75866347FA97}
inline constexpr IID IID_IDataBlock = {
    0xAC8A7672, 0x07AE, 0x4D03, {0xA7, 0x10, 0x75, 0x86, 0x63, 0x47, 0xFA, 0x97}};
// {1E8FD50D-6725-44F2-820C-C95454CB2C0C}
inline constexpr IID IID_IDataHolder = {
    0x1E8FD50D, 0x6725, 0x44F2, {0x82, 0x0C, 0xC9, 0x54, 0x54, 0xCB, 0x2C, 0x0C}};
// {D640C1EE-D90F-4E52-B6BB-4B04691ACEDE}
inline constexpr IID IID_ISimpleMemDataHolder = {
    0xD640C1EE, 0xD90F, 0x4E52, {0xB6, 0xBB, 0x4B, 0x04, 0x69, 0x1A, 0xCE, 0xDE}};
// {DD174F6E-F82B-4546-8803-C383C3B5356F}
inline constexpr IID IID_ISimpleFileDataHolder = {
    0xDD174F6E, 0xF82B, 0x4546, {0x88, 0x03, 0xC3, 0x83, 0xC3, 0xB5, 0x35, 0x6F}};
// {2B09392F-71CE-4F50-9400-9FB8383C2DA9}
inline constexpr IID IID_ISimpleRefDataHolder = {
    0x2B09392F, 0x71CE, 0x4F50, {0x94, 0x00, 0x9F, 0xB8, 0x38, 0x3C, 0x2D, 0xA9}};

// Progress of a long operation, reported in percent (0 to 100, never decreasing, ending at 100).
// Called on the thread that started the operation.
struct IProgress : IUnknown {
    STDMETHOD(SetPercent)(LONG percent) = 0;
};

// One block of a store. THREAD-SAFETY: a block may be used and released on any thread.
struct IDataBlock : IUnknown {
    // The block's layout: the request with pData at the block's first element. The record and the
    // memory it points to stay valid until the block is released.
    STDMETHOD(GetLayout)(SDataLayout** layout) = 0;
};

// A pixel store. THREAD-SAFETY: GetLayout, GetBlock, Flush, Clear and the queries may be called from
// several threads at once (workers read and write blocks while the GUI thread paints). Init must not
// run while another thread uses the store; the document guarantees it with its exclusive buffer lock.
struct IDataHolder : IUnknown {
    // Builds the store for the layout (sizes, access, pData as the kind expects). May be called again
    // to rebuild the store (a resize): blocks taken before stay valid on the old buffer until they
    // are released. On failure the store is left as it was. E_POINTER for a null layout (or a null
    // path or store for the kinds that need one), E_INVALIDARG for a bad layout, E_OUTOFMEMORY for
    // sizes that cannot be held, the file error as HRESULT_FROM_WIN32 for file stores. progress may
    // be null; building is never long, so it is not called.
    STDMETHOD(Init)(SDataLayout* layout, IProgress* progress) = 0;
    // The store's layout (counts = sizes, block bytes of the store, access as the store honours it).
    // The record belongs to the store and stays unchanged until the next Init. E_UNEXPECTED before Init.
    STDMETHOD(GetLayout)(SDataLayout** layout) = 0;
    // The block selected by the request's counts and first elements, on every one of the seven
    // records (axis 0: first 0 and block bytes equal to the store's bytes per sample). A request
    // reaching outside the store, or whose block bytes let elements overlap, gives E_INVALIDARG; a
    // request with LW_ACCESS_WRITE on a store without write access E_ACCESSDENIED; a count of 0 on
    // some axis S_FALSE with a null block (nothing to give). flags: 0.
    STDMETHOD(GetBlock)(SDataLayout* request, IDataBlock** block, DWORD flags) = 0;
    // Writes what was changed to the data file (msync); S_OK at once for memory stores. flags: 0.
    STDMETHOD(Flush)(DWORD flags) = 0;
    // Sets every element to zero, telling progress (when not null) the percentage done; the option is
    // not used. E_ACCESSDENIED without write access.
    STDMETHOD(Clear)(IProgress* progress, int option) = 0;

    // Bytes of the whole buffer (the block bytes of axis 6).
    STDMETHOD(GetDataSize)(int64_t* bytes) = 0;
    // The store's data file (the first file of a multi-file store), owned by the store and valid until
    // the next Init; S_FALSE and null for stores without a file of their own.
    STDMETHOD(GetFileName)(const char** path) = 0;
    // TRUE when the data file is one that this process created as temporary (see above).
    STDMETHOD(IsTemporaryFile)(BOOL* temporary) = 0;
};

// Memory store: pData of the layout is the caller's buffer, used as it is and never freed (the
// caller keeps it alive and large enough), or null for one zero-filled allocation of the store's
// own. Memory is always readable and writable: its layout has both access bits.
struct ISimpleMemDataHolder : IDataHolder {
};

// File store: pData of the layout is the data file's path. The file holds the buffer as it is, from
// byte 0, and is mapped shared, so a store larger than memory works. A missing file is created when
// write access or LW_ACCESS_TEMPORARY is asked; a file shorter than the buffer is extended (sparse)
// when write access is asked or it is a temporary file of this process, else Init fails with
// ERROR_HANDLE_EOF. A file is never shortened. Without LW_ACCESS_WRITE the file is mapped read-only;
// with LW_ACCESS_WRITE and LW_ACCESS_PRIVATE it is opened read-only and mapped copy-on-write (never
// created, extended or written: the written pages are memory of the store's own, Flush writes
// nothing and Clear gives the store zero pages).
// Init fails with ERROR_DISK_FULL when the file system has less free space than the buffer still
// needs. Writes through a block on a disk that fills up nevertheless are lost in a crash (SIGBUS),
// as for any mapped file.
//
// Multi-file store (CreateFakeMultiDataHolder): the buffer is cut into parts of
// LW_MULTI_FILE_PART_BYTES; part 0 is the named file, part k the file "<path>.<k>". The parts are
// mapped one after the other into one address range, so blocks never need a copy. Parts the store
// creates are temporary when part 0 is a temporary file of this process, and then go with the store.
struct ISimpleFileDataHolder : IDataHolder {
    // The number of data files (1 for a plain file store).
    STDMETHOD(GetPartCount)(LONG* count) = 0;
    // The path of part index, owned by the store and valid until the next Init; E_INVALIDARG outside.
    STDMETHOD(GetPartPath)(LONG index, const char** path) = 0;
};

constexpr int64_t LW_MULTI_FILE_PART_BYTES = int64_t(1) << 30;

// Reference store: a window onto another store. pData of the layout is that store's IDataHolder
// (the reference store keeps a reference to it); the counts are the window's sizes and the first
// fields of axes 1 to 6 the window's first elements inside the other store. Blocks are addressed in
// the other store's memory; the window has no memory of its own. Write access follows the other
// store's. A store that would end up looking at itself is refused (E_INVALIDARG).
struct ISimpleRefDataHolder : IDataHolder {
    // The store looked into, with a reference added; E_UNEXPECTED before Init.
    STDMETHOD(GetReferencedHolder)(IDataHolder** holder) = 0;
};

QZ_INTERFACE_ID(IProgress, IID_IProgress);
QZ_INTERFACE_ID(IDataBlock, IID_IDataBlock);
QZ_INTERFACE_ID(IDataHolder, IID_IDataHolder);
QZ_INTERFACE_ID(ISimpleMemDataHolder, IID_ISimpleMemDataHolder);
QZ_INTERFACE_ID(ISimpleFileDataHolder, IID_ISimpleFileDataHolder);
QZ_INTERFACE_ID(ISimpleRefDataHolder, IID_ISimpleRefDataHolder);

// Creation: a new store with one reference for the caller. With a layout it is initialised at once
// (a failure then gives the Init result and no store); the system passes null layout and progress.
extern "C" {
LWDATAHOLDER_API HRESULT CreateSimpleMemDataHolder(ISimpleMemDataHolder** holder, SDataLayout* layout,
                                                   IProgress* progress);
LWDATAHOLDER_API HRESULT CreateSimpleFileDataHolder(ISimpleFileDataHolder** holder, SDataLayout* layout,
                                                    IProgress* progress);
LWDATAHOLDER_API HRESULT CreateFakeMultiDataHolder(ISimpleFileDataHolder** holder, SDataLayout* layout,
                                                   IProgress* progress);
LWDATAHOLDER_API HRESULT CreateSimpleRefDataHolder(ISimpleRefDataHolder** holder, SDataLayout* layout,
                                                   IProgress* progress);
// Called once at exit, after every document is gone: deletes the temporary files of this process
// that are left. S_OK.
LWDATAHOLDER_API HRESULT LwDataHolderTerminate();
}

namespace lw
{

// Creates a new empty file (it must not exist yet) as a temporary file of this process. S_OK, or
// the failure as HRESULT_FROM_WIN32 (ERROR_FILE_EXISTS ...).
LWDATAHOLDER_API HRESULT CreateTemporaryDataFile(const char* path);
// TRUE when path names a file that this process created as temporary and that is still that file.
LWDATAHOLDER_API BOOL IsTemporaryDataFile(const char* path);
// Deletes a temporary file of this process; while a store still maps it, the deletion waits until
// the store lets go. FALSE with ERROR_ACCESS_DENIED for any other file (it is left alone), with
// ERROR_FILE_NOT_FOUND when nothing is there.
LWDATAHOLDER_API BOOL DeleteTemporaryDataFile(const char* path);
// DeleteTemporaryDataFile for every temporary file of this process in folder (not in subfolders);
// the number of files deleted or marked for deletion.
LWDATAHOLDER_API int RemoveTemporaryDataFiles(const char* folder);

} // namespace lw
