// The link to the outside data-series module: its titles, where its frame goes, and that nothing
// happens and the command stays disabled without the module.

#include "AnnotationTestUtil.h"

#include "AnnRect.h"
#include "DataSeriesLink.h"

namespace
{

TEST(DataSeriesLink, TitlesKeepTheWholeBaseName)
{
    struct Case {
        const char* source;
        const char* title;
    } cases[] = {
        {"cells.ics", "cells spectra"},
        {"abc.tif", "abc spectra"},
        {"a.b.lsm", "a.b spectra"},
        {"no extension", "no extension spectra"},
        {"dir.d/image", "dir.d/image spectra"},
        {"Cropped cells 1", "Cropped cells 1 spectra"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(lw::DataSeriesTitle(c.source), c.title) << c.source;
}

TEST(DataSeriesLink, TheFrameGoesRightThenBelowThenDown)
{
    const CRect client(0, 0, 1000, 800);
    struct Case {
        CRect reference;
        CPoint at;
    } cases[] = {
        {{10, 10, 400, 300}, {400, 10}},    // room on the right
        {{500, 10, 960, 300}, {500, 300}},  // at the right edge: below
        {{500, 500, 960, 780}, {520, 520}}, // right and bottom: 20 right and down
    };
    for (const Case& c : cases)
        EXPECT_EQ(lw::DataSeriesFramePosition(c.reference, client), c.at);
}

class DataSeriesLinkTest : public lw::test::AnnotationViewTest
{
};

TEST_F(DataSeriesLinkTest, WithoutTheModuleNothingOpensAndTheCommandIsDisabled)
{
    lw::ForgetRilletSearch();
    EXPECT_EQ(lw::FindRillet(), nullptr);
    doc->m_strUnit[1] = "nm";
    EXPECT_FALSE(CAnnotateTool::IsToolEnabled(view, ID_ANN_SPECTRA_IN_SPOTS));
    lw::ShowRilletDocForView(view);
    lw::OnShowRilletDoc(nullptr, true);
    lw::ShowSpectraInSpots();
    EXPECT_TRUE(Trackers<CAnnRect>().empty());
}

} // namespace
