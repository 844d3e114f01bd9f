// CVkToolBar: the scriptable object of a bar, and its part of the type library.

#include "VkToolBar.h"

#include "LwControlBar.h"
#include "VkDialog.h"
#include "VkPath.h"

#include "../res/resource.h"
#include "com/combstr.h"
#include "com/register.h"
#include "com/registrar.h"
#include "res/resources.h"
#include "win32/error.h"
#include "win32/module.h"

#include <string>
#include <string_view>

// The description is built on the first call and the same reference is returned afterwards. A
// property's Get and Put carry the same number and name, and both must change together; Caption
// has no Put and so is read-only.
const lw::InterfaceDesc& DescribeIToolBar()
{
    static const lw::InterfaceDesc& desc =
        lw::Describe<IToolBar>("IToolBar")
            .Help("IToolBar Interface")
            .Get<&IToolBar::get_Caption>(1, "Caption")
            .MemberHelp("property Caption")
            .Get<&IToolBar::get_Visible>(2, "Visible", {}, VT_BOOL)
            .MemberHelp("property Visible")
            .Put<&IToolBar::put_Visible>(2, "Visible", {lw::Param("visible", VT_BOOL)})
            .MemberHelp("property Visible")
            .Get<&IToolBar::get_DockState>(3, "DockState")
            .MemberHelp("property DockState")
            .Put<&IToolBar::put_DockState>(3, "DockState")
            .MemberHelp("property DockState")
            .Get<&IToolBar::get_Top>(4, "Top")
            .MemberHelp("property Top")
            .Put<&IToolBar::put_Top>(4, "Top")
            .MemberHelp("property Top")
            .Get<&IToolBar::get_Left>(5, "Left")
            .MemberHelp("property Left")
            .Put<&IToolBar::put_Left>(5, "Left")
            .MemberHelp("property Left");
    return desc;
}

// Function-local statics fix the order: the class and enum descriptions exist before the library
// that refers to them. Being built on first use, they also do not depend on the order in which
// source files are initialised.
const lw::TypeLibDesc& ToolBarLibrary()
{
    static const lw::CoClassDesc& toolBar = lw::DescribeClass("ToolBar", CLSID_ToolBar)
                                                .Help("ToolBar Class")
                                                .Default(lw::DescriptionOf<IToolBar>());
    static const lw::EnumDesc& dockState = lw::DescribeEnum("vkDockState")
                                               .Value("vkDockNone", vkDockNone)
                                               .Value("vkDockLeft", vkDockLeft)
                                               .Value("vkDockTop", vkDockTop)
                                               .Value("vkDockRight", vkDockRight)
                                               .Value("vkDockBottom", vkDockBottom);
    static const lw::TypeLibDesc& lib = lw::DescribeLibrary("VKMFCUTILSLib", LIBID_VKMFCUTILSLib)
                                            .Add(lw::DescriptionOf<IToolBar>())
                                            .Add(toolBar)
                                            .Add(dockState);
    return lib;
}

namespace
{

// Runs at load and pulls in the whole description through ToolBarLibrary.
const lw::AutoTypeLibrary g_toolBarLibrary(ToolBarLibrary());
// The versioned ProgID comes first, then the version-independent one.
VK_OBJECT_ENTRY_AUTO(CLSID_ToolBar, CVkToolBarImpl, "LumCore.Toolbar.1", "LumCore.Toolbar");

// Returns an empty string on failure. GetModuleFileNameA cuts a path that is too long instead of
// reporting the size it needs, so the buffer doubles from 260 to 520, 1040 and so on until there
// is room to spare.
std::string OwnPath(HMODULE module)
{
    std::string path(260, '\0');
    for (;;) {
        const DWORD n = GetModuleFileNameA(module, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return std::string();
        // A result that fills the buffer may have been cut, so it is tried again. A path of
        // exactly 259 characters fits but still takes the second round with 520.
        if (n < path.size() - 1) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// The class's registrar update: script REGISTRY IDR_TOOLBAR of this library with %MODULE% = its
// full path, then the type library's record.
HRESULT UpdateToolBarRegistry(bool doRegister)
{
    // Each lookup is skipped when the one before it gave null, so a single test below covers a
    // missing module, resource or path.
    const HMODULE module = lw::UtilityModule();
    const HRSRC script =
        module ? FindResourceA(module, reinterpret_cast<LPCSTR>(ULONG_PTR{IDR_TOOLBAR}), "REGISTRY")
               : nullptr;
    // The pointer refers to memory of the loaded module, so there is nothing to free, but it is
    // valid only while the module stays loaded.
    const void* data = script ? LockResource(LoadResource(module, script)) : nullptr;
    const std::string path = module ? OwnPath(module) : std::string();
    if (!data || path.empty()) {
        // The last error can be 0, and HRESULT_FROM_WIN32(0) is S_OK, which would report a failed
        // update as success. E_FAIL covers that case.
        const DWORD error = GetLastError();
        return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
    }
    // Resource data carries no guaranteed terminator, so the length comes from SizeofResource.
    const std::string_view text(static_cast<const char*>(data), SizeofResource(module, script));
    HRESULT hr = lw::RunRegistrarScript(text, {{"MODULE", path}}, doRegister);
    // When registering, a failed script stops the work before the type library is recorded, so no
    // record is written for a class whose script failed.
    if (doRegister)
        return FAILED(hr) ? hr : lw::RegisterTypeLibRecord(LIBID_VKMFCUTILSLib, 1, 0, path.c_str(), "");
    // When unregistering, the record is removed even if the script failed, to leave as little
    // behind as possible. The script's error is returned in preference to this one.
    const HRESULT lib = lw::UnregisterTypeLibRecord(LIBID_VKMFCUTILSLib, 1, 0);
    return FAILED(hr) ? hr : lib;
}

// The constructor of the global below runs during static initialisation and hands over the update
// function, so no other code has to name it.
struct AddToolBarRegistrar {
    AddToolBarRegistrar() { lw::AddComRegistrar(&UpdateToolBarRegistry); }
} g_addToolBarRegistrar;

// The bar's FALSE: the value was refused (same state, a side the bar may not use, no main frame).
HRESULT Refused(const char* text)
{
    return lw::VkReportErrorId(CLSID_ToolBar, text, IID_IToolBar);
}

} // namespace

STDMETHODIMP CVkToolBarImpl::get_Caption(BSTR* caption)
{
    // The out pointer is tested before the bar, so a null pointer is reported as such even when no
    // bar is attached. With a valid pointer and no bar, the answer is E_FAIL.
    VK_CHECK_POINTER(caption);
    if (!m_pBar)
        return E_FAIL;
    VK_TRY
    {
        CString text;
        m_pBar->GetMasterText(text);
        *caption = lw::SysAllocStringUtf8(text);
    }
    catch (...)
    {
        // Exceptions must not cross a COM boundary, so whatever was thrown ends here as a plain
        // E_FAIL, without the member's error text that the other members pass on.
        return E_FAIL;
    }
    return S_OK;
}

// Gets: the bar's answer into the out value, S_OK also when the bar gives none.
#define VK_TOOLBAR_GET(member, call, text)                                                                   \
    VK_CHECK_POINTER(member);                                                                                \
    if (!m_pBar)                                                                                             \
        return E_FAIL;                                                                                       \
    VK_TRY                                                                                                   \
    {                                                                                                        \
        m_pBar->call(member);                                                                                \
    }                                                                                                        \
    VK_CATCH_ERROR_ID_TEXT_OF(text, IID_IToolBar)                                                            \
    return S_OK

// Puts: the bar's own answer; a FALSE becomes E_FAIL with the member's error text.
#define VK_TOOLBAR_PUT(value, call, text)                                                                    \
    if (!m_pBar)                                                                                             \
        return E_FAIL;                                                                                       \
    VK_TRY                                                                                                   \
    {                                                                                                        \
        if (!m_pBar->call(value))                                                                            \
            return Refused(text);                                                                            \
    }                                                                                                        \
    VK_CATCH_ERROR_ID_TEXT_OF(text, IID_IToolBar)                                                            \
    return S_OK

STDMETHODIMP CVkToolBarImpl::get_Visible(VARIANT_BOOL* visible)
{
    // The macro expands to the whole body, its last return included, so nothing placed after it
    // would run. The bar writes through the caller's pointer directly, which requires matching
    // types.
    VK_TOOLBAR_GET(visible, GetMasterVisible, "get_Visible");
}

STDMETHODIMP CVkToolBarImpl::put_Visible(VARIANT_BOOL visible)
{
    // The text serves both for a refusal by the bar and for an exception thrown inside the call.
    VK_TOOLBAR_PUT(visible, PutMasterVisible, "CVkToolBar::put_Visible");
}

// Written out instead of using the macro because the bar fills an int while the caller passes a
// LONG. If the bar gives no answer, *state keeps what the caller had in it and the result is still
// S_OK.
STDMETHODIMP CVkToolBarImpl::get_DockState(LONG* state)
{
    VK_CHECK_POINTER(state);
    if (!m_pBar)
        return E_FAIL;
    VK_TRY
    {
        int s = 0;
        if (m_pBar->GetMasterDockState(&s))
            *state = s;
    }
    VK_CATCH_ERROR_ID_TEXT_OF("CVkToolBar::get_DockState", IID_IToolBar)
    return S_OK;
}

STDMETHODIMP CVkToolBarImpl::put_DockState(LONG state)
{
    // The state the bar has already is no refusal: a replayed macro finds the bar where it asks.
    int now = -1;
    // Must come before the put, since the bar refuses a state it already has. Setting vkDockTop on
    // a bar already docked at the top returns S_OK without calling PutMasterDockState. If the bar
    // gives no state, the request goes on to the put.
    if (m_pBar && m_pBar->GetMasterDockState(&now) && now == state)
        return S_OK;
    VK_TOOLBAR_PUT(static_cast<int>(state), PutMasterDockState, "CVkToolBar::put_DockState");
}

STDMETHODIMP CVkToolBarImpl::get_Top(double* top)
{
    VK_TOOLBAR_GET(top, GetMasterTop, "CVkToolBar::get_Top");
}

STDMETHODIMP CVkToolBarImpl::put_Top(double top)
{
    // A position the bar declines reaches the script as an error rather than being silently
    // dropped.
    VK_TOOLBAR_PUT(top, PutMasterTop, "CVkToolBar::put_Top");
}

STDMETHODIMP CVkToolBarImpl::get_Left(double* left)
{
    VK_TOOLBAR_GET(left, GetMasterLeft, "CVkToolBar::get_Left");
}

STDMETHODIMP CVkToolBarImpl::put_Left(double left)
{
    // Left and Top are set by separate calls, so a script that moves a bar both ways can have one
    // accepted and the other refused.
    VK_TOOLBAR_PUT(left, PutMasterLeft, "CVkToolBar::put_Left");
}
