#pragma once
// FOR THE PLATFORM'S WINDOW LAYER ONLY (and the drawing layer's own tests): the seam between the
// drawing layer and Qt. The system's code never includes this header; it shows Qt types.

#include "gdi/export.h"
#include "gdi/types.h"

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtGui/QRegion>

#include <memory>

class QPainter;
class QPaintDevice;

namespace lw
{

// A DC drawing through a painter that the caller keeps active while the DC lives (a widget's
// paintEvent: make it, hand it to WM_PAINT, DeleteDC it before the painter ends). The painter's
// transform and clip at this call are the DC's device frame and outer clip; its state is restored
// after each call. Raster operations that read the destination go through the painter's raster
// composition modes; those it has no mode for fail with ERROR_CALL_NOT_IMPLEMENTED. Reading
// pixels back works when the painter's device is a QImage.
QZGDI_API HDC CreateDCOnPainter(QPainter* painter, HWND window = nullptr);
// A DC that opens its own painter on the device for each call (a QImage, a QPixmap, or a widget
// while it paints).
QZGDI_API HDC CreateDCOnPaintDevice(QPaintDevice* device, HWND window = nullptr);
// A DC with GDI's exact pixel rules on an image (Format_RGB32, Format_ARGB32 or
// Format_ARGB32_Premultiplied, top row first) that the caller keeps alive and unshared while the
// DC lives: a window's backing store. Pixels written get an alpha of 255.
QZGDI_API HDC CreateDCOnImage(QImage* image, HWND window = nullptr);
// The region the window layer allows the DC to draw in (device coordinates; the update region of
// a paint), combined with every clip the DC's user selects; an empty region removes the limit.
QZGDI_API BOOL SetDCSystemClip(HDC hdc, const QRegion& region);
// A region handle's area as a Qt region, and back; FALSE for a handle that is no region.
QZGDI_API BOOL RegionOfHandle(HRGN region, QRegion* out);
QZGDI_API BOOL SetRegionOfHandle(HRGN region, const QRegion& area);
// The size that GetDeviceCaps reports for HORZRES and VERTRES (the screen's for a screen DC).
QZGDI_API BOOL SetDCDeviceSize(HDC hdc, int width, int height);

// Where a printer DC's pages go (a QPrinter, a print preview, a test's list of pictures). Called on
// the DC's thread from StartDoc, EndPage, EndDoc and AbortDoc; a false answer fails that call.
class QZGDI_API PageSink
{
  public:
    virtual ~PageSink();
    // output: the file named by the document's DOCINFO, or null.
    virtual bool BeginDocument(const char* name, const char* output) = 0;
    // The printable area's picture, Format_RGB32, at the DC's resolution.
    virtual bool AddPage(const QImage& page) = 0;
    virtual bool EndDocument() = 0;
    virtual void AbortDocument() = 0;
};
// A printer's page in its device pixels: the sheet, the printable area within it (the DC's origin
// and size) and the dots per inch.
struct PrinterPage {
    QSize paper;
    QRect printable;
    int dpiX = 300;
    int dpiY = 300;
};
// A printer DC over the sink: GetDeviceCaps answers the page (TECHNOLOGY DT_RASPRINTER, HORZRES,
// VERTRES, PHYSICALWIDTH, PHYSICALOFFSETX, LOGPIXELSX ...) and the metric mapping modes use its
// resolution. Null with ERROR_INVALID_PARAMETER for an empty printable area or a null sink.
QZGDI_API HDC CreatePrinterDC(const PrinterPage& page, std::shared_ptr<PageSink> sink);
// Whether the DC is a printer DC.
QZGDI_API bool IsPrinterDC(HDC hdc);
// The page being drawn (a copy); a null image for other DCs.
QZGDI_API QImage PrinterPageImage(HDC hdc);

// The pixels of a bitmap as a QImage over its own memory, without a copy where Qt has the format:
// 32 bits as Format_RGB32 (the fourth byte as GDI keeps it, mostly 0), 24 bits as Format_BGR888,
// 16 bits as Format_RGB555 / Format_RGB16, 8 bits as Format_Indexed8 with the colour table,
// 1 bit as Format_Mono. A bottom-up DIB's QImage shows it upside down (bottomUp is set: draw it
// mirrored). 4-bit bitmaps come as a converted copy (copy is set). The image is valid while the
// bitmap lives and must not be kept beyond; a null image for a bad handle.
struct BitmapImage {
    QImage image;
    bool bottomUp = false;
    bool copy = false;
};
QZGDI_API BitmapImage ImageOfBitmap(HBITMAP bitmap);
// The bitmap's picture, right side up, in Format_ARGB32 (a copy).
QZGDI_API QImage ImageCopyOfBitmap(HBITMAP bitmap);

// An icon's picture (colour and mask combined into alpha), at its size.
QZGDI_API QImage ImageOfIcon(HICON icon);
QZGDI_API QPixmap PixmapOfIcon(HICON icon);
QZGDI_API QIcon QIconOfIcon(HICON icon);
// A new icon from a picture; alpha becomes the icon's transparency.
QZGDI_API HICON IconFromImage(const QImage& image);

// The Qt font that a GDI font draws with at 96 dots per inch and a 1:1 mapping.
QZGDI_API QFont QFontOfFont(HFONT font);
QZGDI_API QFont QFontOfLogFont(const LOGFONTA& logFont);
// COLORREF 0x00BBGGRR to an opaque colour (palette-index colours as their entry of the default palette).
QZGDI_API QColor QColorOfColorRef(COLORREF color);
QZGDI_API COLORREF ColorRefOfQColor(const QColor& color);

} // namespace lw
