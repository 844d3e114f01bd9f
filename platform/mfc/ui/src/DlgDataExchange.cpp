// Dialog data exchange and validation (DDX_/DDV_) and CWnd::UpdateData.

#include "mfc/afxdd_.h"

#include "DlgInternal.h"
#include "mfc/CException.h"
#include "mfc/CWinApp.h"
#include "mfc/CWnd.h"
#include "mfc/debug.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <type_traits>

namespace
{

// Moves values between a dialog's controls and the program's variables, in either direction, and
// checks them on the way back. UpdateData builds a CDataExchange on the stack and hands it to
// DoDataExchange, where an override calls the DDX_ and DDV_ functions. The flag m_bSaveAndValidate
// picks the direction: true reads the controls, false fills them. The exchange object also
// remembers the last prepared control, so a DDV_ call has to come straight after the DDX_ call of
// the same control. Bad input shows a prompt, puts the focus back and throws, which ends the
// exchange and makes UpdateData return FALSE.
constexpr UINT kEmLimitText = 0x00C5;
constexpr UINT kCbGetCurSel = 0x0147;
constexpr UINT kCbGetLbText = 0x0148;
constexpr UINT kCbGetLbTextLen = 0x0149;
constexpr UINT kCbSelectString = 0x014D;
constexpr UINT kCbSetCurSel = 0x014E;
constexpr UINT kCbFindStringExact = 0x0158;
constexpr UINT kLbSetCurSel = 0x0186;
constexpr UINT kLbGetCurSel = 0x0188;
constexpr UINT kLbGetText = 0x0189;
constexpr UINT kLbGetTextLen = 0x018A;
constexpr UINT kLbSelectString = 0x018C;
constexpr UINT kTbmGetPos = WM_USER;
constexpr UINT kTbmSetPos = WM_USER + 5;
constexpr LRESULT kErr = -1;

// The texts carry %1 and %2 where Prompt puts the limits; an id without a text gives an empty
// string, not null.
const char* PromptText(UINT id)
{
    switch (id) {
    case AFX_IDP_PARSE_INT:
        return "Please enter an integer.";
    case AFX_IDP_PARSE_REAL:
        return "Please enter a number.";
    case AFX_IDP_PARSE_INT_RANGE:
        return "Please enter an integer between %1 and %2.";
    case AFX_IDP_PARSE_REAL_RANGE:
        return "Please enter a number between %1 and %2.";
    case AFX_IDP_PARSE_STRING_SIZE:
        return "Please enter no more than %1 characters.";
    case AFX_IDP_PARSE_RADIO_BUTTON:
        return "Please select a button.";
    case AFX_IDP_PARSE_BYTE:
        return "Please enter an integer between 0 and 255.";
    case AFX_IDP_PARSE_UINT:
        return "Please enter a positive integer.";
    default:
        return "";
    }
}

// The prompt with %1 and %2 replaced.
CString Prompt(UINT id, const char* first = nullptr, const char* second = nullptr)
{
    std::string out;
    for (const char* p = PromptText(id); *p; ++p) {
        // Just %1 and %2 are placeholders. Any other percent sign is copied as it stands, and a
        // placeholder without an argument disappears from the text.
        if (p[0] == '%' && (p[1] == '1' || p[1] == '2')) {
            const char* arg = p[1] == '1' ? first : second;
            out += arg ? arg : "";
            ++p;
        } else {
            out += *p;
        }
    }
    return CString(out.c_str());
}

// Does not return, because Fail throws in both directions. Callers rely on that: the lines after a
// failed parse assume a good value. The message box comes first, so the focus that Fail sets is
// not lost to the box.
[[noreturn]] void FailWith(CDataExchange* pDX, UINT id, const char* first = nullptr,
                           const char* second = nullptr)
{
    AfxMessageBox(Prompt(id, first, second), MB_ICONEXCLAMATION, id);
    pDX->Fail();
}

CString WindowText(HWND h)
{
    CString text;
    int n = ::GetWindowTextLengthA(h);
    if (n > 0) {
        // The extra byte is for the terminator, which GetWindowTextA counts in its buffer size but
        // not in its result.
        std::string buf(static_cast<size_t>(n) + 1, '\0');
        int got = ::GetWindowTextA(h, buf.data(), n + 1);
        // Cuts the buffer to what was really copied, which can be less than the length asked for
        // before; a failed read leaves it empty.
        buf.resize(static_cast<size_t>(got > 0 ? got : 0));
        text = buf.c_str();
    }
    return text;
}

// The text without the blanks around it.
std::string Trimmed(const CString& text)
{
    std::string s(static_cast<const char*>(text));
    size_t b = 0, e = s.size();
    // The cast matters: std::isspace is undefined for negative values, and bytes above 0x7F are
    // negative where char is signed.
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

// A whole integer of the type, or false.
template <class T> bool ParseInteger(const std::string& s, T& out)
{
    // On failure out is left untouched. Empty text is a failure, not zero.
    if (s.empty())
        return false;
    const char* b = s.data();
    const char* e = b + s.size();
    // std::from_chars does not take a leading plus sign, so it is skipped by hand.
    if (*b == '+')
        ++b;
    if (std::is_unsigned_v<T> && b < e && *b == '-')
        return false;
    // Parsing goes through a wider type so that a number too large for T is seen as such: "300"
    // for a BYTE parses to 300 and then fails the range check instead of wrapping to 44.
    long long wide = 0;
    auto [ptr, ec] = std::from_chars(b, e, wide);
    // The pointer has to reach the end, so "12abc" fails although its first two characters are a
    // number.
    if (ec != std::errc() || ptr != e)
        return false;
    if (wide < static_cast<long long>(std::numeric_limits<T>::min()) ||
        wide > static_cast<long long>(std::numeric_limits<T>::max()))
        return false;
    out = static_cast<T>(wide);
    return true;
}

// Works like ParseInteger but through a double. The decimal separator is a point whatever the
// locale, since std::from_chars ignores locales.
template <class T> bool ParseReal(const std::string& s, T& out)
{
    if (s.empty())
        return false;
    const char* b = s.data();
    if (*b == '+')
        ++b;
    double d = 0;
    auto [ptr, ec] = std::from_chars(b, s.data() + s.size(), d);
    // std::from_chars also reads "inf" and "nan", so a finite result is asked for separately.
    if (ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(d))
        return false;
    // A value such as 1e39 fits a double but not a float, and has to be refused before the cast.
    if (std::is_same_v<T, float> && std::fabs(d) > std::numeric_limits<float>::max())
        return false;
    out = static_cast<T>(d);
    return true;
}

// When reading, the number is parsed into a local first, so a refused entry leaves the caller's
// variable as it was.
template <class T> void TextInteger(CDataExchange* pDX, int nIDC, T& value, UINT failId)
{
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        T parsed{};
        if (!ParseInteger(Trimmed(WindowText(h)), parsed))
            FailWith(pDX, failId);
        value = parsed;
    } else {
        // std::to_string takes a BYTE as an int, so 65 is written as "65" and not as the letter A.
        std::string text = std::to_string(value);
        ::SetWindowTextA(h, text.c_str());
    }
}

// The digits are significant digits, not decimals: with 6, the float 3.14159265 is shown as
// 3.14159. Reading the text back can therefore give a slightly different value than the one shown.
template <class T> void TextReal(CDataExchange* pDX, int nIDC, T& value, int digits)
{
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        T parsed{};
        if (!ParseReal(Trimmed(WindowText(h)), parsed))
            FailWith(pDX, AFX_IDP_PARSE_REAL);
        value = parsed;
    } else {
        CString text;
        text.Format("%.*g", digits, static_cast<double>(value));
        ::SetWindowTextA(h, text);
    }
}

template <class T> void MinMax(CDataExchange* pDX, T value, T minVal, T maxVal)
{
    // Both limits are allowed values. A NaN fails both comparisons and so counts as out of range.
    if (value >= minVal && value <= maxVal)
        return;
    // While the controls are filled, a bad value comes from the program and not from the user, so
    // it is traced and the exchange goes on.
    if (!pDX->m_bSaveAndValidate) {
        TRACE("Warning: initial dialog data is out of range\n");
        return;
    }
    // Real limits are formatted with %g, since std::to_string would show 0.5 as 0.500000.
    if constexpr (std::is_floating_point_v<T>) {
        int digits = std::is_same_v<T, float> ? 6 : 15;
        CString lo, hi;
        lo.Format("%.*g", digits, static_cast<double>(minVal));
        hi.Format("%.*g", digits, static_cast<double>(maxVal));
        FailWith(pDX, AFX_IDP_PARSE_REAL_RANGE, lo, hi);
    } else {
        std::string lo = std::to_string(minVal), hi = std::to_string(maxVal);
        FailWith(pDX, AFX_IDP_PARSE_INT_RANGE, lo.c_str(), hi.c_str());
    }
}

// Counts the characters of UTF-8 text by leaving out continuation bytes, those of the form
// 10xxxxxx. The two bytes C3 A9 of one accented letter count as 1.
int CodePoints(const CString& text)
{
    int n = 0;
    for (const char* p = text; *p; ++p) {
        if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80)
            ++n;
    }
    return n;
}

void ComboText(CDataExchange*, HWND h, CString& value)
{
    int len = ::GetWindowTextLengthA(h);
    if (len > 0) {
        value = WindowText(h);
        return;
    }
    // A drop-down list has no edit text: the selected item's.
    LRESULT sel = ::SendMessageA(h, kCbGetCurSel, 0, 0);
    // Emptied before the checks, so a combo box without a selection gives an empty string and not
    // the variable's old content.
    value.Empty();
    if (sel == kErr)
        return;
    LRESULT n = ::SendMessageA(h, kCbGetLbTextLen, static_cast<WPARAM>(sel), 0);
    // Covers an error as well as an empty item; value is empty by now in either case.
    if (n <= 0)
        return;
    // CB_GETLBTEXT writes a terminator after the text, hence one byte more than the length.
    std::string buf(static_cast<size_t>(n) + 1, '\0');
    ::SendMessageA(h, kCbGetLbText, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(buf.data()));
    value = buf.c_str();
}

} // namespace

// --- CDataExchange ---

CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd), m_hWndLastControl(nullptr),
      m_bEditLastControl(FALSE)
{
}

// Each DDX_ function comes through here, directly or by PrepareEditCtrl, except DDX_Control on a
// window that is attached already. The control found becomes the one Fail returns the focus to.
HWND CDataExchange::PrepareCtrl(int nIDC)
{
    HWND h = m_pDlgWnd ? ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC) : nullptr;
    // A missing control is a mistake in the program, so this throws something other than the user
    // exception, and UpdateData reports it in a message box.
    if (!h) {
        TRACE("Error: no control with id %d in the dialog for data exchange\n", nIDC);
        AfxThrowNotSupportedException();
    }
    m_hWndLastControl = h;
    m_bEditLastControl = FALSE;
    return h;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC)
{
    HWND h = PrepareCtrl(nIDC);
    // Has to follow PrepareCtrl, which clears the flag.
    m_bEditLastControl = TRUE;
    return h;
}

// Throws whichever way the data goes; the direction just decides whether the focus moves first.
void CDataExchange::Fail()
{
    if (!m_bSaveAndValidate) {
        TRACE("Warning: CDataExchange::Fail while the controls are filled\n");
    } else if (m_hWndLastControl && ::IsWindow(m_hWndLastControl)) {
        ::SetFocus(m_hWndLastControl);
        // Selecting from 0 to -1 marks the whole text, so the next key typed replaces the refused
        // entry.
        if (m_bEditLastControl)
            ::SendMessageA(m_hWndLastControl, lw::ui::kEmSetSel, 0, -1);
    }
    AfxThrowUserException();
}

// --- UpdateData ---

void CWnd::DoDataExchange(CDataExchange*)
{
}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    try {
        // The first failure ends the exchange. Variables read before it keep their new values, for
        // nothing is rolled back.
        DoDataExchange(&dx);
        return TRUE;
    } catch (CUserException* e) {
        // This handler has to stand before the CException one, which would otherwise catch the
        // user exception too and show a second message. Exceptions arrive as pointers and are
        // released with Delete.
        e->Delete(); // the user was told already
    } catch (CException* e) {
        char text[512];
        // The buffer has no content until GetErrorMessage succeeds, so a failure needs a text of
        // its own.
        if (!e->GetErrorMessage(text, sizeof text))
            std::snprintf(text, sizeof text, "The dialog's data could not be exchanged.");
        AfxMessageBox(text, MB_ICONSTOP);
        e->Delete();
    }
    return FALSE;
}

// --- DDX ---

void DDX_Text(CDataExchange* pDX, int nIDC, BYTE& value)
{
    TextInteger(pDX, nIDC, value, AFX_IDP_PARSE_BYTE);
}

void DDX_Text(CDataExchange* pDX, int nIDC, short& value)
{
    TextInteger(pDX, nIDC, value, AFX_IDP_PARSE_INT);
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value)
{
    TextInteger(pDX, nIDC, value, AFX_IDP_PARSE_INT);
}

void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value)
{
    TextInteger(pDX, nIDC, value, AFX_IDP_PARSE_UINT);
}

void DDX_Text(CDataExchange* pDX, int nIDC, float& value)
{
    TextReal(pDX, nIDC, value, 6);
}

void DDX_Text(CDataExchange* pDX, int nIDC, double& value)
{
    TextReal(pDX, nIDC, value, 15);
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value)
{
    // The text is taken as typed, blanks included, unlike in the number overloads.
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = WindowText(h);
    else
        ::SetWindowTextA(h, value);
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        value = static_cast<int>(::SendMessageA(h, BM_GETCHECK, 0, 0));
    } else {
        // The button states run from 0 to 2: unchecked, checked and indeterminate. A value outside
        // that range is reset in the caller's variable too, not just in the control.
        if (value < 0 || value > 2) {
            TRACE("Warning: dialog data check value %d is out of range\n", value);
            value = 0;
        }
        ::SendMessageA(h, BM_SETCHECK, static_cast<WPARAM>(value), 0);
    }
}

// The value is the zero-based position of the checked button within its group, and -1 stands for
// none. nIDC names the first button, and the group runs through its following siblings up to the
// next one with WS_GROUP.
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    if (!(::GetWindowLongA(h, GWL_STYLE) & WS_GROUP))
        TRACE("Warning: the first radio button of DDX_Radio %d has no WS_GROUP\n", nIDC);
    // Set before the walk, so a group without a checked button gives -1.
    if (pDX->m_bSaveAndValidate)
        value = -1;
    int index = 0;
    for (HWND b = h; b; b = ::GetWindow(b, GW_HWNDNEXT)) {
        if (b != h && (::GetWindowLongA(b, GWL_STYLE) & WS_GROUP))
            break;
        // Other controls between the buttons are passed over without raising the index, so a label
        // inside the group does not shift the positions.
        if (!(::SendMessageA(b, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON))
            continue;
        if (pDX->m_bSaveAndValidate) {
            // The test for -1 lets the first checked button win if several are checked.
            if (::SendMessageA(b, BM_GETCHECK, 0, 0) == BST_CHECKED && value == -1)
                value = index;
        } else {
            ::SendMessageA(b, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
        }
        ++index;
    }
}

// An index of -1 means no selection in both directions: CB_GETCURSEL returns it, and CB_SETCURSEL
// clears the selection with it.
void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        index = static_cast<int>(::SendMessageA(h, kCbGetCurSel, 0, 0));
    else
        ::SendMessageA(h, kCbSetCurSel, static_cast<WPARAM>(index), 0);
}

// Filling selects the first item that begins with the value, searching from the top. With the
// items "Red wine" and "Red", the value "Red" selects "Red wine"; DDX_CBStringExact selects "Red".
// Without a match the text goes to the edit part.
void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        ComboText(pDX, h, value);
    } else if (::SendMessageA(h, kCbSelectString, static_cast<WPARAM>(-1),
                              reinterpret_cast<LPARAM>(static_cast<const char*>(value))) == kErr) {
        ::SetWindowTextA(h, value);
    }
}

void DDX_CBStringExact(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        ComboText(pDX, h, value);
        return;
    }
    // The search compares whole items, ignoring case, and gives an index, so selecting takes a
    // second message.
    LRESULT i = ::SendMessageA(h, kCbFindStringExact, static_cast<WPARAM>(-1),
                               reinterpret_cast<LPARAM>(static_cast<const char*>(value)));
    if (i == kErr)
        ::SetWindowTextA(h, value);
    else
        ::SendMessageA(h, kCbSetCurSel, static_cast<WPARAM>(i), 0);
}

void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        index = static_cast<int>(::SendMessageA(h, kLbGetCurSel, 0, 0));
    else
        ::SendMessageA(h, kLbSetCurSel, static_cast<WPARAM>(index), 0);
}

void DDX_LBString(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        // As in ComboText, no selection or an empty item leaves an empty string.
        value.Empty();
        LRESULT sel = ::SendMessageA(h, kLbGetCurSel, 0, 0);
        if (sel == kErr)
            return;
        LRESULT n = ::SendMessageA(h, kLbGetTextLen, static_cast<WPARAM>(sel), 0);
        if (n <= 0)
            return;
        std::string buf(static_cast<size_t>(n) + 1, '\0');
        ::SendMessageA(h, kLbGetText, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(buf.data()));
        value = buf.c_str();
    } else if (::SendMessageA(h, kLbSelectString, static_cast<WPARAM>(-1),
                              reinterpret_cast<LPARAM>(static_cast<const char*>(value))) == kErr) {
        // A list box has no edit part to take unmatched text, so the selection stays as it was and
        // the exchange goes on.
        TRACE("Warning: no list box item \"%s\" to select\n", static_cast<const char*>(value));
    }
}

void DDX_Slider(CDataExchange* pDX, int nIDC, int& value)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = static_cast<int>(::SendMessageA(h, kTbmGetPos, 0, 0));
    else
        ::SendMessageA(h, kTbmSetPos, TRUE, value);
}

// Ties the CWnd object to the control, whichever way the exchange goes.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    // UpdateData can run many times over a dialog's life, and the control is subclassed just the
    // first time. On later calls the remembered last control does not change either.
    if (rControl.m_hWnd)
        return;
    HWND h = pDX->PrepareCtrl(nIDC);
    if (!rControl.SubclassWindow(h)) {
        TRACE("Error: DDX_Control could not subclass control %d\n", nIDC);
        AfxThrowNotSupportedException();
    }
}

// --- DDV ---

void DDV_MinMaxByte(CDataExchange* pDX, BYTE value, BYTE minVal, BYTE maxVal)
{
    // The type is named so that the bytes widen to int; no value is lost on the way.
    MinMax<int>(pDX, value, minVal, maxVal);
}

void DDV_MinMaxShort(CDataExchange* pDX, short value, short minVal, short maxVal)
{
    MinMax<int>(pDX, value, minVal, maxVal);
}

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal)
{
    MinMax(pDX, value, minVal, maxVal);
}

void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal)
{
    MinMax(pDX, value, minVal, maxVal);
}

void DDV_MinMaxLong(CDataExchange* pDX, LONG value, LONG minVal, LONG maxVal)
{
    MinMax(pDX, value, minVal, maxVal);
}

void DDV_MinMaxDWord(CDataExchange* pDX, DWORD value, DWORD minVal, DWORD maxVal)
{
    MinMax(pDX, value, minVal, maxVal);
}

void DDV_MinMaxFloat(CDataExchange* pDX, float const& value, float minVal, float maxVal)
{
    MinMax(pDX, value, minVal, maxVal);
}

void DDV_MinMaxDouble(CDataExchange* pDX, double const& value, double minVal, double maxVal)
{
    MinMax(pDX, value, minVal, maxVal);
}

// Acts in both directions: reading checks the length, and filling tells the edit control its limit
// so that typing stops there. The second part needs the edit control just prepared by DDX_Text.
void DDV_MaxChars(CDataExchange* pDX, CString const& value, int nChars)
{
    if (pDX->m_bSaveAndValidate) {
        if (CodePoints(value) > nChars) {
            std::string n = std::to_string(nChars);
            FailWith(pDX, AFX_IDP_PARSE_STRING_SIZE, n.c_str());
        }
    } else if (pDX->m_hWndLastControl && pDX->m_bEditLastControl) {
        ::SendMessageA(pDX->m_hWndLastControl, kEmLimitText, static_cast<WPARAM>(nChars), 0);
    }
}
