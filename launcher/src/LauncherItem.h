#pragma once
// One outside program of the "Launcher" menu (CLauncherItem) and the list of them, their storage
// under HKEY_CURRENT_USER\Software\Varnok\Qz2000\Default\Launcher and the launch of one: the
// active image written to a file when the arguments hold "$P", then the program started from an
// argument list (never a shell).
//
// THREAD-SAFETY: GUI thread.

#include "LauncherExport.h"

#include "mfc/CArray.h"
#include "mfc/CString.h"
#include "mfc/winuser.h"

#include <string>
#include <vector>

class CLumwiseDoc;

namespace lw::launcher
{

// The arguments of a launch: the settings' argument text split once into arguments (quoted texts
// kept whole, the quotes taken off), the first "$P" inside one of them replaced by the file name,
// which so stays part of that one argument. A second "$P" reaches the program unchanged.
LAUNCHER_API std::vector<std::string> LaunchArguments(const char* arguments, const char* fileName);
// The command line the message of a failed start shows: the quoted application, a blank and the
// arguments with the first "$P" replaced (the name quoted when it holds a blank, unless the
// arguments quote it already).
LAUNCHER_API CString LaunchCommandLine(const char* application, const char* arguments, const char* fileName);
// The files a save made: those whose names are the temporary file's up to its extension and that
// were not there before (before: the folder's such names then).
LAUNCHER_API std::vector<std::string> FilesOfStem(const char* path);

} // namespace lw::launcher

class LAUNCHER_API CLauncherItem
{
  public:
    CLauncherItem();
    CLauncherItem(const CLauncherItem& other);
    virtual ~CLauncherItem();
    CLauncherItem& operator=(const CLauncherItem& other);

    // Derives the position of "$P" (and the icon: the platform offers no shell icons, so none).
    void Update();
    void Load(int index);
    void Save(int index) const;
    // The names of the temporary files the launch wrote (empty when it wrote none): the image's
    // file and the files the format writes beside it.
    std::vector<std::string> Launch();

    CString m_strApplication;
    CString m_strTitle;
    CString m_strWorkingFolder;
    CString m_strArguments;
    int m_nPosition = 0;
    CString m_strFileFormat;
    HICON m_hSmallIcon = nullptr;
    int m_bShareFile = 1;
};

class LAUNCHER_API CLauncherItems : public CArray<CLauncherItem, CLauncherItem&>
{
  public:
    virtual ~CLauncherItems() = default;
};

// The items' registry key under HKEY_CURRENT_USER.
inline constexpr const char* kLauncherKey = "Software\\Varnok\\Qz2000\\Default\\Launcher";
