// Rendering a view into a 24-bit DIB section.

#include "ViewRender.h"

#include "ViewPicture.h"

#include "gdi/bitmap.h"

#include <cstring>

namespace lw
{

// Draws a view into memory. Begin sizes a DIB section from the view and selects it into a memory
// DC; Render then clears the pixels and has the view paint through that DC, so the result can be
// read straight from m_bits. Begin must have returned true before Render is called.
CViewRenderer::~CViewRenderer()
{
    if (m_old)
        m_dc.SelectObject(m_old);
    m_dc.DeleteDC();
}

bool CViewRenderer::Begin(IViewPicture* view, bool whole)
{
    m_view = view;
    m_bWhole = whole;
    if (!view)
        return false;
    const SIZE size = whole ? view->WholePictureSize() : view->PictureSize();
    if (size.cx <= 0 || size.cy <= 0)
        return false;
    m_width = size.cx;
    m_height = size.cy;
    BITMAPINFO bi{};
    bi.bmiHeader = Header();
    void* bits = nullptr;
    HBITMAP hbm = ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!hbm || !bits)
        return false;
    m_bitmap.Attach(hbm);
    m_bits = static_cast<BYTE*>(bits);
    if (!m_dc.CreateCompatibleDC(nullptr))
        return false;
    // The previous bitmap is kept for the destructor, which selects it back first: GDI does not
    // delete a bitmap that is still selected into a DC.
    m_old = m_dc.SelectObject(&m_bitmap);
    return true;
}

void CViewRenderer::Render()
{
    if (!m_bits || !m_view)
        return;
    std::memset(m_bits, 0, ImageSize());
    if (m_bWhole)
        m_view->DrawWholePicture(&m_dc);
    else
        m_view->DrawPicture(&m_dc);
}

BITMAPINFOHEADER CViewRenderer::Header() const
{
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = m_width;
    h.biHeight = m_height;
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(ImageSize());
    return h;
}

} // namespace lw
