// The TIFF options and writer: the six conversions, 3-D tiles, mosaics and series.

#include "FileFormats.h"
#include "TiffFormat.h"

#include "BufferHold.h"
#include "FormatTools.h"
#include "ViewRender.h"

#include "ViewPicture.h"

#include "Ics.h"
#include "InfoLine.h"
#include "LumwiseDoc.h"
#include "PixelTypes.h"
#include "PixelWalk.h"
#include "ViewColors.h"
#include "VkPath.h"

#include "Tintset/Tintset.h"
#include "com/comptr.h"
#include "mfc/winuser.h"
#include "win32/appprofile.h"
#include "win32/safesave.h"
#include "win32/thread.h"

#include <tiffio.h>

#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <memory>
#include <vector>

namespace
{

constexpr const char* kSection = "Tiff";

// Reads one integer from the "Tiff" section of the application profile; def is handed on as the
// value for a key that is not set.
int ProfileInt(const char* key, int def)
{
    return static_cast<int>(lw::TheAppProfile().GetProfileInt(kSection, key, def));
}

// libtiff's file procedures over a safe save's temporary; closing leaves it to the safe save,
// which commits or discards the file.
struct FdFile {
    // Not owned: CTiffFile holds the safe save and keeps it alive until the libtiff handle is
    // closed.
    lw::CSafeSave* save;
    int fd;
    // The file position libtiff believes in. It is kept here because reads and writes both name
    // their offset explicitly and do not rely on the descriptor's own position.
    toff_t pos = 0;
};

// Reads at pos and moves it by the bytes really read, so a short read leaves pos just behind the
// last byte delivered. End of file gives 0 and an error -1, both without moving.
tmsize_t FdRead(thandle_t h, void* buf, tmsize_t n)
{
    auto* f = static_cast<FdFile*>(h);
    const ssize_t r = ::pread(f->fd, buf, static_cast<size_t>(n), static_cast<off_t>(f->pos));
    if (r > 0)
        f->pos += static_cast<toff_t>(r);
    return r;
}

// Writes through the safe save instead of the descriptor, so that the save can record the system's
// error, which CTiffFile::Failure later reports. A write counts as all or nothing: on failure pos
// stays where it was.
tmsize_t FdWrite(thandle_t h, void* buf, tmsize_t n)
{
    auto* f = static_cast<FdFile*>(h);
    if (f->save->WriteAt(f->pos, buf, static_cast<size_t>(n)) != ERROR_SUCCESS)
        return -1;
    f->pos += static_cast<toff_t>(n);
    return n;
}

// Moves pos without touching the descriptor. A failed seek returns -1 and leaves pos unchanged.
toff_t FdSeek(thandle_t h, toff_t off, int whence)
{
    auto* f = static_cast<FdFile*>(h);
    switch (whence) {
    case SEEK_SET:
        f->pos = off;
        break;
    case SEEK_CUR:
        // toff_t is unsigned, so a negative offset arrives as a huge number and the addition wraps
        // round to the right position.
        f->pos += off;
        break;
    case SEEK_END: {
        struct stat st {
        };
        if (::fstat(f->fd, &st) != 0)
            return static_cast<toff_t>(-1);
        // The end is asked of the file at each call, as the size grows while libtiff writes.
        f->pos = static_cast<toff_t>(st.st_size) + off;
        break;
    }
    default:
        return static_cast<toff_t>(-1);
    }
    return f->pos;
}

// Does nothing on purpose: CTiffFile::Finish still needs the open descriptor for the safe save's
// Prepare after TIFFClose has run.
int FdClose(thandle_t)
{
    return 0;
}

toff_t FdSize(thandle_t h)
{
    struct stat st {
    };
    return ::fstat(static_cast<FdFile*>(h)->fd, &st) == 0 ? static_cast<toff_t>(st.st_size) : 0;
}

// 0 tells libtiff that the file cannot be mapped, so it reads through FdRead instead.
int FdMap(thandle_t, void**, toff_t*)
{
    return 0;
}

void FdUnmap(thandle_t, void*, toff_t)
{
}

struct TiffCloser {
    // TIFFClose flushes a file open for writing, so it can still call FdWrite: the FdFile and its
    // safe save must exist at this moment.
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

void ShowError(const CString& text)
{
    ::MessageBoxA(nullptr, text, "TIFF", MB_OK | MB_ICONEXCLAMATION);
}

// The channel reduction of one-channel descriptions: lists of per-channel values keep the channel.
void ReduceChannelInfo(CString& text, int grayChannel)
{
    static const char* const kLists[] = {
        "document\tposition\tch\t",     "document\tposition\tchannels\t", "sensor\ts_params\tPinholeRadius\t",
        "sensor\ts_params\tLambdaEx\t", "sensor\ts_params\tLambdaEm\t",   "sensor\ts_params\tExPhotonCnt\t"};
    const std::string in(static_cast<LPCTSTR>(text));
    std::string out;
    size_t start = 0;
    while (start < in.size()) {
        // Works line by line. A last piece without a line break is copied as it stands, with no
        // reduction, and empty lines are dropped.
        const size_t end = in.find('\n', start);
        if (end == std::string::npos) {
            out += in.substr(start);
            break;
        }
        std::string line = in.substr(start, end - start);
        start = end + 1;
        if (line.empty())
            continue;
        static const std::string channels = "sensor\ts_params\tChannels\t";
        if (line.compare(0, channels.size(), channels) == 0) {
            // The description now speaks of one channel, so the channel count must agree with it.
            line = channels + "1";
        } else {
            for (const char* prefix : kLists) {
                const size_t n = std::strlen(prefix);
                if (line.compare(0, n, prefix) != 0)
                    continue;
                // p walks to the start of value number grayChannel, counted from 1. For "LambdaEx"
                // with the values 488, 561 and 633 and grayChannel 2, one tab is skipped and p
                // stands on 561.
                size_t p = n;
                for (int k = 0; k < grayChannel - 1 && p != std::string::npos; ++k) {
                    p = line.find('\t', p);
                    if (p != std::string::npos)
                        ++p;
                }
                // Stays in the line when the list has fewer values than grayChannel or when
                // grayChannel is below 1.
                std::string value = "?";
                if (p != std::string::npos && grayChannel >= 1)
                    value = line.substr(p, line.find('\t', p) == std::string::npos ? std::string::npos
                                                                                   : line.find('\t', p) - p);
                line = std::string(prefix) + value;
                // A line can begin with one of these prefixes at most, so the search ends here.
                break;
            }
        }
        out += line + "\n";
    }
    text = out.c_str();
}

// The current local time as TIFF's DateTime ("%Y:%m:%d %H:%M:%S").
std::string TiffDateTime()
{
    // The text has 19 characters and its terminating zero, which is the fixed length TIFF gives
    // this field.
    char date[32];
    const time_t now = std::time(nullptr);
    struct tm local {
    };
    localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%Y:%m:%d %H:%M:%S", &local);
    return date;
}

// XResolution, YResolution and ResolutionUnit, which the baseline requires: pixels per centimetre
// when the x and y steps are lengths, else the unit-less 1.
void SetResolution(TIFF* tif, const CLumwiseDoc* doc)
{
    double perCm[2] = {0.0, 0.0};
    for (int i = 0; i < 2 && doc; ++i) {
        // Axis 2 is x and axis 3 is y in the document's size, scale and unit arrays.
        const int a = 2 + i;
        const double micrometres = lw::MicrometresPerUnit(static_cast<LPCTSTR>(doc->m_strUnit[a]));
        // m_dScale is the length of the whole axis, so dividing by the pixel count gives the step.
        // 512 pixels over 256 micrometres are a step of 0.5 and 1e4 / 0.5 = 20000 pixels per
        // centimetre. The sign is dropped because an axis may run backwards.
        const double step = doc->m_aSize[a] > 0 ? std::fabs(doc->m_dScale[a]) / doc->m_aSize[a] : 0.0;
        if (micrometres > 0.0 && step > 0.0 && std::isfinite(step))
            perCm[i] = 1e4 / (step * micrometres);
    }
    // Both axes must qualify, since one ResolutionUnit covers the two values. The upper bound
    // keeps them within the 32-bit numerator of a TIFF rational.
    const bool lengths = std::isfinite(perCm[0]) && std::isfinite(perCm[1]) && perCm[0] > 0.0 &&
                         perCm[1] > 0.0 && perCm[0] < 4e9 && perCm[1] < 4e9;
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, lengths ? perCm[0] : 1.0);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, lengths ? perCm[1] : 1.0);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT,
                 static_cast<uint16_t>(lengths ? RESUNIT_CENTIMETER : RESUNIT_NONE));
}

// One file of the write: a safe save of the target with libtiff on top. libtiff's messages are
// kept while it is written: a failure is told once, with the file's name and its cause.
class CTiffFile
{
  public:
    // Opens the safe save first and libtiff on top of it. On an error code the caller asks Failure
    // for the message and drops the object.
    DWORD Open(const CString& path, int byteOrder)
    {
        m_path = path;
        if (DWORD code = m_save->Open(path); code != ERROR_SUCCESS)
            return code;
        m_fd.save = m_save.get();
        m_fd.fd = m_save->Fd();
        // In libtiff's mode string "b" asks for big-endian and "l" for little-endian files,
        // whatever the machine's own order is.
        const char* mode = byteOrder == CTiffOptions::kMotorola ? "wb" : "wl";
        m_tif.reset(
            TIFFClientOpen(path, mode, &m_fd, FdRead, FdWrite, FdSeek, FdClose, FdSize, FdMap, FdUnmap));
        return m_tif ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
    }
    TIFF* Tif() const { return m_tif.get(); }
    // Finishes the directory and flushes the file, which goes to prepared for the commit of the
    // whole save.
    DWORD Finish(std::vector<std::unique_ptr<lw::CSafeSave>>& prepared)
    {
        // The handle leaves the smart pointer here so that it is not closed a second time. Tif()
        // is null afterwards, so Finish may run once, and only after a successful Open.
        TIFF* t = m_tif.release();
        // TIFFClose returns nothing, so the flush is done separately to learn whether the last
        // data and the directory were written.
        const bool flushed = TIFFFlush(t) == 1;
        TIFFClose(t);
        // Recorded in the safe save before Prepare, so that a file with an incomplete directory is
        // known there as failed.
        if (!flushed)
            m_save->Fail(ERROR_WRITE_FAULT);
        if (DWORD code = m_save->Prepare(); code != ERROR_SUCCESS)
            return code;
        // From here on m_save is null and the caller's list owns the save; Failure therefore tests
        // the pointer before it uses it.
        prepared.push_back(std::move(m_save));
        return ERROR_SUCCESS;
    }
    // The one message of a failed write: the system's cause, else libtiff's.
    CString Failure(DWORD code) const
    {
        // The error recorded by the save is the first cause; the code passed in is often just the
        // general write fault that followed from it.
        if (m_save && m_save->Error() != ERROR_SUCCESS)
            code = m_save->Error();
        if (code == ERROR_WRITE_FAULT && !m_messages.errors.empty())
            return lw::IcsWriteFailureText(m_path, CString(m_messages.errors.c_str()));
        return lw::IcsWriteFailureText(m_path, code);
    }

  private:
    CString m_path;
    lw::TiffMessageScope m_messages;
    // The order of these members matters: they are destroyed from the last to the first, so m_tif
    // closes while m_fd and m_save, which its final writes go through, still exist.
    std::unique_ptr<lw::CSafeSave> m_save = std::make_unique<lw::CSafeSave>();
    FdFile m_fd{nullptr, -1};
    TiffPtr m_tif;
};

// The writer of one save.
class CTiffWriter
{
  public:
    CTiffWriter(CTiffOptions& o, CLumwiseDoc* doc) : m_o(o), m_doc(doc) {}
    // Runs the whole save: the checks, then Prepare, Describe, WriteFile for each file and
    // CommitAll. The later steps read members the earlier ones set, so their order is fixed.
    BOOL Write(const char* path);

  private:
    // Derives sizes, sample layout and value scaling from the options and the document. False ends
    // the save.
    bool Prepare();
    // Writes planes firstPlane to firstPlane + planes - 1 of time point t into one file, which
    // joins m_prepared on success but does not yet replace its target.
    bool WriteFile(const CString& path, int firstPlane, int planes, int t);
    // Every file of the save replaces its target, or none does.
    bool CommitAll(const CString& name);
    // The files written so far, flushed, for one commit at the end.
    std::vector<std::unique_ptr<lw::CSafeSave>> m_prepared;
    // Writes plane z of time point t: as the rows of a one-plane file, or (tiled) as the tile at
    // (x, y, tileZ) through the tile buffer. False when a row or tile could not be written or the
    // store gave no plane (stored false).
    bool WritePlane(TIFF* tif, int z, int t, std::vector<BYTE>& tile, bool tiled, uint32_t x, uint32_t y,
                    uint32_t tileZ, bool& stored);
    void Describe(CString& text);
    void ColorMap(std::vector<uint16_t>& map) const;

    CTiffOptions& m_o;
    CLumwiseDoc* m_doc;
    int m_w = 0, m_h = 0, m_tw = 0, m_th = 0, m_channels = 1, m_bits = 8, m_samples = 1, m_sampleFormat = 1,
        m_photometric = 1;
    int m_src[3] = {0, 0, 0}; // source channel per output sample; -1 none
    // A converted sample is (value - m_lo) * m_scale, clamped to the output's range. The raw
    // conversion does not use them.
    double m_lo = 0, m_scale = 1;
    // The document's data range, read before the buffer lock is taken.
    double m_dataMax = 0, m_dataMin = 0;
    // Bytes of one output row of m_w pixels, without the padding of a tile.
    int64_t m_rowBytes = 0;
    CString m_description;
    CString m_path;
};

bool CTiffWriter::Prepare()
{
    CLumwiseDoc* d = m_doc;
    m_channels = d->m_aSize[1];
    m_w = d->m_aSize[2];
    m_h = d->m_aSize[3];
    // Tiles are multiples of 16 pixels: a stack's planes are padded to them, never cropped.
    m_tw = (m_w + 15) / 16 * 16;
    // Rounds up to the next multiple: 500 becomes 515 / 16 * 16 = 512, and 512 stays 512.
    m_th = (m_h + 15) / 16 * 16;
    const int c = m_o.m_nConversion;
    const int type = d->m_nDataType;
    // Raw keeps the samples as they are, with the document's channels as the samples of a pixel.
    // Sources and scaling are not needed, so it returns before they are set.
    if (c == CTiffOptions::kRaw) {
        m_samples = m_channels;
        m_bits = 8 * d->GetSampleBytes();
        m_sampleFormat = TiffSampleFormat(type);
        m_photometric = PHOTOMETRIC_MINISBLACK;
        // Counted in bits and rounded up to whole bytes, in 64 bits: 3 channels of 16 bits at 100
        // pixels are 4800 bits, or 600 bytes.
        m_rowBytes = (int64_t(m_bits) * m_samples * m_w + 7) / 8;
        return true;
    }
    // The conversions below do arithmetic on the samples, so the type must lie between ptByte and
    // ptDouble. The test relies on the order of these constants.
    if (type < ptByte || type > ptDouble) {
        ShowError("Only the raw format can save data of this type as tiff.");
        return false;
    }
    // Turns a channel number the document does not have into -1. RGB writes such a sample as 0;
    // the one-sample conversions below take channel 0 instead.
    auto channel = [&](int ch) { return ch >= 0 && ch < m_channels ? ch : -1; };
    switch (c) {
    case CTiffOptions::kRgb:
        m_samples = 3;
        m_bits = 8;
        m_photometric = PHOTOMETRIC_RGB;
        // A one-channel document gives the same value to red, green and blue, which makes a grey
        // picture whatever channels are chosen.
        if (m_channels == 1)
            m_src[0] = m_src[1] = m_src[2] = 0;
        else {
            m_src[0] = channel(m_o.m_nRedChannel);
            m_src[1] = channel(m_o.m_nGreenChannel);
            m_src[2] = channel(m_o.m_nBlueChannel);
        }
        break;
    case CTiffOptions::kLut:
        m_samples = 1;
        m_bits = 8;
        m_photometric = PHOTOMETRIC_PALETTE;
        m_src[0] = channel(m_o.m_nRedChannel) < 0 ? 0 : m_o.m_nRedChannel;
        break;
    case CTiffOptions::kGray8:
    case CTiffOptions::kGray16:
        m_samples = 1;
        m_bits = c == CTiffOptions::kGray8 ? 8 : 16;
        m_photometric = PHOTOMETRIC_MINISBLACK;
        // m_nGrayChannel counts from 1, unlike the red, green and blue channels, which count from
        // 0. The result must never be -1, because the 16-bit loop in WritePlane does not test for
        // it.
        m_src[0] = channel(m_o.m_nGrayChannel - 1) < 0 ? 0 : m_o.m_nGrayChannel - 1;
        break;
    default:
        // The window bitmap does not come this way: OnSave sends it to WriteWindowSnapshot.
        return false;
    }
    m_sampleFormat = SAMPLEFORMAT_UINT;
    m_rowBytes = int64_t(m_samples) * m_w * (m_bits / 8);

    // The value range mapped onto the output's.
    double lo = 0, hi = 255;
    if (type == ptByte) {
        // Bytes use their full range whatever the data hold, so an 8-bit output repeats them
        // unchanged and a 16-bit one multiplies them by 65535 / 255 = 257.
        lo = 0;
        hi = 255;
    } else {
        double typeLo = 0, typeHi = 0;
        GetLimits(d, typeLo, typeHi);
        const bool unsignedType = type == ptWord || type == ptDoubleword;
        // Full scale maps the limits of the type rather than the data's maximum. It applies to the
        // two unsigned types here and not to the palette conversion.
        if (m_o.m_nDataConversionMode == 1 && c != CTiffOptions::kLut && unsignedType) {
            lo = typeLo;
            hi = typeHi;
        } else {
            // Otherwise the data's maximum becomes the brightest output. Zero stays the dark end
            // unless a signed or floating-point type holds negative values.
            hi = m_dataMax;
            lo = 0;
            if (!unsignedType) {
                const double mn = m_dataMin;
                if (mn < 0)
                    lo = mn;
            }
        }
        // Written as a negation so that a NaN limit is caught as well as an empty range, as in an
        // image of zeros. It keeps the division below away from zero.
        if (!(hi > lo))
            hi = 255;
    }
    m_lo = lo;
    // With 16-bit data up to 4095 and an 8-bit output this is 255 / 4095, so the value 2048 gives
    // 127.5 and is stored as 127.
    m_scale = (m_bits == 8 ? 255.0 : 65535.0) / (hi - lo);
    if (type == ptByte && m_bits == 8)
        m_scale = 1.0;
    return true;
}

// Builds the ImageDescription text. Raw files carry the complete ICS header, the others the
// document's own info lines. It needs m_tw and m_th from Prepare, as well as m_path and the series
// flag that Write sets.
void CTiffWriter::Describe(CString& text)
{
    CLumwiseDoc* d = m_doc;
    // The fallback, which stays when descriptions are switched off in the profile or when the raw
    // header could not be written and read back.
    text = "Image";
    if (ProfileInt("ImageDescription", 1) == 0)
        return;
    CString out;
    const int depth = d->m_nDims > 3 ? d->m_aSize[4] : 1;
    // A mosaic whose tiles are padded says how large its planes are.
    if (depth > 1 && m_o.m_nConversion != CTiffOptions::kRaw && !m_o.m_bSave3DSeparate &&
        (m_tw != m_w || m_th != m_h))
        out.Format("document\tdepth\t%d\t%d\t%d\n", depth, m_w, m_h);
    else
        out.Format("document\tdepth\t%d\n", depth);
    if (m_o.m_nConversion == CTiffOptions::kRaw) {
        // The header writer cuts the name at its last "."; the name is kept to read it back.
        CString folder = CLumwiseDoc::g_szTmpDir;
        if (folder.IsEmpty()) {
            folder = m_path;
            folder = folder.Left(std::max(0, folder.ReverseFind('/')));
        }
        CString tmp;
        // The thread number in the name keeps saves running on different threads from sharing one
        // temporary header.
        tmp.Format("%s/~qzTiffTmp%x.ics", static_cast<LPCTSTR>(folder),
                   static_cast<unsigned>(::GetCurrentThreadId()));
        // A copy, because IcsWrite changes the name in its buffer while tmp is still needed to
        // open and remove the file. The extra 8 characters leave it room.
        CString buffer = tmp;
        const int written =
            d->IcsWrite(buffer.GetBuffer(buffer.GetLength() + 8),
                        static_cast<int>(lw::TheAppProfile().GetProfileInt("Ids", "Binary", 0)),
                        static_cast<int>(lw::TheAppProfile().GetProfileInt("Ids", "Huygens", 0)), 0, 0);
        buffer.ReleaseBuffer();
        FILE* f = written ? std::fopen(tmp, "r") : nullptr;
        if (!f)
            return;
        char piece[128];
        size_t n = 0;
        // Taken in pieces with an explicit length, as fread does not end them with a zero.
        while ((n = std::fread(piece, 1, sizeof piece, f)) > 0)
            out += CString(piece, static_cast<int>(n));
        std::fclose(f);
        std::remove(tmp);
        // The header names the file it was written to, here the temporary one: it names the
        // document's file instead (a series' base name).
        const int line = out.Find("\nfilename\t");
        // The line break at the start of the search text ties the match to the beginning of a
        // line. For "/data/cells.tif" the value becomes "cells"; the rest of the header is kept.
        if (line >= 0) {
            const int from = line + static_cast<int>(std::strlen("\nfilename\t"));
            const int end = out.Find('\n', from);
            const CString name(m_path.Mid(PathGetBase(m_path)));
            out = out.Left(from) + name.Left(PathGetExt(name)) + (end >= 0 ? out.Mid(end) : CString("\n"));
        }
        text = out;
        return;
    }
    d->GetInfo(out, "document", lw::kInfoScaling);
    d->m_infoList.GetAllText(out, "");
    // Grey files hold a single channel, so the per-channel lists are cut down to it. The RGB and
    // palette files get the lines of the view instead.
    if (m_o.m_nConversion == CTiffOptions::kGray8 || m_o.m_nConversion == CTiffOptions::kGray16)
        ReduceChannelInfo(out, m_o.m_nGrayChannel);
    else
        d->GetViewLines(out, "view", 20);
    text = out;
}

// Fills 256 red, then 256 green, then 256 blue entries of 16 bits. WriteFile passes the three
// parts to libtiff as separate pointers.
void CTiffWriter::ColorMap(std::vector<uint16_t>& map) const
{
    // The first view's lookup table at a neutral stretch; a grey ramp without one.
    map.assign(3 * 256, 0);
    // The ramp is written first so that each early return below leaves a complete map.
    for (int i = 0; i < 256; ++i)
        map[i] = map[256 + i] = map[512 + i] = static_cast<uint16_t>(i * 256);
    auto* view = dynamic_cast<lw::IViewColors*>(m_doc->GetFirstView());
    IColorSchemeCollection* schemes = m_doc->m_pColorSchemes;
    CComPtr<IViewColorScheme> part;
    CComPtr<IChannelStretch> stretch;
    if (!view || !schemes || FAILED(schemes->GetViewColorScheme(view->ColorSchemeViewIndex(), -1, &part)) ||
        !part ||
        FAILED(::CoCreateInstance(CLSID_ChannelStretch, nullptr, CLSCTX_INPROC_SERVER, IID_IChannelStretch,
                                  reinterpret_cast<void**>(&stretch))) ||
        !stretch)
        return;
    sAddToBitmapArgs args{};
    // With 0 and 255 as the data range, entry i of the table is the colour of the 8-bit sample i.
    args.dataHigher = 255;
    args.dataLower = 0;
    args.viewIndex = view->ColorSchemeViewIndex();
    args.pStretch = stretch;
    RGBQUAD* lut = nullptr;
    if (FAILED(part->get_Lut(&args, &lut)) || !lut)
        return;
    for (int i = 0; i < 256; ++i) {
        // TIFF colour maps have 16-bit entries, so the 8-bit colours are moved up: 255 becomes
        // 65280.
        map[i] = static_cast<uint16_t>(lut[i].rgbRed * 256);
        map[256 + i] = static_cast<uint16_t>(lut[i].rgbGreen * 256);
        map[512 + i] = static_cast<uint16_t>(lut[i].rgbBlue * 256);
    }
}

bool CTiffWriter::WritePlane(TIFF* tif, int z, int t, std::vector<BYTE>& tile, bool tiled, uint32_t tileX,
                             uint32_t tileY, uint32_t tileZ, bool& stored)
{
    CLumwiseDoc* d = m_doc;
    // Selects one plane: each channel, column and row at a single z and a single t.
    lw::StoreRange range;
    range.count[1] = m_channels;
    range.count[2] = m_w;
    range.count[3] = m_h;
    range.first[4] = z;
    range.count[4] = 1;
    range.first[5] = t;
    range.count[5] = 1;
    // Holds one converted or repacked row. In a tiled file the converted rows are copied on from
    // here into the tile.
    std::vector<BYTE> row(static_cast<size_t>(m_rowBytes));
    const int bytes = d->GetSampleBytes();
    const bool raw = m_o.m_nConversion == CTiffOptions::kRaw;
    bool ok = true;
    // Where row y of the plane goes before it is written: the tile buffer or the row buffer.
    auto rowBuffer = [&](int64_t y) {
        // A tile row is longer than a plane row when the width is padded. With 1000 bytes for 500
        // pixels and tiles of 512, row 1 starts at 1000 * 512 / 500 = 1024.
        return tiled ? &tile[static_cast<size_t>(y * m_rowBytes * m_tw / m_w)] : row.data();
    };
    auto emit = [&](int64_t y, BYTE* from) {
        // For a tiled file there is nothing to write yet: the rows gather in the buffer and go out
        // as one tile at the end.
        return tiled || TIFFWriteScanline(tif, from, static_cast<uint32_t>(y), 0) == 1;
    };
    auto writeTile = [&](BYTE* from) { return TIFFWriteTile(tif, from, tileX, tileY, tileZ, 0) >= 0; };
    // libtiff swaps the byte order and applies the predictor in the buffer it is given: the store's
    // own samples are handed to it only when it does neither.
    const bool untouched =
        !TIFFIsByteSwapped(tif) && !(m_o.m_nCompression == COMPRESSION_LZW && m_o.m_nPredictor != 0);
    HRESULT hr = S_OK;
    // The shortcut needs a plane without padding, because a tile is always written at its full
    // size.
    if (raw && tiled && untouched && m_tw == m_w && m_th == m_h) {
        // The plane is the tile: written from the store's block as it is.
        bool done = false;
        hr = lw::WalkStoreBlocks(d->m_pDataHolder, range, LW_ACCESS_READ, 3, [&](const lw::SampleBlock& b) {
            // The block fits only if its samples lie in the order of the file without gaps. The
            // step of an axis of size 1 is never used, so it is not compared. When a block does
            // not fit, done stays false and the row walk below writes the plane.
            if ((m_channels > 1 && b.step[1] != bytes) ||
                (m_w > 1 && b.step[2] != int64_t(bytes) * m_channels) || (m_h > 1 && b.step[3] != m_rowBytes))
                return true;
            done = true;
            return ok = writeTile(b.data);
        });
        // A failed tile write ends here as a write failure, with stored true, so that WriteFile
        // shows a message. If the store merely gave no usable block, the row walk gets its turn.
        if (!ok || (SUCCEEDED(hr) && done)) {
            stored = true;
            return ok;
        }
    }
    if (raw) {
        // A plane of channels by x is one row of interleaved samples.
        hr =
            lw::WalkStorePlanes(d->m_pDataHolder, range, LW_ACCESS_READ, 1, 2, [&](const lw::SamplePlane& p) {
                const int64_t y = p.pos[3];
                // Packed means that the samples of the row follow each other without gaps, channel
                // by channel within each pixel.
                const bool packed = p.sampleStep == bytes && p.rowStep == int64_t(bytes) * p.width;
                if (packed && !tiled && untouched)
                    return ok = emit(y, p.data);
                // Not handed over directly: the row belongs to a tile, has gaps, or would be
                // altered in place by libtiff, which must not happen to the document's data.
                BYTE* out = rowBuffer(y);
                BYTE* at = out;
                if (packed)
                    std::memcpy(at, p.data, static_cast<size_t>(m_rowBytes));
                else {
                    // Pixels outside and channels inside give the interleaved order that
                    // PLANARCONFIG_CONTIG promises.
                    for (int64_t x = 0; x < p.height; ++x)
                        for (int64_t c = 0; c < p.width; ++c, at += bytes)
                            std::memcpy(at, p.data + x * p.rowStep + c * p.sampleStep,
                                        static_cast<size_t>(bytes));
                }
                return ok = emit(y, out);
            });
    } else {
        // Calls the code once with T as the document's sample type, so the choice of type is not
        // repeated for each pixel.
        lw::DispatchPixelType(d->m_nDataType, [&]<class T>() {
            const double lo = m_lo, scale = m_scale;
            const int samples = m_samples;
            hr = lw::WalkStorePlanes(
                d->m_pDataHolder, range, LW_ACCESS_READ, 1, 2, [&](const lw::SamplePlane& p) {
                    // Fills the row one output sample at a time: for RGB first each red byte, then
                    // each green, then each blue, stepping three bytes per pixel.
                    for (int s = 0; s < samples; ++s) {
                        const int ch = m_src[s];
                        if (m_bits == 8) {
                            BYTE* out = row.data() + s;
                            for (int64_t x = 0; x < p.height; ++x, out += samples) {
                                // A colour without a source channel is written as 0.
                                if (ch < 0) {
                                    *out = 0;
                                    continue;
                                }
                                T v;
                                // Copied byte by byte, since the address need not be aligned for
                                // T.
                                std::memcpy(&v, p.data + x * p.rowStep + ch * p.sampleStep, sizeof v);
                                const double r = (static_cast<double>(v) - lo) * scale;
                                // NaN samples (and limits) are written as 0.
                                *out = static_cast<BYTE>(!(r > 0) ? 0 : r >= 255 ? 255 : r);
                            }
                        } else {
                            // Only the 16-bit grey conversion comes here. It has one sample per
                            // pixel, so x is the index, and its source channel is always a valid
                            // one.
                            auto* out = reinterpret_cast<uint16_t*>(row.data());
                            for (int64_t x = 0; x < p.height; ++x) {
                                T v;
                                std::memcpy(&v, p.data + x * p.rowStep + ch * p.sampleStep, sizeof v);
                                const double r = (static_cast<double>(v) - lo) * scale;
                                out[x] = static_cast<uint16_t>(!(r > 0) ? 0 : r >= 65535 ? 65535 : r);
                            }
                        }
                    }
                    // Copies only the row's own bytes, so the padding on its right is left alone.
                    if (tiled)
                        std::memcpy(rowBuffer(p.pos[3]), row.data(), row.size());
                    return ok = emit(p.pos[3], row.data());
                });
        });
    }
    // False only when the store failed while each write had succeeded. A failed write can end the
    // walk too, and that must still be told to the user.
    stored = !(FAILED(hr) && ok);
    // The tile is written once its rows are complete, and not at all after an error.
    return SUCCEEDED(hr) && ok && (!tiled || writeTile(tile.data()));
}

// Chooses the layout by the number of planes. One plane becomes strips of rows; several raw planes
// become tiles in depth; several converted planes become a square mosaic of tiles in one flat
// picture.
bool CTiffWriter::WriteFile(const CString& path, int firstPlane, int planes, int t)
{
    CTiffFile file;
    if (DWORD code = file.Open(path, m_o.m_nByteOrder); code != ERROR_SUCCESS) {
        ShowError(file.Failure(code));
        return false;
    }
    TIFF* tif = file.Tif();
    const bool raw = m_o.m_nConversion == CTiffOptions::kRaw;
    int n = 1;
    // The smallest square that holds the planes: 10 planes need n = 4, as 3 * 3 = 9 is too few,
    // and 6 cells stay empty.
    while (n * n < planes)
        ++n;
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
    // A mosaic is n padded tiles wide and high: 10 planes of 500 by 500 pixels give 2048 by 2048.
    // Raw files keep the plane's own size, and single planes do too.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(planes > 1 && !raw ? n * m_tw : m_w));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(planes > 1 && !raw ? n * m_th : m_h));
    if (planes > 1) {
        // A raw stack is one picture with depth, and with a tile depth of 1 each tile holds
        // exactly one plane.
        TIFFSetField(tif, TIFFTAG_IMAGEDEPTH, static_cast<uint32_t>(raw ? planes : 1));
        TIFFSetField(tif, TIFFTAG_TILEDEPTH, 1u);
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, static_cast<uint32_t>(m_tw));
        TIFFSetField(tif, TIFFTAG_TILELENGTH, static_cast<uint32_t>(m_th));
    }
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(m_bits));
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, static_cast<uint16_t>(m_sampleFormat));
    TIFFSetField(tif, TIFFTAG_ORIENTATION, static_cast<uint16_t>(ORIENTATION_TOPLEFT));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, static_cast<uint16_t>(m_o.m_nCompression));
    // Must come after the compression: libtiff knows the predictor field only once a codec that
    // uses it has been chosen.
    if (m_o.m_nCompression == COMPRESSION_LZW && m_o.m_nPredictor != 0)
        TIFFSetField(tif, TIFFTAG_PREDICTOR, static_cast<uint16_t>(m_o.m_nPredictor));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, static_cast<uint16_t>(m_photometric));
    TIFFSetField(tif, TIFFTAG_FILLORDER, static_cast<uint16_t>(FILLORDER_MSB2LSB));
    TIFFSetField(tif, TIFFTAG_DOCUMENTNAME, static_cast<LPCTSTR>(path));
    TIFFSetField(tif, TIFFTAG_SOFTWARE, static_cast<LPCTSTR>(LwGetAppTitle()));
    TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, static_cast<LPCTSTR>(m_description));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(m_samples));
    if (m_photometric == PHOTOMETRIC_MINISBLACK && m_samples > 1) {
        // Readers take the channels after the first as extra samples, not as a broken picture.
        std::vector<uint16_t> extra(static_cast<size_t>(m_samples - 1), EXTRASAMPLE_UNSPECIFIED);
        // SamplesPerPixel is set before this, because libtiff refuses more extra samples than the
        // pixel has samples.
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, static_cast<uint16_t>(extra.size()), extra.data());
    }
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, static_cast<uint16_t>(PLANARCONFIG_CONTIG));
    TIFFSetField(tif, TIFFTAG_DATETIME, TiffDateTime().c_str());
    SetResolution(tif, m_doc);
    std::vector<uint16_t> map;
    if (m_o.m_nConversion == CTiffOptions::kLut) {
        // BitsPerSample must already be set, as libtiff takes its number of entries from it: 8
        // bits mean 256 from each pointer.
        ColorMap(map);
        TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + 256, map.data() + 512);
    }
    // Strips of about 8 KB with at least one row: 1000 bytes a row give 8 rows, and 20000 bytes a
    // row give 1. Tiled files have no strips.
    if (planes == 1)
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP,
                     static_cast<uint32_t>(std::max<int64_t>(1, 8192 / m_rowBytes)));

    std::vector<BYTE> tile;
    // One padded tile, counted as bytes per pixel times its area: 2 * 512 * 512 for 16-bit grey at
    // 500 by 500. WritePlane copies only the plane's own part, so the padding relies on this zero
    // fill.
    if (planes > 1)
        tile.assign(static_cast<size_t>(m_rowBytes / m_w * m_tw * m_th), 0);
    // A plane the store does not give is no write failure: the save ends without a message.
    bool stored = true;
    auto written = [&]() {
        for (int p = 0; p < planes; ++p) {
            // The mosaic is filled row by row: with n = 4 and tiles of 512, plane 5 goes to column
            // 1 of row 1, at (512, 512). Raw planes stay at (0, 0) and differ in tileZ.
            const uint32_t x = raw ? 0 : static_cast<uint32_t>((p % n) * m_tw);
            const uint32_t y = raw ? 0 : static_cast<uint32_t>((p / n) * m_th);
            if (!WritePlane(tif, firstPlane + p, t, tile, planes > 1, x, y,
                            raw ? static_cast<uint32_t>(p) : 0, stored))
                return false;
        }
        if (planes > 1 && !raw) {
            // The buffer still holds the last plane, so it is cleared before it fills the cells
            // that have none. For 10 planes these are the cells 10 to 15.
            std::fill(tile.begin(), tile.end(), BYTE(0));
            for (int p = planes; p < n * n; ++p) {
                if (TIFFWriteTile(tif, tile.data(), static_cast<uint32_t>((p % n) * m_tw),
                                  static_cast<uint32_t>((p / n) * m_th), 0, 0) < 0)
                    return false;
            }
        }
        return true;
    };
    // On failure the file is never added to m_prepared, so it cannot be committed with the others.
    if (!written()) {
        if (stored)
            ShowError(file.Failure(ERROR_WRITE_FAULT));
        return false;
    }
    if (DWORD code = file.Finish(m_prepared); code != ERROR_SUCCESS) {
        ShowError(file.Failure(code));
        return false;
    }
    return true;
}

// Commits the prepared files in one call. The plain pointers are borrowed from m_prepared, which
// is therefore cleared only after the commit; name is used for the message alone.
bool CTiffWriter::CommitAll(const CString& name)
{
    std::vector<lw::CSafeSave*> all;
    for (auto& file : m_prepared)
        all.push_back(file.get());
    const DWORD code = lw::CommitTogether(all.data(), all.size());
    m_prepared.clear();
    if (code != ERROR_SUCCESS) {
        ShowError(lw::IcsWriteFailureText(name, code));
        return false;
    }
    return true;
}

BOOL CTiffWriter::Write(const char* path)
{
    CLumwiseDoc* d = m_doc;
    // Axes 4 (z) and 5 (t) count only when the document has that many dimensions.
    const int zSize = d->m_nDims > 3 ? d->m_aSize[4] : 1;
    const int tSize = d->m_nDims > 4 ? d->m_aSize[5] : 1;
    // The option alone does not make a series: there must also be more than one plane or time
    // point.
    const bool series = m_o.IsSeries() && ((d->m_nDims > 3 && d->m_aSigSize[4] > 1) ||
                                           (d->m_nDims > 4 && d->m_aSigSize[5] > 1));
    // Stored back into the options because Describe reads it to decide whether the file is a
    // mosaic.
    m_o.m_bSave3DSeparate = series;
    if (!TiffSizeOk(d, series))
        return FALSE;
    if (!d->m_pDataHolder) {
        ShowError("There are no data to write.");
        return FALSE;
    }
    // The data range is read before the buffer lock is held: reading it takes the shared lock
    // itself, and a second shared hold could wait forever behind a writer waiting for the first.
    m_dataMax = d->GetMax();
    m_dataMin = d->GetMin();
    // Held until Write returns, so the description and each file are made under the same hold on
    // the buffer.
    const lw::CBufferHold hold(d);
    if (!Prepare())
        return FALSE;
    m_path = path;
    Describe(m_description);

    CString base(path);
    base = base.Left(PathGetExt(base));
    if (!series) {
        // ".tiff" (any case) is kept, so the document's path names the file written.
        CString target(path);
        CTiffOptions::CheckExtension(target);
        // One file takes the planes of time point 0. The commit runs only if the file was written
        // completely.
        return WriteFile(target, 0, zSize, 0) && CommitAll(target) ? TRUE : FALSE;
    }

    // One file for each plane of each time point, numbered through.
    const int files = zSize * tSize;
    const int digits = lw::TiffSeriesDigits(files);
    CString list;
    CString folderless = base;
    const int slash = folderless.ReverseFind('/');
    if (slash >= 0)
        folderless = folderless.Mid(slash + 1);
    for (int i = 0; i < files; ++i) {
        // The plane runs fastest: with 10 planes, file 23 holds plane 3 of time point 2. An early
        // return leaves the files prepared so far uncommitted.
        if (!WriteFile(lw::TiffSeriesName(base, digits, i), i % zSize, 1, i / zSize))
            return FALSE;
        // The list names the files without their folder, one to a line, since they lie beside it.
        list += lw::TiffSeriesName(folderless, digits, i) + "\n";
    }
    auto tsr = std::make_unique<lw::CSafeSave>();
    const CString listPath = base + ".tsr";
    DWORD code = tsr->Open(listPath);
    if (code == ERROR_SUCCESS)
        code = tsr->Write(static_cast<LPCTSTR>(list), static_cast<size_t>(list.GetLength()));
    if (code == ERROR_SUCCESS)
        code = tsr->Prepare();
    if (code != ERROR_SUCCESS) {
        ShowError(lw::IcsWriteFailureText(listPath, code));
        return FALSE;
    }
    // The list goes into the same commit as the pictures, so it does not appear without them.
    m_prepared.push_back(std::move(tsr));
    return CommitAll(listPath) ? TRUE : FALSE;
}

} // namespace

// Settles the options first, from a script or the dialog, then records them as arguments, and then
// writes. The result is FALSE on a cancelled dialog as well as on an error.
BOOL CTiffOptions::OnSave(const char* path)
{
    if (!m_pDoc || !path || !*path)
        return FALSE;
    if (m_pDoc->m_bScriptedSave)
        ApplyScriptedSettings();
    // The dialog is skipped when DoSave set m_bFromPage or when the profile switches it off.
    if (!m_bFromPage && ProfileInt("ShowDialog", 1)) {
        const BYTE scripted = m_pDoc->m_bScriptedSave;
        m_pDoc->m_bScriptedSave = 0;
        CPSheet sheet("Tiff Options");
        sheet.m_bAutoDelete = FALSE;
        sheet.AddPage(this);
        if (sheet.DoModal() != IDOK)
            return FALSE;
        m_pDoc->m_bScriptedSave = scripted;
    }
    // After the dialog, so that the recorded arguments are the ones really used. A scripted save
    // records nothing here.
    if (!m_pDoc->m_bScriptedSave)
        m_pDoc->m_strSaveAsArgs += SaveAsArguments();
    // The picture of the window has its own writer, because CTiffWriter works on the document's
    // samples.
    if (m_nConversion == kBitmap) {
        CString title;
        title.Format("saving file %s", path);
        CFileProgress progress(title);
        return WriteWindowSnapshot(path);
    }
    try {
        CTiffWriter writer(*this, m_pDoc);
        return writer.Write(path);
    } catch (CException* e) {
        // The general text stands in case the exception has no message of its own.
        char text[512] = "The document could not be saved as tiff.";
        e->GetErrorMessage(text, sizeof text);
        ShowError(text);
        // MFC exceptions are caught by pointer, and the catcher must delete them, after the
        // message has been taken.
        e->Delete();
        return FALSE;
    }
}

// Raises m_bFromPage around the base class's save, so that an OnSave called within it does not
// open the options dialog.
int CTiffOptions::DoSave(lw::ISaveTarget* target)
{
    m_bFromPage = TRUE;
    const int result = CSaveOptions::DoSave(target);
    m_bFromPage = FALSE;
    return result;
}

// Writes the rendered view as one 8-bit RGB picture in strips. The view is rendered before the
// file is opened, so without a view no file is begun.
BOOL CTiffOptions::WriteWindowSnapshot(const char* path)
{
    lw::IViewPicture* view = lw::PictureViewOf(m_pDoc);
    lw::CViewRenderer picture;
    if (!view || !picture.Begin(view, true))
        return FALSE;
    picture.Render();
    CTiffFile file;
    if (DWORD code = file.Open(path, m_nByteOrder); code != ERROR_SUCCESS) {
        ShowError(file.Failure(code));
        return FALSE;
    }
    TIFF* tif = file.Tif();
    const int w = picture.Width(), h = picture.Height();
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(w));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(h));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(8));
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, static_cast<uint16_t>(SAMPLEFORMAT_UINT));
    TIFFSetField(tif, TIFFTAG_ORIENTATION, static_cast<uint16_t>(ORIENTATION_TOPLEFT));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, static_cast<uint16_t>(m_nCompression));
    if (m_nCompression == COMPRESSION_LZW && m_nPredictor != 0)
        TIFFSetField(tif, TIFFTAG_PREDICTOR, static_cast<uint16_t>(m_nPredictor));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, static_cast<uint16_t>(PHOTOMETRIC_RGB));
    // The byte order is the file's; the bits keep their order (as every conversion writes them).
    TIFFSetField(tif, TIFFTAG_FILLORDER, static_cast<uint16_t>(FILLORDER_MSB2LSB));
    TIFFSetField(tif, TIFFTAG_DOCUMENTNAME, path);
    TIFFSetField(tif, TIFFTAG_SOFTWARE, static_cast<LPCTSTR>(LwGetAppTitle()));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(3));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, static_cast<uint16_t>(PLANARCONFIG_CONTIG));
    TIFFSetField(tif, TIFFTAG_DATETIME, TiffDateTime().c_str());
    // Pixels of the screen: no length.
    SetResolution(tif, nullptr);
    CString description;
    m_pDoc->GetInfo(description, "document", 1);
    m_pDoc->m_infoList.GetAllText(description, "history\t");
    TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, static_cast<LPCTSTR>(description));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(std::max(8192 / (3 * w), 1)));
    // Rows from the picture's top (the last in memory), each turned from blue-green-red to RGB.
    std::vector<BYTE> row(static_cast<size_t>(w) * 3);
    bool written = true;
    for (int y = 0; y < h && written; ++y) {
        // The picture's rows lie bottom up: for y = 0 the source is row h - 1. Stride, not 3 * w,
        // is the distance between rows, as they may be padded.
        const BYTE* src = picture.Bits() + static_cast<size_t>(h - 1 - y) * picture.Stride();
        for (int x = 0; x < w; ++x) {
            row[3 * x] = src[3 * x + 2];
            row[3 * x + 1] = src[3 * x + 1];
            row[3 * x + 2] = src[3 * x];
        }
        written = TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) != -1;
    }
    std::vector<std::unique_ptr<lw::CSafeSave>> prepared;
    // Finish runs even after a failed row, so that the libtiff handle is closed in the normal way.
    // The failure then replaces its success code below and prevents the commit.
    DWORD code = file.Finish(prepared);
    if (!written && code == ERROR_SUCCESS)
        code = ERROR_WRITE_FAULT;
    if (code == ERROR_SUCCESS)
        code = prepared.front()->Commit();
    if (code != ERROR_SUCCESS) {
        ShowError(file.Failure(code));
        return FALSE;
    }
    return TRUE;
}

// Builds the tail of a recorded save command, such as ", Red:= 1, Green:= 2, Blue:= 3, D3:= 0",
// followed by the byte order and the format's name.
CString CTiffOptions::SaveAsArguments() const
{
    CString args, part;
    if (m_nConversion == kGray8 || m_nConversion == kGray16) {
        part.Format(", Red:= %i", m_nGrayChannel);
        args += part;
    } else if (m_nConversion == kRgb) {
        // Recorded channels count from 1, so the colour channels are raised by one while the grey
        // channel, which already does, is written as it is.
        part.Format(", Red:= %i, Green:= %i, Blue:= %i", m_nRedChannel + 1, m_nGreenChannel + 1,
                    m_nBlueChannel + 1);
        args += part;
    }
    part.Format(", D3:= %i, ByteOrder:= %i, TiffFormat:= ", IsSeries() ? 1 : 0, m_nByteOrder);
    args += part;
    // Indexed by the conversion itself, so the names must stay in the order of the constants from
    // kRaw to kGray16.
    static const char* const kNames[] = {"vkTiffDataRaw",           "vkTiffDataRgb",
                                         "vkTiffDataLut",           "vkTiffWindowBitmap",
                                         "vkTiffData1Channel8Bits", "vkTiffData1Channel16Bits"};
    // Full scale has names of its own for RGB and the two grey formats; the other conversions keep
    // their plain name in this mode too.
    if (m_nDataConversionMode == 1 && m_nConversion == kRgb)
        args += "vkTiffDataRgbFullScale";
    else if (m_nDataConversionMode == 1 && m_nConversion == kGray8)
        args += "vkTiffData1Channel8BitsFullScale";
    else if (m_nDataConversionMode == 1 && m_nConversion == kGray16)
        args += "vkTiffData1Channel16BitsFullScale";
    else if (m_nConversion >= kRaw && m_nConversion <= kGray16)
        args += kNames[m_nConversion];
    return args;
}

// --- CSaveTiffFormat and helpers ---

CSaveTiffFormat::CSaveTiffFormat() : CSaveFormat(lw::kFileFormats[lw::kFormatTiff])
{
    // libtiff has one error handler for the whole process, so this also covers libtiff calls made
    // outside the save.
    TIFFSetErrorHandler(TiffErrorHandler);
}

int TiffSampleFormat(int pixelType)
{
    switch (pixelType) {
    case ptBoolean:
    case ptByte:
    case ptWord:
    case ptDoubleword:
        return SAMPLEFORMAT_UINT;
    case ptFloat:
    case ptDouble:
        return SAMPLEFORMAT_IEEEFP;
    default:
        // What remains is taken as signed integers. The raw conversion depends on this, since it
        // accepts types that the other conversions refuse.
        return SAMPLEFORMAT_INT;
    }
}

// Estimates the size from the document's samples, before conversion and compression, and shows its
// own message when it refuses.
bool TiffSizeOk(CLumwiseDoc* doc, BOOL series)
{
    if (!doc)
        return false;
    // m_aSize[0] is the sample size in bits, rounded up to whole bytes: 12 bits count as (12 - 1)
    // / 8 + 1 = 2. The product is taken in 64 bits, since it may pass the limit it is tested
    // against.
    int64_t size =
        int64_t((doc->m_aSize[0] - 1) / 8 + 1) * doc->m_aSize[1] * doc->m_aSize[2] * doc->m_aSize[3];
    // A series puts each plane into its own file, so the depth counts only for a single file. Time
    // points do not count, as a single file holds just one.
    if (!series && doc->m_nDims > 3)
        size *= doc->m_aSize[4];
    // The limit itself is refused: 1024 planes of 1024 by 1024 pixels at 16 bits are exactly 2 to
    // the power of 31 bytes and do not pass, while 1023 planes do.
    if (size < (int64_t(1) << 31))
        return true;
    CString text;
    text.Format("%s is too large to be saved as tiff\nLimit the data size to 2 GB.",
                static_cast<LPCTSTR>(doc->GetTitle()));
    ::MessageBoxA(nullptr, text, "TIFF", MB_OK | MB_ICONEXCLAMATION);
    return false;
}

void TiffErrorHandler(const char* module, const char* format, va_list args)
{
    // Taken before anything else, as the calls below may change errno.
    const int saved = errno;
    CString text;
    if (module && *module)
        text.Format("%s: ", module);
    char message[1024];
    // A longer message is cut to 1023 characters and still ends with a zero.
    std::vsnprintf(message, sizeof message, format ? format : "", args);
    text += message;
    text += "\n";
    text += std::strerror(saved);
    ::MessageBoxA(nullptr, text, "TIFF", MB_OK | MB_ICONEXCLAMATION);
}

namespace lw
{

int TiffSeriesDigits(int count)
{
    // Enough for the last index: 10 files are _0 to _9, 11 files _00 to _10.
    int digits = 1;
    // Counts the digits of the last index, not of the number of files: 100 files end at 99 and
    // need two. One file or none still gives one digit.
    for (int last = count - 1; last >= 10; last /= 10)
        ++digits;
    return digits;
}

CString TiffSeriesName(const char* base, int digits, int index)
{
    CString name;
    // The precision pads with zeros on the left: digits 3 and index 7 give "_007.tif". An index
    // with more digits is written in full, and a null base counts as empty.
    name.Format("%s_%.*u.tif", base ? base : "", digits, static_cast<unsigned>(index));
    return name;
}

} // namespace lw
