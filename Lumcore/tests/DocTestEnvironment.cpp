// COM on the main thread for the documents' metadata objects, for the whole test program.

#include "DocTestUtil.h"

namespace
{

class ComEnvironment : public ::testing::Environment
{
  public:
    void SetUp() override { ::CoInitialize(nullptr); }
    void TearDown() override { ::CoUninitialize(); }
};

[[maybe_unused]] ::testing::Environment* const g_com =
    ::testing::AddGlobalTestEnvironment(new ComEnvironment);

} // namespace
