// The tab control "SysTabControl32": tabs in one row over a raised body, drawn in the classic look.

#include "WindowTable.h"

#include "gdi/dc.h"
#include "gdi/draw.h"
#include "gdi/text.h"
#include "gdi/uidraw.h"
#include "mfc/prsht.h"
#include "win32/rect.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{

// One tab as the owner set it. The text keeps its '&' mnemonic markers, so Layout has to skip them
// when measuring, and param is handed back unchanged by TCM_GETITEMA.
struct Tab {
    std::string text;
    LPARAM param = 0;
    DWORD state = 0;
    int image = -1;
};

// State of one control. cur is -1 exactly while tabs is empty and otherwise a valid index; insert,
// delete and select all keep this so. The font is borrowed from whoever sent WM_SETFONT and is not
// deleted here.
struct TabState {
    std::vector<Tab> tabs;
    int cur = -1;
    HFONT font = nullptr;
};

// A tab control belongs to its thread; the map is shared by all of them.
std::mutex g_lock;
// Callers must hold g_lock while they use the returned map. It is allocated once and never freed,
// so a window destroyed late in process exit still finds it alive.
std::map<HWND, std::shared_ptr<TabState>>& Tabs()
{
    static auto* tabs = new std::map<HWND, std::shared_ptr<TabState>>;
    return *tabs;
}

// Returns a shared owner, or null for an unknown window. The lock ends on return, but the state
// outlives a WM_NCDESTROY that arrives while a caller is still using it.
std::shared_ptr<TabState> StateOf(HWND h)
{
    std::lock_guard<std::mutex> g(g_lock);
    auto it = Tabs().find(h);
    return it == Tabs().end() ? nullptr : it->second;
}

constexpr int kPadX = 6;
constexpr int kLift = 2; // the selected tab stands this much higher and wider

// Null means no font was set, so the stock GUI font is used.
HFONT FontOf(const TabState& s)
{
    return s.font ? s.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// Height of the tab row, which is also the y where the body begins. A font 13 pixels high gives
// 20.
int TabHeight(const TabState& s)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, FontOf(s));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    // The font must be out of the DC before the DC is deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    return tm.tmHeight + 7;
}

// The tabs' rectangles (the selected one as the others; it is drawn lifted).
std::vector<RECT> Layout(const TabState& s)
{
    std::vector<RECT> out;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, FontOf(s));
    int h = TabHeight(s);
    // Starting at kLift leaves room for the first tab to grow left to x = 0 when it is selected.
    int x = kLift;
    for (const Tab& t : s.tabs) {
        SIZE ext{};
        std::string shown;
        for (size_t i = 0; i < t.text.size(); ++i) {
            // DrawTextA hides a mnemonic '&', so it must not count towards the width: "&File" is
            // measured as "File" and "A&&B" as "A&B". A lone '&' at the end is kept.
            if (t.text[i] == '&' && i + 1 < t.text.size())
                ++i;
            shown += t.text[i];
        }
        GetTextExtentPoint32A(dc, shown.c_str(), static_cast<int>(shown.size()), &ext);
        // Text 30 pixels wide gives a tab of 42; an empty label still gets 20, so it can be
        // clicked.
        int w = std::max<int>(ext.cx + 2 * kPadX, 2 * kPadX + 8);
        // Neighbours share an x, but PtInRect leaves out the right edge, so a point hits one tab
        // at most.
        out.push_back(RECT{x, kLift, x + w, h});
        x += w;
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    return out;
}

// Sends WM_NOTIFY synchronously, so nm may live on the stack. The parent's handler can change or
// destroy this control before the call returns.
void Notify(HWND h, UINT code, LRESULT* result)
{
    NMHDR nm{h, static_cast<UINT_PTR>(GetDlgCtrlID(h)), code};
    LRESULT r = SendMessageA(GetParent(h), WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID(h)),
                             reinterpret_cast<LPARAM>(&nm));
    if (result)
        *result = r;
}

// The user's choice of a tab: the parent may keep the current one.
void Choose(HWND h, int index)
{
    auto s = StateOf(h);
    if (!s || index < 0 || index >= static_cast<int>(s->tabs.size()) || index == s->cur)
        return;
    LRESULT keep = 0;
    Notify(h, TCN_SELCHANGING, &keep);
    if (keep)
        return;
    // The handler may have deleted tabs or the whole window, so the state and the upper bound are
    // checked again before cur is written.
    s = StateOf(h);
    if (!s || index >= static_cast<int>(s->tabs.size()))
        return;
    // cur is set before TCN_SELCHANGE goes out, so a parent that asks for TCM_GETCURSEL in its
    // handler gets the new tab.
    s->cur = index;
    InvalidateRect(h, nullptr, TRUE);
    Notify(h, TCN_SELCHANGE, nullptr);
}

void Paint(HWND h, TabState& s)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT client;
    GetClientRect(h, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_3DFACE));
    int th = TabHeight(s);
    RECT body{client.left, th, client.right, client.bottom};
    // The body goes first, because the selected tab later paints over part of its top edge.
    DrawEdge(dc, &body, EDGE_RAISED, BF_RECT | BF_SOFT);
    std::vector<RECT> rects = Layout(s);
    HGDIOBJ oldFont = SelectObject(dc, FontOf(s));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    bool focused = GetFocus() == h;
    for (size_t i = 0; i < rects.size(); ++i) {
        RECT r = rects[i];
        bool sel = static_cast<int>(i) == s.cur;
        // Only the drawing is enlarged; hit tests and TCM_GETITEMRECT use the plain rectangle.
        if (sel) {
            r.left -= kLift;
            r.right += kLift;
            r.top -= kLift;
            r.bottom += 1;
        }
        RECT edge = r;
        // No BF_BOTTOM: the tab stays open towards the body.
        DrawEdge(dc, &edge, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT | BF_SOFT);
        if (sel) {
            // The selected tab opens into the body.
            RECT gap{r.left + 2, th, r.right - 2, th + 2};
            FillRect(dc, &gap, GetSysColorBrush(COLOR_3DFACE));
        }
        RECT text = r;
        if (!sel)
            text.top += 1;
        DrawTextA(dc, s.tabs[i].text.c_str(), static_cast<int>(s.tabs[i].text.size()), &text,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (sel && focused) {
            RECT f = r;
            InflateRect(&f, -3, -3);
            DrawFocusRect(dc, &f);
        }
    }
    SelectObject(dc, oldFont);
    EndPaint(h, &ps);
}

LRESULT TabProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_NCCREATE) {
        // This guard must end before StateOf runs, since that locks the same non-recursive mutex.
        std::lock_guard<std::mutex> g(g_lock);
        Tabs()[h] = std::make_shared<TabState>();
    }
    auto s = StateOf(h);
    // Messages that arrive before WM_NCCREATE have no state yet and get default handling.
    if (!s)
        return DefWindowProcA(h, m, w, l);
    switch (m) {
    case WM_NCDESTROY: {
        std::lock_guard<std::mutex> g(g_lock);
        // Only the map's reference goes; the local s keeps the state until this call returns.
        Tabs().erase(h);
        break;
    }
    case WM_SETFONT:
        s->font = reinterpret_cast<HFONT>(w);
        // The low word of lParam is the sender's redraw flag.
        if (LOWORD(l))
            InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(s->font);
    case WM_GETDLGCODE:
        // Without this a dialog would take the arrow keys for moving between controls, and
        // WM_KEYDOWN would not see them.
        return DLGC_WANTARROWS;
    case WM_PAINT:
        Paint(h, *s);
        return 0;
    case WM_ERASEBKGND:
        // Paint fills the whole client area itself, so erasing first would only add flicker.
        return 1;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        InvalidateRect(h, nullptr, FALSE);
        return 0;
    case WM_LBUTTONDOWN: {
        POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
        std::vector<RECT> rects = Layout(*s);
        for (size_t i = 0; i < rects.size(); ++i) {
            if (PtInRect(&rects[i], p)) {
                if (!(GetWindowLongA(h, GWL_STYLE) & TCS_FOCUSNEVER))
                    SetFocus(h);
                Choose(h, static_cast<int>(i));
                break;
            }
        }
        return 0;
    }
    case WM_KEYDOWN:
        // The arrows stop at the first and last tab and do not wrap.
        if (w == VK_LEFT && s->cur > 0)
            Choose(h, s->cur - 1);
        else if (w == VK_RIGHT && s->cur + 1 < static_cast<int>(s->tabs.size()))
            Choose(h, s->cur + 1);
        return 0;
    case TCM_GETITEMCOUNT:
        return static_cast<LRESULT>(s->tabs.size());
    case TCM_INSERTITEMA: {
        auto* item = reinterpret_cast<const TCITEMA*>(l);
        if (!item)
            return -1;
        Tab t;
        if ((item->mask & TCIF_TEXT) && item->pszText)
            t.text = item->pszText;
        if (item->mask & TCIF_PARAM)
            t.param = item->lParam;
        if (item->mask & TCIF_IMAGE)
            t.image = item->iImage;
        // An index past the end appends.
        size_t at = std::min(static_cast<size_t>(w), s->tabs.size());
        s->tabs.insert(s->tabs.begin() + static_cast<ptrdiff_t>(at), t);
        // Keeps the same tab selected: with cur 1, inserting at 0 makes it 2. The first tab put
        // into an empty control becomes current, without a notification.
        if (s->cur >= static_cast<int>(at))
            ++s->cur;
        else if (s->cur < 0)
            s->cur = 0;
        InvalidateRect(h, nullptr, TRUE);
        return static_cast<LRESULT>(at);
    }
    case TCM_SETITEMA:
    case TCM_GETITEMA: {
        auto* item = reinterpret_cast<TCITEMA*>(l);
        if (!item || w >= s->tabs.size())
            return FALSE;
        Tab& t = s->tabs[w];
        if (m == TCM_SETITEMA) {
            if ((item->mask & TCIF_TEXT) && item->pszText)
                t.text = item->pszText;
            if (item->mask & TCIF_PARAM)
                t.param = item->lParam;
            if (item->mask & TCIF_IMAGE)
                t.image = item->iImage;
            InvalidateRect(h, nullptr, TRUE);
        } else {
            if ((item->mask & TCIF_TEXT) && item->pszText && item->cchTextMax > 0) {
                // Leaves room for the terminator: "General" into a buffer of 4 yields "Gen".
                size_t n = std::min(t.text.size(), static_cast<size_t>(item->cchTextMax - 1));
                std::copy_n(t.text.data(), n, item->pszText);
                item->pszText[n] = '\0';
            }
            if (item->mask & TCIF_PARAM)
                item->lParam = t.param;
            if (item->mask & TCIF_IMAGE)
                item->iImage = t.image;
        }
        return TRUE;
    }
    case TCM_DELETEITEM: {
        if (w >= s->tabs.size())
            return FALSE;
        s->tabs.erase(s->tabs.begin() + static_cast<ptrdiff_t>(w));
        int n = static_cast<int>(w);
        // Deleting before the current tab shifts cur down with it. Deleting the current tab
        // selects its successor, or the new last one: of three tabs with cur 2, removing 2 leaves
        // 1. Removing the only tab gives -1.
        if (s->cur > n || s->cur >= static_cast<int>(s->tabs.size()))
            --s->cur;
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    case TCM_DELETEALLITEMS:
        s->tabs.clear();
        s->cur = -1;
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    case TCM_GETITEMRECT: {
        std::vector<RECT> rects = Layout(*s);
        if (w >= rects.size() || !l)
            return FALSE;
        *reinterpret_cast<RECT*>(l) = rects[w];
        return TRUE;
    }
    case TCM_GETCURSEL:
    case TCM_GETCURFOCUS:
        return s->cur;
    case TCM_SETCURSEL:
    case TCM_SETCURFOCUS: {
        // Returns the previous index. Unlike Choose, this sends no notifications, so the parent
        // cannot refuse the change.
        int old = s->cur;
        if (static_cast<int>(w) < 0 || w >= s->tabs.size())
            return -1;
        s->cur = static_cast<int>(w);
        InvalidateRect(h, nullptr, TRUE);
        return old;
    }
    case TCM_HITTEST: {
        auto* hit = reinterpret_cast<TCHITTESTINFO*>(l);
        if (!hit)
            return -1;
        std::vector<RECT> rects = Layout(*s);
        for (size_t i = 0; i < rects.size(); ++i) {
            if (PtInRect(&rects[i], hit->pt)) {
                hit->flags = TCHT_ONITEM;
                return static_cast<LRESULT>(i);
            }
        }
        hit->flags = TCHT_NOWHERE;
        return -1;
    }
    case TCM_GETROWCOUNT:
        return 1;
    case TCM_ADJUSTRECT: {
        auto* r = reinterpret_cast<RECT*>(l);
        if (!r)
            return 0;
        int th = TabHeight(*s);
        // Nonzero w turns a display area into the full control rectangle, and zero does the
        // reverse; the branches are exact inverses. With th 20, (0, 0, 200, 100) shrinks to (4,
        // 24, 196, 96).
        if (w) {
            r->left -= 4;
            r->right += 4;
            r->top -= th + 4;
            r->bottom += 4;
        } else {
            r->left += 4;
            r->right -= 4;
            r->top += th + 4;
            r->bottom -= 4;
        }
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcA(h, m, w, l);
}

} // namespace

namespace lw::ui
{

// May be called repeatedly and from several threads; the class is registered once.
void RegisterTabControl()
{
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSA wc{};
        // The redraw styles repaint everything on a resize, as the body's edge follows the client
        // size.
        wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = &TabProc;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        // A system colour used as a class brush is passed as its index plus one, so that index 0
        // differs from no brush.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_3DFACE + 1));
        wc.lpszClassName = WC_TABCONTROLA;
        RegisterClassA(&wc);
    });
}

} // namespace lw::ui
