// Text output, measuring, metrics and DrawText.

#include "private.h"

#include <QtGui/QFontInfo>
#include <QtGui/QFontMetrics>
#include <QtGui/QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace lw::gdi;

namespace
{

// Turns UTF-8 bytes into UTF-16. A negative count means the text ends at a NUL, and null text
// gives an empty string whatever the count.
QString Decode(LPCSTR text, int count)
{
    if (!text)
        return QString();
    const qsizetype n = count < 0 ? static_cast<qsizetype>(std::strlen(text)) : count;
    return QString::fromUtf8(text, n);
}

struct TextFrame {
    QFont font;
    int escapement = 0;
    double sx = 1, sy = 1; // device pixels per logical unit (absolute)
    bool antialias = true;
};

// Collects the font and scale that the text calls share. Widths measured with this font are in
// device pixels, so results for the caller go through ToLogical. The absolute scale keeps widths
// positive when the mapping is mirrored.
TextFrame FrameOf(DC& dc)
{
    TextFrame f;
    f.font = DCFont(dc, &f.escapement);
    const Mapping m(dc.s);
    f.sx = std::abs(m.ScaleX());
    f.sy = std::abs(m.ScaleY());
    f.antialias = !(f.font.styleStrategy() & QFont::NoAntialias);
    return f;
}

// Rounds to the nearest unit, halves away from zero: 15 pixels at scale 2 are 7.5 and become 8.
// The scale must not be zero.
int ToLogical(double device, double scale)
{
    return static_cast<int>(std::lround(device / scale));
}

// Device advance of each UTF-16 unit, with the DC's character extra.
std::vector<double> Advances(const QFontMetricsF& fm, const QString& s, double extra)
{
    std::vector<double> adv(static_cast<size_t>(s.size()));
    double prev = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        // Measures growing prefixes and takes the differences, so kerning between neighbours is
        // included. Prefix widths of 7 and 12 with an extra of 1 give advances of 8 and 6.
        const double upTo = fm.horizontalAdvance(s.left(i + 1));
        adv[static_cast<size_t>(i)] = upTo - prev + extra;
        prev = upTo;
    }
    return adv;
}

// Draws text with its reference point at (x, y) (device), aligned by align, rotated by the font's
// escapement. rect (device) is filled with the background colour when opaque is set and clips
// when clip is set; cellOpaque fills the text's cell.
bool TextRun(DC& dc, const TextFrame& tf, QPointF ref, const QString& text, UINT align,
             const std::vector<double>* dx, const QRect* rect, bool opaque, bool clip, bool cellOpaque,
             double* widthOut)
{
    const QFontMetricsF fm(tf.font);
    const double extra = dc.s.charExtra * tf.sx;
    // Advances passed in dx are used as they are, in device pixels and without the character
    // extra. They need one entry per UTF-16 unit of text, because the drawing loop indexes them
    // that way.
    std::vector<double> adv = dx ? *dx : Advances(fm, text, extra);
    double width = 0;
    for (double a : adv)
        width += a;
    if (widthOut)
        *widthOut = width;
    double ox = 0;
    // The alignment values share bits, TA_RIGHT being 2 and TA_CENTER 6, so the masked value is
    // compared as a whole. A test for the TA_RIGHT bit alone would also accept centred text.
    switch (align & (TA_LEFT | TA_RIGHT | TA_CENTER)) {
    case TA_RIGHT:
        ox = -width;
        break;
    case TA_CENTER:
        ox = -width / 2;
        break;
    default:
        break;
    }
    double baseline = 0;
    // Device y grows downwards. With an ascent of 12 and a descent of 3, top alignment puts the
    // baseline 12 below the reference point, and bottom alignment puts it 3 above.
    switch (align & (TA_TOP | TA_BOTTOM | TA_BASELINE)) {
    case TA_BOTTOM:
        baseline = -fm.descent();
        break;
    case TA_BASELINE:
        baseline = 0;
        break;
    default:
        baseline = fm.ascent();
        break;
    }
    QTransform t;
    t.translate(ref.x(), ref.y());
    // The escapement is in tenths of a degree, counterclockwise, while a positive Qt rotation
    // turns clockwise on a y-down surface. An escapement of 900 therefore becomes a rotation of
    // -90 degrees.
    if (tf.escapement)
        t.rotate(-tf.escapement / 10.0);
    const QRectF cell(ox, baseline - fm.ascent(), width, fm.ascent() + fm.descent());
    // Italic or overhanging glyphs can reach outside their advance cell, so the painted area is
    // made wider. A font height of 16 gives 10 extra pixels at either end.
    const double slack = fm.height() / 2 + 2;
    // Without text only the opaque rectangle is painted (FillSolidRect), however far it lies from the
    // reference point.
    QRect area = text.isEmpty() ? QRect() : t.mapRect(cell.adjusted(-slack, -2, slack, 2)).toAlignedRect();
    // The opaque rectangle is added before clipping narrows the area. Clipping is done through
    // this area alone; the painter gets no clip of its own in this function.
    if (rect && opaque)
        area |= *rect;
    if (rect && clip)
        area &= *rect;
    const uint32_t bk = ColorOf(dc, dc.s.bkColor), fg = ColorOf(dc, dc.s.textColor);
    return PaintLayer(
        dc, area, R2_COPYPEN,
        [&](QPainter& p, Layer&) {
            // The rectangle is filled before the transform is set, because it is in device
            // coordinates and must not turn with the text. The cell fill comes after it and does
            // turn.
            if (rect && opaque)
                p.fillRect(*rect, QColor::fromRgb(bk));
            p.setTransform(t, true);
            if (cellOpaque && !text.isEmpty())
                p.fillRect(cell, QColor::fromRgb(bk));
            p.setFont(tf.font);
            p.setPen(QColor::fromRgb(fg));
            // Drawn as one string, the text keeps the kerning and shaping of the font. Separate
            // characters are needed only when the caller or the character extra decides the
            // spacing.
            if (!dx && extra == 0) {
                p.drawText(QPointF(ox, baseline), text);
                return;
            }
            double x = ox;
            for (qsizetype i = 0; i < text.size(); ++i) {
                // A surrogate pair must be drawn in one call, since neither half is a character.
                // The advances of both halves are still added to x.
                qsizetype len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
                p.drawText(QPointF(x, baseline), text.mid(i, len));
                for (qsizetype k = 0; k < len; ++k)
                    x += adv[static_cast<size_t>(i + k)];
                i += len - 1;
            }
        },
        tf.antialias);
}

// UTF-8 byte lengths of the string's characters, spread over UTF-16 units (the first unit of a
// surrogate pair carries the bytes).
std::vector<int> ByteLengths(const QString& s)
{
    std::vector<int> out(static_cast<size_t>(s.size()), 0);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s.at(i).unicode();
        // The second unit of the pair keeps its 0, so the sum over a well-formed string equals its
        // UTF-8 length. An emoji gives 4 and 0, and the euro sign gives 3.
        if (QChar::isHighSurrogate(c) && i + 1 < s.size()) {
            out[static_cast<size_t>(i)] = 4;
            ++i;
        } else {
            out[static_cast<size_t>(i)] = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        }
    }
    return out;
}

} // namespace

BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                 const INT* dx)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    if (!dc)
        return FALSE;
    // Decode takes a signed count and treats a negative one as NUL-terminated text, so counts that
    // would turn negative in the cast are refused. Null text is accepted when the count is 0,
    // which allows a call that only fills the rectangle.
    if (count > 0x7FFFFFFF || (count > 0 && !text)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const TextFrame tf = FrameOf(*dc);
    const Mapping m(dc->s);
    const QString s = Decode(text, static_cast<int>(count));
    std::vector<double> adv;
    if (dx) {
        // dx holds one advance per byte; a character takes the sum over its bytes.
        const std::vector<int> bytes = ByteLengths(s);
        adv.assign(static_cast<size_t>(s.size()), 0);
        UINT b = 0;
        // Logical advances are summed per character and scaled to pixels. A two-byte character
        // with dx values 5 and 3 at scale 2 gets 16. The test on count keeps b inside dx when the
        // decoded text accounts for more bytes than were passed, as replacement characters for
        // malformed input can.
        for (size_t i = 0; i < bytes.size(); ++i)
            for (int k = 0; k < bytes[i] && b < count; ++k, ++b)
                adv[i] += dx[b] * tf.sx;
    }
    QRect drect;
    if (rect) {
        drect = m.RectToDevice(rect->left, rect->top, rect->right, rect->bottom);
    }
    POINT ref{x, y};
    const bool updateCP = dc->s.textAlign & TA_UPDATECP;
    // With TA_UPDATECP the x and y arguments are ignored and the DC's current position is the
    // reference point.
    if (updateCP)
        ref = dc->s.pos;
    const POINT d = m.ToDevice(ref);
    double width = 0;
    // The opaque and clip options count only together with a rectangle. The background mode
    // separately decides whether the text's own cell is filled.
    const bool ok = TextRun(*dc, tf, QPointF(d.x, d.y), s, dc->s.textAlign, dx ? &adv : nullptr,
                            rect ? &drect : nullptr, (options & ETO_OPAQUE) && rect,
                            (options & ETO_CLIPPED) && rect, dc->s.bkMode == OPAQUE, &width);
    if (updateCP) {
        // The position is kept in logical units, so the device width is converted back first.
        // Left-aligned text moves it right by the width, right-aligned text moves it left, and
        // centred text leaves it in place.
        const int w = ToLogical(width, tf.sx);
        switch (dc->s.textAlign & (TA_LEFT | TA_RIGHT | TA_CENTER)) {
        case TA_RIGHT:
            dc->s.pos.x -= w;
            break;
        case TA_CENTER:
            break;
        default:
            dc->s.pos.x += w;
            break;
        }
    }
    return ok;
}

BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int count)
{
    if (count < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return ExtTextOutA(hdc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, LPSIZE size)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    if (!dc)
        return FALSE;
    if (!size || count < 0 || (count > 0 && !text)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const TextFrame tf = FrameOf(*dc);
    const QFontMetricsF fm(tf.font);
    const QString s = Decode(text, count);
    // The character extra is logical and is added per UTF-16 unit. Four units 40 pixels wide, with
    // an extra of 2 at scale 1.5, make 40 + 12 = 52 pixels, which is 35 logical units after
    // rounding.
    const double w = fm.horizontalAdvance(s) + dc->s.charExtra * tf.sx * s.size();
    // Height comes from the integer metrics, as in GetTextExtentExPointA and DrawTextA, so the
    // three agree on the height of a line.
    const QFontMetrics fmi(tf.font);
    size->cx = ToLogical(w, tf.sx);
    size->cy = ToLogical(fmi.ascent() + fmi.descent(), tf.sy);
    return TRUE;
}

BOOL GetTextExtentExPointA(HDC hdc, LPCSTR text, int count, int maxExtent, LPINT fit, LPINT dx, LPSIZE size)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    if (!dc)
        return FALSE;
    if (count < 0 || (count > 0 && !text)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const TextFrame tf = FrameOf(*dc);
    const QFontMetricsF fm(tf.font);
    const QString s = Decode(text, count);
    const std::vector<double> adv = Advances(fm, s, dc->s.charExtra * tf.sx);
    const std::vector<int> bytes = ByteLengths(s);
    double total = 0;
    int b = 0, fitBytes = 0;
    bool stillFits = true;
    for (size_t i = 0; i < adv.size(); ++i) {
        total += adv[i];
        // The running total is rounded, not the single advances, so rounding errors do not pile
        // up. Three advances of 3.4 at scale 1 give extents of 3, 7 and 10.
        const int extent = ToLogical(total, tf.sx);
        // The bytes of a character all receive the extent at its end, because dx has one entry per
        // byte of the input.
        for (int k = 0; k < bytes[i] && b < count; ++k, ++b)
            if (dx)
                dx[b] = extent;
        // Counting stops for good at the first character that goes too far, and b stands at a
        // character's end here, so a multi-byte character is not split. With extents of 3, 7 and
        // 10 and a limit of 7, two ASCII characters fit.
        if (stillFits && maxExtent >= 0 && extent <= maxExtent)
            fitBytes = b;
        else
            stillFits = false;
    }
    // A negative limit means no limit, so the whole count is reported as fitting.
    if (fit)
        *fit = maxExtent < 0 ? count : fitBytes;
    if (size) {
        const QFontMetrics fmi(tf.font);
        size->cx = ToLogical(total, tf.sx);
        size->cy = ToLogical(fmi.ascent() + fmi.descent(), tf.sy);
    }
    return TRUE;
}

BOOL GetTextMetricsA(HDC hdc, LPTEXTMETRICA tm)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    if (!dc)
        return FALSE;
    if (!tm) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const TextFrame tf = FrameOf(*dc);
    const QFontMetrics fm(tf.font);
    // Stays zeroed if no font is selected, which the code below turns into normal weight and no
    // italic, underline or strikeout.
    LOGFONTA lf{};
    if (dc->s.font)
        lf = dc->s.font.as<Font>()->lf;
    *tm = TEXTMETRICA{};
    tm->tmAscent = ToLogical(fm.ascent(), tf.sy);
    tm->tmDescent = ToLogical(fm.descent(), tf.sy);
    // Adding the rounded parts, instead of rounding the sum, keeps the height exactly equal to
    // ascent plus descent.
    tm->tmHeight = tm->tmAscent + tm->tmDescent;
    // Internal leading is what the cell height has beyond the font's pixel size: 16 against 13
    // gives 3. The clamp covers fonts whose cell is smaller than their nominal size.
    tm->tmInternalLeading = std::max(0, tm->tmHeight - ToLogical(tf.font.pixelSize(), tf.sy));
    tm->tmExternalLeading = std::max(0, ToLogical(fm.leading(), tf.sy));
    tm->tmAveCharWidth = ToLogical(fm.averageCharWidth(), tf.sx);
    tm->tmMaxCharWidth = ToLogical(fm.maxWidth(), tf.sx);
    tm->tmWeight = lf.lfWeight <= 0 ? FW_NORMAL : lf.lfWeight;
    tm->tmOverhang = 0;
    tm->tmDigitizedAspectX = 96;
    tm->tmDigitizedAspectY = 96;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFF;
    tm->tmDefaultChar = 0x1F;
    tm->tmBreakChar = 0x20;
    tm->tmItalic = lf.lfItalic ? 0xFF : 0;
    tm->tmUnderlined = lf.lfUnderline ? 0xFF : 0;
    tm->tmStruckOut = lf.lfStrikeOut ? 0xFF : 0;
    // QFontInfo describes the font that was really matched, which may differ in pitch from the one
    // requested.
    const bool fixed = QFontInfo(tf.font).fixedPitch();
    // The high four bits are the family and the low ones the pitch. Only the family is taken from
    // the request; when it is unspecified, the matched font's pitch picks one.
    BYTE family = lf.lfPitchAndFamily & 0xF0;
    if (family == FF_DONTCARE)
        family = fixed ? FF_MODERN : FF_SWISS;
    // TMPF_FIXED_PITCH has the reverse of its name's meaning in Windows: the bit is set for
    // variable-pitch fonts.
    tm->tmPitchAndFamily =
        static_cast<BYTE>(family | TMPF_TRUETYPE | TMPF_VECTOR | (fixed ? 0 : TMPF_FIXED_PITCH));
    tm->tmCharSet = lf.lfCharSet;
    return TRUE;
}

int GetTextFaceA(HDC hdc, int count, LPSTR faceName)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    if (!dc)
        return 0;
    std::string face;
    if (dc->s.font) {
        // One byte longer than the field and zeroed, so a face name that fills all LF_FACESIZE
        // bytes still ends in a NUL.
        char buf[LF_FACESIZE + 1] = {};
        std::memcpy(buf, dc->s.font.as<Font>()->lf.lfFaceName, LF_FACESIZE);
        face = buf;
    }
    if (face.empty())
        face = DCFont(*dc).family().toStdString();
    // Without a buffer the result is the size needed, terminator included.
    if (!faceName)
        return static_cast<int>(face.size()) + 1;
    if (count <= 0)
        return 0;
    // One place is kept for the terminator. With a count of 4, Courier becomes Cou and the result
    // is 4.
    const size_t n = std::min(face.size(), static_cast<size_t>(count - 1));
    std::memcpy(faceName, face.data(), n);
    faceName[n] = 0;
    return static_cast<int>(n) + 1;
}

BOOL GetCharWidth32A(HDC hdc, UINT first, UINT last, LPINT widths)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    if (!dc)
        return FALSE;
    // The caller's array must hold last - first + 1 integers. The range is limited to 65536
    // entries, and equal bounds ask for a single width.
    if (!widths || last < first || last - first > 0xFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const TextFrame tf = FrameOf(*dc);
    const QFontMetricsF fm(tf.font);
    // Characters are measured alone, so kerning and the DC's character extra play no part in these
    // widths.
    for (UINT c = first; c <= last; ++c)
        widths[c - first] = ToLogical(fm.horizontalAdvance(QChar(static_cast<char16_t>(c))), tf.sx);
    return TRUE;
}

// --- DrawText --------------------------------------------------------------------------------

namespace
{

struct Line {
    QString text;
    int underline = -1; // index of the prefixed character
};

// Removes the "&" prefixes: "&&" is one "&", "&x" marks x.
Line StripPrefix(const QString& s, bool hide)
{
    // A later mark replaces an earlier one: Sa&ve && &Go becomes Save & Go with the underline at
    // index 7, the G. A single & at the very end is dropped, and hide removes the prefixes without
    // marking anything.
    Line l;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('&') && i + 1 < s.size()) {
            ++i;
            if (s[i] != QLatin1Char('&') && !hide)
                l.underline = static_cast<int>(l.text.size());
        } else if (s[i] == QLatin1Char('&')) {
            continue;
        }
        l.text += s[i];
    }
    return l;
}

// Measures text in device pixels with tabs and character extra. It keeps only a reference to the
// metrics, which must outlive it.
struct Measure {
    const QFontMetricsF& fm;
    bool expandTabs;
    double tabWidth;
    double extra;

    // The x of each UTF-16 unit's start, plus the end.
    std::vector<double> Positions(const QString& s) const
    {
        std::vector<double> pos(static_cast<size_t>(s.size()) + 1, 0);
        double x = 0;
        qsizetype segStart = 0;
        double segX = 0;
        for (qsizetype i = 0; i < s.size(); ++i) {
            pos[static_cast<size_t>(i)] = x;
            if (expandTabs && s[i] == QLatin1Char('\t')) {
                // Moves to the next tab stop even when x is already on one: with stops 40 apart,
                // 25 goes to 40 and 40 goes to 80. The small addend makes an x that rounding left
                // just short of a stop count as being on it. A tab width of 0 leaves x unchanged.
                x = tabWidth > 0 ? (std::floor(x / tabWidth + 1e-9) + 1) * tabWidth : x;
                segStart = i + 1;
                segX = x;
                continue;
            }
            // Measures from the last tab to this unit as one piece, so kerning is counted, and
            // starts again from segX after a tab.
            x = segX + fm.horizontalAdvance(s.mid(segStart, i - segStart + 1)) +
                extra * static_cast<double>(i - segStart + 1);
        }
        pos[static_cast<size_t>(s.size())] = x;
        return pos;
    }
    double Width(const QString& s) const { return Positions(s).back(); }
};

// Shortens text that is too wide by trying the longest candidate first, so the first that fits
// keeps the most text. If nothing fits, the bare dots come back even when they are wider than the
// limit.
QString Ellipsize(const QString& s, double maxWidth, const Measure& m, bool path)
{
    if (m.Width(s) <= maxWidth)
        return s;
    const QString dots = QStringLiteral("...");
    if (path) {
        qsizetype slash = std::max(s.lastIndexOf(QLatin1Char('\\')), s.lastIndexOf(QLatin1Char('/')));
        // The last path component stays whole while the part before it is cut, as in
        // C:\docs\long\a.txt becoming C:\do...\a.txt. A separator at index 0 has nothing before it
        // to cut, so the plain method is used.
        if (slash > 0) {
            const QString tail = s.mid(slash);
            for (qsizetype k = slash - 1; k >= 0; --k) {
                const QString cand = s.left(k) + dots + tail;
                if (m.Width(cand) <= maxWidth)
                    return cand;
            }
            // Even the dots and the last component are too wide here, so the end is cut as well.
            // Passing false for path keeps this from recursing again.
            return Ellipsize(dots + tail, maxWidth, m, false);
        }
    }
    for (qsizetype k = s.size() - 1; k >= 0; --k) {
        const QString cand = s.left(k) + dots;
        if (m.Width(cand) <= maxWidth)
            return cand;
    }
    return dots;
}

// Fills lines greedily and breaks only at spaces. With room for five equal characters, aa bb cc
// becomes aa bb and cc. A word wider than the limit is not split and gets a line to itself.
std::vector<QString> WrapWords(const QString& line, double maxWidth, const Measure& m)
{
    std::vector<QString> out;
    QString current;
    qsizetype i = 0;
    while (i < line.size()) {
        qsizetype end = i;
        while (end < line.size() && line[end] != QLatin1Char(' '))
            ++end;
        qsizetype after = end;
        while (after < line.size() && line[after] == QLatin1Char(' '))
            ++after;
        const QString word = line.mid(i, end - i);
        const QString spaces = line.mid(end, after - end);
        if (current.isEmpty()) {
            // The first word is taken without a width test, so an oversized word cannot produce an
            // empty line before it.
            current = word;
        } else if (m.Width(current + word) <= maxWidth) {
            current += word;
        } else {
            while (current.endsWith(QLatin1Char(' ')))
                current.chop(1);
            out.push_back(current);
            current = word;
        }
        // Spaces are added after the test, so blanks at the end of a line do not force a break.
        // They are removed when the line is closed.
        current += spaces;
        i = after;
    }
    while (current.endsWith(QLatin1Char(' ')))
        current.chop(1);
    // Also runs for an empty input, so a blank line still comes out as one line and keeps its
    // height.
    out.push_back(current);
    return out;
}

} // namespace

int DrawTextA(HDC hdc, LPCSTR text, int count, LPRECT rect, UINT format)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    if (!dc)
        return 0;
    if (!rect || (!text && count != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const TextFrame tf = FrameOf(*dc);
    const QFontMetricsF fm(tf.font);
    const QFontMetrics fmi(tf.font);
    const Mapping map(dc->s);
    const QString all = Decode(text, count);
    const bool single = format & DT_SINGLELINE;
    int tabChars = 8;
    // Bits 8 to 15 of the format carry the tab size in average character widths, in place of the
    // default 8.
    if (format & DT_TABSTOP)
        tabChars = static_cast<int>((format >> 8) & 0xFF);
    const Measure m{fm, (format & DT_EXPANDTABS) != 0, tabChars * fm.averageCharWidth(),
                    dc->s.charExtra * tf.sx};
    const QRect dr = map.RectToDevice(rect->left, rect->top, rect->right, rect->bottom);
    const double maxWidth = dr.width();

    std::vector<QString> raw;
    if (single) {
        QString s = all;
        s.remove(QLatin1Char('\r'));
        s.remove(QLatin1Char('\n'));
        raw.push_back(s);
    } else {
        QString s = all;
        // CR LF pairs are replaced first; doing the lone CR first would turn a pair into two line
        // breaks.
        s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        const QStringList parts = s.split(QLatin1Char('\n'));
        for (const QString& p : parts)
            raw.push_back(p);
        // A newline at the very end does not add a line, while a blank line before it remains.
        // Empty text keeps its single empty line.
        if (!raw.empty() && raw.back().isEmpty() && raw.size() > 1)
            raw.pop_back();
    }
    std::vector<Line> lines;
    const bool prefix = !(format & DT_NOPREFIX);
    for (const QString& r : raw) {
        // Prefixes are removed before wrapping and measuring, so the & signs take up no width.
        Line l = prefix ? StripPrefix(r, format & DT_HIDEPREFIX) : Line{r, -1};
        if ((format & DT_WORDBREAK) && !single) {
            std::vector<QString> wrapped = WrapWords(l.text, maxWidth, m);
            int offset = 0;
            for (const QString& w : wrapped) {
                // Finds where the wrapped piece starts in the whole line, to move the underline
                // index into the piece. Searching from offset keeps repeated words apart: go &go
                // has its mark at 3, and if it wraps, the second piece starts at 3 and gets index
                // 0.
                const int at = static_cast<int>(l.text.indexOf(w, offset));
                Line piece{w, -1};
                if (l.underline >= 0 && at >= 0 && l.underline >= at && l.underline < at + w.size())
                    piece.underline = l.underline - at;
                if (at >= 0)
                    offset = at + static_cast<int>(w.size());
                lines.push_back(piece);
            }
        } else {
            lines.push_back(l);
        }
    }
    if (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS))
        for (Line& l : lines) {
            const QString e = Ellipsize(l.text, maxWidth, m, (format & DT_PATH_ELLIPSIS) != 0);
            if (e != l.text) {
                l.text = e;
                // The mark is dropped, since its index may now point at the dots or past the end
                // of the shortened text.
                l.underline = -1;
            }
        }

    const double lineHeight =
        fmi.ascent() + fmi.descent() + ((format & DT_EXTERNALLEADING) ? fmi.leading() : 0);
    double widest = 0;
    std::vector<std::vector<double>> positions;
    for (const Line& l : lines) {
        positions.push_back(m.Positions(l.text));
        widest = std::max(widest, positions.back().back());
    }
    const double height = lineHeight * static_cast<double>(lines.size());
    const int logicalHeight = static_cast<int>(std::lround(height / tf.sy));

    // Measures only: the right and bottom edges are changed, nothing is drawn, and the text's
    // height is returned.
    if (format & DT_CALCRECT) {
        // Rounds up so that the rectangle is not narrower than the text. The small subtraction
        // stops a width a hair above 40 from becoming 41.
        const int w = static_cast<int>(std::ceil(widest / tf.sx - 1e-9));
        // On a mirrored axis the far edge lies at a smaller logical value. With y flipped, a top
        // of 100 and a height of 32 give a bottom of 68.
        const int xdir = map.ve.cx * map.we.cx < 0 ? -1 : 1;
        const int ydir = map.ve.cy * map.we.cy < 0 ? -1 : 1;
        rect->right = rect->left + xdir * w;
        rect->bottom = rect->top + ydir * logicalHeight;
        return logicalHeight;
    }

    double y0 = dr.top();
    // Vertical placement applies only to single-line text, and centring wins if both flags are
    // set. A rectangle 40 high with a 16-pixel line starts the text 12 down.
    if (single && (format & DT_VCENTER))
        y0 = dr.top() + (dr.height() - lineHeight) / 2;
    else if (single && (format & DT_BOTTOM))
        y0 = dr.top() + dr.height() - lineHeight;
    y0 = std::floor(y0);

    QRect area = dr;
    // Unclipped text can leave the rectangle on either side, depending on its alignment, so the
    // area grows by the widest line both ways, with two pixels to spare.
    if (format & DT_NOCLIP) {
        area |= QRect(QPoint(dr.left() - static_cast<int>(widest) - 2, static_cast<int>(y0) - 2),
                      QPoint(dr.right() + static_cast<int>(widest) + 2, static_cast<int>(y0 + height) + 2));
    }
    const uint32_t bk = ColorOf(*dc, dc->s.bkColor), fg = ColorOf(*dc, dc->s.textColor);
    const bool opaque = dc->s.bkMode == OPAQUE;
    const bool prefixOnly = format & DT_PREFIXONLY;
    PaintLayer(
        *dc, area, R2_COPYPEN,
        [&](QPainter& p, Layer&) {
            if (!(format & DT_NOCLIP))
                p.setClipRect(dr);
            p.setFont(tf.font);
            p.setPen(QColor::fromRgb(fg));
            for (size_t i = 0; i < lines.size(); ++i) {
                const Line& l = lines[i];
                const std::vector<double>& pos = positions[i];
                const double w = pos.back();
                double x = dr.left();
                if (format & DT_CENTER)
                    x = dr.left() + (dr.width() - w) / 2;
                else if (format & DT_RIGHT)
                    x = dr.left() + dr.width() - w;
                x = std::floor(x);
                const double top = y0 + lineHeight * static_cast<double>(i);
                const double baseline = top + fmi.ascent();
                // DT_PREFIXONLY draws just the underline, so neither the background nor the text
                // may be painted.
                if (opaque && !prefixOnly && w > 0)
                    p.fillRect(QRectF(x, top, w, fmi.ascent() + fmi.descent()), QColor::fromRgb(bk));
                if (!prefixOnly) {
                    if (m.expandTabs && l.text.contains(QLatin1Char('\t'))) {
                        qsizetype start = 0;
                        // Runs one step past the last character, so the piece after the final tab
                        // is drawn too. The pieces start at the measured positions, and the tabs
                        // themselves are never passed to drawText.
                        for (qsizetype k = 0; k <= l.text.size(); ++k) {
                            if (k == l.text.size() || l.text[k] == QLatin1Char('\t')) {
                                if (k > start)
                                    p.drawText(QPointF(x + pos[static_cast<size_t>(start)], baseline),
                                               l.text.mid(start, k - start));
                                start = k + 1;
                            }
                        }
                    } else {
                        p.drawText(QPointF(x, baseline), l.text);
                    }
                }
                // The position list has one entry more than the text, so the index plus one is
                // valid even for the last character.
                if (l.underline >= 0 && l.underline < l.text.size()) {
                    const double ux0 = x + pos[static_cast<size_t>(l.underline)];
                    const double ux1 = x + pos[static_cast<size_t>(l.underline) + 1];
                    const int thick = std::max(1, fmi.lineWidth());
                    const int uy = static_cast<int>(std::floor(baseline)) + std::max(1, fmi.underlinePos());
                    // At least one pixel wide and thick, so the mark does not vanish with small
                    // fonts or narrow characters.
                    p.fillRect(QRect(static_cast<int>(std::floor(ux0)), uy,
                                     std::max(1, static_cast<int>(std::lround(ux1 - ux0))), thick),
                               QColor::fromRgb(fg));
                }
            }
        },
        tf.antialias);
    // For these two alignments the result runs from the rectangle's top to the text's bottom. A
    // 16-pixel line centred in 40 pixels returns 12 + 16 = 28 at scale 1, not 16.
    if (single && (format & (DT_VCENTER | DT_BOTTOM)))
        return static_cast<int>(std::lround((y0 + height - dr.top()) / tf.sy));
    return logicalHeight;
}
