// The cross-hair's lines in one view: drawing, hit tests, the drag and the keys.

#include "CrossHair.h"

#include "AnnProps.h"
#include "AnnSheet.h"
#include "IdsDoc.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "ViewPort.h"
#include "ViewProps.h"

#include "BString.h"
#include "mfc/CPrintInfo.h"
#include "mfc/CWinApp.h"
#include "mfc/winkeys.h"
#include "mfc/winuser.h"

#include <algorithm>
#include <cstdlib>

namespace
{

constexpr UINT kTrackStyle = 0x8000009;

// Fills every entry with -1 on all four sides. A left and right of -1 together mean "not drawn",
// and both HitLine and OnSelTest skip such an entry.
void Clear(RECT (&seg)[3][4])
{
    for (auto& section : seg)
        for (RECT& r : section)
            r = RECT{-1, -1, -1, -1};
}

} // namespace

CCrossHairTrack::CCrossHairTrack(CLumwiseView* view, CCrossHair* tool)
    : LwTracker(static_cast<CCompilation*>(tool), 4096, kTrackStyle), m_pCrossHair(tool)
{
    m_strType = "CrossHair";
    Clear(m_rcSeg);
    Attach(view);
}

// The tool pointer is cleared before RemoveTrack, so nothing called from there can come back to
// the tool through this track. After OnCloseView the pointer is already null and the removal is
// skipped. The view's cursor mask is reset first, while m_pView has not yet been detached.
CCrossHairTrack::~CCrossHairTrack()
{
    if (m_pView)
        m_pView->m_dwCursorAxes = 0xFFFFFFFFu;
    if (CCrossHair* tool = m_pCrossHair) {
        m_pCrossHair = nullptr;
        tool->RemoveTrack(this, FALSE, TRUE);
    }
    LwTracker::Detach();
}

// Each row pairs the axis running across the screen with the one running down. Rows past the
// returned count stay unwritten, so callers must loop by the count; 0 means the view has no lines
// to draw or hit.
int CCrossHairTrack::Sections(int axes[3][2]) const
{
    if (!m_pView)
        return 0;
    const int h = m_pView->m_aAxisOrder[2], v = m_pView->m_aAxisOrder[3], w = m_pView->m_aAxisOrder[4];
    switch (m_pView->m_nPort) {
    case vpm1DGraph:
    case vpmMultiLines:
        axes[0][0] = h;
        // A graph has no second data axis across the line, so axis 0 fills the slot. It serves as
        // the span for GetLineSegment, and DrawLines draws no horizontal line in these modes.
        axes[0][1] = 0;
        return 1;
    case vpm2DImage:
        axes[0][0] = h;
        axes[0][1] = v;
        return 1;
    case vpm3DOrthogonal:
        // This section order is repeated in MarkedAxis and in OnTrack's table of moved axes. All
        // three must change together, or a drag would move a different axis from the one drawn.
        axes[0][0] = h;
        axes[0][1] = v;
        axes[1][0] = h;
        axes[1][1] = w;
        axes[2][0] = w;
        axes[2][1] = v;
        return 3;
    default:
        return 0;
    }
}

// Converts two index points to pixels: both hold the cross's position on axis a, one at 0 and the
// other at the full size on axis b, with the remaining axes at -1. Without a document, port or
// tool the segment keeps its old content, which after OnDraw's clearing is the "not drawn" mark.
void CCrossHairTrack::GetLineSegment(bool reference, int a, int b, RECT& segment) const
{
    CLumwiseDoc* doc = m_pView ? m_pView->GetDocument() : nullptr;
    if (!doc || !m_pView->m_pPort || !m_pCrossHair)
        return;
    const int p = reference ? m_pCrossHair->m_idxRef[a] : m_pCrossHair->m_idxMain[a];
    CIndex e0(-1), e1(-1);
    e0[b] = 0;
    e0[a] = p;
    e1[b] = doc->m_aSize[b];
    e1[a] = p;
    POINT p0{}, p1{};
    m_pView->m_pPort->IndexToPoint(p0, e0, 0.5);
    m_pView->m_pPort->IndexToPoint(p1, e1, 0.5);
    CRect r;
    m_pView->GetClientRect(&r);
    // The ends may lie one pixel outside the client area, so a line across a zoomed image reaches
    // the border without huge coordinates. In a client area 800 wide, a start at -5000 becomes -1
    // and an end at 9000 becomes 801.
    p0.x = std::max<LONG>(p0.x, r.left - 1);
    p0.y = std::max<LONG>(p0.y, r.top - 1);
    p1.y = std::min<LONG>(p1.y, r.bottom + 1);
    p1.x = std::min<LONG>(p1.x, r.right + 1);
    segment = RECT{p0.x, p0.y, p1.x, p1.y};
}

void CCrossHairTrack::DrawLines(CDC* dc)
{
    CCrossHair* tool = m_pCrossHair;
    int axes[3][2];
    const int sections = Sections(axes);
    const bool graph = m_pView->m_nPort == vpm1DGraph || m_pView->m_nPort == vpmMultiLines;
    auto makePen = [](CPen& pen, COLORREF color, int style, int width) {
        LOGBRUSH brush{BS_SOLID, color, 0};
        // Dash lengths grow with the pen: width 3 gives dashes of 15 and gaps of 21, while width 0
        // counts as 1. The array is passed only for PS_USERSTYLE, since Windows rejects a style
        // count with other styles.
        const DWORD dashes[2] = {DWORD(5 * std::max(1, width)), DWORD(7 * std::max(1, width))};
        const bool user = (style & 0xF) == PS_USERSTYLE;
        pen.CreatePen(style | PS_GEOMETRIC | PS_ENDCAP_SQUARE, std::max(1, width), &brush, user ? 2 : 0,
                      user ? dashes : nullptr);
    };
    CPen main, reference;
    makePen(main, tool->m_crFg, tool->m_nFgStyle, tool->m_nFgWidth);
    makePen(reference, tool->m_crBg, tool->m_nBgStyle, tool->m_nBgWidth);
    CPen* old = dc->SelectObject(&main);
    dc->SetBkMode(TRANSPARENT);
    auto line = [&](int s, int entry, bool ref, int a, int b) {
        // Entries of a section are 0 main horizontal, 1 main vertical, 2 reference horizontal, 3
        // reference vertical. The segment is stored as it is drawn, so hit tests and the position
        // getters work from the last drawing and not from the current index.
        RECT& seg = m_rcSeg[s][entry + (ref ? 2 : 0)];
        GetLineSegment(ref, a, b, seg);
        dc->SelectObject(ref ? &reference : &main);
        dc->MoveTo(seg.left, seg.top);
        dc->LineTo(seg.right, seg.bottom);
        if (IsSelected()) {
            // A selected tool gets a black 4 by 4 square at the middle of each line: a line from y
            // -1 to 601 has its centre at 300 and the square spans 298 to 302.
            const CRect square((seg.left + seg.right) / 2 - 2, (seg.top + seg.bottom) / 2 - 2,
                               (seg.left + seg.right) / 2 + 2, (seg.top + seg.bottom) / 2 + 2);
            dc->FillSolidRect(&square, RGB(0, 0, 0));
        }
    };
    // An axis gets a line only if it is 2 to 5 and its bit is set in the mask. With a mask of 4,
    // only lines marking axis 2 are drawn; the default of 63 lets all four through.
    auto covered = [&](int axis) { return axis >= 2 && axis < 6 && ((tool->m_nAxisMask >> axis) & 1); };
    for (int s = 0; s < sections; ++s) {
        const int a = axes[s][0], b = axes[s][1];
        if (covered(a)) {
            // The reference line goes first so that the main line lies on top where the two
            // coincide.
            if (tool->Option(CCrossHair::fTwo))
                line(s, 1, true, a, b);
            line(s, 1, false, a, b);
        }
        if (!graph && covered(b)) {
            if (tool->Option(CCrossHair::fTwo))
                line(s, 0, true, b, a);
            line(s, 0, false, b, a);
        }
    }
    // The old pen must be back in the DC before the local pens are destroyed, because GDI does not
    // delete a pen that is still selected.
    dc->SelectObject(old);
}

void CCrossHairTrack::OnDraw(CDC* dc)
{
    // Clearing comes before the early returns, so a hidden tool or a tiled view leaves no stale
    // segments that could still be hit.
    Clear(m_rcSeg);
    if (!dc || !m_pView || !m_pCrossHair || !m_bVisible)
        return;
    const ViewPortMode mode = m_pView->m_nPort;
    if (mode == vpm3DTiled)
        return;
    DrawLines(dc);
    if (m_pCrossHair->Option(CCrossHair::fShowResults)) {
        const CString text = m_pCrossHair->ViewResultsLine();
        CRect r;
        m_pView->GetClientRect(&r);
        dc->SetBkMode(OPAQUE);
        const CSize extent = dc->GetTextExtent(text, text.GetLength());
        dc->TextOut(r.right - extent.cx, r.bottom - extent.cy, text, text.GetLength());
    }
}

// The inverse of Sections: a vertical line marks the section's first axis, a horizontal one its
// second. With axis order 2, 3, 4, section 1 gives axis 2 for the vertical line and 4 for the
// horizontal one. Without a view the answer is -1, which callers must range-check.
int CCrossHairTrack::MarkedAxis(int section, bool vertical) const
{
    if (!m_pView)
        return -1;
    const int h = m_pView->m_aAxisOrder[2], v = m_pView->m_aAxisOrder[3], w = m_pView->m_aAxisOrder[4];
    if (vertical)
        return section == 2 ? w : h;
    return section == 1 ? w : v;
}

// Not a pure test: a hit on a reference line (k of 1) swaps that axis. Code that only wants to
// know whether a point is on a line has to use OnSelTest.
BOOL CCrossHairTrack::HitLine(CPoint point, int s, int k, bool vertical)
{
    if (!m_pCrossHair)
        return FALSE;
    const RECT& seg = m_rcSeg[s][(vertical ? 1 : 0) + (k ? 2 : 0)];
    if (seg.left == -1 && seg.right == -1)
        return FALSE;
    // The reach is at least 4 pixels and grows with thick lines: width 12 gives 7. A vertical line
    // at x 100 with a reach of 4 is hit from 97 to 104, as the left bound is exclusive and the
    // right one inclusive.
    const int t = std::max(4, m_pCrossHair->m_nFgWidth / 2 + 1);
    bool hit = false;
    if (vertical)
        hit = seg.left - t < point.x && point.x <= seg.right + t && seg.top < point.y && point.y < seg.bottom;
    else if (m_pView->m_nPort != vpm1DGraph)
        hit = seg.left < point.x && point.x <= seg.right && seg.top - t < point.y && point.y < seg.bottom + t;
    if (hit && k == 1) {
        // The grabbed reference line becomes the main one.
        const int axis = MarkedAxis(s, vertical);
        if (axis >= 2 && axis <= 5)
            m_pCrossHair->OnSwap(axis);
    }
    return hit ? TRUE : FALSE;
}

// Reference lines are tried before main ones within a section, and the first match ends the
// search. Both directions are tested for the same cross, so a point on its intersection yields 9.
// On 0, section and kind are left as the caller set them.
int CCrossHairTrack::HitTestLines(CPoint point, int& section, int& kind)
{
    int axes[3][2];
    const int sections = Sections(axes);
    for (int s = 0; s < sections; ++s)
        for (int k = m_pCrossHair && m_pCrossHair->Option(CCrossHair::fTwo) ? 1 : 0; k >= 0; --k) {
            const BOOL vertical = HitLine(point, s, k, true);
            const BOOL horizontal = HitLine(point, s, k, false);
            if (vertical || horizontal) {
                section = s;
                kind = k;
                return vertical && horizontal ? 9 : vertical ? 5 : 4;
            }
        }
    return 0;
}

// Applies the same bounds as HitLine but without its swap, so it can stay const. The vertical line
// is tested first, so an intersection answers 7. Changes to the reach or bounds must be made in
// both places.
int CCrossHairTrack::OnSelTest(POINT point) const
{
    if (!m_bVisible || !m_pCrossHair)
        return -1;
    int axes[3][2];
    const int sections = Sections(axes);
    const int t = std::max(4, m_pCrossHair->m_nFgWidth / 2 + 1);
    auto on = [&](const RECT& seg, bool vertical) {
        if (seg.left == -1 && seg.right == -1)
            return false;
        if (vertical)
            return seg.left - t < point.x && point.x <= seg.right + t && seg.top < point.y &&
                   point.y < seg.bottom;
        return m_pView->m_nPort != vpm1DGraph && seg.left < point.x && point.x <= seg.right &&
               seg.top - t < point.y && point.y < seg.bottom + t;
    };
    for (int s = 0; s < sections; ++s)
        for (int k = m_pCrossHair->Option(CCrossHair::fTwo) ? 1 : 0; k >= 0; --k) {
            if (on(m_rcSeg[s][1 + 2 * k], true))
                return 7;
            if (on(m_rcSeg[s][0 + 2 * k], false))
                return 4;
        }
    return -1;
}

int CCrossHairTrack::OnHitTest(POINT point) const
{
    return OnSelTest(point) >= 0 ? hitMiddle : -1;
}

BOOL CCrossHairTrack::SetCursor(CWnd* wnd, UINT) const
{
    if (!m_bVisible || !wnd)
        return FALSE;
    CPoint point;
    ::GetCursorPos(&point);
    wnd->ScreenToClient(&point);
    int s = 0, k = 0;
    const int code = const_cast<CCrossHairTrack*>(this)->HitTestLines(point, s, k);
    if (code == 0)
        return FALSE;
    // HitTestLines' code 9, for an intersection, maps to cursor 8; the single-line codes pass
    // through unchanged.
    SetHitCursor(code == 4 ? 4 : code == 5 ? 5 : 8);
    return TRUE;
}

// Runs the whole drag in its own message loop and returns once the button is released or the
// capture is lost. It declines if a window of this thread already holds the capture. HitTestLines
// has by then made a grabbed reference line the main one, so the loop only has to move m_idxMain.
BOOL CCrossHairTrack::OnTrack(CWnd* wnd, POINT start, BOOL, CWnd*)
{
    if (!wnd || !wnd->m_hWnd || ::GetCapture() || !m_pCrossHair || !m_pView)
        return FALSE;
    int s = 0, k = 0;
    const int code = HitTestLines(start, s, k);
    if (code == 0)
        return FALSE;
    CLumwiseDoc* doc = m_pView->GetDocument();
    const bool across = code == 5 || code == 9;
    // Vertical movement needs a document with at least 4 dimensions; with fewer, grabbing an
    // intersection moves just the vertical line.
    const bool down = (code == 4 || code == 9) && doc && doc->m_nDims >= 4;
    const int h = m_pView->m_aAxisOrder[2], v = m_pView->m_aAxisOrder[3], w = m_pView->m_aAxisOrder[4];
    const int moved[3][2] = {{h, v}, {h, w}, {w, v}};
    const HWND hwnd = wnd->m_hWnd;
    ::SetCapture(hwnd);
    wnd->UpdateWindow();
    auto follow = [&](CPoint p) {
        if (!m_pView->m_pPort)
            return;
        CIndex index(-1);
        m_pView->m_pPort->PointToIndex(index, p, 0.5);
        for (int i = 0; i < 2; ++i) {
            if ((i == 0 && !across) || (i == 1 && !down))
                continue;
            const int axis = moved[s][i];
            // Axes the port left at -1 and positions that have not changed are skipped, so mouse
            // moves within one data point cause no update.
            if (axis < 2 || axis > 5 || index[axis] == -1 || index[axis] == m_pCrossHair->m_idxMain[axis])
                continue;
            // OnPosition takes 1-based values: index 0 is passed as 1.
            m_pCrossHair->OnPosition(axis, index[axis] + 1);
        }
    };
    MSG msg{};
    // The input comes through the queue while Qt's events run (a raw GetMessageA would starve them).
    while (::GetCapture() == hwnd) {
        // A false result means the quit message. It is posted again so that the outer message loop
        // also ends.
        if (!lw::GetMessageGui(&msg, nullptr, 0, 0)) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        // Delete is swallowed during a drag. Passed on, it could reach OnViewKeyDown and run the
        // tool's OnDestroyBuf while this loop still uses the tool.
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_DELETE)
            continue;
        if (msg.hwnd == hwnd && (msg.message == WM_MOUSEMOVE || msg.message == WM_LBUTTONUP)) {
            // The casts to short keep the sign: under capture the mouse can be left of or above
            // the window, and 65526 must be read as -10. The release point is followed too, so the
            // line ends where the button was let go.
            follow(CPoint(short(LOWORD(msg.lParam)), short(HIWORD(msg.lParam))));
            if (msg.message == WM_LBUTTONUP)
                break;
            continue;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    // The loop also ends when another window takes the capture, which must then not be released
    // here.
    if (::GetCapture() == hwnd)
        ::ReleaseCapture();
    return TRUE;
}

// The tool is told neither to delete the track nor to destroy itself when its list becomes empty,
// because the track deletes itself here. Clearing the pointer keeps the destructor from removing
// it a second time. No member may be touched after the delete.
void CCrossHairTrack::OnCloseView()
{
    LwTracker::OnCloseView();
    if (CCrossHair* tool = m_pCrossHair) {
        tool->RemoveTrack(this, FALSE, FALSE);
        m_pCrossHair = nullptr;
        delete this;
    }
}

BOOL CCrossHairTrack::OnViewKeyDown(UINT key, UINT repeat, UINT)
{
    CCrossHair* tool = m_pCrossHair;
    if (!tool)
        return FALSE;
    SwapYZKeys(key);
    const bool modifier = ::GetKeyState(VK_SHIFT) < 0 || ::GetKeyState(VK_CONTROL) < 0;
    const int n = int(std::max(1u, repeat));
    // With Shift or Ctrl a step key swaps main and reference on its axis and ignores the distance.
    // Otherwise the 0-based index becomes a 1-based value plus the step: index 9 with a repeat of
    // 3 to the right passes 13, which is index 12. OnPosition limits the result to the axis.
    auto step = [&](int axis, int delta) {
        if (modifier)
            tool->OnSwap(axis);
        else
            tool->OnPosition(axis, tool->m_idxMain[axis] + 1 + delta);
        return TRUE;
    };
    switch (key) {
    case VK_ESCAPE:
        if (m_pView)
            m_pView->TrackSetFocus(nullptr, false);
        return TRUE;
    case VK_SPACE:
        tool->SetOption(CCrossHair::fTwo, !tool->Option(CCrossHair::fTwo));
        return TRUE;
    case VK_PRIOR:
        return step(4, -n);
    case VK_NEXT:
        return step(4, n);
    case VK_END:
        return step(5, n);
    case VK_HOME:
        return step(5, -n);
    case VK_LEFT:
        return step(2, -n);
    case VK_UP:
        return step(3, -n);
    case VK_RIGHT:
        return step(2, n);
    case VK_DOWN:
        return step(3, n);
    case VK_DELETE:
        tool->OnDestroyBuf(&tool->m_bufRef, tool->Document());
        return TRUE;
    default:
        return FALSE;
    }
}

void CCrossHairTrack::OnSetFocus(LwTracker* gained, LwTracker* lost)
{
    LwTracker::OnSetFocus(gained, lost);
    CCrossHair* tool = m_pCrossHair;
    CViewProps* sheet = CLumwiseView::m_pSheet;
    if (gained != this || !tool || !m_pView || !sheet || !sheet->m_hWnd || IdsDocGetActiveView() != m_pView ||
        sheet->GetPageIndex(tool) < 0)
        return;
    // The focus window is noted before the page change and the activation of the main window,
    // since both can move the keyboard focus. It is checked again afterwards because it may have
    // been destroyed meanwhile.
    HWND focus = ::GetFocus();
    sheet->SetActivePage(tool);
    if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd)
        main->SetActiveWindow();
    if (focus && ::IsWindow(focus))
        ::SetFocus(focus);
}

void CCrossHairTrack::OnViewPrint(CDC* dc, CPrintInfo*)
{
    if (!dc || !m_pView)
        return;
    const int saved = dc->SaveDC();
    CRect r;
    m_pView->GetClientRect(&r);
    // Maps client pixels onto the print rectangle so OnDraw can be reused unchanged. An 800 pixel
    // client area printed from 100 to 2500 is scaled by 3, and x 400 lands at 1300. The mapping
    // mode must be set first, as extents have no effect in the default mode.
    dc->SetMapMode(MM_ANISOTROPIC);
    dc->SetViewportOrg(m_pView->m_printRect[0], m_pView->m_printRect[1]);
    dc->SetViewportExt(m_pView->m_printRect[2] - m_pView->m_printRect[0],
                       m_pView->m_printRect[3] - m_pView->m_printRect[1]);
    dc->SetWindowOrg(0, 0);
    dc->SetWindowExt(r.Width(), r.Height());
    OnDraw(dc);
    dc->RestoreDC(saved);
}

void CCrossHairTrack::OnViewLButtonDlbClk(UINT, POINT)
{
    CCrossHair* tool = m_pCrossHair;
    if (!tool)
        return;
    try {
        CAnnProps page(nullptr);
        page.m_crForeground = tool->m_crFg;
        page.m_crBackground = tool->m_crBg;
        // Styles are looked up by their item data, which is the pen style DrawLines uses, and not
        // by list position.
        page.m_comboForeStyle.SetCurSel(page.m_comboForeStyle.FindData(DWORD_PTR(tool->m_nFgStyle)));
        page.m_comboBackPattern.SetCurSel(page.m_comboBackPattern.FindData(DWORD_PTR(tool->m_nBgStyle)));
        for (CLogScrollEdit* edit : {&page.m_editForeSize, &page.m_editBackSize})
            edit->SetRange(1, 100, 1, " pixels", FALSE);
        page.m_editForeSize.SetValue(tool->m_nFgWidth);
        page.m_editBackSize.SetValue(tool->m_nBgWidth);
        CString caption;
        caption.Format("Properties of %s", static_cast<const char*>(m_strType));
        // The page changes nothing itself: the tool takes its values once the sheet closes with OK.
        if (lw::RunAnnotationSheet(m_pView, caption, &page) == IDOK)
            static_cast<CAnnotation*>(tool)->OnApply(&page);
    }
    LUMDOC_CATCH_BOX("CCrossHairTrack::OnViewLButtonDlbClk")
}

// Only the tool's first track answers, so a tool shown in several views reports its information
// once.
CString CCrossHairTrack::GetInfo()
{
    if (!m_pCrossHair || m_pCrossHair->FirstTrack() != this)
        return CString();
    return m_pCrossHair->GetInfo();
}

// The middle of the main vertical line of the first section, in client pixels as last drawn; -1 if
// it was not drawn.
HRESULT CCrossHairTrack::get_Left(long* value)
{
    *value = (m_rcSeg[0][1].left + m_rcSeg[0][1].right) / 2;
    return S_OK;
}

HRESULT CCrossHairTrack::get_Top(long* value)
{
    *value = (m_rcSeg[0][0].top + m_rcSeg[0][0].bottom) / 2;
    return S_OK;
}

// The signed distance from the main to the reference vertical line: 100 and 160 give 60, and a
// reference to the left gives a negative width. Without a reference cross it is 0.
HRESULT CCrossHairTrack::get_Width(long* value)
{
    *value =
        m_pCrossHair && m_pCrossHair->Option(CCrossHair::fTwo)
            ? (m_rcSeg[0][3].left + m_rcSeg[0][3].right) / 2 - (m_rcSeg[0][1].left + m_rcSeg[0][1].right) / 2
            : 0;
    return S_OK;
}

HRESULT CCrossHairTrack::get_Height(long* value)
{
    *value =
        m_pCrossHair && m_pCrossHair->Option(CCrossHair::fTwo)
            ? (m_rcSeg[0][2].top + m_rcSeg[0][2].bottom) / 2 - (m_rcSeg[0][0].top + m_rcSeg[0][0].bottom) / 2
            : 0;
    return S_OK;
}

HRESULT CCrossHairTrack::get_Name(BSTR* value)
{
    *value = CBString("CrossHair").Copy();
    return S_OK;
}

HRESULT CCrossHairTrack::get_Text(BSTR* value)
{
    return get_Name(value);
}

HRESULT CCrossHairTrack::get_Color(COLORREF* value)
{
    *value = m_pCrossHair ? m_pCrossHair->m_crFg : 0;
    return S_OK;
}

// The colour belongs to the tool and not to this view, so the tracks in all its views are redrawn.
HRESULT CCrossHairTrack::put_Color(COLORREF value)
{
    if (m_pCrossHair) {
        m_pCrossHair->m_crFg = value;
        m_pCrossHair->RedrawTracks();
    }
    return S_OK;
}

HRESULT CCrossHairTrack::get_BackgroundColor(COLORREF* value)
{
    *value = m_pCrossHair ? m_pCrossHair->m_crBg : 0;
    return S_OK;
}

// The background colour is the colour of the reference lines.
HRESULT CCrossHairTrack::put_BackgroundColor(COLORREF value)
{
    if (m_pCrossHair) {
        m_pCrossHair->m_crBg = value;
        m_pCrossHair->RedrawTracks();
    }
    return S_OK;
}
