// CLumwiseDoc: opening, saving and closing: the reader of a file's format, the save options, the
// save road with its vetoes, recording and success texts, the transmitted-light partner saved and
// closed with its fluorescence document, and the components that may refuse a close.

#include "BufferHold.h"
#include "LumwiseDoc.h"
#include "MainWindowMessages.h"

#include "DocUpperHooks.h"
#include "FileFormats.h"
#include "Ics.h"
#include "SaveFormat.h"
#include "SaveNaming.h"
#include "VkPath.h"
#include "VkRecorder.h"
#include "VkRecording.h"

#include "mfc/CArchive.h"
#include "mfc/CDocTemplate.h"
#include "mfc/CFile.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CWinApp.h"
#include "mfc/winuser.h"
#include "win32/file.h"

#include <set>
#include <strings.h>
#include <unistd.h>
#include <vector>

BEGIN_MESSAGE_MAP(CLumwiseDoc, COleDocument)
ON_COMMAND(ID_FILE_CLOSE, &CLumwiseDoc::OnFileClose)
ON_UPDATE_COMMAND_UI(ID_FILE_CLOSE, &CLumwiseDoc::OnUpdateFileClose)
END_MESSAGE_MAP()

namespace
{

CString ExtensionOf(const char* path)
{
    const CString p(path ? path : "");
    return p.Mid(PathGetExt(p));
}

void Record(const CString& statement)
{
    lw::RecordStatement(CBString(static_cast<LPCTSTR>(statement)));
}

// The main window hears of every save (its status bar's own text).
void TellMainWindow(const CString& text)
{
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd && app->m_pMainWnd->m_hWnd)
        ::SendMessageA(app->m_pMainWnd->m_hWnd, lw::mainwnd::kStatusText, lw::mainwnd::kStatusMessagePane,
                       reinterpret_cast<LPARAM>(static_cast<LPCTSTR>(text)));
}

// The saved text in a do-not-show-again box; its answer becomes the template's switch.
void ShowSaved(const CString& text)
{
    if (!lw::SaveNaming())
        return;
    int showAgain = lw::SaveNaming()->m_bShowFileSavedMessage;
    lw::MsgAgain(text, "Save", MB_OK | MB_ICONINFORMATION, &showAgain);
    lw::SaveNaming()->m_bShowFileSavedMessage = showAgain;
}

} // namespace

BOOL CLumwiseDoc::OnOpenDocument(LPCTSTR lpszPathName)
{
    try {
        const CString ext = ExtensionOf(lpszPathName);
        if (strcasecmp(ext, ".lmq") == 0)
            return COleDocument::OnOpenDocument(lpszPathName);
        CSaveFormat* format = sfList.FindFilter(lpszPathName);
        if (!format) {
            CString text;
            text.Format("File %s has an unsupported file extension.", lpszPathName);
            AfxMessageBox(text, MB_ICONEXCLAMATION);
            return FALSE;
        }
        if (!format->ReadDocument(this, lpszPathName))
            return FALSE;
        // Saving again writes the format it came in.
        if (!m_pSaveOptions)
            SetSaveFormat(format);
        CString statement = m_strRecordOpen;
        statement.Replace("<value>", lw::MacroQuote(lpszPathName));
        Record(statement + "\r");
        return TRUE;
    }
    LUMDOC_CATCH_BOX("lumwisedocfile")
    return FALSE;
}

void CLumwiseDoc::Serialize(CArchive& ar)
{
    if (m_pSaveOptions)
        return;
    if (lw::CBufferHold hold(this); hold.Held()) {
        try {
            if (ar.IsStoring() && m_pDataHolder) {
                lw::IcsWriteStore(this, *ar.GetFile());
                // The header goes beside the file being saved, never beside the archive's temporary;
                // only an ".ids" extension (any case) changes, the folders and the name stay.
                CString header = GetLastPathName();
                if (header.GetLength() >= 4 && header.Right(4).CompareNoCase(".ids") == 0)
                    header = header.Left(header.GetLength() - 4) + ".ics";
                IcsWrite(header.GetBuffer(header.GetLength() + 8), 1, 0, 0, 0);
                header.ReleaseBuffer();
            }
        } catch (CException* e) {
            CString text;
            text.Format("Error writing file %s", static_cast<LPCTSTR>(GetLastPathName()));
            AfxMessageBox(text, MB_ICONEXCLAMATION);
            e->Delete();
        }
    }
    COleDocument::Serialize(ar);
}

void CLumwiseDoc::SetSaveFormat(CSaveFormat* format)
{
    if (m_pSaveOptions && m_pSaveOptions->m_pFormat != format) {
        CLumwiseDoc* root = GetRootDoc();
        lw::CBufferHold hold(root, lw::CBufferHold::kExclusive);
        delete m_pSaveOptions;
        m_pSaveOptions = nullptr;
    }
    if (!m_pSaveOptions && format) {
        m_pSaveOptions = format->CreateOptions(this);
        m_nSaveFormat = sfList.GetIndex(format);
    }
}

void CLumwiseDoc::SetSaveOptions(CSaveOptions* options)
{
    CSaveOptions* copy = options ? options->Clone(this) : nullptr;
    CLumwiseDoc* root = GetRootDoc();
    lw::CBufferHold hold(root, lw::CBufferHold::kExclusive);
    delete m_pSaveOptions;
    m_pSaveOptions = copy;
    hold.Release();
    if (copy)
        m_nSaveFormat = sfList.GetIndex(copy->m_pFormat);
}

BOOL CLumwiseDoc::OnSaveDocument(LPCTSTR lpszPathName)
{
    const CString oldLast = m_strLastPathName;
    try {
        m_infoList.SetText("history\tsoftware", LwGetAppTitle());
        m_infoList.SetText("history\tversion", LwGetAppVersion());
        m_strLastPathName = lpszPathName;
        if (!m_pSaveOptions) {
            if (strcasecmp(ExtensionOf(lpszPathName), ".lmq") == 0)
                return COleDocument::OnSaveDocument(lpszPathName);
            SetSaveFormat(sfList.FindFilter(lpszPathName));
        }
        if (m_pSaveOptions && m_pSaveOptions->OnSave(lpszPathName)) {
            SetModifiedFlag(FALSE);
            return TRUE;
        }
        if (!m_pSaveOptions) {
            CString text;
            text.Format("File %s has an unsupported file extension.", lpszPathName);
            AfxMessageBox(text, MB_ICONEXCLAMATION);
        }
    } catch (CFileException* e) {
        char message[512] = "";
        e->GetErrorMessage(message, sizeof message);
        AfxMessageBox(message, MB_ICONEXCLAMATION);
        e->Delete();
    }
    LUMDOC_CATCH_BOX("lumwisedocfile")
    m_strLastPathName = oldLast;
    return FALSE;
}

namespace
{

// DoSave with the save-mode flags given.
BOOL SaveWithFlags(CLumwiseDoc* doc, const char* path, BOOL replace, DWORD flags)
{
    if (doc->IsHeldPartner())
        return FALSE;
    lw::CanSaveArgs args{path, replace};
    // An observer that keeps the document from being saved keeps it modified: not saved.
    if (!doc->m_bufRefList.OnMessageTrue(brmCanSave, reinterpret_cast<UINT_PTR>(doc),
                                         reinterpret_cast<LONG_PTR>(&args)))
        return FALSE;
    return doc->DoSaveNoNotification(path, replace, flags);
}

} // namespace

BOOL CLumwiseDoc::DoSave(LPCTSTR lpszPathName, BOOL bReplace)
{
    try {
        return SaveWithFlags(this, lpszPathName, bReplace,
                             lw::SaveNaming() ? static_cast<DWORD>(lw::SaveNaming()->m_nFileFlags) : 0);
    }
    LUMDOC_CATCH_BOX("lumwisedocfile")
    return FALSE;
}

BOOL CLumwiseDoc::DoSaveNoNotification(const char* path, BOOL replace, DWORD flags)
{
    try {
        CString target(path ? path : "");
        bool remember = true;
        if (m_bScriptedSave && !target.IsEmpty() && m_saveRequest.Format != lw::kFormatXls)
            remember = m_saveRequest.DataRowsInColumns != 0;
        if (!m_bUnattended && !(flags & CSaveNaming::kOwnFile))
            replace = FALSE;
        if (!m_bScriptedSave && (flags & 0x100) && lw::SaveNaming())
            target = lw::SaveNaming()->GetSettingPath();
        m_strSaveAsArgs.Empty();
        // What an export leaves as it was: the document's own options, file and modified state.
        std::unique_ptr<CSaveOptions> ownOptions(m_pSaveOptions ? m_pSaveOptions->Clone(this) : nullptr);
        const CString ownFile = m_strFilePath, ownLast = m_strLastPathName;
        const BOOL wasModified = IsModified();
        if (lw::SaveAsFileDialog(this, target, 4, replace, "File Save As", 0, flags) == -1)
            return FALSE;
        // The document, the recent files and the recorded statement hold where the file is, not a
        // name relative to whatever folder the program runs in.
        if (!target.IsEmpty() && target[0] != '/') {
            char full[4096];
            const DWORD n = ::GetFullPathNameA(target, sizeof full, full, nullptr);
            if (n > 0 && n < sizeof full)
                target = full;
        }

        const bool withPartner = m_pTransmittedDoc && !m_bUnattended;
        const BYTE saveMessage = m_bSaveMessage;
        if (withPartner)
            m_bSaveMessage = 0;
        BeginWaitCursor();
        const BOOL saved = OnSaveDocument(target);
        EndWaitCursor();
        if (!saved) {
            m_bSaveMessage = saveMessage;
            return FALSE;
        }
        // The writer took its settings only now (a script's values, its own options sheet): the
        // file it wrote (a series' list, say) is named by them, not by those the dialog saw.
        if (m_pSaveOptions)
            target = m_pSaveOptions->WrittenPath(target);

        if (m_pSaveOptions && m_pSaveOptions->IsTiffOptions() && lw::SaveNaming())
            lw::SaveNaming()->SetSettingPath(target);
        const bool exported = m_pSaveOptions && m_pSaveOptions->IsExport();
        if (exported) {
            if (ownOptions && !ownOptions->IsExport())
                SetSaveOptions(ownOptions.get());
            else
                SetSaveFormat(sfList.GetAt(0));
            m_strLastPathName = ownLast;
            SetModifiedFlag(wasModified);
        }
        // A save that is no export makes the file the document's: its path and its title (a
        // device's document keeps the title of its input).
        if (exported || m_bDeviceDoc)
            m_strFilePath = exported ? ownFile : target;
        else
            SetPathName(target, FALSE);
        const bool reopens =
            !exported || sfList.FindFilter(target) == nullptr || sfList.FindFilter(target)->m_bCanOpen;
        if (remember && reopens && m_strMasterFile.IsEmpty() && lw::SaveNaming())
            lw::SaveNaming()->AddRecentFile(target);
        if ((flags & (0x08 | 0x10)) && lw::SaveNaming())
            lw::SaveNaming()->IncrementName(target);
        UpdateAllViews(nullptr);

        CString text;
        text.Format("Image %s saved successfully", static_cast<LPCTSTR>(target));
        TellMainWindow(text);
        if (lw::SaveNaming() && lw::SaveNaming()->m_bShowFileSavedMessage && !m_bUnattended && m_bSaveMessage)
            ShowSaved(text);

        if (lw::IsRecording()) {
            CString statement = m_strRecordSaveAs;
            statement += "\"" + lw::MacroQuote(target) + "\"";
            statement += m_strSaveAsArgs;
            statement += replace ? ", Replace:= TRUE " : ", Replace:= FALSE";
            statement += m_saveRequest.UseCount ? ", UseCount:= TRUE " : ", UseCount:= FALSE";
            Record(statement + "\r");
        }

        if (withPartner) {
            CLumwiseDoc* partner = m_pTransmittedDoc;
            // Beside the file just written (an export's too).
            const CString partnerPath = GetRelatedTDFilename(target, nullptr);
            partner->m_bSaveMessage = m_bSaveMessage;
            partner->m_bUnattended = m_bUnattended;
            partner->m_bScriptedSave = m_bScriptedSave;
            partner->m_saveRequest = m_saveRequest;
            partner->m_saveRequest.UseCount = 0;
            partner->m_saveRequest.Red = 1;
            partner->m_saveRequest.SingleChannel = 1;
            partner->m_saveRequest.Green = -1;
            partner->m_saveRequest.Blue = -1;
            partner->m_strMasterFile = target;
            const DWORD partnerFlags = (flags & ~0x1Eu) | 0x01;
            const BOOL partnerSaved = partner->DoSaveNoNotification(partnerPath, replace, partnerFlags);
            if (partnerSaved && lw::SaveNaming() && lw::SaveNaming()->m_bShowFileSavedMessage &&
                !m_bUnattended && saveMessage) {
                CString both;
                both.Format("Images %s and %s saved successfully !", static_cast<LPCTSTR>(target),
                            static_cast<LPCTSTR>(partner->m_strFilePath));
                ShowSaved(both);
            }
            partner->m_strMasterFile.Empty();
            partner->m_bScriptedSave = 0;
            partner->m_bUnattended = 0;
            partner->m_bSaveMessage = 1;
            m_bSaveMessage = saveMessage;
        }
        return TRUE;
    }
    LUMDOC_CATCH_BOX("lumwisedocfile")
    return FALSE;
}

// A document asked once for its name (the save-mode "prompt the first time") whose file is of its
// format is saved into that file; otherwise under the next automatic name or as the user chooses.
BOOL CLumwiseDoc::DoFileSave()
{
    try {
        if (IsHeldPartner())
            return FALSE;
        // Save writes the document: options that hold less (an export the Save operation page
        // chose) give way to the first format, which holds every document.
        if (m_pSaveOptions && m_pSaveOptions->IsExport())
            SetSaveFormat(sfList.GetAt(0));
        CString path;
        const int flags = lw::SaveNaming() ? lw::SaveNaming()->m_nFileFlags : 0;
        DWORD saveFlags = static_cast<DWORD>(flags);
        // The document's own file, when it is of the format the document saves in: an opened
        // film is not overwritten by the image format that took over from its export.
        CSaveFormat* own = m_strFilePath.IsEmpty() ? nullptr : sfList.FindFilter(m_strFilePath);
        const bool ownFile = own && m_pSaveOptions && m_pSaveOptions->m_pFormat == own;
        if (lw::SaveNaming() && (flags & CSaveNaming::kPromptOnce) && !(flags & CSaveNaming::kPromptNever) &&
            !(flags & CSaveNaming::kPromptAlways) && ownFile) {
            path = m_strFilePath;
            saveFlags = (saveFlags &
                         ~static_cast<DWORD>(CSaveNaming::kGlobalCounter | CSaveNaming::kTemplateCounter)) |
                        CSaveNaming::kOwnFile;
        } else if (lw::SaveNaming() && ((flags & CSaveNaming::kPromptNever) ||
                                        ((flags & CSaveNaming::kPromptOnce) && !m_strFilePath.IsEmpty())))
            path = lw::SaveNaming()->GetNextName(m_nSaveFormat);
        return SaveWithFlags(this, path, TRUE, saveFlags);
    }
    LUMDOC_CATCH_BOX("lumwisedocfile")
    return FALSE;
}

CString CLumwiseDoc::GetRelatedTDFilename(const char* path, const char* ext)
{
    const CString p(path ? path : "");
    const int dot = PathGetExt(p);
    CString result = p.Left(dot) + "_TD";
    result += ext ? CString(ext) : p.Mid(dot);
    return result;
}

BOOL CLumwiseDoc::SaveModified()
{
    // The documents whose save question is open (GUI thread). A second close while it is open is
    // refused: answering the first would then reach a document the second had closed.
    static std::set<const CLumwiseDoc*> asking;
    if (asking.count(this))
        return FALSE;
    try {
        if (CSaveAll::m_bSaveNone || GetViewCount() == 0)
            return TRUE;
        UpdateModifiedFlag();
        if (!IsModified())
            return TRUE;
        struct Asking {
            std::set<const CLumwiseDoc*>& set;
            const CLumwiseDoc* doc;
            ~Asking() { set.erase(doc); }
        } guard{asking, *asking.insert(this).first};
        CString name = GetTitle();
        if (name.IsEmpty())
            name = "Untitled";
        CString prompt = lw::DocumentPrompt(AFX_IDP_ASK_TO_SAVE);
        prompt.Replace("%1", name);
        switch (lw::AskSave(this, prompt)) {
        case CSaveAll::kYes:
            return DoFileSave();
        case CSaveAll::kNo:
            SetModifiedFlag(FALSE);
            return TRUE;
        case CSaveAll::kSaveNone:
            CSaveAll::m_bSaveNone = TRUE;
            SetModifiedFlag(FALSE);
            return TRUE;
        default:
            return FALSE;
        }
    }
    LUMDOC_CATCH_BOX("lumwisedocfile")
    return FALSE;
}

BOOL CLumwiseDoc::CanCloseFrame(CFrameWnd* pFrame)
{
    try {
        if (m_pBufferOwner || CSaveAll::m_bSaveNone || !m_bAutoDelete)
            return TRUE;
        if (!COleDocument::CanCloseFrame(pFrame))
            return FALSE;
        {
            CSemLock lock(m_lockViews, CSemLock::eLockShared);
            for (POSITION pos = GetFirstViewPosition(); pos;) {
                CFrameWnd* frame = GetNextView(pos)->GetParentFrame();
                if (frame && frame->m_nWindow > 0)
                    return TRUE;
            }
        }
        if (lw::SaveNaming() && lw::SaveNaming()->m_bClosing)
            return TRUE;
        if (m_nCloseLock == 0 && m_nCloseLock2 == 0 &&
            m_bufRefList.OnMessageTrue(brmCanCloseFrame, reinterpret_cast<UINT_PTR>(this), 0))
            return TRUE;
    }
    LUMDOC_CATCH_BOX("lumwisedocfile")
    return FALSE;
}

// A device's document stays open: the device writes into it until it is unloaded.
void CLumwiseDoc::OnFileClose()
{
    if (m_nCloseLock || m_nCloseLock2 || m_bDeviceDoc)
        return;
    if (!SaveModified())
        return;
    OnCloseDocument();
}

void CLumwiseDoc::OnUpdateFileClose(CCmdUI* cmd)
{
    cmd->Enable(!m_bDeviceDoc);
}

void CLumwiseDoc::OnCloseDocument()
{
    try {
        if (IsHeldPartner())
            return;
        const auto activeView =
            lw::CheckedHook(lw::GetDocUpperHooks().activeView, "DocUpperHooks::activeView");
        CView* active = activeView ? activeView() : nullptr;
        if (active && active->GetDocument() == this) {
            // Another document's frame becomes the active one.
            CWinApp* app = AfxGetApp();
            auto* main = app ? dynamic_cast<CMDIFrameWnd*>(app->m_pMainWnd) : nullptr;
            if (main && main->m_hWndMDIClient) {
                for (HWND child = ::GetWindow(main->m_hWndMDIClient, GW_CHILD); child;
                     child = ::GetWindow(child, GW_HWNDNEXT)) {
                    auto* frame = dynamic_cast<CMDIChildWnd*>(CWnd::FromHandlePermanent(child));
                    CView* view = frame ? frame->GetActiveView() : nullptr;
                    if (view && view->GetDocument() != this) {
                        HWND before = ::GetActiveWindow();
                        frame->MDIActivate();
                        ::SetActiveWindow(main->m_hWnd);
                        if (before)
                            ::SetActiveWindow(before);
                        break;
                    }
                }
            }
        }
    }
    LUMDOC_CATCH_BOX("lumwisedocfile")
    OnCloseDocument(true);
}

void CLumwiseDoc::OnCloseDocument(bool record)
{
    try {
        const bool closingAll = lw::SaveNaming() && lw::SaveNaming()->m_bClosing;
        if (!closingAll) {
            if (m_nCloseLock)
                return;
            if (!m_bAutoDelete &&
                !m_bufRefList.OnMessageTrue(brmCanCloseDoc, reinterpret_cast<UINT_PTR>(this), 0))
                return;
            if (record && m_bRecordClose)
                Record(m_strRecordClose);
            m_bRecordClose = 1;
        }
        // Print previews of the document close first (they come with printing).
        m_bufRefList.OnMessage(brmDocClosing, reinterpret_cast<UINT_PTR>(this), 0);
        if (auto fire =
                lw::CheckedHook(lw::GetDocUpperHooks().fireDocumentClose, "DocUpperHooks::fireDocumentClose"))
            fire(this);
        m_bufRefList.OnDestroyBuf();
        CLumwiseDoc* partner = m_pTransmittedDoc;
        CDocTemplate* tmpl = GetDocTemplate();
        COleDocument::OnCloseDocument();
        // This document may be gone now; the partner closes when it is still the template's.
        if (partner && tmpl) {
            for (POSITION pos = tmpl->GetFirstDocPosition(); pos;) {
                if (tmpl->GetNextDoc(pos) == partner) {
                    partner->OnCloseDocument(false);
                    break;
                }
            }
        }
    }
    LUMDOC_CATCH_BOX("lumwisedocfile")
}

void CLumwiseDoc::UpdateModifiedFlag()
{
    try {
        if (m_strDataFile.IsEmpty() || !m_bMappedFile || !IsModified() ||
            lw::IsTemporaryDataFile(m_strDataFile))
            return;
        if (::access(m_strDataFile, W_OK) != 0)
            return;
        if (RewriteIcsHeader())
            SetModifiedFlag(FALSE);
    }
    LUMDOC_CATCH_BOX("lumwisedocfile")
}
