// CVkWindow: an MDI child frame as scripts see it, in points.

#include "VkWindow.h"

#include "IdsDocTemplate.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "ScriptText.h"
#include "ViewFrame.h"

#include "mfc/CFrameWnd.h"
#include "mfc/winuser.h"

#include <cmath>

using lw::Param;

// Falls back to 96 when there is no screen device context or it reports no resolution. The result
// is therefore above zero, and ToPoints can divide by it.
int lw::ScreenPerInch(int index)
{
    HDC dc = ::GetDC(nullptr);
    const int perInch = dc ? ::GetDeviceCaps(dc, index) : 0;
    if (dc)
        ::ReleaseDC(nullptr, dc);
    return perInch > 0 ? perInch : 96;
}

namespace
{

int PerInch(int index)
{
    return lw::ScreenPerInch(index);
}

int PerInchOf(int edge)
{
    // Left and width go by the horizontal resolution, top and height by the vertical one.
    return edge == 1 || edge == 2 ? PerInch(LOGPIXELSX) : PerInch(LOGPIXELSY);
}

int ToPixels(double points, int perInch)
{
    // Rounds to the nearest pixel. Floor is used because a plain cast cuts towards zero and would
    // round negative positions differently: at 96 per inch, 10 points are 13.33 and give 13, and
    // -10 points give -13, where the cast would give -12.
    return static_cast<int>(std::floor(points * perInch * (1.0 / 72) + 0.5));
}

// A value in points whose pixels the window system can take (its coordinates are 16-bit): S_OK,
// else E_INVALIDARG for no number and DISP_E_OVERFLOW for one beyond.
HRESULT CheckPoints(double points, int perInch)
{
    if (!std::isfinite(points))
        return E_INVALIDARG;
    // The same rounding as ToPixels, but kept in double, since converting a huge value to int is
    // undefined. At 96 per inch, 24575 points round to pixel 32767 and pass, while 24576 points
    // are 32768 and overflow.
    const double pixels = std::floor(points * perInch * (1.0 / 72) + 0.5);
    return std::abs(pixels) <= 32767.0 ? S_OK : DISP_E_OVERFLOW;
}

double ToPoints(int pixels, int perInch)
{
    return pixels * 72.0 / perInch;
}

// The window rectangle in the client area of its parent.
RECT RectInParent(HWND window)
{
    RECT rect{};
    ::GetWindowRect(window, &rect);
    // MoveWindow takes a child's position in its parent's client coordinates, so the screen
    // rectangle is converted before callers reuse parts of it. Without a parent it stays in screen
    // coordinates, as MoveWindow expects for a top-level window.
    if (HWND parent = ::GetParent(window)) {
        POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
        ::ScreenToClient(parent, &corners[0]);
        ::ScreenToClient(parent, &corners[1]);
        rect = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    }
    return rect;
}

// Gives null both for a detached object and for a frame whose window is already destroyed, so
// callers need one test for either case.
HWND WindowOf(CLwMDIChildWnd* window)
{
    return window && ::IsWindow(window->m_hWnd) ? window->m_hWnd : nullptr;
}

} // namespace

const lw::InterfaceDesc& DescribeIWindow()
{
    // Built on the first call and shared afterwards. The getter and setter of a property carry the
    // same number. Visible names VT_BOOL explicitly because VARIANT_BOOL is a plain short in C++.
    static const lw::InterfaceDesc& desc =
        lw::Describe<IWindow>("IWindow")
            .Help("IWindow Interface")
            .Get<&IWindow::get_Top>(1, "Top")
            .Put<&IWindow::put_Top>(1, "Top")
            .Get<&IWindow::get_Left>(2, "Left")
            .Put<&IWindow::put_Left>(2, "Left")
            .Get<&IWindow::get_Width>(3, "Width")
            .Put<&IWindow::put_Width>(3, "Width")
            .Get<&IWindow::get_Height>(4, "Height")
            .Put<&IWindow::put_Height>(4, "Height")
            .Get<&IWindow::get_WindowState>(5, "WindowState")
            .Put<&IWindow::put_WindowState>(5, "WindowState")
            .Get<&IWindow::get_Caption>(6, "Caption")
            .Put<&IWindow::put_Caption>(6, "Caption")
            .Get<&IWindow::get_Visible>(7, "Visible", {}, VT_BOOL)
            .Put<&IWindow::put_Visible>(7, "Visible", {Param("v", VT_BOOL)})
            .Method<&IWindow::New>(8, "New")
            .Method<&IWindow::Move>(9, "Move", {"newValX", "newValY"});
    return desc;
}

const lw::CoClassDesc& DescribeWindowClass()
{
    static const lw::CoClassDesc& desc =
        lw::DescribeClass("Window", CLSID_Window).Help("Window Class").Default(DescribeIWindow());
    return desc;
}

namespace lw
{

IDispatch* CreateWindowObject(CLwMDIChildWnd* window)
{
    CVkWindowObject* object = CVkWindowObject::CreateInstance();
    if (!object)
        return nullptr;
    // This reference belongs to the caller. The pointer goes out through IWindow, and
    // DetachWindowObject casts back along the same path, so it must be given a pointer made here.
    object->AddRef();
    object->Attach(window);
    return static_cast<IWindow*>(object);
}

void DetachWindowObject(IDispatch* object)
{
    // Detaching releases nothing. A script may still hold the object, whose members then fail
    // instead of reaching a frame that is gone.
    if (object)
        static_cast<CVkWindowObject*>(static_cast<IWindow*>(object))->Attach(nullptr);
}

} // namespace lw

HRESULT CVkWindow::Attach(CLwMDIChildWnd* window)
{
    m_pWindow = window;
    return S_OK;
}

// Reads the edge from the window and converts it to points, preferring the value last set if it
// still fits. At 96 per inch, setting 10 puts the window on pixel 13, which is 9.75 points; both
// round to 13, so 10 is returned. Once the window is moved to pixel 14, the answer is 10.5.
HRESULT CVkWindow::GetEdge(Edge edge, double* value)
{
    if (!value)
        return E_FAIL;
    HWND window = WindowOf(m_pWindow);
    if (!window)
        return E_FAIL;
    const RECT rect = RectInParent(window);
    // Indexed by Edge, so the order must stay top, left, width, height, the order PerInchOf relies
    // on as well.
    const int pixels[] = {rect.top, rect.left, rect.right - rect.left, rect.bottom - rect.top};
    const int perInch = PerInchOf(edge);
    const double points = ToPoints(pixels[edge], perInch);
    *value = points;
    // A remembered value holds while the window stays on the pixel it rounds to.
    if (m_dSet[edge] != 0.0 && ToPixels(m_dValue[edge], perInch) == ToPixels(points, perInch))
        *value = m_dValue[edge];
    return S_OK;
}

HRESULT CVkWindow::PutEdge(Edge edge, double value)
{
    HWND window = WindowOf(m_pWindow);
    if (!window)
        return E_FAIL;
    // Checked before anything is stored, so a refused value leaves the remembered one and the
    // window untouched.
    if (const HRESULT hr = CheckPoints(value, PerInchOf(edge)); FAILED(hr))
        return hr;
    // Kept in points as given, because the pixel rounding would lose the exact number. If the move
    // fails, GetEdge still ignores this value unless the window happens to be on its pixel.
    m_dValue[edge] = value;
    m_dSet[edge] = 1.0;
    // MoveWindow sets all four values at once, so the other three are taken from the present
    // rectangle: a new left edge keeps the width, and a new width keeps the left edge.
    RECT rect = RectInParent(window);
    int x = rect.left, y = rect.top, cx = rect.right - rect.left, cy = rect.bottom - rect.top;
    const int pixels = ToPixels(value, PerInchOf(edge));
    switch (edge) {
    case kTop:
        y = pixels;
        break;
    case kLeft:
        x = pixels;
        break;
    case kWidth:
        cx = pixels;
        break;
    case kHeight:
        cy = pixels;
        break;
    }
    // A move the window system refuses is said, not passed over.
    if (!::MoveWindow(window, x, y, cx, cy, TRUE))
        return Error("The window could not be moved.", IID_IWindow, E_FAIL);
    return S_OK;
}

// The edge accessors from here to put_Height differ just in the edge they pass; checks, conversion
// and the remembered value are left to GetEdge and PutEdge.
STDMETHODIMP CVkWindow::get_Top(double* pVal){VK_TRY{return GetEdge(kTop, pVal);
}
VK_CATCH_ERROR_ID(CVkWindow, get_Top)
}
STDMETHODIMP CVkWindow::put_Top(double newVal){VK_TRY{return PutEdge(kTop, newVal);
}
VK_CATCH_ERROR_ID(CVkWindow, put_Top)
}
STDMETHODIMP CVkWindow::get_Left(double* pVal){VK_TRY{return GetEdge(kLeft, pVal);
}
VK_CATCH_ERROR_ID(CVkWindow, get_Left)
}
STDMETHODIMP CVkWindow::put_Left(double newVal){VK_TRY{return PutEdge(kLeft, newVal);
}
VK_CATCH_ERROR_ID(CVkWindow, put_Left)
}
STDMETHODIMP CVkWindow::get_Width(double* pVal){VK_TRY{return GetEdge(kWidth, pVal);
}
VK_CATCH_ERROR_ID(CVkWindow, get_Width)
}
STDMETHODIMP CVkWindow::put_Width(double newVal){VK_TRY{return PutEdge(kWidth, newVal);
}
VK_CATCH_ERROR_ID(CVkWindow, put_Width)
}
STDMETHODIMP CVkWindow::get_Height(double* pVal){VK_TRY{return GetEdge(kHeight, pVal);
}
VK_CATCH_ERROR_ID(CVkWindow, get_Height)
}
STDMETHODIMP CVkWindow::put_Height(double newVal){VK_TRY{return PutEdge(kHeight, newVal);
}
VK_CATCH_ERROR_ID(CVkWindow, put_Height)
}

STDMETHODIMP CVkWindow::get_WindowState(LONG* pVal)
{
    if (!pVal)
        return E_FAIL;
    // A hidden window reports 0, the value of SW_HIDE, since its placement would not tell that it
    // is hidden. Otherwise showCmd is returned: 1 normal, 2 minimised, 3 maximised.
    // IsWindowVisible also looks at the parents, so a window inside a hidden main window reads 0
    // too. The length field must be set before the placement is read.
    VK_TRY
    {
        HWND window = WindowOf(m_pWindow);
        if (!window)
            return E_FAIL;
        if (!::IsWindowVisible(window)) {
            *pVal = 0;
            return S_OK;
        }
        WINDOWPLACEMENT placement{};
        placement.length = sizeof(placement);
        ::GetWindowPlacement(window, &placement);
        *pVal = static_cast<LONG>(placement.showCmd);
    }
    VK_CATCH_ERROR_ID_TEXT("get_WindowState")
    return S_OK;
}

STDMETHODIMP CVkWindow::put_WindowState(LONG newVal)
{
    // The present placement is read first and only showCmd is replaced, so the restored rectangle
    // survives: setting 3 maximises the window, and setting 1 later brings back its former size.
    VK_TRY
    {
        HWND window = WindowOf(m_pWindow);
        if (!window)
            return E_FAIL;
        WINDOWPLACEMENT placement{};
        placement.length = sizeof(placement);
        ::GetWindowPlacement(window, &placement);
        placement.showCmd = static_cast<UINT>(newVal);
        if (!::SetWindowPlacement(window, &placement))
            return Error("The window state could not be set.", IID_IWindow, E_FAIL);
    }
    VK_CATCH_ERROR_ID(CVkWindow, put_WindowState)
    return S_OK;
}

STDMETHODIMP CVkWindow::get_Caption(BSTR* pVal)
{
    if (!pVal)
        return E_FAIL;
    // The window is tested before m_pWindow is used, as the pointer may be null or its window
    // destroyed. The string is a new BSTR that the caller frees.
    VK_TRY
    {
        if (!WindowOf(m_pWindow))
            return E_FAIL;
        CString text;
        m_pWindow->GetWindowText(text);
        *pVal = lw::ToBstr(text);
    }
    VK_CATCH_ERROR_ID(CVkWindow, get_Caption)
    return S_OK;
}

STDMETHODIMP CVkWindow::put_Caption(BSTR newVal)
{
    // The text goes straight to the window handle, and the call's result decides whether the
    // script gets an error.
    VK_TRY
    {
        if (!WindowOf(m_pWindow))
            return E_FAIL;
        if (!::SetWindowTextA(WindowOf(m_pWindow), lw::FromBstr(newVal)))
            return Error("The caption could not be set.", IID_IWindow, E_FAIL);
    }
    VK_CATCH_ERROR_ID(CVkWindow, put_Caption)
    return S_OK;
}

STDMETHODIMP CVkWindow::get_Visible(VARIANT_BOOL* pVal)
{
    if (!pVal)
        return E_FAIL;
    // Windows answers with any nonzero value for true, whereas scripts expect VARIANT_TRUE, which
    // is -1, hence the mapping. A shown window under a hidden parent still reads false.
    HWND window = WindowOf(m_pWindow);
    if (!window)
        return E_FAIL;
    *pVal = ::IsWindowVisible(window) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CVkWindow::put_Visible(VARIANT_BOOL newVal)
{
    // Anything but VARIANT_FALSE shows the window, so 1 counts as true as well as -1. ShowWindow
    // returns the earlier visibility, not success, so its result is not checked.
    VK_TRY
    {
        HWND window = WindowOf(m_pWindow);
        if (!window)
            return E_FAIL;
        ::ShowWindow(window, newVal == VARIANT_FALSE ? SW_HIDE : SW_SHOW);
    }
    VK_CATCH_ERROR_ID(CVkWindow, put_Visible)
    return S_OK;
}

STDMETHODIMP CVkWindow::New(IDispatch** pVal)
{
    VK_CHECK_ATTACHED(m_pWindow);
    VK_CHECK_POINTER(pVal);
    *pVal = nullptr;
    // Opens a second frame on the same document, with this window passed as the current frame, and
    // updates it before asking for its active view. The new window's object is then fetched
    // through that view's IView2. The outer handler reports whatever exception leaves the inner
    // block under the id "CVkWindow::New".
    try {
        VK_TRY
        {
            auto* doc = dynamic_cast<CLumwiseDoc*>(m_pWindow->GetActiveDocument());
            // Only an image window has a second window to open.
            if (!doc)
                return Error("The window holds no image document.", IID_IWindow, E_FAIL);
            auto* tmpl = dynamic_cast<CIdsDocTemplate*>(doc->GetDocTemplate());
            CFrameWnd* frame = tmpl ? tmpl->CreateNewFrame(doc, m_pWindow) : nullptr;
            if (!frame)
                return E_FAIL;
            tmpl->InitialUpdateFrame(frame, doc, TRUE);
            auto* view = dynamic_cast<CLumwiseView*>(frame->GetActiveView());
            CComPtr<IView2> object;
            if (!view || !view->m_pViewObject ||
                FAILED(view->m_pViewObject->QueryInterface(IID_IView2, reinterpret_cast<void**>(&object))))
                return E_UNEXPECTED;
            return object->get_Window(pVal);
        }
        VK_CATCH_EXCEPTION_BOX()
    } catch (...) {
        return lw::VkReportErrorId(GetObjectCLSID(), "CVkWindow::New");
    }
}

STDMETHODIMP CVkWindow::Move(double newValX, double newValY)
{
    VK_CHECK_ATTACHED(m_pWindow);
    // Both coordinates are checked before either is remembered, so a bad Y does not leave a new X
    // behind. X is the left edge and Y the top, each with its own resolution: at 96 per inch, Move
    // 72, 36 puts the corner at pixel 96, 48. The size is taken from the present rectangle, and
    // one call moves both edges together.
    VK_TRY
    {
        HWND window = WindowOf(m_pWindow);
        if (!window)
            return E_FAIL;
        if (const HRESULT hr = CheckPoints(newValX, PerInch(LOGPIXELSX)); FAILED(hr))
            return hr;
        if (const HRESULT hr = CheckPoints(newValY, PerInch(LOGPIXELSY)); FAILED(hr))
            return hr;
        m_dValue[kTop] = newValY;
        m_dValue[kLeft] = newValX;
        m_dSet[kTop] = m_dSet[kLeft] = 1.0;
        const RECT rect = RectInParent(window);
        if (!::MoveWindow(window, ToPixels(newValX, PerInch(LOGPIXELSX)),
                          ToPixels(newValY, PerInch(LOGPIXELSY)), rect.right - rect.left,
                          rect.bottom - rect.top, TRUE))
            return Error("The window could not be moved.", IID_IWindow, E_FAIL);
    }
    VK_CATCH_ERROR_ID(CVkWindow, Move)
    return S_OK;
}
