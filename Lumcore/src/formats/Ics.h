#pragma once
// ICS/IDS image files: the description of a header (lw::IcsHeader) as the header parser gives it,
// the paths of a header's files, and the data writer. The document's IcsRead and IcsWrite
// (LumwiseDoc.h) build on these; readers of other formats that carry an ICS header (TIFF) parse it
// with the same parser.

#include "LumcoreExport.h"

#include "mfc/CString.h"
#include "win32/types.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CFile;
class CLumwiseDoc;
struct IColorSchemeCollection;
struct IProgress;

namespace lw
{

class CSafeSave;

// The axes a header may describe: the document's six.
constexpr int kIcsMaxAxes = 6;
// Longer header texts are refused; real headers have a few kilobytes.
constexpr size_t kIcsMaxHeaderText = size_t(64) << 20;

struct IcsAxis {
    // The name on the "layout order" line: it decides the axis's role (the channel axis).
    std::string order;
    // The name on the "parameter labels" line, empty when not given; it may hold blanks.
    std::string label;
    // From "layout sizes"; -1 when the value is not a whole number. Axis 0: bits per sample.
    int64_t size = 0;
    double origin = 0.0;
    double scale = 0.0;  // "parameter scale": the distance between two samples
    double extent = 0.0; // "parameter range"
    std::string unit;    // "au" and "relative" read as empty, "micrometer..." as "um"
    double sampleWidth = -1.0;
    std::vector<double> positions;  // a "parameter <axis>" line of numbers
    std::vector<std::string> names; // a "parameter <axis>" line with a value that is no number
    std::vector<double> widths;     // "parameter sample_width <axis>"
};

enum class IcsFormat { Integer, Real, Complex };

// What a header says, line by line, before it is fitted to a document.
struct LUMCORE_API IcsHeader {
    bool hasSeparators = false; // the first line (the separators) was there
    std::string version;        // the value of "ics_version"
    int nAxes = 2;              // "layout parameters", kept within 1..6
    bool gotParameters = false;
    bool gotSizes = false;    // as many sizes as axes
    bool tooManyAxes = false; // more than six axes were given
    IcsAxis axes[kIcsMaxAxes];
    int sigBits = -1; // "significant_bits" or "real_significant_bits", the later line
    IcsFormat format = IcsFormat::Integer;
    bool isSigned = false;
    std::vector<int> byteOrder; // empty when not given
    std::string compression = "uncompressed";
    bool limitMinGiven = false;
    bool limitMaxGiven = false;
    double limitMin = 0.0;
    double limitMax = 0.0;
    bool allowedLineModesGiven = false;
    int allowedLineModes = -1;
    bool ours = false; // "history software" names this system
    // "parameter ch": the channel axis of a header that leaves it out (one channel).
    std::string chUnit = "channels";
    double chOrigin = 0.0;
    double chSampleWidth = -1.0;
    // "source file" and "source offset" (version 2): the data's file and where they begin.
    std::string sourceFile;
    int64_t sourceOffset = 0;
    // An "end" line ended the header; the data of a single-file header begin at dataOffset.
    bool ended = false;
    size_t dataOffset = 0;
    // The lines of the system's own categories with their category, each ended by "\n".
    std::string history, sensor, view, document;

    bool IsVersion2() const { return version.size() >= 2 && version[0] == '2' && version[1] == '.'; }
    // The axis (below nAxes) whose order name, else whose label, is name; -1 when none is.
    int FindAxis(std::string_view name) const;
};

// Parses header text up to its end or its "end" line. Lines the parser does not know are skipped;
// a category line without a keyword ("layout", "parameter", "representation"), a "sample_width"
// without values or a "parameter ch" with fewer than three values ends the header there.
LUMCORE_API IcsHeader ParseIcsHeader(std::string_view text);
// The length of the header in text: through its "end" line, else the whole text; ended tells
// which. An "end" line counts only when its line break is in the text.
LUMCORE_API size_t IcsHeaderLength(std::string_view text, bool& ended);
// Reads a header from a stream, up to its "end" line or the stream's end, and parses it. The
// stream may be read past the end line: a single-file header's data begin at dataOffset from
// where the stream started. False, with the reason in why, when the stream gives nothing or more
// than kIcsMaxHeaderText bytes without an end line.
LUMCORE_API bool ReadIcsHeader(std::istream& in, IcsHeader& header, std::string* why = nullptr);

// Applies a header to a document that already holds its pixels (a TIFF file's description): the
// axes' labels and calibration, significant bits, limits, the system's own lines and the views'
// settings and colours, as an ICS read gives them. The pixels stay; false, with nothing changed,
// when the header does not describe the document's pixel type and sizes. path: the file read
// (its last-write time is the document's date when the header gives none).
LUMCORE_API bool ApplyIcsHeader(CLumwiseDoc* doc, const IcsHeader& header, const char* path);

// The path with its extension (from the last "." after the last "/") replaced by ".ics", or by
// ".ICS" when the extension is in capitals.
LUMCORE_API CString IcsHeaderPath(const CString& path);

// The name of channel k's data file among channels separate files: "<base>_<k>.ids", with as many
// digits as the channel count has (a_0.ids for up to 9 channels, a_00.ids from 10).
LUMCORE_API CString IcsChannelFileName(const char* base, int channels, int k);

// The header of channel k's data file of a separate-channel save: the document as one channel at
// k's position (its name, wavelength and width), with the document's metadata but no views. The
// caller commits the save with the data files.
LUMCORE_API void IcsWriteChannelHeader(CLumwiseDoc* doc, lw::CSafeSave& save, const char* headerPath,
                                       int channel, int huygens, int skipChannelScale, int unixText);
// Header text into the save: lines end in "\n" with unixText, else in "\r\n".
LUMCORE_API void WriteIcsText(lw::CSafeSave& save, CString text, int unixText);

// Writes the significant part of the document's pixels as ICS data: one ".ids" file at path, or,
// with separateChannels, one file per channel "<base>_<n>.ids" and the list "<base>.isr". Every
// file is written beside its target and takes its place only when all are complete, so a failure
// leaves the old files as they were. The header is written separately (IcsWrite). FALSE with a
// message in error when a file could not be written completely. progress, when given, hears the
// share written in percent (on the calling thread). With prepared, the complete files are flushed
// but not renamed: they go to prepared, for the caller's CommitTogether with the header.
LUMCORE_API BOOL IcsWriteData(CLumwiseDoc* doc, const char* path, bool separateChannels,
                              CString* error = nullptr, IProgress* progress = nullptr,
                              std::vector<std::unique_ptr<lw::CSafeSave>>* prepared = nullptr);
// The document's significant samples into an open file, block by block as its store holds them (a
// mapped or multi-file store is no one piece of memory). The caller holds the buffer lock. A failed
// write throws the file's exception; a store that gives no block, a CFileException.
LUMCORE_API void IcsWriteStore(CLumwiseDoc* doc, CFile& file);

// "Error writing to file %s:\n%s." with the system's text for the error code.
LUMCORE_API CString IcsWriteFailureText(const CString& path, DWORD code);
// The same with the cause as text.
LUMCORE_API CString IcsWriteFailureText(const CString& path, const CString& reason);

// The colours of the views that took theirs from the file (view lines with a colour): the
// multi-colour scheme shows their red, green and blue channels in the library's "red", "green" and
// "blue", the lookup-table scheme their lookup-table channel; scheme 0 becomes active for a view
// showing 24-bit colour (and only when multiSample), scheme 1 otherwise. Under the view-list lock.
LUMCORE_API void SetUpViewColorSchemes(CLumwiseDoc* doc, IColorSchemeCollection* schemes, bool multiSample);
// A document read without colour schemes gets the library's default collection, sized to its
// views and channels (one channel: the lookup-table scheme for view 0) and set up for its views;
// a document whose channel axis is in "nm" also gets the true-colour scheme (the third mode).
// Nothing without the colour-scheme library.
LUMCORE_API void SetDefaultColorSchemes(CLumwiseDoc* doc);
// The collection's true-colour scheme (appended when it has none) with one map per channel in the
// colour of the channel's wavelength (the channel positions, else origin and scale).
LUMCORE_API void SetTrueColorMaps(CLumwiseDoc* doc, IColorSchemeCollection* schemes);

} // namespace lw
