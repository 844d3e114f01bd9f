#include "regaccess.h"

#if __has_include("win32/registry.h")
#include "win32/error.h"
#include "win32/registry.h"
#define QZCOM_HAVE_REGISTRY 1
#else
#define QZCOM_HAVE_REGISTRY 0
#endif

#include <vector>

namespace lw::com
{

#if QZCOM_HAVE_REGISTRY

bool HaveRegistry()
{
    return true;
}

bool ReadClassesRootDefault(const std::string& path, std::string& value)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD size = 0;
    bool ok = false;
    // The first query fetches only type and size; values that are not text are refused.
    if (RegQueryValueExA(key, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
        // Stored text may lack its terminating zero, so one zeroed byte is added: "abc" stored as
        // 3 bytes is read into 4 and ends properly.
        std::vector<BYTE> data(size + 1, 0);
        DWORD got = size;
        if (RegQueryValueExA(key, nullptr, nullptr, &type, data.data(), &got) == ERROR_SUCCESS) {
            value.assign(reinterpret_cast<const char*>(data.data()));
            ok = true;
        }
    }
    RegCloseKey(key);
    return ok;
}

bool WriteClassesRootDefault(const std::string& path, const std::string& value)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    // The stored size includes the terminating zero, so "abc" is written as 4 bytes.
    LONG result = RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

bool DeleteClassesRootTree(const std::string& path)
{
    LONG result = RegDeleteTreeA(HKEY_CLASSES_ROOT, path.c_str());
    // A key that was not there counts as deleted, which lets removal be repeated.
    return result == ERROR_SUCCESS || result == static_cast<LONG>(ERROR_FILE_NOT_FOUND);
}

bool ClassesRootKeyIsEmpty(const std::string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD subKeys = 0;
    DWORD values = 0;
    LONG result = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                                   nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return result == ERROR_SUCCESS && subKeys == 0 && values == 0;
}

#else

bool HaveRegistry()
{
    return false;
}
bool ReadClassesRootDefault(const std::string&, std::string&)
{
    return false;
}
bool WriteClassesRootDefault(const std::string&, const std::string&)
{
    return false;
}
bool DeleteClassesRootTree(const std::string&)
{
    return false;
}
bool ClassesRootKeyIsEmpty(const std::string&)
{
    return false;
}

#endif

} // namespace lw::com
