// Spots carried to the documents acquired together with theirs, and rescaled when the scan
// raster changes.

#include "AcqCtrl.h"
#include "AnnEllipse.h"
#include "AnnPoint.h"
#include "AnnRect.h"
#include "AnnotateTool.h"
#include "IdsDoc.h"
#include "IdsDocTemplate.h"
#include "LumwiseView.h"
#include "PPOp.h"
#include "Rois.h"

#include "DocTestUtil.h"
#include "TemplateTestUtil.h"

#include "mfc/CWinApp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// An acquisition controller that names its documents as related.
class CRelatedCtrl : public CAcqCtrl
{
  public:
    std::vector<CLumwiseDoc*> docs;
    CLumwiseDoc* AcqGetDoc() override { return docs.empty() ? nullptr : docs[0]; }
    void AcqGetRelatedDocs(CLwDocArray& out) override
    {
        for (CLumwiseDoc* d : docs)
            out.Add(d);
    }
};

class SpotSyncTest : public ::testing::Test
{
  protected:
    CWinApp app{"QzSpotSync"};
    lw::test::TemplateWorkbench workbench;
    CRelatedCtrl ctrl;
    CLumwiseDoc* a = nullptr;
    CLumwiseDoc* b = nullptr;

    void SetUp() override
    {
        workbench.Open(app, RUNTIME_CLASS(CLumwiseView), 1000, 800);
        a = Make("detector 1");
        b = Make("detector 2");
        ASSERT_TRUE(a && b);
        ctrl.docs = {a, b};
        a->m_acqCtrlList.AddTail(&ctrl);
        b->m_acqCtrlList.AddTail(&ctrl);
    }
    void TearDown() override
    {
        for (CLumwiseDoc* d : {a, b})
            if (d)
                d->m_acqCtrlList.RemoveAll();
        workbench.Close(app);
    }
    static CLumwiseDoc* Make(const char* name)
    {
        int sizes[6] = {8, 1, 64, 48, 1, 1};
        return IdsDocCreateDocument(name, ptByte, 4, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
    }
    static CLumwiseView* ViewOf(CLumwiseDoc* doc) { return dynamic_cast<CLumwiseView*>(doc->GetFirstView()); }
    static std::string Lines(CLumwiseDoc* doc)
    {
        CRois* rois = FindRois(doc);
        return rois ? static_cast<const char*>(rois->GetSpotsText()) : std::string();
    }
};

TEST_F(SpotSyncTest, SpotsDrawnOnOneDocumentAppearOnTheRelatedOne)
{
    CAnnotateTool::SetAnnotationsInfo(ViewOf(a), "",
                                      "Annotation\tAnnRect\t1\t5\t1\t5\t1\t0\t1\tr\t255\n"
                                      "Annotation\tAnnEllipse\t20\t20\t30\t20\t20\t25\t1\t0\t1\te\t65280\n");
    ASSERT_NE(FindRois(b), nullptr);
    EXPECT_EQ(Lines(b), Lines(a));
    EXPECT_EQ(FindRois(b)->GetCount(), 2);
    // A move on b goes back to a; nothing bounces.
    CAnnRoi* moved = FindRois(b)->GetRoi(0);
    moved->Move(CSize(3, 0), false);
    FindRois(b)->CopyRois();
    EXPECT_EQ(Lines(a), Lines(b));
    EXPECT_NE(Lines(a).find("AnnRect\t4\t8\t1\t5"), std::string::npos) << Lines(a);
}

TEST_F(SpotSyncTest, ReconcilingKeepsMatchingTypesAndReplacesTheOthers)
{
    CAnnotateTool::SetAnnotationsInfo(ViewOf(b), "",
                                      "Annotation\tAnnEllipse\t20\t20\t30\t20\t20\t25\n"
                                      "Annotation\tAnnRect\t1\t5\t1\t5\n");
    CRois* rois = FindRois(b);
    ASSERT_NE(rois, nullptr);
    CAnnRoi* keptRect = rois->GetRoi(1);
    // One rectangle line: the ellipse goes, the rectangle takes the line.
    rois->SyncRois(nullptr, "AnnRect\t2\t6\t2\t6\t1\t0\t1\tx\t1\n");
    ASSERT_EQ(rois->GetCount(), 1);
    EXPECT_EQ(rois->GetRoi(0), keptRect);
    EXPECT_EQ(static_cast<CAnnRect*>(keptRect)->m_range.m_begin[2], 2);
    // Three lines over one rectangle: it takes its line, an ellipse and a point are added in order.
    rois->SyncRois(nullptr, "AnnRect\t2\t6\t2\t6\t1\t0\t1\tx\t1\n"
                            "AnnEllipse\t20\t20\t30\t20\t20\t25\t1\t0\t1\te\t2\n"
                            "AnnPoint\t3\t3\t1\t0\t1\tp\t3\n");
    ASSERT_EQ(rois->GetCount(), 3);
    EXPECT_EQ(rois->GetRoi(0), keptRect);
    EXPECT_TRUE(dynamic_cast<CAnnEllipse*>(rois->GetRoi(1)));
    EXPECT_TRUE(dynamic_cast<CAnnPoint*>(rois->GetRoi(2)));
    EXPECT_EQ(rois->GetRoi(2)->m_nIndex, 3);
    // A type that differs where no surplus is left: the new spot's fields win, in the line's place.
    rois->SyncRois(nullptr, "AnnRect\t2\t6\t2\t6\t1\t0\t1\tx\t1\n"
                            "AnnPoint\t9\t9\t1\t0\t1\tq\t4\n"
                            "AnnPoint\t3\t3\t1\t0\t1\tp\t3\n");
    ASSERT_EQ(rois->GetCount(), 3);
    EXPECT_STREQ(rois->GetRoi(1)->GetTypeName(), "AnnPoint");
    EXPECT_STREQ(rois->GetRoi(1)->m_strName, "q");
    EXPECT_STREQ(rois->GetRoi(2)->m_strName, "p");
    // No line at all removes every spot and closes the average document.
    rois->OnManualEnableAverage_(TRUE);
    ASSERT_NE(rois->GetAverageDoc(), nullptr);
    rois->SyncRois(nullptr, "");
    EXPECT_EQ(FindRois(b) ? FindRois(b)->GetCount() : 0, 0);
    if (CRois* left = FindRois(b))
        EXPECT_EQ(left->GetAverageDoc(), nullptr);
}

TEST_F(SpotSyncTest, AFinerScanRasterScalesThePositions)
{
    a->m_dScale[2] = 64 * 0.2;
    a->m_dScale[3] = 48 * 0.2;
    a->m_strLabel[3] = "y";
    CAnnotateTool::SetAnnotationsInfo(ViewOf(a), "", "Annotation\tAnnRect\t4\t10\t6\t8\n");
    CRois* rois = FindRois(a);
    ASSERT_NE(rois, nullptr);
    rois->NewScanRaster(); // the first raster is remembered
    rois->RestoreInitialScanRaster();
    auto* rect = static_cast<CAnnRect*>(rois->GetRoi(0));
    EXPECT_EQ(rect->m_range.m_begin[2], 4);
    a->m_dScale[2] = 64 * 0.1; // x pixels half as large
    rois->NewScanRaster();
    EXPECT_EQ(rect->m_range.m_begin[2], 8);
    EXPECT_EQ(rect->m_range.m_end[2], 20);
    EXPECT_EQ(rect->m_range.m_begin[3], 6);
    EXPECT_EQ(Lines(b), Lines(a)); // and the related document follows
    // Back to the raster the spots were drawn on.
    rois->RestoreInitialScanRaster();
    EXPECT_EQ(rect->m_range.m_begin[2], 4);
    // A line scan (axis 3 is no y): only x is rescaled.
    a->m_strLabel[3] = "t";
    a->m_dScale[2] = 64 * 0.05;
    a->m_dScale[3] = 48 * 0.4;
    rois->NewScanRaster();
    EXPECT_EQ(rect->m_range.m_begin[2], 8);
    EXPECT_EQ(rect->m_range.m_begin[3], 6);
}

} // namespace
