// Command targets and their message maps; the command user-interface state.

#include "mfc/CCmdTarget.h"
#include "mfc/CMenu.h"
#include "mfc/CommandTable.h"

#include "mfc/CWnd.h"
#include "mfc/debug.h"

#include <atomic>

// Commands are routed by walking a chain of message maps from GetMessageMap towards the base
// classes, and a command that no entry takes goes on to the command table. CCmdUI uses the same
// route for menu items and controls: DoUpdate sends itself as the extra argument, the handler it
// reaches calls Enable, SetCheck or SetText on it, and the flag left by Enable decides whether a
// default state is applied. The wait cursor functions share one nesting count and one saved cursor
// across all targets.
IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

namespace
{

// Number of open BeginWaitCursor calls; only the step from 0 to 1 and the step from 1 to 0 touch
// the cursor.
std::atomic<int> g_waitCursorCount{0};
std::atomic<HCURSOR> g_cursorBeforeWait{nullptr};

} // namespace

CCmdTarget::CCmdTarget() = default;

CCmdTarget::~CCmdTarget() = default;

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    // The entry with a null pfn stops the entry loop in OnCmdMsg, and the null base function in
    // the map ends the chain, so each derived map must finish in the same way.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, 0, nullptr, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    UINT message = WM_COMMAND;
    UINT code = static_cast<UINT>(nCode);
    // Other codes may pack a message into the high word: 0x004E0005 splits into message 0x4E and
    // code 5, while a plain 0 has no high word and becomes WM_COMMAND with code 0. The update code
    // has to stay whole, because its high word is not a message.
    if (nCode != CN_UPDATE_COMMAND_UI) {
        message = HIWORD(static_cast<UINT>(nCode));
        code = LOWORD(static_cast<UINT>(nCode));
        if (message == 0)
            message = WM_COMMAND;
    }
    for (const AFX_MSGMAP* map = GetMessageMap(); map;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        // The first match wins, so an entry in a derived map hides one for the same command in its
        // base.
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
            // Entries for registered messages are passed over. The ID range includes both ends:
            // 100 to 105 takes 100 and 105 but not 106.
            if (e->pnMessage || e->nMessage != message || e->nCode != code || nID < e->nID ||
                nID > e->nLastID)
                continue;
            // A caller that passes pHandlerInfo only asks who would handle the command; the
            // handler is not run.
            if (pHandlerInfo) {
                pHandlerInfo->pTarget = this;
                pHandlerInfo->pEntry = e;
                return TRUE;
            }
            AFX_MSGCALL call{message, 0, 0, nID, nCode, pExtra, 0};
            // The handler's answer is final here: even FALSE does not lead on to the base maps or
            // the command table.
            return e->pfn(this, call);
        }
    }
    // Past its own map: the command table's entry whose context this target is.
    return lw::RouteCommandToTable(this, nID, nCode, pExtra, pHandlerInfo);
}

void CCmdTarget::BeginWaitCursor()
{
    if (g_waitCursorCount.fetch_add(1) == 0)
        g_cursorBeforeWait.store(SetCursor(LoadCursorA(nullptr, IDC_WAIT)));
}

void CCmdTarget::EndWaitCursor()
{
    // A call with no open BeginWaitCursor does nothing, so the saved cursor is not put back twice.
    int before = g_waitCursorCount.load();
    if (before <= 0)
        return;
    if (g_waitCursorCount.fetch_sub(1) == 1)
        SetCursor(g_cursorBeforeWait.load() ? g_cursorBeforeWait.load() : LoadCursorA(nullptr, IDC_ARROW));
}

void CCmdTarget::RestoreWaitCursor()
{
    // Puts the wait cursor back after other code has changed it, leaving the nesting count as it
    // was.
    if (g_waitCursorCount.load() > 0)
        SetCursor(LoadCursorA(nullptr, IDC_WAIT));
}

// --- CCmdUI ---

CCmdUI::CCmdUI()
    : m_nID(0), m_nIndex(0), m_pMenu(nullptr), m_pSubMenu(nullptr), m_pOther(nullptr),
      m_bEnableChanged(FALSE), m_bContinueRouting(FALSE), m_nIndexMax(0), m_pParentMenu(nullptr)
{
}

CCmdUI::~CCmdUI() = default;

void CCmdUI::Enable(BOOL bOn)
{
    if (m_pMenu) {
        // A popup's entry is not changed through the first command inside it.
        if (!m_pSubMenu)
            m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (bOn ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
    } else if (m_pOther) {
        HWND other = m_pOther->m_hWnd;
        // Must come before EnableWindow, since disabling a window does not take the keyboard focus
        // away from it.
        if (!bOn && ::GetFocus() == other) {
            // The focus moves on to the next tab stop, or to the parent.
            HWND next = nullptr;
            // Looks only at siblings after the control in Z order and does not wrap round to the
            // first one.
            for (HWND h = ::GetWindow(other, GW_HWNDNEXT); h && h != other; h = ::GetWindow(h, GW_HWNDNEXT)) {
                DWORD style = static_cast<DWORD>(::GetWindowLongA(h, GWL_STYLE));
                if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) {
                    next = h;
                    break;
                }
            }
            ::SetFocus(next ? next : ::GetParent(other));
        }
        ::EnableWindow(other, bOn);
    }
    // Set even when no item or window was changed: it tells DoUpdate that the state has been
    // decided.
    m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int nCheck)
{
    if (m_pMenu) {
        if (!m_pSubMenu)
            m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (nCheck ? MF_CHECKED : MF_UNCHECKED));
    } else if (m_pOther && (m_pOther->SendMessage(WM_GETDLGCODE) & DLGC_BUTTON)) {
        // The value goes through unchanged, so 2 can give a three-state button its indeterminate
        // state, while a menu item knows only zero and nonzero. The DLGC_BUTTON test keeps the
        // message from other kinds of control.
        m_pOther->SendMessage(BM_SETCHECK, static_cast<WPARAM>(nCheck));
    }
}

void CCmdUI::SetRadio(BOOL bOn)
{
    if (m_pMenu && !m_pSubMenu) {
        MENUITEMINFOA info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE;
        // The type is read first so that its other bits survive when the radio mark is switched.
        if (m_pMenu->GetMenuItemInfo(m_nIndex, &info, TRUE)) {
            info.fType = bOn ? (info.fType | MFT_RADIOCHECK) : (info.fType & ~MFT_RADIOCHECK);
            m_pMenu->SetMenuItemInfo(m_nIndex, &info, TRUE);
        }
    }
    SetCheck(bOn ? 1 : 0);
}

void CCmdUI::SetText(LPCTSTR lpszText)
{
    if (m_pMenu) {
        if (!m_pSubMenu) {
            UINT state = m_pMenu->GetMenuState(m_nIndex, MF_BYPOSITION);
            // ModifyMenu replaces the item's state too, so the old state is handed back to keep a
            // check mark or greying. The type bits and the high byte, which holds the item count
            // for a popup, must not go along as flags.
            state &= ~(MF_BITMAP | MF_OWNERDRAW | MF_SEPARATOR | MF_POPUP | 0xFF00);
            m_pMenu->ModifyMenu(m_nIndex, MF_BYPOSITION | MF_STRING | state, m_nID, lpszText);
        }
    } else if (m_pOther) {
        CString now;
        m_pOther->GetWindowText(now);
        // Unchanged text is not set again, which spares a repaint on repeated updates; null counts
        // as empty text.
        if (now != (lpszText ? lpszText : ""))
            m_pOther->SetWindowText(lpszText);
    }
}

void CCmdUI::ContinueRouting()
{
    m_bContinueRouting = TRUE;
}

BOOL CCmdUI::DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler)
{
    if (m_nID == 0 || LOWORD(m_nID) == 0xFFFF || !pTarget)
        return TRUE; // not a command
    // Cleared for each item, so that an Enable call for an earlier one does not count for this
    // one.
    m_bEnableChanged = FALSE;
    BOOL result = pTarget->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
    if (bDisableIfNoHndler && !m_bEnableChanged) {
        AFX_CMDHANDLERINFO info{nullptr, nullptr};
        // With info passed, OnCmdMsg only looks for a command handler. The item is enabled if
        // there is one and greyed if not, but the returned result stays that of the update pass.
        BOOL handler = pTarget->OnCmdMsg(m_nID, CN_COMMAND, this, &info);
        Enable(handler);
    }
    return result;
}
