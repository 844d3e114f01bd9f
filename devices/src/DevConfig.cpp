/*
 * Merges the module lines a configuration file offers with the active lines of its
 * initial-settings file into one list, and writes the active ones back. Load resolves the profile,
 * parses the offered lines and keeps those already in use or confirmed by their library;
 * CheckOnLoaded then matches the initial-settings file against the list and sets m_bListed.
 * Callers set m_bActive before Save, which writes the unparsed text of those entries. CDevCatList
 * groups entries by their two categories through list indexes, so its contents hold only until the
 * list is loaded again.
 */
#include "DevConfig.h"

#include "DevList.h"
#include "DevProtocol.h"
#include "VkPath.h"
#include "VkProfile.h"
#include "VkSplash.h"
#include "mfc/CWinApp.h"
#include "win32/file.h"
#include "win32/module.h"
#include "win32/profile.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

template <class... Args> CString Format(const char* format, Args... args)
{
    CString text;
    text.Format(format, args...);
    return text;
}

// The library's answer to "DevInfoProc" for the section; true when the line stays offered.
bool LibraryOffers(const CLwConfEntry& entry)
{
    CString path = lw::DevicesPluginPath(entry.m_strLibrary);
    HMODULE module = path.IsEmpty() ? nullptr : ::LoadLibraryA(path);
    if (!module)
        return false;
    // A library that loads but exports no such function keeps its line; a non-zero answer takes
    // the line out. The section text goes in as a pointer inside an integer argument.
    bool offered = true;
    if (auto info = reinterpret_cast<DEVPROC>(::GetProcAddress(module, "DevInfoProc")))
        offered =
            info(0, reinterpret_cast<UINT_PTR>(static_cast<const char*>(entry.m_strSection)), 0, 0) == 0;
    ::FreeLibrary(module);
    return offered;
}

bool IsReadOnly(const char* path)
{
    DWORD attributes = ::GetFileAttributesA(path);
    // The failure value has all bits set, so without the first test a missing file would pass as
    // read-only.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

} // namespace

// ---- CLwConfEntry ----

void CLwConfEntry::Clear()
{
    m_strLine.Empty();
    m_strName.Empty();
    m_strLibrary.Empty();
    m_strSection.Empty();
    m_strUnused.Empty();
    m_strVendor.Empty();
    m_strType.Empty();
    m_nTypeMax = 0;
    // Optional with a maximum of 0 is what a line keeps when it ends before its category fields:
    // such an entry is under no limit.
    m_bTypeOptional = 1;
    m_bDefault = 0;
    m_strSecond.Empty();
    m_nSecondMax = 0;
    m_bSecondOptional = 1;
    m_bListed = 0;
    m_bActive = 0;
}

namespace
{

// Reads the parts of a line in order; a part ends at any of its stop characters.
class LineReader
{
  public:
    explicit LineReader(const char* text) : m_at(text) {}
    CString Part(const char* stops)
    {
        std::string part;
        while (*m_at && !strchr(stops, *m_at))
            part += *m_at++;
        if (part.size() > 255)
            part.resize(255);
        return CString(part.c_str());
    }
    // Skips one separator character; false when another character (or the end) follows.
    bool Skip(char separator)
    {
        if (*m_at != separator)
            return false;
        ++m_at;
        return true;
    }
    void SkipBlanks()
    {
        while (*m_at == ' ' || *m_at == '\t')
            ++m_at;
    }
    int Number()
    {
        // Without digits strtol returns 0 and sets end to the start, so a missing maximum reads as
        // 0 and the word after it is still there to be read.
        char* end = nullptr;
        long value = strtol(m_at, &end, 10);
        m_at = end;
        return static_cast<int>(value);
    }

  private:
    const char* m_at;
};

} // namespace

// Walks the line once from left to right and looks for a later part only when its separator is
// there. For example dev="ADC",adc.dll,main;Maker,Input 2 required,default gives name ADC, library
// adc.dll, section main, vendor Maker, type Input with maximum 2, m_bTypeOptional 0 and m_bDefault
// 1, while the second category stays empty.
int CLwConfEntry::Parse(const char* line)
{
    Clear();
    if (!line)
        return 0;
    m_strLine = line;
    LineReader reader(line);
    CString kind = reader.Part("=");
    if (kind.IsEmpty() || !reader.Skip('='))
        return 0;
    m_strName = reader.Part(",;");
    // A quoted name loses its first and last character: "ADC" has 5 characters and Mid(1, 3) gives
    // ADC.
    if (m_strName.GetLength() >= 2 && m_strName[0] == '"')
        m_strName = m_strName.Mid(1, m_strName.GetLength() - 2);
    if (m_strName.IsEmpty() || !reader.Skip(','))
        return ClearInvalid();
    // The section and the library end at ";" too, so a line without a settings field reads right.
    m_strLibrary = reader.Part(",;");
    if (m_strLibrary.IsEmpty())
        return ClearInvalid();
    if (reader.Skip(','))
        m_strSection = reader.Part(",;");
    // Further settings before the semicolon are read and dropped here; they live on in m_strLine,
    // which Save writes.
    reader.Part(";");
    if (reader.Skip(';')) {
        m_strVendor = reader.Part(",");
        if (reader.Skip(',')) {
            m_strType = reader.Part(" \t,");
            reader.SkipBlanks();
            m_nTypeMax = reader.Number();
            reader.SkipBlanks();
            // Only the exact lower-case word counts; another word, or none, makes the category
            // optional.
            m_bTypeOptional = reader.Part(",") != "required";
            if (reader.Skip(',')) {
                m_bDefault = reader.Part(",") == "default";
                if (reader.Skip(',')) {
                    m_strSecond = reader.Part(" \t,");
                    reader.SkipBlanks();
                    m_nSecondMax = reader.Number();
                    reader.SkipBlanks();
                    m_bSecondOptional = reader.Part(",") != "required";
                }
            }
        }
    }
    return 1;
}

int CLwConfEntry::ClearInvalid()
{
    CString line = m_strLine;
    Clear();
    m_strLine = line;
    return 0;
}

// ---- CLwConfList ----

int CLwConfList::Load(const char* path)
{
    // A separate profile tests the path first, so a failed load leaves m_profile on its old
    // configuration.
    CDevicesProfile check;
    if (!check.SetQziPath(path))
        return 0;
    m_profile.SetQziPath(path);
    SplashSetText(
        Format("loading configuration file %s", static_cast<const char*>(m_profile.GetConfiguration())));

    CString qzc = m_profile.GetQzcPath();
    CProfileSection lines;
    lines.GetSection("Modules", qzc);
    SetSize(0);
    for (const char* line = lines; line && *line; line += strlen(line) + 1) {
        SplashTick(1);
        CLwConfEntry entry;
        if (!entry.Parse(line)) {
            CString text = Format("error loading configuration %s: error parsing line: %s",
                                  static_cast<const char*>(m_profile.GetConfiguration()), line);
            AfxMessageBox(text, MB_OK);
            continue;
        }
        // A module already in use stays in the list even when its library is absent or declines,
        // and the library is then not loaded at all.
        if (CheckIfPresentInIniFile(entry.m_strName) || LibraryOffers(entry))
            Add(entry);
    }
    m_bQzcReadOnly = IsReadOnly(qzc) ? 1 : 0;
    SplashSetText(
        Format("configuration file %s read", static_cast<const char*>(m_profile.GetConfiguration())));
    return 1;
}

void CLwConfList::ReadIniLines(CStringArray& names, CStringArray& libraries)
{
    names.RemoveAll();
    libraries.RemoveAll();
    CString ini = m_profile.GetIniPath();
    // The section as far as it fits into 99,328 bytes.
    std::vector<char> buffer;
    // GetPrivateProfileSection returns size - 2 when the section was cut off. A return of 1022 for
    // the 1024-byte buffer therefore leads to another try with 2048.
    for (DWORD size = 1024; size < 100000; size += 1024) {
        buffer.assign(size, '\0');
        DWORD read = ::GetPrivateProfileSectionA("Modules", buffer.data(), size, ini);
        if (read < size - 2 || size + 1024 >= 100000)
            break;
    }
    for (const char* line = buffer.data(); line < buffer.data() + buffer.size() && *line;
         line += strlen(line) + 1) {
        if (*line == '/')
            continue;
        char key[256] = {}, name[256] = {}, library[256] = {};
        // The library part stops at a dot, so adc.dll is stored as adc, the form FindDll compares.
        // The library may be missing, but a line without a name is skipped.
        if (std::sscanf(line, "%255[^=]=%255[^,],%255[^,.]", key, name, library) < 2)
            continue;
        CString display = name;
        if (display.GetLength() >= 2 && display[0] == '"')
            display = display.Mid(1, display.GetLength() - 2);
        CString lib = library;
        // A line of just dev=adc.dll names no library: the name stands in for it and gives adc.
        if (lib.IsEmpty()) {
            lib = name;
            int dot = lib.ReverseFind('.');
            if (dot >= 0)
                lib = lib.Left(dot);
        }
        names.Add(display);
        libraries.Add(lib);
    }
}

int CLwConfList::CheckIfPresentInIniFile(const char* name)
{
    CStringArray names, libraries;
    ReadIniLines(names, libraries);
    for (int i = 0; i < names.GetSize(); ++i)
        if (name && names[i].CompareNoCase(name) == 0)
            return 1;
    return 0;
}

int CLwConfList::CheckOnLoaded()
{
    for (int i = 0; i < GetSize(); ++i)
        ElementAt(i).m_bListed = 0;
    m_bIniReadOnly = IsReadOnly(m_profile.GetIniPath()) ? 1 : 0;
    CStringArray names, libraries;
    ReadIniLines(names, libraries);
    for (int i = 0; i < names.GetSize(); ++i) {
        // The display name decides; the library is a fallback for a line whose name matches no
        // entry. A line that matches neither is passed over.
        int found = FindName(names[i]);
        if (found < 0)
            found = FindDll(libraries[i]);
        if (found >= 0)
            ElementAt(found).m_bListed = 1;
    }
    return 1;
}

int CLwConfList::Save(int fromFactory)
{
    CString ini = m_profile.GetIniPath();
    CProfileSection lines;
    for (int i = 0; i < GetSize(); ++i)
        if (GetAt(i).m_bActive)
            lines.AddLine(GetAt(i).m_strLine);
    // One write of the whole file: a kill or a failure leaves the initial-settings file as it was.
    lw::CIniWriteBatch batch(ini);
    if (fromFactory) {
        // Every other section returns to the factory values of the configuration file.
        DWORD attributes = ::GetFileAttributesA(ini);
        if (attributes != INVALID_FILE_ATTRIBUTES)
            ::SetFileAttributesA(ini, attributes & ~FILE_ATTRIBUTE_READONLY);
        const CString qzc = m_profile.GetQzcPath();
        CStringArray names;
        GetPrivateProfileSectionNamesArray(names, ini);
        // A null key deletes the section with its keys, so sections unknown to the configuration
        // file do not survive.
        for (INT_PTR i = 0; i < names.GetSize(); ++i)
            ::WritePrivateProfileStringA(names[i], nullptr, nullptr, ini);
        GetPrivateProfileSectionNamesArray(names, qzc);
        for (INT_PTR i = 0; i < names.GetSize(); ++i) {
            CProfileSection section;
            section.GetSection(names[i], qzc);
            if (section.LineCount())
                section.SetSection(names[i], ini);
            else
                ::WritePrivateProfileSectionA(names[i], "\0", ini);
        }
    }
    // This comes after the factory sections, since those bring in the full list of offered
    // modules, which the active ones must replace. With none active the section is written empty.
    if (lines.LineCount())
        lines.SetSection("Modules", ini);
    else
        ::WritePrivateProfileSectionA("Modules", "\0", ini);
    batch.Commit();
    return 1;
}

int CLwConfList::FindName(const CString& name) const
{
    for (int i = 0; i < GetSize(); ++i)
        if (GetAt(i).m_strName.CompareNoCase(name) == 0)
            return i;
    return -1;
}

int CLwConfList::FindDll(const CString& library) const
{
    for (int i = 0; i < GetSize(); ++i) {
        CString own = GetAt(i).m_strLibrary;
        int dot = own.ReverseFind('.');
        if (dot >= 0)
            own = own.Left(dot);
        if (own.CompareNoCase(library) == 0)
            return i;
    }
    return -1;
}

CString CLwConfList::GetIniPath(const char* path)
{
    if (!path)
        return m_profile.GetIniPath();
    CDevicesProfile other;
    return other.SetQziPath(path) || !other.GetQziPath().IsEmpty() ? other.GetIniPath() : CString();
}

CString CLwConfList::GetQzcPath(const char* path)
{
    if (!path)
        return m_profile.GetQzcPath();
    CDevicesProfile other;
    return other.SetQziPath(path) || !other.GetQziPath().IsEmpty() ? other.GetQzcPath() : CString();
}

// ---- Categories ----

CDevCat::CDevCat(const CDevCat& other)
{
    *this = other;
}

CDevCat& CDevCat::operator=(const CDevCat& other)
{
    if (this != &other) {
        m_pszName = other.m_pszName;
        m_nMax = other.m_nMax;
        m_bOptional = other.m_bOptional;
        m_nDefault = other.m_nDefault;
        m_aMembers.Copy(other.m_aMembers);
        m_aActive.Copy(other.m_aActive);
    }
    return *this;
}

// The first record that names a category fixes its limits; later ones only join. After "Input 2
// required", a record with "input 1" finds the same category and the maximum stays 2.
CDevCat* CDevCatList::FindOrAdd(const char* name, int max, int optional)
{
    if (!name || !*name)
        return nullptr;
    for (int i = 0; i < GetSize(); ++i)
        if (ElementAt(i).m_pszName && strcasecmp(ElementAt(i).m_pszName, name) == 0)
            return &ElementAt(i);
    CDevCat category;
    category.m_pszName = name;
    category.m_nMax = max;
    category.m_bOptional = optional;
    // The pointer goes into the array and may become stale when a later call adds another
    // category.
    return &ElementAt(Add(category));
}

void CDevCatList::AddEntry(const CLwConfEntry& entry, int index)
{
    struct Side {
        // A reference, because FindOrAdd keeps a pointer to the text and needs the record's own
        // string behind it.
        const CString& name;
        int max;
        int optional;
    };
    for (const Side& side : {Side{entry.m_strType, entry.m_nTypeMax, entry.m_bTypeOptional},
                             Side{entry.m_strSecond, entry.m_nSecondMax, entry.m_bSecondOptional}}) {
        CDevCat* category = FindOrAdd(side.name, side.max, side.optional);
        if (!category)
            continue;
        category->m_aMembers.Add(index);
        // When several members are marked as default, the last one added counts.
        if (entry.m_bDefault)
            category->m_nDefault = index;
        if (entry.m_bActive)
            category->m_aActive.Add(index);
    }
}
