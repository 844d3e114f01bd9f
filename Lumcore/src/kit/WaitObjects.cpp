// Script wait objects and their wait dialog.

#include "WaitObjects.h"

#include "../../res/resource.h"
#include "LumcoreModule.h"

#include "com/hresult.h"
#include "mfc/CWinApp.h"
#include "mfc/winuser.h"
#include "win32/error.h"
#include "win32/kernel.h"

namespace
{

// Lets a thread wait for a Windows event behind a modal dialog that a setter on another thread can
// close. Wait holds m_lock from its check of the event until OnInitDialog has registered the
// dialog and let the lock go, so SetEvent comes either before the check or after the registration.
// It then posts IDOK to the dialog, and DoModal's result becomes Wait's answer.
// CVbaWaitForNotEvent turns the sense round with a second event.
constexpr UINT_PTR kTimeOutTimer = 100;

} // namespace

// The event is manual-reset and starts signalled, so Wait returns 0 at once until ResetEvent is
// called.
CVbaWaitForEvent::CVbaWaitForEvent(const char* text, DWORD timeOut)
    : m_hEvent(::CreateEventA(nullptr, TRUE, TRUE, nullptr)), m_strText(text ? text : ""), m_nTimeOut(timeOut)
{
}

CVbaWaitForEvent::~CVbaWaitForEvent()
{
    ::CloseHandle(m_hEvent);
}

int CVbaWaitForEvent::SetEvent()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    ::SetEvent(m_hEvent);
    // Posted, not sent: the dialog's thread takes m_lock in WM_DESTROY, so a sender holding it
    // could block for ever.
    if (m_pDialog && m_pDialog->GetSafeHwnd())
        ::PostMessageA(m_pDialog->GetSafeHwnd(), WM_COMMAND, IDOK, 0);
    return 1;
}

int CVbaWaitForEvent::ResetEvent()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    ::ResetEvent(m_hEvent);
    return 1;
}

int CVbaWaitForEvent::IsSet()
{
    return Signalled() ? 1 : 0;
}

bool CVbaWaitForEvent::Signalled() const
{
    return ::WaitForSingleObject(m_hEvent, 0) == WAIT_OBJECT_0;
}

long CVbaWaitForEvent::Wait()
{
    std::unique_lock<std::recursive_mutex> hold(m_lock);
    if (m_pDialog)
        return E_ABORT;
    if (Signalled())
        return 0;
    CVbaWaitForDlg dialog(*this);
    // The lock stays held until the dialog is registered (its initialisation lets it go), so a
    // setter in between finds the dialog and closes it.
    m_pPending = &hold;
    HINSTANCE module = AfxGetResourceHandle();
    // The dialog's template is in this module's resources; the former handle is put back after.
    AfxSetResourceHandle(lw::LumcoreModule());
    const INT_PTR result = dialog.DoModal();
    AfxSetResourceHandle(module);
    // Still held when OnInitDialog never ran, as when the dialog could not be made.
    if (hold.owns_lock())
        hold.unlock();
    std::lock_guard<std::recursive_mutex> again(m_lock);
    m_pPending = nullptr;
    m_pDialog = nullptr;
    return result == IDOK ? 0 : E_FAIL;
}

long CVbaWaitForEvent::WaitSilent(DWORD milliseconds)
{
    return ::WaitForSingleObject(m_hEvent, milliseconds) == WAIT_OBJECT_0 ? 0 : E_POINTER;
}

// --- The dialog ---

CVbaWaitForDlg::CVbaWaitForDlg(CVbaWaitForEvent& event)
    : CDialog(IDD_WAIT_FOR, AfxGetMainWnd()), m_event(event)
{
}

BOOL CVbaWaitForDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_event.m_pDialog = this;
    SetWindowText(m_event.m_strText);
    if (m_event.m_nTimeOut != CVbaWaitForEvent::kNoTimeOut)
        SetTimer(kTimeOutTimer, m_event.m_nTimeOut, nullptr);
    const bool setMeanwhile = m_event.Signalled();
    if (m_event.m_pPending && m_event.m_pPending->owns_lock())
        m_event.m_pPending->unlock();
    // Set before the dialog was there to be closed.
    if (setMeanwhile)
        PostMessage(WM_COMMAND, IDOK, 0);
    return TRUE;
}

LRESULT CVbaWaitForDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER && wParam == kTimeOutTimer) {
        KillTimer(kTimeOutTimer);
        // Ends like Cancel, so Wait answers E_FAIL.
        EndDialog(IDCANCEL);
        return 0;
    }
    if (message == WM_DESTROY) {
        // From here on SetEvent finds no dialog and posts nothing to a window that is going.
        std::lock_guard<std::recursive_mutex> hold(m_event.m_lock);
        m_event.m_pDialog = nullptr;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

// --- CVbaWaitForNotEvent ---

CVbaWaitForNotEvent::CVbaWaitForNotEvent(const char* text, DWORD timeOut)
    : CVbaWaitForEvent(text, timeOut), m_hNotEvent(::CreateEventA(nullptr, TRUE, FALSE, nullptr))
{
}

CVbaWaitForNotEvent::~CVbaWaitForNotEvent()
{
    ::CloseHandle(m_hNotEvent);
}

int CVbaWaitForNotEvent::SetEvent()
{
    CVbaWaitForEvent::ResetEvent();
    return ::ResetEvent(m_hNotEvent) ? 1 : 0;
}

int CVbaWaitForNotEvent::ResetEvent()
{
    CVbaWaitForEvent::SetEvent();
    return ::SetEvent(m_hNotEvent) ? 1 : 0;
}

int CVbaWaitForNotEvent::IsSet()
{
    // A new object answers 0 here although Wait returns at once, as its two events start in
    // opposite states.
    return ::WaitForSingleObject(m_hNotEvent, 0) == WAIT_OBJECT_0 ? 1 : 0;
}

int CVbaWaitForNotEvent::WaitFor(DWORD milliseconds)
{
    return ::WaitForSingleObject(m_hNotEvent, milliseconds) == WAIT_OBJECT_0 ? 1 : 0;
}
