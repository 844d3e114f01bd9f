// COM on the main thread for the documents' metadata objects, for the whole test program, and no
// options sheet on TIFF saves unless a test asks for it; the run-time class of the quiet view.

#include "DocTestUtil.h"

#include "win32/appprofile.h"

namespace
{

class ComEnvironment : public ::testing::Environment
{
  public:
    void SetUp() override
    {
        ::CoInitialize(nullptr);
        lw::TheAppProfile().WriteProfileInt("Tiff", "ShowDialog", 0);
    }
    void TearDown() override { ::CoUninitialize(); }
};

[[maybe_unused]] ::testing::Environment* const g_com =
    ::testing::AddGlobalTestEnvironment(new ComEnvironment);

} // namespace

namespace lw::test
{
IMPLEMENT_DYNCREATE(CQuietView, CView)
} // namespace lw::test
