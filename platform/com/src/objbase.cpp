/*
 * Activates COM classes inside one process and converts between class ids, ProgIDs and text.
 * CoCreateInstance goes through CoGetClassObject, which asks the table of registered factories
 * first and then loads the library that the registry names. Both need the calling thread to have
 * been initialised, which is counted per thread. ProgID lookups follow the same order, table
 * before registry. The table is shared by the whole process and read or changed only under its
 * mutex.
 */
#include "com/objbase.h"

#include "regaccess.h"
#include "win32/format.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <vector>

namespace
{

// Kept per thread, so each thread has to initialise for itself; apartment has a meaning only while
// initCount is above zero.
struct ThreadState {
    int initCount = 0;
    DWORD apartment = 0;
};
thread_local ThreadState t_com;

struct ClassEntry {
    CLSID clsid;
    std::string progId;
    std::string versionIndependentProgId;
    // Holds one reference, taken by RegisterClassObject and given up by RevokeClassObject.
    IClassFactory* factory;
};

// Immortal: libraries may revoke their classes from static destructors at any point of the exit.
struct ClassTable {
    std::mutex lock;
    std::vector<ClassEntry> entries;
};

ClassTable& Table()
{
    // Built on the first call, so a static constructor elsewhere can register a class whatever the
    // order of static initialisation.
    static ClassTable* table = new ClassTable;
    return *table;
}

std::atomic<LONG> g_serverLocks{0};

// Folds ASCII letters only, so the result does not depend on the locale; other bytes must match
// exactly.
bool EqualsNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The factory of clsid with one reference added, or null.
IClassFactory* FindFactory(REFCLSID clsid)
{
    ClassTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    for (const ClassEntry& entry : table.entries)
        if (entry.clsid == clsid) {
            // The reference is added while the lock is held; otherwise another thread could revoke
            // the class and destroy the factory before the caller uses it.
            entry.factory->AddRef();
            return entry.factory;
        }
    return nullptr;
}

// Loads the library the registry names for clsid and asks it for the class object.
HRESULT LoadServerLibrary(REFCLSID clsid, REFIID iid, LPVOID* object)
{
    std::string path;
    if (!lw::com::ReadClassesRootDefault("CLSID\\" + lw::GuidToString(clsid) + "\\InprocServer32", path) ||
        path.empty())
        return REGDB_E_CLASSNOTREG;
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // The library stays loaded for the life of the process, as its objects may be anywhere.
    if (!library)
        return CO_E_DLLNOTFOUND;
    // Loading the library runs its static constructors, which may have registered the class in the
    // table, so the table is asked again before the exported entry point.
    if (IClassFactory* factory = FindFactory(clsid)) {
        HRESULT hr = factory->QueryInterface(iid, object);
        factory->Release();
        return hr;
    }
    auto entry = reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(library, "DllGetClassObject"));
    if (!entry)
        return REGDB_E_CLASSNOTREG;
    HRESULT hr = entry(clsid, iid, object);
    // Mapped so that a caller sees the same code whether the class has no server or its server
    // does not know it.
    return hr == CLASS_E_CLASSNOTAVAILABLE ? REGDB_E_CLASSNOTREG : hr;
}

LPOLESTR TaskMemString(const std::string& text)
{
    std::u16string wide = lw::Utf8ToUtf16(text.c_str());
    // The size is in UTF-16 units plus one for the terminating zero; the block passes to the
    // caller, who frees it with CoTaskMemFree.
    auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(OLECHAR)));
    if (out) {
        std::memcpy(out, wide.data(), wide.size() * sizeof(OLECHAR));
        out[wide.size()] = 0;
    }
    return out;
}

bool ProgIdFromTable(const std::string& progId, CLSID& clsid)
{
    ClassTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    // Empty names are skipped, so a class registered without a ProgID cannot match an empty search
    // text.
    for (const ClassEntry& entry : table.entries)
        if ((!entry.progId.empty() && EqualsNoCase(entry.progId, progId)) ||
            (!entry.versionIndependentProgId.empty() &&
             EqualsNoCase(entry.versionIndependentProgId, progId))) {
            clsid = entry.clsid;
            return true;
        }
    return false;
}

} // namespace

HRESULT CoInitializeEx(LPVOID, DWORD coInit)
{
    // Only the apartment bit is compared. A thread initialised with COINIT_APARTMENTTHREADED that
    // then passes 0 gets RPC_E_CHANGED_MODE and its count stays at 1, so the refused call must not
    // be paired with CoUninitialize.
    DWORD apartment = coInit & COINIT_APARTMENTTHREADED;
    if (t_com.initCount > 0) {
        if (t_com.apartment != apartment)
            return RPC_E_CHANGED_MODE;
        ++t_com.initCount;
        // S_FALSE is still a success and has been counted, so it needs its own CoUninitialize.
        return S_FALSE;
    }
    t_com.apartment = apartment;
    t_com.initCount = 1;
    return S_OK;
}

HRESULT CoInitialize(LPVOID reserved)
{
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

void CoUninitialize()
{
    // Surplus calls are ignored instead of driving the count below zero. Reaching zero leaves
    // registered factories and loaded libraries in place.
    if (t_com.initCount > 0)
        --t_com.initCount;
}

HRESULT OleInitialize(LPVOID reserved)
{
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

void OleUninitialize()
{
    CoUninitialize();
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, LPVOID, REFIID iid, LPVOID* object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (t_com.initCount == 0)
        return CO_E_NOTINITIALIZED;
    if (!(context & CLSCTX_INPROC))
        return REGDB_E_CLASSNOTREG;
    if (IClassFactory* factory = FindFactory(clsid)) {
        // The interface returned carries its own reference, so the one from FindFactory is dropped
        // whether or not the query succeeds.
        HRESULT hr = factory->QueryInterface(iid, object);
        factory->Release();
        return hr;
    }
    return LoadServerLibrary(clsid, iid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, LPVOID* object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    IClassFactory* factory = nullptr;
    HRESULT hr =
        CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr))
        return hr;
    hr = factory->CreateInstance(outer, iid, object);
    factory->Release();
    // Wipes whatever a failing factory may have stored, so the caller finds null after a failure.
    if (FAILED(hr))
        *object = nullptr;
    return hr;
}

LPVOID CoTaskMemAlloc(SIZE_T size)
{
    // A request for 0 bytes gets one byte, so null means only that memory ran out.
    return std::malloc(size ? size : 1);
}

LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T size)
{
    return std::realloc(block, size ? size : 1);
}

void CoTaskMemFree(LPVOID block)
{
    std::free(block);
}

int StringFromGUID2(REFGUID guid, LPOLESTR text, int size)
{
    std::string narrow = lw::GuidToString(guid);
    // The size counts characters with the terminating zero: text of n characters needs n + 1 and
    // returns n + 1, while a smaller buffer returns 0 and is left untouched.
    if (!text || size < static_cast<int>(narrow.size() + 1))
        return 0;
    for (size_t i = 0; i < narrow.size(); ++i)
        text[i] = static_cast<OLECHAR>(narrow[i]);
    text[narrow.size()] = 0;
    return static_cast<int>(narrow.size() + 1);
}

HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text)
{
    if (!text)
        return E_POINTER;
    *text = TaskMemString(lw::GuidToString(clsid));
    return *text ? S_OK : E_OUTOFMEMORY;
}

HRESULT StringFromIID(REFIID iid, LPOLESTR* text)
{
    return StringFromCLSID(iid, text);
}

HRESULT IIDFromString(LPCOLESTR text, IID* iid)
{
    if (!iid)
        return E_POINTER;
    if (!text)
        return E_INVALIDARG;
    std::string narrow = lw::NarrowText(text);
    if (narrow.empty() || narrow.front() != '{' || !lw::ParseGuid(narrow.c_str(), *iid))
        return CO_E_CLASSSTRING;
    return S_OK;
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid)
{
    if (!clsid)
        return E_POINTER;
    if (!text)
        return E_INVALIDARG;
    // The first character decides: a brace means GUID text, anything else is looked up as a
    // ProgID. Empty text therefore ends as E_INVALIDARG in CLSIDFromProgID.
    if (text[0] == u'{')
        return IIDFromString(text, clsid);
    return CLSIDFromProgID(text, clsid);
}

HRESULT CLSIDFromProgID(LPCOLESTR progIdText, CLSID* clsid)
{
    if (!clsid)
        return E_POINTER;
    if (!progIdText || !*progIdText)
        return E_INVALIDARG;
    std::string progId = lw::NarrowText(progIdText);
    if (ProgIdFromTable(progId, *clsid))
        return S_OK;
    // A version-independent ProgID names its current version in CurVer; follow it a few steps at most.
    for (int step = 0; step < 4; ++step) {
        std::string text;
        if (lw::com::ReadClassesRootDefault(progId + "\\CLSID", text) && lw::ParseGuid(text.c_str(), *clsid))
            return S_OK;
        if (!lw::com::ReadClassesRootDefault(progId + "\\CurVer", text) || text.empty())
            break;
        progId = text;
    }
    *clsid = CLSID_NULL;
    return CO_E_CLASSSTRING;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progIdOut)
{
    if (!progIdOut)
        return E_POINTER;
    *progIdOut = nullptr;
    std::string progId = lw::ClassTableProgId(clsid);
    // A class in the table without a ProgID gives empty text too, so it still gets its chance in
    // the registry.
    if (progId.empty() &&
        !lw::com::ReadClassesRootDefault("CLSID\\" + lw::GuidToString(clsid) + "\\ProgID", progId))
        return REGDB_E_CLASSNOTREG;
    if (progId.empty())
        return REGDB_E_CLASSNOTREG;
    *progIdOut = TaskMemString(progId);
    return *progIdOut ? S_OK : E_OUTOFMEMORY;
}

namespace lw
{

HRESULT RegisterClassObject(REFCLSID clsid, const char* progId, IClassFactory* factory,
                            const char* versionIndependentProgId)
{
    if (!factory)
        return E_INVALIDARG;
    ClassTable& table = Table();
    // The search for a duplicate and the insertion share one lock, so two threads cannot both
    // register the same class.
    std::lock_guard<std::mutex> guard(table.lock);
    for (const ClassEntry& entry : table.entries)
        if (entry.clsid == clsid)
            return CO_E_OBJISREG;
    // Added only after the duplicate check, so a refused registration leaves the factory's count
    // as it was.
    factory->AddRef();
    table.entries.push_back(
        {clsid, progId ? progId : "", versionIndependentProgId ? versionIndependentProgId : "", factory});
    return S_OK;
}

HRESULT RevokeClassObject(REFCLSID clsid)
{
    IClassFactory* factory = nullptr;
    {
        ClassTable& table = Table();
        std::lock_guard<std::mutex> guard(table.lock);
        for (auto it = table.entries.begin(); it != table.entries.end(); ++it)
            if (it->clsid == clsid) {
                factory = it->factory;
                table.entries.erase(it);
                break;
            }
    }
    if (!factory)
        return CO_E_OBJNOTREG;
    // Released after the lock is gone: this may destroy the factory, and a destructor that came
    // back to the table would deadlock on the non-recursive mutex.
    factory->Release();
    return S_OK;
}

// Returns a copy, as the entry may be erased once the lock is dropped. Empty text means either an
// unknown class or one without a ProgID.
std::string ClassTableProgId(REFCLSID clsid)
{
    ClassTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    for (const ClassEntry& entry : table.entries)
        if (entry.clsid == clsid)
            return entry.progId;
    return {};
}

LONG ServerLockCount()
{
    return g_serverLocks.load();
}

LONG LockServer(bool lock)
{
    // Returns the count after the change; each lock needs one matching unlock.
    return lock ? ++g_serverLocks : --g_serverLocks;
}

std::string NarrowText(LPCOLESTR text)
{
    return text ? Utf16ToUtf8(text) : std::string();
}

} // namespace lw
