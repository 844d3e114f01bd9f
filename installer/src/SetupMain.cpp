// The setup launcher: finds the Debian package appended behind its own program file, writes it into
// the package folder and installs it with dpkg through pkexec (or sudo); "/x" as the first argument
// removes the package instead. Its exit code is the installer's own status, or its own failure's
// status modulo 256 (see SetupPayload.h). Messages go to the standard error: the launcher has no
// window.

#include "SetupPayload.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

using namespace qz::setup;

namespace
{

int Fail(const char* message, const std::string& caption, int status)
{
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), message);
    return ExitCodeOf(status);
}

std::string OwnPath(const char* argv0)
{
    char path[PATH_MAX + 1] = "";
    const ssize_t n = ::readlink("/proc/self/exe", path, PATH_MAX);
    if (n > 0) {
        path[n] = '\0';
        return path;
    }
    return argv0 ? argv0 : "";
}

// The Debian name of the package: its file name up to the first "_" (name_version_arch.deb).
std::string DebianName(const std::string& file)
{
    const size_t end = file.find('_');
    return file.substr(0, end == std::string::npos ? file.size() - 4 : end);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string self = OwnPath(argc > 0 ? argv[0] : nullptr);
    const std::string folder = PackageFolder();
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);

    std::FILE* own = std::fopen(self.c_str(), "rb");
    if (!own)
        return Fail("VkUnpack: Error opening .exe.", self, kOpenFailed);
    ScanResult scan = ScanForPayload(own);
    if (!scan.found) {
        std::fclose(own);
        return Fail("VkUnpack: Error reading signature.", self, kNoSignature);
    }
    std::u16string wide;
    if (!ReadPackageName(own, scan, &wide)) {
        std::fclose(own);
        return Fail("VkUnpack: Error reading the package name.", self, kBadName);
    }
    const std::string name = ToUtf8(wide);
    // The name becomes a file in the package folder: a path in it is refused.
    if (!IsSafePackageName(name)) {
        std::fclose(own);
        return Fail("VkUnpack: the package name is not a plain .deb file name.", self, kBadName);
    }
    if (!MakeFolders(folder)) {
        std::fclose(own);
        return Fail("VkUnpack: creating output folder.", self, kFolderFailed);
    }
    const std::string package = folder + "/" + name;
    const int written = WritePackage(own, scan, package);
    std::fclose(own);
    if (written == kCreateFailed)
        return Fail("VkUnpack: creating .msi file.", package, kCreateFailed);
    if (written != kOk)
        return Fail("VkUnpack: writing to .msi file.", package, kWriteFailed);

    const std::vector<std::string> command =
        InstallerCommand(arguments, package, DebianName(name), ::geteuid() == 0, AvailableElevators());
    std::string line;
    for (const std::string& a : command)
        line += (line.empty() ? "" : " ") + a;
    const int status = command.empty() ? -1 : RunAndWait(command);
    if (status < 0)
        return Fail("VkUnpack: Error launching the installer (pkexec or sudo).", line.empty() ? "dpkg" : line,
                    kLaunchFailed);
    return status;
}
