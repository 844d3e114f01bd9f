#pragma once
// The splash window shown while the workbench starts and closes, and the start-up log.
//
// The window lives on the thread that calls SplashInit (the GUI thread: widgets live there); every
// other thread talks to it through the functions below, which take the splash lock and post. Each
// status text also goes to the start-up log when one is open ("Service"/"LogFile" of the profile):
// "log started on <asctime>" first, then one line per text.
//
// THREAD-SAFETY: the Splash functions may be called from any thread.

#include "VkDib.h"
#include "VkExport.h"
#include "mfc/CString.h"
#include "mfc/CWnd.h"

#include <cstdio>

class VKMFCUTILS_API CSplash : public CWnd
{
  public:
    // Opens the log when the profile names one, loads the bitmap and makes the window.
    explicit CSplash(const char* bitmapName);
    ~CSplash() override;

    // The bitmap "<name>.bmp" (beside the program when the name has no folder), else "Viewer.bmp",
    // then "Glance.bmp" there; the window follows its size.
    void LoadBmp(const char* name);
    void ResizeToBmp();
    BOOL Create();
    // At most 255 bytes of the text become the status line.
    void SetText(const char* text);
    // n != 0: one "." more on the status line (up to 254 characters).
    void Tick(int n);

    static CString m_szVersion;
    static CString m_szTitle;
    static HICON m_hIcon;
    static BOOL m_bVisible;
    static char text[256];
    static FILE* m_pFile;
    static HANDLE m_hLog;

    BOOL m_bKeyPressed;
    DWORD m_dwAutoTick;
    HDIB m_hBitmap;

  protected:
    afx_msg void OnPaint();
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnNcDestroy();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    void PostNcDestroy() override;

    DECLARE_MESSAGE_MAP()
};

// Shows the splash (when splashes are enabled and show is set) or, when one shows, changes its
// bitmap and icon; version and title are kept when not null.
VKMFCUTILS_API void SplashInit(const char* bitmapName, BOOL show, HICON icon, const char* version,
                               const char* title);
VKMFCUTILS_API void SplashDestroy();
// Writes the text to the log, then shows it as the status line.
VKMFCUTILS_API void SplashSetText(const char* text);
VKMFCUTILS_API void SplashTick(int n);
// A progress mark every ms milliseconds; 0 stops.
VKMFCUTILS_API void SplashSetAutoTickInterval(DWORD ms);
// Whether a key or the left button was pressed on the splash since the last call.
VKMFCUTILS_API BOOL SplashGetKeydown();
// The splash, else the application's main window's last active popup (the main window itself
// when none), else null: the owner of start-up messages and of modal windows.
VKMFCUTILS_API HWND SplashGetTopWnd();
VKMFCUTILS_API BOOL SplashIsVisible();
VKMFCUTILS_API void SplashEnable(BOOL enable);
VKMFCUTILS_API BOOL SplashIsEnabled();
// Makes the standard output the log file (so the process's own output lands there too); a file
// that cannot be made is reported once in a box titled "Log" and the start goes on without a log.
VKMFCUTILS_API void SplashOpenLogFile(const char* path);

// SplashInit and SplashDestroy for a scope.
class VKMFCUTILS_API CSplashWnd
{
  public:
    CSplashWnd() = default;
    CSplashWnd(const char* bitmapName, BOOL show, HICON icon, const char* version, const char* title);
    ~CSplashWnd();
    CSplashWnd(const CSplashWnd&) = delete;
    CSplashWnd& operator=(const CSplashWnd&) = delete;
};
