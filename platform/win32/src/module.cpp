/*
 * Provides the Win32 module calls on top of the system's dynamic loader, plus the choice of a
 * folder for settings. A process-wide table ties made-up handle numbers to the loader's link_map
 * objects, with entries created the first time an object is asked about. Loading counts per entry
 * and keeps one loader handle for all loads; freeing gives that handle back at zero and forgets
 * the entry once the object is really gone. Queries about objects loaded by others borrow a loader
 * handle briefly. One mutex guards the table, and library handles are closed outside it because
 * destructors may call back in.
 */
#include "win32/module.h"

#include "settings_io.h"
#include "win32/error.h"
#include "win32/file.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace
{

struct Module {
    // The number handed out as HMODULE. It is not an address, so callers cannot read image headers
    // through it.
    uintptr_t id = 0;
    const void* map = nullptr; // the loader's link_map: identity while loaded
    std::string path;
    // Null for the program and for modules that were only looked up, which other code keeps
    // loaded.
    void* dl = nullptr; // our loader handle while loads > 0
    int loads = 0;
    bool program = false;
};

// Both maps point to the same Module objects, which the table owns; an entry has to be added to
// and erased from both together.
struct ModuleTable {
    std::mutex lock;
    std::unordered_map<uintptr_t, Module*> byId;
    std::unordered_map<const void*, Module*> byMap;
    // Only counts up, so a handle of a forgotten module is not given to another one, and 0 stays
    // free to mean no module.
    uintptr_t next = 0x10000;
};

ModuleTable& Table()
{
    static ModuleTable* table = new ModuleTable; // outlives static destruction for late callers
    return *table;
}

// Written only when LoadLibraryA fails on this thread; a later success leaves the old text in
// place.
thread_local std::string t_loadError;

const std::string& ProgramPath()
{
    static const std::string path = [] {
        std::vector<char> buffer(512);
        for (;;) {
            const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
            if (n < 0)
                return std::string();
            // readlink cuts long paths silently and adds no terminator, so a result that fills the
            // buffer may be incomplete. At 512 bytes read, the buffer grows to 1024 and the link
            // is read again.
            if (static_cast<size_t>(n) < buffer.size())
                return std::string(buffer.data(), static_cast<size_t>(n));
            buffer.resize(buffer.size() * 2);
        }
    }();
    return path;
}

const void* MapOf(void* dl)
{
    struct link_map* map = nullptr;
    if (!dl || dlinfo(dl, RTLD_DI_LINKMAP, &map) != 0)
        return nullptr;
    return map;
}

void* ProgramHandle()
{
    static void* handle = dlopen(nullptr, RTLD_LAZY);
    return handle;
}

const void* ProgramMap()
{
    static const void* map = MapOf(ProgramHandle());
    return map;
}

std::string PathOfMap(const void* map)
{
    if (map == ProgramMap())
        return ProgramPath();
    // An object without a name yields an empty path; the program is handled above through its
    // /proc link.
    const char* name = static_cast<const struct link_map*>(map)->l_name;
    return name && *name ? lw::FullPath(name) : std::string();
}

HMODULE ToHandle(const Module* m)
{
    return reinterpret_cast<HMODULE>(m->id);
}

// The table's entry for a loaded object, made when first asked. Caller holds the lock.
Module* EntryFor(const void* map, const std::string& path)
{
    ModuleTable& t = Table();
    auto it = t.byMap.find(map);
    if (it != t.byMap.end()) {
        // The loader can reuse the address of a link_map after unloading, so a match by address
        // counts only if the path agrees too.
        if (it->second->program || it->second->path == path)
            return it->second;
        // The object this entry stood for is gone and another one now has its place.
        t.byId.erase(it->second->id);
        delete it->second;
        t.byMap.erase(it);
    }
    auto* m = new Module;
    // The first module gets 0x10000, the second 0x20000 and so on.
    m->id = t.next;
    t.next += 0x10000;
    m->map = map;
    m->path = path;
    m->program = map == ProgramMap();
    t.byId.emplace(m->id, m);
    t.byMap.emplace(map, m);
    return m;
}

// Takes the table lock itself, so it must not be called with the lock held: the mutex is not
// recursive.
Module* ProgramEntry()
{
    ModuleTable& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    return EntryFor(ProgramMap(), ProgramPath());
}

// Caller holds the lock.
Module* FindEntry(HMODULE module)
{
    ModuleTable& t = Table();
    // The handle is only compared as a number, so a stale or made-up value gives null and is not
    // dereferenced.
    auto it = t.byId.find(reinterpret_cast<uintptr_t>(module));
    return it == t.byId.end() ? nullptr : it->second;
}

std::string BaseName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Compares device and inode, so symbolic links and different spellings of a path count as the same
// file. If either file cannot be examined the answer is false.
bool SameFile(const std::string& a, const std::string& b)
{
    struct stat sa {
    }, sb{};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

int CollectName(struct dl_phdr_info* info, size_t, void* data)
{
    auto* names = static_cast<std::vector<std::string>*>(data);
    names->push_back(info->dlpi_name ? info->dlpi_name : "");
    return 0;
}

} // namespace

namespace lw
{

std::string GetProgramFolder()
{
    const std::string& path = ProgramPath();
    const size_t slash = path.rfind('/');
    // Keeps the trailing slash, so names can be appended directly: "/opt/app/tool" gives
    // "/opt/app/".
    return slash == std::string::npos ? std::string("/") : path.substr(0, slash + 1);
}

namespace
{

// Whether this process can create a file in dir: tried, since permission bits say nothing for root
// and nothing about read-only mounts or pseudo file systems.
bool CanCreateFilesIn(const std::string& dir)
{
    // mkstemp replaces the X's in place, so `probe` afterwards holds the name of the real file
    // that has to be removed. The folder must end with a slash, or the probe would land beside it.
    std::string probe = dir + ".qzwrite-XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

} // namespace

// Returns the wanted folder, or the program's own if none is given, when files can be created
// there, and otherwise the user's folder. The result ends with a slash, or is empty if the user's
// folder cannot be had either.
std::string SettingsFolder(const std::string& preferred)
{
    std::string folder = preferred.empty() ? GetProgramFolder() : preferred;
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    if (CanCreateFilesIn(folder))
        return folder;
    return UserSettingsFolder();
}

std::string UserSettingsFolder()
{
    const std::string user = settings::ConfigDirectory();
    if (user.empty() || settings::EnsureDirectory(user) != ERROR_SUCCESS)
        return std::string();
    return user + "/";
}

std::string LastLoadLibraryError()
{
    return t_loadError;
}

HMODULE GetModuleOfAddress(const void* address)
{
    Dl_info info{};
    struct link_map* map = nullptr;
    // RTLD_DL_LINKMAP makes dladdr1 also return the link_map, the identity the table is keyed by.
    if (!address || !dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    const std::string path = PathOfMap(map);
    ModuleTable& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    return ToHandle(EntryFor(map, path));
}

} // namespace lw

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size)
{
    std::string path;
    if (!module) {
        path = ProgramPath();
    } else {
        ModuleTable& t = Table();
        std::lock_guard<std::mutex> g(t.lock);
        const Module* m = FindEntry(module);
        if (!m) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        // Copied under the lock, since another thread may free the entry as soon as it is
        // released.
        path = m->path;
    }
    if (!fileName || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Strictly less, to leave room for the terminator. A path of 10 characters needs a size of 11;
    // with 10 the caller gets 9 characters and a terminator, the return value 10 and
    // ERROR_INSUFFICIENT_BUFFER.
    if (path.size() < size) {
        std::memcpy(fileName, path.c_str(), path.size() + 1);
        SetLastError(ERROR_SUCCESS);
        return static_cast<DWORD>(path.size());
    }
    std::memcpy(fileName, path.data(), size - 1);
    fileName[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}

HMODULE GetModuleHandleA(LPCSTR moduleName)
{
    if (!moduleName)
        return ToHandle(ProgramEntry());
    const std::string wanted(moduleName);
    // A name with a slash is compared as a full path; a bare name must equal the file name
    // exactly, with case and extension.
    const bool byPath = wanted.find('/') != std::string::npos;
    const std::string wantedPath = byPath ? lw::FullPath(wanted) : std::string();
    auto matches = [&](const std::string& path) {
        return byPath ? lw::FullPath(path) == wantedPath : BaseName(path) == wanted;
    };
    if (!wanted.empty() && matches(ProgramPath()))
        return ToHandle(ProgramEntry());

    // The names are copied during the walk and the loader is called only afterwards. An object may
    // be unloaded in between, in which case the dlopen below returns null and the search goes on.
    std::vector<std::string> names;
    dl_iterate_phdr(CollectName, &names);
    for (const std::string& name : names) {
        if (name.empty() || !matches(name))
            continue;
        // A handle of our own only long enough to learn the object's identity.
        void* dl = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (!dl)
            continue;
        const void* map = MapOf(dl);
        HMODULE result = nullptr;
        if (map) {
            const std::string path = PathOfMap(map);
            ModuleTable& t = Table();
            std::lock_guard<std::mutex> g(t.lock);
            result = ToHandle(EntryFor(map, path));
        }
        dlclose(dl);
        if (result)
            return result;
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

HMODULE LoadLibraryA(LPCSTR fileName)
{
    if (!fileName || !*fileName) {
        t_loadError = "no library name";
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    const std::string name(fileName);
    // A bare name means a file beside the program, not one on the loader's search path.
    const std::string path = name.find('/') == std::string::npos ? lw::GetProgramFolder() + name : name;
    // Asking for the program's own file returns its existing entry; its load count stays 0, so a
    // matching FreeLibrary changes nothing.
    if (SameFile(path, ProgramPath()))
        return ToHandle(ProgramEntry());
    void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
        const char* message = dlerror();
        t_loadError = message ? message : "cannot load " + path;
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    const void* map = MapOf(dl);
    if (!map) {
        dlclose(dl);
        t_loadError = "no loader information for " + path;
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    const std::string loadedPath = PathOfMap(map);
    void* extra = nullptr;
    HMODULE result;
    {
        ModuleTable& t = Table();
        std::lock_guard<std::mutex> g(t.lock);
        Module* m = EntryFor(map, loadedPath);
        // On the first load the entry keeps this loader handle. On the second, `loads` goes from 1
        // to 2 and the new handle is surplus, to be closed after the lock is released.
        if (m->loads++ == 0)
            m->dl = dl;
        else
            extra = dl; // the entry's handle already keeps the object loaded
        result = ToHandle(m);
    }
    if (extra)
        dlclose(extra);
    return result;
}

// Undoes one LoadLibraryA. Only the call that brings the count to 0 closes the loader handle, and
// the entry goes only if the object has left memory.
BOOL FreeLibrary(HMODULE module)
{
    void* dl = nullptr;
    std::string path;
    {
        ModuleTable& t = Table();
        std::lock_guard<std::mutex> g(t.lock);
        Module* m = FindEntry(module);
        if (!m) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (m->loads == 0)
            return TRUE; // the program, or a module this layer did not load
        if (--m->loads > 0)
            return TRUE;
        dl = m->dl;
        m->dl = nullptr;
        path = m->path;
    }
    // Outside the lock: unloading runs the library's destructors, which may call in here.
    dlclose(dl);
    // RTLD_NOLOAD only asks whether the object is still there, perhaps held by another library. If
    // so the entry stays and its handle keeps working.
    void* still = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (still) {
        dlclose(still);
        return TRUE;
    }
    ModuleTable& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    Module* m = FindEntry(module);
    // Looked up again because the lock was released: another thread may have loaded the module
    // anew or already removed the entry.
    if (m && m->loads == 0) {
        t.byMap.erase(m->map);
        t.byId.erase(m->id);
        delete m;
    }
    return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName)
{
    // Win32 passes ordinals as small numbers in the name pointer; they are refused before anything
    // reads them as text.
    if (!procName || reinterpret_cast<uintptr_t>(procName) < 0x10000) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    const void* map = nullptr;
    std::string path;
    void* symbol = nullptr;
    bool looked = false;
    {
        ModuleTable& t = Table();
        std::lock_guard<std::mutex> g(t.lock);
        const Module* m = module ? FindEntry(module) : nullptr;
        if (!m) {
            SetLastError(module ? ERROR_INVALID_HANDLE : ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        map = m->map;
        path = m->path;
        void* dl = m->program ? ProgramHandle() : m->dl;
        if (dl) {
            // Looked up under the lock so that a FreeLibrary on another thread cannot close this
            // handle in the middle of the search.
            symbol = dlsym(dl, procName);
            looked = true;
        }
    }
    // The module was not loaded through this layer, so a handle is borrowed for the lookup,
    // without loading anything.
    if (!looked) {
        void* dl = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (!dl) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        symbol = dlsym(dl, procName);
        dlclose(dl);
    }
    // dlsym also searches the module's dependencies; only the module's own definitions count.
    Dl_info info{};
    struct link_map* owner = nullptr;
    // If a plug-in links to the maths library, asking the plug-in for "cos" would find that
    // library's function; its owner differs from `map`, so the call fails.
    if (!symbol || !dladdr1(symbol, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) ||
        owner != map) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}
