#pragma once
// The microscope's parts: a list of objectives and the current one. The device framework (or a
// test) fills the list and chooses the current objective; the workbench reads the current
// objective's magnification and numerical aperture and frees the list at close-down.
// Objectives are numbered from 1 in the order they were added.
// THREAD-SAFETY: every function may be called from any thread.

#include "win32/types.h"

#include <string>

#define VKPARTS_API __attribute__((visibility("default")))

// Frees the objective list and forgets the current objective; the application calls it once when it
// closes. Calling it again, or on an empty list, does nothing.
VKPARTS_API void ReleaseVarnokParts();
// Frees the objective list (and with it the current objective), as ReleaseVarnokParts.
VKPARTS_API void DeleteObjList();

namespace lw
{

struct Objective {
    std::string name;
    LONG magnification = 0; // in tenths: 600 is 60x
    LONG aperture = 0;      // numerical aperture in thousandths: 1400 is 1.4
};

// Appends an objective; its number (from 1), or 0 with ERROR_INVALID_PARAMETER for a null name or a
// magnification or aperture below 1.
VKPARTS_API int AddObjective(const char* name, LONG magnification, LONG aperture);
// The number of objectives in the list.
VKPARTS_API int ObjectiveCount();
// Makes objective number (from 1) the current one; 0 leaves none current. FALSE with
// ERROR_INVALID_PARAMETER for a number outside the list (the current objective stays).
VKPARTS_API BOOL SetCurrentObjective(int number);
// The number of the current objective, 0 when there is none.
VKPARTS_API int GetCurrentObjective();
// The current objective's values; FALSE when there is none (objective unchanged).
VKPARTS_API BOOL GetCurrentObjective(Objective& objective);

} // namespace lw
