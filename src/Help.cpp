/*
 * Finds the program's HTML help and release notes on disk and hands them to the desktop's browser.
 * ShowHelp gets an address from HelpAddress, which tries the known files in order, and passes it
 * to ShowInBrowser, or shows a message if nothing was found.
 */
#include "Help.h"

#include "VkPath.h"

#include "mfc/CWinApp.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qz
{
namespace
{

CString Join(const char* folder, const char* name)
{
    CString path;
    PathConcat(path, folder, name);
    return path;
}

bool Readable(const CString& path)
{
    struct stat st {
    };
    // A folder of the same name does not count: it must be a regular file that this user may read.
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode) && ::access(path, R_OK) == 0;
}

} // namespace

CString HelpAddress(const char* languageFolder, const char* programFolder, const char* configuration,
                    unsigned context)
{
    const CString index = Join(languageFolder, "QzK7Index.html");
    CString file;
    if (context == kMacroReferenceContext) {
        if (Readable(Join(languageFolder, "MacroRef.html")))
            file = Join(languageFolder, "MacroRef.html");
        else if (Readable(Join(Join(programFolder, "1033"), "MacroRef.html")))
            file = Join(Join(programFolder, "1033"), "MacroRef.html");
    }
    // Also reached when the macro reference was asked for but not found, so the general help
    // stands in for it. The first readable candidate wins.
    if (file.IsEmpty()) {
        const CString candidates[] = {Join(languageFolder, "QzK7Sp.html"), Join(languageFolder, "QzK7.html"),
                                      Join(languageFolder, CString(configuration) + ".html")};
        for (const CString& candidate : candidates) {
            if (Readable(candidate)) {
                file = candidate;
                break;
            }
        }
    }
    if (file.IsEmpty())
        return file;
    if (!Readable(index))
        return file;
    // Only the file name goes behind the index: "/opt/qz/1033/QzK7.html" becomes
    // "/opt/qz/1033/QzK7Index.html#QzK7.html".
    const int slash = file.ReverseFind('/');
    return index + "#" + file.Mid(slash + 1);
}

CString HelpTopicAddress(const char* languageFolder, const char* topic)
{
    return Join(languageFolder, "QzK7.html") + "#" + (topic && *topic ? topic : "Qz-K7.htm");
}

CString ReleaseNotesPath(const char* programFolder)
{
    const CString path = Join(programFolder, "Qz-K7_ReleaseNotes.html");
    return Readable(path) ? path : CString();
}

BOOL ShowInBrowser(const char* address)
{
    if (!address || !*address)
        return FALSE;
    // A leading slash marks a local path, which needs the file scheme; other addresses pass
    // unchanged.
    const CString url = address[0] == '/' ? CString("file://") + address : CString(address);
    // The shell starts the browser in the background and ends at once, so no child is left.
    char shell[] = "sh", option[] = "-c", script[] = "xdg-open \"$1\" >/dev/null 2>&1 &", name[] = "sh";
    // The address is the script's argument $1, so the shell does not interpret spaces or special
    // characters in it; the second "sh" only fills $0.
    char* argv[] = {shell, option, script, name, const_cast<char*>(static_cast<const char*>(url)), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, shell, nullptr, nullptr, argv, environ) != 0)
        return FALSE;
    // Waiting collects the ended shell, which would otherwise remain as a zombie process.
    int status = 0;
    ::waitpid(pid, &status, 0);
    // This is the shell's status, and the shell does not wait for xdg-open: TRUE means the address
    // was handed on.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void ShowHelp(const char* languageFolder, const char* programFolder, const char* configuration,
              unsigned context)
{
    const CString address = HelpAddress(languageFolder, programFolder, configuration, context);
    if (address.IsEmpty()) {
        AfxMessageBox("Error: Could not located the help file\n", MB_OK);
        return;
    }
    ShowInBrowser(address);
}

} // namespace qz
