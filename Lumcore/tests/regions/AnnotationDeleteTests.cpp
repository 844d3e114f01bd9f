// An annotation that removes itself from inside a view's walk over its trackers: the deletion is
// posted and done once the GUI thread's messages are served, and never twice.

#include "ViewTestUtil.h"

#include "Annotation.h"

#include "UiTestUtil.h"

#include <gtest/gtest.h>

namespace
{

using lw::test::DocPtr;
using lw::test::MakeDoc;
using lw::test::ViewWindow;

int g_deleted = 0;

// Asks for its own deletion when the view tells it its new size.
class ShyAnnotation : public CAnnotation
{
  public:
    explicit ShyAnnotation(CLumwiseView* view) : CAnnotation(view, "Shy", CPoint(2, 2), 9) {}
    ~ShyAnnotation() override { ++g_deleted; }
    void OnViewSize(UINT, int, int) override { PostDelete(); }
};

bool Holds(CLumwiseView* view, LwTracker* tracker)
{
    return view->m_trackers.Find(tracker) != nullptr;
}

TEST(AnnotationDelete, ADeletionAskedDuringTheWalkComesAfterIt)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 40, 30});
    ViewWindow window(doc.get(), 200, 150);
    g_deleted = 0;
    auto* shy = new ShyAnnotation(window.view);
    auto* other = new ShyAnnotation(window.view);
    window.view->SendOnResize();
    // Both asked during the walk; neither is gone yet, and asking twice posts once.
    EXPECT_TRUE(Holds(window.view, shy));
    EXPECT_TRUE(shy->IsDeletePosted());
    shy->PostDelete();
    EXPECT_EQ(g_deleted, 0);
    // The second is deleted by other means first: its posted deletion is passed over.
    delete other;
    EXPECT_EQ(g_deleted, 1);
    ASSERT_TRUE(lw::uitest::PumpUntil([] { return g_deleted == 2; }, 10000));
    lw::uitest::PumpUntil(lw::uitest::Settled());
    EXPECT_EQ(g_deleted, 2);
    EXPECT_TRUE(window.view->m_trackers.IsEmpty());
}

} // namespace
