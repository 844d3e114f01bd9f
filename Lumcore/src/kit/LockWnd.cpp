// The lock panel laid over a busy window.

#include "LockWnd.h"

#include "../../res/resource.h"
#include "LumcoreModule.h"

#include "mfc/CWinApp.h"
#include "mfc/debug.h"
#include "mfc/windlg.h"
#include "mfc/winuser.h"

#include <cstdint>

// Lays a dialog over a busy window and hides it again, on request from any thread. Lock and Unlock
// only store the wanted state under the mutex and call Request, which has Synchronise run on the
// panel's own thread. Synchronise reads the state when it runs, so a posted message that comes
// late applies the latest state, not the one it was posted for. Button presses go straight to the
// target's member functions.
CLockWnd::CLockWnd(const char* text, CWnd* target, Command stop, Command showSettings)
    : m_strText(text ? text : ""),
      m_icon(static_cast<DWORD>(reinterpret_cast<uintptr_t>(IDI_INFORMATION)), nullptr, CIconButton::kNoEdge),
      m_pTarget(target), m_pfnStop(stop), m_pfnShowSettings(showSettings)
{
    HINSTANCE module = AfxGetResourceHandle();
    AfxSetResourceHandle(lw::LumcoreModule());
    // A child needs a parent from the start: the main window until the first Lock.
    if (!Create(IDD_LOCK_WND, AfxGetMainWnd()))
        TRACE("CLockWnd: the panel cannot be made\n");
    AfxSetResourceHandle(module);
}

CLockWnd::~CLockWnd()
{
    // Destroyed here, while this class's WindowProc and the subclassed icon still exist to take
    // the closing messages.
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CLockWnd::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (CWnd* icon = GetDlgItem(IDC_LOCK_ICON))
        m_icon.SubclassWindow(icon->m_hWnd);
    SetDlgItemText(IDC_LOCK_TEXT, m_strText);
    ShowWindow(SW_HIDE);
    return TRUE;
}

void CLockWnd::Lock(CWnd* window)
{
    HWND over = window ? window->GetSafeHwnd() : nullptr;
    if (!GetSafeHwnd() || !over || !::IsWindow(over))
        return;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_bLocked)
            return;
        // Window and flag change under one lock, so Synchronise can't pair the new flag with the
        // window of an earlier Lock.
        m_hLockOver = over;
        m_bLocked = true;
    }
    // Called after the mutex is released: on the panel's thread Synchronise runs at once and takes
    // the same mutex, which isn't recursive.
    Request();
}

void CLockWnd::Unlock()
{
    if (!GetSafeHwnd())
        return;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_bLocked)
            return;
        m_bLocked = false;
    }
    Request();
}

void CLockWnd::Request()
{
    if (::GetWindowThreadProcessId(m_hWnd, nullptr) == ::GetCurrentThreadId())
        Synchronise();
    else
        ::PostMessageA(m_hWnd, kSyncMessage, 0, 0);
}

void CLockWnd::Synchronise()
{
    HWND over;
    bool locked;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        over = m_hLockOver;
        locked = m_bLocked;
    }
    // Hiding uncovers part of the parent, which is painted at once instead of when the busy thread
    // next reads its messages.
    if (!locked) {
        HWND parent = ::GetParent(m_hWnd);
        if (parent && ::IsWindow(parent)) {
            if (IsWindowVisible())
                ShowWindow(SW_HIDE);
            ::UpdateWindow(parent);
        }
        return;
    }
    // The window may have gone since Lock was called.
    if (!over || !::IsWindow(over))
        return;
    if (::GetParent(m_hWnd) != over)
        ::SetParent(m_hWnd, over);
    RECT parent{}, panel{};
    ::GetWindowRect(over, &parent);
    ::GetWindowRect(m_hWnd, &panel);
    const int width = panel.right - panel.left, height = panel.bottom - panel.top;
    // Centres by the outer sizes: a window of 400 by 300 and a panel of 200 by 100 give 100, 100.
    const int x = (parent.right - parent.left - width) / 2, y = (parent.bottom - parent.top - height) / 2;
    // Above every sibling, and none paints over it.
    ::SetWindowPos(m_hWnd, HWND_TOP, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    // Without WS_CLIPSIBLINGS a sibling could paint over the panel. The style stays on the
    // children after Unlock.
    for (HWND child = ::GetWindow(over, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        ::SetWindowLongA(child, GWL_STYLE, ::GetWindowLongA(child, GWL_STYLE) | WS_CLIPSIBLINGS);
    ShowWindow(SW_SHOW);
    EnableWindow(TRUE);
    UpdateWindow();
}

BOOL CLockWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED && (id == IDC_LOCK_STOP || id == IDC_LOCK_SETTINGS)) {
        const Command command = id == IDC_LOCK_STOP ? m_pfnStop : m_pfnShowSettings;
        // Without a target or command the press does nothing, but still counts as handled.
        if (m_pTarget && command)
            (m_pTarget->*command)();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

LRESULT CLockWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kSyncMessage) {
        Synchronise();
        return 0;
    }
    // The flag is cleared first, so that Synchronise takes its unlocked path and hides the panel.
    if (message == WM_DESTROY && m_bLocked) {
        m_bLocked = false;
        Synchronise();
    }
    return CDialog::WindowProc(message, wParam, lParam);
}
