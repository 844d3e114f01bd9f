/*
 * Checks that version records embedded in ELF files can be read back through the Windows version
 * calls. One record sits in this test program and another in a plug-in beside it. A read takes
 * three steps: ask for the size, fill a block of that size, then query the block by path. The
 * later tests copy the plug-in into a temporary directory, rename, cut or overwrite parts of it,
 * and expect either a refusal or a block whose values stay inside it.
 */
#include "TempDir.h"

#include "win32/error.h"
#include "win32/module.h"
#include "win32/version.h"

#include <algorithm>
#include <cstring>
#include <elf.h>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

// ProgramRecordRoundTrip reads this record back, so a change here needs the same change there.
// Each version macro packs two 16-bit halves: 7 and 2 become 0x00070002, and 0 and 15 become
// 0x0000000F. The strings go in as name and value pairs. Comments is present but empty, which lets
// the test tell an empty value from a missing one.
QZ_VERSION_RESOURCE(QZ_VERSION_MS(7, 2), QZ_VERSION_LS(0, 15), QZ_VERSION_MS(7, 2), QZ_VERSION_LS(1, 0),
                    VS_FF_PRERELEASE, VFT_APP, "CompanyName", "Varnok", "FileVersion", "7.2.0.15",
                    "ProductName", "Qz-K7 tests", "Comments", "");

namespace
{

using lw::test::TempDir;

std::string ProgramPath()
{
    char buffer[4096];
    const DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    return std::string(buffer, n);
}

std::string PluginPath()
{
    // The name is appended directly, so the folder must come with its trailing separator, and the
    // plug-in must lie next to the test program.
    return lw::GetProgramFolder() + "libqz_testplugin.so";
}

std::vector<BYTE> VersionBlock(const std::string& file)
{
    // Starting from 99 makes the later check for 0 prove that the call wrote to the handle.
    DWORD handle = 99;
    const DWORD size = GetFileVersionInfoSizeA(file.c_str(), &handle);
    EXPECT_EQ(handle, 0u);
    std::vector<BYTE> block(size);
    // A file without a record gives size 0 and so an empty block; the tests that need a record
    // assert that the block is not empty.
    if (size) {
        EXPECT_TRUE(GetFileVersionInfoA(file.c_str(), 0, size, block.data()));
    }
    return block;
}

// Looks a string up under the fixed table 040904b0. A missing name gives "(none)", so it cannot be
// confused with a value that is present but empty.
std::string Query(const std::vector<BYTE>& block, const char* name)
{
    LPVOID value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), (std::string("\\StringFileInfo\\040904b0\\") + name).c_str(), &value,
                        &length))
        return "(none)";
    EXPECT_EQ(length, std::strlen(static_cast<const char*>(value)) + 1);
    return static_cast<const char*>(value);
}

TEST(VersionResource, ProgramRecordRoundTrip)
{
    const std::vector<BYTE> block = VersionBlock(ProgramPath());
    ASSERT_FALSE(block.empty());

    LPVOID value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    VS_FIXEDFILEINFO fixed;
    // Copying into a local structure lets the fields be read whatever the alignment of the value
    // inside the block.
    std::memcpy(&fixed, value, sizeof fixed);
    EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed.dwStrucVersion, 0x00010000u);
    EXPECT_EQ(fixed.dwFileVersionMS, 0x00070002u);
    EXPECT_EQ(fixed.dwFileVersionLS, 0x0000000Fu);
    EXPECT_EQ(fixed.dwProductVersionMS, 0x00070002u);
    EXPECT_EQ(fixed.dwProductVersionLS, 0x00010000u);
    EXPECT_EQ(fixed.dwFileFlagsMask, VS_FFI_FILEFLAGSMASK);
    EXPECT_EQ(fixed.dwFileFlags, VS_FF_PRERELEASE);
    EXPECT_EQ(fixed.dwFileType, VFT_APP);

    EXPECT_EQ(Query(block, "FileVersion"), "7.2.0.15");
    EXPECT_EQ(Query(block, "ProductName"), "Qz-K7 tests");
    EXPECT_EQ(Query(block, "CompanyName"), "Varnok");
    EXPECT_EQ(Query(block, "companyname"), "Varnok") << "names compare ignoring case";
    EXPECT_EQ(Query(block, "Comments"), "");
    EXPECT_EQ(Query(block, "LegalCopyright"), "(none)");
    // The table name compares without regard to case too. The three lookups after it must fail:
    // another language, a table path with no string name, and an unknown root.
    EXPECT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904B0\\FileVersion", &value, &length));
    EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\040704b0\\FileVersion", &value, &length));
    EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0", &value, &length));
    EXPECT_FALSE(VerQueryValueA(block.data(), "\\Other", &value, &length));

    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length));
    ASSERT_EQ(length, 4u);
    WORD translation[2];
    std::memcpy(translation, value, sizeof translation);
    // The two words are the halves of the table name used in the queries: 0x0409 and 0x04B0
    // together spell 040904b0.
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 0x04B0);

    // A copy of the block answers as well: it holds no pointers.
    const std::vector<BYTE> copy = block;
    EXPECT_EQ(Query(copy, "FileVersion"), "7.2.0.15");
}

TEST(VersionResource, LibraryRecordAndBufferSize)
{
    const std::vector<BYTE> block = VersionBlock(PluginPath());
    ASSERT_FALSE(block.empty());
    LPVOID value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &value, &length));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed->dwFileVersionMS, QZ_VERSION_MS(1, 2));
    EXPECT_EQ(fixed->dwFileVersionLS, QZ_VERSION_LS(3, 4));
    EXPECT_EQ(fixed->dwFileType, VFT_DLL);
    EXPECT_EQ(Query(block, "FileVersion"), "1.2.3.4");
    EXPECT_EQ(Query(block, "ProductName"), "Qz test plug-in");

    // One byte less than the reported size must already be refused, which shows that the size is
    // exact and not merely generous.
    std::vector<BYTE> small(block.size() - 1);
    EXPECT_FALSE(
        GetFileVersionInfoA(PluginPath().c_str(), 0, static_cast<DWORD>(small.size()), small.data()));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

std::vector<char> Bytes(const std::string& path)
{
    const std::string text = lw::test::ReadFile(path);
    return std::vector<char>(text.begin(), text.end());
}

// Writes only the first length bytes, which is how the truncation test cuts a file. The length
// must not exceed bytes.size().
void Save(const std::string& path, const std::vector<char>& bytes, size_t length)
{
    lw::test::WriteFile(path, std::string(bytes.data(), length));
}

DWORD SizeOf(const std::string& path)
{
    // Clearing the last error first ensures that a code read afterwards comes from this call and
    // not from an earlier one.
    SetLastError(0);
    return GetFileVersionInfoSizeA(path.c_str(), nullptr);
}

TEST(VersionResource, FilesWithoutARecord)
{
    TempDir dir;
    EXPECT_EQ(SizeOf(dir.file("missing")), 0u);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    lw::test::WriteFile(dir.file("text"), "just some text, long enough to be read as a header ........");
    EXPECT_EQ(SizeOf(dir.file("text")), 0u);
    EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT);
    // A directory has a valid path but no file content to read, so it must give size 0 as well.
    EXPECT_EQ(SizeOf(dir.path()), 0u);

    // The plug-in with its section renamed: an ELF file without a version record.
    std::vector<char> bytes = Bytes(PluginPath());
    const std::string name = ".qzversion";
    size_t renamed = 0;
    // Overwrites each occurrence of the name in place. The replacement also has 10 characters, so
    // no offset in the file moves and it remains a well-formed ELF file.
    for (auto it = bytes.begin();
         (it = std::search(it, bytes.end(), name.begin(), name.end())) != bytes.end(); ++it) {
        std::memcpy(&*it, ".qzvxxxxxx", name.size());
        ++renamed;
    }
    // Without this check the test could pass on a plug-in that never contained the section name.
    ASSERT_GT(renamed, 0u);
    Save(dir.file("plain.so"), bytes, bytes.size());
    EXPECT_EQ(SizeOf(dir.file("plain.so")), 0u);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
    BYTE block[256];
    EXPECT_FALSE(GetFileVersionInfoA(dir.file("plain.so").c_str(), 0, sizeof block, block));
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
}

TEST(VersionResource, TruncatedFilesAreRefused)
{
    TempDir dir;
    const std::vector<char> bytes = Bytes(PluginPath());
    // Keeps the lengths below valid: those up to 256 stay short of the full file, and subtracting
    // 80 from the size cannot wrap below zero.
    ASSERT_GT(bytes.size(), 1024u);
    std::vector<size_t> lengths;
    // Three groups of cuts: each length up to 256, which covers the 64-byte ELF header, then steps
    // of a 64th of the file, then the last 80 lengths before the full size. The full size itself
    // is left out, since that file would be accepted.
    for (size_t n = 0; n <= 256; ++n)
        lengths.push_back(n);
    for (size_t k = 1; k < 64; ++k)
        lengths.push_back(bytes.size() * k / 64);
    for (size_t n = bytes.size() - 80; n < bytes.size(); ++n)
        lengths.push_back(n);
    const std::string path = dir.file("cut.so");
    for (size_t n : lengths) {
        Save(path, bytes, n);
        EXPECT_EQ(SizeOf(path), 0u) << "length " << n;
    }
}

// Offsets of the section header table and of the version section, read independently.
struct Layout {
    // versionSize stays 0 when no section has the wanted name, and DamagedHeadersNeverCrash
    // asserts on that before it uses the offsets.
    uint64_t sectionHeaders = 0, sectionHeadersEnd = 0, versionOffset = 0, versionSize = 0;
};

// Finds the sections by walking the header table, where entry i starts at e_shoff + i *
// e_shentsize, and takes their names from the section that e_shstrndx selects. Offsets are used as
// read, so the input must be an intact ELF file.
Layout ReadLayout(const std::vector<char>& bytes)
{
    Layout layout;
    Elf64_Ehdr eh;
    std::memcpy(&eh, bytes.data(), sizeof eh);
    layout.sectionHeaders = eh.e_shoff;
    // The count and the entry size are 16-bit fields that would be multiplied as int; widening one
    // first keeps a large product from overflowing.
    layout.sectionHeadersEnd = eh.e_shoff + uint64_t(eh.e_shnum) * eh.e_shentsize;
    Elf64_Shdr names;
    std::memcpy(&names, bytes.data() + eh.e_shoff + uint64_t(eh.e_shstrndx) * eh.e_shentsize, sizeof names);
    for (unsigned i = 0; i < eh.e_shnum; ++i) {
        Elf64_Shdr sh;
        std::memcpy(&sh, bytes.data() + eh.e_shoff + uint64_t(i) * eh.e_shentsize, sizeof sh);
        if (!std::strcmp(bytes.data() + names.sh_offset + sh.sh_name, ".qzversion")) {
            layout.versionOffset = sh.sh_offset;
            layout.versionSize = sh.sh_size;
        }
    }
    return layout;
}

// A damaged record may still be accepted, so a failed lookup is fine here. A lookup that succeeds
// must return a range that lies wholly within the block.
void QueryEverything(const std::vector<BYTE>& block)
{
    LPVOID value = nullptr;
    UINT length = 0;
    for (const char* key : {"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\040904b0\\FileVersion",
                            "\\StringFileInfo\\040904b0\\ProductName", "\\StringFileInfo\\040904b0\\X"})
        if (VerQueryValueA(block.data(), key, &value, &length)) {
            ASSERT_GE(static_cast<const BYTE*>(value), block.data());
            ASSERT_LE(static_cast<const BYTE*>(value) + length, block.data() + block.size()) << key;
        }
}

TEST(VersionResource, DamagedHeadersNeverCrash)
{
    TempDir dir;
    const std::vector<char> original = Bytes(PluginPath());
    const Layout layout = ReadLayout(original);
    ASSERT_GT(layout.versionSize, 0u);
    const std::string path = dir.file("damaged.so");

    // Chosen damage to the ELF header.
    const struct {
        // The value bytes are in file order, lowest first, so the first patch sets e_shoff to
        // 0x7FFFFFFFFFFFFFF0. Adding a table size to that passes the signed 64-bit maximum, while
        // the all-ones patch wraps even unsigned arithmetic.
        size_t offset;
        std::vector<unsigned char> value;
    } patches[] = {
        {offsetof(Elf64_Ehdr, e_shoff), {0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
        {offsetof(Elf64_Ehdr, e_shoff), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {offsetof(Elf64_Ehdr, e_shnum), {0xFF, 0xFF}},
        {offsetof(Elf64_Ehdr, e_shnum), {0x00, 0x00}},
        {offsetof(Elf64_Ehdr, e_shentsize), {0x00, 0x00}},
        {offsetof(Elf64_Ehdr, e_shentsize), {0xFF, 0xFF}},
        {offsetof(Elf64_Ehdr, e_shstrndx), {0xFF, 0xFF}},
        {offsetof(Elf64_Ehdr, e_shstrndx), {0x00, 0x00}},
        {EI_CLASS, {ELFCLASS32}},
        {EI_DATA, {ELFDATA2MSB}},
    };
    for (const auto& p : patches) {
        std::vector<char> bytes = original;
        std::memcpy(bytes.data() + p.offset, p.value.data(), p.value.size());
        Save(path, bytes, bytes.size());
        EXPECT_EQ(SizeOf(path), 0u) << "patch at " << p.offset;
    }

    // Random damage to the section headers, the section names and the record itself.
    std::mt19937 random(1234);
    // The generator has a fixed seed, so a failing round comes up again on the next run. Even
    // rounds damage the section headers, odd rounds the record.
    for (int round = 0; round < 400; ++round) {
        std::vector<char> bytes = original;
        const bool record = round % 2 == 1;
        const uint64_t from = record ? layout.versionOffset : layout.sectionHeaders;
        const uint64_t to = record ? layout.versionOffset + layout.versionSize : layout.sectionHeadersEnd;
        const int flips = 1 + static_cast<int>(random() % 8);
        for (int f = 0; f < flips; ++f)
            bytes[from + random() % (to - from)] = static_cast<char>(random());
        Save(path, bytes, bytes.size());
        const DWORD size = SizeOf(path);
        // Both outcomes are allowed. Once a size has been reported, though, the read with that
        // size must succeed and the values must stay in bounds.
        if (size == 0)
            continue;
        std::vector<BYTE> block(size);
        ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data()));
        QueryEverything(block);
    }

    // Pure garbage, with and without the ELF magic.
    for (int round = 0; round < 50; ++round) {
        // At least 64 bytes, the size of the ELF header, and at most 4159.
        std::vector<char> bytes(64 + random() % 4096);
        for (char& b : bytes)
            b = static_cast<char>(random());
        // Even rounds get valid identification bytes, so the random data lands in the header
        // fields that follow instead of failing on the magic.
        if (round % 2 == 0) {
            std::memcpy(bytes.data(), ELFMAG, SELFMAG);
            bytes[EI_CLASS] = ELFCLASS64;
            bytes[EI_DATA] = ELFDATA2LSB;
        }
        Save(path, bytes, bytes.size());
        const DWORD size = SizeOf(path);
        if (size) {
            std::vector<BYTE> block(size);
            ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data()));
            QueryEverything(block);
        }
    }
}

TEST(VersionResource, RecordLayout)
{
    // The record as the macro lays it out: header, pairs, a final NUL, padding to 4 bytes.
    constexpr auto record = lw::MakeVersionRecord(1, 2, 3, 4, VS_FF_DEBUG, VFT_DLL, "A", "bc");
    // The record is a compile-time constant, so a wrong size or pair count stops the build. The
    // count is of pairs, not strings: "A" and "bc" make 1.
    static_assert(sizeof(record) % 4 == 0);
    static_assert(record.header.size == sizeof(record));
    static_assert(record.header.stringCount == 1);
    // "A" takes 2 bytes with its NUL, "bc" takes 3 and the final NUL 1, which makes 6. Both
    // strings need the explicit length because they contain NULs.
    EXPECT_EQ(std::string(record.strings, 6), std::string("A\0bc\0\0", 6));
    EXPECT_EQ(record.header.magic, 0x52565A51u);
    EXPECT_EQ(record.header.fixed.dwFileFlags, VS_FF_DEBUG);
}

} // namespace
