#pragma once
// Inside the drawing layer: the handle table, the objects behind the handles, DCs with their state,
// pixel access to surfaces and the one path by which drawing reaches a surface.

#include "gdi/gdi.h"
#include "gdi/qt_bridge.h"
#include "win32/debug.h"
#include "win32/error.h"
#include "win32/hooks.h"

#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QRegion>
#include <QtGui/QTransform>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace lw::gdi
{

// Traces "<what> is not available" and sets ERROR_CALL_NOT_IMPLEMENTED.
void NotImplemented(const char* what);
// Sets the last error; returns 0 / null of the caller's type through the templates below.
inline void SetError(DWORD code)
{
    SetLastError(code);
}

enum class Kind : uint8_t { DC = 1, Pen, Brush, Font, Bitmap, Region, Palette, Icon };

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const Kind kind;
    uintptr_t handle = 0;
    bool stock = false;
    int selections = 0;         // DC slots (current and saved) holding it; guarded by the table lock
    bool deletePending = false; // DeleteObject came while it was selected
};

// The handle table.
uintptr_t Insert(std::shared_ptr<Object> object, bool stock = false);
std::shared_ptr<Object> Find(const void* handle);
// The object when the handle is live and of the kind; else null with ERROR_INVALID_HANDLE.
template <class T> std::shared_ptr<T> FindAs(const void* handle)
{
    std::shared_ptr<Object> o = Find(handle);
    if (!o || o->kind != T::kKind) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return std::static_pointer_cast<T>(o);
}
// Takes the object out of the table (the last holder deletes it); false when not live.
bool Remove(const void* handle);
template <class H> H HandleOf(const Object& o)
{
    return reinterpret_cast<H>(o.handle);
}
// Called (outside the table lock) whenever a handle leaves the table.
using HandleGoneHook = void (*)(uintptr_t handle);
void SetHandleGoneHook(HandleGoneHook hook);

// An object held by a DC slot; counts as a selection while it lives.
class Sel
{
  public:
    Sel() = default;
    explicit Sel(std::shared_ptr<Object> o);
    Sel(const Sel& other);
    Sel& operator=(const Sel& other);
    ~Sel();
    Object* get() const { return m_object.get(); }
    template <class T> T* as() const { return static_cast<T*>(m_object.get()); }
    const std::shared_ptr<Object>& ptr() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

  private:
    void Drop();
    std::shared_ptr<Object> m_object;
};

struct Pen : Object {
    static constexpr Kind kKind = Kind::Pen;
    Pen() : Object(kKind) {}
    UINT style = PS_SOLID; // full style word (type, caps, joins, style)
    int width = 0;
    COLORREF color = 0;
    bool extended = false;
    bool dcPen = false; // the stock DC_PEN: colour from the DC
    UINT brushStyle = BS_SOLID;
    ULONG_PTR hatch = 0;
    std::vector<DWORD> userStyle;
    UINT Style() const { return style & PS_STYLE_MASK; }
};

struct Brush : Object {
    static constexpr Kind kKind = Kind::Brush;
    Brush() : Object(kKind) {}
    UINT style = BS_SOLID;
    COLORREF color = 0;
    ULONG_PTR hatch = 0;
    bool dcBrush = false;
    // Pattern brushes: the pattern's colours, top row first; mono patterns take the DC's colours.
    int patWidth = 0, patHeight = 0;
    std::vector<uint32_t> pattern; // 0x00RRGGBB
    bool monoPattern = false;      // pattern holds 0 (text colour) or 1 (background colour)
};

struct Font : Object {
    static constexpr Kind kKind = Kind::Font;
    Font() : Object(kKind) {}
    LOGFONTA lf{};
};

struct Bitmap : Object {
    static constexpr Kind kKind = Kind::Bitmap;
    Bitmap() : Object(kKind) {}
    int width = 1, height = 1, bpp = 1;
    bool topDown = true;
    bool dibSection = false;
    bool monoDDB = false; // a device-dependent monochrome bitmap
    ptrdiff_t stride = 4;
    std::unique_ptr<uint8_t[]> storage;
    uint8_t* bits = nullptr;
    std::vector<RGBQUAD> colors; // 1 to 8 bits
    DWORD masks[3] = {0, 0, 0};  // 16 and 32 bits
    DWORD compression = BI_RGB;
    BITMAPINFOHEADER header{}; // DIB sections: as made
    SIZE dimension{0, 0};
    std::atomic<Object*> owner{nullptr}; // the DC whose current state holds it
    size_t Bytes() const { return static_cast<size_t>(stride) * static_cast<size_t>(height); }
};

struct Region : Object {
    static constexpr Kind kKind = Kind::Region;
    Region() : Object(kKind) {}
    QRegion rgn;
};

struct Palette : Object {
    static constexpr Kind kKind = Kind::Palette;
    Palette() : Object(kKind) {}
    std::mutex lock;
    std::vector<PALETTEENTRY> entries;
};

struct Icon : Object {
    static constexpr Kind kKind = Kind::Icon;
    Icon() : Object(kKind) {}
    bool isIcon = true;
    POINT hotspot{0, 0};
    int width = 0, height = 0;
    bool hasAlpha = false;
    bool mono = false;         // made from a monochrome AND/XOR pair
    QImage color;              // Format_ARGB32 (alpha only when hasAlpha), width by height
    std::vector<uint8_t> mask; // 1 = transparent (AND), width * height
};

// What SaveDC keeps.
struct DCState {
    Sel pen, brush, font, bitmap, palette;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    COLORREF dcBrushColor = RGB(255, 255, 255);
    COLORREF dcPenColor = RGB(0, 0, 0);
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    int stretchMode = BLACKONWHITE;
    int polyFillMode = ALTERNATE;
    int mapMode = MM_TEXT;
    UINT textAlign = TA_LEFT | TA_TOP | TA_NOUPDATECP;
    int charExtra = 0;
    POINT windowOrg{0, 0}, viewportOrg{0, 0};
    SIZE windowExt{1, 1}, viewportExt{1, 1};
    POINT pos{0, 0};
    POINT brushOrg{0, 0};
    bool hasClip = false;
    QRegion clip; // device coordinates
};

enum class DCType { Memory, Image, Painter, Device };

// A printer DC's document: an image DC on the page's picture, and the sink that takes the pages.
struct PrintJob {
    enum class State { Idle, Document, Page };
    lw::PrinterPage page;
    std::shared_ptr<lw::PageSink> sink;
    QImage picture;
    State state = State::Idle;
    ABORTPROC abortProc = nullptr;
    // A document still open is aborted.
    ~PrintJob();
};

// Pixel access to a surface in memory.
struct PixelBuffer {
    uint8_t* bits = nullptr;
    int width = 0, height = 0;
    ptrdiff_t stride = 0;
    int bpp = 32;
    bool topDown = true;
    bool is565 = false;
    const RGBQUAD* colors = nullptr;
    int numColors = 0;
    bool monoDDB = false;
    bool opaqueAlpha = false; // pixels written get alpha 255 (window images)
    uint8_t* Row(int y) const { return bits + (topDown ? y : height - 1 - y) * stride; }
};

// Colour to the nearest entry of a colour table, remembered per colour.
class ColorMatcher
{
  public:
    ColorMatcher(const RGBQUAD* colors, int count) : m_colors(colors), m_count(count) {}
    int Index(uint32_t rgb);

  private:
    const RGBQUAD* m_colors;
    int m_count;
    std::unordered_map<uint32_t, int> m_cache;
};

// Rows as 0xAARRGGBB (AA is the fourth byte of 32-bit pixels, 0 for other depths).
void ReadRow(const PixelBuffer& pb, int y, int x0, int n, uint32_t* out);
// Writes the pixels whose mask byte is set (all for a null mask).
void WriteRow(const PixelBuffer& pb, int y, int x0, int n, const uint32_t* in, const uint8_t* mask,
              ColorMatcher* matcher);
bool PixelsOfBitmap(const Bitmap& bm, PixelBuffer& pb);
bool PixelsOfImage(QImage& image, PixelBuffer& pb);

struct DC : Object {
    static constexpr Kind kKind = Kind::DC;
    DC() : Object(kKind) {}
    ~DC() override;
    DCType type = DCType::Memory;
    DCState s;
    std::vector<DCState> saved;
    QImage* image = nullptr;
    QPainter* painter = nullptr;
    QPaintDevice* device = nullptr;
    QTransform baseTransform;
    QRegion baseClip;
    bool hasBaseClip = false;
    QRegion systemClip;
    bool hasSystemClip = false;
    int reportedWidth = -1, reportedHeight = -1;
    HWND window = nullptr;
    std::shared_ptr<PrintJob> printer; // printer DCs only

    // The surface's pixels (memory DCs and image DCs, and painters on images).
    bool Pixels(PixelBuffer& pb);
    QSize Size();
    int BitsPerPixel();
    Bitmap* SelectedBitmap() const { return s.bitmap ? s.bitmap.as<Bitmap>() : nullptr; }
};

std::shared_ptr<DC> FindDC(HDC hdc);
// Dots per inch of the DC's device: a printer's resolution, else 96.
int DotsPerInchX(const DC& dc);
int DotsPerInchY(const DC& dc);
// A new DC in the table with the default objects (and, for memory DCs, the 1 by 1 bitmap).
std::shared_ptr<DC> NewDC(DCType type);

// Colours.
uint32_t ColorOf(const DC& dc, COLORREF c); // 0x00RRGGBB, palette indexes resolved
inline uint32_t Rgb(COLORREF c)
{
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline COLORREF ColorRef(uint32_t rgb)
{
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}
uint32_t SysRgb(int index);
// The colour a surface would store for rgb (nearest table entry on indexed surfaces).
uint32_t SurfaceColor(DC& dc, uint32_t rgb);

// Mapping.
struct Mapping {
    POINT wo, vo;
    SIZE we, ve;
    explicit Mapping(const DCState& s);
    POINT ToDevice(POINT p) const;
    POINT ToLogical(POINT p) const;
    double ScaleX() const { return static_cast<double>(ve.cx) / we.cx; }
    double ScaleY() const { return static_cast<double>(ve.cy) / we.cy; }
    bool Identity() const
    {
        return ve.cx == we.cx && ve.cy == we.cy && wo.x == 0 && wo.y == 0 && vo.x == 0 && vo.y == 0;
    }
    // A logical rectangle to a normalised device rectangle (right and bottom excluded).
    QRect RectToDevice(int l, int t, int r, int b) const;
    int LengthX(int v) const; // a logical length to pixels, at least 1 for non-zero
};
LONG RoundDiv(int64_t num, int64_t den);

// The visible device area of a DC: clip ∩ system clip ∩ surface.
QRegion VisibleRegion(DC& dc);

// Brush patterns resolved against a DC's colours, anchored at the brush origin (device pixels).
struct Tile {
    int w = 1, h = 1;
    int ox = 0, oy = 0;
    std::vector<uint32_t> px{0}; // 0x00RRGGBB
    std::vector<uint8_t> opaque; // empty: all opaque
    bool null = false;           // NULL_BRUSH
    bool Solid() const { return w == 1 && h == 1 && opaque.empty(); }
    uint32_t At(int x, int y) const
    {
        int tx = (x - ox) % w, ty = (y - oy) % h;
        if (tx < 0)
            tx += w;
        if (ty < 0)
            ty += h;
        return px[static_cast<size_t>(ty) * w + tx];
    }
    bool OpaqueAt(int x, int y) const
    {
        if (opaque.empty())
            return true;
        int tx = (x - ox) % w, ty = (y - oy) % h;
        if (tx < 0)
            tx += w;
        if (ty < 0)
            ty += h;
        return opaque[static_cast<size_t>(ty) * w + tx] != 0;
    }
};
// transparentHatch: hatch gaps stay unpainted (background mode TRANSPARENT) rather than bk colour.
Tile TileOf(DC& dc, const Brush& brush, bool transparentHatch);
Tile SolidTile(uint32_t rgb);
QBrush QBrushOf(const Tile& tile, QPoint areaOrigin);

// The one path to a surface: produce(y, x0, n, out) fills premultiplied ARGB for a row span with
// alpha as coverage (0 = untouched). The covered pixels are combined with the destination by rop2
// (R2_*, full coverage) or blended (partial coverage, copy only). area is in device pixels.
using Producer = std::function<void(int y, int x0, int n, uint32_t* out)>;
bool Put(DC& dc, const QRegion& area, const Producer& produce, int rop2);
// A transparent image over a device rectangle that one drawing call paints into.
struct Layer {
    QImage* image;
    QPoint origin;
    void Set(int x, int y, uint32_t rgb)
    {
        x -= origin.x();
        y -= origin.y();
        if (x < 0 || y < 0 || x >= image->width() || y >= image->height())
            return;
        reinterpret_cast<uint32_t*>(image->scanLine(y))[x] = 0xFF000000u | rgb;
    }
};
// Paints into a layer over the device rectangle with QPainter (no smoothing, device coordinates)
// and direct pixel writes, then Puts it.
bool PaintLayer(DC& dc, const QRect& area, int rop2, const std::function<void(QPainter&, Layer&)>& paint,
                bool antialiasText = false);
// Fills a device region with a tile through rop2.
bool FillTile(DC& dc, const QRegion& area, const Tile& tile, int rop2);

// Source pixels for transfers.
struct Source {
    PixelBuffer pb;
    bool mono = false;    // monochrome DDB: 0 and 1 become the destination's text and bk colours
    uint32_t bkColor = 0; // the source DC's background colour (for colour to monochrome)
    std::vector<uint32_t> row;
    int cachedY = -1;
    const uint32_t* ReadRowCached(int y)
    {
        if (y != cachedY) {
            row.resize(static_cast<size_t>(pb.width));
            ReadRow(pb, y, 0, pb.width, row.data());
            cachedY = y;
        }
        return row.data();
    }
};
// Transfers src (device rect of the source) to dst (device rect of the destination, negative
// sizes mirror) through the ternary operation; pattern is the destination's brush.
bool Transfer(DC& dst, QRect dstRect, bool mirrorX, bool mirrorY, Source* src, QRect srcRect, DWORD rop);
bool UsesSource(DWORD rop);
bool UsesPattern(DWORD rop);
bool UsesDest(DWORD rop);

// A packed or split DIB seen as pixels (the caller's memory) with its colour table; validated.
struct DibView {
    PixelBuffer pb;
    std::vector<RGBQUAD> colors;
    DWORD compression = BI_RGB;
    size_t imageBytes = 0;
};
bool ViewOfDIB(const BITMAPINFO* info, const void* bits, UINT usage, DC* dc, DibView& out);
// The colour-table size in bytes that follows a header (for packed DIBs).
size_t ColorTableBytes(const BITMAPINFOHEADER& h, UINT usage);

// Fonts.
QFont QtFontOf(const LOGFONTA& lf, double scaleY);
QFont DCFont(DC& dc, int* escapement = nullptr);

// Makes bitmaps (zero-filled pixels).
std::shared_ptr<Bitmap> NewBitmap(int width, int height, int bpp, bool topDown);
Bitmap* StockBitmap();
std::shared_ptr<Object> StockObject(int index);
HBRUSH SysColorBrushHandle(int index);

// Icons draw through here (DrawIconEx and DrawState).
bool DrawIconOn(DC& dc, int x, int y, const Icon& icon, int w, int h, UINT flags);

// A DC's text colour etc. helpers.
inline bool IsMemoryLike(const DC& dc)
{
    return dc.type == DCType::Memory || dc.type == DCType::Image;
}

} // namespace lw::gdi
