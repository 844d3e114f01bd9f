// The zoom area tools and the dialog-control helpers (see ZoomTools.h).
#include "ZoomTools.h"

#include "../../res/resource.h"
#include "IdsDoc.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "LwHelpers.h"
#include "ViewPort.h"
#include "ViewPortHold.h"

#include "mfc/CFrameWnd.h"
#include "mfc/CMenu.h"
#include "mfc/CWinApp.h"
#include "mfc/winmsg.h"
#include "mfc/winuser.h"

#include <algorithm>
#include <cstdio>
#include <vector>

// --- Dialog-control helpers ---

void SetDlgItemDouble(HWND dialog, int control, double value, int digits)
{
    CString text;
    fStrFormat(text, value, digits);
    ::SetDlgItemTextA(dialog, control, text);
}

void SetDlgItemDoubleUnit(HWND dialog, int control, double value, int digits, const char* unit)
{
    CString text;
    fStrFormat(text, value, digits);
    text += " ";
    text += unit ? unit : "";
    ::SetDlgItemTextA(dialog, control, text);
}

double GetDlgItemDouble(HWND dialog, int control, double fallback)
{
    char text[65] = "";
    ::GetDlgItemTextA(dialog, control, text, 64);
    double value = 0.0;
    // sscanf stops after the leading number, so text with a unit such as "12.5 um" reads as 12.5;
    // empty or non-numeric text gives the fallback.
    return std::sscanf(text, "%lf", &value) == 1 ? value : fallback;
}

namespace
{
// The remainder of a / 16 with the sign of a (division toward zero).
int Rem16(int a)
{
    return a % 16;
}

// "%d, %d\r%d x %d" and "%.*lf, %.*lf\r%.*lf x %.*lf" with three significant digits each.
void ShowAreaTexts(HWND dialog, const RECT& pixels, const double* physical)
{
    CString text;
    text.Format("%d, %d\r%d x %d", pixels.left, pixels.top, pixels.right - pixels.left,
                pixels.bottom - pixels.top);
    ::SetDlgItemTextA(dialog, IDC_ZOOM_PIXELS, text);
    if (!physical)
        return;
    text.Format("%.*lf, %.*lf\r%.*lf x %.*lf", sigdigits(physical[0], 3), physical[0],
                sigdigits(physical[1], 3), physical[1], sigdigits(physical[2], 3), physical[2],
                sigdigits(physical[3], 3), physical[3]);
    ::SetDlgItemTextA(dialog, IDC_ZOOM_UNITS, text);
}

} // namespace

namespace lw
{
void SnapZoomAxis(int s, int e, int size, bool startDragged, int& lo, int& hi)
{
    if (startDragged) {
        // The end is held within 16 and size, then the start is moved to a whole number of steps
        // from it: s 37 and e 100 in size 512 give -63, remainder -15, so lo becomes 52 and the
        // width 48.
        hi = std::min(std::max(e, 16), size);
        lo = s - Rem16(s - hi);
        // A start dragged too near or past the end is pushed back to leave one full step of 16.
        lo = std::min(lo, hi - 16);
        if (lo < 0) {
            // Off the image, the start takes the lowest position that still lies on the end's
            // grid: for hi 100 that is 4, a width of 96.
            lo = -Rem16(-hi);
            if (lo >= hi)
                hi = lo + 16;
        }
    } else {
        // The upper bound leaves room for one step of 16 before size. With s 10 and e 75 the
        // length 65 has remainder 1, so hi becomes 74 and the width 64.
        lo = std::min(std::max(s, 0), size - 16);
        hi = e - Rem16(e - lo);
        hi = std::max(hi, lo + 16);
        if (hi > size) {
            // The largest whole number of steps that fits: lo 10 in size 100 leaves 90, remainder
            // 10, so hi becomes 90.
            hi = size - Rem16(size - lo);
            if (hi <= lo)
                lo = hi - 16;
        }
    }
}
} // namespace lw

// --- CZoomIn ---

BEGIN_MESSAGE_MAP(CZoomIn, CDialog)
ON_BN_CLICKED(IDC_ZOOM_ZOOM, &CZoomIn::OnZoom)
ON_BN_CLICKED(IDC_ZOOM_ROI, &CZoomIn::OnRoi)
END_MESSAGE_MAP()

CZoomIn::CZoomIn(CLumwiseView* view)
    : CDialog(IDD_ZOOM_IN, view), LwTracker(nullptr, 0, 0x8000009), m_pTheView(view)
{
    if (!view)
        return;
    m_pDoc = view->GetDocument();
    if (CLumwiseView::pActive != view) {
        if (auto* frame = dynamic_cast<CMDIChildWnd*>(view->GetParentFrame()))
            frame->MDIActivate();
    }
    // The port is switched before the axes are read and the rectangle is computed, because
    // AreaToRect converts through the view's current port.
    if (view->m_nPort != vpm2DImage)
        view->SetViewPort(vpm2DImage);
    m_nXAxis = view->GetAxisOrder(2ul);
    m_nYAxis = view->GetAxisOrder(3ul);
    if (m_pDoc) {
        const int w = m_pDoc->m_aSize[m_nXAxis], h = m_pDoc->m_aSize[m_nYAxis];
        // The starting area is the middle half of the image: a width of 1024 gives 256 to 768.
        m_area[0] = w / 4;
        m_area[2] = (w / 4) * 3;
        m_area[1] = h / 4;
        m_area[3] = (h / 4) * 3;
    }
    AreaToRect();
    LwTracker::Attach(view);
}

CZoomIn::~CZoomIn()
{
    LwTracker::Detach();
}

void CZoomIn::AreaToRect()
{
    CLumwiseView* view = m_pTheView;
    if (!view || !view->m_pPort)
        return;
    lw::CViewPortHold locks(view);
    for (int a = 0; a < 6; ++a)
        m_start[a] = m_end[a] = -1;
    m_start[m_nXAxis] = m_area[0];
    m_start[m_nYAxis] = m_area[1];
    m_end[m_nXAxis] = m_area[2];
    m_end[m_nYAxis] = m_area[3];
    POINT a{}, b{};
    view->m_pPort->IndexToPoint(a, m_start, 0.5);
    view->m_pPort->IndexToPoint(b, m_end, 0.5);
    m_rect.SetRect(a.x, a.y, b.x, b.y);
}

// Rewrites r from view positions to snapped image pixels; with out set, the snapped edges are also
// converted back, which makes the rectangle on screen jump in steps of 16 image pixels. If view,
// port or document is absent, r and out are left as they were.
void CZoomIn::ViewToLogi(CRect& r, int handle, RECT* out)
{
    CLumwiseView* view = m_pTheView;
    if (!view || !view->m_pPort || !m_pDoc)
        return;
    lw::CViewPortHold locks(view);
    view->m_pPort->PointToIndex(m_start, r.TopLeft(), 0.0);
    view->m_pPort->PointToIndex(m_end, r.BottomRight(), 0.0);
    const int w = m_pDoc->m_aSize[m_nXAxis], h = m_pDoc->m_aSize[m_nYAxis];
    int ex = m_end[m_nXAxis], ey = m_end[m_nYAxis];
    // An end of -1 is taken as beyond the image and becomes the full size.
    if (ex == -1)
        ex = w;
    if (ey == -1)
        ey = h;
    // Handle 1, for example, drags the top and right edges: y snaps its start and x its end. The
    // -1 from GetOffsetField matches neither list, so both axes snap their end.
    const bool leftDragged = handle == 0 || handle == 3 || handle == 7;
    const bool topDragged = handle == 0 || handle == 1 || handle == 4;
    int left = 0, right = 0, top = 0, bottom = 0;
    lw::SnapZoomAxis(m_start[m_nXAxis], ex, w, leftDragged, left, right);
    lw::SnapZoomAxis(m_start[m_nYAxis], ey, h, topDragged, top, bottom);
    r.SetRect(left, top, right, bottom);
    if (out) {
        m_start[m_nXAxis] = left;
        m_start[m_nYAxis] = top;
        m_end[m_nXAxis] = right;
        m_end[m_nYAxis] = bottom;
        POINT a{}, b{};
        view->m_pPort->IndexToPoint(a, m_start, 0.5);
        view->m_pPort->IndexToPoint(b, m_end, 0.5);
        ::SetRect(out, a.x, a.y, b.x, b.y);
    }
}

// Changes rect itself to image pixels through ViewToLogi; SetText relies on that for the pixel
// text it shows.
void CZoomIn::GetOffsetField(CRect& rect, double& x, double& y, double& width, double& height)
{
    ViewToLogi(rect, -1, nullptr);
    x = y = width = height = 0.0;
    if (!m_pDoc)
        return;
    // Physical length of one pixel: an extent of 256.0 over 512 pixels is 0.5, so a left edge at
    // 16 with origin 10 gives x 18.
    auto per = [&](int axis) {
        return m_pDoc->m_aSize[axis] > 0 ? m_pDoc->m_dScale[axis] / m_pDoc->m_aSize[axis] : 0.0;
    };
    const double ax = per(m_nXAxis), ay = per(m_nYAxis);
    x = ax * rect.left + m_pDoc->m_dOrigin[m_nXAxis];
    width = ax * (rect.right - rect.left);
    y = ay * rect.top + m_pDoc->m_dOrigin[m_nYAxis];
    height = ay * (rect.bottom - rect.top);
}

void CZoomIn::SetText(const RECT* rect)
{
    if (!m_hWnd)
        return;
    CRect pixels = rect ? CRect(*rect) : m_rect;
    double values[4] = {};
    GetOffsetField(pixels, values[0], values[1], values[2], values[3]);
    ShowAreaTexts(m_hWnd, pixels, values);
}

void CZoomIn::DrawTrackerRect(LPCRECT rect, CWnd* clip, CDC* dc, CWnd* wnd)
{
    SetText(rect);
    LwTracker::DrawTrackerRect(rect, clip, dc, wnd);
}

void CZoomIn::AdjustRect(int hit, LPRECT rect)
{
    // ViewToLogi turns its first argument into image pixels, so it gets a copy and writes the
    // snapped view rectangle back to rect.
    CRect r(*rect);
    ViewToLogi(r, hit, rect);
}

BOOL CZoomIn::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetText(nullptr);
    if (!m_bZoomButton) {
        if (CWnd* zoom = GetDlgItem(IDC_ZOOM_ZOOM))
            zoom->ShowWindow(SW_HIDE);
        SetDlgItemText(IDC_ZOOM_HELP,
                       "Adjust the zoom area with the mouse.\nClick on 'Roi' to set the region of interest.");
    }
    return TRUE;
}

BOOL CZoomIn::ContinueModal()
{
    // The modal loop calls this repeatedly, and by its first call CDialog::DoModal has disabled
    // the owner window. The flag lets the window setup run once, after that, so the view can take
    // mouse input again.
    if (!m_bFirstRun)
        return CDialog::ContinueModal();
    m_bFirstRun = 0;
    CWnd* main = AfxGetMainWnd();
    m_hMain = main ? main->GetSafeHwnd() : nullptr;
    if (m_hMain)
        ::EnableWindow(m_hMain, TRUE);
    // Along the path from the view up: every sibling of the path is disabled.
    for (CWnd* child = m_pTheView; child && child->GetParent(); child = child->GetParent()) {
        for (CWnd* other = child->GetParent()->GetWindow(GW_CHILD); other;
             other = other->GetWindow(GW_HWNDNEXT)) {
            if (other != child && other != this)
                other->EnableWindow(FALSE);
        }
    }
    if (CFrameWnd* frame = m_pTheView ? m_pTheView->GetParentFrame() : nullptr) {
        if (HMENU system = ::GetSystemMenu(frame->m_hWnd, FALSE)) {
            // Only the grey and disabled bits are kept, so DoModal can give Close back the state
            // it had.
            m_nCloseState = ::GetMenuState(system, SC_CLOSE, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED);
            ::EnableMenuItem(system, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
        }
    }
    if (m_hMain) {
        if (HMENU system = ::GetSystemMenu(m_hMain, FALSE))
            ::EnableMenuItem(system, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
        if (HMENU menu = ::GetMenu(m_hMain)) {
            for (int i = 0, n = ::GetMenuItemCount(menu); i < n; ++i)
                ::EnableMenuItem(menu, static_cast<UINT>(i), MF_BYPOSITION | MF_GRAYED);
            ::DrawMenuBar(m_hMain);
        }
        ::SendMessageA(m_hMain, WM_NCACTIVATE, FALSE, 0);
        ::UpdateWindow(m_hMain);
    }
    return CDialog::ContinueModal();
}

INT_PTR CZoomIn::DoModal()
{
    m_bFirstRun = 1;
    // The dialog template is in this library, so its module is made the resource source for the
    // run and the caller's handle is put back after.
    HINSTANCE old = AfxGetResourceHandle();
    AfxSetResourceHandle(lw::LumcoreModule());
    const INT_PTR result = CDialog::DoModal();
    AfxSetResourceHandle(old);
    if (m_hMain && ::IsWindow(m_hMain))
        ::EnableWindow(m_hMain, TRUE);
    for (CWnd* child = m_pTheView; child && child->GetParent(); child = child->GetParent()) {
        for (CWnd* other = child->GetParent()->GetWindow(GW_CHILD); other;
             other = other->GetWindow(GW_HWNDNEXT))
            other->EnableWindow(TRUE);
    }
    if (CFrameWnd* frame = m_pTheView ? m_pTheView->GetParentFrame() : nullptr) {
        if (HMENU system = ::GetSystemMenu(frame->m_hWnd, FALSE))
            ::EnableMenuItem(system, SC_CLOSE, MF_BYCOMMAND | m_nCloseState);
    }
    // GetSystemMenu with TRUE discards the window's own copy of the system menu, which undoes the
    // greying of Close done in ContinueModal.
    if (m_hMain && ::IsWindow(m_hMain)) {
        ::GetSystemMenu(m_hMain, TRUE);
        if (HMENU menu = ::GetMenu(m_hMain)) {
            for (int i = 0, n = ::GetMenuItemCount(menu); i < n; ++i)
                ::EnableMenuItem(menu, static_cast<UINT>(i), MF_BYPOSITION | MF_ENABLED);
            ::DrawMenuBar(m_hMain);
        }
        ::SendMessageA(m_hMain, WM_NCACTIVATE, TRUE, 0);
        ::UpdateWindow(m_hMain);
    }
    m_hMain = nullptr;
    return result;
}

void CZoomIn::OnZoom()
{
    EndDialog(4);
}

void CZoomIn::OnRoi()
{
    EndDialog(3);
}

// --- ZoomMouse ---

ZoomMouse::ZoomMouse(const RECT* rect, UINT style, Conversion conversion, Adjustment adjustment)
    : LwTracker(rect, style), m_pfnConversion(conversion), m_pfnAdjustment(adjustment)
{
    m_strType = "ZoomMouse";
}

ZoomMouse::~ZoomMouse()
{
    if (m_hDialog) {
        HWND dialog = m_hDialog;
        m_hDialog = nullptr;
        ::EndDialog(dialog, 0);
    }
}

void ZoomMouse::ShowTexts(HWND dialog, const RECT& rect) const
{
    if (!m_pfnConversion) {
        ShowAreaTexts(dialog, rect, nullptr);
        return;
    }
    // The conversion may change its rectangle, so it gets a copy and the pixel text shows rect as
    // passed.
    CRect r(rect);
    double values[4] = {};
    m_pfnConversion(r, values[0], values[1], values[2], values[3]);
    ShowAreaTexts(dialog, rect, values);
}

INT_PTR CALLBACK ZoomMouse::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<ZoomMouse*>(::GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        self = reinterpret_cast<ZoomMouse*>(lParam);
        ::SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        if (self) {
            self->m_hDialog = dialog;
            self->ShowTexts(dialog, self->m_rect);
        }
        // DialogBoxParamA disables the owner; enabling it again lets the user drag the tracker
        // while the dialog is up.
        if (HWND owner = ::GetWindow(dialog, GW_OWNER))
            ::EnableWindow(owner, TRUE);
        return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        // DrawTrackerRect sends this id with the address of a RECT in lParam to have the texts
        // refreshed.
        if (id == IDC_ZOOM_HELP) {
            if (self && lParam)
                self->ShowTexts(dialog, *reinterpret_cast<const RECT*>(lParam));
            return TRUE;
        }
        int result = -1;
        if (id == IDOK || id == IDC_ZOOM_ZOOM)
            result = 6;
        else if (id == IDC_ZOOM_ROI)
            result = 7;
        else if (id == IDCANCEL)
            result = 2;
        if (result >= 0) {
            // Clearing the handle first keeps WM_DESTROY from ending the dialog a second time with
            // 0.
            if (self)
                self->m_hDialog = nullptr;
            ::EndDialog(dialog, result);
            return TRUE;
        }
        return FALSE;
    }
    case WM_CLOSE:
    case WM_DESTROY:
        if (self && self->m_hDialog == dialog) {
            self->m_hDialog = nullptr;
            ::EndDialog(dialog, 0);
        }
        return message == WM_CLOSE;
    default:
        return FALSE;
    }
}

// Blocks despite its name: DialogBoxParamA runs its own message loop and returns only when the
// dialog ends, or -1 if it cannot be created. The dialog keeps this object's address for the whole
// run.
int ZoomMouse::DoModeless(CWnd* parent)
{
    HWND owner = parent ? parent->GetSafeHwnd() : nullptr;
    return static_cast<int>(::DialogBoxParamA(lw::LumcoreModule(), MAKEINTRESOURCEA(IDD_ZOOM_MOUSE), owner,
                                              &ZoomMouse::DialogProc, reinterpret_cast<LPARAM>(this)));
}

void ZoomMouse::OnDraw(CDC* dc)
{
    if (dc && m_bVisible) {
        CPen pen(PS_SOLID, 1, RGB(255, 255, 255));
        CPen* old = dc->SelectObject(&pen);
        // RECT's right and bottom lie just outside the area, so the line runs one pixel inside the
        // edge: left 10 and right 50 cover pixels 10 to 49, and the line goes from 11 to 48. The
        // fifth point closes the outline.
        const POINT p[5] = {{m_rect.left + 1, m_rect.top + 1},
                            {m_rect.right - 2, m_rect.top + 1},
                            {m_rect.right - 2, m_rect.bottom - 2},
                            {m_rect.left + 1, m_rect.bottom - 2},
                            {m_rect.left + 1, m_rect.top + 1}};
        dc->Polyline(p, 5);
        dc->SelectObject(old);
    }
    LwTracker::OnDraw(dc);
}

void ZoomMouse::DrawTrackerRect(LPCRECT rect, CWnd* clip, CDC* dc, CWnd* wnd)
{
    // SendMessageA returns after the dialog has used the rectangle, so passing the caller's
    // pointer is enough.
    if (m_hDialog && rect)
        ::SendMessageA(m_hDialog, WM_COMMAND, IDC_ZOOM_HELP, reinterpret_cast<LPARAM>(rect));
    LwTracker::DrawTrackerRect(rect, clip, dc, wnd);
}

void ZoomMouse::AdjustRect(int hit, LPRECT rect)
{
    if (m_pfnAdjustment && rect) {
        CRect r(*rect);
        m_pfnAdjustment(hit, r);
        *rect = r;
    }
    LwTracker::AdjustRect(hit, rect);
}

void ZoomMouse::OnChangedRect(const CRect& old)
{
    LwTracker::OnChangedRect(old);
}

void ZoomMouse::OnCloseView()
{
    LwTracker::OnCloseView();
    if (m_hDialog) {
        HWND dialog = m_hDialog;
        m_hDialog = nullptr;
        ::EndDialog(dialog, 0);
    }
}

void ZoomMouse::OnActivateView(CLumwiseView* view, BOOL activate)
{
    // The tool belongs to one view: losing activation there, or another view gaining it, ends the
    // dialog with 0 through OnCloseView.
    if ((view == m_pView && !activate) || (view != m_pView && activate))
        OnCloseView();
    LwTracker::OnActivateView(view, activate);
}
