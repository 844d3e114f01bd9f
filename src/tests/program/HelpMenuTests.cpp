// The Help menu of the running program: an entry whose page is not installed is greyed instead of
// answering with an error box.

#include "Program.h"

#include <gtest/gtest.h>

namespace
{

TEST(HelpMenu, EntriesWithoutTheirPagesAreGreyed)
{
    // The build's program folder holds no help pages and no release notes.
    for (const char* path : {"Help|Help Topics", "Help|Macro Reference"}) {
        qz::prog::MenuEntry entry;
        ASSERT_TRUE(qz::prog::FindMenuEntry(path, &entry)) << path;
        EXPECT_FALSE(entry.enabled) << path;
    }
}

} // namespace
