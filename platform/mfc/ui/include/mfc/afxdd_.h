#pragma once
// Dialog data exchange and validation: the DDX_ functions move values between a dialog's controls
// and its members (in both directions, by CDataExchange::m_bSaveAndValidate), the DDV_ functions
// check them when they are read. A value that does not parse or check is reported with the
// framework's message through AfxMessageBox, the control gets the focus back, and the exchange
// stops (CDataExchange::Fail throws a CUserException, which UpdateData catches).

#include "mfc/CString.h"
#include "mfc/ui_export.h"
#include "win32/types.h"

class CWnd;

class QZMFCUI_API CDataExchange
{
  public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate);

    BOOL m_bSaveAndValidate; // TRUE: controls to members
    CWnd* m_pDlgWnd;
    HWND m_hWndLastControl;  // the control Fail gives the focus to
    BOOL m_bEditLastControl; // it is an edit: its text is selected too

    // The dialog's control with the id (a CNotSupportedException when there is none).
    HWND PrepareCtrl(int nIDC);
    HWND PrepareEditCtrl(int nIDC);
    // Puts the focus back on the last control and ends the exchange (throws CUserException).
    [[noreturn]] void Fail();
};

// The framework's prompts of failed exchanges (also the help ids of their message boxes).
constexpr UINT AFX_IDP_PARSE_INT = 0xF110;
constexpr UINT AFX_IDP_PARSE_REAL = 0xF111;
constexpr UINT AFX_IDP_PARSE_INT_RANGE = 0xF112;
constexpr UINT AFX_IDP_PARSE_REAL_RANGE = 0xF113;
constexpr UINT AFX_IDP_PARSE_STRING_SIZE = 0xF114;
constexpr UINT AFX_IDP_PARSE_RADIO_BUTTON = 0xF115;
constexpr UINT AFX_IDP_PARSE_BYTE = 0xF116;
constexpr UINT AFX_IDP_PARSE_UINT = 0xF117;

// --- Text of edit controls (and any window text) ---
// Numbers: blanks around the number are allowed; anything else, or a value outside the type, fails
// with "Please enter an integer." ("Please enter a positive integer." for unsigned types, "Please
// enter an integer between 0 and 255." for BYTE, "Please enter a number." for float and double).
// LONG and DWORD are int and UINT here (32 bits), so those two serve them.
// Floating-point values are shown with 6 (float) and 15 (double) significant digits.
QZMFCUI_API void DDX_Text(CDataExchange* pDX, int nIDC, BYTE& value);
QZMFCUI_API void DDX_Text(CDataExchange* pDX, int nIDC, short& value);
QZMFCUI_API void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
QZMFCUI_API void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value);
QZMFCUI_API void DDX_Text(CDataExchange* pDX, int nIDC, float& value);
QZMFCUI_API void DDX_Text(CDataExchange* pDX, int nIDC, double& value);
QZMFCUI_API void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);

// --- Buttons ---
// BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE.
QZMFCUI_API void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
// nIDC: the first radio button of a group (WS_GROUP); value: the index of the checked one among the
// group's radio buttons, -1 for none.
QZMFCUI_API void DDX_Radio(CDataExchange* pDX, int nIDC, int& value);

// --- Combo boxes and list boxes ---
QZMFCUI_API void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index);
// Reads the text; sets the first item that begins with the text (else the edit text).
QZMFCUI_API void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value);
// As DDX_CBString, selecting only an item equal to the text (without case).
QZMFCUI_API void DDX_CBStringExact(CDataExchange* pDX, int nIDC, CString& value);
QZMFCUI_API void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index);
// The selected item's text (empty without one); selects the first item that begins with the text.
QZMFCUI_API void DDX_LBString(CDataExchange* pDX, int nIDC, CString& value);

// --- Track bars ---
QZMFCUI_API void DDX_Slider(CDataExchange* pDX, int nIDC, int& value);

// --- Control objects ---
// Subclasses the control by the object the first time (later exchanges do nothing).
QZMFCUI_API void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);

// --- Validation (when reading) ---
// "Please enter an integer between %1 and %2." / "Please enter a number between %1 and %2.".
QZMFCUI_API void DDV_MinMaxByte(CDataExchange* pDX, BYTE value, BYTE minVal, BYTE maxVal);
QZMFCUI_API void DDV_MinMaxShort(CDataExchange* pDX, short value, short minVal, short maxVal);
QZMFCUI_API void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);
QZMFCUI_API void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal);
QZMFCUI_API void DDV_MinMaxLong(CDataExchange* pDX, LONG value, LONG minVal, LONG maxVal);
QZMFCUI_API void DDV_MinMaxDWord(CDataExchange* pDX, DWORD value, DWORD minVal, DWORD maxVal);
QZMFCUI_API void DDV_MinMaxFloat(CDataExchange* pDX, float const& value, float minVal, float maxVal);
QZMFCUI_API void DDV_MinMaxDouble(CDataExchange* pDX, double const& value, double minVal, double maxVal);
// "Please enter no more than %1 characters." (characters, not bytes); when filling an edit control
// it limits the edit to that many characters.
QZMFCUI_API void DDV_MaxChars(CDataExchange* pDX, CString const& value, int nChars);
