// Script wait objects: a set event returns at once, a worker's SetEvent closes the open dialog, a
// time-out and a second wait fail, the silent wait and the counterpart object.

#include "DocTestUtil.h"

#include "WaitObjects.h"

#include "UiTestUtil.h"

#include "com/hresult.h"
#include "mfc/CWinApp.h"
#include "mfc/winuser.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <thread>

namespace
{

TEST(WaitForEvent, ASetEventReturnsAtOnceAndAWorkerClosesTheDialog)
{
    CWinApp app("QzWait");
    CVbaWaitForEvent event("Waiting for the spot thread to process the new data");
    EXPECT_EQ(event.Wait(), 0) << "signalled from construction: no dialog";
    event.ResetEvent();
    EXPECT_EQ(event.WaitSilent(0), E_POINTER);
    std::thread worker;
    long second = 1;
    lw::uitest::WhenShown("Waiting for the spot thread to process the new data", [&](HWND dialog) {
        lw::uitest::SaveWindowPicture(dialog, lw::uitest::PicturePath("wait_dialog"));
        second = event.Wait();
        worker = std::thread([&] { event.SetEvent(); });
    });
    EXPECT_EQ(event.Wait(), 0);
    worker.join();
    EXPECT_EQ(second, E_ABORT) << "a second wait while the dialog is open";
    EXPECT_EQ(event.WaitSilent(0), 0);
}

TEST(WaitForEvent, TheTimeOutAndCancelFail)
{
    CWinApp app("QzWait");
    CVbaWaitForEvent timed("Timed wait", 50);
    timed.ResetEvent();
    EXPECT_EQ(timed.Wait(), E_FAIL);
    CVbaWaitForEvent cancelled("Cancelled wait");
    cancelled.ResetEvent();
    lw::uitest::WhenShown("Cancelled wait",
                          [](HWND dialog) { ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0); });
    EXPECT_EQ(cancelled.Wait(), E_FAIL);
}

TEST(WaitForNotEvent, IsSetAfterResetUntilTheNextSet)
{
    CVbaWaitForNotEvent event;
    EXPECT_EQ(event.IsSet(), 0);
    EXPECT_EQ(event.WaitFor(0), 0);
    event.ResetEvent();
    EXPECT_EQ(event.IsSet(), 1);
    EXPECT_EQ(event.WaitFor(0), 1);
    event.SetEvent();
    EXPECT_EQ(event.IsSet(), 0);
    EXPECT_EQ(event.WaitFor(0), 0);
}

// The counterpart's dialog waits for its inner event, which is signalled from construction and by
// ResetEvent: a fresh object returns at once, and after SetEvent a worker's ResetEvent ends the
// wait.
TEST(WaitForNotEvent, WaitsForTheInnerEventWhateverItsOwnState)
{
    CWinApp app("QzWait");
    // A dialog shown by mistake would end with the time-out's failure.
    CVbaWaitForNotEvent fresh("Fresh wait", 10000);
    EXPECT_EQ(fresh.Wait(), 0) << "the inner event is signalled from construction";
    EXPECT_EQ(fresh.IsSet(), 0);
    CVbaWaitForNotEvent event("Waiting for the reset");
    event.SetEvent();
    std::thread worker;
    lw::uitest::WhenShown("Waiting for the reset",
                          [&](HWND) { worker = std::thread([&] { event.ResetEvent(); }); });
    EXPECT_EQ(event.Wait(), 0);
    ASSERT_TRUE(worker.joinable());
    worker.join();
    EXPECT_EQ(event.IsSet(), 1);
}

} // namespace
