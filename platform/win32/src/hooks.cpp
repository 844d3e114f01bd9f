/*
 * Keeps the records about named hooks: how often one was found missing, which are expected and how
 * to ask whether they are installed, and who claimed each. All of it sits in one shared structure
 * behind one mutex. Outside code, meaning the missing-hook handler and the installed checks, is
 * called only after that mutex is released, so it may call back into these functions.
 */
#include "win32/hooks.h"
#include "win32/hookowners.h"

#include "win32/debug.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <utility>

namespace
{

struct Hooks {
    std::mutex lock;
    std::map<std::string, unsigned, std::less<>> reports;
    std::map<std::string, lw::HookInstalled, std::less<>> expected;
    std::map<std::string, std::string, std::less<>> owners;
    std::map<std::string, std::vector<std::string>, std::less<>> conflicts; // the other owners
    lw::MissingHookHandler handler = nullptr;
    void* context = nullptr;
};

// Never destroyed: libraries unregister their hooks while the process ends.
Hooks& TheHooks()
{
    static Hooks* hooks = new Hooks;
    return *hooks;
}

} // namespace

namespace lw
{

// Every call is counted, but only the first for a name writes the message and calls the handler.
void ReportMissingHook(const char* name)
{
    if (!name || !*name)
        name = "(unnamed)";
    Hooks& h = TheHooks();
    MissingHookHandler handler;
    void* context;
    {
        std::lock_guard<std::mutex> g(h.lock);
        if (++h.reports[name] > 1)
            return;
        // Handler and context are copied together under the lock, so a concurrent change cannot
        // pair one with the other's partner.
        handler = h.handler;
        context = h.context;
    }
    const std::string text = std::string("Hook not installed: ") + name + "\n";
    OutputDebugStringA(text.c_str());
#ifdef _DEBUG
    // Loud, but not fatal: test programs legitimately run without the program that installs hooks.
    std::fprintf(stderr, "Assertion failed: hook installed (%s): the caller took its fallback\n", name);
#endif
    if (handler)
        handler(name, context);
}

// Reports made without a name are counted under "(unnamed)", so ask for that text; null gives 0.
unsigned MissingHookReports(const char* name)
{
    Hooks& h = TheHooks();
    std::lock_guard<std::mutex> g(h.lock);
    const auto it = h.reports.find(name ? name : "");
    return it == h.reports.end() ? 0 : it->second;
}

// A report already under way may still call the old handler after this returns, so its context
// must stay usable until then.
MissingHookHandler SetMissingHookHandler(MissingHookHandler handler, void* context)
{
    Hooks& h = TheHooks();
    std::lock_guard<std::mutex> g(h.lock);
    MissingHookHandler old = h.handler;
    h.handler = handler;
    h.context = context;
    return old;
}

// A second registration of the same name replaces the first check.
void RegisterHook(const char* name, HookInstalled installed)
{
    if (!name || !installed)
        return;
    Hooks& h = TheHooks();
    std::lock_guard<std::mutex> g(h.lock);
    h.expected[name] = installed;
}

void UnregisterHook(const char* name)
{
    if (!name)
        return;
    Hooks& h = TheHooks();
    std::lock_guard<std::mutex> g(h.lock);
    if (const auto it = h.expected.find(name); it != h.expected.end())
        h.expected.erase(it);
}

// The first owner keeps the hook. If A claims it, then B, then A again, the answers are true,
// false, true, and B is listed once as a conflict however often it tries.
bool ClaimHook(const char* name, const char* owner)
{
    if (!name || !*name)
        name = "(unnamed)";
    if (!owner || !*owner)
        owner = "(unnamed)";
    Hooks& h = TheHooks();
    std::lock_guard<std::mutex> g(h.lock);
    const auto [it, first] = h.owners.try_emplace(name, owner);
    if (first || it->second == owner)
        return true;
    std::vector<std::string>& others = h.conflicts[name];
    if (std::find(others.begin(), others.end(), owner) == others.end())
        others.emplace_back(owner);
    return false;
}

std::string HookOwner(const char* name)
{
    Hooks& h = TheHooks();
    std::lock_guard<std::mutex> g(h.lock);
    const auto it = h.owners.find(name ? name : "");
    return it == h.owners.end() ? std::string() : it->second;
}

std::vector<std::string> HookConflicts()
{
    Hooks& h = TheHooks();
    std::lock_guard<std::mutex> g(h.lock);
    std::vector<std::string> lines;
    // A conflict is recorded only for a name that already has an owner, so the owners lookup here
    // adds no entry.
    for (const auto& [name, others] : h.conflicts)
        for (const std::string& other : others)
            lines.push_back(name + ": installed by " + h.owners[name] + " and again by " + other);
    return lines;
}

std::vector<std::string> MissingHooks()
{
    // Asked outside the lock: an owner's answer may load a library, which registers hooks of its own.
    std::vector<std::pair<std::string, HookInstalled>> all;
    {
        Hooks& h = TheHooks();
        std::lock_guard<std::mutex> g(h.lock);
        // A snapshot in name order; a hook unregistered after this point is still asked.
        all.assign(h.expected.begin(), h.expected.end());
    }
    std::vector<std::string> missing;
    for (const auto& [name, installed] : all)
        if (!installed())
            missing.push_back(name);
    return missing;
}

} // namespace lw
