// The elevated-start helper: starts one command with administrator rights and waits for it.
// Upraiser [-cd] [-h] command [parameters]. As root it starts the command itself, in its own folder
// with UPRAISER=OK; otherwise it runs itself again through pkexec, which would drop both. The
// command's arguments are passed as they are, never through a shell. Exit code: the command's, or
// 255 (usage), 253 (start or wait failed), 252 (exit code unavailable).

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

std::string OwnPath()
{
    char path[PATH_MAX + 1] = "";
    const ssize_t n = ::readlink("/proc/self/exe", path, PATH_MAX);
    if (n <= 0)
        return std::string();
    path[n] = '\0';
    return path;
}

std::string OwnFolder()
{
    const std::string path = OwnPath();
    return path.empty() ? "." : path.substr(0, path.rfind('/'));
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
    const bool root = ::geteuid() == 0;
    // Started by pkexec yet not root: running itself again would only ask again.
    const bool elevated = std::getenv("PKEXEC_UID") != nullptr;
    const std::string elevator =
        !root && !elevated && ::access("/usr/bin/pkexec", X_OK) == 0 ? "/usr/bin/pkexec" : "";
    const std::vector<std::string> command =
        qz::setup::UpraiseCommand(std::vector<std::string>(argv + i, argv + argc), root, OwnPath(), elevator);
    if (command.empty()) {
        std::fprintf(stderr, "Error %d ShellExecute %s\n", elevated ? EPERM : ENOENT,
                     Joined(argc, argv).c_str());
        return 253; // -3
    }
    const int status = qz::setup::RunAndWait(command, OwnFolder().c_str());
    if (status < 0) {
        std::fprintf(stderr, "Error %d ShellExecute %s\n", errno, Joined(argc, argv).c_str());
        return 253;
    }
    return status;
}
