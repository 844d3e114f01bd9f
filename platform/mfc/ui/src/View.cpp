// CView.

#include "mfc/CView.h"

#include "PrintInternal.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CPaintDC.h"
#include "win32/hooks.h"

// Implements the view's window life and its link to a document. Creation registers the view with
// the document named in the create context, destruction closes its print preview and calls a hook,
// and the object deletes itself after the last message, so it must live on the heap. Commands go
// to the window first and then to the document. Painting and printing share OnPrepareDC and
// OnDraw; a mouse press leads through the frame to OnActivateView, which takes the focus.
IMPLEMENT_DYNAMIC(CView, CWnd)

BEGIN_MESSAGE_MAP(CView, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_MOUSEACTIVATE()
ON_MESSAGE(WM_INITIALUPDATE, &CView::OnInitialUpdateMessage)
ON_COMMAND(ID_FILE_PRINT, &CView::OnFilePrint)
ON_COMMAND(ID_FILE_PRINT_DIRECT, &CView::OnFilePrint)
ON_COMMAND(ID_FILE_PRINT_PREVIEW, &CView::OnFilePrintPreview)
END_MESSAGE_MAP()

CView::CView() : m_pDocument(nullptr)
{
}

CView::~CView()
{
    if (m_pDocument)
        m_pDocument->RemoveView(this);
}

BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return m_pDocument && m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CView::IsSelected(const CObject*) const
{
    return FALSE;
}

void CView::OnPrepareDC(CDC*, CPrintInfo* pInfo)
{
    // With no known last page (0xFFFF) only page 1 prints: at page 2 this becomes FALSE and
    // PrintPages stops.
    if (pInfo)
        pInfo->m_bContinuePrinting = pInfo->GetMaxPage() != 0xFFFF || pInfo->m_nCurPage == 1;
}

void CView::OnInitialUpdate()
{
    OnUpdate(nullptr, 0, nullptr);
}

LRESULT CView::OnInitialUpdateMessage(WPARAM, LPARAM)
{
    OnInitialUpdate();
    return 0;
}

BOOL CView::PreCreateWindow(CREATESTRUCT& cs)
{
    cs.style |= WS_CLIPSIBLINGS;
    return CWnd::PreCreateWindow(cs);
}

void CView::OnUpdate(CView*, LPARAM, CObject*)
{
    Invalidate(TRUE);
}

int CView::OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message)
{
    const int result = CWnd::OnMouseActivate(pDesktopWnd, nHitTest, message);
    if (result == MA_NOACTIVATE || result == MA_NOACTIVATEANDEAT)
        return result;
    // A press makes the view its frame's active view and gives it the focus.
    if (CFrameWnd* frame = GetParentFrame()) {
        const HWND focus = ::GetFocus();
        // A view that is already active only gets its focus back, unless the focus is on it or in
        // one of its children.
        if (frame->GetActiveView() != this)
            frame->SetActiveView(this);
        else if (focus != m_hWnd && !::IsChild(m_hWnd, focus))
            OnActivateView(TRUE, this, this);
    }
    return result;
}

void CView::OnActivateView(BOOL bActivate, CView* pActivateView, CView*)
{
    if (!bActivate || pActivateView != this || !m_hWnd)
        return;
    CWnd* top = GetTopLevelParent();
    // Focus is taken only inside the active top-level window, so activating a view does not pull
    // the focus from another one.
    if (top && ::GetActiveWindow() == top->m_hWnd)
        SetFocus();
}

void CView::OnActivateFrame(UINT, CFrameWnd*)
{
}

void CView::PostNcDestroy()
{
    delete this;
}

int CView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    auto* pContext = lpCreateStruct ? static_cast<CCreateContext*>(lpCreateStruct->lpCreateParams) : nullptr;
    if (pContext && pContext->m_pCurrentDoc)
        pContext->m_pCurrentDoc->AddView(this);
    return 0;
}

void CView::OnDestroy()
{
    // Previews go first, while the view they draw from still has its window.
    lw::ui::ClosePrintPreviews(this);
    if (auto viewDestroyed =
            lw::CheckedHook(lw::GetDocumentHooks().viewDestroyed, "DocumentHooks::viewDestroyed"))
        viewDestroyed(this);
    CWnd::OnDestroy();
}

void CView::OnPaint()
{
    CPaintDC dc(this);
    OnPrepareDC(&dc);
    OnDraw(&dc);
}
