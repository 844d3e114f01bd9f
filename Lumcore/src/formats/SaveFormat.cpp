// The save-format list, the base format and options, and the document's own ICS/IDS format.

#include "SaveFormat.h"

#include "MsgAgain.h"

#include "IdsOptions.h"

#include "Ics.h"
#include "LumwiseDoc.h"
#include "VkPath.h"
#include "VkProfile.h"

#include "mfc/winuser.h"
#include "win32/appprofile.h"
#include "win32/debug.h"
#include "win32/hooks.h"

#include <strings.h>

CSaveFormatList sfList;

namespace
{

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

const lw::ExpectedHook g_expectedHooks[] = {
    {"SaveFormatHooks::registerSaveFormats", [] { return Hooks().registerSaveFormats != nullptr; }},
    {"SaveFormatHooks::saveAsFileDialog", [] { return Hooks().saveAsFileDialog != nullptr; }},
    {"SaveFormatHooks::askSave", [] { return Hooks().askSave != nullptr; }},
    {"SaveFormatHooks::msgAgain", [] { return Hooks().msgAgain != nullptr; }},
    {"SaveFormatHooks::saveCompilation", [] { return Hooks().saveCompilation != nullptr; }},
    {"SaveFormatHooks::addOptionPages", [] { return Hooks().addOptionPages != nullptr; }},
};

// The extension of a path with its ".", from the last "." after the last "/"; empty without one.
CString ExtensionOf(const char* path)
{
    const CString p(path ? path : "");
    return p.Mid(PathGetExt(p));
}

// ICS/IDS files read and written by the document itself.
class CIcsFormat : public CSaveFormat
{
  public:
    CIcsFormat() : CSaveFormat("IDS images", "*.ids;*.ics;*.isr", 1) {}
    CSaveOptions* CreateOptions(CLumwiseDoc* doc) override { return new CIdsOptions(this, doc); }
    BOOL ReadDocument(CLumwiseDoc* doc, const char* path) override
    {
        if (!doc || !doc->IcsRead(path, 1))
            return FALSE;
        doc->SetSaveFormat(this);
        lw::SetDefaultColorSchemes(doc);
        return TRUE;
    }
};

} // namespace

// --- CSaveOptions ---

CSaveOptions::CSaveOptions(CSaveFormat* format, CLumwiseDoc* doc) : m_pFormat(format), m_pDoc(doc)
{
}

CSaveOptions::~CSaveOptions() = default;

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

CSaveOptions* CSaveOptions::Clone(CLumwiseDoc* doc)
{
    return m_pFormat ? m_pFormat->CreateOptions(doc) : nullptr;
}

// --- CSaveFormat ---

CSaveFormat::CSaveFormat(const char* name, const char* patterns, DWORD flags)
    : m_strName(name ? name : ""), m_strPatterns(patterns ? patterns : ""), m_dwFlags(flags)
{
}

CSaveFormat::~CSaveFormat() = default;

CSaveOptions* CSaveFormat::CreateOptions(CLumwiseDoc* doc)
{
    return new CSaveOptions(this, doc);
}

BOOL CSaveFormat::ReadDocument(CLumwiseDoc*, const char* path)
{
    CString text;
    text.Format("Reading of the %s format is not supported !", static_cast<LPCTSTR>(m_strName));
    ::MessageBoxA(nullptr, text, "File Open Error", MB_OK | MB_ICONEXCLAMATION);
    (void)path;
    return FALSE;
}

CString CSaveFormat::GetDefaultExtension() const
{
    CString first = m_strPatterns;
    const int semicolon = first.Find(';');
    if (semicolon >= 0)
        first = first.Left(semicolon);
    const int dot = first.Find('.');
    return dot >= 0 ? first.Mid(dot + 1) : first;
}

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
        start = end + 1;
    }
    return FALSE;
}

// --- CSaveFormatList ---

CSaveFormatList::CSaveFormatList() = default;

CSaveFormatList::~CSaveFormatList() = default;

void CSaveFormatList::Add(CSaveFormat* format)
{
    if (format)
        m_formats.emplace_back(format);
}

CSaveFormat* CSaveFormatList::GetAt(int index) const
{
    return index >= 0 && index < GetCount() ? m_formats[static_cast<size_t>(index)].get() : nullptr;
}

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

BOOL CSaveFormatList::GetDocString(CString& text, int index) const
{
    text.Empty();
    if (index != 3 && index != 4)
        return FALSE;
    CString patterns;
    for (const auto& format : m_formats) {
        if (!(format->m_dwFlags & 1) || format->m_strPatterns.IsEmpty())
            continue;
        if (!patterns.IsEmpty())
            patterns += ";";
        patterns += format->m_strPatterns;
    }
    if (!patterns.IsEmpty())
        patterns = patterns.Mid(1);
    text = index == 3 ? "Images (*" + patterns + ")" : patterns;
    return TRUE;
}

void CSaveFormatList::Clear()
{
    m_formats.clear();
}

// --- Hooks ---

namespace lw
{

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

void RegisterSaveFormats()
{
    if (auto f = CheckedHook(Hooks().registerSaveFormats, "SaveFormatHooks::registerSaveFormats"))
        f();
    else
        RegisterIcsFormat();
}

void RegisterIcsFormat()
{
    sfList.Add(new CIcsFormat);
}

} // namespace lw
