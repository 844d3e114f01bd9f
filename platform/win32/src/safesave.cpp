/*
 * Saves files so that a failed or interrupted save leaves the old content in place. Data goes into
 * a temporary file beside the target, which is flushed, closed and renamed over it. Open comes
 * first, then Write or WriteAt, then Commit, or CommitTogether for a set of files that must change
 * as one. The first error stays in the object, so later calls return it and the commit reports it.
 * Temporaries, backups and journals carry the process id in their names, which lets a later
 * process finish or remove what an ended one left behind.
 */
#include "win32/safesave.h"

#include "settings_io.h"
#include "win32/error.h"
#include "win32/thread.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace lw
{

namespace
{

// A write past RLIMIT_FSIZE must fail with EFBIG instead of killing the process.
[[gnu::constructor]] void IgnoreFileSizeSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

// A rename lasts through a power loss only once its folder is flushed too. A failure here is not
// reported, since the rename itself has already happened.
void SyncFolder(const std::string& dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The file a path names: a symbolic link is followed, so saving replaces the linked file.
std::string ResolveTarget(const char* target)
{
    struct stat st;
    if (::lstat(target, &st) == 0 && S_ISLNK(st.st_mode)) {
        char real[PATH_MAX];
        // realpath fails on a link whose file does not exist; the path is then returned as given.
        if (::realpath(target, real))
            return real;
    }
    return target;
}

std::atomic<SafeSaveFaultHook> g_faultHook{nullptr};
std::atomic<void*> g_faultContext{nullptr};

// The injected failure of a step, ERROR_SUCCESS when there is none.
DWORD Fault(SafeSaveStep step, const std::string& target)
{
    // Loaded once, so the pointer tested is the pointer called even if another thread changes the
    // hook in between.
    const SafeSaveFaultHook hook = g_faultHook.load();
    return hook ? hook(step, target.c_str(), g_faultContext.load()) : ERROR_SUCCESS;
}

// The process id in a name ".<name>.tmp<pid>.<n>", ".<name>.old<pid>.<n>" or ".<name>.jnl<pid>.<n>" (a
// journal of CommitTogether), 0 for any other name.
DWORD SaveTemporaryOwner(std::string_view file)
{
    const auto digits = [](std::string_view s) {
        return !s.empty() && s.size() <= 10 && s.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (file.size() < 2 || file[0] != '.')
        return 0;
    // Reads from the right because the file's own name may hold dots: ".a.ini.tmp12.3" splits into
    // "3", then "tmp12", and gives 12. ".tmp12.3" gives 0, as no name stands before the mark.
    const size_t lastDot = file.rfind('.');
    if (lastDot == 0 || !digits(file.substr(lastDot + 1)))
        return 0;
    const std::string_view head = file.substr(0, lastDot);
    const size_t mark = head.rfind('.');
    if (mark == std::string_view::npos || mark < 2)
        return 0;
    const std::string_view tail = head.substr(mark + 1);
    if (tail.size() < 4 ||
        (tail.substr(0, 3) != "tmp" && tail.substr(0, 3) != "old" && tail.substr(0, 3) != "jnl") ||
        !digits(tail.substr(3)))
        return 0;
    const unsigned long pid = std::strtoul(std::string(tail.substr(3)).c_str(), nullptr, 10);
    // Ten digits can exceed a process id, so values above the signed 32-bit range count as no
    // owner.
    return pid <= 0x7FFFFFFFul ? static_cast<DWORD>(pid) : 0;
}

// Cleans each folder once per process, before the first save into it.
void RemoveLeftoversOnce(const std::string& folder)
{
    struct Cleaned {
        std::mutex lock;
        std::set<std::string> folders;
    };
    static Cleaned* cleaned = new Cleaned; // never destroyed: saves run during exit too
    {
        // The folder is noted before it is cleaned and the lock is not held during the cleaning,
        // so another thread's save there does not wait. The cleaning skips files of this process,
        // so the two do not collide.
        std::lock_guard<std::mutex> g(cleaned->lock);
        if (!cleaned->folders.insert(folder).second)
            return;
    }
    RemoveLeftSaveTemporaries(folder.c_str());
}

bool CompleteJournal(const std::string& folder, const std::string& journal, DWORD owner);

} // namespace

// Works in two passes over the folder, touching files of processes that no longer run. The result
// counts the files unlinked in the second pass, not the journals finished in the first.
int RemoveLeftSaveTemporaries(const char* folder)
{
    if (!folder || !*folder)
        return 0;
    DIR* dir = ::opendir(folder);
    if (!dir)
        return 0;
    std::string base(folder);
    if (base.back() != '/')
        base += '/';
    // Journals first: what they record is finished before the temporaries they name would go.
    std::vector<std::pair<std::string, DWORD>> journals;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        const DWORD owner = SaveTemporaryOwner(name);
        // A journal is itself written through a temporary, so its name can have ".jnl" in the
        // middle. Requiring the next dot to be the last one accepts ".a.jnl12.3" but not
        // "..a.jnl12.3.tmp12.4", which was never committed.
        const size_t mark = name.rfind(".jnl");
        if (owner != 0 && mark != std::string::npos && name.find('.', mark + 1) == name.rfind('.') &&
            owner != ::GetCurrentProcessId() && !ProcessIsRunning(owner))
            journals.emplace_back(name, owner);
    }
    // Finishing a journal renames and unlinks entries of this folder, so the names are collected
    // first and the listing is rewound afterwards.
    for (const auto& [name, owner] : journals)
        CompleteJournal(base, name, owner);
    ::rewinddir(dir);
    int removed = 0;
    while (const dirent* e = ::readdir(dir)) {
        const DWORD owner = SaveTemporaryOwner(e->d_name);
        // A running owner may still be writing its file. If the id now belongs to another process,
        // the file merely stays until a later cleaning.
        if (owner == 0 || owner == ::GetCurrentProcessId() || ProcessIsRunning(owner))
            continue;
        const std::string path = base + e->d_name;
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

void SetSafeSaveFaultHook(SafeSaveFaultHook hook, void* context)
{
    // The context is stored before the hook, and Fault reads the hook first, so a call that sees
    // the new hook does not get the context from before it.
    g_faultContext = context;
    g_faultHook = hook;
}

CSafeSave::~CSafeSave()
{
    Discard();
}

// Drops an unfinished save and its error first, so one object can serve several saves in turn.
// newMode, reduced by the umask, counts only for a new file; an existing target passes on its own
// permission bits.
DWORD CSafeSave::Open(const char* target, unsigned newMode)
{
    Discard();
    m_error = ERROR_SUCCESS;
    if (!target || !*target) {
        m_error = ERROR_INVALID_PARAMETER;
        SetLastError(m_error);
        return m_error;
    }
    m_target = ResolveTarget(target);
    struct stat old;
    m_hadTarget = ::stat(m_target.c_str(), &old) == 0;
    if (m_hadTarget && S_ISDIR(old.st_mode)) {
        m_error = ERROR_DIRECTORY;
        SetLastError(m_error);
        return m_error;
    }
    // The rename would put a file in the place of a device, pipe or socket, and would replace a file
    // that an open for writing could not change.
    if (m_hadTarget && (!S_ISREG(old.st_mode) || ::access(m_target.c_str(), W_OK) != 0)) {
        m_error = ERROR_ACCESS_DENIED;
        SetLastError(m_error);
        return m_error;
    }
    m_targetMode = m_hadTarget ? static_cast<unsigned>(old.st_mode & 07777) : 0;

    static std::atomic<unsigned> counter{0};
    // The temporary lives in the target's own folder because rename cannot cross file systems.
    const std::string folder = settings::DirName(m_target);
    const std::string name = m_target.substr(m_target.find_last_of('/') + 1);
    RemoveLeftoversOnce(folder);
    if (const DWORD fault = Fault(SafeSaveStep::Create, m_target); fault != ERROR_SUCCESS) {
        m_error = fault;
        SetLastError(m_error);
        return m_error;
    }
    // O_EXCL refuses a name that exists, and the next counter value is tried: after
    // ".a.ini.tmp40.0" comes ".a.ini.tmp40.1". Any other error ends the loop at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_temp = folder + "/." + name + ".tmp" + std::to_string(::getpid()) + "." + std::to_string(counter++);
        m_fd = ::open(m_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(newMode));
        if (m_fd >= 0 || errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        m_error = errno == EEXIST ? ERROR_ALREADY_EXISTS : Win32ErrorFromErrno(errno);
        // This object created no file, so the name must go, or Discard would unlink a file
        // belonging to someone else.
        m_temp.clear();
        SetLastError(m_error);
        return m_error;
    }
    // fchmod is not subject to the umask, so the replacement gets exactly the old file's bits.
    if (m_hadTarget && ::fchmod(m_fd, static_cast<mode_t>(m_targetMode)) != 0)
        m_error = Win32ErrorFromErrno(errno);
    if (m_error != ERROR_SUCCESS) {
        const DWORD code = m_error;
        Discard();
        m_error = code;
        SetLastError(code);
    }
    return m_error;
}

// Callers may ignore the result: a failure is kept in m_error, makes further writes return at once
// and stops Commit.
DWORD CSafeSave::Write(const void* data, size_t bytes)
{
    if (m_error != ERROR_SUCCESS)
        return m_error;
    if (m_fd < 0)
        return m_error = ERROR_INVALID_HANDLE;
    if (const DWORD fault = Fault(SafeSaveStep::Write, m_target); fault != ERROR_SUCCESS)
        return m_error = fault;
    const char* p = static_cast<const char*>(data);
    // write may take only part: with 10 bytes of which 6 are taken, the loop goes on with the last
    // 4. A result of 0 ends it as a full disk, as it would otherwise spin.
    while (bytes > 0) {
        const ssize_t n = ::write(m_fd, p, bytes);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return m_error = Win32ErrorFromErrno(errno);
        }
        if (n == 0)
            return m_error = ERROR_DISK_FULL;
        p += n;
        bytes -= static_cast<size_t>(n);
    }
    return ERROR_SUCCESS;
}

// pwrite leaves the file position alone, so a header can be filled in at offset 0 and the next
// Write still continues after the last one.
DWORD CSafeSave::WriteAt(uint64_t offset, const void* data, size_t bytes)
{
    if (m_error != ERROR_SUCCESS)
        return m_error;
    if (m_fd < 0)
        return m_error = ERROR_INVALID_HANDLE;
    if (const DWORD fault = Fault(SafeSaveStep::Write, m_target); fault != ERROR_SUCCESS)
        return m_error = fault;
    const char* p = static_cast<const char*>(data);
    while (bytes > 0) {
        const ssize_t n = ::pwrite(m_fd, p, bytes, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return m_error = Win32ErrorFromErrno(errno);
        }
        if (n == 0)
            return m_error = ERROR_DISK_FULL;
        p += n;
        bytes -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return ERROR_SUCCESS;
}

// Lets the caller spoil the save for a reason of its own. An earlier error wins, and code 0 is
// replaced so that the save cannot pass as good.
void CSafeSave::Fail(DWORD code)
{
    if (m_error == ERROR_SUCCESS)
        m_error = code ? code : ERROR_INVALID_FUNCTION;
}

// Brings the temporary to the state where only the rename is left: whole, flushed and closed. Once
// prepared, a further call returns m_error, so an error recorded since then still stops the
// commit. On failure the temporary is removed.
DWORD CSafeSave::Prepare()
{
    if (m_prepared)
        return m_error;
    if (m_fd < 0 && m_error == ERROR_SUCCESS)
        m_error = ERROR_INVALID_HANDLE;
    if (m_error == ERROR_SUCCESS)
        m_error = Fault(SafeSaveStep::Sync, m_target);
    // EINVAL means the file does not support flushing, which is not taken as a failed save.
    if (m_error == ERROR_SUCCESS && ::fsync(m_fd) != 0 && errno != EINVAL)
        m_error = Win32ErrorFromErrno(errno);
    if (m_fd >= 0) {
        // The descriptor is closed even after an error or an injected fault, so it does not leak.
        // A close error counts because some file systems report a failed write only there.
        const DWORD fault = m_error == ERROR_SUCCESS ? Fault(SafeSaveStep::Close, m_target) : ERROR_SUCCESS;
        if (::close(m_fd) != 0 && m_error == ERROR_SUCCESS)
            m_error = Win32ErrorFromErrno(errno);
        if (m_error == ERROR_SUCCESS)
            m_error = fault;
        m_fd = -1;
    }
    if (m_error != ERROR_SUCCESS) {
        const DWORD code = m_error;
        Discard();
        m_error = code;
        SetLastError(code);
        return code;
    }
    m_prepared = true;
    return ERROR_SUCCESS;
}

DWORD CSafeSave::Commit()
{
    if (Prepare() != ERROR_SUCCESS)
        return m_error;
    if (m_error == ERROR_SUCCESS)
        m_error = Fault(SafeSaveStep::Rename, m_target);
    // rename swaps the name in one step: other processes find either the old file or the complete
    // new one.
    if (m_error == ERROR_SUCCESS && ::rename(m_temp.c_str(), m_target.c_str()) != 0)
        m_error = Win32ErrorFromErrno(errno);
    const DWORD code = m_error;
    if (code == ERROR_SUCCESS) {
        // The temporary's name is gone now, so Discard has nothing left to unlink.
        m_temp.clear();
        SyncFolder(settings::DirName(m_target));
    } else {
        Discard();
        m_error = code;
    }
    SetLastError(code);
    return code;
}

// Leaves m_error as it is, so callers set or keep the code themselves. Calling it again does
// nothing.
void CSafeSave::Discard()
{
    m_prepared = false;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
}

namespace
{

constexpr char kJournalHead[] = "qz-commit 1\n";

std::string FileNameOf(const std::string& path)
{
    // Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
    // name.
    return path.substr(path.find_last_of('/') + 1);
}

// A name the journal may hold: a plain file of its own folder.
bool PlainName(const std::string& name)
{
    // Tab and newline separate the journal's fields and lines, and a slash would lead out of the
    // folder.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\t') == std::string::npos && name.find('\n') == std::string::npos;
}

// Finishes what a journal of an ended process records: each temporary still there goes over its
// target (it was whole and flushed before the journal was written), each file to remove goes, and
// then the journal. A journal that is not the program's own (head, names) is left alone.
bool CompleteJournal(const std::string& folder, const std::string& journal, DWORD owner)
{
    std::string text;
    if (FILE* f = std::fopen((folder + journal).c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() < (1u << 20))
            text.append(buf, n);
        std::fclose(f);
    }
    // A journal that could not be opened leaves the text empty and ends here too.
    if (text.rfind(kJournalHead, 0) != 0)
        return false;
    struct Step {
        char kind;
        std::string a, b;
    };
    // All lines are parsed before any is carried out, so one bad line means that nothing is
    // renamed or removed.
    std::vector<Step> steps;
    // sizeof counts the terminating zero: the head has 12 characters and sizeof gives 13, so the
    // first line starts at 12.
    size_t at = sizeof kJournalHead - 1;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        if (end == std::string::npos)
            return false;
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.size() < 3 || line[1] != '\t')
            return false;
        const std::string rest = line.substr(2);
        if (line[0] == 'R') {
            const size_t tab = rest.find('\t');
            if (tab == std::string::npos)
                return false;
            // "R", tab, ".a.ini.tmp12.3", tab, "a.ini" means: rename the first name over the
            // second. The first must carry the process id of the journal's own name.
            Step s{'R', rest.substr(0, tab), rest.substr(tab + 1)};
            if (!PlainName(s.a) || !PlainName(s.b) || SaveTemporaryOwner(s.a) != owner)
                return false;
            steps.push_back(std::move(s));
        } else if (line[0] == 'D') {
            if (!PlainName(rest))
                return false;
            steps.push_back(Step{'D', rest, {}});
        } else {
            return false;
        }
    }
    // A missing temporary was already renamed before the process ended, so its step is skipped.
    // This lets a journal be run again if the finishing is itself cut short.
    for (const Step& s : steps) {
        struct stat st;
        if (s.kind == 'R' && ::lstat((folder + s.a).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            ::rename((folder + s.a).c_str(), (folder + s.b).c_str());
        else if (s.kind == 'D' && ::lstat((folder + s.a).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink((folder + s.a).c_str());
    }
    // The renames must reach the disk before the journal goes, or a crash could lose both.
    SyncFolder(folder);
    ::unlink((folder + journal).c_str());
    return true;
}

} // namespace

DWORD CommitTogether(CSafeSave* const* saves, size_t count)
{
    return CommitTogether(saves, count, {});
}

// Commits all saves or none, then deletes the removals. Every save must be opened and written
// beforehand. Afterwards each one is discarded and holds the common result, so it needs a new Open
// before further use.
DWORD CommitTogether(CSafeSave* const* saves, size_t count, const std::vector<std::string>& removals)
{
    DWORD code = ERROR_SUCCESS;
    // Flushing comes first for the whole set, so a full disk shows up while no target has changed.
    for (size_t i = 0; i < count && code == ERROR_SUCCESS; ++i)
        code = saves[i]->Prepare();
    // Saves into one folder are journaled: once the journal is on disk the whole set counts as
    // saved, and a kill during the renames is finished by the next start (RemoveLeftSaveTemporaries).
    // A set across folders (a target that is a link elsewhere) is renamed without one.
    std::string folder = count ? settings::DirName(saves[0]->m_target)
                               : (removals.empty() ? std::string() : settings::DirName(removals[0]));
    // A single rename or removal is atomic by itself and needs no journal; one save with one
    // removal already does.
    bool oneFolder = count + removals.size() > 1;
    for (size_t i = 0; i < count && oneFolder; ++i)
        oneFolder =
            settings::DirName(saves[i]->m_target) == folder && PlainName(FileNameOf(saves[i]->m_target));
    for (const std::string& r : removals)
        oneFolder = oneFolder && settings::DirName(r) == folder && PlainName(FileNameOf(r));
    // The old files stay reachable under a second name until every rename is done.
    std::vector<std::string> backups(count);
    static std::atomic<unsigned> counter{0};
    for (size_t i = 0; i < count && code == ERROR_SUCCESS; ++i) {
        CSafeSave& s = *saves[i];
        if (!s.m_hadTarget)
            continue;
        const std::string dir = settings::DirName(s.m_target);
        const std::string name = FileNameOf(s.m_target);
        backups[i] =
            dir + "/." + name + ".old" + std::to_string(::getpid()) + "." + std::to_string(counter++);
        // A hard link gives the old file a second name without copying it, so renaming over the
        // target leaves the old content reachable there. If the link cannot be made, the set fails
        // before any rename.
        if (::link(s.m_target.c_str(), backups[i].c_str()) != 0) {
            code = Win32ErrorFromErrno(errno);
            backups[i].clear();
        }
    }
    std::string journal;
    if (code == ERROR_SUCCESS && oneFolder) {
        std::string text = kJournalHead;
        for (size_t i = 0; i < count; ++i)
            text += "R\t" + FileNameOf(saves[i]->m_temp) + "\t" + FileNameOf(saves[i]->m_target) + "\n";
        for (const std::string& r : removals)
            text += "D\t" + FileNameOf(r) + "\n";
        const std::string first = count ? FileNameOf(saves[0]->m_target) : FileNameOf(removals[0]);
        journal =
            folder + "/." + first + ".jnl" + std::to_string(::getpid()) + "." + std::to_string(counter++);
        // Saved through CSafeSave, the journal appears under its name only when complete and
        // flushed. An error in Write comes back from Commit.
        CSafeSave write;
        if ((code = write.Open(journal.c_str())) == ERROR_SUCCESS) {
            write.Write(text);
            code = write.Commit();
        }
        if (code != ERROR_SUCCESS)
            journal.clear();
    }
    // Counts finished renames. If the second of three fails, it stays at 1 and only the first
    // target is put back.
    size_t renamed = 0;
    for (; renamed < count && code == ERROR_SUCCESS; ++renamed) {
        CSafeSave& s = *saves[renamed];
        code = Fault(SafeSaveStep::Rename, s.m_target);
        if (code == ERROR_SUCCESS && ::rename(s.m_temp.c_str(), s.m_target.c_str()) != 0)
            code = Win32ErrorFromErrno(errno);
        if (code != ERROR_SUCCESS)
            break;
        s.m_temp.clear();
    }
    if (code != ERROR_SUCCESS) {
        // No start may finish this set now.
        if (!journal.empty())
            ::unlink(journal.c_str());
        for (size_t i = 0; i < renamed; ++i) {
            CSafeSave& s = *saves[i];
            // A target that had an old file gets it back; one that is new in this set is removed.
            if (!backups[i].empty())
                ::rename(backups[i].c_str(), s.m_target.c_str());
            else
                ::unlink(s.m_target.c_str());
        }
    } else {
        // Removals wait until every rename has succeeded, since they have no backup to restore.
        // One that fails does not change the result.
        for (const std::string& r : removals) {
            struct stat st;
            if (::lstat(r.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                ::unlink(r.c_str());
        }
    }
    for (size_t i = 0; i < count; ++i) {
        CSafeSave& s = *saves[i];
        if (code == ERROR_SUCCESS)
            SyncFolder(settings::DirName(s.m_target));
        // After a failed set this deletes the temporaries that were not renamed.
        s.Discard();
        s.m_error = code;
    }
    if (code == ERROR_SUCCESS && !journal.empty()) {
        // With removals alone the loop above flushed nothing, so the folder is flushed here before
        // the journal goes.
        SyncFolder(folder);
        ::unlink(journal.c_str());
    }
    // Backups used for restoring have already lost this name, and unlinking them again has no
    // effect.
    for (const std::string& b : backups) {
        if (!b.empty())
            ::unlink(b.c_str());
    }
    SetLastError(code);
    return code;
}

DWORD SafeSaveFile(const char* target, const void* data, size_t bytes, unsigned newMode)
{
    CSafeSave save;
    if (DWORD code = save.Open(target, newMode); code != ERROR_SUCCESS)
        return code;
    // The result is not checked here because Commit returns the same error and removes the
    // temporary.
    save.Write(data, bytes);
    return save.Commit();
}

} // namespace lw
