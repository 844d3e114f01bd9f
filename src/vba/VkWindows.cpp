// CVkWindows: the document windows of the main frame as scripts see them.

#include "VkWindows.h"

#include "MainFrameObjects.h"
#include "ScreenPoints.h"

#include "IdsDoc.h"
#include "LumwiseView.h"

#include "mfc/CFrameWnd.h"
#include "mfc/CWinApp.h"
#include "win32/appprofile.h"
#include "win32/hooks.h"

namespace
{

// Answers scripts' questions about the main frame's document windows by looking them up afresh on
// every call, so nothing here goes stale when windows open, close or change order. Enumeration,
// item access and counting share one walk over the MDI client's children, and each frame found
// becomes a script object through the getter kept here. Size and place come from screen rectangles
// converted to points. The getter and the frozen-layout flag are shared by all instances, and the
// getter has to be installed before a window can be handed out.
qz::WindowObjectGetter g_windowObjectGetter = nullptr;

CMDIFrameWnd* MainFrame()
{
    return qz::MainFrameAs<CMDIFrameWnd>();
}

// The window's object, or null (reported when nobody hands them out).
IDispatch* ObjectOf(CMDIChildWnd* frame)
{
    IDispatch* object = nullptr;
    // Tested before the getter, so that having no window is not reported as a missing hook.
    if (!frame)
        return nullptr;
    if (!g_windowObjectGetter) {
        lw::ReportMissingHook(qz::kWindowObjectGetter);
        return nullptr;
    }
    // A failed getter's output is dropped, so callers receive either a reference to pass on or
    // null.
    if (FAILED(g_windowObjectGetter(frame, &object)))
        object = nullptr;
    return object;
}

// The MDI client's rectangle on the screen; FALSE without one.
BOOL ClientRect(RECT& rect)
{
    CMDIFrameWnd* frame = MainFrame();
    // When this answers FALSE the rectangle may be unwritten, so callers must test the result
    // before reading it.
    return frame && frame->m_hWndMDIClient && ::GetWindowRect(frame->m_hWndMDIClient, &rect);
}

} // namespace

// Passing null brings back the missing-hook report; the returned getter lets a caller restore the
// earlier one.
qz::WindowObjectGetter qz::SetWindowObjectGetter(WindowObjectGetter getter)
{
    const WindowObjectGetter old = g_windowObjectGetter;
    g_windowObjectGetter = getter;
    return old;
}

// GW_CHILD starts at the topmost child, so the front window comes first. FromHandlePermanent finds
// only windows that already have a lasting CWnd object, and the cast drops children that are not
// MDI child frames.
std::vector<CMDIChildWnd*> qz::DocumentWindows()
{
    std::vector<CMDIChildWnd*> windows;
    CMDIFrameWnd* frame = MainFrame();
    if (!frame || !frame->m_hWndMDIClient)
        return windows;
    for (HWND child = ::GetWindow(frame->m_hWndMDIClient, GW_CHILD); child;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        auto* document = dynamic_cast<CMDIChildWnd*>(CWnd::FromHandlePermanent(child));
        if (document && !::GetWindow(child, GW_OWNER))
            windows.push_back(document);
    }
    return windows;
}

STDMETHODIMP CVkWindowsImpl::get__NewEnum(IUnknown** enumerator)
{
    VK_CHECK_POINTER(enumerator);
    *enumerator = nullptr;
    VK_TRY
    {
        return qz::NewEnumOfObjects(qz::DocumentWindows(), ObjectOf, enumerator);
    }
    VK_CATCH_ERROR_ID(CVkWindows, get__NewEnum)
}

// The index is converted to a number first, so the string "2" works too. It counts from 1 in
// z-order: with three windows, 3 reads element 2, while 0 and 4 are refused. With no windows every
// index is refused. Activating another window can change which one an index means.
STDMETHODIMP CVkWindowsImpl::get_Item(VARIANT index, IDispatch** window)
{
    VK_CHECK_POINTER(window);
    *window = nullptr;
    VK_TRY
    {
        CComVariant number;
        if (FAILED(::VariantChangeType(&number, &index, 0, VT_I4)))
            return Error("Index argument should be integer", IID_IWindows, E_FAIL);
        const std::vector<CMDIChildWnd*> windows = qz::DocumentWindows();
        const LONG count = static_cast<LONG>(windows.size());
        if (number.lVal < 1 || number.lVal > count) {
            CString text;
            text.Format("Index argument should be between 1 and %d", static_cast<int>(count));
            return Error(static_cast<LPCSTR>(text), IID_IWindows, E_FAIL);
        }
        *window = ObjectOf(windows[static_cast<size_t>(number.lVal - 1)]);
    }
    VK_CATCH_ERROR_ID(CVkWindows, get_Item)
    return S_OK;
}

STDMETHODIMP CVkWindowsImpl::get_Count(LONG* count)
{
    VK_CHECK_POINTER(count);
    VK_TRY
    {
        *count = static_cast<LONG>(qz::DocumentWindows().size());
    }
    VK_CATCH_ERROR_ID(CVkWindows, get_Count)
    return S_OK;
}

// No main frame, no active child and a failing getter all end as success with a null window.
STDMETHODIMP CVkWindowsImpl::get_ActiveWindow(IDispatch** window)
{
    VK_CHECK_POINTER(window);
    *window = nullptr;
    VK_TRY
    {
        CMDIFrameWnd* frame = MainFrame();
        if (frame)
            *window = ObjectOf(frame->MDIGetActive());
    }
    VK_CATCH_ERROR_ID(CVkWindows, get_ActiveWindow)
    return S_OK;
}

// Subtracts screen edges in pixels, then converts with the resolution of the matching axis. With
// the client's left edge at 108 and the main window's at 100, Left is 8 pixels, or 6 points at 96
// pixels per inch.
HRESULT CVkWindowsImpl::ClientPlacement(double* value, Placement which, const char* member)
{
    VK_CHECK_POINTER(value);
    VK_TRY
    {
        RECT client, main;
        const bool place = which == Placement::Top || which == Placement::Left;
        if (!ClientRect(client) || (place && !::GetWindowRect(QzMainWindow(), &main)))
            return Error(static_cast<LPCSTR>(CString("Error ID: ") + member), IID_IWindows, E_FAIL);
        const bool horizontal = which == Placement::Width || which == Placement::Left;
        int pixels = 0;
        switch (which) {
        case Placement::Height:
            pixels = client.bottom - client.top;
            break;
        case Placement::Width:
            pixels = client.right - client.left;
            break;
        // Only Top and Left may read the main window's rectangle, because it is not fetched for
        // the sizes.
        case Placement::Top:
            pixels = client.top - main.top;
            break;
        case Placement::Left:
            pixels = client.left - main.left;
            break;
        }
        *value = qz::PixelsToPoints(pixels, qz::ScreenPixelsPerInch(horizontal));
    }
    VK_CATCH_ERROR_ID_TEXT(member)
    return S_OK;
}

STDMETHODIMP CVkWindowsImpl::get_Height(double* height)
{
    return ClientPlacement(height, Placement::Height, "CVkWindows::get_Height");
}

STDMETHODIMP CVkWindowsImpl::get_Width(double* width)
{
    return ClientPlacement(width, Placement::Width, "CVkWindows::get_Width");
}

STDMETHODIMP CVkWindowsImpl::get_Top(double* top)
{
    return ClientPlacement(top, Placement::Top, "CVkWindows::get_Top");
}

STDMETHODIMP CVkWindowsImpl::get_Left(double* left)
{
    return ClientPlacement(left, Placement::Left, "CVkWindows::get_Left");
}

STDMETHODIMP CVkWindowsImpl::get_FreezeLayout(VARIANT_BOOL* frozen)
{
    VK_CHECK_POINTER(frozen);
    *frozen = bLwFrozenViews ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// Only VARIANT_TRUE, which is -1, sets the flag; any other value, 1 included, clears it. The flag
// changes before the profile is written.
STDMETHODIMP CVkWindowsImpl::put_FreezeLayout(VARIANT_BOOL frozen)
{
    VK_TRY
    {
        bLwFrozenViews = frozen == VARIANT_TRUE ? 1 : 0;
        lw::TheAppProfile().WriteProfileInt("View", "Freeze", bLwFrozenViews);
    }
    VK_CATCH_ERROR_ID(CVkWindows, put_FreezeLayout)
    return S_OK;
}

STDMETHODIMP CVkWindowsImpl::Next()
{
    VK_TRY
    {
        CMDIFrameWnd* frame = MainFrame();
        if (!frame)
            return S_OK;
        frame->MDINext();
        // While recording, the view that became active records its activation.
        if (CMDIChildWnd* active = frame->MDIGetActive())
            if (auto* view = dynamic_cast<CLumwiseView*>(active->GetActiveView()))
                view->RecordActiveView();
    }
    VK_CATCH_ERROR_ID(CVkWindows, Next)
    return S_OK;
}

// Without a main frame this does nothing and still succeeds, as Next does.
STDMETHODIMP CVkWindowsImpl::Previous()
{
    VK_TRY
    {
        if (CMDIFrameWnd* frame = MainFrame())
            frame->MDIPrev();
    }
    VK_CATCH_ERROR_ID(CVkWindows, Previous)
    return S_OK;
}
