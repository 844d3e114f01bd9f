/*
 * Makes a row of radio buttons act as one control with one value, the control ID of the selected
 * button. CRadioButton sits on the first button, and its DDX_Control binds the following siblings,
 * up to the next WS_GROUP, to CRadioNextButton objects in m_pButtons. A press or click goes
 * through Select to SetCurSel, which has Sync set the check marks. The parent is notified next,
 * and a script statement follows if recording has gained no line. Value 0 with index -1 means no
 * selection. A value or index set before binding is kept and applied when binding ends.
 */
#include "RadioButton.h"

#include "BString.h"
#include "VkRecording.h"
#include "VkWndUtils.h"

#include "mfc/afxdd_.h"
#include "mfc/debug.h"
#include "win32/debug.h"
#include "win32/thread.h"

// --- CRadioNextButton ---

CRadioNextButton::CRadioNextButton() = default;
CRadioNextButton::~CRadioNextButton() = default;

BEGIN_MESSAGE_MAP(CRadioNextButton, CButton)
ON_CONTROL_REFLECT(BN_CLICKED, &CRadioNextButton::OnClicked)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

void CRadioNextButton::Select()
{
    // Choosing the selected button again does nothing, so the parent is not notified twice.
    if (!m_pGroup || m_dwValue == static_cast<DWORD>(m_pGroup->GetValue()))
        return;
    // -1 stands for not recording. An unchanged line count after NotifyParent means the parent's
    // handler recorded nothing, so the group writes its own statement.
    const LONG before = lw::IsRecording() ? lw::RecorderLineCount() : -1;
    m_pGroup->SetCurSel(static_cast<int>(m_dwValue));
    m_pGroup->NotifyParent();
    if (before != -1 && lw::RecorderLineCount() == before)
        m_pGroup->WriteScript();
}

void CRadioNextButton::OnClicked()
{
    Select();
}

void CRadioNextButton::OnLButtonDown(UINT, CPoint)
{
    // The press selects at once and is not passed on to the button.
    Select();
}

// --- CRadioButton ---

CRadioButton::CRadioButton(DWORD value, DWORD flags)
    : m_dwCurValue(value), m_dwFlags(flags), m_dwPrevValue(value)
{
    // The member belongs to the base class, so it cannot stand in the initialiser list.
    m_dwValue = value;
}

CRadioButton::~CRadioButton() = default;

BEGIN_MESSAGE_MAP(CRadioButton, CRadioNextButton)
ON_MESSAGE(WM_APP, &CRadioButton::OnApp)
ON_WM_ENABLE()
END_MESSAGE_MAP()

void DDX_Control(CDataExchange* pDX, int id, CRadioButton& group)
{
    group.DDX_Control(pDX, id);
}

bool CRadioButton::Joins(HWND window) const
{
    if (!CompareClassName(window, "Button"))
        return false;
    // Flag 1 admits any window of class "Button"; otherwise only the two radio types count.
    if (m_dwFlags & 1)
        return true;
    const DWORD type = static_cast<DWORD>(::GetWindowLongA(window, GWL_STYLE)) & 0xF;
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

void CRadioButton::DDX_Control(CDataExchange* pDX, int id)
{
    // Dialog data exchange comes here again on later passes, when the window is already bound and
    // nothing more is to be done.
    const bool first = m_hWnd == nullptr;
    ::DDX_Control(pDX, id, static_cast<CWnd&>(*this));
    if (!first || !m_hWnd)
        return;
    // The siblings are counted before any is bound, because MFC ties each window to its object's
    // address and the array must not move afterwards.
    if (!m_pButtons) {
        m_nCount = 1;
        m_dwValue = static_cast<DWORD>(GetDlgCtrlID());
        for (HWND w = ::GetWindow(m_hWnd, GW_HWNDNEXT); w && !(::GetWindowLongA(w, GWL_STYLE) & WS_GROUP);
             w = ::GetWindow(w, GW_HWNDNEXT))
            if (Joins(w))
                ++m_nCount;
        m_pButtons = std::make_unique<CRadioNextButton[]>(static_cast<size_t>(m_nCount));
    }
    m_pGroup = this;
    // Element 0 has no window of its own. It mirrors this object's value, and ButtonWindow(0)
    // answers with m_hWnd.
    m_pButtons[0].m_pGroup = this;
    m_pButtons[0].m_dwValue = m_dwValue;
    int bound = 1;
    for (HWND w = ::GetWindow(m_hWnd, GW_HWNDNEXT);
         w && bound < m_nCount && !(::GetWindowLongA(w, GWL_STYLE) & WS_GROUP);
         w = ::GetWindow(w, GW_HWNDNEXT)) {
        if (!Joins(w))
            continue;
        CRadioNextButton& button = m_pButtons[static_cast<size_t>(bound)];
        button.m_dwValue = static_cast<DWORD>(::GetDlgCtrlID(w));
        ::DDX_Control(pDX, ::GetDlgCtrlID(w), button);
        button.m_pGroup = this;
        ++bound;
    }
    if (m_dwCurValue == 0)
        SetCurIndex(m_nCurIndex);
    else
        SetCurSel(static_cast<int>(m_dwCurValue.load()));
}

DWORD CRadioButton::GetButtonValue(int index) const
{
    return (m_pButtons && index >= 0 && index < m_nCount) ? m_pButtons[static_cast<size_t>(index)].m_dwValue
                                                          : 0;
}

HWND CRadioButton::ButtonWindow(int index) const
{
    if (index == 0)
        return m_hWnd;
    return (m_pButtons && index > 0 && index < m_nCount) ? m_pButtons[static_cast<size_t>(index)].m_hWnd
                                                         : nullptr;
}

void CRadioButton::SetCurSel(int value)
{
    m_dwPrevValue = m_dwCurValue.load();
    DWORD v = static_cast<DWORD>(value);
    if (m_pButtons && v != 0) {
        // The last match wins among duplicate IDs. An unknown value ends as index -1 and value 0.
        int found = -1;
        for (int i = 0; i < m_nCount; ++i)
            if (m_pButtons[static_cast<size_t>(i)].m_dwValue == v)
                found = i;
        m_nPrevIndex = m_nCurIndex.load();
        m_nCurIndex = found;
        if (found < 0) {
            TRACE("CRadioButton assigned wrong value %d\n", value);
            v = 0;
        }
    }
    m_dwCurValue = v;
    Sync();
}

void CRadioButton::SetCurIndex(int index)
{
    // Before binding, only the index can be stored, since the values are not known yet.
    if (m_pButtons) {
        m_dwPrevValue = m_dwCurValue.load();
        if (index >= 0 && index < m_nCount) {
            m_dwCurValue = m_pButtons[static_cast<size_t>(index)].m_dwValue;
        } else {
            m_dwCurValue = 0;
            index = -1;
        }
    }
    m_nPrevIndex = m_nCurIndex.load();
    m_nCurIndex = index;
    Sync();
}

void CRadioButton::Sync()
{
    if (!m_hWnd || !::IsWindow(m_hWnd))
        return;
    // From another thread the update is posted, so the caller does not wait. OnApp then reads the
    // value current on arrival.
    if (GetWindowThreadProcessId(m_hWnd, nullptr) == GetCurrentThreadId())
        OnApp(0, 0);
    else
        ::PostMessageA(m_hWnd, WM_APP, 0, 0);
}

LRESULT CRadioButton::OnApp(WPARAM, LPARAM)
{
    if (!m_pButtons)
        return 0;
    const DWORD first = m_pButtons[0].m_dwValue;
    const DWORD last = m_pButtons[static_cast<size_t>(m_nCount - 1)].m_dwValue;
    DWORD v = m_dwCurValue;
    if (v != 0 && (v < first || v > last)) {
        v = first;
        m_dwCurValue = v;
    }
    // Every button is sent its state, so the former choice is cleared as well, and value 0
    // unchecks the buttons with nonzero IDs.
    for (int i = 0; i < m_nCount; ++i)
        if (HWND w = ButtonWindow(i))
            ::SendMessageA(w, BM_SETCHECK, m_pButtons[static_cast<size_t>(i)].m_dwValue == v ? 1 : 0, 0);
    return 0;
}

void CRadioButton::OnEnable(BOOL bEnable)
{
    CRadioNextButton::OnEnable(bEnable);
    // Starts at 1 because the first button's own change of state is what brought the message here.
    for (int i = 1; i < m_nCount; ++i)
        if (HWND w = ButtonWindow(i))
            ::EnableWindow(w, bEnable);
}

void CRadioButton::NotifyParent()
{
    // The parent gets the first button's ID whichever button was chosen, so one handler serves the
    // group.
    if (CWnd* parent = GetParent())
        parent->OnCmdMsg(m_pButtons ? m_pButtons[0].m_dwValue : m_dwValue, BN_CLICKED, nullptr, nullptr);
}

bool CRadioButton::WriteScript()
{
    // Statements reach the recorder only while it records; the answer says whether there was one.
    const int index = m_nCurIndex;
    if (m_pScript) {
        CBString statement(static_cast<const char*>(*m_pScript));
        // With a script set, "<value>" is replaced by the entry at the current index; without a
        // matching entry the statement goes out as it stands.
        if (m_pScriptValues && index >= 0 && index < m_pScriptValues->GetSize()) {
            const CBString value(static_cast<const char*>(m_pScriptValues->GetAt(index)));
            statement.Replace(u"<value>", value);
        }
        lw::RecordStatement(statement);
        return true;
    }
    if (index < 0 || index >= m_nCount)
        return false;
    CWnd* button = CWnd::FromHandle(ButtonWindow(index));
    CString path;
    if (button && RecorderWndToPath(button, path))
        lw::RecordStatement(lw::StatementRadioSelect(path));
    return true;
}
