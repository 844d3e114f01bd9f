/*
 * Holds one launcher item: it loads and saves its values in the registry and starts its program,
 * with the active image if the arguments contain "$P". Launch first settles which file to pass
 * (the one behind the image, the saved document or a fresh temporary copy), then builds the
 * argument list and starts the program without waiting for its end. The free functions do the text
 * and file name work for it. Update derives m_nPosition from the arguments and must run after they
 * change, as Launch and the dialogs rely on it. Temporary files are not deleted here; their names
 * go back to the caller.
 */
#include "LauncherItem.h"

#include "IdsDoc.h"
#include "LumwiseDoc.h"
#include "SaveFormat.h"
#include "VkPath.h"

#include "LwDataHolder.h"
#include "mfc/CWinApp.h"
#include "win32/errortext.h"
#include "win32/file.h"
#include "win32/registry.h"
#include "win32/thread.h"

#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace
{

// Falls back to the default for a missing key or value, another type, or a text that doesn't fit
// the buffer, so callers need no error handling.
CString ReadString(HKEY key, const char* name, const char* dflt)
{
    char buffer[4096];
    // One byte of the buffer is held back for the terminating NUL, since a registry string may be
    // stored without one.
    DWORD type = 0, size = sizeof buffer - 1;
    if (!key ||
        ::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return CString(dflt);
    buffer[std::min<DWORD>(size, sizeof buffer - 1)] = '\0';
    return CString(buffer);
}

// Like ReadString, with the default for a null key, a missing value or another type.
DWORD ReadDword(HKEY key, const char* name, DWORD dflt)
{
    DWORD value = 0, type = 0, size = sizeof value;
    if (!key ||
        ::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD)
        return dflt;
    return value;
}

// Items share one key and differ by suffix: "Title" with index 0 is "Title_0".
CString Indexed(const char* name, int index)
{
    CString text;
    text.Format("%s_%d", name, index);
    return text;
}

// The extension of a path (from the last "." after the last "/"), empty without one.
CString ExtensionOf(const CString& path)
{
    return path.Mid(PathGetExt(path));
}

// The names include "." and ".." and come in no fixed order; a folder that can't be opened gives
// an empty list.
std::vector<std::string> FolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir))
            names.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

} // namespace

namespace lw::launcher
{

// Splits first and puts the file name in afterwards, so blanks in the name can't break it into
// several arguments: "-n $P" with "/tmp/a b.tif" gives two arguments, "-n" and "/tmp/a b.tif".
std::vector<std::string> LaunchArguments(const char* arguments, const char* fileName)
{
    // Split as a command line whose program is a placeholder, so no argument is taken as one.
    std::vector<std::string> args =
        lw::SplitCommandLine((std::string("x ") + (arguments ? arguments : "")).c_str());
    // Takes the placeholder off again.
    if (!args.empty())
        args.erase(args.begin());
    // Without a file a "$P" would be passed on as it stands.
    if (!fileName)
        return args;
    // Replaces the first "$P" and stops. It may be part of an argument: "--in=$P" becomes
    // "--in=/tmp/a.tif".
    for (std::string& arg : args) {
        const size_t at = arg.find("$P");
        if (at != std::string::npos) {
            arg.replace(at, 2, fileName);
            break;
        }
    }
    return args;
}

// The command as a readable line for Launch's error message; the program itself is started from
// the argument list and not from this text.
CString LaunchCommandLine(const char* application, const char* arguments, const char* fileName)
{
    CString line;
    line.Format("\"%s\"", application ? application : "");
    const CString args(arguments ? arguments : "");
    const int at = args.Find("$P");
    if (at < 0 || !fileName) {
        line += " " + args;
        return line;
    }
    CString name(fileName);
    // True for arguments like "$P" already in quotes: there the position is 1, with a quote at 0
    // and another at 3. A name with blanks then gets no second pair.
    const bool quoted = at > 0 && args[at - 1] == '"' && at + 2 < args.GetLength() && args[at + 2] == '"';
    if (name.Find(' ') >= 0 && !quoted)
        name = "\"" + name + "\"";
    line += " " + args.Left(at) + name + args.Mid(at + 2);
    return line;
}

// Lists the files that share a path's name up to its last dot: for "/tmp/a.tif" also "/tmp/a.ics",
// but not "/tmp/ab.tif". Launch calls it before and after saving, to find the extra files that a
// format writes beside the main one.
std::vector<std::string> FilesOfStem(const char* path)
{
    const std::string full(path ? path : "");
    const size_t slash = full.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : full.substr(0, slash);
    const std::string name = full.substr(slash == std::string::npos ? 0 : slash + 1);
    const size_t dot = name.rfind('.');
    // The dot belongs to the stem; without it "a" would match "ab.tif" as well.
    const std::string stem = (dot == std::string::npos ? name : name.substr(0, dot)) + ".";
    std::vector<std::string> found;
    for (const std::string& entry : FolderNames(folder)) {
        // Longer than the stem, so at least one character must follow the dot.
        if (entry.size() > stem.size() && entry.compare(0, stem.size(), stem) == 0 &&
            entry.find('/') == std::string::npos)
            found.push_back(folder + "/" + entry);
    }
    // readdir gives no fixed order; sorting makes the result the same from call to call.
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace lw::launcher

// --- CLauncherItem ---

CLauncherItem::CLauncherItem() : m_strArguments("$P"), m_strFileFormat(".tif")
{
    // With the default arguments "$P" the position is 0, so a new item passes an image.
    Update();
}

CLauncherItem::CLauncherItem(const CLauncherItem& other)
{
    *this = other;
}

CLauncherItem::~CLauncherItem() = default;

// Copies the stored values and lets Update derive the position and the icon again, so the two
// can't disagree with the arguments. A new stored field must be added here too, as the copy
// constructor uses this operator.
CLauncherItem& CLauncherItem::operator=(const CLauncherItem& other)
{
    if (this == &other)
        return *this;
    m_strTitle = other.m_strTitle;
    m_strApplication = other.m_strApplication;
    m_strWorkingFolder = other.m_strWorkingFolder;
    m_strArguments = other.m_strArguments;
    m_strFileFormat = other.m_strFileFormat;
    m_bShareFile = other.m_bShareFile;
    Update();
    return *this;
}

// m_nPosition is where "$P" starts in the arguments, 5 for "--in=$P", or -1 without it. Its sign
// tells the launcher and the dialogs whether the item needs an image.
void CLauncherItem::Update()
{
    m_nPosition = m_strArguments.Find("$P");
    // The desktop offers no small shell icon of a program file here: the entry has none.
    m_hSmallIcon = nullptr;
}

void CLauncherItem::Load(int index)
{
    // The key stays null if it can't be opened; the readers below then give their defaults, and
    // the close is skipped.
    HKEY key = nullptr;
    ::RegOpenKeyExA(HKEY_CURRENT_USER, kLauncherKey, 0, KEY_READ, &key);
    m_strTitle = ReadString(key, Indexed("Title", index), "Application to Launch");
    m_strApplication = ReadString(key, Indexed("Application", index), "");
    m_strWorkingFolder = ReadString(key, Indexed("WorkingFolder", index), "");
    // The default here is empty, unlike the constructor's "$P": an item stored without arguments
    // starts its program without an image.
    m_strArguments = ReadString(key, Indexed("Arguments", index), "");
    m_strFileFormat = ReadString(key, Indexed("FileFormat", index), "");
    m_bShareFile = static_cast<int>(ReadDword(key, Indexed("ShareFile", index), 1));
    if (key)
        ::RegCloseKey(key);
    Update();
}

// Writes under the names that Load reads. If the key can't be made, nothing is saved and no
// message appears.
void CLauncherItem::Save(int index) const
{
    HKEY key = nullptr;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, kLauncherKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                          nullptr) != ERROR_SUCCESS)
        return;
    // The size counts the terminating NUL, as the registry expects for REG_SZ.
    auto text = [&](const char* name, const CString& value) {
        ::RegSetValueExA(key, Indexed(name, index), 0, REG_SZ,
                         reinterpret_cast<const BYTE*>(static_cast<LPCTSTR>(value)),
                         static_cast<DWORD>(value.GetLength() + 1));
    };
    text("Title", m_strTitle);
    text("Application", m_strApplication);
    text("WorkingFolder", m_strWorkingFolder);
    text("Arguments", m_strArguments);
    text("FileFormat", m_strFileFormat);
    const DWORD share = static_cast<DWORD>(m_bShareFile);
    ::RegSetValueExA(key, Indexed("ShareFile", index), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&share),
                     sizeof share);
    ::RegCloseKey(key);
}

// Starts the program and returns the temporary files made for it, also when the save or the start
// fails, so that the caller can delete them later.
std::vector<std::string> CLauncherItem::Launch()
{
    // Takes in only files this call has written. The image's own files are passed to the program
    // but never put here, or the launcher would delete the user's data.
    std::vector<std::string> made;
    CString fileName;
    bool haveFile = false;
    if (m_nPosition >= 0) {
        CLumwiseDoc* doc = IdsDocGetActiveDoc();
        if (!doc) {
            AfxMessageBox("This command requires an open image", MB_OK);
            return made;
        }
        // An ".ids" image shared with the program: the file that holds it.
        if (m_strFileFormat.CompareNoCase(".ids") == 0 && m_bShareFile && doc->m_pDataHolder) {
            const char* backing = nullptr;
            if (SUCCEEDED(doc->m_pDataHolder->GetFileName(&backing)) && backing && *backing) {
                CString name(backing);
                SDataLayout* layout = nullptr;
                // A writable image may differ from its header on disk, so the header is written
                // anew beside it before the program looks: "/a/b.ids" gets "/a/b.ics".
                if (SUCCEEDED(doc->m_pDataHolder->GetLayout(&layout)) && layout &&
                    (layout->dwAccess & GENERIC_WRITE)) {
                    CString header = name.Left(PathGetExt(name)) + ".ics";
                    // Hands over a writable buffer with room for 8 more characters; ReleaseBuffer
                    // then sets the string's length again from its content.
                    doc->IcsWrite(header.GetBuffer(header.GetLength() + 8), 0, 0, 0, 0);
                    header.ReleaseBuffer();
                }
                fileName = name;
                haveFile = true;
            }
        }
        if (!haveFile) {
            // The filter is found by a made-up file name such as "image.tif".
            CSaveFormat* format = sfList.FindFilter(CString("image") + m_strFileFormat);
            if (!format || m_strFileFormat.IsEmpty()) {
                CString text;
                text.Format("Can not save image in format %s", static_cast<LPCTSTR>(m_strFileFormat));
                AfxMessageBox(text, MB_OK);
                return made;
            }
            const CString own = doc->GetPathName();
            // The document's own file can be passed if sharing is on, the image has been saved,
            // the extension is the wanted one and nothing has changed since. Failing one of these,
            // a copy is made.
            if (m_bShareFile && !own.IsEmpty() && ExtensionOf(own).CompareNoCase(m_strFileFormat) == 0 &&
                !doc->IsModified()) {
                fileName = own; // the saved file is what the image shows
            } else {
                // A copy of the image in the temporary folder; the document keeps its save format,
                // its path and its modified flag.
                fileName = GetTempPathName(m_strFileFormat, nullptr);
                // Taken before the save, so that files already there with the same stem are not
                // counted as this launch's.
                const std::vector<std::string> before = lw::launcher::FilesOfStem(fileName);
                BOOL saved = FALSE;
                if (!fileName.IsEmpty()) {
                    CSaveOptions* options = format->CreateOptions(doc);
                    // An exception from the saving code counts as a failed save, so the options
                    // are still deleted and the files already written still get listed.
                    try {
                        saved = options && options->OnSave(fileName);
                    } catch (...) {
                        saved = FALSE;
                    }
                    delete options;
                }
                const std::vector<std::string> after = lw::launcher::FilesOfStem(fileName);
                for (const std::string& file : after) {
                    // The target itself is listed even if it was there before, since the name was
                    // made for this launch; its companions count only if they are new.
                    if (file == static_cast<LPCTSTR>(fileName) ||
                        std::find(before.begin(), before.end(), file) == before.end())
                        made.push_back(file);
                }
                if (!saved) {
                    CString text;
                    text.Format("Error saving the image to the file %s", static_cast<LPCTSTR>(fileName));
                    AfxMessageBox(text, MB_OK);
                    return made; // what the failed save left is the launcher's to delete
                }
            }
            haveFile = true;
        }
    }
    // The application is one element by itself, so a path with blanks needs no quotes.
    std::vector<std::string> argv{static_cast<LPCTSTR>(m_strApplication)};
    for (std::string& arg :
         lw::launcher::LaunchArguments(m_strArguments, haveFile ? static_cast<LPCTSTR>(fileName) : nullptr))
        argv.push_back(std::move(arg));
    PROCESS_INFORMATION process{};
    // A relative program name is looked up along PATH; the program starts in its working folder
    // (the program's current one when none is set). The start itself is awaited: a program that
    // can't be run fails here.
    if (lw::CreateProcessArgv(
            argv, m_strWorkingFolder.IsEmpty() ? nullptr : static_cast<LPCTSTR>(m_strWorkingFolder),
            &process)) {
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    } else {
        // Read at once, because later calls may overwrite the error code.
        const DWORD error = ::GetLastError();
        char text[512] = "";
        ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 1033,
                         text, sizeof text, nullptr);
        CString message;
        message.Format(
            "Error executing line %s:\n%s",
            static_cast<LPCTSTR>(lw::launcher::LaunchCommandLine(
                m_strApplication, m_strArguments, haveFile ? static_cast<LPCTSTR>(fileName) : nullptr)),
            text);
        AfxMessageBox(message, MB_OK);
    }
    return made;
}
