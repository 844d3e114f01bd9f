#pragma once
// What the device framework's tests share: a program folder and a shared profiles folder of their
// own, configuration files written by the test, message boxes answered and kept, and the test
// plug-in held loaded so that its log outlives the framework's unload.
#include "DevList.h"
#include "DevicesProfile.h"
#include "TempDir.h"
#include "win32/debug.h"
#include "win32/module.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace devtest
{

class Boxes
{
  public:
    explicit Boxes(int answer = 0) : m_answer(answer) { lw::SetMessageBoxHandler(&Boxes::Handle, this); }
    ~Boxes() { lw::SetMessageBoxHandler(nullptr, nullptr); }
    Boxes(const Boxes&) = delete;
    Boxes& operator=(const Boxes&) = delete;
    std::vector<std::string> texts;

  private:
    static int Handle(HWND, const char* text, const char*, UINT type, void* self)
    {
        auto* boxes = static_cast<Boxes*>(self);
        boxes->texts.push_back(text ? text : "");
        return boxes->m_answer ? boxes->m_answer : lw::DefaultMessageBoxAnswer(type);
    }
    int m_answer;
};

// A program folder ("prog/") and a "ProgramFiles" ("pf/") inside a fresh folder.
class Folders
{
  public:
    Folders()
    {
        program = dir.path() + "/prog/";
        std::filesystem::create_directories(program);
        setenv("ProgramFiles", (dir.path() + "/pf").c_str(), 1);
        shared = dir.path() + "/pf/Varnok/Shared/Profiles/";
        // The plug-ins are those of the program folder: the built ones.
        std::error_code ec;
        std::filesystem::create_directory_symlink(lw::GetProgramFolder() + "plugins", program + "plugins",
                                                  ec);
        lw::SetDevicesProgramFolder(program.c_str());
    }
    ~Folders() { lw::SetDevicesProgramFolder(nullptr); }
    Folders(const Folders&) = delete;
    Folders& operator=(const Folders&) = delete;

    // "<name>.qzc" and "<name>.ini" beside the program with the given "Modules" lines.
    void WriteConfiguration(const std::string& name, const std::string& modules,
                            const std::string& iniExtra = "", const std::string& qzcModules = "") const
    {
        lw::test::WriteFile(program + name + ".qzc", "[Configuration]\nBitmap=factory\n[Modules]\n" +
                                                         (qzcModules.empty() ? modules : qzcModules));
        lw::test::WriteFile(program + name + ".ini",
                            "[Configuration]\nName=" + name + "\n[Modules]\n" + modules + iniExtra);
    }

    lw::test::TempDir dir;
    std::string program;
    std::string shared;
};

// The test plug-in, loaded by the test as well.
class Plugin
{
  public:
    Plugin()
    {
        module = ::LoadLibraryA(lw::DevicesGetPluginFolder() + "devtestplugin.so");
        if (module) {
            log = reinterpret_cast<const char* (*)()>(::GetProcAddress(module, "TestPluginLog"));
            reset = reinterpret_cast<void (*)()>(::GetProcAddress(module, "TestPluginReset"));
            fire = reinterpret_cast<UINT (*)(const char*, UINT, LONG_PTR, LONG_PTR)>(
                ::GetProcAddress(module, "TestPluginFire"));
            reset();
        }
    }
    ~Plugin()
    {
        if (module)
            ::FreeLibrary(module);
    }
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;
    std::string Log() const { return log ? log() : ""; }
    // The log since the last call.
    std::string Take()
    {
        std::string all = Log();
        std::string part = all.substr(m_taken);
        m_taken = all.size();
        return part;
    }

    HMODULE module = nullptr;
    const char* (*log)() = nullptr;
    void (*reset)() = nullptr;
    UINT (*fire)(const char*, UINT, LONG_PTR, LONG_PTR) = nullptr;

  private:
    size_t m_taken = 0;
};

} // namespace devtest
