// The 2-D image panel: position edits, display switches and the play timer.

#include "IdsDoc.h"
#include "LwHelpers.h"
#include "View2D.h"

#include "LumwiseView.h"
#include "View2DPort.h"

#include "../../res/resource.h"

#include "gdi/bitmap.h"
#include "mfc/CFrameWnd.h"
#include "mfc/afxdd_.h"
#include "res/resources.h"
#include "win32/appprofile.h"
#include "win32/module.h"

#include <algorithm>
#include <array>

namespace
{

using lw::LumcoreModule;

// The faces of GO and BOUNCE, up and down, loaded once and kept for the process: every panel
// shows the same four.
enum Face { kGoUp, kGoDown, kBounceUp, kBounceDown };

// Runs the control panel of a 2-D port. LoadControls copies the state of view and document into
// the controls on each loading data exchange, while OnCommand and OnHScroll write the user's
// changes back and refresh what depends on them. OnGo alone starts the play timer; each tick calls
// Step, which moves one sample along the axis chosen in the list, through the port's SetPosition.
// The timer belongs to the panel's window, so it needs m_hWnd and ends in OnDestroy.
HBITMAP ButtonFace(Face face)
{
    static const std::array<HBITMAP, 4> faces = [] {
        std::array<HBITMAP, 4> loaded{};
        // The order must match Face, whose values index the array.
        const char* const names[4] = {"GOU", "GOD", "BOUNCEU", "BOUNCED"};
        for (size_t i = 0; i < loaded.size(); ++i)
            loaded[i] = lw::LoadBitmapResource(LumcoreModule(), names[i]);
        return loaded;
    }();
    return faces[face];
}

// Without its face a button keeps its text.
void ShowFace(CWnd* dialog, int id, Face face)
{
    CWnd* button = dialog->GetDlgItem(id);
    const HBITMAP bitmap = ButtonFace(face);
    if (!button || !bitmap)
        return;
    // A button shows an image set with BM_SETIMAGE only with this style. It does not take over the
    // handle, which is why all panels can share it.
    button->ModifyStyle(0, BS_BITMAP);
    button->SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
}

} // namespace

BEGIN_MESSAGE_MAP(CView2D, CViewPanel)
ON_WM_TIMER()
ON_WM_HSCROLL()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CView2D::CView2D(CView2DPort* port) : CViewPanel(port, m_edit, 2, 4, 0, true), m_pPort(port)
{
}

CView2D::~CView2D()
{
    // The window must go while the object is still a CView2D; from the base destructor WM_DESTROY
    // would no longer reach OnDestroy and its KillTimer.
    if (m_hWnd)
        DestroyWindow();
}

BOOL CView2D::Create(CWnd* parent)
{
    const BOOL made = CreatePanel(IDD_VIEW2D, parent);
    if (made)
        OnGo();
    return made;
}

BOOL CView2D::OnInitDialog()
{
    CViewPanel::OnInitDialog();
    ShowFace(this, IDC_VIEW2D_GO, kGoUp);
    ShowFace(this, IDC_VIEW2D_BOUNCE, kBounceUp);
    // FALSE keeps Windows from moving the focus to the panel's first control.
    return FALSE;
}

void CView2D::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    ExchangePositions(pDX);
    // Attaches the list to its control on the first exchange, before LoadControls uses it.
    DDX_Control(pDX, IDC_VIEW2D_ANIMATE_AXIS, m_animateAxis);
    if (!pDX->m_bSaveAndValidate)
        LoadControls();
}

void CView2D::LoadControls()
{
    CLumwiseView* view = m_pPort->m_pView;
    CLumwiseDoc* doc = m_pPort->m_pDoc;
    LoadSwitches();
    GetDlgItem(IDC_VIEW2D_USEUNITS)->EnableWindow(doc->HasScaling());
    CheckDlgButton(IDC_VIEW2D_INTZOOM, view->m_nIntZoom ? BST_CHECKED : BST_UNCHECKED);
    const int fixed = view->m_nWindowSizeFixed;
    CFrameWnd* frame = view->m_hWnd ? view->GetParentFrame() : nullptr;
    // Auto-resize is ticked at 0 and out of reach for negative values or a maximised frame.
    GetDlgItem(IDC_VIEW2D_AUTORESIZE)->EnableWindow(fixed >= 0 && !(frame && frame->IsZoomed()));
    CheckDlgButton(IDC_VIEW2D_AUTORESIZE, fixed == 0 ? BST_CHECKED : BST_UNCHECKED);
    GetDlgItem(IDC_VIEW2D_INTZOOM)->EnableWindow(fixed >= 0);
    LoadPageControls();
    LoadAxisRows(false);
    // The range goes first, since a trackbar limits a new position to the range it has at that
    // moment.
    SendDlgItemMessage(IDC_VIEW2D_SPEED, TBM_SETRANGE, TRUE, MAKELPARAM(1, 25));
    SendDlgItemMessage(IDC_VIEW2D_SPEED, TBM_SETPOS, TRUE, m_nSpeed);
    // The list offers places 4 and 5 of the axis order, so below five dimensions there is nothing
    // to play.
    const bool animate = doc->m_nDims >= 5;
    for (int id : {IDC_VIEW2D_GO, IDC_VIEW2D_BOUNCE, IDC_VIEW2D_ANIMATE_AXIS, IDC_VIEW2D_ANIMATE_LABEL,
                   IDC_VIEW2D_SPEED})
        GetDlgItem(id)->ShowWindow(animate ? SW_SHOW : SW_HIDE);
    if (!animate)
        return;
    CComboBox* list = &m_animateAxis;
    // The list is rebuilt only if an axis or label changed. A rebuild puts the selection back to
    // the axis at place 4, and this code also runs on each speed change, where the user's choice
    // has to survive.
    bool same = true;
    int n = 0;
    for (int pos = 4; pos < doc->m_nDims && pos < 6; ++pos, ++n) {
        const int axis = view->m_aAxisOrder[pos];
        CString text;
        // The count is tested first, so no item beyond the end is asked for. The comma expression
        // fetches the text just before comparing it.
        if (n >= list->GetCount() || static_cast<int>(list->GetItemData(n)) != axis ||
            (list->GetLBText(n, text), text != doc->m_strLabel[axis]))
            same = false;
    }
    if (!same || list->GetCount() != n) {
        list->ResetContent();
        for (int pos = 4; pos < doc->m_nDims && pos < 6; ++pos) {
            const int axis = view->m_aAxisOrder[pos];
            const int item = list->AddString(doc->m_strLabel[axis]);
            list->SetItemData(item, static_cast<DWORD_PTR>(axis));
        }
        list->SetCurSel(-1);
        for (int i = 0; i < list->GetCount(); ++i) {
            if (static_cast<int>(list->GetItemData(i)) == view->m_aAxisOrder[4])
                list->SetCurSel(i);
        }
    }
}

// The hosting view page's zoom controls and axis list.
void CView2D::LoadPageControls()
{
    CWnd* page = GetParent();
    if (!page || !page->m_hWnd)
        return;
    CLumwiseView* view = m_pPort->m_pView;
    const int fixed = view->m_nWindowSizeFixed;
    if (CWnd* slider = page->GetDlgItem(IDC_VIEW_ZOOM)) {
        slider->ShowWindow(fixed >= 0 ? SW_SHOW : SW_HIDE);
        // At 0, the auto-resize setting, the zoom controls are locked.
        slider->EnableWindow(fixed != 0);
    }
    if (CWnd* text = page->GetDlgItem(IDC_VIEW_ZOOM_TEXT))
        text->EnableWindow(fixed != 0);
    FillAxisOrderList(2);
}

LRESULT CView2D::OnSetAxisPosition(WPARAM axisParam, LPARAM indexParam)
{
    const int axis = static_cast<int>(axisParam), index = static_cast<int>(indexParam);
    // The four edits stand for axes 2 to 5, hence the index axis - 2. Requests that come before
    // the controls exist are ignored.
    if (axis < 2 || axis > 5 || !m_hWnd || !m_edit[axis - 2].m_hWnd)
        return 1;
    CLumwiseView* view = m_pPort->m_pView;
    const int size = m_pPort->m_pDoc->m_aSize[axis];
    double page = 1;
    if (axis == m_pPort->XAxis() || axis == m_pPort->YAxis()) {
        const bool x = axis == m_pPort->XAxis();
        double extent = size;
        if (view->m_nWindowSizeFixed == 0)
            extent = std::min<double>(size, ::GetSystemMetrics(x ? SM_CXVIRTUALSCREEN : SM_CYVIRTUALSCREEN));
        const double zoom = view->m_dZoom * (x ? m_pPort->m_dXFactor : 1.0);
        // The page is the number of samples that fit, rounded down to an even number: an extent of
        // 500 at zoom 4 gives 125 and then 124. The lower limit on zoom prevents a division by
        // zero.
        page = 2 * (static_cast<int>(extent / std::max(zoom, 1e-9) + 0.5) / 2);
    }
    m_edit[axis - 2].SetScrollInfo(SIF_ALL, index, 0, std::max(size - 1, 0), page);
    return 1;
}

BOOL CView2D::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    CLumwiseView* view = m_pPort->m_pView;
    switch (id) {
    case IDC_VIEW2D_INTZOOM:
        view->m_nIntZoom = ButtonChecked(this, id);
        m_pPort->SetZoom(-1, 0);
        view->InvalidateRect(nullptr, FALSE);
        // The annotations lie on samples: they follow the new zoom.
        view->SendOnResize();
        CLumwiseView::RecordForceIntegralZoomFactor(view->m_nIntZoom);
        return TRUE;
    case IDC_VIEW2D_AUTORESIZE:
        // A negative value is not the user's to change, so neither it nor the profile entry is
        // touched.
        if (view->m_nWindowSizeFixed >= 0) {
            view->m_nWindowSizeFixed = ButtonChecked(this, id) ? 0 : 1;
            lw::TheAppProfile().WriteProfileInt("View", "AutoResize", ButtonChecked(this, id));
        }
        m_pPort->SetZoom(-1, 0);
        // The check boxes and the page's zoom controls depend on m_nWindowSizeFixed and are loaded
        // again.
        UpdateData(FALSE);
        if (view->m_pRelatedPort)
            view->m_pRelatedPort->SetZoom(-1, 0);
        view->SendOnResize();
        return TRUE;
    case IDC_VIEW2D_GO:
        OnGo();
        return TRUE;
    case IDC_VIEW2D_BOUNCE:
        // m_nDirection is kept, so bouncing resumes in the direction it last had.
        m_bBounce = ButtonChecked(this, id);
        ShowFace(this, id, m_bBounce ? kBounceDown : kBounceUp);
        return TRUE;
    default:
        return CViewPanel::OnCommand(wParam, lParam);
    }
}

void CView2D::OnGo()
{
    // A running timer is always ended first, so calling this again is enough to apply a new speed.
    if (m_nTimer) {
        KillTimer(m_nTimer);
        m_nTimer = 0;
    }
    if (!m_hWnd)
        return;
    const int go = ButtonChecked(this, IDC_VIEW2D_GO);
    ShowFace(this, IDC_VIEW2D_GO, go ? kGoDown : kGoUp);
    if (!go)
        return;
    // Milliseconds per step: speed 5 gives 200, speed 25 gives 40.
    m_nPeriod = 1000u / static_cast<UINT>(std::max(m_nSpeed, 1));
    m_nTimer = SetTimer(1, m_nPeriod, nullptr);
}

int CView2D::AnimationAxis()
{
    CComboBox* list = m_animateAxis.m_hWnd ? &m_animateAxis : nullptr;
    const int sel = list ? list->GetCurSel() : CB_ERR;
    return sel == CB_ERR ? -1 : static_cast<int>(list->GetItemData(sel));
}

void CView2D::Step()
{
    const int axis = AnimationAxis();
    // Also catches the -1 of an empty selection.
    if (axis < 2 || axis > 5)
        return;
    CLumwiseView* view = m_pPort->m_pView;
    const int size = m_pPort->m_pDoc->m_aSize[axis];
    if (size < 1)
        return;
    int c = view->m_current[axis];
    if (m_bBounce) {
        c += m_nDirection;
        // The turn takes a step of its own, so the end samples show twice: three samples run 0, 1,
        // 2, 2, 1, 0, 0, 1. A single sample stays at 0.
        if (c < 0) {
            m_nDirection = 1;
            c = 0;
        } else if (c >= size) {
            m_nDirection = -1;
            c = size - 1;
        }
    } else {
        // Wraps at the end: three samples run 0, 1, 2, 0.
        c = (c + 1) % size;
    }
    m_pPort->SetPosition(axis, c, TRUE, -1);
    // Paints this step now, so that it is seen before the next tick moves on.
    if (view->m_hWnd)
        view->UpdateWindow();
}

void CView2D::OnTimer(UINT_PTR)
{
    Step();
}

void CView2D::OnHScroll(UINT code, UINT position, CScrollBar* bar)
{
    // Only the speed slider is handled here; other scroll bars go to the base class.
    if (!bar || bar->GetDlgCtrlID() != IDC_VIEW2D_SPEED) {
        CDialog::OnHScroll(code, position, bar);
        return;
    }
    // The end of a drag needs no work, as TB_THUMBTRACK has already applied the position.
    if (code == TB_THUMBPOSITION)
        return;
    int speed = static_cast<int>(SendDlgItemMessage(IDC_VIEW2D_SPEED, TBM_GETPOS));
    switch (code) {
    case TB_THUMBTRACK:
        speed = static_cast<int>(position);
        break;
    case TB_LINEUP:
        speed -= 1;
        break;
    case TB_LINEDOWN:
        speed += 1;
        break;
    case TB_PAGEUP:
        speed -= 5;
        break;
    case TB_PAGEDOWN:
        speed += 5;
        break;
    case TB_TOP:
        speed = 1;
        break;
    case TB_BOTTOM:
        speed = 25;
        break;
    default:
        break;
    }
    // The same limits as the slider's range.
    m_nSpeed = std::clamp(speed, 1, 25);
    // Restarts the timer with the new period if GO is pressed; the reload after it moves the
    // slider to m_nSpeed.
    OnGo();
    UpdateData(FALSE);
}

void CView2D::OnDestroy()
{
    // The timer is ended while its window still exists.
    if (m_nTimer) {
        KillTimer(m_nTimer);
        m_nTimer = 0;
    }
    CDialog::OnDestroy();
}
