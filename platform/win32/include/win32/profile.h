#pragma once
// Ini files ("private profiles") with the Windows rules:
//  - section and key names compare case-insensitively; the first matching section, and in it the
//    first matching key, is the one read and written;
//  - values are trimmed of surrounding blanks and one pair of surrounding quotes (" or ');
//  - lines whose first non-blank character is ';' are comments;
//  - a file name without "/" is a file in the per-user config folder ($XDG_CONFIG_HOME/Varnok or
//    ~/.config/Varnok); a null file name means "win.ini" there;
//  - files are read with "\n" or "\r\n" line ends and written with "\n"; a write keeps every line it
//    does not change, and replaces the file atomically.
// Buffers that cannot hold the whole result: a single value is cut to size-1 characters and the
// result is size-1; a list of zero-separated strings is cut, ended with two zeros, and the result
// is size-2. Lists end with an extra zero; the result never counts it.
// THREAD-SAFETY: any thread; one file's reads and writes are serialised, also across processes.

#include "win32/export.h"
#include "win32/types.h"

#include <string>
#include <vector>

// section null: all section names; key null: all key names of the section; else the key's value,
// or the default (null: "", trailing blanks removed) when file, section or key is missing.
QZWIN32_API DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                                           DWORD size, LPCSTR file);
// The leading decimal number of the value (optional sign); the default when missing or not a number.
QZWIN32_API UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR file);
// Every "key=value" line of the section as written (trimmed), without comment and blank lines.
QZWIN32_API DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR file);
// Section names in file order.
QZWIN32_API DWORD GetPrivateProfileSectionNamesA(LPSTR buffer, DWORD size, LPCSTR file);
// key null: deletes the section; value null: deletes the key (every occurrence, so no older
// duplicate shows through). Otherwise replaces the first matching key in place, or adds the key at
// the end of the section (after its last key), or adds the section at the end of the file.
// Names and values must not contain line breaks, a key no "=" (ERROR_INVALID_PARAMETER).
// All three null: nothing to flush, TRUE.
QZWIN32_API BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);
// Replaces the section's lines (from its header to its last key) with the zero-separated lines of
// lines (ended by an empty string); the section keeps its place. lines null deletes the section.
QZWIN32_API BOOL WritePrivateProfileSectionA(LPCSTR section, LPCSTR lines, LPCSTR file);

namespace lw
{

// The file a profile file name stands for (see above); empty when no config folder is known.
QZWIN32_API std::string ProfilePath(LPCSTR file);

// What a read of an ini file passes over or doubts (a torn write, a file overwritten with
// garbage): lines that are neither blank, a comment, a "[section]" header nor a "key=value" line
// under a section, or that hold control characters (NULs); a last line without its line end, which
// a write cut short leaves; a file with nothing but blanks.
struct ProfileDamage {
    std::vector<std::string> dropped; // each unreadable line as "line <n>: <text>"
    std::string cutLine;              // the last line when it ends without a line end
    bool cut = false;
    bool empty = false;
    std::string keptAs; // where MendProfileFile kept the damaged version
    DWORD error = 0;    // why MendProfileFile could not keep or rewrite it
    bool Damaged() const { return !dropped.empty() || cut || empty; }
};

// The damage of the file; none for a missing or unreadable file.
QZWIN32_API ProfileDamage CheckProfileFile(LPCSTR file);
// CheckProfileFile; when lines are dropped or the last line is cut, keeps the damaged version
// beside the file (as the registry store does: "<file>.bad", ".bad.1", ...) and rewrites the file
// with every readable line, the last one with its line end, so the damage is told once.
QZWIN32_API ProfileDamage MendProfileFile(LPCSTR file);
// The words for the user about a damaged file: which file, what was dropped, where the damaged
// version is kept. Empty when the file is sound.
QZWIN32_API std::string ProfileDamageText(LPCSTR file, const ProfileDamage& damage);

// GetPrivateProfileStringA for one value, without a buffer size limit. found tells whether the key
// exists (the default is returned otherwise).
QZWIN32_API std::string GetProfileValue(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPCSTR file,
                                        bool* found = nullptr);

// Gathers this thread's writes to one ini file (WritePrivateProfileStringA/SectionA, and the
// application profile's writes to it) until Commit, which makes them in one write: the file then
// holds all of them, or after a failure or a kill none. Meanwhile this thread's reads of the file see
// them. Without Commit they are dropped. A batch of a file that already has one on this thread joins
// it (its Commit does nothing); a null or empty file name makes a batch that gathers nothing.
class QZWIN32_API CIniWriteBatch
{
  public:
    explicit CIniWriteBatch(LPCSTR file);
    ~CIniWriteBatch();
    CIniWriteBatch(const CIniWriteBatch&) = delete;
    CIniWriteBatch& operator=(const CIniWriteBatch&) = delete;

    // TRUE when the file holds every gathered write (also when there was none); otherwise FALSE
    // with the failure as the last error, and the file as it was. Later writes go straight to the file.
    BOOL Commit();

  private:
    void Close();
    struct Impl;
    Impl* m_impl;
};

} // namespace lw
