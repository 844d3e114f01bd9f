#pragma once
// Inside the window layer: the printer behind a print dialog, the sink that puts a printer DC's
// pages on a QPrinter, the page loop of the print flow, and the print previews of views.

#include "gdi/qt_bridge.h"
#include "mfc/CPrintDialog.h"
#include "mfc/CPrintInfo.h"

#include <QtPrintSupport/QPrinter>

#include <memory>

class CView;

struct CPrintDialog::Impl {
    std::shared_ptr<QPrinter> printer;
};

class CPrintDialogAccess
{
  public:
    // The dialog's printer, made from the process's last choice when it has none yet.
    static std::shared_ptr<QPrinter> Printer(CPrintDialog& dialog);
};

namespace lw::ui
{

// The page of a printer in its device pixels.
PrinterPage PageOfPrinter(QPrinter& printer);
// Pages onto the printer. A preview's printer is drawn on as it is; a printout's takes the output
// file of the document, or a new PDF file when it prints to a file that has no name yet.
std::shared_ptr<PageSink> MakePrinterSink(std::shared_ptr<QPrinter> printer, bool preview);
// Whether nobody can answer a dialog (platforms "offscreen" and "minimal").
bool Headless();

// The framework's page loop on a printer DC: StartDoc, OnBeginPrinting, the pages, OnEndPrinting,
// EndDoc (AbortDoc when a page failed). FALSE when the document could not be started or a page
// failed.
BOOL PrintPages(CView* view, CDC& dc, CPrintInfo& info);
// Opens the print preview of the view (its OnPreparePrinting ran with m_bPreview); the preview
// owns the information from then on. FALSE when it could not be made.
BOOL OpenPrintPreview(CView* view, std::unique_ptr<CPrintInfo> info);
// Destroys the view's print previews (when the view goes).
void ClosePrintPreviews(CView* view);
// The view's open preview window, or null.
HWND PrintPreviewOf(const CView* view);

} // namespace lw::ui
