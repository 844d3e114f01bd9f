// The tracker base: rectangle-tracker geometry, the drag loop, owner messages, keys, moves and
// their statements.

#include "LwTracker.h"

#include "BufRef.h"
#include "LumwiseView.h"

#include "BString.h"
#include "BstrFormat.h"
#include "VkRecording.h"
#include "com/bstr.h"
#include "gdi/CGdiObject.h"
#include "mfc/CWnd.h"
#include "mfc/winuser.h"
#include "win32/hooks.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace
{

// Hit codes mirrored when the rectangle is inverted horizontally or vertically.
int MirrorX(int hit)
{
    // Codes 0 to 3 are the corners clockwise from top left, 4 to 7 the top, right, bottom and left
    // sides, and 8 the middle. A horizontal flip swaps 0 with 1, 2 with 3 and 5 with 7; top,
    // bottom and middle stay.
    static const int k[9] = {1, 0, 3, 2, 4, 7, 6, 5, 8};
    return hit >= 0 && hit < 9 ? k[hit] : hit;
}
int MirrorY(int hit)
{
    // A vertical flip swaps 0 with 3, 1 with 2 and 4 with 6; left, right and middle stay.
    static const int k[9] = {3, 2, 1, 0, 6, 5, 4, 7, 8};
    return hit >= 0 && hit < 9 ? k[hit] : hit;
}

} // namespace

LwTracker::LwTracker(const RECT* rect, UINT style) : m_nStyle(style)
{
    if (rect)
        m_rect = *rect;
    init();
}

LwTracker::LwTracker(CCompilation* owner, UINT ownerId, UINT style) : m_rect(0, 0, 10, 10), m_nStyle(style)
{
    // Must come before the two assignments below, because init clears the owner and its id.
    init();
    m_nOwnerId = ownerId;
    m_pOwner = owner;
}

// Shared by both constructors. It leaves the rectangle and the style alone, since these are
// already set when it runs.
void LwTracker::init()
{
    m_bVisible = 1;
    m_pOwner = nullptr;
    m_nOwnerId = 0;
    m_pView = nullptr;
    m_strType = "Tracker";
    m_nNumber = 1;
    m_bSelected = FALSE;
    m_nHandleSize = 8;
}

namespace
{
lw::TrackerObjectHooks g_trackerObjectHooks;
} // namespace

// Returns the previous hooks so that a caller can put them back later.
lw::TrackerObjectHooks lw::SetTrackerObjectHooks(const TrackerObjectHooks& hooks)
{
    const TrackerObjectHooks old = g_trackerObjectHooks;
    g_trackerObjectHooks = hooks;
    return old;
}

const lw::TrackerObjectHooks& lw::GetTrackerObjectHooks()
{
    return g_trackerObjectHooks;
}

// Leaves the view first, so that the view is told to drop its pointer before the tracker is gone.
// The dispatch object is released after that, with its field already emptied when the hook runs.
LwTracker::~LwTracker()
{
    LwTracker::Detach();
    if (m_pDispObject)
        if (auto f = lw::CheckedHook(g_trackerObjectHooks.release, "TrackerObjectHooks::release"))
            f(std::exchange(m_pDispObject, nullptr));
}

// Without an owner the answer is 1, which OnDraw reads as "not drawn by the owner". The const_cast
// lets const methods such as OnHitTest pass the tracker on as a mutable object.
UINT LwTracker::SendOwner(UINT message, LONG_PTR lParam) const
{
    if (!m_pOwner)
        return 1;
    return m_pOwner->OnMessage(const_cast<LwTracker*>(this), m_nOwnerId, message, lParam);
}

// --- Rectangle tracker ---

int LwTracker::GetHandleSize(LPCRECT rect) const
{
    CRect r = rect ? CRect(*rect) : m_rect;
    r.NormalizeRect();
    int size = m_nHandleSize;
    // A 10 by 10 rectangle with handle size 8 has room for 5, so inside handles shrink to 5. A
    // rectangle 1 pixel wide still gets size 1. Outside handles keep their full size.
    if (!(m_nStyle & resizeOutside)) {
        // Inside handles never cover more than half the rectangle.
        const int room = std::min(r.Width(), r.Height()) / 2;
        size = std::max(1, std::min(size, room));
    }
    return size;
}

// Bit i stands for handle i. Corners are always present. Top and bottom (0x50) need a width above
// three handles plus 4, so with size 8 they appear from width 29; left and right (0xA0) need the
// same of the height.
UINT LwTracker::GetHandleMask() const
{
    UINT mask = 0x0F;
    CRect r = m_rect;
    r.NormalizeRect();
    const int size = m_nHandleSize * 3;
    if (r.Width() - size > 4)
        mask |= 0x50;
    if (r.Height() - size > 4)
        mask |= 0xA0;
    return mask;
}

// Works on the normalized rectangle, so a code here names the edge as seen on screen. HitTest
// translates it to the edges of an inverted rectangle afterwards.
void LwTracker::GetHandleRect(int hit, CRect* rect) const
{
    CRect r = m_rect;
    r.NormalizeRect();
    const int size = GetHandleSize();
    const bool outside = (m_nStyle & resizeOutside) != 0;
    // Start of the handle band along one axis: 0 the low edge, 1 the middle, 2 the high edge.
    auto band = [&](int where, int low, int high) {
        // For an axis from 10 to 50 and size 8, inside handles start at 10, 26 and 42, outside
        // handles at 2, 26 and 50.
        if (where == 1)
            return (low + high) / 2 - size / 2;
        if (where == 0)
            return outside ? low - size : low;
        return outside ? high : high - size;
    };
    // Column and row of each handle code, in the numbering that MirrorX, MirrorY and the mask bits
    // share. The four must change together.
    static const int kX[8] = {0, 2, 2, 0, 1, 2, 1, 0};
    static const int kY[8] = {0, 0, 2, 2, 0, 1, 2, 1};
    if (hit < 0 || hit > 7) {
        rect->SetRectEmpty();
        return;
    }
    const int x = band(kX[hit], r.left, r.right), y = band(kY[hit], r.top, r.bottom);
    rect->SetRect(x, y, x + size, y + size);
}

void LwTracker::GetTrueRect(LPRECT rect) const
{
    CRect r = m_rect;
    r.NormalizeRect();
    // The hatched border is as wide as a handle, so both styles grow the rectangle by the same
    // amount.
    if (m_nStyle & (resizeOutside | hatchedBorder)) {
        const int size = GetHandleSize();
        r.InflateRect(size, size);
    }
    *rect = r;
}

int LwTracker::HitTest(CPoint point) const
{
    CRect r = m_rect;
    r.NormalizeRect();
    int hit = -1;
    if (m_nStyle & (resizeInside | resizeOutside)) {
        const UINT mask = GetHandleMask();
        // Handles are tried before the middle because inside handles lie within the rectangle.
        // Where handles overlap, the lowest code wins.
        for (int i = 0; i < 8 && hit < 0; ++i) {
            if (!(mask & (1u << i)))
                continue;
            CRect h;
            GetHandleRect(i, &h);
            if (h.PtInRect(point))
                hit = i;
        }
    }
    if (hit < 0 && r.PtInRect(point))
        hit = hitMiddle;
    if (hit < 0)
        return -1;
    // The test ran on the normalized rectangle, but the caller needs the edge that m_rect stores.
    // With left 50 and right 10, a hit on the visible top left corner (0) becomes 1, so a drag
    // moves right, which holds the 10.
    if (m_rect.left > m_rect.right)
        hit = MirrorX(hit);
    if (m_rect.top > m_rect.bottom)
        hit = MirrorY(hit);
    return hit;
}

void LwTracker::Draw(CDC* dc) const
{
    if (!dc)
        return;
    CRect r = m_rect;
    r.NormalizeRect();
    const int saved = dc->SaveDC();
    if (m_nStyle & (solidLine | dottedLine)) {
        CPen pen((m_nStyle & dottedLine) ? PS_DOT : PS_SOLID, 1, RGB(0, 0, 0));
        CPen* old = dc->SelectObject(&pen);
        // Right and bottom are exclusive in a RECT, hence the minus 1; the fifth point closes the
        // outline.
        const POINT p[5] = {{r.left, r.top},
                            {r.right - 1, r.top},
                            {r.right - 1, r.bottom - 1},
                            {r.left, r.bottom - 1},
                            {r.left, r.top}};
        dc->Polyline(p, 5);
        dc->SelectObject(old);
    }
    if (m_nStyle & (hatchedBorder | hatchInside)) {
        CBrush hatch(HS_BDIAGONAL, RGB(0, 0, 0));
        CRect outer;
        GetTrueRect(&outer);
        if (m_nStyle & hatchInside)
            dc->FillRect(&r, &hatch);
        if (m_nStyle & hatchedBorder) {
            // The top and bottom bands take the full width and the side bands only the height
            // between them, so no corner is hatched twice.
            for (const CRect& band :
                 {CRect(outer.left, outer.top, outer.right, r.top),
                  CRect(outer.left, r.bottom, outer.right, outer.bottom),
                  CRect(outer.left, r.top, r.left, r.bottom), CRect(r.right, r.top, outer.right, r.bottom)})
                dc->FillRect(&band, &hatch);
        }
    }
    if (m_nStyle & (resizeInside | resizeOutside)) {
        const UINT mask = GetHandleMask();
        for (int i = 0; i < 8; ++i) {
            if (!(mask & (1u << i)))
                continue;
            CRect h;
            GetHandleRect(i, &h);
            dc->FillSolidRect(&h, RGB(0, 0, 0));
        }
    }
    dc->RestoreDC(saved);
}

void LwTracker::DrawTrackerRect(LPCRECT rect, CWnd*, CDC* dc, CWnd*)
{
    if (!rect || !dc)
        return;
    CRect r = *rect;
    r.NormalizeRect();
    const int saved = dc->SaveDC();
    CPen pen(PS_DOT, 1, RGB(255, 255, 255));
    CPen* old = dc->SelectObject(&pen);
    // The gaps of a dotted pen are filled with the background colour, so white dots on black stay
    // visible over light and dark images.
    dc->SetBkColor(RGB(0, 0, 0));
    const POINT p[5] = {{r.left, r.top},
                        {r.right - 1, r.top},
                        {r.right - 1, r.bottom - 1},
                        {r.left, r.bottom - 1},
                        {r.left, r.top}};
    dc->Polyline(p, 5);
    dc->SelectObject(old);
    dc->RestoreDC(saved);
}

// Draws only while TrackHandle runs its loop, the one place here that sets m_bTracking.
void LwTracker::DrawTrackFeedback(CDC* dc)
{
    if (m_bTracking)
        DrawTrackerRect(&m_rect, nullptr, dc, nullptr);
}

// The owner gets a writable pointer and may change the proposed rectangle in place. Both dragging
// and Move pass through here before m_rect takes the new value.
void LwTracker::AdjustRect(int, LPRECT rect)
{
    SendOwner(tmAdjustRect, reinterpret_cast<LONG_PTR>(rect));
}

// Called once m_rect already holds the new rectangle. The pointer to the old one is good only
// during the call.
void LwTracker::OnChangedRect(const CRect& old)
{
    SendOwner(tmChangedRect, reinterpret_cast<LONG_PTR>(&old));
}

// Goes through OnHitTest, so a hidden tracker cannot be dragged, and the owner receives tmHit
// before tmTrackStart.
BOOL LwTracker::Track(CWnd* wnd, CPoint point, BOOL allowInvert, CWnd*)
{
    const int hit = OnHitTest(point);
    if (hit < 0)
        return FALSE;
    m_bAllowInvert = allowInvert;
    SendOwner(tmTrackStart, hit);
    return TrackHandle(hit, wnd, point);
}

// Runs its own message loop until the drag ends and returns TRUE only if the rectangle ends up
// different from its start. A cancelled drag restores the start and returns FALSE.
BOOL LwTracker::TrackHandle(int hit, CWnd* wnd, CPoint point)
{
    if (!wnd || !wnd->m_hWnd)
        return FALSE;
    const HWND hwnd = wnd->m_hWnd;
    const CRect start = m_rect;
    // The edges the handle moves.
    LONG* px = nullptr;
    // px and py point into work: a corner sets both, a side sets one, and the middle leaves both
    // null and shifts the whole rectangle instead.
    LONG* py = nullptr;
    CRect work = start;
    switch (hit) {
    case hitTopLeft:
        px = &work.left, py = &work.top;
        break;
    case hitTopRight:
        px = &work.right, py = &work.top;
        break;
    case hitBottomRight:
        px = &work.right, py = &work.bottom;
        break;
    case hitBottomLeft:
        px = &work.left, py = &work.bottom;
        break;
    case hitTop:
        py = &work.top;
        break;
    case hitRight:
        px = &work.right;
        break;
    case hitBottom:
        py = &work.bottom;
        break;
    case hitLeft:
        px = &work.left;
        break;
    default:
        break;
    }
    // Distance between the pointer and the edge when grabbed, kept so that the edge does not jump.
    // An edge at 100 grabbed at 103 gives 3, and a pointer at 120 then puts the edge at 117.
    const int dx = px ? point.x - *px : 0, dy = py ? point.y - *py : 0;
    auto repaint = [&] {
        if (m_pView)
            m_pView->InvalidateRect(nullptr, FALSE);
        else
            wnd->Invalidate(FALSE);
        // Paints at once, so the outline keeps up with the pointer instead of waiting for a paint
        // message.
        wnd->UpdateWindow();
    };
    auto follow = [&](CPoint p) {
        // Each step starts again from the original rectangle, so limits or owner adjustments from
        // earlier steps do not add up.
        work = start;
        if (hit == hitMiddle) {
            work.OffsetRect(p.x - point.x, p.y - point.y);
        } else {
            if (px)
                *px = p.x - dx;
            if (py)
                *py = p.y - dy;
            // Comparing px and py with the edges tells which one moves. With right at 100 and a
            // minimum width of 20, left stops at 80.
            if (!m_bAllowInvert) {
                // The moving edge stops at the minimum size from the other one.
                if (px == &work.left)
                    work.left = std::min<LONG>(work.left, work.right - m_sizeMin.cx);
                else if (px == &work.right)
                    work.right = std::max<LONG>(work.right, work.left + m_sizeMin.cx);
                if (py == &work.top)
                    work.top = std::min<LONG>(work.top, work.bottom - m_sizeMin.cy);
                else if (py == &work.bottom)
                    work.bottom = std::max<LONG>(work.bottom, work.top + m_sizeMin.cy);
            }
        }
        // Comes after the size limit, so the owner has the last word on the rectangle.
        AdjustRect(hit, &work);
        if (!::EqualRect(&work, &m_rect)) {
            m_rect = work;
            repaint();
        }
    };

    ::SetCapture(hwnd);
    m_bTracking = true;
    bool cancelled = false;
    // A release that no move came before is a click: the rectangle stays as it was, however far
    // the handle lies from the pointer (a new annotation's handle is tracked from its corner).
    bool moved = false;
    MSG msg{};
    for (;;) {
        if (::GetCapture() != hwnd)
            break; // the capture went elsewhere: the drag ends where it is
        // A zero result is handled as WM_QUIT: it is posted again so that the outer message loop
        // sees it too, and the drag ends with the rectangle where it is.
        if (!lw::GetMessageGui(&msg, nullptr, 0, 0)) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        // These mouse messages are used here and not dispatched, so the window's own handlers do
        // not see them. The signed coordinate macros matter because a captured pointer can be left
        // of or above the client area.
        if (msg.hwnd == hwnd && (msg.message == WM_MOUSEMOVE || msg.message == WM_LBUTTONUP)) {
            if (msg.message == WM_LBUTTONUP) {
                if (moved)
                    follow(CPoint(GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)));
                break;
            }
            const CRect before = m_rect;
            follow(CPoint(GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)));
            // Becomes true only once a step really changes the rectangle; a move that the limits
            // or the owner cancel out still counts as a click.
            moved = moved || !::EqualRect(&before, &m_rect);
            continue;
        }
        if (msg.message == WM_CAPTURECHANGED && msg.hwnd == hwnd)
            break;
        if ((msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) || msg.message == WM_RBUTTONDOWN) {
            cancelled = true;
            break;
        }
        // Other keys are swallowed, so arrow keys and shortcuts cannot act on the tracker in the
        // middle of a drag.
        if (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP || msg.message == WM_CHAR)
            continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    // Cleared before the cancel repaint below, so that DrawTrackFeedback adds no outline to it.
    m_bTracking = false;
    // The capture may already belong to another window, and that one must keep it.
    if (::GetCapture() == hwnd)
        ::ReleaseCapture();
    if (cancelled) {
        m_rect = start;
        repaint();
        return FALSE;
    }
    if (::EqualRect(&start, &m_rect))
        return FALSE;
    // Sent once per drag, not for each step; the steps in between reach the owner through
    // AdjustRect.
    OnChangedRect(start);
    return TRUE;
}

// --- The view's operations ---

void LwTracker::OnDraw(CDC* dc)
{
    if (!m_bVisible || !dc)
        return;
    // An owner that answers 0 has done the drawing itself; any other answer lets the default
    // drawing go on.
    if (m_pOwner && SendOwner(tmDraw, reinterpret_cast<LONG_PTR>(dc)) == 0)
        return;
    const CRect& r = m_rect;
    auto outline = [&](COLORREF color, const POINT* p) {
        CPen pen(PS_SOLID, 1, color);
        CPen* old = dc->SelectObject(&pen);
        dc->Polyline(p, 5);
        dc->SelectObject(old);
    };
    // The white frame lies one pixel inside the black one: for a rectangle from 0 to 10, black
    // runs along 0 and 9, white along 1 and 8.
    if (m_nStyle & whiteLine) {
        const POINT p[5] = {{r.left + 1, r.top + 1},
                            {r.left + 1, r.bottom - 2},
                            {r.right - 2, r.bottom - 2},
                            {r.right - 2, r.top + 1},
                            {r.left + 1, r.top + 1}};
        outline(RGB(255, 255, 255), p);
    }
    if (m_nStyle & solidLine) {
        const POINT p[5] = {{r.left, r.top},
                            {r.left, r.bottom - 1},
                            {r.right - 1, r.bottom - 1},
                            {r.right - 1, r.top},
                            {r.left, r.top}};
        outline(RGB(0, 0, 0), p);
    }
    if (m_nStyle & centerCross) {
        CPen pen(PS_SOLID, 1, RGB(255, 0, 0));
        CPen* old = dc->SelectObject(&pen);
        const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        dc->MoveTo(cx, cy - 20);
        dc->LineTo(cx, cy + 20);
        dc->MoveTo(cx - 20, cy);
        dc->LineTo(cx + 20, cy);
        dc->SelectObject(old);
    }
    if (m_bSelected)
        Draw(dc);
}

// Takes the focus before dragging if the tracker is not selected, and sends tmTrackEnd only when
// the drag changed the rectangle.
BOOL LwTracker::OnTrack(CWnd* wnd, POINT point, BOOL allowInvert, CWnd* clip)
{
    if (!m_bVisible)
        return FALSE;
    if (!m_bSelected && m_pView) {
        m_pView->TrackSetFocus(this, false);
        m_pView->Invalidate(TRUE);
    }
    const BOOL changed = Track(wnd, point, allowInvert, clip);
    if (changed)
        SendOwner(tmTrackEnd, 0);
    if (m_pView)
        m_pView->Invalidate(TRUE);
    return changed;
}

// Adds to HitTest the visibility check and the tmHit message. SetCursor calls HitTest directly, so
// choosing a cursor does not notify the owner.
int LwTracker::OnHitTest(POINT point) const
{
    if (!m_bVisible)
        return -1;
    const int hit = HitTest(point);
    if (hit != -1)
        SendOwner(tmHit, hit);
    return hit;
}

BOOL LwTracker::SetHitCursor(int hit)
{
    // Hit codes index the cursor table directly. An entry without a loaded cursor gives FALSE, and
    // the current cursor stays.
    if (hit < 0 || hit >= kViewCursorCount || !g_ahViewCursors[hit])
        return FALSE;
    ::SetCursor(g_ahViewCursors[hit]);
    return TRUE;
}

BOOL LwTracker::SetCursor(CWnd* wnd, UINT hitTest) const
{
    if (!wnd || hitTest != HTCLIENT)
        return FALSE;
    CPoint point;
    ::GetCursorPos(&point);
    ::ScreenToClient(wnd->m_hWnd, &point);
    const int hit = HitTest(point);
    return hit >= 0 && SetHitCursor(hit);
}

void LwTracker::Attach(CLumwiseView* view)
{
    // Attaching to the same view again must not add the tracker to it twice. A null view only
    // detaches.
    if (m_pView == view)
        return;
    if (m_pView)
        Detach();
    m_pView = view;
    if (view)
        view->TrackAdd(this);
}

void LwTracker::Detach()
{
    if (!m_pView)
        return;
    // The view is told while m_pView is still set; a second call then finds it null and does
    // nothing, so closing the view and later destroying the tracker do not clash.
    m_pView->TrackRemove(this);
    m_pView = nullptr;
}

// Sets the rectangle without asking or telling the owner, unlike Move.
void LwTracker::SetRect(const RECT& rect)
{
    m_rect = rect;
    if (m_pView)
        m_pView->InvalidateRect(nullptr, FALSE);
}

void LwTracker::OnCloseView()
{
    // Kept in a local because Detach clears m_pView, and the owner still needs to learn which view
    // closed.
    CLumwiseView* view = m_pView;
    Detach();
    SendOwner(tmCloseView, reinterpret_cast<LONG_PTR>(view));
}

void LwTracker::OnViewSize(UINT, int, int)
{
}
void LwTracker::OnNewViewPort()
{
}

void LwTracker::OnActivateView(CLumwiseView* view, BOOL activate)
{
    if (m_pOwner && view)
        m_pOwner->OnActivateView(this, view->GetDocument(), activate, 0);
}

void LwTracker::OnLabelsChanged()
{
}

// Tests only the border, so a point well inside gives -1. An edge catches points up to 3 pixels to
// either side of it and up to 2 pixels past its ends. Left and right are tried first, so a corner
// reports one of them.
int LwTracker::OnSelTest(POINT point) const
{
    if (!m_bVisible)
        return -1;
    const int dx0 = point.x - m_rect.left, dx1 = point.x - m_rect.right;
    const int dy0 = point.y - m_rect.top, dy1 = point.y - m_rect.bottom;
    if (dy0 > -3 && dy1 < 3) {
        if (std::abs(dx0) <= 3)
            return hitLeft;
        if (std::abs(dx1) <= 3)
            return hitRight;
    }
    if (dx0 > -3 && dx1 < 3) {
        if (std::abs(dy0) <= 3)
            return hitTop;
        if (std::abs(dy1) <= 3)
            return hitBottom;
    }
    return -1;
}

void LwTracker::OnViewLButtonDlbClk(UINT, POINT point)
{
    SendOwner(tmDoubleClick, reinterpret_cast<LONG_PTR>(&point));
}

long LwTracker::OnViewRButtonDown(UINT, POINT point)
{
    SendOwner(tmRightButton, reinterpret_cast<LONG_PTR>(&point));
    return 1;
}

// With an owner, its answer decides and the arrow keys below are not used. Without one, each arrow
// key moves the tracker by one pixel and records the move.
BOOL LwTracker::OnViewKeyDown(UINT key, UINT, UINT)
{
    if (m_pOwner)
        return static_cast<BOOL>(SendOwner(tmKeyDown, key));
    switch (key) {
    case VK_LEFT:
        Move(CSize(-1, 0), true);
        return TRUE;
    case VK_UP:
        Move(CSize(0, -1), true);
        return TRUE;
    case VK_RIGHT:
        Move(CSize(1, 0), true);
        return TRUE;
    case VK_DOWN:
        Move(CSize(0, 1), true);
        return TRUE;
    default:
        return FALSE;
    }
}

void LwTracker::OnViewPrint(CDC*, CPrintInfo*)
{
}
void LwTracker::OnViewInvalidate()
{
}

// The message carries the other tracker: the one that lost the focus when this one gained it,
// otherwise the one that gained it.
void LwTracker::OnSetFocus(LwTracker* gained, LwTracker* lost)
{
    if (!m_pOwner)
        return;
    if (gained == this)
        SendOwner(tmFocusGained, reinterpret_cast<LONG_PTR>(lost));
    else
        SendOwner(tmFocusLost, reinterpret_cast<LONG_PTR>(gained));
}

CString LwTracker::GetInfo()
{
    return CString();
}

void LwTracker::OnStartDraw(CDC* dc)
{
    SendOwner(tmStartDraw, reinterpret_cast<LONG_PTR>(dc));
}

void LwTracker::SetInfo(const char*)
{
}
void LwTracker::RecordActivation()
{
}

// Takes the same steps as a drag, adjust, store, then notify, but notifies even if the owner's
// adjustment left the rectangle where it was.
void LwTracker::Move(CSize delta, bool record)
{
    const CRect old = m_rect;
    CRect moved = m_rect;
    moved.OffsetRect(delta);
    AdjustRect(hitMiddle, &moved);
    m_rect = moved;
    OnChangedRect(old);
    // Records the requested offset, not what the owner made of it; one press of the left arrow
    // gives "Move -1,0".
    if (record)
        lw::RecordStatement(BstrFormatW(u"DataDocuments.ActiveDataDocument.Spots.ActiveSpot.Move %d,%d\r",
                                        delta.cx, delta.cy));
    if (m_pView)
        m_pView->Invalidate(TRUE);
}

HRESULT LwTracker::get_Left(long* value)
{
    *value = m_rect.left;
    return S_OK;
}
// The properties can only be read in this base class; each put method refuses with E_FAIL and
// changes nothing.
HRESULT LwTracker::put_Left(long)
{
    return E_FAIL;
}
HRESULT LwTracker::get_Top(long* value)
{
    *value = m_rect.top;
    return S_OK;
}
HRESULT LwTracker::put_Top(long)
{
    return E_FAIL;
}
// Width and height come from the stored edges without normalizing, so left 50 and right 10 give
// -40.
HRESULT LwTracker::get_Width(long* value)
{
    *value = m_rect.right - m_rect.left;
    return S_OK;
}
HRESULT LwTracker::put_Width(long)
{
    return E_FAIL;
}
HRESULT LwTracker::get_Height(long* value)
{
    *value = m_rect.bottom - m_rect.top;
    return S_OK;
}
HRESULT LwTracker::put_Height(long)
{
    return E_FAIL;
}
// Returns a fresh copy of m_strType, which init sets to "Tracker"; by COM convention the caller
// frees it.
HRESULT LwTracker::get_Name(BSTR* value)
{
    *value = CBString(m_strType).Copy();
    return S_OK;
}
HRESULT LwTracker::put_Name(BSTR)
{
    return E_FAIL;
}
HRESULT LwTracker::get_Text(BSTR* value)
{
    // The name, as the kind of tracker gives it.
    return get_Name(value);
}
HRESULT LwTracker::put_Text(BSTR)
{
    return E_FAIL;
}
// A COLORREF keeps red in the low byte, so 0x0000FF is the red of the centre cross. The white line
// wins when both styles are set.
HRESULT LwTracker::get_Color(COLORREF* value)
{
    *value = (m_nStyle & whiteLine) ? 0xFFFFFF : (m_nStyle & centerCross) ? 0x0000FF : 0;
    return S_OK;
}
HRESULT LwTracker::put_Color(COLORREF)
{
    return E_FAIL;
}
HRESULT LwTracker::get_BackgroundColor(COLORREF* value)
{
    *value = 0;
    return S_OK;
}
HRESULT LwTracker::put_BackgroundColor(COLORREF)
{
    return E_FAIL;
}
