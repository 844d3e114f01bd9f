#pragma once
// Per-thread message queues: posted messages, sent messages across threads, WM_QUIT, and the
// waits that pump them. A thread gets its queue on its first GetMessageA, PeekMessageA,
// MsgWaitForMultipleObjects(Ex), WaitMessage or lw::EnsureMessageQueue; it goes when the thread ends.
//
// Filters: a null window takes every message of the thread, (HWND)-1 only messages without a
// window, any other window only its own messages. A range min..max is inclusive; 0..0 takes all.
// WM_QUIT passes every range filter.
// Order of retrieval: sent messages are dispatched first, then posted messages in the order they
// were posted, then the WM_QUIT of PostQuitMessage once no matching posted message is left.

#include "win32/error.h"
#include "win32/export.h"
#include "win32/types.h"

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time; // GetTickCount() when posted
    POINT pt;   // (0, 0): no cursor position is known to the queue
};
using LPMSG = MSG*;
using PMSG = MSG*;

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

constexpr UINT QS_KEY = 0x0001;
constexpr UINT QS_MOUSEMOVE = 0x0002;
constexpr UINT QS_MOUSEBUTTON = 0x0004;
constexpr UINT QS_POSTMESSAGE = 0x0008;
constexpr UINT QS_TIMER = 0x0010;
constexpr UINT QS_PAINT = 0x0020;
constexpr UINT QS_SENDMESSAGE = 0x0040;
constexpr UINT QS_HOTKEY = 0x0080;
constexpr UINT QS_ALLPOSTMESSAGE = 0x0100;
constexpr UINT QS_RAWINPUT = 0x0400;
constexpr UINT QS_MOUSE = QS_MOUSEMOVE | QS_MOUSEBUTTON;
constexpr UINT QS_INPUT = QS_MOUSE | QS_KEY | QS_RAWINPUT;
constexpr UINT QS_ALLEVENTS = QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY;
constexpr UINT QS_ALLINPUT = QS_ALLEVENTS | QS_SENDMESSAGE;

// PeekMessageA: a QS_* mask in the high word limits which kinds it looks at.
constexpr UINT PM_QS_INPUT = QS_INPUT << 16;
constexpr UINT PM_QS_POSTMESSAGE = (QS_POSTMESSAGE | QS_HOTKEY | QS_TIMER) << 16;
constexpr UINT PM_QS_PAINT = QS_PAINT << 16;
constexpr UINT PM_QS_SENDMESSAGE = QS_SENDMESSAGE << 16;

constexpr DWORD MWMO_WAITALL = 0x0001;
constexpr DWORD MWMO_ALERTABLE = 0x0002;
constexpr DWORD MWMO_INPUTAVAILABLE = 0x0004;

// Blocks until a matching message; 0 for WM_QUIT, -1 (ERROR_INVALID_PARAMETER) on bad arguments.
QZWIN32_API BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
// FALSE when no matching message is there; PM_REMOVE takes it out of the queue.
QZWIN32_API BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
// FALSE with ERROR_INVALID_THREAD_ID when that thread has no queue.
QZWIN32_API BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// WM_QUIT with this exit code comes once no matching posted message is left in the queue.
QZWIN32_API void PostQuitMessage(int exitCode);
// Blocks until a message is posted that the thread has not yet seen in a GetMessageA/PeekMessageA
// (sent messages are dispatched meanwhile).
QZWIN32_API BOOL WaitMessage();
// As WaitForMultipleObjects (count < MAXIMUM_WAIT_OBJECTS, handles may be null when 0), and also
// returns WAIT_OBJECT_0 + count as soon as a posted message of a kind in wakeMask is in the queue
// (as with MWMO_INPUTAVAILABLE). Sent messages are dispatched while it waits. With wait-all, either
// all objects are taken or the message is reported.
QZWIN32_API DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                            DWORD milliseconds, DWORD wakeMask);
QZWIN32_API DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds,
                                              DWORD wakeMask, DWORD flags);
// QS_* bits of what is in the calling thread's queue, in both words.
QZWIN32_API DWORD GetQueueStatus(UINT flags);
// TRUE while the calling thread handles a message sent from another thread.
QZWIN32_API BOOL InSendMessage();
// Answers the sent message being handled now, so its sender goes on; FALSE when there is none.
QZWIN32_API BOOL ReplyMessage(LRESULT result);
// Time and position of the message last retrieved by GetMessageA/PeekMessageA on this thread.
QZWIN32_API LONG GetMessageTime();
QZWIN32_API DWORD GetMessagePos();

inline BOOL GetMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    return GetMessageA(msg, hwnd, filterMin, filterMax);
}
inline BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    return PeekMessageA(msg, hwnd, filterMin, filterMax, removeFlags);
}
inline BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    return PostThreadMessageA(threadId, message, wParam, lParam);
}

namespace lw
{

// A queue holds at most this many posted messages; more fail with ERROR_NOT_ENOUGH_QUOTA.
constexpr unsigned kMaxPostedMessages = 10000;

// Gives the calling thread its queue now.
QZWIN32_API BOOL EnsureMessageQueue();
QZWIN32_API BOOL HasMessageQueue(DWORD threadId);

// Posts to the queue of a thread (the window layer's PostMessage); as PostThreadMessageA otherwise.
QZWIN32_API BOOL PostToThreadQueue(DWORD threadId, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Takes every pending posted message of this kind (for this window, or for all when hwnd is null)
// out of a thread's queue; WM_QUIT also takes a pending PostQuitMessage. Returns how many.
QZWIN32_API DWORD RemovePendingMessages(DWORD threadId, HWND hwnd, UINT message);

// Called with ctx on the posting thread, outside every lock of the queue, right after a posted or
// sent message (or a quit) entered the queue of that thread. It must be quick and thread-safe
// (wake an event loop); it may post. Gives the thread its queue when it has none yet (FALSE with
// ERROR_INVALID_THREAD_ID for a thread unknown here). Replacing or clearing the hook waits until
// running calls of the old one have returned, so its ctx may be freed afterwards.
using QueueWakeHook = void (*)(void* ctx);
QZWIN32_API BOOL SetQueueWakeHook(DWORD threadId, QueueWakeHook hook, void* ctx);

// Delivers sent messages, process-wide; called on the thread that owns the target queue.
using SentMessageDispatcher = LRESULT (*)(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
QZWIN32_API void SetSentMessageDispatcher(SentMessageDispatcher dispatcher);

// Sends a message to a thread and waits for the dispatcher's answer. On the same thread it calls the
// dispatcher directly. Across threads the message waits in the target's queue until that thread
// dispatches sent messages (in GetMessageA, PeekMessageA, MsgWait*, WaitMessage,
// DispatchSentMessages, or its own SendMessageToThread); meanwhile the caller dispatches messages
// sent to itself. FALSE with ERROR_TIMEOUT after the time-out: a message not yet taken is withdrawn
// and never runs; one already taken is waited for until the dispatcher returns, so data the caller
// passed stays valid while it runs. ERROR_INVALID_THREAD_ID when the thread has no queue or ends
// first, or ERROR_CALL_NOT_IMPLEMENTED when no dispatcher is set. Debug builds report a receiver
// that blocks in a wait (not taking sent messages) while the message waits.
QZWIN32_API BOOL SendMessageToThread(DWORD threadId, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                     LRESULT* result, DWORD milliseconds);

// Dispatches the messages sent to the calling thread; returns how many.
QZWIN32_API DWORD DispatchSentMessages();

} // namespace lw
