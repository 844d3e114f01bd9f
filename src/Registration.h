#pragma once
// Install-time registration ("-Register"/"-RegServer" and "-Unregister"): the AppID and the
// scriptable classes in the registry store, the shared type library's record when its file is
// installed, the desktop entry and MIME types of the data folder (the user's, or the machine's
// when run as root), and use counts under HKEY_LOCAL_MACHINE, so that several installed copies
// share one registration: everything stays until the last copy is unregistered.
//
// THREAD-SAFETY: the program's start, before any window.

#include "mfc/CString.h"
#include "win32/types.h"

namespace qz
{

inline constexpr const char* kProgramUseKey = "SOFTWARE\\Varnok\\Shared\\Bin\\QzK7_2.exe";
inline constexpr const char* kTypeLibUseKey = "SOFTWARE\\Varnok\\Shared\\TypeLib\\QzK7.tlb";

// The shared type library's file: the program's folder's "../Shared/TypeLib/QzK7.tlb", else
// $ProgramFiles/Varnok/Shared/TypeLib/QzK7.tlb; empty when neither exists.
CString SharedTypeLibPath(const char* program);
// Every step runs; failures leave only that piece undone. S_OK when all went well.
HRESULT RegisterProgram(const char* program);
HRESULT UnregisterProgram(const char* program);

} // namespace qz
