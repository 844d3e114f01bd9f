// Exceptions that escape a window procedure: one report in "error.ini" and one message box per
// exception, the window's title unchanged, and the loop goes on.

#include "ErrorLog.h"

#include "TempDir.h"

#include "mfc/CWnd.h"
#include "mfc/appservices.h"
#include "mfc/winuser.h"

#include "PumpUntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

// Posts messages to a window whose handler throws, and checks that each exception gives one report
// and one message box while later messages still arrive. The window throws on one message and
// counts the other; posting them in turn shows that the loop survived each throw. The report
// folder, the dispatch handler and the message box handler are shared by the process, so the test
// puts them back. The expected 0x405 is this constant, WM_USER (0x400) + 5.
constexpr UINT kThrow = WM_USER + 5;
constexpr UINT kCount = WM_USER + 6;

class CThrowingWnd : public CWnd
{
  public:
    int counted = 0;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == kThrow)
            throw std::runtime_error("broken handler");
        if (message == kCount)
            ++counted;
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

struct Boxes {
    std::vector<std::string> texts, captions;
    Boxes() { lw::SetMessageBoxHandler(&Boxes::Handle, this); }
    ~Boxes() { lw::SetMessageBoxHandler(nullptr, nullptr); }
    static int Handle(HWND, const char* text, const char* caption, UINT, void* self)
    {
        static_cast<Boxes*>(self)->texts.push_back(text);
        static_cast<Boxes*>(self)->captions.push_back(caption);
        return IDOK;
    }
};

using lw::uitest::PumpUntil;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(DispatchErrors, AnExceptionInAHandlerIsLoggedShownAndTheLoopGoesOn)
{
    lw::test::TempDir dir;
    qz::SetErrorReportFolder(dir.path().c_str());
    const lw::ui::DispatchExceptionHandler saved =
        lw::ui::SetDispatchExceptionHandler(&qz::OnDispatchException);
    Boxes boxes;
    CThrowingWnd window;
    // The percent sign in the title has to come out unchanged, so the title must be put into the
    // report as plain text and never read as a format.
    ASSERT_TRUE(window.CreateEx(0, nullptr, "50% done", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));

    // Posted, so the exception is thrown while the loop dispatches, not in a direct call from the
    // test. The -2 shows that lParam is reported with its sign.
    window.PostMessage(kThrow, 7, -2);
    window.PostMessage(kCount, 0, 0);
    window.PostMessage(kThrow, 8, 9);
    window.PostMessage(kCount, 0, 0);
    // The count reaches 2 only after both throws, as posted messages keep their order.
    PumpUntil([&] { return window.counted == 2; });

    EXPECT_EQ(window.counted, 2);
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_EQ(boxes.captions[0], "Error in Qz-K7");
    char handle[32];
    std::snprintf(handle, sizeof handle, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window.m_hWnd)));
    const std::string first =
        std::string("An error has occurred while dispatching message 0x405 to window ") + handle +
        " (50% done) with parameters 7,-2\n. Please save your images and restart the "
        "application.";
    EXPECT_EQ(boxes.texts[0], first);
    const std::string second =
        std::string("An error has occurred while dispatching message 0x405 to window ") + handle +
        " (50% done) with parameters 8,9\n. Please save your images and restart the "
        "application.";
    // Reports are appended in order, each ended by a line break; the second does not replace the
    // first.
    EXPECT_EQ(ReadAll(dir.file("error.ini")), first + "\n" + second + "\n");

    window.DestroyWindow();
    // The handler that was installed before the test is put back for those that follow.
    lw::ui::SetDispatchExceptionHandler(saved);
    qz::SetErrorReportFolder("");
}

TEST(DispatchErrors, AFolderThatTakesNoFileWritesNothing)
{
    // The folder does not exist, so the file cannot be opened; the failure is told by the result,
    // not by an exception.
    EXPECT_FALSE(qz::AppendErrorReport("/nonexistent/folder", "text"));
}

} // namespace
