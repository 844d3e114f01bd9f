// Bitmaps, DIB sections, DIB transfers and the DC-to-DC transfers.

#include "private.h"

#include "win32/threadpool.h"

#include <algorithm>
#include <cstring>

using namespace lw::gdi;

namespace
{

// The largest image ViewOfDIB accepts, 2^31 - 1 bytes, so that byte counts of a whole image still
// fit a signed 32-bit integer.
constexpr uint64_t kMaxBytes = 0x7FFFFFFFull;

// Builds a full table for the palette depths: 2, 16 or 256 entries. A depth above 8 yields an
// empty vector, which callers read as "no colour table".
std::vector<RGBQUAD> DefaultColorTable(int bpp)
{
    std::vector<RGBQUAD> t;
    PALETTEENTRY sys[20];
    GetSystemPaletteEntries(nullptr, 0, 20, sys);
    auto q = [](const PALETTEENTRY& e) { return RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0}; };
    if (bpp == 1) {
        t = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    } else if (bpp == 4) {
        // The static system colours come as 20 entries. A 16-colour table takes the first eight
        // and the last eight and leaves out indices 8 to 11.
        for (int i = 0; i < 8; ++i)
            t.push_back(q(sys[i]));
        for (int i = 12; i < 20; ++i)
            t.push_back(q(sys[i]));
    } else if (bpp == 8) {
        // The 256 entries are laid out as 10 system colours, a 216-colour cube, 20 greys and the
        // other 10 system colours. The order matters, because pixel values are indices into this
        // table.
        for (int i = 0; i < 10; ++i)
            t.push_back(q(sys[i]));
        // Blue varies fastest, so a cube colour sits at index 10 + 36r + 6g + b. Pure red (r = 5)
        // is at 190. The step of 51 spreads six levels over 0 to 255.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    t.push_back(RGBQUAD{static_cast<BYTE>(b * 51), static_cast<BYTE>(g * 51),
                                        static_cast<BYTE>(r * 51), 0});
        // The greys run from 8 to 236 in steps of 12 and fill indices 226 to 245.
        for (int i = 0; i < 20; ++i) {
            const BYTE v = static_cast<BYTE>(8 + i * 12);
            t.push_back(RGBQUAD{v, v, v, 0});
        }
        // The last ten system colours land at 246 to 255, at the top end of the table.
        for (int i = 10; i < 20; ++i)
            t.push_back(q(sys[i]));
    }
    return t;
}

bool ValidDepth(int bpp)
{
    return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

// Creates a device-dependent bitmap whose rows run top-down, with the colour data its depth needs.
// Returns null when the allocation fails, which Enter passes on as a null handle.
std::shared_ptr<Bitmap> NewDDB(int width, int height, int bpp)
{
    std::shared_ptr<Bitmap> bm = NewBitmap(width, height, bpp, true);
    if (!bm)
        return nullptr;
    // A monochrome bitmap gets no colour table. The flag travels through PixelBuffer to SourceOf,
    // which hands it to the transfer together with the DC's background colour.
    bm->monoDDB = bpp == 1;
    if (bpp == 4 || bpp == 8)
        bm->colors = DefaultColorTable(bpp);
    // 16-bit bitmaps made here are 5-5-5. GetDIBits looks at the green mask to tell them from
    // 5-6-5 ones.
    if (bpp == 16)
        bm->masks[0] = 0x7C00, bm->masks[1] = 0x03E0, bm->masks[2] = 0x001F;
    return bm;
}

// Accepts null so that callers can pass the result of a creation straight in; a failed creation
// becomes a null handle.
HBITMAP Enter(const std::shared_ptr<Bitmap>& bm)
{
    return bm ? reinterpret_cast<HBITMAP>(Insert(bm)) : nullptr;
}

// Width and depth of a compatible bitmap for hdc.
std::shared_ptr<Bitmap> Compatible(DC* dc, int width, int height)
{
    // An empty size is not an error: the result is a 1 by 1 monochrome bitmap. This test comes
    // first, so a zero width with a negative height also ends here.
    if (width == 0 || height == 0)
        return NewDDB(1, 1, 1);
    if (width < 0 || height < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Only a memory DC takes its depth from the selected bitmap, and only up to 8 bits. Other
    // cases end in a 32-bit bitmap.
    if (dc && dc->type == DCType::Memory) {
        Bitmap* sel = dc->SelectedBitmap();
        if (sel && sel->bpp == 1)
            return NewDDB(width, height, 1);
        if (sel && sel->bpp <= 8) {
            // The selected bitmap's table replaces the default one, so that equal pixel indices
            // mean equal colours in both bitmaps.
            std::shared_ptr<Bitmap> bm = NewDDB(width, height, sel->bpp);
            if (bm)
                bm->colors = sel->colors;
            return bm;
        }
    }
    return NewDDB(width, height, 32);
}

// The source pixels of a DC for a transfer; a copy when it is also the destination's surface.
bool SourceOf(DC& src, DC& dst, Source& out, std::vector<uint8_t>& copy)
{
    // Direct pixel access is tried first. If the DC has none, a QImage behind its painter or its
    // device can still be read; other targets are reported as not implemented and the transfer
    // fails.
    if (!src.Pixels(out.pb)) {
        // The painter's base transform must be the identity, since the image is then read at plain
        // device coordinates with no offset or scale applied.
        if (src.type == DCType::Painter && src.painter && src.painter->device() &&
            src.painter->device()->devType() == QInternal::Image && src.baseTransform.isIdentity()) {
            if (!PixelsOfImage(*static_cast<QImage*>(src.painter->device()), out.pb)) {
                NotImplemented("reading this image format back");
                return false;
            }
        } else if (src.type == DCType::Device && src.device && src.device->devType() == QInternal::Image) {
            if (!PixelsOfImage(*static_cast<QImage*>(src.device), out.pb)) {
                NotImplemented("reading this image format back");
                return false;
            }
        } else {
            NotImplemented("reading pixels back from a widget's DC");
            return false;
        }
    }
    PixelBuffer dpb;
    // Equal base pointers mean that both DCs draw on one surface. Without the copy, an overlapping
    // transfer would read pixels it had already overwritten.
    if (dst.Pixels(dpb) && dpb.bits == out.pb.bits) {
        // The whole buffer is copied with its stride, so the other fields of out.pb stay valid for
        // the copy. The caller owns the vector and must keep it alive as long as it uses the
        // source.
        copy.assign(out.pb.bits, out.pb.bits + static_cast<size_t>(out.pb.stride) * out.pb.height);
        out.pb.bits = copy.data();
    }
    out.mono = out.pb.monoDDB;
    out.bkColor = ColorOf(src, src.s.bkColor);
    return true;
}

// A logical rectangle to device pixels and whether it runs against the device axes.
QRect DeviceRect(const DC& dc, int x, int y, int w, int h, bool& flipX, bool& flipY)
{
    // Both corners are mapped and the size is taken from their difference, so negative extents and
    // mirrored mappings fall out of the same arithmetic. With a scale of 2, x = 10 and w = -3 map
    // to 20 and 14, giving left 14, width 6 and flipX true.
    const Mapping m(dc.s);
    const POINT a = m.ToDevice(POINT{x, y}), b = m.ToDevice(POINT{x + w, y + h});
    flipX = b.x < a.x;
    flipY = b.y < a.y;
    return QRect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
}

} // namespace

namespace lw::gdi
{

// Counts the bytes that follow the header before the pixels can start: the palette entries, plus
// the colour masks where these are stored outside the header.
size_t ColorTableBytes(const BITMAPINFOHEADER& h, UINT usage)
{
    // The core header has other field offsets and no count of used colours, so its table has the
    // full size for the depth, with 3-byte entries, or 2-byte ones for palette indices.
    if (h.biSize == sizeof(BITMAPCOREHEADER)) {
        const auto& c = reinterpret_cast<const BITMAPCOREHEADER&>(h);
        const size_t n = c.bcBitCount <= 8 ? (size_t{1} << c.bcBitCount) : 0;
        return n * (usage == DIB_PAL_COLORS ? 2 : 3);
    }
    // Up to 8 bits, a zero biClrUsed means a full table and a larger count is cut to it. For
    // example, 8 bits with biClrUsed 16 gives 16 entries, or 64 bytes of RGBQUAD. Deeper formats
    // may carry an optional table, counted up to 256 entries.
    size_t n = 0;
    if (h.biBitCount <= 8)
        n = h.biClrUsed ? std::min<size_t>(h.biClrUsed, size_t{1} << h.biBitCount)
                        : (size_t{1} << h.biBitCount);
    else
        n = std::min<size_t>(h.biClrUsed, 256);
    size_t bytes = n * (usage == DIB_PAL_COLORS ? 2 : 4);
    // Three DWORD masks follow a plain BITMAPINFOHEADER. Longer headers hold the masks in their
    // own fields, so nothing is added for them.
    if (h.biCompression == BI_BITFIELDS && h.biSize == sizeof(BITMAPINFOHEADER))
        bytes += 12;
    return bytes;
}

// Checks a caller's DIB header and describes its pixels as a PixelBuffer without copying them. The
// view borrows the bits, and its colour pointer refers to out.colors, so both must stay alive and
// unmoved while the view is used. Null bits are accepted here, as CreateDIBSection wants only the
// layout.
bool ViewOfDIB(const BITMAPINFO* info, const void* bits, UINT usage, DC* dc, DibView& out)
{
    if (!info || (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const BITMAPINFOHEADER& h = info->bmiHeader;
    int64_t width, height;
    int bpp;
    DWORD compression = BI_RGB;
    // The table starts after the size the header states, so longer header versions are stepped
    // over as well.
    const uint8_t* table = reinterpret_cast<const uint8_t*>(info) + h.biSize;
    size_t entrySize = usage == DIB_PAL_COLORS ? 2 : 4;
    size_t entries = 0;
    if (h.biSize == sizeof(BITMAPCOREHEADER)) {
        const auto& c = reinterpret_cast<const BITMAPCOREHEADER&>(h);
        width = c.bcWidth;
        height = c.bcHeight;
        bpp = c.bcBitCount;
        // In the core form 16 and 32 bits are refused here; other bad depths are caught by the
        // common check further down.
        if (c.bcPlanes != 1 || bpp == 16 || bpp == 32) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        entrySize = usage == DIB_PAL_COLORS ? 2 : 3;
        entries = bpp <= 8 ? (size_t{1} << bpp) : 0;
    } else if (h.biSize >= sizeof(BITMAPINFOHEADER)) {
        width = h.biWidth;
        height = h.biHeight;
        bpp = h.biBitCount;
        compression = h.biCompression;
        if (h.biPlanes != 1) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        if (bpp <= 8)
            entries = h.biClrUsed ? std::min<size_t>(h.biClrUsed, size_t{1} << bpp) : (size_t{1} << bpp);
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (compression == BI_RLE8 || compression == BI_RLE4 || compression == BI_JPEG || compression == BI_PNG) {
        NotImplemented("compressed DIBs");
        return false;
    }
    // The lower bound on height excludes the one negative value whose negation does not fit an
    // int. Bit fields are meaningful only at 16 and 32 bits, so other depths with them are
    // refused.
    if (!ValidDepth(bpp) || width <= 0 || height == 0 || height < -0x7FFFFFFF ||
        (compression != BI_RGB && compression != BI_BITFIELDS) ||
        (compression == BI_BITFIELDS && bpp != 16 && bpp != 32)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const int64_t absHeight = height < 0 ? -height : height;
    // Rows are padded to 4 bytes. A width of 5 at 24 bits is 120 bits, which rounds up to four
    // 32-bit units, or 16 bytes.
    const uint64_t stride = ((static_cast<uint64_t>(width) * bpp + 31) / 32) * 4;
    // The arithmetic is 64-bit, so the product can be compared with the limit before anything is
    // narrowed to int.
    if (width > 0x7FFFFFFF || stride * static_cast<uint64_t>(absHeight) > kMaxBytes) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    bool is565 = false;
    if (compression == BI_BITFIELDS) {
        // With a plain header the masks come right after it. In longer headers they are the fields
        // behind the first 40 bytes, which is the address &h + 1.
        const DWORD* masks = h.biSize == sizeof(BITMAPINFOHEADER) ? reinterpret_cast<const DWORD*>(table)
                                                                  : reinterpret_cast<const DWORD*>(&h + 1);
        // Three layouts are understood: 5-6-5 and 5-5-5 at 16 bits, and 8-8-8 at 32 bits. Only
        // 5-6-5 needs a flag, as the others are what these depths mean without masks.
        if (bpp == 16 && masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F)
            is565 = true;
        else if (!(bpp == 16 && masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F) &&
                 !(bpp == 32 && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF)) {
            NotImplemented("DIBs with these colour masks");
            return false;
        }
        // The masks lie between the header and the colour table, so the table pointer moves past
        // them before any entry is read.
        if (h.biSize == sizeof(BITMAPINFOHEADER))
            table += 12;
    }
    out.colors.clear();
    if (entries) {
        // Here the table holds WORD indices into the palette selected in the DC. With no DC, no
        // palette or an index past its end, the entry becomes black, so the table keeps its length
        // and later entries keep their positions.
        if (usage == DIB_PAL_COLORS) {
            Palette* pal = dc && dc->s.palette ? dc->s.palette.as<Palette>() : nullptr;
            const auto* idx = reinterpret_cast<const WORD*>(table);
            for (size_t i = 0; i < entries; ++i) {
                RGBQUAD q{0, 0, 0, 0};
                if (pal) {
                    std::lock_guard<std::mutex> guard(pal->lock);
                    if (idx[i] < pal->entries.size()) {
                        const PALETTEENTRY& e = pal->entries[idx[i]];
                        q = RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0};
                    }
                }
                out.colors.push_back(q);
            }
        } else {
            for (size_t i = 0; i < entries; ++i) {
                // The entry size is 3 bytes for a core header and 4 otherwise. Blue, green and red
                // come first in both, and the reserved byte is stored as zero.
                const uint8_t* e = table + i * entrySize;
                out.colors.push_back(RGBQUAD{e[0], e[1], e[2], 0});
            }
        }
    }
    out.compression = compression;
    out.imageBytes = static_cast<size_t>(stride * static_cast<uint64_t>(absHeight));
    out.pb = PixelBuffer{};
    out.pb.bits = const_cast<uint8_t*>(static_cast<const uint8_t*>(bits));
    out.pb.width = static_cast<int>(width);
    out.pb.height = static_cast<int>(absHeight);
    // The stride stays positive even for bottom-up images; topDown alone tells the direction of
    // the rows.
    out.pb.stride = static_cast<ptrdiff_t>(stride);
    out.pb.bpp = bpp;
    out.pb.topDown = height < 0;
    out.pb.is565 = is565;
    out.pb.colors = out.colors.empty() ? nullptr : out.colors.data();
    out.pb.numColors = static_cast<int>(out.colors.size());
    return true;
}

} // namespace lw::gdi

// Depth is planes times bits per pixel, and the product must be one of the supported depths. An
// empty size gives the 1 by 1 monochrome bitmap, as in Compatible, and then the initial bits are
// ignored.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits)
{
    const UINT bpp = planes * bitsPerPixel;
    if (width < 0 || height < 0 || planes == 0 || planes > 32 || !ValidDepth(static_cast<int>(bpp))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (width == 0 || height == 0)
        return Enter(NewDDB(1, 1, 1));
    std::shared_ptr<Bitmap> bm = NewDDB(width, height, static_cast<int>(bpp));
    if (!bm)
        return nullptr;
    if (bits) {
        // The caller's rows are padded to 2 bytes, not to the bitmap's own stride, so they are
        // copied one at a time. A width of 17 at 1 bit takes two words, or 4 bytes.
        const size_t src = ((static_cast<size_t>(width) * bpp + 15) / 16) * 2;
        for (int y = 0; y < height; ++y)
            std::memcpy(bm->bits + y * bm->stride, static_cast<const uint8_t*>(bits) + y * src, src);
    }
    return Enter(bm);
}

// bmWidthBytes is not consulted: CreateBitmap works out the row length from the width and depth,
// so bmBits must hold word-aligned rows.
HBITMAP CreateBitmapIndirect(const BITMAP* bitmap)
{
    if (!bitmap) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateBitmap(bitmap->bmWidth, bitmap->bmHeight, bitmap->bmPlanes, bitmap->bmBitsPixel,
                        bitmap->bmBits);
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    if (!dc)
        return nullptr;
    return Enter(Compatible(dc.get(), width, height));
}

// The result is an ordinary compatible bitmap; nothing marks it as discardable.
HBITMAP CreateDiscardableBitmap(HDC hdc, int width, int height)
{
    return CreateCompatibleBitmap(hdc, width, height);
}

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD)
{
    // Cleared before any check, so that every failure below leaves the caller with a null pointer.
    if (bits)
        *bits = nullptr;
    if (section) {
        NotImplemented("DIB sections in file mappings");
        return nullptr;
    }
    std::shared_ptr<DC> dc;
    // The DC is optional, since only DIB_PAL_COLORS needs its palette. A handle that is given but
    // not found still fails the call.
    if (hdc) {
        dc = FindDC(hdc);
        if (!dc)
            return nullptr;
    }
    DibView view;
    // Null bits are passed because only the layout and colours are wanted; NewBitmap supplies the
    // storage.
    if (!ViewOfDIB(info, nullptr, usage, dc.get(), view))
        return nullptr;
    std::shared_ptr<Bitmap> bm = NewBitmap(view.pb.width, view.pb.height, view.pb.bpp, view.pb.topDown);
    if (!bm)
        return nullptr;
    bm->dibSection = true;
    bm->colors = view.colors;
    bm->compression = view.compression;
    if (view.pb.bpp == 16) {
        if (view.pb.is565)
            bm->masks[0] = 0xF800, bm->masks[1] = 0x07E0, bm->masks[2] = 0x001F;
        else
            bm->masks[0] = 0x7C00, bm->masks[1] = 0x03E0, bm->masks[2] = 0x001F;
    } else if (view.pb.bpp == 32) {
        bm->masks[0] = 0xFF0000, bm->masks[1] = 0xFF00, bm->masks[2] = 0xFF;
    }
    // The stored header is rebuilt in the 40-byte form whatever form the caller used, so a section
    // made from a core header has the same fields as any other.
    BITMAPINFOHEADER& hd = bm->header;
    hd = BITMAPINFOHEADER{};
    hd.biSize = sizeof(BITMAPINFOHEADER);
    hd.biWidth = view.pb.width;
    // The sign carries the row order: a negative height marks a top-down section.
    hd.biHeight = view.pb.topDown ? -view.pb.height : view.pb.height;
    hd.biPlanes = 1;
    hd.biBitCount = static_cast<WORD>(view.pb.bpp);
    hd.biCompression = view.compression;
    hd.biSizeImage = static_cast<DWORD>(bm->Bytes());
    // A core header ends before these fields, so reading them from one would run past it.
    if (info->bmiHeader.biSize >= sizeof(BITMAPINFOHEADER)) {
        hd.biXPelsPerMeter = info->bmiHeader.biXPelsPerMeter;
        hd.biYPelsPerMeter = info->bmiHeader.biYPelsPerMeter;
        hd.biClrUsed = info->bmiHeader.biClrUsed;
        hd.biClrImportant = info->bmiHeader.biClrImportant;
    }
    // The program receives the bitmap's own storage, not a copy, so the pointer must not be used
    // after the bitmap is gone.
    if (bits)
        *bits = bm->bits;
    return Enter(bm);
}

// Converts a band of DIB scans into the bitmap. Here start and lines count scans in the DIB's own
// order, so in a bottom-up DIB scan 0 is the lowest row.
int SetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
              UINT usage)
{
    std::shared_ptr<DC> dc = hdc ? FindDC(hdc) : nullptr;
    std::shared_ptr<Bitmap> bm = FindAs<Bitmap>(bitmap);
    if (!bm || !bits)
        return 0;
    DibView view;
    if (!ViewOfDIB(info, bits, usage, dc.get(), view))
        return 0;
    const int H = view.pb.height;
    if (start >= static_cast<UINT>(H))
        return 0;
    lines = std::min<UINT>(lines, static_cast<UINT>(H) - start);
    // The bits hold only the scans passed in, the first one at the start of the buffer. The band
    // is therefore read top-down with row k as scan start + k, and the real direction is applied
    // to y alone.
    PixelBuffer band = view.pb;
    band.topDown = true;
    band.height = static_cast<int>(lines);
    PixelBuffer dst;
    PixelsOfBitmap(*bm, dst);
    ColorMatcher matcher(dst.colors, dst.numColors);
    const int w = std::min(band.width, dst.width);
    std::vector<uint32_t> row(static_cast<size_t>(band.width));
    for (UINT k = 0; k < lines; ++k) {
        const int scan = static_cast<int>(start + k);
        // For a bottom-up DIB of height 10 and start 2, the first row in memory goes to y = 10 - 1
        // - 2 = 7.
        const int y = view.pb.topDown ? scan : H - 1 - scan;
        // y is computed from the DIB's height, which may exceed the bitmap's. Such rows are
        // skipped but still count in the returned total.
        if (y < 0 || y >= dst.height)
            continue;
        ReadRow(band, static_cast<int>(k), 0, band.width, row.data());
        // The fourth byte is kept only for a 32-bit target; elsewhere it is cleared before the
        // colours are matched or packed.
        if (dst.bpp != 32)
            for (auto& v : row)
                v &= 0xFFFFFF;
        WriteRow(dst, y, 0, w, row.data(), nullptr, &matcher);
    }
    return static_cast<int>(lines);
}

// Works in up to three ways: a zero bit count asks for the bitmap's format, null bits ask for the
// header and colour table, and otherwise the scans are converted as well. The header is updated in
// place, so the caller must leave room behind it for a full colour table or the masks.
int GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT usage)
{
    std::shared_ptr<DC> dc = hdc ? FindDC(hdc) : nullptr;
    std::shared_ptr<Bitmap> bm = FindAs<Bitmap>(bitmap);
    if (!bm || !info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
        if (bm)
            SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biBitCount == 0) {
        h.biWidth = bm->width;
        h.biHeight = bm->dibSection && bm->topDown ? -bm->height : bm->height;
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(bm->bpp);
        // Bit fields are reported only for 5-6-5, which plain BI_RGB cannot express; 5-5-5 is what
        // BI_RGB means at 16 bits.
        h.biCompression = bm->bpp == 16 && bm->masks[1] == 0x07E0 ? BI_BITFIELDS : BI_RGB;
        h.biSizeImage =
            static_cast<DWORD>(((static_cast<uint64_t>(bm->width) * bm->bpp + 31) / 32) * 4 * bm->height);
        h.biClrUsed = 0;
        h.biClrImportant = 0;
        // When a buffer is given too, the call goes on and uses the format just filled in.
        if (!bits)
            return bm->height;
    }
    const int bpp = h.biBitCount;
    if (!ValidDepth(bpp) || (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const bool topDown = h.biHeight < 0;
    const uint64_t stride = ((static_cast<uint64_t>(bm->width) * bpp + 31) / 32) * 4;
    // The caller's width is replaced by the bitmap's, because rows are always written at full
    // width. The buffer must be sized with the bitmap's width and the requested depth.
    h.biWidth = bm->width;
    h.biSizeImage = static_cast<DWORD>(stride * bm->height);
    // The colour table of the result.
    std::vector<RGBQUAD> table;
    // The bitmap's own table can serve only when the depth is the same. Any other palette depth
    // gets the default table, and the pixels are matched to it.
    const bool sameTable = bpp <= 8 && bpp == bm->bpp && !bm->colors.empty();
    if (bpp <= 8) {
        table = sameTable ? bm->colors : DefaultColorTable(bpp);
        // A short table is padded with black to the full size, so at 8 bits 256 entries, or 1024
        // bytes, are written behind the header.
        table.resize(size_t{1} << bpp, RGBQUAD{0, 0, 0, 0});
        // Palette indices are given as the identity sequence 0, 1, 2 and so on, one WORD each.
        if (usage == DIB_PAL_COLORS) {
            auto* idx = reinterpret_cast<WORD*>(info->bmiColors);
            for (size_t i = 0; i < table.size(); ++i)
                idx[i] = static_cast<WORD>(i);
        } else {
            std::memcpy(info->bmiColors, table.data(), table.size() * sizeof(RGBQUAD));
        }
        h.biClrUsed = 0;
    } else if (h.biCompression == BI_BITFIELDS) {
        auto* masks = reinterpret_cast<DWORD*>(info->bmiColors);
        // The green mask the caller passes in chooses the layout: 0x07E0 asks for 5-6-5, and
        // anything else is replaced with the 5-5-5 masks. The same mask is read again for
        // dst.is565.
        if (bpp == 16 && masks[1] != 0x07E0)
            masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
        if (bpp == 32)
            masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    }
    if (!bits)
        return bm->height;
    const int H = bm->height;
    if (start >= static_cast<UINT>(H))
        return 0;
    lines = std::min<UINT>(lines, static_cast<UINT>(H) - start);
    PixelBuffer src;
    PixelsOfBitmap(*bm, src);
    PixelBuffer dst;
    dst.bits = static_cast<uint8_t*>(bits);
    dst.width = bm->width;
    dst.height = static_cast<int>(lines);
    dst.stride = static_cast<ptrdiff_t>(stride);
    dst.bpp = bpp;
    // Row k of the buffer is the k-th scan delivered, so the buffer counts as top-down even for a
    // bottom-up result. The direction is applied when choosing the bitmap row y.
    dst.topDown = true;
    dst.is565 = bpp == 16 && h.biCompression == BI_BITFIELDS &&
                reinterpret_cast<DWORD*>(info->bmiColors)[1] == 0x07E0;
    dst.colors = table.empty() ? nullptr : table.data();
    dst.numColors = static_cast<int>(table.size());
    ColorMatcher matcher(dst.colors, dst.numColors);
    std::vector<uint32_t> row(static_cast<size_t>(bm->width));
    // Rows can be copied as bytes when the depths agree and a pixel value means the same on both
    // sides: the same table up to 8 bits, or the same green width at 16.
    const bool raw = bpp == bm->bpp && (bpp > 8 ? (bpp != 16 || dst.is565 == src.is565) : sameTable);
    for (UINT k = 0; k < lines; ++k) {
        const int scan = static_cast<int>(start + k);
        const int y = topDown ? scan : H - 1 - scan;
        if (raw) {
            std::memcpy(dst.Row(static_cast<int>(k)), src.Row(y),
                        static_cast<size_t>(std::min<ptrdiff_t>(dst.stride, src.stride)));
            continue;
        }
        ReadRow(src, y, 0, bm->width, row.data());
        // A 32-bit to 32-bit request has already taken the raw path, so every row that reaches
        // this point has its fourth byte cleared.
        if (bpp != 32 || bm->bpp != 32)
            for (auto& v : row)
                v &= 0xFFFFFF;
        WriteRow(dst, static_cast<int>(k), 0, bm->width, row.data(), nullptr, &matcher);
    }
    return static_cast<int>(lines);
}

// Works on the section selected in the DC and copies as many entries as exist from start on. With
// 16 entries, start 10 and count 20, it returns 6; a start past the end returns 0.
UINT GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD* colors)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    if (!dc || !colors)
        return 0;
    Bitmap* bm = dc->SelectedBitmap();
    if (!bm || !bm->dibSection || bm->bpp > 8)
        return 0;
    UINT n = 0;
    for (size_t i = start; i < bm->colors.size() && n < count; ++i, ++n)
        colors[n] = bm->colors[i];
    return n;
}

UINT SetDIBColorTable(HDC hdc, UINT start, UINT count, const RGBQUAD* colors)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    if (!dc || !colors)
        return 0;
    Bitmap* bm = dc->SelectedBitmap();
    if (!bm || !bm->dibSection || bm->bpp > 8)
        return 0;
    UINT n = 0;
    // Existing entries are replaced but the table never grows, so the count returned may be less
    // than the count asked for.
    for (size_t i = start; i < bm->colors.size() && n < count; ++i, ++n) {
        bm->colors[i] = colors[n];
        // Keeps the reserved byte zero, as in the tables ViewOfDIB builds.
        bm->colors[i].rgbReserved = 0;
    }
    return n;
}

// Returns rows from the top down, packed to 2 bytes instead of the 4 bytes of a DIB. With null
// bits the result is the number of bytes needed.
LONG GetBitmapBits(HBITMAP bitmap, LONG size, LPVOID bits)
{
    std::shared_ptr<Bitmap> bm = FindAs<Bitmap>(bitmap);
    if (!bm)
        return 0;
    // A width of 9 at 8 bits is 72 bits, which rounds up to five words, or 10 bytes per row.
    const size_t row = ((static_cast<size_t>(bm->width) * bm->bpp + 15) / 16) * 2;
    const size_t total = row * bm->height;
    if (!bits)
        return static_cast<LONG>(total);
    if (size <= 0)
        return 0;
    const size_t want = std::min(total, static_cast<size_t>(size));
    PixelBuffer pb;
    PixelsOfBitmap(*bm, pb);
    size_t done = 0;
    for (int y = 0; y < bm->height && done < want; ++y) {
        // The last piece may be part of a row, so any size the caller gives is filled exactly and
        // never exceeded.
        const size_t n = std::min(row, want - done);
        std::memcpy(static_cast<uint8_t*>(bits) + done, pb.Row(y), n);
        done += n;
    }
    return static_cast<LONG>(done);
}

// The reverse of GetBitmapBits, with the same word-aligned rows and no conversion. A short buffer
// changes only the leading bytes, and the rest of the bitmap keeps its pixels.
LONG SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits)
{
    std::shared_ptr<Bitmap> bm = FindAs<Bitmap>(bitmap);
    if (!bm || !bits)
        return 0;
    const size_t row = ((static_cast<size_t>(bm->width) * bm->bpp + 15) / 16) * 2;
    const size_t want = std::min<size_t>(row * bm->height, size);
    PixelBuffer pb;
    PixelsOfBitmap(*bm, pb);
    size_t done = 0;
    for (int y = 0; y < bm->height && done < want; ++y) {
        const size_t n = std::min(row, want - done);
        std::memcpy(pb.Row(y), static_cast<const uint8_t*>(bits) + done, n);
        done += n;
    }
    return static_cast<LONG>(done);
}

// The dimension is a value kept for the program; setting it changes neither the pixels nor the
// width and height.
BOOL SetBitmapDimensionEx(HBITMAP bitmap, int width, int height, LPSIZE previous)
{
    std::shared_ptr<Bitmap> bm = FindAs<Bitmap>(bitmap);
    if (!bm)
        return FALSE;
    // The old value is handed out before it is overwritten.
    if (previous)
        *previous = bm->dimension;
    bm->dimension = SIZE{width, height};
    return TRUE;
}

BOOL GetBitmapDimensionEx(HBITMAP bitmap, LPSIZE size)
{
    std::shared_ptr<Bitmap> bm = FindAs<Bitmap>(bitmap);
    if (!bm || !size)
        return FALSE;
    *size = bm->dimension;
    return TRUE;
}

// Draws a band of DIB scans without scaling. The destination origin is in logical units, but width
// and height are device pixels, so only the origin goes through the mapping.
int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc,
                      UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    if (!dc)
        return 0;
    if (!bits || width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    DibView view;
    if (!ViewOfDIB(info, bits, usage, dc.get(), view))
        return 0;
    if (lines == 0)
        return 0;
    const bool topDown = view.pb.topDown;
    Source src;
    // As in SetDIBits, the buffer begins with the first scan passed, so it is read top-down. The
    // Transfer call below mirrors it vertically when the DIB is bottom-up.
    src.pb = view.pb;
    src.pb.topDown = true;
    src.pb.height = static_cast<int>(std::min<UINT>(lines, static_cast<UINT>(view.pb.height)));
    const POINT d = Mapping(dc->s).ToDevice(POINT{xDest, yDest});
    const QRect dstRect(d.x, d.y, static_cast<int>(width), static_cast<int>(height));
    // ySrc counts scans of the whole DIB, while the band starts at startScan. With ySrc 40 and
    // startScan 30, the source begins at row 10 of the band.
    const QRect srcRect(xSrc, ySrc - static_cast<int>(startScan), static_cast<int>(width),
                        static_cast<int>(height));
    if (dstRect.isEmpty())
        return static_cast<int>(lines);
    if (!Transfer(*dc, dstRect, false, !topDown, &src, srcRect, SRCCOPY))
        return 0;
    return static_cast<int>(src.pb.height);
}

// Gives direct access to a rectangle of the DC's surface, or FALSE when the caller has to draw the
// ordinary way. The pointer is borrowed and holds no reference, so the surface must outlive its
// use.
BOOL lw::GetSurfacePixels(HDC hdc, const RECT& rect, SurfacePixels* pixels)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    PixelBuffer pb;
    if (!dc || !pixels || !dc->Pixels(pb) || pb.bpp != 32 || pb.monoDDB)
        return FALSE;
    const Mapping map(dc->s);
    // Equal extents mean a scale of one in both directions, so the logical width and height below
    // can be used as device pixels.
    if (map.ve.cx != map.we.cx || map.ve.cy != map.we.cy || rect.right <= rect.left ||
        rect.bottom <= rect.top)
        return FALSE;
    const POINT at = map.ToDevice(POINT{rect.left, rect.top});
    const QRect device(at.x, at.y, rect.right - rect.left, rect.bottom - rect.top);
    // Writes through the raw pointer are not clipped, so a rectangle with even one pixel outside
    // the visible region is refused.
    if (!QRegion(device).subtracted(VisibleRegion(*dc)).isEmpty())
        return FALSE;
    pixels->bits = pb.Row(device.top()) + static_cast<ptrdiff_t>(device.left()) * 4;
    // In a bottom-up surface the next row down lies at a lower address, hence the negative step.
    pixels->rowStep = static_cast<LONG>(pb.topDown ? pb.stride : -pb.stride);
    pixels->fourth = pb.opaqueAlpha ? 0xFF : 0;
    return TRUE;
}

void lw::ClearSurfacePixels(const SurfacePixels& pixels, int width, int rows)
{
    if (!pixels.bits || width <= 0 || rows <= 0)
        return;
    // The surface's fourth byte goes on top of black: 0xFF gives 0xFF000000, and 0 gives plain
    // zero.
    const uint32_t black = uint32_t(pixels.fourth) << 24;
    // The rows are split into ranges and each iteration writes only its own row, so the workers
    // need no lock.
    lw::ParallelFor(size_t(rows), [&](size_t begin, size_t end) {
        for (size_t r = begin; r < end; ++r) {
            // The row number is made signed before the multiplication, so that a negative rowStep
            // moves backwards through memory.
            auto* row = reinterpret_cast<uint32_t*>(pixels.bits + static_cast<ptrdiff_t>(r) * pixels.rowStep);
            std::fill(row, row + width, black);
        }
    });
}

int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                  DWORD rop)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    if (!dc)
        return 0;
    Source src;
    DibView view;
    // A raster operation that uses no source ignores bits and info altogether, so both may be null
    // then.
    const bool needS = UsesSource(rop);
    if (needS) {
        if (!bits) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        if (!ViewOfDIB(info, bits, usage, dc.get(), view))
            return 0;
        src.pb = view.pb;
    }
    bool fx = false, fy = false;
    const QRect dst = DeviceRect(*dc, xDest, yDest, destWidth, destHeight, fx, fy);
    if (dst.isEmpty() || srcWidth == 0 || srcHeight == 0)
        return 0;
    const int sw = std::abs(srcWidth), sh = std::abs(srcHeight);
    // A negative extent runs back from the start point. xSrc = 10 with srcWidth = -4 covers
    // columns 6 to 9, so sx is 6 and sw is 4.
    const int sx = srcWidth < 0 ? xSrc + srcWidth : xSrc;
    int sy = srcHeight < 0 ? ySrc + srcHeight : ySrc;
    // Source coordinates of a bottom-up DIB count from its lower edge, while Transfer takes rows
    // from the top. With height 100, sy 10 and sh 20, the top row is 70.
    if (needS && !view.pb.topDown)
        sy = view.pb.height - sy - sh;
    // Mirroring on both sides cancels out, so the image is flipped only when exactly one of them
    // runs backwards.
    const bool mirrorX = fx != (srcWidth < 0);
    const bool mirrorY = fy != (srcHeight < 0);
    if (!Transfer(*dc, dst, mirrorX, mirrorY, needS ? &src : nullptr, QRect(sx, sy, sw, sh), rop))
        return 0;
    // The result is the number of source scans, not the height drawn.
    return sh;
}

// Each rectangle goes through the mapping of its own DC, so the transfer also scales when the two
// mappings differ. BitBlt and PatBlt come through here too.
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int srcWidth,
                int srcHeight, DWORD rop)
{
    std::shared_ptr<DC> d = FindDC(dest);
    if (!d)
        return FALSE;
    bool fx = false, fy = false;
    const QRect dst = DeviceRect(*d, x, y, width, height, fx, fy);
    // This return comes before the source DC is looked up, which lets PatBlt pass a null source
    // and empty source sizes.
    if (!UsesSource(rop))
        return Transfer(*d, dst, false, false, nullptr, QRect(), rop);
    std::shared_ptr<DC> s = FindDC(src);
    if (!s)
        return FALSE;
    bool sfx = false, sfy = false;
    const QRect srcRect = DeviceRect(*s, xSrc, ySrc, srcWidth, srcHeight, sfx, sfy);
    // Nothing to draw counts as success, and the source pixels are not fetched.
    if (dst.isEmpty() || srcRect.isEmpty())
        return TRUE;
    Source source;
    // Declared here because source may point into it until Transfer has finished.
    std::vector<uint8_t> copy;
    if (!SourceOf(*s, *d, source, copy))
        return FALSE;
    return Transfer(*d, dst, fx != sfx, fy != sfy, &source, srcRect, rop);
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop)
{
    // The same logical size in both DCs: different mappings stretch, as in GDI.
    return StretchBlt(dest, x, y, width, height, src, xSrc, ySrc, width, height, rop);
}

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop)
{
    // PatBlt has no source DC to offer, so an operation that needs one is refused before
    // StretchBlt would look up the null handle.
    if (UsesSource(rop)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return StretchBlt(hdc, x, y, width, height, nullptr, 0, 0, 0, 0, rop);
}

namespace
{

// Samples the source rectangle onto the destination rectangle (nearest pixel) for blends.
template <class Combine>
bool Sampled(DC& d, const QRect& dst, Source& source, const QRect& srcRect, Combine combine)
{
    return Put(
        d, QRegion(dst),
        [&](int y, int x0, int n, uint32_t* out) {
            // Maps the centre of the destination row to a source row; doubling avoids fractions.
            // When 2 rows are stretched to 4, the results are 0, 0, 1, 1. The product is 64-bit so
            // that large rectangles do not overflow it.
            const int sy =
                srcRect.top() +
                static_cast<int>((static_cast<int64_t>(2 * (y - dst.top()) + 1) * srcRect.height()) /
                                 (2 * dst.height()));
            // Samples outside the source become zero, the same value TransparentBlt gives to its
            // key colour.
            if (sy < 0 || sy >= source.pb.height) {
                std::fill(out, out + n, 0u);
                return;
            }
            const uint32_t* row = source.ReadRowCached(sy);
            for (int i = 0; i < n; ++i) {
                const int sx =
                    srcRect.left() +
                    static_cast<int>((static_cast<int64_t>(2 * (x0 + i - dst.left()) + 1) * srcRect.width()) /
                                     (2 * dst.width()));
                out[i] = (sx < 0 || sx >= source.pb.width) ? 0u : combine(row[sx]);
            }
        },
        R2_COPYPEN);
}

} // namespace

BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int srcWidth,
                    int srcHeight, UINT transparent)
{
    std::shared_ptr<DC> d = FindDC(dest), s = FindDC(src);
    if (!d || !s)
        return FALSE;
    if (width < 0 || height < 0 || srcWidth < 0 || srcHeight < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    bool fx, fy;
    const QRect dst = DeviceRect(*d, x, y, width, height, fx, fy);
    const QRect srcRect = DeviceRect(*s, xSrc, ySrc, srcWidth, srcHeight, fx, fy);
    if (dst.isEmpty() || srcRect.isEmpty())
        return TRUE;
    Source source;
    std::vector<uint8_t> copy;
    if (!SourceOf(*s, *d, source, copy))
        return FALSE;
    // The key is converted through the source DC, as it has to be compared with pixels read from
    // there.
    const uint32_t key = ColorOf(*s, transparent);
    // The fourth byte of the source takes no part in the comparison. Pixels that differ from the
    // key get full alpha, so they are drawn opaque whatever that byte held.
    return Sampled(*d, dst, source, srcRect,
                   [key](uint32_t v) { return (v & 0xFFFFFF) == key ? 0u : (0xFF000000u | (v & 0xFFFFFF)); });
}

BOOL AlphaBlend(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int srcWidth,
                int srcHeight, BLENDFUNCTION blend)
{
    std::shared_ptr<DC> d = FindDC(dest), s = FindDC(src);
    if (!d || !s)
        return FALSE;
    if (blend.BlendOp != AC_SRC_OVER || width < 0 || height < 0 || srcWidth < 0 || srcHeight < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    bool fx, fy;
    const QRect dst = DeviceRect(*d, x, y, width, height, fx, fy);
    const QRect srcRect = DeviceRect(*s, xSrc, ySrc, srcWidth, srcHeight, fx, fy);
    // The source rectangle must lie inside the source surface. The direct loop below relies on
    // this and indexes rows and columns without a bounds test.
    if (!QRect(QPoint(0, 0), s->Size()).contains(srcRect)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (dst.isEmpty() || srcRect.isEmpty())
        return TRUE;
    Source source;
    std::vector<uint8_t> copy;
    if (!SourceOf(*s, *d, source, copy))
        return FALSE;
    const uint32_t sca = blend.SourceConstantAlpha;
    // Per-pixel alpha is honoured only for a 32-bit source; for other depths the constant alpha
    // alone applies.
    const bool perPixel = (blend.AlphaFormat & AC_SRC_ALPHA) && source.pb.bpp == 32;
    PixelBuffer dpb;
    if (d->Pixels(dpb)) {
        // Straight on the pixels, so that the destination's alpha is kept as GDI computes it.
        ColorMatcher matcher(dpb.colors, dpb.numColors);
        // This path bypasses Put, so it has to do its own clipping. The rectangles of a QRegion do
        // not overlap, so no pixel is blended twice.
        const QRegion r = QRegion(dst) & VisibleRegion(*d);
        std::vector<uint32_t> drow;
        for (const QRect& rc : r) {
            drow.resize(static_cast<size_t>(rc.width()));
            // QRect::bottom() is the last row inside the rectangle, hence the inclusive
            // comparison.
            for (int yy = rc.top(); yy <= rc.bottom(); ++yy) {
                const int sy =
                    srcRect.top() +
                    static_cast<int>((static_cast<int64_t>(2 * (yy - dst.top()) + 1) * srcRect.height()) /
                                     (2 * dst.height()));
                const uint32_t* srow = source.ReadRowCached(sy);
                ReadRow(dpb, yy, rc.left(), rc.width(), drow.data());
                for (int i = 0; i < rc.width(); ++i) {
                    const int sx =
                        srcRect.left() +
                        static_cast<int>(
                            (static_cast<int64_t>(2 * (rc.left() + i - dst.left()) + 1) * srcRect.width()) /
                            (2 * dst.width()));
                    const uint32_t sv = srow[sx];
                    // The effective source alpha, which decides how much of the destination
                    // remains. A pixel alpha of 128 with a constant alpha of 128 gives (16384 +
                    // 127) / 255 = 64.
                    const uint32_t sa = perPixel ? ((sv >> 24) * sca + 127) / 255 : sca;
                    uint32_t out = 0;
                    for (int sh = 0; sh < 32; sh += 8) {
                        // Colour channels are scaled by the constant alpha only, since
                        // AC_SRC_ALPHA sources are already premultiplied. Without per-pixel alpha
                        // the source counts as opaque, so its alpha channel is 255.
                        const uint32_t sc = sh == 24 ? (perPixel ? (sv >> 24) : 255) : ((sv >> sh) & 0xFF);
                        const uint32_t dc2 = (drow[i] >> sh) & 0xFF;
                        // Adding 127 before dividing rounds to the nearest value. With constant
                        // alpha 128, source 200 and destination 100, the sum is 100 + 50 = 150.
                        const uint32_t v = (sc * sca + 127) / 255 + (dc2 * (255 - sa) + 127) / 255;
                        // The sum can exceed 255 when a source colour is larger than its alpha;
                        // the clamp keeps it from spilling into the next channel.
                        out |= std::min<uint32_t>(v, 255) << sh;
                    }
                    if (dpb.bpp != 32)
                        out &= 0xFFFFFF;
                    drow[i] = out;
                }
                WriteRow(dpb, yy, rc.left(), rc.width(), drow.data(), nullptr, &matcher);
            }
        }
        return TRUE;
    }
    // Without direct pixels, each sample is turned into a premultiplied colour and Put does the
    // blending.
    return Sampled(*d, dst, source, srcRect, [&](uint32_t v) {
        const uint32_t a = perPixel ? (v >> 24) : 255;
        uint32_t out = ((a * sca + 127) / 255) << 24;
        for (int sh = 0; sh < 24; sh += 8) {
            // Without per-pixel alpha this leaves the channel as it was, as the alpha is 255. The
            // next line scales it by the constant alpha, so colour and alpha stay in step: 200 at
            // alpha 128 becomes 100.
            const uint32_t c = perPixel ? ((v >> sh) & 0xFF) : (((v >> sh) & 0xFF) * 255 + 127) / 255;
            out |= ((c * sca + 127) / 255) << sh;
        }
        return out;
    });
}

namespace
{
// Atomic, so the loader can be installed while another thread is loading a bitmap.
std::atomic<lw::BitmapLoader> g_loader{nullptr};
constexpr const char* kBitmapLoaderHook = "BitmapLoader";
// The resource layer installs it when it loads.
const lw::ExpectedHook g_expectBitmapLoader(kBitmapLoaderHook, [] { return g_loader.load() != nullptr; });
} // namespace

// Returns the loader that was there before, so the caller can put it back later.
lw::BitmapLoader lw::SetBitmapLoader(BitmapLoader loader)
{
    return g_loader.exchange(loader);
}

HBITMAP lw::LoadBitmapResource(HINSTANCE module, LPCSTR name)
{
    // The hook is read once into a local, so replacing it on another thread cannot make it null
    // between the test and the call.
    BitmapLoader loader = CheckedHook(g_loader.load(), kBitmapLoaderHook);
    if (!loader) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return nullptr;
    }
    return loader(module, name);
}
