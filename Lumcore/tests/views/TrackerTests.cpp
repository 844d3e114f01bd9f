// The tracker and annotation bases on an offscreen view: visibility, the selection test, owner
// messages, numbering, drags, keys and the annotation's accessors.

#include "ViewTestUtil.h"

#include "Annotation.h"
#include "BufRef.h"

#include "RecorderTestUtil.h"
#include "mfc/winkeys.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <vector>

namespace
{

using lw::test::DocPtr;
using lw::test::MakeDoc;
using lw::test::Picture;
using lw::test::ViewWindow;

// An owner that notes the tracker messages and answers as told.
struct Owner : CCompilation {
    std::vector<UINT> messages;
    // The defaults let a draw go ahead and leave a key unhandled; a test changes them between
    // calls to steer the tracker.
    UINT drawAnswer = 1, keyAnswer = 0;
    UINT OnMessage(void*, UINT code, UINT_PTR wParam, LONG_PTR) override
    {
        EXPECT_EQ(code, 7u); // the owner id
        messages.push_back(static_cast<UINT>(wParam));
        if (wParam == tmDraw)
            return drawAnswer;
        if (wParam == tmKeyDown)
            return keyAnswer;
        return 1;
    }
    // Tells whether a message came at some time, not how often or in what order; a check on order
    // has to read the list itself.
    bool Saw(UINT m) const { return std::find(messages.begin(), messages.end(), m) != messages.end(); }
};

// Gives each test a fresh document and a view on it. The view has the same 64 by 48 size as the
// picture Drawn uses, so tracker coordinates serve for both.
class TrackerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        doc = MakeDoc(ptByte, {8, 1, 64, 48});
        ASSERT_TRUE(doc);
        window = std::make_unique<ViewWindow>(doc.get(), 64, 48);
        view = window->view;
        ASSERT_TRUE(view);
    }
    void TearDown() override
    {
        // The window goes first because its view was built on the document's raw pointer.
        window.reset();
        doc.reset();
    }
    // Everything the tracker draws into a black picture: the count of non-black pixels.
    int Drawn(LwTracker& t) const
    {
        Picture picture(64, 48);
        picture.dc.FillSolidRect(CRect(0, 0, 64, 48), RGB(0, 0, 0));
        t.OnDraw(&picture.dc);
        int n = 0;
        // Counts by colour, so a tracker that paints in black would count as not drawn.
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                n += picture.At(x, y) != 0;
        return n;
    }
    DocPtr doc;
    std::unique_ptr<ViewWindow> window;
    CLumwiseView* view = nullptr;
};

TEST_F(TrackerTest, TheSelectionTestFindsTheOutline)
{
    // The outline is hit up to three pixels outside the rectangle: x = 7 is 10 - 3 and hits, x = 6
    // misses, and x = 33 is 30 + 3. The point (7, 5) is within reach of the left edge but above 10
    // - 3 = 7, so it misses; the middle is not part of the outline.
    const CRect r(10, 10, 30, 30);
    LwTracker t(&r, LwTracker::solidLine);
    struct Case {
        POINT p;
        int hit;
    } cases[] = {
        {{7, 20}, LwTracker::hitLeft},
        {{6, 20}, -1},
        {{33, 20}, LwTracker::hitRight},
        {{20, 7}, LwTracker::hitTop},
        {{20, 33}, LwTracker::hitBottom},
        {{20, 20}, -1},
        {{7, 5}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(t.OnSelTest(c.p), c.hit) << c.p.x << "," << c.p.y;
}

TEST_F(TrackerTest, AHiddenTrackerIsNeitherDrawnNorHitNorTracked)
{
    const CRect r(10, 10, 30, 30);
    LwTracker t(&r, LwTracker::solidLine | LwTracker::whiteLine | LwTracker::resizeInside);
    t.Attach(view);
    EXPECT_GT(Drawn(t), 0);
    EXPECT_EQ(t.OnHitTest(CPoint(20, 20)), LwTracker::hitMiddle);
    t.m_bVisible = 0;
    EXPECT_EQ(Drawn(t), 0);
    EXPECT_EQ(t.OnHitTest(CPoint(20, 20)), -1);
    EXPECT_EQ(t.OnSelTest(CPoint(10, 20)), -1);
    // No button-up is posted beforehand, so the refusal has to come before a drag loop starts
    // waiting for one.
    EXPECT_FALSE(t.OnTrack(view, CPoint(20, 20), FALSE, view));
    EXPECT_FALSE(t.m_bSelected);
}

TEST_F(TrackerTest, OwnersHearEveryEventAndDecideDrawingAndKeys)
{
    // Declared before the tracker, and so destroyed after it: the tracker holds a pointer to its
    // owner.
    Owner owner;
    LwTracker t(&owner, 7);
    t.m_rect = CRect(10, 10, 40, 40);
    t.Attach(view);
    // Selected, so that the handles take part in the drawing checks below.
    t.m_bSelected = TRUE;
    EXPECT_EQ(t.m_nStyle, 0x8000009u);
    owner.drawAnswer = 0;
    EXPECT_EQ(Drawn(t), 0); // nothing, the handles included
    owner.drawAnswer = 1;
    EXPECT_GT(Drawn(t), 0);
    EXPECT_TRUE(owner.Saw(tmDraw));
    t.OnHitTest(CPoint(20, 20));
    EXPECT_TRUE(owner.Saw(tmHit));
    // Arrow keys do not move an owned tracker: the owner answers.
    const CRect before = t.m_rect;
    // The return value follows the owner's answer, 0 and then 1, while the rectangle stays put in
    // both cases.
    EXPECT_FALSE(t.OnViewKeyDown(VK_RIGHT, 1, 0));
    owner.keyAnswer = 1;
    EXPECT_TRUE(t.OnViewKeyDown(VK_RIGHT, 1, 0));
    EXPECT_TRUE(t.m_rect.EqualRect(&before));
    EXPECT_TRUE(owner.Saw(tmKeyDown));
    t.OnSetFocus(&t, nullptr);
    t.OnSetFocus(nullptr, &t);
    EXPECT_TRUE(owner.Saw(tmFocusGained));
    EXPECT_TRUE(owner.Saw(tmFocusLost));
    // The view closes: the tracker leaves first, then tells its owner.
    t.OnCloseView();
    EXPECT_EQ(t.m_pView, nullptr);
    // The close message must be the last one noted, so nothing may be sent to the owner after it.
    EXPECT_EQ(owner.messages.back(), static_cast<UINT>(tmCloseView));
}

TEST_F(TrackerTest, NumbersPerTypeName)
{
    LwTracker a, b, c;
    a.Attach(view);
    b.Attach(view);
    EXPECT_EQ(a.m_nNumber, 1);
    EXPECT_EQ(b.m_nNumber, 2);
    b.Attach(view); // the same view: nothing changes
    EXPECT_EQ(b.m_nNumber, 2);
    EXPECT_EQ(view->m_trackers.GetCount(), 2);
    a.Detach();
    c.Attach(view);
    // One tracker is left in the view when this one arrives, yet it gets 3: the number is neither
    // the count plus one nor the freed 1. It is therefore no index into the view's list.
    EXPECT_EQ(c.m_nNumber, 3);
    EXPECT_EQ(view->FindTracker("Tracker", 3), &c);
}

TEST_F(TrackerTest, PlainTrackersRefuseTheirSetters)
{
    const CRect r(10, 10, 30, 20);
    LwTracker t(&r, LwTracker::centerCross);
    EXPECT_EQ(t.put_Left(3), E_FAIL);
    EXPECT_TRUE(t.m_rect.EqualRect(&r));
    long v = 0;
    t.get_Width(&v);
    EXPECT_EQ(v, 20);
    // Starts at a value other than the expected one, to show that the getter writes it.
    COLORREF color = 1;
    t.get_Color(&color);
    EXPECT_EQ(color, 0x0000FFu);
    BSTR name = nullptr;
    t.get_Name(&name);
    EXPECT_EQ(CString(name), "Tracker");
    // The caller owns the returned string and has to free it.
    SysFreeString(name);
}

TEST_F(TrackerTest, ADragChangesTheRectangleAndEscapeRestoresIt)
{
    const CRect r(10, 10, 30, 30);
    LwTracker t(&r, LwTracker::solidLine | LwTracker::resizeInside);
    t.Attach(view);
    // Bottom-right handle (inside) to (40, 35).
    ::PostMessageA(view->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(40, 35));
    ::PostMessageA(view->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(40, 35));
    // OnTrack runs the drag to its end before it returns, which is why the mouse messages are
    // queued first. From (29, 29) to (40, 35) is +11, +6, so the right edge goes from 30 to 41 and
    // the bottom from 30 to 36.
    EXPECT_TRUE(t.OnTrack(view, CPoint(29, 29), FALSE, view));
    EXPECT_TRUE(t.m_rect.EqualRect(CRect(10, 10, 41, 36)));
    EXPECT_TRUE(t.m_bSelected);
    EXPECT_FALSE(t.IsTracking());
    // Escape: back to where the drag began.
    ::PostMessageA(view->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(50, 40));
    ::PostMessageA(view->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 1);
    EXPECT_FALSE(t.OnTrack(view, CPoint(20, 20), FALSE, view));
    EXPECT_TRUE(t.m_rect.EqualRect(CRect(10, 10, 41, 36)));
    // The right button cancels too; a loss of capture ends the drag where it is.
    ::PostMessageA(view->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(25, 20));
    ::PostMessageA(view->m_hWnd, WM_RBUTTONDOWN, 0, MAKELPARAM(25, 20));
    EXPECT_FALSE(t.OnTrack(view, CPoint(20, 20), FALSE, view));
    EXPECT_TRUE(t.m_rect.EqualRect(CRect(10, 10, 41, 36)));
    ::PostMessageA(view->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(22, 20));
    const HWND hwnd = view->m_hWnd;
    // The capture has to be lost while OnTrack is already waiting, hence the timer. The empty
    // message gives its loop something to wake up for.
    QTimer::singleShot(30, [hwnd] {
        ::ReleaseCapture();
        ::PostMessageA(hwnd, WM_NULL, 0, 0);
    });
    EXPECT_TRUE(t.OnTrack(view, CPoint(20, 20), FALSE, view));
    // The move from (20, 20) to (22, 20) is kept: left 10 becomes 12 and right 41 becomes 43, with
    // the size unchanged.
    EXPECT_TRUE(t.m_rect.EqualRect(CRect(12, 10, 43, 36)));
    EXPECT_EQ(::GetCapture(), nullptr);
    t.Detach();
}

TEST_F(TrackerTest, ArrowKeysMoveAndRecord)
{
    lw::test::Recorder recorder;
    const CRect r(10, 10, 30, 30);
    // Not attached to a view: the keys work on the rectangle alone, one pixel a press.
    LwTracker t(&r, LwTracker::solidLine);
    EXPECT_TRUE(t.OnViewKeyDown(VK_LEFT, 1, 0));
    EXPECT_TRUE(t.OnViewKeyDown(VK_DOWN, 1, 0));
    EXPECT_FALSE(t.OnViewKeyDown('A', 1, 0));
    EXPECT_TRUE(t.m_rect.EqualRect(CRect(9, 11, 29, 31)));
    const std::vector<std::string> lines = lw::test::RecordedLines();
    // Two lines for three keys: the refused 'A' records nothing.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "DataDocuments.ActiveDataDocument.Spots.ActiveSpot.Move -1,0\r");
}

// Lets a test choose the text form that the comparison reads.
struct TestAnnotation : CAnnotation {
    CString info;
    TestAnnotation(CLumwiseView* view, const char* type, CPoint p) : CAnnotation(view, type, p, 9) {}
    CString GetInfo() override { return info; }
};

TEST_F(TrackerTest, AnnotationsReadTheirNormalisedRectangle)
{
    // Allocated with new and not deleted here, since the view deletes its annotations. The
    // constructor also attaches it, so it has its number at once.
    auto* a = new TestAnnotation(view, "Text", CPoint(30, 10));
    EXPECT_EQ(a->m_nNumber, 1);
    EXPECT_EQ(a->m_crColor, 0xFFFFFFu);
    a->m_rect = CRect(30, 10, 20, 25); // dragged from right to left
    long v = 0;
    a->get_Left(&v);
    EXPECT_EQ(v, 20);
    a->get_Width(&v);
    EXPECT_EQ(v, 10);
    // The value is compared with the normalised left, 20, not with the stored 30, and the stored
    // rectangle stays reversed.
    EXPECT_EQ(a->put_Left(20), S_OK); // the same Left: nothing moves
    EXPECT_TRUE(a->m_rect.EqualRect(CRect(30, 10, 20, 25)));
    // Moves rather than resizes: top 10 to 12 takes bottom 25 to 27.
    a->put_Top(12);
    EXPECT_TRUE(a->m_rect.EqualRect(CRect(30, 12, 20, 27)));
    EXPECT_EQ(a->put_Width(3), E_FAIL);

    // Type and position: the text form up to its first tab, and the normalised rectangles.
    auto* b = new TestAnnotation(view, "Text", CPoint(0, 0));
    b->m_rect = CRect(20, 12, 30, 27);
    a->info = "Text\t1";
    b->info = "Text\t2";
    EXPECT_TRUE(a->AnnotationTypeAndPositionSameAs(b));
    b->info = "Ruler\t2";
    EXPECT_FALSE(a->AnnotationTypeAndPositionSameAs(b));
    a->info = "";
    b->info = "no tab";
    // Two texts without a tab count as the same type even though they differ.
    EXPECT_TRUE(a->AnnotationTypeAndPositionSameAs(b));
    EXPECT_FALSE(a->AnnotationTypeAndPositionSameAs(nullptr));

    // Escape clears the focus and keeps the annotation; Delete deletes it.
    view->TrackSetFocus(a, false);
    EXPECT_TRUE(a->OnViewKeyDown(VK_ESCAPE, 1, 0));
    EXPECT_FALSE(a->m_bSelected);
    EXPECT_EQ(view->m_trackers.GetCount(), 2);
    EXPECT_TRUE(a->OnViewKeyDown(VK_DELETE, 1, 0));
    // The first annotation is gone from here on, and its pointer must not be used again.
    EXPECT_EQ(view->m_trackers.GetCount(), 1);
    // Closing the view deletes the rest.
    window->main->DestroyWindow();
    // Cleared because TearDown still resets the window object, and the frame is already destroyed.
    window->main = nullptr;
}

} // namespace
