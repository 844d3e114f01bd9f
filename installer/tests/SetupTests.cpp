// The setup launcher's payload: the marker found across block edges, the name read across them, a
// package name with a path refused, the package written back byte for byte (a real Debian package
// where dpkg-deb is installed), the installer's command, and the exit codes of the programs.

#include "SetupPayload.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The test's own environment; POSIX leaves this declaration to the program, and RunProgram hands a
// copy of it to its children.
extern char** environ;

using namespace qz::setup;

namespace
{

// Reads the file in binary. A file that can't be opened reads as an empty string, so a missing
// file shows up in a comparison and not as an error here.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The stream is a temporary, so it is flushed and closed at the end of the statement; the next
// line of a test can already read or run on the file.
void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The folder of the running test program. The tests expect qz_setup, qz_setup_pack and qz_upraise
// beside it, so they don't depend on the current directory.
std::string ProgramFolder()
{
    char path[4096] = "";
    // readlink writes no terminating NUL, so the string is built from the returned length; a
    // failure (-1) gives an empty path.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    std::string self(path, n > 0 ? static_cast<size_t>(n) : 0);
    return self.substr(0, self.rfind('/'));
}

// Runs the program with its standard error into a file; the exit status.
int RunProgram(const std::vector<std::string>& argv, const std::string& errFile,
               const std::vector<std::string>& env = {})
{
    // posix_spawn does no search along PATH, so argv[0] must be a path. Standard output stays the
    // test's own. The result -1 stands for a program that could not be started or did not exit
    // normally, which keeps it apart from the exit codes 0 to 255.
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The extra variables go before the inherited ones: getenv takes the first match, so a
    // "ProgramFiles=" given by a test wins over one already set.
    std::vector<std::string> envText(env);
    for (char** e = environ; *e; ++e)
        envText.emplace_back(*e);
    // The pointers are taken in a second loop, once envText has its final size; a push into it
    // could move the strings and leave earlier pointers dangling.
    std::vector<char*> envp;
    for (auto& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // O_TRUNC empties the file at each start, so a test can use one error file for several runs
    // and sees just the last one's messages.
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // WEXITSTATUS means something only after a normal exit; a child ended by a signal counts as
    // -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The marker as a string, built with its length so that it is not cut at a NUL byte.
std::string Marker33()
{
    return std::string(reinterpret_cast<const char*>(Marker()), kMarkerSize);
}

// A launcher of the size whose one marker sits at the start, then filler.
std::string FakeLauncher(size_t size)
{
    // The size must be at least 3 + kMarkerSize, since resize would otherwise cut the marker
    // instead of adding filler. The filler 'z' makes the launcher's end land at an exact offset.
    std::string bytes = "ELF" + Marker33();
    bytes.resize(size, 'z');
    return bytes;
}

// What Unpack reached: found is the payload's marker, named the name behind it. The package stays
// empty when it could not be written, so comparing it also checks WritePackage.
struct Unpacked {
    bool found = false;
    bool named = false;
    std::string name;
    std::string package;
};

// Takes the payload apart with the library's own steps, without starting a launcher. The order
// matters: the scan result of ScanForPayload is what ReadPackageName and WritePackage continue
// from, and a step runs only if the one before it succeeded.
Unpacked Unpack(const std::string& packed, const std::string& out)
{
    Unpacked u;
    std::FILE* f = std::fopen(packed.c_str(), "rb");
    ScanResult scan = ScanForPayload(f);
    u.found = scan.found;
    std::u16string wide;
    if (u.found && (u.named = ReadPackageName(f, scan, &wide))) {
        u.name = ToUtf8(wide);
        if (WritePackage(f, scan, out) == kOk)
            u.package = ReadAll(out);
    }
    std::fclose(f);
    return u;
}

} // namespace

// Puts the payload's marker and name at chosen offsets relative to the kBlock edges by varying the
// launcher's size alone. A scan that looked at one block at a time would pass the first case and
// miss the marker in the second.
TEST(SetupPayload, TheMarkerAndTheNameAreFoundWhereverTheBlocksEnd)
{
    lw::test::TempDir folder;
    const std::string package = folder.path() + "/payload.deb";
    std::string bytes;
    // 7 and 256 have no common factor, so the bytes run through all 256 values, NUL and line ends
    // included, about 39 times. A copy made as text or as a C string would differ.
    for (int i = 0; i < 10000; ++i)
        bytes += static_cast<char>(i * 7);
    WriteAll(package, bytes);
    const std::string longName = std::string(200, 'n') + ".deb"; // ends in the next block
    const struct {
        size_t launcherSize;
        std::string name;
        const char* what;
    } cases[] = {
        {1000, "qz-k7_3.90.0_amd64.deb", "marker inside a block"},
        {kBlock - 10, "qz-k7_3.90.0_amd64.deb", "marker across the block edge"},
        {2 * kBlock - kMarkerSize, "qz-k7_3.90.0_amd64.deb", "marker ending at the block's end"},
        {kBlock - kMarkerSize - 100, longName, "name ending in the next block"},
    };
    for (const auto& c : cases) {
        const std::string launcher = folder.path() + "/launcher";
        WriteAll(launcher, FakeLauncher(c.launcherSize));
        const std::string packed = folder.path() + "/packed";
        ASSERT_TRUE(Pack(launcher, c.name, package, packed)) << c.what;
        const Unpacked u = Unpack(packed, folder.path() + "/out.deb");
        EXPECT_TRUE(u.found) << c.what;
        EXPECT_TRUE(u.named) << c.what;
        EXPECT_EQ(u.name, c.name) << c.what;
        EXPECT_EQ(u.package, bytes) << c.what;
    }
    // The launcher alone holds only its own marker.
    const std::string alone = folder.path() + "/alone";
    // The marker that a launcher carries as part of its own code must not be taken for a payload;
    // it takes a second one.
    WriteAll(alone, FakeLauncher(5000));
    EXPECT_FALSE(Unpack(alone, folder.path() + "/none.deb").found);
    // A name without its end within the next block.
    const std::string launcher = folder.path() + "/launcher";
    WriteAll(launcher, FakeLauncher(100));
    std::string broken = ReadAll(launcher) + Marker33();
    // Two blocks of 'a' without an end make sure the name's reader gives up instead of reading on:
    // the marker is found, the name is not.
    broken += std::string(2 * kBlock, 'a'); // no NUL character
    WriteAll(folder.path() + "/broken", broken);
    const Unpacked u = Unpack(folder.path() + "/broken", folder.path() + "/b.deb");
    EXPECT_TRUE(u.found);
    EXPECT_FALSE(u.named);
}

// The name comes out of the packed file and becomes part of a path, so it has to be a single
// visible file name ending in ".deb". The refused cases cover folders with either slash, hidden
// names, a bare extension, control characters and a ".deb" that is not at the end.
TEST(SetupPayload, OnlyPlainDebianFileNamesAreWritten)
{
    const struct {
        const char* name;
        bool ok;
    } cases[] = {
        {"qz-k7_3.90.0_amd64.deb", true},
        {"a.deb", true},
        {"../evil.deb", false},
        {"/etc/cron.d/x.deb", false},
        {"sub/a.deb", false},
        {"a\\b.deb", false},
        {".deb", false},
        {".hidden.deb", false},
        {"setup.exe", false},
        {"", false},
        {"line\nbreak.deb", false},
        {"a.deb.sh", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSafePackageName(c.name), c.ok) << c.name;
    // 304 characters, more than the 255 bytes that common Linux file systems allow for a name.
    EXPECT_FALSE(IsSafePackageName(std::string(300, 'a') + ".deb"));
}

// Shows how the command is put together: the first elevator of the list, left out for root, then
// dpkg by its full path, the user's options and last "--install" with the package. An argument
// beginning with "/x" turns it into a removal by package name and drops the other arguments; "/X"
// is an ordinary option. Without root and without an elevator the command is empty.
TEST(SetupInstaller, TheCommandIsDpkgThroughTheElevatorByAbsolutePath)
{
    using V = std::vector<std::string>;
    const V both{"/usr/bin/pkexec", "/usr/bin/sudo"};
    const struct {
        V args;
        bool root;
        V elevators;
        V expected;
    } cases[] = {
        {{}, false, both, {"/usr/bin/pkexec", "/usr/bin/dpkg", "--install", "/p/qz.deb"}},
        {{}, false, {"/usr/bin/sudo"}, {"/usr/bin/sudo", "/usr/bin/dpkg", "--install", "/p/qz.deb"}},
        {{}, true, both, {"/usr/bin/dpkg", "--install", "/p/qz.deb"}},
        {{"--force-downgrade", "--no-triggers"},
         false,
         both,
         {"/usr/bin/pkexec", "/usr/bin/dpkg", "--force-downgrade", "--no-triggers", "--install",
          "/p/qz.deb"}},
        {{"/x"}, false, both, {"/usr/bin/pkexec", "/usr/bin/dpkg", "--remove", "qz-k7"}},
        {{"/xyz", "more"}, false, both, {"/usr/bin/pkexec", "/usr/bin/dpkg", "--remove", "qz-k7"}},
        {{"/X"}, false, both, {"/usr/bin/pkexec", "/usr/bin/dpkg", "/X", "--install", "/p/qz.deb"}},
        {{}, false, {}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InstallerCommand(c.args, "/p/qz.deb", "qz-k7", c.root, c.elevators), c.expected)
            << (c.args.empty() ? "" : c.args[0]);
    // The exit codes are fixed numbers that callers of the launcher can see; the launcher test
    // below expects 248 and 243 from the real program.
    EXPECT_EQ(ExitCodeOf(kNoSignature), 248);
    EXPECT_EQ(ExitCodeOf(kBadName), 243);
    EXPECT_EQ(ExitCodeOf(kLaunchFailed), 244);
}

// Runs the real launcher, first without a payload and then with one whose name climbs out of its
// folder. Both must end with their own exit code before a folder or file is made.
TEST(SetupLauncher, WithoutPayloadOrWithAPathAsNameItStopsBeforeWritingAnything)
{
    lw::test::TempDir folder;
    const std::string setup = ProgramFolder() + "/qz_setup";
    const std::string err = folder.path() + "/stderr.txt";
    // Points the launcher's target folder into the temporary one, so that whatever it wrote would
    // be seen here and the machine's real folders stay out of the test.
    const std::string programFiles = "ProgramFiles=" + folder.path() + "/pf";
    EXPECT_EQ(RunProgram({setup}, err, {programFiles}), 248);
    EXPECT_NE(ReadAll(err).find("VkUnpack: Error reading signature."), std::string::npos) << ReadAll(err);

    const std::string package = folder.path() + "/p.deb";
    WriteAll(package, "not really a package");
    const std::string packed = folder.path() + "/evil-setup";
    // Pack takes the name as given, which is how the test gets a bad name past it into the file.
    // From a folder directly below "pf", "../../" leads to the temporary folder, where the stat
    // below looks for escape.deb.
    ASSERT_TRUE(Pack(setup, "../../escape.deb", package, packed));
    EXPECT_EQ(RunProgram({packed}, err, {programFiles}), 243);
    EXPECT_NE(ReadAll(err).find("not a plain .deb file name"), std::string::npos) << ReadAll(err);
    struct stat st {
    };
    EXPECT_NE(::stat((folder.path() + "/pf").c_str(), &st), 0); // nothing written
    EXPECT_NE(::stat((folder.path() + "/escape.deb").c_str(), &st), 0);

    // The packer refuses such a name too.
    EXPECT_EQ(
        RunProgram({ProgramFolder() + "/qz_setup_pack", setup, folder.path() + "/a b/../x.sh", packed}, err),
        1);
}

// The whole way with a real package: dpkg-deb builds it, qz_setup_pack joins it to the launcher,
// Unpack takes it out again. The launcher itself is not started, as that would go on to install
// the package.
TEST(SetupLauncher, ARealDebianPackageComesOutOfThePackedLauncherByteForByte)
{
    if (::access("/usr/bin/dpkg-deb", X_OK) != 0)
        GTEST_SKIP() << "dpkg-deb is not installed";
    lw::test::TempDir folder;
    const std::string tree = folder.path() + "/tree";
    ASSERT_TRUE(MakeFolders(tree + "/DEBIAN"));
    ASSERT_TRUE(MakeFolders(tree + "/opt/qz-test"));
    // The fields dpkg-deb wants before it builds a package. It also checks the permissions of the
    // DEBIAN folder, which is why they are set to 0755 below whatever the umask is.
    WriteAll(tree + "/DEBIAN/control", "Package: qz-test\nVersion: 1.0\nArchitecture: all\n"
                                       "Maintainer: Test <t@example.invalid>\nDescription: test package\n");
    WriteAll(tree + "/opt/qz-test/readme", "hello\n");
    ::chmod((tree + "/DEBIAN").c_str(), 0755);
    const std::string deb = folder.path() + "/qz-test_1.0_all.deb";
    const std::string err = folder.path() + "/err.txt";
    // The option --root-owner-group records root as the owner of the files, so the build needs
    // neither root nor fakeroot.
    ASSERT_EQ(RunProgram({"/usr/bin/dpkg-deb", "--root-owner-group", "--build", tree, deb}, err), 0)
        << ReadAll(err);

    const std::string packed = folder.path() + "/qz-setup";
    ASSERT_EQ(
        RunProgram({ProgramFolder() + "/qz_setup_pack", ProgramFolder() + "/qz_setup", deb, packed}, err), 0)
        << ReadAll(err);
    const std::string out = folder.path() + "/unpacked.deb";
    const Unpacked u = Unpack(packed, out);
    ASSERT_TRUE(u.found);
    // The packer was given a full path; the name in the payload is its last part alone.
    EXPECT_EQ(u.name, "qz-test_1.0_all.deb");
    EXPECT_EQ(u.package, ReadAll(deb));
    // The equal bytes are checked once more by the tool that has to read them: dpkg-deb must
    // accept the unpacked file.
    EXPECT_EQ(RunProgram({"/usr/bin/dpkg-deb", "--info", out}, err), 0) << ReadAll(err);
}

// pkexec clears the environment and starts its program in root's home folder: the helper runs
// itself again through it, and as root sets UPRAISER and its folder for the command.
TEST(Upraise, WithoutRootTheHelperRunsItselfAgainThroughTheElevator)
{
    // The argument "a b" must stay one element, which shows that the command is not joined into a
    // line and split again.
    const std::vector<std::string> command{"ls", "-l", "a b"};
    EXPECT_EQ(UpraiseCommand(command, true, "/opt/qz/qz_upraise", "/usr/bin/pkexec"), command);
    EXPECT_EQ(UpraiseCommand(command, false, "/opt/qz/qz_upraise", "/usr/bin/pkexec"),
              (std::vector<std::string>{"/usr/bin/pkexec", "/opt/qz/qz_upraise", "ls", "-l", "a b"}));
    // An empty elevator means there is no way to get root; the helper's main turns the empty
    // command into exit code 253.
    EXPECT_TRUE(UpraiseCommand(command, false, "/opt/qz/qz_upraise", "").empty());
}

// Runs the helper as a program. The usage part works for any user; the rest starts commands and so
// needs root, and is skipped otherwise.
TEST(Upraise, UsageWithoutArgumentsAndTheCommandsOwnExitCode)
{
    lw::test::TempDir folder;
    const std::string upraise = ProgramFolder() + "/qz_upraise";
    const std::string err = folder.path() + "/err.txt";
    EXPECT_EQ(RunProgram({upraise}, err), 255);
    EXPECT_EQ(ReadAll(err), "Usage: Upraiser [-cd] [-h] <commmand>\noptions:\n"
                            " -cd changes the current directory to where Upraiser is located.\n"
                            " -h  hides the launched process.\n");
    if (::geteuid() != 0)
        GTEST_SKIP() << "the command would need pkexec's authentication";
    // As root the command starts directly: its exit code comes back, options are taken off.
    EXPECT_EQ(RunProgram({upraise, "-cd", "-h", "/bin/false"}, err), 1);
    EXPECT_EQ(RunProgram({upraise, "/bin/true"}, err), 0);
    // A bare program name is found along PATH, as the command would be found from a prompt.
    EXPECT_EQ(RunProgram({upraise, "-h", "false"}, err), 1) << ReadAll(err);
    EXPECT_EQ(RunProgram({upraise, "true"}, err), 0) << ReadAll(err);
    // The command starts in the helper's folder and finds UPRAISER=OK.
    const std::string seen = folder.path() + "/seen.txt";
    // The shell gets "sh" as $0 and the file as $1, so the path is not pasted into the script. The
    // result goes to a file because RunProgram catches standard error alone.
    EXPECT_EQ(
        RunProgram({upraise, "-cd", "/bin/sh", "-c", "echo \"$UPRAISER $PWD\" > \"$1\"", "sh", seen}, err), 0)
        << ReadAll(err);
    EXPECT_EQ(ReadAll(seen), "OK " + ProgramFolder() + "\n");
    EXPECT_EQ(RunProgram({upraise, "/no/such/program"}, err), 253);
    // The number behind "Error " is errno and is left unchecked; the text after it must repeat the
    // helper's arguments.
    EXPECT_NE(ReadAll(err).find("Error "), std::string::npos);
    EXPECT_NE(ReadAll(err).find(" ShellExecute /no/such/program"), std::string::npos) << ReadAll(err);
}
