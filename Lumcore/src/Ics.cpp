// CLumwiseDoc: ICS/IDS image files (header writer and reader, the data in one file, per channel
// with a series list, or channel last).

#include "DocBlock.h"
#include "LumwiseDoc.h"

#include "com/combstr.h"
#include "com/comvariant.h"
#include "mfc/CFile.h"
#include "mfc/CWinApp.h"
#include "win32/appprofile.h"
#include "win32/debug.h"
#include "win32/file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// Header text never carries caller text that could add lines or fields.
CString Clean(const CString& text)
{
    // The header format parts fields by tabs and lines by newlines, and the reader splits on both
    // and on carriage returns. One space takes the place of one such character, so a label "a\tb"
    // stays a single field "a b".
    CString out = text;
    out.Replace('\t', ' ');
    out.Replace('\n', ' ');
    out.Replace('\r', ' ');
    return out;
}

// A key missing from the "Ids" section counts as 0, which is off. IcsWrite asks here for a flag
// whose argument is -1.
int ProfileIds(const char* key)
{
    return static_cast<int>(lw::TheAppProfile().GetProfileInt("Ids", key, 0));
}

// The slash stays on the result so that a file name can be appended directly: "/a/b.ids" gives
// "/a/". A path without a slash gives an empty string, which RelativeTo takes as no folder.
CString FolderOf(const CString& path)
{
    int slash = path.ReverseFind('/');
    return slash >= 0 ? path.Left(slash + 1) : CString();
}

CString FileNameOf(const CString& path)
{
    int slash = path.ReverseFind('/');
    return slash >= 0 ? path.Mid(slash + 1) : path;
}

// A dot counts as the start of an extension when it stands after the last slash, so "/run.1/cells"
// is left whole. With neither dot nor slash both searches give -1 and the path comes back
// unchanged.
CString WithoutExtension(const CString& path)
{
    int dot = path.ReverseFind('.');
    int slash = path.ReverseFind('/');
    return dot > slash ? path.Left(dot) : path;
}

// Relative to folder (ending in "/") when the file lies inside it.
CString RelativeTo(const CString& file, const CString& folder)
{
    // This is a plain text comparison. The slash that ends folder keeps "/data/run/" from matching
    // a file in "/data/run2/".
    if (!folder.IsEmpty() && file.Left(folder.GetLength()) == folder)
        return file.Mid(folder.GetLength());
    return file;
}

// A run of separators counts as one, so empty fields vanish: "a\t\tb" gives two parts, not three.
// Columns are matched by index later, which is why IcsWrite puts a word such as "relative" where a
// value would be empty.
std::vector<std::string> Split(const std::string& line, const char* separators)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        size_t j = line.find_first_of(separators, i);
        if (j == std::string::npos)
            j = line.size();
        if (j > i)
            out.push_back(line.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

// The whole text must be a decimal number: "12a" fails, and so does a number too large for long
// long, which strtoll reports through errno. errno is cleared first because strtoll leaves an
// earlier error standing. Callers must look at the result before using value, since a failed parse
// may have written to it.
bool ParseInt(const std::string& text, long long& value)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0';
}

// The text passes when strtod uses it up to its end. Line() relies on this to tell positions from
// names: "488.5" is a number, "488 nm" is not.
bool ParseDouble(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end && *end == '\0';
}

void Box(const CString& text)
{
    AfxMessageBox(text, MB_ICONEXCLAMATION);
}

// Writes everything or throws the file's exception; CFile takes at most 4 GiB per call.
void WriteAll(CFile& file, const BYTE* data, int64_t bytes)
{
    // A part of 1 GiB fits the UINT that CFile::Write takes. A block of 2.5 GiB goes out as 1, 1
    // and 0.5 GiB, and a byte count of zero writes nothing.
    constexpr int64_t kPart = int64_t(1) << 30;
    while (bytes > 0) {
        const int64_t n = std::min(bytes, kPart);
        file.Write(data, static_cast<UINT>(n));
        data += n;
        bytes -= n;
    }
}

// A short file and a read error look the same here: fewer bytes than asked for give false. What
// was read up to then is already in data.
bool ReadAll(std::FILE* f, BYTE* data, size_t bytes)
{
    return std::fread(data, 1, bytes, f) == bytes;
}

// IcsWriteData pads channel numbers to this width so that the file names sort in channel order. 9
// gives 1, 10 gives 2, and 0 gives 1 because the count starts at one digit.
int DigitsOf(int value)
{
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

} // namespace

namespace lw
{

// The header lies beside the data under the same base name, so the .ids and the .ics path both
// lead to it: "/a/b.ids" gives "/a/b.ics".
CString IcsHeaderPath(const CString& path)
{
    return WithoutExtension(path) + ".ics";
}

} // namespace lw

// --- Writing ---

int CLumwiseDoc::IcsWrite(char* path, int binary, int huygens, int viewFlags, int skipChannelScale)
{
    if (!path)
        return 0;
    // For binary, huygens and skipChannelScale the value -1 means that the profile decides; other
    // values are taken as they come.
    if (binary == -1)
        binary = ProfileIds("Binary");
    if (huygens == -1)
        huygens = ProfileIds("Huygens");
    if (skipChannelScale == -1)
        skipChannelScale = ProfileIds("SkipChanScale");
    (void)binary; // "\n" ends every line in either mode

    // The copy must be made before the extension is cut off below: the file name line, the folder
    // and the related file names are worked out from it.
    const CString headerPath = path;
    std::FILE* f = std::fopen(path, "wb");
    if (!f)
        return 0;
    // The extension is cut off in the caller's own buffer, so path must be writable and comes back
    // as "/a/b" after "/a/b.ics". A dot inside a folder name is left alone. If the file can't be
    // opened, the function has returned before this and the buffer is unchanged.
    if (char* dot = std::strrchr(path, '.');
        dot && (!std::strrchr(path, '/') || dot > std::strrchr(path, '/')))
        *dot = '\0';

    // The document has room for six axes: 0 is the sample itself, 1 the channels, and the image
    // axes follow from 2.
    const int n = std::clamp(m_nDims, 1, 6);
    const bool oneChannel = m_aSize[1] == 1;
    // The per-axis lines below loop over this one list, which keeps their columns in step; the
    // reader assigns values by column. A single channel is left out here and described by a "ch"
    // line instead, so six document axes with one channel become five in the header.
    std::vector<int> axes;
    for (int a = 0; a < n; ++a) {
        if (!(a == 1 && oneChannel))
            axes.push_back(a);
    }
    // Samples are stored in whole bytes: 12 significant bits are written as 16 in the sizes line,
    // while the true 12 goes into the significant bits lines.
    const int sampleBits = ((m_aSize[0] + 7) / 8) * 8;
    auto label = [&](int a) -> CString { return a == 1 && huygens ? CString("ch") : Clean(m_strLabel[a]); };

    // The first line holds the two separators themselves, a tab and the newline. The reader skips
    // it without looking at it.
    CString text = "\t\nics_version\t1.0\n";
    CString line;
    line.Format("filename\t%s\n", static_cast<LPCTSTR>(FileNameOf(WithoutExtension(headerPath))));
    text += line;
    // The count includes the sample's own column. It has to stand before the sizes line, because
    // Line() checks the number of sizes against it.
    line.Format("layout\tparameters\t%d\n", static_cast<int>(axes.size()));
    text += line;
    text += "layout\torder\tbits";
    for (int a : axes) {
        if (a > 0)
            text += "\t" + label(a);
    }
    text += "\nlayout\tsizes";
    for (int a : axes) {
        line.Format("\t%d", a == 0 ? sampleBits : m_aSigSize[a]);
        text += line;
    }
    line.Format("\nlayout\tsignificant_bits\t%d\n", huygens ? sampleBits : m_aSigSize[0]);
    text += line;
    // The reader stores this and significant_bits in the same field and the later line wins. With
    // huygens set, 12-bit data give 16 above and 12 here, and 12 is what comes back.
    line.Format("layout\treal_significant_bits\t%d\n", m_aSigSize[0]);
    text += line;
    line.Format("layout\tsignificant_channels\t%d\n", m_aSigSize[1]);
    text += line;
    text += "layout\tcoordinates\tvideo\n";
    line.Format("representation\tformat\t%s\n", m_nDataType < ptFloat     ? "integer"
                                                : m_nDataType <= ptDouble ? "real"
                                                                          : "complex");
    text += line;
    // Within the integer types the lowest bit of the type code tells the sign. IcsRead builds its
    // type the same way, taking the unsigned code and adding 1 for signed data.
    if (m_nDataType >= ptByte && m_nDataType <= ptLong) {
        line.Format("representation\tsign\t%s\n", (m_nDataType & 1) ? "signed" : "unsigned");
        text += line;
    } else if (m_nDataType == ptFloat || m_nDataType == ptDouble) {
        text += "representation\tsign\tsigned\n";
    }
    text += "representation\tcompression\tuncompressed\n";
    // Bytes are numbered upwards, "1 2" for a two-byte sample, because the data go to disk as they
    // lie in memory. The reader takes this ascending order as needing no swap.
    text += "representation\tbyte_order";
    for (int b = 1; b <= GetSampleBytes(); ++b) {
        line.Format("\t%d", b);
        text += line;
    }
    text += "\nparameter\torigin";
    for (int a : axes) {
        line.Format("\t%f", huygens ? 0.0 : m_dOrigin[a]);
        text += line;
    }
    text += "\nparameter\tscale";
    for (int a : axes) {
        // The channel column is left out altogether instead of being written as zero, so this line
        // then has one value fewer than its neighbours.
        if (huygens && skipChannelScale && a == 1)
            continue;
        // m_dScale holds the extent of the whole axis, while the header wants the step between
        // samples: 100 over 512 samples gives 0.195313. An axis of size 0 gets 0 instead of a
        // division by zero.
        double scale = m_aSize[a] ? m_dScale[a] / m_aSize[a] : 0.0;
        line.Format("\t%lf", huygens ? std::fabs(scale) : scale);
        text += line;
    }
    // An empty unit would vanish when the reader splits the line and move the units after it one
    // column down. "relative" holds the place and is turned back into an empty unit there.
    auto unitText = [&](int a) -> CString {
        return m_strUnit[a].IsEmpty() ? CString("relative") : Clean(m_strUnit[a]);
    };
    // This line carries what the omitted channel column would have said, in the order unit,
    // origin, width that the reader expects. A zero extent or width means that the values are kept
    // as lists, so the first list entry is used. The leading newline ends the scale line, which is
    // still open.
    if (oneChannel) {
        double origin = m_dOrigin[1];
        if (m_dScale[1] == 0.0 && m_aPosition[1].GetSize() > 0)
            origin = m_aPosition[1][0];
        double width = m_dSampleWidth[1];
        if (width == 0.0 && m_aSampleWidth[1].GetSize() > 0)
            width = m_aSampleWidth[1][0];
        line.Format("\nparameter\tch\t%s\t%lf\t%lf", static_cast<LPCTSTR>(unitText(1)), origin, width);
        text += line;
    }
    text += "\nparameter\tsample_width";
    for (int a : axes) {
        line.Format("\t%f", m_dSampleWidth[a]);
        text += line;
    }
    text += "\nparameter\trange";
    for (int a : axes) {
        line.Format("\t%f", m_dScale[a]);
        text += line;
    }
    text += "\nparameter\tunits";
    for (int a : axes)
        text += "\t" + unitText(a);
    text += "\n";
    // An extent of 0 marks an axis whose samples have positions of their own. They are listed on a
    // line named after the axis, which the reader finds by comparing that name with its axis
    // names.
    for (int a : axes) {
        if (m_dScale[a] != 0.0)
            continue;
        text += "parameter\t" + label(a);
        for (int j = 0; j < m_aSize[a]; ++j) {
            // A text wins over a number, and the plain count fills in where both are missing.
            // Three channels without positions are written as 1, 2, 3, which IcsRead recognises as
            // mere numbering.
            if (j < m_aPositionText[a].GetSize() && !m_aPositionText[a][j].IsEmpty())
                line = "\t" + Clean(m_aPositionText[a][j]);
            else if (j < m_aPosition[a].GetSize())
                line.Format("\t%lf", m_aPosition[a][j]);
            else
                line.Format("\t%d", j + 1);
            text += line;
        }
        text += "\n";
    }
    for (int a : axes) {
        // A list is written when there is no common width and there is an entry for each sample; a
        // shorter list is left out. The axis name in front of the values tells the reader that
        // this is a list and not the line of common widths above.
        if (m_dSampleWidth[a] != 0.0 || m_aSampleWidth[a].GetSize() < m_aSize[a])
            continue;
        text += "parameter\tsample_width\t" + label(a);
        for (int j = 0; j < m_aSize[a]; ++j) {
            line.Format("\t%lf", m_aSampleWidth[a][j]);
            text += line;
        }
        text += "\n";
    }
    line.Format("parameter\tlower_limit\t%lg\n", m_dLimitMin);
    text += line;
    line.Format("parameter\thigher_limit\t%lg\n", m_dLimitMax);
    text += line;
    // The labels must come after the lists of positions and widths. Those lines are matched
    // against the names from "layout order", where huygens turns the channel label into "ch", and
    // the reader overwrites these names as soon as it meets the labels.
    text += "parameter\tlabels";
    for (int a : axes)
        text += "\t" + Clean(m_strLabel[a]);
    line.Format("\nparameter\tallowedlinemodes\t%d\n", m_nAllowedLineModes);
    text += line;
    const CString folder = FolderOf(headerPath);
    if (m_pTransmittedDoc) {
        // For a header "/a/b.ics" this gives "/a/b_TD.ids", shortened to "b_TD.ids" because it
        // lies in the header's own folder. The entry thus still holds when the folder is moved.
        CString related = WithoutExtension(WithoutExtension(headerPath) + ".ids") + "_TD.ids";
        text += "document\trelated_file\ttransmitted\t" + Clean(RelativeTo(related, folder)) + "\n";
    }
    if (!m_strMasterFile.IsEmpty())
        text += "document\trelated_file\tmaster\t" + Clean(RelativeTo(m_strMasterFile, folder)) + "\n";

    CString date;
    struct tm local {
    };
    // Dividing by 10000 turns m_date into the seconds that localtime_r takes. The local time is
    // needed for its distance from GMT: 19800 seconds are written as "+5:30". The remainder is
    // made positive because it carries the sign of the offset, and -12600 has to give "-3:30".
    const time_t seconds = static_cast<time_t>(static_cast<long long>(m_date) / 10000);
    localtime_r(&seconds, &local);
    date.Format("%s (%+d:%02d)", static_cast<LPCTSTR>(m_date.Format("%#c")),
                static_cast<int>(local.tm_gmtoff / 3600),
                static_cast<int>(std::labs(local.tm_gmtoff % 3600) / 60));
    // Both dates are put into the info list before its text is fetched below, so they go out with
    // this header. They also stay in the document's list afterwards.
    if (m_infoList.GetMetaData()) {
        m_infoList.SetText("history\tdate", date);
        m_infoList.SetText("history\tdateGMT", m_date.FormatGmt("%#c"));
    }
    if (auto getLines =
            lw::CheckedHook(lw::GetLumwiseDocHooks().getDocumentLines, "LumwiseDocHooks::getDocumentLines"))
        getLines(this, text);
    if (m_infoList.GetMetaData())
        m_infoList.GetAllText(text, "");
    // The prefix is doubled because the reader takes the first word as the line's category and
    // strips it. What is left starts with "view" again, the prefix under which the views' hook is
    // given the lines.
    if (auto getViews = lw::CheckedHook(lw::GetLumwiseDocHooks().getViews, "LumwiseDocHooks::getViews"))
        getViews(this, text, "view\tview", viewFlags);
    text += "\n";

    const size_t length = static_cast<size_t>(text.GetLength());
    // The whole header is built in memory and written at once. fclose stands on the left of the &&
    // so that the file is closed even after a failed write, and its own result counts too because
    // buffered bytes may reach the disk only then.
    bool ok = std::fwrite(static_cast<LPCTSTR>(text), 1, length, f) == length;
    ok = std::fclose(f) == 0 && ok;
    return ok ? 1 : 0;
}

void CLumwiseDoc::WriteData(CFile* file, BYTE* data, int64_t bytes, int axis)
{
    // A file exception goes to the caller, whose save then fails and says why.
    if (axis <= 1) {
        WriteAll(*file, data, bytes);
        return;
    }
    // data holds a block over the axes below axis, and bytes counts its samples without gaps. k is
    // the block's outermost axis, s its number of entries and step their distance in memory.
    const int k = axis - 1;
    const int64_t s = m_aSigSize[k];
    const int64_t step = m_aIncr[k - 1];
    // If the entries fill the memory without gaps the block goes out in one write. With 30 rows of
    // 80 bytes, bytes is 2400: a row step of 80 matches, while a step of 96 gives 2880 and sends
    // the rows out one by one.
    if (bytes == s * step || s <= 0) {
        WriteAll(*file, data, bytes);
        return;
    }
    // The useful bytes are shared evenly among the entries, while data moves on by the larger
    // step. The gaps are thus skipped, and an entry that has gaps itself is split again one axis
    // further in.
    const int64_t part = bytes / s;
    for (int64_t i = 0; i < s; ++i) {
        WriteData(file, data, part, axis - 1);
        data += step;
    }
}

BOOL CLumwiseDoc::UpdateIcsFile()
{
    if (m_strDataFile.IsEmpty())
        return FALSE;
    // The message hands out the info list before the header is written, since IcsWrite takes its
    // lines from that same list.
    m_bufRefList.OnMessage(brmUpdateInfo, reinterpret_cast<UINT_PTR>(&m_infoList), 0);
    // IcsWrite shortens the path it is given, so it gets a local string and m_strDataFile stays
    // whole. The two -1 leave binary and huygens to the profile.
    std::string header = static_cast<LPCTSTR>(lw::IcsHeaderPath(m_strDataFile));
    return IcsWrite(header.data(), -1, -1, 0, 0) ? TRUE : FALSE;
}

// Writes the samples without the header, either as one file with the channels side by side or as
// one file per channel with a list of their names. A failure returns FALSE, with the reason in
// error if the caller passed one.
BOOL lw::IcsWriteData(CLumwiseDoc* doc, const char* path, bool separateChannels, CString* error)
{
    if (!doc || !path || !doc->m_pDataHolder) {
        if (error)
            *error = "There are no data to write.";
        return FALSE;
    }
    const CString base = WithoutExtension(path);
    doc->LockBuffer(INFINITE);
    // The release is tied to the scope because the function is left by returns and by exceptions,
    // and the buffer must be released on each of these ways.
    struct Unlock {
        CLumwiseDoc* doc;
        ~Unlock() { doc->ReleaseBuffer(); }
    } unlock{doc};
    // Names the file being worked on, for the error message. It is declared outside the try block
    // so that the handler can still read it.
    CString current = path;
    try {
        const int sample = doc->GetSampleBytes();
        const int* sig = doc->m_aSigSize;
        if (!separateChannels) {
            CFile file(path, CFile::modeCreate | CFile::modeWrite);
            // The bytes of one image with its channels: 2 bytes, 4 channels and 512 x 512 points
            // make 2097152. The cast comes first so that the product is not worked out in int.
            const int64_t planeBytes = static_cast<int64_t>(sample) * sig[1] * sig[2] * sig[3];
            for (int v = 0; v < sig[5]; ++v) {
                for (int p = 0; p < sig[4]; ++p) {
                    // first and count are indexed by axis. One p and one v are taken at a time, so
                    // the block covers the channels and the two image axes. The last argument is
                    // false here, where the block is read, and true in IcsRead, where it is
                    // filled.
                    int64_t first[7] = {0, 0, 0, 0, p, v, 0};
                    int64_t count[7] = {0, sig[1], sig[2], sig[3], 1, 1, 1};
                    CDocBlock block(doc->m_pDataHolder, first, count, false);
                    if (!block.Data())
                        AfxThrowFileException(CFileException::generic, -1, path);
                    doc->WriteData(&file, block.Data(), planeBytes, 4);
                }
            }
            file.Close();
            return TRUE;
        }
        const int channels = sig[1];
        const int digits = DigitsOf(channels);
        CString list;
        // Room for one row of one channel. In the block, neighbouring points of a channel may lie
        // a whole set of channels apart, so they are gathered here and a row goes out in one
        // write.
        std::vector<BYTE> line(static_cast<size_t>(sample) * static_cast<size_t>(sig[2]));
        for (int c = 0; c < channels; ++c) {
            CString name;
            // The number is padded with zeros to the width of the channel count: channel 3 of 12
            // in "/a/b" becomes "/a/b_03.ids".
            name.Format("%s_%.*u.ids", static_cast<LPCTSTR>(base), digits, static_cast<UINT>(c));
            current = name;
            CFile file(name, CFile::modeCreate | CFile::modeWrite);
            for (int v = 0; v < sig[5]; ++v) {
                for (int p = 0; p < sig[4]; ++p) {
                    int64_t first[7] = {0, c, 0, 0, p, v, 0};
                    int64_t count[7] = {0, 1, sig[2], sig[3], 1, 1, 1};
                    CDocBlock block(doc->m_pDataHolder, first, count, false);
                    if (!block.Data())
                        AfxThrowFileException(CFileException::generic, -1, name);
                    for (int y = 0; y < sig[3]; ++y) {
                        const BYTE* s = block.Data() + y * block.Step(3);
                        for (int x = 0; x < sig[2]; ++x)
                            std::memcpy(&line[static_cast<size_t>(x) * sample], s + x * block.Step(2),
                                        static_cast<size_t>(sample));
                        file.Write(line.data(), static_cast<UINT>(line.size()));
                    }
                }
            }
            file.Close();
            // The names go into the list without their folder and in channel order. IcsRead takes
            // line c as channel c and looks for the file beside the list.
            list += FileNameOf(name) + "\n";
        }
        // The list is written last. An error in a channel file leaves the try block earlier, so no
        // new list then names an incomplete series.
        current = base + ".isr";
        CFile listFile(current, CFile::modeCreate | CFile::modeWrite);
        listFile.Write(static_cast<LPCTSTR>(list), static_cast<UINT>(list.GetLength()));
        listFile.Close();
        return TRUE;
    } catch (CException* e) {
        char message[512] = "";
        // The text must be fetched before Delete, which ends the exception object.
        e->GetErrorMessage(message, sizeof message);
        e->Delete();
        if (error)
            error->Format("Error writing to file %s:\n%s.", static_cast<LPCTSTR>(current), message);
        return FALSE;
    }
}

// --- Reading ---

struct IcsReader {
    // Holds the raw values of one header column until IcsRead puts them into the document. scale
    // is the step per sample and extent the length of the whole axis. A sampleWidth of -1 means
    // not given. A line of positions fills either positions or names, depending on whether its
    // values are numbers.
    struct Axis {
        std::string name;
        long long size = 0;
        double origin = 0.0;
        double scale = 0.0;
        double extent = 0.0;
        std::string unit;
        double sampleWidth = -1.0;
        std::vector<double> positions;
        std::vector<std::string> names;
        std::vector<double> widths;
    };

    // Must be set before the first call of Line(), which stores the allowed line modes in the
    // document directly.
    CLumwiseDoc* doc = nullptr;
    CString path;
    int nAxes = 2;
    bool gotParameters = false;
    bool gotSizes = false;
    std::vector<Axis> axes = std::vector<Axis>(6);
    int sigBits = -1;
    bool real = false;
    bool isSigned = false;
    std::vector<int> byteOrder;
    std::string compression = "uncompressed";
    bool limitMinGiven = false;
    bool limitMaxGiven = false;
    double limitMin = 0.0;
    double limitMax = 0.0;
    // Set by the software line of the history. It changes how a scale without a range is read: as
    // the whole extent if the header has no document lines either.
    bool ours = false;
    // The three values of a "ch" line wait here, because the header has no channel column to put
    // them in. IcsRead uses them when it adds the missing channel axis.
    std::string chUnit = "channels";
    double chOrigin = 0.0;
    double chSampleWidth = -1.0;
    CString history, view, document, sensor;
    std::string refusal;

    int FindAxis(const std::string& name) const
    {
        for (int a = 0; a < nAxes; ++a) {
            if (axes[static_cast<size_t>(a)].name == name)
                return a;
        }
        return -1;
    }

    // false ends the header.
    bool Line(const std::string& raw)
    {
        // The line is split twice. tokens also break at spaces, which suits numbers and keywords;
        // fields break at tabs and line ends, so that a label such as "Channel A" stays in one
        // piece.
        std::vector<std::string> tokens = Split(raw, " \t\r\n");
        std::vector<std::string> fields = Split(raw, "\t\r\n");
        if (tokens.empty())
            return true;
        const std::string& category = tokens[0];
        auto rest = [&]() -> std::string {
            // Gives the text after the first tab with its inner tabs and spaces kept, for lines
            // that are handed on whole. A line without a tab gives an empty string.
            size_t tab = raw.find('\t');
            std::string r = tab == std::string::npos ? std::string() : raw.substr(tab + 1);
            while (!r.empty() && (r.back() == '\r' || r.back() == '\n'))
                r.pop_back();
            return r;
        };
        auto values = [&](size_t from) {
            // The start is limited to the number of tokens, so a line with fewer values than
            // expected gives an empty list instead of an iterator past the end.
            return std::vector<std::string>(tokens.begin() + static_cast<long>(std::min(from, tokens.size())),
                                            tokens.end());
        };
        auto tabValues = [&](size_t from) {
            return std::vector<std::string>(fields.begin() + static_cast<long>(std::min(from, fields.size())),
                                            fields.end());
        };
        // The third test compares nine characters, so "parameters" is taken as well as
        // "parameter". These categories mean nothing without a keyword, and such a line ends the
        // header; what was read before it is kept.
        if (category == "layout" || category == "representation" ||
            category.compare(0, 9, "parameter") == 0) {
            if (tokens.size() < 2)
                return false;
        }
        const std::string keyword = tokens.size() > 1 ? tokens[1] : std::string();
        if (category == "layout") {
            if (keyword == "parameters") {
                long long v = 0;
                if (tokens.size() > 2 && ParseInt(tokens[2], v)) {
                    gotParameters = true;
                    if (v > 6) {
                        refusal = "the image has more dimensions than a document can hold";
                        nAxes = 7;
                    } else {
                        nAxes = static_cast<int>(std::max(1LL, v));
                    }
                }
            } else if (keyword == "sizes") {
                auto v = values(2);
                // The count is compared with nAxes as it stands at this point, which is its
                // starting value of 2 if no parameters line came first.
                gotSizes = v.size() >= static_cast<size_t>(std::min(nAxes, 6));
                for (size_t i = 0; i < v.size() && i < 6; ++i) {
                    // A size that is no number becomes -1 and is refused later by the range check,
                    // where the message can name the dimension.
                    long long size = 0;
                    if (!ParseInt(v[i], size))
                        size = -1;
                    axes[i].size = size;
                }
                if (v.size() > 6)
                    refusal = "the image has more dimensions than a document can hold";
            } else if (keyword == "order") {
                auto v = values(2);
                for (size_t i = 0; i < v.size() && i < 6; ++i)
                    axes[i].name = v[i];
            } else if (keyword == "significant_bits" || keyword == "real_significant_bits") {
                long long v = 0;
                if (tokens.size() > 2 && ParseInt(tokens[2], v))
                    sigBits = static_cast<int>(std::clamp(v, -1LL, 1000LL));
            }
        } else if (category.compare(0, 9, "parameter") == 0) {
            if (keyword == "origin" || keyword == "scale" || keyword == "range") {
                auto v = values(2);
                for (size_t i = 0; i < v.size() && i < 6; ++i) {
                    double d = std::atof(v[i].c_str());
                    if (keyword == "origin")
                        axes[i].origin = d;
                    else if (keyword == "scale")
                        axes[i].scale = d;
                    else
                        axes[i].extent = d;
                }
            } else if (keyword == "units") {
                auto v = values(2);
                for (size_t i = 0; i < v.size() && i < 6; ++i) {
                    // The spellings for no unit become empty and later receive the axis default.
                    // "micrometer" is compared as a prefix, so "micrometers" also turns into "um".
                    std::string u = v[i];
                    if (u == "au" || u == "relative")
                        u.clear();
                    else if (u.compare(0, 10, "micrometer") == 0)
                        u = "um";
                    axes[i].unit = u;
                }
            } else if (keyword == "labels") {
                auto v = tabValues(2);
                for (size_t i = 0; i < v.size() && i < 6; ++i)
                    axes[i].name = v[i];
            } else if (keyword == "sample_width") {
                auto v = tabValues(2);
                if (v.empty())
                    return false;
                // The first value decides between the two forms. If it names an axis, the rest are
                // the widths of that axis' samples; otherwise the values are one common width per
                // axis.
                int a = FindAxis(v[0]);
                if (a >= 0) {
                    auto& w = axes[static_cast<size_t>(a)].widths;
                    w.clear();
                    for (size_t i = 1; i < v.size(); ++i)
                        w.push_back(std::atof(v[i].c_str()));
                } else {
                    for (size_t i = 0; i < v.size() && i < 6; ++i)
                        axes[i].sampleWidth = std::atof(v[i].c_str());
                }
            } else if (keyword == "lower_limit" || keyword == "higher_limit") {
                double d = 0.0;
                if (tokens.size() > 2 && ParseDouble(tokens[2], d)) {
                    (keyword == "lower_limit" ? limitMin : limitMax) = d;
                    (keyword == "lower_limit" ? limitMinGiven : limitMaxGiven) = true;
                }
            } else if (keyword == "allowedlinemodes") {
                long long v = 0;
                if (tokens.size() > 2 && ParseInt(tokens[2], v))
                    doc->m_nAllowedLineModes = static_cast<int>(v);
            } else if (int a = FindAxis(keyword); a >= 0) {
                // The fixed keywords are tested first, so an axis called "scale" can't take over
                // the scale line. The new list replaces both earlier lists of the axis.
                Axis& axis = axes[static_cast<size_t>(a)];
                axis.positions.clear();
                axis.names.clear();
                auto v = tabValues(2);
                // One value that is no number turns the whole line into names: "1 2 red" gives
                // three names and no positions, which keeps the entries in step with the samples.
                bool allNumbers = true;
                std::vector<double> numbers;
                for (const std::string& t : v) {
                    double d = 0.0;
                    if (ParseDouble(t, d))
                        numbers.push_back(d);
                    else
                        allNumbers = false;
                }
                if (allNumbers)
                    axis.positions = numbers;
                else
                    axis.names = v;
            } else if (keyword == "ch") {
                // Reached when no axis is called "ch", since the branch above would have taken the
                // line as positions. Fewer than three values end the header.
                auto v = tabValues(2);
                if (v.size() < 3)
                    return false;
                chUnit = v[0] == "relative" || v[0] == "au" ? std::string() : v[0];
                chOrigin = std::atof(v[1].c_str());
                chSampleWidth = std::atof(v[2].c_str());
            }
        } else if (category == "representation") {
            std::string value = tokens.size() > 2 ? tokens[2] : std::string();
            if (keyword == "format")
                real = value != "integer";
            else if (keyword == "sign")
                isSigned = value != "unsigned";
            else if (keyword == "compression")
                compression = value;
            else if (keyword == "byte_order") {
                // An unreadable entry becomes 0. Byte numbers start at 1, so 0 fits neither order
                // and the file is refused later.
                byteOrder.clear();
                for (const std::string& t : values(2)) {
                    long long b = 0;
                    byteOrder.push_back(ParseInt(t, b) ? static_cast<int>(b) : 0);
                }
            }
        } else if (category == "history") {
            std::string r = rest();
            history += ("history\t" + r + "\n").c_str();
            if (r.compare(0, 9, "software\t") == 0 && r.compare(9, 5, "Qz-K7") == 0)
                ours = true;
        } else if (category == "view") {
            // Taking off the category leaves the inner "view" prefix that IcsWrite had put there,
            // which is the form the setViews hook gets.
            view += (rest() + "\n").c_str();
        } else if (category == "document") {
            document += (rest() + "\n").c_str();
        } else if (category == "sensor") {
            sensor += ("sensor\t" + rest() + "\n").c_str();
        }
        return true;
    }
};

// Returns 1 on success and 0 after a message or for a null path. With readData 0 the document gets
// its size, calibration and texts from the header, and no data file is opened.
int CLumwiseDoc::IcsRead(const char* path, int readData)
{
    if (!path)
        return 0;
    const CString headerPath = lw::IcsHeaderPath(path);
    std::ifstream in(static_cast<LPCTSTR>(headerPath), std::ios::binary);
    if (!in) {
        CString text;
        text.Format("Error opening ics file %s", static_cast<LPCTSTR>(headerPath));
        ::MessageBoxA(nullptr, text, "File Open Error", MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    // Shows the reason and gives back 0, so that a check can refuse the file and leave the
    // function in one statement.
    auto refuse = [&](const std::string& why) {
        CString text;
        text.Format("Can't read %s: %s.", static_cast<LPCTSTR>(headerPath), why.c_str());
        Box(text);
        return 0;
    };
    try {
        IcsReader r;
        r.doc = this;
        r.path = headerPath;
        std::string line;
        bool first = true;
        while (std::getline(in, line)) {
            if (first) {
                first = false;
                continue; // the separators
            }
            if (!r.Line(line))
                break;
        }
        in.close();
        // first is still true when the file had no line at all. Without both layout lines the axis
        // count and sizes would be mere starting values.
        if (first || !r.gotParameters || !r.gotSizes)
            return refuse("the header is incomplete (no layout with parameters and sizes)");
        if (!r.refusal.empty())
            return refuse(r.refusal);
        if (r.compression != "uncompressed")
            return refuse("compressed data (" + r.compression + ") are not supported");
        for (int a = 0; a < r.nAxes; ++a) {
            if (r.axes[static_cast<size_t>(a)].size < 1 || r.axes[static_cast<size_t>(a)].size > INT32_MAX)
                return refuse("the size of dimension " + std::to_string(a) + " is not valid");
        }
        const long long bits = r.axes[0].size;
        if (r.real ? (bits != 32 && bits != 64) : bits > 32)
            return refuse(std::to_string(bits) + " bits per sample are not supported");
        // Rounds up to whole bytes: 8 bits give 1, 12 give 2 and 32 give 4. The size check above
        // has made sure that bits is at least 1.
        const int sampleBytes = static_cast<int>((bits - 1) / 8 + 1);
        bool swap = false;
        if (!r.byteOrder.empty()) {
            // The list must have one entry per byte and run straight up or straight down. For two
            // bytes "1 2" is taken as it is, "2 1" is swapped, and a single byte fits both and
            // needs no swap. A header without this line counts as ascending.
            bool ascending = static_cast<int>(r.byteOrder.size()) == sampleBytes;
            bool descending = ascending;
            for (int b = 0; b < static_cast<int>(r.byteOrder.size()); ++b) {
                ascending = ascending && r.byteOrder[static_cast<size_t>(b)] == b + 1;
                descending = descending && r.byteOrder[static_cast<size_t>(b)] == sampleBytes - b;
            }
            if (!ascending && !descending)
                return refuse("its byte order is not supported");
            swap = !ascending && sampleBytes > 1;
        }
        if (r.sigBits > bits)
            return refuse("its significant bits exceed the sample width");

        // The channel axis goes to position 1.
        int channelAxis = -1;
        for (int a = 1; a < r.nAxes; ++a) {
            const std::string& name = r.axes[static_cast<size_t>(a)].name;
            if (name == "channel" || name == "channels" || name == "ch") {
                channelAxis = a;
                break;
            }
        }
        // Keeps the place the channels have in the file, since the axis itself is moved below. The
        // value 1 also stands for a file without a channel axis, whose layout is the same as with
        // one channel.
        int fileChannelPos = 1;
        if (channelAxis < 0) {
            if (r.nAxes >= 6)
                return refuse("the image has more dimensions than a document can hold");
            // The document needs a channel axis at position 1, so one of size 1 is inserted and
            // the image axes move up by one. resize then drops the surplus entry at the end, which
            // is unused because fewer than six axes were given.
            IcsReader::Axis ch;
            ch.name = "ch";
            ch.size = 1;
            ch.unit = r.chUnit;
            ch.origin = r.chOrigin;
            ch.sampleWidth = r.chSampleWidth;
            ch.scale = 1.0;
            ch.extent = 1.0;
            r.axes.insert(r.axes.begin() + 1, ch);
            r.axes.resize(6);
            ++r.nAxes;
        } else {
            fileChannelPos = channelAxis;
            r.axes[static_cast<size_t>(channelAxis)].name = "ch";
            if (channelAxis > 1) {
                // The axis is copied before the erase, which would make a reference to it invalid.
                // Axes in the order bits, x, y, ch become bits, ch, x, y, and the image axes keep
                // their order.
                IcsReader::Axis ch = r.axes[static_cast<size_t>(channelAxis)];
                r.axes.erase(r.axes.begin() + channelAxis);
                r.axes.insert(r.axes.begin() + 1, ch);
            }
        }
        const bool channelLast = fileChannelPos > 1 && fileChannelPos == r.nAxes - 1;
        // A channel axis in the middle is refused when samples are to be read, since the loops
        // below handle it first or last. For the header alone the order in the data file does not
        // matter.
        if (readData && fileChannelPos > 1 && !channelLast) {
            Box("Can't read this type of data: channel dimension should be first or last");
            return 0;
        }
        for (int a = 0; a < 6; ++a) {
            IcsReader::Axis& axis = r.axes[static_cast<size_t>(a)];
            if (axis.name.empty())
                axis.name = lw::DefaultAxisLabel(a);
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
        // Integers take the smallest type that holds them: 12 bits give ptWord, plus 1 if signed.
        // Reals have been limited to 32 or 64 bits above.
        int type;
        if (r.real)
            type = bits > 32 ? ptDouble : ptFloat;
        else
            type = (bits <= 8 ? ptByte : bits <= 16 ? ptWord : ptDoubleword) + (r.isSigned ? 1 : 0);

        int sizes[6] = {1, 1, 1, 1, 1, 1};
        // labels points into these strings, so they must live and stay unchanged until Resize has
        // been called. The vector has its full length from the start, so the strings do not move.
        std::vector<std::string> names(6);
        char* labels[6];
        for (int a = 0; a < 6; ++a) {
            if (a < r.nAxes)
                sizes[a] = static_cast<int>(r.axes[static_cast<size_t>(a)].size);
            names[static_cast<size_t>(a)] = a < r.nAxes ? r.axes[static_cast<size_t>(a)].name : std::string();
            labels[a] = names[static_cast<size_t>(a)].data();
        }

        const CString idsPath = WithoutExtension(path) + ".ids";
        // The number of bytes the samples take up: 2 bytes, 3 channels and 512 x 512 points need
        // 1572864. The data file may be longer than this but not shorter.
        int64_t needed = sampleBytes;
        for (int a = 1; a < r.nAxes; ++a)
            needed *= sizes[a];
        if (!readData) {
            if (!Resize(type, r.nAxes, sizes, labels, 0, nullptr, 0))
                return 0;
        } else if (std::FILE* f = std::fopen(idsPath, "rb")) {
            struct Close {
                std::FILE* f;
                ~Close() { std::fclose(f); }
            } close{f};
            std::fseek(f, 0, SEEK_END);
            const long long length = std::ftell(f);
            std::fseek(f, 0, SEEK_SET);
            if (length < needed) {
                CString text;
                text.Format("error reading from file %s", static_cast<LPCTSTR>(idsPath));
                Box(text);
                return 0;
            }
            if (!channelLast && !swap) {
                // The file is already the store's layout: it becomes the store, read-only.
                CString keep = m_strDataFile;
                // The path must be in place before Resize is called for a store on that file. On
                // failure the old name comes back. On success it is emptied, and while it is empty
                // UpdateIcsFile returns without writing a header.
                m_strDataFile = idsPath;
                if (!Resize(type, r.nAxes, sizes, labels, 0, nullptr, -3)) {
                    m_strDataFile = keep;
                    return 0;
                }
                m_strDataFile.Empty();
            } else {
                if (!Resize(type, r.nAxes, sizes, labels, 0, nullptr, 0))
                    return 0;
                LockBuffer(INFINITE);
                struct Unlock {
                    CLumwiseDoc* doc;
                    ~Unlock() { doc->ReleaseBuffer(); }
                } unlock{this};
                BeginWaitCursor();
                struct Cursor {
                    CCmdTarget* t;
                    ~Cursor() { t->EndWaitCursor(); }
                } cursor{this};
                // Channel last: the file holds planes of one channel: x, y, then z, t, channel.
                const int channels = sizes[1];
                const int outer4 = sizes[4];
                const int outer5 = sizes[5];
                std::vector<BYTE> plane;
                if (channelLast)
                    plane.resize(static_cast<size_t>(sampleBytes) * sizes[2] * sizes[3]);
                // The channel loop is outermost because the file holds the complete images of one
                // channel before those of the next. With the channels first, a block already
                // covers them and the loop runs once.
                for (int c = 0; c < (channelLast ? channels : 1); ++c) {
                    for (int v = 0; v < outer5; ++v) {
                        for (int p = 0; p < outer4; ++p) {
                            int64_t firstE[7] = {0, channelLast ? c : 0, 0, 0, p, v, 0};
                            int64_t countE[7] = {0, channelLast ? 1 : channels, sizes[2], sizes[3], 1, 1, 1};
                            lw::CDocBlock block(m_pDataHolder, firstE, countE, true);
                            if (!block.Data())
                                AfxThrowFileException(CFileException::generic, -1, idsPath);
                            if (!channelLast) {
                                const size_t bytes =
                                    static_cast<size_t>(sampleBytes) * channels * sizes[2] * sizes[3];
                                // The image is read straight into the block in one call, which
                                // fits only if the block has no gaps. Its step to the next image
                                // must therefore equal the bytes read.
                                if (block.Step(4) != static_cast<int64_t>(bytes))
                                    AfxThrowFileException(CFileException::generic, -1, idsPath);
                                if (!ReadAll(f, block.Data(), bytes))
                                    AfxThrowFileException(CFileException::endOfFile, -1, idsPath);
                                if (swap) {
                                    for (size_t i = 0; i < bytes; i += static_cast<size_t>(sampleBytes))
                                        std::reverse(block.Data() + i, block.Data() + i + sampleBytes);
                                }
                                continue;
                            }
                            if (!ReadAll(f, plane.data(), plane.size()))
                                AfxThrowFileException(CFileException::endOfFile, -1, idsPath);
                            // The file has the points of one channel side by side, while the store
                            // keeps the channels of a point together. The points are therefore
                            // copied one by one, and Step(2) leaps over the other channels.
                            const BYTE* s = plane.data();
                            for (int y = 0; y < sizes[3]; ++y) {
                                BYTE* d = block.Data() + y * block.Step(3);
                                for (int x = 0; x < sizes[2]; ++x) {
                                    std::memcpy(d, s, static_cast<size_t>(sampleBytes));
                                    if (swap)
                                        std::reverse(d, d + sampleBytes);
                                    s += sampleBytes;
                                    d += block.Step(2);
                                }
                            }
                        }
                    }
                }
            }
        } else {
            // Without an .ids file the data may be a series with one file per channel, as
            // IcsWriteData writes it with separateChannels. The .isr file lists the names.
            const CString listPath = WithoutExtension(path) + ".isr";
            std::ifstream list(static_cast<LPCTSTR>(listPath), std::ios::binary);
            if (!list) {
                CString text;
                text.Format("error opening file %s or %s", path, static_cast<LPCTSTR>(listPath));
                Box(text);
                return 0;
            }
            if (!Resize(type, r.nAxes, sizes, labels, 0, nullptr, 0))
                return 0;
            LockBuffer(INFINITE);
            struct Unlock {
                CLumwiseDoc* doc;
                ~Unlock() { doc->ReleaseBuffer(); }
            } unlock{this};
            const CString folder = FolderOf(listPath);
            std::vector<BYTE> plane(static_cast<size_t>(sampleBytes) * sizes[2] * sizes[3]);
            for (int c = 0; c < m_aSigSize[1]; ++c) {
                std::string name;
                // A line holding nothing but line ends becomes empty too: find_last_not_of then
                // gives npos, and npos + 1 is 0. An empty or missing name stops the reading, since
                // the channel would have no file.
                if (!std::getline(list, name) ||
                    (name.erase(name.find_last_not_of("\r\n") + 1), name.empty())) {
                    CString text;
                    text.Format("error reading ids file name for color band %d from file %s", c + 1,
                                static_cast<LPCTSTR>(listPath));
                    Box(text);
                    return 0;
                }
                // A name starting with a slash is used as it stands. Others are looked for in the
                // folder of the list, so a series can be moved as a whole.
                CString channelPath = name[0] == '/' ? CString(name.c_str()) : folder + name.c_str();
                std::FILE* cf = std::fopen(channelPath, "rb");
                if (!cf) {
                    CString text;
                    text.Format("error opening file %s", static_cast<LPCTSTR>(channelPath));
                    Box(text);
                    return 0;
                }
                struct Close {
                    std::FILE* f;
                    ~Close() { std::fclose(f); }
                } close{cf};
                for (int v = 0; v < sizes[5]; ++v) {
                    for (int p = 0; p < sizes[4]; ++p) {
                        if (!ReadAll(cf, plane.data(), plane.size())) {
                            CString text;
                            text.Format("error reading from file %s", static_cast<LPCTSTR>(channelPath));
                            Box(text);
                            return 0;
                        }
                        int64_t firstE[7] = {0, c, 0, 0, p, v, 0};
                        int64_t countE[7] = {0, 1, sizes[2], sizes[3], 1, 1, 1};
                        lw::CDocBlock block(m_pDataHolder, firstE, countE, true);
                        if (!block.Data())
                            AfxThrowFileException(CFileException::generic, -1, channelPath);
                        const BYTE* s = plane.data();
                        for (int y = 0; y < sizes[3]; ++y) {
                            BYTE* d = block.Data() + y * block.Step(3);
                            for (int x = 0; x < sizes[2]; ++x) {
                                std::memcpy(d, s, static_cast<size_t>(sampleBytes));
                                if (swap)
                                    std::reverse(d, d + sampleBytes);
                                s += sampleBytes;
                                d += block.Step(2);
                            }
                        }
                    }
                }
            }
        }
        if (readData)
            CDocument::SetTitle(FileNameOf(WithoutExtension(idsPath)) + ".ids");

        // The calibration of every axis.
        for (int a = 0; a < 6; ++a) {
            IcsReader::Axis& axis = r.axes[static_cast<size_t>(a)];
            m_dOrigin[a] = axis.origin;
            // A given range comes first. Without it 512 samples with a step of 0.5 give 256,
            // except in the case marked by ours, where scale is the extent already. If the result
            // is 0 and no list exists, a sample counts as one unit; with a list the 0 stays and
            // marks the axis as placed by that list.
            double extent = axis.extent;
            if (extent == 0.0)
                extent = r.ours && r.document.IsEmpty() ? axis.scale : axis.size * axis.scale;
            if (extent == 0.0 && axis.names.empty() && axis.positions.empty())
                extent = m_aSigSize[a];
            m_dScale[a] = extent;
            m_strUnit[a] = axis.unit.empty() ? lw::DefaultAxisUnit(a) : axis.unit.c_str();
            m_dSampleWidth[a] = axis.sampleWidth;
            // The three lists are emptied before they are filled, so that nothing of the
            // document's earlier content mixes with the new axis.
            m_aPosition[a].RemoveAll();
            for (double d : axis.positions)
                m_aPosition[a].Add(d);
            m_aPositionText[a].RemoveAll();
            for (const std::string& s : axis.names)
                m_aPositionText[a].Add(s.c_str());
            m_aSampleWidth[a].RemoveAll();
            for (double d : axis.widths)
                m_aSampleWidth[a].Add(d);
        }
        // Channel positions 1, 2, ... are channel numbers, not a calibration.
        const int channels = m_aSize[1];
        if (m_aPosition[1].GetSize() >= channels) {
            // The positions must match the count exactly: 1, 2, 3 is numbering, 1, 2, 4 is a
            // calibration. Plain numbers are kept as texts with an extent of 0, from which
            // IcsWrite makes the same line again.
            bool numbered = true;
            for (int c = 0; c < channels; ++c)
                numbered = numbered && m_aPosition[1][c] == c + 1;
            if (numbered) {
                m_dScale[1] = 0.0;
                m_aPosition[1].RemoveAll();
                m_aPositionText[1].RemoveAll();
                for (int c = 0; c < channels; ++c) {
                    CString n;
                    n.Format("%d", c + 1);
                    m_aPositionText[1].Add(n);
                }
            }
        }
        // Resize was given the stored width, such as 16 bits. The significant 12 are put in
        // afterwards, and before GetLimits is called below.
        if (r.sigBits > 0) {
            m_aSize[0] = r.sigBits;
            m_aSigSize[0] = r.sigBits;
        }
        // Real data have no natural range, so without both limits in the header it is measured
        // from the samples. The flag is cleared first to have the extremes found anew. A limit
        // that the header does give replaces the computed one afterwards.
        if (readData && (type == ptFloat || type == ptDouble) && !(r.limitMinGiven && r.limitMaxGiven)) {
            m_bMaxMinValid = FALSE;
            GetChannelMaxMin();
            m_dLimitMin = m_dDataMin;
            m_dLimitMax = m_dDataMax;
        } else if (r.sigBits > 0) {
            GetLimits(this, m_dLimitMin, m_dLimitMax);
        }
        if (r.limitMinGiven)
            m_dLimitMin = r.limitMin;
        if (r.limitMaxGiven)
            m_dLimitMax = r.limitMax;
        // Written as a negation so that equal limits, reversed ones and a NaN are all caught. The
        // upper limit then lies one type step above the lower.
        if (!(m_dLimitMax > m_dLimitMin))
            m_dLimitMax = m_dLimitMin + m_dTypeStep;
        if (!r.document.IsEmpty())
            if (auto setLines = lw::CheckedHook(lw::GetLumwiseDocHooks().setDocumentLines,
                                                "LumwiseDocHooks::setDocumentLines"))
                setLines(this, r.document);
        if (m_infoList.GetMetaData()) {
            m_infoList.RemoveAll();
            // SetAllText is given a plain char pointer, so the texts are copied into local strings
            // that live until both calls are done.
            std::string h = static_cast<LPCTSTR>(r.history);
            std::string s = static_cast<LPCTSTR>(r.sensor);
            char* text = h.data();
            m_infoList.SetAllText(text, "history");
            text = s.data();
            m_infoList.SetAllText(text, "sensor");
        }
        // With exactly 32 channels the unit is set to "nm" whatever the header says, in the
        // document and, if present, in its metadata. The step for missing widths below depends on
        // this unit.
        if (channels == 32 && m_strUnit[1] != "nm") {
            m_strUnit[1] = "nm";
            if (m_pMetaData) {
                m_pMetaData->put_UnitByID(4, 1, CComBSTR("nm"));
                m_pMetaData->put_UnitByID(5, 1, CComBSTR("nm"));
            }
        }
        InitializeMetaDataFromDefault();
        if (m_strUnit[1] == "nm" && m_dSampleWidth[1] <= 0.0 && m_aSampleWidth[1].GetSize() < channels) {
            // Tries the resolution from the history first, which is why the info list must be
            // filled by now. Next comes the distance of the first two channels, 10 for 500 and
            // 510, and failing both it is 1.
            double resolution = 1.0;
            CString given;
            if (m_infoList.GetMetaData())
                m_infoList.GetText(given, "history\tspectral\tresolution", "");
            if (!given.IsEmpty())
                resolution = std::atof(given);
            else if (m_aPosition[1].GetSize() >= 2)
                resolution = m_aPosition[1][1] - m_aPosition[1][0];
            m_dSampleWidth[1] = resolution;
            if (m_pMetaData)
                m_pMetaData->put_ValueByID(5, 1, 0, CComVariant(resolution));
        }
        // The view lines come last, when the document has its size, calibration and limits.
        if (!r.view.IsEmpty())
            if (auto setViews =
                    lw::CheckedHook(lw::GetLumwiseDocHooks().setViews, "LumwiseDocHooks::setViews"))
                setViews(this, r.view, "view", 1);
        return 1;
    } catch (CFileException* e) {
        // File errors thrown while reading end here. The guards for buffer, cursor and files have
        // already run, so nothing is held while the message box is open.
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
