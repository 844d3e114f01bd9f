/*
 * Tests the Win32 module calls on top of Linux shared libraries: finding the program and its
 * libraries, loading and freeing a plugin, looking up exported functions, and choosing the folder
 * for settings. Expected paths come from the /proc link to the running program, so they don't
 * depend on the calls under test. Loaded modules, the last error and the environment belong to the
 * whole process, so the tests read error codes straight after the failing call, free what they
 * load and put the environment back.
 */
#include "TempDir.h"

#include "win32/error.h"
#include "win32/module.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{

using lw::test::TempDir;

// Must lie in the program's folder, and nothing may have loaded it before the load test starts.
constexpr const char* kPlugin = "libqz_testplugin.so";

std::string ProgramPath()
{
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

// The returned count sets the length, so a failed call, which returns 0, gives an empty string.
std::string ModuleFileName(HMODULE module)
{
    char buffer[4096];
    const DWORD n = GetModuleFileNameA(module, buffer, sizeof buffer);
    return std::string(buffer, n);
}

// Serves only as an address inside the program's own code.
int LocalFunction()
{
    return 1;
}

TEST(Modules, TheProgram)
{
    const std::string program = ProgramPath();
    EXPECT_EQ(ModuleFileName(nullptr), program);
    HMODULE self = GetModuleHandleA(nullptr);
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(ModuleFileName(self), program);
    // The program is found by bare name as well as by full path. For "/opt/app/tests" the name is
    // "tests" and the folder is "/opt/app/", slash included.
    EXPECT_EQ(GetModuleHandleA(program.substr(program.rfind('/') + 1).c_str()), self);
    EXPECT_EQ(GetModuleHandleA(program.c_str()), self);
    EXPECT_EQ(lw::GetModuleOfAddress(reinterpret_cast<const void*>(&LocalFunction)), self);
    EXPECT_EQ(lw::GetProgramFolder(), program.substr(0, program.rfind('/') + 1));
    EXPECT_TRUE(FreeLibrary(self)) << "nothing to release for the program";
    EXPECT_EQ(GetModuleHandleA(nullptr), self);
}

TEST(Modules, FileNameTruncation)
{
    const std::string program = ProgramPath();
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    // Clears the last error so that the code checked below must come from the truncated call.
    SetLastError(ERROR_SUCCESS);
    // With room for 5, four characters and a terminator are written, yet the result is the buffer
    // size, 5, not the length copied. The untouched '#' at index 5 shows that nothing was written
    // past the limit.
    EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, 5), 5u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::string(buffer), program.substr(0, 4));
    EXPECT_EQ(buffer[5], '#');
    EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, 0), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    // One byte more than the path is just enough for the terminator, and the result then leaves
    // the terminator out. Comparing through c_str() drops that extra byte.
    std::string exact(program.size() + 1, '#');
    EXPECT_EQ(GetModuleFileNameA(nullptr, exact.data(), static_cast<DWORD>(exact.size())), program.size());
    EXPECT_EQ(exact.c_str(), program);
    EXPECT_EQ(GetModuleFileNameA(reinterpret_cast<HMODULE>(0x12345), buffer, sizeof buffer), 0u);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(Modules, LibrariesOfTheProcess)
{
    // The address of one of the layer's own functions leads to the library that holds it, which is
    // a module apart from the program.
    HMODULE win32 = lw::GetModuleOfAddress(reinterpret_cast<const void*>(&GetLastError));
    ASSERT_NE(win32, nullptr);
    EXPECT_NE(win32, GetModuleHandleA(nullptr));
    const std::string path = ModuleFileName(win32);
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "libQzWin32.so");
    EXPECT_EQ(path, lw::GetProgramFolder() + "libQzWin32.so");
    EXPECT_EQ(GetModuleHandleA("libQzWin32.so"), win32);
    EXPECT_EQ(GetModuleHandleA(path.c_str()), win32);
    // The layer's functions have C++ linkage: their exported names are mangled.
    EXPECT_EQ(GetProcAddress(win32, "_Z12GetLastErrorv"), reinterpret_cast<FARPROC>(&GetLastError));
    // Names must match in full: no extension is added to a name that lacks one.
    EXPECT_EQ(GetModuleHandleA("libQzWin32"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);

    // Heap memory lies in no module, so the lookup has to fail rather than pick a neighbour.
    auto heap = std::make_unique<int>(1);
    EXPECT_EQ(lw::GetModuleOfAddress(heap.get()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(lw::GetModuleOfAddress(nullptr), nullptr);
}

TEST(Modules, LoadByBareNameFromTheProgramFolder)
{
    // The reference counts checked at the end hold only if this test makes the first load.
    ASSERT_EQ(GetModuleHandleA(kPlugin), nullptr) << "not loaded before the test";
    HMODULE plugin = LoadLibraryA(kPlugin);
    ASSERT_NE(plugin, nullptr) << lw::LastLoadLibraryError();
    EXPECT_EQ(ModuleFileName(plugin), lw::GetProgramFolder() + kPlugin);
    EXPECT_EQ(GetModuleHandleA(kPlugin), plugin);

    // GetProcAddress returns a generic function pointer, which must be cast back to the real
    // signature before the call.
    auto answer = reinterpret_cast<int (*)()>(GetProcAddress(plugin, "QzTestPluginAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    auto own = reinterpret_cast<HMODULE (*)()>(GetProcAddress(plugin, "QzTestPluginModule"));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own(), plugin) << "a library finds its own module through an address of its own";

    EXPECT_EQ(GetProcAddress(plugin, "QzTestPluginHidden"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    // dlsym on a library's handle also searches its dependencies, so a plain dlsym would find this
    // name; the module call must turn down a symbol that lives elsewhere.
    EXPECT_EQ(GetProcAddress(plugin, "_Z12GetLastErrorv"), nullptr)
        << "a dependency's export is not the module's";
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(GetProcAddress(plugin, "strtol"), nullptr) << "nor the C library's";
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    // Win32 allows a small integer in place of the name. Here it must be refused and not read as a
    // string pointer.
    EXPECT_EQ(GetProcAddress(plugin, reinterpret_cast<LPCSTR>(uintptr_t(3))), nullptr) << "no ordinals";

    // Reference counted: the second load gives the same module, the last free unloads it.
    EXPECT_EQ(LoadLibraryA(kPlugin), plugin);
    // The two loads made the count 2. This free leaves 1, so the name is still found; the next
    // leaves 0 and the name is gone.
    EXPECT_TRUE(FreeLibrary(plugin));
    EXPECT_EQ(GetModuleHandleA(kPlugin), plugin);
    EXPECT_TRUE(FreeLibrary(plugin));
    EXPECT_EQ(GetModuleHandleA(kPlugin), nullptr);
    // From here `plugin` is only a stale value, and `answer` and `own` must not be called. The two
    // calls refuse it with different codes.
    EXPECT_EQ(GetModuleFileNameA(plugin, nullptr, 0), 0u);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND) << "the stale module is refused";
    EXPECT_FALSE(FreeLibrary(plugin));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Modules, NoSearchOutsideTheProgramFolder)
{
    // The C library's maths exists on the system's search path, but not in the program's folder.
    EXPECT_EQ(LoadLibraryA("libm.so.6"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_FALSE(lw::LastLoadLibraryError().empty());
    EXPECT_EQ(LoadLibraryA("libqz_not_there.so"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    // An empty name must fail too and not stand for the program, as a null one does in
    // GetModuleHandleA.
    EXPECT_EQ(LoadLibraryA(""), nullptr);

    // A copy elsewhere loads by its path, never by its bare name.
    TempDir dir;
    // The copy gets a name of its own, so the bare-name load can't be satisfied by the plugin in
    // the program's folder.
    const std::string copy = dir.file("libqz_copy.so");
    std::filesystem::copy_file(lw::GetProgramFolder() + kPlugin, copy);
    EXPECT_EQ(LoadLibraryA("libqz_copy.so"), nullptr);
    HMODULE loaded = LoadLibraryA(copy.c_str());
    ASSERT_NE(loaded, nullptr) << lw::LastLoadLibraryError();
    EXPECT_EQ(ModuleFileName(loaded), copy);
    // Once loaded, the copy is found by bare name, because this call looks among loaded modules
    // and not in folders.
    EXPECT_EQ(GetModuleHandleA("libqz_copy.so"), loaded);
    auto answer = reinterpret_cast<int (*)()>(GetProcAddress(loaded, "QzTestPluginAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_TRUE(FreeLibrary(loaded));

    // A file that exists but can't be loaded reports the same code as a missing one.
    lw::test::WriteFile(dir.file("libbroken.so"), "not a library");
    EXPECT_EQ(LoadLibraryA(dir.file("libbroken.so").c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(Modules, ProcAddressesOfTheProgram)
{
    // A lookup through the program's handle must likewise leave out symbols that come from its
    // libraries. A null module is refused here, although it means the program in
    // GetModuleFileNameA.
    HMODULE self = GetModuleHandleA(nullptr);
    EXPECT_EQ(GetProcAddress(self, "_Z12GetLastErrorv"), nullptr)
        << "defined in a library, not in the program";
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(GetProcAddress(self, "qz_no_such_function"), nullptr);
    EXPECT_EQ(GetProcAddress(nullptr, "_Z12GetLastErrorv"), nullptr);
}

} // namespace

namespace
{

TEST(Modules, SettingsGoBesideTheProgramWhenItsFolderTakesFiles)
{
    TempDir dir;
    // XDG_CONFIG_HOME must be set before the tests run, since a std::string can't be built from a
    // null pointer.
    const std::string user = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Varnok/";
    // With or without a trailing slash on the input, the result ends in exactly one.
    EXPECT_EQ(lw::SettingsFolder(dir.path()), dir.path() + "/");
    EXPECT_EQ(lw::SettingsFolder(dir.path() + "/"), dir.path() + "/");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "the probe leaves nothing behind";
    // Holds only when the tests run from a folder that takes new files.
    EXPECT_EQ(lw::SettingsFolder(), lw::GetProgramFolder());

    // Folders that take no files, even from root: a pseudo file system, a missing folder.
    for (const std::string& closed :
         {std::string("/proc"), std::string("/proc/self/"), dir.file("missing")}) {
        // Falling back to the per-user folder also creates it, as the next check shows.
        EXPECT_EQ(lw::SettingsFolder(closed), user) << closed;
        EXPECT_TRUE(std::filesystem::is_directory(user));
    }

    // Without a usable per-user folder there is none.
    const std::string saved = std::getenv("XDG_CONFIG_HOME");
    // Nothing can be created under /proc, so the fallback fails as well and both calls return an
    // empty string.
    setenv("XDG_CONFIG_HOME", "/proc/no-such-folder", 1);
    EXPECT_EQ(lw::SettingsFolder("/proc"), "");
    EXPECT_EQ(lw::UserSettingsFolder(), "");
    // Later tests in this process read the same variable. The checks above don't end the test when
    // they fail, so this line is still reached.
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
}

// The user's own folder is the user's also where the program's folder takes files, and it is made.
TEST(Modules, TheUserSettingsFolderIsNeverTheProgramsAndIsMadeWhenMissing)
{
    TempDir dir;
    const std::string saved = std::getenv("XDG_CONFIG_HOME");
    // "fresh" doesn't exist yet, so the call has to create two levels of folders. The old value
    // was copied first because setenv may invalidate the pointer from getenv.
    setenv("XDG_CONFIG_HOME", dir.file("fresh").c_str(), 1);
    EXPECT_EQ(lw::UserSettingsFolder(), dir.file("fresh") + "/Varnok/");
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("fresh") + "/Varnok"));
    EXPECT_NE(lw::UserSettingsFolder(), lw::SettingsFolder());
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
}

} // namespace
