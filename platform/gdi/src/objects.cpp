// Pens, brushes, fonts, palettes and regions.

#include "private.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainterPath>
#include <QtGui/QPolygon>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string>

using namespace lw::gdi;

namespace
{

// Creates and queries the pens, brushes, fonts, palettes and regions behind GDI handles, and turns
// brushes and fonts into forms Qt can draw with. Creators fill a shared object and enter it
// through HandleFor; later calls look it up with FindAs and fail if nothing is found. Brushes and
// fonts store a description only: TileOf and DCFont work out colours, origin and scale from a DC
// when called, so changes to the DC take effect without a new object. Once a palette has a handle,
// its entries are read and changed under its own lock.
template <class H, class T> H HandleFor(const std::shared_ptr<T>& object)
{
    return reinterpret_cast<H>(Insert(object));
}

} // namespace

// --- Pens ------------------------------------------------------------------------------------

HPEN CreatePen(int style, int width, COLORREF color)
{
    // PS_INSIDEFRAME is the last style allowed here; PS_USERSTYLE and PS_ALTERNATE need
    // ExtCreatePen. Bits outside the style mask are dropped rather than refused.
    if (style < 0 || (style & PS_STYLE_MASK) > PS_INSIDEFRAME) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto p = std::make_shared<Pen>();
    p->style = static_cast<UINT>(style) & PS_STYLE_MASK;
    p->width = width < 0 ? 0 : width;
    p->color = color;
    return HandleFor<HPEN>(p);
}

HPEN CreatePenIndirect(const LOGPEN* logPen)
{
    if (!logPen) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Only the x part of lopnWidth counts; y is ignored, as in GDI.
    return CreatePen(static_cast<int>(logPen->lopnStyle), logPen->lopnWidth.x, logPen->lopnColor);
}

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount, const DWORD* styles)
{
    const UINT kind = style & PS_STYLE_MASK;
    // A user style needs 1 to 16 lengths and an array to read them from, while other styles must
    // pass a count of 0. The width limit keeps the cast to int below from overflowing.
    if (!brush || kind > PS_ALTERNATE ||
        (kind == PS_USERSTYLE && (styleCount == 0 || styleCount > 16 || !styles)) ||
        (kind != PS_USERSTYLE && styleCount != 0) || width > 0x7FFFFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // PS_COSMETIC is 0, so a style that names no type is cosmetic too and must have a width of 1.
    if ((style & PS_TYPE_MASK) == PS_COSMETIC && width != 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto p = std::make_shared<Pen>();
    p->extended = true;
    // Unlike in CreatePen, the whole style is kept, including the type, end cap and join bits.
    p->style = style;
    p->width = static_cast<int>(width);
    p->brushStyle = brush->lbStyle;
    p->color = brush->lbColor;
    p->hatch = brush->lbHatch;
    // The lengths are copied, so the caller's array need not outlive the call.
    if (kind == PS_USERSTYLE)
        p->userStyle.assign(styles, styles + styleCount);
    // A null brush paints nothing, so the line style is replaced by PS_NULL while the other style
    // bits stay.
    if (brush->lbStyle == BS_NULL)
        p->style = (p->style & ~PS_STYLE_MASK) | PS_NULL;
    return HandleFor<HPEN>(p);
}

// --- Brushes ---------------------------------------------------------------------------------

HBRUSH CreateSolidBrush(COLORREF color)
{
    // The style is left at Brush's own default, so this relies on that default being solid.
    auto b = std::make_shared<Brush>();
    b->color = color;
    return HandleFor<HBRUSH>(b);
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color)
{
    // The accepted range matches the six patterns that HatchBit can draw.
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto b = std::make_shared<Brush>();
    b->style = BS_HATCHED;
    b->color = color;
    b->hatch = static_cast<ULONG_PTR>(hatch);
    return HandleFor<HBRUSH>(b);
}

namespace
{

// Copies the pixels into the brush, row by row without padding. A monochrome pattern is stored as
// flags, 0 for black and 1 for anything else, because its real colours come from the DC in TileOf.
// A colour pattern is stored as 0xRRGGBB with the top byte cleared.
void CopyPattern(Brush& b, const PixelBuffer& pb, bool mono)
{
    b.patWidth = pb.width;
    b.patHeight = pb.height;
    b.pattern.resize(static_cast<size_t>(pb.width) * pb.height);
    for (int y = 0; y < pb.height; ++y) {
        uint32_t* row = b.pattern.data() + static_cast<size_t>(y) * pb.width;
        ReadRow(pb, y, 0, pb.width, row);
        for (int x = 0; x < pb.width; ++x)
            row[x] = mono ? ((row[x] & 0xFFFFFF) ? 1u : 0u) : (row[x] & 0xFFFFFF);
    }
    b.monoPattern = mono;
}

} // namespace

HBRUSH CreatePatternBrush(HBITMAP bitmap)
{
    std::shared_ptr<Bitmap> bm = FindAs<Bitmap>(bitmap);
    if (!bm)
        return nullptr;
    PixelBuffer pb;
    PixelsOfBitmap(*bm, pb);
    auto b = std::make_shared<Brush>();
    b->style = BS_PATTERN;
    // The handle is only recorded. Painting uses the copied pattern, so the bitmap may be deleted
    // while the brush lives on.
    b->hatch = reinterpret_cast<ULONG_PTR>(bitmap);
    CopyPattern(*b, pb, bm->monoDDB);
    return HandleFor<HBRUSH>(b);
}

HBRUSH CreateDIBPatternBrushPt(const void* packedDIB, UINT usage)
{
    if (!packedDIB) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const auto* info = static_cast<const BITMAPINFO*>(packedDIB);
    const size_t headerSize = info->bmiHeader.biSize;
    // In a packed DIB the header, colour table and pixels follow each other directly. A 40-byte
    // header with a full table of 256 four-byte entries puts the pixels at 40 + 1024 = 1064. Using
    // biSize also allows for longer headers.
    const auto* bits =
        static_cast<const uint8_t*>(packedDIB) + headerSize + ColorTableBytes(info->bmiHeader, usage);
    DibView view;
    if (!ViewOfDIB(info, bits, usage, nullptr, view))
        return nullptr;
    auto b = std::make_shared<Brush>();
    b->style = BS_DIBPATTERNPT;
    // For this style the colour field holds the usage value, not a colour, which matches how
    // CreateBrushIndirect passes lbColor as the usage.
    b->color = usage;
    b->hatch = reinterpret_cast<ULONG_PTR>(packedDIB);
    CopyPattern(*b, view.pb, false);
    return HandleFor<HBRUSH>(b);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb)
{
    if (!lb) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The style decides what lbHatch means: a hatch number, a bitmap handle or a pointer to a
    // packed DIB.
    switch (lb->lbStyle) {
    case BS_SOLID:
        return CreateSolidBrush(lb->lbColor);
    case BS_NULL: {
        auto b = std::make_shared<Brush>();
        b->style = BS_NULL;
        return HandleFor<HBRUSH>(b);
    }
    case BS_HATCHED:
        return CreateHatchBrush(static_cast<int>(lb->lbHatch), lb->lbColor);
    case BS_PATTERN:
    // Shares the path of BS_PATTERN, so the whole bitmap becomes the pattern and isn't cut to 8x8.
    case BS_PATTERN8X8:
        return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
    case BS_DIBPATTERNPT:
        return CreateDIBPatternBrushPt(reinterpret_cast<const void*>(lb->lbHatch), lb->lbColor);
    default:
        NotImplemented("this brush style (BS_DIBPATTERN with a global memory handle, BS_INDEXED)");
        return nullptr;
    }
}

namespace lw::gdi
{

namespace
{

// Tells whether a pixel of the 8x8 hatch cell lies on a line. One line per cell is enough, as
// repeating the cell joins them up: HS_FDIAGONAL runs from (0, 0) to (7, 7) and HS_BDIAGONAL from
// (7, 0) to (0, 7).
bool HatchBit(int hatch, int x, int y)
{
    switch (hatch) {
    case HS_HORIZONTAL:
        return y == 7;
    case HS_VERTICAL:
        return x == 7;
    case HS_FDIAGONAL:
        return x == y;
    case HS_BDIAGONAL:
        return x + y == 7;
    case HS_CROSS:
        return x == 7 || y == 7;
    case HS_DIAGCROSS:
        return x == y || x + y == 7;
    default:
        return false;
    }
}

} // namespace

// Turns a brush into a block of pixels to repeat, with colours worked out for this DC. The result
// is a snapshot: it has to be made again after the DC's colours, background mode or brush origin
// change.
Tile TileOf(DC& dc, const Brush& brush, bool transparentHatch)
{
    Tile t;
    t.ox = dc.s.brushOrg.x;
    t.oy = dc.s.brushOrg.y;
    switch (brush.style) {
    case BS_NULL:
        t.null = true;
        return t;
    case BS_HATCHED: {
        t.w = t.h = 8;
        t.px.assign(64, ColorOf(dc, dc.s.bkColor));
        // The gaps of a hatch stay unpainted only if the caller allows it and the DC's background
        // mode is TRANSPARENT. The opaque flags then mark the line pixels; otherwise they stay
        // empty, which QBrushOf takes to mean that every pixel is painted.
        const bool transparent = transparentHatch && dc.s.bkMode == TRANSPARENT;
        if (transparent)
            t.opaque.assign(64, 0);
        const uint32_t fg = ColorOf(dc, brush.color);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                if (HatchBit(static_cast<int>(brush.hatch), x, y)) {
                    t.px[static_cast<size_t>(y * 8 + x)] = fg;
                    if (transparent)
                        t.opaque[static_cast<size_t>(y * 8 + x)] = 1;
                }
        return t;
    }
    case BS_PATTERN:
    case BS_PATTERN8X8:
    case BS_DIBPATTERN:
    case BS_DIBPATTERNPT:
    case BS_DIBPATTERN8X8:
        if (brush.patWidth > 0 && brush.patHeight > 0) {
            t.w = brush.patWidth;
            t.h = brush.patHeight;
            t.px = brush.pattern;
            if (brush.monoPattern) {
                const uint32_t fg = ColorOf(dc, dc.s.textColor), bg = ColorOf(dc, dc.s.bkColor);
                // Follows GDI's rule for monochrome patterns: 0 bits take the text colour and 1
                // bits the background colour.
                for (auto& v : t.px)
                    v = v ? bg : fg;
            }
            return t;
        }
        // A pattern without pixels paints nothing instead of giving a tile of size zero.
        t.null = true;
        return t;
    default:
        // Writes to px[0] without resizing, so a new Tile must already hold one pixel. The DC
        // brush takes its colour from the DC, not from itself.
        t.px[0] = ColorOf(dc, brush.dcBrush ? dc.s.dcBrushColor : brush.color);
        return t;
    }
}

// The tile's origin isn't applied here and the point is ignored, so a caller that needs the
// pattern aligned has to set the origin itself.
QBrush QBrushOf(const Tile& tile, QPoint)
{
    if (tile.null)
        return QBrush(Qt::NoBrush);
    // QColor::fromRgb ignores the top byte, so the colour comes out opaque even though pixels are
    // held as 0xRRGGBB.
    if (tile.Solid())
        return QBrush(QColor::fromRgb(tile.px[0]));
    QImage img(tile.w, tile.h, QImage::Format_ARGB32);
    for (int y = 0; y < tile.h; ++y) {
        auto* line = reinterpret_cast<uint32_t*>(img.scanLine(y));
        for (int x = 0; x < tile.w; ++x) {
            const size_t i = static_cast<size_t>(y) * tile.w + x;
            const bool op = tile.opaque.empty() || tile.opaque[i];
            // Painted pixels get full alpha, since their stored top byte can be 0; gaps in a hatch
            // become fully transparent.
            line[x] = op ? (0xFF000000u | tile.px[i]) : 0u;
        }
    }
    return QBrush(img);
}

// --- Fonts -----------------------------------------------------------------------------------

namespace
{

// Lowercases byte by byte and gives an empty string for null. The cast to unsigned char matters
// because tolower is undefined for negative values.
std::string Lower(const char* s)
{
    std::string out;
    for (; s && *s; ++s)
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(*s)));
    return out;
}

enum class Generic { Sans, Serif, Mono };

// The order of names is the order of preference. If none is installed, the family of Qt's system
// font is used.
QString FirstInstalled(std::initializer_list<const char*> names, QFontDatabase::SystemFont fallback)
{
    const QStringList families = QFontDatabase::families();
    for (const char* n : names)
        if (families.contains(QString::fromLatin1(n), Qt::CaseInsensitive))
            return QString::fromLatin1(n);
    return QFontDatabase::systemFont(fallback).family();
}

QString GenericFamily(Generic g)
{
    static std::mutex lock;
    static std::map<int, QString> cache;
    // Held during the search as well, so two threads can't fill the map at once. An answer stays
    // cached while the program runs, so fonts installed later don't change it.
    std::lock_guard<std::mutex> guard(lock);
    auto it = cache.find(static_cast<int>(g));
    if (it != cache.end())
        return it->second;
    QString family;
    switch (g) {
    case Generic::Sans:
        family = FirstInstalled({"DejaVu Sans", "Liberation Sans", "Noto Sans", "FreeSans"},
                                QFontDatabase::GeneralFont);
        break;
    case Generic::Serif:
        family = FirstInstalled({"DejaVu Serif", "Liberation Serif", "Noto Serif", "FreeSerif"},
                                QFontDatabase::GeneralFont);
        break;
    case Generic::Mono:
        family = FirstInstalled({"DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono", "FreeMono"},
                                QFontDatabase::FixedFont);
        break;
    }
    cache.emplace(static_cast<int>(g), family);
    return family;
}

// Picks a family in three steps: well-known Windows names map to a generic family, other names are
// used if installed, and what is left goes by pitch and family bits. The table comes first, so
// "Arial" gives the generic sans family even where Arial is installed.
QString FamilyOf(const LOGFONTA& lf)
{
    // One byte longer than the field and zeroed, so a name that fills all of lfFaceName still ends
    // in a zero.
    char face[LF_FACESIZE + 1] = {};
    std::memcpy(face, lf.lfFaceName, LF_FACESIZE);
    const std::string name = Lower(face);
    static const std::map<std::string, Generic> known = {
        {"ms shell dlg", Generic::Sans},     {"ms shell dlg 2", Generic::Sans},
        {"ms sans serif", Generic::Sans},    {"microsoft sans serif", Generic::Sans},
        {"tahoma", Generic::Sans},           {"arial", Generic::Sans},
        {"segoe ui", Generic::Sans},         {"system", Generic::Sans},
        {"verdana", Generic::Sans},          {"helvetica", Generic::Sans},
        {"small fonts", Generic::Sans},      {"arial narrow", Generic::Sans},
        {"times new roman", Generic::Serif}, {"times", Generic::Serif},
        {"ms serif", Generic::Serif},        {"georgia", Generic::Serif},
        {"courier new", Generic::Mono},      {"courier", Generic::Mono},
        {"fixedsys", Generic::Mono},         {"terminal", Generic::Mono},
        {"lucida console", Generic::Mono},   {"consolas", Generic::Mono},
    };
    auto it = known.find(name);
    if (it != known.end())
        return GenericFamily(it->second);
    if (!name.empty()) {
        const QString q = QString::fromUtf8(face);
        if (QFontDatabase::families().contains(q, Qt::CaseInsensitive))
            return q;
    }
    // The high four bits hold the family and the low two the pitch. 0x31 (FF_MODERN, fixed) gives
    // the monospaced family, 0x12 (FF_ROMAN, variable) the serif one, and 0 falls through to sans.
    const BYTE family = lf.lfPitchAndFamily & 0xF0;
    if ((lf.lfPitchAndFamily & 0x03) == FIXED_PITCH || family == FF_MODERN)
        return GenericFamily(Generic::Mono);
    if (family == FF_ROMAN)
        return GenericFamily(Generic::Serif);
    return GenericFamily(Generic::Sans);
}

} // namespace

// Converts a LOGFONTA to a QFont sized in pixels, with scaleY turning logical heights into device
// pixels. Only the size of scaleY matters, not its sign. Escapement isn't applied here.
QFont QtFontOf(const LOGFONTA& lf, double scaleY)
{
    QFont f(FamilyOf(lf));
    // Without kerning a character's advance doesn't depend on its neighbours.
    f.setKerning(false);
    f.setHintingPreference(QFont::PreferFullHinting);
    // Zero (FW_DONTCARE) or less means normal weight, 400. The clamp keeps the rest within 1 to
    // 1000, the scale GDI and Qt share.
    const LONG weight = lf.lfWeight <= 0 ? FW_NORMAL : std::clamp<LONG>(lf.lfWeight, 1, 1000);
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setItalic(lf.lfItalic != 0);
    f.setUnderline(lf.lfUnderline != 0);
    f.setStrikeOut(lf.lfStrikeOut != 0);
    if (lf.lfQuality == NONANTIALIASED_QUALITY)
        f.setStyleStrategy(QFont::NoAntialias);
    const double h = lf.lfHeight * std::abs(scaleY);
    double em;
    // A negative height gives the em size directly: -16 at scale 1.5 makes 24 pixels.
    if (lf.lfHeight < 0) {
        em = -h;
    } else if (lf.lfHeight > 0) {
        // A positive height is that of the whole cell, ascent plus descent, which Qt can't set
        // directly. The font is measured at 100 pixels and the ratio applied: if the cell is 125
        // there, a height of 20 gives 20 * 100 / 125 = 16.
        QFont probe(f);
        probe.setPixelSize(100);
        QFontMetricsF m(probe);
        const double cell = m.ascent() + m.descent();
        em = cell > 0 ? h * 100.0 / cell : h;
    } else {
        em = 12 * std::abs(scaleY);
    }
    // The size must be at least 1, because setPixelSize rejects zero and less.
    f.setPixelSize(std::clamp(static_cast<int>(std::lround(em)), 1, 16384));
    if (lf.lfWidth > 0) {
        // Measured after the pixel size is set, since the stretch is a percentage of the natural
        // average width: 10 wanted against 8 measured gives 125. The width is scaled by scaleY as
        // well, not by a horizontal factor.
        QFontMetricsF m(f);
        const double avg = m.averageCharWidth();
        if (avg > 0)
            f.setStretch(std::clamp(
                static_cast<int>(std::lround(lf.lfWidth * std::abs(scaleY) * 100.0 / avg)), 1, 4000));
    }
    return f;
}

// With no font selected the zeroed LOGFONTA is used, which leads to the generic sans family at 12
// units. The escapement, in tenths of a degree, is handed back because the QFont doesn't carry it
// and the caller has to rotate the text.
QFont DCFont(DC& dc, int* escapement)
{
    LOGFONTA lf{};
    if (dc.s.font)
        lf = dc.s.font.as<Font>()->lf;
    if (escapement)
        *escapement = lf.lfEscapement;
    return QtFontOf(lf, Mapping(dc.s).ScaleY());
}

} // namespace lw::gdi

HFONT CreateFontIndirectA(const LOGFONTA* logFont)
{
    if (!logFont) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto f = std::make_shared<Font>();
    f->lf = *logFont;
    // Forces an end to the name, which limits it to 31 characters.
    f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
    return HandleFor<HFONT>(f);
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCSTR faceName)
{
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    // Compared with 0 before the cast, since a plain cast to BYTE would turn a value such as 256
    // into 0.
    lf.lfItalic = static_cast<BYTE>(italic != 0);
    lf.lfUnderline = static_cast<BYTE>(underline != 0);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut != 0);
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    // Copies one byte less than the field, so the zero from the initialiser still ends a name that
    // is too long.
    if (faceName)
        std::strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
    return CreateFontIndirectA(&lf);
}

// --- Palettes --------------------------------------------------------------------------------

namespace
{

// The order matters: callers see these by index, and CreateHalftonePalette puts the first ten at
// the start of its palette and the last ten at the end.
const PALETTEENTRY kSystemColors[20] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
};

HPALETTE NewPalette(std::vector<PALETTEENTRY> entries)
{
    auto p = std::make_shared<Palette>();
    p->entries = std::move(entries);
    return HandleFor<HPALETTE>(p);
}

} // namespace

UINT GetSystemPaletteEntries(HDC, UINT start, UINT count, LPPALETTEENTRY entries)
{
    // Without a buffer the answer is the number of entries. Otherwise the copy stops at the end of
    // the table: start 15 and count 10 copy 5 entries, and a start of 20 or more copies none.
    if (!entries)
        return 20;
    UINT n = 0;
    for (UINT i = start; i < 20 && n < count; ++i, ++n)
        entries[n] = kSystemColors[i];
    return n;
}

HPALETTE CreatePalette(const LOGPALETTE* lp)
{
    // 0x300 is the version GDI requires. The caller must supply palNumEntries entries after the
    // header, as all of them are read.
    if (!lp || lp->palVersion != 0x300 || lp->palNumEntries == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return NewPalette(std::vector<PALETTEENTRY>(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries));
}

HPALETTE CreateHalftonePalette(HDC)
{
    // Laid out as 10 system colours, 216 cube colours, 20 greys and 10 more system colours, which
    // makes 256 exactly. Changing the size of one part shifts the indexes after it.
    std::vector<PALETTEENTRY> e(256);
    for (int i = 0; i < 10; ++i) {
        e[static_cast<size_t>(i)] = kSystemColors[i];
        e[static_cast<size_t>(246 + i)] = kSystemColors[10 + i];
    }
    int k = 10;
    // Each channel takes six levels 51 apart, from 0 to 255, with blue changing fastest. Red 1,
    // green 2, blue 3 lands at 10 + 36 + 12 + 3 = 61 and holds (51, 102, 153).
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                e[static_cast<size_t>(k++)] = PALETTEENTRY{
                    static_cast<BYTE>(r * 51), static_cast<BYTE>(g * 51), static_cast<BYTE>(b * 51), 0};
    // The greys fill indexes 226 to 245 and run from 8 to 236 in steps of 12, so pure black and
    // white aren't repeated.
    for (int i = 0; i < 20; ++i) {
        const BYTE v = static_cast<BYTE>(8 + i * 12);
        e[static_cast<size_t>(k++)] = PALETTEENTRY{v, v, v, 0};
    }
    return NewPalette(std::move(e));
}

HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    std::shared_ptr<Palette> pal = FindAs<Palette>(palette);
    if (!dc || !pal)
        return nullptr;
    // Fetched before the new palette replaces it; null if the DC had none selected. The flag for
    // background use is ignored.
    HPALETTE old = dc->s.palette ? reinterpret_cast<HPALETTE>(dc->s.palette.get()->handle) : nullptr;
    dc->s.palette = Sel(pal);
    return old;
}

UINT RealizePalette(HDC hdc)
{
    if (!FindDC(hdc))
        return static_cast<UINT>(GDI_ERROR);
    // The result counts remapped system entries, and nothing is remapped here, so any valid DC
    // gives 0.
    return 0;
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, LPPALETTEENTRY entries)
{
    std::shared_ptr<Palette> pal = FindAs<Palette>(palette);
    if (!pal)
        return 0;
    std::lock_guard<std::mutex> guard(pal->lock);
    // With no buffer the call reports the palette's size and ignores start and count.
    if (!entries)
        return static_cast<UINT>(pal->entries.size());
    UINT n = 0;
    for (size_t i = start; i < pal->entries.size() && n < count; ++i, ++n)
        entries[n] = pal->entries[i];
    return n;
}

UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries)
{
    std::shared_ptr<Palette> pal = FindAs<Palette>(palette);
    if (!pal || !entries)
        return 0;
    // Stock palettes can't be changed, so 0 entries are reported as set.
    if (pal->stock)
        return 0;
    std::lock_guard<std::mutex> guard(pal->lock);
    UINT n = 0;
    // Writing stops at the last entry and doesn't grow the palette: start 250 and count 10 on 256
    // entries set 6. ResizePalette is the call that changes the size.
    for (size_t i = start; i < pal->entries.size() && n < count; ++i, ++n)
        pal->entries[i] = entries[n];
    return n;
}

BOOL ResizePalette(HPALETTE palette, UINT count)
{
    std::shared_ptr<Palette> pal = FindAs<Palette>(palette);
    if (!pal || pal->stock || count == 0 || count > 4096) {
        if (pal)
            SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(pal->lock);
    // New entries are black, and shrinking drops entries from the end.
    pal->entries.resize(count, PALETTEENTRY{0, 0, 0, 0});
    return TRUE;
}

UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color)
{
    std::shared_ptr<Palette> pal = FindAs<Palette>(palette);
    if (!pal)
        return CLR_INVALID;
    std::lock_guard<std::mutex> guard(pal->lock);
    const int r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    UINT best = 0;
    // -1 means nothing compared yet, so the first entry is always taken. Later ones must be
    // strictly nearer, so the lowest index wins a tie.
    long bestDist = -1;
    for (size_t i = 0; i < pal->entries.size(); ++i) {
        const PALETTEENTRY& e = pal->entries[i];
        // Squared distance in RGB. The largest value, 3 * 255 * 255 = 195075, fits easily in a
        // long.
        const long dist = (r - e.peRed) * (r - e.peRed) + (g - e.peGreen) * (g - e.peGreen) +
                          (b - e.peBlue) * (b - e.peBlue);
        if (bestDist < 0 || dist < bestDist) {
            bestDist = dist;
            best = static_cast<UINT>(i);
        }
    }
    return best;
}

COLORREF GetNearestColor(HDC hdc, COLORREF color)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    if (!dc)
        return CLR_INVALID;
    return ColorRef(SurfaceColor(*dc, ColorOf(*dc, color)));
}

// --- Regions ---------------------------------------------------------------------------------

namespace
{

HRGN NewRegion(QRegion r)
{
    auto rgn = std::make_shared<Region>();
    rgn->rgn = std::move(r);
    return HandleFor<HRGN>(rgn);
}

// Accepts corners in any order. GDI leaves out the right and bottom edges, while a QRect built
// from two points includes its second point, hence the - 1: 10 to 20 becomes 10 to 19, with width
// 10. Equal edges give width 0, an empty rectangle.
QRect NormRect(int l, int t, int r, int b)
{
    return QRect(QPoint(std::min(l, r), std::min(t, b)), QPoint(std::max(l, r) - 1, std::max(t, b) - 1));
}

// Gives the region type that GDI calls return, which callers can tell apart from ERROR.
int TypeOf(const QRegion& r)
{
    if (r.isEmpty())
        return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

} // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom)
{
    return NewRegion(QRegion(NormRect(left, top, right, bottom)));
}

HRGN CreateRectRgnIndirect(const RECT* rect)
{
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom)
{
    const QRect r = NormRect(left, top, right, bottom);
    return NewRegion(r.isEmpty() ? QRegion() : QRegion(r, QRegion::Ellipse));
}

HRGN CreateEllipticRgnIndirect(const RECT* rect)
{
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateEllipticRgn(rect->left, rect->top, rect->right, rect->bottom);
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int widthEllipse, int heightEllipse)
{
    const QRect r = NormRect(left, top, right, bottom);
    if (r.isEmpty())
        return NewRegion(QRegion());
    QPainterPath path;
    // GDI passes the full width and height of the corner ellipse, whereas Qt wants radii, so both
    // are halved. abs makes negative sizes work like positive ones.
    path.addRoundedRect(QRectF(r.left(), r.top(), r.width(), r.height()), std::abs(widthEllipse) / 2.0,
                        std::abs(heightEllipse) / 2.0);
    // The curve is flattened into a polygon with whole-number points, as a region can't hold
    // fractions.
    return NewRegion(QRegion(path.toFillPolygon().toPolygon()));
}

HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode)
{
    // A single polygon is a list of one, so the checks on points, count and fill mode are left to
    // CreatePolyPolygonRgn.
    const INT counts[1] = {count};
    return CreatePolyPolygonRgn(points, counts, 1, fillMode);
}

// The polygons' points lie one after another in a single array, and counts says how many belong to
// each.
HRGN CreatePolyPolygonRgn(const POINT* points, const INT* counts, int polygons, int fillMode)
{
    if (!points || !counts || polygons <= 0 || (fillMode != ALTERNATE && fillMode != WINDING)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    QRegion all;
    const POINT* p = points;
    for (int i = 0; i < polygons; ++i) {
        if (counts[i] < 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        QPolygon poly;
        for (int k = 0; k < counts[i]; ++k)
            poly << QPoint(p[k].x, p[k].y);
        // Moves on even when the polygon is skipped below for having fewer than three points;
        // otherwise later polygons would read the wrong points.
        p += counts[i];
        if (poly.size() >= 3) {
            QRegion r(poly, fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
            // ALTERNATE combines with XOR and WINDING with a union. Where two squares overlap,
            // ALTERNATE leaves a hole and WINDING keeps the area.
            all = fillMode == WINDING ? (all | r) : (all ^ r);
        }
    }
    return NewRegion(all);
}

// dest must already be a region, and its contents are replaced. It may also be one of the sources,
// because the result is complete before it is assigned.
int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode)
{
    std::shared_ptr<Region> d = FindAs<Region>(dest), a = FindAs<Region>(src1);
    if (!d || !a)
        return ERROR;
    // Handled before src2 is looked up, since a copy has no use for a second source and callers
    // may pass null.
    if (mode == RGN_COPY) {
        d->rgn = a->rgn;
        return TypeOf(d->rgn);
    }
    std::shared_ptr<Region> b = FindAs<Region>(src2);
    if (!b)
        return ERROR;
    switch (mode) {
    case RGN_AND:
        d->rgn = a->rgn & b->rgn;
        break;
    case RGN_OR:
        d->rgn = a->rgn | b->rgn;
        break;
    case RGN_XOR:
        d->rgn = a->rgn ^ b->rgn;
        break;
    case RGN_DIFF:
        // The order counts here: what remains is src1 without src2.
        d->rgn = a->rgn - b->rgn;
        break;
    default:
        // An unknown mode leaves dest as it was.
        SetLastError(ERROR_INVALID_PARAMETER);
        return ERROR;
    }
    return TypeOf(d->rgn);
}

BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom)
{
    std::shared_ptr<Region> r = FindAs<Region>(region);
    if (!r)
        return FALSE;
    // Replaces the contents in place, so the handle stays valid and other holders of the region
    // see the new shape.
    r->rgn = QRegion(NormRect(left, top, right, bottom));
    return TRUE;
}

int OffsetRgn(HRGN region, int dx, int dy)
{
    std::shared_ptr<Region> r = FindAs<Region>(region);
    if (!r)
        return ERROR;
    r->rgn.translate(dx, dy);
    return TypeOf(r->rgn);
}

namespace lw
{

// Gives Qt code a QRegion of its own, so later changes to the handle's region don't reach it.
BOOL RegionOfHandle(HRGN region, QRegion* out)
{
    std::shared_ptr<Region> r = FindAs<Region>(region);
    if (!r || !out)
        return FALSE;
    *out = r->rgn;
    return TRUE;
}

BOOL SetRegionOfHandle(HRGN region, const QRegion& area)
{
    std::shared_ptr<Region> r = FindAs<Region>(region);
    if (!r)
        return FALSE;
    // Stores a copy of the area under the existing handle; SetRegionOfHandle is the counterpart of
    // RegionOfHandle.
    r->rgn = area;
    return TRUE;
}

} // namespace lw

int GetRgnBox(HRGN region, LPRECT rect)
{
    std::shared_ptr<Region> r = FindAs<Region>(region);
    if (!r || !rect)
        return ERROR;
    // QRect::right() is the last column inside, so the box is built from left plus width to get
    // GDI's exclusive edge: columns 10 to 19 give right = 20.
    const QRect b = r->rgn.boundingRect();
    *rect = r->rgn.isEmpty() ? RECT{0, 0, 0, 0}
                             : RECT{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
    return TypeOf(r->rgn);
}

BOOL PtInRegion(HRGN region, int x, int y)
{
    std::shared_ptr<Region> r = FindAs<Region>(region);
    return r && r->rgn.contains(QPoint(x, y));
}

BOOL RectInRegion(HRGN region, const RECT* rect)
{
    std::shared_ptr<Region> r = FindAs<Region>(region);
    // NormRect lets the rectangle's corners come in any order and leaves out its right and bottom
    // edges, so merely touching there doesn't count.
    return r && rect && r->rgn.intersects(NormRect(rect->left, rect->top, rect->right, rect->bottom));
}

BOOL EqualRgn(HRGN a, HRGN b)
{
    std::shared_ptr<Region> ra = FindAs<Region>(a), rb = FindAs<Region>(b);
    // ERROR is 0, so an invalid handle looks the same as unequal regions to the caller.
    if (!ra || !rb)
        return static_cast<BOOL>(ERROR);
    return ra->rgn == rb->rgn;
}
