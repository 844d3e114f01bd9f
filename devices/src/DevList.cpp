/*
 * Keeps the process-wide table of loaded device plug-ins and runs them from start-up to unload,
 * talking to each through one entry procedure. DevicesInit reads the module lines of a profile,
 * loads the DEVICE plug-ins, makes a document per input and enables updates, and only then loads
 * and starts the MODULE plug-ins. Afterwards plug-ins report through DevicesCallback, which
 * updates documents and parameter listeners and passes the message on. The table is the global
 * g_list, which most functions reach through a CpDevList guard on one shared semaphore. Layouts
 * are handed back while the plug-ins are still loaded, so DevicesStop, DevicesWriteLayouts and
 * DevicesCanClose belong before DevicesExit, which closes the documents first and then unloads in
 * reverse order.
 */
#include "DevList.h"

#include "BufRef.h"
#include "DevicesMenu.h"
#include "DevicesProfile.h"
#include "IdsDoc.h"
#include "InfoLine.h"
#include "LumwiseDoc.h"
#include "Tintset/Tintset.h"
#include "VkMenu.h"
#include "VkPath.h"
#include "VkProfile.h"
#include "VkSplash.h"
#include "mfc/CWinApp.h"
#include "mfc/CWnd.h"
#include "win32/debug.h"
#include "win32/error.h"
#include "win32/file.h"
#include "win32/hooks.h"
#include "win32/module.h"
#include "win32/profile.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>

// 1 after a successful DevicesInit; DevicesExit sets it back to 0 before it touches the first
// device.
int bDevicesInitOk = 0;
// The one lock object behind each CpDevList, so guards made in different functions and threads
// exclude each other according to their lock type.
CLockSemaphore CpDevList::SemLock;

namespace
{

// Only the first nDevices of the nAllocated entries are in use. An entry's position is its list
// index, which devices pass back in callbacks.
SDEVLIST g_list{};
// The Configure menu is in the main menu from a successful start-up to the unload.
bool g_menuMerged = false;
// Set on the GUI thread, read by the callback on device threads.
std::atomic<DEVCALLBACK> g_listenProc{nullptr};
// Guards g_docHooks only; the device table has its own lock, SemLock.
std::mutex g_hooksLock;
lw::DeviceDocHooks g_docHooks;

// Returns a copy, so a hook is called after g_hooksLock is released and may itself set or read the
// hooks without a deadlock.
lw::DeviceDocHooks DocHooks()
{
    std::lock_guard<std::mutex> g(g_hooksLock);
    return g_docHooks;
}

// Each test reads the hooks again when it is called, so hooks that are set after this table was
// constructed are seen.
const lw::ExpectedHook g_expectedHooks[] = {
    {"DeviceDocHooks::createDocument", [] { return DocHooks().createDocument != nullptr; }},
    {"DeviceDocHooks::createFrame", [] { return DocHooks().createFrame != nullptr; }},
    {"DeviceDocHooks::initialUpdateFrame", [] { return DocHooks().initialUpdateFrame != nullptr; }},
    {"DeviceDocHooks::showImageInfo", [] { return DocHooks().showImageInfo != nullptr; }},
};

// Longer fields are cut to this length, which together with the terminator still fits the MAX_PATH
// buffers they are copied to.
constexpr size_t kFieldLimit = 255;

void CopyText(char* target, const char* text)
{
    // The target must hold MAX_PATH characters. Longer text is cut and still terminated, and null
    // becomes an empty string.
    snprintf(target, MAX_PATH, "%s", text ? text : "");
}

void Splash(const CString& text)
{
    SplashSetText(text);
}

template <class... Args> CString Format(const char* format, Args... args)
{
    // The arguments go on to a printf-style call without type conversion, which is why callers
    // cast a CString to const char* first.
    CString text;
    text.Format(format, args...);
    return text;
}

// The meaning of the answer depends on the code: a count, a flag, an id or a pointer that the
// caller casts. pfnDevProc is not tested here, so the entry must have one.
UINT_PTR Call(const _SDEVENTRY& entry, UINT code, LONG_PTR wParam = 0, LONG_PTR lParam = 0)
{
    return entry.pfnDevProc(code, entry.nDeviceId, wParam, lParam);
}

HWND MainWindow()
{
    // Null while there is no main window; devices are then handed a null handle.
    CWnd* main = AfxGetMainWnd();
    return main ? main->GetSafeHwnd() : nullptr;
}

// Counts that come back from a device; a negative one counts as none.
UINT CountOf(UINT_PTR answer)
{
    // The signed view turns an answer of (UINT_PTR)-1 into -1 and so into 0. Values above
    // 0x7FFFFFFF also give 0, so an error answer does not become a huge array size.
    auto count = static_cast<INT_PTR>(answer);
    return count > 0 && count <= 0x7FFFFFFF ? static_cast<UINT>(count) : 0;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// One field of a module line: up to white space or a comma, or between double quotes.
CString ReadField(const char*& at, bool quoted)
{
    // Leading white space is skipped, then the pointer is left just behind the field, on the
    // separator. An empty field is possible: at ",x" nothing is consumed and the result is empty.
    while (IsBlank(*at))
        ++at;
    std::string field;
    if (quoted && *at == '"') {
        ++at;
        // Inside quotes blanks and commas belong to the field. A missing closing quote ends the
        // field at the end of the line.
        while (*at && *at != '"')
            field += *at++;
        if (*at == '"')
            ++at;
    } else {
        while (*at && !IsBlank(*at) && *at != ',')
            field += *at++;
    }
    if (field.size() > kFieldLimit)
        field.resize(kFieldLimit);
    return CString(field.c_str());
}

// White space, one comma, white space.
void SkipSeparator(const char*& at)
{
    // Only one comma is taken, so that an omitted field stays visible: after "lib" in
    // "lib,,my.ini" the next ReadField gives an empty field and the one after it "my.ini".
    while (IsBlank(*at))
        ++at;
    if (*at == ',')
        ++at;
    while (IsBlank(*at))
        ++at;
}

// The section copied whole into the destination, whose read-only attribute is kept as it was.
void CopySection(const char* section, const char* source, const char* destination)
{
    // The source is read before the destination is touched, so a missing source section leaves the
    // destination as it was.
    CProfileSection lines;
    if (!lines.GetSection(section, source))
        return;
    // Writing to a read-only file would fail, so the attribute is lifted for the two writes and
    // put back afterwards. The old section is deleted first, so keys that the source lacks do not
    // survive.
    DWORD attributes = ::GetFileAttributesA(destination);
    bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    if (readOnly)
        ::SetFileAttributesA(destination, attributes & ~FILE_ATTRIBUTE_READONLY);
    ::WritePrivateProfileStringA(section, nullptr, nullptr, destination);
    lines.SetSection(section, destination);
    if (readOnly)
        ::SetFileAttributesA(destination, attributes);
}

// The text is the message and the line's value is the caption, so the user sees which line is
// meant.
void ShowLineError(const char* text, const char* line)
{
    ::MessageBoxA(SplashGetTopWnd(), text, line, MB_OK);
}

// Reads a module line's value into the entry; the library name to load goes to library.
bool ReadModuleLine(const char* value, _SDEVENTRY& entry, CString& library)
{
    // A line holds name, library, section and settings file. For example, "zdrive, foo, , -" gives
    // the name "Telka Z-drive", the library "foo.dll", the section "foo" and the application's
    // profile as the settings file. Name and library are required; the other two have defaults.
    const char* at = value;
    CString name = ReadField(at, true);
    if (name.IsEmpty()) {
        ShowLineError("device name not found", value);
        return false;
    }
    // Short names from the line are replaced by full ones. The device may still overwrite the
    // result when LoadEntry asks for its display name.
    if (name == "zdrive")
        name = "Telka Z-drive";
    else if (name == "skarn2000")
        name = "Skarn 2000";
    CopyText(entry.szName, name);

    SkipSeparator(at);
    library = ReadField(at, false);
    if (library.IsEmpty()) {
        ShowLineError("dll name not found", value);
        return false;
    }
    // The name is stored as the line spells it, before the extension and the alias below are
    // applied; only the caller's library argument gets those.
    CopyText(entry.szLibrary, library);

    SkipSeparator(at);
    CString section = ReadField(at, false);
    CopyText(entry.szSection, section.IsEmpty() ? library : section);

    SkipSeparator(at);
    CString settings = ReadField(at, false);
    // No file or "-" means the profile that ConfiguredStartup stored in szProfile, which must
    // therefore be set before lines are read.
    if (settings.IsEmpty() || settings == "-") {
        CopyText(entry.szIniFile, g_list.szProfile);
    } else if (settings.Find('/') < 0) {
        // Beside the application's profile file.
        CWinApp* app = AfxGetApp();
        // A bare file name is put in the folder of the application's profile: with
        // "/home/u/app.ini" and "my.ini" the result is "/home/u/my.ini". Without a slash in the
        // profile name the bare name is kept.
        CString folder = app && app->m_pszProfileName ? app->m_pszProfileName : "";
        int slash = folder.ReverseFind('/');
        CopyText(entry.szIniFile, slash < 0 ? settings : folder.Left(slash + 1) + settings);
    } else {
        CopyText(entry.szIniFile, settings);
    }

    CString iniName = entry.szIniFile;
    iniName = iniName.Mid(PathGetBase(iniName));
    // While the section has no nonzero Upgrade2x value, it is taken over from skarn.ini in the
    // same folder. This runs on each load until the value is there. When skarn.ini has no such
    // section, nothing changes.
    if (iniName.CompareNoCase("skarn2000.ini") == 0 &&
        ::GetPrivateProfileIntA(entry.szSection, "Upgrade2x", 0, entry.szIniFile) == 0) {
        CString old = entry.szIniFile;
        PathSetBase(old, "skarn.ini");
        CopySection(entry.szSection, old, entry.szIniFile);
    }
    CProfileSection own;
    // A device without a section of its own starts from the one in the ".qzc" file of the same
    // base name, if that file exists. An existing section is left alone, which keeps the user's
    // settings.
    if (!own.GetSection(entry.szSection, entry.szIniFile)) {
        CString factory = entry.szIniFile;
        PathSetExt(factory, ".qzc");
        if (::GetFileAttributesA(factory) != INVALID_FILE_ATTRIBUTES)
            CopySection(entry.szSection, factory, entry.szIniFile);
    }

    // The extension is added before the alias test, so "qztrevix" and "qztrevix.dll" both become
    // "trevix.dll". DevicesPluginPath later turns ".dll" into ".so".
    if (library.Find('.') < 0)
        library += ".dll";
    if (library.CompareNoCase("qztrevix.dll") == 0)
        library = "trevix.dll";
    return true;
}

UINT DevicesCallback(UINT code, UINT listIndex, LONG_PTR wParam, LONG_PTR lParam);

// Loads the line's device (sub index 0) or one of its extra devices into the entry at nDevices.
bool LoadEntry(const char* value, int subIndex, UINT_PTR creator)
{
    // A full table moves to a larger one with 100 more entries. References and pointers to entries
    // taken before that are stale, so code that loads devices must look its entry up again by
    // index.
    if (g_list.nDevices >= g_list.nAllocated) {
        UINT capacity = g_list.nAllocated + 100;
        auto* table = new _SDEVENTRY[capacity]();
        if (g_list.pEntries)
            memcpy(table, g_list.pEntries, sizeof(_SDEVENTRY) * g_list.nDevices);
        delete[] g_list.pEntries;
        g_list.pEntries = table;
        g_list.nAllocated = capacity;
    }
    // The slot is filled before it is counted: nDevices rises only once the device is initialized.
    // After an earlier failure the next load reuses the slot, which is why it is cleared here.
    const UINT index = g_list.nDevices;
    _SDEVENTRY& entry = g_list.pEntries[index];
    entry = _SDEVENTRY{};
    CString library;
    if (!ReadModuleLine(value, entry, library))
        return false;

    Splash("Loading library " + library);
    CString error;
    // Only a name that DevicesPluginPath accepts is loaded; otherwise the path is empty and error
    // already says why. Extra devices load the library again, so each entry holds a reference of
    // its own for DevicesExit to release.
    CString path = lw::DevicesPluginPath(library, &error);
    HMODULE module = path.IsEmpty() ? nullptr : ::LoadLibraryA(path);
    if (!module) {
        if (error.IsEmpty())
            error = lw::LastLoadLibraryError().c_str();
        AfxMessageBox("Error Loading Library " + library + ": " + error, MB_OK);
        return false;
    }
    // Two export names are accepted, "DevProc" first and "ModuleProc" when that one is missing.
    auto proc = reinterpret_cast<DEVPROC>(::GetProcAddress(module, "DevProc"));
    if (!proc)
        proc = reinterpret_cast<DEVPROC>(::GetProcAddress(module, "ModuleProc"));
    if (!proc) {
        AfxMessageBox("Could not find the Module Procedure in " + library + ": " +
                          lw::DevicesErrorText(::GetLastError()),
                      MB_OK);
        ::FreeLibrary(module);
        return false;
    }
    entry.hLib = module;
    entry.pfnDevProc = proc;
    Splash(Format("Initializing library %s:%d", static_cast<const char*>(library), subIndex));

    HWND main = MainWindow();
    // No device id exists yet, so the window and name go to the library as a whole with kNoDevice.
    // They are sent again below with the real id.
    proc(DevProcCode::SetHwnd, kNoDevice, reinterpret_cast<LONG_PTR>(main),
         reinterpret_cast<LONG_PTR>(entry.szName));
    // These two calls use the id argument for something else: DevInit gets the settings file
    // there, CreateExtraDev the id of the device that creates it. The list index goes last, and it
    // is what DevicesCallback expects back.
    UINT_PTR id = subIndex == 0 ? proc(DevProcCode::DevInit, reinterpret_cast<UINT_PTR>(entry.szIniFile),
                                       reinterpret_cast<LONG_PTR>(entry.szSection), index)
                                : proc(DevProcCode::CreateExtraDev, creator, subIndex, index);
    // kNoDevice as the answer means that initialization failed. The library reference is given
    // back here because the entry was not counted and DevicesExit will not reach it.
    if (id == kNoDevice) {
        ::MessageBoxA(SplashGetTopWnd(), Format("initialization of %s failed", entry.szName), nullptr, MB_OK);
        entry.hLib = nullptr;
        ::FreeLibrary(module);
        return false;
    }
    entry.nDeviceId = id;
    Call(entry, DevProcCode::SetHwnd, reinterpret_cast<LONG_PTR>(main),
         reinterpret_cast<LONG_PTR>(entry.szName));

    entry.nParams = CountOf(Call(entry, DevProcCode::GetParamCount));
    if (entry.nParams) {
        // The array is zeroed, and a parameter without info keeps a null name, which the search
        // functions skip. The name is a pointer taken from the device's info, not a copy, so it
        // depends on the library staying loaded.
        entry.pParams = new SDEVPARAM[entry.nParams]();
        for (UINT i = 0; i < entry.nParams; ++i) {
            auto* info = reinterpret_cast<DEV_INFO*>(Call(entry, DevProcCode::GetParamInfo, i));
            entry.pParams[i].pszName = info ? info->pszName : nullptr;
        }
    }
    // The device may replace the name from the line in place; FindDev and the other searches
    // compare with this final name. The terminator guards against a device that fills the whole
    // buffer.
    Call(entry, DevProcCode::GetDisplayName, reinterpret_cast<LONG_PTR>(entry.szName));
    entry.szName[MAX_PATH - 1] = '\0';
    entry.nInputs = CountOf(Call(entry, DevProcCode::GetInputCount));
    if (entry.nInputs)
        entry.pfnDataProc = reinterpret_cast<DEVDATAPROC>(Call(entry, DevProcCode::GetDataProc));

    // Counted before the callback is set, because DevicesCallback drops messages whose index is
    // not below nDevices.
    ++g_list.nDevices;
    Call(entry, DevProcCode::SetCallback, reinterpret_cast<LONG_PTR>(&DevicesCallback));
    Splash(Format("Library %s:%d initialized", static_cast<const char*>(library), subIndex));

    // The count includes the device itself: 3 creates extra devices 1 and 2 from the same line,
    // with this device's id as their creator. A device that does not answer leaves 0 and gets
    // none.
    int count = 0;
    Call(entry, DevProcCode::GetDevCount, reinterpret_cast<LONG_PTR>(&count));
    for (int sub = 1; sub < count; ++sub)
        if (!LoadEntry(value, sub, id))
            return false;
    // The table may have moved with the extra devices.
    Call(g_list.pEntries[index], DevProcCode::ExtraDevCreated);
    return true;
}

// Every line of the section whose key begins with kind, in order; false when a load failed.
bool LoadLines(CProfileSection& lines, const char* kind, bool startEach)
{
    // The section is a run of terminated strings ended by an empty one. The comparison is
    // case-sensitive and looks at the start only, so "DEVICE" takes "DEVICE1=..." and
    // "DEVICE2=...". A matching line without "=" ends the reading without counting as a failure.
    const size_t kindLength = strlen(kind);
    for (const char* line = lines; line && *line; line += strlen(line) + 1) {
        if (strncmp(line, kind, kindLength) != 0)
            continue;
        const char* equals = strchr(line, '=');
        if (!equals)
            break;
        UINT first = g_list.nDevices;
        if (!LoadEntry(equals + 1, 0, 0))
            return false;
        if (!startEach)
            continue;
        // One line can add several entries through extra devices, so everything from first on is
        // started. Entries are fetched by index because the load may have moved the table.
        for (UINT i = first; i < g_list.nDevices; ++i) {
            _SDEVENTRY& entry = g_list.pEntries[i];
            Splash(Format("starting up %s", entry.szName));
            Call(entry, DevProcCode::UpdateEnable, 1, 0);
        }
    }
    return true;
}

// A device gives one size per axis; the document reads six.
struct Sizes {
    Sizes(const int* sizes, int dims)
    {
        // Missing axes get size 1, which leaves the total unchanged: {512, 256} with 2 dimensions
        // becomes 512, 256, 1, 1, 1, 1. Null sizes give six ones.
        for (int i = 0; i < 6; ++i)
            value[i] = sizes && i < dims ? sizes[i] : 1;
    }
    int value[6];
};

CLumwiseDoc* MakeDocument(const DEV_INPUT_INFO& info)
{
    Sizes sizes(info.pSizes, info.nDims);
    // With a createDocument hook the program makes the document. Without one a plain CLumwiseDoc
    // is made over the same data pointer, and it is closed again when it cannot take the format.
    if (auto create = lw::CheckedHook(DocHooks().createDocument, "DeviceDocHooks::createDocument"))
        return create(info.szDocName, info.nPixelType, info.nDims, sizes.value, info.ppszLabels, info.pData);
    auto* doc = new CLumwiseDoc;
    doc->SetTitle(info.szDocName);
    if (!doc->Resize(info.nPixelType, info.nDims, sizes.value, info.ppszLabels, 0, info.pData, 0)) {
        doc->OnCloseDocument();
        return nullptr;
    }
    return doc;
}

void GiveDefaultColorSchemes(CLumwiseDoc* doc)
{
    // The getter hands out a reference, which is released at once since only the presence of
    // schemes matters. Documents that got schemes from their layout keep them.
    IColorSchemeCollection* schemes = nullptr;
    doc->get_ColorSchemes(&schemes);
    if (schemes) {
        schemes->Release();
        return;
    }
    IColorSchemeLibrary* library = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_ColorSchemeLibrary, nullptr, CLSCTX_ALL, IID_IColorSchemeLibrary,
                                  reinterpret_cast<void**>(&library))) ||
        !library)
        return;
    if (SUCCEEDED(library->GetDefaultColorSchemeCollection(&schemes)) && schemes) {
        doc->put_ColorSchemes(schemes);
        schemes->Release();
    }
    library->Release();
}

// One document per input of every device; false once a document could not be made.
void CreateDeviceDocuments()
{
    // The first failure ends document making for the remaining inputs and devices, but the outer
    // loop goes on so that each entry gets its pDocs array with nInputs slots, the unused ones
    // empty.
    bool creating = true;
    for (UINT i = 0; i < g_list.nDevices; ++i) {
        _SDEVENTRY& entry = g_list.pEntries[i];
        entry.pDocs = new CBufRefItem[entry.nInputs];
        for (UINT j = 0; creating && j < entry.nInputs; ++j) {
            Splash(Format("Create document %d for device %s", j + 1, entry.szName));
            auto* info = reinterpret_cast<DEV_INPUT_INFO*>(Call(entry, DevProcCode::GetInputInfo, j));
            CLumwiseDoc* doc = info ? MakeDocument(*info) : nullptr;
            if (!doc) {
                creating = false;
                break;
            }
            entry.pDocs[j].Attach(doc);
            doc->m_bDeviceDoc = 1;

            Splash(Format("Retrieving layout for document %d for device %s", j + 1, entry.szName));
            // The key counts from 0 while the splash text counts from 1: document 1 reads
            // "DocInfo-0". HandOverLayouts writes under the same keys, so the two must change
            // together.
            CString layout, key = Format("DocInfo-%d", j);
            Call(entry, DevProcCode::GetConfig, reinterpret_cast<LONG_PTR>(static_cast<const char*>(key)),
                 reinterpret_cast<LONG_PTR>(&layout));
            // One copy serves this document's frame, information and update steps, so they come
            // from the same set even if the hooks are replaced meanwhile.
            lw::DeviceDocHooks hooks = DocHooks();
            CFrameWnd* frame = nullptr;
            if (auto createFrame = lw::CheckedHook(hooks.createFrame, "DeviceDocHooks::createFrame"))
                frame = createFrame(doc);
            doc->SetInfo(layout, "", CLongTime(lw::kInfoReadList), 1);

            Splash(Format("Applying layout for document %d for device %s", j + 1, entry.szName));
            // The device learns of its document only after the stored layout has been applied to
            // it.
            Call(entry, DevProcCode::SetDoc, reinterpret_cast<LONG_PTR>(doc), j);
            GiveDefaultColorSchemes(doc);
            // Only while the document library's setting asks for it; the user may have switched it off.
            if (bLwShowInfoOnStartup) {
                Splash(Format("Showing document information for document %d for device %s", j + 1,
                              entry.szName));
                if (auto showInfo = lw::CheckedHook(hooks.showImageInfo, "DeviceDocHooks::showImageInfo"))
                    showInfo(doc);
            }

            Splash(Format("Updating layout for document %d for device %s", j + 1, entry.szName));
            if (frame)
                if (auto update =
                        lw::CheckedHook(hooks.initialUpdateFrame, "DeviceDocHooks::initialUpdateFrame"))
                    update(frame, doc);
            doc->EnableClose(1);
            Splash(Format("Start update document %d for device %s", j + 1, entry.szName));
            Splash(Format("document %d for device %s created", j + 1, entry.szName));
        }
    }
}

bool ConfiguredStartup(const char* profilePath)
{
    if (g_list.nDevices == 0) {
        delete[] g_list.pEntries;
        g_list.pEntries = nullptr;
    }
    g_list.szProfile[0] = g_list.szConfiguration[0] = '\0';
    g_list.nAllocated = g_list.nDevices = 0;
    g_list.pEntries = nullptr;

    // szProfile and szConfiguration are filled before any line is loaded, since ReadModuleLine
    // falls back on szProfile.
    CDevicesProfile profile;
    profile.SetQziPath(profilePath);
    CopyText(g_list.szProfile, profile.GetQziPath());
    CopyText(g_list.szConfiguration, profile.GetConfiguration());

    CProfileSection lines;
    lines.GetSection("Modules", profile.GetIniPath());
    // The lines are moved to "Modules" and the old section is deleted, so this happens once per
    // profile. The read-only attribute is lifted for the writes and restored. The lines just read
    // remain in memory and are the ones loaded below.
    if (lines.LineCount() == 0 && g_list.szConfiguration[0]) {
        // Older profiles keep their lines in a section named after the configuration.
        lines.GetSection(g_list.szConfiguration, g_list.szProfile);
        DWORD attributes = ::GetFileAttributesA(g_list.szProfile);
        if (attributes != INVALID_FILE_ATTRIBUTES)
            ::SetFileAttributesA(g_list.szProfile, attributes & ~FILE_ATTRIBUTE_READONLY);
        if (lines.LineCount())
            lines.SetSection("Modules", g_list.szProfile);
        else
            ::WritePrivateProfileStringA("Modules", nullptr, nullptr, g_list.szProfile);
        ::WritePrivateProfileStringA(g_list.szConfiguration, nullptr, nullptr, g_list.szProfile);
        if (attributes != INVALID_FILE_ATTRIBUTES)
            ::SetFileAttributesA(g_list.szProfile, attributes);
    }

    // DEVICE lines are loaded without being started, because updates may only begin once the
    // documents exist. A failed line ends the start-up, and DevicesInit cleans up.
    if (!LoadLines(lines, "DEVICE", false))
        return false;
    CreateDeviceDocuments();
    for (UINT i = 0; i < g_list.nDevices; ++i) {
        _SDEVENTRY& entry = g_list.pEntries[i];
        Splash(Format("starting up %s", entry.szName));
        // A device without inputs gets a single enable with input 0; otherwise each input is
        // enabled by its number.
        if (entry.nInputs == 0)
            Call(entry, DevProcCode::UpdateEnable, 1, 0);
        for (UINT j = 0; j < entry.nInputs; ++j)
            Call(entry, DevProcCode::UpdateEnable, 1, j);
        Splash(Format("%s started", entry.szName));
    }
    // MODULE lines come after the documents and the running devices and are started line by line.
    // Their entries get no documents, so pDocs stays null and users of it must test for that.
    if (!LoadLines(lines, "MODULE", true))
        return false;
    // Sent to devices and modules alike, once the table is complete.
    for (UINT i = 0; i < g_list.nDevices; ++i)
        Call(g_list.pEntries[i], DevProcCode::ModulesLoaded, 1, 0);
    return true;
}

// The layouts of the entry's documents handed to the device, last first.
void HandOverLayouts(_SDEVENTRY& entry)
{
    // The unsigned count is tested before it is lowered: 2 inputs visit 1 and 0, and 0 inputs
    // visit none. Inputs without a document are skipped, so their stored layout is not
    // overwritten.
    for (UINT j = entry.nInputs; j-- > 0;) {
        CLumwiseDoc* doc = entry.pDocs ? static_cast<CLumwiseDoc*>(entry.pDocs[j]) : nullptr;
        if (!doc)
            continue;
        CString layout, key = Format("DocInfo-%d", j);
        doc->GetInfo(layout, "", lw::kInfoMetaData | lw::kInfoViews | lw::kInfoSpots);
        Call(entry, DevProcCode::SetConfig, reinterpret_cast<LONG_PTR>(static_cast<const char*>(key)),
             reinterpret_cast<LONG_PTR>(&layout));
    }
}

UINT DevicesCallback(UINT code, UINT listIndex, LONG_PTR wParam, LONG_PTR lParam)
{
    // The guard object lives to the end of the function, so the listeners at the bottom are called
    // before it is released.
    CpDevList list;
    if (listIndex >= list->nDevices)
        return 0;
    _SDEVENTRY& entry = list->pEntries[listIndex];
    switch (code) {
    case DevCallbackCode::ParamInfoChanged:
    case DevCallbackCode::ParamValueChanged:
        // The cast to unsigned makes one comparison cover both ends: -1 becomes the largest value
        // and fails the test.
        if (static_cast<ULONG_PTR>(wParam) < entry.nParams)
            entry.pParams[wParam].refList.CallBack(code);
        break;
    case DevCallbackCode::InputFormatChanged:
        if (static_cast<ULONG_PTR>(wParam) < entry.nInputs && entry.pDocs && lParam) {
            if (CLumwiseDoc* doc = entry.pDocs[wParam]) {
                auto* format = reinterpret_cast<DEV_INPUT_FORMAT*>(lParam);
                // The data pointer is asked for again, since the new format may come with another
                // buffer. Without a data procedure the document is resized with a null pointer.
                void* data = entry.pfnDataProc
                                 ? entry.pfnDataProc(entry.nDeviceId, static_cast<UINT>(wParam), 0)
                                 : nullptr;
                Sizes sizes(format->pSizes, format->nDims);
                doc->Resize(format->nPixelType, format->nDims, sizes.value, format->ppszLabels, 0, data, 0);
                if (doc->m_pDataHolder)
                    doc->m_pDataHolder->Clear(nullptr, 1);
                else
                    OutputDebugStringA("DevicesCallback: the resized device document has no pixel store\n");
                // Cleared after the resize, because a format change made by the device is no edit
                // by the user.
                doc->SetModifiedFlag(FALSE);
            }
        }
        break;
    case DevCallbackCode::NewData:
        for (UINT j = 0; j < entry.nInputs && entry.pDocs; ++j)
            if (CLumwiseDoc* doc = entry.pDocs[j])
                // The device names the last changed line; the document takes the end of the range.
                doc->DataChanged(static_cast<UINT>(wParam), static_cast<UINT>(lParam) + 1);
        break;
    default:
        break;
    }
    // Listeners also get codes that the switch does not handle. Those of the entry come first, the
    // process-wide one last.
    for (UINT i = 0; i < entry.nListeners && entry.ppfnListeners; ++i)
        if (entry.ppfnListeners[i])
            entry.ppfnListeners[i](code, listIndex, wParam, lParam);
    // Read once into a local, so a change to null on the GUI thread cannot fall between the test
    // and the call.
    if (DEVCALLBACK listen = g_listenProc)
        listen(code, listIndex, wParam, lParam);
    return 0;
}

// The length of a parameter name up to its first blank.
size_t FirstWordLength(const char* name)
{
    // "Gain dB" gives 4; a name without a blank gives its full length.
    const char* blank = strchr(name, ' ');
    return blank ? static_cast<size_t>(blank - name) : strlen(name);
}

} // namespace

// ---- CpDevList ----

CpDevList::CpDevList(CSemLock::eLockType type) : CSemLock(SemLock, type, INFINITE), m_eKind(type)
{
}

// A copy makes its own CSemLock of the same kind instead of sharing the one of the original.
CpDevList::CpDevList(const CpDevList& other)
    : CSemLock(SemLock, other.m_eKind, INFINITE), m_eKind(other.m_eKind)
{
}

CpDevList::~CpDevList() = default;

SDEVLIST* CpDevList::operator->() const
{
    // The same global table whatever the lock type; the guard adds only the locking.
    return &g_list;
}

CpDevList::operator SDEVLIST*() const
{
    return &g_list;
}

bool CpDevList::operator!() const
{
    // The table is a static object and so exists at any time. This says nothing about whether
    // devices are loaded; nDevices tells that.
    return false;
}

// ---- Hooks and the plug-in folder ----

namespace lw
{

void SetDeviceDocHooks(const DeviceDocHooks& hooks)
{
    // Replaces the whole set; a member left empty in the argument is empty afterwards. Documents
    // that already exist are not affected.
    std::lock_guard<std::mutex> g(g_hooksLock);
    g_docHooks = hooks;
}

DeviceDocHooks GetDeviceDocHooks()
{
    return DocHooks();
}

// Beside the configurations: the folder a caller (a test, a fuzz target) set is the program's.
CString DevicesGetPluginFolder()
{
    return lw::DevicesProgramFolder() + "plugins/";
}

CString DevicesPluginPath(const char* library, CString* error)
{
    CString name = library ? library : "";
    // Only a plain file name passes, so the result lies directly in the plug-in folder. Otherwise
    // the path is empty and error, if given, holds the reason.
    if (name.IsEmpty() || name.Find('/') >= 0 || name == "." || name == "..") {
        if (error)
            *error = "plug-in libraries are loaded from the plug-in folder only";
        return CString();
    }
    // Only a missing extension or ".dll" in any case is changed: "foo" and "foo.DLL" become
    // "foo.so", while "foo.so" stays.
    int dot = name.ReverseFind('.');
    if (dot < 0)
        name += ".so";
    else if (name.Mid(dot).CompareNoCase(".dll") == 0)
        name = name.Left(dot) + ".so";
    return DevicesGetPluginFolder() + name;
}

} // namespace lw

// ---- Exports ----

int DevicesInit(CFrameWnd*, const char* profilePath, COleTemplateServer*)
{
    bool ok;
    {
        // The guard ends with this block, before the menu is loaded or DevicesExit takes guards of
        // its own.
        CpDevList list;
        ok = ConfiguredStartup(profilePath);
    }
    bDevicesInitOk = ok ? 1 : 0;
    if (ok) {
        lw::DevicesLoadConfigureMenu(LWLM_CONFIGURE);
        g_menuMerged = true;
    }
    if (!ok) {
        bDevicesInitOk = 1;
        // Devices loaded before the failing line are closed down in the normal way, together with
        // their documents.
        DevicesExit();
        return 0;
    }
    return 1;
}

int DevicesStop()
{
    CpDevList list;
    // Last loaded is stopped first. Updates are switched off before the layouts are taken, and the
    // devices stay loaded until DevicesExit.
    for (UINT i = list->nDevices; i-- > 0;) {
        _SDEVENTRY& entry = list->pEntries[i];
        if (!entry.pfnDevProc)
            continue;
        Call(entry, DevProcCode::UpdateEnable, 0, 0);
        HandOverLayouts(entry);
    }
    return 1;
}

int DevicesWriteLayouts()
{
    CpDevList list;
    for (UINT i = list->nDevices; i-- > 0;) {
        _SDEVENTRY& entry = list->pEntries[i];
        if (!entry.hLib || !entry.pfnDevProc)
            continue;
        // Unlike DevicesStop this leaves the devices running; it only has their settings and
        // layouts written.
        Call(entry, DevProcCode::FlushToProfile, 0, 0);
        HandOverLayouts(entry);
    }
    return 1;
}

int DevicesCanClose()
{
    CpDevList list;
    // Forced on while the devices write their settings, so that changed ones are saved, and put
    // back on both ways out.
    int saveAll = g_bSaveAllChangedSettings;
    g_bSaveAllChangedSettings = 1;
    for (UINT i = list->nDevices; i-- > 0;) {
        _SDEVENTRY& entry = list->pEntries[i];
        if (!entry.hLib || !entry.pfnDevProc)
            continue;
        Call(entry, DevProcCode::FlushToProfile, 0, 0);
        HandOverLayouts(entry);
        // A nonzero answer refuses the close, and the remaining devices are not asked. Those asked
        // before have already written their settings by then.
        if (Call(entry, DevProcCode::CanClose, 0, 0)) {
            g_bSaveAllChangedSettings = saveAll;
            return 0;
        }
    }
    g_bSaveAllChangedSettings = saveAll;
    return 1;
}

int DevicesExit()
{
    // Removed only when a successful start merged it, so a failed start or a second exit does not
    // try again.
    if (g_menuMerged)
        lw::DevicesLoadConfigureMenu(LWLM_CONFIGURE | LWLM_REMOVE);
    g_menuMerged = false;
    bDevicesInitOk = 0;
    {
        CpDevList list;
        for (UINT i = 0; i < list->nDevices; ++i) {
            _SDEVENTRY& entry = list->pEntries[i];
            if (!entry.pDocs)
                continue;
            for (UINT j = entry.nInputs; j-- > 0;) {
                // Late callbacks never reach the documents being closed.
                entry.nInputs = j;
                CLumwiseDoc* doc = entry.pDocs[j];
                // Taken out of its slot before it is closed, so the slot no longer refers to a
                // document that the closing may delete.
                entry.pDocs[j].Detach();
                if (doc)
                    doc->OnCloseDocument();
            }
        }
    }
    // The devices are shut down without holding the list lock. Otherwise a device whose Exit waits
    // for its own thread could hang while that thread waits for the lock in DevicesCallback.
    CpDevList list(CSemLock::eLockNone);
    for (UINT i = list->nDevices; i-- > 0;) {
        _SDEVENTRY& entry = list->pEntries[i];
        if (entry.hLib) {
            Splash(Format("closing down %s", entry.szName));
            Call(entry, DevProcCode::UpdateEnable, 0, 0);
            // A negative answer keeps the library loaded. Otherwise the reference taken by this
            // entry's LoadLibrary is given back, and the code goes away with the last of them.
            auto result = static_cast<INT_PTR>(Call(entry, DevProcCode::Exit, 0, 0));
            if (result >= 0)
                ::FreeLibrary(entry.hLib);
        }
        // The fields are cleared entry by entry, since devices further down the list are still
        // running and can search the table.
        entry.hLib = nullptr;
        delete[] entry.pDocs;
        entry.pDocs = nullptr;
        entry.nInputs = 0;
        delete[] entry.pParams;
        entry.pParams = nullptr;
        entry.nParams = 0;
        Splash("done");
    }
    delete[] list->pEntries;
    list->pEntries = nullptr;
    list->nDevices = list->nAllocated = 0;
    return 1;
}

SDEVLIST* DevicesGetList()
{
    // No lock is taken; a caller that needs one makes a CpDevList.
    return &g_list;
}

DEVCALLBACK DevicesSetListenProc(DEVCALLBACK proc)
{
    // The answer is the procedure just set, not the one it replaces. Null switches listening off.
    g_listenProc = proc;
    return proc;
}

int DevicesSendMessageToAll(UINT code, LONG_PTR wParam, LONG_PTR lParam)
{
    // In list order, with the answers ignored; the result is 1 even when no device is loaded.
    CpDevList list;
    for (UINT i = 0; i < list->nDevices; ++i)
        if (list->pEntries[i].pfnDevProc)
            Call(list->pEntries[i], code, wParam, lParam);
    return 1;
}

void DevicesPostLoadBarState()
{
    DevicesSendMessageToAll(DevProcCode::PostLoadBarState, 0, 0);
}

CString DevicesGetTitle(int selector)
{
    CpDevList list;
    char buffer[256] = {};
    for (UINT i = 0; i < list->nDevices; ++i) {
        _SDEVENTRY& entry = list->pEntries[i];
        if (!entry.pfnDevProc)
            continue;
        // The first device with a nonzero answer decides. If it leaves the text empty for selector
        // 0, its display name stands in; for other selectors the empty text is returned.
        if (Call(entry, DevProcCode::GetMainTitle, reinterpret_cast<LONG_PTR>(buffer), selector)) {
            buffer[sizeof buffer - 1] = '\0';
            if (selector == 0 && !buffer[0])
                return CString(entry.szName);
            return CString(buffer);
        }
    }
    buffer[sizeof buffer - 1] = '\0';
    return CString(buffer);
}

HICON DevicesGetIcon()
{
    CpDevList list;
    for (UINT i = 0; i < list->nDevices; ++i) {
        _SDEVENTRY& entry = list->pEntries[i];
        HICON icon = nullptr;
        // With selector 3 the same message fills an HICON through the pointer instead of a text
        // buffer.
        if (entry.pfnDevProc && Call(entry, DevProcCode::GetMainTitle, reinterpret_cast<LONG_PTR>(&icon), 3))
            return icon;
    }
    return nullptr;
}

int DevicesFind(const char* device, const char* parameter, int* deviceIndex, UINT* paramIndex)
{
    if (!device || !*device)
        return 0;
    CpDevList list;
    for (UINT i = 0; i < list->nDevices; ++i) {
        _SDEVENTRY& entry = list->pEntries[i];
        if (strcmp(entry.szName, device) != 0)
            continue;
        // Set as soon as the device is found, so a result of 0 with an index written means that
        // only the parameter was missing or not asked for.
        if (deviceIndex)
            *deviceIndex = static_cast<int>(i);
        if (!parameter)
            return 0;
        for (UINT p = 0; p < entry.nParams; ++p) {
            const char* name = entry.pParams[p].pszName;
            if (!name)
                continue;
            // The parameter has to begin with the first word of the stored name: "Gain dB" is
            // found by "Gain" and also by "Gain2". The first hit wins, so the order of the
            // parameters matters.
            size_t n = FirstWordLength(name);
            if (strlen(parameter) >= n && strncmp(parameter, name, n) == 0) {
                if (paramIndex)
                    *paramIndex = p;
                return 1;
            }
        }
        return 0;
    }
    return 0;
}

_SDEVENTRY* FindDev(SDEVLIST* list, const char* name)
{
    // Takes no lock itself. The result points into the table and is valid until the table grows or
    // DevicesExit deletes it.
    if (!list || !name)
        return nullptr;
    for (UINT i = 0; i < list->nDevices; ++i)
        if (strcasecmp(list->pEntries[i].szName, name) == 0)
            return &list->pEntries[i];
#ifdef _DEBUG
    OutputDebugStringA(Format("%s %d couldn't find device %s\n", __FILE__, __LINE__, name));
#endif
    return nullptr;
}

int FindDevParam(_SDEVENTRY* entry, const char* name)
{
    if (!entry || !name)
        return -1;
    for (UINT p = 0; p < entry->nParams; ++p) {
        const char* slot = entry->pParams[p].pszName;
        if (!slot)
            continue;
        // Padding blanks at the end of the stored name are ignored; the rest must match in full,
        // without regard to case. "Gain  " is found by "gain" but not by "gain2", which is
        // stricter than DevicesFind.
        size_t length = strlen(slot);
        while (length && slot[length - 1] == ' ')
            --length;
        if (length == strlen(name) && strncasecmp(slot, name, length) == 0)
            return static_cast<int>(p);
    }
#ifdef _DEBUG
    OutputDebugStringA(
        Format("%s %d can not find parameter %s on device %s\n", __FILE__, __LINE__, name, entry->szName));
#endif
    return -1;
}

int FindDevParamName(int deviceIndex, const char* name)
{
    CpDevList list;
    if (deviceIndex < 0 || static_cast<UINT>(deviceIndex) >= list->nDevices)
        return -1;
    return FindDevParam(&list->pEntries[deviceIndex], name);
}

int ScanForClass(const char* className)
{
    if (!className)
        return -1;
    CpDevList list;
    for (UINT i = 0; i < list->nDevices; ++i) {
        _SDEVENTRY& entry = list->pEntries[i];
        for (UINT p = 0; p < entry.nParams; ++p) {
            const char* name = entry.pParams[p].pszName;
            if (!name)
                continue;
            // The first word may be "class" or a shorter beginning of it in any case, so "Cl"
            // passes and "Classes", with 7 letters, does not.
            size_t n = FirstWordLength(name);
            if (n > 5 || strncasecmp(name, "class", n) != 0)
                continue;
            char value[256] = {};
            // The value is asked from the device at each scan, not kept in the table. Its
            // comparison with className is case-sensitive.
            Call(entry, DevProcCode::GetParamValue, p, reinterpret_cast<LONG_PTR>(value));
            value[sizeof value - 1] = '\0';
            if (strcmp(value, className) == 0)
                return static_cast<int>(i);
        }
    }
    return -1;
}

CString GetDeviceName(int index)
{
    CpDevList list;
    // The sign is tested before the cast, since a negative index would turn into a large unsigned
    // one. A bad index gives an empty name.
    if (index < 0 || static_cast<UINT>(index) >= list->nDevices)
        return CString();
    return CString(list->pEntries[index].szName);
}

int GetDeviceCount()
{
    CpDevList list;
    return static_cast<int>(list->nDevices);
}

int GetDeviceItem(CString name, _SDEVENTRY** item)
{
    // The guard ends on return while the pointer stays with the caller, who may use it only as
    // long as the table is neither enlarged nor deleted. The name must match exactly, including
    // case.
    CpDevList list;
    for (UINT i = 0; i < list->nDevices; ++i)
        if (name == list->pEntries[i].szName) {
            if (item)
                *item = &list->pEntries[i];
            return 1;
        }
    if (item)
        *item = nullptr;
    return 0;
}

int GetDeviceItem(int index, _SDEVENTRY** item)
{
    CpDevList list;
    // An index out of range sets the pointer to null and returns 0. The pointer may be omitted
    // when only validity matters.
    bool valid = index >= 0 && static_cast<UINT>(index) < list->nDevices;
    if (item)
        *item = valid ? &list->pEntries[index] : nullptr;
    return valid ? 1 : 0;
}
