// CVkMainWindow: the main frame as scripts see it.

#include "VkMainWindow.h"

#include "ScreenPoints.h"

#include "com/combstr.h"
#include "mfc/CWinApp.h"
#include "mfc/CWnd.h"

#include <cmath>

// Lets scripts read and change the main frame's place, size, show state and caption, converting
// between points and screen pixels with the screen's current resolution. The getters of the four
// edges measure the window and pass the pixels through ReadBack, while the setters and Move go
// through Place, which checks, remembers and applies the values. Both sides share the remembered
// points, indexed by Edge, and the window handle is looked up afresh for each call.
int qz::ScreenPixelsPerInch(bool horizontal)
{
    HDC dc = ::GetDC(nullptr);
    // 96 is the fallback both when there is no screen DC and when the device reports zero, so
    // callers can divide by the result.
    const int ppi = dc ? ::GetDeviceCaps(dc, horizontal ? LOGPIXELSX : LOGPIXELSY) : 96;
    if (dc)
        ::ReleaseDC(nullptr, dc);
    return ppi > 0 ? ppi : 96;
}

// The handle is tested with IsWindow because the CWnd object can outlive its window; callers then
// see null instead of a stale handle.
HWND QzMainWindow()
{
    CWinApp* app = AfxGetApp();
    CWnd* main = app ? app->m_pMainWnd : nullptr;
    return main && ::IsWindow(main->m_hWnd) ? main->m_hWnd : nullptr;
}

namespace
{

// Indexed by Edge in the order top, left, width, height: left and width use the horizontal
// resolution, top and height the vertical one. A change to Edge must be made here too.
constexpr bool kHorizontal[4] = {false, true, true, false};

// The window's rectangle on the screen; FALSE without a main window.
BOOL MainRect(RECT& rect)
{
    HWND main = QzMainWindow();
    return main && ::GetWindowRect(main, &rect);
}

} // namespace

// Pixels are whole, so converting back loses fractions: 10.1 points at 96 pixels per inch is about
// 13.47 pixels, and 13 pixels read back as 9.75 points. The remembered 10.1 is returned as long as
// it still converts to the pixels measured; once the user moves the window elsewhere, the measured
// value wins.
double CVkMainWindowImpl::ReadBack(Edge edge, LONG pixels) const
{
    const int ppi = qz::ScreenPixelsPerInch(kHorizontal[edge]);
    if (m_bSet[edge] && qz::PointsToPixels(m_dSet[edge], ppi) == pixels)
        return m_dSet[edge];
    return qz::PixelsToPoints(pixels, ppi);
}

// A null pointer means that the edge was not given. The work takes two passes, so a bad second
// value cannot leave the first one already remembered.
HRESULT CVkMainWindowImpl::Place(const double* left, const double* top, const double* width,
                                 const double* height)
{
    RECT rect;
    if (!MainRect(rect))
        return E_FAIL;
    // Starting from the present rectangle lets an edge that was not given keep its value: put_Top
    // supplies only y, and x stays at rect.left.
    LONG x = rect.left, y = rect.top, cx = rect.right - rect.left, cy = rect.bottom - rect.top;
    // Both arrays follow the Edge order, top before left, although the parameters come left first.
    const double* values[4] = {top, left, width, height};
    LONG* pixels[4] = {&y, &x, &cx, &cy};
    LONG wanted[4] = {};
    for (int edge = 0; edge < 4; ++edge) {
        if (!values[edge])
            continue;
        // NaN would slip through the comparison with zero, hence the isfinite test. Negative
        // positions are allowed, as a monitor left of or above the primary one has negative
        // coordinates; only width and height must not be negative.
        if (!std::isfinite(*values[edge]) || (edge >= kWidth && *values[edge] < 0))
            return E_INVALIDARG;
        if (!qz::PointsToScreenPixels(*values[edge], qz::ScreenPixelsPerInch(kHorizontal[edge]),
                                      &wanted[edge]))
            return DISP_E_OVERFLOW;
    }
    for (int edge = 0; edge < 4; ++edge) {
        if (!values[edge])
            continue;
        // Remembering the value before the window moves is harmless if the window ends up
        // elsewhere, because ReadBack compares it with the real pixels before using it.
        m_dSet[edge] = *values[edge];
        m_bSet[edge] = true;
        *pixels[edge] = wanted[edge];
    }
    // One call either sizes or moves, never both: a width or height makes SetWindowPos ignore x
    // and y. The callers here pass either positions or a single size.
    const UINT keep = (width || height) ? SWP_NOMOVE : SWP_NOSIZE;
    return ::SetWindowPos(QzMainWindow(), nullptr, x, y, cx, cy, keep | SWP_NOZORDER | SWP_NOACTIVATE)
               ? S_OK
               : E_FAIL;
}

// Each member: E_FAIL for a null out pointer, the error ID for anything thrown.
#define VK_MAINWINDOW_GET(out, edge, member, expr)                                                           \
    if (!(out))                                                                                              \
        return E_FAIL;                                                                                       \
    VK_CHECK_ATTACHED(m_pApplication);                                                                       \
    VK_TRY                                                                                                   \
    {                                                                                                        \
        RECT rect;                                                                                           \
        if (!MainRect(rect))                                                                                 \
            return E_FAIL;                                                                                   \
        *(out) = ReadBack(edge, (expr));                                                                     \
    }                                                                                                        \
    VK_CATCH_ERROR_ID(CVkMainWindow, member)                                                                 \
    return S_OK

STDMETHODIMP CVkMainWindowImpl::get_Top(double* top)
{
    // The last argument is evaluated inside the macro, where rect is the local that MainRect has
    // just filled.
    VK_MAINWINDOW_GET(top, kTop, get_Top, rect.top);
}

STDMETHODIMP CVkMainWindowImpl::get_Left(double* left)
{
    VK_MAINWINDOW_GET(left, kLeft, get_Left, rect.left);
}

STDMETHODIMP CVkMainWindowImpl::get_Width(double* width)
{
    // Width is the difference of two screen edges, so the window's frame is included, matching
    // what Place hands to SetWindowPos.
    VK_MAINWINDOW_GET(width, kWidth, get_Width, rect.right - rect.left);
}

STDMETHODIMP CVkMainWindowImpl::get_Height(double* height)
{
    VK_MAINWINDOW_GET(height, kHeight, get_Height, rect.bottom - rect.top);
}

// Variadic because the four pointers for Place contain commas. Its HRESULT goes back unchanged, so
// a script can tell a bad number from an overflow.
#define VK_MAINWINDOW_PUT(member, ...)                                                                       \
    VK_CHECK_ATTACHED(m_pApplication);                                                                       \
    VK_TRY                                                                                                   \
    {                                                                                                        \
        if (const HRESULT hr = Place(__VA_ARGS__); FAILED(hr))                                               \
            return hr;                                                                                       \
    }                                                                                                        \
    VK_CATCH_ERROR_ID(CVkMainWindow, member)                                                                 \
    return S_OK

STDMETHODIMP CVkMainWindowImpl::put_Top(double top)
{
    VK_MAINWINDOW_PUT(put_Top, nullptr, &top, nullptr, nullptr);
}

STDMETHODIMP CVkMainWindowImpl::put_Left(double left)
{
    VK_MAINWINDOW_PUT(put_Left, &left, nullptr, nullptr, nullptr);
}

STDMETHODIMP CVkMainWindowImpl::put_Width(double width)
{
    VK_MAINWINDOW_PUT(put_Width, nullptr, nullptr, &width, nullptr);
}

STDMETHODIMP CVkMainWindowImpl::put_Height(double height)
{
    VK_MAINWINDOW_PUT(put_Height, nullptr, nullptr, nullptr, &height);
}

// Both positions go to Place together, so the window moves once and neither value is taken if the
// other is refused.
STDMETHODIMP CVkMainWindowImpl::Move(double left, double top)
{
    VK_MAINWINDOW_PUT(Move, &left, &top, nullptr, nullptr);
}

// The placement's show command does not tell that a window is hidden, so visibility is asked
// separately and a hidden window answers 0, the value of SW_HIDE. A visible one answers 1 for
// normal, 2 for minimized or 3 for maximized.
STDMETHODIMP CVkMainWindowImpl::get_WindowState(LONG* state)
{
    if (!state)
        return E_FAIL;
    VK_CHECK_ATTACHED(m_pApplication);
    VK_TRY
    {
        HWND main = QzMainWindow();
        if (!main)
            return E_FAIL;
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        ::GetWindowPlacement(main, &placement);
        *state = ::IsWindowVisible(main) ? static_cast<LONG>(placement.showCmd) : 0;
    }
    VK_CATCH_ERROR_ID(CVkMainWindow, get_WindowState)
    return S_OK;
}

// Accepts the ShowWindow commands 0 to 11. The current placement is read first and only its show
// command replaced, so the restore rectangle and the minimized and maximized positions survive.
STDMETHODIMP CVkMainWindowImpl::put_WindowState(LONG state)
{
    VK_CHECK_ATTACHED(m_pApplication);
    VK_TRY
    {
        HWND main = QzMainWindow();
        if (!main)
            return E_FAIL;
        if (state < SW_HIDE || state > SW_FORCEMINIMIZE)
            return E_INVALIDARG;
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        ::GetWindowPlacement(main, &placement);
        placement.showCmd = static_cast<UINT>(state);
        ::SetWindowPlacement(main, &placement);
    }
    VK_CATCH_ERROR_ID(CVkMainWindow, put_WindowState)
    return S_OK;
}

// The text is copied into a new BSTR, and Detach passes its ownership to the caller.
STDMETHODIMP CVkMainWindowImpl::get_Caption(BSTR* caption)
{
    if (!caption)
        return E_FAIL;
    VK_CHECK_ATTACHED(m_pApplication);
    VK_TRY
    {
        HWND main = QzMainWindow();
        if (!main)
            return E_FAIL;
        CString text;
        CWnd::FromHandle(main)->GetWindowText(text);
        *caption = CComBSTR(static_cast<LPCSTR>(text)).Detach();
    }
    VK_CATCH_ERROR_ID(CVkMainWindow, get_Caption)
    return S_OK;
}

// Built on get_WindowState, where 0 means hidden, so a minimized window still counts as visible.
// On failure the out value is left untouched.
STDMETHODIMP CVkMainWindowImpl::get_Visible(VARIANT_BOOL* visible)
{
    if (!visible)
        return E_FAIL;
    LONG state = 0;
    const HRESULT hr = get_WindowState(&state);
    if (SUCCEEDED(hr))
        *visible = state != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return hr;
}

STDMETHODIMP CVkMainWindowImpl::put_Visible(VARIANT_BOOL visible)
{
    VK_CHECK_ATTACHED(m_pApplication);
    VK_TRY
    {
        HWND main = QzMainWindow();
        if (!main)
            return E_FAIL;
        ::ShowWindow(main, visible == VARIANT_TRUE ? SW_SHOW : SW_HIDE);
    }
    VK_CATCH_ERROR_ID(CVkMainWindow, put_Visible)
    return S_OK;
}

// UpdateWindow paints at once what is already marked invalid; it marks nothing itself, so a window
// with no pending region is not redrawn.
STDMETHODIMP CVkMainWindowImpl::Update()
{
    VK_CHECK_ATTACHED(m_pApplication);
    VK_TRY
    {
        HWND main = QzMainWindow();
        if (!main)
            return E_FAIL;
        ::UpdateWindow(main);
    }
    VK_CATCH_ERROR_ID(CVkMainWindow, Update)
    return S_OK;
}
