#pragma once
// CCmdTarget, the base of everything that takes messages and commands, its message maps, and
// CCmdUI, the state of a command's user interface.
//
// A message map is a static table per class, searched before the tables of its base classes. Each
// entry holds a thunk, a plain function that the entry macro makes from a lambda: it casts the
// target to the class (ThisClass, an alias that BEGIN_MESSAGE_MAP makes), unpacks the message's
// parameters into the handler's typed arguments, calls the handler, and packs its answer into
// AFX_MSGCALL::result. The thunk returns TRUE when the message counts as handled (the _EX forms
// pass on the handler's BOOL).
//
// Adding an entry macro for a window message: one line of AFX_MSG_ENTRY with the message and the
// call, using `self` (the target as ThisClass), `wParam`, `lParam` and `call.result`, e.g.
//     #define ON_WM_MOVE() AFX_MSG_ENTRY(WM_MOVE, self->OnMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)))
// plus a default handler in CWnd (afx_msg, calling Default()) with the framework's signature.
// Command and notification entries use AFX_CMD_ENTRY the same way, with `nIDCmd` and `call`.

#include "mfc/CObject.h"
#include "mfc/ui_export.h"
#include "mfc/winuser.h"

#include <type_traits>
#include <utility>

class CCmdTarget;
class CCmdUI;
class CMenu;
class CWnd;
struct AFX_MSGMAP_ENTRY;

#ifndef afx_msg
#define afx_msg
#endif

// Codes of OnCmdMsg's nCode for commands (notification codes of controls are in the low word).
constexpr int CN_COMMAND = 0;
constexpr int CN_UPDATE_COMMAND_UI = -1;

// What a thunk gets: the message and, for commands and notifications, the id, code and extra data
// (CCmdUI* for CN_UPDATE_COMMAND_UI, AFX_NOTIFY* for notifications).
struct AFX_MSGCALL {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    UINT nID;
    int nCode;
    void* pExtra;
    LRESULT result;
};
using AFX_PMSGTHUNK = BOOL (*)(CCmdTarget* target, AFX_MSGCALL& call);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;         // window message; WM_COMMAND or WM_NOTIFY (+ WM_REFLECT_BASE) for commands; 0 ends
    UINT nCode;            // control notification code (low word), CN_UPDATE_COMMAND_UI, or 0
    UINT nID;              // first control or command id
    UINT nLastID;          // last id
    UINT_PTR nSig;         // kept for the framework's layout; unused
    const UINT* pnMessage; // a registered message: the variable that holds its number
    AFX_PMSGTHUNK pfn;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// pExtra of a WM_NOTIFY dispatched to OnCmdMsg.
struct AFX_NOTIFY {
    LRESULT* pResult;
    NMHDR* pNMHDR;
};

// lParam of a reflected WM_CTLCOLOR.
struct AFX_CTLCOLOR {
    HWND hWnd;
    HDC hDC;
    UINT nCtlType;
};

// Filled by OnCmdMsg instead of calling the handler, when asked whether one exists.
struct AFX_CMDHANDLERINFO {
    CCmdTarget* pTarget;
    const AFX_MSGMAP_ENTRY* pEntry;
};

// THREAD-SAFETY: message maps are constant and may be searched from any thread; a target is used by
// the thread that owns it.
class QZMFCUI_API CCmdTarget : public CObject
{
    DECLARE_DYNAMIC(CCmdTarget)
  public:
    CCmdTarget();
    ~CCmdTarget() override;

    // Routes a command (nCode CN_COMMAND, a control notification, CN_UPDATE_COMMAND_UI, or
    // MAKELONG(code, WM_NOTIFY) with an AFX_NOTIFY) to this target's map and its bases' maps.
    // TRUE when a handler took it; with pHandlerInfo, only whether one exists (nothing is called).
    // Overrides that route further (frames to views and documents) call this for their own map.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

    // The wait cursor, counted.
    void BeginWaitCursor();
    void EndWaitCursor();
    void RestoreWaitCursor();

    // This object's message map (the most derived class's); made by DECLARE_MESSAGE_MAP.
    virtual const AFX_MSGMAP* GetMessageMap() const;

  protected:
    static const AFX_MSGMAP* PASCAL GetThisMessageMap();
};

// The user-interface state of one command: a menu item or a control. The update handlers
// (ON_UPDATE_COMMAND_UI) set it; without a menu (menus come with the menu layer) it acts on
// m_pOther, the control.
class QZMFCUI_API CCmdUI
{
  public:
    CCmdUI();
    virtual ~CCmdUI();

    // Enables or disables the control (moving the focus away from a control being disabled).
    virtual void Enable(BOOL bOn = TRUE);
    // BM_SETCHECK to a button control.
    virtual void SetCheck(int nCheck = 1);
    virtual void SetRadio(BOOL bOn = TRUE);
    virtual void SetText(LPCTSTR lpszText);
    // The command goes on to the next target of the routing.
    void ContinueRouting();

    // Asks pTarget's update handlers; with bDisableIfNoHndler, disables the command when no handler
    // for the command itself exists and no update handler changed the enabled state.
    BOOL DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);

    UINT m_nID;
    UINT m_nIndex;
    CMenu* m_pMenu;
    CMenu* m_pSubMenu;
    CWnd* m_pOther;
    BOOL m_bEnableChanged;
    BOOL m_bContinueRouting;
    UINT m_nIndexMax;
    CMenu* m_pParentMenu;
};

// --- Declaring and defining message maps ---

#define DECLARE_MESSAGE_MAP()                                                                                \
  protected:                                                                                                 \
    static const AFX_MSGMAP* PASCAL GetThisMessageMap();                                                     \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                               \
    const AFX_MSGMAP* theClass::GetMessageMap() const                                                        \
    {                                                                                                        \
        return GetThisMessageMap();                                                                          \
    }                                                                                                        \
    const AFX_MSGMAP* PASCAL theClass::GetThisMessageMap()                                                   \
    {                                                                                                        \
        using ThisClass [[maybe_unused]] = theClass;                                                         \
        using TheBaseClass = baseClass;                                                                      \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

#define BEGIN_TEMPLATE_MESSAGE_MAP(theClass, type_name, baseClass)                                           \
    template <typename type_name> const AFX_MSGMAP* theClass<type_name>::GetMessageMap() const               \
    {                                                                                                        \
        return GetThisMessageMap();                                                                          \
    }                                                                                                        \
    template <typename type_name> const AFX_MSGMAP* PASCAL theClass<type_name>::GetThisMessageMap()          \
    {                                                                                                        \
        using ThisClass [[maybe_unused]] = theClass<type_name>;                                              \
        using TheBaseClass = baseClass;                                                                      \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

#define END_MESSAGE_MAP()                                                                                    \
    {                                                                                                        \
        0, 0, 0, 0, 0, nullptr, nullptr                                                                      \
    }                                                                                                        \
    }                                                                                                        \
    ;                                                                                                        \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]};            \
    return &messageMap;                                                                                      \
    }

// An entry for a window message: the statements run with self, wParam, lParam and call.
#define AFX_MSG_ENTRY(message, ...)                                                                          \
    {(message), 0, 0, 0, 0, nullptr, [](CCmdTarget* _target, AFX_MSGCALL& call) -> BOOL {                    \
         [[maybe_unused]] auto* self = static_cast<ThisClass*>(_target);                                     \
         [[maybe_unused]] WPARAM wParam = call.wParam;                                                       \
         [[maybe_unused]] LPARAM lParam = call.lParam;                                                       \
         __VA_ARGS__;                                                                                        \
         return TRUE;                                                                                        \
     }},

// An entry for commands and notifications: the expression (a BOOL: handled) runs with self,
// nIDCmd (the command's id) and call.
#define AFX_CMD_ENTRY(message, code, first, last, ...)                                                       \
    {(message),                                                                                              \
     static_cast<UINT>(code),                                                                                \
     static_cast<UINT>(first),                                                                               \
     static_cast<UINT>(last),                                                                                \
     0,                                                                                                      \
     nullptr,                                                                                                \
     [](CCmdTarget* _target, AFX_MSGCALL& call) -> BOOL {                                                    \
         [[maybe_unused]] auto* self = static_cast<ThisClass*>(_target);                                     \
         [[maybe_unused]] UINT nIDCmd = call.nID;                                                            \
         return (__VA_ARGS__);                                                                               \
     }},

namespace lw::afx
{

// Calls a handler and turns what it returns into a BOOL "handled" (void counts as TRUE).
template <class T, class F, class... A> BOOL Handled(T* self, F fn, A&&... args)
{
    if constexpr (std::is_void_v<decltype((self->*fn)(std::forward<A>(args)...))>) {
        (self->*fn)(std::forward<A>(args)...);
        return TRUE;
    } else {
        return (self->*fn)(std::forward<A>(args)...) ? TRUE : FALSE;
    }
}

// Calls a handler and turns what it returns into an LRESULT (void is 0).
template <class T, class F, class... A> LRESULT Result(T* self, F fn, A&&... args)
{
    if constexpr (std::is_void_v<decltype((self->*fn)(std::forward<A>(args)...))>) {
        (self->*fn)(std::forward<A>(args)...);
        return 0;
    } else {
        return static_cast<LRESULT>((self->*fn)(std::forward<A>(args)...));
    }
}

// An update handler's call: the command stops at it unless it calls ContinueRouting.
template <class T, class F> BOOL UpdateUI(T* self, F fn, AFX_MSGCALL& call)
{
    auto* ui = static_cast<CCmdUI*>(call.pExtra);
    ui->m_bContinueRouting = FALSE;
    (self->*fn)(ui);
    return !ui->m_bContinueRouting;
}

inline LRESULT* NotifyResult(AFX_MSGCALL& call)
{
    return static_cast<AFX_NOTIFY*>(call.pExtra)->pResult;
}

inline NMHDR* NotifyHeader(AFX_MSGCALL& call)
{
    return static_cast<AFX_NOTIFY*>(call.pExtra)->pNMHDR;
}

} // namespace lw::afx

// --- Messages ---

// LRESULT memberFxn(WPARAM, LPARAM)
#define ON_MESSAGE(message, memberFxn)                                                                       \
    AFX_MSG_ENTRY(message, call.result = lw::afx::Result(self, memberFxn, wParam, lParam))
// void memberFxn()
#define ON_MESSAGE_VOID(message, memberFxn) AFX_MSG_ENTRY(message, (self->*memberFxn)(); call.result = 0)
// LRESULT memberFxn(WPARAM, LPARAM) for a message registered into the variable
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn)                                                   \
    {0xC000, 0, 0, 0, 0, &(nMessageVariable), [](CCmdTarget* _target, AFX_MSGCALL& call) -> BOOL {           \
         call.result =                                                                                       \
             lw::afx::Result(static_cast<ThisClass*>(_target), memberFxn, call.wParam, call.lParam);         \
         return TRUE;                                                                                        \
     }},
// void memberFxn(WPARAM, LPARAM), in CWinThread maps: messages posted to the thread
#define ON_THREAD_MESSAGE(message, memberFxn) AFX_MSG_ENTRY(message, (self->*memberFxn)(wParam, lParam))
#define ON_REGISTERED_THREAD_MESSAGE(nMessageVariable, memberFxn)                                            \
    {0xC000, 0, 0, 0, 0, &(nMessageVariable), [](CCmdTarget* _target, AFX_MSGCALL& call) -> BOOL {           \
         (static_cast<ThisClass*>(_target)->*memberFxn)(call.wParam, call.lParam);                           \
         return TRUE;                                                                                        \
     }},

// --- Commands ---

// void memberFxn()
#define ON_COMMAND(nID, memberFxn)                                                                           \
    AFX_CMD_ENTRY(WM_COMMAND, CN_COMMAND, nID, nID, lw::afx::Handled(self, memberFxn) || TRUE)
// void memberFxn(UINT id)
#define ON_COMMAND_RANGE(nID, nLastID, memberFxn)                                                            \
    AFX_CMD_ENTRY(WM_COMMAND, CN_COMMAND, nID, nLastID, lw::afx::Handled(self, memberFxn, nIDCmd) || TRUE)
// BOOL memberFxn(UINT id): FALSE lets the command go on to the next target
#define ON_COMMAND_EX(nID, memberFxn)                                                                        \
    AFX_CMD_ENTRY(WM_COMMAND, CN_COMMAND, nID, nID, lw::afx::Handled(self, memberFxn, nIDCmd))
#define ON_COMMAND_EX_RANGE(nID, nLastID, memberFxn)                                                         \
    AFX_CMD_ENTRY(WM_COMMAND, CN_COMMAND, nID, nLastID, lw::afx::Handled(self, memberFxn, nIDCmd))
// void memberFxn(CCmdUI*)
#define ON_UPDATE_COMMAND_UI(nID, memberFxn)                                                                 \
    AFX_CMD_ENTRY(WM_COMMAND, CN_UPDATE_COMMAND_UI, nID, nID, lw::afx::UpdateUI(self, memberFxn, call))
#define ON_UPDATE_COMMAND_UI_RANGE(nID, nLastID, memberFxn)                                                  \
    AFX_CMD_ENTRY(WM_COMMAND, CN_UPDATE_COMMAND_UI, nID, nLastID, lw::afx::UpdateUI(self, memberFxn, call))
// void memberFxn(): a control's notification (WM_COMMAND with the code in the high word)
#define ON_CONTROL(wNotifyCode, nID, memberFxn)                                                              \
    AFX_CMD_ENTRY(WM_COMMAND, static_cast<WORD>(wNotifyCode), nID, nID,                                      \
                  lw::afx::Handled(self, memberFxn) || TRUE)
// void memberFxn(UINT id)
#define ON_CONTROL_RANGE(wNotifyCode, nID, nLastID, memberFxn)                                               \
    AFX_CMD_ENTRY(WM_COMMAND, static_cast<WORD>(wNotifyCode), nID, nLastID,                                  \
                  lw::afx::Handled(self, memberFxn, nIDCmd) || TRUE)
// void memberFxn(NMHDR*, LRESULT*)
#define ON_NOTIFY(wNotifyCode, nID, memberFxn)                                                               \
    AFX_CMD_ENTRY(                                                                                           \
        WM_NOTIFY, static_cast<WORD>(wNotifyCode), nID, nID,                                                 \
        lw::afx::Handled(self, memberFxn, lw::afx::NotifyHeader(call), lw::afx::NotifyResult(call)) || TRUE)
// void memberFxn(UINT id, NMHDR*, LRESULT*)
#define ON_NOTIFY_RANGE(wNotifyCode, nID, nLastID, memberFxn)                                                \
    AFX_CMD_ENTRY(WM_NOTIFY, static_cast<WORD>(wNotifyCode), nID, nLastID,                                   \
                  lw::afx::Handled(self, memberFxn, nIDCmd, lw::afx::NotifyHeader(call),                     \
                                   lw::afx::NotifyResult(call)) ||                                           \
                      TRUE)
// BOOL memberFxn(UINT id, NMHDR*, LRESULT*)
#define ON_NOTIFY_EX(wNotifyCode, nID, memberFxn)                                                            \
    AFX_CMD_ENTRY(                                                                                           \
        WM_NOTIFY, static_cast<WORD>(wNotifyCode), nID, nID,                                                 \
        lw::afx::Handled(self, memberFxn, nIDCmd, lw::afx::NotifyHeader(call), lw::afx::NotifyResult(call)))
#define ON_NOTIFY_EX_RANGE(wNotifyCode, nID, nLastID, memberFxn)                                             \
    AFX_CMD_ENTRY(                                                                                           \
        WM_NOTIFY, static_cast<WORD>(wNotifyCode), nID, nLastID,                                             \
        lw::afx::Handled(self, memberFxn, nIDCmd, lw::afx::NotifyHeader(call), lw::afx::NotifyResult(call)))
// The control handles its own notification: void memberFxn() / BOOL memberFxn()
#define ON_CONTROL_REFLECT(wNotifyCode, memberFxn)                                                           \
    AFX_CMD_ENTRY(WM_REFLECT_BASE + WM_COMMAND, static_cast<WORD>(wNotifyCode), 0, 0,                        \
                  lw::afx::Handled(self, memberFxn) || TRUE)
#define ON_CONTROL_REFLECT_EX(wNotifyCode, memberFxn)                                                        \
    AFX_CMD_ENTRY(WM_REFLECT_BASE + WM_COMMAND, static_cast<WORD>(wNotifyCode), 0, 0,                        \
                  lw::afx::Handled(self, memberFxn))
// void memberFxn(NMHDR*, LRESULT*) / BOOL memberFxn(NMHDR*, LRESULT*)
#define ON_NOTIFY_REFLECT(wNotifyCode, memberFxn)                                                            \
    AFX_CMD_ENTRY(                                                                                           \
        WM_REFLECT_BASE + WM_NOTIFY, static_cast<WORD>(wNotifyCode), 0, 0,                                   \
        lw::afx::Handled(self, memberFxn, lw::afx::NotifyHeader(call), lw::afx::NotifyResult(call)) || TRUE)
#define ON_NOTIFY_REFLECT_EX(wNotifyCode, memberFxn)                                                         \
    AFX_CMD_ENTRY(                                                                                           \
        WM_REFLECT_BASE + WM_NOTIFY, static_cast<WORD>(wNotifyCode), 0, 0,                                   \
        lw::afx::Handled(self, memberFxn, lw::afx::NotifyHeader(call), lw::afx::NotifyResult(call)))
// void memberFxn(CCmdUI*): update handler of the control itself
#define ON_UPDATE_COMMAND_UI_REFLECT(memberFxn)                                                              \
    AFX_CMD_ENTRY(WM_REFLECT_BASE + WM_COMMAND, static_cast<WORD>(CN_UPDATE_COMMAND_UI), 0, 0,               \
                  lw::afx::UpdateUI(self, memberFxn, call))

// The notification entries of the standard controls.
#define ON_BN_CLICKED(nID, memberFxn) ON_CONTROL(BN_CLICKED, nID, memberFxn)
#define ON_BN_DOUBLECLICKED(nID, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, nID, memberFxn)
#define ON_BN_SETFOCUS(nID, memberFxn) ON_CONTROL(BN_SETFOCUS, nID, memberFxn)
#define ON_BN_KILLFOCUS(nID, memberFxn) ON_CONTROL(BN_KILLFOCUS, nID, memberFxn)
#define ON_BN_PAINT(nID, memberFxn) ON_CONTROL(BN_PAINT, nID, memberFxn)
#define ON_BN_HILITE(nID, memberFxn) ON_CONTROL(BN_HILITE, nID, memberFxn)
#define ON_BN_UNHILITE(nID, memberFxn) ON_CONTROL(BN_UNHILITE, nID, memberFxn)
#define ON_BN_DISABLE(nID, memberFxn) ON_CONTROL(BN_DISABLE, nID, memberFxn)
#define ON_BN_PUSHED(nID, memberFxn) ON_CONTROL(BN_PUSHED, nID, memberFxn)
#define ON_BN_UNPUSHED(nID, memberFxn) ON_CONTROL(BN_UNPUSHED, nID, memberFxn)
#define ON_EN_SETFOCUS(nID, memberFxn) ON_CONTROL(EN_SETFOCUS, nID, memberFxn)
#define ON_EN_KILLFOCUS(nID, memberFxn) ON_CONTROL(EN_KILLFOCUS, nID, memberFxn)
#define ON_EN_CHANGE(nID, memberFxn) ON_CONTROL(EN_CHANGE, nID, memberFxn)
#define ON_EN_UPDATE(nID, memberFxn) ON_CONTROL(EN_UPDATE, nID, memberFxn)
#define ON_EN_ERRSPACE(nID, memberFxn) ON_CONTROL(EN_ERRSPACE, nID, memberFxn)
#define ON_EN_MAXTEXT(nID, memberFxn) ON_CONTROL(EN_MAXTEXT, nID, memberFxn)
#define ON_EN_HSCROLL(nID, memberFxn) ON_CONTROL(EN_HSCROLL, nID, memberFxn)
#define ON_EN_VSCROLL(nID, memberFxn) ON_CONTROL(EN_VSCROLL, nID, memberFxn)
#define ON_CBN_ERRSPACE(nID, memberFxn) ON_CONTROL(CBN_ERRSPACE, nID, memberFxn)
#define ON_CBN_SELCHANGE(nID, memberFxn) ON_CONTROL(CBN_SELCHANGE, nID, memberFxn)
#define ON_CBN_DBLCLK(nID, memberFxn) ON_CONTROL(CBN_DBLCLK, nID, memberFxn)
#define ON_CBN_SETFOCUS(nID, memberFxn) ON_CONTROL(CBN_SETFOCUS, nID, memberFxn)
#define ON_CBN_KILLFOCUS(nID, memberFxn) ON_CONTROL(CBN_KILLFOCUS, nID, memberFxn)
#define ON_CBN_EDITCHANGE(nID, memberFxn) ON_CONTROL(CBN_EDITCHANGE, nID, memberFxn)
#define ON_CBN_EDITUPDATE(nID, memberFxn) ON_CONTROL(CBN_EDITUPDATE, nID, memberFxn)
#define ON_CBN_DROPDOWN(nID, memberFxn) ON_CONTROL(CBN_DROPDOWN, nID, memberFxn)
#define ON_CBN_CLOSEUP(nID, memberFxn) ON_CONTROL(CBN_CLOSEUP, nID, memberFxn)
#define ON_CBN_SELENDOK(nID, memberFxn) ON_CONTROL(CBN_SELENDOK, nID, memberFxn)
#define ON_CBN_SELENDCANCEL(nID, memberFxn) ON_CONTROL(CBN_SELENDCANCEL, nID, memberFxn)
#define ON_LBN_ERRSPACE(nID, memberFxn) ON_CONTROL(LBN_ERRSPACE, nID, memberFxn)
#define ON_LBN_SELCHANGE(nID, memberFxn) ON_CONTROL(LBN_SELCHANGE, nID, memberFxn)
#define ON_LBN_DBLCLK(nID, memberFxn) ON_CONTROL(LBN_DBLCLK, nID, memberFxn)
#define ON_LBN_SELCANCEL(nID, memberFxn) ON_CONTROL(LBN_SELCANCEL, nID, memberFxn)
#define ON_LBN_SETFOCUS(nID, memberFxn) ON_CONTROL(LBN_SETFOCUS, nID, memberFxn)
#define ON_LBN_KILLFOCUS(nID, memberFxn) ON_CONTROL(LBN_KILLFOCUS, nID, memberFxn)
#define ON_STN_CLICKED(nID, memberFxn) ON_CONTROL(STN_CLICKED, nID, memberFxn)
#define ON_STN_DBLCLK(nID, memberFxn) ON_CONTROL(STN_DBLCLK, nID, memberFxn)
#define ON_STN_ENABLE(nID, memberFxn) ON_CONTROL(STN_ENABLE, nID, memberFxn)
#define ON_STN_DISABLE(nID, memberFxn) ON_CONTROL(STN_DISABLE, nID, memberFxn)
