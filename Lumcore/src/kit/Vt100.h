#pragma once
// A terminal window of 24 rows of 80 characters, white on black, that interprets a subset of the
// VT100 escape sequences in the text written to it: cursor moves (ESC [ n A/B/C/D, ESC [ r;c H,
// ESC [ F), clearing (ESC [ J, ESC [ K), the scroll region (ESC [ t;b r, ESC D), saved cursors
// (ESC 7/8, ESC [ s/u, at most 7) and attributes (ESC [ m, no visible effect). Characters typed in
// it go to the owner as the notification message (wParam 100, lParam the character). Its title is
// an entry of the main menu's Tools, checked while the window shows; choosing it shows or hides it.
//
// THREAD-SAFETY: AddText from any thread (one lock serialises writers); the window's work runs on
// its own thread. The grid is read by the painting thread without the lock.

#include "LumcoreExport.h"

#include "mfc/CWnd.h"

#include <mutex>
#include <utility>
#include <vector>

class LUMCORE_API CVt100 : public CWnd
{
  public:
    static constexpr int kColumns = 80;
    static constexpr int kRows = 24;

    CVt100();
    ~CVt100() override;

    // Creates the window (a null parent: the main window) and announces it in the main menu.
    int Create(const char* title, CWnd* parent, UINT notifyMessage, DWORD style);
    void AddText(const char* text);
    void AddText(const char* data, UINT length);
    void AddText(char c);
    // The rest of the row (modulo 24) from the column; the bytes written with the zero, 0 when the
    // row ends before the column.
    int GetText(char* buffer, DWORD column, DWORD row, int size) const;
    int GetWidth() const { return kColumns; }
    int GetHeight() const { return kRows; }
    virtual void CursorSet(int column, int row);

    // The cursor (tests).
    int CursorColumn() const { return m_column; }
    int CursorRow() const { return m_row; }

    // The menu entry's update and command (ui null): the terminal of the entry's number.
    static void MenuUpdate(UINT id, CCmdUI* ui);

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    void Put(unsigned char c);
    void Escape(unsigned char c);
    void LineFeed();
    void ScrollUp();
    void Invalidate(int column, int row, int columns, int rows);
    void SaveCursor();
    void RestoreCursor();

    char m_grid[kRows][kColumns + 1];
    int m_column = 0;
    int m_row = 0;
    int m_top = 0;
    int m_bottom = kRows - 1;
    int m_escape = -2;
    unsigned m_params[8] = {};
    std::vector<std::pair<int, int>> m_saved;
    SIZE m_cell{8, 8};
    HFONT m_font = nullptr;
    UINT m_notify = 0;
    UINT m_nMenuId = 0;
    std::recursive_mutex m_lock;
};
