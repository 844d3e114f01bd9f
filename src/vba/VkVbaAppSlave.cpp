// CVkVbaAppSlave: the Application object of the main program.

#include "VkVbaAppSlave.h"
#include "VkDarkRoomMode.h"

#include "ScreenPoints.h"
#include "VkWindows.h"

#include "MainFrm.h"

#include "DevicesProfile.h"
#include "IdsDoc.h"
#include "IdsDocTemplate.h"
#include "LwControlBar.h"
#include "ScriptText.h"
#include "VkRecorder.h"
#include "WndPath.h"

#include "com/combstr.h"
#include "com/objbase.h"
#include "mfc/CWinApp.h"
#include "mfc/afxext.h"

#include <cmath>
#include <strings.h>

namespace
{

// Asked of the acquisition module's "Acquire Settings" bar; the bar answers its state.
constexpr UINT kAcquireBarState = WM_USER + 0x1001;

// Implements the Application object, of which the process has one, and the entry points that run
// macros and window-path statements. The class factory and GetApplicationObject share the global
// pointer, so scripts and program code reach the same instance, and FinalRelease clears it. The
// object keeps some children for its lifetime, makes others on first use, and hands them out with
// a reference added. Run sends window-path statements to ExecuteWindowPath and other names to the
// macro host that was set. The acquisition settings are read from the texts and buttons of a bar
// found by its title.
CVkVbaAppSlaveObject* g_pApplicationObject = nullptr;
// A plain pointer without a reference: whoever sets a host must replace it through SetMacroHost
// before the host goes away.
qz::MacroHost* g_pMacroHost = nullptr;

// The class factory's creator: the one Application object of the process.
HRESULT CreateApplication(IUnknown* outer, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // The shared instance cannot become part of an outer object, so aggregation is refused.
    if (outer)
        return CLASS_E_NOAGGREGATION;
    // Later requests get another interface of the existing object instead of a second one.
    if (g_pApplicationObject)
        return g_pApplicationObject->QueryInterface(iid, object);
    CVkVbaAppSlaveObject* created = CVkVbaAppSlaveObject::CreateInstance();
    if (!created)
        return E_OUTOFMEMORY;
    g_pApplicationObject = created;
    const HRESULT hr = created->QueryInterface(iid, object);
    // The failed query left no reference behind, so no Release would ever destroy the object and
    // it has to be deleted directly.
    if (FAILED(hr))
        delete created; // forgets itself
    return hr;
}

// Constructed during static initialization, so the class entry needs no explicit call. Both
// program names lead to CreateApplication.
const lw::AutoClassEntry g_applicationClass(CLSID_Application, &CreateApplication,
                                            "Varnok.QzK7.Application.1", "Varnok.QzK7.Application");

// The bar (or window) of the main frame whose title is text, as the frame answers lw::mainwnd::kFindBar; null
// when there is none.
HWND FindBarByTitle(const char* title)
{
    HWND main = QzMainWindow();
    if (!main)
        return nullptr;
    // The answer is a CWnd pointer carried in the message result, which works because the frame
    // lives in this process.
    auto* found = reinterpret_cast<CWnd*>(
        ::SendMessageA(main, lw::mainwnd::kFindBar, reinterpret_cast<WPARAM>(title), 0));
    return found ? found->m_hWnd : nullptr;
}

// A null window gives an empty text, which lets ReadAcquireSetting pass a missing sibling without
// a check.
CString WindowText(HWND window)
{
    CString text;
    if (window)
        CWnd::FromHandle(window)->GetWindowText(text);
    return text;
}

// A class name longer than 63 characters is cut, which does not matter for the short names
// compared here.
CString ClassOf(HWND window)
{
    char name[64] = "";
    ::GetClassNameA(window, name, sizeof name);
    return name;
}

// Hands out a kept object with a reference for the caller. A null source is passed on as null with
// success.
HRESULT CopyObject(IDispatch* from, IDispatch** to)
{
    *to = from;
    if (from)
        from->AddRef();
    return S_OK;
}

} // namespace

// Returns the previous host so that a caller can put it back. With null set, Run answers that
// macros are not running.
qz::MacroHost* qz::SetMacroHost(MacroHost* host)
{
    MacroHost* old = g_pMacroHost;
    g_pMacroHost = host;
    return old;
}

qz::MacroHost* qz::GetMacroHost()
{
    return g_pMacroHost;
}

// The dot is part of the prefix and case is ignored: "window.A" matches, "Windows.A" does not and
// is taken as a macro name by Run.
bool qz::IsWindowPathStatement(const CString& text)
{
    return strncasecmp(text, "Window.", 7) == 0 || strncasecmp(text, "Command.", 8) == 0;
}

// Returns nonzero on success and leaves the message alone then. The interpreter works on a copy,
// so the message quotes the statement exactly as it was given.
int qz::ExecuteWindowPath(const CString& statement, CString* message)
{
    CString text = statement;
    // The guard lives until the function returns, covering both the execution and the reading of
    // the failure text.
    lw::ScopedPathFailureBoxes quiet(false);
    const int result = PathExecuteMain(text);
    if (!result && message) {
        *message = "The statement failed: " + statement;
        const CString reason = lw::PathFailureText();
        if (!reason.IsEmpty())
            *message += "\n" + reason;
    }
    return result;
}

// Creates the object on first use and returns null if that fails. No reference is added, so a
// caller that keeps the pointer must add its own.
CVkVbaAppSlaveObject* GetApplicationObject()
{
    if (!g_pApplicationObject)
        g_pApplicationObject = CVkVbaAppSlaveObject::CreateInstance();
    return g_pApplicationObject;
}

// The main window object is held by its concrete class because Attach is not part of the COM
// interface, so its reference is counted by hand. Attach stores a plain back pointer; a counted
// one would form a cycle that keeps both objects alive. The tool bars need no such link and are
// held through IDispatch.
HRESULT CVkVbaAppSlave::FinalConstruct()
{
    m_pMainWindow = CVkMainWindow::CreateInstance();
    if (!m_pMainWindow)
        return E_OUTOFMEMORY;
    m_pMainWindow->AddRef();
    m_pMainWindow->Attach(this);
    CVkToolBars* bars = CVkToolBars::CreateInstance();
    if (!bars)
        return E_OUTOFMEMORY;
    bars->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&m_spToolBars));
    return S_OK;
}

// Runs when the last reference is gone.
void CVkVbaAppSlave::FinalRelease()
{
    // Only the registered instance clears the global, so the end of another instance cannot make
    // the process forget the live one.
    if (g_pApplicationObject && static_cast<CVkVbaAppSlave*>(g_pApplicationObject) == this)
        g_pApplicationObject = nullptr;
    if (m_pMainWindow) {
        // Detach before Release: a script may still hold the window object, which would otherwise
        // keep a pointer to a destroyed application. Releasing first could also destroy the object
        // that Attach is called on.
        m_pMainWindow->Attach(nullptr);
        m_pMainWindow->Release();
        m_pMainWindow = nullptr;
    }
    m_spDarkRoomMode.Release();
    m_spOutsideObject.Release();
    m_spAcquisition2.Release();
    m_spAcquisition.Release();
    m_spToolBars.Release();
    m_spModules.Release();
}

STDMETHODIMP CVkVbaAppSlave::get_Application(IDispatch** application)
{
    VK_CHECK_POINTER(application);
    return static_cast<IApplication*>(this)->QueryInterface(IID_IDispatch,
                                                            reinterpret_cast<void**>(application));
}

// The Application object is the top of the object tree and so its own parent.
STDMETHODIMP CVkVbaAppSlave::get_Parent(IDispatch** parent)
{
    return get_Application(parent);
}

STDMETHODIMP CVkVbaAppSlave::get_Name(BSTR* name)
{
    VK_CHECK_POINTER(name);
    CWinApp* app = AfxGetApp();
    *name = m_name.Copy(app && app->m_pszAppName ? app->m_pszAppName : "");
    return *name ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CVkVbaAppSlave::get_VbaVersion(BSTR* version)
{
    VK_CHECK_POINTER(version);
    *version = CComBSTR("0.0.0").Detach();
    return S_OK;
}

// Answers success with a null object, so a script can test for nothing instead of having to handle
// an error.
STDMETHODIMP CVkVbaAppSlave::get_VbaHost(IDispatch** host)
{
    VK_CHECK_POINTER(host);
    *host = nullptr;
    return S_OK;
}

// Statements starting with "Window." or "Command." are executed directly and work without a macro
// host; any other text is passed to the host as a macro name. Empty text is refused first.
STDMETHODIMP CVkVbaAppSlave::Run(BSTR name){VK_TRY{const CString text = lw::FromBstr(name);
if (text.IsEmpty())
    return Error("No macro name was given.", IID_IApplication, E_FAIL);
if (qz::IsWindowPathStatement(text)) {
    CString message;
    if (!qz::ExecuteWindowPath(text, &message))
        return Error(static_cast<LPCSTR>(message), IID_IApplication, E_FAIL);
    return S_OK;
}
qz::MacroHost* host = qz::GetMacroHost();
if (!host)
    return Error("Macros are not running.", IID_IApplication, E_FAIL);
return host->RunMacro(text);
}
VK_CATCH_ERROR_ID(CVkVbaAppSlave, Run)
}

STDMETHODIMP CVkVbaAppSlave::get_MacroBarVisible(VARIANT_BOOL*)
{
    return E_NOTIMPL;
}

STDMETHODIMP CVkVbaAppSlave::put_MacroBarVisible(VARIANT_BOOL)
{
    return E_FAIL;
}

// Finds the setting's label by its caption and reads the control that belongs to it. The setting
// selects the caption; what selects the part: 1 the value, 4 the unit, 5 the number of decimals. A
// missing bar and a missing label both answer E_ACCESSDENIED.
HRESULT ReadAcquireSetting(HWND bar, LONG setting, LONG what, CString& value)
{
    static const char* const kCaptions[] = {"",           "pixel dwell", "field of view",
                                            "x position", "y position",  "160"};
    value.Empty();
    if (setting < 0 || setting > 5 || what < 0 || what > 5)
        return E_INVALIDARG;
    if (!bar)
        return E_ACCESSDENIED;
    const char* caption = kCaptions[setting];
    HWND label = nullptr;
    // Searches the bar's children and, one level deeper, their children, since the labels may sit
    // inside a nested window. The first match in window order ends both loops.
    for (HWND child = ::GetWindow(bar, GW_CHILD); child && !label; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (WindowText(child).CompareNoCase(caption) == 0) {
            label = child;
            break;
        }
        for (HWND inner = ::GetWindow(child, GW_CHILD); inner; inner = ::GetWindow(inner, GW_HWNDNEXT))
            if (WindowText(inner).CompareNoCase(caption) == 0) {
                label = inner;
                break;
            }
    }
    if (!label)
        return E_ACCESSDENIED;
    const CString kind = ClassOf(label);
    if (kind.CompareNoCase("Static") == 0) {
        // The value is taken from the window that follows the label in sibling order, so the order
        // in which the bar's controls are created matters.
        const CString text = WindowText(::GetWindow(label, GW_HWNDNEXT));
        // The last blank separates number and unit. "512.25 um" gives "512.25" for 1, "um" for 4
        // and, with two digits after the dot, "2" for 5. Without a blank the whole text counts as
        // the number.
        const int blank = text.ReverseFind(' ');
        const CString number = blank >= 0 ? text.Left(blank) : text;
        switch (what) {
        case 0:
            return E_INVALIDARG;
        case 1:
            value = number;
            break;
        case 4:
            value = blank >= 0 ? text.Mid(blank + 1) : CString();
            break;
        case 5: {
            value = number;
            const int dot = number.Find('.');
            if (dot >= 0) {
                int digits = 0;
                // Stops at the first character that is no digit, so trailing text after the
                // decimals is not counted.
                for (int i = dot + 1; i < number.GetLength() && number[i] >= '0' && number[i] <= '9'; ++i)
                    ++digits;
                value.Format("%d", digits);
            }
            break;
        }
        default: // the limits of a scaled parameter edit; no such edit is built
            break;
        }
        return S_OK;
    }
    // Here the label itself is the first of a row of buttons, and the answer depends on which of
    // them is checked.
    if (kind.CompareNoCase("Button") == 0) {
        if (what != 1)
            return E_INVALIDARG;
        static const char* const kSizes[] = {"160", "256", "512", "1024", "2048"};
        // Index 4 is the answer when none of the first four buttons is checked, which gives "2048"
        // without asking a fifth button. If the third is checked, i is 2 and the value "512".
        int pressed = 4;
        HWND button = label;
        for (int i = 0; i < 4 && button; ++i, button = ::GetWindow(button, GW_HWNDNEXT))
            if (::SendMessageA(button, BM_GETCHECK, 0, 0) == BST_CHECKED) {
                pressed = i;
                break;
            }
        value = kSizes[pressed];
    }
    return S_OK;
}

// The out value stays null on each failure, and the error code of ReadAcquireSetting is passed
// through.
STDMETHODIMP CVkVbaAppSlave::GetAcquireSetting(LONG setting, LONG what, BSTR* value)
{
    VK_CHECK_POINTER(value);
    *value = nullptr;
    VK_TRY
    {
        if (setting < 0 || setting > 5 || what < 0 || what > 5)
            return E_INVALIDARG;
        CString text;
        const HRESULT hr = ReadAcquireSetting(FindBarByTitle("Acquire Settings"), setting, what, text);
        if (FAILED(hr))
            return hr;
        *value = CComBSTR(static_cast<LPCSTR>(text)).Detach();
    }
    VK_CATCH_ERROR_ID(CVkVbaAppSlave, GetAcquireSetting)
    return S_OK;
}

STDMETHODIMP CVkVbaAppSlave::get_ProfileName(BSTR* name)
{
    VK_CHECK_POINTER(name);
    CWinApp* app = AfxGetApp();
    *name = CComBSTR(app && app->m_pszProfileName ? app->m_pszProfileName : "").Detach();
    return S_OK;
}

// The message is sent synchronously, so the bar has answered before the value is stored. Without
// the bar the member fails and the value is not written.
STDMETHODIMP CVkVbaAppSlave::get_AcquireBarState(LONG* state)
{
    VK_CHECK_POINTER(state);
    VK_TRY
    {
        HWND bar = FindBarByTitle("Acquire Settings");
        if (!bar)
            return E_FAIL;
        *state = static_cast<LONG>(::SendMessageA(bar, kAcquireBarState, 0, 0));
    }
    VK_CATCH_ERROR_ID(CVkVbaAppSlave, get_AcquireBarState)
    return S_OK;
}

// The object may be null, in which case the script gets nothing together with success.
STDMETHODIMP CVkVbaAppSlave::get_Modules(IDispatch** modules)
{
    VK_CHECK_POINTER(modules);
    return CopyObject(m_spModules, modules);
}

// The image-document template supplies the collection, so its result is returned directly.
STDMETHODIMP CVkVbaAppSlave::get_DataDocuments(IDispatch** documents)
{
    VK_CHECK_POINTER(documents);
    *documents = nullptr;
    VK_TRY
    {
        CIdsDocTemplate* tmpl = IdsDocGetTemplate();
        if (!tmpl)
            return Error("There is no image-document template.", IID_IApplication, E_FAIL);
        return tmpl->get_DispObject(documents);
    }
    VK_CATCH_ERROR_ID(CVkVbaAppSlave, get_DataDocuments)
}

STDMETHODIMP CVkVbaAppSlave::get_VbaProject(IDispatch** project)
{
    VK_CHECK_POINTER(project);
    *project = nullptr;
    return S_OK;
}

STDMETHODIMP CVkVbaAppSlave::get_Recorder(IUnknown** recorder)
{
    VK_CHECK_POINTER(recorder);
    *recorder = nullptr;
    // No recorder is an error here, not a null object with success.
    if (!g_pRecorder)
        return E_POINTER;
    return g_pRecorder->QueryInterface(IID_IRecorder, reinterpret_cast<void**>(recorder));
}

// A recorder given becomes the recorder link's; anything else (nothing, or no recorder) puts a new
// recorder of the recorder's own class in place of the current one. Scripts run inside the program
// and are trusted with it.
STDMETHODIMP CVkVbaAppSlave::put_Recorder(IUnknown* recorder)
{
    CComPtr<IRecorder> given;
    // Asking for the interface, not casting, is what tells a recorder from any other object; a
    // failed query leaves given null and leads to the replacement below.
    if (recorder)
        recorder->QueryInterface(IID_IRecorder, reinterpret_cast<void**>(&given));
    if (!given) {
        // The old recorder is let go before the new one is made. If creation fails there is no
        // recorder, and get_Recorder answers E_POINTER.
        g_pRecorder.Release();
        const HRESULT made = VkCreateRecorder(&given);
        if (FAILED(made))
            return Error("The recorder could not be created.", IID_IApplication, made);
    }
    g_pRecorder = given;
    return S_OK;
}

// Gives an error, not a null object, until put_Acquisition has stored something.
STDMETHODIMP CVkVbaAppSlave::get_Acquisition(IDispatch** object)
{
    VK_CHECK_POINTER(object);
    *object = nullptr;
    if (!m_spAcquisition)
        return Error("The acquisition module is not loaded", CLSID_Application, E_FAIL);
    return CopyObject(m_spAcquisition, object);
}

// The object is kept until it is replaced or the application ends; storing null makes the getter
// report an unloaded module again.
STDMETHODIMP CVkVbaAppSlave::put_Acquisition(IDispatch* object)
{
    m_spAcquisition = object;
    return S_OK;
}

STDMETHODIMP CVkVbaAppSlave::get_Acquisition2(IDispatch** object)
{
    VK_CHECK_POINTER(object);
    *object = nullptr;
    if (!m_spAcquisition2)
        return Error("The acquisition module is not loaded", CLSID_Application, E_FAIL);
    return CopyObject(m_spAcquisition2, object);
}

// A second slot, independent of the first: setting one does not affect the other.
STDMETHODIMP CVkVbaAppSlave::put_Acquisition2(IDispatch* object)
{
    m_spAcquisition2 = object;
    return S_OK;
}

STDMETHODIMP CVkVbaAppSlave::Help(LONG, LONG)
{
    VK_TRY
    {
        // The frame's help message takes a topic text; the numbers have no topic, so the index opens.
        static const char16_t kNoTopic[] = u"";
        if (HWND main = QzMainWindow())
            ::SendMessageA(main, lw::mainwnd::kHelpTopic, reinterpret_cast<WPARAM>(kNoTopic), 0);
    }
    VK_CATCH_ERROR_ID(CVkVbaAppSlave, Help)
    return S_OK;
}

// Each call makes a new collection object, unlike the tool bars, whose one object is made in
// FinalConstruct and shared. The query gives the caller its reference.
STDMETHODIMP CVkVbaAppSlave::get_Windows(IDispatch** windows)
{
    VK_CHECK_POINTER(windows);
    *windows = nullptr;
    CVkWindows* created = CVkWindows::CreateInstance();
    if (!created)
        return E_OUTOFMEMORY;
    return created->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(windows));
}

STDMETHODIMP CVkVbaAppSlave::get_ToolBars(IDispatch** bars)
{
    VK_CHECK_POINTER(bars);
    return CopyObject(m_spToolBars, bars);
}

STDMETHODIMP CVkVbaAppSlave::get_MainWindow(IMainWindow** window)
{
    VK_CHECK_POINTER(window);
    *window = nullptr;
    if (!m_pMainWindow)
        return E_FAIL;
    return m_pMainWindow->QueryInterface(IID_IMainWindow, reinterpret_cast<void**>(window));
}

// There are 72 points to an inch. Adding 0.5 before floor rounds to the nearest pixel, with halves
// going up: at 96 pixels per inch, 10 points are 13.33 pixels and give 13, and -1 point gives -1.
STDMETHODIMP CVkVbaAppSlave::PointsToPixels(double points, VARIANT_BOOL horizontal, double* pixels)
{
    VK_CHECK_POINTER(pixels);
    // Worked out as a double: a script's value may lie beyond every whole number a LONG holds.
    *pixels = std::floor(points * qz::ScreenPixelsPerInch(horizontal == VARIANT_TRUE) / 72.0 + 0.5);
    return S_OK;
}

// The fraction of a pixel is cut towards zero first, so 13.9 counts as 13 and gives 9.75 points at
// 96 pixels per inch. A round trip from 10 points therefore ends at 9.75.
STDMETHODIMP CVkVbaAppSlave::PixelsToPoints(double pixels, VARIANT_BOOL horizontal, double* points)
{
    VK_CHECK_POINTER(points);
    *points = qz::PixelsToPoints(std::trunc(pixels), qz::ScreenPixelsPerInch(horizontal == VARIANT_TRUE));
    return S_OK;
}

// Created on first request and then kept. If creation fails, the caller gets null with success and
// the next call tries again.
STDMETHODIMP CVkVbaAppSlave::get_OutsideObject(IDispatch** object)
{
    VK_CHECK_POINTER(object);
    *object = nullptr;
    if (!m_spOutsideObject)
        ::CoCreateInstance(CLSID_OutsideObject, nullptr, CLSCTX_ALL, IID_IDispatch,
                           reinterpret_cast<void**>(&m_spOutsideObject));
    return CopyObject(m_spOutsideObject, object);
}

STDMETHODIMP CVkVbaAppSlave::get_StartupProfile(BSTR* path)
{
    VK_CHECK_POINTER(path);
    *path = CComBSTR(static_cast<LPCSTR>(g_DevicesProfile.GetOriginalPath())).Detach();
    return S_OK;
}

// A save that fails becomes a script error with DISP_E_EXCEPTION and a fixed text.
STDMETHODIMP CVkVbaAppSlave::SaveStartupProfileAs(BSTR path)
{
    VK_TRY
    {
        if (!g_DevicesProfile.SaveAs(lw::FromBstr(path)))
            return Error("Error saving the startup profile", CLSID_Application, DISP_E_EXCEPTION);
    }
    VK_CATCH_ERROR_ID(CVkVbaAppSlave, SaveStartupProfileAs)
    return S_OK;
}

// Made on first use and kept until FinalRelease, so scripts share one object.
STDMETHODIMP CVkVbaAppSlave::get_DarkRoomMode(IDispatch** mode)
{
    VK_CHECK_POINTER(mode);
    *mode = nullptr;
    if (!m_spDarkRoomMode) {
        CVkDarkRoomMode* object = CVkDarkRoomMode::CreateInstance();
        if (!object)
            return E_OUTOFMEMORY;
        // The query stores straight into the member, which then holds the object's reference;
        // CopyObject below adds a separate one for the caller.
        const HRESULT hr = object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&m_spDarkRoomMode));
        if (FAILED(hr))
            return hr;
    }
    return CopyObject(m_spDarkRoomMode, mode);
}
