// The image view's core: display-mode choice, settings, ports, zoom and scroll arithmetic, point
// mapping, positions, keys, trackers and accelerator commands, print geometry.

#include "ViewTestUtil.h"

#include "IdsDoc.h"
#include "LwTracker.h"
#include "mfc/CPrintInfo.h"

#include "mfc/CPaintDC.h"
#include "mfc/CPrintDialog.h"
#include "mfc/winkeys.h"
#include "win32/appprofile.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// Settings go to the test's own profile.
struct ProfileName {
    // The constructor of the global g_profileName runs during static initialisation, so the name
    // is in place before a test reads or writes settings.
    ProfileName()
    {
        // Only an empty name is filled in, so a name set earlier by other start-up code stays.
        if (lw::TheAppProfile().AppName().empty())
            lw::TheAppProfile().SetAppName("ViewTests");
    }
} g_profileName;

using lw::test::DocPtr;
using lw::test::MakeDoc;
using lw::test::Picture;
using lw::test::ViewWindow;

// Sizes run in axis order: 8 bits, then channels, x, y and onwards, as in {8, 1, 20, 10, 3, 2}. A
// label, when given, goes to axis 4. If MakeDoc yields null, the null is passed on, so the caller
// has to check the result before using it.
DocPtr LabelledDoc(std::vector<int> sizes, const char* label4 = nullptr)
{
    DocPtr doc = MakeDoc(ptByte, std::move(sizes));
    if (doc && label4)
        doc->m_strLabel[4] = label4;
    return doc;
}

// Each case opens a real view and reads the mode that the view chose by itself. The orthogonal
// mode needs axis 4 to be labelled with a lower-case "z" and to hold more than one element: "Z"
// with size 3 falls back to the image, and so does "z" with size 1, even when axis 5 has 5
// elements.
TEST(ViewCore, DisplayModeFollowsTheAxes)
{
    struct Case {
        std::vector<int> sizes;
        const char* label;
        ViewPortMode mode;
    };
    const Case cases[] = {
        {{8, 1, 20}, nullptr, vpm1DGraph},
        {{8, 1, 20, 10}, nullptr, vpm2DImage},
        {{8, 1, 20, 10, 3, 2}, "z", vpm3DOrthogonal},
        {{8, 1, 20, 10, 3, 2}, "Z", vpm2DImage},
        {{8, 1, 20, 10, 1, 5}, "z", vpm2DImage},
        {{8, 2, 20, 10, 1}, "z", vpm2DImage},
    };
    for (const Case& c : cases) {
        DocPtr doc = LabelledDoc(c.sizes, c.label);
        ASSERT_TRUE(doc);
        ViewWindow window(doc.get(), 40, 30);
        ASSERT_NE(window.view, nullptr);
        EXPECT_EQ(window.view->m_nPort, c.mode) << c.sizes.size();
        if (c.mode == vpm1DGraph) {
            // For 20 elements of 8 bits the graph's frame is 21 wide, one more than the element
            // count, and 256 high, the number of values that 8 bits can hold.
            EXPECT_EQ(window.view->m_frameRect, CRect(0, 0, 21, 256));
            EXPECT_NE(window.view->m_pPort, nullptr);
        }
    }
}

// SetViewPort first turns the requested mode into one that the document allows and then compares
// it with the present port. When the two agree the port object is kept, so pointers to it stay
// valid across the call.
TEST(ViewCore, SetViewPortFitsTheModeAndKeepsAPortOfTheSameMode)
{
    DocPtr doc = LabelledDoc({8, 1, 20, 10});
    ViewWindow window(doc.get(), 40, 30);
    CLumwiseView* view = window.view;
    CViewPort* port = view->m_pPort;
    ASSERT_NE(port, nullptr);
    view->SetViewPort(vpm3DOrthogonal); // a 2-D document shows the image mode
    EXPECT_EQ(view->m_pPort, port);
    EXPECT_EQ(view->m_nPort, vpm2DImage);
    // Taking the port away leaves m_nPort at its last mode. A non-empty mode is therefore no proof
    // of a port; m_pPort has to be tested for null.
    view->SetViewPort(vpmNone);
    EXPECT_EQ(view->m_pPort, nullptr);
    EXPECT_EQ(view->m_nPort, vpm2DImage);
    // The mode is equal to m_nPort here, yet a port is built, because the one for that mode was
    // taken away above.
    view->SetViewPort(vpm2DImage);
    EXPECT_NE(view->m_pPort, nullptr);
}

// A document of type 1 or 10 can be made, but the port factory answers null for it, so callers of
// CreateViewPort must expect null even with a valid document. Type 0 gets the same answer.
TEST(ViewCore, TypesWithoutTypedRoutinesGetNoPort)
{
    for (int type : {1, 10}) {
        DocPtr doc = MakeDoc(type, {type == 1 ? 1 : 128, 1, 8, 8});
        ASSERT_TRUE(doc);
        EXPECT_EQ(CreateViewPort(nullptr, vpm2DImage, type, -1), nullptr);
    }
    EXPECT_EQ(CreateViewPort(nullptr, vpm2DImage, 0, -1), nullptr);
}

TEST(ViewCore, ColorsProfileGivesTheChannelTriple)
{
    // The setting has to be written before the window is made, since the view picks up its
    // channels while it is being set up. The list is in the order red, green, blue, whereas
    // m_aRgbChannel stores blue at 0 and red at 2; "2,1" thus fills entries 2 and 1 and leaves
    // entry 0 negative.
    lw::TheAppProfile().WriteProfileString("View", "Colors", "2,1");
    DocPtr doc = MakeDoc(ptByte, {8, 3, 8, 8});
    ViewWindow window(doc.get(), 8, 8);
    // A null value removes the entry again. Doing so before the first check keeps the setting from
    // reaching later tests, whatever the checks find.
    lw::TheAppProfile().WriteProfileString("View", "Colors", nullptr);
    const CDocMap& map = window.view->m_docMap;
    EXPECT_EQ(map.m_aRgbChannel[2], 2); // red
    EXPECT_EQ(map.m_aRgbChannel[1], 1); // green
    EXPECT_LT(map.m_aRgbChannel[0], 0); // no blue
    EXPECT_EQ(window.view->m_nColorDepth, 24);
}

// The start position is half of each size in whole numbers: 10 gives 5, 6 gives 3 and 5 gives 2.
// Black level and saturation start at the document's own limits, checked here for the second
// channel, and gamma starts at 1.
TEST(ViewCore, NewViewsTakeTheDocumentsLimitsAndTheCentre)
{
    DocPtr doc = MakeDoc(ptWord, {12, 2, 10, 6, 5});
    ViewWindow window(doc.get(), 10, 6);
    CLumwiseView* view = window.view;
    EXPECT_EQ(view->m_current[2], 5);
    EXPECT_EQ(view->m_current[3], 3);
    EXPECT_EQ(view->m_current[4], 2);
    EXPECT_EQ(view->m_docMap.m_aBlackLevel[1], doc->m_dLimitMin);
    EXPECT_EQ(view->m_docMap.m_aSaturation[1], doc->m_dLimitMax);
    EXPECT_EQ(view->m_docMap.m_aGamma[0], 1.0);
}

TEST(ViewCore, ActiveViewNeverPointsAtADestroyedView)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 8, 8});
    {
        // The inner scope ends the window while the document lives on, so the checks after it see
        // what the view's destruction did to the global pointer and to the document's list of
        // views.
        ViewWindow window(doc.get(), 8, 8);
        EXPECT_EQ(g_pActiveView, window.view);
    }
    EXPECT_EQ(g_pActiveView, nullptr);
    EXPECT_EQ(doc->GetViewCount(), 0);
}

TEST(ViewCore, CopySettingsKeepsExplicitSettings)
{
    DocPtr doc = MakeDoc(ptByte, {8, 2, 8, 8, 4});
    ViewWindow first(doc.get(), 8, 8);
    CLumwiseView* a = first.view;
    a->m_dZoom = 1.4;
    a->m_current[4] = 3;
    a->m_aAxisOrder[2] = 3;
    a->m_aAxisOrder[3] = 2;
    a->m_docMap.m_aSaturation[1] = 99;
    CLumwiseView* b = new CLumwiseView;
    // The flags mark which settings were given explicitly. With vsfZoom set, b keeps its 2.0
    // against the 1.4 of a, while position, axis order and channel limits are taken over.
    b->m_dwSetFlags = vsfZoom;
    b->m_dZoom = 2.0;
    b->m_docMap.SetNChannels(doc.get(), 3);
    b->CopySettings(a);
    EXPECT_EQ(b->m_dZoom, 2.0);
    EXPECT_EQ(b->m_current[4], 3);
    EXPECT_EQ(b->m_aAxisOrder[2], 3);
    EXPECT_EQ(b->m_docMap.m_aSaturation[1], 99);
    // Since b started with vsfZoom alone, this flag can only have come with the copied position.
    EXPECT_TRUE(b->m_dwSetFlags & vsfCurrentIndex);
    // This view was never given a window, so nothing else destroys it and the test has to.
    delete b;
}

// The result tells whether the position changed, not whether the request was in range. With 5
// elements, 99 becomes 4 and reports TRUE, a second request for 4 reports FALSE, and -3 becomes 0.
// An axis outside the document, such as 6 or -1, is refused with FALSE.
TEST(ViewCore, SetCurrentClampsAndReportsChanges)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 8, 8, 5});
    ViewWindow window(doc.get(), 8, 8);
    CLumwiseView* view = window.view;
    EXPECT_TRUE(view->SetCurrent(4, 99, TRUE, -1));
    EXPECT_EQ(view->m_current[4], 4);
    EXPECT_FALSE(view->SetCurrent(4, 4, TRUE, -1));
    EXPECT_TRUE(view->SetCurrent(4, -3, TRUE, -1));
    EXPECT_EQ(view->m_current[4], 0);
    EXPECT_FALSE(view->SetCurrent(6, 1, TRUE, -1));
    EXPECT_FALSE(view->SetCurrent(-1, 1, TRUE, -1));
}

TEST(ViewCore, NestedBufferHoldsTakeTheDocumentsLockOnce)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 8, 8, 5});
    ViewWindow window(doc.get(), 8, 8);
    CLumwiseView* view = window.view;
    // The lock belongs to the root document, so the count is read there, and the checks compare it
    // with the starting count instead of assuming zero.
    CLockSemaphore& lock = doc->GetRootDoc()->m_lockBuffer;
    const int before = lock.GetLockCount();
    view->LockBuffer();
    view->LockBuffer();
    EXPECT_EQ(lock.GetLockCount(), before + 1);
    // A synchronised move inside the hold does not take it again.
    view->SetCurrent(4, 1, TRUE, -1);
    EXPECT_EQ(lock.GetLockCount(), before + 1);
    // Each LockBuffer needs its own ReleaseBuffer; the document's count is back at its start once
    // both holds have ended.
    view->ReleaseBuffer();
    view->ReleaseBuffer();
    EXPECT_EQ(lock.GetLockCount(), before);
}

// A move reaches the other view only if the moving view has m_nSynchronize set and the third
// argument is TRUE. The second view follows to 1, then stays there: first because the argument is
// FALSE, then because the setting is off.
TEST(ViewCore, SynchronisedViewsFollowPositions)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 8, 8, 5});
    ViewWindow first(doc.get(), 8, 8);
    ViewWindow second(doc.get(), 8, 8);
    first.view->m_nSynchronize = 1;
    first.view->SetCurrent(4, 1, TRUE, -1);
    EXPECT_EQ(second.view->m_current[4], 1);
    first.view->SetCurrent(4, 3, FALSE, -1);
    EXPECT_EQ(second.view->m_current[4], 1);
    first.view->m_nSynchronize = 0;
    first.view->SetCurrent(4, 0, TRUE, -1);
    EXPECT_EQ(second.view->m_current[4], 1);
}

TEST(ViewZoom, CodesAddAFifthOfTheFittedZoom)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 100, 50});
    ViewWindow window(doc.get(), 200, 200);
    CView2DPort* port = window.Port();
    ASSERT_NE(port, nullptr);
    EXPECT_DOUBLE_EQ(port->SetZoom(0, 0), 2.0); // fitted: min(200/100, 200/50)
    EXPECT_DOUBLE_EQ(port->SetZoom(5, 0), 4.0);
    EXPECT_DOUBLE_EQ(window.view->m_dZoom, 2.0);
    EXPECT_DOUBLE_EQ(port->SetZoom(-1, 0), 4.0); // the view's zoom is kept
    EXPECT_DOUBLE_EQ(port->SetZoom(1, 0), 2.4);
}

// The x factor is the ratio of the pixel sizes when the units compare (equal texts, empty ones too,
// or two index units), whatever the units are.
TEST(ViewZoom, TheXFactorComesFromTheFieldsOfComparableAxes)
{
    // Here m_dScale is the extent of the whole axis, so a pixel's size is the extent divided by
    // the element count. For 10 um on both axes that is 10/100 = 0.1 against 10/50 = 0.2, a factor
    // of 0.5; 200 pixels against 50 lines gives 2 / 1 = 2.0.
    struct Case {
        const char *ux, *uy;
        double fx, fy;
        double factor;
    } cases[] = {
        {"", "", 1.0, 1.0, 0.5}, // a field of 1.0 on both axes is a square picture
        {"", "", 100, 50, 1.0},  // one unit per element
        {"pixels", "lines", 200, 50, 2.0},
        {"um", "um", 10, 10, 0.5},
    };
    for (const Case& c : cases) {
        DocPtr doc = MakeDoc(ptByte, {8, 1, 100, 50});
        doc->m_strUnit[2] = c.ux;
        doc->m_strUnit[3] = c.uy;
        doc->m_dScale[2] = c.fx;
        doc->m_dScale[3] = c.fy;
        ViewWindow window(doc.get(), 200, 200);
        CView2DPort* port = window.Port();
        ASSERT_NE(port, nullptr);
        port->SetZoom(0, 0);
        EXPECT_DOUBLE_EQ(port->m_dXFactor, c.factor) << c.ux << " " << c.fx;
    }
}

// Whole levels replace the fractions: level n from 0 up means zoom n + 1, and level -n means 1 /
// (n + 1). Five code steps make one level, so code 5 goes from level 1 to level 2, zoom 3.0. The
// view still stores the ratio to the fitted zoom, 3.0 / 2.0 = 1.5.
TEST(ViewZoom, IntegralLevels)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 100, 50});
    ViewWindow window(doc.get(), 250, 250);
    window.view->m_nIntZoom = 1;
    CView2DPort* port = window.Port();
    EXPECT_DOUBLE_EQ(port->SetZoom(0, 0), 2.0); // 250/100 - 1 = level 1
    EXPECT_DOUBLE_EQ(port->SetZoom(5, 0), 3.0);
    EXPECT_DOUBLE_EQ(port->SetZoom(-1, 0), 3.0); // a code below 0 keeps the level
    EXPECT_DOUBLE_EQ(window.view->m_dZoom, 1.5);
    window.Resize(40, 40);
    EXPECT_DOUBLE_EQ(port->SetZoom(0, 0), 1.0 / 3.0); // -(100 / 41) = level -2
}

// SetZoomFactor takes the zoom itself, not a multiple of the fitted one: 4.0 arrives unchanged in
// the port although the fitted zoom is 2.0. Once m_nWindowSizeFixed is 0 the call fails with
// E_FAIL.
TEST(ViewZoom, ZoomFactorNeedsAFixedWindow)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 100, 50});
    ViewWindow window(doc.get(), 200, 200);
    CView2DPort* port = window.Port();
    EXPECT_EQ(port->SetZoomFactor(4.0), S_OK);
    EXPECT_DOUBLE_EQ(port->m_dZoom, 4.0);
    window.view->m_nWindowSizeFixed = 0;
    EXPECT_EQ(port->SetZoomFactor(2.0), E_FAIL);
}

TEST(ViewZoom, LayoutCentresTheCurrentPositionOfALargePicture)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 100, 80});
    ViewWindow window(doc.get(), 50, 40);
    window.view->m_nIntZoom = 1;
    CView2DPort* port = window.Port();
    port->SetZoom(10, 0); // fitted level -1 (zoom 1/2), two levels up: zoom 2
    ASSERT_DOUBLE_EQ(port->m_dZoom, 2.0);
    window.view->SetCurrent(2, 30, FALSE, -1);
    window.view->SetCurrent(3, 20, FALSE, -1);
    port->UpdateLayout();
    // Element 30 lies 60 pixels into the picture at zoom 2 and is brought to the client's middle,
    // 25. Vertically the offset is 41, one pixel more than 20 * 2.
    EXPECT_EQ(port->m_picture.left, 25 - 60);
    EXPECT_EQ(port->m_picture.top, 20 - 41);
    EXPECT_EQ(port->m_picture.Width(), 200);
    // At the far end the picture keeps to the client's right edge.
    window.view->SetCurrent(2, 99, FALSE, -1);
    port->UpdateLayout();
    // Centring element 99 would put the left edge at 25 - 198 = -173 and the right edge at 27,
    // leaving a gap, so the picture is shifted until its right edge meets 50.
    EXPECT_EQ(port->m_picture.right, 50);
}

TEST(ViewZoom, SmallPicturesSampleTheData)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 100, 80});
    ViewWindow window(doc.get(), 30, 30);
    window.view->m_nIntZoom = 1;
    CView2DPort* port = window.Port();
    port->SetZoom(0, 0); // -(100 / 31) = level -3: zoom 1/4
    EXPECT_DOUBLE_EQ(port->m_dZoom, 0.25);
    // The step is one less than the sampling distance: at zoom 1/4 one element in four is shown
    // and the step is 3. The bitmap shrinks to match, to 100 / 4 = 25 by 80 / 4 = 20.
    EXPECT_EQ(port->m_aStep[2], 3);
    EXPECT_EQ(port->m_aStep[3], 3);
    BITMAPINFO* bi = DIBLock(port->m_hDib);
    EXPECT_EQ(DIBWidth(bi), 25u);
    EXPECT_EQ(DIBHeight(bi), 20u);
    // Each DIBLock is paired with a DIBUnlock; the header pointer is not used after this.
    DIBUnlock(port->m_hDib);
}

TEST(ViewZoom, PointMapping)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 20, 20});
    ViewWindow window(doc.get(), 30, 30);
    CView2DPort* port = window.Port();
    window.view->m_nIntZoom = 1;
    port->SetZoom(0, 0); // zoom 1 in a larger window: the picture at the top left
    ASSERT_DOUBLE_EQ(port->m_dZoom, 1.0);
    ASSERT_EQ(port->m_picture.left, 0);
    CIndex index;
    // One pixel outside the edge still counts as the first element, but two pixels outside give
    // -2. PointToIndex does not clamp to the axes, so its callers have to handle negative indices.
    port->PointToIndex(index, CPoint(-1, 5), 0.0);
    EXPECT_EQ(index[2], 0);
    port->PointToIndex(index, CPoint(-2, 5), 0.0);
    EXPECT_EQ(index[2], -2);
    // A point on the picture says nothing about axis 4, which is marked with -1.
    EXPECT_EQ(index[4], -1);
    port->SetZoom(5, 0); // zoom 2
    POINT p{};
    CIndex at;
    at[2] = 3;
    at[3] = 4;
    // With 0.0 as the last argument the point is the element's leading edge: 3 * 2 = 6 and 4 * 2 =
    // 8 from the picture's corner.
    port->IndexToPoint(p, at, 0.0);
    EXPECT_EQ(p.x, port->m_picture.left + 6);
    EXPECT_EQ(p.y, port->m_picture.top + 8);
    // An index whose point lies beyond int's range (a spot line read from outside) stays far off
    // the window on its own side.
    at[2] = 2000000000;
    at[3] = -2000000000;
    // At zoom 2 the index 2000000000 would need pixel 4000000000, past the int maximum of
    // 2147483647; a wrapped value would turn negative and land on the opposite side. The checks
    // ask only for the right side and a large distance, not for an exact limit.
    port->IndexToPoint(p, at, 0.5);
    EXPECT_GT(p.x, 1 << 29);
    EXPECT_LT(p.y, -(1 << 29));
}

TEST(ViewZoom, ScrollingMovesThePosition)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 200, 100});
    ViewWindow window(doc.get(), 40, 40);
    window.view->m_nIntZoom = 1;
    CView2DPort* port = window.Port();
    port->SetZoom(5, 0);
    port->OnHScroll(SB_THUMBTRACK, 50, nullptr);
    // A scroll offset names the first visible element, while the position is the middle of the
    // visible part. The fitted level is -(200 / 41) = -4, one level up gives zoom 1/4, so 40
    // pixels show 160 elements and offset 50 means position 50 + 80 = 130.
    EXPECT_EQ(window.view->m_current[2], 50 + static_cast<int>(40 / port->m_dZoom) / 2);
    port->OnHScroll(SB_BOTTOM, 0, nullptr);
    // The end of the scroll range selects the last element itself, not the middle of the last
    // visible part.
    EXPECT_EQ(window.view->m_current[2], 199);
    port->OnVScroll(SB_TOP, 0, nullptr);
    EXPECT_EQ(window.view->m_current[3], static_cast<int>(40 / port->m_dZoom) / 2);
    port->OnVScroll(SB_PAGEDOWN, 0, nullptr);
    EXPECT_EQ(port->m_nScrollY, 10);
    const int before = window.view->m_current[3];
    CScrollBar* control = reinterpret_cast<CScrollBar*>(window.view); // any non-null bar
    // A non-null bar means that the message comes from a scroll bar control and not from the
    // window's own bars, so the position must stay.
    port->OnVScroll(SB_LINEDOWN, 0, control);
    EXPECT_EQ(window.view->m_current[3], before);
}

TEST(ViewInput, KeysMoveAlongTheirAxes)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 10, 10, 4, 3});
    ViewWindow window(doc.get(), 10, 10);
    CLumwiseView* view = window.view;
    struct Step {
        UINT key;
        int axis, value;
    };
    view->m_current[4] = 1;
    view->m_current[5] = 1;
    // The steps build on one another, so their order matters. The second VK_END starts at 2, the
    // last of 3 elements, and must stay there; the other keys each move one element from where the
    // axis stands.
    for (const Step& s : {Step{VK_NEXT, 4, 2}, Step{VK_PRIOR, 4, 1}, Step{VK_END, 5, 2}, Step{VK_END, 5, 2},
                          Step{VK_HOME, 5, 1}, Step{VK_RIGHT, 2, 6}, Step{VK_LEFT, 2, 5}, Step{VK_DOWN, 3, 6},
                          Step{VK_UP, 3, 5}}) {
        view->SendMessage(WM_KEYDOWN, s.key, 1);
        EXPECT_EQ(view->m_current[s.axis], s.value) << s.key;
    }
    int axis = 0, value = 0;
    // ViewKeyToAxisMove reports the target axis and position through its last two arguments. A key
    // that stands for no move, such as 'A', gives FALSE, and the caller should then not use them.
    ASSERT_TRUE(ViewKeyToAxisMove(VK_END, true, view->m_current, doc->m_aSize, axis, value));
    EXPECT_EQ(axis, 5);
    EXPECT_EQ(value, 2);
    ASSERT_TRUE(ViewKeyToAxisMove(VK_PRIOR, true, view->m_current, doc->m_aSize, axis, value));
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(ViewKeyToAxisMove('A', false, view->m_current, doc->m_aSize, axis, value));

    // Swapped keys: Page Up moves along y, Up along z.
    bLwSwapYZKeys = 1; // "View", "SwapYZKeys"
    view->m_current[3] = 5;
    view->m_current[4] = 2;
    view->SendMessage(WM_KEYDOWN, VK_PRIOR, 1);
    EXPECT_EQ(view->m_current[3], 4);
    view->SendMessage(WM_KEYDOWN, VK_UP, 1);
    EXPECT_EQ(view->m_current[4], 1);
    // The switch is a global shared by all views, so it has to be put back or later key tests
    // would move along the wrong axis.
    bLwSwapYZKeys = 0;
}

// One wheel notch is 120, and its sign gives the direction: -120 steps one back along axis 4, 120
// one forward. Starting at 1 of 4 leaves room both ways.
TEST(ViewInput, WheelStepsThroughZ)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 10, 10, 4});
    ViewWindow window(doc.get(), 10, 10);
    window.view->m_current[4] = 1;
    EXPECT_TRUE(window.view->OnMouseWheel(0, -120, CPoint(1, 1)));
    EXPECT_EQ(window.view->m_current[4], 0);
    EXPECT_TRUE(window.view->OnMouseWheel(0, 120, CPoint(1, 1)));
    EXPECT_EQ(window.view->m_current[4], 1);
}

TEST(ViewInput, DraggingMovesThePosition)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 20, 20});
    ViewWindow window(doc.get(), 20, 20);
    CLumwiseView* view = window.view;
    // The 20 by 20 picture fills the window at zoom 1, so client pixels and element indices are
    // the same numbers. A call with MK_LBUTTON starts or continues the drag, and one without it
    // ends tracking.
    view->OnLButton(MK_LBUTTON, CPoint(3, 7));
    EXPECT_EQ(view->m_current[2], 3);
    EXPECT_EQ(view->m_current[3], 7);
    EXPECT_TRUE(window.Port()->m_bTracking);
    view->OnLButton(MK_LBUTTON, CPoint(400, -40)); // kept inside the axes
    EXPECT_EQ(view->m_current[2], 19);
    EXPECT_EQ(view->m_current[3], 0);
    view->OnLButton(0, CPoint(3, 7));
    EXPECT_FALSE(window.Port()->m_bTracking);
}

// The type name is set in the constructor because TrackAdd picks the number by that name.
struct NamedTracker : LwTracker {
    explicit NamedTracker(const char* name) { m_strType = name; }
};

TEST(ViewInput, TrackersAreNumberedPerTypeName)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 10, 10});
    ViewWindow window(doc.get(), 10, 10);
    CLumwiseView* view = window.view;
    NamedTracker r1("Ruler"), r2("Ruler"), r3("Ruler"), r4("Ruler"), r5("Ruler"), text("Text");
    for (LwTracker* t : {static_cast<LwTracker*>(&r1), static_cast<LwTracker*>(&r2),
                         static_cast<LwTracker*>(&r3), static_cast<LwTracker*>(&text)})
        view->TrackAdd(t);
    EXPECT_EQ(r3.m_nNumber, 3);
    EXPECT_EQ(text.m_nNumber, 1);
    view->TrackRemove(&r2);
    view->TrackAdd(&r4);
    // A new tracker gets one more than the highest number still in use for its name. The gap left
    // by Ruler2 is not filled while Ruler3 exists, so r4 becomes 4; once r3 and r4 are gone only
    // Ruler1 is left, and r5 becomes 2.
    EXPECT_EQ(r4.m_nNumber, 4);
    view->TrackRemove(&r3);
    view->TrackRemove(&r4);
    view->TrackAdd(&r5);
    EXPECT_EQ(r5.m_nNumber, 2);
    EXPECT_EQ(view->FindTracker("Ruler", 2), &r5);
    EXPECT_EQ(view->FindTracker("Ruler", 9), &r5); // the last with the name
    EXPECT_EQ(view->FindTracker("Spot", 1), nullptr);

    // Accelerator commands.
    view->OnAcceleratorKey("Ruler1.Select");
    EXPECT_EQ(view->m_pLastTracker, &r1);
    view->OnAcceleratorKey("Next");
    EXPECT_EQ(view->m_pLastTracker, &text);
    view->OnAcceleratorKey("Next");
    EXPECT_EQ(view->m_pLastTracker, &r5); // the list is r1, text, r5
    view->OnAcceleratorKey("Next");
    EXPECT_EQ(view->m_pLastTracker, &r5); // the last keeps the focus
    view->OnAcceleratorKey("Ruler1");
    // The two directions differ at the ends: Next stays on the last tracker, while Previous wraps
    // from the first to the last.
    view->OnAcceleratorKey("Previous");
    EXPECT_EQ(view->m_pLastTracker, &r5); // before the first: the last
    lw::test::Boxes boxes;
    // The command names Ruler1, but an action that the tracker does not know only brings up a
    // message; the focus stays on r5.
    view->OnAcceleratorKey("Ruler1.Delete");
    EXPECT_TRUE(boxes.Saw("Unsupported command Delete"));
    EXPECT_EQ(view->m_pLastTracker, &r5);
    // The view tells its trackers when it closes; each leaves.
    window.main->DestroyWindow();
    window.main = nullptr;
    EXPECT_EQ(r1.m_pView, nullptr);
    EXPECT_EQ(text.m_pView, nullptr);
}

// Digits after the name are the number, and a missing or zero number becomes 1. A missing or empty
// action becomes "Select". An opening parenthesis cuts off the action's arguments, as in
// "Delete(1)"; directly after the name it acts as the separator, so "CrossHair(x)" yields the
// action "x)".
TEST(ViewInput, AcceleratorCommandParts)
{
    struct Case {
        const char* command;
        const char* name;
        unsigned long number;
        const char* action;
    };
    for (const Case& c :
         {Case{"Ruler2.Select", "Ruler", 2, "Select"}, Case{"Ruler", "Ruler", 1, "Select"},
          Case{"Text0.Delete(1)", "Text", 1, "Delete"}, Case{"CrossHair(x)", "CrossHair", 1, "x)"},
          Case{"Region3.", "Region", 3, "Select"}}) {
        CString name, action;
        unsigned long number = 0;
        ParseAcceleratorCommand(c.command, name, number, action);
        EXPECT_STREQ(name, c.name) << c.command;
        EXPECT_EQ(number, c.number) << c.command;
        EXPECT_STREQ(action, c.action) << c.command;
    }
}

TEST(ViewInput, MissingNeighboursAreReported)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 10, 10});
    ViewWindow window(doc.get(), 10, 10);
    // The library installs the Click event: taken away, a press says so.
    LumwiseViewHooks hooks = GetLumwiseViewHooks();
    const LumwiseViewHooks saved = hooks;
    hooks.fireClick = nullptr;
    SetLumwiseViewHooks(hooks);
    // Reports add up over the whole run, so the test compares with the count taken just before the
    // click.
    const unsigned before = lw::MissingHookReports("LumwiseViewHooks::fireClick");
    window.view->SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(2, 2));
    window.view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    EXPECT_GT(lw::MissingHookReports("LumwiseViewHooks::fireClick"), before);
    // The hooks are shared by the whole process; without this the following tests would run
    // without the Click event.
    SetLumwiseViewHooks(saved);
}

TEST(ViewPrint, PictureFitsThePage)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 512, 256});
    ViewWindow window(doc.get(), 512, 256);
    CView2DPort* port = window.Port();
    window.view->m_nWindowSizeFixed = 0;
    port->SetZoom(-1, 0);
    ASSERT_EQ(port->m_autoSize, CRect(0, 0, 512, 256));
    Picture page(2100, 3100);
    const CRect rect(0, 0, 2000, 3000);
    port->PrintPage(&page.dc, &rect, 50, nullptr);
    // This points at the view's own array, so after the second PrintPage the same pointer shows
    // the new rectangle.
    const int* r = window.view->m_printRect;
    // The tighter side decides the scale: 2000 / 512 is less than 3000 / 256, so the width is
    // filled and the height becomes 256 * 2000 / 512 = 1000.
    EXPECT_EQ(CRect(r[0], r[1], r[2], r[3]), CRect(0, 0, 2000, 1000));
    // Without a page the picture keeps the area's size.
    port->PrintPage(&page.dc, nullptr, 50, nullptr);
    EXPECT_EQ(CRect(r[0], r[1], r[2], r[3]), CRect(0, 0, 512, 256));
}

TEST(ViewPrint, PrintingToADeviceDrawsThePicture)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 64, 32});
    lw::test::ForEachSample(doc.get(), true, [](BYTE* p, int, int x, int, int, int) { *p = BYTE(x * 4); });
    ViewWindow window(doc.get(), 64, 32);
    // Limits of 0 and 255 map each 8-bit sample to the same grey, so page pixels can be compared
    // with sample values directly.
    window.view->m_docMap.m_aBlackLevel[0] = 0;
    window.view->m_docMap.m_aSaturation[0] = 255;
    Picture page(640, 640);
    std::fill(page.bits, page.bits + 640 * 640, 0x00FFFFFFu);
    const CRect rect(0, 0, 640, 640);
    window.Port()->PrintPage(&page.dc, &rect, 10, nullptr);
    const int* r = window.view->m_printRect;
    EXPECT_EQ(CRect(r[0], r[1], r[2], r[3]), CRect(0, 0, 640, 320));
    EXPECT_EQ(page.At(0, 0), 0u);
    // The picture is enlarged ten times, so column 639 shows element 63, whose sample is 63 * 4 =
    // 252.
    EXPECT_EQ(page.At(639, 100) & 0xFF, 252u);
    EXPECT_EQ(page.At(10, 500), 0xFFFFFFu); // below the picture the page stays white
}

// What the view's print hands its annotations: the context's font is the view's font at the printed
// picture's scale.
class FontProbe : public LwTracker
{
  public:
    FontProbe() : LwTracker(static_cast<const RECT*>(nullptr), 0) {}
    // Measuring text instead of drawing it records which font is selected in the context at the
    // moment the view calls its trackers.
    void OnViewPrint(CDC* dc, CPrintInfo*) override { printed = dc->GetTextExtent("Hoi", 3); }
    CSize printed{0, 0};
};

TEST(ViewPrint, AnnotationsPrintInTheViewsFontAtThePicturesScale)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 64, 32});
    ViewWindow window(doc.get(), 64, 32);
    CLumwiseView* view = window.view;
    auto* probe = new FontProbe;
    view->TrackAdd(probe);
    CRect client;
    view->GetClientRect(&client);
    CSize screen;
    {
        CClientDC dc(view);
        CFont* font = view->GetFont();
        // The view may have no font of its own, in which case the context's default is measured. A
        // selected font is swapped back before the context goes away.
        CFont* old = font ? dc.SelectObject(font) : nullptr;
        screen = dc.GetTextExtent("Hoi", 3);
        if (old)
            dc.SelectObject(old);
    }
    ASSERT_GT(screen.cy, 0);
    Picture page(client.Width() * 4 + 40, client.Height() * 8 + 400);
    CPrintInfo info;
    info.m_rectDraw = CRect(0, 0, client.Width() * 4, client.Height() * 8 + 300);
    view->OnPrint(&page.dc, &info);
    const int* r = view->m_printRect;
    // The scale is taken from the rectangle really printed, so space that the view keeps free on
    // the page does not upset the comparison.
    const double f = double(r[2] - r[0]) / client.Width();
    ASSERT_GT(f, 3.0);
    // The tolerance is a quarter of the expected height. With f above 3 an unscaled font still
    // fails, since the lowest accepted height is more than 2.25 times the screen height.
    EXPECT_NEAR(probe->printed.cy, screen.cy * f, screen.cy * f * 0.25);
    // The tracker leaves the view before it is deleted, so the view keeps no pointer to it.
    view->TrackRemove(probe);
    delete probe;
}

TEST(ViewPrint, PrintingToAFileGivesOnePageWithThePictureInShape)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 64, 32});
    lw::test::ForEachSample(doc.get(), true, [](BYTE* p, int, int x, int, int, int) { *p = BYTE(x * 4); });
    ViewWindow window(doc.get(), 64, 32);
    window.view->m_nWindowSizeFixed = 0;
    window.Port()->SetZoom(-1, 0);
    const std::filesystem::path pdf = std::filesystem::temp_directory_path() / "view-print.pdf";
    // A file left by an earlier run would make the existence check pass without any printing.
    std::filesystem::remove(pdf);
    lw::SetPrintFile(pdf.string().c_str());
    // The direct print command shows no dialog, and SendMessage returns only after the command has
    // been handled, so the file can be examined straight away.
    window.view->SendMessage(WM_COMMAND, ID_FILE_PRINT_DIRECT);
    lw::SetPrintFile(nullptr);
    ASSERT_TRUE(std::filesystem::exists(pdf));
    std::ifstream in(pdf, std::ios::binary);
    // Four bytes are read into five zeroed ones, so the text stays terminated for the comparison.
    char head[5] = {};
    in.read(head, 4);
    EXPECT_STREQ(head, "%PDF");
    // The picture took the page's width and kept the document's 2:1 shape.
    const int* r = window.view->m_printRect;
    EXPECT_GT(r[2] - r[0], 1000);
    EXPECT_NEAR(double(r[2] - r[0]) / (r[3] - r[1]), 2.0, 0.01);
}

} // namespace
