/*
 * Builds, loads, recolours, paints and saves packed DIBs, where one block holds the header, the
 * colour table and the pixel rows in that order. The free functions work on global memory handles:
 * LockedDib locks one, LayoutOf reads its header, and the checks against the block's size decide
 * whether the table or pixels may be touched. A second group takes the raw pointer that DIBLock
 * returns and reads the header without such checks. CxDib instead owns a malloc block and mirrors
 * its header in members, so its pointer must not go to the handle functions. Both sides save
 * through SaveBmp. Row order differs by source: CreateDIB makes top-down blocks while DIBLoad
 * keeps bottom-up ones, so painting and saving consult the layout.
 */
#include "gdi/dib.h"

#include "gdi/CGdiObject.h"
#include "gdi/gdi.h"
#include "mfc/CException.h"
#include "mfc/CFile.h"
#include "win32/debug.h"
#include "win32/error.h"
#include "win32/file.h"
#include "win32/format.h"
#include "win32/safesave.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// The letters B and M as a little-endian WORD, the first two bytes of a BMP file.
constexpr WORD kBM = 0x4D42;
constexpr DWORD kInfoSize = sizeof(BITMAPINFOHEADER);
constexpr DWORD kCoreSize = sizeof(BITMAPCOREHEADER);
constexpr DWORD kFileHeaderSize = sizeof(BITMAPFILEHEADER);
// Pixel bytes that still fit a BMP file (its size field is 32-bit) with headers and a full table.
constexpr uint64_t kMaxImage = 0xFFFFFFFFull - 2048;

// Rows are padded to whole 32-bit units. Five pixels of 24 bits are 120 bits, which round up to 4
// units, so 16 bytes. The 64-bit arithmetic lets callers compare an oversized result with a limit
// before narrowing it.
uint64_t RowBytes(uint64_t width, unsigned bits)
{
    return (width * bits + 31) / 32 * 4;
}

// Above 8 bits a pixel holds its colour itself, and a colour table, if there is one, is only
// optional extra data.
bool TrueColour(unsigned bits)
{
    return bits > 8;
}

// --- Built-in colour scales ---------------------------------------------------------------------

struct Rgb {
    BYTE r, g, b;
};
using Scale = std::array<Rgb, 256>;

// One colour for the pixel values first to last, both ends included.
struct Run {
    int first, last;
    BYTE r, g, b;
};

// A fixed colour at one index; FromKnots interpolates between neighbouring knots.
struct Knot {
    int index;
    BYTE r, g, b;
};

// Indexes must rise strictly, start at 0 and end at 255. FromKnots divides by the distance between
// neighbours and leaves values outside the knots black, and no assertion checks this table.
constexpr Knot kRainbowKnots[] = {
    {0, 0, 0, 0},        {40, 0, 145, 255},    {50, 0, 182, 231},    {70, 100, 254, 185},
    {90, 200, 254, 139}, {120, 227, 255, 69},  {150, 255, 191, 0},   {170, 245, 149, 62},
    {190, 235, 50, 125}, {220, 220, 144, 219}, {255, 254, 254, 254},
};

constexpr Run kGammaRuns[] = {
    {0, 1, 0, 0, 74},          {2, 3, 0, 0, 82},          {4, 5, 0, 0, 90},
    {6, 6, 0, 0, 99},          {7, 8, 0, 0, 107},         {9, 10, 0, 0, 115},
    {11, 11, 0, 0, 123},       {12, 13, 0, 0, 132},       {14, 14, 0, 0, 140},
    {15, 16, 0, 0, 148},       {17, 18, 0, 0, 156},       {19, 20, 0, 0, 165},
    {21, 21, 0, 0, 173},       {22, 23, 0, 0, 181},       {24, 24, 0, 0, 189},
    {25, 26, 0, 0, 198},       {27, 27, 0, 0, 206},       {28, 29, 0, 0, 214},
    {30, 31, 0, 0, 222},       {32, 32, 0, 0, 231},       {33, 35, 0, 0, 239},
    {36, 36, 0, 0, 247},       {37, 37, 0, 0, 255},       {38, 39, 8, 0, 255},
    {40, 40, 16, 0, 247},      {41, 41, 16, 0, 239},      {42, 42, 24, 0, 239},
    {43, 43, 33, 0, 231},      {44, 44, 33, 0, 222},      {45, 45, 41, 0, 222},
    {46, 46, 41, 0, 214},      {47, 47, 49, 0, 206},      {48, 48, 57, 0, 206},
    {49, 50, 57, 0, 198},      {51, 52, 66, 0, 189},      {53, 53, 74, 0, 181},
    {54, 55, 82, 0, 173},      {56, 56, 82, 0, 165},      {57, 58, 82, 0, 156},
    {59, 59, 82, 0, 148},      {60, 61, 82, 0, 140},      {62, 62, 82, 0, 132},
    {63, 64, 82, 0, 123},      {65, 65, 82, 0, 115},      {66, 68, 82, 0, 107},
    {69, 69, 82, 0, 99},       {70, 70, 74, 0, 90},       {71, 71, 82, 0, 82},
    {72, 72, 90, 0, 82},       {73, 73, 90, 0, 74},       {74, 74, 99, 0, 66},
    {75, 75, 107, 0, 66},      {76, 76, 107, 0, 57},      {77, 78, 115, 0, 49},
    {79, 79, 123, 0, 41},      {80, 82, 132, 0, 33},      {83, 83, 140, 0, 24},
    {84, 85, 148, 0, 16},      {86, 86, 156, 0, 8},       {87, 87, 156, 0, 0},
    {88, 88, 165, 0, 0},       {89, 90, 173, 0, 0},       {91, 91, 181, 0, 0},
    {92, 93, 189, 0, 0},       {94, 94, 198, 0, 0},       {95, 96, 206, 0, 0},
    {97, 97, 214, 0, 0},       {98, 100, 222, 0, 0},      {101, 101, 231, 0, 0},
    {102, 102, 239, 0, 0},     {103, 106, 255, 0, 0},     {107, 107, 255, 4, 0},
    {108, 108, 255, 8, 0},     {109, 109, 255, 16, 0},    {110, 110, 255, 20, 0},
    {111, 111, 255, 24, 0},    {112, 112, 255, 32, 0},    {113, 114, 255, 36, 0},
    {115, 115, 255, 40, 0},    {116, 116, 255, 48, 0},    {117, 117, 255, 52, 0},
    {118, 118, 255, 56, 0},    {119, 119, 255, 65, 0},    {120, 120, 255, 69, 0},
    {121, 121, 255, 73, 0},    {122, 122, 255, 81, 0},    {123, 123, 255, 85, 0},
    {124, 124, 255, 89, 8},    {125, 125, 255, 93, 8},    {126, 126, 255, 101, 16},
    {127, 127, 255, 105, 24},  {128, 128, 255, 109, 24},  {129, 129, 255, 113, 33},
    {130, 131, 255, 117, 33},  {132, 132, 255, 125, 41},  {133, 133, 255, 130, 49},
    {134, 134, 255, 134, 49},  {135, 135, 255, 138, 57},  {136, 136, 255, 142, 57},
    {137, 137, 255, 150, 66},  {138, 138, 255, 154, 74},  {139, 139, 255, 158, 74},
    {140, 140, 255, 162, 82},  {141, 141, 255, 162, 74},  {142, 143, 255, 162, 66},
    {144, 144, 255, 162, 57},  {145, 146, 255, 162, 49},  {147, 148, 255, 162, 41},
    {149, 149, 255, 162, 33},  {150, 151, 255, 162, 24},  {152, 152, 255, 162, 16},
    {153, 153, 255, 162, 8},   {154, 159, 255, 162, 0},   {160, 160, 247, 162, 0},
    {161, 161, 239, 162, 0},   {162, 163, 231, 162, 0},   {164, 164, 222, 162, 0},
    {165, 165, 214, 162, 0},   {166, 166, 206, 162, 0},   {167, 167, 198, 162, 0},
    {168, 168, 189, 162, 0},   {169, 169, 181, 162, 0},   {170, 170, 173, 162, 0},
    {171, 171, 165, 162, 0},   {172, 173, 173, 162, 0},   {174, 174, 181, 170, 0},
    {175, 175, 181, 174, 0},   {176, 176, 189, 182, 8},   {177, 178, 198, 186, 8},
    {179, 179, 198, 195, 16},  {180, 180, 206, 199, 16},  {181, 181, 214, 207, 16},
    {182, 182, 214, 215, 24},  {183, 183, 222, 219, 24},  {184, 184, 231, 227, 33},
    {185, 185, 231, 231, 33},  {186, 186, 239, 239, 33},  {187, 187, 239, 243, 41},
    {188, 188, 247, 251, 41},  {189, 191, 255, 255, 49},  {192, 193, 255, 255, 57},
    {194, 196, 255, 255, 66},  {197, 198, 255, 255, 74},  {199, 201, 255, 255, 82},
    {202, 203, 255, 255, 90},  {204, 206, 255, 255, 99},  {207, 208, 255, 255, 107},
    {209, 211, 255, 255, 115}, {212, 213, 255, 255, 123}, {214, 216, 255, 255, 132},
    {217, 218, 255, 255, 140}, {219, 221, 255, 255, 148}, {222, 223, 255, 255, 156},
    {224, 226, 255, 255, 165}, {227, 228, 255, 255, 173}, {229, 231, 255, 255, 181},
    {232, 233, 255, 255, 189}, {234, 235, 255, 255, 198}, {236, 238, 255, 255, 206},
    {239, 240, 255, 255, 214}, {241, 243, 255, 255, 222}, {244, 245, 255, 255, 231},
    {246, 248, 255, 255, 239}, {249, 250, 255, 255, 247}, {251, 253, 255, 255, 255},
    {254, 255, 0, 0, 0},
};

constexpr Run kRcmRuns[] = {
    {0, 7, 0, 0, 0},         {8, 16, 66, 65, 66},       {17, 24, 140, 138, 140}, {25, 33, 214, 211, 214},
    {34, 41, 0, 20, 33},     {42, 50, 0, 44, 24},       {51, 58, 49, 24, 0},     {59, 67, 49, 0, 24},
    {68, 75, 0, 60, 33},     {76, 84, 82, 73, 0},       {85, 92, 82, 20, 0},     {93, 101, 57, 56, 115},
    {102, 109, 0, 97, 0},    {110, 118, 115, 73, 0},    {119, 126, 115, 0, 33},  {127, 135, 0, 69, 107},
    {136, 143, 107, 134, 0}, {144, 152, 148, 65, 0},    {153, 160, 156, 0, 115}, {161, 169, 0, 142, 57},
    {170, 177, 181, 158, 0}, {178, 186, 189, 20, 0},    {187, 194, 0, 52, 214},  {195, 203, 66, 195, 0},
    {204, 211, 222, 121, 0}, {212, 220, 222, 0, 66},    {221, 228, 0, 142, 156}, {229, 237, 206, 227, 0},
    {238, 245, 255, 85, 0},  {246, 255, 255, 125, 123},
};

// Checks at compile time that the runs are in order and cover 0 to 255 without gap or overlap:
// each run must start right after the previous one's end. An edit to a run table that breaks this
// stops the build, so FromRuns can index without a check of its own.
template <size_t N> constexpr bool CoversAllValues(const Run (&runs)[N])
{
    int next = 0;
    for (const Run& r : runs) {
        if (r.first != next || r.last < r.first)
            return false;
        next = r.last + 1;
    }
    return next == 256;
}
static_assert(CoversAllValues(kGammaRuns));
static_assert(CoversAllValues(kRcmRuns));

template <size_t N> constexpr Scale FromRuns(const Run (&runs)[N])
{
    Scale s{};
    for (const Run& r : runs)
        for (int i = r.first; i <= r.last; ++i)
            s[static_cast<size_t>(i)] = Rgb{r.r, r.g, r.b};
    return s;
}

// a + (b - a) * t / d, rounded to the nearest integer.
constexpr BYTE Ramp(int a, int b, int t, int d)
{
    // The negative case is mirrored because integer division truncates towards zero, so adding
    // half the divisor would round falling ramps the wrong way. From 255 down to 231, 5 steps of
    // 10: num is -120, step is -(250 / 20) = -12, result 243.
    const int num = (b - a) * t;
    const int step = num >= 0 ? (2 * num + d) / (2 * d) : -((-2 * num + d) / (2 * d));
    return static_cast<BYTE>(a + step);
}

// Straight ramps between the knots.
template <size_t N> constexpr Scale FromKnots(const Knot (&knots)[N])
{
    Scale s{};
    for (size_t k = 0; k + 1 < N; ++k) {
        const Knot& a = knots[k];
        const Knot& b = knots[k + 1];
        const int d = b.index - a.index;
        // Both ends are included, so an inner knot is written by two segments. Ramp gives exactly
        // b at t == d and exactly a at t == 0, so the two writes agree.
        for (int i = a.index; i <= b.index; ++i) {
            const int t = i - a.index;
            s[static_cast<size_t>(i)] = Rgb{Ramp(a.r, b.r, t, d), Ramp(a.g, b.g, t, d), Ramp(a.b, b.b, t, d)};
        }
    }
    return s;
}

// The scales are computed at compile time and have 256 entries; a DIB with a smaller table takes
// the leading ones.
constexpr Scale kRainbow = FromKnots(kRainbowKnots);
constexpr Scale kGamma = FromRuns(kGammaRuns);
constexpr Scale kRcm = FromRuns(kRcmRuns);

// --- The layout of a packed DIB -----------------------------------------------------------------

struct Layout {
    bool core = false;
    DWORD headerSize = 0;
    WORD bits = 0;
    DWORD width = 0;
    DWORD height = 0;
    bool topDown = false;
    DWORD compression = BI_RGB;
    // Entries actually present in the table. It can be lower than the number of pixel values when
    // the header gives a count of its own, and nonzero for a true-colour DIB.
    DWORD colors = 0;
    uint64_t tableBytes = 0;
    uint64_t rowBytes = 0;
    uint64_t imageBytes = 0;

    // Pixels follow the table directly; there is no gap in memory, even when the file had one.
    uint64_t BitsOffset() const { return headerSize + tableBytes; }
    bool Compressed() const { return compression == BI_RLE8 || compression == BI_RLE4; }
};

// A count of zero in the header means a full table: 256 entries at 8 bits, 16 at 4 bits, none
// above 8 bits.
DWORD ColorsOf(DWORD used, unsigned bits)
{
    if (used)
        return used;
    return bits <= 8 ? 1u << bits : 0;
}

// Reads the header; false for one that describes no DIB.
bool LayoutOf(const BYTE* p, SIZE_T size, Layout& l)
{
    // The core header is the smaller of the two, so this much must be readable before its size
    // field can tell which kind it is.
    if (!p || size < kCoreSize)
        return false;
    DWORD headerSize;
    // Headers are copied out with memcpy, so p needs no particular alignment.
    std::memcpy(&headerSize, p, sizeof headerSize);
    if (headerSize == kCoreSize) {
        BITMAPCOREHEADER h;
        std::memcpy(&h, p, sizeof h);
        l.core = true;
        l.bits = h.bcBitCount;
        l.width = h.bcWidth;
        l.height = h.bcHeight;
        l.colors = l.bits <= 8 ? 1u << l.bits : 0;
        l.tableBytes = uint64_t{l.colors} * sizeof(RGBTRIPLE);
    } else {
        // Larger headers that begin with the same 40 bytes are accepted. The declared size must
        // lie in the block, which also makes the second copy of the header further down valid.
        if (headerSize < kInfoSize || headerSize > size)
            return false;
        BITMAPINFOHEADER h;
        std::memcpy(&h, p, sizeof h);
        // INT32_MIN has no positive counterpart, so negating it below would overflow.
        if (h.biWidth < 0 || h.biHeight == INT32_MIN)
            return false;
        l.bits = h.biBitCount;
        l.width = static_cast<DWORD>(h.biWidth);
        // A negative height marks rows stored from the top down; the layout keeps the sign as a
        // flag and the height as a positive count.
        l.topDown = h.biHeight < 0;
        l.height = static_cast<DWORD>(l.topDown ? -h.biHeight : h.biHeight);
        l.compression = h.biCompression;
        l.colors = ColorsOf(h.biClrUsed, l.bits);
        l.tableBytes = uint64_t{l.colors} * sizeof(RGBQUAD);
    }
    // Runs after both branches, since the bit count comes from either header. Up to 32 bits, row
    // size times height still fits in 64 bits.
    if (l.bits == 0 || l.bits > 32)
        return false;
    l.headerSize = headerSize;
    l.rowBytes = RowBytes(l.width, l.bits);
    // The length of run-length data can't be derived from width and height, so it is taken from
    // the header. Only an information header can set compression, so the larger struct can be read
    // here.
    if (l.Compressed()) {
        BITMAPINFOHEADER h;
        std::memcpy(&h, p, sizeof h);
        l.imageBytes = h.biSizeImage;
    } else {
        l.imageBytes = l.rowBytes * l.height;
    }
    return true;
}

// A DIB handle locked for a scope, with its layout checked against the block's size.
class LockedDib
{
  public:
    explicit LockedDib(HDIB h) : m_handle(h)
    {
        if (!h)
            return;
        m_p = static_cast<BYTE*>(GlobalLock(h));
        // GlobalSize may report more than was asked for at allocation, so the checks are upper
        // bounds, not an exact match.
        if (m_p)
            m_valid = LayoutOf(m_p, GlobalSize(h), m_layout) && m_layout.BitsOffset() <= GlobalSize(h);
        m_imageFits = m_valid && m_layout.BitsOffset() + m_layout.imageBytes <= GlobalSize(h);
    }
    ~LockedDib()
    {
        if (m_p)
            GlobalUnlock(m_handle);
    }
    // A copy would unlock the same handle a second time.
    LockedDib(const LockedDib&) = delete;
    LockedDib& operator=(const LockedDib&) = delete;

    // Header and colour table lie inside the block.
    bool Valid() const { return m_valid; }
    // So do the pixel rows.
    bool ImageFits() const { return m_imageFits; }
    const Layout& layout() const { return m_layout; }
    BYTE* base() const { return m_p; }
    // Usable only when Valid() is true; with a null or unreadable handle, the base pointer or the
    // offset means nothing.
    BYTE* table() const { return m_p + m_layout.headerSize; }
    BYTE* bits() const { return m_p + m_layout.BitsOffset(); }
    BITMAPINFO* info() const { return reinterpret_cast<BITMAPINFO*>(m_p); }

  private:
    HDIB m_handle;
    BYTE* m_p = nullptr;
    Layout m_layout;
    bool m_valid = false;
    bool m_imageFits = false;
};

// Core headers use 3-byte entries, information headers 4-byte ones, both blue first. The index
// isn't checked: callers must keep i below the layout's colour count.
void SetEntry(const LockedDib& d, size_t i, BYTE r, BYTE g, BYTE b)
{
    if (d.layout().core) {
        const RGBTRIPLE t{b, g, r};
        std::memcpy(d.table() + i * sizeof t, &t, sizeof t);
    } else {
        const RGBQUAD q{b, g, r, 0};
        std::memcpy(d.table() + i * sizeof q, &q, sizeof q);
    }
}

Rgb Entry(const LockedDib& d, size_t i)
{
    if (d.layout().core) {
        RGBTRIPLE t;
        std::memcpy(&t, d.table() + i * sizeof t, sizeof t);
        return Rgb{t.rgbtRed, t.rgbtGreen, t.rgbtBlue};
    }
    RGBQUAD q;
    std::memcpy(&q, d.table() + i * sizeof q, sizeof q);
    return Rgb{q.rgbRed, q.rgbGreen, q.rgbBlue};
}

// The entries of a DIB with a colour table that the colour-table functions set: one per pixel
// value, as far as the table reaches; 0 for a DIB without one.
size_t TableEntries(const LockedDib& d)
{
    if (!d.Valid() || TrueColour(d.layout().bits))
        return 0;
    return std::min<size_t>(size_t{1} << d.layout().bits, d.layout().colors);
}

void SetScale(HDIB hDib, const Scale& scale)
{
    LockedDib d(hDib);
    const size_t n = TableEntries(d);
    for (size_t i = 0; i < n; ++i)
        SetEntry(d, i, scale[i].r, scale[i].g, scale[i].b);
}

// Allocates a zeroed, movable block, writes the header and leaves table and pixels to the caller.
// The sizes must already be limited, as they are added and narrowed here without a check. The
// caller owns the handle and frees it with DestroyDIB or GlobalFree.
HDIB NewDib(const BITMAPINFOHEADER& header, uint64_t tableBytes, uint64_t imageBytes)
{
    // Four spare bytes after true-colour rows, so a 4-byte read at the last 24-bit pixel still
    // ends inside the block.
    const uint64_t tail = TrueColour(header.biBitCount) ? 4 : 0;
    HDIB h = GlobalAlloc(GHND, static_cast<SIZE_T>(kInfoSize + tableBytes + imageBytes + tail));
    if (!h)
        return nullptr;
    void* p = GlobalLock(h);
    std::memcpy(p, &header, sizeof header);
    GlobalUnlock(h);
    return h;
}

// Takes the system code from the exception when it has a positive one. Otherwise the fallback is
// used, so a failure isn't reported as code 0.
LONG OsError(const CFileException* e, DWORD fallback)
{
    return e && e->m_lOsError > 0 ? e->m_lOsError : static_cast<LONG>(fallback);
}

// Returns a null handle so that DIBLoad can reject a file in one statement, with the reason in the
// debug output and the code as last error.
HDIB Refuse(LPCSTR path, const char* why, DWORD error = ERROR_INVALID_DATA)
{
    const std::string text = std::string("DIBLoad: ") + path + ": " + why + "\n";
    OutputDebugStringA(text.c_str());
    SetLastError(error);
    return nullptr;
}

int SaveFailed(DWORD error)
{
    SetLastError(error);
    return static_cast<int>(error);
}

// Writes a BMP file through the safe save: the file header, then what body writes. The old file
// stays until everything is on disk. ERROR_SUCCESS or the first failure (also the last error).
template <class Body> DWORD SaveBmp(LPCSTR path, const BITMAPFILEHEADER& fh, Body&& body)
{
    lw::CSafeSave save;
    if (const DWORD code = save.Open(path); code != ERROR_SUCCESS)
        return code;
    save.Write(&fh, sizeof fh);
    body(save);
    return save.Commit();
}

} // namespace

// --- DIB functions ------------------------------------------------------------------------------

HDIB CreateDIB(LONG width, LONG height, WORD bitCount)
{
    if (bitCount == 0 || (bitCount > 8 && bitCount != 24 && bitCount != 32)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    width = std::max<LONG>(width, 1);
    height = std::max<LONG>(height, 1);
    const uint64_t row = RowBytes(static_cast<uint64_t>(width), bitCount);
    // Dividing the limit instead of multiplying the sizes tests the product before it is formed.
    // It also keeps the narrowing to DWORD below from losing bits.
    if (row > kMaxImage / static_cast<uint64_t>(height)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    const uint64_t image = row * static_cast<uint64_t>(height);
    const DWORD colors = TrueColour(bitCount) ? 0 : 1u << bitCount;
    BITMAPINFOHEADER bi{};
    bi.biSize = kInfoSize;
    bi.biWidth = width;
    // Negative height: the first row in memory is the top of the image.
    bi.biHeight = -height;
    bi.biPlanes = 1;
    bi.biBitCount = bitCount;
    bi.biCompression = BI_RGB;
    bi.biSizeImage = static_cast<DWORD>(image);
    bi.biClrUsed = colors;
    HDIB h = NewDib(bi, uint64_t{colors} * sizeof(RGBQUAD), image);
    if (h)
        GreyDIB(h);
    return h;
}

// GlobalFree returns null on success, hence the comparison. A null handle gives FALSE.
BOOL DestroyDIB(HDIB hDib)
{
    return hDib && GlobalFree(hDib) == nullptr;
}

// Copies the bytes without looking at them, so it works for any global memory handle. The caller
// owns the copy, and the source is unlocked whether or not the allocation succeeds.
HANDLE CopyHandle(HANDLE h)
{
    if (!h)
        return nullptr;
    const SIZE_T size = GlobalSize(h);
    const void* from = GlobalLock(h);
    if (!from)
        return nullptr;
    HGLOBAL copy = GlobalAlloc(GHND, size);
    if (copy) {
        std::memcpy(GlobalLock(copy), from, size);
        GlobalUnlock(copy);
    }
    GlobalUnlock(h);
    return copy;
}

// Each successful call needs a matching DIBUnlock, and the pointer must not be used after it. The
// contents aren't checked, and neither are they by the functions below that take this pointer.
BITMAPINFO* DIBLock(HDIB hDib)
{
    return hDib ? static_cast<BITMAPINFO*>(GlobalLock(hDib)) : nullptr;
}

void DIBUnlock(HDIB hDib)
{
    if (hDib)
        GlobalUnlock(hDib);
}

// Both header kinds start with their own size, so the first DWORD leads past the header and
// PaletteSize past the table. For a 40-byte header and 256 entries the pixels start at 40 + 1024 =
// 1064.
LPSTR FindDIBBits(void* lpbi)
{
    if (!lpbi)
        return nullptr;
    return static_cast<LPSTR>(lpbi) + *static_cast<const DWORD*>(lpbi) + PaletteSize(lpbi);
}

BYTE* DibData(BITMAPINFO* lpbi)
{
    return reinterpret_cast<BYTE*>(FindDIBBits(lpbi));
}

DWORD DIBWidth(const void* lpbi)
{
    if (!lpbi)
        return 0;
    if (*static_cast<const DWORD*>(lpbi) == kCoreSize)
        return static_cast<const BITMAPCOREHEADER*>(lpbi)->bcWidth;
    return static_cast<DWORD>(static_cast<const BITMAPINFOHEADER*>(lpbi)->biWidth);
}

DWORD DIBHeight(const void* lpbi)
{
    if (!lpbi)
        return 0;
    if (*static_cast<const DWORD*>(lpbi) == kCoreSize)
        return static_cast<const BITMAPCOREHEADER*>(lpbi)->bcHeight;
    const LONG h = static_cast<const BITMAPINFOHEADER*>(lpbi)->biHeight;
    // Subtracting as unsigned turns a top-down height positive without signed overflow, even for
    // the lowest LONG.
    return h < 0 ? 0u - static_cast<DWORD>(h) : static_cast<DWORD>(h);
}

// Unlike DIBSetColors and its relatives, it reports a table for true-colour DIBs too when the
// header states a count.
WORD DIBNumColors(const void* lpbi)
{
    if (!lpbi)
        return 0;
    if (*static_cast<const DWORD*>(lpbi) == kCoreSize) {
        const WORD bits = static_cast<const BITMAPCOREHEADER*>(lpbi)->bcBitCount;
        return bits <= 8 ? static_cast<WORD>(1u << bits) : 0;
    }
    const auto* h = static_cast<const BITMAPINFOHEADER*>(lpbi);
    return static_cast<WORD>(ColorsOf(h->biClrUsed, h->biBitCount));
}

// Table size in bytes, not entries: a full 8-bit table is 1024 bytes with an information header
// and 768 with a core header.
WORD PaletteSize(const void* lpbi)
{
    if (!lpbi)
        return 0;
    const DWORD entry = *static_cast<const DWORD*>(lpbi) == kCoreSize ? sizeof(RGBTRIPLE) : sizeof(RGBQUAD);
    return static_cast<WORD>(DIBNumColors(lpbi) * entry);
}

void GreyDIB(HDIB hDib)
{
    LockedDib d(hDib);
    const size_t n = TableEntries(d);
    if (n == 0)
        return;
    // The step depends on the bit depth, not on the table length, so a shortened table keeps the
    // same grey for the same pixel value. At 4 bits the greys are 0, 16, up to 240; at 8 bits each
    // value is its own grey.
    const size_t levels = size_t{1} << d.layout().bits;
    for (size_t i = 0; i < n; ++i) {
        const auto grey = static_cast<BYTE>(i * 256 / levels);
        SetEntry(d, i, grey, grey, grey);
    }
}

void RainBowDIB(HDIB hDib)
{
    SetScale(hDib, kRainbow);
}
void GammaDIB(HDIB hDib)
{
    SetScale(hDib, kGamma);
}
void RcmDIB(HDIB hDib)
{
    SetScale(hDib, kRcm);
}

// Replaces every entry that a pixel value can reach. Entries beyond the palette's end become
// black, because the array starts zeroed. DibSetPalette leaves such entries as they were.
void DIBSetColors(HDIB hDib, CPalette* pPal)
{
    if (!pPal || !pPal->m_hObject)
        return;
    LockedDib d(hDib);
    const size_t n = TableEntries(d);
    if (n == 0)
        return;
    PALETTEENTRY pe[256] = {};
    pPal->GetPaletteEntries(0, 256, pe);
    for (size_t i = 0; i < n; ++i)
        SetEntry(d, i, pe[i].peRed, pe[i].peGreen, pe[i].peBlue);
}

// Sets as many entries as both the palette and the table have and keeps the rest. It goes by the
// table's own count, so the optional table of a true-colour DIB is set as well.
void DibSetPalette(HDIB hDib, CPalette* pPal)
{
    if (!pPal || !pPal->m_hObject)
        return;
    LockedDib d(hDib);
    if (!d.Valid() || d.layout().colors == 0)
        return;
    // A negative count is raised to 0 before the conversion, which would otherwise make it huge.
    const UINT n = std::min<UINT>(static_cast<UINT>(std::max(pPal->GetEntryCount(), 0)), d.layout().colors);
    std::vector<PALETTEENTRY> pe(n);
    const UINT got = n ? pPal->GetPaletteEntries(0, n, pe.data()) : 0;
    for (UINT i = 0; i < got; ++i)
        SetEntry(d, i, pe[i].peRed, pe[i].peGreen, pe[i].peBlue);
}

// Makes a GDI palette from the DIB's colour table. The object in pPal is replaced only after the
// DIB has passed the checks, so a refused DIB leaves it alone.
BOOL CreateDIBPalette(HDIB hDib, CPalette* pPal)
{
    if (!pPal)
        return FALSE;
    LockedDib d(hDib);
    // palNumEntries is a WORD, so a longer table could not be described.
    if (!d.Valid() || d.layout().colors == 0 || d.layout().colors > 0xFFFF)
        return FALSE;
    const WORD n = static_cast<WORD>(d.layout().colors);
    // LOGPALETTE already contains one entry, so the buffer has room for one more than is used.
    std::vector<BYTE> buffer(sizeof(LOGPALETTE) + n * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(buffer.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = n;
    for (WORD i = 0; i < n; ++i) {
        const Rgb c = Entry(d, i);
        // Palette entries run red, green, blue, the reverse of the DIB table.
        lp->palPalEntry[i] = PALETTEENTRY{c.r, c.g, c.b, 0};
    }
    // The old palette has to go first, or its handle would be lost when the new one is attached.
    // If creation then fails, the old one is gone as well.
    if (pPal->m_hObject)
        pPal->DeleteObject();
    return pPal->CreatePalette(lp);
}

// Writes one byte value over the rows including their padding. At 8 bits that is a colour index,
// at 24 bits a grey, at 4 bits a pair of pixels. Nothing happens unless the rows fit the block.
void DIBSet(HDIB hDib, BYTE value)
{
    LockedDib d(hDib);
    if (d.ImageFits())
        std::memset(d.bits(), value, static_cast<size_t>(d.layout().imageBytes));
}

// Copies rows directly when source and target sizes match and stretches otherwise. lpLimit trims
// rows only in the direct case and is ignored when stretching. Returns GDI's result, or 0 when
// nothing was drawn.
int PaintDIB(HDC hDC, LPRECT lpDCRect, HDIB hDib, LPRECT lpDIBRect, CPalette* pPal, LPRECT lpLimit)
{
    if (!hDib || !lpDCRect || !lpDIBRect)
        return 0;
    LockedDib d(hDib);
    if (!d.ImageFits())
        return 0;
    const Layout& l = d.layout();
    // Stays null when no palette was selected, which tells the end of the function whether there
    // is one to restore.
    HPALETTE oldPal = nullptr;
    if (l.bits < 24 && pPal && pPal->m_hObject)
        oldPal = ::SelectPalette(hDC, static_cast<HPALETTE>(pPal->m_hObject), TRUE);
    ::SetStretchBltMode(hDC, COLORONCOLOR);

    const int dw = lpDCRect->right - lpDCRect->left, dh = lpDCRect->bottom - lpDCRect->top;
    const int sw = lpDIBRect->right - lpDIBRect->left, sh = lpDIBRect->bottom - lpDIBRect->top;
    // In an image of 100 rows, source rows 10 to 30 begin at memory row 10 when stored top-down,
    // but at 100 - 30 = 70 when stored bottom-up.
    const int imageHeight = static_cast<int>(std::min<DWORD>(l.height, INT32_MAX));
    // The source rectangle counts rows from the image's top; the transfers count them from the
    // first row in memory.
    int ySrc = l.topDown ? lpDIBRect->top : imageHeight - lpDIBRect->bottom;
    int result = 0;
    if (dw == sw && dh == sh) {
        int yDest = lpDCRect->top, height = dh;
        if (lpLimit) {
            // Target rows 0 to 50 with a limit of 10 to 40 give cuts of 10 and 10, so 30 rows are
            // drawn from row 10. The source start moves by the cut at the end that comes first in
            // memory: the top for top-down rows, the bottom otherwise.
            const int cutTop = std::max(0, lpLimit->top - lpDCRect->top);
            const int cutBottom = std::max(0, lpDCRect->bottom - lpLimit->bottom);
            yDest += cutTop;
            height -= cutTop + cutBottom;
            ySrc += l.topDown ? cutTop : cutBottom;
        }
        // A limit that leaves no rows makes the height zero or negative; as a DWORD a negative one
        // would become huge.
        if (dw > 0 && height > 0)
            result = ::SetDIBitsToDevice(hDC, lpDCRect->left, yDest, static_cast<DWORD>(dw),
                                         static_cast<DWORD>(height), lpDIBRect->left, ySrc, 0,
                                         static_cast<UINT>(imageHeight), d.bits(), d.info(), DIB_RGB_COLORS);
    } else {
        result = ::StretchDIBits(hDC, lpDCRect->left, lpDCRect->top, dw, dh, lpDIBRect->left, ySrc, sw, sh,
                                 d.bits(), d.info(), DIB_RGB_COLORS, SRCCOPY);
    }
    if (oldPal)
        ::SelectPalette(hDC, oldPal, TRUE);
    return result;
}

// Validates both headers against the file's real length before allocating anything, then reads
// table and pixels into one block. The header is kept as read, so the result is bottom-up. On
// failure it returns null and sets the last error.
HDIB DIBLoad(LPCSTR lpszPath)
{
    if (!lpszPath || !*lpszPath) {
        SetLastError(ERROR_BAD_PATHNAME);
        return nullptr;
    }
    CFile file;
    CFileException openError;
    // Others may read the file meanwhile but not write to it, so the length measured below stays
    // true while loading.
    if (!file.Open(lpszPath, CFile::modeRead | CFile::shareDenyWrite, &openError)) {
        SetLastError(static_cast<DWORD>(OsError(&openError, ERROR_FILE_NOT_FOUND)));
        return nullptr;
    }
    HDIB hDib = nullptr;
    try {
        const ULONGLONG length = file.GetLength();
        BITMAPFILEHEADER fh;
        BITMAPINFOHEADER bi;
        if (length < kFileHeaderSize + kInfoSize || file.Read(&fh, sizeof fh) != sizeof fh ||
            file.Read(&bi, sizeof bi) != sizeof bi)
            return Refuse(lpszPath, "shorter than the headers of a BMP file");
        if (fh.bfType != kBM)
            return Refuse(lpszPath, "not a BMP file");
        // A stated size below the real length is accepted, so trailing bytes do no harm.
        if (fh.bfSize > length)
            return Refuse(lpszPath, "the file header claims more bytes than the file holds");
        if (bi.biSize != kInfoSize)
            return Refuse(lpszPath, "the information header is not of 40 bytes");
        if (bi.biWidth <= 0 || bi.biHeight <= 0)
            return Refuse(lpszPath, "width and height must be positive");
        const WORD bits = bi.biBitCount;
        if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
            return Refuse(lpszPath, "bit count not supported");
        if (bi.biCompression != BI_RGB)
            return Refuse(lpszPath, "compressed bitmaps are not supported");
        const DWORD colors = ColorsOf(bi.biClrUsed, bits);
        // True-colour files may carry an optional table of up to 256 entries. For the others, a
        // table longer than the number of pixel values is refused.
        if (colors > (TrueColour(bits) ? 256u : 1u << bits))
            return Refuse(lpszPath, "more colours than the bit count allows");
        const uint64_t tableBytes = uint64_t{colors} * sizeof(RGBQUAD);
        const uint64_t row = RowBytes(static_cast<uint64_t>(bi.biWidth), bits);
        // The height is compared with a quotient, so no product can overflow. The row is at least
        // 4 bytes because the width is positive, so the division is by nonzero.
        if (row > length || static_cast<uint64_t>(bi.biHeight) > length / row)
            return Refuse(lpszPath, "the pixel rows would be larger than the file");
        const uint64_t image = row * static_cast<uint64_t>(bi.biHeight);
        if (image > kMaxImage)
            return Refuse(lpszPath, "the bitmap is too large");
        // The pixels may not overlap headers or table: an 8-bit file with a full table needs an
        // offset of at least 14 + 40 + 1024 = 1078. The subtraction can't wrap, since the image
        // was shown above to be no larger than the file.
        if (fh.bfOffBits < kFileHeaderSize + kInfoSize + tableBytes || fh.bfOffBits > length - image)
            return Refuse(lpszPath, "the pixel offset does not fit the file");

        hDib = NewDib(bi, tableBytes, image);
        if (!hDib) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        auto* p = static_cast<BYTE*>(GlobalLock(hDib));
        // The file position is just behind the two headers, where the table starts.
        bool complete = file.Read(p + kInfoSize, static_cast<UINT>(tableBytes)) == tableBytes;
        if (complete) {
            // The offset may leave a gap after the table. The seek skips it, and in memory the
            // pixels follow the table directly, as BitsOffset expects.
            file.Seek(fh.bfOffBits, CFile::begin);
            complete = file.Read(p + kInfoSize + tableBytes, static_cast<UINT>(image)) == image;
        }
        GlobalUnlock(hDib);
        if (!complete) {
            GlobalFree(hDib);
            return Refuse(lpszPath, "the file ends early", ERROR_HANDLE_EOF);
        }
    } catch (CException* e) {
        // The code must be read before the exception object is deleted. Exceptions that aren't
        // file exceptions make the cast null and give the fallback.
        const LONG code = OsError(dynamic_cast<CFileException*>(e), ERROR_READ_FAULT);
        e->Delete();
        if (hDib)
            GlobalFree(hDib);
        // Set last, so that the clean-up calls can't replace it.
        SetLastError(static_cast<DWORD>(code));
        return nullptr;
    }
    return hDib;
}

namespace
{

// Returns a code instead of setting the last error, because the lock is released on return. The
// path is tested after the DIB, so a bad DIB is reported first when both are wrong.
DWORD WriteDib(HDIB hDib, LPCSTR lpszPath)
{
    if (!hDib)
        return ERROR_INVALID_HANDLE;
    LockedDib d(hDib);
    if (!d.base())
        return ERROR_INVALID_HANDLE;
    if (!d.ImageFits())
        return ERROR_INVALID_DATA;
    const Layout& l = d.layout();
    const uint64_t fileSize = kFileHeaderSize + l.BitsOffset() + l.imageBytes;
    // The file header stores the total size in 32 bits.
    if (fileSize > 0xFFFFFFFFull)
        return ERROR_INVALID_DATA;

    // The changes below go into a copy of the header, so saving leaves the caller's DIB as it was.
    std::vector<BYTE> header(d.base(), d.base() + l.headerSize);
    if (!l.core) {
        auto* bi = reinterpret_cast<BITMAPINFOHEADER*>(header.data());
        // The rows are written bottom first, so the file needs a positive height even when memory
        // is top-down.
        bi->biHeight = static_cast<LONG>(l.height);
        if (!l.Compressed())
            bi->biSizeImage = static_cast<DWORD>(l.imageBytes);
    }
    BITMAPFILEHEADER fh{};
    fh.bfType = kBM;
    fh.bfSize = static_cast<DWORD>(fileSize);
    fh.bfOffBits = static_cast<DWORD>(kFileHeaderSize + l.BitsOffset());

    if (!lpszPath || !*lpszPath)
        return ERROR_BAD_PATHNAME;
    return SaveBmp(lpszPath, fh, [&](lw::CSafeSave& save) {
        save.Write(header.data(), header.size());
        save.Write(d.table(), static_cast<size_t>(l.tableBytes));
        if (!l.topDown || l.Compressed()) {
            save.Write(d.bits(), static_cast<size_t>(l.imageBytes));
            return;
        }
        // The format keeps the bottom row first: reverse the rows, a chunk at a time.
        const size_t row = static_cast<size_t>(l.rowBytes);
        // About 1 MiB per write: rows of 4096 bytes go out 256 at a time, and a row above 1 MiB
        // goes alone. The inner max avoids dividing by zero when the width is 0.
        const size_t perChunk = std::max<size_t>(1, (size_t{1} << 20) / std::max<size_t>(row, 1));
        std::vector<BYTE> chunk;
        chunk.reserve(std::min<size_t>(perChunk, l.height) * row);
        // Stops at the first write error; Commit then supplies the code.
        for (DWORD done = 0; done < l.height && save.Error() == ERROR_SUCCESS;) {
            chunk.clear();
            for (size_t k = 0; k < perChunk && done < l.height; ++k, ++done) {
                // Memory row height - 1 is the image's bottom in a top-down DIB, so it is written
                // first.
                const BYTE* src = d.bits() + (l.height - 1 - done) * row;
                chunk.insert(chunk.end(), src, src + row);
            }
            save.Write(chunk.data(), chunk.size());
        }
    });
}

} // namespace

// Returns 0 on success, otherwise the Windows error code. CxDib::WriteBMP reports the other way
// round, with 1 for success.
int SaveDIB(HDIB hDib, LPCSTR lpszPath)
{
    // The code becomes the last error once the DIB is unlocked: GlobalUnlock clears it.
    const DWORD code = WriteDib(hDib, lpszPath);
    return code == ERROR_SUCCESS ? 0 : SaveFailed(code);
}

// --- CxDib --------------------------------------------------------------------------------------

namespace
{

constexpr int HSLMAX = 240;
constexpr int RGBMAX = 255;
// The hue, 160, that RGBtoHSL gives to greys, which have none. Blue gets the same number, so only
// a saturation of 0 identifies a grey.
constexpr int UNDEFINED = HSLMAX * 2 / 3;
// GetSize answers in a LONG.
constexpr uint64_t kMaxCxImage = 0x7FFFFFFFull - kInfoSize - 256 * sizeof(RGBQUAD);

} // namespace

// An empty object has a null hDib and zeroed members. The drawing, pixel and palette methods test
// for that and do nothing or return zero.
CxDib::CxDib() : hDib(nullptr), m_bi{}, m_LineWidth(0), m_nColors(0)
{
}

CxDib::~CxDib()
{
    Free();
}

CxDib::CxDib(const CxDib& other) : CxDib()
{
    *this = other;
}

// Gives a deep copy. The self test is needed because Free would destroy the source. If memory runs
// out, the object is left empty, since the members are copied only after the allocation succeeded.
CxDib& CxDib::operator=(const CxDib& other)
{
    if (this == &other)
        return *this;
    Free();
    if (!other.hDib)
        return *this;
    const auto size = static_cast<size_t>(other.GetSize());
    hDib = std::malloc(size);
    if (!hDib)
        return *this;
    std::memcpy(hDib, other.hDib, size);
    m_bi = other.m_bi;
    m_LineWidth = other.m_LineWidth;
    m_nColors = other.m_nColors;
    return *this;
}

CxDib::CxDib(CxDib&& other) noexcept
    : hDib(other.hDib), m_bi(other.m_bi), m_LineWidth(other.m_LineWidth), m_nColors(other.m_nColors)
{
    // The block now belongs to the new object. Clearing the pointer first makes Free reset only
    // the members instead of releasing the block.
    other.hDib = nullptr;
    other.Free();
}

CxDib& CxDib::operator=(CxDib&& other) noexcept
{
    if (this != &other) {
        Free();
        hDib = other.hDib;
        m_bi = other.m_bi;
        m_LineWidth = other.m_LineWidth;
        m_nColors = other.m_nColors;
        other.hDib = nullptr;
        other.Free();
    }
    return *this;
}

// The block comes from malloc or calloc, so it must be released with free and not with GlobalFree
// or DestroyDIB.
void CxDib::Free()
{
    std::free(hDib);
    hDib = nullptr;
    m_bi = BITMAPINFOHEADER{};
    m_LineWidth = 0;
    m_nColors = 0;
}

// Drops the old image first, so a failure leaves the object empty. Odd depths are raised to the
// next supported one: 2 becomes 4, and 16 becomes 24. Palette and pixels start as zeros, and the
// height is positive, so rows are bottom-up. The object keeps ownership of the returned pointer.
HDIB CxDib::Create(DWORD dwWidth, DWORD dwHeight, WORD wBitCount)
{
    Free();
    WORD bits;
    if (wBitCount <= 1)
        bits = 1;
    else if (wBitCount <= 4)
        bits = 4;
    else if (wBitCount <= 8)
        bits = 8;
    else if (wBitCount <= 24)
        bits = 24;
    else
        bits = 32;
    if (dwWidth > INT32_MAX || dwHeight > INT32_MAX)
        return nullptr;
    const uint64_t line = RowBytes(dwWidth, bits);
    // Guards the division against a height of 0, which is allowed and gives an image without rows.
    // The limit keeps the whole block's size within the LONG of GetSize.
    if (dwHeight && line > kMaxCxImage / dwHeight)
        return nullptr;
    const WORD colors = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;

    BITMAPINFOHEADER bi{};
    bi.biSize = kInfoSize;
    bi.biWidth = static_cast<LONG>(dwWidth);
    bi.biHeight = static_cast<LONG>(dwHeight);
    bi.biPlanes = 1;
    bi.biBitCount = bits;
    bi.biCompression = BI_RGB;
    bi.biSizeImage = static_cast<DWORD>(line * dwHeight);
    void* block = std::calloc(kInfoSize + colors * sizeof(RGBQUAD) + bi.biSizeImage, 1);
    if (!block)
        return nullptr;
    std::memcpy(block, &bi, sizeof bi);
    hDib = block;
    // The members repeat the header's values so that the other methods need not read the block;
    // both must be changed together.
    m_bi = bi;
    m_LineWidth = static_cast<DWORD>(line);
    m_nColors = colors;
    return hDib;
}

// Draws the whole image unscaled and returns nonzero if GDI copied any rows.
LONG CxDib::Draw(HDC hDC, LONG xoffset, LONG yoffset)
{
    if (!hDib || !hDC)
        return FALSE;
    auto* header = static_cast<BITMAPINFOHEADER*>(hDib);
    const LONG saved = header->biHeight;
    // The height in the block is negated for the call, so GDI takes the first row in memory as the
    // top one. It is put back afterwards, and nothing else may read the block meanwhile. m_bi
    // stays unchanged.
    header->biHeight = -m_bi.biHeight;
    ::SetStretchBltMode(hDC, COLORONCOLOR);
    const int lines =
        ::SetDIBitsToDevice(hDC, xoffset, yoffset, GetWidth(), GetHeight(), 0, 0, 0, GetHeight(), GetBits(),
                            static_cast<BITMAPINFO*>(hDib), DIB_RGB_COLORS);
    header->biHeight = saved;
    return lines > 0;
}

LONG CxDib::Stretch(HDC hDC, LONG xoffset, LONG yoffset, LONG xsize, LONG ysize)
{
    if (!hDib || !hDC)
        return FALSE;
    auto* header = static_cast<BITMAPINFOHEADER*>(hDib);
    const LONG saved = header->biHeight;
    // The same temporary change as in Draw; the source size still comes from the positive height
    // in m_bi.
    header->biHeight = -m_bi.biHeight;
    ::SetStretchBltMode(hDC, COLORONCOLOR);
    const int lines = ::StretchDIBits(hDC, xoffset, yoffset, xsize, ysize, 0, 0, m_bi.biWidth, m_bi.biHeight,
                                      GetBits(), static_cast<BITMAPINFO*>(hDib), DIB_RGB_COLORS, SRCCOPY);
    header->biHeight = saved;
    return lines > 0;
}

void CxDib::SetPaletteIndex(BYTE idx, BYTE R, BYTE G, BYTE B)
{
    // Indexes beyond the table are ignored; writing them would run into the pixels.
    if (!hDib || idx >= m_nColors)
        return;
    const RGBQUAD q{B, G, R, 0};
    std::memcpy(static_cast<BYTE*>(hDib) + m_bi.biSize + idx * sizeof q, &q, sizeof q);
}

void CxDib::SetPaletteIndex(BYTE idx, RGBQUAD c)
{
    SetPaletteIndex(idx, c.rgbRed, c.rgbGreen, c.rgbBlue);
}

void CxDib::SetPaletteIndex(BYTE idx, COLORREF cr)
{
    SetPaletteIndex(idx, GetRValue(cr), GetGValue(cr), GetBValue(cr));
}

RGBQUAD CxDib::GetPaletteIndex(BYTE idx) const
{
    RGBQUAD q{};
    if (hDib && idx < m_nColors) {
        std::memcpy(&q, static_cast<const BYTE*>(hDib) + m_bi.biSize + idx * sizeof q, sizeof q);
        // The reserved byte is cleared, so callers can compare colours as whole values.
        q.rgbReserved = 0;
    }
    return q;
}

// Address of the byte holding the pixel, or null outside the image; the pixel methods rely on it
// for their bounds check. y counts from the top while rows lie bottom-up, so y = 0 is the last
// row. At 4 bits, x = 5 gives 20 / 8 = byte 2 of the row.
BYTE* CxDib::PixelAddress(LONG x, LONG y) const
{
    if (!hDib || x < 0 || y < 0 || x >= m_bi.biWidth || y >= m_bi.biHeight)
        return nullptr;
    const size_t row = static_cast<size_t>(m_bi.biHeight - 1 - y);
    return GetBits() + row * m_LineWidth + static_cast<size_t>(x) * m_bi.biBitCount / 8;
}

BYTE CxDib::GetPixelIndex(LONG x, LONG y) const
{
    const BYTE* p = PixelAddress(x, y);
    if (!p || m_nColors == 0)
        return 0;
    // The leftmost pixel sits in the highest bits. At 1 bit, x = 10 is in byte 1, shifted right by
    // 7 - 2 = 5; at 4 bits, even x is the high half of the byte.
    switch (m_bi.biBitCount) {
    case 1:
        return (*p >> (7 - x % 8)) & 0x01;
    case 4:
        return x % 2 ? *p & 0x0F : *p >> 4;
    default:
        return *p;
    }
}

void CxDib::SetPixelIndex(LONG x, LONG y, BYTE i)
{
    BYTE* p = PixelAddress(x, y);
    if (!p || m_nColors == 0)
        return;
    switch (m_bi.biBitCount) {
    case 1: {
        // Only the pixel's own bits may change, since the byte also holds its neighbours.
        const BYTE mask = static_cast<BYTE>(0x80 >> (x % 8));
        *p = static_cast<BYTE>((i & 1) ? *p | mask : *p & ~mask);
        break;
    }
    case 4:
        *p = static_cast<BYTE>(x % 2 ? (*p & 0xF0) | (i & 0x0F) : (*p & 0x0F) | (i << 4));
        break;
    default:
        *p = i;
        break;
    }
}

RGBQUAD CxDib::GetPixelColor(LONG x, LONG y) const
{
    // The address is tested first because GetPixelIndex returns 0 outside the image, which would
    // pass for the colour of entry 0.
    if (m_nColors)
        return PixelAddress(x, y) ? GetPaletteIndex(GetPixelIndex(x, y)) : RGBQUAD{};
    const BYTE* p = PixelAddress(x, y);
    if (!p)
        return RGBQUAD{};
    return RGBQUAD{p[0], p[1], p[2], 0};
}

void CxDib::SetPixelColor(LONG x, LONG y, RGBQUAD c)
{
    if (m_nColors) {
        // With a palette the stored colour is the closest entry, so reading the pixel back may
        // give a different colour.
        SetPixelIndex(x, y, GetNearestIndex(c));
        return;
    }
    BYTE* p = PixelAddress(x, y);
    if (!p)
        return;
    // RGBQUAD has the same blue, green, red order as the pixels. At 24 bits only 3 bytes are
    // copied, as the fourth belongs to the next pixel.
    std::memcpy(p, &c, m_bi.biBitCount == 24 ? 3 : sizeof c);
}

void CxDib::SetPixelColor(LONG x, LONG y, COLORREF cr)
{
    SetPixelColor(x, y, RGB2RGBQUAD(cr));
}

BYTE CxDib::GetNearestIndex(RGBQUAD c) const
{
    if (!hDib || m_nColors == 0)
        return 0;
    const BYTE* table = static_cast<const BYTE*>(hDib) + m_bi.biSize;
    // Above the largest possible distance, 3 * 255 * 255 = 195075, so the first entry is always
    // taken as a start. The strict comparison below lets the lower index win a tie.
    long best = 200000;
    BYTE index = 0;
    for (int i = 0; i < m_nColors; ++i) {
        RGBQUAD e;
        std::memcpy(&e, table + i * sizeof e, sizeof e);
        const long db = e.rgbBlue - c.rgbBlue, dg = e.rgbGreen - c.rgbGreen, dr = e.rgbRed - c.rgbRed;
        const long d = db * db + dg * dg + dr * dr;
        if (d == 0)
            return static_cast<BYTE>(i);
        if (d < best) {
            best = d;
            index = static_cast<BYTE>(i);
        }
    }
    return index;
}

void CxDib::SetGrayPalette()
{
    if (!hDib || m_nColors == 0)
        return;
    for (int i = 0; i < m_nColors; ++i)
        SetPaletteIndex(static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i),
                        static_cast<BYTE>(i));
    // The two ends are fixed to black and white. That makes a two-colour table black and white and
    // changes nothing in one with 256 entries.
    SetPaletteIndex(0, BYTE{0}, BYTE{0}, BYTE{0});
    SetPaletteIndex(static_cast<BYTE>(m_nColors - 1), BYTE{255}, BYTE{255}, BYTE{255});
}

// Moves each palette entry towards cr by perc percent, limited to 0 to 100. An entry of 200 and a
// target of 100 at 25 percent give (200 * 75 + 100 * 25) / 100 = 175. Images without a palette are
// left alone.
void CxDib::BlendPalette(COLORREF cr, LONG perc)
{
    if (!hDib || m_nColors == 0)
        return;
    const int p = std::clamp<LONG>(perc, 0, 100);
    const int r = GetRValue(cr), g = GetGValue(cr), b = GetBValue(cr);
    for (int i = 0; i < m_nColors; ++i) {
        const RGBQUAD e = GetPaletteIndex(static_cast<BYTE>(i));
        SetPaletteIndex(static_cast<BYTE>(i), static_cast<BYTE>((e.rgbRed * (100 - p) + r * p) / 100),
                        static_cast<BYTE>((e.rgbGreen * (100 - p) + g * p) / 100),
                        static_cast<BYTE>((e.rgbBlue * (100 - p) + b * p) / 100));
    }
}

void CxDib::Clear(BYTE bval)
{
    if (hDib)
        std::memset(GetBits(), bval, m_bi.biSizeImage);
}

void CxDib::Clone(const CxDib* src)
{
    if (!src || src == this)
        return;
    if (!src->hDib) {
        Free();
        return;
    }
    // Create only sees depths that it has already rounded, so both blocks have the same size and
    // can be copied whole, palette included. If it fails, the object stays empty.
    if (Create(src->GetWidth(), src->GetHeight(), src->GetBitCount()))
        std::memcpy(hDib, src->hDib, static_cast<size_t>(GetSize()));
}

// Returns 1 on success and 0 on failure. The block is already laid out as a BMP body, with
// bottom-up rows, so it is written in one piece without reordering.
LONG CxDib::WriteBMP(const char* bmpFileName)
{
    if (!bmpFileName || !*bmpFileName || !hDib) {
        SetLastError(hDib ? ERROR_BAD_PATHNAME : ERROR_INVALID_HANDLE);
        return 0;
    }
    // Only over a file that is there.
    if (GetFileAttributesA(bmpFileName) == INVALID_FILE_ATTRIBUTES)
        return 0;
    BITMAPFILEHEADER fh{};
    fh.bfType = kBM;
    fh.bfSize = static_cast<DWORD>(GetSize()) + kFileHeaderSize;
    fh.bfOffBits = kFileHeaderSize + m_bi.biSize + GetPaletteSize();
    const DWORD code = SaveBmp(
        bmpFileName, fh, [this](lw::CSafeSave& save) { save.Write(hDib, static_cast<size_t>(GetSize())); });
    return code == ERROR_SUCCESS ? 1 : 0;
}

LONG CxDib::WriteBMP(const char16_t* bmpFileName)
{
    if (!bmpFileName || !*bmpFileName) {
        SetLastError(ERROR_BAD_PATHNAME);
        return 0;
    }
    return WriteBMP(lw::Utf16ToUtf8(bmpFileName).c_str());
}

LONG CxDib::GetSize() const
{
    // Size of the whole block, used for copying and writing. Create limits the image so that the
    // sum fits a LONG.
    return static_cast<LONG>(m_bi.biSize + GetPaletteSize() + m_bi.biSizeImage);
}

BYTE* CxDib::GetBits() const
{
    return hDib ? static_cast<BYTE*>(hDib) + m_bi.biSize + GetPaletteSize() : nullptr;
}

bool CxDib::IsWin30Dib() const
{
    return hDib && static_cast<const BITMAPINFOHEADER*>(hDib)->biSize == kInfoSize;
}

// Converts to hue, saturation and lightness, each from 0 to 240, and returns them in the red,
// green and blue fields in that order. Pure red becomes lightness 120, saturation 240, hue 0; pure
// green has hue 80 and pure blue 160.
RGBQUAD CxDib::RGBtoHSL(RGBQUAD lRGBColor)
{
    const int R = lRGBColor.rgbRed, G = lRGBColor.rgbGreen, B = lRGBColor.rgbBlue;
    const int cMax = std::max({R, G, B}), cMin = std::min({R, G, B});
    const int L = ((cMax + cMin) * HSLMAX + RGBMAX) / (2 * RGBMAX);
    int S, H;
    if (cMax == cMin) {
        S = 0;
        H = UNDEFINED;
    } else {
        // The channels differ here, so neither divisor can be zero. The added halves round to the
        // nearest integer.
        if (L <= HSLMAX / 2)
            S = ((cMax - cMin) * HSLMAX + (cMax + cMin) / 2) / (cMax + cMin);
        else
            S = ((cMax - cMin) * HSLMAX + (2 * RGBMAX - cMax - cMin) / 2) / (2 * RGBMAX - cMax - cMin);
        const int d = cMax - cMin;
        // Each delta is the channel's distance from the maximum, scaled to 0 to 40, a sixth of the
        // circle. The largest channel picks the base hue, and the other two shift it by up to 40
        // either way.
        const int Rdelta = ((cMax - R) * (HSLMAX / 6) + d / 2) / d;
        const int Gdelta = ((cMax - G) * (HSLMAX / 6) + d / 2) / d;
        const int Bdelta = ((cMax - B) * (HSLMAX / 6) + d / 2) / d;
        if (R == cMax)
            H = Bdelta - Gdelta;
        else if (G == cMax)
            H = HSLMAX / 3 + Rdelta - Bdelta;
        else
            H = 2 * HSLMAX / 3 + Gdelta - Rdelta;
        // Reds just short of a full turn lie at the top of the hue circle.
        if (H < 0)
            H += HSLMAX;
        if (H > HSLMAX)
            H -= HSLMAX;
    }
    return RGBQUAD{static_cast<BYTE>(L), static_cast<BYTE>(S), static_cast<BYTE>(H), 0};
}

// Gives one channel from the low level n1, the high level n2 and a hue: rising for the first
// sixth, high up to half, falling up to two thirds, then low. HSLtoRGB calls it three times with
// hues a third of the circle apart.
WORD CxDib::HueToRGB(WORD n1, WORD n2, WORD hue)
{
    // A negative hue from HSLtoRGB arrives as a large WORD and is still large after this step, so
    // it ends at n1. That is the right level, because -80 to -1 stand for hues 160 to 239, where
    // the channel is low.
    if (hue > HSLMAX)
        hue = static_cast<WORD>(hue - HSLMAX);
    if (hue < HSLMAX / 6)
        return static_cast<WORD>(n1 + ((n2 - n1) * hue + HSLMAX / 12) / (HSLMAX / 6));
    if (hue < HSLMAX / 2)
        return n2;
    if (hue < HSLMAX * 2 / 3)
        return static_cast<WORD>(n1 + ((n2 - n1) * (HSLMAX * 2 / 3 - hue) + HSLMAX / 12) / (HSLMAX / 6));
    return n1;
}

RGBQUAD CxDib::HSLtoRGB(COLORREF cHSLColor)
{
    // Hue is in the low byte of the COLORREF, then saturation, then lightness, which matches the
    // fields that RGBtoHSL fills.
    return HSLtoRGB(RGBQUAD{GetBValue(cHSLColor), GetGValue(cHSLColor), GetRValue(cHSLColor), 0});
}

RGBQUAD CxDib::HSLtoRGB(RGBQUAD lHSLColor)
{
    const int hue = lHSLColor.rgbRed, sat = lHSLColor.rgbGreen, lum = lHSLColor.rgbBlue;
    BYTE R, G, B;
    if (sat == 0) {
        // Without saturation the hue is ignored and the lightness alone is rescaled, so 240
        // becomes 255.
        R = G = B = static_cast<BYTE>(lum * RGBMAX / HSLMAX);
    } else {
        // The high level; the low one lies equally far below the lightness. Lightness 120 with
        // saturation 240 gives 240 and 0, and hue 0 then yields pure red again. Rounding means
        // that other colours may come back slightly changed.
        const int high = lum <= HSLMAX / 2 ? (lum * (HSLMAX + sat) + HSLMAX / 2) / HSLMAX
                                           : lum + sat - (lum * sat + HSLMAX / 2) / HSLMAX;
        const auto n2 = static_cast<WORD>(high);
        const auto n1 = static_cast<WORD>(2 * lum - high);
        R = static_cast<BYTE>((HueToRGB(n1, n2, static_cast<WORD>(hue + HSLMAX / 3)) * RGBMAX + HSLMAX / 2) /
                              HSLMAX);
        G = static_cast<BYTE>((HueToRGB(n1, n2, static_cast<WORD>(hue)) * RGBMAX + HSLMAX / 2) / HSLMAX);
        B = static_cast<BYTE>((HueToRGB(n1, n2, static_cast<WORD>(hue - HSLMAX / 3)) * RGBMAX + HSLMAX / 2) /
                              HSLMAX);
    }
    return RGBQUAD{B, G, R, 0};
}

// COLORREF keeps red in its lowest byte while RGBQUAD starts with blue, so the channels must be
// moved one by one and not copied as a whole.
RGBQUAD CxDib::RGB2RGBQUAD(COLORREF cr)
{
    return RGBQUAD{GetBValue(cr), GetGValue(cr), GetRValue(cr), 0};
}

COLORREF CxDib::RGBQUAD2RGB(RGBQUAD c)
{
    return RGB(c.rgbRed, c.rgbGreen, c.rgbBlue);
}
