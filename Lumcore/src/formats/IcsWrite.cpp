// CLumwiseDoc: writing ICS headers and IDS data. Every file goes to a temporary beside its target
// and replaces it only when complete (lw::CSafeSave), so a store that maps the old data file keeps
// valid pages and a failed save leaves the old files as they were.

#include "Ics.h"
#include "InfoLine.h"
#include "LumwiseDoc.h"
#include "PixelWalk.h"
#include "VkPath.h"

#include "BufferHold.h"
#include "mfc/CFile.h"
#include "mfc/CWinApp.h"
#include "win32/appprofile.h"
#include "win32/error.h"
#include "win32/safesave.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Reads one integer from the "Ids" section. A key that is not there reads as 0, so a switch that
// was not stored counts as off.
int ProfileIds(const char* key)
{
    return static_cast<int>(lw::TheAppProfile().GetProfileInt("Ids", key, 0));
}

// PathGetExt gives the index of the extension's dot, so the dot goes too: "scan.ids" becomes
// "scan".
CString WithoutExtension(const CString& path)
{
    return path.Left(PathGetExt(path));
}

CString FileNameOf(const CString& path)
{
    return path.Mid(PathGetBase(path));
}

// The format ends the sentence itself, so the reason's trailing dots are cut first; "Disk full."
// would otherwise end in two.
CString WriteFailure(const CString& path, CString reason)
{
    reason.TrimRight('.');
    CString text;
    text.Format("Error writing to file %s:\n%s.", static_cast<LPCTSTR>(path), static_cast<LPCTSTR>(reason));
    return text;
}

// Turns a system code into text through CFileException's own message, then hands it to the
// overload above for the common wording.
CString WriteFailure(const CString& path, DWORD code)
{
    CFileException e(CFileException::OsErrorToException(static_cast<LONG>(code)), static_cast<LONG>(code),
                     path);
    char message[512] = "";
    e.GetErrorMessage(message, sizeof message);
    return WriteFailure(path, message);
}

// Writes everything or throws the file's exception; CFile takes at most 4 GiB per call.
void WriteAll(CFile& file, const BYTE* data, int64_t bytes)
{
    // 1 GiB fits the UINT that Write takes. 2.5 GiB goes out as 1, 1 and 0.5 GiB; zero or negative
    // bytes write nothing.
    constexpr int64_t kPart = int64_t(1) << 30;
    while (bytes > 0) {
        const int64_t n = std::min(bytes, kPart);
        file.Write(data, static_cast<UINT>(n));
        data += n;
        bytes -= n;
    }
}

} // namespace

namespace lw
{

// The two IcsWriteFailureText functions open the wording of this file's local helpers to other
// sources, such as the options page's OnSave.
CString IcsWriteFailureText(const CString& path, DWORD code)
{
    return WriteFailure(path, code);
}

CString IcsWriteFailureText(const CString& path, const CString& reason)
{
    return WriteFailure(path, reason);
}

// Swaps the extension for that of the header, keeping its case: "SCAN.IDS" gives "SCAN.ICS", but
// "scan.Ids" gives "scan.ics". One character outside A to Z, a digit included, is enough for lower
// case.
CString IcsHeaderPath(const CString& path)
{
    const int dot = PathGetExt(path);
    // Starts false for an empty extension, since the loop below would not run to correct it and
    // the header would get capitals.
    bool capitals = dot + 1 < path.GetLength();
    for (int i = dot + 1; i < path.GetLength(); ++i)
        capitals = capitals && path[i] >= 'A' && path[i] <= 'Z';
    return path.Left(dot) + (capitals ? ".ICS" : ".ics");
}

} // namespace lw

// --- The header ---

int CLumwiseDoc::IcsWrite(char* path, int binary, int huygens, int viewFlags, int skipChannelScale)
{
    if (!path) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // -1 asks for the stored setting, here and for the two switches below; other values are taken
    // as given.
    if (binary == -1)
        binary = ProfileIds("Binary");
    if (huygens == -1)
        huygens = ProfileIds("Huygens");
    if (skipChannelScale == -1)
        skipChannelScale = ProfileIds("SkipChanScale");
    // The copy is needed because the caller's buffer is cut below, while IcsWriteTo still needs
    // the full header path.
    const CString headerPath = path;
    lw::CSafeSave save;
    if (save.Open(path) != ERROR_SUCCESS)
        return 0;
    // The caller gets its buffer back without the extension, so path must be writable. When Open
    // fails the buffer is left as it was.
    path[PathGetExt(path)] = '\0';
    // IcsWriteTo returns nothing; whether the write succeeded shows in Commit.
    IcsWriteTo(save, headerPath, binary, huygens, viewFlags, skipChannelScale);
    return save.Commit() == ERROR_SUCCESS ? 1 : 0;
}

namespace
{

// The axes a header describes: the document's, or those of one of its channels alone.
struct HeaderAxes {
    int dims = 0;
    // Index 0 is the bits of a sample, 1 the channels, 2 x. size is the full extent of an axis,
    // sig the significant part that is written as data.
    int size[6] = {}, sig[6] = {};
    CString label[6], unit[6];
    double origin[6] = {}, scale[6] = {}, sampleWidth[6] = {};
    // These lists serve uneven axes: the header writes positions for an axis whose scale is 0, and
    // widths for one whose sampleWidth is 0.
    CArrayFloat position[6], widths[6];
    CStringArray positionText[6];

    // Takes copies, lists included, so that KeepChannel can narrow the axes without touching the
    // document.
    explicit HeaderAxes(const CLumwiseDoc& doc)
    {
        dims = doc.m_nDims;
        for (int a = 0; a < 6; ++a) {
            size[a] = doc.m_aSize[a];
            sig[a] = doc.m_aSigSize[a];
            label[a] = doc.m_strLabel[a];
            unit[a] = doc.m_strUnit[a];
            origin[a] = doc.m_dOrigin[a];
            scale[a] = doc.m_dScale[a];
            sampleWidth[a] = doc.m_dSampleWidth[a];
            position[a].Copy(doc.m_aPosition[a]);
            widths[a].Copy(doc.m_aSampleWidth[a]);
            positionText[a].Copy(doc.m_aPositionText[a]);
        }
    }

    // Channel k alone: one channel at k's position, with k's name, wavelength and width.
    void KeepChannel(int k)
    {
        // Read before size[1] becomes 1 at the end; the even step depends on the full channel
        // count.
        const int channels = size[1];
        // An even axis: scale spans all channels, so one channel gets its share. With origin 400,
        // scale 100 and 4 channels, channel 2 gets origin 450 and scale 25.
        if (scale[1] != 0.0) {
            origin[1] += channels ? k * scale[1] / channels : 0.0;
            scale[1] = channels ? scale[1] / channels : 1.0;
        } else {
            // An uneven axis: scale stays 0 and the channel's own entries become the whole lists.
            // They are read out before RemoveAll empties the lists; a k past their end leaves them
            // empty.
            if (k < position[1].GetSize())
                origin[1] = position[1][k];
            const CString name = k < positionText[1].GetSize() ? positionText[1][k] : CString();
            const bool hasPosition = k < position[1].GetSize();
            const double at = hasPosition ? position[1][k] : 0.0;
            position[1].RemoveAll();
            positionText[1].RemoveAll();
            if (hasPosition)
                position[1].Add(at);
            if (!name.IsEmpty())
                positionText[1].Add(name);
            // A zero scale promises a position or a name. With neither, the axis is made an even
            // one.
            if (!hasPosition && name.IsEmpty())
                scale[1] = 1.0;
        }
        // A width common to all channels already fits; otherwise the channel's own entry becomes
        // the only one, at index 0, where HeaderStart looks for it.
        if (sampleWidth[1] == 0.0 && k < widths[1].GetSize()) {
            const double width = widths[1][k];
            widths[1].RemoveAll();
            widths[1].Add(width);
        }
        // With a single channel HeaderStart drops the axis from the layout and describes it in a
        // "parameter ch" line instead.
        size[1] = sig[1] = 1;
    }

    // The result holds pointers into this object and the document, not copies, so both must
    // outlive it and stay unchanged while it is in use.
    lw::AxisInfoFields Fields(CLumwiseDoc& doc)
    {
        lw::AxisInfoFields fields;
        fields.nDims = dims;
        fields.pSize = size;
        fields.pDate = &doc.m_date;
        fields.pLabel = label;
        fields.pScale = scale;
        fields.pPosition = position;
        fields.pPositionText = positionText;
        fields.pOrigin = origin;
        fields.pUnit = unit;
        fields.pTransmittedFile = &doc.m_strTransmittedFile;
        return fields;
    }
};

// The header's text up to the system's own lines: layout, representation and parameters.
CString HeaderStart(const CLumwiseDoc& doc, const HeaderAxes& x, const char* headerPath, int huygens,
                    int skipChannelScale)
{
    // The clamp keeps the index inside the six-element arrays and gives at least the bits axis
    // when the document has no dimensions.
    const int n = std::clamp(x.dims, 1, 6);
    const bool oneChannel = x.size[1] == 1;
    std::vector<int> axes;
    // A lone channel is no axis of the layout. Four dimensions with one channel give axes 0, 2 and
    // 3, and "layout parameters" says 3. The lines below loop over this same list, so their
    // columns agree.
    for (int a = 0; a < n; ++a) {
        if (!(a == 1 && oneChannel))
            axes.push_back(a);
    }
    // Bits rounded up to whole bytes: 12 gives (12 + 7) / 8 = 2 bytes, so 16.
    const int sampleBits = ((x.size[0] + 7) / 8) * 8;
    auto label = [&](int a) -> CString {
        return a == 1 && huygens ? CString("ch") : lw::InfoField(x.label[a]);
    };

    // The first line of an ICS header names its separators: a tab between fields and a newline
    // between lines. It must stay first.
    CString text = "\t\nics_version\t1.0\n";
    CString line;
    line.Format("filename\t%s\n", static_cast<LPCTSTR>(FileNameOf(WithoutExtension(headerPath))));
    text += line;
    line.Format("layout\tparameters\t%d\n", static_cast<int>(axes.size()));
    text += line;
    text += "layout\torder\tbits";
    for (int a : axes) {
        // The word "bits" above already stands for axis 0.
        if (a > 0)
            text += "\t" + label(a);
    }
    text += "\nlayout\tsizes";
    for (int a : axes) {
        // The significant sizes are written because the data writers store just that part of each
        // axis.
        line.Format("\t%d", a == 0 ? sampleBits : x.sig[a]);
        text += line;
    }
    // With huygens set, 12 significant bits in a 16-bit sample read as 16 here; the next line
    // keeps the 12.
    line.Format("\nlayout\tsignificant_bits\t%d\n", huygens ? sampleBits : x.sig[0]);
    text += line;
    line.Format("layout\treal_significant_bits\t%d\n", x.sig[0]);
    text += line;
    line.Format("layout\tsignificant_channels\t%d\n", x.sig[1]);
    text += line;
    text += "layout\tcoordinates\tvideo\n";
    const int type = doc.m_nDataType;
    // The tests rely on the order of the type constants: integers below ptFloat, then reals up to
    // ptDouble, then complex types.
    line.Format("representation\tformat\t%s\n", type < ptFloat     ? "integer"
                                                : type <= ptDouble ? "real"
                                                                   : "complex");
    text += line;
    if (type >= ptByte && type <= ptLong) {
        // Among the integer types the odd constants are the signed ones, so a new type must keep
        // to that parity.
        line.Format("representation\tsign\t%s\n", (type & 1) ? "signed" : "unsigned");
        text += line;
    } else if (type >= ptFloat) {
        text += "representation\tsign\tsigned\n";
    }
    text += "representation\tcompression\tuncompressed\n";
    text += "representation\tbyte_order";
    // Ascending numbers mean the lowest byte comes first; a two-byte sample gives "1 2".
    for (int b = 1; b <= doc.GetSampleBytes(); ++b) {
        line.Format("\t%d", b);
        text += line;
    }
    text += "\nparameter\torigin";
    for (int a : axes) {
        line.Format("\t%f", huygens ? 0.0 : x.origin[a]);
        text += line;
    }
    text += "\nparameter\tscale";
    for (int a : axes) {
        // The line then has one value fewer than there are axes; the other parameter lines keep
        // the channel's column.
        if (huygens && skipChannelScale && a == 1)
            continue;
        // The bits axis's scale is the intensity of one step, as readers of the format take it.
        double scale = a == 0 ? x.scale[0] : x.size[a] ? x.scale[a] / x.size[a] : 0.0;
        // The document's scale is the range of the whole axis, the header's the step: 51.2 over
        // 512 samples gives 0.1. An axis of size 0 gives 0. With huygens set the sign is dropped.
        line.Format("\t%lf", huygens ? std::fabs(scale) : scale);
        text += line;
    }
    auto unitText = [&](int a) -> CString {
        return x.unit[a].IsEmpty() ? CString("relative") : lw::InfoField(x.unit[a]);
    };
    // The lone channel was left out of axes, so its unit, position and width go here. Where the
    // common value is missing, the first list entry is used.
    if (oneChannel) {
        double origin = x.origin[1];
        if (x.scale[1] == 0.0 && x.position[1].GetSize() > 0)
            origin = x.position[1][0];
        double width = x.sampleWidth[1];
        if (width == 0.0 && x.widths[1].GetSize() > 0)
            width = x.widths[1][0];
        line.Format("\nparameter\tch\t%s\t%lf\t%lf", static_cast<LPCTSTR>(unitText(1)), origin, width);
        text += line;
    }
    text += "\nparameter\tsample_width";
    for (int a : axes) {
        line.Format("\t%f", x.sampleWidth[a]);
        text += line;
    }
    // Here the scale goes out undivided, as the range of the whole axis.
    text += "\nparameter\trange";
    for (int a : axes) {
        line.Format("\t%f", x.scale[a]);
        text += line;
    }
    text += "\nparameter\tunits";
    for (int a : axes)
        text += "\t" + unitText(a);
    text += "\n";
    // Uneven axes list one entry per sample: its text, else its position, else its number from 1.
    // Three samples with texts "A", "" and positions 405, 488 give A, 488, 3.
    for (int a : axes) {
        if (x.scale[a] != 0.0)
            continue;
        text += "parameter\t" + label(a);
        for (int j = 0; j < x.size[a]; ++j) {
            if (j < x.positionText[a].GetSize() && !x.positionText[a][j].IsEmpty())
                line = "\t" + lw::InfoField(x.positionText[a][j]);
            else if (j < x.position[a].GetSize())
                line.Format("\t%lf", x.position[a][j]);
            else
                line.Format("\t%d", j + 1);
            text += line;
        }
        text += "\n";
    }
    // Widths are listed when no common width exists and there is one for each sample; a shorter
    // list is skipped, which also keeps the index below in range.
    for (int a : axes) {
        if (x.sampleWidth[a] != 0.0 || x.widths[a].GetSize() < x.size[a])
            continue;
        text += "parameter\tsample_width\t" + label(a);
        for (int j = 0; j < x.size[a]; ++j) {
            line.Format("\t%lf", x.widths[a][j]);
            text += line;
        }
        text += "\n";
    }
    // The limits read back exactly.
    text += "parameter\tlower_limit\t" + lw::ExactNumber(doc.m_dLimitMin) + "\n";
    text += "parameter\thigher_limit\t" + lw::ExactNumber(doc.m_dLimitMax) + "\n";
    text += "parameter\tlabels";
    // Uses the document's own labels and not label(), so the channel axis keeps its name here even
    // when huygens makes it "ch" above.
    for (int a : axes)
        text += "\t" + lw::InfoField(x.label[a]);
    line.Format("\nparameter\tallowedlinemodes\t%d\n", doc.m_nAllowedLineModes);
    text += line;
    return text;
}

// The history's date lines, as of the document's date.
void SetHistoryDate(CLumwiseDoc& doc)
{
    CString date;
    struct tm local {
    };
    // The date counts ten-thousandths of a second; the division gives the whole seconds that
    // localtime_r needs.
    const time_t seconds = static_cast<time_t>(static_cast<long long>(doc.m_date) / 10000);
    // Called for the zone offset alone. It is the offset on the document's date, so daylight
    // saving follows that date and not today's.
    localtime_r(&seconds, &local);
    // An offset of 19800 seconds gives 5 hours and 1800 / 60 = 30 minutes, printed as "+5:30".
    // labs keeps a second minus sign out of the minutes.
    date.Format("%s (%+d:%02d)", static_cast<LPCTSTR>(doc.m_date.Format("%#c")),
                static_cast<int>(local.tm_gmtoff / 3600),
                static_cast<int>(std::labs(local.tm_gmtoff % 3600) / 60));
    doc.m_infoList.SetText("history\tdate", date);
    doc.m_infoList.SetText("history\tdateGMT", doc.m_date.FormatGmt("%#c"));
}

} // namespace

// Puts the whole header into save but does not commit it; the caller decides when it replaces the
// old file. binary selects bare newlines in the text.
void CLumwiseDoc::IcsWriteTo(lw::CSafeSave& save, const char* headerPath, int binary, int huygens,
                             int viewFlags, int skipChannelScale)
{
    CString text = HeaderStart(*this, HeaderAxes(*this), headerPath, huygens, skipChannelScale);
    // Only a reference is written, relative to the header, under the name this header's own with
    // "_TD.ids" added; the transmitted data are not saved here.
    if (m_pTransmittedDoc) {
        CString related;
        PathMakeRelative(related, headerPath, WithoutExtension(headerPath) + "_TD.ids");
        text += "document\trelated_file\ttransmitted\t" + lw::InfoField(related) + "\n";
    }
    if (!m_strMasterFile.IsEmpty()) {
        CString master;
        PathMakeRelative(master, headerPath, m_strMasterFile);
        text += "document\trelated_file\tmaster\t" + lw::InfoField(master) + "\n";
    }
    // Must come before GetInfo, which adds the metadata, so that the header carries the fresh date
    // lines.
    SetHistoryDate(*this);
    GetInfo(text, "document", lw::kInfoScaling);
    GetInfo(text, "", lw::kInfoMetaData);
    GetViewLines(text, "view\tview", viewFlags);
    text += "\n";
    lw::WriteIcsText(save, text, binary);
}

// Takes text with bare newlines and its own copy of it, as the replacement works in place. Text
// that already had "\r\n" would get the return twice.
void lw::WriteIcsText(lw::CSafeSave& save, CString text, int unixText)
{
    if (!unixText)
        text.Replace("\n", "\r\n");
    // The length is taken after the replacement: "a\nb\n" is 4 bytes as Unix text and 6 otherwise.
    // No terminating null is written.
    save.Write(static_cast<LPCTSTR>(text), static_cast<size_t>(text.GetLength()));
}

// channel counts from 0. The narrowing is done on a copy of the axes, so the document keeps its
// channels and changes only in its history date. The caller commits save.
void lw::IcsWriteChannelHeader(CLumwiseDoc* doc, lw::CSafeSave& save, const char* headerPath, int channel,
                               int huygens, int skipChannelScale, int unixText)
{
    HeaderAxes axes(*doc);
    axes.KeepChannel(channel);
    CString text = HeaderStart(*doc, axes, headerPath, huygens, skipChannelScale);
    SetHistoryDate(*doc);
    // The channel's own axis lines, then the document's metadata; no views or spots.
    lw::AppendAxisInfo(text, "document", lw::kInfoScaling, axes.Fields(*doc));
    doc->GetInfo(text, "", lw::kInfoMetaData);
    text += "\n";
    lw::WriteIcsText(save, text, unixText);
}

BOOL CLumwiseDoc::UpdateIcsFile()
{
    if (m_strDataFile.IsEmpty()) {
        ::SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // The listeners update the metadata list inside IcsWrite (GetInfo).
    std::string header = static_cast<LPCTSTR>(lw::IcsHeaderPath(m_strDataFile));
    // IcsWrite cuts the extension in the buffer it is given, hence the writable string. The final
    // 0 writes the channel scale whatever the stored setting, unlike RewriteIcsHeader, which
    // passes -1.
    return IcsWrite(header.data(), -1, -1, 0, 0) ? TRUE : FALSE;
}

BOOL CLumwiseDoc::RewriteIcsHeader()
{
    const CString headerPath = lw::IcsHeaderPath(m_strDataFile);
    std::string header = static_cast<LPCTSTR>(headerPath);
    if (IcsWrite(header.data(), -1, -1, 0, -1))
        return TRUE;
    // Kept at once, because showing the message box can change the last error; it is set again
    // afterwards for the caller.
    const DWORD code = ::GetLastError();
    AfxMessageBox(WriteFailure(headerPath, code), MB_ICONEXCLAMATION);
    ::SetLastError(code);
    return FALSE;
}

// --- The data ---

void CLumwiseDoc::WriteData(CFile* file, BYTE* data, int64_t bytes, int axis)
{
    // The significant part of axes 1 up to axis - 1: its contiguous runs in single writes. A file
    // exception goes to the caller, whose save then fails and says why.
    lw::SampleBlock block;
    block.data = data;
    block.step[0] = GetSampleBytes();
    // Axis 3 takes in axes 1 and 2. The increments start at axis 1, so axis a finds its step at a
    // - 1.
    for (int a = 1; a < std::min(axis, 6); ++a) {
        block.count[a] = m_aSigSize[a];
        block.step[a] = m_aIncr[a - 1];
    }
    int64_t left = bytes;
    lw::WalkRuns(block, [&](BYTE* run, int64_t n) {
        // bytes caps the total. With runs of 100 and bytes 250 the writes are 100, 100 and 50, and
        // then false ends the walk.
        n = std::min(n, left);
        WriteAll(*file, run, n);
        left -= n;
        return left > 0;
    });
}

void lw::IcsWriteStore(CLumwiseDoc* doc, CFile& file)
{
    // Without a document or a store nothing is written and no error is raised.
    if (!doc || !doc->m_pDataHolder)
        return;
    lw::StoreRange range;
    for (int a = 1; a < 6; ++a)
        range.count[a] = doc->m_aSigSize[a];
    // The walk releases its blocks itself: an exception leaves it as a failure and is thrown after.
    CException* failure = nullptr;
    const HRESULT walked =
        lw::WalkStoreRuns(doc->m_pDataHolder, range, LW_ACCESS_READ, [&](BYTE* run, int64_t n) {
            try {
                WriteAll(file, run, n);
            } catch (CException* e) {
                failure = e;
                return false;
            }
            return true;
        });
    // The write's own exception comes first, as it tells more than the read fault below.
    if (failure)
        throw failure;
    if (FAILED(walked))
        CFileException::ThrowOsError(ERROR_READ_FAULT, doc->GetLastPathName());
}

// k counts from 0 and is padded to the digits of the channel count: channel 3 of 12 is
// "base_03.ids", of 4 "base_3.ids". Callers must pass the same count to get the same names.
CString lw::IcsChannelFileName(const char* base, int channels, int k)
{
    int digits = 1;
    for (int value = channels; value >= 10; value /= 10)
        ++digits;
    CString name;
    name.Format("%s_%.*u.ids", base ? base : "", digits, static_cast<UINT>(k));
    return name;
}

// With prepared the finished files are handed to the caller, who commits them; without it they
// replace their targets here. On failure error gets the text, if given, and prepared is left
// untouched.
BOOL lw::IcsWriteData(CLumwiseDoc* doc, const char* path, bool separateChannels, CString* error,
                      IProgress* progress, std::vector<std::unique_ptr<lw::CSafeSave>>* prepared)
{
    auto fail = [&](const CString& text) {
        if (error)
            *error = text;
        return FALSE;
    };
    if (!doc || !path || !doc->m_pDataHolder)
        return fail("There are no data to write.");
    const CString base = WithoutExtension(path);
    const lw::CBufferHold hold(doc);
    const int sample = doc->GetSampleBytes();
    const int* sig = doc->m_aSigSize;
    lw::StoreRange range;
    for (int a = 1; a < 6; ++a)
        range.count[a] = sig[a];

    // Every file is complete before the first one replaces its target.
    std::vector<CString> targets;
    // The channel files come first, in channel order, and the list last. Three channels make four
    // targets; the code below relies on files having the same indexes.
    for (int c = 0; c < (separateChannels ? sig[1] : 1); ++c) {
        CString name = path;
        if (separateChannels)
            name = lw::IcsChannelFileName(base, sig[1], c);
        targets.push_back(name);
    }
    if (separateChannels)
        targets.push_back(base + ".isr");
    std::vector<std::unique_ptr<lw::CSafeSave>> files;
    // Opening them all first means that a target which cannot be written is found before any data
    // are read.
    for (const CString& target : targets) {
        files.push_back(std::make_unique<lw::CSafeSave>());
        if (DWORD code = files.back()->Open(target); code != ERROR_SUCCESS)
            return fail(WriteFailure(target, code));
    }
    // The share written so far goes to the progress when it grows by a percent.
    int64_t total = sample;
    // An empty axis counts as 1, so that it does not bring the total to 0.
    for (int a = 1; a < 6; ++a)
        total *= std::max(sig[a], 1);
    int64_t done = 0;
    int shown = -1;
    auto advance = [&](int64_t bytes) {
        done += bytes;
        const int percent =
            static_cast<int>(std::min<int64_t>(100, done * 100 / std::max<int64_t>(total, 1)));
        // shown starts at -1, so even 0 percent is reported once. After that, with a total of 1000
        // bytes, a report comes about every 10 bytes written.
        if (progress && percent != shown) {
            shown = percent;
            progress->SetPercent(percent);
        }
    };
    // A failed write ends the walk; its file keeps the failure for Commit.
    HRESULT hr = S_OK;
    if (!separateChannels) {
        lw::CSafeSave& file = *files[0];
        hr = lw::WalkStoreRuns(doc->m_pDataHolder, range, LW_ACCESS_READ, [&](BYTE* run, int64_t n) {
            if (file.Write(run, static_cast<size_t>(n)) != 0)
                return false;
            advance(n);
            return true;
        });
    } else {
        // A channel file holds x fastest: lines whose samples are not adjacent are packed first.
        std::vector<BYTE> packed(static_cast<size_t>(sample) * static_cast<size_t>(sig[2]));
        CString list;
        for (int c = 0; c < sig[1] && SUCCEEDED(hr); ++c) {
            lw::CSafeSave& file = *files[static_cast<size_t>(c)];
            // The range is shared by all passes; just its channel part is moved, one channel at a
            // time.
            range.first[1] = c;
            range.count[1] = 1;
            hr = lw::WalkStoreLines(
                doc->m_pDataHolder, range, LW_ACCESS_READ, 2, [&](const lw::SampleLine& line) {
                    const size_t bytes = static_cast<size_t>(line.count) * static_cast<size_t>(sample);
                    advance(static_cast<int64_t>(bytes));
                    // Adjacent samples go straight from the store without a copy.
                    if (line.step == sample)
                        return file.Write(line.data, bytes) == 0;
                    // Gathers spread samples: with three interleaved channels of 2 bytes the step
                    // is 6, so bytes 0, 6 and 12 move to 0, 2 and 4.
                    for (int64_t x = 0; x < line.count; ++x)
                        std::memcpy(&packed[static_cast<size_t>(x) * sample], line.data + x * line.step,
                                    static_cast<size_t>(sample));
                    return file.Write(packed.data(), bytes) == 0;
                });
            // Names without folders, in channel order, one to a line.
            list += FileNameOf(targets[static_cast<size_t>(c)]) + "\n";
        }
        files.back()->Write(static_cast<LPCTSTR>(list), static_cast<size_t>(list.GetLength()));
    }
    if (FAILED(hr)) {
        // A file holding an error names the real cause; if none does, the reading failed.
        for (size_t i = 0; i < files.size(); ++i) {
            if (files[i]->Error() != ERROR_SUCCESS)
                return fail(WriteFailure(targets[i], files[i]->Error()));
        }
        // The store gave no block.
        return fail(WriteFailure(path, ERROR_READ_FAULT));
    }
    for (size_t i = 0; i < files.size(); ++i) {
        if (DWORD code = prepared ? files[i]->Prepare() : files[i]->Commit(); code != ERROR_SUCCESS)
            return fail(WriteFailure(targets[i], code));
    }
    // Ownership moves only once each file was prepared, so the caller never receives part of a
    // set.
    if (prepared) {
        for (auto& file : files)
            prepared->push_back(std::move(file));
    }
    return TRUE;
}
