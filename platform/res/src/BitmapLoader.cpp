// Bitmap resources for the drawing layer (lw::LoadBitmapResource, CBitmap::LoadBitmap): the
// script's BMP file made into a DIB section.

#include "gdi/bitmap.h"
#include "res/resources.h"
#include "win32/error.h"

#include <cstring>
#include <vector>

namespace
{

// Bytes of the header that starts a BMP file on disk. Compiled-in data may come with or without
// it, so the loader looks for the letters BM before it skips these bytes.
constexpr size_t kFileHeader = 14;
constexpr size_t kInfoHeader = 40;
// Bounds each side to 32768. The largest picture, 32 bits deep, then needs 131072 bytes a row and
// 4 GiB in total, which 64-bit arithmetic holds.
constexpr int64_t kMaxSide = 1 << 15;

uint32_t U32(const unsigned char* p)
{
    // The top byte is widened to unsigned before its shift, since a value of 128 or more shifted
    // by 24 would not fit a signed int.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

HBITMAP Fail(DWORD error)
{
    SetLastError(error);
    return nullptr;
}

HBITMAP LoadFromResources(HINSTANCE module, LPCSTR name)
{
    const std::string* file = lw::FindResourceBytes(module, name, RT_BITMAP);
    if (!file)
        return nullptr; // ERROR_RESOURCE_NAME_NOT_FOUND
    const auto* p = reinterpret_cast<const unsigned char*>(file->data());
    size_t size = file->size();
    size_t pixelOffset = 0; // from the info header; 0: right after the colour table
    if (size >= kFileHeader && p[0] == 'B' && p[1] == 'M') {
        const uint32_t off = U32(p + 10);
        // The file counts this offset from its own start, while p moves past the file header. A
        // stored 54 becomes 40, the end of a plain info header.
        pixelOffset = off >= kFileHeader ? off - kFileHeader : 0;
        p += kFileHeader;
        size -= kFileHeader;
    }
    if (size < kInfoHeader)
        return Fail(ERROR_INVALID_DATA);
    const uint32_t headerSize = U32(p);
    if (headerSize == 12)
        return Fail(ERROR_CALL_NOT_IMPLEMENTED); // OS/2 core headers
    if (headerSize < kInfoHeader || headerSize > size)
        return Fail(ERROR_INVALID_DATA);
    BITMAPINFOHEADER h;
    std::memcpy(&h, p, kInfoHeader);
    // The description built below carries a 40-byte header even when the file has a larger one, so
    // the size field has to be set to match.
    h.biSize = kInfoHeader;
    const int64_t width = h.biWidth;
    const int64_t height = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
    const WORD bpp = h.biBitCount;
    if (width <= 0 || height == 0 || width > kMaxSide || height > kMaxSide || h.biPlanes != 1)
        return Fail(ERROR_INVALID_DATA);
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return Fail(ERROR_INVALID_DATA);
    if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && (bpp == 16 || bpp == 32)))
        return Fail(ERROR_CALL_NOT_IMPLEMENTED); // RLE, JPEG and PNG bitmaps

    // After the header: the three masks of BI_BITFIELDS (inside the larger headers), then colours.
    size_t colours = bpp <= 8 ? (h.biClrUsed && h.biClrUsed < (1u << bpp) ? h.biClrUsed : 1u << bpp) : 0;
    size_t masks = h.biCompression == BI_BITFIELDS ? 3 : 0;
    // With a 40-byte header the masks follow it; a header of 52 bytes or more holds them inside,
    // also at offset 40. Sizes between leave no room, marked by 0.
    const size_t masksAt = headerSize == kInfoHeader ? kInfoHeader : headerSize >= 52 ? kInfoHeader : 0;
    if (masks && !masksAt)
        return Fail(ERROR_INVALID_DATA);
    const size_t tableEnd = headerSize + (headerSize == kInfoHeader ? masks * 4 : 0) + colours * 4;
    if (tableEnd > size)
        return Fail(ERROR_INVALID_DATA);
    // Rows are padded to 4 bytes: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 is 4, so the
    // stride is 16.
    const size_t stride = static_cast<size_t>((width * bpp + 31) / 32 * 4);
    const size_t pixels = stride * static_cast<size_t>(height);
    const size_t start = pixelOffset ? pixelOffset : tableEnd;
    // The test of start against size comes before the subtraction, which would otherwise wrap
    // around in unsigned arithmetic.
    if (start < tableEnd || start > size || size - start < pixels)
        return Fail(ERROR_INVALID_DATA);

    // Elements of four bytes give the buffer the alignment that BITMAPINFO needs.
    std::vector<uint32_t> info((kInfoHeader + (masks + colours) * 4) / 4);
    std::memcpy(info.data(), &h, kInfoHeader);
    auto* out = reinterpret_cast<unsigned char*>(info.data());
    std::memcpy(out + kInfoHeader, p + masksAt, masks * 4);
    // Counting back from tableEnd finds the colours for both header forms, with or without masks
    // between.
    std::memcpy(out + kInfoHeader + masks * 4, p + tableEnd - colours * 4, colours * 4);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(info.data()),
                                      DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits)
        return nullptr; // CreateDIBSection said why
    std::memcpy(bits, p + start, pixels);
    return bitmap;
}

// Its constructor runs while the library's globals are set up, which hands the loader over without
// an explicit call.
struct InstallBitmapLoader {
    InstallBitmapLoader() { lw::SetBitmapLoader(&LoadFromResources); }
} g_installBitmapLoader;

} // namespace
