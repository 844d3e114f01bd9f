/*
 * Runs the Win32 path calls against real folders and compares their answers with what
 * std::filesystem and getenv-style calls report. The current folder and the environment belong to
 * the whole process, so InFolder and Env record the old state first and put it back in their
 * destructors. Tests that use them declare the TempDir first: destruction runs backwards, so the
 * old state is back before the TempDir object goes. The buffer tests share one rule: text that
 * fits returns its length without the terminator, text that does not fit returns the size with it.
 */
#include "TempDir.h"

#include "win32/error.h"
#include "win32/file.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <regex>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

using lw::test::TempDir;

// Works inside a folder for one test and restores the current folder afterwards.
class InFolder
{
  public:
    explicit InFolder(const std::string& folder) : m_old(std::filesystem::current_path().string())
    {
        // Throws when the folder cannot be entered; the constructor then fails, the destructor
        // does not run, and the old folder is still current.
        std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(m_old); }

  private:
    std::string m_old;
};

// Wraps GetFullPathNameA for table tests. A null file part is turned into the text "(null)", so a
// table can expect "no file part" with an ordinary string comparison.
std::string Full(const char* name, std::string* filePart = nullptr)
{
    char buffer[1024];
    LPSTR part = nullptr;
    const DWORD n = GetFullPathNameA(name, sizeof buffer, buffer, &part);
    EXPECT_LT(n, sizeof buffer);
    if (filePart)
        *filePart = part ? part : "(null)";
    // Built from the returned length and not up to the terminator, so a wrong return value shows
    // as a wrong string.
    return std::string(buffer, n);
}

TEST(GetFullPathNameA, ResolvesTheCurrentFolderDotAndDotDot)
{
    TempDir dir;
    InFolder in(dir.path());
    // Asked from the system after entering the folder, because dir.path() may go through a
    // symbolic link that the current path shows resolved.
    const std::string cwd = std::filesystem::current_path().string();
    // Cuts the last component: "/tmp/abc" gives "/tmp". This needs a folder at least two levels
    // below the root, otherwise the result would be empty.
    const std::string parent = cwd.substr(0, cwd.rfind('/'));
    // A null filePart means "do not check": for "." and ".." the last component depends on where
    // the test runs. In "./a/../b" the dot is dropped and ".." takes "a" away again, leaving cwd +
    // "/b", although no "a" was created. A trailing slash is kept and means there is no file part,
    // and ".." at the root stays at the root.
    const struct {
        const char* name;
        std::string full;
        const char* filePart;
    } cases[] = {
        {"x.txt", cwd + "/x.txt", "x.txt"},
        {"./a/../b", cwd + "/b", "b"},
        {"a//b/", cwd + "/a/b/", "(null)"},
        {".", cwd, nullptr},
        {"..", parent, nullptr},
        {"/a/b/../../c", "/c", "c"},
        {"/../..", "/", "(null)"},
        {"/", "/", "(null)"},
        {"/usr/./lib/", "/usr/lib/", "(null)"},
    };
    for (const auto& c : cases) {
        std::string part;
        EXPECT_EQ(Full(c.name, &part), c.full) << c.name;
        if (c.filePart) {
            EXPECT_EQ(part, c.filePart) << c.name;
        }
    }
}

// "/abc/def" has 8 characters and so needs 9 bytes; sizes 8 and 9 are the two sides of that limit.
TEST(GetFullPathNameA, SizeRules)
{
    const char* name = "/abc/def";
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(GetFullPathNameA(name, 8, buffer, nullptr), 9u) << "too small: the size with the terminator";
    EXPECT_EQ(buffer[0], '#') << "nothing written";
    EXPECT_EQ(GetFullPathNameA(name, 0, nullptr, nullptr), 9u);
    EXPECT_EQ(GetFullPathNameA(name, 9, buffer, nullptr), 8u) << "an exact fit";
    EXPECT_STREQ(buffer, name);
    // The text takes bytes 0 to 7 and the terminator byte 8, so byte 9 is the first one that must
    // keep its filler.
    EXPECT_EQ(buffer[9], '#');
    EXPECT_EQ(GetFullPathNameA("", sizeof buffer, buffer, nullptr), 0u);
    EXPECT_EQ(lw::FullPath("/x/y/../z"), "/x/z");
}

TEST(CurrentDirectory, GetAndSet)
{
    TempDir dir;
    // The test changes folder through the API itself; this object is here for its destructor,
    // which returns to the starting folder.
    InFolder in("/");
    ASSERT_TRUE(SetCurrentDirectoryA(dir.path().c_str()));
    const std::string cwd = std::filesystem::current_path().string();
    char buffer[1024];
    EXPECT_EQ(GetCurrentDirectoryA(sizeof buffer, buffer), cwd.size());
    EXPECT_EQ(buffer, cwd);
    // One byte short, as the terminator has no room. A caller tells failure from success by a
    // result larger than the size it passed.
    EXPECT_EQ(GetCurrentDirectoryA(static_cast<DWORD>(cwd.size()), buffer), cwd.size() + 1);
    EXPECT_EQ(GetCurrentDirectoryA(0, nullptr), cwd.size() + 1);

    // A missing name and a plain file fail with different codes, and neither attempt may move the
    // current folder.
    EXPECT_FALSE(SetCurrentDirectoryA(dir.file("missing").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    lw::test::WriteFile(dir.file("f"), "");
    EXPECT_FALSE(SetCurrentDirectoryA(dir.file("f").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
    EXPECT_EQ(std::filesystem::current_path().string(), cwd);
}

TEST(GetTempPathA, TmpdirOrTmpWithATrailingSlash)
{
    const std::string saved = getenv("TMPDIR") ? getenv("TMPDIR") : "";
    char buffer[1024];
    setenv("TMPDIR", "/some/where", 1);
    // "/some/where" has 11 characters and the added slash makes 12. A buffer of 12 then lacks the
    // terminator, so the next call asks for 13.
    EXPECT_EQ(GetTempPathA(sizeof buffer, buffer), 12u);
    EXPECT_STREQ(buffer, "/some/where/");
    EXPECT_EQ(GetTempPathA(12, buffer), 13u);
    setenv("TMPDIR", "/other/", 1);
    GetTempPathA(sizeof buffer, buffer);
    EXPECT_STREQ(buffer, "/other/");
    unsetenv("TMPDIR");
    GetTempPathA(sizeof buffer, buffer);
    EXPECT_STREQ(buffer, "/tmp/");
    setenv("TMPDIR", saved.c_str(), 1);
}

// Number 0 makes the call choose a number and create the file; another number is only formatted
// into the name, and nothing is created.
TEST(GetTempFileNameA, CreatesUniqueFilesOrFormsAName)
{
    TempDir dir;
    char first[MAX_PATH], second[MAX_PATH];
    const UINT a = GetTempFileNameA(dir.path().c_str(), "qzabc", 0, first);
    const UINT b = GetTempFileNameA((dir.path() + "/").c_str(), "qz", 0, second);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    // The folder is escaped so that a dot in it matches only a dot: "/a.b" becomes "/a\.b". The
    // optional letter takes the "a" of the prefix "qza", while "qz" has none. The single slash in
    // the pattern also proves that a folder given with a trailing slash does not get a second one.
    const std::regex form(std::regex_replace(dir.path(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                          "/qz[a-z]?[0-9A-F]{1,4}\\.tmp");
    EXPECT_TRUE(std::regex_match(first, form)) << first;
    EXPECT_TRUE(std::regex_match(second, form)) << second;
    EXPECT_EQ(std::string(first).find("/qza"), dir.path().size()) << "prefix cut to three characters";
    EXPECT_STRNE(first, second);
    EXPECT_TRUE(std::filesystem::exists(first));
    EXPECT_TRUE(std::filesystem::exists(second));

    char formed[MAX_PATH];
    EXPECT_EQ(GetTempFileNameA(dir.path().c_str(), "abcdef", 0x1A2B, formed), 0x1A2Bu);
    EXPECT_EQ(std::string(formed), dir.path() + "/abc1A2B.tmp");
    EXPECT_FALSE(std::filesystem::exists(formed)) << "a given number only forms the name";

    EXPECT_EQ(GetTempFileNameA(dir.file("missing").c_str(), "x", 0, formed), 0u);
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
    // The folder alone fills MAX_PATH, so no name fits behind it; the call must fail even with a
    // given number.
    const std::string longFolder(MAX_PATH, 'd');
    EXPECT_EQ(GetTempFileNameA(longFolder.c_str(), "x", 1, formed), 0u);
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
}

TEST(LongAndShortPathNames, AreIdentityCopiesOfExistingPaths)
{
    TempDir dir;
    // A space and more than eight characters: on Windows such a name can have a different short
    // form, here both calls must give it back unchanged.
    const std::string path = dir.file("long name.txt");
    lw::test::WriteFile(path, "");
    char buffer[1024];
    EXPECT_EQ(GetLongPathNameA(path.c_str(), buffer, sizeof buffer), path.size());
    EXPECT_EQ(buffer, path);
    EXPECT_EQ(GetShortPathNameA(path.c_str(), buffer, sizeof buffer), path.size());
    EXPECT_EQ(buffer, path);
    EXPECT_EQ(GetShortPathNameA(path.c_str(), buffer, 4), path.size() + 1);
    EXPECT_EQ(GetLongPathNameA(dir.file("none").c_str(), buffer, sizeof buffer), 0u);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

} // namespace

namespace
{

// The environment variables of one test, as they were afterwards.
class Env
{
  public:
    // Records the old value before overwriting it; nullopt keeps "was not set" apart from "was set
    // to an empty text".
    void Set(const char* name, const std::string& value)
    {
        const char* old = getenv(name);
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name, value.c_str(), 1);
    }
    ~Env()
    {
        // Newest first: when a name was set twice, its second record holds the first test value,
        // and only the older record, applied last, brings back the original.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST(UserFolder, TheDesktopsEntryElseTheFallbackInTheHomeFolder)
{
    TempDir dir;
    Env env;
    env.Set("HOME", dir.path());
    // The folder does not exist yet, so the first lookup finds no configuration and has to use the
    // fallback name.
    env.Set("XDG_CONFIG_HOME", dir.file("config"));
    EXPECT_EQ(lw::UserFolder("PICTURES", "Pictures"), dir.path() + "/Pictures") << "no user-dirs file";
    std::filesystem::create_directories(dir.file("config"));
    // The entries cover an indented line, a trailing slash that must be dropped, an absolute path
    // outside the home folder, and "$HOME/", which counts as no entry. DOCUMENTS has no line at
    // all and also gets the fallback.
    lw::test::WriteFile(dir.file("config/user-dirs.dirs"), "# written by xdg-user-dirs-update\n"
                                                           "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                           "  XDG_PICTURES_DIR=\"$HOME/Bilder/\"\n"
                                                           "XDG_MUSIC_DIR=\"$HOME/\"\n"
                                                           "XDG_VIDEOS_DIR=\"/data/films\"\n");
    EXPECT_EQ(lw::UserFolder("PICTURES", "Pictures"), dir.path() + "/Bilder");
    EXPECT_EQ(lw::UserFolder("VIDEOS", "Videos"), "/data/films");
    EXPECT_EQ(lw::UserFolder("MUSIC", "Music"), dir.path() + "/Music") << "the home folder itself names none";
    EXPECT_EQ(lw::UserFolder("DOCUMENTS", "Documents"), dir.path() + "/Documents");
}

} // namespace
