// The document library's scriptable objects on their owners, the script path rules, and the
// registration of the document objects' classes.

#include "DocumentObjects.h"
#include "DocUpperHooks.h"

#include "IdsDoc.h"
#include "IdsDocTemplate.h"
#include "LumwiseDoc.h"
#include "VkDataDocument.h"
#include "VkDataDocuments.h"
#include "VkDataInfo.h"
#include "VkSpots.h"
#include "VkViews.h"

#include "com/register.h"
#include "mfc/CWinApp.h"
#include "win32/hookowners.h"

#include <strings.h>

#include <utility>

namespace lw
{

// Ties the scriptable objects to the documents and templates that own them, and holds the script
// path rules and the class registration. Each attach function creates an object, takes one
// reference for the owner and binds the two; the matching detach function clears the owner's
// pointer, unbinds the object and releases that reference. A static initializer at the end
// installs these functions as hooks, through which the rest of the library reaches them. The
// module state object swaps the resource handle for the length of a scope.
CLumcoreModuleState::CLumcoreModuleState() : m_old(AfxGetResourceHandle())
{
    AfxSetResourceHandle(LumcoreModule());
}

// Puts back the handle found at construction, so nested states must end in reverse order, as
// scoped objects do.
CLumcoreModuleState::~CLumcoreModuleState()
{
    AfxSetResourceHandle(static_cast<HINSTANCE>(m_old));
}

// A second call changes nothing once the DataDocument object exists. If that object can't be made,
// the views and spots objects are not tried either.
void AttachDocumentObject(CLumwiseDoc* doc)
{
    if (!doc || doc->m_pDataDocument)
        return;
    CVkDataDocumentObject* object = CVkDataDocumentObject::CreateInstance();
    if (!object)
        return;
    // This reference is the document's own and is given back in DetachDocumentObject.
    object->AddRef();
    object->Attach(doc);
    // The pointer is stored by way of IDataDocument. Code that gets the object back must cast
    // through the same interface, since another base may lie at a different address.
    doc->m_pDataDocument = static_cast<IDataDocument*>(object);
    // Views and spots are made independently: a failure of one leaves its pointer null and does
    // not stop the other.
    if (!doc->m_pViewsObject) {
        if (CVkViewsObject* views = CVkViewsObject::CreateInstance()) {
            views->AddRef();
            views->Attach(doc);
            doc->m_pViewsObject = static_cast<IViews*>(views);
        }
    }
    if (!doc->m_pSpotsObject) {
        if (CVkSpotsObject* spots = CVkSpotsObject::CreateInstance()) {
            spots->AddRef();
            spots->Attach(doc);
            doc->m_pSpotsObject = static_cast<ISpots*>(spots);
        }
    }
}

void DetachDocumentObject(CLumwiseDoc* doc)
{
    if (!doc)
        return;
    // The member is cleared before the object is called, so code reached from Attach or Release no
    // longer finds it on the document.
    if (IUnknown* spots = std::exchange(doc->m_pSpotsObject, nullptr)) {
        // Unbinding comes before the release because a script may still hold references, and the
        // object can then outlive the document.
        static_cast<CVkSpotsObject*>(static_cast<ISpots*>(spots))->Attach(nullptr);
        spots->Release();
    }
    if (IUnknown* views = std::exchange(doc->m_pViewsObject, nullptr)) {
        static_cast<CVkViewsObject*>(static_cast<IViews*>(views))->Attach(nullptr);
        views->Release();
    }
    // Tested only here, so that spots and views are released even when there is no DataDocument
    // object.
    if (!doc->m_pDataDocument)
        return;
    IUnknown* unknown = doc->m_pDataDocument;
    doc->m_pDataDocument = nullptr;
    auto* object = static_cast<CVkDataDocumentObject*>(static_cast<IDataDocument*>(unknown));
    object->Attach(nullptr);
    unknown->Release();
}

void FireDocumentClose(CLumwiseDoc* doc)
{
    if (!doc || !doc->m_pDataDocument)
        return;
    auto* object = static_cast<CVkDataDocumentObject*>(static_cast<IDataDocument*>(doc->m_pDataDocument));
    // Holds the object through the event: a sink may drop other references, or cause the document
    // to drop its own, while Fire_OnClose is still running.
    CComPtr<IUnknown> keep(doc->m_pDataDocument);
    object->Fire_OnClose();
}

// Follows the pattern of AttachDocumentObject: one object per template, with one reference held by
// the template.
void AttachTemplateObject(CIdsDocTemplate* tmpl)
{
    if (!tmpl || tmpl->m_pDispObject)
        return;
    CVkDataDocumentsObject* object = CVkDataDocumentsObject::CreateInstance();
    if (!object)
        return;
    object->AddRef();
    object->Attach(tmpl);
    tmpl->m_pDispObject = static_cast<IDataDocuments*>(object);
}

void DetachTemplateObject(CIdsDocTemplate* tmpl)
{
    if (!tmpl || !tmpl->m_pDispObject)
        return;
    IDispatch* disp = tmpl->m_pDispObject;
    // Cleared before unbinding and releasing, for the same reason as the document's pointers.
    tmpl->m_pDispObject = nullptr;
    static_cast<CVkDataDocumentsObject*>(static_cast<IDataDocuments*>(disp))->Attach(nullptr);
    disp->Release();
}

CString DocumentFilename(CLumwiseDoc* doc)
{
    if (!doc)
        return CString();
    return doc->m_strFilePath.IsEmpty() ? CString(doc->GetPathName()) : doc->m_strFilePath;
}

bool IsValidScriptPath(const char* path, size_t length)
{
    if (!path || length == 0)
        return false;
    // The length is given apart from the text, so an embedded NUL can occur. Functions that take C
    // strings would stop there and see a shorter path.
    for (size_t i = 0; i < length; ++i)
        if (path[i] == '\0')
            return false;
    const std::string text(path, length);
    // With this case gone the last component can't be empty. The test below then refuses ".." and
    // "data/.." but accepts "data/..x".
    if (text.back() == '/')
        return false;
    const size_t slash = text.find_last_of('/');
    const std::string last = slash == std::string::npos ? text : text.substr(slash + 1);
    return last != "." && last != "..";
}

CString NewDocumentStoragePath(const CString& path, const CString& temporaryFolder)
{
    CString result = path;
    // Any "/" keeps the path as given, relative ones included. With an empty temporary folder a
    // bare name stays bare.
    if (result.Find('/') < 0) {
        CString folder = temporaryFolder;
        if (!folder.IsEmpty() && folder.Right(1) != "/")
            folder += "/";
        result = folder + result;
    }
    const int slash = result.ReverseFind('/');
    const int dot = result.ReverseFind('.');
    // The dot must lie after the last "/", so a folder's extension does not count: "run.ids/scan"
    // has its dot at 3 and its slash at 7 and becomes "run.ids/scan.ids". The test also keeps a
    // dot of -1 from being used as an offset. "scan.tif" becomes "scan.tif.ids".
    const bool hasIds = dot > slash && strcasecmp(static_cast<LPCTSTR>(result) + dot, ".ids") == 0;
    if (!hasIds)
        result += ".ids";
    return result;
}

namespace
{

// One row per class, read by both registration and removal, so the two cover the same classes.
struct RegisteredClass {
    const CLSID* clsid;
    const char* progId;
    const char* versionIndependent;
    const char* description;
};

// The object map's classes that exist in this build, in map order.
const RegisteredClass kClasses[] = {
    {&CLSID_DataDocuments, "LumCore.DataDocuments.1", "LumCore.DataDocuments", "DataDocuments Class"},
    {&CLSID_DataDocument, "LumCore.DataDocument.1", "LumCore.DataDocument", "DataDocument Class"},
    {&CLSID_Views, "LumCore.Views.1", "LumCore.Views", "Views Class"},
    {&CLSID_View, "LumCore.View.1", "LumCore.View", "View Class"},
    {&CLSID_DataInfo, "LumCore.DataInfo.1", "LumCore.DataInfo", "DataInfo Class"},
    {&CLSID_DataAccessor, "LumCore.DataAccessor.1", "LumCore.DataAccessor", "DataAccessor Class"},
    {&CLSID_ColorSettings, "LumCore.ColorSettings.1", "LumCore.ColorSettings", "ColorSettings Class"},
    {&CLSID_Spots, "Varnok.Spots.1", "Varnok.Spots", "Spots Class"},
    {&CLSID_Spot, "Varnok.Spot.1", "Varnok.Spot", "Spot Class"},
};

} // namespace

HRESULT RegisterDocumentObjects(const char* libraryPath)
{
    for (const RegisteredClass& c : kClasses) {
        const HRESULT hr = RegisterServerClass(*c.clsid, c.progId, c.versionIndependent, c.description,
                                               libraryPath, &LIBID_VarnokDataDocuments);
        // The first failure ends the registration; the type library is recorded only after every
        // class has succeeded.
        if (FAILED(hr))
            return hr;
    }
    return RegisterTypeLibRecord(LIBID_VarnokDataDocuments, 1, 0, libraryPath,
                                 "Varnok Qz-K7 Data Documents 1.0 Type Library");
}

HRESULT UnregisterDocumentObjects()
{
    HRESULT result = S_OK;
    for (const RegisteredClass& c : kClasses) {
        const HRESULT hr = UnregisterServerClass(*c.clsid, c.progId, c.versionIndependent);
        // Removal goes on after a failure so that the remaining classes are still taken out. The
        // first error is the one kept.
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    }
    const HRESULT lib = UnregisterTypeLibRecord(LIBID_VarnokDataDocuments, 1, 0);
    // The type library's result counts only when no class failed.
    return FAILED(result) ? result : lib;
}

} // namespace lw

namespace
{

// Every image document carries its DataDocument object from here.
const bool g_docUpperHooksInstalled = [] {
    lw::DocUpperHooks hooks;
    hooks.attachDocumentObject = &lw::AttachDocumentObject;
    hooks.detachDocumentObject = &lw::DetachDocumentObject;
    hooks.fireDocumentClose = &lw::FireDocumentClose;
    lw::AddDocUpperHooks(hooks, "Lumcore/src/script/DocumentObjects.cpp");
    // The current hooks are read, changed and written back as a whole, so slots filled by others
    // are preserved.
    lw::ScriptObjectHooks script = lw::GetScriptObjectHooks();
    // Each slot is claimed separately; when a claim is refused, the slot keeps the function it
    // had.
    if (lw::ClaimHook("ScriptObjectHooks::attachTemplateObject", "Lumcore/src/script/DocumentObjects.cpp"))
        script.attachTemplateObject = &lw::AttachTemplateObject;
    if (lw::ClaimHook("ScriptObjectHooks::detachTemplateObject", "Lumcore/src/script/DocumentObjects.cpp"))
        script.detachTemplateObject = &lw::DetachTemplateObject;
    if (lw::ClaimHook("ScriptObjectHooks::registerDocumentObjects", "Lumcore/src/script/DocumentObjects.cpp"))
        script.registerDocumentObjects = &lw::RegisterDocumentObjects;
    if (lw::ClaimHook("ScriptObjectHooks::unregisterDocumentObjects",
                      "Lumcore/src/script/DocumentObjects.cpp"))
        script.unregisterDocumentObjects = &lw::UnregisterDocumentObjects;
    lw::SetScriptObjectHooks(script);
    // The value only gives the initializer something to set; the work is done by the calls above,
    // which run as a side effect of initializing the constant.
    return true;
}();

} // namespace
