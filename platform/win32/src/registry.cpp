/*
 * Implements the Win32 registry calls on three text files, one for each stored root, held in
 * memory as trees of Node. A call that works on a key builds a Session, whose Open turns the
 * handle into a root and a node, checks the rights and refreshes the root from disk. A change then
 * goes through BeginChange, looks its nodes up again, edits the tree and ends in Commit. While a
 * CRegistryBatch is open on the thread, Commit only marks the root, and the end of the outermost
 * batch writes it. Refresh also handles damaged files: it tries to keep a copy, rewrites what
 * parsed and queues a text for TakeRegistryDamageTexts.
 */
#include "win32/registry.h"

#include "registry_tree.h"
#include "settings_io.h"
#include "win32/debug.h"
#include "win32/error.h"
#include "win32/errortext.h"
#include "win32/profile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <unistd.h>
#include <unordered_map>
#include <vector>

// Every operation takes the store's mutex, then compares each root file it touches with the version
// it read last (inode, size, mtime) and merges a changed file into the tree in memory, so handles to
// keys that still exist stay valid. Changes take the folder's flock, refresh once more, change the
// tree and write the whole root file atomically before the lock is released.

namespace lw::reg
{

namespace
{

using settings::FileId;

// 256 shifted left by 20 bits is 268,435,456 bytes (256 MiB). Refresh treats ERROR_INVALID_DATA
// from the read as a file above this limit.
constexpr size_t kMaxStoreBytes = size_t(256) << 20;
// Deleting keys needs one of KEY_SET_VALUE, KEY_CREATE_SUB_KEY or DELETE.
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | 0x00010000;
// These index both kRootFiles and Store::roots, so the file names must stay in the same order.
constexpr int kCurrentUser = 0, kLocalMachine = 1, kUsers = 2, kRootCount = 3;
const char* const kRootFiles[kRootCount] = {"HKCU.txt", "HKLM.txt", "HKU.txt"};

// When the directory changes, the tree is marked deleted and replaced, not emptied, so handles
// into the old one report ERROR_KEY_DELETED.
struct RootState {
    std::shared_ptr<Node> tree = std::make_shared<Node>();
    // The directory the tree belongs to. Refresh compares it with the session's directory to
    // notice a switch.
    std::string dir;
    FileId id;
    FileId reported; // the damaged version last reported, so each is reported once
    bool loaded = false;
    bool pending = false; // changed in memory by a batch, not yet written
};

// The shared pointer keeps a node alive while a handle refers to it, even after the key is
// removed; the node's deleted flag then tells.
struct Entry {
    std::shared_ptr<Node> node;
    int root = 0;
    REGSAM access = 0;
};

struct Store {
    std::mutex lock;
    RootState roots[kRootCount];
    std::unordered_map<uintptr_t, Entry> handles;
    // Only ever counts up, in steps of 4, so the value of a closed handle isn't given to another
    // key soon after.
    uintptr_t next = 0x10000;
};

// Batches open on this thread: their changes are written when the outermost ends.
thread_local int t_batchDepth = 0;
// Counts successful writes by Commit. Rewrites of damaged files in KeepDamaged aren't included.
std::atomic<long> g_rootWrites{0};

// The user's words about each damaged store file found and not yet taken (TakeRegistryDamageTexts).
struct DamageTexts {
    std::mutex lock;
    std::vector<std::string> texts;
};

DamageTexts& TheDamageTexts()
{
    static DamageTexts* texts = new DamageTexts; // as the store, for late callers
    return *texts;
}

Store& TheStore()
{
    static Store* store = new Store; // lives past static destruction for late callers
    return *store;
}

// Read anew for every Session, so a change of the variable takes effect at the next call. An empty
// result means there is no directory: reads see an empty store and changes are refused.
std::string CurrentDirectory()
{
    const char* dir = std::getenv("QZ_REGISTRY_DIR");
    if (dir && *dir)
        return dir;
    std::string config = settings::ConfigDirectory();
    return config.empty() ? config : config + "/registry";
}

// Root index of a predefined key, or -1. The values are accepted sign-extended (as declared) and not.
int PredefinedRoot(HKEY key, bool& classes)
{
    const uint64_t value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key));
    const uint64_t high = value >> 32;
    // 0x80000001 and 0xFFFFFFFF80000001 both name the same root. Any other upper half makes the
    // value an ordinary handle.
    if (high != 0 && high != 0xFFFFFFFFu)
        return -1;
    classes = false;
    switch (static_cast<uint32_t>(value)) {
    case 0x80000000u:
        // The classes root has no file of its own. Resolve leads it to Software\Classes below the
        // current user's root.
        classes = true;
        return kCurrentUser;
    case 0x80000001u:
        return kCurrentUser;
    case 0x80000002u:
        return kLocalMachine;
    case 0x80000003u:
        return kUsers;
    default:
        return -1;
    }
}

// Turns generic rights into the KEY_ bits, because Open compares only those. The two WOW64 view
// bits are dropped, as the store has a single view.
REGSAM NormalizeAccess(REGSAM access)
{
    REGSAM out = access & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY);
    if (access & 0x80000000u) // GENERIC_READ
        out |= KEY_READ;
    if (access & 0x40000000u) // GENERIC_WRITE
        out |= KEY_WRITE;
    if (access & 0x20000000u) // GENERIC_EXECUTE
        out |= KEY_READ;
    if (access & (0x10000000u | 0x02000000u)) // GENERIC_ALL, MAXIMUM_ALLOWED
        out |= KEY_ALL_ACCESS;
    return out;
}

// Path components of a sub-key; empty components (doubled or trailing "\") are skipped.
LONG SplitPath(LPCSTR subKey, std::vector<std::string_view>& parts)
{
    // The parts are views into subKey, so the caller's string must outlive them. "a\\b\" gives "a"
    // and "b"; null or an empty string gives no parts, which means the key itself.
    parts.clear();
    if (!subKey)
        return ERROR_SUCCESS;
    std::string_view rest(subKey);
    while (!rest.empty()) {
        size_t slash = rest.find('\\');
        std::string_view part = rest.substr(0, slash);
        if (part.size() > kMaxKeyNameLength)
            return ERROR_INVALID_PARAMETER;
        if (!part.empty())
            parts.push_back(part);
        if (parts.size() > kMaxKeyDepth)
            return ERROR_INVALID_PARAMETER;
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    return ERROR_SUCCESS;
}

// Returns null at the first missing component. Without parts it returns the starting node.
std::shared_ptr<Node> Walk(std::shared_ptr<Node> from, const std::vector<std::string_view>& parts)
{
    for (std::string_view part : parts) {
        from = from->ChildPtr(part);
        if (!from)
            return nullptr;
    }
    return from;
}

// The root itself has depth 0, a key directly below it depth 1.
size_t Depth(const Node* node)
{
    size_t depth = 0;
    for (; node->parent; node = node->parent)
        ++depth;
    return depth;
}

void WriteFileTime(PFILETIME out, int64_t ns)
{
    if (!out)
        return;
    // Zero stands for a root without a file and stays zero instead of being converted to a date.
    const uint64_t t = ns ? settings::FileTimeFromNs(ns) : 0;
    // FILETIME holds the low half first: 0x0000000100000002 is stored as 2, then 1.
    const DWORD words[2] = {static_cast<DWORD>(t & 0xFFFFFFFFu), static_cast<DWORD>(t >> 32)};
    std::memcpy(static_cast<void*>(out), words, sizeof words);
}

// One operation on the store, holding its mutex throughout.
class Session
{
  public:
    // The mutex is taken before the directory is read, following the order in which the members
    // are declared. One operation then uses the same directory throughout.
    Session() : m_store(TheStore()), m_guard(m_store.lock), m_dir(CurrentDirectory()) {}

    // Resolves key, brings its root up to date and checks that the handle has the rights needed.
    LONG Open(HKEY key, REGSAM needed)
    {
        bool classes = false;
        int root = PredefinedRoot(key, classes);
        if (root >= 0) {
            m_root = root;
            m_classes = classes;
            // Predefined keys carry no access of their own, so they pass every rights check in
            // Open.
            m_access = KEY_ALL_ACCESS;
            m_predefined = true;
        } else {
            auto it = m_store.handles.find(reinterpret_cast<uintptr_t>(key));
            if (it == m_store.handles.end())
                return ERROR_INVALID_HANDLE;
            m_root = it->second.root;
            m_access = it->second.access;
            node = it->second.node;
        }
        // Any needed bit missing from the handle's access refuses the call. With needed 0 this
        // test always passes.
        if (needed & ~m_access)
            return ERROR_ACCESS_DENIED;
        // Must come before Resolve: a refresh can replace the tree or mark the handle's node as
        // deleted.
        if (LONG code = Refresh())
            return code;
        return Resolve();
    }

    // Takes the folder's lock for a change and re-reads the root if another process changed it.
    // Nodes found before this call must be looked up again.
    LONG BeginChange()
    {
        if (m_dir.empty())
            return ERROR_PATH_NOT_FOUND;
        if (LONG code = settings::EnsureDirectory(m_dir))
            return code;
        // m_lock is a member, so the lock covers the caller's edit and its Commit as well.
        if (LONG code = m_lock.LockFile(m_dir + "/registry.lock"))
            return code;
        // The refresh in Open ran without the lock, so another process may have written the file
        // since.
        if (LONG code = Refresh())
            return code;
        return Resolve();
    }

    // Writes the root's file. On failure the root is read again on next use, dropping the change.
    LONG Commit()
    {
        RootState& r = m_store.roots[m_root];
        if (t_batchDepth > 0) {
            // The tree is shared by all threads while the batch depth is counted per thread. A
            // commit from a thread without a batch therefore writes these changes too and clears
            // the mark.
            r.pending = true;
            return ERROR_SUCCESS;
        }
        const std::string text = SerializeStore(*r.tree);
        FileId id;
        // 0600 lets only the owning user read and write the file.
        DWORD code = settings::WriteFileAtomic(RootPath(), text, 0600, &id);
        if (code != ERROR_SUCCESS) {
            r.loaded = false;
            r.pending = false;
            return static_cast<LONG>(code);
        }
        // Remembering the new version keeps the next Refresh from taking our own write for someone
        // else's.
        r.id = id;
        r.pending = false;
        ++g_rootWrites;
        return ERROR_SUCCESS;
    }

    // Writes a root a batch changed, under the folder's lock.
    LONG CommitPending(int root)
    {
        m_root = root;
        m_predefined = true;
        // Nothing is written if the batch left this root alone, if another thread's commit has
        // written it already, or if the directory was switched since.
        if (!m_store.roots[root].pending || m_dir.empty() || m_store.roots[root].dir != m_dir)
            return ERROR_SUCCESS;
        if (LONG code = settings::EnsureDirectory(m_dir))
            return code;
        // The lock taken for the first pending root is kept for the others, so no other process
        // changes the store between them.
        if (!m_lock.held())
            if (LONG code = m_lock.LockFile(m_dir + "/registry.lock"))
                return code;
        return Commit();
    }

    // Stores the root index with the node, so later calls on the handle refresh the right file.
    HKEY NewHandle(std::shared_ptr<Node> target, REGSAM access)
    {
        uintptr_t value = m_store.next;
        m_store.next += 4;
        m_store.handles.emplace(value, Entry{std::move(target), m_root, NormalizeAccess(access)});
        return reinterpret_cast<HKEY>(value);
    }

    bool predefined() const { return m_predefined; }
    REGSAM access() const { return m_access; }
    // There is one time for the whole file, so all keys of a root report the same last write time.
    int64_t RootWriteTime() const { return m_store.roots[m_root].id.mtimeNs; }

    std::shared_ptr<Node> node;

  private:
    std::string RootPath() const { return m_dir + "/" + kRootFiles[m_root]; }

    LONG Resolve()
    {
        if (m_predefined) {
            // Taken from the root each time because Refresh may have put a new tree there. A
            // handle's node stays as it was and is only checked for deletion.
            node = m_store.roots[m_root].tree;
            // AddChild makes the two keys in memory if they are absent. The root isn't marked as
            // changed, so this alone causes no write.
            if (m_classes)
                node = node->AddChild("Software")->AddChild("Classes");
        }
        return node->deleted ? ERROR_KEY_DELETED : ERROR_SUCCESS;
    }

    LONG Refresh()
    {
        RootState& r = m_store.roots[m_root];
        // What a batch changed is the truth until it is written.
        if (r.pending && r.dir == m_dir)
            return ERROR_SUCCESS;
        if (r.dir != m_dir) {
            // Open handles keep their old nodes, and this mark is what makes Resolve refuse them.
            MarkDeleted(*r.tree);
            r.tree = std::make_shared<Node>();
            r.dir = m_dir;
            r.loaded = false;
        }
        if (m_dir.empty()) {
            r.loaded = true;
            r.id = FileId{};
            return ERROR_SUCCESS;
        }
        const std::string path = RootPath();
        // Runs again only when KeepDamaged finds that the file was replaced in the meantime. The
        // attempt limit below bounds that to two repeats.
        for (int attempt = 0;; ++attempt) {
            const FileId now = settings::StatPath(path);
            if (r.loaded && now == r.id)
                return ERROR_SUCCESS;
            std::string text;
            FileId id;
            DWORD code = settings::ReadWholeFile(path, text, id, kMaxStoreBytes);
            Node fresh;
            std::vector<std::string> bad;
            // Every store this layer writes holds its signature line and ends with a line end:
            // an empty file or one without its last line end lost what it held.
            bool empty = false;
            std::string cutLine;
            if (code == ERROR_FILE_NOT_FOUND) {
                id = FileId{};
            } else if (code == ERROR_INVALID_DATA) {
                // fresh stays empty in this case, so once a copy is kept the file is rewritten as
                // an empty store.
                bad.push_back("larger than " + std::to_string(kMaxStoreBytes >> 20) + " MiB");
            } else if (code != ERROR_SUCCESS) {
                // Returns without touching the tree or loaded, so the next call tries the read
                // again.
                return static_cast<LONG>(code);
            } else if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
                empty = true;
            } else if (!ParseStore(text, fresh, bad)) {
                fresh.Clear();
                // Replaces the list of bad lines with a single reason. ReportDamage recognises
                // such a reason by its not starting with "line ".
                bad.assign(1, "not a registry store");
            } else if (text.back() != '\n') {
                // For "a\nbc" this is "bc". With no line feed at all npos + 1 wraps to 0, so the
                // whole text is taken.
                cutLine = text.substr(text.find_last_of('\n') + 1);
            }
            // Reported once for each version of the file. If it was reported before, the empty
            // tree is still merged below.
            if (empty && !(r.reported == id)) {
                // Nothing to keep: the next write replaces it.
                r.reported = id;
                ReportEmpty(path);
            } else if (!bad.empty() || !cutLine.empty()) {
                // id may become the rewritten file's below, but the report has to be remembered
                // under the damaged version.
                const FileId damaged = id;
                Kept kept;
                // The third pass accepts what could be read and leaves the file alone, so two busy
                // processes can't keep this loop going forever.
                if (attempt < 2) {
                    kept = KeepDamaged(path, id, fresh);
                    if (kept.replaced)
                        continue; // another process wrote the file meanwhile: read what is there now
                    if (kept.rewritten)
                        id = kept.id;
                }
                if (!(r.reported == damaged)) {
                    r.reported = damaged;
                    ReportDamage(path, bad, cutLine, kept);
                }
            }
            // Merged into the existing tree, not swapped in, so nodes held by open handles stay in
            // use.
            MergeInto(*r.tree, fresh);
            r.id = id;
            r.loaded = true;
            return ERROR_SUCCESS;
        }
    }

    struct Kept {
        bool replaced = false;  // the file is no longer the damaged version
        std::string copy;       // where the damaged version is kept
        bool rewritten = false; // the file now holds what parsed
        FileId id;              // of the rewritten file
        // From whichever step failed: taking the lock, keeping the copy or rewriting the file.
        DWORD error = ERROR_SUCCESS;
    };

    // Keeps the damaged version under a name of its own and rewrites the file with what parsed,
    // under the folder's lock, so every reader sees the mended store and no one keeps the same
    // version twice. A file another process replaced meanwhile is left alone.
    Kept KeepDamaged(const std::string& path, const FileId& id, const Node& parsed)
    {
        Kept kept;
        settings::FileLock temporary;
        // A session inside BeginChange already holds the lock. Only a plain read needs one, and it
        // lasts until this method returns.
        if (!m_lock.held()) {
            kept.error = temporary.LockFile(m_dir + "/registry.lock");
            if (kept.error != ERROR_SUCCESS)
                return kept;
        }
        // Checked under the lock: if the file is no longer the version that was parsed, rewriting
        // it would destroy newer data.
        if (!(settings::StatPath(path) == id)) {
            kept.replaced = true;
            return kept;
        }
        kept.copy = settings::KeepDamagedCopy(path);
        if (kept.copy.empty()) {
            kept.error = ERROR_CANTWRITE;
            return kept; // without a copy the damaged lines stay where they are
        }
        // Happens only after the copy exists, since this write drops the lines that could not be
        // parsed.
        kept.error = settings::WriteFileAtomic(path, SerializeStore(parsed), 0600, &kept.id);
        kept.rewritten = kept.error == ERROR_SUCCESS;
        return kept;
    }

    static void ReportDamage(const std::string& path, const std::vector<std::string>& bad,
                             const std::string& cutLine, const Kept& kept)
    {
        constexpr size_t kListed = 5;
        std::string text = "Registry store " + path + ": ";
        if (!bad.empty()) {
            text += std::to_string(bad.size()) + " damaged " + (bad.size() == 1 ? "line" : "lines") +
                    " skipped (";
            // With seven bad lines the first five are listed, followed by "; ...".
            for (size_t i = 0; i < bad.size() && i < kListed; ++i)
                text += (i ? "; " : "") + bad[i];
            if (bad.size() > kListed)
                text += "; ...";
            text += ")";
        }
        if (!cutLine.empty())
            text += std::string(bad.empty() ? "" : "; ") + "the last line ends without a line end";
        if (kept.copy.empty())
            text += "; the damaged file could not be kept (" + SystemErrorText(kept.error) + ")";
        else if (!kept.rewritten)
            text += "; the damaged file is kept as " + kept.copy + " but could not be rewritten (" +
                    SystemErrorText(kept.error) + ")";
        else
            text += "; the damaged file is kept as " + kept.copy;
        text += "\n";
        OutputDebugStringA(text.c_str());

        // The same in the words of the program's other damaged settings files, for the user.
        std::string said;
        // A single entry that isn't about a line describes the whole file, such as "not a registry
        // store". It needs a sentence of its own, as nothing was read.
        if (bad.size() == 1 && bad[0].rfind("line ", 0) != 0) {
            said = "The settings file " + path + " was damaged. It is " + bad[0] +
                   ": none of its settings could be read.";
            if (!kept.copy.empty())
                said += "\nThe damaged file is kept as " + kept.copy + ".";
            else if (kept.error)
                said += "\nThe damaged file could not be kept (" + SystemErrorText(kept.error) +
                        "); it stays as it is.";
        } else {
            ProfileDamage damage;
            damage.dropped = bad;
            damage.cut = !cutLine.empty();
            damage.cutLine = settings::ShownLine(cutLine);
            damage.keptAs = kept.copy;
            // When a copy exists but the rewrite failed, the user's text names the copy only. The
            // debug output above carries the error.
            damage.error = kept.copy.empty() ? kept.error : 0;
            said = ProfileDamageText(path.c_str(), damage);
        }
        Tell(std::move(said));
    }

    static void ReportEmpty(const std::string& path)
    {
        OutputDebugStringA(("Registry store " + path + ": empty\n").c_str());
        ProfileDamage damage;
        damage.empty = true;
        Tell(ProfileDamageText(path.c_str(), damage));
    }

    static void Tell(std::string said)
    {
        DamageTexts& told = TheDamageTexts();
        // Taken while the session holds the store's mutex. TakeRegistryDamageTexts takes this one
        // alone, so the two can't lock each other out.
        std::lock_guard<std::mutex> g(told.lock);
        told.texts.push_back(std::move(said));
    }

    // The order of these members matters. They are destroyed from the last up, so the file lock is
    // let go before the mutex.
    Store& m_store;
    std::unique_lock<std::mutex> m_guard;
    std::string m_dir;
    settings::FileLock m_lock;
    int m_root = 0;
    REGSAM m_access = 0;
    bool m_classes = false;
    bool m_predefined = false;
};

// Cuts at the first zero, so "ab\0cd" gives "ab". Data without a zero is returned whole.
std::string TerminatedText(const std::string& data)
{
    size_t zero = data.find('\0');
    return zero == std::string::npos ? data : data.substr(0, zero);
}

bool IsStringType(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

// Replaces each %name% whose variable is set and leaves everything else as written, a lone "%"
// included.
std::string ExpandEnvironment(std::string_view text)
{
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        size_t open = text.find('%', i);
        size_t close = open == std::string_view::npos ? open : text.find('%', open + 1);
        if (close == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, open - i));
        const std::string name(text.substr(open + 1, close - open - 1));
        const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
        if (value) {
            out += value;
            i = close + 1;
        } else {
            out += '%';
            // With A unset and HOME set to "/h", "%A%HOME%" first yields "%". The scan goes on at
            // "A", reads the second "%" as the start of %HOME% and ends with "%A/h".
            i = open + 1; // the closing "%" may open the next name
        }
    }
    return out;
}

// A null buffer asks for the size only. If the buffer is too small nothing is copied; size
// receives the length needed, so the caller can try again.
LONG CopyOut(const std::string& data, LPBYTE buffer, LPDWORD size)
{
    if (!size)
        return ERROR_SUCCESS;
    const DWORD needed = static_cast<DWORD>(data.size());
    if (buffer && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (buffer && needed)
        std::memcpy(buffer, data.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

// Copies a key or value name with its terminator; nameLength is in and out, without the terminator.
LONG CopyName(const std::string& text, LPSTR name, LPDWORD nameLength)
{
    // "abc" needs a length of at least 4 going in and reports 3 coming out. On failure nameLength
    // isn't changed.
    if (*nameLength < text.size() + 1)
        return ERROR_MORE_DATA;
    std::memcpy(name, text.c_str(), text.size() + 1);
    *nameLength = static_cast<DWORD>(text.size());
    return ERROR_SUCCESS;
}

// Creates the path below session.node; needs KEY_CREATE_SUB_KEY when something is created.
LONG CreatePath(Session& s, REGSAM access, const std::vector<std::string_view>& parts,
                std::shared_ptr<Node>& result, bool& created)
{
    std::shared_ptr<Node> at = Walk(s.node, parts);
    created = false;
    if (!at) {
        // Reached only if some part is missing, so opening an existing path works without the
        // right to create.
        if (!(access & KEY_CREATE_SUB_KEY))
            return ERROR_ACCESS_DENIED;
        // SplitPath limits only the length of subKey; this adds the depth of the key it starts
        // from.
        if (Depth(s.node.get()) + parts.size() > kMaxKeyDepth)
            return ERROR_INVALID_PARAMETER;
        at = s.node;
        for (std::string_view part : parts) {
            bool made = false;
            at = at->AddChild(part, &made);
            // Stays true once any part was made, even if the parts after it already existed.
            created = created || made;
        }
    }
    result = std::move(at);
    return ERROR_SUCCESS;
}

// Splits subKey, then opens the session on key with the rights needed.
LONG OpenSession(Session& s, HKEY key, LPCSTR subKey, REGSAM needed, std::vector<std::string_view>& parts)
{
    // Comes first, so a malformed path fails before the store's file is looked at.
    if (LONG code = SplitPath(subKey, parts))
        return code;
    return s.Open(key, needed);
}

// As OpenSession, then finds the existing key that subKey names.
LONG OpenExisting(Session& s, HKEY key, LPCSTR subKey, REGSAM needed, std::shared_ptr<Node>& at)
{
    std::vector<std::string_view> parts;
    if (LONG code = OpenSession(s, key, subKey, needed, parts))
        return code;
    at = Walk(s.node, parts);
    return at ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

} // namespace

} // namespace lw::reg

using lw::reg::Node;
using lw::reg::Session;

LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM access, LPSECURITY_ATTRIBUTES,
                     PHKEY result, LPDWORD disposition)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::vector<std::string_view> parts;
    Session s;
    if (LONG code = lw::reg::OpenSession(s, key, subKey, 0, parts))
        return code;
    // Looked up without the file lock first: an existing key can be opened without writing or even
    // creating the directory.
    std::shared_ptr<Node> target = lw::reg::Walk(s.node, parts);
    bool created = false;
    if (!target) {
        if (LONG code = s.BeginChange())
            return code;
        // Starts again from s.node, because BeginChange may have merged a newer file. If another
        // process made the key meanwhile, created stays false and nothing is written.
        if (LONG code = lw::reg::CreatePath(s, s.access(), parts, target, created))
            return code;
        if (created)
            if (LONG code = s.Commit())
                return code;
    }
    *result = s.NewHandle(std::move(target), access);
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LONG RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result)
{
    return RegCreateKeyExA(key, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, result,
                           nullptr);
}

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM access, PHKEY result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Session s;
    std::shared_ptr<Node> target;
    if (LONG code = lw::reg::OpenExisting(s, key, subKey, 0, target))
        return code;
    *result = s.NewHandle(std::move(target), access);
    return ERROR_SUCCESS;
}

LONG RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result)
{
    return RegOpenKeyExA(key, subKey, 0, KEY_ALL_ACCESS, result);
}

LONG RegCloseKey(HKEY key)
{
    bool classes = false;
    // Predefined keys have no entry in the handle table, so there is nothing to release.
    if (lw::reg::PredefinedRoot(key, classes) >= 0)
        return ERROR_SUCCESS;
    std::shared_ptr<Node> last; // released after the mutex
    lw::reg::Store& store = lw::reg::TheStore();
    std::lock_guard<std::mutex> g(store.lock);
    auto it = store.handles.find(reinterpret_cast<uintptr_t>(key));
    if (it == store.handles.end())
        return ERROR_INVALID_HANDLE;
    last = std::move(it->second.node);
    store.handles.erase(it);
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size)
{
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    Session s;
    if (LONG code = s.Open(key, KEY_QUERY_VALUE))
        return code;
    // A null name means the key's default value, which is stored under the empty name.
    const lw::reg::Value* v = s.node->FindValue(name ? name : "");
    if (!v)
        return ERROR_FILE_NOT_FOUND;
    // Set before the copy, so the caller learns the type even when the buffer is too small.
    if (type)
        *type = v->type;
    return lw::reg::CopyOut(v->data, data, size);
}

LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size)
{
    if (!data && size)
        return ERROR_INVALID_PARAMETER;
    const std::string_view valueName = name ? name : "";
    if (valueName.size() > lw::reg::kMaxValueNameLength)
        return ERROR_INVALID_PARAMETER;
    Session s;
    if (LONG code = s.Open(key, KEY_SET_VALUE))
        return code;
    std::string bytes(reinterpret_cast<const char*>(data), data ? size : 0);
    // Setting the same type and data again returns here, before the lock is taken and the file
    // rewritten.
    if (const lw::reg::Value* v = s.node->FindValue(valueName); v && v->type == type && v->data == bytes)
        return ERROR_SUCCESS;
    if (LONG code = s.BeginChange())
        return code;
    // Uses s.node after BeginChange and not the v found above, which the second refresh may have
    // made stale. The file is written only if SetValue returns true.
    if (s.node->SetValue(valueName, type, std::move(bytes)))
        return s.Commit();
    return ERROR_SUCCESS;
}

LONG RegGetValueA(HKEY key, LPCSTR subKey, LPCSTR name, DWORD flags, LPDWORD type, PVOID data, LPDWORD size)
{
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    if (!(flags & RRF_RT_ANY))
        return ERROR_INVALID_PARAMETER;
    // Saved now because CopyOut overwrites size with the length needed. With a 4-byte buffer and a
    // 10-byte value, clearing by the new size would run past the buffer.
    const DWORD callerSize = size ? *size : 0;
    auto fail = [&](LONG code) {
        if ((flags & RRF_ZEROONFAILURE) && data)
            std::memset(data, 0, callerSize);
        return code;
    };
    Session s;
    std::shared_ptr<Node> at;
    if (LONG code = lw::reg::OpenExisting(s, key, subKey, KEY_QUERY_VALUE, at))
        return fail(code);
    const lw::reg::Value* v = at->FindValue(name ? name : "");
    if (!v)
        return fail(ERROR_FILE_NOT_FOUND);
    DWORD valueType = v->type;
    std::string bytes = v->data;
    // The expanded text is returned as REG_SZ, so the caller's flags must allow that type, not
    // REG_EXPAND_SZ.
    if (valueType == REG_EXPAND_SZ && !(flags & RRF_NOEXPAND)) {
        bytes = lw::reg::ExpandEnvironment(lw::reg::TerminatedText(bytes));
        bytes += '\0';
        valueType = REG_SZ;
    }
    DWORD bit = 0;
    switch (valueType) {
    case REG_NONE:
        bit = RRF_RT_REG_NONE;
        break;
    case REG_SZ:
        bit = RRF_RT_REG_SZ;
        break;
    case REG_EXPAND_SZ:
        bit = RRF_RT_REG_EXPAND_SZ;
        break;
    case REG_BINARY:
        bit = RRF_RT_REG_BINARY;
        break;
    case REG_DWORD:
        bit = RRF_RT_REG_DWORD;
        break;
    case REG_MULTI_SZ:
        bit = RRF_RT_REG_MULTI_SZ;
        break;
    case REG_QWORD:
        bit = RRF_RT_REG_QWORD;
        break;
    default:
        // A type without a flag of its own passes only if the caller allows all types. Otherwise
        // bit is 0 and the test below fails.
        bit = (flags & RRF_RT_ANY) == RRF_RT_ANY ? RRF_RT_ANY : 0;
        break;
    }
    if (!(flags & bit))
        return fail(ERROR_UNSUPPORTED_TYPE);
    if (valueType == REG_DWORD && bytes.size() != 4)
        return fail(ERROR_INVALID_DATA);
    if (valueType == REG_QWORD && bytes.size() != 8)
        return fail(ERROR_INVALID_DATA);
    if (valueType == REG_SZ || valueType == REG_EXPAND_SZ || valueType == REG_MULTI_SZ) {
        // Adds the terminators that callers count on to the copy only; the stored value isn't
        // touched.
        if (bytes.empty() || bytes.back() != '\0')
            bytes += '\0';
        // A list needs two zeros at its end: "a\0" becomes "a\0\0", and empty data becomes two
        // zeros.
        if (valueType == REG_MULTI_SZ && (bytes.size() < 2 || bytes[bytes.size() - 2] != '\0'))
            bytes += '\0';
    }
    if (type)
        *type = valueType;
    LONG code = lw::reg::CopyOut(bytes, static_cast<LPBYTE>(data), size);
    return code == ERROR_SUCCESS ? code : fail(code);
}

LONG RegQueryValueA(HKEY key, LPCSTR subKey, LPSTR data, PLONG size)
{
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    Session s;
    std::shared_ptr<Node> at;
    if (LONG code = lw::reg::OpenExisting(s, key, subKey, KEY_QUERY_VALUE, at))
        return code;
    std::string text;
    // A key without a default value isn't an error: the caller gets an empty string.
    if (const lw::reg::Value* v = at->FindValue("")) {
        if (!lw::reg::IsStringType(v->type))
            return ERROR_INVALID_DATA;
        text = lw::reg::TerminatedText(v->data);
    }
    text += '\0';
    if (!size)
        return ERROR_SUCCESS;
    // Counts the ending zero, so "abc" needs 4.
    const LONG needed = static_cast<LONG>(text.size());
    if (data && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (data)
        std::memcpy(data, text.data(), text.size());
    *size = needed;
    return ERROR_SUCCESS;
}

// The last parameter, the length, isn't used: the data runs to its terminator and is stored with
// it.
LONG RegSetValueA(HKEY key, LPCSTR subKey, DWORD type, LPCSTR data, DWORD)
{
    if (type != REG_SZ || !data)
        return ERROR_INVALID_PARAMETER;
    std::vector<std::string_view> parts;
    Session s;
    if (LONG code = lw::reg::OpenSession(s, key, subKey, KEY_SET_VALUE, parts))
        return code;
    if (LONG code = s.BeginChange())
        return code;
    std::shared_ptr<Node> target;
    bool created = false;
    // Creating missing keys also needs KEY_CREATE_SUB_KEY, beyond the right checked by
    // OpenSession.
    if (LONG code = lw::reg::CreatePath(s, s.access(), parts, target, created))
        return code;
    std::string bytes(data);
    bytes += '\0';
    // SetValue stands first so that it always runs. A new key is written even if setting the value
    // reported no change.
    if (target->SetValue("", REG_SZ, std::move(bytes)) || created)
        return s.Commit();
    return ERROR_SUCCESS;
}

LONG RegDeleteValueA(HKEY key, LPCSTR name)
{
    Session s;
    if (LONG code = s.Open(key, KEY_SET_VALUE))
        return code;
    // Answers for a missing value without taking the lock or creating the directory.
    if (!s.node->FindValue(name ? name : ""))
        return ERROR_FILE_NOT_FOUND;
    if (LONG code = s.BeginChange())
        return code;
    // Tested again because another process may have deleted the value before the lock was taken.
    if (!s.node->DeleteValue(name ? name : ""))
        return ERROR_FILE_NOT_FOUND;
    return s.Commit();
}

namespace
{

// Checks that the handle has some write right, as every key deletion needs.
LONG OpenForDelete(Session& s, HKEY key, LPCSTR subKey, std::vector<std::string_view>& parts)
{
    if (LONG code = lw::reg::OpenSession(s, key, subKey, 0, parts))
        return code;
    // Any one of the three rights is enough. Open would demand every bit passed to it, so it is
    // called with 0 and the test is made here.
    return (s.access() & lw::reg::kWriteRights) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// Finds the key to delete, takes the lock for the change and finds the key again.
LONG BeginDelete(Session& s, const std::vector<std::string_view>& parts, std::shared_ptr<Node>& target)
{
    if (!lw::reg::Walk(s.node, parts))
        return ERROR_FILE_NOT_FOUND;
    if (LONG code = s.BeginChange())
        return code;
    target = lw::reg::Walk(s.node, parts);
    return target ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

} // namespace

LONG RegDeleteKeyA(HKEY key, LPCSTR subKey)
{
    if (!subKey)
        return ERROR_INVALID_PARAMETER;
    std::vector<std::string_view> parts;
    Session s;
    if (LONG code = OpenForDelete(s, key, subKey, parts))
        return code;
    // Without a sub-key the handle's own key is meant, and a predefined key can't be deleted.
    if (parts.empty() && s.predefined())
        return ERROR_ACCESS_DENIED;
    std::shared_ptr<Node> target;
    if (LONG code = BeginDelete(s, parts, target))
        return code;
    // A key with sub-keys must go through RegDeleteTreeA. A node without a parent is a root and
    // has nothing to be removed from.
    if (!target->children.empty() || !target->parent)
        return ERROR_ACCESS_DENIED;
    // target holds a reference of its own, so the node outlives its removal from the parent.
    target->parent->RemoveChild(target.get());
    return s.Commit();
}

LONG RegDeleteTreeA(HKEY key, LPCSTR subKey)
{
    std::vector<std::string_view> parts;
    Session s;
    if (LONG code = OpenForDelete(s, key, subKey, parts))
        return code;
    std::shared_ptr<Node> target;
    if (LONG code = BeginDelete(s, parts, target))
        return code;
    // Without a sub-key the key itself stays and only its contents go. If it is empty already, no
    // file is written.
    if (parts.empty()) {
        if (target->children.empty() && target->values.empty())
            return ERROR_SUCCESS;
        target->Clear();
    } else {
        // At least one part was walked, so target lies below another node and parent can't be
        // null.
        target->parent->RemoveChild(target.get());
    }
    return s.Commit();
}

LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD, LPSTR keyClass,
                   LPDWORD classLength, PFILETIME lastWriteTime)
{
    if (!name || !nameLength)
        return ERROR_INVALID_PARAMETER;
    Session s;
    if (LONG code = s.Open(key, KEY_ENUMERATE_SUB_KEYS))
        return code;
    // The index is a plain position among the children at this moment. Each call is a session of
    // its own, so changes between calls can shift the positions.
    if (index >= s.node->children.size())
        return ERROR_NO_MORE_ITEMS;
    if (LONG code = lw::reg::CopyName(s.node->children[index]->name, name, nameLength))
        return code;
    // The store keeps no key classes, so an empty one is returned.
    if (keyClass && classLength && *classLength > 0)
        keyClass[0] = '\0';
    if (classLength)
        *classLength = 0;
    lw::reg::WriteFileTime(lastWriteTime, s.RootWriteTime());
    return ERROR_SUCCESS;
}

LONG RegEnumKeyA(HKEY key, DWORD index, LPSTR name, DWORD nameLength)
{
    // Passes the address of its own parameter, so the caller isn't told the length of the name.
    return RegEnumKeyExA(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
}

LONG RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD, LPDWORD type, LPBYTE data,
                   LPDWORD dataSize)
{
    if (!name || !nameLength || (data && !dataSize))
        return ERROR_INVALID_PARAMETER;
    Session s;
    if (LONG code = s.Open(key, KEY_QUERY_VALUE))
        return code;
    if (index >= s.node->values.size())
        return ERROR_NO_MORE_ITEMS;
    const lw::reg::Value& v = s.node->values[index];
    // Returns before type and data are filled in if the name doesn't fit.
    if (LONG code = lw::reg::CopyName(v.name, name, nameLength))
        return code;
    if (type)
        *type = v.type;
    return lw::reg::CopyOut(v.data, data, dataSize);
}

LONG RegQueryInfoKeyA(HKEY key, LPSTR keyClass, LPDWORD classLength, LPDWORD, LPDWORD subKeys,
                      LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values,
                      LPDWORD maxValueNameLength, LPDWORD maxValueLength, LPDWORD securityDescriptorSize,
                      PFILETIME lastWriteTime)
{
    Session s;
    if (LONG code = s.Open(key, KEY_QUERY_VALUE))
        return code;
    const Node& n = *s.node;
    // Name lengths leave out the ending zero, so a caller must add 1 for its buffers. Data lengths
    // are in bytes, as stored.
    size_t longestKey = 0, longestName = 0, longestData = 0;
    for (const auto& child : n.children)
        longestKey = std::max(longestKey, child->name.size());
    for (const auto& v : n.values) {
        longestName = std::max(longestName, v.name.size());
        longestData = std::max(longestData, v.data.size());
    }
    if (keyClass && classLength && *classLength > 0)
        keyClass[0] = '\0';
    if (classLength)
        *classLength = 0;
    if (subKeys)
        *subKeys = static_cast<DWORD>(n.children.size());
    if (maxSubKeyLength)
        *maxSubKeyLength = static_cast<DWORD>(longestKey);
    if (maxClassLength)
        *maxClassLength = 0;
    if (values)
        *values = static_cast<DWORD>(n.values.size());
    if (maxValueNameLength)
        *maxValueNameLength = static_cast<DWORD>(longestName);
    if (maxValueLength)
        *maxValueLength = static_cast<DWORD>(longestData);
    if (securityDescriptorSize)
        *securityDescriptorSize = 0;
    lw::reg::WriteFileTime(lastWriteTime, s.RootWriteTime());
    return ERROR_SUCCESS;
}

// Writes nothing: outside a batch a change is already on disk when its call returns. It only
// checks the handle and refreshes its root.
LONG RegFlushKey(HKEY key)
{
    Session s;
    return s.Open(key, 0);
}

namespace lw
{

std::string RegistryDirectory()
{
    return reg::CurrentDirectory();
}

CRegistryBatch::CRegistryBatch()
{
    ++reg::t_batchDepth;
}

CRegistryBatch::~CRegistryBatch()
{
    // The count drops first. At 0, Commit writes the file instead of marking the root again; an
    // inner batch leaves the writing to the outermost.
    if (--reg::t_batchDepth > 0)
        return;
    reg::Session s;
    // A root that can't be written doesn't keep the others from being tried.
    for (int root = 0; root < reg::kRootCount; ++root)
        if (LONG code = s.CommitPending(root)) {
            // As a single change that cannot be written: the root is read again on next use.
            const std::string text = "Registry: a batch of changes could not be written (" +
                                     SystemErrorText(static_cast<DWORD>(code)) + ")\n";
            OutputDebugStringA(text.c_str());
        }
}

std::vector<std::string> TakeRegistryDamageTexts()
{
    reg::DamageTexts& told = reg::TheDamageTexts();
    std::lock_guard<std::mutex> g(told.lock);
    std::vector<std::string> texts;
    // Swapping empties the queue, so each text is handed out once.
    texts.swap(told.texts);
    return texts;
}

long RegistryRootWrites()
{
    return reg::g_rootWrites.load();
}

// Makes the next use read every root from disk. Open handles become deleted keys, and changes of a
// batch not yet written are lost.
void RegistryReloadForTest()
{
    reg::Store& store = reg::TheStore();
    std::lock_guard<std::mutex> g(store.lock);
    for (reg::RootState& r : store.roots) {
        reg::MarkDeleted(*r.tree);
        r.tree = std::make_shared<reg::Node>();
        r.loaded = false;
        r.pending = false;
        r.id = settings::FileId{};
    }
}

} // namespace lw
