// Document templates, the document manager, and what documents ask of templates and frames.

#include "mfc/CDocTemplate.h"

#include "mfc/CDocument.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CView.h"
#include "mfc/CWinApp.h"
#include "mfc/debug.h"
#include "res/resources.h"

#include <cstring>
#include <string>

// Ties documents, frame windows and views together by resource ID and runtime class, and routes
// File New and File Open to the right template. CWinApp forwards to a lazily created CDocManager,
// which picks a template; the template creates the document, then the frame with its view, then
// loads or initialises the content and finally shows the result. A multi template keeps a list of
// documents, while a single template holds one and reuses it. The base class walks documents only
// through GetFirstDocPosition and GetNextDoc, so its save, close and match loops serve both kinds.
// A static initialiser also installs hooks through which documents call back into templates and
// frames.
IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CMultiDocTemplate, CDocTemplate)
IMPLEMENT_DYNAMIC(CSingleDocTemplate, CDocTemplate)

namespace
{

// Returns the index-th newline-separated field, counting from 0. For "\nNote\nNotes", index 1
// skips one newline, starts at offset 1 and yields "Note". An index past the last field gives an
// empty string, so callers can't tell a missing field from an empty one.
CString Part(const CString& all, int index)
{
    std::string s = static_cast<const char*>(all);
    size_t start = 0;
    for (int i = 0; i < index; ++i) {
        size_t nl = s.find('\n', start);
        if (nl == std::string::npos)
            return CString();
        start = nl + 1;
    }
    size_t end = s.find('\n', start);
    return CString(s.substr(start, end == std::string::npos ? std::string::npos : end - start).c_str());
}

// The frames of the document's visible views are numbered when there are several.
void UpdateFrameCounts(CDocument* doc)
{
    // Three passes are needed because several views may share one frame. The first marks each
    // visible view's frame with -1, the second numbers a frame only while it still holds -1, so a
    // frame with two views is counted once, and the third refreshes titles when the total is
    // known.
    UINT frames = 0;
    POSITION pos = doc->GetFirstViewPosition();
    while (pos) {
        CView* view = doc->GetNextView(pos);
        if (CFrameWnd* frame = view->IsWindowVisible() ? view->GetParentFrame() : nullptr)
            frame->m_nWindow = -1;
    }
    pos = doc->GetFirstViewPosition();
    while (pos) {
        CView* view = doc->GetNextView(pos);
        CFrameWnd* frame = view->IsWindowVisible() ? view->GetParentFrame() : nullptr;
        if (frame && frame->m_nWindow == -1)
            frame->m_nWindow = static_cast<int>(++frames);
    }
    pos = doc->GetFirstViewPosition();
    while (pos) {
        CView* view = doc->GetNextView(pos);
        CFrameWnd* frame = view->IsWindowVisible() ? view->GetParentFrame() : nullptr;
        if (!frame || frame->m_nWindow < 0)
            continue;
        // A lone frame was numbered 1 in the second pass and goes back to 0, so its title carries
        // no window number. With two frames the numbers 1 and 2 stay.
        if (frames == 1)
            frame->m_nWindow = 0;
        frame->OnUpdateFrameTitle(TRUE);
    }
}

void ViewDestroyed(CView* view)
{
    // Clears the frame's active view if it is the one going away, so the frame doesn't keep a
    // pointer to a destroyed view. Another active view is left alone.
    CFrameWnd* frame = view->GetParentFrame();
    if (frame && frame->GetActiveView() == view)
        frame->SetActiveView(nullptr, FALSE);
}

// Runs during static initialisation; the bool exists only to trigger it. The current hooks are
// fetched first and written back as a whole, so members not assigned here keep their values.
const bool g_hooks = [] {
    lw::DocumentHooks hooks = lw::GetDocumentHooks();
    hooks.removeDocument = [](CDocTemplate* t, CDocument* d) { t->RemoveDocument(d); };
    hooks.templateCmdMsg = [](CDocTemplate* t, UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) {
        return t->OnCmdMsg(id, code, extra, info);
    };
    hooks.updateFrameCounts = &UpdateFrameCounts;
    hooks.destroyFrame = [](CFrameWnd* f) { f->DestroyWindow(); };
    hooks.viewDestroyed = &ViewDestroyed;
    lw::SetDocumentHooks(hooks);
    return true;
}();

} // namespace

// --- CDocTemplate ---

CDocTemplate::CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                           CRuntimeClass* pViewClass)
    : m_nIDResource(nIDResource), m_pDocClass(pDocClass), m_pFrameClass(pFrameClass), m_pViewClass(pViewClass)
{
}

CDocTemplate::~CDocTemplate() = default;

// The constructors of the derived templates call this, not the base constructor. Strings already
// loaded are kept, so a repeated call does no harm.
void CDocTemplate::LoadTemplate()
{
    if (m_strDocStrings.IsEmpty())
        m_strDocStrings.LoadString(m_nIDResource);
}

BOOL CDocTemplate::GetDocString(CString& rString, DocStringIndex index) const
{
    // The enum value serves directly as the field number within the newline-separated resource
    // string, so the order of DocStringIndex must match the order of the fields. FALSE covers both
    // an empty and an absent field.
    rString = Part(m_strDocStrings, index);
    return rString.IsEmpty() ? FALSE : TRUE;
}

// Sets only the back pointer. The derived templates extend this to record the document in their
// own storage, and must do so for the document loops to find it.
void CDocTemplate::AddDocument(CDocument* pDoc)
{
    pDoc->m_pDocTemplate = this;
}

void CDocTemplate::RemoveDocument(CDocument* pDoc)
{
    pDoc->m_pDocTemplate = nullptr;
}

CDocument* CDocTemplate::CreateNewDocument()
{
    if (!m_pDocClass)
        return nullptr;
    CObject* object = m_pDocClass->CreateObject();
    // The runtime class may create any CObject, so the type is checked before use and a wrong
    // object is freed. Deleting null is harmless if creation itself failed.
    auto* doc = dynamic_cast<CDocument*>(object);
    if (!doc) {
        TRACE("CDocTemplate: the document class makes no document\n");
        delete object;
        return nullptr;
    }
    // The document is registered before it has a frame or content, so from here on the template's
    // document loops already see it.
    AddDocument(doc);
    return doc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther)
{
    // The context lives on the stack and is valid only during LoadFrame, which passes it on so
    // that the view can be created and tied to the document. Nothing may keep its address.
    CCreateContext context;
    context.m_pCurrentFrame = pOther;
    context.m_pCurrentDoc = pDoc;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pNewDocTemplate = this;
    CObject* object = m_pFrameClass ? m_pFrameClass->CreateObject() : nullptr;
    auto* frame = dynamic_cast<CFrameWnd*>(object);
    if (!frame) {
        TRACE("CDocTemplate: the frame class makes no frame\n");
        delete object;
        return nullptr;
    }
    // A frame that fails deletes itself (PostNcDestroy).
    if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context))
        return nullptr;
    return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible)
{
    pFrame->InitialUpdateFrame(pDoc, bMakeVisible);
}

BOOL CDocTemplate::SaveAllModified()
{
    // Stops at the first document that refuses. Documents asked before it may already have been
    // saved, and that is not undone.
    POSITION pos = GetFirstDocPosition();
    while (pos) {
        if (!GetNextDoc(pos)->SaveModified())
            return FALSE;
    }
    return TRUE;
}

void CDocTemplate::CloseAllDocuments(BOOL)
{
    POSITION pos = GetFirstDocPosition();
    while (pos) {
        // GetNextDoc moves the position on before the document is closed, because closing can
        // remove the document from the template and with it the list node just visited.
        CDocument* doc = GetNextDoc(pos);
        doc->OnCloseDocument();
    }
}

CDocTemplate::Confidence CDocTemplate::MatchDocType(LPCTSTR lpszPathName, CDocument*& rpDocMatch)
{
    // An open document with exactly this path wins over any extension match. The path must not be
    // null, since its length is taken below.
    rpDocMatch = nullptr;
    POSITION pos = GetFirstDocPosition();
    while (pos) {
        CDocument* doc = GetNextDoc(pos);
        if (doc->GetPathName() == lpszPathName) {
            rpDocMatch = doc;
            return yesAlreadyOpen;
        }
    }
    // The extension may be a list (".txt;*.ics"): any of its patterns' endings matches.
    CString ext;
    if (GetDocString(ext, filterExt) && !ext.IsEmpty()) {
        const std::string list(ext);
        const size_t len = std::strlen(lpszPathName);
        size_t start = 0;
        while (start <= list.size()) {
            size_t end = list.find(';', start);
            if (end == std::string::npos)
                end = list.size();
            std::string pattern = list.substr(start, end - start);
            // A leading star is dropped so that only the ending is compared. With ".txt;*.ics" and
            // "a.ICS", ".txt" fails, then "*.ics" becomes ".ics" and is compared without regard to
            // case from offset 5 - 4 = 1, which matches.
            if (!pattern.empty() && pattern[0] == '*')
                pattern.erase(0, 1);
            // The length check keeps the offset from running before the start of a path shorter
            // than the pattern. Empty patterns, as from a trailing semicolon, are skipped because
            // they would match every path.
            if (!pattern.empty() && len >= pattern.size() &&
                strcasecmp(lpszPathName + len - pattern.size(), pattern.c_str()) == 0)
                return yesAttemptNative;
            // When no semicolon is left, end is the list size, so start becomes size + 1 and the
            // loop ends.
            start = end + 1;
        }
    }
    // An unknown extension is still accepted, at a lower confidence, so a template with no filter
    // can open the file if no other fits better.
    return yesAttemptForeign;
}

// --- CMultiDocTemplate ---

CMultiDocTemplate::CMultiDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                                     CRuntimeClass* pViewClass)
    : CDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass), m_hMenuShared(nullptr),
      m_hAccelTable(nullptr), m_nUntitledCount(0)
{
    LoadTemplate();
}

CMultiDocTemplate::~CMultiDocTemplate()
{
    // A window destroys the menu attached to it, so the handle may already be dead here and is
    // checked first.
    if (m_hMenuShared && ::IsMenu(m_hMenuShared))
        ::DestroyMenu(m_hMenuShared);
}

void CMultiDocTemplate::LoadTemplate()
{
    CDocTemplate::LoadTemplate();
    HINSTANCE module = AfxGetResourceHandle();
    // One resource ID names the document strings, the menu and the accelerator table alike.
    LPCSTR name = MAKEINTRESOURCE(static_cast<WORD>(m_nIDResource));
    if (!m_hMenuShared)
        m_hMenuShared = ::LoadMenuA(module, name);
    if (!m_hAccelTable)
        m_hAccelTable = ::LoadAcceleratorsA(module, name);
}

POSITION CMultiDocTemplate::GetFirstDocPosition() const
{
    return m_docList.GetHeadPosition();
}

CDocument* CMultiDocTemplate::GetNextDoc(POSITION& rPos) const
{
    return static_cast<CDocument*>(m_docList.GetNext(rPos));
}

void CMultiDocTemplate::AddDocument(CDocument* pDoc)
{
    CDocTemplate::AddDocument(pDoc);
    m_docList.AddTail(pDoc);
}

void CMultiDocTemplate::RemoveDocument(CDocument* pDoc)
{
    // The back pointer is cleared even if the document isn't in the list.
    CDocTemplate::RemoveDocument(pDoc);
    if (POSITION pos = m_docList.Find(pDoc))
        m_docList.RemoveAt(pos);
}

void CMultiDocTemplate::SetDefaultTitle(CDocument* pDocument)
{
    CString name;
    if (!GetDocString(name, docName) || name.IsEmpty())
        name = "Untitled";
    CString title;
    // The number is one above the count of new documents so far: with the name "Note" and a count
    // of 0 the title is "Note1", then "Note2".
    title.Format("%s%u", static_cast<LPCTSTR>(name), m_nUntitledCount + 1);
    pDocument->SetTitle(title);
}

CDocument* CMultiDocTemplate::OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible)
{
    CDocument* doc = CreateNewDocument();
    if (!doc) {
        AfxMessageBox("Failed to create empty document.", MB_ICONEXCLAMATION);
        return nullptr;
    }
    BOOL autoDelete = doc->m_bAutoDelete;
    doc->m_bAutoDelete = FALSE; // a failing frame must not take the document with it
    CFrameWnd* frame = CreateNewFrame(doc, nullptr);
    // The flag is restored before the content is loaded. From then on, destroying the frame can
    // take the document along, which is why the failure paths below destroy the frame and don't
    // delete the document themselves.
    doc->m_bAutoDelete = autoDelete;
    if (!frame) {
        AfxMessageBox("Failed to create empty document.", MB_ICONEXCLAMATION);
        delete doc;
        return nullptr;
    }
    if (!lpszPathName) {
        SetDefaultTitle(doc);
        if (!bMakeVisible)
            doc->m_bEmbedded = TRUE;
        if (!doc->OnNewDocument()) {
            frame->DestroyWindow();
            return nullptr;
        }
        // Counted only after success, so a failed attempt leaves its number for the next new
        // document.
        ++m_nUntitledCount;
    } else {
        if (!doc->OnOpenDocument(lpszPathName)) {
            frame->DestroyWindow();
            return nullptr;
        }
        // Set only once loading has succeeded. MatchDocType compares against this path to find
        // documents that are already open.
        doc->SetPathName(lpszPathName);
    }
    InitialUpdateFrame(frame, doc, bMakeVisible);
    return doc;
}

// --- CSingleDocTemplate ---

CSingleDocTemplate::CSingleDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                                       CRuntimeClass* pViewClass)
    : CDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass), m_pOnlyDoc(nullptr)
{
    LoadTemplate();
}

CSingleDocTemplate::~CSingleDocTemplate() = default;

POSITION CSingleDocTemplate::GetFirstDocPosition() const
{
    // The position is a mere non-null token meaning that there is a document. It points at nothing
    // and must only be handed back to GetNextDoc.
    return m_pOnlyDoc ? reinterpret_cast<POSITION>(static_cast<uintptr_t>(1)) : nullptr;
}

CDocument* CSingleDocTemplate::GetNextDoc(POSITION& rPos) const
{
    CDocument* doc = rPos ? m_pOnlyDoc : nullptr;
    // Clearing the position ends the caller's loop after its single round.
    rPos = nullptr;
    return doc;
}

void CSingleDocTemplate::AddDocument(CDocument* pDoc)
{
    CDocTemplate::AddDocument(pDoc);
    m_pOnlyDoc = pDoc;
}

void CSingleDocTemplate::RemoveDocument(CDocument* pDoc)
{
    CDocTemplate::RemoveDocument(pDoc);
    // Clears the slot only if it still holds this document, so removing an older one doesn't drop
    // its successor.
    if (m_pOnlyDoc == pDoc)
        m_pOnlyDoc = nullptr;
}

void CSingleDocTemplate::SetDefaultTitle(CDocument* pDocument)
{
    CString name;
    if (!GetDocString(name, docName) || name.IsEmpty())
        name = "Untitled";
    pDocument->SetTitle(name);
}

CDocument* CSingleDocTemplate::OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible)
{
    CDocument* doc = m_pOnlyDoc;
    CFrameWnd* frame = nullptr;
    bool created = false;
    if (doc) {
        // The existing document object is about to be refilled, so its changes are offered for
        // saving first. A refusal leaves it untouched.
        if (!doc->SaveModified())
            return nullptr;
        CWnd* main = AfxGetMainWnd();
        frame = main && main->IsKindOf(RUNTIME_CLASS(CFrameWnd)) ? static_cast<CFrameWnd*>(main) : nullptr;
    } else {
        doc = CreateNewDocument();
        created = true;
        if (!doc)
            return nullptr;
    }
    if (!frame) {
        BOOL autoDelete = doc->m_bAutoDelete;
        doc->m_bAutoDelete = FALSE;
        frame = CreateNewFrame(doc, nullptr);
        doc->m_bAutoDelete = autoDelete;
        if (!frame) {
            // Only a document made in this call is deleted; a reused one existed before and stays.
            if (created)
                delete doc;
            return nullptr;
        }
    }
    if (!lpszPathName) {
        SetDefaultTitle(doc);
        if (!doc->OnNewDocument()) {
            // After a failure, a reused document keeps its window. The frame is torn down only
            // when the document was created here.
            if (created)
                frame->DestroyWindow();
            return nullptr;
        }
    } else {
        if (!doc->OnOpenDocument(lpszPathName)) {
            if (created)
                frame->DestroyWindow();
            return nullptr;
        }
        doc->SetPathName(lpszPathName);
    }
    CWinThread* thread = AfxGetThread();
    // The first frame becomes the thread's main window, where the next call looks for it to reuse.
    // A main window set earlier is not replaced.
    if (created && thread && !thread->m_pMainWnd)
        thread->m_pMainWnd = frame;
    InitialUpdateFrame(frame, doc, bMakeVisible);
    return doc;
}

// --- CDocManager ---

CDocManager::CDocManager() = default;

CDocManager::~CDocManager()
{
    // The manager owns its templates, so they must be allocated with new and not deleted
    // elsewhere. GetNext moves on before each delete.
    POSITION pos = m_templateList.GetHeadPosition();
    while (pos)
        delete static_cast<CDocTemplate*>(m_templateList.GetNext(pos));
    m_templateList.RemoveAll();
}

void CDocManager::AddDocTemplate(CDocTemplate* pTemplate)
{
    // A template added twice would be deleted twice by the destructor, so duplicates are ignored,
    // as is null.
    if (pTemplate && !m_templateList.Find(pTemplate))
        m_templateList.AddTail(pTemplate);
}

POSITION CDocManager::GetFirstDocTemplatePosition() const
{
    return m_templateList.GetHeadPosition();
}

CDocTemplate* CDocManager::GetNextDocTemplate(POSITION& pos) const
{
    return static_cast<CDocTemplate*>(m_templateList.GetNext(pos));
}

int CDocManager::GetOpenDocumentCount()
{
    int n = 0;
    POSITION pos = GetFirstDocTemplatePosition();
    while (pos) {
        CDocTemplate* t = GetNextDocTemplate(pos);
        POSITION d = t->GetFirstDocPosition();
        while (d) {
            // Called only to advance the position; the document itself isn't needed for the count.
            t->GetNextDoc(d);
            ++n;
        }
    }
    return n;
}

CDocument* CDocManager::OpenDocumentFile(LPCTSTR lpszFileName)
{
    if (!lpszFileName || !*lpszFileName)
        return nullptr;
    CDocTemplate* best = nullptr;
    CDocTemplate::Confidence bestConfidence = CDocTemplate::noAttempt;
    CDocument* open = nullptr;
    POSITION pos = GetFirstDocTemplatePosition();
    while (pos) {
        CDocTemplate* t = GetNextDocTemplate(pos);
        CDocument* match = nullptr;
        CDocTemplate::Confidence c = t->MatchDocType(lpszFileName, match);
        // Relies on the enum values rising with confidence. The strict comparison keeps the
        // earliest template on a tie, so registration order decides between two foreign matches,
        // while a later native match or open document still wins.
        if (c > bestConfidence) {
            bestConfidence = c;
            best = t;
            open = match;
        }
    }
    if (bestConfidence == CDocTemplate::yesAlreadyOpen && open) {
        // A file that is already open is not loaded again; the frame of its first view is brought
        // forward instead. A document without views is just returned.
        POSITION v = open->GetFirstViewPosition();
        if (v) {
            if (CFrameWnd* frame = open->GetNextView(v)->GetParentFrame())
                frame->ActivateFrame();
        }
        return open;
    }
    return best ? best->OpenDocumentFile(lpszFileName) : nullptr;
}

BOOL CDocManager::SaveAllModified()
{
    POSITION pos = GetFirstDocTemplatePosition();
    while (pos) {
        if (!GetNextDocTemplate(pos)->SaveAllModified())
            return FALSE;
    }
    return TRUE;
}

void CDocManager::CloseAllDocuments(BOOL bEndSession)
{
    POSITION pos = GetFirstDocTemplatePosition();
    while (pos)
        GetNextDocTemplate(pos)->CloseAllDocuments(bEndSession);
}

void CDocManager::OnFileNew()
{
    // A null path tells the template to start a new document instead of loading one.
    POSITION pos = GetFirstDocTemplatePosition();
    if (!pos) {
        TRACE("CDocManager::OnFileNew: no document template\n");
        return;
    }
    // With several templates the framework asks which one; here the first is taken.
    GetNextDocTemplate(pos)->OpenDocumentFile(nullptr);
}

// --- The application's side ---

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate)
{
    // The manager is created with the first template, so the other CWinApp methods here have to
    // cope with there being none.
    if (!m_pDocManager)
        m_pDocManager = new CDocManager;
    m_pDocManager->AddDocTemplate(pTemplate);
}

POSITION CWinApp::GetFirstDocTemplatePosition() const
{
    return m_pDocManager ? m_pDocManager->GetFirstDocTemplatePosition() : nullptr;
}

CDocTemplate* CWinApp::GetNextDocTemplate(POSITION& pos) const
{
    return m_pDocManager ? m_pDocManager->GetNextDocTemplate(pos) : nullptr;
}

void CWinApp::OnFileNew()
{
    if (m_pDocManager)
        m_pDocManager->OnFileNew();
}

CDocument* CWinApp::OpenDocumentFile(LPCTSTR lpszFileName)
{
    return m_pDocManager ? m_pDocManager->OpenDocumentFile(lpszFileName) : nullptr;
}

BOOL CWinApp::SaveAllModified()
{
    // Without a manager there is nothing to save, so the answer is TRUE and doesn't hold up the
    // caller.
    return m_pDocManager ? m_pDocManager->SaveAllModified() : TRUE;
}

void CWinApp::CloseAllDocuments(BOOL bEndSession)
{
    if (m_pDocManager)
        m_pDocManager->CloseAllDocuments(bEndSession);
}
