#include "Registration.h"

#include "IdsDoc.h"
#include "QzK7Objects.h"
#include "VkModules.h"
#include "VkPath.h"

#include "com/guid.h"
#include "com/register.h"
#include "com/registrar.h"
#include "mfc/debug.h"
#include "win32/file.h"
#include "win32/registry.h"

#include <cstdlib>
#include <string>

namespace
{

// The AppID of the program's server.
constexpr const char* kAppIdScript = R"(HKCR
{
    NoRemove AppID
    {
        '{FF4BE7DA-49ED-40CA-8B5C-B57CE61215B9}' = s 'Varnok Qz-K7 2.00'
        'QzK7_2.EXE'
        {
            val AppID = s '{FF4BE7DA-49ED-40CA-8B5C-B57CE61215B9}'
        }
    }
})";

// The Application class: the program is its local server.
constexpr const char* kApplicationScript = R"(HKCR
{
    Varnok.QzK7.Application.1 = s '%DESCRIPTION%'
    {
        CLSID = s '{50365DE1-1351-4490-A882-106999DC3067}'
    }
    Varnok.QzK7.Application = s '%DESCRIPTION%'
    {
        CLSID = s '{50365DE1-1351-4490-A882-106999DC3067}'
        CurVer = s 'Varnok.QzK7.Application.1'
    }
    NoRemove CLSID
    {
        ForceRemove {50365DE1-1351-4490-A882-106999DC3067} = s '%DESCRIPTION%'
        {
            ProgID = s 'Varnok.QzK7.Application.1'
            VersionIndependentProgID = s 'Varnok.QzK7.Application'
            LocalServer32 = s '%MODULE%'
            val AppID = s '{FF4BE7DA-49ED-40CA-8B5C-B57CE61215B9}'
            TypeLib = s '{E2F420E0-773A-47D8-B98A-7C9AB7A76633}'
        }
    }
})";

// The dark-room class's registration: the entries of the scriptable Windows class.
constexpr const char* kWindowsScript = R"(HKCR
{
    LumCore.Windows.1 = s 'Windows Class'
    {
        CLSID = s '{BAA6BF45-BC81-4e93-A353-7F561692EB23}'
    }
    LumCore.Windows = s 'Windows Class'
    {
        CLSID = s '{BAA6BF45-BC81-4e93-A353-7F561692EB23}'
        CurVer = s 'LumCore.Windows.1'
    }
    NoRemove CLSID
    {
        ForceRemove {BAA6BF45-BC81-4e93-A353-7F561692EB23} = s 'Windows Class'
        {
            ProgID = s 'LumCore.Windows.1'
            VersionIndependentProgID = s 'LumCore.Windows'
            Programmable
            InprocServer32 = s '%MODULE%'
            TypeLib = s '{A6917BBC-B348-4A73-AE36-E90F25D171B5}'
        }
    }
})";

HRESULT RunScript(const char* script, const char* program, bool doRegister)
{
    std::string error;
    const HRESULT hr =
        lw::RunRegistrarScript(script, {{"MODULE", program}, {"DESCRIPTION", "Qz 2000"}}, doRegister, &error);
    if (FAILED(hr))
        TRACE("registration script: %s\n", error.c_str());
    return hr;
}

bool FileExists(const CString& path)
{
    return !path.IsEmpty() && ::GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

namespace qz
{

CString SharedTypeLibPath(const char* program)
{
    CString path(program ? program : "");
    PathRmvBase(path);
    PathConcat(path, "../Shared/TypeLib/QzK7.tlb");
    if (FileExists(path))
        return path;
    const char* programFiles = std::getenv("ProgramFiles");
    path = programFiles ? programFiles : "";
    PathConcat(path, "Varnok/Shared/TypeLib/QzK7.tlb");
    return FileExists(path) ? path : CString();
}

HRESULT RegisterProgram(const char* program)
{
    if (!program || !*program)
        return E_INVALIDARG;
    HRESULT result = RunScript(kAppIdScript, program, true);
    // The classes in the map's order; a failure skips the rest and the count.
    HRESULT classes = RunScript(kApplicationScript, program, true);
    if (SUCCEEDED(classes))
        classes = RunScript(kWindowsScript, program, true);
    if (SUCCEEDED(classes))
        classes = lw::AddSharedLibraryUse(kProgramUseKey);
    if (FAILED(classes))
        result = classes;
    const CString typeLib = SharedTypeLibPath(program);
    if (!typeLib.IsEmpty() &&
        SUCCEEDED(lw::RegisterTypeLibRecord(LIBID_QzK7, 1, 0, typeLib, "Qz-K7 2.0 Type Library")))
        lw::AddSharedLibraryUse(kTypeLibUseKey);
    // The VBA setting of the installing user.
    HKEY key = nullptr;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\VBA\\Security", 0, nullptr, 0,
                          KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS) {
        const DWORD one = 1;
        ::RegSetValueExA(key, "LoadControlsInForms", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one),
                         sizeof one);
        ::RegCloseKey(key);
    }
    // What a desktop needs: the desktop entry and the MIME types; and the Modules class. Run by the
    // package's own maintainer scripts (dpkg names the package to them) the package carries both,
    // so none go into the administrator's own folders.
    const char* package = std::getenv("DPKG_MAINTSCRIPT_PACKAGE");
    const HRESULT shell = package && *package ? S_FALSE : lw::RegisterShellFileTypes(program);
    if (FAILED(shell))
        result = shell;
    lw::RegisterModulesClass();
    return result;
}

HRESULT UnregisterProgram(const char* program)
{
    if (!program || !*program)
        return E_INVALIDARG;
    // Another installed copy still uses the registration while the count stays above 0.
    if (lw::RemoveSharedLibraryUse(kProgramUseKey)) {
        RunScript(kWindowsScript, program, false);
        RunScript(kApplicationScript, program, false);
        RunScript(kAppIdScript, program, false);
        lw::UnregisterShellFileTypes(program);
        lw::UnregisterModulesClass();
    }
    if (lw::SharedLibraryUseCount(kTypeLibUseKey) > 0 && lw::RemoveSharedLibraryUse(kTypeLibUseKey))
        lw::UnregisterTypeLibRecord(LIBID_QzK7, 1, 0);
    return S_OK;
}

} // namespace qz
