#pragma once
// The setup launcher's payload: the launcher's program file, then the 33-byte marker (32 upper-case
// hexadecimal digits and a NUL), the package's file name in UTF-16LE with its NUL, and the package
// itself. The marker is found by scanning the file in blocks; its first occurrence is the
// launcher's own constant, the second the one in front of the package.
//
// THREAD-SAFETY: plain functions on their arguments.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qz::setup
{

inline constexpr size_t kBlock = 4096;
inline constexpr size_t kMarkerSize = 33;
// At most 260 characters counting the NUL.
inline constexpr size_t kMaxNameChars = 260;

// The launcher's marker (the only copy in its image).
const unsigned char* Marker();

// The statuses of a run, as the Part numbers them, and the process exit code each becomes
// (the status modulo 256).
enum Status : int {
    kOk = 0,
    kOpenFailed = -7,
    kNoSignature = -8,
    kFolderFailed = -9,
    kCreateFailed = -10,
    kWriteFailed = -11,
    kLaunchFailed = -12,
    kBadName = -13,
};
inline int ExitCodeOf(int status)
{
    return status & 0xFF;
}

// Where the scan left off: the block in the buffer and the offset just behind the marker.
struct ScanResult {
    bool found = false;
    std::vector<unsigned char> block;
    size_t position = 0;
};
// Scans the open file from its start for the second occurrence of the marker.
ScanResult ScanForPayload(std::FILE* file);
// Reads the name behind the marker (in this block and at most the next); false when it does not
// end there or holds more than 260 characters. The position moves behind the NUL.
bool ReadPackageName(std::FILE* file, ScanResult& scan, std::u16string* name);
// A name the launcher writes: a plain file name of at most 255 bytes in UTF-8, ending in ".deb",
// without "/", without a leading "." and without control characters.
bool IsSafePackageName(const std::string& name);
std::string ToUtf8(const std::u16string& text);
std::u16string FromUtf8(const std::string& text);
// Creates the folder with all its missing parents (mode 0755).
bool MakeFolders(const std::string& folder);
// Writes the rest of the block and the rest of the file to the package path (replacing a file
// there); the status of the Part's steps 7 and 8.
int WritePackage(std::FILE* file, const ScanResult& scan, const std::string& packagePath);
// The packed setup: launcher, marker, name, package.
bool Pack(const std::string& launcher, const std::string& name, const std::string& package,
          const std::string& out);

// The package folder: $ProgramFiles/Varnok/Shared/MSI when ProgramFiles is set, else the user's
// cache folder ($XDG_CACHE_HOME, else ~/.cache) with Varnok/Shared/MSI.
std::string PackageFolder();
// The command that installs the package (or with "/x" as the first argument removes the package
// it holds, named by packageName): dpkg through the elevator (pkexec, else sudo, by absolute
// path; none when already root). Further arguments go to dpkg before the package. Empty when
// neither elevator exists and the process is not root.
std::vector<std::string> InstallerCommand(const std::vector<std::string>& arguments,
                                          const std::string& packagePath, const std::string& packageName,
                                          bool isRoot, const std::vector<std::string>& elevators);
// What the elevated-start helper starts for the command: as root the command itself, in the
// helper's folder with UPRAISER set; otherwise, through the elevator (pkexec, which clears the
// environment and starts in root's home folder), the helper itself again with the command, so
// that the helper run as root sets both. Empty when not root and without an elevator.
std::vector<std::string> UpraiseCommand(const std::vector<std::string>& command, bool isRoot,
                                        const std::string& self, const std::string& elevator);
// The elevators that exist, in the order they are tried.
std::vector<std::string> AvailableElevators();
// Runs the argument vector (never through a shell) and waits; its exit status (0 .. 255), or -1
// when it could not be started. A program name without a "/" is looked up along PATH.
int RunAndWait(const std::vector<std::string>& argv, const char* cwd = nullptr);

} // namespace qz::setup
