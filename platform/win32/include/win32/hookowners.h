#pragma once
// One installer per hook (the hooks of win32/hooks.h). A library that installs a hook when it loads
// claims it under its own name as the owner, and sets the hook only when the claim holds:
//     if (lw::ClaimHook("LumcoreViewHooks::initViews", "Lumcore/src/views/ViewActivation.cpp"))
//         hooks.initViews = &CLumwiseView::Init;
// The first owner of a name holds it. A claim by another owner is a conflict: it answers false (the
// first owner's hook stays) and is kept, so that the program reports it at start-up beside the
// missing hooks; the order libraries load in no longer decides in silence which one wins. The same
// owner may claim again. A program or test that sets a hook through its table's setter claims
// nothing and replaces what the library installed.
//
// THREAD-SAFETY: every function may be called from any thread.

#include "win32/export.h"

#include <string>
#include <vector>

namespace lw
{

QZWIN32_API bool ClaimHook(const char* name, const char* owner);
// The owner of the named hook ("" when nobody claimed it).
QZWIN32_API std::string HookOwner(const char* name);
// Every conflict since the start, sorted by hook name, one line each:
// "<name>: installed by <first owner> and again by <other owner>".
QZWIN32_API std::vector<std::string> HookConflicts();

} // namespace lw
