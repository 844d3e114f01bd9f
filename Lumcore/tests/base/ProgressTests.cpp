// The progress object: its window, bar and text, its class, and its lifetime by references.

#include "ProgressWnd.h"

#include "../../res/resource.h"
#include "com/comptr.h"
#include "com/objbase.h"
#include "mfc/commctrl.h"
#include "mfc/qt_bridge.h"
#include "mfc/winuser.h"
#include "win32/thread.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{

// Exercises the progress object from outside, as a COM client would, and once through its window
// class directly. The object is created from its ProgID, its window is then found among the
// windows of this thread, and the bar and text are read back through window messages. The rest is
// about lifetime: the last reference closes the window, while a window destroyed first leaves the
// object working until its own last release.
std::string TextOf(HWND hwnd)
{
    char text[128] = "";
    ::GetWindowTextA(hwnd, text, sizeof text);
    return text;
}

// Uses EXPECT because ASSERT needs a function that returns void; after a failure the caller gets a
// null pointer.
CComPtr<IProgress> NewProgress()
{
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(u"Varnok.QzK7.Progress", &clsid), S_OK);
    CComPtr<IProgress> progress;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IProgress,
                               reinterpret_cast<void**>(&progress)),
              S_OK);
    return progress;
}

// Searches by title and bar control and does not use the argument to choose, so only one progress
// window may be open on this thread.
HWND WindowOf(IProgress* progress)
{
    // The progress part belongs to the window object that made it.
    HWND found = nullptr;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND hwnd, LPARAM out) -> BOOL {
            if (TextOf(hwnd) == "Work in Progress" && ::GetDlgItem(hwnd, IDC_PROGRESS_BAR)) {
                *reinterpret_cast<HWND*>(out) = hwnd;
                // FALSE ends the enumeration at the first match.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    (void)progress;
    return found;
}

TEST(Progress, TheBarAndTextShowThePercentage)
{
    CComPtr<IProgress> progress = NewProgress();
    ASSERT_TRUE(progress);
    HWND window = WindowOf(progress);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(::IsWindowVisible(window));
    HWND bar = ::GetDlgItem(window, IDC_PROGRESS_BAR);
    HWND text = ::GetDlgItem(window, IDC_PROGRESS_TEXT);
    EXPECT_EQ(TextOf(text), "") << "no percentage yet, and not the template's placeholder";
    struct Case {
        LONG percent;
        LRESULT bar;
        const char* text;
    } cases[] = {{42, 42, "42 %"}, {150, 100, "150 %"}, {-5, 0, "-5 %"}};
    // The bar stops at its ends while the text shows the number as given: 150 puts the bar at 100
    // and the text at "150 %".
    for (const Case& c : cases) {
        EXPECT_EQ(progress->SetPercent(c.percent), S_OK);
        EXPECT_EQ(::SendMessageA(bar, PBM_GETPOS, 0, 0), c.bar) << c.percent;
        EXPECT_EQ(TextOf(text), c.text);
    }
    // The last case left -5, so an ordinary value is set before the picture is taken.
    progress->SetPercent(42);
    if (const char* dump = std::getenv("QZ_UI_DUMP")) {
        QDir().mkpath(dump);
        if (QWidget* widget = lw::WidgetOfWindow(window))
            widget->grab().toImage().save(QString::fromUtf8(dump) + "/progress.png");
    }

    // A dispatch part without members.
    CComPtr<IDispatch> disp;
    ASSERT_EQ(progress->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&disp)), S_OK);
    UINT count = 1;
    EXPECT_EQ(disp->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 0u);

    // The window stays while a second reference does; the last release closes it.
    disp.Release();
    // The copy adds a reference, so the release that follows is not the last one.
    CComPtr<IProgress> second = progress;
    progress.Release();
    EXPECT_TRUE(::IsWindow(window));
    second.Release();
    EXPECT_FALSE(::IsWindow(window));
}

TEST(Progress, AWindowThatWentFirstLeavesTheObjectUsable)
{
    CProgressWnd* made = new CProgressWnd("saving file a.ids");
    ASSERT_TRUE(made->m_hWnd);
    EXPECT_EQ(TextOf(made->m_hWnd), "saving file a.ids");
    IProgress* progress = made->GetProgress();
    // The test's own reference, taken before the creator's is given up, keeps the object alive
    // past its window.
    progress->AddRef();
    made->ExternalRelease();
    made->DestroyWindow();
    // Only the main window's refresh is left to do; the last release frees the object.
    EXPECT_EQ(progress->SetPercent(10), S_OK);
    // A count of 0 shows that neither the creator nor the window still held a reference.
    EXPECT_EQ(progress->Release(), 0u);

    CComPtr<IProgress> outer = NewProgress();
    CComPtr<IUnknown> inner;
    // COM lets an aggregating caller ask only for IUnknown, so the refusal here is about the outer
    // object and not the interface.
    EXPECT_EQ(CoCreateInstance(CLSID_QzK7Progress, outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&inner)),
              CLASS_E_NOAGGREGATION);
}

} // namespace
