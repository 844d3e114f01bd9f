#pragma once
// What the program installs into the libraries it links: the document, view, device and colour
// hooks, and the check at start-up that reports every expected hook still missing.
//
// THREAD-SAFETY: GUI thread, at start-up.

#include "mfc/CString.h"

#include <string>
#include <vector>

namespace qz
{

// Before the document template is made.
void InstallProgramHooks();
// lw::MissingHooks once the main window exists: each is traced and written to the error output
// ("Hook not installed: <name>"); returns them.
std::vector<std::string> ReportMissingHooks();
// lw::HookConflicts, at the same time and the same way ("Hook installed twice: <line>"): a hook
// that a second library installed as well; returns them.
std::vector<std::string> ReportHookConflicts();
// A new start-up profile's file: the save-file dialog for "*.qzi" files starting in folder, with
// the overwrite prompt; FALSE when cancelled.
BOOL ChooseProfileSaveAsPath(const char* folder, CString& path);

} // namespace qz
