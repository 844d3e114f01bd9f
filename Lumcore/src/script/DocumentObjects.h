#pragma once
// How the document library carries its scriptable objects: each image document makes, binds and
// unbinds its DataDocument object, the template its DataDocuments object; the document fires the
// DataDocument's OnClose event through here. Also the script path rules of the
// document objects.

#include "LumcoreExport.h"
#include "LwDocOwner.h"

#include "com/unknown.h"
#include "mfc/CString.h"

class CIdsDocTemplate;
class CLumwiseDoc;

namespace lw
{

// In the document's constructor: makes the DataDocument object (one reference) and binds it.
LUMCORE_API void AttachDocumentObject(CLumwiseDoc* doc);
// In the document's destructor, after Destroyed was fired: unbinds and releases it.
LUMCORE_API void DetachDocumentObject(CLumwiseDoc* doc);
// The document closes: OnClose to the DataDocument's sinks.
LUMCORE_API void FireDocumentClose(CLumwiseDoc* doc);
// The template's DataDocuments object, made in its constructor and released in its destructor.
LUMCORE_API void AttachTemplateObject(CIdsDocTemplate* tmpl);
LUMCORE_API void DetachTemplateObject(CIdsDocTemplate* tmpl);

// What DataDocument.Filename answers: the kept file name, else the path name.
LUMCORE_API CString DocumentFilename(CLumwiseDoc* doc);
// The path rules of scripts on this system: a non-empty text without NUL whose last component
// names a file ("/" separates; a path ending in "/", ".", ".." names a folder).
LUMCORE_API bool IsValidScriptPath(const char* path, size_t length);
// The storage path of a new document: a name without "/" goes into the temporary folder, and ".ids"
// is appended unless the name's extension already is ".ids" (any case).
LUMCORE_API CString NewDocumentStoragePath(const CString& path, const CString& temporaryFolder);

// The registration of the document objects' classes (HKCR\CLSID, ProgIDs, type library record).
LUMCORE_API HRESULT RegisterDocumentObjects(const char* libraryPath);
LUMCORE_API HRESULT UnregisterDocumentObjects();

} // namespace lw

namespace lw
{

// The library's resources are current while it lives (the document library's module state).
class LUMCORE_API CLumcoreModuleState
{
  public:
    CLumcoreModuleState();
    ~CLumcoreModuleState();
    CLumcoreModuleState(const CLumcoreModuleState&) = delete;
    CLumcoreModuleState& operator=(const CLumcoreModuleState&) = delete;

  private:
    void* m_old;
};

} // namespace lw
