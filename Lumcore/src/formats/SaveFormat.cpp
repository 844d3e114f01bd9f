// The save-format list, the base format and options, and the document's own ICS/IDS format.

#include "SaveFormat.h"

#include "DesktopDefaults.h"
#include "FileFormats.h"
#include "MainWindowMessages.h"

#include "MsgAgain.h"
#include "SaveNaming.h"

#include "IdsOptions.h"

#include "Ics.h"
#include "LumwiseDoc.h"
#include "VkPath.h"
#include "VkProfile.h"

#include "mfc/CWinApp.h"
#include "mfc/winuser.h"
#include "win32/appprofile.h"
#include "win32/debug.h"
#include "win32/hooks.h"

#include "VkSplash.h"

#include "win32/registry.h"

#include <cstring>
#include <string>
#include <strings.h>

// Keeps the program-wide list of file formats and builds saving, opening and shell registration on
// it. A format creates the options object for a document, and that object's DoSave asks the save
// target for a path, settles overwriting, calls the virtual OnSave and then reports the written
// path. Formats enter sfList through RegisterSaveFormats; the list owns them, and a format's
// destructor reaches back into sfList, which ties the two lifetimes together. Dialogs and
// registration go through one shared set of hooks, and most of these have a plain fallback here.
// The registry helpers at the end let a format claim its file extensions.
CSaveFormatList sfList;

namespace
{

// The set is created on the first call, so it is ready even when another global's constructor asks
// for it before this file's globals are set up.
lw::SaveFormatHooks& Hooks()
{
    // The library's own show-again box until a program sets another.
    static lw::SaveFormatHooks hooks = [] {
        lw::SaveFormatHooks initial;
        initial.msgAgain = &CMsgAgain::Show;
        return initial;
    }();
    return hooks;
}

// Each check calls Hooks() when it runs, so it sees the set installed at that moment. The names
// are the same strings the wrappers below pass to CheckedHook; change both together.
const lw::ExpectedHook g_expectedHooks[] = {
    {"SaveFormatHooks::registerSaveFormats", [] { return Hooks().registerSaveFormats != nullptr; }},
    {"SaveFormatHooks::saveAsFileDialog", [] { return Hooks().saveAsFileDialog != nullptr; }},
    {"SaveFormatHooks::askSave", [] { return Hooks().askSave != nullptr; }},
    {"SaveFormatHooks::msgAgain", [] { return Hooks().msgAgain != nullptr; }},
    {"SaveFormatHooks::addOptionPages", [] { return Hooks().addOptionPages != nullptr; }},
};

// The extension of a path with its ".", from the last "." after the last "/"; empty without one.
CString ExtensionOf(const char* path)
{
    const CString p(path ? path : "");
    return p.Mid(PathGetExt(p));
}

} // namespace

// --- CSaveOptions ---

CSaveOptions::CSaveOptions(CSaveFormat* format, CLumwiseDoc* doc) : m_pFormat(format), m_pDoc(doc)
{
}

CSaveOptions::~CSaveOptions() = default;

// The base writes nothing, and its FALSE makes DoSave return 2, so a format that can be saved
// needs its own options class that overrides this.
BOOL CSaveOptions::OnSave(const char*)
{
    return FALSE;
}

void CSaveOptions::OnInitialUpdate(lw::IViewColors*)
{
}

CString CSaveOptions::GetInfo()
{
    return CString();
}

// Returns 1 once the file is written, and 2 for a missing target or document, a cancelled
// overwrite question or a failed OnSave. Another answer than IDYES, such as IDNO, goes back to the
// caller unchanged.
int CSaveOptions::DoSave(lw::ISaveTarget* target)
{
    if (!target || !m_pDoc)
        return 2;
    CString path = target->TargetFolder();
    if (!path.IsEmpty() && path.Right(1) != "/")
        path += "/";
    // Folder "/tmp", name "a" and extension "ics" give "/tmp/a.ics". With an empty folder no slash
    // is put in front, so the name stays relative.
    path += target->TargetName() + "." + target->TargetExt();
    target->SetTargetPath(path);
    // The target must already hold the full path here, as the question is about that file.
    const int answer = target->CheckOverwrite();
    if (answer == IDCANCEL)
        return 2;
    if (answer != IDYES)
        return answer;
    // The wait cursor starts only after the question is answered, so it covers just the writing.
    m_pDoc->BeginWaitCursor();
    const BOOL written = OnSave(path);
    m_pDoc->EndWaitCursor();
    if (!written)
        return 2;
    if (target->AutoIncrement())
        target->IncrementName();
    // Built from the local path, so the name step above does not change which file is reported:
    // the target already shows the next name, while this is the one just written.
    const CString writtenPath = WrittenPath(path);
    // A device's document keeps its own name and title while its frames go to numbered files. An
    // export holds less than the document, so it does not become the document's file either; it
    // only joins the recent files when it opens again.
    if (!m_pDoc->m_bDeviceDoc && IsExport()) {
        if (m_pFormat && m_pFormat->m_bCanOpen && lw::SaveNaming())
            lw::SaveNaming()->AddRecentFile(writtenPath);
    } else if (CWnd* main = m_pDoc->m_bDeviceDoc ? nullptr : AfxGetMainWnd()) {
        // SendMessage returns only after the window has handled the message, so the pointer into
        // the local writtenPath stays valid for the handler. A handler that needs the path later
        // has to copy it.
        main->SendMessage(lw::mainwnd::kDocPath, reinterpret_cast<WPARAM>(m_pDoc),
                          reinterpret_cast<LPARAM>(static_cast<LPCTSTR>(writtenPath)));
    }
    target->RefreshControls();
    return 1;
}

// Virtual point for options whose OnSave writes to another path than the one it was given; the
// result is what DoSave reports.
CString CSaveOptions::WrittenPath(const char* path) const
{
    return path ? path : "";
}

bool CSaveOptions::IsExport() const
{
    return m_pFormat && m_pFormat->m_bExport;
}

// Goes through the format so that the new object has the format's own options class. The settings
// of this object are not copied here, and without a format the result is null.
CSaveOptions* CSaveOptions::Clone(CLumwiseDoc* doc)
{
    return m_pFormat ? m_pFormat->CreateOptions(doc) : nullptr;
}

// --- CSaveFormat ---

CSaveFormat::CSaveFormat(const char* typeName, const char* filter, const char* patterns,
                         const char* defaultExt, bool canOpen)
    : m_strTypeName(typeName ? typeName : ""), m_strFilter(filter ? filter : ""),
      m_strPatterns(patterns ? patterns : ""), m_strDefaultExt(defaultExt ? defaultExt : ""),
      m_bCanOpen(canOpen ? 1 : 0), m_bCanSave(1)
{
}

// A constructor that delegates cannot initialise members as well, so the export flag is set in the
// body.
CSaveFormat::CSaveFormat(const lw::FileFormatEntry& entry)
    : CSaveFormat(entry.typeName, entry.filter, lw::FileFormatPatterns(entry), entry.defaultExt,
                  entry.canOpen)
{
    m_bExport = entry.isExport;
}

void CSaveFormat::RegisterShellFileTypes(BOOL)
{
}

// Takes the format out of the global list, so deleting one directly leaves no dangling entry
// there.
CSaveFormat::~CSaveFormat()
{
    sfList.Forget(this);
}

CSaveOptions* CSaveFormat::CreateOptions(CLumwiseDoc* doc)
{
    return new CSaveOptions(this, doc);
}

// Fallback for formats without a reader: it tells the user and returns FALSE, leaving the document
// untouched.
BOOL CSaveFormat::ReadDocument(CLumwiseDoc*, const char* path)
{
    CString text;
    text.Format("Reading of the %s format is not supported !", static_cast<LPCTSTR>(m_strTypeName));
    ::MessageBoxA(nullptr, text, "File Open Error", MB_OK | MB_ICONEXCLAMATION);
    (void)path;
    return FALSE;
}

// Expects the extension with its dot and ignores case. For "*.ics;*.ids" the pieces are cut at the
// semicolon and compared from their first dot on, so ".IDS" matches the second one. An empty
// extension matches nothing.
BOOL CSaveFormat::HasExtension(const char* ext) const
{
    if (!ext || !*ext)
        return FALSE;
    const CString patterns = m_strPatterns;
    int start = 0;
    while (start <= patterns.GetLength()) {
        int end = patterns.Find(';', start);
        if (end < 0)
            end = patterns.GetLength();
        CString pattern = patterns.Mid(start, end - start);
        const int dot = pattern.Find('.');
        if (dot >= 0 && strcasecmp(pattern.Mid(dot), ext) == 0)
            return TRUE;
        // After the last piece end equals the length, so start passes it and the loop ends.
        start = end + 1;
    }
    return FALSE;
}

// --- CSaveFormatList ---

CSaveFormatList::CSaveFormatList() = default;

CSaveFormatList::~CSaveFormatList()
{
    Clear();
}

// The list takes ownership, so the format must come from new and must not be added twice. Null is
// ignored.
void CSaveFormatList::Add(CSaveFormat* format)
{
    if (format)
        m_formats.emplace_back(format);
}

CSaveFormat* CSaveFormatList::GetAt(int index) const
{
    return index >= 0 && index < GetCount() ? m_formats[static_cast<size_t>(index)].get() : nullptr;
}

// The first match wins, so the order of registration decides between formats that share an
// extension. On failure the index is left as it was.
CSaveFormat* CSaveFormatList::FindFilter(const char* path, int* index) const
{
    const CString ext = ExtensionOf(path);
    for (int i = 0; i < GetCount(); ++i) {
        if (m_formats[static_cast<size_t>(i)]->HasExtension(ext)) {
            if (index)
                *index = i;
            return m_formats[static_cast<size_t>(i)].get();
        }
    }
    return nullptr;
}

int CSaveFormatList::GetIndex(const CSaveFormat* format) const
{
    for (int i = 0; i < GetCount(); ++i) {
        if (m_formats[static_cast<size_t>(i)].get() == format)
            return i;
    }
    return -1;
}

// Answers just two of the MFC document string indices: 3 for the filter name and 4 for the filter
// extension. For any other index the text comes back empty with FALSE.
BOOL CSaveFormatList::GetDocString(CString& text, int index) const
{
    text.Empty();
    if (index != 3 && index != 4)
        return FALSE;
    CString patterns;
    for (const auto& format : m_formats) {
        if (!format->m_bCanOpen || format->m_strPatterns.IsEmpty())
            continue;
        if (!patterns.IsEmpty())
            patterns += ";";
        patterns += format->m_strPatterns;
    }
    // Drops the leading "*", since MFC expects the filter extension to begin with its dot.
    // "*.ics;*.ids" becomes ".ics;*.ids" for index 4, and index 3 puts the star back to show
    // "Images (*.ics;*.ids)".
    if (!patterns.IsEmpty())
        patterns = patterns.Mid(1);
    text = index == 3 ? "Images (*" + patterns + ")" : patterns;
    return TRUE;
}

// Builds the MFC file dialog filter: name and patterns in pairs, each part closed by "|", with one
// more "|" at the end. A single format "A" with "*.a" gives "A|*.a||" for saving, and for opening
// "Images (*.a)|*.a|" comes before it. Formats that cannot be opened or saved are left out, so a
// position in the filter need not equal the index in the list.
CString CSaveFormatList::BuildFilterString(int open) const
{
    CString text;
    if (open) {
        CString all;
        for (const auto& format : m_formats) {
            if (!format->m_bCanOpen)
                continue;
            if (!all.IsEmpty())
                all += ";";
            all += format->m_strPatterns;
        }
        text = "Images (" + all + ")|" + all + "|";
    }
    for (const auto& format : m_formats) {
        if (open ? format->m_bCanOpen : format->m_bCanSave)
            text += format->m_strFilter + "|" + format->m_strPatterns + "|";
    }
    return text + "|";
}

void CSaveFormatList::Clear()
{
    // Out of the list first: each format's destructor looks for itself there.
    std::vector<std::unique_ptr<CSaveFormat>> formats;
    // After the swap Forget finds an empty list, so no destructor changes a vector that is being
    // cleared.
    formats.swap(m_formats);
    formats.clear();
}

void CSaveFormatList::Forget(const CSaveFormat* format)
{
    for (auto at = m_formats.begin(); at != m_formats.end(); ++at) {
        // Called while the format is already being destroyed, so the pointer is released before
        // the erase; otherwise the unique_ptr would delete it a second time.
        if (at->get() == format) {
            (void)at->release();
            m_formats.erase(at);
            return;
        }
    }
}

void CSaveFormatList::RegisterShellFileTypes(BOOL compat)
{
    lw::TheAppProfile().WriteProfileInt("File", "RegFileType", 1);
    for (const auto& format : m_formats)
        format->RegisterShellFileTypes(compat);
}

// --- Hooks ---

namespace lw
{

// Replaces the whole set, so a member left null drops the earlier hook, the default msgAgain
// included. The old set is returned so that a caller can put it back.
SaveFormatHooks SetSaveFormatHooks(const SaveFormatHooks& hooks)
{
    SaveFormatHooks old = Hooks();
    Hooks() = hooks;
    return old;
}

const SaveFormatHooks& GetSaveFormatHooks()
{
    return Hooks();
}

int SaveAsFileDialog(CLumwiseDoc* doc, CString& path, int mode, BOOL replace, const char* title, int reserved,
                     DWORD flags)
{
    if (auto f = CheckedHook(Hooks().saveAsFileDialog, "SaveFormatHooks::saveAsFileDialog"))
        return f(doc, path, mode, replace, title, reserved, flags);
    // Without a dialog the path given is accepted as it is: 0 when there is one, -1 when it is
    // empty.
    return path.IsEmpty() ? -1 : 0;
}

int AskSave(CLumwiseDoc* doc, const char* prompt)
{
    if (auto f = CheckedHook(Hooks().askSave, "SaveFormatHooks::askSave"))
        return f(doc, prompt);
    switch (::MessageBoxA(nullptr, prompt, "Save", MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES:
        return CSaveAll::kYes;
    case IDNO:
        return CSaveAll::kNo;
    // Closing the box, or a box that could not be shown, counts as cancel, so neither is taken for
    // a decision to discard.
    default:
        return CSaveAll::kCancel;
    }
}

int MsgAgain(const char* text, const char* caption, UINT buttons, int* showAgain)
{
    if (auto f = CheckedHook(Hooks().msgAgain, "SaveFormatHooks::msgAgain"))
        return f(text, caption, buttons, showAgain);
    return ::MessageBoxA(nullptr, text, caption, buttons);
}

void AddOptionPages(CPropertySheet* sheet)
{
    try {
        // The file options page comes with the file formats.
        if (auto f = CheckedHook(Hooks().addOptionPages, "SaveFormatHooks::addOptionPages"))
            f(sheet);
    }
    LUMDOC_CATCH_BOX("IdsDoc")
}

// A hook takes over the whole registration: the document's own format is then added only if the
// hook does so, for example by calling RegisterIcsFormat.
void RegisterSaveFormats()
{
    if (auto f = CheckedHook(Hooks().registerSaveFormats, "SaveFormatHooks::registerSaveFormats"))
        f();
    else
        RegisterIcsFormat();
}

void RegisterIcsFormat()
{
    sfList.Add(new CSaveIdsFormat);
}

} // namespace lw

// --- CSaveIdsFormat ---

CSaveIdsFormat::CSaveIdsFormat() : CSaveFormat(lw::kFileFormats[lw::kFormatIds])
{
}

CSaveOptions* CSaveIdsFormat::CreateOptions(CLumwiseDoc* doc)
{
    return new CIdsOptions(this, doc);
}

// The format is attached only after a successful read, so a failed one does not change the
// document's save format.
BOOL CSaveIdsFormat::ReadDocument(CLumwiseDoc* doc, const char* path)
{
    if (!doc || !doc->IcsRead(path, 1))
        return FALSE;
    doc->SetSaveFormat(this);
    lw::SetDefaultColorSchemes(doc);
    return TRUE;
}

void CSaveIdsFormat::RegisterShellFileTypes(BOOL)
{
    LwRegisterShellFileTypes("Qz.Image", m_strPatterns, FALSE);
}

// --- Registry values ---

BOOL LwSetRegKey(HKEY root, const char* subKey, const char* value, const char* valueName)
{
    const char* text = value ? value : "";
    // Without a value name the text becomes the default value of the key itself.
    if (!valueName)
        return ::RegSetValueA(root, subKey, REG_SZ, text, 0) == ERROR_SUCCESS;
    HKEY key = nullptr;
    if (::RegCreateKeyA(root, subKey, &key) != ERROR_SUCCESS)
        return FALSE;
    // The size of a REG_SZ value includes the terminating null, so an empty text is stored as one
    // byte.
    const LONG stored = ::RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                         static_cast<DWORD>(std::strlen(text) + 1));
    const LONG closed = ::RegCloseKey(key);
    return stored == ERROR_SUCCESS && closed == ERROR_SUCCESS;
}

namespace
{

// The value's bytes; false when the key or the value cannot be read.
bool ReadRegValue(std::string& bytes, HKEY root, const char* subKey, const char* valueName)
{
    HKEY key = nullptr;
    if (::RegOpenKeyA(root, subKey, &key) != ERROR_SUCCESS)
        return false;
    DWORD size = 0;
    // The first query passes no buffer and only fetches the size; the second reads the data. The
    // size handed over is still the value's own, so one that grew in between fails instead of
    // being cut.
    bool ok = ::RegQueryValueExA(key, valueName, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
    if (ok) {
        bytes.assign(size + 2, '\0');
        ok = ::RegQueryValueExA(key, valueName, nullptr, nullptr, reinterpret_cast<BYTE*>(bytes.data()),
                                &size) == ERROR_SUCCESS;
        bytes.resize(ok ? size : 0);
    }
    ::RegCloseKey(key);
    return ok;
}

} // namespace

BOOL LwGetRegKey(CString& value, HKEY root, const char* subKey, const char* valueName)
{
    std::string bytes;
    if (!ReadRegValue(bytes, root, subKey, valueName))
        return FALSE;
    // Going through c_str() stops at the first null, which drops the terminator stored with the
    // text. On failure the caller's value stays unchanged.
    value = CString(bytes.c_str());
    return TRUE;
}

// Needs at least four bytes and takes the first four in the machine's byte order; with fewer it
// returns FALSE and leaves the value alone.
BOOL LwGetRegKey(DWORD& value, HKEY root, const char* subKey, const char* valueName)
{
    std::string bytes;
    if (!ReadRegValue(bytes, root, subKey, valueName) || bytes.size() < sizeof(DWORD))
        return FALSE;
    std::memcpy(&value, bytes.data(), sizeof(DWORD));
    return TRUE;
}

// Returns FALSE only when the user cancels; extensions handled before that keep their new
// association. A refused or failed one does not stop the loop.
BOOL LwRegisterShellFileTypes(const char* fileType, const char* patterns, BOOL shellNew)
{
    const std::string type = fileType ? fileType : "";
    const std::string list = patterns ? patterns : "";
    // Walks from dot to dot: in "*.ics;*.ids" the first is at 1 and the semicolon at 5, giving
    // ".ics"; the next is at 7 with no semicolon after it, so the rest, ".ids", is taken.
    for (size_t dot = list.find('.'); dot != std::string::npos; dot = list.find('.', dot + 1)) {
        const size_t end = list.find(';', dot);
        const std::string ext = list.substr(dot, end == std::string::npos ? std::string::npos : end - dot);
        char present[520] = {};
        LONG size = sizeof present;
        const bool exists = ::RegQueryValueA(HKEY_CLASSES_ROOT, ext.c_str(), present, &size) == ERROR_SUCCESS;
        // The desktop's own association: the user's default application of the extension's type.
        const std::string mime = lw::MimeTypeOfExtension(ext);
        const std::string ours = lw::DesktopEntryId();
        const std::string desktop = mime.empty() ? std::string() : lw::DesktopDefaultApp(mime);
        // An extension without a known MIME type has no desktop side to check, so the registry
        // alone decides.
        const bool desktopOurs = mime.empty() || desktop == ours;
        if (exists && type == present && desktopOurs)
            continue;
        // Another program holds it: in the registry, or as the desktop's default application.
        const bool held = (exists && type != present) || (!desktop.empty() && !desktopOurs);
        // An extension nobody has claimed is taken without asking. When the registry value exists
        // but is empty it still counts as held, and the question then names "none".
        if (held) {
            const std::string holder = exists && type != present ? std::string(present) : desktop;
            CString text;
            text.Format(
                "File extension %s is now associated with application %s.\nClick 'Yes' to associate it "
                "with %s.\nPress 'No' to check the next file extension.\nPress 'Cancel' to skip the "
                "file extension test",
                ext.c_str(), !holder.empty() ? holder.c_str() : "none", type.c_str());
            const int answer =
                ::MessageBoxA(SplashGetTopWnd(), text, "Shell File Types", MB_YESNOCANCEL | MB_ICONQUESTION);
            if (answer == IDCANCEL)
                return FALSE;
            if (answer != IDYES)
                continue;
        }
        // Registry and desktop are updated separately, as one may already be right while the other
        // is not. The ShellNew key is added only after the association itself was written in this
        // pass.
        if (!(exists && type == present) &&
            LwSetRegKey(HKEY_CLASSES_ROOT, ext.c_str(), type.c_str(), nullptr) && shellNew) {
            CString sub;
            sub.Format("%s\\ShellNew", ext.c_str());
            LwSetRegKey(HKEY_CLASSES_ROOT, sub, "", "NullFile");
        }
        if (!desktopOurs)
            lw::SetDesktopDefaultApp(mime, ours);
    }
    return TRUE;
}
