#pragma once
// A view's rendering as a 24-bit bottom-up DIB (blue, green, red; rows padded to 4 bytes), the form
// bitmap files, film frames and the window snapshot take it in. One renderer serves all frames of a
// film: its DC and picture are made once.
//
// THREAD-SAFETY: GUI thread.

#include "LumcoreExport.h"

#include "gdi/CDC.h"
#include "gdi/CGdiObject.h"
#include "gdi/types.h"

#include <cstddef>

namespace lw
{

class IViewPicture;

class LUMCORE_API CViewRenderer
{
  public:
    CViewRenderer() = default;
    ~CViewRenderer();
    CViewRenderer(const CViewRenderer&) = delete;
    CViewRenderer& operator=(const CViewRenderer&) = delete;

    // A picture of the view's size; false when the view shows nothing or it cannot be made.
    // whole: the picture of bitmaps and snapshots (IViewPicture::WholePictureSize), else the
    // client area.
    bool Begin(IViewPicture* view, bool whole = false);
    // Draws the view into the picture (cleared first).
    void Render();

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    size_t Stride() const { return (static_cast<size_t>(m_width) * 3 + 3) & ~size_t(3); }
    size_t ImageSize() const { return Stride() * static_cast<size_t>(m_height); }
    // The rows, the picture's bottom row first.
    const BYTE* Bits() const { return m_bits; }
    // The 40-byte header of the picture (24 bits, BI_RGB, positive height, the image size).
    BITMAPINFOHEADER Header() const;

  private:
    bool m_bWhole = false;
    IViewPicture* m_view = nullptr;
    CDC m_dc;
    CBitmap m_bitmap;
    CBitmap* m_old = nullptr;
    BYTE* m_bits = nullptr;
    int m_width = 0, m_height = 0;
};

} // namespace lw
