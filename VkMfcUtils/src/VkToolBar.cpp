// CVkToolBar: the scriptable object of a bar, and its part of the type library.

#include "VkToolBar.h"

#include "LwControlBar.h"

#include "com/combstr.h"

const lw::InterfaceDesc& DescribeIToolBar()
{
    static const lw::InterfaceDesc& desc =
        lw::Describe<IToolBar>("IToolBar")
            .Help("IToolBar Interface")
            .Get<&IToolBar::get_Caption>(1, "Caption")
            .Get<&IToolBar::get_Visible>(2, "Visible", {}, VT_BOOL)
            .Put<&IToolBar::put_Visible>(2, "Visible", {lw::Param("visible", VT_BOOL)})
            .Get<&IToolBar::get_DockState>(3, "DockState")
            .Put<&IToolBar::put_DockState>(3, "DockState")
            .Get<&IToolBar::get_Top>(4, "Top")
            .Put<&IToolBar::put_Top>(4, "Top")
            .Get<&IToolBar::get_Left>(5, "Left")
            .Put<&IToolBar::put_Left>(5, "Left");
    return desc;
}

namespace
{

const lw::TypeLibDesc& ToolBarLibrary()
{
    static const lw::CoClassDesc& toolBar = lw::DescribeClass("ToolBar", CLSID_ToolBar)
                                                .Help("ToolBar Class")
                                                .Default(lw::DescriptionOf<IToolBar>());
    static const lw::TypeLibDesc& lib =
        lw::DescribeLibrary("VKMFCUTILSLib", LIBID_VKMFCUTILSLib).Add(lw::DescriptionOf<IToolBar>()).Add(toolBar);
    return lib;
}
const lw::AutoTypeLibrary g_toolBarLibrary(ToolBarLibrary());
VK_OBJECT_ENTRY_AUTO(CLSID_ToolBar, CVkToolBarImpl, "LumCore.Toolbar.1", "LumCore.Toolbar");

// The bar's FALSE: the value was refused (same state, a side the bar may not use, no main frame).
HRESULT Refused(const char* text)
{
    return lw::VkReportErrorId(CLSID_ToolBar, text);
}

} // namespace

STDMETHODIMP CVkToolBarImpl::get_Caption(BSTR* caption)
{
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
    VK_CATCH_ERROR_ID_TEXT(text)                                                                             \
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
    VK_CATCH_ERROR_ID_TEXT(text)                                                                             \
    return S_OK

STDMETHODIMP CVkToolBarImpl::get_Visible(VARIANT_BOOL* visible)
{
    VK_TOOLBAR_GET(visible, GetMasterVisible, "get_Visible");
}

STDMETHODIMP CVkToolBarImpl::put_Visible(VARIANT_BOOL visible)
{
    VK_TOOLBAR_PUT(visible, PutMasterVisible, "CVkToolBar::put_Visible");
}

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
    VK_CATCH_ERROR_ID_TEXT("CVkToolBar::get_DockState")
    return S_OK;
}

STDMETHODIMP CVkToolBarImpl::put_DockState(LONG state)
{
    VK_TOOLBAR_PUT(static_cast<int>(state), PutMasterDockState, "CVkToolBar::put_DockState");
}

STDMETHODIMP CVkToolBarImpl::get_Top(double* top)
{
    VK_TOOLBAR_GET(top, GetMasterTop, "CVkToolBar::get_Top");
}

STDMETHODIMP CVkToolBarImpl::put_Top(double top)
{
    VK_TOOLBAR_PUT(top, PutMasterTop, "CVkToolBar::put_Top");
}

STDMETHODIMP CVkToolBarImpl::get_Left(double* left)
{
    VK_TOOLBAR_GET(left, GetMasterLeft, "CVkToolBar::get_Left");
}

STDMETHODIMP CVkToolBarImpl::put_Left(double left)
{
    VK_TOOLBAR_PUT(left, PutMasterLeft, "CVkToolBar::put_Left");
}
