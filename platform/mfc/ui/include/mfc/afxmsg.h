/*
 * Unpacks the wParam and lParam of a window message into handler arguments, one table entry per
 * message. An entry gives AFX_MSG_ENTRY a message number and the code to run, and that code relies
 * on the names self, wParam, lParam and call being in scope where it is expanded. A message whose
 * sender wants an answer gets it through call.result, either from the handler's return value or as
 * a fixed TRUE stored once the handler is back. Reflected messages are numbered from
 * WM_REFLECT_BASE, which keeps a control's own entries apart from those for the same messages sent
 * to it as a parent. The reflected WM_CTLCOLOR spells out its lambda because it reports the
 * message as handled only when it has a brush.
 */
#pragma once
// The message-map entries of the window messages, each calling its CWnd handler with the
// framework's typed arguments. Included by mfc/CWnd.h.

#include "gdi/CDC.h"
#include "mfc/CCmdTarget.h"
#include "mfc/CRect.h"

// A forward declaration is enough here, since only pointers to the class are passed on.
class CScrollBar;

namespace lw::afx
{

inline CPoint PointOf(LPARAM lParam)
{
    // The GET_ macros sign-extend each half, which LOWORD and HIWORD do not. With lParam
    // 0x0014FFF6 the point is (-10, 20), where LOWORD would give x = 65526. Negative values are
    // normal during mouse capture and on monitors left of or above the primary one.
    return CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
}

// CScrollBar comes with the standard controls and derives from CWnd alone, so a CWnd* of a scroll
// bar is its CScrollBar*.
inline CScrollBar* ScrollBarOf(CWnd* wnd)
{
    // CScrollBar is incomplete at this point, so static_cast would not compile. The cast adjusts
    // no address and therefore holds only while the CWnd part sits at the very start of
    // CScrollBar. A null pointer stays null.
    return reinterpret_cast<CScrollBar*>(wnd);
}

} // namespace lw::afx

// The handler's return value decides the creation: 0 lets it go on, -1 makes it fail.
#define ON_WM_CREATE()                                                                                       \
    AFX_MSG_ENTRY(WM_CREATE, call.result = self->OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam)))
// Here FALSE stops the creation, unlike WM_CREATE, where 0 means success.
#define ON_WM_NCCREATE()                                                                                     \
    AFX_MSG_ENTRY(WM_NCCREATE, call.result = self->OnNcCreate(reinterpret_cast<LPCREATESTRUCT>(lParam)))
#define ON_WM_DESTROY() AFX_MSG_ENTRY(WM_DESTROY, self->OnDestroy())
// The last message a window gets, after its children are gone, so cleanup that must come after all
// other messages belongs in this handler.
#define ON_WM_NCDESTROY() AFX_MSG_ENTRY(WM_NCDESTROY, self->OnNcDestroy())
#define ON_WM_PAINT() AFX_MSG_ENTRY(WM_PAINT, self->OnPaint())
// The update region that arrives in wParam is not passed on to the handler.
#define ON_WM_NCPAINT() AFX_MSG_ENTRY(WM_NCPAINT, self->OnNcPaint())
// wParam carries the device context to erase with. A nonzero answer says that the background is
// done; zero leaves it marked for erasing.
#define ON_WM_ERASEBKGND()                                                                                   \
    AFX_MSG_ENTRY(WM_ERASEBKGND,                                                                             \
                  call.result = self->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(wParam))))
// Width and height are unsigned 16-bit halves of lParam: 0x02580320 gives cx = 800 and cy = 600.
// wParam is the kind of sizing, such as SIZE_MINIMIZED.
#define ON_WM_SIZE()                                                                                         \
    AFX_MSG_ENTRY(WM_SIZE, self->OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)))
// Positions need the signed macros, unlike the sizes of WM_SIZE, because a window can lie at
// negative coordinates.
#define ON_WM_MOVE() AFX_MSG_ENTRY(WM_MOVE, self->OnMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)))
// The handler edits the drag rectangle in place through the pointer. TRUE is stored after the call
// to tell the sender that the message was processed.
#define ON_WM_SIZING()                                                                                       \
    AFX_MSG_ENTRY(WM_SIZING, self->OnSizing(static_cast<UINT>(wParam), reinterpret_cast<LPRECT>(lParam));    \
                  call.result = TRUE)
// Works as for WM_SIZING: the rectangle, in screen coordinates, is changed in place and TRUE is
// the fixed answer.
#define ON_WM_MOVING()                                                                                       \
    AFX_MSG_ENTRY(WM_MOVING, self->OnMoving(static_cast<UINT>(wParam), reinterpret_cast<LPRECT>(lParam));    \
                  call.result = TRUE)
// Only the timer's id reaches the handler; the callback pointer in lParam is dropped.
#define ON_WM_TIMER() AFX_MSG_ENTRY(WM_TIMER, self->OnTimer(static_cast<UINT_PTR>(wParam)))
#define ON_WM_CLOSE() AFX_MSG_ENTRY(WM_CLOSE, self->OnClose())
// wParam is passed unmasked, and its low four bits are used by the system. A handler has to
// compare nID & 0xFFF0: 0xF012 becomes 0xF010, which is SC_MOVE.
#define ON_WM_SYSCOMMAND() AFX_MSG_ENTRY(WM_SYSCOMMAND, self->OnSysCommand(static_cast<UINT>(wParam), lParam))

// The handler argument is a bare member name, pasted after self->. wParam holds the MK_ flags of
// keys and buttons, and the point is in client coordinates.
#define AFX_MOUSE_ENTRY(message, handler)                                                                    \
    AFX_MSG_ENTRY(message, self->handler(static_cast<UINT>(wParam), lw::afx::PointOf(lParam)))
#define ON_WM_MOUSEMOVE() AFX_MOUSE_ENTRY(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() AFX_MOUSE_ENTRY(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_MOUSE_ENTRY(WM_LBUTTONUP, OnLButtonUp)
// Sent only to windows whose class has CS_DBLCLKS; others get a second button-down message
// instead.
#define ON_WM_LBUTTONDBLCLK() AFX_MOUSE_ENTRY(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() AFX_MOUSE_ENTRY(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() AFX_MOUSE_ENTRY(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() AFX_MOUSE_ENTRY(WM_RBUTTONDBLCLK, OnRButtonDblClk)
#define ON_WM_MBUTTONDOWN() AFX_MOUSE_ENTRY(WM_MBUTTONDOWN, OnMButtonDown)
#define ON_WM_MBUTTONUP() AFX_MOUSE_ENTRY(WM_MBUTTONUP, OnMButtonUp)
#define ON_WM_MBUTTONDBLCLK() AFX_MOUSE_ENTRY(WM_MBUTTONDBLCLK, OnMButtonDblClk)
// wParam is split into key flags and a signed delta: 0xFF880008 gives MK_CONTROL and -120, one
// notch towards the user. Unlike in the other client mouse messages, the point is in screen
// coordinates.
#define ON_WM_MOUSEWHEEL()                                                                                   \
    AFX_MSG_ENTRY(WM_MOUSEWHEEL, call.result = self->OnMouseWheel(GET_KEYSTATE_WPARAM(wParam),               \
                                                                  GET_WHEEL_DELTA_WPARAM(wParam),            \
                                                                  lw::afx::PointOf(lParam)))
// Arrives only after TrackMouseEvent was called with TME_LEAVE, and each request is good for one
// message.
#define ON_WM_MOUSELEAVE() AFX_MSG_ENTRY(WM_MOUSELEAVE, self->OnMouseLeave())
// wParam is the top-level parent of the window being activated; lParam holds the hit-test code and
// the mouse message. The MA_ value returned decides on activation and on whether the click is
// discarded.
#define ON_WM_MOUSEACTIVATE()                                                                                \
    AFX_MSG_ENTRY(WM_MOUSEACTIVATE,                                                                          \
                  call.result = self->OnMouseActivate(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)),      \
                                                      LOWORD(lParam), HIWORD(lParam)))
// The point is in screen coordinates. The HT code returned steers which mouse messages and which
// cursor follow.
#define ON_WM_NCHITTEST()                                                                                    \
    AFX_MSG_ENTRY(WM_NCHITTEST, call.result = self->OnNcHitTest(lw::afx::PointOf(lParam)))
// Expands just like AFX_MOUSE_ENTRY, but the values mean something else: wParam is a hit-test
// code, not key flags, and the point is in screen coordinates.
#define AFX_NCMOUSE_ENTRY(message, handler)                                                                  \
    AFX_MSG_ENTRY(message, self->handler(static_cast<UINT>(wParam), lw::afx::PointOf(lParam)))
#define ON_WM_NCMOUSEMOVE() AFX_NCMOUSE_ENTRY(WM_NCMOUSEMOVE, OnNcMouseMove)
#define ON_WM_NCLBUTTONDOWN() AFX_NCMOUSE_ENTRY(WM_NCLBUTTONDOWN, OnNcLButtonDown)
#define ON_WM_NCLBUTTONUP() AFX_NCMOUSE_ENTRY(WM_NCLBUTTONUP, OnNcLButtonUp)
#define ON_WM_NCLBUTTONDBLCLK() AFX_NCMOUSE_ENTRY(WM_NCLBUTTONDBLCLK, OnNcLButtonDblClk)
#define ON_WM_NCRBUTTONDOWN() AFX_NCMOUSE_ENTRY(WM_NCRBUTTONDOWN, OnNcRButtonDown)
#define ON_WM_NCRBUTTONUP() AFX_NCMOUSE_ENTRY(WM_NCRBUTTONUP, OnNcRButtonUp)

// The low word of lParam is the repeat count, the high word the flags with the scan code in their
// low byte. For 0xC01E0001 the handler gets a count of 1 and flags 0xC01E: scan code 0x1E, with
// the previous-state and release bits set.
#define AFX_KEY_ENTRY(message, handler)                                                                      \
    AFX_MSG_ENTRY(message, self->handler(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)))
#define ON_WM_KEYDOWN() AFX_KEY_ENTRY(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() AFX_KEY_ENTRY(WM_KEYUP, OnKeyUp)
// wParam is a character code here, not a virtual key as in the key-down and key-up entries.
#define ON_WM_CHAR() AFX_KEY_ENTRY(WM_CHAR, OnChar)
#define ON_WM_SYSKEYDOWN() AFX_KEY_ENTRY(WM_SYSKEYDOWN, OnSysKeyDown)
#define ON_WM_SYSKEYUP() AFX_KEY_ENTRY(WM_SYSKEYUP, OnSysKeyUp)
#define ON_WM_SYSCHAR() AFX_KEY_ENTRY(WM_SYSCHAR, OnSysChar)
// The DLGC_ bits returned tell the dialog which keys the control wants for itself.
#define ON_WM_GETDLGCODE() AFX_MSG_ENTRY(WM_GETDLGCODE, call.result = self->OnGetDlgCode())

// The window passed is the one that loses the focus.
#define ON_WM_SETFOCUS()                                                                                     \
    AFX_MSG_ENTRY(WM_SETFOCUS, self->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam))))
// The window passed is the one that receives the focus.
#define ON_WM_KILLFOCUS()                                                                                    \
    AFX_MSG_ENTRY(WM_KILLFOCUS, self->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam))))
// The status is 0 when the message comes from a ShowWindow call, otherwise an SW_ reason such as a
// parent being minimized.
#define ON_WM_SHOWWINDOW()                                                                                   \
    AFX_MSG_ENTRY(WM_SHOWWINDOW, self->OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam)))
// Screen coordinates. A menu asked for by keyboard has lParam -1, which PointOf turns into (-1,
// -1), so a handler must choose a position of its own then.
#define ON_WM_CONTEXTMENU()                                                                                  \
    AFX_MSG_ENTRY(WM_CONTEXTMENU, self->OnContextMenu(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)),      \
                                                      lw::afx::PointOf(lParam)))
// Besides the window under the cursor, the handler gets the hit-test code and the mouse message.
// TRUE ends the processing; FALSE lets it go on.
#define ON_WM_SETCURSOR()                                                                                    \
    AFX_MSG_ENTRY(WM_SETCURSOR,                                                                              \
                  call.result = self->OnSetCursor(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)),          \
                                                  LOWORD(lParam), HIWORD(lParam)))
// The other window travels in lParam, while both halves of wParam are used: the low word is the
// activation state, the high word is nonzero for a minimized window.
#define ON_WM_ACTIVATE()                                                                                     \
    AFX_MSG_ENTRY(                                                                                           \
        WM_ACTIVATE,                                                                                         \
        self->OnActivate(LOWORD(wParam), CWnd::FromHandle(reinterpret_cast<HWND>(lParam)), HIWORD(wParam)))
#define ON_WM_ENABLE() AFX_MSG_ENTRY(WM_ENABLE, self->OnEnable(static_cast<BOOL>(wParam)))
// lParam, not wParam, names the window that gains the capture.
#define ON_WM_CAPTURECHANGED()                                                                               \
    AFX_MSG_ENTRY(WM_CAPTURECHANGED, self->OnCaptureChanged(CWnd::FromHandle(reinterpret_cast<HWND>(lParam))))
#define ON_WM_CANCELMODE() AFX_MSG_ENTRY(WM_CANCELMODE, self->OnCancelMode())
// wParam says whether a dialog or a menu is idle, and lParam names that window.
#define ON_WM_ENTERIDLE()                                                                                    \
    AFX_MSG_ENTRY(WM_ENTERIDLE, self->OnEnterIdle(static_cast<UINT>(wParam),                                 \
                                                  CWnd::FromHandle(reinterpret_cast<HWND>(lParam))))
#define ON_WM_SYSCOLORCHANGE() AFX_MSG_ENTRY(WM_SYSCOLORCHANGE, self->OnSysColorChange())

// The position is only 16 bits wide: 70000 arrives as 4464, so larger ranges need GetScrollInfo.
// lParam is null when the window's own scroll bar is used rather than a control.
#define ON_WM_HSCROLL()                                                                                      \
    AFX_MSG_ENTRY(WM_HSCROLL,                                                                                \
                  self->OnHScroll(LOWORD(wParam), HIWORD(wParam),                                            \
                                  lw::afx::ScrollBarOf(CWnd::FromHandle(reinterpret_cast<HWND>(lParam)))))
#define ON_WM_VSCROLL()                                                                                      \
    AFX_MSG_ENTRY(WM_VSCROLL,                                                                                \
                  self->OnVScroll(LOWORD(wParam), HIWORD(wParam),                                            \
                                  lw::afx::ScrollBarOf(CWnd::FromHandle(reinterpret_cast<HWND>(lParam)))))
// wParam is the control's id, or 0 for a menu. TRUE is stored after the handler returns, as the
// handler itself returns nothing.
#define ON_WM_DRAWITEM()                                                                                     \
    AFX_MSG_ENTRY(WM_DRAWITEM,                                                                               \
                  self->OnDrawItem(static_cast<int>(wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));    \
                  call.result = TRUE)
// The answer goes back through the structure, where the handler fills in the item's width and
// height; the TRUE only marks the message as processed.
#define ON_WM_MEASUREITEM()                                                                                  \
    AFX_MSG_ENTRY(WM_MEASUREITEM, self->OnMeasureItem(static_cast<int>(wParam),                              \
                                                      reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));        \
                  call.result = TRUE)
// One entry for all the WM_CTLCOLOR* messages; nCtlColor is CTLCOLOR_EDIT ...
#define ON_WM_CTLCOLOR()                                                                                     \
    AFX_MSG_ENTRY(WM_CTLCOLOR,                                                                               \
                  call.result = reinterpret_cast<LRESULT>(self->OnCtlColor(                                  \
                      CDC::FromHandle(reinterpret_cast<HDC>(wParam)),                                        \
                      CWnd::FromHandle(reinterpret_cast<HWND>(lParam)), call.message - WM_CTLCOLORMSGBOX)))
// lParam is passed raw because its meaning depends on the event in the low word of wParam: a
// child's handle for creation and destruction, a cursor position for button presses.
#define ON_WM_PARENTNOTIFY()                                                                                 \
    AFX_MSG_ENTRY(WM_PARENTNOTIFY, self->OnParentNotify(static_cast<UINT>(wParam), lParam))
#define ON_WM_GETMINMAXINFO()                                                                                \
    AFX_MSG_ENTRY(WM_GETMINMAXINFO, self->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam)))
// Sent before the change takes effect, so what the handler writes into the structure alters the
// new position, size or order.
#define ON_WM_WINDOWPOSCHANGING()                                                                            \
    AFX_MSG_ENTRY(WM_WINDOWPOSCHANGING, self->OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(lParam)))
// Sent after the change, so the structure is for reading only. WM_SIZE and WM_MOVE come from the
// default processing of this message.
#define ON_WM_WINDOWPOSCHANGED()                                                                             \
    AFX_MSG_ENTRY(WM_WINDOWPOSCHANGED, self->OnWindowPosChanged(reinterpret_cast<WINDOWPOS*>(lParam)))
// Only with wParam TRUE does lParam point to a full NCCALCSIZE_PARAMS. With FALSE it is a single
// RECT, so a handler may touch nothing beyond rgrc[0].
#define ON_WM_NCCALCSIZE()                                                                                   \
    AFX_MSG_ENTRY(WM_NCCALCSIZE, self->OnNcCalcSize(static_cast<BOOL>(wParam),                               \
                                                    reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)))
// wParam is GWL_STYLE or GWL_EXSTYLE, both negative, hence the signed cast. The handler can still
// change styleNew.
#define ON_WM_STYLECHANGING()                                                                                \
    AFX_MSG_ENTRY(WM_STYLECHANGING,                                                                          \
                  self->OnStyleChanging(static_cast<int>(wParam), reinterpret_cast<LPSTYLESTRUCT>(lParam)))
#define ON_WM_STYLECHANGED()                                                                                 \
    AFX_MSG_ENTRY(WM_STYLECHANGED,                                                                           \
                  self->OnStyleChanged(static_cast<int>(wParam), reinterpret_cast<LPSTYLESTRUCT>(lParam)))

// Reflected to the control itself by its parent.
#define ON_WM_CTLCOLOR_REFLECT()                                                                             \
    {WM_REFLECT_BASE + WM_CTLCOLOR,                                                                          \
     0,                                                                                                      \
     0,                                                                                                      \
     0,                                                                                                      \
     0,                                                                                                      \
     nullptr,                                                                                                \
     [](CCmdTarget* _target, AFX_MSGCALL& call) -> BOOL {                                                    \
         auto* ctl = reinterpret_cast<AFX_CTLCOLOR*>(call.lParam);                                           \
         HBRUSH brush =                                                                                      \
             static_cast<ThisClass*>(_target)->CtlColor(CDC::FromHandle(ctl->hDC), ctl->nCtlType);           \
         call.result = reinterpret_cast<LRESULT>(brush);                                                     \
         return brush != nullptr; /* no brush: the parent decides */                                         \
     }},
// The control draws its own item, so the id in wParam is not passed on, unlike in the parent's
// entry.
#define ON_WM_DRAWITEM_REFLECT()                                                                             \
    AFX_MSG_ENTRY(WM_REFLECT_BASE + WM_DRAWITEM, self->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)); \
                  call.result = TRUE)
#define ON_WM_MEASUREITEM_REFLECT()                                                                          \
    AFX_MSG_ENTRY(WM_REFLECT_BASE + WM_MEASUREITEM,                                                          \
                  self->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));                          \
                  call.result = TRUE)
// No scroll bar pointer is passed, since the receiver is itself the control that scrolled. The
// position has the same 16-bit limit as in ON_WM_HSCROLL.
#define ON_WM_HSCROLL_REFLECT()                                                                              \
    AFX_MSG_ENTRY(WM_REFLECT_BASE + WM_HSCROLL, self->HScroll(LOWORD(wParam), HIWORD(wParam)))
#define ON_WM_VSCROLL_REFLECT()                                                                              \
    AFX_MSG_ENTRY(WM_REFLECT_BASE + WM_VSCROLL, self->VScroll(LOWORD(wParam), HIWORD(wParam)))
#define ON_WM_PARENTNOTIFY_REFLECT()                                                                         \
    AFX_MSG_ENTRY(WM_REFLECT_BASE + WM_PARENTNOTIFY, self->ParentNotify(static_cast<UINT>(wParam), lParam))
