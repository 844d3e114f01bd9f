/*
 * Routes debug text and message boxes to handlers that other parts of the program install, with
 * stderr as the fallback. Both handlers and their contexts sit in one record guarded by one mutex.
 * Calls copy the handler and its context under the lock and run it after releasing the lock, so a
 * handler may itself print or replace handlers without deadlocking.
 */
#include "win32/debug.h"

#include "win32/hooks.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace
{

struct Handlers {
    std::mutex lock;
    lw::DebugOutputHandler debug = nullptr;
    void* debugContext = nullptr;
    lw::MessageBoxHandler box = nullptr;
    void* boxContext = nullptr;
};

// Created on first use, so static initialisers in other sources can install handlers in any order,
// and never destroyed, so late calls still find it.
Handlers& TheHandlers()
{
    static Handlers* handlers = new Handlers;
    return *handlers;
}

constexpr const char* kMessageBoxHook = "MessageBoxHandler";
// The window layer installs its message box when it loads.
const lw::ExpectedHook g_expectMessageBox(kMessageBoxHook, [] {
    Handlers& h = TheHandlers();
    std::lock_guard<std::mutex> g(h.lock);
    return h.box != nullptr;
});

} // namespace

void OutputDebugStringA(LPCSTR text)
{
    if (!text)
        return;
    Handlers& h = TheHandlers();
    lw::DebugOutputHandler handler;
    void* context;
    {
        std::lock_guard<std::mutex> g(h.lock);
        handler = h.debug;
        context = h.debugContext;
    }
    if (handler) {
        handler(text, context);
        return;
    }
    // The environment is read once, on the first call that finds no handler; later changes to the
    // variable have no effect.
    static const bool toStderr = std::getenv("QZ_DEBUG_OUTPUT") != nullptr;
    if (toStderr)
        std::fputs(text, stderr);
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    Handlers& h = TheHandlers();
    lw::MessageBoxHandler handler;
    void* context;
    {
        std::lock_guard<std::mutex> g(h.lock);
        handler = h.box;
        context = h.boxContext;
    }
    if (handler)
        return handler(owner, text ? text : "", caption ? caption : "Error", type, context);
    lw::ReportMissingHook(kMessageBoxHook);
    std::fprintf(stderr, "[%s] %s\n", caption ? caption : "Error", text ? text : "");
    return lw::DefaultMessageBoxAnswer(type);
}

namespace lw
{

// Passing null restores the fallback. Another thread may still be running the old handler after
// this returns, so its context must not be freed at once.
DebugOutputHandler SetDebugOutputHandler(DebugOutputHandler handler, void* context)
{
    Handlers& h = TheHandlers();
    std::lock_guard<std::mutex> g(h.lock);
    DebugOutputHandler old = h.debug;
    h.debug = handler;
    h.debugContext = context;
    return old;
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler, void* context)
{
    Handlers& h = TheHandlers();
    std::lock_guard<std::mutex> g(h.lock);
    MessageBoxHandler old = h.box;
    h.box = handler;
    h.boxContext = context;
    return old;
}

int DefaultMessageBoxAnswer(UINT type)
{
    static const int buttons[][3] = {
        {IDOK, IDOK, IDOK},      {IDOK, IDCANCEL, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
        {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO, IDNO},        {IDRETRY, IDCANCEL, IDCANCEL},
    };
    UINT kind = type & MB_TYPEMASK;
    if (kind >= sizeof buttons / sizeof buttons[0])
        kind = 0;
    // The default-button bits become a column index. MB_YESNO | MB_DEFBUTTON2 gives row 4, column
    // 1, which is IDNO; a fourth default button falls back to column 0.
    UINT def = (type & MB_DEFMASK) >> 8;
    if (def > 2)
        def = 0;
    return buttons[kind][def];
}

} // namespace lw
