// The Data menu and the data bar of the running program: each command reaches one handler or is
// greyed, and the tools the menu names open on the active image.

#include "Program.h"

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "Bin.h"
#include "DocBlock.h"
#include "FlatField.h"
#include "HistDlg.h"
#include "IdsDoc.h"
#include "IdsDocTemplate.h"
#include "LifeTime.h"
#include "LumcoreModule.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "MainFrm.h"
#include "PhotonCount.h"
#include "RatioPage.h"
#include "SaveFormat.h"
#include "View1DPort.h"
#include "ViewProps.h"

#include "mfc/CWinApp.h"
#include "mfc/CommandTable.h"
#include "mfc/appservices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "mfc/CFrameWnd.h"

namespace
{

template <class Page> Page* PageOfTheViewSettings()
{
    CViewProps* sheet = CLumwiseView::m_pSheet;
    for (int i = 0; sheet && i < sheet->GetPageCount(); ++i)
        if (auto* page = dynamic_cast<Page*>(sheet->GetPage(i)))
            return page;
    return nullptr;
}

class DataMenu : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_NE(qz::prog::SampleDocument(), nullptr); }
};

TEST_F(DataMenu, HotSpotHasNoFilterAndIsGreyedInTheMenuAndOnTheBar)
{
    qz::prog::MenuEntry entry;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Data|Filter|Hot Spot", &entry));
    EXPECT_FALSE(entry.enabled);
    for (const qz::prog::BarButton& button : qz::prog::BarButtons()) {
        if (button.id == 32777)
            EXPECT_FALSE(button.enabled) << button.bar;
    }
}

TEST_F(DataMenu, AtStartUpOnlyTheHotSpotHasNoEntryAndEveryCommandHasOne)
{
    // The program merged the menu when its first image view became active: every other command of
    // the menu has its entry in the command table, and none was registered twice.
    EXPECT_EQ(lw::UnhandledCommandReports(32777), 1u);
    for (const qz::prog::MenuEntry& e : qz::prog::MenuEntries()) {
        if (e.path.rfind("&Data|", 0) != 0 || e.path == "&Data|&Filter|&Hot Spot")
            continue;
        lw::CommandEntry merged;
        ASSERT_TRUE(lw::FindCommand(e.id, &merged)) << e.path;
        EXPECT_EQ(merged.context, lw::CommandContext::MainFrame) << e.path << ": merged into the main menu";
    }
    HMENU data = ::LoadMenuA(lw::LumcoreModule(), MAKEINTRESOURCE(136));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(lw::CheckMenuCommands(data), (std::vector<UINT>{32777}));
    ::DestroyMenu(data);
    EXPECT_EQ(lw::CommandConflicts(), std::vector<std::string>{});
}

TEST_F(DataMenu, ACommandThatNoToolTakesEndsWithoutGoingRound)
{
    const unsigned before = lw::ui::CommandRoutingOverflows();
    qz::prog::MenuEntry entry;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Data|Filter|Hot Spot", &entry));
    // Sent as a script or a key would send it, past the greyed entry.
    {
        qz::prog::AnswerEverything answers;
        qz::prog::Frame()->SendMessage(WM_COMMAND, entry.id, 0);
        auto* view = dynamic_cast<CLumwiseView*>(qz::prog::SampleDocument()->m_pActiveView);
        ASSERT_NE(view, nullptr);
        view->SendMessage(WM_COMMAND, 32777, 0);
        qz::prog::Settle();
    }
    EXPECT_EQ(lw::ui::CommandRoutingOverflows(), before);
    EXPECT_TRUE(::IsWindow(qz::prog::Frame()->m_hWnd));
}

struct ToolCase {
    const char* path;
    bool (*opened)();
};

const ToolCase kTools[] = {
    {"Data|Calculate|Flat Field", [] { return PageOfTheViewSettings<CFlatField>() != nullptr; }},
    {"Data|Analyze|Photon Counting", [] { return PageOfTheViewSettings<CPPhC>() != nullptr; }},
};

TEST_F(DataMenu, FlatFieldAndPhotonCountingOpenTheirPagesOnTheActiveImage)
{
    for (const ToolCase& tool : kTools) {
        SCOPED_TRACE(tool.path);
        qz::prog::MenuEntry entry;
        ASSERT_TRUE(qz::prog::FindMenuEntry(tool.path, &entry));
        EXPECT_TRUE(entry.enabled);
        {
            qz::prog::AnswerEverything answers;
            qz::prog::Choose(entry.id);
        }
        EXPECT_TRUE(qz::prog::PumpUntil(tool.opened, 5000));
    }
}

// The ratio divides one channel by another: greyed on an image of one channel.
TEST_F(DataMenu, RatioNeedsTwoChannels)
{
    qz::prog::MenuEntry entry;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Data|Calculate|Ratio", &entry));
    EXPECT_TRUE(entry.enabled) << "two channels";
    int sizes[6] = {8, 1, 16, 16, 1, 1};
    CLumwiseDoc* single =
        IdsDocCreateDocument("one channel", ptByte, 4, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
    ASSERT_NE(single, nullptr);
    ASSERT_TRUE(qz::prog::Activate(single));
    ASSERT_TRUE(qz::prog::FindMenuEntry("Data|Calculate|Ratio", &entry));
    EXPECT_FALSE(entry.enabled);
    single->SetModifiedFlag(FALSE);
    single->OnCloseDocument();
}

TEST_F(DataMenu, TheDataBarsFlatFieldOpensThePage)
{
    for (const qz::prog::BarButton& button : qz::prog::BarButtons()) {
        if (button.id != 32784)
            continue;
        EXPECT_TRUE(button.enabled);
        qz::prog::AnswerEverything answers;
        qz::prog::Press(button);
        EXPECT_TRUE(qz::prog::PumpUntil([] { return PageOfTheViewSettings<CFlatField>() != nullptr; }, 5000));
        return;
    }
    ADD_FAILURE() << "no bar shows the Flat Field button";
}

CLumwiseView* FirstViewOf(CLumwiseDoc* doc)
{
    POSITION pos = doc ? doc->GetFirstViewPosition() : nullptr;
    while (pos)
        if (auto* view = dynamic_cast<CLumwiseView*>(doc->GetNextView(pos)))
            return view;
    return nullptr;
}

// The ratio page as the menu opens it on the two-channel sample: a title typed with Return renames
// the result and its frame's caption at once; the title of another document is refused and the
// edit shows the result's title again; "Add Intensity Channel" while it runs gives the result its
// second channel, and each channel keeps its own colour range (the ratio's is not the intensity's).
TEST_F(DataMenu, TheRatioPageRenamesItsResultsFrameAndKeepsEachChannelsColourRange)
{
    CLumwiseDoc* sample = qz::prog::SampleDocument();
    qz::prog::MenuEntry entry;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Data|Calculate|Ratio", &entry));
    ASSERT_TRUE(entry.enabled);
    qz::prog::AnswerEverything answers;
    qz::prog::Choose(entry.id);
    CRatioPage* page = nullptr;
    ASSERT_TRUE(qz::prog::PumpUntil([&] {
        return (page = PageOfTheViewSettings<CRatioPage>()) && static_cast<CLumwiseDoc*>(page->m_dst);
    }));
    CLumwiseDoc* result = page->m_dst;
    ASSERT_TRUE(qz::prog::PumpUntil([&] { return page->m_nFrame.load() >= 1; }));
    CLumwiseView* view = FirstViewOf(result);
    ASSERT_NE(view, nullptr);
    CFrameWnd* frame = view->GetParentFrame();
    ASSERT_NE(frame, nullptr);

    CLumwiseView::m_pSheet->SetActivePage(page);
    qz::prog::Settle();
    ASSERT_TRUE(page->m_hWnd);
    CWnd* edit = page->GetDlgItem(1401); // the output image's title
    ASSERT_NE(edit, nullptr);
    auto type = [&](const std::string& text) {
        edit->SendMessage(EM_SETSEL, 0, -1);
        for (char c : text)
            edit->SendMessage(WM_CHAR, static_cast<unsigned char>(c), 1);
        qz::prog::Settle();
    };
    type("calcium\r");
    EXPECT_EQ(std::string(result->GetTitle()), "calcium");
    CString caption;
    frame->GetWindowText(caption);
    EXPECT_NE(std::string(caption).find("calcium"), std::string::npos) << caption;
    type(std::string(sample->GetTitle()) + "\r");
    EXPECT_EQ(std::string(result->GetTitle()), "calcium");
    CString shown;
    page->GetDlgItemText(1401, shown);
    EXPECT_STREQ(shown, "calcium");

    // The intensity channel, while the ratio runs.
    const int before = page->m_nFrame.load();
    page->m_btnAddIntensity.SetCheck(1);
    page->SendMessage(WM_COMMAND, MAKEWPARAM(1517, BN_CLICKED), LPARAM(page->m_btnAddIntensity.m_hWnd));
    ASSERT_TRUE(
        qz::prog::PumpUntil([&] { return result->m_aSize[1] == 2 && page->m_nFrame.load() >= before + 1; }));
    qz::prog::Settle();
    const CDocMap& map = view->m_docMap;
    ASSERT_GE(map.m_aSaturation.GetSize(), 2);
    ASSERT_GE(map.m_aBlackLevel.GetSize(), 2);
    result->GetChannelMaxMin();
    ASSERT_GE(result->m_aChannelMaxMin.GetSize(), 4);
    for (int c = 0; c < 2; ++c) {
        EXPECT_NEAR(map.m_aSaturation[c], result->m_aChannelMaxMin[2 * c], 1e-3) << c;
        EXPECT_NEAR(map.m_aBlackLevel[c], result->m_aChannelMaxMin[2 * c + 1], 1e-3) << c;
    }

    page->SendMessage(WM_COMMAND, MAKEWPARAM(1167, BN_CLICKED), 0); // Cancel: the run ends
    qz::prog::Settle();
    if (CLumwiseDoc* still = IdsDocGetTemplate()->FindDoc("calcium")) {
        still->SetModifiedFlag(FALSE);
        still->OnCloseDocument();
    }
    qz::prog::Settle();
}

// The histogram the menu opens on the sample can be read at once: its graph's value axis ends at
// the largest count of the bins the scale uses (the first and the last bin left out), not at the
// counts' type range.
TEST_F(DataMenu, TheHistogramsGraphEndsAtItsLargestCount)
{
    CLumwiseDoc* sample = qz::prog::SampleDocument();
    ASSERT_TRUE(qz::prog::Activate(sample));
    qz::prog::MenuEntry entry;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Data|Analyze|Histogram", &entry));
    ASSERT_TRUE(entry.enabled);
    qz::prog::AnswerEverything answers;
    qz::prog::Choose(entry.id);
    CHistDlg* page = nullptr;
    ASSERT_TRUE(
        qz::prog::PumpUntil([&] { return (page = PageOfTheViewSettings<CHistDlg>()) && page->Histogram(); }));
    CLumwiseDoc* hist = page->Histogram();
    ASSERT_TRUE(page->WaitCounted(20000));
    const int channels = hist->m_aSize[1], bins = hist->m_aSize[2];
    ASSERT_GT(bins, 2);
    uint32_t largest = 0;
    {
        lw::CDocBlock block(hist->m_pDataHolder, nullptr, nullptr, false);
        ASSERT_NE(block.Data(), nullptr);
        for (int c = 0; c < channels; ++c)
            for (int b = 1; b < bins - 1; ++b) {
                uint32_t n;
                std::memcpy(&n, block.Data() + c * block.Step(1) + b * block.Step(2), sizeof n);
                largest = std::max(largest, n);
            }
    }
    ASSERT_GT(largest, 0u);
    CLumwiseView* view = FirstViewOf(hist);
    ASSERT_NE(view, nullptr);
    double top = 0;
    EXPECT_TRUE(qz::prog::PumpUntil([&] {
        auto* port = dynamic_cast<CView1DPort*>(view->m_pPort);
        if (!port)
            return false;
        view->RedrawWindow();
        top = port->m_dTop;
        return std::fabs(top - largest) < 0.5;
    })) << "the graph ends at "
        << top << ", the largest count is " << largest;
    EXPECT_EQ(hist->m_dLimitMax, double(largest));
    hist->SetModifiedFlag(FALSE);
    hist->OnCloseDocument();
    qz::prog::Settle();
}

// A lifetime stack whose file's history gives its gate widths: binned, the result keeps the
// source's metadata (the same object), so the lifetime page of the result reads the gates.
TEST_F(DataMenu, BinningKeepsTheSourcesMetadataForTheLifetimePage)
{
    qz::prog::AnswerEverything answers;
    int sizes[6] = {-1, 4, 8, 6, 1, 1};
    CLumwiseDoc* made = IdsDocCreateDocument("gates", ptFloat, 4, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
    ASSERT_NE(made, nullptr);
    const char* widths[4] = {"1", "1", "2", "2"};
    for (int k = 0; k < 4; ++k) {
        CString key;
        key.Format("history\tgate%d", k + 1);
        made->m_infoList.SetText(key, widths[k]);
    }
    made->m_strUnit[2] = "um";
    made->m_dScale[2] = 4.0;
    const std::string path = qz::prog::WorkFolder() + "/gates.ids";
    made->SetSaveFormat(sfList.GetAt(0));
    ASSERT_TRUE(made->OnSaveDocument(path.c_str()));
    made->OnCloseDocument();
    auto* src = dynamic_cast<CLumwiseDoc*>(AfxGetApp()->OpenDocumentFile(path.c_str()));
    ASSERT_NE(src, nullptr);
    ASSERT_TRUE(qz::prog::Activate(src));

    qz::prog::MenuEntry entry;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Data|Reduce|Bin", &entry));
    ASSERT_TRUE(entry.enabled);
    qz::prog::Choose(entry.id);
    CBin* bin = nullptr;
    ASSERT_TRUE(
        qz::prog::PumpUntil([&] { return (bin = PageOfTheViewSettings<CBin>()) && bin->Destination(); }));
    CLumwiseDoc* binned = bin->Destination();
    IMetaData* srcMeta = nullptr;
    IMetaData* binnedMeta = nullptr;
    src->get_MetaData(&srcMeta);
    binned->get_MetaData(&binnedMeta);
    EXPECT_NE(srcMeta, nullptr);
    EXPECT_EQ(binnedMeta, srcMeta) << "shared, not copied";
    if (srcMeta)
        srcMeta->Release();
    if (binnedMeta)
        binnedMeta->Release();
    EXPECT_EQ(std::string(binned->m_strUnit[2]), "um");
    EXPECT_DOUBLE_EQ(binned->m_dScale[2], 4.0);

    ASSERT_TRUE(qz::prog::Activate(binned));
    ASSERT_TRUE(qz::prog::FindMenuEntry("Data|Calculate|LifeTime", &entry));
    ASSERT_TRUE(entry.enabled);
    qz::prog::Choose(entry.id);
    CLifeTime* lifetime = nullptr;
    ASSERT_TRUE(
        qz::prog::PumpUntil([&] { return (lifetime = PageOfTheViewSettings<CLifeTime>()) != nullptr; }));
    const lw::LifetimeSettings s = lifetime->Settings();
    const double expected[4] = {1, 1, 2, 2};
    for (int k = 0; k < 4; ++k)
        EXPECT_DOUBLE_EQ(s.gateWidth[k], expected[k]) << k;

    for (CLumwiseDoc* doc : {binned, src}) {
        doc->SetModifiedFlag(FALSE);
        doc->OnCloseDocument();
    }
    qz::prog::Settle();
}

} // namespace
