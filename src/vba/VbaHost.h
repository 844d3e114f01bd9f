#pragma once
// CVkVbaHost, the macro host of the main program: the macro engine with the Application object as
// its global object (its members reachable unqualified), the projects of the profile's macro
// folder, running macros by name with the run depth, recording into a new macro of the default
// project, the may-quit question and the end of the run. The editor and the "Macros" dialog show
// its projects.
//
// The macro folder: the application profile's "VBA"/"Folder", else "Macros" beside the running
// start-up profile; each project is a folder in it ("Project" is the default project).
//
// THREAD-SAFETY: GUI thread only, except RequestStop.

#include "VkVbaAppSlave.h"

#include "mfc/CString.h"
#include "vba/engine.h"
#include "win32/message.h"

#include <memory>
#include <vector>

class CMacroEditor;

class CVkVbaHost : public qz::MacroHost
{
  public:
    CVkVbaHost();
    ~CVkVbaHost() override;
    CVkVbaHost(const CVkVbaHost&) = delete;
    CVkVbaHost& operator=(const CVkVbaHost&) = delete;

    lw::vba::Engine& Engine() { return m_engine; }

    // The Application object becomes the engine's global "Application", the type libraries of the
    // object model are known to it, the projects of the macro folder are loaded; the host becomes
    // the Application's macro host. Answers the host's result (S_OK).
    HRESULT Start(IDispatch* application);
    // The end of the run: projects saved, the editor closed, the globals dropped.
    void Terminate();

    // Runs "module.macro" or "project.module.macro" with the run depth raised; a failure fills the
    // thread's error information ("<text>" and, for a line, " (<module>, line <n>)"); a name the
    // engine does not know answers kMacroNotFound.
    HRESULT RunMacro(const CString& name) override;
    int RunDepth() const { return m_nRunDepth; }
    // The last failure of a run (number 0 after a success).
    const lw::vba::Error& LastError() const { return m_lastError; }
    // Asks a running macro to stop.
    void RequestStop() { m_engine.RequestStop(); }
    // The message filter while a macro runs: Ctrl+Break or Escape pressed asks it to stop and is
    // taken (true); everything else goes its normal way.
    bool FilterMessage(const MSG& msg);
    // While a macro runs and never returns to the loop: Qt's waiting input comes into the queue and
    // an Escape or Ctrl+Break in it asks the macro to stop; other keys stay there in their order.
    void LookForStop();
    // False while a macro runs: the application must not quit under it.
    bool MayQuit() const { return m_nRunDepth == 0; }

    CString MacroFolder() const;
    void SetMacroFolder(const char* folder) { m_strMacroFolder = folder; }
    // Writes every project into its folder of the macro folder; false with the first error text.
    bool SaveProjects(CString* errorText = nullptr);

    // Recording: the recorder is set recording, and what it records from then on becomes, when it
    // stops, a new macro "Macro<n>" of the default project's module "Recorded" (saved at once).
    void StartRecording();
    // Stops the recorder; answers the new macro's "module.macro" name (empty when nothing was
    // recorded or no recording ran).
    CString StopRecording();
    bool IsRecording() const { return m_bRecording; }
    // Notices a recording started or stopped by others (called on idle).
    void PollRecorder();

    // The editor, made on first request.
    CMacroEditor& Editor();
    CMacroEditor* ExistingEditor() const { return m_pEditor.get(); }

    static CVkVbaHost* Current();

  private:
    lw::vba::Engine m_engine;
    lw::vba::Error m_lastError;
    int m_nRunDepth = 0;
    CString m_strMacroFolder;
    bool m_bRecording = false;
    LONG m_nFirstRecordedLine = 0;
    // The document work's count of changes the settle wait last saw.
    unsigned m_nWorkChanges = 0;
    std::unique_ptr<CMacroEditor> m_pEditor;
};

// 1 while the recorder records (with line, the recorder's line count), else 0; *line is -1 first.
int VbaIsRecording(LONG* line = nullptr);

// The profile's macro folder (see CVkVbaHost).
CString DefaultMacroFolder();
