// System colours, edges, frame controls, focus rectangles and DrawState.

#include "private.h"

#include <algorithm>
#include <cstring>

using namespace lw::gdi;

namespace
{

// The classic Windows scheme, 0x00RRGGBB by index.
constexpr uint32_t kSysColors[31] = {
    0xD4D0C8, // scroll bar
    0x3A6EA5, // desktop
    0x0A246A, // active caption
    0x808080, // inactive caption
    0xD4D0C8, // menu
    0xFFFFFF, // window
    0x000000, // window frame
    0x000000, // menu text
    0x000000, // window text
    0xFFFFFF, // caption text
    0xD4D0C8, // active border
    0xD4D0C8, // inactive border
    0x808080, // app workspace
    0x0A246A, // highlight
    0xFFFFFF, // highlight text
    0xD4D0C8, // button face
    0x808080, // button shadow
    0x808080, // grey text
    0x000000, // button text
    0xD4D0C8, // inactive caption text
    0xFFFFFF, // button highlight
    0x404040, // 3-D dark shadow
    0xD4D0C8, // 3-D light
    0x000000, // info text
    0xFFFFE1, // info background
    0x000000, // (unused)
    0x000080, // hot-tracked item
    0xA6CAF0, // active caption gradient
    0xC0C0C0, // inactive caption gradient
    0x0A246A, // menu highlight
    0xD4D0C8, // menu bar
};

bool FillDevice(DC& dc, const QRect& r, uint32_t rgb)
{
    if (r.width() <= 0 || r.height() <= 0)
        return true;
    return FillTile(dc, QRegion(r), SolidTile(rgb), R2_COPYPEN);
}

QRect DeviceRectOf(DC& dc, const RECT& r)
{
    return Mapping(dc.s).RectToDevice(r.left, r.top, r.right, r.bottom);
}

// One border ring: top and left in tl, bottom and right in br; shrinks r on the drawn sides.
void Ring(DC& dc, QRect& r, UINT sides, uint32_t tl, uint32_t br)
{
    const int l = r.left(), t = r.top(), w = r.width(), h = r.height();
    if (w <= 0 || h <= 0)
        return;
    if (sides & BF_LEFT)
        FillDevice(dc, QRect(l, t, 1, (sides & BF_BOTTOM) ? h - 1 : h), tl);
    if (sides & BF_TOP)
        FillDevice(dc, QRect(l, t, (sides & BF_RIGHT) ? w - 1 : w, 1), tl);
    if (sides & BF_RIGHT)
        FillDevice(dc, QRect(l + w - 1, t, 1, h), br);
    if (sides & BF_BOTTOM)
        FillDevice(dc, QRect(l, t + h - 1, w, 1), br);
    r.adjust((sides & BF_LEFT) ? 1 : 0, (sides & BF_TOP) ? 1 : 0, (sides & BF_RIGHT) ? -1 : 0,
             (sides & BF_BOTTOM) ? -1 : 0);
}

} // namespace

namespace lw::gdi
{

uint32_t SysRgb(int index)
{
    if (index < 0 || index >= 31)
        return 0;
    return kSysColors[index];
}

} // namespace lw::gdi

DWORD GetSysColor(int index)
{
    if (index < 0 || index >= 31)
        return 0;
    return ColorRef(kSysColors[index]);
}

COLORREF TranslateOleColor(DWORD colour)
{
    if (colour & 0x80000000u)
        colour = GetSysColor(static_cast<int>(colour & 0xFF));
    return colour & 0xFFFFFF;
}

HBRUSH GetSysColorBrush(int index)
{
    return SysColorBrushHandle(index);
}

BOOL DrawEdge(HDC hdc, LPRECT rect, UINT edge, UINT flags)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    if (!dc || !rect)
        return FALSE;
    QRect r = DeviceRectOf(*dc, *rect);
    const QRect before = r;
    uint32_t oTL = 0, oBR = 0, iTL = 0, iBR = 0;
    const bool outer = edge & BDR_OUTER, inner = edge & BDR_INNER;
    const bool soft = flags & BF_SOFT;
    if (edge & BDR_RAISEDOUTER) {
        oTL = SysRgb(soft ? COLOR_BTNHIGHLIGHT : COLOR_3DLIGHT);
        oBR = SysRgb(COLOR_3DDKSHADOW);
    } else if (edge & BDR_SUNKENOUTER) {
        oTL = SysRgb(soft ? COLOR_3DDKSHADOW : COLOR_BTNSHADOW);
        oBR = SysRgb(COLOR_BTNHIGHLIGHT);
    }
    if (edge & BDR_RAISEDINNER) {
        iTL = SysRgb(soft ? COLOR_3DLIGHT : COLOR_BTNHIGHLIGHT);
        iBR = SysRgb(COLOR_BTNSHADOW);
    } else if (edge & BDR_SUNKENINNER) {
        iTL = SysRgb(soft ? COLOR_BTNSHADOW : COLOR_3DDKSHADOW);
        iBR = SysRgb(COLOR_3DLIGHT);
    }
    uint32_t middle = SysRgb(COLOR_BTNFACE);
    if (flags & BF_MONO) {
        oTL = oBR = SysRgb(COLOR_WINDOWFRAME);
        iTL = iBR = SysRgb(COLOR_WINDOW);
        middle = SysRgb(COLOR_WINDOW);
    } else if (flags & BF_FLAT) {
        oTL = oBR = SysRgb(COLOR_BTNSHADOW);
        iTL = iBR = SysRgb(COLOR_BTNFACE);
    }
    if (flags & BF_DIAGONAL) {
        // A diagonal edge: a line between two corners in the outer dark (or light) colour.
        const int n = std::min(r.width(), r.height());
        const bool up = (flags & (BF_TOP | BF_RIGHT)) == (BF_TOP | BF_RIGHT) ||
                        (flags & (BF_BOTTOM | BF_LEFT)) == (BF_BOTTOM | BF_LEFT);
        const uint32_t c = (flags & BF_BOTTOM) ? oBR : oTL;
        for (int i = 0; i < n; ++i)
            FillDevice(*dc, QRect(r.left() + i, up ? r.top() + r.height() - 1 - i : r.top() + i, 1, 1), c);
        return TRUE;
    }
    const UINT sides = flags & BF_RECT;
    if (outer)
        Ring(*dc, r, sides, oTL, oBR);
    if (inner)
        Ring(*dc, r, sides, iTL, iBR);
    if (flags & BF_MIDDLE)
        FillDevice(*dc, r, middle);
    if (flags & BF_ADJUST) {
        rect->left += r.left() - before.left();
        rect->top += r.top() - before.top();
        rect->right -= (before.left() + before.width()) - (r.left() + r.width());
        rect->bottom -= (before.top() + before.height()) - (r.top() + r.height());
    }
    return TRUE;
}

namespace
{

void Arrow(DC& dc, const QRect& box, UINT kind, uint32_t color)
{
    const int s = std::min(box.width(), box.height());
    const int a = std::max(2, (s - 2) / 3); // rows of the arrow head
    const int cx = box.left() + box.width() / 2, cy = box.top() + box.height() / 2;
    for (int k = 0; k < a; ++k) {
        const int half = k;
        switch (kind) {
        case DFCS_SCROLLUP:
            FillDevice(dc, QRect(cx - half, cy - a / 2 + k, 2 * half + 1, 1), color);
            break;
        case DFCS_SCROLLLEFT:
            FillDevice(dc, QRect(cx - a / 2 + k, cy - half, 1, 2 * half + 1), color);
            break;
        case DFCS_SCROLLRIGHT:
            FillDevice(dc, QRect(cx + a / 2 - k, cy - half, 1, 2 * half + 1), color);
            break;
        default:
            FillDevice(dc, QRect(cx - half, cy + a / 2 - k, 2 * half + 1, 1), color);
            break;
        }
    }
}

BOOL PushBox(HDC hdc, LPRECT rect, UINT state)
{
    UINT flags = BF_RECT | BF_MIDDLE | BF_SOFT;
    if (state & DFCS_FLAT)
        flags |= BF_FLAT;
    if (state & DFCS_MONO)
        flags |= BF_MONO;
    if (state & DFCS_ADJUSTRECT)
        flags |= BF_ADJUST;
    const bool down = state & (DFCS_PUSHED | DFCS_CHECKED);
    return DrawEdge(hdc, rect, down ? EDGE_SUNKEN : EDGE_RAISED, flags);
}

} // namespace

BOOL DrawFrameControl(HDC hdc, LPRECT rect, UINT type, UINT state)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    if (!dc || !rect)
        return FALSE;
    const UINT kind = state & 0xFF;
    const bool inactive = state & DFCS_INACTIVE;
    const bool pushed = state & DFCS_PUSHED;
    const QRect r = DeviceRectOf(*dc, *rect);
    if (type == DFC_BUTTON) {
        if (kind & DFCS_BUTTONPUSH)
            return PushBox(hdc, rect, state);
        const int s = std::min(r.width(), r.height());
        const QRect box(r.left() + (r.width() - s) / 2, r.top() + (r.height() - s) / 2, s, s);
        const uint32_t inside = SysRgb((inactive || pushed) ? COLOR_BTNFACE : COLOR_WINDOW);
        const uint32_t mark = SysRgb(inactive ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
        if (kind & (DFCS_BUTTONRADIO | DFCS_BUTTONRADIOIMAGE | DFCS_BUTTONRADIOMASK)) {
            const bool maskOnly = kind & DFCS_BUTTONRADIOMASK;
            const bool checked = state & DFCS_CHECKED;
            return PaintLayer(*dc, box, R2_COPYPEN, [&](QPainter& p, Layer&) {
                const QRectF c(box.left() + 0.5, box.top() + 0.5, s - 1, s - 1);
                auto half = [&](const QRectF& e, uint32_t a, uint32_t b) {
                    QPen pa(QColor::fromRgb(a));
                    pa.setWidth(0);
                    p.setPen(pa);
                    p.drawArc(e, 45 * 16, 180 * 16);
                    QPen pb(QColor::fromRgb(b));
                    pb.setWidth(0);
                    p.setPen(pb);
                    p.drawArc(e, 225 * 16, 180 * 16);
                };
                if (maskOnly) {
                    p.fillRect(box, Qt::white);
                    p.setPen(Qt::NoPen);
                    p.setBrush(Qt::black);
                    p.drawEllipse(QRectF(box));
                    return;
                }
                p.setPen(Qt::NoPen);
                p.setBrush(QColor::fromRgb(inside));
                p.drawEllipse(QRectF(box).adjusted(1, 1, -1, -1));
                half(c, SysRgb(COLOR_BTNSHADOW), SysRgb(COLOR_BTNHIGHLIGHT));
                half(c.adjusted(1, 1, -1, -1), SysRgb(COLOR_3DDKSHADOW), SysRgb(COLOR_3DLIGHT));
                if (checked) {
                    const qreal d = std::max<qreal>(2, s / 3.0);
                    p.setPen(Qt::NoPen);
                    p.setBrush(QColor::fromRgb(mark));
                    p.drawEllipse(QRectF(box.left() + (s - d) / 2, box.top() + (s - d) / 2, d, d));
                }
            });
        }
        // Check box (two- or three-state).
        RECT br{box.left(), box.top(), box.left() + s, box.top() + s};
        const Mapping m(dc->s);
        const POINT a = m.ToLogical(POINT{br.left, br.top}), b = m.ToLogical(POINT{br.right, br.bottom});
        RECT lr{a.x, a.y, b.x, b.y};
        DrawEdge(hdc, &lr, EDGE_SUNKEN,
                 BF_RECT | ((state & DFCS_FLAT) ? BF_FLAT : 0) | ((state & DFCS_MONO) ? BF_MONO : 0));
        QRect in = box.adjusted(2, 2, -2, -2);
        const bool third = (kind & DFCS_BUTTON3STATE) && (state & DFCS_CHECKED);
        FillDevice(*dc, in, third ? SysRgb(COLOR_BTNFACE) : inside);
        if (state & DFCS_CHECKED) {
            const uint32_t c = third ? SysRgb(COLOR_BTNSHADOW) : mark;
            const int n = in.width();
            const int x0 = in.left() + n / 5, y0 = in.top() + n * 2 / 5;
            const int down = std::max(2, n / 4), upLen = std::max(3, n / 2);
            for (int t = 0; t < 3; ++t) {
                for (int i = 0; i <= down; ++i)
                    FillDevice(*dc, QRect(x0 + i, y0 + i + t, 1, 1), c);
                for (int i = 0; i <= upLen; ++i)
                    FillDevice(*dc, QRect(x0 + down + i, y0 + down - i + t, 1, 1), c);
            }
        }
        return TRUE;
    }
    if (type == DFC_SCROLL) {
        if (kind != DFCS_SCROLLUP && kind != DFCS_SCROLLDOWN && kind != DFCS_SCROLLLEFT &&
            kind != DFCS_SCROLLRIGHT && kind != DFCS_SCROLLCOMBOBOX) {
            NotImplemented("DrawFrameControl for size grips");
            return FALSE;
        }
        RECT tmp = *rect;
        if (pushed)
            DrawEdge(hdc, &tmp, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_FLAT);
        else
            PushBox(hdc, &tmp, state & ~DFCS_ADJUSTRECT);
        QRect arrowBox = r;
        if (pushed)
            arrowBox.translate(1, 1);
        const UINT dir = kind == DFCS_SCROLLCOMBOBOX ? DFCS_SCROLLDOWN : kind;
        if (inactive) {
            Arrow(*dc, arrowBox.translated(1, 1), dir, SysRgb(COLOR_BTNHIGHLIGHT));
            Arrow(*dc, arrowBox, dir, SysRgb(COLOR_BTNSHADOW));
        } else {
            Arrow(*dc, arrowBox, dir, SysRgb(COLOR_BTNTEXT));
        }
        return TRUE;
    }
    if (type == DFC_CAPTION && kind <= DFCS_CAPTIONRESTORE) {
        RECT tmp = *rect;
        PushBox(hdc, &tmp, state & ~DFCS_ADJUSTRECT);
        // The glyph's box: about two thirds of the button's height, centred, one pixel up.
        const int g = std::max(5, (std::min(r.width(), r.height()) * 9 + 7) / 14);
        const int off = pushed ? 1 : 0;
        const int gx = r.left() + (r.width() - g) / 2 + off, gy = r.top() + (r.height() - g - 1) / 2 + off;
        const uint32_t face = SysRgb(COLOR_BTNFACE);
        auto glyph = [&](int dx, int dy, uint32_t c) {
            const int x0 = gx + dx, y0 = gy + dy;
            switch (kind) {
            case DFCS_CAPTIONCLOSE: // a little smaller than the window glyphs
                for (int i = 0; i < g - 3; ++i) {
                    FillDevice(*dc, QRect(x0 + 1 + i, y0 + 1 + i, 2, 1), c);
                    FillDevice(*dc, QRect(x0 + g - 4 - i, y0 + 1 + i, 2, 1), c);
                }
                break;
            case DFCS_CAPTIONMIN: {
                const int w = std::max(3, g * 2 / 3);
                FillDevice(*dc, QRect(x0, y0 + g - 2, w, 2), c);
                break;
            }
            case DFCS_CAPTIONMAX:
                FillDevice(*dc, QRect(x0, y0, g, 2), c);
                FillDevice(*dc, QRect(x0, y0, 1, g), c);
                FillDevice(*dc, QRect(x0 + g - 1, y0, 1, g), c);
                FillDevice(*dc, QRect(x0, y0 + g - 1, g, 1), c);
                break;
            default: { // restore: the window behind at the top right, the one in front at the bottom left
                const int k = std::max(4, g * 2 / 3);
                for (QPoint at : {QPoint(x0 + g - k, y0), QPoint(x0, y0 + g - k)}) {
                    if (at.x() == x0)
                        FillDevice(*dc, QRect(at.x() + 1, at.y() + 2, k - 2, k - 3), face);
                    FillDevice(*dc, QRect(at.x(), at.y(), k, 2), c);
                    FillDevice(*dc, QRect(at.x(), at.y(), 1, k), c);
                    FillDevice(*dc, QRect(at.x() + k - 1, at.y(), 1, k), c);
                    FillDevice(*dc, QRect(at.x(), at.y() + k - 1, k, 1), c);
                }
                break;
            }
            }
        };
        if (inactive) { // embossed, as the classic look greys a button that does nothing
            glyph(1, 1, SysRgb(COLOR_BTNHIGHLIGHT));
            glyph(0, 0, SysRgb(COLOR_BTNSHADOW));
        } else {
            glyph(0, 0, SysRgb(COLOR_BTNTEXT));
        }
        return TRUE;
    }
    NotImplemented("DrawFrameControl for this control");
    return FALSE;
}

BOOL DrawFocusRect(HDC hdc, const RECT* rect)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    if (!dc || !rect)
        return FALSE;
    const QRect r = DeviceRectOf(*dc, *rect);
    if (r.isEmpty())
        return TRUE;
    const QRegion frame = QRegion(r) - QRegion(r.adjusted(1, 1, -1, -1));
    return Put(
        *dc, frame,
        [](int y, int x0, int n, uint32_t* out) {
            for (int i = 0; i < n; ++i)
                out[i] = ((x0 + i + y) & 1) == 0 ? 0xFFFFFFFFu : 0u;
        },
        R2_XORPEN);
}

namespace
{

// Renders the item black-on-white into a cx by cy picture (top row first, 0x00RRGGBB).
bool RenderItem(HDC hdc, UINT type, DRAWSTATEPROC func, LPARAM data, WPARAM wData, int cx, int cy,
                std::vector<uint32_t>& px)
{
    BITMAPINFO bi = lw::Dib32Info(cx, -cy);
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(hdc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC mem = CreateCompatibleDC(hdc);
    if (!bm || !mem) {
        DeleteObject(bm);
        DeleteDC(mem);
        return false;
    }
    HGDIOBJ oldBm = SelectObject(mem, bm);
    // Text for a shape is drawn without grey edges, so every pixel is in or out.
    LOGFONTA lf{};
    GetObjectA(GetCurrentObject(hdc, OBJ_FONT), sizeof(lf), &lf);
    lf.lfQuality = NONANTIALIASED_QUALITY;
    HFONT sharp = CreateFontIndirectA(&lf);
    HGDIOBJ oldFont = SelectObject(mem, sharp);
    RECT all{0, 0, cx, cy};
    FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(mem, RGB(0, 0, 0));
    SetBkMode(mem, TRANSPARENT);
    switch (type) {
    case DST_TEXT:
    case DST_PREFIXTEXT: {
        const char* text = reinterpret_cast<const char*>(data);
        const int len = wData ? static_cast<int>(wData) : -1;
        DrawTextA(mem, text, len, &all, DT_SINGLELINE | DT_NOCLIP | (type == DST_TEXT ? DT_NOPREFIX : 0));
        break;
    }
    case DST_ICON:
        DrawIconEx(mem, 0, 0, reinterpret_cast<HICON>(data), cx, cy, 0, nullptr, DI_NORMAL);
        break;
    case DST_BITMAP: {
        HDC src = CreateCompatibleDC(hdc);
        HGDIOBJ old = SelectObject(src, reinterpret_cast<HBITMAP>(data));
        BitBlt(mem, 0, 0, cx, cy, src, 0, 0, SRCCOPY);
        SelectObject(src, old);
        DeleteDC(src);
        break;
    }
    default:
        if (func)
            func(mem, data, wData, cx, cy);
        break;
    }
    px.resize(static_cast<size_t>(cx) * cy);
    const auto* p = static_cast<const uint32_t*>(bits);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = p[i] & 0xFFFFFF;
    SelectObject(mem, oldFont);
    SelectObject(mem, oldBm);
    DeleteDC(mem);
    DeleteObject(sharp);
    DeleteObject(bm);
    return true;
}

bool PutShape(DC& dc, const QRect& area, const std::vector<uint32_t>& px, uint32_t color, bool dither)
{
    return Put(
        dc, QRegion(area),
        [&](int y, int x0, int n, uint32_t* out) {
            for (int i = 0; i < n; ++i) {
                const int lx = x0 + i - area.left(), ly = y - area.top();
                const bool on = px[static_cast<size_t>(ly) * area.width() + lx] != 0xFFFFFF &&
                                (!dither || ((x0 + i + y) & 1) == 0);
                out[i] = on ? (0xFF000000u | color) : 0u;
            }
        },
        R2_COPYPEN);
}

} // namespace

BOOL DrawStateA(HDC hdc, HBRUSH brush, DRAWSTATEPROC outputFunc, LPARAM data, WPARAM wData, int x, int y,
                int cx, int cy, UINT flags)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    if (!dc)
        return FALSE;
    const UINT type = flags & 0x000F;
    const UINT state = flags & 0x7FF0;
    if (type == DST_TEXT || type == DST_PREFIXTEXT) {
        if (!data)
            return FALSE;
        if (cx == 0 || cy == 0) {
            RECT calc{0, 0, 0, 0};
            DrawTextA(hdc, reinterpret_cast<const char*>(data), wData ? static_cast<int>(wData) : -1, &calc,
                      DT_SINGLELINE | DT_CALCRECT | (type == DST_TEXT ? DT_NOPREFIX : 0));
            if (cx == 0)
                cx = calc.right;
            if (cy == 0)
                cy = calc.bottom;
        }
    } else if (type == DST_ICON) {
        std::shared_ptr<Icon> icon = FindAs<Icon>(reinterpret_cast<HICON>(data));
        if (!icon)
            return FALSE;
        if (cx == 0)
            cx = icon->width;
        if (cy == 0)
            cy = icon->height;
    } else if (type == DST_BITMAP) {
        std::shared_ptr<Bitmap> bm = FindAs<Bitmap>(reinterpret_cast<HBITMAP>(data));
        if (!bm)
            return FALSE;
        if (cx == 0)
            cx = bm->width;
        if (cy == 0)
            cy = bm->height;
    } else if (type != DST_COMPLEX || !outputFunc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (cx <= 0 || cy <= 0)
        return TRUE;
    const bool plain = !(state & (DSS_DISABLED | DSS_MONO | DSS_UNION));
    if (plain) {
        switch (type) {
        case DST_TEXT:
        case DST_PREFIXTEXT: {
            RECT r{x, y, x + cx, y + cy};
            return DrawTextA(hdc, reinterpret_cast<const char*>(data), wData ? static_cast<int>(wData) : -1,
                             &r,
                             DT_SINGLELINE | DT_NOCLIP | (type == DST_TEXT ? DT_NOPREFIX : 0) |
                                 ((state & DSS_HIDEPREFIX) ? DT_HIDEPREFIX : 0) |
                                 ((state & DSS_PREFIXONLY) ? DT_PREFIXONLY : 0)) != 0;
        }
        case DST_ICON:
            return DrawIconEx(hdc, x, y, reinterpret_cast<HICON>(data), cx, cy, 0, nullptr, DI_NORMAL);
        case DST_BITMAP: {
            HDC src = CreateCompatibleDC(hdc);
            HGDIOBJ old = SelectObject(src, reinterpret_cast<HBITMAP>(data));
            BOOL ok = BitBlt(hdc, x, y, cx, cy, src, 0, 0, SRCCOPY);
            SelectObject(src, old);
            DeleteDC(src);
            return ok;
        }
        default: {
            const int level = SaveDC(hdc);
            OffsetWindowOrgEx(hdc, -x, -y, nullptr);
            BOOL ok = outputFunc(hdc, data, wData, cx, cy);
            RestoreDC(hdc, level);
            return ok;
        }
        }
    }
    std::vector<uint32_t> px;
    if (!RenderItem(hdc, type, outputFunc, data, wData, cx, cy, px))
        return FALSE;
    const POINT d = Mapping(dc->s).ToDevice(POINT{x, y});
    const QRect area(d.x, d.y, cx, cy);
    uint32_t brushColor = ColorOf(*dc, dc->s.textColor);
    if (std::shared_ptr<Brush> b = FindAs<Brush>(brush))
        brushColor = ColorOf(*dc, b->color);
    if (state & DSS_DISABLED) {
        PutShape(*dc, area.translated(1, 1), px, SysRgb(COLOR_BTNHIGHLIGHT), false);
        return PutShape(*dc, area, px, SysRgb(COLOR_BTNSHADOW), false);
    }
    if (state & DSS_MONO)
        return PutShape(*dc, area, px, brushColor, false);
    // DSS_UNION: the item, then its shape dithered in the brush (the highlight colour without one).
    DrawStateA(hdc, brush, outputFunc, data, wData, x, y, cx, cy, type);
    if (!brush)
        brushColor = SysRgb(COLOR_HIGHLIGHT);
    return PutShape(*dc, area, px, brushColor, true);
}
