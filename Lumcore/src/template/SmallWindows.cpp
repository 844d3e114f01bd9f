// The dial control "WcClock", the controls with a point size and the recent-file list.

#include "SmallWindows.h"

#include "LwControlBar.h"
#include "VkMenu.h"

#include "gdi/dc.h"
#include "gdi/draw.h"
#include "gdi/gdi.h"
#include "gdi/text.h"
#include "gdi/uidraw.h"
#include "mfc/CCmdTarget.h"
#include "mfc/CMenu.h"
#include "mfc/CPaintDC.h"
#include "mfc/CWinApp.h"
#include "mfc/winuser.h"
#include "win32/errortext.h"
#include "win32/muldiv.h"
#include "win32/registry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>

// --- The dial control ---

namespace
{

// One of these belongs to each window: WM_CREATE makes it, WM_DESTROY deletes it, and the window's
// extra bytes hold the pointer between the two.
struct ClockData {
    // A new dial starts with one default hand at index 0, so the first WCM_ADDHAND answers 1.
    std::vector<WcClockHand> hands{WcClockHand{}};
    // Borrowed from the parent window or from the stock objects, so nothing here deletes it.
    HFONT font = nullptr;
    // Paint holds it while it walks the hands. A WCM_ADDHAND in the middle of that walk could
    // otherwise move the vector's storage.
    std::mutex lock;
    double dialScale = 1.0;
    double textSplit = 0.3;
};

// Null until WM_CREATE has stored the pointer and again once WM_DESTROY has cleared it, so callers
// test the result.
ClockData* DataOf(HWND hwnd)
{
    return reinterpret_cast<ClockData*>(::GetWindowLongPtrA(hwnd, 0));
}

// Callers' records may carry a label without its terminating zero.
WcClockHand Copied(const WcClockHand* from)
{
    // The last byte of the label is given up for the terminator: a label that fills the whole
    // array loses its last character.
    WcClockHand hand = *from;
    hand.szLabel[sizeof hand.szLabel - 1] = 0;
    return hand;
}

// A value crosses the message interface as the bits of a 32-bit float in an integer parameter. The
// double is rounded to float precision on the way, so 0.1 comes back as the nearest float.
uint32_t FloatBits(double value)
{
    const float f = static_cast<float>(value);
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

double FromFloatBits(LPARAM lParam)
{
    // Dropping the upper half of a 64-bit parameter makes it irrelevant whether the sender
    // sign-extended the bits.
    const auto bits = static_cast<uint32_t>(lParam);
    float f = 0;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Screen y grows downwards, so growing angles turn clockwise. From the centre (50, 50) with length
// 40, angle 0 gives (90, 50) and angle pi/2 gives (50, 90), straight below.
POINT Offset(double cx, double cy, double length, double angle)
{
    return {static_cast<LONG>(cx + std::lround(length * std::cos(angle))),
            static_cast<LONG>(cy + std::lround(length * std::sin(angle)))};
}

double Distance(POINT p, double cx, double cy)
{
    return std::hypot(p.x - cx, p.y - cy);
}

// Draws one hand as a hub disc with a pointer, then its value and label on the text line at
// `line`, which it moves on for the next hand.
void DrawHand(HDC dc, const WcClockHand& hand, const WcClockLayout& g, int& line, int cw, int ch,
              double textSplit)
{
    const double range = hand.dMax - hand.dMin;
    // A hand without a range stays at twelve o'clock.
    double theta = -std::numbers::pi / 2;
    // fmod drops whole turns, so the hand goes round again past its range. With dMin 0 and dMax
    // 60, the value 75 gives 1.25, leaves 0.25 and points to three o'clock. The finite test keeps
    // NaN and infinity out of the angle.
    if (range != 0 && std::isfinite(hand.dValue / range))
        theta += std::fmod(hand.dValue / range, 1.0) * 2 * std::numbers::pi;
    const POINT tip = Offset(g.cx, g.cy, hand.dTip * g.radius, theta);
    const double rho = hand.dHub * g.radius;
    // Measured to the rounded tip pixel, not taken from the nominal length, so the tangents below
    // fit the point that is really drawn.
    const double d = Distance(tip, g.cx, g.cy);

    HPEN pen = ::CreatePen(PS_SOLID, hand.nPenWidth, hand.color);
    HBRUSH brush = ::CreateSolidBrush(hand.color);
    HGDIOBJ oldPen = ::SelectObject(dc, pen);
    HGDIOBJ oldBrush = ::SelectObject(dc, brush);
    const int cx = static_cast<int>(g.cx), cy = static_cast<int>(g.cy);
    // Tangents exist just when the tip lies outside the hub. The test also keeps d above zero and
    // the argument of acos within 0 to 1.
    if (rho >= 0 && rho < d) {
        // The angle at the centre between the tip and either tangent point. A hub of 30 and a tip
        // at distance 60 give acos(0.5), 60 degrees to each side.
        const double phi = std::acos(rho / d);
        const POINT b = Offset(g.cx, g.cy, rho, theta + phi);
        // The rounding of b changes its distance from the centre a little. The second tangent
        // point and the disc take this new radius, so that pointer and hub meet without a step.
        const double rb = Distance(b, g.cx, g.cy);
        const POINT c = Offset(g.cx, g.cy, rb, theta - phi);
        // Both values round the radius, the second with one more pixel because Ellipse leaves out
        // the right and bottom edges. Radius 5 gives a box from cx - 5 to cx + 6, symmetric about
        // the centre pixel.
        const int e = static_cast<int>(rb + 0.5), f = static_cast<int>(rb + 1.5);
        ::Ellipse(dc, cx - e, cy - e, cx + f, cy + f);
        const POINT pointer[4] = {c, tip, b, c};
        ::Polygon(dc, pointer, 4);
    } else {
        // No tangents from the tip to the hub: the hub disc and a needle to the tip.
        const int e = static_cast<int>(std::max(rho, 0.0) + 0.5),
                  f = static_cast<int>(std::max(rho, 0.0) + 1.5);
        ::Ellipse(dc, cx - e, cy - e, cx + f, cy + f);
        ::MoveToEx(dc, cx, cy, nullptr);
        ::LineTo(dc, tip.x, tip.y);
    }
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
    ::DeleteObject(brush);
    ::DeleteObject(pen);

    ::SetTextColor(dc, hand.color);
    ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
    const int width = g.textRight - g.textLeft;
    // textSplit is the label's share of the width. At 0.3 and 100 pixels the values end at pixel
    // 70, and the labels start one character width after it, so both line up over all hands.
    const int split = g.textLeft + static_cast<int>((1 - textSplit) * width);
    CString value = WcClockValueText(hand);
    RECT valueRect{g.textLeft, line, split, line + ch};
    ::DrawTextA(dc, value, value.GetLength(), &valueRect, DT_RIGHT | DT_NOCLIP | DT_SINGLELINE);
    RECT labelRect{split + cw, line, g.textRight, line + ch};
    ::DrawTextA(dc, hand.szLabel, -1, &labelRect, DT_LEFT | DT_NOCLIP | DT_SINGLELINE);
    // Passed by reference: the next visible hand writes one line lower, while hidden hands are
    // skipped by the caller and leave no gap.
    line += ch;
}

// Draws the whole dial into a memory bitmap and copies just the update rectangle to the target, so
// the steps of the drawing do not flicker on the screen.
void Paint(HWND hwnd, ClockData* data, HDC given)
{
    // The update region: the paint's own, or the window's for a context given by the caller.
    RECT update{};
    PAINTSTRUCT ps{};
    HDC target = given;
    if (given) {
        if (!::GetUpdateRect(hwnd, &update, FALSE))
            return;
    } else {
        target = ::BeginPaint(hwnd, &ps);
        update = ps.rcPaint;
        // BeginPaint needs its EndPaint even when there is nothing to draw.
        if (::IsRectEmpty(&update)) {
            ::EndPaint(hwnd, &ps);
            return;
        }
    }
    RECT client{};
    ::GetClientRect(hwnd, &client);
    const int w = client.right - client.left, h = client.bottom - client.top;
    if (target && w > 0 && h > 0) {
        HDC mem = ::CreateCompatibleDC(target);
        HBITMAP bitmap = ::CreateCompatibleBitmap(target, w, h);
        HGDIOBJ oldBitmap = ::SelectObject(mem, bitmap);
        ::FillRect(mem, &client, ::GetSysColorBrush(COLOR_BTNFACE));
        HGDIOBJ oldFont = ::SelectObject(mem, data->font ? data->font : ::GetStockObject(SYSTEM_FONT));
        // The size of a "0" in the current font is the unit of the layout, so the font has to be
        // selected before this measurement.
        SIZE zero{};
        ::GetTextExtentPoint32A(mem, "0", 1, &zero);
        const int cw = zero.cx, ch = zero.cy;
        const WcClockLayout g = WcClockGeometry(client, cw, ch, data->dialScale);

        // A sunken rim on the 3-D light face.
        HGDIOBJ oldPen = ::SelectObject(mem, ::GetStockObject(NULL_PEN));
        HBRUSH face = ::CreateSolidBrush(::GetSysColor(COLOR_3DLIGHT));
        HGDIOBJ oldBrush = ::SelectObject(mem, face);
        ::Ellipse(mem, g.dial.left, g.dial.top, g.dial.right, g.dial.bottom);
        ::SelectObject(mem, oldBrush);
        ::DeleteObject(face);
        // Two pixels in, the width of the arcs' pens, so the inner ring lies directly inside the
        // outer one.
        const RECT inset{g.dial.left + 2, g.dial.top + 2, g.dial.right - 2, g.dial.bottom - 2};
        // Dark colours on the upper left and light ones on the lower right make the dial look
        // pressed in.
        const struct {
            int color;
            const RECT* r;
            bool upperLeft;
        } arcs[4] = {{COLOR_3DDKSHADOW, &g.dial, true},
                     {COLOR_BTNSHADOW, &inset, true},
                     {COLOR_BTNHIGHLIGHT, &inset, false},
                     {COLOR_3DLIGHT, &g.dial, false}};
        for (const auto& a : arcs) {
            // Each pen is swapped for a stock pen before it is deleted, since GDI does not delete
            // an object that is still selected into a context.
            HPEN pen = ::CreatePen(PS_SOLID, 2, ::GetSysColor(a.color));
            ::SelectObject(mem, pen);
            const RECT& r = *a.r;
            // Counter-clockwise from the upper right to the lower left, or back.
            if (a.upperLeft)
                ::Arc(mem, r.left, r.top, r.right, r.bottom, r.right, r.top, r.left, r.bottom);
            else
                ::Arc(mem, r.left, r.top, r.right, r.bottom, r.left, r.bottom, r.right, r.top);
            ::SelectObject(mem, ::GetStockObject(NULL_PEN));
            ::DeleteObject(pen);
        }
        ::SelectObject(mem, oldPen);

        {
            // The block limits the lock to the hands, so the copy to the screen does not hold up a
            // thread that sets values.
            std::lock_guard<std::mutex> hold(data->lock);
            int line = g.textTop;
            for (const WcClockHand& hand : data->hands)
                if (hand.bVisible)
                    DrawHand(mem, hand, g, line, cw, ch, data->textSplit);
        }
        // A tenth of the radius, rounded: radius 50 gives 5. Drawn after the hands, the black cap
        // covers the place where they meet.
        const int hub = static_cast<int>(g.radius * 0.1 + 0.5);
        HGDIOBJ hubBrush = ::SelectObject(mem, ::GetStockObject(BLACK_BRUSH));
        HGDIOBJ hubPen = ::SelectObject(mem, ::GetStockObject(BLACK_PEN));
        const int cx = static_cast<int>(g.cx), cy = static_cast<int>(g.cy);
        ::Ellipse(mem, cx - hub, cy - hub, cx + hub + 1, cy + hub + 1);
        ::SelectObject(mem, hubPen);
        ::SelectObject(mem, hubBrush);

        ::BitBlt(target, update.left, update.top, update.right - update.left, update.bottom - update.top, mem,
                 update.left, update.top, SRCCOPY);
        ::SelectObject(mem, oldFont);
        ::SelectObject(mem, oldBitmap);
        ::DeleteObject(bitmap);
        ::DeleteDC(mem);
    }
    // A caller's context has no BeginPaint to clear the update region. The ValidateRect after this
    // does it, or WM_PAINT would keep coming.
    if (!given)
        ::EndPaint(hwnd, &ps);
    ::ValidateRect(hwnd, nullptr);
}

// Owns the window's ClockData and serves its messages. Paint messages are answered first, the
// dial's own messages after the range test, and the rest go to the default procedure.
LRESULT CALLBACK ClockProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    ClockData* data = DataOf(hwnd);
    switch (message) {
    case WM_CREATE: {
        if (::DefWindowProcA(hwnd, message, wParam, lParam) == -1)
            return -1;
        auto* made = new ClockData;
        HWND parent = ::GetParent(hwnd);
        // Asked once, at creation: a font the parent takes later does not reach the dial.
        made->font = parent ? reinterpret_cast<HFONT>(::SendMessageA(parent, WM_GETFONT, 0, 0)) : nullptr;
        if (!made->font)
            made->font = static_cast<HFONT>(::GetStockObject(SYSTEM_FONT));
        ::SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(made));
        return 0;
    }
    // The pointer is cleared before the delete, so the messages that still follow during
    // destruction find null and take the default path.
    case WM_DESTROY:
        ::SetWindowLongPtrA(hwnd, 0, 0);
        delete data;
        break;
    case WM_PAINT:
        if (data)
            Paint(hwnd, data, reinterpret_cast<HDC>(wParam));
        else
            ::ValidateRect(hwnd, nullptr);
        return 0;
    }
    // After WM_DESTROY `data` still holds the old address, but that message lies below WM_USER and
    // leaves here without touching it. A new dial message numbered above WCM_SETGEOMETRY would
    // also leave here, so the upper bound must move with it.
    if (!data || message < WM_USER || message > WCM_SETGEOMETRY)
        return ::DefWindowProcA(hwnd, message, wParam, lParam);

    const auto index = static_cast<int>(wParam);
    switch (message) {
    // Answers the new hand's index, or -1 for a null record. Adding or replacing a hand does not
    // invalidate the window, so the change shows at the next paint.
    case WCM_ADDHAND: {
        if (!lParam)
            return -1;
        std::lock_guard<std::mutex> hold(data->lock);
        data->hands.push_back(Copied(reinterpret_cast<const WcClockHand*>(lParam)));
        return static_cast<LRESULT>(data->hands.size()) - 1;
    }
    case WCM_GETCOUNT:
        return static_cast<LRESULT>(data->hands.size());
    case WCM_SETHAND: {
        std::lock_guard<std::mutex> hold(data->lock);
        if (index < 0 || index >= static_cast<int>(data->hands.size()) || !lParam)
            return -1;
        data->hands[index] = Copied(reinterpret_cast<const WcClockHand*>(lParam));
        return index;
    }
    case WCM_GETHAND: {
        std::lock_guard<std::mutex> hold(data->lock);
        if (index < 0 || index >= static_cast<int>(data->hands.size()) || !lParam)
            return -1;
        *reinterpret_cast<WcClockHand*>(lParam) = data->hands[index];
        return index;
    }
    // Repaints without erasing, as Paint fills the background itself. The inner block releases the
    // lock before the window is invalidated.
    case WCM_SETVALUE: {
        LRESULT result = -1;
        {
            std::lock_guard<std::mutex> hold(data->lock);
            if (index >= 0 && index < static_cast<int>(data->hands.size())) {
                data->hands[index].dValue = FromFloatBits(lParam);
                result = index;
            }
        }
        ::InvalidateRect(hwnd, nullptr, FALSE);
        return result;
    }
    case WCM_GETVALUE: {
        std::lock_guard<std::mutex> hold(data->lock);
        // 0 is also the bit pattern of the value 0.0, so this answer does not tell a missing hand
        // from a hand at zero.
        if (index < 0 || index >= static_cast<int>(data->hands.size()))
            return 0;
        // The same 32-bit float form WCM_SETVALUE takes.
        return static_cast<LRESULT>(FloatBits(data->hands[index].dValue));
    }
    // lParam points to two doubles, the dial's scale and the labels' share of the text width. They
    // are copied during the call, and a null pointer just repaints.
    case WCM_SETGEOMETRY:
        if (lParam) {
            const auto* two = reinterpret_cast<const double*>(lParam);
            std::lock_guard<std::mutex> hold(data->lock);
            data->dialScale = two[0];
            data->textSplit = two[1];
        }
        ::InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    }
    return ::DefWindowProcA(hwnd, message, wParam, lParam);
}

// The class exists from the library's loading on.
const BOOL g_clockRegistered = RegisterWcClock();

} // namespace

// A plain value uses the hand's width and decimals. A time value counts milliseconds and shows its
// largest non-zero unit first: 3723004 gives 1 hour, 2 minutes, 3 seconds and 4 milliseconds,
// "1:02:03:004" after the padding.
CString WcClockValueText(const WcClockHand& hand)
{
    CString text;
    if (!(hand.nFlags & kWcClockTime)) {
        text.Format("%*.*lf", hand.nWidth, hand.nDecimals, hand.dValue);
        return text;
    }
    // Converting NaN, infinity or a number beyond 64 bits to an integer is undefined, so these are
    // replaced or limited first.
    const double clamped = std::isfinite(hand.dValue) ? std::clamp(hand.dValue, -9.2e18, 9.2e18) : 0.0;
    const auto v = static_cast<long long>(clamped);
    const int ms = static_cast<int>(v % 1000), s = static_cast<int>((v / 1000) % 60),
              m = static_cast<int>((v / 60000) % 60);
    const long long hours = v / 3600000;
    // The widths below take off the fixed part after the first number, 10, 7 or 4 characters.
    // Their minimums 2, 5, 8 and 12 make each form at least 12 wide, so the column keeps its edge
    // when a unit appears.
    const int w = hand.nWidth;
    if (hours != 0)
        text.Format("%*I64d:%02d:%02d:%03d", std::max(w - 10, 2), hours, m, s, ms);
    else if (m != 0)
        text.Format("%*d:%02d:%03d", std::max(w - 7, 5), m, s, ms);
    else if (s != 0)
        text.Format("%*d:%03d", std::max(w - 4, 8), s, ms);
    else
        text.Format("%*d", std::max(w, 12), ms);
    return text;
}

// Places the dial and its text. A client area wider than high has the text to the right of the
// dial, any other, a square too, has it below.
WcClockLayout WcClockGeometry(const RECT& client, int cw, int ch, double dialScale)
{
    WcClockLayout g;
    const int hw = (client.right - client.left) / 2, hh = (client.bottom - client.top) / 2;
    if (hw > hh) {
        // For 200 by 100 pixels, a "0" of 8 by 16 and scale 1, the radius is 50, the centre (50,
        // 50), and the text runs from 104 to 196, starting at y 8.
        g.radius = hh * dialScale;
        g.cx = static_cast<int>(client.left + g.radius);
        g.cy = (client.top + client.bottom) / 2;
        g.textLeft = static_cast<int>(g.cx + cw / 2 + g.radius);
        g.textRight = client.right - cw / 2;
        g.textTop = client.top + ch / 2;
    } else {
        // Taking ch off half the height leaves two text heights free below the dial at scale 1.
        // For 100 by 100 and ch 16 the radius is 34, the dial ends at 68 and the first line covers
        // 76 to 92.
        g.radius = std::min(hw, hh - ch) * dialScale;
        g.cx = (client.left + client.right) / 2;
        g.cy = static_cast<int>(client.top + g.radius);
        g.textLeft = client.left + cw / 2;
        g.textRight = client.right - cw / 2;
        g.textTop = static_cast<int>(ch / 2 + g.cy + g.radius);
    }
    g.dial = {static_cast<LONG>(g.cx - g.radius + 0.5), static_cast<LONG>(g.cy - g.radius + 0.5),
              static_cast<LONG>(g.cx + g.radius), static_cast<LONG>(g.cy + g.radius)};
    return g;
}

BOOL RegisterWcClock()
{
    WNDCLASSA wc{};
    // An existing class counts as success, so the function can be called repeatedly.
    if (::GetClassInfoA(nullptr, kWcClockClass, &wc))
        return TRUE;
    // The layout depends on the client size, so a change of width or height has to repaint the
    // whole window.
    wc.style = CS_GLOBALCLASS | CS_PARENTDC | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = ClockProc;
    // Room for the ClockData pointer that DataOf reads at offset 0.
    wc.cbWndExtra = sizeof(void*);
    wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = kWcClockClass;
    if (::RegisterClassA(&wc))
        return TRUE;
    char text[512] = "";
    ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ::GetLastError(), 0, text, sizeof text, nullptr);
    ::MessageBoxA(nullptr, text, "Register WcClock", MB_OK);
    return FALSE;
}

// --- Controls with a point size ---

namespace
{

// The default interface font with another height. The caller owns the result; null means that the
// interface font could not be read.
HFONT MakePointFont(int points)
{
    LOGFONTA lf{};
    CFont* gui = CLwControlBar::GetDefaultGuiFont();
    if (!gui || !::GetObjectA(gui->m_hObject, sizeof lf, &lf))
        return nullptr;
    HDC screen = ::GetDC(nullptr);
    const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen)
        ::ReleaseDC(nullptr, screen);
    // A negative height asks for the size of the characters without the internal leading. 12
    // points at 96 dpi give -16.
    lf.lfHeight = -::MulDiv(points, dpi, 72);
    return ::CreateFontIndirectA(&lf);
}

// Keeps a control's size and its font together. Size 0 releases the font without making a new one,
// which is how the destructors clean up.
void ChangePointSize(int points, int& current, HFONT& font)
{
    if (points == current)
        return;
    if (font)
        ::DeleteObject(font);
    font = points ? MakePointFont(points) : nullptr;
    current = points;
}

// Paints the window text as the controls of this family do.
bool PaintOwnText(CWnd* wnd, HFONT font, bool edit)
{
    CPaintDC dc(wnd);
    if (::IsRectEmpty(&dc.m_ps.rcPaint))
        return true;
    HGDIOBJ old = font ? ::SelectObject(dc.m_hDC, font) : nullptr;
    const DWORD style = wnd->GetStyle();
    // Windows itself sends the static colour message for a read-only edit control, so parents that
    // colour such controls get the message they expect.
    const UINT ask = edit && !(style & ES_READONLY) ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC;
    // The parent's answer, a brush, is not used. What counts are the text and background colours
    // it sets in the context, so the message must go out before GetBkColor is read.
    if (CWnd* parent = wnd->GetParent())
        ::SendMessageA(parent->m_hWnd, ask, reinterpret_cast<WPARAM>(dc.m_hDC),
                       reinterpret_cast<LPARAM>(wnd->m_hWnd));
    RECT client{};
    wnd->GetClientRect(&client);
    HBRUSH back = ::CreateSolidBrush(::GetBkColor(dc.m_hDC));
    ::FillRect(dc.m_hDC, &client, back);
    ::DeleteObject(back);
    CString text;
    wnd->GetWindowText(text);
    UINT format = DT_PATH_ELLIPSIS | DT_EDITCONTROL;
    if (!edit) {
        // DT_VCENTER has an effect just with DT_SINGLELINE. Edit text goes without both and keeps
        // its line breaks.
        format |= DT_SINGLELINE;
        if (style & SS_CENTERIMAGE)
            format |= DT_VCENTER;
    }
    ::DrawTextA(dc.m_hDC, text, text.GetLength(), &client, format);
    // The font belongs to the control, so it is taken out again before the paint context ends.
    if (old)
        ::SelectObject(dc.m_hDC, old);
    return true;
}

int DefaultPointSize()
{
    // Multiplied before the integer division: 16 gives 18, and 12 gives 13.
    return CLwControlBar::m_iCurrentPointSize * 9 / 8;
}

} // namespace

CDefFontStatic::CDefFontStatic() : CDefFontStatic(DefaultPointSize())
{
}

CDefFontStatic::CDefFontStatic(int points)
{
    SetPointSize(points);
}

CDefFontStatic::~CDefFontStatic()
{
    SetPointSize(0);
}

void CDefFontStatic::SetPointSize(int points)
{
    ChangePointSize(points, m_nPointSize, m_hFont);
}

LRESULT CDefFontStatic::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT && PaintOwnText(this, m_hFont, false))
        return 0;
    // The base class stores the text and may draw it in its own way, so the control is invalidated
    // afterwards and painted again by PaintOwnText.
    if (message == WM_SETTEXT) {
        const LRESULT result = CStatic::WindowProc(message, wParam, lParam);
        Invalidate(FALSE);
        return result;
    }
    return CStatic::WindowProc(message, wParam, lParam);
}

CDefFontEdit::CDefFontEdit() : CDefFontEdit(DefaultPointSize())
{
}

CDefFontEdit::CDefFontEdit(int points)
{
    SetPointSize(points);
}

CDefFontEdit::~CDefFontEdit()
{
    SetPointSize(0);
}

void CDefFontEdit::SetPointSize(int points)
{
    ChangePointSize(points, m_nPointSize, m_hFont);
}

LRESULT CDefFontEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT && PaintOwnText(this, m_hFont, true))
        return 0;
    // As in the static control, the new text has to be stored before the repaint reads it back.
    if (message == WM_SETTEXT) {
        const LRESULT result = CEdit::WindowProc(message, wParam, lParam);
        Invalidate(FALSE);
        return result;
    }
    return CEdit::WindowProc(message, wParam, lParam);
}

// --- The recent-file list ---

namespace
{

CString RecentKey(const CString& section)
{
    return "Software\\Varnok\\Qz2000\\Default\\" + section;
}

// "&" doubled, so a name never makes a mnemonic.
CString Ampersands(const CString& name)
{
    CString out;
    for (int i = 0; i < name.GetLength(); ++i) {
        if (name[i] == '&')
            out += '&';
        out += name[i];
    }
    return out;
}

} // namespace

CLwRecentFileList::CLwRecentFileList(const char* section, UINT menu, HINSTANCE module)
    : m_strSection(section ? section : ""), m_nMenu(menu), m_hMenuModule(module)
{
    CWnd* main = AfxGetMainWnd();
    // A window of no size: a child of the main window, or a message-only window when there is none
    // yet.
    CreateEx(0, "Static", m_strSection, main ? WS_CHILD : 0, 0, 0, 0, 0, main ? main->m_hWnd : HWND_MESSAGE,
             nullptr);
    ReadList();
    if (m_hWnd && m_nMenu)
        LwLoadMenu(m_nMenu, m_hMenuModule, m_hWnd, 0);
}

CLwRecentFileList::~CLwRecentFileList()
{
    // The counterpart of the constructor's call, with 1 as the last argument. It passes the
    // window's handle, so it runs before DestroyWindow.
    if (m_hWnd && ::IsWindow(m_hWnd) && m_nMenu)
        LwLoadMenu(m_nMenu, m_hMenuModule, m_hWnd, 1);
    WriteList();
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
}

// Moves a known path to the front instead of listing it twice: A, B, C with C added becomes C, A,
// B. The oldest entry falls off past kEntries. The registry is untouched until WriteList.
void CLwRecentFileList::Add(const char* path)
{
    if (!path || !*path)
        return;
    // Copied first, as the path may point into an entry that the erase below destroys.
    const CString entry(path);
    auto found = std::find(m_entries.begin(), m_entries.end(), entry);
    if (found != m_entries.end())
        m_entries.erase(found);
    m_entries.insert(m_entries.begin(), entry);
    if (static_cast<int>(m_entries.size()) > kEntries)
        m_entries.resize(kEntries);
}

void CLwRecentFileList::Remove(int index)
{
    if (index >= 0 && index < GetCount())
        m_entries.erase(m_entries.begin() + index);
}

CString CLwRecentFileList::operator[](int index) const
{
    // An index out of range gives an empty string, which GetDisplayName and OpenDocument take as
    // "no entry".
    return index >= 0 && index < GetCount() ? m_entries[static_cast<size_t>(index)] : CString();
}

void CLwRecentFileList::ReadList()
{
    m_entries.clear();
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, RecentKey(m_strSection), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    for (int i = 0; i < kEntries; ++i) {
        CString name;
        // The value names count from 1. A missing or unusable number is skipped and the later
        // entries move up; WriteList then numbers them without the gap.
        name.Format(m_strEntryFormat, i + 1);
        char value[4096] = "";
        // One byte stays free for the terminator, because a registry string may be stored without
        // one. A longer value makes the query fail and is skipped.
        DWORD size = sizeof value - 1, type = 0;
        if (::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) !=
                ERROR_SUCCESS ||
            type != REG_SZ)
            continue;
        value[std::min<DWORD>(size, sizeof value - 1)] = 0;
        if (value[0])
            m_entries.emplace_back(value);
    }
    ::RegCloseKey(key);
}

void CLwRecentFileList::WriteList()
{
    HKEY key = nullptr;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, RecentKey(m_strSection), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                          &key, nullptr) != ERROR_SUCCESS)
        return;
    // Goes through all kEntries numbers, deleting those past the end of the list. Otherwise a
    // removed file would return with the next ReadList.
    for (int i = 0; i < kEntries; ++i) {
        CString name;
        name.Format(m_strEntryFormat, i + 1);
        if (i < GetCount())
            ::RegSetValueExA(key, name, 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(static_cast<LPCSTR>(m_entries[i])),
                             static_cast<DWORD>(m_entries[i].GetLength() + 1));
        else
            ::RegDeleteValueA(key, name);
    }
    ::RegCloseKey(key);
}

// The name shown in the menu: the bare file name for a file in currentDir, the full path if it
// fits in kDisplayLength, else a shortened path.
CString CLwRecentFileList::GetDisplayName(int index, const char* currentDir) const
{
    CString path = (*this)[index];
    if (path.IsEmpty())
        return path;
    const int slash = path.ReverseFind('/');
    const CString file = slash >= 0 ? path.Mid(slash + 1) : path;
    const CString folder = slash >= 0 ? path.Left(slash) : CString();
    if (currentDir && folder == currentDir)
        path = file;
    if (path.GetLength() <= kDisplayLength)
        return path;
    // 4 is the length of ".../". A file name that leaves no room for it is returned whole, even
    // when it exceeds the limit.
    if (file.GetLength() + 4 > kDisplayLength)
        return file;
    // The first folder, "...", and as many of the last components as fit.
    const int first = path.Find('/', 1);
    const CString head = first > 0 ? path.Left(first + 1) : CString();
    CString tail = file;
    // `slash` was found in the full path and is still valid here: a path reduced to its file name
    // has returned by now.
    int cut = slash;
    // Takes in one more folder from the right per turn. With a limit of 30,
    // "/home/user/projects/images/cells.tif" accepts "images/", 26 characters in all, but not
    // "projects/", which would make 35. The result is "/home/.../images/cells.tif".
    while (cut > 0) {
        const int before = path.Left(cut).ReverseFind('/');
        if (before < 0)
            break;
        const CString longer = path.Mid(before + 1, cut - before) + tail;
        if (head.GetLength() + 4 + longer.GetLength() > kDisplayLength)
            break;
        tail = longer;
        cut = before;
    }
    // When even the first folder and the file name are too long together, the first folder is
    // dropped.
    return head.GetLength() + 4 + tail.GetLength() <= kDisplayLength ? head + ".../" + tail : ".../" + tail;
}

CDocument* CLwRecentFileList::OpenDocument(int index)
{
    const CString name = (*this)[index];
    CWinApp* app = AfxGetApp();
    if (name.IsEmpty() || !app)
        return nullptr;
    CDocument* doc = app->OpenDocumentFile(name);
    // Opening may itself reorder the list, so the entry is removed after a failure just when the
    // index still holds the same name.
    if (!doc && (*this)[index] == name)
        Remove(index);
    return doc;
}

void CLwRecentFileList::UpdateMenu(CCmdUI* ui)
{
    // The framework calls this for the menu's items in turn. The list is built at the first one.
    if (!ui || !ui->m_pMenu || ui->m_nIndex != 0)
        return;
    CMenu* menu = ui->m_pMenu;
    if (GetCount() == 0) {
        ui->Enable(FALSE);
        // The first item stays, disabled, as a placeholder: an empty menu would have no item left
        // to trigger the next update. Deleting from the end keeps the other positions valid.
        for (int n = menu->GetMenuItemCount(); n > 1; --n)
            menu->DeleteMenu(static_cast<UINT>(n - 1), MF_BYPOSITION);
        ui->m_nIndexMax = static_cast<UINT>(menu->GetMenuItemCount());
        return;
    }
    for (int n = menu->GetMenuItemCount(); n > 0; --n)
        menu->DeleteMenu(static_cast<UINT>(n - 1), MF_BYPOSITION);
    // The newest entry's folder serves as the current one, so files from that folder appear by
    // name alone.
    const CString recent = m_entries[0];
    const int slash = recent.ReverseFind('/');
    const CString current = slash >= 0 ? recent.Left(slash) : CString();
    int count = 0;
    for (; count < GetCount() && count < kEntries; ++count) {
        CString item;
        // The tenth entry gets the digit 0 as its mnemonic, since 10 % 10 is 0.
        item.Format("&%d ", (count + 1) % 10);
        item += Ampersands(GetDisplayName(count, current));
        menu->InsertMenu(static_cast<UINT>(count), MF_STRING | MF_BYPOSITION, ui->m_nID + count, item);
    }
    // An index at the end of the new items stops the framework's walk over this menu, and
    // m_bEnableChanged keeps it from setting the enabled state by itself.
    ui->m_nIndex = static_cast<UINT>(count);
    ui->m_nIndexMax = static_cast<UINT>(count);
    ui->m_bEnableChanged = TRUE;
}

BOOL CLwRecentFileList::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (nID >= m_nStart && nID < m_nStart + kEntries) {
        // With handler information the framework asks who would handle the command, so nothing is
        // run here.
        if (pHandlerInfo) {
            pHandlerInfo->pTarget = this;
            pHandlerInfo->pEntry = nullptr;
            return TRUE;
        }
        if (nCode == CN_COMMAND) {
            // The offset from m_nStart is the list index, matching the consecutive identifiers
            // that UpdateMenu gives its items.
            OpenDocument(static_cast<int>(nID - m_nStart));
            return TRUE;
        }
        if (nCode == CN_UPDATE_COMMAND_UI) {
            UpdateMenu(static_cast<CCmdUI*>(pExtra));
            return TRUE;
        }
    }
    return CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}
