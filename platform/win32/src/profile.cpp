/*
 * Implements the Win32 private-profile calls on plain ini files, keeping each file parsed in
 * memory and rewriting it whole on a change. A read goes through Query, which refreshes the cached
 * Content under that file's mutex and hands it to a lambda. A write is validated, packed as a
 * function on Content and passed to Modify, which replaces the file only if the function reports a
 * change. While a batch for that path is open on the thread, Modify queues the function instead,
 * Query replays the queue on a copy, and Commit runs the queue as one Modify. CheckProfileFile
 * parses outside the cache to list unreadable lines, and MendProfileFile drops them through
 * Modify.
 */
#include "win32/profile.h"

#include "settings_io.h"
#include "win32/error.h"
#include "win32/errortext.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

namespace lw::ini
{

namespace
{

using settings::FileId;
using settings::Fold;

// 64 shifted left by 20 bits is 67,108,864 bytes (64 MiB), the limit handed to ReadWholeFile.
constexpr size_t kMaxIniBytes = size_t(64) << 20;
// A file changed this recently may still change in place within the same timestamp tick.
constexpr int64_t kRacyNs = 2'000'000'000;

// The result is a view into the caller's text and lives no longer than it. Only spaces and tabs
// go; a carriage return inside a line stays.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Serialize writes text alone; kind, name and value are derived from it by MakeLine. Replace a
// line through MakeLine, or the lookups and the file will disagree.
struct Line {
    enum Kind : uint8_t { Blank, Comment, Header, Entry };
    std::string text; // as in the file (without the line end)
    Kind kind = Blank;
    std::string name;  // section or key name, trimmed
    std::string value; // trimmed and unquoted
};

// The first character that is not a blank decides the kind. For example, "  Key = 'a b' " is an
// Entry with the name "Key" and the value "a b", while text keeps the blanks and quotes.
Line MakeLine(std::string text, bool first)
{
    Line line;
    line.text = std::move(text);
    std::string_view t = line.text;
    // The byte order mark is skipped in the view only, so it stays in text and is written back.
    // Left in the view, it would make a first line "[A]" an Entry instead of a Header.
    if (first && t.substr(0, 3) == "\xEF\xBB\xBF")
        t.remove_prefix(3);
    t = Trim(t);
    if (t.empty()) {
        line.kind = Line::Blank;
    } else if (t.front() == ';') {
        line.kind = Line::Comment;
    } else if (t.front() == '[') {
        line.kind = Line::Header;
        size_t close = t.find(']');
        // For "[ab]" close is 3, so two characters from index 1 are taken. Without a "]" the rest
        // of the line is the name; LineFault reports such a line.
        line.name = std::string(Trim(t.substr(1, close == std::string_view::npos ? close : close - 1)));
    } else {
        line.kind = Line::Entry;
        size_t eq = t.find('=');
        // Without a "=" eq is npos, so the whole line becomes the name and the value stays empty.
        line.name = std::string(Trim(t.substr(0, eq)));
        if (eq != std::string_view::npos) {
            std::string_view v = Trim(t.substr(eq + 1));
            // The length test keeps a lone quote from counting as both the opening and the closing
            // one. One matching pair is removed, so inner quotes survive.
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                v = v.substr(1, v.size() - 2);
            line.value = std::string(v);
        }
    }
    return line;
}

// Holds indices into Content::lines, not lines. They go stale as soon as a line is inserted or
// erased, so each such edit must be followed by Index.
struct Section {
    size_t header = 0;
    std::vector<size_t> entries;
    std::unordered_map<std::string, size_t> firstEntry; // folded key -> line
};

// A file's lines with an index of its sections.
struct Content {
    std::vector<Line> lines;
    std::vector<Section> sections;
    std::unordered_map<std::string, size_t> firstSection; // folded name -> index in sections

    // Carriage returns before a line feed are dropped here and Serialize writes bare line feeds,
    // so a file with CRLF ends is converted by its first rewrite. "a\n" gives one line, not a
    // second empty one.
    void Parse(std::string_view text)
    {
        lines.clear();
        size_t pos = 0;
        while (pos < text.size()) {
            size_t nl = text.find('\n', pos);
            std::string_view raw = text.substr(pos, nl == std::string_view::npos ? nl : nl - pos);
            pos = nl == std::string_view::npos ? text.size() : nl + 1;
            if (!raw.empty() && raw.back() == '\r')
                raw.remove_suffix(1);
            lines.push_back(MakeLine(std::string(raw), lines.empty()));
        }
        Index();
    }

    // Rebuilds both lookup levels from lines. Entries before the first header belong to no
    // section: lookups can't reach them, but they stay in lines and are written back.
    void Index()
    {
        sections.clear();
        firstSection.clear();
        for (size_t i = 0; i < lines.size(); ++i) {
            const Line& line = lines[i];
            if (line.kind == Line::Header) {
                // emplace leaves an existing name alone, so the first of several equal sections
                // answers lookups. It must run before push_back, while sections.size() is still
                // the index of the new section.
                firstSection.emplace(Fold(line.name), sections.size());
                sections.push_back(Section{i, {}, {}});
            } else if (line.kind == Line::Entry && !sections.empty()) {
                Section& s = sections.back();
                // A repeated key is listed here each time, but firstEntry keeps its first line
                // only.
                s.entries.push_back(i);
                s.firstEntry.emplace(Fold(line.name), i);
            }
        }
    }

    // Each line gets a line end, the last one too, so a rewrite also ends a last line that had
    // none.
    std::string Serialize() const
    {
        std::string out;
        for (const Line& line : lines) {
            out += line.text;
            out += '\n';
        }
        return out;
    }

    // Callers' names are trimmed here as the file's are when read, so blanks around a name never
    // miss its section or key (and never make a duplicate on the next write).
    const Section* Find(std::string_view section) const
    {
        auto it = firstSection.find(Fold(Trim(section)));
        // The pointer is good until the next Index, which clears sections.
        return it == firstSection.end() ? nullptr : &sections[it->second];
    }

    const Line* Value(std::string_view section, std::string_view key) const
    {
        const Section* s = Find(section);
        if (!s)
            return nullptr;
        auto it = s->firstEntry.find(Fold(Trim(key)));
        return it == s->firstEntry.end() ? nullptr : &lines[it->second];
    }

    // One past the section's last key line (or its header).
    static size_t End(const Section& s) { return (s.entries.empty() ? s.header : s.entries.back()) + 1; }

    // Removes every section of that name; blank lines left doubled by the removal go too.
    bool DeleteSection(std::string_view section)
    {
        bool changed = false;
        // Each pass erases at least the header and indexes again, so the loop ends once the last
        // section of that name is gone.
        while (const Section* s = Find(section)) {
            // With the header at 4 and keys at 5 and 7 the range is 4 to 8, end excluded: a
            // comment at 6 goes with the section, one at 8 stays.
            const size_t begin = s->header, end = End(*s);
            lines.erase(lines.begin() + static_cast<ptrdiff_t>(begin),
                        lines.begin() + static_cast<ptrdiff_t>(end));
            // A blank line above already separates the neighbours, so the blanks that followed the
            // removed section are surplus. At the top of the file no separator is needed at all.
            if (begin == 0 || lines[begin - 1].kind == Line::Blank)
                while (begin < lines.size() && lines[begin].kind == Line::Blank)
                    lines.erase(lines.begin() + static_cast<ptrdiff_t>(begin));
            if (begin == lines.size())
                while (!lines.empty() && lines.back().kind == Line::Blank)
                    lines.pop_back();
            Index();
            changed = true;
        }
        return changed;
    }

    // Removes every line of that key, since deleting only the first would bring a later duplicate
    // to light. It works in the first section of that name; later ones are left alone.
    bool DeleteKey(std::string_view section, std::string_view key)
    {
        const Section* s = Find(section);
        if (!s)
            return false;
        key = Trim(key);
        std::vector<size_t> doomed;
        for (size_t i : s->entries)
            if (settings::EqualFolded(lines[i].name, key))
                doomed.push_back(i);
        for (size_t n = doomed.size(); n-- > 0;)
            lines.erase(lines.begin() + static_cast<ptrdiff_t>(doomed[n]));
        Index();
        return !doomed.empty();
    }

    void AppendSection(std::string_view section, std::vector<Line> body)
    {
        // Puts one blank line between the new section and what is above it, unless there is one
        // already or the file is empty.
        if (!lines.empty() && lines.back().kind != Line::Blank)
            lines.push_back(MakeLine(std::string(), false));
        lines.push_back(MakeLine("[" + std::string(Trim(section)) + "]", lines.empty()));
        for (Line& line : body)
            lines.push_back(std::move(line));
        Index();
    }

    // Returns false when the line would come out the same, which lets Modify skip the write. A
    // missing section is appended with the key as its only line.
    bool SetKey(std::string_view section, std::string_view key, std::string_view value)
    {
        key = Trim(key);
        const Section* s = Find(section);
        if (!s) {
            std::vector<Line> body;
            body.push_back(MakeLine(std::string(key) + "=" + std::string(value), false));
            AppendSection(section, std::move(body));
            return true;
        }
        auto it = s->firstEntry.find(Fold(key));
        if (it != s->firstEntry.end()) {
            Line& line = lines[it->second];
            // Keeps the file's spelling of the key but not its spacing: "Color = red" set to
            // "blue" through "COLOR" becomes "Color=blue". The comparison is on the raw text, so
            // setting "red" again still rewrites that line as "Color=red".
            std::string text = line.name + "=" + std::string(value);
            if (text == line.text)
                return false;
            line = MakeLine(std::move(text), it->second == 0);
        } else {
            // Goes right after the last key line, ahead of any blank or comment lines that lead to
            // the next section. In a section without keys it goes directly below the header.
            const size_t at = End(*s);
            lines.insert(lines.begin() + static_cast<ptrdiff_t>(at),
                         MakeLine(std::string(key) + "=" + std::string(value), false));
        }
        Index();
        return true;
    }

    // Swaps everything between the header and the last key line, comments in between included, for
    // body. The header line itself keeps its text.
    bool ReplaceSection(std::string_view section, std::vector<Line> body)
    {
        const Section* s = Find(section);
        if (!s) {
            AppendSection(section, std::move(body));
            return true;
        }
        const size_t begin = s->header + 1, end = End(*s);
        // Same count and same texts mean no write. An empty body on a section without keys also
        // counts as the same, because begin equals end.
        bool same = end - begin == body.size();
        for (size_t i = 0; same && i < body.size(); ++i)
            same = lines[begin + i].text == body[i].text;
        if (same)
            return false;
        lines.erase(lines.begin() + static_cast<ptrdiff_t>(begin),
                    lines.begin() + static_cast<ptrdiff_t>(end));
        lines.insert(lines.begin() + static_cast<ptrdiff_t>(begin), std::make_move_iterator(body.begin()),
                     std::make_move_iterator(body.end()));
        Index();
        return true;
    }
};

// One file as last read. THREAD-SAFETY: guarded by its mutex.
struct File {
    std::mutex lock;
    bool loaded = false;
    // Set when the file was modified shortly before it was read. An equal id then doesn't prove
    // equal content, so Refresh reads it again.
    bool racy = false;
    FileId id;
    Content content;
};

// This mutex covers the map only and is released when FileFor returns. Each File has its own, so
// reading one file doesn't hold up users of another.
struct Cache {
    std::mutex lock;
    std::unordered_map<std::string, std::shared_ptr<File>> files;
};

Cache& TheCache()
{
    static Cache* cache = new Cache; // lives past static destruction for late callers
    return *cache;
}

// The key is the path as text, so two spellings of one path get separate entries. The shared
// pointer stays usable after the cache's mutex is released.
std::shared_ptr<File> FileFor(const std::string& path)
{
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> g(cache.lock);
    std::shared_ptr<File>& file = cache.files[path];
    if (!file)
        file = std::make_shared<File>();
    return file;
}

// Brings the file's content up to date with the disk (force: even when it looks unchanged).
DWORD Refresh(File& f, const std::string& path, bool force)
{
    if (!force && f.loaded && !f.racy && settings::StatPath(path) == f.id)
        return ERROR_SUCCESS;
    std::string text;
    FileId id;
    DWORD code = settings::ReadWholeFile(path, text, id, kMaxIniBytes);
    // A missing file isn't a failure here: it is parsed and cached as well, and the code is still
    // returned so that callers can tell.
    if (code != ERROR_SUCCESS && code != ERROR_FILE_NOT_FOUND) {
        // Drops the old content so that a failed read can't serve stale values, and leaves loaded
        // false so that the next call tries again.
        f.content.Parse("");
        f.loaded = false;
        return code;
    }
    f.content.Parse(text);
    f.id = id;
    // A file modified 1.5 s before the read is racy, one modified 2.5 s before isn't.
    f.racy = id.exists && settings::NowNs() - id.mtimeNs < kRacyNs;
    f.loaded = true;
    return code;
}

bool HasLineBreak(std::string_view s)
{
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// MakeLine ends a section name at the first "]", so "a]b" would be read back as "a". A line break
// would split the header in two.
bool ValidSection(std::string_view s)
{
    return !HasLineBreak(s) && s.find(']') == std::string_view::npos;
}

// Refuses what MakeLine would read back as something else: ";x" as a comment, "[x" as a header,
// "a=b" as the key "a".
bool ValidKey(std::string_view k)
{
    std::string_view t = Trim(k);
    return !t.empty() && t.front() != ';' && t.front() != '[' && !HasLineBreak(k) &&
           k.find('=') == std::string_view::npos;
}

using ChangeFn = std::function<bool(Content&)>;

// The writes gathered by the open batches of this thread, innermost first.
struct Batch {
    std::string path;
    // Kept in call order. A change may run several times, once for each Query in the batch and
    // again at Commit, so it must not use up what it captured.
    std::vector<ChangeFn> changes;
    Batch* outer = nullptr;
};
// Head of the list linked through outer. Each thread has its own, so it needs no lock.
thread_local Batch* t_batches = nullptr;

Batch* BatchFor(const std::string& path)
{
    for (Batch* b = t_batches; b; b = b->outer)
        if (b->path == path)
            return b;
    return nullptr;
}

// Runs a change under the file's mutex and the folder's flock; writes when change() says it changed.
// Inside a batch of the file the change is only gathered (it must own what it refers to).
template <class Change> BOOL Modify(LPCSTR file, Change change)
{
    const std::string path = ProfilePath(file);
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    // TRUE means only that the change was gathered. Errors in reading or writing the file show up
    // in Commit.
    if (Batch* batch = BatchFor(path)) {
        batch->changes.emplace_back(std::move(change));
        return TRUE;
    }
    // A bare name lies in the settings directory, which is created on demand. For a name with a
    // "/" the folder must exist already.
    if (std::strchr(file ? file : "", '/') == nullptr) {
        if (DWORD code = settings::EnsureDirectory(settings::DirName(path))) {
            SetLastError(code);
            return FALSE;
        }
    }
    // A link stays a link: the file it points to is replaced.
    std::string target = path;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::error_code ec;
        std::filesystem::path resolved = std::filesystem::canonical(path, ec);
        // If the link can't be resolved, target stays the link's own path.
        if (!ec)
            target = resolved.string();
    }
    std::shared_ptr<File> f = FileFor(path);
    std::lock_guard<std::mutex> g(f->lock);
    settings::FileLock folder;
    if (DWORD code = folder.LockDirectory(settings::DirName(target))) {
        SetLastError(code == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : code);
        return FALSE;
    }
    // Forced, and done after the folder lock is taken, so the change applies to what is on disk
    // now and doesn't undo another process's write.
    DWORD code = Refresh(*f, path, true);
    if (code != ERROR_SUCCESS && code != ERROR_FILE_NOT_FOUND) {
        SetLastError(code);
        return FALSE;
    }
    // Nothing changed, so the file and its timestamp are left alone and the call still succeeds.
    if (!change(f->content))
        return TRUE;
    FileId id;
    code = settings::WriteFileAtomic(target, f->content.Serialize(), 0666, &id);
    if (code != ERROR_SUCCESS) {
        // The content in memory already holds the change but the disk doesn't, so the next use
        // must read the file again.
        f->loaded = false;
        SetLastError(code);
        return FALSE;
    }
    f->id = id; // what stat(path) sees, through a link too
    f->racy = false;
    return TRUE;
}

// Runs a read of the file's current content under its mutex. Returns false when the file is missing.
template <class Read> bool Query(LPCSTR file, Read read)
{
    const std::string path = ProfilePath(file);
    if (path.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    std::shared_ptr<File> f = FileFor(path);
    std::lock_guard<std::mutex> g(f->lock);
    DWORD code = Refresh(*f, path, false);
    // Set on success as well, so that a caller can tell a missing file from a missing key through
    // GetLastError.
    SetLastError(code);
    if (const Batch* batch = BatchFor(path); batch && !batch->changes.empty()) {
        // This thread reads what it has written so far.
        Content pending = f->content;
        // Replayed on a copy, so the cached content still mirrors the disk if the batch is never
        // committed.
        for (const ChangeFn& change : batch->changes)
            change(pending);
        read(static_cast<const Content&>(pending));
        // A missing file counts as success here, since the gathered changes stand in for its
        // content.
        return code == ERROR_SUCCESS || code == ERROR_FILE_NOT_FOUND;
    }
    read(static_cast<const Content&>(f->content));
    return code == ERROR_SUCCESS;
}

// Returns the length without the ending zero. With size 4, "hello" is cut to "hel" and 3 is
// returned.
DWORD CopyValue(std::string_view value, LPSTR buffer, DWORD size)
{
    if (!buffer || size == 0)
        return 0;
    size_t n = value.size();
    if (n >= size)
        n = size - 1;
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

// Joins the items with a zero after each and one more at the end. {"ab", "c"} makes 5 characters
// and needs a buffer of 6; the return value is 5.
DWORD CopyList(const std::vector<std::string>& items, LPSTR buffer, DWORD size)
{
    if (!buffer || size == 0)
        return 0;
    std::string all;
    for (const std::string& item : items) {
        // An empty item would look like the end of the list to the caller.
        if (item.empty())
            continue;
        all += item;
        all += '\0';
    }
    if (all.size() + 1 <= size) {
        std::memcpy(buffer, all.data(), all.size());
        buffer[all.size()] = '\0';
        if (all.empty() && size > 1)
            buffer[1] = '\0'; // an empty list still ends with two zeros
        return static_cast<DWORD>(all.size());
    }
    if (size < 2) {
        buffer[0] = '\0';
        return 0;
    }
    // The cut list still ends with two zeros. With size 5, "ab" and "c" give "ab", its zero and
    // two more zeros, and the result 3.
    std::memcpy(buffer, all.data(), size - 2);
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
}

// Only trailing blanks go, leading ones stay. Null becomes an empty string.
std::string DefaultText(LPCSTR value)
{
    std::string_view d = value ? value : "";
    while (!d.empty() && (d.back() == ' ' || d.back() == '\t'))
        d.remove_suffix(1);
    return std::string(d);
}

// Reads strings laid end to end, closed by an empty one: "a=1\0b=2\0\0" gives two lines. A null
// block gives none.
std::vector<Line> BlockLines(LPCSTR block, bool& valid)
{
    std::vector<Line> body;
    valid = true;
    for (const char* p = block; p && *p; p += std::strlen(p) + 1) {
        if (HasLineBreak(p))
            valid = false;
        body.push_back(MakeLine(p, false));
    }
    return body;
}

// Why a line of an ini file cannot be read, null when it can. inSection: a header came before.
const char* LineFault(const Line& line, bool inSection)
{
    for (unsigned char c : line.text) {
        // The unsigned type matters: bytes from 0x80 up, as in UTF-8 text, must not compare as
        // negative and be taken for control characters.
        if ((c < 0x20 && c != '\t') || c == 0x7F)
            return "control characters";
    }
    if (line.kind == Line::Header && line.text.find(']') == std::string::npos)
        return "no closing ]";
    // A line without "=" in a section is a section's own line (a device's layout is written so).
    if (line.kind == Line::Entry && !inSection)
        return "before any section";
    return nullptr;
}

// The unreadable lines of content as "line <n>: <text>", and their indices.
std::vector<std::string> Faults(const Content& content, std::vector<size_t>* indices)
{
    std::vector<std::string> out;
    bool inSection = false;
    for (size_t i = 0; i < content.lines.size(); ++i) {
        const Line& line = content.lines[i];
        if (LineFault(line, inSection)) {
            out.push_back("line " + std::to_string(i + 1) + ": " + settings::ShownLine(line.text));
            if (indices)
                indices->push_back(i);
            // A faulty header doesn't open a section. With "[A" followed by "x=1" both lines are
            // reported, unless a good header came before.
            continue;
        }
        inSection = inSection || line.kind == Line::Header;
    }
    return out;
}

} // namespace

} // namespace lw::ini

namespace lw
{

// Null means win.ini, a name with a "/" is used as it is, and a bare name goes into the settings
// directory. An empty result means there is no usable path, and callers must test for it.
std::string ProfilePath(LPCSTR file)
{
    std::string name = file ? file : "win.ini";
    if (name.empty())
        return name;
    if (name.find('/') != std::string::npos)
        return name;
    std::string dir = settings::ConfigDirectory();
    return dir.empty() ? dir : dir + "/" + name;
}

ProfileDamage CheckProfileFile(LPCSTR file)
{
    ProfileDamage damage;
    const std::string path = ProfilePath(file);
    std::string text;
    settings::FileId id;
    // A file that can't be read, a missing one included, returns the default result, without an
    // error.
    if (path.empty() || settings::ReadWholeFile(path, text, id, ini::kMaxIniBytes) != ERROR_SUCCESS)
        return damage;
    ini::Content content;
    content.Parse(text);
    damage.dropped = ini::Faults(content, nullptr);
    damage.empty = text.find_first_not_of(" \t\r\n") == std::string::npos;
    // A missing last line end may mean a cut file, but the line can also be whole, so it is
    // reported and not dropped.
    if (!text.empty() && text.back() != '\n' && !content.lines.empty()) {
        damage.cut = true;
        damage.cutLine = settings::ShownLine(content.lines.back().text);
    }
    return damage;
}

ProfileDamage MendProfileFile(LPCSTR file)
{
    ProfileDamage damage = CheckProfileFile(file);
    if (damage.dropped.empty() && !damage.cut)
        return damage;
    const BOOL written = ini::Modify(file, [&](ini::Content& content) {
        // Searched for again because Modify has just re-read the file: line numbers found by
        // CheckProfileFile may no longer fit.
        std::vector<size_t> bad;
        ini::Faults(content, &bad);
        damage.keptAs = settings::KeepDamagedCopy(ProfilePath(file));
        if (damage.keptAs.empty()) {
            damage.error = ERROR_CANTWRITE;
            return false; // without a copy the damaged lines stay where they are
        }
        for (size_t i = bad.size(); i-- > 0;)
            content.lines.erase(content.lines.begin() + static_cast<std::ptrdiff_t>(bad[i]));
        content.Index();
        // True even when bad is empty: rewriting is what gives a cut last line its line end.
        return true;
    });
    // Keeps an error set inside the lambda. In that case Modify returns TRUE, because it was told
    // that nothing changed.
    if (!written && damage.error == 0)
        damage.error = GetLastError();
    return damage;
}

std::string ProfileDamageText(LPCSTR file, const ProfileDamage& damage)
{
    if (!damage.Damaged())
        return {};
    const std::string path = ProfilePath(file);
    if (damage.empty)
        return "The settings file " + path + " is empty: its settings start from their defaults.";
    std::string text = "The settings file " + path + " was damaged.";
    if (!damage.dropped.empty()) {
        constexpr size_t kListed = 5;
        text += " " + std::to_string(damage.dropped.size()) +
                (damage.dropped.size() == 1 ? " unreadable line was" : " unreadable lines were") +
                " dropped:";
        for (size_t i = 0; i < damage.dropped.size() && i < kListed; ++i)
            text += "\n    " + damage.dropped[i];
        if (damage.dropped.size() > kListed)
            text += "\n    ...";
    }
    if (damage.cut)
        text += "\nIts last line ends without a line end and may be cut short: \"" + damage.cutLine + "\".";
    if (!damage.keptAs.empty())
        text += "\nThe damaged file is kept as " + damage.keptAs + ".";
    else if (damage.error)
        text += "\nThe damaged file could not be kept (" + SystemErrorText(damage.error) +
                "); it stays as it is.";
    return text;
}

std::string GetProfileValue(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPCSTR file, bool* found)
{
    std::string out;
    bool have = false;
    if (section && key)
        ini::Query(file, [&](const ini::Content& c) {
            if (const ini::Line* line = c.Value(section, key)) {
                out = line->value;
                have = true;
            }
        });
    if (found)
        *found = have;
    // A key that exists with an empty value returns the empty text, not the default.
    return have ? out : ini::DefaultText(defaultValue);
}

struct CIniWriteBatch::Impl {
    ini::Batch batch;
    // Close sets it as well, which turns later calls of Close and Commit into no-ops.
    bool joined = false; // an outer batch of the same file writes
};

CIniWriteBatch::CIniWriteBatch(LPCSTR file) : m_impl(new Impl)
{
    m_impl->batch.path = file && *file ? ProfilePath(file) : std::string();
    // With a batch for this path already open, changes go to that one through BatchFor and are
    // written when it commits.
    if (m_impl->batch.path.empty() || ini::BatchFor(m_impl->batch.path)) {
        m_impl->joined = true;
        return;
    }
    m_impl->batch.outer = ini::t_batches;
    ini::t_batches = &m_impl->batch;
}

CIniWriteBatch::~CIniWriteBatch()
{
    // Only unlinks the batch. Changes that were never committed are discarded with m_impl.
    Close();
    delete m_impl;
}

void CIniWriteBatch::Close()
{
    if (m_impl->joined)
        return;
    m_impl->joined = true;
    // Batches end in the reverse order of their making on one thread.
    for (ini::Batch** link = &ini::t_batches; *link; link = &(*link)->outer)
        if (*link == &m_impl->batch) {
            *link = m_impl->batch.outer;
            break;
        }
}

BOOL CIniWriteBatch::Commit()
{
    if (m_impl->joined)
        return TRUE;
    // Must come before Modify, which would otherwise find this batch by its path and queue the
    // combined change in it instead of writing.
    Close();
    std::vector<ini::ChangeFn> changes = std::move(m_impl->batch.changes);
    if (changes.empty())
        return TRUE;
    return ini::Modify(m_impl->batch.path.c_str(), [&changes](ini::Content& c) {
        bool changed = false;
        // change(c) stands on the left so that it always runs; the other way round, the first true
        // result would skip the remaining changes.
        for (const ini::ChangeFn& change : changes)
            changed = change(c) || changed;
        return changed;
    });
}

} // namespace lw

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR file)
{
    using namespace lw::ini;
    if (!buffer || size == 0)
        return 0;
    // A null section lists the section names, a null key the key names of the first section with
    // that name. Repeated names are listed as often as they occur.
    if (!section || !key) {
        std::vector<std::string> items;
        Query(file, [&](const Content& c) {
            if (!section) {
                for (const Section& s : c.sections)
                    items.push_back(c.lines[s.header].name);
            } else if (const Section* s = c.Find(section)) {
                for (size_t i : s->entries)
                    items.push_back(c.lines[i].name);
            }
        });
        return CopyList(items, buffer, size);
    }
    return CopyValue(lw::GetProfileValue(section, key, defaultValue, file), buffer, size);
}

// Reads an optional sign and the digits after it, and stops at the first other character: "12abc"
// gives 12, "abc" the default.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR file)
{
    bool found = false;
    const std::string text = lw::GetProfileValue(section, key, nullptr, file, &found);
    if (!found)
        return static_cast<UINT>(defaultValue);
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        return static_cast<UINT>(defaultValue);
    UINT value = 0;
    // Unsigned arithmetic wraps on overflow, so "4294967297" gives 1.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + static_cast<UINT>(text[i] - '0');
    // "-12" comes back as 4294967284, which is -12 when the caller converts it to a signed int.
    return negative ? 0u - value : value;
}

DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR file)
{
    using namespace lw::ini;
    if (!buffer || size == 0)
        return 0;
    std::vector<std::string> items;
    // Returns the lines as they stand in the file, quotes included, unlike the unquoted value that
    // GetProfileValue gives. A null section yields an empty list.
    if (section)
        Query(file, [&](const Content& c) {
            if (const Section* s = c.Find(section))
                for (size_t i : s->entries)
                    items.emplace_back(Trim(c.lines[i].text));
        });
    return CopyList(items, buffer, size);
}

DWORD GetPrivateProfileSectionNamesA(LPSTR buffer, DWORD size, LPCSTR file)
{
    return GetPrivateProfileStringA(nullptr, nullptr, nullptr, buffer, size, file);
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file)
{
    using namespace lw::ini;
    if (!section) {
        // All three null is the flush request. Nothing is held back outside a batch, so there is
        // nothing to do.
        if (!key && !value)
            return TRUE;
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Checked before anything is queued: a line break in a value would otherwise become an extra
    // line of the file.
    if (!ValidSection(section) || (key && !ValidKey(key)) || (value && HasLineBreak(value))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The changes own their texts: a batch runs them later.
    const std::string s = section;
    if (!key)
        return Modify(file, [s](Content& c) { return c.DeleteSection(s); });
    const std::string k = key;
    if (!value)
        return Modify(file, [s, k](Content& c) { return c.DeleteKey(s, k); });
    return Modify(file, [s, k, v = std::string(value)](Content& c) { return c.SetKey(s, k, v); });
}

// Null lines delete the section, while an empty block keeps the header and removes its keys.
BOOL WritePrivateProfileSectionA(LPCSTR section, LPCSTR lines, LPCSTR file)
{
    using namespace lw::ini;
    if (!section || !ValidSection(section)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string s = section;
    if (!lines)
        return Modify(file, [s](Content& c) { return c.DeleteSection(s); });
    bool valid = true;
    std::vector<Line> body = BlockLines(lines, valid);
    if (!valid) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // body is passed on as a copy, so the same function can run again when a batch is replayed.
    return Modify(file, [s, body](Content& c) { return c.ReplaceSection(s, body); });
}
