/*
 * Keeps a button's check and enabled states in members, so both can be set before the window
 * exists or from another thread, and records clicks as script statements. DDX_Control pushes the
 * kept states into the window when it is first attached. A click reads the state back, lets the
 * parent handle it, and then records a statement only if that handling added no recorder line.
 */
#include "LwButton.h"

#include "VkRecording.h"
#include "VkWndUtils.h"

#include "mfc/afxdd_.h"
#include "win32/thread.h"

namespace
{

constexpr UINT kDelayedEnable = WM_USER + 0x114;

bool OnThreadOf(HWND window)
{
    return GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
}

} // namespace

CLwButton::CLwButton(int check) : m_nCheck(check)
{
}
CLwButton::~CLwButton() = default;

BEGIN_MESSAGE_MAP(CLwButton, CxShadeButton)
ON_CONTROL_REFLECT(BN_CLICKED, &CLwButton::OnClicked)
ON_WM_ENABLE()
ON_MESSAGE(kDelayedEnable, &CLwButton::OnDelayedEnable)
END_MESSAGE_MAP()

void CLwButton::SetCheck(int check)
{
    if (check == m_nCheck)
        return;
    m_nCheck = check;
    if (!m_hWnd || !::IsWindow(m_hWnd))
        return;
    // A direct send is kept to the window's own thread; from another one the message is posted, so
    // the caller does not wait for that thread.
    if (OnThreadOf(m_hWnd))
        ::SendMessageA(m_hWnd, BM_SETCHECK, static_cast<WPARAM>(check), 0);
    else
        ::PostMessageA(m_hWnd, BM_SETCHECK, static_cast<WPARAM>(check), 0);
}

BOOL CLwButton::ThreadSafeEnableWindow(BOOL enable)
{
    // Without a usable window the previous kept value is returned, -1 if none was set; otherwise
    // the result is that of EnableWindow or PostMessage.
    const int previous = m_nEnable;
    m_nEnable = enable;
    if ((enable != 0 && enable != 1) || !m_hWnd || !::IsWindow(m_hWnd))
        return previous;
    if (OnThreadOf(m_hWnd))
        return ::EnableWindow(m_hWnd, enable);
    return ::PostMessageA(m_hWnd, kDelayedEnable, static_cast<WPARAM>(enable), 0);
}

LRESULT CLwButton::OnDelayedEnable(WPARAM enable, LPARAM)
{
    return ::EnableWindow(m_hWnd, static_cast<BOOL>(enable));
}

void CLwButton::OnEnable(BOOL bEnable)
{
    CxShadeButton::OnEnable(bEnable);
    if (m_nEnable != -1)
        m_nEnable = ::IsWindowEnabled(m_hWnd) ? 1 : 0;
}

void DDX_Control(CDataExchange* pDX, int id, CLwButton& button)
{
    const bool first = button.m_hWnd == nullptr;
    ::DDX_Control(pDX, id, static_cast<CWnd&>(button));
    if (!first || !button.m_hWnd)
        return;
    const int kept = button.m_nCheck;
    // SetCheck returns early on an equal value, so the kept one must differ for the message to
    // reach the new window.
    button.m_nCheck = -1;
    button.SetCheck(kept);
    if (button.m_nEnable != -1)
        button.EnableWindow(button.m_nEnable);
}

CBString CLwButton::GetScript()
{
    if (!m_pScript) {
        CString path;
        if (!RecorderWndToPath(this, path))
            return CBString();
        return lw::StatementButtonState(CBString(static_cast<const char*>(path)), m_nCheck);
    }
    CBString statement(static_cast<const char*>(*m_pScript));
    if (m_pScriptValues && m_pScriptValues->GetSize() > 0 && m_nCheck >= 0 &&
        m_nCheck < m_pScriptValues->GetSize()) {
        const CBString value(static_cast<const char*>(m_pScriptValues->GetAt(m_nCheck)));
        statement.Replace(u"<value>", value);
    }
    return statement;
}

bool CLwButton::WriteScript()
{
    if (!lw::IsRecording())
        return false;
    const CBString statement = GetScript();
    return !statement.IsEmpty() && lw::RecordStatement(statement);
}

void CLwButton::OnClicked()
{
    m_nCheck = static_cast<int>(SendMessage(BM_GETCHECK));
    LONG before = -1;
    CBString statement;
    if (lw::IsRecording()) {
        before = lw::RecorderLineCount();
        // Built before the parent runs, because its handler may change the state or destroy the
        // window.
        statement = GetScript();
    }
    if (CWnd* parent = GetParent())
        parent->OnCmdMsg(static_cast<UINT>(GetDlgCtrlID()), BN_CLICKED, nullptr, nullptr);
    // Only a change the parent kept: one it refused gave the button its old state back.
    const bool kept = !m_hWnd || !::IsWindow(m_hWnd) || SendMessage(BM_GETCHECK) == m_nCheck;
    if (kept && !statement.IsEmpty() && before != -1 && lw::RecorderLineCount() == before)
        lw::RecordStatement(statement);
}
