// The document-bound property page.

#include "BufRefPropPage.h"

#include "IdsDoc.h"

#include "mfc/CPropertySheet.h"
#include "mfc/CView.h"
#include "win32/hooks.h"

IMPLEMENT_DYNCREATE(CLwBufRefPropPage, CLwPropPage)

BEGIN_MESSAGE_MAP(CLwBufRefPropPage, CLwPropPage)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_TIMER()
END_MESSAGE_MAP()

CLwBufRefPropPage::CLwBufRefPropPage() : CLwBufRefPropPage(0, nullptr)
{
}

CLwBufRefPropPage::CLwBufRefPropPage(UINT nIDTemplate, HINSTANCE hResModule)
    : CLwPropPage(nIDTemplate, hResModule, TRUE), m_bufRef(this, 1)
{
    // The sheet does not delete these pages: their document or their owner does.
    m_bDeleteWithSheet = FALSE;
}

CLwBufRefPropPage::~CLwBufRefPropPage()
{
    m_bufRef.Detach();
}

void CLwBufRefPropPage::Bind(CView* view)
{
    if (view == m_pView)
        return;
    m_pView = view;
    if (view && view == lw::ActiveImageView()) {
        if (auto f = lw::CheckedHook(lw::GetLumcoreViewHooks().insertPage, "LumcoreViewHooks::insertPage"))
            f(this, 1);
    }
}

void CLwBufRefPropPage::Attach(CLumwiseDoc* doc)
{
    m_bufRef.Attach(doc);
    if (!doc)
        return;
    CView* view = doc->m_pActiveView ? doc->m_pActiveView : doc->GetFirstView();
    Bind(view);
}

void CLwBufRefPropPage::Attach(CView* view)
{
    m_bufRef.Attach(view ? dynamic_cast<CLumwiseDoc*>(view->GetDocument()) : nullptr);
    Bind(view);
}

void CLwBufRefPropPage::Detach()
{
    m_bufRef.Detach();
    // The document's views may go with it; a later view at the same address is a new one.
    m_pView = nullptr;
}

void CLwBufRefPropPage::OnActivateView(void*, CLumwiseDoc* doc, int activate, int first)
{
    if (activate && first && doc && doc == m_bufRef.m_pDoc) {
        if (auto f = lw::CheckedHook(lw::GetLumcoreViewHooks().addPage, "LumcoreViewHooks::addPage"))
            f(this);
    }
}

void CLwBufRefPropPage::OnDestroyBuf(void* item, CLumwiseDoc*)
{
    if (item != &m_bufRef)
        return;
    if (m_hWnd) {
        auto* sheet = dynamic_cast<CPropertySheet*>(GetParent());
        if (sheet && sheet->GetActivePage() == this && sheet->GetPageCount() > 1)
            sheet->SetActivePage(sheet->GetPage(0) == this ? 1 : 0);
    }
    if (auto f = lw::CheckedHook(lw::GetLumcoreViewHooks().removePage, "LumcoreViewHooks::removePage"))
        f(this);
    // The link leaves the document with the page (the list touches no item it no longer holds).
    delete this;
}

void CLwBufRefPropPage::PostNcDestroy()
{
    CLwPropPage::PostNcDestroy();
    if (m_bDeleteWithSheet)
        delete this;
}
