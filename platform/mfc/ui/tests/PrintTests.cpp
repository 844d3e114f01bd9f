// The framework's print flow: printouts to a PDF file through the dialog's road without asking,
// the page range, a cancelled dialog, direct printing, OnPrint's default, and the print preview.

#include "UiTestUtil.h"

#include "TempDir.h"
#include "gdi/qt_bridge.h"
#include "mfc/CPrintInfo.h"
#include "mfc/CView.h"
#include "mfc/afxwin.h"
#include "mfc/qt_bridge.h"

#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtPrintSupport/QPageSetupDialog>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrintPreviewWidget>
#include <QtPrintSupport/QPrinterInfo>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace
{

class CTitledDoc : public CDocument
{
};

// Stands in for an application's view: the fields above the overrides steer the printout or keep
// what the framework passed in, and `log` holds the order of the calls. It's made with new and,
// like other MFC views, deletes itself when its window is destroyed.
class CPageView : public CView
{
  public:
    UINT pages = 3;
    bool usePreparation = true; // OnPreparePrinting calls DoPreparePrinting
    std::vector<std::string> log;
    std::vector<UINT> printed;
    CRect rectDraw;
    CSize paper;
    int dpi = 0;
    bool printing = false;
    bool stopAtOnce = false; // OnPrepareDC ends the printout before its first page

    BOOL OnPreparePrinting(CPrintInfo* pInfo) override
    {
        log.push_back(pInfo->m_bPreview  ? "prepare preview"
                      : pInfo->m_bDirect ? "prepare direct"
                                         : "prepare");
        // Set before DoPreparePrinting, so the print dialog already knows the last page;
        // DialogAnswer reads it back as `maxPage`.
        pInfo->SetMaxPage(pages);
        // A plain TRUE skips the dialog and leaves the printer DC to the framework, which then has
        // to take the default printer.
        return usePreparation ? DoPreparePrinting(pInfo) : TRUE;
    }
    void OnBeginPrinting(CDC* pDC, CPrintInfo*) override
    {
        log.push_back("begin");
        // In device pixels, so at 72 dots per inch these numbers can be compared with the PDF's
        // page size in points.
        paper = CSize(pDC->GetDeviceCaps(PHYSICALWIDTH), pDC->GetDeviceCaps(PHYSICALHEIGHT));
        dpi = pDC->GetDeviceCaps(LOGPIXELSX);
        printing = pDC->IsPrinting() != FALSE;
    }
    void OnPrint(CDC* pDC, CPrintInfo* pInfo) override
    {
        printed.push_back(pInfo->m_nCurPage);
        rectDraw = pInfo->m_rectDraw;
        // The base class calls OnDraw, which puts the red rectangle on the page.
        CView::OnPrint(pDC, pInfo);
    }
    void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo) override
    {
        // The base class sets m_bContinuePrinting itself, so it must run first or it would
        // overwrite the FALSE below. pInfo is null when the DC is prepared for the screen.
        CView::OnPrepareDC(pDC, pInfo);
        if (pInfo && stopAtOnce)
            pInfo->m_bContinuePrinting = FALSE;
    }
    void OnEndPrinting(CDC*, CPrintInfo*) override { log.push_back("end"); }
    void OnDraw(CDC* pDC) override { pDC->FillSolidRect(10, 10, 40, 20, RGB(255, 0, 0)); }
};

// Answers the print dialog and keeps what it saw.
struct DialogAnswer {
    INT_PTR answer = IDOK;
    int calls = 0;
    WORD maxPage = 0;
    DWORD flags = 0;
    WORD from = 0, to = 0; // a page range to choose, when from is set

    // The handler gets `this` as its context, so the object must stay in place while it's
    // registered. The destructor takes the handler out again, so no later dialog reaches a dead
    // object.
    DialogAnswer() { lw::SetPrintDialogHandler(&DialogAnswer::Handle, this); }
    ~DialogAnswer() { lw::SetPrintDialogHandler(nullptr, nullptr); }
    static INT_PTR Handle(CPrintDialog* dialog, void* self)
    {
        auto* a = static_cast<DialogAnswer*>(self);
        ++a->calls;
        a->maxPage = dialog->m_pd.nMaxPage;
        // Taken before PD_PAGENUMS is added below, so `flags` shows what the framework asked for
        // and not the answer given here.
        a->flags = dialog->m_pd.Flags;
        if (a->from) {
            dialog->m_pd.Flags |= PD_PAGENUMS;
            dialog->m_pd.nFromPage = a->from;
            dialog->m_pd.nToPage = a->to;
        }
        return a->answer;
    }
};

// The pages of a PDF file and the size of its first page in points.
struct PdfFacts {
    int pages = 0;
    int width = 0, height = 0;
    bool jpeg = false;
};

// Searches the raw bytes of the file and doesn't parse the PDF, so it finds only what is written
// there uncompressed. Without a matching MediaBox the width and height stay 0.
PdfFacts ReadPdf(const std::string& path)
{
    PdfFacts facts;
    const std::string text = lw::test::ReadFile(path);
    // The last character class keeps out /Type /Pages, the node of the page tree, which would
    // otherwise count as one more page.
    const std::regex page(R"(/Type\s*/Page[^s])");
    facts.pages = static_cast<int>(
        std::distance(std::sregex_iterator(text.begin(), text.end(), page), std::sregex_iterator()));
    // DCTDecode is the PDF filter for JPEG data.
    facts.jpeg = text.find("/DCTDecode") != std::string::npos;
    std::smatch box;
    const std::regex mediaBox(R"(/MediaBox\s*\[\s*0\s+0\s+([0-9.]+)\s+([0-9.]+)\s*\])");
    if (std::regex_search(text, box, mediaBox)) {
        facts.width = static_cast<int>(std::lround(std::stod(box[1])));
        facts.height = static_cast<int>(std::lround(std::stod(box[2])));
    }
    return facts;
}

class Printing : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        file = temp.file("printout.pdf");
        // The print file and the resolution are set outside the fixture and outlast it, so
        // TearDown puts both back for the tests that follow.
        lw::SetPrintFile(file.c_str());
        lw::SetPrintResolution(72);
        ASSERT_TRUE(
            parent.CreateEx(0, nullptr, "parent", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr));
        doc = new CTitledDoc;
        doc->SetTitle("Cells");
        view = new CPageView;
        CCreateContext context;
        // The view finds its document through the create context. The title given above later
        // names the PDF when no print file is set.
        context.m_pCurrentDoc = doc;
        ASSERT_TRUE(view->Create(nullptr, "view", WS_VISIBLE, CRect(0, 0, 100, 100), &parent, 1, &context));
    }
    void TearDown() override
    {
        // `view` is null when a test has destroyed it or SetUp stopped early.
        if (view && ::IsWindow(view->m_hWnd))
            view->DestroyWindow();
        parent.DestroyWindow();
        lw::SetPrintFile(nullptr);
        lw::SetPrintResolution(300);
    }
    bool Printed() const { return std::filesystem::exists(file); }

    lw::test::TempDir temp;
    std::string file;
    CWnd parent;
    CTitledDoc* doc = nullptr;
    CPageView* view = nullptr;
};

TEST_F(Printing, EveryPageGoesToTheFileInThePrintersPageSize)
{
    DialogAnswer dialog;
    // SendMessage returns when the command has been handled, so the log, the page list and the
    // file are complete on the next line.
    view->SendMessage(WM_COMMAND, ID_FILE_PRINT);
    EXPECT_EQ(dialog.calls, 1);
    EXPECT_EQ(dialog.maxPage, 3);
    EXPECT_TRUE(dialog.flags & PD_RETURNDC);
    EXPECT_EQ(view->log, (std::vector<std::string>{"prepare", "begin", "end"}));
    EXPECT_EQ(view->printed, (std::vector<UINT>{1, 2, 3}));
    EXPECT_TRUE(view->printing);
    EXPECT_EQ(view->dpi, 72);
    ASSERT_TRUE(Printed());
    const PdfFacts pdf = ReadPdf(file);
    EXPECT_EQ(pdf.pages, 3);
    // Pictures of microscope images are kept without loss.
    EXPECT_FALSE(pdf.jpeg);
    // At 72 dots per inch a device pixel is a point.
    EXPECT_EQ(pdf.width, view->paper.cx);
    EXPECT_EQ(pdf.height, view->paper.cy);
    // Two sizes of 0 would agree as well; this makes sure that a real paper size was read.
    EXPECT_GT(pdf.width, 500);
    EXPECT_FALSE(view->rectDraw.IsRectEmpty());
    EXPECT_EQ(view->rectDraw.TopLeft(), CPoint(0, 0));
}

TEST_F(Printing, TheRangeChosenInTheDialogIsPrinted)
{
    DialogAnswer dialog;
    dialog.from = 2;
    dialog.to = 3;
    view->SendMessage(WM_COMMAND, ID_FILE_PRINT);
    EXPECT_EQ(view->printed, (std::vector<UINT>{2, 3}));
    // Pages 2 to 3 are 3 - 2 + 1 = 2 pages in the file.
    EXPECT_EQ(ReadPdf(file).pages, 2);
}

TEST_F(Printing, ACancelledDialogPrintsNothing)
{
    DialogAnswer dialog;
    dialog.answer = IDCANCEL;
    view->SendMessage(WM_COMMAND, ID_FILE_PRINT);
    EXPECT_EQ(dialog.calls, 1);
    // Cancelling ends the flow within the preparation: OnBeginPrinting never ran, so OnEndPrinting
    // isn't called either.
    EXPECT_EQ(view->log, (std::vector<std::string>{"prepare"}));
    EXPECT_TRUE(view->printed.empty());
    EXPECT_FALSE(Printed());
}

TEST_F(Printing, DirectPrintingAsksNothing)
{
    DialogAnswer dialog;
    view->SendMessage(WM_COMMAND, ID_FILE_PRINT_DIRECT);
    // The view still calls DoPreparePrinting here, so it's the direct flag that keeps the dialog
    // away.
    EXPECT_EQ(dialog.calls, 0);
    EXPECT_EQ(view->log, (std::vector<std::string>{"prepare direct", "begin", "end"}));
    EXPECT_EQ(ReadPdf(file).pages, 3);
}

TEST_F(Printing, APrintoutOfUnknownLengthWithoutPreparationHasOnePageOnTheDefaultPrinter)
{
    DialogAnswer dialog;
    // 0xFFFF stands for an unknown last page. CView::OnPrepareDC then lets only page 1 go on,
    // unless a view overrides that, so the printout ends after one page.
    view->pages = 0xFFFF;
    view->usePreparation = false;
    view->SendMessage(WM_COMMAND, ID_FILE_PRINT);
    EXPECT_EQ(dialog.calls, 0);
    EXPECT_EQ(view->printed, (std::vector<UINT>{1}));
    EXPECT_EQ(ReadPdf(file).pages, 1);
}

TEST_F(Printing, APrintoutEndedBeforeItsFirstPageLeavesNoFile)
{
    DialogAnswer dialog;
    view->stopAtOnce = true;
    view->SendMessage(WM_COMMAND, ID_FILE_PRINT);
    // Begin and end stay paired although no page was printed, so a view can free in OnEndPrinting
    // what it made in OnBeginPrinting.
    EXPECT_EQ(view->log, (std::vector<std::string>{"prepare", "begin", "end"}));
    EXPECT_TRUE(view->printed.empty());
    EXPECT_FALSE(Printed());
}

TEST_F(Printing, WithoutPrintersThePrintoutIsANewPdfFileNamedAfterTheDocument)
{
    // With a printer installed, direct printing would go to it and not to a PDF file.
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        GTEST_SKIP() << "this system has printers";
    lw::SetPrintFile(nullptr);
    // Copied into a string, as setenv may invalidate the pointer from getenv.
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", temp.path().c_str(), 1);
    view->SendMessage(WM_COMMAND, ID_FILE_PRINT_DIRECT);
    // The same title again: the second printout must take a new name and leave the first file
    // alone.
    view->SendMessage(WM_COMMAND, ID_FILE_PRINT_DIRECT);
    setenv("HOME", home.c_str(), 1);
    EXPECT_EQ(ReadPdf(temp.file("Cells.pdf")).pages, 3);
    EXPECT_EQ(ReadPdf(temp.file("Cells (2).pdf")).pages, 3);
}

// Keeps the pages of a printer DC.
struct Pages : lw::PageSink {
    std::vector<QImage> pages;
    bool BeginDocument(const char*, const char*) override { return true; }
    bool AddPage(const QImage& page) override
    {
        // A deep copy, so the kept page doesn't change if the caller draws on its image again.
        pages.push_back(page.copy());
        return true;
    }
    bool EndDocument() override { return true; }
    void AbortDocument() override {}
};

TEST_F(Printing, OnPrintDrawsWhatOnDrawDraws)
{
    // Shared with the printer DC, so the test can still read the pages after the document has
    // ended.
    auto sink = std::make_shared<Pages>();
    lw::PrinterPage page;
    page.paper = QSize(300, 200);
    page.printable = QRect(0, 0, 300, 200);
    page.dpiX = page.dpiY = 72;
    CDC dc;
    ASSERT_TRUE(dc.Attach(lw::CreatePrinterDC(page, sink)));
    CPrintInfo info;
    ASSERT_GT(dc.StartDoc("Cells"), 0);
    ASSERT_GT(dc.StartPage(), 0);
    // Called by hand in the framework's order, the DC prepared before the page is drawn.
    view->OnPrepareDC(&dc, &info);
    view->OnPrint(&dc, &info);
    ASSERT_GT(dc.EndDoc(), 0);
    ASSERT_EQ(sink->pages.size(), 1u);
    const QImage& picture = sink->pages[0];
    // The mask drops the alpha byte. OnDraw fills 40 by 20 pixels from (10, 10), so (49, 29) is
    // the last red pixel, and (50, 30) and (9, 9) are the nearest white ones on the diagonal.
    EXPECT_EQ(picture.pixel(10, 10) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(picture.pixel(49, 29) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(picture.pixel(50, 30) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(picture.pixel(9, 9) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(PrintDialog, ShowsQtsDialogWhereThereIsADisplayAndTakesTheDefaultsWhereNot)
{
    lw::SetPrintFile(nullptr);
    lw::SetPrintResolution(72);
    const QString platform = QGuiApplication::platformName();
    // These Qt platforms show nothing to a user, so a modal dialog would never be answered;
    // DoModal has to return by itself.
    const bool headless = platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
    for (const bool setup : {false, true}) {
        CPrintDialog dialog(setup, PD_ALLPAGES | PD_RETURNDC);
        dialog.m_pd.nMinPage = 1;
        dialog.m_pd.nMaxPage = 4;
        if (headless) {
            EXPECT_EQ(dialog.DoModal(), IDOK) << setup;
            EXPECT_NE(dialog.GetPrinterDC(), nullptr) << setup;
            EXPECT_FALSE(dialog.GetDeviceName().IsEmpty()) << setup;
            continue;
        }
        // The user closes the dialog: the print dialog, or the page setup in the setup form.
        bool seen = false;
        // DoModal doesn't return until the dialog closes, so the closing is arranged beforehand
        // and runs in the dialog's own event loop. `seen` may be captured by reference as it's
        // still in scope then.
        QTimer::singleShot(200, [&seen, setup] {
            QWidget* shown = QApplication::activeModalWidget();
            const bool expected = setup ? qobject_cast<QPageSetupDialog*>(shown) != nullptr
                                        : qobject_cast<QPrintDialog*>(shown) != nullptr;
            // A dialog of the wrong kind is closed too; the test then fails on `seen` and doesn't
            // hang.
            if (auto* box = qobject_cast<QDialog*>(shown)) {
                seen = expected;
                box->reject();
            }
        });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL) << setup;
        EXPECT_TRUE(seen) << setup;
        EXPECT_EQ(dialog.GetPrinterDC(), nullptr) << setup;
    }
    lw::SetPrintResolution(300);
}

QPrintPreviewWidget* PreviewWidget(HWND preview)
{
    QWidget* face = lw::NativeWidgetOfWindow(preview);
    // Null both when the window has no native widget and when the widget holds no preview, so
    // callers check once.
    return face ? face->findChild<QPrintPreviewWidget*>() : nullptr;
}

TEST_F(Printing, ThePreviewShowsThePagesAndGoesWhenClosedOrWithTheView)
{
    DialogAnswer dialog;
    view->SendMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW);
    HWND preview = lw::PrintPreviewWindowOf(view);
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(::IsWindowVisible(preview));
    QPrintPreviewWidget* widget = PreviewWidget(preview);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->pageCount(), 3);
    EXPECT_EQ(dialog.calls, 0);
    // The first two entries and the last are fixed; what else the preview logs between them is
    // left open.
    ASSERT_GE(view->log.size(), 3u);
    EXPECT_EQ(view->log[0], "prepare preview");
    EXPECT_EQ(view->log[1], "begin");
    EXPECT_EQ(view->log.back(), "end");
    EXPECT_TRUE(view->printing);
    EXPECT_FALSE(Printed());

    ::SendMessageA(preview, WM_CLOSE, 0, 0);
    EXPECT_FALSE(::IsWindow(preview));
    EXPECT_EQ(lw::PrintPreviewWindowOf(view), nullptr);

    // A second preview goes with its view.
    view->SendMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW);
    preview = lw::PrintPreviewWindowOf(view);
    ASSERT_NE(preview, nullptr);
    // Kept for the lookup at the end. The view object deletes itself along with its window, so
    // nothing here reads through this pointer afterwards.
    CView* gone = view;
    view->DestroyWindow();
    // Tells TearDown that the view is gone; it would otherwise read the window handle of a deleted
    // object.
    view = nullptr;
    EXPECT_FALSE(::IsWindow(preview));
    EXPECT_EQ(lw::PrintPreviewWindowOf(gone), nullptr);
}

} // namespace
