#pragma once
// CView, a window that shows a document, and CCreateContext, what frame creation hands down to the
// views it makes.
//
// A view joins its document at WM_CREATE (the CCreateContext in lpCreateParams names it), draws in
// OnDraw on WM_PAINT, hears changes through OnUpdate, and is deleted after its window is gone
// (PostNcDestroy), leaving its document then.
//
// THREAD-SAFETY: views live on the GUI thread.

#include "gdi/CDC.h"
#include "mfc/CDocument.h"
#include "mfc/CWnd.h"
#include "mfc/ui_export.h"

class CDocTemplate;
class CFrameWnd;
class CPrintInfo;
class CView;
struct CRuntimeClass;

struct CCreateContext {
    CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
    CDocTemplate* m_pNewDocTemplate = nullptr;
    CView* m_pLastView = nullptr;
    CFrameWnd* m_pCurrentFrame = nullptr;
};

class QZMFCUI_API CView : public CWnd
{
    DECLARE_DYNAMIC(CView)
  public:
    CDocument* GetDocument() const { return m_pDocument; }

    // The view's own map, then its document's.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    // Whether the object is part of the selection; the default says no.
    virtual BOOL IsSelected(const CObject* pDocItem) const;
    // Called before OnDraw with the DC it will draw into.
    virtual void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr);
    // Called once after the frame was made (WM_INITIALUPDATE); the default calls OnUpdate(null, 0, null).
    virtual void OnInitialUpdate();
    // The framework's view class when none is given; the view clips its siblings.
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

  protected:
    CView();
    // Leaves the document.
    ~CView() override;

    virtual void OnDraw(CDC* pDC) = 0;
    // The document changed (UpdateAllViews); the default invalidates the whole view.
    virtual void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint);
    // The frame makes the view active or inactive; an activated view takes the focus when its
    // top-level window is active.
    virtual void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView);
    virtual void OnActivateFrame(UINT nState, CFrameWnd* pFrameWnd);
    // Views are made with new and die with their window.
    void PostNcDestroy() override;

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg LRESULT OnInitialUpdateMessage(WPARAM, LPARAM);

    CDocument* m_pDocument;

    DECLARE_MESSAGE_MAP()

    friend class CDocument;
    friend class CDocTemplate;
    friend class CFrameWnd;
    friend class CMDIChildWnd;
    friend class CMDIFrameWnd;
    friend class CSplitterWnd;
};
