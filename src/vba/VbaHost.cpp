// CVkVbaHost: the macro engine hosted by the main program.

#include "VbaHost.h"

#include "MacroEditor.h"
#include "QzK7Objects.h"
#include "VkMacroCommands.h"

#include "DevicesProfile.h"
#include "DocumentWork.h"
#include "VarnokDataDocuments.h"
#include "VkModules.h"
#include "VkRecorder.h"
#include "VkToolBar.h"
#include "WndPath.h"

#include "mfc/CWinApp.h"
#include "mfc/winuser.h"
#include "win32/appprofile.h"
#include "win32/format.h"

#include <filesystem>

namespace
{

CVkVbaHost* g_pHost = nullptr;

CString Folder(const CString& path)
{
    const int slash = path.ReverseFind('/');
    return slash > 0 ? path.Left(slash) : CString();
}

std::string Join(const CString& folder, const std::string& name)
{
    std::string path = static_cast<const char*>(folder);
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + name;
}

} // namespace

CString DefaultMacroFolder()
{
    CString folder = lw::TheAppProfile().GetProfileString("VBA", "Folder", "").c_str();
    if (!folder.IsEmpty())
        return folder;
    CString profile = g_DevicesProfile.GetOriginalPath();
    if (profile.IsEmpty())
        profile = g_DevicesProfile.GetQziPath();
    const CString beside = Folder(profile);
    return beside.IsEmpty() ? CString() : beside + "/Macros";
}

int VbaIsRecording(LONG* line)
{
    if (line)
        *line = -1;
    if (!g_pRecorder)
        return 0;
    LONG state = 0;
    if (FAILED(g_pRecorder->GetRecordingState(&state)) || state != 1)
        return 0;
    if (line)
        g_pRecorder->GetLineCount(line);
    return 1;
}

CVkVbaHost::CVkVbaHost()
{
    // DoEvents lets the waiting messages in, past the host's filter.
    m_engine.SetDoEventsHook([this] {
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (FilterMessage(msg)) {
                ::PeekMessageA(&msg, msg.hwnd, msg.message, msg.message, PM_REMOVE);
                continue;
            }
            if (!AfxPumpMessage())
                break;
        }
    });
    // A loop that never calls DoEvents: the waiting input is looked at for Escape or Ctrl+Break; the
    // rest stays in the queue, in its order, for when the macro ends.
    m_engine.SetPollHook([this] { LookForStop(); });
    // A statement that started work on a document (a filter page's worker) is finished before the
    // next runs: the wait lets paints, posted and sent messages through, input waits in the queue.
    // What the work posted before it ended (a view's best fit) is delivered too.
    m_engine.SetSettleHook([this] {
        const auto deliver = [] {
            MSG msg;
            while (::PeekMessageA(&msg, nullptr, 0, 0,
                                  PM_REMOVE | PM_QS_POSTMESSAGE | PM_QS_PAINT | PM_QS_SENDMESSAGE)) {
                if (msg.message == WM_QUIT) {
                    ::PostQuitMessage(static_cast<int>(msg.wParam));
                    return false;
                }
                ::TranslateMessage(&msg);
                ::DispatchMessageA(&msg);
            }
            return true;
        };
        bool waited = false;
        while (lw::DocumentWorkBusy() && !m_engine.StopRequested()) {
            waited = true;
            LookForStop();
            if (!deliver())
                return;
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        const unsigned changes = lw::DocumentWorkChanges();
        if (waited || changes != m_nWorkChanges) {
            m_nWorkChanges = changes;
            deliver();
        }
    });
    // An event handler's error that no macro sees is shown as an unhandled error is.
    m_engine.SetEventErrorHook([](const lw::vba::Error& error) {
        std::string text = error.text;
        if (error.line > 0)
            text += lw::Format("\n\n%s, line %d", error.module.c_str(), error.line);
        ::MessageBoxA(g_hMainWnd, text.c_str(), "Macro error", MB_OK | MB_ICONSTOP);
    });
    // MsgBox: the message-box layer, owned by the main window, titled with the program's name.
    m_engine.SetMessageBoxHook([](const std::string& text, const std::string& title, UINT type) {
        CWinApp* app = AfxGetApp();
        const char* caption = !title.empty()             ? title.c_str()
                              : app && app->m_pszAppName ? app->m_pszAppName
                                                         : "";
        return ::MessageBoxA(g_hMainWnd, text.c_str(), caption, type);
    });
}

CVkVbaHost::~CVkVbaHost()
{
    if (g_pHost == this)
        Terminate();
}

CVkVbaHost* CVkVbaHost::Current()
{
    return g_pHost;
}

CString CVkVbaHost::MacroFolder() const
{
    return m_strMacroFolder.IsEmpty() ? DefaultMacroFolder() : m_strMacroFolder;
}

HRESULT CVkVbaHost::Start(IDispatch* application)
{
    if (application)
        m_engine.AddGlobalObject("Application", application, true);
    if (CVkMacroCommands* commands = CVkMacroCommands::CreateInstance()) {
        CComPtr<IDispatch> macro;
        commands->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&macro));
        m_engine.AddGlobalObject("Macro", macro);
    }
    m_engine.AddTypeLibrary(QzK7Library());
    m_engine.AddTypeLibrary(VarnokDataDocumentsLibrary());
    m_engine.AddTypeLibrary(DevicesLibrary());
    m_engine.AddTypeLibrary(ToolBarLibrary()); // vkDockState of the recorded bar statements
    const CString folder = MacroFolder();
    if (!folder.IsEmpty()) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(static_cast<const char*>(folder), ec)) {
            if (!entry.is_directory())
                continue;
            const std::string name = entry.path().filename().string();
            if (name == m_engine.DefaultProject().Name())
                m_engine.DefaultProject().Load(entry.path().string());
            else
                m_engine.LoadProject(entry.path().string());
        }
    }
    g_pHost = this;
    qz::SetMacroHost(this);
    return S_OK;
}

void CVkVbaHost::Terminate()
{
    if (m_bRecording)
        StopRecording();
    if (m_pEditor)
        m_pEditor->Close();
    SaveProjects();
    m_engine.RemoveGlobalObject("Application");
    m_engine.RemoveGlobalObject("Macro");
    if (qz::GetMacroHost() == this)
        qz::SetMacroHost(nullptr);
    if (g_pHost == this)
        g_pHost = nullptr;
}

bool CVkVbaHost::SaveProjects(CString* errorText)
{
    const CString folder = MacroFolder();
    if (folder.IsEmpty())
        return true;
    for (lw::vba::Project* project : m_engine.Projects()) {
        if (project->Modules().empty() && project->Folder().empty())
            continue;
        std::string error;
        const std::string target =
            project->Folder().empty() ? Join(folder, project->Name()) : project->Folder();
        std::error_code ec;
        std::filesystem::create_directories(target, ec);
        if (!project->Save(target, &error)) {
            if (errorText)
                *errorText = error.c_str();
            return false;
        }
    }
    return true;
}

HRESULT CVkVbaHost::RunMacro(const CString& name)
{
    if (name.IsEmpty())
        return E_FAIL;
    ++m_nRunDepth;
    lw::vba::Error error;
    HRESULT hr;
    {
        // Nobody waits to answer a box while a macro runs: its statements' failures are its errors.
        lw::ScopedPathFailureBoxes quiet(false);
        hr = m_engine.Run(static_cast<const char*>(name), &error);
    }
    --m_nRunDepth;
    m_lastError = error;
    if (SUCCEEDED(hr))
        return hr;
    std::string text = error.text;
    if (error.line > 0)
        text += lw::Format(" (%s, line %d)", error.module.c_str(), error.line);
    const HRESULT answer = error.number == lw::vba::kErrNotDefined && hr == E_FAIL ? kMacroNotFound : hr;
    return lw::VkReportError(CLSID_Application, text.c_str(), IID_IApplication,
                             answer == DISP_E_EXCEPTION ? E_FAIL : answer);
}

void CVkVbaHost::LookForStop()
{
    lw::CollectInputGui();
    std::vector<MSG> keys;
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
        if (FilterMessage(msg))
            break;
        keys.push_back(msg);
    }
    // The rest waits for the macro's end, but a key typed with Ctrl, Alt or Shift would then be
    // read with the modifiers as they are by then (Ctrl+A typing "a"): such keys are dropped. The
    // modifiers' state at the first key is the present one, undone by the keys that follow it.
    static const int kModifiers[] = {VK_CONTROL, VK_MENU, VK_SHIFT};
    bool down[3];
    for (int m = 0; m < 3; ++m) {
        down[m] = (::GetKeyState(kModifiers[m]) & 0x8000) != 0;
        for (auto it = keys.rbegin(); it != keys.rend(); ++it)
            if (it->wParam == WPARAM(kModifiers[m]) && it->message != WM_CHAR && it->message != WM_SYSCHAR)
                down[m] = it->message == WM_KEYUP || it->message == WM_SYSKEYUP;
    }
    for (const MSG& key : keys) {
        const bool isChar = key.message == WM_CHAR || key.message == WM_SYSCHAR ||
                            key.message == WM_DEADCHAR || key.message == WM_SYSDEADCHAR;
        bool modifier = false;
        for (int m = 0; m < 3; ++m)
            if (!isChar && key.wParam == WPARAM(kModifiers[m])) {
                modifier = true;
                down[m] = key.message == WM_KEYDOWN || key.message == WM_SYSKEYDOWN;
            }
        if (!modifier && (down[0] || down[1] || down[2]))
            continue;
        lw::PostToThreadQueue(GetCurrentThreadId(), key.hwnd, key.message, key.wParam, key.lParam);
    }
}

bool CVkVbaHost::FilterMessage(const MSG& msg)
{
    if (m_nRunDepth == 0 || msg.message != WM_KEYDOWN)
        return false;
    if (msg.wParam != VK_CANCEL && msg.wParam != VK_ESCAPE)
        return false;
    RequestStop();
    return true;
}

void CVkVbaHost::StartRecording()
{
    if (!g_pRecorder)
        return;
    g_pRecorder->GetLineCount(&m_nFirstRecordedLine);
    g_pRecorder->SetRecordingState(1);
    m_bRecording = true;
}

CString CVkVbaHost::StopRecording()
{
    if (!g_pRecorder || !m_bRecording)
        return CString();
    g_pRecorder->SetRecordingState(0);
    m_bRecording = false;
    LONG count = 0;
    g_pRecorder->GetLineCount(&count);
    std::vector<std::string> statements;
    for (LONG i = m_nFirstRecordedLine; i < count; ++i) {
        BSTR line = nullptr;
        if (SUCCEEDED(g_pRecorder->GetLine(i, &line)) && line)
            statements.push_back(lw::Utf16ToUtf8(line, SysStringLen(line)));
        SysFreeString(line);
    }
    if (statements.empty())
        return CString();
    if (m_pEditor)
        m_pEditor->Apply();
    const std::string macro = m_engine.DefaultProject().AppendMacro("Recorded", statements);
    SaveProjects();
    if (m_pEditor)
        m_pEditor->Refresh();
    return CString(("Recorded." + macro).c_str());
}

void CVkVbaHost::PollRecorder()
{
    LONG state = 0;
    if (!g_pRecorder || FAILED(g_pRecorder->GetRecordingState(&state)))
        return;
    if (state == 1 && !m_bRecording) {
        g_pRecorder->GetLineCount(&m_nFirstRecordedLine);
        m_bRecording = true;
    } else if (state != 1 && m_bRecording) {
        // Stopped by others: gather what was recorded as if stopped here.
        g_pRecorder->SetRecordingState(0);
        StopRecording();
    }
}

CMacroEditor& CVkVbaHost::Editor()
{
    if (!m_pEditor)
        m_pEditor = std::make_unique<CMacroEditor>(*this);
    return *m_pEditor;
}
