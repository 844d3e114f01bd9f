#pragma once
// The MDI child frames of the system. CLwMDIChildWnd is the base of every child frame (the image
// views' and the main program's text frames): it owns the frame's scriptable Window object,
// records the user's size, move and window-state changes and tells the main window of every
// change of its placement ("NotifyDarkWindow"). CChildFrame is the frame of the image views: its
// observers may refuse a close, a document others depend on outlives its last frame with the
// view's settings kept, the view adapts a resize to its picture, a drag keeps the frame inside
// the MDI client area, and the frozen-views switch holds it in place.
//
// Recorded statements give sizes and positions in points (pixels x 72 / the screen's logical
// pixels per inch) and end with a carriage return. System commands are compared with their low
// four bits masked (the caption's double click is a maximise too).
//
// THREAD-SAFETY: GUI thread only.

#include "LumcoreExport.h"

#include "com/dispatch.h"
#include "mfc/CFrameWnd.h"

class CLwMDIChildWnd;

namespace lw
{

// The scriptable Window object of a frame comes from the automation object model. Without
// createWindowObject ("LwMDIChildHooks::createWindowObject", reported) frames have none.
struct LwMDIChildHooks {
    // A Window object bound to the frame, with one reference for the frame; or null.
    IDispatch* (*createWindowObject)(CLwMDIChildWnd* frame) = nullptr;
    // Unbinds the object from its frame before the frame releases it.
    void (*detachWindowObject)(IDispatch* object) = nullptr;
};
LUMCORE_API LwMDIChildHooks SetLwMDIChildHooks(const LwMDIChildHooks& hooks);
LUMCORE_API const LwMDIChildHooks& GetLwMDIChildHooks();

// The statements of the frames, formatted as recorded.
LUMCORE_API CString FrameSizeStatement(double widthPoints, double heightPoints);
LUMCORE_API CString FrameMoveStatement(double leftPoints, double topPoints);
// The window-state statement of a system command, empty for the commands that record none.
LUMCORE_API CString FrameStateStatement(UINT command);
// Screen pixels in points, horizontally and vertically.
LUMCORE_API double PixelsToPointsX(double pixels);
LUMCORE_API double PixelsToPointsY(double pixels);
// Where the rules of a frame drag put the proposed window rectangle, inside the client rectangle
// (both in screen pixels): its top between the client's top and bottom - 20, at least 20 pixels of
// it inside horizontally.
LUMCORE_API void KeepFrameRectInClient(const RECT& client, RECT* rect);

} // namespace lw

class LUMCORE_API CLwMDIChildWnd : public CMDIChildWnd
{
    DECLARE_DYNCREATE(CLwMDIChildWnd)
  public:
    CLwMDIChildWnd();
    ~CLwMDIChildWnd() override;

    // The Window object's dispatch interface with a reference added, or null; always S_OK.
    HRESULT GetDispObject(IDispatch** out);

    // The size of the window rectangle and its corner when the last size/move loop began.
    double m_dSavedHeight = 0;
    double m_dSavedWidth = 0;
    double m_dSavedLeft = 0;
    double m_dSavedTop = 0;
    IDispatch* m_pWindowObject = nullptr;
    int m_bMoved = 0;
    int m_bSized = 0;
    UINT m_uDarkWindowMessage = 0;

    // Derived frames of other modules call it from their own size handler.
    afx_msg void OnSize(UINT type, int cx, int cy);

  protected:
    afx_msg LRESULT OnEnterSizeMove(WPARAM, LPARAM);
    afx_msg LRESULT OnExitSizeMove(WPARAM, LPARAM);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnSysCommand(UINT id, LPARAM lParam);
    // Sends "NotifyDarkWindow" to the main window.
    void NotifyDarkWindow();

    DECLARE_MESSAGE_MAP()
};

class LUMCORE_API CChildFrame : public CLwMDIChildWnd
{
    DECLARE_DYNCREATE(CChildFrame)
  public:
    CChildFrame() = default;

    BOOL DestroyWindow() override;
    void ActivateFrame(int nCmdShow = -1) override;
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;
    // The view merges its menus itself: the main window keeps its menu.
    void OnUpdateFrameMenu(BOOL bActivate, CWnd* pActivateWnd, HMENU hMenuAlt) override;

  protected:
    afx_msg void OnClose();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnSizing(UINT side, LPRECT rect);
    afx_msg void OnMoving(UINT side, LPRECT rect);
    afx_msg void OnNcLButtonDown(UINT hitTest, CPoint point);
    afx_msg void OnSysCommand(UINT id, LPARAM lParam);
    // The wheel that the view passes up steps the active view through its planes.
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);

    DECLARE_MESSAGE_MAP()
};
