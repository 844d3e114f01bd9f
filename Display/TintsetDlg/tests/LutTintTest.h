#pragma once
// Shared by the tests of the LUT and tint dialogs: COM and a recording recorder for each test, a
// host window that plays the view's part of the notifications (it notes every one and answers the
// sent codes), simulated mouse and keyboard input, and pictures of the dialogs.

#include "TintsetDlg/TintsetDlg.h"

#include "VkRecorder.h"

#include "com/combstr.h"
#include "com/comptr.h"
#include "com/objbase.h"
#include "mfc/CWnd.h"
#include "mfc/qt_bridge.h"
#include "win32/debug.h"
#include "win32/format.h"

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace luttint_test
{

constexpr UINT kNotifyMessage = WM_USER + 5;

// The view's side of the notifications.
class CHostWindow : public CWnd
{
  public:
    struct Note {
        WPARAM value;
        LPARAM code;
    };
    std::vector<Note> notes;
    LRESULT shownChannel = 0; // answers 110; 108 stores into it
    double limits[2] = {0.0, 4095.0};

    std::vector<LPARAM> Codes() const
    {
        std::vector<LPARAM> codes;
        for (const Note& n : notes)
            codes.push_back(n.code);
        return codes;
    }

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != kNotifyMessage)
            return CWnd::WindowProc(message, wParam, lParam);
        notes.push_back({wParam, lParam});
        switch (lParam) {
        case 110:
            return shownChannel;
        case 108:
            shownChannel = static_cast<LRESULT>(wParam);
            return 0;
        case 101:
            return reinterpret_cast<LRESULT>(limits);
        case 104: {
            auto* range = reinterpret_cast<double*>(wParam);
            range[0] = 0.0;
            range[1] = 4095.0;
            return 0;
        }
        default:
            return 0;
        }
    }
};

inline void Pump()
{
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

class LutTintTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        m_oldBox = lw::SetMessageBoxHandler(&LutTintTest::RecordBox, this);
        CComPtr<IRecorder> recorder;
        ASSERT_EQ(S_OK, VkCreateRecorder(&recorder));
        g_pRecorder = recorder;
        g_pRecorder->SetRecordingState(1);
        ASSERT_TRUE(host.CreateEx(0, nullptr, "Host", WS_POPUP | WS_VISIBLE, 0, 0, 480, 520, nullptr, nullptr));
    }
    void TearDown() override
    {
        host.DestroyWindow();
        g_pRecorder.Release();
        lw::SetMessageBoxHandler(m_oldBox, nullptr);
        CoUninitialize();
    }

    template <class I> CComPtr<I> Create(REFCLSID clsid)
    {
        CComPtr<I> object;
        EXPECT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, QZ_UUIDOF(I),
                                         reinterpret_cast<void**>(&object)));
        return object;
    }
    CComPtr<IChannelStretchCollection> Stretches(LONG n)
    {
        CComPtr<IChannelStretchCollection> c = Create<IChannelStretchCollection>(CLSID_ChannelStretchCollection);
        c->put_Count(n);
        return c;
    }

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
    void ClearLines() const { g_pRecorder->Clear(); }

    // A click in the middle of the control, as the mouse gives it.
    static void Click(CWnd* control)
    {
        ASSERT_TRUE(control && control->m_hWnd);
        CRect r;
        control->GetClientRect(&r);
        const LPARAM at = MAKELPARAM(r.CenterPoint().x, r.CenterPoint().y);
        control->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
        control->SendMessage(WM_LBUTTONUP, 0, at);
        Pump();
    }
    // Opens a drop-down list with the mouse (the list fills itself then).
    static void Open(CWnd* combo)
    {
        ASSERT_TRUE(combo && combo->m_hWnd);
        CRect r;
        combo->GetClientRect(&r);
        combo->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.right - 4, r.CenterPoint().y));
        combo->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(r.right - 4, r.CenterPoint().y));
        Pump();
    }
    static void Key(CWnd* control, UINT vk)
    {
        control->SendMessage(WM_KEYDOWN, vk, 0);
        control->SendMessage(WM_KEYUP, vk, 0);
    }
    // Opens the list, walks to its entry with the arrow keys and takes it with Enter.
    static void Choose(CWnd* combo, int entry)
    {
        Open(combo);
        Key(combo, VK_HOME);
        for (int i = 0; i < entry; ++i)
            Key(combo, VK_DOWN);
        Key(combo, VK_RETURN);
        Pump();
    }
    static std::vector<std::string> Texts(CComboBox& combo)
    {
        std::vector<std::string> texts;
        for (int i = 0; i < combo.GetCount(); ++i) {
            CString text;
            combo.GetLBText(i, text);
            texts.emplace_back(static_cast<const char*>(text));
        }
        return texts;
    }

    // Saves a picture of the window under the build folder (QZ_UI_DUMP when set) and returns its path.
    static std::string SavePicture(HWND window, const char* name)
    {
        QWidget* widget = lw::WidgetOfWindow(window);
        if (!widget)
            return std::string();
        const char* dump = std::getenv("QZ_UI_DUMP");
        const std::filesystem::path folder =
            dump && *dump ? std::filesystem::path(dump) : std::filesystem::current_path() / "pictures";
        std::filesystem::create_directories(folder);
        const std::string path = (folder / name).string();
        return widget->grab().toImage().save(QString::fromStdString(path), "PNG") ? path : std::string();
    }

    std::vector<std::string> m_boxes;
    CHostWindow host;

  private:
    static int RecordBox(HWND, const char* text, const char* caption, UINT, void* context)
    {
        static_cast<LutTintTest*>(context)->m_boxes.push_back(std::string(caption) + ": " + text);
        return IDOK;
    }
    lw::MessageBoxHandler m_oldBox = nullptr;
};

inline std::string Text(BSTR b)
{
    return b ? lw::Utf16ToUtf8(b) : std::string();
}

} // namespace luttint_test
