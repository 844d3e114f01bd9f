#pragma once
// Script wait objects: an event that a waiter waits on with a modal, cancellable wait dialog and
// an optional time-out (or silently), and its counterpart that waits for the opposite state. The
// event may be set and reset from any thread; the dialog runs on the waiting (GUI) thread and is
// closed by a posted message, never touched by the setter.
//
// Answers: 0 done; E_FAIL cancelled, timed out or no dialog; E_ABORT a second wait while the dialog
// is open; E_POINTER a silent wait that timed out.
//
// THREAD-SAFETY: as above; one lock orders the waiter's check against the setter.

#include "LumcoreExport.h"

#include "mfc/CDialog.h"
#include "mfc/CString.h"

#include <mutex>

class CVbaWaitForDlg;

class LUMCORE_API CVbaWaitForEvent
{
  public:
    static constexpr DWORD kNoTimeOut = 0xFFFFFFFF;

    // The text is copied: the caller's may go.
    explicit CVbaWaitForEvent(const char* text = "Waiting for Completion", DWORD timeOut = kNoTimeOut);
    virtual ~CVbaWaitForEvent();
    CVbaWaitForEvent(const CVbaWaitForEvent&) = delete;
    CVbaWaitForEvent& operator=(const CVbaWaitForEvent&) = delete;

    // Signals the event and closes an open wait dialog with IDOK. Any thread; 1.
    virtual int SetEvent();
    virtual int ResetEvent();
    virtual int IsSet();
    // Waits with the dialog (GUI thread).
    long Wait();
    long WaitSilent(DWORD milliseconds);

  private:
    friend class CVbaWaitForDlg;
    // The event Wait waits for; IsSet of a derived object may answer another state.
    bool Signalled() const;
    HANDLE m_hEvent;
    std::recursive_mutex m_lock;
    CVbaWaitForDlg* m_pDialog = nullptr;
    CString m_strText;
    DWORD m_nTimeOut;
    // The waiter's hold of the lock until its dialog exists.
    std::unique_lock<std::recursive_mutex>* m_pPending = nullptr;
};

// The wait dialog (template 258): its caption is the object's text; Cancel or the time-out end it.
class LUMCORE_API CVbaWaitForDlg : public CDialog
{
  public:
    explicit CVbaWaitForDlg(CVbaWaitForEvent& event);

  protected:
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    CVbaWaitForEvent& m_event;
};

class LUMCORE_API CVbaWaitForNotEvent : public CVbaWaitForEvent
{
  public:
    explicit CVbaWaitForNotEvent(const char* text = "Waiting for Completion",
                                 DWORD timeOut = CVbaWaitForEvent::kNoTimeOut);
    ~CVbaWaitForNotEvent() override;

    // "Set": the inner event reset, its own event reset.
    int SetEvent() override;
    // "Reset": the inner event signalled (an open wait dialog ends with IDOK), its own signalled.
    int ResetEvent() override;
    // 1 after ResetEvent until the next SetEvent.
    int IsSet() override;
    // 1 when reset within the time.
    int WaitFor(DWORD milliseconds);

  private:
    HANDLE m_hNotEvent;
};
