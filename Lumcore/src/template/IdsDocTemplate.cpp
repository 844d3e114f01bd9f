// The image documents' template, its recent-file list, the creation record and automatic file names.

#include "IdsDocTemplate.h"
#include "BufferHold.h"

#include "IdsDoc.h"
#include "SaveFormat.h"
#include "ViewColors.h"
#include "VkPath.h"

#include "../../res/resource.h"
#include "Tintset/Tintset.h"
#include "com/objbase.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CView.h"
#include "mfc/CWinApp.h"
#include "mfc/winuser.h"
#include "win32/file.h"
#include "win32/hooks.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

// Creates, finds, closes and names the image documents of one template. Both CreateDocument forms
// and CreateDocumentFromDataInfo take an empty document from the base class, fill it, add a frame
// if wanted and return null on failure after deleting what they made. File names are built from a
// folder, a prefix and a counter: GetNextName proposes one, CheckName compares a typed one with
// the stored counter, and IncrementName advances the counters in the registry. The creation record
// carries shape, scales, labels and data from a caller or a reference document to CreateDocument;
// a part of an axis is chosen with SetSub after SetRef. The script hooks are expected to be set
// before a template is constructed, since the constructor calls them.
CIdsDocTemplate* pIdsTemp = nullptr;

IMPLEMENT_DYNAMIC(CLwMultiDocTemplate, CMultiDocTemplate)
IMPLEMENT_DYNAMIC(CIdsDocTemplate, CLwMultiDocTemplate)

namespace
{

// The static sits inside the function so that it is built on first use; hooks may then be set from
// another file's static initialisation, whatever the order.
lw::ScriptObjectHooks& ScriptHooks()
{
    static lw::ScriptObjectHooks hooks;
    return hooks;
}

// Pairs a hook's name with a lambda that looks at the slot when it is called, not when the table
// is built, so hooks filled in later are still seen.
#define QZ_EXPECT_SCRIPT(member)                                                                             \
    {                                                                                                        \
        "ScriptObjectHooks::" #member, [] { return ScriptHooks().member != nullptr; }                        \
    }

// The scripts' code fills them when the library loads.
const lw::ExpectedHook g_expectedHooks[] = {
    QZ_EXPECT_SCRIPT(attachTemplateObject),
    QZ_EXPECT_SCRIPT(detachTemplateObject),
    QZ_EXPECT_SCRIPT(registerDocumentObjects),
    QZ_EXPECT_SCRIPT(unregisterDocumentObjects),
};

#undef QZ_EXPECT_SCRIPT

constexpr UINT kFailedToCreateDoc = 0xF104;

void FailedToCreate()
{
    AfxMessageBox("Failed to create empty document.", MB_ICONEXCLAMATION);
}

// Makes the library's resources current while it lives.
struct LumcoreResources {
    // The member initialiser runs before the constructor's body, so it holds the handle that was
    // current before the switch. Nested guards therefore unwind correctly, innermost first.
    HINSTANCE old = AfxGetResourceHandle();
    LumcoreResources() { AfxSetResourceHandle(lw::LumcoreModule()); }
    ~LumcoreResources() { AfxSetResourceHandle(old); }
};

// The file name without folder and extension, split into the name and up to 9 trailing digits.
void SplitCountedName(const char* path, CString& folder, CString& name, CString& digits, CString& ext)
{
    // A null path counts as empty and gives four empty parts.
    const CString p(path ? path : "");
    const int base = PathGetBase(p);
    const int dot = PathGetExt(p);
    folder = p.Left(base);
    ext = p.Mid(dot);
    CString file = p.Mid(base, dot - base);
    int cut = file.GetLength();
    // Stops at nine digits because 999999999 still fits a 32-bit counter. "/img/scan0012.ids"
    // gives "/img/", "scan", "0012" and ".ids"; "scan1234567890" gives "scan1" and "234567890".
    // The cast matters because isdigit is undefined for negative char values.
    while (cut > 0 && file.GetLength() - cut < 9 && std::isdigit(static_cast<unsigned char>(file[cut - 1])))
        --cut;
    name = file.Left(cut);
    digits = file.Mid(cut);
}

// Creates a folder together with its missing parents, and returns TRUE if it exists afterwards. An
// empty path, or one that names something other than a folder, gives FALSE.
BOOL MakeFolders(const CString& folder)
{
    CString path = folder;
    PathRmvSep(path);
    if (path.IsEmpty())
        return FALSE;
    struct stat st {
    };
    if (::stat(path, &st) == 0)
        return S_ISDIR(st.st_mode) ? TRUE : FALSE;
    CString parent = path;
    PathRmvBase(parent);
    // The comparison ends the recursion once removing the last part no longer changes the path.
    // The parent's result can be ignored, since mkdir below fails if the parent is not there.
    if (!parent.IsEmpty() && parent != path)
        MakeFolders(parent);
    // EEXIST counts as success because another process may create the folder between the stat and
    // this call.
    return ::mkdir(path, 0777) == 0 || errno == EEXIST;
}

} // namespace

namespace lw
{

// Replaces the whole set, so a member left null in the new one clears that hook. The previous set
// is returned so that a caller can put it back.
ScriptObjectHooks SetScriptObjectHooks(const ScriptObjectHooks& hooks)
{
    ScriptObjectHooks old = ScriptHooks();
    ScriptHooks() = hooks;
    return old;
}

// Gives a reference to the live set, so a later SetScriptObjectHooks shows through it.
const ScriptObjectHooks& GetScriptObjectHooks()
{
    return ScriptHooks();
}

} // namespace lw

// --- CLwMultiDocTemplate ---

CLwMultiDocTemplate::CLwMultiDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass,
                                         CRuntimeClass* pFrameClass, CRuntimeClass* pViewClass)
    : CMultiDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass)
{
}

CLwMultiDocTemplate::~CLwMultiDocTemplate() = default;

// Prefers the folder of the first recent file and falls back to m_strDefaultFolder, which SetMRU
// fills.
CString CLwMultiDocTemplate::GetDefaultFolder()
{
    if (CLwRecentFileList* list = GetRecentFileList(); list && list->GetCount() > 0) {
        const CString recent = (*list)[0];
        const int slash = recent.ReverseFind('/');
        // A slash at position 0 does not count, so a file directly under the root falls back to
        // the default folder. "/img/a.ids" gives "/img", without a closing slash.
        if (recent.GetLength() > 1 && slash > 0)
            return recent.Left(slash);
    }
    return m_strDefaultFolder;
}

// --- CIdsDocTemplate ---

CIdsDocTemplate::CIdsDocTemplate(COleTemplateServer* server, UINT resourceId)
    : CIdsDocTemplate(server, resourceId, lw::GetLumcoreViewHooks().frameClass,
                      lw::GetLumcoreViewHooks().viewClass)
{
}

// The server argument is not used. A null frame class is replaced by the plain MDI child frame,
// while a null view class is passed on to the base as it is.
CIdsDocTemplate::CIdsDocTemplate(COleTemplateServer*, UINT resourceId, CRuntimeClass* frameClass,
                                 CRuntimeClass* viewClass)
    : CLwMultiDocTemplate(resourceId, RUNTIME_CLASS(CLumwiseDoc),
                          frameClass ? frameClass : RUNTIME_CLASS(CMDIChildWnd), viewClass),
      m_nIndexDigits(8), m_nFilterIndex(0), m_nGlobalCount(0), m_nTemplateCount(0),
      m_pRecentFileList(nullptr), m_pDispObject(nullptr)
{
    // The hooks are reported here, after the base is built; a missing one does not stop the
    // construction.
    if (!frameClass)
        lw::ReportMissingHook("LumcoreViewHooks::frameClass");
    if (!viewClass)
        lw::ReportMissingHook("LumcoreViewHooks::viewClass");
    Construct();
}

// Shared tail of the constructors. The order counts: the strings are loaded before the template is
// registered with the application, and m_pRecentFileList is still null while the two hooks run.
void CIdsDocTemplate::Construct()
{
    // The document strings and the shared menu are this library's.
    if (m_strDocStrings.IsEmpty()) {
        // LoadTemplate reads from the current resource handle, so the switch must come first. The
        // guard ends with this block and the later steps run with the caller's handle again.
        LumcoreResources resources;
        m_strDocStrings.Empty();
        LoadTemplate();
    }
    // An empty name template returns at once and leaves the eight digits set by the constructor.
    SetTemplate(m_strNameTemplate);
    // With several templates the one constructed last is the current one, here and for the save
    // naming.
    pIdsTemp = this;
    lw::SetSaveNaming(this);
    if (CWinApp* app = AfxGetApp())
        app->AddDocTemplate(this);
    // The OLE template server has no counterpart here: nothing embeds image documents.
    if (auto f = lw::CheckedHook(lw::GetLumcoreViewHooks().initViews, "LumcoreViewHooks::initViews"))
        f();
    if (auto attach = lw::CheckedHook(lw::GetScriptObjectHooks().attachTemplateObject,
                                      "ScriptObjectHooks::attachTemplateObject"))
        attach(this);
    m_pRecentFileList = new CLwRecentFileList("Recent File List", IDR_RECENT_FILES, lw::LumcoreModule());
    // The first entry sets the folder and the filter of the next name. With an empty list
    // m_strFolder is not set here, and GetNextName fills it on first use.
    if (m_pRecentFileList->GetCount() > 0)
        SetMRU((*m_pRecentFileList)[0]);
    m_strSettingPath.Empty();
    m_nSettingFilterIdx = -1;
}

CIdsDocTemplate::~CIdsDocTemplate()
{
    delete m_pRecentFileList;
    // Cleared before the detach hook runs, so that code reached from the hook finds null and not a
    // deleted list.
    m_pRecentFileList = nullptr;
    if (auto detach = lw::CheckedHook(lw::GetScriptObjectHooks().detachTemplateObject,
                                      "ScriptObjectHooks::detachTemplateObject"))
        detach(this);
    // A template constructed later may have taken over these two globals, so they are cleared only
    // if they still point here.
    if (pIdsTemp == this)
        pIdsTemp = nullptr;
    if (lw::SaveNaming() == this)
        lw::SetSaveNaming(nullptr);
}

BOOL CIdsDocTemplate::GetDocString(CString& rString, DocStringIndex index) const
{
    // The save formats answer first, which lets them supply strings such as the file filter; what
    // they do not answer comes from the template's resource string.
    if (sfList.GetDocString(rString, index))
        return TRUE;
    return CLwMultiDocTemplate::GetDocString(rString, index);
}

// Returns the text to show for a file that cannot be read, or null if there is nothing to say. The
// extension is compared without regard to case.
const char* CIdsDocTemplate::UnreadableFormatMessage(LPCTSTR path)
{
    const CString name(path ? path : "");
    const int dot = PathGetExt(name);
    if (dot < name.GetLength() && strcasecmp(name.Mid(dot), ".xls") == 0)
        return "Reading of the xls format is not supported !";
    return nullptr;
}

// Rates how well a file fits this template: an open document wins, then an extension from the
// filter list. A path without an extension gives noAttempt.
CDocTemplate::Confidence CIdsDocTemplate::MatchDocType(LPCTSTR lpszPathName, CDocument*& rpDocMatch)
{
    try {
        const Confidence framework = CDocTemplate::MatchDocType(lpszPathName, rpDocMatch);
        if (framework == yesAlreadyOpen)
            return framework;
        const CString path(lpszPathName ? lpszPathName : "");
        const int dot = PathGetExt(path);
        if (dot >= path.GetLength())
            return noAttempt;
        const CString ext = path.Mid(dot);
        CString patterns;
        GetDocString(patterns, filterExt);
        int start = 0;
        // Walks a list such as "*.tif;*.ids". The last pattern has no semicolon after it, so its
        // end is the end of the string.
        while (start < patterns.GetLength()) {
            int end = patterns.Find(';', start);
            if (end < 0)
                end = patterns.GetLength();
            const CString pattern = patterns.Mid(start, end - start);
            const int pdot = pattern.Find('.');
            if (pdot >= 0) {
                const CString p = pattern.Mid(pdot);
                // Compares only as many characters as the pattern has, ignoring case: "*.tif"
                // becomes ".tif" and also accepts ".tiff", while a pattern ".tiff" does not accept
                // ".tif".
                if (ext.GetLength() >= p.GetLength() &&
                    strncasecmp(ext, p, static_cast<size_t>(p.GetLength())) == 0)
                    return yesAttemptNative;
            }
            start = end + 1;
        }
        if (const char* unreadable = UnreadableFormatMessage(path)) {
            // The user is told the reason here, and the file still counts as claimed by this
            // template.
            AfxMessageBox(unreadable, MB_ICONEXCLAMATION);
            return yesAttemptNative;
        }
    }
    LUMDOC_CATCH_BOX("IdsDocTemplate")
    return noAttempt;
}

CFrameWnd* CIdsDocTemplate::CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther)
{
    // The frame's menu and other resources belong to the library, so its handle must be current
    // while the base class loads them.
    LumcoreResources resources;
    return CLwMultiDocTemplate::CreateNewFrame(pDoc, pOther);
}

// Asks about unsaved changes, but only for documents with at least one visible view; hidden ones
// are passed over silently.
BOOL CIdsDocTemplate::SaveAllModified()
{
    try {
        POSITION pos = GetFirstDocPosition();
        while (pos) {
            CDocument* doc = CLwMultiDocTemplate::GetNextDoc(pos);
            bool visible = false;
            for (POSITION v = doc->GetFirstViewPosition(); v && !visible;) {
                CView* view = doc->GetNextView(v);
                // The window handle is tested first because a view object can exist without a
                // window.
                visible = view->m_hWnd && view->IsWindowVisible();
            }
            // The order of the tests matters: SaveModified still runs while m_bClosing is set, but
            // a refusal then no longer stops the loop.
            if (visible && !doc->SaveModified() && !m_bClosing)
                return FALSE;
        }
    }
    LUMDOC_CATCH_BOX("IdsDocTemplate")
    return TRUE;
}

// Closes the documents that agree to it and leaves the rest open. It walks by index, not by
// POSITION, because closing takes the document out of the list and would leave a stored position
// stale.
void CIdsDocTemplate::CloseAllDocuments(BOOL)
{
    try {
        UINT index = 0;
        CLumwiseDoc* last = nullptr;
        while (CLumwiseDoc* doc = GetDoc(index)) {
            // With A, B and C in the list, closing A moves B to index 0, so the index stays. If A
            // is found there again, it survived OnCloseDocument and the index moves on. The
            // pointer is only compared, since the document behind it may be gone.
            if (doc == last) {
                // Still there: it was not closed.
                ++index;
                last = nullptr;
                continue;
            }
            last = doc;
            // A document that does not delete itself is held by someone else, so it is skipped
            // without asking its frames.
            bool canClose = doc->m_bAutoDelete != FALSE;
            if (canClose) {
                for (POSITION v = doc->GetFirstViewPosition(); v && canClose;) {
                    CView* view = doc->GetNextView(v);
                    // Each view's frame is asked in turn, and the first refusal ends the
                    // questions.
                    if (CFrameWnd* frame = view->GetParentFrame())
                        canClose = doc->CanCloseFrame(frame) != FALSE;
                }
            }
            if (canClose)
                doc->OnCloseDocument(false);
            else {
                // The refused document keeps its place in the list, so the index must step past it
                // or the loop would not end.
                ++index;
                last = nullptr;
            }
        }
    }
    LUMDOC_CATCH_BOX("IdsDocTemplate")
}

// Appends a number until no document has the title: with "scan" and "scan 1" open the result is
// "scan 2". A free name is returned unchanged.
CString CIdsDocTemplate::UniqueTitle(const char* name)
{
    CString title(name);
    for (int n = 1; FindDoc(title); ++n)
        title.Format("%s %d", name, n);
    return title;
}

// Creates the frame and its view without giving up the document. On null the document still
// exists, and the caller must delete it.
CFrameWnd* CIdsDocTemplate::MakeFrame(CLumwiseDoc* doc)
{
    const BOOL autoDelete = doc->m_bAutoDelete;
    // If the view fails to come up, the framework destroys the half-made frame, and a
    // self-deleting document would go with its last view. Switching this off avoids a second
    // delete in the caller. The old value is put back on success and failure alike.
    doc->m_bAutoDelete = FALSE;
    CFrameWnd* frame = CreateNewFrame(doc, nullptr);
    doc->m_bAutoDelete = autoDelete;
    if (!frame) {
        FailedToCreate();
        return nullptr;
    }
    return frame;
}

// Creates a document from separate arguments. The unnamed int is ignored. With showFrame 0 the
// document is returned without a view.
CLumwiseDoc* CIdsDocTemplate::CreateDocument(const char* name, int type, int axes, int* sizes, char** labels,
                                             void* data, long mode, int, int showFrame,
                                             IColorSchemeCollection* schemes, int allowedLineModes)
{
    try {
        LumcoreResources resources;
        auto* doc = dynamic_cast<CLumwiseDoc*>(CreateNewDocument());
        if (!doc) {
            FailedToCreate();
            return nullptr;
        }
        doc->put_ColorSchemes(schemes);
        if (name && *name) {
            // Taken out of the list during the search so that UniqueTitle compares the name with
            // the other documents only, then added again before the title is set.
            RemoveDocument(doc);
            const CString title = UniqueTitle(name);
            AddDocument(doc);
            doc->SetTitle(title);
        } else {
            SetDefaultTitle(doc);
            // Counted only for default titles, so named documents do not use up a number.
            ++m_nUntitledCount;
        }
        // The fifth argument is true when the caller hands in no data. On failure the document is
        // deleted here, and its destructor also takes it out of the template's list.
        if (!doc->Resize(type, axes, sizes, labels, data == nullptr, data, mode)) {
            delete doc;
            return nullptr;
        }
        for (int a = 0; a < 6; ++a) {
            doc->m_dOrigin[a] = 0.0;
            // Without given extents an axis is as long as its number of elements: 256 elements
            // give 256.0. Axis 0 is then set to 1.0 whatever its size.
            doc->m_dScale[a] = doc->m_aSize[a];
            doc->m_strUnit[a] = lw::DefaultAxisUnit(a);
        }
        doc->m_dScale[0] = 1.0;
        doc->m_nAllowedLineModes = allowedLineModes;
        if (!showFrame)
            return doc;
        CFrameWnd* frame = MakeFrame(doc);
        if (!frame) {
            delete doc;
            return nullptr;
        }
        InitialUpdateFrame(frame, doc, TRUE);
        return doc;
    }
    LUMDOC_CATCH_BOX("IdsDocTemplate")
    return nullptr;
}

// Creates a document from a record. Unlike the form with separate arguments it takes the title as
// it stands, without making it unique.
CLumwiseDoc* CIdsDocTemplate::CreateDocument(s_DOCCREATESTRUCT* record)
{
    if (!record)
        return nullptr;
    try {
        LumcoreResources resources;
        auto* doc = dynamic_cast<CLumwiseDoc*>(CreateNewDocument());
        if (!doc) {
            FailedToCreate();
            return nullptr;
        }
        doc->put_ColorSchemes(record->colorSchemes);
        doc->SetTitle(record->name);
        void* data = record->data;
        // In this mode the record's data field holds a document, not image data. That document
        // becomes the buffer owner, and Resize receives the address of offsets[1] inside the
        // record, so the record must stay alive during the call.
        if (record->mode == -7) {
            doc->m_pBufferOwner = static_cast<CLumwiseDoc*>(record->data);
            // The block of the owner: the first index of every axis from 1 on.
            data = &record->offsets[1];
        }
        char* labels[6];
        // Resize takes an array of char pointers, so a null label is replaced by an empty string.
        for (int a = 0; a < 6; ++a)
            labels[a] = const_cast<char*>(record->labels[a] ? record->labels[a] : "");
        if (!doc->Resize(record->type, record->axes, record->sizes, labels,
                         record->mode == -7 ? 0 : data == nullptr, data, record->mode)) {
            delete doc;
            return nullptr;
        }
        // Zero, the value set by Initialize, means not given and keeps what the document has after
        // Resize.
        if (record->sigSizes[0] > 0)
            doc->m_aSigSize[0] = record->sigSizes[0];
        for (int a = 0; a < 6; ++a) {
            doc->m_dOrigin[a] = record->origins[a];
            // NoExtent stands for "as long as the axis has elements": with size 256 it gives
            // 256.0, while a stated 25.6 is kept. The extent of axis 0 has no effect, as it is
            // overwritten after the loop.
            doc->m_dScale[a] =
                record->extents[a] == s_DOCCREATESTRUCT::NoExtent() ? doc->m_aSize[a] : record->extents[a];
            doc->m_strUnit[a] =
                record->units[a] && *record->units[a] ? record->units[a] : lw::DefaultAxisUnit(a);
            doc->m_aPosition[a].Copy(record->positions[a]);
            doc->m_aPositionText[a].Copy(record->positionNames[a]);
        }
        doc->m_dScale[0] = 1.0;
        if (!(record->flags & s_DOCCREATESTRUCT::kNoFrame)) {
            CFrameWnd* frame = MakeFrame(doc);
            if (!frame) {
                delete doc;
                return nullptr;
            }
            // Flags 2 or 8: the view's palette counts as set and is not copied from another view.
            if (record->flags & s_DOCCREATESTRUCT::kMarkView) {
                // The new frame may not have an active view yet, so the first view of the document
                // serves instead. A null view is harmless, because dynamic_cast then gives null.
                CView* marked = doc->m_pActiveView;
                if (!marked) {
                    POSITION pos = doc->GetFirstViewPosition();
                    marked = pos ? doc->GetNextView(pos) : nullptr;
                }
                if (auto* colors = dynamic_cast<lw::IViewColors*>(marked))
                    colors->SetColorsExplicitly();
            }
            // Must follow the marking above, since this call sends the views their initial update.
            InitialUpdateFrame(frame, doc, TRUE);
        }
        return doc;
    }
    LUMDOC_CATCH_BOX("IdsDocTemplate")
    return nullptr;
}

// Creates a document that fills itself from a data description. One frame is made for a positive
// number of views, however large, and it exists before OnNewDocument runs.
CLumwiseDoc* CIdsDocTemplate::CreateDocumentFromDataInfo(IDataInfo1* info, LONG views, const char* name)
{
    try {
        LumcoreResources resources;
        auto* doc = dynamic_cast<CLumwiseDoc*>(CreateNewDocument());
        if (!doc) {
            FailedToCreate();
            return nullptr;
        }
        // A frame only when the description asks for views; its title, else the default one.
        CFrameWnd* frame = views > 0 ? MakeFrame(doc) : nullptr;
        if (views > 0 && !frame) {
            delete doc;
            return nullptr;
        }
        SetDefaultTitle(doc);
        if (!doc->OnNewDocument(info, name)) {
            // A frame whose view goes takes a self-deleting document with it.
            const bool withView = frame && doc->GetViewCount() > 0 && doc->m_bAutoDelete;
            if (frame)
                frame->DestroyWindow();
            // Uses the value saved before DestroyWindow, because the document itself may already
            // be deleted at this point.
            if (!withView)
                delete doc;
            return nullptr;
        }
        // Counted after success, so a failed attempt does not use up a default title.
        ++m_nUntitledCount;
        if (frame)
            InitialUpdateFrame(frame, doc, TRUE);
        return doc;
    }
    LUMDOC_CATCH_BOX("IdsDocTemplate")
    return nullptr;
}

// Returns null past the end of the list, which CloseAllDocuments uses as its end condition. The
// list is searched from an end, so the cost grows with the index.
CLumwiseDoc* CIdsDocTemplate::GetDoc(UINT index)
{
    POSITION pos = m_docList.FindIndex(static_cast<INT_PTR>(index));
    return pos ? static_cast<CLumwiseDoc*>(m_docList.GetAt(pos)) : nullptr;
}

// The static cast holds because the constructor registers CLumwiseDoc as the document class of
// this template.
CLumwiseDoc* CIdsDocTemplate::GetNextDoc(POSITION& pos) const
{
    return static_cast<CLumwiseDoc*>(CLwMultiDocTemplate::GetNextDoc(pos));
}

int CIdsDocTemplate::GetDocumentCount() const
{
    return static_cast<int>(m_docList.GetCount());
}

// Compares the exact title, case included, and returns the first match or null.
CLumwiseDoc* CIdsDocTemplate::FindDoc(const CString& title)
{
    for (POSITION pos = GetFirstDocPosition(); pos;) {
        CLumwiseDoc* doc = GetNextDoc(pos);
        if (doc->GetTitle() == title)
            return doc;
    }
    return nullptr;
}

// Finds the document behind a script object. The document is returned without an added reference.
CLumwiseDoc* CIdsDocTemplate::FindDoc(IDispatch* object)
{
    if (!object)
        return nullptr;
    IUnknown* identity = nullptr;
    // COM guarantees one IUnknown address per object, while other interfaces of the same object
    // may differ. The identity is therefore what can be compared, and it is fetched once before
    // the loop.
    object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    CLumwiseDoc* found = nullptr;
    for (POSITION pos = GetFirstDocPosition(); pos && !found;) {
        CLumwiseDoc* doc = GetNextDoc(pos);
        IDispatch* disp = nullptr;
        // A document that cannot supply a script object is passed over and does not end the
        // search.
        if (FAILED(doc->GetDispObject(&disp)) || !disp)
            continue;
        if (disp == object)
            found = doc;
        else if (identity) {
            IUnknown* other = nullptr;
            disp->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&other));
            if (other == identity)
                found = doc;
            if (other)
                other->Release();
        }
        // Gives back the reference obtained from GetDispObject, whether or not the document
        // matched.
        disp->Release();
    }
    if (identity)
        identity->Release();
    return found;
}

HRESULT CIdsDocTemplate::get_DispObject(IDispatch** out)
{
    if (!out || !m_pDispObject) {
        ::MessageBoxA(nullptr, "Error code : WINAPI IdsDocpValTemplate", "Error", MB_OK | MB_ICONEXCLAMATION);
        return E_UNEXPECTED;
    }
    *out = m_pDispObject;
    // The caller receives a reference of its own and must release it. On failure *out is left
    // untouched.
    m_pDispObject->AddRef();
    return S_OK;
}

// --- File naming ---

void CIdsDocTemplate::SetTemplate(const CString& nameTemplate)
{
    // An empty template leaves the current prefix and digit count in force.
    if (nameTemplate.IsEmpty())
        return;
    m_strNameTemplate = nameTemplate;
    // "scan####" gives the prefix "scan" and four digits. Text after the first # does not enter
    // the prefix, but further # signs anywhere in it are counted.
    const int hash = nameTemplate.Find('#');
    if (hash >= 0) {
        m_strNamePrefix = nameTemplate.Left(hash);
        m_nIndexDigits = 0;
        for (int i = 0; i < nameTemplate.GetLength(); ++i)
            m_nIndexDigits += nameTemplate[i] == '#';
    } else {
        m_strNamePrefix = nameTemplate;
        // Without # the prefix and number together aim at eight characters: "scan" leaves four
        // digits, and a template of eight or more characters still gets one.
        m_nIndexDigits = std::max(1, 8 - nameTemplate.GetLength());
    }
}

// Opens the user's counter key, creating it if needed. On TRUE the caller must close the key; on
// FALSE there is nothing to close.
int CIdsDocTemplate::GetCountKey(HKEY& key)
{
    CString path;
    path.Format("Software\\Brenlow\\%s\\Templates", static_cast<LPCTSTR>(LwGetAppTitle()));
    key = nullptr;
    return ::RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                             &key, nullptr) == ERROR_SUCCESS
               ? TRUE
               : FALSE;
}

namespace
{

// A missing value, one of another type or one larger than four bytes reads as 0, so a new prefix
// starts counting at 0.
DWORD ReadCount(HKEY key, const char* name)
{
    DWORD value = 0;
    DWORD size = sizeof value;
    DWORD type = 0;
    if (::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD)
        return 0;
    return value;
}

void WriteCount(HKEY key, const char* name, DWORD value)
{
    ::RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

} // namespace

// Loads both counters and, if asked, stores them one higher. The members keep the values from
// before the increment. If the key cannot be opened, nothing changes.
void CIdsDocTemplate::GetCounts(int increment, const char* path)
{
    HKEY key = nullptr;
    if (!GetCountKey(key))
        return;
    m_nGlobalCount = ReadCount(key, "global");
    m_nTemplateCount = 0;
    if (path && *path) {
        CString folder, name, digits, ext;
        SplitCountedName(path, folder, name, digits, ext);
        // A file whose name does not begin with the current prefix, ignoring case, starts a new
        // template. "/img/cell007.ids" becomes "cell###", hence the prefix "cell", three digits
        // and a count of 7.
        if (m_strNamePrefix.GetLength() > name.GetLength() ||
            strncasecmp(name, m_strNamePrefix, static_cast<size_t>(m_strNamePrefix.GetLength())) != 0) {
            CString nameTemplate = name;
            const int full = name.GetLength() + digits.GetLength();
            while (nameTemplate.GetLength() < full)
                nameTemplate += "#";
            SetTemplate(nameTemplate);
            m_nTemplateCount = static_cast<DWORD>(std::strtoul(digits, nullptr, 10));
        }
    }
    // Read after SetTemplate, because the prefix is the name of the registry value. The larger
    // number wins: 7 from the file against 3 in the registry gives 7, and an increment stores 8.
    m_nTemplateCount = std::max(m_nTemplateCount, ReadCount(key, m_strNamePrefix));
    if (increment) {
        WriteCount(key, "global", m_nGlobalCount + 1);
        WriteCount(key, m_strNamePrefix, m_nTemplateCount + 1);
    }
    ::RegCloseKey(key);
}

CString CIdsDocTemplate::GetNextName(int formatIndex)
{
    // Without a recent file the folder is not yet known: names go to the user's images folder,
    // never to wherever the program was started.
    if (m_strFolder.IsEmpty())
        SetMRU(nullptr);
    // Reads without incrementing, so repeated calls propose the same name until IncrementName is
    // called.
    GetCounts(0, nullptr);
    CSaveFormat* format = nullptr;
    if (sfList.GetCount() > 0) {
        // A negative index means the filter used last. The limit in the next step keeps an index
        // beyond the list on its last format.
        const int index = formatIndex >= 0 ? formatIndex : m_nFilterIndex;
        format = sfList.GetAt(std::min(index, sfList.GetCount() - 1));
    }
    const DWORD counter = (m_nFileFlags & kTemplateCounter) ? m_nTemplateCount : m_nGlobalCount;
    CString name;
    // The precision pads with zeros: folder "/img/", prefix "scan", four digits and counter 12
    // give "/img/scan0012.ids". A counter with more digits than that is written in full.
    name.Format("%s%s%.*u.%s", static_cast<LPCTSTR>(m_strFolder), static_cast<LPCTSTR>(m_strNamePrefix),
                m_nIndexDigits, counter,
                format ? static_cast<LPCTSTR>(format->GetDefaultExtension()) : "ids");
    return name;
}

void CIdsDocTemplate::AddRecentFile(const char* path)
{
    // The list names files that can be opened again: a name whose file is not there stays out.
    struct stat st;
    if (m_pRecentFileList && path && ::stat(path, &st) == 0)
        m_pRecentFileList->Add(path);
}

// Moves the counters past a name in use and makes its folder the one for the next proposal. A path
// without a slash keeps the current folder.
void CIdsDocTemplate::IncrementName(const char* path)
{
    GetCounts(1, path);
    const CString p(path ? path : "");
    const int slash = p.ReverseFind('/');
    if (slash >= 0)
        m_strFolder = p.Left(slash + 1);
}

// Lists the known prefixes, one per line. They are the value names in the counter key, apart from
// "global", which is the counter shared by all prefixes.
CString CIdsDocTemplate::GetAllTemplates()
{
    CString all;
    HKEY key = nullptr;
    if (!GetCountKey(key))
        return all;
    for (DWORD i = 0;; ++i) {
        char name[256];
        // Reset on each round because the call overwrites it with the length of the name found.
        DWORD length = sizeof name;
        if (::RegEnumValueA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        if (std::strcmp(name, "global") != 0) {
            all += name;
            all += "\n";
        }
    }
    ::RegCloseKey(key);
    return all;
}

// Takes the folder and the save format for the next names from a path. A null path or one without
// a folder selects the pictures folder, which is created if missing.
void CIdsDocTemplate::SetMRU(const char* path)
{
    const CString p(path ? path : "");
    const int slash = p.ReverseFind('/');
    if (slash >= 0) {
        m_strFolder = p.Left(slash + 1);
    } else {
        // The user's pictures folder, as the desktop names it.
        const CString folder = lw::UserFolder("PICTURES", "Pictures").c_str();
        MakeFolders(folder);
        m_strDefaultFolder = folder;
        // GetNextName joins folder and prefix without a separator, so m_strFolder must end in a
        // slash, while m_strDefaultFolder is kept without one.
        m_strFolder = folder + "/";
    }
    if (PathGetExt(p) < p.GetLength()) {
        int index = -1;
        // An extension that no format knows leaves the current filter index as it was.
        if (CSaveFormat* format = sfList.FindFilter(p, &index))
            m_nFilterIndex = sfList.GetIndex(format);
    }
}

// Interactive form: with quiet false the answer comes from the message box, and what is reported
// through askAgain is dropped.
int CIdsDocTemplate::CheckName(char* path, int bufferSize)
{
    bool askAgain = true;
    return CheckName(path, bufferSize, &askAgain, false);
}

// Returns 0 if the save should stop, and 1 to go on with the name in path, which may have been
// changed. On return *askAgain is false after a change and true if a name below the counter was
// kept.
int CIdsDocTemplate::CheckName(char* path, int bufferSize, bool* askAgain, bool quiet)
{
    if (!path)
        return 0;
    try {
        CString folder, name, digits, ext;
        SplitCountedName(path, folder, name, digits, ext);
        if (digits.IsEmpty())
            return 1;
        HKEY key = nullptr;
        if (!GetCountKey(key))
            return 1;
        const DWORD counter = ReadCount(key, name);
        ::RegCloseKey(key);
        const DWORD number = static_cast<DWORD>(std::strtoul(digits, nullptr, 10));
        // The counter is one past the highest number recorded, so a number equal to it is still
        // free. With a counter of 13, "scan0013" passes and "scan0012" leads to the question.
        if (number >= counter)
            return 1;
        bool yes = false;
        if (quiet) {
            // In quiet mode the incoming value of askAgain is the answer: true changes the number
            // without a message, false or null keeps the name.
            yes = askAgain && *askAgain;
        } else if (bLwCheckCountWarning) {
            CString text;
            text.Format("Warning: a file with the name %s and count %d was saved earlier.\nThis may cause "
                        "confusion.\nChange the count to %d ?",
                        static_cast<LPCTSTR>(name), static_cast<int>(number), static_cast<int>(counter));
            int showAgain = bLwCheckCountWarning;
            const int answer = lw::MsgAgain(text, "File Count Warning", 15, &showAgain);
            // The user's choice about further warnings is stored before the answer is examined, so
            // it is kept even after Cancel.
            if (showAgain != bLwCheckCountWarning) {
                bLwCheckCountWarning = showAgain;
                if (CWinApp* app = AfxGetApp())
                    app->WriteProfileInt("Disk", "bLwCheckCountWarning", bLwCheckCountWarning);
            }
            if (answer == IDCANCEL)
                return 0;
            yes = answer == IDYES;
        }
        // Also reached without a question when the warning is switched off; the name then stays as
        // typed.
        if (!yes) {
            if (askAgain)
                *askAgain = true;
            return 1;
        }
        CString changed;
        changed.Format("%s%s%d%s", static_cast<LPCTSTR>(folder), static_cast<LPCTSTR>(name),
                       static_cast<int>(counter), static_cast<LPCTSTR>(ext));
        // Equality is too long as well, because the terminating zero needs a place: a buffer of
        // 260 holds 259 characters. The path is left unchanged in that case.
        if (changed.GetLength() >= bufferSize) {
            AfxMessageBox("file name too long !", MB_ICONEXCLAMATION);
            return 0;
        }
        std::memcpy(path, static_cast<LPCTSTR>(changed), static_cast<size_t>(changed.GetLength()) + 1);
        if (askAgain)
            *askAgain = false;
        return 1;
    }
    LUMDOC_CATCH_BOX("IdsDocTemplate")
    return 0;
}

// --- s_DOCCREATESTRUCT ---

double s_DOCCREATESTRUCT::NoExtent()
{
    // A marker that CreateDocument compares for equality; it must be stored unchanged and not used
    // in arithmetic.
    return DBL_MAX;
}

// Starts from a default shape of 8 x 1 x 256 x 256 with the remaining sizes 1. Initialize must
// come first, as it would reset these values.
s_DOCCREATESTRUCT::s_DOCCREATESTRUCT(const char* text)
{
    Initialize();
    type = 2;
    axes = 4;
    const int shape[4] = {8, 1, 256, 256};
    for (int a = 0; a < 7; ++a)
        sizes[a] = sigSizes[a] = a < 4 ? shape[a] : 1;
    SetName(text);
}

// Takes its shape from the reference document. With a null reference the sizes stay 0, as
// Initialize left them.
s_DOCCREATESTRUCT::s_DOCCREATESTRUCT(CLumwiseDoc* ref, const char* text)
{
    Initialize();
    SetRef(ref, 0);
    SetName(text);
}

void s_DOCCREATESTRUCT::SetName(const char* text)
{
    std::memset(name, 0, sizeof name);
    // Copies at most one character less than the buffer holds; the cleared last byte ends the
    // text, and a longer name is cut.
    if (text)
        std::strncpy(name, text, sizeof name - 1);
}

void s_DOCCREATESTRUCT::Initialize()
{
    std::memset(name, 0, sizeof name);
    type = 0;
    axes = 0;
    for (int a = 0; a < 7; ++a)
        sizes[a] = sigSizes[a] = 0;
    for (int a = 0; a < 6; ++a) {
        origins[a] = 0.0;
        // Not 0, so that CreateDocument can tell an extent not given from a stated one.
        extents[a] = NoExtent();
        labels[a] = "";
        units[a] = "";
        offsets[a] = 0;
        positions[a].RemoveAll();
        positionNames[a].RemoveAll();
    }
    data = nullptr;
    mode = 0;
    flags = 0;
    reference = nullptr;
    colorSchemes = nullptr;
}

// Fills the record from an existing document. A null reference is stored too, which makes a later
// SetSub do nothing. With within set, a document that shares another's buffer is described by its
// place in that owner.
void s_DOCCREATESTRUCT::SetRef(CLumwiseDoc* ref, int within)
{
    reference = ref;
    if (!ref)
        return;
    lw::CBufferHold hold(ref);
    type = ref->m_nDataType;
    axes = ref->m_nDims;
    for (int a = 0; a < 6; ++a) {
        sizes[a] = ref->m_aSize[a];
        sigSizes[a] = ref->m_aSigSize[a];
        origins[a] = ref->m_dOrigin[a];
        extents[a] = ref->m_dScale[a];
        // Copies, so the record stays valid when the reference changes or goes.
        labelTexts[a] = static_cast<LPCTSTR>(ref->m_strLabel[a]);
        unitTexts[a] = static_cast<LPCTSTR>(ref->m_strUnit[a]);
        // The pointers lead into this record's own text copies, so they are good only as long as
        // the record and those copies are.
        labels[a] = labelTexts[a];
        units[a] = unitTexts[a];
        positions[a].Copy(ref->m_aPosition[a]);
        positionNames[a].Copy(ref->m_aPositionText[a]);
    }
    data = ref->m_pExternalData;
    mode = ref->m_nExternalTag;
    // Offsets are read from the layout, and the reference moves on to the owner, so SetSub
    // afterwards counts in the owner's axes. If the layout cannot be had, the offsets stay as they
    // were.
    if (within && ref->m_pBufferOwner && ref->m_pDataHolder) {
        SDataLayout* layout = nullptr;
        if (SUCCEEDED(ref->m_pDataHolder->GetLayout(&layout)) && layout) {
            for (int a = 1; a < 6; ++a)
                offsets[a] = static_cast<int>(layout->axes[a].nFirst);
        }
        reference = ref->m_pBufferOwner;
    }
}

// Limits one axis to a range of the reference. It replaces the size and offset of that axis, so a
// second call does not add to the first. Without a reference or with an axis outside its
// dimensions nothing happens.
void s_DOCCREATESTRUCT::SetSub(int axis, double first, double count)
{
    if (!reference || axis < 0 || axis >= reference->m_nDims || axis >= 6)
        return;
    lw::CBufferHold hold(reference);
    const int size = reference->m_aSize[axis];
    // Held to the axis before the conversion: a huge value or one that is not a number never
    // reaches an int (negative and not-a-number count as 0).
    const auto within = [size](double v) {
        // Adding 0.5 before the cut rounds to the nearest whole number: 2.4 gives 2 and 2.5 gives
        // 3.
        return v > 0.0 ? static_cast<int>(std::min(v + 0.5, static_cast<double>(size))) : 0;
    };
    int f = within(first);
    int c = within(count);
    // Keeps the start on an existing element: with size 256 a start of 300 becomes 255, and the
    // count is then at most 1.
    if (f >= size)
        f = size - 1;
    // The start is kept and the count gives way: size 256, start 200 and count 100 leave 56.
    if (f + c > size)
        c = size - f;
    sizes[axis] = c;
    offsets[axis] = f;
}
