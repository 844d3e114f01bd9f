// CVkDataDocuments: the root of the document objects that scripts see.

#include "VkDataDocuments.h"

#include "DocumentObjects.h"
#include "IdsDoc.h"
#include "IdsDocTemplate.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "ScriptText.h"

#include "VkPath.h"

#include "com/variant.h"
#include "mfc/CFileDialog.h"
#include "mfc/CWinApp.h"
#include "mfc/winuser.h"
#include "win32/error.h"
#include "win32/errortext.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace
{

// The document's DataDocument object as IDataDocument1, with a reference (null when none).
IDataDocument1* ObjectOf(CLumwiseDoc* doc)
{
    // The result stays null when there is no document, when it has no DataDocument, or when the
    // interface is refused, so callers pass on null instead of an error. A non-null result carries
    // a reference that the receiver must release.
    IDataDocument1* object = nullptr;
    if (doc && doc->m_pDataDocument)
        doc->m_pDataDocument->QueryInterface(IID_IDataDocument1, reinterpret_cast<void**>(&object));
    return object;
}

// A minimised main window is restored; one that was hidden is hidden again.
void RestoreMainWindow()
{
    CWinApp* app = AfxGetApp();
    HWND main = app && app->m_pMainWnd ? app->m_pMainWnd->m_hWnd : nullptr;
    if (!main || !::IsIconic(main))
        return;
    // Visibility has to be read before SW_RESTORE, because restoring also shows the window. Read
    // afterwards it would be true even for a window that had been hidden, and that window would
    // stay on screen.
    const BOOL visible = ::IsWindowVisible(main);
    ::ShowWindow(main, SW_RESTORE);
    if (!visible)
        ::ShowWindow(main, SW_HIDE);
}

// Makes a relative path absolute: "scans/a" with the current directory "/home" becomes
// "/home/scans/a". Empty and absolute paths come back unchanged, as does a relative one when
// getcwd fails, for instance because the directory does not fit the buffer. Parts such as ".." are
// kept as they are.
CString FullPath(const CString& path)
{
    if (path.IsEmpty() || path[0] == '/')
        return path;
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd))
        return path;
    CString full(cwd);
    // The root directory already ends in a slash; adding another would turn "a" into "//a".
    if (full.Right(1) != "/")
        full += "/";
    return full + path;
}

} // namespace

// Gathers the objects of the documents open at the time of the call into a list of variants and
// builds the enumerator from that. With no open document the list is empty and both range pointers
// are equal.
STDMETHODIMP CVkDataDocuments::get__NewEnum(IUnknown** enumerator)
{
    VK_CHECK_ATTACHED(m_pTemplate);
    VK_CHECK_POINTER(enumerator);
    VK_TRY
    {
        std::vector<CComVariant> items;
        for (POSITION pos = m_pTemplate->GetFirstDocPosition(); pos;) {
            CLumwiseDoc* doc = m_pTemplate->GetNextDoc(pos);
            CComVariant item;
            // The reference from ObjectOf passes to the variant, whose destructor releases it,
            // while push_back takes one more for the copy. A document without an object still gets
            // an entry, a VT_DISPATCH holding null, so the entries match the documents in number.
            item.vt = VT_DISPATCH;
            item.pdispVal = ObjectOf(doc);
            items.push_back(item);
        }
        const HRESULT hr = lw::VkNewEnum(items.data(), items.data() + items.size(), enumerator);
        return hr == E_FAIL ? lw::VkReportErrorId(CLSID_DataDocuments, "CVkDataDocuments::get__NewEnum") : hr;
    }
    VK_CATCH_ERROR_ID(CVkDataDocuments, get__NewEnum)
}

// Looks the index up as a title first and as a position second. With three documents open, index 2
// gives the document that FindDoc finds for "2", or else the second one, GetDoc(1). Positions run
// from 1 to the document count; 0, 4 or text that is no number ends in E_INVALIDARG with *document
// null.
STDMETHODIMP CVkDataDocuments::get_Item(VARIANT vIndex, IDataDocument1** document)
{
    VK_CHECK_ATTACHED(m_pTemplate);
    VK_CHECK_POINTER(document);
    *document = nullptr;
    VK_TRY
    {
        // A whole number: its text without a string of the automation layer (a title may still be
        // it), then the position itself.
        const VARIANT& index =
            vIndex.vt == (VT_BYREF | VT_VARIANT) && vIndex.pvarVal ? *vIndex.pvarVal : vIndex;
        LONG n = 0;
        if (index.vt == VT_I4 || index.vt == VT_I2) {
            n = index.vt == VT_I4 ? index.lVal : index.iVal;
            // A 32-bit number takes at most 11 characters, as in "-2147483648". to_chars writes no
            // terminator, so one byte is held back from it and the zero is set by hand.
            char digits[16];
            const auto end = std::to_chars(digits, digits + sizeof digits - 1, n).ptr;
            *end = 0;
            if (CLumwiseDoc* doc = m_pTemplate->FindDoc(CString(digits))) {
                *document = ObjectOf(doc);
                return S_OK;
            }
        } else {
            CComVariant text;
            // Every other variant type comes here, by-reference numbers included, and is tried as
            // text. A conversion that fails is no error yet, as the value may still convert to a
            // number below.
            if (SUCCEEDED(::VariantChangeType(&text, &vIndex, 0, VT_BSTR)) && text.vt == VT_BSTR) {
                if (CLumwiseDoc* doc = m_pTemplate->FindDoc(lw::FromBstr(text.bstrVal))) {
                    *document = ObjectOf(doc);
                    return S_OK;
                }
            }
            // Text that names no document may still hold a position: "3" converts to 3 and selects
            // the third document, while "abc" does not convert and is refused.
            CComVariant number;
            if (FAILED(::VariantChangeType(&number, &vIndex, 0, VT_I4)))
                return E_INVALIDARG;
            n = number.lVal;
        }
        if (n < 1 || n > m_pTemplate->GetDocumentCount())
            return E_INVALIDARG;
        *document = ObjectOf(m_pTemplate->GetDoc(static_cast<UINT>(n - 1)));
    }
    VK_CATCH_ERROR_ID(CVkDataDocuments, get_Item)
    return S_OK;
}

// FALSE is MFC's end-session flag: the documents close while the application keeps running.
// SaveAllModified is not called from here, so a script that wants its changes written calls that
// first.
STDMETHODIMP CVkDataDocuments::CloseAllDocuments()
{
    VK_CHECK_ATTACHED(m_pTemplate);
    VK_TRY
    {
        m_pTemplate->CloseAllDocuments(FALSE);
    }
    VK_CATCH_ERROR_ID(CVkDataDocuments, CloseAllDocuments)
    return S_OK;
}

// Opens the named file, or the one picked in a dialog when the name is empty. A named file that is
// already open is returned at once, before the partner step below. After a fresh open by name, the
// transmitted-light partner is opened too, hidden and linked to the new document. Failures reach
// the script as error texts with E_FAIL, and *document is null by then.
STDMETHODIMP CVkDataDocuments::Open(BSTR Filename, IDataDocument1** document)
{
    // A detached object gives the same E_POINTER as a missing out pointer. Both are tested before
    // *document is written.
    if (!document || !m_pTemplate)
        return E_POINTER;
    *document = nullptr;
    lw::CLumcoreModuleState moduleState;
    VK_TRY
    {
        RestoreMainWindow();
        CString path = lw::FromBstr(Filename);
        CLumwiseDoc* opened = nullptr;
        if (!path.IsEmpty()) {
            // The path must be absolute before the search below, which compares it with the path
            // names of the open documents; a relative name would miss its own document and open it
            // again.
            path = FullPath(path);
            // A non-null result is both the verdict and the message: the file is refused before
            // the template tries to open it.
            if (const char* unreadable = CIdsDocTemplate::UnreadableFormatMessage(path))
                return Error(unreadable, IID_IDataDocuments, E_FAIL);
            for (POSITION pos = m_pTemplate->GetFirstDocPosition(); pos;) {
                CLumwiseDoc* doc = m_pTemplate->GetNextDoc(pos);
                // Upper and lower case count as equal here. The open document is returned as it
                // stands, with any unsaved changes, and is not read again.
                if (strcasecmp(doc->GetPathName(), path) == 0) {
                    *document = ObjectOf(doc);
                    return S_OK;
                }
            }
            // The cast gives null both for a failed open and for a document of another class, so
            // one test below covers the two cases.
            opened = dynamic_cast<CLumwiseDoc*>(m_pTemplate->OpenDocumentFile(path, TRUE));
        } else {
            CString filters;
            CString all = m_pTemplate->GetAllTemplates();
            CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                               all.IsEmpty() ? nullptr : static_cast<LPCTSTR>(all));
            // Cancelling counts as an error and not as an empty result, so a script has to handle
            // it as one.
            if (dialog.DoModal() != IDOK)
                return Error("Canceled by user", IID_IDataDocuments, E_FAIL);
            path = dialog.GetPathName();
            if (const char* unreadable = CIdsDocTemplate::UnreadableFormatMessage(path))
                return Error(unreadable, IID_IDataDocuments, E_FAIL);
            // The dialog's choice is opened through the global pIdsTemp, not through m_pTemplate.
            // Without that template opened stays null and the general error below is returned.
            opened = pIdsTemp ? dynamic_cast<CLumwiseDoc*>(pIdsTemp->OpenDocumentFile(path, TRUE)) : nullptr;
        }
        if (!opened) {
            CString text;
            text.Format("Error opening file %s", static_cast<LPCTSTR>(path));
            return Error(static_cast<LPCSTR>(text), IID_IDataDocuments, E_FAIL);
        }
        if (!lw::FromBstr(Filename).IsEmpty() && !opened->m_strTransmittedFile.IsEmpty() &&
            !opened->m_pTransmittedDoc) {
            // The transmitted-light partner the file names stays open without windows.
            CString partnerPath = opened->m_strTransmittedFile;
            // A relative partner name belongs to the folder of the file just opened, not to the
            // current directory: "/data/a" naming "b" leads to "/data/b". The name is known to be
            // non-empty here, so reading its first character is valid.
            if (partnerPath[0] != '/') {
                CString folder = path;
                PathRmvBase(folder);
                PathConcat(folder, partnerPath);
                partnerPath = folder;
            }
            // A partner that cannot be opened is passed over silently; the main document is still
            // returned with S_OK.
            if (auto* partner =
                    dynamic_cast<CLumwiseDoc*>(m_pTemplate->OpenDocumentFile(partnerPath, TRUE))) {
                const BOOL autoDelete = partner->m_bAutoDelete;
                // MFC deletes a document with m_bAutoDelete set once its last view is gone.
                // Clearing the flag around HideDoc keeps the partner alive for AddRelatedTDDoc,
                // and putting the old value back lets a later close work as usual.
                partner->m_bAutoDelete = FALSE;
                partner->HideDoc();
                partner->m_bAutoDelete = autoDelete;
                opened->AddRelatedTDDoc(partner);
            }
            // Emptied whether or not the partner opened, so the name is tried only once.
            opened->m_strTransmittedFile.Empty();
        }
        *document = ObjectOf(opened);
    }
    VK_CATCH_ERROR_ID(CVkDataDocuments, Open)
    return S_OK;
}

STDMETHODIMP CVkDataDocuments::get_Count(LONG* count)
{
    VK_CHECK_POINTER(count);
    VK_CHECK_ATTACHED(m_pTemplate);
    *count = m_pTemplate->GetDocumentCount();
    return S_OK;
}

// Asks the application for its active document and not m_pTemplate, so this also works on a
// detached object. With no active document the result is null and still S_OK.
STDMETHODIMP CVkDataDocuments::get_ActiveDataDocument(IDataDocument1** document)
{
    VK_CHECK_POINTER(document);
    VK_TRY
    {
        *document = ObjectOf(IdsDocGetActiveDoc());
    }
    VK_CATCH_ERROR_ID(CVkDataDocuments, get_ActiveDataDocument)
    return S_OK;
}

// The active view's View object, null (Nothing, which scripts test with Is Nothing) when no
// image view is active; S_FALSE either way.
STDMETHODIMP CVkDataDocuments::get_ActiveView(IDispatch** view)
{
    VK_CHECK_POINTER(view);
    *view = nullptr;
    VK_TRY
    {
        auto* active = dynamic_cast<CLumwiseView*>(IdsDocGetActiveView());
        if (active && active->m_pViewObject)
            active->m_pViewObject->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(view));
    }
    VK_CATCH_ERROR_ID(CVkDataDocuments, get_ActiveView)
    return S_FALSE;
}

// The outcome is in *saved, not in the HRESULT: when the template answers FALSE the call still
// returns S_OK, so a script must test the value. It is converted because VARIANT_TRUE is -1, not
// 1.
STDMETHODIMP CVkDataDocuments::SaveAllModified(VARIANT_BOOL* saved)
{
    VK_CHECK_ATTACHED(m_pTemplate);
    VK_CHECK_POINTER(saved);
    VK_TRY
    {
        *saved = m_pTemplate->SaveAllModified() ? VARIANT_TRUE : VARIANT_FALSE;
    }
    VK_CATCH_ERROR_ID(CVkDataDocuments, SaveAllModified)
    return S_OK;
}

// Creates a document from a description, with a storage file if a path is given. The file is
// created first, so a name that is taken or cannot be written fails before any document exists. An
// empty StoragePath skips that step and the template gets an empty path.
STDMETHODIMP CVkDataDocuments::New(IDataInfo1* DataInfo, BSTR StoragePath, IDataDocument1** document)
{
    if (!DataInfo || !document)
        return E_POINTER;
    *document = nullptr;
    VK_CHECK_ATTACHED(m_pTemplate);
    RestoreMainWindow();
    CString path = lw::FromBstr(StoragePath);
    // Records that the file comes from this very call; only then may the clean-up below delete it.
    bool created = false;
    if (!path.IsEmpty()) {
        // The result of get_TmpDir is not tested; the buffer starts as an empty string so that it
        // is valid text even if nothing is written to it.
        char folder[MAX_PATH + 1] = "";
        CLumwiseDoc::get_TmpDir(folder);
        path = lw::NewDocumentStoragePath(path, folder);
        // The probe is the creation: a file that exists already is never taken over.
        const int fd = lw::HoldsNul(StoragePath)
                           ? (errno = EINVAL, -1)
                           : ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        // Negative either because open failed or because StoragePath holds an embedded NUL. A C
        // string would end at that NUL and create a file of another name, so the case is turned
        // into EINVAL without touching the disk.
        if (fd < 0) {
            // errno is read before anything else, since the formatting calls that follow may
            // change it.
            const DWORD error = lw::Win32ErrorFromErrno(errno);
            CString text;
            text.Format("error creating %s : %s", static_cast<LPCTSTR>(path),
                        lw::SystemErrorText(error).c_str());
            return Error(static_cast<LPCSTR>(text), CLSID_DataDocuments, E_FAIL);
        }
        ::close(fd);
        created = true;
    }
    // One view is the fallback if get_ViewCount fails and leaves the variable alone; its result is
    // not tested.
    LONG views = 1;
    if (DataInfo)
        DataInfo->get_ViewCount(&views);
    CLumwiseDoc* doc = m_pTemplate->CreateDocumentFromDataInfo(DataInfo, views, path);
    IDataDocument1* object = ObjectOf(doc);
    if (!object) {
        // If a document exists and only its script object is missing, the file stays, because that
        // document may be using it. It is removed only when no document came about.
        if (created && !doc)
            ::unlink(path);
        return Error("Error ID: CVkDataDocuments::New", CLSID_DataDocuments, E_FAIL);
    }
    *document = object;
    return S_OK;
}

// Leaves the arranging to the main window's own command handler. SendMessage returns after the
// command has been handled, so the windows are arranged before the script goes on. Without a main
// window nothing happens and the result is still S_OK.
STDMETHODIMP CVkDataDocuments::Tile()
{
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd && app->m_pMainWnd->m_hWnd)
        ::SendMessageA(app->m_pMainWnd->m_hWnd, WM_COMMAND, 0xE133, 0);
    return S_OK;
}

// The settings members answer E_POINTER for a detached object, as scripts have always seen.
#define DATADOCS_SETTING_PUT()                                                                               \
    do {                                                                                                     \
        if (!m_pTemplate || !pIdsTemp)                                                                       \
            return E_POINTER;                                                                                \
    } while (0)
// The getters' form, which tests the out pointer before the template pair. Both templates must be
// there: m_pTemplate shows that the object is attached, while pIdsTemp holds the values. The
// return inside leaves the calling method, so this has to stand before any use of either pointer.
#define DATADOCS_SETTING(p)                                                                                  \
    do {                                                                                                     \
        if (!(p))                                                                                            \
            return E_POINTER;                                                                                \
        DATADOCS_SETTING_PUT();                                                                              \
    } while (0)

// *folder is written only on success; a failure code from get_TmpDir goes to the script unchanged.
STDMETHODIMP CVkDataDocuments::get_TemporaryFolder(BSTR* folder)
{
    DATADOCS_SETTING(folder);
    VK_TRY
    {
        char text[MAX_PATH + 1] = "";
        const HRESULT hr = CLumwiseDoc::get_TmpDir(text);
        if (SUCCEEDED(hr))
            *folder = lw::ToBstr(text);
        return hr;
    }
    VK_CATCH_EXCEPTION_REPORT()
}

// The folder is tested before it is stored, so a refused one leaves the old setting in force. An
// embedded NUL is refused as well, because the path would otherwise be cut short there.
STDMETHODIMP CVkDataDocuments::put_TemporaryFolder(BSTR folder)
{
    DATADOCS_SETTING_PUT();
    VK_TRY
    {
        const CString text = lw::FromBstr(folder);
        if (lw::HoldsNul(folder) || !CheckTmpDirWritable(text))
            return Error("Path does not exist.", GUID_NULL, E_FAIL);
        return CLumwiseDoc::put_TmpDir(text);
    }
    VK_CATCH_EXCEPTION_REPORT()
}

STDMETHODIMP CVkDataDocuments::get_NameTemplate(BSTR* text)
{
    DATADOCS_SETTING(text);
    VK_TRY
    {
        *text = lw::ToBstr(pIdsTemp->m_strNameTemplate);
    }
    VK_CATCH_EXCEPTION_REPORT()
    return S_OK;
}

// SetTemplate runs before the text is stored: if it throws, get_NameTemplate goes on answering the
// old text.
STDMETHODIMP CVkDataDocuments::put_NameTemplate(BSTR text)
{
    DATADOCS_SETTING_PUT();
    VK_TRY
    {
        const CString value = lw::FromBstr(text);
        pIdsTemp->SetTemplate(value);
        pIdsTemp->m_strNameTemplate = value;
    }
    VK_CATCH_EXCEPTION_REPORT()
    return S_OK;
}

// Only the template bit is tested, so the answer is the global mode when neither counter bit is
// set.
STDMETHODIMP CVkDataDocuments::get_IndexMode(VkIndexMode* mode)
{
    DATADOCS_SETTING(mode);
    *mode = (pIdsTemp->m_nFileFlags & CIdsDocTemplate::kTemplateCounter) ? vkTemplateIndexMode
                                                                         : vkGlobalIndexMode;
    return S_OK;
}

STDMETHODIMP CVkDataDocuments::put_IndexMode(VkIndexMode mode)
{
    DATADOCS_SETTING_PUT();
    // A reference, so the changes go straight into the template. Each branch clears one counter
    // bit and sets the other, so the two are never set together afterwards. The remaining bits,
    // among them those of PromptForFileName, keep their values. Any non-zero mode selects the
    // template counter.
    int& flags = pIdsTemp->m_nFileFlags;
    if (mode)
        flags = (flags & ~CIdsDocTemplate::kGlobalCounter) | CIdsDocTemplate::kTemplateCounter;
    else
        flags = (flags & ~CIdsDocTemplate::kTemplateCounter) | CIdsDocTemplate::kGlobalCounter;
    return S_OK;
}

// The stored profile value goes first, with 1 as its default, so the warning is on until it is
// switched off. The global variable answers only when there is no application object.
STDMETHODIMP CVkDataDocuments::get_ShowWarningLowerIndex(VARIANT_BOOL* show)
{
    DATADOCS_SETTING(show);
    VK_TRY
    {
        CWinApp* app = AfxGetApp();
        const UINT value = app ? app->GetProfileInt("Disk", "bLwCheckCountWarning", 1) : bLwCheckCountWarning;
        *show = value ? VARIANT_TRUE : VARIANT_FALSE;
    }
    VK_CATCH_EXCEPTION_REPORT()
    return S_OK;
}

// Only VARIANT_TRUE, which is -1, switches the warning on; any other value, 1 included, stores 0.
// Profile and global variable are written together so that both sources of the getter agree.
STDMETHODIMP CVkDataDocuments::put_ShowWarningLowerIndex(VARIANT_BOOL show)
{
    DATADOCS_SETTING_PUT();
    VK_TRY
    {
        const int value = show == VARIANT_TRUE ? 1 : 0;
        if (CWinApp* app = AfxGetApp())
            app->WriteProfileInt("Disk", "bLwCheckCountWarning", value);
        bLwCheckCountWarning = value;
    }
    VK_CATCH_EXCEPTION_REPORT()
    return S_OK;
}

// Answers the flag its setter stores.
STDMETHODIMP CVkDataDocuments::get_ShowFileSavedMessage(VARIANT_BOOL* show)
{
    DATADOCS_SETTING(show);
    *show = pIdsTemp->m_bShowFileSavedMessage ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CVkDataDocuments::put_ShowFileSavedMessage(VARIANT_BOOL show)
{
    DATADOCS_SETTING_PUT();
    // Any non-zero value counts as on here, so 1 works as well as VARIANT_TRUE. The flag is kept
    // in the template and not written to the profile.
    pIdsTemp->m_bShowFileSavedMessage = (static_cast<USHORT>(show) != 0) ? 1 : 0;
    return S_OK;
}

// Sets the global that the getter reads and also writes it to the profile. As with the index
// warning, only VARIANT_TRUE switches it on.
STDMETHODIMP CVkDataDocuments::put_ShowDeviceFileInfoOnStartup(VARIANT_BOOL show)
{
    DATADOCS_SETTING_PUT();
    VK_TRY
    {
        bLwShowInfoOnStartup = show == VARIANT_TRUE ? 1 : 0;
        if (CWinApp* app = AfxGetApp())
            app->WriteProfileInt("View", "ShowInfo", bLwShowInfoOnStartup);
    }
    VK_CATCH_EXCEPTION_REPORT()
    return S_OK;
}

STDMETHODIMP CVkDataDocuments::get_ShowDeviceFileInfoOnStartup(VARIANT_BOOL* show)
{
    DATADOCS_SETTING(show);
    *show = bLwShowInfoOnStartup ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CVkDataDocuments::put_PromptForFileName(VkPromptForFileNameMode mode)
{
    DATADOCS_SETTING_PUT();
    int& flags = pIdsTemp->m_nFileFlags;
    // The three prompt bits form one group: clearing all of them before setting one keeps the
    // modes exclusive. An unknown mode changes nothing and still returns S_OK.
    constexpr int all =
        CIdsDocTemplate::kPromptNever | CIdsDocTemplate::kPromptOnce | CIdsDocTemplate::kPromptAlways;
    switch (mode) {
    case vkPromptForFileNameModeOnce:
        flags = (flags & ~all) | CIdsDocTemplate::kPromptOnce;
        break;
    case vkPromptForFileNameModeAlways:
        flags = (flags & ~all) | CIdsDocTemplate::kPromptAlways;
        break;
    case vkPromptForFileNameModeNever:
        flags = (flags & ~all) | CIdsDocTemplate::kPromptNever;
        break;
    default:
        break;
    }
    return S_OK;
}

STDMETHODIMP CVkDataDocuments::get_PromptForFileName(VkPromptForFileNameMode* mode)
{
    DATADOCS_SETTING(mode);
    const int flags = pIdsTemp->m_nFileFlags;
    if (flags & CIdsDocTemplate::kPromptOnce)
        *mode = vkPromptForFileNameModeOnce;
    else if (flags & CIdsDocTemplate::kPromptNever)
        *mode = vkPromptForFileNameModeNever;
    else if (flags & CIdsDocTemplate::kPromptAlways)
        *mode = vkPromptForFileNameModeAlways;
    return S_OK;
}

// Positions count from 1 up to the capacity of the list, not up to its filled entries. With a
// capacity of 8 and 3 entries, index 2 gives list[1], index 5 an empty string and index 9 an
// error. The list belongs to pIdsTemp, so no attached template is needed.
STDMETHODIMP CVkDataDocuments::get_MostRecentUsed(LONG index, BSTR* path)
{
    VK_CHECK_POINTER(path);
    if (!pIdsTemp || !pIdsTemp->GetRecentFileList())
        return E_UNEXPECTED;
    VK_TRY
    {
        CLwRecentFileList& list = *pIdsTemp->GetRecentFileList();
        if (index < 1 || index > list.GetSize()) {
            CString text;
            text.Format("MostRecentUsed Error: index must be lower than %d", list.GetSize());
            return Error(static_cast<LPCSTR>(text));
        }
        *path = lw::ToBstr(index <= list.GetCount() ? list[index - 1] : CString());
    }
    VK_CATCH_EXCEPTION_REPORT()
    return S_OK;
}

// Registers the class under its versioned and its version-independent name. A newly built object
// has a null m_pTemplate until Attach is called.
VK_OBJECT_ENTRY_AUTO(CLSID_DataDocuments, CVkDataDocuments, "LumCore.DataDocuments.1",
                     "LumCore.DataDocuments");
