#pragma once
// What the standard controls share: the control object kept in the window's extra bytes, the
// procedure that feeds it, notifications to the parent, colours, fonts and text measuring.
// GUI-thread code: a control is used on the thread that owns its window.

#include "WindowTable.h"

#include "gdi/gdi.h"
#include "mfc/commctrl.h"

#include <string>
#include <string_view>

namespace lw::ctl
{

// The state of one control window; made at WM_NCCREATE, deleted after WM_NCDESTROY.
class Control
{
  public:
    explicit Control(HWND hwnd) : m_hwnd(hwnd) {}
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // Every message of the window. The default keeps the font (WM_SETFONT/WM_GETFONT), paints
    // through Paint, erases nothing (Paint covers the client area) and hands the rest to
    // DefWindowProcA.
    virtual LRESULT Proc(UINT message, WPARAM wParam, LPARAM lParam);
    // Draws the whole client area into dc (the control's font selected).
    virtual void Paint(HDC dc);

    HWND Hwnd() const { return m_hwnd; }
    DWORD Style() const;
    DWORD ExStyle() const;
    bool Enabled() const;
    bool Focused() const { return ::GetFocus() == m_hwnd; }
    HWND Parent() const;
    int Id() const;
    // WM_COMMAND to the parent with the code in the high word.
    void Command(UINT code) const;
    // WM_NOTIFY to the parent with hwndFrom, idFrom and code filled; the parent's answer.
    LRESULT Notify(UINT code, NMHDR* header) const;
    // The brush the parent answers to WM_CTLCOLOR* (after it may have set the DC's colours); the
    // default brush of the kind when it answers none.
    HBRUSH CtlColor(HDC dc, UINT message) const;
    HFONT Font() const;
    std::string Text() const;
    RECT Client() const;
    void Invalidate() const;
    // A DC with the control's font for measuring (never drawn on).
    HDC MeasureDC();
    int TextWidth(std::string_view text);
    int LineHeight();

  protected:
    LRESULT PaintMessage();

    HWND m_hwnd;
    HFONT m_font = nullptr;
    HDC m_measure = nullptr;
    HFONT m_measureFont = nullptr;
};

template <class T> LRESULT ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* c = reinterpret_cast<Control*>(GetWindowLongPtrA(hwnd, 0));
    if (!c) {
        if (message != WM_NCCREATE)
            return DefWindowProcA(hwnd, message, wParam, lParam);
        c = new T(hwnd);
        SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(c));
    }
    LRESULT r = c->Proc(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrA(hwnd, 0, 0);
        delete c;
    }
    return r;
}

// The control object of a window of one of the control classes (checked by class), or null.
bool IsClass(HWND hwnd, const char* className);
template <class T> T* ControlOf(HWND hwnd, const char* className)
{
    if (!IsClass(hwnd, className))
        return nullptr;
    return dynamic_cast<T*>(reinterpret_cast<Control*>(GetWindowLongPtrA(hwnd, 0)));
}

// --- Procedures of the classes (one source each) ---
LRESULT ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ComboLBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ScrollBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT UpDownProc(HWND, UINT, WPARAM, LPARAM);
LRESULT TrackBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ProgressProc(HWND, UINT, WPARAM, LPARAM);
LRESULT HeaderProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ListViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ToolTipProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ToolBarProc(HWND, UINT, WPARAM, LPARAM);   // BarCtl.cpp
LRESULT StatusBarProc(HWND, UINT, WPARAM, LPARAM); // BarCtl.cpp

// --- Between a combo box and its list (private messages of the layer) ---
// To the list: lParam the combo box it serves; wParam 1 when it drops down (the mouse is tracked).
constexpr UINT kLbSetCombo = 0x01F0;
constexpr UINT kLbTrack = 0x01F1;
// To the combo box from its list: wParam what happened, lParam the item.
constexpr UINT kCbFromList = 0x01F2;
constexpr WPARAM kListHover = 0;  // the mouse or a key moved the list's selection
constexpr WPARAM kListPick = 1;   // an item was chosen (the list closes)
constexpr WPARAM kListCancel = 2; // the list closes without a choice
constexpr WPARAM kListDblClk = 3;

// --- Helpers ---
// The previous and next UTF-8 character boundary.
size_t PrevChar(std::string_view s, size_t pos);
size_t NextChar(std::string_view s, size_t pos);
// Compares without case (ASCII), as the list boxes sort and search.
int CompareNoCase(std::string_view a, std::string_view b);
bool StartsNoCase(std::string_view text, std::string_view prefix);
// The text of a WM_SETTEXT-like lParam (null is empty).
inline std::string TextOf(LPARAM lParam)
{
    auto* s = reinterpret_cast<LPCSTR>(lParam);
    return s ? std::string(s) : std::string();
}
// Copies into a caller's buffer of n bytes (terminated); the bytes copied.
LRESULT CopyOut(const std::string& text, LPSTR out, size_t n);

// A repeat timer for held buttons (arrows of scroll bars, up-down): first delay, then the rate.
constexpr UINT_PTR kRepeatTimer = 0x7F01;
// The up-down control repeats on timer 1, which its owners may set again to pace it.
constexpr UINT_PTR kUpDownTimer = 1;
constexpr UINT kRepeatFirst = 400;
constexpr UINT kRepeatNext = 80;

// Scroll bar drawing and hit testing shared by the control and the window bars.
struct ScrollState {
    int nMin = 0;
    int nMax = 100;
    UINT nPage = 0;
    int nPos = 0;
    int nTrackPos = 0;
    UINT disabledArrows = 0;
    bool tracking = false;
};
enum class ScrollPart { None, LineUp, PageUp, Thumb, PageDown, LineDown };
// Fills info from state by its mask; applies info to state (clamped); returns the position.
void ReadScroll(const ScrollState& s, SCROLLINFO* info);
int WriteScroll(ScrollState& s, const SCROLLINFO* info);
void DrawScrollBar(HDC dc, const RECT& r, bool vertical, const ScrollState& s, ScrollPart pressed,
                   bool enabled);
ScrollPart HitScrollBar(const RECT& r, bool vertical, const ScrollState& s, POINT pt);
// The thumb's rectangle within the bar, and the position for a thumb moved to the point.
RECT ThumbRect(const RECT& r, bool vertical, const ScrollState& s);
int PositionAtThumb(const RECT& r, bool vertical, const ScrollState& s, int thumbStart);

// The window scroll bars (SB_HORZ/SB_VERT) of a window, kept in its record; null when gone.
ScrollState* WindowScrollState(HWND hwnd, int bar);

} // namespace lw::ctl
