// The table of files this process created as temporary, and the exported functions over it.

#include "StoreCore.h"

#include "win32/error.h"

#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace lw::store::temp
{

namespace
{

// What the table knows of one file. The path is stored absolute, so a later change of the working
// directory does not lead the deletion astray.
struct Entry {
    std::string path;
    int fd = -1; // keeps the inode taken
    // Calls of Hold not yet matched by Unhold.
    int holders = 0;
    bool deleteWhenUnheld = false;
    // The table's share of the memory; a store with its own share keeps it alive after the entry
    // is gone.
    std::shared_ptr<StoreMemory> memory;
};

struct Table {
    // Guards the map and the contents of its entries; Erase expects it to be held already.
    std::mutex lock;
    std::map<FileKey, Entry> files;
};

// Never destroyed: stores released during exit still reach it.
Table& TheTable()
{
    static Table* table = new Table;
    return *table;
}

// Deletes path only while it is still the file that was entered.
void UnlinkIfSame(const std::string& path, const FileKey& key)
{
    // The name may by now belong to another file, which must not be deleted in its place.
    FileKey now;
    if (KeyOfPath(path, now) && now == key)
        unlink(path.c_str());
}

// Deletes the entry's file by path (while it is still that file) and forgets it.
void Erase(Table& t, std::map<FileKey, Entry>::iterator it, std::string path)
{
    // The comparison comes before the close: once the descriptor is closed, the inode could be
    // given to a new file and match by chance.
    UnlinkIfSame(path, it->first);
    if (it->second.fd >= 0)
        close(it->second.fd);
    t.files.erase(it);
}

std::string Absolute(const std::string& path)
{
    std::error_code ec;
    auto p = std::filesystem::absolute(path, ec);
    // If the path cannot be made absolute, it is kept as given.
    return ec ? path : p.lexically_normal().string();
}

} // namespace

bool KeyOfPath(const std::string& path, FileKey& key)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return false;
    key = FileKey{st.st_dev, st.st_ino};
    return true;
}

bool KeyOfFd(int fd, FileKey& key)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return false;
    key = FileKey{st.st_dev, st.st_ino};
    return true;
}

void Register(const FileKey& key, const std::string& path, int fd)
{
    Table& t = TheTable();
    Entry entry{Absolute(path), -1, 0, false, nullptr};
    entry.fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    std::lock_guard<std::mutex> g(t.lock);
    // When the key is already listed, try_emplace leaves entry as it was, so its duplicate
    // descriptor is still ours to close.
    auto [it, added] = t.files.try_emplace(key, std::move(entry));
    if (!added)
        close(entry.fd);
}

bool IsRegistered(const FileKey& key)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> g(t.lock);
    return t.files.count(key) != 0;
}

void Hold(const FileKey& key, bool deleteWhenUnheld)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.files.find(key);
    if (it == t.files.end())
        return;
    ++it->second.holders;
    // Once one store has asked for deletion, later holds without that wish do not take it back.
    it->second.deleteWhenUnheld = it->second.deleteWhenUnheld || deleteWhenUnheld;
}

void Unhold(const FileKey& key)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.files.find(key);
    if (it == t.files.end())
        return;
    // With two holds, one of them asking for deletion, the first Unhold leaves one holder and the
    // file stays; the second reaches 0 and deletes it.
    if (--it->second.holders <= 0 && it->second.deleteWhenUnheld)
        Erase(t, it, it->second.path);
}

void Forget(const FileKey& key)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.files.find(key);
    // Holders are not asked; their later Unhold finds no entry and does nothing.
    if (it != t.files.end())
        Erase(t, it, it->second.path);
}

void DeleteAll()
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> g(t.lock);
    while (!t.files.empty())
        Erase(t, t.files.begin(), t.files.begin()->second.path);
}

std::shared_ptr<StoreMemory> MemoryOf(const FileKey& key)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.files.find(key);
    // The pointer is copied under the lock, so the caller's memory stays valid even if the entry
    // is erased right after.
    return it == t.files.end() ? nullptr : it->second.memory;
}

void SetMemory(const FileKey& key, std::shared_ptr<StoreMemory> memory)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.files.find(key);
    if (it != t.files.end())
        it->second.memory = std::move(memory);
}

bool Delete(const FileKey& key, const std::string& path)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.files.find(key);
    if (it == t.files.end())
        return false;
    // A file in use is only marked, and the last Unhold deletes it by the path in its entry; the
    // path given here serves only for deletion at once.
    if (it->second.holders > 0) {
        it->second.deleteWhenUnheld = true;
        return true;
    }
    Erase(t, it, path);
    return true;
}

} // namespace lw::store::temp

namespace lw
{

HRESULT CreateTemporaryDataFile(const char* path)
{
    if (!path)
        return E_POINTER;
    if (!*path)
        return E_INVALIDARG;
    // O_EXCL makes the call fail on an existing file, so only a file created right here gets into
    // the table. Mode 0600 limits access to the owner.
    int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST ? HRESULT_FROM_WIN32(ERROR_FILE_EXISTS) : store::ErrnoResult(errno);
    store::FileKey key;
    HRESULT hr = S_OK;
    if (store::temp::KeyOfFd(fd, key)) {
        try {
            store::temp::Register(key, path, fd);
        } catch (...) {
            // A file that could not be entered is removed again, or nothing would clean it up
            // later.
            hr = E_OUTOFMEMORY;
            unlink(path);
        }
    } else {
        // errno is read before unlink, which may change it.
        hr = store::ErrnoResult(errno);
        unlink(path);
    }
    // The table works with its own duplicate, so this descriptor is closed on success and failure
    // alike.
    close(fd);
    return hr;
}

BOOL IsTemporaryDataFile(const char* path)
{
    store::FileKey key;
    if (!path || !store::temp::KeyOfPath(path, key))
        return FALSE;
    return store::temp::IsRegistered(key) ? TRUE : FALSE;
}

BOOL DeleteTemporaryDataFile(const char* path)
{
    store::FileKey key;
    if (!path || !store::temp::KeyOfPath(path, key)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // The file exists but is not in this process's table, so it is left alone and the last error
    // says access denied.
    if (!store::temp::Delete(key, path)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

int RemoveTemporaryDataFiles(const char* folder)
{
    if (!folder || !*folder)
        return 0;
    DIR* dir = opendir(folder);
    if (!dir)
        return 0;
    int removed = 0;
    std::string base(folder);
    if (base.back() != '/')
        base += '/';
    while (dirent* e = readdir(dir)) {
        std::string path = base + e->d_name;
        struct stat st;
        store::FileKey key;
        // Folders, links and the "." and ".." entries fail the regular file test, and Delete
        // refuses files not in the table. A file still held by a store is counted too, though it
        // goes only when the last store lets go.
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && store::temp::KeyOfPath(path, key) &&
            store::temp::Delete(key, path))
            ++removed;
    }
    closedir(dir);
    return removed;
}

} // namespace lw

HRESULT LwDataHolderTerminate()
{
    // Takes held files as well, so it belongs at the end of the process's work with its stores.
    lw::store::temp::DeleteAll();
    return S_OK;
}
