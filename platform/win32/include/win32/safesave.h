#pragma once
// The one way the system writes a file: everything goes to a new temporary file in the target's
// folder; Commit flushes it to disk and renames it over the target. Until then the target is as it
// was (a store mapping the old file keeps its pages: the rename gives the path a new inode), and
// every failure, or an object destroyed without Commit, removes the temporary.
//
// The process ignores SIGXFSZ (QzWin32 sets this when it loads), so a write past a file-size limit
// fails with EFBIG, which maps to ERROR_DISK_FULL like ENOSPC and EDQUOT.

#include "win32/export.h"
#include "win32/types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lw
{

class QZWIN32_API CSafeSave
{
  public:
    CSafeSave() = default;
    ~CSafeSave();
    CSafeSave(const CSafeSave&) = delete;
    CSafeSave& operator=(const CSafeSave&) = delete;

    // Creates the temporary beside target; a target that is a symbolic link is followed, so the file
    // it names is replaced and the link stays. Only a regular file the caller may write is replaced:
    // anything else there (a device, a pipe, a read-only file) gives ERROR_ACCESS_DENIED. newMode is the mode
    // of a new file, less the umask; an existing target's mode is kept. ERROR_SUCCESS or the failure, which
    // is also the last error.
    DWORD Open(const char* target, unsigned newMode = 0666);
    bool IsOpen() const { return m_fd >= 0; }
    // The temporary's descriptor (-1 when not open), for writers that need one; data written through
    // another descriptor of TempPath() is committed too.
    int Fd() const { return m_fd; }
    const std::string& Target() const { return m_target; }
    const std::string& TempPath() const { return m_temp; }

    // Writes all of the bytes at the current position. The first failure is kept: later writes do
    // nothing and Commit answers it.
    DWORD Write(const void* data, size_t bytes);
    DWORD Write(std::string_view text) { return Write(text.data(), text.size()); }
    // Writes all of the bytes at offset, the position unchanged (for writers that seek).
    DWORD WriteAt(uint64_t offset, const void* data, size_t bytes);
    // Records a failure found by the caller (a short read of the source ...), so Commit refuses.
    void Fail(DWORD code);
    // The first failure so far, ERROR_SUCCESS while there is none.
    DWORD Error() const { return m_error; }

    // Flushes the temporary to disk and renames it over the target; on any failure the temporary is
    // removed and the target stays as it was. ERROR_SUCCESS or the first failure (also the last
    // error). The object is closed afterwards.
    DWORD Commit();
    // Flushes the temporary to disk and closes it, for a Commit or CommitTogether that only renames.
    DWORD Prepare();
    // Removes the temporary; the target stays as it was.
    void Discard();

  private:
    friend DWORD CommitTogether(CSafeSave* const* saves, size_t count,
                                const std::vector<std::string>& removals);
    std::string m_target;
    std::string m_temp;
    int m_fd = -1;
    DWORD m_error = 0;
    bool m_hadTarget = false;
    bool m_prepared = false;
    unsigned m_targetMode = 0;
};

// Commits several saves as one (a header and its data files): all are flushed first, then renamed;
// when a rename fails, the targets renamed before get their old files back (or are removed when
// they are new), so either every target is new or every one is as it was. ERROR_SUCCESS or the
// first failure; every save is closed afterwards.
// Saves into one folder are journaled (a hidden ".<name>.jnl<pid>.<n>" written whole before the
// first rename): a kill during the renames leaves the journal, and RemoveLeftSaveTemporaries of that
// folder (the next start's read or save there) finishes the set, so a kill never mixes two saves.
// removals: files of the same folder that go with the set (a module dropped since the last save).
QZWIN32_API DWORD CommitTogether(CSafeSave* const* saves, size_t count);
QZWIN32_API DWORD CommitTogether(CSafeSave* const* saves, size_t count,
                                 const std::vector<std::string>& removals);

// The steps of a safe save, in the order they come.
enum class SafeSaveStep { Create, Write, Sync, Close, Rename };

// A fault for tests: when set, every step of every safe save asks it first, and a step it answers
// with an error code fails with that code as if the system had refused it. Null removes it.
using SafeSaveFaultHook = DWORD (*)(SafeSaveStep step, const char* target, void* context);
QZWIN32_API void SetSafeSaveFaultHook(SafeSaveFaultHook hook, void* context);

// Removes from folder the hidden temporaries (".<name>.tmp<pid>.<n>") and kept old files
// (".<name>.old<pid>.<n>") that saves of processes no longer running left behind (a kill, a power
// cut); every other file stays. A journal of CommitTogether left by such a process is finished
// first. The number removed. CSafeSave::Open does this once per folder and process before its
// first save there; a reader of a set saved together calls it before it reads.
QZWIN32_API int RemoveLeftSaveTemporaries(const char* folder);

// Saves a whole file at once through CSafeSave.
QZWIN32_API DWORD SafeSaveFile(const char* target, const void* data, size_t bytes, unsigned newMode = 0666);

} // namespace lw
