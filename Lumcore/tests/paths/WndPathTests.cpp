// Window-path statements on the active image view: the rest of the statement is the view's own
// accelerator command; without an active view the element names no window.

#include "ViewTestUtil.h"

#include "WndPath.h"

#include <string>

namespace
{

using namespace lw::test;

// Runs window-path statements against an image view made the active one, and checks which of its
// trackers the statement reaches. The trackers share one type name, so a statement tells them
// apart by the number after it. CLumwiseView::pActive is global state, saved and put back by the
// test.
struct NamedTracker : LwTracker {
    explicit NamedTracker(const char* name) { m_strType = name; }
};

int Execute(const char* statement)
{
    CString text(statement);
    return PathExecuteMain(text);
}

TEST(WndPathView, TheActiveViewRunsTheRestOfTheStatement)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 10, 10});
    ViewWindow window(doc.get(), 10, 10);
    CLumwiseView* view = window.view;
    ASSERT_NE(view, nullptr);
    NamedTracker first("Ruler"), second("Ruler");
    view->TrackAdd(&first);
    view->TrackAdd(&second);
    CLumwiseView* before = CLumwiseView::pActive;
    CLumwiseView::pActive = view;
    // Numbers count from 1 among trackers of that name, in the order they were added: Ruler1 is
    // first, Ruler2 is second.
    EXPECT_EQ(Execute("Window.ActiveView.Ruler1.Select"), TRUE);
    EXPECT_EQ(view->m_pLastTracker, &first);
    EXPECT_EQ(Execute("Window.ActiveView.Ruler2.Select"), TRUE);
    EXPECT_EQ(view->m_pLastTracker, &second);
    {
        lw::test::Boxes boxes;
        Execute("Window.ActiveView.Ruler1.Delete");
        EXPECT_TRUE(boxes.Saw("Unsupported command Delete"));
    }
    CLumwiseView::pActive = nullptr;
    {
        lw::test::Boxes boxes;
        EXPECT_EQ(Execute("Window.ActiveView.Ruler1.Select"), FALSE);
        EXPECT_TRUE(boxes.Saw("couldn't find top window ActiveView\n"));
    }
    CLumwiseView::pActive = before;
    // The trackers live on the stack, so the view must let go of them before they are destroyed.
    view->TrackRemove(&first);
    view->TrackRemove(&second);
}

} // namespace
