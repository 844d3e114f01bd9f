/*
 * Runs the GoogleTest program with its registry, settings and temporary folders under one root.
 * The folders and environment variables come first, then the Qt application where built in, then
 * the tests; the root is removed when they end.
 */
#include "TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace
{

// Keeps the registry and every settings folder inside the test program's own root.
class IsolatedSettings : public ::testing::Environment
{
  public:
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(lw::test::TestRoot(), ec);
    }
};

} // namespace

#ifdef QZ_TEST_WITH_QT
namespace lw::test
{
void StartApplication(int& argc, char** argv);
void StopApplication();
} // namespace lw::test
#endif

int main(int argc, char** argv)
{
    // Comes before TMPDIR is set below: the root is made under the caller's temporary folder and
    // then stays fixed.
    const std::string& root = lw::test::TestRoot();
    for (const char* sub : {"registry", "config", "data", "cache", "tmp"})
        std::filesystem::create_directories(root + "/" + sub);
    setenv("QZ_REGISTRY_DIR", (root + "/registry").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    setenv("TMPDIR", (root + "/tmp").c_str(), 1);
    // The 0 keeps a platform the caller already set.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
#ifdef QZ_TEST_WITH_QT
    lw::test::StartApplication(argc, argv);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new IsolatedSettings);
    int result = RUN_ALL_TESTS();
#ifdef QZ_TEST_WITH_QT
    lw::test::StopApplication();
#endif
    return result;
}
