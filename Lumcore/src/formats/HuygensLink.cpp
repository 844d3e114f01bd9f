// The deconvolution program's link.

#include "HuygensLink.h"

#include "IdsOptions.h"
#include "LumwiseDoc.h"
#include "SaveFormat.h"
#include "SaveNaming.h"

#include "mfc/commdlg.h"
#include "mfc/winuser.h"
#include "win32/appprofile.h"
#include "win32/handle.h"
#include "win32/thread.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// Finds the deconvolution program, saves the document in a form set up for it and starts it with
// the saved file's path. HuygensFindProgram stores what it finds in the static string here, which
// HuygensLaunch and HuygensProgramPath read; the string is empty until a search has succeeded, and
// a failed search leaves it as it was.
CString& ProgramPath()
{
    static CString path;
    return path;
}

bool IsProgram(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// The first folder of PATH that holds the program.
std::string AlongPath(const char* name)
{
    const char* path = std::getenv("PATH");
    const std::string all = path ? path : "";
    size_t start = 0;
    // The "<=" lets an empty last element count: for "/bin:" the second pass starts at 5, the
    // string's size.
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos)
            end = all.size();
        const std::string folder = all.substr(start, end - start);
        // An empty element of PATH stands for the current folder.
        const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        if (IsProgram(candidate))
            return candidate;
        start = end + 1;
    }
    return std::string();
}

} // namespace

namespace lw
{

CString HuygensProgramPath()
{
    return ProgramPath();
}

} // namespace lw

BOOL HuygensFindProgram()
{
    const std::string setting(lw::TheAppProfile().GetProfileString("Huygens", "Program", ""));
    // A usable setting wins; otherwise the names are tried in order and the first hit stops
    // further searching.
    std::string found = IsProgram(setting) ? setting : std::string();
    for (const char* name : {"essential", "huygense"}) {
        if (found.empty())
            found = AlongPath(name);
    }
    if (found.empty())
        return FALSE;
    ProgramPath() = found.c_str();
    return TRUE;
}

BOOL HuygensLaunch(CLumwiseDoc* doc)
{
    if (!doc)
        return FALSE;
    if (!HuygensFindProgram()) {
        ::MessageBoxA(nullptr,
                      "The deconvolution program Huygens was not found: name it in the setting "
                      "Huygens/Program or put \"essential\" or \"huygense\" on the PATH.",
                      "Huygens", MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    // The format is chosen before the options are looked at, so that the cast below sees those of
    // the format now in force.
    if (CSaveFormat* ids = sfList.FindFilter(".ids"))
        doc->SetSaveFormat(ids);
    if (auto* options = dynamic_cast<CIdsOptions*>(doc->m_pSaveOptions)) {
        options->m_bSeparateChannels = 0;
        options->m_bUnixText = 1;
        options->m_bHuygens = 1;
    }
    // The program reads the file from disk, so unsaved changes have to be written first.
    if (doc->GetPathName().IsEmpty() || doc->IsModified()) {
        CString path = doc->GetPathName();
        const DWORD flags = lw::SaveNaming() ? static_cast<DWORD>(lw::SaveNaming()->m_nFileFlags) : 0;
        if (lw::SaveAsFileDialog(doc, path, OFN_HIDEREADONLY, FALSE, "Save File As", 1, flags) < 0)
            return FALSE;
        if (!doc->OnSaveDocument(path))
            return FALSE;
        // The name advances only after a successful save.
        if (lw::SaveNaming())
            lw::SaveNaming()->IncrementName(path);
    }
    // Separate arguments keep a path with spaces in one piece.
    const std::vector<std::string> argv{std::string(ProgramPath()), std::string(doc->GetPathName())};
    PROCESS_INFORMATION info{};
    if (!lw::CreateProcessArgv(argv, nullptr, &info)) {
        const std::string text = "Error executing: " + lw::JoinCommandLine(argv);
        ::MessageBoxA(nullptr, text.c_str(), "Huygens", MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    ::CloseHandle(info.hProcess);
    ::CloseHandle(info.hThread);
    // TRUE means that the program was started; its end is not awaited.
    return TRUE;
}
