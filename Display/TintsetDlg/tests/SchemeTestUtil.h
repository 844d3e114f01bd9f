#pragma once
// What the scheme choosers' and the property page's tests share: COM and message boxes for a test,
// a host window, a notification window that keeps what it hears, a collection with the four scheme
// kinds, a recorder, pumping, modal runs driven from inside their loop, and pictures.

#include "TintsetDlg/TintsetDlg.h"

#include "UiTestUtil.h"
#include "VkRecorder.h"
#include "com/combstr.h"
#include "com/comptr.h"
#include "com/objbase.h"
#include "com/olewindow.h"
#include "mfc/CWnd.h"
#include "mfc/appservices.h"
#include "mfc/winuser.h"
#include "win32/debug.h"
#include "win32/format.h"
#include "win32/module.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace scheme_test
{

// Set while the tests pump: what arrives then was posted, what arrives outside was sent.
inline bool g_pumping = false;

// Runs the GUI thread's events until condition holds (false after limitMs); what the notification
// window hears meanwhile was posted.
inline bool PumpPostedUntil(const std::function<bool()>& condition, int limitMs = 20000)
{
    g_pumping = true;
    const bool held = lw::uitest::PumpUntil(condition, limitMs);
    g_pumping = false;
    return held;
}

// Runs what the GUI thread's queue holds, and what that posts in turn.
inline void Pump()
{
    PumpPostedUntil(lw::uitest::Settled());
}

// A top-level window for the dialogs to live in.
struct Host {
    CWnd wnd;
    Host(int width = 480, int height = 520)
    {
        EXPECT_TRUE(
            wnd.CreateEx(0, nullptr, "Host", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr));
    }
    ~Host()
    {
        if (wnd.m_hWnd)
            wnd.DestroyWindow();
    }
    HWND hwnd() const { return wnd.m_hWnd; }
};

// The view's side of the notifications: every (value, code) it hears, and the answers it gives
// to sent codes.
class CNotifyWnd : public CWnd
{
  public:
    static constexpr UINT kMessage = WM_USER + 5;   // a view's own document
    static constexpr UINT kTDMessage = WM_USER + 8; // its transmitted-light document
    struct Heard {
        LONG_PTR value;
        LPARAM code;
        bool sent;
    };
    std::vector<Heard> heard;
    std::map<LPARAM, LRESULT> answers;

    CNotifyWnd() { EXPECT_TRUE(CreateEx(0, nullptr, "notify", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr)); }
    ~CNotifyWnd() override
    {
        if (m_hWnd)
            DestroyWindow();
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == kMessage || message == kTDMessage) {
            heard.push_back({static_cast<LONG_PTR>(wParam), lParam, !g_pumping});
            const auto answer = answers.find(lParam);
            return answer == answers.end() ? 0 : answer->second;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    // The codes heard, in order.
    std::vector<LPARAM> Codes() const
    {
        std::vector<LPARAM> codes;
        for (const Heard& h : heard)
            codes.push_back(h.code);
        return codes;
    }
    const Heard* Find(LPARAM code) const
    {
        for (const Heard& h : heard)
            if (h.code == code)
                return &h;
        return nullptr;
    }
};

// A recorder made the global one for a scope; recording unless told otherwise.
struct Recorder {
    explicit Recorder(bool recording = true)
    {
        CComPtr<IRecorder> recorder;
        VkCreateRecorder(&recorder);
        g_pRecorder = recorder;
        if (g_pRecorder)
            g_pRecorder->SetRecordingState(recording ? 1 : 0);
    }
    ~Recorder() { g_pRecorder.Release(); }
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        LONG count = 0;
        g_pRecorder->GetLineCount(&count);
        for (LONG i = 0; i < count; ++i) {
            BSTR line = nullptr;
            g_pRecorder->GetLine(i, &line);
            lines.push_back(line ? lw::Utf16ToUtf8(line) : std::string());
            SysFreeString(line);
        }
        return lines;
    }
};

// Runs f on the window of the caption from inside the modal loop that shows it: a message posted
// to a helper window before the run reaches it there.
class CModalDriver : public CWnd
{
  public:
    static constexpr UINT kRun = WM_APP + 77;
    CModalDriver(std::string caption, std::function<void(HWND)> f)
        : m_caption(std::move(caption)), m_f(std::move(f))
    {
        EXPECT_TRUE(CreateEx(0, nullptr, "driver", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr));
        PostMessage(kRun);
    }
    ~CModalDriver() override
    {
        if (m_hWnd)
            DestroyWindow();
    }
    bool ran = false;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != kRun)
            return CWnd::WindowProc(message, wParam, lParam);
        HWND window = ::FindWindowA(nullptr, m_caption.c_str());
        if (!window && ++m_tries < 200) {
            PostMessage(kRun);
            return 0;
        }
        if (window) {
            ran = true;
            m_f(window);
        }
        return 0;
    }

  private:
    std::string m_caption;
    std::function<void(HWND)> m_f;
    int m_tries = 0;
};

// Presses a button of a dialog as a click does.
inline void Press(HWND dialog, int id)
{
    ::SendMessageA(::GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

// Replaces an edit's text key by key, then presses Enter in it.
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

// Chooses an entry of a drop-down list as the user's accepted choice arrives.
inline void Choose(HWND dialog, int id, int entry)
{
    HWND list = ::GetDlgItem(dialog, id);
    ::SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
    ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELENDOK), reinterpret_cast<LPARAM>(list));
}

inline std::string TextOf(HWND window)
{
    char text[512] = {};
    ::GetWindowTextA(window, text, sizeof text);
    return text;
}

inline std::vector<std::string> Entries(HWND list)
{
    std::vector<std::string> entries;
    const int n = static_cast<int>(::SendMessageA(list, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char text[256] = {};
        ::SendMessageA(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        entries.push_back(text);
    }
    return entries;
}

// Writes the window's picture to $QZ_UI_DUMP (else the build folder's "pictures") as name.png.
inline std::string SavePicture(HWND window, const char* name)
{
    const std::string path = lw::uitest::PicturePath(name);
    ::UpdateWindow(window);
    Pump();
    EXPECT_TRUE(lw::ui::SaveWindowPng(window, path.c_str())) << path;
    return path;
}

template <class I> CComPtr<I> Make(REFCLSID clsid)
{
    CComPtr<I> object;
    EXPECT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, QZ_UUIDOF(I),
                                     reinterpret_cast<void**>(&object)));
    return object;
}

// The four scheme kinds in the order LUT, multi-channel, true colour, weighted false colour.
inline CComPtr<IColorSchemeCollection> FourKinds(LONG channels = 3, LONG views = 2)
{
    CComPtr<IColorSchemeCollection> schemes = Make<IColorSchemeCollection>(CLSID_ColorSchemeCollection);
    schemes->put_ChannelCount(channels);
    schemes->put_ViewCount(views);
    for (const CLSID* clsid :
         {&CLSID_SingleColorScheme, &CLSID_MultiColorScheme, &CLSID_TrueColorScheme, &CLSID_WfcColorScheme}) {
        CComPtr<IColorScheme> scheme = Make<IColorScheme>(*clsid);
        schemes->AddItem(scheme);
    }
    return schemes;
}

inline std::string NameOf(IColorSchemeCollection* schemes, LONG index)
{
    CComPtr<IColorScheme> scheme;
    schemes->get_Item(index, &scheme);
    CComBSTR name;
    if (scheme)
        scheme->get_Name(&name);
    return name.m_str ? lw::Utf16ToUtf8(name.m_str) : std::string();
}

class SchemeTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        m_oldBox = lw::SetMessageBoxHandler(&SchemeTest::RecordBox, this);
    }
    void TearDown() override
    {
        Pump();
        lw::SetMessageBoxHandler(m_oldBox, nullptr);
        CoUninitialize();
    }
    std::vector<std::string> m_boxes;

  private:
    static int RecordBox(HWND, const char* text, const char* caption, UINT, void* context)
    {
        static_cast<SchemeTest*>(context)->m_boxes.push_back(std::string(caption) + ": " + text);
        return IDOK;
    }
    lw::MessageBoxHandler m_oldBox = nullptr;
};

} // namespace scheme_test
