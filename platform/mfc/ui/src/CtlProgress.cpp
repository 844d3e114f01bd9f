// "msctls_progress32": a bar of blocks (or smooth with PBS_SMOOTH) in a sunken frame.

#include "CtlCommon.h"

#include <algorithm>

namespace lw::ctl
{
namespace
{

// Keeps a range, a position and a step, and draws the position as a filled share of a sunken
// frame. Messages come in through ProgressProc to Proc, which changes the fields, and Paint reads
// them back later. Position changes go through SetPos, which holds the value inside the range and
// asks for a repaint when it really moved. A range change therefore calls SetPos with the current
// position to pull it back inside the new limits.
class Progress final : public Control
{
  public:
    using Control::Control;
    LRESULT Proc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Paint(HDC dc) override;

  private:
    int SetPos(long long pos)
    {
        int old = m_pos;
        // The upper bound is not taken below m_low because std::clamp needs ordered bounds; a
        // range of 50 to 20 pins the position at 50. The wide parameter lets callers add a delta
        // without overflowing int.
        m_pos = static_cast<int>(std::clamp<long long>(pos, m_low, std::max(m_low, m_high)));
        if (m_pos != old)
            Invalidate();
        return old;
    }

    int m_low = 0;
    int m_high = 100;
    int m_pos = 0;
    int m_step = 10;
    COLORREF m_bar = CLR_DEFAULT;
    COLORREF m_back = CLR_DEFAULT;
};

LRESULT Progress::Proc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case PBM_SETRANGE: {
        LRESULT old = MAKELRESULT(m_low, m_high);
        m_low = static_cast<WORD>(LOWORD(lParam));
        m_high = static_cast<WORD>(HIWORD(lParam));
        SetPos(m_pos);
        // SetPos repaints only when the position moved, but the same position fills a different
        // share of a new range.
        Invalidate();
        return old;
    }
    case PBM_SETRANGE32: {
        LRESULT old = MAKELRESULT(m_low, m_high);
        m_low = static_cast<int>(wParam);
        m_high = static_cast<int>(lParam);
        SetPos(m_pos);
        Invalidate();
        return old;
    }
    case PBM_GETRANGE:
        if (auto* r = reinterpret_cast<PBRANGE*>(lParam)) {
            r->iLow = m_low;
            r->iHigh = m_high;
        }
        return wParam ? m_low : m_high;
    case PBM_SETPOS:
        return SetPos(static_cast<int>(wParam));
    case PBM_DELTAPOS:
        return SetPos(static_cast<long long>(m_pos) + static_cast<int>(wParam));
    case PBM_GETPOS:
        return m_pos;
    case PBM_SETSTEP: {
        int old = m_step;
        m_step = static_cast<int>(wParam);
        return old;
    }
    case PBM_STEPIT: {
        long long next = static_cast<long long>(m_pos) + m_step;
        // With a range of 0 to 100, position 95 and step 10, next is 105 and wraps to 5.
        if (next > m_high)
            next = m_low + (next - m_high); // past the end the bar starts over
        // A negative step that runs below the range goes to its far end.
        if (next < m_low)
            next = m_high;
        return SetPos(next);
    }
    case PBM_SETBARCOLOR: {
        COLORREF old = m_bar;
        m_bar = static_cast<COLORREF>(lParam);
        Invalidate();
        return static_cast<LRESULT>(old);
    }
    case PBM_SETBKCOLOR: {
        COLORREF old = m_back;
        m_back = static_cast<COLORREF>(lParam);
        Invalidate();
        return static_cast<LRESULT>(old);
    }
    default:
        return Control::Proc(message, wParam, lParam);
    }
}

void Progress::Paint(HDC dc)
{
    RECT c = Client();
    RECT r = c;
    DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    HBRUSH back = m_back == CLR_DEFAULT ? GetSysColorBrush(COLOR_3DFACE) : CreateSolidBrush(m_back);
    FillRect(dc, &r, back);
    // A system colour brush belongs to the system, so only a brush created here is deleted.
    if (m_back != CLR_DEFAULT)
        DeleteObject(back);
    InflateRect(&r, -1, -1);
    // An empty range would divide by zero below. Leaving before the bar brush is created also
    // leaves nothing to delete.
    if (m_high <= m_low || IsRectEmpty(&r))
        return;
    bool vertical = (Style() & PBS_VERTICAL) != 0;
    int length = vertical ? r.bottom - r.top : r.right - r.left;
    // Position 25 in 0 to 100 over a length of 200 fills 50 pixels.
    int filled = static_cast<int>((static_cast<long long>(m_pos) - m_low) * length / (m_high - m_low));
    HBRUSH bar = m_bar == CLR_DEFAULT ? GetSysColorBrush(COLOR_HIGHLIGHT) : CreateSolidBrush(m_bar);
    if (Style() & PBS_SMOOTH) {
        RECT f = r;
        if (vertical)
            f.top = r.bottom - filled;
        else
            f.right = r.left + filled;
        FillRect(dc, &f, bar);
    } else {
        int thick = vertical ? r.right - r.left : r.bottom - r.top;
        int block = std::max(2, thick * 2 / 3);
        // Blocks are drawn whole, so the last may pass the filled length but not the bar's end. A
        // thickness of 12 gives blocks of 8 with gaps of 2; a fill of 25 draws blocks at 0, 10 and
        // 20, the last ending at 28.
        for (int at = 0; at < filled; at += block + 2) {
            int end = std::min(at + block, length);
            RECT f = vertical ? RECT{r.left, r.bottom - end, r.right, r.bottom - at}
                              : RECT{r.left + at, r.top, r.left + end, r.bottom};
            FillRect(dc, &f, bar);
        }
    }
    if (m_bar != CLR_DEFAULT)
        DeleteObject(bar);
}

} // namespace

LRESULT ProgressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ControlProc<Progress>(hwnd, message, wParam, lParam);
}

} // namespace lw::ctl
