// The terminal window and its escape sequences.

#include "Vt100.h"

#include "VkMenu.h"

#include "mfc/CCmdTarget.h"
#include "mfc/CPaintDC.h"
#include "mfc/CWinApp.h"
#include "mfc/winuser.h"

#include <algorithm>
#include <cstring>

namespace
{

// Keeps a grid of characters and a cursor, and turns written bytes into changes of both. AddText
// passes bytes one by one, under the lock, to Put, which stores or obeys them and hands them to
// Escape while a sequence is open. Changed cells are invalidated, and WM_PAINT draws the rows from
// the grid. Create must come before any text, since Put drops bytes while there is no window.
// Create also lists the terminal under a number by which MenuUpdate finds it, and WM_DESTROY takes
// it off the list.
constexpr int kMargin = 10;
constexpr size_t kMaxSaved = 7;

// The terminals announced in the main menu by their number: a menu entry's identifier is 32 bits,
// too few for a window's address. GUI thread, as the menu is.
std::vector<std::pair<UINT, CVt100*>> g_terminals;
UINT g_nextTerminal = 1;

CVt100* TerminalOf(UINT id)
{
    for (const auto& [number, terminal] : g_terminals) {
        if (number == id)
            return terminal;
    }
    return nullptr;
}

} // namespace

void CVt100::MenuUpdate(UINT id, CCmdUI* ui)
{
    CVt100* terminal = TerminalOf(id);
    if (!terminal || !terminal->GetSafeHwnd())
        return;
    const bool visible = terminal->IsWindowVisible() != 0;
    if (ui)
        ui->SetCheck(visible ? 1 : 0);
    else
        terminal->ShowWindow(visible ? SW_HIDE : SW_SHOW);
}

CVt100::CVt100()
{
    for (auto& row : m_grid) {
        std::memset(row, ' ', kColumns);
        // Clearing, scrolling and erasing touch kColumns bytes at most, so this zero stays and
        // ends the row for strlen in WM_PAINT and for GetText.
        row[kColumns] = '\0';
    }
}

CVt100::~CVt100()
{
    // Done here and not left to the base class: while this destructor runs, WM_DESTROY still
    // reaches this class's WindowProc, which removes the menu entry. The font goes last, as
    // painting selects it.
    if (GetSafeHwnd())
        DestroyWindow();
    if (m_font)
        ::DeleteObject(m_font);
}

int CVt100::Create(const char* title, CWnd* parent, UINT notifyMessage, DWORD style)
{
    m_notify = notifyMessage;
    if (!parent)
        parent = AfxGetMainWnd();
    // Made before the window, whose size limits and painting depend on it, and kept if Create is
    // called again.
    if (!m_font)
        m_font = ::CreateFontA(8, 0, 0, 0, 400, FALSE, FALSE, FALSE, 0, OUT_CHARACTER_PRECIS,
                               CLIP_CHARACTER_PRECIS, DRAFT_QUALITY, FF_MODERN, "Courier");
    const BOOL made = CreateEx(0, AfxRegisterWndClass(0), title, style, CRect(100, 100, 400, 300), parent, 0);
    if (!made)
        return made;
    if (parent)
        SetOwner(parent);
    // Shown and hidden from the main menu's Tools, checked while visible.
    if (!m_nMenuId) {
        m_nMenuId = g_nextTerminal++;
        g_terminals.emplace_back(m_nMenuId, this);
    }
    LwLoadMenu(m_nMenuId, title ? title : "", &CVt100::MenuUpdate, LWLM_TOOLS, nullptr);
    return made;
}

void CVt100::AddText(const char* text)
{
    AddText(text, text ? static_cast<UINT>(std::strlen(text)) : 0);
}

void CVt100::AddText(const char* data, UINT length)
{
    // Held for the whole text, so texts of two threads do not mix. A sequence may be split over
    // two calls, as its state stays in m_escape and m_params.
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    for (UINT i = 0; data && i < length; ++i)
        Put(static_cast<unsigned char>(data[i]));
}

void CVt100::AddText(char c)
{
    AddText(&c, 1);
}

int CVt100::GetText(char* buffer, DWORD column, DWORD row, int size) const
{
    if (!buffer || size < 1)
        return 0;
    const char* line = m_grid[row % kRows];
    column = std::min<DWORD>(column, kColumns);
    // A written zero byte can end a row early. Column 78 of a full row with size 5 copies two
    // characters and returns 3; column 80 gives an empty text and 1.
    if (std::memchr(line, '\0', column))
        return 0;
    int n = 0;
    for (const char* p = line + column; *p && n < size - 1; ++p)
        buffer[n++] = *p;
    buffer[n] = '\0';
    return n + 1;
}

void CVt100::CursorSet(int column, int row)
{
    m_column = column;
    m_row = row;
}

void CVt100::Invalidate(int column, int row, int columns, int rows)
{
    if (!GetSafeHwnd())
        return;
    // With the default 8 by 8 cell, column 2 of row 1 covers x 26 to 34 and y 18 to 26.
    CRect cell(column * m_cell.cx + kMargin, row * m_cell.cy + kMargin,
               (column + columns) * m_cell.cx + kMargin, (row + rows) * m_cell.cy + kMargin);
    InvalidateRect(&cell, FALSE);
}

void CVt100::ScrollUp()
{
    for (int r = m_top; r < m_bottom; ++r)
        std::memcpy(m_grid[r], m_grid[r + 1], kColumns);
    std::memset(m_grid[m_bottom], ' ', kColumns);
    Invalidate(0, m_top, kColumns, m_bottom - m_top + 1);
}

void CVt100::LineFeed()
{
    // Only a cursor that crosses m_bottom scrolls. With m_bottom 19, row 19 scrolls and stays 19,
    // row 21 becomes 22 without scrolling, and row 23 stays 23.
    const bool inRegion = m_row <= m_bottom;
    ++m_row;
    if (inRegion && m_row > m_bottom) {
        ScrollUp();
        m_row = m_bottom;
    }
    m_row = std::min(m_row, kRows - 1);
}

void CVt100::SaveCursor()
{
    if (m_saved.size() < kMaxSaved)
        m_saved.emplace_back(m_column, m_row);
}

void CVt100::RestoreCursor()
{
    if (m_saved.empty())
        return;
    CursorSet(m_saved.back().first, m_saved.back().second);
    m_saved.pop_back();
}

void CVt100::Put(unsigned char c)
{
    if (!GetSafeHwnd())
        return;
    // m_escape is -2 in plain text, -1 just after ESC, and 0 to 7 while that parameter is being
    // read.
    if (m_escape != -2) {
        Escape(c);
    } else if (c == 8) {
        m_column = std::max(0, m_column - 1);
    } else if (c == 10) {
        LineFeed();
    } else if (c == 13) {
        m_column = 0;
    } else if (c == 27) {
        m_escape = -1;
    } else {
        // The wrap waits for the next character: after 80 characters the column is 80, so a
        // following CR LF moves down one row, not two.
        if (m_column >= kColumns) {
            m_column = 0;
            LineFeed();
        }
        m_grid[m_row % kRows][m_column] = static_cast<char>(c);
        Invalidate(m_column, m_row % kRows, 1, 1);
        ++m_column;
    }
    // Paints with m_lock still held. A writer on another thread waits here for the window's
    // thread, so WM_PAINT must not take the lock.
    UpdateWindow();
}

void CVt100::Escape(unsigned char c)
{
    if (m_escape == -1) {
        if (c == '[' || c == '\r' || c == '\n') {
            std::fill(std::begin(m_params), std::end(m_params), 0u);
            m_escape = 0;
            return;
        }
        if (c == 'D')
            ScrollUp();
        else if (c == '7')
            SaveCursor();
        else if (c == '8')
            RestoreCursor();
        m_escape = -2;
        return;
    }
    if (c >= '0' && c <= '9') {
        unsigned& p = m_params[std::min(m_escape, 7)];
        p = p * 10 + (c - '0');
        return;
    }
    if (c == ';') {
        // Further semicolons do not advance, which keeps the index within the eight parameters.
        if (m_escape < 7)
            ++m_escape;
        return;
    }
    if (c == '[' || c == '\r' || c == '\n')
        return;
    const int n = static_cast<int>(m_params[0]), m = static_cast<int>(m_params[1]);
    // An omitted parameter reads as 0 and counts as one step.
    const int count = n == 0 ? 1 : n;
    switch (c) {
    case 'A':
        CursorSet(m_column, std::max(0, m_row - count));
        break;
    case 'B':
        CursorSet(m_column, std::min(kRows - 1, m_row + count));
        break;
    case 'C':
        CursorSet(std::min(kColumns - 1, m_column + count), m_row);
        break;
    case 'D':
        CursorSet(std::max(0, m_column - count), m_row);
        break;
    case 'H':
        // Positions in the sequence count from 1: 5;10 sets row 4, column 9. Values beyond the
        // grid wrap, so row 25 becomes row 0.
        CursorSet(((m == 0 ? 1 : m) - 1) % kColumns, (count - 1) % kRows);
        break;
    case 'F':
        CursorSet(0, 0);
        break;
    case 'J':
        for (auto& row : m_grid)
            std::memset(row, ' ', kColumns);
        CursorSet(0, 0);
        if (GetSafeHwnd())
            InvalidateRect(nullptr, FALSE);
        break;
    case 'K': {
        // The column is 80 after a full row; nothing is cleared then.
        const int from = std::min(m_column, kColumns);
        std::memset(m_grid[m_row % kRows] + from, ' ', static_cast<size_t>(kColumns - from));
        Invalidate(from, m_row % kRows, kColumns - from, 1);
        break;
    }
    case 'r':
        // Equal values, also two omitted ones, restore the full screen; 5;20 gives rows 4 to 19.
        if (n == m) {
            m_top = 0;
            m_bottom = kRows - 1;
        } else {
            m_top = std::clamp(n - 1, 0, kRows - 1);
            m_bottom = std::clamp(m - 1, 0, kRows - 1);
        }
        break;
    case 's':
        SaveCursor();
        break;
    case 'u':
        RestoreCursor();
        break;
    default: // 'm' and everything else: no visible effect
        break;
    }
    m_escape = -2;
}

LRESULT CVt100::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_GETMINMAXINFO: {
        if (CDC* dc = GetDC()) {
            HGDIOBJ old = ::SelectObject(dc->m_hDC, m_font);
            SIZE size{};
            ::GetTextExtentPoint32A(dc->m_hDC, "H", 1, &size);
            ::SelectObject(dc->m_hDC, old);
            ReleaseDC(dc);
            if (size.cx > 0 && size.cy > 0)
                m_cell = size;
        }
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        const int w = ::GetSystemMetrics(SM_CXFRAME) + kColumns * m_cell.cx + 2 * kMargin;
        const int h = ::GetSystemMetrics(SM_CYFRAME) + ::GetSystemMetrics(SM_CYCAPTION) + kRows * m_cell.cy +
                      2 * kMargin;
        // Equal least and greatest sizes fix the window's size. With 8 by 8 cells, the text and
        // margins take 660 by 212 pixels.
        info->ptMinTrackSize = info->ptMaxTrackSize = info->ptMaxSize = POINT{w, h};
        info->ptMaxPosition = POINT{0, 0};
        return 0;
    }
    case WM_PAINT: {
        CPaintDC dc(this);
        HGDIOBJ old = ::SelectObject(dc.m_hDC, m_font);
        ::SetBkColor(dc.m_hDC, RGB(0, 0, 0));
        ::SetTextColor(dc.m_hDC, RGB(255, 255, 255));
        CRect client;
        GetClientRect(&client);
        for (int r = 0; r < kRows; ++r) {
            RECT line{client.left + kMargin, client.top + kMargin + r * m_cell.cy, client.right - kMargin,
                      client.top + kMargin + (r + 1) * m_cell.cy};
            const char* text = m_grid[r];
            ::ExtTextOutA(dc.m_hDC, line.left, line.top, ETO_OPAQUE, &line, text,
                          static_cast<UINT>(std::strlen(text)), nullptr);
        }
        ::SelectObject(dc.m_hDC, old);
        return 0;
    }
    case WM_ERASEBKGND: {
        CRect client;
        GetClientRect(&client);
        HDC dc = reinterpret_cast<HDC>(wParam);
        HBRUSH black = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
        // Only the margins are erased, since the opaque text output fills the rows itself; erasing
        // all would flicker.
        const RECT margins[] = {{client.left, client.top, client.right, client.top + kMargin},
                                {client.left, client.bottom - kMargin, client.right, client.bottom},
                                {client.left, client.top, client.left + kMargin, client.bottom},
                                {client.right - kMargin, client.top, client.right, client.bottom}};
        for (const RECT& r : margins)
            ::FillRect(dc, &r, black);
        return 1;
    }
    case WM_CHAR:
        if (m_notify) {
            CWnd* to = GetOwner() ? GetOwner() : GetParent();
            if (to)
                to->SendMessage(m_notify, 100, static_cast<LPARAM>(wParam));
        }
        return 0;
    case WM_CLOSE:
        // Closing only hides, so the text and the menu entry remain.
        ShowWindow(SW_HIDE);
        return 0;
    case WM_DESTROY:
        if (m_nMenuId) {
            LwLoadMenu(m_nMenuId, nullptr, &CVt100::MenuUpdate, LWLM_TOOLS | LWLM_REMOVE, nullptr);
            std::erase_if(g_terminals, [this](const auto& entry) { return entry.second == this; });
            m_nMenuId = 0;
        }
        break;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            ShowWindow(SW_HIDE);
            return 0;
        }
        break;
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
