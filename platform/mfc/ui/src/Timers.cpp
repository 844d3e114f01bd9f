// Timers: one service thread posts WM_TIMER to the owner thread's queue when a timer is due.
//
// As on Windows, a timer has at most one WM_TIMER waiting: the next one is posted only after
// DispatchMessageA took the last one. A WM_TIMER that a loop takes without dispatching it would
// silence the timer, so one that has waited for more than a second and four periods is posted again.

#include "WindowTable.h"

#include "win32/thread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <thread>

using namespace lw::ui;
using Clock = std::chrono::steady_clock;

namespace
{

// Keeps a table of timers behind one mutex and runs a worker thread that sleeps until the earliest
// due time, then posts WM_TIMER to the thread each timer belongs to. SetTimer and KillTimer edit
// the table from the calling thread; when a message is taken, TimerMessageTaken clears the timer's
// pending mark so that the worker may post the next one. The worker posts with the mutex released
// and works from copies, since the table may change meanwhile. The first Set starts the thread,
// and an exit handler stops and joins it.
struct Timer {
    HWND hwnd;
    UINT_PTR id;
    DWORD thread;
    TIMERPROC proc;
    UINT elapse;
    Clock::time_point due;
    bool pending = false;
    Clock::time_point pendingSince{};
};

// What the worker needs to post one message, copied out of the table so that it stays valid once
// the lock is released.
struct Post {
    DWORD thread;
    HWND hwnd;
    UINT_PTR id;
    TIMERPROC proc;
};

class TimerService
{
  public:
    static TimerService& Get()
    {
        static auto* service = new TimerService; // outlives the statics: stopped at exit instead
        return *service;
    }

    // Adds a timer or restarts the one with the same key. Without a window the given id only finds
    // an existing timer; a new one gets a generated id, and 0 means that none was free.
    UINT_PTR Set(HWND hwnd, UINT_PTR id, DWORD thread, UINT elapse, TIMERPROC proc)
    {
        std::lock_guard<std::mutex> g(m_lock);
        StartLocked();
        auto now = Clock::now();
        Timer* t = FindLocked(hwnd, id, thread);
        if (!t && !hwnd) {
            id = NewThreadTimerIdLocked(thread);
            if (!id)
                return 0;
        }
        if (!t) {
            m_timers.push_back(Timer{hwnd, id, thread, proc, elapse, now});
            t = &m_timers.back();
        }
        t->proc = proc;
        t->elapse = elapse;
        t->due = now + std::chrono::milliseconds(elapse);
        t->pending = false;
        // Wakes the worker, which may be sleeping towards a later due time or waiting on an empty
        // table.
        m_cv.notify_all();
        return id;
    }

    bool Kill(HWND hwnd, UINT_PTR id, DWORD thread)
    {
        std::lock_guard<std::mutex> g(m_lock);
        auto before = m_timers.size();
        // The worker is not woken: at worst it wakes at the removed timer's time and finds nothing
        // due. A message already queued is left there, and Taken answers false for it while the id
        // stays unused.
        std::erase_if(m_timers, [&](const Timer& t) {
            return t.hwnd == hwnd && t.id == id && (hwnd || t.thread == thread);
        });
        return m_timers.size() != before;
    }

    void KillAll(HWND hwnd)
    {
        std::lock_guard<std::mutex> g(m_lock);
        std::erase_if(m_timers, [&](const Timer& t) { return t.hwnd == hwnd; });
    }

    bool Taken(const MSG& msg, TIMERPROC* proc)
    {
        std::lock_guard<std::mutex> g(m_lock);
        Timer* t = FindLocked(msg.hwnd, msg.wParam, GetCurrentThreadId());
        if (!t)
            return false;
        t->pending = false;
        *proc = t->proc;
        return true;
    }

  private:
    Timer* FindLocked(HWND hwnd, UINT_PTR id, DWORD thread)
    {
        for (Timer& t : m_timers) {
            if (t.hwnd == hwnd && t.id == id && (hwnd || t.thread == thread))
                return &t;
        }
        return nullptr;
    }

    UINT_PTR NewThreadTimerIdLocked(DWORD thread)
    {
        // Ids run from 1 to 0x7FFF and wrap, so 0x10000 tries pass over the whole range twice
        // before giving up.
        for (int tries = 0; tries < 0x10000; ++tries) {
            UINT_PTR id = m_nextThreadTimer++;
            if (m_nextThreadTimer > 0x7FFF)
                m_nextThreadTimer = 1;
            if (!FindLocked(nullptr, id, thread))
                return id;
        }
        return 0;
    }

    void StartLocked()
    {
        if (m_started)
            return;
        m_started = true;
        lw::HasMessageQueue(0); // the queues' statics exist before the stop at exit is registered
        m_worker = std::thread([this] { Run(); });
        std::atexit([] { Get().Stop(); });
    }

    void Stop()
    {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_stop = true;
            m_cv.notify_all();
        }
        if (m_worker.joinable())
            m_worker.join();
    }

    void Run()
    {
        std::unique_lock<std::mutex> g(m_lock);
        while (!m_stop) {
            if (m_timers.empty()) {
                m_cv.wait(g);
                continue;
            }
            auto next =
                std::min_element(m_timers.begin(), m_timers.end(), [](const Timer& a, const Timer& b) {
                    return a.due < b.due;
                })->due;
            if (Clock::now() < next) {
                m_cv.wait_until(g, next);
                continue;
            }
            auto now = Clock::now();
            std::vector<Post> posts;
            for (Timer& t : m_timers) {
                if (t.due > now)
                    continue;
                auto period = std::chrono::milliseconds(t.elapse);
                // Stepping from the old due time avoids drift; if that is still past, the missed
                // periods are dropped. With a period of 100 ms, due 1000 and now 1350, 1100 is too
                // late, so the next is 1450.
                t.due += period;
                if (t.due <= now)
                    t.due = now + period;
                // A 100 ms timer is posted again after 1 s without being taken, a 500 ms one after
                // 2 s.
                auto stale = std::max<Clock::duration>(std::chrono::seconds(1), period * 4);
                if (!t.pending || now - t.pendingSince > stale) {
                    t.pending = true;
                    t.pendingSince = now;
                    posts.push_back(Post{t.thread, t.hwnd, t.id, t.proc});
                }
            }
            g.unlock();
            std::vector<Post> failed;
            for (const Post& p : posts) {
                if (!lw::PostToThreadQueue(p.thread, p.hwnd, WM_TIMER, p.id,
                                           reinterpret_cast<LPARAM>(p.proc)) &&
                    GetLastError() == ERROR_INVALID_THREAD_ID)
                    failed.push_back(p);
            }
            g.lock();
            for (const Post& p : failed) // the thread is gone: so is its timer
                std::erase_if(m_timers, [&](const Timer& t) {
                    return t.thread == p.thread && t.id == p.id && t.hwnd == p.hwnd;
                });
        }
    }

    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<Timer> m_timers;
    UINT_PTR m_nextThreadTimer = 1;
    bool m_started = false;
    bool m_stop = false;
    std::thread m_worker;
};

} // namespace

namespace lw::ui
{

void KillWindowTimers(HWND hwnd)
{
    TimerService::Get().KillAll(hwnd);
}

bool TimerMessageTaken(const MSG& msg, TIMERPROC* proc)
{
    *proc = nullptr;
    return TimerService::Get().Taken(msg, proc);
}

} // namespace lw::ui

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc)
{
    EnsureInit();
    // A zero elapse is raised to the minimum; a period of zero would keep the worker's due time
    // from ever moving ahead of now.
    elapse = std::clamp<UINT>(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    DWORD thread = GetCurrentThreadId();
    if (hwnd) {
        WindowPtr w = Find(hwnd);
        if (!w || IsRoot(hwnd))
            return 0;
        // Messages go to the thread that owns the window, whichever thread calls.
        thread = w->thread;
    } else {
        lw::EnsureMessageQueue();
    }
    UINT_PTR r = TimerService::Get().Set(hwnd, id, thread, elapse, proc);
    if (!r && !hwnd)
        SetLastError(ERROR_NO_SYSTEM_RESOURCES);
    // A window timer with id 0 is valid, so success answers 1 there, because 0 would read as
    // failure.
    return hwnd && r == 0 ? 1 : r;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id)
{
    if (hwnd && !FindQuiet(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TimerService::Get().Kill(hwnd, id, GetCurrentThreadId()) ? TRUE : FALSE;
}
