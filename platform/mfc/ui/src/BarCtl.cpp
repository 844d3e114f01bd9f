// "ToolbarWindow32" (a row of buttons with images from bitmap strips) and "msctls_statusbar32"
// (text parts), the controls under CToolBar and CStatusBar.

#include "Bar.h"
#include "CtlCommon.h"

#include "gdi/bitmap.h"
#include "mfc/afxext.h"

#include <algorithm>
#include <cstring>

namespace
{

// Implements a toolbar and a status bar as window controls whose state is read and changed through
// the standard TB_ and SB_ messages. Toolbar geometry has one source: WrapToolButtons marks where
// rows end, and LayoutToolButtons turns those marks into rectangles. The toolbar reruns that
// layout for painting, hit testing, item queries and tool tips, so nothing cached can go stale
// except the rectangles handed to the tip window, which SyncTips must refresh after a move. Mouse
// input runs from press through capture to Release, which sends WM_COMMAND to the notify target.
// The status bar derives its part rectangles from stored right edges in the same on-demand way.
constexpr int kSeparatorWidth = 8;

// For a separator iBitmap is a width in pixels, not an image index; zero or a negative value falls
// back to 8.
int SeparatorWidth(const TBBUTTON& b)
{
    return b.iBitmap > 0 ? b.iBitmap : kSeparatorWidth;
}

bool IsSeparator(const TBBUTTON& b)
{
    return (b.fsStyle & TBSTYLE_SEP) != 0;
}

bool IsHidden(const TBBUTTON& b)
{
    return (b.fsState & TBSTATE_HIDDEN) != 0;
}

} // namespace

namespace lw::ui
{

// Walks the items left to right with a pen at x, y. Three 23x22 items, the middle one a wrapping
// separator of default width, give {0,0,23,22}, a gap {0,22,23,30} and {0,30,23,52}, and the
// result is 23x52. Pass null for rects when just the size is wanted.
SIZE LayoutToolButtons(const TBBUTTON* buttons, int count, SIZE button, std::vector<RECT>* rects)
{
    // A negative count is treated as zero, so the vector size cannot wrap to a huge value.
    std::vector<RECT> out(static_cast<size_t>(std::max(count, 0)));
    std::vector<size_t> gaps;
    int x = 0, y = 0, rowHeight = 0, width = 0;
    for (int i = 0; i < count; ++i) {
        const TBBUTTON& b = buttons[i];
        RECT& r = out[static_cast<size_t>(i)];
        // A hidden item still gets an entry, so rects stay index-aligned with buttons. Its
        // rectangle is empty, which no point can hit, and its wrap flag has no effect.
        if (IsHidden(b)) {
            r = RECT{x, y, x, y};
            continue;
        }
        bool wrap = (b.fsState & TBSTATE_WRAP) != 0;
        // A wrapping separator lies below its row rather than at the row's end: its width becomes
        // the height of the gap. With rowHeight already 0, as after another gap, it simply adds to
        // the space.
        if (IsSeparator(b) && wrap) {
            int gap = SeparatorWidth(b);
            // The right edge stays 0 until the widest row is known; the loop over gaps fills it in
            // at the end.
            r = RECT{0, y + rowHeight, 0, y + rowHeight + gap};
            gaps.push_back(static_cast<size_t>(i));
            y += rowHeight + gap;
            x = rowHeight = 0;
            continue;
        }
        int w = IsSeparator(b) ? SeparatorWidth(b) : button.cx;
        r = RECT{x, y, x + w, y + button.cy};
        x += w;
        width = std::max(width, x);
        rowHeight = button.cy;
        // A wrapping button is still part of the row it ends, so the pen moves down after its
        // rectangle is set.
        if (wrap) {
            y += rowHeight;
            x = rowHeight = 0;
        }
    }
    // Gaps span the widest row of the whole bar, which may come after them, hence the second pass.
    for (size_t i : gaps)
        out[i].right = width;
    if (rects)
        *rects = std::move(out);
    // After a final wrap rowHeight is 0 and y already includes that row, so the sum is right
    // whether or not the last item wraps.
    return SIZE{width, y + rowHeight};
}

// Greedy wrapping that prefers to break at separators. At width 60 with 23-wide buttons and an
// 8-wide separator, two buttons and the separator reach 54; the next button would reach 77, so the
// separator is made the break. Three plain buttons would reach 69, so the second one gets the wrap
// flag instead.
void WrapToolButtons(TBBUTTON* buttons, int count, SIZE button, int width)
{
    // Flags from an earlier width must go first, or old breaks would stay in the row alongside the
    // new ones.
    for (int i = 0; i < count; ++i)
        buttons[i].fsState &= static_cast<BYTE>(~TBSTATE_WRAP);
    int x = 0;
    int rowStart = 0; // the first item of the current row
    int last = -1;    // the last visible item placed
    for (int i = 0; i < count; ++i) {
        TBBUTTON& b = buttons[i];
        if (IsHidden(b))
            continue;
        if (IsSeparator(b)) {
            // The x == 0 test needs last >= 0 so that a separator opening the whole bar is not
            // turned into a gap above the first row.
            int w = SeparatorWidth(b);
            // Between two rows, or where it would overflow, it becomes the gap that ends its row.
            if ((x == 0 && last >= 0) || x + w > width) {
                b.fsState |= TBSTATE_WRAP;
                x = 0;
                rowStart = i + 1;
            } else {
                x += w;
            }
            last = i;
            continue;
        }
        // The x > 0 test lets a button wider than the bar stand alone in its row; without it such
        // a button would ask for a break with nothing before it.
        if (x > 0 && x + button.cx > width) {
            int at = -1;
            // The search stops at rowStart, so a separator that already ended a row cannot be
            // picked again. This is what makes the step back below terminate.
            for (int k = i - 1; k >= rowStart; --k) {
                if (!IsHidden(buttons[k]) && IsSeparator(buttons[k])) {
                    at = k;
                    break;
                }
            }
            if (at >= 0) {
                // The row ends at its last separator; the buttons after it start the next one.
                buttons[at].fsState |= TBSTATE_WRAP;
                x = 0;
                rowStart = at + 1;
                last = at;
                // Goes back to the separator; the loop's increment then places the buttons after
                // it again, from x = 0 in the new row.
                i = at;
                continue;
            }
            // Here last is a valid index, because x > 0 means something was placed in this row. It
            // skips hidden items, whose wrap flag the layout would ignore.
            buttons[last].fsState |= TBSTATE_WRAP;
            x = 0;
            rowStart = i;
        }
        x += button.cx;
        last = i;
    }
}

} // namespace lw::ui

namespace lw::ctl
{
namespace
{

// The toolbar window. Buttons are addressed by position in some messages and by command id in
// others, so each case must pick Valid or IndexOf to match its message.
class ToolBarCtl final : public Control
{
  public:
    using Control::Control;
    ~ToolBarCtl() override = default;
    LRESULT Proc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Paint(HDC dc) override;

  private:
    struct Button {
        TBBUTTON tb;
        std::string text;
    };
    // One bitmap of side-by-side images, covering image indices first to first + count - 1 in the
    // bar's common numbering. Just the handle is held and the bar does not delete it, so it must
    // outlive its use in painting.
    struct Strip {
        HBITMAP bitmap;
        int first;
        int count;
    };

    int Count() const { return static_cast<int>(m_buttons.size()); }
    bool Valid(WPARAM i) const { return i < m_buttons.size(); }
    // Both sides are cut to UINT, so a negative id matches its 32-bit form in a wider WPARAM. With
    // duplicate ids the first one wins; -1 means no match.
    int IndexOf(WPARAM id) const
    {
        for (int i = 0; i < Count(); ++i) {
            if (static_cast<UINT>(m_buttons[i].tb.idCommand) == static_cast<UINT>(id))
                return i;
        }
        return -1;
    }
    // Copies the TBBUTTONs into a plain array, since m_buttons interleaves them with text, then
    // shifts the result by m_origin into client coordinates.
    std::vector<RECT> Layout() const
    {
        std::vector<TBBUTTON> tbs;
        tbs.reserve(m_buttons.size());
        for (const Button& b : m_buttons)
            tbs.push_back(b.tb);
        std::vector<RECT> rects;
        lw::ui::LayoutToolButtons(tbs.data(), Count(), m_button, &rects);
        for (RECT& r : rects)
            OffsetRect(&r, m_origin.x, m_origin.y);
        return rects;
    }
    // Size of the laid-out buttons without m_origin, so scrolling the bar does not alter the
    // reported size.
    SIZE Extent() const
    {
        std::vector<TBBUTTON> tbs;
        for (const Button& b : m_buttons)
            tbs.push_back(b.tb);
        return lw::ui::LayoutToolButtons(tbs.data(), Count(), m_button, nullptr);
    }
    // Does no range check and runs a full layout per call; callers check the index first, and
    // loops should call Layout once instead.
    RECT ItemRect(int i) const { return Layout()[static_cast<size_t>(i)]; }
    // Returns -1 for separators and empty space. Disabled buttons are still reported; the mouse
    // code tests for them itself.
    int HitTest(POINT pt) const
    {
        std::vector<RECT> rects = Layout();
        for (int i = 0; i < Count(); ++i) {
            if (PtInRect(&rects[static_cast<size_t>(i)], pt) && !(m_buttons[i].tb.fsStyle & TBSTYLE_SEP))
                return i;
        }
        return -1;
    }
    // For changes that can move buttons: tip rectangles are rebuilt as well as the picture. A
    // change of look alone needs just Invalidate.
    void Changed()
    {
        SyncTips();
        Invalidate();
    }
    // Returns TRUE when the id exists, even if the bit already had that value; the repaint is
    // skipped then to avoid flicker.
    LRESULT SetStateBit(WPARAM id, BYTE bit, bool on)
    {
        int i = IndexOf(id);
        if (i < 0)
            return FALSE;
        BYTE& s = m_buttons[i].tb.fsState;
        BYTE old = s;
        s = on ? static_cast<BYTE>(s | bit) : static_cast<BYTE>(s & ~bit);
        if (s != old)
            Invalidate();
        return TRUE;
    }
    // Takes a copy of the text when iString is a real pointer, not 0, -1 or a small resource-style
    // number, then sets iString to -1 so the caller's pointer is not kept. A position outside the
    // list is clamped to its nearest end.
    void Insert(int at, const TBBUTTON& tb)
    {
        Button b{tb, {}};
        if (tb.iString != -1 && tb.iString != 0 && !IS_INTRESOURCE(reinterpret_cast<LPCSTR>(tb.iString)))
            b.text = reinterpret_cast<LPCSTR>(tb.iString);
        b.tb.iString = -1;
        at = std::clamp(at, 0, Count());
        m_buttons.insert(m_buttons.begin() + at, b);
    }
    void DrawButton(HDC dc, int i, const RECT& r, NMTBCUSTOMDRAW& cd);
    // Sends the custom-draw record and returns the target's CDRF_ flags. With no target the answer
    // is 0, which is CDRF_DODEFAULT, so default drawing goes ahead.
    LRESULT NotifyTarget(NMTBCUSTOMDRAW& cd) const
    {
        cd.nmcd.hdr.hwndFrom = m_hwnd;
        cd.nmcd.hdr.idFrom = static_cast<UINT_PTR>(Id());
        cd.nmcd.hdr.code = NM_CUSTOMDRAW;
        HWND target = Target();
        return target ? SendMessageA(target, WM_NOTIFY, cd.nmcd.hdr.idFrom, reinterpret_cast<LPARAM>(&cd))
                      : 0;
    }
    void SyncTips();
    void Release(POINT pt);

    std::vector<Button> m_buttons;
    std::vector<Strip> m_strips;
    // Total of images over the added strips, and so the first index the next strip gets.
    int m_images = 0;
    SIZE m_button{23, 22};
    SIZE m_bitmap{16, 15};
    POINT m_origin{0, 0};
    int m_pressed = -1; // the button held down by the mouse
    HWND m_tips = nullptr;
    HWND m_notify = nullptr;
    // A notify window that has since been destroyed is passed over in favour of the parent.
    HWND Target() const { return m_notify && IsWindow(m_notify) ? m_notify : Parent(); }
};

void ToolBarCtl::SyncTips()
{
    if (!m_tips || !IsWindow(m_tips))
        return;
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    // Index 0 is asked for again after each deletion because the remaining tools move down;
    // counting upwards would skip half of them.
    while (SendMessageA(m_tips, TTM_ENUMTOOLSA, 0, reinterpret_cast<LPARAM>(&ti)))
        SendMessageA(m_tips, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
    std::vector<RECT> rects = Layout();
    for (int i = 0; i < Count(); ++i) {
        const TBBUTTON& b = m_buttons[i].tb;
        if ((b.fsStyle & TBSTYLE_SEP) || (b.fsState & TBSTATE_HIDDEN))
            continue;
        TOOLINFOA t{};
        t.cbSize = sizeof t;
        // TTF_SUBCLASS lets the tip window watch this bar's mouse messages itself, so Proc need
        // not relay them.
        t.uFlags = TTF_SUBCLASS;
        t.hwnd = m_hwnd;
        t.uId = static_cast<UINT_PTR>(static_cast<UINT>(b.idCommand));
        t.rect = rects[static_cast<size_t>(i)];
        // The text is fetched when a tip is about to show: the request reaches this window as
        // WM_NOTIFY, and Proc forwards it to the target.
        t.lpszText = LPSTR_TEXTCALLBACKA;
        SendMessageA(m_tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&t));
    }
}

// Ends a press. A command is sent when the pointer is still over the same button and that button
// is still enabled; sliding off before letting go cancels it.
void ToolBarCtl::Release(POINT pt)
{
    int i = m_pressed;
    // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; that handler then
    // finds nothing pressed and leaves the button to this method.
    m_pressed = -1;
    if (GetCapture() == m_hwnd)
        ReleaseCapture();
    // With no press in progress i is -1, which becomes a huge WPARAM and fails the check.
    if (!Valid(static_cast<WPARAM>(i)))
        return;
    TBBUTTON& b = m_buttons[i].tb;
    b.fsState &= static_cast<BYTE>(~TBSTATE_PRESSED);
    Invalidate();
    RECT r = ItemRect(i);
    if (!PtInRect(&r, pt) || !(b.fsState & TBSTATE_ENABLED))
        return;
    // TBSTYLE_CHECKGROUP combines two bits, so the test compares against the full value; a button
    // with just the check bit falls through to the simple toggle.
    if ((b.fsStyle & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP) {
        // One of a group is checked: the neighbours up to the next separator or group start lose it.
        for (int k = i - 1; k >= 0 && (m_buttons[k].tb.fsStyle & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP;
             --k)
            m_buttons[k].tb.fsState &= static_cast<BYTE>(~TBSTATE_CHECKED);
        for (int k = i + 1;
             k < Count() && (m_buttons[k].tb.fsStyle & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP; ++k)
            m_buttons[k].tb.fsState &= static_cast<BYTE>(~TBSTATE_CHECKED);
        b.fsState |= TBSTATE_CHECKED;
    } else if (b.fsStyle & TBSTYLE_CHECK) {
        b.fsState ^= TBSTATE_CHECKED;
    }
    // Comes last, after the check state is settled, so the handler can query the new state, and b
    // is not used once the target has had a chance to change the button list.
    if (HWND target = Target())
        SendMessageA(target, WM_COMMAND, MAKEWPARAM(static_cast<UINT>(b.idCommand), BN_CLICKED),
                     reinterpret_cast<LPARAM>(m_hwnd));
}

LRESULT ToolBarCtl::Proc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        if (Style() & TBSTYLE_TOOLTIPS)
            m_tips = CreateWindowExA(0, "tooltips_class32", nullptr, WS_POPUP, 0, 0, 0, 0, m_hwnd, nullptr,
                                     nullptr, nullptr);
        return 0;
    // Destroys whichever tip window is held, including one handed over by TB_SETTOOLTIPS. IsWindow
    // covers one that is already gone.
    case WM_DESTROY:
        if (m_tips && IsWindow(m_tips))
            DestroyWindow(m_tips);
        m_tips = nullptr;
        return 0;
    case WM_NOTIFY:
        // The tool tip's text requests go on to whoever holds the bar.
        if (HWND target = Target())
            return SendMessageA(target, WM_NOTIFY, wParam, lParam);
        return 0;
    case TB_SETPARENT: {
        // Read before m_notify changes, since the message returns the previous target.
        HWND old = Target();
        m_notify = reinterpret_cast<HWND>(wParam);
        return reinterpret_cast<LRESULT>(old);
    }
    case TB_BUTTONSTRUCTSIZE:
        return 0;
    case TB_ADDBUTTONSA:
    case TB_INSERTBUTTONA: {
        auto* tb = reinterpret_cast<LPCTBBUTTON>(lParam);
        if (!tb)
            return FALSE;
        // A batch is appended in order and followed by a single Changed, so the tips are rebuilt
        // once rather than per button.
        if (message == TB_ADDBUTTONSA) {
            for (WPARAM k = 0; k < wParam; ++k)
                Insert(Count(), tb[k]);
        } else {
            Insert(static_cast<int>(wParam), *tb);
        }
        Changed();
        return TRUE;
    }
    case TB_DELETEBUTTON:
        if (!Valid(wParam))
            return FALSE;
        m_buttons.erase(m_buttons.begin() + static_cast<std::ptrdiff_t>(wParam));
        Changed();
        return TRUE;
    case TB_GETBUTTON: {
        auto* out = reinterpret_cast<LPTBBUTTON>(lParam);
        if (!Valid(wParam) || !out)
            return FALSE;
        *out = m_buttons[wParam].tb;
        return TRUE;
    }
    case TB_BUTTONCOUNT:
        return Count();
    case TB_COMMANDTOINDEX:
        return IndexOf(wParam);
    case TB_GETITEMRECT: {
        auto* out = reinterpret_cast<RECT*>(lParam);
        if (!Valid(wParam) || !out)
            return FALSE;
        *out = ItemRect(static_cast<int>(wParam));
        return TRUE;
    }
    case TB_HITTEST: {
        auto* pt = reinterpret_cast<POINT*>(lParam);
        return pt ? HitTest(*pt) : -1;
    }
    case TB_ENABLEBUTTON:
        return SetStateBit(wParam, TBSTATE_ENABLED, LOWORD(lParam) != 0);
    case TB_CHECKBUTTON:
        return SetStateBit(wParam, TBSTATE_CHECKED, LOWORD(lParam) != 0);
    case TB_PRESSBUTTON:
        return SetStateBit(wParam, TBSTATE_PRESSED, LOWORD(lParam) != 0);
    // SetStateBit does no more than repaint, but hiding shifts the later buttons, so Changed is
    // needed to move their tips.
    case TB_HIDEBUTTON: {
        LRESULT r = SetStateBit(wParam, TBSTATE_HIDDEN, LOWORD(lParam) != 0);
        Changed();
        return r;
    }
    case TB_ISBUTTONENABLED:
    case TB_ISBUTTONCHECKED:
    case TB_ISBUTTONPRESSED: {
        int i = IndexOf(wParam);
        if (i < 0)
            return 0;
        BYTE bit = message == TB_ISBUTTONENABLED   ? TBSTATE_ENABLED
                   : message == TB_ISBUTTONCHECKED ? TBSTATE_CHECKED
                                                   : TBSTATE_PRESSED;
        return (m_buttons[i].tb.fsState & bit) ? TRUE : FALSE;
    }
    case TB_SETSTATE: {
        int i = IndexOf(wParam);
        if (i < 0)
            return FALSE;
        const BYTE state = static_cast<BYTE>(LOWORD(lParam));
        if (state == m_buttons[i].tb.fsState)
            return TRUE; // nothing to show again: the idle updates set every state on every pass
        // Worked out before the new state is stored. Of the state bits, hidden and wrap affect the
        // layout, so a change in enabled, checked or pressed leaves the tips alone.
        bool moved = ((m_buttons[i].tb.fsState ^ state) & (TBSTATE_HIDDEN | TBSTATE_WRAP)) != 0;
        m_buttons[i].tb.fsState = state;
        if (moved)
            SyncTips();
        Invalidate();
        return TRUE;
    }
    case TB_GETSTATE: {
        int i = IndexOf(wParam);
        return i < 0 ? -1 : m_buttons[i].tb.fsState;
    }
    // Returns the index of the strip's first image, the base for its buttons' iBitmap. Adding 8
    // images and then 5 returns 0 and 8, leaving m_images at 13.
    case TB_ADDBITMAP: {
        auto* ab = reinterpret_cast<const TBADDBITMAP*>(lParam);
        if (!ab || ab->hInst || !ab->nID || wParam == 0)
            return -1; // only bitmaps given by handle
        int first = m_images;
        m_strips.push_back({reinterpret_cast<HBITMAP>(ab->nID), first, static_cast<int>(wParam)});
        m_images += static_cast<int>(wParam);
        Invalidate();
        return first;
    }
    case TB_SETBUTTONSIZE:
        // Sizes are kept at 1 or more, so a zero in the message cannot collapse the buttons.
        m_button = SIZE{std::max<LONG>(LOWORD(lParam), 1), std::max<LONG>(HIWORD(lParam), 1)};
        Changed();
        return TRUE;
    case TB_SETBITMAPSIZE:
        m_bitmap = SIZE{std::max<LONG>(LOWORD(lParam), 1), std::max<LONG>(HIWORD(lParam), 1)};
        Changed();
        return TRUE;
    case TB_GETBUTTONINFOA:
    case TB_SETBUTTONINFOA: {
        auto* info = reinterpret_cast<TBBUTTONINFOA*>(lParam);
        if (!info || info->cbSize < sizeof(TBBUTTONINFOA)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            // The two messages fail differently: the getter returns an index on success, where 0
            // is valid, so it reports failure as -1, while the setter returns FALSE.
            return message == TB_GETBUTTONINFOA ? -1 : FALSE;
        }
        // Refused before anything is read or written, because widths are common to the bar and not
        // stored per button.
        if (info->dwMask & TBIF_SIZE) {
            SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
            return message == TB_GETBUTTONINFOA ? -1 : FALSE;
        }
        int i =
            (info->dwMask & TBIF_BYINDEX) ? (Valid(wParam) ? static_cast<int>(wParam) : -1) : IndexOf(wParam);
        if (i < 0)
            return message == TB_GETBUTTONINFOA ? -1 : FALSE;
        Button& b = m_buttons[static_cast<size_t>(i)];
        if (message == TB_GETBUTTONINFOA) {
            if (info->dwMask & TBIF_COMMAND)
                info->idCommand = b.tb.idCommand;
            if (info->dwMask & TBIF_IMAGE)
                info->iImage = b.tb.iBitmap;
            if (info->dwMask & TBIF_STATE)
                info->fsState = b.tb.fsState;
            if (info->dwMask & TBIF_STYLE)
                info->fsStyle = b.tb.fsStyle;
            if (info->dwMask & TBIF_LPARAM)
                info->lParam = b.tb.dwData;
            if ((info->dwMask & TBIF_TEXT) && info->pszText && info->cchText > 0) {
                // Leaves room for the terminator and cuts longer text: "Save" with cchText 4 is
                // returned as "Sav".
                size_t n = std::min(b.text.size(), static_cast<size_t>(info->cchText - 1));
                std::memcpy(info->pszText, b.text.data(), n);
                info->pszText[n] = '\0';
            }
            return i;
        }
        if (info->dwMask & TBIF_COMMAND)
            b.tb.idCommand = info->idCommand;
        if (info->dwMask & TBIF_IMAGE)
            b.tb.iBitmap = info->iImage;
        if (info->dwMask & TBIF_STATE)
            b.tb.fsState = info->fsState;
        if (info->dwMask & TBIF_STYLE)
            b.tb.fsStyle = info->fsStyle;
        if (info->dwMask & TBIF_LPARAM)
            b.tb.dwData = info->lParam;
        if (info->dwMask & TBIF_TEXT)
            b.text = info->pszText ? info->pszText : "";
        // Style, state and a separator's iBitmap can each move buttons, so the full update is used
        // whatever the mask held.
        Changed();
        return TRUE;
    }
    case TB_GETMAXSIZE: {
        auto* out = reinterpret_cast<SIZE*>(lParam);
        if (!out)
            return FALSE;
        *out = Extent();
        return TRUE;
    }
    case TB_GETBUTTONSIZE:
        return MAKELRESULT(m_button.cx, m_button.cy);
    case TB_SETORIGIN_LW:
        m_origin = POINT{static_cast<LONG>(wParam), static_cast<LONG>(lParam)};
        Changed();
        return 0;
    case TB_AUTOSIZE:
        return 0;
    case TB_GETTOOLTIPS:
        return reinterpret_cast<LRESULT>(m_tips);
    case TB_SETTOOLTIPS:
        m_tips = reinterpret_cast<HWND>(wParam);
        SyncTips();
        return 0;
    // Takes a position, whereas TB_GETBUTTONTEXTA below takes a command id.
    case TB_SETBUTTONTEXT_LW:
        if (!Valid(wParam))
            return FALSE;
        m_buttons[wParam].text = TextOf(lParam);
        Invalidate();
        return TRUE;
    case TB_GETBUTTONTEXTA: {
        int i = IndexOf(wParam);
        if (i < 0)
            return -1;
        const std::string& t = m_buttons[i].text;
        if (auto* out = reinterpret_cast<LPSTR>(lParam))
            std::memcpy(out, t.c_str(), t.size() + 1); // the caller sized it by a call with null
        return static_cast<LRESULT>(t.size());
    }
    case WM_LBUTTONDOWN:
    // In a quick series of clicks the second press arrives as a double click; treating it as a
    // plain press keeps it from being lost.
    case WM_LBUTTONDBLCLK: {
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        int i = HitTest(pt);
        if (i >= 0 && (m_buttons[i].tb.fsState & TBSTATE_ENABLED)) {
            m_pressed = i;
            m_buttons[i].tb.fsState |= TBSTATE_PRESSED;
            // Capture brings the button-up message here even when the pointer has left the bar, so
            // Release gets to clear the pressed state.
            SetCapture(m_hwnd);
            Invalidate();
        }
        return 0;
    }
    case WM_LBUTTONUP:
        Release(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    // Another window took the mouse during a press: the button comes up and no command is sent. A
    // change from this window to itself is ignored.
    case WM_CAPTURECHANGED:
        if (m_pressed >= 0 && reinterpret_cast<HWND>(lParam) != m_hwnd) {
            m_buttons[m_pressed].tb.fsState &= static_cast<BYTE>(~TBSTATE_PRESSED);
            m_pressed = -1;
            Invalidate();
        }
        return 0;
    case WM_ERASEBKGND: {
        RECT c = Client();
        FillRect(reinterpret_cast<HDC>(wParam), &c, GetSysColorBrush(COLOR_3DFACE));
        return 1;
    }
    default:
        return Control::Proc(message, wParam, lParam);
    }
}

void ToolBarCtl::DrawButton(HDC dc, int i, const RECT& r, NMTBCUSTOMDRAW& cd)
{
    const TBBUTTON& b = m_buttons[i].tb;
    // Separators get an etched line across their middle and nothing else.
    if (b.fsStyle & TBSTYLE_SEP) {
        if (b.fsState & TBSTATE_WRAP) {
            // A gap between rows: the line runs across.
            int mid = r.top + (r.bottom - r.top) / 2;
            RECT line{r.left + 2, mid - 1, r.right - 2, mid + 1};
            DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
        } else {
            int mid = r.left + (r.right - r.left) / 2;
            RECT line{mid - 1, r.top + 2, mid + 1, r.bottom - 2};
            DrawEdge(dc, &line, EDGE_ETCHED, BF_LEFT);
        }
        return;
    }
    bool down = (b.fsState & (TBSTATE_PRESSED | TBSTATE_CHECKED)) != 0;
    bool enabled = (b.fsState & TBSTATE_ENABLED) != 0;
    RECT face = r;
    // A checked button at rest gets a highlight fill; while the mouse holds it down, just the
    // sunken edge shows.
    if (b.fsState & TBSTATE_CHECKED && !(b.fsState & TBSTATE_PRESSED))
        FillRect(dc, &face, GetSysColorBrush(COLOR_3DHILIGHT));
    if (down)
        DrawEdge(dc, &face, BDR_SUNKENOUTER, BF_RECT);
    else if (!(Style() & TBSTYLE_FLAT))
        DrawEdge(dc, &face, BDR_RAISEDINNER, BF_RECT);
    // The image, centred (one pixel lower and to the right while down).
    int x = r.left + (r.right - r.left - m_bitmap.cx) / 2 + (down ? 1 : 0);
    int y = r.top + (r.bottom - r.top - m_bitmap.cy) / 2 + (down ? 1 : 0);
    // Strip ranges do not overlap, so the search stops at the first match. An image index outside
    // them, such as a negative one, leaves the face without a picture.
    for (const Strip& s : m_strips) {
        if (b.iBitmap < s.first || b.iBitmap >= s.first + s.count)
            continue;
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, s.bitmap);
        // Offset of the image inside its strip: for index 10 in a strip starting at 8 with
        // 16-pixel images, sx is 32.
        int sx = (b.iBitmap - s.first) * m_bitmap.cx;
        if (enabled) {
            // Button-face grey of the strip is the face colour (the framework maps it so).
            TransparentBlt(dc, x, y, m_bitmap.cx, m_bitmap.cy, mem, sx, 0, m_bitmap.cx, m_bitmap.cy,
                           RGB(192, 192, 192));
        } else {
            // Disabled: the image's dark pixels as an embossed shadow.
            HBRUSH shadow = GetSysColorBrush(COLOR_3DSHADOW);
            HGDIOBJ oldBrush = SelectObject(dc, shadow);
            // The raster operation computes P ^ (S & (D ^ P)) bit by bit: a white source pixel
            // keeps the destination, and a black one takes the shadow brush selected above.
            BitBlt(dc, x, y, m_bitmap.cx, m_bitmap.cy, mem, sx, 0, 0x00B8074A); // PSDPxax
            SelectObject(dc, oldBrush);
        }
        // The strip must be deselected before its DC is deleted; a bitmap can be selected into
        // just one DC at a time, and the next button may use the same strip.
        SelectObject(mem, old);
        DeleteDC(mem);
        break;
    }
    (void)cd;
}

// Follows the custom-draw protocol: the reply to the first notification decides whether items are
// announced and whether a closing one is sent. The background is filled before that, so a target
// that skips the default drawing starts from a plain face.
void ToolBarCtl::Paint(HDC dc)
{
    RECT c = Client();
    FillRect(dc, &c, GetSysColorBrush(COLOR_3DFACE));
    NMTBCUSTOMDRAW cd{};
    cd.nmcd.dwDrawStage = CDDS_PREPAINT;
    cd.nmcd.hdc = dc;
    cd.nmcd.rc = c;
    cd.clrText = GetSysColor(COLOR_BTNTEXT);
    cd.clrBtnFace = GetSysColor(COLOR_3DFACE);
    cd.nStringBkMode = TRANSPARENT;
    cd.nHLStringBkMode = OPAQUE;
    LRESULT want = NotifyTarget(cd);
    if (want & CDRF_SKIPDEFAULT)
        return;
    std::vector<RECT> rects = Layout();
    for (int i = 0; i < Count(); ++i) {
        const TBBUTTON& b = m_buttons[i].tb;
        if (b.fsState & TBSTATE_HIDDEN)
            continue;
        RECT r = rects[static_cast<size_t>(i)];
        LRESULT item = CDRF_DODEFAULT;
        // Item notifications are sent on request. Otherwise item stays CDRF_DODEFAULT, so the
        // button is drawn normally with no post-paint step.
        if (want & CDRF_NOTIFYITEMDRAW) {
            cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
            cd.nmcd.rc = r;
            cd.nmcd.dwItemSpec = static_cast<DWORD_PTR>(static_cast<UINT>(b.idCommand));
            cd.nmcd.uItemState = ((b.fsState & TBSTATE_PRESSED) ? CDIS_SELECTED : 0) |
                                 ((b.fsState & TBSTATE_CHECKED) ? CDIS_CHECKED : 0) |
                                 ((b.fsState & TBSTATE_ENABLED) ? 0 : CDIS_DISABLED);
            cd.nmcd.lItemlParam = static_cast<LPARAM>(b.dwData);
            item = NotifyTarget(cd);
        }
        if (!(item & CDRF_SKIPDEFAULT))
            DrawButton(dc, i, r, cd);
        // Tested apart from the skip flag, so a target that drew the button itself can still ask
        // for the post-paint call.
        if (item & CDRF_NOTIFYPOSTPAINT) {
            cd.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
            cd.nmcd.rc = r;
            NotifyTarget(cd);
        }
    }
    if (want & CDRF_NOTIFYPOSTPAINT) {
        cd.nmcd.dwDrawStage = CDDS_POSTPAINT;
        cd.nmcd.rc = c;
        NotifyTarget(cd);
    }
}

// Parts end at the right edges given by SB_SETPARTS (-1: the client's right edge).
class StatusBarCtl final : public Control
{
  public:
    using Control::Control;
    LRESULT Proc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Paint(HDC dc) override;

  private:
    struct Part {
        int right = -1;
        std::string text;
        UINT type = 0;
    };
    // Each part starts 2 pixels after the previous one's right edge. With edges 100, 200, -1 and a
    // 300x20 client, the parts are {0,2,100,20}, {102,2,200,20} and {202,2,300,20}. The max keeps
    // a part from getting a negative width when the window is narrower than its left edge.
    RECT PartRect(size_t i) const
    {
        RECT c = Client();
        int left = i == 0 ? 0 : m_parts[i - 1].right + 2;
        int right = m_parts[i].right < 0 ? c.right : m_parts[i].right;
        return RECT{left, 2, std::max(left, right), c.bottom};
    }
    // Starts with one part, and SB_SETPARTS refuses zero, so m_parts[0] exists for the life of the
    // control; WM_SETTEXT relies on that.
    std::vector<Part> m_parts{Part{}};
};

LRESULT StatusBarCtl::Proc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case SB_SETPARTS: {
        auto* rights = reinterpret_cast<const int*>(lParam);
        // SB_SETTEXTA carries the part index in one byte, so 256 parts are as many as it can
        // address.
        if (wParam == 0 || wParam > 256 || !rights)
            return FALSE;
        // Parts that remain keep their text and type; added ones start empty.
        m_parts.resize(wParam);
        for (size_t i = 0; i < wParam; ++i)
            m_parts[i].right = rights[i];
        Invalidate();
        return TRUE;
    }
    case SB_GETPARTS: {
        if (auto* out = reinterpret_cast<int*>(lParam)) {
            for (size_t i = 0; i < std::min<size_t>(wParam, m_parts.size()); ++i)
                out[i] = m_parts[i].right;
        }
        // The full number of parts, even when fewer were copied, so a caller can ask with a null
        // pointer first.
        return static_cast<LRESULT>(m_parts.size());
    }
    case SB_SETTEXTA: {
        size_t i = LOBYTE(LOWORD(wParam));
        if (i >= m_parts.size())
            return FALSE;
        m_parts[i].text = TextOf(lParam);
        // The drawing type sits in the second byte of wParam and is stored unshifted, to be tested
        // directly against the SBT_ flags.
        m_parts[i].type = static_cast<UINT>(wParam & 0xFF00);
        RECT r = PartRect(i);
        InvalidateRect(m_hwnd, &r, TRUE);
        return TRUE;
    }
    case SB_GETTEXTA:
    case SB_GETTEXTLENGTHA: {
        size_t i = wParam;
        if (i >= m_parts.size())
            return 0;
        const Part& p = m_parts[i];
        // Copies the whole text with its terminator and no length limit; the buffer must be sized
        // from SB_GETTEXTLENGTHA beforehand.
        if (message == SB_GETTEXTA && lParam)
            std::memcpy(reinterpret_cast<LPSTR>(lParam), p.text.c_str(), p.text.size() + 1);
        // Length in the low word, capped at 65535, and drawing type in the high word.
        return MAKELRESULT(static_cast<WORD>(std::min<size_t>(p.text.size(), 0xFFFF)), p.type);
    }
    case SB_GETRECT: {
        auto* out = reinterpret_cast<RECT*>(lParam);
        if (wParam >= m_parts.size() || !out)
            return FALSE;
        *out = PartRect(wParam);
        return TRUE;
    }
    case SB_GETBORDERS:
        // Horizontal border, vertical border and gap between parts. These must agree with the top
        // offset and spacing in PartRect.
        if (auto* out = reinterpret_cast<int*>(lParam)) {
            out[0] = 0;
            out[1] = 2;
            out[2] = 2;
        }
        return TRUE;
    // The window text is the text of the first part; that part's drawing type is left as it was.
    case WM_SETTEXT:
        m_parts[0].text = TextOf(lParam);
        Invalidate();
        return TRUE;
    default:
        return Control::Proc(message, wParam, lParam);
    }
}

void StatusBarCtl::Paint(HDC dc)
{
    RECT c = Client();
    FillRect(dc, &c, GetSysColorBrush(COLOR_3DFACE));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    for (size_t i = 0; i < m_parts.size(); ++i) {
        RECT r = PartRect(i);
        if (!(m_parts[i].type & SBT_NOBORDERS))
            DrawEdge(dc, &r, (m_parts[i].type & SBT_POPOUT) ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
        RECT t = r;
        // Keeps the text clear of the edge just drawn. DT_NOPREFIX below makes an ampersand show
        // as itself, and text too long for the part ends in an ellipsis.
        InflateRect(&t, -3, -1);
        DrawTextA(dc, m_parts[i].text.c_str(), static_cast<int>(m_parts[i].text.size()), &t,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
}

} // namespace

LRESULT ToolBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ControlProc<ToolBarCtl>(hwnd, message, wParam, lParam);
}

LRESULT StatusBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ControlProc<StatusBarCtl>(hwnd, message, wParam, lParam);
}

} // namespace lw::ctl
