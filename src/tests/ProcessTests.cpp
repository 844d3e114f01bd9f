// The process's preparation: the resource language folder and the processor affinity.

#include "LumwiseApp.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace
{

TEST(LanguageFolder, TheLanguageThen1033ThenTheProgramFolder)
{
    lw::test::TempDir dir;
    const std::string program = dir.path();
    // Neither language folder exists yet, so the program folder itself is the answer. The same
    // call is repeated as folders are added, so the result has to follow the disk each time.
    EXPECT_EQ(std::string(LanguageFolder(program.c_str(), 1031)), program);
    std::filesystem::create_directories(dir.file("1033"));
    EXPECT_EQ(std::string(LanguageFolder(program.c_str(), 1031)), dir.file("1033"));
    std::filesystem::create_directories(dir.file("1031"));
    EXPECT_EQ(std::string(LanguageFolder(program.c_str(), 1031)), dir.file("1031"));
    // A trailing slash must not end up doubled in the result.
    EXPECT_EQ(std::string(LanguageFolder((program + "/").c_str(), 1031)), dir.file("1031"));
}

TEST(ProcessorAffinity, TakesTheFirstAllowedProcessors)
{
    cpu_set_t before;
    CPU_ZERO(&before);
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    // The 1 reports success and is no count: the call with all processors allowed again expects it
    // too.
    ASSERT_EQ(SetProcessorAffinity(1), 1);
    cpu_set_t now;
    CPU_ZERO(&now);
    ASSERT_EQ(sched_getaffinity(0, sizeof now, &now), 0);
    EXPECT_EQ(CPU_COUNT(&now), 1);
    // Only processors the process may use count: more than those gives all of them.
    ASSERT_EQ(SetProcessorAffinity(4096), 1);
    ASSERT_EQ(sched_getaffinity(0, sizeof now, &now), 0);
    EXPECT_EQ(CPU_COUNT(&now), 1);
    // With the first mask back, the request can reach beyond the single processor left above.
    sched_setaffinity(0, sizeof before, &before);
    ASSERT_EQ(SetProcessorAffinity(4096), 1);
    ASSERT_EQ(sched_getaffinity(0, sizeof now, &now), 0);
    // At most 32 are taken: 8 allowed processors give 8, 64 give 32.
    EXPECT_EQ(CPU_COUNT(&now), std::min(CPU_COUNT(&before), 32));
    // The mask outlives the test, so the original is put back for those that follow.
    sched_setaffinity(0, sizeof before, &before);
}

} // namespace

namespace
{

TEST(RelatedDocument, TheNamedFileElseTheTransmittedLightNameBesideTheOpenedFile)
{
    lw::test::TempDir dir;
    const std::string opened = dir.file("cells.ids");
    // Only this file is created; the opened one is needed just for its folder and name.
    std::ofstream(dir.file("light.ids")) << "x";
    EXPECT_EQ(std::string(RelatedDocumentPath(opened.c_str(), "light.ids")), dir.file("light.ids"));
    EXPECT_EQ(std::string(RelatedDocumentPath(opened.c_str(), dir.file("light.ids").c_str())),
              dir.file("light.ids"));
    // The fallback puts "_TD" before the extension, or at the end without one, and is returned
    // though no such file exists.
    EXPECT_EQ(std::string(RelatedDocumentPath(opened.c_str(), "gone.ids")), dir.file("cells_TD.ids"));
    EXPECT_EQ(std::string(RelatedDocumentPath(dir.file("plain").c_str(), "gone.ids")), dir.file("plain_TD"));
}

} // namespace
