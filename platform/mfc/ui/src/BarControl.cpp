// CControlBar, the dock bars, the floating mini frames and the frame's docking members.

#include "Bar.h"
#include "WindowTable.h"

#include "mfc/CWinApp.h"
#include "mfc/afxext.h"
#include "win32/appprofile.h"

#include <algorithm>
#include <map>

// The DYNCREATE classes can also be made from their run-time class object, which FloatControlBar
// relies on when it calls CreateObject on the frame's m_pFloatingFrameClass; the two bars carry
// type information alone.
IMPLEMENT_DYNAMIC(CControlBar, CWnd)
IMPLEMENT_DYNAMIC(CDockBar, CControlBar)
IMPLEMENT_DYNCREATE(CMiniFrameWnd, CFrameWnd)
IMPLEMENT_DYNCREATE(CMiniDockFrameWnd, CMiniFrameWnd)

namespace lw::ui
{

// The class is registered on the first call and its name kept in a static, so the returned pointer
// stays valid. It has no background brush, so windows of this class must paint their whole client
// area themselves. CS_DBLCLKS is needed for the double click that toggles docking.
LPCTSTR BarClass()
{
    static CString name = AfxRegisterWndClass(CS_DBLCLKS, nullptr, nullptr, nullptr);
    return name;
}

CRect ScreenRect(HWND hwnd)
{
    CRect r;
    ::GetWindowRect(hwnd, &r);
    return r;
}

// Window size less client size, which is what must be added to a wanted client size to get a
// window size. A window of 206 by 106 with a client area of 200 by 100 gives 6 by 6.
CSize Chrome(HWND hwnd)
{
    CRect client;
    ::GetClientRect(hwnd, &client);
    return ScreenRect(hwnd).Size() - client.Size();
}

// CDockBar measures with this in CalcFixedLayout and again in Layout, so the space reserved and
// the space handed out come from the same question. Bars without CBRS_SIZE_DYNAMIC have one fixed
// size per orientation; a dynamic bar is asked for its most recent width when it floats and for
// its docked shape otherwise.
CSize BarLayoutSize(CControlBar* bar, BOOL bHorz, BOOL bFloating)
{
    if (!(bar->m_dwStyle & CBRS_SIZE_DYNAMIC))
        return bar->CalcFixedLayout(FALSE, bHorz);
    if (bFloating)
        return bar->CalcDynamicLayout(-1, LM_HORZ | LM_MRUWIDTH | LM_COMMIT);
    return bar->CalcDynamicLayout(-1, bHorz ? LM_HORZ | LM_HORZDOCK : LM_VERTDOCK);
}

void IdleUpdateFloatingBars(CFrameWnd* frame, WPARAM wParam)
{
    // Floating bars are children of their mini frames, not of this frame, so they are reached
    // through the frame's list. GetNext moves pos on before the bar gets the message.
    POSITION pos = frame->m_listControlBars.GetHeadPosition();
    while (pos) {
        auto* bar = static_cast<CControlBar*>(frame->m_listControlBars.GetNext(pos));
        if (bar->m_hWnd && bar->IsFloating())
            bar->SendMessage(WM_IDLEUPDATECMDUI, wParam, 0);
    }
}

} // namespace lw::ui

// --- CControlBar ---

namespace
{
constexpr UINT_PTR kFlyByTimer = 0xE000; // watches the mouse leave a bar whose prompt shows
} // namespace

BEGIN_MESSAGE_MAP(CControlBar, CWnd)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CControlBar::CControlBar()
    : m_bAutoDelete(FALSE), m_cxLeftBorder(6), m_cxRightBorder(6), m_cyTopBorder(2), m_cyBottomBorder(2),
      m_dwStyle(0), m_dwDockStyle(0), m_pDockSite(nullptr), m_pDockBar(nullptr), m_sizeDefault(0, 0),
      m_nStateFlags(0), m_ptMRUFloatPos(-1, -1), m_rectMRUDockPos(0, 0, 0, 0), m_uMRUDockID(0),
      m_nMRUWidth(32767)
{
}

CControlBar::~CControlBar()
{
    // A bar can be deleted without ever having had a window, in which case OnDestroy does not run.
    // Taking it off the frame's list here as well keeps the list from holding a dangling pointer.
    if (m_pDockSite)
        if (POSITION pos = m_pDockSite->m_listControlBars.Find(this))
            m_pDockSite->m_listControlBars.RemoveAt(pos);
    if (m_hWnd)
        DestroyWindow();
}

// With m_bAutoDelete set the object ends with its window, so it must come from new, as the dock
// bars of CFrameWnd::EnableDocking do. Nothing may use the object after this call.
void CControlBar::PostNcDestroy()
{
    if (m_bAutoDelete)
        delete this;
}

void CControlBar::OnDestroy()
{
    // The bar gives up its slot and its place in the frame's list while its window is going, so
    // later layouts do not visit it. Both pointers are cleared as well, so a second pass through
    // the destructor's list check finds nothing to do.
    if (m_pDockBar && !IsDockBar())
        m_pDockBar->RemoveControlBar(this);
    m_pDockBar = nullptr;
    if (m_pDockSite)
        if (POSITION pos = m_pDockSite->m_listControlBars.Find(this))
            m_pDockSite->m_listControlBars.RemoveAt(pos);
    m_pDockSite = nullptr;
    CWnd::OnDestroy();
}

// 32767 stands for as long as the frame allows. A default size of 100 by 26 stretched horizontally
// becomes 32767 by 26; RepositionControlBars then takes the thickness of 26 from it and the length
// from the free rectangle.
CSize CControlBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz)
{
    CSize size = m_sizeDefault;
    if (bStretch) {
        if (bHorz)
            size.cx = 32767;
        else
            size.cy = 32767;
    }
    return size;
}

CSize CControlBar::CalcDynamicLayout(int, DWORD nMode)
{
    // LM_VERTDOCK wins over the horizontal flags, and a mode with none of the three is vertical.
    // The wanted length is ignored here, so a class that overrides just CalcFixedLayout gets the
    // same size by either route.
    BOOL horz = (nMode & LM_VERTDOCK) ? FALSE : (nMode & (LM_HORZ | LM_HORZDOCK)) != 0;
    return CalcFixedLayout((nMode & LM_STRETCH) != 0, horz);
}

void CControlBar::OnUpdateCmdUI(CFrameWnd*, BOOL)
{
}

BOOL CControlBar::SetStatusText(int nHit)
{
    // The dock site comes first because it is still the main frame while the bar floats in a mini
    // frame; the owner serves bars that were never enabled for docking.
    CFrameWnd* frame = GetDockingFrame();
    if (!frame)
        frame = dynamic_cast<CFrameWnd*>(GetOwner());
    if (!frame || !frame->m_hWnd)
        return FALSE;
    // A negative hit means that nothing is under the mouse and sends the fixed id 0xE001 instead
    // of a command id.
    frame->SendMessage(WM_SETMESSAGESTRING, nHit < 0 ? 0xE001 : static_cast<WPARAM>(nHit), 0);
    return TRUE;
}

// A changed style repaints the bar but does not lay anything out. Code that changes the alignment
// or the gripper has to have the frame recalculate its layout afterwards, as the docking members
// do.
void CControlBar::SetBarStyle(DWORD dwStyle)
{
    if (m_dwStyle != dwStyle) {
        m_dwStyle = dwStyle;
        if (m_hWnd)
            Invalidate();
    }
}

void CControlBar::EnableDocking(DWORD dwDockStyle)
{
    // Alignment bits alone are kept. A result of zero leaves the bar undraggable, since both mouse
    // handlers test m_dwDockStyle.
    m_dwDockStyle = dwDockStyle & CBRS_ALIGN_ANY;
    // The site is set once, while the bar is still a child of the frame. Once it floats,
    // GetParentFrame would give the mini frame, so an existing site is not replaced.
    if (!m_pDockSite)
        m_pDockSite = GetParentFrame();
}

BOOL CControlBar::IsFloating() const
{
    // The answer comes from the dock bar that holds the bar, not from the CBRS_FLOATING style bit,
    // so it changes as soon as the slot moves.
    return m_pDockBar && m_pDockBar->m_bFloating;
}

BOOL CControlBar::IsHorz() const
{
    // A bar with no orientation bits at all counts as horizontal.
    return (m_dwStyle & CBRS_ORIENT_HORZ) != 0 || (m_dwStyle & CBRS_ORIENT_ANY) == 0;
}

CFrameWnd* CControlBar::GetDockingFrame() const
{
    return m_pDockSite;
}

void CControlBar::SetBorders(int cxLeft, int cyTop, int cxRight, int cyBottom)
{
    m_cxLeftBorder = cxLeft;
    m_cyTopBorder = cyTop;
    m_cxRightBorder = cxRight;
    m_cyBottomBorder = cyBottom;
}

// The rectangle is empty when there is no gripper to draw: no CBRS_GRIPPER, a floating bar, or no
// window yet. CalcInsideRect leaves room under the same style and floating conditions, so the two
// must be changed together.
CRect CControlBar::GripperRect() const
{
    if (!(m_dwStyle & CBRS_GRIPPER) || IsFloating() || !m_hWnd)
        return CRect(0, 0, 0, 0);
    CRect c;
    GetClientRect(&c);
    if (IsHorz())
        return CRect(c.left, c.top, c.left + lw::ui::kGripper, c.bottom);
    return CRect(c.left, c.top, c.right, c.top + lw::ui::kGripper);
}

// Shrinks the rectangle in place to what remains for the contents. With the constructor's borders,
// 0, 0, 100, 30 becomes 6, 2, 94, 28, and a docked bar with a gripper loses kGripper more at the
// left, or at the top when vertical. The orientation is the caller's, so a layout can be measured
// before the bar's own style changes.
void CControlBar::CalcInsideRect(CRect& rect, BOOL bHorz) const
{
    rect.left += m_cxLeftBorder;
    rect.top += m_cyTopBorder;
    rect.right -= m_cxRightBorder;
    rect.bottom -= m_cyBottomBorder;
    if ((m_dwStyle & CBRS_GRIPPER) && !IsFloating()) {
        if (bHorz)
            rect.left += lw::ui::kGripper;
        else
            rect.top += lw::ui::kGripper;
    }
}

void CControlBar::DoPaint(CDC* pDC)
{
    CRect c;
    GetClientRect(&c);
    pDC->FillRect(&c, CBrush::FromHandle(::GetSysColorBrush(COLOR_3DFACE)));
    UINT edges =
        ((m_dwStyle & CBRS_BORDER_LEFT) ? BF_LEFT : 0) | ((m_dwStyle & CBRS_BORDER_TOP) ? BF_TOP : 0) |
        ((m_dwStyle & CBRS_BORDER_RIGHT) ? BF_RIGHT : 0) | ((m_dwStyle & CBRS_BORDER_BOTTOM) ? BF_BOTTOM : 0);
    // The etched edges separate a docked bar from its neighbours; a floating one has the mini
    // frame around it.
    if (edges && !IsFloating())
        pDC->DrawEdge(&c, EDGE_ETCHED, edges);
    CRect g = GripperRect();
    if (!g.IsRectEmpty()) {
        // Two raised lines along the bar.
        for (int k = 0; k < 2; ++k) {
            // With g.left at 0 the first line spans x from 2 to 5 and the second from 5 to 8; both
            // stop 3 pixels short of the bar's top and bottom. A vertical bar swaps the axes.
            CRect line = IsHorz() ? CRect(g.left + 2 + 3 * k, g.top + 3, g.left + 5 + 3 * k, g.bottom - 3)
                                  : CRect(g.left + 3, g.top + 2 + 3 * k, g.right - 3, g.top + 5 + 3 * k);
            pDC->DrawEdge(&line, BDR_RAISEDINNER, BF_RECT);
        }
    }
}

BOOL CControlBar::OnEraseBkgnd(CDC*)
{
    return TRUE; // DoPaint covers the client area
}

void CControlBar::OnPaint()
{
    CPaintDC dc(this);
    DoPaint(&dc);
}

void CControlBar::DelayShow(BOOL bShow)
{
    // Dropping an earlier request first lets opposite requests cancel out. A visible bar told to
    // hide and then to show ends with no flag set, because a flag is recorded just where the
    // window's present state differs from the wanted one.
    m_nStateFlags &= ~(delayHide | delayShow);
    if (bShow && !(GetStyle() & WS_VISIBLE))
        m_nStateFlags |= delayShow;
    else if (!bShow && (GetStyle() & WS_VISIBLE))
        m_nStateFlags |= delayHide;
}

// A pending request outranks the window's real state, so callers see the visibility the bar will
// have once RecalcDelayShow has run.
BOOL CControlBar::IsVisible() const
{
    if (m_nStateFlags & delayHide)
        return FALSE;
    if (m_nStateFlags & delayShow)
        return TRUE;
    return m_hWnd && (GetStyle() & WS_VISIBLE) != 0;
}

void CControlBar::RecalcDelayShow()
{
    if (!(m_nStateFlags & (delayHide | delayShow)))
        return;
    BOOL show = (m_nStateFlags & delayShow) != 0;
    // The flags go before ShowWindow, so that anything which asks for the visibility during the
    // call reads the window's style and not a request already being carried out.
    m_nStateFlags &= ~(delayHide | delayShow);
    ShowWindow(show ? SW_SHOWNA : SW_HIDE);
    // The mini frame fits itself to its visible bars and hides when none is left, so it has to
    // follow the change.
    if (IsFloating())
        if (CFrameWnd* mini = GetParentFrame())
            mini->RecalcLayout();
}

LRESULT CControlBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_IDLEUPDATECMDUI: {
        // Buttons and panes ask the owner's routing (the frame), never the bar's own map first.
        CFrameWnd* target = dynamic_cast<CFrameWnd*>(GetOwner());
        // A bar owned by a frame is updated against that frame. Dock bars, and bars owned by
        // something else, use the dock site and, failing that, the parent frame.
        if (!target || IsDockBar())
            target = m_pDockSite ? m_pDockSite : GetParentFrame();
        // Hidden bars are skipped, which saves asking the command handlers for states nobody sees.
        if (target && (GetStyle() & WS_VISIBLE))
            OnUpdateCmdUI(target, static_cast<BOOL>(wParam));
        return 0;
    }
    case WM_TIMER:
        if (wParam == kFlyByTimer) {
            // The prompt goes when the mouse has left the bar.
            POINT cursor{};
            ::GetCursorPos(&cursor);
            CRect r = lw::ui::ScreenRect(m_hWnd);
            // No mouse message reaches the bar once the pointer is elsewhere, so the timer has to
            // find out and take the prompt down.
            if (!r.PtInRect(cursor) || !IsWindowVisible())
                ShowFlyBy(-1);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_MEASUREITEM: {
        LRESULT result = 0;
        // The bar's own message map has the first chance at these four messages; what it leaves
        // goes to the owner, so the owning window can handle the bar's commands and notifications.
        if (OnWndMsg(message, wParam, lParam, &result))
            return result;
        if (message == WM_NOTIFY) {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            // Custom draw that the bar does not handle gets the default answer here and is not
            // passed to the owner.
            if (header && header->code == NM_CUSTOMDRAW)
                return CDRF_DODEFAULT;
        }
        CWnd* owner = GetOwner();
        // The test against this stops a bar that is its own owner from sending itself the same
        // message without end.
        if (owner && owner->m_hWnd && owner != this)
            result = owner->SendMessage(message, wParam, lParam);
        // The tip text is looked at after the owner has had the notification, so an owner that
        // supplies its own text goes first.
        if (message == WM_NOTIFY)
            lw::ui::FillToolTipText(reinterpret_cast<NMHDR*>(lParam));
        return result;
    }
    default:
        return CWnd::WindowProc(message, wParam, lParam);
    }
}

BOOL CControlBar::PreTranslateMessage(MSG* pMsg)
{
    // A tool bar's control shows its own tips.
    if ((m_dwStyle & CBRS_TOOLTIPS) && !(m_nFlags & WF_TOOLTIPS) && !dynamic_cast<CToolBar*>(this))
        EnableToolTips(TRUE);
    if ((m_dwStyle & CBRS_FLYBY) && pMsg->message == WM_MOUSEMOVE && m_hWnd) {
        // The message may belong to a child control, whose coordinates are relative to that child;
        // the hit test needs them relative to the bar.
        POINT pt{GET_X_LPARAM(pMsg->lParam), GET_Y_LPARAM(pMsg->lParam)};
        ::MapWindowPoints(pMsg->hwnd, m_hWnd, &pt, 1);
        ShowFlyBy(OnToolHitTest(CPoint(pt), nullptr));
    }
    return CWnd::PreTranslateMessage(pMsg);
}

void CControlBar::ShowFlyBy(INT_PTR hit)
{
    // Zero and all negative hits become -1, so that moving between places without a command counts
    // as no change below.
    if (hit <= 0)
        hit = -1;
    // Mouse moves arrive in quick succession, and this keeps the frame from being sent the same
    // prompt again for each of them.
    if (hit == m_nFlyByHit)
        return;
    m_nFlyByHit = hit;
    SetStatusText(static_cast<int>(hit));
    if (hit > 0) {
        m_nStateFlags |= statusSet;
        // Going from one command to another sets the timer again under the same id, which replaces
        // the running one, so a single timer watches the bar.
        SetTimer(kFlyByTimer, 200, nullptr);
    } else {
        m_nStateFlags &= ~statusSet;
        KillTimer(kFlyByTimer);
    }
}

// Collects the state that SetBarInfo puts back. The visibility includes a pending show or hide.
void CControlBar::GetBarInfo(CControlBarInfo* pInfo)
{
    pInfo->m_pBar = this;
    pInfo->m_nBarID = static_cast<UINT>(GetDlgCtrlID());
    pInfo->m_bVisible = IsVisible();
    pInfo->m_bFloating = IsFloating();
    pInfo->m_bHorz = IsHorz();
    pInfo->m_bDockBar = IsDockBar();
    pInfo->m_dwMRUFloatStyle = m_dwStyle & CBRS_ALIGN_ANY;
    // The place recorded depends on where the bar is. A floating bar gives its mini frame's corner
    // and keeps the remembered dock place, a docked bar gives its present dock bar and screen
    // rectangle, and a bar in neither state passes on what it remembers without setting
    // m_pointPos.
    if (IsFloating()) {
        CRect r = lw::ui::ScreenRect(GetParentFrame()->m_hWnd);
        pInfo->m_pointPos = r.TopLeft();
        pInfo->m_uMRUDockID = m_uMRUDockID;
        pInfo->m_rectMRUDockPos = m_rectMRUDockPos;
    } else if (m_pDockBar) {
        CRect r = lw::ui::ScreenRect(m_hWnd);
        pInfo->m_pointPos = r.TopLeft();
        pInfo->m_uMRUDockID = static_cast<UINT>(m_pDockBar->GetDlgCtrlID());
        pInfo->m_rectMRUDockPos = r;
    } else {
        pInfo->m_uMRUDockID = m_uMRUDockID;
        pInfo->m_rectMRUDockPos = m_rectMRUDockPos;
    }
    pInfo->m_ptMRUFloatPos = m_ptMRUFloatPos;
    pInfo->m_nMRUWidth = m_nMRUWidth;
}

void CControlBar::SetBarInfo(CControlBarInfo* pInfo, CFrameWnd* pFrameWnd)
{
    // The remembered values go in before the bar is placed, because floating it lays out the mini
    // frame, and that asks a dynamic bar for its most recent width.
    m_uMRUDockID = pInfo->m_uMRUDockID;
    m_rectMRUDockPos = pInfo->m_rectMRUDockPos;
    m_ptMRUFloatPos = pInfo->m_ptMRUFloatPos;
    m_nMRUWidth = pInfo->m_nMRUWidth;
    // A floating bar goes to its saved point. Otherwise a dock bar id of 0 leaves the bar where it
    // is, and an empty rectangle is passed as null so that the bar gets a new row instead of one
    // worked out from a meaningless position.
    if (pInfo->m_bFloating) {
        pFrameWnd->FloatControlBar(this, pInfo->m_pointPos,
                                   pInfo->m_dwMRUFloatStyle ? pInfo->m_dwMRUFloatStyle : CBRS_ALIGN_TOP);
    } else if (pInfo->m_uMRUDockID) {
        CRect r = pInfo->m_rectMRUDockPos;
        pFrameWnd->DockControlBar(this, pInfo->m_uMRUDockID, r.IsRectEmpty() ? nullptr : &r);
    }
    // Visibility comes last and without delay, since placing the bar has by then given it the
    // parent whose layout must follow.
    pFrameWnd->ShowControlBar(this, pInfo->m_bVisible, FALSE);
}

void CControlBar::OnLButtonDown(UINT, CPoint pt)
{
    // Both are needed: the site is the frame that does the docking, and the style says which sides
    // are open to the bar.
    if (m_pDockSite && m_dwDockStyle)
        TrackDrag(pt);
}

void CControlBar::OnLButtonDblClk(UINT, CPoint)
{
    if (m_pDockSite && m_dwDockStyle)
        ToggleDocking();
}

void CControlBar::ToggleDocking()
{
    CFrameWnd* frame = m_pDockSite;
    if (!frame)
        return;
    // A floating bar returns to its remembered dock bar; if it has none, the id is 0 and the frame
    // picks a side. An empty rectangle means that no earlier place along the side is known.
    if (IsFloating()) {
        CRect r = m_rectMRUDockPos;
        frame->DockControlBar(this, m_uMRUDockID, r.IsRectEmpty() ? nullptr : &r);
    } else {
        CPoint at = m_ptMRUFloatPos;
        // The constructor's -1, -1 marks a bar that has not floated yet. Such a bar appears 16
        // pixels right of and below its present corner: docked at 100, 60, it floats at 116, 76.
        if (at.x < 0 || at.y < 0)
            at = lw::ui::ScreenRect(m_hWnd).TopLeft() + CPoint(16, 16);
        frame->FloatControlBar(this, at, CBRS_ALIGN_TOP);
    }
}

// Runs its own message loop until the button comes up, and changes nothing before that. Escape,
// the right button or a lost capture leaves dropped false, and the bar stays where it was.
void CControlBar::TrackDrag(CPoint pt)
{
    CFrameWnd* frame = m_pDockSite;
    if (!frame)
        return;
    CPoint start = pt;
    ClientToScreen(&start);
    CPoint end = start;
    SetCapture();
    bool dropped = false;
    MSG msg{};
    while (::GetCapture() == m_hWnd && lw::GetMessageGui(&msg, nullptr, 0, 0)) {
        if (msg.message == WM_MOUSEMOVE || msg.message == WM_LBUTTONUP) {
            // Positions are turned into screen coordinates at once, so start and end can be
            // compared whichever window the message names.
            CPoint p(GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam));
            ::ClientToScreen(msg.hwnd, &p);
            end = p;
            if (msg.message == WM_LBUTTONUP) {
                dropped = true;
                break;
            }
            continue;
        }
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE)
            break;
        if (msg.message == WM_RBUTTONDOWN)
            break;
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    // The capture may already belong to another window, which must not lose it here.
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    CSize delta = end - start;
    // Less than 4 pixels in both directions is a click, not a drag: 3, -3 does nothing while 4, 0
    // moves the bar. Without this the first press of a double click could move the bar before
    // ToggleDocking runs.
    if (!dropped || (std::abs(delta.cx) < 4 && std::abs(delta.cy) < 4))
        return;
    CRect rect = lw::ui::ScreenRect(m_hWnd);
    rect.OffsetRect(delta);
    // The side is judged by the mouse position, not by the bar's rectangle. With no side near, a
    // floating bar moves by its mini frame's corner, because the bar itself sits lower inside that
    // frame, beneath the caption.
    UINT side = lw::ui::DockSideAt(frame, end, m_dwDockStyle);
    if (side)
        frame->DockControlBar(this, side, &rect);
    else
        frame->FloatControlBar(this,
                               IsFloating() ? lw::ui::ScreenRect(GetParentFrame()->m_hWnd).TopLeft() + delta
                                            : rect.TopLeft(),
                               CBRS_ALIGN_TOP);
}

// --- CDockBar ---

CDockBar::CDockBar(BOOL bFloating) : m_bFloating(bFloating)
{
    m_cxLeftBorder = m_cxRightBorder = m_cyTopBorder = m_cyBottomBorder = 0;
}

CDockBar::~CDockBar() = default;

BOOL CDockBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    m_dwStyle = dwStyle & CBRS_ALL;
    // A floating dock bar has the mini frame as its parent, so the site is the frame that owns the
    // mini frame. In both cases m_pDockSite then names the frame that manages the docking.
    m_pDockSite =
        m_bFloating ? dynamic_cast<CFrameWnd*>(pParentWnd->GetOwner()) : dynamic_cast<CFrameWnd*>(pParentWnd);
    CRect r(0, 0, 0, 0);
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    return CWnd::Create(lw::ui::BarClass(), nullptr, style, r, pParentWnd, nID);
}

int CDockBar::FindBar(CControlBar* pBar) const
{
    for (size_t i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i].pBar == pBar)
            return static_cast<int>(i);
    }
    return -1;
}

// Sorts a copy by row and then by offset, with ties in the order of docking. As the result is a
// separate list, callers may hide or undock bars while they go through it.
std::vector<CControlBar*> CDockBar::Bars() const
{
    std::vector<Slot> s = m_slots;
    std::stable_sort(s.begin(), s.end(), [](const Slot& a, const Slot& b) {
        return a.nRow != b.nRow ? a.nRow < b.nRow : a.nOffset < b.nOffset;
    });
    std::vector<CControlBar*> out;
    for (const Slot& x : s)
        out.push_back(x.pBar);
    return out;
}

BOOL CDockBar::RemoveControlBar(CControlBar* pBar)
{
    int i = FindBar(pBar);
    if (i < 0)
        return FALSE;
    m_slots.erase(m_slots.begin() + i);
    // The pointer is cleared just when it still names this dock bar. The bar's window keeps its
    // parent; moving it is left to the caller.
    if (pBar->m_pDockBar == this)
        pBar->m_pDockBar = nullptr;
    // Rows stay dense.
    std::vector<int> rows;
    for (const Slot& s : m_slots)
        rows.push_back(s.nRow);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // Each row number becomes its index among the distinct numbers in use. If row 1 of 0, 1, 2 has
    // just emptied, rows holds 0 and 2, and the bars of row 2 move to row 1. DockControlBar counts
    // rows as the highest number plus one, so gaps would add up.
    for (Slot& s : m_slots)
        s.nRow = static_cast<int>(std::lower_bound(rows.begin(), rows.end(), s.nRow) - rows.begin());
    return TRUE;
}

// The bar must already be out of its former slot, since nothing here looks for a second entry. The
// rectangle is in screen coordinates; without one the bar gets a new last row at offset 0.
void CDockBar::DockControlBar(CControlBar* pBar, LPCRECT lpRect)
{
    bool horz = (m_dwStyle & CBRS_ORIENT_HORZ) != 0 || m_bFloating;
    int rows = 0;
    for (const Slot& s : m_slots)
        rows = std::max(rows, s.nRow + 1);
    Slot slot{pBar, rows, 0};
    if (lpRect) {
        CRect r(lpRect);
        ScreenToClient(&r);
        int along = horz ? r.left : r.top;
        int across = horz ? r.CenterPoint().y : r.CenterPoint().x;
        slot.nOffset = std::max(0, along);
        // A centre before the first row asks for a new row there, so the others move down by one
        // to free row 0.
        if (across < 0) {
            for (Slot& s : m_slots)
                ++s.nRow;
            slot.nRow = 0;
        } else {
            // The row whose band holds the rectangle's centre, else a new row after the others.
            int at = 0;
            for (int row = 0; row < rows; ++row) {
                int thick = 0;
                for (const Slot& s : m_slots) {
                    if (s.nRow == row && s.pBar->m_hWnd && (s.pBar->GetStyle() & WS_VISIBLE)) {
                        CRect b;
                        s.pBar->GetWindowRect(&b);
                        thick = std::max(thick, static_cast<int>(horz ? b.Height() : b.Width()));
                    }
                }
                // With rows 26 and 30 thick, a centre at 40 misses the band 0 to 25 and falls in
                // 26 to 55, so the bar joins row 1. At 60 no band matches and slot.nRow keeps the
                // new last row. A row without visible bars has no thickness and cannot be hit.
                if (across >= at && across < at + thick) {
                    slot.nRow = row;
                    break;
                }
                at += thick;
            }
        }
    } else {
        slot.nOffset = 0;
    }
    m_slots.push_back(slot);
    pBar->m_pDockBar = this;
    if (pBar->GetParent() != this)
        pBar->SetParent(this);
    // A docked bar takes over the side of its dock bar, and with it the orientation used for
    // drawing. A floating one keeps its own alignment, which FloatControlBar has set beforehand.
    DWORD align = m_bFloating ? (pBar->m_dwStyle & CBRS_ALIGN_ANY) : (m_dwStyle & CBRS_ALIGN_ANY);
    if (!align)
        align = CBRS_ALIGN_TOP;
    DWORD style =
        (pBar->m_dwStyle & ~(CBRS_ALIGN_ANY | CBRS_FLOATING)) | align | (m_bFloating ? CBRS_FLOATING : 0);
    pBar->SetBarStyle(style);
}

// Bars in a row add up in length and the thickest sets the row's thickness. Bars of 100 by 26 and
// 80 by 30 in one row above one of 200 by 24 give 200 by 54. With no visible bar the thickness is
// 0, so an empty dock bar takes no room from the frame.
CSize CDockBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz)
{
    // The sum of the rows' thickness; the length is the frame's.
    std::map<int, int> thick;
    std::map<int, int> length;
    for (const Slot& s : m_slots) {
        // IsVisible counts bars by their pending state, so the size already fits a delayed show or
        // hide.
        if (!s.pBar->m_hWnd || !s.pBar->IsVisible())
            continue;
        CSize size = lw::ui::BarLayoutSize(s.pBar, bHorz, m_bFloating);
        int& t = thick[s.nRow];
        t = std::max(t, static_cast<int>(bHorz ? size.cy : size.cx));
        length[s.nRow] += bHorz ? size.cx : size.cy;
    }
    int total = 0, longest = 0;
    for (auto& [row, t] : thick) {
        total += t;
        longest = std::max(longest, length[row]);
    }
    if (bStretch)
        longest = 32767;
    return bHorz ? CSize(longest, total) : CSize(total, longest);
}

// Places the bars row by row inside the given size. It writes positions back into the slots, which
// is why inRow holds pointers to them and not copies.
void CDockBar::Layout(CSize size)
{
    bool horz = (m_dwStyle & CBRS_ORIENT_HORZ) != 0 || m_bFloating;
    int rows = 0;
    for (const Slot& s : m_slots)
        rows = std::max(rows, s.nRow + 1);
    int across = 0;
    for (int row = 0; row < rows; ++row) {
        std::vector<Slot*> inRow;
        for (Slot& s : m_slots) {
            if (s.nRow == row)
                inRow.push_back(&s);
        }
        std::stable_sort(inRow.begin(), inRow.end(),
                         [](const Slot* a, const Slot* b) { return a->nOffset < b->nOffset; });
        int along = 0, thick = 0;
        int limit = horz ? size.cx : size.cy;
        for (Slot* s : inRow) {
            CControlBar* bar = s->pBar;
            // A hidden bar keeps its row and offset for its next showing but takes no space now.
            if (!bar->m_hWnd || !(bar->GetStyle() & WS_VISIBLE))
                continue;
            CSize want = lw::ui::BarLayoutSize(bar, horz, m_bFloating);
            int len = horz ? want.cx : want.cy;
            int pos = std::max(along, s->nOffset);
            // With a limit of 300, a bar 100 long at offset 250 moves back to 200. If the bar
            // before it ends at 220 it goes to 220 instead and runs past the end, as not
            // overlapping comes before fitting.
            if (limit > 0 && pos + len > limit)
                pos = std::max(along, limit - len); // pushed back inside while room remains
            s->nOffset = pos;
            if (horz)
                bar->SetWindowPos(nullptr, pos, across, want.cx, want.cy, SWP_NOZORDER | SWP_NOACTIVATE);
            else
                bar->SetWindowPos(nullptr, across, pos, want.cx, want.cy, SWP_NOZORDER | SWP_NOACTIVATE);
            along = pos + len;
            thick = std::max(thick, static_cast<int>(horz ? want.cy : want.cx));
        }
        across += thick;
    }
}

void CDockBar::DoPaint(CDC* pDC)
{
    CRect c;
    GetClientRect(&c);
    pDC->FillRect(&c, CBrush::FromHandle(::GetSysColorBrush(COLOR_3DFACE)));
}

// --- Mini frames ---

CMiniFrameWnd::CMiniFrameWnd() = default;

BOOL CMiniFrameWnd::Create(LPCTSTR lpClassName, LPCTSTR lpWindowName, DWORD dwStyle, const RECT& rect,
                           CWnd* pParentWnd, UINT)
{
    m_strTitle = lpWindowName ? lpWindowName : "";
    return CreateEx(WS_EX_TOOLWINDOW, lpClassName ? lpClassName : lw::ui::BarClass(), lpWindowName,
                    dwStyle | WS_POPUP | WS_CAPTION, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, pParentWnd ? pParentWnd->m_hWnd : nullptr, nullptr, nullptr);
}

// Empty on purpose for the plain mini frame, which has no dock bar to arrange; CMiniDockFrameWnd
// overrides it.
void CMiniFrameWnd::RecalcLayout(BOOL)
{
}

BEGIN_MESSAGE_MAP(CMiniDockFrameWnd, CMiniFrameWnd)
ON_WM_CLOSE()
ON_WM_NCHITTEST()
ON_WM_NCLBUTTONDOWN()
ON_WM_NCLBUTTONDBLCLK()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
END_MESSAGE_MAP()

CMiniDockFrameWnd::CMiniDockFrameWnd() : m_wndDockBar(TRUE)
{
}

CMiniDockFrameWnd::~CMiniDockFrameWnd() = default;

BOOL CMiniDockFrameWnd::Create(CWnd* pParent, DWORD dwBarStyle)
{
    // No caption of the window manager's: the frame draws its own, so that it shows without one
    // and only the frame decides where it may go.
    if (!CreateEx(WS_EX_TOOLWINDOW, lw::ui::BarClass(), nullptr, WS_POPUP | WS_SYSMENU, 0, 0, 40, 20,
                  pParent ? pParent->m_hWnd : nullptr, nullptr, nullptr))
        return FALSE;
    // The frame is still hidden and has a token size of 40 by 20; RecalcLayout gives it its real
    // size and shows it once a visible bar is docked. The dock bar is a member of the frame, so
    // unlike those of EnableDocking it must not have m_bAutoDelete set.
    return m_wndDockBar.Create(this, (dwBarStyle & CBRS_ALIGN_ANY) | CBRS_FLOATING, AFX_IDW_DOCKBAR_FLOAT);
}

// The frame can be resized just when it holds a single bar that can take different shapes. The
// resize border, the hit test and the painting all depend on this answer, so they change together
// when a second bar is added. The window check matters because messages can arrive before the dock
// bar has been created.
CControlBar* CMiniDockFrameWnd::GetResizableBar() const
{
    if (!m_wndDockBar.m_hWnd)
        return nullptr;
    std::vector<CControlBar*> bars = m_wndDockBar.Bars();
    if (bars.size() != 1 || !bars.front()->m_hWnd || !(bars.front()->m_dwStyle & CBRS_SIZE_DYNAMIC))
        return nullptr;
    return bars.front();
}

// Works from the inside out: measures the dock bar, sizes the frame around it, places the dock bar
// under the caption and then arranges its bars. With a caption height of 18 and a fixed bar of 30
// by 26, the client area is 54 wide, the minimum of three captions, and 44 high.
void CMiniDockFrameWnd::RecalcLayout(BOOL)
{
    if (!m_hWnd || !m_wndDockBar.m_hWnd)
        return;
    std::vector<CControlBar*> bars = m_wndDockBar.Bars();
    bool visible = false;
    for (CControlBar* bar : bars)
        visible = visible || (bar->m_hWnd && (bar->GetStyle() & WS_VISIBLE));
    const int border = GetResizableBar() ? lw::ui::kResizeBorder : 0;
    const int caption = ::GetSystemMetrics(SM_CYSMCAPTION);
    CSize size = m_wndDockBar.CalcFixedLayout(FALSE, TRUE);
    CSize inner(std::max<LONG>(size.cx, 1), std::max<LONG>(size.cy, 1));
    // Never narrower than its caption's close box and a little of its title.
    CRect client(0, 0, std::max(inner.cx + 2 * border, 3 * caption), inner.cy + 2 * border + caption);
    CSize chrome = lw::ui::Chrome(m_hWnd);
    SetWindowPos(nullptr, 0, 0, client.Width() + chrome.cx, client.Height() + chrome.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_wndDockBar.SetWindowPos(nullptr, border, border + caption, inner.cx, inner.cy,
                              SWP_NOZORDER | SWP_NOACTIVATE);
    m_wndDockBar.Layout(inner);
    // The title is that of the first bar in row order.
    if (!bars.empty()) {
        CString text;
        bars.front()->GetWindowText(text);
        SetWindowText(text);
    }
    Invalidate();
    // A frame whose bars are all hidden hides too, and comes back without taking the activation
    // when one of them is shown.
    ShowWindow(visible ? SW_SHOWNA : SW_HIDE);
}

// Painting and hit testing both use this rectangle, so the place that looks like a caption is the
// place that acts as one. It is empty before the window exists and is cut off at the bottom of a
// very low client area.
CRect CMiniDockFrameWnd::CaptionRect() const
{
    CRect r;
    if (!m_hWnd)
        return r;
    GetClientRect(&r);
    const int border = GetResizableBar() ? lw::ui::kResizeBorder : 0;
    r.DeflateRect(border, border);
    r.bottom = std::min<LONG>(r.bottom, r.top + ::GetSystemMetrics(SM_CYSMCAPTION));
    return r;
}

CRect CMiniDockFrameWnd::CloseBoxRect() const
{
    const CRect bar = CaptionRect();
    // The box is a square with 2 pixels free around it. A caption of 0, 0, 100, 18 gives a side of
    // 14 and the box 84, 2, 98, 16; a caption lower than 4 pixels gives an empty box and not a
    // negative one.
    const int side = std::max<int>(0, bar.Height() - 4);
    return CRect(bar.right - side - 2, bar.top + 2, bar.right - 2, bar.top + 2 + side);
}

LRESULT CMiniDockFrameWnd::OnNcHitTest(CPoint point)
{
    LRESULT hit = CMiniFrameWnd::OnNcHitTest(point);
    // Just the client area and a plain border are given a new meaning; any other answer of the
    // base class stands.
    if (hit != HTCLIENT && hit != HTBORDER)
        return hit;
    CPoint at = point;
    ScreenToClient(&at);
    // The caption, unless the resize band at the frame's edge takes the point first.
    auto caption = [&](LRESULT otherwise) {
        if (!CaptionRect().PtInRect(at))
            return otherwise;
        return CloseBoxRect().PtInRect(at) ? LRESULT{HTCLOSE} : LRESULT{HTCAPTION};
    };
    if (!GetResizableBar())
        return caption(hit);
    // The band lies inside the client area, which the platform's own frame (if any) surrounds.
    CRect r;
    GetClientRect(&r);
    ClientToScreen(&r);
    constexpr int kBand = lw::ui::kResizeBorder;
    constexpr int kCorner = 3 * lw::ui::kResizeBorder; // corners are easier to grab along the edges
    // A point in the platform's border outside r meets these tests as well, so that border resizes
    // like the band inside it. The right and bottom tests use >= because those edges of a
    // rectangle lie one past its last pixel.
    bool left = point.x < r.left + kBand, right = point.x >= r.right - kBand;
    bool top = point.y < r.top + kBand, bottom = point.y >= r.bottom - kBand;
    if (!left && !right && !top && !bottom)
        return caption(hit);
    bool nearLeft = point.x < r.left + kCorner, nearRight = point.x >= r.right - kCorner;
    bool nearTop = point.y < r.top + kCorner, nearBottom = point.y >= r.bottom - kCorner;
    // A corner needs the point in one band and within three band widths of the adjoining edge. A
    // point in the top band, two band widths from the left, therefore counts as top left and not
    // as top.
    if ((top && nearLeft) || (left && nearTop))
        return HTTOPLEFT;
    if ((top && nearRight) || (right && nearTop))
        return HTTOPRIGHT;
    if ((bottom && nearLeft) || (left && nearBottom))
        return HTBOTTOMLEFT;
    if ((bottom && nearRight) || (right && nearBottom))
        return HTBOTTOMRIGHT;
    return left ? HTLEFT : right ? HTRIGHT : top ? HTTOP : HTBOTTOM;
}

void CMiniDockFrameWnd::OnNcLButtonDown(UINT nHitTest, CPoint point)
{
    // The eight sizing codes are consecutive from HTLEFT to HTBOTTOMRIGHT, so a range check covers
    // the edges and corners.
    if (nHitTest >= HTLEFT && nHitTest <= HTBOTTOMRIGHT && GetResizableBar()) {
        TrackResize(nHitTest, point);
        return;
    }
    if (nHitTest == HTCAPTION) {
        TrackMove(point);
        return;
    }
    if (nHitTest == HTCLOSE) {
        // The close box goes through the system command, whose default handling sends WM_CLOSE, so
        // it ends in OnClose like any other way of closing the frame.
        SendMessage(WM_SYSCOMMAND, SC_CLOSE, MAKELPARAM(point.x, point.y));
        return;
    }
    CMiniFrameWnd::OnNcLButtonDown(nHitTest, point);
}

namespace
{

// A drag of the frame under the mouse capture: step is called for every move and for the release;
// true when the left button came up, false when Escape, the right button or a lost capture ended it.
template <class Step> bool TrackWithCapture(HWND hwnd, Step step)
{
    ::SetCapture(hwnd);
    bool done = false;
    MSG msg{};
    while (::GetCapture() == hwnd && lw::GetMessageGui(&msg, nullptr, 0, 0)) {
        if (msg.message == WM_MOUSEMOVE || msg.message == WM_LBUTTONUP) {
            // The release is passed on as well, so the final position counts even when no move
            // came just before it.
            step(msg);
            if (msg.message == WM_LBUTTONUP) {
                done = true;
                break;
            }
            continue;
        }
        if ((msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) || msg.message == WM_RBUTTONDOWN)
            break;
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    if (::GetCapture() == hwnd)
        ::ReleaseCapture();
    return done;
}

} // namespace

void CMiniDockFrameWnd::TrackMove(CPoint start)
{
    const CRect startRect = lw::ui::ScreenRect(m_hWnd);
    // Where the mouse is now: the message's client position predates the last step.
    const bool done = TrackWithCapture(m_hWnd, [&](const MSG&) {
        // The new corner is worked out from the starting rectangle each time, so small errors do
        // not add up. A frame at 100, 200 gripped at 110, 210 goes to 140, 220 when the cursor is
        // at 150, 230. The bar's remembered place is not touched here; Undock reads it from the
        // window later.
        const CPoint to = startRect.TopLeft() + (CPoint(lw::ui::TrackedCursorPos()) - start);
        if (to != lw::ui::ScreenRect(m_hWnd).TopLeft())
            SetWindowPos(nullptr, to.x, to.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    });
    if (!done && ::IsWindow(m_hWnd))
        SetWindowPos(nullptr, startRect.left, startRect.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CMiniDockFrameWnd::TrackResize(UINT nHitTest, CPoint start)
{
    CControlBar* bar = GetResizableBar();
    if (!bar)
        return;
    const CRect startRect = lw::ui::ScreenRect(m_hWnd);
    // Committing a layout during the drag can change the bar's remembered width, so the old one is
    // kept for a cancelled drag.
    const int oldWidth = bar->m_nMRUWidth;
    const bool moveLeft = nHitTest == HTLEFT || nHitTest == HTTOPLEFT || nHitTest == HTBOTTOMLEFT;
    const bool moveRight = nHitTest == HTRIGHT || nHitTest == HTTOPRIGHT || nHitTest == HTBOTTOMRIGHT;
    const bool moveTop = nHitTest == HTTOP || nHitTest == HTTOPLEFT || nHitTest == HTTOPRIGHT;
    const bool moveBottom = nHitTest == HTBOTTOM || nHitTest == HTBOTTOMLEFT || nHitTest == HTBOTTOMRIGHT;
    // The edges opposite to the grabbed ones stay where they are.
    auto follow = [&](CPoint at) {
        CSize delta = at - start;
        CRect want = startRect;
        if (moveLeft)
            want.left += delta.cx;
        if (moveRight)
            want.right += delta.cx;
        if (moveTop)
            want.top += delta.cy;
        if (moveBottom)
            want.bottom += delta.cy;
        CSize chrome = lw::ui::Chrome(m_hWnd);
        const int chromeX = chrome.cx + 2 * lw::ui::kResizeBorder;
        const int chromeY = chrome.cy + 2 * lw::ui::kResizeBorder;
        // Any grip that moves a vertical edge, corners included, is decided by width, and the
        // bar's height follows from it. A pure top or bottom drag passes a height instead, marked
        // by LM_LENGTHY.
        if (moveLeft || moveRight)
            bar->CalcDynamicLayout(std::max(0, want.Width() - chromeX), LM_HORZ | LM_COMMIT);
        else
            bar->CalcDynamicLayout(std::max(0, want.Height() - chromeY), LM_HORZ | LM_LENGTHY | LM_COMMIT);
        // The bar may settle on another size than the one asked for, such as whole rows of
        // buttons, so the frame is fitted to the bar and then measured again.
        RecalcLayout();
        CRect now = lw::ui::ScreenRect(m_hWnd);
        // A frame from x 100 to 300 dragged by its left edge to a layout 180 wide starts at 120,
        // which keeps its right edge at 300.
        CPoint topLeft(moveLeft ? startRect.right - now.Width() : startRect.left,
                       moveTop ? startRect.bottom - now.Height() : startRect.top);
        if (topLeft != now.TopLeft())
            SetWindowPos(nullptr, topLeft.x, topLeft.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    };
    const bool done = TrackWithCapture(m_hWnd, [&](const MSG& msg) {
        CPoint p(GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam));
        ::ClientToScreen(msg.hwnd, &p);
        follow(p);
    });
    if (!done && ::IsWindow(m_hWnd)) {
        // The width must be back before RecalcLayout, which asks the bar for its most recent one,
        // and the position follows because dragging a left or top edge moved the corner.
        bar->m_nMRUWidth = oldWidth;
        RecalcLayout();
        SetWindowPos(nullptr, startRect.left, startRect.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

BOOL CMiniDockFrameWnd::OnEraseBkgnd(CDC*)
{
    // Erasing is skipped because OnPaint fills the whole client area; doing both would flicker.
    return TRUE;
}

void CMiniDockFrameWnd::OnPaint()
{
    // The resize border and the caption show: the dock bar covers the rest.
    CPaintDC dc(this);
    CRect c;
    GetClientRect(&c);
    dc.FillRect(&c, CBrush::FromHandle(::GetSysColorBrush(COLOR_3DFACE)));
    if (GetResizableBar())
        dc.DrawEdge(&c, EDGE_RAISED, BF_RECT);
    const CRect caption = CaptionRect();
    dc.FillRect(&caption, CBrush::FromHandle(::GetSysColorBrush(COLOR_ACTIVECAPTION)));
    CString title;
    GetWindowText(title);
    CRect text = caption;
    text.left += 3;
    // The title stops 2 pixels before the close box, and a longer one ends in an ellipsis.
    text.right = CloseBoxRect().left - 2;
    CFont* old = dc.SelectObject(CFont::FromHandle(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT))));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(::GetSysColor(COLOR_CAPTIONTEXT));
    dc.DrawText(title, &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS | DT_NOPREFIX);
    // The former font goes back in before the paint context is released, so the stock font is not
    // left selected.
    if (old)
        dc.SelectObject(old);
    CRect close = CloseBoxRect();
    dc.DrawFrameControl(&close, DFC_CAPTION, DFCS_CAPTIONCLOSE);
}

void CMiniDockFrameWnd::OnClose()
{
    // Closing hides the bars; the frame stays for the next show.
    for (CControlBar* bar : m_wndDockBar.Bars()) {
        // The base class is not called, so the window is not destroyed. Hiding without delay makes
        // ShowControlBar lay out this frame, which hides itself after its last visible bar.
        if (bar->m_pDockSite)
            bar->m_pDockSite->ShowControlBar(bar, FALSE, FALSE);
    }
}

void CMiniDockFrameWnd::OnNcLButtonDblClk(UINT nHitTest, CPoint point)
{
    // On the resize border the second press of a double click is a press like the first.
    if (nHitTest >= HTLEFT && nHitTest <= HTBOTTOMRIGHT && GetResizableBar()) {
        TrackResize(nHitTest, point);
        return;
    }
    std::vector<CControlBar*> bars = m_wndDockBar.Bars();
    // The bar's own handler ignores the coordinates and toggles the docking. This has to be the
    // last step, because docking the sole bar destroys this mini frame.
    if (bars.size() == 1 && bars.front()->m_dwDockStyle)
        bars.front()->SendMessage(WM_LBUTTONDBLCLK, 0, 0);
}

// --- The frame's docking members ---

namespace lw::ui
{

// Several sides at once resolve in the order top, bottom, left, right, so top with left gives the
// top dock bar. No side gives 0, which DockControlBar takes as a request to choose.
UINT DockBarIdOf(DWORD align)
{
    if (align & CBRS_ALIGN_TOP)
        return AFX_IDW_DOCKBAR_TOP;
    if (align & CBRS_ALIGN_BOTTOM)
        return AFX_IDW_DOCKBAR_BOTTOM;
    if (align & CBRS_ALIGN_LEFT)
        return AFX_IDW_DOCKBAR_LEFT;
    if (align & CBRS_ALIGN_RIGHT)
        return AFX_IDW_DOCKBAR_RIGHT;
    return 0;
}

DWORD AlignOfDockBar(UINT id)
{
    switch (id) {
    case AFX_IDW_DOCKBAR_TOP:
        return CBRS_ALIGN_TOP;
    case AFX_IDW_DOCKBAR_BOTTOM:
        return CBRS_ALIGN_BOTTOM;
    case AFX_IDW_DOCKBAR_LEFT:
        return CBRS_ALIGN_LEFT;
    case AFX_IDW_DOCKBAR_RIGHT:
        return CBRS_ALIGN_RIGHT;
    default:
        return 0;
    }
}

CDockBar* FrameDockBar(CFrameWnd* frame, UINT id)
{
    // A side that was not enabled has no child window with this id, and the result is then null.
    // FromHandlePermanent finds existing objects without making a temporary one.
    CWnd* w = CWnd::FromHandlePermanent(::GetDlgItem(frame->m_hWnd, static_cast<int>(id)));
    return dynamic_cast<CDockBar*>(w);
}

UINT DockSideAt(CFrameWnd* frame, CPoint screen, DWORD allowed)
{
    CRect client;
    frame->GetClientRect(&client);
    frame->ClientToScreen(&client);
    constexpr int kNear = 24;
    struct Side {
        UINT id;
        int distance;
    };
    Side sides[] = {{AFX_IDW_DOCKBAR_TOP, std::abs(screen.y - client.top)},
                    {AFX_IDW_DOCKBAR_BOTTOM, std::abs(screen.y - client.bottom)},
                    {AFX_IDW_DOCKBAR_LEFT, std::abs(screen.x - client.left)},
                    {AFX_IDW_DOCKBAR_RIGHT, std::abs(screen.x - client.right)}};
    // The distances are measured to endless lines through the edges. Without this check, a point
    // far to the right of the frame but level with its top would dock at the top.
    CRect around = client;
    around.InflateRect(kNear, kNear);
    if (!around.PtInRect(screen))
        return 0;
    UINT best = 0;
    int bestDistance = kNear;
    for (const Side& s : sides) {
        // A side must be allowed by the bar and by the frame, and be nearer than 24 pixels: 23
        // docks, 24 does not. The nearest wins; on equal distances the earlier in the array does,
        // so 5 from the top and 5 from the left gives the top.
        if ((allowed & AlignOfDockBar(s.id)) && (frame->m_dwDockStyle & AlignOfDockBar(s.id)) &&
            s.distance < bestDistance) {
            best = s.id;
            bestDistance = s.distance;
        }
    }
    return best;
}

// Takes the bar out of where it is; a floating frame left empty goes.
void Undock(CControlBar* bar)
{
    CDockBar* old = bar->m_pDockBar;
    if (!old)
        return;
    // The place being left is stored first, because RemoveControlBar clears the link to the dock
    // bar. A docked bar remembers its rectangle and side, a floating one its mini frame's corner,
    // so ToggleDocking can go back to either.
    if (!old->m_bFloating) {
        bar->m_rectMRUDockPos = ScreenRect(bar->m_hWnd);
        bar->m_uMRUDockID = static_cast<UINT>(old->GetDlgCtrlID());
    } else if (CWnd* mini = old->GetParent()) {
        bar->m_ptMRUFloatPos = ScreenRect(mini->m_hWnd).TopLeft();
    }
    old->RemoveControlBar(bar);
    if (old->m_bFloating && old->GetDockedCount() == 0) {
        // Out of the mini frame before it goes, so the bar's window survives.
        bar->SetParent(bar->m_pDockSite);
        if (CWnd* mini = old->GetParent())
            mini->DestroyWindow();
    }
}

} // namespace lw::ui

void CFrameWnd::EnableDocking(DWORD dwDockStyle)
{
    static const DWORD kSides[] = {CBRS_ALIGN_TOP, CBRS_ALIGN_BOTTOM, CBRS_ALIGN_LEFT, CBRS_ALIGN_RIGHT};
    for (DWORD side : kSides) {
        // Sides that already have a dock bar are passed over, so the frame may call this again to
        // add more.
        if (!(dwDockStyle & side) || (m_dwDockStyle & side))
            continue;
        auto* dock = new CDockBar(FALSE);
        // The frame keeps no pointer to the dock bar and finds it by its child id, so the object
        // frees itself with its window.
        dock->m_bAutoDelete = TRUE;
        // The border lies on the edge facing the middle of the frame, such as the bottom of the
        // top dock bar.
        DWORD border = side == CBRS_ALIGN_TOP      ? CBRS_BORDER_BOTTOM
                       : side == CBRS_ALIGN_BOTTOM ? CBRS_BORDER_TOP
                       : side == CBRS_ALIGN_LEFT   ? CBRS_BORDER_RIGHT
                                                   : CBRS_BORDER_LEFT;
        if (!dock->Create(this, side | border, lw::ui::DockBarIdOf(side))) {
            delete dock;
            continue;
        }
        m_dwDockStyle |= side;
    }
    RecalcLayout();
}

void CFrameWnd::DockControlBar(CControlBar* pBar, UINT nDockBarID, LPCRECT lpRect)
{
    if (!pBar || !pBar->m_hWnd)
        return;
    if (nDockBarID == 0) {
        // The side the bar's own style names comes first, then the first side both allow.
        static const DWORD kOrder[] = {CBRS_ALIGN_TOP, CBRS_ALIGN_BOTTOM, CBRS_ALIGN_LEFT, CBRS_ALIGN_RIGHT};
        // The first pass tries the sides named by the bar's style and the second any side. A bar
        // styled for the left goes there if both it and the frame allow it, else to the first side
        // in kOrder that both allow.
        for (DWORD wanted : {pBar->m_dwStyle & CBRS_ALIGN_ANY, static_cast<DWORD>(CBRS_ALIGN_ANY)}) {
            for (DWORD side : kOrder) {
                if ((wanted & side) && (pBar->m_dwDockStyle & side) && (m_dwDockStyle & side)) {
                    nDockBarID = lw::ui::DockBarIdOf(side);
                    break;
                }
            }
            if (nDockBarID)
                break;
        }
    }
    CDockBar* dock = lw::ui::FrameDockBar(this, nDockBarID);
    if (!dock) {
        TRACE("CFrameWnd::DockControlBar: no dock bar %u\n", nDockBarID);
        return;
    }
    DockControlBar(pBar, dock, lpRect);
}

void CFrameWnd::DockControlBar(CControlBar* pBar, CDockBar* pDockBar, LPCRECT lpRect)
{
    if (!pBar || !pDockBar)
        return;
    if (!pBar->m_pDockSite)
        pBar->m_pDockSite = this;
    if (!m_listControlBars.Find(pBar))
        m_listControlBars.AddTail(pBar);
    CRect rect;
    // The rectangle is copied because the caller may pass the bar's own m_rectMRUDockPos, which
    // Undock overwrites before the rectangle is used.
    if (lpRect)
        rect = *lpRect;
    // Moving within one dock bar just gives up the slot. Undock would replace the remembered dock
    // place and, for the last bar in a floating frame, destroy the very dock bar it is about to
    // return to.
    if (pBar->m_pDockBar == pDockBar)
        pDockBar->RemoveControlBar(pBar);
    else
        lw::ui::Undock(pBar);
    pDockBar->DockControlBar(pBar, lpRect ? &rect : nullptr);
    RecalcLayout();
}

void CFrameWnd::FloatControlBar(CControlBar* pBar, CPoint point, DWORD dwStyle)
{
    if (!pBar || !pBar->m_hWnd)
        return;
    if (!pBar->m_pDockSite)
        pBar->m_pDockSite = this;
    if (!m_listControlBars.Find(pBar))
        m_listControlBars.AddTail(pBar);
    // A bar alone in its mini frame needs no new one; the existing frame moves with the bar
    // inside.
    if (pBar->IsFloating() && pBar->m_pDockBar->GetDockedCount() == 1) {
        CWnd* mini = pBar->m_pDockBar->GetParent();
        mini->SetWindowPos(nullptr, point.x, point.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        pBar->m_ptMRUFloatPos = point;
        return;
    }
    CObject* made = m_pFloatingFrameClass ? m_pFloatingFrameClass->CreateObject() : nullptr;
    auto* mini = dynamic_cast<CMiniDockFrameWnd*>(made);
    // The run-time class may be unset or make some other type of object; what does not fit is
    // deleted and the standard frame used.
    if (!mini) {
        delete made;
        mini = new CMiniDockFrameWnd;
    }
    // The new frame is made before the bar leaves its old place, so a failure leaves the bar
    // docked where it was.
    if (!mini->Create(this, dwStyle)) {
        TRACE("CFrameWnd::FloatControlBar: the floating frame cannot be made\n");
        return;
    }
    lw::ui::Undock(pBar);
    pBar->m_dwStyle = (pBar->m_dwStyle & ~CBRS_ALIGN_ANY) | (dwStyle & CBRS_ALIGN_ANY);
    mini->m_wndDockBar.DockControlBar(pBar, nullptr);
    mini->SetWindowPos(nullptr, point.x, point.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Set after Undock, which stores the old mini frame's corner when the bar was already
    // floating.
    pBar->m_ptMRUFloatPos = point;
    // The mini frame takes its size and appears, then the main frame closes the gap the bar left.
    mini->RecalcLayout();
    RecalcLayout();
}

void CFrameWnd::ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL bDelay)
{
    if (!pBar || !pBar->m_hWnd)
        return;
    // A delayed change is just recorded and takes effect in RepositionControlBars, so several bars
    // can change with one layout.
    if (bDelay) {
        pBar->DelayShow(bShow);
        DelayRecalcLayout();
        return;
    }
    // An immediate change cancels a pending one, which would otherwise undo it at the next layout.
    pBar->m_nStateFlags &= ~(CControlBar::delayHide | CControlBar::delayShow);
    pBar->ShowWindow(bShow ? SW_SHOWNA : SW_HIDE);
    if (pBar->IsFloating()) {
        if (CFrameWnd* mini = pBar->GetParentFrame())
            mini->RecalcLayout();
    }
    RecalcLayout();
}

// Searches the frame's list and not its child windows, so a floating bar is found as well.
CControlBar* CFrameWnd::GetControlBar(UINT nID)
{
    POSITION pos = m_listControlBars.GetHeadPosition();
    while (pos) {
        auto* bar = static_cast<CControlBar*>(m_listControlBars.GetNext(pos));
        if (bar->m_hWnd && static_cast<UINT>(bar->GetDlgCtrlID()) == nID)
            return bar;
    }
    return nullptr;
}

// The rectangle is both input and output: the bars cut their strips from its edges and the caller
// is left with the free middle. In a height of 400, a bar 30 high at the top and one 20 high at
// the bottom leave 30 to 380.
void CFrameWnd::RepositionControlBars(CRect& rect)
{
    if (!m_hWnd)
        return;
    POSITION pos = m_listControlBars.GetHeadPosition();
    while (pos) {
        auto* bar = static_cast<CControlBar*>(m_listControlBars.GetNext(pos));
        // Pending shows and hides are carried out before anything is measured, so this layout
        // already sees the final state.
        if (bar->m_hWnd)
            bar->RecalcDelayShow();
    }
    // Bars of the frame itself (a status bar) first, outermost; then the dock bars.
    std::vector<CControlBar*> order;
    for (HWND h = ::GetWindow(m_hWnd, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
        auto* bar = dynamic_cast<CControlBar*>(CWnd::FromHandlePermanent(h));
        if (bar && !bar->IsDockBar())
            order.push_back(bar);
    }
    // Top and bottom come before left and right and therefore span the full width, with the side
    // dock bars between them.
    for (UINT id :
         {AFX_IDW_DOCKBAR_TOP, AFX_IDW_DOCKBAR_BOTTOM, AFX_IDW_DOCKBAR_LEFT, AFX_IDW_DOCKBAR_RIGHT}) {
        if (CDockBar* dock = lw::ui::FrameDockBar(this, id))
            order.push_back(dock);
    }
    for (CControlBar* bar : order) {
        if (!(bar->GetStyle() & WS_VISIBLE))
            continue;
        DWORD align = bar->m_dwStyle & CBRS_ALIGN_ANY;
        if (!align)
            continue;
        bool horz = (align & CBRS_ORIENT_HORZ) != 0;
        CSize size = bar->CalcFixedLayout(TRUE, horz);
        CRect r = rect;
        if (align & CBRS_ALIGN_TOP) {
            // The limit keeps a bar thicker than the remaining space from turning the rectangle
            // inside out; it gets what is left.
            r.bottom = std::min(rect.bottom, rect.top + size.cy);
            rect.top = r.bottom;
        } else if (align & CBRS_ALIGN_BOTTOM) {
            r.top = std::max(rect.top, rect.bottom - size.cy);
            rect.bottom = r.top;
        } else if (align & CBRS_ALIGN_LEFT) {
            r.right = std::min(rect.right, rect.left + size.cx);
            rect.left = r.right;
        } else {
            r.left = std::max(rect.left, rect.right - size.cx);
            rect.right = r.left;
        }
        bar->SetWindowPos(nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
        // The dock bar's own rectangle has to be settled first, since its length is the limit
        // within which Layout places the bars.
        if (bar->IsDockBar())
            static_cast<CDockBar*>(bar)->Layout(r.Size());
    }
}
