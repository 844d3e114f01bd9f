// CPrintDialog on Qt's print dialog, CPrintInfo, and printer DCs on QPrinter.

#include "PrintInternal.h"
#include "WindowTable.h"
#include "mfc/CWinApp.h"
#include "mfc/debug.h"
#include "mfc/qt_bridge.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtPrintSupport/QPageSetupDialog>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinterInfo>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

namespace
{

// The process's print settings and the last printer confirmed with OK. GUI thread only.
struct Choice {
    bool toFile = false;
    QString printerName;
    QString fileName;
    QPageLayout layout;
    int copies = 1;
    bool collate = false;
    QPrinter::ColorMode colorMode = QPrinter::Color;
};

// Process-wide state behind the free functions below; NewPrinter reads it to set up each printer,
// and DoModal reads it to decide whether to show a dialog.
struct Settings {
    // Non-empty means output goes to this PDF file and DoModal shows no Qt dialog. It outranks the
    // remembered choice.
    std::string printFile;
    int dpi = 300;
    lw::PrintDialogHandler handler = nullptr;
    void* handlerContext = nullptr;
    // Empty until a DoModal ends with OK while no print file is set.
    std::optional<Choice> last;
    Settings()
    {
        // getenv returns null for an unset variable, and a std::string must not be assigned from
        // null.
        if (const char* env = std::getenv("QZ_PRINT_FILE"))
            printFile = env;
    }
};

Settings& TheSettings()
{
    // Built on the first call, so the environment variable is read once, and a later change to it
    // goes unseen.
    static Settings s;
    return s;
}

void Remember(const QPrinter& p)
{
    // Values are copied out instead of keeping the printer, so later changes to that QPrinter do
    // not alter what the next one starts from.
    Choice c;
    c.toFile = p.outputFormat() == QPrinter::PdfFormat;
    c.printerName = p.printerName();
    c.fileName = p.outputFileName();
    c.layout = p.pageLayout();
    c.copies = p.copyCount();
    c.collate = p.collateCopies();
    c.colorMode = p.colorMode();
    TheSettings().last = c;
}

void ToFile(QPrinter& p, const QString& file)
{
    // The format is set explicitly because QPrinter infers PDF only from a .pdf suffix; a name
    // such as "out.prn" still gives a PDF.
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(file);
}

std::shared_ptr<QPrinter> NewPrinter()
{
    // Three sources in order of precedence: the print file, the last confirmed choice, then
    // whatever Qt picks by default.
    Settings& s = TheSettings();
    auto p = std::make_shared<QPrinter>(QPrinter::HighResolution);
    if (!s.printFile.empty()) {
        // With a print file only the paper layout carries over; the remembered copies, collation
        // and color mode are not applied.
        if (s.last)
            p->setPageLayout(s.last->layout);
        ToFile(*p, QString::fromStdString(s.printFile));
    } else if (s.last) {
        if (s.last->toFile) {
            ToFile(*p, s.last->fileName);
        } else {
            p->setPrinterName(s.last->printerName);
            if (!p->isValid()) {
                TRACE("The printer %s is gone; printing to a PDF file\n",
                      s.last->printerName.toUtf8().constData());
                ToFile(*p, QString());
            }
        }
        p->setPageLayout(s.last->layout);
        p->setCopyCount(s.last->copies);
        p->setCollateCopies(s.last->collate);
        p->setColorMode(s.last->colorMode);
    } else if (QPrinterInfo::availablePrinterNames().isEmpty() || !p->isValid()) {
        ToFile(*p, QString());
    }
    // Replaces the resolution that HighResolution mode picked, whichever branch ran. PageOfPrinter
    // measures in device pixels, so page sizes follow from this value.
    p->setResolution(lw::GetPrintResolution());
    return p;
}

// "<name>.pdf" in the documents folder (else the home folder), numbered past existing files.
QString FreshPdfPath(const char* docName)
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = QDir::homePath();
    // fromUtf8 turns a null name into an empty string, which gets the fallback name below.
    QString base = QString::fromUtf8(docName).trimmed();
    for (QChar& c : base) {
        // A slash would be taken as a folder separator, so "a/b" becomes "a_b".
        if (c == QLatin1Char('/') || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    // An empty name becomes "Printout". A leading dot would make a hidden file on Unix, so ".x"
    // becomes "Printout.x".
    if (base.isEmpty() || base.startsWith(QLatin1Char('.')))
        base.prepend(QStringLiteral("Printout"));
    QString path = QDir(dir).filePath(base + QStringLiteral(".pdf"));
    // If "Report.pdf" exists, "Report (2).pdf" is tried, then "Report (3).pdf", until a free name
    // turns up.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(dir).filePath(QStringLiteral("%1 (%2).pdf").arg(base).arg(n));
    return path;
}

// Sends finished page images to a QPrinter through a QPainter. The calls run BeginDocument,
// AddPage for each page, then EndDocument or AbortDocument. m_painter is set exactly while a
// document is open, and the other methods test it to reject calls outside one.
class PrinterSink : public lw::PageSink
{
  public:
    PrinterSink(std::shared_ptr<QPrinter> printer, bool preview)
        : m_printer(std::move(printer)), m_preview(preview)
    {
    }

    bool BeginDocument(const char* name, const char* output) override
    {
        // A preview leaves the printer's output name and document name as they are.
        if (!m_preview) {
            // An explicit output path wins, even over a real printer. Otherwise only a PDF printer
            // without a file name gets a generated one.
            if (output)
                ToFile(*m_printer, QString::fromUtf8(output));
            else if (m_printer->outputFormat() == QPrinter::PdfFormat &&
                     m_printer->outputFileName().isEmpty())
                m_printer->setOutputFileName(FreshPdfPath(name));
            // Must be checked before the painter begins, because beginning creates the file.
            // AbortDocument relies on the answer to spare a file that was there before.
            m_newFile = m_printer->outputFormat() == QPrinter::PdfFormat &&
                        !QFileInfo::exists(m_printer->outputFileName());
            m_printer->setDocName(QString::fromUtf8(name));
        }
        m_painter = std::make_unique<QPainter>();
        if (!m_painter->begin(m_printer.get())) {
            TRACE("The printer %s does not take the document\n",
                  (m_printer->outputFormat() == QPrinter::PdfFormat ? m_printer->outputFileName()
                                                                    : m_printer->printerName())
                      .toUtf8()
                      .constData());
            // Dropping the painter marks the document as not open, so later AddPage and
            // EndDocument calls return false.
            m_painter.reset();
            return false;
        }
        // Pages are pictures: no JPEG in PDF files.
        m_painter->setRenderHint(QPainter::LosslessImageRendering);
        m_firstPage = true;
        return true;
    }

    bool AddPage(const QImage& page) override
    {
        if (!m_painter)
            return false;
        // QPainter::begin has already opened the first sheet, so newPage is called only from the
        // second page on: three pages mean two calls. Calling it for the first would put a blank
        // sheet in front.
        if (!m_firstPage && !m_printer->newPage())
            return false;
        m_firstPage = false;
        // The target rectangle has the image's own pixel size, so one image pixel covers one
        // device pixel. The image must therefore be rendered at the printer's resolution to come
        // out at the right size.
        m_painter->drawImage(QRect(QPoint(0, 0), page.size()), page);
        return true;
    }

    bool EndDocument() override
    {
        if (!m_painter)
            return false;
        // A document without pages prints nothing (the printer would give a blank sheet).
        if (m_firstPage) {
            // Still counts as success; a PDF file newly created by BeginDocument is removed along
            // the way.
            AbortDocument();
            return true;
        }
        const bool ok = m_painter->end();
        m_painter.reset();
        return ok;
    }

    void AbortDocument() override
    {
        if (!m_painter)
            return;
        // The abort comes before the painter ends, since ending it first would complete the job
        // normally.
        if (!m_preview)
            m_printer->abort();
        m_painter->end();
        m_painter.reset();
        // Only a file that did not exist before this document is deleted.
        if (m_newFile)
            QFile::remove(m_printer->outputFileName());
    }

  private:
    // Shared with the dialog, so the printer outlives the dialog for as long as a DC still holds
    // this sink.
    std::shared_ptr<QPrinter> m_printer;
    bool m_preview;
    // Stays false in a preview, so aborting one deletes no file.
    bool m_newFile = false;
    // True until a page has been drawn; it both skips the first newPage and tells EndDocument that
    // the document is empty.
    bool m_firstPage = true;
    // Declared after m_printer so that it is destroyed first: a painter must be gone before the
    // device it paints on.
    std::unique_ptr<QPainter> m_painter;
};

} // namespace

// --- The layer's own ------------------------------------------------------------------------------

std::shared_ptr<QPrinter> CPrintDialogAccess::Printer(CPrintDialog& dialog)
{
    // Created on first use and then kept, so the dialog, its DC and the name getters all work on
    // the same printer.
    if (!dialog.m_impl->printer)
        dialog.m_impl->printer = NewPrinter();
    return dialog.m_impl->printer;
}

lw::PrinterPage lw::ui::PageOfPrinter(QPrinter& printer)
{
    PrinterPage page;
    // Device pixels depend on the resolution, so set that first. Letter paper, 8.5 by 11 inches,
    // is 2550 by 3300 pixels at 300 dpi.
    page.paper = printer.paperRect(QPrinter::DevicePixel).toRect().size();
    page.printable = printer.pageRect(QPrinter::DevicePixel).toRect();
    page.dpiX = page.dpiY = printer.resolution();
    return page;
}

std::shared_ptr<lw::PageSink> lw::ui::MakePrinterSink(std::shared_ptr<QPrinter> printer, bool preview)
{
    return std::make_shared<PrinterSink>(std::move(printer), preview);
}

bool lw::ui::Headless()
{
    // These Qt platforms show no windows, so a modal dialog could never be answered there; DoModal
    // skips its Qt dialogs on them.
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

// --- Settings -------------------------------------------------------------------------------------

void lw::SetPrintFile(const char* path)
{
    // Null or an empty path ends printing to a fixed file, and the dialogs come back.
    TheSettings().printFile = path ? path : "";
}

CString lw::GetPrintFile()
{
    return CString(TheSettings().printFile.c_str());
}

void lw::SetPrintResolution(int dpi)
{
    // Out-of-range values are pulled to the nearest limit: 0 becomes 72 and 2400 becomes 1200. DCs
    // that already exist keep their resolution.
    TheSettings().dpi = std::clamp(dpi, 72, 1200);
}

int lw::GetPrintResolution()
{
    return TheSettings().dpi;
}

void lw::SetPrintDialogHandler(PrintDialogHandler handler, void* context)
{
    // A handler takes the place of the Qt dialogs, even when headless or with a print file set;
    // null restores them.
    TheSettings().handler = handler;
    TheSettings().handlerContext = context;
}

// --- CPrintDialog ---------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CPrintDialog, CDialog)

CPrintDialog::CPrintDialog(BOOL bPrintSetupOnly, DWORD dwFlags, CWnd* pParentWnd)
    : m_pd{}, m_impl(std::make_unique<Impl>())
{
    m_pParentWnd = pParentWnd;
    m_pd.lStructSize = sizeof(m_pd);
    m_pd.Flags = dwFlags | (bPrintSetupOnly ? PD_PRINTSETUP : 0);
    m_pd.nCopies = 1;
}

CPrintDialog::~CPrintDialog()
{
    // The dialog owns the DC in m_pd.hDC. A caller that wants to keep it must clear the field
    // before the dialog goes away.
    if (m_pd.hDC)
        ::DeleteDC(m_pd.hDC);
}

INT_PTR CPrintDialog::DoModal()
{
    // The answer comes from the handler, from the page setup dialog, from the print dialog, or is
    // plain OK when nothing can or should be asked. After OK all of these share the same ending,
    // which remembers the printer and creates the DC on request.
    std::shared_ptr<QPrinter> printer = CPrintDialogAccess::Printer(*this);
    Settings& s = TheSettings();
    INT_PTR answer = IDOK;
    // Qt's dialogs are widgets and need a QApplication; a bare QGuiApplication or no application
    // at all means no question is asked.
    const bool ask = s.printFile.empty() && !lw::ui::Headless() &&
                     qobject_cast<QApplication*>(QCoreApplication::instance());
    if (s.handler) {
        answer = s.handler(this, s.handlerContext);
    } else if (ask && (m_pd.Flags & PD_PRINTSETUP)) {
        HWND top = PreModal();
        QPageSetupDialog dialog(printer.get(), top ? lw::WidgetOfWindow(top) : nullptr);
        // The owner is disabled only if it was enabled, so that a window someone else had disabled
        // is not enabled afterwards.
        const bool disable = top && ::IsWindowEnabled(top);
        if (disable)
            ::EnableWindow(top, FALSE);
        answer = dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
        lw::ui::TakeQtMouseButtons();
        if (disable)
            ::EnableWindow(top, TRUE);
        PostModal();
    } else if (ask) {
        HWND top = PreModal();
        QPrintDialog dialog(printer.get(), top ? lw::WidgetOfWindow(top) : nullptr);
        QAbstractPrintDialog::PrintDialogOptions options = QAbstractPrintDialog::PrintShowPageSize;
        if (!(m_pd.Flags & PD_NOPAGENUMS))
            options |= QAbstractPrintDialog::PrintPageRange;
        if (!(m_pd.Flags & PD_NOSELECTION))
            options |= QAbstractPrintDialog::PrintSelection;
        if (!(m_pd.Flags & (PD_DISABLEPRINTTOFILE | PD_HIDEPRINTTOFILE)))
            options |= QAbstractPrintDialog::PrintToFile;
        // Current page is offered only when the caller set PD_CURRENTPAGE and did not forbid it.
        if (!(m_pd.Flags & PD_NOCURRENTPAGE) && (m_pd.Flags & PD_CURRENTPAGE))
            options |= QAbstractPrintDialog::PrintCurrentPage;
        options |= QAbstractPrintDialog::PrintCollateCopies;
        dialog.setOptions(options);
        // Guards against unset or reversed limits: 0 and 0 give 1 to 1, and 5 and 3 give 5 to 5.
        // This also keeps the clamps below valid, as they need a lower bound no greater than the
        // upper.
        const int minPage = std::max<int>(1, m_pd.nMinPage);
        const int maxPage = std::max<int>(minPage, m_pd.nMaxPage);
        dialog.setMinMax(minPage, maxPage);
        if (m_pd.Flags & PD_PAGENUMS) {
            dialog.setPrintRange(QAbstractPrintDialog::PageRange);
            // With limits 1 to 10, a preset range of 0 to 65535 shows as 1 to 10.
            dialog.setFromTo(std::clamp<int>(m_pd.nFromPage, minPage, maxPage),
                             std::clamp<int>(m_pd.nToPage, minPage, maxPage));
        } else if (m_pd.Flags & PD_SELECTION) {
            dialog.setPrintRange(QAbstractPrintDialog::Selection);
        }
        const bool disable = top && ::IsWindowEnabled(top);
        if (disable)
            ::EnableWindow(top, FALSE);
        const int result = dialog.exec();
        lw::ui::TakeQtMouseButtons();
        if (disable)
            ::EnableWindow(top, TRUE);
        PostModal();
        answer = result == QDialog::Accepted ? IDOK : IDCANCEL;
        if (answer == IDOK) {
            // All pages has no flag bit of its own (PD_ALLPAGES is 0), so it is expressed by
            // clearing the other three; the switch then sets at most one.
            m_pd.Flags &= ~(PD_PAGENUMS | PD_SELECTION | PD_CURRENTPAGE);
            switch (dialog.printRange()) {
            case QAbstractPrintDialog::PageRange:
                m_pd.Flags |= PD_PAGENUMS;
                m_pd.nFromPage = static_cast<WORD>(dialog.fromPage());
                m_pd.nToPage = static_cast<WORD>(dialog.toPage());
                break;
            case QAbstractPrintDialog::Selection:
                m_pd.Flags |= PD_SELECTION;
                break;
            case QAbstractPrintDialog::CurrentPage:
                m_pd.Flags |= PD_CURRENTPAGE;
                break;
            default:
                break;
            }
            if (printer->collateCopies())
                m_pd.Flags |= PD_COLLATE;
            else
                m_pd.Flags &= ~PD_COLLATE;
        }
    }
    // Any handler result other than IDOK counts as cancel. Returning here leaves the remembered
    // choice untouched.
    if (answer != IDOK)
        return IDCANCEL;
    // Copies are the printer's (PD_USEDEVMODECOPIES): the printout is made once.
    m_pd.nCopies = 1;
    // With a print file set, the printer points at that file; remembering it would keep sending
    // output there after the setting is cleared.
    if (s.printFile.empty())
        Remember(*printer);
    // A failed DC turns OK into cancel, although the choice has been remembered by then.
    if ((m_pd.Flags & PD_RETURNDC) && !CreatePrinterDC())
        return IDCANCEL;
    return IDOK;
}

BOOL CPrintDialog::GetDefaults()
{
    // Replaces any earlier printer without asking. A DC made before keeps the old one alive
    // through its sink.
    m_impl->printer = NewPrinter();
    if (!(m_pd.Flags & PD_RETURNDC))
        return TRUE;
    return CreatePrinterDC() != nullptr;
}

HDC CPrintDialog::CreatePrinterDC()
{
    std::shared_ptr<QPrinter> printer = CPrintDialogAccess::Printer(*this);
    // The dialog holds one DC at a time, so the previous one is released first.
    if (m_pd.hDC) {
        ::DeleteDC(m_pd.hDC);
        m_pd.hDC = nullptr;
    }
    // The setting may have changed since the printer was made. This must precede PageOfPrinter,
    // whose pixel sizes depend on it.
    printer->setResolution(lw::GetPrintResolution());
    m_pd.hDC = lw::CreatePrinterDC(lw::ui::PageOfPrinter(*printer), lw::ui::MakePrinterSink(printer, false));
    return m_pd.hDC;
}

CString CPrintDialog::GetDeviceName() const
{
    // Reads the printer without creating one, so the name is empty until DoModal, GetDefaults or
    // CreatePrinterDC has run.
    const QPrinter* p = m_impl->printer.get();
    if (!p)
        return CString();
    return p->outputFormat() == QPrinter::PdfFormat ? CString("PDF")
                                                    : CString(p->printerName().toUtf8().constData());
}

CString CPrintDialog::GetDriverName() const
{
    const QPrinter* p = m_impl->printer.get();
    if (!p)
        return CString();
    return p->outputFormat() == QPrinter::PdfFormat ? CString("PDF") : CString("CUPS");
}

CString CPrintDialog::GetPortName() const
{
    const QPrinter* p = m_impl->printer.get();
    if (!p)
        return CString();
    // For PDF output this is the file path, which can stay empty until BeginDocument picks a name.
    return CString((p->outputFormat() == QPrinter::PdfFormat ? p->outputFileName() : p->printerName())
                       .toUtf8()
                       .constData());
}

// --- CWinApp ------------------------------------------------------------------------------------

void CWinApp::OnFilePrintSetup()
{
    // The local dialog is discarded; its effect lasts through the remembered choice, which the
    // next new printer starts from.
    CPrintDialog dialog(TRUE);
    dialog.DoModal();
}

// --- CPrintInfo -----------------------------------------------------------------------------------

CPrintInfo::CPrintInfo()
    : m_pPD(new CPrintDialog(FALSE, PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOSELECTION)), m_bDocObject(FALSE),
      m_bDirect(FALSE), m_bPreview(FALSE), m_bContinuePrinting(TRUE), m_nCurPage(1), m_nNumPreviewPages(1),
      m_strPageDesc("Page %u\nPages %u-%u\n"), m_lpUserData(nullptr)
{
    // Starts with the widest range a WORD can hold, until the caller narrows it.
    SetMinPage(1);
    SetMaxPage(0xFFFF);
    m_pPD->m_pd.nFromPage = 1;
    m_pPD->m_pd.nToPage = 0xFFFF;
}

CPrintInfo::~CPrintInfo()
{
    delete m_pPD;
}

void CPrintInfo::SetMinPage(UINT nMinPage)
{
    // Capped before the cast, because 70000 would otherwise wrap around to 4464 instead of
    // becoming 65535.
    m_pPD->m_pd.nMinPage = static_cast<WORD>(std::min<UINT>(nMinPage, 0xFFFF));
}

void CPrintInfo::SetMaxPage(UINT nMaxPage)
{
    m_pPD->m_pd.nMaxPage = static_cast<WORD>(std::min<UINT>(nMaxPage, 0xFFFF));
}

UINT CPrintInfo::GetMinPage() const
{
    return m_pPD->m_pd.nMinPage;
}

UINT CPrintInfo::GetMaxPage() const
{
    return m_pPD->m_pd.nMaxPage;
}

UINT CPrintInfo::GetFromPage() const
{
    if (!m_pPD->PrintRange())
        return GetMinPage();
    // The upper bound is raised to the minimum when the limits are reversed, as std::clamp is
    // undefined otherwise: from 9 with limits 5 and 3 gives 5.
    return std::clamp<UINT>(m_pPD->m_pd.nFromPage, GetMinPage(), std::max(GetMinPage(), GetMaxPage()));
}

UINT CPrintInfo::GetToPage() const
{
    if (!m_pPD->PrintRange())
        return GetMaxPage();
    // A stored end of 65535 with a maximum of 12 gives 12.
    return std::clamp<UINT>(m_pPD->m_pd.nToPage, GetMinPage(), std::max(GetMinPage(), GetMaxPage()));
}
