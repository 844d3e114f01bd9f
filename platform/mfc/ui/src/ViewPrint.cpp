// CView's print flow and its print preview.

#include "PrintInternal.h"
#include "mfc/CView.h"
#include "mfc/CWinApp.h"
#include "mfc/debug.h"
#include "mfc/qt_bridge.h"

#include <QtGui/QAction>
#include <QtPrintSupport/QPrintPreviewWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QVBoxLayout>

#include <unordered_map>

namespace
{

// Runs a view's printing, both to a printer and into a preview window. OnFilePrint and
// OnFilePrintPreview fill a CPrintInfo through OnPreparePrinting; then PrintPages drives the
// view's begin, prepare, print and end calls page by page on a DC. For a preview, a
// CPrintPreviewWnd hosts Qt's preview widget, and each paint request of that widget runs
// PrintPages again onto a DC whose output the widget shows. A static map from view to preview
// window lets ClosePrintPreviews and PrintPreviewOf find it, with at most one entry per view.
CString DocumentName(CView* view)
{
    if (CDocument* doc = view->GetDocument())
        return doc->GetTitle();
    CString text;
    if (view->m_hWnd)
        view->GetWindowText(text);
    return text;
}

void ReportFailure()
{
    AfxMessageBox("Failed to print.", MB_OK | MB_ICONEXCLAMATION);
}

// The preview window's face: it keeps the printer that its preview widget draws on until the widget
// is gone (the window may hand the face to Qt for a later deletion).
class PreviewFace : public QWidget
{
  public:
    explicit PreviewFace(std::shared_ptr<QPrinter> printer) : m_printer(std::move(printer))
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        bar = new QToolBar(this);
        preview = new QPrintPreviewWidget(m_printer.get(), this);
        layout->addWidget(bar);
        layout->addWidget(preview, 1);
    }
    // Deleted by hand because members go before QWidget deletes its children: otherwise the
    // printer could be released while the preview widget still points at it.
    ~PreviewFace() override { delete preview; }

    QToolBar* bar;
    QPrintPreviewWidget* preview;

  private:
    std::shared_ptr<QPrinter> m_printer;
};

// A top-level window of the layer showing a view's pages in Qt's print preview.
class CPrintPreviewWnd : public CWnd
{
  public:
    CPrintPreviewWnd(CView* view, std::unique_ptr<CPrintInfo> info) : m_pView(view), m_info(std::move(info))
    {
    }
    // Removes the map entry only if it is this window's own, as a window that never opened has
    // none and the entry may belong to another.
    ~CPrintPreviewWnd() override
    {
        auto it = Previews().find(m_pView);
        if (it != Previews().end() && it->second == this)
            Previews().erase(it);
    }

    static std::unordered_map<const CView*, CPrintPreviewWnd*>& Previews()
    {
        static std::unordered_map<const CView*, CPrintPreviewWnd*> previews;
        return previews;
    }

    BOOL Open()
    {
        m_printer = CPrintDialogAccess::Printer(*m_info->m_pPD);
        m_printer->setResolution(lw::GetPrintResolution());
        CWnd* top = m_pView->GetTopLevelParent();
        if (!CreateEx(0, AfxRegisterWndClass(0), "Print Preview", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 80, 60,
                      720, 860, top ? top->m_hWnd : nullptr, nullptr))
            return FALSE;
        Previews()[m_pView] = this;
        auto* face = new PreviewFace(m_printer);
        QToolBar* bar = face->bar;
        m_preview = face->preview;
        const HWND self = m_hWnd;
        const HWND viewWnd = m_pView->m_hWnd;
        // Windows are closed and commands sent through messages: the toolbar's button is inside its
        // own event when it triggers.
        QPrintPreviewWidget* preview = m_preview;
        // The buttons' lambdas carry window handles, not this or the view, because the face can
        // outlive both objects.
        QObject::connect(bar->addAction(QStringLiteral("Print...")), &QAction::triggered, face,
                         [self, viewWnd] {
                             ::PostMessageA(viewWnd, WM_COMMAND, ID_FILE_PRINT, 0);
                             ::PostMessageA(self, WM_CLOSE, 0, 0);
                         });
        QObject::connect(bar->addAction(QStringLiteral("Zoom In")), &QAction::triggered, preview,
                         [preview] { preview->zoomIn(); });
        QObject::connect(bar->addAction(QStringLiteral("Zoom Out")), &QAction::triggered, preview,
                         [preview] { preview->zoomOut(); });
        QObject::connect(bar->addAction(QStringLiteral("Close")), &QAction::triggered, face,
                         [self] { ::PostMessageA(self, WM_CLOSE, 0, 0); });
        // Unlike the buttons' lambdas this one uses this and has no context object, so Qt does not
        // end the connection with the window; WindowProc does that on WM_DESTROY.
        m_render = QObject::connect(m_preview, &QPrintPreviewWidget::paintRequested,
                                    [this](QPrinter* p) { Render(p); });
        lw::AttachNativeWidget(m_hWnd, face);
        m_preview->updatePreview();
        return TRUE;
    }

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_KEYDOWN && wParam == VK_ESCAPE) {
            PostMessage(WM_CLOSE);
            return 0;
        }
        // The face may be deleted later than this object, and a paint request after that would
        // call Render on a dead window.
        if (message == WM_DESTROY)
            QObject::disconnect(m_render);
        return CWnd::WindowProc(message, wParam, lParam);
    }
    void PostNcDestroy() override { delete this; }

  private:
    void Render(QPrinter* printer)
    {
        if (!m_pView)
            return;
        // The empty deleter only lends the printer: it is already owned through a shared pointer,
        // and a second owner would delete it twice.
        std::shared_ptr<QPrinter> target(printer, [](QPrinter*) {});
        HDC hdc = lw::CreatePrinterDC(lw::ui::PageOfPrinter(*printer), lw::ui::MakePrinterSink(target, true));
        if (!hdc)
            return;
        CDC dc;
        dc.Attach(hdc);
        // The same CPrintInfo serves each repaint, so what the last run left in the page and
        // continue fields is reset.
        m_info->m_nCurPage = 1;
        m_info->m_bContinuePrinting = TRUE;
        // Exceptions end here, because letting them pass through Qt's signal delivery is not
        // supported.
        try {
            if (!lw::ui::PrintPages(m_pView, dc, *m_info))
                TRACE("The print preview could not draw its pages\n");
        } catch (CException* e) {
            e->Delete();
            ReportFailure();
        } catch (...) {
            ReportFailure();
        }
    }

    CView* m_pView;
    std::unique_ptr<CPrintInfo> m_info;
    std::shared_ptr<QPrinter> m_printer;
    QPrintPreviewWidget* m_preview = nullptr;
    QMetaObject::Connection m_render;
};

} // namespace

// Returns TRUE when the whole job went through. OnEndPrinting pairs with OnBeginPrinting on
// success, on failure and for an exception thrown while the pages print, which is then passed on.
// A started job ends in EndDoc or, after a failure, in AbortDoc.
BOOL lw::ui::PrintPages(CView* view, CDC& dc, CPrintInfo& info)
{
    const CString name = DocumentName(view);
    DOCINFOA docInfo{};
    docInfo.cbSize = sizeof(docInfo);
    docInfo.lpszDocName = name;
    dc.m_bPrinting = TRUE;
    bool started = false;
    bool failed = false;
    view->OnBeginPrinting(&dc, &info);
    try {
        started = dc.StartDoc(&docInfo) > 0;
        failed = !started;
        const UINT last = info.GetToPage();
        // OnPrepareDC may end the run before a page starts, so stopping there leaves no half-open
        // page. For pages 2 to 4 the view gets three OnPrint calls, with m_nCurPage 2, 3 and 4, if
        // nothing stops it.
        for (info.m_nCurPage = info.GetFromPage(); !failed && info.m_nCurPage <= last; ++info.m_nCurPage) {
            view->OnPrepareDC(&dc, &info);
            if (!info.m_bContinuePrinting)
                break;
            if (dc.StartPage() <= 0) {
                failed = true;
                break;
            }
            // Set anew for each page after OnPrepareDC, as DPtoLP converts the device size with
            // the mapping the view has just chosen.
            info.m_rectDraw.SetRect(0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES));
            dc.DPtoLP(&info.m_rectDraw);
            view->OnPrint(&dc, &info);
            if (dc.EndPage() <= 0)
                failed = true;
        }
    } catch (...) {
        if (started)
            dc.AbortDoc();
        view->OnEndPrinting(&dc, &info);
        throw;
    }
    if (started) {
        if (failed)
            dc.AbortDoc();
        else
            failed = dc.EndDoc() <= 0;
    }
    view->OnEndPrinting(&dc, &info);
    return !failed;
}

BOOL lw::ui::OpenPrintPreview(CView* view, std::unique_ptr<CPrintInfo> info)
{
    ClosePrintPreviews(view);
    auto* preview = new CPrintPreviewWnd(view, std::move(info));
    if (!preview->Open()) {
        delete preview;
        return FALSE;
    }
    return TRUE;
}

void lw::ui::ClosePrintPreviews(CView* view)
{
    auto& previews = CPrintPreviewWnd::Previews();
    auto it = previews.find(view);
    // DestroyWindow ends with the object deleted and its entry erased, so the iterator is not used
    // again.
    if (it != previews.end())
        it->second->DestroyWindow();
}

HWND lw::ui::PrintPreviewOf(const CView* view)
{
    auto& previews = CPrintPreviewWnd::Previews();
    auto it = previews.find(view);
    return it != previews.end() ? it->second->m_hWnd : nullptr;
}

HWND lw::PrintPreviewWindowOf(const CView* view)
{
    return lw::ui::PrintPreviewOf(view);
}

// --- CView ----------------------------------------------------------------------------------------

BOOL CView::OnPreparePrinting(CPrintInfo* pInfo)
{
    return DoPreparePrinting(pInfo);
}

void CView::OnBeginPrinting(CDC*, CPrintInfo*)
{
}

void CView::OnPrint(CDC* pDC, CPrintInfo*)
{
    OnDraw(pDC);
}

void CView::OnEndPrinting(CDC*, CPrintInfo*)
{
}

BOOL CView::DoPreparePrinting(CPrintInfo* pInfo)
{
    if (!pInfo || !pInfo->m_pPD)
        return FALSE;
    CPrintDialog* dialog = pInfo->m_pPD;
    dialog->m_pd.Flags |= PD_RETURNDC;
    dialog->m_pd.Flags &= ~PD_RETURNIC;
    if (!dialog->m_pParentWnd)
        dialog->m_pParentWnd = this;
    // Preview and direct printing take the default printer without a dialog; a cancelled dialog
    // ends quietly, with no failure message.
    if (pInfo->m_bPreview || pInfo->m_bDirect) {
        if (!dialog->GetDefaults()) {
            ReportFailure();
            return FALSE;
        }
    } else if (dialog->DoModal() != IDOK) {
        return FALSE;
    }
    return dialog->m_pd.hDC != nullptr;
}

void CView::OnFilePrint()
{
    CPrintInfo info;
    const MSG* msg = GetCurrentMessage();
    // The direct command shares this handler, so the current message tells the two apart.
    if (msg && msg->message == WM_COMMAND && LOWORD(msg->wParam) == ID_FILE_PRINT_DIRECT)
        info.m_bDirect = TRUE;
    if (!OnPreparePrinting(&info))
        return;
    // A preparation that made no printer DC prints on the default printer.
    CPrintDialog* dialog = info.m_pPD;
    if (!dialog->m_pd.hDC) {
        dialog->m_pd.Flags |= PD_RETURNDC;
        if (!dialog->GetDefaults()) {
            ReportFailure();
            return;
        }
    }
    CDC dc;
    dc.Attach(dialog->m_pd.hDC);
    BOOL printed = FALSE;
    try {
        printed = lw::ui::PrintPages(this, dc, info);
    } catch (...) {
        // Detached on both ways out, or the local CDC would delete the handle that the dialog's
        // structure still holds.
        dc.Detach();
        throw;
    }
    dc.Detach();
    if (!printed)
        ReportFailure();
}

void CView::OnFilePrintPreview()
{
    // On the heap because the preview window takes it over and reuses it for later repaints.
    auto info = std::make_unique<CPrintInfo>();
    info->m_bPreview = TRUE;
    if (!OnPreparePrinting(info.get()))
        return;
    if (!lw::ui::OpenPrintPreview(this, std::move(info)))
        ReportFailure();
}
