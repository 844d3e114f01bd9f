#pragma once
// Loading resources. Each library's resources are compiled into it (qz_resources in CMake) and
// found by the library's module handle; null stands for the program.
// THREAD-SAFETY: every function here may be called from any thread.

#include "res/export.h"
#include "res/templates.h"
#include "win32/types.h"

#include <vector>

// Resource types, as numbered in Windows; pass them where a type name is expected.
inline LPCSTR const RT_CURSOR = reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(1));
inline LPCSTR const RT_BITMAP = reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(2));
inline LPCSTR const RT_ICON = reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(3));
inline LPCSTR const RT_MENU = reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(4));
inline LPCSTR const RT_DIALOG = reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(5));
inline LPCSTR const RT_STRING = reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(6));
inline LPCSTR const RT_ACCELERATOR = reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(9));
inline LPCSTR const RT_GROUP_CURSOR = reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(12));
inline LPCSTR const RT_GROUP_ICON = reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(14));
inline LPCSTR const RT_TOOLBAR = reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(241));

// Raw resources. RT_STRING blocks are Windows' blocks of 16 counted UTF-16 strings (name: id/16+1);
// RT_ACCELERATOR is the table of 8-byte entries; RT_BITMAP the file without its file header;
// RT_GROUP_ICON and RT_GROUP_CURSOR the whole file; RT_TOOLBAR the WORDs version 1, button width,
// height, count, then count button ids (0: separator). RT_DIALOG and RT_MENU have no binary form
// here (use lw::FindDialogTemplate / lw::FindMenuTemplate): null with ERROR_CALL_NOT_IMPLEMENTED.
// A type given by name ("REGISTRY", without regard to case) finds the file the script included
// for it, byte for byte; "#241" stands for the number.
QZRES_API HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
QZRES_API HGLOBAL LoadResource(HMODULE module, HRSRC resource);
QZRES_API LPVOID LockResource(HGLOBAL data);
QZRES_API DWORD SizeofResource(HMODULE module, HRSRC resource);
// Resources live as long as their module; returns FALSE as Windows does.
QZRES_API BOOL FreeResource(HGLOBAL data);

// Copies string id into buffer, at most size-1 bytes (never splitting a UTF-8 sequence) and the
// terminator. Returns the bytes copied; 0 with ERROR_RESOURCE_NAME_NOT_FOUND when there is none.
QZRES_API int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size);

namespace lw
{

// Typed access for the window layer; null (ERROR_RESOURCE_NAME_NOT_FOUND) when there is none.
// name: MAKEINTRESOURCE(id) or a string name. The records live as long as the module.
QZRES_API const DialogTemplate* FindDialogTemplate(HINSTANCE instance, LPCSTR name);
QZRES_API const MenuTemplate* FindMenuTemplate(HINSTANCE instance, LPCSTR name);
QZRES_API const AcceleratorTable* FindAccelerators(HINSTANCE instance, LPCSTR name);
// Every dialog template of the module, in script order (for checks over all of them).
QZRES_API std::vector<const DialogTemplate*> DialogTemplates(HINSTANCE instance);
// An icon, cursor or bitmap file's bytes (type RT_GROUP_ICON, RT_GROUP_CURSOR or RT_BITMAP), or
// the file of a type given by name.
QZRES_API const std::string* FindResourceBytes(HINSTANCE instance, LPCSTR name, LPCSTR type);
// A string-table entry; null when there is none.
QZRES_API const std::string* FindString(HINSTANCE instance, UINT id);

// The module whose resources the framework loads (CString::LoadString); one setting for the whole
// process. Null (the default): the program.
QZRES_API void SetCurrentResourceModule(HINSTANCE instance);
QZRES_API HINSTANCE GetCurrentResourceModule();

// Called by the code qzrc generates; data must stay valid until UnregisterResources.
// anchor is an address inside the library the data belongs to.
QZRES_API void RegisterResources(const void* anchor, const unsigned char* data, size_t size);
QZRES_API void UnregisterResources(const unsigned char* data);

} // namespace lw
