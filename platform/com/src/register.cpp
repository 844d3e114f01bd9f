/*
 * Records COM classes and type libraries in the classes root of the registry and takes them out
 * again. The lw functions first check that a registry exists, then build key paths from GUID text
 * and pass them to the com registry helpers. RegisterTypeLib and UnRegisterTypeLib only unpack
 * their arguments and call the lw pair. Unregistering rebuilds the key names from the same GUIDs
 * and version numbers, so both directions must keep one layout.
 */
#include "com/register.h"

#include "regaccess.h"

#include "win32/error.h"
#include "win32/format.h"

#include <string>

namespace lw
{

namespace
{

HRESULT NoRegistry()
{
    // The last-error code is set beside the HRESULT, so a caller that checks either one sees the
    // same reason.
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return E_NOTIMPL;
}

std::string FolderOf(const std::string& path)
{
    // Splits on '/' alone and keeps a root slash: "/x/a.tlb" gives "/x", "/a.tlb" gives "/", and
    // "a.tlb" gives an empty string.
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

std::string VersionKey(REFGUID libid, WORD major, WORD minor)
{
    // Both version numbers are written in hexadecimal, so major 1 and minor 10 give the key "1.a".
    return "TypeLib\\" + GuidToString(libid) + "\\" + Format("%x.%x", major, minor);
}

// A ProgID key is ours to remove only when it names the class.
void RemoveProgIdOf(const char* progId, const std::string& clsidText)
{
    if (!progId || !*progId)
        return;
    std::string named;
    // The comparison is exact, so a ProgID that another class has since taken over keeps its key.
    if (com::ReadClassesRootDefault(std::string(progId) + "\\CLSID", named) && named == clsidText)
        com::DeleteClassesRootTree(progId);
}

} // namespace

HRESULT RegisterServerClass(REFCLSID clsid, const char* progId, const char* versionIndependentProgId,
                            const char* description, const char* libraryPath, const GUID* typeLib)
{
    if (!com::HaveRegistry())
        return NoRegistry();
    if (!libraryPath || !*libraryPath)
        return E_INVALIDARG;
    const std::string clsidText = GuidToString(clsid);
    const std::string classKey = "CLSID\\" + clsidText;
    const std::string text = description ? description : "";
    // Each chain of && stops at the first failed write, and ok then skips the later groups.
    bool ok = com::WriteClassesRootDefault(classKey, text) &&
              com::WriteClassesRootDefault(classKey + "\\InprocServer32", libraryPath);
    if (ok && progId && *progId)
        ok = com::WriteClassesRootDefault(classKey + "\\ProgID", progId) &&
             com::WriteClassesRootDefault(progId, text) &&
             com::WriteClassesRootDefault(std::string(progId) + "\\CLSID", clsidText);
    if (ok && versionIndependentProgId && *versionIndependentProgId) {
        ok =
            com::WriteClassesRootDefault(classKey + "\\VersionIndependentProgID", versionIndependentProgId) &&
            com::WriteClassesRootDefault(versionIndependentProgId, text) &&
            com::WriteClassesRootDefault(std::string(versionIndependentProgId) + "\\CLSID", clsidText);
        // CurVer links the version independent name to the versioned one, so it needs both names.
        if (ok && progId && *progId)
            ok = com::WriteClassesRootDefault(std::string(versionIndependentProgId) + "\\CurVer", progId);
    }
    if (ok && typeLib)
        ok = com::WriteClassesRootDefault(classKey + "\\TypeLib", GuidToString(*typeLib)) &&
             com::WriteClassesRootDefault(classKey + "\\Programmable", "");
    return ok ? S_OK : SELFREG_E_CLASS;
}

HRESULT UnregisterServerClass(REFCLSID clsid, const char* progId, const char* versionIndependentProgId)
{
    if (!com::HaveRegistry())
        return NoRegistry();
    const std::string clsidText = GuidToString(clsid);
    RemoveProgIdOf(progId, clsidText);
    RemoveProgIdOf(versionIndependentProgId, clsidText);
    // Only this deletion decides the result; a ProgID that was missing or left alone is no error.
    return com::DeleteClassesRootTree("CLSID\\" + clsidText) ? S_OK : SELFREG_E_CLASS;
}

HRESULT RegisterTypeLibRecord(REFGUID libid, WORD major, WORD minor, const char* path, const char* helpString)
{
    if (!com::HaveRegistry())
        return NoRegistry();
    if (!path || !*path)
        return E_INVALIDARG;
    const std::string key = VersionKey(libid, major, minor);
    bool ok = com::WriteClassesRootDefault(key, helpString ? helpString : "") &&
              com::WriteClassesRootDefault(key + "\\0\\win32", path) &&
              com::WriteClassesRootDefault(key + "\\FLAGS", "0") &&
              com::WriteClassesRootDefault(key + "\\HELPDIR", FolderOf(path));
    return ok ? S_OK : SELFREG_E_TYPELIB;
}

HRESULT UnregisterTypeLibRecord(REFGUID libid, WORD major, WORD minor)
{
    if (!com::HaveRegistry())
        return NoRegistry();
    if (!com::DeleteClassesRootTree(VersionKey(libid, major, minor)))
        return SELFREG_E_TYPELIB;
    // Other versions of the library live under the same GUID key, so it goes only once the last of
    // them is gone.
    const std::string libKey = "TypeLib\\" + GuidToString(libid);
    if (com::ClassesRootKeyIsEmpty(libKey))
        com::DeleteClassesRootTree(libKey);
    return S_OK;
}

} // namespace lw

HRESULT RegisterTypeLib(ITypeLib* lib, LPCOLESTR fullPath, LPCOLESTR)
{
    if (!lib || !fullPath)
        return E_INVALIDARG;
    TLIBATTR* attr = nullptr;
    HRESULT hr = lib->GetLibAttr(&attr);
    if (FAILED(hr))
        return hr;
    BSTR doc = nullptr;
    // Index -1 asks for the library's own documentation. The result is not checked because doc
    // then stays null and the help text is empty.
    lib->GetDocumentation(-1, nullptr, &doc, nullptr, nullptr);
    std::string help = doc ? lw::Utf16ToUtf8(doc) : std::string();
    SysFreeString(doc);
    hr = lw::RegisterTypeLibRecord(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum,
                                   lw::Utf16ToUtf8(fullPath).c_str(), help.c_str());
    // The attributes belong to the library and go back through it, after their last use above.
    lib->ReleaseTLibAttr(attr);
    return hr;
}

HRESULT UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor, LCID, SYSKIND)
{
    return lw::UnregisterTypeLibRecord(libid, major, minor);
}
