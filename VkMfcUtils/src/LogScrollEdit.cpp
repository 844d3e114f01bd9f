/*
 * Runs an edit box together with an optional spin button and scroll bar or trackbar that show and
 * change one double value. Typed text, scrolling and spin steps arrive in different handlers, but
 * each goes through SetValue, which snaps the value to the step grid, applies the limits and
 * refreshes the windows. The parent is then told by WM_COMMAND, and a script line can be recorded
 * if the parent recorded none. A gain and offset, a reciprocal or a callback converts the value
 * for display. Changes made on other threads are posted to the window's own thread.
 */
#include "LogScrollEdit.h"

#include "Axis.h"
#include "BString.h"
#include "VkRecording.h"
#include "VkString.h"
#include "VkTime.h"
#include "VkWndUtils.h"

#include "mfc/afxdd_.h"
#include "win32/format.h"
#include "win32/thread.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{

// Limits stay within half the double range, so that higher minus lower cannot overflow to
// infinity.
constexpr double kHalfMax = DBL_MAX / 2;

// The scroll bar's posted requests: its page (wParam the page, lParam redraw) and its page with
// the position (wParam the page, lParam the position).
constexpr UINT kScrollSetPage = WM_APP;
constexpr UINT kScrollSetPos = WM_APP + 1;
// Posted to the edit: show the value set from another thread or from outside its handlers.
constexpr UINT kEditPostValue = WM_APP;

// The recorder's line count before a user action; -1 while not recording.
LONG CountBeforeAction()
{
    return lw::IsRecording() ? lw::RecorderLineCount() : -1;
}

// True when a count was taken and nothing was recorded since.
bool NothingRecordedSince(LONG before)
{
    return before != -1 && lw::RecorderLineCount() == before;
}

// trunc() as an int, saturated: values beyond the int range must not be undefined behaviour.
int TruncInt(double v)
{
    // Just a NaN differs from itself; it becomes 0. Otherwise 3.9 gives 3, -3.9 gives -3 and 1e12
    // gives 2147483647.
    if (!(v == v))
        return 0;
    return static_cast<int>(std::fmax(-2147483648.0, std::fmin(2147483647.0, std::trunc(v))));
}

bool IsEnabledWindow(HWND window)
{
    return window && ::IsWindow(window) && ::IsWindowEnabled(window);
}

} // namespace

// --- CLogScroll ---

CLogScroll::CLogScroll(CLogScrollEdit* owner) : m_pOwner(owner)
{
}
CLogScroll::~CLogScroll() = default;

BEGIN_MESSAGE_MAP(CLogScroll, CScrollBar)
ON_WM_HSCROLL_REFLECT()
ON_WM_VSCROLL_REFLECT()
ON_MESSAGE(kScrollSetPage, &CLogScroll::OnSetPage)
ON_MESSAGE(kScrollSetPos, &CLogScroll::OnSetPos)
END_MESSAGE_MAP()

void CLogScroll::HScroll(UINT nSBCode, UINT nPos)
{
    if (m_pOwner)
        m_pOwner->OnScroll(nSBCode, nPos);
}

void CLogScroll::VScroll(UINT nSBCode, UINT nPos)
{
    if (m_pOwner)
        m_pOwner->OnScroll(nSBCode, nPos);
}

LRESULT CLogScroll::OnSetPage(WPARAM page, LPARAM redraw)
{
    if (m_bTrackBar) {
        SendMessage(TBM_SETPAGESIZE, 0, static_cast<LPARAM>(page));
        return 0;
    }
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_PAGE;
    info.nPage = static_cast<UINT>(page);
    ::SetScrollInfo(m_hWnd, SB_CTL, &info, redraw != 0);
    return 0;
}

LRESULT CLogScroll::OnSetPos(WPARAM page, LPARAM position)
{
    const int positions = m_pOwner ? m_pOwner->m_nPositions : 0;
    const int pos = static_cast<int>(position);
    if (m_bTrackBar) {
        SendMessage(TBM_SETRANGE, FALSE, MAKELPARAM(0, static_cast<WORD>(positions)));
        SendMessage(TBM_SETPOS, TRUE, pos);
        m_nTrackPos = pos;
        if (page)
            SendMessage(TBM_SETPAGESIZE, 0, static_cast<LPARAM>(page));
        return 0;
    }
    // SetScrollInfo can enable a scroll bar as a side effect when the range allows scrolling, so a
    // bar that was disabled is disabled again afterwards.
    const BOOL wasEnabled = ::IsWindowEnabled(m_hWnd);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_POS | (page ? SIF_PAGE : 0);
    info.nMin = 0;
    info.nMax = positions;
    info.nPos = pos;
    info.nPage = static_cast<UINT>(page);
    ::SetScrollInfo(m_hWnd, SB_CTL, &info, TRUE);
    if (!wasEnabled && ::IsWindowEnabled(m_hWnd))
        ::EnableWindow(m_hWnd, FALSE);
    return 0;
}

// --- CLogSpin ---

CLogSpin::CLogSpin(CLogScrollEdit* owner) : m_pOwner(owner)
{
}
CLogSpin::~CLogSpin() = default;

BEGIN_MESSAGE_MAP(CLogSpin, CSpinButtonCtrl)
ON_NOTIFY_REFLECT(UDN_DELTAPOS, &CLogSpin::OnDeltapos)
END_MESSAGE_MAP()

void CLogSpin::OnDeltapos(NMHDR* header, LRESULT* result)
{
    // The owner returns TRUE, which tells the spin button not to move by itself; its position
    // comes from UpdateScrollPos instead.
    const auto* updown = reinterpret_cast<const NMUPDOWN*>(header);
    *result = m_pOwner ? m_pOwner->OnDeltapos(updown->iPos, updown->iDelta) : 0;
}

// --- CLogScrollEdit: value model ---

CLogScrollEdit::CLogScrollEdit() : m_Scroll(this), m_Spin(this)
{
    SetRange(0, 100, 1, nullptr, TRUE);
}

CLogScrollEdit::~CLogScrollEdit() = default;

// A null unit keeps the present one. The limits are set before the value, because SetValue checks
// the old value against the new range.
void CLogScrollEdit::SetRange(double lower, double higher, double step, const char* unit, BOOL show)
{
    if (unit)
        m_strUnit = unit;
    SetRange_(lower, higher, step);
    SetValue(m_dValue, show);
}

// Changes the range without touching the value, which lets CheckLimitations widen it in the middle
// of a check. The lower limit may be greater than the higher one; the range then runs downwards.
void CLogScrollEdit::SetRange_(double lower, double higher, double step)
{
    lower = std::fmax(-kHalfMax, std::fmin(kHalfMax, lower));
    higher = std::fmax(-kHalfMax, std::fmin(kHalfMax, higher));
    m_dLower = lower;
    m_dHigher = higher;
    // A step of zero (or below) would make every grid computation divide by zero; keep the old one.
    if (step != DBL_EPSILON && step > 0 && std::isfinite(step))
        m_dStep = step;
    SetScrollPage(m_dStep);

    // The steps are grouped until the bar needs at most 32000 positions, which fits the 16-bit
    // fields of the spin and trackbar messages. A range of 100000 with step 1 halves to 50000 and
    // then 25000, so one position stands for 4 steps.
    m_dStepsPerPos = 1;
    double q = std::fmin(std::fabs(higher - lower) / m_dStep, kHalfMax);
    while (q > 32000) {
        m_dStepsPerPos *= 2;
        q /= 2;
    }
    m_nPositions = static_cast<int>(q + 0.5);

    if (m_Spin.m_hWnd && ::IsWindow(m_Spin.m_hWnd))
        m_Spin.PostMessage(UDM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(m_nPositions + 1), 0));

    if (m_dwFlags & 0x800) {
        m_dLineStep = m_dStep;
    } else {
        // The line step is the power of ten at or below a thousandth of the range, but at least
        // one step. With step 1, a range of 50000 gives 50 and so 10, while a range of 100 gives
        // 0.1 and so 1.
        const double range = std::fabs(higher - lower);
        const double m = range > 0 ? std::pow(10.0, std::floor(std::log10(range * 0.001))) : m_dStep;
        m_dLineStep = m_dStep < m ? m : m_dStep;
    }
}

void CLogScrollEdit::SetGamma(double gamma)
{
    // A gamma of 0 or below has no mapping (positions would all meet at one end).
    if (gamma > 0 && std::isfinite(gamma))
        m_dGamma = gamma;
    UpdateEdit(m_dValue);
    UpdateScrollPos(m_dValue);
}

void CLogScrollEdit::SetScrollPage(double page, BOOL)
{
    if (page != m_dScrollPage)
        m_dScrollPage = page;
}

void CLogScrollEdit::SetScrollInfo(UINT mask, double value, double lower, double higher, double page,
                                   BOOL show)
{
    if (mask & 0x2)
        SetScrollPage(page);
    if ((mask & 0x1) && (lower != m_dLower || higher != m_dHigher))
        SetRange(lower, higher, m_dStep, nullptr, FALSE);
    if (mask & 0x4) {
        // Storing the value first means that SetValue finds no difference for a value already on
        // the grid and within the limits, and so leaves the windows alone until show is handled.
        m_dValue = value;
        SetValue(value, FALSE);
    }
    if (show)
        SetUncheckedValue(m_dValue, TRUE);
}

void CLogScrollEdit::SetFlags(DWORD flags)
{
    m_dwFlags = flags;
    UpdateScrollPos(m_dValue);
}

void CLogScrollEdit::ModifyFlags(DWORD remove, DWORD add)
{
    m_dwFlags = (m_dwFlags & ~remove) | add;
}

// Also drops a callback set earlier, since a callback takes precedence over gain and offset. The
// gain is kept at least 1e-8 away from zero with its sign, because CValue2Value divides by it.
void CLogScrollEdit::SetConversion(double gain, double offset)
{
    if (gain < 0 && gain > -1e-8)
        gain = -1e-8;
    else if (gain >= 0 && gain < 1e-8)
        gain = 1e-8;
    m_dCGain = gain;
    m_dCOffset = offset;
    m_pConvWnd = nullptr;
    m_pfnConv = nullptr;
    m_nConvId = 0;
    ShowAgain();
}

void CLogScrollEdit::SetConversionCallback(CWnd* target, double (CWnd::*function)(UINT, int, double), UINT id)
{
    m_pConvWnd = target;
    m_pfnConv = function;
    m_nConvId = id;
    ShowAgain();
}

// Turns an internal value into the shown one. With flag 0x400 the reciprocal is scaled: a value of
// 4 with gain 1000 and offset 0 shows 250, and CValue2Value turns 250 back into 4 before its limit
// check. The callback gets 1 for this direction and 0 for the reverse.
double CLogScrollEdit::Value2CValue(double value)
{
    if (m_pConvWnd && m_pfnConv)
        return (m_pConvWnd->*m_pfnConv)(m_nConvId, 1, value);
    if (m_dwFlags & 0x400)
        return (1 / value) * m_dCGain + m_dCOffset;
    return value * m_dCGain + m_dCOffset;
}

double CLogScrollEdit::CValue2Value(double shown)
{
    if (m_pConvWnd && m_pfnConv)
        return (m_pConvWnd->*m_pfnConv)(m_nConvId, 0, shown);
    double v = (shown - m_dCOffset) / m_dCGain;
    if (m_dwFlags & 0x400)
        v = 1 / v;
    return CheckLimitations(v);
}

// Finds out whether the width and precision in the format are stars that need an argument. A -1
// means no star, and FormatValue then passes none: "%.*f" keeps the width at -1 and stores the
// precision.
void CLogScrollEdit::SetFormat(const CString& format, int width, int precision)
{
    m_strFormat = format;
    if (format.IsEmpty()) {
        m_nWidth = width >= 1 ? width : 0;
        m_nPrecision = precision > 0 ? precision : 0;
        return;
    }
    m_nWidth = m_nPrecision = -1;
    const char* p = std::strchr(static_cast<const char*>(format), '%');
    if (!p)
        return;
    ++p;
    while (*p && std::strchr("-+0 #", *p))
        ++p;
    if (*p == '*') {
        m_nWidth = width;
        ++p;
    } else {
        while (std::isdigit(static_cast<unsigned char>(*p)))
            ++p;
    }
    if (*p != '.')
        return;
    ++p;
    if (*p == '*')
        m_nPrecision = precision;
    ShowAgain();
}

LONG CLogScrollEdit::FormatValue(double value, CString& text)
{
    if ((m_dwFlags & 0x40) && value == m_dLower) {
        text = "Min";
        return 0;
    }
    const double cv = Value2CValue(value);
    CString s;
    if ((m_dwFlags & 0x4) && !m_strFormat.IsEmpty()) {
        // A duration in milliseconds through the format's %H, %M, %S and %I fields.
        const double ms = std::clamp(std::floor(cv + 0.5), 0.0, 4294967295.0);
        s = FormatTime(m_strFormat, static_cast<UINT>(ms));
    } else if (m_dwFlags & 0x4) {
        // A duration in the unit's time format ("1:30" for 90 in " s"); FormatTime rounds the
        // last field itself, so the text reads back as the value on the unit's grid. The unit
        // follows below.
        s = ::FormatTime(cv, static_cast<const char*>(m_strUnit));
    } else if (m_strFormat.IsEmpty()) {
        CVkString number;
        FormatAxisNumber(number, cv, m_nPrecision);
        s = number;
    } else if (m_nWidth >= 0 && m_nPrecision >= 0) {
        s.Format(m_strFormat, m_nWidth, m_nPrecision, cv);
    } else if (m_nWidth >= 0) {
        s.Format(m_strFormat, m_nWidth, cv);
    } else if (m_nPrecision >= 0) {
        s.Format(m_strFormat, m_nPrecision, cv);
    } else {
        s.Format(m_strFormat, cv);
    }
    text = s + m_strUnit;
    return 0;
}

// The reverse of FormatValue. In the plain number case a text without a finite number leaves value
// untouched, so the caller must set a fallback before the call.
LONG CLogScrollEdit::ScanText(const char* text, double& value)
{
    if (!text)
        return 0;
    if ((m_dwFlags & 0x40) && strcasecmp(text, "Min") == 0) {
        value = m_dLower;
        return 0;
    }
    if ((m_dwFlags & 0x4) && !m_strFormat.IsEmpty()) {
        value = CValue2Value(ScanTime(text, m_strFormat));
        return 0;
    }
    if (m_dwFlags & 0x4) {
        // No field read keeps the value; a blank text reads as 0.
        double shown = 0;
        if (::ScanTime(text, static_cast<const char*>(m_strUnit), shown) != 0)
            value = CValue2Value(shown);
        return 0;
    }
    double number = 0;
    if (lw::Scan(text, "%lf", &number) == 1 && std::isfinite(number))
        value = CValue2Value(number);
    return 0;
}

// Replaces the fields by their numbers, each formatted together with the literal text before it.
// For "%H:%02M" and 5400000 ms the first piece gives "1" and the second, ":%02d", gives ":30".
// Hours are not wrapped, while the other fields hold just their remainder.
CString CLogScrollEdit::FormatTime(const CString& format, UINT milliseconds)
{
    const UINT fields[4] = {milliseconds / 3600000u, (milliseconds / 60000u) % 60u,
                            (milliseconds / 1000u) % 60u, milliseconds % 1000u};
    const char* f = format;
    CString out;
    const char* literal = f;
    for (const char* p = f; *p;) {
        if (*p != '%') {
            ++p;
            continue;
        }
        const char* q = p + 1;
        while (std::isdigit(static_cast<unsigned char>(*q)))
            ++q;
        const char* letters = "HMSI";
        const char* hit = *q ? std::strchr(letters, *q) : nullptr;
        if (!hit) {
            // Not one of ours: the text stays as it is.
            p = *q ? q + 1 : q;
            continue;
        }
        CString piece(literal, static_cast<int>(q - literal));
        piece += "d";
        CString number;
        number.Format(piece, static_cast<int>(fields[hit - letters]));
        out += number;
        p = literal = q + 1;
    }
    out += literal;
    return out;
}

// Pairs the digit runs of the text with the fields of the format by order alone; the characters
// between them are not compared. With "%H:%02M" the text "1:30" gives 1 * 3600000 + 30 * 60000 =
// 5400000. An unknown field uses up a run but adds nothing.
UINT CLogScrollEdit::ScanTime(const CString& text, const char* format)
{
    UINT factors[4] = {0, 0, 0, 0};
    int conversions = 0;
    for (const char* p = format ? format : ""; *p && conversions < 4; ++p) {
        if (*p != '%')
            continue;
        ++p;
        while (std::isdigit(static_cast<unsigned char>(*p)))
            ++p;
        if (*p == '.') {
            ++p;
            while (std::isdigit(static_cast<unsigned char>(*p)))
                ++p;
        }
        if (!*p)
            break;
        factors[conversions++] = *p == 'H'   ? 3600000u
                                 : *p == 'M' ? 60000u
                                 : *p == 'S' ? 1000u
                                 : *p == 'I' ? 1u
                                             : 0u;
    }
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    unsigned long long total = 0;
    for (int run = 0; run < 4 && *p; ++run) {
        while (*p && !std::isdigit(static_cast<unsigned char>(*p)))
            ++p;
        if (!*p)
            break;
        unsigned long long number = 0;
        while (std::isdigit(static_cast<unsigned char>(*p))) {
            // Each number is capped at the 32-bit maximum, so even four of them times 3600000 fit
            // the 64-bit total, which is capped once more at the end.
            number =
                std::min<unsigned long long>(number * 10 + static_cast<unsigned>(*p - '0'), 0xFFFFFFFFull);
            ++p;
        }
        total += number * factors[run];
    }
    return static_cast<UINT>(std::min<unsigned long long>(total, 0xFFFFFFFFull));
}

// Rounds to the nearest step counted from the lower limit, then applies the limit mode in the
// flags. With lower 0 and step 5, 12 gives 10 and 13 gives 15. Mode 0x8 widens the range as a side
// effect, so this is more than a query.
double CLogScrollEdit::CheckLimitations(double v)
{
    double r = std::floor((v - m_dLower) / m_dStep + 0.5) * m_dStep + m_dLower;
    if (!std::isfinite(r)) {
        // No value: a non-number keeps the current one, an infinity goes to a limit on its side.
        const DWORD mode = m_dwFlags & 0x98;
        const double low = std::min(m_dLower, m_dHigher), high = std::max(m_dLower, m_dHigher);
        if (std::isnan(v) || std::isnan(r))
            return m_dValue;
        if (mode == 0)
            return r < 0 ? low : high;
        if (mode == 0x80 && r < 0)
            return m_dLower;
        return m_dValue;
    }
    switch (m_dwFlags & 0x98) {
    case 0: {
        const double low = m_dHigher > m_dLower ? m_dLower : m_dHigher;
        const double high = m_dHigher > m_dLower ? m_dHigher : m_dLower;
        if (r < low)
            r = low;
        else if (r > high)
            r = high;
        break;
    }
    case 0x8:
        if (r < m_dLower) {
            double lower = std::trunc(r / m_dStep) * m_dStep;
            if (lower < 0)
                lower -= m_dStep;
            SetRange_(lower, m_dHigher, m_dStep);
        } else if (r > m_dHigher) {
            SetRange_(m_dLower, r, m_dStep);
        }
        break;
    case 0x10: {
        // Wraps around, with the period including both ends. For 0 to 9 with step 1 the period is
        // 10, so 12 becomes 2 and -1 becomes 9.
        const double d = m_dHigher - m_dLower + m_dStep;
        if (d > 0 && std::isfinite(r)) {
            // One jump per period count, not one loop turn per period: a far value must not hang.
            if (r < m_dLower)
                r += std::ceil((m_dLower - r) / d) * d;
            if (r > m_dHigher)
                r -= std::ceil((r - m_dHigher) / d) * d;
        }
        break;
    }
    case 0x80:
        if (r < m_dLower)
            r = m_dLower;
        break;
    default:
        break;
    }
    return r;
}

CString CLogScrollEdit::Checkrange(double value)
{
    try {
        if (CheckLimitations(value) == value)
            return CString();
        CString text;
        text.Format("Invalid value. Valid values are between %g and %g with an increment of %g ", m_dLower,
                    m_dHigher, m_dStep);
        return text;
    } catch (...) {
        return CString("Error ID: CLogScrollEdit checkrange ");
    }
}

bool CLogScrollEdit::OnWindowThread() const
{
    return GetWindowThreadProcessId(m_hWnd, nullptr) == GetCurrentThreadId();
}

void CLogScrollEdit::SetValue(double value, BOOL force)
{
    const double c = CheckLimitations(value);
    if (!force && c == m_dValue)
        m_dValue = c;
    else
        SetUncheckedValue(c, TRUE);
}

void CLogScrollEdit::SetUncheckedValue(double value, BOOL show)
{
    m_dValue = value;
    if (!show || !m_hWnd || !::IsWindow(m_hWnd))
        return;
    // The posted message carries no value: OnPostValue reads m_dValue when it runs, so several
    // quick changes end up showing the latest.
    if (!OnWindowThread()) {
        ::PostMessageA(m_hWnd, kEditPostValue, 0, 0);
        return;
    }
    UpdateEdit(value);
    UpdateScrollPos(value);
}

void CLogScrollEdit::PostValue(double value)
{
    const double c = CheckLimitations(value);
    if (!m_hWnd) {
        m_dValue = c;
        return;
    }
    if (c != m_dValue) {
        m_dValue = c;
        ::PostMessageA(m_hWnd, kEditPostValue, 0, 0);
    }
}

void CLogScrollEdit::PostUncheckedValue(double value)
{
    m_dValue = value;
    if (m_hWnd)
        ::PostMessageA(m_hWnd, kEditPostValue, 0, 0);
}

// Selects the number but not a unit set off by a blank, so typing replaces 12.5 in "12.5 mm" and
// leaves the unit.
void CLogScrollEdit::SelectToFirstBlank()
{
    CString text;
    GetWindowText(text);
    const int blank = text.Find(' ');
    SetSel(0, blank < 0 ? text.GetLength() : blank);
}

void CLogScrollEdit::UpdateEdit(double value)
{
    if (m_bEditing || !m_hWnd || !::IsWindow(m_hWnd))
        return;
    CString text;
    FormatValue(value, text);
    CString current;
    GetWindowText(current);
    if (text == current)
        return;
    SetWindowText(text);
    // Setting the text can raise EN_CHANGE, whose handler marks the edit as being typed in; that
    // mark is taken back here.
    m_bEditing = FALSE;
    if (::GetFocus() == m_hWnd)
        SelectToFirstBlank();
}

// Maps the value to a bar position: distance from the lower limit, counted in positions, bent by
// gamma and mirrored for flag 0x1. With 100 positions and gamma 2, a quarter of the range lands at
// 100 * sqrt(0.25) = 50, and ConvertPos(50) leads back to a quarter.
void CLogScrollEdit::UpdateScrollPos(double v, int)
{
    const HWND scroll = m_Scroll.m_hWnd;
    const HWND spin = m_Spin.m_hWnd;
    if (!scroll && !spin)
        return;
    double d = m_dLower < m_dHigher ? v - m_dLower : m_dLower - v;
    if (d < 0)
        d = 0;
    double p = d / m_dStep / m_dStepsPerPos;
    if (m_dGamma != 1 && m_nPositions > 0)
        p = m_nPositions * std::pow(p / m_nPositions, 1 / m_dGamma);
    p = std::fmax(0.0, std::fmin(static_cast<double>(m_nPositions), p));
    if (m_dwFlags & 0x1)
        p = m_nPositions - p;
    // A disabled window gets no position; OnEnable makes up for it. The scroll position lies half
    // a page before the value's position, which centres the thumb on the value.
    if (IsEnabledWindow(scroll)) {
        const int g = TruncInt(m_dScrollPage / (m_dStepsPerPos * m_dStep));
        ::PostMessageA(scroll, kScrollSetPos, static_cast<WPARAM>(g),
                       static_cast<LPARAM>(static_cast<int>(p - g / 2)));
    }
    if (IsEnabledWindow(spin))
        ::PostMessageA(spin, UDM_SETPOS, 0, MAKELPARAM(static_cast<WORD>(static_cast<int>(p)), 0));
}

// The inverse of UpdateScrollPos without mirroring, which the caller has to undo first. The result
// is a whole number of steps from the lower limit and then passes CheckLimitations.
double CLogScrollEdit::ConvertPos(int q)
{
    double p = q;
    if (m_dGamma != 1 && m_nPositions > 0)
        p = m_nPositions * std::pow(q / static_cast<double>(m_nPositions), m_dGamma);
    double k = p * m_dStepsPerPos;
    k = p > 0 ? std::floor(k + 0.5) : std::ceil(k - 0.5);
    double v = k * m_dStep;
    v = m_dLower < m_dHigher ? m_dLower + v : m_dLower - v;
    return CheckLimitations(v);
}

// --- CLogScrollEdit: window side ---

BEGIN_MESSAGE_MAP(CLogScrollEdit, CEdit)
ON_CONTROL_REFLECT(EN_CHANGE, &CLogScrollEdit::OnUpdate)
ON_CONTROL_REFLECT(EN_KILLFOCUS, &CLogScrollEdit::OnKillfocus)
ON_MESSAGE(kEditPostValue, &CLogScrollEdit::OnPostValue)
ON_WM_SETFOCUS()
ON_WM_KEYUP()
ON_WM_ENABLE()
ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

void DDX_LogScrollEdit(CDataExchange* pDX, int id, CLogScrollEdit& edit)
{
    edit.DDX_Control(pDX, id);
}

// Attaches the edit and looks for its companions by their order in the dialog: after the edit an
// optional static text without WS_GROUP, then an optional spin button, then a scroll bar or
// trackbar. Another control in between ends the search. A later call with the window already
// attached just repeats the exchange for the known companions.
void CLogScrollEdit::DDX_Control(CDataExchange* pDX, int id)
{
    const bool hadWindow = m_hWnd != nullptr;
    ::DDX_Control(pDX, id, *this);
    if (hadWindow) {
        if (m_Scroll.m_hWnd)
            ::DDX_Control(pDX, m_Scroll.GetDlgCtrlID(), m_Scroll);
        if (m_Spin.m_hWnd)
            ::DDX_Control(pDX, m_Spin.GetDlgCtrlID(), m_Spin);
        return;
    }
    if (CompareClassName(m_hWnd, "Edit"))
        ModifyStyle(0, ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL);
    HWND next = ::GetWindow(m_hWnd, GW_HWNDNEXT);
    if (next && CompareClassName(next, "Static") && !(::GetWindowLongA(next, GWL_STYLE) & WS_GROUP))
        next = ::GetWindow(next, GW_HWNDNEXT);
    if (next && CompareClassName(next, "msctls_updown32")) {
        m_Spin.SubclassWindow(next);
        next = ::GetWindow(next, GW_HWNDNEXT);
    }
    if (next && CompareClassName(next, "ScrollBar")) {
        m_Scroll.SubclassWindow(next);
    } else if (next && CompareClassName(next, "msctls_trackbar32")) {
        m_Scroll.m_bTrackBar = TRUE;
        m_Scroll.SubclassWindow(next);
    }
    SetRange(m_dLower, m_dHigher, m_dStep, m_strUnit, TRUE);
}

// Takes over the typed text. Without force this waits for a line break, so half-typed numbers are
// left alone.
void CLogScrollEdit::Update(BOOL force)
{
    if (!m_hWnd)
        return;
    const LONG before = CountBeforeAction();
    CString text;
    GetWindowText(text);
    if (!force && text.Find('\r') < 0 && text.Find('\n') < 0)
        return;
    // Cleared before SetValue, or UpdateEdit would refuse to replace the typed text.
    m_bEditing = FALSE;
    text.Remove('\r');
    text.Remove('\n');
    // The text shown for the value, read back, changes nothing: a rounded text would otherwise
    // move the value (and record the move).
    CString shown;
    FormatValue(m_dValue, shown);
    if (text == shown)
        return;
    // If ScanText leaves v alone, the old value stays, and the forced SetValue puts its proper
    // text back.
    double v = m_dValue;
    ScanText(text, v);
    const double old = m_dValue;
    SetValue(v, TRUE);
    if (m_dValue != old) {
        const double applied = m_dValue;
        NotifyParent();
        // Only a change the parent kept: one it refused put the value back.
        if (m_dValue == applied && NothingRecordedSince(before))
            WriteScript();
    }
}

void CLogScrollEdit::OnUpdate()
{
    m_bEditing = TRUE;
    Update(FALSE);
}

void CLogScrollEdit::OnKillfocus()
{
    Update(TRUE);
}

void CLogScrollEdit::OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (nChar == VK_RETURN && (GetStyle() & ES_WANTRETURN)) {
        Update(TRUE);
        return;
    }
    CEdit::OnKeyUp(nChar, nRepCnt, nFlags);
}

void CLogScrollEdit::OnSetFocus(CWnd* pOldWnd)
{
    CEdit::OnSetFocus(pOldWnd);
    SelectToFirstBlank();
}

void CLogScrollEdit::OnEnable(BOOL bEnable)
{
    CEdit::OnEnable(bEnable);
    if (m_Scroll.m_hWnd)
        m_Scroll.EnableWindow(bEnable);
    if (m_Spin.m_hWnd)
        m_Spin.EnableWindow(bEnable);
    if (bEnable)
        UpdateScrollPos(m_dValue);
}

void CLogScrollEdit::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CEdit::OnShowWindow(bShow, nStatus);
    if (nStatus != 0)
        return;
    if (m_Scroll.m_hWnd)
        m_Scroll.ShowWindow(bShow ? SW_SHOW : SW_HIDE);
    if (m_Spin.m_hWnd)
        m_Spin.ShowWindow(bShow ? SW_SHOW : SW_HIDE);
}

LRESULT CLogScrollEdit::OnPostValue(WPARAM, LPARAM)
{
    // The check is repeated here, so a value from PostUncheckedValue goes through CheckLimitations
    // at this point.
    SetValue(m_dValue, TRUE);
    return 0;
}

BOOL CLogScrollEdit::PreTranslateMessage(MSG* pMsg)
{
    if (CEdit::PreTranslateMessage(pMsg))
        return TRUE;
    if (lw::InContextHelpMode(this))
        return FALSE;
    // Escape drops the typing and is used up by that; with nothing typed it goes on, for instance
    // to close a dialog.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE && m_bEditing) {
        m_bEditing = FALSE;
        UpdateEdit(m_dValue);
        return TRUE;
    }
    // Return takes the typed value whatever the edit's style: in a dialog the key goes on to the
    // default button, and without this the typing would wait for the focus to leave.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN && pMsg->hwnd == m_hWnd &&
        !(GetStyle() & ES_WANTRETURN))
        Update(TRUE);
    return FALSE;
}

void CLogScrollEdit::OnScroll(UINT code, UINT position)
{
    if (!IsWindowEnabled()) {
        UpdateScrollPos(m_dValue);
        return;
    }
    const LONG before = CountBeforeAction();
    int pos = static_cast<int>(position);
    // On a mirrored bar the direction codes and the reported position are turned back first: of
    // 100 positions, 30 becomes 70.
    if (m_dwFlags & 0x1) {
        switch (code) {
        case SB_LINEUP:
            code = SB_LINEDOWN;
            break;
        case SB_LINEDOWN:
            code = SB_LINEUP;
            break;
        case SB_PAGEUP:
            code = SB_PAGEDOWN;
            break;
        case SB_PAGEDOWN:
            code = SB_PAGEUP;
            break;
        case SB_TOP:
            code = SB_BOTTOM;
            break;
        case SB_BOTTOM:
            code = SB_TOP;
            break;
        default:
            break;
        }
        pos = m_nPositions - pos;
    }
    // Line steps are added to the value directly and need the swap for a downward range;
    // ConvertPos allows for it on its own.
    if (m_dLower > m_dHigher) {
        if (code == SB_LINEUP)
            code = SB_LINEDOWN;
        else if (code == SB_LINEDOWN)
            code = SB_LINEUP;
    }
    const int g = TruncInt(m_dScrollPage / (m_dStepsPerPos * m_dStep));
    const int half = g / 2;
    int current = 0;
    if (m_Scroll.m_hWnd)
        current = m_Scroll.m_bTrackBar ? static_cast<int>(m_Scroll.SendMessage(TBM_GETPOS))
                                       : m_Scroll.GetScrollPos();
    const int pageJump = std::max(m_nPageSteps > 0 ? m_nPositions / m_nPageSteps : 1, 1);

    double v = m_dValue;
    switch (code) {
    case SB_LINEUP:
        v = m_dValue - m_dLineStep;
        break;
    case SB_LINEDOWN:
        v = m_dValue + m_dLineStep;
        break;
    case SB_PAGEUP:
    case SB_PAGEDOWN: {
        const int sign = code == SB_PAGEUP ? -1 : 1;
        // Adding half a page undoes the centring from UpdateScrollPos, and only then is the
        // mirroring undone: 45 with half 5 is 50, which becomes 150 of 200 positions.
        int q = current + half;
        if (m_dwFlags & 0x1)
            q = m_nPositions - q;
        if (m_dwFlags & 0x800)
            v = m_dValue + sign * m_nPageSteps * m_dStep;
        else
            v = ConvertPos(q + sign * pageJump);
        // Rounding can bring the jump back to the same value; one step is then added so that the
        // bar does not seem stuck.
        if (v == m_dValue)
            v += sign * m_dStep;
        break;
    }
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        if (m_dwFlags & 0x1000) {
            UpdateScrollPos(m_dValue);
            return;
        }
        v = ConvertPos(pos + half);
        break;
    case SB_TOP:
        v = m_dLower;
        break;
    case SB_BOTTOM:
        v = m_dHigher;
        break;
    default:
        break;
    }

    // With flag 0x2 tracking changes the value silently, so the final SB_THUMBPOSITION must notify
    // although it finds the value already set. Otherwise an unchanged value is not reported.
    bool notify = true;
    if (v != m_dValue) {
        SetValue(v, FALSE);
        UpdateWindow();
        if (m_Scroll.m_hWnd)
            m_Scroll.UpdateWindow();
    } else if (!(code == SB_THUMBPOSITION && (m_dwFlags & 0x2))) {
        notify = false;
    }
    if (notify && !(code == SB_THUMBTRACK && (m_dwFlags & 0x2)))
        NotifyParent();
    // Recording waits for the end of the gesture, so a drag does not give a line for each track
    // message.
    if (code == SB_ENDSCROLL && NothingRecordedSince(before))
        WriteScript();
}

BOOL CLogScrollEdit::OnDeltapos(int, int delta)
{
    const LONG before = CountBeforeAction();
    if ((m_dwFlags & 0x20) && m_Spin.m_hWnd)
        m_Spin.UpdateWindow();
    if (m_dLower > m_dHigher)
        delta = -delta;
    SetValue(m_dValue + delta * m_dStep, FALSE);
    // Remembered because the parent's handler may set another value; the step is then not
    // recorded.
    const double applied = m_dValue;
    UpdateWindow();
    if (m_Scroll.m_hWnd)
        m_Scroll.UpdateWindow();
    NotifyParent();
    if ((m_dwFlags & 0x20) && m_Spin.m_hWnd) {
        // Time spent in the parent's handler can leave timer ticks waiting. They are dropped and
        // the timer starts afresh at 300 ms, so that one press does not run on by several steps.
        m_Spin.KillTimer(1);
        MSG pending;
        while (::PeekMessageA(&pending, m_Spin.m_hWnd, WM_TIMER, WM_TIMER, PM_REMOVE)) {
        }
        m_Spin.SetTimer(1, 300);
    }
    if (m_dValue == applied && NothingRecordedSince(before))
        WriteScript();
    return TRUE;
}

// The high word of wParam, the notification code, is 0, so the parent receives it like a button
// click. SendMessage returns after the handler has run, which lets callers see at once whether the
// parent changed the value.
void CLogScrollEdit::NotifyParent()
{
    CWnd* parent = GetParent();
    if (parent && parent->m_hWnd)
        parent->SendMessage(WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID()),
                            reinterpret_cast<LPARAM>(m_hWnd));
}

// Without a template the numeric value is recorded under the control's path. With one, the value
// is formatted by the code letter and put in for the value placeholder, and the index likewise if
// there is one. Returns false when not recording or when no path is found.
bool CLogScrollEdit::WriteScript()
{
    if (!lw::IsRecording())
        return false;
    if (!m_pScript) {
        CString path;
        if (!RecorderWndToPath(this, path))
            return false;
        return lw::RecordStatement(lw::StatementNumericValue(path, m_dValue));
    }
    CBString value;
    const char code = m_pScriptValueCode ? m_pScriptValueCode[0] : '\0';
    switch (code) {
    case 'd':
        value.Format(u"%i", TruncInt(GetConvValue()));
        break;
    case 'f':
        value.Format(u" %.2f", Value2CValue(m_dValue));
        break;
    case 'g':
    case 'i':
        value.Format(u"%i", TruncInt(m_dValue));
        break;
    case 'j':
        value.Format(u"%i", TruncInt(m_dValue) + 1);
        break;
    case 'm': {
        CString unit = m_strUnit;
        unit.TrimLeft();
        unit.TrimRight();
        // Brings lengths to one unit: 0.5 in mm and 0.0005 in m both give 500. The unit is trimmed
        // first because it can begin with the blank that separates it from the number.
        const double scale = unit == "mm" ? 1000.0 : unit == "m" ? 1000000.0 : 1.0;
        value.Format(u" %.2f", Value2CValue(m_dValue) * scale);
        break;
    }
    default: {
        CString text;
        GetWindowText(text);
        value = lw::MacroQuote(static_cast<const char*>(text));
        break;
    }
    }
    CBString statement(static_cast<const char*>(*m_pScript));
    statement.Replace(u"<value>", value);
    if (m_pScriptIndex) {
        const CBString index(static_cast<const char*>(*m_pScriptIndex));
        statement.Replace(u"<index>", index);
    }
    return lw::RecordStatement(statement);
}
