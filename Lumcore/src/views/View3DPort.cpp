// The 3-D orthogonal port: aspect factors, layout, sampling, point mapping, positions, new data,
// the panel's port operations and the sections' drawing (the colour-scheme path and the copy to
// the view).

#include "View3DPort.h"

#include "Axis.h"
#include "DocBlock.h"
#include "LumwiseView.h"
#include "View2DPort.h"
#include "VkVbaError.h"

#include "gdi/bitmap.h"
#include "mfc/CPaintDC.h"
#include "win32/threadpool.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace
{

bool Comparable(const CString& a, const CString& b)
{
    return CLumwiseDoc::UnitsComparable(a, b) != FALSE;
}

// Writes to the debugger output only, so a failed render does not interrupt painting with a
// message box.
void ReportFailure(const char* what)
{
    CString text;
    text.Format("CView3DPort: %s\n", what);
    ::OutputDebugStringA(text);
}

} // namespace

CView3DPort::CView3DPort(CLumwiseView* view, int docIndex) : CViewPort(view, docIndex), m_panel(this)
{
    m_nMode = vpm3DOrthogonal;
    if (!m_pView || !m_pDoc)
        return;
    // The first layout runs with m_nSynchronize at 0, and the former value returns once it is
    // done. A port without a view or document gets no layout at all.
    const int sync = m_pView->m_nSynchronize;
    m_pView->m_nSynchronize = 0;
    m_pView->m_dZoom = 1.0;
    OnResizeDoc();
    m_pView->Invalidate(TRUE);
    m_pView->m_nSynchronize = sync;
}

CView3DPort::~CView3DPort()
{
    // The panel's window goes first, because the panel holds a pointer to this port and may still
    // reach it while closing.
    if (m_panel.m_hWnd)
        m_panel.DestroyWindow();
    for (HDIB& dib : m_hDib) {
        if (dib)
            DestroyDIB(dib);
        dib = nullptr;
    }
}

// The clamp makes the result usable as an index into the size, scale, unit and step arrays: an
// entry of -1 in the axis order gives 0, and 7 gives 5.
int CView3DPort::Axis(int position) const
{
    return std::clamp(m_pView->m_aAxisOrder[position], 0, 5);
}

// Counts the samples drawn along an axis when m_aStep of them are skipped between two drawn ones.
// Size 1000 with step 2 gives 333, the remainder being dropped; an empty axis counts as one
// sample.
int CView3DPort::Samples(int a) const
{
    return std::max(m_pDoc->m_aSize[a], 1) / (m_aStep[a] + 1);
}

bool CView3DPort::HasSchemes() const
{
    return m_pDoc && m_pDoc->m_pColorSchemes;
}

// --- Panel ---

void CView3DPort::UpdatePanel()
{
    m_panel.Reload();
}

BOOL CView3DPort::SetShowCursor(BOOL show)
{
    return m_panel.ShowCursorSwitch(show);
}

BOOL CView3DPort::SetUpdatePosition(BOOL update)
{
    return m_panel.UpdatePositionSwitch(update);
}

// The panel's edit takes precedence over the view while its window exists, with fractions cut off,
// so 3.7 reads as 3. E_POINTER also answers an axis outside 2 to 5.
HRESULT CView3DPort::GetCursorPosition(int axis, double* position)
{
    if (!position || axis < 2 || axis > 5)
        return E_POINTER;
    const CLogScrollEdit& edit = m_panel.m_edit[axis - 2];
    *position = edit.m_hWnd ? std::trunc(edit.GetValue()) : double(m_pView->m_current[axis]);
    return S_OK;
}

HRESULT CView3DPort::SetCursorPosition(int axis, double position, CString* message)
{
    if (axis < 2 || axis > 5)
        return E_POINTER;
    CLogScrollEdit& edit = m_panel.m_edit[axis - 2];
    if (edit.m_hWnd) {
        // An empty answer from Checkrange means the value is accepted. Any other text goes to the
        // caller, and neither the edit nor the position changes.
        const CString answer = edit.Checkrange(position);
        if (message)
            *message = answer;
        if (!answer.IsEmpty())
            return E_FAIL;
        edit.SetValue(position, TRUE);
        // The position is read back from the edit, so the view gets the value that the edit now
        // holds and not the raw argument.
        m_panel.SetPosition(axis, static_cast<int>(edit.GetValue()));
        return S_OK;
    }
    const int size = m_pDoc->m_aSize[axis];
    // The negated comparison also rejects NaN, for which every ordering test is false. With size
    // 10, 8.7 passes and is stored as 8, while 9.5 is refused because it exceeds 9.
    if (!(position >= 0) || position > size - 1) {
        if (message)
            message->Format("Invalid value. Valid values are between %g and %g with an increment of %g ", 0.0,
                            double(size - 1), 1.0);
        return E_FAIL;
    }
    SetPosition(axis, static_cast<int>(position), TRUE, -1);
    return S_OK;
}

CWnd* CView3DPort::CreatePanel(CWnd* parent)
{
    // An existing window is reused and keeps its control id; the id is set only after a successful
    // creation. The caller gets null if there is no window.
    if (!m_panel.m_hWnd && m_panel.Create(parent))
        m_panel.SetDlgCtrlID(400);
    return m_panel.m_hWnd ? &m_panel : nullptr;
}

// Empties the block slot of each pane, so the next SectionBlock call reads the data again. It is
// needed where the data may have changed under an unchanged key.
int CView3DPort::DeleteCachedData()
{
    for (SectionCache& cache : m_cache)
        cache = SectionCache{};
    return 0;
}

// --- Aspect factors and layout ---

void CView3DPort::OnResizeDoc()
{
    CLumwiseDoc* doc = m_pDoc;
    CLumwiseView* v = m_pView;
    // With a related document the shared positions are not clipped to this document's sizes here.
    if (!doc->HasRelatedFLDoc())
        v->m_current.Clip(doc->m_aSize, 0);
    DeleteCachedData();
    m_bDirty = 1;
    v->Invalidate(FALSE);
    double* aspect = v->m_dAxisZoom;
    // The factors are made relative to axis 3: 3 and 2 on axes 2 and 3 become 1.5 and 1. The
    // reference is copied first because the loop divides aspect[3] as well.
    const double reference = aspect[3];
    if (reference != 0 && std::isfinite(reference)) {
        for (int a = 2; a < std::min(doc->m_nDims, 6); ++a)
            aspect[a] /= reference;
    }
    aspect[3] = 1.0;
    const int x = XAxis(), y = YAxis(), z = ZAxis();
    const double sx = doc->m_dScale[x], sy = doc->m_dScale[y], sz = doc->m_dScale[z];
    if (v->m_nIgnoreAspect != 1 && sx != 0 && sy != 0 && sz != 0) {
        const double nx = std::max(doc->m_aSize[x], 1), ny = std::max(doc->m_aSize[y], 1),
                     nz = std::max(doc->m_aSize[z], 1);
        const CString &ux = doc->m_strUnit[x], &uy = doc->m_strUnit[y], &uz = doc->m_strUnit[z];
        // The drawn size of a sample of a over one of b, from the fields (whole extents).
        auto ratio = [](double na, double s_a, double nb, double s_b) {
            return std::fabs(nb * s_a / (na * s_b));
        };
        // With 100 X samples over 50 um and 200 Y samples over 50 um, the ratio is 200 * 50 / (100
        // * 50) = 2, so both axes are drawn equally long.
        if (Comparable(ux, uy))
            aspect[x] = ratio(nx, sx, ny, sy);
        if (Comparable(uz, uy))
            aspect[z] = ratio(nz, sz, ny, sy);
        // Runs after X has its factor, because it chains Z through aspect[x]. If Y is comparable
        // too, the sample counts and scales of X cancel out and the result equals the one from Y.
        if (Comparable(uz, ux))
            aspect[z] = aspect[x] * ratio(nz, sz, nx, sx);
    }
    SetZoom(-1, 1);
    UpdatePanel();
}

// Fits the three panes into the client area; the first argument is unused and the flags only
// travel on to the related port. The order matters: the margins and factors give the zoom, the
// zoom gives the pane rectangles, these give the steps, and the steps give the bitmap sizes.
double CView3DPort::SetZoom(int, int flags)
{
    CLumwiseDoc* doc = m_pDoc;
    CLumwiseView* v = m_pView;
    const int x = XAxis(), y = YAxis(), z = ZAxis();
    m_nLeftMargin = m_nTopMargin = 0;
    if (v->m_nHorAxis || v->m_nVerAxis) {
        CSize extent;
        // The axis extent needs a device context even before the view has a window; a memory one
        // then stands in.
        if (v->m_hWnd) {
            CClientDC dc(v);
            extent = CAxis::GetExtent(&dc, TRUE, 1.0);
        } else {
            CDC dc;
            dc.CreateCompatibleDC(nullptr);
            extent = CAxis::GetExtent(&dc, TRUE, 1.0);
        }
        m_nLeftMargin = v->m_nVerAxis ? int(extent.cx) : 0;
        m_nTopMargin = v->m_nHorAxis ? int(extent.cy) : 0;
    }
    CRect client;
    v->GetClientRect(&client);
    const double nx = std::max(doc->m_aSize[x], 1), ny = std::max(doc->m_aSize[y], 1),
                 nz = std::max(doc->m_aSize[z], 1);
    double* aspect = v->m_dAxisZoom;
    // The height at zoom 1 is the XY pane plus the XZ pane below it. With 200 Y samples, 50 Z
    // samples and a Z factor of 2, H is 300; 600 pixels left after the margin and the 6-pixel gap
    // give zv = 2. The minimum of 1 prevents a division by zero.
    const int H = std::max(lw::TruncToPixel(nz * aspect[z] + ny), 1);
    const int h = client.bottom - m_nTopMargin - client.top - 6;
    const double zv = double(h) / H;
    const int available = client.right - m_nLeftMargin - client.left - 6;
    if (v->m_nIgnoreAspect == 1 || doc->m_dScale[x] == 0 || doc->m_dScale[y] == 0 || doc->m_dScale[z] == 0) {
        // Uncalibrated: X is stretched so that the box fills the width at the vertical zoom.
        if (zv > 0)
            aspect[x] = std::max((available / zv - nz * aspect[z]) / nx, 1e-6);
    }
    const int W = std::max(lw::TruncToPixel(nz * aspect[z] + nx * aspect[x]), 1);
    const double zh = double(available) / W;
    // The smaller zoom lets both directions fit. A client area too small for the margins would
    // give a negative zoom, which becomes 0 and leaves empty panes.
    m_dZoom = std::max(zh < zv ? zh : zv, 0.0);
    const double zoom = m_dZoom;

    RECT& p0 = m_pane[0];
    RECT& p1 = m_pane[1];
    RECT& p2 = m_pane[2];
    p0.left = m_nLeftMargin;
    p0.right = lw::TruncToPixel(nx * aspect[x] * zoom) + m_nLeftMargin;
    p0.top = m_nTopMargin;
    p0.bottom = lw::TruncToPixel(zoom * ny) + m_nTopMargin;
    p1.left = p0.right + 6;
    p1.right = p1.left + lw::TruncToPixel(nz * zoom * aspect[z]);
    p1.top = m_nTopMargin;
    p1.bottom = p0.bottom;
    p2.left = m_nLeftMargin;
    p2.right = p0.right;
    p2.top = p0.bottom + 6;
    // Z runs across in pane 1 and down in pane 2, so the height is taken from that width to give
    // both the same Z scale.
    p2.bottom = p2.top + (p1.right - p1.left);

    // For 1000 samples on 300 pixels, 1000 / 300 = 3, so two are skipped after each drawn one. An
    // axis with fewer samples than pixels skips none. An empty pane counts as one pixel.
    auto step = [](int size, int n) { return std::max(size / std::max(n, 1) - 1, 0); };
    std::fill(m_aStep, m_aStep + 6, 0);
    m_aStep[x] = step(doc->m_aSize[x], p0.right - p0.left);
    m_aStep[y] = step(doc->m_aSize[y], p0.bottom - p0.top);
    m_aStep[z] = step(doc->m_aSize[z], p1.right - p1.left);

    // Only the existence of a collection matters here, so the reference that the getter hands out
    // is released at once.
    IColorSchemeCollection* schemes = nullptr;
    const bool colour = SUCCEEDED(v->get_ColorSchemes(m_nDocIndex, &schemes)) && schemes;
    if (schemes)
        schemes->Release();
    const WORD bits = colour ? 24 : static_cast<WORD>(v->m_nColorDepth == 8 ? 8 : 24);
    // Samples divides by the steps set just above, so these sizes cannot be computed earlier.
    const int sizes[3][2] = {{Samples(x), Samples(y)}, {Samples(z), Samples(y)}, {Samples(x), Samples(z)}};
    for (int i = 0; i < 3; ++i) {
        if (m_hDib[i])
            DestroyDIB(m_hDib[i]);
        m_hDib[i] = CreateDIB(std::max(sizes[i][0], 1), std::max(sizes[i][1], 1), bits);
        if (m_hDib[i] && v->m_pPalette)
            DibSetPalette(m_hDib[i], v->m_pPalette);
    }
    // The new bitmaps hold no picture yet, so the next drawing must render them.
    m_bDirty = 1;
    v->Invalidate(FALSE);
    // The recursion ends at a related port whose m_nDocIndex is 0 or more, since GetRelated3DPort
    // returns null there.
    if (CView3DPort* related = GetRelated3DPort())
        related->SetZoom(-1, flags);
    return m_dZoom;
}

HRESULT CView3DPort::SetZoomFactor(double)
{
    return E_NOTIMPL;
}

void CView3DPort::OnSize(UINT, int, int)
{
    SetZoom(-1, 1);
}

void CView3DPort::OnLabelsChanged()
{
    try {
        // Labels and units decide which axes are comparable, so the factors and the whole layout
        // are computed again.
        OnResizeDoc();
        m_pView->Invalidate(FALSE);
        UpdatePanel();
    } catch (CException* e) {
        lw::VkShowExceptionBox(e, "Lumcore/src/View3D", __LINE__, __TIMESTAMP__);
        // MFC exceptions caught by pointer belong to the handler, which must delete them.
        e->Delete();
    }
}

void CView3DPort::OnMetaDataChanged(LONG, LONG, LONG, VARIANT*)
{
    m_pView->Invalidate(FALSE);
}

void CView3DPort::SetPalette(CPalette* palette)
{
    if (!palette)
        return;
    for (HDIB dib : m_hDib)
        if (dib)
            DibSetPalette(dib, palette);
}

void CView3DPort::UpdateBitmap()
{
    // A new look of the same data: the panes keep their blocks (new data comes through
    // OnInvalidate).
    m_bDirty = 1;
    m_pView->Invalidate(FALSE);
}

// The array must hold six entries. The calibrated aspect factors stay as they are, because only
// the fit runs here; SetAxisOrderIndex goes on to OnResizeDoc, which derives them for the new
// axes.
void CView3DPort::SetAxisOrder(const int* order)
{
    std::copy(order, order + 6, m_pView->m_aAxisOrder);
    SetZoom(-1, 0);
    UpdatePanel();
}

void CView3DPort::SetAxisOrderIndex(int number)
{
    int order[6];
    m_pView->GetAxisOrder(order);
    IndexToAxisOrder(order, m_pDoc->m_nDims, 3, number);
    m_pView->SetAxisOrder(order);
    OnResizeDoc();
}

BOOL CView3DPort::OnEraseBkgnd(CDC*)
{
    // TRUE tells Windows that the background is dealt with, so it is not erased before each paint.
    return TRUE;
}

int CView3DPort::UpdateChannelStretches()
{
    return -1;
}

CView3DPort* CView3DPort::GetRelated3DPort() const
{
    // Only a port with a negative m_nDocIndex looks for a partner, and a partner of another port
    // type counts as none.
    if (m_nDocIndex >= 0 || !m_pView->m_pRelatedPort)
        return nullptr;
    return dynamic_cast<CView3DPort*>(m_pView->m_pRelatedPort);
}

// --- Positions and new data ---

void CView3DPort::SetPosition(int axis, int value, BOOL synchronise, int docIndex)
{
    // A FALSE from SetCurrent ends the call without a redraw. The cached blocks can stay, because
    // SectionBlock compares the start positions and reads again when a hidden axis has moved.
    if (!m_pView->SetCurrent(axis, value, synchronise, docIndex))
        return;
    m_bDirty = 1;
    m_pView->Invalidate(FALSE);
    m_panel.OnSetAxisPosition(axis, m_pView->m_current[axis]);
}

void CView3DPort::OnInvalidate(CIndexRange& range)
{
    // The blocks must go even though positions and sizes may be unchanged, since their cache key
    // cannot tell that the samples behind it are new.
    DeleteCachedData();
    m_bDirty = 1;
    if (m_nDocIndex < 0)
        m_pView->m_mainRange = range;
    else
        m_pView->m_relatedRange = range;
    if (m_pView->m_nLive) {
        // Positions that follow new data do not move the other views.
        const CIndex& end = range.m_end;
        // If axis 3 ends at its full size, axis 4's end is taken as one past the last filled
        // index. With size 512, an end of 512 and 8 gives position 7, while 200 and 8 gives 8.
        const int last = end[4] != 0 && end[3] == m_pDoc->m_aSize[3] ? end[4] - 1 : end[4];
        SetPosition(4, last, FALSE, -1);
        if (m_pDoc->m_nDims > 5)
            SetPosition(5, end[5], FALSE, -1);
    }
    m_pView->Invalidate(FALSE);
}

// --- Point mapping ---

int CView3DPort::HitTestPane(POINT point) const
{
    // PtInRect leaves out the right and bottom edges, and a point in the gaps or margins gives -1.
    for (int i = 0; i < 3; ++i)
        if (::PtInRect(&m_pane[i], point))
            return i;
    return -1;
}

void CView3DPort::IndexToPoint(POINT& point, const CIndex& index, double offset)
{
    MapIndex(point, m_pane, index, offset);
}

// An index of -1 means that the axis is not given. X with Y lands in pane 0, Z with Y in pane 1
// and X with Z in pane 2; Z is ignored when both X and Y are given. In a pane 400 pixels wide with
// 100 samples, X index 25 lies 100 pixels from the left edge at offset 0.
void CView3DPort::MapIndex(POINT& point, const RECT* panes, const CIndex& index, double offset) const
{
    const int x = XAxis(), y = YAxis(), z = ZAxis();
    const double nx = std::max(m_pDoc->m_aSize[x], 1), ny = std::max(m_pDoc->m_aSize[y], 1),
                 nz = std::max(m_pDoc->m_aSize[z], 1);
    const RECT &p0 = panes[0], &p1 = panes[1], &p2 = panes[2];
    if (index[x] != -1)
        point.x = lw::TruncToPixel(offset + (p0.right - p0.left) * double(index[x]) / nx) + p0.left;
    else if (index[z] != -1)
        point.x = lw::TruncToPixel(offset + (p1.right - p1.left) * double(index[z]) / nz) + p1.left;
    else
        point.x = -1;
    if (index[y] != -1)
        point.y = lw::TruncToPixel(offset + (p0.bottom - p0.top) * double(index[y]) / ny) + p0.top;
    else if (index[z] != -1)
        point.y = p2.top + lw::TruncToPixel(offset + (p2.bottom - p2.top) * double(index[z]) / nz);
    else
        point.y = -1;
}

void CView3DPort::PointToIndex(CIndex& index, POINT point, double offset)
{
    // Axes that the hit pane does not show stay at -1, and so do all of them for a point outside
    // the panes.
    index.Clear(-1);
    const int pane = HitTestPane(point);
    if (pane < 0)
        return;
    const RECT& r = m_pane[pane];
    const int across = pane == 1 ? ZAxis() : XAxis();
    const int down = pane == 2 ? ZAxis() : YAxis();
    auto sample = [&](int a, int from, int extent, int at) {
        const int i =
            lw::TruncToPixel(offset + double(m_pDoc->m_aSize[a]) * (at - from) / std::max(extent, 1));
        // A negative offset can give -1 at the pane's first pixel, which callers would read as an
        // axis without an index.
        return i == -1 ? 0 : i;
    };
    index[across] = sample(across, r.left, r.right - r.left, point.x);
    index[down] = sample(down, r.top, r.bottom - r.top, point.y);
}

void CView3DPort::PointToPositions(ViewPosition* positions, POINT point)
{
    for (int a = 0; a < 6; ++a)
        positions[a].valid = 0;
    const int pane = HitTestPane(point);
    if (pane < 0)
        return;
    const RECT& r = m_pane[pane];
    const int across = pane == 1 ? ZAxis() : XAxis();
    const int down = pane == 2 ? ZAxis() : YAxis();
    // Unlike PointToIndex, this keeps the fraction: 10 pixels into a pane of 400 with 100 samples
    // gives 2.5. Only the two axes of the hit pane become valid.
    positions[across] = {
        m_pDoc->m_aSize[across] * double(point.x - r.left) / std::max<LONG>(r.right - r.left, 1), 1};
    positions[down] = {m_pDoc->m_aSize[down] * double(point.y - r.top) / std::max<LONG>(r.bottom - r.top, 1),
                       1};
}

HRESULT CView3DPort::GetViewPaneInfo(int pane, void* info, int* count)
{
    if (pane < 0 || pane > 2 || !info)
        return E_FAIL;
    const int across = pane == 1 ? ZAxis() : XAxis();
    const int down = pane == 2 ? ZAxis() : YAxis();
    const int n = WritePaneInfo(static_cast<int*>(info), m_pane[pane], m_pane[pane], across, m_aStep[across],
                                down, m_aStep[down]);
    if (count)
        *count = n;
    return S_OK;
}

HRESULT CView3DPort::GetViewPaneInfo2(int pane, void* info, int* count)
{
    return PaneInfoWithIndex(pane, info, count);
}

// --- Drawing ---

void CView3DPort::Draw(CDC* dc, BOOL related)
{
    // DrawSections reads this colour back from the device context to fill the panes when there is
    // no data.
    dc->SetBkColor(RGB(0, 0, 0));
    DrawSections(dc, m_pane, related);
}

void CView3DPort::DrawSections(CDC* dc, const RECT* panes, BOOL related)
{
    // Without a data holder there is nothing to show: the panes get the background.
    if (!m_pDoc->m_pDataHolder) {
        for (int i = 0; i < 3; ++i)
            dc->FillSolidRect(&panes[i], dc->GetBkColor());
        return;
    }
    // Turns an exception into FALSE, so one failed pane does not stop the others. The callable
    // must return BOOL, because the lambda deduces a single return type from it and from FALSE.
    auto guarded = [](auto&& render) {
        try {
            return render();
        } catch (CException* e) {
            TCHAR text[512] = "";
            e->GetErrorMessage(text, sizeof text);
            ReportFailure(text);
            e->Delete();
        } catch (const std::exception& e) {
            ReportFailure(e.what());
        } catch (...) {
            ReportFailure("render failed");
        }
        return FALSE;
    };
    const bool render = m_bDirty || related;
    // Cleared before rendering, so a request that arrives during the render survives until the
    // next drawing.
    m_bDirty = 0;
    const int x = XAxis(), y = YAxis(), z = ZAxis();
    const int sizes[3][2] = {{Samples(x), Samples(y)}, {Samples(z), Samples(y)}, {Samples(x), Samples(z)}};
    const int order[3][2] = {{2, 3}, {4, 3}, {2, 4}};
    for (int i = 0; i < 3; ++i) {
        const int bit = 1 << i;
        if (render && guarded([&] { return RenderSectionDirect(dc, i, panes[i], sizes[i], related); })) {
            // Each pane has one bit that marks its bitmap as outdated: panes 0 and 2 drawn
            // directly give 1 | 4 = 5. A later repaint without new content then renders those
            // bitmaps before copying them.
            m_nDrawnDirect |= bit;
            m_bDirectRelated = related;
            continue;
        }
        // A bitmap that lacks the last picture (drawn straight into a DC) gets it first, as that
        // render drew it.
        if (render || (m_nDrawnDirect & bit)) {
            const BOOL as = render ? related : m_bDirectRelated;
            m_nDrawnDirect &= ~bit;
            guarded([&] { return RenderBitmap(m_hDib[i], order[i][0], order[i][1], as); });
        }
        if (!m_hDib[i] || panes[i].right <= panes[i].left || panes[i].bottom <= panes[i].top)
            continue;
        PaintPortDIB(dc, panes[i], m_hDib[i], CRect(0, 0, sizes[i][0], sizes[i][1]), m_pView->m_pPalette,
                     panes[i], 0.0, nullptr, 0);
    }
}

// Renders into the device context's own pixels. Each FALSE comes before a pixel is written, so the
// caller can still take the bitmap path.
BOOL CView3DPort::RenderSectionDirect(CDC* dc, int i, const RECT& pane, const int* size, BOOL related)
{
    // Only where the bitmap would hold the same picture: a 24-bit one of the schemes.
    BITMAPINFO* bi = m_hDib[i] ? DIBLock(m_hDib[i]) : nullptr;
    const bool trueColour = bi && bi->bmiHeader.biBitCount == 24;
    if (bi)
        DIBUnlock(m_hDib[i]);
    lw::SurfacePixels surface;
    // The pane must match the samples one to one. On 400 pixels, 800 samples give step 1 and 400
    // columns, which fits; 900 also give step 1 but 450 columns, which need the scaled copy from
    // the bitmap.
    if (!trueColour || !HasSchemes() || pane.right - pane.left != size[0] ||
        pane.bottom - pane.top != size[1] || !lw::GetSurfacePixels(*dc, pane, &surface) ||
        surface.rowStep <= 0)
        return FALSE;
    if (!m_pDoc->HasRelatedFLDoc())
        m_pView->m_current.Clip(m_pDoc->m_aSize, 0);
    SectionPixels target;
    target.bits = surface.bits;
    target.rowStep = surface.rowStep;
    target.pixelBytes = 4;
    target.width = size[0];
    target.height = size[1];
    target.fourth = surface.fourth;
    const int order[3][2] = {{2, 3}, {4, 3}, {2, 4}};
    return RenderSchemePixels(target, order[i][0], order[i][1], related);
}

void CView3DPort::SectionStart(int64_t* from) const
{
    // Axes 0, 1 and 6 start at 0, the others at the current position, with negative positions
    // raised to 0.
    for (int a = 0; a < 7; ++a)
        from[a] = a >= 2 && a < 6 ? std::max(m_pView->m_current[a], 0) : 0;
    if (m_nDocIndex >= 0 && m_pView->m_nAlphaState != 1) {
        const int zAxis = FindAxisByLabel(m_pDoc, "z", 4);
        if (zAxis >= 0) {
            const int mode = m_pView->m_nZTDStackMode;
            // For a document index of 0 or more, the plane on the z axis comes from the reference,
            // from a fixed value or from the current position. The clamp handles a shorter stack:
            // plane 12 of 10 becomes 9.
            const int at = mode == 1   ? m_pDoc->m_nZStackReference
                           : mode == 2 ? m_pView->m_nZTDStackValue
                                       : m_pView->m_current[zAxis];
            from[zAxis] = std::clamp(at, 0, std::max(m_pDoc->m_aSize[zAxis] - 1, 0));
        }
    }
}

// The returned block belongs to the pane's cache slot, so callers must not keep it past the next
// call for that pane or a cache reset. Null means that the block holds no data.
const lw::CDocBlock* CView3DPort::SectionBlock(int hPos, int vPos, int columns, int rows)
{
    CLumwiseDoc* doc = m_pDoc;
    const int h = Axis(hPos), v = Axis(vPos);
    int64_t from[7], count[7];
    SectionStart(from);
    for (int a = 0; a < 7; ++a)
        count[a] = 1;
    count[1] = doc->m_aSize[1];
    // Must follow SectionStart: a displayed axis is read from its beginning, whatever its position
    // or stack plane. Moving along a displayed axis therefore leaves the key unchanged and reuses
    // the block.
    from[h] = from[v] = 0;
    // The block also spans the skipped samples: 333 columns at step 2 cover 999 samples.
    count[h] = int64_t(columns) * (m_aStep[h] + 1);
    count[v] = int64_t(rows) * (m_aStep[v] + 1);
    // Pane 0 shows positions 2 and 3, pane 1 positions 4 and 3, pane 2 positions 2 and 4.
    SectionCache& cache = m_cache[vPos == 4 ? 2 : hPos == 4 ? 1 : 0];
    if (!cache.block || cache.holder != doc->m_pDataHolder || !std::equal(from, from + 7, cache.from) ||
        !std::equal(count, count + 7, cache.count)) {
        // The old block is freed before the new one is read, and if that read throws, the slot is
        // empty and not left with an old key.
        cache = SectionCache{};
        cache.block = std::make_unique<lw::CDocBlock>(doc->m_pDataHolder, from, count, false);
        cache.holder = doc->m_pDataHolder;
        std::copy(from, from + 7, cache.from);
        std::copy(count, count + 7, cache.count);
    }
    return cache.block->Data() ? cache.block.get() : nullptr;
}

BOOL CView3DPort::RenderSchemeSection(HDIB dib, int hPos, int vPos, BOOL related)
{
    if (!dib || !m_pDoc->m_pDataHolder)
        return FALSE;
    BITMAPINFO* bi = DIBLock(dib);
    if (!bi)
        return FALSE;
    BOOL done = FALSE;
    if (bi->bmiHeader.biBitCount == 24) {
        SectionPixels target;
        target.width = int(DIBWidth(bi));
        target.height = int(DIBHeight(bi));
        target.bits = DibData(bi);
        // DIB rows are padded to four bytes: a width of 5 needs 15 bytes and gets 16.
        target.rowStep = (target.width * 3 + 3) & ~3;
        done = RenderSchemePixels(target, hPos, vPos, related);
    }
    DIBUnlock(dib);
    return done;
}

BOOL CView3DPort::RenderSchemePixels(const SectionPixels& target, int hPos, int vPos, BOOL related)
{
    CLumwiseDoc* doc = m_pDoc;
    if (!target.bits || !doc->m_pDataHolder)
        return FALSE;
    const int h = Axis(hPos), v = Axis(vPos);
    const int sh = m_aStep[h] + 1, sv = m_aStep[v] + 1;
    // The smaller of target and document counts keeps both the writes and the reads within their
    // buffers.
    const int columns = std::min(target.width, doc->m_aSize[h] / sh);
    const int rows = std::min(target.height, doc->m_aSize[v] / sv);
    if (columns <= 0 || rows <= 0)
        return FALSE;
    const lw::CDocBlock* section = SectionBlock(hPos, vPos, columns, rows);
    if (!section)
        return FALSE;
    const lw::CDocBlock& block = *section;
    const int pixelBytes = target.pixelBytes;
    sAddToBitmapArgs args{};
    args.bmiBitsSize[0] = 8;
    args.bmiBitsSize[1] = 3;
    args.bmiBitsSize[2] = columns;
    args.bmiBitsSize[3] = rows;
    args.bmiBitsIncr[0] = 1;
    args.bmiBitsIncr[1] = pixelBytes;
    args.bmiBitsIncr[2] = LONG(target.rowStep);
    // The last row counts only up to its last pixel: 5 columns of 3 bytes in 2 rows of 16 give 16
    // + 15 = 31. The cap keeps the value within a LONG.
    args.bmiBitsMemSize =
        LONG(std::min<int64_t>((rows - 1) * target.rowStep + int64_t(columns) * pixelBytes, INT_MAX));
    args.pBmiBits = target.bits;
    args.dataType = doc->m_nDataType;
    args.dataSize[0] = doc->m_aSize[0];
    args.dataSize[1] = doc->m_aSize[1];
    args.dataSize[2] = columns;
    args.dataSize[3] = rows;
    args.dataIncr[0] = LONG(block.Step(1));
    // One drawn column moves sh samples on in the block, and one drawn row sv samples, so skipping
    // needs no copy of the data.
    args.dataIncr[1] = LONG(block.Step(h) * sh);
    args.dataIncr[2] = LONG(block.Step(v) * sv);
    // Adds the distances to the last channel, column and row, then one channel step for the final
    // element. With 3 channels, 4 columns, 2 rows and steps 2, 6 and 24, this is 4 + 18 + 24 + 2 =
    // 48.
    const int64_t span = (doc->m_aSize[1] - 1) * block.Step(1) + (int64_t(columns) * sh - 1) * block.Step(h) +
                         (int64_t(rows) * sv - 1) * block.Step(v) + block.Step(1);
    args.dataMemSize = LONG(std::min<int64_t>(span, INT_MAX));
    args.pData = block.Data();
    double lower = 0, higher = 255;
    GetLimits(doc, lower, higher);
    args.dataLower = lower;
    args.dataHigher = higher;
    args.bAllowLimitIndicators = !related;
    // The schemes add into the pixels: they start black (with the fourth byte a copy would give).
    if (pixelBytes == 3)
        std::memset(target.bits, 0, size_t(target.rowStep) * target.height);
    else
        lw::ClearSurfacePixels({target.bits, LONG(target.rowStep), target.fourth}, target.width,
                               target.height);
    m_pView->AddToBitmap(m_nDocIndex, &args);
    return TRUE;
}
