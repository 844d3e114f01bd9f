// PNG files of raw pixel rows, for pictures that people look at.

#include "gdi/dib.h"

#include "win32/error.h"

#include <QtGui/QImage>

// Saves caller-owned pixels as a PNG file through a QImage that wraps them without copying. Rows
// are read from the top down.
BOOL SavePixelsPng(const char* path, const BYTE* pixels, LONG width, LONG height, LONG stride, WORD bitCount)
{
    const LONG rowBytes = width * (bitCount / 8);
    if (!path || !*path || !pixels || width <= 0 || height <= 0 || (bitCount != 24 && bitCount != 32) ||
        stride < rowBytes) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // RGB32 ignores each pixel's fourth byte, so 32-bit input saves as opaque whatever that byte
    // holds.
    const QImage view(pixels, width, height, stride,
                      bitCount == 32 ? QImage::Format_RGB32 : QImage::Format_BGR888);
    if (!view.save(QString::fromUtf8(path), "PNG")) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    return TRUE;
}
