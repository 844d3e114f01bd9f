// The image view's info lines (GetInfo, SetInfo) and its status panes (SetPaneInfo).

#include "BufferHold.h"
#include "LumwiseView.h"
#include "MainWindowMessages.h"

#include "DocBlock.h"
#include "DocUpperHooks.h"
#include "IdsDocTemplate.h"
#include "InfoLine.h"
#include "LwHelpers.h"
#include "ViewInfoPage.h"
#include "VkSi.h"

#include "Tintset/Tintset.h"
#include "com/comptr.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CWinApp.h"
#include "mfc/winuser.h"
#include "win32/hookowners.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace
{

// Turns an image view's settings into text lines and back, and fills the main window's status
// panes. Each setting is one line: prefix, key, TAB-separated values, line feed. GetDocViews
// numbers a document's views and has GetInfo write their lines. SetDocViews cuts out one view's
// lines, hands them to SetInfo and opens frames when the text counts more views than exist. On
// reading, FindKey locates a key and ValueReader takes its values in order, with a fallback for a
// missing or malformed one. SetInfo also records in m_dwSetFlags which settings it took. A static
// initializer at the end hooks both directions into the document code.
void AppendLine(CString& out, const char* prefix, const char* key, const CString& values)
{
    out += prefix;
    out += key;
    out += values;
    out += "\n";
}

// The argument's type picks between the two overloads, so it has to agree with the format: a %f
// needs a double, since an int argument would select the other overload and be formatted wrongly.
CString Format(const char* format, double value)
{
    CString text;
    text.Format(format, value);
    return text;
}

CString Format(const char* format, int value)
{
    CString text;
    text.Format(format, value);
    return text;
}

// Line feeds are left out on purpose: skipping blanks can then never move from one line's values
// into the next line.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The values of the key where it stands as a whole key: at the text's start or after a line feed
// or TAB, followed by a blank or TAB. npos when the text has no such key.
size_t FindKey(std::string_view text, std::string_view key)
{
    // Both sides of a hit are tested because keys contain one another. "scale" inside "tdscale"
    // fails on the 'd' before it, and "Alpha" in "AlphaState" fails on the 'S' after it; the
    // search then goes on one character later. A key directly followed by a line feed counts as
    // absent.
    for (size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
        const bool starts = at == 0 || text[at - 1] == '\n' || text[at - 1] == '\t';
        const size_t end = at + key.size();
        if (starts && end < text.size() && IsBlank(text[end])) {
            size_t pos = end;
            while (pos < text.size() && IsBlank(text[pos]))
                ++pos;
            return pos;
        }
    }
    return std::string_view::npos;
}

// Reads the values of one line: numbers, switches and counts, each after blanks and TABs.
class ValueReader
{
  public:
    // Copies just the one line. The copy gives strtod a terminating zero, and it keeps strtod,
    // which skips line feeds as white space, from taking a number out of the next line. With npos
    // the line stays empty, so the reads return their fallbacks.
    ValueReader(std::string_view text, size_t pos)
    {
        if (pos == std::string_view::npos)
            return;
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        m_line.assign(text.substr(pos, end - pos));
    }

    // On failure the position does not move past the bad text, so the following Number calls on
    // that line fall back too. Infinities and NaN count as failures, as does a value too large for
    // a double; a caller can therefore pass NaN as a fallback that no real value equals.
    double Number(double fallback)
    {
        Skip();
        const char* begin = m_line.c_str() + m_pos;
        char* end = nullptr;
        const double value = std::strtod(begin, &end);
        if (end == begin || !std::isfinite(value))
            return fallback;
        m_pos += static_cast<size_t>(end - begin);
        // Swallows the rest of a number-like run that strtod did not accept. In "1.5.2" it stops
        // after 1.5, and without this loop the next read would return .2 as a value of its own.
        while (m_pos < m_line.size() &&
               std::string_view("0123456789-e+.E").find(m_line[m_pos]) != std::string_view::npos)
            ++m_pos;
        return value;
    }
    // Drops the fraction, so "2.9" gives 2. A number outside the int range gives the fallback but
    // is still consumed, and the next call reads the value after it.
    int Int(int fallback)
    {
        const double value = Number(fallback);
        return value >= -2147483648.0 && value <= 2147483647.0 ? static_cast<int>(value) : fallback;
    }
    // 0 or 1, or fallback for anything else.
    int Switch(int fallback)
    {
        Skip();
        // Takes exactly one digit and looks at nothing behind it: "10" gives 1, and a second call
        // gives 0.
        if (m_pos < m_line.size() && (m_line[m_pos] == '0' || m_line[m_pos] == '1'))
            return m_line[m_pos++] - '0';
        return fallback;
    }
    // A non-negative decimal integer, or fallback.
    int Count(int fallback)
    {
        Skip();
        size_t pos = m_pos;
        long long value = 0;
        // The bound on value ends the loop soon after the int range is left. The largest result is
        // 2147483647 * 10 + 9, which fits a long long, so a long run of digits cannot overflow.
        while (pos < m_line.size() && m_line[pos] >= '0' && m_line[pos] <= '9' && value <= 2147483647LL)
            value = value * 10 + (m_line[pos++] - '0');
        // The digits have to end at a blank, a carriage return or the end of the line, so "12x"
        // and "1.5" are refused. The position is not advanced then, and later calls on that line
        // fall back as well.
        if (pos == m_pos || value > 2147483647LL ||
            (pos < m_line.size() && !IsBlank(m_line[pos]) && m_line[pos] != '\r'))
            return fallback;
        m_pos = pos;
        return static_cast<int>(value);
    }
    // The whole value as an integer when it is one number; false otherwise.
    bool WholeInt(int& value)
    {
        Skip();
        const char* begin = m_line.c_str() + m_pos;
        char* end = nullptr;
        const long parsed = std::strtol(begin, &end, 10);
        if (end == begin || parsed < -2147483647L - 1 || parsed > 2147483647L)
            return false;
        std::string_view rest(end);
        while (!rest.empty() && (IsBlank(rest.front()) || rest.front() == '\r'))
            rest.remove_prefix(1);
        if (!rest.empty())
            return false;
        value = static_cast<int>(parsed);
        return true;
    }

  private:
    void Skip()
    {
        while (m_pos < m_line.size() && IsBlank(m_line[m_pos]))
            ++m_pos;
    }
    std::string m_line;
    size_t m_pos = 0;
};

// The full-screen client area that positions and sizes are fractions of (never zero).
void ScreenArea(double& cx, double& cy)
{
    cx = std::max(::GetSystemMetrics(SM_CXFULLSCREEN), 1);
    cy = std::max(::GetSystemMetrics(SM_CYFULLSCREEN), 1);
}

} // namespace

// Appends to out as it goes, so text already there is kept. The type chooses what the Color and
// level lines hold: 1 describes a single-channel view, 2 a three-channel one, and other values the
// view's own state. Without a document the Cursor line has no values and the scale lines are left
// out.
void CLumwiseView::GetInfo(CString& out, const char* prefix, int type, int flags)
{
    try {
        prefix = prefix ? prefix : "";
        CLumwiseDoc* doc = GetDocument();
        // The stored rectangle serves while there is no window. With one, the frame's normal
        // position is taken, so a maximized or minimized frame still yields its restored place and
        // size.
        CRect normal = m_frameRect;
        if (m_hWnd) {
            if (CWnd* frame = GetParent()) {
                WINDOWPLACEMENT placement{};
                placement.length = sizeof(placement);
                if (frame->GetWindowPlacement(&placement))
                    normal = placement.rcNormalPosition;
            }
        }
        double cx = 1, cy = 1;
        ScreenArea(cx, cy);
        CString line;
        // Positions and sizes are written as fractions so they carry over to another screen size.
        // A left edge of 480 on an area 1920 wide is written as 0.25, and SetInfo multiplies it by
        // its own screen's width.
        line.Format("%sPosition\t%f\t%f\n", prefix, normal.left / cx, normal.top / cy);
        out += line;
        line.Format("%sSize\t%f\t%f\n", prefix, normal.Width() / cx, normal.Height() / cy);
        out += line;
        line.Format("%sPort\t%d\n", prefix, static_cast<int>(m_nPort));
        out += line;
        CString values;
        // The clamp limits the loop to axes 1 to 5. Axis 0 is not written, and SetInfo reads from
        // axis 1 as well, so both loops must keep the same start.
        const int dims = doc ? std::clamp(doc->m_nDims, 0, 6) : 0;
        for (int axis = 1; axis < dims; ++axis) {
            const int size = doc->m_aSize[axis];
            // The index is stored as a fraction of the axis size, with 0 for an empty axis to
            // avoid dividing by zero. Index 5 of 512 is written as 0.009766.
            values += Format("\t%f", size > 0 ? static_cast<double>(m_current[axis]) / size : 0.0);
        }
        AppendLine(out, prefix, "Cursor", values);

        const int mapped = static_cast<int>(m_docMap.m_aRgbChannel.GetSize());
        // -10000 marks a slot the channel array does not have. It cannot be -1, because negative
        // entries are meaningful here: they stand for the channel ~c.
        auto triple = [&](int i) { return i < mapped ? m_docMap.m_aRgbChannel[i] : -10000; };
        if (type == 1)
            line.Format("%sColor\t%d\t%d\t%d\t%d\t%d\n", prefix, 0, 0, 0, 0, 0);
        else if (type == 2)
            line.Format("%sColor\t%d\t%d\t%d\t%d\t%d\n", prefix, 2, 0, 2, 1, 0);
        else
            line.Format("%sColor\t%d\t%d\t%d\t%d\t%d\n", prefix, GetColor(), m_docMap.m_nChannel, triple(0),
                        triple(1), triple(2));
        out += line;

        const int channels = static_cast<int>(m_docMap.m_aBlackLevel.GetSize());
        // Collects one level array's values in the order that fits the type: the current channel,
        // the three mapped channels from slot 2 down to 0, or the whole array.
        auto levels = [&](const CArrayFloat& array) {
            CString text;
            auto add = [&](int c) {
                if (c >= 0 && c < array.GetSize())
                    text += Format("\t%lf", static_cast<double>(array[c]));
            };
            if (type == 1) {
                add(m_docMap.m_nChannel);
            } else if (type == 2) {
                for (int i = 2; i >= 0; --i) {
                    int c = triple(i);
                    if (c == -10000)
                        continue;
                    // Turns the negative form back into its channel number: -1 becomes 0 and -3
                    // becomes 2.
                    if (c < 0)
                        c = ~c;
                    // Channels beyond the last level share the last one's value. With no levels at
                    // all this yields -1, which add ignores.
                    add(std::min(c, channels - 1));
                }
            } else {
                for (int c = 0; c < array.GetSize(); ++c)
                    add(c);
            }
            return text;
        };
        AppendLine(out, prefix, "BlackLevel", levels(m_docMap.m_aBlackLevel));
        AppendLine(out, prefix, "Saturation", levels(m_docMap.m_aSaturation));
        AppendLine(out, prefix, "Gamma", levels(m_docMap.m_aGamma));

        auto flag = [&](const char* key, int value) {
            line.Format("%s%s\t%d\n", prefix, key, value);
            out += line;
        };
        flag("IntZoom", m_nIntZoom);
        flag("Live", m_nLive);
        flag("Synchronize", m_nSynchronize);
        flag("ShowIndex", m_nShowIndex);
        // The line holds the opposite of the member: a fixed window size is written as AutoResize
        // 0. SetInfo inverts it again.
        flag("AutoResize", m_nWindowSizeFixed ? 0 : 1);
        flag("UseUnits", m_nUseUnits);
        line.Format("%s%s\t%f\n", prefix, "Zoom", m_dZoom);
        out += line;
        flag("IgnoreAspect", m_nIgnoreAspect);
        flag("ShowCursor", m_nShowCursor);
        flag("ShowAll", m_nShowAll);
        line.Format("%sAxis\t%d\t%d\n", prefix, m_nHorAxis, m_nVerAxis);
        out += line;
        int order[6];
        GetAxisOrder(order);
        values.Empty();
        for (int value : order)
            values += Format("\t%d", value);
        AppendLine(out, prefix, "Order", values);
        line.Format("%sTile\t%d\t%d\n", prefix, m_nTile[1], m_nTile[0]);
        out += line;

        // Writes five numbers per stretch: the owner's two limits, then dark level, saturation and
        // gamma. A getter that fails leaves its default of 0, 255 or 1, so a group keeps its five
        // numbers and the reader stays in step.
        auto scales = [&](const char* key, IChannelStretchCollection* stretches, CLumwiseDoc* owner) {
            if (!stretches || !owner)
                return;
            LONG count = 0;
            stretches->get_Count(&count);
            CString text;
            for (LONG i = 0; i < count; ++i) {
                IChannelStretch* stretch = nullptr;
                if (FAILED(stretches->get_Item(i, &stretch)) || !stretch)
                    continue;
                double dark = 0, saturation = 255, gamma = 1;
                if (FAILED(stretch->get_DarkLevel(&dark)))
                    dark = 0;
                if (FAILED(stretch->get_Saturation(&saturation)))
                    saturation = 255;
                if (FAILED(stretch->get_Gamma(&gamma)))
                    gamma = 1;
                stretch->Release();
                CString group;
                group.Format("\t%lf\t%lf\t%lf\t%lf\t%lf", owner->m_dLimitMin, owner->m_dLimitMax, dark,
                             saturation, gamma);
                text += group;
            }
            AppendLine(out, prefix, key, text);
        };
        if (doc) {
            scales("scale", m_pStretches, doc);
            if (doc->m_pTransmittedDoc)
                scales("tdscale", m_pRelatedStretches, doc->m_pTransmittedDoc);
        }

        // Bit 0x10 of flags leaves out the lines of the annotation hook; without a hook nothing is
        // added either.
        if (!(flags & 0x10)) {
            if (auto f = lw::CheckedHook(GetLumwiseViewHooks().getAnnotationsInfo,
                                         "LumwiseViewHooks::getAnnotationsInfo"))
                out += f(this, prefix, flags);
        }

        values.Empty();
        for (int value : m_nDimViewOption)
            values += Format("\t%d", value);
        AppendLine(out, prefix, "DimViewOption", values);
        line.Format("%s%s\t%f\n", prefix, "Alpha", m_dAlpha);
        out += line;
        flag("AlphaState", m_nAlphaState);
        flag("ZTDStackMode", m_nZTDStackMode);
        flag("ZTDStackValue", m_nZTDStackValue);
    }
    LUMDOC_CATCH_BOX("CLumwiseView::GetInfo")
}

void CLumwiseView::SetInfo(const char* info, const char* prefix)
{
    // A null text becomes an empty one, which has no Port line, so the call changes nothing.
    SetInfo(CString(info ? info : ""), prefix, nullptr);
}

// Applies the lines it finds and leaves most settings without a line as they are. The order
// matters in places: Position comes before Size, which builds on the moved corner, and the window
// is invalidated after the settings are in.
void CLumwiseView::SetInfo(const CString& info, const char* prefix, PALETTEENTRY* palette)
{
    try {
        CLumwiseDoc* doc = GetDocument();
        if (!doc)
            return;
        const std::string_view text = lw::InfoText(info);
        auto reader = [&](const char* key) { return ValueReader(text, FindKey(text, key)); };
        auto has = [&](const char* key) { return FindKey(text, key) != std::string_view::npos; };

        // The Port line decides whether the text is view information at all. Without it, or with a
        // negative or unreadable port, the method returns before it has changed anything.
        if (!has("Port"))
            return;
        const int port = reader("Port").Int(-1);
        if (port < 0)
            return;
        SetViewPort(static_cast<ViewPortMode>(port));
        // The flag bits record which settings came from the text. They are set beside the
        // assignment they belong to, so a new setting that others must recognize as given needs
        // its bit too.
        m_dwSetFlags |= vsfDisplayMode;

        const int dims = std::clamp(doc->m_nDims, 0, 6);
        if (has("Cursor")) {
            ValueReader cursor = reader("Cursor");
            for (int axis = 1; axis < dims; ++axis) {
                // -1 stands for a missing value: a line with fewer values than the document has
                // axes sets the leading axes and leaves the rest.
                const double value = cursor.Number(-1);
                if (value < 0)
                    break;
                // Adding 0.5 before the cast rounds to the nearest index, which undoes the
                // six-decimal rounding of the written fraction: 0.009766 * 512 is 5.0002 and gives
                // 5 again.
                SetCurrent(axis, static_cast<int>(doc->m_aSize[axis] * value + 0.5), FALSE, -1);
            }
            m_dwSetFlags |= vsfCurrentIndex;
        }

        if (has("Color")) {
            ValueReader color = reader("Color");
            const int mode = color.Int(-1);
            if (mode >= 0)
                SetColor(mode);
            const int single = color.Int(-1);
            // A negative or missing channel keeps the current one; a larger one is cut to the last
            // valid channel, or to 0 when there are none.
            if (single >= 0)
                m_docMap.m_nChannel = std::min(single, std::max(doc->m_aSigSize[1] - 1, 0));
            const int last = std::max(doc->m_aSize[1] - 1, 0);
            for (int i = 0; i < 3; ++i) {
                const int value = color.Int(-10000);
                if (value != -10000 && i < m_docMap.m_aRgbChannel.GetSize())
                    m_docMap.m_aRgbChannel[i] = std::clamp(value, ~last, last);
            }
            m_dwSetFlags |= vsfColor;
        }

        double cx = 1, cy = 1;
        ScreenArea(cx, cy);
        if (has("Position")) {
            ValueReader position = reader("Position");
            double x = position.Number(-1), y = position.Number(-1);
            if (x != -1 && y != -1) {
                // Keeps the corner within the screen area, so a position saved left of or above
                // the screen moves to its edge.
                x = std::clamp(x, 0.0, 1.0);
                y = std::clamp(y, 0.0, 1.0);
                // Moves the rectangle by the difference between new and old corner, which keeps
                // its width and height. With x 0.25, a width of 1920 and left at 100, it shifts by
                // 380 to 480.
                m_frameRect.OffsetRect(static_cast<int>(std::lround(x * cx)) - m_frameRect.left,
                                       static_cast<int>(std::lround(y * cy)) - m_frameRect.top);
                if (m_hWnd)
                    if (CWnd* frame = GetParent())
                        frame->SetWindowPos(nullptr, m_frameRect.left, m_frameRect.top, 0, 0,
                                            SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
                m_dwSetFlags |= vsfPlacement;
            }
        }
        if (has("Size")) {
            ValueReader size = reader("Size");
            double w = size.Number(-1), h = size.Number(-1);
            // Zero and negative sizes are ignored, and larger ones are cut to the full screen
            // area. Only the stored rectangle changes here; an existing frame window is not
            // resized.
            if (w > 0 && h > 0) {
                w = std::min(w, 1.0);
                h = std::min(h, 1.0);
                m_frameRect.right = m_frameRect.left + static_cast<int>(std::lround(w * cx));
                m_frameRect.bottom = m_frameRect.top + static_cast<int>(std::lround(h * cy));
                m_dwSetFlags |= vsfFrameRect;
            }
        }

        // The three lines are taken together or not at all. When a line has fewer numbers than
        // there are channels, the remaining channels get the defaults 0, 255 and 1 rather than
        // keeping their old levels.
        if (has("BlackLevel") && has("Saturation") && has("Gamma")) {
            ValueReader dark = reader("BlackLevel"), saturation = reader("Saturation"),
                        gamma = reader("Gamma");
            for (int c = 0; c < m_docMap.m_aBlackLevel.GetSize(); ++c) {
                m_docMap.m_aBlackLevel[c] = static_cast<float>(dark.Number(0));
                if (c < m_docMap.m_aSaturation.GetSize())
                    m_docMap.m_aSaturation[c] = static_cast<float>(saturation.Number(255));
                if (c < m_docMap.m_aGamma.GetSize())
                    m_docMap.m_aGamma[c] = static_cast<float>(gamma.Number(1));
            }
            m_dwSetFlags |= vsfDarkLevels | vsfSaturations | vsfGammas;
        }

        // Ties a key to the member it sets and to the flag bit that records it. A member whose
        // line is missing, or does not begin with 0 or 1, keeps its value and its bit is not set.
        struct Switch {
            const char* key;
            int* member;
            DWORD bit;
        };
        const Switch switches[] = {
            {"IntZoom", &m_nIntZoom, vsfIntZoom},
            {"Live", &m_nLive, vsfLive},
            {"Synchronize", &m_nSynchronize, vsfSynchronize},
            {"ShowIndex", &m_nShowIndex, vsfShowIndex},
            {"UseUnits", &m_nUseUnits, vsfUseUnits},
            {"IgnoreAspect", &m_nIgnoreAspect, vsfIgnoreAspect},
            {"ShowCursor", &m_nShowCursor, vsfShowCursor},
            {"ShowAll", &m_nShowAll, vsfShowAll},
        };
        for (const Switch& s : switches) {
            if (!has(s.key))
                continue;
            const int value = reader(s.key).Switch(-1);
            if (value >= 0) {
                *s.member = value;
                m_dwSetFlags |= s.bit;
            }
        }
        if (has("AutoResize")) {
            const int value = reader("AutoResize").Switch(-1);
            if (value >= 0) {
                m_nWindowSizeFixed = value ? 0 : 1;
                m_dwSetFlags |= vsfWindowSizeFixed;
            }
        }

        // Whether a line gave it or not, a zoom below 0.5 becomes 1.0.
        if (has("Zoom")) {
            const double zoom = reader("Zoom").Number(-1);
            if (zoom > 0) {
                m_dZoom = zoom;
                // A window made later for the document keeps it.
                m_dwSetFlags |= vsfZoom;
            }
        }
        if (m_dZoom < 0.5)
            m_dZoom = 1.0;

        if (palette && m_pCustomPalette)
            m_pCustomPalette->SetPaletteEntries(0, 256, palette);

        if (has("Axis")) {
            ValueReader axis = reader("Axis");
            m_nHorAxis = axis.Switch(0);
            m_nVerAxis = axis.Switch(0);
            m_dwSetFlags |= vsfAxes;
        }
        if (has("Order")) {
            ValueReader orderLine = reader("Order");
            int order[6];
            for (int i = 0; i < 6; ++i)
                order[i] = orderLine.Count(i);
            SetAxisOrder(order);
            m_dwSetFlags |= vsfAxisOrder;
        }
        if (has("Tile")) {
            // Written second member first: read back into the members they came from.
            ValueReader tile = reader("Tile");
            m_nTile[1] = tile.Count(-1);
            m_nTile[0] = tile.Count(-1);
        }

        // At most one group per channel of the document, so a header cannot grow the collection
        // without bound.
        auto scales = [&](const char* key, IChannelStretchCollection* stretches, CLumwiseDoc* owner) {
            if (!stretches || !owner || !has(key))
                return;
            ValueReader groups = reader(key);
            const int limit = std::max(owner->m_aSize[1], 0);
            for (int d = 0; d < limit; ++d) {
                double group[5];
                bool whole = true;
                for (double& value : group) {
                    // NaN marks a missing number, because any finite value may be valid and Number
                    // returns nothing else that is not finite. An incomplete group ends the
                    // reading before the collection is touched for it.
                    value = groups.Number(std::nan(""));
                    whole = whole && !std::isnan(value);
                }
                if (!whole)
                    break;
                // The collection grows with the groups read, so its count ends at the number of
                // complete groups. When the first group is already incomplete, the count stays as
                // it was.
                stretches->put_Count(d + 1);
                IChannelStretch* stretch = nullptr;
                if (FAILED(stretches->get_Item(d, &stretch)) || !stretch)
                    break;
                // The first two numbers of the group, the limits, are read to stay in step but not
                // applied; the document keeps its own.
                stretch->put_DarkLevel(group[2]);
                stretch->put_Saturation(group[3]);
                stretch->put_Gamma(group[4]);
                stretch->Release();
            }
        };
        scales("scale", m_pStretches, doc);
        if (CLumwiseDoc* related = doc->m_pTransmittedDoc; related && has("tdscale")) {
            // The collection is created only when there are values for it. The local reference is
            // released after the hand-over, and scales looks at the member again, returning if it
            // is still null.
            if (!m_pRelatedStretches) {
                IChannelStretchCollection* made = nullptr;
                if (SUCCEEDED(::CoCreateInstance(CLSID_ChannelStretchCollection, nullptr,
                                                 CLSCTX_INPROC_SERVER, IID_IChannelStretchCollection,
                                                 reinterpret_cast<void**>(&made))) &&
                    made) {
                    put_ChannelStretches(0, made);
                    made->Release();
                }
            }
            scales("tdscale", m_pRelatedStretches, related);
        }

        if (auto f = lw::CheckedHook(GetLumwiseViewHooks().setAnnotationsInfo,
                                     "LumwiseViewHooks::setAnnotationsInfo"))
            f(this, prefix, info);
        if (has("DimViewOption")) {
            ValueReader options = reader("DimViewOption");
            for (int& value : m_nDimViewOption)
                value = options.Count(0);
        }
        if (has("Alpha")) {
            const double alpha = reader("Alpha").Number(std::nan(""));
            // Any finite number is taken as it stands, with no range check; a missing or
            // unreadable one leaves the member alone.
            if (!std::isnan(alpha))
                m_dAlpha = alpha;
        }
        // Each takes 0 or 1 when its value begins with that digit, and stays otherwise.
        const std::pair<const char*, int*> blendSwitches[] = {{"AlphaState", &m_nAlphaState},
                                                              {"ZTDStackMode", &m_nZTDStackMode},
                                                              {"ZTDStackValue", &m_nZTDStackValue}};
        for (const auto& [key, member] : blendSwitches)
            if (has(key))
                *member = reader(key).Switch(*member);
        if (m_hWnd)
            InvalidateRect(nullptr, FALSE);
    }
    LUMDOC_CATCH_BOX("CLumwiseView::SetInfo")
}

// Fills the index, position and label panes, then the value pane. The index is changed for the
// caller too: -1 on axes 2 to 5 is replaced by the current index, and the result is clipped to the
// document's sizes.
void CLumwiseView::SetPaneInfo(CIndex& index)
{
    try {
        CLumwiseDoc* doc = GetDocument();
        if (!doc)
            return;
        lw::CBufferHold hold(this);
        for (int axis = 2; axis < 6; ++axis)
            if (index[axis] == -1)
                index[axis] = m_current[axis];
        // Channel -1 stands for every shown channel: it is kept through the clipping.
        const bool allChannels = index[1] == -1;
        index.Clip(doc->m_aSize, 0);
        if (allChannels)
            index[1] = -1;
        // With all channels shown there is no single channel index to print, so the texts start at
        // axis 2.
        const int first = allChannels ? 2 : 1;
        const int dims = std::clamp(doc->m_nDims, 0, 6);

        CString indexText = "(", positionText = "(", labelText = "(";
        for (int axis = first; axis < dims; ++axis) {
            const bool more = axis > first;
            if (more) {
                indexText += ",";
                positionText += ",";
                labelText += ",";
            }
            // Indexes are shown counting from 1. With four dimensions, all channels shown and
            // indexes 99 and 49, the pane reads "(100,50)".
            indexText += Format("%d", index[axis] + 1);
            CString position;
            const int entry = std::max(index[axis], 0);
            // The position comes from the first source available: the linear scale, the number
            // stored for this entry, or its text; otherwise it stays empty. For the linear case,
            // scale 100, size 200, entry 50 and origin 10 give 100 * 50 / 200 + 10 = 35.
            if (doc->m_dScale[axis] != 0 && doc->m_aSize[axis] > 0) {
                fStrFormat(position, doc->m_dScale[axis] * entry / doc->m_aSize[axis] + doc->m_dOrigin[axis],
                           2);
            } else if (entry < doc->m_aPosition[axis].GetSize()) {
                const double at = doc->m_aPosition[axis][entry];
                position = CFSi(at, at, "", ' ', 2);
            } else if (entry < doc->m_aPositionText[axis].GetSize())
                position = doc->m_aPositionText[axis][entry];
            if (doc->m_strUnit[axis] == "channels")
                position = "ch " + position;
            else
                position += " " + doc->m_strUnit[axis];
            positionText += position;
            labelText += doc->m_strLabel[axis];
        }
        indexText += ")";
        positionText += ")";
        labelText += ")";
        CWnd* main = AfxGetApp() ? AfxGetApp()->m_pMainWnd : nullptr;
        if (!main || !main->m_hWnd)
            return;
        // SendMessage returns only after the message is handled, so passing a pointer into a local
        // string works. A posted message would arrive after the string is gone.
        main->SendMessage(lw::mainwnd::kStatusText, 1,
                          reinterpret_cast<LPARAM>(static_cast<const char*>(indexText)));
        main->SendMessage(lw::mainwnd::kStatusText, 2,
                          reinterpret_cast<LPARAM>(static_cast<const char*>(positionText)));
        main->SendMessage(lw::mainwnd::kStatusText, 3,
                          reinterpret_cast<LPARAM>(static_cast<const char*>(labelText)));

        // The pixel's values, from the whole buffer or a one-pixel block of the data holder; without
        // either the value pane stays as it was.
        const int channels = std::max(doc->m_aSize[1], 0);
        const BYTE* pixel = nullptr;
        int64_t channelStep = doc->m_aIncr[0];
        // Declared outside the branch because pixel points into the block's data, which has to
        // live until the values are formatted.
        std::optional<lw::CDocBlock> block;
        if (doc->m_pData) {
            pixel = doc->m_pData;
            for (int axis = 2; axis < 6; ++axis)
                pixel += static_cast<int64_t>(std::max(index[axis], 0)) * doc->m_aIncr[axis - 1];
        } else if (doc->m_pDataHolder) {
            int64_t from[7] = {}, count[7] = {};
            for (int a = 1; a < 7; ++a) {
                from[a] = a < 6 ? std::max(index[a], 0) : 0;
                count[a] = 1;
            }
            // Overrides the loop for the channel axis: the block covers one position on the other
            // axes but the full range of channels, since several may be printed.
            from[1] = 0;
            count[1] = channels;
            block.emplace(doc->m_pDataHolder, from, count, false);
            pixel = block->Data();
            channelStep = block->Step(1);
        }
        if (!pixel)
            return;
        IColorSchemeCollection* schemes = doc->m_pColorSchemes;
        // Formats one channel's value by the document's data type; a type not listed gives an
        // empty text. It does not check the channel, so callers pass only numbers from 0 to
        // channels - 1.
        auto value = [&](int channel, bool wide) {
            const BYTE* at = pixel + static_cast<int64_t>(channel) * channelStep;
            // The argument only selects the type to read. memcpy is used because the address need
            // not be aligned for that type.
            auto read = [at]<class T>(T) {
                T v;
                std::memcpy(&v, at, sizeof v);
                return v;
            };
            CString text;
            switch (doc->m_nDataType) {
            case ptByte:
                text.Format("%u", static_cast<unsigned>(read(uint8_t())));
                break;
            case ptChar:
                text.Format("%d", static_cast<int>(read(int8_t())));
                break;
            case ptWord:
                text.Format("%u", static_cast<unsigned>(read(uint16_t())));
                break;
            case ptShort:
                text.Format("%d", static_cast<int>(read(int16_t())));
                break;
            case ptDoubleword:
                text.Format("%u", static_cast<unsigned>(read(uint32_t())));
                break;
            case ptLong:
                text.Format("%d", static_cast<int>(read(int32_t())));
                break;
            case ptFloat:
                text.Format(wide ? "%g" : "%4g", static_cast<double>(read(float())));
                break;
            case ptDouble:
                text.Format(wide ? "%lg" : "%4lg", read(double()));
                break;
            default:
                break;
            }
            return text;
        };
        CString values = "{";
        if (schemes) {
            for (int c = 0; c < channels; ++c) {
                // The comma is written for hidden channels too, so a value's place tells its
                // channel. With channels 0 and 2 of three shown, the pane reads like "{12,,7}".
                if (c > 0)
                    values += ",";
                bool shown = index[1] == c;
                if (index[1] == -1) {
                    IViewColorScheme* scheme = nullptr;
                    LONG visible = 0;
                    if (SUCCEEDED(schemes->GetViewColorScheme(m_nColorSchemeViewIndex, c, &scheme)) &&
                        scheme) {
                        scheme->get_Visible(&visible);
                        scheme->Release();
                    }
                    shown = visible != 0;
                }
                if (shown)
                    values += value(c, false);
            }
        } else if (m_nColorDepth == 8) {
            if (m_docMap.m_nChannel >= 0 && m_docMap.m_nChannel < channels)
                values += value(m_docMap.m_nChannel, false);
        } else {
            // Goes from slot 2 down to 0, the order GetInfo uses for three channels. Slots with a
            // negative or too large channel are skipped, and here commas stand only between
            // printed values.
            for (int i = 2; i >= 0; --i) {
                const int c = i < m_docMap.m_aRgbChannel.GetSize() ? m_docMap.m_aRgbChannel[i] : -1;
                if (c < 0 || c >= channels)
                    continue;
                if (values.GetLength() > 1)
                    values += ",";
                values += value(c, true);
            }
        }
        values += "}";
        main->SendMessage(lw::mainwnd::kStatusText, 0,
                          reinterpret_cast<LPARAM>(static_cast<const char*>(values)));
    }
    LUMDOC_CATCH_BOX("CLumwiseView::SetPaneInfo")
}

// The answer depends on whether the active color scheme offers the ISingleColorScheme interface. A
// failure on the way there counts as no.
bool CLumwiseView::ShowsOneChannel()
{
    IColorSchemeCollection* raw = nullptr;
    if (FAILED(get_ColorSchemes(-1, &raw)) || !raw)
        return false;
    CComPtr<IColorSchemeCollection> schemes;
    // Attach takes over the reference from get_ColorSchemes without adding another, so it is
    // released once on each way out.
    schemes.Attach(raw);
    CComPtr<IColorScheme> active;
    if (FAILED(schemes->get_ActiveColorScheme(m_nColorSchemeViewIndex, &active)) || !active)
        return false;
    CComPtr<ISingleColorScheme> single;
    return SUCCEEDED(active->QueryInterface(IID_ISingleColorScheme, reinterpret_cast<void**>(&single))) &&
           single;
}

// Works on a copy of the current index, so the -1 for all shown channels never gets into
// m_current. SetPaneInfo reads it as the wish to list them.
CIndex CLumwiseView::PaneIndex()
{
    CIndex index = m_current;
    if (!ShowsOneChannel())
        index[1] = -1;
    return index;
}

LRESULT CLumwiseView::OnSetPaneInfo(WPARAM, LPARAM)
{
    CIndex index = PaneIndex();
    SetPaneInfo(index);
    return 0;
}

namespace
{

// The document's image views in list order.
std::vector<CLumwiseView*> ImageViews(CLumwiseDoc* doc)
{
    std::vector<CLumwiseView*> views;
    if (!doc)
        return views;
    // The shared lock covers just the walk through the list. Callers get a snapshot, and views
    // created later do not appear in it.
    CSemLock lock(doc->m_lockViews, CSemLock::eLockShared);
    for (POSITION pos = doc->GetFirstViewPosition(); pos;)
        if (auto* view = dynamic_cast<CLumwiseView*>(doc->GetNextView(pos)))
            views.push_back(view);
    return views;
}

// The lines of text that begin with start, without it, each ending with a line feed.
std::string LinesAfter(std::string_view text, std::string_view start)
{
    std::string lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        // For a last line without a line feed, end is npos and substr takes the remainder.
        // Dropping a carriage return lets CRLF text work as well.
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Callers end start with a TAB, which keeps numbers apart: "1\t" matches the lines of view
        // 1 but not those of view 12.
        if (line.substr(0, start.size()) == start) {
            lines.append(line.substr(start.size()));
            lines += '\n';
        }
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

// The view count of "<prefix>\tcount\t<n>", -1 without that line.
int ViewCountLine(std::string_view text, const std::string& prefix)
{
    const std::string key = prefix + "\tcount\t";
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        if (text.substr(at, key.size()) == key) {
            const std::string value(text.substr(at + key.size(), end - at - key.size()));
            char* stop = nullptr;
            const long n = std::strtol(value.c_str(), &stop, 10);
            // The count is capped at 4096 because SetDocViews may open a frame for each one. Text
            // without a number, or a negative number, gives -1 like a missing line.
            return stop != value.c_str() && n >= 0 ? static_cast<int>(std::min(n, 4096L)) : -1;
        }
        at = end + 1;
    }
    return -1;
}

// A new frame of the image-document template and its view.
CLumwiseView* NewFrameView(CLumwiseDoc* doc, CFrameWnd*& frame)
{
    CDocTemplate* tmpl = doc->GetDocTemplate();
    if (!tmpl)
        tmpl = pIdsTemp;
    frame = tmpl ? tmpl->CreateNewFrame(doc, nullptr) : nullptr;
    if (!frame)
        return nullptr;
    auto* view = dynamic_cast<CLumwiseView*>(frame->GetActiveView());
    // Before InitialUpdateFrame has run the frame may not have an active view yet, so the view is
    // also looked up as the frame's first pane.
    if (!view)
        view = dynamic_cast<CLumwiseView*>(frame->GetDlgItem(AFX_IDW_PANE_FIRST));
    return view;
}

} // namespace

// With the prefix "View" and two views this writes lines such as "View1\tPort\t0" and
// "View2\tPort\t0", then "View\tcount\t2", which SetDocViews needs to tell numbered lines from the
// form without a count.
void CLumwiseView::GetDocViews(CLumwiseDoc* doc, CString& text, const char* prefix, int flags)
{
    const std::vector<CLumwiseView*> views = ImageViews(doc);
    const std::string p = prefix ? prefix : "";
    for (size_t k = 0; k < views.size(); ++k)
        views[k]->GetInfo(text, (p + std::to_string(k + 1) + "\t").c_str(), -1, flags);
    text += (p + "\tcount\t" + std::to_string(views.size()) + "\n").c_str();
}

void CLumwiseView::SetDocViews(CLumwiseDoc* doc, const char* text, const char* prefix, int flags)
{
    if (!doc || !text)
        return;
    const std::string p = prefix ? prefix : "";
    std::vector<CLumwiseView*> views = ImageViews(doc);
    const int count = ViewCountLine(text, p);
    if (count < 0) {
        // Files without a view count carry the first view's lines after the prefix and a TAB.
        if (!views.empty())
            views.front()->SetInfo(CString(LinesAfter(text, p + "\t").c_str()), prefix, nullptr);
        return;
    }
    // The active view first when it shows this document.
    if (pActive && pActive->GetDocument() == doc) {
        auto at = std::find(views.begin(), views.end(), pActive);
        // Moves the active view to the front and keeps the order of the others: A, B, C with C
        // active becomes C, A, B. The lines numbered 1 then go to the active view.
        if (at != views.end())
            std::rotate(views.begin(), at, at + 1);
    }
    IColorSchemeCollection* schemes = doc->m_pColorSchemes;
    for (int k = 1; k <= count; ++k) {
        CFrameWnd* frame = nullptr;
        // Existing views are used up first, and only numbers beyond them open a new frame. Views
        // beyond the count are left untouched.
        CLumwiseView* view = static_cast<size_t>(k) <= views.size() ? views[static_cast<size_t>(k - 1)]
                                                                    : NewFrameView(doc, frame);
        if (!view)
            break;
        // The settings go in before InitialUpdateFrame, so a new view's first update already finds
        // them. The number and prefix are stripped from the lines, hence the empty prefix.
        view->SetInfo(CString(LinesAfter(text, p + std::to_string(k) + "\t").c_str()), "", nullptr);
        if (frame)
            frame->InitialUpdateFrame(doc, flags != 0);
        // The current channel is the first one the view shows.
        LONG channels = 0;
        if (schemes)
            schemes->get_ChannelCount(&channels);
        // Without color schemes channels is still 0 here, so the loop below does not run and
        // schemes is not used while null.
        channels = std::min<LONG>(channels, doc->m_aSigSize[1]);
        for (LONG c = 0; c < channels; ++c) {
            LONG visible = 0;
            if (SUCCEEDED(schemes->get_Visible(k - 1, c, &visible)) && visible) {
                view->m_docMap.m_nChannel = static_cast<int>(c);
                break;
            }
        }
    }
}

namespace
{

// The document's header lines of its views come from here unless the program set its own.
const bool g_docViewHooksInstalled = [] {
    // Starts from the hooks already set and replaces only those it can claim, so the other members
    // survive when the set is written back. The constant exists so that this code runs during
    // static initialization.
    lw::LumwiseDocHooks hooks = lw::GetLumwiseDocHooks();
    if (lw::ClaimHook("LumwiseDocHooks::getViews", "Lumcore/src/views/LumwiseViewInfo.cpp"))
        hooks.getViews = &CLumwiseView::GetDocViews;
    if (lw::ClaimHook("LumwiseDocHooks::setViews", "Lumcore/src/views/LumwiseViewInfo.cpp"))
        hooks.setViews = &CLumwiseView::SetDocViews;
    lw::SetLumwiseDocHooks(hooks);
    lw::DocUpperHooks upper;
    // The order matters: the page is taken out of the view's pages first, and its window is
    // destroyed while the object is still complete. The page is deleted last, so callers must not
    // use the pointer afterwards.
    upper.deleteInfoPage = [](CViewInfo* page) {
        CLumwiseView::RemovePage(page);
        if (page->m_hWnd)
            page->DestroyWindow();
        delete page;
    };
    lw::AddDocUpperHooks(upper, "Lumcore/src/views/LumwiseViewInfo.cpp");
    return true;
}();

} // namespace
