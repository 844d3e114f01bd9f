// Every bar of the Tools menu shown at once in the running program (the program's close after the
// tests then ends a run with every bar shown).

#include "Program.h"

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "MainFrm.h"

#include "mfc/afxext.h"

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

} // namespace
