#pragma once
// Version resources. Linux binaries have none, so each deliverable carries one version record in an
// ELF section of its own, ".qzversion", defined by QZ_VERSION_RESOURCE in one of its sources:
//
//   QZ_VERSION_RESOURCE(QZ_VERSION_MS(7, 2), QZ_VERSION_LS(0, 15), QZ_VERSION_MS(7, 2), QZ_VERSION_LS(0, 0),
//                       VS_FF_PRERELEASE, VFT_DLL,
//                       "CompanyName", "Varnok", "FileVersion", "7.2.0.15", "ProductName", "Qz-K7");
//
// GetFileVersionInfo* read the record back from the file itself (parsing its ELF64 section headers);
// VerQueryValueA answers "\\", "\\VarFileInfo\\Translation" and
// "\\StringFileInfo\\040904b0\\<Name>" from it.
//
// Record layout (little-endian, 4-byte aligned): VersionRecordHeader, then stringCount pairs of
// NUL-terminated UTF-8 texts (name, value), then one more NUL and zero padding up to `size`.

#include "win32/error.h"
#include "win32/export.h"
#include "win32/types.h"

#include <cstddef>

struct VS_FIXEDFILEINFO {
    DWORD dwSignature; // VS_FFI_SIGNATURE
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52, "13 DWORDs");

constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BDu;
constexpr DWORD VS_FFI_STRUCVERSION = 0x00010000u;
constexpr DWORD VS_FFI_FILEFLAGSMASK = 0x3Fu;
constexpr DWORD VS_FF_DEBUG = 0x1;
constexpr DWORD VS_FF_PRERELEASE = 0x2;
constexpr DWORD VS_FF_PATCHED = 0x4;
constexpr DWORD VS_FF_PRIVATEBUILD = 0x8;
constexpr DWORD VS_FF_INFOINFERRED = 0x10;
constexpr DWORD VS_FF_SPECIALBUILD = 0x20;
constexpr DWORD VOS_UNKNOWN = 0;
constexpr DWORD VOS_NT_WINDOWS32 = 0x00040004u;
constexpr DWORD VFT_UNKNOWN = 0;
constexpr DWORD VFT_APP = 1;
constexpr DWORD VFT_DLL = 2;
constexpr DWORD VFT2_UNKNOWN = 0;

// Size of the version block of a file; 0 with ERROR_RESOURCE_TYPE_NOT_FOUND when it has no
// ".qzversion" section, ERROR_BAD_EXE_FORMAT when it is no readable ELF64 file, ERROR_INVALID_DATA
// when the section holds no valid record, ERROR_FILE_NOT_FOUND ... *handle is set to 0.
QZWIN32_API DWORD GetFileVersionInfoSizeA(LPCSTR fileName, LPDWORD handle);
// Copies the version block; a buffer smaller than the block fails with ERROR_INSUFFICIENT_BUFFER
// (nothing is truncated, so VerQueryValueA never reads past what was copied).
QZWIN32_API BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD handle, DWORD length, LPVOID data);
// Points into the block: "\\" the VS_FIXEDFILEINFO (length 52), "\\VarFileInfo\\Translation" the
// language and code page WORDs (length 4), "\\StringFileInfo\\<lang><cp>\\<Name>" the text (length
// in characters with the terminator). Names compare ignoring case. FALSE when absent.
QZWIN32_API BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* length);

constexpr DWORD QZ_VERSION_MS(WORD major, WORD minor)
{
    return (DWORD(major) << 16) | minor;
}
constexpr DWORD QZ_VERSION_LS(WORD build, WORD revision)
{
    return (DWORD(build) << 16) | revision;
}

namespace lw
{

constexpr DWORD kVersionRecordMagic = 0x52565A51u; // "QZVR"
constexpr WORD kVersionRecordFormat = 1;
constexpr WORD kVersionLanguage = 0x0409; // U.S. English
constexpr WORD kVersionCodePage = 0x04B0; // Unicode, as the system's resources declare

struct VersionRecordHeader {
    DWORD magic;      // kVersionRecordMagic
    WORD format;      // kVersionRecordFormat
    WORD stringCount; // name/value pairs that follow
    DWORD size;       // bytes of the whole record
    WORD language;    // these two WORDs are \VarFileInfo\Translation
    WORD codePage;
    VS_FIXEDFILEINFO fixed;
};
static_assert(sizeof(VersionRecordHeader) == 68, "fixed layout");
static_assert(offsetof(VersionRecordHeader, fixed) == 16, "fixed layout");

template <size_t N> struct VersionRecord {
    VersionRecordHeader header;
    char strings[N];
};

template <size_t... N>
consteval auto MakeVersionRecord(DWORD fileMS, DWORD fileLS, DWORD productMS, DWORD productLS, DWORD flags,
                                 DWORD fileType, const char (&... texts)[N])
{
    static_assert(sizeof...(N) % 2 == 0, "version strings come as name/value pairs");
    static_assert(sizeof...(N) / 2 <= 0xFFFF, "too many version strings");
    constexpr size_t total = (N + ... + size_t(0)) + 1;
    VersionRecord<total> record{};
    record.header.magic = kVersionRecordMagic;
    record.header.format = kVersionRecordFormat;
    record.header.stringCount = static_cast<WORD>(sizeof...(N) / 2);
    record.header.size = static_cast<DWORD>(sizeof(VersionRecord<total>));
    record.header.language = kVersionLanguage;
    record.header.codePage = kVersionCodePage;
    record.header.fixed = VS_FIXEDFILEINFO{VS_FFI_SIGNATURE,
                                           VS_FFI_STRUCVERSION,
                                           fileMS,
                                           fileLS,
                                           productMS,
                                           productLS,
                                           VS_FFI_FILEFLAGSMASK,
                                           flags,
                                           VOS_NT_WINDOWS32,
                                           fileType,
                                           VFT2_UNKNOWN,
                                           0,
                                           0};
    size_t at = 0;
    auto append = [&](const char* text, size_t size) {
        for (size_t i = 0; i + 1 < size; ++i) {
            if (text[i] == '\0')
                throw "a version string must not contain a NUL"; // stops the constant evaluation
            record.strings[at++] = text[i];
        }
        record.strings[at++] = '\0';
    };
    (append(texts, N), ...);
    record.strings[at] = '\0';
    return record;
}

} // namespace lw

// Defines the version record of the file (program or library) that this source is linked into.
// Use once per deliverable, at namespace scope.
#define QZ_VERSION_RESOURCE(fileMS, fileLS, productMS, productLS, flags, fileType, ...)                      \
    __attribute__((section(".qzversion"), used)) static constexpr auto qz_versionRecord =                    \
        ::lw::MakeVersionRecord(fileMS, fileLS, productMS, productLS, flags, fileType, __VA_ARGS__)
