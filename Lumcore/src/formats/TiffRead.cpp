// The TIFF reader: single files (strips or tiles, 3-D tiles, mosaics of planes) and series lists
// (".tsr"). Every size, count and offset is checked against the file before it is used; a file
// that does not pass is refused with a message and the document stays as it was.

#include "TiffFormat.h"

#include "BufferHold.h"
#include "FormatTools.h"

#include "Ics.h"
#include "InfoLine.h"
#include "LumwiseDoc.h"
#include "PixelTypes.h"
#include "PixelWalk.h"
#include "ViewColors.h"

#include "Tintset/Tintset.h"
#include "com/combstr.h"
#include "com/comptr.h"
#include "com/comvariant.h"
#include "mfc/winuser.h"

#include <tiffio.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{

struct ReadFile {
    int fd = -1;
    toff_t pos = 0;
    toff_t size = 0;
    ~ReadFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

tmsize_t RRead(thandle_t h, void* buf, tmsize_t n)
{
    auto* f = static_cast<ReadFile*>(h);
    const ssize_t r = ::pread(f->fd, buf, static_cast<size_t>(n), static_cast<off_t>(f->pos));
    if (r > 0)
        f->pos += static_cast<toff_t>(r);
    return r;
}

tmsize_t RWrite(thandle_t, void*, tmsize_t)
{
    return -1;
}

toff_t RSeek(thandle_t h, toff_t off, int whence)
{
    auto* f = static_cast<ReadFile*>(h);
    if (whence == SEEK_SET)
        f->pos = off;
    else if (whence == SEEK_CUR)
        f->pos += off;
    else if (whence == SEEK_END)
        f->pos = f->size + off;
    else
        return static_cast<toff_t>(-1);
    return f->pos;
}

int RClose(thandle_t)
{
    return 0;
}

toff_t RSize(thandle_t h)
{
    return static_cast<ReadFile*>(h)->size;
}

int RMap(thandle_t, void**, toff_t*)
{
    return 0;
}

void RUnmap(thandle_t, void*, toff_t)
{
}

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};

// libtiff's messages while a file is read go into the refusal, not into boxes of their own.
thread_local lw::TiffMessageScope* t_scope = nullptr;

void CollectError(const char*, const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format ? format : "", args);
    if (t_scope) {
        if (!t_scope->errors.empty())
            t_scope->errors += "\n";
        t_scope->errors += text;
    }
}

void CollectWarning(const char*, const char*, va_list)
{
}

// The geometry of one directory and how its planes lie in it.
struct TiffGeometry {
    uint32_t width = 0, height = 0, depth = 1; // of one plane; depth: planes in the directory
    uint16_t samples = 1, bits = 8, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK, compression = COMPRESSION_NONE;
    bool tiled = false, mosaic = false, threeD = false;
    uint32_t tileWidth = 0, tileLength = 0, mosaicColumns = 1;
    int type = 0;
    // The number of the description's depth line; 0 without one.
    long long depthLine = 0;
    std::string description;
    // XResolution and YResolution (pixels per unit; 0 when missing) and ResolutionUnit.
    double xResolution = 0.0, yResolution = 0.0;
    uint16_t resolutionUnit = RESUNIT_INCH;
};

// How the pages of a multi-page file map to channels, slices and frames: the page index runs
// through the axes of order (fastest first; 'c', 'z' and 't').
struct PageLayout {
    uint32_t pages = 1;
    uint32_t channels = 1, slices = 1, frames = 1;
    std::string order = "czt";
    void Place(uint32_t page, uint32_t& c, uint32_t& z, uint32_t& t) const
    {
        for (char axis : order) {
            const uint32_t n = axis == 'c' ? channels : axis == 'z' ? slices : frames;
            (axis == 'c' ? c : axis == 'z' ? z : t) = page % n;
            page /= n;
        }
    }
};

int PixelTypeOf(uint16_t format, uint16_t bits)
{
    switch (format) {
    case SAMPLEFORMAT_UINT:
        return bits == 8 ? ptByte : bits == 16 ? ptWord : bits == 32 ? ptDoubleword : 0;
    case SAMPLEFORMAT_INT:
        return bits == 8 ? ptChar : bits == 16 ? ptShort : bits == 32 ? ptLong : 0;
    case SAMPLEFORMAT_IEEEFP:
        return bits == 32 ? ptFloat : bits == 64 ? ptDouble : 0;
    default:
        return 0;
    }
}

// The most that a byte of the codec's data can decode to: a piece that claims more pixels than its
// bytes can hold is refused before anything is allocated for it.
uint64_t MaxExpansion(uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_NONE:
        return 1;
    case COMPRESSION_PACKBITS:
        return 128;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return 1100;
    case COMPRESSION_LZW:
        return 4096;
    default:
        return 65536;
    }
}

// The codecs that decode the first rows of a piece without the rest.
bool PartialDecode(uint16_t compression)
{
    return compression == COMPRESSION_NONE || compression == COMPRESSION_PACKBITS ||
           compression == COMPRESSION_LZW || compression == COMPRESSION_ADOBE_DEFLATE ||
           compression == COMPRESSION_DEFLATE;
}

// One tile is decoded into a buffer of its own; larger tiles are refused.
constexpr uint64_t kMaxTileBytes = uint64_t(1) << 30;

// A number after key= on a line of its own (ImageJ's description); fallback when missing.
long long ImageJValue(const std::string& text, const char* key, long long fallback)
{
    const std::string k = std::string("\n") + key + "=";
    const size_t at = ("\n" + text).find(k);
    if (at == std::string::npos)
        return fallback;
    return std::strtoll(text.c_str() + at + k.size() - 1, nullptr, 10);
}

// The text after key= on a line of its own (ImageJ's description); empty when missing.
std::string ImageJText(const std::string& text, const char* key)
{
    const std::string k = std::string("\n") + key + "=";
    const std::string lines = "\n" + text;
    const size_t at = lines.find(k);
    if (at == std::string::npos)
        return {};
    const size_t from = at + k.size();
    std::string value = lines.substr(from, lines.find('\n', from) - from);
    if (!value.empty() && value.back() == '\r')
        value.pop_back();
    return value;
}

// The text with XML's character references replaced (&amp; &lt; &gt; &quot; &apos; &#n; &#xn;).
std::string XmlText(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const size_t end = text[i] == '&' ? text.find(';', i) : std::string::npos;
        if (end == std::string::npos || end - i > 10) {
            out += text[i];
            continue;
        }
        const std::string name = text.substr(i + 1, end - i - 1);
        unsigned long code = 0;
        if (name == "amp")
            code = '&';
        else if (name == "lt")
            code = '<';
        else if (name == "gt")
            code = '>';
        else if (name == "quot")
            code = '"';
        else if (name == "apos")
            code = '\'';
        else if (name.size() > 1 && name[0] == '#')
            code = name[1] == 'x' || name[1] == 'X' ? std::strtoul(name.c_str() + 2, nullptr, 16)
                                                    : std::strtoul(name.c_str() + 1, nullptr, 10);
        if (code == 0 || code > 0x10FFFF) {
            out += text[i];
            continue;
        }
        // UTF-8.
        if (code < 0x80)
            out += static_cast<char>(code);
        else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
        i = end;
    }
    return out;
}

// The start of the first element named element at or after from (not of a longer name); npos
// when there is none.
size_t XmlElement(const std::string& text, const char* element, size_t from = 0)
{
    const std::string open = std::string("<") + element;
    for (size_t at = text.find(open, from); at != std::string::npos; at = text.find(open, at + 1)) {
        const size_t after = at + open.size();
        if (after < text.size() && (std::isspace(static_cast<unsigned char>(text[after])) ||
                                    text[after] == '>' || text[after] == '/'))
            return at;
    }
    return std::string::npos;
}

// An attribute of the element that starts at open; empty when missing.
std::string XmlAttributeAt(const std::string& text, size_t open, const char* name)
{
    if (open == std::string::npos)
        return {};
    const size_t close = text.find('>', open);
    const std::string tag = text.substr(open, close == std::string::npos ? std::string::npos : close - open);
    const std::string key = std::string(name) + "=";
    for (size_t at = tag.find(key); at != std::string::npos; at = tag.find(key, at + 1)) {
        const size_t from = at + key.size();
        if (at == 0 || !std::isspace(static_cast<unsigned char>(tag[at - 1])) || from >= tag.size() ||
            (tag[from] != '"' && tag[from] != '\''))
            continue;
        const size_t end = tag.find(tag[from], from + 1);
        return XmlText(tag.substr(from + 1, end == std::string::npos ? std::string::npos : end - from - 1));
    }
    return {};
}

// An attribute of the first element named element in an XML text; empty when missing.
std::string XmlAttribute(const std::string& text, const char* element, const char* name)
{
    return XmlAttributeAt(text, XmlElement(text, element), name);
}

// The layout of the pages from an ImageJ or OME description of the first page; the pages as
// slices when neither describes them.
PageLayout LayoutOfPages(const TiffGeometry& g, uint32_t pages)
{
    PageLayout plain;
    plain.pages = plain.slices = pages;
    PageLayout l = plain;
    const std::string& d = g.description;
    if (d.rfind("ImageJ=", 0) == 0) {
        const long long c = ImageJValue(d, "channels", 1), z = ImageJValue(d, "slices", 1),
                        t = ImageJValue(d, "frames", 1);
        if (c < 1 || z < 1 || t < 1 || c > pages || z > pages || t > pages)
            return plain;
        l.channels = static_cast<uint32_t>(c);
        l.slices = static_cast<uint32_t>(z);
        l.frames = static_cast<uint32_t>(t);
        l.order = "czt";
    } else if (d.find("<OME") != std::string::npos && d.find("<Pixels") != std::string::npos) {
        const std::string order = XmlAttribute(d, "Pixels", "DimensionOrder");
        long long c = std::atoll(XmlAttribute(d, "Pixels", "SizeC").c_str());
        const long long z = std::atoll(XmlAttribute(d, "Pixels", "SizeZ").c_str()),
                        t = std::atoll(XmlAttribute(d, "Pixels", "SizeT").c_str());
        // Samples of one page count among the channels.
        if (g.samples > 1 && c % g.samples == 0)
            c /= g.samples;
        if (order.size() != 5 || order.compare(0, 2, "XY") != 0 || c < 1 || z < 1 || t < 1 || c > pages ||
            z > pages || t > pages)
            return plain;
        l.channels = static_cast<uint32_t>(c);
        l.slices = static_cast<uint32_t>(z);
        l.frames = static_cast<uint32_t>(t);
        l.order.clear();
        for (size_t i = 2; i < 5; ++i)
            l.order += static_cast<char>(std::tolower(static_cast<unsigned char>(order[i])));
        std::string sorted = l.order;
        std::sort(sorted.begin(), sorted.end());
        if (sorted != "ctz")
            return plain;
    } else
        return plain;
    if (uint64_t(l.channels) * l.slices * l.frames != pages || (l.channels > 1 && g.samples > 1))
        return plain;
    return l;
}

// What a file says of its axes besides the system's own lines: the steps and units of the axes
// (0: not given) and the names of the channels.
struct Calibration {
    double step[6] = {};
    std::string unit[6];
    std::vector<std::string> channelNames;
};

double Number(const std::string& text)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return end != text.c_str() && std::isfinite(value) && value > 0.0 ? value : 0.0;
}

// The resolution tags give x and y in micrometres when their unit is a length; ImageJ's and OME's
// descriptions give x, y, z and t.
Calibration CalibrationOf(const TiffGeometry& g, uint64_t channels)
{
    Calibration c;
    const std::string& d = g.description;
    auto perPixel = [](double resolution) {
        return resolution > 0.0 && std::isfinite(resolution) ? 1.0 / resolution : 0.0;
    };
    if (g.resolutionUnit == RESUNIT_INCH || g.resolutionUnit == RESUNIT_CENTIMETER) {
        const double micrometres = g.resolutionUnit == RESUNIT_INCH ? 25400.0 : 1e4;
        c.step[2] = perPixel(g.xResolution) * micrometres;
        c.step[3] = perPixel(g.yResolution) * micrometres;
        c.unit[2] = c.unit[3] = "um";
    }
    if (d.rfind("ImageJ=", 0) == 0) {
        // Pixels per unit in the resolution tags, the unit in the description.
        std::string unit = lw::NormalUnit(ImageJText(d, "unit"));
        if (unit == "pixel" || unit == "pixels")
            unit.clear();
        const std::string yUnit = ImageJText(d, "yunit"), zUnit = ImageJText(d, "zunit");
        if (!unit.empty()) {
            c.step[2] = perPixel(g.xResolution);
            c.step[3] = perPixel(g.yResolution);
            c.unit[2] = unit;
            c.unit[3] = yUnit.empty() ? unit : lw::NormalUnit(yUnit);
        }
        c.step[4] = Number(ImageJText(d, "spacing"));
        c.unit[4] = zUnit.empty() ? unit : lw::NormalUnit(zUnit);
        c.step[5] = Number(ImageJText(d, "finterval"));
        const std::string tUnit = lw::NormalUnit(ImageJText(d, "tunit"));
        c.unit[5] = tUnit.empty() ? "s" : tUnit;
    } else if (const size_t pixels = XmlElement(d, "Pixels");
               d.find("<OME") != std::string::npos && pixels != std::string::npos) {
        const char* const sizes[] = {"PhysicalSizeX", "PhysicalSizeY", "PhysicalSizeZ", "TimeIncrement"};
        for (int i = 0; i < 4; ++i) {
            const double step = Number(XmlAttributeAt(d, pixels, sizes[i]));
            if (step <= 0.0)
                continue;
            const std::string unit = XmlAttributeAt(d, pixels, (std::string(sizes[i]) + "Unit").c_str());
            c.step[2 + i] = step;
            c.unit[2 + i] = lw::NormalUnit(unit.empty() ? (i < 3 ? "um" : "s") : unit);
        }
        // The channels of the first image, in order.
        const size_t end = d.find("</Pixels>", pixels);
        std::vector<std::string> names;
        bool named = false;
        for (size_t at = XmlElement(d, "Channel", pixels); at != std::string::npos && at < end;
             at = XmlElement(d, "Channel", at + 1)) {
            names.push_back(XmlAttributeAt(d, at, "Name"));
            named = named || !names.back().empty();
        }
        if (named && names.size() == channels)
            c.channelNames = std::move(names);
    }
    return c;
}

// The calibration into the document's axes; an axis the file does not calibrate has one unit per
// element.
void Calibrate(CLumwiseDoc* doc, const Calibration& c)
{
    for (int a = 1; a < 6; ++a) {
        const double size = doc->m_aSize[a];
        doc->m_dScale[a] = c.step[a] > 0.0 ? c.step[a] * size : size;
        if (c.step[a] > 0.0)
            doc->m_strUnit[a] = c.unit[a].c_str();
    }
    if (!c.channelNames.empty()) {
        doc->m_dScale[1] = 0.0;
        doc->m_aPosition[1].RemoveAll();
        doc->m_aPositionText[1].RemoveAll();
        for (size_t k = 0; k < c.channelNames.size(); ++k) {
            CString name = lw::InfoField(c.channelNames[k].c_str());
            if (name.IsEmpty())
                name.Format("%zu", k + 1);
            doc->m_aPositionText[1].Add(name);
        }
    }
}

bool SamePlanes(const TiffGeometry& a, const TiffGeometry& b)
{
    return a.width == b.width && a.height == b.height && a.depth == b.depth && a.samples == b.samples &&
           a.type == b.type && a.mosaic == b.mosaic && a.threeD == b.threeD;
}

// Where the samples of a plane go: sample s of pixel (x, y) at
// data + y * rowStep + x * pixelStep + s * sampleStep.
struct PlaneTarget {
    BYTE* data;
    int64_t sampleStep, pixelStep, rowStep;
};

// Copies n samples of bytes each, fromStep bytes apart, to samples toStep bytes apart.
void SpreadSamples(BYTE* to, int64_t toStep, const BYTE* from, int64_t fromStep, size_t n, size_t bytes)
{
    auto spread = [&]<class T>() {
        for (size_t i = 0; i < n; ++i, to += toStep, from += fromStep) {
            T v;
            std::memcpy(&v, from, sizeof(T));
            std::memcpy(to, &v, sizeof(T));
        }
    };
    switch (bytes) {
    case 1:
        spread.operator()<uint8_t>();
        break;
    case 2:
        spread.operator()<uint16_t>();
        break;
    case 4:
        spread.operator()<uint32_t>();
        break;
    default:
        spread.operator()<uint64_t>();
        break;
    }
}

std::atomic<bool> g_planeBufferRead{false};

class CTiffReader
{
  public:
    // Opens and checks the first directory; false with why filled.
    bool Open(const CString& path, std::string& why);
    // Counts the file's directories that have the first one's planes; others is set when a later
    // directory differs, cut when the file ends before a later directory or its pixels (only the
    // first are then read). Leaves the first directory current.
    uint32_t CountPages(bool& others, bool& cut, std::string& why);
    // Makes directory page current (plane page of a file of contiguous planes).
    bool SelectPage(uint32_t page, std::string& why);
    // A file of one directory whose description announces more images (ImageJ and tifffile write
    // stacks beyond 4 GB so): when its first plane is uncompressed and its strips follow each
    // other, the announced planes follow it, each the first one's size. Answers how many of them
    // lie whole inside the file (1 when the planes are not laid out so) and reads those from here on.
    uint32_t ContiguousPlanes(uint64_t announced);
    // The current plane is a hole of the file (zeros nobody wrote, as in a sparse file).
    bool PlaneIsHole() const;
    // Decodes plane p of the current directory into buffer (width x height pixels of samples x
    // bytes, rows packed), row by row or tile by tile: the reader's first form, kept for the tests
    // that compare with it (lw::SetTiffPlaneBufferRead).
    bool ReadPlane(uint32_t p, std::vector<BYTE>& buffer, std::string& why);
    // Decodes plane p of the current directory into to. Strips and tiles whose rows are to's rows
    // are decoded straight into it; others go through one piece buffer.
    bool ReadPlaneInto(uint32_t p, const PlaneTarget& to, std::string& why);
    const TiffGeometry& Geometry() const { return m_g; }
    // The colour map as 256 palette entries from the C allocator (the high bytes of the map's
    // entries); null when the file has none.
    PALETTEENTRY* ReadColorMap();

  private:
    // cut, when given, is set when the directory's pixels lie beyond the end of the file.
    bool Check(TiffGeometry& g, std::string& why, bool* cut = nullptr);
    // Plane m_page of a file of contiguous planes into to, as it lies in the file. to starts as
    // zeros (a new document's store, or a cleared buffer): the file's holes are left to it.
    bool ReadContiguousPlane(const PlaneTarget& to, std::string& why);
    // The bytes [at, at + n) of the file that hold data into into, each run widened to whole
    // samples of align bytes; holes are skipped. done(offset into into, bytes) follows each run.
    template <class F> bool ReadDataAt(uint64_t at, BYTE* into, size_t n, size_t align, F&& done);
    ReadFile m_file;
    std::unique_ptr<TIFF, TiffCloser> m_tif;
    // One strip or tile that cannot be decoded in place.
    std::vector<BYTE> m_piece;
    TiffGeometry m_g;
    uint32_t m_page = 0;
    // Where the planes of a file of contiguous planes begin, and the bytes of one (0: no such file).
    uint64_t m_firstPlane = 0, m_planeBytes = 0;
};

bool CTiffReader::Open(const CString& path, std::string& why)
{
    // Regular files only: a FIFO or a device is never opened.
    struct stat st {
    };
    if (::stat(path, &st) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        why = "it is no regular file";
        return false;
    }
    m_file.fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_file.fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    m_file.size = static_cast<toff_t>(st.st_size);
    if (m_file.size < 8) {
        why = "the file is too short for a TIFF file";
        return false;
    }
    lw::TiffMessageScope scope;
    // No strip chopping: a page stored as one strip is read in one piece, not in rows of 8 KiB.
    m_tif.reset(TIFFClientOpen(path, "rmc", &m_file, RRead, RWrite, RSeek, RClose, RSize, RMap, RUnmap));
    if (!m_tif) {
        why = scope.errors.empty() ? "it is no TIFF file" : scope.errors;
        return false;
    }
    const bool ok = Check(m_g, why);
    if (!ok && why.empty())
        why = scope.errors;
    return ok;
}

uint32_t CTiffReader::CountPages(bool& others, bool& cut, std::string& why)
{
    others = cut = false;
    lw::TiffMessageScope scope;
    uint32_t pages = 1;
    // The walk ends at the last directory, at one that cannot be read, at one that differs or at
    // one that does not pass.
    while (pages < 0x7fffffffu && !TIFFLastDirectory(m_tif.get())) {
        if (!TIFFReadDirectory(m_tif.get())) {
            cut = true;
            break;
        }
        TiffGeometry g;
        std::string ignored;
        bool beyond = false;
        if (!Check(g, ignored, &beyond) || !SamePlanes(g, m_g) || m_g.mosaic || m_g.threeD) {
            (beyond ? cut : others) = true;
            break;
        }
        ++pages;
    }
    if (!TIFFSetDirectory(m_tif.get(), 0)) {
        why = scope.errors.empty() ? "its first page cannot be read again" : scope.errors;
        return 0;
    }
    m_page = 0;
    return pages;
}

bool CTiffReader::SelectPage(uint32_t page, std::string& why)
{
    if (page == m_page || m_planeBytes) {
        m_page = page;
        return true;
    }
    lw::TiffMessageScope scope;
    const bool ok = page == m_page + 1 ? TIFFReadDirectory(m_tif.get()) != 0
                                       : TIFFSetDirectory(m_tif.get(), static_cast<tdir_t>(page)) != 0;
    if (!ok) {
        why = scope.errors.empty() ? "page " + std::to_string(page + 1) + " cannot be read" : scope.errors;
        return false;
    }
    m_page = page;
    return true;
}

uint32_t CTiffReader::ContiguousPlanes(uint64_t announced)
{
    TIFF* t = m_tif.get();
    const TiffGeometry& g = m_g;
    if (announced <= 1 || g.tiled || g.compression != COMPRESSION_NONE ||
        (g.planar == PLANARCONFIG_SEPARATE && g.samples > 1))
        return 1;
    const uint32_t strips = TIFFNumberOfStrips(t);
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    if (strips == 0 || !TIFFGetField(t, TIFFTAG_STRIPOFFSETS, &offsets) ||
        !TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts) || !offsets || !counts)
        return 1;
    const uint64_t plane = uint64_t(g.samples) * (g.bits / 8) * g.width * g.height;
    uint64_t end = offsets[0];
    for (uint32_t i = 0; i < strips; ++i) {
        if (offsets[i] != end)
            return 1;
        end += counts[i];
    }
    // Check saw the strips inside the file and each as long as its rows.
    if (end - offsets[0] != plane)
        return 1;
    const uint64_t inside = (m_file.size - offsets[0]) / plane;
    m_firstPlane = offsets[0];
    m_planeBytes = plane;
    return static_cast<uint32_t>(std::min<uint64_t>({announced, inside, 0x7fffffffu}));
}

bool CTiffReader::PlaneIsHole() const
{
    if (!m_planeBytes)
        return false;
    const uint64_t at = m_firstPlane + m_page * m_planeBytes;
    const off_t data = ::lseek(m_file.fd, static_cast<off_t>(at), SEEK_DATA);
    return (data < 0 && errno == ENXIO) || (data >= 0 && uint64_t(data) >= at + m_planeBytes);
}

template <class F> bool CTiffReader::ReadDataAt(uint64_t at, BYTE* into, size_t n, size_t align, F&& done)
{
    const uint64_t end = at + n;
    uint64_t pos = at;
    while (pos < end) {
        // Without hole finding (some file systems) everything is data.
        off_t data = ::lseek(m_file.fd, static_cast<off_t>(pos), SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            return true;
        off_t hole = data < 0 ? static_cast<off_t>(end) : ::lseek(m_file.fd, data, SEEK_HOLE);
        if (data < 0)
            data = static_cast<off_t>(pos);
        if (hole < 0)
            hole = static_cast<off_t>(end);
        if (uint64_t(data) >= end)
            return true;
        // The run widened to whole samples, clipped to the request.
        uint64_t from = std::max<uint64_t>(uint64_t(data), pos);
        from = at + (from - at) / align * align;
        uint64_t to = std::min<uint64_t>(uint64_t(hole), end);
        to = std::min<uint64_t>(end, at + (to - at + align - 1) / align * align);
        for (uint64_t p = from; p < to;) {
            const ssize_t r =
                ::pread(m_file.fd, into + (p - at), static_cast<size_t>(to - p), static_cast<off_t>(p));
            if (r <= 0)
                return false;
            p += static_cast<uint64_t>(r);
        }
        done(static_cast<size_t>(from - at), static_cast<size_t>(to - from));
        pos = std::max(to, pos + 1);
    }
    return true;
}

// Samples of bytes each turned to the other byte order.
void SwapSamples(BYTE* data, size_t bytes, size_t sampleBytes)
{
    const tmsize_t n = static_cast<tmsize_t>(bytes / sampleBytes);
    if (sampleBytes == 2)
        TIFFSwabArrayOfShort(reinterpret_cast<uint16_t*>(data), n);
    else if (sampleBytes == 4)
        TIFFSwabArrayOfLong(reinterpret_cast<uint32_t*>(data), n);
    else if (sampleBytes == 8)
        TIFFSwabArrayOfDouble(reinterpret_cast<double*>(data), n);
}

bool CTiffReader::ReadContiguousPlane(const PlaneTarget& to, std::string& why)
{
    const TiffGeometry& g = m_g;
    const size_t sampleBytes = g.bits / 8;
    const size_t pixelBytes = sampleBytes * g.samples;
    const size_t rowBytes = pixelBytes * g.width;
    const bool swapped = TIFFIsByteSwapped(m_tif.get()) && sampleBytes > 1;
    const uint64_t at = m_firstPlane + m_page * m_planeBytes;
    const bool packed = (g.samples == 1 || to.sampleStep == int64_t(sampleBytes)) &&
                        (g.width == 1 || to.pixelStep == int64_t(pixelBytes)) &&
                        (g.height == 1 || to.rowStep == int64_t(rowBytes));
    const auto swap = [&](BYTE* data) {
        return [=](size_t offset, size_t bytes) {
            if (swapped)
                SwapSamples(data + offset, bytes, sampleBytes);
        };
    };
    bool read = true;
    if (packed)
        read = ReadDataAt(at, to.data, static_cast<size_t>(m_planeBytes), sampleBytes, swap(to.data));
    else {
        // The plane through the piece buffer, whole pixels of each run spread to the target; the
        // target's pixels of the file's holes are not touched.
        m_piece.resize(static_cast<size_t>(m_planeBytes));
        const auto swapPiece = swap(m_piece.data());
        read = ReadDataAt(at, m_piece.data(), m_piece.size(), pixelBytes, [&](size_t offset, size_t bytes) {
            swapPiece(offset, bytes);
            for (size_t i = offset / pixelBytes, end = (offset + bytes) / pixelBytes; i < end;) {
                const size_t y = i / g.width, x = i % g.width, run = std::min<size_t>(g.width - x, end - i);
                BYTE* dst = to.data + int64_t(y) * to.rowStep + int64_t(x) * to.pixelStep;
                const BYTE* src = m_piece.data() + i * pixelBytes;
                for (uint16_t k = 0; k < g.samples; ++k)
                    SpreadSamples(dst + k * to.sampleStep, to.pixelStep, src + k * sampleBytes,
                                  int64_t(pixelBytes), run, sampleBytes);
                i += run;
            }
        });
    }
    if (!read)
        why =
            "plane " + std::to_string(m_page + 1) + " cannot be read: " + std::strerror(errno ? errno : EIO);
    return read;
}

bool CTiffReader::Check(TiffGeometry& g, std::string& why, bool* cut)
{
    TIFF* t = m_tif.get();
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height) ||
        width == 0 || height == 0) {
        why = "the image has no size";
        return false;
    }
    // A field the file lacks keeps its preset; no BitsPerSample gives no pixel type.
    g.bits = 65535;
    TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &g.bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &g.samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &g.format);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &g.planar);
    const bool depthField = TIFFGetField(t, TIFFTAG_IMAGEDEPTH, &g.depth) != 0;
    if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &g.photometric))
        g.photometric = PHOTOMETRIC_MINISBLACK;
    g.type = PixelTypeOf(g.format, g.bits);
    if (!g.type) {
        why = "Tiff error: can't read sample format " + std::to_string(g.format) + " with " +
              std::to_string(g.bits) + " bits";
        return false;
    }
    if (g.photometric == PHOTOMETRIC_MASK || g.photometric == 32768) {
        why = "Tiff error: can't read PhotoMetricMask or PhotoMetricDepth format";
        return false;
    }
    if ((g.photometric == PHOTOMETRIC_RGB &&
         (g.format != SAMPLEFORMAT_UINT || g.bits != 8 || g.samples != 3)) ||
        (g.photometric == PHOTOMETRIC_PALETTE &&
         (g.format != SAMPLEFORMAT_UINT || g.bits != 8 || g.samples != 1))) {
        why = "Tiff error: RGB format with inconsistent data";
        return false;
    }
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
    g.compression = compression;
    if (!TIFFIsCODECConfigured(compression)) {
        why = "its compression (" + std::to_string(compression) + ") cannot be read";
        return false;
    }
    if (g.photometric == PHOTOMETRIC_YCBCR || g.photometric == PHOTOMETRIC_SEPARATED ||
        g.photometric > PHOTOMETRIC_PALETTE) {
        why = "its colour space (" + std::to_string(g.photometric) + ") cannot be read";
        return false;
    }
    if (g.samples < 1 || g.samples > 256 || g.depth < 1) {
        why = "its samples per pixel or its depth are out of range";
        return false;
    }
    // The document's sizes are ints.
    if (width > 0x7fffffffu || height > 0x7fffffffu || g.depth > 0x7fffffffu) {
        why = "Tiff error: document resize failed";
        return false;
    }
    const char* text = nullptr;
    if (TIFFGetField(t, TIFFTAG_IMAGEDESCRIPTION, &text) && text)
        g.description = text;
    float resolution = 0.0f;
    if (TIFFGetField(t, TIFFTAG_XRESOLUTION, &resolution))
        g.xResolution = resolution;
    if (TIFFGetField(t, TIFFTAG_YRESOLUTION, &resolution))
        g.yResolution = resolution;
    TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &g.resolutionUnit);
    // The depth line names the planes; the writer may add the size of a plane padded to its tile.
    long long planeWidth = 0, planeHeight = 0;
    if (const size_t at = g.description.find("document\tdepth\t"); at != std::string::npos) {
        const char* from = g.description.c_str() + at + std::strlen("document\tdepth\t");
        char* end = nullptr;
        const long long n = std::strtoll(from, &end, 10);
        if (end != from) {
            g.depthLine = n;
            if (*end == '\t') {
                from = end + 1;
                planeWidth = std::strtoll(from, &end, 10);
                if (*end == '\t')
                    planeHeight = std::strtoll(end + 1, nullptr, 10);
            }
        }
    }
    g.tiled = TIFFIsTiled(t) != 0;
    g.width = width;
    g.height = height;
    if (g.tiled) {
        uint32_t tileDepth = 1;
        TIFFGetFieldDefaulted(t, TIFFTAG_TILEDEPTH, &tileDepth);
        if (!TIFFGetField(t, TIFFTAG_TILEWIDTH, &g.tileWidth) ||
            !TIFFGetField(t, TIFFTAG_TILELENGTH, &g.tileLength) || g.tileWidth == 0 || g.tileLength == 0 ||
            tileDepth != 1) {
            why = "its tiles have no valid size";
            return false;
        }
        g.threeD = g.depth > 1;
        // A mosaic of planes: a file with an ImageDepth of 1 whose tiles are its planes, taken row
        // by row.
        const uint64_t columns = width / g.tileWidth, rows = height / g.tileLength;
        if (!g.threeD && depthField && columns * g.tileWidth == width && rows * g.tileLength == height &&
            columns * rows > 1) {
            g.mosaic = true;
            g.mosaicColumns = static_cast<uint32_t>(columns);
            g.width = g.tileWidth;
            g.height = g.tileLength;
            g.depth = static_cast<uint32_t>(std::min<uint64_t>(columns * rows, 0x7fffffffu));
            if (planeWidth >= 1 && planeWidth <= g.tileWidth && planeHeight >= 1 &&
                planeHeight <= g.tileLength) {
                g.width = static_cast<uint32_t>(planeWidth);
                g.height = static_cast<uint32_t>(planeHeight);
            }
        }
        if (g.mosaic || g.threeD) {
            // The depth line drops the blank tiles after the last plane; it never adds planes.
            if (g.depthLine > g.depth) {
                why = "its description names " + std::to_string(g.depthLine) + " planes, but it holds " +
                      std::to_string(g.depth);
                return false;
            }
            if (g.depthLine >= 1)
                g.depth = static_cast<uint32_t>(g.depthLine);
        }
    } else if (g.depth > 1) {
        why = "Tiff error: document resize failed";
        return false;
    }
    // Each strip or tile lies inside the file and holds what its pixels need, and the whole fits
    // 64 bits and the pixel store.
    const uint64_t pixelBytes = uint64_t(g.samples) * (g.bits / 8);
    const uint64_t total = pixelBytes * g.width * g.height * g.depth;
    if (total / pixelBytes / g.width / g.height != g.depth || total > (uint64_t(1) << 46)) {
        why = "its size is too large";
        return false;
    }
    const uint32_t pieces = g.tiled ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    const ttag_t offTag = g.tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS;
    const ttag_t cntTag = g.tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS;
    if (pieces == 0 || !TIFFGetField(t, offTag, &offsets) || !TIFFGetField(t, cntTag, &counts) || !offsets ||
        !counts) {
        why = "its strips or tiles are missing";
        return false;
    }
    const uint64_t pieceBytes = g.tiled ? static_cast<uint64_t>(TIFFTileSize64(t)) : 0;
    if (g.tiled && (pieceBytes == 0 || pieceBytes > kMaxTileBytes)) {
        why = "its tiles of " + std::to_string(g.tileWidth) + " x " + std::to_string(g.tileLength) +
              " pixels are too large to read";
        return false;
    }
    const uint64_t expansion = MaxExpansion(compression);
    uint32_t rows = 0;
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rows);
    const uint64_t scanline = static_cast<uint64_t>(TIFFScanlineSize64(t));
    for (uint32_t i = 0; i < pieces; ++i) {
        if (offsets[i] > m_file.size || counts[i] > m_file.size - offsets[i]) {
            if (cut)
                *cut = true;
            why = "a strip or tile lies beyond the end of the file";
            return false;
        }
        uint64_t need = pieceBytes;
        if (!g.tiled) {
            const uint64_t perPlane = g.planar == PLANARCONFIG_SEPARATE ? pieces / g.samples : pieces;
            const uint64_t first = (perPlane ? i % perPlane : 0) * uint64_t(rows);
            const uint64_t inStrip = first < height ? std::min<uint64_t>(rows, height - first) : 0;
            need = scanline * inStrip;
        }
        if (counts[i] < need && (compression == COMPRESSION_NONE || need / expansion > counts[i])) {
            why = compression == COMPRESSION_NONE ? "a strip or tile is shorter than its pixels"
                                                  : "a strip or tile claims more pixels than its " +
                                                        std::to_string(counts[i]) + " bytes can hold";
            return false;
        }
    }
    return true;
}

bool CTiffReader::ReadPlane(uint32_t p, std::vector<BYTE>& buffer, std::string& why)
{
    TIFF* t = m_tif.get();
    const TiffGeometry& g = m_g;
    const size_t sampleBytes = g.bits / 8;
    const size_t pixelBytes = sampleBytes * g.samples;
    const size_t rowBytes = pixelBytes * g.width;
    buffer.assign(rowBytes * g.height, 0);
    if (m_planeBytes)
        return ReadContiguousPlane(
            PlaneTarget{buffer.data(), int64_t(sampleBytes), int64_t(pixelBytes), int64_t(rowBytes)}, why);
    lw::TiffMessageScope scope;
    const uint32_t ox = g.mosaic ? (p % g.mosaicColumns) * g.tileWidth : 0;
    const uint32_t oy = g.mosaic ? (p / g.mosaicColumns) * g.tileLength : 0;
    const uint32_t z = g.threeD ? p : 0;
    const uint16_t planes = g.planar == PLANARCONFIG_SEPARATE ? g.samples : 1;
    if (g.tiled) {
        std::vector<BYTE> tile(static_cast<size_t>(TIFFTileSize64(t)));
        const size_t tileRow = static_cast<size_t>(TIFFTileRowSize64(t));
        for (uint16_t s = 0; s < planes; ++s)
            for (uint32_t y = oy - oy % g.tileLength; y < oy + g.height; y += g.tileLength)
                for (uint32_t x = ox - ox % g.tileWidth; x < ox + g.width; x += g.tileWidth) {
                    if (TIFFReadTile(t, tile.data(), x, y, z, s) < 0) {
                        why = scope.errors.empty() ? "a tile cannot be read" : scope.errors;
                        return false;
                    }
                    // The part of the tile inside the plane.
                    const uint32_t x0 = std::max(x, ox), x1 = std::min(x + g.tileWidth, ox + g.width);
                    const uint32_t y0 = std::max(y, oy), y1 = std::min(y + g.tileLength, oy + g.height);
                    for (uint32_t yy = y0; yy < y1; ++yy) {
                        const BYTE* src = &tile[(yy - y) * tileRow];
                        BYTE* dst = &buffer[(yy - oy) * rowBytes];
                        if (planes == 1)
                            std::memcpy(dst + (x0 - ox) * pixelBytes, src + (x0 - x) * pixelBytes,
                                        (x1 - x0) * pixelBytes);
                        else
                            for (uint32_t xx = x0; xx < x1; ++xx)
                                std::memcpy(dst + (xx - ox) * pixelBytes + s * sampleBytes,
                                            src + (xx - x) * sampleBytes, sampleBytes);
                    }
                }
    } else {
        std::vector<BYTE> row(static_cast<size_t>(TIFFScanlineSize64(t)));
        for (uint16_t s = 0; s < planes; ++s)
            for (uint32_t y = 0; y < g.height; ++y) {
                if (TIFFReadScanline(t, row.data(), y, s) < 0) {
                    why = scope.errors.empty() ? "a row cannot be read" : scope.errors;
                    return false;
                }
                BYTE* dst = &buffer[y * rowBytes];
                if (planes == 1)
                    std::memcpy(dst, row.data(), rowBytes);
                else
                    for (uint32_t x = 0; x < g.width; ++x)
                        std::memcpy(dst + x * pixelBytes + s * sampleBytes, &row[x * sampleBytes],
                                    sampleBytes);
            }
    }
    return true;
}

bool CTiffReader::ReadPlaneInto(uint32_t p, const PlaneTarget& to, std::string& why)
{
    if (m_planeBytes)
        return ReadContiguousPlane(to, why);
    TIFF* t = m_tif.get();
    const TiffGeometry& g = m_g;
    const size_t sampleBytes = g.bits / 8;
    const size_t pixelBytes = sampleBytes * g.samples;
    const size_t rowBytes = pixelBytes * g.width;
    lw::TiffMessageScope scope;
    const uint32_t ox = g.mosaic ? (p % g.mosaicColumns) * g.tileWidth : 0;
    const uint32_t oy = g.mosaic ? (p / g.mosaicColumns) * g.tileLength : 0;
    const uint32_t z = g.threeD ? p : 0;
    const bool separate = g.planar == PLANARCONFIG_SEPARATE && g.samples > 1;
    const uint16_t planes = separate ? g.samples : 1;
    // The target's rows are packed as the file's rows are: whole pieces decode into it.
    const bool packed = !separate && (g.samples == 1 || to.sampleStep == int64_t(sampleBytes)) &&
                        (g.width == 1 || to.pixelStep == int64_t(pixelBytes)) &&
                        (g.height == 1 || to.rowStep == int64_t(rowBytes));
    uint32_t pieceWidth = g.width, pieceLength = g.height;
    size_t pieceRow = 0;
    if (g.tiled) {
        pieceWidth = g.tileWidth;
        pieceLength = g.tileLength;
        pieceRow = static_cast<size_t>(TIFFTileRowSize64(t));
    } else {
        uint32_t rows = 0;
        TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rows);
        pieceLength = rows == 0 || rows > g.height ? g.height : rows;
        pieceRow = static_cast<size_t>(TIFFScanlineSize64(t));
    }
    const size_t unpacked = separate ? sampleBytes : pixelBytes;
    if (pieceRow < size_t(pieceWidth) * unpacked) {
        why = "its rows are shorter than their pixels";
        return false;
    }
    for (uint16_t s = 0; s < planes; ++s)
        for (uint32_t y = oy - oy % pieceLength; y < oy + g.height; y += pieceLength)
            for (uint32_t x = ox - ox % pieceWidth; x < ox + g.width; x += pieceWidth) {
                // The part of the piece inside the plane; the piece's rows past the image are never
                // decoded.
                const uint32_t x0 = std::max(x, ox), x1 = std::min(x + pieceWidth, ox + g.width);
                const uint32_t y0 = std::max(y, oy), y1 = std::min(y + pieceLength, oy + g.height);
                const uint32_t piece = g.tiled ? TIFFComputeTile(t, x, y, z, s) : TIFFComputeStrip(t, y, s);
                // A tile reaching past the plane's last row is decoded in part only by the codecs
                // that stop anywhere; others decode it whole into the piece buffer.
                const bool whole =
                    !g.tiled || y + pieceLength <= oy + g.height || PartialDecode(g.compression);
                const bool direct = packed && x == ox && pieceWidth == g.width && y0 == y && whole;
                const size_t bytes = size_t(g.tiled && !direct ? pieceLength : y1 - y) * pieceRow;
                BYTE* into = nullptr;
                if (direct)
                    into = to.data + int64_t(y - oy) * to.rowStep;
                else {
                    if (m_piece.size() < bytes)
                        m_piece.resize(bytes);
                    into = m_piece.data();
                }
                const tmsize_t n = g.tiled ? TIFFReadEncodedTile(t, piece, into, tmsize_t(bytes))
                                           : TIFFReadEncodedStrip(t, piece, into, tmsize_t(bytes));
                if (n != tmsize_t(bytes)) {
                    why = !scope.errors.empty() ? scope.errors
                          : g.tiled             ? "a tile cannot be read"
                                                : "a strip cannot be read";
                    return false;
                }
                if (direct)
                    continue;
                const size_t run = size_t(x1 - x0);
                for (uint32_t yy = y0; yy < y1; ++yy) {
                    const BYTE* src = &m_piece[(yy - y) * pieceRow + (x0 - x) * unpacked];
                    BYTE* dst = to.data + int64_t(yy - oy) * to.rowStep + int64_t(x0 - ox) * to.pixelStep;
                    if (separate)
                        SpreadSamples(dst + s * to.sampleStep, to.pixelStep, src, int64_t(sampleBytes), run,
                                      sampleBytes);
                    else if (packed)
                        std::memcpy(dst, src, run * pixelBytes);
                    else
                        for (uint16_t k = 0; k < g.samples; ++k)
                            SpreadSamples(dst + k * to.sampleStep, to.pixelStep, src + k * sampleBytes,
                                          int64_t(pixelBytes), run, sampleBytes);
                }
            }
    return true;
}

PALETTEENTRY* CTiffReader::ReadColorMap()
{
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    lw::TiffMessageScope scope;
    // The map has 2^BitsPerSample entries: 256 for the 8-bit palettes that pass the check.
    if (m_g.bits != 8 || !TIFFGetField(m_tif.get(), TIFFTAG_COLORMAP, &red, &green, &blue) || !red ||
        !green || !blue)
        return nullptr;
    auto* palette = static_cast<PALETTEENTRY*>(std::calloc(256, sizeof(PALETTEENTRY)));
    if (!palette)
        return nullptr;
    for (int i = 0; i < 256; ++i) {
        palette[i].peRed = static_cast<BYTE>(red[i] >> 8);
        palette[i].peGreen = static_cast<BYTE>(green[i] >> 8);
        palette[i].peBlue = static_cast<BYTE>(blue[i] >> 8);
        palette[i].peFlags = 0;
    }
    return palette;
}

void Box(const char* text)
{
    ::MessageBoxA(nullptr, text, "File Open Error", MB_OK | MB_ICONEXCLAMATION);
}

template <class I> CComPtr<I> Make(REFCLSID clsid, REFIID iid)
{
    CComPtr<I> made;
    ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(&made));
    return made;
}

// RGB files: channels named red, green and blue and shown in these colours.
void SetUpRgb(CLumwiseDoc* doc)
{
    const char* const names[] = {"red", "green", "blue"};
    const COLORREF colours[] = {0x0000FF, 0x00FF00, 0xFF0000};
    lw::SetUpChannelColours(doc, names, colours, "RGB");
}

void Refuse(const char* path, const std::string& why)
{
    // The format's own refusals are shown as they are.
    if (why.rfind("Tiff error:", 0) == 0) {
        ::MessageBoxA(nullptr, why.c_str(), "File Open Error", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    CString text;
    text.Format("The file %s cannot be read as tiff:\n%s.", path, why.c_str());
    ::MessageBoxA(nullptr, text, "File Open Error", MB_OK | MB_ICONEXCLAMATION);
}

// The files of a series list, relative to the list's folder; "\n" or "\r\n" end the lines.
bool ReadSeriesList(const CString& path, std::vector<CString>& files, std::string& why)
{
    struct stat st {
    };
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "the list is no regular file";
        return false;
    }
    std::ifstream in(static_cast<LPCTSTR>(path), std::ios::binary);
    if (!in) {
        why = std::strerror(errno);
        return false;
    }
    CString folder = path;
    folder = folder.Left(folder.ReverseFind('/') + 1);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        files.push_back(line[0] == '/' ? CString(line.c_str()) : folder + line.c_str());
        if (files.size() > 1000000) {
            why = "the list is too long";
            return false;
        }
    }
    if (files.empty()) {
        why = "the list names no file";
        return false;
    }
    return true;
}

} // namespace

void lw::SetTiffPlaneBufferRead(bool on)
{
    g_planeBufferRead.store(on, std::memory_order_relaxed);
}

lw::TiffMessageScope::TiffMessageScope()
    : m_outer(t_scope), m_oldError(reinterpret_cast<void*>(TIFFSetErrorHandler(CollectError))),
      m_oldWarning(reinterpret_cast<void*>(TIFFSetWarningHandler(CollectWarning)))
{
    t_scope = this;
}

lw::TiffMessageScope::~TiffMessageScope()
{
    TIFFSetErrorHandler(reinterpret_cast<TIFFErrorHandler>(m_oldError));
    TIFFSetWarningHandler(reinterpret_cast<TIFFErrorHandler>(m_oldWarning));
    t_scope = m_outer;
}

BOOL CSaveTiffFormat::ReadDocument(CLumwiseDoc* doc, const char* path)
{
    if (!doc || !path)
        return FALSE;
    const CString p(path);
    const bool series = p.GetLength() > 4 && p.Right(4).CompareNoCase(".tsr") == 0;
    CString title;
    title.Format("reading file %s", path);
    // Nothing but the new document is held while the file is read: the screen may repaint.
    CFileProgress progress(title, nullptr, true);
    std::vector<CString> files;
    std::string why;
    if (series) {
        if (!ReadSeriesList(p, files, why)) {
            Refuse(path, why);
            return FALSE;
        }
    } else
        files.push_back(p);

    // Every file is checked before the document changes.
    std::vector<std::unique_ptr<CTiffReader>> readers;
    for (const CString& f : files) {
        auto reader = std::make_unique<CTiffReader>();
        if (!reader->Open(f, why)) {
            Refuse(f, why);
            return FALSE;
        }
        if (!readers.empty() && !SamePlanes(readers.front()->Geometry(), reader->Geometry())) {
            Refuse(f, "its size or pixel type differs from the first file of the series");
            return FALSE;
        }
        readers.push_back(std::move(reader));
        // Series files are read again one at a time below; only the first stays open.
        if (readers.size() > 1)
            readers.back().reset();
    }
    const TiffGeometry g = readers.front()->Geometry();
    // The planes of one file: its 3-D or mosaic planes, or the pages that share the first one's
    // size and type (a series reads the first page of each file).
    PageLayout pages;
    if (!series && !g.threeD && !g.mosaic) {
        bool others = false, cut = false;
        uint32_t count = readers.front()->CountPages(others, cut, why);
        if (!count) {
            Refuse(path, why);
            return FALSE;
        }
        // One directory for all the images it announces: their planes follow the first.
        const long long announced =
            g.description.rfind("ImageJ=", 0) == 0 ? ImageJValue(g.description, "images", 1) : 1;
        if (count == 1 && announced > 1) {
            count = readers.front()->ContiguousPlanes(static_cast<uint64_t>(announced));
            if (count < announced) {
                CString text;
                text.Format("The file %s announces %lld images but holds only %u: only %s read.", path,
                            announced, count, count == 1 ? "that one was" : "those were");
                Box(text);
            }
        }
        pages = LayoutOfPages(g, count);
        if (cut) {
            CString text;
            text.Format("The file %s is cut short: only its first %u plane(s) could be read.", path, count);
            Box(text);
        } else if (others) {
            CString text;
            text.Format("Only the first %u page(s) of %s were read: the pages after them differ in size or "
                        "pixel type.",
                        count, path);
            Box(text);
        }
    }
    const uint64_t perFile = g.threeD || g.mosaic ? g.depth : pages.pages;
    uint64_t zSize = perFile, tSize = 1;
    if (files.size() > 1) {
        if (perFile > 1) {
            tSize = files.size();
        } else {
            // The depth line of the first file gives the stack; the files are its time points.
            zSize = g.depthLine >= 1 ? static_cast<uint64_t>(g.depthLine) : 1;
            if (zSize > files.size() || files.size() % zSize != 0) {
                CString why2;
                why2.Format("its %zu files are no whole number of stacks of %llu planes", files.size(),
                            static_cast<unsigned long long>(zSize));
                Refuse(path, static_cast<LPCTSTR>(why2));
                return FALSE;
            }
            tSize = files.size() / zSize;
        }
    } else {
        zSize = g.threeD || g.mosaic ? g.depth : pages.slices;
        tSize = g.threeD || g.mosaic ? 1 : pages.frames;
    }
    const uint64_t channels = uint64_t(g.samples) * pages.channels;
    if (zSize * tSize > 0x7fffffff || channels > 0x7fffffff) {
        ::MessageBoxA(nullptr, "Tiff error: document resize failed", "File Open Error",
                      MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    int sizes[6] = {static_cast<int>(g.bits),   static_cast<int>(channels), static_cast<int>(g.width),
                    static_cast<int>(g.height), static_cast<int>(zSize),    static_cast<int>(tSize)};
    const int dims = tSize > 1 ? 6 : zSize > 1 ? 5 : 4;
    if (!doc->Resize(g.type, dims, sizes, nullptr, 0, nullptr, 0) || !doc->m_pDataHolder)
        return FALSE;
    // The date is the file's (the list's for a series) unless the description has a date line.
    const CLongTime written(lw::FileDateOf(path));
    doc->m_date = written;

    lw::CBufferHold unlock(doc);
    const size_t sampleBytes = g.bits / 8;
    std::vector<BYTE> plane;
    for (size_t f = 0; f < files.size(); ++f) {
        if (!readers[f]) {
            readers[f] = std::make_unique<CTiffReader>();
            if (!readers[f]->Open(files[f], why)) {
                Refuse(files[f], why);
                return FALSE;
            }
        }
        for (uint32_t k = 0; k < perFile; ++k) {
            progress.SetPercent(static_cast<int>((f * perFile + k) * 100 / (files.size() * perFile)) + 1);
            // Where plane k of file f goes.
            uint32_t c = 0, z = 0, t = 0;
            if (files.size() == 1 && !g.threeD && !g.mosaic)
                pages.Place(k, c, z, t);
            else if (perFile > 1) {
                z = k;
                t = static_cast<uint32_t>(f);
            } else {
                z = static_cast<uint32_t>(f % zSize);
                t = static_cast<uint32_t>(f / zSize);
            }
            const bool page = !g.threeD && !g.mosaic;
            if (page && !readers[f]->SelectPage(k, why)) {
                Refuse(files[f], why);
                return FALSE;
            }
            const bool buffered = g_planeBufferRead.load(std::memory_order_relaxed);
            if (buffered && !readers[f]->ReadPlane(page ? 0 : k, plane, why)) {
                Refuse(files[f], why);
                return FALSE;
            }
            lw::StoreRange range;
            range.first[1] = int64_t(c) * g.samples;
            range.count[1] = g.samples;
            range.first[4] = z;
            range.count[4] = 1;
            range.first[5] = t;
            range.count[5] = 1;
            const size_t rowBytes = sampleBytes * g.samples * g.width;
            if (!buffered) {
                // The plane's block of the store (one block: its channels, rows and columns whole).
                bool read = true;
                const HRESULT hr = lw::WalkStoreBlocks(
                    doc->m_pDataHolder, range, LW_ACCESS_READ | LW_ACCESS_WRITE, 3,
                    [&](const lw::SampleBlock& b) {
                        // Every byte of the block is read into: its pages in one go, not a fault each.
                        // A hole of the file stays the new store's zeros, untouched.
                        if (!readers[f]->PlaneIsHole())
                            lw::PrepareBlockForWriting(b);
                        return read = readers[f]->ReadPlaneInto(
                                   page ? 0 : k, PlaneTarget{b.data, b.step[1], b.step[2], b.step[3]}, why);
                    });
                if (!read) {
                    Refuse(files[f], why);
                    return FALSE;
                }
                if (FAILED(hr)) {
                    Refuse(files[f], "the document's store gave no block");
                    return FALSE;
                }
                continue;
            }
            // A plane of channels by x is one decoded row.
            const HRESULT hr = lw::WalkStorePlanes(
                doc->m_pDataHolder, range, LW_ACCESS_READ | LW_ACCESS_WRITE, 1, 2,
                [&](const lw::SamplePlane& s) {
                    const BYTE* src = &plane[static_cast<size_t>(s.pos[3]) * rowBytes];
                    if (s.sampleStep == int64_t(sampleBytes) && s.rowStep == int64_t(sampleBytes) * s.width) {
                        std::memcpy(s.data, src, rowBytes);
                        return;
                    }
                    for (int64_t x = 0; x < s.height; ++x)
                        for (int64_t ch = 0; ch < s.width; ++ch, src += sampleBytes)
                            std::memcpy(s.data + x * s.rowStep + ch * s.sampleStep, src, sampleBytes);
                });
            if (FAILED(hr)) {
                Refuse(files[f], "the document's store gave no block");
                return FALSE;
            }
        }
        if (f > 0)
            readers[f].reset();
    }
    if (!readers.front()->SelectPage(0, why)) {
        Refuse(path, why);
        return FALSE;
    }
    unlock.Release();
    // The description's own lines (labels, scales, metadata) go back to the document: in the ICS
    // header form from the raw conversion, or as plain lines.
    PALETTEENTRY* palette = nullptr;
    if (g.photometric == PHOTOMETRIC_PALETTE) {
        palette = readers.front()->ReadColorMap();
        if (!palette)
            Box("Tiff error: can't read Color Maps");
    }
    std::string rest = g.description;
    const bool depthLine = rest.rfind("document\tdepth\t", 0) == 0;
    if (depthLine) {
        const size_t eol = rest.find('\n');
        rest = eol == std::string::npos ? std::string() : rest.substr(eol + 1);
    }
    // The raw conversion's ICS header restores the document as an ICS read does, colours and
    // views included; a header that does not describe these pixels is read as plain lines.
    if (depthLine && g.photometric != PHOTOMETRIC_RGB && g.photometric != PHOTOMETRIC_PALETTE &&
        rest.find("ics_version") != std::string::npos &&
        lw::ApplyIcsHeader(doc, lw::ParseIcsHeader(rest), path)) {
        lw::SetDefaultColorSchemes(doc);
        std::free(palette);
        return TRUE;
    }
    // The file's own calibration; the system's lines in the description come after and win.
    Calibrate(doc, CalibrationOf(g, channels));
    if (!rest.empty()) {
        doc->SetInfo(rest.c_str(), "document", written, lw::kInfoScaling);
        doc->SetInfo(rest.c_str(), "", CLongTime(lw::kInfoReadList), 0);
    }
    doc->InitializeMetaDataFromDefault();
    auto library = Make<IColorSchemeLibrary>(CLSID_ColorSchemeLibrary, IID_IColorSchemeLibrary);
    CComPtr<IColorSchemeCollection> defaults;
    if (library && SUCCEEDED(library->GetDefaultColorSchemeCollection(&defaults)) && defaults)
        doc->put_ColorSchemes(defaults);
    // Only the form's own lines count: an ICS header's "view\tview\tcolor..." lines are not its.
    const bool viewSchemes = rest.rfind("view\tcolor\tschemes", 0) == 0 ||
                             rest.find("\nview\tcolor\tschemes") != std::string::npos;
    if (!rest.empty()) {
        doc->SetViewLines(rest.c_str(), "view", 1);
    } else if (palette) {
        // The views keep the file's colours at their initial update.
        CSemLock lock(doc->m_lockViews, CSemLock::eLockShared);
        POSITION pos = doc->GetFirstViewPosition();
        while (pos) {
            if (auto* view = dynamic_cast<lw::IViewColors*>(doc->GetNextView(pos)))
                view->SetColorsExplicitly();
        }
    }
    // The options own the palette from here on and hand it to the first view.
    auto* options = new CTiffOptions(this, doc, palette);
    {
        CLumwiseDoc* root = doc->GetRootDoc();
        lw::CBufferHold hold(root, lw::CBufferHold::kExclusive);
        delete doc->m_pSaveOptions;
        doc->m_pSaveOptions = options;
        doc->m_nSaveFormat = sfList.GetIndex(this);
    }
    if (g.photometric == PHOTOMETRIC_RGB) {
        SetUpRgb(doc);
    } else if (g.photometric == PHOTOMETRIC_PALETTE) {
        lw::SetUpPaletteColours(doc, options->m_pCustomPal);
    } else if (defaults && doc->m_pColorSchemes == defaults.p && !viewSchemes) {
        defaults->put_ViewCount(doc->GetViewCount());
        defaults->put_ChannelCount(doc->m_aSize[1]);
        if (doc->m_aSize[1] == 1)
            defaults->put_ActiveColorSchemeIndex(0, 1);
        lw::SetDisplayRangeFromData(doc);
        lw::SetUpViewColorSchemes(doc, defaults, g.samples > 1);
        doc->put_ColorSchemes(defaults);
    }
    return TRUE;
}
