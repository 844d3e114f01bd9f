// The interval slider window.

#include "IntervalSlider.h"

#include "LumcoreModule.h"

#include "gdi/draw.h"
#include "gdi/gdi.h"
#include "mfc/winuser.h"
#include "win32/errortext.h"
#include "win32/muldiv.h"

#include <algorithm>
#include <string>

namespace
{

// Keeps a low and a high value in a per-window record and lets the mouse and keyboard move them.
// The record hangs in the window's extra bytes from WM_CREATE to WM_DESTROY. A key goes through
// Step or sets low directly, a mouse move goes through Drag, and both end in Changed, which lays
// out the parts, repaints and tells the parent. Painting and hit testing read only the laid-out
// parts, so Layout must follow each change of a value or of the client size.
constexpr const char* kClassName = "ILineClass";

ILineData* Data(HWND window)
{
    return reinterpret_cast<ILineData*>(::GetWindowLongPtrA(window, 0));
}

// Scales by MulDiv, which rounds to nearest, and keeps the result inside the frame. With range 0
// to 100 and width 200, value 25 gives 50, 0 gives 1 and 100 gives 199. An empty range gives 1
// instead of dividing by zero.
int Pixel(const ILineData& d, int value)
{
    const int width = d.client.right - d.client.left;
    if (d.maximum == d.minimum)
        return 1;
    const int p = MulDiv(value, width, d.maximum - d.minimum);
    return p <= 0 ? 1 : p >= width ? width - 1 : p;
}

// The way back from a pixel to a value, rounded and limited to the range: with range 0 to 100 and
// width 200, x = 51 gives 25.5 and so 26.
int ValueAt(const ILineData& d, int x)
{
    const int width = d.client.right - d.client.left;
    if (width == 0)
        return 0;
    return std::clamp(MulDiv(x, d.maximum - d.minimum, width), d.minimum, d.maximum);
}

// The low thumb grows rightwards from low's pixel and the high thumb leftwards from high's. With
// pixels 50 and 150 and a thumb 8 wide, the thumbs are 50 to 58 and 142 to 150, and the span is 58
// to 142.
void Layout(ILineData& d)
{
    const int h = d.client.bottom - d.client.top;
    const int w = d.client.right - d.client.left;
    const int t = ::GetSystemMetrics(SM_CXHTHUMB) / 2;
    const int xl = Pixel(d, d.low), xh = Pixel(d, d.high);
    d.parts[0] = RECT{1, 1, xl, h - 1};
    d.parts[1] = RECT{xl, 1, xl + t, h - 1};
    d.parts[4] = RECT{xh, 1, w - 1, h - 1};
    d.parts[3] = RECT{xh - t, 1, xh, h - 1};
    d.parts[2] = RECT{d.parts[1].right, 1, d.parts[3].left, h - 1};
    // The thumbs would overlap, so both are cut at the middle and the span becomes empty. With
    // pixels 50 and 60 and a thumb 8 wide, 58 and 52 cross, and both thumbs meet at 55.
    if (d.parts[3].left < d.parts[1].right) {
        const int m = xl + (xh - xl) / 2;
        d.parts[1].right = m;
        d.parts[3].left = m;
        d.parts[2] = RECT{0, 1, 0, h - 1};
        d.parts[2].left = d.parts[2].right = 0;
    }
}

void Notify(HWND window)
{
    if (HWND parent = ::GetParent(window))
        ::SendMessageA(parent, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(window), 0),
                       reinterpret_cast<LPARAM>(window));
}

void Changed(HWND window, ILineData& d)
{
    Layout(d);
    ::InvalidateRect(window, nullptr, FALSE);
    ::UpdateWindow(window);
    // Told last and by SendMessage, so a parent that reads the record in its handler finds the new
    // values already laid out.
    Notify(window);
}

bool Inside(const RECT& r, POINT p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

void Paint(HWND window, ILineData& d)
{
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(window, &ps);
    ::FrameRect(dc, &d.client, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    ::FillRect(dc, &d.parts[0], d.outer);
    ::FillRect(dc, &d.parts[4], d.outer);
    const int order[] = {1, 3, 2};
    for (int part : order) {
        RECT r = d.parts[part];
        // The span is empty when the thumbs meet, and a thumb can shrink to nothing when low and
        // high share a pixel.
        if (r.right - r.left <= 0 || r.bottom - r.top <= 0)
            continue;
        ::DrawEdge(dc, &r, d.dragged == part ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE);
    }
    ::EndPaint(window, &ps);
}

// A key step; false when it is refused: the new low would not stay below high, or the new high
// not above the new low as computed before limiting. Each end is then limited to the range, so
// at an end of the range a step changes nothing, and Ctrl+Left at low 0 and high 1 ends with both
// at 0.
bool Step(ILineData& d, int lowStep, int highStep)
{
    const int low = d.low + lowStep, high = d.high + highStep;
    if (lowStep && low >= d.high)
        return false;
    if (highStep && high <= low)
        return false;
    d.low = std::clamp(low, d.minimum, d.maximum);
    d.high = std::clamp(high, d.minimum, d.maximum);
    return true;
}

// Moves the held part by the difference in values between the last and the present mouse position,
// not to the pointer itself, so a thumb doesn't jump when it is gripped off its edge.
void Drag(HWND window, ILineData& d, LPARAM lParam)
{
    const int width = d.client.right - d.client.left;
    // The cast to short keeps the sign: with the mouse captured, x can be negative left of the
    // window.
    const int x = std::clamp(static_cast<int>(static_cast<short>(LOWORD(lParam))), 0, width);
    const int last = std::clamp(static_cast<int>(static_cast<short>(LOWORD(d.lastMouse))), 0, width);
    int delta = ValueAt(d, x) - ValueAt(d, last);
    // lastMouse stays as it was here, so slow moves add up. At 4 pixels a value, going from 100 to
    // 101 changes nothing, but 102 is still measured from 100 and gives a step of 1.
    if (delta == 0)
        return;
    if (d.dragged == 1) {
        d.low = std::min(d.low + delta, d.high - 1);
    } else if (d.dragged == 2) {
        // Limits the step before either end moves, so the span keeps its length: low 20 and high
        // 90 with a step of 15 move by 10, to 30 and 100.
        delta = std::clamp(delta, d.minimum - d.low, d.maximum - d.high);
        d.low += delta;
        d.high += delta;
    } else {
        d.high = std::max(d.high + delta, d.low + 1);
    }
    // Needed when a key step left both ends equal at the minimum: with both at 0, dragging the low
    // thumb gives high - 1 = -1, which is brought back to 0.
    d.low = std::clamp(d.low, d.minimum, d.maximum);
    d.high = std::clamp(d.high, d.minimum, d.maximum);
    // Stored even when an end was stopped by its limit, so moving back takes effect at once.
    d.lastMouse = MAKELPARAM(x, HIWORD(lParam));
    Changed(window, d);
}

LRESULT CALLBACK SliderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    ILineData* d = Data(window);
    switch (message) {
    case WM_CREATE: {
        d = new ILineData;
        d->outer = ::CreateSolidBrush(RGB(0, 0, 255));
        ::SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(d));
        ::GetClientRect(window, &d->client);
        Layout(*d);
        return 0;
    }
    case WM_DESTROY:
        if (d) {
            ::DeleteObject(d->outer);
            ::SetWindowLongPtrA(window, 0, 0);
            delete d;
        }
        return 0;
    default:
        break;
    }
    // Messages that come before WM_CREATE or after WM_DESTROY find no record, since the slot is
    // still or again zero.
    if (!d)
        return ::DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
    case WM_SIZE:
        ::GetClientRect(window, &d->client);
        // No repaint is asked for here: the class styles CS_HREDRAW and CS_VREDRAW invalidate the
        // whole window when its size changes.
        Layout(*d);
        return 0;
    case WM_PAINT:
        Paint(window, *d);
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        Notify(window);
        return 0;
    case WM_GETDLGCODE:
        // Without this a dialog would take the arrow keys to move the focus between its controls.
        return DLGC_WANTARROWS;
    case WM_KEYDOWN: {
        const bool shift = ::GetKeyState(VK_SHIFT) < 0, ctrl = ::GetKeyState(VK_CONTROL) < 0;
        bool changed = false;
        switch (wParam) {
        case VK_LEFT:
            changed = shift ? Step(*d, 0, -1) : ctrl ? Step(*d, -1, -1) : Step(*d, -1, 0);
            break;
        case VK_RIGHT:
            changed = shift ? Step(*d, 1, 0) : ctrl ? Step(*d, 1, 1) : Step(*d, 0, 1);
            break;
        case VK_HOME:
            d->low = d->minimum;
            changed = true;
            break;
        case VK_END:
            // The end of the range names no value to move to: nothing changes.
            break;
        default:
            return ::DefWindowProcA(window, message, wParam, lParam);
        }
        if (changed)
            Changed(window, *d);
        return 0;
    }
    case WM_LBUTTONDOWN: {
        ::SetFocus(window);
        d->lastMouse = lParam;
        const POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        int part = 0;
        // A press in an outer area takes hold of the thumb beside it. The press alone changes no
        // value; only a later move does.
        if (Inside(d->parts[1], p) || Inside(d->parts[0], p))
            part = 1;
        else if (Inside(d->parts[3], p) || Inside(d->parts[4], p))
            part = 3;
        else if (Inside(d->parts[2], p))
            part = 2;
        if (part) {
            // Marks the part that Paint draws sunken and Drag moves. The capture that follows
            // keeps the moves and the button release coming when the pointer leaves the window.
            d->dragged = part;
            ::SetCapture(window);
            ::InvalidateRect(window, nullptr, FALSE);
        }
        return 0;
    }
    case WM_MOUSEMOVE:
        if (d->dragged)
            Drag(window, *d, lParam);
        return 0;
    case WM_LBUTTONUP:
        if (d->dragged) {
            ::ReleaseCapture();
            d->dragged = 0;
            ::InvalidateRect(window, nullptr, FALSE);
        }
        return 0;
    default:
        return ::DefWindowProcA(window, message, wParam, lParam);
    }
}

} // namespace

ATOM RegisterIntervalSlider()
{
    // The static runs the registration once; later calls return the same atom, also when it is 0
    // after a failure.
    static const ATOM atom = [] {
        WNDCLASSA c{};
        // CS_GLOBALCLASS lets other modules of the process, with their dialog templates, create
        // the window by its class name.
        c.style = CS_HREDRAW | CS_VREDRAW | CS_GLOBALCLASS;
        c.lpfnWndProc = &SliderProc;
        // Room for the record's pointer, which Data reads at index 0.
        c.cbWndExtra = sizeof(LONG_PTR);
        c.hInstance = lw::LumcoreModule();
        c.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
        c.lpszClassName = kClassName;
        const ATOM made = ::RegisterClassA(&c);
        if (!made)
            ::MessageBoxA(nullptr, lw::SystemErrorText(::GetLastError()).c_str(), kClassName, MB_OK);
        return made;
    }();
    return atom;
}

ILineData* IntervalSliderData(HWND window)
{
    char name[32] = {};
    // The class is checked first because index 0 of another window's extra bytes would hold
    // something other than an ILineData.
    if (!window || !::GetClassNameA(window, name, sizeof name) || std::string(name) != kClassName)
        return nullptr;
    return Data(window);
}

namespace
{

// Registered when the library loads.
const ATOM g_sliderClass = RegisterIntervalSlider();

} // namespace
