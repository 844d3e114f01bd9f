// The poly-line spot and its line profile.

#include "AnnPolyLine.h"

#include "AnnProps.h"

#include "DocBlock.h"
#include "LineProfile.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "RoiIterator.h"
#include "RoisFwd.h"
#include "SpotMask.h"
#include "SpotText.h"
#include "ViewPortHold.h"

#include "PixelTypes.h"
#include "VkSi.h"
#include "gdi/CGdiObject.h"

#include <cmath>
#include <memory>

// Implements the open line of corners: mouse tests, label, text fields, mask and the intensity
// profile along it. Two sets of corners are used: m_aPoints in view pixels serves the mouse tests
// and the label's place, while document corners from CopyCorners or m_aIndex serve lengths,
// comparison, masks and sampling. Corner edits run under a CRoisChangeHold, and SampleProfile
// locks the corners for its whole run. GetProfileLength and SampleProfile both take the pixel
// aspect from AspectOf, so that length and samples refer to the same scaled path.
const char* const CAnnPolyLine::g_szRoiType = "AnnPolyLine";
int CAnnPolyLine::g_nPolyLineWidth = 5;

CAnnPolyLine::CAnnPolyLine(CLumwiseView* view, int x, int y, UINT style)
    : lw::CCornerSpot(view, g_szRoiType, CPoint(x, y), style, false)
{
}

CAnnPolyLine::~CAnnPolyLine()
{
    RemoveFromList();
}

const char16_t* CAnnPolyLine::CreationStatement() const
{
    return u"DataDocuments.ActiveView.NewSpot vkPolyLine, 0 ,0\r";
}

void CAnnPolyLine::AppendInfoExtra(CString& line) const
{
    // The tab comes first because the flag is joined to a line already holding the common fields.
    // ReadInfoExtra reads it back.
    CString flag;
    flag.Format("\t%d", m_bShowLength);
    line += flag;
}

void CAnnPolyLine::ReadInfoExtra(lw::spots::CFieldReader& reader)
{
    // Starts from the present setting, and a line without this field leaves the member alone. A
    // non-zero number is stored as 1.
    int flag = m_bShowLength;
    if (reader.Int(flag))
        m_bShowLength = flag != 0;
}

int CAnnPolyLine::GetPenWidth() const
{
    CLumwiseDoc* doc = GetDoc();
    CViewPort* port = m_pView ? m_pView->m_pPort : nullptr;
    // The size test also protects the division at the end of the method.
    if (!port || !doc || doc->m_aSize[2] <= 0)
        return -1;
    // The port's geometry under the view's drawing lock only: hit tests ask for the width while
    // the view walks its trackers, where no buffer lock may be taken.
    lw::CViewPortHold drawing(m_pView, lw::CViewPortHold::kDrawing);
    CIndex zero(0), far(0);
    far[2] = doc->m_aSize[2];
    far[3] = doc->m_aSize[3];
    POINT p0{}, p1{};
    port->IndexToPoint(p0, zero, 0.5);
    port->IndexToPoint(p1, far, 0.5);
    drawing.Release();
    // The zoom is measured over the full x extent, which spreads the rounding of the two end
    // points over all columns. With 512 columns shown across 1024 view pixels the scale is 2, so a
    // border of 5 gives 10.5 and is truncated to 10.
    return static_cast<int>(double(p1.x - p0.x) / doc->m_aSize[2] * m_nBorderWidth + 0.5);
}

CPoint CAnnPolyLine::GetLabelPoint() const
{
    const CPoint first = m_aPoints.empty() ? CPoint(0, 0) : m_aPoints.front();
    return CPoint(first.x + 8, first.y - 16);
}

int CAnnPolyLine::OnHitTest(POINT point) const
{
    if (!CheckViewConfig(m_pView))
        return -1;
    const int h = GetHandleSize() / 2;
    const int n = GetCornerCount();
    for (int i = 0; i < n; ++i) {
        const CPoint& c = m_aPoints[static_cast<size_t>(i)];
        // The strict comparisons leave out the rim: a handle size of 8 gives h = 4 and hits
        // offsets from -3 to 3. Where handles overlap, the lowest corner index wins.
        if (-h < point.x - c.x && point.x - c.x < h && -h < point.y - c.y && point.y - c.y < h)
            return i;
    }
    // One past the last corner index stands for the label. A point on the line between corners is
    // a miss here and is found by OnSelTest.
    return m_rectLabel.PtInRect(point) ? n : -1;
}

int CAnnPolyLine::OnSelTest(POINT point) const
{
    if (!m_bVisible || !CheckViewConfig(m_pView))
        return -1;
    const int n = GetCornerCount();
    // Half the drawn width in whole pixels plus 4 of slack: width 5 gives 6. The -1 for a missing
    // port halves to 0 and leaves 4.
    const double within = GetPenWidth() / 2 + 4;
    // The result i names the segment from corner i to i + 1. With fewer than two corners the loop
    // does not run.
    for (int i = 0; i + 1 < n; ++i)
        if (DistanceLinePoint(m_aPoints[static_cast<size_t>(i)], m_aPoints[static_cast<size_t>(i) + 1],
                              point) < within)
            return i;
    return m_rectLabel.PtInRect(point) ? n : -1;
}

BOOL CAnnPolyLine::TrackCorner(int index, CWnd* wnd, int x, int y, CWnd* clip)
{
    // The worker samples no line while its corners move.
    CRoisChangeHold hold(GetDoc());
    return lw::CCornerSpot::TrackCorner(index, wnd, x, y, clip);
}

void CAnnPolyLine::InsertCorner(int index, int x, int y)
{
    // Taken before the base touches the corner list, for the same reason as in TrackCorner.
    CRoisChangeHold hold(GetDoc());
    lw::CCornerSpot::InsertCorner(index, x, y);
}

void CAnnPolyLine::RemoveCorner(int index)
{
    CRoisChangeHold hold(GetDoc());
    lw::CCornerSpot::RemoveCorner(index);
}

BOOL CAnnPolyLine::AnnotationTypeAndPositionSameAs(CAnnotation* other)
{
    const auto* o = dynamic_cast<const CAnnPolyLine*>(other);
    if (!o)
        return FALSE;
    const std::vector<POINT> a = CopyCorners(), b = o->CopyCorners();
    const size_t n = a.size();
    if (b.size() != n)
        return FALSE;
    // A line has no preferred direction, so corners A, B, C match both A, B, C and C, B, A. Border
    // width and name are not compared.
    bool forward = true, backward = true;
    for (size_t i = 0; i < n; ++i) {
        forward = forward && a[i].x == b[i].x && a[i].y == b[i].y;
        backward = backward && a[i].x == b[n - 1 - i].x && a[i].y == b[n - 1 - i].y;
    }
    return forward || backward ? TRUE : FALSE;
}

CRoiIterator* CAnnPolyLine::GetIterator(const CIndexRange& range)
{
    return new CRoiPolyLineIt(this, range);
}

void CAnnPolyLine::DrawMask(CDC* dc)
{
    if (!dc)
        return;
    const std::vector<POINT> p = CopyCorners();
    if (p.size() < 2)
        return;
    // The caller chooses the mask value through the DC's text colour. The width is used unscaled
    // because the corners are in document pixels too.
    CPen pen(PS_SOLID, m_nBorderWidth, dc->GetTextColor());
    CPen* old = dc->SelectObject(&pen);
    dc->Polyline(p.data(), static_cast<int>(p.size()));
    // The pen must be deselected before it goes out of scope, as GDI does not delete an object
    // still selected into a DC.
    dc->SelectObject(old);
}

CString CAnnPolyLine::GetLabelText() const
{
    CString text;
    // The name takes the place of the index when there is one: spot 3 without a name starts with
    // "3:" and the length, or shows just "3" when the length is off.
    if (m_bShowLength) {
        if (!m_strName.IsEmpty())
            text.Format("%s:%s", static_cast<const char*>(m_strName),
                        static_cast<const char*>(GetLengthText()));
        else
            text.Format("%d:%s", m_nIndex, static_cast<const char*>(GetLengthText()));
    } else if (!m_strName.IsEmpty()) {
        text.Format("%s", static_cast<const char*>(m_strName));
    } else {
        text.Format("%d", m_nIndex);
    }
    return text;
}

CString CAnnPolyLine::GetLengthText() const
{
    return m_pView && m_pView->m_nUseUnits ? GetLengthTextUnits() : GetLengthTextPixels();
}

CString CAnnPolyLine::GetLengthTextPixels() const
{
    const std::vector<POINT> p = CopyCorners();
    // Sums the steps of each axis separately instead of a straight distance: corners (0, 0), (3,
    // 4), (0, 4) give x 6 and y 4. The 64-bit type keeps the differences and sums from
    // overflowing.
    long long x = 0, y = 0;
    for (size_t i = 1; i < p.size(); ++i) {
        x += std::llabs(static_cast<long long>(p[i].x) - p[i - 1].x);
        y += std::llabs(static_cast<long long>(p[i].y) - p[i - 1].y);
    }
    CLumwiseDoc* doc = GetDoc();
    CString text;
    text.Format("%s:%d, %s:%d", doc ? static_cast<const char*>(doc->m_strLabel[2]) : "x", static_cast<int>(x),
                doc ? static_cast<const char*>(doc->m_strLabel[3]) : "y", static_cast<int>(y));
    return text;
}

CString CAnnPolyLine::GetLengthTextUnits() const
{
    CLumwiseDoc* doc = GetDoc();
    if (!doc)
        return GetLengthTextPixels();
    const std::vector<POINT> p = CopyCorners();
    const double sx = UmPerPixel(2), sy = UmPerPixel(3);
    const CString& ux = doc->m_strUnit[2];
    const CString& uy = doc->m_strUnit[3];
    // One length makes sense only when both axes measure the same thing. With a scale of 0.5 on
    // both, (0, 0) to (6, 8) is hypot(3, 4) = 5. With differing units the code below reports a sum
    // for each axis in its own unit.
    if (ux == uy || (CLumwiseDoc::IsIndexUnit(ux) && CLumwiseDoc::IsIndexUnit(uy))) {
        double l = 0;
        for (size_t i = 1; i < p.size(); ++i)
            l += std::hypot((p[i].x - p[i - 1].x) * sx, (p[i].y - p[i - 1].y) * sy);
        return CFSi(l, l, ux, ' ', 2);
    }
    double x = 0, y = 0;
    for (size_t i = 1; i < p.size(); ++i) {
        x += std::abs((p[i].x - p[i - 1].x) * sx);
        y += std::abs((p[i].y - p[i - 1].y) * sy);
    }
    CString text;
    // The temporary CString objects live until the whole Format call is done, so the pointers
    // taken from them stay valid.
    text.Format("%s:%s, %s:%s", static_cast<const char*>(doc->m_strLabel[2]),
                static_cast<const char*>(CString(CFSi(x, x, ux, ' ', 2))),
                static_cast<const char*>(doc->m_strLabel[3]),
                static_cast<const char*>(CString(CFSi(y, y, uy, ' ', 2))));
    return text;
}

namespace
{

// The y pixel size in x pixels when both axes share a unit and have scales; else 1.
double AspectOf(const CLumwiseDoc* doc)
{
    if (doc->m_strUnit[2] == doc->m_strUnit[3] && doc->m_dScale[2] != 0.0 && doc->m_dScale[3] != 0.0 &&
        doc->m_aSize[2] > 0 && doc->m_aSize[3] > 0) {
        // Scale over size is the extent of one pixel. An x scale of 100 over 1000 columns gives
        // 0.1, a y scale of 100 over 500 rows gives 0.2, so the ratio is 2. The test that follows
        // drops a quotient that overflowed or underflowed to zero.
        const double r = (doc->m_dScale[3] / doc->m_aSize[3]) / (doc->m_dScale[2] / doc->m_aSize[2]);
        if (std::isfinite(r) && r != 0)
            return r;
    }
    return 1.0;
}

} // namespace

int CAnnPolyLine::GetProfileLength() const
{
    CLumwiseDoc* doc = GetDoc();
    if (!doc)
        return static_cast<int>(E_FAIL);
    const double r = AspectOf(doc);
    const std::vector<POINT> p = CopyCorners();
    if (p.empty())
        return -1;
    double l = 0, xp = p[0].x, yp = p[0].y;
    for (size_t i = 1; i < p.size(); ++i) {
        const double dx = p[i].x - xp, dy = r * (p[i].y - yp);
        const double d2 = dx * dx + dy * dy;
        // A step shorter than one pixel is skipped without moving the anchor (xp, yp), so several
        // tiny steps are measured together once they lead far enough away.
        if (d2 < 1.0)
            continue;
        l += std::sqrt(d2);
        xp = p[i].x;
        yp = p[i].y;
    }
    // With aspect 2, (0, 0) to (3, 2) has dx 3 and dy 4, so length 5 gives 4. A single corner, or
    // corners all on one spot, leaves l at 0 and gives -1.
    return static_cast<int>(std::trunc(l - 1.0));
}

BOOL CAnnPolyLine::GetLineExtent(int* dx, int* dy) const
{
    const std::vector<POINT> p = CopyCorners();
    // Defined for a single segment only. The differences keep their sign from first to second
    // corner, and either output pointer may be null.
    if (p.size() != 2)
        return FALSE;
    if (dx)
        *dx = p[1].x - p[0].x;
    if (dy)
        *dy = p[1].y - p[0].y;
    return TRUE;
}

HRESULT CAnnPolyLine::SampleProfile(BYTE* row, int64_t rowBytes, int samples, const CIndex* position)
{
    CLumwiseDoc* doc = GetDoc();
    if (!doc || !row || samples < 0 || (!doc->m_pData && !doc->m_pDataHolder))
        return E_FAIL;
    const int channels = std::max(doc->m_aSize[1], 1);
    // The corners stay still for the whole line.
    CSemLock lock(m_lockIndex, CSemLock::eLockExclusive);
    std::vector<POINT> corners(m_aIndex.size());
    for (size_t i = 0; i < m_aIndex.size(); ++i)
        corners[i] = {m_aIndex[i][2], m_aIndex[i][3]};
    // The worker passes the position it took on the GUI thread.
    const CIndex at = position ? *position : m_pView ? m_pView->m_current : CIndex(0);
    // A position outside the document is moved to the nearest plane. The inner max keeps the upper
    // bound from falling below 0, which std::clamp requires.
    const int z = std::clamp(at[4], 0, std::max(doc->m_aSize[4], 1) - 1);
    const int t = std::clamp(at[5], 0, std::max(doc->m_aSize[5], 1) - 1);
    lw::spots::ProfilePlane plane;
    plane.channels = channels;
    plane.columns = doc->m_aSize[2];
    plane.rows = doc->m_aSize[3];
    // Declared outside the branch because plane.base may point into the block, which has to live
    // until the sampling is done.
    std::unique_ptr<lw::CDocBlock> block;
    if (doc->m_pData) {
        // The increments are indexed one lower than the sizes: axis 4 steps by m_aIncr[3], axis 1
        // by m_aIncr[0]. The block's Step below takes the axis number itself.
        plane.base = doc->m_pData + doc->m_aIncr[3] * z + doc->m_aIncr[4] * t;
        plane.channelStep = doc->m_aIncr[0];
        plane.xStep = doc->m_aIncr[1];
        plane.yStep = doc->m_aIncr[2];
    } else {
        // Asks for all channels, columns and rows but a single plane: axes 4 and 5 have count 1 at
        // the chosen position, and axes from 6 up have count 1 at 0.
        int64_t first[LW_MAX_AXES] = {}, count[LW_MAX_AXES] = {};
        for (int a = 1; a < LW_MAX_AXES; ++a)
            count[a] = a < 6 ? std::max(doc->m_aSize[a], 1) : 1;
        first[4] = z, count[4] = 1;
        first[5] = t, count[5] = 1;
        block = std::make_unique<lw::CDocBlock>(doc->m_pDataHolder, first, count, false);
        if (!block->Data())
            return E_FAIL;
        plane.base = block->Data();
        plane.channelStep = block->Step(1);
        plane.xStep = block->Step(2);
        plane.yStep = block->Step(3);
    }
    // Checked before anything is written, so a row that is too short stays untouched. For
    // instance, 100 samples of 2 channels at 2 bytes need 400 bytes; the product is formed in 64
    // bits.
    const int64_t element = doc->GetSampleBytes();
    if (rowBytes < static_cast<int64_t>(samples) * channels * element)
        return E_FAIL;
    const double r = AspectOf(doc);
    // The lambda runs with T set to the document's pixel type, which makes the cast of the row
    // match its element size.
    lw::DispatchPixelType(doc->m_nDataType, [&]<class T>() {
        lw::spots::SampleProfileT<T>(plane, corners.data(), static_cast<int>(corners.size()), r,
                                     m_nBorderWidth, reinterpret_cast<T*>(row), samples);
    });
    return S_OK;
}

// --- CRoiPolyLineIt ---

CRoiPolyLineIt::CRoiPolyLineIt(CAnnPolyLine* spot, const CIndexRange& range)
    : CRoiMaskIt(spot ? spot->GetDoc() : nullptr, range)
{
    CLumwiseDoc* doc = m_pDoc;
    // The covered pixels are worked out once, here, from a copy of the corners, so later edits of
    // the spot do not alter a running iterator. Without a spot or document the mask stays empty.
    lw::spots::CSpotMask mask(doc ? doc->m_aSize[2] : 0, doc ? doc->m_aSize[3] : 0);
    if (spot) {
        std::vector<lw::spots::MaskPoint> corners;
        for (const POINT& p : spot->CopyCorners())
            corners.push_back({double(p.x), double(p.y)});
        mask.StrokePolyline(corners, spot->m_nBorderWidth);
    }
    Start(std::move(mask));
}

void CAnnPolyLine::OnViewLButtonDlbClk(UINT, POINT)
{
    try {
        CPSheet sheet("Spot Properties");
        // Sheet and page are locals of this modal call, so the sheet must not delete itself.
        sheet.m_bAutoDelete = FALSE;
        CPolyLineProps page(this);
        sheet.AddPage(&page);
        sheet.DoModal();
    }
    LUMDOC_CATCH_BOX("CAnnPolyLine::OnViewLButtonDlbClk")
    NotifyChange(true);
}
