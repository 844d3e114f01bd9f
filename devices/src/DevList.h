#pragma once
// The device list: one entry per loaded device or module plug-in, the scoped accessor CpDevList,
// the start-up of the plug-ins the running configuration names (DevicesInit), one image document
// per device input, the close check, stop and unload, the callback through which devices report,
// and the lookups by name.
//
// Plug-ins may read the list, so SDEVLIST, _SDEVENTRY and SDEVPARAM have one documented 64-bit
// layout (the offsets in the comments, checked by a test): integers 32 bits, pointers and device ids
// pointer-sized, in the order of the fields.
//
// Plug-ins are shared objects in the program's plug-in folder (DevicesGetPluginFolder) and are
// loaded by full path from that folder only: a library field naming a folder is refused, a name
// without "." gets ".so", and the Windows extension ".dll" of older configurations becomes ".so".
//
// THREAD-SAFETY: the exports run on the GUI thread; the lookups and the callback run on any thread.
// Every operation holds CpDevList::SemLock shared for its whole run (the final unload takes none);
// nothing takes it exclusively, so calls into plug-ins made under it may call back.
#include "DevProtocol.h"
#include "DevicesExport.h"
#include "LockSemaphore.h"
#include "ParamRef.h"
#include "mfc/CString.h"

#include <vector>

class CBufRefItem;
class CFrameWnd;
class CLumwiseDoc;
class COleTemplateServer;

// One parameter slot: the device's name for it (owned by the device) and its references.
struct SDEVPARAM {
    const char* pszName;   // 0
    CParamRefList refList; // 8
};

// One loaded device.
struct _SDEVENTRY {
    HINSTANCE hLib;             // 0: the plug-in library; 0 once unloaded
    UINT_PTR nDeviceId;         // 8: the id the plug-in answered at creation
    char szName[MAX_PATH];      // 16: the line's name, then the device's display name
    char szLibrary[MAX_PATH];   // 276: the library field as written
    char szIniFile[MAX_PATH];   // 536: settings file of the device
    char szSection[MAX_PATH];   // 796: its section there
    DEVPROC pfnDevProc;         // 1056
    DEVDATAPROC pfnDataProc;    // 1064: asked only when the device has inputs
    UINT nParams;               // 1072
    SDEVPARAM* pParams;         // 1080: nParams slots, or null
    UINT nInputs;               // 1088: one document each
    CBufRefItem* pDocs;         // 1096: nInputs document links, or null
    UINT nListeners;            // 1104
    DEVCALLBACK* ppfnListeners; // 1112: told of every callback of this device
};

// The process-wide list (DevicesGetList).
struct SDEVLIST {
    char szProfile[MAX_PATH];       // 0: the start-up profile in use
    char szConfiguration[MAX_PATH]; // 260: the configuration in use
    UINT nAllocated;                // 520
    UINT nDevices;                  // 524
    _SDEVENTRY* pEntries;           // 528: nAllocated entries, or null
};

// The list under its semaphore for the life of the object.
class DEVICES_API CpDevList : public CSemLock
{
  public:
    explicit CpDevList(CSemLock::eLockType type = CSemLock::eLockShared);
    // Takes a hold of its own, of the same kind.
    CpDevList(const CpDevList& other);
    ~CpDevList() override;
    CpDevList& operator=(const CpDevList&) = delete;

    SDEVLIST* operator->() const;
    operator SDEVLIST*() const;
    bool operator!() const;

    static CLockSemaphore SemLock;

  private:
    CSemLock::eLockType m_eKind;
};

namespace lw
{
// How the framework makes and shows the documents of device inputs: the program wires these to the
// image-document template. Each unset hook is reported by name; then a document is made without a
// template (a CLumwiseDoc sized with Resize), no frame is made or shown, no information shown.
struct DeviceDocHooks {
    // The input's document (IdsDocCreateDocument); null when none was made. sizes holds six entries
    // (1 beyond the device's axes).
    CLumwiseDoc* (*createDocument)(const char* name, int pixelType, int dims, int* sizes, char** labels,
                                   void* data) = nullptr;
    // The document's frame (the template's frame creation for the document, no other frame).
    CFrameWnd* (*createFrame)(CLumwiseDoc* doc) = nullptr;
    // The template's initial update of the frame, making it visible.
    void (*initialUpdateFrame)(CFrameWnd* frame, CLumwiseDoc* doc) = nullptr;
    // The document's image-information dialog, when the document library shows it at start-up.
    void (*showImageInfo)(CLumwiseDoc* doc) = nullptr;
};
DEVICES_API void SetDeviceDocHooks(const DeviceDocHooks& hooks);
DEVICES_API DeviceDocHooks GetDeviceDocHooks();

// The folder of the plug-ins, with a trailing "/": "plugins/" in the program's folder.
DEVICES_API CString DevicesGetPluginFolder();
// The file a module line's library field names in the plug-in folder; empty (with the reason in
// error) for a field that names a folder.
DEVICES_API CString DevicesPluginPath(const char* library, CString* error = nullptr);
} // namespace lw

// The result of the last start-up.
extern DEVICES_API int bDevicesInitOk;

// The main frame and the template server are not used. 1 on success; 0 after a failure, when
// everything loaded so far is unloaded again.
DEVICES_API int DevicesInit(CFrameWnd* mainFrame, const char* profilePath, COleTemplateServer* server);
// Stops every device and hands each device document's layout to its device; 1.
DEVICES_API int DevicesStop();
// 0 when a device refuses the close.
DEVICES_API int DevicesCanClose();
// What the close check writes before it asks: every device's flush of its settings and the
// layouts of its documents; nothing is asked. 1.
DEVICES_API int DevicesWriteLayouts();
// Closes the device documents and unloads every plug-in, last first; 1.
DEVICES_API int DevicesExit();
DEVICES_API SDEVLIST* DevicesGetList();
// Replaces the process-wide listen procedure (null removes it); returns the procedure given.
DEVICES_API DEVCALLBACK DevicesSetListenProc(DEVCALLBACK proc);
DEVICES_API int DevicesSendMessageToAll(UINT code, LONG_PTR wParam, LONG_PTR lParam);
DEVICES_API void DevicesPostLoadBarState();
DEVICES_API CString DevicesGetTitle(int selector);
DEVICES_API HICON DevicesGetIcon();
DEVICES_API int DevicesFind(const char* device, const char* parameter, int* deviceIndex, UINT* paramIndex);
DEVICES_API _SDEVENTRY* FindDev(SDEVLIST* list, const char* name);
DEVICES_API int FindDevParam(_SDEVENTRY* entry, const char* name);
DEVICES_API int FindDevParamName(int deviceIndex, const char* name);
DEVICES_API int ScanForClass(const char* className);
DEVICES_API CString GetDeviceName(int index);
DEVICES_API int GetDeviceCount();
// The entry and non-zero when it exists; else null and 0.
DEVICES_API int GetDeviceItem(CString name, _SDEVENTRY** item);
DEVICES_API int GetDeviceItem(int index, _SDEVENTRY** item);
