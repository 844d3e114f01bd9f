#pragma once
// Two window classes that shape the workspace. CMdiClientWnd subclasses the main frame's MDI client:
// a grey background with the optional pictures "background.bmp" (anchored bottom-right) and
// "logo.bmp" (26 pixels inside the top-left corner) of the program folder, children hidden before
// they are destroyed, and the dark-room overlay told when the active child changes.
// CLwMinDockFrameWnd is the frame of every floating bar: frozen tools can't be dragged, moves are
// recorded by the bar, the frame stays on the monitors and has the bar context menu.
//
// THREAD-SAFETY: GUI thread.

#include "mfc/CString.h"
#include "mfc/CWnd.h"
#include "mfc/afxext.h"

class CLwControlBar;

namespace qz
{

// The background's grey.
inline constexpr COLORREF kClientGrey = 0x7F7F7F;
// The logo's distance from the client's top-left corner.
inline constexpr int kLogoInset = 26;
// The message a floating frame's bars get when the frame is shown or hidden (wParam and lParam
// of WM_SHOWWINDOW).
inline constexpr UINT kFloatingShownMessage = 0xBFFC;

// Where a picture of the given size goes: the background's top-left corner so that its bottom-right
// corner is the client's.
POINT BackgroundOrigin(const RECT& client, LONG width, LONG height);

} // namespace qz

class CMdiClientWnd : public CWnd
{
  public:
    CMdiClientWnd() = default;
    // Subclasses the client and reads the pictures of the folder; a missing or unreadable picture
    // is left out. Pictures read before are replaced.
    BOOL SubclassClient(HWND client, const char* folder);
    // Whether the pictures were read (for tests).
    static bool HasBackground();
    static bool HasLogo();
    // Drops the pictures read (for tests that change the folder).
    static void ForgetPictures();

  protected:
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg LRESULT OnMdiActivate(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnMdiDestroy(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

class CLwMinDockFrameWnd : public CMiniDockFrameWnd
{
    DECLARE_DYNCREATE(CLwMinDockFrameWnd)
  public:
    CLwMinDockFrameWnd() = default;

    // The first bar of the system inside the frame (among the children of its dock bar), else null.
    CLwControlBar* FirstBar(CWnd** window = nullptr) const;
    // Moves the frame back onto the monitors when it left them.
    void KeepOnMonitors();

    CString m_strReserved;

  protected:
    afx_msg void OnNcLButtonDown(UINT nHitTest, CPoint point);
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint point);
    afx_msg void OnMove(int x, int y);
    DECLARE_MESSAGE_MAP()
};
