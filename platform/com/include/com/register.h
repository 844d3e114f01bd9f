#pragma once
// Registration of in-process servers and type libraries in the registry store (HKEY_CLASSES_ROOT is
// the current user's store). Each Unregister removes only what its Register wrote.
// Without the registry store in this build every function answers E_NOTIMPL
// (last error ERROR_CALL_NOT_IMPLEMENTED).

#include "com/dispatch.h"
#include "com/export.h"
#include "com/guid.h"

namespace lw
{

// Writes, under HKEY_CLASSES_ROOT:
//   CLSID\{clsid} = description, with InprocServer32 = libraryPath, ProgID = progId,
//     VersionIndependentProgID = versionIndependentProgId, and, given a type library,
//     TypeLib = {libid} and an empty Programmable key;
//   <progId> = description, with CLSID = {clsid};
//   <versionIndependentProgId> = description, with CLSID = {clsid} and CurVer = progId.
// progId and versionIndependentProgId may be null (their keys are then not written).
// SELFREG_E_CLASS when a key cannot be written.
QZCOM_API HRESULT RegisterServerClass(REFCLSID clsid, const char* progId,
                                      const char* versionIndependentProgId, const char* description,
                                      const char* libraryPath, const GUID* typeLib = nullptr);
// Removes CLSID\{clsid} with everything under it, and the two ProgID keys when they name clsid.
// HKEY_CLASSES_ROOT\CLSID itself stays.
QZCOM_API HRESULT UnregisterServerClass(REFCLSID clsid, const char* progId,
                                        const char* versionIndependentProgId);

// Writes TypeLib\{libid}\<major>.<minor> (hex digits) = helpString, with 0\win32 = path, FLAGS = "0"
// and HELPDIR = the folder of path. SELFREG_E_TYPELIB when a key cannot be written.
QZCOM_API HRESULT RegisterTypeLibRecord(REFGUID libid, WORD major, WORD minor, const char* path,
                                        const char* helpString);
// Removes TypeLib\{libid}\<major>.<minor>, and TypeLib\{libid} when no other version is left.
QZCOM_API HRESULT UnregisterTypeLibRecord(REFGUID libid, WORD major, WORD minor);

} // namespace lw

// The record of a type library, from its attributes and documentation.
QZCOM_API HRESULT RegisterTypeLib(ITypeLib* lib, LPCOLESTR fullPath, LPCOLESTR helpDir);
QZCOM_API HRESULT UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, SYSKIND syskind);
