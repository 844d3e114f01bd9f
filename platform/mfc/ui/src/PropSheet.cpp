// Property sheets: a dialog with a tab control, the buttons, and one child dialog per page.

#include "DlgInternal.h"
#include "WindowTable.h"

#include "mfc/debug.h"
#include "mfc/prsht.h"
#include "res/resources.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// Runs a property sheet as a dialog built from a template in memory. PropertySheetA copies the
// header and pages into a Sheet and starts the dialog; on WM_INITDIALOG, SheetProc registers that
// state, lays out the controls and shows the start page. A page's child dialog is made when the
// page is first shown and is hidden, not destroyed, when another takes its place. Later messages
// go through Handle, and SheetProc stores their answers as the dialog's message result. g_lock
// guards the sets of live pages and open sheets and is not held while callbacks or windows run. A
// page handle taken by a sheet is released with the sheet's window.
struct PropSheetPageRecord {
    PROPSHEETPAGEA psp{};
    // Own copy of a title given as text; psp.pszTitle points into it, so a record must not be
    // copied or moved.
    std::string title;
    HWND hwnd = nullptr;
    // Set and cleared by PSM_CHANGED and PSM_UNCHANGED; one marked page is enough to enable Apply.
    bool changed = false;
    bool created = false; // PSPCB_CREATE was asked
    // While set, the sheet owns the record: DestroyPropertySheetPage and AddPage refuse it.
    bool inSheet = false;
};

namespace
{

// State of one sheet, held by shared pointer: a handler may destroy the window, which drops the
// map's reference, and the copy in SheetProc keeps the state alive until that handler returns.
struct Sheet {
    DWORD flags = 0;
    HWND parent = nullptr;
    HINSTANCE instance = nullptr;
    std::string caption;
    PFNPROPSHEETCALLBACK callback = nullptr;
    std::vector<HPROPSHEETPAGE> pages;
    int start = 0;
    // Index into pages, equal to the index of the selected tab; -1 when no page is current.
    int cur = -1;
    HWND tab = nullptr;
    // Once set, PSM_GETCURRENTPAGEHWND answers 0.
    bool ended = false;
    // Tells who releases the pages. Set in WM_INITDIALOG, after which WM_NCDESTROY does it; while
    // false, PropertySheetA must do it itself.
    bool initialised = false;
    RECT area{}; // where pages go, in the sheet's client coordinates
};

std::mutex g_lock;
// The set is allocated once and not freed, so it still exists when pages go during process exit.
// Callers hold g_lock.
std::set<HPROPSHEETPAGE>& LivePages()
{
    static auto* pages = new std::set<HPROPSHEETPAGE>;
    return *pages;
}
std::map<HWND, std::shared_ptr<Sheet>>& Sheets()
{
    static auto* sheets = new std::map<HWND, std::shared_ptr<Sheet>>;
    return *sheets;
}

std::shared_ptr<Sheet> SheetOf(HWND h)
{
    std::lock_guard<std::mutex> g(g_lock);
    auto it = Sheets().find(h);
    return it == Sheets().end() ? nullptr : it->second;
}

// Looks the pointer up without reading through it, so a handle that has been released may be asked
// about too.
bool Live(HPROPSHEETPAGE p)
{
    std::lock_guard<std::mutex> g(g_lock);
    return p && LivePages().count(p);
}

// Removing the handle from the set decides who frees it: a second call finds nothing and returns.
// The lock is dropped before the callback, which may come back into functions that take the same
// non-recursive mutex.
void Release(HPROPSHEETPAGE p)
{
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (!LivePages().erase(p))
            return;
    }
    if ((p->psp.dwFlags & PSP_USECALLBACK) && p->psp.pfnCallback)
        p->psp.pfnCallback(nullptr, PSPCB_RELEASE, &p->psp);
    delete p;
}

const DLGTEMPLATE* PageTemplate(const PROPSHEETPAGEA& psp)
{
    if (psp.dwFlags & PSP_DLGINDIRECT)
        return psp.pResource;
    return lw::FindDialogTemplate(psp.hInstance, psp.pszTemplate);
}

// The title set in the record wins over the template's caption. A string id that is not found
// gives an empty title, not the caption.
std::string PageTitle(const PropSheetPageRecord& p)
{
    if ((p.psp.dwFlags & PSP_USETITLE) && p.psp.pszTitle) {
        if (IS_INTRESOURCE(p.psp.pszTitle)) {
            const std::string* s = lw::FindString(
                p.psp.hInstance, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(p.psp.pszTitle)));
            return s ? *s : std::string();
        }
        return p.psp.pszTitle;
    }
    const DLGTEMPLATE* t = PageTemplate(p.psp);
    return t ? t->caption : std::string();
}

// The size of a page in pixels, from its template and its font.
SIZE PageSize(const PROPSHEETPAGEA& psp)
{
    const DLGTEMPLATE* t = PageTemplate(psp);
    // A page without a template counts as 0 by 0 and so has no influence on the largest size.
    if (!t)
        return SIZE{0, 0};
    SIZE u = lw::ui::TemplateBaseUnits(*t);
    // Dialog units are quarters of the base width and eighths of the base height; the 2 and the 4
    // round to the nearest pixel. With base units of 7 by 13, a 227 by 215 page becomes 397 by
    // 349.
    return SIZE{(t->cx * u.cx + 2) / 4, (t->cy * u.cy + 4) / 8};
}

// A page that has no window answers 0, which callers read as consent.
LRESULT NotifyPage(HWND sheet, HPROPSHEETPAGE p, UINT code, LPARAM lParam = 0)
{
    if (!p || !p->hwnd || !IsWindow(p->hwnd))
        return 0;
    PSHNOTIFY n{{sheet, 0, code}, lParam};
    return SendMessageA(p->hwnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

// The return value of a dialog procedure says just whether it handled the message; the sender gets
// its answer from this slot.
void SetResult(HWND sheet, LRESULT r)
{
    SetWindowLongPtrA(sheet, DWLP_MSGRESULT, r);
}

// Returns the page's window, making it if needed, or null when the callback refuses, the template
// is missing or the dialog fails. The window stays hidden; SetPage shows it.
HWND CreatePage(HWND sheet, Sheet& s, HPROPSHEETPAGE p)
{
    if (p->hwnd && IsWindow(p->hwnd))
        return p->hwnd;
    if (!p->created) {
        p->created = true;
        if ((p->psp.dwFlags & PSP_USECALLBACK) && p->psp.pfnCallback &&
            p->psp.pfnCallback(nullptr, PSPCB_CREATE, &p->psp) == 0)
            return nullptr;
    } else if ((p->psp.dwFlags & PSP_USECALLBACK) && p->psp.pfnCallback) {
        // A page that needs a window again runs its callback once more, because CPropertyPage arms
        // its creation hook there.
        p->psp.pfnCallback(nullptr, PSPCB_CREATE, &p->psp);
    }
    const DLGTEMPLATE* t = PageTemplate(p->psp);
    if (!t) {
        // The callback may have armed the hook, and no window follows here that would use it.
        lw::ui::ClearThreadCreateHook();
        TRACE("Error: no template for a property page\n");
        return nullptr;
    }
    // The edits below go to a copy; the template may be shared with other dialogs.
    DLGTEMPLATE page = *t;
    // A page must sit inside the sheet whatever its template says, so frame, pop-up and centring
    // styles go. WS_VISIBLE goes too, since the page has to be told of its activation before it
    // appears.
    page.style &= ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE | DS_MODALFRAME |
                    WS_DISABLED | DS_CENTER | DS_ABSALIGN);
    page.style |= WS_CHILD | DS_CONTROL;
    page.x = 0;
    page.y = 0;
    HWND h = lw::ui::CreateDialogFromTemplate(p->psp.hInstance, &page, sheet, p->psp.pfnDlgProc,
                                              reinterpret_cast<LPARAM>(&p->psp), false);
    // A callback's creation hook must not reach a later window.
    lw::ui::ClearThreadCreateHook();
    if (!h)
        return nullptr;
    // The sheet knows the window from here on; a PSM_CHANGED sent during the page's own
    // initialisation matches no record yet.
    p->hwnd = h;
    SetWindowPos(h, HWND_TOP, s.area.left, s.area.top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    return h;
}

// Makes page index current; false when the current page keeps its place or the new one cannot be made.
bool SetPage(HWND sheet, Sheet& s, int index, bool askOld)
{
    if (index < 0 || index >= static_cast<int>(s.pages.size()))
        return false;
    HPROPSHEETPAGE old = s.cur >= 0 && s.cur < static_cast<int>(s.pages.size()) ? s.pages[s.cur] : nullptr;
    HPROPSHEETPAGE now = s.pages[index];
    // Choosing the current page again succeeds without notifying it.
    if (old == now && now->hwnd)
        return true;
    // askOld is false where the old page has been asked already, as after TCN_SELCHANGING, or has
    // no say, as when it is being removed.
    if (old && askOld && NotifyPage(sheet, old, PSN_KILLACTIVE))
        return false;
    // Made before the old page is hidden, so a failure leaves the sheet showing what it showed
    // before.
    HWND h = CreatePage(sheet, s, now);
    if (!h)
        return false;
    NotifyPage(sheet, now, PSN_SETACTIVE);
    if (old && old != now && old->hwnd)
        ShowWindow(old->hwnd, SW_HIDE);
    s.cur = index;
    SendMessageA(s.tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    ShowWindow(h, SW_SHOW);
    return true;
}

HPROPSHEETPAGE Current(const Sheet& s)
{
    return s.cur >= 0 && s.cur < static_cast<int>(s.pages.size()) ? s.pages[s.cur] : nullptr;
}

// Does nothing when the sheet was made without an Apply button.
void UpdateApply(HWND sheet, const Sheet& s)
{
    bool any = std::any_of(s.pages.begin(), s.pages.end(), [](HPROPSHEETPAGE p) { return p->changed; });
    if (HWND apply = GetDlgItem(sheet, ID_APPLY_NOW))
        EnableWindow(apply, any);
}

// PSN_APPLY to every page made; false (and the failing page made current) when one refuses.
bool ApplyAll(HWND sheet, Sheet& s, LPARAM closing)
{
    HPROPSHEETPAGE cur = Current(s);
    // The current page has to validate and store its controls before it is applied; pages left
    // earlier were asked at that time.
    if (cur && NotifyPage(sheet, cur, PSN_KILLACTIVE))
        return false;
    for (size_t i = 0; i < s.pages.size(); ++i) {
        HPROPSHEETPAGE p = s.pages[i];
        // A page that was not opened has nothing to apply.
        if (!p->hwnd)
            continue;
        LRESULT r = NotifyPage(sheet, p, PSN_APPLY, closing);
        // This answer brings the refusing page to the front, without asking the current one again.
        if (r == PSNRET_INVALID) {
            SetPage(sheet, s, static_cast<int>(i), false);
            return false;
        }
        if (r == PSNRET_INVALID_NOCHANGEPAGE)
            return false;
    }
    // Reached when no page refused. If the second of three pages refuses, the first has applied
    // already, yet the marks stay and Apply remains enabled.
    for (HPROPSHEETPAGE p : s.pages)
        p->changed = false;
    UpdateApply(sheet, s);
    return true;
}

// For a modeless sheet, DestroyWindow runs WM_NCDESTROY before it returns and empties s.pages, so
// callers must not touch the pages afterwards.
void End(HWND sheet, Sheet& s, int result)
{
    s.ended = true;
    if (s.flags & PSH_MODELESS)
        DestroyWindow(sheet);
    else
        EndDialog(sheet, result);
}

// Returns whether the button's action went through; a page that refuses leaves the sheet open.
bool PressButton(HWND sheet, Sheet& s, int button)
{
    switch (button) {
    case PSBTN_OK:
        if (ApplyAll(sheet, s, TRUE)) {
            End(sheet, s, IDOK);
            return true;
        }
        return false;
    case PSBTN_APPLYNOW:
        // A disabled Apply has nothing to do. A sheet without that button still applies when asked
        // by message.
        if (HWND apply = GetDlgItem(sheet, ID_APPLY_NOW); apply && !IsWindowEnabled(apply))
            return false;
        return ApplyAll(sheet, s, FALSE);
    case PSBTN_CANCEL: {
        HPROPSHEETPAGE cur = Current(s);
        // The current page alone can veto a cancel; after that the pages that have a window are
        // told to reset.
        if (cur && NotifyPage(sheet, cur, PSN_QUERYCANCEL))
            return false;
        for (HPROPSHEETPAGE p : s.pages)
            NotifyPage(sheet, p, PSN_RESET);
        End(sheet, s, IDCANCEL);
        return true;
    }
    case PSBTN_HELP:
        NotifyPage(sheet, Current(s), PSN_HELP);
        return true;
    default:
        TRACE("Error: wizard buttons are not built\n");
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return false;
    }
}

HWND MakeButton(HWND sheet, const char* text, int id, DWORD style, int x, int y, int cx, int cy, HFONT font)
{
    HWND b = CreateWindowExA(0, "Button", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, x, y, cx, cy,
                             sheet, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    if (!b)
        TRACE("Warning: the property sheet's button \"%s\" could not be made (no \"Button\" class?)\n", text);
    else
        SendMessageA(b, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return b;
}

// Works from the inside out: the largest page gives the tab control's size, that gives the button
// row, and both give the window. Needs the dialog's font to be set, because the measures are in
// dialog units.
void Layout(HWND sheet, Sheet& s)
{
    HFONT font = lw::DialogFont(sheet);
    // Packs the margin and the button size into one rectangle for conversion. With base units of 8
    // by 16, the margin becomes 14 and a button 100 by 28 pixels; the gap below becomes 8.
    RECT unit{7, 7, 50, 14};
    MapDialogRect(sheet, &unit);
    int margin = unit.left, bw = unit.right, bh = unit.bottom;
    RECT gapRect{4, 4, 0, 0};
    MapDialogRect(sheet, &gapRect);
    int gap = gapRect.left;

    SIZE page{0, 0};
    for (HPROPSHEETPAGE p : s.pages) {
        SIZE ps = PageSize(p->psp);
        page.cx = std::max(page.cx, ps.cx);
        page.cy = std::max(page.cy, ps.cy);
    }
    // The 10 by 10 size is provisional. The real one depends on the height of the tabs, so the
    // font and the items must be in place first.
    s.tab = CreateWindowExA(0, WC_TABCONTROLA, "",
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS | WS_GROUP, margin, margin,
                            10, 10, sheet, reinterpret_cast<HMENU>(static_cast<INT_PTR>(AFX_IDC_TAB_CONTROL)),
                            nullptr, nullptr);
    SendMessageA(s.tab, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    for (size_t i = 0; i < s.pages.size(); ++i) {
        std::string title = PageTitle(*s.pages[i]);
        TCITEMA item{TCIF_TEXT | TCIF_PARAM, 0, 0, title.data(), 0, -1, static_cast<LPARAM>(i)};
        SendMessageA(s.tab, TCM_INSERTITEMA, i, reinterpret_cast<LPARAM>(&item));
    }
    RECT tabRect{0, 0, page.cx, page.cy};
    // TRUE converts a page area into the control size that surrounds it.
    SendMessageA(s.tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&tabRect));
    // Wide enough for four buttons and three gaps, the largest set there can be: 4 * 100 + 3 * 8 =
    // 424 pixels in the example above.
    int tabW = std::max<int>(tabRect.right - tabRect.left, 4 * bw + 3 * gap);
    int tabH = tabRect.bottom - tabRect.top;
    MoveWindow(s.tab, margin, margin, tabW, tabH, FALSE);
    // The reverse conversion, from the final control size to the area for pages, since the control
    // may have become wider than the pages need. The margin moves it into the sheet's client
    // coordinates.
    RECT display{0, 0, tabW, tabH};
    SendMessageA(s.tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
    s.area =
        RECT{margin + display.left, margin + display.top, margin + display.right, margin + display.bottom};

    int clientW = tabW + 2 * margin;
    int buttonsY = margin + tabH + margin;
    int clientH = buttonsY + bh + margin;
    std::vector<std::pair<const char*, int>> buttons{{"OK", IDOK}, {"Cancel", IDCANCEL}};
    if (!(s.flags & PSH_NOAPPLYNOW))
        buttons.push_back({"&Apply", ID_APPLY_NOW});
    if (s.flags & PSH_HASHELP)
        buttons.push_back({"Help", IDHELP});
    // Places the row against the right margin. For a tab control 424 wide, clientW is 452, and
    // three buttons start at 452 - 14 - 300 - 16 = 122 and end at 438.
    int x =
        clientW - margin - static_cast<int>(buttons.size()) * bw - static_cast<int>(buttons.size() - 1) * gap;
    for (auto& [text, id] : buttons) {
        HWND b = MakeButton(sheet, text, id, id == IDOK ? 0x0001 /* BS_DEFPUSHBUTTON */ : 0, x, buttonsY, bw,
                            bh, font);
        // No page has reported a change yet.
        if (b && id == ID_APPLY_NOW)
            EnableWindow(b, FALSE);
        x += bw + gap;
    }
    SendMessageA(sheet, DM_SETDEFID, IDOK, 0);

    RECT client;
    GetClientRect(sheet, &client);
    RECT window;
    GetWindowRect(sheet, &window);
    // Adding the missing client size to the window size keeps the frame's share intact: a 316 wide
    // window with a 300 wide client that needs 452 becomes 468.
    int dw = clientW - client.right, dh = clientH - client.bottom;
    int w = window.right - window.left + dw, h = window.bottom - window.top + dh;
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    int left = window.left, top = window.top;
    // Centred over the parent's top-level window, or on the screen without a parent. The clamp
    // below keeps the caption reachable when the sheet is larger than either.
    if (s.parent) {
        RECT pr;
        GetWindowRect(GetAncestor(s.parent, GA_ROOT), &pr);
        left = pr.left + (pr.right - pr.left - w) / 2;
        top = pr.top + (pr.bottom - pr.top - h) / 2;
    } else {
        left = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
        top = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    }
    SetWindowPos(sheet, nullptr, std::max(0, left), std::max(0, top), w, h, flags);
}

int IndexOfPage(const Sheet& s, HPROPSHEETPAGE p)
{
    auto it = std::find(s.pages.begin(), s.pages.end(), p);
    return it == s.pages.end() ? -1 : static_cast<int>(it - s.pages.begin());
}

void RemovePage(HWND sheet, Sheet& s, int index)
{
    if (index < 0 || index >= static_cast<int>(s.pages.size()))
        return;
    HPROPSHEETPAGE p = s.pages[index];
    // The neighbour takes over while the indices still hold: the following page, or the preceding
    // one when the last is removed. The page that goes is not asked.
    if (index == s.cur) {
        int next = index + 1 < static_cast<int>(s.pages.size()) ? index + 1 : index - 1;
        if (next >= 0)
            SetPage(sheet, s, next, false);
    }
    s.pages.erase(s.pages.begin() + index);
    // Keeps cur on the same page after the erase. Removing page 1 of three makes page 2 current,
    // which then becomes index 1. cur still equals index when no neighbour could take over, hence
    // -1.
    if (s.cur > index)
        --s.cur;
    else if (s.cur == index)
        s.cur = -1;
    SendMessageA(s.tab, TCM_DELETEITEM, static_cast<WPARAM>(index), 0);
    if (s.cur >= 0)
        SendMessageA(s.tab, TCM_SETCURSEL, static_cast<WPARAM>(s.cur), 0);
    // The window goes before the record, because its dialog was given a pointer to p->psp.
    if (p->hwnd && IsWindow(p->hwnd))
        DestroyWindow(p->hwnd);
    Release(p);
    UpdateApply(sheet, s);
}

// A page larger than the pages that the sheet was made for: the tab control, the sheet and its
// buttons grow by the difference, so that no page is cut off.
void GrowToPage(HWND sheet, Sheet& s, HPROPSHEETPAGE p)
{
    if (!s.tab)
        return;
    const SIZE ps = PageSize(p->psp);
    // Grows but does not shrink: an area 397 wide and a page of 450 give 53, a smaller page gives
    // 0.
    const int dx = std::max<int>(0, ps.cx - (s.area.right - s.area.left));
    const int dy = std::max<int>(0, ps.cy - (s.area.bottom - s.area.top));
    if (dx == 0 && dy == 0)
        return;
    RECT tab{};
    GetWindowRect(s.tab, &tab);
    // GetWindowRect answers in screen coordinates, while MoveWindow places a child in its parent's
    // client coordinates.
    POINT origin{tab.left, tab.top};
    ScreenToClient(sheet, &origin);
    MoveWindow(s.tab, origin.x, origin.y, tab.right - tab.left + dx, tab.bottom - tab.top + dy, TRUE);
    s.area.right += dx;
    s.area.bottom += dy;
    // Moving the whole row by the growth keeps it below the tab control and against the right
    // margin.
    for (int id : {IDOK, IDCANCEL, ID_APPLY_NOW, IDHELP}) {
        HWND b = GetDlgItem(sheet, id);
        if (!b)
            continue;
        RECT r{};
        GetWindowRect(b, &r);
        POINT at{r.left, r.top};
        ScreenToClient(sheet, &at);
        MoveWindow(b, at.x + dx, at.y + dy, r.right - r.left, r.bottom - r.top, TRUE);
    }
    RECT window{};
    GetWindowRect(sheet, &window);
    SetWindowPos(sheet, nullptr, 0, 0, window.right - window.left + dx, window.bottom - window.top + dy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Refuses a handle that is unknown or already in a sheet; the caller then still owns it.
bool AddPage(HWND sheet, Sheet& s, HPROPSHEETPAGE p)
{
    if (!Live(p) || p->inSheet)
        return false;
    GrowToPage(sheet, s, p);
    p->inSheet = true;
    s.pages.push_back(p);
    std::string title = PageTitle(*p);
    TCITEMA item{TCIF_TEXT | TCIF_PARAM, 0, 0, title.data(), 0, -1, static_cast<LPARAM>(s.pages.size() - 1)};
    SendMessageA(s.tab, TCM_INSERTITEMA, s.pages.size() - 1, reinterpret_cast<LPARAM>(&item));
    // The first page of an empty sheet is shown at once; otherwise the selection is set back to
    // the current page.
    if (s.cur < 0)
        SetPage(sheet, s, 0, false);
    else
        SendMessageA(s.tab, TCM_SETCURSEL, static_cast<WPARAM>(s.cur), 0);
    return true;
}

// TRUE means the message was handled and its answer is in *result; FALSE leaves it to the default
// dialog handling.
BOOL Handle(HWND sheet, Sheet& s, UINT m, WPARAM w, LPARAM l, LRESULT* result)
{
    *result = 0;
    switch (m) {
    case WM_COMMAND:
        switch (LOWORD(w)) {
        case IDOK:
            PressButton(sheet, s, PSBTN_OK);
            return TRUE;
        case IDCANCEL:
            PressButton(sheet, s, PSBTN_CANCEL);
            return TRUE;
        case ID_APPLY_NOW:
            PressButton(sheet, s, PSBTN_APPLYNOW);
            return TRUE;
        case IDHELP:
            PressButton(sheet, s, PSBTN_HELP);
            return TRUE;
        default:
            return FALSE;
        }
    case WM_CLOSE: {
        // The close box, the window manager's close or Alt+F4 of a modeless sheet that shows no
        // Cancel button (the framework's sheet made by Create) ends it as that Cancel would.
        HWND cancel = GetDlgItem(sheet, IDCANCEL);
        if (!(s.flags & PSH_MODELESS) || (cancel && IsWindowVisible(cancel)))
            return FALSE;
        PressButton(sheet, s, PSBTN_CANCEL);
        return TRUE;
    }
    case WM_NOTIFY: {
        auto* nm = reinterpret_cast<NMHDR*>(l);
        if (!nm || nm->hwndFrom != s.tab)
            return FALSE;
        // A click on a tab comes in two steps. Here the old page can veto, and TRUE keeps the tab
        // where it is; at TCN_SELCHANGE the tab has moved already, so the old page is not asked
        // twice.
        if (nm->code == TCN_SELCHANGING) {
            HPROPSHEETPAGE cur = Current(s);
            *result = cur && NotifyPage(sheet, cur, PSN_KILLACTIVE) ? TRUE : FALSE;
            return TRUE;
        }
        if (nm->code == TCN_SELCHANGE) {
            int index = static_cast<int>(SendMessageA(s.tab, TCM_GETCURSEL, 0, 0));
            // The page could not be made, so the tab goes back to the page that is still shown.
            if (!SetPage(sheet, s, index, false))
                SendMessageA(s.tab, TCM_SETCURSEL, static_cast<WPARAM>(s.cur), 0);
            return TRUE;
        }
        return FALSE;
    }
    case PSM_SETCURSEL: {
        // A handle in lParam takes precedence over the index. An unknown one gives -1, which
        // SetPage rejects.
        int index = l ? IndexOfPage(s, reinterpret_cast<HPROPSHEETPAGE>(l)) : static_cast<int>(w);
        *result = SetPage(sheet, s, index, true);
        return TRUE;
    }
    case PSM_SETCURSELID: {
        for (size_t i = 0; i < s.pages.size(); ++i) {
            // Pages given by a template pointer have no id to compare and are passed over.
            const PROPSHEETPAGEA& psp = s.pages[i]->psp;
            if (!(psp.dwFlags & PSP_DLGINDIRECT) && IS_INTRESOURCE(psp.pszTemplate) &&
                reinterpret_cast<ULONG_PTR>(psp.pszTemplate) == static_cast<ULONG_PTR>(l)) {
                *result = SetPage(sheet, s, static_cast<int>(i), true);
                break;
            }
        }
        return TRUE;
    }
    case PSM_REMOVEPAGE: {
        int index = l ? IndexOfPage(s, reinterpret_cast<HPROPSHEETPAGE>(l)) : static_cast<int>(w);
        RemovePage(sheet, s, index);
        return TRUE;
    }
    case PSM_ADDPAGE:
        *result = AddPage(sheet, s, reinterpret_cast<HPROPSHEETPAGE>(l));
        return TRUE;
    case PSM_CHANGED:
    case PSM_UNCHANGED:
        for (HPROPSHEETPAGE p : s.pages) {
            if (p->hwnd == reinterpret_cast<HWND>(w))
                p->changed = m == PSM_CHANGED;
        }
        UpdateApply(sheet, s);
        return TRUE;
    case PSM_APPLY:
        *result = ApplyAll(sheet, s, FALSE);
        return TRUE;
    case PSM_PRESSBUTTON:
        PressButton(sheet, s, static_cast<int>(w));
        return TRUE;
    case PSM_CANCELTOCLOSE:
        SetDlgItemTextA(sheet, IDOK, "Close");
        if (HWND cancel = GetDlgItem(sheet, IDCANCEL))
            EnableWindow(cancel, FALSE);
        return TRUE;
    case PSM_QUERYSIBLINGS:
        // Stops at the first nonzero answer, which becomes the result; pages without a window are
        // not asked.
        for (HPROPSHEETPAGE p : s.pages) {
            if (p->hwnd && (*result = SendMessageA(p->hwnd, PSM_QUERYSIBLINGS, w, l)) != 0)
                break;
        }
        return TRUE;
    case PSM_SETTITLEA: {
        std::string text;
        // A value below 65536 is a string id, looked up in the sheet's module; an id that is not
        // found gives an empty title.
        if (IS_INTRESOURCE(reinterpret_cast<LPCSTR>(l))) {
            const std::string* str = lw::FindString(s.instance, static_cast<UINT>(l));
            text = str ? *str : std::string();
        } else if (l) {
            text = reinterpret_cast<LPCSTR>(l);
        }
        if (w & PSH_PROPTITLE)
            text = "Properties for " + text;
        SetWindowTextA(sheet, text.c_str());
        return TRUE;
    }
    case PSM_GETTABCONTROL:
        *result = reinterpret_cast<LRESULT>(s.tab);
        return TRUE;
    case PSM_GETCURRENTPAGEHWND: {
        HPROPSHEETPAGE cur = Current(s);
        *result = s.ended || !cur ? 0 : reinterpret_cast<LRESULT>(cur->hwnd);
        return TRUE;
    }
    case PSM_ISDIALOGMESSAGE: {
        auto* msg = reinterpret_cast<MSG*>(l);
        if (!msg)
            return TRUE;
        // Ctrl+Tab and Ctrl+PageDown go to the next page, with Shift (or PageUp) to the previous one.
        if (msg->message == WM_KEYDOWN && GetKeyState(VK_CONTROL) < 0 &&
            (msg->wParam == VK_TAB || msg->wParam == VK_PRIOR || msg->wParam == VK_NEXT) &&
            (msg->hwnd == sheet || IsChild(sheet, msg->hwnd)) && !s.pages.empty()) {
            bool back = msg->wParam == VK_PRIOR || (msg->wParam == VK_TAB && GetKeyState(VK_SHIFT) < 0);
            int n = static_cast<int>(s.pages.size());
            // Going back adds n - 1 instead of subtracting 1, so the remainder cannot be negative:
            // from page 0 of three, (0 + 2) % 3 is 2, and forward from page 2, 3 % 3 is 0.
            int next = ((s.cur < 0 ? 0 : s.cur) + (back ? n - 1 : 1)) % n;
            SetPage(sheet, s, next, true);
            *result = TRUE;
            return TRUE;
        }
        *result = IsDialogMessageA(sheet, msg);
        return TRUE;
    }
    case PSM_SETWIZBUTTONS:
    case PSM_SETFINISHTEXTA:
        TRACE("Error: wizard sheets are not built\n");
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return TRUE;
    default:
        return FALSE;
    }
}

INT_PTR SheetProc(HWND sheet, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_INITDIALOG) {
        // lParam points to a shared pointer on PropertySheetA's stack, valid because this message
        // arrives during the creating call. The copy taken here becomes the map's reference.
        auto* created = reinterpret_cast<std::shared_ptr<Sheet>*>(l);
        std::shared_ptr<Sheet> s = *created;
        s->initialised = true;
        {
            // The lock ends with this block: Layout and SetPage send messages that come back here
            // and take it again in SheetOf.
            std::lock_guard<std::mutex> g(g_lock);
            Sheets()[sheet] = s;
        }
        Layout(sheet, *s);
        // A start index beyond the last page falls back to the first.
        int start = s->start < static_cast<int>(s->pages.size()) ? s->start : 0;
        if (!s->pages.empty())
            SetPage(sheet, *s, start, false);
        if (s->callback)
            s->callback(sheet, PSCB_INITIALIZED, 0);
        SetFocus(s->tab);
        // FALSE because the focus was set here; TRUE would let the dialog manager choose a
        // control.
        return FALSE;
    }
    // Messages that arrive before WM_INITDIALOG find no entry and get the default handling.
    std::shared_ptr<Sheet> s = SheetOf(sheet);
    if (!s)
        return FALSE;
    if (m == WM_NCDESTROY) {
        {
            std::lock_guard<std::mutex> g(g_lock);
            Sheets().erase(sheet);
        }
        // The child dialogs are gone by now, so just the records are left to release. The map
        // entry went first, so no new lookup reaches this sheet.
        for (HPROPSHEETPAGE p : s->pages) {
            p->hwnd = nullptr;
            Release(p);
        }
        s->pages.clear();
        return FALSE;
    }
    LRESULT result = 0;
    if (!Handle(sheet, *s, m, w, l, &result))
        return FALSE;
    SetResult(sheet, result);
    return TRUE;
}

} // namespace

// Returns a handle to a private copy. Title text is copied too, but the template, the callback and
// lParam still refer to the caller's data, which must outlive the page.
HPROPSHEETPAGE CreatePropertySheetPageA(LPCPROPSHEETPAGEA page)
{
    if (!page || page->dwSize < sizeof(PROPSHEETPAGEA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* p = new PropSheetPageRecord;
    p->psp = *page;
    if ((page->dwFlags & PSP_USETITLE) && page->pszTitle && !IS_INTRESOURCE(page->pszTitle)) {
        p->title = page->pszTitle;
        p->psp.pszTitle = p->title.c_str();
    }
    std::lock_guard<std::mutex> g(g_lock);
    LivePages().insert(p);
    return p;
}

BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page)
{
    // The set is asked first, so inSheet is not read from a record that has been freed.
    if (!Live(page) || page->inSheet) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Release(page);
    return TRUE;
}

// A modal sheet returns the code it ended with, a modeless one its window handle; -1 means
// failure. The pages taken over are released in either case, by the window or, if it was not
// initialised, here.
INT_PTR PropertySheetA(LPCPROPSHEETHEADERA header)
{
    if (!header) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (header->dwFlags & PSH_WIZARD) {
        TRACE("Error: wizard sheets are not built\n");
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return -1;
    }
    // The window class must exist before Layout makes the tab control.
    lw::ui::RegisterTabControl();
    auto s = std::make_shared<Sheet>();
    s->flags = header->dwFlags;
    s->parent = header->hwndParent;
    s->instance = header->hInstance;
    s->callback = (header->dwFlags & PSH_USECALLBACK) ? header->pfnCallback : nullptr;
    s->start = static_cast<int>(header->nStartPage);
    if (header->pszCaption) {
        if (IS_INTRESOURCE(header->pszCaption)) {
            const std::string* str = lw::FindString(
                header->hInstance, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(header->pszCaption)));
            s->caption = str ? *str : std::string();
        } else {
            s->caption = header->pszCaption;
        }
    }
    if (header->dwFlags & PSH_PROPTITLE)
        s->caption = "Properties for " + s->caption;
    for (UINT i = 0; i < header->nPages; ++i) {
        HPROPSHEETPAGE p = nullptr;
        if (header->dwFlags & PSH_PROPSHEETPAGE) {
            // Records are stepped by the size the first one declares, so callers with a longer
            // structure work: with 8 extra bytes, record 2 starts at 2 * (sizeof + 8). A smaller
            // declared size counts as the full structure.
            const auto* base = reinterpret_cast<const BYTE*>(header->ppsp);
            const auto* rec = reinterpret_cast<const PROPSHEETPAGEA*>(
                base + i * std::max<size_t>(sizeof(PROPSHEETPAGEA), header->ppsp->dwSize));
            p = CreatePropertySheetPageA(rec);
        } else if (header->phpage && Live(header->phpage[i])) {
            p = header->phpage[i];
        }
        if (!p) {
            SetLastError(ERROR_INVALID_PARAMETER);
            // No window exists yet that would release the pages collected so far, so it happens
            // here.
            for (HPROPSHEETPAGE q : s->pages) {
                q->inSheet = false;
                Release(q);
            }
            return -1;
        }
        p->inSheet = true;
        s->pages.push_back(p);
    }

    char face[32];
    WORD points = 8;
    lw::GetPropertySheetFont(face, sizeof face, &points);
    DLGTEMPLATE t;
    t.style = DS_MODALFRAME | DS_3DLOOK | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CONTEXTHELP;
    if (header->dwFlags & PSH_NOCONTEXTHELP)
        t.style &= ~DS_CONTEXTHELP;
    if (header->dwFlags & PSH_MODELESS)
        t.style |= WS_VISIBLE;
    t.exStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
    t.caption = s->caption;
    t.fontName = face;
    t.fontSize = points;
    // A provisional size; Layout replaces it once the pages are measured.
    t.cx = 100;
    t.cy = 50;
    // The callback may rewrite the styles, which is how CPropertySheet::Create applies its own;
    // the adjustments below must therefore come after it.
    if (s->callback)
        s->callback(nullptr, PSCB_PRECREATE, reinterpret_cast<LPARAM>(&t));
    bool modeless = (header->dwFlags & PSH_MODELESS) != 0;
    // A modeless sheet may be made a child of its parent (a sheet inside a bar or a page); a modal
    // one, or one without a parent, is always a pop-up.
    if (!modeless || !header->hwndParent || !(t.style & WS_CHILD))
        t.style &= ~(WS_CHILD | DS_CONTROL);
    else
        t.style &= ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME);
    // Read after the callback, so a caller that asked for a hidden sheet gets one.
    bool visible = (t.style & WS_VISIBLE) != 0;
    t.style &= ~WS_VISIBLE; // shown once laid out
    std::shared_ptr<Sheet> handover = s;
    if (!modeless) {
        INT_PTR r = DialogBoxIndirectParamA(header->hInstance, &t, header->hwndParent, &SheetProc,
                                            reinterpret_cast<LPARAM>(&handover));
        // WM_INITDIALOG did not come, so no map entry exists and WM_NCDESTROY could not release
        // the pages.
        if (!s->initialised) {
            for (HPROPSHEETPAGE q : s->pages) {
                q->inSheet = false;
                Release(q);
            }
            s->pages.clear();
        }
        return r;
    }
    HWND h = CreateDialogIndirectParamA(header->hInstance, &t, header->hwndParent, &SheetProc,
                                        reinterpret_cast<LPARAM>(&handover));
    if (!h && !s->initialised) {
        for (HPROPSHEETPAGE q : s->pages) {
            q->inSheet = false;
            Release(q);
        }
        return -1;
    }
    // The sheet was initialised and then lost its window; WM_NCDESTROY has released the pages
    // already.
    if (!h)
        return -1;
    if (visible) {
        ShowWindow(h, SW_SHOWNORMAL);
        UpdateWindow(h);
    }
    return reinterpret_cast<INT_PTR>(h);
}

// Either output may be null. A short buffer gets a cut but terminated name: a size of 5 takes four
// characters and the terminator.
void lw::GetPropertySheetFont(char* face, int faceSize, WORD* points)
{
    static const char kFace[] = "MS Shell Dlg";
    if (face && faceSize > 0) {
        size_t n = std::min(static_cast<size_t>(faceSize - 1), sizeof kFace - 1);
        std::memcpy(face, kFace, n);
        face[n] = '\0';
    }
    if (points)
        *points = 8;
}
