#pragma once
// CDocument, the framework's document: its data, title and path, modified flag, the views that show
// it, and opening, saving and closing through CFile, CArchive and Serialize. COleDocument is a
// CDocument that keeps the compound-file switch; there is no OLE behind it.
//
// Documents do not know frames or templates: where the framework calls them, they go through
// lw::DocumentHooks, which the frame and template code fills in. A missing hook is reported
// (win32/hooks.h, as "DocumentHooks::<member>") and the document then acts as if there were no
// frame, template or recent-file list (a save without a name fails with ERROR_CALL_NOT_IMPLEMENTED).
//
// THREAD-SAFETY: a document and its views are used on the GUI thread.

#include "mfc/CCmdTarget.h"
#include "mfc/CList.h"
#include "mfc/CString.h"
#include "mfc/ui_export.h"

class CArchive;
class CDocTemplate;
class CDocument;
class CException;
class CFile;
class CFileException;
class CFrameWnd;
class CView;

// The framework's command ids of the file menu.
#ifndef ID_FILE_NEW
#define ID_FILE_NEW 0xE100
#define ID_FILE_OPEN 0xE101
#define ID_FILE_CLOSE 0xE102
#define ID_FILE_SAVE 0xE103
#define ID_FILE_SAVE_AS 0xE104
#endif

// Prompts of the framework's string table that documents use (their texts are built in).
constexpr UINT AFX_IDP_INVALID_FILENAME = 0xF100;
constexpr UINT AFX_IDP_FAILED_TO_OPEN_DOC = 0xF101;
constexpr UINT AFX_IDP_FAILED_TO_SAVE_DOC = 0xF102;
constexpr UINT AFX_IDP_ASK_TO_SAVE = 0xF103;
constexpr UINT AFX_IDP_FAILED_INVALID_FORMAT = 0xF120;
constexpr UINT AFX_IDP_FAILED_INVALID_PATH = 0xF121;
constexpr UINT AFX_IDP_FAILED_DISK_FULL = 0xF122;
constexpr UINT AFX_IDP_FAILED_ACCESS_READ = 0xF123;
constexpr UINT AFX_IDP_FAILED_ACCESS_WRITE = 0xF124;
constexpr UINT AFX_IDP_FAILED_IO_ERROR_READ = 0xF125;
constexpr UINT AFX_IDP_FAILED_IO_ERROR_WRITE = 0xF126;

namespace lw
{

// What documents and views ask of frames, templates and the application. Set once at start-up,
// before the first document. The template and frame code fills in all but promptFileName and
// addToRecentFileList when the library loads; the program installs those two.
struct DocumentHooks {
    using TemplateCmdMsg = BOOL (*)(CDocTemplate* pTemplate, UINT nID, int nCode, void* pExtra,
                                    AFX_CMDHANDLERINFO* pHandlerInfo);
    // The template forgets the document (from ~CDocument).
    void (*removeDocument)(CDocTemplate* pTemplate, CDocument* pDoc) = nullptr;
    // Routes a command on from the document to its template (CDocument::OnCmdMsg).
    TemplateCmdMsg templateCmdMsg = nullptr;
    // Asks the user for a file name to save under (bReplace: Save As, else Save Copy As); rName
    // holds the proposal and gets the answer. FALSE: cancelled.
    BOOL (*promptFileName)(CDocument* pDoc, CString& rName, BOOL bReplace) = nullptr;
    // Adds the path to the recent-file list.
    void (*addToRecentFileList)(LPCTSTR lpszPathName) = nullptr;
    // Renumbers and retitles the document's frames (CDocument::UpdateFrameCounts).
    void (*updateFrameCounts)(CDocument* pDoc) = nullptr;
    // Destroys a frame with the views in it (CDocument::OnCloseDocument).
    void (*destroyFrame)(CFrameWnd* pFrame) = nullptr;
    // The view's window is being destroyed: its frame stops naming it as the active view.
    void (*viewDestroyed)(CView* pView) = nullptr;
};

// Replaces the hooks; returns the previous ones.
QZMFCUI_API DocumentHooks SetDocumentHooks(const DocumentHooks& hooks);
QZMFCUI_API const DocumentHooks& GetDocumentHooks();

// The text of one of the framework's document prompts (AFX_IDP_...), "%1" not yet replaced.
QZMFCUI_API CString DocumentPrompt(UINT nIDPrompt);

} // namespace lw

class QZMFCUI_API CDocument : public CCmdTarget
{
    DECLARE_DYNAMIC(CDocument)
  public:
    CDocument();
    // The views must be gone; the template (through the hook) forgets the document.
    ~CDocument() override;

    // --- Attributes ---
    const CString& GetTitle() const { return m_strTitle; }
    // Sets the title and updates the frames' titles.
    virtual void SetTitle(LPCTSTR lpszTitle);
    const CString& GetPathName() const { return m_strPathName; }
    // Takes the full path, makes the file's name the title, and adds the path to the recent files.
    virtual void SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU = TRUE);
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
    virtual BOOL IsModified();
    virtual void SetModifiedFlag(BOOL bModified = TRUE);

    // --- Views ---
    // Attaches the view (its m_pDocument) and calls OnChangedViewList.
    void AddView(CView* pView);
    // Detaches the view; a document with auto-delete closes when its last view goes.
    void RemoveView(CView* pView);
    virtual POSITION GetFirstViewPosition() const;
    virtual CView* GetNextView(POSITION& rPosition) const;
    // OnUpdate of every view except pSender.
    void UpdateAllViews(CView* pSender, LPARAM lHint = 0, CObject* pHint = nullptr);
    virtual void OnChangedViewList();

    // --- Operations and overridables ---
    // Empties the document's data; called before new data comes and when it closes.
    virtual void DeleteContents();
    // A fresh, unnamed, unmodified document.
    virtual BOOL OnNewDocument();
    // Reads the file through Serialize; on failure the user is told, the contents are deleted and
    // FALSE returns.
    virtual BOOL OnOpenDocument(LPCTSTR lpszPathName);
    // Writes the file through Serialize, safely (lw::CSafeSave): the archive's file is a temporary
    // beside the target, which is replaced only after a complete Serialize. On failure the old file
    // stays as it was, no temporary is left, the user is told (a full disk or a file-size limit:
    // AFX_IDP_FAILED_DISK_FULL), the document stays modified and FALSE returns.
    virtual BOOL OnSaveDocument(LPCTSTR lpszPathName);
    // Destroys the frames (or views) that show the document, deletes its contents, and deletes the
    // document itself when m_bAutoDelete.
    virtual void OnCloseDocument();
    // Tells the user why a file could not be read or written; silent for a CUserException.
    virtual void ReportSaveLoadException(LPCTSTR lpszPathName, CException* e, BOOL bSaving, UINT nIDPDefault);
    // A new open CFile, or null with pError filled.
    virtual CFile* GetFile(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError);
    // Closes (or aborts) and deletes a file from GetFile.
    virtual void ReleaseFile(CFile* pFile, BOOL bAbort);
    // TRUE when another frame still shows the document, else SaveModified's answer.
    virtual BOOL CanCloseFrame(CFrameWnd* pFrame);
    // Asks "Save changes to <name>?" when modified; FALSE when the user cancels or the save fails.
    virtual BOOL SaveModified();
    // Called before a frame of the document is destroyed.
    virtual void PreCloseFrame(CFrameWnd* pFrame);
    // Saves under lpszPathName, or under a name the user gives when it is null or empty; bReplace
    // makes the new name the document's path.
    virtual BOOL DoSave(LPCTSTR lpszPathName, BOOL bReplace = TRUE);
    // Saves under the path, or asks for a name when there is none or the file is read-only.
    virtual BOOL DoFileSave();
    virtual void UpdateFrameCounts();
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    void Serialize(CArchive& ar) override;

    BOOL m_bAutoDelete;
    BOOL m_bEmbedded;

  protected:
    CString m_strTitle;
    CString m_strPathName;
    CDocTemplate* m_pDocTemplate;
    CPtrList m_viewList;
    BOOL m_bModified;

    afx_msg void OnFileClose();
    afx_msg void OnFileSave();
    afx_msg void OnFileSaveAs();

    DECLARE_MESSAGE_MAP()

    friend class CDocTemplate;
};

class QZMFCUI_API COleDocument : public CDocument
{
    DECLARE_DYNAMIC(COleDocument)
  public:
    COleDocument();
    ~COleDocument() override;

    // Kept for the code that sets it; files are written as plain archives either way.
    void EnableCompoundFile(BOOL bEnable = TRUE) { m_bCompoundFile = bEnable; }
    BOOL m_bCompoundFile;
};
