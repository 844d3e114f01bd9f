// Device contexts: creation, selection, state stack, attributes, mapping, clipping and window DCs.

#include "private.h"

#include <cmath>
#include <cstdlib>

namespace lw::gdi
{

// Holds the drawing state behind HDC handles and answers the calls that change or query it. NewDC
// fills a state with stock objects and registers the DC; later calls look it up by handle and work
// on dc->s, the part that SaveDC and RestoreDC copy as a whole. Mapping turns logical into device
// coordinates and back by way of RoundDiv, and clip regions are kept in device coordinates. A
// bitmap that is not stock records its owning DC, which selecting, restoring and deleting must
// keep in step. Window DCs come from callbacks that have to be installed beforehand.
LONG RoundDiv(int64_t num, int64_t den)
{
    if (den == 0)
        return 0;
    // The rounding below adds half the divisor, which works only for a positive one, so the sign
    // moves to the numerator.
    if (den < 0) {
        num = -num;
        den = -den;
    }
    // Halves round away from zero: 7/2 gives (7 + 1) / 2 = 4, and -7/2 gives -4. Plain division
    // would truncate to 3 and -3.
    const int64_t q = num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den);
    return static_cast<LONG>(q);
}

// The map mode itself is not consulted; it acts only through the extents that SetMapMode stores.
Mapping::Mapping(const DCState& s) : wo(s.windowOrg), vo(s.viewportOrg), we(s.windowExt), ve(s.viewportExt)
{
}

// Subtracts the window origin, scales by viewport over window extent, then adds the viewport
// origin. With window extent 254, viewport extent 96, window origin 0 and viewport origin 10, x =
// 127 becomes 10 + 127 * 96 / 254 = 58. The product is formed in 64 bits.
POINT Mapping::ToDevice(POINT p) const
{
    return POINT{vo.x + RoundDiv(static_cast<int64_t>(p.x - wo.x) * ve.cx, we.cx),
                 vo.y + RoundDiv(static_cast<int64_t>(p.y - wo.y) * ve.cy, we.cy)};
}

// The inverse of ToDevice with the extents swapped. Rounding means a round trip need not return
// the same point: at 96 over 254, logical 1 maps to device 0 and back to 0.
POINT Mapping::ToLogical(POINT p) const
{
    return POINT{wo.x + RoundDiv(static_cast<int64_t>(p.x - vo.x) * we.cx, ve.cx),
                 wo.y + RoundDiv(static_cast<int64_t>(p.y - vo.y) * we.cy, ve.cy)};
}

QRect Mapping::RectToDevice(int l, int t, int r, int b) const
{
    POINT a = ToDevice(POINT{l, t}), c = ToDevice(POINT{r, b});
    // A negative extent flips an axis, so the mapped corners may arrive in reverse order. The size
    // is their plain difference, which leaves the right and bottom edges outside the rectangle.
    const int x0 = std::min(a.x, c.x), x1 = std::max(a.x, c.x);
    const int y0 = std::min(a.y, c.y), y1 = std::max(a.y, c.y);
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

int Mapping::LengthX(int v) const
{
    if (v == 0)
        return 0;
    const int d = std::abs(RoundDiv(static_cast<int64_t>(v) * ve.cx, we.cx));
    // A nonzero length never vanishes: 1 unit at 96 over 254 rounds to 0 and is raised to 1. Zero
    // stays zero, and the sign is dropped.
    return d == 0 ? 1 : d;
}

uint32_t ColorOf(const DC& dc, COLORREF c)
{
    if ((c >> 24) == 1) {
        Palette* pal = dc.s.palette ? dc.s.palette.as<Palette>() : nullptr;
        if (pal) {
            // The size check and the read happen under one lock, so both see the same table.
            std::lock_guard<std::mutex> guard(pal->lock);
            const size_t i = c & 0xFFFF;
            if (i < pal->entries.size()) {
                const PALETTEENTRY& e = pal->entries[i];
                return (static_cast<uint32_t>(e.peRed) << 16) | (static_cast<uint32_t>(e.peGreen) << 8) |
                       e.peBlue;
            }
        }
        // With no palette, or an index past its end, the colour is black.
        return 0;
    }
    return Rgb(c & 0xFFFFFF);
}

namespace
{

QRegion Everything()
{
    // Stands for an absent clip. The origin plus the size gives 0x3FFFFFFF, so the region is
    // symmetric around zero and its far edges still fit in an int.
    return QRegion(-0x3FFFFFFF, -0x3FFFFFFF, 0x7FFFFFFE, 0x7FFFFFFE);
}

int RegionType(const QRegion& r)
{
    if (r.isEmpty())
        return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

Sel StockSel(int index)
{
    return Sel(StockObject(index));
}

void ClaimBitmap(const Sel& bmSel, DC* dc)
{
    if (!bmSel)
        return;
    Bitmap* bm = bmSel.as<Bitmap>();
    // Stock bitmaps are shared between memory DCs, so they never get an owner.
    if (!bm->stock)
        bm->owner.store(dc);
}

void ReleaseBitmap(const Sel& bmSel, DC* dc)
{
    if (!bmSel)
        return;
    Object* expected = dc;
    // Clears the owner only if it is this DC. A stock bitmap, or one held by another DC, is left
    // as it is.
    bmSel.as<Bitmap>()->owner.compare_exchange_strong(expected, nullptr);
}

struct Provider {
    std::mutex lock;
    lw::WindowDCProvider p{nullptr, nullptr, nullptr};
};

Provider& TheProvider()
{
    // A function-local static is built on first use, so it is ready even if another static
    // initialiser asks for it.
    static Provider provider;
    return provider;
}

} // namespace

std::shared_ptr<DC> NewDC(DCType type)
{
    auto dc = std::make_shared<DC>();
    dc->type = type;
    dc->s.pen = StockSel(BLACK_PEN);
    dc->s.brush = StockSel(WHITE_BRUSH);
    dc->s.font = StockSel(SYSTEM_FONT);
    dc->s.palette = StockSel(DEFAULT_PALETTE);
    // Only memory DCs start with a bitmap; for the other types the slot stays empty.
    if (type == DCType::Memory)
        dc->s.bitmap = Sel(Find(reinterpret_cast<void*>(StockBitmap()->handle)));
    // The creation functions keep just the handle, so this registration is what keeps the DC alive
    // and lets FindDC reach it.
    Insert(dc);
    return dc;
}

} // namespace lw::gdi

using namespace lw::gdi;

HDC CreateCompatibleDC(HDC hdc)
{
    // The reference DC is only checked for existence. The new DC starts with the stock bitmap
    // whatever hdc is, and null is accepted.
    if (hdc && !FindDC(hdc))
        return nullptr;
    return HandleOf<HDC>(*NewDC(DCType::Memory));
}

BOOL DeleteDC(HDC hdc)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    if (!dc)
        return FALSE;
    // The bitmap holds a raw pointer to this DC. Clearing it before removal avoids a dangling
    // owner and lets another DC select the bitmap.
    ReleaseBitmap(dc->s.bitmap, dc.get());
    Remove(hdc);
    return TRUE;
}

HDC CreateDCA(LPCSTR, LPCSTR, LPCSTR, const void*)
{
    NotImplemented("CreateDCA (DCs of drivers)");
    return nullptr;
}

HDC CreateICA(LPCSTR, LPCSTR, LPCSTR, const void*)
{
    NotImplemented("CreateICA (information contexts of drivers)");
    return nullptr;
}

int SaveDC(HDC hdc)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    if (!dc)
        return 0;
    dc->saved.push_back(dc->s);
    // The depth after the push is the level to hand to RestoreDC, so the first save returns 1 and
    // 0 is free to mean failure.
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int savedDC)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    if (!dc)
        return FALSE;
    const int count = static_cast<int>(dc->saved.size());
    // Negative values count back from the newest save: with three saved, -1 is level 3 and -3 is
    // level 1, while -4 gives 0 and is refused.
    const int level = savedDC < 0 ? count + 1 + savedDC : savedDC;
    if (savedDC == 0 || level < 1 || level > count) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Must come before the assignment, while dc->s still names the outgoing bitmap. The restored
    // bitmap is claimed once it is in place.
    ReleaseBitmap(dc->s.bitmap, dc.get());
    dc->s = dc->saved[static_cast<size_t>(level - 1)];
    // The restored level goes too, along with those above it: restoring level 2 of 3 leaves one
    // save.
    dc->saved.resize(static_cast<size_t>(level - 1));
    ClaimBitmap(dc->s.bitmap, dc.get());
    return TRUE;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    std::shared_ptr<Object> o = Find(object);
    if (!dc || !o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Serves pens, brushes and fonts, which need no owner and may sit in several DCs at once. The
    // old handle is read before the slot is overwritten.
    auto swap = [&](Sel& slot) -> HGDIOBJ {
        HGDIOBJ old = slot ? reinterpret_cast<HGDIOBJ>(slot.get()->handle) : nullptr;
        slot = Sel(o);
        return old;
    };
    switch (o->kind) {
    case Kind::Pen:
        return swap(dc->s.pen);
    case Kind::Brush:
        return swap(dc->s.brush);
    case Kind::Font:
        return swap(dc->s.font);
    case Kind::Region: {
        // A region is not held in a slot; it becomes the clip. The result is the region type as a
        // number, not a handle to select back later.
        int type = SelectClipRgn(hdc, static_cast<HRGN>(object));
        return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(type));
    }
    case Kind::Bitmap: {
        if (dc->type != DCType::Memory) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        auto* bm = static_cast<Bitmap*>(o.get());
        if (!bm->stock) {
            Object* expected = nullptr;
            // When the exchange fails, expected receives the present owner, so reselecting a
            // bitmap this DC already owns still passes. Claiming before the old bitmap is released
            // leaves the DC unchanged on refusal.
            if (!bm->owner.compare_exchange_strong(expected, dc.get()) && expected != dc.get()) {
                SetLastError(ERROR_INVALID_PARAMETER); // already selected into another DC
                return nullptr;
            }
        }
        Sel old = dc->s.bitmap;
        // Releasing when old and new are the same bitmap would clear the claim just made.
        if (old.get() != bm)
            ReleaseBitmap(old, dc.get());
        dc->s.bitmap = Sel(o);
        return old ? reinterpret_cast<HGDIOBJ>(old.get()->handle) : nullptr;
    }
    default:
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    if (!dc)
        return nullptr;
    const Sel* slot = nullptr;
    switch (type) {
    case OBJ_PEN:
    case OBJ_EXTPEN:
        slot = &dc->s.pen;
        break;
    case OBJ_BRUSH:
        slot = &dc->s.brush;
        break;
    case OBJ_FONT:
        slot = &dc->s.font;
        break;
    case OBJ_BITMAP:
        slot = &dc->s.bitmap;
        break;
    case OBJ_PAL:
        slot = &dc->s.palette;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // An empty slot yields null, as for the bitmap of a DC that NewDC did not create as a memory
    // DC.
    return *slot ? reinterpret_cast<HGDIOBJ>(slot->get()->handle) : nullptr;
}

int GetDeviceCaps(HDC hdc, int index)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    if (!dc)
        return 0;
    QSize size = dc->Size();
    // The width alone decides whether both reported values replace the DC's own size.
    if (dc->reportedWidth > 0)
        size = QSize(dc->reportedWidth, dc->reportedHeight);
    const int bpp = dc->BitsPerPixel();
    // Printers answer the indices that depend on the page here; others, such as BITSPIXEL, fall
    // through to the general switch below.
    if (dc->printer) {
        const lw::PrinterPage& page = dc->printer->page;
        switch (index) {
        case TECHNOLOGY:
            return DT_RASPRINTER;
        case HORZSIZE:
            // Dots over dots per inch gives inches, times 25.4 gives millimetres: 4800 dots at 600
            // dpi are 8 inches, reported as 203.
            return static_cast<int>(std::lround(page.printable.width() * 25.4 / page.dpiX));
        case VERTSIZE:
            return static_cast<int>(std::lround(page.printable.height() * 25.4 / page.dpiY));
        case HORZRES:
        case DESKTOPHORZRES:
            return page.printable.width();
        case VERTRES:
        case DESKTOPVERTRES:
            return page.printable.height();
        case PHYSICALWIDTH:
            return page.paper.width();
        case PHYSICALHEIGHT:
            return page.paper.height();
        case PHYSICALOFFSETX:
            return page.printable.left();
        case PHYSICALOFFSETY:
            return page.printable.top();
        case LOGPIXELSX:
            return page.dpiX;
        case LOGPIXELSY:
            return page.dpiY;
        // The relative width, height and diagonal of a device pixel.
        case ASPECTX:
            // A pixel gets narrower as the horizontal resolution rises, so the resolutions are
            // swapped: at 600 by 300 dpi the pair is 300 and 600, a pixel half as wide as it is
            // tall.
            return page.dpiY;
        case ASPECTY:
            return page.dpiX;
        case ASPECTXY:
            return static_cast<int>(std::lround(std::hypot(page.dpiX, page.dpiY)));
        case RASTERCAPS:
            return RC_BITBLT | RC_BITMAP64 | RC_GDI20_OUTPUT | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT |
                   RC_STRETCHDIB;
        case VREFRESH:
            return 0;
        default:
            break;
        }
    }
    switch (index) {
    case DRIVERVERSION:
        return 0x4000;
    case TECHNOLOGY:
        return DT_RASDISPLAY;
    case HORZSIZE:
        // Assumes 96 dots per inch, in line with LOGPIXELSX below: 1920 pixels give 508 mm.
        return static_cast<int>(std::lround(size.width() * 25.4 / 96.0));
    case VERTSIZE:
        return static_cast<int>(std::lround(size.height() * 25.4 / 96.0));
    case HORZRES:
    case DESKTOPHORZRES:
    case PHYSICALWIDTH:
        return size.width();
    case VERTRES:
    case DESKTOPVERTRES:
    case PHYSICALHEIGHT:
        return size.height();
    case BITSPIXEL:
        return bpp;
    case PLANES:
        return 1;
    case NUMBRUSHES:
    case NUMPENS:
        return -1;
    case NUMFONTS:
        return 0;
    case NUMCOLORS:
        // Palette depths give a real count, 256 for 8 bits; deeper formats report -1.
        return bpp <= 8 ? (1 << bpp) : -1;
    case CURVECAPS:
        return 0xFF;
    case LINECAPS:
        return 0xFE;
    case POLYGONALCAPS:
        return 0xFF;
    case TEXTCAPS:
        return 0x7807;
    case CLIPCAPS:
        return 1;
    case RASTERCAPS:
        return RC_BITBLT | RC_BITMAP64 | RC_GDI20_OUTPUT | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT |
               RC_STRETCHDIB | (bpp <= 8 ? RC_PALETTE : 0);
    case ASPECTX:
    case ASPECTY:
        return 36;
    case ASPECTXY:
        // The diagonal of the 36 by 36 pixel above: the square root of 2592 is about 50.9.
        return 51;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return 96;
    case SIZEPALETTE:
        return bpp <= 8 ? (1 << bpp) : 0;
    case NUMRESERVED:
        return bpp <= 8 ? 20 : 0;
    case COLORRES:
        return bpp <= 8 ? 18 : 24;
    case PHYSICALOFFSETX:
    case PHYSICALOFFSETY:
    case SCALINGFACTORX:
    case SCALINGFACTORY:
        return 0;
    case VREFRESH:
        return 60;
    case BLTALIGNMENT:
        return 0;
    case SHADEBLENDCAPS:
        return SB_CONST_ALPHA | SB_PIXEL_ALPHA;
    default:
        return 0;
    }
}

// --- Attributes ------------------------------------------------------------------------------

#define QZ_DC_OR(fail)                                                                                       \
    std::shared_ptr<DC> dc = FindDC(hdc);                                                                    \
    if (!dc)                                                                                                 \
        return fail;

COLORREF SetBkColor(HDC hdc, COLORREF color)
{
    // The macro declares dc and leaves the function with the given value when the handle finds no
    // DC. The setters below share a pattern: keep the old value, store the new one, return the
    // old.
    QZ_DC_OR(CLR_INVALID)
    COLORREF old = dc->s.bkColor;
    dc->s.bkColor = color;
    return old;
}

COLORREF GetBkColor(HDC hdc)
{
    QZ_DC_OR(CLR_INVALID)
    return dc->s.bkColor;
}

int SetBkMode(HDC hdc, int mode)
{
    QZ_DC_OR(0)
    if (mode != TRANSPARENT && mode != OPAQUE) {
        // A bad mode is refused before anything is stored. Zero can signal failure because both
        // valid modes are nonzero.
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int old = dc->s.bkMode;
    dc->s.bkMode = mode;
    return old;
}

int GetBkMode(HDC hdc)
{
    QZ_DC_OR(0)
    return dc->s.bkMode;
}

COLORREF SetTextColor(HDC hdc, COLORREF color)
{
    QZ_DC_OR(CLR_INVALID)
    COLORREF old = dc->s.textColor;
    dc->s.textColor = color;
    return old;
}

COLORREF GetTextColor(HDC hdc)
{
    QZ_DC_OR(CLR_INVALID)
    return dc->s.textColor;
}

UINT SetTextAlign(HDC hdc, UINT align)
{
    QZ_DC_OR(static_cast<UINT>(GDI_ERROR))
    UINT old = dc->s.textAlign;
    // Bits outside the mask are dropped without an error, so the stored value can differ from the
    // one passed in.
    dc->s.textAlign = align & TA_MASK;
    return old;
}

UINT GetTextAlign(HDC hdc)
{
    QZ_DC_OR(static_cast<UINT>(GDI_ERROR))
    return dc->s.textAlign;
}

// The raster operations form one unbroken range from R2_BLACK (1) to R2_WHITE (16), so two
// comparisons cover them and 0 remains free for failure.
int SetROP2(HDC hdc, int rop2)
{
    QZ_DC_OR(0)
    if (rop2 < R2_BLACK || rop2 > R2_WHITE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int old = dc->s.rop2;
    dc->s.rop2 = rop2;
    return old;
}

int GetROP2(HDC hdc)
{
    QZ_DC_OR(0)
    return dc->s.rop2;
}

int SetStretchBltMode(HDC hdc, int mode)
{
    QZ_DC_OR(0)
    if (mode < BLACKONWHITE || mode > HALFTONE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int old = dc->s.stretchMode;
    dc->s.stretchMode = mode;
    return old;
}

int GetStretchBltMode(HDC hdc)
{
    QZ_DC_OR(0)
    return dc->s.stretchMode;
}

int SetPolyFillMode(HDC hdc, int mode)
{
    QZ_DC_OR(0)
    if (mode != ALTERNATE && mode != WINDING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int old = dc->s.polyFillMode;
    dc->s.polyFillMode = mode;
    return old;
}

int GetPolyFillMode(HDC hdc)
{
    QZ_DC_OR(0)
    return dc->s.polyFillMode;
}

int SetTextCharacterExtra(HDC hdc, int extra)
{
    // Zero and small negative spacings are valid, so failure needs a value far outside normal use.
    QZ_DC_OR(static_cast<int>(0x80000000))
    int old = dc->s.charExtra;
    dc->s.charExtra = extra;
    return old;
}

int GetTextCharacterExtra(HDC hdc)
{
    QZ_DC_OR(static_cast<int>(0x80000000))
    return dc->s.charExtra;
}

BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT previous)
{
    QZ_DC_OR(FALSE)
    if (previous)
        *previous = dc->s.brushOrg;
    // Stored as given, without going through the mapping.
    dc->s.brushOrg = POINT{x, y};
    return TRUE;
}

BOOL GetBrushOrgEx(HDC hdc, LPPOINT point)
{
    QZ_DC_OR(FALSE)
    if (point)
        *point = dc->s.brushOrg;
    return TRUE;
}

COLORREF SetDCBrushColor(HDC hdc, COLORREF color)
{
    QZ_DC_OR(CLR_INVALID)
    COLORREF old = dc->s.dcBrushColor;
    // Only the colour is recorded; the brush selected in the DC stays the same.
    dc->s.dcBrushColor = color;
    return old;
}

COLORREF SetDCPenColor(HDC hdc, COLORREF color)
{
    QZ_DC_OR(CLR_INVALID)
    COLORREF old = dc->s.dcPenColor;
    dc->s.dcPenColor = color;
    return old;
}

COLORREF GetDCBrushColor(HDC hdc)
{
    QZ_DC_OR(CLR_INVALID)
    return dc->s.dcBrushColor;
}

COLORREF GetDCPenColor(HDC hdc)
{
    QZ_DC_OR(CLR_INVALID)
    return dc->s.dcPenColor;
}

// --- Mapping ---------------------------------------------------------------------------------

namespace
{

// Makes both axes scale equally by shrinking the viewport extent of the axis with the larger
// scale. Window 100 by 100 with viewport 200 by 100 has scales 2 and 1, so the viewport becomes
// 100 by 100. The window extent is never altered and must be nonzero, as it is the divisor.
void FixIsotropic(DCState& s)
{
    if (s.mapMode != MM_ISOTROPIC)
        return;
    const double xs = std::fabs(static_cast<double>(s.viewportExt.cx) / s.windowExt.cx);
    const double ys = std::fabs(static_cast<double>(s.viewportExt.cy) / s.windowExt.cy);
    if (xs > ys) {
        const LONG v = static_cast<LONG>(std::lround(std::abs(s.windowExt.cx) * ys));
        // The sign carries the direction of the axis, so only the magnitude changes.
        s.viewportExt.cx = s.viewportExt.cx < 0 ? -v : v;
    } else if (ys > xs) {
        const LONG v = static_cast<LONG>(std::lround(std::abs(s.windowExt.cy) * xs));
        s.viewportExt.cy = s.viewportExt.cy < 0 ? -v : v;
    }
    // Rounding can bring a small extent to 0, and ToLogical divides by it; 1 is the smallest
    // usable value.
    if (s.viewportExt.cx == 0)
        s.viewportExt.cx = 1;
    if (s.viewportExt.cy == 0)
        s.viewportExt.cy = 1;
}

bool ScalableMode(const DCState& s)
{
    return s.mapMode == MM_ISOTROPIC || s.mapMode == MM_ANISOTROPIC;
}

} // namespace

int SetMapMode(HDC hdc, int mode)
{
    QZ_DC_OR(0)
    if (mode < MM_TEXT || mode > MM_ANISOTROPIC) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    DCState& s = dc->s;
    const int old = s.mapMode;
    s.mapMode = mode;
    // Pairs the logical units in one inch with the device dots in one inch, so 254 units of
    // MM_LOMETRIC cover 96 dots at 96 dpi. The negative height makes y grow upwards. The origins
    // keep their values.
    auto fixed = [&](LONG units) {
        s.windowExt = SIZE{units, units};
        s.viewportExt = SIZE{DotsPerInchX(*dc), -DotsPerInchY(*dc)};
    };
    switch (mode) {
    case MM_TEXT:
        s.windowExt = SIZE{1, 1};
        s.viewportExt = SIZE{1, 1};
        break;
    case MM_LOMETRIC:
        fixed(254);
        break;
    case MM_HIMETRIC:
        fixed(2540);
        break;
    case MM_LOENGLISH:
        fixed(100);
        break;
    case MM_HIENGLISH:
        fixed(1000);
        break;
    case MM_TWIPS:
        fixed(1440);
        break;
    case MM_ISOTROPIC:
        // The extents left by the previous mode remain the starting point and are evened out at
        // once. MM_ANISOTROPIC keeps them untouched through the default case.
        FixIsotropic(s);
        break;
    default:
        break;
    }
    return old;
}

int GetMapMode(HDC hdc)
{
    QZ_DC_OR(0)
    return dc->s.mapMode;
}

namespace
{

// The window and the viewport keep an origin and an extent each; one body serves both.
BOOL SetOrigin(HDC hdc, POINT DCState::*origin, int x, int y, LPPOINT previous)
{
    QZ_DC_OR(FALSE)
    if (previous)
        *previous = dc->s.*origin;
    // Origins may be set in every map mode, unlike the extents in SetExtent.
    dc->s.*origin = POINT{x, y};
    return TRUE;
}

BOOL GetOrigin(HDC hdc, POINT DCState::*origin, LPPOINT point)
{
    QZ_DC_OR(FALSE)
    if (point)
        *point = dc->s.*origin;
    return TRUE;
}

BOOL OffsetOrigin(HDC hdc, POINT DCState::*origin, int dx, int dy, LPPOINT previous)
{
    QZ_DC_OR(FALSE)
    if (previous)
        *previous = dc->s.*origin;
    (dc->s.*origin).x += dx;
    (dc->s.*origin).y += dy;
    return TRUE;
}

BOOL SetExtent(HDC hdc, SIZE DCState::*extent, int x, int y, LPSIZE previous)
{
    QZ_DC_OR(FALSE)
    if (previous)
        *previous = dc->s.*extent;
    // The fixed modes own their extents. The request is ignored but still succeeds, and previous
    // has been filled by then.
    if (!ScalableMode(dc->s))
        return TRUE;
    // Extents serve as divisors in Mapping, so a zero is refused.
    if (x == 0 || y == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    dc->s.*extent = SIZE{x, y};
    // Runs after either extent changes, so in MM_ISOTROPIC the window extent should be set first.
    // From a 1 by 1 window, setting the viewport to 200 by 100 shrinks it to 100 by 100, and a
    // window of 200 by 100 set afterwards leaves 100 by 50. The other order keeps 200 by 100.
    FixIsotropic(dc->s);
    return TRUE;
}

BOOL GetExtent(HDC hdc, SIZE DCState::*extent, LPSIZE size)
{
    QZ_DC_OR(FALSE)
    if (size)
        *size = dc->s.*extent;
    return TRUE;
}

BOOL ScaleExtent(HDC hdc, SIZE DCState::*extent, int xNum, int xDenom, int yNum, int yDenom, LPSIZE previous)
{
    QZ_DC_OR(FALSE)
    if (previous)
        *previous = dc->s.*extent;
    if (!ScalableMode(dc->s))
        return TRUE;
    if (xDenom == 0 || yDenom == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const SIZE old = dc->s.*extent;
    // Multiplying in 64 bits before dividing keeps the fraction's effect: 100 * 3 / 2 is 150,
    // while 3 / 2 taken first would be 1. The result truncates toward zero.
    SIZE e{static_cast<LONG>(static_cast<int64_t>(old.cx) * xNum / xDenom),
           static_cast<LONG>(static_cast<int64_t>(old.cy) * yNum / yDenom)};
    // A small extent can truncate to 0, as 1 * 1 / 2 does. The old extent then stays in force.
    if (e.cx == 0 || e.cy == 0)
        return FALSE;
    dc->s.*extent = e;
    FixIsotropic(dc->s);
    return TRUE;
}

} // namespace

BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT previous)
{
    return SetOrigin(hdc, &DCState::windowOrg, x, y, previous);
}

BOOL GetWindowOrgEx(HDC hdc, LPPOINT point)
{
    return GetOrigin(hdc, &DCState::windowOrg, point);
}

BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, LPPOINT previous)
{
    return OffsetOrigin(hdc, &DCState::windowOrg, dx, dy, previous);
}

BOOL SetWindowExtEx(HDC hdc, int x, int y, LPSIZE previous)
{
    return SetExtent(hdc, &DCState::windowExt, x, y, previous);
}

BOOL GetWindowExtEx(HDC hdc, LPSIZE size)
{
    return GetExtent(hdc, &DCState::windowExt, size);
}

BOOL ScaleWindowExtEx(HDC hdc, int xNum, int xDenom, int yNum, int yDenom, LPSIZE previous)
{
    return ScaleExtent(hdc, &DCState::windowExt, xNum, xDenom, yNum, yDenom, previous);
}

BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT previous)
{
    return SetOrigin(hdc, &DCState::viewportOrg, x, y, previous);
}

BOOL GetViewportOrgEx(HDC hdc, LPPOINT point)
{
    return GetOrigin(hdc, &DCState::viewportOrg, point);
}

BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT previous)
{
    return OffsetOrigin(hdc, &DCState::viewportOrg, dx, dy, previous);
}

BOOL SetViewportExtEx(HDC hdc, int x, int y, LPSIZE previous)
{
    return SetExtent(hdc, &DCState::viewportExt, x, y, previous);
}

BOOL GetViewportExtEx(HDC hdc, LPSIZE size)
{
    return GetExtent(hdc, &DCState::viewportExt, size);
}

BOOL ScaleViewportExtEx(HDC hdc, int xNum, int xDenom, int yNum, int yDenom, LPSIZE previous)
{
    return ScaleExtent(hdc, &DCState::viewportExt, xNum, xDenom, yNum, yDenom, previous);
}

BOOL DPtoLP(HDC hdc, LPPOINT points, int count)
{
    QZ_DC_OR(FALSE)
    if (!points || count < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // One mapping serves the whole array, which is converted in place. A count of 0 succeeds
    // without touching it.
    const Mapping m(dc->s);
    for (int i = 0; i < count; ++i)
        points[i] = m.ToLogical(points[i]);
    return TRUE;
}

BOOL LPtoDP(HDC hdc, LPPOINT points, int count)
{
    QZ_DC_OR(FALSE)
    if (!points || count < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const Mapping m(dc->s);
    for (int i = 0; i < count; ++i)
        points[i] = m.ToDevice(points[i]);
    return TRUE;
}

// --- Clipping --------------------------------------------------------------------------------

int ExtSelectClipRgn(HDC hdc, HRGN region, int mode)
{
    QZ_DC_OR(ERROR)
    std::shared_ptr<Region> rgn;
    // A null region is accepted only with RGN_COPY, where it removes the clip; the combining modes
    // need an operand.
    if (region) {
        rgn = FindAs<Region>(region);
        if (!rgn)
            return ERROR;
    } else if (mode != RGN_COPY) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return ERROR;
    }
    DCState& s = dc->s;
    if (mode == RGN_COPY) {
        // No clip and an empty clip are different states: the first hides nothing, the second
        // everything.
        s.hasClip = rgn != nullptr;
        // The region is taken as device coordinates, with no mapping applied, unlike the
        // rectangles of IntersectClipRect.
        s.clip = rgn ? rgn->rgn : QRegion();
    } else {
        // With no clip set, combining starts from the DC's full surface, so RGN_DIFF has a finite
        // area to cut from.
        const QRegion current = s.hasClip ? s.clip : QRegion(QRect(QPoint(0, 0), dc->Size()));
        switch (mode) {
        case RGN_AND:
            s.clip = current & rgn->rgn;
            break;
        case RGN_OR:
            s.clip = current | rgn->rgn;
            break;
        case RGN_XOR:
            s.clip = current ^ rgn->rgn;
            break;
        case RGN_DIFF:
            s.clip = current - rgn->rgn;
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return ERROR;
        }
        s.hasClip = true;
    }
    // The type describes what VisibleRegion yields for the DC, not merely the clip just stored.
    return RegionType(VisibleRegion(*dc));
}

int SelectClipRgn(HDC hdc, HRGN region)
{
    return ExtSelectClipRgn(hdc, region, RGN_COPY);
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    QZ_DC_OR(ERROR)
    const QRect r = Mapping(dc->s).RectToDevice(left, top, right, bottom);
    // Everything() takes the place of a missing clip, so the first call leaves exactly the given
    // rectangle.
    dc->s.clip = (dc->s.hasClip ? dc->s.clip : Everything()) & QRegion(r);
    dc->s.hasClip = true;
    return RegionType(VisibleRegion(*dc));
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    QZ_DC_OR(ERROR)
    const QRect r = Mapping(dc->s).RectToDevice(left, top, right, bottom);
    // With no earlier clip the rectangle is cut out of Everything(), and the clip becomes all
    // space with a hole in it.
    dc->s.clip = (dc->s.hasClip ? dc->s.clip : Everything()) - QRegion(r);
    dc->s.hasClip = true;
    return RegionType(VisibleRegion(*dc));
}

int OffsetClipRgn(HDC hdc, int dx, int dy)
{
    QZ_DC_OR(ERROR)
    if (dc->s.hasClip) {
        const Mapping m(dc->s);
        // An offset is a distance, so only the extents scale it and the origins play no part: 254
        // units at 96 over 254 move the clip by 96 pixels.
        const int ddx = RoundDiv(static_cast<int64_t>(dx) * m.ve.cx, m.we.cx);
        const int ddy = RoundDiv(static_cast<int64_t>(dy) * m.ve.cy, m.we.cy);
        dc->s.clip.translate(ddx, ddy);
    }
    return RegionType(VisibleRegion(*dc));
}

int GetClipBox(HDC hdc, LPRECT rect)
{
    QZ_DC_OR(ERROR)
    QRegion vis = VisibleRegion(*dc);
    // A painter DC's box is limited to its surface, which keeps near-limit coordinates, as from
    // Everything(), out of the conversion below.
    if (dc->type == DCType::Painter)
        vis &= QRegion(QRect(QPoint(0, 0), dc->Size()));
    const QRect b = vis.boundingRect();
    if (rect) {
        const Mapping m(dc->s);
        POINT a = m.ToLogical(POINT{b.left(), b.top()});
        // QRect::right() is one less than left plus width. Adding the size gives the exclusive
        // edge a RECT expects: 100, not 99, for a box of width 100 at 0.
        POINT c = m.ToLogical(POINT{b.left() + b.width(), b.top() + b.height()});
        // The conversion may flip an axis, so the edges are put back in order.
        rect->left = std::min(a.x, c.x);
        rect->right = std::max(a.x, c.x);
        rect->top = std::min(a.y, c.y);
        rect->bottom = std::max(a.y, c.y);
        // An empty region would otherwise come out as a converted point that depends on the
        // origins.
        if (vis.isEmpty())
            *rect = RECT{0, 0, 0, 0};
    }
    return RegionType(vis);
}

int GetClipRgn(HDC hdc, HRGN region)
{
    QZ_DC_OR(-1)
    std::shared_ptr<Region> rgn = FindAs<Region>(region);
    if (!rgn)
        return -1;
    // Zero means that no clip is set, and the caller's region keeps its old content. On success it
    // receives the clip in device coordinates.
    if (!dc->s.hasClip)
        return 0;
    rgn->rgn = dc->s.clip;
    return 1;
}

BOOL PtVisible(HDC hdc, int x, int y)
{
    QZ_DC_OR(FALSE)
    const POINT p = Mapping(dc->s).ToDevice(POINT{x, y});
    return VisibleRegion(*dc).contains(QPoint(p.x, p.y));
}

BOOL RectVisible(HDC hdc, const RECT* rect)
{
    QZ_DC_OR(FALSE)
    if (!rect)
        return FALSE;
    const QRect r = Mapping(dc->s).RectToDevice(rect->left, rect->top, rect->right, rect->bottom);
    // Any overlap counts as visible; the rectangle need not lie wholly inside the region.
    return VisibleRegion(*dc).intersects(r);
}

// --- Window DCs ------------------------------------------------------------------------------

void lw::SetWindowDCProvider(const WindowDCProvider* provider)
{
    Provider& p = TheProvider();
    std::lock_guard<std::mutex> guard(p.lock);
    // The struct is copied, so the caller's instance may go away, but whatever context points to
    // must stay valid while installed. Null clears the callbacks.
    p.p = provider ? *provider : WindowDCProvider{nullptr, nullptr, nullptr, nullptr};
}

namespace
{

constexpr const char* kProviderHook = "WindowDCProvider";

// Returns a copy so that callbacks run after the lock is released. A callback that asked for the
// provider under the lock would lock the same std::mutex twice.
lw::WindowDCProvider CurrentProvider()
{
    Provider& p = TheProvider();
    std::lock_guard<std::mutex> guard(p.lock);
    return p.p;
}

// The window layer installs it with its first window.
const lw::ExpectedHook g_expectProvider(kProviderHook, [] {
    const lw::WindowDCProvider p = CurrentProvider();
    // visibleRegion is not required here; GetRandomRgn checks for it on its own.
    return p.getDC && p.releaseDC;
});

// The provider when it has the function asked for; else reported, with ERROR_CALL_NOT_IMPLEMENTED.
bool ProviderWith(lw::WindowDCProvider& p, bool release)
{
    // The caller invokes the function from this same copy, so replacing the provider meanwhile
    // cannot invalidate the check.
    p = CurrentProvider();
    if (release ? p.releaseDC != nullptr : p.getDC != nullptr)
        return true;
    lw::ReportMissingHook(release ? "WindowDCProvider::releaseDC" : "WindowDCProvider::getDC");
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return false;
}

} // namespace

HDC GetDC(HWND window)
{
    lw::WindowDCProvider p;
    // The FALSE here and the TRUE in GetWindowDC are all that tells the provider which of the two
    // was called.
    return ProviderWith(p, false) ? p.getDC(window, FALSE, p.context) : nullptr;
}

HDC GetWindowDC(HWND window)
{
    lw::WindowDCProvider p;
    return ProviderWith(p, false) ? p.getDC(window, TRUE, p.context) : nullptr;
}

int ReleaseDC(HWND window, HDC hdc)
{
    lw::WindowDCProvider p;
    // A missing callback gives 0; otherwise the provider's own result is passed on.
    return ProviderWith(p, true) ? p.releaseDC(window, hdc, p.context) : 0;
}

HWND WindowFromDC(HDC hdc)
{
    QZ_DC_OR(nullptr)
    return dc->window;
}

int GetRandomRgn(HDC hdc, HRGN region, INT which)
{
    QZ_DC_OR(-1)
    if (which != SYSRGN || !FindAs<Region>(region)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // A DC without a window has no system region to give: the result is 0 and the caller's region
    // is left alone.
    if (!dc->window)
        return 0;
    const lw::WindowDCProvider p = CurrentProvider();
    if (!p.visibleRegion) {
        lw::ReportMissingHook("WindowDCProvider::visibleRegion");
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return -1;
    }
    // The provider's answer is folded into 1 or -1, since 0 already means that there is no window.
    return p.visibleRegion(dc->window, region, p.context) ? 1 : -1;
}
