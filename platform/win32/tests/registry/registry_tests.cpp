/*
 * Exercises the registry calls over a store kept as text files, one per root, in the folder that
 * QZ_REGISTRY_DIR names. The fixture points the variable at an empty temporary folder. A reload
 * forgets what is held in memory, so calling it within a test stands for a new process and makes
 * the next call read the file again. Values travel through the helpers as raw bytes with an exact
 * length, so terminators and inner zeros are compared too. The tests go from round trips and
 * hand-written files over concurrent writers, handle rights and deletion to damaged stores, which
 * must be reported once and kept as a copy.
 */
#include "ChildProcess.h"
#include "DebugCapture.h"
#include "TempDir.h"
#include "win32/error.h"
#include "win32/registry.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace
{

using lw::test::Child;
using lw::test::ReadFile;
using lw::test::TempDir;
using lw::test::WriteFile;

const char* const kKey = "Software\\Varnok\\Test";

// Each test gets an empty store of its own.
class Registry : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The variable is set before the reload, so whatever is loaded from here on comes from
        // this test's folder and not from the one before.
        setenv("QZ_REGISTRY_DIR", m_dir.path().c_str(), 1);
        lw::RegistryReloadForTest();
    }
    // Points back to the common test folder, so that code running after this test does not write
    // into the fixture's own. The store in memory is left for the next SetUp to drop.
    void TearDown() override { setenv("QZ_REGISTRY_DIR", (lw::test::TestRoot() + "/registry").c_str(), 1); }

    std::string StoreFile(const char* name) const { return m_dir.file(name); }

    // Makes the key with its missing parents and returns a handle the caller has to close. It uses
    // EXPECT because ASSERT cannot be used in a function that returns a value; on failure the test
    // goes on with a null handle.
    HKEY Create(const char* path, HKEY root = HKEY_CURRENT_USER)
    {
        HKEY key = nullptr;
        EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyA(root, path, &key));
        return key;
    }

    TempDir m_dir;
};

// Stores exactly the bytes given. No terminator is added, so a caller who wants a normal string
// passes it through Sz, and one who wants an odd length can have it.
LONG SetBytes(HKEY key, const char* name, DWORD type, const std::string& bytes)
{
    return RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                          static_cast<DWORD>(bytes.size()));
}

// The stored type and bytes, or the error code in type's place.
std::pair<LONG, std::pair<DWORD, std::string>> GetBytes(HKEY key, const char* name)
{
    // Asks twice: first without a buffer, to learn the size, then for the bytes. If the first call
    // fails, its code is returned with type 0 and no data.
    DWORD type = 0, size = 0;
    LONG code = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size);
    if (code != ERROR_SUCCESS)
        return {code, {0, {}}};
    std::string data(size, '\0');
    code = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    // Takes the size of the second call, which is the number of bytes really delivered.
    data.resize(size);
    return {code, {type, data}};
}

std::string Sz(const std::string& text)
{
    // The zero is built by count, because appending the literal "\0" would add nothing: it reads
    // as an empty C string. Sz("hello") has 6 bytes.
    return text + std::string(1, '\0');
}

// One value to store and find again byte for byte. The empty name stands for the key's default
// value.
struct TypedCase {
    const char* name;
    DWORD type;
    std::string bytes;
};

std::vector<TypedCase> TypedCases()
{
    using namespace std::string_literals;
    // Besides ordinary values, these are ones a text form could easily bend: a string without a
    // terminator or with a zero inside, a DWORD of 3 bytes, an unknown type, and a name holding
    // quotes, backslashes and a bracket. The Utf8 literal is split before its "e", which would
    // otherwise count as a further digit of the hex escape.
    return {
        {"Text", REG_SZ, Sz("plain text")},
        {"Escapes", REG_SZ, Sz("quote \" backslash \\ newline\n cr\r tab\t bell\x07 end\\")},
        {"Utf8", REG_SZ,
         Sz("Gr\xC3\xBC\xC3\x9F"
            "e \xE2\x82\xAC")},
        {"NoTerminator", REG_SZ, "abc"s},
        {"EmptyString", REG_SZ, Sz("")},
        {"InnerZero", REG_SZ, "a\0b\0"s},
        {"Expand", REG_EXPAND_SZ, Sz("%HOME%/x")},
        {"Multi", REG_MULTI_SZ, "one\0two \"2\"\0\0"s},
        {"EmptyMulti", REG_MULTI_SZ, "\0"s},
        {"Dword", REG_DWORD, "\x2a\x00\x00\x80"s},
        {"ShortDword", REG_DWORD, "\x01\x02\x03"s},
        {"Qword", REG_QWORD, "\x01\x02\x03\x04\x05\x06\x07\xf8"s},
        {"Binary", REG_BINARY, "\x00\x01\x00\xff\n\"\\"s},
        {"EmptyBinary", REG_BINARY, ""s},
        {"None", REG_NONE, ""s},
        {"OddType", 0x1234, "xy"s},
        {"", REG_SZ, Sz("the default value")},
        {"name with \"quotes\" and \\ and ]", REG_SZ, Sz("v")},
    };
}

TEST_F(Registry, TypedValuesSurviveAReload)
{
    HKEY key = Create(kKey);
    for (const TypedCase& c : TypedCases())
        ASSERT_EQ(ERROR_SUCCESS, SetBytes(key, c.name, c.type, c.bytes)) << c.name;
    // A key without values must be written too; otherwise it would be gone after the reload.
    HKEY empty = Create("Software\\Varnok\\Empty\\Deep");
    RegCloseKey(empty);
    RegCloseKey(key);

    // From here on the values can come from nowhere but the file.
    lw::RegistryReloadForTest();
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key));
    for (const TypedCase& c : TypedCases()) {
        auto [code, value] = GetBytes(key, c.name);
        EXPECT_EQ(ERROR_SUCCESS, code) << c.name;
        EXPECT_EQ(c.type, value.first) << c.name;
        EXPECT_EQ(c.bytes, value.second) << c.name;
    }
    RegCloseKey(key);
    EXPECT_EQ(ERROR_SUCCESS,
              RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Varnok\\Empty\\Deep", 0, KEY_READ, &key));
    RegCloseKey(key);

    const std::string text = ReadFile(StoreFile("HKCU.txt"));
    EXPECT_NE(std::string::npos, text.find("[Software\\Varnok\\Test]\n"));
    EXPECT_NE(std::string::npos, text.find("\"Text\"=sz:\"plain text\"\n"));
    // The bytes 2a 00 00 80 are little-endian, so the file shows the number 8000002a.
    EXPECT_NE(std::string::npos, text.find("\"Dword\"=dword:8000002a\n"));
    EXPECT_NE(std::string::npos, text.find("\"Binary\"=hex:00,01,00,ff,0a,22,5c\n"));
    EXPECT_NE(std::string::npos, text.find("@=sz:\"the default value\"\n"));
    // Nothing was written under the machine root, so it has no file.
    EXPECT_FALSE(std::filesystem::exists(StoreFile("HKLM.txt")));
}

// A list of many values saved in a batch costs one write of the root's file, at the batch's end.
TEST_F(Registry, ABatchWritesEachRootOnceAtItsEnd)
{
    HKEY key = Create(kKey);
    // Counted after the key was created, since creating it may write the file as well.
    const long before = lw::RegistryRootWrites();
    {
        lw::CRegistryBatch batch;
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ(ERROR_SUCCESS, SetBytes(key, ("Item" + std::to_string(i)).c_str(), REG_SZ, Sz("x")));
        {
            // The end of an inner batch writes nothing; its value waits for the outer one, as the
            // unchanged counter below shows.
            lw::CRegistryBatch inner;
            ASSERT_EQ(ERROR_SUCCESS, SetBytes(key, "Inner", REG_SZ, Sz("y")));
        }
        EXPECT_EQ(lw::RegistryRootWrites(), before);
        // Reads inside the batch see the new values, while the file does not hold them yet.
        EXPECT_EQ(GetBytes(key, "Item7").second.second, Sz("x"));
        EXPECT_EQ(ReadFile(StoreFile("HKCU.txt")).find("Item7"), std::string::npos);
    }
    // The batch has no Commit: leaving the block is what writes. 201 values cost one write.
    EXPECT_EQ(lw::RegistryRootWrites(), before + 1);
    RegCloseKey(key);
    lw::RegistryReloadForTest();
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key));
    EXPECT_EQ(GetBytes(key, "Item199").second.second, Sz("x"));
    EXPECT_EQ(GetBytes(key, "Inner").second.second, Sz("y"));
    RegCloseKey(key);
}

TEST_F(Registry, ReadsAFileWrittenByHand)
{
    // Covers what a person may write but the store itself might not: CRLF line ends, a comment,
    // blanks around '=', and a number without leading zeros. In a key name %25 stands for a
    // percent sign, so the key is opened as hand%made.
    WriteFile(StoreFile("HKLM.txt"), "QzRegistry 1\r\n"
                                     "; written by hand\r\n"
                                     "\r\n"
                                     "[Software\\Varnok\\Hand%25Made]\r\n"
                                     "\"Name\" = sz:\"a \\\"b\\\"\\x01\"\r\n"
                                     "@=expand:\"%PATH%\"\r\n"
                                     "\"List\"=multi:\"x\", \"y\"\r\n"
                                     "\"N\"=dword:2a\r\n"
                                     "\"Raw\"=hex(7):61,00\r\n");
    lw::RegistryReloadForTest();
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\varnok\\hand%made", 0, KEY_READ, &key));
    using namespace std::string_literals;
    EXPECT_EQ(std::make_pair(DWORD(REG_SZ), Sz("a \"b\"\x01")), GetBytes(key, "name").second);
    // A null name means the default value, which the file writes as "@".
    EXPECT_EQ(std::make_pair(DWORD(REG_EXPAND_SZ), Sz("%PATH%")), GetBytes(key, nullptr).second);
    // The strings of a multi entry get their zeros and the closing zero when they are read. The
    // hex(7) entry has the same type but gives just the bytes written, so no second zero is added
    // to it.
    EXPECT_EQ(std::make_pair(DWORD(REG_MULTI_SZ), "x\0y\0\0"s), GetBytes(key, "List").second);
    EXPECT_EQ(std::make_pair(DWORD(REG_DWORD), "\x2a\0\0\0"s), GetBytes(key, "N").second);
    EXPECT_EQ(std::make_pair(DWORD(REG_MULTI_SZ), "a\0"s), GetBytes(key, "Raw").second);
    RegCloseKey(key);
}

TEST_F(Registry, TwoProcessesWritingKeepBothValues)
{
    // The handle stays open across the child's write, so the parent goes on with a store that was
    // loaded before the child's value existed.
    HKEY key = Create(kKey);
    ASSERT_EQ(ERROR_SUCCESS, SetBytes(key, "Parent0", REG_SZ, Sz("p")));
    // The child starts from the parent's view; each then writes without reading the other's value.
    Child child([] {
        // Different exit codes tell a failed open from a failed write.
        HKEY k = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_WRITE, &k) != ERROR_SUCCESS)
            return 1;
        return SetBytes(k, "Child", REG_SZ, Sz("c")) == ERROR_SUCCESS ? 0 : 2;
    });
    ASSERT_EQ(0, child.Wait());
    // If the parent saved what it held in memory, the child's value would be lost here. The write
    // has to start from the current state of the file.
    ASSERT_EQ(ERROR_SUCCESS, SetBytes(key, "Parent1", REG_SZ, Sz("p")));
    RegCloseKey(key);

    // The reload makes the three lookups answer from the file and not from the parent's memory.
    lw::RegistryReloadForTest();
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key));
    for (const char* name : {"Parent0", "Child", "Parent1"})
        EXPECT_EQ(ERROR_SUCCESS, GetBytes(key, name).first) << name;
    RegCloseKey(key);
}

TEST_F(Registry, ConcurrentWritersLoseNothing)
{
    constexpr int kValues = 40;
    // Builds the body of one child process; the prefix keeps the 40 names of each child apart.
    // Both children create the same key, so one of them finds it already there.
    auto writer = [](const char* prefix) {
        return [prefix] {
            HKEY k = nullptr;
            if (RegCreateKeyA(HKEY_CURRENT_USER, kKey, &k) != ERROR_SUCCESS)
                return 1;
            for (int i = 0; i < kValues; ++i) {
                const std::string name = prefix + std::to_string(i);
                // Four equal bytes make a DWORD of full length; this test counts the values and
                // does not compare them.
                if (SetBytes(k, name.c_str(), REG_DWORD, std::string(4, char(i))) != ERROR_SUCCESS)
                    return 2;
            }
            return 0;
        };
    };
    {
        // Started together and waited for afterwards, so that the two series of writes overlap.
        Child a(writer("a"));
        Child b(writer("b"));
        ASSERT_EQ(0, a.Wait());
        ASSERT_EQ(0, b.Wait());
    }
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key));
    DWORD values = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              &values, nullptr, nullptr, nullptr, nullptr));
    // 2 x 40 names. A lost update would leave fewer than 80.
    EXPECT_EQ(DWORD(2 * kValues), values);
    RegCloseKey(key);
}

TEST_F(Registry, ThreadsShareOneStore)
{
    constexpr int kThreads = 4, kValues = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            HKEY k = nullptr;
            // In a thread a failed ASSERT leaves this lambda alone. The test is marked as failed,
            // and the other threads run on and can still be joined.
            ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(HKEY_CURRENT_USER, kKey, &k));
            for (int i = 0; i < kValues; ++i) {
                const std::string name = std::to_string(t) + "-" + std::to_string(i);
                ASSERT_EQ(ERROR_SUCCESS, SetBytes(k, name.c_str(), REG_SZ, Sz(name)));
                // Read back at once while the others write, so a thread must not lose sight of its
                // own value when the store changes under it.
                ASSERT_EQ(Sz(name), GetBytes(k, name.c_str()).second.second);
            }
            RegCloseKey(k);
        });
    for (std::thread& t : threads)
        t.join();
    // The count of 4 x 25 = 100 is then taken from the file, so values that got no further than
    // memory would be noticed.
    lw::RegistryReloadForTest();
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key));
    DWORD values = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              &values, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(DWORD(kThreads * kValues), values);
    RegCloseKey(key);
}

TEST_F(Registry, KeyDeletedByAnotherProcess)
{
    // Kept open while another process deletes the key beneath it.
    HKEY key = Create(kKey);
    Child child([] { return RegDeleteKeyA(HKEY_CURRENT_USER, kKey) == ERROR_SUCCESS ? 0 : 1; });
    ASSERT_EQ(0, child.Wait());
    // The write must notice the deletion and fail; it must not bring the key back.
    EXPECT_EQ(LONG(ERROR_KEY_DELETED), SetBytes(key, "x", REG_SZ, Sz("x")));
    // Closing still succeeds, since the handle itself is valid although its key is gone.
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
}

TEST_F(Registry, QueryReportsSizes)
{
    HKEY key = Create(kKey);
    ASSERT_EQ(ERROR_SUCCESS, SetBytes(key, "Name", REG_SZ, Sz("hello")));

    DWORD type = 0, size = 0;
    // Without a buffer the call succeeds and reports the size, 6 for "hello" and its terminator.
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "Name", nullptr, &type, nullptr, &size));
    EXPECT_EQ(DWORD(REG_SZ), type);
    EXPECT_EQ(6u, size);

    char small[4] = {'#', '#', '#', '#'};
    // The size goes in as the room available and comes back as the room needed, so it is set again
    // before each call. Here 4 bytes are offered and 6 are asked for.
    size = sizeof small;
    EXPECT_EQ(LONG(ERROR_MORE_DATA),
              RegQueryValueExA(key, "Name", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size));
    EXPECT_EQ(6u, size);

    char exact[6];
    size = sizeof exact;
    EXPECT_EQ(ERROR_SUCCESS,
              RegQueryValueExA(key, "Name", nullptr, nullptr, reinterpret_cast<BYTE*>(exact), &size));
    EXPECT_STREQ("hello", exact);

    size = 10;
    EXPECT_EQ(LONG(ERROR_FILE_NOT_FOUND), RegQueryValueExA(key, "Missing", nullptr, nullptr, nullptr, &size));
    // A buffer without a size cannot be filled within bounds, so the call is refused.
    EXPECT_EQ(LONG(ERROR_INVALID_PARAMETER),
              RegQueryValueExA(key, "Name", nullptr, nullptr, reinterpret_cast<BYTE*>(exact), nullptr));
    RegCloseKey(key);
}

TEST_F(Registry, EnumeratesKeysAlphabeticallyAndValuesInCreationOrder)
{
    HKEY key = Create(kKey);
    // The last name opens the existing Alpha and adds a key below it, so six calls give five
    // direct subkeys.
    for (const char* name : {"beta", "Alpha", "_under", "gamma", "ALPHA2", "alpha\\Child"})
        RegCloseKey(Create(name, key));
    for (const char* name : {"zeta", "Alpha", "mid"})
        ASSERT_EQ(ERROR_SUCCESS, SetBytes(key, name, REG_SZ, Sz(name)));
    ASSERT_EQ(ERROR_SUCCESS, SetBytes(key, "ZETA", REG_SZ, Sz("again"))); // keeps its place and case

    // Holds the handle variable by reference, so the same lambda works again after the reload,
    // when that variable holds a new handle.
    auto keys = [&] {
        std::vector<std::string> out;
        char name[64];
        for (DWORD i = 0;; ++i) {
            LONG code = RegEnumKeyA(key, i, name, sizeof name);
            if (code == LONG(ERROR_NO_MORE_ITEMS))
                return out;
            EXPECT_EQ(ERROR_SUCCESS, code);
            out.push_back(name);
        }
    };
    auto values = [&] {
        std::vector<std::string> out;
        for (DWORD i = 0;; ++i) {
            char name[64];
            // The length is set anew for each item, because the call replaces it with the length
            // of the name, without the terminator.
            DWORD length = sizeof name;
            LONG code = RegEnumValueA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
            if (code == LONG(ERROR_NO_MORE_ITEMS))
                return out;
            EXPECT_EQ(ERROR_SUCCESS, code);
            EXPECT_EQ(std::strlen(name), length);
            out.push_back(name);
        }
    };
    // The order ignores case by comparing capitals. That is why "_under" comes last: '_' is 0x5F,
    // above 'G' at 0x47, whereas it would come before a small 'g' at 0x67.
    const std::vector<std::string> expectKeys = {"Alpha", "ALPHA2", "beta", "gamma", "_under"};
    const std::vector<std::string> expectValues = {"zeta", "Alpha", "mid"};
    EXPECT_EQ(expectKeys, keys());
    EXPECT_EQ(expectValues, values());

    // Three bytes hold neither "Alpha" nor "zeta" with a terminator, so both calls report that
    // more room is needed.
    char tiny[3];
    DWORD length = sizeof tiny;
    EXPECT_EQ(LONG(ERROR_MORE_DATA),
              RegEnumKeyExA(key, 0, tiny, &length, nullptr, nullptr, nullptr, nullptr));
    length = sizeof tiny;
    EXPECT_EQ(LONG(ERROR_MORE_DATA),
              RegEnumValueA(key, 0, tiny, &length, nullptr, nullptr, nullptr, nullptr));
    char name[16];
    length = sizeof name;
    // The name fits here but the data does not, and the size then tells how much the data needs.
    BYTE data[2];
    DWORD dataSize = sizeof data;
    EXPECT_EQ(LONG(ERROR_MORE_DATA), RegEnumValueA(key, 0, name, &length, nullptr, nullptr, data, &dataSize));
    EXPECT_EQ(6u, dataSize); // "again" and its terminator
    RegCloseKey(key);

    // The creation order of the values has to survive in the file as well, or the second
    // comparison would fail.
    lw::RegistryReloadForTest();
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key));
    EXPECT_EQ(expectKeys, keys());
    EXPECT_EQ(expectValues, values());
    RegCloseKey(key);
}

TEST_F(Registry, NamesIgnoreCaseAndKeepIt)
{
    HKEY key = Create("Software\\MiXed\\Case");
    ASSERT_EQ(ERROR_SUCCESS, SetBytes(key, "Name", REG_SZ, Sz("first")));
    // Replaces the data but not the spelling: the value goes on being listed as "Name".
    ASSERT_EQ(ERROR_SUCCESS, SetBytes(key, "NAME", REG_SZ, Sz("second")));
    RegCloseKey(key);

    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\mixed\\CASE", 0, KEY_READ, &key));
    EXPECT_EQ(Sz("second"), GetBytes(key, "name").second.second);
    char name[16];
    DWORD length = sizeof name;
    ASSERT_EQ(ERROR_SUCCESS, RegEnumValueA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr));
    EXPECT_STREQ("Name", name);
    RegCloseKey(key);

    HKEY software = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "software", 0, KEY_READ, &software));
    // Opening the path in another case did not rename the key either; the spelling of its creation
    // is returned.
    ASSERT_EQ(ERROR_SUCCESS, RegEnumKeyA(software, 0, name, sizeof name));
    EXPECT_STREQ("MiXed", name);
    RegCloseKey(software);
}

TEST_F(Registry, CreateReportsDispositionAndMakesThePath)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_CURRENT_USER, "A\\B\\C", 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, &disposition));
    EXPECT_EQ(DWORD(REG_CREATED_NEW_KEY), disposition);
    RegCloseKey(key);
    // The same path in small letters and with a backslash at its end finds the existing key, so
    // nothing new is made.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "a\\b\\c\\", 0, nullptr,
                                             REG_OPTION_NON_VOLATILE, KEY_READ, nullptr, &key, &disposition));
    EXPECT_EQ(DWORD(REG_OPENED_EXISTING_KEY), disposition);
    RegCloseKey(key);
    // The parent keys on the way to C were created as well and can be opened by themselves.
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "A\\B", 0, KEY_READ, &key));
    RegCloseKey(key);
    EXPECT_EQ(LONG(ERROR_FILE_NOT_FOUND), RegOpenKeyExA(HKEY_CURRENT_USER, "A\\X", 0, KEY_READ, &key));
    // A failed open sets the result to null. Before the call the variable still held the handle
    // that was closed above.
    EXPECT_EQ(nullptr, key);
    // A single key name of 300 characters is over the registry's limit of 255.
    EXPECT_EQ(LONG(ERROR_INVALID_PARAMETER),
              RegCreateKeyExA(HKEY_CURRENT_USER, std::string(300, 'n').c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr));
}

TEST_F(Registry, DeleteRules)
{
    HKEY key = Create(kKey);
    // One key without children and one with a child, since the plain delete treats the two
    // differently.
    RegCloseKey(Create("Leaf", key));
    RegCloseKey(Create("Branch\\Twig", key));
    ASSERT_EQ(ERROR_SUCCESS, SetBytes(key, "Value", REG_SZ, Sz("v")));

    // A key that still has subkeys is refused by the plain delete; the tree delete further down
    // takes the branch together with its twig.
    EXPECT_EQ(LONG(ERROR_ACCESS_DENIED), RegDeleteKeyA(key, "Branch"));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(key, "leaf"));
    EXPECT_EQ(LONG(ERROR_FILE_NOT_FOUND), RegDeleteKeyA(key, "Leaf"));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeA(key, "Branch"));
    EXPECT_EQ(LONG(ERROR_FILE_NOT_FOUND), RegDeleteTreeA(key, "Branch"));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueA(key, "VALUE"));
    EXPECT_EQ(LONG(ERROR_FILE_NOT_FOUND), RegDeleteValueA(key, "Value"));
    // An empty path means the key of the handle itself, and a root cannot be deleted.
    EXPECT_EQ(LONG(ERROR_ACCESS_DENIED), RegDeleteKeyA(HKEY_CURRENT_USER, ""));

    RegCloseKey(Create("Again\\Deeper", key));
    ASSERT_EQ(ERROR_SUCCESS, SetBytes(key, "Kept", REG_SZ, Sz("k")));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeA(key, nullptr)); // empties the key itself
    // Starts at 9, so that the zeros expected below must have been written by the call.
    DWORD subKeys = 9, values = 9;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                                              &values, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(0u, subKeys);
    EXPECT_EQ(0u, values);
    RegCloseKey(key);

    lw::RegistryReloadForTest();
    // The key itself is still there after the reload, and it is empty.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key));
    char name[16];
    EXPECT_EQ(LONG(ERROR_NO_MORE_ITEMS), RegEnumKeyA(key, 0, name, sizeof name));
    RegCloseKey(key);
}

TEST_F(Registry, HandlesRefuseWhatTheirRightsDoNotCover)
{
    RegCloseKey(Create(kKey));
    HKEY reader = nullptr, writer = nullptr;
    // One handle may read but not write, and the other may set values but not read. Between them
    // they show that each right is checked by itself.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &reader));
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_SET_VALUE, &writer));

    EXPECT_EQ(LONG(ERROR_ACCESS_DENIED), SetBytes(reader, "x", REG_SZ, Sz("x")));
    EXPECT_EQ(LONG(ERROR_ACCESS_DENIED), RegDeleteValueA(reader, "x"));
    // The right is checked even though this call would write to a subkey and not to the key of the
    // handle.
    EXPECT_EQ(LONG(ERROR_ACCESS_DENIED), RegSetValueA(reader, "Sub", REG_SZ, "x", 0));
    HKEY sub = nullptr;
    EXPECT_EQ(LONG(ERROR_ACCESS_DENIED), RegCreateKeyA(reader, "Sub", &sub));
    EXPECT_EQ(LONG(ERROR_ACCESS_DENIED), RegDeleteTreeA(reader, nullptr));

    EXPECT_EQ(ERROR_SUCCESS, SetBytes(writer, "x", REG_SZ, Sz("x")));
    // The handle that has just stored the value may not read it back.
    EXPECT_EQ(LONG(ERROR_ACCESS_DENIED), GetBytes(writer, "x").first);
    char name[16];
    EXPECT_EQ(LONG(ERROR_ACCESS_DENIED), RegEnumKeyA(writer, 0, name, sizeof name));
    // Both handles stand for the same key, so the reader finds what the writer stored.
    EXPECT_EQ(ERROR_SUCCESS, GetBytes(reader, "x").first);
    RegCloseKey(reader);
    RegCloseKey(writer);
}

TEST_F(Registry, HandlesToDeletedKeysAndStaleHandles)
{
    HKEY parent = Create(kKey);
    HKEY child = Create("Child", parent);
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyA(parent, "Child"));
    // The handle is still open but its key is gone, which is another error than the one for a
    // closed handle below.
    EXPECT_EQ(LONG(ERROR_KEY_DELETED), SetBytes(child, "x", REG_SZ, Sz("x")));
    RegCloseKey(Create("Child", parent)); // a new key of the same name is another key
    EXPECT_EQ(LONG(ERROR_KEY_DELETED), GetBytes(child, "x").first);
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(child));
    // A handle can be closed once; after that its value is unknown, as is the made-up one further
    // down.
    EXPECT_EQ(LONG(ERROR_INVALID_HANDLE), RegCloseKey(child));
    EXPECT_EQ(LONG(ERROR_INVALID_HANDLE), SetBytes(child, "x", REG_SZ, Sz("x")));
    EXPECT_EQ(LONG(ERROR_INVALID_HANDLE),
              SetBytes(reinterpret_cast<HKEY>(uintptr_t(0x1234)), "x", REG_SZ, Sz("x")));
    // Closing a predefined root is allowed and reported as a success.
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(HKEY_CURRENT_USER));

    lw::RegistryReloadForTest(); // as in a new process: old handles are gone
    EXPECT_EQ(LONG(ERROR_KEY_DELETED), SetBytes(parent, "x", REG_SZ, Sz("x")));
    RegCloseKey(parent);
}

// The value's text, or "<missing>".
std::string TextAt(const char* path, const char* name)
{
    // Opens the key anew for each call, so after a reload the first call is the one that makes the
    // store read its file.
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "<missing>";
    auto value = GetBytes(key, name);
    RegCloseKey(key);
    if (value.first != ERROR_SUCCESS)
        return "<missing>";
    const std::string& data = value.second.second;
    // Cuts at the first zero; without one, find gives npos and the whole data is returned.
    return data.substr(0, data.find('\0'));
}

TEST_F(Registry, DamagedFileKeepsEveryLineThatParses)
{
    const std::string damaged = "QzRegistry 1\n"
                                "[Software\\Varnok\\Test]\n"
                                "\"Good\"=sz:\"kept\"\n"
                                "\"Blob\"=hex:0g\n"
                                "\"After\"=sz:\"also kept\"\n"
                                "[Software\\\\Empty]\n"
                                "\"Lost\"=sz:\"under the bad key\"\n"
                                "[Software\\Other]\n"
                                "\"X\"=sz:\"x\"\n";
    WriteFile(StoreFile("HKCU.txt"), damaged);
    lw::RegistryReloadForTest();
    // Capturing starts before the first lookup, because the file is read, and the damage reported,
    // when the store is first used after the reload.
    lw::test::DebugCapture debug;

    EXPECT_EQ("kept", TextAt(kKey, "Good"));
    EXPECT_EQ("also kept", TextAt(kKey, "After"));
    EXPECT_EQ("<missing>", TextAt(kKey, "Blob"));
    EXPECT_EQ("x", TextAt("Software\\Other", "X"));
    EXPECT_EQ("<missing>", TextAt("Software", "Lost"));
    EXPECT_EQ("<missing>", TextAt("Software\\Empty", "Lost"));

    // Reported once, naming each bad line; the damaged file is kept as it was.
    ASSERT_EQ(1u, debug.lines().size());
    const std::string report = debug.lines()[0];
    EXPECT_NE(std::string::npos, report.find(StoreFile("HKCU.txt") + ": 3 damaged lines"));
    EXPECT_NE(std::string::npos, report.find("line 4: bad value data"));
    EXPECT_NE(std::string::npos, report.find("line 6: bad key path"));
    EXPECT_NE(std::string::npos, report.find("line 7: value of the bad key line 6"));
    EXPECT_NE(std::string::npos, report.find("kept as " + StoreFile("HKCU.txt.bad")));
    EXPECT_EQ(damaged, ReadFile(StoreFile("HKCU.txt.bad")));

    // The good lines survive the next write, and a new process reads them without a new report.
    HKEY key = Create(kKey);
    // This write replaces the damaged file with the good lines and the new value. The bad line is
    // then left in the .bad copy alone, and so the next load has nothing to report.
    ASSERT_EQ(ERROR_SUCCESS, SetBytes(key, "Fresh", REG_SZ, Sz("yes")));
    RegCloseKey(key);
    lw::RegistryReloadForTest();
    EXPECT_EQ("kept", TextAt(kKey, "Good"));
    EXPECT_EQ("also kept", TextAt(kKey, "After"));
    EXPECT_EQ("yes", TextAt(kKey, "Fresh"));
    EXPECT_EQ("x", TextAt("Software\\Other", "X"));
    // Still the one report from the first load.
    EXPECT_EQ(1u, debug.lines().size());
    EXPECT_EQ(std::string::npos, ReadFile(StoreFile("HKCU.txt")).find("Blob"));
}

// The user is told too, in words: which file, the lines dropped, where the damaged copy is; each
// damaged version once.
TEST_F(Registry, DamageIsToldInWordsOnce)
{
    lw::test::DebugCapture debug;
    // Taking the texts also empties the list, so this clears what earlier tests may have left.
    lw::TakeRegistryDamageTexts();
    // The expected words follow directly after the path in the message. "kept" tells whether a
    // copy of the file is made, which is so for everything here but the files without content.
    const struct {
        std::string text;
        std::string said;
        bool kept = true;
    } cases[] = {
        {"QzRegistry 1\n[Software]\n\"A\"=dword:zz\n\"B\"=sz:\"b\"\n",
         "was damaged. 1 unreadable line was dropped:\n    line 3: "},
        {"this is not a registry file\n", "was damaged. It is not a registry store: none of its settings"},
        // Nothing is kept of an empty file: there is nothing in it.
        {"", "is empty: its settings start from their defaults.", false},
        {" \n\n", "is empty: its settings start from their defaults.", false},
        // Cut at the end of a line that still reads.
        {"QzRegistry 1\n[Software]\n\"B\"=sz:\"b\"",
         "was damaged.\nIts last line ends without a line end and may be cut short: \"\"B\"=sz:\"b\"\"."},
    };
    for (const auto& c : cases) {
        // Also removes the .bad copy of the case before; with that in place, the next copy would
        // get a numbered name and the checks below would look for the wrong file.
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.path()))
            std::filesystem::remove(entry.path());
        WriteFile(StoreFile("HKCU.txt"), c.text);
        lw::RegistryReloadForTest();
        // Read twice on purpose: the second lookup must not add a second text.
        TextAt("Software", "B");
        TextAt("Software", "B");
        const std::vector<std::string> texts = lw::TakeRegistryDamageTexts();
        ASSERT_EQ(texts.size(), 1u) << c.text;
        // rfind from position 0 matches at the very beginning or not at all, so this checks how
        // the message starts.
        EXPECT_EQ(texts[0].rfind("The settings file " + StoreFile("HKCU.txt") + " " + c.said, 0), 0u)
            << texts[0];
        EXPECT_EQ(texts[0].find("The damaged file is kept as " + StoreFile("HKCU.txt.bad") + ".") !=
                      std::string::npos,
                  c.kept)
            << texts[0];
        EXPECT_EQ(std::filesystem::exists(StoreFile("HKCU.txt.bad")), c.kept) << c.text;
        // The texts have been handed out once and do not come again.
        EXPECT_TRUE(lw::TakeRegistryDamageTexts().empty());
    }
}

TEST_F(Registry, EachDamagedVersionIsKeptUnderANewName)
{
    lw::test::DebugCapture debug;
    const std::string versions[] = {
        "QzRegistry 1\n[Software]\n\"A\"=dword:zz\n",
        "QzRegistry 1\n[Software]\n\"B\"=sz:\"unterminated\n",
        "this is not a registry file\n",
    };
    // The folder is not cleared between the rounds, so a copy from an earlier round is in the way
    // and the next one takes the next number.
    const char* const names[] = {"HKCU.txt.bad", "HKCU.txt.bad.1", "HKCU.txt.bad.2"};
    for (size_t i = 0; i < 3; ++i) {
        WriteFile(StoreFile("HKCU.txt"), versions[i]);
        lw::RegistryReloadForTest();
        for (int repeat = 0; repeat < 3; ++repeat) // reading again reports nothing more
            TextAt("Software", "A");
        // After round i there are i + 1 reports in all: one for each damaged version, however
        // often it was read.
        EXPECT_EQ(i + 1, debug.lines().size()) << versions[i];
        EXPECT_NE(std::string::npos, debug.lines()[i].find(StoreFile(names[i]))) << versions[i];
    }
    // Checked after the last round, so an earlier copy overwritten by a later one would be
    // noticed.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(versions[i], ReadFile(StoreFile(names[i])));
    EXPECT_NE(std::string::npos, debug.lines()[2].find("not a registry store"));
    EXPECT_FALSE(std::filesystem::exists(StoreFile("HKCU.txt.bad.3")));
}

TEST_F(Registry, DamageTable)
{
    // A bad value leaves its key standing, so "Software" opens in the second and third case; a
    // header that is itself broken gives no key. The text with a NUL is built with its length,
    // since otherwise it would end at "[Soft".
    struct {
        std::string text;
        bool software; // whether the key "Software" parsed
    } cases[] = {
        {"this is not a registry file\n", false},
        {"QzRegistry 1\n[Software]\n\"Name\"=sz:\"unterminated\n", true},
        {"QzRegistry 1\n[Software]\n\"Blob\"=hex:0g\n", true},
        {"QzRegistry 1\n\"Orphan\"=dword:1\n", false},
        {"QzRegistry 1\n[Software\\\\Empty]\n", false},
        {std::string("QzRegistry 1\n[Soft\0ware]\n", sizeof("QzRegistry 1\n[Soft\0ware]\n") - 1), false},
        {"QzRegistry 1\n[Software\n", false},
    };
    lw::test::DebugCapture debug;
    size_t reports = 0;
    for (const auto& c : cases) {
        // With an empty folder the copy has the plain .bad name in every case, which the
        // comparison below relies on.
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.path()))
            std::filesystem::remove(entry.path());
        WriteFile(StoreFile("HKCU.txt"), c.text);
        lw::RegistryReloadForTest();
        HKEY key = nullptr;
        EXPECT_EQ(c.software ? ERROR_SUCCESS : LONG(ERROR_FILE_NOT_FOUND),
                  RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key))
            << c.text;
        if (key)
            RegCloseKey(key);
        EXPECT_EQ(c.text, ReadFile(StoreFile("HKCU.txt.bad"))) << c.text;
        // Exactly one more report for each case, counted over the whole table.
        EXPECT_EQ(++reports, debug.lines().size()) << c.text;
    }
}

TEST_F(Registry, ClassesRootIsTheUsersSoftwareClasses)
{
    // The length of 0 is not used: the stored text is complete, so its length comes from the
    // string itself. The call also makes all keys of the path.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueA(HKEY_CLASSES_ROOT, "Varnok.Image\\shell\\open\\command", REG_SZ,
                                          "qzk7 \"%1\"", 0));
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Classes\\Varnok.Image\\shell\\open\\command", 0,
                            KEY_READ, &key));
    EXPECT_EQ(Sz("qzk7 \"%1\""), GetBytes(key, "").second.second);
    RegCloseKey(key);

    char text[32];
    LONG size = sizeof text;
    ASSERT_EQ(ERROR_SUCCESS,
              RegQueryValueA(HKEY_CLASSES_ROOT, "varnok.image\\shell\\open\\command", text, &size));
    EXPECT_STREQ("qzk7 \"%1\"", text);
    // Nine characters and the terminator.
    EXPECT_EQ(10, size);

    size = sizeof text;
    // The key exists because it lies on the path made above, but it has no default value. This
    // reads as an empty string of size 1, not as an error; a key that does not exist is the error.
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueA(HKEY_CLASSES_ROOT, "Varnok.Image\\shell", text, &size));
    EXPECT_STREQ("", text); // an unset default value
    EXPECT_EQ(1, size);

    size = 4;
    EXPECT_EQ(LONG(ERROR_MORE_DATA),
              RegQueryValueA(HKEY_CLASSES_ROOT, "Varnok.Image\\shell\\open\\command", text, &size));
    EXPECT_EQ(10, size);
    size = sizeof text;
    EXPECT_EQ(LONG(ERROR_FILE_NOT_FOUND), RegQueryValueA(HKEY_CLASSES_ROOT, "Varnok.Missing", text, &size));
    // This old call stores plain strings and refuses other types.
    EXPECT_EQ(LONG(ERROR_INVALID_PARAMETER), RegSetValueA(HKEY_CLASSES_ROOT, "X", REG_DWORD, "1", 0));
}

TEST_F(Registry, RootsHaveFilesOfTheirOwn)
{
    // One key under each of two roots. The files are written separately, and the user's root,
    // never touched, gets none.
    RegCloseKey(Create("Software\\Machine", HKEY_LOCAL_MACHINE));
    RegCloseKey(Create("S-1-5\\Software", HKEY_USERS));
    EXPECT_NE(std::string::npos, ReadFile(StoreFile("HKLM.txt")).find("[Software\\Machine]"));
    EXPECT_NE(std::string::npos, ReadFile(StoreFile("HKU.txt")).find("[S-1-5\\Software]"));
    EXPECT_FALSE(std::filesystem::exists(StoreFile("HKCU.txt")));
}

TEST_F(Registry, FolderIsMadeOnFirstWrite)
{
    // Two folder levels that do not exist, so the first write has to make both.
    const std::string dir = m_dir.file("not/yet");
    setenv("QZ_REGISTRY_DIR", dir.c_str(), 1);
    HKEY key = nullptr;
    // Looking for a key in a folder that is not there finds nothing, and must not create the
    // folder as a side effect.
    EXPECT_EQ(LONG(ERROR_FILE_NOT_FOUND), RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key));
    EXPECT_FALSE(std::filesystem::exists(dir));
    key = Create(kKey);
    RegCloseKey(key);
    EXPECT_TRUE(std::filesystem::exists(dir + "/HKCU.txt"));
    EXPECT_EQ(dir, lw::RegistryDirectory());
}

TEST_F(Registry, InfoKeyCountsAndLongestLengths)
{
    HKEY key = Create(kKey);
    RegCloseKey(Create("Short", key));
    RegCloseKey(Create("LongerName", key));
    ASSERT_EQ(ERROR_SUCCESS, SetBytes(key, "A", REG_BINARY, std::string(100, 'x')));
    ASSERT_EQ(ERROR_SUCCESS, SetBytes(key, "Longest", REG_SZ, Sz("v")));
    DWORD subKeys = 0, maxSubKey = 0, values = 0, maxName = 0, maxData = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr,
                                              &values, &maxName, &maxData, nullptr, nullptr));
    EXPECT_EQ(2u, subKeys);
    // The lengths leave out the terminator: 10 for "LongerName" and 7 for "Longest". The longest
    // data is the 100 bytes of "A", so the longest name and the longest data come from different
    // values.
    EXPECT_EQ(10u, maxSubKey);
    EXPECT_EQ(2u, values);
    EXPECT_EQ(7u, maxName);
    EXPECT_EQ(100u, maxData);
    EXPECT_EQ(ERROR_SUCCESS, RegFlushKey(key));
    RegCloseKey(key);
}

TEST_F(Registry, GetValueFiltersTypesAndTerminatesStrings)
{
    HKEY key = Create(kKey);
    ASSERT_EQ(ERROR_SUCCESS, SetBytes(key, "Count", REG_DWORD, std::string("\x07\0\0\0", 4)));
    // Stored as three bytes without a terminator, to see whether the reading call adds one.
    ASSERT_EQ(ERROR_SUCCESS, SetBytes(key, "Bare", REG_SZ, "abc"));
    setenv("QZ_TEST_EXPAND", "value", 1);
    ASSERT_EQ(ERROR_SUCCESS, SetBytes(key, "Path", REG_EXPAND_SZ, Sz("<%QZ_TEST_EXPAND%|%QZ_NOT_SET%>")));
    RegCloseKey(key);

    DWORD n = 0, size = sizeof n, type = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegGetValueA(HKEY_CURRENT_USER, kKey, "Count", RRF_RT_DWORD, &type, &n, &size));
    EXPECT_EQ(7u, n);
    size = sizeof n;
    // The type filter refuses a number when a string is asked for, instead of converting it.
    EXPECT_EQ(LONG(ERROR_UNSUPPORTED_TYPE),
              RegGetValueA(HKEY_CURRENT_USER, kKey, "Count", RRF_RT_REG_SZ, &type, &n, &size));

    char text[64];
    size = sizeof text;
    EXPECT_EQ(ERROR_SUCCESS,
              RegGetValueA(HKEY_CURRENT_USER, kKey, "Bare", RRF_RT_REG_SZ, &type, text, &size));
    EXPECT_STREQ("abc", text);
    // One more than is stored: the added terminator is counted.
    EXPECT_EQ(4u, size);
    size = sizeof text;
    // An expandable string passes a filter for plain strings, because it is expanded on the way
    // and then reported as REG_SZ. A variable that is not set stays in the text as written.
    EXPECT_EQ(ERROR_SUCCESS,
              RegGetValueA(HKEY_CURRENT_USER, kKey, "Path", RRF_RT_REG_SZ, &type, text, &size));
    EXPECT_STREQ("<value|%QZ_NOT_SET%>", text);
    EXPECT_EQ(DWORD(REG_SZ), type);
    size = sizeof text;
    // Without expansion the stored text and its own type come back, so the filter has to let that
    // type through.
    EXPECT_EQ(ERROR_SUCCESS,
              RegGetValueA(HKEY_CURRENT_USER, kKey, "Path", RRF_RT_ANY | RRF_NOEXPAND, &type, text, &size));
    EXPECT_STREQ("<%QZ_TEST_EXPAND%|%QZ_NOT_SET%>", text);
    EXPECT_EQ(DWORD(REG_EXPAND_SZ), type);
    size = sizeof text;
    EXPECT_EQ(LONG(ERROR_FILE_NOT_FOUND),
              RegGetValueA(HKEY_CURRENT_USER, "Nowhere", "x", RRF_RT_ANY, &type, text, &size));
}

} // namespace
