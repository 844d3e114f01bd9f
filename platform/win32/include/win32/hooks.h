#pragma once
// Hooks: lower libraries call up through functions that higher libraries or the program install
// (the document hooks, the string and bitmap loaders, the window DCs ...). A call that needs a hook
// nobody installed reports it by name and then takes its documented fallback; it never skips in
// silence. Each owner of hooks registers the ones a program is expected to install, so that the
// program can check at start-up, once its main window exists, that none is missing.
//
// A report traces "Hook not installed: <name>" once per name through OutputDebugStringA and calls
// the handler set with SetMissingHookHandler, also once per name. Builds with _DEBUG also write an
// assertion-style line to stderr then. A report never ends the process: test programs run the
// libraries without the main program that installs the hooks, and every caller has a fallback.
//
// THREAD-SAFETY: every function may be called from any thread. MissingHooks asks the owners outside
// its lock, so it must not run while a library that registered hooks is being unloaded.

#include "win32/export.h"

#include <string>
#include <vector>

namespace lw
{

// A call needed the named hook ("LumwiseDocHooks::getViews") and found none.
QZWIN32_API void ReportMissingHook(const char* name);
// How often the named hook was reported missing so far (every report counts, not only the first).
QZWIN32_API unsigned MissingHookReports(const char* name);

// Called on the reporting thread after the first report of each name; null removes it. Returns the
// handler it replaces.
using MissingHookHandler = void (*)(const char* name, void* context);
QZWIN32_API MissingHookHandler SetMissingHookHandler(MissingHookHandler handler, void* context);

// The hook, reported when it is null: if (auto f = lw::CheckedHook(hooks.getViews, "...")) f(...);
template <class F> F* CheckedHook(F* hook, const char* name)
{
    if (!hook)
        ReportMissingHook(name);
    return hook;
}

// --- The hooks a program is expected to install ---

// Answers whether the hook is installed now.
using HookInstalled = bool (*)();
// A name registered again replaces its earlier entry.
QZWIN32_API void RegisterHook(const char* name, HookInstalled installed);
QZWIN32_API void UnregisterHook(const char* name);
// The registered hooks that are not installed now, sorted by name.
QZWIN32_API std::vector<std::string> MissingHooks();

// Registers a hook for as long as the owner's library is loaded: a static object of the owner.
class ExpectedHook
{
  public:
    ExpectedHook(const char* name, HookInstalled installed) : m_name(name) { RegisterHook(name, installed); }
    ~ExpectedHook() { UnregisterHook(m_name.c_str()); }
    ExpectedHook(const ExpectedHook&) = delete;
    ExpectedHook& operator=(const ExpectedHook&) = delete;

  private:
    std::string m_name;
};

} // namespace lw
