/*
 * Carries a device from creation to removal: a numbered request enters DevProc, goes through a
 * table to a virtual operation, and mostly ends at the parameter list or the settings file.
 * DevInit comes first, since it stores the section and file that later profile calls use. SetHwnd
 * must precede GetConfig and SetConfig, which build section names from the device name. Menu
 * commands arrive separately, through a cookie map that the devices share under a lock. Exit takes
 * down the sheet, menu item and window before the object is deleted.
 */
#include "DevBase.h"

#include "VkMenu.h"
#include "VkPath.h"
#include "VkProfile.h"
#include "VkPropPage.h"
#include "VkRecorder.h"
#include "VkSplash.h"
#include "com/dispatch.h"
#include "mfc/CCmdTarget.h"
#include "mfc/CWinApp.h"
#include "mfc/winuser.h"
#include "win32/debug.h"
#include "win32/error.h"
#include "win32/file.h"
#include "win32/format.h"
#include "win32/profile.h"
#include "win32/sysinfo.h"
#include "win32/thread.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace
{

// Handed to the save prompts, and tested when the settings sheet is created to decide whether the
// administrator notice appears.
constexpr const char kPrivilege[] = "SeSystemtimePrivilege";

// The menu items' command ids: a device's address does not fit the menu's 32-bit id.
std::mutex g_menuLock;
std::map<UINT, CDevBase*> g_menuDevices;
// Counts up and is not wound back when a device goes, so a late command for a removed device finds
// no entry instead of reaching a newer device.
UINT g_nextCookie = 1;

// Null means the device has left the map; MenuFunc then ignores the command.
CDevBase* DeviceOfCookie(UINT cookie)
{
    std::lock_guard<std::mutex> g(g_menuLock);
    auto found = g_menuDevices.find(cookie);
    return found == g_menuDevices.end() ? nullptr : found->second;
}

// The arguments pass through a printf-style call, so callers cast a CString to const char* first.
template <class... Args> CString Format(const char* format, Args... args)
{
    CString text;
    text.Format(format, args...);
    return text;
}

// The section's lines as one text, each line followed by a line feed.
bool ReadSection(const char* section, const char* file, CString& text)
{
    CProfileSection lines;
    if (!lines.GetSection(section, file))
        return false;
    std::string out;
    // The block is a run of zero-terminated strings closed by an empty one: a=1, zero, b=2, zero,
    // zero becomes a=1, line feed, b=2, line feed.
    for (const char* at = lines; *at; at += strlen(at) + 1)
        out += std::string(at) + "\n";
    text = out.c_str();
    return true;
}

void WriteSection(const char* section, const char* file, const std::string& lines)
{
    std::string block = lines;
    // The lines bring their own closing zeros. This one ends the block, and c_str adds another, so
    // even an empty text arrives as a properly ended empty block.
    block += '\0';
    // One write: a kill leaves the old section, never none.
    lw::CIniWriteBatch batch(file);
    ::WritePrivateProfileStringA(section, nullptr, nullptr, file);
    ::WritePrivateProfileSectionA(section, block.c_str(), file);
    batch.Commit();
}

} // namespace

// A handler listed here runs on the thread that owns the window, whichever thread posted the
// message; that is how work from other threads gets across.
BEGIN_MESSAGE_MAP(CDevBase, CWnd)
ON_MESSAGE(WM_DEV_DO_SETTINGS, &CDevBase::OnDoSettings)
ON_MESSAGE(WM_DEV_PARAM_VALUE, &CDevBase::OnSetParamValue)
ON_MESSAGE(WM_DEV_PARAM_INFO, &CDevBase::OnSetParamInfo)
ON_MESSAGE(WM_DEV_SHOW_ERROR, &CDevBase::OnShowError)
END_MESSAGE_MAP()

const CDevBase::DEVPROCFUNC CDevBase::DevProcFuncTable[36] = {
    &CDevBase::DevInit,          &CDevBase::Exit,
    &CDevBase::SetCallback,      &CDevBase::SetHwnd,
    &CDevBase::GetParamCount,    &CDevBase::GetParamInfo,
    &CDevBase::GetParamValue,    &CDevBase::SetParamInfo,
    &CDevBase::SetParamValue,    &CDevBase::GetInputCount,
    &CDevBase::GetInputInfo,     &CDevBase::SetCapturePriority,
    &CDevBase::GetDataProc,      &CDevBase::UpdateEnable,
    &CDevBase::GetConfig,        &CDevBase::SetConfig,
    &CDevBase::SetDoc,           &CDevBase::GetMainTitle,
    &CDevBase::GetIcon,          &CDevBase::GetInfo,
    &CDevBase::GetDevCount,      &CDevBase::CreateExtraDev,
    &CDevBase::GetDisplayName,   &CDevBase::ExtraDevCreated,
    &CDevBase::GetDispObject,    &CDevBase::IsParamValueValid,
    &CDevBase::CanClose,         &CDevBase::ModulesLoaded,
    &CDevBase::PostLoadBarState, &CDevBase::RecordParamMacro,
    &CDevBase::GetRelatedDoc,    &CDevBase::GetParamValueString,
    &CDevBase::NewInput,         &CDevBase::AfterLoadVBAProjects,
    &CDevBase::FlushToProfile,   &CDevBase::ShowMainWindow,
};

// Makes an unshown window that serves to receive messages: a child of the main window when there
// is one, otherwise a message-only window. It belongs to the constructing thread, which
// OnWindowThread later tests. If creation fails, m_hWnd stays null and the device still gets its
// cookie.
CDevBase::CDevBase(UINT listIndex, CDevBase* parent) : m_nListIndex(listIndex), m_pParent(parent)
{
    CWnd* main = AfxGetMainWnd();
    HWND owner = main && main->GetSafeHwnd() ? main->GetSafeHwnd() : HWND_MESSAGE;
    CreateEx(0, AfxRegisterWndClass(0), "", owner == HWND_MESSAGE ? 0 : WS_CHILD, 0, 0, 100, 100, owner,
             nullptr);
    if (m_hWnd)
        ::SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, kDevWindowMarker);
    std::lock_guard<std::mutex> g(g_menuLock);
    m_nMenuCookie = g_nextCookie++;
    g_menuDevices[m_nMenuCookie] = this;
}

// The cookie goes first, so that no new menu lookup finds a device that is being taken apart. The
// window may already be gone through Exit or a failed DevInit, hence the test before
// DestroyWindow.
CDevBase::~CDevBase()
{
    {
        std::lock_guard<std::mutex> g(g_menuLock);
        g_menuDevices.erase(m_nMenuCookie);
    }
    if (m_pParent)
        m_pParent->OnUnloadSubDevice(this);
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
    // The parameters are members of the derived class and are gone already; they left the list.
    CParList().swap(m_parList);
}

// Without a window the answer is true for any thread, so callers act directly instead of posting
// to a null handle.
bool CDevBase::OnWindowThread() const
{
    return !m_hWnd || ::GetWindowThreadProcessId(m_hWnd, nullptr) == ::GetCurrentThreadId();
}

void CDevBase::ReportFailure(const CString& text)
{
    ::OutputDebugStringA(text + "\n");
    if (OnWindowThread()) {
        ::MessageBoxA(SplashGetTopWnd(), text, LwGetAppTitle(), MB_OK | MB_ICONERROR);
        return;
    }
    // Only the window's thread shows a box.
    auto* copy = new CString(text);
    // Once posted, the copy belongs to the message and OnShowError deletes it; if the post fails
    // nobody will receive it, so it is freed here.
    if (!m_hWnd || !::PostMessageA(m_hWnd, WM_DEV_SHOW_ERROR, 0, reinterpret_cast<LPARAM>(copy)))
        delete copy;
}

LRESULT CDevBase::OnShowError(WPARAM, LPARAM lParam)
{
    auto* text = reinterpret_cast<CString*>(lParam);
    if (text)
        ::MessageBoxA(SplashGetTopWnd(), *text, LwGetAppTitle(), MB_OK | MB_ICONERROR);
    delete text;
    return 0;
}

// Pointers to virtual members still dispatch virtually, so the base class's table reaches a
// derived class's override. The id serves only the error text, where the casts keep the low 32
// bits of the arguments.
UINT_PTR CDevBase::DevProc(UINT code, UINT_PTR id, LONG_PTR wParam, LONG_PTR lParam)
{
    // The bound is the size of DevProcFuncTable; a new code needs its table entry and this number
    // changed together.
    if (code >= 36)
        return 0;
    try {
        return (this->*DevProcFuncTable[code])(wParam, lParam);
    } catch (...) {
        ReportFailure(Format("Unhandled exception in %s, message %d (%d,%d,%d)",
                             static_cast<const char*>(m_strName), static_cast<int>(code),
                             static_cast<int>(id), static_cast<int>(wParam), static_cast<int>(lParam)));
        return 0;
    }
}

// ---- Creation and settings ----

UINT_PTR CDevBase::DevInit(LONG_PTR section, LONG_PTR settingsFile)
{
    m_strSection = section ? reinterpret_cast<const char*>(section) : "";
    m_strSettingsFile = settingsFile ? reinterpret_cast<const char*>(settingsFile) : "";
    CProfileSection lines;
    // A section missing from the settings file is seeded from the .qzc file of the same base name,
    // so later reads need only the settings file: /a/b.ini leads to /a/b.qzc.
    if (!m_strSettingsFile.IsEmpty() && !lines.GetSection(m_strSection, m_strSettingsFile)) {
        CString qzc = m_strSettingsFile;
        int dot = qzc.ReverseFind('.');
        int slash = qzc.ReverseFind('/');
        // Only a dot after the last slash starts an extension. In /a.b/conf the dot is at 2 and
        // the slash at 4, so nothing is cut and the result is /a.b/conf.qzc.
        if (dot > slash)
            qzc = qzc.Left(dot);
        qzc += ".qzc";
        if (lines.GetSection(m_strSection, qzc))
            lines.SetSection(m_strSection, m_strSettingsFile);
    }
    // The object's own address is the id that later calls carry. On failure the window goes at
    // once, and DevBaseProc deletes the object when it sees kNoDevice.
    if (Init())
        return reinterpret_cast<UINT_PTR>(this);
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
    return kNoDevice;
}

int CDevBase::Init()
{
    return ReadProfile(nullptr, nullptr);
}

int CDevBase::ReadProfile(const char* section, const char* settingsFile)
{
    if (section)
        m_strSection = section;
    if (settingsFile)
        m_strSettingsFile = settingsFile;
    // The size is read anew each turn, so a parameter appended while another is being applied is
    // visited too.
    for (size_t i = 0; i < m_parList.size(); ++i) {
        CParBase* par = m_parList[i];
        DWORD options = par->GetOptions();
        // ParPersistent wins: a parameter with both flags is loaded from the profile and not set
        // again here.
        if (options & ParPersistent) {
            ::OutputDebugStringA(Format("Retrieving property %s\n", par->GetName()));
            par->GetProfile();
        } else if (options & ParForceSet) {
            // Set again to its own value, so that the device applies it.
            alignas(8) char value[kParTextMax + 1] = {};
            // A variant can own a string or an object, so it needs a real CComVariant that
            // releases it; the other types use the plain buffer, which has room for kParTextMax
            // characters and a closing zero.
            if (par->GetParamInfo()->nType == DevTypeVariant) {
                CComVariant v;
                par->GetParamValue(&v);
                par->SetParamValue(&v);
            } else {
                par->GetParamValue(value);
                par->SetParamValue(value);
            }
        }
    }
    // Cleared after the loop, so a change flagged while the values are applied does not count as
    // unsaved.
    m_bChanged = FALSE;
    return 1;
}

// A section or file given here stays in force after the call, so later profile reads and writes go
// there too.
int CDevBase::WriteProfile(const char* section, const char* settingsFile)
{
    if (section)
        m_strSection = section;
    if (settingsFile)
        m_strSettingsFile = settingsFile;
    for (CParBase* par : m_parList)
        if (par->GetOptions() & ParPersistent)
            par->SetProfile();
    m_bChanged = FALSE;
    return 1;
}

// Asks the persistent parameters in turn and stops at the first change. m_bChanged, open to
// derived classes, covers settings held outside the parameters.
BOOL CDevBase::IsProfileChanged()
{
    for (CParBase* par : m_parList)
        if ((par->GetOptions() & ParPersistent) && par->IsProfileChanged())
            return TRUE;
    return m_bChanged;
}

BOOL CDevBase::AskForSave()
{
    if (!IsProfileChanged())
        return 0;
    if (AskSaveChangedSettings(m_strName, kPrivilege)) {
        WriteProfile(nullptr, nullptr);
        return 1;
    }
    // Declining restores the stored values, so the device goes on with what the file holds.
    ReadProfile(nullptr, nullptr);
    return 0;
}

// 0 lets the close go on, 1 holds it back. Unlike in AskForSave, a No reads nothing back, so the
// changed values stay in memory.
UINT_PTR CDevBase::CanClose(LONG_PTR, LONG_PTR)
{
    if (!IsProfileChanged())
        return 0;
    int answer = AskSaveChangedSettings2(m_strName, kPrivilege);
    if (answer == IDYES) {
        WriteProfile(nullptr, nullptr);
        return 0;
    }
    if (answer == IDNO)
        return 0;
    // Cancel, or an answer nobody gave: the close waits, nothing is dropped.
    return 1;
}

CString CDevBase::GetProfileString(const char* key, const char* defaultValue)
{
    // Room for 255 characters and the zero; a longer value comes back cut.
    char buffer[256];
    ::GetPrivateProfileStringA(m_strSection, key, defaultValue ? defaultValue : "", buffer, sizeof buffer,
                               m_strSettingsFile);
    return CString(buffer);
}

int CDevBase::GetProfileInt(const char* key, int defaultValue)
{
    return static_cast<int>(::GetPrivateProfileIntA(m_strSection, key, defaultValue, m_strSettingsFile));
}

double CDevBase::GetProfileFloat(const char* key, double defaultValue)
{
    CString text = GetProfileString(key, "");
    double value = defaultValue;
    // An absent key gives empty text, which converts nothing. The default is assigned again in
    // case the scan touched value before failing.
    if (lw::Scan(text, "%lf", &value) != 1)
        value = defaultValue;
    return value;
}

// A null value deletes the key, as WritePrivateProfileString defines it.
void CDevBase::SetProfileString(const char* key, const char* value)
{
    ::WritePrivateProfileStringA(m_strSection, key, value, m_strSettingsFile);
}

void CDevBase::SetProfileInt(const char* key, int value)
{
    SetProfileString(key, Format("%d", value));
}

void CDevBase::SetProfileFloat(const char* key, double value)
{
    // One digit before the point and 16 after make 17 significant digits, enough for a double to
    // read back exactly: 0.1 is stored as 1.0000000000000001e-01.
    SetProfileString(key, Format("%.16le", value));
}

// ---- Procedure operations ----

UINT_PTR CDevBase::Exit(LONG_PTR, LONG_PTR)
{
    if (m_pSettingsSheet && m_pSettingsSheet->GetSafeHwnd())
        m_pSettingsSheet->DestroyWindow();
    // The item is removed while the cookie is still in the map; the object itself outlives Exit.
    LoadMenu(3);
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
    return 1;
}

UINT_PTR CDevBase::SetCallback(LONG_PTR callback, LONG_PTR)
{
    m_pfnCallback = reinterpret_cast<DEVCALLBACK>(callback);
    return 1;
}

// Gates Callback and the two parameter notification handlers. A device starts disabled, and
// notifications handled meanwhile are dropped, not kept for later.
UINT_PTR CDevBase::UpdateEnable(LONG_PTR enable, LONG_PTR)
{
    m_bEnabled = enable ? TRUE : FALSE;
    return 1;
}

// A sub-device keeps its own name as a suffix: given Unit, one named Input becomes Unit Input, and
// each further call would add another prefix. The name is settled before LoadMenu, which passes it
// to the menu item.
UINT_PTR CDevBase::SetHwnd(LONG_PTR, LONG_PTR name)
{
    CString given = name ? reinterpret_cast<const char*>(name) : "";
    if (m_pParent)
        m_strName = given + " " + m_strName;
    else
        m_strName = given;
    LoadMenu(2);
    return 1;
}

// The caller's buffer must hold MAX_PATH characters; a longer name is cut to fit. The answer is 0
// even when the name was written.
UINT_PTR CDevBase::GetDisplayName(LONG_PTR buffer, LONG_PTR)
{
    if (buffer)
        snprintf(reinterpret_cast<char*>(buffer), MAX_PATH, "%s", static_cast<const char*>(m_strName));
    return 0;
}

UINT_PTR CDevBase::ShowMainWindow(LONG_PTR show, LONG_PTR)
{
    if (show) {
        // The deferral must end before DoSettings runs, or the call would be put off again. Only
        // the fact of a request was kept, so the sheet is asked for page 0 whatever page was
        // wanted.
        m_bDeferSettings = FALSE;
        if (m_bSettingsPending) {
            m_bSettingsPending = FALSE;
            DoSettings(nullptr, 0);
        }
    }
    return 0;
}

UINT_PTR CDevBase::GetConfig(LONG_PTR key, LONG_PTR text)
{
    const char* name = key ? reinterpret_cast<const char*>(key) : "";
    CString section = Format("%s-%s", static_cast<const char*>(m_strName), name);
    CString found;
    if (ReadSection(section, m_strSettingsFile, found)) {
        *reinterpret_cast<CString*>(text) = found;
        return 1;
    }
    // Layouts stored under the list index move to the device name. For device Osc with index 3 and
    // key Main, Osc-Main is tried first, then 3-Main, whose lines are stored as Osc-Main so that
    // the next call finds them at once.
    CString older = Format("%d-%s", static_cast<int>(m_nListIndex), name);
    CProfileSection lines;
    if (!lines.GetSection(older, m_strSettingsFile))
        return 0;
    ReadSection(older, m_strSettingsFile, found);
    ::WritePrivateProfileStringA(older, nullptr, nullptr, m_strSettingsFile);
    lines.SetSection(section, m_strSettingsFile);
    *reinterpret_cast<CString*>(text) = found;
    return 1;
}

// Stores the text as the section GetConfig looks for first; a null text leaves that section empty.
// The caller's string is altered on the way and afterwards reads only up to its first zero, so
// storing it again takes a fresh copy.
UINT_PTR CDevBase::SetConfig(LONG_PTR key, LONG_PTR text)
{
    auto* layout = reinterpret_cast<CString*>(text);
    const char* name = key ? reinterpret_cast<const char*>(key) : "";
    CString section = Format("%s-%s", static_cast<const char*>(m_strName), name);
    std::string lines;
    if (layout) {
        std::string original = static_cast<const char*>(*layout);
        // The caller's text gets zero characters in place of its line feeds.
        std::string zeroed = original;
        for (char& c : zeroed)
            if (c == '\n')
                c = '\0';
        char* buffer = layout->GetBuffer(static_cast<int>(zeroed.size()));
        memcpy(buffer, zeroed.data(), zeroed.size());
        // The length is given because the text now holds zeros, and measuring it would stop at the
        // first one.
        layout->ReleaseBuffer(static_cast<int>(zeroed.size()));
        size_t start = 0;
        while (start < original.size()) {
            size_t end = original.find('\n', start);
            if (end == std::string::npos)
                end = original.size();
            std::string line = original.substr(start, end - start);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // A blank line would become an empty string, which ends a section block early, so it
            // is left out: a=1, CR LF, CR LF, b=2 is stored as the two strings a=1 and b=2.
            if (!line.empty())
                lines += line + '\0';
            start = end + 1;
        }
    }
    WriteSection(section, m_strSettingsFile, lines);
    return 1;
}

UINT_PTR CDevBase::GetParamCount(LONG_PTR, LONG_PTR)
{
    return m_parList.size();
}

// The cast turns a negative id into a huge number, so one comparison rejects both ends. The bound
// is the virtual GetParamCount, so an override must not answer more than m_parList holds.
#define DEVBASE_PARAM(id) (static_cast<ULONG_PTR>(id) < GetParamCount(0, 0) ? m_parList[id] : nullptr)

UINT_PTR CDevBase::GetParamInfo(LONG_PTR id, LONG_PTR)
{
    CParBase* par = DEVBASE_PARAM(id);
    return par ? reinterpret_cast<UINT_PTR>(par->GetParamInfo()) : 0;
}

// What out must point to depends on the parameter's type: ReadProfile passes a CComVariant for
// DevTypeVariant and a byte buffer for the others. An unknown id answers 0.
UINT_PTR CDevBase::GetParamValue(LONG_PTR id, LONG_PTR out)
{
    CParBase* par = DEVBASE_PARAM(id);
    return par ? par->GetParamValue(reinterpret_cast<void*>(out)) : 0;
}

UINT_PTR CDevBase::SetParamInfo(LONG_PTR id, LONG_PTR info)
{
    CParBase* par = DEVBASE_PARAM(id);
    return par ? par->SetParamInfo(reinterpret_cast<void*>(info)) : 0;
}

UINT_PTR CDevBase::SetParamValue(LONG_PTR id, LONG_PTR in)
{
    CParBase* par = DEVBASE_PARAM(id);
    return par ? par->SetParamValue(reinterpret_cast<void*>(in)) : 0;
}

UINT_PTR CDevBase::IsParamValueValid(LONG_PTR id, LONG_PTR candidate)
{
    CParBase* par = DEVBASE_PARAM(id);
    return par ? par->IsValid(reinterpret_cast<void*>(candidate)) : 0;
}

UINT_PTR CDevBase::GetParamValueString(LONG_PTR id, LONG_PTR out)
{
    CParBase* par = DEVBASE_PARAM(id);
    return par ? par->GetParamValueString(reinterpret_cast<CString*>(out)) : 0;
}

// Serves parameter ids only. MenuFunc asks with id -1 for the device's own object, which a derived
// class must supply by overriding this. S_OK can come with a null object, so callers check both; a
// non-null one carries a reference that the caller releases.
UINT_PTR CDevBase::GetDispObject(LONG_PTR id, LONG_PTR out)
{
    if (id < 0 || static_cast<ULONG_PTR>(id) >= GetParamCount(0, 0))
        return static_cast<UINT>(E_INVALIDARG);
    IVkPropertyCallback* sink = m_parList[id]->GetParamInfo()->pSink;
    // The sink is the device's own object, an IDispatch only when its class says so.
    IDispatch* dispatch = sink ? dynamic_cast<IDispatch*>(sink) : nullptr;
    if (auto* target = reinterpret_cast<IDispatch**>(out)) {
        *target = dispatch;
        if (dispatch)
            dispatch->AddRef();
    }
    return S_OK;
}

UINT_PTR CDevBase::RecordParamMacro(LONG_PTR id, LONG_PTR)
{
    CParBase* par = DEVBASE_PARAM(id);
    if (!par || !par->GetParamInfo()->pSink)
        return static_cast<UINT>(E_NOTIMPL);
    return static_cast<UINT>(par->GetParamInfo()->pSink->RecordMacro());
}

#undef DEVBASE_PARAM

// From here to FlushToProfile the base class answers 0 and writes nothing through the arguments;
// the table needs a target for each code, and a device overrides those it supports.
UINT_PTR CDevBase::GetInputCount(LONG_PTR, LONG_PTR)
{
    return 0;
}
UINT_PTR CDevBase::GetInputInfo(LONG_PTR, LONG_PTR)
{
    return 0;
}
UINT_PTR CDevBase::SetCapturePriority(LONG_PTR, LONG_PTR)
{
    return 0;
}
UINT_PTR CDevBase::GetDataProc(LONG_PTR, LONG_PTR)
{
    return 0;
}
UINT_PTR CDevBase::SetDoc(LONG_PTR, LONG_PTR)
{
    return 0;
}
UINT_PTR CDevBase::GetMainTitle(LONG_PTR, LONG_PTR)
{
    return 0;
}
UINT_PTR CDevBase::GetIcon(LONG_PTR, LONG_PTR)
{
    return 0;
}
UINT_PTR CDevBase::GetInfo(LONG_PTR, LONG_PTR)
{
    return 0;
}
UINT_PTR CDevBase::GetDevCount(LONG_PTR, LONG_PTR)
{
    return 0;
}
UINT_PTR CDevBase::CreateExtraDev(LONG_PTR, LONG_PTR)
{
    return 0;
}
UINT_PTR CDevBase::ExtraDevCreated(LONG_PTR, LONG_PTR)
{
    return 0;
}
UINT_PTR CDevBase::ModulesLoaded(LONG_PTR, LONG_PTR)
{
    return 0;
}
UINT_PTR CDevBase::PostLoadBarState(LONG_PTR, LONG_PTR)
{
    return 0;
}
UINT_PTR CDevBase::GetRelatedDoc(LONG_PTR, LONG_PTR)
{
    return 0;
}
UINT_PTR CDevBase::NewInput(LONG_PTR, LONG_PTR)
{
    return 0;
}
UINT_PTR CDevBase::AfterLoadVBAProjects(LONG_PTR, LONG_PTR)
{
    return 0;
}
UINT_PTR CDevBase::FlushToProfile(LONG_PTR, LONG_PTR)
{
    return 0;
}

// ---- Callback, menu, settings sheet ----

void CDevBase::Callback(UINT code, UINT wParam, void* lParam)
{
    // Read once into a local, so a SetCallback with null on another thread cannot slip in between
    // the test and the call.
    DEVCALLBACK callback = m_pfnCallback;
    if (callback && m_bEnabled)
        callback(code, m_nListIndex, static_cast<LONG_PTR>(wParam), reinterpret_cast<LONG_PTR>(lParam));
}

void CDevBase::LoadMenu(DWORD flags)
{
    // A sub-device has no menu item of its own; its settings requests go to the parent's sheet.
    if (m_pParent)
        return;
    LwLoadMenu(m_nMenuCookie, m_strName, &CDevBase::MenuFunc, flags, nullptr);
}

// Called once for each new sheet, with m_pSettingsSheet already set and its window not yet
// created; an override adds its pages there.
void CDevBase::AddPropPages()
{
}

// Called from the sub-device's destructor, when its derived part is already gone, so an override
// may use the pointer to forget the device but not to call its derived operations.
void CDevBase::OnUnloadSubDevice(CDevBase*)
{
}

CPSheet* CDevBase::DoSettings(HWND parent, int page)
{
    if (m_pParent)
        return m_pParent->DoSettings(nullptr, 0);
    // A pure question that neither creates nor raises the sheet; a hidden sheet counts as none.
    if (page == -1) {
        CPSheet* sheet = m_pSettingsSheet;
        return sheet && sheet->GetSafeHwnd() && ::IsWindowVisible(sheet->GetSafeHwnd()) ? sheet : nullptr;
    }
    if (page >= 0 && m_bDeferSettings) {
        m_bSettingsPending = TRUE;
        return nullptr;
    }
    // Forced pages skip the deferral above and are decoded here: -2 becomes page 0 and -5 becomes
    // page 3.
    if (page < -1)
        page = -2 - page;
    // Null here does not mean failure: the sheet is opened later, when the window's thread handles
    // the message.
    if (!OnWindowThread()) {
        ::PostMessageA(m_hWnd, WM_DEV_DO_SETTINGS, reinterpret_cast<WPARAM>(parent), page);
        return nullptr;
    }
    bool fresh = false;
    // Pages are added only to a new sheet, so reopening an existing one does not add them twice.
    if (!m_pSettingsSheet) {
        m_pSettingsSheet = new CPSheet(CString("Configure ") + m_strName, nullptr, 0);
        m_pSettingsSheet->m_ppOwnerPointer = &m_pSettingsSheet;
        m_pSettingsSheet->m_bAutoDelete = TRUE;
        m_pSettingsSheet->m_psh.nStartPage = page > 0 ? static_cast<UINT>(page) : 0;
        AddPropPages();
        fresh = true;
    }
    CPSheet* sheet = m_pSettingsSheet;
    if (!sheet->GetSafeHwnd()) {
        CWnd* owner = parent ? CWnd::FromHandle(parent) : CWnd::FromHandle(SplashGetTopWnd());
        if (!sheet->Create(owner)) {
            // The pointer is cleared with the delete, so the next request builds a new sheet.
            delete sheet;
            m_pSettingsSheet = nullptr;
            return nullptr;
        }
        // A notice only: the sheet stays open, and the text appears when its window is created,
        // not each time it is raised.
        if (!lw::HasProcessPrivilege(kPrivilege))
            ::MessageBoxA(sheet->GetSafeHwnd(),
                          "To change the configuration permanently, you must log in as Administrator",
                          "No Authorization", MB_OK);
        fresh = true;
    }
    bool activated = false;
    HWND window = sheet->GetSafeHwnd();
    if (::GetActiveWindow() != window && ::IsWindowVisible(window)) {
        sheet->SetActiveWindow();
        activated = true;
    }
    // A sheet that was already active keeps the page the user is on; only a new or newly raised
    // one is switched.
    if ((fresh || activated) && page != -1 && page != sheet->GetActiveIndex())
        sheet->SetActivePage(page);
    return sheet;
}

LRESULT CDevBase::OnDoSettings(WPARAM wParam, LPARAM lParam)
{
    DoSettings(reinterpret_cast<HWND>(wParam), static_cast<int>(lParam));
    return 0;
}

LRESULT CDevBase::OnSetParamValue(WPARAM wParam, LPARAM)
{
    // The index comes from a message, so it is checked against the list as it stands now.
    if (m_bEnabled && wParam < m_parList.size())
        m_parList[wParam]->OnSetParamValue();
    return 0;
}

LRESULT CDevBase::OnSetParamInfo(WPARAM wParam, LPARAM)
{
    if (m_bEnabled && wParam < m_parList.size())
        m_parList[wParam]->OnSetParamInfo();
    return 0;
}

// Serves two calls: with ui it only updates the item's check mark, without ui it carries out the
// command.
void CDevBase::MenuFunc(UINT id, CCmdUI* ui)
{
    CDevBase* device = DeviceOfCookie(id);
    if (!device)
        return;
    if (ui) {
        ui->SetCheck(device->DoSettings(nullptr, -1) ? 1 : 0);
        return;
    }
    CString path;
    if (g_pRecorder) {
        LONG state = 0;
        g_pRecorder->GetRecordingState(&state);
        IDispatch* object = nullptr;
        // The macro line is recorded only while the recorder reports state 1 and the device offers
        // an object with both names.
        if (state == 1 && device->GetDispObject(-1, reinterpret_cast<LONG_PTR>(&object)) == S_OK && object) {
            OLECHAR* names[2] = {const_cast<OLECHAR*>(u"ShowConfigureDialog"), const_cast<OLECHAR*>(u"Path")};
            DISPID ids[2] = {0, 0};
            if (SUCCEEDED(object->GetIDsOfNames(IID_NULL, &names[0], 1, LOCALE_USER_DEFAULT, &ids[0])) &&
                SUCCEEDED(object->GetIDsOfNames(IID_NULL, &names[1], 1, LOCALE_USER_DEFAULT, &ids[1]))) {
                DISPPARAMS none{};
                CComVariant result;
                if (SUCCEEDED(object->Invoke(ids[1], IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET,
                                             &none, &result, nullptr, nullptr)) &&
                    SUCCEEDED(result.ChangeType(VT_BSTR)) && result.bstrVal) {
                    // path stays empty unless the opening line was recorded, which later decides
                    // whether a closing line is prepared. With a path of App.Osc the line reads
                    // App.Osc.ShowConfigureDialog = True.
                    path = CString(result.bstrVal);
                    g_pRecorder->AddLine(
                        CComBSTR(Format("%s.ShowConfigureDialog = True", static_cast<const char*>(path))));
                }
            }
            // Gives back the reference that GetDispObject added.
            object->Release();
        }
    }
    CPSheet* sheet = device->DoSettings(nullptr, 0);
    if (sheet && !path.IsEmpty()) {
        ::SysFreeString(sheet->m_bstrSysCommandLine);
        // Detach leaves the string to the sheet; without it the temporary CComBSTR would free it
        // at the end of the statement.
        sheet->m_bstrSysCommandLine =
            CComBSTR(Format("%s.ShowConfigureDialog = False", static_cast<const char*>(path))).Detach();
    }
}
