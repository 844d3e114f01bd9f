/*
 * Lets scripts read and change the main frame's dark-room state: an on/off switch, a brightness
 * and a list of bright rectangles. The methods here hold no state of their own; each one asks for
 * the frame and works on it, answering E_UNEXPECTED when there is none. The calls that change the
 * rectangle list post the frame a notice afterwards, while the two property setters leave any
 * follow-up to the frame's own setters.
 */
#include "VkDarkRoomMode.h"

#include "MainFrameObjects.h"
#include "MainFrm.h"
#include "ScreenPoints.h"

namespace
{

// Null when there is no main frame to work on, so callers test the result before using it.
CMainFrame* Frame()
{
    return qz::MainFrameAs<CMainFrame>();
}

} // namespace

STDMETHODIMP CVkDarkRoomModeImpl::get_Enable(VARIANT_BOOL* enable)
{
    VK_CHECK_POINTER(enable);
    CMainFrame* frame = Frame();
    if (!frame)
        return E_UNEXPECTED;
    *enable = frame->GetDarkRoomModeEnable() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CVkDarkRoomModeImpl::put_Enable(VARIANT_BOOL enable)
{
    CMainFrame* frame = Frame();
    if (!frame)
        return E_UNEXPECTED;
    // Any non-zero value switches on, so a caller passing 1 instead of VARIANT_TRUE (-1) gets the
    // same result.
    frame->SetDarkRoomModeEnable(enable != VARIANT_FALSE);
    return S_OK;
}

STDMETHODIMP CVkDarkRoomModeImpl::get_Brightness(LONG* brightness)
{
    VK_CHECK_POINTER(brightness);
    CMainFrame* frame = Frame();
    if (!frame)
        return E_UNEXPECTED;
    *brightness = frame->GetDarkRoomBrightness();
    return S_OK;
}

STDMETHODIMP CVkDarkRoomModeImpl::put_Brightness(LONG brightness)
{
    CMainFrame* frame = Frame();
    if (!frame)
        return E_UNEXPECTED;
    // The setter's outcome is not looked at: S_OK tells only that a frame was there to take the
    // value.
    frame->SetDarkRoomBrightness(static_cast<int>(brightness));
    return S_OK;
}

STDMETHODIMP CVkDarkRoomModeImpl::AddBrightRect(double left, double top, double right, double bottom,
                                                LONG* index)
{
    VK_CHECK_POINTER(index);
    CMainFrame* frame = Frame();
    if (!frame)
        return E_UNEXPECTED;
    const int dpiX = qz::ScreenPixelsPerInch(true), dpiY = qz::ScreenPixelsPerInch(false);
    // Tested before Add, so a rectangle that does not fit leaves the list and *index untouched and
    // posts no notice.
    if (!qz::CCustomBrightRects::Fits(left, top, right, bottom, dpiX, dpiY))
        return DISP_E_OVERFLOW;
    *index = frame->m_brightRects.Add(left, top, right, bottom, dpiX, dpiY);
    frame->PostDarkWindowNotice();
    return S_OK;
}

STDMETHODIMP CVkDarkRoomModeImpl::RemoveBrightRect(LONG index)
{
    CMainFrame* frame = Frame();
    if (!frame)
        return E_UNEXPECTED;
    if (!frame->m_brightRects.Remove(static_cast<int>(index)))
        return E_INVALIDARG;
    frame->PostDarkWindowNotice();
    return S_OK;
}

STDMETHODIMP CVkDarkRoomModeImpl::SetBrightRect(LONG index, double left, double top, double right,
                                                double bottom)
{
    CMainFrame* frame = Frame();
    if (!frame)
        return E_UNEXPECTED;
    double was[4];
    // Get serves only to tell the failures apart: an unknown index ends here with E_INVALIDARG, so
    // a false from Set below can be answered as overflow. The values read into was are not used.
    if (!frame->m_brightRects.Get(static_cast<int>(index), &was[0], &was[1], &was[2], &was[3]))
        return E_INVALIDARG;
    const int dpiX = qz::ScreenPixelsPerInch(true), dpiY = qz::ScreenPixelsPerInch(false);
    if (!frame->m_brightRects.Set(static_cast<int>(index), left, top, right, bottom, dpiX, dpiY))
        return DISP_E_OVERFLOW;
    frame->PostDarkWindowNotice();
    return S_OK;
}

STDMETHODIMP CVkDarkRoomModeImpl::GetBrightRect(LONG index, double* left, double* top, double* right,
                                                double* bottom)
{
    VK_CHECK_POINTER(left);
    VK_CHECK_POINTER(top);
    VK_CHECK_POINTER(right);
    VK_CHECK_POINTER(bottom);
    CMainFrame* frame = Frame();
    if (!frame)
        return E_UNEXPECTED;
    // Takes no dpi, unlike Add and Set: the coordinates come back as the list gives them.
    return frame->m_brightRects.Get(static_cast<int>(index), left, top, right, bottom) ? S_OK : E_INVALIDARG;
}
