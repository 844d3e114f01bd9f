/*
 * Supplies simple button, edit, static and list window classes for dialog tests, and functions
 * that read or set what those controls hold. Each window procedure first passes a message to a
 * shared handler for fonts and teardown, then answers its own messages and leaves the rest to
 * DefWindowProcA. What a control remembers sits in one static map keyed by window handle, which
 * the test functions use too. The classes must be registered before a dialog template that names
 * them is created.
 */
#include "DlgTestUtil.h"

#include <cstring>
#include <map>
#include <mutex>
#include <strings.h>

namespace lw::test
{
namespace
{

// One struct serves all the classes, each using the fields it needs: check for buttons, selectAll
// for edits, and items, sel and pos for lists.
struct State {
    int check = 0;
    bool selectAll = false;
    HFONT font = nullptr;
    std::vector<std::string> items;
    int sel = -1;
    int pos = 0;
};

// References into a std::map stay valid while other entries are added, so a procedure may hold its
// State across calls that touch other windows.
std::map<HWND, State>& States()
{
    static std::map<HWND, State> states;
    return states;
}

State& Of(HWND h)
{
    // An unknown handle gets a fresh default entry, so a control that was never written to reads
    // as unchecked, empty and with selection -1.
    return States()[h];
}

LRESULT Common(HWND h, UINT m, WPARAM w, LPARAM l, bool* handled)
{
    *handled = true;
    switch (m) {
    case WM_SETFONT:
        Of(h).font = reinterpret_cast<HFONT>(w);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(Of(h).font);
    case WM_NCDESTROY:
        // Drops the old values, so a later window given the same handle does not inherit them. The
        // message still counts as unhandled and goes on to the default procedure.
        States().erase(h);
        break;
    default:
        break;
    }
    *handled = false;
    return 0;
}

DWORD Type(HWND h)
{
    // The low four bits of a button's style hold its type: a style of 0x50010009 gives 9.
    return static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)) & 0xF;
}

LRESULT ButtonProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    bool handled;
    LRESULT r = Common(h, m, w, l, &handled);
    if (handled)
        return r;
    switch (m) {
    case WM_GETDLGCODE:
        switch (Type(h)) {
        case 0:
            return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case 1:
            return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case 4:
        case 9:
            return DLGC_BUTTON | DLGC_RADIOBUTTON;
        default:
            return DLGC_BUTTON;
        }
    case BM_GETCHECK:
        return Of(h).check;
    case BM_SETCHECK:
        Of(h).check = static_cast<int>(w);
        return 0;
    case 0x00F4: // BM_SETSTYLE
        // Replaces the type bits and keeps the others: 0x50010001 with w = 0 becomes 0x50010000.
        SetWindowLongA(
            h, GWL_STYLE,
            static_cast<LONG>((static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)) & ~0xFu) | (w & 0xF)));
        return 0;
    case 0x00F5: { // BM_CLICK
        // Type 3 flips its own check. Type 9 first clears every type 9 child of the same parent,
        // itself included, and then sets itself. Other types only notify.
        if (Type(h) == 3)
            Of(h).check = !Of(h).check;
        if (Type(h) == 9) {
            HWND parent = GetParent(h);
            for (HWND s = GetWindow(parent, GW_CHILD); s; s = GetWindow(s, GW_HWNDNEXT)) {
                if (Type(s) == 9)
                    Of(s).check = 0;
            }
            Of(h).check = 1;
        }
        // Sent after the checks have changed, so the parent's handler already reads the new state.
        SendMessageA(GetParent(h), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), BN_CLICKED),
                     reinterpret_cast<LPARAM>(h));
        return 0;
    }
    default:
        return DefWindowProcA(h, m, w, l);
    }
}

LRESULT EditProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    bool handled;
    LRESULT r = Common(h, m, w, l, &handled);
    if (handled)
        return r;
    switch (m) {
    case WM_GETDLGCODE: {
        UINT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        if (GetWindowLongA(h, GWL_STYLE) & 0x4)
            code |= DLGC_WANTALLKEYS;
        return code;
    }
    case 0x00B1: // EM_SETSEL
        // Only the range 0 to -1, which selects everything, is remembered; TakeSelectAll reports
        // it.
        if (w == 0 && l == -1)
            Of(h).selectAll = true;
        return 0;
    default:
        return DefWindowProcA(h, m, w, l);
    }
}

LRESULT StaticProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    bool handled;
    LRESULT r = Common(h, m, w, l, &handled);
    if (handled)
        return r;
    if (m == WM_GETDLGCODE)
        return DLGC_STATIC;
    return DefWindowProcA(h, m, w, l);
}

// Returns the first match, ignoring case, or -1. Without exact, text need only be a prefix: among
// "Alpha" and "Alphabet", "alphab" finds 1 and "alpha" finds 0. An empty prefix matches the first
// item.
int Find(const State& s, const char* text, bool exact)
{
    size_t n = std::strlen(text);
    for (size_t i = 0; i < s.items.size(); ++i) {
        const std::string& item = s.items[i];
        if (exact ? strcasecmp(item.c_str(), text) == 0 : strncasecmp(item.c_str(), text, n) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

LRESULT ListProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    bool handled;
    LRESULT r = Common(h, m, w, l, &handled);
    if (handled)
        return r;
    State& s = Of(h);
    switch (m) {
    case 0x0147: // CB_GETCURSEL
    case 0x0188: // LB_GETCURSEL
        return s.sel;
    case 0x014E: // CB_SETCURSEL
    case 0x0186: // LB_SETCURSEL
        // An index past the end clears the selection: with three items 2 is kept and 3 gives -1.
        // An index of -1 passes through as -1.
        s.sel = static_cast<int>(w) < static_cast<int>(s.items.size()) ? static_cast<int>(w) : -1;
        return s.sel;
    case 0x014D:   // CB_SELECTSTRING
    case 0x018C:   // LB_SELECTSTRING
    case 0x0158: { // CB_FINDSTRINGEXACT
        int i = Find(s, reinterpret_cast<const char*>(l), m == 0x0158);
        // The exact search only reports the index; the two select messages also move the
        // selection, and leave it alone when nothing matches.
        if (m != 0x0158 && i >= 0)
            s.sel = i;
        return i;
    }
    case 0x0149: // CB_GETLBTEXTLEN
    case 0x018A: // LB_GETTEXTLEN
        return w < s.items.size() ? static_cast<LRESULT>(s.items[w].size()) : -1;
    case 0x0148: // CB_GETLBTEXT
    case 0x0189: // LB_GETTEXT
        if (w >= s.items.size())
            return -1;
        // The caller's buffer must hold the length given by the text length message plus one for
        // the terminator.
        std::strcpy(reinterpret_cast<char*>(l), s.items[w].c_str());
        return static_cast<LRESULT>(s.items[w].size());
    // The list class also stands in for a slider, whose position is kept as given, without a
    // range.
    case WM_USER: // TBM_GETPOS
        return s.pos;
    case WM_USER + 5: // TBM_SETPOS
        s.pos = static_cast<int>(l);
        return 0;
    default:
        return DefWindowProcA(h, m, w, l);
    }
}

} // namespace

void RegisterDialogTestControls()
{
    // The initializer of the static runs on the first call only, so later calls register nothing.
    static const bool done = [] {
        struct {
            const char* name;
            WNDPROC proc;
        } classes[] = {{"QzTestButton", ButtonProc},
                       {"QzTestEdit", EditProc},
                       {"QzTestStatic", StaticProc},
                       {"QzTestList", ListProc}};
        for (auto& c : classes) {
            WNDCLASSA wc{};
            wc.lpfnWndProc = c.proc;
            wc.lpszClassName = c.name;
            // A system colour index plus one, the form in which a class takes a system colour as
            // its background.
            wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(5 + 1));
            RegisterClassA(&wc);
        }
        // Property sheets make their buttons of the class "Button": a stand-in until there is one.
        WNDCLASSA existing{};
        if (!GetClassInfoA(nullptr, "Button", &existing)) {
            WNDCLASSA wc{};
            wc.lpfnWndProc = ButtonProc;
            wc.lpszClassName = "Button";
            RegisterClassA(&wc);
        }
        return true;
    }();
    (void)done;
}

void SetListItems(HWND list, const std::vector<std::string>& items)
{
    // Replaces the items only; the selection stays as it was.
    Of(list).items = items;
}

int ListSelection(HWND list)
{
    return Of(list).sel;
}

// Reading also clears the mark, so each call tells whether everything was selected since the call
// before.
bool TakeSelectAll(HWND edit)
{
    bool r = Of(edit).selectAll;
    Of(edit).selectAll = false;
    return r;
}

HFONT FontOf(HWND control)
{
    return Of(control).font;
}

} // namespace lw::test
