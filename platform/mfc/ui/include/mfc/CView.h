#pragma once
// CView, a window that shows a document, and CCreateContext, what frame creation hands down to the
// views it makes.
//
// A view joins its document at WM_CREATE (the CCreateContext in lpCreateParams names it), draws in
// OnDraw on WM_PAINT, hears changes through OnUpdate, and is deleted after its window is gone
// (PostNcDestroy), leaving its document then.
//
// Printing: the commands ID_FILE_PRINT, ID_FILE_PRINT_DIRECT and ID_FILE_PRINT_PREVIEW run the
// framework's flow: OnPreparePrinting (which calls DoPreparePrinting: the print dialog, or the
// default printer when printing directly or for the preview), then on its printer DC
// OnBeginPrinting, StartDoc, for each page OnPrepareDC (which may end the printout) and OnPrint
// between StartPage and EndPage, EndDoc (AbortDoc after a failure) and OnEndPrinting. The preview
// draws the same pages into Qt's print preview in a window of its own, which goes when it is closed
// or the view goes.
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

// The framework's command ids of printing.
#ifndef ID_FILE_PRINT
#define ID_FILE_PAGE_SETUP 0xE105
#define ID_FILE_PRINT_SETUP 0xE106
#define ID_FILE_PRINT 0xE107
#define ID_FILE_PRINT_DIRECT 0xE108
#define ID_FILE_PRINT_PREVIEW 0xE109
#endif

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
    // Called before OnDraw with the DC it will draw into, and before each page of a printout; the
    // default ends a printout of unknown length (maximum page 0xFFFF) after its first page.
    virtual void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr);

    // Printing. The default preparation is DoPreparePrinting; FALSE ends the printout there.
    virtual BOOL OnPreparePrinting(CPrintInfo* pInfo);
    // Before StartDoc; the default does nothing.
    virtual void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo);
    // One page, inside StartPage/EndPage, pInfo->m_rectDraw set to the printable area; the default
    // draws the view (OnDraw).
    virtual void OnPrint(CDC* pDC, CPrintInfo* pInfo);
    // After EndDoc or AbortDoc (also when the printout failed); the default does nothing.
    virtual void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo);
    // Shows the print dialog, or for a direct printout or a preview takes the default printer, and
    // leaves the printer DC in pInfo->m_pPD->m_pd.hDC. FALSE when the user cancelled or no printer
    // DC could be made.
    BOOL DoPreparePrinting(CPrintInfo* pInfo);
    // ID_FILE_PRINT, ID_FILE_PRINT_DIRECT (no dialog).
    afx_msg void OnFilePrint();
    // ID_FILE_PRINT_PREVIEW.
    afx_msg void OnFilePrintPreview();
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
    // A press in the view: it becomes its frame's active view and takes the focus.
    afx_msg int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message);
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
