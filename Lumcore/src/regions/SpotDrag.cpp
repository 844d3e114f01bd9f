// The spots' mouse loop.

#include "SpotDrag.h"

#include "mfc/winkeys.h"
#include "mfc/winuser.h"

namespace lw::spots
{

DragEnd RunDragLoop(HWND hwnd, bool clicks, const std::function<bool(const DragStep&)>& follow)
{
    if (!hwnd || ::GetCapture())
        return DragEnd::lost;
    ::SetCapture(hwnd);
    // Stays lost unless a branch below sets it, so a capture taken away and a quit message both
    // report lost.
    DragEnd end = DragEnd::lost;
    MSG msg{};
    for (;;) {
        // Tested before each wait, since a dispatched message may have moved the capture
        // elsewhere.
        if (::GetCapture() != hwnd)
            break;
        // This loop has swallowed the quit message, so it is posted again with its exit code for
        // the outer loop to end on.
        if (!lw::GetMessageGui(&msg, nullptr, 0, 0)) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        const UINT m = msg.message;
        if ((m == WM_KEYDOWN && msg.wParam == VK_ESCAPE) || m == WM_RBUTTONDOWN) {
            end = DragEnd::cancelled;
            break;
        }
        if (m == WM_KEYDOWN || m == WM_KEYUP || m == WM_CHAR)
            continue;
        const bool mouse = msg.hwnd == hwnd && (m == WM_MOUSEMOVE || m == WM_LBUTTONUP ||
                                                m == WM_LBUTTONDOWN || m == WM_LBUTTONDBLCLK);
        if (mouse && (clicks || m == WM_MOUSEMOVE || m == WM_LBUTTONUP)) {
            if (clicks && m == WM_LBUTTONUP)
                continue;
            DragStep step;
            // The coordinates are signed: with the capture held, a point left of or above the
            // window is negative.
            step.point = CPoint(GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam));
            step.message = m;
            step.final = clicks ? m != WM_MOUSEMOVE : m == WM_LBUTTONUP;
            // Without clicks the release ends the loop whatever follow answers; with clicks only
            // follow's false does.
            if (!follow(step) || (!clicks && step.final)) {
                end = DragEnd::released;
                break;
            }
            continue;
        }
        if (m == WM_CAPTURECHANGED && msg.hwnd == hwnd)
            break;
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    if (::GetCapture() == hwnd)
        ::ReleaseCapture();
    return end;
}

} // namespace lw::spots
