#pragma once
// CWinApp, the application object: one per process, on the GUI thread. Its Run is Qt's event loop,
// into which the GUI thread's message queue is drained; its profile members read and write the
// application profile (registry or ini file, see win32/appprofile.h).

#include "mfc/CString.h"
#include "mfc/CWinThread.h"
#include "mfc/ui_export.h"

#include <mutex>
#include <string>

class CDocManager;
class CDocTemplate;
class CDocument;

// THREAD-SAFETY: the profile members may be used from any thread; the rest is the GUI thread's.
class QZMFCUI_API CWinApp : public CWinThread
{
    DECLARE_DYNAMIC(CWinApp)
  public:
    // Becomes the process's application (AfxGetApp) on the calling thread.
    explicit CWinApp(LPCTSTR lpszAppName = nullptr);
    ~CWinApp() override;

    // Owned by the object (allocated with malloc, as the framework does); code that replaces one
    // frees the old text and assigns a strdup'ed one.
    LPCTSTR m_pszAppName;
    LPCTSTR m_pszExeName;
    LPCTSTR m_pszHelpFilePath;
    LPCTSTR m_pszRegistryKey;
    LPCTSTR m_pszProfileName;
    HINSTANCE m_hInstance;
    LPTSTR m_lpCmdLine;
    int m_nCmdShow;

    // Settings go to HKEY_CURRENT_USER\Software\<company>\<application>.
    void SetRegistryKey(LPCTSTR lpszRegistryKey);
    // The company name from the string table.
    void SetRegistryKey(UINT nIDRegistryKey);
    CString GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault = nullptr);
    UINT GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault);
    BOOL WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue);
    BOOL WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue);
    // *ppData is allocated with new[] (the caller deletes it).
    BOOL GetProfileBinary(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPBYTE* ppData, UINT* pBytes);
    BOOL WriteProfileBinary(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPBYTE pData, UINT nBytes);
    // Opened keys the caller closes; null in ini mode.
    HKEY GetAppRegistryKey();
    HKEY GetSectionKey(LPCTSTR lpszSection);

    HCURSOR LoadStandardCursor(LPCTSTR lpszCursorName) const;
    HCURSOR LoadCursor(LPCTSTR lpszResourceName) const;
    HCURSOR LoadCursor(UINT nIDResource) const;

    // Called once before InitInstance.
    virtual BOOL InitApplication();
    // Qt's event loop with the GUI thread's queue drained inside it, until WM_QUIT (PostQuitMessage,
    // or the main window's WM_NCDESTROY); then ExitInstance.
    int Run() override;
    int ExitInstance() override;
    BOOL OnIdle(LONG lCount) override;
    // AfxMessageBox's box: the application's name as caption, an icon by the kind of question.
    virtual int DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT nIDPrompt);

    // Documents (the templates' manager): asks every modified document to be saved (FALSE when the
    // user cancels), and closes them all.
    virtual BOOL SaveAllModified();
    virtual void CloseAllDocuments(BOOL bEndSession);
    // The template joins the application's templates (which own it from then on).
    void AddDocTemplate(CDocTemplate* pTemplate);
    POSITION GetFirstDocTemplatePosition() const;
    CDocTemplate* GetNextDocTemplate(POSITION& pos) const;
    // A new document of the first template (ID_FILE_NEW in the application's map).
    afx_msg void OnFileNew();
    // The printer and its page for the next printouts (ID_FILE_PRINT_SETUP in the application's
    // map): the print dialog in its setup form.
    afx_msg void OnFilePrintSetup();
    virtual CDocument* OpenDocumentFile(LPCTSTR lpszFileName);
    CDocManager* m_pDocManager;

  private:
    void SyncProfile();
    std::mutex m_syncLock;
    std::string m_syncedAppName;
    std::string m_syncedRegistryKey;
    std::string m_syncedProfileName;
    bool m_synced = false;
};

QZMFCUI_API CWinApp* AfxGetApp();
// The calling thread's main window (the application's on the GUI thread); null without one.
QZMFCUI_API CWnd* AfxGetMainWnd();
QZMFCUI_API HINSTANCE AfxGetInstanceHandle();
// The module whose resources are loaded: one setting for the process (the application's module at
// first).
QZMFCUI_API HINSTANCE AfxGetResourceHandle();
QZMFCUI_API void AfxSetResourceHandle(HINSTANCE hInstResource);
QZMFCUI_API LPCTSTR AfxGetAppName();
// Through the application's DoMessageBox (MessageBoxA without an application).
QZMFCUI_API int AfxMessageBox(LPCTSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
// The text of the string-table entry.
QZMFCUI_API int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = static_cast<UINT>(-1));
// Sets the application up from the program's arguments (name, command line, instance).
QZMFCUI_API BOOL AfxWinInit(int argc, char** argv);
// The program's main: makes the Qt application object when there is none, then AfxWinInit,
// InitApplication, InitInstance and Run on the application object; returns the exit code.
QZMFCUI_API int AfxWinMain(int argc, char** argv);
