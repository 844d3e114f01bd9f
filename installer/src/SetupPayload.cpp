/*
 * Packs a launcher and a package into one program file, and unpacks and installs the package again
 * at run time. Pack lays the parts down in order. The unpacking calls must follow the same order
 * on one open FILE: ScanForPayload, ReadPackageName, then WritePackage. They share a ScanResult,
 * because the block in which the marker ends has already been read and its tail belongs to the
 * name or the package. InstallerCommand then builds an argument vector and RunAndWait executes it.
 */
#include "SetupPayload.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace qz::setup
{

namespace
{

// The only copy of the marker in the launcher's image.
const unsigned char kMarker[kMarkerSize] = "6F1C0A9E24B84D7FA35E90C2B17D48E3";

// Shrinks the block to the bytes read, so block.size() is the valid length for callers; a return
// of 0 ends their loops.
size_t ReadBlock(std::FILE* file, std::vector<unsigned char>& block)
{
    block.resize(kBlock);
    const size_t got = std::fread(block.data(), 1, kBlock, file);
    block.resize(got);
    return got;
}

bool IsExecutable(const std::string& path)
{
    return ::access(path.c_str(), X_OK) == 0;
}

} // namespace

const unsigned char* Marker()
{
    return kMarker;
}

// Counts marker hits block by block. The first hit is only noted; the second copies the current
// block into the result, since the file position is already past that block. Without a second hit
// the result stays empty with found false. A further copy of the marker in the launcher's image
// would be taken for the payload's.
ScanResult ScanForPayload(std::FILE* file)
{
    ScanResult result;
    // How many leading marker bytes ended the previous block. With carry 10, the next block must
    // start with the other 23 bytes, and the hit then ends at offset 23.
    size_t carry = 0;
    int hits = 0;
    std::vector<unsigned char> block;
    while (ReadBlock(file, block) > 0) {
        const size_t n = block.size();
        auto hit = [&](size_t end) {
            if (hits == 1) {
                result.found = true;
                result.block = block;
                result.position = end;
                return true;
            }
            hits = 1;
            return false;
        };
        // A marker that began in the block before.
        if (carry && n >= kMarkerSize - carry &&
            std::memcmp(block.data(), kMarker + carry, kMarkerSize - carry) == 0 && hit(kMarkerSize - carry))
            return result;
        // Covers markers lying wholly inside this block; one cut off by the block's end is left to
        // carry.
        for (size_t at = 0; at + kMarkerSize <= n; ++at) {
            if (block[at] == kMarker[0] && std::memcmp(block.data() + at, kMarker, kMarkerSize) == 0 &&
                hit(at + kMarkerSize))
                return result;
        }
        // The longest start of the marker with which the bytes end.
        carry = 0;
        // Starts at 32 at most, because a complete marker was already handled by the loop above.
        for (size_t k = std::min(kMarkerSize - 1, n); k > 0; --k) {
            if (std::memcmp(block.data() + n - k, kMarker, k) == 0) {
                carry = k;
                break;
            }
        }
    }
    return result;
}

// Takes up where the scan stopped and leaves scan.position at the first package byte, which
// WritePackage relies on. One refill is enough for a permitted name: 260 units are 520 bytes, well
// under a block.
bool ReadPackageName(std::FILE* file, ScanResult& scan, std::u16string* name)
{
    name->clear();
    bool nextRead = false;
    // Kept outside the refill step, so a character whose two bytes fall in different blocks is
    // still joined.
    unsigned char pending[2];
    int have = 0;
    for (;;) {
        if (scan.position >= scan.block.size()) {
            if (nextRead)
                return false; // the name must end within the next block
            nextRead = true;
            if (ReadBlock(file, scan.block) == 0)
                return false;
            scan.position = 0;
        }
        pending[have++] = scan.block[scan.position++];
        if (have < 2)
            continue;
        have = 0;
        const char16_t c = static_cast<char16_t>(pending[0] | (pending[1] << 8));
        if (c == 0)
            return true;
        // Leaves room for the NUL: 259 characters are accepted, a 260th is refused.
        if (name->size() + 1 >= kMaxNameChars)
            return false;
        name->push_back(c);
    }
}

std::string ToUtf8(const std::u16string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Joins a surrogate pair and skips its second half through ++i: D83D DE00 gives 0x10000 +
        // 0xF400 + 0x200 = 0x1F600.
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // Two-byte form: 0xE9 becomes C3 A9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string FromUtf8(const std::string& text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        uint32_t c = b;
        size_t len = 1;
        if (b >= 0xF0 && i + 3 < text.size() + 0) {
            c = ((b & 0x07) << 18) | ((text[i + 1] & 0x3F) << 12) | ((text[i + 2] & 0x3F) << 6) |
                (text[i + 3] & 0x3F);
            len = 4;
        } else if (b >= 0xE0 && i + 2 < text.size()) {
            c = ((b & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
            len = 3;
        } else if (b >= 0xC0 && i + 1 < text.size()) {
            c = ((b & 0x1F) << 6) | (text[i + 1] & 0x3F);
            len = 2;
        }
        i += len;
        if (c >= 0x10000) {
            // Splits into a surrogate pair, the reverse of ToUtf8: 0x1F600 leaves 0xF600, giving
            // D83D and DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

// Used both when packing and when unpacking. The limit of 255 bytes also keeps the name within
// kMaxNameChars, as a UTF-8 byte yields at most one UTF-16 unit.
bool IsSafePackageName(const std::string& name)
{
    if (name.empty() || name.size() > 255 || name[0] == '.' || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos)
        return false;
    // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and get refused as
    // control characters.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".deb") == 0;
}

// Recurses to the nearest existing ancestor, then creates folders on the way back. An existing
// path counts only if it is a directory.
bool MakeFolders(const std::string& folder)
{
    struct stat st {
    };
    if (folder.empty())
        return false;
    if (::stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash)))
        return false;
    // EEXIST is success: another process may have made the folder since the stat, or a trailing
    // slash made the recursion create it already.
    return ::mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST;
}

int WritePackage(std::FILE* file, const ScanResult& scan, const std::string& packagePath)
{
    // Replaced, never followed: a link in the package's place is removed first.
    ::unlink(packagePath.c_str());
    // The "x" mode makes the open fail if something still exists at the path, so a failed unlink
    // shows up here as kCreateFailed.
    std::FILE* out = std::fopen(packagePath.c_str(), "wbx");
    if (!out)
        return kCreateFailed;
    int status = kOk;
    auto write = [&](const unsigned char* data, size_t n) {
        if (n && std::fwrite(data, 1, n, out) != n)
            status = kWriteFailed;
    };
    // The package's first bytes are usually in the scanned block already; they must go out before
    // the file is read further.
    if (scan.position < scan.block.size())
        write(scan.block.data() + scan.position, scan.block.size() - scan.position);
    std::vector<unsigned char> block;
    while (status == kOk && ReadBlock(file, block) > 0)
        write(block.data(), block.size());
    // Closing flushes buffered data, so a full disk may only show here.
    if (std::fclose(out) != 0 && status == kOk)
        status = kWriteFailed;
    ::chmod(packagePath.c_str(), 0644);
    return status;
}

// Writes what the unpacking side expects, in its order. After the first failure ok stays false and
// nothing more is written.
bool Pack(const std::string& launcher, const std::string& name, const std::string& package,
          const std::string& out)
{
    std::FILE* o = std::fopen(out.c_str(), "wb");
    if (!o)
        return false;
    bool ok = true;
    auto copy = [&](const std::string& path) {
        std::FILE* in = std::fopen(path.c_str(), "rb");
        if (!in)
            return false;
        std::vector<unsigned char> block;
        while (ReadBlock(in, block) > 0)
            ok = ok && std::fwrite(block.data(), 1, block.size(), o) == block.size();
        std::fclose(in);
        return ok;
    };
    ok = copy(launcher);
    ok = ok && std::fwrite(kMarker, 1, kMarkerSize, o) == kMarkerSize;
    // The appended NUL ends the name for ReadPackageName; the low byte goes first, as it is read
    // there.
    for (char16_t c : FromUtf8(name) + u'\0') {
        const unsigned char bytes[2] = {static_cast<unsigned char>(c & 0xFF),
                                        static_cast<unsigned char>(c >> 8)};
        ok = ok && std::fwrite(bytes, 1, 2, o) == 2;
    }
    ok = ok && copy(package);
    // fclose stands on the left so that the file is closed even after a failure.
    ok = std::fclose(o) == 0 && ok;
    if (ok)
        ::chmod(out.c_str(), 0755);
    return ok;
}

std::string PackageFolder()
{
    const char* programFiles = std::getenv("ProgramFiles");
    if (programFiles && *programFiles)
        return std::string(programFiles) + "/Varnok/Shared/MSI";
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // A relative XDG_CACHE_HOME is ignored in favour of HOME.
    if (cache && *cache == '/')
        return std::string(cache) + "/Varnok/Shared/MSI";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.cache/Varnok/Shared/MSI";
}

std::vector<std::string> AvailableElevators()
{
    std::vector<std::string> found;
    // The order matters: InstallerCommand takes the first entry found.
    for (const char* path : {"/usr/bin/pkexec", "/usr/bin/sudo"}) {
        if (IsExecutable(path))
            found.emplace_back(path);
    }
    return found;
}

// Once self runs again as root, the isRoot branch returns the command unchanged, which ends the
// re-launching. The empty vector makes RunAndWait return -1.
std::vector<std::string> UpraiseCommand(const std::vector<std::string>& command, bool isRoot,
                                        const std::string& self, const std::string& elevator)
{
    if (isRoot)
        return command;
    if (elevator.empty() || self.empty())
        return {};
    std::vector<std::string> argv{elevator, self};
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

std::vector<std::string> InstallerCommand(const std::vector<std::string>& arguments,
                                          const std::string& packagePath, const std::string& packageName,
                                          bool isRoot, const std::vector<std::string>& elevators)
{
    std::vector<std::string> argv;
    if (!isRoot) {
        if (elevators.empty())
            return argv;
        argv.push_back(elevators.front());
    }
    argv.emplace_back("/usr/bin/dpkg");
    // A prefix test: any first argument starting with "/x" selects removal.
    const bool remove = !arguments.empty() && arguments.front().rfind("/x", 0) == 0;
    if (remove) {
        // The launcher's other arguments are not passed on.
        argv.emplace_back("--remove");
        argv.push_back(packageName);
        return argv;
    }
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.emplace_back("--install");
    argv.push_back(packagePath);
    return argv;
}

// Blocks until the child ends. The pointers in args refer to argv's strings, which outlive the
// call.
int RunAndWait(const std::vector<std::string>& argv, const char* cwd)
{
    if (argv.empty())
        return -1;
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Changes the folder in the child only; the caller's own stays as it is.
    if (cwd)
        posix_spawn_file_actions_addchdir_np(&actions, cwd);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // posix_spawnp returns its error code, so it is copied to errno for the caller.
        errno = rc;
        return -1;
    }
    int status = 0;
    // A signal can interrupt the wait while the child still runs; only then is it repeated.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // Follows the shell's convention: a child ended by signal 15 gives 143.
    return WIFSIGNALED(status) ? (128 + WTERMSIG(status)) & 0xFF : -1;
}

} // namespace qz::setup
