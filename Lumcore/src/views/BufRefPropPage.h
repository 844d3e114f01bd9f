#pragma once
// CLwBufRefPropPage: the base of the tool pages that work on one document. A property page that
// is also an observer of its document: it stands in the views' shared properties sheet while a
// view of its document is active, in front of the view's own pages, and deletes itself when its
// document's buffer goes away.
//
// THREAD-SAFETY: user-interface thread only.

#include "BufRef.h"
#include "LumcoreExport.h"
#include "VkPropPage.h"

class CView;

class LUMCORE_API CLwBufRefPropPage : public CLwPropPage, public CCompilation
{
    DECLARE_DYNCREATE(CLwBufRefPropPage)
  public:
    CLwBufRefPropPage();
    CLwBufRefPropPage(UINT nIDTemplate, HINSTANCE hResModule);
    ~CLwBufRefPropPage() override;

    // Binds the page to the document and its active (else first) view; a newly bound view that is
    // the application's active one gets the page at position 1 of the shared sheet.
    void Attach(CLumwiseDoc* doc);
    void Attach(CView* view);
    // The link leaves the document and forgets its view (the views may go with the document).
    void Detach();

    void OnDestroyBuf(void* item, CLumwiseDoc* doc) override;
    void OnActivateView(void* item, CLumwiseDoc* doc, int activate, int first) override;

    CBufRefItem m_bufRef;
    CView* m_pView = nullptr;

  protected:
    void PostNcDestroy() override;
    DECLARE_MESSAGE_MAP()

  private:
    void Bind(CView* view);
};
