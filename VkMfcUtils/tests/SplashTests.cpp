// The splash window and the start-up log.

#include "PumpUntil.h"
#include "TempDir.h"
#include "VkPath.h"
#include "VkRecorder.h"
#include "VkSplash.h"

#include "gdi/dib.h"
#include "gdi/draw.h"
#include "gdi/windowdc.h"
#include "mfc/CWinApp.h"
#include "win32/debug.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

namespace
{

using lw::uitest::PumpUntil;

// Whether the row of the status line shows white text.
bool StatusLineShowsText(HWND splash, int top, int bottom)
{
    // Looks for white pixels in columns 10 to 119 of the rows given. Both loop conditions test
    // white, so the first hit ends the whole scan and a later pixel can't overwrite the result.
    HDC dc = GetDC(splash);
    bool white = false;
    for (int y = top; y < bottom && !white; ++y) {
        for (int x = 10; x < 120 && !white; ++x)
            white = GetPixel(dc, x, y) == RGB(255, 255, 255);
    }
    ReleaseDC(splash, dc);
    return white;
}

// Filled by RecordBox. The count is kept beside the texts because a second box would overwrite the
// first one's text and caption.
struct Box {
    int count = 0;
    std::string text, caption;
};

// Takes the place of the message box. ctx is the Box handed to SetMessageBoxHandler, and IDOK
// answers at once, so the test does not wait for a user.
int RecordBox(HWND, const char* text, const char* caption, UINT, void* ctx)
{
    auto* box = static_cast<Box*>(ctx);
    ++box->count;
    box->text = text;
    box->caption = caption;
    return IDOK;
}

} // namespace

TEST(Splash, NothingStartsWithoutShowOrWhenDisabled)
{
    // With the show argument FALSE no window is made, although a version and a title are given.
    SplashInit(nullptr, FALSE, nullptr, "v", "t");
    EXPECT_EQ(SplashGetTopWnd(), nullptr);
    SplashEnable(FALSE);
    EXPECT_FALSE(SplashIsEnabled());
    // Here showing is asked for, but the disabled state wins.
    SplashInit(nullptr, TRUE, nullptr, nullptr, nullptr);
    EXPECT_FALSE(SplashIsVisible());
    EXPECT_FALSE(SplashGetKeydown());
    // The enabled state outlives this test, and the tests below need it on to get a splash.
    SplashEnable(TRUE);
    // With neither window nor log open, setting a text and ticking must simply return.
    SplashSetText("no splash, no log");
    SplashTick(1);

    Box box;
    // The folder does not exist, so opening the log fails and reports through the message box. The
    // handler is put back before the checks.
    auto old = lw::SetMessageBoxHandler(&RecordBox, &box);
    SplashOpenLogFile("/nonexistent-qz-folder/start.log");
    lw::SetMessageBoxHandler(old, nullptr);
    EXPECT_EQ(box.count, 1);
    EXPECT_EQ(box.text, "error creating log file /nonexistent-qz-folder/start.log");
    EXPECT_EQ(box.caption, "Log");
    EXPECT_EQ(CSplash::m_pFile, nullptr);
}

TEST(Splash, TextsFromAWorkerThreadShowInTheWindow)
{
    // A bitmap beside the program, named with another extension.
    std::string base = "qz-splash-test-" + std::to_string(getpid());
    // The process id in the name keeps test programs running at the same time from sharing one
    // bitmap.
    CString bmpPath = GetModuleFilePath(nullptr) + (base + ".bmp").c_str();
    HDIB dib = CreateDIB(200, 100, 24);
    ASSERT_EQ(SaveDIB(dib, bmpPath), 0);
    DestroyDIB(dib);

    // The splash becomes the main window just when there was none, so the checks on g_hMainWnd
    // depend on what was set before.
    HWND before = g_hMainWnd;
    SplashInit((base + ".png").c_str(), TRUE, nullptr, "Version 3.80 Silver", "Workbench");
    ::unlink(bmpPath);
    HWND splash = SplashGetTopWnd();
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(SplashIsVisible());
    if (!before) {
        EXPECT_EQ(g_hMainWnd, splash);
    }
    char caption[32];
    GetWindowTextA(splash, caption, sizeof caption);
    EXPECT_STREQ(caption, "Workbench");
    RECT client;
    // The window reaches its size while messages are pumped. The bitmap is 100 high, so a client
    // area taller than that has room for the status line below it.
    ASSERT_TRUE(PumpUntil([&] {
        GetClientRect(splash, &client);
        return client.bottom > 100;
    }));
    EXPECT_EQ(client.right, 200);
    EXPECT_STREQ(CSplash::text, "initializing ...");

    // Joining at once means the text is already stored when the next line reads it. Drawing it is
    // left to this thread, hence the pumping afterwards.
    std::thread([] { SplashSetText("loading plug-ins"); }).join();
    EXPECT_STREQ(CSplash::text, "loading plug-ins");
    // Rows from 100 down lie below the bitmap, so white found there comes from the status line.
    EXPECT_TRUE(PumpUntil([&] { return StatusLineShowsText(splash, 100, client.bottom); }));

    // A text of 300 characters is cut to 255.
    std::string longText(300, 'x');
    SplashSetText(longText.c_str());
    EXPECT_EQ(std::strlen(CSplash::text), 255u);
    // Two ticks on 253 characters end at 254, not 255: a tick may lengthen the text, but it stops
    // there.
    SplashSetText(std::string(253, 'y').c_str());
    SplashTick(1);
    SplashTick(1);
    EXPECT_EQ(std::strlen(CSplash::text), 254u);

    EXPECT_FALSE(SplashGetKeydown());
    SendMessageA(splash, WM_KEYDOWN, VK_SPACE, 0);
    // Reading the key state also resets it, so one key press answers TRUE once and FALSE on the
    // next call.
    EXPECT_TRUE(SplashGetKeydown());
    EXPECT_FALSE(SplashGetKeydown());

    // A second start changes the bitmap of the splash there is: a missing one falls back to the
    // program folder's "Viewer.bmp" (the build draws one there), else to none (640 wide).
    LONG fallbackWidth = 640;
    // Works out the expected width from the bitmap the splash would fall back to, so the test
    // holds with or without that file.
    if (HDIB fallback = DIBLoad(GetModuleFilePath(nullptr) + "Viewer.bmp")) {
        if (BITMAPINFO* info = DIBLock(fallback)) {
            fallbackWidth = static_cast<LONG>(DIBWidth(info));
            DIBUnlock(fallback);
        }
        DestroyDIB(fallback);
    }
    SplashInit("no-such-splash", TRUE, nullptr, nullptr, nullptr);
    EXPECT_EQ(SplashGetTopWnd(), splash);
    EXPECT_TRUE(PumpUntil([&] {
        GetClientRect(splash, &client);
        return client.right == fallbackWidth;
    }));

    SplashDestroy();
    EXPECT_FALSE(IsWindow(splash));
    EXPECT_EQ(SplashGetTopWnd(), nullptr);
    EXPECT_FALSE(SplashIsVisible());
    // The main window is given up again if the splash had taken that place.
    if (!before) {
        EXPECT_EQ(g_hMainWnd, nullptr);
    }
}

TEST(Splash, TheLogStartsWithItsTimeAndListsTheTextsInOrder)
{
    lw::test::TempDir dir;
    std::string log = dir.file("start.log");
    CWinApp app("QzSplashLog");
    app.SetRegistryKey("Varnok");
    // SplashInit is given no path; it finds the log file's name in this profile entry of the
    // current application.
    ASSERT_TRUE(app.WriteProfileString("Service", "LogFile", log.c_str()));

    // The log takes the standard output; the test gives it back afterwards.
    std::fflush(stdout);
    // Keeps a second descriptor of the real output. The flush before it stops text already
    // buffered from ending up in the log.
    int saved = ::dup(STDOUT_FILENO);
    SplashInit(nullptr, TRUE, nullptr, "Version", "Workbench");
    // Remembered here and checked after the output is restored, so that a failure message goes to
    // the console and not into the log.
    bool opened = CSplash::m_pFile != nullptr;
    std::thread([] { SplashSetText("reading the configuration"); }).join();
    SplashSetText("loading plug-ins");
    std::printf("a line of the program\n");
    SplashDestroy();
    // Must come before the descriptor is switched back, or the buffered lines would go to the
    // console and be absent from the log.
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    // The member is static. The first test expects it to be null after a failed open, whatever
    // order the tests run in.
    CSplash::m_pFile = nullptr;

    EXPECT_TRUE(opened);
    std::istringstream lines(lw::test::ReadFile(log));
    std::string first, second, third, fourth;
    std::getline(lines, first);
    std::getline(lines, second);
    std::getline(lines, third);
    std::getline(lines, fourth);
    // Matches a line such as "log started on Mon Jan  5 09:08:07 2026", where a one-digit day is
    // padded with a blank.
    EXPECT_TRUE(
        std::regex_match(first, std::regex(R"(log started on \w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4})")))
        << first;
    EXPECT_EQ(second, "reading the configuration");
    EXPECT_EQ(third, "loading plug-ins");
    EXPECT_EQ(fourth, "a line of the program");
}
