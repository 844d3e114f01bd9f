// The macro command queue: a thread of its own that hands stored statements to the main window one
// at a time. Every event that may let the next statement go (a new statement, a done signal) is a
// thread message, so the thread sleeps in its loop while it waits.

#include "MacroQueue.h"

#include "MainWindowMessages.h"
#include "WndPath.h"

#include "mfc/CWinApp.h"
#include "mfc/CWnd.h"
#include "win32/debug.h"
#include "win32/kernel.h"

#include <atomic>
#include <cstring>
#include <string>
#include <string_view>

namespace
{

std::mutex g_queueLock;
std::atomic<CMacroQueuing*> g_queue{nullptr};

// The colour limits of the view settings: a statement that sets or prompts for one is followed by
// one that makes the limit's edit commit its value. The statements the program records name the
// windows between the page and the intensity dialog too ("Color.ColorSchemes.ColorDlg.Graph..."),
// so the limit is found by its path from the dialog on, and the follow-up keeps the statement's own
// path up to the limit.
const char* const kLimitPrefixes[] = {
    "Window.View Settings.Color.ColorDlg.Graph.LowLimit.SetValue",
    "Window.View Settings.Color.ColorDlg.Graph.HighLimit.SetValue",
    "Window.View Settings.Color.ColorDlg.Graph.LowLimit.Prompt",
    "Window.View Settings.Color.ColorDlg.Graph.HighLimit.Prompt",
};
constexpr std::string_view kLimitTop = "Window.View Settings.Color.";

// The follow-up of a limit statement, else empty.
std::string LimitFollowUp(const std::string& text)
{
    for (const char* prefix : kLimitPrefixes) {
        const std::string_view tail = std::string_view(prefix).substr(kLimitTop.size());
        const size_t top = text.find(kLimitTop);
        if (top == std::string::npos)
            return {};
        const size_t at = text.find(tail, top + kLimitTop.size());
        if (at == std::string::npos)
            continue;
        return text.substr(top, at + tail.rfind('.') - top) + ".ForceKillFocus()";
    }
    return {};
}

void Report(const char* what, const char* statement)
{
    std::string text = std::string("Macro command queue: ") + what + ": " + statement + "\n";
    ::OutputDebugStringA(text.c_str());
}

} // namespace

CMacroQueuing::CMacroQueuing(CWnd* target)
    : m_hTarget(target ? target->GetSafeHwnd() : nullptr),
      m_hInFlight(::CreateEventA(nullptr, TRUE, FALSE, nullptr)),
      m_hStarted(::CreateEventA(nullptr, TRUE, FALSE, nullptr))
{
    m_bAutoDelete = FALSE;
    std::memset(m_ring, 0, sizeof m_ring);
    std::memset(m_used, 0, sizeof m_used);
}

CMacroQueuing::~CMacroQueuing()
{
    Stop();
    ::CloseHandle(m_hInFlight);
    ::CloseHandle(m_hStarted);
}

BOOL CMacroQueuing::Start()
{
    if (!CreateThread(CREATE_SUSPENDED))
        return FALSE;
    ResumeThread();
    // The first statement is posted right away: the thread's queue must be there.
    ::WaitForSingleObject(m_hStarted, INFINITE);
    return TRUE;
}

void CMacroQueuing::Stop()
{
    if (!m_hThread || ::WaitForSingleObject(m_hThread, 0) == WAIT_OBJECT_0)
        return;
    PostThreadMessage(WM_QUIT, 0, 0);
    ::WaitForSingleObject(m_hThread, INFINITE);
}

int CMacroQueuing::Store(const char* text)
{
    const size_t length = std::strlen(text);
    if (length >= kSlotSize) {
        Report("the statement is longer than 255 characters", text);
        return -1;
    }
    for (unsigned n = 0; n < kSlots; ++n) {
        const unsigned slot = (m_nWrite + n) % kSlots;
        if (m_used[slot])
            continue;
        std::memcpy(m_ring[slot], text, length + 1);
        m_used[slot] = true;
        m_nWrite = (slot + 1) % kSlots;
        return static_cast<int>(slot);
    }
    Report("the queue is full", text);
    return -1;
}

int CMacroQueuing::AddString(const char* text)
{
    std::lock_guard<std::mutex> hold(m_lock);
    return Store(text ? text : "");
}

CString CMacroQueuing::GetItem(unsigned slot) const
{
    if (slot >= kSlots)
        return CString();
    std::lock_guard<std::mutex> hold(m_lock);
    return m_used[slot] ? CString(m_ring[slot]) : CString();
}

void CMacroQueuing::ReleaseItem(unsigned slot)
{
    if (slot >= kSlots)
        return;
    std::lock_guard<std::mutex> hold(m_lock);
    m_used[slot] = false;
    m_ring[slot][0] = '\0';
}

void CMacroQueuing::OnQueueCommand(unsigned slot)
{
    if (slot >= kSlots)
        return;
    std::lock_guard<std::mutex> hold(m_lock);
    m_pending.push_back(slot);
    const std::string path = LimitFollowUp(m_ring[slot]);
    if (!path.empty()) {
        const int extra = Store(path.c_str());
        if (extra >= 0)
            m_pending.push_back(static_cast<unsigned>(extra));
    }
}

int CMacroQueuing::HandOut()
{
    if (::WaitForSingleObject(m_hInFlight, 0) == WAIT_OBJECT_0)
        return -1;
    unsigned slot;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_hTarget || !::IsWindow(m_hTarget) || m_pending.empty())
            return -1;
        slot = m_pending.front();
        m_pending.pop_front();
    }
    ::SetEvent(m_hInFlight);
    ::PostMessageA(m_hTarget, lw::mainwnd::kQueuedStatement, slot, 0);
    return static_cast<int>(slot);
}

void CMacroQueuing::CommandDone()
{
    ::ResetEvent(m_hInFlight);
    PostThreadMessage(kDoneMessage, 0, 0);
}

BOOL CMacroQueuing::InitInstance()
{
    ::SetEvent(m_hStarted);
    return TRUE;
}

BOOL CMacroQueuing::OnIdle(LONG)
{
    HandOut();
    return FALSE;
}

int CMacroQueuing::ExitInstance()
{
    return CWinThread::ExitInstance();
}

BOOL CMacroQueuing::PreTranslateMessage(MSG* msg)
{
    if (msg->hwnd)
        return CWinThread::PreTranslateMessage(msg);
    if (msg->message == kQueueMessage) {
        OnQueueCommand(static_cast<unsigned>(msg->wParam));
        return TRUE;
    }
    return msg->message == kDoneMessage;
}

size_t CMacroQueuing::PendingCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_pending.size();
}

bool CMacroQueuing::InFlight() const
{
    return ::WaitForSingleObject(m_hInFlight, 0) == WAIT_OBJECT_0;
}

int PathExecute(CString& statement)
{
    if (g_bForcePathExecute)
        return PathExecuteMain(statement);
    CMacroQueuing* queue;
    {
        std::lock_guard<std::mutex> hold(g_queueLock);
        queue = g_queue.load();
        if (!queue) {
            // The application's main window, also when a worker makes the queue.
            queue = new CMacroQueuing(AfxGetApp() ? AfxGetApp()->m_pMainWnd : nullptr);
            if (!queue->Start()) {
                delete queue;
                return 0;
            }
            g_queue = queue;
        }
        const int slot = queue->AddString(statement);
        if (slot < 0)
            return 0;
        queue->PostThreadMessage(CMacroQueuing::kQueueMessage, static_cast<WPARAM>(slot), 0);
    }
    return 1;
}

int PathExecuteMain_withID(unsigned slot)
{
    CString statement;
    {
        std::lock_guard<std::mutex> hold(g_queueLock);
        CMacroQueuing* queue = g_queue.load();
        if (!queue)
            return 0;
        statement = queue->GetItem(slot);
        queue->ReleaseItem(slot);
    }
    // The producer has long gone on: a failure is traced, never a box that stalls the queue.
    lw::ScopedPathFailureBoxes quiet(false);
    const int result = PathExecuteMain(statement);
    if (!result) {
        const CString reason = lw::PathFailureText();
        ::OutputDebugStringA("Queued statement failed: " + statement +
                             (reason.IsEmpty() ? "" : ": " + reason) + "\n");
    }
    return result;
}

void MacroQue_ForceStop()
{
    std::lock_guard<std::mutex> hold(g_queueLock);
    if (CMacroQueuing* queue = g_queue.load())
        queue->CommandDone();
}

void KillQueThread()
{
    std::lock_guard<std::mutex> hold(g_queueLock);
    delete g_queue.exchange(nullptr);
}

CMacroQueuing* lw::MacroQueue()
{
    return g_queue.load();
}

void lw::MacroQueueCommandDone()
{
    if (g_bForcePathExecute)
        return;
    std::lock_guard<std::mutex> hold(g_queueLock);
    if (CMacroQueuing* queue = g_queue.load())
        queue->CommandDone();
}
