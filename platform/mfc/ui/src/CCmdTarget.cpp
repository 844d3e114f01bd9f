// Command targets and their message maps; the command user-interface state.

#include "mfc/CCmdTarget.h"

#include "mfc/CWnd.h"
#include "mfc/debug.h"

#include <atomic>

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

namespace
{

std::atomic<int> g_waitCursorCount{0};
std::atomic<HCURSOR> g_cursorBeforeWait{nullptr};

} // namespace

CCmdTarget::CCmdTarget() = default;

CCmdTarget::~CCmdTarget() = default;

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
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
    if (nCode != CN_UPDATE_COMMAND_UI) {
        message = HIWORD(static_cast<UINT>(nCode));
        code = LOWORD(static_cast<UINT>(nCode));
        if (message == 0)
            message = WM_COMMAND;
    }
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
            if (e->pnMessage || e->nMessage != message || e->nCode != code || nID < e->nID || nID > e->nLastID)
                continue;
            if (pHandlerInfo) {
                pHandlerInfo->pTarget = this;
                pHandlerInfo->pEntry = e;
                return TRUE;
            }
            AFX_MSGCALL call{message, 0, 0, nID, nCode, pExtra, 0};
            return e->pfn(this, call);
        }
    }
    return FALSE;
}

void CCmdTarget::BeginWaitCursor()
{
    if (g_waitCursorCount.fetch_add(1) == 0)
        g_cursorBeforeWait.store(SetCursor(LoadCursorA(nullptr, IDC_WAIT)));
}

void CCmdTarget::EndWaitCursor()
{
    int before = g_waitCursorCount.load();
    if (before <= 0)
        return;
    if (g_waitCursorCount.fetch_sub(1) == 1)
        SetCursor(g_cursorBeforeWait.load() ? g_cursorBeforeWait.load() : LoadCursorA(nullptr, IDC_ARROW));
}

void CCmdTarget::RestoreWaitCursor()
{
    if (g_waitCursorCount.load() > 0)
        SetCursor(LoadCursorA(nullptr, IDC_WAIT));
}

// --- CCmdUI ---

CCmdUI::CCmdUI()
    : m_nID(0), m_nIndex(0), m_pMenu(nullptr), m_pSubMenu(nullptr), m_pOther(nullptr), m_bEnableChanged(FALSE),
      m_bContinueRouting(FALSE), m_nIndexMax(0), m_pParentMenu(nullptr)
{
}

CCmdUI::~CCmdUI() = default;

void CCmdUI::Enable(BOOL bOn)
{
    if (m_pMenu) {
        TRACE("CCmdUI::Enable: menus come with the menu layer\n");
    } else if (m_pOther) {
        HWND other = m_pOther->m_hWnd;
        if (!bOn && ::GetFocus() == other) {
            // The focus moves on to the next tab stop, or to the parent.
            HWND next = nullptr;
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
    m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int nCheck)
{
    if (m_pMenu) {
        TRACE("CCmdUI::SetCheck: menus come with the menu layer\n");
    } else if (m_pOther && (m_pOther->SendMessage(WM_GETDLGCODE) & DLGC_BUTTON)) {
        m_pOther->SendMessage(BM_SETCHECK, static_cast<WPARAM>(nCheck));
    }
}

void CCmdUI::SetRadio(BOOL bOn)
{
    SetCheck(bOn ? 1 : 0);
}

void CCmdUI::SetText(LPCTSTR lpszText)
{
    if (m_pMenu) {
        TRACE("CCmdUI::SetText: menus come with the menu layer\n");
    } else if (m_pOther) {
        CString now;
        m_pOther->GetWindowText(now);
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
    m_bEnableChanged = FALSE;
    BOOL result = pTarget->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
    if (bDisableIfNoHndler && !m_bEnableChanged) {
        AFX_CMDHANDLERINFO info{nullptr, nullptr};
        BOOL handler = pTarget->OnCmdMsg(m_nID, CN_COMMAND, this, &info);
        Enable(handler);
    }
    return result;
}
