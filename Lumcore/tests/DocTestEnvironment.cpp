// COM on the main thread for the documents' metadata objects, for the whole test program, and no
// options sheet on TIFF saves unless a test asks for it; the run-time class of the quiet view.

#include "DocTestUtil.h"
#include "SaveFormat.h"

#include "win32/appprofile.h"
#include "win32/message.h"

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

// Every test starts without the options sheet of TIFF saves, whatever the tests before it left in
// the profile (a sheet nobody answers would wait for ever), with the save question asked, and with
// no quit pending on the thread (a test that destroys the application's main window posts one, and
// the next dialog's loop would end at once).
class NoTiffSheet : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo&) override
    {
        lw::TheAppProfile().WriteProfileInt("Tiff", "ShowDialog", 0);
        CSaveAll::m_bSaveNone = FALSE;
        MSG quit;
        while (::PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }
};

[[maybe_unused]] const bool g_noTiffSheet = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new NoTiffSheet);
    return true;
}();

} // namespace

namespace lw::test
{
IMPLEMENT_DYNCREATE(CQuietView, CView)
} // namespace lw::test
