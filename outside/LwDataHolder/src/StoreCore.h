#pragma once
// Inner pieces shared by the store kinds: geometry of a buffer, parsed block requests, the memory a
// store's buffer lives in, blocks, and the table of this process's temporary files.

#include "LwDataHolder.h"
#include "TemporaryStoreMemory.h"
#include "com/comptr.h"

#include <atomic>
#include <compare>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace lw::store
{

// Sizes and byte steps of a buffer of seven axes. step[0] is the bytes per sample; step[a] for
// a >= 1 the bytes from one element to the next along axis a (the block bytes of axis a - 1).
struct Geometry {
    int64_t count[LW_MAX_AXES] = {};
    int64_t step[LW_MAX_AXES] = {};
    int64_t total = 0;
};

// The geometry of a layout's counts (axes past nAxes count 1). E_INVALIDARG for a bad axis count or
// a count below 1, E_OUTOFMEMORY when the bytes do not fit in 63 bits.
HRESULT GeometryFromLayout(const SDataLayout& layout, Geometry& geometry);
// Writes counts, zero first fields and block bytes of the geometry into the layout.
void PutGeometry(const Geometry& geometry, SDataLayout& layout);

// A block request checked against a buffer's sizes.
struct Request {
    int64_t first[LW_MAX_AXES] = {};
    int64_t count[LW_MAX_AXES] = {};
    int64_t step[LW_MAX_AXES] = {}; // the steps the caller addresses the block with
    int64_t span = 0;               // bytes from the first to past the last element in those steps
    bool write = false;
};

// S_OK, S_FALSE for an empty block, E_POINTER, E_INVALIDARG.
HRESULT ParseRequest(const SDataLayout* request, const Geometry& geometry, Request& parsed);

// Byte offset of the request's first element in a buffer of the given steps.
int64_t FirstOffset(const Request& request, const int64_t* step);

// Copies the request's elements between two buffers of their own steps (through the block walker).
void CopyElements(uint8_t* to, const int64_t* toStep, const uint8_t* from, const int64_t* fromStep,
                  const int64_t* count, int64_t sampleBytes);

// The identity of a file: device and inode. The table keeps every file it lists open, so no other
// file can get that inode while it is listed.
struct FileKey {
    dev_t dev = 0;
    ino_t ino = 0;
    friend auto operator<=>(const FileKey&, const FileKey&) = default;
};

// Anonymous memory of a store, in 2 MiB pages where the system gives them, and all present from the
// start when small enough (one call instead of a fault a page). It is private to this process, so nothing of
// it is ever written to a disk.
struct StoreMemory {
    uint8_t* base = nullptr;
    size_t length = 0;

    StoreMemory() = default;
    StoreMemory(const StoreMemory&) = delete;
    StoreMemory& operator=(const StoreMemory&) = delete;
    ~StoreMemory();
};

// Zero-filled store memory of the given bytes, its pages made present at once when populate is set
// (else as they are first touched); null when the system has none.
std::shared_ptr<StoreMemory> MakeStoreMemory(size_t bytes, bool populate);

// Store memory up to this size is made present at once. Larger stores take their pages as they are
// written, in large pages where the system gives them (few faults either way), so a document that
// claims more than its data fills takes memory only for what is filled.
constexpr int64_t kPopulateBytes = int64_t(256) << 20;

// Whether a temporary file's data of the given bytes may live in store memory: within half the
// memory the machine and this process's memory groups still have (or the limit set for tests).
bool FitsInStoreMemory(int64_t bytes);

// The memory of a store's buffer: anonymous, the caller's, or file parts mapped one after the other.
// Shared by the store and its blocks, so a block outlives a rebuild or release of its store.
struct Mapping {
    uint8_t* base = nullptr;
    size_t length = 0;
    bool unmap = true;
    bool anonymous = false;
    std::shared_ptr<StoreMemory> memory; // the memory a temporary file's data lives in, when it does
    std::vector<int> fds;
    std::vector<int64_t> partBytes;
    std::vector<FileKey> holds;

    Mapping() = default;
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    ~Mapping();
};

// The table of files this process created as temporary.
namespace temp
{
// The identity of the file at path (links not followed) or behind fd; false when there is none.
bool KeyOfPath(const std::string& path, FileKey& key);
bool KeyOfFd(int fd, FileKey& key);
// Enters a file this process has just created, open as fd (the table keeps a duplicate of it).
void Register(const FileKey& key, const std::string& path, int fd);
bool IsRegistered(const FileKey& key);
// A store keeps the file in use; deleteWhenUnheld: delete it once no store uses it.
void Hold(const FileKey& key, bool deleteWhenUnheld);
void Unhold(const FileKey& key);
// Deletes the file at once (when it is still that file) and forgets it.
void Forget(const FileKey& key);
// Deletes now, or once no store uses the file; false when the file is not in the table.
bool Delete(const FileKey& key, const std::string& path);
// Deletes every file left and empties the table.
void DeleteAll();
// The memory the file's data lives in instead of the file (null: the data is in the file). Every
// store of the file shares it; it goes with the file's entry.
std::shared_ptr<StoreMemory> MemoryOf(const FileKey& key);
// Sets (or with null drops) that memory; ignored for a file not in the table.
void SetMemory(const FileKey& key, std::shared_ptr<StoreMemory> memory);
} // namespace temp

// A block: either straight into a buffer, or a copy with the request's steps that is written back
// on release when the request asked for write access.
class CDataBlock final : public IDataBlock
{
  public:
    // src: the request's first element in memory of steps srcStep; keep holds that memory alive
    // (a mapping, or the block of another store).
    static HRESULT Create(const SDataLayout& request, const Request& parsed, uint8_t* src,
                          const int64_t* srcStep, std::shared_ptr<Mapping> keep, IDataBlock* inner,
                          IDataBlock** block);

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetLayout(SDataLayout** layout) override;

  private:
    CDataBlock() = default;
    ~CDataBlock();

    std::atomic<ULONG> m_refs{1};
    SDataLayout m_layout{};
    Request m_request;
    uint8_t* m_src = nullptr;
    int64_t m_srcStep[LW_MAX_AXES] = {};
    uint8_t* m_copy = nullptr;
    size_t m_copyBytes = 0;
    std::shared_ptr<Mapping> m_keep;
    CComPtr<IDataBlock> m_inner;
};

// Zero-filled memory of the given bytes (small from the heap, large mapped); null when none.
uint8_t* AllocateZeroed(size_t bytes);
void FreeAllocated(uint8_t* p, size_t bytes);

// Clearing works in pieces of this many bytes, so progress can be told.
constexpr int64_t kClearChunk = int64_t(64) << 20;

// Reports whole percentages done to an optional progress object, each once, ending with 100.
class ProgressSteps
{
  public:
    explicit ProgressSteps(IProgress* progress) : m_progress(progress) {}
    void Done(int64_t done, int64_t total);

  private:
    IProgress* m_progress;
    LONG m_last = -1;
};

// An HRESULT from errno.
HRESULT ErrnoResult(int err);

} // namespace lw::store
