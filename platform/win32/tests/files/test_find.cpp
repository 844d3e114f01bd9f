/*
 * Tests the Win32 directory search calls against a temporary folder with known contents, and the
 * wildcard matcher directly on plain strings. The fixture fills the folder before each test, and
 * its helper runs one whole search, from the first match through the end-of-list error to the
 * close, and hands back the names. Other tests call the search functions themselves to look at the
 * attributes, sizes and times in the result, or to pass in a handle of the wrong kind.
 */
#include "TempDir.h"

#include "win32/error.h"
#include "win32/file.h"
#include "win32/handle.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using lw::test::TempDir;

// A folder with a known set of names.
class FindFiles : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Each file holds the four bytes "data", which the size check relies on. The names differ
        // in case, length, extension and leading dot so that the patterns can tell them apart.
        for (const char* name :
             {"Alpha.TXT", "beta.txt", "gamma.dat", "a1.txt", "a22.txt", "noext", ".hidden"})
            lw::test::WriteFile(dir.file(name), "data");
        ASSERT_TRUE(CreateDirectoryA(dir.file("sub").c_str(), nullptr));
    }

    // Every name a search yields, in order; empty when the first call fails (error in `error`).
    std::vector<std::string> Names(const std::string& pattern, DWORD* error = nullptr)
    {
        std::vector<std::string> names;
        WIN32_FIND_DATAA data;
        HANDLE h = FindFirstFileA(pattern.c_str(), &data);
        // `error` is written only on this path, so after a successful search the caller's variable
        // keeps its former value.
        if (h == INVALID_HANDLE_VALUE) {
            if (error)
                *error = GetLastError();
            return names;
        }
        // FindFirstFileA has already filled `data` with the first match, so it must be stored
        // before FindNextFileA overwrites it.
        do
            names.push_back(data.cFileName);
        while (FindNextFileA(h, &data));
        // FindNextFileA returns false both at the end and on a failure; only the error code tells
        // them apart, and it must be read before FindClose can change it.
        EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
        EXPECT_TRUE(FindClose(h));
        return names;
    }

    TempDir dir;
};

using NameList = std::vector<std::string>;

TEST_F(FindFiles, WildcardsMatchIgnoringCase)
{
    // The comparison covers order too: names sort without regard to case, so "Alpha.TXT" stands
    // between "a22.txt" and "beta.txt".
    const NameList all = {".",         "..",       ".hidden",   "a1.txt", "a22.txt",
                          "Alpha.TXT", "beta.txt", "gamma.dat", "noext",  "sub"};
    const struct {
        const char* pattern;
        NameList expected;
    } cases[] = {
        {"*", all},
        {"*.*", all},
        {"*.txt", {"a1.txt", "a22.txt", "Alpha.TXT", "beta.txt"}},
        {"*.TXT", {"a1.txt", "a22.txt", "Alpha.TXT", "beta.txt"}},
        {"a?.txt", {"a1.txt"}},
        {"a??.txt", {"a22.txt"}},
        {"?????.*", {"Alpha.TXT", "gamma.dat", "noext"}},
        {"noext.*", {"noext"}},
        {"BETA.TXT", {"beta.txt"}},
        {"*a*", {"a1.txt", "a22.txt", "Alpha.TXT", "beta.txt", "gamma.dat"}},
        {"s*", {"sub"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Names(dir.file(c.pattern)), c.expected) << c.pattern;
}

TEST_F(FindFiles, NothingMatchingAndMissingFolders)
{
    DWORD error = 0;
    EXPECT_TRUE(Names(dir.file("*.xyz"), &error).empty());
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
    // A missing folder, or a file used as one, gives the path error; an existing folder without a
    // match gives the file error. A trailing slash leaves no name to look for and counts as the
    // latter.
    EXPECT_TRUE(Names(dir.file("missing/*"), &error).empty());
    EXPECT_EQ(error, ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(Names(dir.file("a1.txt/*"), &error).empty());
    EXPECT_EQ(error, ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(Names(dir.path() + "/", &error).empty());
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
}

TEST_F(FindFiles, ReportsAttributesAndSizes)
{
    WIN32_FIND_DATAA data;
    // Without a wildcard the search yields the folder itself, not its contents, and then ends.
    HANDLE h = FindFirstFileA(dir.file("sub").c_str(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, "sub");
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(FindNextFileA(h, &data));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    FindClose(h);

    h = FindFirstFileA(dir.file(".h*").c_str(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(data.nFileSizeLow, 4u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    EXPECT_STREQ(data.cAlternateFileName, "");
    // The time found by the search must equal the one read directly by path.
    WIN32_FILE_ATTRIBUTE_DATA direct{};
    ASSERT_TRUE(GetFileAttributesExA(dir.file(".hidden").c_str(), GetFileExInfoStandard, &direct));
    EXPECT_EQ(CompareFileTime(&data.ftLastWriteTime, &direct.ftLastWriteTime), 0);
    FindClose(h);
}

TEST_F(FindFiles, CloseRefusesOtherHandles)
{
    HANDLE file = CreateFileA(dir.file("noext").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The handle is valid but belongs to a file, so both search calls must refuse it and leave it
    // open for the CloseHandle below.
    EXPECT_FALSE(FindClose(file));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    WIN32_FIND_DATAA data;
    EXPECT_FALSE(FindNextFileA(file, &data));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_TRUE(CloseHandle(file)) << "the file handle is still open";
}

TEST(MatchesWildcard, EdgeCases)
{
    const struct {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*", "", true},
        {"?", "", false},
        {"?", "x", true},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "aXbY", false},
        {"*.txt", ".txt", true},
        {"*.txt", "a.txt.bak", false},
        {"*.*", "abc", true},
        {"x.*", "x", true},
        {"x.*", "x.y", true},
        {"x.*", "xy", false},
        {"??", "\xc3\xa9t", true},
        {"\xc3\x89T\xc3\xa9", "\xc3\x89t\xc3\xa9", true},
        {"*z", "zzz", true},
        {"**", "a", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lw::MatchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " ~ " << c.name;
}

} // namespace
