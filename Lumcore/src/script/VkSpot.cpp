// CVkSpot: one spot as scripts see it.

#include "VkSpot.h"

#include "AnnCorners.h"
#include "AnnEllipse.h"
#include "AnnPoint.h"
#include "AnnPolyLine.h"
#include "AnnRect.h"
#include "AnnRoi.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "RoiIterator.h"
#include "Rois.h"
#include "ScriptGeometry.h"

#include "SafeArrayHelpers.h"
#include "com/combstr.h"
#include "gdi/uidraw.h"
#include "win32/format.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>

namespace
{

// Rounds to the nearest whole number with halves going up: 2.5 gives 3 and -2.5 gives -2. The
// result must fit a LONG, so callers with large values test the range before they round.
LONG Nearest(double v)
{
    return static_cast<LONG>(std::floor(v + 0.5));
}

// Takes a double so that sums and products can be tested before they are narrowed to a LONG.
bool WithinGeometry(double v)
{
    return lw::WithinScriptGeometry(v);
}

// VARIANT_TRUE is -1, not 1, so a C++ bool must not be stored in a VARIANT_BOOL directly.
constexpr VARIANT_BOOL Bool(bool value)
{
    return value ? VARIANT_TRUE : VARIANT_FALSE;
}

// Links the name a spot gives for itself to the type scripts see. Attach compares the names
// exactly, so a spot class that is renamed or added needs its entry here.
struct TypeName {
    const char* name;
    VkSpot type;
};
constexpr TypeName kTypes[] = {{"AnnRect", vkRectangle},
                               {"AnnPoint", vkPoint},
                               {"AnnEllipse", vkEllipse},
                               {"AnnPolygon", vkPolygon},
                               {"AnnPolyLine", vkPolyLine}};

// An array (1 To 2, 1 To n) of VT_I4 elements: the points' x and y plus one.
HRESULT MakePointArray(const std::vector<POINT>& points, VARIANT* out)
{
    // Each bound is a count followed by a lower bound, so both dimensions start at 1. An empty
    // point list gives a second dimension without elements.
    SAFEARRAYBOUND bounds[2] = {{2, 1}, {static_cast<ULONG>(points.size()), 1}};
    const HRESULT hr = CreateVariantSafeArray(out, VT_VARIANT, 2, bounds);
    if (FAILED(hr))
        return hr;
    for (size_t i = 0; i < points.size(); ++i) {
        LONG index[2] = {1, static_cast<LONG>(i + 1)};
        // Scripts see coordinates from 1: the stored point (4, 9) is written as 5 and 10.
        // SafeArrayPutElement copies the variant, so the local one may go.
        CComVariant x(LONG(points[i].x + 1));
        SafeArrayPutElement(out->parray, index, &x);
        index[0] = 2;
        CComVariant y(LONG(points[i].y + 1));
        SafeArrayPutElement(out->parray, index, &y);
    }
    return S_OK;
}

// The array of a point list: two dimensions, the first of exactly 2 elements, the second of at
// least one; its points read relative to the lower bounds, stored minus 1. A failed element
// conversion stops with the points read so far (E_UNEXPECTED).
// range: a value beyond the geometry the spots hold.
enum class ReadPoints { ok, shape, conversion, range };
// The caller's list is left untouched on a shape failure. After that test it is sized in full and
// filled with zeros, so on a conversion or range failure it is incomplete and must not be used.
ReadPoints ReadPointArray(VARIANT* value, std::vector<POINT>& points)
{
    SAFEARRAY* array = GetVariantSafeArray(value);
    if (!array || SafeArrayGetDim(array) != 2)
        return ReadPoints::shape;
    // The starting bounds describe empty dimensions, so a bound that cannot be read ends in a
    // shape failure rather than a loop over random limits.
    LONG lb1 = 0, ub1 = -1, lb2 = 0, ub2 = -1;
    SafeArrayGetLBound(array, 1, &lb1);
    SafeArrayGetUBound(array, 1, &ub1);
    SafeArrayGetLBound(array, 2, &lb2);
    SafeArrayGetUBound(array, 2, &ub2);
    // Only the counts matter, not where they start: (0 To 1, 0 To 2) is accepted as three points
    // just like (1 To 2, 1 To 3).
    if (ub1 - lb1 + 1 != 2 || ub2 < lb2)
        return ReadPoints::shape;
    points.assign(static_cast<size_t>(ub2 - lb2 + 1), POINT{0, 0});
    for (LONG i = lb2; i <= ub2; ++i) {
        for (LONG d = 0; d < 2; ++d) {
            LONG index[2] = {lb1 + d, i};
            LONG number = 0;
            if (FAILED(GetSafeArrayLong(array, index, &number)))
                return ReadPoints::conversion;
            // The value is tested as the script gave it, before the 1 is taken off, so the
            // subtraction works on an accepted number.
            if (!WithinGeometry(number))
                return ReadPoints::range;
            (d == 0 ? points[static_cast<size_t>(i - lb2)].x : points[static_cast<size_t>(i - lb2)].y) =
                number - 1;
        }
    }
    return ReadPoints::ok;
}

std::string ShapeMessage(size_t n)
{
    return "The points must be an array declared as 'Dim points(1 to 2,1 to " + std::to_string(n) + ")'";
}

} // namespace

// Binds the object to a spot, or detaches it when spot is null. The type is worked out once here
// and the other methods branch on m_nType. Detaching leaves the type and its name as they were,
// and a name missing from the table leaves m_nType unchanged.
HRESULT CVkSpot::Attach(CAnnRoi* spot)
{
    m_pSpot = spot;
    if (spot) {
        m_strTypeName = spot->GetTypeName();
        for (const TypeName& t : kTypes)
            if (m_strTypeName == t.name)
                m_nType = t.type;
    }
    return S_OK;
}

// Names the spot's own type in the message and returns E_FAIL, so a caller can return the result
// directly.
HRESULT CVkSpot::Unsupported()
{
    const CString text = "Spot type: " + m_strTypeName + " does not support this property ";
    return Error(static_cast<const char*>(text), CLSID_Spot, E_FAIL);
}

// Must follow a direct write to the spot's geometry: it repaints the view, notifies through the
// spot and tells the spot list. A spot without a view or a list skips that step. m_pSpot must not
// be null.
void CVkSpot::ReportChange()
{
    if (m_pSpot->m_pView)
        m_pSpot->m_pView->Invalidate(FALSE);
    m_pSpot->NotifyChange(false);
    if (CRois* rois = m_pSpot->GetRois())
        rois->RoiChanged(m_pSpot, 2);
}

// Returns the corners as scripts count them. A closed shape may store its first corner again at
// the end, and that copy is dropped: a triangle stored as A, B, C, A gives three points. A spot
// that is not a corner spot gives an empty list.
std::vector<POINT> CVkSpot::Corners() const
{
    auto* corners = dynamic_cast<lw::CCornerSpot*>(m_pSpot);
    if (!corners)
        return {};
    std::vector<POINT> points = corners->CopyCorners();
    if (corners->IsClosed() && points.size() > 1 && points.front().x == points.back().x &&
        points.front().y == points.back().y)
        points.pop_back();
    return points;
}

// The counterpart of Corners: a closed shape gets its first corner repeated at the end, so A, B, C
// is stored as A, B, C, A. A list that already ends on its first corner is stored as it is, so
// writing back what a script closed itself adds no second copy.
void CVkSpot::SetCornerList(std::vector<POINT> points)
{
    auto* corners = dynamic_cast<lw::CCornerSpot*>(m_pSpot);
    if (!corners)
        return;
    const bool repeated =
        points.size() > 1 && points.front().x == points.back().x && points.front().y == points.back().y;
    if (corners->IsClosed() && points.size() > 1 && !repeated)
        points.push_back(points.front());
    corners->SetCorners(points);
}

// The points that fix each shape: centre and two axis ends for an ellipse, one point for a point,
// begin and end of the range for a rectangle, the corners for the rest. Indices 2 and 3 hold x and
// y. The order must match what put_Points writes back.
std::vector<POINT> CVkSpot::DefiningPoints() const
{
    switch (m_nType) {
    case vkEllipse:
        if (auto* e = dynamic_cast<CAnnEllipse*>(m_pSpot))
            return {{e->m_aPosition[0][2], e->m_aPosition[0][3]},
                    {e->m_aPosition[1][2], e->m_aPosition[1][3]},
                    {e->m_aPosition[2][2], e->m_aPosition[2][3]}};
        return {};
    case vkPoint:
        if (auto* p = dynamic_cast<CAnnPoint*>(m_pSpot))
            return {{p->m_range.m_begin[2], p->m_range.m_begin[3]}};
        return {};
    case vkRectangle:
        if (auto* r = dynamic_cast<CAnnRect*>(m_pSpot))
            return {{r->m_range.m_begin[2], r->m_range.m_begin[3]},
                    {r->m_range.m_end[2], r->m_range.m_end[3]}};
        return {};
    default:
        return Corners();
    }
}

// --- Sizes and centres ---

LONG CVkSpot::GetSize(bool vertical) const
{
    // Index 2 is x and index 3 is y in the spots' positions and ranges.
    const int a = vertical ? 3 : 2;
    switch (m_nType) {
    case vkEllipse: {
        auto* e = dynamic_cast<CAnnEllipse*>(m_pSpot);
        if (!e)
            return 0;
        const CIndex& c = e->m_aPosition[0];
        const CIndex& end = e->m_aPosition[vertical ? 2 : 1];
        // An ellipse is measured along its own axes, whatever its angle. With the centre at (10,
        // 10) and an axis end at (13, 14), the half axis is 5 and the size 10. Rounding comes
        // before the doubling, so the size is even.
        return 2 * Nearest(std::hypot(double(end[2] - c[2]), double(end[3] - c[3])));
    }
    case vkPoint:
        return 1;
    case vkRectangle: {
        auto* r = dynamic_cast<CAnnRect*>(m_pSpot);
        return r ? r->m_range.m_end[a] - r->m_range.m_begin[a] : 0;
    }
    default: {
        const std::vector<POINT> points = Corners();
        if (points.empty())
            return 0;
        LONG lo = vertical ? points[0].y : points[0].x, hi = lo;
        for (const POINT& p : points) {
            lo = std::min<LONG>(lo, vertical ? p.y : p.x);
            hi = std::max<LONG>(hi, vertical ? p.y : p.x);
        }
        // The extent runs between the outermost corners. A polyline adds its line width, so two
        // points at x 10 and 30 with width 3 give 23.
        return (m_nType == vkPolyLine ? m_pSpot->m_nBorderWidth : 0) + hi - lo;
    }
    }
}

// Answers in script coordinates, one more than the stored ones. A spot that does not match its
// type, or has no corners, gives 0.
LONG CVkSpot::GetCenter(bool vertical) const
{
    const int a = vertical ? 3 : 2;
    switch (m_nType) {
    case vkEllipse: {
        auto* e = dynamic_cast<CAnnEllipse*>(m_pSpot);
        return e ? e->m_aPosition[0][a] + 1 : 0;
    }
    case vkPoint: {
        auto* p = dynamic_cast<CAnnPoint*>(m_pSpot);
        return p ? p->m_range.m_begin[a] + 1 : 0;
    }
    case vkRectangle: {
        auto* r = dynamic_cast<CAnnRect*>(m_pSpot);
        // A range from 10 to 20 has its stored middle at 15, which scripts read as 16.
        return r ? (r->m_range.m_begin[a] + r->m_range.m_end[a]) / 2 + 1 : 0;
    }
    default: {
        const std::vector<POINT> points = Corners();
        if (points.empty())
            return 0;
        LONG lo = vertical ? points[0].y : points[0].x, hi = lo;
        for (const POINT& p : points) {
            lo = std::min<LONG>(lo, vertical ? p.y : p.x);
            hi = std::max<LONG>(hi, vertical ? p.y : p.x);
        }
        // The middle of the outermost corners, not their average. Corners from 0 to 9 give
        // floor(10 / 2.0) + 1 = 6. The floor keeps the rounding downward for negative coordinates
        // too, where integer division would round towards zero.
        return static_cast<LONG>(std::floor((lo + hi + 1) / 2.0)) + 1;
    }
    }
}

// Resizes one axis about the spot's centre and reports the change. The callers hold the spot lock,
// since this method takes none. Points have no settable size and are refused.
HRESULT CVkSpot::SetSize(LONG value, bool vertical)
{
    if (!WithinGeometry(value))
        return DISP_E_OVERFLOW;
    const int a = vertical ? 3 : 2;
    // A negative size counts by its magnitude, so -20 sets 20.
    const double v = std::abs(static_cast<double>(value));
    switch (m_nType) {
    case vkEllipse: {
        auto* e = dynamic_cast<CAnnEllipse*>(m_pSpot);
        if (!e)
            return E_UNEXPECTED;
        const CIndex& c = e->m_aPosition[0];
        CIndex& end = e->m_aPosition[vertical ? 2 : 1];
        const double dx = end[2] - c[2], dy = end[3] - c[3];
        const double length = std::hypot(dx, dy);
        if (length > 2.220446e-16) {
            // Scaling the offset keeps the axis direction. An end at (3, 4) from the centre has
            // length 5; a size of 20 gives s = 2 and puts the end at (6, 8), which is length 10,
            // half of the size.
            const double s = v / (2 * length);
            end[2] = c[2] + Nearest(dx * s);
            end[3] = c[3] + Nearest(dy * s);
        } else if (vertical) {
            // An axis of zero length has no direction to scale, and dividing by it would fail. The
            // end is laid out straight along y here and along x in the other branch.
            end[2] = c[2];
            end[3] = c[3] + Nearest(v / 2);
        } else {
            end[2] = c[2] + Nearest(v / 2);
            end[3] = c[3];
        }
        break;
    }
    case vkPoint:
        return Unsupported();
    case vkRectangle: {
        auto* r = dynamic_cast<CAnnRect*>(m_pSpot);
        if (!r)
            return E_UNEXPECTED;
        const LONG w = static_cast<LONG>(v);
        // The middle is kept while the width changes: 10 to 20 set to a width of 5 becomes 13 to
        // 18, whose middle in whole numbers is still 15.
        const LONG m = (r->m_range.m_begin[a] + r->m_range.m_end[a]) / 2 - w / 2;
        r->m_range.m_begin[a] = m;
        r->m_range.m_end[a] = m + w;
        break;
    }
    default: {
        const LONG current = GetSize(vertical);
        double target = v;
        if (m_nType == vkPolyLine)
            target = std::max(0.0, v - m_pSpot->m_nBorderWidth);
        // An extent of zero cannot be scaled; the factor 0 avoids the division and leaves the
        // corners on the centre line.
        const double s = current > 0 ? target / current : 0.0;
        // GetCenter answers in script coordinates, so the 1 is taken off again before it is used
        // with stored corners. A polygon from x 0 to 10 has c = 5; doubled to 20, its sides go to
        // -5 and 15.
        const double c = GetCenter(vertical) - 1;
        std::vector<POINT> points = Corners();
        for (POINT& p : points) {
            LONG& q = vertical ? p.y : p.x;
            q = Nearest((q - c) * s + c);
        }
        SetCornerList(points);
        break;
    }
    }
    ReportChange();
    return S_OK;
}

// Moves the spot along one axis so that its centre reads as value, then reports the change. As in
// SetSize, the caller must hold the spot lock.
HRESULT CVkSpot::SetCenter(LONG value, bool vertical)
{
    if (!WithinGeometry(value))
        return DISP_E_OVERFLOW;
    const int a = vertical ? 3 : 2;
    const LONG b = value - 1;
    switch (m_nType) {
    case vkEllipse: {
        auto* e = dynamic_cast<CAnnEllipse*>(m_pSpot);
        if (!e)
            return E_UNEXPECTED;
        // The centre and both axis ends shift by the same distance, which leaves the size and
        // angle as they were.
        const LONG d = b - e->m_aPosition[0][a];
        for (CIndex& p : e->m_aPosition)
            p[a] += d;
        break;
    }
    case vkPoint: {
        auto* p = dynamic_cast<CAnnPoint*>(m_pSpot);
        if (!p)
            return E_UNEXPECTED;
        // A point's range covers one pixel: value is b + 1, so a centre of 8 stores 7 to 8.
        p->m_range.m_begin[a] = b;
        p->m_range.m_end[a] = value;
        break;
    }
    case vkRectangle: {
        auto* r = dynamic_cast<CAnnRect*>(m_pSpot);
        if (!r)
            return E_UNEXPECTED;
        r->m_range.m_begin[a] = b - (r->m_range.m_end[a] - r->m_range.m_begin[a]) / 2;
        r->m_range.m_end[a] = 2 * b - r->m_range.m_begin[a];
        break;
    }
    default: {
        // Both numbers are in script coordinates, so their difference is a plain distance and
        // needs no correction.
        const LONG d = value - GetCenter(vertical);
        std::vector<POINT> points = Corners();
        for (POINT& p : points)
            (vertical ? p.y : p.x) += d;
        SetCornerList(points);
        break;
    }
    }
    ReportChange();
    return S_OK;
}

// Takes the ellipse apart into a shape, replaces only its angle and writes the positions back from
// it. The angle is rounded to whole degrees before it becomes radians: 45.4 is stored as 45, the
// same precision get_Angle reports.
HRESULT CVkSpot::SetAngle(double degrees)
{
    auto* e = dynamic_cast<CAnnEllipse*>(m_pSpot);
    // The type is tested before the cast result, so a spot of another type gets the message for
    // scripts and E_UNEXPECTED is left for an ellipse that fails the cast.
    if (m_nType != vkEllipse)
        return Unsupported();
    if (!e)
        return E_UNEXPECTED;
    SEllipseShape shape;
    e->RoiToEllipse(shape, e->m_aPosition);
    shape.dAngle = Nearest(degrees) * std::numbers::pi / 180.0;
    e->EllipseToRoi(e->m_aPosition, shape, false);
    ReportChange();
    return S_OK;
}

STDMETHODIMP CVkSpot::get_Type(VkSpot* pVal)
{
    VK_CHECK_ATTACHED(m_pSpot);
    VK_CHECK_POINTER(pVal);
    *pVal = m_nType;
    return S_OK;
}

STDMETHODIMP CVkSpot::get_SizeX(LONG* pVal)
{
    VK_CHECK_ATTACHED(m_pSpot);
    VK_CHECK_POINTER(pVal);
    VK_TRY
    {
        *pVal = GetSize(false);
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

STDMETHODIMP CVkSpot::get_SizeY(LONG* pVal)
{
    VK_CHECK_ATTACHED(m_pSpot);
    VK_CHECK_POINTER(pVal);
    VK_TRY
    {
        *pVal = GetSize(true);
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

namespace
{
// The spot lock of a geometry change. Always exclusive: the spots' own moves take it exclusively
// inside, and a shared hold cannot be raised to an exclusive one.
int LockKind(VkSpot)
{
    return CSemLock::eLockExclusive;
}
} // namespace

// The common frame of the size, centre and angle setters: attachment test, exclusive hold, the
// change itself, and the conversion of exceptions. The hold is released on each way out, also when
// the change fails. SetSize, SetCenter and SetAngle rely on it and do no locking themselves.
template <class Change> HRESULT CVkSpot::Changing(Change change)
{
    VK_CHECK_ATTACHED(m_pSpot);
    VK_TRY
    {
        CRoisStopDuringChange hold(m_pSpot, LockKind(m_nType));
        return change();
    }
    VK_CATCH_EXCEPTION_BOX()
}

STDMETHODIMP CVkSpot::put_SizeX(LONG newVal)
{
    return Changing([&] { return SetSize(newVal, false); });
}

STDMETHODIMP CVkSpot::put_SizeY(LONG newVal)
{
    return Changing([&] { return SetSize(newVal, true); });
}

// Reads the shape's radians back as whole degrees; an angle of 0.5 is 28.6 degrees and gives 29.
// Spots other than ellipses answer with the unsupported message.
STDMETHODIMP CVkSpot::get_Angle(double* pVal)
{
    VK_CHECK_ATTACHED(m_pSpot);
    VK_CHECK_POINTER(pVal);
    VK_TRY
    {
        if (m_nType != vkEllipse)
            return Unsupported();
        auto* e = dynamic_cast<CAnnEllipse*>(m_pSpot);
        if (!e)
            return E_UNEXPECTED;
        SEllipseShape shape;
        e->RoiToEllipse(shape, e->m_aPosition);
        *pVal = static_cast<double>(Nearest(shape.dAngle * 180.0 / std::numbers::pi));
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

STDMETHODIMP CVkSpot::put_Angle(double newVal)
{
    return Changing([&] { return SetAngle(newVal); });
}

STDMETHODIMP CVkSpot::get_CenterX(LONG* pVal)
{
    VK_CHECK_ATTACHED(m_pSpot);
    VK_CHECK_POINTER(pVal);
    VK_TRY
    {
        *pVal = GetCenter(false);
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

STDMETHODIMP CVkSpot::get_CenterY(LONG* pVal)
{
    VK_CHECK_ATTACHED(m_pSpot);
    VK_CHECK_POINTER(pVal);
    VK_TRY
    {
        *pVal = GetCenter(true);
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

STDMETHODIMP CVkSpot::put_CenterX(LONG newVal)
{
    return Changing([&] { return SetCenter(newVal, false); });
}

STDMETHODIMP CVkSpot::put_CenterY(LONG newVal)
{
    return Changing([&] { return SetCenter(newVal, true); });
}

// --- Point lists ---

STDMETHODIMP CVkSpot::get_Polygon(VARIANT* pVal)
{
    VK_CHECK_ATTACHED(m_pSpot);
    VK_CHECK_POINTER(pVal);
    VK_TRY
    {
        if (m_nType != vkPolygon && m_nType != vkPolyLine)
            return Unsupported();
        return MakePointArray(Corners(), pVal);
    }
    VK_CATCH_EXCEPTION_BOX()
}

// Shared by put_Polygon and by put_Points for corner spots. The caller must have tested m_pSpot,
// which is used here at once. The whole array is read before the spot is touched.
HRESULT CVkSpot::PutPolygon(const VARIANT& value)
{
    if (!m_pSpot->GetDoc())
        return E_UNEXPECTED;
    CRoisStopDuringChange hold(m_pSpot, CSemLock::eLockExclusive);
    if (m_nType != vkPolygon && m_nType != vkPolyLine)
        return Unsupported();
    std::vector<POINT> points;
    // A shallow copy, made because the array helper wants a pointer it may write through. The
    // array still belongs to value, so copy must not be cleared.
    VARIANT copy = value;
    switch (ReadPointArray(&copy, points)) {
    case ReadPoints::shape:
        // After a shape failure the list is still empty, so the message shows the form for two
        // points.
        return Error(ShapeMessage(points.empty() ? 2 : points.size()).c_str(), CLSID_Spot, E_FAIL);
    case ReadPoints::conversion:
        // Nothing changes: a spot is never left half set.
        return E_UNEXPECTED;
    case ReadPoints::range:
        return DISP_E_OVERFLOW;
    case ReadPoints::ok:
        break;
    }
    SetCornerList(points);
    ReportChange();
    return S_OK;
}

STDMETHODIMP CVkSpot::put_Polygon(VARIANT newVal)
{
    VK_CHECK_ATTACHED(m_pSpot);
    VK_TRY
    {
        return PutPolygon(newVal);
    }
    VK_CATCH_EXCEPTION_BOX()
}

// Gives the defining points of any spot type in the same array form as get_Polygon: three for an
// ellipse, one for a point, two for a rectangle. Unlike the size getters it needs both a document
// and a spot list.
STDMETHODIMP CVkSpot::get_Points(VARIANT* pVal)
{
    VK_CHECK_ATTACHED(m_pSpot);
    VK_CHECK_POINTER(pVal);
    VK_TRY
    {
        if (!m_pSpot->GetDoc() || !m_pSpot->GetRois())
            return E_UNEXPECTED;
        return MakePointArray(DefiningPoints(), pVal);
    }
    VK_CATCH_EXCEPTION_BOX()
}

// Accepts an array, or an object whose default property gives one. Corner spots go on to
// PutPolygon; the others need an exact number of points. Everything is read and tested before the
// hold is taken, so a refused array leaves the spot as it was.
STDMETHODIMP CVkSpot::put_Points(VARIANT newVal)
{
    VK_CHECK_ATTACHED(m_pSpot);
    VK_TRY
    {
        if (!m_pSpot->GetDoc() || !m_pSpot->GetRois())
            return E_UNEXPECTED;
        VARIANT value = newVal;
        CComVariant fromObject;
        const VARTYPE vt = static_cast<VARTYPE>(value.vt & ~VT_BYREF);
        if (vt == VT_DISPATCH) {
            // A variable passed by reference carries a pointer to the object pointer and needs one
            // more step.
            IDispatch* object = (value.vt & VT_BYREF) ? *value.ppdispVal : value.pdispVal;
            if (!object)
                return E_INVALIDARG;
            // A default property is read without arguments, hence the empty parameter block.
            DISPPARAMS none{nullptr, nullptr, 0, 0};
            const HRESULT hr = object->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_PROPERTYGET, &none,
                                              &fromObject, nullptr, nullptr);
            if (FAILED(hr))
                return hr;
            // This copies the variant's bits only. fromObject keeps ownership and stands outside
            // this block so that the array lives until it has been read.
            value = fromObject;
        }
        if (m_nType == vkPolygon || m_nType == vkPolyLine)
            return PutPolygon(value);
        std::vector<POINT> points;
        const ReadPoints read = ReadPointArray(&value, points);
        const size_t needed = m_nType == vkEllipse ? 3 : m_nType == vkPoint ? 1 : 2;
        if (read == ReadPoints::shape || (read == ReadPoints::ok && points.size() != needed)) {
            if (m_nType == vkRectangle)
                return Error("Rectangle Points should be 'Dim points(1 to 2,1 to 2)'", CLSID_Spot, E_FAIL);
            // Names the count this type needs, so an ellipse given two points is told to declare
            // (1 to 2,1 to 3).
            return Error(ShapeMessage(needed).c_str(), CLSID_Spot, E_FAIL);
        }
        if (read == ReadPoints::conversion)
            return E_UNEXPECTED;
        if (read == ReadPoints::range)
            return DISP_E_OVERFLOW;
        CRoisStopDuringChange hold(m_pSpot, LockKind(m_nType));
        if (auto* e = dynamic_cast<CAnnEllipse*>(m_pSpot)) {
            // Needs exactly three points, which the count test above ensures: the centre first,
            // then the ends of the two axes, as DefiningPoints lists them.
            for (int i = 0; i < 3; ++i) {
                e->m_aPosition[i][2] = points[i].x;
                e->m_aPosition[i][3] = points[i].y;
            }
        } else if (auto* p = dynamic_cast<CAnnPoint*>(m_pSpot)) {
            p->m_range.m_begin[2] = points[0].x;
            p->m_range.m_begin[3] = points[0].y;
            // The range ends one past the point on both axes, the same one-pixel form that
            // SetCenter stores.
            p->m_range.m_end[2] = points[0].x + 1;
            p->m_range.m_end[3] = points[0].y + 1;
        } else if (auto* r = dynamic_cast<CAnnRect*>(m_pSpot)) {
            r->m_range.m_begin[2] = points[0].x;
            r->m_range.m_begin[3] = points[0].y;
            r->m_range.m_end[2] = points[1].x;
            r->m_range.m_end[3] = points[1].y;
        } else {
            return E_UNEXPECTED;
        }
        ReportChange();
        return S_OK;
    }
    VK_CATCH_EXCEPTION_BOX()
}

// --- Moves and sizes as a whole ---

STDMETHODIMP CVkSpot::Resize(LONG x, LONG y, double Angle)
{
    VK_CHECK_ATTACHED(m_pSpot);
    if (!WithinGeometry(x) || !WithinGeometry(y))
        return DISP_E_OVERFLOW;
    CRoisStopDuringChange hold(m_pSpot, LockKind(m_nType));
    HRESULT hr = SetSize(x, false);
    if (FAILED(hr))
        return hr;
    hr = SetSize(y, true);
    if (FAILED(hr))
        return hr;
    if (m_nType == vkEllipse)
        return SetAngle(Angle);
    return S_OK;
}

// Both new sizes are worked out before either is set. A 10 by 5 rectangle with factor 1.5 becomes
// 15 by 8, since 7.5 rounds up. A negative factor acts by its magnitude, because SetSize drops the
// sign.
STDMETHODIMP CVkSpot::Rescale(double Factor)
{
    VK_CHECK_ATTACHED(m_pSpot);
    // Infinity and NaN are refused here, before they can reach the products and the rounding.
    if (!std::isfinite(Factor))
        return E_INVALIDARG;
    CRoisStopDuringChange hold(m_pSpot, LockKind(m_nType));
    const double sx = GetSize(false) * Factor, sy = GetSize(true) * Factor;
    if (!WithinGeometry(sx) || !WithinGeometry(sy))
        return DISP_E_OVERFLOW;
    const HRESULT hr = SetSize(Nearest(sx), false);
    if (FAILED(hr))
        return hr;
    return SetSize(Nearest(sy), true);
}

// x and y are distances. The range test is on the moved centre and uses double, so a large
// distance cannot overflow. The spot's own Move does the work, and it takes the lock exclusively
// itself, which is why the hold here must be exclusive too.
STDMETHODIMP CVkSpot::Move(LONG x, LONG y)
{
    VK_CHECK_ATTACHED(m_pSpot);
    if (!WithinGeometry(double(GetCenter(false)) + x) || !WithinGeometry(double(GetCenter(true)) + y))
        return DISP_E_OVERFLOW;
    CRoisStopDuringChange hold(m_pSpot, LockKind(m_nType));
    m_pSpot->Move(CSize(x, y), false);
    return S_OK;
}

STDMETHODIMP CVkSpot::Delete()
{
    VK_CHECK_ATTACHED(m_pSpot);
    VK_TRY
    {
        // The spot's destructor unbinds this object; a script's reference keeps it alive.
        CComPtr<IUnknown> keep(GetUnknown());
        delete m_pSpot;
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

STDMETHODIMP CVkSpot::Activate()
{
    VK_CHECK_ATTACHED(m_pSpot);
    VK_TRY
    {
        // Without recording: a script's activation is no user's.
        if (m_pSpot->m_pView)
            m_pSpot->m_pView->TrackSetFocus(m_pSpot, false);
    }
    VK_CATCH_EXCEPTION_REPORT()
    return S_OK;
}

// --- Colour, name, bleach mark ---

STDMETHODIMP CVkSpot::get_Color(OLE_COLOR* pVal)
{
    VK_CHECK_POINTER(pVal);
    VK_CHECK_ATTACHED(m_pSpot);
    VK_TRY
    {
        CRois* rois = m_pSpot->GetDoc() ? m_pSpot->GetRois() : nullptr;
        if (!rois)
            return E_UNEXPECTED;
        *pVal = static_cast<OLE_COLOR>(rois->GetColor(rois->FindRoi(m_pSpot)) & 0xFFFFFF);
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

STDMETHODIMP CVkSpot::put_Color(OLE_COLOR newVal)
{
    VK_CHECK_ATTACHED(m_pSpot);
    VK_TRY
    {
        CRois* rois = m_pSpot->GetDoc() ? m_pSpot->GetRois() : nullptr;
        if (!rois)
            return E_UNEXPECTED;
        // A system colour stands for the colour it has now.
        rois->SetColor(rois->FindRoi(m_pSpot), ::TranslateOleColor(static_cast<DWORD>(newVal)), 0, 0);
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

STDMETHODIMP CVkSpot::get_Bleach(VARIANT_BOOL* pVal)
{
    VK_CHECK_POINTER(pVal);
    VK_CHECK_ATTACHED(m_pSpot);
    *pVal = Bool(m_pSpot->m_bBleach != 0);
    return S_OK;
}

// Any nonzero value sets the mark, so a script's 1 works as well as True. The list is looked up
// first: without one the mark stays as it was.
STDMETHODIMP CVkSpot::put_Bleach(VARIANT_BOOL newVal)
{
    VK_CHECK_ATTACHED(m_pSpot);
    VK_TRY
    {
        CRois* rois = m_pSpot->GetDoc() ? m_pSpot->GetRois() : nullptr;
        if (!rois)
            return E_UNEXPECTED;
        m_pSpot->m_bBleach = newVal ? 1 : 0;
        rois->RoiChanged(m_pSpot, 2);
        if (m_pSpot->m_pView)
            m_pSpot->m_pView->Invalidate(TRUE);
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

STDMETHODIMP CVkSpot::get_Name(BSTR* pVal)
{
    VK_CHECK_POINTER(pVal);
    VK_CHECK_ATTACHED(m_pSpot);
    VK_TRY
    {
        *pVal = CComBSTR(static_cast<const char*>(m_pSpot->m_strName)).Detach();
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

// A null BSTR gives an empty name. The conversion goes by the BSTR's own length, and SetName then
// reads the result up to its first null character.
STDMETHODIMP CVkSpot::put_Name(BSTR newVal)
{
    VK_CHECK_ATTACHED(m_pSpot);
    VK_TRY
    {
        const std::string name = newVal ? lw::Utf16ToUtf8(newVal, SysStringLen(newVal)) : std::string();
        m_pSpot->SetName(name.c_str());
        CRois* rois = m_pSpot->GetDoc() ? m_pSpot->GetRois() : nullptr;
        if (!rois)
            return E_UNEXPECTED;
        rois->RoiChanged(m_pSpot, 2);
        if (m_pSpot->m_pView)
            m_pSpot->m_pView->Invalidate(TRUE);
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

// Counts from 1 as scripts do. 0 means that the spot has no list or was not found in it, since
// FindRoi answers a negative number then.
STDMETHODIMP CVkSpot::get_Index(LONG* pVal)
{
    VK_CHECK_ATTACHED(m_pSpot);
    VK_CHECK_POINTER(pVal);
    CRois* rois = m_pSpot->GetRois();
    *pVal = rois ? rois->FindRoi(m_pSpot) + 1 : 0;
    return S_OK;
}

// --- Line width and length ---

STDMETHODIMP CVkSpot::get_LineWidth(LONG* pVal)
{
    VK_CHECK_ATTACHED(m_pSpot);
    VK_CHECK_POINTER(pVal);
    *pVal = m_pSpot->m_nBorderWidth;
    return S_OK;
}

// Only polylines have a width that can be set, from 1 to 20 inclusive. The type is tested before
// the attachment, so other types get the type message even when detached. The width is part of
// GetSize, hence the full change report rather than a mere repaint.
STDMETHODIMP CVkSpot::put_LineWidth(LONG newVal)
{
    VK_TRY
    {
        if (m_nType != vkPolyLine)
            return Error("The line width of this spot type can not be changed.");
        if (!m_pSpot)
            return Error("The spot could not be found.");
        if (!m_pSpot->GetDoc())
            return Error("The document containing the spot could not be found.");
        if (!m_pSpot->GetRois())
            return E_UNEXPECTED;
        if (newVal < 1)
            return Error("The line width of a spot cannot be less than 1.");
        if (newVal > 20)
            return Error("The line width of a spot cannot be more than 20.");
        CRoisStopDuringChange hold(m_pSpot, LockKind(m_nType));
        m_pSpot->m_nBorderWidth = newVal;
        ReportChange();
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

// Spots other than polylines answer False rather than an error, while put_ShowLength refuses them.
STDMETHODIMP CVkSpot::get_ShowLength(VARIANT_BOOL* pVal)
{
    VK_CHECK_ATTACHED(m_pSpot);
    VK_CHECK_POINTER(pVal);
    auto* line = dynamic_cast<CAnnPolyLine*>(m_pSpot);
    *pVal = Bool(line && line->m_bShowLength);
    return S_OK;
}

STDMETHODIMP CVkSpot::put_ShowLength(VARIANT_BOOL newVal)
{
    VK_CHECK_ATTACHED(m_pSpot);
    VK_TRY
    {
        auto* line = dynamic_cast<CAnnPolyLine*>(m_pSpot);
        if (m_nType != vkPolyLine || !line)
            return Error("The ShowLength property can only be set for a vkPolyLine spot.");
        const int value = newVal ? 1 : 0;
        if (line->m_bShowLength != value) {
            // The flag affects the drawing only, so the view is repainted without a change report,
            // and only when the value really differs.
            line->m_bShowLength = value;
            if (m_pSpot->m_pView)
                m_pSpot->m_pView->Invalidate(FALSE);
        }
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

STDMETHODIMP CVkSpot::ToString(BSTR* pVal)
{
    VK_CHECK_ATTACHED(m_pSpot);
    VK_CHECK_POINTER(pVal);
    VK_TRY
    {
        const CString line = "Annotation\t" + m_pSpot->GetInfo() + "\n";
        *pVal = CComBSTR(static_cast<const char*>(line)).Detach();
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

// --- Measurements ---

STDMETHODIMP CVkSpot::Average(VARIANT* pVal)
{
    VK_CHECK_POINTER(pVal);
    VK_CHECK_ATTACHED(m_pSpot);
    VK_TRY
    {
        CLumwiseDoc* doc = m_pSpot->GetDoc();
        CRois* rois = doc ? m_pSpot->GetRois() : nullptr;
        const int i = rois ? rois->FindRoi(m_pSpot) : -1;
        if (i < 0)
            return E_UNEXPECTED;
        if (rois->GetGraphDim() > 1)
            return Error("The spots graph results can be accessed using the Spots.Results property",
                         CLSID_Spot, E_FAIL);
        const int channels = std::max(doc->m_aSize[1], 1);
        SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 1, static_cast<ULONG>(channels));
        if (!array)
            return E_OUTOFMEMORY;
        CSemLock lock(rois->m_lockRois, CSemLock::eLockShared);
        const CDoubleArray* row = i < rois->m_Results.GetSize() ? rois->m_Results[i] : nullptr;
        for (LONG c = 0; c < channels; ++c) {
            // A spot without a result row, or a row shorter than the channel count, gives 0.0 for
            // what is missing, so the array has the full length in any case.
            double value = row && c < row->GetSize() ? (*row)[c] : 0.0;
            LONG index = c + 1;
            SafeArrayPutElement(array, &index, &value);
        }
        VariantClear(pVal);
        pVal->vt = VT_ARRAY | VT_R8;
        pVal->parray = array;
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

// Counts the spot's pixels by walking its iterator over a range built from the view's current
// position: the full image in x and y, with the further axes set by the list's dimension options.
// A spot without a view is refused, as there is no position to start from.
STDMETHODIMP CVkSpot::Area(LONG* pVal)
{
    VK_CHECK_POINTER(pVal);
    VK_CHECK_ATTACHED(m_pSpot);
    VK_TRY
    {
        CLumwiseView* view = m_pSpot->m_pView;
        CLumwiseDoc* doc = view ? view->GetDocument() : nullptr;
        CRois* rois = doc ? m_pSpot->GetRois() : nullptr;
        if (!rois)
            return E_UNEXPECTED;
        CIndexRange range;
        range.m_begin = view->m_current;
        range.m_end = view->m_current;
        range.m_begin[0] = range.m_end[0] = 0;
        range.m_begin[1] = range.m_end[1] = 0;
        range.m_begin[2] = 0;
        range.m_end[2] = doc->m_aSize[2];
        range.m_begin[3] = 0;
        range.m_end[3] = doc->m_aSize[3];
        for (int a = 4; a <= 5 && a < doc->m_nDims; ++a) {
            // An axis with any other option keeps the view's current index, which was copied into
            // the range above.
            const int option = rois->GetDimOption(a);
            if (option == vkCreateGraph) {
                // An axis that is graphed is pinned to index 0, so the area does not depend on
                // where the view stands on it.
                range.m_begin[a] = range.m_end[a] = 0;
            } else if (option == vkIntegrateAll) {
                range.m_begin[a] = 0;
                range.m_end[a] = doc->m_aSize[a];
            }
        }
        LONG area = 0;
        std::unique_ptr<CRoiIterator> it(m_pSpot->GetIterator(range));
        if (it) {
            do {
                // The iterator already stands on its first run, so it is counted before Next is
                // called. A negative count adds nothing, and without an iterator the area stays 0.
                area += std::max(it->m_nCount, 0);
            } while (it->Next());
        }
        *pVal = area;
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}
