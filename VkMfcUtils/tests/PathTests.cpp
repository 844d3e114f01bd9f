/*
 * Pins down path editing, identity and version texts, registry values, library use counts and
 * privilege queries against literal results. Path cases run through tables, in CString and char
 * buffer forms, and a relative path that could be made is resolved back against the same base. The
 * two registration cases share one use count and one key tree under HKEY_LOCAL_MACHINE, so each
 * has to leave both empty for the other to hold.
 */
#include "VkPath.h"

#include "TempDir.h"
#include "win32/registry.h"
#include "win32/sysinfo.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace
{

// Copies the text out, so that gtest compares and prints contents; two plain char pointers would
// be compared by address.
std::string S(const CString& s)
{
    return std::string(static_cast<const char*>(s));
}

TEST(Path, ExtensionAndBase)
{
    // Without an extension the result is the length of the text, here 11: the dot in dir.x belongs
    // to a folder and does not count. With several dots the last one wins, at index 13 in the next
    // line.
    EXPECT_EQ(PathGetExt("/dir.x/file"), 11);
    EXPECT_EQ(PathGetExt("/dir/file.tar.gz"), 13);
    EXPECT_EQ(PathGetExt(CString("name")), 4);
    // The index just after the last separator, or 0 when there is none.
    EXPECT_EQ(PathGetBase("/a/b/file"), 5);
    EXPECT_EQ(PathGetBase("file"), 0);
}

TEST(Path, EditingTable)
{
    struct Case {
        const char* in;
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        void (*edit)(CString&);
        const char* out;
    };
    // The extension may come with or without its dot, and null removes it. PathConcat puts exactly
    // one separator between the parts, even after an empty text. PathSetBase replaces what follows
    // the last separator, but a text with no separator is taken as a folder and kept, so "folder"
    // becomes "folder/new.ini".
    const Case cases[] = {
        {"/a/f.txt", [](CString& p) { PathSetExt(p, "bmp"); }, "/a/f.bmp"},
        {"/a/f.txt", [](CString& p) { PathSetExt(p, ".bmp"); }, "/a/f.bmp"},
        {"/a/f.txt", [](CString& p) { PathSetExt(p, nullptr); }, "/a/f"},
        {"/a.d/f", [](CString& p) { PathSetExt(p, "x"); }, "/a.d/f.x"},
        {"/a/", [](CString& p) { PathConcat(p, "/b"); }, "/a/b"},
        {"/a", [](CString& p) { PathConcat(p, "b"); }, "/a/b"},
        {"", [](CString& p) { PathConcat(p, "b"); }, "/b"},
        {"/a", [](CString& p) { PathConcat(p, nullptr); }, "/a/"},
        {"/a///", [](CString& p) { PathRmvSep(p); }, "/a"},
        {"///", [](CString& p) { PathRmvSep(p); }, ""},
        {"file.txt", [](CString& p) { PathRmvBase(p); }, ""},
        {"/a/b/file.txt", [](CString& p) { PathRmvBase(p); }, "/a/b/"},
        {"/a/old.txt", [](CString& p) { PathSetBase(p, "new.ini"); }, "/a/new.ini"},
        {"folder", [](CString& p) { PathSetBase(p, "new.ini"); }, "folder/new.ini"},
    };
    for (const Case& c : cases) {
        CString p(c.in);
        c.edit(p);
        EXPECT_EQ(S(p), c.out) << "from " << c.in;
    }
}

TEST(Path, BufferFormsStayInsideTheBuffer)
{
    // Twelve bytes hold "/a", the separator, the first eight characters of the component and the
    // closing zero. The rest of the component is cut off.
    char buffer[12] = "/a";
    PathConcat(buffer, "long-component", sizeof buffer);
    EXPECT_STREQ(buffer, "/a/long-com");
    char unchanged[MAX_PATH] = "/a";
    // In the buffer form a null component changes nothing, while the CString form in the table
    // above adds a separator.
    PathConcat(unchanged, nullptr);
    EXPECT_STREQ(unchanged, "/a");
    char result[MAX_PATH];
    PathConcat(result, "/x/", "y");
    EXPECT_STREQ(result, "/x/y");
    char ext[MAX_PATH] = "/a/f.txt";
    PathSetExt(ext, "ics");
    EXPECT_STREQ(ext, "/a/f.ics");
    char sep[MAX_PATH] = "/a//";
    PathRmvSep(sep);
    EXPECT_STREQ(sep, "/a");
}

TEST(Path, Absolute)
{
    EXPECT_TRUE(PathIsAbsolute("//server/share"));
    EXPECT_TRUE(PathIsAbsolute("/a"));
    EXPECT_FALSE(PathIsAbsolute("/")); // the bare root, like a bare drive root
    EXPECT_FALSE(PathIsAbsolute("a/b"));
    EXPECT_FALSE(PathIsAbsolute(""));
}

TEST(Path, RelativeAndAbsoluteRoundTrip)
{
    // Only whole components are shared; a relative path made resolves to the path again.
    struct Case {
        // The last part of the base counts as a file name unless the base ends in a separator.
        // From /a/b/c/x the folder is /a/b/c, and /a/b is a file b in /a, which gives two steps up
        // and then b: "../../b".
        const char *base, *path, *relative;
        bool made;
    } cases[] = {
        {"/a/b/doc.ini", "/a/c/f.txt", "../c/f.txt", true},
        {"/a/b/c/x", "/a/b", "../../b", true},
        {"/a/bc/x", "/a/b/y", "../b/y", true},
        {"/a/b/y", "/a/bc/x", "../bc/x", true},
        {"/a/b", "/a/b/y", "b/y", true}, // the base names the file b in /a
        {"/a/b/", "/a/b/f", "f", true},
        {"/a/b/doc.ini", "/a/b/f.txt", "f.txt", true},
        {"/a/b/doc.ini", "/a/bb/f.txt", "../bb/f.txt", true},
        {"/data/A/doc.ini", "/data/a/f.txt", "../a/f.txt", true}, // case matters on Linux
        // Only the root in common: the path stays as it is.
        {"/x/", "/y", "/y", false},
        {"/ab/x", "/a/y", "/a/y", false},
        {"/a/b", "", "", false},
    };
    CString r;
    for (const Case& c : cases) {
        // When FALSE comes back, r still receives the path unchanged, and an empty path gives an
        // empty text.
        EXPECT_EQ(PathMakeRelative(r, c.base, c.path), c.made ? TRUE : FALSE) << c.base << " " << c.path;
        EXPECT_EQ(S(r), c.relative) << c.base << " " << c.path;
        // The way back is tried just for rows where a relative path was made.
        if (c.made) {
            CString back;
            PathMakeAbsolute(back, c.base, r);
            EXPECT_EQ(S(back), c.path) << c.base << " " << c.path;
        }
    }

    EXPECT_TRUE(PathMakeAbsolute(r, "/a/b/doc.ini", "../c/f.txt"));
    EXPECT_EQ(S(r), "/a/c/f.txt");
    EXPECT_TRUE(PathMakeAbsolute(r, "/a/b/doc.ini", "f.txt"));
    EXPECT_EQ(S(r), "/a/b/f.txt");
    EXPECT_TRUE(PathMakeAbsolute(r, "/a/b/doc.ini", "/abs/f"));
    EXPECT_EQ(S(r), "/abs/f");
    char buffer[MAX_PATH];
    EXPECT_TRUE(PathMakeRelative(buffer, "/a/b/doc.ini", "/a/b/sub/f.txt"));
    EXPECT_STREQ(buffer, "sub/f.txt");
    // The buffer is both the relative input and the output, so the input must not be overwritten
    // before it has been used.
    EXPECT_TRUE(PathMakeAbsolute(buffer, "/a/b/doc.ini", buffer));
    EXPECT_STREQ(buffer, "/a/b/sub/f.txt");
}

TEST(Path, SplitAndCombine)
{
    CString folder, name, ext;
    // The result counts the parts that were found and stored.
    EXPECT_EQ(PathSplit("/a/f.txt", &folder, &name, &ext), 3);
    EXPECT_EQ(S(folder), "/a/");
    EXPECT_EQ(S(name), "f");
    EXPECT_EQ(S(ext), "txt");
    // Parts that are absent are emptied, so nothing is left over from the call before.
    EXPECT_EQ(PathSplit("f", &folder, &name, &ext), 1);
    EXPECT_EQ(S(folder), "");
    EXPECT_EQ(S(ext), "");
    // A null output is left out of the count: the path has three parts, yet the result is 1.
    EXPECT_EQ(PathSplit("/a/f.txt", nullptr, &name, nullptr), 1);
    char f[MAX_PATH], n[MAX_PATH], e[MAX_PATH];
    EXPECT_EQ(PathSplit("/x/y.ics", f, n, e), 3);
    EXPECT_STREQ(n, "y");
    CString combined;
    EXPECT_TRUE(PathCombineA(combined, "/a/", "f", "txt"));
    EXPECT_EQ(S(combined), "/a/f.txt");
    // A missing separator after the folder is added. The dot is written even when the extension is
    // null, so the name ends in one.
    EXPECT_TRUE(PathCombineA(combined, "/a", "f", nullptr));
    EXPECT_EQ(S(combined), "/a/f.");
}

TEST(Path, CompareResolvesDots)
{
    EXPECT_NE(PathCompare("/x/A/../b.txt", "/x/b.txt"), 0);
    // Letter case is ignored here, unlike in PathMakeRelative, which treats /data/A and /data/a as
    // two folders.
    EXPECT_EQ(PathCompare("/x/b.TXT", "/x/b.txt"), 0);
    lw::test::TempDir dir;
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    EXPECT_NE(PathCompare("./f", (dir.path() + "/f").c_str()), 0);
}

TEST(Identity, FixedTexts)
{
    EXPECT_EQ(S(LwGetAppBin()), "QzK7_2");
    EXPECT_EQ(S(LwGetAppTitle()), "Qz-K7");
    EXPECT_EQ(S(LwGetAppCompany()), "Varnok");
    EXPECT_EQ(S(LwGetAppConfig()), "K7");
    EXPECT_TRUE(IsNT());
    EXPECT_FALSE(S(GetModuleFileNameA(nullptr)).empty());
    // The folder comes with its closing separator, so a file name can be appended directly.
    EXPECT_EQ(S(GetModuleFilePath(nullptr)).back(), '/');
}

TEST(Identity, VersionTexts)
{
    VS_FIXEDFILEINFO info{};
    // The upper word is the major and the lower word the minor number, giving 3.80. In the second
    // value the upper word is the build, and the lower word picks the edition: 0 reads as Bronze,
    // 1 as Silver and 5 as Gold.
    info.dwFileVersionMS = (3u << 16) | 80;
    info.dwFileVersionLS = 1234u << 16;
    EXPECT_EQ(S(LwFormatAppVersion(info)), "Bronze Version 3.80 build 1234");
    info.dwFileVersionLS = (1234u << 16) | 1;
    EXPECT_EQ(S(LwFormatAppVersion(info)), "Silver Version 3.80 build 1234");
    info.dwFileVersionLS = (1234u << 16) | 5;
    // With the prerelease flag, the lower word 5 also shows up as T4 and "version" is written in
    // lower case.
    info.dwFileFlags = VS_FF_PRERELEASE;
    EXPECT_EQ(S(LwFormatAppVersion(info)), "Gold version 3.80 T4 build 1234");
    info.dwFileFlags = 0;
    EXPECT_EQ(S(LwFormatAppVersion(info)), "Gold Version 3.80 build 1234");
    // A program without a version record reads as zeros.
    EXPECT_EQ(S(LwGetAppVersion()), "Bronze Version 0.00 build 0");
}

TEST(Identity, CompareVersions)
{
    VS_FIXEDFILEINFO info{};
    // 0x00030050 is major 3 and minor 80, as 0x50 is 80.
    info.dwProductVersionMS = 0x00030050;
    info.dwProductVersionLS = 7;
    EXPECT_EQ(CompareFileInfoVersion(&info, 0x00030050, 7), 0);
    EXPECT_EQ(CompareFileInfoVersion(&info, 0x00030050, 8), -1);
    // The upper half decides first: 3.80 is newer than 2.0 although 7 is less than 99.
    EXPECT_EQ(CompareFileInfoVersion(&info, 0x00020000, 99), 1);
    // The halves compare as unsigned numbers. Read as signed, 0x80000000 would be negative and the
    // answer would turn to 1.
    EXPECT_EQ(CompareFileInfoVersion(&info, 0x80000000, 0), -1);
}

TEST(Registry, DefaultValuesAsTextAndNumbers)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\VkTest", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(VkRegSetString(key, "Name", "hello"), ERROR_SUCCESS);
    CString text;
    EXPECT_EQ(VkRegQueryString(key, "Name", text), ERROR_SUCCESS);
    EXPECT_EQ(S(text), "hello");
    EXPECT_EQ(VkRegSetLong(key, "Count", -42), ERROR_SUCCESS);
    LONG number = 0;
    EXPECT_EQ(VkRegQueryLong(key, "Count", number), ERROR_SUCCESS);
    EXPECT_EQ(number, -42);
    VkRegSetString(key, "Mixed", "12abc");
    // Leading digits are enough for a number; a text that starts with none gives E_FAIL below.
    EXPECT_EQ(VkRegQueryLong(key, "Mixed", number), ERROR_SUCCESS);
    EXPECT_EQ(number, 12);
    VkRegSetString(key, "Word", "abc");
    EXPECT_EQ(VkRegQueryLong(key, "Word", number), E_FAIL);
    VkRegSetString(key, "Empty", "");
    // Filled beforehand to show that reading an empty value succeeds and clears the old text. A
    // missing value is told apart by its error code.
    text = "x";
    EXPECT_EQ(VkRegQueryString(key, "Empty", text), ERROR_SUCCESS);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(VkRegQueryString(key, "Missing", text), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(VkRegQueryLong(key, "Missing", number), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    RegCloseKey(key);
}

TEST(Registry, UseCountAcrossRegistrations)
{
    // Static, so that the lambda can reach it without a capture.
    static int registered = 0;
    lw::AddComRegistrar([](bool doRegister) -> HRESULT {
        registered += doRegister ? 1 : -1;
        return S_OK;
    });
    // The registrar runs on both registrations, but on removal just when the last use goes. So
    // registered climbs to 2, stays there while the use count drops to 1, and falls to 1 with the
    // final call.
    ASSERT_EQ(DllRegisterServer(), S_OK);
    ASSERT_EQ(DllRegisterServer(), S_OK);
    EXPECT_EQ(lw::SharedLibraryUseCount(lw::kVkMfcUtilsUseKey), 2u);
    EXPECT_EQ(DllUnregisterServer(), S_OK);
    EXPECT_EQ(lw::SharedLibraryUseCount(lw::kVkMfcUtilsUseKey), 1u);
    EXPECT_EQ(registered, 2); // still registered
    EXPECT_EQ(DllUnregisterServer(), S_OK);
    EXPECT_EQ(registered, 1);
    HKEY key = nullptr;
    // With the last use gone, the emptied parent keys have been removed too, up to this one.
    EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnok", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_NE(
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnok\\Shared\\Bin\\VkMfcUtils.dll", 0, KEY_READ, &key),
        ERROR_SUCCESS);
}

TEST(Registry, UnregisteringKeepsKeysThatHoldSomething)
{
    // A neighbouring key under Bin stands for another library that is still registered.
    HKEY other = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnok\\Shared\\Bin\\devices.dll", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &other, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(other);
    ASSERT_EQ(lw::AddSharedLibraryUse(lw::kVkMfcUtilsUseKey), S_OK);
    // True reports that the last use was taken away, which holds here because the count started
    // from nothing.
    EXPECT_TRUE(lw::RemoveSharedLibraryUse(lw::kVkMfcUtilsUseKey));
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnok\\Shared\\Bin", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // Takes away the neighbour and its parents; otherwise the check for vanished keys in the test
    // above would fail if it ran later.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnok");
}

TEST(Privilege, FollowsTheProcessRights)
{
    EXPECT_EQ(HasPrivilege("SeSystemtimePrivilege") != FALSE,
              lw::HasProcessPrivilege("SeSystemtimePrivilege"));
    EXPECT_FALSE(HasPrivilege(nullptr));
    // The outcome depends on who runs the tests, so a definite TRUE is expected just for root.
    if (geteuid() == 0) {
        EXPECT_TRUE(HasPrivilege("SeShutdownPrivilege"));
    }
}

} // namespace
