// The Spots, Spot and SelectedSpots objects and the View object's spot commands, geometry and panes,
// called by name through IDispatch as a macro engine calls them.

#include "ViewScript.h"

#include "AnnEllipse.h"
#include "AnnEvent.h"
#include "AnnPoint.h"
#include "AnnPolygon.h"
#include "AnnRect.h"
#include "AnnotateCommands.h"
#include "AnnotateTool.h"
#include "IdsDoc.h"
#include "Rois.h"
#include "VarnokAnnotations.h"
#include "VarnokSpots.h"
#include "View2DPort.h"
#include "VkSpots.h"

#include "VkPicture.h"

#include "PumpUntil.h"
#include "com/connpt.h"
#include "com/errorinfo.h"
#include "gdi/dc.h"
#include "mfc/qt_bridge.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>

#include <cmath>
#include <functional>

#include <vector>

namespace
{

using lw::test::Arg;
using lw::test::CallResult;
using lw::test::Do;
using lw::test::Get;
using lw::test::Put;

// Adds to the view fixture a way to the document's Spots object and a ready scene to call it in.
class SpotObjectTest : public lw::test::ViewScriptTest
{
  protected:
    // Null if the document has no Spots object. QueryInterface adds the reference that the
    // returned pointer releases.
    static CComPtr<IDispatch> SpotsOf(CLumwiseDoc* doc)
    {
        CComPtr<IDispatch> spots;
        if (doc->m_pSpotsObject)
            doc->m_pSpotsObject->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&spots));
        return spots;
    }

    // A view of a 64 x 48 image of channels, its View object and the document's Spots object.
    struct Scene {
        // A plain pointer that keeps nothing alive, unlike the two COM references below it.
        CLumwiseView* view = nullptr;
        CComPtr<IDispatch> object;
        CComPtr<IDispatch> spots;
    };
    // If the view cannot be opened, the scene comes back with null members, which the tests meet
    // in their first assertions. Dimensions 2 and 3 are x and y, 64 and 48 pixels, so the tests
    // index positions and ranges with 2 and 3.
    Scene Open2D(int channels = 1)
    {
        Scene s;
        s.view = Open(ptByte, {8, channels, 64, 48});
        if (!s.view)
            return s;
        s.object = ObjectOf(s.view);
        s.spots = SpotsOf(s.view->GetDocument());
        return s;
    }
};

// A 2-D array (1 To 2, 1 To n) of VARIANTs holding the points.
CComVariant PointArray(const std::vector<POINT>& points, ULONG first = 2, ULONG second = 0)
{
    // Both dimensions start at 1, as in a Basic array. A nonzero second overrides the number of
    // points, and a first other than 2 leaves the elements empty, which serves to build arrays of
    // a wrong shape.
    SAFEARRAYBOUND bounds[2] = {{first, 1}, {second ? second : static_cast<ULONG>(points.size()), 1}};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
    for (size_t i = 0; i < points.size() && first == 2; ++i) {
        // The first index picks the coordinate, 1 for x and 2 for y; the second is the number of
        // the point.
        LONG index[2] = {1, static_cast<LONG>(i + 1)};
        CComVariant x(LONG(points[i].x)), y(LONG(points[i].y));
        // The array stores a copy, so x and y may go out of scope with each turn of the loop.
        SafeArrayPutElement(array, index, &x);
        index[0] = 2;
        SafeArrayPutElement(array, index, &y);
    }
    CComVariant v;
    // The variant takes the array over and destroys it when it is cleared.
    v.vt = VT_ARRAY | VT_VARIANT;
    v.parray = array;
    return v;
}

// The reverse of PointArray. The elements must be VT_I4 variants, because lVal is read without
// conversion; a value that is no array gives an empty list.
std::vector<POINT> PointsOf(const CComVariant& value)
{
    std::vector<POINT> points;
    if (!(value.vt & VT_ARRAY) || !value.parray)
        return points;
    // These starting bounds make the loop run zero times if the bounds cannot be read.
    LONG lb = 0, ub = -1;
    SafeArrayGetLBound(value.parray, 2, &lb);
    SafeArrayGetUBound(value.parray, 2, &ub);
    for (LONG i = lb; i <= ub; ++i) {
        LONG index[2] = {1, i};
        CComVariant x, y;
        SafeArrayGetElement(value.parray, index, &x);
        index[0] = 2;
        SafeArrayGetElement(value.parray, index, &y);
        points.push_back({x.lVal, y.lVal});
    }
    return points;
}

// The Spots object exists before the first spot does. Count answers 0 and deleting succeeds, while
// members that need a spot fail with a text of their own.
TEST_F(SpotObjectTest, ADocumentWithoutSpotsAnswersAsEmpty)
{
    Scene s = Open2D();
    ASSERT_TRUE(s.spots);
    EXPECT_EQ(Get(s.spots, "Count").lng(), 0);
    EXPECT_EQ(Get(s.spots, "ActiveSpot").hr, E_FAIL);
    CallResult item = Get(s.spots, "Item", {1});
    EXPECT_EQ(item.hr, E_FAIL);
    EXPECT_EQ(item.error, "This view has no spots");
    // SpotArea returns its four numbers through its arguments, so pointers to these LONGs are
    // passed instead of values.
    CComVariant cx(LONG(0)), cy(LONG(0)), sx(LONG(0)), sy(LONG(0));
    CallResult area = Do(s.spots, "SpotArea",
                         {Arg(CComVariant(&cx.lVal)), Arg(CComVariant(&cy.lVal)), Arg(CComVariant(&sx.lVal)),
                          Arg(CComVariant(&sy.lVal))});
    EXPECT_EQ(area.hr, E_FAIL);
    EXPECT_EQ(area.error, "This spot collection is empty");
    // Nothing to delete is no error, so a macro need not look at Count first.
    EXPECT_TRUE(Do(s.spots, "DeleteAllSpots").ok());
    EXPECT_EQ(Get(s.spots, "Enable").error, "This document has no spots");
}

// The pixel given to NewSpot becomes the centre. Rectangle and ellipse start 10 by 10 pixels,
// while a point is 1 by 1.
TEST_F(SpotObjectTest, NewSpotMakesEachShapeAroundThePixel)
{
    Scene s = Open2D();
    ASSERT_TRUE(s.object);
    struct Case {
        LONG type;
        LONG sizeX, sizeY;
    };
    const Case cases[] = {{vkEllipse, 10, 10}, {vkPoint, 1, 1}, {vkRectangle, 10, 10}};
    for (const Case& c : cases) {
        CComPtr<IDispatch> spot = Do(s.object, "NewSpot", {Arg(CComVariant(c.type)), 20, 15}).object();
        ASSERT_TRUE(spot) << c.type;
        EXPECT_EQ(Get(spot, "Type").lng(), c.type);
        EXPECT_EQ(Get(spot, "CenterX").lng(), 20) << c.type;
        EXPECT_EQ(Get(spot, "CenterY").lng(), 15) << c.type;
        EXPECT_EQ(Get(spot, "SizeX").lng(), c.sizeX) << c.type;
        EXPECT_EQ(Get(spot, "SizeY").lng(), c.sizeY) << c.type;
        // The new spot has the focus.
        EXPECT_EQ(Get(s.spots, "ActiveSpot").object(), spot);
    }
    // The spots of the loop were not deleted, so there are three, and the refused type below must
    // leave it at that.
    EXPECT_EQ(Get(s.spots, "Count").lng(), 3);

    // A type that is no shape makes nothing and says so.
    CallResult bad = Do(s.object, "NewSpot", {7, 1, 1});
    EXPECT_EQ(bad.hr, E_INVALIDARG);
    EXPECT_FALSE(bad.error.empty());
    EXPECT_EQ(Get(s.spots, "Count").lng(), 3);
}

// The limit counts the spots already there: with a limit of 2 the third NewSpot fails, and the
// limit itself appears in the message.
TEST_F(SpotObjectTest, NewSpotStopsAtTheSpotLimit)
{
    Scene s = Open2D();
    const int saved = g_iSpotCountLimit;
    g_iSpotCountLimit = 2;
    ASSERT_TRUE(Do(s.object, "NewSpot", {vkPoint, 2, 2}).ok());
    ASSERT_TRUE(Do(s.object, "NewSpot", {vkPoint, 4, 4}).ok());
    CallResult r = Do(s.object, "NewSpot", {vkPoint, 6, 6});
    // Put back before the results are checked, because the limit is global and outlasts this test.
    g_iSpotCountLimit = saved;
    EXPECT_EQ(r.hr, E_FAIL);
    EXPECT_EQ(r.error, "The maximum number 2 of spots is reached.");
    EXPECT_EQ(Get(s.spots, "Count").lng(), 2);
}

// Checks where the extra pixels of a new size go, how negative and fractional values are taken,
// and what Resize does to the angle.
TEST_F(SpotObjectTest, RectangleAndEllipseSizesFollowTheirRules)
{
    Scene s = Open2D();
    CComPtr<IDispatch> rect = Do(s.object, "NewSpot", {vkRectangle, 16, 16}).object();
    ASSERT_TRUE(rect);
    // A new spot is the selected one, so the shape behind the Spot object is found through the
    // view's selection.
    auto* r = dynamic_cast<CAnnRect*>(s.view->m_multiSelect.GetSelectedSpot(0));
    ASSERT_NE(r, nullptr);
    // The end is exclusive: 10 to 20 is a width of 10.
    r->m_range.m_begin[2] = 10;
    r->m_range.m_end[2] = 20;
    // Going from 10 to 11 pixels leaves the beginning at 10 and moves the end to 21, so the odd
    // pixel lands on the far side.
    ASSERT_TRUE(Put(rect, "SizeX", {11}).ok());
    EXPECT_EQ(r->m_range.m_begin[2], 10);
    EXPECT_EQ(r->m_range.m_end[2], 21);
    // The sign is dropped: -8 gives a width of 8.
    ASSERT_TRUE(Put(rect, "SizeX", {-8}).ok());
    EXPECT_EQ(Get(rect, "SizeX").lng(), 8);
    ASSERT_TRUE(Do(rect, "Resize", {6, 4}).ok());
    EXPECT_EQ(Get(rect, "SizeX").lng(), 6);
    EXPECT_EQ(Get(rect, "SizeY").lng(), 4);
    // A rectangle has no angle, and asking for one is an error and not 0.
    EXPECT_EQ(Get(rect, "Angle").hr, E_FAIL);

    CComPtr<IDispatch> ellipse = Do(s.object, "NewSpot", {vkEllipse, 30, 20}).object();
    ASSERT_TRUE(ellipse);
    // The angle is kept in whole degrees, so 30.4 reads back as 30.
    ASSERT_TRUE(Put(ellipse, "Angle", {30.4}).ok());
    EXPECT_EQ(Get(ellipse, "Angle").dbl(), 30.0);
    // Resize without an angle turns the ellipse back to 0.
    ASSERT_TRUE(Do(ellipse, "Resize", {20, 10}).ok());
    EXPECT_EQ(Get(ellipse, "SizeX").lng(), 20);
    EXPECT_EQ(Get(ellipse, "SizeY").lng(), 10);
    EXPECT_EQ(Get(ellipse, "Angle").dbl(), 0.0);
    // An axis without length grows to the right of the centre.
    ASSERT_TRUE(Put(ellipse, "Points", {Arg(PointArray({{31, 21}, {31, 21}, {31, 21}}))}).ok());
    ASSERT_TRUE(Put(ellipse, "SizeX", {8}).ok());
    EXPECT_EQ(Get(ellipse, "SizeX").lng(), 8);
    // Half of the new size 8 is added to the centre: 31 + 4 = 35.
    EXPECT_EQ(PointsOf(Get(ellipse, "Points").value)[1].x, 35);
    // The factor applies to the present size: 8 * 2.0 = 16.
    ASSERT_TRUE(Do(ellipse, "Rescale", {2.0}).ok());
    EXPECT_EQ(Get(ellipse, "SizeX").lng(), 16);
}

// For some shapes the centre is stored and for others it follows from an outline, yet a put must
// read back exactly. Both coordinates are read after both puts, so putting y must also leave x
// alone.
TEST_F(SpotObjectTest, CenterPutIsReadBackForEveryShape)
{
    Scene s = Open2D();
    for (LONG type : {LONG(vkEllipse), LONG(vkPoint), LONG(vkPolygon), LONG(vkRectangle), LONG(vkPolyLine)}) {
        CComPtr<IDispatch> spot = Do(s.object, "NewSpot", {Arg(CComVariant(type)), 20, 20}).object();
        ASSERT_TRUE(spot) << type;
        // These two get an outline first, 10 wide and 5 high, so that there is a shape to move.
        if (type == vkPolygon || type == vkPolyLine)
            ASSERT_TRUE(Put(spot, "Polygon", {Arg(PointArray({{11, 11}, {21, 11}, {21, 16}}))}).ok()) << type;
        ASSERT_TRUE(Put(spot, "CenterX", {25}).ok()) << type;
        ASSERT_TRUE(Put(spot, "CenterY", {30}).ok()) << type;
        EXPECT_EQ(Get(spot, "CenterX").lng(), 25) << type;
        EXPECT_EQ(Get(spot, "CenterY").lng(), 30) << type;
    }
}

// Covers the array that carries points in and out, and how many points the different shapes
// accept.
TEST_F(SpotObjectTest, PolygonPointsGoThroughTheArrayForm)
{
    Scene s = Open2D();
    CComPtr<IDispatch> polygon = Do(s.object, "NewSpot", {vkPolygon, 1, 1}).object();
    ASSERT_TRUE(polygon);
    ASSERT_TRUE(Put(polygon, "Polygon", {Arg(PointArray({{1, 1}, {11, 1}, {11, 6}}))}).ok());
    CallResult got = Get(polygon, "Polygon");
    ASSERT_TRUE(got.ok());
    // The second dimension counts the points. It starts at 1, so its upper bound is also their
    // number.
    LONG ub2 = 0;
    SafeArrayGetUBound(got.value.parray, 2, &ub2);
    EXPECT_EQ(ub2, 3);
    const std::vector<POINT> points = PointsOf(got.value);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[1].x, 11);
    EXPECT_EQ(points[2].y, 6);
    // The size is the distance between the extreme points: 11 - 1 = 10 across and 6 - 1 = 5 down.
    EXPECT_EQ(Get(polygon, "SizeX").lng(), 10);
    EXPECT_EQ(Get(polygon, "SizeY").lng(), 5);
    // Putting it back changes nothing.
    ASSERT_TRUE(Put(polygon, "Polygon", {Arg(got.value)}).ok());
    EXPECT_EQ(PointsOf(Get(polygon, "Points").value).size(), 3u);

    // The array's shape is checked: (1 To 3, 1 To 2) is refused, and the polygon keeps its points.
    CallResult wrong = Put(polygon, "Polygon", {Arg(PointArray({}, 3, 2))});
    // The refused array is 3 by 2 with empty elements, so it has to be turned down by its bounds.
    EXPECT_EQ(wrong.hr, E_FAIL);
    EXPECT_FALSE(wrong.error.empty());
    EXPECT_EQ(PointsOf(Get(polygon, "Polygon").value).size(), 3u);

    // Shapes that have no point list.
    CComPtr<IDispatch> rect = Do(s.object, "NewSpot", {vkRectangle, 20, 20}).object();
    CallResult unsupported = Get(rect, "Polygon");
    EXPECT_EQ(unsupported.hr, E_FAIL);
    // The message ends with a blank, which is part of the comparison.
    EXPECT_EQ(unsupported.error, "Spot type: AnnRect does not support this property ");
    // A rectangle is given by two points, so an array holding one is refused with the expected
    // declaration as its text.
    EXPECT_EQ(Put(rect, "Points", {Arg(PointArray({{1, 1}}))}).error,
              "Rectangle Points should be 'Dim points(1 to 2,1 to 2)'");
    CComPtr<IDispatch> point = Do(s.object, "NewSpot", {vkPoint, 20, 20}).object();
    // A point spot takes an array of one point, which becomes its centre.
    ASSERT_TRUE(Put(point, "Points", {Arg(PointArray({{5, 7}}))}).ok());
    EXPECT_EQ(Get(point, "CenterX").lng(), 5);
    EXPECT_EQ(Get(point, "CenterY").lng(), 7);
    // The size of a point spot cannot be changed.
    EXPECT_EQ(Put(point, "SizeX", {3}).hr, E_FAIL);
}

// The width of a polyline can be set from 1 to 20. Other shapes report a width but refuse to
// change it.
TEST_F(SpotObjectTest, LineWidthAndShowLengthBelongToPolyLines)
{
    Scene s = Open2D();
    CComPtr<IDispatch> line = Do(s.object, "NewSpot", {vkPolyLine, 1, 1}).object();
    ASSERT_TRUE(line);
    struct Case {
        LONG width;
        HRESULT hr;
        const char* error;
    };
    // 0 and 21 lie just outside the limits. The accepted 7 comes last, so the read after the loop
    // also shows that it was stored.
    const Case cases[] = {{0, DISP_E_EXCEPTION, "The line width of a spot cannot be less than 1."},
                          {21, DISP_E_EXCEPTION, "The line width of a spot cannot be more than 20."},
                          {7, S_OK, ""}};
    for (const Case& c : cases) {
        CallResult r = Put(line, "LineWidth", {Arg(CComVariant(c.width))});
        EXPECT_EQ(r.hr, c.hr) << c.width;
        EXPECT_EQ(r.error, c.error);
    }
    EXPECT_EQ(Get(line, "LineWidth").lng(), 7);
    ASSERT_TRUE(Put(line, "ShowLength", {false}).ok());
    EXPECT_EQ(Get(line, "ShowLength").value.boolVal, VARIANT_FALSE);

    CComPtr<IDispatch> rect = Do(s.object, "NewSpot", {vkRectangle, 20, 20}).object();
    // A rectangle answers 5, although the put after it is refused.
    EXPECT_EQ(Get(rect, "LineWidth").lng(), 5);
    CallResult r = Put(rect, "LineWidth", {3});
    EXPECT_EQ(r.error, "The line width of this spot type can not be changed.");
    EXPECT_EQ(Put(rect, "ShowLength", {true}).error,
              "The ShowLength property can only be set for a vkPolyLine spot.");
}

// Follows two rectangles through the collection: lookup, enumeration, bounding areas, averages,
// and what is left of a Spot object after its spot is deleted.
TEST_F(SpotObjectTest, SpotsIndexTextAndAreas)
{
    // Three channels, so that Average has more than one value to return.
    Scene s = Open2D(3);
    CComPtr<IDispatch> first = Do(s.object, "NewSpot", {vkRectangle, 10, 10}).object();
    CComPtr<IDispatch> second = Do(s.object, "NewSpot", {vkRectangle, 30, 30}).object();
    ASSERT_TRUE(first && second);
    // Numbers start at 1 and may also come as text, as the next call shows.
    EXPECT_EQ(Get(s.spots, "Item", {2}).object(), second);
    EXPECT_EQ(Get(s.spots, "Item", {"2"}).object(), second);
    EXPECT_EQ(Get(second, "Index").lng(), 2);
    // With two spots, 0 and 3 lie just outside the range, and a word is no number; the three share
    // one message.
    for (Arg bad : {Arg(0), Arg(3), Arg("two")}) {
        CallResult r = Get(s.spots, "Item", {bad});
        EXPECT_EQ(r.hr, E_FAIL);
        EXPECT_EQ(r.error, "Wrong spot index.");
    }
    // The enumerator hands out the Spot objects in list order.
    CComPtr<IEnumVARIANT> items;
    CallResult enumerator = Get(s.spots, "_NewEnum");
    ASSERT_TRUE(enumerator.ok());
    // _NewEnum returns a plain IUnknown, so the enumerator interface has to be asked for.
    ASSERT_EQ(enumerator.value.punkVal->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&items)),
              S_OK);
    CComVariant a, b, c;
    ULONG fetched = 0;
    EXPECT_EQ(items->Next(1, &a, &fetched), S_OK);
    EXPECT_EQ(items->Next(1, &b, &fetched), S_OK);
    // S_FALSE tells that fewer items were delivered than asked for, which ends a For Each loop.
    EXPECT_EQ(items->Next(1, &c, &fetched), S_FALSE);
    // The pointers themselves are compared: the enumerator returns the very objects that NewSpot
    // gave out.
    EXPECT_EQ(a.pdispVal, first.p);
    EXPECT_EQ(b.pdispVal, second.p);

    // The bounding area of the pixels x 10..14, y 20..29.
    CRois* rois = FindRois(s.view->GetDocument());
    ASSERT_NE(rois, nullptr);
    auto* r = dynamic_cast<CAnnRect*>(rois->GetRoi(0));
    ASSERT_NE(r, nullptr);
    // The second spot must go first, or it would widen the bounding area measured next.
    ASSERT_TRUE(Do(second, "Delete").ok());
    r->m_range.m_begin[2] = 10;
    // Ends are exclusive, so 15 makes 14 the last column, and 30 below makes 29 the last row.
    r->m_range.m_end[2] = 15;
    r->m_range.m_begin[3] = 20;
    r->m_range.m_end[3] = 30;
    LONG cx = 0, cy = 0, sx = 0, sy = 0;
    CComPtr<ISpots> typed;
    // The typed interface is used here, so the four results arrive in plain LONGs.
    ASSERT_EQ(s.spots->QueryInterface(IID_ISpots, reinterpret_cast<void**>(&typed)), S_OK);
    ASSERT_EQ(typed->SpotArea(&cx, &cy, &sx, &sy), S_OK);
    // Centres count from 1: the whole-number middle of 10 and 15 is 12, plus one is 13; for 20 and
    // 30 it is 25, plus one is 26.
    EXPECT_EQ(cx, 13);
    EXPECT_EQ(cy, 26);
    EXPECT_EQ(sx, 5);
    EXPECT_EQ(sy, 10);
    // With the one remaining spot taken out of bleaching, BleachArea still succeeds and reports
    // size 0 with its centre at 1, 1.
    ASSERT_TRUE(Put(first, "Bleach", {false}).ok());
    ASSERT_EQ(typed->BleachArea(&cx, &cy, &sx, &sy), S_OK);
    EXPECT_EQ(cx, 1);
    EXPECT_EQ(cy, 1);
    EXPECT_EQ(sx, 0);
    EXPECT_EQ(sy, 0);

    // Average: one double per channel.
    CallResult average = Do(first, "Average");
    ASSERT_TRUE(average.ok());
    // An array of plain doubles and not of variants, unlike the point arrays.
    EXPECT_EQ(average.value.vt, VT_ARRAY | VT_R8);
    LONG lb = 0, ub = 0;
    SafeArrayGetLBound(average.value.parray, 1, &lb);
    SafeArrayGetUBound(average.value.parray, 1, &ub);
    // The array runs from 1 to 3, one place for each channel of this image.
    EXPECT_EQ(lb, 1);
    EXPECT_EQ(ub, 3);
    // 5 columns by 10 rows are 50 pixels.
    EXPECT_EQ(Do(first, "Area").lng(), 50);

    // The deleted spot's object is kept but detached.
    EXPECT_EQ(Get(second, "Index").hr, RPC_E_DISCONNECTED);
    EXPECT_EQ(Get(second, "CenterX").hr, RPC_E_DISCONNECTED);
    EXPECT_EQ(Get(s.spots, "Count").lng(), 1);
}

// The text of the collection is enough to make the spots again. The target view is chosen by its
// number, counted from 1.
TEST_F(SpotObjectTest, ToStringRecreatesTheSpotsInAnotherView)
{
    Scene s = Open2D();
    ASSERT_TRUE(Do(s.object, "NewSpot", {vkEllipse, 20, 20}).ok());
    ASSERT_TRUE(Do(s.object, "NewSpot", {vkRectangle, 40, 30}).ok());
    CallResult text = Do(s.spots, "ToString");
    ASSERT_TRUE(text.ok());
    // Finding the prefix at position 0 means that the text starts with it, and so that the
    // ellipse, made first, is written first.
    EXPECT_EQ(text.str().rfind("Annotation\tAnnEllipse\t", 0), 0u) << text.str();

    CLumwiseDoc* doc = s.view->GetDocument();
    // A second view of the same document, which becomes number 2. The fixture's list keeps its
    // window alive.
    windows.push_back(std::make_unique<lw::test::ViewWindow>(doc, 200, 160, false));
    CallResult added = Do(s.spots, "AddFromString", {Arg(text.value), 2});
    ASSERT_TRUE(added.ok()) << added.error;
    // The collection belongs to the document, so the two copies add to the two originals although
    // they were put in through the other view.
    EXPECT_EQ(Get(s.spots, "Count").lng(), 4);
    // View numbers start at 1, so 0 is refused.
    CallResult bad = Do(s.spots, "AddFromString", {Arg(text.value), 0});
    EXPECT_EQ(bad.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(bad.error, "Invalid view index");
}

// A sink of the spot events that notes each call: its DISPID and the number it was given.
class CSpotsSink : public IDispatch
{
  public:
    std::vector<std::pair<DISPID, LONG>> calls;
    // Sinks live on the stack of a test, so Release only counts and never deletes.
    ULONG refs = 1;
    // A connection point asks a new sink for its event interface, so the events' own id must be
    // answered besides IDispatch.
    STDMETHOD(QueryInterface)(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == DIID__ISpotsEvents) {
            *object = static_cast<IDispatch*>(this);
            ++refs;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    STDMETHOD(GetTypeInfoCount)(UINT* n) override
    {
        *n = 0;
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // Events arrive by DISPID, so no names need to be resolved.
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHOD(Invoke)(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override
    {
        // The number is the last argument (rgvarg is reversed).
        LONG number = -1;
        // Without a VT_I4 number in that place, -1 is recorded, which no expected event matches.
        if (params && params->cArgs > 0) {
            const VARIANT& v = params->rgvarg[params->cArgs - 1];
            if (v.vt == VT_I4)
                number = v.lVal;
        }
        // An event with two arguments other than SpotsChange passes the Spot object second, which
        // is rgvarg[0].
        if (id != vkSpotsChangeEvent && params && params->cArgs == 2)
            EXPECT_EQ(params->rgvarg[0].vt, VT_DISPATCH);
        calls.push_back({id, number});
        return S_OK;
    }
};

// Connects a sink as a macro host would and follows one spot through creation, change and
// deletion. The notice about the particular spot comes first, and SpotsChange follows it.
TEST_F(SpotObjectTest, EventsReachSinksEachFollowedBySpotsChange)
{
    Scene s = Open2D();
    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(s.spots->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)),
              S_OK);
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(DIID__ISpotsEvents, &point), S_OK);
    CSpotsSink sink;
    DWORD cookie = 0;
    // The cookie is what Unadvise needs later to end this connection.
    ASSERT_EQ(point->Advise(static_cast<IDispatch*>(&sink), &cookie), S_OK);

    CComPtr<IDispatch> spot = Do(s.object, "NewSpot", {vkRectangle, 10, 10}).object();
    ASSERT_TRUE(spot);
    // Only the last two calls are compared, so creation may send other events before them.
    ASSERT_GE(sink.calls.size(), 2u);
    EXPECT_EQ(sink.calls[sink.calls.size() - 2], (std::pair<DISPID, LONG>{vkOnNewSpotEvent, 1}));
    EXPECT_EQ(sink.calls.back(), (std::pair<DISPID, LONG>{vkSpotsChangeEvent, 1}));

    // A change under the spot lock reaches the sink after it, once.
    sink.calls.clear();
    ASSERT_TRUE(Put(spot, "CenterX", {20}).ok());
    ASSERT_EQ(sink.calls.size(), 2u);
    EXPECT_EQ(sink.calls[0], (std::pair<DISPID, LONG>{vkOnChangeSpotEvent, 1}));
    EXPECT_EQ(sink.calls[1], (std::pair<DISPID, LONG>{vkSpotsChangeEvent, 1}));

    sink.calls.clear();
    ASSERT_TRUE(Do(spot, "Delete").ok());
    ASSERT_FALSE(sink.calls.empty());
    // The deletion itself is reported first; what follows it is left to the next test.
    EXPECT_EQ(sink.calls[0].first, vkOnDeleteSpotEvent);

    // Without a sink nothing is queued: an event of a change is dropped.
    ASSERT_EQ(point->Unadvise(cookie), S_OK);
    CComPtr<IDispatch> other = Do(s.object, "NewSpot", {vkPoint, 5, 5}).object();
    {
        // Keeps the exclusive lock until the end of the block, so that events held back by it
        // would be sent there.
        CRoisStopDuringChange hold(s.view, CSemLock::eLockExclusive);
        ASSERT_TRUE(Put(other, "CenterX", {8}).ok());
        // Connected after the change but before the lock is released: an event queued in spite of
        // the missing sink would now reach it.
        ASSERT_EQ(point->Advise(static_cast<IDispatch*>(&sink), &cookie), S_OK);
        // Drops the calls recorded so far, so that what is found afterwards came from releasing
        // the lock.
        sink.calls.clear();
    }
    EXPECT_TRUE(sink.calls.empty());
    // The sink is a local variable, so the connection must end before the test returns.
    ASSERT_EQ(point->Unadvise(cookie), S_OK);
}

// Deleting the second of three spots tells each sink its number, whatever deletes it.
TEST_F(SpotObjectTest, DeleteEventsCarryTheNumberOfTheSpotOnEveryPath)
{
    // One way of deleting a spot; the name appears in failure messages to tell the ways apart.
    struct Path {
        const char* name;
        std::function<void(Scene&, CComPtr<IDispatch>&)> remove;
    };
    const Path paths[] = {
        {"Spot.Delete", [](Scene&, CComPtr<IDispatch>& spot) { ASSERT_TRUE(Do(spot, "Delete").ok()); }},
        {"Annotation.Delete",
         [](Scene& s, CComPtr<IDispatch>&) {
             // This way goes through the view's Annotations collection and never touches the Spot
             // object.
             CComPtr<IDispatch> annotations = Get(s.object, "Annotations").object();
             CComPtr<IDispatch> second = Get(annotations, "Item", {"2"}).object();
             ASSERT_TRUE(second);
             ASSERT_TRUE(Do(second, "Delete").ok());
         }},
        {"SelectedSpots.Delete",
         [](Scene& s, CComPtr<IDispatch>& spot) {
             // Activating the spot selects it, so the group deletion has this one to remove.
             ASSERT_TRUE(Do(spot, "Activate").ok());
             CComPtr<IDispatch> selected = Get(s.object, "SelectedSpots").object();
             ASSERT_TRUE(Do(selected, "Delete").ok());
         }},
        {"the view's selection",
         [](Scene& s, CComPtr<IDispatch>& spot) {
             ASSERT_TRUE(Do(spot, "Activate").ok());
             // The same deletion from C++, as the view does it, with no script call involved.
             s.view->m_multiSelect.DeleteSelectedSpots(false);
         }},
    };
    for (const Path& path : paths) {
        // Every path gets a document of its own, so the numbers start again at 1.
        Scene s = Open2D();
        CComPtr<IDispatch> spots[3];
        for (int i = 0; i < 3; ++i) {
            // Centres at x 10, 25 and 40 keep the 10 pixel wide rectangles apart.
            spots[i] = Do(s.object, "NewSpot", {vkRectangle, 10 + 15 * i, 10}).object();
            ASSERT_TRUE(spots[i]) << path.name;
        }
        CComPtr<IConnectionPointContainer> container;
        ASSERT_EQ(
            s.spots->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)),
            S_OK);
        CComPtr<IConnectionPoint> point;
        ASSERT_EQ(container->FindConnectionPoint(DIID__ISpotsEvents, &point), S_OK);
        CSpotsSink sink;
        DWORD cookie = 0;
        ASSERT_EQ(point->Advise(static_cast<IDispatch*>(&sink), &cookie), S_OK);
        // An assertion that fails inside the path leaves only the lambda; the checks of the events
        // below then fail as well.
        path.remove(s, spots[1]);
        std::vector<std::pair<DISPID, LONG>> deletes;
        // Other events may come in between, so the deletions are picked out of the list.
        for (size_t i = 0; i < sink.calls.size(); ++i)
            if (sink.calls[i].first == vkOnDeleteSpotEvent) {
                deletes.push_back(sink.calls[i]);
                // There must be a next call before it is read.
                ASSERT_LT(i + 1, sink.calls.size()) << path.name;
                // The very next event carries the same number, 2, the place the spot had before it
                // was removed.
                EXPECT_EQ(sink.calls[i + 1], (std::pair<DISPID, LONG>{vkSpotsChangeEvent, 2})) << path.name;
            }
        // Exactly one notice, even where a deletion passes through several objects.
        ASSERT_EQ(deletes.size(), 1u) << path.name;
        EXPECT_EQ(deletes[0].second, 2) << path.name;
        EXPECT_EQ(Get(s.spots, "Count").lng(), 2) << path.name;
        // Disconnected before the document closes and before the sink goes out of scope.
        ASSERT_EQ(point->Unadvise(cookie), S_OK);
        s.view->GetDocument()->OnCloseDocument();
    }
}

// A failed export tells the script its own text, whatever the thread's error information
// collected while the export's box was open.
TEST_F(SpotObjectTest, AFailedExportGivesTheExportsOwnError)
{
    Scene s = Open2D();
    ASSERT_TRUE(Do(s.object, "NewSpot", {vkRectangle, 20, 15}).object());
    // Collects the text of a message box instead of showing it. The handler is a plain function,
    // so the object travels through the last argument.
    struct Box {
        std::vector<std::string> texts;
        static int Handle(HWND, const char* text, const char*, UINT, void* self)
        {
            static_cast<Box*>(self)->texts.push_back(text);
            // Someone else fails meanwhile and leaves the thread's error information behind.
            lw::ReportError(E_FAIL, "Other", "The acquisition module is not loaded");
            // Answers as if OK had been pressed, so the export goes on without a user.
            return IDOK;
        }
    } box;
    const lw::MessageBoxHandler old = lw::SetMessageBoxHandler(&Box::Handle, &box);
    // The folder does not exist, so the file cannot be created.
    const std::string path = "/nonexistent-folder/spots.csv";
    CallResult r = Do(s.spots, "Export", {path.c_str()});
    lw::SetMessageBoxHandler(old, nullptr);
    EXPECT_EQ(r.hr, E_FAIL);
    // The script's error must be the text of the export, not the one reported from within the
    // handler.
    EXPECT_EQ(r.error, "Could not save to file " + path);
    // One box, with the same text that the script receives.
    ASSERT_EQ(box.texts.size(), 1u);
    EXPECT_EQ(box.texts[0], "Could not save to file " + path);
}

// Values beyond what the geometry holds are refused as an overflow (or, for no number, an invalid
// argument), and the spot stays as it was.
TEST_F(SpotObjectTest, GeometryBeyondRangeIsRefusedAndChangesNothing)
{
    // One call that must be refused; put tells whether the member is set as a property or called
    // as a method.
    struct Case {
        VkSpot type;
        const char* member;
        bool put;
        std::vector<Arg> args;
        HRESULT expected;
    };
    // The moves start at pixel coordinates of at most 25, so even 2000000000 added to them would
    // fit a LONG, whose largest value is 2147483647. The refusal must therefore come from the
    // narrower range of the geometry and not from an overflow of the sum.
    const Case cases[] = {
        {vkRectangle, "Rescale", false, {1e30}, DISP_E_OVERFLOW},
        {vkEllipse, "Rescale", false, {-1e30}, DISP_E_OVERFLOW},
        {vkRectangle, "Rescale", false, {std::nan("")}, E_INVALIDARG},
        {vkRectangle, "Move", false, {2000000000, 2000000000}, DISP_E_OVERFLOW},
        {vkPolygon, "Move", false, {-2000000000, 0}, DISP_E_OVERFLOW},
        {vkEllipse, "SizeX", true, {2147483647}, DISP_E_OVERFLOW},
        {vkRectangle, "SizeY", true, {-2147483647}, DISP_E_OVERFLOW},
        {vkRectangle, "CenterX", true, {2147483647}, DISP_E_OVERFLOW},
        {vkEllipse, "Resize", false, {10, 2147483647}, DISP_E_OVERFLOW},
    };
    Scene s = Open2D();
    for (const Case& c : cases) {
        CComPtr<IDispatch> spot = Do(s.object, "NewSpot", {c.type, 20, 15}).object();
        ASSERT_TRUE(spot) << c.member;
        // Gives the polygon an outline, so that the move has points to shift.
        if (c.type == vkPolygon)
            ASSERT_TRUE(Put(spot, "Polygon", {Arg(PointArray({{5, 5}, {25, 5}, {15, 20}}))}).ok());
        // The text of the spot is joined with that of the whole collection, so a change in either
        // one shows in a single comparison.
        const std::string before = Get(spot, "ToString").str() + Get(s.spots, "ToString").str();
        const LONG sizeX = Get(spot, "SizeX").lng(), centerX = Get(spot, "CenterX").lng();
        CallResult r = c.put ? Put(spot, c.member, c.args) : Do(spot, c.member, c.args);
        EXPECT_EQ(r.hr, c.expected) << c.member << " " << r.error;
        EXPECT_EQ(Get(spot, "SizeX").lng(), sizeX) << c.member;
        EXPECT_EQ(Get(spot, "CenterX").lng(), centerX) << c.member;
        EXPECT_EQ(Get(spot, "ToString").str() + Get(s.spots, "ToString").str(), before) << c.member;
        // Each case starts with an empty collection.
        ASSERT_TRUE(Do(spot, "Delete").ok());
    }
}

// Left and Top of a spot's Annotation are view pixels, read from the spot's data position now,
// and a put moves the spot there.
TEST_F(SpotObjectTest, ASpotsAnnotationLeftAndTopAreViewPixelsReadFresh)
{
    Scene s = Open2D();
    CComPtr<IDispatch> annotations = Get(s.object, "Annotations").object();
    for (VkSpot type : {vkRectangle, vkPoint, vkEllipse}) {
        CComPtr<IDispatch> spot = Do(s.object, "NewSpot", {type, 20, 15}).object();
        ASSERT_TRUE(spot);
        // A new spot has the focus, so the active annotation is the one that belongs to it.
        CComPtr<IDispatch> annotation = Get(annotations, "ActiveAnnotation").object();
        ASSERT_TRUE(annotation);
        ASSERT_EQ(Get(annotation, "Type").lng(), vkSpotAnnotation);
        // Moved in data pixels by its Spot object, without a paint between: read at once.
        const LONG left = Get(annotation, "Left").lng(), top = Get(annotation, "Top").lng();
        ASSERT_TRUE(Do(spot, "Move", {3, 2}).ok());
        // The zoom is the number of view pixels per data pixel. The cast relies on the view being
        // a two-dimensional one.
        const double zoom = static_cast<CView2DPort*>(s.view->m_pPort)->m_dZoom;
        // Three data pixels are 3 * zoom view pixels. The margin of one data pixel and one view
        // pixel covers rounding.
        EXPECT_NEAR(Get(annotation, "Left").lng(), left + 3 * zoom, zoom + 1) << type;
        EXPECT_NEAR(Get(annotation, "Top").lng(), top + 2 * zoom, zoom + 1) << type;
        // Left = Left + 10 moves it ten view pixels (to the data pixel nearest them).
        const LONG before = Get(annotation, "Left").lng();
        const LONG centre = Get(spot, "CenterX").lng();
        ASSERT_TRUE(Put(annotation, "Left", {Arg(CComVariant(LONG(before + 10)))}).ok());
        // The spot can stop only at whole data pixels, so it may be half of one away from the
        // place asked for.
        EXPECT_NEAR(Get(annotation, "Left").lng(), before + 10, zoom / 2 + 1) << type;
        // At a zoom of 2, for example, ten view pixels would move the centre by 5.
        EXPECT_EQ(Get(spot, "CenterX").lng(), centre + std::lround(10 / zoom)) << type;
        ASSERT_TRUE(Do(spot, "Delete").ok());
    }
}

// SelectedSpots is fetched before there is a spot and used throughout, so it must follow the
// selection as it changes and not keep a copy.
TEST_F(SpotObjectTest, SelectedSpotsGroupOperations)
{
    Scene s = Open2D();
    CComPtr<IDispatch> selected = Get(s.object, "SelectedSpots").object();
    ASSERT_TRUE(selected);
    EXPECT_EQ(Get(selected, "Count").lng(), 0);
    EXPECT_EQ(Get(selected, "Item", {1}).error, "This view has no spots");
    // Group operations on an empty selection succeed without doing anything, whereas Item reports
    // an error.
    EXPECT_TRUE(Do(selected, "Delete").ok());
    EXPECT_TRUE(Do(selected, "Move", {1, 0}).ok());

    CComPtr<IDispatch> a = Do(s.object, "NewSpot", {vkRectangle, 10, 10}).object();
    CComPtr<IDispatch> b = Do(s.object, "NewSpot", {vkRectangle, 30, 20}).object();
    ASSERT_TRUE(a && b);
    // Select both.
    CRois* rois = FindRois(s.view->GetDocument());
    ASSERT_NE(rois, nullptr);
    // The flag on the shape is set directly, and Count and Item must pick it up from there.
    rois->GetRoi(0)->m_bSelected = TRUE;
    rois->GetRoi(1)->m_bSelected = TRUE;
    EXPECT_EQ(Get(selected, "Count").lng(), 2);
    EXPECT_EQ(Get(selected, "Item", {2}).object(), b);
    // Past the end is an invalid argument with its own text; a name that fits no selected spot
    // gets another one.
    CallResult out = Get(selected, "Item", {3});
    EXPECT_EQ(out.hr, E_INVALIDARG);
    EXPECT_EQ(out.error, "Spot index out of range.");
    EXPECT_EQ(Get(selected, "Item", {"first"}).error, "Selected spot not found");

    ASSERT_TRUE(Do(selected, "Move", {2, 1}).ok());
    // The move is added to each centre: 10 + 2 = 12 for the first and 20 + 1 = 21 for the second.
    EXPECT_EQ(Get(a, "CenterX").lng(), 12);
    EXPECT_EQ(Get(b, "CenterY").lng(), 21);
    // Two clones join the two originals.
    ASSERT_TRUE(Do(selected, "Clone").ok());
    EXPECT_EQ(Get(s.spots, "Count").lng(), 4);
    // Two spots are selected after cloning, so deleting the selection takes the count from 4 to 2.
    ASSERT_TRUE(Do(selected, "Delete").ok());
    EXPECT_EQ(Get(s.spots, "Count").lng(), 2);
}

// Checks the position and size of the view as a script sees them, then converts a data position to
// a point on the view and back.
TEST_F(SpotObjectTest, ViewGeometryAndPanes)
{
    Scene s = Open2D();
    // The view fills its frame: its corner is at 0 and its size in points is 0.75 of the pixels.
    CRect rect;
    s.view->GetWindowRect(&rect);
    EXPECT_EQ(Get(s.object, "Top").lng(), 0);
    EXPECT_EQ(Get(s.object, "Left").lng(), 0);
    // 72 points and 96 pixels make an inch, and the fraction is cut off: 201 pixels would be
    // 150.75 and read as 150.
    EXPECT_EQ(Get(s.object, "Width").lng(), static_cast<LONG>(rect.Width() * 72.0 / 96));

    CComPtr<IView> view;
    ASSERT_EQ(s.object->QueryInterface(IID_IView, reinterpret_cast<void**>(&view)), S_OK);
    ViewPaneInfo pane{};
    // Panes count from 0, unlike spots, so a view with one pane has no pane 1.
    EXPECT_EQ(view->GetViewPaneInfo(1, &pane), E_FAIL);
    ASSERT_EQ(view->GetViewPaneInfo(0, &pane), S_OK);
    EXPECT_EQ(pane.iHorizontalSize, 64);
    EXPECT_EQ(pane.iVerticalSize, 48);

    // A data position to a point and back.
    SAFEARRAY* position = SafeArrayCreateVector(VT_VARIANT, 0, 4);
    const LONG values[4] = {0, 0, 20, 10};
    for (LONG i = 0; i < 4; ++i) {
        CComVariant v(values[i]);
        SafeArrayPutElement(position, &i, &v);
    }
    LONG x = -1, y = -1;
    // The array is passed by its address but stays with the caller, which destroys it next.
    ASSERT_EQ(view->DataIndexToPoint(0, &position, &x, &y), S_OK);
    SafeArrayDestroy(position);
    LONG paneNumber = -1;
    // This array is made by PointToDataIndex and belongs to the caller afterwards.
    SAFEARRAY* back = nullptr;
    ASSERT_EQ(view->PointToDataIndex(x, y, &paneNumber, &back), S_OK);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(paneNumber, 0);
    LONG at = 2;
    CComVariant gotX, gotY;
    SafeArrayGetElement(back, &at, &gotX);
    at = 3;
    SafeArrayGetElement(back, &at, &gotY);
    // The point found for pixel 20, 10 must lead back to exactly that pixel.
    EXPECT_EQ(gotX.lVal, 20);
    EXPECT_EQ(gotY.lVal, 10);
    SafeArrayDestroy(back);
}

// What Copy stores must not depend on the spots it came from: they are deleted before Paste brings
// them back.
TEST_F(SpotObjectTest, DeleteAllAndPasteThroughTheView)
{
    Scene s = Open2D();
    ASSERT_TRUE(Do(s.object, "NewSpot", {vkRectangle, 10, 10}).ok());
    ASSERT_TRUE(Do(s.object, "NewSpot", {vkEllipse, 30, 20}).ok());
    CComPtr<IDispatch> selected = Get(s.object, "SelectedSpots").object();
    CRois* rois = FindRois(s.view->GetDocument());
    ASSERT_NE(rois, nullptr);
    // Copy takes the selection, so both flags are set first.
    rois->GetRoi(0)->m_bSelected = TRUE;
    rois->GetRoi(1)->m_bSelected = TRUE;
    ASSERT_TRUE(Do(selected, "Copy").ok());
    ASSERT_TRUE(Do(s.object, "DeleteAllSpots").ok());
    EXPECT_EQ(Get(s.spots, "Count").lng(), 0);
    CallResult pasted = Do(s.object, "Paste");
    ASSERT_TRUE(pasted.ok()) << pasted.error;
    EXPECT_EQ(Get(s.spots, "Count").lng(), 2);
    // Spots count as annotations here, so this removes the pasted ones too.
    ASSERT_TRUE(Do(s.object, "DeleteAllAnnotations").ok());
    EXPECT_EQ(Get(s.spots, "Count").lng(), 0);
}

// A sink of the view's Click that notes each call and may set handled.
class CClickSink : public IDispatch
{
  public:
    // When set, the sink reports the click as handled, which is meant to stop it from going
    // further.
    bool handles = false;
    int calls = 0;
    LONG x = -1, y = -1, dataX = -1;
    std::function<void()> during; // what the handler does besides
    // As in the other sink, the object lives on the stack, and the count deletes nothing.
    ULONG refs = 1;
    // The view's event interface has to be answered for Advise to accept the sink.
    STDMETHOD(QueryInterface)(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == DIID__IViewEvents) {
            *object = static_cast<IDispatch*>(this);
            ++refs;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    STDMETHOD(GetTypeInfoCount)(UINT* n) override
    {
        *n = 0;
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHOD(Invoke)(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override
    {
        // Click has the DISPID 1 and is the one event expected at this connection point.
        EXPECT_EQ(id, 1);
        EXPECT_EQ(params->cArgs, 4u);
        ++calls;
        // Reversed: DataPosition, ScreenY, ScreenX, handled.
        y = params->rgvarg[1].lVal;
        x = params->rgvarg[2].lVal;
        // The position comes by reference, so the variant holds a pointer to the array pointer.
        SAFEARRAY* position = *params->rgvarg[0].pparray;
        LONG at = 2;
        CComVariant v;
        SafeArrayGetElement(position, &at, &v);
        dataX = v.lVal;
        // Runs once the arguments have been noted, so even a handler that opens a box leaves the
        // count and coordinates recorded.
        if (during)
            during();
        // The flag belongs to the sender and is written only to say yes; otherwise it stays as it
        // was passed.
        if (handles)
            *params->rgvarg[3].pboolVal = VARIANT_TRUE;
        return S_OK;
    }
};

// Two sinks are connected in a known order, and the point tool shows whether the press went on to
// the view's own handling.
TEST_F(SpotObjectTest, ClickReachesSinksUntilOneHandlesIt)
{
    Scene s = Open2D();
    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(s.object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)),
              S_OK);
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(DIID__IViewEvents, &point), S_OK);
    CClickSink first, second;
    DWORD a = 0, b = 0;
    ASSERT_EQ(point->Advise(static_cast<IDispatch*>(&first), &a), S_OK);
    ASSERT_EQ(point->Advise(static_cast<IDispatch*>(&second), &b), S_OK);

    // The current tool is static and so shared by all views; it is saved here and restored at the
    // end.
    const UINT savedTool = CAnnotateTool::m_nCurrentTool;
    CAnnotateTool::m_nCurrentTool = ID_ANN_POINT_SPOT;
    // Data pixel 20, 10 is turned into a view point, so the test does not depend on the zoom.
    CIndex index(0);
    index[2] = 20;
    index[3] = 10;
    POINT at{};
    s.view->m_pPort->IndexToPoint(at, index, 0.5);
    // The release is posted first and waits in the queue. The press is sent and handled at once,
    // and a tool that tracks the mouse then finds the release and ends.
    auto press = [&] {
        ::PostMessageA(s.view->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
        ::SendMessageA(s.view->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    };

    // The first sink handles it: the second hears nothing and the tool makes no spot.
    first.handles = true;
    press();
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 0);
    EXPECT_EQ(first.x, at.x);
    EXPECT_EQ(first.y, at.y);
    // The data position in the event leads back to the pixel that the point was made from.
    EXPECT_EQ(first.dataX, 20);
    EXPECT_EQ(Get(s.spots, "Count").lng(), 0);

    // Neither does: both hear it and the tool makes its spot.
    first.handles = false;
    press();
    // The count goes on from the first press: 2 for the first sink, 1 for the second.
    EXPECT_EQ(first.calls, 2);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(Get(s.spots, "Count").lng(), 1);

    // A press on a spot with the selection pointer fires nothing (the point tool would start a new
    // spot there, and fire).
    CAnnotateTool::m_nCurrentTool = ID_ANN_SELECT;
    // The spot made by the previous press lies under this point, so the press hits it.
    press();
    EXPECT_EQ(first.calls, 2);
    CAnnotateTool::m_nCurrentTool = savedTool;
    // Both sinks are local variables and must be disconnected before the test returns.
    point->Unadvise(a);
    point->Unadvise(b);
}

// With Ctrl held a press only selects what it hits: on an empty place no Click fires and no tool
// acts. A handler that shows a box, which takes the release, leaves the mouse free.
TEST_F(SpotObjectTest, ClickNeitherFiresWithCtrlNorKeepsTheMouseAfterABox)
{
    Scene s = Open2D();
    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(s.object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)),
              S_OK);
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(DIID__IViewEvents, &point), S_OK);
    CClickSink sink;
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(static_cast<IDispatch*>(&sink), &cookie), S_OK);
    // Keys and the second press go to the Qt widget behind the window handle, as real input would.
    QWidget* widget = lw::WidgetOfWindow(s.view->m_hWnd);
    ASSERT_NE(widget, nullptr);
    CIndex index(0);
    index[2] = 20;
    index[3] = 10;
    POINT at{};
    s.view->m_pPort->IndexToPoint(at, index, 0.5);
    const UINT savedTool = CAnnotateTool::m_nCurrentTool;

    CAnnotateTool::m_nCurrentTool = ID_ANN_POINT_SPOT;
    // Sends a Ctrl key event with the modifier state that belongs to it, down or up.
    auto key = [&](QEvent::Type type, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(type, Qt::Key_Control, modifiers);
        QCoreApplication::sendEvent(widget, &event);
    };
    key(QEvent::KeyPress, Qt::ControlModifier);
    // The release waits in the queue, for a tool that would track the press.
    ::PostMessageA(s.view->m_hWnd, WM_LBUTTONUP, MK_CONTROL, MAKELPARAM(at.x, at.y));
    ::SendMessageA(s.view->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(at.x, at.y));
    // Lets the queued release be handled, so that it cannot disturb the second half of the test.
    lw::uitest::PumpUntil(lw::uitest::Settled());
    // Ctrl goes up again before the second half, which needs a plain press.
    key(QEvent::KeyRelease, Qt::NoModifier);
    EXPECT_EQ(sink.calls, 0);
    // The point tool was active, so a press that got through would have made a spot.
    EXPECT_EQ(Get(s.spots, "Count").lng(), 0);

    // The handler's box is answered after the button went up over it.
    CAnnotateTool::m_nCurrentTool = ID_ANN_SELECT;
    sink.during = [] {
        // The timer has to be set before the box opens, because the box blocks. It fires within
        // the box's own event loop and accepts the box there.
        QTimer::singleShot(0, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->accept();
        });
        lw::MessageBoxQt(nullptr, "from the handler", "Macro", MB_OK);
    };
    // A new place in the same row, at data column 40.
    index[2] = 40;
    s.view->m_pPort->IndexToPoint(at, index, 0.5);
    const QPoint where(at.x, at.y);
    // A Qt event in place of a window message, so the press takes the route of real input.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(where), QPointF(widget->mapToGlobal(where)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // A release in the queue too, which the box's loop takes before the press is handled further.
    ::PostMessageA(s.view->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    QCoreApplication::sendEvent(widget, &press);
    EXPECT_EQ(sink.calls, 1);
    // The release has gone to the box's loop, so nothing would end a capture that the view still
    // held now.
    EXPECT_NE(::GetCapture(), s.view->m_hWnd);
    // If the check above failed, the capture is given up so that the tests that follow are not
    // affected.
    if (::GetCapture() == s.view->m_hWnd)
        ::ReleaseCapture();
    CAnnotateTool::m_nCurrentTool = savedTool;
    point->Unadvise(cookie);
}

// Looks annotations up by name and position, changes the active one and removes one, watching what
// the objects for the removed spot still answer.
TEST_F(SpotObjectTest, AnnotationsListTheTrackersByNameAndPosition)
{
    Scene s = Open2D();
    CComPtr<IDispatch> annotations = Get(s.object, "Annotations").object();
    ASSERT_TRUE(annotations);
    EXPECT_EQ(Get(s.object, "Annotations").object(), annotations); // one per view
    EXPECT_EQ(Get(annotations, "Count").lng(), 0);
    // No active annotation is a successful answer with a null object, not an error.
    EXPECT_TRUE(Get(annotations, "ActiveAnnotation").ok());
    EXPECT_FALSE(Get(annotations, "ActiveAnnotation").object());

    CComPtr<IDispatch> first = Do(s.object, "NewSpot", {vkRectangle, 10, 10}).object();
    CComPtr<IDispatch> second = Do(s.object, "NewSpot", {vkPoint, 30, 30}).object();
    // The first spot is named after the second one's position, so looking up the text "2" can show
    // which of the two is preferred.
    ASSERT_TRUE(Put(first, "Name", {"2"}).ok());
    ASSERT_TRUE(Put(second, "Name", {"cell"}).ok());
    EXPECT_EQ(Get(annotations, "Count").lng(), 2);
    // A name wins over a position.
    CComPtr<IDispatch> named = Get(annotations, "Item", {"2"}).object();
    ASSERT_TRUE(named);
    EXPECT_EQ(Get(named, "Object").object(), first);
    EXPECT_EQ(Get(Get(annotations, "Item", {"cell"}).object(), "Object").object(), second);
    // The number 1 is taken as a position and finds the first spot in spite of its name.
    EXPECT_EQ(Get(Get(annotations, "Item", {1}).object(), "Object").object(), first);
    // With two annotations, 3 and 0 are outside the range, and the empty text is the name of
    // neither.
    for (Arg bad : {Arg(3), Arg(""), Arg(0)}) {
        CallResult r = Get(annotations, "Item", {bad});
        EXPECT_EQ(r.hr, E_FAIL);
        EXPECT_EQ(r.error, "Item not in collection");
    }

    // The spot's Annotation object: its kind, name and Spot object.
    EXPECT_EQ(Get(named, "Type").lng(), 4);
    EXPECT_EQ(Get(named, "Name").str(), "2");
    // The name is a single value: the Spot object and its annotation both show it.
    EXPECT_EQ(Get(Get(s.spots, "Item", {1}).object(), "Name").str(), "2");
    // Left = Left + 5 moves a spot by 5 view pixels (to the nearest data pixel at the view's zoom).
    const LONG left = Get(named, "Left").lng();
    const LONG centre = Get(first, "CenterX").lng();
    const double zoom = static_cast<CView2DPort*>(s.view->m_pPort)->m_dZoom;
    ASSERT_TRUE(Put(named, "Left", {Arg(CComVariant(LONG(left + 5)))}).ok());
    // At a zoom of 2, for example, 5 / 2 = 2.5 would be rounded away from zero to 3 data pixels.
    EXPECT_EQ(Get(first, "CenterX").lng(), centre + std::lround(5 / zoom));

    // The active one follows the focus; Nothing clears it; another view's object is refused.
    ASSERT_TRUE(Put(annotations, "ActiveAnnotation", {Arg(named.p)}).ok());
    EXPECT_EQ(Get(annotations, "ActiveAnnotation").object(), named);
    // The Spots collection is passed here, a valid object that is no annotation of the view.
    CallResult foreign = Put(annotations, "ActiveAnnotation", {Arg(s.spots.p)});
    EXPECT_EQ(foreign.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(foreign.error, "Annotation not found");

    // New makes event annotations only; spots come from NewSpot.
    EXPECT_EQ(Do(annotations, "New", {vkSpotAnnotation, 10, 10}).error,
              "Annotation type should be 'vkEventAnnotation'");

    // Remove deletes the tracker; a second Remove finds nothing.
    ASSERT_TRUE(Do(annotations, "Remove", {Arg(named.p)}).ok());
    EXPECT_EQ(Get(annotations, "Count").lng(), 1);
    // The object is still alive, but its annotation has left the list, so it is not found.
    EXPECT_EQ(Do(annotations, "Remove", {Arg(named.p)}).hr, E_FAIL);
    EXPECT_EQ(Get(named, "Type").hr, RPC_E_DISCONNECTED);
    // Object still succeeds after the removal and returns nothing, while Type reports the
    // disconnection.
    EXPECT_TRUE(Get(named, "Object").ok());
    EXPECT_FALSE(Get(named, "Object").object());
    // The Spot object that was handed out for the same spot is detached along with the annotation.
    EXPECT_EQ(Get(first, "Index").hr, RPC_E_DISCONNECTED);
}

// An event annotation has no Spot object behind it, so its text, place and time are changed
// through the annotation itself.
TEST_F(SpotObjectTest, EventAnnotationsAreMadeAndChangedThroughTheirObject)
{
    Scene s = Open2D();
    CComPtr<IDispatch> annotations = Get(s.object, "Annotations").object();
    CallResult made = Do(annotations, "New", {vkEventAnnotation, 10, 10});
    ASSERT_TRUE(made.ok()) << made.error;
    CComPtr<IDispatch> event = made.object();
    ASSERT_TRUE(event);
    EXPECT_EQ(Get(event, "Type").lng(), vkEventAnnotation);
    // A new event starts with the text E. Name and Text are two ways to the same string, as the
    // puts below show by reading each through the other.
    EXPECT_EQ(Get(event, "Name").str(), "E");
    EXPECT_EQ(Get(event, "Text").str(), "E");
    EXPECT_TRUE(Get(event, "Object").ok());
    // Asking for the object succeeds and gives null.
    EXPECT_FALSE(Get(event, "Object").object());
    // The new event has the focus and is listed.
    EXPECT_EQ(Get(annotations, "ActiveAnnotation").object(), event);
    EXPECT_EQ(Get(annotations, "Count").lng(), 1);

    ASSERT_TRUE(Put(event, "Text", {"stimulus"}).ok());
    EXPECT_EQ(Get(event, "Name").str(), "stimulus");
    // Longer text is cut to 250 characters without an error.
    ASSERT_TRUE(Put(event, "Name", {std::string(300, 'a').c_str()}).ok());
    EXPECT_EQ(Get(event, "Text").str().size(), 250u);

    // Left = Left + 5 moves the marker's label 5 view pixels (its rectangle follows at the next
    // paint).
    auto* marker = dynamic_cast<CAnnEvent*>(s.view->m_trackers.GetHead());
    ASSERT_NE(marker, nullptr);
    const LONG label = marker->m_ptLabel.x;
    const LONG left = Get(event, "Left").lng();
    ASSERT_TRUE(Put(event, "Left", {Arg(CComVariant(LONG(left + 5)))}).ok());
    // The label is kept in view pixels, so it moves by exactly 5, without the rounding to data
    // pixels that spots need.
    EXPECT_EQ(marker->m_ptLabel.x, label + 5);
    // A put is read back at once, and the same put again moves nothing.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(Put(event, "Left", {20}).ok());
        ASSERT_TRUE(Put(event, "Top", {12}).ok());
        EXPECT_EQ(Get(event, "Left").lng(), 20);
        EXPECT_EQ(Get(event, "Top").lng(), 12);
    }
    // Makes the view paint now, since painting recomputes the rectangle and must not shift what
    // was read before.
    s.view->UpdateWindow();
    EXPECT_EQ(Get(event, "Left").lng(), 20);
    EXPECT_EQ(Get(event, "Top").lng(), 12);
    // Each event a script makes has a number of its own.
    CComPtr<IDispatch> other = Do(annotations, "New", {vkEventAnnotation, 30, 20}).object();
    ASSERT_TRUE(other);
    // New trackers join at the end of the list, so the second event is its tail.
    auto* second = dynamic_cast<CAnnEvent*>(s.view->m_trackers.GetTail());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->m_nID, marker->m_nID + 1);
    // Removed again, so that the count at the end can reach 0.
    ASSERT_TRUE(Do(other, "Delete").ok());
    const LONG width = Get(event, "Width").lng();
    // The width is refused with an error and stays as it was.
    CallResult fixed = Put(event, "Width", {10});
    EXPECT_EQ(fixed.hr, E_FAIL);
    EXPECT_EQ(fixed.error, "Width of an 'EventAnnotation' cannot be modified.");
    EXPECT_EQ(Get(event, "Width").lng(), width);

    // A date goes in and comes back to the event's resolution.
    CComVariant date;
    // The type is set by hand, because a plain double would arrive as VT_R8.
    date.vt = VT_DATE;
    // The fraction is the time of day: .25 is 6 hours.
    date.date = 46000.25;
    ASSERT_TRUE(Put(event, "AbsoluteDateTime", {Arg(date)}).ok());
    // The margin of 1e-8 day is about 0.9 milliseconds.
    EXPECT_NEAR(Get(event, "AbsoluteDateTime").dbl(), 46000.25, 1e-8);

    ASSERT_TRUE(Do(event, "Delete").ok());
    EXPECT_EQ(Get(event, "Type").hr, RPC_E_DISCONNECTED);
    EXPECT_EQ(Get(event, "Text").hr, RPC_E_DISCONNECTED);
    // As with a removed spot, Object still answers with nothing while the other members report the
    // disconnection.
    EXPECT_TRUE(Get(event, "Object").ok());
    EXPECT_EQ(Get(annotations, "Count").lng(), 0);
}

// An outside object standing for a custom annotation: its Name is "mine", every other call succeeds.
class CCustomObject : public IDispatch
{
  public:
    // Starts at 1 for the variable itself and never deletes, so a test can read it afterwards to
    // find leftover references.
    ULONG refs = 1;
    STDMETHOD(QueryInterface)(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *object = static_cast<IDispatch*>(this);
            ++refs;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    STDMETHOD(GetTypeInfoCount)(UINT* n) override
    {
        *n = 0;
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // Names cannot be looked up on this object, so its callers have to use fixed DISPIDs.
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHOD(Invoke)
    (DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override
    {
        // DISPID 2 read as a property is the name; for every other request the result is left
        // untouched.
        if (id == 2 && (flags & DISPATCH_PROPERTYGET) && result) {
            result->vt = VT_BSTR;
            // Whoever receives the result has to free this string.
            result->bstrVal = SysAllocString(u"mine");
        }
        return S_OK;
    }
};

// The collection must hold an outside object as it is, find it by the name it reports and let go
// of it fully once it is removed.
TEST_F(SpotObjectTest, CustomAnnotationsAreTheScriptsOwnObjects)
{
    Scene s = Open2D();
    CComPtr<IDispatch> annotations = Get(s.object, "Annotations").object();
    CCustomObject custom;
    ASSERT_TRUE(Do(annotations, "Add", {Arg(static_cast<IDispatch*>(&custom))}).ok());
    EXPECT_EQ(Get(annotations, "Count").lng(), 1);
    // The same pointer comes back, with no wrapper around the object.
    EXPECT_EQ(Get(annotations, "Item", {"mine"}).object().p, static_cast<IDispatch*>(&custom));
    ASSERT_TRUE(Do(annotations, "Remove", {Arg(static_cast<IDispatch*>(&custom))}).ok());
    EXPECT_EQ(Get(annotations, "Count").lng(), 0);
    // Removing it a second time fails, as it does for spots.
    EXPECT_EQ(Do(annotations, "Remove", {Arg(static_cast<IDispatch*>(&custom))}).hr, E_FAIL);
    // References may still be held by work waiting in the queue, so that is run before counting.
    lw::test::PumpUntil(lw::test::Settled());
    // Only the variable's own reference may be left, since the object disappears when the test
    // returns.
    EXPECT_EQ(custom.refs, 1u);
}

// Reads the picture through its typed interface and compares it with the client area of the view.
TEST_F(SpotObjectTest, PictureIsTheViewsDrawingAsABitmap)
{
    Scene s = Open2D();
    CallResult picture = Get(s.object, "Picture");
    ASSERT_TRUE(picture.ok()) << picture.error;
    // The picture arrives as an IUnknown, so its own interface has to be asked for.
    ASSERT_EQ(picture.value.vt, VT_UNKNOWN);
    CComPtr<IPictureDisp> typed;
    ASSERT_EQ(picture.value.punkVal->QueryInterface(IID_IPictureDisp, reinterpret_cast<void**>(&typed)),
              S_OK);
    // A bitmap of the view's client size, in hundredths of a millimetre at 96 per inch.
    CRect client;
    s.view->GetClientRect(&client);
    SHORT type = 0;
    LONG width = 0, height = 0;
    LONG_PTR handle = 0;
    ASSERT_EQ(typed->get_Type(&type), S_OK);
    // Type 1 is a bitmap, which makes the handle read below a bitmap handle.
    EXPECT_EQ(type, 1);
    ASSERT_EQ(typed->get_Handle(&handle), S_OK);
    EXPECT_NE(handle, 0);
    BITMAP bm{};
    // GetObject returns 0 for a handle that is not a valid object, so this also tests the handle
    // itself.
    ASSERT_NE(::GetObjectA(reinterpret_cast<HBITMAP>(handle), sizeof(bm), &bm), 0);
    EXPECT_EQ(bm.bmWidth, client.Width());
    ASSERT_EQ(typed->get_Width(&width), S_OK);
    ASSERT_EQ(typed->get_Height(&height), S_OK);
    // An inch is 2540 hundredths of a millimetre, so 96 pixels give 2540.
    EXPECT_EQ(width, std::lround(client.Width() * 2540.0 / 96));
    EXPECT_EQ(height, std::lround(client.Height() * 2540.0 / 96));
    // Scripts read the same through the picture's dispatch.
    EXPECT_EQ(Get(typed.p, "Width").lng(), width);
}

} // namespace
