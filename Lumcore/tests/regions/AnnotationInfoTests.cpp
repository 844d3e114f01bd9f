// The views' annotation lines: written by GetInfo, read back by SetInfo into trackers made from
// their type names, through a saved ICS header and in the reader's edge cases.

#include "AnnRect.h"
#include "AnnotateTool.h"
#include "Ics.h"
#include "IdsDoc.h"
#include "IdsDocTemplate.h"
#include "LumwiseView.h"
#include "Rois.h"

#include "DocTestUtil.h"
#include "TempDir.h"
#include "TemplateTestUtil.h"

#include "com/bstr.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CWinApp.h"
#include "win32/debug.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// The document's image template opening files into image views.
class AnnotationInfoTest : public ::testing::Test
{
  protected:
    CWinApp app{"QzAnnotationInfo"};
    lw::test::TemplateWorkbench workbench;

    void SetUp() override { workbench.Open(app, RUNTIME_CLASS(CLumwiseView), 800, 600); }
    void TearDown() override { workbench.Close(app); }
    static CLumwiseDoc* Make(const char* name)
    {
        int sizes[6] = {8, 1, 64, 48, 1, 1};
        CLumwiseDoc* doc = IdsDocCreateDocument(name, ptByte, 4, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
        if (doc)
            lw::test::Fill(doc);
        return doc;
    }
    static CLumwiseView* ViewOf(CLumwiseDoc* doc)
    {
        POSITION pos = doc ? doc->GetFirstViewPosition() : nullptr;
        return pos ? dynamic_cast<CLumwiseView*>(doc->GetNextView(pos)) : nullptr;
    }
    static std::string Lines(CLumwiseView* view)
    {
        return static_cast<const char*>(CAnnotateTool::GetAnnotationsInfo(view, "", 0));
    }
    static std::vector<CAnnRect*> Spots(CLumwiseView* view)
    {
        std::vector<CAnnRect*> spots;
        CSemLock lock(view->m_lockTrackers, CSemLock::eLockShared);
        for (POSITION pos = view->m_trackers.GetHeadPosition(); pos;)
            if (auto* spot = dynamic_cast<CAnnRect*>(view->m_trackers.GetNext(pos)))
                spots.push_back(spot);
        return spots;
    }
};

// The debug output while it lives.
struct DebugLines {
    std::string text;
    lw::DebugOutputHandler saved;
    void* savedContext = nullptr;
    DebugLines()
    {
        saved = lw::SetDebugOutputHandler(
            [](const char* line, void* self) { static_cast<DebugLines*>(self)->text += line; }, this);
    }
    ~DebugLines() { lw::SetDebugOutputHandler(saved, nullptr); }
};

TEST_F(AnnotationInfoTest, SpotsOfASavedViewComeBackWhenTheFileIsOpened)
{
    CLumwiseDoc* doc = Make("cells");
    CLumwiseView* view = ViewOf(doc);
    ASSERT_NE(view, nullptr);
    // Two spots as the user leaves them: own name and colour, bleaching off on the second.
    CAnnotateTool::SetAnnotationsInfo(view, "",
                                      "Annotation\tAnnRect\t4\t12\t5\t9\t1\t0\t1\tnucleus\t255\n"
                                      "Annotation\tAnnRect\t20\t40\t10\t30\t0\t1\t3\t\t65280\n");
    ASSERT_EQ(Spots(view).size(), 2u);
    ASSERT_NE(doc->m_pRois, nullptr);
    const std::string written = Lines(view);
    EXPECT_NE(written.find("AnnRect\t4\t12\t5\t9\t1\t0\t1\tnucleus\t255\n"), std::string::npos) << written;

    lw::test::TempDir dir;
    const std::string base = dir.file("spots");
    const std::string header = base + ".ics";
    std::string target = header; // the writer cuts it at its last dot
    ASSERT_TRUE(doc->IcsWrite(target.data(), 1, 0, 0, 0));
    ASSERT_TRUE(lw::IcsWriteData(doc, (base + ".ids").c_str(), false));
    EXPECT_NE(lw::test::ReadFile(header).find("view\tview1\tAnnotation\tAnnRect\t20\t40\t10\t30\t0\t1\t3\t"),
              std::string::npos);

    auto* back = dynamic_cast<CLumwiseDoc*>(IdsDocGetTemplate()->OpenDocumentFile(header.c_str()));
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back, doc);
    CLumwiseView* reopened = ViewOf(back);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(Lines(reopened), written);
    const std::vector<CAnnRect*> spots = Spots(reopened);
    ASSERT_EQ(spots.size(), 2u);
    EXPECT_EQ(spots[0]->m_range.m_begin[2], 4);
    EXPECT_EQ(spots[0]->m_range.m_end[3], 9);
    EXPECT_STREQ(spots[0]->m_strName, "nucleus");
    EXPECT_EQ(spots[1]->m_crColor, COLORREF(65280));
    // They are the reopened document's spots, numbered in their order; the last one has the focus.
    ASSERT_NE(back->m_pRois, nullptr);
    EXPECT_EQ(back->m_pRois->GetCount(), 2);
    EXPECT_EQ(spots[0]->m_nIndex, 1);
    EXPECT_EQ(spots[1]->m_nIndex, 2);
    EXPECT_FALSE(spots[0]->IsSelected());
    EXPECT_TRUE(spots[1]->IsSelected());
}

// A spot line with an empty name reads back with an empty name and its colour.
TEST_F(AnnotationInfoTest, AnEmptySpotNameReadsBackEmpty)
{
    CLumwiseDoc* doc = Make("cells");
    CLumwiseView* view = ViewOf(doc);
    ASSERT_NE(view, nullptr);
    CAnnotateTool::SetAnnotationsInfo(view, "", "Annotation\tAnnRect\t20\t40\t10\t30\t0\t1\t3\t\t65280\n");
    ASSERT_EQ(Spots(view).size(), 1u);
    EXPECT_EQ(Lines(view), "Annotation\tAnnRect\t20\t40\t10\t30\t0\t1\t3\t\t65280\n");
}

// The rectangle's micrometre form: its positions scaled by the pixel size, read back to pixels.
TEST_F(AnnotationInfoTest, TheRectanglesMicrometreFormReadsBack)
{
    CLumwiseDoc* doc = Make("cells");
    CLumwiseView* view = ViewOf(doc);
    ASSERT_NE(view, nullptr);
    doc->m_dScale[2] = 32; // 0.5 um per pixel
    doc->m_dScale[3] = 96; // 2 um per pixel
    CAnnotateTool::SetAnnotationsInfo(view, "",
                                      "Annotation\tAnnRect\t20\t40\t10\t30\t0\t1\t3\tnucleus\t255\n");
    ASSERT_EQ(Spots(view).size(), 1u);
    CAnnRect* spot = Spots(view)[0];
    const std::string um = static_cast<const char*>(spot->GetInfoUm());
    EXPECT_EQ(um, "10.000000\t20.000000\t20.000000\t60.000000\t0\t1\t3\tnucleus\t255");
    spot->SetInfoUm("5.2\t9.9\t4\t8\t1\t0\t2\tcell\t65280");
    EXPECT_EQ(std::string(spot->GetInfo()), "AnnRect\t10\t20\t2\t4\t1\t0\t2\tcell\t65280");
    // A missing field ends the reading: the later ones keep their values.
    spot->SetInfoUm("1\t2");
    EXPECT_EQ(std::string(spot->GetInfo()), "AnnRect\t2\t4\t2\t4\t1\t0\t1\tcell\t65280");
}

TEST_F(AnnotationInfoTest, UnknownKindsAreSkippedAndTracedAndShortLinesKeepTheDefaults)
{
    CLumwiseDoc* doc = Make("kinds");
    CLumwiseView* view = ViewOf(doc);
    ASSERT_NE(view, nullptr);
    DebugLines debug;
    // Lines are found anywhere, whatever stands before them; the last one has no line feed and
    // no fields at all.
    const char* text = "view\tAnnotation\tLasso\t1\t2\t3\t4\n"
                       "other Annotation\tAnnRect\t2\t6\t3\t7\t1\t1\t2\tfirst\t12\n"
                       "Annotation\tZoomBox 5 5\n"
                       "Annotation\tAnnRect";
    LwTracker* last = CAnnotateTool::SetAnnotationsInfo(view, "view", text);
    const std::vector<CAnnRect*> spots = Spots(view);
    ASSERT_EQ(spots.size(), 2u);
    EXPECT_EQ(last, spots[1]);
    EXPECT_STREQ(spots[0]->m_strName, "first");
    EXPECT_EQ(spots[0]->m_nBleachMode, 1);
    EXPECT_EQ(spots[0]->m_nBorderWidth, 2);
    EXPECT_EQ(spots[0]->m_range.m_end[2], 6);
    EXPECT_NE(debug.text.find("\"Lasso\""), std::string::npos) << debug.text;
    EXPECT_NE(debug.text.find("\"ZoomBox\""), std::string::npos) << debug.text;
    // Nothing to read: no trackers, no crash.
    EXPECT_EQ(CAnnotateTool::SetAnnotationsInfo(view, "", "Annotation\t\nAnnotation\t"), nullptr);
    EXPECT_EQ(CAnnotateTool::SetAnnotationsInfo(view, "", nullptr), nullptr);
    EXPECT_EQ(Spots(view).size(), 2u);
}

TEST_F(AnnotationInfoTest, FlagsLeaveOutTheAnnotationLines)
{
    CLumwiseDoc* doc = Make("flags");
    CLumwiseView* view = ViewOf(doc);
    ASSERT_NE(view, nullptr);
    CAnnotateTool::SetAnnotationsInfo(view, "", "Annotation\tAnnRect\t1\t3\t1\t3\t1\t0\t1\ta\t1\n");
    auto info = [&](int flags) {
        CString text;
        view->GetInfo(text, "p\t", -1, flags);
        return std::string(static_cast<const char*>(text));
    };
    EXPECT_NE(info(0).find("\np\tAnnotation\tAnnRect\t1\t3\t1\t3\t"), std::string::npos);
    EXPECT_NE(info(0x8).find("Annotation"), std::string::npos);
    EXPECT_EQ(info(0x10).find("Annotation"), std::string::npos);
}

} // namespace

namespace
{

// The scripts' Text of a tracker is its name: the type for a bare tracker, the own name for an
// annotation; neither takes a width, height, name or text.
TEST_F(AnnotationInfoTest, TextIsTheNameOfTheKindAndSizesAreReadOnly)
{
    CLumwiseView* view = ViewOf(Make("texts"));
    ASSERT_NE(view, nullptr);
    auto* spot = dynamic_cast<CAnnRect*>(CAnnotateTool::SetAnnotationsInfo(
        view, "", "Annotation\tAnnRect\t1\t5\t1\t5\t1\t0\t1\tnucleus\t1\n"));
    ASSERT_NE(spot, nullptr);
    CRect area(0, 0, 10, 10);
    LwTracker bare(&area, 0);
    for (LwTracker* t : {static_cast<LwTracker*>(spot), &bare}) {
        BSTR text = nullptr, name = nullptr;
        ASSERT_EQ(t->get_Text(&text), S_OK);
        ASSERT_EQ(t->get_Name(&name), S_OK);
        EXPECT_EQ(std::u16string(text), std::u16string(name));
        ::SysFreeString(text);
        ::SysFreeString(name);
        EXPECT_EQ(t->put_Width(3), E_FAIL);
        EXPECT_EQ(t->put_Height(3), E_FAIL);
        EXPECT_EQ(t->put_Name(nullptr), E_FAIL);
        EXPECT_EQ(t->put_Text(nullptr), E_FAIL);
    }
    BSTR text = nullptr;
    spot->get_Text(&text);
    EXPECT_EQ(std::u16string(text), u"nucleus");
    ::SysFreeString(text);
    bare.get_Text(&text);
    EXPECT_EQ(std::u16string(text), u"Tracker");
    ::SysFreeString(text);
}

} // namespace
