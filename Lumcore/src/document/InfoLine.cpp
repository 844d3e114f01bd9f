/*
 * Writes axis settings as tab-separated text lines and reads them back. A line is an optional
 * prefix, a key and its values; AppendAxisInfo builds the lines, and ReadAxisInfo finds each by
 * key through FindInfoLine and cuts its values with SplitInfoValues. Both work on the caller's
 * data through the pointers in AxisInfoFields. A scale of 0 marks an axis whose positions stand in
 * a line of their own, found by the axis label, so labels and scales must be read before
 * positions.
 */
#include "InfoLine.h"

#include "DocAxes.h"
#include "VkString.h"
#include "win32/format.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace lw
{

namespace
{

CString ToCString(std::string_view text)
{
    return CString(text.data(), static_cast<int>(std::min<size_t>(text.size(), INT_MAX)));
}

int AxesInUse(const AxisInfoFields& axes)
{
    return std::clamp(axes.nDims, 0, kDocAxes);
}

// The label as written: one field, the default label for an empty one.
CString LabelField(const AxisInfoFields& axes, int axis)
{
    // An empty field would be skipped by SplitInfoValues and shift the labels after it by one
    // axis.
    if (axes.pLabel[axis].IsEmpty())
        return DefaultAxisLabel(axis);
    return InfoField(axes.pLabel[axis]);
}

bool IsLineEnd(std::string_view text, size_t pos)
{
    return pos >= text.size() || text[pos] == '\t' || text[pos] == '\r' || text[pos] == '\n';
}

// The position line of an axis: the key followed by a tab or the end of its line, so a label
// that begins another axis's label does not take that axis's line.
bool FindPositionLine(std::string_view text, std::string_view key, InfoLine& line, size_t from)
{
    // With the key "position\tx", a line "position\txy\t1" matches but goes on with "y", so the
    // search restarts one character after the start of that match.
    while (FindInfoLine(text, key, line, from)) {
        if (IsLineEnd(text, line.begin))
            return true;
        from = line.begin - key.size() + 1;
    }
    return false;
}

// Stores the values as numbers if each one parses whole, otherwise all of them as names: "1\tfoo"
// gives the names "1" and "foo" and empties the positions.
void ReadPositions(std::string_view values, int axis, int size, CArrayFloat& position, CStringArray& names)
{
    size = std::max(size, 0);
    std::vector<std::string_view> items = SplitInfoValues(values, static_cast<size_t>(size));
    std::vector<double> numbers(items.size());
    bool allNumbers = true;
    for (size_t i = 0; i < items.size() && allNumbers; ++i)
        allNumbers = ParseWholeInfoNumber(items[i], numbers[i]);

    if (allNumbers) {
        if (position.GetSize() < size) {
            position.SetSize(size);
            for (int i = 0; i < size; ++i)
                position[i] = i + 1.0;
        }
        names.RemoveAll();
        for (int i = 0; i < size; ++i) {
            // A short line is continued in steps of 1: size 5 with "2\t4" gives 2, 4, 5, 6, 7. On
            // axis 0 the missing ones become 0.
            if (static_cast<size_t>(i) < numbers.size())
                position[i] = numbers[i];
            else
                position[i] = axis == 0 ? 0.0 : (i > 0 ? position[i - 1] : 0.0) + 1.0;
        }
        return;
    }
    position.RemoveAll();
    names.SetSize(size);
    for (int i = 0; i < size; ++i) {
        if (static_cast<size_t>(i) < items.size())
            names[i] = ToCString(items[i]);
        if (names[i].IsEmpty())
            names[i] = FormatCString("%d", i + 1);
    }
}

} // namespace

// Matches the key anywhere in the text, not just at a line start. For "date\t5\r\nx" and key
// "date\t", begin is 5, end is 6 without the line break and next is 8. When nothing is found, line
// stays as it was.
bool FindInfoLine(std::string_view text, std::string_view key, InfoLine& line, size_t from)
{
    if (from > text.size())
        return false;
    size_t at = text.find(key, from);
    if (at == std::string_view::npos)
        return false;
    line.begin = at + key.size();
    size_t feed = text.find('\n', line.begin);
    line.end = feed == std::string_view::npos ? text.size() : feed;
    line.next = feed == std::string_view::npos ? text.size() : feed + 1;
    if (line.end > line.begin && text[line.end - 1] == '\r')
        --line.end;
    return true;
}

// Empty fields are dropped, so "a\t\tb" gives two values. The results point into the given text,
// which must outlive them.
std::vector<std::string_view> SplitInfoValues(std::string_view values, size_t maxValues)
{
    std::vector<std::string_view> result;
    size_t pos = 0;
    while (pos < values.size() && result.size() < maxValues) {
        size_t tab = values.find('\t', pos);
        size_t end = tab == std::string_view::npos ? values.size() : tab;
        if (end > pos)
            result.push_back(values.substr(pos, end - pos));
        pos = end + 1;
    }
    return result;
}

CString InfoKeyPrefix(const char* prefix)
{
    // No prefix gives no leading tab. The writer still puts one before the key, but the search
    // finds the key behind it.
    if (!prefix || !*prefix)
        return CString();
    CString key(prefix);
    key += '\t';
    return key;
}

CString InfoField(const char* text)
{
    CString field(text ? text : "");
    field.Replace('\t', ' ');
    field.Replace('\r', ' ');
    field.Replace('\n', ' ');
    return field;
}

CString InfoNumber(double value)
{
    CString text = FormatCString("%f", value);
    // Keeps a small value from turning into 0, which as a scale would mean a position line:
    // 0.0000001 prints as "0.000000" and is written as "1e-07" instead.
    if (value != 0.0 && ParseInfoNumber(InfoText(text)) == 0.0)
        text = FormatCString("%.15g", value);
    return text;
}

CString ExactNumber(double value)
{
    CString text = FormatCString("%.15g", value);
    // Uses 17 digits when 15 do not read back to the same double: 0.1 stays "0.1", while 0.1 + 0.2
    // becomes "0.30000000000000004".
    if (std::strtod(text, nullptr) != value)
        text = FormatCString("%.17g", value);
    return text;
}

double ParseInfoNumber(std::string_view value)
{
    std::string copy(value);
    double number = 0.0;
    // Text after the number is ignored, so "12 px" gives 12; no number at all gives 0.
    if (Scan(copy.c_str(), "%lf", &number) != 1)
        return 0.0;
    return number;
}

bool ParseWholeInfoNumber(std::string_view value, double& number)
{
    std::string copy(value);
    double parsed = 0.0;
    int used = -1;
    // %n reports how many characters were read, which must be all of them: "12a" stops at 2 of 3
    // and fails. On failure number is left alone.
    if (Scan(copy.c_str(), "%lf%n", &parsed, &used) != 1 || used != static_cast<int>(copy.size()))
        return false;
    number = parsed;
    return true;
}

void AppendAxisInfo(CString& text, const char* prefix, int flags, const AxisInfoFields& axes)
{
    if (!prefix)
        prefix = "";
    const int dims = AxesInUse(axes);

    text += FormatCString("%s\tdate\t%I64d\n", prefix, static_cast<long long>(*axes.pDate));

    CString line = FormatCString("%s\tlabel", prefix);
    for (int a = 0; a < dims; ++a)
        line += "\t" + LabelField(axes, a);
    text += line + "\n";

    if (!(flags & kInfoScaling))
        return;

    line = FormatCString("%s\tscale", prefix);
    for (int a = 0; a < dims; ++a)
        line += "\t" + InfoNumber(axes.pScale[a]);
    text += line + "\n";

    for (int a = 0; a < dims; ++a) {
        if (axes.pScale[a] != 0.0)
            continue;
        line = FormatCString("%s\tposition\t", prefix) + LabelField(axes, a);
        const CArrayFloat& values = axes.pPosition[a];
        const CStringArray& names = axes.pPositionText[a];
        for (int i = 0; i < axes.pSize[a]; ++i) {
            // A name goes before a number, and an index with neither gets its count from 1, so
            // each index has a field.
            if (i < names.GetSize() && !names[i].IsEmpty())
                line += "\t" + InfoField(names[i]);
            else if (i < values.GetSize())
                line += "\t" + InfoNumber(values[i]);
            else
                line += FormatCString("\t%d", i + 1);
        }
        text += line + "\n";
    }

    line = FormatCString("%s\torigin", prefix);
    for (int a = 0; a < dims; ++a)
        line += "\t" + InfoNumber(axes.pOrigin[a]);
    text += line + "\n";

    line = FormatCString("%s\tunit", prefix);
    // An empty unit is written as "au" to keep its place in the line; ReadAxisInfo turns "au" back
    // into an empty one.
    for (int a = 0; a < dims; ++a)
        line += "\t" + (axes.pUnit[a].IsEmpty() ? CString("au") : InfoField(axes.pUnit[a]));
    text += line + "\n";
}

// A missing line leaves its fields as they were, apart from the date, which then takes a nonzero
// time. Sizes and nDims must be set beforehand, as the position lines are read by them.
void ReadAxisInfo(std::string_view text, const char* prefix, CLongTime time, AxisInfoFields& axes)
{
    const CString keyPrefix = InfoKeyPrefix(prefix);
    auto key = [&](const char* name) { return std::string(InfoText(keyPrefix)) + name; };
    auto values = [&](const InfoLine& line) { return text.substr(line.begin, line.end - line.begin); };
    InfoLine line;

    if (FindInfoLine(text, key("related_file\t"), line)) {
        std::string_view rest = values(line);
        rest.remove_prefix(std::min(rest.find_first_not_of('\t'), rest.size()));
        constexpr std::string_view transmitted = "transmitted";
        // Accepts "transmitted" as a whole field only, and takes the rest of the line after its
        // tab as the file.
        if (rest.substr(0, transmitted.size()) == transmitted && IsLineEnd(rest, transmitted.size()))
            *axes.pTransmittedFile = ToCString(rest.substr(std::min(transmitted.size() + 1, rest.size())));
    }

    if (FindInfoLine(text, key("date\t"), line)) {
        std::string copy(values(line));
        long long date = 0;
        if (Scan(copy.c_str(), "%I64d", &date) != 1)
            date = 0;
        *axes.pDate = CLongTime(date);
    } else if (static_cast<long long>(time) != 0) {
        *axes.pDate = time;
    }

    if (FindInfoLine(text, key("label\t"), line)) {
        std::vector<std::string_view> items = SplitInfoValues(values(line), kInfoAxisValues);
        for (size_t a = 0; a < items.size(); ++a)
            axes.pLabel[a] = ToCString(items[a]);
    }

    if (FindInfoLine(text, key("scale\t"), line)) {
        std::vector<std::string_view> items = SplitInfoValues(values(line), kInfoAxisValues);
        for (size_t a = 0; a < items.size(); ++a)
            axes.pScale[a] = ParseInfoNumber(items[a]);

        // Position lines are sought in axis order, each after the one before, so two axes with the
        // same label take successive lines. The first one missing ends the search for later axes
        // too.
        size_t from = line.next;
        for (int a = 0; a < AxesInUse(axes); ++a) {
            if (axes.pScale[a] != 0.0)
                continue;
            InfoLine position;
            if (!FindPositionLine(text, key("position\t") + std::string(InfoText(LabelField(axes, a))),
                                  position, from))
                break;
            ReadPositions(values(position), a, axes.pSize[a], axes.pPosition[a], axes.pPositionText[a]);
            from = position.next;
        }
    }

    if (FindInfoLine(text, key("origin\t"), line)) {
        std::vector<std::string_view> items = SplitInfoValues(values(line), kInfoAxisValues);
        for (size_t a = 0; a < items.size(); ++a)
            axes.pOrigin[a] = ParseInfoNumber(items[a]);
    }

    if (FindInfoLine(text, key("unit\t"), line)) {
        std::vector<std::string_view> items = SplitInfoValues(values(line), kInfoAxisValues);
        for (size_t a = 0; a < items.size(); ++a)
            axes.pUnit[a] = items[a] == "au" ? CString() : ToCString(items[a]);
    }
}

void AppendLastUsedFormat(CString& text, int index)
{
    text += FormatCString("document\tlast_used_format\t%d\n", index);
}

bool ReadLastUsedFormat(std::string_view text, int& index)
{
    InfoLine line;
    if (!FindInfoLine(text, "document\tlast_used_format\t", line))
        return false;
    std::string copy(text.substr(line.begin, line.end - line.begin));
    int value = 0;
    // A line with an unreadable number still counts as found and gives 0; without the line, index
    // is untouched.
    if (Scan(copy.c_str(), "%d", &value) != 1)
        value = 0;
    index = value;
    return true;
}

} // namespace lw
