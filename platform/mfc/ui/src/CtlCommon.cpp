// What the standard controls share, and the registration of their classes.

#include "CtlCommon.h"

#include "win32/format.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace lw::ui
{

// Registers the window classes of the standard controls and supplies what their objects share.
// Control::Proc keeps the font handle, wraps painting in a saved DC and hands the rest to
// DefWindowProcA. Derived controls report to their parent through Command and Notify, and measure
// text on one lazily made DC whose font is checked at each request. The free functions at the end
// step through UTF-8 text by byte offsets, compare without case and copy text out.
void RegisterControlClasses()
{
    struct Entry {
        const char* name;
        WNDPROC proc;
        UINT style;
    };
    using namespace lw::ctl;
    const Entry entries[] = {
        {"Button", &ButtonProc, CS_DBLCLKS | CS_PARENTDC},
        {"Static", &StaticProc, CS_DBLCLKS | CS_PARENTDC},
        {"Edit", &EditProc, CS_DBLCLKS | CS_PARENTDC},
        {"ListBox", &ListBoxProc, CS_DBLCLKS | CS_PARENTDC},
        {"ComboLBox", &ComboLBoxProc, CS_DBLCLKS | CS_SAVEBITS},
        {"ComboBox", &ComboBoxProc, CS_DBLCLKS | CS_PARENTDC},
        {"ScrollBar", &ScrollBarProc, CS_DBLCLKS | CS_PARENTDC},
        {"msctls_updown32", &UpDownProc, CS_HREDRAW | CS_VREDRAW},
        {"msctls_trackbar32", &TrackBarProc, CS_DBLCLKS},
        {"msctls_progress32", &ProgressProc, CS_HREDRAW | CS_VREDRAW},
        {"SysHeader32", &HeaderProc, CS_DBLCLKS},
        {"SysListView32", &ListViewProc, CS_DBLCLKS},
        {"tooltips_class32", &ToolTipProc, CS_SAVEBITS},
        {"ToolbarWindow32", &ToolBarProc, CS_DBLCLKS},
        {"msctls_statusbar32", &StatusBarProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW},
    };
    std::lock_guard<std::mutex> g(TableLock());
    for (const Entry& e : entries) {
        auto cls = std::make_shared<WindowClass>();
        cls->name = e.name;
        cls->style = e.style | CS_GLOBALCLASS;
        cls->proc = e.proc;
        // Room for one pointer at offset 0, where ControlProc keeps the Control object of the
        // window.
        cls->wndExtraBytes = static_cast<int>(sizeof(void*));
        AddClassLocked(cls);
    }
}

} // namespace lw::ui

namespace lw::ctl
{

Control::~Control()
{
    // The font handles are not deleted here: they came from WM_SETFONT or the stock and are merely
    // borrowed.
    if (m_measure)
        DeleteDC(m_measure);
}

LRESULT Control::Proc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETFONT:
        m_font = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(lParam))
            Invalidate();
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(m_font);
    case WM_PAINT:
        return PaintMessage();
    case WM_PRINTCLIENT: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        // The DC belongs to the sender, so the font and whatever Paint selects or clips are undone
        // before returning.
        int saved = SaveDC(dc);
        SelectObject(dc, Font());
        Paint(dc);
        RestoreDC(dc, saved);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_ENABLE:
        Invalidate();
        return 0;
    default:
        return DefWindowProcA(m_hwnd, message, wParam, lParam);
    }
}

void Control::Paint(HDC)
{
}

LRESULT Control::PaintMessage()
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hwnd, &ps);
    if (dc) {
        int saved = SaveDC(dc);
        SelectObject(dc, Font());
        Paint(dc);
        RestoreDC(dc, saved);
    }
    EndPaint(m_hwnd, &ps);
    return 0;
}

DWORD Control::Style() const
{
    return static_cast<DWORD>(GetWindowLongA(m_hwnd, GWL_STYLE));
}

DWORD Control::ExStyle() const
{
    return static_cast<DWORD>(GetWindowLongA(m_hwnd, GWL_EXSTYLE));
}

bool Control::Enabled() const
{
    return IsWindowEnabled(m_hwnd) != FALSE;
}

HWND Control::Parent() const
{
    return ::GetParent(m_hwnd);
}

int Control::Id() const
{
    return static_cast<int>(GetWindowLongPtrA(m_hwnd, GWLP_ID));
}

void Control::Command(UINT code) const
{
    if (HWND parent = Parent())
        SendMessageA(parent, WM_COMMAND, MAKEWPARAM(Id(), code), reinterpret_cast<LPARAM>(m_hwnd));
}

LRESULT Control::Notify(UINT code, NMHDR* header) const
{
    // Used when the caller has no header of its own; the message is sent, not posted, so a local
    // lives long enough for the parent to read it.
    NMHDR local{};
    if (!header)
        header = &local;
    header->hwndFrom = m_hwnd;
    header->idFrom = static_cast<UINT_PTR>(Id());
    header->code = code;
    HWND parent = Parent();
    return parent
               ? SendMessageA(parent, WM_NOTIFY, static_cast<WPARAM>(Id()), reinterpret_cast<LPARAM>(header))
               : 0;
}

HBRUSH Control::CtlColor(HDC dc, UINT message) const
{
    HBRUSH brush = nullptr;
    if (HWND parent = Parent())
        brush = reinterpret_cast<HBRUSH>(
            SendMessageA(parent, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(m_hwnd)));
    return brush ? brush : lw::ui::DefaultControlBrush(message, dc);
}

HFONT Control::Font() const
{
    return m_font ? m_font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// Asks DefWindowProcA directly, so a derived Proc that answers WM_GETTEXT itself is bypassed and
// the text read is the one the default procedure keeps.
std::string Control::Text() const
{
    int n = static_cast<int>(DefWindowProcA(m_hwnd, WM_GETTEXTLENGTH, 0, 0));
    std::string s(static_cast<size_t>(n) + 1, '\0');
    n = static_cast<int>(DefWindowProcA(m_hwnd, WM_GETTEXT, s.size(), reinterpret_cast<LPARAM>(s.data())));
    s.resize(static_cast<size_t>(std::max(n, 0)));
    return s;
}

RECT Control::Client() const
{
    RECT r{};
    GetClientRect(m_hwnd, &r);
    return r;
}

void Control::Invalidate() const
{
    InvalidateRect(m_hwnd, nullptr, TRUE);
}

HDC Control::MeasureDC()
{
    if (!m_measure)
        m_measure = CreateCompatibleDC(nullptr);
    HFONT font = Font();
    // The font is compared at each call, so a WM_SETFONT takes effect at the next measurement
    // without the message having to touch this DC.
    if (m_measure && font != m_measureFont) {
        SelectObject(m_measure, font);
        m_measureFont = font;
    }
    return m_measure;
}

int Control::TextWidth(std::string_view text)
{
    SIZE size{};
    if (text.empty())
        return 0;
    GetTextExtentPoint32A(MeasureDC(), text.data(), static_cast<int>(text.size()), &size);
    return size.cx;
}

// The floor of 1 lets callers divide by the result even when the metrics could not be read.
int Control::LineHeight()
{
    TEXTMETRICA tm{};
    GetTextMetricsA(MeasureDC(), &tm);
    return std::max<int>(tm.tmHeight, 1);
}

bool IsClass(HWND hwnd, const char* className)
{
    char name[64];
    if (!GetClassNameA(hwnd, name, sizeof name))
        return false;
    // The terminators are compared too, so a name that merely begins with the other does not
    // match.
    for (size_t i = 0;; ++i) {
        if (std::tolower(static_cast<unsigned char>(name[i])) !=
            std::tolower(static_cast<unsigned char>(className[i])))
            return false;
        if (!name[i])
            return true;
    }
}

// Rounds pos - 1 down to a boundary: with a two-byte character at 1 and 2, position 3 gives 1.
// Position 0 stays at 0.
size_t PrevChar(std::string_view s, size_t pos)
{
    return pos == 0 ? 0 : lw::Utf8CutLength(s.data(), s.size(), pos - 1);
}

size_t NextChar(std::string_view s, size_t pos)
{
    if (pos >= s.size())
        return s.size();
    ++pos;
    // Bytes of the form 10xxxxxx continue a character and are stepped over; a three-byte character
    // at 0 gives 3.
    while (pos < s.size() && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80)
        ++pos;
    return pos;
}

int CompareNoCase(std::string_view a, std::string_view b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int ca = std::tolower(static_cast<unsigned char>(a[i]));
        int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // With an equal common part the shorter text sorts first: "ab" comes before "ABC".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool StartsNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && CompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

// Returns the length without the terminator. For one ASCII letter followed by a two-byte
// character, n = 3 leaves room for 2 bytes, so 1 is copied.
LRESULT CopyOut(const std::string& text, LPSTR out, size_t n)
{
    if (!out || n == 0)
        return 0;
    // A cut text ends before a whole character, never inside one.
    const size_t k = lw::Utf8CutLength(text.data(), text.size(), n - 1);
    std::memcpy(out, text.data(), k);
    out[k] = 0;
    return static_cast<LRESULT>(k);
}

} // namespace lw::ctl

void InitCommonControls()
{
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init)
{
    // Just the structure's size is checked; the requested classes are not looked at, since
    // RegisterControlClasses adds the whole set.
    if (!init || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}
