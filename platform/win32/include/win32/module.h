#pragma once
// Modules: the program and the shared libraries loaded into it. An HMODULE is an entry of the
// layer's module table, never a raw dlopen handle; it stays the same while the module is loaded.
// THREAD-SAFETY: every function here may be called from any thread.

#include "win32/export.h"
#include "win32/types.h"

#include <string>

// The full path of a module (null: the program, from /proc/self/exe). Returns the length; a
// buffer too small receives size-1 characters and the terminator, the result is size and the last
// error ERROR_INSUFFICIENT_BUFFER. ERROR_MOD_NOT_FOUND for an unknown module.
QZWIN32_API DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
// null: the program. A name: the loaded library (or the program) of that file name; a name with
// "/" compares the whole path. No reference is added. Null with ERROR_MOD_NOT_FOUND.
QZWIN32_API HMODULE GetModuleHandleA(LPCSTR moduleName);
// Loads a shared library with RTLD_NOW | RTLD_LOCAL. A name without "/" is taken from the
// program's folder only; a path with "/" is used as given; nothing is searched elsewhere.
// Reference counted with FreeLibrary. Null with ERROR_MOD_NOT_FOUND.
QZWIN32_API HMODULE LoadLibraryA(LPCSTR fileName);
QZWIN32_API BOOL FreeLibrary(HMODULE module);
// A function or variable the module itself defines (not one of its dependencies').
// Null with ERROR_PROC_NOT_FOUND; ordinals are not supported.
QZWIN32_API FARPROC GetProcAddress(HMODULE module, LPCSTR procName);

namespace lw
{

// The program or library containing an address (pass one of a library's own functions to find its
// own module); null with ERROR_MOD_NOT_FOUND when no module contains it.
QZWIN32_API HMODULE GetModuleOfAddress(const void* address);
// The folder of the program, with a trailing "/".
QZWIN32_API std::string GetProgramFolder();
// Where a program keeps settings files of its own: the preferred folder (the program's when empty)
// when this process can create files there, else the per-user configuration folder
// ($XDG_CONFIG_HOME/Varnok, else ~/.config/Varnok), made when missing; so an installed program in a
// read-only folder still keeps its settings. With a trailing "/"; empty when neither is usable.
QZWIN32_API std::string SettingsFolder(const std::string& preferred = std::string());
// The per-user configuration folder ($XDG_CONFIG_HOME/Varnok, else ~/.config/Varnok), made when
// missing, with a trailing "/": where files of a user's own go that must never land beside an
// installed program, also when this process could write there (root). Empty when it cannot be made.
QZWIN32_API std::string UserSettingsFolder();
// The loader's message for the calling thread's last failed LoadLibraryA.
QZWIN32_API std::string LastLoadLibraryError();

} // namespace lw
