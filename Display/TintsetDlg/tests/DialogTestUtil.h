#pragma once
// Shared by the dialog library's tests: COM on the test thread, message boxes answered and kept,
// objects by class identifier, a host window that hears the dialogs' notifications and answers the
// sent codes like a view, pumping, simulated clicks and keys, and pictures of windows.

#include "TintsetDlg/TintsetDlg.h"

#include "ComTest.h"
#include "UiTestUtil.h"

#include "com/comptr.h"
#include "com/objbase.h"
#include "com/olewindow.h"
#include "mfc/afxwin.h"
#include "win32/debug.h"
#include "win32/module.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tintsetdlg_test
{

using lw::uitest::PumpUntil;
using lw::uitest::Settled;
using lw::uitest::WhenShown;

// One notification as the host received it.
struct Notice {
    WPARAM value;
    LPARAM code;
};

// A top-level window that stands for the view: it keeps every notification of message kMessage
// and answers 101 (the coarse limits), 104 (the type's range) and 102 (stores the limits) as a
// view would; answers[code] overrides what a code answers.
class CHostWindow : public CWnd
{
  public:
    static constexpr UINT kMessage = WM_USER + 5;
    CHostWindow() { CreateEx(0, "Static", "Host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 700, 600), nullptr, 0); }
    ~CHostWindow() override
    {
        if (m_hWnd)
            DestroyWindow();
    }
    std::vector<Notice> notices;
    double limits[2] = {0.0, 4095.0};
    double range[2] = {0.0, 65535.0};
    bool answerLimits = true;
    std::function<LRESULT(WPARAM, LPARAM)> onNotice; // when set, answers instead

    std::vector<LPARAM> Codes() const
    {
        std::vector<LPARAM> codes;
        for (const Notice& n : notices)
            codes.push_back(n.code);
        return codes;
    }

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != kMessage)
            return CWnd::WindowProc(message, wParam, lParam);
        notices.push_back({wParam, lParam});
        if (onNotice)
            return onNotice(wParam, lParam);
        switch (lParam) {
        case 101:
            return answerLimits ? reinterpret_cast<LRESULT>(limits) : 0;
        case 102: {
            const double* pair = reinterpret_cast<const double*>(wParam);
            limits[0] = pair[0];
            limits[1] = pair[1];
            return 0;
        }
        case 104: {
            double* pair = reinterpret_cast<double*>(wParam);
            pair[0] = range[0];
            pair[1] = range[1];
            return 0;
        }
        default:
            return 0;
        }
    }
};

class DialogTest : public lw::test::ComTest
{
  protected:
    // A stretch collection of the server with n stretches.
    CComPtr<IChannelStretchCollection> Stretches(LONG n)
    {
        CComPtr<IChannelStretchCollection> c =
            Create<IChannelStretchCollection>(CLSID_ChannelStretchCollection);
        if (c)
            c->put_Count(n);
        return c;
    }
    static CComPtr<IChannelStretch> Stretch(IChannelStretchCollection* c, LONG i)
    {
        CComPtr<IChannelStretch> s;
        c->get_Item(i, &s);
        return s;
    }
};

// A click on a button as the user makes it: press and release in its middle.
inline void Click(HWND button)
{
    RECT r{};
    ::GetClientRect(button, &r);
    const LPARAM at = MAKELPARAM((r.right - r.left) / 2, (r.bottom - r.top) / 2);
    ::SendMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::SendMessageA(button, WM_LBUTTONUP, 0, at);
}

// Replaces an edit's text as typed keys would, then presses Enter in it.
inline void TypeAndEnter(HWND edit, const char* text)
{
    ::SetFocus(edit);
    ::SendMessageA(edit, EM_SETSEL, 0, -1);
    for (const char* p = text; *p; ++p)
        ::SendMessageA(edit, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(*p)), 1);
    ::SendMessageA(edit, WM_KEYDOWN, VK_RETURN, 1);
    ::SendMessageA(edit, WM_CHAR, '\r', 1);
    ::SendMessageA(edit, WM_KEYUP, VK_RETURN, 0xC0000001);
}

inline std::string WindowText(HWND window)
{
    char text[256] = {};
    ::GetWindowTextA(window, text, sizeof text);
    return text;
}

// Whether the window lies wholly inside its parent's client area.
inline bool InsideItsParent(HWND window)
{
    RECT r{}, client{};
    ::GetWindowRect(window, &r);
    HWND parent = ::GetParent(window);
    ::GetClientRect(parent, &client);
    ::MapWindowPoints(parent, nullptr, reinterpret_cast<POINT*>(&client), 2);
    return r.left >= client.left && r.top >= client.top && r.right <= client.right &&
           r.bottom <= client.bottom;
}

// Saves what the window shows as <QZ_UI_DUMP, else the build folder's "pictures">/<name>.png; the path.
inline std::string SavePicture(HWND window, const char* name)
{
    const std::string path = lw::uitest::PicturePath(name);
    if (!lw::uitest::SaveWindowPicture(window, path))
        return std::string();
    std::printf("picture: %s\n", path.c_str());
    return path;
}

// A scheme's control as a view's colour page makes and feeds it.
struct SchemeControl {
    CComPtr<IDispatch> dispatch;
    CComPtr<ITintsetPage> page;
    CWnd* window = nullptr; // the dialog's window object
};
inline SchemeControl HostSchemeControl(IColorScheme* scheme, HWND parent, LONG viewIndex, LONG channels,
                                       IChannelStretchCollection* stretches, IColorSchemeCollection* schemes,
                                       HWND notify, UINT message, BOOL integerData = TRUE)
{
    SchemeControl c;
    EXPECT_EQ(S_OK, scheme->CreateControl(reinterpret_cast<LONG_PTR>(parent), &c.dispatch));
    if (!c.dispatch ||
        FAILED(c.dispatch->QueryInterface(IID_ITintsetPage, reinterpret_cast<void**>(&c.page))))
        return c;
    EXPECT_EQ(S_OK, c.page->SetViewInfo(viewIndex, channels, integerData ? -1 : 0));
    c.page->SetChannelStretches(stretches);
    if (schemes)
        c.page->SetColorSchemes(schemes);
    c.page->SetCallback(notify, message);
    c.page->OnUpdateData();
    HWND window = nullptr;
    CComPtr<IOleWindow> ole;
    c.dispatch->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&ole));
    if (ole)
        ole->GetWindow(&window);
    c.window = CWnd::FromHandlePermanent(window);
    if (c.window)
        c.window->ShowWindow(SW_SHOW); // as the hosting page does
    return c;
}

} // namespace tintsetdlg_test
