// The save road's file dialogs: Save As over the save formats with its extension rule, the
// library's File Open dialog, the base options' target check and the common-dialog error report.

#include "FileFormats.h"
#include "LumcoreModule.h"
#include "LumwiseDoc.h"
#include "LwHelpers.h"
#include "SaveFormat.h"
#include "SaveNaming.h"
#include "VkPath.h"
#include "VkPropPage.h"

#include "../../res/resource.h"
#include "gdi/dc.h"
#include "mfc/CPropertySheet.h"
#include "win32/appprofile.h"
#include "win32/hooks.h"

#include "mfc/CWinApp.h"
#include "mfc/commdlg.h"
#include "mfc/winhelp.h"
#include "mfc/winuser.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace
{

// Without idsOnly, filter i is made from format i. The dialog's filter index, the answer of
// ApplyExtensionRule and the position given to TakeOptions rely on this shared order, so no format
// may be skipped or moved here.
std::vector<lw::FileFilter> SaveFilters(BOOL idsOnly)
{
    std::vector<lw::FileFilter> filters;
    if (idsOnly) {
        filters.push_back({"Image Cytometric Data (*.ids)", "*.ids"});
        return filters;
    }
    for (int i = 0; i < sfList.GetCount(); ++i) {
        const CSaveFormat* f = sfList.GetAt(i);
        filters.push_back({f->m_strFilter, f->m_strPatterns});
    }
    return filters;
}

// The common dialog's form: pairs of NUL-ended texts, ended by an empty one.
std::string FilterText(const std::vector<lw::FileFilter>& filters)
{
    // One filter named A with the pattern *.a becomes A, NUL, *.a, NUL, NUL. The string keeps its
    // inner NULs, but it must be passed on as a buffer, since a plain C string copy would stop
    // after the first name.
    std::string text;
    for (const auto& f : filters) {
        text.append(static_cast<LPCTSTR>(f.name)).push_back('\0');
        text.append(static_cast<LPCTSTR>(f.patterns)).push_back('\0');
    }
    text.push_back('\0');
    return text;
}

// "*.tif;*.tiff" gives "*.tif"; a text without a semicolon comes back whole.
CString FirstPattern(const CString& patterns)
{
    const int semicolon = patterns.Find(';');
    return semicolon >= 0 ? patterns.Left(semicolon) : patterns;
}

// The text of the first pattern from its "." up to the first ";".
CString FirstExtension(const CString& patterns)
{
    // Cutting at the semicolon first keeps the dot of a later pattern from being taken.
    // "*.tif;*.tiff" gives ".tif", and a first pattern without a dot gives an empty text.
    const CString first = FirstPattern(patterns);
    const int dot = first.Find('.');
    return dot >= 0 ? first.Mid(dot) : CString();
}

// Compares the extension, which must bring its dot, with each pattern from that pattern's first
// dot on, ignoring case. Wildcards after the dot are not expanded. For "*.ids;*.ics" and ".ICS"
// the first piece fails, start moves to 6 and the second piece matches.
bool PatternsHold(const CString& patterns, const CString& ext)
{
    int start = 0;
    while (start <= patterns.GetLength()) {
        int end = patterns.Find(';', start);
        // The last piece has no semicolon, so end becomes the length and start then passes it,
        // which ends the loop. An empty piece has no dot and matches nothing.
        if (end < 0)
            end = patterns.GetLength();
        const CString pattern = patterns.Mid(start, end - start);
        const int dot = pattern.Find('.');
        if (dot >= 0 && strcasecmp(pattern.Mid(dot), ext) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// The working options of the dialog at a position: made anew when they belong to another one.
void TakeOptions(std::unique_ptr<CSaveOptions>& options, int position, CLumwiseDoc* doc)
{
    CSaveFormat* format = sfList.GetAt(position);
    if (!format)
        return;
    // Options already of this format are kept, so choices made in the options sheet survive a
    // repeated call. Changing to another format deletes them.
    if (!options || options->m_pFormat != format)
        options.reset(format->CreateOptions(doc));
    // Runs for kept options as well as new ones, so what an override takes from the document is
    // refreshed on every call.
    if (options)
        options->InitSettings(doc);
}

// What the Save As dialog's hook works on.
struct SaveAsRun {
    // The pointers lead to locals of DoSaveAsFileDialog and hold only while its modal dialog runs.
    const std::vector<lw::FileFilter>* filters;
    // Points to the owning pointer, not to the options, so that the hook can replace the object
    // and the caller goes on with the replacement.
    std::unique_ptr<CSaveOptions>* options;
    CLumwiseDoc* doc;
    int selected; // the filter shown now, 0-based
};

void ShowSummary(HWND hdlg, const SaveAsRun& run)
{
    // Without options the summary is emptied, so no text of an earlier type stays behind.
    const CString info = *run.options ? (*run.options)->GetInfo() : CString();
    ::SetDlgItemTextA(hdlg, IDC_FD_SUMMARY, info);
}

// The controls of the dialog's own part in the bars' default GUI font.
void UseGuiFont(HWND hdlg)
{
    const WPARAM font = reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT));
    for (HWND child = ::GetWindow(hdlg, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        ::SendMessageA(child, WM_SETFONT, font, TRUE);
}

// The sheet keeps the page that was active when it closed.
class CSaveAsOptionsSheet : public CPSheet
{
  public:
    using CPSheet::CPSheet;
    int m_nClosedOn = 0;

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The index is read before the base class handles the message, while the window still
        // exists. ShowSaveAsOptions needs it after DoModal, when there is no window left to ask.
        if (message == WM_DESTROY)
            m_nClosedOn = GetActiveIndex();
        return CPSheet::WindowProc(message, wParam, lParam);
    }
};

} // namespace

namespace lw
{

// Shows the pages added by AddOptionPages first and those of the options after them, and returns
// the sheet's answer. Without options or without any page the answer is IDCANCEL and nothing is
// shown.
int ShowSaveAsOptions(CSaveOptions* options, CWnd* parent)
{
    if (!options)
        return IDCANCEL;
    // Declared outside the sheet's block because these pages are deleted only after the sheet's
    // destructor has run.
    std::vector<CPropertyPage*> added;
    INT_PTR answer = IDCANCEL;
    {
        CSaveAsOptionsSheet sheet("Save As Options", parent);
        // The options' pages belong to the options; the sheet deletes none of them.
        sheet.m_bAutoDelete = FALSE;
        lw::AddOptionPages(&sheet);
        // Collected before the options' own pages are added, so that the clean-up below can never
        // delete a page that belongs to the options.
        for (int i = 0; i < sheet.GetPageCount(); ++i)
            added.push_back(sheet.CPropertySheet::GetPage(i));
        for (CPropertyPage* page : options->m_aPages)
            sheet.AddPage(page);
        // The stored index counts the pages of whichever format was shown last. Another format may
        // have fewer: a stored 3 with only two pages opens page 0.
        int start = static_cast<int>(TheAppProfile().GetProfileInt("File", "SaveAsPage", 0));
        if (start < 0 || start >= sheet.GetPageCount())
            start = 0;
        sheet.SetActivePage(start);
        if (sheet.GetPageCount() > 0) {
            answer = sheet.DoModal();
            TheAppProfile().WriteProfileInt("File", "SaveAsPage", sheet.m_nClosedOn);
        }
    }
    // The pages the hook added go with the sheet.
    for (CPropertyPage* page : added) {
        // Only a page that is a CLwPropPage and asks for it is deleted; the others are left alone.
        auto* own = dynamic_cast<CLwPropPage*>(page);
        if (own && own->m_bDeleteWithSheet)
            delete own;
    }
    return static_cast<int>(answer);
}

} // namespace lw

namespace
{

// The dialog's own part: the options summary and their sheet, the chosen path and folder; another
// file type renames the proposed file to the type's first extension and takes its options.
UINT_PTR CALLBACK SaveAsHook(HWND hdlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    static const char* const kRegistered[] = {"commdlg_ShareViolation", "commdlg_FileNameOK", "commdlg_help"};
    if (message == WM_INITDIALOG) {
        // The initializer of a function's static runs once, so later dialogs do not register the
        // names again.
        static const bool registered = [] {
            for (const char* name : kRegistered)
                ::RegisterWindowMessageA(name);
            return true;
        }();
        (void)registered;
        const auto* ofn = reinterpret_cast<const OPENFILENAMEA*>(lParam);
        // lCustData brings the caller's state with this message. It is kept as a window property
        // because most later messages carry no pointer to the OPENFILENAME structure.
        auto* run = ofn ? reinterpret_cast<SaveAsRun*>(ofn->lCustData) : nullptr;
        ::SetPropA(hdlg, "QzSaveAsRun", run);
        if (run) {
            TakeOptions(*run->options, run->selected, run->doc);
            ShowSummary(hdlg, *run);
        }
        UseGuiFont(hdlg);
        return TRUE;
    }
    // Messages that arrive before WM_INITDIALOG find no property, so run is null and they are left
    // to the default handling below.
    auto* run = static_cast<SaveAsRun*>(::GetPropA(hdlg, "QzSaveAsRun"));
    if (message == WM_DESTROY)
        ::RemovePropA(hdlg, "QzSaveAsRun");
    if (!run)
        return 0;
    // The hook receives the child dialog made from the template. The file dialog itself is its
    // parent, and the CDM_ messages must go there.
    const HWND fileDialog = ::GetParent(hdlg);
    if (message == WM_COMMAND && LOWORD(wParam) == IDC_FD_OPTIONS && HIWORD(wParam) == BN_CLICKED) {
        TakeOptions(*run->options, run->selected, run->doc);
        // Copied before the sheet opens, because its pages may change the template; the comparison
        // afterwards tells whether a new name has to be proposed.
        const CString nameTemplate = lw::SaveNaming() ? lw::SaveNaming()->m_strNameTemplate : CString();
        lw::ShowSaveAsOptions(run->options->get(), CWnd::FromHandle(fileDialog));
        ShowSummary(hdlg, *run);
        // A new name template proposes its next name for the options' format.
        if (lw::SaveNaming() && lw::SaveNaming()->m_strNameTemplate != nameTemplate && *run->options) {
            const CString next = lw::SaveNaming()->GetNextName(sfList.GetIndex((*run->options)->m_pFormat));
            // Only the part after the folder goes into the name box, so the dialog stays in the
            // folder the user is looking at.
            const CString base = next.Mid(PathGetBase(next));
            ::SendMessageA(fileDialog, CDM_SETCONTROLTEXT, edt1,
                           reinterpret_cast<LPARAM>(static_cast<LPCTSTR>(base)));
        }
        return TRUE;
    }
    if (message == kHelpTopicRequest) {
        if (!wParam || !lParam)
            return 0;
        // A dialog procedure's return value only says that the message was handled. The actual
        // answer therefore travels in DWLP_MSGRESULT, with TRUE returned beside it.
        const LRESULT found = LwHelpMapTitle(*reinterpret_cast<CString*>(wParam),
                                             *reinterpret_cast<CString*>(lParam), "Save As");
        ::SetWindowLongPtrA(hdlg, DWLP_MSGRESULT, found);
        return TRUE;
    }
    if (message != WM_NOTIFY)
        return 0;
    const auto* notify = reinterpret_cast<const OFNOTIFYA*>(lParam);
    if (!notify)
        return 0;
    char text[MAX_PATH] = {};
    switch (notify->hdr.code) {
    case CDN_SELCHANGE:
    case CDN_FILEOK:
    case CDN_SHAREVIOLATION:
        // A negative result means failure, and the field then keeps its former text.
        if (::SendMessageA(fileDialog, CDM_GETSPEC, sizeof text, reinterpret_cast<LPARAM>(text)) >= 0)
            ::SetDlgItemTextA(hdlg, IDC_FD_PATH, text);
        return 0;
    case CDN_HELP: {
        CWnd* main = AfxGetMainWnd();
        CWinApp* app = AfxGetApp();
        ::WinHelpA(main ? main->GetSafeHwnd() : nullptr, app ? app->m_pszHelpFilePath : nullptr, HELP_CONTEXT,
                   0);
        return 0;
    }
    case CDN_FOLDERCHANGE:
        if (::SendMessageA(fileDialog, CDM_GETFOLDERPATH, sizeof text, reinterpret_cast<LPARAM>(text)) >= 0)
            ::SetDlgItemTextA(hdlg, IDC_FD_SELECTED, text);
        return 0;
    case CDN_TYPECHANGE:
        break;
    default:
        return 0;
    }
    if (!notify->lpOFN)
        return 0;
    // nFilterIndex counts from 1, while run->filters counts from 0. An index of 0 would give -1
    // and is turned away by the range check.
    const int index = static_cast<int>(notify->lpOFN->nFilterIndex) - 1;
    if (index < 0 || index >= static_cast<int>(run->filters->size()))
        return 0;
    run->selected = index;
    // With an empty name box there is nothing to rename, but the options below still follow the
    // new type.
    if (::SendMessageA(fileDialog, CDM_GETSPEC, sizeof text, reinterpret_cast<LPARAM>(text)) > 0 && *text) {
        CString name(text);
        // With the patterns "*.ids;*.ics", "cell.tif" becomes "cell.ids": the old extension is cut
        // off before the first one of the new type is added.
        name = name.Left(PathGetExt(name)) +
               FirstExtension((*run->filters)[static_cast<size_t>(index)].patterns);
        ::SendMessageA(fileDialog, CDM_SETCONTROLTEXT, edt1,
                       reinterpret_cast<LPARAM>(static_cast<LPCTSTR>(name)));
    }
    // The new type's options replace the working ones before the summary is drawn; otherwise it
    // would describe the former type.
    TakeOptions(*run->options, index, run->doc);
    ShowSummary(hdlg, *run);
    return 0;
}

// The File Open dialog's own part: the chosen name and path, the folder.
UINT_PTR CALLBACK FileOpenHook(HWND hdlg, UINT message, WPARAM, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        UseGuiFont(hdlg);
        return TRUE;
    }
    if (message != WM_NOTIFY || !lParam)
        return 0;
    // This hook keeps no state of its own: each text is asked from the parent dialog when a
    // notification arrives, and a failed request leaves the field as it was.
    const auto* notify = reinterpret_cast<const OFNOTIFYA*>(lParam);
    const HWND fileDialog = ::GetParent(hdlg);
    char text[MAX_PATH] = {};
    if (notify->hdr.code == CDN_SELCHANGE) {
        if (::SendMessageA(fileDialog, CDM_GETSPEC, sizeof text, reinterpret_cast<LPARAM>(text)) >= 0)
            ::SetDlgItemTextA(hdlg, IDC_FD_PATH, text);
        if (::SendMessageA(fileDialog, CDM_GETFILEPATH, sizeof text, reinterpret_cast<LPARAM>(text)) >= 0)
            ::SetDlgItemTextA(hdlg, IDC_FD_SELECTED, text);
    } else if (notify->hdr.code == CDN_FOLDERCHANGE) {
        if (::SendMessageA(fileDialog, CDM_GETFOLDERPATH, sizeof text, reinterpret_cast<LPARAM>(text)) >= 0)
            ::SetDlgItemTextA(hdlg, IDC_FD_PATH, text);
    }
    return 0;
}

} // namespace

// --- CSaveOptions: the target check ---

int CSaveOptions::CheckName(const char* path, BOOL replace)
{
    // IDNO makes DoSaveAsFileDialog ask for another name, whereas IDCANCEL would end the save.
    if (!path || !*path)
        return IDNO;
    struct stat st {
    };
    const bool exists = ::stat(path, &st) == 0;
    // A new file, or one whose replacement is already agreed, is only tested by opening it. An
    // existing file without that agreement goes on to the read-only test and the question.
    if (!exists || replace) {
        int fd;
        // The trial open has no O_TRUNC, so an existing file keeps its contents, while O_CREAT
        // shows whether a new one can be made in the folder. Retry runs the same open again, for
        // instance after the user has freed the file.
        while ((fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666)) < 0) {
            CString text;
            text.Format("Error opening file %s for writing: %s", path, std::strerror(errno));
            if (::MessageBoxA(nullptr, text, "Error", MB_RETRYCANCEL | MB_ICONEXCLAMATION) != IDRETRY)
                return IDNO;
        }
        ::close(fd);
        // The trial made this file, so it is removed again; a save given up later leaves no empty
        // file behind.
        if (!exists)
            ::unlink(path);
        return IDYES;
    }
    // access alone grants writing to the superuser even when the file is marked read-only, so the
    // owner's write bit is tested as well.
    if (::access(path, W_OK) != 0 || !(st.st_mode & S_IWUSR)) {
        CString text;
        text.Format("File %s is read-only", path);
        ::MessageBoxA(nullptr, text, "Error", MB_OK | MB_ICONEXCLAMATION);
        return IDNO;
    }
    CString text;
    text.Format("file %s exists.\nOverwrite existing file ?", path);
    // The button codes are the return values: Yes writes the file, No asks for another name and
    // Cancel gives up the save.
    return ::MessageBoxA(nullptr, text, "Save", MB_YESNOCANCEL | MB_ICONQUESTION);
}

// The base has nothing to take from a document. TakeOptions calls this for every format, so a
// class without document settings needs no override.
void CSaveOptions::InitSettings(CLumwiseDoc*)
{
}

namespace lw
{

// Checks one target of possibly several. The caller keeps *all between calls, and the pointer must
// not be null. After "Overwrite All" existing files pass without a question, but read-only ones
// are still refused with IDNO.
int CheckTargetFile(const char* path, bool* all)
{
    const CString name(path ? path : "");
    struct stat st {
    };
    const bool exists = ::stat(name, &st) == 0;
    if (exists) {
        if (::access(name, W_OK) != 0 || !(st.st_mode & S_IWUSR)) {
            CString text;
            text.Format("File %s is read-only", static_cast<LPCTSTR>(name));
            ::MessageBoxA(nullptr, text, "Error", MB_OK | MB_ICONEXCLAMATION);
            return IDNO;
        }
        if (!*all) {
            CString text;
            text.Format("File %s exists.\r\nOverwrite existing file ?", static_cast<LPCTSTR>(name));
            const int answer = CSaveAll::AskOverwrite(text);
            // No and Cancel go back to the caller unchanged. Overwrite and "Overwrite All" both
            // continue to the trial open, so agreeing to overwrite does not yet mean IDYES.
            if (answer == IDCANCEL || answer == IDNO)
                return answer;
            if (answer == CSaveAll::kOverwriteAll)
                *all = true;
        }
    }
    int fd;
    // Without waiting: a pipe nobody reads fails at once instead of holding the program.
    while ((fd = ::open(name, O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666)) < 0) {
        CString text;
        text.Format("Error opening file %s", static_cast<LPCTSTR>(name));
        // Giving up here answers IDCANCEL, while CSaveOptions::CheckName answers IDNO for the same
        // choice.
        if (::MessageBoxA(nullptr, text, "Error", MB_RETRYCANCEL | MB_ICONEXCLAMATION) != IDRETRY)
            return IDCANCEL;
    }
    ::close(fd);
    // exists was taken before the open, so only a file created by the trial is removed.
    if (!exists)
        ::unlink(name);
    return IDYES;
}

CString CommDlgErrorText(const char* operation, DWORD code)
{
    // The common dialogs report 0 when the user simply cancelled. The empty text lets
    // ReportCommDlgError stay silent then.
    if (code == 0)
        return CString();
    static const struct {
        DWORD code;
        const char* name;
    } kNames[] = {
        {CDERR_STRUCTSIZE, "STRUCTSIZE"},
        {CDERR_INITIALIZATION, "INITIALIZATION"},
        {CDERR_NOTEMPLATE, "NOTEMPLATE"},
        {CDERR_NOHINSTANCE, "NOHINSTANCE"},
        {CDERR_LOADSTRFAILURE, "LOADSTRFAILURE"},
        {CDERR_FINDRESFAILURE, "FINDRESFAILURE"},
        {CDERR_LOADRESFAILURE, "LOADRESFAILURE"},
        {CDERR_LOCKRESFAILURE, "LOCKRESFAILURE"},
        {CDERR_MEMALLOCFAILURE, "MEMALLOCFAILURE"},
        {CDERR_MEMLOCKFAILURE, "MEMLOCKFAILURE"},
        {CDERR_NOHOOK, "NOHOOK"},
        {PDERR_SETUPFAILURE, "SETUPFAILURE"},
        {PDERR_PARSEFAILURE, "PARSEFAILURE"},
        {PDERR_RETDEFFAILURE, "RETDEFFAILURE"},
        {PDERR_LOADDRVFAILURE, "LOADDRVFAILURE"},
        {PDERR_GETDEVMODEFAIL, "GETDEVMODEFAIL"},
        {PDERR_INITFAILURE, "INITFAILURE"},
        {PDERR_NODEVICES, "NODEVICES"},
        {PDERR_NODEFAULTPRN, "NODEFAULTPRN"},
        {PDERR_DNDMMISMATCH, "DNDMMISMATCH"},
        {PDERR_CREATEICFAILURE, "CREATEICFAILURE"},
        {PDERR_PRINTERNOTFOUND, "PRINTERNOTFOUND"},
        {CFERR_NOFONTS, "NOFONTS"},
        {FNERR_SUBCLASSFAILURE, "SUBCLASSFAILURE"},
        {FNERR_INVALIDFILENAME, "INVALIDFILENAME"},
        {FNERR_BUFFERTOOSMALL, "BUFFERTOOSMALL"},
        {CDERR_DIALOGFAILURE, "DIALOGFAILURE"},
    };
    CString name;
    for (const auto& entry : kNames) {
        if (entry.code == code)
            name = entry.name;
    }
    // A code outside the table is shown by its decimal number, so a failure is never reported
    // without a cause.
    if (name.IsEmpty())
        name.Format("Unknown Error %d", static_cast<int>(code));
    return CString(operation ? operation : "") + " " + name;
}

void ReportCommDlgError(const char* operation, DWORD code)
{
    const CString text = CommDlgErrorText(operation, code);
    if (!text.IsEmpty())
        ::MessageBoxA(nullptr, text, "Error", MB_OK | MB_ICONEXCLAMATION);
}

// Settles the format by the name's extension and completes the name if none fits. Returns the
// filter's index, or -1 if there are no filters or the user cancels. A known extension wins over
// entry: "a.tif" with another type selected returns the index of the filter holding ".tif" and
// leaves the name alone.
int ApplyExtensionRule(CString& name, const std::vector<FileFilter>& filters, int entry, bool ask,
                       bool removeUnsupported)
{
    // An entry out of range falls back to the first filter. The list may still be empty here,
    // which is why it is tested before entry is used.
    if (entry < 0 || entry >= static_cast<int>(filters.size()))
        entry = 0;
    const int dot = PathGetExt(name);
    const CString ext = name.Mid(dot);
    // A lone "." counts as no extension; the dot is reused when the default one is added.
    if (!ext.IsEmpty() && ext != ".") {
        for (size_t i = 0; i < filters.size(); ++i) {
            if (PatternsHold(filters[i].patterns, ext))
                return static_cast<int>(i);
        }
    }
    if (filters.empty())
        return -1;
    const CString first = FirstExtension(filters[entry].patterns);
    // The question also comes up for a name with no extension at all. No keeps the name as typed
    // and saves it in the format of entry.
    if (ask) {
        CString text;
        text.Format("filename %s has a not supported extension.\nAdd default extension %s ?",
                    static_cast<LPCTSTR>(name), static_cast<LPCTSTR>(FirstPattern(filters[entry].patterns)));
        const int answer = ::MessageBoxA(nullptr, text, "Save As", MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL)
            return -1;
        if (answer == IDNO)
            return entry;
    } else if (removeUnsupported && !ext.IsEmpty()) {
        // With ".ids" as the default, "run.abc" becomes "run" here and then "run.ids". After a Yes
        // to the question nothing is cut, and the result is "run.abc.ids".
        name = name.Left(dot);
    }
    // "run." takes the extension without its dot and becomes "run.ids", not "run..ids".
    if (!name.IsEmpty() && name[name.GetLength() - 1] == '.')
        name += first.Mid(1);
    else
        name += first;
    return entry;
}

// Finds a name and format, with or without the dialog, and returns the format's position or -1. It
// works on its own copy of the options. Both path and the document's options change only after
// CheckName has answered IDYES, so a cancelled save leaves them as they were. Each refusal inside
// the loop leads back to the dialog.
int DoSaveAsFileDialog(CLumwiseDoc* doc, CString& path, int extraFlags, BOOL replace, const char* title,
                       int idsOnly, DWORD modeFlags)
{
    const bool scripted = doc && doc->m_bScriptedSave;
    std::unique_ptr<CSaveOptions> options;
    if (doc && doc->m_pSaveOptions)
        options.reset(doc->m_pSaveOptions->Clone(doc));
    else if (CSaveFormat* first = sfList.GetAt(0))
        options.reset(first->CreateOptions(doc));

    CString name;
    if ((modeFlags & 0x100) || scripted) {
        name = path;
        const lw::FileFormatEntry* request = lw::FileFormatAt(doc ? doc->m_saveRequest.Format : 0);
        // Only a name without any dot gets the requested format's extension; otherwise the
        // extension rule below decides.
        if (!name.IsEmpty() && name.Find('.') < 0 && request)
            name += CString(".") + request->positionExt;
    } else if ((modeFlags & (0x08 | 0x10)) && lw::SaveNaming() && doc) {
        // This only proposes the next counted name. DoSaveNoNotification calls IncrementName once
        // the file has been written, so a cancelled dialog does not reach that step.
        name = lw::SaveNaming()->GetNextName(doc->m_nSaveFormat);
    } else {
        name = path;
    }
    name = name.Left(MAX_PATH - 1);

    const std::vector<FileFilter> filters = SaveFilters(idsOnly);
    if (filters.empty())
        return -1;
    int selected = 0;
    // The proposed name is put right without a question, and an unsupported extension is replaced
    // by the first filter's.
    if (!name.IsEmpty())
        selected = ApplyExtensionRule(name, filters, 0, false, true);
    // A script's format number comes after the extension rule and overrides the type found there,
    // provided that it lies within the list.
    if (scripted && doc->m_saveRequest.Format >= 0 &&
        doc->m_saveRequest.Format < static_cast<int>(filters.size()))
        selected = doc->m_saveRequest.Format;
    TakeOptions(options, selected, doc);

    const std::string filterText = FilterText(filters);
    // Looks at path and not at name: a counted name proposed for an empty path is still shown to
    // the user first.
    bool pathGiven = !path.IsEmpty();
    for (;;) {
        // A given path skips the dialog unless flag 0x04 asks for it; 0x100 or a scripted save
        // suppresses that request. Once pathGiven is false the dialog appears in every further
        // round.
        const bool show =
            !pathGiven || ((modeFlags & 0x04) && !(modeFlags & 0x100) && !(doc && doc->m_bScriptedSave));
        // A name the user chooses is no longer the document's own file: replacing it is asked.
        if (show && (modeFlags & CSaveNaming::kOwnFile)) {
            modeFlags &= ~static_cast<DWORD>(CSaveNaming::kOwnFile);
            replace = FALSE;
        }
        if (show) {
            char buffer[MAX_PATH] = {};
            // The buffer starts as zeros and at most MAX_PATH - 1 characters are copied, so it
            // always ends in a NUL.
            std::strncpy(buffer, name, MAX_PATH - 1);
            OPENFILENAMEA ofn{};
            ofn.lStructSize = sizeof ofn;
            ofn.hwndOwner = AfxGetMainWnd() ? AfxGetMainWnd()->GetSafeHwnd() : nullptr;
            ofn.lpstrFilter = filterText.c_str();
            ofn.nFilterIndex = static_cast<DWORD>(selected + 1);
            ofn.lpstrFile = buffer;
            ofn.nMaxFile = 256;
            ofn.lpstrTitle = title;
            ofn.Flags = static_cast<DWORD>(extraFlags) | OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                        OFN_ENABLETEMPLATE | OFN_ENABLEHOOK;
            ofn.hInstance = LumcoreModule();
            ofn.lpTemplateName = MAKEINTRESOURCEA(IDD_SAVE_AS_PART);
            // Lives in this round of the loop, which is long enough because the dialog call below
            // is modal.
            SaveAsRun run{&filters, &options, doc, selected};
            ofn.lpfnHook = &SaveAsHook;
            ofn.lCustData = reinterpret_cast<LPARAM>(&run);
            const BOOL ok = (ofn.Flags & OFN_FILEMUSTEXIST) ? GetOpenFileNameA(&ofn) : GetSaveFileNameA(&ofn);
            if (!ok) {
                const DWORD error = CommDlgExtendedError();
                ReportCommDlgError("OpenFileName", error);
                // Cancel ends the save. After a real error the dialog is tried once more with an
                // empty name, since the proposed name itself may have been refused; a failure with
                // an empty name ends it.
                if (error == 0 || name.IsEmpty())
                    return -1;
                name.Empty();
                pathGiven = false;
                continue;
            }
            name = buffer;
            // An index outside the list keeps the type selected before.
            if (ofn.nFilterIndex >= 1 && ofn.nFilterIndex <= filters.size())
                selected = static_cast<int>(ofn.nFilterIndex) - 1;
        }
        // This time the user is asked, and nothing typed is cut off. Cancel in that question
        // returns to the dialog, with the name kept, and does not end the save.
        const int position = ApplyExtensionRule(name, filters, selected, true, false);
        if (position < 0) {
            pathGiven = false;
            continue;
        }
        // The document's own file is no new counted name to check.
        if (lw::SaveNaming() && !(modeFlags & CSaveNaming::kOwnFile)) {
            // CheckName works on a writable buffer and may change the name, so it is copied out
            // and read back afterwards.
            char buffer[MAX_PATH] = {};
            std::strncpy(buffer, name, MAX_PATH - 1);
            bool askAgain = doc ? doc->m_saveRequest.UseCount != 0 : false;
            if (!lw::SaveNaming()->CheckName(buffer, 256, &askAgain, scripted)) {
                pathGiven = false;
                continue;
            }
            name = buffer;
        }
        // The extension may have led to another format than the one shown in the dialog. The
        // options must match the final position before they check the name and are handed to the
        // document.
        TakeOptions(options, position, doc);
        const int answer = options ? options->CheckName(name, replace) : IDCANCEL;
        if (answer == IDCANCEL)
            return -1;
        // A refused name ends the call under 0x100. Otherwise the save goes on as an ordinary one
        // with the dialog; m_bScriptedSave is cleared in the document itself and so stays off
        // after this call.
        if (answer == IDNO) {
            if (modeFlags & 0x100)
                return -1;
            if (doc)
                doc->m_bScriptedSave = 0;
            modeFlags |= 0x04;
            pathGiven = false;
            continue;
        }
        // The name of the file the writer makes (".ids", ".isr", ".tif", ".tsr"), so that the
        // message, the document and the recent files name a file that exists.
        path = options ? options->WrittenPath(name) : name;
        // SetSaveOptions clones what it is given, so the working copy is still deleted here by its
        // unique_ptr.
        if (doc)
            doc->SetSaveOptions(options.get());
        if (lw::SaveNaming())
            lw::SaveNaming()->SetSettingFilterIdx(position);
        return position;
    }
}

// Asks for a file until its name belongs to a format that can be opened, and returns that format's
// position in sfList, or -1 on cancel. path changes only on success.
int FileOpenDlg(CString& path, DWORD extraFlags)
{
    std::vector<FileFilter> filters;
    CString all;
    sfList.GetDocString(all, 4);
    if (!all.IsEmpty())
        all = "*" + all;
    CString allName;
    sfList.GetDocString(allName, 3);
    filters.push_back({allName, all});
    std::vector<int> positions{-1};
    for (int i = 0; i < sfList.GetCount(); ++i) {
        const CSaveFormat* f = sfList.GetAt(i);
        // Formats that can only be written are left out and the entry for all formats comes first,
        // so a filter index here is not a position in sfList. The position is looked up from the
        // chosen name instead.
        if (!f->m_bCanOpen)
            continue;
        filters.push_back({f->m_strFilter, f->m_strPatterns});
        positions.push_back(i);
    }
    const std::string filterText = FilterText(filters);
    CString name = path.Left(MAX_PATH - 1);
    for (;;) {
        char buffer[MAX_PATH] = {};
        std::strncpy(buffer, name, MAX_PATH - 1);
        int selected = 0;
        const CString ext = name.Mid(PathGetExt(name));
        // The first filter holding the extension is preselected, and the entry for all formats is
        // tried first. Without an extension or a match that entry stays selected.
        for (size_t i = 0; i < filters.size() && !ext.IsEmpty(); ++i) {
            if (PatternsHold(filters[i].patterns, ext)) {
                selected = static_cast<int>(i);
                break;
            }
        }
        OPENFILENAMEA ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = AfxGetMainWnd() ? AfxGetMainWnd()->GetSafeHwnd() : nullptr;
        ofn.lpstrFilter = filterText.c_str();
        ofn.nFilterIndex = static_cast<DWORD>(selected + 1);
        ofn.lpstrFile = buffer;
        ofn.nMaxFile = MAX_PATH;
        ofn.lpstrTitle = "File Open";
        ofn.Flags = extraFlags | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_READONLY |
                    OFN_ENABLETEMPLATE | OFN_ENABLEHOOK;
        ofn.hInstance = LumcoreModule();
        ofn.lpTemplateName = MAKEINTRESOURCEA(IDD_FILE_OPEN_PART);
        ofn.lpfnHook = &FileOpenHook;
        if (!GetOpenFileNameA(&ofn)) {
            const DWORD error = CommDlgExtendedError();
            ReportCommDlgError("GetOpenFileName", error);
            // The same rule as in the Save As dialog: cancel ends, and an error is retried once
            // with an empty name.
            if (error == 0 || name.IsEmpty())
                return -1;
            name.Empty();
            continue;
        }
        name = buffer;
        int position = -1;
        sfList.FindFilter(name, &position);
        // The filters do not stop a user from typing any name, so the format is checked again. The
        // dialog then reopens with the refused name still in it.
        if (position < 0 || !sfList.GetAt(position)->m_bCanOpen) {
            CString text;
            text.Format("File %s has unsupported extension", static_cast<LPCTSTR>(name));
            ::MessageBoxA(nullptr, text, "File Open", MB_OK | MB_ICONEXCLAMATION);
            continue;
        }
        path = name;
        if (lw::SaveNaming())
            lw::SaveNaming()->SetSettingFilterIdx(position);
        return position;
    }
}

} // namespace lw
