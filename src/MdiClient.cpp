/*
 * Paints the MDI client's background and keeps floating tool-bar frames within reach. The pictures
 * sit in file-level pointers shared by the client window's methods: subclassing reads them,
 * erasing draws them, and sizing only invalidates. Activation and destruction of a child are
 * handled here before the default processing runs. The floating frame finds its first bar through
 * the window tree and hands it caption drags and context menus, while showing and moving go
 * through the same position correction.
 */
#include "MdiClient.h"

#include "LwControlBar.h"
#include "VkMonitor.h"
#include "VkPath.h"
#include "VkRecording.h"

#include "gdi/dib.h"
#include "mfc/CWinApp.h"
#include "mfc/afxmsg.h"
#include "win32/file.h"

#include <algorithm>
#include <memory>

namespace
{

// The pictures, read once per subclassing and kept to the end of the process.
struct Picture {
    HDIB dib = nullptr;
    ~Picture()
    {
        if (dib)
            DestroyDIB(dib);
    }
};
std::unique_ptr<Picture> g_background;
std::unique_ptr<Picture> g_logo;

std::unique_ptr<Picture> ReadPicture(const char* folder, const char* name)
{
    CString path(folder ? folder : "");
    PathConcat(path, name);
    if (::GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
        return nullptr;
    HDIB dib = DIBLoad(path); // checks the headers against the file; null for anything else
    if (!dib)
        return nullptr;
    auto picture = std::make_unique<Picture>();
    picture->dib = dib;
    return picture;
}

void Draw(HDC dc, const Picture* picture, POINT at)
{
    if (!picture || !picture->dib)
        return;
    // The lock is held only to read the size. PaintDIB gets the handle, so the info pointer is not
    // used after the unlock.
    BITMAPINFO* info = DIBLock(picture->dib);
    if (!info)
        return;
    const LONG width = static_cast<LONG>(DIBWidth(info));
    const LONG height = static_cast<LONG>(DIBHeight(info));
    DIBUnlock(picture->dib);
    RECT to{at.x, at.y, at.x + width, at.y + height};
    RECT from{0, 0, width, height};
    PaintDIB(dc, &to, picture->dib, &from, nullptr);
}

UINT DarkWindowMessage()
{
    // Windows returns the same number for the same string throughout the session, so sender and
    // receiver can register it independently. The static registers it once.
    static const UINT message = ::RegisterWindowMessageA("NotifyDarkWindow");
    return message;
}

} // namespace

namespace qz
{

POINT BackgroundOrigin(const RECT& client, LONG width, LONG height)
{
    // A 300 x 200 picture in a 1000 x 700 client starts at (700, 500). One larger than the client
    // gets a negative origin, so its left or top part is cut off.
    return POINT{client.right - width, client.bottom - height};
}

} // namespace qz

// --- CMdiClientWnd ---

BEGIN_MESSAGE_MAP(CMdiClientWnd, CWnd)
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_MESSAGE(WM_MDIACTIVATE, &CMdiClientWnd::OnMdiActivate)
ON_MESSAGE(WM_MDIDESTROY, &CMdiClientWnd::OnMdiDestroy)
END_MESSAGE_MAP()

BOOL CMdiClientWnd::SubclassClient(HWND client, const char* folder)
{
    // The pictures are read before the subclassing, so the first erase that reaches this class
    // finds them. A failed read returns null and leaves a picture from an earlier call in place.
    if (auto picture = ReadPicture(folder, "background.bmp"))
        g_background = std::move(picture);
    if (auto picture = ReadPicture(folder, "logo.bmp"))
        g_logo = std::move(picture);
    return SubclassWindow(client);
}

bool CMdiClientWnd::HasBackground()
{
    return g_background != nullptr;
}

bool CMdiClientWnd::HasLogo()
{
    return g_logo != nullptr;
}

void CMdiClientWnd::ForgetPictures()
{
    g_background.reset();
    g_logo.reset();
}

BOOL CMdiClientWnd::OnEraseBkgnd(CDC* pDC)
{
    CRect client;
    GetClientRect(&client);
    HDC dc = pDC->GetSafeHdc();
    // The grey goes first because the pictures need not cover the client. The logo is drawn last
    // and so lies on top where the two overlap.
    pDC->FillSolidRect(&client, qz::kClientGrey);
    if (g_background && g_background->dib) {
        if (BITMAPINFO* info = DIBLock(g_background->dib)) {
            const LONG width = static_cast<LONG>(DIBWidth(info)), height = static_cast<LONG>(DIBHeight(info));
            DIBUnlock(g_background->dib);
            Draw(dc, g_background.get(), qz::BackgroundOrigin(client, width, height));
        }
    }
    Draw(dc, g_logo.get(), POINT{client.left + qz::kLogoInset, client.top + qz::kLogoInset});
    return TRUE;
}

void CMdiClientWnd::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    Invalidate(TRUE); // the pictures follow the corners
}

LRESULT CMdiClientWnd::OnMdiActivate(WPARAM wParam, LPARAM lParam)
{
    // SendMessage returns only after the main window has handled the notice, so it arrives before
    // Default() carries out the switch of the child.
    if (CWnd* main = AfxGetMainWnd())
        main->SendMessage(DarkWindowMessage());
    return Default();
}

LRESULT CMdiClientWnd::OnMdiDestroy(WPARAM wParam, LPARAM)
{
    // This has to precede Default(), which destroys the child; until then the handle can still be
    // disabled and hidden.
    if (HWND child = reinterpret_cast<HWND>(wParam); child && ::IsWindow(child)) {
        ::EnableWindow(child, FALSE);
        ::ShowWindow(child, SW_HIDE);
    }
    return Default();
}

// --- CLwMinDockFrameWnd ---

IMPLEMENT_DYNCREATE(CLwMinDockFrameWnd, CMiniDockFrameWnd)

BEGIN_MESSAGE_MAP(CLwMinDockFrameWnd, CMiniDockFrameWnd)
ON_WM_NCLBUTTONDOWN()
ON_WM_SHOWWINDOW()
ON_WM_SYSCOMMAND()
ON_WM_CONTEXTMENU()
ON_WM_MOVE()
END_MESSAGE_MAP()

CLwControlBar* CLwMinDockFrameWnd::FirstBar(CWnd** window) const
{
    // Bars are grandchildren of the frame, with the dock bar between them. FromHandlePermanent
    // returns only objects already attached to a window, so the cast sees the real class; any
    // other window gives null and is passed over. *window is written only when a bar is found.
    for (HWND outer = ::GetWindow(m_hWnd, GW_CHILD); outer; outer = ::GetWindow(outer, GW_HWNDNEXT)) {
        for (HWND inner = ::GetWindow(outer, GW_CHILD); inner; inner = ::GetWindow(inner, GW_HWNDNEXT)) {
            CWnd* wnd = CWnd::FromHandlePermanent(inner);
            if (auto* bar = dynamic_cast<CLwControlBar*>(wnd)) {
                if (window)
                    *window = wnd;
                return bar;
            }
        }
    }
    return nullptr;
}

void CLwMinDockFrameWnd::KeepOnMonitors()
{
    CRect r;
    GetWindowRect(&r);
    if (r.Height() < 9 || r.Width() <= 7)
        return;
    CRect to = r;
    g_MultiMonitorArea.ClipArea(&to);
    // The monitor area only brings back a frame of which too little shows: one dragged partly off
    // its monitor comes back on it whole, where it fits.
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (::GetMonitorInfoA(::MonitorFromRect(&to, MONITOR_DEFAULTTONEAREST), &info)) {
        const CRect work(info.rcWork);
        // Right and bottom are corrected first, left and top last. With a work area of 0 to 1920,
        // a frame at 1800 to 2000 moves by -80 to 1720 to 1920. One 2000 wide at 0 moves to -80
        // and then back to 0, so a frame too large for the monitor keeps its top-left corner
        // visible.
        to.OffsetRect(std::min<LONG>(0, work.right - to.right), std::min<LONG>(0, work.bottom - to.bottom));
        to.OffsetRect(std::max<LONG>(0, work.left - to.left), std::max<LONG>(0, work.top - to.top));
    }
    // SetWindowPos leads to another OnMove, which calls this method again; moving only on a
    // difference ends that recursion once the position is right.
    if (to != r)
        SetWindowPos(nullptr, to.left, to.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CLwMinDockFrameWnd::OnNcLButtonDown(UINT nHitTest, CPoint point)
{
    if (nHitTest == HTCAPTION && CLwControlBar::g_bFrozenTools)
        return; // a frozen bar stays where it is
    // A move of the floating bar changes the layout (and is recorded while recording).
    CLwControlBar* bar = nHitTest == HTCAPTION && m_hWnd ? FirstBar() : nullptr;
    if (bar)
        bar->OnEnterSizeMove(0, 0);
    CMiniDockFrameWnd::OnNcLButtonDown(nHitTest, point);
    if (bar && ::IsWindow(m_hWnd))
        bar->RecordWindowPosChanging();
}

void CLwMinDockFrameWnd::OnShowWindow(BOOL bShow, UINT nStatus)
{
    // The position is corrected before the base class handles the showing.
    if (bShow)
        KeepOnMonitors();
    CMiniDockFrameWnd::OnShowWindow(bShow, nStatus);
    for (HWND dock = ::GetWindow(m_hWnd, GW_CHILD); dock; dock = ::GetWindow(dock, GW_HWNDNEXT)) {
        if (!dynamic_cast<CDockBar*>(CWnd::FromHandlePermanent(dock)))
            continue;
        for (HWND inner = ::GetWindow(dock, GW_CHILD); inner; inner = ::GetWindow(inner, GW_HWNDNEXT))
            ::SendMessageA(inner, qz::kFloatingShownMessage, static_cast<WPARAM>(bShow),
                           static_cast<LPARAM>(nStatus));
    }
}

void CLwMinDockFrameWnd::OnSysCommand(UINT nID, LPARAM lParam)
{
    // Windows uses the low four bits of the command itself, so they are masked off before the
    // comparison: 0xF063 still counts as SC_CLOSE, 0xF060.
    if ((nID & 0xFFF0) == SC_CLOSE)
        CLwControlBar::g_bStateChanged = TRUE;
    CMiniDockFrameWnd::OnSysCommand(nID, lParam);
}

void CLwMinDockFrameWnd::OnContextMenu(CWnd*, CPoint point)
{
    CWnd* window = nullptr;
    if (FirstBar(&window) && window)
        CLwControlBar::DoContextMenu(window, point);
}

void CLwMinDockFrameWnd::OnMove(int x, int y)
{
    CMiniDockFrameWnd::OnMove(x, y);
    KeepOnMonitors();
}
