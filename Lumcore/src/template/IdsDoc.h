#pragma once
// The library's entry: the functions and globals the main program, the device framework and the
// modules call (start-up, profile, shut-down, documents and views, settings, trace, version and
// serial-port services, registration), and the command router of the Data menu.
//
// Start and end, in this order: IdsDocCreateTemplate; IdsDocOnClosing (0) when the start-up
// completes and after each profile switch; IdsDocSetProfile when settings are saved;
// IdsDocOnClosing (1) at close-down; IdsDocTerminate last.
//
// The image views and the tools of the Data menu come from other parts of the library and attach
// through lw::LumcoreViewHooks and lw::DataMenuHooks; a call that needs a missing one reports it.
//
// THREAD-SAFETY: GUI thread, except LwTrace and IdsDocCreateDocument (record).

#include "ColorLibraries.h"
#include "IdsDocTemplate.h"
#include "LockSemaphore.h"
#include "LumcoreExport.h"
#include "LumcoreModule.h"
#include "LumwiseDoc.h"
#include "SaveFormat.h"

#include "mfc/CString.h"
#include "win32/kernel.h"
#include "win32/registry.h"
#include "win32/version.h"

class CCmdUI;
class CPropertySheet;
class CPropertyPage;
class CWnd;
class COleTemplateServer;
struct IColorSchemeLibrary;
struct IMultiChannelColorMapLibrary;
struct ISingleChannelColorMapLibrary;

namespace lw
{

// What the image views bring. A call that needs a missing one reports it
// ("LumcoreViewHooks::<member>") and does without.
struct LumcoreViewHooks {
    // The run-time classes of the image view and its MDI child frame (CLumwiseView, CChildFrame).
    // Without a frame class the template uses CMDIChildWnd.
    CRuntimeClass* viewClass = nullptr;
    CRuntimeClass* frameClass = nullptr;
    // CLumwiseView::pActive: the active image view, or null.
    CView* (*activeView)() = nullptr;
    // CLumwiseView::Init, when the template is made, and LoadViewCursors at start-up.
    void (*initViews)() = nullptr;
    void (*loadViewCursors)() = nullptr;
    // The shared view-properties sheet (CLumwiseView::m_pSheet): insert at a position, add, remove.
    void (*insertPage)(CPropertyPage* page, int position) = nullptr;
    void (*addPage)(CPropertyPage* page) = nullptr;
    void (*removePage)(CPropertyPage* page) = nullptr;
    // The Layout page (dialog, description and tool-button sizes) into the program's options sheet.
    void (*addLayoutPage)(CPropertySheet* sheet) = nullptr;
};

LUMCORE_API LumcoreViewHooks SetLumcoreViewHooks(const LumcoreViewHooks& hooks);
LUMCORE_API const LumcoreViewHooks& GetLumcoreViewHooks();
// The active image view through the hook; null (reported) without it.
LUMCORE_API CView* ActiveImageView();

// What the Data menu's tools bring besides their commands (which are entries of the command table,
// mfc/CommandTable.h): the named operations (RegisterPpOps, DeletePpOps) and the recent colours.
struct DataMenuHooks {
    void (*registerPpOps)() = nullptr;
    void (*deletePpOps)() = nullptr;
    void (*readRecentUsedColors)() = nullptr;
    void (*saveRecentUsedColors)() = nullptr;
};

LUMCORE_API DataMenuHooks SetDataMenuHooks(const DataMenuHooks& hooks);
LUMCORE_API const DataMenuHooks& GetDataMenuHooks();

// The Data menu's command handler (LwLoadMenu): with update the command's state from the command
// table (greyed without an entry or without its context; answers 1), else the command run on its
// context (1), or 0 when no entry takes it or its context is not there.
LUMCORE_API int DataMenuFunc(int id, CCmdUI* update);

// Registration of the shell file types: a desktop entry and MIME types in the user's data folder
// ($XDG_DATA_HOME, else ~/.local/share). program: the program to open the files with.
LUMCORE_API HRESULT RegisterShellFileTypes(const char* program);
LUMCORE_API HRESULT UnregisterShellFileTypes(const char* program);
// The files the registration writes (desktop entry, MIME package), for the user's data folder.
LUMCORE_API CString ShellDesktopEntryPath();
LUMCORE_API CString ShellMimePackagePath();

// The library's DllRegisterServer and DllUnregisterServer, under names of their own: the utility
// library and the colour-scheme server export the plain C names already, and in one process the
// first loaded would answer every call of that name.
LUMCORE_API HRESULT LumcoreRegisterServer();
LUMCORE_API HRESULT LumcoreUnregisterServer();

// The use-count key of this library.
inline constexpr const char* kLumcoreUseKey = "SOFTWARE\\Varnok\\Shared\\Bin\\lumcore.dll";

} // namespace lw

// --- Exported globals ---
extern LUMCORE_API int bLwFrozenViews;
extern LUMCORE_API int g_iSpotCountLimit;
extern LUMCORE_API int bLwShowInfoOnStartup;
extern LUMCORE_API int bLwSwapYZKeys;
extern LUMCORE_API int bLwDiskSwapWarning;
extern LUMCORE_API int bLwCheckCountWarning;
extern LUMCORE_API int g_bFlushEarly;
extern LUMCORE_API CView* g_pActiveView;
extern LUMCORE_API UINT g_uWmColorSystemChanged;
extern LUMCORE_API int iLwTraceLevel;
extern LUMCORE_API HANDLE hTraceSink;
extern LUMCORE_API HANDLE eMasterEnable;
extern LUMCORE_API CLockSemaphore lMasterBusy;

// --- Start and end ---
LUMCORE_API void IdsDocCreateTemplate(COleTemplateServer* server);
LUMCORE_API void IdsDocOnClosing(int closing);
LUMCORE_API void IdsDocTerminate();

// --- Documents and views ---
LUMCORE_API CIdsDocTemplate* IdsDocGetTemplate();
LUMCORE_API CLumwiseDoc* IdsDocCreateDocument(const char* name, int type, int axes, int* sizes, char** labels,
                                              void* data, long mode, int reserved, int showFrame,
                                              IColorSchemeCollection* schemes);
LUMCORE_API CLumwiseDoc* IdsDocCreateDocument(DOCCREATESTRUCT* record);
LUMCORE_API CView* IdsDocGetActiveView();
LUMCORE_API CLumwiseDoc* IdsDocGetActiveDoc();
LUMCORE_API void IdsDocAddOptionPages(CPropertySheet* sheet);

// --- Settings ---
LUMCORE_API void IdsDocGetProfile();
LUMCORE_API void IdsDocSetProfile();
LUMCORE_API void SaveWndSettings(const char* section, const char* entry, CWnd* window);
LUMCORE_API void RetrieveWndSettings(const char* section, const char* entry, CWnd* window, int show,
                                     int reserved);
LUMCORE_API CString GetRegistryString(HKEY root, const char* key, const char* value, const char* defaultText);

// --- Services ---
LUMCORE_API void LwTrace(int level, const char* file, int line, const char* format, ...);
LUMCORE_API CString GetModuleProductNameString(const char* file);
LUMCORE_API CString GetAppFilePath();
LUMCORE_API CString GetModemAddress();
LUMCORE_API void GetComPorts(CStringArray& ports, int withoutModem);
LUMCORE_API void SwapYZKeys(UINT& key);
LUMCORE_API void MakeLibFirst(HINSTANCE module);
LUMCORE_API LONG RegRemoveUserSettings(HKEY users, const char* key);
