/*
 * Resolves a start-up profile to its files and lets a run work on a private copy of it.
 * CDevicesProfile turns a path into the .qzi, .qzc and .ini paths, CCachedDevicesProfile puts a
 * copy of the .qzi beside the original and makes it the current path, and CGlobalDevicesProfile
 * points the application's profile name at that copy. For the way back, PrepareSave settles the
 * answer, DoSave acts on it and Clear disposes of the copy, in that order. A copy that could not
 * be written back is kept and offered when the profile is next opened.
 */
#include "DevicesProfile.h"

#include "MainWindowMessages.h"
#include "VkPath.h"
#include "VkProfile.h"
#include "mfc/CWinApp.h"
#include "mfc/CWnd.h"
#include "win32/debug.h"
#include "win32/error.h"
#include "win32/errortext.h"
#include "win32/file.h"
#include "win32/hooks.h"
#include "win32/message.h"
#include "win32/profile.h"
#include "win32/registry.h"
#include "win32/sysinfo.h"
#include "win32/systime.h"
#include "win32/thread.h"
#include "win32/tick.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <strings.h>

CGlobalDevicesProfile g_DevicesProfile;

namespace
{

constexpr char kMruRoot[] = "Software\\Varnok\\Qz2000\\Default\\Profiles\\";
// The registry values are numbered from 1, so a full list is File1 to File10.
constexpr int kMruSize = 10;

// Guards g_hooks and g_programFolder, which are read and written under it.
std::mutex g_settingsLock;
lw::DevicesProfileHooks g_hooks;
CString g_programFolder;

// Returns a copy, so a hook runs with the lock released and may itself set hooks without a
// deadlock.
lw::DevicesProfileHooks Hooks()
{
    std::lock_guard<std::mutex> g(g_settingsLock);
    return g_hooks;
}

const lw::ExpectedHook g_expectedHooks[] = {
    {"DevicesProfileHooks::saveProfileDialog", [] { return Hooks().saveProfileDialog != nullptr; }},
    {"DevicesProfileHooks::chooseSaveAsPath", [] { return Hooks().chooseSaveAsPath != nullptr; }},
};

// A directory of that name does not count as a file.
bool FileExists(const char* path)
{
    DWORD attributes = ::GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Called before a file is overwritten or edited, because a read-only target would refuse the
// write. A missing file is left to the caller's next step.
void ClearReadOnly(const char* path)
{
    DWORD attributes = ::GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        ::SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY);
}

CString ReadKey(const char* section, const char* key, const char* file)
{
    return GetPrivateProfileStringA(section, key, "", file, 256);
}

CString FileTitle(const char* path)
{
    CString title;
    PathSplit(path, nullptr, &title, nullptr);
    return title;
}

CString Folder(const char* path)
{
    CString folder;
    PathSplit(path, &folder, nullptr, nullptr);
    return folder;
}

// Joined to the program's folder unless absolute, with the extension set.
CString ProgramFile(const CString& path, const char* ext)
{
    CString result;
    PathMakeAbsolute(result, lw::DevicesProgramFolder(), path);
    PathSetExt(result, ext);
    return result;
}

// Creates one level for each slash after the first character, so "/a/b/" makes "/a" and then
// "/a/b". The folder needs its closing slash, or the last level is not made. Levels that exist
// already just fail to be created, which is ignored.
void MakeFolders(const CString& folder)
{
    std::string path = static_cast<const char*>(folder);
    for (size_t at = 1; at < path.size(); ++at)
        if (path[at] == '/')
            ::CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
}

// The file's bytes; false when it cannot be read.
bool ReadBytes(const char* path, std::string& bytes)
{
    std::ifstream in(path ? path : "", std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    bytes = text.str();
    return true;
}

// The sections of an ini text by name, each with its lines in order: two texts that differ only in
// the order of their sections (a layout written again goes to the end) hold the same settings.
std::map<std::string, std::string> Sections(const std::string& text)
{
    std::map<std::string, std::string> sections;
    // Lines before the first heading are filed under the empty name. The pointer stays valid while
    // sections are added, because a std::map does not move its elements.
    std::string* current = &sections[std::string()];
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Line ends and blank lines are dropped, so texts that differ only in these compare equal.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '[')
            current = &sections[line];
        else if (!line.empty())
            *current += line + '\n';
    }
    return sections;
}

bool SameSections(const std::string& a, const std::string& b)
{
    return Sections(a) == Sections(b);
}

// The format must take two strings, first the path and then the system's text for the error.
void ShowFailure(const char* format, const char* path, DWORD error)
{
    CString text;
    text.Format(format, path, static_cast<const char*>(lw::DevicesErrorText(error)));
    AfxMessageBox(text, MB_OK);
}

CString KeptName(const CString& copy);
CString FindKeptCopy(const CString& profile);

// The old text is freed before the new one is duplicated, so the member must hold null or a malloc
// block, and text must not point into the member itself.
void SetAppText(LPCTSTR& member, const char* text)
{
    free(const_cast<char*>(member));
    member = strdup(text);
}

CString MruKey(const char* configuration)
{
    return CString(kMruRoot) + (configuration ? configuration : "");
}

// A value that is missing, too long or not a string becomes an empty entry, so index 0 stays File1
// and index 9 stays File10. Without the key the array is left empty.
CStringArray* ReadMru(const char* configuration, CStringArray& entries)
{
    entries.RemoveAll();
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, MruKey(configuration), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return &entries;
    for (int i = 1; i <= kMruSize; ++i) {
        char value[MAX_PATH * 4] = {};
        // One byte is held back so that a value stored without its terminator still ends in the
        // zero of the cleared buffer.
        DWORD size = sizeof value - 1, type = 0;
        CString name;
        name.Format("File%d", i);
        if (::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
                ERROR_SUCCESS &&
            type == REG_SZ)
            entries.Add(value);
        else
            entries.Add("");
    }
    ::RegCloseKey(key);
    return &entries;
}

// Closes the gaps while writing: the entries "a", "" and "b" become File1 and File2, and File3 to
// File10 are deleted so that no older value survives behind the new end.
void WriteMru(const char* configuration, const CStringArray& entries)
{
    HKEY key = nullptr;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, MruKey(configuration), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                          &key, nullptr) != ERROR_SUCCESS)
        return;
    int written = 0;
    for (int i = 0; i < entries.GetSize() && written < kMruSize; ++i) {
        if (entries[i].IsEmpty())
            continue;
        CString name;
        name.Format("File%d", ++written);
        ::RegSetValueExA(key, name, 0, REG_SZ,
                         reinterpret_cast<const BYTE*>(static_cast<const char*>(entries[i])),
                         static_cast<DWORD>(entries[i].GetLength() + 1));
    }
    for (int i = written + 1; i <= kMruSize; ++i) {
        CString name;
        name.Format("File%d", i);
        ::RegDeleteValueA(key, name);
    }
    ::RegCloseKey(key);
}

HWND MainWindow()
{
    CWnd* main = AfxGetMainWnd();
    return main ? main->GetSafeHwnd() : nullptr;
}

void SendToMainWindow(UINT message)
{
    if (HWND main = MainWindow())
        ::SendMessageA(main, message, 0, 0);
}

} // namespace

namespace lw
{

void SetDevicesProfileHooks(const DevicesProfileHooks& hooks)
{
    std::lock_guard<std::mutex> g(g_settingsLock);
    g_hooks = hooks;
}

void SetDevicesProgramFolder(const char* folder)
{
    std::lock_guard<std::mutex> g(g_settingsLock);
    g_programFolder = folder ? folder : "";
    // The stored folder ends in a slash whatever the caller passed. An empty folder withdraws the
    // setting, and DevicesProgramFolder then falls back to the program's real folder.
    if (!g_programFolder.IsEmpty() && g_programFolder.Right(1) != "/")
        g_programFolder += "/";
}

CString DevicesProgramFolder()
{
    std::lock_guard<std::mutex> g(g_settingsLock);
    if (!g_programFolder.IsEmpty())
        return g_programFolder;
    return CString(lw::GetProgramFolder().c_str());
}

CString DevicesErrorText(DWORD code)
{
    return CString(lw::SystemErrorText(code).c_str());
}

} // namespace lw

// ---- CDevicesProfile ----

CDevicesProfile::CDevicesProfile() = default;

// Copies only the path and resolves it again, so the new object shows the files as they are now
// and not the other object's stored fields.
CDevicesProfile::CDevicesProfile(const CDevicesProfile& other)
{
    SetQziPath(other.GetQziPath());
}

CDevicesProfile& CDevicesProfile::operator=(const CDevicesProfile& other)
{
    if (this != &other)
        SetQziPath(other.GetQziPath());
    return *this;
}

CDevicesProfile::~CDevicesProfile() = default;

// Looks for the path under the shared profiles folder, then with .qzi set, then for an .ini in the
// program's folder. For "Lab" that means Lab, Lab.qzi and finally Lab.ini, from which the default
// profile Lab.qzi is made. If none exists the result is 0 and the members keep their values; once
// a file is found they are replaced, even when the closing check returns 0.
int CDevicesProfile::SetQziPath(const char* path)
{
    if (!path || !*path)
        return 0;
    CString candidate;
    PathMakeAbsolute(candidate, GetSharedProfilesFolder(), path);
    if (!FileExists(candidate)) {
        PathSetExt(candidate, ".qzi");
        if (!FileExists(candidate)) {
            // The default profile of a configuration is made from its initial-settings file.
            CString ini = ProgramFile(path, ".ini");
            if (!FileExists(ini))
                return 0;
            CString name = FileTitle(candidate);
            // The name goes into the .ini before the copy is taken, so the new profile carries it
            // too and the refresh further down does not run for it.
            ClearReadOnly(ini);
            ::WritePrivateProfileStringA("Configuration", "Name", name, ini);
            candidate = GetDefaultQziPath(name);
            MakeFolders(Folder(candidate));
            ClearReadOnly(candidate);
            ::CopyFileA(ini, candidate, FALSE);
        }
    }
    m_strQziPath = candidate;
    // A profile that names no configuration is taken to belong to the one named like its file.
    m_strConfiguration = ReadKey("Configuration", "Name", m_strQziPath);
    if (m_strConfiguration.IsEmpty())
        m_strConfiguration = FileTitle(m_strQziPath);
    CString config = ReadKey("Configuration", "Config", m_strQziPath);
    // The Config and Init keys may point to files named differently from the configuration;
    // without them both files take the configuration's name.
    m_strQzcPath = ProgramFile(config.IsEmpty() ? m_strConfiguration : config, ".qzc");
    CString init = ReadKey("Configuration", "Init", m_strQziPath);
    m_strIniPath = ProgramFile(init.IsEmpty() ? m_strConfiguration : init, ".ini");

    if (FileExists(m_strIniPath) && ReadKey("Configuration", "Name", m_strIniPath).IsEmpty()) {
        // An initial-settings file without its name refreshes the default profile.
        ClearReadOnly(m_strIniPath);
        ::WritePrivateProfileStringA("Configuration", "Name", m_strConfiguration, m_strIniPath);
        CString defaultProfile = GetDefaultQziPath(m_strConfiguration);
        MakeFolders(Folder(defaultProfile));
        ClearReadOnly(defaultProfile);
        ::CopyFileA(m_strIniPath, defaultProfile, FALSE);
        // The name just written keeps this branch from running again on the next call. The list of
        // recent profiles is emptied along with the refresh.
        ClearMRUList(m_strConfiguration);
    }
    return CheckQziPath();
}

CString CDevicesProfile::GetProfile()
{
    return FileTitle(m_strQziPath);
}

// The configuration "Glance", in whatever case, passes without its files being looked for; others
// need the profile, the .qzc and the .ini.
int CDevicesProfile::CheckQziPath() const
{
    if (m_strConfiguration.CompareNoCase("Glance") == 0)
        return 1;
    return FileExists(m_strQziPath) && FileExists(m_strQzcPath) && FileExists(m_strIniPath) ? 1 : 0;
}

int CDevicesProfile::CompareConfiguration(const char* name) const
{
    return name && m_strConfiguration.CompareNoCase(name) == 0 ? 1 : 0;
}

// The profile's own bitmap wins over the one in the .qzc, and the configuration's name is the last
// resort. The file itself is not checked here.
CString CDevicesProfile::GetBmpPath() const
{
    CString bitmap = ReadKey("Configuration", "Bitmap", m_strQziPath);
    if (bitmap.IsEmpty())
        bitmap = ReadKey("Configuration", "Bitmap", m_strQzcPath);
    if (bitmap.IsEmpty())
        bitmap = m_strConfiguration;
    return ProgramFile(bitmap, ".bmp");
}

// The first variable that is set and not empty decides, in the order ProgramFiles, XDG_DATA_HOME,
// HOME. Only HOME gets .local/share added, since XDG_DATA_HOME already names a data folder.
CString CDevicesProfile::GetSharedProfilesFolder()
{
    char value[MAX_PATH] = {};
    CString base;
    if (::GetEnvironmentVariableA("ProgramFiles", value, sizeof value) && *value) {
        base = value;
    } else if (::GetEnvironmentVariableA("XDG_DATA_HOME", value, sizeof value) && *value) {
        base = value;
    } else if (::GetEnvironmentVariableA("HOME", value, sizeof value) && *value) {
        base = value;
        PathConcat(base, ".local/share");
    }
    CString folder;
    PathConcat(folder, base, "Varnok/Shared/Profiles/");
    return folder;
}

CString CDevicesProfile::GetDefaultQziPath(const char* configuration)
{
    CString path;
    PathConcat(path, GetSharedProfilesFolder(), configuration ? configuration : "");
    PathSetExt(path, ".qzi");
    return path;
}

// Moves the path to the front: with A, B, C stored, adding C gives C, A, B. When ten others are
// stored, WriteMru drops the oldest.
void CDevicesProfile::AddToMRU(const char* configuration, const char* path)
{
    if (!path || !*path)
        return;
    char full[MAX_PATH * 4] = {};
    ::GetFullPathNameA(path, sizeof full, full, nullptr);
    CStringArray entries;
    ReadMru(configuration, entries);
    // Runs from the end so that a removal does not shift the entries still to be visited.
    for (int i = static_cast<int>(entries.GetSize()) - 1; i >= 0; --i)
        if (entries[i].IsEmpty() || PathCompare(entries[i], full))
            entries.RemoveAt(i);
    entries.InsertAt(0, full);
    WriteMru(configuration, entries);
}

// Deletes the configuration's key with all its values and creates it again, so the key exists but
// holds no paths.
void CDevicesProfile::ClearMRUList(const char* configuration)
{
    HKEY key = nullptr;
    ::RegDeleteTreeA(HKEY_CURRENT_USER, MruKey(configuration));
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, MruKey(configuration), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                          &key, nullptr) == ERROR_SUCCESS) {
        ::RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
        ::RegCloseKey(key);
    }
}

// Goes through GetAllMRU so that gaps are passed over: with File1 missing and File2 set, File2 is
// returned. An empty string means there is no entry.
CString CDevicesProfile::GetFirstMRU(const char* configuration)
{
    CStringArray entries;
    GetAllMRU(configuration, entries);
    return entries.GetSize() ? entries[0] : CString();
}

int CDevicesProfile::GetAllMRU(const char* configuration, CStringArray& out)
{
    CStringArray entries;
    ReadMru(configuration, entries);
    out.RemoveAll();
    for (int i = 0; i < entries.GetSize(); ++i)
        if (!entries[i].IsEmpty())
            out.Add(entries[i]);
    return static_cast<int>(out.GetSize());
}

// ---- CCachedDevicesProfile ----

CCachedDevicesProfile::CCachedDevicesProfile() = default;

CCachedDevicesProfile::~CCachedDevicesProfile()
{
    Clear();
}

// Makes the working copy through which the run reads and writes its settings. The original is
// touched here only when its Modules section is out of date.
int CCachedDevicesProfile::SetQziPath(const char* path)
{
    CDevicesProfile resolved;
    // The path is resolved in a separate object first, so a bad one leaves the present working
    // copy in use.
    if (!resolved.SetQziPath(path))
        return 0;
    Clear();

    CString profile = resolved.GetQziPath();
    // The .ini decides the Modules section. The profile is rewritten only when the two differ in
    // length or bytes, and this happens before the copy is made so that the copy has the current
    // lines.
    CProfileSection own, initial;
    own.GetSection("Modules", profile);
    initial.GetSection("Modules", resolved.GetIniPath());
    if (own.GetLength() != initial.GetLength() || memcmp(static_cast<char*>(own), static_cast<char*>(initial),
                                                         static_cast<size_t>(own.GetLength())) != 0) {
        ClearReadOnly(profile);
        initial.SetSection("Modules", profile);
    }
    m_strOriginalPath = profile;

    CString folder = Folder(profile), title = FileTitle(profile), copy;
    // The process id and a hexadecimal counter make the name: title Lab, process 4711 and counter
    // 0x1A2B give ".~Lab_p4711_1A2B.qzi" in the profile's folder. The counter goes up until no
    // such file exists. CopyOwnerByName reads this form back, so both must change together.
    for (DWORD counter = ::GetTickCount();; ++counter) {
        copy.Format("%s.~%s_p%u_%X.qzi", static_cast<const char*>(folder), static_cast<const char*>(title),
                    ::GetCurrentProcessId(), counter);
        if (::GetFileAttributesA(copy) == INVALID_FILE_ATTRIBUTES)
            break;
    }
    // The settings of a run whose copy back failed were kept: the user decides whether this run
    // goes on from them.
    CString source = profile;
    const CString kept = FindKeptCopy(profile);
    if (!kept.IsEmpty()) {
        CString question;
        question.Format("The settings of an earlier run could not be saved to the startup profile %s; they "
                        "were kept in %s.\n\nUse them in this run? No discards them.",
                        static_cast<const char*>(profile), static_cast<const char*>(kept));
        if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) == IDYES)
            source = kept;
        else if (!::DeleteFileA(kept))
            ShowFailure("Deleting file %s failed:%s\n", kept, ::GetLastError());
    }
    if (!::CopyFileA(source, copy, FALSE)) {
        ShowFailure("Failed to make the working copy of the startup profile %s: %s", copy, ::GetLastError());
        return 0;
    }
    // CopyFile carries the attributes over, and a read-only copy would refuse the writes that
    // follow.
    ClearReadOnly(copy);
    m_bFromKept = source != profile;
    if (m_bFromKept) {
        // The configuration's module lines as the profile has them now.
        initial.SetSection("Modules", copy);
        // The kept file goes only after its content is in the new working copy, so a failed copy
        // above does not lose it.
        if (!::DeleteFileA(kept))
            ShowFailure("Deleting file %s failed:%s\n", kept, ::GetLastError());
    }
    // This stamp tells DeleteAbandonedCopies which process owns the copy; PrepareSave leaves it
    // out of its comparison.
    CString process;
    process.Format("%u", ::GetCurrentProcessId());
    ::WritePrivateProfileStringA("Configuration", "Process", process, copy);
    // A profile without its name (emptied or damaged) runs the configuration of the user's file:
    // whoever reads the copy would otherwise take the copy's own title for it.
    if (ReadKey("Configuration", "Name", copy).IsEmpty())
        ::WritePrivateProfileStringA("Configuration", "Name", resolved.GetConfiguration(), copy);
    // Set only once the copy exists, so after a failure Clear has no file to delete.
    m_strTempPath = copy;
    m_bMarked = false;
    // The base class resolves the copy, so m_strQziPath now names the working copy while
    // m_strOriginalPath keeps the user's file.
    return CDevicesProfile::SetQziPath(copy);
}

// Gives the title of the user's file, since the base class would return the working copy's title
// with its process id.
CString CCachedDevicesProfile::GetProfile()
{
    if (!m_strOriginalPath.IsEmpty())
        return FileTitle(m_strOriginalPath);
    return CDevicesProfile::GetProfile();
}

// Unlike GetProfile this keeps the extension. A backslash is looked for first, then a slash; a
// path with neither gives an empty string.
CString CCachedDevicesProfile::GetOriginalProfile() const
{
    int at = m_strOriginalPath.ReverseFind('\\');
    if (at < 0)
        at = m_strOriginalPath.ReverseFind('/');
    return at < 0 ? CString() : m_strOriginalPath.Mid(at + 1);
}

void CCachedDevicesProfile::MarkUnchanged()
{
    // Settings taken from a kept copy are not in the profile yet: the end of the run offers them.
    m_bMarked = !m_bFromKept && !m_strTempPath.IsEmpty() && ReadBytes(m_strTempPath, m_unchanged);
}

// Decides what DoSave will do and copies nothing itself. It returns 0 only when the user cancels,
// and then the earlier answer stays as it was.
int CCachedDevicesProfile::PrepareSave(bool noSave)
{
    if (noSave) {
        m_strSaveAnswer = "save_no";
        return 1;
    }
    // Only what changed since the program's own start-up writes makes a question.
    if (std::string now; m_bMarked && ReadBytes(m_strTempPath, now) && SameSections(now, m_unchanged)) {
        m_strSaveAnswer = "save_no";
        return 1;
    }
    // These differences do not count as changes by the user: Process is written into the copy by
    // SetQziPath, and Modules is taken from the .ini. The number passed below must match the
    // table's length.
    static const sCompareProfileSkipEntry skip[] = {
        {"Configuration", "Process"},
        {"Modules", nullptr},
        {nullptr, "history\tdate\t"},
        {nullptr, "history\tdateGMT\t"},
    };
    if (!CompareProfiles(m_strTempPath, m_strOriginalPath, skip, 4)) {
        m_strSaveAnswer = "save_no";
        return 1;
    }
    // An installed dialog replaces the plain question and may also answer "saveas" with a path of
    // its own.
    if (auto dialog = lw::CheckedHook(Hooks().saveProfileDialog, "DevicesProfileHooks::saveProfileDialog")) {
        CString answer, path;
        if (!dialog(m_strOriginalPath, answer, path))
            return 0;
        m_strSaveAnswer = answer;
        m_strSaveAsPath = path;
        return 1;
    }
    switch (AskSaveChangedSettings2(GetOriginalProfile(), nullptr)) {
    case IDCANCEL:
        return 0;
    case IDNO:
        m_strSaveAnswer = "save_no";
        return 1;
    default:
        m_strSaveAnswer = "save";
        return 1;
    }
}

// Acts on the stored answer: "saveas" writes to the chosen path, "save" to the original. With
// another answer, such as "save_no", the target stays empty and nothing is copied.
void CCachedDevicesProfile::DoSave()
{
    m_bKeepCopy = false;
    if (m_strOriginalPath.IsEmpty())
        return;
    CString target;
    if (m_strSaveAnswer == "saveas")
        target = m_strSaveAsPath;
    else if (m_strSaveAnswer == "save")
        target = m_strOriginalPath;
    if (target.IsEmpty())
        return;
    ClearReadOnly(target);
    if (!::CopyFileA(m_strTempPath, target, FALSE)) {
        // The working copy stays, so nothing of the run is lost.
        m_bKeepCopy = true;
        ShowFailure("Failed to save the changes to the startup profile %s: %s", target, ::GetLastError());
        return;
    }
    // The copy brings the working copy's attributes with it, so a hidden one would hide the user's
    // profile as well.
    DWORD attributes = ::GetFileAttributesA(target);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN))
        ::SetFileAttributesA(target, attributes & ~FILE_ATTRIBUTE_HIDDEN);
    // After "saveas" the new file becomes the original, so later saves and the list of recent
    // profiles use it.
    m_strOriginalPath = target;
    AddToMRU(m_strConfiguration, target);
}

// Asks the main window to write its settings into the working copy, then copies that back without
// a question. SendMessage returns after the message is handled, so the flag is raised just for
// that time. DoSave returns nothing; m_bKeepCopy tells whether its copy failed.
int CCachedDevicesProfile::Save()
{
    if (!AfxGetApp())
        return 0;
    g_bSaveAllChangedSettings = 1;
    SendToMainWindow(lw::mainwnd::kSaveSettings);
    g_bSaveAllChangedSettings = 0;
    m_strSaveAnswer = "save";
    DoSave();
    return m_bKeepCopy ? 0 : 1;
}

// A null or empty path asks through the hook, and a refused name is reported and asked for again,
// even if the caller supplied it. No hook, a cancelled dialog or an empty choice returns 0 with
// the original path unchanged.
int CCachedDevicesProfile::SaveAs(const char* path)
{
    CString candidate = path ? path : "";
    for (;;) {
        if (candidate.IsEmpty()) {
            auto choose = lw::CheckedHook(Hooks().chooseSaveAsPath, "DevicesProfileHooks::chooseSaveAsPath");
            if (!choose || !choose(Folder(m_strOriginalPath), candidate) || candidate.IsEmpty())
                return 0;
        }
        CString message;
        if (VerifySaveAsName(candidate, message))
            break;
        AfxMessageBox(message, MB_OK);
        candidate.Empty();
    }
    if (!PathCompare(candidate, m_strOriginalPath)) {
        ClearReadOnly(candidate);
        if (!::CopyFileA(m_strOriginalPath, candidate, FALSE)) {
            ShowFailure("Failed to save the changes to the startup profile %s: %s", candidate,
                        ::GetLastError());
            return 0;
        }
    }
    // Must change before DoSave runs, because the answer "save" writes to whatever
    // m_strOriginalPath names.
    m_strOriginalPath = candidate;
    if (!AfxGetApp())
        return 0;
    g_bSaveAllChangedSettings = 1;
    SendToMainWindow(lw::mainwnd::kSaveSettings);
    SendToMainWindow(lw::mainwnd::kProfileTitle);
    g_bSaveAllChangedSettings = 0;
    m_strSaveAnswer = "save";
    DoSave();
    return m_bKeepCopy ? 0 : 1;
}

// Refuses the default profile of another configuration. While K7 runs, Lab.qzi in the shared
// folder is refused if the program's folder has a Lab.qzc, but K7.qzi there is accepted, as is any
// name in a different folder. The running configuration comes from the global object, not from
// this one.
int CCachedDevicesProfile::VerifySaveAsName(CString& path, CString& message)
{
    CString title = FileTitle(path);
    if (PathCompare(Folder(path), GetSharedProfilesFolder()) &&
        title.CompareNoCase(g_DevicesProfile.GetConfiguration()) != 0 &&
        FileExists(ProgramFile(title, ".qzc"))) {
        message.Format(
            "This file can not be replaced because it is the default profile for the %s configuration.",
            static_cast<const char*>(title));
        return 0;
    }
    return 1;
}

// Runs from the destructor and before a new copy is made. Emptying m_strTempPath makes a second
// call do nothing.
void CCachedDevicesProfile::Clear()
{
    m_bMarked = false;
    if (m_strTempPath.IsEmpty())
        return;
    if (m_bKeepCopy) {
        // The copy back failed: the copy holds the run's settings. Under its kept name no clean-up
        // of abandoned copies takes it, and the next run of the profile offers it.
        m_bKeepCopy = false;
        const CString kept = KeptName(m_strTempPath);
        // Without the replace flag an existing kept file is not overwritten; the move fails and
        // the user is told where the settings are.
        if (!::MoveFileExA(m_strTempPath, kept, 0))
            ShowFailure("The settings of this run stay in %s: %s", m_strTempPath, ::GetLastError());
        m_strTempPath.Empty();
        return;
    }
    if (!::DeleteFileA(m_strTempPath))
        ShowFailure("Deleting file %s failed:%s\n", m_strTempPath, ::GetLastError());
    m_strTempPath.Empty();
}

namespace
{

// The process id in a working copy's name ".~<title>_p<pid>_<hex>.qzi", 0 for a name without one.
DWORD CopyOwnerByName(const char* name)
{
    const size_t length = std::strlen(name);
    // Six characters are the least that hold ".~" and ".qzi"; the same six are cut off below to
    // leave the stem.
    if (length < 6 || std::strncmp(name, ".~", 2) != 0 || strcasecmp(name + length - 4, ".qzi") != 0)
        return 0;
    const std::string stem(name + 2, length - 6);
    // Searched from the right, because the title may itself contain underscores or "_p". For the
    // stem "Lab_p4711_1A2B" the last underscore is at 9 and "_p" at 3, so the digits from 5 to 8
    // give 4711.
    const size_t hex = stem.rfind('_');
    if (hex == std::string::npos || hex + 1 == stem.size() ||
        stem.find_first_not_of("0123456789ABCDEFabcdef", hex + 1) != std::string::npos)
        return 0;
    const size_t mark = stem.rfind("_p", hex);
    // Refuses an empty id, one of more than ten digits and one with other characters in it.
    if (mark == std::string::npos || mark + 2 >= hex || hex - mark - 2 > 10 ||
        stem.find_first_not_of("0123456789", mark + 2) < hex)
        return 0;
    const unsigned long pid = std::strtoul(stem.c_str() + mark + 2, nullptr, 10);
    // A larger number would not fit a signed 32-bit id and counts as no id.
    return pid <= 0x7FFFFFFFul ? static_cast<DWORD>(pid) : 0;
}

// A working copy kept after a failed copy back: its name with ".kept" for ".qzi", which no clean-up
// of working copies takes.
CString KeptName(const CString& copy)
{
    // Cuts exactly four characters, so the name passed in must end in ".qzi".
    return copy.Left(copy.GetLength() - 4) + ".kept";
}

// The newest copy kept for the profile file: "<folder>.~<title>_p<pid>_<hex>.kept"; empty when none.
CString FindKeptCopy(const CString& profile)
{
    const CString folder = Folder(profile), title = FileTitle(profile);
    CString pattern = folder + ".~" + title + "_p*.kept";
    WIN32_FIND_DATAA found{};
    HANDLE find = ::FindFirstFileA(pattern, &found);
    if (find == INVALID_HANDLE_VALUE)
        return CString();
    CString newest;
    FILETIME newestTime{};
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        // Only a name of the program's own form: the process and the hexadecimal counter.
        const std::string name = found.cFileName;
        // With .qzi put back, CopyOwnerByName can check the name. The comparison starts at 2 to
        // skip ".~" and, unlike a pattern that may ignore case, needs the title's exact spelling.
        const std::string asCopy = name.substr(0, name.size() - 5) + ".qzi";
        if (CopyOwnerByName(asCopy.c_str()) == 0 ||
            asCopy.compare(2, title.GetLength() + 2, std::string(title) + "_p") != 0)
            continue;
        // The first match is taken as it is, and a later one replaces it only if it was written
        // more recently.
        if (newest.IsEmpty() || ::CompareFileTime(&found.ftLastWriteTime, &newestTime) > 0) {
            newest = folder + found.cFileName;
            newestTime = found.ftLastWriteTime;
        }
    } while (::FindNextFileA(find, &found));
    ::FindClose(find);
    return newest;
}

} // namespace

// Deletes the working copies left by processes that no longer run and returns how many went. The
// pattern ends in .qzi, so kept copies are not found.
int CCachedDevicesProfile::DeleteAbandonedCopies(const char* folder)
{
    CString pattern;
    PathConcat(pattern, folder ? folder : "", ".~*.qzi");
    WIN32_FIND_DATAA found{};
    HANDLE find = ::FindFirstFileA(pattern, &found);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    int deleted = 0;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        CString copy;
        PathConcat(copy, folder, found.cFileName);
        // Only copies this program made carry a process stamp, in the name or inside (a copy killed
        // before its stamp was written has only the name's); a file without one is left alone, and
        // so is one whose two stamps disagree.
        const CString stamp = ReadKey("Configuration", "Process", copy);
        char* end = nullptr;
        // -1 stands for no stamp inside, as 0 is a stamp with a meaning of its own. Text that is
        // not a whole number leaves the file alone.
        const long inside = stamp.IsEmpty() ? -1 : strtol(stamp, &end, 10);
        if (!stamp.IsEmpty() && (!end || *end))
            continue;
        const DWORD byName = CopyOwnerByName(found.cFileName);
        long process = inside;
        // With 4711 in the name, a stamp of 4711 or none inside gives 4711, while a stamp of 4712
        // spares the file.
        if (byName != 0) {
            if (inside >= 0 && static_cast<DWORD>(inside) != byName)
                continue;
            process = static_cast<long>(byName);
        }
        if (process < 0)
            continue;
        // 0 marks a copy nobody owns.
        if (static_cast<DWORD>(process) == ::GetCurrentProcessId() ||
            lw::ProcessIsRunning(static_cast<DWORD>(process)))
            continue;
        if (::DeleteFileA(copy))
            ++deleted;
    } while (::FindNextFileA(find, &found));
    ::FindClose(find);
    return deleted;
}

// ---- CGlobalDevicesProfile ----

int CGlobalDevicesProfile::SetQziPath(const char* path)
{
    // Resolved in advance so that a bad path returns before the application's names are changed.
    CDevicesProfile resolved;
    if (!resolved.SetQziPath(path))
        return 0;
    CWinApp* app = AfxGetApp();
    if (app && !m_strQziPath.IsEmpty()) {
        // Whatever is written while the profile changes goes to the copy being left.
        SetAppText(app->m_pszProfileName, m_strQziPath);
        SetAppText(app->m_pszAppName, LwGetAppTitle());
    }
    CCachedDevicesProfile::SetQziPath(path);
    if (app && !m_strTempPath.IsEmpty()) {
        // From here the application's profile functions work on the new copy. Its displayed name
        // comes from the copy, then from the .qzc, then from the general title.
        SetAppText(app->m_pszProfileName, m_strTempPath);
        CString name = ReadKey("Configuration", "Application", m_strTempPath);
        if (name.IsEmpty())
            name = ReadKey("Configuration", "Application", m_strQzcPath);
        if (name.IsEmpty())
            name = LwGetAppTitle();
        SetAppText(app->m_pszAppName, name);
    }
    return 1;
}

int CGlobalDevicesProfile::SetQziPath(const char* path, int addToMRU)
{
    int result = SetQziPath(path);
    // Records the user's file, since the working copy's path is gone after the run.
    if (result && addToMRU)
        AddToMRU(m_strConfiguration, m_strOriginalPath);
    return result;
}
