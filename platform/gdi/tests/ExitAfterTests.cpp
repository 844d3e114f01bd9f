// The shared test main's application object is destroyed by an exit handler after main has
// returned, which crashes inside Qt. Until the test support ends it before main returns, this
// program leaves right after the results are printed, with gtest's own verdict as exit status.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

// The system's font configuration library keeps caches for the life of the process.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}
#endif

namespace {

class ExitAfterTests : public ::testing::EmptyTestEventListener {
    void OnTestProgramEnd(const ::testing::UnitTest& unit) override
    {
        std::fflush(stdout);
        std::fflush(stderr);
#if defined(__SANITIZE_ADDRESS__)
        __lsan_do_leak_check(); // exit handlers, which would run it, are left out
#endif
        std::_Exit(unit.Passed() ? 0 : 1);
    }
};

// Appended when the first test starts, so that it runs after every listener gtest installs.
class Install : public ::testing::Environment {
    void SetUp() override { ::testing::UnitTest::GetInstance()->listeners().Append(new ExitAfterTests); }
};

const auto* const g_install = ::testing::AddGlobalTestEnvironment(new Install);

} // namespace
