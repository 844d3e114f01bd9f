// The ICS/IDS options and their page.

#include "IdsOptions.h"

#include "FormatTools.h"
#include "LumcoreModule.h"

#include "Ics.h"
#include "LumwiseDoc.h"
#include "ProgressWnd.h"
#include "SaveNaming.h"
#include "VkPath.h"

#include "../../res/resource.h"

#include "mfc/winuser.h"
#include "win32/appprofile.h"
#include "win32/safesave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{

// The same section that IcsWrite reads when it is passed -1, so choices made on this page also
// steer later header updates.
constexpr const char* kSection = "Ids";

int ProfileInt(const char* key)
{
    return static_cast<int>(lw::TheAppProfile().GetProfileInt(kSection, key, 0));
}

void WriteSetting(const char* key, int value)
{
    lw::TheAppProfile().WriteProfileInt(kSection, key, value);
}

// ext brings its own dot; an empty one just strips the extension.
CString WithExtension(const CString& path, const char* ext)
{
    return path.Left(PathGetExt(path)) + ext;
}

// 0 without a document, which makes the tests for more than one channel fail without a null check
// of their own.
int SignificantChannels(const CLumwiseDoc* doc)
{
    return doc ? doc->m_aSigSize[1] : 0;
}

} // namespace

// The switches start from the stored settings, with the Unix text choice under the key "Binary".
// The object is both the options and their page, so it lists itself in m_aPages.
CIdsOptions::CIdsOptions(CSaveFormat* format, CLumwiseDoc* doc)
    : CLwPropPage(IDD_IDS_OPTIONS, lw::LumcoreModule(), FALSE), CSaveOptions(format, doc),
      m_bUnixText(ProfileInt("Binary")), m_bSeparateChannels(ProfileInt("SepCol")),
      m_bHuygens(ProfileInt("Huygens")), m_bSkipChanScale(ProfileInt("SkipChanScale"))
{
    m_aPages.push_back(this);
    m_huygensOptions.InitFromDocument(doc);
}

CIdsOptions::~CIdsOptions()
{
    // The snapshot that OnApply makes belongs to this object.
    delete m_pApplied;
}

// Copies the four switches alone. The Huygens options are not part of it, so Clone copies them
// itself.
void CIdsOptions::CopySettings(const CIdsOptions& other)
{
    m_bUnixText = other.m_bUnixText;
    m_bSeparateChannels = other.m_bSeparateChannels;
    m_bHuygens = other.m_bHuygens;
    m_bSkipChanScale = other.m_bSkipChanScale;
}

CSaveOptions* CIdsOptions::Clone(CLumwiseDoc* doc)
{
    // The constructor loads the stored settings, which the copies below then replace with this
    // object's current ones. The caller receives the new object.
    auto* copy = new CIdsOptions(m_pFormat, doc);
    copy->CopySettings(*this);
    copy->m_huygensOptions.CopyFrom(m_huygensOptions);
    return copy;
}

// Two ways lead to separate files: the setting, if there is more than one channel, or a path
// ending in ".isr", whatever the setting. With one channel and the setting on, "a.ids" is still
// one file.
bool CIdsOptions::IsSeparate(const char* path) const
{
    if (m_bSeparateChannels && SignificantChannels(m_pDoc) > 1)
        return true;
    const CString p(path ? path : "");
    return p.Mid(PathGetExt(p)).CompareNoCase(".isr") == 0;
}

CString CIdsOptions::WrittenPath(const char* path) const
{
    return WithExtension(path ? path : "", IsSeparate(path) ? ".isr" : ".ids");
}

// --- The page ---

BEGIN_MESSAGE_MAP(CIdsOptions, CLwPropPage)
ON_BN_CLICKED(IDC_IDS_DOS, &CIdsOptions::OnTextFormat)
ON_BN_CLICKED(IDC_IDS_UNIX, &CIdsOptions::OnTextFormat)
ON_BN_CLICKED(IDC_IDS_SEPARATE, &CIdsOptions::OnSeparate)
ON_BN_CLICKED(IDC_IDS_HUYGENS, &CIdsOptions::OnHuygens)
ON_BN_CLICKED(IDC_IDS_SKIP_CHANNEL_SCALE, &CIdsOptions::OnSkipChanScale)
ON_BN_CLICKED(IDC_IDS_HUYGENS_SETUP, &CIdsOptions::OnHuygensSetup)
END_MESSAGE_MAP()

void CIdsOptions::DoDataExchange(CDataExchange* pDX)
{
    CLwPropPage::DoDataExchange(pDX);
    // Nothing to collect on the way back: the click handlers have already taken each control's
    // state.
    if (pDX->m_bSaveAndValidate)
        return;
    // Makes this page the sheet's start page. The index is raised to 0 at least, as a negative one
    // would turn into a huge UINT.
    if (auto* sheet = dynamic_cast<CPropertySheet*>(GetParent()))
        sheet->m_psh.nStartPage = static_cast<UINT>(std::max(sheet->GetPageIndex(this), 0));
    CheckRadioButton(IDC_IDS_DOS, IDC_IDS_UNIX, m_bUnixText ? IDC_IDS_UNIX : IDC_IDS_DOS);
    CheckDlgButton(IDC_IDS_SEPARATE, m_bSeparateChannels ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_IDS_HUYGENS, m_bHuygens ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_IDS_SKIP_CHANNEL_SCALE, m_bSkipChanScale ? BST_CHECKED : BST_UNCHECKED);
}

BOOL CIdsOptions::OnInitDialog()
{
    CLwPropPage::OnInitDialog();
    // Takes the first snapshot, so that OnReset can return to the state in which the page opened.
    OnApply();
    return TRUE;
}

void CIdsOptions::OnTextFormat()
{
    // Both radio buttons come here, and the state of the Unix one decides. Like the handlers
    // below, this stores the choice at once, without waiting for OnApply.
    m_bUnixText = IsDlgButtonChecked(IDC_IDS_UNIX) ? 1 : 0;
    WriteSetting("Binary", m_bUnixText);
}

void CIdsOptions::OnSeparate()
{
    m_bSeparateChannels = IsDlgButtonChecked(IDC_IDS_SEPARATE) ? 1 : 0;
    WriteSetting("SepCol", m_bSeparateChannels);
}

void CIdsOptions::OnHuygens()
{
    m_bHuygens = IsDlgButtonChecked(IDC_IDS_HUYGENS) ? 1 : 0;
    WriteSetting("Huygens", m_bHuygens);
}

void CIdsOptions::OnSkipChanScale()
{
    m_bSkipChanScale = IsDlgButtonChecked(IDC_IDS_SKIP_CHANNEL_SCALE) ? 1 : 0;
    WriteSetting("SkipChanScale", m_bSkipChanScale);
}

void CIdsOptions::OnHuygensSetup()
{
    m_huygensOptions.m_pParentWnd = this;
    m_huygensOptions.DoModal();
}

void CIdsOptions::InitSettings(CLumwiseDoc* doc)
{
    m_huygensOptions.InitFromDocument(doc);
}

BOOL CIdsOptions::OnApply()
{
    // The snapshot is made once and refreshed on later calls; OnReset reads it back.
    if (!m_pApplied)
        m_pApplied = new CIdsOptions(m_pFormat, m_pDoc);
    m_pApplied->CopySettings(*this);
    m_huygensOptions.SaveSettings();
    return TRUE;
}

void CIdsOptions::OnReset()
{
    if (m_pApplied)
        CopySettings(*m_pApplied);
}

// --- The summary and the target check ---

CString CIdsOptions::GetInfo()
{
    CString text;
    // The low three bits of the flags hold the prompt mode; a missing naming object counts as 0.
    switch (lw::SaveNaming() ? (lw::SaveNaming()->m_nFileFlags & 7) : 0) {
    case CSaveNaming::kPromptNever:
        text = "prompt never";
        break;
    case CSaveNaming::kPromptOnce:
        text = "prompt once";
        break;
    case CSaveNaming::kPromptAlways:
        text = "prompt always";
        break;
    default:
        break;
    }
    text += ", ";
    text += m_bUnixText ? "Unix text format" : "DOS text format";
    text += m_bSeparateChannels ? ", separate color files" : ", one file";
    return text;
}

// Works on a copy because the other overload rewrites the path; the rewritten name is dropped and
// only the answer returned. The zeroed buffer and MAX_PATH - 1 keep the text terminated.
int CIdsOptions::CheckName(const char* path, BOOL replace)
{
    char buffer[MAX_PATH] = {};
    std::strncpy(buffer, path ? path : "", MAX_PATH - 1);
    return CheckName(buffer, MAX_PATH, replace);
}

// Returns IDYES when the save may go on, else the answer that stopped it. On IDYES path holds the
// file to be written, ".ids" or ".isr".
int CIdsOptions::CheckName(char* path, int bufferSize, BOOL replace)
{
    if (!path || bufferSize <= 0)
        return IDNO;
    CString name(path);
    // Must be read before the extension is replaced below, which would lose the request for a
    // list.
    const bool askedList = name.Mid(PathGetExt(name)).CompareNoCase(".isr") == 0;
    if (name.Mid(PathGetExt(name)).CompareNoCase(".ids") != 0)
        name = WithExtension(name, ".ids");
    std::strncpy(path, name, static_cast<size_t>(bufferSize) - 1);
    // strncpy adds no terminator when the name fills the buffer.
    path[bufferSize - 1] = '\0';
    const int channels = SignificantChannels(m_pDoc);
    // A series list asked for is a separate save whatever the setting.
    const bool separate = (channels > 1 && m_bSeparateChannels) || askedList;
    const CString list = WithExtension(name, ".isr");
    // One save, one question: the file the user named (the data, or the list of channel files) is
    // asked about when it exists, the header beside it then only checked for writing.
    struct stat st;
    BOOL replaced = replace;
    for (const CString& target : {separate ? list : name, WithExtension(name, ".ics")}) {
        const bool exists = ::stat(target, &st) == 0;
        // The owner's write bit is tested as well, since access succeeds for a superuser even on a
        // file marked read-only.
        if (exists && (::access(target, W_OK) != 0 || !(st.st_mode & S_IWUSR))) {
            CString text;
            text.Format("File %s is read-only", static_cast<LPCTSTR>(target));
            ::MessageBoxA(nullptr, text, "Error", MB_OK | MB_ICONEXCLAMATION);
            return IDNO;
        }
        if (int answer = CSaveOptions::CheckName(target, replaced); answer != IDYES)
            return answer;
        // Agreement to replace the first existing file carries over to the ones checked after it.
        if (exists)
            replaced = TRUE;
    }
    if (!separate)
        return IDYES;
    std::strncpy(path, list, static_cast<size_t>(bufferSize) - 1);
    path[bufferSize - 1] = '\0';
    const CString base = name.Left(PathGetExt(name));
    // Starts from the agreement reached above, and the same flag then passes through the checks of
    // all channel files.
    bool all = replaced != FALSE;
    for (int k = 0; k < channels; ++k) {
        // These are the names that IcsWriteData will use, as both build them with the same
        // function and channel count.
        if (int answer = lw::CheckTargetFile(lw::IcsChannelFileName(base, channels, k), &all);
            answer != IDYES)
            return answer;
    }
    return IDYES;
}

// --- The writer ---

BOOL CIdsOptions::OnSave(const char* path)
{
    if (!m_pDoc || !path || !*path)
        return FALSE;
    // A scripted save brings its own choices. They replace the page's and are stored, and this
    // must happen before the argument text and IsSeparate use them.
    if (m_pDoc->m_bScriptedSave) {
        m_bUnixText = m_pDoc->m_saveRequest.UnixCompatible ? 1 : 0;
        m_bSeparateChannels = m_pDoc->m_saveRequest.SeparateChannel ? 1 : 0;
        m_bHuygens = m_pDoc->m_saveRequest.HuygensCompatible ? 1 : 0;
        WriteSetting("Binary", m_bUnixText);
        WriteSetting("SepCol", m_bSeparateChannels);
        WriteSetting("Huygens", m_bHuygens);
    }
    m_pDoc->m_strSaveAsArgs += m_bUnixText ? ", UnixCompatible:=TRUE " : ", UnixCompatible:=FALSE ";
    m_pDoc->m_strSaveAsArgs += m_bHuygens ? ", HuygensCompatible:=TRUE " : ", HuygensCompatible:=FALSE ";
    m_pDoc->m_strSaveAsArgs += m_bSeparateChannels ? ", SeparateChannel:=TRUE " : ", SeparateChannel:=FALSE ";

    const CString target(path);
    const bool separate = IsSeparate(path);
    if (!m_pDoc->m_pDataHolder)
        return FALSE;
    // The progress window and the wait cursor stay until the writer returns.
    const CString dataPath = WithExtension(target, ".ids");
    CString title;
    title.Format("saving file %s", static_cast<LPCTSTR>(dataPath));
    CFileProgress progress(title);
    // Both targets are checked before either is written, and the header and its data replace the
    // old files together: a failed save leaves the old files and nothing else.
    const CString headerPath = WithExtension(target, ".ics");
    // Opened before the data are written, so that a header which cannot be replaced ends the save
    // early; its text follows later.
    auto header = std::make_unique<lw::CSafeSave>();
    if (DWORD code = header->Open(headerPath); code != ERROR_SUCCESS) {
        ::MessageBoxA(nullptr, lw::IcsWriteFailureText(headerPath, code), "Error",
                      MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    CString error;
    std::vector<std::unique_ptr<lw::CSafeSave>> files;
    // Passing files makes IcsWriteData prepare its files without replacing the old ones; that
    // waits for CommitTogether.
    if (!lw::IcsWriteData(m_pDoc, dataPath, separate, &error, progress.Progress(), &files)) {
        if (!error.IsEmpty())
            ::MessageBoxA(nullptr, error, "Error", MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    // Each channel file has its own header, so that every ICS reader opens it alone.
    if (separate) {
        // The same base as IcsWriteData derives from dataPath, so each header lands beside its
        // channel file: "a_0.ids" gets "a_0.ics".
        const CString base = WithExtension(dataPath, "");
        const int channels = m_pDoc->m_aSigSize[1];
        for (int k = 0; k < channels; ++k) {
            const CString channelHeader = lw::IcsHeaderPath(lw::IcsChannelFileName(base, channels, k));
            auto save = std::make_unique<lw::CSafeSave>();
            if (DWORD code = save->Open(channelHeader); code != ERROR_SUCCESS) {
                ::MessageBoxA(nullptr, lw::IcsWriteFailureText(channelHeader, code), "Error",
                              MB_OK | MB_ICONEXCLAMATION);
                return FALSE;
            }
            lw::IcsWriteChannelHeader(m_pDoc, *save, channelHeader, k, m_bHuygens, m_bSkipChanScale,
                                      m_bUnixText);
            files.push_back(std::move(save));
        }
    }
    m_pDoc->IcsWriteTo(*header, headerPath, m_bUnixText, m_bHuygens, 0, m_bSkipChanScale);
    // The vector now owns the main header too, placed after the data files and channel headers.
    files.push_back(std::move(header));
    // Plain pointers for the call; files keeps the ownership and must live until CommitTogether
    // returns.
    std::vector<lw::CSafeSave*> all;
    for (auto& file : files)
        all.push_back(file.get());
    if (DWORD code = lw::CommitTogether(all.data(), all.size()); code != ERROR_SUCCESS) {
        ::MessageBoxA(nullptr, lw::IcsWriteFailureText(headerPath, code), "Error",
                      MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    return TRUE;
}
