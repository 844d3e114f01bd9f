// "Edit": single- and multi-line text editing drawn through the drawing layer. Positions are byte
// offsets into the UTF-8 text and always fall on character boundaries; a multi-line edit's lines
// end with "\r\n" and wrap at word boundaries unless ES_AUTOHSCROLL is set.

#include "CtlCommon.h"

#include "win32/format.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace lw::ctl
{
namespace
{

// Holds the text of an edit window with a selection made of an anchor and a caret, and turns
// window messages into changes of that state and into drawing. Typing, pasting and deleting meet
// in Replace, which enforces the limit, keeps the undo copy and calls Changed; that marks the line
// table stale, scrolls to the caret and tells the parent. Lines rebuilds the table through Layout
// at its next use, so code that alters text, width, font or tab stops must set m_dirty. Drawing,
// hit testing and caret movement share the widths from Extents, which keeps clicks, caret and
// glyphs in step.
constexpr size_t kDefaultLimit = 30000;
// One below the largest int, so a text length within the limit still fits the int counts that the
// drawing calls take.
constexpr size_t kMaxLimit = 0x7FFFFFFE;

// Offsets into m_text with start <= end <= next. A line ended by a break has next past the break;
// a wrapped line has next equal to end. "ab\r\ncd" gives {0, 2, 4} and {4, 6, 6}.
struct Line {
    size_t start; // first byte
    size_t end;   // past the last shown byte (the line break not included)
    size_t next;  // where the next line starts
};

// The anchor is the end of the selection that stays put while the caret moves; equal values mean
// that nothing is selected. SelStart and SelEnd put the two in order, so code that edits or draws
// need not know in which direction the user selected.
class Edit final : public Control
{
  public:
    using Control::Control;
    LRESULT Proc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Paint(HDC dc) override;

  private:
    // The style is read from the window at each call, not cached, so a style changed by a message
    // or from outside takes effect at once.
    bool Multi() const { return (Style() & ES_MULTILINE) != 0; }
    bool ReadOnly() const { return (Style() & ES_READONLY) != 0; }
    size_t SelStart() const { return std::min(m_anchor, m_caret); }
    size_t SelEnd() const { return std::max(m_anchor, m_caret); }
    RECT Format() const;
    void Layout();
    // The reference is to m_lines itself: after a change of the text, the next call refills the
    // vector and Line references taken earlier no longer hold.
    const std::vector<Line>& Lines()
    {
        if (m_dirty)
            Layout();
        return m_lines;
    }
    size_t LineOf(size_t pos);
    std::string Shown(size_t a, size_t b) const;
    // x of each byte offset of [a, b] from a (size b - a + 1).
    std::vector<int> Extents(size_t a, size_t b);
    // The x of the tab stop after x (x counted from the line's start), in pixels.
    int NextTabStop(int x);
    // Draws [a, b) of a line with its tabs expanded; xs are the line's extents from lineStart.
    void DrawRun(HDC dc, int x0, int y, size_t lineStart, size_t a, size_t b, const std::vector<int>& xs);
    int XOf(size_t pos);
    int AlignOffset(const Line& line);
    POINT PosOf(size_t pos);
    size_t HitTest(POINT pt);
    int VisibleLines();
    void ScrollToCaret();
    void UpdateScrollBars();
    void SetSel(size_t anchor, size_t caret, bool scroll = true);
    void Move(size_t pos, bool extend);
    // Replaces the selection; false when nothing could be inserted.
    bool Replace(std::string text, bool user, bool undo = true);
    void Changed(bool notifyChange = true);
    void Typed(std::string text);
    void Copy();
    void Paste();
    size_t WordLeft(size_t pos) const;
    size_t WordRight(size_t pos) const;
    void Key(UINT vk);

    std::string m_text;
    size_t m_anchor = 0;
    size_t m_caret = 0;
    // Counted in bytes, not characters. It bounds what Replace inserts; WM_SETTEXT and the text
    // given at creation are taken whole.
    size_t m_limit = kDefaultLimit;
    bool m_modified = false;
    char m_password = '*';
    int m_scrollX = 0;
    size_t m_firstLine = 0;
    size_t m_toldFirstLine = 0; // the first line the parent was last told of (EN_VSCROLL)
    // True from the button press until the release, the loss of the capture or the loss of the
    // focus; mouse moves extend the selection just in that time.
    bool m_tracking = false;
    // -1 means that no column is kept; the next vertical move then takes it from the caret.
    int m_wantX = -1;      // the column Up and Down keep
    std::string m_pending; // bytes of a UTF-8 character not yet complete
    // The one undo step: the whole text and selection as they were before the last recorded
    // change, valid while m_canUndo is set.
    std::string m_undoText;
    size_t m_undoAnchor = 0, m_undoCaret = 0;
    bool m_canUndo = false;
    int m_leftMargin = 1;
    int m_rightMargin = 1;
    // While set, m_rect from EM_SETRECT replaces the rectangle made from the client area and the
    // margins.
    bool m_hasRect = false;
    RECT m_rect{};
    std::vector<Line> m_lines;
    bool m_dirty = true;
    std::vector<int> m_tabStops; // in dialog units, rising; empty: every 32
};

bool IsBreak(char c)
{
    return c == '\r' || c == '\n';
}

// Counts the bytes that do not continue a character, so a two-byte character counts once.
size_t CharCount(std::string_view s)
{
    size_t n = 0;
    for (char c : s)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// The area the text is laid out and clipped in, in client coordinates. Margins wider than the
// window give a width of 0, not a negative one.
RECT Edit::Format() const
{
    if (m_hasRect)
        return m_rect;
    RECT r = Client();
    r.left += m_leftMargin;
    r.right = std::max(r.left, r.right - m_rightMargin);
    return r;
}

// Rebuilds the line table. The outer loop takes one paragraph up to its break, the inner one cuts
// it into rows that fit the width. At least one line results, even for empty text; LineOf and the
// clamps on size() - 1 rely on that.
void Edit::Layout()
{
    m_dirty = false;
    m_lines.clear();
    if (!Multi()) {
        m_lines.push_back(Line{0, m_text.size(), m_text.size()});
        return;
    }
    RECT f = Format();
    int width = f.right - f.left;
    // Without a positive width, as in a window not yet sized, wrapping is off; otherwise each
    // character would get a line of its own.
    bool wrap = !(Style() & ES_AUTOHSCROLL) && width > 0;
    size_t pos = 0;
    for (;;) {
        size_t eol = pos;
        while (eol < m_text.size() && !IsBreak(m_text[eol]))
            ++eol;
        size_t next = eol;
        if (next < m_text.size()) {
            // "\r\n" is one break of two bytes; a lone '\r' or '\n' is a break of one byte.
            next += (m_text[next] == '\r' && next + 1 < m_text.size() && m_text[next + 1] == '\n') ? 2 : 1;
        }
        size_t start = pos;
        // Each pass measures what is left of the paragraph and splits off one row, until the rest
        // fits. The rest is added after the loop, with the paragraph's real break.
        while (wrap && eol > start) {
            std::string shown = Shown(start, eol);
            int fit = 0;
            if (shown.find('\t') != std::string::npos) {
                // A tab reaches its stop: the line is measured as it is drawn.
                const std::vector<int> xs = Extents(start, eol);
                // xs has one entry more than there are bytes, and xs[fit + 1] is the right edge of
                // byte fit, so the loop counts the bytes that end within the width.
                while (static_cast<size_t>(fit) < shown.size() && xs[static_cast<size_t>(fit) + 1] <= width)
                    ++fit;
            } else {
                GetTextExtentExPointA(MeasureDC(), shown.data(), static_cast<int>(shown.size()), width, &fit,
                                      nullptr, nullptr);
            }
            if (static_cast<size_t>(fit) >= shown.size())
                break;
            // fit counts shown bytes; for passwords shown and real differ, but passwords do not wrap.
            // A line starts on a whole character, so the cut cannot go back before it.
            const size_t cut =
                lw::Utf8CutLength(m_text.data(), m_text.size(), start + static_cast<size_t>(fit));
            // Goes back to just behind the last blank before the cut, so the blank stays at the
            // end of the upper row. If 10 bytes of "one two three" fit, the cut at 10 moves back
            // to 8 and the next row starts with "three".
            size_t space = cut;
            while (space > start && m_text[space - 1] != ' ')
                --space;
            // A word longer than the row is cut where the room ends. If not even one character
            // fits, one is taken all the same: the loop must advance or it would not end.
            size_t brk = space > start ? space : (cut > start ? cut : NextChar(m_text, start));
            m_lines.push_back(Line{start, brk, brk});
            start = brk;
        }
        m_lines.push_back(Line{start, eol, next});
        // The paragraph had no break behind it, so the text ends here.
        if (next >= m_text.size() && next == eol)
            break;
        // Text that ends in a break has an empty last line where the caret can stand: "ab\r\n"
        // gives {0, 2, 4} and {4, 4, 4}.
        if (next >= m_text.size()) {
            m_lines.push_back(Line{next, next, next});
            break;
        }
        pos = next;
    }
}

// Finds the last line that starts at or before pos. An offset where a row was wrapped therefore
// belongs to the lower row, an offset inside a break to the line above it, and one past the text
// to the last line.
size_t Edit::LineOf(size_t pos)
{
    const auto& lines = Lines();
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (pos < lines[i + 1].start)
            return i;
    }
    return lines.size() - 1;
}

// The text as drawn. A masked single-line edit gives one password character for each real one, so
// the result can have fewer bytes than b - a; callers must not use its offsets as offsets into
// m_text.
std::string Edit::Shown(size_t a, size_t b) const
{
    if ((Style() & ES_PASSWORD) && !Multi() && m_password)
        return std::string(CharCount(std::string_view(m_text).substr(a, b - a)), m_password);
    return m_text.substr(a, b - a);
}

std::vector<int> Edit::Extents(size_t a, size_t b)
{
    std::vector<int> xs(b - a + 1, 0);
    if (b == a)
        return xs;
    std::string shown = Shown(a, b);
    // dx[i] is the width from the start through byte i of the shown text, so it lies one place
    // behind xs, whose first entry is 0.
    std::vector<int> dx(shown.size());
    GetTextExtentExPointA(MeasureDC(), shown.data(), static_cast<int>(shown.size()), -1, nullptr, dx.data(),
                          nullptr);
    // Different sizes show that multi-byte characters were masked; the style test is still needed
    // for plain ASCII, where masked and real text have the same length.
    bool password = shown.size() != b - a || ((Style() & ES_PASSWORD) && !Multi() && m_password);
    size_t k = 0; // shown characters so far
    for (size_t i = a; i < b; ++i) {
        size_t rel = i - a;
        if (password) {
            if ((static_cast<unsigned char>(m_text[i]) & 0xC0) != 0x80)
                ++k;
            // Real bytes are mapped to shown characters by counting lead bytes. A two-byte
            // character and a digit, masked at 8 pixels each, give 0, 8, 8, 16 here; the last loop
            // then sets the entry inside the first character to 0.
            xs[rel + 1] = k ? dx[k - 1] : 0;
        } else {
            xs[rel + 1] = dx[rel];
        }
    }
    // A tab of a multi-line edit reaches the next tab stop; the text behind it moves along.
    if (Multi() && !password && shown.find('\t') != std::string::npos) {
        // The sum of what the tabs so far have added or taken. With letters and a raw tab of 5
        // pixels and a stop at 32, "a\tb" measures 0, 5, 10, 15; the tab ends at 32, shift becomes
        // 22 and the end of "b" moves to 37.
        int shift = 0;
        for (size_t rel = 0; rel < shown.size(); ++rel) {
            // xs[rel] was already moved in the pass before, while xs[rel + 1] is still the raw
            // width; just the latter needs the shift added.
            const int start = xs[rel];
            int end = xs[rel + 1] + shift;
            if (shown[rel] == '\t') {
                const int stop = NextTabStop(start);
                shift += stop - end;
                end = stop;
            }
            xs[rel + 1] = end;
        }
    }
    // Inside a character the extent is that of its start.
    for (size_t i = a + 1; i < b; ++i) {
        if ((static_cast<unsigned char>(m_text[i]) & 0xC0) == 0x80)
            xs[i - a] = xs[PrevChar(m_text, i) - a];
    }
    return xs;
}

// Works from the line's start and in whole pixels. If the 52 letters measure 364 pixels, the
// average is (14 + 1) / 2 = 7 and 32 units make 56 pixels; x = 60 then gives the stop at 112.
int Edit::NextTabStop(int x)
{
    // Dialog units of the control's font: a quarter of its average character width.
    const int average = (TextWidth("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
    auto pixels = [&](int units) { return std::max(1, units * std::max(average, 1) / 4); };
    for (int units : m_tabStops) {
        // The comparison is strict, so text that ends exactly on a stop goes on to the next one
        // and a tab keeps a visible width.
        if (pixels(units) > x)
            return pixels(units);
    }
    // Beyond the list the stops go on at the last one's distance (the default 32 units).
    const int last = m_tabStops.empty() ? 0 : pixels(m_tabStops.back());
    // A single stop is repeated at its own distance; after a longer list the default spacing goes
    // on, counted from the last stop.
    const int step = m_tabStops.size() == 1 ? pixels(m_tabStops[0]) : pixels(32);
    return last + ((std::max(x - last, 0) / step) + 1) * step;
}

// Text without tabs is drawn in one call. Otherwise the pieces between the tabs are drawn one by
// one, each at its place in xs, because that is where Extents has put them. The tabs themselves
// are not drawn.
void Edit::DrawRun(HDC dc, int x0, int y, size_t lineStart, size_t a, size_t b, const std::vector<int>& xs)
{
    std::string shown = Shown(a, b);
    if (shown.size() != b - a || shown.find('\t') == std::string::npos) {
        if (!shown.empty())
            TextOutA(dc, x0 + xs[a - lineStart], y, shown.data(), static_cast<int>(shown.size()));
        return;
    }
    size_t from = a;
    while (from < b) {
        size_t tab = m_text.find('\t', from);
        // The search runs on to the end of the text, so a tab found beyond b is ignored and the
        // piece ends at b.
        size_t to = tab == std::string::npos || tab > b ? b : tab;
        if (to > from)
            TextOutA(dc, x0 + xs[from - lineStart], y, m_text.data() + from, static_cast<int>(to - from));
        from = to + 1;
    }
}

int Edit::AlignOffset(const Line& line)
{
    DWORD align = Style() & (ES_CENTER | ES_RIGHT);
    if (align == ES_LEFT)
        return 0;
    RECT f = Format();
    int width = Extents(line.start, line.end).back();
    // A line wider than the area starts at its left edge whatever the alignment, since a negative
    // offset would hide its beginning.
    int room = (f.right - f.left) - width;
    if (room <= 0)
        return 0;
    return align == ES_RIGHT ? room : room / 2;
}

// The result counts from the left of the area and leaves out the scrolling, which PosOf subtracts.
// An offset inside a line break is drawn at the line's end.
int Edit::XOf(size_t pos)
{
    const Line& line = Lines()[LineOf(pos)];
    size_t p = std::min(pos, line.end);
    return Extents(line.start, p).back() + AlignOffset(line);
}

// Client coordinates of a position's top left corner. They may lie outside the area: lines above
// the first visible one get a negative row.
POINT Edit::PosOf(size_t pos)
{
    RECT f = Format();
    size_t line = LineOf(pos);
    int lh = LineHeight();
    int top = f.top;
    // A single line is centred in the height. Paint computes the same top, and the two must agree
    // or the caret leaves the text.
    if (!Multi())
        top = f.top + std::max(0, (f.bottom - f.top - lh) / 2);
    int row = static_cast<int>(line) - static_cast<int>(Multi() ? m_firstLine : 0);
    return POINT{f.left + XOf(pos) - m_scrollX, top + row * lh};
}

// The inverse of PosOf: the row comes from y, then the boundary nearest to x is taken. Points
// outside the text give the first or last line and the nearer end of the row, so dragging beyond
// the window still works.
size_t Edit::HitTest(POINT pt)
{
    RECT f = Format();
    const auto& lines = Lines();
    int lh = LineHeight();
    size_t index = 0;
    if (Multi()) {
        int row = (pt.y - f.top) / lh;
        // Division rounds towards zero, which would count the row just above the area as row 0.
        // With a height of 16, 1 to 16 pixels above give -1 and 17 give -2.
        if (pt.y < f.top)
            row = -1 + (pt.y - f.top + 1) / lh;
        long long target = static_cast<long long>(m_firstLine) + row;
        index =
            static_cast<size_t>(std::clamp<long long>(target, 0, static_cast<long long>(lines.size()) - 1));
    }
    const Line& line = lines[index];
    std::vector<int> xs = Extents(line.start, line.end);
    int x = pt.x - f.left + m_scrollX - AlignOffset(line);
    size_t best = line.start;
    int bestDist = std::abs(x - xs[0]);
    // Walks the character boundaries after the line's start. The test p > line.start ends the loop
    // when NextChar cannot advance at the end of the text; on a tie the earlier position stays.
    for (size_t p = NextChar(m_text, line.start); p <= line.end && p > line.start;
         p = (p == line.end ? line.end + 1 : NextChar(m_text, p))) {
        int d = std::abs(x - xs[p - line.start]);
        if (d < bestDist) {
            best = p;
            bestDist = d;
        }
        if (p == line.end)
            break;
    }
    return best;
}

// Counts whole rows, so a partly shown last row does not count. At least 1, or paging in a low
// window would not move.
int Edit::VisibleLines()
{
    RECT f = Format();
    return std::max(1, (f.bottom - f.top) / LineHeight());
}

// Changes the scroll position no more than is needed to show the caret, then updates the bar and
// the parent. It reads the line table, so the text and m_dirty must be up to date before the call.
void Edit::ScrollToCaret()
{
    RECT f = Format();
    int width = f.right - f.left;
    int x = XOf(m_caret);
    if (!Multi() || (Style() & ES_AUTOHSCROLL)) {
        if (x - m_scrollX > width - 1) {
            // Leaves a third of the width free, so that typing on does not scroll at each letter.
            // With a width of 300 and the caret at 500 the scroll becomes 300, and the caret
            // appears at 200.
            m_scrollX = x - width + std::max(1, width / 3);
        } else if (x < m_scrollX) {
            m_scrollX = std::max(0, x - width / 3);
        }
        int total = Extents(Lines()[LineOf(m_caret)].start, Lines()[LineOf(m_caret)].end).back();
        // After a deletion a scrolled single line is drawn back to the right edge, with one pixel
        // kept for the caret, so no empty space remains while text is hidden on the left.
        if (!Multi() && total - m_scrollX < width - 1)
            m_scrollX = std::max(0, total - width + 1);
        m_scrollX = std::max(0, m_scrollX);
    } else {
        // Wrapped rows fit the width, so there is nothing to scroll sideways to.
        m_scrollX = 0;
    }
    if (Multi()) {
        size_t line = LineOf(m_caret);
        size_t visible = static_cast<size_t>(VisibleLines());
        if (line < m_firstLine)
            m_firstLine = line;
        else if (line >= m_firstLine + visible)
            m_firstLine = line - visible + 1;
    }
    UpdateScrollBars();
}

void Edit::UpdateScrollBars()
{
    if (!Multi())
        return;
    // Whatever moved the text (keys, wheel, bar, the caret, a new text), the parent learns that
    // another line is now the first: it may draw beside the lines (line numbers).
    if (m_firstLine != m_toldFirstLine) {
        // Noted before the parent is told, so that a handler which scrolls or queries the edit
        // does not get the same news again.
        m_toldFirstLine = m_firstLine;
        Command(EN_VSCROLL);
    }
    if (!(Style() & WS_VSCROLL))
        return;
    // The bar counts in lines: its maximum is the index of the last line and its page the number
    // of whole visible rows.
    SCROLLINFO si{sizeof si,
                  SIF_ALL,
                  0,
                  static_cast<int>(Lines().size()) - 1,
                  static_cast<UINT>(VisibleLines()),
                  static_cast<int>(m_firstLine),
                  0};
    SetScrollInfo(m_hwnd, SB_VERT, &si, TRUE);
}

// The entry for new selections. It accepts any offsets and brings them to valid ones; in
// "ab\r\ncd" offset 3 becomes 2. Direct writes to m_anchor and m_caret elsewhere have to keep to
// the same boundaries.
void Edit::SetSel(size_t anchor, size_t caret, bool scroll)
{
    auto fix = [&](size_t p) {
        p = lw::Utf8CutLength(m_text.data(), m_text.size(), p);
        // Never between the two bytes of a line break.
        if (p > 0 && p < m_text.size() && m_text[p] == '\n' && m_text[p - 1] == '\r')
            --p;
        return p;
    };
    m_anchor = fix(anchor);
    m_caret = fix(caret);
    if (scroll)
        ScrollToCaret();
    Invalidate();
}

void Edit::Move(size_t pos, bool extend)
{
    SetSel(extend ? m_anchor : pos, pos);
}

// Steps in order: cut the text at a line break for a single line, cut it to the limit, test the
// width, save for undo, then change. The early returns come before the first write, so a refused
// insertion leaves text, selection and undo as they were.
bool Edit::Replace(std::string text, bool user, bool undo)
{
    if (!Multi()) {
        size_t brk = text.find_first_of("\r\n");
        if (brk != std::string::npos)
            text.resize(brk);
    }
    size_t a = SelStart(), b = SelEnd();
    size_t after = m_text.size() - (b - a);
    bool cut = false;
    if (after + text.size() > m_limit) {
        // The bytes freed by the selection count as room. With a limit of 10, a text of 9 and 2
        // selected, 7 remain and 3 more fit: "abcdef" is inserted as "abc".
        size_t room = m_limit > after ? m_limit - after : 0;
        text.resize(lw::Utf8CutLength(text.data(), text.size(), room));
        cut = true;
    }
    // Nothing fits and nothing is selected, so there is no change to make. With a selection the
    // work goes on, because the selection is still deleted.
    if (cut && text.empty() && a == b) {
        Command(EN_MAXTEXT);
        return false;
    }
    // A single line that may not scroll takes user input just as long as the whole result fits the
    // area. The masked form is measured for passwords, and deletions pass even if the rest is
    // still too wide.
    if (!Multi() && !(Style() & ES_AUTOHSCROLL) && user) {
        std::string trial = m_text.substr(0, a) + text + m_text.substr(b);
        RECT f = Format();
        std::string shown =
            (Style() & ES_PASSWORD) && m_password ? std::string(CharCount(trial), m_password) : trial;
        if (TextWidth(shown) > f.right - f.left && text.size() > 0) {
            MessageBeep(0);
            return false;
        }
    }
    if (undo) {
        // Must be saved before the text is replaced; a second change overwrites it, as there is
        // one step.
        m_undoText = m_text;
        m_undoAnchor = m_anchor;
        m_undoCaret = m_caret;
        m_canUndo = true;
    }
    m_text.replace(a, b - a, text);
    // The caret goes behind the inserted text and the selection collapses there.
    m_anchor = m_caret = a + text.size();
    if (user)
        m_modified = true;
    Changed();
    // Sent after the change is finished, so the parent's handler finds the shortened text already
    // in place.
    if (cut)
        Command(EN_MAXTEXT);
    return true;
}

// Must follow every change of m_text. The table is marked stale first, because ScrollToCaret lays
// out the lines again; EN_UPDATE goes out before the window is invalidated and EN_CHANGE after it.
void Edit::Changed(bool notifyChange)
{
    m_dirty = true;
    ScrollToCaret();
    if (notifyChange)
        Command(EN_UPDATE);
    Invalidate();
    if (notifyChange)
        Command(EN_CHANGE);
}

// Takes one complete character. It applies the filters for typed input, read-only, digits and
// letter case, and leaves the insertion to Replace.
void Edit::Typed(std::string text)
{
    if (ReadOnly()) {
        MessageBeep(0);
        return;
    }
    DWORD style = Style();
    if ((style & ES_NUMBER) && !(text.size() == 1 && text[0] >= '0' && text[0] <= '9')) {
        MessageBeep(0);
        return;
    }
    // Case is changed for single-byte characters; toupper on the bytes of a longer one could break
    // its encoding.
    if (text.size() == 1) {
        if (style & ES_UPPERCASE)
            text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        else if (style & ES_LOWERCASE)
            text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    }
    Replace(std::move(text), true);
}

void Edit::Copy()
{
    // With nothing selected the clipboard keeps what it had. The text of a single-line password
    // edit is not given out.
    if (SelStart() == SelEnd() || ((Style() & ES_PASSWORD) && !Multi()))
        return;
    if (QClipboard* cb = QGuiApplication::clipboard()) {
        std::string s = m_text.substr(SelStart(), SelEnd() - SelStart());
        cb->setText(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())));
    }
}

void Edit::Paste()
{
    if (ReadOnly())
        return;
    if (QClipboard* cb = QGuiApplication::clipboard()) {
        QByteArray s = cb->text().toUtf8();
        std::string text(s.constData(), static_cast<size_t>(s.size()));
        if (Multi()) {
            std::string fixed;
            for (size_t i = 0; i < text.size(); ++i) {
                // A lone '\n' gets its '\r', so "a\nb" becomes "a\r\nb"; pairs already there stay
                // as they are.
                if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
                    fixed += '\r';
                fixed += text[i];
            }
            text.swap(fixed);
        }
        // An empty clipboard, or one without text, must not delete the selection.
        if (!text.empty())
            Replace(std::move(text), true);
    }
}

// First passes the blanks before pos, then the word before them. In "one two" position 7 gives 4,
// and 4 gives 0. Line breaks count as blanks, so it goes on into the line above.
size_t Edit::WordLeft(size_t pos) const
{
    while (pos > 0 && std::isspace(static_cast<unsigned char>(m_text[pos - 1])))
        --pos;
    while (pos > 0 && !std::isspace(static_cast<unsigned char>(m_text[pos - 1])))
        --pos;
    return pos;
}

// Passes the rest of the word and then the blanks behind it, to land on the next word: in "one
// two" position 0 gives 4.
size_t Edit::WordRight(size_t pos) const
{
    while (pos < m_text.size() && !std::isspace(static_cast<unsigned char>(m_text[pos])))
        ++pos;
    while (pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[pos])) &&
           !IsBreak(m_text[pos]))
        ++pos;
    return pos;
}

void Edit::Key(UINT vk)
{
    bool shift = GetKeyState(VK_SHIFT) < 0;
    bool ctrl = GetKeyState(VK_CONTROL) < 0;
    const auto& lines = Lines();
    size_t line = LineOf(m_caret);
    // Moves by lines, and for a single line by one character in the same direction. The target
    // line is clamped, so a page beyond either end stops at the first or last line.
    auto vertical = [&](long long delta) {
        if (!Multi()) {
            Move(delta < 0 ? PrevChar(m_text, m_caret) : NextChar(m_text, m_caret), shift);
            return;
        }
        // Taken at the first vertical move and kept for the following ones, so the caret finds its
        // column again after passing through a short line.
        if (m_wantX < 0)
            m_wantX = XOf(m_caret);
        long long target = std::clamp<long long>(static_cast<long long>(line) + delta, 0,
                                                 static_cast<long long>(lines.size()) - 1);
        const Line& l = lines[static_cast<size_t>(target)];
        std::vector<int> xs = Extents(l.start, l.end);
        size_t best = l.start;
        // Looks for the boundary nearest to the kept column; the line's end is a candidate too,
        // and is handled on its own so that the walk does not run into the break.
        for (size_t p = l.start; p <= l.end; p = p == l.end ? p + 1 : NextChar(m_text, p)) {
            if (std::abs(xs[p - l.start] - m_wantX) < std::abs(xs[best - l.start] - m_wantX))
                best = p;
            if (p == l.end)
                break;
        }
        int keep = m_wantX;
        Move(best, shift);
        m_wantX = keep;
    };
    switch (vk) {
    case VK_LEFT:
        m_wantX = -1;
        // A selection is left at its start without a further step. Otherwise "\r\n" is crossed as
        // one: in "ab\r\ncd" the caret goes from 4 to 2.
        if (!shift && SelStart() != SelEnd() && !ctrl)
            Move(SelStart(), false);
        else
            Move(ctrl ? WordLeft(m_caret)
                      : (m_caret > 1 && m_text[m_caret - 1] == '\n' && m_text[m_caret - 2] == '\r'
                             ? m_caret - 2
                             : PrevChar(m_text, m_caret)),
                 shift);
        return;
    case VK_RIGHT:
        m_wantX = -1;
        // The mirror of the left key: a selection is left at its end, and a caret before "\r\n"
        // moves 2 bytes.
        if (!shift && SelStart() != SelEnd() && !ctrl)
            Move(SelEnd(), false);
        else
            Move(ctrl ? WordRight(m_caret)
                      : (m_caret + 1 < m_text.size() && m_text[m_caret] == '\r' && m_text[m_caret + 1] == '\n'
                             ? m_caret + 2
                             : NextChar(m_text, m_caret)),
                 shift);
        return;
    case VK_UP:
        vertical(-1);
        return;
    case VK_DOWN:
        vertical(1);
        return;
    case VK_PRIOR:
        vertical(-VisibleLines());
        return;
    case VK_NEXT:
        vertical(VisibleLines());
        return;
    case VK_HOME:
        m_wantX = -1;
        // The start of the row as laid out, so in wrapped text it is the row and not the
        // paragraph.
        Move(ctrl ? 0 : lines[line].start, shift);
        return;
    case VK_END:
        m_wantX = -1;
        Move(ctrl ? m_text.size() : lines[line].end, shift);
        return;
    case VK_DELETE:
        if (ReadOnly())
            return;
        // Shift+Delete cuts, so the text must be copied before it is removed.
        if (shift) {
            Copy();
            Replace("", true);
        } else {
            if (SelStart() == SelEnd()) {
                size_t next =
                    (m_caret + 1 < m_text.size() && m_text[m_caret] == '\r' && m_text[m_caret + 1] == '\n')
                        ? m_caret + 2
                        : NextChar(m_text, m_caret);
                if (next == m_caret)
                    return;
                // With nothing selected, the character or break after the caret is made the
                // selection, and Replace then deletes it. At the end of the text there is nothing
                // to take.
                m_anchor = next;
            }
            Replace("", true);
        }
        return;
    case VK_INSERT:
        if (ctrl)
            Copy();
        else if (shift)
            Paste();
        return;
    default:
        return;
    }
}

LRESULT Edit::Proc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: {
        auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        // A multi-line edit starts with the largest limit, a single line with kDefaultLimit;
        // EM_LIMITTEXT can change either later.
        if (Multi())
            m_limit = kMaxLimit;
        // The name may be a resource number in place of a pointer, and must not be read as a
        // string then.
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName))
            m_text = cs->lpszName;
        m_dirty = true;
        UpdateScrollBars();
        return 0;
    }
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        if (Multi()) {
            code |= DLGC_WANTALLKEYS;
            auto* msg = reinterpret_cast<const MSG*>(lParam);
            // Tab and Escape, and Enter without ES_WANTRETURN, are given back to the dialog, for
            // moving the focus and for its default and cancel buttons.
            if (msg && msg->message == WM_KEYDOWN &&
                ((msg->wParam == VK_RETURN && !(Style() & ES_WANTRETURN)) || msg->wParam == VK_TAB ||
                 msg->wParam == VK_ESCAPE))
                code &= ~DLGC_WANTALLKEYS;
        }
        return code;
    }
    case WM_SETTEXT: {
        m_text = TextOf(lParam);
        m_anchor = m_caret = 0;
        m_scrollX = 0;
        m_firstLine = 0;
        m_modified = false;
        m_canUndo = false;
        // The caret is reset before this, since Changed measures from it in the new text.
        // EN_UPDATE and EN_CHANGE are sent for a single line but not for a multi-line edit.
        Changed(!Multi());
        return TRUE;
    }
    case WM_GETTEXT:
        return CopyOut(m_text, reinterpret_cast<LPSTR>(lParam), wParam);
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(m_text.size());
    case EM_GETSEL: {
        DWORD a = static_cast<DWORD>(SelStart()), b = static_cast<DWORD>(SelEnd());
        if (auto* p = reinterpret_cast<DWORD*>(wParam))
            *p = a;
        if (auto* p = reinterpret_cast<DWORD*>(lParam))
            *p = b;
        // The result has 16 bits for each end. If one is larger, -1 is returned and the caller has
        // to use the pointers, which got the full values.
        return (a > 0xFFFF || b > 0xFFFF) ? -1 : MAKELRESULT(a, b);
    }
    case EM_SETSEL: {
        // The cast to int brings back a negative value from the unsigned parameter. A negative
        // start clears the selection at the caret; a negative end means the end of the text, so 0
        // and -1 select everything.
        long long start = static_cast<int>(wParam);
        long long end = static_cast<int>(lParam);
        if (start < 0) {
            SetSel(m_caret, m_caret);
            return 0;
        }
        if (end < 0)
            end = static_cast<long long>(m_text.size());
        SetSel(static_cast<size_t>(start), static_cast<size_t>(end));
        return 0;
    }
    case EM_REPLACESEL:
        // Passed as not from the user, so the width test for single lines does not apply; the
        // limit still does. wParam says whether the change is recorded for undo.
        Replace(TextOf(lParam), false, wParam != 0);
        return 0;
    case EM_LIMITTEXT:
        // 0 asks for the largest limit. Text that is already longer is not cut; it merely accepts
        // no more.
        m_limit = wParam ? std::min<size_t>(wParam, kMaxLimit) : kMaxLimit;
        return 0;
    case EM_GETLIMITTEXT:
        return static_cast<LRESULT>(m_limit);
    case EM_SETREADONLY: {
        // The style bit is the sole record of the state, which ReadOnly reads back at each use.
        DWORD style = wParam ? (Style() | ES_READONLY) : (Style() & ~ES_READONLY);
        SetWindowLongA(m_hwnd, GWL_STYLE, static_cast<LONG>(style));
        Invalidate();
        return TRUE;
    }
    case EM_GETMODIFY:
        return m_modified;
    case EM_SETMODIFY:
        m_modified = wParam != 0;
        return 0;
    case EM_CANUNDO:
        return m_canUndo;
    case EM_UNDO:
    case WM_UNDO: {
        if (!m_canUndo)
            return FALSE;
        std::string text = m_undoText;
        size_t a = m_undoAnchor, c = m_undoCaret;
        // The present state takes the place of the undo copy, so a second undo brings the undone
        // change back. m_canUndo stays set for that.
        m_undoText = m_text;
        m_undoAnchor = m_anchor;
        m_undoCaret = m_caret;
        m_text = std::move(text);
        m_anchor = std::min(a, m_text.size());
        m_caret = std::min(c, m_text.size());
        m_modified = true;
        Changed();
        return TRUE;
    }
    case EM_EMPTYUNDOBUFFER:
        m_canUndo = false;
        m_undoText.clear();
        return 0;
    case EM_GETLINECOUNT:
        return static_cast<LRESULT>(Lines().size());
    case EM_LINEINDEX: {
        long long line = static_cast<int>(wParam);
        // -1 asks for the line with the caret; an index past the last line answers -1.
        if (line < 0)
            line = static_cast<long long>(LineOf(m_caret));
        if (line >= static_cast<long long>(Lines().size()))
            return -1;
        return static_cast<LRESULT>(Lines()[static_cast<size_t>(line)].start);
    }
    case EM_LINELENGTH: {
        long long pos = static_cast<int>(wParam);
        // wParam is a character position, not a line number. For -1 the answer is the unselected
        // bytes around the selection on its first and last line: "abcd" with 1 to 3 selected gives
        // 1 + 1 = 2.
        if (pos < 0) {
            size_t first = LineOf(SelStart()), last = LineOf(SelEnd());
            return static_cast<LRESULT>((SelStart() - Lines()[first].start) + (Lines()[last].end - SelEnd()));
        }
        const Line& l = Lines()[LineOf(std::min(static_cast<size_t>(pos), m_text.size()))];
        return static_cast<LRESULT>(l.end - l.start);
    }
    case EM_LINEFROMCHAR: {
        long long pos = static_cast<int>(wParam);
        return static_cast<LRESULT>(
            LineOf(pos < 0 ? SelStart() : std::min(static_cast<size_t>(pos), m_text.size())));
    }
    case EM_GETLINE: {
        auto* out = reinterpret_cast<LPSTR>(lParam);
        if (!out || wParam >= Lines().size())
            return 0;
        // The caller puts the buffer's size into its first two bytes. It has to be read before the
        // text overwrites it, and memcpy does so at any alignment. No terminator is written.
        WORD room;
        std::memcpy(&room, out, sizeof room);
        const Line& l = Lines()[wParam];
        size_t n = std::min<size_t>(room, l.end - l.start);
        std::memcpy(out, m_text.data() + l.start, n);
        return static_cast<LRESULT>(n);
    }
    case EM_GETFIRSTVISIBLELINE:
        // For a single line the answer is the offset of the first visible character, found by a
        // hit test at the left edge.
        return Multi() ? static_cast<LRESULT>(m_firstLine)
                       : static_cast<LRESULT>(HitTest(POINT{Format().left, 0}));
    case EM_LINESCROLL:
        if (!Multi())
            return FALSE;
        // The horizontal amount is in characters, taken as the width of an "x". Vertically even
        // the last line may become the first one shown.
        m_scrollX = std::max(0, m_scrollX + static_cast<int>(wParam) * std::max(1, TextWidth("x")));
        m_firstLine = static_cast<size_t>(
            std::clamp<long long>(static_cast<long long>(m_firstLine) + static_cast<int>(lParam), 0,
                                  static_cast<long long>(Lines().size()) - 1));
        UpdateScrollBars();
        Invalidate();
        return TRUE;
    case EM_SCROLL: {
        if (!Multi())
            return FALSE;
        long long delta = 0;
        switch (wParam) {
        case SB_LINEUP:
            delta = -1;
            break;
        case SB_LINEDOWN:
            delta = 1;
            break;
        case SB_PAGEUP:
            delta = -VisibleLines();
            break;
        case SB_PAGEDOWN:
            delta = VisibleLines();
            break;
        default:
            return FALSE;
        }
        size_t before = m_firstLine;
        // Stops with the last page full, unlike EM_LINESCROLL. A text shorter than the window does
        // not scroll.
        long long maxFirst = std::max<long long>(0, static_cast<long long>(Lines().size()) - VisibleLines());
        m_firstLine = static_cast<size_t>(
            std::clamp<long long>(static_cast<long long>(m_firstLine) + delta, 0, maxFirst));
        UpdateScrollBars();
        Invalidate();
        // The low word holds the lines really moved, which may be fewer than asked for near the
        // ends.
        return MAKELRESULT(static_cast<int>(m_firstLine) - static_cast<int>(before), TRUE);
    }
    case EM_SCROLLCARET:
        ScrollToCaret();
        Invalidate();
        return TRUE;
    case EM_POSFROMCHAR: {
        if (wParam > m_text.size())
            return -1;
        POINT p = PosOf(wParam);
        return MAKELRESULT(p.x, p.y);
    }
    case EM_CHARFROMPOS: {
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        size_t pos = HitTest(pt);
        return MAKELRESULT(static_cast<int>(pos), static_cast<int>(LineOf(pos)));
    }
    case EM_SETPASSWORDCHAR:
        m_password = static_cast<char>(wParam);
        // Shown masks the text just when both the style and a nonzero character are there, so the
        // style is changed together with the character.
        SetWindowLongA(m_hwnd, GWL_STYLE,
                       static_cast<LONG>(wParam ? (Style() | ES_PASSWORD) : (Style() & ~ES_PASSWORD)));
        m_dirty = true;
        Invalidate();
        return 0;
    case EM_GETPASSWORDCHAR:
        return (Style() & ES_PASSWORD) ? static_cast<unsigned char>(m_password) : 0;
    case EM_SETMARGINS:
        if (wParam & EC_LEFTMARGIN)
            m_leftMargin = LOWORD(lParam) == EC_USEFONTINFO ? 2 : LOWORD(lParam);
        if (wParam & EC_RIGHTMARGIN)
            m_rightMargin = HIWORD(lParam) == EC_USEFONTINFO ? 2 : HIWORD(lParam);
        m_dirty = true;
        Invalidate();
        return 0;
    case EM_GETMARGINS:
        return MAKELRESULT(m_leftMargin, m_rightMargin);
    case EM_GETRECT:
        if (auto* r = reinterpret_cast<RECT*>(lParam))
            *r = Format();
        return 0;
    case EM_SETRECT:
    case EM_SETRECTNP:
        if (auto* r = reinterpret_cast<const RECT*>(lParam)) {
            m_rect = *r;
            m_hasRect = true;
        } else {
            m_hasRect = false;
        }
        m_dirty = true;
        Invalidate();
        return 0;
    case EM_FMTLINES:
        return static_cast<LRESULT>(wParam);
    case EM_SETTABSTOPS: {
        // No list: every 32 dialog units; one value: every that many; several: those stops.
        m_tabStops.clear();
        const auto* stops = reinterpret_cast<const int*>(lParam);
        for (WPARAM i = 0; stops && i < wParam; ++i) {
            // Stops that are not positive or do not rise are dropped, as NextTabStop takes the
            // first one beyond x and needs them in order: 32, 16, 64 is kept as 32, 64.
            if (stops[i] > 0 && (m_tabStops.empty() || stops[i] > m_tabStops.back()))
                m_tabStops.push_back(stops[i]);
        }
        m_dirty = true;
        Invalidate();
        return TRUE;
    }
    case EM_SETWORDBREAKPROC:
        return TRUE; // words break at blanks
    case EM_GETWORDBREAKPROC:
    case EM_GETHANDLE:
    case EM_SETHANDLE:
    case EM_GETTHUMB:
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return 0;
    case WM_COPY:
        Copy();
        return 0;
    case WM_CUT:
        if (!ReadOnly()) {
            Copy();
            Replace("", true);
        }
        return 0;
    case WM_PASTE:
        Paste();
        return 0;
    case WM_CLEAR:
        if (!ReadOnly())
            Replace("", true);
        return 0;
    case WM_CHAR: {
        auto c = static_cast<unsigned char>(wParam);
        m_wantX = -1;
        if (c >= 0x80) {
            // The message brings one byte at a time, and a longer character is collected in
            // m_pending. A new lead byte drops an unfinished character before it.
            if ((c & 0xC0) != 0x80)
                m_pending.clear();
            m_pending += static_cast<char>(c);
            auto lead = static_cast<unsigned char>(m_pending[0]);
            // The lead byte tells the length: 0xE2 asks for 3 bytes, so the character is passed on
            // when the third has come.
            size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            if (m_pending.size() >= need) {
                std::string ch;
                // Emptied before Typed runs, so the buffer is ready for the next character
                // whatever the parent does in its handler.
                ch.swap(m_pending);
                // A continuation byte without a lead has a need of 1 and ends up here; it is
                // dropped, since inserting it would break the text's encoding.
                if ((lead & 0xC0) == 0xC0)
                    Typed(std::move(ch));
            }
            return 0;
        }
        m_pending.clear();
        // Ctrl with a letter arrives as a control code: 0x01 is Ctrl+A, 0x03 Ctrl+C, 0x16 Ctrl+V,
        // 0x18 Ctrl+X and 0x1A Ctrl+Z; 0x08 is Backspace.
        switch (c) {
        case 0x01:
            SetSel(0, m_text.size());
            return 0;
        case 0x03:
            Copy();
            return 0;
        case 0x16:
            Paste();
            return 0;
        case 0x18:
            if (!ReadOnly()) {
                Copy();
                Replace("", true);
            }
            return 0;
        case 0x1A:
            return Proc(EM_UNDO, 0, 0);
        case 0x08:
            if (ReadOnly())
                return 0;
            if (SelStart() == SelEnd()) {
                if (m_caret == 0)
                    return 0;
                // Selects the character or the whole "\r\n" before the caret, which Replace then
                // deletes.
                m_anchor = (m_caret > 1 && m_text[m_caret - 1] == '\n' && m_text[m_caret - 2] == '\r')
                               ? m_caret - 2
                               : PrevChar(m_text, m_caret);
            }
            Replace("", true);
            return 0;
        case '\r':
            if (Multi() && !ReadOnly())
                Replace("\r\n", true);
            return 0;
        case '\t':
            if (Multi() && !ReadOnly())
                Replace("\t", true);
            return 0;
        default:
            // Other control codes and 0x7F are ignored, so they do not get into the text.
            if (c >= 0x20 && c != 0x7F)
                Typed(std::string(1, static_cast<char>(c)));
            return 0;
        }
    }
    case WM_KEYDOWN:
        if (wParam != VK_UP && wParam != VK_DOWN && wParam != VK_PRIOR && wParam != VK_NEXT)
            m_wantX = -1;
        Key(static_cast<UINT>(wParam));
        return 0;
    case WM_SETFOCUS:
        Invalidate();
        Command(EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        m_tracking = false;
        Invalidate();
        Command(EN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDOWN: {
        SetFocus(m_hwnd);
        size_t pos = HitTest(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        m_wantX = -1;
        // With Shift the old anchor stays and the selection reaches to the click; without it both
        // ends go to the click.
        SetSel((wParam & MK_SHIFT) ? m_anchor : pos, pos);
        // The capture keeps the moves and the release coming when the mouse leaves the window.
        SetCapture(m_hwnd);
        m_tracking = true;
        return 0;
    }
    case WM_MOUSEMOVE:
        if (m_tracking) {
            size_t pos = HitTest(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            // Skips moves within the same character, which would scroll and repaint for nothing.
            if (pos != m_caret)
                SetSel(m_anchor, pos);
        }
        return 0;
    case WM_LBUTTONUP:
        if (m_tracking) {
            // Cleared before the release, which itself sends WM_CAPTURECHANGED to this window.
            m_tracking = false;
            ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED:
        m_tracking = false;
        return 0;
    case WM_LBUTTONDBLCLK: {
        size_t pos = HitTest(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        // Widens from the click to the blanks on both sides: in "one two" a click at 5 selects 4
        // to 7.
        size_t a = pos, b = pos;
        while (a > 0 && !std::isspace(static_cast<unsigned char>(m_text[a - 1])))
            --a;
        while (b < m_text.size() && !std::isspace(static_cast<unsigned char>(m_text[b])))
            ++b;
        SetSel(a, b);
        return 0;
    }
    case WM_SETCURSOR:
        if (reinterpret_cast<HWND>(wParam) == m_hwnd && LOWORD(lParam) == HTCLIENT) {
            SetCursor(LoadCursorA(nullptr, IDC_IBEAM));
            return TRUE;
        }
        return DefWindowProcA(m_hwnd, message, wParam, lParam);
    case WM_SIZE:
    case WM_STYLECHANGED:
        // Width and style decide where rows wrap, so the lines are laid out anew before the caret
        // is brought into view.
        m_dirty = true;
        ScrollToCaret();
        Invalidate();
        return 0;
    case WM_SETFONT:
        Control::Proc(message, wParam, lParam);
        // The base class has stored the new font; the row breaks measured with the old one no
        // longer hold.
        m_dirty = true;
        return 0;
    case WM_MOUSEWHEEL:
        if (Multi()) {
            // Three lines for each notch. Turning the wheel up gives a positive delta, and so a
            // negative line count: 120 becomes -3.
            int lines = -GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3;
            Proc(EM_LINESCROLL, 0, lines);
            return 0;
        }
        return DefWindowProcA(m_hwnd, message, wParam, lParam);
    case WM_VSCROLL:
        switch (LOWORD(wParam)) {
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            // The thumb position is a line index, clamped so that m_firstLine stays within the
            // table.
            m_firstLine = std::min<size_t>(HIWORD(wParam), Lines().size() - 1);
            UpdateScrollBars();
            Invalidate();
            return 0;
        case SB_TOP:
            m_firstLine = 0;
            UpdateScrollBars();
            Invalidate();
            return 0;
        default:
            // The remaining codes have the same SB_ values that EM_SCROLL takes; those it does not
            // know do nothing.
            Proc(EM_SCROLL, LOWORD(wParam), 0);
            return 0;
        }
    default:
        return Control::Proc(message, wParam, lParam);
    }
}

// Paints the background, then the lines with the selection over them, and last the caret. The
// caret is drawn here and not by the system, so whatever moves it has to invalidate the window.
void Edit::Paint(HDC dc)
{
    RECT client = Client();
    bool enabled = Enabled();
    // Asked for first, because the parent may set the DC's colours while answering. Disabled and
    // read-only edits ask as a static does.
    HBRUSH brush = CtlColor(dc, (ReadOnly() || !enabled) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
    FillRect(dc, &client, brush);
    if (!enabled)
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    // Read after the parent and the disabled state have had their say, to restore it after each
    // selected run.
    COLORREF text = GetTextColor(dc);
    RECT f = Format();
    int saved = SaveDC(dc);
    IntersectClipRect(dc, f.left, f.top, f.right, f.bottom);
    SetBkMode(dc, TRANSPARENT);
    int lh = LineHeight();
    const auto& lines = Lines();
    bool showSel = Focused() || (Style() & ES_NOHIDESEL);
    size_t s0 = SelStart(), s1 = SelEnd();
    int top = Multi() ? f.top : f.top + std::max(0, (f.bottom - f.top - lh) / 2);
    for (size_t i = Multi() ? m_firstLine : 0; i < lines.size(); ++i) {
        int y = top + static_cast<int>(i - (Multi() ? m_firstLine : 0)) * lh;
        if (y >= f.bottom)
            break;
        const Line& l = lines[i];
        std::vector<int> xs = Extents(l.start, l.end);
        int x0 = f.left - m_scrollX + AlignOffset(l);
        DrawRun(dc, x0, y, l.start, l.start, l.end, xs);
        // Touching the line's range is enough to get in: a selection that covers no more than an
        // empty line's break still has something to show.
        if (showSel && s0 < s1 && s0 <= l.next && s1 >= l.start) {
            size_t a = std::clamp(s0, l.start, l.end), b = std::clamp(s1, l.start, l.end);
            int xa = x0 + xs[a - l.start], xb = x0 + xs[b - l.start];
            // next is past end just where a real break follows, so a wrapped row gets no extra
            // strip.
            if (s1 > l.end && l.next > l.end)
                xb += std::max(2, TextWidth(" ") / 2); // the selected line break
            if (xb > xa) {
                RECT sel{xa, y, xb, y + lh};
                FillRect(dc, &sel, GetSysColorBrush(COLOR_HIGHLIGHT));
                if (b > a) {
                    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
                    // Uses the same xs as the first drawing, so the highlighted glyphs land
                    // exactly on the plain ones.
                    DrawRun(dc, x0, y, l.start, a, b, xs);
                    SetTextColor(dc, text);
                }
            }
        }
    }
    RestoreDC(dc, saved);
    if (Focused()) {
        // Drawn after the clipping is lifted. Inverting a column one pixel wide keeps the caret
        // visible on text, background and highlight; at the right edge it is moved inside by a
        // pixel.
        POINT p = PosOf(m_caret);
        if (p.x >= f.left - 1 && p.x <= f.right && p.y >= f.top - lh && p.y < f.bottom)
            PatBlt(dc, std::min(p.x, f.right - 1), p.y, 1, lh, DSTINVERT);
    }
}

} // namespace

LRESULT EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ControlProc<Edit>(hwnd, message, wParam, lParam);
}

} // namespace lw::ctl
