#pragma once
// The macro command queue: code on any thread hands window-path statements to the main window,
// which executes them one at a time on its own thread, each after the previous one reported its
// end (PathExecuteMain gives the done signal). The queue is a thread of its own that keeps a ring
// of 100 statement slots and the list of slots still to hand out.
//
// A full ring refuses a new statement (nothing pending is overwritten), and a statement longer
// than a slot is refused, not cut; both answer 0 from PathExecute with the reason in the debug
// output. The main window receives lw::mainwnd::kQueuedStatement with a slot and runs PathExecuteMain_withID.
//
// THREAD-SAFETY: PathExecute, MacroQue_ForceStop and the done signal may come from any thread; the
// ring and the pending list are guarded by one lock. KillQueThread ends the thread before the
// object goes.

#include "LumcoreExport.h"

#include "mfc/CString.h"
#include "mfc/CWinThread.h"

#include <deque>
#include <mutex>

class CWnd;

class LUMCORE_API CMacroQueuing : public CWinThread
{
  public:
    static constexpr unsigned kSlots = 100;
    static constexpr unsigned kSlotSize = 256;
    // Thread messages: a statement is stored in slot wParam; the statement in flight is done.
    static constexpr UINT kQueueMessage = WM_APP + 1;
    static constexpr UINT kDoneMessage = WM_APP + 2;
    // The target window gets lw::mainwnd::kQueuedStatement posted: execute slot wParam.

    explicit CMacroQueuing(CWnd* target);
    ~CMacroQueuing() override;

    // Starts the thread; FALSE when it cannot be made.
    BOOL Start();
    // Ends the thread and waits for it.
    void Stop();

    // Stores the statement in a free slot; -1 when the ring is full or the text does not fit.
    int AddString(const char* text);
    // The slot's statement; empty for a slot of 100 or more or an empty slot.
    CString GetItem(unsigned slot) const;
    // Frees the slot once its statement was taken for execution.
    void ReleaseItem(unsigned slot);
    // Hands the next pending slot to the target window; -1 when none was handed out.
    virtual int HandOut();
    // The statement in flight is done: the next may be handed out.
    virtual void CommandDone();
    // Queues a stored slot (on the queue thread), with the commit statement of a colour limit.
    void OnQueueCommand(unsigned slot);

    BOOL InitInstance() override;
    BOOL OnIdle(LONG count) override;
    int ExitInstance() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // What is pending or in flight (tests).
    size_t PendingCount() const;
    bool InFlight() const;

  private:
    int Store(const char* text);

    HWND m_hTarget;
    HANDLE m_hInFlight;
    HANDLE m_hStarted;
    mutable std::mutex m_lock;
    char m_ring[kSlots][kSlotSize];
    bool m_used[kSlots];
    std::deque<unsigned> m_pending;
    unsigned m_nWrite = 0;
};

// Removes the queue; with the queue gone, statements run at once again (a new PathExecute makes a
// new queue).
LUMCORE_API void KillQueThread();
// Lets the next pending statement go although the one in flight did not report its end.
LUMCORE_API void MacroQue_ForceStop();

namespace lw
{
// The queue object while it exists (tests).
LUMCORE_API CMacroQueuing* MacroQueue();
// The interpreter's done signal at the end of every statement.
void MacroQueueCommandDone();
} // namespace lw
