#pragma once
// The one document template of image documents (CIdsDocTemplate, reached through pIdsTemp and
// IdsDocGetTemplate): it ties CLumwiseDoc to its MDI child frame and image view, creates documents
// from arguments or a creation record (DOCCREATESTRUCT), finds open documents, answers for the
// extensions of the save formats, and keeps the automatic file names: a name template ("a########"),
// counters in the registry and the folder of the last file.
//
// THREAD-SAFETY: GUI thread only, except CreateDocument (record), which the library's callers may
// use on other threads as the system always has (the frame is then made on that thread's terms).

#include "LumcoreExport.h"
#include "LumwiseDoc.h"
#include "SaveNaming.h"
#include "SmallWindows.h"

#include "mfc/CArray.h"
#include "mfc/CDocTemplate.h"
#include "mfc/CString.h"
#include "win32/registry.h"

#include <vector>

class COleTemplateServer;
struct IColorSchemeCollection;
struct IDataInfo1;
struct IDispatch;

class LUMCORE_API CLwMultiDocTemplate : public CMultiDocTemplate
{
    DECLARE_DYNAMIC(CLwMultiDocTemplate)
  public:
    CLwMultiDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                        CRuntimeClass* pViewClass);
    ~CLwMultiDocTemplate() override;

    virtual CLwRecentFileList* GetRecentFileList() = 0;
    // The folder of the most recent file, else m_strDefaultFolder.
    virtual CString GetDefaultFolder();

    CString m_strDefaultFolder;
};

class LUMCORE_API CIdsDocTemplate : public CLwMultiDocTemplate, public CSaveNaming
{
    DECLARE_DYNAMIC(CIdsDocTemplate)
  public:
    // Frame and view classes of the image views (lw::LumcoreViewHooks); the template's resources
    // come from this library.
    CIdsDocTemplate(COleTemplateServer* server, UINT resourceId);
    CIdsDocTemplate(COleTemplateServer* server, UINT resourceId, CRuntimeClass* frameClass,
                    CRuntimeClass* viewClass);
    ~CIdsDocTemplate() override;

    // --- Data model (and CSaveNaming's) ---
    CString m_strNamePrefix;
    int m_nIndexDigits;
    int m_nFilterIndex;
    DWORD m_nGlobalCount;
    DWORD m_nTemplateCount;
    CString m_strFolder;
    CLwRecentFileList* m_pRecentFileList;
    IDispatch* m_pDispObject;

    // --- Framework overrides ---
    BOOL GetDocString(CString& rString, DocStringIndex index) const override;
    Confidence MatchDocType(LPCTSTR lpszPathName, CDocument*& rpDocMatch) override;
    // What a file of a format that is only written answers to an open ("Reading of the xls format
    // is not supported !"), else null: File Open shows it, the scripts' Open fails with it.
    static const char* UnreadableFormatMessage(LPCTSTR path);
    CFrameWnd* CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther) override;
    BOOL SaveAllModified() override;
    void CloseAllDocuments(BOOL bEndSession) override;
    CLwRecentFileList* GetRecentFileList() override { return m_pRecentFileList; }

    // --- Documents ---
    CLumwiseDoc* CreateDocument(const char* name, int type, int axes, int* sizes, char** labels, void* data,
                                long mode, int reserved, int showFrame, IColorSchemeCollection* schemes,
                                int allowedLineModes);
    CLumwiseDoc* CreateDocument(struct s_DOCCREATESTRUCT* record);
    // A document made from a script's description; a frame only when views > 0.
    CLumwiseDoc* CreateDocumentFromDataInfo(IDataInfo1* info, LONG views, const char* name);
    CLumwiseDoc* GetDoc(UINT index);
    CLumwiseDoc* GetNextDoc(POSITION& pos) const;
    int GetDocumentCount() const;
    CLumwiseDoc* FindDoc(const CString& title);
    CLumwiseDoc* FindDoc(IDispatch* object);
    HRESULT get_DispObject(IDispatch** out);

    // --- File naming ---
    void SetTemplate(const CString& nameTemplate);
    // The counter key, opened with create, read and write rights; FALSE when it cannot be opened.
    int GetCountKey(HKEY& key);
    void GetCounts(int increment, const char* path);
    int CheckName(char* path, int bufferSize);
    int CheckName(char* path, int bufferSize, bool* askAgain, bool quiet) override;
    CString GetNextName(int formatIndex) override;
    void IncrementName(const char* path) override;
    void AddRecentFile(const char* path) override;
    CString GetAllTemplates();
    void SetMRU(const char* path);

  private:
    void Construct();
    // The frame for a new document, its auto-delete off during the call; null after the prompt.
    CFrameWnd* MakeFrame(CLumwiseDoc* doc);
    // A title no open document carries: name, else "name 1", "name 2" ...
    CString UniqueTitle(const char* name);
};

// The creation record of a document (also known as s_DOCCREATESTRUCT).
typedef struct LUMCORE_API s_DOCCREATESTRUCT {
    char name[64];
    int type;
    int axes;
    int sizes[7];
    int sigSizes[7];
    double origins[6];
    double extents[6];
    const char* labels[6];
    const char* units[6];
    void* data;
    int mode;
    int flags;
    CLumwiseDoc* reference;
    int offsets[6];
    IColorSchemeCollection* colorSchemes;
    CArrayFloat positions[6];
    CStringArray positionNames[6];

    // The value of extents that gives none: the largest finite double.
    static double NoExtent();
    // Flag bits.
    static constexpr int kNoFrame = 4;
    static constexpr int kMarkView = 2 | 8;

    explicit s_DOCCREATESTRUCT(const char* name = "new");
    s_DOCCREATESTRUCT(CLumwiseDoc* reference, const char* name);
    void Initialize();
    void SetName(const char* text);
    void SetRef(CLumwiseDoc* reference, int within);
    void SetSub(int axis, double first, double count);

    // The texts SetRef copies; labels and units point into them.
    CString labelTexts[6];
    CString unitTexts[6];
} DOCCREATESTRUCT;

// The template, made by IdsDocCreateTemplate.
extern LUMCORE_API CIdsDocTemplate* pIdsTemp;

namespace lw
{

// What the scriptable objects bring to the template and to the library's registration: the
// template's DataDocuments object, made in its constructor and released in its destructor, and the
// registration of the document objects' classes. The scripts' code fills them when the library
// loads (unless set); a call that needs a missing one reports it ("ScriptObjectHooks::<member>"):
// the template then has no object, and the registration fails with E_FAIL.
struct ScriptObjectHooks {
    void (*attachTemplateObject)(CIdsDocTemplate* tmpl) = nullptr;
    void (*detachTemplateObject)(CIdsDocTemplate* tmpl) = nullptr;
    HRESULT (*registerDocumentObjects)(const char* libraryPath) = nullptr;
    HRESULT (*unregisterDocumentObjects)() = nullptr;
};

LUMCORE_API ScriptObjectHooks SetScriptObjectHooks(const ScriptObjectHooks& hooks);
LUMCORE_API const ScriptObjectHooks& GetScriptObjectHooks();

} // namespace lw
