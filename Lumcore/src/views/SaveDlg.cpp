// The Save operation page.

#include "SaveDlg.h"

#include "DocWindowMessages.h"
#include "IdsDoc.h"
#include "IdsDocTemplate.h"
#include "LumcoreModule.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "ViewCommands.h"
#include "ViewProps.h"

#include "../../res/resource.h"

#include "mfc/CFrameWnd.h"
#include "mfc/CWinApp.h"
#include "mfc/commdlg.h"
#include "mfc/winuser.h"
#include "win32/hookowners.h"
#include "win32/hooks.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

// Saves a document's data to files, either on request or each time its last axis fills. A change
// notice reaches OnInvalidateView, which runs RunSave directly on the thread of the document's
// window, or else hands the save over by a window message that OnMessage takes there. RunSave
// calls the document's save options, which get folder, name and overwrite answer back through the
// page's ISaveTarget methods. A frame that cannot be taken is counted, and told later in a box
// posted to the window's thread. The flag below is shared by all pages, so an open overwrite
// question holds back triggered saves everywhere.
std::atomic<bool> CSaveDlg::s_questionOpen{false};

namespace
{

// The values the page's trigger carries through the document's window: a completed frame to save,
// and frames that could not be saved.
constexpr LONG_PTR kContinuousSave = 0x5341;
constexpr LONG_PTR kFramesSkipped = 0x5342;
// How long a thread that completed a frame waits for the document's thread to take its save.
constexpr UINT kHandOverMs = 2000;

// The path split into folder, name and extension (without the dot); "/" and "\" both end a folder.
void SplitPath(const CString& path, CString& folder, CString& name, CString& ext)
{
    // The copy lets an output be the same string as the path. The folder is cut off first, so a
    // dot in a folder name is not taken for the extension: "C:\run.1\scan.07.tif" gives
    // "C:\run.1", "scan.07" and "tif".
    const std::string p(path);
    const size_t slash = p.find_last_of("/\\");
    folder = slash == std::string::npos ? "" : p.substr(0, slash).c_str();
    std::string rest = slash == std::string::npos ? p : p.substr(slash + 1);
    const size_t dot = rest.rfind('.');
    ext = dot == std::string::npos ? "" : rest.substr(dot + 1).c_str();
    name = (dot == std::string::npos ? rest : rest.substr(0, dot)).c_str();
}

// The page into and out of the views' shared sheet.
void AddToViewSheet(CPropertyPage* page)
{
    if (auto f = lw::CheckedHook(lw::GetLumcoreViewHooks().addPage, "LumcoreViewHooks::addPage"))
        f(page);
}

void RemoveFromViewSheet(CPropertyPage* page)
{
    if (auto f = lw::CheckedHook(lw::GetLumcoreViewHooks().removePage, "LumcoreViewHooks::removePage"))
        f(page);
}

} // namespace

// The three pixel value buttons share one handler, which reads back which of them is set.
// ID_SAVE_REFRESH comes from RefreshControls, not from a control.
BEGIN_MESSAGE_MAP(CSaveDlg, CLwPropPage)
ON_BN_CLICKED(IDC_PAGE_ENABLE, &CSaveDlg::OnEnable)
ON_BN_CLICKED(IDC_PAGE_ONCE, &CSaveDlg::OnOnce)
ON_BN_CLICKED(IDC_PAGE_CANCEL, &CSaveDlg::OnCancelPage)
ON_BN_CLICKED(IDC_SAVE_BROWSE, &CSaveDlg::OnBrowse)
ON_BN_CLICKED(IDC_SAVE_REGION, &CSaveDlg::OnRegion)
ON_BN_CLICKED(IDC_SAVE_AUTOINCREMENT, &CSaveDlg::OnAutoIncrement)
ON_BN_CLICKED(IDC_SAVE_3D_SEPARATE, &CSaveDlg::On3DSeparate)
ON_BN_CLICKED(IDC_SAVE_CLIP, &CSaveDlg::OnPixelMode)
ON_BN_CLICKED(IDC_SAVE_SCALE, &CSaveDlg::OnPixelMode)
ON_BN_CLICKED(IDC_SAVE_LUT, &CSaveDlg::OnPixelMode)
ON_CBN_DROPDOWN(IDC_SAVE_FORMAT, &CSaveDlg::OnFormatDrop)
ON_CBN_SELCHANGE(IDC_SAVE_FORMAT, &CSaveDlg::OnFormatChosen)
ON_CBN_DROPDOWN(IDC_SAVE_DOCUMENT, &CSaveDlg::OnDocumentDrop)
ON_CBN_SELCHANGE(IDC_SAVE_DOCUMENT, &CSaveDlg::OnDocumentChosen)
ON_EN_CHANGE(IDC_SAVE_NAME, &CSaveDlg::OnNameChanged)
ON_COMMAND(ID_SAVE_REFRESH, &CSaveDlg::OnRefresh)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CSaveDlg::CSaveDlg() : CLwPropPage(IDD_SAVE_PAGE, lw::LumcoreModule(), FALSE)
{
    // Without an active document the page starts detached; the methods that need a document test
    // GetDocument first.
    AttachDocument(IdsDocGetActiveDoc());
}

CSaveDlg::~CSaveDlg()
{
    // Continuous mode ends before the link does, so a notice that still arrives starts no save.
    // SwitchOff also takes the save lock and so waits for a save running on another thread.
    SwitchOff();
    m_link.Detach();
}

void CSaveDlg::AttachDocument(CLumwiseDoc* doc)
{
    if (doc)
        m_link.Attach(doc);
    else
        m_link.Detach();
    // Comes after the link is set, because SelectFormat works on GetDocument.
    if (doc)
        SelectFormat(nullptr);
}

void CSaveDlg::SelectFormat(CSaveFormat* format)
{
    CLumwiseDoc* doc = GetDocument();
    if (!doc)
        return;
    // Only a call without a format takes folder and name from the document: its file path, else
    // its path name, else its title. The format then follows from the extension, else the
    // document's current format, else the first in the list. A call with a format leaves folder
    // and name alone.
    if (!format) {
        CString source = doc->m_strFilePath;
        if (source.IsEmpty())
            source = doc->GetPathName();
        if (source.IsEmpty())
            source = doc->GetTitle();
        CString ext;
        SplitPath(source, m_strFolder, m_strName, ext);
        if (!ext.IsEmpty())
            format = sfList.FindFilter("." + ext);
        if (!format && doc->m_pSaveOptions)
            format = doc->m_pSaveOptions->m_pFormat;
        if (!format)
            format = sfList.GetAt(0);
    }
    if (!format)
        return;
    // The extension found in a path only serves to pick the format; files get the format's default
    // one.
    m_strExt = format->m_strDefaultExt;
    // When the format is already the document's, its save options are left untouched.
    if (!doc->m_pSaveOptions || doc->m_pSaveOptions->m_pFormat != format)
        doc->SetSaveFormat(format);
    ShowFormat();
}

void CSaveDlg::ShowFormat()
{
    CLumwiseDoc* doc = GetDocument();
    if (!m_cbFormat.m_hWnd || !doc || !doc->m_pSaveOptions || !doc->m_pSaveOptions->m_pFormat)
        return;
    const CString filter = doc->m_pSaveOptions->m_pFormat->m_strFilter;
    // The list may not be filled yet, so a missing format is added with its pointer, which
    // OnFormatChosen reads. SetCurSel sends no CBN_SELCHANGE, so showing the format does not
    // choose it again.
    int item = m_cbFormat.FindStringExact(-1, filter);
    if (item < 0) {
        item = m_cbFormat.AddString(filter);
        m_cbFormat.SetItemDataPtr(item, doc->m_pSaveOptions->m_pFormat);
    }
    m_cbFormat.SetCurSel(item);
    ShowValueNote();
}

void CSaveDlg::ShowValueNote()
{
    CLumwiseDoc* doc = GetDocument();
    if (!m_hWnd || !doc || !doc->m_pSaveOptions)
        return;
    // The note stays empty for writers that do use the choice, which clears the text left by an
    // earlier format.
    CString note;
    if (!doc->m_pSaveOptions->UsesPixelValueMode())
        note.Format("The %s writer does not use this choice: it saves as its own options say.",
                    doc->m_pSaveOptions->m_pFormat
                        ? static_cast<LPCTSTR>(doc->m_pSaveOptions->m_pFormat->m_strTypeName)
                        : "");
    SetDlgItemText(IDC_SAVE_VALUE_NOTE, note);
    SetDlgItemText(IDC_SAVE_FOLDER, m_strFolder);
}

int CSaveDlg::ChooseFile()
{
    CLumwiseDoc* doc = GetDocument();
    // The dialog expects its filter as strings that each end in a NUL, so the bars are replaced;
    // std::string keeps the embedded NULs and c_str adds a last one.
    std::string filters(sfList.BuildFilterString(0));
    for (char& c : filters)
        if (c == '|')
            c = '\0';
    char buffer[MAX_PATH] = {};
    std::snprintf(buffer, sizeof buffer, "%s", static_cast<LPCTSTR>(m_strName));
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = m_hWnd ? m_hWnd : (AfxGetMainWnd() ? AfxGetMainWnd()->GetSafeHwnd() : nullptr);
    ofn.lpstrFilter = filters.c_str();
    // The dialog counts filters from 1 and the list from 0: the format at place 2 becomes 3, and
    // an unknown one (-1) becomes 1.
    const int position = doc && doc->m_pSaveOptions ? sfList.GetIndex(doc->m_pSaveOptions->m_pFormat) : -1;
    ofn.nFilterIndex = static_cast<DWORD>(position >= 0 ? position + 1 : 1);
    ofn.lpstrFile = buffer;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrInitialDir = m_strFolder.IsEmpty() ? nullptr : static_cast<LPCTSTR>(m_strFolder);
    // The dialog is not asked to confirm overwriting; CheckOverwrite puts that question when a
    // save needs it.
    ofn.Flags = OFN_EXPLORER | OFN_NOREADONLYRETURN | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    // Cancelling leaves folder, name and format as they were.
    if (!GetSaveFileNameA(&ofn))
        return IDCANCEL;
    CString ext;
    SplitPath(buffer, m_strFolder, m_strName, ext);
    // A typed extension that the list knows wins over the filter picked in the dialog. Otherwise
    // the picked filter decides, so index 3 gives the format at place 2.
    CSaveFormat* format = ext.IsEmpty() ? nullptr : sfList.FindFilter("." + ext);
    if (!format)
        format = sfList.GetAt(ofn.nFilterIndex > 0 ? static_cast<int>(ofn.nFilterIndex) - 1 : 0);
    if (!format)
        format = sfList.GetAt(0);
    if (m_hWnd)
        SetDlgItemText(IDC_SAVE_NAME, m_strName);
    SelectFormat(format);
    // An earlier "overwrite all" answer holds only for the file choice it was given under.
    m_bOverwriteAll = 0;
    return IDOK;
}

int CSaveDlg::CheckOverwrite()
{
    if (m_bOverwriteAll)
        return IDYES;
    // A file counts as existing when it can be opened for reading.
    if (FILE* f = std::fopen(m_strPath, "rb"))
        std::fclose(f);
    else
        return IDYES;
    // Frames that complete while the user decides are counted as skipped by OnInvalidateView or
    // OnMessage, instead of starting a second save.
    s_questionOpen = true;
    CString text;
    text.Format("Overwrite file\n%s ?", static_cast<LPCTSTR>(m_strPath));
    int answer = CSaveAll::AskOverwrite(text);
    if (answer == CSaveAll::kOverwriteAll) {
        m_bOverwriteAll = 1;
        answer = IDYES;
    }
    // The flag must fall before the report is handled, as ReportSkipped returns at once while it
    // is set. Reports that arrived during the question were dropped that way, so one is posted
    // again here.
    s_questionOpen = false;
    if (m_nSkipped > 0)
        PostSkippedReport();
    return answer;
}

void CSaveDlg::IncrementName()
{
    const std::string name(m_strName);
    // Finds where the trailing digits begin. "scan9" splits into "scan" and 9 and becomes
    // "scan10"; "scan" has no digits, counts as 0 and becomes "scan1". The cast is needed because
    // isdigit is undefined for negative char values.
    size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1])))
        --digits;
    long long number = 0;
    // At most 18 digits are parsed, which fit a long long, so stoll cannot throw for range.
    if (digits < name.size())
        number = std::stoll(name.substr(digits).substr(0, 18));
    m_strName.Format("%s%lld", name.substr(0, digits).c_str(), number + 1);
    if (m_hWnd)
        SetDlgItemText(IDC_SAVE_NAME, m_strName);
}

void CSaveDlg::RefreshControls()
{
    // Posted rather than sent, so the caller goes on at once and OnRefresh runs later on the
    // window's thread.
    if (m_hWnd)
        PostMessage(WM_COMMAND, ID_SAVE_REFRESH, 0);
}

int CSaveDlg::RunSave()
{
    // The lock is recursive because SwitchOff, called below, takes it again on the same thread.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    CLumwiseDoc* doc = GetDocument();
    if (!doc)
        return 0;
    int choice = 0;
    for (;;) {
        if (!doc->m_pSaveOptions)
            SelectFormat(nullptr);
        // DoSave answers 1 for written and 2 for stop; any other answer opens the file dialog and
        // tries again until the user cancels. A document still without options counts as 2, which
        // keeps the loop from going round without end.
        const int r = doc->m_pSaveOptions ? doc->m_pSaveOptions->DoSave(this) : 2;
        if (r == 1) {
            ++m_nSaved;
            return 1;
        }
        if (r == 2)
            break;
        choice = ChooseFile();
        if (choice != IDOK)
            break;
    }
    // Ending continuous mode here keeps the next completed frame from running into the same
    // failure or question.
    SwitchOff();
    return choice;
}

BOOL CSaveDlg::SwitchOff()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The exchange reads and clears the flag in one step. The check box is cleared by a posted
    // message, so a caller on another thread does not wait for the window's thread; BM_SETCHECK
    // raises no click, so OnEnable does not run.
    const BOOL was = m_bContinuous.exchange(0);
    if (m_hWnd)
        if (CWnd* box = GetDlgItem(IDC_PAGE_ENABLE))
            box->PostMessage(BM_SETCHECK, 0, 0);
    return was;
}

void CSaveDlg::SetContinuous(BOOL on)
{
    // The flag is set before the first save because a failed RunSave clears it through SwitchOff;
    // setting it afterwards would turn the mode back on.
    m_bContinuous = on ? 1 : 0;
    if (on && RunSave() != 1)
        return;
}

UINT CSaveDlg::OnMessage(void* item, UINT code, UINT_PTR wParam, LONG_PTR lParam)
{
    // The trigger, now on the document's (GUI) thread, while the thread that completed the frame
    // waits.
    if (code == brmItemMessage && lParam == kContinuousSave) {
        // Counted before the save starts, since the sending thread compares this number to learn
        // whether its frame was taken. A frame dropped here for an open question is therefore
        // noted here and not a second time by the sender.
        ++m_nTaken;
        if (m_bContinuous && s_questionOpen)
            NoteSkipped();
        else if (m_bContinuous)
            RunSave();
        return 1;
    }
    if (code == brmItemMessage && lParam == kFramesSkipped) {
        ReportSkipped();
        return 1;
    }
    return CCompilation::OnMessage(item, code, wParam, lParam);
}

void CSaveDlg::NoteSkipped()
{
    // May run on a worker thread, so the count is atomic and the box is left to the posted report.
    ++m_nSkipped;
    PostSkippedReport();
}

void CSaveDlg::PostSkippedReport()
{
    // Without a document or window nothing is posted, but the count stays and goes into the next
    // report.
    if (CLumwiseDoc* doc = GetDocument(); doc && doc->m_hHiddenWnd)
        ::PostMessageA(doc->m_hHiddenWnd, lw::docwnd::kBufRefMessage, reinterpret_cast<WPARAM>(&m_link),
                       kFramesSkipped);
}

void CSaveDlg::ReportSkipped()
{
    // One box at a time, and none over an overwrite question: frames lost meanwhile are told
    // when it closes.
    if (m_bReporting || s_questionOpen)
        return;
    m_bReporting = true;
    // The message box keeps handling messages, so more frames can be lost while it is open; their
    // reports return at the test above. Each turn takes the whole count and resets it: with 3
    // lost, and 2 more while that box is open, a second box tells of 2.
    for (int skipped; (skipped = m_nSkipped.exchange(0)) > 0;) {
        CString text;
        text.Format("%d completed frame%s of %s could not be saved: the program was busy.", skipped,
                    skipped == 1 ? "" : "s",
                    GetDocument() ? static_cast<LPCTSTR>(GetDocument()->GetTitle()) : "the document");
        ::MessageBoxA(nullptr, text, "Save Operation", MB_OK | MB_ICONEXCLAMATION);
    }
    m_bReporting = false;
}

void CSaveDlg::OnDestroyBuf(void*, CLumwiseDoc*)
{
    // This may delete the page, so nothing may touch its members afterwards.
    OnCancelPage();
}

void CSaveDlg::OnInvalidateView(void*, CLumwiseDoc* doc, CIndexRange& range)
{
    if (doc != GetDocument() || !m_bContinuous || !doc)
        return;
    // Only a change that reaches the end of the last axis completes a frame. With sizes 512, 512
    // and 10, a range ending at 10 on axis 2 triggers a save and one ending at 4 does not. A
    // document without axes gives -1 and is left out.
    const int last = doc->m_nDims - 1;
    if (last < 0 || range.m_end[last] != doc->m_aSize[last])
        return;
    HWND window = doc->m_hHiddenWnd;
    if (!window)
        return;
    // While an overwrite question is open no save starts; the frame is lost, and said so.
    if (s_questionOpen) {
        NoteSkipped();
        return;
    }
    // The file must hold exactly the frame that completed: the thread that completed it writes
    // nothing more until the save is done. Saves run on the document's (GUI) thread, so a worker
    // hands the save over and waits for it to end.
    if (::GetWindowThreadProcessId(window, nullptr) == ::GetCurrentThreadId()) {
        if (m_bContinuous)
            RunSave();
        return;
    }
    // Read before sending. The count, not the result of the send, decides whether the frame was
    // lost: a save that was begun in time but runs past the timeout is not reported as skipped.
    const unsigned taken = m_nTaken;
    DWORD_PTR result = 0;
    ::SendMessageTimeoutA(window, lw::docwnd::kBufRefMessage, reinterpret_cast<WPARAM>(&m_link),
                          kContinuousSave, SMTO_NORMAL, kHandOverMs, &result);
    // Not taken in time (the GUI thread is busy or waits itself): the frame is lost, and said so.
    if (m_nTaken == taken && m_bContinuous)
        NoteSkipped();
}

void CSaveDlg::OnActivateView(void*, CLumwiseDoc* doc, int activate, int deactivate)
{
    // A page that has a window already sits in a sheet, and one in its own sheet is moved by
    // SaveCompilation, so neither is added here.
    if (doc == GetDocument() && activate && !deactivate && !m_hWnd && m_nSheetMode == 0)
        AddToViewSheet(this);
}

CPropertySheet* CSaveDlg::Sheet() const
{
    // Null while the page has no window or its parent is not a property sheet; callers have to
    // test it.
    return m_hWnd ? dynamic_cast<CPropertySheet*>(GetParent()) : nullptr;
}

void CSaveDlg::DoDataExchange(CDataExchange* pDX)
{
    CLwPropPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_SAVE_FORMAT, m_cbFormat);
    DDX_Control(pDX, IDC_SAVE_DOCUMENT, m_cbDocument);
}

BOOL CSaveDlg::OnInitDialog()
{
    CLwPropPage::OnInitDialog();
    OnRefresh();
    // In its own sheet the page asks for the file at once. Cancelling ends the sheet with
    // IDCANCEL, upon which SaveCompilation deletes the page; mode 2 saves once and ends the same
    // way, so its page is not kept either.
    if (m_nSheetMode != 0) {
        CPropertySheet* sheet = Sheet();
        if (ChooseFile() != IDOK) {
            if (sheet) {
                sheet->PressButton(2);
                sheet->EndDialog(IDCANCEL);
            }
        } else if (m_nSheetMode == 2) {
            RunSave();
            if (sheet) {
                sheet->PressButton(2);
                sheet->EndDialog(IDCANCEL);
            }
        }
    }
    return TRUE;
}

BOOL CSaveDlg::OnSetActive()
{
    OnRefresh();
    return CLwPropPage::OnSetActive();
}

void CSaveDlg::OnRefresh()
{
    if (!m_hWnd)
        return;
    CLumwiseDoc* doc = GetDocument();
    const int mode = doc && doc->m_pSaveOptions ? doc->m_pSaveOptions->m_nPixelValueMode : 0;
    // CheckRadioButton clears every button whose id lies between the two given, so the scale
    // button's id must lie between those of clip and LUT. Modes other than 1 and 2 show as clip.
    CheckRadioButton(IDC_SAVE_CLIP, IDC_SAVE_LUT,
                     mode == 1   ? IDC_SAVE_SCALE
                     : mode == 2 ? IDC_SAVE_LUT
                                 : IDC_SAVE_CLIP);
    CheckDlgButton(IDC_SAVE_AUTOINCREMENT, m_bAutoIncrement ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_SAVE_3D_SEPARATE, doc && doc->m_pSaveOptions && doc->m_pSaveOptions->m_bSave3DSeparate
                                             ? BST_CHECKED
                                             : BST_UNCHECKED);
    CheckDlgButton(IDC_PAGE_ENABLE, m_bContinuous ? BST_CHECKED : BST_UNCHECKED);
    OnDocumentDrop();
    SetDlgItemText(IDC_SAVE_NAME, m_strName);
    OnFormatDrop();
    // Selecting the current format again changes nothing in the document, but brings the page's
    // extension, list choice and note in line with it.
    if (doc && doc->m_pSaveOptions)
        SelectFormat(doc->m_pSaveOptions->m_pFormat);
}

void CSaveDlg::OnEnable()
{
    m_bContinuous = IsDlgButtonChecked(IDC_PAGE_ENABLE) ? 1 : 0;
    if (m_nSheetMode != 0) {
        // Ending the sheet with IDOK makes SaveCompilation move the page to the view settings,
        // where continuous mode goes on. If nothing was written the sheet stays open.
        if (RunSave() == 1)
            if (CPropertySheet* sheet = Sheet()) {
                sheet->PressButton(1);
                sheet->EndDialog(IDOK);
            }
    } else if (m_bContinuous) {
        RunSave();
    }
}

void CSaveDlg::OnOnce()
{
    RunSave();
}

void CSaveDlg::OnCancelPage()
{
    SwitchOff();
    // The page can end in three ways. In its own sheet SaveCompilation owns it, so only the
    // sheet's button is pressed. With a window in the views' sheet, it is marked and removed, and
    // PostNcDestroy deletes it. Without a window no such message will come, so it is deleted
    // directly.
    if (m_nSheetMode != 0) {
        if (CPropertySheet* sheet = Sheet())
            sheet->PressButton(2);
        return;
    }
    if (m_hWnd) {
        // Set before the removal, which can destroy the window before it returns.
        m_bDeleteSelf = 1;
        RemoveFromViewSheet(this);
    } else {
        delete this;
    }
}

void CSaveDlg::OnBrowse()
{
    ChooseFile();
}

void CSaveDlg::OnRegion()
{
    // Stops the triggers of the old document before the page changes to another one.
    SwitchOff();
    CString title;
    if (m_cbDocument.m_hWnd)
        m_cbDocument.GetWindowText(title);
    CIdsDocTemplate* t = IdsDocGetTemplate();
    // The region is defined on the document named in the list, or on the page's own when the title
    // finds none.
    CLumwiseDoc* doc = t && !title.IsEmpty() ? t->FindDoc(title) : nullptr;
    auto define = lw::CheckedHook(GetLumwiseViewHooks().newCroppingArea, "LumwiseViewHooks::newCroppingArea");
    if (!define)
        return;
    CPropertyPage* regionPage = nullptr;
    CLumwiseDoc* cropped = define(doc ? doc : GetDocument(), &regionPage);
    if (!cropped)
        return;
    // The page saves the region from now on: the cropped document, which follows its source.
    CPropertySheet* ownSheet = m_nSheetMode != 0 ? Sheet() : nullptr;
    // The page leaves the sheet without the delete mark, so the object outlives its window and can
    // be attached to the cropped document.
    if (m_nSheetMode == 0)
        RemoveFromViewSheet(this);
    AttachDocument(cropped);
    if (m_nSheetMode != 0) {
        // The region's page is added only if the sheet does not hold it yet.
        if (ownSheet && regionPage && ownSheet->GetPageIndex(regionPage) < 0)
            ownSheet->AddPage(regionPage);
        if (m_hWnd)
            SetDlgItemText(IDC_SAVE_NAME, m_strName);
        OnRefresh();
        return;
    }
    // If the cropped document's view is not active now, OnActivateView adds the page once it
    // becomes so.
    CView* active = IdsDocGetActiveView();
    if (active && active->GetDocument() == cropped)
        AddToViewSheet(this);
}

void CSaveDlg::OnAutoIncrement()
{
    m_bAutoIncrement = IsDlgButtonChecked(IDC_SAVE_AUTOINCREMENT) ? 1 : 0;
}

void CSaveDlg::On3DSeparate()
{
    if (CLumwiseDoc* doc = GetDocument(); doc && doc->m_pSaveOptions)
        doc->m_pSaveOptions->m_bSave3DSeparate = IsDlgButtonChecked(IDC_SAVE_3D_SEPARATE) ? TRUE : FALSE;
}

void CSaveDlg::OnPixelMode()
{
    CLumwiseDoc* doc = GetDocument();
    if (!doc || !doc->m_pSaveOptions)
        return;
    // The same mapping as in OnRefresh: 1 scale, 2 LUT, and 0 for clip when neither is set.
    doc->m_pSaveOptions->m_nPixelValueMode = IsDlgButtonChecked(IDC_SAVE_SCALE) ? 1
                                             : IsDlgButtonChecked(IDC_SAVE_LUT) ? 2
                                                                                : 0;
}

void CSaveDlg::OnFormatDrop()
{
    if (!m_cbFormat.m_hWnd)
        return;
    m_cbFormat.ResetContent();
    for (int i = 0; i < sfList.GetCount(); ++i) {
        // AddString returns the place the item took, which in a sorted list differs from i, so the
        // pointer is stored under that place.
        const int item = m_cbFormat.AddString(sfList.GetAt(i)->m_strFilter);
        m_cbFormat.SetItemDataPtr(item, sfList.GetAt(i));
    }
    ShowFormat();
}

void CSaveDlg::OnFormatChosen()
{
    const int item = m_cbFormat.GetCurSel();
    if (item >= 0)
        SelectFormat(static_cast<CSaveFormat*>(m_cbFormat.GetItemDataPtr(item)));
}

void CSaveDlg::OnDocumentDrop()
{
    if (!m_cbDocument.m_hWnd)
        return;
    // The items hold plain document pointers, so the list is built anew each time it drops down
    // instead of being kept up to date.
    m_cbDocument.ResetContent();
    if (CIdsDocTemplate* t = IdsDocGetTemplate()) {
        for (POSITION pos = t->GetFirstDocPosition(); pos;) {
            CLumwiseDoc* doc = t->GetNextDoc(pos);
            if (!doc)
                continue;
            const int item = m_cbDocument.AddString(doc->GetTitle());
            m_cbDocument.SetItemDataPtr(item, doc);
            if (doc == GetDocument())
                m_cbDocument.SetCurSel(item);
        }
    }
}

void CSaveDlg::OnDocumentChosen()
{
    const int item = m_cbDocument.GetCurSel();
    auto* doc = item >= 0 ? static_cast<CLumwiseDoc*>(m_cbDocument.GetItemDataPtr(item)) : nullptr;
    // Choosing the present document again changes nothing, so continuous mode stays on; for
    // another document it is switched off first and has to be enabled anew.
    if (!doc || doc == GetDocument())
        return;
    SwitchOff();
    AttachDocument(doc);
    // AttachDocument took a new name from the chosen document, which the field must show.
    SetDlgItemText(IDC_SAVE_NAME, m_strName);
}

void CSaveDlg::OnNameChanged()
{
    GetDlgItemText(IDC_SAVE_NAME, m_strName);
}

void CSaveDlg::OnDestroy()
{
    // The continuous mode belongs to the page, which outlives its window: the views' sheet destroys
    // the window whenever another document's view becomes active, and the page's own sheet when it
    // hands the page over.
    CLwPropPage::OnDestroy();
}

void CSaveDlg::PostNcDestroy()
{
    CLwPropPage::PostNcDestroy();
    // The last step in the window's life. Unless OnCancelPage set the mark, the page lives on
    // without a window and can be shown again.
    if (m_bDeleteSelf)
        delete this;
}

void SaveCompilation(int mode)
{
    // A page already in the view settings is only brought to the front; the mode then plays no
    // part.
    if (CViewProps* props = CLumwiseView::m_pSheet) {
        for (int i = 0; i < props->GetPageCount(); ++i) {
            if (auto* page = dynamic_cast<CSaveDlg*>(props->GetPage(i))) {
                props->SetActivePage(page);
                return;
            }
        }
    }
    auto* page = new CSaveDlg;
    CPSheet sheet("Save Operation");
    // The sheet lives on the stack and must not delete itself.
    sheet.m_bAutoDelete = FALSE;
    // Mode 0 gives sheet mode 1, which waits for the user after the file choice; mode 1 gives 2,
    // which saves at once. OnInitDialog reads it, so it is set before DoModal.
    page->m_nSheetMode = mode + 1;
    sheet.AddPage(page);
    const INT_PTR result = sheet.DoModal();
    // Back to 0 before the frame is activated, since OnActivateView adds the page only in that
    // mode.
    page->m_nSheetMode = 0;
    CLumwiseDoc* doc = page->GetDocument();
    if (result == IDOK && doc) {
        CView* view = doc->GetActiveView();
        if (CFrameWnd* frame = view ? view->GetParentFrame() : nullptr)
            frame->ActivateFrame();
        // Every page of the sheet moves, in order: the Save page and a region defined there.
        std::vector<CPropertyPage*> pages;
        // The pages are collected first because each removal shifts the indexes of those that
        // follow.
        for (int i = 0; i < sheet.GetPageCount(); ++i)
            pages.push_back(sheet.GetPage(i));
        for (CPropertyPage* p : pages) {
            sheet.RemovePage(p);
            // Activating the frame may already have added the page through OnActivateView, so only
            // a page the sheet lacks is added.
            CViewProps* props = CLumwiseView::m_pSheet;
            if (!props || props->GetPageIndex(p) < 0)
                AddToViewSheet(p);
        }
        // The page the user just set up is the one the view settings show.
        if (CViewProps* props = CLumwiseView::m_pSheet; props && props->GetPageIndex(page) >= 0) {
            props->SetActivePage(page);
            CLumwiseView::ShowProperties(TRUE, FALSE);
        }
        return;
    }
    // After a cancel, or without a document, the page was not handed to the views' sheet, so it is
    // still this function's to delete.
    delete page;
}

namespace
{

// The data bar's Save.
const bool g_saveCompilationInstalled = lw::AddDataToolCommand(
    lw::cmd::kSaveCompilation, [](CCmdTarget*, UINT) { SaveCompilation(0); },
    "Lumcore/src/views/SaveDlg.cpp");

} // namespace
