// Pixel rows of every surface format, and the paths by which drawing and transfers reach a surface.

#include "private.h"

#include "gdi/stretchpath.h"
#include "win32/threadpool.h"
#include "win32/vectorlevel.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace lw::gdi
{

// Reads, matches and writes pixels as 0x00RRGGBB words whatever the surface's depth, and carries
// drawing and bit transfers to it. A DC yields either a PixelBuffer over its bits (memory bitmap
// or image) or a painter to draw through. Put is the common exit for drawing: producers hand it
// rows whose top byte is coverage, and it either reads, combines and writes rows in place or
// builds an image for the painter. Transfer maps source pixels and applies the ternary operation,
// writing direct surfaces itself and sending painter surfaces through Put. Clipping by
// VisibleRegion comes first, since the row routines check no bounds.
int ColorMatcher::Index(uint32_t rgb)
{
    rgb &= 0xFFFFFF;
    // The cache is keyed by the 24-bit colour and is not dropped when the table changes, so one
    // matcher must serve one unchanged colour table.
    auto it = m_cache.find(rgb);
    if (it != m_cache.end())
        return it->second;
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    int best = 0;
    // -1 marks that nothing has been compared yet, so entry 0 is taken whatever its distance. With
    // an empty table the loop does not run and index 0 is returned.
    long bestDist = -1;
    for (int i = 0; i < m_count; ++i) {
        const long dr = r - m_colors[i].rgbRed, dg = g - m_colors[i].rgbGreen, db = b - m_colors[i].rgbBlue;
        const long dist = dr * dr + dg * dg + db * db;
        // The strict comparison lets the lowest index win a tie. With black at 0 and white at 1,
        // 0x808080 is 3*128*128 = 49152 from black and 3*127*127 = 48387 from white, so 1 is
        // chosen.
        if (bestDist < 0 || dist < bestDist) {
            bestDist = dist;
            best = i;
            if (dist == 0)
                break;
        }
    }
    m_cache.emplace(rgb, best);
    return best;
}

namespace
{

// A table may hold fewer colours than the depth can index; an index past its end reads as black
// instead of running off the array.
inline uint32_t Entry(const PixelBuffer& pb, int index)
{
    if (index >= pb.numColors)
        return 0;
    const RGBQUAD& q = pb.colors[index];
    return (static_cast<uint32_t>(q.rgbRed) << 16) | (static_cast<uint32_t>(q.rgbGreen) << 8) | q.rgbBlue;
}

// Repeats the top bits in the low ones, so the full range is reached: 31 gives 248 | 7 = 255 and
// 16 gives 128 | 4 = 132. The original five bits stay on top, so the >> 3 in WriteRow gets them
// back unchanged.
inline uint32_t Expand5(uint32_t v)
{
    return (v << 3) | (v >> 2);
}
inline uint32_t Expand6(uint32_t v)
{
    return (v << 2) | (v >> 4);
}

} // namespace

// Callers must keep x0..x0+n-1 and y inside the surface. The 32-bit case hands on the stored
// fourth byte, while the other depths leave the top byte 0.
void ReadRow(const PixelBuffer& pb, int y, int x0, int n, uint32_t* out)
{
    const uint8_t* row = pb.Row(y);
    switch (pb.bpp) {
    case 32:
        std::memcpy(out, row + static_cast<size_t>(x0) * 4, static_cast<size_t>(n) * 4);
        break;
    case 24:
        for (int i = 0; i < n; ++i) {
            const uint8_t* p = row + static_cast<size_t>(x0 + i) * 3;
            out[i] = (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
        }
        break;
    case 16:
        for (int i = 0; i < n; ++i) {
            const uint8_t* p = row + static_cast<size_t>(x0 + i) * 2;
            const uint32_t v = p[0] | (static_cast<uint32_t>(p[1]) << 8);
            if (pb.is565)
                out[i] = (Expand5((v >> 11) & 31) << 16) | (Expand6((v >> 5) & 63) << 8) | Expand5(v & 31);
            else
                out[i] = (Expand5((v >> 10) & 31) << 16) | (Expand5((v >> 5) & 31) << 8) | Expand5(v & 31);
        }
        break;
    case 8:
        for (int i = 0; i < n; ++i)
            out[i] = Entry(pb, row[x0 + i]);
        break;
    case 4:
        for (int i = 0; i < n; ++i) {
            const int x = x0 + i;
            // Two pixels share a byte, the even column in the high half: column 5 is the low half
            // of byte 2.
            const uint8_t b = row[x / 2];
            out[i] = Entry(pb, (x & 1) ? (b & 0x0F) : (b >> 4));
        }
        break;
    case 1:
        for (int i = 0; i < n; ++i) {
            const int x = x0 + i;
            // The leftmost pixel is the highest bit: column 10 is in byte 1, shifted down by 7 - 2
            // = 5.
            out[i] = Entry(pb, (row[x / 8] >> (7 - (x & 7))) & 1);
        }
        break;
    default:
        std::fill(out, out + n, 0u);
    }
}

// The counterpart of ReadRow. A zero in mask leaves that pixel as it was, and a null mask writes
// the whole run. The matcher is dereferenced for 8, 4 and 1 bit per pixel, so it may be null just
// for the deeper formats.
void WriteRow(const PixelBuffer& pb, int y, int x0, int n, const uint32_t* in, const uint8_t* mask,
              ColorMatcher* matcher)
{
    uint8_t* row = pb.Row(y);
    for (int i = 0; i < n; ++i) {
        if (mask && !mask[i])
            continue;
        const int x = x0 + i;
        uint32_t v = in[i];
        switch (pb.bpp) {
        case 32:
            // On such a surface the fourth byte is alpha to Qt, so it is forced to 255; otherwise
            // a colour with a zero top byte would show as transparent. Bitmaps get the byte as it
            // comes in.
            if (pb.opaqueAlpha)
                v |= 0xFF000000u;
            std::memcpy(row + static_cast<size_t>(x) * 4, &v, 4);
            break;
        case 24: {
            uint8_t* p = row + static_cast<size_t>(x) * 3;
            p[0] = v & 0xFF;
            p[1] = (v >> 8) & 0xFF;
            p[2] = (v >> 16) & 0xFF;
            break;
        }
        case 16: {
            const uint32_t r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
            // The low bits are cut off, not rounded: with 5-6-5, 0xFF8040 becomes 31, 32, 8, that
            // is 0xFC08.
            const uint32_t w = pb.is565 ? ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)
                                        : ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
            uint8_t* p = row + static_cast<size_t>(x) * 2;
            p[0] = w & 0xFF;
            p[1] = (w >> 8) & 0xFF;
            break;
        }
        case 8:
            row[x] = static_cast<uint8_t>(matcher->Index(v));
            break;
        case 4: {
            const int idx = matcher->Index(v) & 0x0F;
            uint8_t& b = row[x / 2];
            // The other half of the byte belongs to the neighbouring pixel and must be kept, above
            // all when that pixel is clipped or masked out. The 1-bit case does the same for seven
            // neighbours.
            b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | idx)
                        : static_cast<uint8_t>((b & 0x0F) | (idx << 4));
            break;
        }
        case 1: {
            const int idx = matcher->Index(v) & 1;
            uint8_t& b = row[x / 8];
            const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
            b = idx ? static_cast<uint8_t>(b | bit) : static_cast<uint8_t>(b & ~bit);
            break;
        }
        }
    }
}

// Fills a view, not a copy: bits and colours point into the bitmap, so the view must not outlive
// it or a change to its colour table. A bitmap without bits gives false.
bool PixelsOfBitmap(const Bitmap& bm, PixelBuffer& pb)
{
    pb.bits = bm.bits;
    pb.width = bm.width;
    pb.height = bm.height;
    pb.stride = bm.stride;
    pb.bpp = bm.bpp;
    pb.topDown = bm.topDown;
    // The green mask alone tells the two 16-bit layouts apart: 0x07E0 is six bits starting at bit
    // 5; anything else is handled as 5-5-5.
    pb.is565 = bm.bpp == 16 && bm.masks[1] == 0x07E0;
    pb.colors = bm.colors.empty() ? nullptr : bm.colors.data();
    pb.numColors = static_cast<int>(bm.colors.size());
    pb.monoDDB = bm.monoDDB;
    pb.opaqueAlpha = false;
    return pb.bits != nullptr;
}

// Accepts the three 32-bit formats whose words the row routines can treat alike, and refuses the
// others so that no row is read with the wrong layout.
bool PixelsOfImage(QImage& image, PixelBuffer& pb)
{
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        break;
    default:
        return false;
    }
    // The non-const bits() detaches a shared QImage first, so drawing does not show up in other
    // copies of it. The pointer holds only as long as the image keeps that buffer.
    pb.bits = image.bits();
    pb.width = image.width();
    pb.height = image.height();
    pb.stride = image.bytesPerLine();
    pb.bpp = 32;
    pb.topDown = true;
    pb.opaqueAlpha = true;
    return pb.bits != nullptr;
}

DC::~DC() = default;

// False means there are no bits to address: a painter or device, a memory DC with no bitmap, or an
// image in an unsupported format. Put and Transfer choose their path by this answer.
bool DC::Pixels(PixelBuffer& pb)
{
    if (type == DCType::Memory) {
        Bitmap* bm = SelectedBitmap();
        return bm && PixelsOfBitmap(*bm, pb);
    }
    if (type == DCType::Image)
        return image && PixelsOfImage(*image, pb);
    return false;
}

QSize DC::Size()
{
    switch (type) {
    case DCType::Memory: {
        Bitmap* bm = SelectedBitmap();
        // A memory DC with no bitmap selected counts as one pixel in size, and BitsPerPixel
        // reports one bit for it.
        return bm ? QSize(bm->width, bm->height) : QSize(1, 1);
    }
    case DCType::Image:
        return image ? image->size() : QSize();
    case DCType::Painter:
        return painter && painter->device() ? QSize(painter->device()->width(), painter->device()->height())
                                            : QSize();
    case DCType::Device:
        return device ? QSize(device->width(), device->height()) : QSize();
    }
    return QSize();
}

int DC::BitsPerPixel()
{
    if (type == DCType::Memory) {
        Bitmap* bm = SelectedBitmap();
        return bm ? bm->bpp : 1;
    }
    return 32;
}

// In device coordinates: the surface's extent cut by the DC's own clip and then by the system
// clip. For surfaces with bits this is what keeps the row routines within the buffer, so drawing
// must intersect with it before touching pixels.
QRegion VisibleRegion(DC& dc)
{
    QRegion r(QRect(QPoint(0, 0), dc.Size()));
    if (dc.type == DCType::Painter)
        r = QRegion(-0x3FFFFFFF, -0x3FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF); // the painter's own clip limits it
    if (dc.s.hasClip)
        r &= dc.s.clip;
    if (dc.hasSystemClip)
        r &= dc.systemClip;
    return r;
}

// Gives the colour that a surface with a colour table would really show for rgb, by matching it
// and reading the entry back. Deeper surfaces, including 16-bit ones, get rgb back with just its
// top byte cleared.
uint32_t SurfaceColor(DC& dc, uint32_t rgb)
{
    PixelBuffer pb;
    if (!dc.Pixels(pb) || pb.bpp > 8 || !pb.colors)
        return rgb & 0xFFFFFF;
    ColorMatcher m(pb.colors, pb.numColors);
    return Entry(pb, m.Index(rgb));
}

namespace
{

// Each of the four low bits of t switches on one combination of pen and destination bits, for all
// 32 bit positions at once. t is the R2_ code minus one: R2_XORPEN is 7, so t = 6 = 0110 gives (~p
// & d) | (p & ~d). The top byte is computed too and means nothing, so callers mask it.
inline uint32_t Rop2Value(int t, uint32_t p, uint32_t d)
{
    uint32_t r = 0;
    if (t & 1)
        r |= ~p & ~d;
    if (t & 2)
        r |= ~p & d;
    if (t & 4)
        r |= p & ~d;
    if (t & 8)
        r |= p & d;
    return r;
}

// The code is a truth table whose bit number is p*4 + s*2 + d: 0xCC has bits 2, 3, 6 and 7, just
// those with s = 1, hence the source. The cases above the table are shortcuts with the same
// result. The source copy returns s whole, fourth byte included, which Transfer relies on.
inline uint32_t Rop3Value(unsigned code, uint32_t p, uint32_t s, uint32_t d)
{
    switch (code) {
    case 0xCC:
        return s;
    case 0xF0:
        return p;
    case 0x00:
        return 0;
    case 0xFF:
        return 0xFFFFFFFFu;
    case 0x66:
        return s ^ d;
    case 0x88:
        return s & d;
    case 0xEE:
        return s | d;
    case 0x5A:
        return p ^ d;
    case 0x55:
        return ~d;
    default:
        break;
    }
    uint32_t r = 0;
    if (code & 0x01)
        r |= ~p & ~s & ~d;
    if (code & 0x02)
        r |= ~p & ~s & d;
    if (code & 0x04)
        r |= ~p & s & ~d;
    if (code & 0x08)
        r |= ~p & s & d;
    if (code & 0x10)
        r |= p & ~s & ~d;
    if (code & 0x20)
        r |= p & ~s & d;
    if (code & 0x40)
        r |= p & s & ~d;
    if (code & 0x80)
        r |= p & s & d;
    return r;
}

// The source colour is already multiplied by its alpha, so only the destination is scaled; 127 is
// added to round the division. With alpha 128, source 64 and destination 200: 64 + (200*127 + 127)
// / 255 = 164. The clamp catches colours larger than their alpha allows, which would spill into
// the next channel. The top byte comes out 0.
inline uint32_t Blend(uint32_t src, uint32_t dst)
{
    const uint32_t a = src >> 24, ia = 255 - a;
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t c = ((src >> shift) & 0xFF) + (((dst >> shift) & 0xFF) * ia + 127) / 255;
        out |= std::min<uint32_t>(c, 255) << shift;
    }
    return out;
}

// R2_BLACK, R2_WHITE and R2_NOP have no case here and would fall to SourceOver; Put deals with
// these three before the painter is reached.
QPainter::CompositionMode ModeOfRop2(int rop2)
{
    switch (rop2) {
    case R2_NOTMERGEPEN:
        return QPainter::RasterOp_NotSourceAndNotDestination;
    case R2_MASKNOTPEN:
        return QPainter::RasterOp_NotSourceAndDestination;
    case R2_NOTCOPYPEN:
        return QPainter::RasterOp_NotSource;
    case R2_MASKPENNOT:
        return QPainter::RasterOp_SourceAndNotDestination;
    case R2_NOT:
        return QPainter::RasterOp_NotDestination;
    case R2_XORPEN:
        return QPainter::RasterOp_SourceXorDestination;
    case R2_NOTMASKPEN:
        return QPainter::RasterOp_NotSourceOrNotDestination;
    case R2_MASKPEN:
        return QPainter::RasterOp_SourceAndDestination;
    case R2_NOTXORPEN:
        return QPainter::RasterOp_NotSourceXorDestination;
    case R2_MERGENOTPEN:
        return QPainter::RasterOp_NotSourceOrDestination;
    case R2_MERGEPENNOT:
        return QPainter::RasterOp_SourceOrNotDestination;
    case R2_MERGEPEN:
        return QPainter::RasterOp_SourceOrDestination;
    default:
        return QPainter::CompositionMode_SourceOver;
    }
}

// The pixels of an image with non-zero alpha, as rectangles.
QRegion CoveredRegion(const QImage& img)
{
    std::vector<QRect> rects;
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const uint32_t*>(img.constScanLine(y));
        for (int x = 0; x < img.width();) {
            if (!(line[x] >> 24)) {
                ++x;
                continue;
            }
            int e = x;
            while (e < img.width() && (line[e] >> 24))
                ++e;
            // Runs are one row high, separate, and come out top to bottom and left to right, which
            // is the order QRegion::setRects requires.
            rects.emplace_back(x, y, e - x, 1);
            x = e;
        }
    }
    QRegion r;
    r.setRects(rects.data(), static_cast<int>(rects.size()));
    return r;
}

// Draws an image of produced pixels onto a painter-backed surface.
bool PutOnPainter(DC& dc, const QRegion& area, const QImage& img, QPoint at, int rop2)
{
    std::unique_ptr<QPainter> own;
    QPainter* p = dc.painter;
    if (dc.type == DCType::Device) {
        if (!dc.device)
            return false;
        // A device has no standing painter, so one is opened for this call; it ends when own goes
        // out of scope, after the restore below.
        own = std::make_unique<QPainter>();
        if (!own->begin(dc.device)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        p = own.get();
    }
    if (!p || !p->isActive()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // The painter may belong to the caller, so the transform, clip, hints and mode set below are
    // undone by restore() before the successful return.
    p->save();
    p->setTransform(dc.baseTransform);
    if (dc.hasBaseClip)
        p->setClipRegion(dc.baseClip);
    // The transform is already the base one, so area is read in device coordinates. An existing
    // clip is narrowed, never widened; with none, area becomes the clip.
    p->setClipRegion(area, dc.hasBaseClip || p->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (rop2 == R2_COPYPEN) {
        p->setCompositionMode(QPainter::CompositionMode_SourceOver);
        p->drawImage(at, img);
    } else {
        // Raster operations work on colour bits and take no account of coverage. The image is
        // therefore made opaque and the clip narrowed to its covered pixels; without that clip the
        // empty pixels would be combined as black.
        QImage opaque = img.convertToFormat(QImage::Format_RGB32);
        QRegion covered = CoveredRegion(img);
        covered.translate(at);
        p->setClipRegion(covered, Qt::IntersectClip);
        p->setCompositionMode(ModeOfRop2(rop2));
        p->drawImage(at, opaque);
    }
    p->restore();
    return true;
}

} // namespace

// Calls produce for rows in device coordinates; the top byte of each word is coverage and the
// colour is premultiplied by it. Nothing visible, or R2_NOP, counts as success.
bool Put(DC& dc, const QRegion& area, const Producer& produce, int rop2)
{
    const QRegion r = area & VisibleRegion(dc);
    if (r.isEmpty() || rop2 == R2_NOP)
        return true;
    const int t = rop2 - 1;
    PixelBuffer pb;
    if (dc.Pixels(pb)) {
        ColorMatcher matcher(pb.colors, pb.numColors);
        const uint32_t alphaBits = pb.opaqueAlpha ? 0xFF000000u : 0;
        std::vector<uint32_t> x, d;
        std::vector<uint8_t> mask;
        for (const QRect& rc : r) {
            const int n = rc.width();
            x.resize(static_cast<size_t>(n));
            d.resize(static_cast<size_t>(n));
            mask.resize(static_cast<size_t>(n));
            for (int y = rc.top(); y <= rc.bottom(); ++y) {
                produce(y, rc.left(), n, x.data());
                ReadRow(pb, y, rc.left(), n, d.data());
                bool any = false;
                for (int i = 0; i < n; ++i) {
                    // Coverage 0 leaves the pixel alone and 255 applies the operation. In between,
                    // a plain copy blends, while other operations cannot be applied partly: from
                    // 128 up the pixel counts as covered, below that it is skipped.
                    const uint32_t a = x[i] >> 24;
                    mask[i] = a != 0;
                    if (!a)
                        continue;
                    any = true;
                    // The destination's old fourth byte is dropped: the pixel gets 255 there on an
                    // image and 0 in a bitmap.
                    if (a == 255)
                        d[i] = (Rop2Value(t, x[i], d[i]) & 0xFFFFFF) | alphaBits;
                    else if (rop2 == R2_COPYPEN)
                        d[i] = Blend(x[i], d[i]) | alphaBits;
                    else if (a >= 128)
                        d[i] = (Rop2Value(t, x[i], d[i]) & 0xFFFFFF) | alphaBits;
                    else
                        mask[i] = 0;
                }
                if (any)
                    WriteRow(pb, y, rc.left(), n, d.data(), mask.data(), &matcher);
            }
        }
        return true;
    }
    if (dc.type != DCType::Painter && dc.type != DCType::Device) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    const QRect br = r.boundingRect();
    QImage img(br.size(), QImage::Format_ARGB32_Premultiplied);
    // Rows are asked for across the whole bounding rectangle, including gaps that r does not
    // cover, so a producer must cope with those positions. PutOnPainter clips them away again
    // through r.
    for (int y = 0; y < br.height(); ++y)
        produce(br.top() + y, br.left(), br.width(), reinterpret_cast<uint32_t*>(img.scanLine(y)));
    // Black and white ignore the pen's colour, so the covered pixels are recoloured and the image
    // drawn as a plain copy. Uncovered pixels stay 0 and the surface shows there.
    if (rop2 == R2_BLACK || rop2 == R2_WHITE) {
        const uint32_t c = rop2 == R2_BLACK ? 0xFF000000u : 0xFFFFFFFFu;
        for (int y = 0; y < img.height(); ++y) {
            auto* line = reinterpret_cast<uint32_t*>(img.scanLine(y));
            for (int i = 0; i < img.width(); ++i)
                if (line[i] >> 24)
                    line[i] = c;
        }
        rop2 = R2_COPYPEN;
    }
    return PutOnPainter(dc, r, img, br.topLeft(), rop2);
}

// Draws with QPainter into a transparent image and passes the result to Put, so painter output
// also goes through raster operations, clipping and colour matching. The paint callback works in
// device coordinates.
bool PaintLayer(DC& dc, const QRect& area, int rop2, const std::function<void(QPainter&, Layer&)>& paint,
                bool antialiasText)
{
    // Limits the layer to what can show, so a huge area does not allocate a huge image on a
    // surface with bits.
    const QRect a = area & VisibleRegion(dc).boundingRect();
    if (a.isEmpty())
        return true;
    QImage layer(a.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(0);
    {
        // The block ends the layer's painter before the pixels are read below.
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::Antialiasing, false);
        lp.setRenderHint(QPainter::TextAntialiasing, antialiasText);
        lp.translate(-a.left(), -a.top());
        Layer access{&layer, a.topLeft()};
        paint(lp, access);
    }
    return Put(
        dc, QRegion(a),
        [&](int y, int x0, int n, uint32_t* out) {
            // The layer starts at a's corner, so device row and column are shifted back by it. Put
            // asks for nothing outside a, which keeps the copy inside the layer.
            const auto* line = reinterpret_cast<const uint32_t*>(layer.constScanLine(y - a.top()));
            std::memcpy(out, line + (x0 - a.left()), static_cast<size_t>(n) * 4);
        },
        rop2);
}

Tile SolidTile(uint32_t rgb)
{
    Tile t;
    t.px[0] = rgb & 0xFFFFFF;
    return t;
}

// A null tile draws nothing and succeeds. Pixels the tile does not cover are produced as 0, so Put
// leaves the surface there as it was, whatever the operation.
bool FillTile(DC& dc, const QRegion& area, const Tile& tile, int rop2)
{
    if (tile.null)
        return true;
    if (tile.Solid()) {
        const uint32_t v = 0xFF000000u | tile.px[0];
        return Put(
            dc, area, [v](int, int, int n, uint32_t* out) { std::fill(out, out + n, v); }, rop2);
    }
    return Put(
        dc, area,
        [&tile](int y, int x0, int n, uint32_t* out) {
            for (int i = 0; i < n; ++i)
                out[i] = tile.OpaqueAt(x0 + i, y) ? (0xFF000000u | tile.At(x0 + i, y)) : 0u;
        },
        rop2);
}

// Compares the table's entries for s = 0 with those for s = 1, two bits higher; the operation
// depends on the source if any pair differs. For 0xF0 the shifted xor is 0xCC, and masked with
// 0x33 gives 0. UsesPattern and UsesDest do the same at distances of four and one.
bool UsesSource(DWORD rop)
{
    const unsigned c = (rop >> 16) & 0xFF;
    return (((c >> 2) ^ c) & 0x33) != 0;
}

bool UsesPattern(DWORD rop)
{
    const unsigned c = (rop >> 16) & 0xFF;
    return (((c >> 4) ^ c) & 0x0F) != 0;
}

bool UsesDest(DWORD rop)
{
    const unsigned c = (rop >> 16) & 0xFF;
    return (((c >> 1) ^ c) & 0x55) != 0;
}

namespace
{

// Splits a ternary operation into X = g(P, S) and h(X, D), as the painter's raster modes need.
bool Decompose(unsigned code, int& g, int& h)
{
    // For each (p, s): the function of D: 0 zero, 1 one, 2 D, 3 not D.
    int u[4];
    // With P and S fixed, the two table bits for D = 0 and D = 1 leave one of four functions of D.
    // For 0x66 the four pairs give D, not D, D, not D.
    for (int ps = 0; ps < 4; ++ps) {
        const int p = ps >> 1, s = ps & 1;
        const int f0 = (code >> (p * 4 + s * 2)) & 1, f1 = (code >> (p * 4 + s * 2 + 1)) & 1;
        u[ps] = f0 == f1 ? f0 : (f1 ? 2 : 3);
    }
    // X is a single bit, so it can choose between two functions at most; a third one ends the
    // split. 0xB8 yields zero, D, one and D, so it is refused.
    int a = u[0], b = -1;
    for (int ps = 1; ps < 4; ++ps) {
        if (u[ps] == a)
            continue;
        if (b < 0)
            b = u[ps];
        else if (u[ps] != b)
            return false;
    }
    if (b < 0)
        b = a;
    g = 0;
    // X is 1 where the second function applies. For 0x66 these are the pairs with S = 1, so g =
    // 1010 in binary, which is S itself.
    for (int ps = 0; ps < 4; ++ps)
        if (u[ps] == b && b != a)
            g |= 1 << ((ps >> 1) * 2 + (ps & 1)); // truth table over (P, S) like a ROP2 over (P, D)
    auto unary = [](int fn, int d) { return fn == 0 ? 0 : fn == 1 ? 1 : fn == 2 ? d : 1 - d; };
    int t = 0;
    for (int x = 0; x < 2; ++x)
        for (int d = 0; d < 2; ++d)
            if (unary(x ? b : a, d))
                t |= 1 << (x * 2 + d);
    // The table index plus one is the R2_ code. For 0x66, D at X = 0 and not D at X = 1 set bits 1
    // and 2, so t = 6 and h = 7, R2_XORPEN.
    h = t + 1;
    return true;
}

} // namespace

namespace
{

// Switches the nearest-pixel path in Transfer; when false, those copies go through the general
// path.
std::atomic<bool> g_nearestAllowed{true};

// The nearest-pixel copy of one row: out[i] from source column xm[i] of the source row in (bpp 24
// or 32), columns outside 0..width-1 left alone; the pixel as the one-to-one copy writes it.
inline void NearestPixel(uint8_t* out, const uint8_t* in, int sx, int bpp, uint32_t alpha)
{
    uint32_t v;
    if (bpp == 24) {
        const uint8_t* q = in + static_cast<size_t>(sx) * 3;
        v = alpha | (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0];
    } else {
        std::memcpy(&v, in + static_cast<size_t>(sx) * 4, 4);
        v |= alpha;
    }
    std::memcpy(out, &v, 4);
}

void NearestRowPlain(uint8_t* out, const uint8_t* in, const int* xm, int n, int bpp, int width,
                     uint32_t alpha)
{
    for (int i = 0; i < n; ++i)
        if (xm[i] >= 0 && xm[i] < width)
            NearestPixel(out + static_cast<size_t>(i) * 4, in, xm[i], bpp, alpha);
}

#if defined(__x86_64__) && defined(__GNUC__)
// 8 pixels at a time gathered from the source row; 24-bit pixels read their three bytes with the
// byte before them (so never past the row's end), groups with a column outside 1..width-1 (24-bit)
// or 0..width-1 go pixel by pixel.
__attribute__((target("avx2,fma,bmi2"))) void NearestRowAvx2(uint8_t* out, const uint8_t* in, const int* xm,
                                                             int n, int bpp, int width, uint32_t alpha)
{
    // Column 0 is kept out of the 24-bit gather because its four-byte read would begin one byte
    // before the row.
    const __m256i lowest = _mm256_set1_epi32(bpp == 24 ? 0 : -1), limit = _mm256_set1_epi32(width);
    const __m256i fourth = _mm256_set1_epi32(static_cast<int>(alpha));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(xm + i));
        const __m256i inside = _mm256_and_si256(_mm256_cmpgt_epi32(x, lowest), _mm256_cmpgt_epi32(limit, x));
        // The mask is -1 only when all eight columns are inside, so a gather never reads an
        // address outside the source row.
        if (_mm256_movemask_epi8(inside) != -1) {
            NearestRowPlain(out + static_cast<size_t>(i) * 4, in, xm + i, 8, bpp, width, alpha);
            continue;
        }
        __m256i v;
        if (bpp == 24) {
            const __m256i at = _mm256_add_epi32(_mm256_add_epi32(x, x), x);
            // For column 2 the read covers bytes 5 to 8; the shift drops byte 5 and leaves blue,
            // green and red from 6, 7 and 8 with a zero top byte.
            v = _mm256_srli_epi32(_mm256_i32gather_epi32(reinterpret_cast<const int*>(in - 1), at, 1), 8);
        } else {
            v = _mm256_i32gather_epi32(reinterpret_cast<const int*>(in), x, 4);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + static_cast<size_t>(i) * 4),
                            _mm256_or_si256(v, fourth));
    }
    NearestRowPlain(out + static_cast<size_t>(i) * 4, in, xm + i, n - i, bpp, width, alpha);
}
#endif

void NearestRow(uint8_t* out, const uint8_t* in, const int* xm, int n, int bpp, int width, uint32_t alpha)
{
#if defined(__x86_64__) && defined(__GNUC__)
    // NearestRowAvx2 is compiled with AVX2 instructions whatever the rest of the build targets, so
    // it must be reached through this check alone.
    if (lw::Avx2Allowed())
        return NearestRowAvx2(out, in, xm, n, bpp, width, alpha);
#endif
    NearestRowPlain(out, in, xm, n, bpp, width, alpha);
}

} // namespace

// Sets up pattern, colours and column map, then takes the first path that fits: one-to-one copy,
// nearest-pixel stretch, general loop over the surface's bits, or Put for a painter. Both
// rectangles must have non-negative sizes, since mirroring comes in as flags. Destination pixels
// with no source pixel are left alone.
bool Transfer(DC& dst, QRect dstRect, bool mirrorX, bool mirrorY, Source* src, QRect srcRect, DWORD rop)
{
    const unsigned code = (rop >> 16) & 0xFF;
    // An operation that names a source but is given none runs with source bits of 0.
    const bool useS = UsesSource(rop) && src;
    const bool useP = UsesPattern(rop);
    PixelBuffer dpb;
    const bool direct = dst.Pixels(dpb);
    const bool dstMono = direct && dpb.monoDDB;

    Tile pat;
    if (useP) {
        Brush* b = dst.s.brush ? dst.s.brush.as<Brush>() : nullptr;
        if (b)
            pat = TileOf(dst, *b, false);
        if (pat.null)
            pat = SolidTile(0);
        if (dstMono)
            for (auto& v : pat.px) {
                // A one-bit destination takes pattern colours by brightness: pure green gives
                // 255*59/100 = 150 and turns white, pure red gives 76 and turns black.
                const int lum = (((v >> 16) & 0xFF) * 30 + ((v >> 8) & 0xFF) * 59 + (v & 0xFF) * 11) / 100;
                v = lum >= 128 ? 0xFFFFFF : 0;
            }
    }
    const uint32_t dText = ColorOf(dst, dst.s.textColor), dBk = ColorOf(dst, dst.s.bkColor);

    const int dw = dstRect.width(), dh = dstRect.height();
    const int sw = srcRect.width(), sh = srcRect.height();
    std::vector<int> xmap, xend;
    // One shrinking axis is enough to switch both to boxes of source pixels; COLORONCOLOR keeps
    // picking single pixels.
    const bool shrinkBox = useS && (sw > dw || sh > dh) && dst.s.stretchMode != COLORONCOLOR;
    if (useS) {
        xmap.resize(static_cast<size_t>(dw));
        xend.resize(static_cast<size_t>(dw));
        for (int i = 0; i < dw; ++i) {
            const int di = mirrorX ? dw - 1 - i : i;
            // Takes the source column under the centre of the destination column: stretching 2 to
            // 4 gives 0, 0, 1, 1. The 64-bit product keeps large sizes from overflowing.
            xmap[i] = srcRect.left() + static_cast<int>((static_cast<int64_t>(2 * di + 1) * sw) / (2 * dw));
            const int b0 = srcRect.left() + static_cast<int>((static_cast<int64_t>(di) * sw) / dw);
            int b1 = srcRect.left() + static_cast<int>((static_cast<int64_t>(di + 1) * sw) / dw);
            // When the other axis is the one shrinking, this one may be enlarged and its box come
            // out empty: with 2 columns to 4, column 0 spans 0 to 0. It is widened to one pixel so
            // that there is something to read.
            if (b1 <= b0)
                b1 = b0 + 1;
            xend[i] = b1;
            if (shrinkBox)
                xmap[i] = b0;
        }
    }
    auto srcRowOf = [&](int dy, int& y0, int& y1) {
        const int di = mirrorY ? dh - 1 - dy : dy;
        y0 = srcRect.top() + static_cast<int>((static_cast<int64_t>(2 * di + 1) * sh) / (2 * dh));
        y1 = y0 + 1;
        if (shrinkBox) {
            y0 = srcRect.top() + static_cast<int>((static_cast<int64_t>(di) * sh) / dh);
            y1 = srcRect.top() + static_cast<int>((static_cast<int64_t>(di + 1) * sh) / dh);
            if (y1 <= y0)
                y1 = y0 + 1;
        }
    };
    // From one-bit to colour, set pixels take the destination's background colour and clear ones
    // its text colour. From colour to one-bit, pixels equal to the source's background colour turn
    // white and the rest black. Like kinds pass unchanged, fourth byte included.
    auto convertS = [&](uint32_t s) -> uint32_t {
        if (src->mono && !dstMono)
            return (s & 0xFFFFFF) ? dBk : dText;
        if (!src->mono && dstMono)
            return (s & 0xFFFFFF) == src->bkColor ? 0xFFFFFF : 0;
        return s;
    };
    // Source row of destination row y (device): colours and coverage (outside the source: none).
    std::vector<uint32_t> srow;
    std::vector<uint8_t> sok;
    // Fills srow and sok, which are shared between calls, so rows must be made and used one at a
    // time; the pooled paths below therefore do not call it.
    auto sourceRow = [&](int y, int x0, int n) {
        srow.assign(static_cast<size_t>(n), 0);
        sok.assign(static_cast<size_t>(n), 1);
        if (!useS)
            return;
        int y0, y1;
        srcRowOf(y - dstRect.top(), y0, y1);
        const int mode = dst.s.stretchMode;
        for (int i = 0; i < n; ++i) {
            const int k = x0 + i - dstRect.left();
            int xa = xmap[k], xb = shrinkBox ? xend[k] : xa + 1;
            bool got = false;
            uint32_t acc = 0, sumR = 0, sumG = 0, sumB = 0, cnt = 0;
            for (int sy = y0; sy < y1; ++sy) {
                if (sy < 0 || sy >= src->pb.height)
                    continue;
                const uint32_t* row = src->ReadRowCached(sy);
                for (int sx = xa; sx < xb; ++sx) {
                    if (sx < 0 || sx >= src->pb.width)
                        continue;
                    const uint32_t v = row[sx];
                    if (!got) {
                        // The first pixel inside the source starts the result, and modes with no
                        // rule of their own keep it. BLACKONWHITE ands the others in, so dark
                        // pixels survive; WHITEONBLACK ors them, so light ones do.
                        acc = v;
                        got = true;
                    } else if (mode == BLACKONWHITE) {
                        acc &= v;
                    } else if (mode == WHITEONBLACK) {
                        acc |= v;
                    }
                    sumR += (v >> 16) & 0xFF;
                    sumG += (v >> 8) & 0xFF;
                    sumB += v & 0xFF;
                    ++cnt;
                }
            }
            if (!got) {
                sok[i] = 0;
                continue;
            }
            // The average counts just the pixels that lie inside the source, so a box hanging over
            // the edge is not darkened. The division truncates: 10 and 13 give 11.
            if (shrinkBox && mode == HALFTONE && cnt > 1)
                acc = (acc & 0xFF000000u) | ((sumR / cnt) << 16) | ((sumG / cnt) << 8) | (sumB / cnt);
            srow[i] = convertS(acc);
        }
    };

    const QRegion r = QRegion(dstRect) & VisibleRegion(dst);
    if (r.isEmpty())
        return true;
    // A plain one-to-one copy of true-colour pixels into a 32-bit surface (a picture shown in a
    // window): whole rows at once, in bands on the pool's threads. The pixels are those the general
    // path below writes.
    if (direct && code == 0xCC && useS && !useP && !mirrorX && !mirrorY && sw == dw && sh == dh &&
        !src->mono && !dstMono && dpb.bpp == 32 && (src->pb.bpp == 24 || src->pb.bpp == 32)) {
        const uint32_t alpha = dpb.opaqueAlpha ? 0xFF000000u : 0u;
        const PixelBuffer spb = src->pb;
        for (const QRect& rc : r) {
            // Columns and rows of the rectangle that have a source pixel.
            const int dx = srcRect.left() - dstRect.left(), dy = srcRect.top() - dstRect.top();
            // Source column is x + dx, so x must be at least -dx and below width - dx. Copying
            // from column 5 to 20 gives dx = -15, and destination columns below 15 have no source.
            const int x0 = std::max(rc.left(), -dx), x1 = std::min(rc.right() + 1, spb.width - dx);
            const int y0 = std::max(rc.top(), -dy), y1 = std::min(rc.bottom() + 1, spb.height - dy);
            if (x0 >= x1 || y0 >= y1)
                continue;
            lw::ParallelFor(static_cast<size_t>(y1 - y0), [&](size_t begin, size_t end) {
                for (int y = y0 + static_cast<int>(begin); y < y0 + static_cast<int>(end); ++y) {
                    const uint8_t* in = spb.Row(y + dy) + static_cast<size_t>(x0 + dx) * (spb.bpp / 8);
                    uint8_t* out = dpb.Row(y) + static_cast<size_t>(x0) * 4;
                    if (spb.bpp == 24) {
                        int x = x0;
                        // Four pixels from three words at a time (the bytes are little-endian
                        // blue, green, red); the rest one by one.
                        for (; x + 4 <= x1; x += 4, in += 12, out += 16) {
                            uint32_t w[3];
                            std::memcpy(w, in, 12);
                            const uint32_t v[4] = {
                                alpha | (w[0] & 0xFFFFFFu), alpha | (w[0] >> 24) | ((w[1] & 0xFFFFu) << 8),
                                alpha | (w[1] >> 16) | ((w[2] & 0xFFu) << 16), alpha | (w[2] >> 8)};
                            std::memcpy(out, v, 16);
                        }
                        for (; x < x1; ++x, in += 3, out += 4) {
                            const uint32_t v =
                                alpha | (uint32_t(in[2]) << 16) | (uint32_t(in[1]) << 8) | in[0];
                            std::memcpy(out, &v, 4);
                        }
                    } else if (!alpha) {
                        std::memcpy(out, in, static_cast<size_t>(x1 - x0) * 4);
                    } else {
                        for (int x = x0; x < x1; ++x, in += 4, out += 4) {
                            uint32_t v;
                            std::memcpy(&v, in, 4);
                            v |= alpha;
                            std::memcpy(out, &v, 4);
                        }
                    }
                }
            });
        }
        return true;
    }
    // A stretched copy of true-colour pixels into a 32-bit surface that takes the nearest source
    // pixel (enlarging, or shrinking with COLORONCOLOR): rows in bands on the pool, each row through
    // its columns' source map; a row drawn from the same source row as the one above it copies it.
    if (direct && code == 0xCC && useS && !useP && !shrinkBox && !src->mono && !dstMono && dpb.bpp == 32 &&
        (src->pb.bpp == 24 || src->pb.bpp == 32) && g_nearestAllowed.load(std::memory_order_relaxed)) {
        const uint32_t alpha = dpb.opaqueAlpha ? 0xFF000000u : 0u;
        const PixelBuffer spb = src->pb;
        for (const QRect& rc : r) {
            const int n = rc.width();
            // r lies within dstRect, so this offset stays inside the map.
            const int* xm = xmap.data() + (rc.left() - dstRect.left());
            lw::ParallelFor(
                static_cast<size_t>(rc.height()),
                [&](size_t begin, size_t end) {
                    // Kept per band, so a row is copied only from one that the same thread has
                    // already finished. -1 matches no row, since y0 is not negative here.
                    int lastSource = -1;
                    const uint8_t* lastRow = nullptr;
                    for (int y = rc.top() + static_cast<int>(begin); y < rc.top() + static_cast<int>(end);
                         ++y) {
                        int y0, y1;
                        srcRowOf(y - dstRect.top(), y0, y1);
                        if (y0 < 0 || y0 >= spb.height)
                            continue;
                        uint8_t* out = dpb.Row(y) + static_cast<size_t>(rc.left()) * 4;
                        if (y0 == lastSource) {
                            // Columns outside the source keep what they had in both rows.
                            for (int i = 0; i < n; ++i)
                                if (xm[i] >= 0 && xm[i] < spb.width)
                                    std::memcpy(out + static_cast<size_t>(i) * 4,
                                                lastRow + static_cast<size_t>(i) * 4, 4);
                            continue;
                        }
                        NearestRow(out, spb.Row(y0), xm, n, spb.bpp, spb.width, alpha);
                        lastSource = y0;
                        lastRow = out;
                    }
                },
                8);
        }
        return true;
    }
    if (direct) {
        ColorMatcher matcher(dpb.colors, dpb.numColors);
        std::vector<uint32_t> d;
        std::vector<uint8_t> mask;
        for (const QRect& rc : r) {
            const int n = rc.width();
            d.resize(static_cast<size_t>(n));
            mask.resize(static_cast<size_t>(n));
            for (int y = rc.top(); y <= rc.bottom(); ++y) {
                sourceRow(y, rc.left(), n);
                ReadRow(dpb, y, rc.left(), n, d.data());
                for (int i = 0; i < n; ++i) {
                    mask[i] = sok[i];
                    if (!sok[i])
                        continue;
                    const uint32_t p = useP ? pat.At(rc.left() + i, y) : 0;
                    uint32_t v = Rop3Value(code, p, srow[i], d[i]);
                    // ReadRow also brings in the destination's fourth byte and the inversions set
                    // it; without this mask, such bits would end up in a 32-bit bitmap.
                    if (code != 0xCC)
                        v &= 0xFFFFFF; // only a plain copy carries the fourth byte
                    d[i] = v;
                }
                WriteRow(dpb, y, rc.left(), n, d.data(), mask.data(), &matcher);
            }
        }
        return true;
    }
    // The painter's surface cannot be read here, so an operation using D must be split into X =
    // g(P, S), worked out per pixel, and a raster mode h that the painter applies. One that cannot
    // be split fails before anything is drawn.
    int g = 0, h = R2_COPYPEN;
    if (UsesDest(rop) && !Decompose(code, g, h)) {
        NotImplemented("this raster operation on a painter's device");
        return false;
    }
    const bool useD = UsesDest(rop);
    return Put(
        dst, r,
        [&](int y, int x0, int n, uint32_t* out) {
            sourceRow(y, x0, n);
            for (int i = 0; i < n; ++i) {
                if (!sok[i]) {
                    out[i] = 0;
                    continue;
                }
                const uint32_t p = useP ? pat.At(x0 + i, y) : 0;
                // Rop2Value serves here with the source in the destination's place, matching how
                // Decompose numbers the bits of g. Without D, the zero passed for it has no
                // effect.
                const uint32_t v = useD ? Rop2Value(g, p, srow[i]) : Rop3Value(code, p, srow[i], 0);
                // Full coverage makes Put apply h to the pixel, while the 0 above marks a place
                // with no source.
                out[i] = 0xFF000000u | (v & 0xFFFFFF);
            }
        },
        useD ? h : R2_COPYPEN);
}

} // namespace lw::gdi

// Returns the former setting so that a caller can put it back. The switch is global, so it affects
// transfers on all threads; a transfer reads it once as it chooses its path, and one already past
// that point is not changed.
bool lw::SetNearestStretchPath(bool allowed)
{
    return lw::gdi::g_nearestAllowed.exchange(allowed);
}
