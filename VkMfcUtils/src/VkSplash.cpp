// The splash window and the start-up log.

#include "VkSplash.h"

#include "VkPath.h"
#include "VkRecorder.h"

#include "gdi/dc.h"
#include "gdi/text.h"
#include "gdi/windowdc.h"
#include "mfc/CPaintDC.h"
#include "mfc/CWinApp.h"
#include "win32/format.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <mutex>

namespace
{

// Guards the globals below and the splash's text and bitmap. It is recursive because SplashSetText
// and SplashTick hold it while they call members that lock it again.
std::recursive_mutex g_lock;
BOOL g_enabled = TRUE;
CSplash* g_splash = nullptr;
// Kept beside g_splash so that a caller can copy the handle under the lock and use it after
// letting go.
HWND g_splashWnd = nullptr;

constexpr int kNoBitmapWidth = 640;
constexpr int kNoBitmapHeight = 480;

// At most max bytes, never splitting a UTF-8 sequence.
size_t CutUtf8(const char* s, size_t max)
{
    return lw::Utf8CutLength(s, std::strlen(s), max);
}

// Call it with g_lock held when the bitmap is the splash's own, since LoadBmp may replace and
// destroy it.
SIZE BitmapSize(HDIB dib)
{
    SIZE s{kNoBitmapWidth, kNoBitmapHeight};
    if (BITMAPINFO* info = dib ? DIBLock(dib) : nullptr) {
        s.cx = static_cast<LONG>(DIBWidth(info));
        s.cy = static_cast<LONG>(DIBHeight(info));
        DIBUnlock(dib);
    }
    return s;
}

bool OnWindowThread(HWND hwnd)
{
    return GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId();
}

void Repaint(HWND hwnd)
{
    if (!hwnd || !IsWindow(hwnd))
        return;
    ::InvalidateRect(hwnd, nullptr, FALSE);
    // From another thread UpdateWindow would wait for the window's thread to paint. SplashSetText
    // comes here with g_lock held, and OnPaint needs that lock, so both would hang. Invalidating
    // is enough there; the window paints when its thread gets to it.
    if (OnWindowThread(hwnd))
        ::UpdateWindow(hwnd);
}

} // namespace

CString CSplash::m_szVersion;
CString CSplash::m_szTitle;
HICON CSplash::m_hIcon = nullptr;
BOOL CSplash::m_bVisible = TRUE;
char CSplash::text[256] = "";
FILE* CSplash::m_pFile = nullptr;
HANDLE CSplash::m_hLog = INVALID_HANDLE_VALUE;

BEGIN_MESSAGE_MAP(CSplash, CWnd)
ON_WM_PAINT()
ON_WM_KEYDOWN()
ON_WM_LBUTTONDOWN()
ON_WM_NCDESTROY()
ON_WM_TIMER()
END_MESSAGE_MAP()

CSplash::CSplash(const char* bitmapName) : m_bKeyPressed(FALSE), m_dwAutoTick(0), m_hBitmap(nullptr)
{
    if (!m_pFile) {
        if (CWinApp* app = AfxGetApp()) {
            CString log = app->GetProfileString("Service", "LogFile", "");
            if (!log.IsEmpty())
                SplashOpenLogFile(log);
        }
    }
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        std::strcpy(text, "initializing ...");
    }
    LoadBmp(bitmapName);
    Create();
    // The splash stands in as main window while there is none. OnNcDestroy undoes this.
    if (m_hWnd && !g_hMainWnd)
        g_hMainWnd = m_hWnd;
}

CSplash::~CSplash()
{
    if (m_hWnd)
        DestroyWindow();
    std::lock_guard<std::recursive_mutex> g(g_lock);
    if (m_hBitmap)
        DestroyDIB(m_hBitmap);
    m_hBitmap = nullptr;
}

// A name without a slash is looked for in the program's folder. If that gives no bitmap, the two
// fallback names are tried there in order. Called from the constructor, the resize at the end does
// nothing, because the window does not exist yet.
void CSplash::LoadBmp(const char* name)
{
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        if (m_hBitmap)
            DestroyDIB(m_hBitmap);
        m_hBitmap = nullptr;
        CString folder = GetModuleFilePath(nullptr);
        if (name && *name) {
            CString path = name;
            if (!std::strchr(name, '/'))
                path = folder + name;
            PathSetExt(path, ".bmp");
            m_hBitmap = DIBLoad(path);
        }
        for (const char* fallback : {"Viewer.bmp", "Glance.bmp"}) {
            if (!m_hBitmap)
                m_hBitmap = DIBLoad(folder + fallback);
        }
    }
    ResizeToBmp();
}

void CSplash::ResizeToBmp()
{
    if (!m_hWnd)
        return;
    SIZE bmp;
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        bmp = BitmapSize(m_hBitmap);
    }
    // Without a bitmap the window still has room for the text lines under 640 by 480.
    int h = 16;
    // Only the window's own thread measures the font; others use a height of 16. Three heights are
    // added because OnPaint draws two lines of one and a half each: a 480 high bitmap with height
    // 16 gives 528.
    if (OnWindowThread(m_hWnd)) {
        if (HDC dc = ::GetDC(m_hWnd)) {
            HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
            SIZE s{};
            if (::GetTextExtentPoint32A(dc, "Hoi", 3, &s))
                h = s.cy;
            ::SelectObject(dc, old);
            ::ReleaseDC(m_hWnd, dc);
        }
    }
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, bmp.cx, bmp.cy + 3 * h,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
}

BOOL CSplash::Create()
{
    SIZE bmp;
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        bmp = BitmapSize(m_hBitmap);
    }
    // The bitmap alone is centred. ResizeToBmp later adds the text lines at the bottom without
    // moving the window.
    int x = (GetSystemMetrics(SM_CXSCREEN) - bmp.cx) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - bmp.cy) / 2;
    RECT r{x, y, x + bmp.cx, y + bmp.cy};
    ::AdjustWindowRect(&r, WS_POPUP, FALSE);
    LPCTSTR cls = AfxRegisterWndClass(CS_NOCLOSE, nullptr, nullptr, m_hIcon);
    DWORD style = WS_POPUP | (m_bVisible ? WS_VISIBLE : 0);
    if (!CreateEx(0, cls, m_szTitle, style, r.left, r.top, r.right - r.left, r.bottom - r.top, nullptr,
                  nullptr))
        return FALSE;
    {
        // The splash is registered only once its window exists, so a failed creation leaves the
        // globals alone.
        std::lock_guard<std::recursive_mutex> g(g_lock);
        g_splash = this;
        g_splashWnd = m_hWnd;
    }
    ResizeToBmp();
    return TRUE;
}

void CSplash::SetText(const char* newText)
{
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        const char* s = newText ? newText : "";
        // One byte is kept for the terminator, which leaves at most 255 for the text.
        size_t n = CutUtf8(s, sizeof text - 1);
        std::memcpy(text, s, n);
        text[n] = '\0';
    }
    Repaint(m_hWnd);
}

void CSplash::Tick(int n)
{
    if (n) {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        size_t len = std::strlen(text);
        // The last dot fits at length 253 and makes the text 254 long, so the terminator stays
        // inside the buffer. With n equal to 0 the window is only repainted.
        if (len < 254) {
            text[len] = '.';
            text[len + 1] = '\0';
        }
    }
    Repaint(m_hWnd);
}

void CSplash::OnPaint()
{
    CPaintDC dc(this);
    // Held for the whole paint, so that no other thread can replace the bitmap or the text
    // halfway.
    std::lock_guard<std::recursive_mutex> g(g_lock);
    CRect client;
    GetClientRect(&client);
    SIZE bmp = BitmapSize(m_hBitmap);
    HDC hdc = dc.GetSafeHdc();
    ::SetBkMode(hdc, OPAQUE);
    ::SetBkColor(hdc, RGB(0, 0, 0));
    RECT below{0, bmp.cy, client.right, client.bottom};
    ::ExtTextOutA(hdc, 0, 0, ETO_OPAQUE, &below, "", 0, nullptr);
    if (m_hBitmap) {
        RECT dst{0, 0, bmp.cx, bmp.cy};
        RECT src = dst;
        PaintDIB(hdc, &dst, m_hBitmap, &src, nullptr);
    }
    HGDIOBJ oldFont = ::SelectObject(hdc, ::GetStockObject(DEFAULT_GUI_FONT));
    SIZE versionSize{};
    const char* version = m_szVersion;
    ::GetTextExtentPoint32A(hdc, *version ? version : " ",
                            *version ? static_cast<int>(std::strlen(version)) : 1, &versionSize);
    // One and a half text heights, rounded: 13 gives 20. An empty version was measured as a space,
    // so the status line keeps its place.
    int line = static_cast<int>(versionSize.cy * 1.5 + 0.5);
    RECT versionRect{0, bmp.cy, bmp.cx, bmp.cy + line};
    ::SetTextColor(hdc, std::strstr(version, "Silver") ? RGB(192, 192, 192) : RGB(128, 128, 0));
    ::ExtTextOutA(hdc, 10, versionRect.top, ETO_CLIPPED | ETO_OPAQUE, &versionRect, version,
                  static_cast<UINT>(std::strlen(version)), nullptr);
    RECT statusRect{0, versionRect.bottom, bmp.cx, versionRect.bottom + line};
    ::SetTextColor(hdc, RGB(255, 255, 255));
    ::ExtTextOutA(hdc, 10, statusRect.top, ETO_CLIPPED | ETO_OPAQUE, &statusRect, text,
                  static_cast<UINT>(std::strlen(text)), nullptr);
    ::SelectObject(hdc, oldFont);
}

void CSplash::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        // Stays set until SplashGetKeydown reads and clears it. A mouse click counts as a key
        // press too.
        m_bKeyPressed = TRUE;
    }
    CWnd::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CSplash::OnLButtonDown(UINT nFlags, CPoint point)
{
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        m_bKeyPressed = TRUE;
    }
    CWnd::OnLButtonDown(nFlags, point);
}

void CSplash::OnTimer(UINT_PTR)
{
    Tick(1);
}

void CSplash::OnNcDestroy()
{
    // The recorder and message boxes get the real main window as their owner from now on.
    if (g_hMainWnd == m_hWnd) {
        CWinApp* app = AfxGetApp();
        CWnd* main = app ? app->m_pMainWnd : nullptr;
        g_hMainWnd = main && main != this ? main->m_hWnd : nullptr;
    }
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        // SplashDestroy may have cleared these already, and another splash may have registered
        // since, whose entry must stay.
        if (g_splash == this) {
            g_splash = nullptr;
            g_splashWnd = nullptr;
        }
    }
    CWnd::OnNcDestroy();
}

void CSplash::PostNcDestroy()
{
    // A splash with a window must therefore come from new, and its pointer is dead once the window
    // is gone.
    delete this;
}

// Creates the splash on the calling thread, or updates the one that exists. Null arguments leave
// the earlier settings in place. The texts and the icon are stored even if no window is made, so a
// later call can use them.
void SplashInit(const char* bitmapName, BOOL show, HICON icon, const char* version, const char* title)
{
    HWND existing;
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        if (version)
            CSplash::m_szVersion = version;
        if (title)
            CSplash::m_szTitle = title;
        if (icon)
            CSplash::m_hIcon = icon;
        existing = g_splashWnd;
        if (!existing && (!g_enabled || !show))
            return;
    }
    if (!existing) {
        auto* splash = new CSplash(bitmapName);
        if (!splash->m_hWnd)
            delete splash;
        return;
    }
    // The lock is released before this call, because the work runs on the window's thread and
    // takes the lock itself. The splash may go in between, hence the second look at g_splash.
    lw::CallOnWindowThread(existing, [&] {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        if (!g_splash)
            return;
        if (bitmapName)
            g_splash->LoadBmp(bitmapName);
        if (icon)
            ::SetClassLongPtrA(g_splash->m_hWnd, GCLP_HICON, reinterpret_cast<LONG_PTR>(icon));
        Repaint(g_splash->m_hWnd);
    });
}

void SplashDestroy()
{
    HWND hwnd;
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        hwnd = g_splashWnd;
        // Cleared first, so other callers stop using the splash. The message is sent without the
        // lock, since the window's thread needs it to handle the close.
        g_splash = nullptr;
        g_splashWnd = nullptr;
    }
    if (hwnd && IsWindow(hwnd))
        ::SendMessageA(hwnd, WM_CLOSE, 0, 0);
}

void SplashSetText(const char* text)
{
    // The log gets the line even when there is no splash, and flushing keeps it if the program
    // ends abruptly. A null text is not logged but empties the splash text.
    if (CSplash::m_pFile && text) {
        std::fputs(text, CSplash::m_pFile);
        std::fputc('\n', CSplash::m_pFile);
        std::fflush(CSplash::m_pFile);
    }
    std::lock_guard<std::recursive_mutex> g(g_lock);
    if (g_splash)
        g_splash->SetText(text);
}

void SplashTick(int n)
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    if (g_splash)
        g_splash->Tick(n);
}

void SplashSetAutoTickInterval(DWORD ms)
{
    HWND hwnd;
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        if (!g_splash)
            return;
        g_splash->m_dwAutoTick = ms;
        hwnd = g_splashWnd;
    }
    // A window's timer can only be set or stopped by the thread that owns the window. An interval
    // of 0 stops the ticking.
    lw::CallOnWindowThread(hwnd, [&] {
        if (ms)
            ::SetTimer(hwnd, 0, ms, nullptr);
        else
            ::KillTimer(hwnd, 0);
    });
}

BOOL SplashGetKeydown()
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    if (!g_splash)
        return FALSE;
    // Reading resets the flag, so each press is reported once.
    BOOL pressed = g_splash->m_bKeyPressed;
    g_splash->m_bKeyPressed = FALSE;
    return pressed;
}

HWND SplashGetTopWnd()
{
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        if (g_splashWnd)
            return g_splashWnd;
    }
    // The window a person works in above the main window (a floating bar, a tool): a modal window
    // opened from there is its own.
    CWinApp* app = AfxGetApp();
    // If the main window has no popup, GetLastActivePopup returns the main window itself.
    return app && app->m_pMainWnd ? ::GetLastActivePopup(app->m_pMainWnd->m_hWnd) : nullptr;
}

BOOL SplashIsVisible()
{
    HWND hwnd;
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        hwnd = g_splashWnd;
    }
    return hwnd && ::IsWindowVisible(hwnd);
}

void SplashEnable(BOOL enable)
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    // This only decides whether SplashInit may create a window; a splash already on screen stays.
    g_enabled = enable;
}

BOOL SplashIsEnabled()
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    return g_enabled;
}

void SplashOpenLogFile(const char* path)
{
    // The first log stays open for good, and later calls are ignored.
    if (CSplash::m_pFile || !path)
        return;
    // The file is made before standard output moves, so a failure leaves the output as it was.
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        CString message;
        message.Format("error creating log file %s", path);
        ::MessageBoxA(SplashGetTopWnd(), message, "Log", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Text still in the buffer belongs to the old output and has to leave before the descriptor
    // changes.
    std::fflush(stdout);
    if (::dup2(fd, STDOUT_FILENO) < 0) {
        ::close(fd);
        return;
    }
    ::close(fd);
    // The log is standard output itself, so anything printed to stdout lands in the same file as
    // the SplashSetText lines.
    CSplash::m_pFile = stdout;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char when[64];
    std::fputs("log started on ", stdout);
    // asctime_r needs at least 26 bytes and ends its text with a newline, so none is added.
    std::fputs(asctime_r(&local, when), stdout);
    std::fflush(stdout);
}

CSplashWnd::CSplashWnd(const char* bitmapName, BOOL show, HICON icon, const char* version, const char* title)
{
    SplashInit(bitmapName, show, icon, version, title);
}

CSplashWnd::~CSplashWnd()
{
    // Closes whichever splash is current, even if it was there before this object was made.
    SplashDestroy();
}
