#pragma once
// CPrintDialog, the framework's print dialog, on Qt's print dialog, and the printer DCs it makes.
//
// The dialog object keeps the printer chosen (a printer of the system, or a PDF file); the first
// dialog of a process starts with the system's default printer, later ones with the last choice
// confirmed with OK. Where no printer is set up, the choice is a PDF file: the path given by
// lw::SetPrintFile, else "<document name>.pdf" in the user's documents folder (a new name, never
// over an existing file).
//
// Without asking: while a print file is set (lw::SetPrintFile, or QZ_PRINT_FILE in the environment
// at start), DoModal answers OK at once and every printout goes to that PDF file; where there is no
// display (platforms "offscreen" and "minimal") DoModal takes the defaults and answers OK, as
// message boxes answer their default there. lw::SetPrintDialogHandler answers in place of the
// user (tests).
//
// THREAD-SAFETY: GUI thread only.

#include "gdi/CDC.h"
#include "mfc/CDialog.h"
#include "mfc/CString.h"
#include "mfc/ui_export.h"

#include <memory>

// Flags of PRINTDLGA.
constexpr DWORD PD_ALLPAGES = 0x00000000;
constexpr DWORD PD_SELECTION = 0x00000001;
constexpr DWORD PD_PAGENUMS = 0x00000002;
constexpr DWORD PD_NOSELECTION = 0x00000004;
constexpr DWORD PD_NOPAGENUMS = 0x00000008;
constexpr DWORD PD_COLLATE = 0x00000010;
constexpr DWORD PD_PRINTTOFILE = 0x00000020;
constexpr DWORD PD_PRINTSETUP = 0x00000040;
constexpr DWORD PD_NOWARNING = 0x00000080;
constexpr DWORD PD_RETURNDC = 0x00000100;
constexpr DWORD PD_RETURNIC = 0x00000200;
constexpr DWORD PD_RETURNDEFAULT = 0x00000400;
constexpr DWORD PD_USEDEVMODECOPIES = 0x00040000;
constexpr DWORD PD_USEDEVMODECOPIESANDCOLLATE = 0x00040000;
constexpr DWORD PD_DISABLEPRINTTOFILE = 0x00080000;
constexpr DWORD PD_HIDEPRINTTOFILE = 0x00100000;
constexpr DWORD PD_NONETWORKBUTTON = 0x00200000;
constexpr DWORD PD_CURRENTPAGE = 0x00400000;
constexpr DWORD PD_NOCURRENTPAGE = 0x00800000;

// The dialog's record. hDevMode and hDevNames stay null: the dialog object keeps the printer.
struct PRINTDLGA {
    DWORD lStructSize;
    HWND hwndOwner;
    HGLOBAL hDevMode;
    HGLOBAL hDevNames;
    HDC hDC; // the printer DC made by DoModal, GetDefaults or CreatePrinterDC (PD_RETURNDC)
    DWORD Flags;
    WORD nFromPage;
    WORD nToPage;
    WORD nMinPage;
    WORD nMaxPage;
    WORD nCopies;
    HINSTANCE hInstance;
    LPARAM lCustData;
};
using PRINTDLG = PRINTDLGA;
using LPPRINTDLG = PRINTDLGA*;

class QZMFCUI_API CPrintDialog : public CDialog
{
    DECLARE_DYNAMIC(CPrintDialog)
  public:
    // bPrintSetupOnly: the dialog chooses the printer's page only (PD_PRINTSETUP, Qt's page setup
    // dialog).
    explicit CPrintDialog(BOOL bPrintSetupOnly,
                          DWORD dwFlags = PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS |
                                          PD_HIDEPRINTTOFILE | PD_NOSELECTION,
                          CWnd* pParentWnd = nullptr);
    // Deletes the printer DC in m_pd.hDC.
    ~CPrintDialog() override;

    // Qt's print dialog over the parent's top-level window: printer, copies, page range (between
    // nMinPage and nMaxPage unless PD_NOPAGENUMS), page setup. IDOK with the choice kept and, with
    // PD_RETURNDC, a new printer DC in m_pd.hDC; IDCANCEL changes nothing.
    INT_PTR DoModal() override;
    // The default printer without a dialog; with PD_RETURNDC a printer DC for it in m_pd.hDC.
    // FALSE when no printer DC can be made.
    BOOL GetDefaults();
    // m_pd.hDC (the dialog keeps it; Detach it from a CDC before the dialog goes).
    HDC GetPrinterDC() const { return m_pd.hDC; }
    // A printer DC for the current choice in m_pd.hDC (the one there before is deleted); null when
    // the printer cannot take a job.
    HDC CreatePrinterDC();

    int GetCopies() const { return m_pd.nCopies ? m_pd.nCopies : 1; }
    BOOL PrintCollate() const { return (m_pd.Flags & PD_COLLATE) != 0; }
    BOOL PrintSelection() const { return (m_pd.Flags & PD_SELECTION) != 0; }
    BOOL PrintAll() const { return !PrintRange() && !PrintSelection(); }
    BOOL PrintRange() const { return (m_pd.Flags & PD_PAGENUMS) != 0; }
    int GetFromPage() const { return PrintRange() ? m_pd.nFromPage : -1; }
    int GetToPage() const { return PrintRange() ? m_pd.nToPage : -1; }
    // The printer's name ("PDF" for a file), the driver's ("CUPS", "PDF") and where it prints to
    // (the file's path for a file).
    CString GetDeviceName() const;
    CString GetDriverName() const;
    CString GetPortName() const;

    PRINTDLGA m_pd;

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    friend class CPrintDialogAccess; // the layer's print preview and flow
};

namespace lw
{

// Printing to a PDF file without asking (see above); an empty path or null returns to the printers.
QZMFCUI_API void SetPrintFile(const char* path);
QZMFCUI_API CString GetPrintFile();
// The resolution printed pages are drawn at, in dots per inch: 300 unless set; kept within 72 to
// 1200.
QZMFCUI_API void SetPrintResolution(int dpi);
QZMFCUI_API int GetPrintResolution();
// Answers DoModal in place of Qt's dialog: the handler may change the dialog's m_pd (page range,
// copies) and returns IDOK or IDCANCEL; IDOK goes on as the dialog's OK would. Null restores the
// dialog.
using PrintDialogHandler = INT_PTR (*)(CPrintDialog* dialog, void* context);
QZMFCUI_API void SetPrintDialogHandler(PrintDialogHandler handler, void* context);

} // namespace lw
