// The library's entry points: registration of its type library with the shared-library use count
// "RefCount" under HKEY_LOCAL_MACHINE\SOFTWARE\Varnok\Shared\Bin\TintsetDlg.dll, and the class-object
// entry, which serves no class (the dialog classes are in the process's class table while the
// library is loaded). Kept apart from the server's header, which declares the server's own entries.

#include "TintsetDlg/TintsetDlgExport.h"

#include "VkPath.h"

#include "com/objbase.h"
#include "com/register.h"
#include "win32/module.h"

namespace lw::tintsetdlg
{
HINSTANCE DialogModule();
const GUID& TypeLibraryId();
} // namespace lw::tintsetdlg

namespace
{

constexpr const char* kUseKey = "SOFTWARE\\Varnok\\Shared\\Bin\\TintsetDlg.dll";

} // namespace

extern "C" {

TINTSETDLG_API HRESULT DllCanUnloadNow();
TINTSETDLG_API HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);

HRESULT DllRegisterServer()
{
    char path[4096] = {};
    GetModuleFileNameA(lw::tintsetdlg::DialogModule(), path, sizeof path);
    HRESULT hr =
        lw::RegisterTypeLibRecord(lw::tintsetdlg::TypeLibraryId(), 1, 0, path, "TintsetDlg 1.0 Type Library");
    if (FAILED(hr))
        return hr;
    return lw::AddSharedLibraryUse(kUseKey);
}

HRESULT DllUnregisterServer()
{
    // The type library stays while other installations still count on it.
    const bool last = lw::RemoveSharedLibraryUse(kUseKey) || lw::SharedLibraryUseCount(kUseKey) == 0;
    if (last)
        lw::UnregisterTypeLibRecord(lw::tintsetdlg::TypeLibraryId(), 1, 0);
    return S_OK;
}

HRESULT DllCanUnloadNow()
{
    return lw::ServerLockCount() == 0 ? S_OK : S_FALSE;
}

HRESULT DllGetClassObject(REFCLSID, REFIID, LPVOID* ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}

} // extern "C"
