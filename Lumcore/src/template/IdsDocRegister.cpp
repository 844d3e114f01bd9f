// Registration of the library: the program's own registration run, the shell file types of ICS
// images (a desktop entry and MIME types in the user's data folder), the use count and the user's
// settings.

#include "FileFormats.h"
#include "IdsDoc.h"
#include "IdsDocTemplate.h"

#include "VkPath.h"

#include "win32/debug.h"
#include "win32/file.h"
#include "win32/kernel.h"
#include "win32/module.h"
#include "win32/registry.h"
#include "win32/safesave.h"
#include "win32/thread.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

CString DataHome()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/')
        return xdg;
    // The machine's desktop entry, MIME types and icon are files of the installed package: a
    // registration run as root (the package's own) writes none.
    if (::geteuid() == 0)
        return CString();
    const char* home = std::getenv("HOME");
    CString folder = home && *home ? CString(home) : CString("/tmp");
    PathConcat(folder, ".local/share");
    return folder;
}

bool MakeFolders(const std::string& folder)
{
    if (folder.empty())
        return false;
    struct stat st {
    };
    if (::stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0)
        MakeFolders(folder.substr(0, slash));
    return ::mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST;
}

std::string ReadAll(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::string();
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The file gets exactly the text; a file already holding it stays untouched.
HRESULT WriteText(const CString& path, const std::string& text)
{
    CString folder = path;
    PathRmvBase(folder);
    PathRmvSep(folder);
    if (!MakeFolders(static_cast<const char*>(folder)))
        return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    lw::CSafeSave save;
    DWORD code = save.Open(path, 0644);
    if (code == ERROR_SUCCESS)
        code = save.Write(text);
    if (code == ERROR_SUCCESS)
        code = save.Commit();
    return code == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(code);
}

// Only a file that still holds what the registration wrote is removed.
bool RemoveIfOurs(const CString& path, const std::string& text)
{
    if (ReadAll(path) != text)
        return false;
    return ::unlink(path) == 0;
}

// The desktop entry's Exec field: the program quoted by the entry's rules.
std::string ExecQuoted(const std::string& program)
{
    std::string quoted = "\"";
    for (char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// A field value of a desktop entry cannot carry line breaks.
std::string OneLine(const std::string& text)
{
    std::string line;
    for (char c : text)
        line += (c == '\n' || c == '\r') ? ' ' : c;
    return line;
}

// The program's own MIME types, each with the formats' extensions of it.
std::string MimePackage()
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    for (const lw::MimeTypeEntry& t : lw::kMimeTypes) {
        if (!t.comment)
            continue;
        xml += std::string("  <mime-type type=\"") + t.type + "\">\n";
        xml += std::string("    <comment>") + t.comment + "</comment>\n";
        // A header's first line names its version, so an image header wins over a calendar.
        if (t.magic) {
            xml += "    <sub-class-of type=\"text/plain\"/>\n";
            xml += std::string(
                       "    <magic priority=\"80\">\n      <match type=\"string\" offset=\"0:4\" value=\"") +
                   t.magic + "\"/>\n    </magic>\n";
        }
        for (const lw::FileFormatEntry& f : lw::kFileFormats)
            for (const lw::FileExtensionEntry& e : f.extensions)
                if (e.ext && e.mime && std::string(e.mime) == t.type)
                    xml += std::string("    <glob pattern=\"*.") + e.ext + "\"/>\n";
        xml += "  </mime-type>\n";
    }
    return xml + "</mime-info>\n";
}

std::string DesktopEntry(const std::string& program)
{
    std::string mimeTypes;
    for (const lw::MimeTypeEntry& t : lw::kMimeTypes)
        mimeTypes += std::string(t.type) + ";";
    std::string name = static_cast<const char*>(LwGetAppTitle());
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           OneLine(name) +
           "\n"
           "Comment=" +
           OneLine(name) + " images\n" + "Exec=" + OneLine(ExecQuoted(program)) + " %f\n" +
           "Terminal=false\n" + "Categories=Science;Biology;DataVisualization;\n" + "MimeType=" + mimeTypes +
           "\n";
}

// Runs the program with one argument and waits for it.
bool RunProgram(const CString& program, const char* argument)
{
    CString commandLine;
    commandLine.Format("\"%s\" %s", static_cast<LPCTSTR>(program), argument);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessA(program, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process)) {
        ::OutputDebugStringA("Unable to register depending executable");
        ::OutputDebugStringA(commandLine);
        ::OutputDebugStringA("\n");
        return false;
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return true;
}

CString ProgramBase(const char* program)
{
    CString base(program ? program : "");
    base = base.Mid(PathGetBase(base));
    const int dot = PathGetExt(base);
    return base.Left(dot).IsEmpty() ? CString("qz") : base.Left(dot);
}

bool FileExists(const CString& path)
{
    return ::GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

namespace lw
{

CString ShellDesktopEntryPath()
{
    CString path = DataHome();
    if (path.IsEmpty())
        return path;
    PathConcat(path, "applications/" + ProgramBase(GetAppFilePath()) + "-images.desktop");
    return path;
}

CString ShellMimePackagePath()
{
    CString path = DataHome();
    if (path.IsEmpty())
        return path;
    PathConcat(path, "mime/packages/" + ProgramBase(GetAppFilePath()) + "-images.xml");
    return path;
}

HRESULT RegisterShellFileTypes(const char* program)
{
    if (!program || !*program)
        return E_INVALIDARG;
    if (ShellMimePackagePath().IsEmpty())
        return S_FALSE;
    HRESULT hr = WriteText(ShellMimePackagePath(), MimePackage());
    if (SUCCEEDED(hr))
        hr = WriteText(ShellDesktopEntryPath(), DesktopEntry(program));
    return hr;
}

HRESULT UnregisterShellFileTypes(const char* program)
{
    if (!program || !*program)
        return E_INVALIDARG;
    if (ShellMimePackagePath().IsEmpty())
        return S_FALSE;
    // In the reverse order, stopping at the first file that is no longer what was written.
    if (!RemoveIfOurs(ShellDesktopEntryPath(), DesktopEntry(program)))
        return S_FALSE;
    if (!RemoveIfOurs(ShellMimePackagePath(), MimePackage()))
        return S_FALSE;
    return S_OK;
}

// The library's own full path, which the classes' InprocServer32 names.
static CString LibraryPath()
{
    char path[4096] = "";
    const DWORD n = ::GetModuleFileNameA(LumcoreModule(), path, sizeof path);
    return n > 0 && n < sizeof path ? CString(path) : CString();
}

HRESULT LumcoreRegisterServer()
{
    const CString program = GetAppFilePath();
    if (FileExists(program)) {
        RunProgram(program, "/RegServer");
        RegisterShellFileTypes(program);
    }
    const auto registerObjects = lw::CheckedHook(GetScriptObjectHooks().registerDocumentObjects,
                                                 "ScriptObjectHooks::registerDocumentObjects");
    const HRESULT objects = registerObjects ? registerObjects(LibraryPath()) : E_FAIL;
    if (FAILED(objects))
        return objects;
    return AddSharedLibraryUse(kLumcoreUseKey);
}

HRESULT LumcoreUnregisterServer()
{
    const CString program = GetAppFilePath();
    if (FileExists(program)) {
        RunProgram(program, "/UnregServer");
        UnregisterShellFileTypes(program);
    }
    RegRemoveUserSettings(HKEY_CURRENT_USER, program.Find("QzK7Glance") >= 0 ? "Software\\Varnok\\QzK7Glance"
                                                                             : "Software\\Varnok\\Qz2000");
    // Another installation still uses the library while the count stays above 0; at 0 the count,
    // its empty keys and the document objects' classes go.
    if (SharedLibraryUseCount(kLumcoreUseKey) > 0)
        RemoveSharedLibraryUse(kLumcoreUseKey);
    if (SharedLibraryUseCount(kLumcoreUseKey) == 0) {
        const auto unregisterObjects = lw::CheckedHook(GetScriptObjectHooks().unregisterDocumentObjects,
                                                       "ScriptObjectHooks::unregisterDocumentObjects");
        return unregisterObjects ? unregisterObjects() : E_FAIL;
    }
    return S_OK;
}

} // namespace lw

LONG RegRemoveUserSettings(HKEY users, const char* key)
{
    if (!key || !*key)
        return ERROR_INVALID_PARAMETER;
    // The settings of the current user only: users names that user's root.
    LONG result = ::RegDeleteTreeA(users, key);
    if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND)
        return result;
    ::RegDeleteKeyA(users, key);
    // Parents left empty go too.
    CString parent(key);
    for (int slash = parent.ReverseFind('\\'); slash > 0; slash = parent.ReverseFind('\\')) {
        parent = parent.Left(slash);
        HKEY opened = nullptr;
        if (::RegOpenKeyExA(users, parent, 0, KEY_READ, &opened) != ERROR_SUCCESS)
            break;
        DWORD subKeys = 0, values = 0;
        ::RegQueryInfoKeyA(opened, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                           nullptr, nullptr, nullptr);
        ::RegCloseKey(opened);
        if (subKeys || values || ::RegDeleteKeyA(users, parent) != ERROR_SUCCESS)
            break;
    }
    return ERROR_SUCCESS;
}
