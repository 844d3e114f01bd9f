/*
 * Checks that a profile stores and reads back strings, numbers and binary data alike in the
 * registry and in an ini file, and which of its setup calls decides between the two. The fixture
 * points the registry and the config folder at temporary folders through environment variables,
 * then reloads the registry. Each mode test configures the profile and hands it to one shared
 * round trip. That leaves just Count and Digits in the Settings section, which the tests then look
 * for in the raw registry or file.
 */
#include "TempDir.h"
#include "win32/appprofile.h"
#include "win32/error.h"
#include "win32/registry.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using lw::test::ReadFile;
using lw::test::TempDir;

class AppProfileTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The variables have to be set before the reload, so that the registry is read from the
        // new folder and carries nothing over from an earlier test.
        setenv("QZ_REGISTRY_DIR", m_registry.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", m_config.path().c_str(), 1);
        lw::RegistryReloadForTest();
        m_profile.SetAppName("Lumwise");
    }
    void TearDown() override
    {
        // Points both variables back to the shared test folders, since the fixture's own folders
        // do not outlive it.
        setenv("XDG_CONFIG_HOME", (lw::test::TestRoot() + "/config").c_str(), 1);
        setenv("QZ_REGISTRY_DIR", (lw::test::TestRoot() + "/registry").c_str(), 1);
    }

    TempDir m_registry;
    TempDir m_config;
    lw::AppProfile m_profile;
};

// The same round trips in both modes.
void ExerciseProfile(lw::AppProfile& p)
{
    EXPECT_EQ("fallback", p.GetProfileString("Settings", "Name", "fallback"));
    // Without a default, a missing string reads as empty.
    EXPECT_EQ("", p.GetProfileString("Settings", "Name"));
    EXPECT_EQ(17u, p.GetProfileInt("Settings", "Count", 17));

    EXPECT_TRUE(p.WriteProfileString("Settings", "Name", "a \"quoted\" value"));
    EXPECT_TRUE(p.WriteProfileInt("Settings", "Count", -5));
    EXPECT_TRUE(p.WriteProfileString("Settings", "Digits", "123"));
    // Zero bytes at the start and in the middle show that the data is not handled as a terminated
    // string.
    const std::vector<BYTE> blob = {0x00, 0xFF, 0x10, 0x00, 0x7A};
    EXPECT_TRUE(p.WriteProfileBinary("Window", "Placement", blob.data(), static_cast<UINT>(blob.size())));

    // Section and key names are found regardless of case.
    EXPECT_EQ("a \"quoted\" value", p.GetProfileString("settings", "name"));
    // The getter returns an unsigned value, so -5 comes back as 4294967291 and converts back
    // without loss.
    EXPECT_EQ(UINT(-5), p.GetProfileInt("Settings", "Count", 0));
    // A number stored as text can be read as an integer.
    EXPECT_EQ(123u, p.GetProfileInt("Settings", "Digits", 0));
    std::vector<BYTE> read;
    EXPECT_TRUE(p.GetProfileBinary("Window", "Placement", read));
    EXPECT_EQ(blob, read);
    LPBYTE data = nullptr;
    UINT bytes = 0;
    EXPECT_TRUE(p.GetProfileBinary("Window", "Placement", &data, &bytes));
    ASSERT_EQ(blob.size(), bytes);
    EXPECT_EQ(blob, std::vector<BYTE>(data, data + bytes));
    // This overload hands over an array that the caller must free with delete[].
    delete[] data;
    // data still holds the freed address here, so the null check below shows that a failed read
    // resets the pointer.
    EXPECT_FALSE(p.GetProfileBinary("Window", "Missing", &data, &bytes));
    EXPECT_EQ(nullptr, data);

    // A null value deletes the key, after which the default applies again.
    EXPECT_TRUE(p.WriteProfileString("Settings", "Name", nullptr));
    EXPECT_EQ("gone", p.GetProfileString("Settings", "Name", "gone"));
    EXPECT_TRUE(p.WriteProfileString("Settings", "Name", nullptr)); // nothing left to delete
    // A null key name deletes the whole section; the last check makes sure that the other one is
    // untouched.
    EXPECT_TRUE(p.WriteProfileString("Window", nullptr, nullptr));
    EXPECT_FALSE(p.GetProfileBinary("Window", "Placement", read));
    EXPECT_EQ(UINT(-5), p.GetProfileInt("Settings", "Count", 0));
}

TEST_F(AppProfileTest, RegistryMode)
{
    m_profile.SetRegistryKey("Varnok");
    ASSERT_TRUE(m_profile.UsesRegistry());
    EXPECT_EQ("Software\\Varnok\\Lumwise", m_profile.RegistryPath());
    ExerciseProfile(m_profile);

    // What the profile wrote is plain registry content, and it survives a restart.
    lw::RegistryReloadForTest();
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Varnok\\Lumwise\\Settings", 0, KEY_READ, &key));
    // size is the buffer's capacity on the way in and the number of bytes stored on the way out.
    DWORD type = 0, value = 0, size = sizeof value;
    ASSERT_EQ(ERROR_SUCCESS,
              RegQueryValueExA(key, "Count", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size));
    EXPECT_EQ(DWORD(REG_DWORD), type);
    EXPECT_EQ(DWORD(-5), value);
    RegCloseKey(key);
    EXPECT_EQ(ERROR_SUCCESS,
              RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Varnok\\Lumwise", 0, KEY_READ, &key));
    char name[32];
    EXPECT_EQ(ERROR_SUCCESS, RegEnumKeyA(key, 0, name, sizeof name));
    EXPECT_STREQ("Settings", name);
    // Index 1 is past the end, since Settings at index 0 is the one subkey left.
    EXPECT_EQ(LONG(ERROR_NO_MORE_ITEMS), RegEnumKeyA(key, 1, name, sizeof name)); // "Window" was deleted
    RegCloseKey(key);

    HKEY app = m_profile.GetAppRegistryKey();
    ASSERT_NE(nullptr, app);
    // Asking for a section that does not exist yet creates it, which the open below confirms. The
    // caller has to close both returned keys.
    HKEY section = m_profile.GetSectionKey("Fresh");
    ASSERT_NE(nullptr, section);
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(app, "Fresh", 0, KEY_READ, &key));
    RegCloseKey(key);
    RegCloseKey(section);
    RegCloseKey(app);
}

TEST_F(AppProfileTest, IniMode)
{
    const std::string file = m_config.file("lumwise-settings.ini");
    m_profile.SetProfileName(file.c_str());
    ASSERT_FALSE(m_profile.UsesRegistry());
    EXPECT_EQ(file, m_profile.IniPath());
    // There is no key to hand out in ini mode, so both calls return null.
    EXPECT_EQ(nullptr, m_profile.GetAppRegistryKey());
    EXPECT_EQ(nullptr, m_profile.GetSectionKey("Settings"));
    ExerciseProfile(m_profile);
    // The deleted Name entry and the Window section must leave no trace in the file, not even an
    // empty header.
    EXPECT_EQ("[Settings]\nCount=-5\nDigits=123\n", ReadFile(file));

    const std::vector<BYTE> blob = {0x00, 0xAB};
    ASSERT_TRUE(m_profile.WriteProfileBinary("B", "x", blob.data(), 2));
    // Binary data is written as two upper-case hex digits a byte, so 0x00 and 0xAB become 00AB.
    EXPECT_NE(std::string::npos, ReadFile(file).find("x=00AB\n"));
}

struct PrecedenceCase {
    const char* name;
    std::function<void(lw::AppProfile&)> calls;
    bool registry;
    std::string where; // registry path or ini path relative to the config folder ("/..." absolute)
};

TEST_F(AppProfileTest, TheLatestSelectingCallWins)
{
    // A name with a path or an ini extension, in either case, switches to a file, while a plain
    // name just replaces the application name and keeps the mode. Setting a registry key switches
    // to the registry, and a null key switches back.
    const PrecedenceCase cases[] = {
        {"nothing set: <app>.ini", [](lw::AppProfile&) {}, false, "Varnok/Lumwise.ini"},
        {"registry key", [](lw::AppProfile& p) { p.SetRegistryKey("Co"); }, true, "Software\\Co\\Lumwise"},
        {"ini path after registry key",
         [](lw::AppProfile& p) {
             p.SetRegistryKey("Co");
             p.SetProfileName("/tmp/qz-elsewhere/x.ini");
         },
         false, "/tmp/qz-elsewhere/x.ini"},
        {"ini name after registry key",
         [](lw::AppProfile& p) {
             p.SetRegistryKey("Co");
             p.SetProfileName("Settings.INI");
         },
         false, "Varnok/Settings.INI"},
        {"registry key after ini path",
         [](lw::AppProfile& p) {
             p.SetProfileName("/tmp/qz-elsewhere/x.ini");
             p.SetRegistryKey("Co");
         },
         true, "Software\\Co\\Lumwise"},
        {"plain name with registry key",
         [](lw::AppProfile& p) {
             p.SetRegistryKey("Co");
             p.SetProfileName("Other");
         },
         true, "Software\\Co\\Other"},
        {"plain name without registry key", [](lw::AppProfile& p) { p.SetProfileName("Other"); }, false,
         "Varnok/Other"},
        {"registry key removed",
         [](lw::AppProfile& p) {
             p.SetRegistryKey("Co");
             p.SetRegistryKey(nullptr);
         },
         false, "Varnok/Lumwise.ini"},
    };
    for (const PrecedenceCase& c : cases) {
        // A fresh profile for each row keeps the calls of one case from affecting the next.
        lw::AppProfile p;
        p.SetAppName("Lumwise");
        c.calls(p);
        EXPECT_EQ(c.registry, p.UsesRegistry()) << c.name;
        if (c.registry) {
            EXPECT_EQ(c.where, p.RegistryPath()) << c.name;
            // The path of the mode not in use is empty.
            EXPECT_EQ("", p.IniPath()) << c.name;
        } else {
            // Relative expectations start at the fixture's config folder: Varnok/Other becomes
            // that folder followed by /Varnok/Other, with no extension added.
            const std::string expected = c.where[0] == '/' ? c.where : m_config.path() + "/" + c.where;
            EXPECT_EQ(expected, p.IniPath()) << c.name;
            EXPECT_EQ("", p.RegistryPath()) << c.name;
        }
    }
}

TEST_F(AppProfileTest, WithoutANameNothingIsWritten)
{
    // With no application name there is no place to store anything, so writes fail and reads give
    // the default.
    lw::AppProfile nameless;
    EXPECT_FALSE(nameless.WriteProfileString("S", "k", "v"));
    EXPECT_EQ("d", nameless.GetProfileString("S", "k", "d"));
}

TEST_F(AppProfileTest, OneProcessWideProfile)
{
    // Comparing addresses shows that repeated calls return the same object and not a copy.
    EXPECT_EQ(&lw::TheAppProfile(), &lw::TheAppProfile());
}

} // namespace
