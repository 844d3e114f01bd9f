/*
 * Makes test windows that log their messages, and resources built from a script at run time.
 * CreateProbe hands the Probe over as the creation parameter; ProbeProc stores it in the window's
 * user data at WM_NCCREATE, then logs each message before the handler may answer it. The window
 * holds only a plain pointer, so the Probe must outlive it.
 */
#include "UiTestUtil.h"

#include "res/resources.h"
#include "res/script.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <thread>

namespace lw::test
{
namespace
{

LRESULT ProbeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* probe = reinterpret_cast<Probe*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    // A message that arrives before this one finds no probe and goes to DefWindowProcA unlogged.
    if (message == WM_NCCREATE) {
        probe = static_cast<Probe*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(probe));
    }
    if (probe) {
        probe->Add(Received{hwnd, message, wParam, lParam, GetCurrentThreadId()});
        if (probe->handler) {
            if (std::optional<LRESULT> r = probe->handler(hwnd, message, wParam, lParam))
                return *r;
        }
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

} // namespace

const char* ProbeClass(bool doubleClicks)
{
    // A static's initialiser runs once even when several threads make their first probe together.
    static const bool registered = [] {
        for (int i = 0; i < 2; ++i) {
            WNDCLASSA wc{};
            wc.style = i == 0 ? CS_DBLCLKS : 0;
            wc.lpfnWndProc = &ProbeProc;
            wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(5 + 1)); // COLOR_WINDOW
            wc.lpszClassName = i == 0 ? "QzProbe" : "QzProbePlain";
            RegisterClassA(&wc);
        }
        return true;
    }();
    (void)registered;
    return doubleClicks ? "QzProbe" : "QzProbePlain";
}

HWND CreateProbe(Probe* probe, DWORD style, int x, int y, int cx, int cy, HWND parent, int id, DWORD exStyle,
                 bool doubleClicks)
{
    return CreateWindowExA(exStyle, ProbeClass(doubleClicks), "probe", style, x, y, cx, cy, parent,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, probe);
}

ScriptResources::ScriptResources(const std::string& path)
{
    lw::ResourceSet set;
    std::string error;
    EXPECT_TRUE(lw::ParseResourceFile(path, set, error)) << error;
    // Registered by pointer and unregistered by the same one, so m_data must stay unchanged until
    // the destructor.
    m_data = lw::SerializeResources(set);
    // Any address inside the test program names it as the resources' module.
    lw::RegisterResources(reinterpret_cast<const void*>(&CreateProbe), Bytes(), m_data.size());
}

ScriptResources::~ScriptResources()
{
    lw::UnregisterResources(Bytes());
}

} // namespace lw::test
