// The user's default applications (mimeapps.list).

#include "DesktopDefaults.h"

#include "FileFormats.h"

#include "VkPath.h"

#include "win32/safesave.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <strings.h>
#include <vector>

namespace
{

// Reads and rewrites the user's list of default applications as plain text lines. Lookup and
// change both load the file with ReadLines, locate the key with FindKey and split its value with
// Entries; the change then replaces or adds one line and writes everything back through CSafeSave.
// Nothing is kept between calls, so each call works from the file on disk. The other functions
// supply the MIME type, from the format table, and the desktop entry's name, from the program's
// path.
constexpr const char* kSection = "[Default Applications]";

std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        // Trim strips spaces and tabs only, so a carriage return left here would stop a header
        // from equalling kSection.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string Trim(const std::string& s)
{
    const size_t b = s.find_first_not_of(" \t");
    // A blank string must leave here: substr throws when its start is npos.
    if (b == std::string::npos)
        return "";
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// The line of the key inside the section (npos when none), and where the section ends.
size_t FindKey(const std::vector<std::string>& lines, const std::string& key, size_t& sectionEnd)
{
    bool inside = false;
    sectionEnd = std::string::npos;
    size_t found = std::string::npos;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string t = Trim(lines[i]);
        if (!t.empty() && t.front() == '[') {
            // Only the first end is kept, even if the section occurs again further down.
            if (inside && sectionEnd == std::string::npos)
                sectionEnd = i;
            inside = t == kSection;
            continue;
        }
        if (!inside)
            continue;
        const size_t eq = t.find('=');
        // The first line with the key wins over later duplicates.
        if (eq != std::string::npos && Trim(t.substr(0, eq)) == key && found == std::string::npos)
            found = i;
    }
    // A section that runs to the end of the file ends at lines.size(), so an insert there appends.
    if (inside && sectionEnd == std::string::npos)
        sectionEnd = lines.size();
    return found;
}

// "image/bmp=a.desktop; b.desktop;" gives "a.desktop" and "b.desktop"; empty items are dropped,
// and a line without "=" gives none.
std::vector<std::string> Entries(const std::string& line)
{
    std::vector<std::string> out;
    const size_t eq = line.find('=');
    std::stringstream list(eq == std::string::npos ? "" : line.substr(eq + 1));
    for (std::string one; std::getline(list, one, ';');)
        if (!Trim(one).empty())
            out.push_back(Trim(one));
    return out;
}

bool MakeFolders(const std::string& folder)
{
    struct stat st {
    };
    if (folder.empty() || ::stat(folder.c_str(), &st) == 0)
        return !folder.empty() && S_ISDIR(st.st_mode);
    const size_t slash = folder.find_last_of('/');
    // The parent's result can be ignored: if it is still missing, the mkdir below fails and
    // reports it.
    if (slash != std::string::npos && slash > 0)
        MakeFolders(folder.substr(0, slash));
    // EEXIST covers a folder that another process made after the stat.
    return ::mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST;
}

} // namespace

namespace lw
{

std::string MimeTypeOfExtension(const std::string& ext)
{
    if (ext.empty() || ext.front() != '.')
        return "";
    // ".TIF" is compared from its second character and gives "image/tiff"; ".xls" matches an entry
    // with a null MIME type and gives an empty string.
    for (const FileFormatEntry& f : kFileFormats)
        for (const FileExtensionEntry& e : f.extensions)
            if (e.ext && ::strcasecmp(ext.c_str() + 1, e.ext) == 0)
                return e.mime ? e.mime : "";
    return "";
}

std::string DesktopEntryId()
{
    std::string base = static_cast<const char*>(LwGetAppBin());
    const size_t slash = base.find_last_of('/');
    if (slash != std::string::npos)
        base = base.substr(slash + 1);
    const size_t dot = base.rfind('.');
    // A leading dot is part of the name, not the start of an extension: "tool.bin" becomes "tool",
    // ".tool" stays.
    if (dot != std::string::npos && dot > 0)
        base = base.substr(0, dot);
    return (base.empty() ? std::string("qz") : base) + "-images.desktop";
}

std::string MimeAppsListPath()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored and HOME is used instead.
    if (xdg && *xdg == '/')
        return std::string(xdg) + "/mimeapps.list";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.config/mimeapps.list";
}

std::string DesktopDefaultApp(const std::string& mime)
{
    const std::vector<std::string> lines = ReadLines(MimeAppsListPath());
    size_t end = 0;
    const size_t at = FindKey(lines, mime, end);
    if (at == std::string::npos)
        return "";
    const std::vector<std::string> apps = Entries(lines[at]);
    return apps.empty() ? "" : apps.front();
}

bool SetDesktopDefaultApp(const std::string& mime, const std::string& entry)
{
    const std::string path = MimeAppsListPath();
    std::vector<std::string> lines = ReadLines(path);
    size_t end = 0;
    const size_t at = FindKey(lines, mime, end);
    // With "a.desktop;b.desktop" stored, setting b gives "b.desktop;a.desktop;": the entry moves
    // to the front without appearing twice.
    std::string value = entry + ";";
    if (at != std::string::npos) {
        for (const std::string& other : Entries(lines[at]))
            if (other != entry)
                value += other + ";";
        lines[at] = mime + "=" + value;
    } else if (end != std::string::npos) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(end), mime + "=" + value);
    } else {
        lines.push_back(kSection);
        lines.push_back(mime + "=" + value);
    }
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    // The folder has to exist before the save opens a file in it.
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && !MakeFolders(path.substr(0, slash)))
        return false;
    lw::CSafeSave save;
    if (save.Open(path.c_str(), 0644) != 0 || save.Write(text) != 0)
        return false;
    return save.Commit() == 0;
}

} // namespace lw
