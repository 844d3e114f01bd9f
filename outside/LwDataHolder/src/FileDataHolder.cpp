// The file stores: one data file, or several parts, mapped shared into one address range.

#include "HolderBase.h"
#include "win32/error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace lw::store
{

namespace
{

// One data file while a store is being built.
struct Part {
    // For the first part the path from the layout; further parts add a number, as in data, data.1,
    // data.2.
    std::string path;
    int64_t bytes = 0;
    // Owned by the part until Init moves it into the Mapping; -1 means there is nothing to close.
    int fd = -1;
    struct stat st {
    };
    FileKey key;
    // Set only when the exclusive create in OpenPart succeeded, so Abandon leaves files that
    // existed before in place.
    bool created = false;
    bool temporary = false; // a temporary file of this process
};

// Undoes what the parts did when the store cannot be built: files this build created go again.
void Abandon(std::vector<Part>& parts)
{
    // Works at any stage of a build: parts not opened yet, or whose descriptor was handed on, have
    // fd -1 and are not closed.
    for (Part& p : parts) {
        if (p.fd >= 0)
            close(p.fd);
        p.fd = -1;
        if (p.created) {
            if (p.temporary)
                temp::Forget(p.key);
            else
                unlink(p.path.c_str());
        }
    }
}

// Checks the disk before a file grows, because ftruncate only makes a hole: a full disk would
// otherwise show up as SIGBUS on a write through the mapping. Blocks are rounded up, so with
// 4096-byte blocks 4097 more bytes need 2. If the file system cannot be asked, the answer is S_OK
// and the build goes on.
HRESULT FreeSpaceFor(int fd, int64_t bytes)
{
    struct statvfs vs;
    if (fstatvfs(fd, &vs) != 0 || vs.f_frsize == 0)
        return S_OK;
    const uint64_t blocks = (static_cast<uint64_t>(bytes) + vs.f_frsize - 1) / vs.f_frsize;
    return vs.f_bavail < blocks ? HRESULT_FROM_WIN32(ERROR_DISK_FULL) : S_OK;
}

// Opens (or creates) one part and makes it at least p.bytes long.
HRESULT OpenPart(Part& p, bool writable, bool createAsTemporary)
{
    p.fd = open(p.path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (p.fd < 0 && errno == ENOENT && (writable || createAsTemporary)) {
        // O_EXCL makes this fail if another process created the file since the first open, so
        // created is true only for a file made here.
        p.fd = open(p.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, createAsTemporary ? 0600 : 0666);
        p.created = p.fd >= 0;
    }
    if (p.fd < 0)
        return ErrnoResult(errno);
    // p.st keeps the size before the file is extended below; TemporaryMemory relies on that to
    // tell a file that came empty.
    if (fstat(p.fd, &p.st) != 0 || !temp::KeyOfFd(p.fd, p.key))
        return ErrnoResult(errno);
    if (!S_ISREG(p.st.st_mode))
        return E_INVALIDARG;
    if (p.created && createAsTemporary) {
        temp::Register(p.key, p.path, p.fd);
        p.temporary = true;
    } else {
        p.temporary = temp::IsRegistered(p.key);
    }
    // A longer file keeps its length; the store uses the first p.bytes of it.
    if (p.st.st_size >= p.bytes)
        return S_OK;
    // A read-only store extends only a temporary file of this process, never a user's file.
    if (!writable && !p.temporary)
        return HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
    int wfd = p.fd;
    // ftruncate needs a writable descriptor, so the path is opened a second time. The path may
    // name another file by now, hence the comparison of the keys before anything is changed.
    if (!writable) {
        wfd = open(p.path.c_str(), O_RDWR | O_CLOEXEC);
        FileKey same;
        if (wfd < 0)
            return ErrnoResult(errno);
        if (!temp::KeyOfFd(wfd, same) || same != p.key) {
            close(wfd);
            return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
        }
    }
    // Only the growth is asked for: a file of 1 MiB that must become 3 MiB needs 2 MiB free.
    HRESULT hr = FreeSpaceFor(wfd, p.bytes - p.st.st_size);
    if (SUCCEEDED(hr) && ftruncate(wfd, p.bytes) != 0)
        hr = errno == EFBIG ? HRESULT_FROM_WIN32(ERROR_DISK_FULL) : ErrnoResult(errno);
    if (wfd != p.fd)
        close(wfd);
    return hr;
}

// Writes a temporary file's data from memory into the file (already at least that long).
HRESULT WriteOut(const Part& p, const StoreMemory& memory)
{
    // Opened by path because the part's own descriptor may be read-only; the key proves it is
    // still the same file.
    const int fd = open(p.path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return ErrnoResult(errno);
    FileKey same;
    HRESULT hr = temp::KeyOfFd(fd, same) && same == p.key ? S_OK : HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    // pwrite may take fewer bytes than offered, so the loop goes on from where it stopped. Writing
    // nothing counts as a full disk.
    for (size_t done = 0; SUCCEEDED(hr) && done < memory.length;) {
        const ssize_t n = pwrite(fd, memory.base + done, memory.length - done, static_cast<off_t>(done));
        if (n <= 0)
            hr = n < 0 && errno != ENOSPC ? ErrnoResult(errno) : HRESULT_FROM_WIN32(ERROR_DISK_FULL);
        else
            done += static_cast<size_t>(n);
    }
    close(fd);
    return hr;
}

// The memory a temporary file's data lives in for a store of total bytes, or null when the store
// maps the file: the file's memory when it is large enough; new memory for a file without data yet
// or whose memory is too small (the data so far copied in) while it fits; otherwise the data so
// far is written into the file, which holds it from then on.
HRESULT TemporaryMemory(const Part& p, int64_t total, bool writable, std::shared_ptr<StoreMemory>& out)
{
    out = nullptr;
    std::shared_ptr<StoreMemory> now = temp::MemoryOf(p.key);
    // Memory longer than total is shared as it is; Init then uses only the first total bytes of
    // it.
    if (now && static_cast<int64_t>(now->length) >= total) {
        out = std::move(now);
        return S_OK;
    }
    // The size is the one from before OpenPart extended the file. A file that already had bytes
    // holds its data itself, and a read-only store does not start memory for an empty one.
    if (!now && (!writable || p.st.st_size != 0))
        return S_OK;
    if (FitsInStoreMemory(total)) {
        if (std::shared_ptr<StoreMemory> more =
                MakeStoreMemory(static_cast<size_t>(total), total <= kPopulateBytes)) {
            if (now)
                std::memcpy(more->base, now->base, now->length);
            // Registered only after the copy, so a store that finds this memory finds the data in
            // it.
            temp::SetMemory(p.key, more);
            out = std::move(more);
            return S_OK;
        }
    }
    if (!now)
        return S_OK;
    // Reached when the new size does not fit or the memory could not be had. The memory is given
    // up only after the whole write succeeded; on failure it stays registered and the data is
    // kept. With out still null, the caller maps the file.
    HRESULT hr = WriteOut(p, *now);
    if (SUCCEEDED(hr))
        temp::SetMemory(p.key, nullptr);
    return hr;
}

// A store over a single file, or over numbered parts when m_multi is set. Init can be called
// again: it prepares everything in locals and swaps it in with Commit, so a failed Init leaves the
// previous buffer in use.
class CSimpleFileDataHolder : public MappedHolder<ISimpleFileDataHolder>
{
  public:
    BEGIN_COM_MAP(CSimpleFileDataHolder)
    COM_INTERFACE_ENTRY(ISimpleFileDataHolder)
    COM_INTERFACE_ENTRY(IDataHolder)
    END_COM_MAP()

    bool m_multi = false;

    STDMETHODIMP Init(SDataLayout* layout, IProgress*) override
    {
        if (!layout || !layout->pData)
            return E_POINTER;
        // Declared outside the try so that the handler can still undo the parts.
        std::vector<Part> parts;
        try {
            // Copied at once, since the pointer may come from this store's own layout and point
            // into m_paths, which Commit replaces.
            const std::string path(static_cast<const char*>(layout->pData));
            if (path.empty())
                return E_INVALIDARG;
            Geometry g;
            HRESULT hr = GeometryFromLayout(*layout, g);
            if (FAILED(hr))
                return hr;
            const DWORD access = layout->dwAccess;
            const bool writable = (access & LW_ACCESS_WRITE) != 0;
            const bool copyOnWrite = writable && (access & LW_ACCESS_PRIVATE) != 0;
            const bool wantTemporary = (access & LW_ACCESS_TEMPORARY) != 0;

            // Rounds up without an empty last part: a total of exactly two part sizes gives 2
            // parts, one byte more gives 3.
            const int64_t count = m_multi ? (g.total - 1) / LW_MULTI_FILE_PART_BYTES + 1 : 1;
            for (int64_t k = 0; k < count; ++k) {
                Part p;
                p.path = k == 0 ? path : path + "." + std::to_string(k);
                // Each part has the full part size but the last, which takes the rest. The mapping
                // and Clear rely on this to find part k at k times the part size.
                p.bytes = m_multi ? std::min(LW_MULTI_FILE_PART_BYTES, g.total - k * LW_MULTI_FILE_PART_BYTES)
                                  : g.total;
                parts.push_back(std::move(p));
            }
            for (size_t k = 0; k < parts.size(); ++k) {
                // Further parts follow the first: temporary when it is a temporary file of ours.
                const bool asTemporary = k == 0 ? wantTemporary : parts[0].temporary;
                // A copy-on-write store opens its files for reading only, so its writes cannot
                // reach them.
                hr = OpenPart(parts[k], writable && !copyOnWrite, asTemporary);
                if (FAILED(hr)) {
                    Abandon(parts);
                    return hr;
                }
            }

            std::shared_ptr<StoreMemory> memory;
            if (!m_multi && parts[0].temporary) {
                hr = TemporaryMemory(parts[0], g.total, writable, memory);
                if (FAILED(hr)) {
                    Abandon(parts);
                    return hr;
                }
            }
            auto map = std::make_shared<Mapping>();
            if (memory) {
                map->base = memory->base;
                map->length = static_cast<size_t>(g.total);
                // The bytes belong to the StoreMemory, which map->memory keeps alive, so the
                // mapping must not unmap them itself.
                map->unmap = false;
                map->anonymous = true;
                map->memory = std::move(memory);
            } else {
                hr = MapParts(parts, g.total, writable, copyOnWrite, *map);
            }
            if (FAILED(hr)) {
                map.reset();
                Abandon(parts);
                return hr;
            }
            // A hint for read-ahead on the file; its result is ignored because the store works
            // without it.
            if ((access & LW_ACCESS_STREAM) && !map->memory)
                madvise(map->base, map->length, MADV_SEQUENTIAL);
            std::vector<std::string> paths;
            // Room is made first: once a descriptor is taken out of its part, a push_back that
            // failed to allocate would lose it.
            paths.reserve(parts.size());
            map->fds.reserve(parts.size());
            map->partBytes.reserve(parts.size());
            map->holds.reserve(parts.size());
            for (size_t k = 0; k < parts.size(); ++k) {
                Part& p = parts[k];
                map->fds.push_back(std::exchange(p.fd, -1));
                map->partBytes.push_back(p.bytes);
                paths.push_back(p.path);
                if (p.temporary) {
                    // The hold is noted in the mapping and not in the store, because blocks share
                    // the mapping and can outlive a later Init.
                    temp::Hold(p.key, k == 0 ? wantTemporary : true);
                    map->holds.push_back(p.key);
                }
            }

            SDataLayout own = *layout;
            own.nRecords = LW_MAX_AXES;
            own.dwReserved = 0;
            // The flags are rebuilt to say what really applies: PRIVATE stays only together with
            // WRITE, TEMPORARY only when it was asked for and the file is a temporary one of this
            // process.
            own.dwAccess = access & ~(LW_ACCESS_TEMPORARY | LW_ACCESS_PRIVATE);
            if (copyOnWrite)
                own.dwAccess |= LW_ACCESS_PRIVATE;
            if (wantTemporary && parts[0].temporary)
                own.dwAccess |= LW_ACCESS_TEMPORARY;
            PutGeometry(g, own);
            // The callback runs under the exclusive lock after the layout is stored. There pData
            // is turned from the caller's string to the store's own copy, so the layout stays
            // valid when the caller frees its path.
            Commit(own, g, std::move(map), [&](SDataLayout& committed) {
                m_paths = std::move(paths);
                m_key = parts[0].key;
                committed.pData = const_cast<char*>(m_paths[0].c_str());
            });
            return S_OK;
        } catch (...) {
            Abandon(parts);
            return E_OUTOFMEMORY;
        }
    }

    // Only a writable shared file mapping has anything to bring to the disk; MS_SYNC waits until
    // it is written.
    STDMETHODIMP Flush(DWORD) override
    {
        std::shared_lock<std::shared_mutex> g(m_lock);
        if (!m_map)
            return E_UNEXPECTED;
        if (!(m_layout.dwAccess & LW_ACCESS_WRITE) || (m_layout.dwAccess & LW_ACCESS_PRIVATE) ||
            m_map->memory)
            return S_OK;
        return msync(m_map->base, m_map->length, MS_SYNC) == 0 ? S_OK : ErrnoResult(errno);
    }

    // Zeroes the store in one of three ways: its memory, private pages over a copy-on-write map,
    // or holes in the files. The shared lock keeps Init from swapping the mapping meanwhile, but
    // does not hold back users of existing blocks.
    STDMETHODIMP Clear(IProgress* progress, int) override
    {
        std::shared_lock<std::shared_mutex> g(m_lock);
        if (!m_map)
            return E_UNEXPECTED;
        if (!(m_layout.dwAccess & LW_ACCESS_WRITE))
            return E_ACCESSDENIED;
        if (m_map->memory)
            return ClearMemory(progress);
        ProgressSteps steps(progress);
        const int64_t total = m_geo.total;
        if (m_layout.dwAccess & LW_ACCESS_PRIVATE) {
            // Fresh zero pages over the copy: the file keeps its data, no memory is touched.
            for (size_t k = 0; k < m_map->fds.size(); ++k) {
                uint8_t* part = m_map->base + k * LW_MULTI_FILE_PART_BYTES;
                const size_t bytes = static_cast<size_t>(m_map->partBytes[k]);
                // MAP_FIXED puts the new pages at the same addresses, so pointers held by existing
                // blocks stay valid.
                if (mmap(part, bytes, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0) == MAP_FAILED)
                    std::memset(part, 0, bytes);
            }
            steps.Done(total, total);
            return S_OK;
        }
        // Counts on across the parts, so progress runs once from 0 to total.
        int64_t done = 0;
        for (size_t k = 0; k < m_map->fds.size(); ++k) {
            uint8_t* part = m_map->base + k * LW_MULTI_FILE_PART_BYTES;
            const int fd = m_map->fds[k];
            // Offsets count from the start of the part, which is also the start of its file. Where
            // the file system cannot punch holes, the piece is zeroed through the mapping.
            ClearInPieces(m_map->partBytes[k], done, total, steps, [&](int64_t at, int64_t n) {
                // A hole reads as zeros and gives the disk space back; the mapping sees it at once.
                if (fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, at, n) != 0)
                    std::memset(part + at, 0, static_cast<size_t>(n));
            });
        }
        steps.Done(total, total);
        return S_OK;
    }

    // The string belongs to the store and the lock ends with the call, so the pointer holds only
    // until the next successful Init or the store's end.
    STDMETHODIMP GetFileName(const char** path) override
    {
        if (!path)
            return E_POINTER;
        std::shared_lock<std::shared_mutex> g(m_lock);
        *path = m_map ? m_paths[0].c_str() : nullptr;
        return m_map ? S_OK : S_FALSE;
    }

    // Asks the register of temporary files at each call, so it can be TRUE although the layout
    // lacks LW_ACCESS_TEMPORARY, when the store was opened without that flag.
    STDMETHODIMP IsTemporaryFile(BOOL* temporary) override
    {
        if (!temporary)
            return E_POINTER;
        std::shared_lock<std::shared_mutex> g(m_lock);
        *temporary = m_map && temp::IsRegistered(m_key) ? TRUE : FALSE;
        return S_OK;
    }

    STDMETHODIMP GetPartCount(LONG* count) override
    {
        if (!count)
            return E_POINTER;
        std::shared_lock<std::shared_mutex> g(m_lock);
        *count = m_map ? static_cast<LONG>(m_paths.size()) : 0;
        return m_map ? S_OK : E_UNEXPECTED;
    }

    // The pointer lives as long as the one from GetFileName. Index 0 is the first file; an index
    // out of range sets null and fails.
    STDMETHODIMP GetPartPath(LONG index, const char** path) override
    {
        if (!path)
            return E_POINTER;
        std::shared_lock<std::shared_mutex> g(m_lock);
        if (!m_map || index < 0 || static_cast<size_t>(index) >= m_paths.size()) {
            *path = nullptr;
            return E_INVALIDARG;
        }
        *path = m_paths[static_cast<size_t>(index)].c_str();
        return S_OK;
    }

  private:
    // Maps the files so that the store sees one run of total bytes, whatever the number of parts.
    static HRESULT MapParts(const std::vector<Part>& parts, int64_t total, bool writable, bool copyOnWrite,
                            Mapping& map)
    {
        const int prot = writable ? PROT_READ | PROT_WRITE : PROT_READ;
        // A copy-on-write map reserves no memory up front: only the pages written take some.
        const int share = copyOnWrite ? MAP_PRIVATE | MAP_NORESERVE : MAP_SHARED;
        map.length = static_cast<size_t>(total);
        if (parts.size() == 1) {
            void* p = mmap(nullptr, map.length, prot, share, parts[0].fd, 0);
            if (p == MAP_FAILED)
                return ErrnoResult(errno);
            map.base = static_cast<uint8_t*>(p);
            return S_OK;
        }
        // One reserved range, each part mapped over its piece of it.
        void* range =
            mmap(nullptr, map.length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (range == MAP_FAILED)
            return ErrnoResult(errno);
        // Set before the parts are mapped, so that after a failure midway the range is still known
        // to the mapping that Init drops.
        map.base = static_cast<uint8_t*>(range);
        for (size_t k = 0; k < parts.size(); ++k) {
            void* at = map.base + k * LW_MULTI_FILE_PART_BYTES;
            // MAP_FIXED replaces the reserved pages and needs a page-aligned address, so the part
            // size must be a multiple of the page size.
            if (mmap(at, static_cast<size_t>(parts[k].bytes), prot, share | MAP_FIXED, parts[k].fd, 0) ==
                MAP_FAILED)
                return ErrnoResult(errno);
        }
        return S_OK;
    }

    // The layout's pData points into the first string, so this may change only together with the
    // layout, under the exclusive lock.
    std::vector<std::string> m_paths;
    FileKey m_key;
};

// CreateHolder calls this before Init, which reads the flag to split the total into parts.
void MakeMulti(CSimpleFileDataHolder& holder)
{
    holder.m_multi = true;
}

} // namespace

} // namespace lw::store

// With a null layout the store comes back without a buffer, and Init must be called before blocks
// can be had.
HRESULT CreateSimpleFileDataHolder(ISimpleFileDataHolder** holder, SDataLayout* layout, IProgress* progress)
{
    return lw::store::CreateHolder<lw::store::CSimpleFileDataHolder>(holder, layout, progress);
}

HRESULT CreateFakeMultiDataHolder(ISimpleFileDataHolder** holder, SDataLayout* layout, IProgress* progress)
{
    return lw::store::CreateHolder<lw::store::CSimpleFileDataHolder>(holder, layout, progress,
                                                                     lw::store::MakeMulti);
}
