#pragma once
// Info lines: the tab-separated settings lines that documents, views and the ICS header share.
// A line is the category (or a caller's prefix), a tab, the key and tab-separated values, ended by
// "\n" ("\r\n" is read too). Keys are found by plain substring search, the first occurrence
// counting; empty values are skipped, so a run of tabs is one separator.

#include "LumcoreExport.h"
#include "TypedArrays.h"
#include "VkTime.h"
#include "mfc/CString.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace lw
{

// Flags of the document's GetInfo.
constexpr int kInfoScaling = 0x01;  // with the scale, position, origin and unit lines
constexpr int kInfoMetaData = 0x02; // with the metadata list
constexpr int kInfoViews = 0x20;    // with the view lines
constexpr int kInfoSpots = 0x40;    // with the spots manager's lines
// Any of the list flags selects the list form; otherwise the axis form is written.
constexpr bool IsInfoListForm(int flags)
{
    return (flags & (kInfoMetaData | kInfoViews | kInfoSpots)) != 0;
}
// Times of the document's SetInfo that select a form; any other time reads the axis form.
constexpr long long kInfoReadViews = -2;
constexpr long long kInfoReadList = -1;

constexpr size_t kInfoAxisValues = 6; // values taken from a label, scale, origin or unit line

// The values of a line found by its key, as offsets into the text.
struct InfoLine {
    size_t begin = 0; // the first character after the key
    size_t end = 0;   // the end of the line's text, before its "\r\n" or "\n"
    size_t next = 0;  // the start of the following line, or the text's length
};

inline std::string_view InfoText(const CString& text)
{
    return {static_cast<const char*>(text), static_cast<size_t>(text.GetLength())};
}

// Finds the first occurrence of key at or after from.
LUMCORE_API bool FindInfoLine(std::string_view text, std::string_view key, InfoLine& line, size_t from = 0);
// The values of a line, without the empty ones, at most maxValues of them.
LUMCORE_API std::vector<std::string_view> SplitInfoValues(std::string_view values,
                                                          size_t maxValues = static_cast<size_t>(-1));
// The key prefix of a caller's prefix: the prefix and a tab, or nothing for an empty prefix.
LUMCORE_API CString InfoKeyPrefix(const char* prefix);
// The text as one field: tabs and line breaks become spaces, so a value can't split its line.
LUMCORE_API CString InfoField(const char* text);
// "%f" of the value; a value that "%f" would show as zero but is not zero is written "%.15g".
LUMCORE_API CString InfoNumber(double value);
// The value with as few digits as read it back exactly ("%.15g", else "%.17g").
LUMCORE_API CString ExactNumber(double value);
// The number a value starts with ("%lf"); 0 when it doesn't start with one.
LUMCORE_API double ParseInfoNumber(std::string_view value);
// True when the whole value is one number ("%lf%n" reads it to its end).
LUMCORE_API bool ParseWholeInfoNumber(std::string_view value, double& number);

// The document's axis members that the axis form writes and reads: each pointer is to the
// document's array of six (the sizes are read only).
struct AxisInfoFields {
    int nDims = 0; // axes in use
    const int* pSize = nullptr;
    CLongTime* pDate = nullptr;
    CString* pLabel = nullptr;
    double* pScale = nullptr;
    CArrayFloat* pPosition = nullptr;
    CStringArray* pPositionText = nullptr;
    double* pOrigin = nullptr;
    CString* pUnit = nullptr;
    CString* pTransmittedFile = nullptr; // one string
};

// Appends the axis form: the date and label lines, and with kInfoScaling the scale, position,
// origin and unit lines. Every line begins with the prefix and a tab, also for an empty prefix.
// An empty label is written as the axis's default label and an empty unit as "au", so that no
// value goes missing when it is read back.
LUMCORE_API void AppendAxisInfo(CString& text, const char* prefix, int flags, const AxisInfoFields& axes);
// Reads the axis form; lines that are missing leave their members as they are, except the date,
// which becomes time unless time is 0. Numbers that don't parse read as 0.
LUMCORE_API void ReadAxisInfo(std::string_view text, const char* prefix, CLongTime time,
                              AxisInfoFields& axes);

// "document\tlast_used_format\t%d\n": the index of the save format last used.
LUMCORE_API void AppendLastUsedFormat(CString& text, int index);
// False, and index unchanged, when the text has no such line.
LUMCORE_API bool ReadLastUsedFormat(std::string_view text, int& index);

} // namespace lw
