#pragma once
// Printing on a printer DC: a document of pages. Each page is drawn into a picture of the printable
// area at the printer's resolution (GDI's pixel rules, every raster operation, pixels read back),
// white at StartPage, and handed to the printer at EndPage. The printer DCs themselves come from
// the window layer's print dialog (mfc/CPrintDialog.h).
// Other DCs refuse these calls with ERROR_INVALID_HANDLE.
// THREAD-SAFETY: a printer DC is used by the thread that made it.

#include "gdi/export.h"
#include "gdi/types.h"

constexpr int SP_ERROR = -1;
constexpr int SP_APPABORT = -2;
constexpr int SP_USERABORT = -3;

using ABORTPROC = BOOL (*)(HDC hdc, int error);

struct DOCINFOA {
    int cbSize;
    LPCSTR lpszDocName;
    LPCSTR lpszOutput; // a file to print to instead of the printer; null for the printer
    LPCSTR lpszDatatype;
    DWORD fwType;
};
using DOCINFO = DOCINFOA;
using LPDOCINFOA = DOCINFOA*;
using LPDOCINFO = DOCINFOA*;

// Starts a document; returns a job number above 0, or SP_ERROR (a document already open, a
// printer that refuses the job). The abort procedure, when one is set, is asked before each page.
QZGDI_API int StartDocA(HDC hdc, const DOCINFOA* docInfo);
inline int StartDoc(HDC hdc, const DOCINFOA* docInfo)
{
    return StartDocA(hdc, docInfo);
}
// A new white page; SP_ERROR outside a document or inside a page, SP_APPABORT when the abort
// procedure said stop (the document is then aborted).
QZGDI_API int StartPage(HDC hdc);
// Hands the page to the printer.
QZGDI_API int EndPage(HDC hdc);
// Ends the document (an open page is ended first) and lets the printer finish it.
QZGDI_API int EndDoc(HDC hdc);
// Drops the document: the printer discards what it got. A printer DC deleted inside a document
// aborts it.
QZGDI_API int AbortDoc(HDC hdc);
QZGDI_API int SetAbortProc(HDC hdc, ABORTPROC proc);

namespace lw
{

// A copy of the page a printer DC is drawing, as a top-down 32-bit DIB section of its printable area
// (the caller deletes it), for checks of printouts; null with ERROR_INVALID_HANDLE for other DCs.
QZGDI_API HBITMAP CopyPrinterPage(HDC hdc);

} // namespace lw
