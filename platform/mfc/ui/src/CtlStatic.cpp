// "Static": text, icons and bitmaps, rectangles, frames and etched lines.

#include "CtlCommon.h"

namespace lw::ctl
{
namespace
{

// Messages change the kept handles and mark the window for repaint; Paint then draws from those
// handles and the current style bits. The icon and the bitmap stay the caller's: this class stores
// them and hands them back when they are replaced, and never destroys them.
class Static final : public Control
{
  public:
    using Control::Control;
    LRESULT Proc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Paint(HDC dc) override;

  private:
    // The kind is a number held in the low style bits, not a set of flags, so it is compared whole
    // and must be masked out first.
    DWORD Kind() const { return Style() & SS_TYPEMASK; }
    HICON m_icon = nullptr;
    HBITMAP m_bitmap = nullptr;
};

LRESULT Static::Proc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // The edge style is set before the window is first laid out, so the frame size worked out
    // after this message already counts the sunken border.
    case WM_NCCREATE:
        if (Style() & SS_SUNKEN)
            SetWindowLongA(m_hwnd, GWL_EXSTYLE, static_cast<LONG>(ExStyle() | WS_EX_STATICEDGE));
        return DefWindowProcA(m_hwnd, message, wParam, lParam);
    case WM_NCHITTEST:
        // Without SS_NOTIFY the control gives up the mouse, and clicks go on to the window beneath
        // it, normally the parent dialog.
        return (Style() & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_LBUTTONDOWN:
        if (Style() & SS_NOTIFY)
            Command(STN_CLICKED);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (Style() & SS_NOTIFY)
            Command(STN_DBLCLK);
        return 0;
    case WM_ENABLE:
        if (Style() & SS_NOTIFY)
            Command(wParam ? STN_ENABLE : STN_DISABLE);
        return Control::Proc(message, wParam, lParam);
    case WM_SETTEXT: {
        // The default procedure stores the new text, so it runs before the repaint that will read
        // the text back.
        LRESULT r = DefWindowProcA(m_hwnd, message, wParam, lParam);
        Invalidate();
        return r;
    }
    case STM_SETICON: {
        HICON old = m_icon;
        m_icon = reinterpret_cast<HICON>(wParam);
        Invalidate();
        // Nothing here destroys the replaced icon; the returned handle lets the caller free it.
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON:
        return reinterpret_cast<LRESULT>(m_icon);
    case STM_SETIMAGE: {
        HANDLE old = nullptr;
        // Bitmaps have their own slot, while icons and cursors share m_icon, so setting a cursor
        // replaces an icon set earlier. For any other image type nothing is stored and the answer
        // is null.
        if (wParam == IMAGE_BITMAP) {
            old = m_bitmap;
            m_bitmap = reinterpret_cast<HBITMAP>(lParam);
        } else if (wParam == IMAGE_ICON || wParam == IMAGE_CURSOR) {
            old = m_icon;
            m_icon = reinterpret_cast<HICON>(lParam);
        }
        Invalidate();
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
        return wParam == IMAGE_BITMAP ? reinterpret_cast<LRESULT>(m_bitmap)
                                      : reinterpret_cast<LRESULT>(m_icon);
    default:
        return Control::Proc(message, wParam, lParam);
    }
}

// Works in three stages. Solid rectangles and owner-drawn controls finish first, without asking
// for a background brush; frames, etched lines and images come next, each filling with the
// CtlColor brush; whatever kind remains is drawn as text.
void Static::Paint(HDC dc)
{
    RECT r = Client();
    DWORD style = Style();
    DWORD kind = Kind();
    auto fill = [&](int color) { FillRect(dc, &r, GetSysColorBrush(color)); };
    auto frame = [&](int color) { FrameRect(dc, &r, GetSysColorBrush(color)); };
    switch (kind) {
    case SS_BLACKRECT:
        fill(COLOR_3DDKSHADOW);
        return;
    case SS_GRAYRECT:
        fill(COLOR_3DSHADOW);
        return;
    case SS_WHITERECT:
        fill(COLOR_3DHILIGHT);
        return;
    case SS_OWNERDRAW: {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_STATIC;
        dis.CtlID = static_cast<UINT>(Id());
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = Enabled() ? 0 : ODS_DISABLED;
        dis.hwndItem = m_hwnd;
        dis.hDC = dc;
        dis.rcItem = r;
        // The send returns only after the parent has drawn, so the structure can live on the
        // stack.
        if (HWND parent = Parent())
            SendMessageA(parent, WM_DRAWITEM, static_cast<WPARAM>(Id()), reinterpret_cast<LPARAM>(&dis));
        return;
    }
    default:
        break;
    }
    HBRUSH brush = CtlColor(dc, WM_CTLCOLORSTATIC);
    switch (kind) {
    case SS_BLACKFRAME:
        FillRect(dc, &r, brush);
        frame(COLOR_3DDKSHADOW);
        return;
    case SS_GRAYFRAME:
        FillRect(dc, &r, brush);
        frame(COLOR_3DSHADOW);
        return;
    case SS_WHITEFRAME:
        FillRect(dc, &r, brush);
        frame(COLOR_3DHILIGHT);
        return;
    case SS_ETCHEDFRAME:
        FillRect(dc, &r, brush);
        DrawEdge(dc, &r, EDGE_ETCHED, BF_RECT);
        return;
    case SS_ETCHEDHORZ: {
        FillRect(dc, &r, brush);
        // A strip two pixels high at the top holds the etched line, however tall the control is;
        // the rest is plain background.
        RECT line{r.left, r.top, r.right, r.top + 2};
        DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
        return;
    }
    case SS_ETCHEDVERT: {
        FillRect(dc, &r, brush);
        RECT line{r.left, r.top, r.left + 2, r.bottom};
        DrawEdge(dc, &line, EDGE_ETCHED, BF_LEFT);
        return;
    }
    case SS_ICON:
    case SS_BITMAP: {
        FillRect(dc, &r, brush);
        UINT flags = Enabled() ? DSS_NORMAL : DSS_DISABLED;
        if (kind == SS_BITMAP && m_bitmap) {
            BITMAP bm{};
            GetObjectA(m_bitmap, sizeof bm, &bm);
            // Centring halves the free space: a client width of 100 and a bitmap width of 32 give
            // x = 34. A bitmap wider than the control gives a negative x, so both sides are cut
            // equally.
            int x = (style & SS_CENTERIMAGE) ? (r.right - bm.bmWidth) / 2 : 0;
            int y = (style & SS_CENTERIMAGE) ? (r.bottom - bm.bmHeight) / 2 : 0;
            DrawStateA(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(m_bitmap), 0, x, y, 0, 0,
                       DST_BITMAP | flags);
        } else if (kind == SS_ICON && m_icon) {
            // Centring takes the system icon size, not the size of the icon that was set.
            int cx = GetSystemMetrics(SM_CXICON);
            int cy = GetSystemMetrics(SM_CYICON);
            int x = (style & SS_CENTERIMAGE) ? (r.right - cx) / 2 : 0;
            int y = (style & SS_CENTERIMAGE) ? (r.bottom - cy) / 2 : 0;
            DrawStateA(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(m_icon), 0, x, y, 0, 0,
                       DST_ICON | flags);
        }
        return;
    }
    default:
        break;
    }
    // Text kinds.
    if (kind != SS_SIMPLE)
        FillRect(dc, &r, brush);
    std::string text = Text();
    UINT format = DT_EXPANDTABS;
    switch (kind) {
    case SS_CENTER:
        format |= DT_CENTER | DT_WORDBREAK;
        break;
    case SS_RIGHT:
        format |= DT_RIGHT | DT_WORDBREAK;
        break;
    case SS_SIMPLE:
        format |= DT_SINGLELINE | DT_LEFT;
        break;
    case SS_LEFTNOWORDWRAP:
        format |= DT_LEFT;
        break;
    // SS_LEFT comes here, as does any kind not named above: left-aligned and wrapped.
    default:
        format |= DT_LEFT | DT_WORDBREAK;
        break;
    }
    if (style & SS_NOPREFIX)
        format |= DT_NOPREFIX;
    // The test kind <= SS_RIGHT covers left, centre and right. DrawText honours DT_VCENTER only
    // together with DT_SINGLELINE, so wrapping has to go.
    if ((style & SS_CENTERIMAGE) && (kind <= SS_RIGHT || kind == SS_SIMPLE || kind == SS_LEFTNOWORDWRAP))
        format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
    // An ellipsis style also forces one line, whatever the kind chose above: SS_CENTER with
    // SS_ENDELLIPSIS loses DT_WORDBREAK but keeps DT_CENTER.
    switch (style & SS_ELLIPSISMASK) {
    case SS_ENDELLIPSIS:
        format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_END_ELLIPSIS;
        break;
    case SS_PATHELLIPSIS:
        format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_PATH_ELLIPSIS;
        break;
    case SS_WORDELLIPSIS:
        format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_WORD_ELLIPSIS;
        break;
    default:
        break;
    }
    SetBkMode(dc, TRANSPARENT);
    // Set after CtlColor, so the grey replaces any text colour chosen there.
    if (!Enabled())
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    if (!text.empty())
        DrawTextA(dc, text.c_str(), -1, &r, format);
}

} // namespace

// Static is local to this file; this function is the way in to it from outside.
LRESULT StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ControlProc<Static>(hwnd, message, wParam, lParam);
}

} // namespace lw::ctl
