#pragma once
// Paths ("/" separates, a leading "/" is absolute), the running program's files, version texts,
// fixed identity texts, small registry values, the platform test and the shared-library use count.
// Functions on framework strings grow the string; those on character buffers write at most size
// characters including the terminator (MAX_PATH unless said).

#include "VkExport.h"
#include "com/hresult.h"
#include "mfc/CString.h"
#include "win32/module.h"
#include "win32/registry.h"
#include "win32/types.h"
#include "win32/version.h"

// The module's full file name; null names the program.
VKMFCUTILS_API CString GetModuleFileNameA(HMODULE module);
// The module's folder with its trailing "/".
VKMFCUTILS_API CString GetModuleFilePath(HMODULE module);
VKMFCUTILS_API CString GetCurrentDirectoryA();

// Index of the extension's "." when it stands after the last "/", else the length.
VKMFCUTILS_API int PathGetExt(const CString& path);
VKMFCUTILS_API int PathGetExt(const char* path);
// Index of the first character after the last "/"; 0 when there is none.
VKMFCUTILS_API int PathGetBase(const CString& path);
VKMFCUTILS_API int PathGetBase(const char* path);
// Keeps the folder and appends the new name (a path without "/" counts as a folder).
VKMFCUTILS_API void PathSetBase(CString& path, const char* name);
// Removes every trailing "/".
VKMFCUTILS_API void PathRmvSep(CString& path);
VKMFCUTILS_API void PathRmvSep(char* path);
// Cuts after the last "/"; empty when there is none.
VKMFCUTILS_API void PathRmvBase(CString& path);
VKMFCUTILS_API void PathRmvBase(char* path);
// Replaces the extension; null only removes it.
VKMFCUTILS_API void PathSetExt(CString& path, const char* ext);
VKMFCUTILS_API void PathSetExt(char* path, const char* ext, size_t size = MAX_PATH);
// Appends the component with exactly one "/" between.
VKMFCUTILS_API void PathConcat(CString& path, const char* component);
VKMFCUTILS_API void PathConcat(char* path, const char* component, size_t size = MAX_PATH);
VKMFCUTILS_API void PathConcat(CString& result, const char* first, const char* second);
VKMFCUTILS_API void PathConcat(char* result, const char* first, const char* second, size_t size = MAX_PATH);
// A leading "/" and at least two characters (the bare root "/" does not count).
VKMFCUTILS_API BOOL PathIsAbsolute(const char* path);
// The path relative to the base's folder; FALSE when the path was copied unchanged.
VKMFCUTILS_API BOOL PathMakeRelative(CString& result, const char* base, const char* path);
VKMFCUTILS_API BOOL PathMakeRelative(char* result, const char* base, const char* path,
                                     size_t size = MAX_PATH);
// The base's folder climbed by each leading "../" of the relative path; absolute paths are copied.
VKMFCUTILS_API BOOL PathMakeAbsolute(CString& result, const char* base, const char* relative);
VKMFCUTILS_API BOOL PathMakeAbsolute(char* result, const char* base, const char* relative,
                                     size_t size = MAX_PATH);
// Folder (with "/"), name and extension (without "."); each out may be null; returns how many of
// the requested parts are not empty.
VKMFCUTILS_API int PathSplit(const char* path, CString* folder, CString* name, CString* ext);
VKMFCUTILS_API int PathSplit(const char* path, char* folder, char* name, char* ext);
// PathConcat of folder and name, then PathSetExt; null counts as empty.
VKMFCUTILS_API BOOL PathCombineA(CString& result, const char* folder, const char* name, const char* ext);
VKMFCUTILS_API BOOL PathCombineA(char* result, const char* folder, const char* name, const char* ext,
                                 size_t size = MAX_PATH);
// Non-zero when both name the same file after making them full paths.
VKMFCUTILS_API int PathCompare(const char* first, const char* second);

// "QzK7_2", "Qz-K7", "Varnok", "K7".
VKMFCUTILS_API CString LwGetAppBin();
VKMFCUTILS_API CString LwGetAppTitle();
VKMFCUTILS_API CString LwGetAppCompany();
VKMFCUTILS_API CString LwGetAppConfig();
// "Bronze Version 3.80 build 7" and the like, from the running program's version record.
VKMFCUTILS_API CString LwGetAppVersion();
// The version text of a record (the rule behind LwGetAppVersion).
VKMFCUTILS_API CString LwFormatAppVersion(const VS_FIXEDFILEINFO& info);

// The file's fixed version record; FALSE (out untouched) when it has none.
VKMFCUTILS_API BOOL GetModuleFileInfo(const char* file, VS_FIXEDFILEINFO* info);
// The file's "FileVersion" text; empty when it has none.
VKMFCUTILS_API CString GetModuleVersionString(const char* file);
// The record's product version against (high, low): 1 higher, -1 lower, 0 equal.
VKMFCUTILS_API int CompareFileInfoVersion(const VS_FIXEDFILEINFO* info, DWORD high, DWORD low);

// The default value of the sub-key; the registry's result code.
VKMFCUTILS_API LONG VkRegQueryString(HKEY key, const char* subKey, CString& value);
// As a decimal number; E_FAIL when the text does not begin with one.
VKMFCUTILS_API LONG VkRegQueryLong(HKEY key, const char* subKey, LONG& value);
VKMFCUTILS_API LONG VkRegSetString(HKEY key, const char* subKey, const CString& value);
VKMFCUTILS_API LONG VkRegSetLong(HKEY key, const char* subKey, LONG value);

VKMFCUTILS_API BOOL IsNT();
// From the process's real rights: root, or the Linux capability that plays the privilege's role.
VKMFCUTILS_API BOOL HasPrivilege(const char* privilege);

namespace lw
{
// The shared-library use count "RefCount" under HKEY_LOCAL_MACHINE\<key>.
// Increases it; the registry's failure as an HRESULT.
VKMFCUTILS_API HRESULT AddSharedLibraryUse(const char* key);
// Decreases it; true when it reached 0 (the value and every key of the path left empty are gone).
VKMFCUTILS_API bool RemoveSharedLibraryUse(const char* key);
VKMFCUTILS_API DWORD SharedLibraryUseCount(const char* key);

// The use-count key of this library.
inline constexpr const char* kVkMfcUtilsUseKey = "SOFTWARE\\Varnok\\Shared\\Bin\\VkMfcUtils.dll";

// A registration step of one COM class of this library (register or unregister).
using ComRegistrar = HRESULT (*)(bool doRegister);
// Adds a class to the library's object map; called when the class's code loads.
VKMFCUTILS_API void AddComRegistrar(ComRegistrar registrar);
} // namespace lw

extern "C" {
VKMFCUTILS_API HRESULT DllRegisterServer();
VKMFCUTILS_API HRESULT DllUnregisterServer();
}
