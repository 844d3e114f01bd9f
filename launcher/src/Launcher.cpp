/*
 * Puts the user's external programs into the "Launcher" menu and starts them. ModuleProc makes one
 * CLauncherList, a hidden child of the main window, which reads the items from the registry, adds
 * a menu entry for each and receives their commands. An item's index ties everything together: it
 * gives the command id, the number in the menu and the suffix of the registry names. A launch
 * returns the temporary files it made, and the list holds them until later launches or its own end
 * delete them. The settings dialogs edit copies, which OnSettings takes over, saves and shows in
 * the menu.
 */
#include "Launcher.h"

#include "LwControlBar.h"

#include "IdsDoc.h"
#include "LauncherRes.h"
#include "SaveFormat.h"
#include "VkMenu.h"
#include "VkPath.h"

#include "mfc/CFileDialog.h"
#include "mfc/CWinApp.h"
#include "mfc/afxdd_.h"
#include "mfc/afxmsg.h"
#include "mfc/commdlg.h"
#include "mfc/debug.h"
#include "win32/file.h"
#include "win32/module.h"
#include "win32/registry.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace
{

// Adding and removing the entry must use the same path, so Init and DestroyWindow share this one.
constexpr const char* kSettingsPath = "&Launcher| &Settings";

} // namespace

// Finds the module by the address of this very function, which gives the library that holds the
// code and its resources and not the main program. The lookup is done once and its result kept.
HINSTANCE LauncherModule()
{
    static const HINSTANCE module = lw::GetModuleOfAddress(reinterpret_cast<const void*>(&LauncherModule));
    return module;
}

void DeleteTempFiles(const std::vector<std::string>& files)
{
    for (const std::string& file : files)
        ::unlink(file.c_str()); // errors ignored: a file still in use elsewhere stays
}

// --- The module's entry ---

extern "C" LAUNCHER_API UINT_PTR ModuleProc(UINT code, UINT_PTR id, LONG_PTR, LONG_PTR)
{
    // Code 0 answers with the object's address, which the caller keeps as the module's id and
    // passes back with code 1. Other codes do nothing and answer 0.
    switch (code) {
    case 0: {
        auto* list = new CLauncherList;
        // A failed Init has added no menu entries and has no window, so a plain delete is enough
        // here; after a successful one the object must end through DestroyWindow.
        if (!list->Init()) {
            delete list;
            return static_cast<UINT_PTR>(-1); // no module
        }
        return reinterpret_cast<UINT_PTR>(list);
    }
    case 1:
        // Both 0 and -1 are refused: -1 is what code 0 answers on failure, and it is not null, so
        // the pointer test alone would let it through.
        if (auto* list = reinterpret_cast<CLauncherList*>(id); list && id != static_cast<UINT_PTR>(-1))
            list->DestroyWindow(); // deletes the object
        return 0;
    default:
        return 0;
    }
}

// --- CLauncherList ---

BEGIN_MESSAGE_MAP(CLauncherList, CWnd)
ON_COMMAND(kLauncherSettingsCommand, &CLauncherList::OnSettings)
ON_COMMAND_RANGE(kLauncherFirstCommand, kLauncherLastCommand, &CLauncherList::OnLaunch)
ON_UPDATE_COMMAND_UI_RANGE(kLauncherFirstCommand, kLauncherLastCommand, &CLauncherList::OnUpdateLaunch)
END_MESSAGE_MAP()

CLauncherList::CLauncherList() = default;

// The files of the last launches live until here, since a started program may read its file long
// after Launch has returned.
CLauncherList::~CLauncherList()
{
    for (const auto& files : m_tempFiles)
        DeleteTempFiles(files);
}

// The order matters: the menu entries need m_hWnd as the receiver of their commands, and
// LoadItemMenus walks the items that LoadItems has read.
BOOL CLauncherList::Init()
{
    CWnd* main = AfxGetMainWnd();
    // The window has no size and is not shown; it exists to receive the menu commands.
    if (!CreateEx(0, nullptr, "Launcher", WS_CHILD, CRect(0, 0, 0, 0), main, 0))
        return FALSE;
    LoadItems();
    // The main window owns the entry's icon: it gets a copy of the module's shared one.
    HICON icon = ::LoadIconA(LauncherModule(), MAKEINTRESOURCEA(IDI_LAUNCHER));
    LwLoadMenu(kLauncherSettingsCommand, kSettingsPath, m_hWnd, 0, icon ? ::CopyIcon(icon) : nullptr);
    LoadItemMenus(0);
    return TRUE;
}

// The entries are removed first, while the window handle and the titles they are found by still
// exist. The object deletes itself, so it must come from new and must not be touched after this
// call.
BOOL CLauncherList::DestroyWindow()
{
    LoadItemMenus(1);
    LwLoadMenu(kLauncherSettingsCommand, kSettingsPath, m_hWnd, 1, nullptr);
    CWnd::DestroyWindow();
    delete this;
    return TRUE;
}

// Index 0 with the title "Foo" gives "Launcher| &1 Foo", index 9 gives "Launcher|1&0 Foo". The "&"
// makes the digit the entry's key, so the tenth item answers to 0.
CString CLauncherList::MenuPath(int index, const CString& title)
{
    CString number;
    if (index < 9)
        number.Format(" &%d", index + 1);
    else
        number = "1&0";
    CString path;
    path.Format("Launcher|%s %s", static_cast<LPCTSTR>(number), static_cast<LPCTSTR>(title));
    return path;
}

// Removal builds the same ids and paths as adding did, so it must run while m_items still holds
// the titles and the order the entries were added with.
void CLauncherList::LoadItemMenus(DWORD flags)
{
    for (INT_PTR i = 0; i < m_items.GetSize(); ++i)
        LwLoadMenu(kLauncherFirstCommand + static_cast<UINT>(i),
                   MenuPath(static_cast<int>(i), m_items[i].m_strTitle), m_hWnd, flags,
                   m_items[i].m_hSmallIcon);
}

// A missing key, a missing count or one of another type gives an empty list, as on the first
// start.
void CLauncherList::LoadItems()
{
    HKEY key = nullptr;
    DWORD count = 0, type = 0, size = sizeof count;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, kLauncherKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        if (::RegQueryValueExA(key, "EntryCount", nullptr, &type, reinterpret_cast<BYTE*>(&count), &size) !=
                ERROR_SUCCESS ||
            type != REG_DWORD)
            count = 0;
        ::RegCloseKey(key);
    }
    // As a signed number a count of 0xFFFFFFFF becomes -1 and gives an empty list, while 2000 is
    // cut to 1000.
    const int n = static_cast<int>(count);
    // A count past what any list could hold is a broken registry, not a wish for a million items.
    m_items.SetSize(n > 0 ? std::min(n, 1000) : 0);
    for (INT_PTR i = 0; i < m_items.GetSize(); ++i)
        m_items[i].Load(static_cast<int>(i));
}

// The count goes first, then each item opens the key and writes its own values. Values of removed
// items stay behind: after going from 5 items to 3, Title_3 and Title_4 are still there, but
// LoadItems stops at the count.
void CLauncherList::SaveItems()
{
    // The whole list in one write of the store.
    lw::CRegistryBatch batch;
    HKEY key = nullptr;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, kLauncherKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                          nullptr) != ERROR_SUCCESS)
        return;
    const DWORD count = static_cast<DWORD>(m_items.GetSize());
    ::RegSetValueExA(key, "EntryCount", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), sizeof count);
    ::RegCloseKey(key);
    for (INT_PTR i = 0; i < m_items.GetSize(); ++i)
        m_items[i].Save(static_cast<int>(i));
}

// Takes over the files of one launch. Launches that made none are not counted, so they don't push
// out files that a running program may still need.
void CLauncherList::KeepFiles(std::vector<std::string> files)
{
    if (files.empty())
        return;
    // The vector is in launch order with the oldest in front. With ten launches kept, the next one
    // deletes the files of the first and takes its place at the end.
    if (static_cast<int>(m_tempFiles.size()) >= kLauncherKeptLaunches) {
        DeleteTempFiles(m_tempFiles.front());
        m_tempFiles.erase(m_tempFiles.begin());
    }
    m_tempFiles.push_back(std::move(files));
}

void CLauncherList::OnLaunch(UINT id)
{
    // The id 4002 is the item at index 2. The command range can be wider than the list, so the
    // index is checked before it is used.
    const INT_PTR index = static_cast<INT_PTR>(id) - kLauncherFirstCommand;
    if (index < 0 || index >= m_items.GetSize())
        return;
    // The files are kept even when the program could not be started or the save failed, so that
    // they still get deleted later.
    KeepFiles(m_items[index].Launch());
}

void CLauncherList::OnUpdateLaunch(CCmdUI* ui)
{
    const INT_PTR index = static_cast<INT_PTR>(ui->m_nID) - kLauncherFirstCommand;
    if (index < 0 || index >= m_items.GetSize())
        return;
    // A negative m_nPosition means that the arguments have no "$P": such a program needs no image
    // and can be started at once. The others wait for an active document.
    ui->Enable(m_items[index].m_nPosition < 0 || IdsDocGetActiveDoc() != nullptr);
}

// The dialog gets its own copy of the items, so Cancel needs no undoing.
void CLauncherList::OnSettings()
{
    CLauncherDlg dialog(AfxGetMainWnd());
    dialog.m_items.SetSize(m_items.GetSize());
    for (INT_PTR i = 0; i < m_items.GetSize(); ++i)
        dialog.m_items[i] = m_items[i];
    // An OK without a change leaves the registry and the menu alone.
    if (dialog.DoModal() != IDOK || !dialog.m_bChanged)
        return;
    // The old entries have to go before the items are replaced, because their ids and paths are
    // made from the old list.
    LoadItemMenus(1);
    m_items.SetSize(dialog.m_items.GetSize());
    for (INT_PTR i = 0; i < m_items.GetSize(); ++i)
        m_items[i] = dialog.m_items[i];
    SaveItems();
    LoadItemMenus(0);
}

// --- CLauncherDlg ---

BEGIN_MESSAGE_MAP(CLauncherDlg, CLwDialog)
ON_BN_CLICKED(IDC_LAUNCHER_ADD, &CLauncherDlg::OnAdd)
ON_BN_CLICKED(IDC_LAUNCHER_DELETE, &CLauncherDlg::OnDelete)
ON_BN_CLICKED(IDC_LAUNCHER_EDIT, &CLauncherDlg::OnEdit)
ON_LBN_DBLCLK(IDC_LAUNCHER_LIST, &CLauncherDlg::OnEdit)
END_MESSAGE_MAP()

CLauncherDlg::CLauncherDlg(CWnd* parent) : CLwDialog(LauncherModule(), IDD_LAUNCHER_SETTINGS, parent)
{
}

void CLauncherDlg::DoDataExchange(CDataExchange* pDX)
{
    CLwDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LAUNCHER_LIST, m_list);
}

// The base class runs DoDataExchange, which attaches m_list to its control; FillList can't work
// before that.
BOOL CLauncherDlg::OnInitDialog()
{
    CLwDialog::OnInitDialog();
    FillList();
    m_list.SetFont(CLwControlBar::GetDefaultGuiFont());
    return TRUE;
}

// Builds the list box anew after every change, since removing an item renumbers those behind it.
// Row and item index must stay equal, because OnDelete and OnEdit use the selected row as the
// index; the list box must therefore not sort its lines.
void CLauncherDlg::FillList()
{
    // Read before ResetContent, which clears the selection.
    const int selected = m_list.GetCurSel();
    m_list.ResetContent();
    for (INT_PTR i = 0; i < m_items.GetSize(); ++i) {
        CString number;
        if (i < 9)
            number.Format(" %d ", static_cast<int>(i) + 1);
        else
            number = "10 ";
        CString line;
        line.Format("%s %s", static_cast<LPCTSTR>(number), static_cast<LPCTSTR>(m_items[i].m_strTitle));
        m_list.AddString(line);
    }
    const int last = m_list.GetCount() - 1;
    // Keeps the selection near its old place: if row 3 of four was deleted, the last row is now 2
    // and gets selected. The next lines handle the first fill, where nothing was selected: the
    // first row, or none in an empty list.
    m_list.SetCurSel(std::max(0, std::min(selected, last)));
    if (selected < 0)
        m_list.SetCurSel(last >= 0 ? 0 : -1);
    GetDlgItem(IDC_LAUNCHER_DELETE)->EnableWindow(m_items.GetSize() > 0);
    GetDlgItem(IDC_LAUNCHER_EDIT)->EnableWindow(m_items.GetSize() > 0);
    // This button is what holds the list to kLauncherMaxItems; OnAdd itself doesn't check.
    GetDlgItem(IDC_LAUNCHER_ADD)->EnableWindow(m_items.GetSize() < kLauncherMaxItems);
}

void CLauncherDlg::OnAdd()
{
    CLauncherItemDlg editor(this);
    if (editor.DoModal() != IDOK)
        return;
    // The editor starts with a default item ("$P", ".tif"); the new one goes to the end, so the
    // numbers of the others stay.
    m_items.Add(editor.m_item);
    FillList();
    m_bChanged = 1;
}

// The items behind the deleted one move up by one and get new numbers and command ids once
// OnSettings rebuilds the menu.
void CLauncherDlg::OnDelete()
{
    const int selected = m_list.GetCurSel();
    if (selected < 0 || selected >= m_items.GetSize())
        return;
    m_items.RemoveAt(selected);
    FillList();
    m_bChanged = 1;
}

void CLauncherDlg::OnEdit()
{
    const int selected = m_list.GetCurSel();
    if (selected < 0 || selected >= m_items.GetSize())
        return;
    CLauncherItemDlg editor(this);
    // The editor changes a copy; the item in the list is replaced only on OK.
    editor.m_item = m_items[selected];
    if (editor.DoModal() != IDOK)
        return;
    m_items[selected] = editor.m_item;
    FillList();
    m_bChanged = 1;
}

// --- CLauncherItemDlg ---

BEGIN_MESSAGE_MAP(CLauncherItemDlg, CLwDialog)
ON_EN_UPDATE(IDC_ITEM_ARGUMENTS, &CLauncherItemDlg::OnUpdateData)
ON_CBN_SELENDOK(IDC_ITEM_FORMAT, &CLauncherItemDlg::OnUpdateData)
ON_BN_CLICKED(IDC_ITEM_BROWSE_APPLICATION, &CLauncherItemDlg::OnBrowseApplication)
ON_BN_CLICKED(IDC_ITEM_BROWSE_FOLDER, &CLauncherItemDlg::OnBrowseFolder)
END_MESSAGE_MAP()

CLauncherItemDlg::CLauncherItemDlg(CWnd* parent) : CLwDialog(LauncherModule(), IDD_LAUNCHER_ITEM, parent)
{
}

// Fills the combo box before the base class call, because that call runs DoDataExchange, which
// looks for the item's format among the entries.
BOOL CLauncherItemDlg::OnInitDialog()
{
    CComboBox* formats = static_cast<CComboBox*>(GetDlgItem(IDC_ITEM_FORMAT));
    formats->ResetContent();
    for (int i = 0; i < sfList.GetCount(); ++i) {
        const CString patterns = sfList.GetAt(i)->m_strPatterns;
        int start = 0;
        // Splits a list such as "*.tif;*.tiff" at the semicolons and drops the first character of
        // each pattern, which gives ".tif" and ".tiff". Empty parts and a lone "*" add nothing.
        while (start < patterns.GetLength()) {
            int end = patterns.Find(';', start);
            if (end < 0)
                end = patterns.GetLength();
            const CString pattern = patterns.Mid(start, end - start);
            if (pattern.GetLength() > 1)
                formats->AddString(pattern.Mid(1));
            start = end + 1;
        }
    }
    CLwDialog::OnInitDialog();
    // The paths and arguments in the GUI font; the title keeps the dialog's.
    for (int id : {IDC_ITEM_APPLICATION, IDC_ITEM_ARGUMENTS, IDC_ITEM_FOLDER})
        GetDlgItem(id)->SetFont(CLwControlBar::GetDefaultGuiFont());
    // Set last: filling the controls can already send change messages, and OnUpdateData would then
    // read half-filled controls back into the item.
    m_bFilled = true;
    return TRUE;
}

// Runs in both directions: on opening it shows the item, and on OK or a change of the arguments or
// format it reads the controls back. The last two lines serve both.
void CLauncherItemDlg::DoDataExchange(CDataExchange* pDX)
{
    CLwDialog::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_ITEM_SHARE, m_item.m_bShareFile);
    DDX_Text(pDX, IDC_ITEM_APPLICATION, m_item.m_strApplication);
    DDX_Text(pDX, IDC_ITEM_TITLE, m_item.m_strTitle);
    DDX_Text(pDX, IDC_ITEM_FOLDER, m_item.m_strWorkingFolder);
    DDX_Text(pDX, IDC_ITEM_ARGUMENTS, m_item.m_strArguments);
    auto* formats = static_cast<CComboBox*>(GetDlgItem(IDC_ITEM_FORMAT));
    if (pDX->m_bSaveAndValidate) {
        const int sel = formats->GetCurSel();
        // Without a selection the item keeps the format it had.
        if (sel >= 0)
            formats->GetLBText(sel, m_item.m_strFileFormat);
        // Recomputes m_nPosition from the new arguments, which decides below whether the format
        // box is enabled.
        m_item.Update();
        CString self = LwGetAppBin();
        self = self.Mid(PathGetBase(self));
        CString app = m_item.m_strApplication;
        app.MakeLower();
        CString own = self;
        own.MakeLower();
        // Refuses an application whose path contains this program's file name, upper or lower
        // case, in its folders as well. An empty own name must be left out, since it would be
        // found in every path.
        if (!own.IsEmpty() && app.Find(own) >= 0) {
            CString text;
            text.Format("%s can't launch itself !", static_cast<LPCTSTR>(self));
            AfxMessageBox(text, MB_OK);
            // Fail throws, as in MFC, so the exchange ends here and the dialog stays open.
            pDX->Fail();
        }
    } else {
        int found = formats->FindStringExact(-1, m_item.m_strFileFormat);
        // A stored format that no filter offers is added to the box, so that opening and
        // confirming the dialog doesn't change it.
        if (found < 0)
            found = formats->AddString(m_item.m_strFileFormat);
        formats->SetCurSel(found);
    }
    // The format matters just for items that pass an image ("$P"), and sharing can be chosen only
    // for ".ids".
    formats->EnableWindow(m_item.m_nPosition != -1);
    GetDlgItem(IDC_ITEM_SHARE)->EnableWindow(m_item.m_nPosition != -1 && m_item.m_strFileFormat == ".ids");
}

// Lets the format and share controls follow while the user types: once "$P" appears in the
// arguments, they become available.
void CLauncherItemDlg::OnUpdateData()
{
    if (m_bFilled)
        UpdateData(TRUE);
}

void CLauncherItemDlg::OnBrowseApplication()
{
    const char* start = std::getenv("PROGRAMFILES");
    // The chosen path goes into the control alone; the item gets it at the next data exchange.
    // Without PROGRAMFILES the dialog picks its own start folder.
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST, "All Files (*)|*||", this);
    dialog.m_ofn.lpstrTitle = "Specify Application to start";
    if (start)
        dialog.m_ofn.lpstrInitialDir = start;
    if (dialog.DoModal() == IDOK)
        SetDlgItemText(IDC_ITEM_APPLICATION, dialog.GetPathName());
}

void CLauncherItemDlg::OnBrowseFolder()
{
    CString shown;
    GetDlgItemText(IDC_ITEM_FOLDER, shown);
    // The buffer carries the shown folder in as the starting point and the chosen one out. A
    // longer text is cut to MAX_PATH - 1 characters.
    char folder[MAX_PATH] = {};
    std::snprintf(folder, sizeof folder, "%s", static_cast<LPCTSTR>(shown));
    if (ChooseFolderA(m_hWnd, "Specify Working Folder", folder, sizeof folder))
        SetDlgItemText(IDC_ITEM_FOLDER, folder);
}
