// The shortcut-key dialogs and the key-capture field.

#include "KeyDialogs.h"

#include "../../res/resource.h"
#include "IdsDoc.h"
#include "LumcoreModule.h"
#include "WndCapture.h"

#include "LwControlBar.h"

#include "mfc/CDialog.h"
#include "mfc/CPaintDC.h"
#include "mfc/CWinApp.h"
#include "mfc/commctrl.h"
#include "mfc/winuser.h"
#include "win32/appprofile.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{

// Lets the user edit a list of shortcut keys, each with a label and a definition. ConfigureKeys
// copies the configured list into CKeyDef, which shows it and opens CKeyNew to add or change an
// entry. There a CHotKeyCtrlEx field turns key presses into a key code and tells the dialog, which
// looks the key up. CKeyNew writes straight into CKeyDef's copy; the configured list changes only
// after OK in CKeyDef. SetConfiguredKeyList has to name that list beforehand, or the edited keys
// are dropped.
bool IsKeyboardMessage(UINT message)
{
    // Both ends count: WM_KEYDOWN (0x100) and WM_SYSKEYDOWN (0x104) pass, as do key-up and
    // character messages, while WM_COMMAND (0x111) does not.
    return message >= 0x100 && message <= 0x10F;
}

} // namespace

// --- CHotKeyCtrlEx ---

void CHotKeyCtrlEx::SetHotKey(DWORD key)
{
    // The key is kept even before the window exists; the text is set only once there is a window
    // to show it.
    m_key.m_dwKey = key;
    if (GetSafeHwnd())
        SetWindowText(m_key.Format());
}

void CHotKeyCtrlEx::SetHotKey(WORD virtualKey, WORD modifiers)
{
    // The virtual key is the low word and the modifiers the high word: key 0x74 with modifiers 2
    // gives 0x00020074.
    SetHotKey(MAKELONG(virtualKey, modifiers));
}

void CHotKeyCtrlEx::GetHotKey(WORD& virtualKey, WORD& modifiers) const
{
    virtualKey = m_key.VirtualKey();
    modifiers = m_key.Modifiers();
}

BOOL CHotKeyCtrlEx::PreTranslateMessage(MSG* msg)
{
    if (!IsKeyboardMessage(msg->message))
        return CEdit::PreTranslateMessage(msg);
    if (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) {
        m_key.FromKeyDown(static_cast<UINT>(msg->wParam), static_cast<long>(msg->lParam));
        // m_key must be set before this call: SendMessage returns only after CKeyNew::OnCommand
        // has read the key back. Notification code 0 sets it apart from the edit's own
        // notifications.
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), 0), reinterpret_cast<LPARAM>(m_hWnd));
        SetWindowText(m_key.Format());
    }
    // Key-up and character messages end here too, so nothing is typed into the field as ordinary
    // text.
    return TRUE;
}

LRESULT CHotKeyCtrlEx::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETFOCUS:
        // The flag is shared by all key lists: 0 while this field has the focus, 1 once it loses
        // it.
        CKeyList::m_bEnable = 0;
        return 0;
    case WM_KILLFOCUS:
        CKeyList::m_bEnable = 1;
        return 0;
    case WM_GETDLGCODE:
        // Every key is captured, Tab and Return too (PreTranslateMessage takes them first).
        return DLGC_WANTALLKEYS;
    case WM_CREATE: {
        const LRESULT result = CEdit::WindowProc(message, wParam, lParam);
        SetWindowText(m_key.Format());
        return result;
    }
    default:
        if (IsKeyboardMessage(message))
            return 0;
        return CEdit::WindowProc(message, wParam, lParam);
    }
}

// --- CKeyNew ---

BEGIN_MESSAGE_MAP(CKeyNew, CLwDialog)
ON_BN_CLICKED(IDC_KEY_NEW_CLEAR, &CKeyNew::OnClear)
ON_BN_CLICKED(IDC_KEY_NEW_SELECT, &CKeyNew::OnSelectByMouse)
END_MESSAGE_MAP()

CKeyNew::CKeyNew(CKeyList* list, CWnd* parent)
    : CLwDialog(lw::LumcoreModule(), IDD_KEY_NEW, parent), m_pList(list)
{
}

// Loading runs when the dialog opens and again after each captured key; saving runs from OnOK.
void CKeyNew::DoDataExchange(CDataExchange* dx)
{
    CLwDialog::DoDataExchange(dx);
    // The field is attached once, although this method runs many times.
    if (!m_keyField.GetSafeHwnd())
        DDX_Control(dx, IDC_KEY_NEW_KEY, m_keyField);
    if (!dx->m_bSaveAndValidate) {
        // The key in m_entry decides what is loaded: a listed key brings its stored entry, while
        // an unlisted one stays in m_entry with an empty label and definition.
        const int index = m_pList ? m_pList->FindKey(m_entry.m_dwKey) : -1;
        if (index >= 0) {
            m_entry = (*m_pList)[index];
        } else {
            m_entry.m_strDef.Empty();
            m_entry.m_strLabel.Empty();
        }
        SetDlgItemText(IDC_KEY_NEW_CURRENT, m_entry.m_strLabel + "\r\n" + m_entry.GetMultiString(TRUE));
        m_keyField.SetHotKey(m_entry.m_dwKey);
        // The editable fields are filled only the first time. Pressing another key later updates
        // the current assignment on show but keeps the definition and label the user has typed.
        if (!m_bLoaded) {
            SetDlgItemText(IDC_KEY_NEW_DEFINITION, m_entry.GetMultiString(TRUE));
            SetDlgItemText(IDC_KEY_NEW_LABEL, m_entry.m_strLabel);
            m_bLoaded = true;
        }
    } else {
        CString text;
        GetDlgItemText(IDC_KEY_NEW_DEFINITION, text);
        m_entry.SetMultiString(text);
        GetDlgItemText(IDC_KEY_NEW_LABEL, m_entry.m_strLabel);
    }
}

BOOL CKeyNew::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // A nonzero lParam means that a control sent the command, not a menu or accelerator.
    if (LOWORD(wParam) == IDC_KEY_NEW_KEY && HIWORD(wParam) == 0 && lParam) {
        m_entry.m_dwKey = m_keyField.GetHotKey();
        UpdateData(FALSE);
        return TRUE;
    }
    return CLwDialog::OnCommand(wParam, lParam);
}

void CKeyNew::OnClear()
{
    SetDlgItemText(IDC_KEY_NEW_DEFINITION, "");
}

void CKeyNew::OnSelectByMouse()
{
    CWnd* main = AfxGetMainWnd();
    if (!main)
        return;
    // The modal dialog keeps the main window disabled, so it is enabled for the time of the pick;
    // otherwise the user could not click its controls.
    main->EnableWindow(TRUE);
    main->SetActiveWindow();
    CString path;
    if (OnGetItemPath(&path, main)) {
        CEdit* field = static_cast<CEdit*>(GetDlgItem(IDC_KEY_NEW_DEFINITION));
        CString text;
        field->GetWindowText(text);
        std::string all = static_cast<const char*>(text);
        size_t at = 0;
        if (IsDlgButtonChecked(IDC_KEY_NEW_INSERT)) {
            int start = 0, end = 0;
            field->GetSel(start, end);
            // The path goes to the end of the line where the selection ends, so it never splits a
            // line. In "abc\r\ndef" with the selection ending at 1, the position is 3, just after
            // "abc".
            const size_t lineEnd = all.find_first_of("\r\n", static_cast<size_t>(std::max(end, 0)));
            at = lineEnd == std::string::npos ? all.size() : lineEnd;
            all.insert(at, static_cast<const char*>(path));
        } else {
            all = static_cast<const char*>(path);
        }
        // A round trip through a key entry shows the text as the entry gives it back. This can
        // shift positions, so the path is searched for again below.
        CKeyEntry normalised;
        normalised.SetMultiString(all.c_str());
        const CString shown = normalised.GetMultiString(TRUE);
        field->SetWindowText(shown);
        // The inserted path, found again in the text as it is shown.
        const std::string shownText = static_cast<const char*>(shown);
        const size_t found = shownText.find(static_cast<const char*>(path), at > 0 ? 0 : 0);
        const int from = found == std::string::npos ? 0 : static_cast<int>(found);
        field->SetSel(from, from + path.GetLength());
    }
    // Puts the modal state back, whether or not a path was picked.
    main->EnableWindow(FALSE);
    EnableWindow(TRUE);
    SetActiveWindow();
}

void CKeyNew::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    CLwDialog::EndDialog(IDOK);
    if (!m_pList)
        return;
    // A key already in the list has its entry replaced; otherwise one is appended. Choosing a
    // different key while changing an entry therefore leaves the entry of the old key in place.
    const int index = m_pList->FindKey(m_entry.m_dwKey);
    if (index >= 0)
        (*m_pList)[index] = m_entry;
    else
        m_pList->m_aKeys.push_back(m_entry);
}

BOOL CKeyNew::PreTranslateMessage(MSG* msg)
{
    // Keys for the capture field must not reach the base class, where Tab, Return or Escape could
    // move the focus or close the dialog.
    if (IsKeyboardMessage(msg->message) && m_keyField.GetSafeHwnd() && msg->hwnd == m_keyField.m_hWnd) {
        m_keyField.PreTranslateMessage(msg);
        return TRUE;
    }
    return CLwDialog::PreTranslateMessage(msg);
}

// --- CKeyDef ---

BEGIN_MESSAGE_MAP(CKeyDef, CLwDialog)
ON_BN_CLICKED(IDC_KEY_DEF_ADD, &CKeyDef::OnAdd)
ON_BN_CLICKED(IDC_KEY_DEF_CHANGE, &CKeyDef::OnChange)
ON_BN_CLICKED(IDC_KEY_DEF_REMOVE, &CKeyDef::OnRemove)
END_MESSAGE_MAP()

CKeyDef::CKeyDef(CWnd* parent) : CLwDialog(lw::LumcoreModule(), IDD_KEY_DEF, parent), m_bSwapYZ(bLwSwapYZKeys)
{
}

BOOL CKeyDef::OnInitDialog()
{
    CLwDialog::OnInitDialog();
    return TRUE;
}

void CKeyDef::DoDataExchange(CDataExchange* dx)
{
    CLwDialog::DoDataExchange(dx);
    if (!m_listCtrl.GetSafeHwnd())
        DDX_Control(dx, IDC_KEY_DEF_LIST, m_listCtrl);
    DDX_Check(dx, IDC_KEY_DEF_SWAPYZ, m_bSwapYZ);
    if (!dx->m_bSaveAndValidate)
        ShowList();
}

// Row i always shows m_list[i]; OnChange and OnRemove use the selected row as an index into the
// list, so call this after every change to m_list.
void CKeyDef::ShowList()
{
    if (!m_bColumns) {
        CWnd* main = AfxGetMainWnd();
        int perInch = 96;
        if (main) {
            CClientDC dc(main);
            perInch = dc.GetDeviceCaps(LOGPIXELSY);
        }
        // Converts the font size from points to pixels: 9 points at 96 per inch give 12, so the
        // key column is 120 wide. In a client area 400 wide the value column gets the other 280.
        const int unit = std::max(1, CLwControlBar::GetFontSize() * perInch / 72);
        CRect client;
        m_listCtrl.GetClientRect(&client);
        m_listCtrl.InsertColumn(0, "Key", LVCFMT_LEFT, 10 * unit);
        m_listCtrl.InsertColumn(1, "Value", LVCFMT_LEFT, std::max(20, client.Width() - 10 * unit));
        m_listCtrl.SetFullRowSel(TRUE);
        m_bColumns = true;
    }
    const int count = m_list.GetSize();
    // Existing rows are overwritten in place, which keeps the selection at its row number. After
    // row 0 is removed, for example, row 0 stays selected and shows the next entry.
    for (int i = 0; i < count; ++i) {
        if (i >= m_listCtrl.GetItemCount())
            m_listCtrl.InsertItem(i, m_list[i].Format());
        else
            m_listCtrl.SetItemText(i, 0, m_list[i].Format());
        m_listCtrl.SetItemText(i, 1, m_list[i].m_strLabel);
    }
    while (m_listCtrl.GetItemCount() > count)
        m_listCtrl.DeleteItem(m_listCtrl.GetItemCount() - 1);
    // Removing the last row takes the selection with it, so the first row is selected instead.
    if (count > 0 && m_listCtrl.GetFirstSelectedItem() < 0)
        m_listCtrl.SelectItem(0, TRUE);
}

// Reorders m_list itself, not just the display, so OK also keeps the new order.
void CKeyDef::SortBy(int column)
{
    auto& keys = m_list.m_aKeys;
    if (column == 0) {
        // With the modifiers in the high word, keys group by modifiers first: 0x74 alone comes
        // before 0x41 with modifiers 2, which is 0x00020041.
        std::stable_sort(keys.begin(), keys.end(),
                         [](const CKeyEntry& a, const CKeyEntry& b) { return a.m_dwKey < b.m_dwKey; });
        return;
    }
    // Empty definitions go last, the later of them first.
    std::vector<CKeyEntry> filled, empty;
    for (const CKeyEntry& entry : keys)
        (entry.m_strDef.IsEmpty() ? empty : filled).push_back(entry);
    std::stable_sort(filled.begin(), filled.end(), [](const CKeyEntry& a, const CKeyEntry& b) {
        return std::strcmp(a.m_strDef, b.m_strDef) < 0;
    });
    // Definitions "b", "", "a", "" at positions 0 to 3 end up in the order 2, 0, 3, 1. Sorting
    // again swaps the two empty ones.
    std::reverse(empty.begin(), empty.end());
    keys = filled;
    keys.insert(keys.end(), empty.begin(), empty.end());
}

BOOL CKeyDef::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header && header->idFrom == IDC_KEY_DEF_LIST) {
        if (header->code == LVN_COLUMNCLICK) {
            SortBy(reinterpret_cast<NMLISTVIEW*>(lParam)->iSubItem);
            ShowList();
            return TRUE;
        }
        if (header->code == NM_DBLCLK) {
            OnChange();
            return TRUE;
        }
    }
    return CLwDialog::OnNotify(wParam, lParam, result);
}

void CKeyDef::OnAdd()
{
    // The dialog gets a pointer to m_list and changes it on OK, so its answer need not be checked;
    // after Cancel, ShowList just redraws the same rows.
    CKeyNew dialog(&m_list, this);
    dialog.DoModal();
    ShowList();
}

void CKeyDef::OnChange()
{
    const int row = m_listCtrl.GetFirstSelectedItem();
    if (row < 0 || row >= m_list.GetSize())
        return;
    CKeyNew dialog(&m_list, this);
    // Must be set before DoModal, because the dialog looks up its entry by this key when it opens.
    dialog.m_entry = m_list[row];
    dialog.DoModal();
    ShowList();
}

void CKeyDef::OnRemove()
{
    const int row = m_listCtrl.GetFirstSelectedItem();
    if (row < 0 || row >= m_list.GetSize())
        return;
    m_list.m_aKeys.erase(m_list.m_aKeys.begin() + row);
    ShowList();
}

namespace
{

// Sets the running value and the profile together, so the change applies at once and is also
// written for later sessions.
void StoreSwapYZ(int swap)
{
    bLwSwapYZKeys = swap;
    lw::TheAppProfile().WriteProfileInt("View", "SwapYZKeys", swap);
}

} // namespace

void CKeyDef::OnOK()
{
    // Moves the check box into m_bSwapYZ before it is stored. The keys are not written here:
    // ConfigureKeys copies them when DoModal returns IDOK.
    if (!UpdateData(TRUE))
        return;
    StoreSwapYZ(m_bSwapYZ);
    CLwDialog::EndDialog(IDOK);
}

// Cancel drops the edited keys but not the Swap Y Z setting: the check box as the user left it.
void CKeyDef::OnCancel()
{
    // Read straight from the control, because closing by Cancel runs no data exchange.
    m_bSwapYZ = IsDlgButtonChecked(IDC_KEY_DEF_SWAPYZ) == BST_CHECKED ? 1 : 0;
    StoreSwapYZ(m_bSwapYZ);
    CLwDialog::OnCancel();
}

namespace
{
// Not owned here. Whoever set the list must pass null to SetConfiguredKeyList before deleting it,
// since ConfigureKeys compares this pointer to tell whether the list is still there.
CKeyList* g_pConfiguredKeys = nullptr;
lw::KeyListStore g_pStoreKeys = nullptr;
} // namespace

void lw::SetConfiguredKeyList(CKeyList* list, KeyListStore store)
{
    g_pConfiguredKeys = list;
    // Without a list the store function is dropped too, so it is never kept without one.
    g_pStoreKeys = list ? store : nullptr;
}

void ConfigureKeys()
{
    // The dialog works on a copy, so Cancel leaves the configured keys alone. Without a configured
    // list it opens empty, and only the Swap Y Z setting has a lasting effect.
    CKeyDef dialog(nullptr);
    CKeyList* list = g_pConfiguredKeys;
    if (list)
        dialog.m_list = *list;
    // The resource handle is global state; it is put back so that later resource loads use the
    // same module as before the dialog.
    HINSTANCE module = AfxGetResourceHandle();
    const INT_PTR answer = dialog.DoModal();
    AfxSetResourceHandle(module);
    // The list may have gone while the dialog ran (its owner's window closed).
    if (answer != IDOK || !list || list != g_pConfiguredKeys)
        return;
    *list = dialog.m_list;
    // Runs after the new keys are in the list, so that the bar is matched to them and not to the
    // old ones.
    list->m_bar.SyncWithKeyList();
    if (g_pStoreKeys)
        g_pStoreKeys(*list);
}
