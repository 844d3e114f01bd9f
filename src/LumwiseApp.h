#pragma once
// The application object of the workbench: prepares the process, runs the start-up (profile,
// splash, start-up options, main frame, shell command) and ends the run.
//
// THREAD-SAFETY: GUI thread only.

#include "CommandLine.h"

#include "QzK7Objects.h"
#include "VbaDualApplication.h"
#include "VkVbaAppSlave.h"

#include "mfc/CWinApp.h"

class CMainFrame;

class CLumwiseApp
    : public CVkVbaDualApplication<CLumwiseApp, CVkVbaAppSlave, IApplication1, &IID_IApplication1>
{
  public:
    CLumwiseApp();
    ~CLumwiseApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    int DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT nIDPrompt) override;
    BOOL SaveAllModified() override;
    // The framework's open, then the frames are restored and painted, and an image document that
    // names a transmitted-light partner gets it (unless m_bWithoutRelated).
    CDocument* OpenDocumentFile(LPCTSTR lpszFileName) override;
    BOOL m_bWithoutRelated = FALSE;

    // The program's arguments (AfxWinMain hands them over before InitInstance).
    void SetArguments(int argc, char** argv);

    BOOL m_bServerMode = FALSE;
    CString m_strLanguageFolder;
    CString m_strIniPath;
    CMainFrame* m_pMainFrame = nullptr;
    CLumwiseCmdInfo m_cmdInfo;

  protected:
    afx_msg void OnFileOpen();
    afx_msg void OnAppAbout();
    afx_msg void OnConfigureSave();
    afx_msg void OnVbaEditor();
    afx_msg void OnVbaMacros();
    afx_msg void OnVbaRecord();
    afx_msg void OnUpdateVbaRecord(CCmdUI* ui);
    afx_msg void OnVbaStopRecording();
    afx_msg void OnUpdateVbaStopRecording(CCmdUI* ui);
    DECLARE_MESSAGE_MAP()

  private:
    int m_argc = 0;
    char** m_argv = nullptr;
};

// The running system's name, release and build, for the splash and the start-up log.
CString SystemVersionText();

// The file of the transmitted-light partner that the image file opened names: relative names go
// against the opened file's folder; when that file does not exist, the opened file's name with
// "_TD" added before its extension, in its folder.
CString RelatedDocumentPath(const char* opened, const char* related);

// The resource language folder: programFolder plus the language number, else plus "1033", else
// programFolder itself; without a trailing separator.
CString LanguageFolder(const char* programFolder, int language);

// Restricts the process to the first n processors its mask allows (all of them when it allows
// fewer); 0 when the mask can't be read or set.
int SetProcessorAffinity(int n);

// The start-up profile: the command line's path, then "K7" for a run without file (else
// "Viewer"), then "Viewer", then "Glance"; the first usable one, or empty.
CString ChooseStartupProfile(const char* commandLinePath, bool newFile, int (*usable)(const char* path));
// Mends the program's ini files (its answers, programIni, and its colour settings, colorIni, else
// ColorIniPath()), the start-up profile and its initial-settings file where a torn write or a
// damaged disk left unreadable lines, and tells the user in one box (quiet: the debug output) which
// file was damaged, what was dropped and where the damaged version is kept; the registry store's
// damaged files (the recent files and profiles) are in the same box.
void ReportDamagedSettings(const char* profile, const char* programIni, bool quiet,
                           const char* colorIni = nullptr);

// The program's ini file ("ShowConfig", "ShowNotes"): the program's name in lower case with ".ini",
// beside the program when its folder takes files, else in the user's settings folder.
CString ProgramIniPath(const char* programPath);
// The profile the start takes instead of current: the one chosen in the profile dialog when the
// configuration asks (addToMRU set), else its most recently used profile when that is another file
// of the same configuration; empty to keep current.
CString StartupProfileChoice(const char* configuration, const char* current, BOOL& addToMRU);
// The device question of a configuration's first start: which devices are installed, in the
// Configure Devices dialog. FALSE when the user cancelled it: the run ends.
BOOL AskInstalledDevices();
// The wait for a key or click on the splash that opens the start-up options: up to deadline when the
// prompt showed, none without it; then the device question when showConfig. FALSE when the user
// cancelled the device question.
BOOL StartupOptionsWait(bool prompt, DWORD deadline, bool showConfig);
