// The registrar: scripts run against the registry store and read back.

#include "com/errorinfo.h"
#include "com/registrar.h"

#include "com/combstr.h"

#include "win32/error.h"
#include "win32/registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// Takes the root as an argument because the scripts write under classes, current user and local
// machine.
bool Exists(HKEY root, const std::string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Appends the key's path, then its values, then its subkeys depth first, so a parent comes before
// its children. The expected lists are compared in this order, with values and subkeys as the
// enumeration returns them. The caller keeps ownership of key; handles of subkeys are opened and
// closed here. The function returns void because ASSERT_EQ needs that.
void DumpKey(HKEY key, const std::string& path, std::vector<std::string>& out)
{
    out.push_back(path);
    // The end of the values is signalled by the first call that does not succeed. Names and data
    // must fit the buffers, since a value too large for them ends the loop as well.
    for (DWORD i = 0;; ++i) {
        char name[256];
        // The call overwrites both lengths with the sizes it found, so they are set to the full
        // buffer again in each round.
        DWORD nameLength = sizeof name;
        DWORD type = 0;
        BYTE data[1024];
        DWORD size = sizeof data;
        if (RegEnumValueA(key, i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS)
            break;
        // The default value has an empty name and is printed as "@", for example "Qz.One [@] s:One
        // Class".
        std::string line =
            path + " [" + (nameLength ? std::string(name, nameLength) : std::string("@")) + "] ";
        if (type == REG_SZ) {
            // The stored size of a REG_SZ counts the terminator, which is dropped here. The test
            // for zero keeps an empty value from wrapping size - 1 to a huge length.
            line += "s:" + std::string(reinterpret_cast<const char*>(data), size ? size - 1 : 0);
        } else if (type == REG_DWORD && size == 4) {
            DWORD v = 0;
            // Copied instead of cast, because the byte buffer is not guaranteed to be aligned for
            // a DWORD.
            std::memcpy(&v, data, 4);
            line += "d:" + std::to_string(v);
        } else {
            line += "type " + std::to_string(type);
        }
        out.push_back(line);
    }
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD nameLength = sizeof name;
        if (RegEnumKeyExA(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY child = nullptr;
        ASSERT_EQ(RegOpenKeyExA(key, name, 0, KEY_READ, &child), ERROR_SUCCESS);
        DumpKey(child, path + "\\" + name, out);
        RegCloseKey(child);
    }
}

// Every key under root\path with its values, one line each; empty when the key is missing.
std::vector<std::string> Dump(HKEY root, const std::string& path)
{
    std::vector<std::string> out;
    HKEY key = nullptr;
    // A missing key gives an empty list, while an existing key without content gives one line, its
    // path. The NoRemove test relies on that difference.
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return out;
    DumpKey(key, path, out);
    RegCloseKey(key);
    return out;
}

// Creates the key with its missing parents or opens the existing one, so repeated calls add to a
// key. Without a value only the key is made; with a null valueName the text becomes the default
// value. The length written includes the terminator.
void MakeKey(HKEY root, const std::string& path, const char* value = nullptr, const char* valueName = nullptr)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(root, path.c_str(), &key), ERROR_SUCCESS);
    if (value) {
        EXPECT_EQ(RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                 static_cast<DWORD>(std::strlen(value) + 1)),
                  ERROR_SUCCESS);
    }
    RegCloseKey(key);
}

struct ScriptCase {
    const char* what;
    HKEY root;
    // Its absence after unregistering is what the test checks, so it is the outermost key the
    // script removes. Case four therefore names SOFTWARE\QzFour: SOFTWARE itself is marked
    // noremove.
    const char* top; // the one key the script makes under its root
    const char* script;
    // The lines of Dump in its order: the key, its values, then its subkeys.
    std::vector<std::string> expected;
};

class RegistrarScripts : public ::testing::TestWithParam<ScriptCase>
{
};

// Runs each script four times: register, register again, unregister, unregister again. The second
// run of each pair shows that repeating a step is harmless.
TEST_P(RegistrarScripts, RegisterWritesAndUnregisterLeavesNothing)
{
    const ScriptCase& c = GetParam();
    // Given to every case, though only the quoting case refers to them. That script writes %name%
    // for the entry "Name", so names of replacements match without regard to case.
    const lw::RegistrarReplacements replacements = {{"MODULE", "/opt/qz/lib/libServer.so"}, {"Name", "Eve"}};
    std::string error;
    ASSERT_EQ(lw::RunRegistrarScript(c.script, replacements, true, &error), S_OK) << error;
    EXPECT_EQ(Dump(c.root, c.top), c.expected);
    // Registering twice changes nothing.
    ASSERT_EQ(lw::RunRegistrarScript(c.script, replacements, true), S_OK);
    EXPECT_EQ(Dump(c.root, c.top), c.expected);
    ASSERT_EQ(lw::RunRegistrarScript(c.script, replacements, false, &error), S_OK) << error;
    EXPECT_FALSE(Exists(c.root, c.top));
    // Unregistering what is not there is no failure.
    EXPECT_EQ(lw::RunRegistrarScript(c.script, replacements, false), S_OK);
}

// In the third case 'it''s 100%% %name%''s' becomes "it's 100% Eve's": a doubled quote inside
// quotes stands for one quote, a doubled percent sign for one percent sign, and %name% for Eve.
// Numbers may be quoted or bare, decimal or hexadecimal; 0xFFFFFFFF is the largest that fits and
// reads back as 4294967295. The last case writes root, keywords and type letter in changed case
// and expects the same result.
INSTANTIATE_TEST_SUITE_P(
    Table, RegistrarScripts,
    ::testing::Values(
        ScriptCase{"a key with a default value",
                   HKEY_CLASSES_ROOT,
                   "Qz.One",
                   "HKCR { Qz.One = s 'One Class' }",
                   {"Qz.One", "Qz.One [@] s:One Class"}},
        ScriptCase{"nested keys, named values, numbers",
                   HKEY_CLASSES_ROOT,
                   "Qz.Two",
                   "HKEY_CLASSES_ROOT\n{\n  Qz.Two\n  {\n    Sub = s 'x'\n    {\n      val Text = s 'y'\n"
                   "      val Count = d '42'\n      val Mask = d 0xFFFFFFFF\n      Empty\n    }\n  }\n}\n",
                   {"Qz.Two", "Qz.Two\\Sub", "Qz.Two\\Sub [@] s:x", "Qz.Two\\Sub [Text] s:y",
                    "Qz.Two\\Sub [Count] d:42", "Qz.Two\\Sub [Mask] d:4294967295", "Qz.Two\\Sub\\Empty"}},
        ScriptCase{
            "quoted names, doubled quotes, percent signs and replacements",
            HKEY_CURRENT_USER,
            "Qz Three",
            "HKCU { 'Qz Three' = s 'it''s 100%% %name%''s' { 'a b' { val 'c ''d''' = s '%MODULE%' } } }",
            {"Qz Three", "Qz Three [@] s:it's 100% Eve's", "Qz Three\\a b",
             "Qz Three\\a b [c 'd'] s:/opt/qz/lib/libServer.so"}},
        ScriptCase{"local machine, long name, case of keywords",
                   HKEY_LOCAL_MACHINE,
                   "SOFTWARE\\QzFour",
                   "hkey_local_machine { noremove SOFTWARE { forceremove QzFour { VAL v = S 'w' } } }",
                   {"SOFTWARE\\QzFour", "SOFTWARE\\QzFour [v] s:w"}}),
    [](const ::testing::TestParamInfo<ScriptCase>& info) { return "Case" + std::to_string(info.index); });

TEST(Registrar, SeveralRootsAreAllUndone)
{
    // One key per root, and the last has no value, so the undoing must cover bare keys as well as
    // keys with data.
    const char* script = "HKCR { Qz.Six = s 'a' } HKCU { Qz.Six.User = s 'b' } HKLM { Qz.Six.Machine }";
    ASSERT_EQ(lw::RunRegistrarScript(script, {}, true), S_OK);
    EXPECT_TRUE(Exists(HKEY_CURRENT_USER, "Qz.Six.User"));
    EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, "Qz.Six.Machine"));
    ASSERT_EQ(lw::RunRegistrarScript(script, {}, false), S_OK);
    EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, "Qz.Six"));
    EXPECT_FALSE(Exists(HKEY_CURRENT_USER, "Qz.Six.User"));
    EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, "Qz.Six.Machine"));
}

TEST(Registrar, NoRemoveKeysStayAndTheirChildrenGo)
{
    MakeKey(HKEY_CLASSES_ROOT, "QzShared\\Other", "someone else's");
    // Covers both situations of NoRemove: QzShared exists before and holds a foreign key, while
    // QzAlone is made by the script itself.
    const char* script = "HKCR { NoRemove QzShared { Mine = s 'ours' } NoRemove QzAlone { Child } }";
    ASSERT_EQ(lw::RunRegistrarScript(script, {}, true), S_OK);
    ASSERT_EQ(lw::RunRegistrarScript(script, {}, false), S_OK);
    // Mine has gone with the unregistration; the foreign subkey and its value are as they were.
    EXPECT_EQ(
        Dump(HKEY_CLASSES_ROOT, "QzShared"),
        (std::vector<std::string>{"QzShared", "QzShared\\Other", "QzShared\\Other [@] s:someone else's"}));
    // Even when nothing else holds it.
    EXPECT_EQ(Dump(HKEY_CLASSES_ROOT, "QzAlone"), std::vector<std::string>{"QzAlone"});
    // NoRemove keys outlive the script, so the test deletes them itself to leave the store as it
    // found it.
    RegDeleteTreeA(HKEY_CLASSES_ROOT, "QzShared");
    RegDeleteTreeA(HKEY_CLASSES_ROOT, "QzAlone");
}

TEST(Registrar, ForceRemoveReplacesTheWholeKey)
{
    // The old state has a subkey and, from the next call, a named value. ForceRemove must clear
    // both, not merely overwrite what the script mentions.
    MakeKey(HKEY_CLASSES_ROOT, "QzForced\\Stale", "old");
    MakeKey(HKEY_CLASSES_ROOT, "QzForced", "old", "Setting");
    const char* script = "HKCR { ForceRemove QzForced = s 'new' { Fresh } }";
    ASSERT_EQ(lw::RunRegistrarScript(script, {}, true), S_OK);
    // Neither Stale nor Setting is left: the key was emptied before the new default value and
    // Fresh were written.
    EXPECT_EQ(Dump(HKEY_CLASSES_ROOT, "QzForced"),
              (std::vector<std::string>{"QzForced", "QzForced [@] s:new", "QzForced\\Fresh"}));
    ASSERT_EQ(lw::RunRegistrarScript(script, {}, false), S_OK);
    EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, "QzForced"));
}

TEST(Registrar, DeleteRemovesOnRegisterOnly)
{
    MakeKey(HKEY_CLASSES_ROOT, "QzOld.Name\\CLSID", "{x}");
    // The braces after a Delete entry are accepted but create nothing: after registering,
    // QzOld.Name is absent together with its CLSID subkey.
    const char* script = "HKCR { Delete QzOld.Name { CLSID } QzNew.Name }";
    ASSERT_EQ(lw::RunRegistrarScript(script, {}, true), S_OK);
    EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, "QzOld.Name"));
    EXPECT_TRUE(Exists(HKEY_CLASSES_ROOT, "QzNew.Name"));
    // Put back before unregistering, to show that the Delete entry is passed over in that
    // direction while the ordinary key QzNew.Name is removed.
    MakeKey(HKEY_CLASSES_ROOT, "QzOld.Name", "back");
    ASSERT_EQ(lw::RunRegistrarScript(script, {}, false), S_OK);
    EXPECT_TRUE(Exists(HKEY_CLASSES_ROOT, "QzOld.Name"));
    EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, "QzNew.Name"));
    RegDeleteTreeA(HKEY_CLASSES_ROOT, "QzOld.Name");
}

TEST(Registrar, UnregisterKeepsWhatIsNotTheScripts)
{
    // A script with a default value, a text, a number and two subkeys, so the unregistration has
    // something of every kind to take away or to keep.
    const char* script =
        "HKCR { QzMixed = s 'Mixed' { val Mode = s 'a' val Level = d 3 Server = s '%MODULE%' "
        "Gone = s 'g' } }";
    ASSERT_EQ(lw::RunRegistrarScript(script, {{"MODULE", "/a/lib.so"}}, true), S_OK);
    // Another installation moved the server and someone added a value and a key of their own.
    MakeKey(HKEY_CLASSES_ROOT, "QzMixed\\Server", "/b/lib.so");
    // A value the script does not name. It must stay, and with it the key that holds it.
    MakeKey(HKEY_CLASSES_ROOT, "QzMixed", "theirs", "Extra");
    MakeKey(HKEY_CLASSES_ROOT, "QzMixed\\Theirs");
    // Run with the old module path. The Server value now reads /b/lib.so while the script would
    // have written /a/lib.so, so it is no longer the script's and stays.
    ASSERT_EQ(lw::RunRegistrarScript(script, {{"MODULE", "/a/lib.so"}}, false), S_OK);
    // The default value, Mode, Level and Gone were unchanged and are removed. QzMixed survives
    // because Extra, Server and Theirs remain in it.
    EXPECT_EQ(Dump(HKEY_CLASSES_ROOT, "QzMixed"),
              (std::vector<std::string>{"QzMixed", "QzMixed [Extra] s:theirs", "QzMixed\\Server",
                                        "QzMixed\\Server [@] s:/b/lib.so", "QzMixed\\Theirs"}));
    RegDeleteTreeA(HKEY_CLASSES_ROOT, "QzMixed");
}

struct BadScript {
    const char* script;
    const char* message; // expected in the error text, which begins "line N: "
};

class RegistrarErrors : public ::testing::TestWithParam<BadScript>
{
};

// A failure is reported in four places that must agree: the return code, the error text, the
// thread's last error and the COM error object.
TEST_P(RegistrarErrors, FailWithTheLineAndWriteNothing)
{
    const BadScript& c = GetParam();
    SetLastError(0);
    std::string error;
    // The fault comes after QzErr.First in the script, so the check at the end shows that an error
    // leaves nothing of the earlier entries behind.
    EXPECT_EQ(lw::RunRegistrarScript(c.script, {{"MODULE", "/m.so"}}, true, &error), DISP_E_EXCEPTION);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
    IErrorInfo* info = nullptr;
    // Fetches the thread's error object and takes over its reference, hence the Release below. The
    // description is likewise a BSTR the caller has to free.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    BSTR description = nullptr;
    info->GetDescription(&description);
    EXPECT_NE(CComBSTR(description).ToUtf8().find(c.message), std::string::npos);
    SysFreeString(description);
    info->Release();
    // Every script starts with a sound key that must not have been written.
    EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, "QzErr.First"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, RegistrarErrors,
    ::testing::Values(BadScript{"HKCR { QzErr.First }\nHKXX { A }", "line 2: unknown root key 'HKXX'"},
                      BadScript{"HKCR { QzErr.First\n", "'}' missing"},
                      BadScript{"HKCR { QzErr.First = s 'open\n}", "line 1: text in quotes is not closed"},
                      BadScript{"HKCR { QzErr.First }\nHKCR { B = x 'y' }", "line 2: value type 'x'"},
                      BadScript{"HKCR { QzErr.First { val V s 'a' } }", "'=' expected, found 's'"},
                      BadScript{"HKCR { QzErr.First { val = s 'a' } }", "a value name expected"},
                      BadScript{"HKCR { QzErr.First { val V = d 'ten' } }", "number expected"},
                      BadScript{"HKCR { QzErr.First { val V = d 4294967296 } }", "too large"},
                      BadScript{"HKCR { QzErr.First = s '%UNKNOWN%' }", "unknown replacement %UNKNOWN%"},
                      BadScript{"HKCR { QzErr.First = s '50% off' }", "a lone '%'"},
                      BadScript{"HKCR { QzErr.First }\n\n'HKCR' { A }", "line 3: unknown root key"},
                      BadScript{"HKCR { QzErr.First 'a\\b' }", "holds a backslash"},
                      BadScript{"HKCR { QzErr.First '' }", "is empty"},
                      BadScript{"HKCR QzErr.First", "'{' expected"},
                      BadScript{"HKCR { QzErr.First = s }", "a value expected"},
                      BadScript{"HKCR { QzErr.First = s", "at the end of the script"}));

// The script opens 10000 blocks and closes none. The message speaks of the nesting, not of a
// missing brace, so the limit on depth takes effect before the end of the script is reached.
TEST(Registrar, DeepNestingIsAnError)
{
    std::string script = "HKCR { QzErr.First ";
    for (int i = 0; i < 10000; ++i)
        script += "{ K ";
    std::string error;
    EXPECT_EQ(lw::RunRegistrarScript(script, {}, true, &error), DISP_E_EXCEPTION);
    EXPECT_NE(error.find("nested too deeply"), std::string::npos) << error;
    EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, "QzErr.First"));
}

// Replacement text is put in after the script has been split into tokens, so quotes, braces and
// keywords inside it have no meaning as syntax.
TEST(Registrar, ReplacementsAreDataOnly)
{
    // Holds what would end the string and open another root if it were parsed. The %MODULE% and %%
    // in it must also stay as they are, since replaced text is not expanded a second time.
    const std::string hostile = "/tmp/x' } } HKLM { QzEvil = s 'y' } HKCR { Qz.Hostile { '%MODULE% %% {";
    // Uses replacements in three places: inside quotes, as a bare value and as a key name. The
    // last turns "}" into a key of that name instead of closing the block.
    const char* script =
        "HKCR { Qz.Hostile { InprocServer32 = s '%MODULE%' { val Path = s %MODULE% } %KEY% } }";
    ASSERT_EQ(lw::RunRegistrarScript(script, {{"MODULE", hostile}, {"KEY", "}"}}, true), S_OK);
    EXPECT_EQ(Dump(HKEY_CLASSES_ROOT, "Qz.Hostile"),
              (std::vector<std::string>{"Qz.Hostile", "Qz.Hostile\\InprocServer32",
                                        "Qz.Hostile\\InprocServer32 [@] s:" + hostile,
                                        "Qz.Hostile\\InprocServer32 [Path] s:" + hostile, "Qz.Hostile\\}"}));
    EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, "QzEvil"));
    // Unregistering needs the same replacements, because key names and the values to compare are
    // built from them.
    ASSERT_EQ(lw::RunRegistrarScript(script, {{"MODULE", hostile}, {"KEY", "}"}}, false), S_OK);
    EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, "Qz.Hostile"));
    // A replacement cannot smuggle a backslash into a key name either.
    EXPECT_EQ(lw::RunRegistrarScript("HKCR { Qz.Hostile { %KEY% } }", {{"KEY", "..\\CLSID"}}, true),
              DISP_E_EXCEPTION);
    EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, "Qz.Hostile"));
}

} // namespace
