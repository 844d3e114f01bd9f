/*
 * Exercises the private-profile (INI) calls against real files in temporary folders, checking both
 * what the calls return and the exact bytes left on disk. The Ini fixture hands out a fresh file
 * for each case, and two helpers wrap the read call over a buffer pre-filled with '#', so that
 * unwritten bytes show. Table-driven cases cover reading, cutting to the buffer and editing in
 * place. The later tests write from several threads and child processes, mend damaged files, and
 * make saves fail or die at each step, where the old content has to survive.
 */
#include "ChildProcess.h"
#include "KillAt.h"
#include "SafeSaveFaults.h"
#include "TempDir.h"
#include "win32/error.h"
#include "win32/profile.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{

using lw::test::Child;
using lw::test::ReadFile;
using lw::test::TempDir;
using lw::test::WriteFile;

// The framework builds a new fixture object for each test, so the folder and the counter are never
// shared and the file names start again at f0.ini.
class Ini : public ::testing::Test
{
  protected:
    // A new file name per use, so no cached version of an earlier content can answer.
    std::string Make(const std::string& text)
    {
        // The counter goes up on each call, so two calls with the same text still give two paths:
        // f0.ini, then f1.ini.
        std::string path = m_dir.file("f" + std::to_string(m_count++) + ".ini");
        WriteFile(path, text);
        return path;
    }

    TempDir m_dir;
    int m_count = 0;
};

// Returns the n characters the call reported, after checking that n is also where the first zero
// stands. That makes it fit for single values but not for lists, which hold zeros inside.
std::string Value(const char* section, const char* key, const char* def, const std::string& file,
                  DWORD size = 256)
{
    // The string's own terminator lies just behind the buffer, so strlen stops there even if the
    // call wrote no zero. It then gives the full size, which differs from the reported length and
    // fails the check.
    std::string buffer(size, '#');
    DWORD n = GetPrivateProfileStringA(section, key, def, buffer.data(), size, file.c_str());
    EXPECT_EQ(std::strlen(buffer.c_str()), n);
    return buffer.substr(0, n);
}

// The buffer of a list call, as far as it was written.
std::string List(const char* section, const std::string& file, DWORD size, DWORD* result = nullptr)
{
    // The '#' filling marks what the call left alone. For "x\0y\0flag\0\0" in 64 bytes the result
    // is 9, yet this helper returns 10 bytes, because the closing zero is written but not counted.
    std::string buffer(size, '#');
    // A null key asks for the key names of the section, and a null section as well asks for the
    // section names. The default text must never turn up in a list; a section that does not exist
    // gives an empty list instead.
    DWORD n = GetPrivateProfileStringA(section, nullptr, "ignored", buffer.data(), size, file.c_str());
    if (result)
        *result = n;
    // If nothing was written, find_last_not_of gives npos, and npos + 1 wraps to 0, so the result
    // is an empty string. A name that contains '#' is not cut, since the zeros of the list come
    // after it.
    return buffer.substr(0, buffer.find_last_not_of('#') + 1);
}

// One file text and one lookup in it. The default may be null, which reads as an empty string when
// the key is not found.
struct ReadCase {
    const char* text;
    const char* section;
    const char* key;
    const char* def;
    const char* expected;
};

TEST_F(Ini, ReadsValuesByTheWindowsRules)
{
    // Blanks are trimmed before quotes are looked at, so blanks inside quotes survive. A pair of
    // quotes comes off only when the first and last characters are the same quote mark and are two
    // different characters: """ becomes ", while a lone " stays as it is. The key ends at the
    // first '=', so k=a=b has the value a=b.
    const ReadCase cases[] = {
        {"[A]\nk=v\n", "A", "k", "d", "v"},
        {"[Sec]\nKey=v\n", "sEC", "kEY", "d", "v"},
        {"[A]\nk=1\n[a]\nk=2\nj=3\n", "A", "k", "d", "1"}, // first section wins
        {"[A]\nk=1\n[a]\nk=2\nj=3\n", "A", "j", "d", "d"}, // ... and only it is read
        {"[A]\nk=1\nK=2\n", "A", "k", "d", "1"},           // first key wins
        {"[A]\n  k  =   v  w \t\n", "A", "k", "d", "v  w"},
        {"[A]\nk=\"  quoted  \"\n", "A", "k", "d", "  quoted  "},
        {"[A]\nk='single'\n", "A", "k", "d", "single"},
        {"[A]\nk=\"mixed'\n", "A", "k", "d", "\"mixed'"},
        {"[A]\nk=\"\"\"\n", "A", "k", "d", "\""}, // one pair only
        {"[A]\nk=\"\n", "A", "k", "d", "\""},
        {"[A]\nk=a=b\n", "A", "k", "d", "a=b"},
        {"[A]\n;k=comment\nk=v\n", "A", "k", "d", "v"},
        {"[A]\n  ; k=comment\n", "A", "k", "d", "d"},
        {"[A]\r\nk=v\r\n", "A", "k", "d", "v"},
        {"[ A ]\nk=v", "A", "k", "d", "v"}, // no line end at the end
        {"k=outside\n[A]\n", "A", "k", "d", "d"},
        {"[A]\nk=v\n", "B", "k", "d", "d"},
        {"[A]\nk=v\n", "A", "x", "def  \t", "def"}, // trailing blanks of the default
        {"[A]\nk=v\n", "A", "x", nullptr, ""},
        {"[A]\nk=\n", "A", "k", "d", ""},
        {"\xEF\xBB\xBF[A]\nk=v\n", "A", "k", "d", "v"},
    };
    for (const ReadCase& c : cases)
        EXPECT_EQ(c.expected, Value(c.section, c.key, c.def, Make(c.text))) << c.text << " / " << c.key;
    // A file that does not exist reads like one without sections: the default comes back.
    EXPECT_EQ("d", Value("A", "k", "d", m_dir.file("missing.ini")));
}

TEST_F(Ini, CutsValuesToTheBuffer)
{
    // The size includes the terminator. With the six letters of "abcdef", size 7 holds them all,
    // size 4 leaves "abc" and size 1 leaves just the zero.
    const std::string file = Make("[A]\nk=abcdef\n");
    struct {
        DWORD size;
        const char* expected;
    } cases[] = {{7, "abcdef"}, {6, "abcde"}, {4, "abc"}, {2, "a"}, {1, ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, Value("A", "k", "d", file, c.size)) << c.size;
        // A default is cut by the same rule as a stored value, so both lookups share one expected
        // text.
        EXPECT_EQ(c.expected, Value("A", "missing", "abcdef", file, c.size)) << c.size;
    }
    // With size 0 there is no room even for a terminator, so this single character must keep its
    // '#'.
    char untouched = '#';
    EXPECT_EQ(0u, GetPrivateProfileStringA("A", "k", "d", &untouched, 0, file.c_str()));
    EXPECT_EQ('#', untouched);
}

TEST_F(Ini, ListsSectionsAndKeys)
{
    using namespace std::string_literals;
    // Holds what a list has to skip or keep: comments, a blank line, a key without '=', and a
    // second section whose name differs from the first in case alone.
    const std::string file = Make("; top\n[One]\nx=1\n;c=3\n\ny = 2\nflag\n[Two]\n[Three]\n[one]\nz=9\n");
    DWORD n = 0;
    // Both "One" and "one" are listed, although a lookup reads just the first of them.
    EXPECT_EQ("One\0Two\0Three\0one\0\0"s, List(nullptr, file, 64, &n));
    // 4 + 4 + 6 + 4 characters, each name with its zero; the zero that ends the list is not
    // counted.
    EXPECT_EQ(18u, n);
    EXPECT_EQ("x\0y\0flag\0\0"s, List("ONE", file, 64, &n));
    EXPECT_EQ(9u, n);
    EXPECT_EQ("\0\0"s, List("Missing", file, 64, &n));
    EXPECT_EQ(0u, n);

    char names[64];
    EXPECT_EQ(18u, GetPrivateProfileSectionNamesA(names, sizeof names, file.c_str()));
    // The buffer still holds the names from the call before, so the zero checked next proves that
    // an empty list was written and the old one not left standing.
    EXPECT_EQ(0u, GetPrivateProfileSectionNamesA(names, sizeof names, m_dir.file("missing.ini").c_str()));
    EXPECT_EQ('\0', names[0]);
}

// When a list does not fit, the result is the size less 2, which leaves room for the two closing
// zeros wherever the cut falls. Size 14 is one byte short, so 12 characters remain and "Three"
// becomes "Thre"; size 9 keeps 7, which cuts off the zero of "Two" but still ends in two zeros.
TEST_F(Ini, CutsListsToTheBufferAndEndsThemWithTwoZeros)
{
    using namespace std::string_literals;
    const std::string file = Make("[One]\n[Two]\n[Three]\n");
    // The whole list needs 4 + 4 + 6 bytes and the final zero.
    struct {
        DWORD size;
        DWORD result;
        std::string buffer;
    } cases[] = {
        {15, 14, "One\0Two\0Three\0\0"s},
        {14, 12, "One\0Two\0Thre\0\0"s},
        {10, 8, "One\0Two\0\0\0"s},
        {9, 7, "One\0Two\0\0"s},
        {2, 0, "\0\0"s},
    };
    for (const auto& c : cases) {
        DWORD n = 0;
        EXPECT_EQ(c.buffer, List(nullptr, file, c.size, &n)) << c.size;
        EXPECT_EQ(c.result, n) << c.size;
    }
}

TEST_F(Ini, ReadsWholeSections)
{
    using namespace std::string_literals;
    // Reading a whole section drops comments and blank lines and trims the ends of each line.
    // Blanks around '=', quotes and lines without '=' come back as they are, unlike in a
    // single-value read.
    const std::string file = Make("[A]\n  x = 1  \n; note\n\ny=\"2\"\nflag\n[B]\nq=1\n");
    char buffer[64];
    DWORD n = GetPrivateProfileSectionA("a", buffer, sizeof buffer, file.c_str());
    // n is 6 + 6 + 5 = 17 and leaves out the final zero; n + 1 takes it into the comparison.
    EXPECT_EQ("x = 1\0y=\"2\"\0flag\0\0"s, std::string(buffer, n + 1));
    // Eight bytes hold the first line with its zero, 6 characters, and two closing zeros, so the
    // same size-less-2 rule applies here.
    n = GetPrivateProfileSectionA("A", buffer, 8, file.c_str());
    EXPECT_EQ(6u, n);
    EXPECT_EQ("x = 1\0\0\0"s, std::string(buffer, 8));
    EXPECT_EQ(0u, GetPrivateProfileSectionA("Missing", buffer, sizeof buffer, file.c_str()));
}

TEST_F(Ini, ReadsNumbers)
{
    // Quotes and blanks come off first, then an optional sign and the leading digits are read, so
    // 12abc gives 12. Where no digit leads, as in abc, an empty value or a lone "-", the default
    // 99 is returned. Negative values come back as unsigned: -7 reads as 4294967289.
    const std::string file =
        Make("[N]\na=42\nb=-7\nc=+5\nd=12abc\ne=abc\nf=\ng= 9 \nh=\"15\"\ni=4294967295\nj=-\n");
    struct {
        const char* key;
        UINT expected;
    } cases[] = {{"a", 42}, {"b", UINT(-7)}, {"c", 5},           {"d", 12}, {"e", 99}, {"f", 99},
                 {"g", 9},  {"h", 15},       {"i", 4294967295u}, {"j", 99}, {"zz", 99}};
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, GetPrivateProfileIntA("N", c.key, 99, file.c_str())) << c.key;
    // A negative default passes through the same unsigned result.
    EXPECT_EQ(UINT(-3), GetPrivateProfileIntA("N", "missing", -3, file.c_str()));
}

// One write and the exact text of the file after it. A null value deletes the key, and a null key
// deletes the section.
struct WriteCase {
    const char* name;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

// Comments stand at the top, above a key and above a header, with a blank line between the
// sections, so an edit that attaches a comment to the wrong section shows in the result.
const char kSample[] = "; head\n[A]\n; about k\nk=1\nother = x\n\n; before B\n[B]\nz=9\n";

TEST_F(Ini, WritesKeepEveryOtherLine)
{
    // The blank line and comment in front of a header belong to that header. So a new key in A
    // goes in above them, and deleting A leaves "; before B" in place while "; about k" goes. A
    // real change rewrites the file with plain line feeds, so a CRLF file that keeps its CRLFs
    // proves that a write without effect did not touch it.
    const WriteCase cases[] = {
        {"new key goes after the last key", kSample, "a", "j", "2",
         "; head\n[A]\n; about k\nk=1\nother = x\nj=2\n\n; before B\n[B]\nz=9\n"},
        {"first match replaced in place, its name kept", kSample, "A", "K", "5",
         "; head\n[A]\n; about k\nk=5\nother = x\n\n; before B\n[B]\nz=9\n"},
        {"new section at the end", kSample, "C", "x", "1",
         "; head\n[A]\n; about k\nk=1\nother = x\n\n; before B\n[B]\nz=9\n\n[C]\nx=1\n"},
        {"key deleted", kSample, "A", "other", nullptr,
         "; head\n[A]\n; about k\nk=1\n\n; before B\n[B]\nz=9\n"},
        {"section deleted, the next one's comment kept", kSample, "a", nullptr, nullptr,
         "; head\n\n; before B\n[B]\nz=9\n"},
        {"last section deleted", kSample, "B", nullptr, nullptr,
         "; head\n[A]\n; about k\nk=1\nother = x\n\n; before B\n"},
        {"duplicates: the first key is replaced", "[A]\nk=1\nk=2\n", "A", "k", "3", "[A]\nk=3\nk=2\n"},
        {"duplicates: deletion leaves none behind", "[A]\nk=1\nk=2\nj=0\n", "A", "k", nullptr, "[A]\nj=0\n"},
        {"duplicate sections all deleted", "[A]\nk=1\n\n[B]\n\n[a]\nk=2\n", "A", nullptr, nullptr, "[B]\n"},
        {"empty section gets the key after its header", "[A]\n[B]\n", "A", "k", "v", "[A]\nk=v\n[B]\n"},
        {"crlf file written with lf", "[A]\r\nk=1\r\n; c\r\n", "A", "k", "2", "[A]\nk=2\n; c\n"},
        {"missing key deletion changes nothing", "[A]\r\nk=1\r\n", "A", "x", nullptr, "[A]\r\nk=1\r\n"},
        {"missing section deletion changes nothing", "[A]\r\nk=1\r\n", "X", nullptr, nullptr,
         "[A]\r\nk=1\r\n"},
        {"same value changes nothing", "[A]\r\nk=1\r\n", "A", "k", "1", "[A]\r\nk=1\r\n"},
        {"key trimmed", "[A]\n", "A", "  k ", "v", "[A]\nk=v\n"},
    };
    for (const WriteCase& c : cases) {
        const std::string file = Make(c.before);
        EXPECT_TRUE(WritePrivateProfileStringA(c.section, c.key, c.value, file.c_str())) << c.name;
        EXPECT_EQ(c.after, ReadFile(file)) << c.name;
    }
}

// Blanks around the names a caller passes are no part of them, on writing as on reading: a padded
// name finds the plain one and a rewrite changes the line in place instead of adding a section.
TEST_F(Ini, NamesAreTrimmedOnWriteAsOnRead)
{
    // Nothing exists at this path yet, so the first padded write also creates the file and shows
    // which form of the names gets stored.
    const std::string file = m_dir.file("padded.ini");
    ASSERT_TRUE(WritePrivateProfileStringA("  Sec\t", " k  ", "1", file.c_str()));
    EXPECT_EQ("[Sec]\nk=1\n", ReadFile(file));
    EXPECT_EQ("1", Value("  Sec\t", " k  ", "", file));
    EXPECT_EQ("1", Value("sec", "K", "", file));
    // If the padded name were not matched to the stored one, this would add a second [Sec]; the
    // text compared below has one section, with k changed on its own line.
    ASSERT_TRUE(WritePrivateProfileStringA(" Sec ", "k ", "2", file.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("Sec", "\tj", "3", file.c_str()));
    EXPECT_EQ("[Sec]\nk=2\nj=3\n", ReadFile(file));
    EXPECT_EQ("2", Value(" Sec ", " k", "", file));
    EXPECT_EQ(std::string("Sec\0\0", 5), List(nullptr, file, 64));
    EXPECT_EQ(std::string("k\0j\0\0", 5), List("  sec  ", file, 64));

    // The written zero ends the line a=1, and the literal's own terminator is the empty string
    // that ends the list. The keys k and j go, because the call replaces the whole content of the
    // section.
    ASSERT_TRUE(WritePrivateProfileSectionA(" Sec ", "a=1\0", file.c_str()));
    EXPECT_EQ("[Sec]\na=1\n", ReadFile(file));
    std::string block(64, '#');
    EXPECT_EQ(4u, GetPrivateProfileSectionA("\tSec", block.data(), 64, file.c_str()));
    EXPECT_EQ(std::string("a=1\0\0", 5), block.substr(0, 5));
    EXPECT_EQ(1u, GetPrivateProfileIntA(" sec", " a ", 0, file.c_str()));

    // Deleting the last key leaves the header standing; it takes the call with a null key to
    // remove the section itself.
    ASSERT_TRUE(WritePrivateProfileStringA(" Sec", " a ", nullptr, file.c_str()));
    EXPECT_EQ("[Sec]\n", ReadFile(file));
    ASSERT_TRUE(WritePrivateProfileStringA("Sec  ", nullptr, nullptr, file.c_str()));
    EXPECT_EQ("", ReadFile(file));
}

TEST_F(Ini, WriteCreatesTheFileAndRefusesLineBreaks)
{
    // The file does not exist yet but its folder does. The last check of this test shows the
    // limit: folders missing from an explicit path are not made, and the write fails.
    const std::string file = m_dir.file("new.ini");
    ASSERT_TRUE(WritePrivateProfileStringA("S", "k", "v", file.c_str()));
    EXPECT_EQ("[S]\nk=v\n", ReadFile(file));
    EXPECT_EQ("v", Value("s", "K", "", file));

    // Each entry would read back as something else if it were stored. A line break would start a
    // new line, "a=b" would split at its first '=', ";k" would become a comment and "[k" a header.
    // An empty key, or a key without a section, is refused too.
    struct {
        const char* section;
        const char* key;
        const char* value;
    } bad[] = {{"S", "k", "a\nb"},  {"S", "k", "a\r"}, {"S", "a=b", "v"},
               {"S\n[T", "k", "v"}, {"S]", "k", "v"},  {"S", "", "v"},
               {"S", ";k", "v"},    {"S", "[k", "v"},  {nullptr, "k", "v"}};
    for (const auto& c : bad) {
        // Cleared each round, so that the code left by the previous refusal cannot satisfy the
        // check.
        SetLastError(0);
        EXPECT_FALSE(WritePrivateProfileStringA(c.section, c.key, c.value, file.c_str())) << c.key;
        EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
    }
    // None of the refused writes left a trace in the file.
    EXPECT_EQ("[S]\nk=v\n", ReadFile(file));
    // With all three names null the call asks for a flush, as on Windows, and succeeds without an
    // edit.
    EXPECT_TRUE(WritePrivateProfileStringA(nullptr, nullptr, nullptr, file.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "v", m_dir.file("no/such/folder.ini").c_str()));
}

TEST_F(Ini, WritesWholeSectionsInPlace)
{
    // Replacing a section takes its inner comment with it but leaves the blank line and comment
    // that lead into the next header. The new lines are stored as passed, so " y = 8" keeps its
    // blanks.
    const std::string sample = "[A]\na=1\n; inside\nb=2\n\n; before B\n[B]\nz=1\n";
    struct {
        const char* name;
        const char* section;
        const char* lines; // zero-separated, ended by an empty string; null deletes
        std::string after;
    } cases[] = {
        {"replaced, place kept", "a", "x=9\0 y = 8\0", "[A]\nx=9\n y = 8\n\n; before B\n[B]\nz=1\n"},
        {"emptied", "A", "\0", "[A]\n\n; before B\n[B]\nz=1\n"},
        {"appended", "C", "c=3\0", sample + "\n[C]\nc=3\n"},
        {"deleted", "B", nullptr, "[A]\na=1\n; inside\nb=2\n\n; before B\n"},
    };
    for (const auto& c : cases) {
        const std::string file = Make(sample);
        EXPECT_TRUE(WritePrivateProfileSectionA(c.section, c.lines, file.c_str())) << c.name;
        EXPECT_EQ(c.after, ReadFile(file)) << c.name;
    }
    const std::string file = Make(sample);
    // One string of the list holds a line break, so the whole call is refused and not even x=1 is
    // written.
    EXPECT_FALSE(WritePrivateProfileSectionA("A", "x=1\nb=2\0", file.c_str()));
    EXPECT_EQ(sample, ReadFile(file));
}

TEST_F(Ini, PlainNamesLiveInTheConfigFolder)
{
    TempDir config;
    // Copied into a string, because setenv may invalidate the pointer getenv returned.
    const std::string saved = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    // A name without a slash goes to the config folder. "./rel.ini" has one, so it is taken as a
    // path and returned unchanged.
    EXPECT_EQ(config.path() + "/Varnok/plain.ini", lw::ProfilePath("plain.ini"));
    // The temporary config folder starts without the subfolder, so this write has to make it
    // first.
    ASSERT_TRUE(WritePrivateProfileStringA("S", "k", "v", "plain.ini"));
    EXPECT_EQ("[S]\nk=v\n", ReadFile(config.path() + "/Varnok/plain.ini"));
    EXPECT_EQ("v", Value("S", "k", "", "plain.ini"));
    EXPECT_EQ("./rel.ini", lw::ProfilePath("./rel.ini"));
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
}

TEST_F(Ini, SeesChangesMadeOutsideThisProcess)
{
    const std::string file = Make("[A]\nk=1\n");
    // This first read gives a cached copy the chance to form; the reads after it must not answer
    // from that copy.
    EXPECT_EQ("1", Value("A", "k", "", file));
    WriteFile(file, "[A]\nk=2\n"); // in place, same size, within the same second
    EXPECT_EQ("2", Value("A", "k", "", file));

    // The write happens in another process, so nothing in this process's memory is told of it.
    Child child([&] { return WritePrivateProfileStringA("A", "k", "child", file.c_str()) ? 0 : 1; });
    ASSERT_EQ(0, child.Wait());
    EXPECT_EQ("child", Value("A", "k", "", file));
}

TEST_F(Ini, ThreadsWritingOneFileLoseNothing)
{
    // A save replaces the whole file, so two threads that both read it and then both saved would
    // lose one key. All 4 x 20 = 80 keys must be there at the end, which takes a lock around
    // reading and saving together.
    const std::string file = Make("");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&file, t] {
            for (int i = 0; i < 20; ++i) {
                const std::string key = std::to_string(t) + "-" + std::to_string(i);
                EXPECT_TRUE(WritePrivateProfileStringA("S", key.c_str(), key.c_str(), file.c_str()));
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 20; ++i) {
            const std::string key = std::to_string(t) + "-" + std::to_string(i);
            EXPECT_EQ(key, Value("S", key.c_str(), "", file));
        }
}

TEST_F(Ini, ConcurrentWritersLoseNothing)
{
    const std::string file = Make("[S]\n");
    // Builds the body of one child process. The prefix keeps the two sets of keys apart, and a
    // failed write ends the child with 1, which the parent sees from Wait.
    auto writer = [&](const char* prefix) {
        return [&file, prefix] {
            for (int i = 0; i < 30; ++i) {
                const std::string key = prefix + std::to_string(i);
                if (!WritePrivateProfileStringA("S", key.c_str(), "v", file.c_str()))
                    return 1;
            }
            return 0;
        };
    };
    {
        // Both children are started before either is waited for, so that their writes overlap.
        Child a(writer("a"));
        Child b(writer("b"));
        ASSERT_EQ(0, a.Wait());
        ASSERT_EQ(0, b.Wait());
    }
    // Large enough for all lines: 20 of 5 bytes with their zero (a0=v) and 40 of 6 (a10=v), 340
    // bytes in all.
    char buffer[1024];
    DWORD n = GetPrivateProfileSectionA("S", buffer, sizeof buffer, file.c_str());
    int lines = 0;
    // Each line in the first n characters ends in one zero. The extra zero that closes the list
    // lies past n, so the count is the number of lines, 2 x 30.
    for (DWORD i = 0; i < n; ++i)
        lines += buffer[i] == '\0';
    EXPECT_EQ(60, lines);
}

} // namespace

namespace
{

// A damaged text and what the check must find in it: how many lines are dropped, whether the end
// is cut, and whether there is no content. The text is a std::string so that it can hold NULs.
struct DamageCase {
    std::string text;
    size_t dropped;
    bool cut;
    bool empty;
    std::string after; // the file once mended; empty: left as it was
};

// Damaged files (a torn write, random bytes, NULs, nothing) are told and mended once; the damaged
// version stays beside them; a sound file is left alone.
TEST_F(Ini, DamageIsToldOnceAndTheDamagedVersionKept)
{
    // A broken header such as "[B" is dropped, so the lines after it fall to the section before. A
    // file whose last line has no line end counts as cut, even if that line still reads; mending
    // adds the line end. The four NULs make one dropped line that is also cut.
    const DamageCase cases[] = {
        {"[A]\nk=1\n; note\n\n[B]\nx = 2\n", 0, false, false, ""},
        {"[A]\nk=1\n[B]\nRate=12", 0, true, false, "[A]\nk=1\n[B]\nRate=12\n"},
        {"[A]\nk=1\n\x01\x9c\xff=\x12\n[B\nnonsense\nx=2\n", 2, false, false, "[A]\nk=1\nnonsense\nx=2\n"},
        // The lines of a section written whole (a device's document layout) need no "=".
        {"[A]\nk=1\n[Sim-DocInfo-0]\ndocument\tlast_used_format\t0\nview\tview\tcolor\n", 0, false, false,
         ""},
        {std::string("[A]\nk=1\n\0\0\0\0", 12), 1, true, false, "[A]\nk=1\n"},
        {"stray=1\n[A]\nk=1\n", 1, false, false, "[A]\nk=1\n"},
        {"", 0, false, true, ""},
        {"\n \n", 0, false, true, ""},
    };
    for (const DamageCase& c : cases) {
        const std::string path = Make(c.text);
        // Reading works on the damaged file too, before any mending: the intact key is found, and
        // an empty file gives the default.
        EXPECT_EQ(Value("A", "k", "-", path), c.empty ? "-" : "1") << path;
        // Taken before the mending call, so that it describes the file as it was written here.
        const lw::ProfileDamage found = lw::CheckProfileFile(path.c_str());
        EXPECT_EQ(found.dropped.size(), c.dropped) << path;
        EXPECT_EQ(found.cut, c.cut) << path;
        EXPECT_EQ(found.empty, c.empty) << path;
        const lw::ProfileDamage mended = lw::MendProfileFile(path.c_str());
        const std::string text = lw::ProfileDamageText(path.c_str(), mended);
        // For a sound file the message text is empty, so nothing would be shown to the user.
        if (!found.Damaged()) {
            EXPECT_EQ(text, "") << path;
            continue;
        }
        EXPECT_NE(text.find(path), std::string::npos) << text;
        // Here the damaged files with no expected text are the empty ones. They are reported, but
        // stay as they are and get no .bad copy, as there is nothing to keep.
        if (c.after.empty()) {
            EXPECT_EQ(ReadFile(path), c.text) << path;
            EXPECT_FALSE(std::filesystem::exists(path + ".bad")) << path;
            continue;
        }
        EXPECT_EQ(mended.keptAs, path + ".bad");
        EXPECT_EQ(ReadFile(path + ".bad"), c.text) << path;
        EXPECT_EQ(ReadFile(path), c.after) << path;
        EXPECT_NE(text.find("kept as " + path + ".bad"), std::string::npos) << text;
        // The searched text stops before a plural "s", so it matches "1 unreadable line" as well
        // as "2 unreadable lines".
        if (c.dropped)
            EXPECT_NE(text.find(std::to_string(c.dropped) + " unreadable line"), std::string::npos) << text;
        if (c.cut)
            EXPECT_NE(text.find("cut short"), std::string::npos) << text;
        // Told once: the mended file is sound, the kept copy is never replaced.
        EXPECT_FALSE(lw::CheckProfileFile(path.c_str()).Damaged()) << path;
        EXPECT_EQ(Value("A", "k", "-", path), "1") << path;
    }
}

TEST(IniSave, EachFailingStepLeavesTheOldFileAndNothingElse)
{
    TempDir dir;
    const std::string file = dir.file("s.ini");
    // Names and contents of the whole folder, not of one file, so a temporary file left behind by
    // a failed save breaks the comparison as well.
    const std::map<std::string, std::string> before{{"s.ini", "[A]\nk=old\n"}};
    // The three lambdas put the folder back, save, and check. The reset matters because each step
    // must start from the old file alone.
    lw::test::SafeSaveFaults::ForEachStep([&] { lw::test::SetFolderContents(dir.path(), before); },
                                          [&] { WritePrivateProfileStringA("A", "k", "new", file.c_str()); },
                                          [&](const std::string& step) {
                                              EXPECT_EQ(lw::test::FolderContents(dir.path()), before) << step;
                                              // Asked through the read call too: a failed save
                                              // must not leave the new value in memory while the
                                              // file holds the old one.
                                              EXPECT_EQ(Value("A", "k", "", file), "old") << step;
                                          });
}

} // namespace

namespace
{

// Many writes of one set (a layout, a key list) made as one: a kill or a failure midway leaves the
// file as it was, never part of the set.
TEST(IniBatch, WritesTheWholeSetInOneWriteOrNothing)
{
    TempDir dir;
    const std::string file = dir.file("set.ini");
    const std::string old = "[Keep]\nA=1\n[Set]\nold=1\n";
    // Deletes the section and then fills it with 200 keys. Saved one by one, these calls would
    // leave a half-filled section if the process died between them; inside the batch they reach
    // the file at Commit.
    auto writeSet = [&] {
        lw::CIniWriteBatch batch(file.c_str());
        WritePrivateProfileStringA("Set", nullptr, nullptr, file.c_str());
        for (int i = 0; i < 200; ++i)
            WritePrivateProfileStringA("Set", ("k" + std::to_string(i)).c_str(), "some value", file.c_str());
        // This thread reads what it wrote.
        EXPECT_EQ(Value("Set", "k7", "", file), "some value");
        EXPECT_EQ(Value("Set", "old", "gone", file), "gone");
        EXPECT_TRUE(batch.Commit());
    };
    // The old file has 23 bytes and the new one a little over 3100, so the limits run from just
    // below the old size to shortly before the end of the write. Each must be reached, or the run
    // would not be killed and the check would fail.
    for (uint64_t bytes : {20, 25, 200, 1000, 3000}) {
        WriteFile(file, old);
        EXPECT_TRUE(lw::test::RunKilledAt(lw::test::KillPoint::WhenAFileGrowsPast(bytes), writeSet));
        EXPECT_EQ(ReadFile(file), old) << "killed past " << bytes << " bytes";
    }
    // Kills the save at step 0, 1, 2 and so on, until a run gets through. The bound of 10 keeps
    // the loop finite, and the final count shows that the set costs a single save: one save per
    // key would offer far more steps.
    int steps = 0;
    for (; steps < 10 && lw::test::RunKilledAt(lw::test::KillPoint::AtSafeSaveStep(steps), writeSet); ++steps)
        EXPECT_EQ(ReadFile(file), old) << "killed at step " << steps;
    EXPECT_EQ(steps, 5) << "one safe save: create, write, sync, close, rename";

    // The loop's last run was not killed, so the old text is put back before the set is written in
    // full.
    WriteFile(file, old);
    writeSet();
    EXPECT_EQ(Value("Keep", "A", "", file), "1");
    EXPECT_EQ(Value("Set", "old", "gone", file), "gone");
    EXPECT_EQ(Value("Set", "k199", "", file), "some value");
}

TEST(IniBatch, AFailedCommitLeavesTheFileAndDroppedWritesStayOut)
{
    TempDir dir;
    const std::string file = dir.file("set.ini");
    const std::string old = "[Set]\nold=1\n";
    WriteFile(file, old);
    // Starts as TRUE, so the check for failure cannot pass unless Commit has really returned
    // FALSE.
    BOOL committed = TRUE;
    lw::test::SafeSaveFaults::ForEachStep([&] { WriteFile(file, old); },
                                          [&] {
                                              // The batch ends with this lambda, before the check
                                              // runs, so the check reads the file and not writes
                                              // still pending.
                                              lw::CIniWriteBatch batch(file.c_str());
                                              WritePrivateProfileStringA("Set", "old", nullptr, file.c_str());
                                              WritePrivateProfileStringA("Set", "new", "2", file.c_str());
                                              committed = batch.Commit();
                                          },
                                          [&](const std::string& step) {
                                              EXPECT_FALSE(committed) << step;
                                              EXPECT_EQ(ReadFile(file), old) << step;
                                              EXPECT_EQ(Value("Set", "new", "none", file), "none") << step;
                                          });
    {
        // Never committed: when this object goes out of scope its writes are thrown away, along
        // with those of the batch opened inside it.
        lw::CIniWriteBatch dropped(file.c_str());
        WritePrivateProfileStringA("Set", "new", "2", file.c_str());
        lw::CIniWriteBatch joined(file.c_str());
        WritePrivateProfileStringA("Set", "more", "3", file.c_str());
        // Committing a batch nested in another on the same file succeeds but writes nothing, so
        // "more" shares the fate of the outer batch.
        EXPECT_TRUE(joined.Commit());
        EXPECT_EQ(ReadFile(file), old) << "the outer batch writes";
    }
    // Both batches are gone by now, so this shows that ending one without Commit does not save.
    EXPECT_EQ(ReadFile(file), old);
    EXPECT_EQ(Value("Set", "new", "none", file), "none");
    // After the batch, writes go to the file again.
    EXPECT_TRUE(WritePrivateProfileStringA("Set", "new", "2", file.c_str()));
    EXPECT_EQ(Value("Set", "new", "none", file), "2");
}

} // namespace
