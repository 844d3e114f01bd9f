// COM on the main thread for the documents' metadata and colour-scheme objects.
#include "com/objbase.h"

#include <gtest/gtest.h>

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
