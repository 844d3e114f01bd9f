/*
 * Runs two modal dialogs: one picks a configuration's start-up profile, the other asks whether a
 * changed profile is saved. ShowDevicesProfileDialog and RunSaveProfileDialog switch to the
 * library's resources, preset the dialog's public members, run it and read the members back. In
 * the profile dialog the list is the working state: a row holds a file's title and folder, and the
 * path is put together again from both when a row is looked up or chosen. The result code of the
 * dialog tells the caller whether a choice was made.
 */
#include "ProfileDialogs.h"

#include "DevDoc.h"
#include "DevicesProfile.h"
#include "DevicesRes.h"
#include "VkPath.h"
#include "mfc/CFileDialog.h"
#include "mfc/CTime.h"
#include "mfc/afxdd_.h"
#include "mfc/winuser.h"
#include "res/resources.h"
#include "win32/error.h"
#include "win32/file.h"
#include "win32/profile.h"
#include "win32/registry.h"
#include "win32/systime.h"

#include <strings.h>

namespace
{

// A null configuration gives a key that ends in the backslash, the same as an empty name.
CString ProfilesKey(const char* configuration)
{
    CString key;
    key.Format("Software\\Varnok\\Qz2000\\Default\\Profiles\\%s", configuration ? configuration : "");
    return key;
}

bool Exists(const char* path)
{
    return path && *path && ::GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

CString WriteTime(const char* path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExA(path, GetFileExInfoStandard, &data))
        return CString();
    // File times count from an earlier epoch in finer units, so the Unix epoch is taken off before
    // the division: a time of kFileTimeUnixEpoch + 5 * kFileTimePerSecond gives 5.
    const int64_t seconds =
        (lw::FileTimeToInt64(data.ftLastWriteTime) - lw::kFileTimeUnixEpoch) / lw::kFileTimePerSecond;
    return CTime(static_cast<time_t>(seconds)).Format("%x %X");
}

// Keeps the trailing slash, so that folder + title + ".qzi" gives the path again: "/p/cam.qzi"
// gives "/p/". A bare file name gives an empty folder.
CString FolderOf(const CString& path)
{
    int slash = path.ReverseFind('/');
    return slash >= 0 ? path.Left(slash + 1) : CString();
}

// Without a slash ReverseFind gives -1 and Mid(0) takes the whole text. The last dot ends the
// title, so "/p/cam.v2.qzi" gives "cam.v2"; a name whose sole dot comes first, such as ".qzi",
// stays whole.
CString TitleOf(const CString& path)
{
    CString name = path.Mid(path.ReverseFind('/') + 1);
    int dot = name.ReverseFind('.');
    return dot > 0 ? name.Left(dot) : name;
}

} // namespace

bool AsksForStartupProfile(const char* configuration)
{
    LONG show = 0;
    // A nonzero answer means that no stored value could be read, and the configuration's name then
    // decides.
    if (VkRegQueryLong(HKEY_CURRENT_USER, ProfilesKey(configuration), show) != 0)
        show = CString(configuration) != "Viewer" ? 1 : 0;
    return show != 0;
}

CString ProfileConfigurationName(const char* path)
{
    char name[256] = {};
    ::GetPrivateProfileStringA("Configuration", "Name", "", name, sizeof name, path);
    return CString(name);
}

// ---- CProfilesDialogs ----

BEGIN_MESSAGE_MAP(CProfilesDialogs, CLwDialog)
ON_BN_CLICKED(IDC_PROFILE_DEFAULT, &CProfilesDialogs::OnDefault)
ON_BN_CLICKED(IDC_PROFILE_BROWSE, &CProfilesDialogs::OnProfilebrowse)
ON_BN_CLICKED(IDC_PROFILE_NEW, &CProfilesDialogs::OnProfilenew)
ON_BN_CLICKED(IDC_PROFILE_SHOW, &CProfilesDialogs::OnCheckShowprofile)
ON_NOTIFY(NM_DBLCLK, IDC_PROFILE_LIST, &CProfilesDialogs::OnDblclkProfilelist)
END_MESSAGE_MAP()

CProfilesDialogs::CProfilesDialogs(CWnd* parent) : CLwDialog(lw::DevicesModule(), IDD_SELECT_PROFILE, parent)
{
}

CProfilesDialogs::~CProfilesDialogs() = default;

void CProfilesDialogs::DoDataExchange(CDataExchange* pDX)
{
    CLwDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PROFILE_SHOW, m_btnShowAtStart);
    DDX_Control(pDX, IDC_PROFILE_LIST, m_list);
}

BOOL CProfilesDialogs::OnInitDialog()
{
    // The base call comes first: the lines below use m_list and m_btnShowAtStart, which need their
    // windows by then.
    CLwDialog::OnInitDialog();
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_ONECLICKACTIVATE);
    m_list.InsertColumn(0, "Name", LVCFMT_LEFT, 80);
    m_list.InsertColumn(1, "Path", LVCFMT_LEFT, 200);
    m_list.InsertColumn(2, "Date", LVCFMT_LEFT, 120);

    m_btnShowAtStart.SetCheck(AsksForStartupProfile(m_strConfiguration) ? BST_CHECKED : BST_UNCHECKED);

    CStringArray recent;
    CDevicesProfile::GetAllMRU(m_strConfiguration, recent);
    const CString defaultPath = CDevicesProfile::GetDefaultQziPath(m_strConfiguration);
    bool defaultListed = false;
    for (int i = 0; i < recent.GetSize(); ++i) {
        const CString& path = recent[i];
        // Recent files that are gone or that name another configuration are passed over; the names
        // are compared without regard to case.
        if (!Exists(path) || ProfileConfigurationName(path).CompareNoCase(m_strConfiguration) != 0)
            continue;
        AddFile(path);
        if (PathCompare(path, defaultPath))
            defaultListed = true;
    }
    // The default profile goes last unless a recent entry already showed it, so it does not appear
    // twice. AddFile drops it if the file does not exist.
    if (!defaultListed)
        AddFile(defaultPath);

    SelectItem(0);
    AutoResizeColumn0();
    m_list.SetColumnWidth(1, LVSCW_AUTOSIZE);
    m_list.SetColumnWidth(2, LVSCW_AUTOSIZE);
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->SetFocus();
    // FALSE tells the framework that the focus was set here; TRUE would move it to the first
    // control.
    return FALSE;
}

// Ignores a row out of range, so callers may pass on the -1 of a failed AddFile, or 0 for an empty
// list. The selection mark must be set along with the item state, because UpdateProfileName reads
// the mark.
void CProfilesDialogs::SelectItem(int row)
{
    if (row < 0 || row >= m_list.GetItemCount())
        return;
    m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_list.SetSelectionMark(row);
    m_list.EnsureVisible(row, FALSE);
}

// One title of more than 10 characters makes the column fit its contents; with titles of 10 or
// fewer, the header sets the width.
void CProfilesDialogs::AutoResizeColumn0()
{
    bool longName = false;
    for (int i = 0; i < m_list.GetItemCount(); ++i)
        longName = longName || m_list.GetItemText(i, 0).GetLength() > 10;
    m_list.SetColumnWidth(0, longName ? LVSCW_AUTOSIZE : LVSCW_AUTOSIZE_USEHEADER);
}

// Appends the file at the end of the list without looking for duplicates; callers that could add
// one twice ask FindFile first. The extension is not kept in the row: FindFile and
// UpdateProfileName add ".qzi" again.
int CProfilesDialogs::AddFile(const char* path)
{
    if (!Exists(path))
        return -1;
    const CString full(path);
    const int row = m_list.InsertItem(m_list.GetItemCount(), TitleOf(full));
    m_list.SetItemText(row, 1, FolderOf(full));
    m_list.SetItemText(row, 2, WriteTime(path));
    return row;
}

int CProfilesDialogs::FindFile(const char* path)
{
    for (int i = 0; i < m_list.GetItemCount(); ++i)
        if (PathCompare(m_list.GetItemText(i, 1) + m_list.GetItemText(i, 0) + ".qzi", path))
            return i;
    return -1;
}

// When it returns 0, m_strPath keeps its former value.
int CProfilesDialogs::UpdateProfileName()
{
    const int row = m_list.GetSelectionMark();
    if (row < 0 || row >= m_list.GetItemCount())
        return 0;
    m_strPath = m_list.GetItemText(row, 1) + m_list.GetItemText(row, 0) + ".qzi";
    return 1;
}

// With no row chosen the dialog ends as cancelled, so ShowDevicesProfileDialog returns 0 and
// leaves the caller's path alone.
void CProfilesDialogs::OnOK()
{
    if (UpdateProfileName())
        EndDialog(IDOK);
    else
        EndDialog(IDCANCEL);
}

void CProfilesDialogs::OnDblclkProfilelist(NMHDR*, LRESULT* result)
{
    OnOK();
    if (result)
        *result = 0;
}

// Closes at once with the default profile, whatever row is selected.
void CProfilesDialogs::OnDefault()
{
    m_strPath = CDevicesProfile::GetDefaultQziPath(m_strConfiguration);
    EndDialog(IDOK);
}

void CProfilesDialogs::OnProfilebrowse()
{
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST,
                       "Qz-K7 Profiles (*.qzi)|*.qzi||", this);
    // m_ofn stores a bare pointer to the text, so the string has to live in a named local until
    // DoModal returns.
    const CString folder = CDevicesProfile::GetSharedProfilesFolder();
    dialog.m_ofn.lpstrInitialDir = folder;
    if (dialog.DoModal() != IDOK)
        return;
    const CString path = dialog.GetPathName();
    // The same test as for recent files in OnInitDialog. A file without a configuration name gives
    // an empty string and is refused for a named configuration.
    if (ProfileConfigurationName(path).CompareNoCase(m_strConfiguration) != 0) {
        MessageBox("This is not a valid Qz-K7 startup profile for the current configuration", LwGetAppTitle(),
                   MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // A file already listed is selected again instead of getting a second row. The dialog stays
    // open, and the choice counts once OnOK reads it.
    int row = FindFile(path);
    if (row < 0) {
        row = AddFile(path);
        AutoResizeColumn0();
    }
    SelectItem(row);
}

// Creates a profile as a copy of the selected one: UpdateProfileName puts the source in m_strPath,
// and without a selection there is nothing to copy.
void CProfilesDialogs::OnProfilenew()
{
    if (!UpdateProfileName())
        return;
    CFileDialog dialog(FALSE, "qzi", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST,
                       "Qz-K7 Profile (*.qzi)|*.qzi||", this);
    const CString folder = FolderOf(m_strPath);
    dialog.m_ofn.lpstrInitialDir = folder;
    dialog.m_ofn.lpstrTitle = "Create New Qz-K7 Profile";
    if (dialog.DoModal() != IDOK)
        return;
    const CString target = dialog.GetPathName();
    // FALSE lets the copy replace an existing file; OFN_OVERWRITEPROMPT has already had the user
    // confirm that.
    if (!::CopyFileA(m_strPath, target, FALSE)) {
        MessageBox(lw::DevicesErrorText(::GetLastError()), LwGetAppTitle(), MB_OK | MB_ICONERROR);
        return;
    }
    int row = FindFile(target);
    if (row < 0)
        row = AddFile(target);
    SelectItem(row);
}

// Stored at the click, so cancelling the dialog afterwards does not take it back.
void CProfilesDialogs::OnCheckShowprofile()
{
    VkRegSetLong(HKEY_CURRENT_USER, ProfilesKey(m_strConfiguration), m_btnShowAtStart.GetCheck() ? 1 : 0);
}

int ShowDevicesProfileDialog(const char* configuration, CString& path)
{
    CCachedDevicesProfile::DeleteAbandonedCopies(CDevicesProfile::GetSharedProfilesFolder());
    const HINSTANCE previous = lw::GetCurrentResourceModule();
    lw::SetCurrentResourceModule(lw::DevicesModule());
    CProfilesDialogs dialog;
    dialog.m_strConfiguration = configuration ? configuration : "";
    dialog.m_strPath = path;
    const INT_PTR answer = dialog.DoModal();
    // Restored before the answer is looked at, so both ways out leave the caller's resource module
    // current.
    lw::SetCurrentResourceModule(previous);
    if (answer != IDOK)
        return 0;
    path = dialog.m_strPath;
    return 1;
}

// ---- CSaveProfile ----

BEGIN_MESSAGE_MAP(CSaveProfile, CLwDialog)
ON_BN_CLICKED(IDC_SAVE_AS, &CSaveProfile::OnSaveAs)
ON_BN_CLICKED(IDNO, &CSaveProfile::OnNo)
END_MESSAGE_MAP()

CSaveProfile::CSaveProfile(CWnd* parent) : CLwDialog(lw::DevicesModule(), IDD_SAVE_PROFILE, parent)
{
}

void CSaveProfile::DoDataExchange(CDataExchange* pDX)
{
    CLwDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDOK, m_btnSave);
}

BOOL CSaveProfile::OnInitDialog()
{
    CLwDialog::OnInitDialog();
    const DWORD attributes = ::GetFileAttributesA(m_strPath);
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing file would
    // pass for a read-only one. For a read-only profile Save is disabled, and Save As and No
    // remain.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        m_btnSave.SetButtonStyle(BS_PUSHBUTTON);
        m_btnSave.EnableWindow(FALSE);
    }
    SetDlgItemText(IDC_SAVE_TEXT, "Save the changes to the profile: \"" + TitleOf(m_strPath) + "\" ?");
    return TRUE;
}

void CSaveProfile::OnOK()
{
    // This handler can run without a click on the button, so the disabled state is checked here
    // too.
    if (!m_btnSave.IsWindowEnabled())
        return;
    m_strAnswer = "save";
    EndDialog(IDOK);
}

void CSaveProfile::OnNo()
{
    m_strAnswer = "save_no";
    EndDialog(IDOK);
}

// Gives the same answer as OnNo but ends with IDCANCEL, so RunSaveProfileDialog returns FALSE here
// and TRUE after No.
void CSaveProfile::OnCancel()
{
    m_strAnswer = "save_no";
    EndDialog(IDCANCEL);
}

// Asks again until a name passes VerifySaveAsName. Cancelling the file dialog goes back to the
// save question with m_strPath and m_strAnswer unchanged.
void CSaveProfile::OnSaveAs()
{
    for (;;) {
        CFileDialog dialog(FALSE, "qzi", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                           "Qz-K7 Startup Profile (*.qzi)|*.qzi||", this);
        const CString folder = FolderOf(m_strPath);
        dialog.m_ofn.lpstrInitialDir = folder;
        if (dialog.DoModal() != IDOK)
            return;
        CString chosen = dialog.GetPathName(), message;
        if (!CCachedDevicesProfile::VerifySaveAsName(chosen, message)) {
            MessageBox(message, LwGetAppTitle(), MB_OK);
            continue;
        }
        m_strPath = chosen;
        m_strAnswer = "saveas";
        EndDialog(IDOK);
        return;
    }
}

BOOL lw::RunSaveProfileDialog(const char* originalPath, CString& answer, CString& path)
{
    const HINSTANCE previous = lw::GetCurrentResourceModule();
    lw::SetCurrentResourceModule(lw::DevicesModule());
    CSaveProfile dialog;
    dialog.m_strPath = originalPath ? originalPath : "";
    const INT_PTR result = dialog.DoModal();
    lw::SetCurrentResourceModule(previous);
    // Both values are handed out even after a cancel, unlike in ShowDevicesProfileDialog; the path
    // differs from the preset one after "saveas".
    answer = dialog.m_strAnswer;
    path = dialog.m_strPath;
    return result == IDOK;
}
