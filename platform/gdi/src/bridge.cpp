// The seam to Qt for the window layer.

#include "gdi/qt_bridge.h"
#include "private.h"

#include <QtGui/QPaintDevice>

using namespace lw::gdi;

// Lets Qt objects and the handle-based drawing layer stand in for each other. The creation
// functions check their input, register a DC through NewDC and store the caller's raw pointer, so
// the painter, device or image must outlive drawing on that DC. SetDCSystemClip and
// SetDCDeviceSize then adjust a DC found by its handle. The remaining functions carry bitmaps,
// icons, fonts and colours across, and a bitmap may go out as a view on its own memory.
HDC lw::CreateDCOnPainter(QPainter* painter, HWND window)
{
    if (!painter || !painter->isActive()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::shared_ptr<DC> dc = NewDC(DCType::Painter);
    dc->painter = painter;
    // Transform and clip are recorded as the painter arrives; changing the painter later does not
    // update these copies.
    dc->baseTransform = painter->transform();
    // The flag is separate because an empty clip region, which hides everything, differs from no
    // clipping at all.
    dc->hasBaseClip = painter->hasClipping();
    if (dc->hasBaseClip)
        dc->baseClip = painter->clipRegion();
    dc->window = window;
    return HandleOf<HDC>(*dc);
}

HDC lw::CreateDCOnPaintDevice(QPaintDevice* device, HWND window)
{
    if (!device) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::shared_ptr<DC> dc = NewDC(DCType::Device);
    dc->device = device;
    dc->window = window;
    return HandleOf<HDC>(*dc);
}

HDC lw::CreateDCOnImage(QImage* image, HWND window)
{
    PixelBuffer pb;
    // pb only proves that the image's pixels can be reached; the DC keeps the image pointer
    // instead.
    if (!image || !PixelsOfImage(*image, pb)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::shared_ptr<DC> dc = NewDC(DCType::Image);
    dc->image = image;
    dc->window = window;
    return HandleOf<HDC>(*dc);
}

BOOL lw::SetDCSystemClip(HDC hdc, const QRegion& region)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    if (!dc)
        return FALSE;
    // An empty region turns the system clip off; it does not hide all output.
    dc->hasSystemClip = !region.isEmpty();
    dc->systemClip = region;
    return TRUE;
}

BOOL lw::SetDCDeviceSize(HDC hdc, int width, int height)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    if (!dc)
        return FALSE;
    // GetDeviceCaps prefers this pair while the width is above zero, so a width of 0 turns the
    // override off.
    dc->reportedWidth = width;
    dc->reportedHeight = height;
    return TRUE;
}

lw::BitmapImage lw::ImageOfBitmap(HBITMAP bitmap)
{
    BitmapImage out;
    std::shared_ptr<Bitmap> bm = FindAs<Bitmap>(bitmap);
    if (!bm)
        return out;
    out.bottomUp = !bm->topDown;
    QImage::Format format = QImage::Format_Invalid;
    switch (bm->bpp) {
    case 32:
        format = QImage::Format_RGB32;
        break;
    case 24:
        format = QImage::Format_BGR888;
        break;
    case 16:
        format = bm->masks[1] == 0x07E0 ? QImage::Format_RGB16 : QImage::Format_RGB555;
        break;
    case 8:
        format = QImage::Format_Indexed8;
        break;
    case 1:
        format = QImage::Format_Mono;
        break;
    default:
        break;
    }
    if (format == QImage::Format_Invalid) {
        out.image = ImageCopyOfBitmap(bitmap);
        out.bottomUp = false;
        out.copy = true;
        return out;
    }
    // This QImage constructor wraps the memory without copying, so the bitmap must outlive the
    // view. Rows stay in memory order, and the caller has to heed bottomUp.
    out.image = QImage(bm->bits, bm->width, bm->height, bm->stride, format);
    // Pixels of these depths are indices, meaningless without a table. The table is a copy, so
    // later changes to the bitmap's colours do not reach it.
    if (bm->bpp <= 8) {
        QList<QRgb> table;
        for (const RGBQUAD& q : bm->colors)
            table << qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
        out.image.setColorTable(table);
    }
    return out;
}

QImage lw::ImageCopyOfBitmap(HBITMAP bitmap)
{
    std::shared_ptr<Bitmap> bm = FindAs<Bitmap>(bitmap);
    if (!bm)
        return QImage();
    PixelBuffer pb;
    PixelsOfBitmap(*bm, pb);
    QImage img(bm->width, bm->height, QImage::Format_ARGB32);
    for (int y = 0; y < bm->height; ++y) {
        auto* line = reinterpret_cast<uint32_t*>(img.scanLine(y));
        ReadRow(pb, y, 0, bm->width, line);
        // ARGB32 takes the top byte as alpha; setting it makes the pixel opaque, as 0x00123456
        // becomes 0xFF123456.
        for (int x = 0; x < bm->width; ++x)
            line[x] |= 0xFF000000u;
    }
    return img;
}

QImage lw::ImageOfIcon(HICON hicon)
{
    std::shared_ptr<Icon> icon = FindAs<Icon>(hicon);
    if (!icon)
        return QImage();
    QImage img = icon->color.copy();
    // Without alpha the mask decides: a nonzero entry makes its pixel fully transparent. The mask
    // is indexed by the icon's width, so the colour image must have the same size.
    if (!icon->hasAlpha)
        for (int y = 0; y < img.height(); ++y) {
            auto* line = reinterpret_cast<uint32_t*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                if (icon->mask[static_cast<size_t>(y) * icon->width + x])
                    line[x] = 0;
        }
    return img;
}

QPixmap lw::PixmapOfIcon(HICON icon)
{
    return QPixmap::fromImage(ImageOfIcon(icon));
}

QIcon lw::QIconOfIcon(HICON icon)
{
    return QIcon(PixmapOfIcon(icon));
}

HICON lw::IconFromImage(const QImage& image)
{
    if (image.isNull()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto icon = std::make_shared<Icon>();
    icon->color = image.convertToFormat(QImage::Format_ARGB32);
    icon->width = image.width();
    icon->height = image.height();
    // With this set, ImageOfIcon keeps the alpha values as they are and ignores the mask.
    icon->hasAlpha = true;
    icon->hotspot = POINT{icon->width / 2, icon->height / 2};
    icon->mask.resize(static_cast<size_t>(icon->width) * icon->height);
    for (int y = 0; y < icon->height; ++y) {
        const auto* line = reinterpret_cast<const uint32_t*>(icon->color.constScanLine(y));
        // The mask is alpha cut at the middle: 127 gives 1 (transparent), 128 gives 0.
        for (int x = 0; x < icon->width; ++x)
            icon->mask[static_cast<size_t>(y) * icon->width + x] = (line[x] >> 24) < 128 ? 1 : 0;
    }
    return reinterpret_cast<HICON>(Insert(icon));
}

QFont lw::QFontOfFont(HFONT font)
{
    std::shared_ptr<Font> f = FindAs<Font>(font);
    return f ? QtFontOf(f->lf, 1.0) : QFont();
}

QFont lw::QFontOfLogFont(const LOGFONTA& logFont)
{
    return QtFontOf(logFont, 1.0);
}

QColor lw::QColorOfColorRef(COLORREF color)
{
    // A high byte of 1 marks a palette index in the low 16 bits: 0x01000005 means entry 5. The
    // system palette is used here, while ColorOf asks the DC's own.
    if ((color >> 24) == 1) {
        PALETTEENTRY e[20];
        GetSystemPaletteEntries(nullptr, 0, 20, e);
        const size_t i = color & 0xFFFF;
        if (i < 20)
            return QColor(e[i].peRed, e[i].peGreen, e[i].peBlue);
        return QColor(0, 0, 0);
    }
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

COLORREF lw::ColorRefOfQColor(const QColor& color)
{
    return RGB(static_cast<BYTE>(color.red()), static_cast<BYTE>(color.green()),
               static_cast<BYTE>(color.blue()));
}
