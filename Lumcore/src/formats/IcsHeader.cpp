// The ICS header parser: header text to lw::IcsHeader, knowing nothing of documents.

#include "Ics.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <istream>

namespace lw
{

namespace
{

using Values = std::vector<std::string_view>;

// Finds where an ICS header ends and turns its text into an IcsHeader. ReadIcsHeader gathers
// chunks of a stream until the end line is seen; ParseIcsHeader cuts the text there, skips the
// separators line and hands the other lines to one Parser. The parser splits a line at blanks and
// tabs and again at tabs only, then chooses by its first two words. Adjacent separators count as
// one, so empty fields vanish. Results build up in the header, so a line that names an axis needs
// the axis count and names to be read before it.
Values Split(std::string_view line, std::string_view separators)
{
    Values out;
    size_t i = 0;
    while (i < line.size()) {
        size_t j = line.find_first_of(separators, i);
        if (j == std::string_view::npos)
            j = line.size();
        if (j > i)
            out.push_back(line.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

// A first beyond the end is clamped and gives an empty list, so callers need not check the length
// of a short line.
Values From(const Values& values, size_t first)
{
    return Values(values.begin() + static_cast<std::ptrdiff_t>(std::min(first, values.size())), values.end());
}

// The whole text must be a number: "12a" fails, and so does a value that overflows. The copy
// supplies the terminating zero a string_view lacks, and errno is cleared because strtoll sets it
// only on an error.
bool ParseInt(std::string_view text, long long& value)
{
    if (text.empty())
        return false;
    const std::string copy(text);
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(copy.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0';
}

// Stricter than Number: trailing characters make it fail, and an overflow becomes infinite and is
// refused by the isfinite test.
bool ParseDouble(std::string_view text, double& value)
{
    if (text.empty())
        return false;
    const std::string copy(text);
    char* end = nullptr;
    value = std::strtod(copy.c_str(), &end);
    return end && *end == '\0' && std::isfinite(value);
}

// As atof: the number the text begins with, 0 without one. "nan", "inf" and numbers beyond a
// double are none.
double Number(std::string_view text)
{
    const double value = std::atof(std::string(text).c_str());
    return std::isfinite(value) ? value : 0.0;
}

// Only the first ten characters are compared, so "micrometers" also becomes "um". Other units pass
// through unchanged.
std::string Unit(std::string_view unit)
{
    if (unit == "au" || unit == "relative")
        return std::string();
    if (unit.substr(0, 10) == "micrometer")
        return "um";
    return std::string(unit);
}

// The line's text after its first tab, without its line break.
std::string_view Rest(std::string_view line)
{
    // A line separated by blanks alone has no tab and gives an empty text.
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos)
        return {};
    std::string_view rest = line.substr(tab + 1);
    while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n'))
        rest.remove_suffix(1);
    return rest;
}

// The word must stand alone, so a line beginning with "endian" does not end the header.
bool IsEndLine(std::string_view line)
{
    return line.substr(0, 3) == "end" &&
           (line.size() == 3 || line[3] == '\t' || line[3] == ' ' || line[3] == '\r' || line[3] == '\n');
}

// Looks for the "end" line from the line that begins at scanned (0: the separators line, which is
// never a category) and moves scanned to the first line not complete yet. The header's length:
// through the end line, else the whole text.
size_t FindEndLine(std::string_view text, size_t& scanned, bool& ended)
{
    ended = false;
    while (scanned < text.size()) {
        const size_t feed = text.find('\n', scanned);
        // An unfinished last line leaves scanned at its beginning, so the next call sees that line
        // whole once more text has arrived.
        if (feed == std::string_view::npos)
            break;
        const bool first = scanned == 0;
        const std::string_view line = text.substr(scanned, feed - scanned);
        scanned = feed + 1;
        if (!first && IsEndLine(line)) {
            ended = true;
            return scanned;
        }
    }
    return text.size();
}

// Holds a reference to the header it fills, so the header must outlive it. tokens, fields and
// keyword are views into the current line and are replaced by each call of Line.
class Parser
{
  public:
    explicit Parser(IcsHeader& header) : h(header) {}

    // False ends the header.
    bool Line(std::string_view line)
    {
        // Tokens suit values without blanks; fields keep a blank inside a name, as in a label of
        // two words.
        tokens = Split(line, " \t\r\n");
        fields = Split(line, "\t\r\n");
        if (tokens.empty())
            return true;
        const std::string_view category = tokens[0];
        // Comparing nine characters accepts "parameters" as well as "parameter".
        const bool parameter = category.substr(0, 9) == "parameter";
        if ((category == "layout" || category == "representation" || parameter) && tokens.size() < 2)
            return false;
        keyword = tokens.size() > 1 ? tokens[1] : std::string_view();
        if (category == "ics_version")
            h.version = tokens.size() > 1 ? std::string(tokens[1]) : std::string();
        else if (category == "layout")
            Layout();
        else if (parameter)
            return Parameter();
        else if (category == "representation")
            Representation();
        else if (category == "source")
            Source();
        else if (category == "history") {
            const std::string_view rest = Rest(line);
            h.history.append("history\t").append(rest).append("\n");
            // The first test proves that rest has at least nine characters; without it substr(9,
            // 5) could throw on a shorter text.
            if (rest.substr(0, 9) == "software\t" && rest.substr(9, 5) == "Qz-K7")
                h.ours = true;
        } else if (category == "view")
            h.view.append("view\t").append(Rest(line)).append("\n");
        else if (category == "document")
            h.document.append("document\t").append(Rest(line)).append("\n");
        else if (category == "sensor")
            h.sensor.append("sensor\t").append(Rest(line)).append("\n");
        // Unknown categories reach this point too and are skipped without ending the header.
        return true;
    }

  private:
    size_t AxisCount() const { return static_cast<size_t>(h.nAxes); }

    void Layout()
    {
        if (keyword == "parameters") {
            long long v = 0;
            if (tokens.size() > 2 && ParseInt(tokens[2], v)) {
                h.gotParameters = true;
                h.tooManyAxes = h.tooManyAxes || v > kIcsMaxAxes;
                // Keeps later loops inside the axes array: 9 is read as 6 with tooManyAxes set,
                // and 0 as 1. A value that is no number leaves the count as it was.
                h.nAxes = static_cast<int>(std::clamp(v, 1LL, static_cast<long long>(kIcsMaxAxes)));
            }
        } else if (keyword == "sizes") {
            const Values v = From(tokens, 2);
            // Compares with the axis count known so far, which is 2 until a "parameters" line is
            // read. Four axes with three sizes leave gotSizes false.
            h.gotSizes = v.size() >= AxisCount();
            h.tooManyAxes = h.tooManyAxes || v.size() > static_cast<size_t>(kIcsMaxAxes);
            for (size_t i = 0; i < v.size() && i < static_cast<size_t>(kIcsMaxAxes); ++i) {
                long long size = 0;
                h.axes[i].size = ParseInt(v[i], size) ? size : -1;
            }
        } else if (keyword == "order") {
            // Names are separated by tabs; a header that separates them by blanks only is read
            // at blanks, so that a name with a blank keeps the names after it in place.
            Values v = From(fields, 2);
            if (v.size() < AxisCount())
                v = From(tokens, 2);
            for (size_t i = 0; i < v.size() && i < static_cast<size_t>(kIcsMaxAxes); ++i)
                h.axes[i].order = v[i];
        } else if (keyword == "significant_bits" || keyword == "real_significant_bits") {
            long long v = 0;
            if (tokens.size() > 2 && ParseInt(tokens[2], v))
                h.sigBits = static_cast<int>(std::clamp(v, -1LL, 1000LL));
        }
    }

    bool Parameter()
    {
        const size_t n = static_cast<size_t>(kIcsMaxAxes);
        if (keyword == "origin" || keyword == "scale" || keyword == "range") {
            const Values v = From(tokens, 2);
            for (size_t i = 0; i < v.size() && i < n; ++i) {
                double& field = keyword == "origin"  ? h.axes[i].origin
                                : keyword == "scale" ? h.axes[i].scale
                                                     : h.axes[i].extent;
                // A malformed value becomes 0 but still takes its place, so the values after it
                // stay with their axes.
                field = Number(v[i]);
            }
        } else if (keyword == "units") {
            const Values v = From(tokens, 2);
            for (size_t i = 0; i < v.size() && i < n; ++i)
                h.axes[i].unit = Unit(v[i]);
        } else if (keyword == "labels") {
            const Values v = From(fields, 2);
            for (size_t i = 0; i < v.size() && i < n; ++i)
                h.axes[i].label = v[i];
        } else if (keyword == "sample_width") {
            // The line has two forms. If the first value names an axis, the rest are that axis's
            // widths, one per sample; otherwise each value is the single width of the axis at its
            // position. So "ch", "20", "30" gives the ch axis two widths, while "1", "0.2" sets
            // axes 0 and 1.
            const Values v = From(fields, 2);
            if (v.empty())
                return false;
            if (int a = h.FindAxis(v[0]); a >= 0) {
                std::vector<double>& widths = h.axes[a].widths;
                widths.clear();
                for (size_t i = 1; i < v.size(); ++i)
                    widths.push_back(Number(v[i]));
            } else {
                for (size_t i = 0; i < v.size() && i < n; ++i)
                    h.axes[i].sampleWidth = Number(v[i]);
            }
        } else if (keyword == "lower_limit" || keyword == "higher_limit") {
            const bool lower = keyword == "lower_limit";
            double d = 0.0;
            // The given flag separates a limit of 0 from no limit; a value that is no number
            // changes neither.
            if (fields.size() > 2 && ParseDouble(fields[2], d)) {
                (lower ? h.limitMin : h.limitMax) = d;
                (lower ? h.limitMinGiven : h.limitMaxGiven) = true;
            }
        } else if (keyword == "allowedlinemodes") {
            long long v = 0;
            // The range is checked before narrowing, so a value outside int is ignored instead of
            // wrapped.
            if (fields.size() > 2 && ParseInt(fields[2], v) && v >= INT32_MIN && v <= INT32_MAX) {
                h.allowedLineModes = static_cast<int>(v);
                h.allowedLineModesGiven = true;
            }
        } else if (int a = h.FindAxis(keyword); a >= 0) {
            IcsAxis& axis = h.axes[a];
            axis.positions.clear();
            axis.names.clear();
            const Values v = From(fields, 2);
            std::vector<double> numbers;
            // One value that is no number turns the whole line into names: "0", "1", "DAPI" gives
            // three names and no positions. A line without values leaves both lists empty.
            bool allNumbers = true;
            for (std::string_view t : v) {
                double d = 0.0;
                allNumbers = allNumbers && ParseDouble(t, d);
                numbers.push_back(d);
            }
            if (allNumbers)
                axis.positions = std::move(numbers);
            else
                axis.names.assign(v.begin(), v.end());
        } else if (keyword == "ch") {
            // Reached only when no axis has the name "ch"; otherwise the branch above takes the
            // line.
            const Values v = From(fields, 2);
            if (v.size() < 3)
                return false;
            h.chUnit = Unit(v[0]);
            h.chOrigin = Number(v[1]);
            h.chSampleWidth = Number(v[2]);
        }
        return true;
    }

    // Missing or unknown values fall to the last choice: a format other than "integer" or
    // "complex" is read as real, and a sign other than "unsigned" as signed.
    void Representation()
    {
        const std::string_view value = tokens.size() > 2 ? tokens[2] : std::string_view();
        if (keyword == "format")
            h.format = value == "integer"   ? IcsFormat::Integer
                       : value == "complex" ? IcsFormat::Complex
                                            : IcsFormat::Real;
        else if (keyword == "sign")
            h.isSigned = value != "unsigned";
        else if (keyword == "compression")
            h.compression = value;
        else if (keyword == "byte_order") {
            h.byteOrder.clear();
            for (std::string_view t : From(tokens, 2)) {
                long long b = 0;
                // An entry that is unreadable or outside 1 to 64 is kept as 0, so the others hold
                // their positions: "2 x 1" gives 2, 0, 1.
                h.byteOrder.push_back(ParseInt(t, b) && b > 0 && b <= 64 ? static_cast<int>(b) : 0);
            }
        }
    }

    // "source file <name> [<offset>]" and "source offset <offset>"; the name may hold blanks.
    void Source()
    {
        const Values v = From(fields, 2);
        auto offset = [&](std::string_view text) {
            long long value = 0;
            // An offset that cannot be read becomes -1, which keeps it apart from the default 0.
            h.sourceOffset = ParseInt(text, value) ? value : -1;
        };
        if (keyword == "file" && !v.empty()) {
            h.sourceFile = v[0];
            if (v.size() > 1)
                offset(v[1]);
        } else if (keyword == "offset" && !v.empty()) {
            offset(v[0]);
        }
    }

    IcsHeader& h;
    Values tokens;
    Values fields;
    std::string_view keyword;
};

} // namespace

// Order names of all axes are tried before any label, so a label cannot hide a later axis's order
// name. Axes beyond nAxes are not searched, even if values were stored for them.
int IcsHeader::FindAxis(std::string_view name) const
{
    for (int a = 0; a < nAxes; ++a) {
        if (axes[a].order == name)
            return a;
    }
    for (int a = 0; a < nAxes; ++a) {
        if (!axes[a].label.empty() && axes[a].label == name)
            return a;
    }
    return -1;
}

size_t IcsHeaderLength(std::string_view text, bool& ended)
{
    size_t scanned = 0;
    return FindEndLine(text, scanned, ended);
}

IcsHeader ParseIcsHeader(std::string_view text)
{
    IcsHeader header;
    bool ended = false;
    const size_t length = IcsHeaderLength(text, ended);
    text = text.substr(0, length);
    header.ended = ended;
    // The offset counts from the start of the text and stays 0 when there is no end line.
    header.dataOffset = ended ? length : 0;

    Parser parser(header);
    size_t start = 0;
    bool first = true;
    while (start < text.size()) {
        size_t feed = text.find('\n', start);
        // A last line without a line break is still parsed.
        const size_t end = feed == std::string_view::npos ? text.size() : feed;
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // The first line is noted but its content is not used; Split works with fixed separators.
        if (first) {
            first = false;
            header.hasSeparators = true;
            continue;
        }
        // When the parser stops early, ended and dataOffset keep the values found above. An end
        // line without a line break stops the loop too, though ended stays false.
        if (IsEndLine(line) || !parser.Line(line))
            break;
    }
    return header;
}

bool ReadIcsHeader(std::istream& in, IcsHeader& header, std::string* why)
{
    std::string text;
    std::vector<char> chunk(size_t(1) << 16);
    size_t scanned = 0;
    bool ended = false;
    while (in && !ended) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        // The last read may come up short and fail the stream, yet its bytes still count; the loop
        // condition then ends the reading.
        const std::streamsize got = in.gcount();
        if (got <= 0)
            break;
        text.append(chunk.data(), static_cast<size_t>(got));
        // scanned is kept between chunks, so complete lines are not searched again.
        FindEndLine(text, scanned, ended);
        // The limit applies only while no end line has been found, and it keeps a stream that is
        // no header from being read into memory without bound.
        if (!ended && text.size() > kIcsMaxHeaderText) {
            if (why)
                *why = "the header is longer than 64 MiB";
            return false;
        }
    }
    if (text.empty()) {
        if (why)
            *why = "the header is empty";
        return false;
    }
    // The header is assigned only here, so a failed read leaves the caller's object unchanged. The
    // text may hold image data after the end line, which the parser cuts off.
    header = ParseIcsHeader(text);
    return true;
}

} // namespace lw
