// Printer DCs: a document of pages drawn into a picture each and handed to a page sink.

#include "gdi/print.h"
#include "private.h"

#include <atomic>

using namespace lw::gdi;

// Runs a printer DC as an image DC whose surface is the job's page picture. A job moves from Idle
// to Document in StartDocA, to Page in StartPage, back to Document in EndPage and to Idle in
// EndDoc; calls out of that order are refused with ERROR_INVALID_PARAMETER. Drawing lands in the
// one picture, which each StartPage whitens and each EndPage passes to the sink. A failed page or
// an abort returns the job to Idle and drops the whole document.
lw::PageSink::~PageSink() = default;

PrintJob::~PrintJob()
{
    if (state != State::Idle && sink)
        sink->AbortDocument();
}

int lw::gdi::DotsPerInchX(const DC& dc)
{
    return dc.printer ? dc.printer->page.dpiX : 96;
}

int lw::gdi::DotsPerInchY(const DC& dc)
{
    return dc.printer ? dc.printer->page.dpiY : 96;
}

HDC lw::CreatePrinterDC(const PrinterPage& page, std::shared_ptr<PageSink> sink)
{
    if (!sink || page.printable.isEmpty() || page.dpiX <= 0 || page.dpiY <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto job = std::make_shared<PrintJob>();
    job->page = page;
    job->sink = std::move(sink);
    job->picture = QImage(page.printable.size(), QImage::Format_RGB32);
    if (job->picture.isNull()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    job->picture.fill(0xFFFFFFFFu);
    std::shared_ptr<DC> dc = NewDC(DCType::Image);
    dc->printer = job;
    // A raw pointer into the job: it stays valid because the DC's printer member shares ownership
    // of the job.
    dc->image = &job->picture;
    return HandleOf<HDC>(*dc);
}

bool lw::IsPrinterDC(HDC hdc)
{
    std::shared_ptr<Object> o = Find(hdc);
    return o && o->kind == Kind::DC && static_cast<DC*>(o.get())->printer != nullptr;
}

QImage lw::PrinterPageImage(HDC hdc)
{
    std::shared_ptr<Object> o = Find(hdc);
    if (!o || o->kind != Kind::DC || !static_cast<DC*>(o.get())->printer)
        return QImage();
    // The deep copy keeps the result unchanged when later drawing or the next StartPage alters the
    // picture.
    return static_cast<DC*>(o.get())->printer->picture.copy();
}

HBITMAP lw::CopyPrinterPage(HDC hdc)
{
    std::shared_ptr<Object> o = Find(hdc);
    if (!o || o->kind != Kind::DC || !static_cast<DC*>(o.get())->printer) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const QImage& picture = static_cast<DC*>(o.get())->printer->picture;
    // The negative height asks for a top-down DIB, so row y of the bitmap matches scan line y.
    // 32-bit rows need no padding, hence the plain y * width offset below.
    BITMAPINFO bi = lw::Dib32Info(picture.width(), -picture.height());
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap)
        return nullptr;
    for (int y = 0; y < picture.height(); ++y) {
        const auto* from = reinterpret_cast<const uint32_t*>(picture.constScanLine(y));
        auto* to = static_cast<uint32_t*>(bits) + static_cast<size_t>(y) * picture.width();
        // Clears the fourth byte: white 0xFFFFFFFF is stored as 0x00FFFFFF.
        for (int x = 0; x < picture.width(); ++x)
            to[x] = from[x] & 0xFFFFFFu;
    }
    return bitmap;
}

namespace
{

// The job of a printer DC; null with ERROR_INVALID_HANDLE for other DCs.
std::shared_ptr<PrintJob> JobOf(HDC hdc)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    if (!dc)
        return nullptr;
    if (!dc->printer)
        SetLastError(ERROR_INVALID_HANDLE);
    return dc->printer;
}

int Refuse(DWORD error)
{
    SetLastError(error);
    return SP_ERROR;
}

void Abort(PrintJob& job)
{
    // Once Idle, the job's destructor won't abort the same document again.
    job.state = PrintJob::State::Idle;
    job.sink->AbortDocument();
}

} // namespace

int StartDocA(HDC hdc, const DOCINFOA* docInfo)
{
    static std::atomic<int> jobs{0};
    std::shared_ptr<PrintJob> job = JobOf(hdc);
    if (!job)
        return SP_ERROR;
    if (job->state != PrintJob::State::Idle)
        return Refuse(ERROR_INVALID_PARAMETER);
    const char* name = docInfo && docInfo->lpszDocName ? docInfo->lpszDocName : "";
    const char* output =
        docInfo && docInfo->lpszOutput && *docInfo->lpszOutput ? docInfo->lpszOutput : nullptr;
    if (!job->sink->BeginDocument(name, output))
        return Refuse(ERROR_WRITE_FAULT);
    job->state = PrintJob::State::Document;
    // The counter is shared by all printer DCs and advances only after the sink accepts a
    // document, so the first id is 1.
    return ++jobs;
}

int StartPage(HDC hdc)
{
    std::shared_ptr<PrintJob> job = JobOf(hdc);
    if (!job)
        return SP_ERROR;
    if (job->state != PrintJob::State::Document)
        return Refuse(ERROR_INVALID_PARAMETER);
    // Asked once per page, before the picture is cleared. A zero answer ends the document, and
    // StartPage is then refused until a new StartDocA.
    if (job->abortProc && !job->abortProc(hdc, 0)) {
        Abort(*job);
        SetLastError(ERROR_WRITE_FAULT);
        return SP_APPABORT;
    }
    job->picture.fill(0xFFFFFFFFu);
    job->state = PrintJob::State::Page;
    return 1;
}

int EndPage(HDC hdc)
{
    std::shared_ptr<PrintJob> job = JobOf(hdc);
    if (!job)
        return SP_ERROR;
    if (job->state != PrintJob::State::Page)
        return Refuse(ERROR_INVALID_PARAMETER);
    // A page the sink rejects can't be retried, as the document is aborted with it.
    if (!job->sink->AddPage(job->picture)) {
        Abort(*job);
        return Refuse(ERROR_WRITE_FAULT);
    }
    job->state = PrintJob::State::Document;
    return 1;
}

int EndDoc(HDC hdc)
{
    std::shared_ptr<PrintJob> job = JobOf(hdc);
    if (!job)
        return SP_ERROR;
    // Closes a page left open, which moves the state to Document for the check below. If that
    // fails, EndPage has already aborted the document and set the error.
    if (job->state == PrintJob::State::Page && EndPage(hdc) <= 0)
        return SP_ERROR;
    if (job->state != PrintJob::State::Document)
        return Refuse(ERROR_INVALID_PARAMETER);
    // Set before the sink finishes, so even after a failure the DC can start a new document and no
    // abort follows.
    job->state = PrintJob::State::Idle;
    if (!job->sink->EndDocument())
        return Refuse(ERROR_WRITE_FAULT);
    return 1;
}

int AbortDoc(HDC hdc)
{
    std::shared_ptr<PrintJob> job = JobOf(hdc);
    if (!job)
        return SP_ERROR;
    if (job->state == PrintJob::State::Idle)
        return Refuse(ERROR_INVALID_PARAMETER);
    Abort(*job);
    return 1;
}

int SetAbortProc(HDC hdc, ABORTPROC proc)
{
    std::shared_ptr<PrintJob> job = JobOf(hdc);
    if (!job)
        return SP_ERROR;
    // Stays in force across documents; null turns the check in StartPage off.
    job->abortProc = proc;
    return 1;
}
