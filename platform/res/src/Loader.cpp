/*
 * Keeps the compiled-in resources of each registered library in one process-wide table and answers
 * lookups by module, name and type. RegisterResources decodes a data block into a ResourceSet and
 * stores it; lookups then walk the entries under one mutex and compare the module found from the
 * entry's anchor address. Typed lookups return pointers into the set itself, while FindResourceA
 * builds a raw copy in Windows' binary form, keeps it, and hands out its address as the handle.
 * UnregisterResources destroys the entry, so pointers and handles taken from it end there.
 */
#include "res/resources.h"
#include "res/script.h"

#include "mfc/CString.h"
#include "win32/error.h"
#include "win32/format.h"
#include "win32/module.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <list>
#include <memory>
#include <mutex>
#include <set>

namespace
{

// A raw resource handed out as an HRSRC; it lives as long as the resources of its module.
struct RawResource {
    WORD type;
    std::string typeName; // a type given by name, upper case
    lw::ResName name;
    std::string bytes;
};

// One data block passed to RegisterResources. data serves as the key for removal, and module stays
// null until a lookup first needs it. A library may have several entries.
struct Registered {
    const void* anchor;
    const unsigned char* data;
    HMODULE module = nullptr;
    lw::ResourceSet set;
    // A list, because the addresses of its elements are the handles given out; adding to it must
    // not move the earlier ones.
    std::list<RawResource> raw;
};

struct Registry {
    std::mutex lock;
    std::list<Registered> entries;
    // The handles currently valid, so that a value from a caller can be checked without reading
    // through it.
    std::set<const RawResource*> handles;
};

// The table is created on first use and not destroyed, so libraries can register while globals are
// being set up and unregister while they are torn down, whatever the order.
Registry& Table()
{
    static Registry* r = new Registry();
    return *r;
}

std::atomic<HINSTANCE> g_current{nullptr};

// Turns the anchor into a module handle and remembers it. Since this writes to the entry, the
// caller must hold the registry lock. A null result is not remembered as final: the next lookup
// asks again.
HMODULE ModuleOf(Registered& e)
{
    if (!e.module)
        e.module = lw::GetModuleOfAddress(e.anchor);
    return e.module;
}

HMODULE Wanted(HINSTANCE instance)
{
    return instance ? instance : GetModuleHandleA(nullptr);
}

bool IsIntName(LPCSTR name)
{
    // Numeric names are passed as pointers whose value fits 16 bits, as MAKEINTRESOURCE makes
    // them. Such a value must be recognised before anything reads through it.
    return (reinterpret_cast<ULONG_PTR>(name) >> 16) == 0;
}

std::string UpperText(const char* p)
{
    std::string out;
    for (; *p; ++p)
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return out;
}

// "#123" as a number; -1 when it is not one.
int32_t HashNumber(const char* name)
{
    if (name[0] != '#' || !name[1])
        return -1;
    int32_t v = 0;
    for (const char* p = name + 1; *p; ++p) {
        // The bound is tested before the next digit is added, so v stays at or below 655359 and
        // cannot overflow.
        if (*p < '0' || *p > '9' || v > 0xFFFF)
            return -1;
        v = v * 10 + (*p - '0');
    }
    return v;
}

// Compares a stored name with one from a caller, given as a small number, as "#123" or as text.
// Just the caller's text is folded here, so the stored text has to be upper case already, as the
// script parser leaves it.
bool Matches(const lw::ResName& have, LPCSTR name)
{
    if (IsIntName(name))
        return have.isNumber && have.number == static_cast<int32_t>(reinterpret_cast<ULONG_PTR>(name));
    if (name[0] == '#') {
        const int32_t v = HashNumber(name);
        return v >= 0 && have.isNumber && have.number == v;
    }
    if (have.isNumber)
        return false;
    const std::string& t = have.text;
    size_t i = 0;
    for (; name[i]; ++i)
        if (i >= t.size() ||
            std::toupper(static_cast<unsigned char>(name[i])) != static_cast<unsigned char>(t[i]))
            return false;
    // The stored name must end here too. Without this test "MAIN" would match a stored
    // "MAINFRAME".
    return i == t.size();
}

// Runs f on the module's entries until one gives a non-null pointer. f runs with the lock held, so
// it must not call back into a function that takes it. The pointer is used after the lock is
// released and is good until its entry is unregistered.
template <class F> auto FindIn(HINSTANCE instance, F&& f) -> decltype(f(std::declval<Registered&>()))
{
    const HMODULE want = Wanted(instance);
    Registry& r = Table();
    std::lock_guard<std::mutex> g(r.lock);
    for (Registered& e : r.entries)
        if (ModuleOf(e) == want)
            if (auto* found = f(e))
                return found;
    return nullptr;
}

// Gives the address of the first element whose name matches, so with duplicates the earlier one
// wins.
template <class T> const T* Named(const std::vector<T>& list, LPCSTR name)
{
    for (const T& t : list)
        if (Matches(t.name, name))
            return &t;
    return nullptr;
}

// Sets the last error on a miss and leaves it alone on success.
template <class T> const T* Result(const T* p)
{
    if (!p)
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return p;
}

void AppendUtf16(std::string& out, char16_t c)
{
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
}

// UTF-8 to UTF-16 little-endian bytes; a damaged sequence becomes U+FFFD. Returns the units.
size_t Utf16Bytes(const std::string& s, std::string& out)
{
    size_t units = 0;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 6 || (c >> 4) == 14 || (c >> 3) == 30) {
            len = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
            // The mask drops the length bits of the lead byte: 0x1F stays for two bytes, 0x0F for
            // three and 0x07 for four.
            uint32_t v = c & (0x7F >> len);
            // Checked first, so that a sequence cut off at the end of the text is not read past
            // its end.
            bool ok = i + len <= s.size();
            for (size_t k = 1; ok && k < len; ++k) {
                const unsigned char d = static_cast<unsigned char>(s[i + k]);
                ok = (d >> 6) == 2;
                v = (v << 6) | (d & 0x3F);
            }
            // A failed sequence uses up a single byte, and reading resumes at the next one, so
            // valid text right after the damage is kept.
            if (ok)
                cp = v;
            else
                len = 1;
        }
        i += len;
        if (cp >= 0x10000) {
            // Code points above 0xFFFF need a surrogate pair. U+1F600 leaves 0xF600, which gives
            // 0xD83D and 0xDE00, counted as two units.
            cp -= 0x10000;
            AppendUtf16(out, static_cast<char16_t>(0xD800 + (cp >> 10)));
            AppendUtf16(out, static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
            units += 2;
        } else {
            AppendUtf16(out, static_cast<char16_t>(cp));
            ++units;
        }
    }
    return units;
}

// The Windows binary form of a raw resource, or false when the set has none.
bool BuildRaw(const lw::ResourceSet& set, WORD type, LPCSTR name, std::string& bytes)
{
    if (type == 6) {
        if (!IsIntName(name))
            return false;
        const UINT block = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name));
        if (block == 0)
            return false;
        // The block exists when at least one of its 16 ids does. Absent ids still get a zero
        // count, because readers find a string by stepping over those before it.
        bool any = false;
        for (UINT k = 0; k < 16; ++k) {
            // Block numbers start at 1: block 7 holds ids 96 to 111.
            const UINT id = (block - 1) * 16 + k;
            const lw::StringEntry* found = nullptr;
            for (const lw::StringEntry& s : set.strings)
                if (s.id == id)
                    found = &s;
            std::string units;
            const size_t n = found ? Utf16Bytes(found->text, units) : 0;
            any = any || found;
            // The count is in UTF-16 units and has to fit one WORD. The text after it is cut to
            // the same number of units, two bytes each, so count and data agree.
            AppendUtf16(bytes, static_cast<char16_t>(std::min<size_t>(n, 0xFFFF)));
            bytes += units.substr(0, std::min<size_t>(n, 0xFFFF) * 2);
        }
        return any;
    }
    if (type == 9) {
        const lw::AcceleratorTable* t = Named(set.accelerators, name);
        if (!t)
            return false;
        for (size_t i = 0; i < t->entries.size(); ++i) {
            const ACCEL& a = t->entries[i];
            // Bit 0x80 marks the last entry, which is how a reader finds the end of the table. A
            // last entry with flags 0x09 is written as 0x89.
            AppendUtf16(bytes, static_cast<char16_t>(a.fVirt | (i + 1 == t->entries.size() ? 0x80 : 0)));
            AppendUtf16(bytes, a.key);
            AppendUtf16(bytes, a.cmd);
            AppendUtf16(bytes, 0);
        }
        return true;
    }
    const WORD fileType = type == 2 || type == 14 || type == 12 || type == 241 ? type : 0;
    for (const lw::ResourceFile& f : set.files) {
        if (f.type == fileType && Matches(f.name, name)) {
            const bool fileHeader =
                type == 2 && f.bytes.size() >= 14 && f.bytes[0] == 'B' && f.bytes[1] == 'M';
            bytes = fileHeader ? f.bytes.substr(14) : f.bytes;
            return true;
        }
    }
    return false;
}

// Looks the handle up by its address alone, so null or a stale value is refused without being
// read. The result is used after the lock is gone, so the module must stay registered meanwhile.
const RawResource* ValidRaw(HRSRC resource)
{
    const auto* raw = reinterpret_cast<const RawResource*>(resource);
    Registry& r = Table();
    std::lock_guard<std::mutex> g(r.lock);
    return r.handles.count(raw) ? raw : nullptr;
}

// Installed as CString's string loader. It reads from the current resource module, and on a miss
// empties out so that no earlier text remains.
BOOL LoadFromCurrentModule(UINT id, CString& out)
{
    const std::string* text = lw::FindString(lw::GetCurrentResourceModule(), id);
    if (!text) {
        out.Empty();
        return FALSE;
    }
    out = CString(text->data(), static_cast<int>(text->size()));
    return TRUE;
}

struct InstallStringLoader {
    InstallStringLoader() { lw::SetStringLoader(&LoadFromCurrentModule); }
} g_installStringLoader;

} // namespace

namespace
{

// A resource of a type given by name: the file's bytes as the script included them.
HRSRC FindNamedType(HMODULE module, LPCSTR name, const std::string& typeName)
{
    const HMODULE want = Wanted(module);
    Registry& r = Table();
    std::lock_guard<std::mutex> g(r.lock);
    for (Registered& e : r.entries) {
        if (ModuleOf(e) != want)
            continue;
        // A resource asked for before gives back the same handle, without a second copy of its
        // bytes.
        for (const RawResource& raw : e.raw)
            if (raw.type == 0 && raw.typeName == typeName && Matches(raw.name, name))
                return reinterpret_cast<HRSRC>(const_cast<RawResource*>(&raw));
        for (const lw::ResourceFile& f : e.set.files) {
            if (f.type != 0 || f.typeName != typeName || !Matches(f.name, name))
                continue;
            e.raw.push_back(RawResource{0, typeName, f.name, f.bytes});
            r.handles.insert(&e.raw.back());
            return reinterpret_cast<HRSRC>(&e.raw.back());
        }
    }
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

} // namespace

// Resolves the type first, then searches. Text types go to FindNamedType, "#n" becomes the number
// n, and types without a binary form fail before the table is locked. The binary form is built at
// the first request and reused for later ones that match its stored name.
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type)
{
    if (!name || !type) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!IsIntName(type)) {
        const int32_t number = HashNumber(type);
        // Text that is not a "#" number is looked up as a type name in upper case; an empty one is
        // reported as an unknown type.
        if (number < 0)
            return *type ? FindNamedType(module, name, UpperText(type))
                         : (SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND), nullptr);
        type = reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(number));
    }
    const WORD t = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(type));
    if (t == 1 || t == 3 || t == 4 || t == 5) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return nullptr;
    }
    if (t != 2 && t != 6 && t != 9 && t != 12 && t != 14 && t != 241) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    const HMODULE want = Wanted(module);
    Registry& r = Table();
    std::lock_guard<std::mutex> g(r.lock);
    for (Registered& e : r.entries) {
        if (ModuleOf(e) != want)
            continue;
        for (const RawResource& raw : e.raw)
            if (raw.type == t && Matches(raw.name, name))
                return reinterpret_cast<HRSRC>(const_cast<RawResource*>(&raw));
        std::string bytes;
        if (BuildRaw(e.set, t, name, bytes)) {
            lw::ResName n;
            // The copy is stored under the name the caller used, folded to upper case because
            // Matches compares against upper-case text.
            if (IsIntName(name)) {
                n.number = static_cast<int32_t>(reinterpret_cast<ULONG_PTR>(name));
            } else {
                n.isNumber = false;
                n.text = UpperText(name);
            }
            e.raw.push_back(RawResource{t, std::string(), std::move(n), std::move(bytes)});
            r.handles.insert(&e.raw.back());
            return reinterpret_cast<HRSRC>(&e.raw.back());
        }
    }
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

// Gives the address of the stored bytes as the handle, which is why LockResource has just to cast
// it. No memory is allocated, so nothing has to be released. module plays no part, as the resource
// handle alone identifies the data.
HGLOBAL LoadResource(HMODULE module, HRSRC resource)
{
    const RawResource* raw = ValidRaw(resource);
    if (!raw) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HGLOBAL>(const_cast<char*>(raw->bytes.data()));
}

LPVOID LockResource(HGLOBAL data)
{
    return reinterpret_cast<LPVOID>(data);
}

DWORD SizeofResource(HMODULE module, HRSRC resource)
{
    const RawResource* raw = ValidRaw(resource);
    if (!raw) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return 0;
    }
    return static_cast<DWORD>(raw->bytes.size());
}

BOOL FreeResource(HGLOBAL data)
{
    return FALSE;
}

int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size)
{
    if (!buffer || size <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Emptied before the lookup, so a caller that ignores a result of 0 still finds a terminated
    // string.
    buffer[0] = '\0';
    const std::string* text = lw::FindString(instance, id);
    if (!text) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    // One byte is held back for the terminator: with a size of 1 nothing is copied and the buffer
    // stays empty.
    const size_t n = lw::Utf8CutLength(text->data(), text->size(), static_cast<size_t>(size - 1));
    text->copy(buffer, n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

namespace lw
{

const DialogTemplate* FindDialogTemplate(HINSTANCE instance, LPCSTR name)
{
    return Result(FindIn(instance, [&](Registered& e) { return Named(e.set.dialogs, name); }));
}

std::vector<const DialogTemplate*> DialogTemplates(HINSTANCE instance)
{
    std::vector<const DialogTemplate*> out;
    const HMODULE want = Wanted(instance);
    Registry& r = Table();
    std::lock_guard<std::mutex> g(r.lock);
    for (Registered& e : r.entries)
        if (ModuleOf(e) == want)
            for (const DialogTemplate& d : e.set.dialogs)
                out.push_back(&d);
    return out;
}

const MenuTemplate* FindMenuTemplate(HINSTANCE instance, LPCSTR name)
{
    return Result(FindIn(instance, [&](Registered& e) { return Named(e.set.menus, name); }));
}

const AcceleratorTable* FindAccelerators(HINSTANCE instance, LPCSTR name)
{
    return Result(FindIn(instance, [&](Registered& e) { return Named(e.set.accelerators, name); }));
}

const std::string* FindResourceBytes(HINSTANCE instance, LPCSTR name, LPCSTR type)
{
    const bool named = !IsIntName(type);
    const ULONG_PTR t = named ? 0 : reinterpret_cast<ULONG_PTR>(type);
    const std::string typeName = named ? UpperText(type) : std::string();
    return Result(FindIn(instance, [&](Registered& e) -> const std::string* {
        // Both type fields must agree: numbered types are stored with an empty typeName, and named
        // ones with type 0.
        for (const ResourceFile& f : e.set.files)
            if (f.type == t && f.typeName == typeName && Matches(f.name, name))
                return &f.bytes;
        return nullptr;
    }));
}

const std::string* FindString(HINSTANCE instance, UINT id)
{
    return Result(FindIn(instance, [&](Registered& e) -> const std::string* {
        for (const StringEntry& s : e.set.strings)
            if (s.id == id)
                return &s.text;
        return nullptr;
    }));
}

void SetCurrentResourceModule(HINSTANCE instance)
{
    g_current.store(instance);
}
HINSTANCE GetCurrentResourceModule()
{
    return g_current.load();
}

// Decodes before taking the lock, so damaged data leaves the table as it was. The entry keeps data
// to recognise it later in UnregisterResources, which has to be given the same pointer.
void RegisterResources(const void* anchor, const unsigned char* data, size_t size)
{
    Registered e{anchor, data, nullptr, {}, {}};
    if (!DeserializeResources(data, size, e.set)) {
        std::fprintf(stderr, "resources: damaged resource data at %p ignored\n",
                     static_cast<const void*>(data));
        return;
    }
    Registry& r = Table();
    std::lock_guard<std::mutex> g(r.lock);
    r.entries.push_back(std::move(e));
}

void UnregisterResources(const unsigned char* data)
{
    Registry& r = Table();
    std::lock_guard<std::mutex> g(r.lock);
    for (auto it = r.entries.begin(); it != r.entries.end();) {
        if (it->data == data) {
            // Handles go first, while the raw list still exists. Left behind, they would let
            // ValidRaw accept addresses of destroyed resources.
            for (const RawResource& raw : it->raw)
                r.handles.erase(&raw);
            it = r.entries.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace lw
