#pragma once
// The lock panel: a small "Please wait ..." window with Stop and Show Settings that is laid over a
// window while that window's work is busy. Lock lays it in the middle of the window, over its
// other children (the window itself stays enabled); Unlock hides it again. Stop and Show Settings
// call member functions of the target given at construction.
//
// THREAD-SAFETY: Lock and Unlock from any thread; the window work runs on the panel's own thread
// (the one that constructed it), reached through a posted WM_APP.

#include "LumcoreExport.h"

#include "VkIcon.h"

#include "mfc/CDialog.h"
#include "mfc/CString.h"

#include <atomic>
#include <mutex>

class LUMCORE_API CLockWnd : public CDialog
{
  public:
    // A member function of the target without arguments.
    using Command = void (CCmdTarget::*)();
    static constexpr UINT kSyncMessage = WM_APP;

    // Makes the panel's window at once, hidden, as a child of the main window.
    explicit CLockWnd(const char* text = "Please wait ...", CWnd* target = nullptr, Command stop = nullptr,
                      Command showSettings = nullptr);
    ~CLockWnd() override;
    CLockWnd(const CLockWnd&) = delete;
    CLockWnd& operator=(const CLockWnd&) = delete;

    // Lays the panel over the window (nothing when already locked, without a panel window, or for a
    // window that is no live window). Any thread.
    void Lock(CWnd* window);
    // Removes the panel (nothing when not locked); it stays a child of its last window. Any thread.
    void Unlock();
    bool IsLocked() const { return m_bLocked; }

    CString m_strText;

  protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override {}

  private:
    // Brings the window to the state of the locked flag; on the panel's thread.
    void Synchronise();
    // Synchronises at once on the panel's thread, else posts it there.
    void Request();

    CIconButton m_icon;
    CWnd* m_pTarget;
    Command m_pfnStop;
    Command m_pfnShowSettings;
    std::atomic<bool> m_bLocked{false};
    std::mutex m_lock;
    HWND m_hLockOver = nullptr; // the window of the last Lock, under m_lock
};
