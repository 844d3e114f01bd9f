// CDocument and COleDocument.

#include "mfc/CDocument.h"

#include "mfc/CArchive.h"
#include "mfc/CException.h"
#include "mfc/CFile.h"
#include "mfc/CView.h"
#include "mfc/CWinApp.h"
#include "mfc/debug.h"
#include "win32/file.h"
#include "win32/hooks.h"
#include "win32/safesave.h"

#include <string>

namespace
{

// Keeps a document's list of views, loads and saves it through archives, and asks before changes
// are lost. Loading and saving both run the overridable Serialize over a CFile, and their reported
// failures meet in ReportSaveLoadException, which shows one message box. Templates, frame closing,
// the file name prompt and the recent list are reached through one shared table of hooks. A close
// asks SaveModified first; OnCloseDocument then takes down the views and may delete the document,
// so nobody may touch the object after it.
lw::DocumentHooks& Hooks()
{
    // Built on first use, so a static initializer in another source file can install its hooks
    // before the globals here exist.
    static lw::DocumentHooks hooks;
    return hooks;
}

// The frame and template code of this library fills in all but the last two when it loads; the
// program installs the file dialog and the recent-file list.
const lw::ExpectedHook g_expectedHooks[] = {
    {"DocumentHooks::removeDocument", [] { return Hooks().removeDocument != nullptr; }},
    {"DocumentHooks::templateCmdMsg", [] { return Hooks().templateCmdMsg != nullptr; }},
    {"DocumentHooks::updateFrameCounts", [] { return Hooks().updateFrameCounts != nullptr; }},
    {"DocumentHooks::destroyFrame", [] { return Hooks().destroyFrame != nullptr; }},
    {"DocumentHooks::viewDestroyed", [] { return Hooks().viewDestroyed != nullptr; }},
    {"DocumentHooks::promptFileName", [] { return Hooks().promptFileName != nullptr; }},
    {"DocumentHooks::addToRecentFileList", [] { return Hooks().addToRecentFileList != nullptr; }},
};

// A null name counts as empty, and a prompt without %1 comes back unchanged. AFX_IDP_ASK_TO_SAVE
// with "a.txt" gives "Save changes to a.txt?".
CString WithName(UINT nIDPrompt, LPCTSTR lpszName)
{
    CString text = lw::DocumentPrompt(nIDPrompt);
    text.Replace("%1", lpszName ? lpszName : "");
    return text;
}

// The file's name without its folder.
CString FileTitle(const CString& path)
{
    // In "/tmp/a.txt" the last slash is at 4, so Mid(5) gives "a.txt". A path that ends in a slash
    // gives an empty title.
    int slash = path.ReverseFind('/');
    return slash < 0 ? path : path.Mid(slash + 1);
}

} // namespace

namespace lw
{

// Replaces the whole table. To change one hook, copy GetDocumentHooks(), alter the copy and pass
// that, or the other hooks are lost. The returned old table lets a caller restore it.
DocumentHooks SetDocumentHooks(const DocumentHooks& hooks)
{
    DocumentHooks old = Hooks();
    Hooks() = hooks;
    return old;
}

// Refers to the live table, so a later SetDocumentHooks shows through the reference.
const DocumentHooks& GetDocumentHooks()
{
    return Hooks();
}

// An id without a text gives an empty string, which ReportSaveLoadException takes as the sign to
// use its general open or save message.
CString DocumentPrompt(UINT nIDPrompt)
{
    switch (nIDPrompt) {
    case AFX_IDP_INVALID_FILENAME:
        return "Invalid filename.";
    case AFX_IDP_FAILED_TO_OPEN_DOC:
        return "Failed to open document.";
    case AFX_IDP_FAILED_TO_SAVE_DOC:
        return "Failed to save document.";
    case AFX_IDP_ASK_TO_SAVE:
        return "Save changes to %1?";
    case AFX_IDP_FAILED_INVALID_FORMAT:
        return "Unexpected file format.";
    case AFX_IDP_FAILED_INVALID_PATH:
        return "%1\nCannot find this file.\nPlease verify that the correct path and file name are given.";
    case AFX_IDP_FAILED_DISK_FULL:
        return "Destination disk drive is full: %1 was not saved.";
    case AFX_IDP_FAILED_ACCESS_READ:
        return "Unable to read from %1, it is opened by someone else.";
    case AFX_IDP_FAILED_ACCESS_WRITE:
        return "Unable to write to %1, it is read-only or opened by someone else.";
    case AFX_IDP_FAILED_IO_ERROR_READ:
        return "An unexpected error occurred while reading %1.";
    case AFX_IDP_FAILED_IO_ERROR_WRITE:
        return "An unexpected error occurred while writing %1.";
    default:
        return "";
    }
}

} // namespace lw

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
ON_COMMAND(ID_FILE_CLOSE, &CDocument::OnFileClose)
ON_COMMAND(ID_FILE_SAVE, &CDocument::OnFileSave)
ON_COMMAND(ID_FILE_SAVE_AS, &CDocument::OnFileSaveAs)
END_MESSAGE_MAP()

CDocument::CDocument() : m_bAutoDelete(TRUE), m_bEmbedded(FALSE), m_pDocTemplate(nullptr), m_bModified(FALSE)
{
}

// Clears the back pointers directly instead of calling RemoveView, whose notification could start
// OnCloseDocument on an object already being destroyed.
CDocument::~CDocument()
{
    // Views that outlive their document must not point at it.
    POSITION pos = m_viewList.GetHeadPosition();
    while (pos)
        static_cast<CView*>(m_viewList.GetNext(pos))->m_pDocument = nullptr;
    m_viewList.RemoveAll();
    if (m_pDocTemplate)
        if (auto removeDocument = lw::CheckedHook(Hooks().removeDocument, "DocumentHooks::removeDocument"))
            removeDocument(m_pDocTemplate, this);
}

void CDocument::SetTitle(LPCTSTR lpszTitle)
{
    m_strTitle = lpszTitle ? lpszTitle : "";
    UpdateFrameCounts();
}

// The path is stored first because the title is cut from the stored form: "/docs/a.txt" gets the
// title "a.txt". An empty path never reaches the recent-file list.
void CDocument::SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU)
{
    std::string full = lw::FullPath(lpszPathName ? lpszPathName : "");
    m_strPathName = full.c_str();
    SetTitle(FileTitle(m_strPathName));
    if (bAddToMRU && !m_strPathName.IsEmpty())
        if (auto add = lw::CheckedHook(Hooks().addToRecentFileList, "DocumentHooks::addToRecentFileList"))
            add(m_strPathName);
}

BOOL CDocument::IsModified()
{
    return m_bModified;
}

void CDocument::SetModifiedFlag(BOOL bModified)
{
    m_bModified = bModified;
}

// Null and a view already in the list are ignored, so a view is listed once.
void CDocument::AddView(CView* pView)
{
    if (!pView || m_viewList.Find(pView))
        return;
    // A view belongs to one document. Leaving the old one may close and delete it if this was its
    // last view, so the old document is not used after this call.
    if (pView->m_pDocument && pView->m_pDocument != this)
        pView->m_pDocument->RemoveView(pView);
    m_viewList.AddTail(pView);
    pView->m_pDocument = this;
    OnChangedViewList();
}

// Removing the last view of an auto-delete document ends in delete this, by way of
// OnChangedViewList and OnCloseDocument. Callers must not use the document afterwards unless they
// know it stays.
void CDocument::RemoveView(CView* pView)
{
    POSITION pos = pView ? m_viewList.Find(pView) : nullptr;
    if (!pos)
        return;
    m_viewList.RemoveAt(pos);
    // Cleared before the notification, which may destroy the document the view pointed at.
    pView->m_pDocument = nullptr;
    OnChangedViewList();
}

POSITION CDocument::GetFirstViewPosition() const
{
    return m_viewList.GetHeadPosition();
}

// Returns the view at rPosition and moves rPosition on; it becomes null after the last view. It
// must not be null on entry.
CView* CDocument::GetNextView(POSITION& rPosition) const
{
    return static_cast<CView*>(m_viewList.GetNext(rPosition));
}

// A null pSender reaches all views; otherwise the sender is left out, as it already shows its own
// change.
void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint)
{
    POSITION pos = GetFirstViewPosition();
    while (pos) {
        // The position has moved on before OnUpdate runs, so a view may leave the list in its own
        // OnUpdate, but the view after it must stay.
        CView* pView = GetNextView(pos);
        if (pView != pSender)
            pView->OnUpdate(pSender, lHint, pHint);
    }
}

void CDocument::OnChangedViewList()
{
    // OnCloseDocument switches m_bAutoDelete off while it empties the list, which keeps this
    // branch from starting a second close.
    if (m_viewList.IsEmpty() && m_bAutoDelete) {
        OnCloseDocument();
        // The document may be deleted by now, so no member may be used.
        return;
    }
    UpdateFrameCounts();
}

void CDocument::UpdateFrameCounts()
{
    if (auto update = lw::CheckedHook(Hooks().updateFrameCounts, "DocumentHooks::updateFrameCounts"))
        update(this);
}

// Derived documents drop their data here. It runs for a new document, before a load, after a
// failed load and on closing, so an override must bear an empty document and repeated calls.
void CDocument::DeleteContents()
{
}

void CDocument::Serialize(CArchive&)
{
}

// The document's own handlers come first, then those of its template. Without a template or a hook
// the answer is FALSE, so the command's routing can go on.
BOOL CDocument::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    if (!m_pDocTemplate)
        return FALSE;
    auto templateCmdMsg = lw::CheckedHook(Hooks().templateCmdMsg, "DocumentHooks::templateCmdMsg");
    return templateCmdMsg && templateCmdMsg(m_pDocTemplate, nID, nCode, pExtra, pHandlerInfo);
}

BOOL CDocument::OnNewDocument()
{
    DeleteContents();
    // Emptied without SetPathName, so the title stays as it is. The empty path later makes
    // DoFileSave ask for a name.
    m_strPathName.Empty();
    SetModifiedFlag(FALSE);
    return TRUE;
}

// The caller owns the returned file and hands it back through ReleaseFile. On failure the result
// is null and pError has the cause.
CFile* CDocument::GetFile(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    auto* pFile = new CFile;
    if (!pFile->Open(lpszFileName, nOpenFlags, pError)) {
        delete pFile;
        return nullptr;
    }
    return pFile;
}

// Takes over the file and deletes it on each path, even when Close throws. bAbort is for clean-up
// after an error, where a second exception must not arise.
void CDocument::ReleaseFile(CFile* pFile, BOOL bAbort)
{
    if (!pFile)
        return;
    if (bAbort) {
        pFile->Abort();
    } else {
        try {
            pFile->Close();
        } catch (...) {
            delete pFile;
            throw;
        }
    }
    delete pFile;
}

// The file is opened before the old content goes, so a file that cannot be opened leaves the
// document untouched. After a later failure the document is emptied and stays marked as modified.
// The path is not stored here; that is left to SetPathName.
BOOL CDocument::OnOpenDocument(LPCTSTR lpszPathName)
{
    CFileException fe;
    CFile* pFile = GetFile(lpszPathName, CFile::modeRead | CFile::shareDenyWrite, &fe);
    if (!pFile) {
        ReportSaveLoadException(lpszPathName, &fe, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
        return FALSE;
    }
    DeleteContents();
    // Modified while the data comes in, so a failure never leaves a document that looks saved.
    SetModifiedFlag();
    try {
        {
            // The inner block destroys the archive before ReleaseFile deletes the file it points
            // to.
            CArchive loadArchive(pFile, CArchive::load | CArchive::bNoFlushOnDelete);
            loadArchive.m_pDocument = this;
            try {
                // An empty file loads as an empty document; Serialize would otherwise run into the
                // end of the file at its first read.
                if (pFile->GetLength() != 0)
                    Serialize(loadArchive);
                loadArchive.Close();
            } catch (...) {
                // Cuts the archive off from the file, so its destructor does no more work on it
                // while the exception passes.
                loadArchive.Abort();
                throw;
            }
        }
        // ReleaseFile deletes the file even if it throws. With pFile already null, the handler
        // below does not release it a second time.
        CFile* done = pFile;
        pFile = nullptr;
        ReleaseFile(done, FALSE);
    } catch (CException* e) {
        if (pFile)
            ReleaseFile(pFile, TRUE);
        // Drops what was read before the failure, so no half-loaded document remains.
        DeleteContents();
        ReportSaveLoadException(lpszPathName, e, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
        e->Delete();
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCTSTR lpszPathName)
{
    // The archive writes a temporary file beside the target; only a complete Serialize replaces the
    // target, so a failure leaves the old file as it was and no temporary behind.
    lw::CSafeSave save;
    // Zero means success. An error number is wrapped in a CFileException so that it is reported
    // like any other file error.
    if (DWORD code = save.Open(lpszPathName)) {
        CFileException fe(CFileException::OsErrorToException(static_cast<LONG>(code)),
                          static_cast<LONG>(code), lpszPathName);
        ReportSaveLoadException(lpszPathName, &fe, TRUE, AFX_IDP_INVALID_FILENAME);
        return FALSE;
    }
    CFileException fe;
    CFile* pFile = GetFile(save.TempPath().c_str(),
                           CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive, &fe);
    if (!pFile) {
        save.Discard();
        ReportSaveLoadException(lpszPathName, &fe, TRUE, AFX_IDP_INVALID_FILENAME);
        return FALSE;
    }
    try {
        {
            CArchive saveArchive(pFile, CArchive::store | CArchive::bNoFlushOnDelete);
            saveArchive.m_pDocument = this;
            try {
                Serialize(saveArchive);
                // Writes out what is still buffered, so a full disk may show only here, while the
                // target is still untouched.
                saveArchive.Close();
            } catch (...) {
                saveArchive.Abort();
                throw;
            }
        }
        CFile* done = pFile;
        pFile = nullptr;
        ReleaseFile(done, FALSE);
        // The file is closed before Commit, so the target is replaced by complete data. A failure
        // is thrown to share the clean-up and message below.
        if (DWORD code = save.Commit())
            CFileException::ThrowOsError(static_cast<LONG>(code), lpszPathName);
    } catch (CException* e) {
        if (pFile)
            ReleaseFile(pFile, TRUE);
        save.Discard();
        ReportSaveLoadException(lpszPathName, e, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        e->Delete();
        return FALSE;
    } catch (...) {
        // Exceptions that are not a CException* go on to the caller without a message, but the
        // file is still released first.
        if (pFile)
            ReleaseFile(pFile, TRUE);
        throw; // the temporary goes with save
    }
    // Reached only after a successful Commit, so a failed save leaves the document modified and
    // closing it asks again.
    SetModifiedFlag(FALSE);
    return TRUE;
}

// Maps the exception's cause to a prompt, and keeps nIDPDefault for causes not listed. A disk-full
// error while saving "/d/a.txt" shows "Destination disk drive is full: /d/a.txt was not saved."
// The exception is not deleted here; that stays with the catcher.
void CDocument::ReportSaveLoadException(LPCTSTR lpszPathName, CException* e, BOOL bSaving, UINT nIDPDefault)
{
    // A CUserException stops an operation the user already knows about, so no second message
    // appears.
    if (e && e->IsKindOf(RUNTIME_CLASS(CUserException)))
        return;
    UINT nIDP = nIDPDefault;
    CString own;
    if (e && e->IsKindOf(RUNTIME_CLASS(CArchiveException))) {
        auto* ae = static_cast<CArchiveException*>(e);
        switch (ae->m_cause) {
        case CArchiveException::endOfFile:
        case CArchiveException::badIndex:
        case CArchiveException::badClass:
        case CArchiveException::badSchema:
        case CArchiveException::generic:
            nIDP = bSaving ? AFX_IDP_FAILED_IO_ERROR_WRITE : AFX_IDP_FAILED_INVALID_FORMAT;
            break;
        default:
            break;
        }
    } else if (e && e->IsKindOf(RUNTIME_CLASS(CFileException))) {
        auto* fe = static_cast<CFileException*>(e);
        switch (fe->m_cause) {
        case CFileException::fileNotFound:
        case CFileException::badPath:
            nIDP = AFX_IDP_FAILED_INVALID_PATH;
            break;
        case CFileException::diskFull:
            nIDP = AFX_IDP_FAILED_DISK_FULL;
            break;
        case CFileException::accessDenied:
        case CFileException::sharingViolation:
        case CFileException::lockViolation:
            nIDP = bSaving ? AFX_IDP_FAILED_ACCESS_WRITE : AFX_IDP_FAILED_ACCESS_READ;
            break;
        case CFileException::badSeek:
        case CFileException::hardIO:
        case CFileException::endOfFile:
        case CFileException::generic:
            nIDP = bSaving ? AFX_IDP_FAILED_IO_ERROR_WRITE : AFX_IDP_FAILED_IO_ERROR_READ;
            break;
        default:
            break;
        }
    } else if (e) {
        // Exceptions of other classes bring their own text, which then wins over the numbered
        // prompt.
        char text[1024];
        if (e->GetErrorMessage(text, sizeof text) && text[0])
            own = text;
    }
    CString prompt = own.IsEmpty() ? WithName(nIDP, lpszPathName) : own;
    if (prompt.IsEmpty())
        prompt = WithName(bSaving ? AFX_IDP_FAILED_TO_SAVE_DOC : AFX_IDP_FAILED_TO_OPEN_DOC, lpszPathName);
    AfxMessageBox(prompt, MB_ICONEXCLAMATION, nIDP);
}

// Asks nothing; callers run SaveModified first.
void CDocument::OnCloseDocument()
{
    // The document must outlive the closing of its views.
    BOOL bAutoDelete = m_bAutoDelete;
    m_bAutoDelete = FALSE;
    while (!m_viewList.IsEmpty()) {
        // Starts from the head each time, because destroying one frame can take several views with
        // it. Afterwards pView may be gone, so only its address is compared.
        auto* pView = static_cast<CView*>(m_viewList.GetHead());
        CFrameWnd* pFrame = pView->GetParentFrame();
        // Without the hook the view goes as if it had no frame.
        auto destroyFrame =
            pFrame ? lw::CheckedHook(Hooks().destroyFrame, "DocumentHooks::destroyFrame") : nullptr;
        if (destroyFrame) {
            PreCloseFrame(pFrame);
            destroyFrame(pFrame);
        } else if (pView->GetSafeHwnd()) {
            pView->DestroyWindow();
        }
        // A view that stayed (no window, or one that refused) still leaves the document.
        if (!m_viewList.IsEmpty() && m_viewList.GetHead() == pView)
            RemoveView(pView);
    }
    m_bAutoDelete = bAutoDelete;
    // Called before the delete because a virtual call from the base destructor would no longer
    // reach the derived override.
    DeleteContents();
    if (m_bAutoDelete)
        delete this;
}

// While another frame shows the document, closing pFrameArg loses nothing, so there is no
// question. Views without a frame do not count.
BOOL CDocument::CanCloseFrame(CFrameWnd* pFrameArg)
{
    POSITION pos = GetFirstViewPosition();
    while (pos) {
        CFrameWnd* pFrame = GetNextView(pos)->GetParentFrame();
        if (pFrame && pFrame != pFrameArg)
            return TRUE;
    }
    return SaveModified();
}

void CDocument::PreCloseFrame(CFrameWnd*)
{
}

// FALSE tells the caller to stop closing: the user cancelled, or the save did not succeed. After
// No the document stays marked as modified.
BOOL CDocument::SaveModified()
{
    if (!IsModified())
        return TRUE;
    CString name = m_strPathName.IsEmpty() ? m_strTitle : FileTitle(m_strPathName);
    if (name.IsEmpty())
        name = "Untitled";
    switch (AfxMessageBox(WithName(AFX_IDP_ASK_TO_SAVE, name), MB_YESNOCANCEL, AFX_IDP_ASK_TO_SAVE)) {
    case IDCANCEL:
        return FALSE;
    case IDYES:
        return DoFileSave();
    case IDNO:
    default:
        return TRUE;
    }
}

BOOL CDocument::DoFileSave()
{
    if (!m_strPathName.IsEmpty()) {
        DWORD attributes = ::GetFileAttributesA(m_strPathName);
        // INVALID_FILE_ATTRIBUTES has all bits set, the read-only bit too, so it is tested first.
        // A missing file is written under the known path; a read-only one leads to the name
        // prompt.
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY))
            return DoSave(m_strPathName);
    }
    return DoSave(nullptr);
}

// A null or empty name means asking for one. With bReplace the document takes the new name after
// the save; without it the file is a copy and path and title stay.
BOOL CDocument::DoSave(LPCTSTR lpszPathName, BOOL bReplace)
{
    CString newName = lpszPathName ? lpszPathName : "";
    const bool asked = newName.IsEmpty();
    if (asked) {
        newName = m_strPathName;
        // Without a path the title is proposed: "Report: 1/2" becomes "Report 12".
        if (bReplace && newName.IsEmpty()) {
            newName = m_strTitle;
            // A title may hold characters no file name takes.
            for (const char* bad = "/:*?\"<>|"; *bad; ++bad)
                newName.Remove(*bad);
            newName.TrimLeft();
            newName.TrimRight();
        }
        auto promptFileName = lw::CheckedHook(Hooks().promptFileName, "DocumentHooks::promptFileName");
        if (!promptFileName) {
            ::SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
            return FALSE;
        }
        if (!promptFileName(this, newName, bReplace))
            return FALSE;
    }
    // A failed save leaves whatever file had the name as it was (the user may have chosen one to
    // replace): nothing to remove.
    if (!OnSaveDocument(newName))
        return FALSE;
    // Only after the file is written, so a failed save keeps the old path and title.
    if (bReplace)
        SetPathName(newName);
    return TRUE;
}

void CDocument::OnFileClose()
{
    if (!SaveModified())
        return;
    OnCloseDocument();
}

// The result can be dropped, since the save code has already reported file errors to the user.
void CDocument::OnFileSave()
{
    DoFileSave();
}

// The null name forces the prompt even when the document has a path.
void CDocument::OnFileSaveAs()
{
    DoSave(nullptr);
}

// Has its own run-time class, so IsKindOf can tell it from a plain CDocument.
IMPLEMENT_DYNAMIC(COleDocument, CDocument)

COleDocument::COleDocument() : m_bCompoundFile(FALSE)
{
}

COleDocument::~COleDocument() = default;
