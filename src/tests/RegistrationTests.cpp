// Install-time registration: two registrations and one unregistration leave everything
// registered, the second unregistration removes it; the type library only when its file is
// installed; the desktop files get the usual rights of their place, none writable for all.

#include "Registration.h"

#include "IdsDoc.h"
#include "TempDir.h"
#include "VkPath.h"

#include "win32/file.h"
#include "win32/registry.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace
{

// True only if the key opens for reading, so a key that is there but can't be read counts as
// missing. The handle is closed at once and never leaves the function.
bool KeyExists(HKEY root, const char* path)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    ::RegCloseKey(key);
    return true;
}

std::string DefaultValue(HKEY root, const char* path)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "<none>";
    char buffer[1024] = "";
    // One byte is held back from the size, so the buffer's last zero ends the text even if the
    // value was stored without a terminator.
    DWORD size = sizeof buffer - 1, type = 0;
    const LONG r = ::RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    ::RegCloseKey(key);
    return r == ERROR_SUCCESS ? std::string(buffer) : "<none>";
}

mode_t Mode(const char* path)
{
    struct stat st {
    };
    // A failed stat gives 0, which no existing file has, since the file type bits are part of
    // st_mode.
    return ::stat(path, &st) == 0 ? st.st_mode : 0;
}

// Both keys are relative to HKEY_CLASSES_ROOT. The program's path is expected in LocalServer32
// below the first and in InprocServer32 below the second.
constexpr const char* kClassKey = "CLSID\\{50365DE1-1351-4490-A882-106999DC3067}";
constexpr const char* kWindowsKey = "CLSID\\{BAA6BF45-BC81-4e93-A353-7F561692EB23}";

// Needs both the class key and the desktop entry, so false means that at least one is gone. Tests
// of the removal therefore check the class key by itself too.
bool Registered()
{
    return KeyExists(HKEY_CLASSES_ROOT, kClassKey) &&
           ::GetFileAttributesA(lw::ShellDesktopEntryPath()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

TEST(Registration, TwoRegistrationsAndOneUnregistrationLeaveEverythingRegistered)
{
    lw::test::TempDir install;
    const std::string bin = install.path() + "/bin";
    ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
    // No file is created under this name; the registration has to manage with the path alone.
    const std::string program = bin + "/QzK7_2";

    ASSERT_EQ(qz::RegisterProgram(program.c_str()), S_OK);
    ASSERT_EQ(qz::RegisterProgram(program.c_str()), S_OK);
    EXPECT_EQ(lw::SharedLibraryUseCount(qz::kProgramUseKey), 2u);
    EXPECT_TRUE(Registered());
    EXPECT_EQ(DefaultValue(HKEY_CLASSES_ROOT, (std::string(kClassKey) + "\\LocalServer32").c_str()), program);
    EXPECT_EQ(DefaultValue(HKEY_CLASSES_ROOT, "Varnok.QzK7.Application\\CurVer"),
              "Varnok.QzK7.Application.1");
    EXPECT_EQ(DefaultValue(HKEY_CLASSES_ROOT, (std::string(kWindowsKey) + "\\InprocServer32").c_str()),
              program);
    EXPECT_EQ(DefaultValue(HKEY_CLASSES_ROOT, "AppID\\{FF4BE7DA-49ED-40CA-8B5C-B57CE61215B9}"),
              "Varnok Qz-K7 2.00");
    // No type library file installed: no record, no count.
    EXPECT_EQ(lw::SharedLibraryUseCount(qz::kTypeLibUseKey), 0u);

    // The desktop's files: readable by all, writable by the owner only.
    const CString entry = lw::ShellDesktopEntryPath();
    // The mask drops the file type bits and leaves rw-r--r--.
    EXPECT_EQ(Mode(entry) & 0777, 0644u);
    CString folder = entry;
    PathRmvBase(folder);
    PathRmvSep(folder);
    // 0002 is the write bit for others; the folder's remaining rights are left open.
    EXPECT_EQ(Mode(folder) & 0002, 0u) << folder;

    // The first unregistration only lowers the count from 2 to 1, so the keys and the desktop
    // entry must outlive it.
    ASSERT_EQ(qz::UnregisterProgram(program.c_str()), S_OK);
    EXPECT_EQ(lw::SharedLibraryUseCount(qz::kProgramUseKey), 1u);
    EXPECT_TRUE(Registered());
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kWindowsKey));

    ASSERT_EQ(qz::UnregisterProgram(program.c_str()), S_OK);
    EXPECT_EQ(lw::SharedLibraryUseCount(qz::kProgramUseKey), 0u);
    // A count of 0 is also what a missing key gives, so the key itself is checked: it must be
    // deleted, not kept with a zero.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, qz::kProgramUseKey));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kWindowsKey));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "Varnok.QzK7.Application"));
    EXPECT_FALSE(Registered());
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "AppID")); // never removed

    // Unregistering what was never registered: nothing to count, nothing left.
    ASSERT_EQ(qz::UnregisterProgram(program.c_str()), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, qz::kProgramUseKey));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey));
}

TEST(Registration, AnInstalledTypeLibraryIsCountedAndGoesWithItsLastUse)
{
    lw::test::TempDir install;
    const std::string bin = install.path() + "/bin";
    // The library is looked for relative to the program: from bin up to the install folder, then
    // down into Shared/TypeLib.
    const std::string shared = install.path() + "/Shared/TypeLib";
    ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((install.path() + "/Shared").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // registration looks for it. Its content is no real type library; being there is enough.
    std::ofstream(shared + "/QzK7.tlb") << "library";
    const std::string program = bin + "/QzK7_2";
    EXPECT_NE(qz::SharedTypeLibPath(program.c_str()), CString());

    ASSERT_EQ(qz::RegisterProgram(program.c_str()), S_OK);
    ASSERT_EQ(qz::RegisterProgram(program.c_str()), S_OK);
    EXPECT_EQ(lw::SharedLibraryUseCount(qz::kTypeLibUseKey), 2u);
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "TypeLib\\{E2F420E0-773A-47D8-B98A-7C9AB7A76633}\\1.0"));
    qz::UnregisterProgram(program.c_str());
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "TypeLib\\{E2F420E0-773A-47D8-B98A-7C9AB7A76633}\\1.0"));
    qz::UnregisterProgram(program.c_str());
    EXPECT_EQ(lw::SharedLibraryUseCount(qz::kTypeLibUseKey), 0u);
    // The key above "1.0" is checked here, so the last use has to take the whole branch with it.
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "TypeLib\\{E2F420E0-773A-47D8-B98A-7C9AB7A76633}"));
}

// The package's own maintainer script registers the classes but writes no desktop files into the
// installing administrator's folders: the package carries its own.
TEST(Registration, ThePackagesOwnRunWritesNoDesktopFiles)
{
    lw::test::TempDir install;
    const std::string program = install.path() + "/QzK7_2";
    ::setenv("DPKG_MAINTSCRIPT_PACKAGE", "qz-k7", 1);
    // The result is only kept here and checked after the variable is unset. An ASSERT in between
    // would return early and leave the variable set for later tests.
    const HRESULT registered = qz::RegisterProgram(program.c_str());
    ::unsetenv("DPKG_MAINTSCRIPT_PACKAGE");
    EXPECT_TRUE(SUCCEEDED(registered));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kClassKey));
    // This holds only if earlier tests left no desktop files behind; each of them unregisters at
    // least as often as it registers.
    EXPECT_EQ(::GetFileAttributesA(lw::ShellDesktopEntryPath()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(::GetFileAttributesA(lw::ShellMimePackagePath()), INVALID_FILE_ATTRIBUTES);
    ASSERT_EQ(qz::UnregisterProgram(program.c_str()), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey));
}
