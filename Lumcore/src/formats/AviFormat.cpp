// Films: the RIFF AVI writer of a view's renderings and the reader of uncompressed video streams.

#include "AviFormat.h"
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
#include "win32/appprofile.h"
#include "win32/safesave.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// Builds and parses the RIFF chunks of an uncompressed AVI, and ties both to a document through a
// save-options page and a format class. Writing declares all sizes up front: OnSave checks
// FileBytes, constructs CAviWriter for a fixed number of frames, calls WriteFrame once per
// rendered frame, then Finish, then commits the file. Reading goes through an AviSource: OpenAvi
// validates the structure and fills an AviLayout with frame offsets, and ReadAviFrame then turns
// one frame at a time into packed, top-down rows. DecodeAvi runs this over memory, ReadDocument
// over an open file. The frame rate is shared between option pages through the application
// profile.
constexpr const char* kSection = "Avi";
constexpr uint32_t kKeyFrame = 0x10; // AVIIF_KEYFRAME
constexpr uint32_t kHasIndex = 0x10; // AVIF_HASINDEX

// Stores the low 16 bits, low byte first, as RIFF requires; higher bits of v are dropped, which
// Put32 relies on when it passes its whole value for the lower half.
void Put16(std::vector<BYTE>& b, uint32_t v)
{
    b.push_back(static_cast<BYTE>(v));
    b.push_back(static_cast<BYTE>(v >> 8));
}

void Put32(std::vector<BYTE>& b, uint32_t v)
{
    Put16(b, v);
    Put16(b, v >> 16);
}

void PutTag(std::vector<BYTE>& b, const char* tag)
{
    b.insert(b.end(), tag, tag + 4);
}

// Each byte is widened to unsigned before its shift, because p[3] << 24 on a promoted int would
// run into the sign bit for bytes of 0x80 and more.
uint32_t U32(const BYTE* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t U16(const BYTE* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

bool Tag(const BYTE* p, const char* tag)
{
    return std::memcmp(p, tag, 4) == 0;
}

} // namespace

namespace lw
{

// --- Writing ---

uint64_t CAviWriter::FileBytes(uint32_t frameBytes, int frames)
{
    const uint64_t n = static_cast<uint64_t>(std::max(frames, 0));
    const uint64_t chunk = 8 + ((uint64_t(frameBytes) + 1) & ~uint64_t(1));
    const uint64_t strl = 4 + (8 + 56) + (8 + 40);
    const uint64_t hdrl = 4 + (8 + 56) + (8 + strl);
    // "RIFF", its size, "AVI ", the header list, the frames' list and the index.
    return 8 + 4 + (8 + hdrl) + (8 + 4 + n * chunk) + (8 + 16 * n);
}

// Writes everything that precedes the first frame. The sizes and frame count are final here and
// are not patched later, so exactly m_frames calls of WriteFrame and one Finish must follow. The
// arithmetic is 32-bit and wraps for large films, hence the caller compares FileBytes with the
// limit first.
CAviWriter::CAviWriter(CSafeSave& file, const BITMAPINFOHEADER& format, int frames, int rate)
    : m_file(file), m_frameBytes(format.biSizeImage), m_frames(std::max(frames, 0))
{
    const uint32_t n = static_cast<uint32_t>(m_frames);
    const uint32_t chunk = 8 + ((m_frameBytes + 1) & ~1u);
    const uint32_t moviSize = 4 + n * chunk;
    const uint32_t strlSize = 4 + (8 + 56) + (8 + 40);
    const uint32_t hdrlSize = 4 + (8 + 56) + (8 + strlSize);
    // Counts what follows the RIFF size field itself, so it is 8 less than FileBytes; the last
    // term is the index that Finish writes.
    const uint32_t riffSize = 4 + (8 + hdrlSize) + (8 + moviSize) + (8 + 16 * n);
    std::vector<BYTE> h;
    PutTag(h, "RIFF");
    Put32(h, riffSize);
    PutTag(h, "AVI ");
    PutTag(h, "LIST");
    Put32(h, hdrlSize);
    PutTag(h, "hdrl");
    PutTag(h, "avih");
    Put32(h, 56);
    // Whole microseconds lose precision (30 frames/s gives 33333), while the stream header below
    // keeps the rate exactly, as rate over a scale of 1.
    Put32(h, rate > 0 ? 1000000u / static_cast<uint32_t>(rate) : 0); // microseconds per frame
    Put32(h, m_frameBytes * static_cast<uint32_t>(std::max(rate, 0)));
    Put32(h, 0);
    Put32(h, kHasIndex);
    Put32(h, n);
    Put32(h, 0);
    Put32(h, 1);
    Put32(h, m_frameBytes);
    Put32(h, static_cast<uint32_t>(format.biWidth));
    Put32(h, static_cast<uint32_t>(std::abs(format.biHeight)));
    for (int i = 0; i < 4; ++i)
        Put32(h, 0);
    PutTag(h, "LIST");
    Put32(h, strlSize);
    PutTag(h, "strl");
    PutTag(h, "strh");
    Put32(h, 56);
    PutTag(h, "vids");
    Put32(h, 0); // uncompressed
    Put32(h, 0);
    Put16(h, 0);
    Put16(h, 0);
    Put32(h, 0);
    Put32(h, 1); // scale
    Put32(h, static_cast<uint32_t>(rate));
    Put32(h, 0);
    Put32(h, n);
    Put32(h, m_frameBytes);
    Put32(h, 10000);
    Put32(h, 0);
    Put16(h, 0);
    Put16(h, 0);
    Put16(h, static_cast<uint32_t>(format.biWidth));
    Put16(h, static_cast<uint32_t>(std::abs(format.biHeight)));
    PutTag(h, "strf");
    Put32(h, 40);
    // Only the 40 header bytes are stored, with no colour table after them. biHeight keeps its
    // sign here, unlike the absolute heights above, because the sign tells a reader whether the
    // rows run bottom-up.
    const BYTE* f = reinterpret_cast<const BYTE*>(&format);
    h.insert(h.end(), f, f + 40);
    PutTag(h, "LIST");
    Put32(h, moviSize);
    PutTag(h, "movi");
    m_file.Write(h.data(), h.size());
}

// Appends one frame chunk; data must hold m_frameBytes bytes. A frame beyond the declared count is
// refused, since the header already written has no room for it.
DWORD CAviWriter::WriteFrame(const void* data)
{
    if (m_written >= m_frames)
        return ERROR_INVALID_PARAMETER;
    std::vector<BYTE> h;
    PutTag(h, "00db");
    Put32(h, m_frameBytes);
    m_file.Write(h.data(), h.size());
    m_file.Write(data, m_frameBytes);
    // Chunks start at even offsets. The pad byte is not part of the size stored in the chunk, but
    // the list size and the index offsets do count it.
    if (m_frameBytes & 1)
        m_file.Write("", 1);
    ++m_written;
    return m_file.Error();
}

// Writes the index after the last frame. It refuses when fewer frames were written than the header
// declares, as the entries are computed from m_frames alone and would point at chunks that do not
// exist.
DWORD CAviWriter::Finish()
{
    if (m_written != m_frames)
        return ERROR_INVALID_PARAMETER;
    std::vector<BYTE> index;
    PutTag(index, "idx1");
    Put32(index, 16u * static_cast<uint32_t>(m_frames));
    // Offsets count from the "movi" tag.
    uint32_t offset = 4;
    // Each offset points at a chunk's tag, not its data. With 5-byte frames the step is 8 + 6 =
    // 14, giving 4, 18, 32 and so on.
    for (int i = 0; i < m_frames; ++i) {
        PutTag(index, "00db");
        Put32(index, kKeyFrame);
        Put32(index, offset);
        Put32(index, m_frameBytes);
        offset += 8 + ((m_frameBytes + 1) & ~1u);
    }
    m_file.Write(index.data(), index.size());
    return m_file.Error();
}

// --- Reading ---

namespace
{

constexpr const char* kBadFormat =
    "The file couldn't be read, indicating a corrupt file or an unrecognized format.";

// A chunk of the film: its tag and where its data lie in the source.
struct Chunk {
    char tag[4];
    uint64_t data;
    uint32_t size;
    bool Is(const char* t) const { return std::memcmp(tag, t, 4) == 0; }
};

// The chunks of a list's body [at, at + size), each checked to lie inside it. A list's own kind
// (its first four bytes) is in kind.
bool Chunks(const AviSource& source, uint64_t at, uint64_t size, std::vector<Chunk>& out)
{
    uint64_t offset = 0;
    while (offset + 8 <= size) {
        BYTE head[8];
        if (!source.Read(at + offset, head, 8))
            return false;
        const uint32_t n = U32(head + 4);
        // The loop condition guarantees size - offset >= 8, so this subtraction cannot wrap.
        // Adding n to the offset instead would need the same care.
        if (n > size - offset - 8)
            return false;
        Chunk c;
        std::memcpy(c.tag, head, 4);
        c.data = at + offset + 8;
        c.size = n;
        out.push_back(c);
        // Skips the pad byte after an odd size. If the last chunk's pad is absent, offset ends one
        // past size and the loop simply stops.
        offset += 8 + uint64_t(n) + (n & 1);
    }
    return true;
}

// True also means that c.size is at least 4, which is why callers may pass c.data + 4 and c.size -
// 4 to Chunks to step over the kind.
bool ListOf(const AviSource& source, const Chunk& c, const char* kind)
{
    BYTE k[4];
    return c.Is("LIST") && c.size >= 4 && source.Read(c.data, k, 4) && Tag(k, kind);
}

// Borrows the caller's buffer, which must outlive the source.
class CMemorySource : public AviSource
{
  public:
    CMemorySource(const BYTE* data, size_t size) : m_data(data), m_size(size) {}
    uint64_t Size() const override { return m_size; }
    bool Read(uint64_t at, void* to, size_t n) const override
    {
        // Compares n with what is left after at, so that a huge n cannot wrap a sum and pass the
        // test.
        if (at > m_size || n > m_size - at)
            return false;
        if (n)
            std::memcpy(to, m_data + at, n);
        return true;
    }

  private:
    const BYTE* m_data;
    size_t m_size;
};

} // namespace

// Returns an empty string on success, otherwise the message to show. It first finds the first
// usable video stream and the frame list, then checks the picture format, and last collects the
// frames' offsets. out is filled completely only on success; its frame list may already be changed
// on failure.
std::string OpenAvi(const AviSource& source, AviLayout& out)
{
    const std::string bad = std::string("Avi error: ") + kBadFormat;
    const uint64_t size = source.Size();
    BYTE head[12];
    if (size < 12 || !source.Read(0, head, 12) || !Tag(head, "RIFF") || !Tag(head + 8, "AVI "))
        return bad;
    // The RIFF size must fit the file: a film whose sizes wrapped past 4 GB is refused here, before
    // any frame is read.
    const uint64_t riff = U32(head + 4);
    if (riff < 4 || riff > size - 8)
        return bad;
    std::vector<Chunk> top;
    // The RIFF size counts the four bytes of "AVI ", already read, so the chunks take up riff - 4
    // bytes from offset 12. Bytes after that are not looked at.
    if (!Chunks(source, 12, riff - 4, top))
        return bad;
    std::vector<BYTE> strf;
    uint32_t handler = 0, rate = 0, stream = 0, length = 0;
    bool found = false;
    // Points into top, which must not grow after this.
    const Chunk* movi = nullptr;
    for (const Chunk& c : top) {
        if (ListOf(source, c, "hdrl")) {
            std::vector<Chunk> hdrl;
            if (!Chunks(source, c.data + 4, c.size - 4, hdrl))
                return bad;
            // Counts streams of every type, because frame chunks are named by the stream's
            // position: with sound first and video second the video is stream 1 and its chunks
            // start with "01".
            uint32_t number = 0;
            for (const Chunk& s : hdrl) {
                if (!ListOf(source, s, "strl"))
                    continue;
                std::vector<Chunk> strl;
                if (!Chunks(source, s.data + 4, s.size - 4, strl))
                    return bad;
                const Chunk* strh = nullptr;
                const Chunk* format = nullptr;
                for (const Chunk& e : strl) {
                    if (e.Is("strh") && e.size >= 48)
                        strh = &e;
                    else if (e.Is("strf"))
                        format = &e;
                }
                BYTE h[48];
                // The first video stream with both headers wins; later ones are only counted.
                if (!found && strh && format && source.Read(strh->data, h, 48) && Tag(h, "vids")) {
                    // The stream's format holds a header and at most a colour table of 256 entries.
                    if (format->size < 40 || format->size > 40 + 1024 + 64)
                        return bad;
                    strf.resize(format->size);
                    if (!source.Read(format->data, strf.data(), strf.size()))
                        return bad;
                    found = true;
                    handler = U32(h + 4);
                    const uint32_t scale = U32(h + 20);
                    // A scale of zero is treated as 1. The division drops fractions: 30000 / 1001
                    // gives 29 frames/s.
                    rate = scale ? U32(h + 24) / scale : U32(h + 24);
                    length = U32(h + 32);
                    stream = number;
                }
                ++number;
            }
        } else if (!movi && ListOf(source, c, "movi")) {
            movi = &c;
        }
    }
    if (!found || !movi)
        return bad;
    const uint32_t strfSize = static_cast<uint32_t>(strf.size());
    const uint32_t headerSize = U32(strf.data());
    // The cast through int32_t recovers the sign, and the 64-bit variables allow the absolute
    // height of -2147483648 to be formed, which is then refused below.
    const int64_t width = static_cast<int32_t>(U32(strf.data() + 4));
    const int64_t height = static_cast<int32_t>(U32(strf.data() + 8));
    const int bits = U16(strf.data() + 14);
    const uint32_t compression = U32(strf.data() + 16);
    if (headerSize < 40 || headerSize > strfSize || width <= 0 || height == 0 ||
        std::llabs(height) > 0x7fffffff)
        return bad;
    // Uncompressed streams of 8, 16, 24 and 32 bits are what this reader decompresses.
    const bool plain = handler == 0 || Tag(reinterpret_cast<const BYTE*>(&handler), "DIB ") ||
                       Tag(reinterpret_cast<const BYTE*>(&handler), "RAW ") ||
                       Tag(reinterpret_cast<const BYTE*>(&handler), "dib ");
    if (!plain || compression != 0 || (bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return "can't decompress avi format";
    const int64_t h = std::llabs(height);
    // Rows in the file are padded to four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
    // = 4 words, so 16 bytes for 15 of picture.
    const int64_t stride = ((width * bits + 31) / 32) * 4;
    const int64_t frameBytes = stride * h;
    // 16-bit pixels count as three channels because ReadAviFrame expands them to three bytes.
    const int channels = bits == 8 ? 1 : bits == 16 ? 3 : bits / 8;
    if (width * h * channels > 0x7fffffff)
        return bad;
    // The frames of the stream, in file order; each must hold a whole picture.
    char id[3];
    std::snprintf(id, sizeof id, "%02u", stream % 100);
    std::vector<Chunk> items;
    if (!Chunks(source, movi->data + 4, movi->size - 4, items))
        return bad;
    out.frameOffsets.clear();
    uint64_t samples = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        // Copied, not referenced: the insertion below can reallocate items. The contents of a "rec
        // " list go in right after it, so that frames stay in file order and lists within it are
        // opened when the loop reaches them.
        const Chunk c = items[i];
        if (ListOf(source, c, "rec ")) {
            std::vector<Chunk> inner;
            if (!Chunks(source, c.data + 4, c.size - 4, inner))
                return bad;
            items.insert(items.begin() + static_cast<long>(i) + 1, inner.begin(), inner.end());
            continue;
        }
        // Matches the stream's two digits and a third letter d, so both "00db" and "00dc" count as
        // frames, while sound ("01wb") and palette changes ("00pc") are passed over.
        if (c.tag[0] != id[0] || c.tag[1] != id[1] || (c.tag[2] != 'd' && c.tag[2] != 'D'))
            continue;
        // Dropped frames count as samples but get no offset: a stream that declares 10 samples, 2
        // of them empty, passes the length check and yields 8 frames.
        ++samples;
        if (c.size == 0)
            continue; // a dropped frame
        if (c.size < frameBytes)
            return bad;
        out.frameOffsets.push_back(c.data);
    }
    // Fewer frames in the file than its stream counts: cut short, or sizes that wrapped.
    if (out.frameOffsets.empty() || out.frameOffsets.size() > 0x7fffffff || samples < length)
        return bad;
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(h);
    out.channels = channels;
    out.frames = static_cast<int>(out.frameOffsets.size());
    out.rate = static_cast<int>(rate);
    out.bits = bits;
    out.bottomUp = height > 0;
    out.stride = stride;
    out.palette.assign(256 * 4, 0);
    if (bits == 8) {
        uint32_t colours = strfSize >= 36 ? U32(strf.data() + 32) : 0;
        if (colours == 0 || colours > 256)
            colours = 256;
        // The table may be shorter than its declared count. It starts after the header's own size,
        // not at byte 40, and entries the file does not supply stay zero: a 104-byte format with a
        // 40-byte header supplies 16 of 256.
        const size_t available = (strfSize - headerSize) / 4;
        std::memcpy(out.palette.data(), strf.data() + headerSize, 4 * std::min<size_t>(colours, available));
    }
    return std::string();
}

// Needs a layout that OpenAvi made from the same source, and room in picture for width * height *
// channels bytes, without row padding. scratch takes the raw frame and can be reused between calls
// to spare allocations.
bool ReadAviFrame(const AviSource& source, const AviLayout& layout, int frame, BYTE* picture,
                  std::vector<BYTE>& scratch)
{
    if (frame < 0 || frame >= layout.frames)
        return false;
    const int64_t h = layout.height, width = layout.width;
    scratch.resize(static_cast<size_t>(layout.stride * h));
    if (!source.Read(layout.frameOffsets[static_cast<size_t>(frame)], scratch.data(), scratch.size()))
        return false;
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(layout.channels);
    for (int64_t r = 0; r < h; ++r) {
        const BYTE* src = scratch.data() + r * layout.stride;
        // Bottom-up input: the last row in memory is the picture's first.
        const int64_t y = layout.bottomUp ? h - 1 - r : r;
        BYTE* dst = picture + static_cast<size_t>(y) * rowBytes;
        if (layout.bits == 16) {
            for (int64_t x = 0; x < width; ++x, dst += 3) {
                // Splits 5-5-5 pixels, lowest bits first, into the high five bits of each byte;
                // the top bit is dropped. 0x7C00 becomes 0, 0, 0xF8, and full intensity is 0xF8,
                // not 0xFF.
                const uint32_t v = U16(src + 2 * x);
                dst[0] = static_cast<BYTE>((v << 3) & 0xFF);
                dst[1] = static_cast<BYTE>((v >> 2) & 0xF8);
                dst[2] = static_cast<BYTE>((v >> 7) & 0xF8);
            }
        } else {
            std::memcpy(dst, src, rowBytes);
        }
    }
    return true;
}

// Decodes all frames into one block, frame f starting at f * picture. When it returns a message,
// out may be partly filled.
std::string DecodeAvi(const BYTE* data, size_t size, AviFilm& out)
{
    CMemorySource source(data, size);
    AviLayout layout;
    if (std::string error = OpenAvi(source, layout); !error.empty())
        return error;
    out.width = layout.width;
    out.height = layout.height;
    out.channels = layout.channels;
    out.frames = layout.frames;
    out.rate = layout.rate;
    out.palette = layout.palette;
    const size_t picture = static_cast<size_t>(layout.width) * layout.height * layout.channels;
    try {
        out.pixels.assign(picture * static_cast<size_t>(layout.frames), 0);
    } catch (const std::bad_alloc&) {
        return "Avi error: The file could not be opened because of insufficient memory.";
    }
    std::vector<BYTE> scratch;
    for (int f = 0; f < layout.frames; ++f)
        if (!ReadAviFrame(source, layout, f, out.pixels.data() + static_cast<size_t>(f) * picture, scratch))
            return std::string("Avi error: ") + kBadFormat;
    return std::string();
}

} // namespace lw

// --- CAviOptions ---

BEGIN_MESSAGE_MAP(CAviOptions, CLwPropPage)
ON_CBN_SELCHANGE(IDC_AVI_AXIS, &CAviOptions::OnAxis)
ON_EN_KILLFOCUS(IDC_AVI_RATE, &CAviOptions::OnRateChanged)
END_MESSAGE_MAP()

CAviOptions::CAviOptions(CSaveFormat* format, CLumwiseDoc* doc)
    : CLwPropPage(IDD_AVI_OPTIONS, lw::LumcoreModule(), FALSE), CSaveOptions(format, doc)
{
    m_aPages.push_back(this);
    m_edRate.SetRange(1, 30, 1, " frames/s");
    // The profile holds ten times the rate, matching what SetFrameRate writes: a stored 250 is 25
    // frames/s, and the default of 10 is 1 frame/s.
    m_dRate =
        std::clamp(std::round(lw::TheAppProfile().GetProfileInt(kSection, "FrameRate", 10) * 0.1), 1.0, 30.0);
    m_edRate.SetValue(m_dRate);
    m_dAppliedRate = m_dRate;
    if (doc) {
        // Axes 0 and 1 are not offered. The list keeps axis numbers, so its positions are two
        // lower than its values.
        for (int a = 2; a < doc->m_nDims; ++a)
            m_axes.push_back(a);
        if (lw::IViewPicture* view = lw::PictureViewOf(doc))
            SetAxis(view->ThirdDisplayAxis());
    }
}

CString CAviOptions::GetAxisLabel() const
{
    if (m_nAxis < 0 || !m_pDoc)
        return CString();
    return m_pDoc->m_strLabel[m_nAxis];
}

// An axis that is not in m_axes becomes -1, meaning none. The combo box exists only once the
// dialog does, so a call from the constructor just sets the member, and OnInitDialog calls again
// to show it.
void CAviOptions::SetAxis(int axis)
{
    m_nAxis = std::find(m_axes.begin(), m_axes.end(), axis) != m_axes.end() ? axis : -1;
    if (m_cbAxis.m_hWnd) {
        const auto it = std::find(m_axes.begin(), m_axes.end(), m_nAxis);
        m_cbAxis.SetCurSel(it == m_axes.end() ? -1 : static_cast<int>(it - m_axes.begin()));
    }
}

// Rounds and limits the rate (12.4 gives 12, 100 gives 30; NaN and infinities give 1) and stores
// it in the profile at once, not just on apply.
void CAviOptions::SetFrameRate(double rate)
{
    m_dRate = std::isfinite(rate) ? std::clamp(std::round(rate), 1.0, 30.0) : 1.0;
    m_edRate.SetValue(m_dRate);
    lw::TheAppProfile().WriteProfileInt(kSection, "FrameRate", static_cast<int>(m_dRate * 10));
}

CString CAviOptions::GetInfo()
{
    CString text = lw::PromptModeText();
    CString part;
    part.Format(", animate axis '%s' with %.1lf frames/s", static_cast<LPCTSTR>(GetAxisLabel()), m_dRate);
    return text + part;
}

CSaveOptions* CAviOptions::Clone(CLumwiseDoc* doc)
{
    auto* copy = new CAviOptions(m_pFormat, doc);
    int axis = -1;
    // Matches the axis by label, since the same number can mean another axis in the other
    // document. If several labels match, the last wins; with none, the copy has no axis. The
    // copy's rate comes from the profile, through its constructor.
    for (int a : copy->m_axes) {
        if (doc && doc->m_strLabel[a] == GetAxisLabel() && m_nAxis >= 0)
            axis = a;
    }
    copy->SetAxis(axis);
    return copy;
}

void CAviOptions::DoDataExchange(CDataExchange* pDX)
{
    CLwPropPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_AVI_AXIS, m_cbAxis);
    m_edRate.DDX_Control(pDX, IDC_AVI_RATE);
}

BOOL CAviOptions::OnInitDialog()
{
    CLwPropPage::OnInitDialog();
    m_cbAxis.ResetContent();
    for (int a : m_axes) {
        const int item = m_cbAxis.AddString(m_pDoc->m_strLabel[a]);
        // OnAxis reads the axis number back from the item data, so it needs no knowledge of the
        // item's position.
        m_cbAxis.SetItemData(item, static_cast<DWORD_PTR>(a));
    }
    SetAxis(m_nAxis);
    m_edRate.SetValue(m_dRate, TRUE);
    return TRUE;
}

void CAviOptions::OnAxis()
{
    const int item = m_cbAxis.GetCurSel();
    m_nAxis = item >= 0 ? static_cast<int>(m_cbAxis.GetItemData(item)) : -1;
}

void CAviOptions::OnRateChanged()
{
    // OnApply calls this too, possibly with no edit window; the rate then stays as it is.
    if (m_edRate.m_hWnd) {
        CString text;
        m_edRate.GetWindowText(text);
        double value = m_dRate;
        if (m_edRate.ScanText(text, value) == 0 || true)
            SetFrameRate(value);
    }
}

BOOL CAviOptions::OnApply()
{
    // The edit box may still have the focus, in which case its last text has not been taken over
    // yet.
    OnRateChanged();
    m_dAppliedRate = m_dRate;
    return TRUE;
}

void CAviOptions::OnReset()
{
    m_dRate = m_dAppliedRate;
    m_edRate.SetValue(m_dRate, TRUE);
}

// Scripted saves take axis and rate from the request; otherwise the choices are appended to the
// script arguments. Then each position along the axis is rendered and written as a frame.
BOOL CAviOptions::OnSave(const char* path)
{
    if (!m_pDoc || !path)
        return FALSE;
    static const char* const kAxisNames[] = {"vkDimFirst", "vkDimSecond", "vkDimThird", "vkDimFourth"};
    if (m_pDoc->m_bScriptedSave) {
        SetAxis(m_pDoc->m_saveRequest.AxisToAnimate);
        SetFrameRate(m_pDoc->m_saveRequest.FrameRate);
    } else {
        CString part;
        // Names start at axis 2, so axis 4 is written as vkDimThird; other values, such as -1, go
        // in as numbers.
        if (m_nAxis >= 2 && m_nAxis <= 5)
            part.Format(" ,AxisToAnimate := %s", kAxisNames[m_nAxis - 2]);
        else
            part.Format(" ,AxisToAnimate := %d", m_nAxis);
        m_pDoc->m_strSaveAsArgs += part;
        part.Format(" ,FrameRate := %d", static_cast<int>(m_dRate));
        m_pDoc->m_strSaveAsArgs += part;
    }
    // The writer reports to its own window; the sink it borrows goes back when it ends.
    IProgress* saved = nullptr;
    ::GetProgress(&saved);
    ::SetProgress(nullptr);
    // Declared before progress, so it is destroyed after it: the borrowed sink returns only once
    // the progress object is gone, on every return below.
    struct Restore {
        IProgress* saved;
        ~Restore()
        {
            ::SetProgress(saved);
            if (saved)
                saved->Release();
        }
    } restore{saved};
    CString title;
    title.Format("saving file %s", path);
    CFileProgress progress(title);
    lw::IViewPicture* view = lw::PictureViewOf(m_pDoc);
    lw::CViewRenderer picture;
    if (!view || !picture.Begin(view))
        return FALSE;
    const int axis = m_nAxis;
    // Without a usable axis the film is a single frame of the current view.
    const int frames = axis >= 2 && axis < m_pDoc->m_nDims ? std::max(m_pDoc->m_aSize[axis], 1) : 1;
    // Past 4 GB the RIFF sizes would wrap: refused before anything is written.
    if (const uint64_t bytes = lw::CAviWriter::FileBytes(picture.Header().biSizeImage, frames);
        bytes > lw::CAviWriter::kMaxFileBytes) {
        CString text;
        text.Format("Error writing file %s: the film of %d frames needs %llu bytes, and an AVI file holds at "
                    "most 4 GB (%llu bytes).\nPlease choose fewer frames or a smaller window.",
                    path, frames, static_cast<unsigned long long>(bytes),
                    static_cast<unsigned long long>(lw::CAviWriter::kMaxFileBytes));
        ::MessageBoxA(nullptr, text, "Error", MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    lw::CSafeSave file;
    DWORD code = file.Open(path);
    if (code == ERROR_SUCCESS) {
        lw::CAviWriter writer(file, picture.Header(), frames, static_cast<int>(m_dRate));
        view->LockPicture();
        // Remembered so that the view returns to its position after the loop, also when a write
        // failed. With a single frame the view is never moved.
        const int before = axis >= 0 ? view->AxisPosition(axis) : 0;
        for (int i = 0; i < frames && code == ERROR_SUCCESS; ++i) {
            progress.SetPercent(100 * i / (frames + 1) + 1);
            if (frames > 1)
                view->ShowAxisPosition(axis, i);
            picture.Render();
            code = writer.WriteFrame(picture.Bits());
        }
        if (frames > 1)
            view->ShowAxisPosition(axis, before);
        view->UnlockPicture();
        // Order matters: the index completes the file, and only a film with all frames and its
        // index is committed.
        if (code == ERROR_SUCCESS)
            code = writer.Finish();
        if (code == ERROR_SUCCESS)
            code = file.Commit();
    }
    progress.SetPercent(0);
    if (code != ERROR_SUCCESS) {
        lw::ShowFileError("Error writing file %s: %s", path, code);
        return FALSE;
    }
    return TRUE;
}

// --- CSaveAviFormat ---

CSaveAviFormat::CSaveAviFormat() : CSaveFormat(lw::kFileFormats[lw::kFormatAvi])
{
}

CSaveOptions* CSaveAviFormat::CreateOptions(CLumwiseDoc* doc)
{
    return new CAviOptions(this, doc);
}

// Checks the film's structure first, then sizes the document, then fills it frame by frame. FALSE
// after the resize leaves the document already changed.
BOOL CSaveAviFormat::ReadDocument(CLumwiseDoc* doc, const char* path)
{
    if (!doc || !path)
        return FALSE;
    doc->m_date = CLongTime(lw::FileDateOf(path));
    CString title;
    title.Format("reading file %s", path);
    CFileProgress progress(title);
    lw::CRegularFile file;
    bool openFailed = false;
    if (file.Open(path, openFailed) != ERROR_SUCCESS) {
        ::MessageBoxA(nullptr, "Avi error: A disk error occurred while opening the file.", "File Open Error",
                      MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    // The film is read frame by frame into the document: one frame's bytes are held at a time.
    struct FileSource : lw::AviSource {
        const lw::CRegularFile& file;
        // Tells a disk error from a malformed film, which both make Read return false. A request
        // outside the file leaves it untouched; it is mutable because Read is const.
        mutable bool failed = false;
        explicit FileSource(const lw::CRegularFile& f) : file(f) {}
        uint64_t Size() const override { return file.Size(); }
        bool Read(uint64_t at, void* to, size_t n) const override
        {
            if (at > file.Size() || n > file.Size() - at)
                return false;
            failed = file.ReadAt(at, to, n) != ERROR_SUCCESS;
            return !failed;
        }
    } source(file);
    lw::AviLayout film;
    const std::string error = lw::OpenAvi(source, film);
    if (!error.empty()) {
        ::MessageBoxA(nullptr,
                      source.failed ? "Avi error: A disk error occurred while reading the file."
                                    : error.c_str(),
                      "File Open Error", MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    // Axis 1 is the channel, 2 the width, 3 the height and 4 the frame. Five axes are passed, and
    // the loop below verifies that the document really took these sizes.
    int sizes[6] = {8, film.channels, film.width, film.height, film.frames, 1};
    if (!doc->Resize(ptByte, 5, sizes, nullptr, 0, nullptr, 0) || !doc->m_pDataHolder)
        return FALSE;
    for (int a = 0; a < 5; ++a) {
        if (doc->m_aSize[a] != sizes[a]) {
            ::MessageBoxA(nullptr, "Resize of buffer failed", "File Open Error", MB_OK | MB_ICONEXCLAMATION);
            return FALSE;
        }
        doc->m_dScale[a] = sizes[a];
    }
    doc->m_strLabel[4] = "t";
    doc->m_strUnit[4] = "frames";
    doc->m_dOrigin[1] = 1.0;
    std::vector<BYTE> picture(static_cast<size_t>(film.width) * film.height * film.channels);
    std::vector<BYTE> scratch;
    bool stored = true, read = true;
    for (int f = 0; f < film.frames && stored && read; ++f) {
        progress.SetPercent(100 * f / (film.frames + 1) + 1);
        read = lw::ReadAviFrame(source, film, f, picture.data(), scratch);
        if (!read)
            break;
        // Taken after the frame has been read and released at the end of each pass, so the buffer
        // is not held during disk access.
        lw::CBufferHold hold(doc);
        stored = lw::StorePackedPlane(doc, picture.data(), f);
    }
    progress.SetPercent(0);
    if (!read)
        ::MessageBoxA(nullptr, "Avi error: A disk error occurred while reading the file.", "File Open Error",
                      MB_OK | MB_ICONEXCLAMATION);
    if (!stored || !read)
        return FALSE;
    {
        CLumwiseDoc* root = doc->GetRootDoc();
        lw::CBufferHold hold(root, lw::CBufferHold::kExclusive);
        delete doc->m_pSaveOptions;
        // Created after the resize, because the constructor builds its list of axes from the
        // document's dimensions.
        doc->m_pSaveOptions = new CAviOptions(this, doc);
        doc->m_nSaveFormat = sfList.GetIndex(this);
    }
    if (film.channels >= 3) {
        // Follows the byte order of the file's pixels, blue first; a COLORREF keeps blue in its
        // high byte, so 0xFF0000 is blue.
        const char* const names[] = {"blue", "green", "red"};
        const COLORREF colours[] = {0xFF0000, 0x00FF00, 0x0000FF};
        lw::SetUpChannelColours(doc, names, colours, "Bitmap Colors");
    } else {
        PALETTEENTRY entries[256];
        // The file's colour entries run blue, green, red, while PALETTEENTRY starts with red,
        // hence the reversed indices.
        for (int i = 0; i < 256; ++i)
            entries[i] = {film.palette[4 * i + 2], film.palette[4 * i + 1], film.palette[4 * i], 0};
        lw::SetUpPaletteColours(doc, entries);
    }
    return TRUE;
}
