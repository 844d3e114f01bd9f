#pragma once
// CPrintInfo, what the framework's print flow hands a view (CView::OnFilePrint,
// CView::OnFilePrintPreview): the print dialog with the page range, the page being printed, the
// rectangle to draw it in, and whether the printout is a preview or goes out without a dialog.
//
// THREAD-SAFETY: GUI thread only.

#include "mfc/CPrintDialog.h"
#include "mfc/CRect.h"
#include "mfc/CString.h"
#include "mfc/ui_export.h"

class QZMFCUI_API CPrintInfo
{
  public:
    // A print dialog of its own (pages 1 to 0xFFFF, all pages), the first page, printing on.
    CPrintInfo();
    // Deletes the dialog (and with it its printer DC).
    ~CPrintInfo();
    CPrintInfo(const CPrintInfo&) = delete;
    CPrintInfo& operator=(const CPrintInfo&) = delete;

    void SetMinPage(UINT nMinPage);
    void SetMaxPage(UINT nMaxPage);
    UINT GetMinPage() const;
    UINT GetMaxPage() const;
    // The range the user chose; all pages (minimum to maximum) unless the dialog gave page numbers.
    UINT GetFromPage() const;
    UINT GetToPage() const;

    CPrintDialog* m_pPD;
    BOOL m_bDocObject;
    BOOL m_bDirect;           // printed without the dialog (ID_FILE_PRINT_DIRECT)
    BOOL m_bPreview;          // drawn for the print preview
    BOOL m_bContinuePrinting; // OnPrepareDC clears it to end the printout before the page
    UINT m_nCurPage;          // the page being printed, from 1
    UINT m_nNumPreviewPages;  // the pages the preview shows at once (1 or 2)
    CString m_strPageDesc;    // formats of the preview's page number: "Page %u\nPages %u-%u\n"
    LPVOID m_lpUserData;      // the view's own
    CRect m_rectDraw;         // the page's printable area in logical units, set before OnPrint
};
