// Every bar of the Tools menu shown at once in the running program (the program's close after the
// tests then ends a run with every bar shown).

#include "Program.h"

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "LumwiseDoc.h"
#include "MainFrm.h"

#include "LwControlBar.h"
#include "VkRecorder.h"

#include "mfc/afxext.h"
#include "win32/appprofile.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// The Tools menu's entries that show or hide a bar: those after the layouts' and the keys' entries
// that are not commands of the frame's own.
bool IsBarEntry(const qz::prog::MenuEntry& e)
{
    return e.path.rfind("&Tools|", 0) == 0 && e.path.find('|', 7) == std::string::npos &&
           (e.path.find("Bar") != std::string::npos || e.path.find("Function Keys") != std::string::npos);
}

TEST(Bars, EveryBarOfTheToolsMenuShowsAtOnce)
{
    ASSERT_NE(qz::prog::SampleDocument(), nullptr);
    int bars = 0;
    for (const qz::prog::MenuEntry& entry : qz::prog::MenuEntries()) {
        if (!IsBarEntry(entry))
            continue;
        ++bars;
        if (!entry.checked) {
            qz::prog::AnswerEverything answers;
            qz::prog::Choose(entry.id);
        }
        qz::prog::MenuEntry now;
        ASSERT_TRUE(qz::prog::FindMenuEntry(entry.path, &now));
        EXPECT_TRUE(now.checked) << entry.path;
    }
    EXPECT_GE(bars, 3) << "the Tools menu lists the file, view and data bars";
    for (const qz::prog::BarButton& button : qz::prog::BarButtons())
        EXPECT_TRUE(::IsWindowVisible(button.barWindow)) << button.bar;
}

// The View Settings item is a function of the image views, not a bar of the frame: showing the
// settings from it is a change of the layout as much as showing a bar, so leaving the layout for
// another keeps it.
TEST(Bars, TheViewSettingsShownFromTheToolsMenuAreKeptInTheLayoutLeft)
{
    CMainFrame* frame = qz::prog::Frame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(qz::prog::Activate(qz::prog::SampleDocument()));
    const CString layout = frame->m_strBarState;
    ASSERT_FALSE(layout.IsEmpty());
    const CString section = layout + "-ViewSettings";
    qz::prog::MenuEntry settings;
    ASSERT_TRUE(qz::prog::FindMenuEntry("&Tools|View Settings", &settings));
    ASSERT_TRUE(settings.enabled);
    const bool shownBefore = settings.checked;
    if (shownBefore)
        qz::prog::Choose(settings.id);
    // The layout as it stands now, stored with the settings hidden and known to the layout menu.
    CLwControlBar::g_bStateChanged = 1;
    frame->SaveToolBarState(layout);
    ASSERT_EQ(lw::TheAppProfile().GetProfileInt(section, "Visible", -1), 0u);
    ASSERT_TRUE(qz::prog::FindMenuEntry("&Tools|View Settings", &settings));
    ASSERT_FALSE(settings.checked);
    ASSERT_EQ(CLwControlBar::g_bStateChanged, 0);

    qz::prog::Choose(settings.id);
    ASSERT_TRUE(qz::prog::FindMenuEntry("&Tools|View Settings", &settings));
    EXPECT_TRUE(settings.checked);
    ASSERT_EQ(frame->SelectToolBarState("view settings shown"), S_OK);
    EXPECT_EQ(lw::TheAppProfile().GetProfileInt(section, "Visible", -1), 1u) << "the layout left";
    EXPECT_EQ(lw::TheAppProfile().GetProfileInt("view settings shown-ViewSettings", "Visible", -1), 1u)
        << "its copy";

    ASSERT_EQ(frame->SelectToolBarState(layout), S_OK);
    EXPECT_EQ(frame->DeleteToolBarState("view settings shown"), S_OK);
    EXPECT_EQ(frame->m_strBarState, layout);
    ASSERT_TRUE(qz::prog::FindMenuEntry("&Tools|View Settings", &settings));
    EXPECT_TRUE(settings.checked) << "the layout came back with its settings shown";
    if (!shownBefore && settings.checked)
        qz::prog::Choose(settings.id);
}

// A bar shown and hidden from the Tools menu while recording records its visibility and no menu
// selection; Hide All greys the bars' items, the View Settings and the Status Bar, and the second
// Hide All brings the bars back.
TEST(Bars, TheToolsMenuRecordsABarsVisibilityAndHideAllGreysTheBarsItems)
{
    ASSERT_TRUE(qz::prog::Activate(qz::prog::SampleDocument()));
    qz::prog::MenuEntry fileBar;
    ASSERT_TRUE(qz::prog::FindMenuEntry("&Tools|File Bar", &fileBar));
    if (!fileBar.checked)
        qz::prog::Choose(fileBar.id);
    LONG first = 0;
    ASSERT_EQ(g_pRecorder->GetLineCount(&first), S_OK);
    g_pRecorder->SetRecordingState(1);
    qz::prog::Choose(fileBar.id);
    qz::prog::Choose(fileBar.id);
    g_pRecorder->SetRecordingState(0);
    EXPECT_EQ(qz::prog::RecordedSince(first),
              (std::vector<std::string>{"\tToolbars(\"File Bar\").Visible = False \n",
                                        "\tToolbars(\"File Bar\").Visible = True \n"}));

    qz::prog::Choose(ID_HIDE_ALL);
    qz::prog::MenuEntry entry;
    for (const char* path : {"&Tools|File Bar", "&Tools|View Settings", "&Tools|Status Bar"}) {
        ASSERT_TRUE(qz::prog::FindMenuEntry(path, &entry)) << path;
        EXPECT_FALSE(entry.enabled) << path << " while the bars are hidden";
    }
    ASSERT_TRUE(qz::prog::FindMenuEntry("&Tools|&Hide All\tF12", &entry));
    EXPECT_TRUE(entry.checked);
    for (const qz::prog::BarButton& button : qz::prog::BarButtons())
        EXPECT_FALSE(::IsWindowVisible(button.barWindow)) << button.bar;

    qz::prog::Choose(ID_HIDE_ALL);
    ASSERT_TRUE(qz::prog::FindMenuEntry("&Tools|File Bar", &entry));
    EXPECT_TRUE(entry.enabled);
    EXPECT_TRUE(entry.checked) << "the layout's bars are back";
    ASSERT_TRUE(qz::prog::FindMenuEntry("&Tools|Status Bar", &entry));
    EXPECT_TRUE(entry.enabled);
    EXPECT_TRUE(entry.checked);
}

} // namespace
