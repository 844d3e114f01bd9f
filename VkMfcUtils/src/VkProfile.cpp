/*
 * Reads, writes, edits and compares INI-style profile files through the platform's profile
 * functions. Lists of sections or lines arrive as text blocks in which a zero ends each string and
 * an empty string ends the list; ReadGrowing fetches them and FillArray splits them into arrays.
 * CProfileSection keeps such a block in memory: GetSection loads it, the line methods change the
 * copy, and nothing reaches the file until SetSection. CompareProfiles builds on the array readers
 * to find differences between two files. The save questions at the end share a flag that answers
 * yes without asking.
 */
#include "VkProfile.h"

#include "VkDialog.h"

#include "VkPath.h"
#include "VkRecorder.h"
#include "VkString.h"

#include "win32/appprofile.h"
#include "win32/debug.h"
#include "win32/format.h"
#include "win32/profile.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// While nonzero, both save questions answer yes at once and show no dialog.
int g_bSaveAllChangedSettings = 0;

namespace
{

// Calls a list-reading profile function with a buffer that grows by 512 until the list fits.
template <class Read> std::vector<char> ReadGrowing(Read read, DWORD& count)
{
    // The platform reports a list that was cut short by returning the buffer size less two. The
    // first try uses 514 bytes, so a count of 512 means another round with 1026. A list that fits
    // exactly is read once more, which does no harm.
    std::vector<char> buffer;
    DWORD size = 2;
    do {
        size += 512;
        buffer.assign(size, '\0');
        count = read(buffer.data(), size);
    } while (count == size - 2);
    return buffer;
}

// Steps from string to string by length plus one and stops at the empty one, so the block must end
// in two zeros, or be a lone zero for an empty list. Old contents of the array are dropped.
LONG FillArray(CStringArray& out, const char* list)
{
    out.RemoveAll();
    for (const char* p = list; *p; p += std::strlen(p) + 1)
        out.Add(p);
    return static_cast<LONG>(out.GetSize());
}

} // namespace

BOOL SetPrivateProfileInt(const char* section, const char* key, int value, const char* file)
{
    return WritePrivateProfileStringA(section, key, lw::Format("%d", value).c_str(), file);
}

// A missing key makes the platform copy the fallback text, so the default then comes back rounded
// to 12 significant digits. Text that doesn't scan as a number returns the default unrounded.
double GetPrivateProfileFloat(const char* section, const char* key, double defaultValue, const char* file)
{
    std::string fallback = lw::Format("%.12lg", defaultValue);
    // One byte longer than the size passed to the platform, so the text stays terminated.
    char text[257] = {};
    ::GetPrivateProfileStringA(section, key, fallback.c_str(), text, 256, file);
    double value = 0;
    // "nan" scans, but is no number: as unreadable as any other text.
    if (lw::Scan(text, "%lf", &value) != 1 || std::isnan(value))
        return defaultValue;
    return value;
}

BOOL SetPrivateProfileFloat(const char* section, const char* key, double value, const char* file)
{
    return WritePrivateProfileStringA(section, key, lw::Format("%.12lg", value).c_str(), file);
}

// Here size is the longest text wanted, without its terminator; a size of 10 allocates 11 bytes
// and returns up to 10 characters. The call inside has six arguments and so reaches the platform
// function, not this overload.
CString GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                                 const char* file, DWORD size)
{
    std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
    DWORD n = ::GetPrivateProfileStringA(section, key, defaultValue, buffer.data(), size + 1, file);
    return CString(buffer.data(), static_cast<int>(n < size ? n : size));
}

LONG GetPrivateProfileSectionNamesArray(CStringArray& names, const char* file)
{
    DWORD count = 0;
    std::vector<char> list = ReadGrowing(
        [&](char* buffer, DWORD size) { return GetPrivateProfileSectionNamesA(buffer, size, file); }, count);
    return FillArray(names, list.data());
}

LONG GetPrivateProfileSectionArray(CStringArray& lines, const char* section, const char* file)
{
    DWORD count = 0;
    std::vector<char> list = ReadGrowing(
        [&](char* buffer, DWORD size) { return GetPrivateProfileSectionA(section, buffer, size, file); },
        count);
    return FillArray(lines, list.data());
}

CString AfxGetProfileString(const char* section, const char* key, const char* defaultValue)
{
    return CString(lw::TheAppProfile().GetProfileString(section, key, defaultValue).c_str());
}

BOOL AfxWriteProfileString(const char* section, const char* key, const char* value)
{
    return lw::TheAppProfile().WriteProfileString(section, key, value);
}

// ---- CProfileSection ----

DWORD CProfileSection::GetSection(const char* section, const char* file)
{
    DWORD count = 0;
    std::vector<char> list = ReadGrowing(
        [&](char* buffer, DWORD size) { return GetPrivateProfileSectionA(section, buffer, size, file); },
        count);
    // The count leaves out the zero that closes the list, so it is put back. Two lines a=1 and b=2
    // give a count of 8 and a block of 9 bytes.
    m_block.assign(list.data(), count);
    m_block += '\0';
    return count;
}

// Replaces the whole section in the file with the block. The padding is done on a copy, so m_block
// stays as it was.
BOOL CProfileSection::SetSection(const char* section, const char* file)
{
    std::string block = m_block;
    // The platform reads up to an empty line: make sure the block ends in two zeros.
    while (block.size() < 2 || block[block.size() - 1] != '\0' || block[block.size() - 2] != '\0')
        block += '\0';
    if (block.size() == 2 && m_block.size() <= 1)
        block.assign(2, '\0');
    return WritePrivateProfileSectionA(section, block.data(), file);
}

DWORD CProfileSection::AddLine(const char* line)
{
    // Takes off the zero that closes the list, so that the new line follows the last one directly;
    // otherwise the list would seem to end before it. The two zeros added below end the line and
    // the list. Adding a=1 to an empty block returns 5, then adding b=2 returns 9.
    if (!m_block.empty())
        m_block.pop_back();
    m_block += line ? line : "";
    m_block += '\0';
    m_block += '\0';
    return static_cast<DWORD>(m_block.size());
}

LONG CProfileSection::LineCount() const
{
    LONG count = 0;
    size_t at = 0;
    while (at < m_block.size() && m_block[at] != '\0') {
        ++count;
        size_t end = m_block.find('\0', at);
        // A last line without its zero still counts, but there is nothing after it to look at.
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return count;
}

// Finds the line around a pointer into m_block's own memory. With a=1 and b=2 stored, a pointer to
// offset 5 gives start 4 and length 3. A pointer to the zero that ends a line belongs to that
// line, while the list's closing zero belongs to none. Changing the block can move its memory, so
// pointers taken earlier must not be used afterwards.
bool CProfileSection::LineAt(const char* position, int& start, int& length)
{
    if (m_block.empty() || !position)
        return false;
    const char* begin = m_block.data();
    // The lines end where an empty line (the final zero) begins.
    size_t linesEnd = 0;
    while (linesEnd < m_block.size() && m_block[linesEnd] != '\0')
        linesEnd = m_block.find('\0', linesEnd) + 1;
    if (position < begin || static_cast<size_t>(position - begin) >= linesEnd)
        return false;
    size_t offset = static_cast<size_t>(position - begin);
    size_t s = offset;
    while (s > 0 && m_block[s - 1] != '\0')
        --s;
    if (m_block[offset] == '\0' && offset == s)
        return false;
    size_t e = m_block.find('\0', offset);
    start = static_cast<int>(s);
    length = static_cast<int>(e - s);
    return true;
}

void CProfileSection::RemoveLine(const char* position)
{
    int start, length;
    // The extra byte is the line's own zero. Left behind, it would read as an empty line and end
    // the list early.
    if (LineAt(position, start, length))
        m_block.erase(static_cast<size_t>(start), static_cast<size_t>(length) + 1);
}

// Puts the new line before the one that holds position. Outside any line it does nothing, so
// appending is left to AddLine.
void CProfileSection::InsertLine(const char* position, const char* line)
{
    int start, length;
    if (!LineAt(position, start, length))
        return;
    std::string text = line ? line : "";
    text += '\0';
    m_block.insert(static_cast<size_t>(start), text);
}

// ---- CompareProfiles ----

namespace
{

// Takes an optional minus and at least one digit; empty text, a lone minus, a plus sign or spaces
// are refused.
bool IsDecimal(const char* text)
{
    if (*text == '-')
        ++text;
    if (!*text)
        return false;
    for (; *text; ++text)
        if (*text < '0' || *text > '9')
            return false;
    return true;
}

// A most-recently-used entry whose counter moved by one is no change.
bool MruAccepted(const CString& line, const CStringArray& others)
{
    if (std::strncmp(line, "MRU", 3) != 0)
        return false;
    int eq = line.Find('=');
    // Find gives -1 when there is no equals sign, and such a line is never accepted here.
    if (eq < 2)
        return false;
    const char* value = static_cast<const char*>(line) + eq + 1;
    for (INT_PTR i = 0; i < others.GetSize(); ++i) {
        const CString& other = others[i];
        if (std::strncmp(other, line, static_cast<size_t>(line.GetLength())) == 0)
            return true;
        // Compares the key with its equals sign, so MRU1= does not match MRU10=. A value of 7
        // against 8 is accepted, 7 against 9 is not.
        if (other.GetLength() > eq && std::strncmp(other, line, static_cast<size_t>(eq) + 1) == 0) {
            const char* otherValue = static_cast<const char*>(other) + eq + 1;
            if (IsDecimal(value) && IsDecimal(otherValue)) {
                long long a = std::strtoll(value, nullptr, 10);
                long long b = std::strtoll(otherValue, nullptr, 10);
                if (a - b <= 1 && b - a <= 1)
                    return true;
            }
        }
    }
    return false;
}

// A null section in an entry applies to every section, and a null key prefix to every line.
// Prefixes are compared with case and against the start of the whole line.
bool Skipped(const char* section, const CString& line, const sCompareProfileSkipEntry* skip, int skipCount)
{
    for (int i = 0; i < skipCount; ++i) {
        const sCompareProfileSkipEntry& e = skip[i];
        if (e.pszSection && std::strcmp(e.pszSection, section) != 0)
            continue;
        if (!e.pszKeyPrefix || std::strncmp(line, e.pszKeyPrefix, std::strlen(e.pszKeyPrefix)) == 0)
            return true;
    }
    return false;
}

} // namespace

// Returns 0 when no difference is found and 1 at the first one, which is written to the debug
// output. The order of sections and lines does not matter, as they are looked up by name or text.
int CompareProfiles(const char* first, const char* second, const sCompareProfileSkipEntry* skip,
                    int skipCount)
{
    if (!skip)
        skipCount = 0;
    CStringArray sections1, sections2;
    GetPrivateProfileSectionNamesArray(sections1, first);
    GetPrivateProfileSectionNamesArray(sections2, second);
    // Skip entries have no effect on this count: a section present in one file only is a
    // difference even if it is listed to be skipped.
    if (sections1.GetSize() != sections2.GetSize()) {
        OutputDebugStringA("CompareProfiles: section count differs\n");
        return 1;
    }
    for (INT_PTR s = 0; s < sections1.GetSize(); ++s) {
        const CString& section = sections1[s];
        bool wholeSectionSkipped = false;
        // An entry without a key prefix covers the whole section, which then need not be read from
        // either file.
        for (int i = 0; i < skipCount; ++i)
            if (skip[i].pszSection && !skip[i].pszKeyPrefix && std::strcmp(skip[i].pszSection, section) == 0)
                wholeSectionSkipped = true;
        if (wholeSectionSkipped)
            continue;
        CStringArray lines1, lines2;
        GetPrivateProfileSectionArray(lines1, section, first);
        GetPrivateProfileSectionArray(lines2, section, second);
        // Skipped entries do not count: a working copy carries its process id, its profile does not.
        for (CStringArray* lines : {&lines1, &lines2})
            for (INT_PTR l = lines->GetSize(); l-- > 0;)
                if (Skipped(section, lines->GetAt(l), skip, skipCount))
                    lines->RemoveAt(l);
        // The loop below looks up lines of the first file in the second, so an extra line in the
        // second would go unnoticed without this check.
        if (lines1.GetSize() != lines2.GetSize()) {
            OutputDebugStringA(
                FormatCString("CompareProfiles: entry count of section [%s] differs.\n", section));
            return 1;
        }
        for (INT_PTR l = 0; l < lines1.GetSize(); ++l) {
            const CString& line = lines1[l];
            if (MruAccepted(line, lines2) || Skipped(section, line, skip, skipCount))
                continue;
            bool found = false;
            for (INT_PTR k = 0; k < lines2.GetSize() && !found; ++k)
                found = lines2[k] == line;
            if (!found) {
                OutputDebugStringA(
                    FormatCString("CompareProfiles: section [%s] entry '%s' differs.\n", section, line));
                return 1;
            }
        }
    }
    return 0;
}

// ---- save questions ----

namespace
{

CString SaveQuestion(const char* name)
{
    return FormatCString("You changed the settings for %s.\nDo you want to save the modifications ?",
                         name ? name : "");
}

} // namespace

// The right to save settings here is the file's write permission, so the privilege name asks nothing.
BOOL AskSaveChangedSettings(const char* name, const char* /*privilege*/)
{
    if (g_bSaveAllChangedSettings)
        return TRUE;
    // The prompt dialog with no preset answer: its text field is hidden, so it asks OK or Cancel.
    CGetString question(CWnd::FromHandle(g_hMainWnd));
    question.m_strPrompt = SaveQuestion(name);
    return question.DoModal() == IDOK;
}

// Unlike AskSaveChangedSettings, this keeps No and Cancel apart: the result is IDYES, IDNO or
// IDCANCEL, not a BOOL, so it must be compared with those values.
int AskSaveChangedSettings2(const char* name, const char* /*privilege*/)
{
    if (g_bSaveAllChangedSettings)
        return IDYES;
    return MessageBoxA(g_hMainWnd, SaveQuestion(name), LwGetAppTitle(), MB_YESNOCANCEL | MB_ICONQUESTION);
}
