// The 2-D image port: layout, zoom, frame sizing, bitmap, positions, new data, point mapping and
// drawing (the colour-scheme path and the copy to the view).

#include "View2DPort.h"
#include "BufferHold.h"
#include "ViewMessages.h"

#include "DocBlock.h"
#include "LumwiseView.h"

#include "gdi/bitmap.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CPaintDC.h"
#include "win32/threadpool.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{

// The virtual screen, which frame sizes are kept inside.
CRect VirtualScreen()
{
    // A metric that comes back as zero or less is replaced by 4096, so the limit never collapses
    // to an empty rectangle. The callers here use just the width and height; the origin is left at
    // 0.
    const int w = ::GetSystemMetrics(SM_CXVIRTUALSCREEN), h = ::GetSystemMetrics(SM_CYVIRTUALSCREEN);
    return CRect(0, 0, w > 0 ? w : 4096, h > 0 ? h : 4096);
}

} // namespace

// Without a view or a document the port stops after setting its mode and has no layout or bitmap.
// Otherwise the first layout runs here, through OnResizeDoc.
CView2DPort::CView2DPort(CLumwiseView* view, int docIndex) : CViewPort(view, docIndex), m_panel(this)
{
    m_nMode = vpm2DImage;
    if (!m_pView || !m_pDoc)
        return;
    // Synchronising is switched off for the first layout, because OnResizeDoc ends in SetZoom,
    // which sets the positions of both picture axes again. The view's own setting is put back
    // afterwards.
    const int sync = m_pView->m_nSynchronize;
    m_pView->m_nSynchronize = 0;
    m_pView->GetClientRect(&m_client);
    OnResizeDoc();
    m_pView->m_nSynchronize = sync;
}

// The port owns both the panel window and the bitmap, so both are released here. Each may be
// missing if it was not created.
CView2DPort::~CView2DPort()
{
    if (m_panel.m_hWnd)
        m_panel.DestroyWindow();
    if (m_hDib)
        DestroyDIB(m_hDib);
}

// The strips are the margins the scales take from the client area: the horizontal scale costs
// height and the vertical one costs width. A hidden scale leaves its strip at 0. A view without a
// window yet is measured on a memory DC.
void CView2DPort::MeasureStrips()
{
    CLumwiseView* v = m_pView;
    m_nTopStrip = 0;
    m_nLeftStrip = 0;
    if (!v->m_nHorAxis && !v->m_nVerAxis)
        return;
    CSize extent;
    if (v->m_hWnd) {
        CClientDC dc(v);
        extent = CAxis::GetExtent(&dc, 1, 1.0);
    } else {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        extent = CAxis::GetExtent(&dc, 1, 1.0);
    }
    m_nTopStrip = v->m_nHorAxis ? int(extent.cy) : 0;
    m_nLeftStrip = v->m_nVerAxis ? int(extent.cx) : 0;
}

// The picture's columns run along the axis in entry 2 of the order and its rows along entry 3.
// Clamping to 0..5 keeps the result usable as an index into the six-element axis arrays.
int CView2DPort::XAxis() const
{
    return std::clamp(m_pView->m_aAxisOrder[2], 0, 5);
}

int CView2DPort::YAxis() const
{
    return std::clamp(m_pView->m_aAxisOrder[3], 0, 5);
}

bool CView2DPort::HasSchemes() const
{
    return m_pDoc && m_pDoc->m_pColorSchemes;
}

// Replaces the bitmap without keeping its contents. Sizes are raised to at least 1, and m_hDib may
// be null afterwards, which the users of the bitmap test for.
void CView2DPort::MakeDib(int width, int height)
{
    if (m_hDib)
        DestroyDIB(m_hDib);
    // The scheme path in DrawPicture writes three bytes per pixel, so schemes force 24 bits even
    // when the view's depth is 8. Without schemes, depths other than 8 also become 24.
    const WORD bits = HasSchemes() ? 24 : static_cast<WORD>(m_pView->m_nColorDepth == 8 ? 8 : 24);
    m_hDib = CreateDIB(std::max(width, 1), std::max(height, 1), bits);
    if (m_hDib && m_pView->m_pPalette)
        DibSetPalette(m_hDib, m_pView->m_pPalette);
}

// --- Panel ---

void CView2DPort::UpdatePanel()
{
    m_panel.Reload();
}

BOOL CView2DPort::SetShowCursor(BOOL show)
{
    return m_panel.ShowCursorSwitch(show);
}

BOOL CView2DPort::SetUpdatePosition(BOOL update)
{
    return m_panel.UpdatePositionSwitch(update);
}

// Only axes 2 to 5 have a cursor position; 0 and 1 are refused in the same way as numbers out of
// range.
HRESULT CView2DPort::GetCursorPosition(int axis, double* position)
{
    if (!position)
        return E_POINTER;
    if (axis < 2 || axis > 5)
        return E_POINTER;
    *position = m_pView->m_current[axis];
    return S_OK;
}
HRESULT CView2DPort::SetCursorPosition(int axis, double position, CString* message)
{
    if (axis < 2 || axis > 5)
        return E_POINTER;
    const int size = m_pDoc->m_aSize[axis];
    // Written as a negated test so that NaN is refused too, before the cast to int below. With
    // size 10, 9 is accepted and 9.5 is not.
    if (!(position >= 0) || position > size - 1) {
        if (message)
            message->Format("Invalid value. Valid values are between %g and %g with an increment of %g ", 0.0,
                            double(size - 1), 1.0);
        return E_FAIL;
    }
    // The cast drops the fraction, so 3.7 selects index 3.
    SetPosition(axis, static_cast<int>(position), TRUE, m_nDocIndex);
    return S_OK;
}
CWnd* CView2DPort::CreatePanel(CWnd* parent)
{
    // The window is created on the first call only, and later calls return the same panel whatever
    // parent they pass. If creation fails the result is null and the next call tries again.
    if (!m_panel.m_hWnd && m_panel.Create(parent))
        m_panel.SetDlgCtrlID(400);
    return m_panel.m_hWnd ? &m_panel : nullptr;
}

// --- Bitmap ---

void CView2DPort::OnResizeDoc()
{
    // Rebuilds everything that depends on the document's size or the axis order. Positions are
    // clipped to the new sizes first, since the layout centres on them, but not when the document
    // has a related one.
    if (!m_pDoc->HasRelatedFLDoc())
        m_pView->m_current.Clip(m_pDoc->m_aSize, 0);
    const int nx = std::max(m_pDoc->m_aSize[XAxis()], 1), ny = std::max(m_pDoc->m_aSize[YAxis()], 1);
    // UpdateLayout writes the steps of the two picture axes only, so a step left from an earlier
    // axis order would otherwise survive.
    std::fill(m_aStep, m_aStep + 6, 0);
    MakeDib(nx, ny);
    UpdateBitmap();
    SetZoom(-1, 0);
    UpdatePanel();
}

// Renders nothing: it only decides whether the document's memory can be handed to GDI as it
// stands, and asks for a repaint. DrawPicture acts on the flag.
void CView2DPort::UpdateBitmap()
{
    const CLumwiseDoc* d = m_pDoc;
    const CDocMap& map = m_pView->m_docMap;
    int depth = m_pView->m_nColorDepth;
    // Four channels of one byte make a 32-bit pixel, so the depth is raised to let the test of
    // channels against depth / 8 succeed.
    if (depth == 24 && d->m_aSize[1] == 4)
        depth = 32;
    // A channel is neutral when black level 0, saturation 255 and gamma 1 leave its bytes
    // unchanged. A channel number outside the map counts as not neutral.
    auto neutral = [&](int c) {
        return c >= 0 && c < map.m_aBlackLevel.GetSize() && map.m_aBlackLevel[c] == 0.0 &&
               map.m_aSaturation[c] == 255.0 && map.m_aGamma[c] == 1.0;
    };
    // The memory must already look like a bitmap: byte samples, columns on axis 2, rows on axis 3,
    // and rows packed end to end. DIB rows are padded to four bytes, so the width must divide by
    // 4; 512 pixels of 3 bytes give 1536, which needs no padding.
    bool direct = XAxis() == 2 && YAxis() == 3 && d->m_pData && !d->m_pBufferOwner &&
                  d->m_aSize[1] == depth / 8 && d->m_nDataType == ptByte && d->m_aSize[2] % 4 == 0 &&
                  d->m_aSize[2] > 16 && d->m_aIncr[3] == d->m_aSize[2] * d->m_aIncr[2] && !HasSchemes();
    if (direct) {
        // One-channel data needs its shown channel neutral. Colour data also needs channels 0, 1
        // and 2 mapped in that order, because a direct copy cannot rearrange them.
        if (depth == 8)
            direct = map.m_nChannel >= 0 && neutral(map.m_nChannel);
        else
            direct = map.m_aRgbChannel.GetSize() >= 3 && map.m_aRgbChannel[0] == 0 &&
                     map.m_aRgbChannel[1] == 1 && map.m_aRgbChannel[2] == 2 && neutral(0) && neutral(1) &&
                     neutral(2);
    }
    m_bDirect = direct;
    m_pView->Invalidate(FALSE);
}

void CView2DPort::SetPalette(CPalette* palette)
{
    if (m_hDib && palette)
        DibSetPalette(m_hDib, palette);
}

int CView2DPort::DeleteCachedData()
{
    return 0;
}

// --- Layout and zoom ---

void CView2DPort::UpdateLayout()
{
    // Places the picture so that the current position lies in the middle of the client area where
    // possible, then chooses the sampling steps and a bitmap to match. It relies on m_dZoom,
    // m_dXFactor and m_client, so SetZoom sets those before calling it.
    const int x = XAxis(), y = YAxis();
    const int nx = std::max(m_pDoc->m_aSize[x], 1), ny = std::max(m_pDoc->m_aSize[y], 1);
    const CIndex& c = m_pView->m_current;
    const double z = m_dZoom, f = m_dXFactor;
    const CRect& cl = m_client;
    m_source.SetRect(0, 0, nx, ny);

    int left = (cl.right - cl.left) / 2 + cl.left - lw::TruncToPixel(c[x] * f * z);
    left = std::min(left, int(cl.left));
    int right = lw::TruncToPixel(nx * f * z + left + 0.5);
    // Closes a gap at the right edge without opening one at the left. With a client of 0..500,
    // 1000 columns at zoom 1 and position 900, left is -650 and right 350; a shift of 150 gives
    // -500..500. A picture narrower than the client stays at its left edge, because the shift is
    // then 0.
    if (right < cl.right) {
        const int shift = std::min(cl.right - right, cl.left - left);
        left += shift;
        right += shift;
    }
    int top = (cl.bottom - cl.top) / 2 + cl.top - lw::TruncToPixel((c[y] + 0.5) * z);
    top = std::min(top, int(cl.top));
    int bottom = lw::TruncToPixel(ny * z + top + 0.5);
    if (bottom < cl.bottom) {
        const int shift = std::min(cl.bottom - bottom, cl.top - top);
        top += shift;
        bottom += shift;
    }
    m_picture.SetRect(left, top, right, bottom);

    const int w = std::max(right - left, 1), h = std::max(bottom - top, 1);
    // A step is the number of samples skipped between two shown ones, so the stride is step + 1.
    // 4000 columns on 1000 pixels give step 3 and a bitmap 1000 wide; 1500 columns give step 0 and
    // are shrunk when copied.
    m_aStep[x] = std::max(nx / w - 1, 0);
    m_aStep[y] = std::max(ny / h - 1, 0);
    const int bw = nx / (m_aStep[x] + 1), bh = ny / (m_aStep[y] + 1);
    BITMAPINFO* bi = m_hDib ? DIBLock(m_hDib) : nullptr;
    // The bitmap is kept while its size still matches, so moving the position does not recreate it
    // each time.
    const bool fits = bi && int(DIBWidth(bi)) == bw && int(DIBHeight(bi)) == bh;
    if (bi)
        DIBUnlock(m_hDib);
    if (!fits)
        MakeDib(bw, bh);
}

// Returns how much wider than high a sample is drawn, as a factor on the column count.
double CView2DPort::AspectFactor(int w, int h, bool automatic) const
{
    const int x = XAxis(), y = YAxis();
    const double nx = std::max(m_pDoc->m_aSize[x], 1), ny = std::max(m_pDoc->m_aSize[y], 1);
    // This factor gives the picture the shape of the area. 512 x 128 samples in 800 x 400 give 128
    // * 800 / (512 * 400) = 0.5, so the picture is 256 x 128, which is 2:1 like the area.
    const double shape = ny * w / (nx * std::max(h, 1));
    const double sx = m_pDoc->m_dScale[x], sy = m_pDoc->m_dScale[y];
    // Calibrated lengths win when both are non-zero and their units compare. Equal lengths over
    // 512 columns and 256 rows give 0.5, which draws a square.
    if (m_pView->m_nIgnoreAspect != 1 && sx != 0 && sy != 0) {
        const CString& ux = m_pDoc->m_strUnit[x];
        const CString& uy = m_pDoc->m_strUnit[y];
        // The ratio of the pixel sizes, the fields being the axes' whole lengths.
        if (CLumwiseDoc::UnitsComparable(ux, uy))
            return std::fabs(sx) * ny / (std::fabs(sy) * nx);
        return shape;
    }
    return automatic && m_pView->m_nIntZoom ? 1.0 : shape;
}

// Code 0 fits the picture to the client area and higher codes enlarge it; a negative code keeps
// the view's present zoom. With automatic sizing the code has no effect on the zoom: the frame is
// fitted to the picture at zoom 1 instead.
double CView2DPort::SetZoom(int code, int flags)
{
    // Resizing the frame below sends size messages before it returns, and these can lead back here
    // through OnSize. Such a nested call returns the current zoom and changes nothing.
    if (m_bZoomBusy)
        return m_dZoom;
    m_bZoomBusy = 1;
    CLumwiseView* v = m_pView;
    const int x = XAxis(), y = YAxis();
    const int nx = std::max(m_pDoc->m_aSize[x], 1), ny = std::max(m_pDoc->m_aSize[y], 1);
    auto measure = [&]() {
        v->GetClientRect(&m_client);
        MeasureStrips();
        m_client.left += m_nLeftStrip;
        m_client.top += m_nTopStrip;
    };
    measure();
    int W = std::max(int(m_client.Width()), 10), H = std::max(int(m_client.Height()), 10);
    CFrameWnd* frame = v->m_hWnd ? v->GetParentFrame() : nullptr;
    const bool automatic = v->m_nWindowSizeFixed == 0 && !(frame && frame->IsZoomed());
    double f = AspectFactor(W, H, automatic);
    // The factor is recomputed from a whole pixel width so that all later mapping agrees with it.
    // 300 columns at 0.334 give 100.2, hence 100 pixels and a factor of 100 / 300.
    const int w1 = std::max(lw::TruncToPixel(nx * f + 0.5), 1);
    f = double(w1) / nx;
    m_dXFactor = f;
    m_autoSize.SetRectEmpty();
    if (automatic) {
        // The scroll bars go before the client area is measured again, as they would take space
        // from it.
        if (v->m_hWnd) {
            v->ShowScrollBar(SB_VERT, FALSE);
            v->ShowScrollBar(SB_HORZ, FALSE);
        }
        const CRect screen = VirtualScreen();
        const int cw = std::min(w1 + m_nLeftStrip, int(screen.Width()));
        const int ch = std::min(ny + m_nTopStrip, int(screen.Height()));
        m_autoSize.SetRect(m_nLeftStrip, m_nTopStrip, cw, ch);
        m_dZoom = 1.0;
        v->m_dZoom = 1.0;
        CRect now;
        v->GetClientRect(&now);
        if (frame && (now.Width() != cw || now.Height() != ch)) {
            CRect window, frameClient;
            frame->GetWindowRect(&window);
            frame->CWnd::GetClientRect(&frameClient);
            CRect viewWindow;
            v->GetWindowRect(&viewWindow);
            // The frame must exceed the wanted client size by its own borders and those around the
            // view's client area. A frame of 640 with client 624 and a view of 624 with client 620
            // need 16 + 4 more pixels.
            const int growX = (window.Width() - frameClient.Width()) + (viewWindow.Width() - now.Width());
            const int growY = (window.Height() - frameClient.Height()) + (viewWindow.Height() - now.Height());
            frame->SetWindowPos(nullptr, 0, 0, cw + growX, ch + growY,
                                SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            // The frame has changed size, so the client rectangle taken at the start is out of
            // date.
            measure();
        }
    } else if (!v->m_nIntZoom) {
        const double fitted = std::min(double(W) / w1, double(H) / ny);
        if (code < 0)
            code = ZoomCodeOfZoom(v->m_dZoom);
        // Each code step adds a fifth of the fitted zoom: code 5 shows the picture at twice the
        // size that just fits.
        v->m_dZoom = code * 0.2 + 1;
        m_dZoom = fitted * v->m_dZoom;
    } else {
        // Levels count whole zooms: 0 is 1:1, 2 is threefold, -2 is one third. 300 pixels in 1000
        // give level 2. Dividing by avail + 1 makes an exact fit count: 1000 pixels in 500 give
        // 1000 / 501 = 1, so level -1 and zoom 1/2.
        auto level = [](int avail, int need) {
            return avail >= need ? avail / need - 1 : -(need / (avail + 1));
        };
        auto zoomOf = [](int k) { return k >= 0 ? double(k + 1) : 1.0 / (1 - k); };
        const int fittedLevel = std::min(level(W, w1), level(H, ny));
        // Turns the view's relative zoom back into a code. At fitted level -2 (one third) and a
        // relative zoom of 3 the absolute zoom is 1, level 0, so the code is 5 * (0 + 2) = 10.
        if (code < 0) {
            const double z0 = zoomOf(fittedLevel) * v->m_dZoom;
            const int l0 = z0 >= 1 ? lw::TruncToPixel(z0 - 1) : 1 - lw::TruncToPixel(1 / z0);
            // A zoom read from outside may be anything: the code stays far inside int's range.
            code =
                static_cast<int>(std::clamp<int64_t>(5 * (int64_t(l0) - fittedLevel), -(1 << 20), 1 << 20));
        }
        // Five codes make one level, so codes 1 to 4 show the same zoom as 0. Code 10 on a fitted
        // level of -2 gives level 0, or 1:1.
        const int shown = fittedLevel + code / 5;
        m_dZoom = zoomOf(shown);
        v->m_dZoom = m_dZoom / zoomOf(fittedLevel);
    }
    UpdateLayout();
    if (!flags) {
        if (v->m_viewPage.m_hWnd) {
            // The message parameters are integers, so the zoom travels as the bit pattern of a
            // float; a plain conversion would lose its fraction. The receiver has to turn the bits
            // back.
            const float shown = static_cast<float>(m_dXFactor * m_dZoom);
            v->m_viewPage.PostMessage(lw::viewpage::kZoom, static_cast<WPARAM>(code),
                                      static_cast<LPARAM>(std::bit_cast<uint32_t>(shown)));
        }
        // With flags of 0 the guard is lifted before the positions are set again, otherwise only
        // after them.
        m_bZoomBusy = 0;
    }
    v->Invalidate(FALSE);
    SetPosition(x, v->m_current[x], TRUE, -1);
    m_panel.OnSetAxisPosition(x, v->m_current[x]);
    SetPosition(y, v->m_current[y], TRUE, -1);
    m_panel.OnSetAxisPosition(y, v->m_current[y]);
    m_bZoomBusy = 0;
    // Unless sizing is automatic, a negative code has been replaced by the one worked out here, so
    // the related port receives that code and not a request to keep its own zoom.
    if (HasRelatedPort())
        v->m_pRelatedPort->SetZoom(code, flags);
    return m_dZoom;
}

// Converts an absolute zoom into a SetZoom code. It fails while the window size is not fixed,
// since the zoom is then tied to the frame.
HRESULT CView2DPort::SetZoomFactor(double factor)
{
    CLumwiseView* v = m_pView;
    if (v->m_nWindowSizeFixed == 0)
        return E_FAIL;
    CRect client;
    v->GetClientRect(&client);
    const int W = std::max(int(client.Width()), 10), H = std::max(int(client.Height()), 10);
    const int nx = std::max(m_pDoc->m_aSize[XAxis()], 1), ny = std::max(m_pDoc->m_aSize[YAxis()], 1);
    double f = AspectFactor(W, H, true);
    f = std::max(f, 0.0001);
    const int w1 = std::max(lw::TruncToPixel(nx * f + 0.5), 1);
    double fitted = std::min(double(W) / w1, double(H) / ny);
    if (!(fitted > 0))
        fitted = 0.001;
    // Inverts the code formula with rounding. A fitted zoom of 0.5 and a factor of 1 give (2 - 1)
    // * 5 = 5. The clamp means that the result is never smaller than the fitted picture.
    const int code = std::clamp(lw::TruncToPixel((factor / fitted - 1) * 5 + 0.5), 0, 100);
    SetZoom(code, 0);
    return S_OK;
}

// Adjusts the rectangle in place while the frame is dragged, and returns the width that suits the
// picture. It returns 0 and leaves the rectangle alone when the size is fixed.
int CView2DPort::OnFrameSizing(UINT side, RECT* rect)
{
    if (!rect || m_pView->m_nWindowSizeFixed != 0)
        return 0;
    const CRect screen = VirtualScreen();
    const int x = XAxis(), y = YAxis();
    const int nx = std::max(m_pDoc->m_aSize[x], 1), ny = std::max(m_pDoc->m_aSize[y], 1);
    const int c = std::min(ny + m_nTopStrip, int(screen.Height()));
    // The edge being dragged is the one that moves, and the opposite edge stays put. Sides 1 and 2
    // leave the height as it is.
    if (side == 3 || side == 4 || side == 5)
        rect->top = rect->bottom - c;
    else if (side == 6 || side == 7 || side == 8)
        rect->bottom = rect->top + c;
    // Uses the height just set above, so the height has to be settled before the width.
    const double f =
        AspectFactor(rect->right - rect->left - m_nLeftStrip, rect->bottom - rect->top - m_nTopStrip, true);
    const int width = std::min(m_nLeftStrip + lw::TruncToPixel(nx * f + 0.5), int(screen.Width()));
    if (side == 1 || side == 4 || side == 7)
        rect->left = rect->right - width;
    else if (side == 2 || side == 5 || side == 8)
        rect->right = rect->left + width;
    return width;
}

void CView2DPort::OnSize(UINT, int cx, int cy)
{
    m_client.right = cx;
    m_client.bottom = cy;
    SetZoom(-1, 0);
    UpdatePanel();
}

// New labels can change the strips, which SetZoom measures again before it lays out the picture.
void CView2DPort::OnLabelsChanged()
{
    SetZoom(-1, 0);
    UpdatePanel();
}

void CView2DPort::SetForceIntegralZoomFactor(BOOL force)
{
    m_pView->m_nIntZoom = force;
    // Code -1 carries the present zoom into the new mode, where it may land on the nearest lower
    // whole level.
    SetZoom(-1, 0);
    m_pView->InvalidateRect(nullptr, FALSE);
    if (m_panel.m_hWnd)
        m_panel.CheckDlgButton(1211, force ? BST_CHECKED : BST_UNCHECKED);
}

// The array must hold six entries. They are copied straight into the view, and the bitmap and
// layout are then rebuilt, as the picture's axes may have changed.
void CView2DPort::SetAxisOrder(const int* order)
{
    std::copy(order, order + 6, m_pView->m_aAxisOrder);
    OnResizeDoc();
}

void CView2DPort::SetAxisOrderIndex(int number)
{
    int order[6];
    m_pView->GetAxisOrder(order);
    IndexToAxisOrder(order, m_pDoc->m_nDims, 2, number);
    m_pView->SetAxisOrder(order);
    OnResizeDoc();
}

// --- Positions and new data ---

void CView2DPort::SetPosition(int axis, int value, BOOL synchronise, int docIndex)
{
    // Nothing is redrawn when SetCurrent reports false.
    if (!m_pView->SetCurrent(axis, value, synchronise, docIndex))
        return;
    // A move along a picture axis can shift the whole picture, so the layout is redone and the
    // full client area repainted. Other axes only change which plane is shown, and the layout
    // stands.
    if (axis == XAxis() || axis == YAxis()) {
        UpdateLayout();
        m_pView->InvalidateRect(nullptr, FALSE);
    } else {
        // The right edge of 32000 simply lies beyond the window. With more than four dimensions
        // the area starts at 0 and so takes in the top strip as well.
        const CRect r(m_nLeftStrip, m_pDoc->m_nDims > 4 ? 0 : m_nTopStrip, 32000, m_picture.bottom);
        m_pView->InvalidateRect(&r, FALSE);
    }
    m_panel.OnSetAxisPosition(axis, value);
}

// Takes in a range of new data: records it for the main or the related document, moves the
// position along when live, and invalidates what the range covers.
void CView2DPort::OnInvalidate(CIndexRange& range)
{
    if (m_nDocIndex < 0)
        m_pView->m_mainRange = range;
    else
        m_pView->m_relatedRange = range;
    const double z = m_dZoom;
    // The band is widened by a row on either side, so that rounding leaves no stale edge. At zoom
    // 2 and picture top 20, rows 100 to 110 give 217 to 242.
    int top = std::max(lw::TruncToPixel(m_picture.top + (range.m_begin[3] - 1) * z - 0.5), 0);
    const int bottom = lw::TruncToPixel(m_picture.top + (range.m_end[3] + 1) * z);
    if (m_pView->m_nLive) {
        const CIndex& last = range.m_end;
        // Follows incoming data. When the range ends at the last row, the plane shown is one below
        // the end on axis 4; with 512 rows, an end of row 512 and plane 7 shows plane 6, while an
        // end of row 200 shows plane 7.
        SetPosition(4, last[3] == m_pDoc->m_aSize[3] ? last[4] - 1 : last[4], FALSE, -1);
        if (m_pDoc->m_nDims > 5 && m_pView->m_current[5] != last[5])
            SetPosition(5, last[5], FALSE, -1);
    }
    top = std::max(top, m_nTopStrip);
    // The narrow band is used only for the standard axes with whole zooms; in other cases the
    // whole picture is invalidated.
    if (XAxis() == 2 && YAxis() == 3 && m_pView->m_nIntZoom) {
        if (bottom > top) {
            const CRect r(m_nLeftStrip, top, m_picture.right, bottom);
            m_pView->InvalidateRect(&r, FALSE);
        }
    } else {
        const CRect r(m_nLeftStrip, m_nTopStrip, m_picture.right, m_picture.bottom);
        m_pView->InvalidateRect(&r, FALSE);
    }
}

// --- Point mapping ---

void CView2DPort::IndexToPoint(POINT& point, const CIndex& index, double offset)
{
    // The picture's origin is added after truncation, so scrolling moves every point by the same
    // whole number of pixels. The offset is in pixels here, but in samples in PointToIndex.
    point.x = lw::TruncToPixel(index[XAxis()] * m_dXFactor * m_dZoom + offset) + m_picture.left;
    point.y = lw::TruncToPixel(index[YAxis()] * m_dZoom + offset) + m_picture.top;
}

// Axes outside the picture come back as -1. An index of -1 on a picture axis is taken as 0, which
// forgives a point just before the edge; other values outside the image are returned unchanged, so
// callers must check the range.
void CView2DPort::PointToIndex(CIndex& index, POINT point, double offset)
{
    index.Clear(-1);
    int ix = lw::TruncToPixel((point.x - m_picture.left) / (m_dXFactor * m_dZoom) + offset);
    int iy = lw::TruncToPixel((point.y - m_picture.top) / m_dZoom + offset);
    index[XAxis()] = ix == -1 ? 0 : ix;
    index[YAxis()] = iy == -1 ? 0 : iy;
}

// Like PointToIndex, but it keeps fractions and does not limit them to the image. Only the two
// picture axes are marked valid.
void CView2DPort::PointToPositions(ViewPosition* positions, POINT point)
{
    for (int a = 0; a < 6; ++a)
        positions[a].valid = 0;
    positions[XAxis()] = {(point.x - m_picture.left) / (m_dXFactor * m_dZoom), 1};
    positions[YAxis()] = {(point.y - m_picture.top) / m_dZoom, 1};
}

// There is just pane 0. The area reported is the one DrawPicture last recorded in m_drawn, so it
// describes the latest drawing and not a layout changed since.
HRESULT CView2DPort::GetViewPaneInfo(int pane, void* info, int* count)
{
    if (pane != 0 || !info)
        return E_FAIL;
    const int n = WritePaneInfo(static_cast<int*>(info), m_drawn, m_picture, XAxis(), m_aStep[XAxis()],
                                YAxis(), m_aStep[YAxis()]);
    if (count)
        *count = n;
    return S_OK;
}

HRESULT CView2DPort::GetViewPaneInfo2(int pane, void* info, int* count)
{
    return PaneInfoWithIndex(pane, info, count);
}

// --- Drawing ---

void CView2DPort::Draw(CDC* dc, BOOL related)
{
    // This background colour is also what DrawPicture fills the picture area with when the
    // document has no data.
    dc->SetBkColor(RGB(0, 0, 0));
    DrawPicture(dc, m_client, m_picture, CPoint(m_nLeftStrip, m_nTopStrip), m_dZoom, related, nullptr);
}

bool CView2DPort::WholeImageSize(SIZE& size) const
{
    if (m_picture.right == 0 || m_picture.Width() <= 0 || m_picture.Height() <= 0)
        return false;
    size.cx = m_nLeftStrip + m_picture.Width();
    size.cy = m_nTopStrip + m_picture.Height();
    return true;
}

// Moves the picture to sit just after the strips and makes the client area equal to it, so that
// Draw covers the whole image and not only the visible part. Only one state is kept, so each call
// needs its EndWholeImage before the next.
void CView2DPort::BeginWholeImage()
{
    m_keptClient = m_client;
    m_keptPicture = m_picture;
    const int w = m_picture.Width(), h = m_picture.Height();
    m_picture.SetRect(m_nLeftStrip, m_nTopStrip, m_nLeftStrip + w, m_nTopStrip + h);
    m_client = m_picture;
}

void CView2DPort::EndWholeImage()
{
    m_client = m_keptClient;
    m_picture = m_keptPicture;
}

// Renders the rows that need painting and copies them to the DC. Schemes are rendered into the
// bitmap or straight into the surface; without schemes, the bitmap or the document's own memory is
// copied.
void CView2DPort::DrawPicture(CDC* dc, const RECT& client, const RECT& picture, POINT corner, double zoom,
                              BOOL related, const RECT* paintRect)
{
    if (!m_hDib || !(zoom > 0))
        return;
    CRect paint;
    // The area to paint comes from the caller, else from the paint DC, else from the size of the
    // bitmap selected into the DC.
    if (paintRect)
        paint = *paintRect;
    else if (auto* pdc = dynamic_cast<CPaintDC*>(dc))
        paint = pdc->m_ps.rcPaint;
    else {
        BITMAP bm{};
        if (CBitmap* b = dc->GetCurrentBitmap(); b && b->GetBitmap(&bm))
            paint.SetRect(0, 0, bm.bmWidth, std::abs(bm.bmHeight));
        else
            paint.SetRect(0, 0, 0, 0);
    }
    // A zero extent means that no size was found. The device's size is tried next, and then a
    // rectangle large enough to cut nothing off.
    if (paint.right == 0 || paint.bottom == 0) {
        paint.right = dc->GetDeviceCaps(HORZRES);
        paint.bottom = dc->GetDeviceCaps(VERTRES);
        if (paint.right == 0 || paint.bottom == 0)
            paint.SetRect(0, 0, 200000, 200000);
    }
    const int x = XAxis(), y = YAxis();
    const int nx = std::max(m_pDoc->m_aSize[x], 1), ny = std::max(m_pDoc->m_aSize[y], 1);
    const int sx = m_aStep[x] + 1, sy = m_aStep[y] + 1;
    // The area the picture may paint (beside the scales' strips).
    const CRect drawn(corner.x, corner.y, client.right, client.bottom);
    bool drawnDirect = false;
    if (HasSchemes()) {
        BITMAPINFO* bi = DIBLock(m_hDib);
        if (bi) {
            const int height = int(DIBHeight(bi)), width = int(DIBWidth(bi));
            int first = std::max(lw::TruncToPixel((paint.top - picture.top) / zoom), 0);
            int end = std::min(lw::TruncToPixel((paint.bottom - picture.top) / zoom + 0.5), ny);
            // Image rows become bitmap rows, with the end rounded up so that a partly covered
            // group is included. With a stride of 4, an end of 405 gives 102.
            first /= sy;
            end = std::min(end / sy + (end % sy ? 1 : 0), height);
            if (first < end) {
                // Without data the picture area shows the background.
                auto background = [&]() {
                    // Releases the bitmap's lock itself, so the caller must return straight after
                    // it and not reach the unlock below.
                    DIBUnlock(m_hDib);
                    CRect area;
                    if (area.IntersectRect(&picture, &paint))
                        dc->FillSolidRect(&area, dc->GetBkColor());
                };
                if (!m_pDoc->m_pDataHolder) {
                    background();
                    return;
                }
                int64_t from[7] = {}, count[7] = {};
                // Starts with a single element at the current position on each axis; the channel
                // and picture axes are then widened. Negative positions are read as 0.
                for (int a = 1; a < 7; ++a) {
                    from[a] = a < 6 ? std::max(m_pView->m_current[a], 0) : 0;
                    count[a] = 1;
                }
                from[1] = 0;
                count[1] = m_pDoc->m_aSize[1];
                from[x] = 0;
                count[x] = nx;
                from[y] = int64_t(first) * sy;
                // The last group of rows may be incomplete, so the count is cut at the end of the
                // image.
                count[y] = std::min(int64_t(end - first) * sy, int64_t(ny) - from[y]);
                if (m_nDocIndex == 0 && m_pView->m_nAlphaState != 1) {
                    const int zAxis = FindAxisByLabel(m_pDoc, "z", 4);
                    if (zAxis >= 0) {
                        // Mode 1 takes the plane from the document's reference, mode 2 from the
                        // view's value, and other modes from the current position. The clamp keeps
                        // each of them inside the axis.
                        const int mode = m_pView->m_nZTDStackMode;
                        const int at = mode == 1   ? m_pDoc->m_nZStackReference
                                       : mode == 2 ? m_pView->m_nZTDStackValue
                                                   : m_pView->m_current[zAxis];
                        from[zAxis] = std::clamp(at, 0, std::max(m_pDoc->m_aSize[zAxis] - 1, 0));
                    }
                }
                lw::CDocBlock block(m_pDoc->m_pDataHolder, from, count, false);
                if (!block.Data()) {
                    background();
                    return;
                }
                BYTE* bits = DibData(bi);
                // DIB rows are padded to four bytes: 5 pixels take 15 bytes and so occupy 16.
                const LONG rowBytes = ((width * 3 + 3) & ~3);
                const int rows = end - first;
                sAddToBitmapArgs args{};
                args.bmiBitsSize[0] = 8;
                args.bmiBitsSize[1] = 3;
                args.bmiBitsSize[2] = width;
                args.bmiBitsSize[3] = rows;
                args.bmiBitsIncr[0] = 1;
                args.bmiBitsIncr[1] = 3;
                args.bmiBitsIncr[2] = rowBytes;
                args.bmiBitsMemSize = rowBytes * rows;
                args.pBmiBits = bits + size_t(first) * rowBytes;
                args.dataType = m_pDoc->m_nDataType;
                args.dataSize[0] = m_pDoc->m_aSize[0];
                args.dataSize[1] = m_pDoc->m_aSize[1];
                args.dataSize[2] = nx / sx;
                args.dataSize[3] = std::min<LONG>(rows, LONG((count[y] + sy - 1) / sy));
                // Multiplying the block's steps by the strides makes the renderer skip samples, so
                // one bitmap pixel is one sample read and no reduced copy is needed.
                args.dataIncr[0] = LONG(block.Step(1));
                args.dataIncr[1] = LONG(block.Step(x) * sx);
                args.dataIncr[2] = LONG(block.Step(y) * sy);
                // The bytes the request may read: from the first sample to the last one of the block.
                const int64_t span = (count[1] - 1) * block.Step(1) + (count[x] - 1) * block.Step(x) +
                                     (count[y] - 1) * block.Step(y) + block.Step(1);
                args.dataMemSize = LONG(std::min<int64_t>(span, INT_MAX));
                args.pData = block.Data();
                double lower = 0, higher = 255;
                GetLimits(m_pDoc, lower, higher);
                args.dataLower = lower;
                args.dataHigher = higher;
                args.bAllowLimitIndicators = !related;
                // At zoom 1 a 32-bit surface that shows these rows whole, inside the drawn area and
                // every clip, takes the render straight: no bitmap to clear, no copy. The bitmap
                // then lacks the picture; every paint renders the schemes again, so none reads it.
                const CRect shown(picture.left, picture.top + first, picture.left + width, picture.top + end);
                CRect inside;
                lw::SurfacePixels surface;
                drawnDirect = zoom == 1.0 && sx == 1 && sy == 1 && width == nx &&
                              bi->bmiHeader.biBitCount == 24 && inside.IntersectRect(&shown, &drawn) &&
                              inside == shown && lw::GetSurfacePixels(*dc, shown, &surface) &&
                              surface.rowStep > 0;
                if (drawnDirect) {
                    // The surface has four bytes per pixel where the bitmap has three, so the
                    // pixel and row steps are replaced; the sizes stay the same.
                    args.bmiBitsIncr[1] = 4;
                    args.bmiBitsIncr[2] = surface.rowStep;
                    // The last row counts only up to its final pixel, since the surface need not
                    // own the padding after it.
                    args.bmiBitsMemSize = LONG(
                        std::min<int64_t>(int64_t(rows - 1) * surface.rowStep + int64_t(width) * 4, INT_MAX));
                    args.pBmiBits = surface.bits;
                    lw::ClearSurfacePixels(surface, width, rows);
                } else {
                    // The schemes add into the bitmap: its rows start black.
                    std::memset(args.pBmiBits, 0, size_t(rows) * size_t(rowBytes));
                }
                // Rows beyond the data (a sampled bitmap taller than the block) stay black.
                args.bmiBitsSize[3] = args.dataSize[3];
                m_pView->AddToBitmap(m_nDocIndex, &args);
            }
            DIBUnlock(m_hDib);
        }
        // The picture now comes from the schemes, so the copy below must not read the document's
        // memory instead.
        m_bDirect = 0;
    } else {
        RenderBitmap(lw::TruncToPixel((paint.top - picture.top) / zoom),
                     lw::TruncToPixel((paint.bottom - picture.top) / zoom) + 1);
    }
    m_drawn = drawn;
    m_bDrawnDirect = drawnDirect;
    if (drawnDirect)
        return;
    const int saved = dc->SaveDC();
    dc->IntersectClipRect(&m_drawn);
    if (m_bDirect && m_pDoc->m_pData) {
        lw::CBufferHold hold(m_pView);
        // Points at the plane for the current positions on axes 4 and 5. The hold above lives
        // until the end of this block and so spans the whole use of the pointer.
        const BYTE* pixels = m_pDoc->m_pData + m_pView->m_current[4] * m_pDoc->m_aIncr[4] +
                             m_pView->m_current[5] * m_pDoc->m_aIncr[5];
        PaintPortDIB(dc, picture, m_hDib, CRect(0, 0, nx, ny), m_pView->m_pPalette, paint, zoom, pixels,
                     m_pDoc->m_aSize[1]);
    } else {
        // The copy works in bitmap rows, each standing for sy image rows. At zoom 0.25 and a
        // stride of 4 it therefore runs at 1.
        PaintPortDIB(dc, picture, m_hDib, CRect(0, 0, nx / sx, ny / sy), m_pView->m_pPalette, paint,
                     zoom * sy, nullptr, 0);
    }
    dc->RestoreDC(saved);
}

// Copies the part of the picture between the clip's top and bottom and returns the row count GDI
// reports, or 0 if there was nothing to copy. The sides are left to the DC's own clipping.
int PaintPortDIB(CDC* dc, const RECT& dest, HDIB dib, const RECT& source, CPalette* palette, const RECT& clip,
                 double zoom, const BYTE* pixels, int channels)
{
    if (!dc || !dib)
        return 0;
    BITMAPINFO* bi = DIBLock(dib);
    if (!bi)
        return 0;
    const WORD bitCount = bi->bmiHeader.biBitCount;
    const void* bits = DibData(bi);
    if (pixels) {
        // The bitmap's header is borrowed to describe the caller's pixels, so their width and row
        // layout must match it. The bit count is put back before the unlock, or the bitmap would
        // be misread afterwards.
        bi->bmiHeader.biBitCount = static_cast<WORD>(8 * channels);
        bits = pixels;
    }
    CPalette* oldPalette = nullptr;
    if (bi->bmiHeader.biBitCount < 24 && palette)
        oldPalette = dc->SelectPalette(palette, TRUE);
    dc->SetStretchBltMode(COLORONCOLOR);
    const int dw = dest.right - dest.left, dh = dest.bottom - dest.top;
    const int sw = source.right - source.left, sh = source.bottom - source.top;
    const int height = int(DIBHeight(bi));
    const int y0 = std::max(dest.top, clip.top), y1 = std::min(dest.bottom, clip.bottom);
    int rows = 0;
    if (y1 > y0) {
        // Equal sizes need no scaling, so the rows are copied one to one.
        if (dw == sw && dh == sh) {
            rows = ::SetDIBitsToDevice(*dc, dest.left, y0, sw, y1 - y0, source.left,
                                       source.top + (y0 - dest.top), 0, height, bits, bi, DIB_RGB_COLORS);
        } else {
            const double z = zoom > 0 ? zoom : double(dh) / std::max(height, 1);
            // Maps the clipped rows back to the source: 150 pixels down at zoom 2 is row 75, and
            // 51 pixels need 26 rows. At least one row is taken, so a thin strip at a high zoom is
            // still painted.
            const int srcTop = source.top + static_cast<int>((y0 - dest.top) / z);
            const int srcRows = std::max(static_cast<int>(std::lround((y1 - y0) / z)), 1);
            rows = ::StretchDIBits(*dc, dest.left, y0, dw, y1 - y0, source.left, srcTop, sw, srcRows, bits,
                                   bi, DIB_RGB_COLORS, SRCCOPY);
        }
    }
    if (oldPalette)
        dc->SelectPalette(oldPalette, TRUE);
    bi->bmiHeader.biBitCount = bitCount;
    DIBUnlock(dib);
    return rows;
}
