// The Data menu and the data bar of the running program: each command reaches one handler or is
// greyed, and the tools the menu names open on the active image.

#include "Program.h"

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "FlatField.h"
#include "IdsDoc.h"
#include "LumcoreModule.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "MainFrm.h"
#include "PhotonCount.h"
#include "ViewProps.h"

#include "mfc/CommandTable.h"
#include "mfc/appservices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

} // namespace
