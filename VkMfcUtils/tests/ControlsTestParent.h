#pragma once
// A top-level window that holds the controls of the utility library's control tests like a dialog:
// it hears the commands its controls route to it and can record a statement of its own for them.

#include "BString.h"
#include "PumpUntil.h"
#include "VkRecorder.h"
#include "VkRecording.h"
#include "VkWndUtils.h"

#include "mfc/CWnd.h"
#include "mfc/afxdd_.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace lw::test
{

using uitest::PumpUntil;

// Until what is queued for the GUI thread now (and what that posts) has run.
inline void Pump()
{
    PumpUntil(uitest::Settled());
}

class ControlsParent : public CWnd
{
  public:
    struct Command {
        UINT id;
        int code;
    };
    std::vector<Command> commands;
    // When set, the parent records this statement for every command it hears.
    std::string ownStatement;
    // When set, called for every command it hears (a parent that refuses a change undoes it here).
    std::function<void(UINT id)> onCommand;

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override
    {
        if (!pHandlerInfo && (nCode == CN_COMMAND)) {
            commands.push_back({nID, nCode});
            if (!ownStatement.empty())
                lw::RecordStatement(CBString(ownStatement.c_str()));
            if (onCommand)
                onCommand(nID);
        }
        return CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
    }

    std::vector<std::pair<UINT, std::pair<int, int>>> notifications; // code, the two integers that follow

    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override
    {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        const auto* ints = reinterpret_cast<const int32_t*>(header + 1);
        if (static_cast<int>(header->code) <= -196 && static_cast<int>(header->code) >= -198)
            notifications.push_back({header->code, {ints[0], ints[1]}});
        return CWnd::OnNotify(wParam, lParam, pResult);
    }

    HWND Make(const char* cls, const char* text, DWORD style, int x, int y, int w, int h, int id)
    {
        return CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, m_hWnd,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    }
};

// Paths "Dlg.<id>" for recorded statements; a recorder that records.
class ControlsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        lw::SetRecorderWndToPath([](CWnd* wnd, CString& path) -> CWnd* {
            path.Format("Dlg.%d", wnd->GetDlgCtrlID());
            return wnd;
        });
        IRecorder* recorder = nullptr;
        ASSERT_EQ(VkCreateRecorder(&recorder), S_OK);
        g_pRecorder.Attach(recorder);
        g_pRecorder->SetRecordingState(1);
        ASSERT_TRUE(
            parent.CreateEx(0, nullptr, "Controls", WS_POPUP | WS_VISIBLE, 0, 0, 420, 300, nullptr, nullptr));
    }
    void TearDown() override
    {
        parent.DestroyWindow();
        g_pRecorder.Release();
        lw::SetRecorderWndToPath(nullptr);
    }

    std::vector<std::string> Lines()
    {
        std::vector<std::string> lines;
        LONG count = 0;
        g_pRecorder->GetLineCount(&count);
        for (LONG i = 0; i < count; ++i) {
            BSTR line = nullptr;
            g_pRecorder->GetLine(i, &line);
            CBString text;
            *text.GetAddress() = line;
            lines.emplace_back(text.GetNarrow());
        }
        return lines;
    }

    void Exchange(const std::function<void(CDataExchange*)>& f)
    {
        CDataExchange dx(&parent, FALSE);
        f(&dx);
    }

    ControlsParent parent;
};

} // namespace lw::test
