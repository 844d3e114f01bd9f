// Image lists: the images one below the other in a top-down 32-bit DIB section (image i at row
// i * cy), the mask likewise in a 1-bit DIB section. Drawing composes the part asked for in two
// small 32-bit sections and puts them on the DC with the raster operations, so the pixels are
// exact on every kind of DC: SRCAND with the mask (white where transparent) and SRCPAINT with the
// image (black where transparent), or one SRCCOPY when nothing is transparent.

#include "gdi/gdi.h"
#include "mfc/CWinApp.h"
#include "mfc/afxcmn.h"
#include "mfc/commctrl.h"
#include "win32/error.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{

// Even at 4096 by 4096 one image takes 64 MB, so the 256 MB limit in Reserve leaves room for four
// images of the largest size.
constexpr int kMaxSide = 4096;
constexpr UINT kLoadFromFile = 0x0010; // LR_LOADFROMFILE

// COLORREF keeps red in the low byte, a 32-bit DIB pixel keeps blue there, so the two ends are
// swapped: RGB(255, 128, 0) is 0x0080FF and becomes 0xFF8000. The top byte is dropped, so the CLR_
// constants have to be tested before they come here.
uint32_t PixelOf(COLORREF c)
{
    return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}
// The way back from PixelOf. The casts to BYTE drop whatever the top byte of the pixel holds.
COLORREF ColorOf(uint32_t p)
{
    return RGB(static_cast<BYTE>(p >> 16), static_cast<BYTE>(p >> 8), static_cast<BYTE>(p));
}

struct Section {
    HBITMAP bitmap = nullptr;
    void* bits = nullptr;
};

// A top-down DIB section of 32 or 1 bits per pixel (the 1-bit one with black at 0, white at 1).
Section MakeSection(int width, int height, int bits)
{
    // BITMAPINFO declares a single colour entry, but a 1-bit section needs two, hence the local
    // struct with room for both. At 32 bits the colours go unused.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colors[2];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    // The negative height makes the section top-down, which the row arithmetic in Pixels and
    // MaskRow depends on.
    info.header.biHeight = -height;
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(bits);
    info.header.biCompression = BI_RGB;
    info.colors[1] = RGBQUAD{255, 255, 255, 0};
    Section s;
    s.bitmap =
        CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &s.bits, nullptr, 0);
    if (!s.bitmap)
        s.bits = nullptr;
    return s;
}

// The pixels of any bitmap, top row first, 32 bits (0x00RRGGBB); false for a bad handle.
bool ReadPixels(HBITMAP bitmap, std::vector<uint32_t>& out, int& width, int& height)
{
    // This rejects null and foreign handles and sides above 32768 before the buffer is sized from
    // them.
    BITMAP b{};
    if (!bitmap || GetObjectA(bitmap, sizeof b, &b) == 0 || b.bmWidth <= 0 || b.bmHeight <= 0 ||
        b.bmWidth > (1 << 15) || b.bmHeight > (1 << 15)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    width = b.bmWidth;
    height = b.bmHeight;
    out.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    // Asking for a negative height makes GetDIBits deliver the top row first, whichever way up the
    // bitmap is stored.
    BITMAPINFO info = lw::Dib32Info(width, -height);
    HDC dc = CreateCompatibleDC(nullptr);
    // The top byte of a 32-bit source can come through here. Callers that compare or store colours
    // therefore mask with 0xFFFFFF, while IconPixels reads that byte as alpha.
    const int rows = GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), out.data(), &info, DIB_RGB_COLORS);
    DeleteDC(dc);
    return rows == height;
}

// One list and its storage. Images 0 to count - 1 are in use and capacity is how many the sections
// can hold. The methods don't take the lock themselves: the exported functions hold it around
// them, and as std::mutex is not recursive, a method that locked again would hang.
struct ImageList {
    int cx = 0;
    int cy = 0;
    // Of these only ILC_MASK changes how the list works. The pixels are stored with 32 bits
    // whatever colour depth was asked for.
    UINT flags = 0;
    int grow = 1;
    int count = 0;
    int capacity = 0;
    Section image;
    Section mask;
    // CLR_NONE means no background: a masked list then draws its transparent pixels by leaving the
    // destination as it is.
    COLORREF bk = CLR_NONE;
    // The image index for overlays 1 to 15, kept at 0 to 14; -1 means none is set.
    int overlays[15];
    std::mutex lock;

    ImageList() { std::fill(std::begin(overlays), std::end(overlays), -1); }
    ~ImageList() { Free(); }
    ImageList(const ImageList&) = delete;
    ImageList& operator=(const ImageList&) = delete;

    bool Masked() const { return (flags & ILC_MASK) != 0; }
    size_t ImageBytes() const { return static_cast<size_t>(cx) * 4 * static_cast<size_t>(cy); }
    // Rows of a 1-bit DIB are padded to 4 bytes: a width of 16 takes 4 bytes, a width of 33 takes
    // 8.
    size_t MaskStride() const { return static_cast<size_t>((cx + 31) / 32) * 4; }
    size_t MaskBytes() const { return MaskStride() * static_cast<size_t>(cy); }
    uint32_t* Pixels(int i) { return static_cast<uint32_t*>(image.bits) + static_cast<size_t>(i) * cx * cy; }
    uint8_t* MaskRow(int i, int y)
    {
        return static_cast<uint8_t*>(mask.bits) +
               (static_cast<size_t>(i) * cy + static_cast<size_t>(y)) * MaskStride();
    }
    // The leftmost pixel is the highest bit of its byte: x = 10 is bit 0x20 of byte 1. A list
    // without a mask has no transparent pixels, and the Masked test also keeps MaskRow off a null
    // section.
    bool Transparent(int i, int x, int y)
    {
        return Masked() && (MaskRow(i, y)[x / 8] & (0x80 >> (x % 8))) != 0;
    }
    void SetTransparent(int i, int x, int y, bool on)
    {
        uint8_t& byte = MaskRow(i, y)[x / 8];
        const auto bit = static_cast<uint8_t>(0x80 >> (x % 8));
        byte = on ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
    }

    // Resetting both sections makes a second call harmless and tells Reserve and MakeRoom that
    // there is no storage, even though capacity keeps its old value.
    void Free()
    {
        if (image.bitmap)
            DeleteObject(image.bitmap);
        if (mask.bitmap)
            DeleteObject(mask.bitmap);
        image = {};
        mask = {};
    }

    // Room for n images, the old ones kept.
    bool Reserve(int n)
    {
        // The bitmap is tested as well as capacity because after Free the number alone would
        // promise storage that is gone.
        if (n <= capacity && image.bitmap)
            return true;
        const int64_t rows = static_cast<int64_t>(std::max(n, 1)) * cy;
        // The total is worked out in 64 bits, as the product can pass the range of int. The limit
        // is 256 MB of pixels: 16 by 16 images take 1024 bytes, so 262144 of them just fit.
        if (rows * cx * 4 > (int64_t{1} << 28)) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return false;
        }
        Section newImage = MakeSection(cx, static_cast<int>(rows), 32);
        Section newMask = Masked() ? MakeSection(cx, static_cast<int>(rows), 1) : Section{};
        // Both new sections must exist before the old ones are touched, so a failure here leaves
        // the list as it was.
        if (!newImage.bitmap || (Masked() && !newMask.bitmap)) {
            if (newImage.bitmap)
                DeleteObject(newImage.bitmap);
            if (newMask.bitmap)
                DeleteObject(newMask.bitmap);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return false;
        }
        // As images lie one below the other, the old ones keep their offsets in a taller section
        // and one block copy moves them all. Rows past count are not set up here; Store and
        // SetImageCount clear them before use.
        if (image.bits && count > 0) {
            std::memcpy(newImage.bits, image.bits, ImageBytes() * static_cast<size_t>(count));
            if (Masked())
                std::memcpy(newMask.bits, mask.bits, MaskBytes() * static_cast<size_t>(count));
        }
        // This deletes the old bitmaps, so handles given out by ImageList_GetImageInfo end when
        // the list grows.
        Free();
        image = newImage;
        mask = newMask;
        capacity = std::max(n, 1);
        return true;
    }

    // Room for one more image, growing by the list's step.
    bool MakeRoom(int more)
    {
        if (count + more <= capacity && image.bitmap)
            return true;
        // Takes the larger of the need and one growth step. With count and capacity 4 and grow 8,
        // one more image gives room for 12, while 20 more give room for 24.
        return Reserve(std::max(count + more, capacity + grow));
    }

    // Leaves the image black and opaque, since a 0 bit in the mask means opaque.
    void Clear(int i)
    {
        std::memset(Pixels(i), 0, ImageBytes());
        if (Masked())
            std::memset(MaskRow(i, 0), 0, MaskBytes());
    }

    // Image i from the source pixels at column left (width by height of them); pixels outside are
    // black. transparent: the mask colour's pixels (turned black), or with maskPixels those where
    // the mask is white.
    void Store(int i, const std::vector<uint32_t>& src, int width, int height, int left,
               const std::vector<uint32_t>* maskPixels, int maskWidth, int maskHeight, const uint32_t* key)
    {
        Clear(i);
        uint32_t* dst = Pixels(i);
        for (int y = 0; y < cy; ++y) {
            for (int x = 0; x < cx; ++x) {
                const int sx = left + x;
                uint32_t p = 0;
                // Only the right and bottom edges need a test, because left and x are not
                // negative. The top byte is masked off so that the comparison with the key sees
                // colour alone.
                if (sx < width && y < height)
                    p = src[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(sx)] &
                        0xFFFFFF;
                bool clear = false;
                // The key wins over a mask bitmap. Pixels outside the source count as black here,
                // so a black key makes them transparent, while any other key leaves them opaque.
                if (key)
                    clear = p == *key;
                else if (maskPixels && sx < maskWidth && y < maskHeight)
                    clear = ((*maskPixels)[static_cast<size_t>(y) * static_cast<size_t>(maskWidth) +
                                           static_cast<size_t>(sx)] &
                             0xFFFFFF) == 0xFFFFFF;
                if (Masked() && clear) {
                    SetTransparent(i, x, y, true);
                    // Only keyed pixels are blackened. With a mask bitmap the colour under a
                    // transparent pixel stays stored, and drawing with ILD_IMAGE shows it.
                    if (key)
                        p = 0;
                }
                dst[static_cast<size_t>(y) * static_cast<size_t>(cx) + static_cast<size_t>(x)] = p;
            }
        }
    }
};

// Maps handles to lists. A handle is just a number to look up and not a pointer, so an old or
// wrong one fails in Find instead of being followed.
struct Table {
    std::mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<ImageList>> lists;
    uintptr_t next = 0x4000;
};

Table& TheTable()
{
    static Table* table = new Table; // lives until the process ends, past static destructors
    return *table;
}

// Hands out a shared reference, so a list destroyed by another thread lives until the caller is
// done with it. The table's lock is released on return, and the caller then takes the list's own
// lock. A null handle fails like an unknown one, as Enter starts above 0.
std::shared_ptr<ImageList> Find(HIMAGELIST himl)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.lists.find(reinterpret_cast<uintptr_t>(himl));
    if (it == t.lists.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second;
}

HIMAGELIST Enter(std::shared_ptr<ImageList> list)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    // Counting up before use makes the first handle 0x4004, and the number of a destroyed list is
    // not given to the next one.
    t.next += 4;
    t.lists.emplace(t.next, std::move(list));
    return reinterpret_cast<HIMAGELIST>(t.next);
}

// Sets the error and returns false, so that a caller can fail in one statement; it also serves for
// bad sizes and null pointers.
bool BadIndex()
{
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
}

// Cuts a strip into as many images as fit side by side and returns the index of the first, or -1.
// The caller holds the list's lock. Both bitmaps are read before the list grows, so a bad one
// leaves the list unchanged.
int AddFromBitmap(ImageList& l, HBITMAP hbmImage, HBITMAP hbmMask, const COLORREF* key)
{
    std::vector<uint32_t> src, maskPixels;
    int width = 0, height = 0, maskWidth = 0, maskHeight = 0;
    if (!ReadPixels(hbmImage, src, width, height))
        return -1;
    // The mask is read only when it can matter: the list must keep one and no key may be given.
    if (l.Masked() && hbmMask && !key && !ReadPixels(hbmMask, maskPixels, maskWidth, maskHeight))
        return -1;
    // Columns left over are ignored: a strip 50 wide with cx 16 gives 3 images and drops 2
    // columns. A strip narrower than one image is an error.
    const int n = width / l.cx;
    if (n == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (!l.MakeRoom(n))
        return -1;
    uint32_t keyPixel = 0;
    if (key)
        keyPixel = PixelOf(*key);
    const int first = l.count;
    for (int k = 0; k < n; ++k)
        l.Store(first + k, src, width, height, k * l.cx, maskPixels.empty() ? nullptr : &maskPixels,
                maskWidth, maskHeight, key ? &keyPixel : nullptr);
    // The count goes up only after the images are stored; until then first + k lies past the used
    // ones.
    l.count += n;
    return first;
}

// A 32-bit section selected into its own memory DC for as long as the object lives. If the section
// can't be made, dc stays null, and that is what callers test.
struct Temp {
    Section section;
    HDC dc = nullptr;
    HGDIOBJ old = nullptr;
    Temp(int w, int h) : section(MakeSection(w, h, 32))
    {
        if (section.bitmap) {
            dc = CreateCompatibleDC(nullptr);
            old = SelectObject(dc, section.bitmap);
        }
    }
    ~Temp()
    {
        if (dc) {
            // The bitmap must be out of the DC before it is deleted, as GDI does not delete a
            // selected bitmap.
            SelectObject(dc, old);
            DeleteDC(dc);
        }
        if (section.bitmap)
            DeleteObject(section.bitmap);
    }
    Temp(const Temp&) = delete;
    Temp& operator=(const Temp&) = delete;
    uint32_t* Bits() const { return static_cast<uint32_t*>(section.bits); }
};

// Blends one colour channel, with halves rounded up. For a = 200 and b = 100, quarters 2 gives 301
// / 2 = 150, and quarters 1 keeps three parts of a: 702 / 4 = 175.
uint8_t Mix(uint32_t a, uint32_t b, int shift, int quarters)
{
    const uint32_t ca = a >> shift & 0xFF, cb = b >> shift & 0xFF;
    return quarters == 2 ? static_cast<uint8_t>((ca + cb + 1) / 2)
                         : static_cast<uint8_t>((3 * ca + cb + 2) / 4);
}

uint32_t Blend(uint32_t c, uint32_t with, int quarters)
{
    return static_cast<uint32_t>(Mix(c, with, 16, quarters)) << 16 |
           static_cast<uint32_t>(Mix(c, with, 8, quarters)) << 8 | Mix(c, with, 0, quarters);
}

// Composes one image, puts it on the DC, then calls itself once for an overlay. It needs the
// list's lock held, and it calls itself instead of ImageList_DrawEx because that would lock again.
BOOL DrawLocked(ImageList& l, int i, HDC hdc, int x, int y, int dx, int dy, COLORREF rgbBk, COLORREF rgbFg,
                UINT style)
{
    if (i < 0 || i >= l.count)
        return BadIndex();
    // Zero or negative means the full side, and larger values are cut to it. The part drawn starts
    // at the image's top left corner.
    const int w = dx <= 0 ? l.cx : std::min(dx, l.cx);
    const int h = dy <= 0 ? l.cy : std::min(dy, l.cy);
    Temp img(w, h), msk(w, h);
    if (!img.dc || !msk.dc) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    const COLORREF bk = rgbBk == CLR_DEFAULT ? l.bk : rgbBk;
    const bool useMask = l.Masked() && !(style & ILD_IMAGE);
    // Transparent pixels leave the destination alone if the style says so or there is no
    // background colour; otherwise they are filled with the background. ILD_MASK draws the mask
    // itself, so it is always put down opaque.
    const bool transparent = useMask && !(style & ILD_MASK) && ((style & ILD_TRANSPARENT) || bk == CLR_NONE);
    const int quarters = (style & ILD_BLEND50) ? 2 : (style & ILD_BLEND25) ? 1 : 0;
    std::vector<uint32_t> under;
    // With CLR_NONE as foreground the image is blended with what is already on the DC, so that
    // part has to be copied before anything is drawn over it.
    if (quarters && rgbFg == CLR_NONE && !(style & ILD_MASK)) {
        Temp dest(w, h);
        if (!dest.dc || !BitBlt(dest.dc, 0, 0, w, h, hdc, x, y, SRCCOPY))
            return FALSE;
        under.assign(dest.Bits(), dest.Bits() + static_cast<size_t>(w) * static_cast<size_t>(h));
    }
    const uint32_t fg = PixelOf(rgbFg == CLR_DEFAULT ? GetSysColor(COLOR_HIGHLIGHT) : rgbFg);
    const uint32_t bkPixel = bk == CLR_NONE ? 0 : PixelOf(bk);
    const uint32_t* src = l.Pixels(i);
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
            const size_t at = static_cast<size_t>(row) * static_cast<size_t>(w) + static_cast<size_t>(col);
            // The mask is looked up by the list's own coordinates, not by the position in the
            // small section.
            const bool clear = useMask && l.Transparent(i, col, row);
            // The two buffers have different row lengths: the list's rows are cx wide, the
            // temporary ones w. With cx 16 and w 8, row 1 column 2 is read at 18 and written at
            // 10.
            uint32_t p =
                src[static_cast<size_t>(row) * static_cast<size_t>(l.cx) + static_cast<size_t>(col)] &
                0xFFFFFF;
            if (style & ILD_MASK)
                p = clear ? 0xFFFFFF : 0;
            else if (clear)
                p = transparent ? 0 : bkPixel;
            else if (quarters)
                p = Blend(p, under.empty() ? fg : under[at] & 0xFFFFFF, quarters);
            img.Bits()[at] = p;
            msk.Bits()[at] = transparent && clear ? 0xFFFFFF : 0;
        }
    }
    BOOL ok = transparent ? BitBlt(hdc, x, y, w, h, msk.dc, 0, 0, SRCAND) &&
                                BitBlt(hdc, x, y, w, h, img.dc, 0, 0, SRCPAINT)
                          : BitBlt(hdc, x, y, w, h, img.dc, 0, 0, SRCCOPY);
    // The overlay number sits in the style from bit 8 up: 0x300 means overlay 3, whose image index
    // is in overlays[2].
    const UINT overlay = (style & ILD_OVERLAYMASK) >> 8;
    if (ok && overlay >= 1 && overlay <= 15 && !(style & ILD_MASK)) {
        const int o = l.overlays[overlay - 1];
        // An overlay index can lie past the end after the count was lowered, so it is checked
        // again here; such an overlay is skipped without an error.
        if (o >= 0 && o < l.count)
            ok = DrawLocked(l, o, hdc, x, y, dx, dy, rgbBk, rgbFg,
                            (style & ~ILD_OVERLAYMASK) | ILD_TRANSPARENT);
    }
    return ok;
}

// The icon's colour and mask at the list's size (nearest pixels when it differs).
bool IconPixels(HICON icon, int cx, int cy, std::vector<uint32_t>& colour, std::vector<uint32_t>& maskOut)
{
    ICONINFO ii{};
    if (!icon || !GetIconInfo(icon, &ii)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    std::vector<uint32_t> c, m;
    int cw = 0, ch = 0, mw = 0, mh = 0;
    bool ok = ReadPixels(ii.hbmMask, m, mw, mh);
    if (ok && ii.hbmColor) {
        ok = ReadPixels(ii.hbmColor, c, cw, ch);
    } else if (ok) { // monochrome: AND mask above, XOR image below
        // The one bitmap is twice as high as the icon: of 64 rows the upper 32 are the mask and
        // the lower 32 the image. The lower half is copied out first, since the resize then cuts
        // it off.
        mh /= 2;
        cw = mw;
        ch = mh;
        c.assign(m.begin() + static_cast<ptrdiff_t>(mw) * mh, m.end());
        m.resize(static_cast<size_t>(mw) * static_cast<size_t>(mh));
    }
    // GetIconInfo makes new bitmaps that the caller has to delete, so this comes before the
    // failure return.
    if (ii.hbmColor)
        DeleteObject(ii.hbmColor);
    if (ii.hbmMask)
        DeleteObject(ii.hbmMask);
    if (!ok || cw <= 0 || ch <= 0 || mw <= 0 || mh <= 0)
        return false;
    // One nonzero top byte is enough to treat the icon as having alpha. If all are zero the byte
    // carries nothing, and the mask decides instead.
    const bool alpha = std::any_of(c.begin(), c.end(), [](uint32_t p) { return (p >> 24) != 0; });
    colour.resize(static_cast<size_t>(cx) * static_cast<size_t>(cy));
    maskOut.resize(colour.size());
    for (int y = 0; y < cy; ++y) {
        for (int x = 0; x < cx; ++x) {
            const size_t at = static_cast<size_t>(y) * static_cast<size_t>(cx) + static_cast<size_t>(x);
            // Scales by integer division: going from 32 to 16 pixels, x = 5 reads column 10. The
            // result stays below the source size because x is below cx.
            const uint32_t p = c[static_cast<size_t>(y * ch / cy) * static_cast<size_t>(cw) +
                                 static_cast<size_t>(x * cw / cx)];
            // Mask bits can't hold partial alpha, so it is cut at the middle: below 128 is
            // transparent, 128 and up is opaque.
            const bool clear = alpha ? (p >> 24) < 128
                                     : (m[static_cast<size_t>(y * mh / cy) * static_cast<size_t>(mw) +
                                          static_cast<size_t>(x * mw / cx)] &
                                        0xFFFFFF) == 0xFFFFFF;
            colour[at] = clear ? 0 : p & 0xFFFFFF;
            maskOut[at] = clear ? 0xFFFFFF : 0;
        }
    }
    return true;
}

// CImageList::FromHandle's wrappers of lists no object holds, and the objects that hold one.
struct Wrappers {
    std::mutex lock;
    std::unordered_map<HIMAGELIST, std::unique_ptr<CImageList>> temporary;
    std::unordered_map<HIMAGELIST, CImageList*> attached;
};

Wrappers& TheWrappers()
{
    // Never deleted, so a CImageList destroyed during static destruction can still take the lock
    // and remove its entry.
    static Wrappers* wrappers = new Wrappers;
    return *wrappers;
}

void DropTempWrapper(HIMAGELIST himl)
{
    // Declared before the guard so that it is destroyed after the lock is released: ~CImageList
    // goes through Detach, which takes the same lock when it holds a handle.
    std::unique_ptr<CImageList> gone;
    Wrappers& w = TheWrappers();
    std::lock_guard<std::mutex> guard(w.lock);
    auto it = w.temporary.find(himl);
    if (it == w.temporary.end())
        return;
    gone = std::move(it->second);
    // Without this the wrapper's destructor would destroy the list behind the handle, which it
    // does not own.
    gone->m_hImageList = nullptr;
    w.temporary.erase(it);
}

} // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int cInitial, int cGrow)
{
    if (cx <= 0 || cy <= 0 || cx > kMaxSide || cy > kMaxSide || cInitial < 0 || cGrow < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto list = std::make_shared<ImageList>();
    list->cx = cx;
    list->cy = cy;
    list->flags = flags;
    list->grow = std::max(cGrow, 1);
    // Storage is made at once, even for cInitial 0, and the list gets a handle only if that
    // worked.
    if (!list->Reserve(std::max(cInitial, 1)))
        return nullptr;
    return Enter(std::move(list));
}

BOOL ImageList_Destroy(HIMAGELIST himl)
{
    std::shared_ptr<ImageList> gone;
    {
        Table& t = TheTable();
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.lists.find(reinterpret_cast<uintptr_t>(himl));
        if (it == t.lists.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // Moved out so that the bitmaps are deleted after the table's lock is released, or later
        // still if another call holds the list through Find.
        gone = std::move(it->second);
        t.lists.erase(it);
    }
    DropTempWrapper(himl);
    return TRUE;
}

HIMAGELIST ImageList_Duplicate(HIMAGELIST himl)
{
    auto l = Find(himl);
    if (!l)
        return nullptr;
    std::lock_guard<std::mutex> guard(l->lock);
    auto copy = std::make_shared<ImageList>();
    copy->cx = l->cx;
    copy->cy = l->cy;
    copy->flags = l->flags;
    copy->grow = l->grow;
    copy->bk = l->bk;
    std::copy(std::begin(l->overlays), std::end(l->overlays), std::begin(copy->overlays));
    // Reserve allocates from cx, cy and flags, so those are copied first. The copy's count is
    // still 0, so nothing is carried over here and the images are copied below.
    if (!copy->Reserve(l->capacity))
        return nullptr;
    copy->count = l->count;
    std::memcpy(copy->image.bits, l->image.bits, l->ImageBytes() * static_cast<size_t>(l->count));
    if (l->Masked())
        std::memcpy(copy->mask.bits, l->mask.bits, l->MaskBytes() * static_cast<size_t>(l->count));
    // Enter takes the table's lock while this list's lock is held. Nothing in these functions
    // locks a list while holding the table, and that order has to stay to avoid a deadlock.
    return Enter(std::move(copy));
}

int ImageList_GetImageCount(HIMAGELIST himl)
{
    auto l = Find(himl);
    if (!l)
        return 0;
    std::lock_guard<std::mutex> guard(l->lock);
    return l->count;
}

BOOL ImageList_SetImageCount(HIMAGELIST himl, UINT uNewCount)
{
    auto l = Find(himl);
    if (!l)
        return FALSE;
    std::lock_guard<std::mutex> guard(l->lock);
    // Tested before the cast, so that a huge unsigned value can't turn into a negative int.
    if (uNewCount > (1u << 17)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const int n = static_cast<int>(uNewCount);
    if (n > l->count) {
        if (!l->Reserve(std::max(n, l->capacity)))
            return FALSE;
        // The new places may still hold pixels of images removed earlier, so they are cleared to
        // opaque black. Lowering the count only changes the number and keeps the storage.
        for (int i = l->count; i < n; ++i)
            l->Clear(i);
    }
    l->count = n;
    return TRUE;
}

int ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask)
{
    auto l = Find(himl);
    if (!l)
        return -1;
    std::lock_guard<std::mutex> guard(l->lock);
    return AddFromBitmap(*l, hbmImage, hbmMask, nullptr);
}

int ImageList_AddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask)
{
    auto l = Find(himl);
    if (!l)
        return -1;
    std::lock_guard<std::mutex> guard(l->lock);
    return AddFromBitmap(*l, hbmImage, nullptr, &crMask);
}

int ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON hicon)
{
    auto l = Find(himl);
    if (!l)
        return -1;
    std::lock_guard<std::mutex> guard(l->lock);
    if (i < -1 || i >= l->count) {
        BadIndex();
        return -1;
    }
    std::vector<uint32_t> colour, mask;
    // The icon is read before the list grows, so a bad one does not leave an empty image at the
    // end.
    if (!IconPixels(hicon, l->cx, l->cy, colour, mask))
        return -1;
    if (i == -1) {
        if (!l->MakeRoom(1))
            return -1;
        // An index of -1 appends: the old count becomes the new image's index and the return
        // value.
        i = l->count++;
    }
    l->Store(i, colour, l->cx, l->cy, 0, &mask, l->cx, l->cy, nullptr);
    return i;
}

BOOL ImageList_Remove(HIMAGELIST himl, int i)
{
    auto l = Find(himl);
    if (!l)
        return FALSE;
    std::lock_guard<std::mutex> guard(l->lock);
    if (i == -1) {
        // Index -1 removes all images but keeps the storage for new ones.
        l->count = 0;
        return TRUE;
    }
    if (i < 0 || i >= l->count)
        return BadIndex();
    // With 5 images, removing number 2 leaves after = 2: images 3 and 4 move down to 2 and 3. For
    // the last image it is 0 and nothing moves.
    const int after = l->count - i - 1;
    std::memmove(l->Pixels(i), l->Pixels(i + 1), l->ImageBytes() * static_cast<size_t>(after));
    if (l->Masked())
        std::memmove(l->MaskRow(i, 0), l->MaskRow(i + 1, 0), l->MaskBytes() * static_cast<size_t>(after));
    --l->count;
    // Overlays follow their images: the removed one's overlay is unset, and indexes above it go
    // down by one with the images.
    for (int& o : l->overlays) {
        if (o == i)
            o = -1;
        else if (o > i)
            --o;
    }
    return TRUE;
}

BOOL ImageList_Replace(HIMAGELIST himl, int i, HBITMAP hbmImage, HBITMAP hbmMask)
{
    auto l = Find(himl);
    if (!l)
        return FALSE;
    std::lock_guard<std::mutex> guard(l->lock);
    if (i < 0 || i >= l->count)
        return BadIndex();
    std::vector<uint32_t> src, maskPixels;
    int width = 0, height = 0, maskWidth = 0, maskHeight = 0;
    if (!ReadPixels(hbmImage, src, width, height))
        return FALSE;
    if (l->Masked() && hbmMask && !ReadPixels(hbmMask, maskPixels, maskWidth, maskHeight))
        return FALSE;
    // Takes one image from the left edge of the bitmap. Unlike ImageList_Add it does not cut a
    // strip: further columns are ignored, and a bitmap that is too small is filled up with black.
    l->Store(i, src, width, height, 0, maskPixels.empty() ? nullptr : &maskPixels, maskWidth, maskHeight,
             nullptr);
    return TRUE;
}

BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy)
{
    auto l = Find(himl);
    if (!l)
        return FALSE;
    if (!cx || !cy)
        return BadIndex();
    std::lock_guard<std::mutex> guard(l->lock);
    *cx = l->cx;
    *cy = l->cy;
    return TRUE;
}

BOOL ImageList_SetIconSize(HIMAGELIST himl, int cx, int cy)
{
    auto l = Find(himl);
    if (!l)
        return FALSE;
    if (cx <= 0 || cy <= 0 || cx > kMaxSide || cy > kMaxSide)
        return BadIndex();
    std::lock_guard<std::mutex> guard(l->lock);
    // Images of the old size can't be kept, so the list is emptied. Free has to come first: with a
    // bitmap still present, Reserve would find the capacity sufficient and keep sections of the
    // old size.
    l->Free();
    l->cx = cx;
    l->cy = cy;
    l->count = 0;
    std::fill(std::begin(l->overlays), std::end(l->overlays), -1);
    return l->Reserve(l->capacity);
}

BOOL ImageList_GetImageInfo(HIMAGELIST himl, int i, IMAGEINFO* pImageInfo)
{
    auto l = Find(himl);
    if (!l)
        return FALSE;
    std::lock_guard<std::mutex> guard(l->lock);
    if (!pImageInfo || i < 0 || i >= l->count)
        return BadIndex();
    *pImageInfo = IMAGEINFO{};
    // These are the list's own bitmaps, not copies. They stay the list's to delete and last only
    // until it grows, changes its size or is destroyed.
    pImageInfo->hbmImage = l->image.bitmap;
    pImageInfo->hbmMask = l->mask.bitmap;
    // The image's place in the column: with 16 by 16 images, number 2 is at (0, 32, 16, 48).
    pImageInfo->rcImage = RECT{0, i * l->cy, l->cx, (i + 1) * l->cy};
    return TRUE;
}

// Returns the colour set before. CLR_NONE comes back both for a bad handle and for a list that had
// no background.
COLORREF ImageList_SetBkColor(HIMAGELIST himl, COLORREF clrBk)
{
    auto l = Find(himl);
    if (!l)
        return CLR_NONE;
    std::lock_guard<std::mutex> guard(l->lock);
    return std::exchange(l->bk, clrBk);
}

COLORREF ImageList_GetBkColor(HIMAGELIST himl)
{
    auto l = Find(himl);
    if (!l)
        return CLR_NONE;
    std::lock_guard<std::mutex> guard(l->lock);
    return l->bk;
}

BOOL ImageList_SetOverlayImage(HIMAGELIST himl, int iImage, int iOverlay)
{
    auto l = Find(himl);
    if (!l)
        return FALSE;
    std::lock_guard<std::mutex> guard(l->lock);
    if (iOverlay < 1 || iOverlay > 15 || iImage < 0 || iImage >= l->count)
        return BadIndex();
    l->overlays[iOverlay - 1] = iImage;
    return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, UINT fStyle)
{
    // Sizes of 0 draw the whole image, and CLR_DEFAULT stands for the list's background and the
    // system highlight colour.
    return ImageList_DrawEx(himl, i, hdcDst, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, fStyle);
}

BOOL ImageList_DrawEx(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, int dx, int dy, COLORREF rgbBk,
                      COLORREF rgbFg, UINT fStyle)
{
    auto l = Find(himl);
    if (!l)
        return FALSE;
    std::lock_guard<std::mutex> guard(l->lock);
    return DrawLocked(*l, i, hdcDst, x, y, dx, dy, rgbBk, rgbFg, fStyle);
}

HICON ImageList_GetIcon(HIMAGELIST himl, int i, UINT)
{
    auto l = Find(himl);
    if (!l)
        return nullptr;
    std::lock_guard<std::mutex> guard(l->lock);
    if (i < 0 || i >= l->count) {
        BadIndex();
        return nullptr;
    }
    Section colour = MakeSection(l->cx, l->cy, 32);
    if (!colour.bitmap) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // CreateBitmap takes rows padded to 2 bytes, not 4 as in the list's mask section, so the bits
    // are set one by one instead of copied: a width of 16 takes 2 bytes here, 17 takes 4.
    const size_t stride = static_cast<size_t>((l->cx + 15) / 16) * 2;
    std::vector<uint8_t> andBits(stride * static_cast<size_t>(l->cy), 0);
    auto* out = static_cast<uint32_t*>(colour.bits);
    const uint32_t* in = l->Pixels(i);
    for (int y = 0; y < l->cy; ++y) {
        for (int x = 0; x < l->cx; ++x) {
            const size_t at = static_cast<size_t>(y) * static_cast<size_t>(l->cx) + static_cast<size_t>(x);
            const bool clear = l->Transparent(i, x, y);
            // Clear pixels must be black, since an icon's colour is combined by XOR with what its
            // mask leaves on the screen.
            out[at] = clear ? 0 : in[at] & 0xFFFFFF;
            if (clear)
                andBits[static_cast<size_t>(y) * stride + static_cast<size_t>(x / 8)] |=
                    static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
    HBITMAP mask = CreateBitmap(l->cx, l->cy, 1, 1, andBits.data());
    ICONINFO ii{TRUE, 0, 0, mask, colour.bitmap};
    HICON icon = mask ? CreateIconIndirect(&ii) : nullptr;
    // CreateIconIndirect copies both bitmaps, so they are deleted whether or not the icon was
    // made.
    DeleteObject(colour.bitmap);
    if (mask)
        DeleteObject(mask);
    return icon;
}

HIMAGELIST ImageList_LoadImageA(HINSTANCE hi, LPCSTR lpbmp, int cx, int cGrow, COLORREF crMask, UINT uType,
                                UINT uFlags)
{
    if (uType != IMAGE_BITMAP || (uFlags & kLoadFromFile)) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return nullptr;
    }
    if (cx <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HBITMAP bitmap = lw::LoadBitmapResource(hi, lpbmp);
    if (!bitmap)
        return nullptr;
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    HIMAGELIST himl = nullptr;
    BITMAP b{};
    if (ReadPixels(bitmap, pixels, width, height) && GetObjectA(bitmap, sizeof b, &b)) {
        // The bitmap's own depth only selects the flag stored in the list.
        const UINT depth = b.bmBitsPixel >= 32   ? ILC_COLOR32
                           : b.bmBitsPixel >= 24 ? ILC_COLOR24
                           : b.bmBitsPixel >= 16 ? ILC_COLOR16
                           : b.bmBitsPixel >= 8  ? ILC_COLOR8
                                                 : ILC_COLOR4;
        // The bitmap's height becomes the image height. A bitmap 64 wide with cx 16 starts with
        // room for 4 images; one narrower than cx starts with 1 and then fails in the add below.
        himl = ImageList_Create(cx, height, depth | (crMask == CLR_NONE ? 0 : ILC_MASK),
                                std::max(width / cx, 1), cGrow);
        if (himl) {
            // CLR_DEFAULT takes the top left pixel as the transparent colour. ReadPixels fails for
            // empty bitmaps, so pixels[0] exists.
            const COLORREF key = crMask == CLR_DEFAULT ? ColorOf(pixels[0]) : crMask;
            const int first = crMask == CLR_NONE ? ImageList_Add(himl, bitmap, nullptr)
                                                 : ImageList_AddMasked(himl, bitmap, key);
            if (first < 0) {
                // The add's error is saved and set again, so the caller does not see one left by
                // the clean-up.
                const DWORD error = GetLastError();
                ImageList_Destroy(himl);
                himl = nullptr;
                SetLastError(error);
            }
        }
    }
    DeleteObject(bitmap);
    return himl;
}

// --- CImageList ---

IMPLEMENT_DYNAMIC(CImageList, CObject)

CImageList::CImageList() = default;

CImageList::~CImageList()
{
    DeleteImageList();
}

// Gives the object that holds the handle if there is one, otherwise a temporary wrapper, the same
// one on repeated calls. The caller doesn't own the result and must not keep a temporary one past
// DeleteTempMap or ImageList_Destroy.
CImageList* PASCAL CImageList::FromHandle(HIMAGELIST himl)
{
    if (!himl)
        return nullptr;
    Wrappers& w = TheWrappers();
    std::lock_guard<std::mutex> guard(w.lock);
    if (auto it = w.attached.find(himl); it != w.attached.end())
        return it->second;
    std::unique_ptr<CImageList>& temp = w.temporary[himl];
    if (!temp) {
        temp = std::make_unique<CImageList>();
        temp->m_hImageList = himl;
    }
    return temp.get();
}

void PASCAL CImageList::DeleteTempMap()
{
    std::unordered_map<HIMAGELIST, std::unique_ptr<CImageList>> gone;
    {
        Wrappers& w = TheWrappers();
        std::lock_guard<std::mutex> guard(w.lock);
        // Swapped out under the lock and destroyed after it. The handles are set to null first, so
        // the wrappers go while their lists stay.
        gone.swap(w.temporary);
    }
    for (auto& entry : gone)
        entry.second->m_hImageList = nullptr;
}

// Takes over the handle: the destructor will destroy the list unless Detach is called first. An
// object that already holds a list refuses a second one.
BOOL CImageList::Attach(HIMAGELIST hImageList)
{
    if (m_hImageList || !hImageList) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    m_hImageList = hImageList;
    Wrappers& w = TheWrappers();
    std::lock_guard<std::mutex> guard(w.lock);
    w.attached[hImageList] = this;
    return TRUE;
}

HIMAGELIST CImageList::Detach()
{
    HIMAGELIST himl = std::exchange(m_hImageList, nullptr);
    if (himl) {
        Wrappers& w = TheWrappers();
        std::lock_guard<std::mutex> guard(w.lock);
        auto it = w.attached.find(himl);
        // Another object may have attached the same handle later and replaced the entry; that
        // entry is left alone.
        if (it != w.attached.end() && it->second == this)
            w.attached.erase(it);
    }
    return himl;
}

// Detaches before destroying, so FromHandle can't find this object under a dead handle. An empty
// object gives FALSE, which the destructor ignores.
BOOL CImageList::DeleteImageList()
{
    HIMAGELIST himl = Detach();
    return himl ? ImageList_Destroy(himl) : FALSE;
}

BOOL CImageList::Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow)
{
    // A failed create gives a null handle, which Attach turns into FALSE.
    return Attach(ImageList_Create(cx, cy, nFlags, nInitial, nGrow));
}

BOOL CImageList::Create(UINT nBitmapID, int cx, int nGrow, COLORREF crMask)
{
    return Create(MAKEINTRESOURCE(nBitmapID), cx, nGrow, crMask);
}

BOOL CImageList::Create(LPCTSTR lpszBitmapID, int cx, int nGrow, COLORREF crMask)
{
    return Attach(ImageList_LoadBitmap(AfxGetResourceHandle(), lpszBitmapID, cx, nGrow, crMask));
}

// The new object gets its own copy of the images, so later changes to one list don't show in the
// other.
BOOL CImageList::Create(CImageList* pImageList)
{
    return pImageList ? Attach(ImageList_Duplicate(pImageList->m_hImageList)) : FALSE;
}

// A null image bitmap ends as -1 through ReadPixels. A null mask is allowed: in a masked list the
// new images are then fully opaque.
int CImageList::Add(CBitmap* pbmImage, CBitmap* pbmMask)
{
    return ImageList_Add(m_hImageList, pbmImage ? static_cast<HBITMAP>(pbmImage->GetSafeHandle()) : nullptr,
                         pbmMask ? static_cast<HBITMAP>(pbmMask->GetSafeHandle()) : nullptr);
}

int CImageList::Add(CBitmap* pbmImage, COLORREF crMask)
{
    return ImageList_AddMasked(m_hImageList,
                               pbmImage ? static_cast<HBITMAP>(pbmImage->GetSafeHandle()) : nullptr, crMask);
}

BOOL CImageList::Replace(int nImage, CBitmap* pbmImage, CBitmap* pbmMask)
{
    return ImageList_Replace(m_hImageList, nImage,
                             pbmImage ? static_cast<HBITMAP>(pbmImage->GetSafeHandle()) : nullptr,
                             pbmMask ? static_cast<HBITMAP>(pbmMask->GetSafeHandle()) : nullptr);
}

BOOL CImageList::Draw(CDC* pDC, int nImage, POINT pt, UINT nStyle)
{
    return pDC ? ImageList_Draw(m_hImageList, nImage, pDC->GetSafeHdc(), pt.x, pt.y, nStyle) : FALSE;
}

BOOL CImageList::DrawEx(CDC* pDC, int nImage, POINT pt, SIZE sz, COLORREF clrBk, COLORREF clrFg, UINT nStyle)
{
    return pDC ? ImageList_DrawEx(m_hImageList, nImage, pDC->GetSafeHdc(), pt.x, pt.y, sz.cx, sz.cy, clrBk,
                                  clrFg, nStyle)
               : FALSE;
}
