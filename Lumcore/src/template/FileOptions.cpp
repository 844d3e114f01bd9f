// The file options and administration pages.

#include "FileOptions.h"

#include "IdsDoc.h"
#include "IdsDocTemplate.h"
#include "LumcoreModule.h"
#include "LumwiseDoc.h"
#include "SaveFormat.h"

#include "../../res/resource.h"

#include "VkRecording.h"
#include "mfc/CPropertySheet.h"
#include "mfc/CWinApp.h"
#include "mfc/commdlg.h"
#include "win32/appprofile.h"
#include "win32/hookowners.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace
{

// Shows and stores the settings for saving files. CFileOptions copies the document template's
// values when constructed, shows them in OnInitDialog, and writes them back only in OnApply, where
// it also records macro statements. CAdmin works directly on three global flags, two of which
// CFileOptions edits as well, and both pages save them through WriteFlags. Two initialisers at
// load time hook the options page into the program's sheet and the folder chooser into the
// document code.
constexpr const char* kTmpDirPrompt = "Specify the folder for temporary files (on a local drive).";

// Does nothing unless a macro is being recorded, so the callers need not ask.
void Record(const CString& statement)
{
    if (lw::IsRecording())
        lw::RecordStatement(CBString(static_cast<const char*>(statement)));
}

// Saves from the globals, so a page must store its check boxes there first. All three are written,
// whichever page calls.
void WriteFlags()
{
    lw::AppProfile& profile = lw::TheAppProfile();
    profile.WriteProfileInt("View", "ShowInfo", bLwShowInfoOnStartup);
    profile.WriteProfileInt("Disk", "bLwDiskSwapWarning", bLwDiskSwapWarning);
    profile.WriteProfileInt("Disk", "bLwCheckCountWarning", bLwCheckCountWarning);
}

} // namespace

// --- CFileOptions ---

IMPLEMENT_DYNCREATE(CFileOptions, CLwPropPage)

BEGIN_MESSAGE_MAP(CFileOptions, CLwPropPage)
ON_BN_CLICKED(IDC_FOPT_HASH, &CFileOptions::OnHash)
ON_BN_CLICKED(IDC_FOPT_REGISTER, &CFileOptions::OnRegister)
ON_BN_CLICKED(IDC_FOPT_ALWAYS, &CFileOptions::OnPrompt)
ON_BN_CLICKED(IDC_FOPT_ONCE, &CFileOptions::OnPrompt)
ON_BN_CLICKED(IDC_FOPT_NEVER, &CFileOptions::OnPrompt)
ON_BN_CLICKED(IDC_FOPT_GLOBAL, &CFileOptions::OnIndex)
ON_BN_CLICKED(IDC_FOPT_TEMPLATE, &CFileOptions::OnIndex)
ON_BN_CLICKED(IDC_FOPT_TMPDIR_BROWSE, &CFileOptions::OnBrowseTmpDir)
END_MESSAGE_MAP()

CFileOptions::CFileOptions() : CLwPropPage(IDD_FILE_OPTIONS, lw::LumcoreModule(), TRUE)
{
    // Without a template the defaults in the class stand. The default flags 42 are 32 + 8 + 2:
    // prompt once, global index, and one bit this page does not own.
    if (CIdsDocTemplate* t = IdsDocGetTemplate()) {
        m_bShowSaved = t->m_bShowFileSavedMessage;
        m_nFlags = t->m_nFileFlags;
        m_strTemplate = t->m_strNameTemplate;
    }
}

CFileOptions::~CFileOptions() = default;

void CFileOptions::DoDataExchange(CDataExchange* pDX)
{
    CLwPropPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_FOPT_NAME, m_cbName);
}

BOOL CFileOptions::OnInitDialog()
{
    // The base call runs the data exchange that attaches m_cbName, so it must come before the list
    // is used.
    CLwPropPage::OnInitDialog();
    // The other templates are listed with as many # signs as the current one has, at most 16. If
    // the current one is "scan###", an entry "cell" appears as "cell###".
    const int hashes = std::min(
        16,
        static_cast<int>(std::count(static_cast<LPCTSTR>(m_strTemplate),
                                    static_cast<LPCTSTR>(m_strTemplate) + m_strTemplate.GetLength(), '#')));
    const std::string suffix(static_cast<size_t>(hashes), '#');
    m_cbName.ResetContent();
    if (CIdsDocTemplate* t = IdsDocGetTemplate()) {
        const std::string all(t->GetAllTemplates());
        size_t start = 0;
        while (start < all.size()) {
            size_t end = all.find('\n', start);
            // The last name need not end in a line break. For "a\nb" the loop takes "a", moves to
            // 2, takes "b" up to the end at 3, and stops with start at 4.
            if (end == std::string::npos)
                end = all.size();
            if (end > start)
                m_cbName.AddString((all.substr(start, end - start) + suffix).c_str());
            start = end + 1;
        }
    }
    int item = m_cbName.FindStringExact(-1, m_strTemplate);
    // The current template may be missing from the list; adding it gives SetCurSel an entry to
    // select.
    if (item < 0)
        item = m_cbName.AddString(m_strTemplate);
    m_cbName.SetCurSel(item);
    // Bit 4 wins over bit 2, and with neither set the page shows Never, whether or not bit 1 is
    // there.
    const int prompt = (m_nFlags & 4) ? IDC_FOPT_ALWAYS : (m_nFlags & 2) ? IDC_FOPT_ONCE : IDC_FOPT_NEVER;
    for (int id : {IDC_FOPT_ALWAYS, IDC_FOPT_ONCE, IDC_FOPT_NEVER})
        CheckDlgButton(id, id == prompt ? BST_CHECKED : BST_UNCHECKED);
    const int index = (m_nFlags & 16) ? IDC_FOPT_TEMPLATE : IDC_FOPT_GLOBAL;
    for (int id : {IDC_FOPT_GLOBAL, IDC_FOPT_TEMPLATE})
        CheckDlgButton(id, id == index ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_FOPT_SHOWSAVED, m_bShowSaved ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_FOPT_SHOWINFO, bLwShowInfoOnStartup ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_FOPT_COUNTWARNING, bLwCheckCountWarning ? BST_CHECKED : BST_UNCHECKED);
    char folder[MAX_PATH] = {};
    CLumwiseDoc::get_TmpDir(folder);
    SetDlgItemText(IDC_FOPT_TMPDIR, folder);
    for (int id : {IDC_FOPT_TMPDIR_LABEL, IDC_FOPT_TMPDIR, IDC_FOPT_TMPDIR_BROWSE})
        if (CWnd* w = GetDlgItem(id))
            w->ShowWindow(SW_SHOW);
    // The focus starts in the name template: a radio button that took it would check itself.
    m_cbName.SetFocus();
    // FALSE tells the dialog manager that the focus is already set; TRUE would let it move the
    // focus to its own choice.
    return FALSE;
}

BOOL CFileOptions::OnApply()
{
    // Without a window there are no controls to read, and TRUE lets the sheet go on.
    if (!m_hWnd)
        return TRUE;
    // Built from one prompt bit (1, 2 or 4) plus one index bit (8 or 16); Once with the global
    // index gives 10.
    int flags = 0;
    if (IsDlgButtonChecked(IDC_FOPT_ONCE)) {
        flags = 2;
        Record("\tDataDocuments.PromptForFileName = vkPromptForFileNameModeOnce\r");
    } else if (IsDlgButtonChecked(IDC_FOPT_ALWAYS)) {
        flags = 4;
        Record("\tDataDocuments.PromptForFileName = vkPromptForFileNameModeAlways\r");
    } else {
        flags = 1;
        Record("\tDataDocuments.PromptForFileName = vkPromptForFileNameModeNever\r");
    }
    if (IsDlgButtonChecked(IDC_FOPT_GLOBAL)) {
        flags += 8;
        Record("\tDataDocuments.IndexMode = vkGlobalIndexMode\r");
    } else {
        flags += 16;
        Record("\tDataDocuments.IndexMode = vkTemplateIndexMode\r");
    }
    CIdsDocTemplate* t = IdsDocGetTemplate();
    // The page owns the prompt and index bits; the others stay as they are.
    constexpr int kOwned = 1 | 2 | 4 | 8 | 16;
    // Starts from the template's present flags, not from the copy made in the constructor, so a
    // change made elsewhere to the other bits survives. From 42, choosing Always and the template
    // index keeps 32 and adds 4 + 16, which gives 52.
    m_nFlags = ((t ? t->m_nFileFlags : m_nFlags) & ~kOwned) | flags;
    CString name;
    m_cbName.GetWindowText(name);
    CString statement;
    if (t) {
        t->m_nFileFlags = m_nFlags;
        t->SetTemplate(name);
        // Read back after SetTemplate, so that the page and the recorded statement carry the name
        // the template really holds.
        m_strTemplate = t->m_strNameTemplate;
    }
    statement.Format("\tDataDocuments.NameTemplate = \"%s\"\r",
                     static_cast<LPCTSTR>(lw::MacroQuote(m_strTemplate)));
    Record(statement);
    m_bShowSaved = IsDlgButtonChecked(IDC_FOPT_SHOWSAVED) ? 1 : 0;
    statement.Format("\tDataDocuments.ShowFileSavedMessage = %s\r", m_bShowSaved ? "True" : "False");
    Record(statement);
    if (t)
        t->m_bShowFileSavedMessage = m_bShowSaved;
    CString folder;
    GetDlgItemText(IDC_FOPT_TMPDIR, folder);
    // An empty field leaves the temporary folder as it is and records nothing.
    if (!folder.IsEmpty()) {
        CLumwiseDoc::put_TmpDir(folder);
        statement.Format("\tDataDocuments.TemporaryFolder = \"%s\"\r",
                         static_cast<LPCTSTR>(lw::MacroQuote(folder)));
        Record(statement);
    }
    bLwShowInfoOnStartup = IsDlgButtonChecked(IDC_FOPT_SHOWINFO) ? 1 : 0;
    bLwCheckCountWarning = IsDlgButtonChecked(IDC_FOPT_COUNTWARNING) ? 1 : 0;
    statement.Format("\tDataDocuments.ShowWarningLowerIndex = %s\r", bLwCheckCountWarning ? "True" : "False");
    Record(statement);
    // Must follow the two assignments above, since it saves the globals and not the check boxes.
    WriteFlags();
    return CLwPropPage::OnApply();
}

// Changes only the text in the box; the template gets it in OnApply.
void CFileOptions::OnHash()
{
    CString text;
    m_cbName.GetWindowText(text);
    m_cbName.SetWindowText(text + "#");
}

// The radio buttons check themselves only when clicked.
void CFileOptions::OnPrompt()
{
    // One handler serves three buttons, so the clicked one is found from the WM_COMMAND message,
    // whose low word of wParam is the control's id. CheckRadioButton clears the others in the id
    // range, so the three ids must lie together with Always first and Never last.
    if (const MSG* msg = GetCurrentMessage())
        CheckRadioButton(IDC_FOPT_ALWAYS, IDC_FOPT_NEVER, LOWORD(msg->wParam));
}

void CFileOptions::OnIndex()
{
    if (const MSG* msg = GetCurrentMessage())
        CheckRadioButton(IDC_FOPT_GLOBAL, IDC_FOPT_TEMPLATE, LOWORD(msg->wParam));
}

// Acts at once, without waiting for OnApply.
void CFileOptions::OnRegister()
{
    sfList.RegisterShellFileTypes(0);
}

// --- CAdmin ---

CAdmin::CAdmin() : CLwPropPage(IDD_ADMIN, lw::LumcoreModule(), TRUE)
{
}

CAdmin::CAdmin(CWnd*) : CAdmin()
{
}

BOOL CAdmin::OnInitDialog()
{
    CLwPropPage::OnInitDialog();
    CheckDlgButton(IDC_FOPT_SHOWINFO, bLwShowInfoOnStartup ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_FOPT_DISKSWAP, bLwDiskSwapWarning ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_FOPT_COUNTWARNING, bLwCheckCountWarning ? BST_CHECKED : BST_UNCHECKED);
    // The box is hidden but still has to be set above: OnApply reads it back, and an unset box
    // would switch the warning off.
    if (CWnd* swap = GetDlgItem(IDC_FOPT_DISKSWAP))
        swap->ShowWindow(SW_HIDE);
    return TRUE;
}

BOOL CAdmin::OnApply()
{
    // Without a window the globals keep their values and nothing is saved; the base class is still
    // told.
    if (m_hWnd) {
        bLwShowInfoOnStartup = IsDlgButtonChecked(IDC_FOPT_SHOWINFO) ? 1 : 0;
        bLwDiskSwapWarning = IsDlgButtonChecked(IDC_FOPT_DISKSWAP) ? 1 : 0;
        bLwCheckCountWarning = IsDlgButtonChecked(IDC_FOPT_COUNTWARNING) ? 1 : 0;
        WriteFlags();
    }
    return CLwPropPage::OnApply();
}

namespace
{

// Runs while the library's static objects are initialised; the bool only gives the lambda a place
// to run. It copies the present hooks, changes one member if ClaimHook allows it, and sets the
// whole record again, so hooks installed by others are kept.
const bool g_optionPagesInstalled = [] {
    lw::SaveFormatHooks hooks = lw::GetSaveFormatHooks();
    if (lw::ClaimHook("SaveFormatHooks::addOptionPages", "Lumcore/src/template/FileOptions.cpp"))
        hooks.addOptionPages = [](CPropertySheet* sheet) {
            if (sheet)
                sheet->AddPage(new CFileOptions);
        };
    lw::SetSaveFormatHooks(hooks);
    return true;
}();

} // namespace

void CFileOptions::OnBrowseTmpDir()
{
    char folder[MAX_PATH] = {};
    CString shown;
    GetDlgItemText(IDC_FOPT_TMPDIR, shown);
    // Cuts a longer text to MAX_PATH - 1 characters and always ends it with a zero, so the chooser
    // gets a proper string to start from.
    std::snprintf(folder, sizeof folder, "%s", static_cast<LPCTSTR>(shown));
    if (BrowseForFolder(m_hWnd, kTmpDirPrompt, folder) == 1)
        SetDlgItemText(IDC_FOPT_TMPDIR, folder);
}

// A null buffer gets the same answer as a cancelled choice, so callers only compare with 1. The
// chooser is told the buffer holds MAX_PATH characters, whatever its real size.
int BrowseForFolder(HWND owner, const char* title, char* path)
{
    if (!path)
        return 2;
    return ChooseFolderA(owner, title, path, MAX_PATH) ? 1 : 2;
}

namespace
{

// The document's question for a usable temporary folder is this chooser.
const bool g_chooseFolderInstalled = [] {
    lw::LumwiseDocHooks hooks = lw::GetLumwiseDocHooks();
    if (lw::ClaimHook("LumwiseDocHooks::chooseFolder", "Lumcore/src/template/FileOptions.cpp"))
        hooks.chooseFolder = [](const char* prompt, CString& folder) -> BOOL {
            char path[MAX_PATH] = {};
            std::snprintf(path, sizeof path, "%s", static_cast<LPCTSTR>(folder));
            CWnd* main = AfxGetMainWnd();
            // The question can come when there is no main window; the chooser then opens without
            // an owner. On a cancelled choice the caller's folder stays unchanged.
            if (BrowseForFolder(main ? main->GetSafeHwnd() : nullptr, prompt, path) != 1)
                return FALSE;
            folder = path;
            return TRUE;
        };
    lw::SetLumwiseDocHooks(hooks);
    return true;
}();

} // namespace
