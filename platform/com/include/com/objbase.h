#pragma once
// The COM run-time of the process: initialisation, the class table, object creation, task memory,
// GUIDs as text and ProgIDs.
//
// Every in-process server is one of our shared libraries. It enters its classes into the class table
// when it loads (lw::RegisterClassObject, usually from a static lw::AutoClassEntry) and removes them
// when it unloads. CoGetClassObject looks a class up in the table; when it is not there and the
// registry names a library for it (HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32), that library is
// loaded once and asked again (its static registrations, then its exported DllGetClassObject).

#include "com/bstr.h"
#include "com/export.h"
#include "com/unknown.h"

#include <string>

using LCID = DWORD;

// Creates objects of one class. THREAD-SAFETY: as the class's objects.
struct IClassFactory : IUnknown {
    // A new object answering iid; an outer object (aggregation) is refused with CLASS_E_NOAGGREGATION.
    STDMETHOD(CreateInstance)(IUnknown* outer, REFIID iid, void** object) = 0;
    // Counts the server's locks (lw::ServerLockCount).
    STDMETHOD(LockServer)(BOOL lock) = 0;
};
inline constexpr IID IID_IClassFactory = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
QZ_INTERFACE_ID(IClassFactory, IID_IClassFactory);

using LPCLASSFACTORY = IClassFactory*;

// Where an object may live; the class table holds in-process servers only.
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
constexpr DWORD CLSCTX_ALL =
    CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD COINIT_DISABLE_OLE1DDE = 0x4;
constexpr DWORD COINIT_SPEED_OVER_MEMORY = 0x8;

// Counted per thread: S_OK for the first call on a thread, S_FALSE for the next ones, RPC_E_CHANGED_MODE
// when the apartment kind differs from the thread's first call (the count is then unchanged).
QZCOM_API HRESULT CoInitialize(LPVOID reserved);
QZCOM_API HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
// Balances one successful CoInitialize(Ex); an extra call does nothing.
QZCOM_API void CoUninitialize();
QZCOM_API HRESULT OleInitialize(LPVOID reserved);
QZCOM_API void OleUninitialize();

// The class object of clsid asked for iid. The thread must be initialised (CO_E_NOTINITIALIZED);
// a class nowhere to be found gives REGDB_E_CLASSNOTREG, a context without an in-process kind too.
QZCOM_API HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, LPVOID serverInfo, REFIID iid,
                                   LPVOID* object);
// CoGetClassObject, then IClassFactory::CreateInstance(outer, iid); *object is null on failure.
QZCOM_API HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                                   LPVOID* object);

// Task memory: malloc-compatible blocks any library may free.
QZCOM_API LPVOID CoTaskMemAlloc(SIZE_T size);
QZCOM_API LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T size);
QZCOM_API void CoTaskMemFree(LPVOID block);

// GUIDs as text, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper-case hex digits).
// StringFromGUID2: the number of characters written with the terminator, 0 when size is too small (39).
QZCOM_API int StringFromGUID2(REFGUID guid, LPOLESTR text, int size);
// A new task-memory string the caller frees with CoTaskMemFree.
QZCOM_API HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text);
QZCOM_API HRESULT StringFromIID(REFIID iid, LPOLESTR* text);
// Parses the braced form; CO_E_CLASSSTRING for other text. CLSIDFromString also takes a ProgID.
QZCOM_API HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid);
QZCOM_API HRESULT IIDFromString(LPCOLESTR text, IID* iid);

// ProgIDs: the class table first (a class's ProgID and its version-independent ProgID), then
// HKEY_CLASSES_ROOT\<ProgID>\CLSID, following CurVer. Unknown: CO_E_CLASSSTRING.
QZCOM_API HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);
// The class's ProgID as a new task-memory string; REGDB_E_CLASSNOTREG when the class has none.
QZCOM_API HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId);

// The entry point a server library may export: its class object for clsid, else
// CLASS_E_CLASSNOTAVAILABLE.
using LPFNGETCLASSOBJECT = HRESULT (*)(REFCLSID clsid, REFIID iid, LPVOID* object);

namespace lw
{

// Enters a class into the process's class table; the table keeps one reference to the factory.
// A class already in the table gives CO_E_OBJISREG. THREAD-SAFETY: the table may be used from any thread.
QZCOM_API HRESULT RegisterClassObject(REFCLSID clsid, const char* progId, IClassFactory* factory,
                                      const char* versionIndependentProgId = nullptr);
// Removes a class and releases its factory; CO_E_OBJNOTREG when it is not in the table.
QZCOM_API HRESULT RevokeClassObject(REFCLSID clsid);
// The class's ProgID from the table; empty when the class is not there or has none.
QZCOM_API std::string ClassTableProgId(REFCLSID clsid);

// The server's lock count: IClassFactory::LockServer and objects that keep the server loaded.
QZCOM_API LONG ServerLockCount();
QZCOM_API LONG LockServer(bool lock);

// The UTF-8 text of a wide string, for ProgIDs and names.
QZCOM_API std::string NarrowText(LPCOLESTR text);

} // namespace lw
