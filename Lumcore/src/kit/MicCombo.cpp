// The objective selector on the nosepiece of the microscope's parts.

#include "MicCombo.h"

#include "BString.h"
#include "VkRecorder.h"
#include "VkRecording.h"

#include "mfc/CWinApp.h"
#include "mfc/afxdd_.h"
#include "mfc/winuser.h"

#include <strings.h>

// Ties a drop-down list to the nosepiece in both directions. A choice by the user reaches
// OnChosen, which turns the nosepiece through m_callback. A turn reported to the callback is
// posted by OnObjChanged to the control's thread, where OnChanged moves the selection without
// turning anything. The list index is taken as the nosepiece position throughout, so Update must
// add the positions in order, with "Other ..." after them.
const char16_t* CMicCombo::m_szVbaPath = nullptr;

namespace
{

// "%d: %s" with the name, and its type after a blank when the name does not hold it already.
CString PositionText(int position, int index)
{
    CString text;
    lw::Objective objective;
    if (index == 0 || !lw::VisibleObjective(index, objective)) {
        text.Format("%d: none", position + 1);
        return text;
    }
    std::string name = objective.name;
    if (!objective.type.empty()) {
        // Compared in lower case, while the text shown keeps its own: "60x Oil" with type "oil"
        // stays as it is, and "60x" with type "Oil" becomes "60x Oil".
        std::string lowerName = name, lowerType = objective.type;
        for (char& c : lowerName)
            c = static_cast<char>(::tolower(static_cast<unsigned char>(c)));
        for (char& c : lowerType)
            c = static_cast<char>(::tolower(static_cast<unsigned char>(c)));
        if (lowerName.find(lowerType) == std::string::npos)
            name += " " + objective.type;
    }
    text.Format("%d: %s", position + 1, name.c_str());
    return text;
}

} // namespace

BEGIN_MESSAGE_MAP(CMicCombo, CComboBox)
ON_CONTROL_REFLECT(CBN_SELENDOK, &CMicCombo::OnChosen)
ON_MESSAGE(CMicCombo::kChangedMessage, &CMicCombo::OnChanged)
END_MESSAGE_MAP()

CMicCombo::CMicCombo() : m_callback([this](int position) { OnObjChanged(position); })
{
}

CMicCombo::~CMicCombo()
{
    // A callback that still arrives finds no window to post to. m_callback is declared after
    // m_hPostTo and so is destroyed before it.
    m_hPostTo = nullptr;
}

void CMicCombo::DDX_Control(CDataExchange* dx, int id)
{
    const bool existed = m_hWnd != nullptr;
    ::DDX_Control(dx, id, static_cast<CWnd&>(*this));
    // The exchange runs again whenever the dialog's data are moved; only the one that attaches the
    // window builds the list.
    if (!existed && m_hWnd)
        Update();
}

void DDX_Control(CDataExchange* dx, int id, CMicCombo& combo)
{
    combo.DDX_Control(dx, id);
}

void CMicCombo::Update()
{
    if (!GetSafeHwnd())
        return;
    m_hPostTo = m_hWnd;
    SendMessage(CB_RESETCONTENT);
    const int count = lw::NosepiecePositionCount();
    for (int i = 0; i < count; ++i) {
        const int index = lw::NosepieceObjective(i);
        const int item = static_cast<int>(SendMessage(
            CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<const char*>(PositionText(i, index)))));
        SetItemData(item, static_cast<DWORD_PTR>(index));
    }
    const int other = static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Other ...")));
    SetItemData(other, kOther);
    // The base class's SetCurSel only selects; this class's own would turn the nosepiece.
    CComboBox::SetCurSel(m_callback.GetCheck());
}

int CMicCombo::SetCurSel(int position)
{
    return m_callback.SetCheck(position);
}

int CMicCombo::GetCurSel() const
{
    return m_callback.GetCheck();
}

void CMicCombo::OnObjChanged(int position)
{
    // Any thread: only a message; the window work runs on the control's own thread.
    if (HWND window = m_hPostTo; window && ::IsWindow(window))
        ::PostMessageA(window, kChangedMessage, static_cast<WPARAM>(position), 0);
}

// A negative position rebuilds the whole list. A position already selected is ignored, so a turn
// begun by OnChosen doesn't tell the parent a second time when its report comes back.
LRESULT CMicCombo::OnChanged(WPARAM wParam, LPARAM)
{
    const int position = static_cast<int>(wParam);
    if (position < 0) {
        Update();
        NotifyParent();
    } else if (position != CComboBox::GetCurSel()) {
        CComboBox::SetCurSel(position);
        NotifyParent();
    }
    return 0;
}

void CMicCombo::NotifyParent()
{
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), 0), 0);
}

void CMicCombo::OnChosen()
{
    const int item = CComboBox::GetCurSel();
    if (item < 0)
        return;
    if (GetItemData(item) == kOther) {
        // The list has already selected "Other ...", so the selection goes back to the real
        // position before the settings open. Nothing is turned, sent to the parent or recorded.
        CComboBox::SetCurSel(m_callback.GetCheck());
        const UINT command = lw::FindObjMenuCommand();
        if (CWnd* main = AfxGetMainWnd(); main && command)
            main->SendMessage(WM_COMMAND, command, 0);
        return;
    }
    // Objective index 0 marks an empty position: it is refused while the limit control is on, and
    // the selection then returns to the nosepiece's position.
    if (!lw::GetObjectiveLimitControl() || lw::NosepieceObjective(item) != 0) {
        m_callback.SetCheck(item);
    } else {
        AfxMessageBox("Position Change Limitation.\nThe microscope objective limit control settings\n"
                      "do not allow the rotation to an empty position",
                      MB_OK);
        CComboBox::SetCurSel(m_callback.GetCheck());
    }
    NotifyParent();
    if (m_szVbaPath && lw::IsRecording()) {
        lw::Objective objective;
        // The name is that of the objective now in place, read after the turn, or empty when there
        // is none. It points into the local objective, which must outlive the statement built from
        // it.
        const char* name = lw::GetCurrentObjective(objective) ? objective.name.c_str() : "";
        lw::RecordStatement(lw::StatementFromTemplate(CBString(u"%s", m_szVbaPath), CBString(name)));
    }
}
