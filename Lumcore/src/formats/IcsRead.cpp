// CLumwiseDoc::IcsRead: the header (IcsHeader.cpp) fitted to the document's axes, then the data:
// mapped as the store when the file already has the store's layout, else copied into it (channel
// last, one file per channel, swapped or 24-bit samples, data at an offset).

#include "FormatTools.h"
#include "Ics.h"
#include "InfoLine.h"
#include "LumwiseDoc.h"
#include "PixelWalk.h"
#include "ViewColors.h"

#include "BufferHold.h"
#include "Tintset/Tintset.h"
#include "VkPath.h"

#include "com/combstr.h"
#include "com/comptr.h"
#include "com/comvariant.h"
#include "mfc/CWinApp.h"
#include "win32/debug.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <istream>
#include <streambuf>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

void Box(const CString& text)
{
    AfxMessageBox(text, MB_ICONEXCLAMATION);
}

CString Message(const char* format, const CString& path)
{
    CString text;
    text.Format(format, static_cast<LPCTSTR>(path));
    return text;
}

bool Exists(const CString& path)
{
    struct stat st;
    return ::lstat(path, &st) == 0;
}

CString FolderOf(const CString& path)
{
    return path.Left(PathGetBase(path));
}

// The file beside path with the extension ext (lower case): in the case of path's extension first
// ("IMG.ICS" finds "IMG.IDS"), then in the other; the first candidate when neither exists.
CString Sibling(const CString& path, const char* ext)
{
    const CString base = path.Left(PathGetExt(path));
    CString lower = CString(".") + ext;
    CString upper = lower;
    upper.MakeUpper();
    const CString first = lw::IcsHeaderPath(path).Right(4) == ".ICS" ? base + upper : base + lower;
    const CString second = first == base + upper ? base + lower : base + upper;
    return Exists(first) || !Exists(second) ? first : second;
}

// A regular file opened for reading; FIFOs, devices and folders are refused without blocking.
class DataFile
{
  public:
    DataFile() = default;
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;
    DataFile(DataFile&& other) noexcept : m_fd(other.m_fd), m_size(other.m_size), m_path(other.m_path)
    {
        other.m_fd = -1;
    }
    ~DataFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // False when the file does not open or is no regular file (then notRegular is set).
    bool Open(const CString& path, bool* notRegular = nullptr)
    {
        m_path = path;
        m_fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (m_fd < 0)
            return false;
        struct stat st;
        if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(m_fd);
            m_fd = -1;
            if (notRegular)
                *notRegular = true;
            return false;
        }
        m_size = st.st_size;
        return true;
    }
    int64_t Size() const { return m_size; }
    const CString& Path() const { return m_path; }
    // All of the bytes at offset, or false.
    bool ReadAt(void* data, size_t bytes, int64_t offset) const
    {
        auto* p = static_cast<char*>(data);
        while (bytes > 0) {
            const ssize_t n = ::pread(m_fd, p, bytes, static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            p += n;
            bytes -= static_cast<size_t>(n);
            offset += n;
        }
        return true;
    }

  private:
    int m_fd = -1;
    int64_t m_size = 0;
    CString m_path;
};

// The header parser reads a stream; this one reads a DataFile from its start.
class DataFileStream : public std::streambuf
{
  public:
    explicit DataFileStream(const DataFile& file) : m_file(file) {}

  protected:
    int_type underflow() override
    {
        const size_t n = static_cast<size_t>(std::min<int64_t>(sizeof m_buffer, m_file.Size() - m_position));
        if (n == 0 || !m_file.ReadAt(m_buffer, n, m_position))
            return traits_type::eof();
        m_position += static_cast<int64_t>(n);
        setg(m_buffer, m_buffer, m_buffer + n);
        return traits_type::to_int_type(m_buffer[0]);
    }

  private:
    const DataFile& m_file;
    int64_t m_position = 0;
    char m_buffer[65536];
};

// How a file's samples become the store's.
struct SampleForm {
    int fileBytes = 1;
    int storeBytes = 1;
    bool swap = false;       // the file's bytes are most significant first
    bool signExtend = false; // 24-bit signed samples in 32 bits
    bool Plain() const { return fileBytes == storeBytes && !swap; }
};

// Copies count packed samples of the file into the store, step bytes apart there.
void CopySamples(const BYTE* from, BYTE* to, int64_t count, int64_t step, const SampleForm& form)
{
    const size_t fileBytes = static_cast<size_t>(form.fileBytes);
    if (form.Plain() && step == form.fileBytes) {
        std::memcpy(to, from, static_cast<size_t>(count) * fileBytes);
        return;
    }
    for (int64_t i = 0; i < count; ++i, from += fileBytes, to += step) {
        std::memcpy(to, from, fileBytes);
        if (form.swap)
            std::reverse(to, to + fileBytes);
        if (form.storeBytes > form.fileBytes) {
            const bool negative = form.signExtend && (to[fileBytes - 1] & 0x80);
            std::memset(to + fileBytes, negative ? 0xFF : 0x00,
                        static_cast<size_t>(form.storeBytes) - fileBytes);
        }
    }
}

// The header fitted to the document: the axes in the document's order (the channel axis at 1).
struct Layout {
    lw::IcsAxis axes[6];
    int nAxes = 0;
    bool channelLast = false; // in the file, the channel axis is the last one
    int type = ptByte;
    int storeBits = 8; // the store's sample width for Resize
    int sigBits = -1;
    SampleForm form;
    int64_t fileBytes = 0; // the data's size in the file
    int sizes[6] = {1, 1, 1, 1, 1, 1};

    int64_t PlaneSamples() const { return int64_t(sizes[2]) * sizes[3]; }
    int64_t Planes() const { return int64_t(sizes[4]) * sizes[5]; }
};

bool IsChannelName(const std::string& name)
{
    return name == "channel" || name == "channels" || name == "ch";
}

CString CannotRead(const CString& headerPath, const CString& why)
{
    CString text;
    text.Format("Can't read %s: %s.", static_cast<LPCTSTR>(headerPath), static_cast<LPCTSTR>(why));
    return text;
}

// Opens a data file; an empty text, or the message of the failure.
CString OpenData(DataFile& file, const CString& path, const CString& headerPath)
{
    bool notRegular = false;
    if (file.Open(path, &notRegular))
        return CString();
    return notRegular ? CannotRead(headerPath, path + " is not a regular file")
                      : Message("error opening file %s", path);
}

// Fits the header to the document's axes; an empty text, or the message of the refusal.
CString Fit(const lw::IcsHeader& h, const CString& headerPath, bool readData, Layout& out)
{
    auto refuse = [&](const std::string& why) { return CannotRead(headerPath, why.c_str()); };
    if (!h.hasSeparators || !h.gotParameters || !h.gotSizes)
        return refuse("the header is incomplete (no layout with parameters and sizes)");
    if (h.tooManyAxes)
        return refuse("the image has more dimensions than a document can hold");
    if (h.compression != "uncompressed")
        return refuse("compressed data (" + h.compression + ") are not supported");
    const int n = h.nAxes;
    for (int a = 0; a < n; ++a) {
        if (h.axes[a].size < 1 || h.axes[a].size > INT32_MAX)
            return refuse("the size of dimension " + std::to_string(a) + " is not valid");
    }
    const int bits = static_cast<int>(h.axes[0].size);
    const std::string bitsText = std::to_string(bits);
    SampleForm& form = out.form;
    form.fileBytes = (bits + 7) / 8;
    switch (h.format) {
    case lw::IcsFormat::Integer:
        if (bits > 32)
            return refuse(bitsText + " bits per sample are not supported");
        // 24-bit samples are read into 32 bits.
        form.storeBytes = form.fileBytes == 3 ? 4 : form.fileBytes;
        form.signExtend = form.fileBytes == 3 && h.isSigned;
        out.type = (form.fileBytes == 1   ? ptByte
                    : form.fileBytes == 2 ? ptWord
                                          : ptDoubleword) +
                   (h.isSigned ? 1 : 0);
        out.storeBits = form.fileBytes == 3 ? 32 : bits;
        break;
    case lw::IcsFormat::Real:
        if (bits != 32 && bits != 64)
            return refuse(bitsText + " bits per sample are not supported");
        form.storeBytes = form.fileBytes;
        out.type = bits == 64 ? ptDouble : ptFloat;
        out.storeBits = bits;
        break;
    case lw::IcsFormat::Complex:
        if (bits != 64 && bits != 128)
            return refuse(bitsText + " bits per complex sample are not supported");
        form.storeBytes = form.fileBytes;
        out.type = ptComplex;
        out.storeBits = bits;
        break;
    }
    if (!h.byteOrder.empty()) {
        bool ascending = static_cast<int>(h.byteOrder.size()) == form.fileBytes;
        bool descending = ascending && h.format != lw::IcsFormat::Complex;
        for (int b = 0; b < static_cast<int>(h.byteOrder.size()); ++b) {
            ascending = ascending && h.byteOrder[static_cast<size_t>(b)] == b + 1;
            descending = descending && h.byteOrder[static_cast<size_t>(b)] == form.fileBytes - b;
        }
        if (!ascending && !descending)
            return refuse("its byte order is not supported");
        form.swap = !ascending && form.fileBytes > 1;
    }
    if (h.sigBits > bits)
        return refuse("its significant bits exceed the sample width");
    out.sigBits = h.sigBits > 0 ? h.sigBits : form.fileBytes == 3 ? 24 : -1;

    // The channel axis goes to position 1 (the order names decide, not the labels).
    out.nAxes = n;
    std::copy(h.axes, h.axes + n, out.axes);
    int channelAxis = -1;
    for (int a = 1; a < n && channelAxis < 0; ++a) {
        if (IsChannelName(h.axes[a].order))
            channelAxis = a;
    }
    if (channelAxis < 0) {
        if (n >= 6)
            return refuse("the image has more dimensions than a document can hold");
        std::move_backward(out.axes + 1, out.axes + n, out.axes + n + 1);
        lw::IcsAxis& ch = out.axes[1];
        ch = lw::IcsAxis();
        ch.size = 1;
        ch.unit = h.chUnit;
        ch.origin = h.chOrigin;
        ch.sampleWidth = h.chSampleWidth;
        ch.scale = 1.0;
        ch.extent = 1.0;
        ++out.nAxes;
    } else {
        std::rotate(out.axes + 1, out.axes + channelAxis, out.axes + channelAxis + 1);
    }
    out.axes[1].order = "ch";
    out.axes[1].label = "ch";
    out.channelLast = channelAxis > 1 && channelAxis == n - 1;
    if (readData && channelAxis > 1 && !out.channelLast)
        return "Can't read this type of data: channel dimension should be first or last";

    int64_t fileBytes = form.fileBytes;
    int64_t storeBytes = form.storeBytes;
    for (int a = 0; a < 6; ++a) {
        lw::IcsAxis& axis = out.axes[a];
        out.sizes[a] = a < out.nAxes ? static_cast<int>(axis.size) : 1;
        if (a > 0 && (__builtin_mul_overflow(fileBytes, int64_t(out.sizes[a]), &fileBytes) ||
                      __builtin_mul_overflow(storeBytes, int64_t(out.sizes[a]), &storeBytes)))
            return refuse("the image is too large");
        if (axis.label.empty())
            axis.label = axis.order.empty() ? std::string(lw::DefaultAxisLabel(a)) : axis.order;
        if (!axis.names.empty() && !axis.positions.empty()) {
            for (size_t j = 0; j < axis.names.size() && j < axis.positions.size(); ++j) {
                if (axis.names[j].empty()) {
                    CString g;
                    g.Format("%g", axis.positions[j]);
                    axis.names[j] = static_cast<LPCTSTR>(g);
                }
            }
        }
    }
    out.sizes[0] = out.storeBits;
    out.fileBytes = fileBytes;
    return CString();
}

// Where the data are: a file at an offset, or one file per channel from a series list.
struct Source {
    DataFile file;
    int64_t offset = 0;
    bool isHeader = false;        // a single-file header: the data follow its end line
    std::vector<DataFile> series; // one per channel
};

// Opens the channels' files of a series list, one name per line, relative to the list's folder.
CString OpenSeries(const CString& listPath, const CString& headerPath, const Layout& layout, Source& source)
{
    DataFile list;
    if (CString failure = OpenData(list, listPath, headerPath); !failure.IsEmpty())
        return failure;
    std::string names(static_cast<size_t>(std::min<int64_t>(list.Size(), int64_t(1) << 20)), '\0');
    if (!list.ReadAt(names.data(), names.size(), 0))
        return Message("error reading from file %s", listPath);
    const int64_t channelBytes = layout.fileBytes / layout.sizes[1];
    size_t at = 0;
    for (int c = 0; c < layout.sizes[1]; ++c) {
        const size_t feed = std::min(names.find('\n', at), names.size());
        std::string name = names.substr(at, feed - at);
        at = std::min(feed + 1, names.size());
        name.erase(name.find_last_not_of('\r') + 1);
        if (name.empty()) {
            CString text;
            text.Format("error reading ids file name for color band %d from file %s", c + 1,
                        static_cast<LPCTSTR>(listPath));
            return text;
        }
        const CString channelPath =
            name[0] == '/' ? CString(name.c_str()) : FolderOf(listPath) + name.c_str();
        source.series.emplace_back();
        if (CString failure = OpenData(source.series.back(), channelPath, headerPath); !failure.IsEmpty())
            return failure;
        if (source.series.back().Size() < channelBytes)
            return Message("error reading from file %s", channelPath);
    }
    return CString();
}

// Finds and opens the data; an empty text, or the message of the failure.
CString OpenSource(const lw::IcsHeader& h, const CString& headerPath, const Layout& layout, Source& source,
                   CString& dataPath)
{
    if (!h.sourceFile.empty()) {
        // Version 2: the data's own file, relative to the header's folder, and where they begin.
        const CString name = h.sourceFile.c_str();
        dataPath = name[0] == '/' ? name : FolderOf(headerPath) + name;
        source.offset = h.sourceOffset;
        if (source.offset < 0)
            return CannotRead(headerPath, "its data offset is not valid");
    } else if (h.IsVersion2() && h.ended) {
        // Version 2 in one file: the data follow the header's end line.
        dataPath = headerPath;
        source.offset = static_cast<int64_t>(h.dataOffset);
        source.isHeader = true;
    } else {
        dataPath = Sibling(headerPath, "ids");
    }
    if (!source.isHeader && h.sourceFile.empty() && !Exists(dataPath)) {
        const CString listPath = Sibling(headerPath, "isr");
        if (!Exists(listPath)) {
            CString text;
            text.Format("error opening file %s or %s", static_cast<LPCTSTR>(dataPath),
                        static_cast<LPCTSTR>(listPath));
            return text;
        }
        return OpenSeries(listPath, headerPath, layout, source);
    }
    if (CString failure = OpenData(source.file, dataPath, headerPath); !failure.IsEmpty())
        return failure;
    int64_t end = 0;
    if (__builtin_add_overflow(source.offset, layout.fileBytes, &end) || source.file.Size() < end)
        return Message("error reading from file %s", dataPath);
    return CString();
}

// Reads a file front to back from an offset, in reads of at least kRead bytes.
class FileCursor
{
  public:
    FileCursor(const DataFile& file, int64_t offset) : m_file(file), m_offset(offset) {}

    // n bytes straight into data.
    bool ReadInto(BYTE* data, size_t n)
    {
        const size_t buffered = std::min(n, m_end - m_begin);
        if (buffered > 0)
            std::memcpy(data, m_buffer.data() + m_begin, buffered);
        m_begin += buffered;
        if (!m_file.ReadAt(data + buffered, n - buffered, m_offset))
            return false;
        m_offset += static_cast<int64_t>(n - buffered);
        return true;
    }
    // The next n bytes, or null when the file ends before.
    const BYTE* Next(size_t n)
    {
        if (m_end - m_begin < n) {
            if (m_end > m_begin)
                std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
            m_end -= m_begin;
            m_begin = 0;
            m_buffer.resize(std::max(m_buffer.size(), std::max(n, kRead)));
            const size_t want = static_cast<size_t>(
                std::min<int64_t>(static_cast<int64_t>(m_buffer.size() - m_end), m_file.Size() - m_offset));
            if (want < n - m_end || !m_file.ReadAt(m_buffer.data() + m_end, want, m_offset))
                return nullptr;
            m_offset += static_cast<int64_t>(want);
            m_end += want;
        }
        const BYTE* p = m_buffer.data() + m_begin;
        m_begin += n;
        return p;
    }

  private:
    static constexpr size_t kRead = size_t(4) << 20;
    const DataFile& m_file;
    int64_t m_offset;
    std::vector<BYTE> m_buffer;
    size_t m_begin = 0;
    size_t m_end = 0;
};

// The store's range of the data: every channel, or one.
lw::StoreRange RangeOf(const Layout& layout, int channel)
{
    lw::StoreRange range;
    for (int a = 1; a < 6; ++a)
        range.count[a] = layout.sizes[a];
    if (channel >= 0) {
        range.first[1] = channel;
        range.count[1] = 1;
    }
    return range;
}

// Channels interleaved per pixel, as the store keeps them: the file's samples in the store's
// order, contiguous runs read at once.
HRESULT ReadInterleaved(IDataHolder* store, const Layout& layout, FileCursor& file)
{
    const SampleForm& form = layout.form;
    return lw::WalkStoreRuns(store, RangeOf(layout, -1), LW_ACCESS_READ | LW_ACCESS_WRITE,
                             [&](BYTE* run, int64_t n) {
                                 if (form.Plain())
                                     return file.ReadInto(run, static_cast<size_t>(n));
                                 const int64_t samples = n / form.storeBytes;
                                 const BYTE* from = file.Next(static_cast<size_t>(samples * form.fileBytes));
                                 if (from)
                                     CopySamples(from, run, samples, form.storeBytes, form);
                                 return from != nullptr;
                             });
}

// One channel whose samples follow each other, x fastest.
HRESULT ReadChannel(IDataHolder* store, const Layout& layout, int channel, FileCursor& file)
{
    const SampleForm& form = layout.form;
    return lw::WalkStoreLines(store, RangeOf(layout, channel), LW_ACCESS_READ | LW_ACCESS_WRITE, 2,
                              [&](const lw::SampleLine& line) {
                                  const BYTE* from =
                                      file.Next(static_cast<size_t>(line.count * form.fileBytes));
                                  if (from)
                                      CopySamples(from, line.data, line.count, line.step, form);
                                  return from != nullptr;
                              });
}

// Reads the data into a new store: the data file itself as the store when it has the store's
// layout, else a copy. False after a message.
bool ReadData(CLumwiseDoc& doc, const lw::IcsHeader& h, Layout& layout, const CString& headerPath,
              char** labels)
{
    int* sizes = layout.sizes;
    Source source;
    CString dataPath;
    if (CString failure = OpenSource(h, headerPath, layout, source, dataPath); !failure.IsEmpty()) {
        Box(failure);
        return false;
    }
    const bool series = !source.series.empty();
    if (!series && !source.isHeader && source.offset == 0 && !layout.channelLast && layout.form.Plain()) {
        // The file already has the store's layout: it becomes the store, read-only.
        CString keep = doc.m_strDataFile;
        doc.m_strDataFile = dataPath;
        if (!doc.Resize(layout.type, layout.nAxes, sizes, labels, 0, nullptr, -3)) {
            doc.m_strDataFile = keep;
            return false;
        }
        doc.m_strDataFile.Empty();
    } else {
        if (!doc.Resize(layout.type, layout.nAxes, sizes, labels, 0, nullptr, 0))
            return false;
        const lw::CBufferHold hold(&doc);
        doc.BeginWaitCursor();
        struct Cursor {
            CCmdTarget* t;
            ~Cursor() { t->EndWaitCursor(); }
        } cursor{&doc};
        // A file that ends early stops the walk (E_ABORT); other failures are the store's.
        const int64_t channelBytes = layout.fileBytes / sizes[1];
        HRESULT hr = S_OK;
        CString failed = dataPath;
        for (int c = 0; c < (series || layout.channelLast ? sizes[1] : 0) && SUCCEEDED(hr); ++c) {
            const DataFile& file = series ? source.series[static_cast<size_t>(c)] : source.file;
            FileCursor cursor(file, series ? 0 : source.offset + c * channelBytes);
            failed = file.Path();
            hr = ReadChannel(doc.m_pDataHolder, layout, c, cursor);
        }
        if (!series && !layout.channelLast) {
            FileCursor cursor(source.file, source.offset);
            hr = ReadInterleaved(doc.m_pDataHolder, layout, cursor);
        }
        if (FAILED(hr)) {
            Box(hr == E_ABORT
                    ? Message("error reading from file %s", failed)
                    : Message("error handling file %s: the document's pixels are not available", failed));
            return false;
        }
    }
    const CString titled = series ? Sibling(headerPath, "ids") : dataPath;
    doc.CDocument::SetTitle(titled.Mid(PathGetBase(titled)));
    return true;
}

// The calibration of every axis, from the header.
void ApplyAxes(CLumwiseDoc& doc, const lw::IcsHeader& h, const Layout& layout)
{
    for (int a = 0; a < 6; ++a) {
        const lw::IcsAxis& axis = layout.axes[a];
        doc.m_dOrigin[a] = axis.origin;
        double extent = axis.extent;
        if (a == 0) {
            // The bits axis's scale is the intensity of one step, not a step between the bits:
            // files of other programs give 1 for raw counts. Ours also carry the range, which
            // holds the same calibration (earlier versions wrote the scale divided by the bits).
            if (extent == 0.0)
                extent = axis.scale != 0.0 ? axis.scale : 1.0;
        } else if (extent == 0.0) {
            extent = h.ours && h.document.empty() ? axis.scale : static_cast<double>(axis.size) * axis.scale;
        }
        if (extent == 0.0 && axis.names.empty() && axis.positions.empty())
            extent = doc.m_aSigSize[a];
        doc.m_dScale[a] = extent;
        doc.m_strUnit[a] = axis.unit.empty() ? lw::DefaultAxisUnit(a) : axis.unit.c_str();
        doc.m_dSampleWidth[a] = axis.sampleWidth;
        doc.m_aPosition[a].RemoveAll();
        for (double d : axis.positions)
            doc.m_aPosition[a].Add(d);
        doc.m_aPositionText[a].RemoveAll();
        for (const std::string& s : axis.names)
            doc.m_aPositionText[a].Add(s.c_str());
        doc.m_aSampleWidth[a].RemoveAll();
        for (double d : axis.widths)
            doc.m_aSampleWidth[a].Add(d);
    }
    // Channel positions 1, 2, ... are channel numbers, not a calibration.
    const int channels = doc.m_aSize[1];
    if (doc.m_aPosition[1].GetSize() >= channels) {
        bool numbered = true;
        for (int c = 0; c < channels; ++c)
            numbered = numbered && doc.m_aPosition[1][c] == c + 1;
        if (numbered) {
            doc.m_dScale[1] = 0.0;
            doc.m_aPosition[1].RemoveAll();
            doc.m_aPositionText[1].RemoveAll();
            for (int c = 0; c < channels; ++c) {
                CString name;
                name.Format("%d", c + 1);
                doc.m_aPositionText[1].Add(name);
            }
        }
    }
}

// The final steps, also after a header-only read: significant bits, limits, the system's own
// lines and the spectral channel axis.
void ApplyFinalSteps(CLumwiseDoc& doc, const lw::IcsHeader& h, const Layout& layout, bool readData,
                     const char* path)
{
    const int channels = doc.m_aSize[1];
    if (h.allowedLineModesGiven)
        doc.m_nAllowedLineModes = h.allowedLineModes;
    // The significant bits never change the bytes per sample of the file.
    if (layout.sigBits > 0) {
        doc.m_aSigSize[0] = layout.sigBits;
        if ((layout.sigBits + 7) / 8 == doc.GetSampleBytes())
            doc.m_aSize[0] = layout.sigBits;
    }
    // Without limits in the header the display range follows the data, for every pixel type, as
    // the other formats open theirs: a range of the type would leave most images black.
    if (readData && !(h.limitMinGiven && h.limitMaxGiven)) {
        doc.m_bMaxMinValid = FALSE;
        lw::SetDisplayRangeFromData(&doc);
    } else if (layout.sigBits > 0) {
        GetLimits(&doc, doc.m_dLimitMin, doc.m_dLimitMax);
    }
    if (h.limitMinGiven)
        doc.m_dLimitMin = h.limitMin;
    if (h.limitMaxGiven)
        doc.m_dLimitMax = h.limitMax;
    if (!(doc.m_dLimitMax > doc.m_dLimitMin))
        doc.m_dLimitMax = doc.m_dLimitMin + doc.m_dTypeStep;

    // The system's own lines: the document's axis lines, then its list lines (metadata and
    // the last used format). The key prefix "document" keeps the keys inside their lines.
    struct stat st;
    const CLongTime written(::stat(path, &st) == 0 ? static_cast<long long>(st.st_mtime) * 10000 : 0LL);
    doc.SetInfo(h.document.c_str(), "document", written, 1);
    doc.SetInfo((h.history + h.sensor + h.document).c_str(), "", CLongTime(lw::kInfoReadList), 0);

    if (channels == 32 && doc.m_strUnit[1] != "nm") {
        doc.m_strUnit[1] = "nm";
        if (doc.m_pMetaData) {
            doc.m_pMetaData->put_UnitByID(4, 1, CComBSTR("nm"));
            doc.m_pMetaData->put_UnitByID(5, 1, CComBSTR("nm"));
        }
    }
    doc.InitializeMetaDataFromDefault();
    if (doc.m_strUnit[1] == "nm" && doc.m_dSampleWidth[1] <= 0.0 &&
        doc.m_aSampleWidth[1].GetSize() < channels) {
        double resolution = 1.0;
        CString given;
        doc.m_infoList.GetText(given, "history\tspectral\tresolution", "");
        // "nan" and "inf" are no resolution.
        if (!given.IsEmpty() && std::isfinite(std::atof(given)))
            resolution = std::atof(given);
        else if (doc.m_aPosition[1].GetSize() >= 2)
            resolution = doc.m_aPosition[1][1] - doc.m_aPosition[1][0];
        doc.m_dSampleWidth[1] = resolution;
        if (doc.m_pMetaData)
            doc.m_pMetaData->put_ValueByID(5, 1, 0, CComVariant(resolution));
    }
    doc.SetViewLines(h.view.c_str(), "view\tview", 1);
}

} // namespace

int CLumwiseDoc::IcsRead(const char* path, int readData)
{
    if (!path)
        return 0;
    const CString headerPath = Sibling(path, "ics");
    DataFile headerFile;
    if (!headerFile.Open(headerPath)) {
        ::MessageBoxA(nullptr, Message("Error opening ics file %s", headerPath), "File Open Error",
                      MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    try {
        lw::IcsHeader h;
        {
            DataFileStream buffer(headerFile);
            std::istream in(&buffer);
            std::string why;
            if (!lw::ReadIcsHeader(in, h, &why)) {
                Box(CannotRead(headerPath, why.c_str()));
                return 0;
            }
        }
        Layout layout;
        if (CString refusal = Fit(h, headerPath, readData != 0, layout); !refusal.IsEmpty()) {
            Box(refusal);
            return 0;
        }
        std::string names[6];
        char* labels[6];
        for (int a = 0; a < 6; ++a) {
            names[a] = a < layout.nAxes ? layout.axes[a].label : std::string();
            labels[a] = names[a].data();
        }
        if (!readData) {
            if (!Resize(layout.type, layout.nAxes, layout.sizes, labels, 0, nullptr, 0))
                return 0;
        } else if (!ReadData(*this, h, layout, headerPath, labels)) {
            return 0;
        }
        ApplyAxes(*this, h, layout);
        ApplyFinalSteps(*this, h, layout, readData != 0, path);
        return 1;
    } catch (CFileException* e) {
        char message[512] = "";
        e->GetErrorMessage(message, sizeof message);
        e->Delete();
        CString text;
        text.Format("error handling file %s: %s", path, message);
        Box(text);
        return 0;
    }
    LUMDOC_CATCH_BOX("ics")
    return 0;
}

bool lw::ApplyIcsHeader(CLumwiseDoc* doc, const IcsHeader& h, const char* path)
{
    if (!doc || !path)
        return false;
    Layout layout;
    if (!Fit(h, path, false, layout).IsEmpty() || layout.type != doc->m_nDataType)
        return false;
    for (int a = 1; a < 6; ++a) {
        if (layout.sizes[a] != doc->m_aSize[a])
            return false;
    }
    for (int a = 0; a < 6; ++a) {
        CString label = a < layout.nAxes ? CString(layout.axes[a].label.c_str()) : CString();
        if (label.Left(7) == "channel")
            label = "ch";
        doc->m_strLabel[a] = label.IsEmpty() ? CString(lw::DefaultAxisLabel(a)) : label;
    }
    ApplyAxes(*doc, h, layout);
    ApplyFinalSteps(*doc, h, layout, true, path);
    return true;
}

// --- Default colour schemes ---

void lw::SetUpViewColorSchemes(CLumwiseDoc* doc, IColorSchemeCollection* schemes, bool multiSample)
{
    if (!doc || !schemes)
        return;
    CComPtr<IMultiChannelColorMapLibrary> channelMaps;
    ::CoCreateInstance(CLSID_MultiChannelColorMapLibrary, nullptr, CLSCTX_INPROC_SERVER,
                       IID_IMultiChannelColorMapLibrary, reinterpret_cast<void**>(&channelMaps));
    CComPtr<ISingleChannelColorMapLibrary> luts;
    ::CoCreateInstance(CLSID_SingleChannelColorMapLibrary, nullptr, CLSCTX_INPROC_SERVER,
                       IID_ISingleChannelColorMapLibrary, reinterpret_cast<void**>(&luts));
    LONG channels = 0;
    schemes->get_ChannelCount(&channels);
    CSemLock lock(doc->m_lockViews, CSemLock::eLockShared);
    POSITION pos = doc->GetFirstViewPosition();
    while (pos) {
        auto* view = dynamic_cast<lw::IViewColors*>(doc->GetNextView(pos));
        if (!view || !view->ColorsSetExplicitly())
            continue;
        const LONG v = view->ColorSchemeViewIndex();
        schemes->put_ActiveColorSchemeIndex(v, 0);
        if (channelMaps) {
            for (LONG c = 0; c < channels; ++c) {
                CComPtr<IViewColorScheme> part;
                if (SUCCEEDED(schemes->GetViewColorScheme(v, c, &part)) && part)
                    part->put_Visible(FALSE);
            }
            // The view keeps its channels blue, green, red.
            const CDocMap& map = view->ChannelMap();
            const char* const names[] = {"red", "green", "blue"};
            for (int slot = 0; slot < 3 && map.m_aRgbChannel.GetSize() >= 3; ++slot) {
                const LONG channel = map.m_aRgbChannel[2 - slot];
                if (channel == -1)
                    continue;
                LONG index = -1;
                CComPtr<IMultiChannelColorMap> colour;
                CComPtr<IViewColorScheme> part;
                if (channelMaps->FindItemByName(CComBSTR(names[slot]), &index) != S_OK ||
                    FAILED(channelMaps->get_Item(index, &colour)) || !colour ||
                    FAILED(schemes->GetViewColorScheme(v, channel, &part)) || !part)
                    continue;
                part->put_Map(colour);
                part->put_Visible(TRUE);
            }
        }
        schemes->put_ActiveColorSchemeIndex(v, 1);
        if (luts) {
            CComPtr<ISingleChannelColorMap> lut;
            CComPtr<IViewColorScheme> part;
            if (SUCCEEDED(luts->get_Item(view->ColorMode() == 1 ? 1 : 0, &lut)) && lut &&
                SUCCEEDED(schemes->GetViewColorScheme(v, -1, &part)) && part) {
                part->put_Map(lut);
                part->put_Channel(view->ChannelMap().m_nChannel);
            }
        }
        schemes->put_ActiveColorSchemeIndex(v, view->ColorDepth() == 24 && multiSample ? 0 : 1);
    }
}

void lw::SetDefaultColorSchemes(CLumwiseDoc* doc)
{
    if (!doc || doc->m_pColorSchemes)
        return;
    CComPtr<IColorSchemeLibrary> library;
    CComPtr<IColorSchemeCollection> schemes;
    if (FAILED(::CoCreateInstance(CLSID_ColorSchemeLibrary, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IColorSchemeLibrary, reinterpret_cast<void**>(&library))) ||
        !library || FAILED(library->GetDefaultColorSchemeCollection(&schemes)) || !schemes)
        return;
    // Channels with wavelengths are shown in their colours too.
    if (doc->m_strUnit[1] == "nm")
        SetTrueColorMaps(doc, schemes);
    schemes->put_ViewCount(doc->GetViewCount());
    schemes->put_ChannelCount(doc->m_aSize[1]);
    if (doc->m_aSize[1] == 1)
        schemes->put_ActiveColorSchemeIndex(0, 1);
    SetUpViewColorSchemes(doc, schemes, true);
    doc->put_ColorSchemes(schemes);
}
