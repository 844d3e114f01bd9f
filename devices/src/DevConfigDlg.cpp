/*
 * Lets the user switch the modules of a device configuration on and off, with backups, factory
 * defaults and a way back. Reload fills the list control from the files; the check marks are then
 * the working state, which IsChanged takes into m_bActive and compares with the initial-settings
 * file. A switched mark goes through OnCheckChanged, where Activate and Deactivate call each other
 * until the category rules are met. Apply closes the running devices, saves and starts them again,
 * in that order. MakeCopy keeps the file as it was when opened, and Cancel and Reset return to
 * that copy.
 */
#include "DevConfigDlg.h"

#include "DevDoc.h"
#include "DevList.h"
#include "DevicesMenu.h"
#include "DevicesRes.h"
#include "ProfileDialogs.h"
#include "VkPath.h"
#include "VkSplash.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CTime.h"
#include "mfc/CWinApp.h"
#include "mfc/afxdd_.h"
#include "mfc/winuser.h"
#include "res/resources.h"
#include "win32/file.h"
#include "win32/module.h"
#include "win32/profile.h"
#include "win32/sysinfo.h"
#include "win32/systime.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>

// Read again from the application's profile by each dialog. When 0, Activate ignores category
// maximums and Deactivate looks for no replacement.
int CDevConfig::s_bEnforceRules = 1;

namespace
{
// Holding this privilege is the dialog's test for an administrator.
constexpr const char kPrivilege[] = "SeSystemtimePrivilege";
// Where a copy goes when the user has no settings folder.
constexpr const char kNoFolder[] = "the user's settings folder";

CString Fmt(const char* format, const char* text)
{
    CString out;
    out.Format(format, text);
    return out;
}

bool IsReadOnly(const char* path)
{
    const DWORD attributes = ::GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

// Changes the one attribute and leaves the others. Success is not reported, so a caller that
// depends on it must read the attribute back, as AskSave does; a missing file is passed over.
void SetReadOnly(const char* path, bool on)
{
    const DWORD attributes = ::GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES)
        ::SetFileAttributesA(path, on ? (attributes | FILE_ATTRIBUTE_READONLY)
                                      : (attributes & ~FILE_ATTRIBUTE_READONLY));
}

// Whether both files can be read and hold the same bytes.
bool SameBytes(const char* a, const char* b)
{
    // The form of std::equal with both ends also compares the lengths, so a file that merely
    // begins like the other is not the same.
    std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
    return first && second &&
           std::equal(std::istreambuf_iterator<char>(first), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(second), std::istreambuf_iterator<char>());
}

// The path with the extension replaced.
CString WithExtension(const CString& path, const char* extension)
{
    CString out = path;
    PathSetExt(out, extension);
    return out;
}
} // namespace

// The type category and the second category of the entry (each when named).
static std::vector<CDevCat*> CategoriesOf(CDevCatList& list, const CLwConfEntry& entry)
{
    // The first pointer would be at risk if the second lookup added a category and moved the
    // array. That does not happen here, because OnCheckChanged has already put each entry through
    // AddEntry and both names are found.
    std::vector<CDevCat*> out;
    if (CDevCat* type = list.FindOrAdd(entry.m_strType, entry.m_nTypeMax, entry.m_bTypeOptional))
        out.push_back(type);
    if (CDevCat* second = list.FindOrAdd(entry.m_strSecond, entry.m_nSecondMax, entry.m_bSecondOptional))
        out.push_back(second);
    return out;
}

// Working data for one switched check mark, shared by Activate and Deactivate; depth counts the
// Deactivate calls now nested in each other.
struct CDevConfig::Categories {
    CDevCatList list;
    int depth = 0;
};

BEGIN_MESSAGE_MAP(CDevConfig, CLwDialog)
ON_BN_CLICKED(IDC_CONFIG_ACTIVATE, &CDevConfig::OnActivate)
ON_BN_CLICKED(IDC_CONFIG_DEACTIVATE, &CDevConfig::OnDeactivate)
ON_BN_CLICKED(IDC_CONFIG_APPLY, &CDevConfig::OnApply)
ON_BN_CLICKED(IDC_CONFIG_DEFAULTS, &CDevConfig::OnDefaults)
ON_BN_CLICKED(IDC_CONFIG_RESET, &CDevConfig::OnReset)
ON_BN_CLICKED(IDC_CONFIG_READONLY, &CDevConfig::OnReadOnly)
ON_BN_CLICKED(IDC_CONFIG_BACKUP, &CDevConfig::OnBackup)
ON_BN_CLICKED(IDC_CONFIG_RESTORE, &CDevConfig::OnRestore)
ON_CBN_DROPDOWN(IDC_CONFIG_CHOICE, &CDevConfig::OnChoiceDropDown)
ON_CBN_SELENDOK(IDC_CONFIG_CHOICE, &CDevConfig::OnChoiceSelEndOk)
ON_BN_CLICKED(IDC_CONFIG_DELETE, &CDevConfig::OnDelete)
ON_BN_CLICKED(IDC_CONFIG_BROWSE, &CDevConfig::OnBrowse)
ON_NOTIFY(LCEN_CHECKCHANGED, IDC_CONFIG_LIST, &CDevConfig::OnListCheck)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_CONFIG_LIST, &CDevConfig::OnItemChanged)
END_MESSAGE_MAP()

CDevConfig::CDevConfig(int fromRunningProgram)
    : CLwDialog(lw::DevicesModule(), IDD_CONFIGURE_DEVICES, nullptr),
      m_bFromRunningProgram(fromRunningProgram)
{
    CWinApp* app = AfxGetApp();
    s_bEnforceRules = app ? static_cast<int>(app->GetProfileInt("Devices", "EnforceRules", 1)) : 1;
    // The dialog starts on the program's current configuration; later choices go to the list's own
    // profile object.
    m_confList.m_profile.SetQziPath(g_DevicesProfile.GetQziPath());
}

CDevConfig::~CDevConfig()
{
    // The copy is needed just while the dialog lives, so it goes whichever way the dialog was
    // closed.
    DeleteCopy();
    delete m_pCats;
}

// On the way to the controls the combo is cut down to the current configuration; FillChoice adds
// the others when it drops down. UpdateData(FALSE) is therefore how a changed profile becomes
// visible, and it discards the names the combo held.
void CDevConfig::DoDataExchange(CDataExchange* pDX)
{
    CLwDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_CONFIG_LIST, m_list);
    DDX_Control(pDX, IDC_CONFIG_CHOICE, m_combo);
    if (!pDX->m_bSaveAndValidate) {
        m_combo.ResetContent();
        m_combo.SetCurSel(m_combo.AddString(m_confList.m_profile.GetConfiguration()));
    }
}

CString CDevConfig::CopyPath() const
{
    // The user's own folder, which the user may write: the configuration's folder is the installed
    // program's, which takes no files of a user's (nor of a root run, which would outlive the package).
    const std::string folder = lw::UserSettingsFolder();
    if (folder.empty())
        return CString(); // never a name relative to wherever the program runs
    CString title;
    // The title alone is used, so an initial-settings file lab.ini gives lab.cpy in the user's
    // folder.
    PathSplit(const_cast<CLwConfList&>(m_confList).GetIniPath(), nullptr, &title, nullptr);
    return CString(folder.c_str()) + title + ".cpy";
}

// Makes the current file the state that Cancel and Reset go back to. m_strCopy is set only after a
// successful copy, so an empty m_strCopy tells RestoreCopy that there is nothing to go back to.
void CDevConfig::MakeCopy()
{
    DeleteCopy();
    const CString copy = CopyPath();
    // A copy left behind by an earlier run may be read-only, which would make DeleteFile fail.
    SetReadOnly(copy, false);
    ::DeleteFileA(copy);
    if (copy.IsEmpty() || !::CopyFileA(m_confList.GetIniPath(), copy, FALSE))
        MessageBox(Fmt("Couldn't copy the configuration to %s", copy.IsEmpty() ? kNoFolder : copy),
                   LwGetAppTitle(), MB_OK | MB_ICONERROR);
    else
        m_strCopy = copy;
    // CopyFile passes on the attributes, so the copy of a read-only file is read-only too and
    // could not be deleted later.
    SetReadOnly(copy, false);
    m_bRestored = 0;
}

void CDevConfig::DeleteCopy()
{
    if (!m_strCopy.IsEmpty())
        ::DeleteFileA(m_strCopy);
    m_strCopy.Empty();
}

bool CDevConfig::RestoreCopy()
{
    const CString ini = m_confList.GetIniPath();
    // A file that is still its copy needs no writing (a user who may not write it changed nothing).
    if (!m_strCopy.IsEmpty() && SameBytes(m_strCopy, ini))
        return true;
    // CopyFile cannot overwrite a read-only file. The attribute stays off afterwards; OnReset and
    // OnCancel set it again themselves.
    SetReadOnly(ini, false);
    const BOOL copied = !m_strCopy.IsEmpty() && ::CopyFileA(m_strCopy, ini, FALSE);
    if (!copied)
        MessageBox(
            Fmt("Couldn't restore the configuration from %s", m_strCopy.IsEmpty() ? kNoFolder : m_strCopy),
            LwGetAppTitle(), MB_OK | MB_ICONERROR);
    return copied;
}

BOOL CDevConfig::OnInitDialog()
{
    HCURSOR previous = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
    CLwDialog::OnInitDialog();
    m_list.SetFullRowSel(TRUE);
    m_list.SetMultiCheck(TRUE);
    CRect area;
    m_list.GetClientRect(&area);
    m_list.InsertColumn(0, "Device", LVCFMT_LEFT, area.Width() / 2);
    m_list.InsertColumn(1, "Type", LVCFMT_LEFT, area.Width() / 4);
    m_list.InsertColumn(2, "Vendor", LVCFMT_LEFT, area.Width() / 4);
    Reload();
    MakeCopy();
    if (!lw::HasProcessPrivilege(kPrivilege))
        MessageBox("To save the changes in the device configuration you must log in as administrator.",
                   LwGetAppTitle(), MB_OK | MB_ICONINFORMATION);
    // Noted before the user can change it, for OnCancel to put back.
    m_bIniReadOnlyAtOpen = IsReadOnly(m_confList.GetIniPath());
    CWinApp* app = AfxGetApp();
    // Below level 10, which includes a missing setting, the two buttons are hidden.
    if ((app ? app->GetProfileInt("Service", "Level", 0) : 0) < 10) {
        if (CWnd* button = GetDlgItem(IDC_CONFIG_NEW))
            button->ShowWindow(SW_HIDE);
        if (CWnd* button = GetDlgItem(IDC_CONFIG_DELETE))
            button->ShowWindow(SW_HIDE);
    }
    UpdateButtons();
    ::SetCursor(previous);
    return TRUE;
}

// Falls back to row 0 when nothing is selected, even in an empty list, so callers have to check
// the row against the list size.
int CDevConfig::SelectedRow() const
{
    const int row = m_list.GetFirstSelectedItem();
    return row >= 0 ? row : 0;
}

// Reads both files again and makes the check marks follow the initial-settings file. Marks not yet
// applied are lost, and so is a pending return to the factory defaults; callers that must not lose
// them ask first through AskDiscard.
void CDevConfig::Reload()
{
    const int selected = m_list.GetFirstSelectedItem();
    m_confList.Load(m_confList.GetIniPath());
    m_confList.CheckOnLoaded();
    m_list.DeleteAllItems();
    for (int i = 0; i < m_confList.GetSize(); ++i) {
        CLwConfEntry& entry = m_confList[i];
        entry.m_bActive = entry.m_bListed;
        m_list.InsertItem(i, entry.m_strName);
        m_list.SetItemText(i, 1,
                           entry.m_strSecond.IsEmpty() ? entry.m_strType
                                                       : entry.m_strType + " + " + entry.m_strSecond);
        m_list.SetItemText(i, 2, entry.m_strVendor);
        m_list.SetCheck(i, entry.m_bListed ? 1 : 0);
    }
    // The list may have become shorter: a selection of row 7 with 5 rows left moves to row 4.
    if (selected >= 0 && m_list.GetItemCount() > 0)
        m_list.SelectItem(std::min(selected, m_list.GetItemCount() - 1), TRUE);
    m_bFromFactory = 0;
    if (GetDlgItem(IDC_CONFIG_READONLY))
        CheckDlgButton(IDC_CONFIG_READONLY,
                       IsReadOnly(m_confList.GetIniPath()) ? BST_CHECKED : BST_UNCHECKED);
}

// More than a query: it copies the check marks into m_bActive, which Save depends on, and reads
// the initial-settings file again to refresh m_bListed. The comparison is thus with the file as it
// is now, not as it was when the dialog opened.
BOOL CDevConfig::IsChanged()
{
    for (int i = 0; i < m_confList.GetSize(); ++i)
        m_confList[i].m_bActive = m_list.GetCheck(i) ? 1 : 0;
    m_confList.CheckOnLoaded();
    for (int i = 0; i < m_confList.GetSize(); ++i)
        if (m_confList[i].m_bActive != m_confList[i].m_bListed)
            return TRUE;
    // A factory reset or a restored backup also touches settings outside the module list, so it
    // counts as a change even when the marks agree with the file.
    return m_bFromFactory || m_bRestored;
}

void CDevConfig::UpdateButtons()
{
    const BOOL changed = IsChanged();
    const int row = SelectedRow();
    bool switchable = false, checked = false;
    if (row < m_confList.GetSize()) {
        const CLwConfEntry& entry = m_confList[row];
        // A required type with maximum 0 is fixed, so both buttons stay off. With "required" and
        // maximum 2, or with an optional type, the entry can be switched.
        switchable = entry.m_bTypeOptional || entry.m_nTypeMax != 0;
        checked = m_list.GetCheck(row) != 0;
    }
    auto enable = [&](int id, bool on) {
        if (CWnd* button = GetDlgItem(id))
            button->EnableWindow(on);
    };
    enable(IDC_CONFIG_ACTIVATE, switchable && !checked);
    enable(IDC_CONFIG_DEACTIVATE, switchable && checked);
    enable(IDC_CONFIG_RESET, changed);
    enable(IDC_CONFIG_APPLY, changed);
    enable(IDC_CONFIG_DELETE, !IsReadOnly(m_confList.GetQzcPath()));
}

// Switches a row on and makes room for it in its categories. m_aActive is kept in order of
// activation, so element 0 has been active longest and gives way. With maximum 1 and row 2 active,
// activating row 5 gives 2, 5; two exceed one, and row 2 is switched off.
void CDevConfig::Activate(int row)
{
    m_list.SetCheck(row, 1);
    m_confList[row].m_bActive = 1;
    const CLwConfEntry& entry = m_confList[row];
    for (CDevCat* cat : CategoriesOf(m_pCats->list, entry)) {
        // The categories may have been built after the check mark was taken in: the row counts once,
        // as the member that became active last.
        for (int k = 0; k < cat->m_aActive.GetSize(); ++k)
            if (cat->m_aActive[k] == row)
                cat->m_aActive.RemoveAt(k--);
        cat->m_aActive.Add(row);
        if (s_bEnforceRules && cat->m_nMax != 0 && cat->m_aActive.GetSize() > cat->m_nMax) {
            const int first = cat->m_aActive[0];
            MessageBox(Fmt("Deactivated device %s instead", m_confList[first].m_strName), LwGetAppTitle(),
                       MB_OK | MB_ICONINFORMATION);
            // This category is back at its maximum afterwards and asks for no replacement, but the
            // device's other category may ask for one and lead to another Activate.
            Deactivate(first);
        }
    }
}

// Switches a row off and, where a required category falls below its maximum, switches another
// member on. Since Activate can call back into this method, categories that displace each other
// could go round without end; the call that would be the 65th level returns without changing
// anything.
void CDevConfig::Deactivate(int d)
{
    if (++m_pCats->depth > 64) {
        --m_pCats->depth;
        return;
    }
    m_list.SetCheck(d, 0);
    m_confList[d].m_bActive = 0;
    const CLwConfEntry& entry = m_confList[d];
    for (CDevCat* cat : CategoriesOf(m_pCats->list, entry)) {
        for (int k = 0; k < cat->m_aActive.GetSize(); ++k)
            if (cat->m_aActive[k] == d)
                cat->m_aActive.RemoveAt(k--);
        // A required category is kept filled up to its maximum, not just above zero: with maximum
        // 2 and rows 1 and 4 active, switching off row 4 leaves one, and a replacement is looked
        // for.
        if (!s_bEnforceRules || cat->m_bOptional || cat->m_nMax == 0 ||
            cat->m_aActive.GetSize() >= cat->m_nMax)
            continue;
        // Only a member that is not active already can fill the gap.
        auto outside = [&](int m) { return m != d && !m_list.GetCheck(m); };
        // Three passes, each run only while nothing is found: the default member, then the last
        // free member without a second category, then the last free member of either kind. The
        // middle pass prefers devices whose activation cannot upset another category.
        int replacement = -1;
        if (cat->m_nDefault >= 0 && outside(cat->m_nDefault))
            replacement = cat->m_nDefault;
        for (int k = cat->m_aMembers.GetSize(); replacement < 0 && k-- > 0;)
            if (outside(cat->m_aMembers[k]) && m_confList[cat->m_aMembers[k]].m_strSecond.IsEmpty())
                replacement = cat->m_aMembers[k];
        for (int k = cat->m_aMembers.GetSize(); replacement < 0 && k-- > 0;)
            if (outside(cat->m_aMembers[k]))
                replacement = cat->m_aMembers[k];
        // With no free member left, the device itself is switched on again.
        if (replacement < 0) {
            MessageBox("This is a required device", LwGetAppTitle(), MB_OK | MB_ICONINFORMATION);
            m_list.SetCheck(d, 1);
            m_confList[d].m_bActive = 1;
            continue;
        }
        MessageBox(Fmt("Activated device %s instead", m_confList[replacement].m_strName), LwGetAppTitle(),
                   MB_OK | MB_ICONINFORMATION);
        Activate(replacement);
    }
    --m_pCats->depth;
}

// Applies the rules to a mark that has already been switched. The categories are built anew for
// each change, because they hold indexes and text pointers into the list that a Reload would make
// invalid, and they are freed before returning.
void CDevConfig::OnCheckChanged(int row)
{
    if (row < 0 || row >= m_confList.GetSize())
        return;
    delete m_pCats;
    m_pCats = new Categories;
    m_pCats->list.m_pList = &m_confList;
    m_pCats->list.m_pControl = &m_list;
    for (int i = 0; i < m_confList.GetSize(); ++i)
        m_pCats->list.AddEntry(m_confList[i], i);
    if (m_list.GetCheck(row))
        Activate(row);
    else
        Deactivate(row);
    UpdateButtons();
    delete m_pCats;
    m_pCats = nullptr;
}

void CDevConfig::OnListCheck(NMHDR* header, LRESULT* result)
{
    OnCheckChanged(reinterpret_cast<NMLISTCTRLEX*>(header)->iItem);
    if (result)
        *result = 0;
}

void CDevConfig::OnItemChanged(NMHDR*, LRESULT* result)
{
    UpdateButtons();
    if (result)
        *result = 0;
}

void CDevConfig::OnActivate()
{
    const int row = SelectedRow();
    // The mark is set first, since OnCheckChanged takes the direction from it.
    m_list.SetCheck(row, 1);
    OnCheckChanged(row);
}

void CDevConfig::OnDeactivate()
{
    const int row = SelectedRow();
    m_list.SetCheck(row, 0);
    OnCheckChanged(row);
}

// True when Apply may go on, which includes having nothing to save. The privilege and the
// read-only attribute are dealt with before the final question, so a Yes is not followed by a
// refusal from here.
bool CDevConfig::AskSave()
{
    if (!IsChanged())
        return true;
    if (!lw::HasProcessPrivilege(kPrivilege)) {
        MessageBox("To apply the changes in the device configuration you must log in as administrator.",
                   LwGetAppTitle(), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    const CString ini = m_confList.GetIniPath();
    if (IsReadOnly(ini)) {
        if (MessageBox("Current configuration is read only\nOK to remove the read-only attribute ?",
                       LwGetAppTitle(), MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
            return false;
        SetReadOnly(ini, false);
        // Read back because SetReadOnly does not tell whether it succeeded.
        if (IsReadOnly(ini)) {
            MessageBox(Fmt("Couldn't reset the read-only attribute on %s\n", ini), LwGetAppTitle(), MB_OK);
            return false;
        }
        if (GetDlgItem(IDC_CONFIG_READONLY))
            CheckDlgButton(IDC_CONFIG_READONLY, BST_UNCHECKED);
    }
    return MessageBox("Apply the changes in the module list ?", LwGetAppTitle(),
                      MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// Asks the main window to close the devices down; starting them again is left to the caller, which
// sends kMsgStartupComplete once the file is in place. Without a main window there is nothing to
// close and the answer is true.
bool CDevConfig::RestartDevices()
{
    CWnd* main = AfxGetMainWnd();
    if (!main || !main->GetSafeHwnd())
        return true;
    HCURSOR previous = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
    const LRESULT closed = main->SendMessage(lw::kMsgCloseDown, 1, 0);
    ::SetCursor(previous);
    return closed != 0;
}

// Returns 0 when the user declined or the devices did not close, and then nothing has been saved.
// Without changes it returns 1 and skips both the restart and the save.
int CDevConfig::Apply()
{
    if (!AskSave())
        return 0;
    const BOOL changed = IsChanged();
    ShowWindow(SW_HIDE);
    CWnd* main = AfxGetMainWnd();
    const bool running = m_bFromRunningProgram && main && main->GetSafeHwnd();
    bool closedDown = false;
    if (running && changed) {
        if (!RestartDevices()) {
            ShowWindow(SW_SHOW);
            return 0;
        }
        closedDown = true;
    }
    // The save stands between closing and starting, so that the devices come up with the new file.
    if (changed) {
        m_confList.Save(m_bFromFactory);
        // The factory values are in the file now; left set, the flag would keep IsChanged true.
        m_bFromFactory = 0;
    }
    if (closedDown) {
        SplashInit(g_DevicesProfile.GetBmpPath(), TRUE, nullptr, nullptr, nullptr);
        HCURSOR previous = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
        main->ShowWindow(SW_HIDE);
        main->SendMessage(lw::kMsgStartupComplete, 0, 2);
        if (auto* frame = dynamic_cast<CFrameWnd*>(main))
            frame->RecalcLayout(TRUE);
        EnableWindow(TRUE);
        SetFocus();
        ::SetCursor(previous);
        // Tells OnCancel that the running devices use the applied file and need another restart.
        m_bDevicesApplied = true;
    }
    if (main && main->GetSafeHwnd()) {
        if (auto* frame = dynamic_cast<CFrameWnd*>(main))
            frame->RecalcLayout(TRUE);
        main->ShowWindow(SW_SHOW);
        main->SendMessage(lw::kMsgFrameUpdate, 0, 0);
        SplashDestroy();
        if (closedDown)
            DevicesSendMessageToAll(DevProcCode::ShowMainWindow, 1, 0);
    }
    UpdateButtons();
    ShowWindow(SW_SHOW);
    Reload();
    UpdateButtons();
    return 1;
}

void CDevConfig::OnApply()
{
    Apply();
}

void CDevConfig::OnOK()
{
    const int applied = Apply();
    // Also runs after a refusal: the list then shows the file's state again and the dialog stays
    // open.
    Reload();
    if (applied)
        EndDialog(IDOK);
}

// Undoes even what was applied before: the file and its read-only attribute go back first, and the
// devices are restarted afterwards if an Apply had restarted them.
void CDevConfig::OnCancel()
{
    RestoreCopy();
    SetReadOnly(m_confList.GetIniPath(), m_bIniReadOnlyAtOpen != 0);
    // The devices run with what an Apply wrote: they start again with the file as it was.
    if (m_bDevicesApplied && RestartDevices()) {
        CWnd* main = AfxGetMainWnd();
        main->SendMessage(lw::kMsgStartupComplete, 0, 2);
        main->SendMessage(lw::kMsgFrameUpdate, 0, 0);
        main->ShowWindow(SW_SHOW);
        DevicesSendMessageToAll(DevProcCode::ShowMainWindow, 1, 0);
    }
    EndDialog(IDCANCEL);
}

// Sets the marks and a flag but writes no file. The other sections return to factory values when
// Apply hands the flag to Save, so Cancel or Reset can still drop the request.
void CDevConfig::OnDefaults()
{
    if (MessageBox("Please confirm resetting all settings to the factory defaults.", LwGetAppTitle(),
                   MB_YESNO | MB_ICONQUESTION) != IDYES) {
        MessageBox("Reset to default aborted", LwGetAppTitle(), MB_OK);
        return;
    }
    for (int i = 0; i < m_confList.GetSize(); ++i)
        m_list.SetCheck(i, m_confList[i].m_bDefault ? 1 : 0);
    m_bFromFactory = 1;
    UpdateButtons();
    MessageBox("Default settings loaded", LwGetAppTitle(), MB_OK);
}

// Goes back to the copy made when the configuration was opened, not to the last Apply. The
// read-only state is saved around RestoreCopy because that clears it.
void CDevConfig::OnReset()
{
    const CString ini = m_confList.GetIniPath();
    const bool readOnly = IsReadOnly(ini);
    RestoreCopy();
    SetReadOnly(ini, readOnly);
    m_bRestored = 0;
    Reload();
    UpdateButtons();
}

void CDevConfig::OnReadOnly()
{
    // Takes effect on the file at once, without Apply; OnCancel puts the old state back.
    SetReadOnly(m_confList.GetIniPath(), IsDlgButtonChecked(IDC_CONFIG_READONLY) == BST_CHECKED);
}

// True means the caller may go on. Nothing is discarded here; that happens in the caller's Reload.
bool CDevConfig::AskDiscard()
{
    if (!IsChanged())
        return true;
    if (MessageBox("This configuration has changed and was not saved.\nDiscard the changes ?",
                   LwGetAppTitle(), MB_OKCANCEL | MB_ICONQUESTION) == IDOK)
        return true;
    MessageBox("Please click on 'Apply' to save the changes", LwGetAppTitle(), MB_OK);
    return false;
}

// Copies the file, not the marks on screen, hence the question about unsaved changes first. The
// lowest free number is used: with .001 and .003 present the new backup is .002, so numbers do not
// show age.
void CDevConfig::OnBackup()
{
    if (!AskDiscard())
        return;
    const CString ini = m_confList.GetIniPath();
    int n = 1;
    CString target;
    for (;; ++n) {
        CString extension;
        extension.Format(".%03d", n);
        target = WithExtension(ini, extension);
        if (::GetFileAttributesA(target) == INVALID_FILE_ATTRIBUTES)
            break;
    }
    if (!::CopyFileA(ini, target, FALSE)) {
        MessageBox(Fmt("Couldn't create the backup %s", target), LwGetAppTitle(), MB_OK | MB_ICONERROR);
        return;
    }
    CString done;
    done.Format("Backup %d created.", n);
    MessageBox(done, LwGetAppTitle(), MB_OK);
    if (CWnd* restore = GetDlgItem(IDC_CONFIG_RESTORE))
        restore->EnableWindow(TRUE);
    Reload();
    UpdateButtons();
}

void CDevConfig::OnRestore()
{
    const CString ini = m_confList.GetIniPath();
    CRestore chooser(ini, this);
    if (chooser.DoModal() != IDOK || chooser.m_nChosen < 0)
        return;
    CString extension;
    extension.Format(".%03d", chooser.m_nChosen);
    const bool readOnly = IsReadOnly(ini);
    SetReadOnly(ini, false);
    if (!::CopyFileA(WithExtension(ini, extension), ini, FALSE)) {
        MessageBox(Fmt("Couldn't restore the configuration from %s", WithExtension(ini, extension)),
                   LwGetAppTitle(), MB_OK | MB_ICONERROR);
        SetReadOnly(ini, readOnly);
        return;
    }
    // CopyFile brought the backup's attributes along; the file gets back the state it had before.
    SetReadOnly(ini, readOnly);
    Reload();
    CString done;
    done.Format("Configuration restored from backup %d\n", chooser.m_nChosen);
    MessageBox(done, LwGetAppTitle(), MB_OK);
    // After Reload the marks equal the file, so without this flag Apply would see no change and
    // leave the devices running with the old settings.
    m_bRestored = 1;
    UpdateButtons();
}

// Adds the program folder's configurations under their .ini names. The combo keeps its items
// between calls, so each name is first compared, ignoring case, with those present. The current
// configuration is added if it was not among them, and selected.
void CDevConfig::FillChoice()
{
    const CString folder = lw::DevicesProgramFolder();
    WIN32_FIND_DATAA found{};
    HANDLE find = ::FindFirstFileA(folder + "*.qzc", &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const CString ini = WithExtension(folder + found.cFileName, ".ini");
            bool known = false;
            for (int i = 0; i < m_combo.GetCount() && !known; ++i) {
                CString item;
                m_combo.GetLBText(i, item);
                known = item.CompareNoCase(ini) == 0;
            }
            if (!known)
                m_combo.AddString(ini);
        } while (::FindNextFileA(find, &found));
        ::FindClose(find);
    }
    const CString name = m_confList.m_profile.GetConfiguration();
    int index = m_combo.FindStringExact(-1, name);
    if (index < 0)
        index = m_combo.AddString(name);
    m_combo.SetCurSel(index);
}

void CDevConfig::OnChoiceDropDown()
{
    FillChoice();
}

// Checks the choice in a separate profile, so an invalid one leaves the current configuration in
// place. After the switch, the copy and the read-only state are taken anew: from then on Cancel
// and Reset refer to the chosen file.
void CDevConfig::Choose(const CString& text)
{
    if (!AskDiscard())
        return;
    CDevicesProfile chosen;
    chosen.SetQziPath(text);
    if (!chosen.CheckQziPath()) {
        MessageBox(Fmt("Error: invalid configuration: %s",
                       chosen.GetQziPath().IsEmpty() ? text : chosen.GetQziPath()),
                   LwGetAppTitle(), MB_OK | MB_ICONERROR);
        return;
    }
    m_confList.m_profile.SetQziPath(text);
    Reload();
    MakeCopy();
    m_bIniReadOnlyAtOpen = IsReadOnly(m_confList.GetIniPath());
    UpdateData(FALSE);
    UpdateButtons();
}

void CDevConfig::OnChoiceSelEndOk()
{
    const int index = m_combo.GetCurSel();
    if (index < 0)
        return;
    CString text;
    m_combo.GetLBText(index, text);
    Choose(text);
}

void CDevConfig::OnDelete()
{
    const CString configuration = m_confList.m_profile.GetConfiguration();
    const CString copy = g_DevicesProfile.GetTempPathA();
    // A non-zero entry for this configuration in the "Devices" section of that file blocks the
    // deletion, without a message.
    if (!copy.IsEmpty() && ::GetPrivateProfileIntA("Devices", configuration, 0, copy) != 0)
        return;
    const CString ini = m_confList.GetIniPath();
    if (MessageBox(Fmt("Are you sure to delete configuration %s ?", ini), LwGetAppTitle(),
                   MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    ::DeleteFileA(m_confList.GetQzcPath());
    ::DeleteFileA(ini);
    m_combo.ResetContent();
    FillChoice();
    // Fetched before UpdateData(FALSE), which empties the combo again.
    CString first;
    if (m_combo.GetCount() > 0)
        m_combo.GetLBText(0, first);
    m_confList.m_profile.SetQziPath(first);
    UpdateData(FALSE);
    Reload();
    UpdateButtons();
}

void CDevConfig::OnBrowse()
{
    if (!AskDiscard())
        return;
    // Goes in as the starting path and comes back as the choice; leaving the dialog without a
    // choice changes nothing.
    CString path = m_confList.m_profile.GetQziPath();
    if (!ShowDevicesProfileDialog(m_confList.m_profile.GetConfiguration(), path))
        return;
    m_confList.m_profile.SetQziPath(path);
    UpdateData(FALSE);
    Reload();
    UpdateButtons();
}

// ---- CRestore ----

CRestore::CRestore(const char* iniPath, CWnd* parent)
    : CLwDialog(lw::DevicesModule(), IDD_RESTORE, parent), m_strIni(iniPath ? iniPath : "")
{
}

void CRestore::DoDataExchange(CDataExchange* pDX)
{
    CLwDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_RESTORE_LIST, m_list);
}

BOOL CRestore::OnInitDialog()
{
    CLwDialog::OnInitDialog();
    CRect area;
    m_list.GetClientRect(&area);
    m_list.InsertColumn(0, "index", LVCFMT_RIGHT, area.Width() / 8);
    m_list.InsertColumn(1, "date", LVCFMT_LEFT, area.Width() - area.Width() / 8);
    // The pattern finds every extension, the .ini and .qzc files included; the test below keeps
    // names ending in a dot and exactly three digits.
    CString pattern = WithExtension(m_strIni, ".*");
    WIN32_FIND_DATAA found{};
    HANDLE find = ::FindFirstFileA(pattern, &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const char* dot = strrchr(found.cFileName, '.');
            if (!dot || strlen(dot) != 4 || !isdigit(static_cast<unsigned char>(dot[1])) ||
                !isdigit(static_cast<unsigned char>(dot[2])) || !isdigit(static_cast<unsigned char>(dot[3])))
                continue;
            // The number is decimal, so .007 gives 7, and OnRestore's %03d turns 7 back into .007.
            const int number = atoi(dot + 1);
            CString text;
            text.Format("%d", number);
            const int row = m_list.InsertItem(m_list.GetItemCount(), text);
            // File times count 100-nanosecond steps from 1601. The Unix epoch is subtracted in
            // those units before dividing down to seconds.
            const int64_t seconds = (lw::FileTimeToInt64(found.ftLastWriteTime) - lw::kFileTimeUnixEpoch) /
                                    lw::kFileTimePerSecond;
            const time_t when = static_cast<time_t>(seconds);
            char buffer[64] = {};
            ctime_r(&when, buffer);
            CString date(buffer);
            // ctime_r ends its text with a newline, which has no place in a list cell.
            date.Remove('\n');
            m_list.SetItemText(row, 1, date);
            // Rows are appended in the same order, so a row's index is also its index in
            // m_numbers; OnOK relies on that.
            m_numbers.push_back(number);
        } while (::FindNextFileA(find, &found));
        ::FindClose(find);
    }
    if (m_list.GetItemCount() > 0)
        m_list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    return TRUE;
}

void CRestore::OnOK()
{
    POSITION pos = m_list.GetFirstSelectedItemPosition();
    int row = pos ? m_list.GetNextSelectedItem(pos) : 0;
    // Without a selection row 0 is taken. An empty list gives -1, which OnRestore treats like a
    // cancelled dialog.
    m_nChosen = row >= 0 && row < static_cast<int>(m_numbers.size()) ? m_numbers[row] : -1;
    CLwDialog::OnOK();
}

// Runs the dialog for a program whose devices are running, so Apply restarts them. The devices
// module is the resource module meanwhile, and the caller's is put back once the modal dialog has
// closed.
void lw::RunConfigureDevices()
{
    const HINSTANCE previous = lw::GetCurrentResourceModule();
    lw::SetCurrentResourceModule(lw::DevicesModule());
    CDevConfig dialog(1);
    dialog.DoModal();
    lw::SetCurrentResourceModule(previous);
}
