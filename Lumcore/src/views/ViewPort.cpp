// The display port's base behaviour, the port factory and what the port families share: the
// printed text block, positions of a point and the numbering of axis orders.

#include "ViewPort.h"
#include "View4DPort.h"

#include "LumwiseView.h"

#include "mfc/CTime.h"
#include "mfc/CWinApp.h"
#include "win32/appprofile.h"
#include "win32/hooks.h"

#include <atomic>
#include <ctime>
#include <utility>

// Supplies what a display port does when its family overrides nothing, mostly doing nothing or
// returning a failure code, and picks the family's creator for a display mode. The shared helpers
// build on the virtual methods a family supplies: OnMouseMove asks PointToIndex,
// PointToCurrentPosition asks PointToPositions, and PaneInfoWithIndex appends to the record
// GetViewPaneInfo wrote. What a point leaves open is filled from the view's own index. The two
// axis-order functions are each other's inverse and must be changed together.
BOOL g_bSupportChannelsDim = FALSE;

namespace
{
std::atomic<bool> g_spectralRead{false};
} // namespace

// The families made later register their creators here; a mode without one gets no port.
CViewPort* CreateView2DPort(CLumwiseView* view, int pixelType, int docIndex);
CViewPort* CreateView1DPort(CLumwiseView* view, int pixelType, int docIndex);
CViewPort* CreateViewMLPort(CLumwiseView* view, int pixelType, int docIndex);
CViewPort* CreateView3DPort(CLumwiseView* view, int pixelType, int docIndex);

CViewPort::CViewPort(CLumwiseView* view, int docIndex) : m_pView(view), m_nDocIndex(docIndex)
{
    // Without a view the document stays null. PrintHeader checks for that; WritePaneInfo reads the
    // document directly and needs one.
    m_pDoc = view ? view->GetDocument(docIndex) : nullptr;
    // exchange hands back the old value, so the first port made gets false and reads the profile;
    // later ports skip it, and a changed profile entry is not picked up here.
    if (!g_spectralRead.exchange(true))
        g_bSupportChannelsDim = lw::TheAppProfile().GetProfileInt("Service", "Spectral", 0) != 0;
}

CViewPort::~CViewPort() = default;

void CViewPort::PointToPositions(ViewPosition*, POINT)
{
}
HRESULT CViewPort::SetZoomFactor(double)
{
    return E_NOTIMPL;
}
void CViewPort::SetPosition(int, int, BOOL, int)
{
}
void CViewPort::OnLabelsChanged()
{
}
void CViewPort::OnMetaDataChanged(LONG, LONG, LONG, VARIANT*)
{
}
void CViewPort::DrawOverlay(CDC*)
{
}
void CViewPort::OnLButton(UINT, POINT)
{
}
void CViewPort::OnSize(UINT, int, int)
{
}
int CViewPort::OnFrameSizing(UINT, RECT*)
{
    return 0;
}
void CViewPort::OnHScroll(UINT, UINT, CScrollBar*)
{
}
void CViewPort::OnVScroll(UINT, UINT, CScrollBar*)
{
}
void CViewPort::SetPalette(CPalette*)
{
}
void CViewPort::UpdateBitmap()
{
}
BOOL CViewPort::OnSetCursor(CWnd*, UINT, UINT)
{
    return FALSE;
}
void CViewPort::SetAxisOrder(const int*)
{
}
void CViewPort::SetAxisOrderIndex(int)
{
}
void CViewPort::SetForceIntegralZoomFactor(BOOL force)
{
    // The setting is stored in the view rather than the port, so a port made later for the same
    // view finds it there.
    if (m_pView)
        m_pView->m_nIntZoom = force;
}
BOOL CViewPort::OnEraseBkgnd(CDC*)
{
    // TRUE is the answer to WM_ERASEBKGND that says the background is dealt with; passed on to
    // Windows, it leaves the old pixels for Draw to cover.
    return TRUE;
}
int CViewPort::UpdateChannelStretches()
{
    return -1;
}
int CViewPort::DeleteCachedData()
{
    return 0;
}
HRESULT CViewPort::GetViewPaneInfo(int, void*, int*)
{
    // A family that does not override this also makes PaneInfoWithIndex fail, before any index is
    // appended.
    return E_FAIL;
}
HRESULT CViewPort::GetViewPaneInfo2(int, void*, int*)
{
    return E_FAIL;
}

void CViewPort::GraphTileSpans(const CIndex&, std::vector<std::pair<POINT, POINT>>& spans)
{
    // Emptied even though the base has no tiles, so a vector the caller uses again keeps no spans
    // from another port.
    spans.clear();
}

int CViewPort::WritePaneInfo(int* out, const RECT& shown, const RECT& picture, int across, int acrossStep,
                             int down, int downStep) const
{
    // out needs room for 17 entries: 0 to 7 for the two rectangles, 8 to 11 for the axis across,
    // 12 to 15 for the axis down and 16 for the bits.
    int n = 0;
    for (const RECT& r : {shown, picture}) {
        out[n++] = r.left;
        out[n++] = r.top;
        out[n++] = r.right;
        out[n++] = r.bottom;
    }
    for (const auto& [axis, step] : {std::pair{across, acrossStep}, std::pair{down, downStep}}) {
        out[n++] = axis;
        out[n++] = 0;
        out[n++] = step;
        out[n++] = m_pDoc->m_aSize[axis];
    }
    out[n++] = m_pDoc->m_aSize[0];
    return n;
}

HRESULT CViewPort::PaneInfoWithIndex(int pane, void* info, int* count, int axis, int plane)
{
    // A local count is used because count may be null, and because n then marks where the index
    // begins. On failure the caller's count stays as it was.
    int n = 0;
    const HRESULT hr = GetViewPaneInfo(pane, info, &n);
    if (FAILED(hr))
        return hr;
    int* out = static_cast<int*>(info);
    // After a record of 17 entries the index fills entries 17 to 22, so info needs room for 23.
    // With axis 4 and plane 7, entry 21 holds 7 and the other five come from m_current; axis -1
    // matches no entry.
    for (int a = 0; a < 6; ++a)
        out[n++] = a == axis ? plane : m_pView->m_current[a];
    if (count)
        *count = n;
    return hr;
}

void CViewPort::OnMouseMove(UINT, POINT point)
{
    if (!m_pView)
        return;
    // A point fixes the channel only on a port that shows one channel per place (the channel
    // tiles); elsewhere the panes give every channel the view shows.
    CIndex index = m_pView->PaneIndex();
    CIndex at;
    PointToIndex(at, point, 0.0);
    // Where the point fixes an axis it wins, elsewhere the pane index stands: if at holds 120 and
    // 80 on axes 2 and 3 and -1 on the rest, those two entries alone are replaced.
    for (int a = 0; a < 6; ++a) {
        if (at[a] != -1)
            index[a] = at[a];
    }
    m_pView->SetPaneInfo(index);
}

BOOL CViewPort::HasRelatedPort() const
{
    // A related port has index 0 and so answers FALSE about itself.
    return m_nDocIndex < 0 && m_pView && m_pView->m_pRelatedPort;
}

void CViewPort::PointToCurrentPosition(ViewPosition* positions, POINT point)
{
    // Cleared first because a port may leave entries untouched, and a stale valid flag would then
    // pass for a known position.
    for (int a = 0; a < 6; ++a)
        positions[a] = ViewPosition{};
    PointToPositions(positions, point);
    for (int a = 0; a < 6; ++a) {
        if (!positions[a].valid) {
            positions[a].value = m_pView ? m_pView->m_current[a] : 0;
            // Filled entries are marked valid too, so the caller can use all six but can no longer
            // tell which ones the point gave.
            positions[a].valid = 1;
        }
    }
}

void CViewPort::PrintHeader(CDC* dc, CPrintInfo*, POINT* position)
{
    if (!dc || !position || !m_pDoc)
        return;
    // The colours set below are undone by RestoreDC at the end, so the picture printed after the
    // text is not affected by them.
    const int saved = dc->SaveDC();
    dc->SetBkColor(RGB(255, 255, 255));
    dc->SetTextColor(RGB(0, 0, 0));
    auto line = [&](const CString& text) {
        dc->TextOut(position->x, position->y, text);
        // The step is the height of the text in the font selected in dc, so the block follows the
        // printer's font.
        position->y += dc->GetTextExtent(text).cy;
    };
    CString title;
    if (CWnd* main = AfxGetMainWnd())
        main->GetWindowText(title);
    line(title);
    const CLumwiseDoc* d = m_pDoc;
    CString text;
    // m_nDims counts axes 0 and 1 as well, so 4 means two picture axes and 5 means three. Other
    // counts print just the title and the time.
    if (d->m_nDims == 4) {
        text.Format("image format %d X %d", d->m_aSize[2], d->m_aSize[3]);
        line(text);
        text.Format("image scale %.1lf %s X %.1lf %s", d->m_dScale[2], (LPCTSTR)d->m_strUnit[2],
                    d->m_dScale[3], (LPCTSTR)d->m_strUnit[3]);
        line(text);
    } else if (d->m_nDims == 5) {
        text.Format("image format %3d X %3d X %3d", d->m_aSize[2], d->m_aSize[3], d->m_aSize[4]);
        line(text);
        const CIndex& c = m_pView->m_current;
        text.Format("cursor at    %3d   %3d   %3d", c[2], c[3], c[4]);
        line(text);
        text.Format("image scale %.1lf %s X %.1lf %s X %.1lf %s", d->m_dScale[2], (LPCTSTR)d->m_strUnit[2],
                    d->m_dScale[3], (LPCTSTR)d->m_strUnit[3], d->m_dScale[4], (LPCTSTR)d->m_strUnit[4]);
        line(text);
    }
    // In the Microsoft runtime the # in %#c selects the long form of date and time.
    line(CTime::GetCurrentTime().Format("printed on %#c"));
    dc->RestoreDC(saved);
}

int CViewPort::AxisOrderToIndex(const int* order, int dimensionCount, int count)
{
    // The number is built in a mixed radix: position i has n - i axes left to choose from, and its
    // digit is the rank of its axis among them. With five dimensions and count 2, the order 3, 4
    // has digits 1 (radix 3) and 1 (radix 2), giving 1 * 2 + 1 = 3; the orders run from 2, 3 as 0
    // to 4, 3 as 5.
    const int n = dimensionCount - 2;
    int number = 0;
    for (int i = 0; i < count; ++i) {
        const int radix = n - i;
        // A count above the number of axes ends here, before a radix of 0 could wipe out the
        // number.
        if (radix <= 0)
            break;
        int digit = order[2 + i] - 2;
        // Each smaller axis already placed lowers the rank by one, as it is no longer free.
        for (int j = 0; j < i; ++j) {
            if (order[2 + j] < order[2 + i])
                --digit;
        }
        number = number * radix + digit;
    }
    return number;
}

void CViewPort::IndexToAxisOrder(int* order, int dimensionCount, int count, int number)
{
    const int n = dimensionCount - 2;
    if (n <= 0)
        return;
    // weight is the number of orders that share one choice at the current position. For five
    // dimensions and count 2 it starts at 2, so number 3 splits into digit 1 and rest 1: axis 3 is
    // taken first, then digit 1 of the free axes 2 and 4 gives 4.
    int weight = 1;
    for (int k = 1; k < count; ++k)
        weight *= std::max(n - k, 1);
    // Indexed by axis, so dimensionCount must not exceed 6.
    bool taken[6] = {};
    for (int i = 0; i < count && i < n; ++i) {
        const int digit = weight ? number / weight : 0;
        number = weight ? number % weight : 0;
        // The digit-th free axis from 2 up.
        int axis = 2, seen = -1;
        for (; axis < dimensionCount; ++axis) {
            if (!taken[axis] && ++seen == digit)
                break;
        }
        // A number outside the range of orders finds no free axis and the search ends at
        // dimensionCount; the last axis is used then, which keeps the index into taken in range.
        axis = std::min(axis, dimensionCount - 1);
        order[2 + i] = axis;
        taken[axis] = true;
        const int radix = n - i - 1;
        if (radix > 0)
            weight /= radix;
    }
}

CViewPort* CreateViewPort(CLumwiseView* view, ViewPortMode mode, int pixelType, int docIndex)
{
    switch (mode) {
    case vpm1DGraph:
        return CreateView1DPort(view, pixelType, docIndex);
    case vpm3DOrthogonal:
        return CreateView3DPort(view, pixelType, docIndex);
    case vpm3DTiled:
        return CreateView4DPort(view, pixelType, docIndex);
    case vpm2DChannelTiled:
        return CreateViewCTPort(view, pixelType, docIndex);
    case vpmMultiLines:
        return CreateViewMLPort(view, pixelType, docIndex);
    default:
        return CreateView2DPort(view, pixelType, docIndex);
    }
}
