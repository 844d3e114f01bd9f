// The test program of the whole workbench: the real application object starts on a two-channel
// z-stack with the simulated acquisition device's configuration, and once its start-up is complete
// the tests run inside its message loop. Then the program is closed as a person closes it.

#include "Program.h"

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "DevicesProfile.h"
#include "LumwiseApp.h"
#include "MainFrm.h"
#include "TempDir.h"
#include "VkPath.h"

#include "mfc/CWinApp.h"
#include "win32/module.h"
#include "win32/profile.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace qz::prog
{
void WatchReports();

namespace
{
std::string g_sample, g_work, g_program;
int g_result = 1;
bool g_ran = false;
} // namespace

const std::string& SamplePath()
{
    return g_sample;
}
const std::string& WorkFolder()
{
    return g_work;
}
const std::string& ProgramFolder()
{
    return g_program;
}

} // namespace qz::prog

namespace
{

class CProgramTestApp : public CLumwiseApp
{
  public:
    BOOL InitInstance() override
    {
        {
            // What the start-up shows (the device document's image information) is closed.
            qz::prog::AnswerEverything startup(qz::prog::AnswerEverything::kNo);
            if (!CLumwiseApp::InitInstance())
                return FALSE;
            std::printf("At start-up: %zu boxes, %zu windows answered\n", startup.boxes.size(),
                        startup.windows.size());
        }
        qz::prog::WatchReports();
        ::SetTimer(nullptr, 0, 0, [](HWND, UINT, UINT_PTR id, DWORD) {
            ::KillTimer(nullptr, id);
            qz::prog::g_result = RUN_ALL_TESTS();
            qz::prog::g_ran = true;
            std::fflush(stdout);
            // Closed as a person closes it, nothing saved: every question answered No.
            if (CMainFrame* frame = qz::prog::Frame()) {
                static auto* s_answers = new qz::prog::AnswerEverything(qz::prog::AnswerEverything::kNo);
                (void)s_answers;
                frame->PostMessage(WM_CLOSE);
                ::SetTimer(nullptr, 0, 60000, [](HWND, UINT, UINT_PTR, DWORD) {
                    std::fprintf(stderr, "the program did not close within a minute\n");
                    for (const std::string& b : s_answers->boxes)
                        std::fprintf(stderr, "  box: %s\n", b.c_str());
                    for (const std::string& w : s_answers->windows)
                        std::fprintf(stderr, "  window: %s\n", w.c_str());
                    std::_Exit(1);
                });
            } else {
                ::PostQuitMessage(0);
            }
        });
        return TRUE;
    }
};

CProgramTestApp theApp;

bool Run(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Write(const std::string& path, const std::string& text)
{
    lw::test::WriteFile(path, text);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string& root = lw::test::TestRoot();
    for (const char* sub : {"registry", "config", "data", "cache", "tmp", "work", "program", "bin", "home"})
        std::filesystem::create_directories(root + "/" + sub);
    setenv("QZ_REGISTRY_DIR", (root + "/registry").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    setenv("TMPDIR", (root + "/tmp").c_str(), 1);
    // What the program keeps in the user's folders (the images folder of automatic names) stays here.
    setenv("HOME", (root + "/home").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Help opens pages with the desktop's opener: here it only notes what it was given.
    Write(root + "/bin/xdg-open", "#!/bin/sh\necho \"$@\" >> \"" + root + "/opened.txt\"\n");
    std::filesystem::permissions(root + "/bin/xdg-open", std::filesystem::perms::owner_all);
    // The deconvolution program the Huygens bar finds along PATH: it notes the file it was given.
    Write(root + "/bin/essential", "#!/bin/sh\necho \"$@\" >> \"" + root + "/huygens.txt\"\n");
    std::filesystem::permissions(root + "/bin/essential", std::filesystem::perms::owner_all);
    setenv("PATH", (root + "/bin:" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "")).c_str(), 1);

    ::testing::InitGoogleTest(&argc, argv);

    qz::prog::g_work = root + "/work";
    qz::prog::g_program = root + "/program/";
    qz::prog::g_sample = qz::prog::g_work + "/zstack.ids";
    const std::string bin = lw::GetProgramFolder();
    if (!Run({bin + "qz_make_sample", qz::prog::g_sample})) {
        std::fprintf(stderr, "the sample could not be made\n");
        return 1;
    }
    // Every test starts on the sample as it was made: read-only, a File Save of it (a walk of the
    // menus) is refused and asks for another name instead of writing the document's own file.
    for (const char* ext : {".ids", ".ics"})
        std::filesystem::permissions(qz::prog::g_work + "/zstack" + ext,
                                     std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
    // The simulated device's configuration, and the viewer's, in a program folder of the tests.
    const std::string modules = "DEVICE1=Sim,devsim,sim\n";
    Write(qz::prog::g_program + "Sim.qzc", "[Configuration]\nBitmap=factory\n[Modules]\n" + modules);
    Write(qz::prog::g_program + "Sim.ini", "[Configuration]\nName=Sim\n[Modules]\n" + modules);
    Write(qz::prog::g_program + "Viewer.qzc", "[Modules]\n");
    Write(qz::prog::g_program + "Viewer.ini", "[Configuration]\nName=Viewer\n\n[Modules]\n");
    // The plug-ins of that folder are the built ones.
    std::error_code linked;
    std::filesystem::create_directory_symlink(bin + "plugins", qz::prog::g_program + "plugins", linked);
    lw::SetDevicesProgramFolder(qz::prog::g_program.c_str());
    // The configuration's devices were settled at an earlier start: this one does not ask which are
    // installed (ProfileTests.cpp asks that question in the running program).
    ::WritePrivateProfileStringA("ShowConfig", "Sim", "0", ProgramIniPath(GetModuleFileNameA(nullptr)));

    std::vector<std::string> args = {argv[0], "-nosplash", "-c", "Sim", qz::prog::g_sample};
    std::vector<char*> programArgv;
    for (std::string& a : args)
        programArgv.push_back(a.data());
    programArgv.push_back(nullptr);
    int programArgc = static_cast<int>(args.size());
    theApp.SetArguments(programArgc, programArgv.data());
    const int exitCode = AfxWinMain(programArgc, programArgv.data());
    if (!qz::prog::g_ran) {
        std::fprintf(stderr, "the program did not start (exit code %d)\n", exitCode);
        return 1;
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return qz::prog::g_result;
}
