// Windows bitmaps: the 24-bit writer of a view's rendering and the reader of uncompressed files.

#include "BmpFormat.h"
#include "BufferHold.h"
#include "FileFormats.h"

#include "FormatTools.h"
#include "LumcoreModule.h"
#include "ViewRender.h"

#include "LumwiseDoc.h"
#include "PixelTypes.h"
#include "ViewPicture.h"

#include "../../res/resource.h"

#include "mfc/winuser.h"
#include "win32/safesave.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{

// Built from single bytes, low byte first, so the result depends neither on the alignment of p nor
// on the machine's byte order. The caller makes sure that two bytes are there.
uint16_t U16(const BYTE* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t U32(const BYTE* p)
{
    // Each byte is widened to unsigned before its shift: as a plain int, a top byte of 0x80 or
    // more shifted by 24 would run into the sign bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void Put16(BYTE* p, uint32_t v)
{
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}

void Put32(BYTE* p, uint32_t v)
{
    // Put16 keeps the low 16 bits of what it gets, so v can go in whole here and shifted for the
    // upper half.
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

// Documents hold at most 2^31 - 1 bytes per plane here.
constexpr int64_t kMaxPictureBytes = 0x7fffffff;

} // namespace

namespace lw
{

// Builds the block that OnSave writes in front of the rendered rows. Everything not set below
// stays zero, including the compression field at byte 30, which CheckBmp requires to be zero when
// the file is read back.
std::vector<BYTE> BmpFileHeader(int width, int height, size_t imageBytes)
{
    std::vector<BYTE> h(58, 0);
    h[0] = 'B';
    h[1] = 'M';
    Put32(&h[2], static_cast<uint32_t>(58 + imageBytes));
    // The 40-byte info header starts at 14 and ends at 54, so four zero bytes follow it; this
    // offset is what leads a reader past them to the pixels at 58.
    Put32(&h[10], 58);
    Put32(&h[14], 40);
    Put32(&h[18], static_cast<uint32_t>(width));
    // A positive height marks the rows as bottom-up, the order in which CheckBmp takes such a
    // file.
    Put32(&h[22], static_cast<uint32_t>(height));
    Put16(&h[26], 1);
    Put16(&h[28], 24);
    Put32(&h[34], static_cast<uint32_t>(imageBytes));
    return h;
}

// Fills out only after every test has passed; on an error it is left as it was. The layout points
// into data, so the file's bytes must outlive it. DecodeBmpRow does no checks of the header itself
// and relies on the ranges established here.
std::string CheckBmp(const BYTE* data, size_t size, const char* path, BmpLayout& out,
                     const BmpShortDataQuestion& ask)
{
    const char* name = path ? path : "";
    // Every header field read below ends at byte 50 or earlier, so this one test covers all of
    // them.
    if (size < 58)
        return lw::FormatText("File %s is too small", name);
    if (data[0] != 'B' || data[1] != 'M')
        return lw::FormatText("Unknown Bitmap Format 0x%x", U16(data));
    const uint32_t headerSize = U32(data + 14);
    if (U32(data + 30) != 0)
        return "Can not read compressed bitmaps... sorry";
    if (headerSize != 40 && headerSize != 108)
        return lw::FormatText("Unknown Bitmap Info Header Size %d", static_cast<int>(headerSize));
    const int64_t width = static_cast<int32_t>(U32(data + 18));
    // The height is signed: a negative value means that the rows are stored top first. Widening to
    // 64 bits before taking the absolute value keeps even -2147483648 representable.
    const int64_t rawHeight = static_cast<int32_t>(U32(data + 22));
    const int bits = U16(data + 28);
    const int64_t w = std::llabs(width), h = std::llabs(rawHeight);
    // What the header claims is checked against the file before anything is read; each factor on
    // its own, so that the product cannot wrap.
    if (w == 0 || h == 0 || w > kMaxPictureBytes / 3 / h)
        return lw::FormatText("File %s is no valid bitmap: a picture of %lld x %lld pixels cannot be read",
                              name, static_cast<long long>(w), static_cast<long long>(h));
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return lw::FormatText("File %s is no valid bitmap: %d bits per pixel", name, bits);
    // The colour table follows the info header: at byte 54 for a 40-byte header, at 122 for a
    // 108-byte one. A full 8-bit table then ends at 54 + 4 * 256 = 1078.
    const uint64_t tableStart = 14 + uint64_t(headerSize);
    uint64_t colours = U32(data + 46);
    // No count: the full table of the depth (2, 4, 16 or 256 entries).
    if (colours == 0 && bits <= 8)
        colours = uint64_t(1) << bits;
    if (bits <= 8 && colours > 256)
        return lw::FormatText("File %s is no valid bitmap: a colour table of %llu entries", name,
                              static_cast<unsigned long long>(colours));
    // Deeper pixels carry their colours directly, so a count given in the header is ignored. The
    // test below still makes sure that the info header itself lies inside the file.
    if (bits > 8)
        colours = 0;
    if (tableStart + 4 * colours > size)
        return lw::FormatText("File %s is no valid bitmap: its colour table ends beyond the end of the file",
                              name);
    const uint64_t offset = U32(data + 10);
    if (offset > size)
        return lw::FormatText("File %s is no valid bitmap: its pixels start beyond the end of the file",
                              name);
    // Cannot go negative after the test above. An offset equal to the file size passes with 0
    // bytes available, which then counts as short data.
    const int64_t available = static_cast<int64_t>(size - offset);
    const int64_t P = w * h;
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
    // = 4 units, so 16 bytes of which 15 hold pixels.
    const int64_t stride = ((w * bits + 31) / 32) * 4;
    const int64_t padded = stride * h;
    if (available < padded) {
        // The bytes the pixels need without the rows' padding.
        const int64_t expected = (P * bits + 7) / 8;
        // 32-bit rows have no padding: only what is really missing is asked about.
        if ((bits != 32 || available < expected) && !(ask && ask(available, expected)))
            return std::string("\x01"); // the user declined: no further message
    }
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    out.bits = bits;
    out.bottomUp = rawHeight > 0;
    out.stride = stride;
    out.pixels = data + offset;
    out.available = available;
    out.table = data + tableStart;
    out.colours = colours;
    // Rows that begin inside the file; the others stay zero.
    out.rowsInFile = static_cast<int>(std::min<int64_t>(h, (available + stride - 1) / stride));
    return std::string();
}

// Leaves dst untouched where the file has no data, so callers hand in zeroed memory with room for
// width * 3 bytes. The layout must come from a successful CheckBmp.
void DecodeBmpRow(const BmpLayout& layout, int r, BYTE* dst)
{
    const int64_t w = layout.width;
    const int64_t rowStart = int64_t(r) * layout.stride;
    if (rowStart >= layout.available)
        return;
    const BYTE* row = layout.pixels + rowStart;
    // The last row may be cut off. With a stride of 16 and 40 bytes available, row 2 starts at 32
    // and has 8 bytes left, which gives 8 * 8 / 24 = 2 whole pixels of 24 bits.
    const int64_t rowBytes = std::min<int64_t>(layout.stride, layout.available - rowStart);
    const int bits = layout.bits;
    auto entry = [&](uint32_t index, BYTE* to) {
        // An index beyond the table falls back to entry 0. That entry exists for every depth that
        // gets here, since CheckBmp replaces a count of 0 by the full table for 8 bits and less.
        const BYTE* e = layout.table + 4 * (index < layout.colours ? index : 0);
        to[0] = e[0];
        to[1] = e[1];
        to[2] = e[2];
    };
    // Pixel x is taken only when all of its bits lie in the file.
    const int64_t usable = std::min<int64_t>(w, rowBytes * 8 / bits);
    for (int64_t x = 0; x < usable; ++x, dst += 3) {
        switch (bits) {
        // Pixels below 8 bits are packed from the high bits down. At 2 bits, pixel 5 lies in byte
        // 5 / 4 = 1, shifted by 6 - 2 * 1 = 4.
        case 1:
            entry((row[x / 8] >> (7 - x % 8)) & 1, dst);
            break;
        case 2:
            entry((row[x / 4] >> (6 - 2 * (x % 4))) & 3, dst);
            break;
        case 4:
            entry(x % 2 ? row[x / 2] & 0x0F : row[x / 2] >> 4, dst);
            break;
        case 8:
            entry(row[x], dst);
            break;
        case 16: {
            // Five bits per colour, blue lowest, each moved to the top of its byte with the low
            // three bits zero: 0x7C00 >> 7 is 0xF8, so full red becomes 248. The highest bit of v
            // is dropped.
            const uint32_t v = U16(row + 2 * x);
            dst[0] = static_cast<BYTE>((v << 3) & 0xFF);
            dst[1] = static_cast<BYTE>((v >> 2) & 0xF8);
            dst[2] = static_cast<BYTE>((v >> 7) & 0xF8);
            break;
        }
        case 24:
            std::memcpy(dst, row + 3 * x, 3);
            break;
        // CheckBmp lets no other depth than 32 reach this case; the fourth byte of each pixel is
        // skipped.
        default:
            std::memcpy(dst, row + 4 * x, 3);
            break;
        }
    }
}

std::string DecodeBmp(const BYTE* data, size_t size, const char* path, BmpPicture& out,
                      const BmpShortDataQuestion& ask)
{
    BmpLayout layout;
    // A declined question comes back as "\x01" like any other error, so callers must tell it apart
    // before showing a message.
    if (std::string error = CheckBmp(data, size, path, layout, ask); !error.empty())
        return error;
    out.width = layout.width;
    out.height = layout.height;
    // Only the rows the file reaches are held; the picture's other rows stay zero.
    const int filled = layout.rowsInFile;
    // In a bottom-up file the rows present are the picture's lowest. With 3 of 10 rows in the
    // file, firstRow is 7, and file row 0 goes to y = 2, which is picture row 9.
    out.firstRow = layout.bottomUp ? layout.height - filled : 0;
    const size_t rowBytes = static_cast<size_t>(layout.width) * 3;
    out.pixels.assign(rowBytes * static_cast<size_t>(filled), 0);
    for (int r = 0; r < filled; ++r) {
        const int y = layout.bottomUp ? filled - 1 - r : r;
        DecodeBmpRow(layout, r, out.pixels.data() + static_cast<size_t>(y) * rowBytes);
    }
    return std::string();
}

} // namespace lw

// --- CBmpOptions ---

CBmpOptions::CBmpOptions(CSaveFormat* format, CLumwiseDoc* doc)
    : CLwPropPage(IDD_BMP_OPTIONS, lw::LumcoreModule(), FALSE), CSaveOptions(format, doc)
{
    // The object is both the options and their property page, so it enters itself in the list of
    // pages.
    m_aPages.push_back(this);
}

CSaveOptions* CBmpOptions::Clone(CLumwiseDoc* doc)
{
    return new CBmpOptions(m_pFormat, doc);
}

BOOL CBmpOptions::OnSave(const char* path)
{
    lw::IViewPicture* view = lw::PictureViewOf(m_pDoc);
    if (!view || !path)
        return FALSE;
    lw::CViewRenderer picture;
    // The rendering comes before the file is opened, so a view that cannot be rendered ends the
    // save without touching the path.
    if (!picture.Begin(view, true))
        return FALSE;
    picture.Render();
    lw::CSafeSave file;
    if (DWORD code = file.Open(path); code != ERROR_SUCCESS) {
        lw::ShowFileError("Error opening file %s:%s", path, code);
        return FALSE;
    }
    const std::vector<BYTE> header =
        lw::BmpFileHeader(picture.Width(), picture.Height(), picture.ImageSize());
    file.Write(header.data(), header.size());
    file.Write(picture.Bits(), picture.ImageSize());
    // The save counts as done only when Commit reports success; header and pixels use the same
    // ImageSize, which keeps the sizes in the header true to the bytes written.
    if (DWORD code = file.Commit(); code != ERROR_SUCCESS) {
        lw::ShowFileError("Error writing file %s: %s", path, code);
        return FALSE;
    }
    return TRUE;
}

// --- CSaveBmpFormat ---

CSaveBmpFormat::CSaveBmpFormat() : CSaveFormat(lw::kFileFormats[lw::kFormatBmp])
{
}

CSaveOptions* CSaveBmpFormat::CreateOptions(CLumwiseDoc* doc)
{
    return new CBmpOptions(this, doc);
}

// Reads the whole file, checks it, sizes the document, then decodes in bands and finally sets
// scales, save options and channel colours. The document is resized only after CheckBmp has
// accepted the header, so a rejected file leaves its data alone.
BOOL CSaveBmpFormat::ReadDocument(CLumwiseDoc* doc, const char* path)
{
    if (!doc || !path)
        return FALSE;
    doc->m_date = CLongTime(lw::FileDateOf(path));
    std::vector<BYTE> bytes;
    bool openFailed = false;
    if (DWORD code = lw::ReadRegularFile(path, bytes, openFailed); code != ERROR_SUCCESS) {
        lw::ShowFileError(openFailed ? "Error opening file %s:%s" : "Error reading file %s:%s", path, code);
        return FALSE;
    }
    lw::BmpLayout picture;
    const std::string error =
        lw::CheckBmp(bytes.data(), bytes.size(), path, picture, [](int64_t found, int64_t expected) {
            CString text;
            text.Format("File size is wrong: found %lld, expecting %lld bytes.\nContinue anyway ?",
                        static_cast<long long>(found), static_cast<long long>(expected));
            return ::MessageBoxA(nullptr, text, "File Open", MB_YESNO | MB_ICONQUESTION) == IDYES;
        });
    if (!error.empty()) {
        // After a declined question the user already knows why nothing opens, so no second box
        // appears.
        if (error != "\x01")
            ::MessageBoxA(nullptr, error.c_str(), "File Open Error", MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    // The axes are bits, channels, x and y; the 4 passed to Resize leaves the last two entries at
    // 1.
    int sizes[6] = {8, 3, picture.width, picture.height, 1, 1};
    if (!doc->Resize(ptByte, 4, sizes, nullptr, 1, nullptr, 0) || !doc->m_pDataHolder)
        return FALSE;
    {
        // Only the rows the file holds are decoded and stored, a few at a time, straight into
        // their places: the rest of the cleared document is never touched.
        const size_t rowBytes = static_cast<size_t>(picture.width) * 3;
        // About 4 MiB per band: a width of 1000 gives 3000 bytes per row and 1398 rows. Rows
        // longer than 4 MiB would give 0, and the loop would never advance, hence the minimum of
        // 1.
        const int band = static_cast<int>(std::max<size_t>(1, (size_t(4) << 20) / rowBytes));
        std::vector<BYTE> rows;
        bool stored = true;
        lw::CBufferHold hold(doc);
        for (int first = 0; first < picture.rowsInFile && stored; first += band) {
            const int n = std::min(band, picture.rowsInFile - first);
            // Cleared for each band, because DecodeBmpRow leaves the pixels missing from a cut-off
            // row as they are and they would otherwise show the previous band.
            rows.assign(rowBytes * static_cast<size_t>(n), 0);
            // File rows first .. first + n - 1; bottom-up files put them in reverse order.
            for (int k = 0; k < n; ++k) {
                const int slot = picture.bottomUp ? n - 1 - k : k;
                lw::DecodeBmpRow(picture, first + k, rows.data() + static_cast<size_t>(slot) * rowBytes);
            }
            // Bottom-up bands fill the document from below. With height 10 and bands of 4, first =
            // 0, 4 and 8 store at rows 6, 2 and 0, the last with n = 2.
            const int top = picture.bottomUp ? picture.height - first - n : first;
            stored = lw::StorePackedRows(doc, rows.data(), 0, top, n);
        }
        hold.Release();
        if (!stored)
            return FALSE;
    }
    // The layout's pointers lead into these bytes, so this must stay behind the last DecodeBmpRow;
    // from here on only the width and height of picture are used.
    bytes = {};
    doc->m_dScale[0] = 1.0;
    doc->m_dScale[1] = 3.0;
    doc->m_dScale[2] = picture.width;
    doc->m_dScale[3] = picture.height;
    doc->m_dOrigin[1] = 1.0;
    {
        CLumwiseDoc* root = doc->GetRootDoc();
        // The old options are deleted and the new ones and the format index set under one
        // exclusive hold on the root document, so the two change together.
        lw::CBufferHold hold(root, lw::CBufferHold::kExclusive);
        delete doc->m_pSaveOptions;
        doc->m_pSaveOptions = new CBmpOptions(this, doc);
        doc->m_nSaveFormat = sfList.GetIndex(this);
    }
    const char* const names[] = {"blue", "green", "red"};
    // A COLORREF keeps red in its lowest byte, so 0xFF0000 is blue. The order matches the bytes
    // that DecodeBmpRow writes: blue, green, red.
    const COLORREF colours[] = {0xFF0000, 0x00FF00, 0x0000FF};
    lw::SetUpChannelColours(doc, names, colours, "Bitmap Colors");
    return TRUE;
}
