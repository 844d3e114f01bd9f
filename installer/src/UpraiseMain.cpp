// The elevated-start helper: starts one command with administrator rights through pkexec and
// waits for it. Upraiser [-cd] [-h] command [parameters]. The command's arguments are passed as
// they are, never through a shell. Exit code: the command's, or 255 (usage), 253 (start or wait
// failed), 252 (exit code unavailable).

#include "SetupPayload.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr const char* kUsage = "Usage: Upraiser [-cd] [-h] <commmand>\noptions:\n"
                               " -cd changes the current directory to where Upraiser is located.\n"
                               " -h  hides the launched process.\n";

std::string OwnFolder()
{
    char path[PATH_MAX + 1] = "";
    const ssize_t n = ::readlink("/proc/self/exe", path, PATH_MAX);
    if (n <= 0)
        return ".";
    path[n] = '\0';
    std::string folder(path);
    return folder.substr(0, folder.rfind('/'));
}

std::string Joined(int argc, char** argv)
{
    std::string text;
    for (int i = 1; i < argc; ++i)
        text += (i > 1 ? " " : "") + std::string(argv[i]);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 255; // -1
    }
    ::setenv("UPRAISER", "OK", 1);
    int i = 1;
    // Options only before the command and only with something behind them: the last argument is
    // always the command (so the helper never falls back to starting a shell).
    while (i + 1 < argc && (std::strcmp(argv[i], "-cd") == 0 || std::strcmp(argv[i], "-h") == 0))
        ++i; // -h: the helper opens no window, nothing to hide; the command starts in its folder always
    std::vector<std::string> command;
    if (::geteuid() != 0) {
        if (::access("/usr/bin/pkexec", X_OK) != 0) {
            std::fprintf(stderr, "Error %d ShellExecute %s\n", ENOENT, Joined(argc, argv).c_str());
            return 253; // -3
        }
        command.emplace_back("/usr/bin/pkexec");
    }
    for (int k = i; k < argc; ++k)
        command.emplace_back(argv[k]);
    const int status = qz::setup::RunAndWait(command, OwnFolder().c_str());
    if (status < 0) {
        std::fprintf(stderr, "Error %d ShellExecute %s\n", errno, Joined(argc, argv).c_str());
        return 253;
    }
    return status;
}
