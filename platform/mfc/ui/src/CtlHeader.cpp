// "SysHeader32": the column headers of a list view (or of anyone's); dragging a divider resizes a
// column, a click on an item tells the parent (HDN_ITEMCLICK).

#include "CtlCommon.h"

#include <algorithm>
#include <vector>

namespace lw::ctl
{
namespace
{

// One column. The defaults stand for whatever an HDM_INSERTITEMA mask leaves out.
struct HeaderItem {
    std::string text;
    int width = 50;
    int fmt = HDF_LEFT | HDF_STRING;
    LPARAM lParam = 0;
};

class Header final : public Control
{
  public:
    using Control::Control;
    LRESULT Proc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Paint(HDC dc) override;

  private:
    int Count() const { return static_cast<int>(m_items.size()); }
    // i must be a valid index. Positions are summed from the widths, not stored: with widths 50
    // and 80 and an offset of 20, item 1 runs from 30 to 110.
    RECT ItemRect(int i) const;
    int DividerAt(POINT pt) const;
    int ItemAt(POINT pt) const;
    LRESULT NotifyItem(UINT code, int item, HDITEMA* hd);
    void ReadItem(const HeaderItem& it, HDITEMA* hd) const;
    void WriteItem(HeaderItem& it, const HDITEMA* hd) const;

    std::vector<HeaderItem> m_items;
    int m_offset = 0; // horizontal scroll of the owner
    // Item held down by the mouse, or -1; set only under HDS_BUTTONS, so without that style no
    // click is reported.
    int m_pressed = -1;
    // Column being resized, or -1. m_trackStart and m_startWidth mean something only while this is
    // not -1.
    int m_tracking = -1;
    int m_trackStart = 0;
    int m_startWidth = 0;
};

RECT Header::ItemRect(int i) const
{
    RECT c = Client();
    int x = -m_offset;
    for (int k = 0; k < i; ++k)
        x += m_items[static_cast<size_t>(k)].width;
    return RECT{x, 0, x + m_items[static_cast<size_t>(i)].width, c.bottom};
}

int Header::DividerAt(POINT pt) const
{
    // From the right, so that a column dragged down to width 0 can be opened again: with widths 50
    // and 0 both right edges are at 50, and the search finds the empty column first.
    for (int i = Count() - 1; i >= 0; --i) {
        RECT r = ItemRect(i);
        // A divider at x = 50 is caught from 46 to 54, on both sides of the edge.
        if (pt.x >= r.right - 4 && pt.x <= r.right + 4)
            return i;
    }
    return -1;
}

int Header::ItemAt(POINT pt) const
{
    for (int i = 0; i < Count(); ++i) {
        RECT r = ItemRect(i);
        // PtInRect leaves out the right edge, so a shared edge belongs to the next item and a
        // column of width 0 is never hit.
        if (PtInRect(&r, pt))
            return i;
    }
    return -1;
}

void Header::ReadItem(const HeaderItem& it, HDITEMA* hd) const
{
    if (hd->mask & HDI_WIDTH)
        hd->cxy = it.width;
    if (hd->mask & HDI_FORMAT)
        hd->fmt = it.fmt;
    if (hd->mask & HDI_LPARAM)
        hd->lParam = it.lParam;
    if ((hd->mask & HDI_TEXT) && hd->pszText && hd->cchTextMax > 0)
        CopyOut(it.text, hd->pszText, static_cast<size_t>(hd->cchTextMax));
}

// Fields outside the mask keep their value, so HDM_SETITEMA can change the width alone.
void Header::WriteItem(HeaderItem& it, const HDITEMA* hd) const
{
    // A negative width would put the right edge before the left and pull the following columns
    // back.
    if (hd->mask & HDI_WIDTH)
        it.width = std::max(0, hd->cxy);
    if (hd->mask & HDI_FORMAT)
        it.fmt = hd->fmt;
    if (hd->mask & HDI_LPARAM)
        it.lParam = hd->lParam;
    // LPSTR_TEXTCALLBACKA is a marker, not a string to read; the old text stays. A null pointer
    // clears the text.
    if ((hd->mask & HDI_TEXT) && hd->pszText != LPSTR_TEXTCALLBACKA)
        it.text = hd->pszText ? hd->pszText : "";
}

// Returns the parent's answer, which WM_MOUSEMOVE takes as a veto. hd may be null, as it is for a
// click.
LRESULT Header::NotifyItem(UINT code, int item, HDITEMA* hd)
{
    NMHEADERA nm{};
    nm.iItem = item;
    nm.pitem = hd;
    return Notify(code, &nm.hdr);
}

LRESULT Header::Proc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case HDM_GETITEMCOUNT:
        return Count();
    case HDM_INSERTITEMA: {
        auto* hd = reinterpret_cast<const HDITEMA*>(lParam);
        if (!hd)
            return -1;
        // An index past the end appends: 99 with three items becomes 3, and that real position is
        // returned.
        int at = std::clamp(static_cast<int>(wParam), 0, Count());
        HeaderItem it;
        WriteItem(it, hd);
        m_items.insert(m_items.begin() + at, it);
        Invalidate();
        return at;
    }
    case HDM_DELETEITEM:
        if (static_cast<int>(wParam) < 0 || static_cast<int>(wParam) >= Count())
            return FALSE;
        m_items.erase(m_items.begin() + static_cast<int>(wParam));
        Invalidate();
        return TRUE;
    case HDM_GETITEMA: {
        auto* hd = reinterpret_cast<HDITEMA*>(lParam);
        if (!hd || static_cast<int>(wParam) < 0 || static_cast<int>(wParam) >= Count())
            return FALSE;
        ReadItem(m_items[wParam], hd);
        return TRUE;
    }
    case HDM_SETITEMA: {
        auto* hd = reinterpret_cast<const HDITEMA*>(lParam);
        if (!hd || static_cast<int>(wParam) < 0 || static_cast<int>(wParam) >= Count())
            return FALSE;
        WriteItem(m_items[wParam], hd);
        Invalidate();
        return TRUE;
    }
    case HDM_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r || static_cast<int>(wParam) < 0 || static_cast<int>(wParam) >= Count())
            return FALSE;
        *r = ItemRect(static_cast<int>(wParam));
        return TRUE;
    }
    case HDM_LAYOUT: {
        auto* layout = reinterpret_cast<HDLAYOUT*>(lParam);
        if (!layout || !layout->prc || !layout->pwpos)
            return FALSE;
        // Only proposes a place; the caller does the moving. With a line height of 16, a rectangle
        // from 0 to 100 gives a header 22 high and leaves 22 to 100 for the rows. A hidden header
        // gets height 0 and takes nothing.
        int h = LineHeight() + 6;
        RECT* r = layout->prc;
        *layout->pwpos = WINDOWPOS{
            m_hwnd, nullptr, r->left, r->top, r->right - r->left, (Style() & HDS_HIDDEN) ? 0 : h, 0};
        if (!(Style() & HDS_HIDDEN))
            r->top += h;
        return TRUE;
    }
    case HDM_HITTEST:
        return -1;
    case kLbTrack: // the owner's horizontal scroll
        m_offset = static_cast<int>(wParam);
        Invalidate();
        return 0;
    case WM_SETCURSOR: {
        // WM_SETCURSOR carries no mouse position, so it is fetched in screen coordinates and
        // converted.
        POINT pt = lw::ui::TrackedCursorPos();
        ScreenToClient(m_hwnd, &pt);
        if (LOWORD(lParam) == HTCLIENT && DividerAt(pt) >= 0) {
            SetCursor(LoadCursorA(nullptr, IDC_SIZEWE));
            return TRUE;
        }
        return DefWindowProcA(m_hwnd, message, wParam, lParam);
    }
    case WM_LBUTTONDOWN: {
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // The divider is tried first because its zone overlaps the items on either side.
        int d = DividerAt(pt);
        if (d >= 0) {
            m_tracking = d;
            m_trackStart = pt.x;
            m_startWidth = m_items[static_cast<size_t>(d)].width;
        } else if (Style() & HDS_BUTTONS) {
            m_pressed = ItemAt(pt);
        }
        // With the capture, the moves and the release still arrive when the mouse leaves the
        // header.
        SetCapture(m_hwnd);
        Invalidate();
        return 0;
    }
    case WM_MOUSEMOVE:
        if (m_tracking >= 0) {
            // Measured from the start of the drag, not from the last move, so stopping at 0 loses
            // nothing: from width 50 at x = 100, x = 30 gives 0 and x = 110 then gives 60.
            int width = std::max(0, m_startWidth + GET_X_LPARAM(lParam) - m_trackStart);
            HDITEMA hd{};
            hd.mask = HDI_WIDTH;
            hd.cxy = width;
            // A nonzero answer refuses the new width. The width is read back from hd, so the
            // parent may also alter it.
            if (!NotifyItem(HDN_ITEMCHANGINGA, m_tracking, &hd)) {
                m_items[static_cast<size_t>(m_tracking)].width = hd.cxy;
                Invalidate();
                NotifyItem(HDN_ITEMCHANGEDA, m_tracking, &hd);
            }
        }
        return 0;
    case WM_LBUTTONUP: {
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // Copied first: ReleaseCapture sends WM_CAPTURECHANGED, which resets both members.
        int tracking = m_tracking, pressed = m_pressed;
        m_tracking = m_pressed = -1;
        ReleaseCapture();
        Invalidate();
        if (tracking >= 0) {
            HDITEMA hd{};
            hd.mask = HDI_WIDTH;
            hd.cxy = m_items[static_cast<size_t>(tracking)].width;
            NotifyItem(HDN_ENDTRACKA, tracking, &hd);
        } else if (pressed >= 0 && ItemAt(pt) == pressed) {
            // A click counts only when the button comes up over the item it went down on.
            NotifyItem(HDN_ITEMCLICKA, pressed, nullptr);
        }
        return 0;
    }
    // Losing the capture ends the drag without HDN_ENDTRACK; the column keeps the width of the
    // last move.
    case WM_CAPTURECHANGED:
        m_tracking = m_pressed = -1;
        return 0;
    default:
        return Control::Proc(message, wParam, lParam);
    }
}

void Header::Paint(HDC dc)
{
    RECT c = Client();
    FillRect(dc, &c, GetSysColorBrush(COLOR_3DFACE));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(Enabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    int end = -m_offset;
    for (int i = 0; i < Count(); ++i) {
        RECT r = ItemRect(i);
        // Taken before empty columns are skipped, so end is the last item's right edge, or
        // -m_offset with no items.
        end = r.right;
        if (r.right <= r.left)
            continue;
        const HeaderItem& it = m_items[static_cast<size_t>(i)];
        RECT e = r;
        DrawEdge(dc, &e, i == m_pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_SOFT);
        RECT t{r.left + 6, r.top, r.right - 6, r.bottom};
        if (i == m_pressed)
            OffsetRect(&t, 1, 1);
        // The justification is a field of several bits, so it is masked out before comparing;
        // whatever is neither right nor centre is drawn left.
        UINT align = (it.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT    ? DT_RIGHT
                     : (it.fmt & HDF_JUSTIFYMASK) == HDF_CENTER ? DT_CENTER
                                                                : DT_LEFT;
        DrawTextA(dc, it.text.c_str(), static_cast<int>(it.text.size()), &t,
                  align | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
    // The space after the last column is drawn as one more raised, empty header.
    if (end < c.right) {
        RECT rest{end, 0, c.right, c.bottom};
        DrawEdge(dc, &rest, EDGE_RAISED, BF_RECT | BF_SOFT);
    }
}

} // namespace

LRESULT HeaderProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ControlProc<Header>(hwnd, message, wParam, lParam);
}

} // namespace lw::ctl
