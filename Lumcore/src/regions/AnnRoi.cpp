// The spot base: numbering, name and colour through the manager, hit tests, keys, label, print.

#include "AnnRoi.h"

#include "AnnProps.h"

#include "IdsDoc.h"
#include "LumwiseView.h"
#include "RoisFwd.h"
#include "SpotObjectHooks.h"
#include "View2DPort.h"

#include "BString.h"
#include "BstrFormat.h"
#include "VkRecording.h"
#include "gdi/CGdiObject.h"
#include "mfc/CWinApp.h"
#include "win32/hooks.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace
{

// Gives spots their common behaviour and connects them to the document's spot list, which is
// reached solely through the function table g_roisHooks. Callers test a hook before using it and
// do without its effect when it is absent. A change goes from SetColor, AddToList or NotifyChange
// through a hook to the manager, while geometry goes through the view's port between view pixels
// and document ranges. Drawing comes in pairs, BeginDraw and then DrawBox, and DrawLabel leaves
// the label's rectangle for later hit tests. The tables are process-wide, without a lock, and
// should be set before spots are created, since the constructor uses them.
RoisHooks g_roisHooks;
lw::SpotObjectHooks g_spotObjectHooks;

} // namespace

namespace lw
{

// Replaces the whole table and returns the previous one, so that a caller can put it back later.
SpotObjectHooks SetSpotObjectHooks(const SpotObjectHooks& hooks)
{
    const SpotObjectHooks old = g_spotObjectHooks;
    g_spotObjectHooks = hooks;
    return old;
}

const SpotObjectHooks& GetSpotObjectHooks()
{
    return g_spotObjectHooks;
}

} // namespace lw

RoisHooks SetRoisHooks(const RoisHooks& hooks)
{
    const RoisHooks old = g_roisHooks;
    g_roisHooks = hooks;
    return old;
}

const RoisHooks& GetRoisHooks()
{
    // A reference to the live table: a later SetRoisHooks changes what its holder sees. Take a
    // copy to keep the present hooks.
    return g_roisHooks;
}

// Stops the worker for the lifetime of this object; the destructor releases it, also when an
// exception leaves the scope. Without a document or a spot list neither call is made. The list
// must not be created or deleted while a hold is alive, or the two calls would not pair up.
CRoisChangeHold::CRoisChangeHold(CLumwiseDoc* doc) : m_pDoc(doc)
{
    if (m_pDoc && m_pDoc->m_pRois)
        if (auto f = lw::CheckedHook(g_roisHooks.stopDuringChange, "RoisHooks::stopDuringChange"))
            f(m_pDoc, true);
}

CRoisChangeHold::~CRoisChangeHold()
{
    if (m_pDoc && m_pDoc->m_pRois)
        if (auto f = lw::CheckedHook(g_roisHooks.stopDuringChange, "RoisHooks::stopDuringChange"))
            f(m_pDoc, false);
}

int SScanRasterScaling::X(int x) const
{
    // Rounds toward zero: 15 * 0.5 + 3 = 10.5 gives 10. The clamp keeps the value within int,
    // because converting a larger double is undefined.
    return static_cast<int>(std::clamp(std::trunc(x * scaleX + offsetX), -2.0e9, 2.0e9));
}

int SScanRasterScaling::Y(int y) const
{
    return static_cast<int>(std::clamp(std::trunc(y * scaleY + offsetY), -2.0e9, 2.0e9));
}

// --- CAnnRoi ---

CAnnRoi::CAnnRoi(CLumwiseView* view, const char* type, CPoint point, UINT style)
    : CAnnotation(view, type, point, style)
{
    m_viewIndex.Clear(0);
    m_rectLabel.SetRectEmpty();
    m_sizeMin = CSize(0, 0);
    m_bAllowInvert = TRUE;
    // Overrides those style bits whatever the caller passed: spots have their resize handles
    // outside the rectangle.
    m_nStyle = (m_nStyle & ~(whiteLine | solidLine | resizeInside)) | resizeOutside;
    m_bBleach = 1;
    m_nBorderWidth = 5;
    m_nBleachMode = 0;
    m_crColor = 0xFFFFFFFF;
    m_nIndex = -1;
    // The spot is not in the list yet, so its number is the count plus one. The hooks here and
    // below run while the object is just a CAnnRoi: they must not rely on overrides or members of
    // the derived class, which is not constructed yet.
    if (CRois* rois = GetRois()) {
        const auto count = lw::CheckedHook(g_roisHooks.getCount, "RoisHooks::getCount");
        if (auto f = lw::CheckedHook(g_roisHooks.setUniqueColorName, "RoisHooks::setUniqueColorName"))
            f(rois, this, (count ? count(rois) : 0) + 1);
    }
    if (auto f = lw::CheckedHook(g_spotObjectHooks.attach, "SpotObjectHooks::attach"))
        m_pSpotObject = f(this);
}

CAnnRoi::~CAnnRoi()
{
    if (m_pSpotObject)
        if (auto f = lw::CheckedHook(g_spotObjectHooks.detach, "SpotObjectHooks::detach"))
            f(std::exchange(m_pSpotObject, nullptr));
}

CLumwiseDoc* CAnnRoi::GetDoc() const
{
    return m_pView ? m_pView->GetDocument() : nullptr;
}

CRois* CAnnRoi::GetRois() const
{
    CLumwiseDoc* doc = GetDoc();
    return doc ? doc->m_pRois : nullptr;
}

void CAnnRoi::SetIndex(int number)
{
    CString old;
    old.Format("%d", m_nIndex);
    // A name equal to the old number counts as automatic and follows the new one: spot "3"
    // renumbered to 2 becomes "2", while "Cell" keeps its name. The test has to come before
    // m_nIndex changes.
    const bool follows = m_strName.IsEmpty() || m_strName == old;
    m_nIndex = number;
    if (follows)
        SetName("");
}

void CAnnRoi::SetName(const char* name)
{
    m_strName = name ? name : "";
    // Tabs separate the fields of the info line, so a tab inside a name would shift the fields
    // after it. An empty or null name becomes the spot's number.
    m_strName.Replace('\t', ' ');
    if (m_strName.IsEmpty())
        m_strName.Format("%d", m_nIndex);
    if (m_pView)
        m_pView->Invalidate(TRUE);
    if (CRois* rois = GetRois())
        if (auto f = lw::CheckedHook(g_roisHooks.checkDoc, "RoisHooks::checkDoc"))
            f(rois, 0, -1);
}

// Does not write m_crColor itself: the manager gets the spot's position in the list and carries
// out the change. A spot whose document has no list keeps its colour.
void CAnnRoi::SetColor(COLORREF color)
{
    if (color == m_crColor)
        return;
    CRois* rois = GetRois();
    if (!rois)
        return;
    const auto find = lw::CheckedHook(g_roisHooks.findRoi, "RoisHooks::findRoi");
    if (auto f = lw::CheckedHook(g_roisHooks.setColor, "RoisHooks::setColor"))
        f(rois, find ? find(rois, this) : -1, color, 1, 1);
}

void CAnnRoi::AddToList(int position)
{
    CLumwiseDoc* doc = GetDoc();
    if (!doc)
        return;
    if (!doc->m_pRois)
        if (auto f = lw::CheckedHook(g_roisHooks.create, "RoisHooks::create"))
            f(doc);
    // Read again, because the create hook may just have supplied the list.
    if (doc->m_pRois)
        if (auto f = lw::CheckedHook(g_roisHooks.addRoi, "RoisHooks::addRoi"))
            f(doc->m_pRois, this, position);
}

// May run twice for one spot, from OnCloseView and again from the destructor, so the removeRoi
// hook has to accept a spot that is no longer listed.
void CAnnRoi::RemoveFromList()
{
    if (CRois* rois = GetRois())
        if (auto f = lw::CheckedHook(g_roisHooks.removeRoi, "RoisHooks::removeRoi"))
            f(rois, this);
}

// Marks the results invalid in either case; notify also reports this spot as changed. The invalid
// mark comes first, so whatever roiChanged starts already finds the old results discarded.
void CAnnRoi::NotifyChange(bool notify) const
{
    CRois* rois = GetRois();
    if (!rois)
        return;
    if (auto f = lw::CheckedHook(g_roisHooks.setInvalid, "RoisHooks::setInvalid"))
        f(rois);
    if (notify)
        if (auto f = lw::CheckedHook(g_roisHooks.roiChanged, "RoisHooks::roiChanged"))
            f(rois, this, 2);
}

BOOL CAnnRoi::CheckViewConfig(CLumwiseView* view)
{
    if (!view || view->m_nPort != vpm2DImage)
        return FALSE;
    // The view must show axes 2 and 3, in either order. Otherwise a spot is neither drawn nor hit.
    const int h = view->m_aAxisOrder[2], v = view->m_aAxisOrder[3];
    return (h == 2 && v == 3) || (h == 3 && v == 2);
}

// The top-left corner gives the begin and the bottom-right the end, so callers that may hold an
// inverted rectangle normalize it first. Without a port the range stays cleared to -1.
void CAnnRoi::RectToRoi(CIndexRange& range, const RECT& rect) const
{
    range.Clear(-1);
    CViewPort* port = m_pView ? m_pView->m_pPort : nullptr;
    if (!port)
        return;
    port->PointToIndex(range.m_begin, CPoint(rect.left, rect.top), 0.0);
    port->PointToIndex(range.m_end, CPoint(rect.right, rect.bottom), 0.0);
}

// The inverse direction. The result may be inverted, so callers normalize it before testing or
// measuring; without a port it is empty.
void CAnnRoi::RoiToRect(CRect& rect, const CIndexRange& range) const
{
    rect.SetRectEmpty();
    CViewPort* port = m_pView ? m_pView->m_pPort : nullptr;
    if (!port)
        return;
    port->IndexToPoint(rect.TopLeft(), range.m_begin, 0.5);
    port->IndexToPoint(rect.BottomRight(), range.m_end, 0.5);
}

CString CAnnRoi::GetLabelText() const
{
    CString text;
    if (!m_strName.IsEmpty())
        text.Format(" %s ", (LPCTSTR)m_strName);
    else
        text.Format(" %d ", m_nIndex);
    return text;
}

void CAnnRoi::DrawLabel(CDC* dc, CPoint anchor, const CRect& bounds) const
{
    if (!dc)
        return;
    const bool printing = dc->IsPrinting() != FALSE;
    const COLORREF oldText = dc->SetTextColor(m_bBleach ? RGB(255, 255, 255) : RGB(0, 0, 0));
    const COLORREF oldBack = dc->SetBkColor(m_bBleach ? RGB(0, 0, 0) : RGB(255, 255, 255));
    const CString text = GetLabelText();
    CFont* oldFont = nullptr;
    if (printing && m_pView && m_pView->m_hWnd)
        if (CFont* font = m_pView->GetFont())
            oldFont = dc->SelectObject(font);
    // The font is selected before this measurement, since the extent depends on it. With bounds
    // 0..100, a label 30 wide at 90 moves to 70..100. The left edge is corrected last, so a label
    // wider than the pane shows its beginning: at 130 wide it moves to -30..100 and then to
    // 0..130.
    CRect r(anchor, dc->GetTextExtent(text));
    if (r.right > bounds.right)
        r.OffsetRect(bounds.right - r.right, 0);
    if (r.bottom > bounds.bottom)
        r.OffsetRect(0, bounds.bottom - r.bottom);
    if (r.left < bounds.left)
        r.OffsetRect(bounds.left - r.left, 0);
    dc->TextOut(r.left, r.top, text);
    if (oldFont)
        dc->SelectObject(oldFont);
    // Printer coordinates would misplace the label for mouse hits, so the screen position is kept.
    if (!printing)
        m_rectLabel = r;
    dc->SetTextColor(oldText);
    dc->SetBkColor(oldBack);
}

void CAnnRoi::DrawMask2(CDC* dc)
{
    DrawMask(dc);
}

CString CAnnRoi::GetInfoUm()
{
    return CString();
}

void CAnnRoi::SetInfoUm(const char*)
{
}

void CAnnRoi::NewScanRaster(SScanRasterScaling*)
{
}

int CAnnRoi::OnHitTestHandle(POINT point) const
{
    const UINT mask = GetHandleMask();
    for (int i = 0; i < 8; ++i) {
        // Bit i of the mask stands for handle i, and the handle's number is also the hit code.
        // Handles come before the label, which counts as the middle.
        if (!(mask & (1u << i)))
            continue;
        CRect h;
        GetHandleRect(i, &h);
        if (h.PtInRect(point))
            return i;
    }
    if (m_rectLabel.PtInRect(point))
        return hitMiddle;
    return -1;
}

int CAnnRoi::OnHitTestArea(POINT point) const
{
    CRect r = m_rect;
    // PtInRect is false for an inverted rectangle, so a copy is normalized first.
    r.NormalizeRect();
    return r.PtInRect(point) ? hitMiddle : -1;
}

// Each edge is a band of three pixels: with left at 100, x from 99 to 101 counts. At a corner the
// left or right edge wins over top and bottom, because it is tested first. m_rect is used as it
// stands and must be normalized.
int CAnnRoi::OnHitTestBorder(POINT point) const
{
    const CRect& r = m_rect;
    const int x = point.x, y = point.y;
    if (x < r.left - 2 || x > r.right + 2 || y < r.top - 2 || y > r.bottom + 2)
        return -1;
    if (r.left - 2 < x && x < r.left + 2)
        return hitLeft;
    if (r.right - 2 < x && x < r.right + 2)
        return hitRight;
    if (r.top - 2 < y && y < r.top + 2)
        return hitTop;
    if (r.bottom - 2 < y && y < r.bottom + 2)
        return hitBottom;
    return -1;
}

// Below zoom 1 a document pixel is smaller than a view pixel and a step of one might not show. The
// step is enlarged to about one view pixel: at zoom 0.25, 1 becomes 4; at 0.4, 1 / 0.4 + 0.5 = 3
// gives 3. Zero stays zero, the sign is kept, and at zoom 1 or more nothing changes.
void CAnnRoi::AdjustMoveForZoomFactor(CSize& delta) const
{
    const auto* port = m_pView ? dynamic_cast<const CView2DPort*>(m_pView->m_pPort) : nullptr;
    if (!port || !(port->m_dZoom < 1.0) || !(port->m_dZoom > 0.0))
        return;
    const double z = port->m_dZoom;
    auto scale = [z](LONG d) {
        const LONG s = d < 0 ? -1 : 1;
        return static_cast<LONG>(s * std::trunc(std::abs(static_cast<double>(d)) / z + 0.5));
    };
    delta.cx = scale(delta.cx);
    delta.cy = scale(delta.cy);
}

void CAnnRoi::OnMultiTrackLButtonDown(CPoint point)
{
    m_ptMultiStart = m_ptMultiLast = point;
}

void CAnnRoi::OnMultiTrackMouseMove(CDC*, CPoint)
{
}

int CAnnRoi::OnHitTest(POINT point) const
{
    if (!m_bVisible || !CheckViewConfig(m_pView))
        return -1;
    // Handles are tested before the area they may overlap. The owner hears of hits inside the area
    // but not of those on a handle or the label; SetCursor calls this method too, so moving the
    // mouse over the spot can also send tmHit.
    int hit = OnHitTestHandle(point);
    if (hit == -1) {
        hit = OnHitTestArea(point);
        if (hit == hitMiddle)
            SendOwner(tmHit, hit);
    }
    return hit;
}

BOOL CAnnRoi::SetCursor(CWnd* wnd, UINT) const
{
    if (!wnd || !wnd->m_hWnd)
        return FALSE;
    CPoint point;
    ::GetCursorPos(&point);
    ::ScreenToClient(wnd->m_hWnd, &point);
    const int hit = OnHitTest(point);
    return hit >= 0 && hit <= hitMiddle && SetHitCursor(hit);
}

void CAnnRoi::OnCloseView()
{
    // The list is left first, while m_pView still leads to the document. The spot deletes itself,
    // so it must live on the heap, and the caller must not use it after this call.
    RemoveFromList();
    LwTracker::OnCloseView();
    delete this;
}

int CAnnRoi::OnSelTest(POINT point) const
{
    if (!m_bVisible || !CheckViewConfig(m_pView))
        return -1;
    const int hit = OnHitTestHandle(point);
    // Unlike OnHitTest, a point well inside the rectangle does not count: selecting takes the
    // border, a handle or the label.
    return hit != -1 ? hit : OnHitTestBorder(point);
}

void CAnnRoi::OnViewLButtonDlbClk(UINT, POINT)
{
    try {
        CPSheet sheet("Spot Properties");
        // Sheet and page live on the stack, so neither may delete itself when the dialog closes.
        sheet.m_bAutoDelete = FALSE;
        CAnnRoiProps page(this);
        page.m_bDeleteWithSheet = FALSE;
        sheet.AddPage(&page);
        sheet.DoModal();
    }
    LUMDOC_CATCH_BOX("CAnnRoi::OnViewLButtonDlbClk")
    // OK or Cancel: the results are measured again.
    NotifyChange(true);
}

long CAnnRoi::OnViewRButtonDown(UINT flags, POINT point)
{
    return PropertiesMenu(flags, point);
}

BOOL CAnnRoi::OnViewKeyDown(UINT key, UINT repeat, UINT flags)
{
    CSize delta(0, 0);
    switch (key) {
    case VK_LEFT:
        delta.cx = -1;
        break;
    case VK_UP:
        delta.cy = -1;
        break;
    case VK_RIGHT:
        delta.cx = 1;
        break;
    case VK_DOWN:
        delta.cy = 1;
        break;
    case VK_DELETE:
        // A repeat count of zero deletes without recording.
        if (repeat != 0)
            lw::RecordStatement(BstrFormatW(u"DataDocuments.ActiveDataDocument.Spots.ActiveSpot.Delete\r"));
        // No member may be touched after this, hence the immediate return; the caller must not use
        // the spot either once VK_DELETE has been handled.
        delete this;
        return TRUE;
    default:
        return CAnnotation::OnViewKeyDown(key, repeat, flags);
    }
    AdjustMoveForZoomFactor(delta);
    Move(delta, true);
    return TRUE;
}

// m_dScale is the extent of the whole axis, so 256 micrometres over 512 pixels gives 0.5. An
// unusable size or scale gives 1.0, which keeps the division in UmToPixel valid and makes
// micrometres equal pixels.
double CAnnRoi::UmPerPixel(int axis) const
{
    const CLumwiseDoc* doc = GetDoc();
    if (!doc || axis < 0 || axis >= 6 || doc->m_aSize[axis] <= 0 || doc->m_dScale[axis] == 0.0 ||
        !std::isfinite(doc->m_dScale[axis]))
        return 1.0;
    return doc->m_dScale[axis] / doc->m_aSize[axis];
}

int CAnnRoi::UmToPixel(double value, int axis) const
{
    // Rounds to the nearest pixel, halves upward: at 0.25 per pixel, 2.6 gives 10.4 and then 10. A
    // value that is not finite becomes 0.
    const double v = std::floor(value / UmPerPixel(axis) + 0.5);
    return static_cast<int>(std::isfinite(v) ? std::clamp(v, -2.0e9, 2.0e9) : 0.0);
}

// A null dc just asks for the pane. When the port reports none, the client area is returned and no
// clip is set.
CRect CAnnRoi::ClipToPane(CDC* dc) const
{
    CRect pane(0, 0, 0, 0);
    int info[32] = {};
    if (m_pView && m_pView->m_pPort && SUCCEEDED(m_pView->m_pPort->GetViewPaneInfo(0, info, nullptr))) {
        pane.SetRect(info[0], info[1], info[2], info[3]);
        if (dc)
            dc->IntersectClipRect(&pane);
    } else if (m_pView) {
        m_pView->GetClientRect(&pane);
    }
    return pane;
}

// The returned state must go to RestoreDC, which DrawBox does. On screen the mapping is reset so
// that logical units are client pixels, the units of m_rect and the mouse.
int CAnnRoi::BeginDraw(CDC* dc) const
{
    const int saved = dc->SaveDC();
    if (dc->IsPrinting()) {
        SetPrintMapping(dc);
    } else {
        dc->SetMapMode(MM_TEXT);
        dc->SetWindowOrg(0, 0);
        dc->SetViewportOrg(0, 0);
    }
    return saved;
}

void CAnnRoi::DrawBox(CDC* dc, const CRect& box, const CRect& pane, int saved)
{
    {
        // Width 0 draws a line one device pixel wide under any mapping, also on a printer. The
        // mask removes the top byte, so the initial 0xFFFFFFFF draws as white.
        CPen pen(PS_SOLID, 0, m_crColor & 0xFFFFFF);
        CPen* oldPen = dc->SelectObject(&pen);
        CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
        const int oldRop = dc->SetROP2(R2_COPYPEN);
        dc->Rectangle(&box);
        dc->SetROP2(oldRop);
        if (oldBrush)
            dc->SelectObject(oldBrush);
        dc->SelectObject(oldPen);
    }
    if (!dc->IsPrinting())
        LwTracker::OnDraw(dc);
    DrawLabel(dc, box.BottomRight(), pane);
    dc->RestoreDC(saved);
    // The view shows another image than at the last drawing, so results measured there no longer
    // apply. Remembering the index makes this happen once per change and not at each paint.
    if (m_pView && !(m_pView->m_current == m_viewIndex)) {
        NotifyChange(false);
        m_viewIndex = m_pView->m_current;
    }
}

void CAnnRoi::MoveRange(CIndexRange& range, CSize delta)
{
    if (!m_pView)
        return;
    const int h = m_pView->m_aAxisOrder[2], v = m_pView->m_aAxisOrder[3];
    {
        CRoisChangeHold hold(GetDoc());
        // The step goes to the axes as shown: in a view with axes 3 and 2, a horizontal step
        // changes axis 3. Begin and end move together, so the size stays.
        if (h >= 0 && h < 6) {
            range.m_begin[h] += delta.cx;
            range.m_end[h] += delta.cx;
        }
        if (v >= 0 && v < 6) {
            range.m_begin[v] += delta.cy;
            range.m_end[v] += delta.cy;
        }
    }
    m_pView->Invalidate(TRUE);
}

HRESULT CAnnRoi::BoxEdge(const CRect& box, bool vertical, long* value)
{
    if (!value)
        return E_POINTER;
    CRect r = box;
    r.NormalizeRect();
    *value = vertical ? r.top : r.left;
    return S_OK;
}

HRESULT CAnnRoi::MoveToEdge(const CRect& box, bool vertical, long value)
{
    long edge = 0;
    BoxEdge(box, vertical, &edge);
    const auto* port = m_pView ? dynamic_cast<const CView2DPort*>(m_pView->m_pPort) : nullptr;
    const double zoom = port && port->m_dZoom > 0.0 ? port->m_dZoom : 1.0;
    // View pixels become whole document pixels: from edge 40 to 100 at zoom 2 is a step of 30. A
    // distance under half a document pixel rounds to 0 and the spot stays.
    const double d = std::round((static_cast<double>(value) - static_cast<double>(edge)) / zoom);
    // Written as a negation so that NaN is refused as well. Nothing has moved yet at this return.
    if (!(std::abs(d) <= static_cast<double>(INT_MAX / 2)))
        return DISP_E_OVERFLOW;
    const LONG step = static_cast<LONG>(d);
    Move(vertical ? CSize(0, step) : CSize(step, 0), false);
    return S_OK;
}

bool CAnnRoi::SameOnShownAxes(const CIndexRange& a, const CIndexRange& b) const
{
    if (!m_pView)
        return false;
    for (int axis : {m_pView->m_aAxisOrder[2], m_pView->m_aAxisOrder[3]}) {
        if (axis < 0 || axis >= 6)
            return false;
        if (a.m_begin[axis] != b.m_begin[axis] || a.m_end[axis] != b.m_end[axis])
            return false;
    }
    return true;
}

void CAnnRoi::SetPrintMapping(CDC* dc) const
{
    CRect client(0, 0, 1, 1);
    if (m_pView)
        m_pView->GetClientRect(&client);
    const int* p = m_pView ? m_pView->m_printRect : nullptr;
    // The mode is set first, because the extents below take effect only in a scalable mode. A
    // client width of 800 mapped to a print rectangle from 100 to 2100 puts view x 400 at 100 +
    // 400 * 2000 / 800 = 1100. Extents are at least 1, since zero is not valid.
    dc->SetMapMode(MM_ANISOTROPIC);
    dc->SetWindowOrg(0, 0);
    dc->SetWindowExt(std::max(client.Width(), 1), std::max(client.Height(), 1));
    if (p) {
        dc->SetViewportOrg(p[0], p[1]);
        dc->SetViewportExt(p[2] - p[0], p[3] - p[1]);
    }
}

void CAnnRoi::OnViewPrint(CDC* dc, CPrintInfo*)
{
    if (!dc)
        return;
    const int saved = dc->SaveDC();
    SetPrintMapping(dc);
    OnDraw(dc);
    dc->RestoreDC(saved);
}

void CAnnRoi::OnSetFocus(LwTracker* gained, LwTracker* lost)
{
    if (CRois* rois = GetRois())
        if (auto f = lw::CheckedHook(g_roisHooks.onSetFocusRoi, "RoisHooks::onSetFocusRoi"))
            f(rois, gained == this ? this : nullptr);
    LwTracker::OnSetFocus(gained, lost);
}

void CAnnRoi::RecordActivation()
{
    CRois* rois = GetRois();
    if (!rois)
        return;
    const auto find = lw::CheckedHook(g_roisHooks.findRoi, "RoisHooks::findRoi");
    const int i = find ? find(rois, this) : -1;
    // Positions found in the list count from 0 and the recorded statement counts from 1. A spot
    // that is not listed records nothing.
    if (i >= 0)
        lw::RecordStatement(BstrFormatW(u"\tDataDocuments.ActiveDataDocument.Spots(%d).Activate\r", i + 1));
}

HRESULT CAnnRoi::put_Color(COLORREF value)
{
    SetColor(value);
    return S_OK;
}

int bLwBleachDevPresent = 0;

// TRUE means one more spot may be added, so ask before creating it. Without a view, document, list
// or count hook no limit applies.
BOOL CheckSpotCountLimit(CLumwiseView* view, bool showMessage)
{
    if (!view)
        return TRUE;
    CLumwiseDoc* doc = view->GetDocument();
    if (!doc || !doc->m_pRois)
        return TRUE;
    const auto count = lw::CheckedHook(g_roisHooks.getCount, "RoisHooks::getCount");
    if (!count || count(doc->m_pRois) < g_iSpotCountLimit)
        return TRUE;
    if (showMessage) {
        CString text;
        text.Format("The maximum number %d of spots is reached.", g_iSpotCountLimit);
        AfxMessageBox(text, MB_OK);
    }
    return FALSE;
}

void CAnnRoi::DrawOutlineMask(CDC* dc, const std::vector<POINT>& outline) const
{
    if (!dc || outline.empty())
        return;
    if (m_nBleachMode == 1) {
        CPen pen(PS_SOLID, m_nBorderWidth, m_bBleach ? RGB(255, 255, 255) : RGB(0, 0, 0));
        CPen* old = dc->SelectObject(&pen);
        // The line is not closed here, so the outline must end on its first point to give a closed
        // border; Polygon below closes the figure itself and fills it with the caller's brush.
        dc->Polyline(outline.data(), static_cast<int>(outline.size()));
        dc->SelectObject(old);
        return;
    }
    CGdiObject* oldPen = dc->SelectStockObject(NULL_PEN);
    dc->Polygon(outline.data(), static_cast<int>(outline.size()));
    if (oldPen)
        dc->SelectObject(oldPen);
}
