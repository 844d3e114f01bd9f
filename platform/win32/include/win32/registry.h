#pragma once
// The registry: a persistent tree of keys and typed values under the predefined root keys.
//
// HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE and HKEY_USERS are kept in one file each in the registry
// folder ($QZ_REGISTRY_DIR, else $XDG_CONFIG_HOME/Varnok/registry, else ~/.config/Varnok/registry);
// HKEY_CLASSES_ROOT is HKEY_CURRENT_USER\Software\Classes (registration is per user). Every change
// is written at once and atomically; processes sharing the folder see each other's changes.
// Key and value names compare case-insensitively (ASCII) and keep their case; "\" separates key
// path components. Functions return the error code (ERROR_SUCCESS on success).
// THREAD-SAFETY: every function may be called from any thread.

#include "win32/error.h"
#include "win32/export.h"
#include "win32/types.h"

#include <string>
#include <vector>

struct FILETIME;
using PFILETIME = FILETIME*;
using LPFILETIME = FILETIME*;
using REGSAM = DWORD;
using LSTATUS = LONG;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<intptr_t>(LONG(0x80000000u)));
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<intptr_t>(LONG(0x80000001u)));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<intptr_t>(LONG(0x80000002u)));
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(static_cast<intptr_t>(LONG(0x80000003u)));

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_DWORD_LITTLE_ENDIAN = 4;
constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
constexpr DWORD REG_LINK = 6;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;
constexpr DWORD REG_QWORD_LITTLE_ENDIAN = 11;

// Access rights of a key handle. A handle refuses what its rights do not cover (ERROR_ACCESS_DENIED):
// reading values needs KEY_QUERY_VALUE, listing sub-keys KEY_ENUMERATE_SUB_KEYS, setting and deleting
// values KEY_SET_VALUE, creating sub-keys KEY_CREATE_SUB_KEY, deleting keys any write right.
// The generic rights and MAXIMUM_ALLOWED (0x02000000) are understood too.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_EXECUTE = KEY_READ;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// RegCreateKeyEx options and dispositions. Volatile keys are kept like the others.
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_OPTION_VOLATILE = 1;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// RegGetValue flags.
constexpr DWORD RRF_RT_REG_NONE = 0x00000001;
constexpr DWORD RRF_RT_REG_SZ = 0x00000002;
constexpr DWORD RRF_RT_REG_EXPAND_SZ = 0x00000004;
constexpr DWORD RRF_RT_REG_BINARY = 0x00000008;
constexpr DWORD RRF_RT_REG_DWORD = 0x00000010;
constexpr DWORD RRF_RT_REG_MULTI_SZ = 0x00000020;
constexpr DWORD RRF_RT_REG_QWORD = 0x00000040;
constexpr DWORD RRF_RT_DWORD = RRF_RT_REG_BINARY | RRF_RT_REG_DWORD;
constexpr DWORD RRF_RT_QWORD = RRF_RT_REG_BINARY | RRF_RT_REG_QWORD;
constexpr DWORD RRF_RT_ANY = 0x0000FFFF;
constexpr DWORD RRF_NOEXPAND = 0x10000000;
constexpr DWORD RRF_ZEROONFAILURE = 0x20000000;

// Opens the sub-key, creating every missing component (needs KEY_CREATE_SUB_KEY when it creates).
// disposition: REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY. The class and security are ignored.
QZWIN32_API LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options,
                                 REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result,
                                 LPDWORD disposition);
// RegCreateKeyExA with all access.
QZWIN32_API LONG RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result);
// Opens an existing sub-key (null or "" opens a new handle to the key itself); ERROR_FILE_NOT_FOUND.
QZWIN32_API LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
// RegOpenKeyExA with all access.
QZWIN32_API LONG RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result);
// Closes a handle; closing a predefined root key does nothing.
QZWIN32_API LONG RegCloseKey(HKEY key);

// Reads a value (null name: the default value). data null: only type and size. A buffer too small
// gives ERROR_MORE_DATA with the size needed in *size; a missing value ERROR_FILE_NOT_FOUND.
// The bytes come back as stored (a string stored without its terminator comes back without it).
QZWIN32_API LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                  LPDWORD size);
// Stores exactly the bytes given, under the type given (REG_SZ keeps its terminator when included).
QZWIN32_API LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data,
                                DWORD size);
// Reads a value of an optional sub-key, restricted to the types in flags (RRF_RT_*; else
// ERROR_UNSUPPORTED_TYPE). Strings come back terminated; REG_EXPAND_SZ is expanded with the
// environment unless RRF_NOEXPAND.
QZWIN32_API LONG RegGetValueA(HKEY key, LPCSTR subKey, LPCSTR name, DWORD flags, LPDWORD type, PVOID data,
                              LPDWORD size);
// The default value of a sub-key (null or "": of the key itself) as a terminated string; an unset
// default reads as "". A missing sub-key gives ERROR_FILE_NOT_FOUND. size in bytes, terminator included.
QZWIN32_API LONG RegQueryValueA(HKEY key, LPCSTR subKey, LPSTR data, PLONG size);
// Sets the default value of a sub-key, creating it. type must be REG_SZ; size is not used.
QZWIN32_API LONG RegSetValueA(HKEY key, LPCSTR subKey, DWORD type, LPCSTR data, DWORD size);
QZWIN32_API LONG RegDeleteValueA(HKEY key, LPCSTR name);
// Deletes a sub-key without sub-keys of its own (else ERROR_ACCESS_DENIED); "" deletes the key itself.
QZWIN32_API LONG RegDeleteKeyA(HKEY key, LPCSTR subKey);
// Deletes a sub-key with everything under it; null or "" empties the key itself.
QZWIN32_API LONG RegDeleteTreeA(HKEY key, LPCSTR subKey);

// Sub-keys in case-insensitive alphabetical order; ERROR_NO_MORE_ITEMS past the last.
// nameLength: buffer size in characters on entry, name length without terminator on return.
QZWIN32_API LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD reserved,
                               LPSTR keyClass, LPDWORD classLength, PFILETIME lastWriteTime);
QZWIN32_API LONG RegEnumKeyA(HKEY key, DWORD index, LPSTR name, DWORD nameLength);
// Values in the order they were created; ERROR_NO_MORE_ITEMS past the last.
QZWIN32_API LONG RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD reserved,
                               LPDWORD type, LPBYTE data, LPDWORD dataSize);
// Counts and longest lengths (names in characters without terminator, data in bytes). The class is
// always empty and the security descriptor size 0; the write time is that of the root's file.
QZWIN32_API LONG RegQueryInfoKeyA(HKEY key, LPSTR keyClass, LPDWORD classLength, LPDWORD reserved,
                                  LPDWORD subKeys, LPDWORD maxSubKeyLength, LPDWORD maxClassLength,
                                  LPDWORD values, LPDWORD maxValueNameLength, LPDWORD maxValueLength,
                                  LPDWORD securityDescriptorSize, PFILETIME lastWriteTime);
// Changes are on disk when the call that made them returns; this only checks the handle.
QZWIN32_API LONG RegFlushKey(HKEY key);

namespace lw
{

// The folder the store uses now.
QZWIN32_API std::string RegistryDirectory();

// Changes made on this thread while a batch lives are kept in memory and each root's file is
// written once, when the outermost batch ends (a list of many values costs one write). Reads see
// the changes at once; another process sees them at the end. What another process writes to the
// same root meanwhile is overwritten: keep batches short.
class QZWIN32_API CRegistryBatch
{
  public:
    CRegistryBatch();
    ~CRegistryBatch();
    CRegistryBatch(const CRegistryBatch&) = delete;
    CRegistryBatch& operator=(const CRegistryBatch&) = delete;
};

// The words for the user about each damaged store file read since the last call (which file, the
// lines dropped, where the damaged version is kept), each damaged version once; the debug output
// has them too.
QZWIN32_API std::vector<std::string> TakeRegistryDamageTexts();

// How many times this process has written a root's file.
QZWIN32_API long RegistryRootWrites();

// Forgets everything held in memory, as a new process would start: roots are read again from their
// files on next use and open handles to sub-keys answer ERROR_KEY_DELETED.
QZWIN32_API void RegistryReloadForTest();

} // namespace lw
