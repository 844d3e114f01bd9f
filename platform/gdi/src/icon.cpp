// Icons and cursors.

#include "private.h"

#include <algorithm>
#include <cstring>

using namespace lw::gdi;

namespace
{

// Builds, copies, queries and draws icons and cursors, which share one Icon type holding an ARGB
// image, a mask with one byte per pixel and a hotspot. CreateIcon goes through CreateIconIndirect,
// which copies the pixels of the caller's bitmaps, and GetIconInfo turns the stored pixels back
// into new bitmaps. DrawIcon calls DrawIconEx, which settles handles, default sizes and flags
// before DrawIconOn scales the icon and paints it through Put. A mask byte of 1 marks a pixel
// where the destination shows through or is inverted.
bool ReadBitmap(HBITMAP h, std::vector<uint32_t>& px, int& w, int& ht, int& bpp)
{
    std::shared_ptr<Bitmap> bm = FindAs<Bitmap>(h);
    if (!bm)
        return false;
    PixelBuffer pb;
    PixelsOfBitmap(*bm, pb);
    w = bm->width;
    ht = bm->height;
    bpp = bm->bpp;
    px.resize(static_cast<size_t>(w) * ht);
    // Rows are packed without padding, so pixel (x, y) is at y * w + x whatever the bitmap's own
    // stride.
    for (int y = 0; y < ht; ++y)
        ReadRow(pb, y, 0, w, px.data() + static_cast<size_t>(y) * w);
    return true;
}

HICON Enter(const std::shared_ptr<Icon>& icon)
{
    return reinterpret_cast<HICON>(Insert(icon));
}

} // namespace

HICON CreateIconIndirect(PICONINFO info)
{
    if (!info || (!info->hbmColor && !info->hbmMask)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto icon = std::make_shared<Icon>();
    icon->isIcon = info->fIcon != FALSE;
    std::vector<uint32_t> mask, color;
    int mw = 0, mh = 0, mbpp = 0, cw = 0, ch = 0, cbpp = 0;
    // The icon gets its handle only at the end, so an early return here or below just drops the
    // shared_ptr.
    if (info->hbmMask && !ReadBitmap(info->hbmMask, mask, mw, mh, mbpp))
        return nullptr;
    if (info->hbmColor) {
        if (!ReadBitmap(info->hbmColor, color, cw, ch, cbpp))
            return nullptr;
        // The mask may be larger than the colour bitmap, since it is indexed with its own width
        // mw, but a smaller one would be read out of range.
        if (info->hbmMask && (mw < cw || mh < ch)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
    } else {
        // A mask without a colour bitmap holds two images stacked: the AND mask on top and the XOR
        // image below. A 32x64 mask gives a 32x32 icon whose image is pixels 1024 to 2047.
        if (mh < 2) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        icon->mono = true;
        cw = mw;
        ch = mh / 2;
        color.assign(mask.begin() + static_cast<ptrdiff_t>(cw) * ch,
                     mask.begin() + static_cast<ptrdiff_t>(cw) * ch * 2);
        cbpp = 1;
    }
    icon->width = cw;
    icon->height = ch;
    // A 32-bit image whose top bytes are all zero is treated as having no alpha; taken literally
    // it would be wholly invisible.
    icon->hasAlpha =
        cbpp == 32 && std::any_of(color.begin(), color.end(), [](uint32_t v) { return (v >> 24) != 0; });
    icon->color = QImage(cw, ch, QImage::Format_ARGB32);
    icon->mask.assign(static_cast<size_t>(cw) * ch, 0);
    for (int y = 0; y < ch; ++y) {
        auto* line = reinterpret_cast<uint32_t*>(icon->color.scanLine(y));
        for (int x = 0; x < cw; ++x) {
            const uint32_t c = color[static_cast<size_t>(y) * cw + x];
            line[x] = icon->hasAlpha ? c : (0xFF000000u | (c & 0xFFFFFF));
            // Any colour but black in the mask means transparent. With no mask, alpha decides: 127
            // is transparent, 128 is not, and an image without alpha is solid throughout.
            const bool transparent = !mask.empty() ? (mask[static_cast<size_t>(y) * mw + x] & 0xFFFFFF) != 0
                                                   : (icon->hasAlpha && (c >> 24) < 128);
            icon->mask[static_cast<size_t>(y) * cw + x] = transparent ? 1 : 0;
        }
    }
    // An icon's hotspot is its centre, (16, 16) for 32x32, and the caller's values count only for
    // cursors.
    icon->hotspot = icon->isIcon
                        ? POINT{cw / 2, ch / 2}
                        : POINT{static_cast<LONG>(info->xHotspot), static_cast<LONG>(info->yHotspot)};
    return Enter(icon);
}

HICON CreateIcon(HINSTANCE, int width, int height, BYTE planes, BYTE bitsPixel, const BYTE* andBits,
                 const BYTE* xorBits)
{
    const int bpp = planes * bitsPixel;
    if (width <= 0 || height <= 0 || !andBits || !xorBits) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (bpp != 1 && bpp != 32) {
        NotImplemented("CreateIcon with colour bits other than 1 or 32 bits per pixel");
        return nullptr;
    }
    HBITMAP mask = CreateBitmap(width, height, 1, 1, andBits);
    HBITMAP color = CreateBitmap(width, height, 1, static_cast<UINT>(bpp), xorBits);
    ICONINFO ii{TRUE, 0, 0, mask, color};
    HICON icon = (mask && color) ? CreateIconIndirect(&ii) : nullptr;
    // Both bitmaps can go now, because CreateIconIndirect has copied their pixels. This also
    // cleans up when only one of them was created.
    DeleteObject(mask);
    DeleteObject(color);
    return icon;
}

// Fills info only once everything has succeeded. The caller owns the returned bitmaps and has to
// delete them.
BOOL GetIconInfo(HICON hicon, PICONINFO info)
{
    std::shared_ptr<Icon> icon = FindAs<Icon>(hicon);
    if (!icon || !info) {
        if (icon)
            SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const int w = icon->width, h = icon->height;
    // A monochrome icon is returned as one double-height mask and a null hbmColor, the layout that
    // CreateIconIndirect splits.
    const int maskHeight = icon->mono ? h * 2 : h;
    HBITMAP mask = CreateBitmap(w, maskHeight, 1, 1, nullptr);
    std::shared_ptr<Bitmap> m = FindAs<Bitmap>(mask);
    if (!m)
        return FALSE;
    PixelBuffer mpb;
    PixelsOfBitmap(*m, mpb);
    ColorMatcher mm(mpb.colors, mpb.numColors);
    std::vector<uint32_t> row(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
        // Transparent pixels are written white and the others black, so CreateIconIndirect reads
        // back the same mask.
        for (int x = 0; x < w; ++x)
            row[static_cast<size_t>(x)] = icon->mask[static_cast<size_t>(y) * w + x] ? 0xFFFFFF : 0;
        WriteRow(mpb, y, 0, w, row.data(), nullptr, &mm);
    }
    HBITMAP color = nullptr;
    if (icon->mono) {
        for (int y = 0; y < h; ++y) {
            const auto* line = reinterpret_cast<const uint32_t*>(icon->color.constScanLine(y));
            for (int x = 0; x < w; ++x)
                row[static_cast<size_t>(x)] = line[x] & 0xFFFFFF;
            // The XOR image goes below the AND mask: for a 32-pixel-high icon, into rows 32 to 63.
            WriteRow(mpb, h + y, 0, w, row.data(), nullptr, &mm);
        }
    } else {
        color = CreateBitmap(w, h, 1, 32, nullptr);
        std::shared_ptr<Bitmap> c = FindAs<Bitmap>(color);
        if (!c) {
            DeleteObject(mask);
            return FALSE;
        }
        for (int y = 0; y < h; ++y) {
            const auto* line = reinterpret_cast<const uint32_t*>(icon->color.constScanLine(y));
            auto* out = reinterpret_cast<uint32_t*>(c->bits + y * c->stride);
            // The top byte is cleared for an icon without alpha, so building an icon from this
            // bitmap again finds no alpha either.
            for (int x = 0; x < w; ++x)
                out[x] = icon->hasAlpha ? line[x] : (line[x] & 0xFFFFFF);
        }
    }
    info->fIcon = icon->isIcon ? TRUE : FALSE;
    info->xHotspot = static_cast<DWORD>(icon->hotspot.x);
    info->yHotspot = static_cast<DWORD>(icon->hotspot.y);
    info->hbmMask = mask;
    info->hbmColor = color;
    return TRUE;
}

HICON CopyIcon(HICON hicon)
{
    std::shared_ptr<Icon> icon = FindAs<Icon>(hicon);
    if (!icon)
        return nullptr;
    auto copy = std::make_shared<Icon>();
    copy->isIcon = icon->isIcon;
    copy->hotspot = icon->hotspot;
    copy->width = icon->width;
    copy->height = icon->height;
    copy->hasAlpha = icon->hasAlpha;
    copy->mono = icon->mono;
    // QImage::copy makes a separate pixel buffer, so the copy doesn't depend on the source icon,
    // which may be destroyed.
    copy->color = icon->color.copy();
    copy->mask = icon->mask;
    return Enter(copy);
}

BOOL DestroyIcon(HICON hicon)
{
    // Checks the kind of object first, so that this call doesn't remove a handle that isn't an
    // icon's.
    if (!FindAs<Icon>(hicon))
        return FALSE;
    return Remove(hicon) ? TRUE : FALSE;
}

namespace lw::gdi
{

// Takes position and size in logical units. A width or height of zero or less means the icon's own
// size.
bool DrawIconOn(DC& dc, int x, int y, const Icon& icon, int w, int h, UINT flags)
{
    if (w <= 0)
        w = icon.width;
    if (h <= 0)
        h = icon.height;
    const Mapping m(dc.s);
    const POINT p = m.ToDevice(POINT{x, y});
    // The height is made positive and at least 1, so a mapping that flips the y axis still gives a
    // usable rectangle. With h = 32, m.ve.cy = -3 and m.we.cy = 2, it is 48.
    const QRect area(p.x, p.y, m.LengthX(w),
                     std::max(1, std::abs(RoundDiv(static_cast<int64_t>(h) * m.ve.cy, m.we.cy))));
    QImage color = icon.color;
    std::vector<uint8_t> mask = icon.mask;
    if (area.width() != icon.width || area.height() != icon.height) {
        color = icon.color.scaled(area.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        std::vector<uint8_t> scaled(static_cast<size_t>(area.width()) * area.height());
        // The mask is scaled by picking the nearest lower source pixel, since smoothing would give
        // values between 0 and 1. Going from 32 to 48 columns, column 47 reads 47 * 32 / 48 = 31.
        for (int yy = 0; yy < area.height(); ++yy)
            for (int xx = 0; xx < area.width(); ++xx)
                scaled[static_cast<size_t>(yy) * area.width() + xx] =
                    icon.mask[static_cast<size_t>(yy * icon.height / area.height()) * icon.width +
                              xx * icon.width / area.width()];
        mask.swap(scaled);
    }
    const bool useMask = flags & DI_MASK, useImage = flags & DI_IMAGE;
    // An icon with alpha is drawn in one pass from its premultiplied image, and the mask bytes are
    // not consulted.
    if (icon.hasAlpha && useImage) {
        const QImage pm = color.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        return Put(
            dc, QRegion(area),
            [&](int yy, int x0, int n, uint32_t* out) {
                const auto* line = reinterpret_cast<const uint32_t*>(pm.constScanLine(yy - area.top()));
                for (int i = 0; i < n; ++i) {
                    // Put asks for device coordinates, so the area's corner is subtracted to index
                    // the image.
                    const uint32_t v = line[x0 + i - area.left()];
                    out[i] = useMask ? v : (0xFF000000u | (v & 0xFFFFFF));
                }
            },
            R2_COPYPEN);
    }
    auto maskAt = [&](int yy, int xx) {
        return mask[static_cast<size_t>(yy - area.top()) * area.width() + (xx - area.left())];
    };
    auto colorAt = [&](int yy, int xx) {
        return reinterpret_cast<const uint32_t*>(color.constScanLine(yy - area.top()))[xx - area.left()] &
               0xFFFFFF;
    };
    if (useMask && !useImage)
        return Put(
            dc, QRegion(area),
            [&](int yy, int x0, int n, uint32_t* out) {
                for (int i = 0; i < n; ++i)
                    out[i] = maskAt(yy, x0 + i) ? 0u : 0xFF000000u;
            },
            R2_COPYPEN);
    if (!useMask)
        return Put(
            dc, QRegion(area),
            [&](int yy, int x0, int n, uint32_t* out) {
                for (int i = 0; i < n; ++i)
                    out[i] = 0xFF000000u | colorAt(yy, x0 + i);
            },
            R2_COPYPEN);
    // AND with the mask, then XOR with the colour.
    bool ok = Put(
        dc, QRegion(area),
        [&](int yy, int x0, int n, uint32_t* out) {
            // The first pass paints the solid pixels and emits 0 where the mask is set.
            for (int i = 0; i < n; ++i)
                out[i] = maskAt(yy, x0 + i) ? 0u : (0xFF000000u | colorAt(yy, x0 + i));
        },
        R2_COPYPEN);
    // The second pass handles only masked pixels with a colour other than black: white (0xFFFFFF)
    // inverts the destination, while black leaves it as it is. It is skipped if the first pass
    // failed.
    return ok && Put(
                     dc, QRegion(area),
                     [&](int yy, int x0, int n, uint32_t* out) {
                         for (int i = 0; i < n; ++i) {
                             const uint32_t c = colorAt(yy, x0 + i);
                             out[i] = (maskAt(yy, x0 + i) && c) ? (0xFF000000u | c) : 0u;
                         }
                     },
                     R2_XORPEN);
}

} // namespace lw::gdi

BOOL DrawIconEx(HDC hdc, int x, int y, HICON hicon, int width, int height, UINT, HBRUSH flickerFreeBrush,
                UINT flags)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    std::shared_ptr<Icon> icon = FindAs<Icon>(hicon);
    if (!dc || !icon)
        return FALSE;
    // With DI_DEFAULTSIZE a zero size becomes 32; without it, zero is passed on and DrawIconOn
    // uses the icon's own size.
    if ((flags & DI_DEFAULTSIZE) && width == 0)
        width = 32;
    if ((flags & DI_DEFAULTSIZE) && height == 0)
        height = 32;
    // DI_NORMAL is DI_MASK and DI_IMAGE together. Only flags with neither bit get both, so a
    // request for one alone is kept.
    if (!(flags & DI_NORMAL))
        flags |= DI_NORMAL;
    if (flickerFreeBrush) {
        // Zero sizes are replaced here just as DrawIconOn does, so the background covers the same
        // logical rectangle as the icon.
        const RECT r{x, y, x + (width ? width : icon->width), y + (height ? height : icon->height)};
        FillRect(hdc, &r, flickerFreeBrush);
    }
    return DrawIconOn(*dc, x, y, *icon, width, height, flags);
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon)
{
    // Zero sizes with DI_DEFAULTSIZE draw at 32 by 32 logical units, whatever the icon's real
    // size.
    return DrawIconEx(hdc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_COMPAT | DI_DEFAULTSIZE);
}
