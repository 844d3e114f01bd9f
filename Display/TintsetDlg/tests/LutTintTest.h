#pragma once
// Shared by the tests of the LUT and tint dialogs, on the library's test fixture: a recording
// recorder for each test, a host that also answers the shown-channel codes (110, 108) as a view,
// drop-down lists worked with the mouse and keys, and the recorded lines.

#include "DialogTestUtil.h"

#include "VkRecorder.h"

#include "com/combstr.h"
#include "com/comvariant.h"
#include "win32/format.h"

#include <string>
#include <vector>

namespace luttint_test
{

using tintsetdlg_test::CHostWindow;
using tintsetdlg_test::PumpUntil;
using tintsetdlg_test::SavePicture;
using tintsetdlg_test::Settled;

inline void Pump()
{
    PumpUntil(Settled());
}

class LutTintTest : public tintsetdlg_test::DialogTest
{
  protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        ASSERT_TRUE(
            pageWindow.CreateEx(0, nullptr, "Page", WS_POPUP | WS_VISIBLE, 0, 0, 480, 520, nullptr, nullptr));
        CComPtr<IRecorder> recorder;
        ASSERT_EQ(S_OK, VkCreateRecorder(&recorder));
        g_pRecorder = recorder;
        g_pRecorder->SetRecordingState(1);
        // The view's channel of the channel-tiled display: 108 stores it, 110 answers it.
        host.onNotice = [this](WPARAM value, LPARAM code) -> LRESULT {
            switch (code) {
            case 110:
                return shownChannel;
            case 108:
                shownChannel = static_cast<LRESULT>(value);
                return 0;
            case 101:
                return reinterpret_cast<LRESULT>(host.limits);
            case 104: {
                auto* pair = reinterpret_cast<double*>(value);
                pair[0] = host.range[0];
                pair[1] = host.range[1];
                return 0;
            }
            default:
                return 0;
            }
        };
    }
    void TearDown() override
    {
        pageWindow.DestroyWindow();
        g_pRecorder.Release();
        DialogTest::TearDown();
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

    static void Click(CWnd* control)
    {
        ASSERT_TRUE(control && control->m_hWnd);
        tintsetdlg_test::Click(control->m_hWnd);
        Pump();
    }
    // Opens a drop-down list with the mouse (the list fills itself then).
    static void Open(CWnd* combo)
    {
        ASSERT_TRUE(combo && combo->m_hWnd);
        CRect r;
        combo->GetClientRect(&r);
        const LPARAM at = MAKELPARAM(r.right - 4, r.CenterPoint().y);
        combo->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
        combo->SendMessage(WM_LBUTTONUP, 0, at);
        // Keys go to the open list only once it shows: on a loaded X server that takes a moment.
        EXPECT_TRUE(PumpUntil([combo] { return combo->SendMessage(CB_GETDROPPEDSTATE) != 0; }))
            << "the list did not open";
        Pump();
    }
    static void Key(CWnd* control, UINT vk)
    {
        control->SendMessage(WM_KEYDOWN, vk, 0);
        control->SendMessage(WM_KEYUP, vk, 0);
    }
    // Opens and closes the list without a choice.
    static void OpenAndClose(CWnd* combo)
    {
        Open(combo);
        Key(combo, VK_ESCAPE);
        Pump();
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

    CHostWindow host; // the view: hears the notifications
    CWnd pageWindow;  // the page that holds the dialog (the host, a static, lets clicks through)
    LRESULT shownChannel = 0;
};

inline std::string ItemText(CWnd* dialog, int id)
{
    CWnd* item = dialog->GetDlgItem(id);
    return item ? tintsetdlg_test::WindowText(item->m_hWnd) : std::string();
}

inline std::string Text(BSTR b)
{
    return b ? lw::Utf16ToUtf8(b) : std::string();
}

// Calls an automation method by name with the arguments in order; its long result.
inline LONG Call(IDispatch* object, const char16_t* name, std::vector<CComVariant> args = {})
{
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    EXPECT_EQ(S_OK, object->GetIDsOfNames(IID_NULL, names, 1, 1033, &id)) << lw::Utf16ToUtf8(name);
    std::vector<VARIANTARG> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    CComVariant result;
    EXPECT_EQ(S_OK, object->Invoke(id, IID_NULL, 1033, DISPATCH_METHOD, &params, &result, nullptr, nullptr))
        << lw::Utf16ToUtf8(name);
    result.ChangeType(VT_I4);
    return result.lVal;
}

inline CComVariant Long(LONG value)
{
    return CComVariant(value);
}
inline CComVariant Object(IDispatch* object)
{
    return CComVariant(object);
}

} // namespace luttint_test
