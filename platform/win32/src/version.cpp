/*
 * Serves the Win32 version queries from a record stored in an ELF section named ".qzversion". The
 * size call and the copy call each read the file anew through ReadRecord, which walks the section
 * headers and takes the first record that ValidRecord accepts. VerQueryValueA then works on the
 * caller's copy alone and returns pointers into it. A caller therefore asks for the size, fetches
 * the block, and keeps it alive while using the query results.
 */
#include "win32/version.h"

#include "files_internal.h"
#include "win32/error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// Both limits are tested before a vector is sized from the file's own numbers, so a damaged header
// cannot ask for a huge allocation: 64 MiB for the names, 1 MiB for the version section.
constexpr uint64_t kMaxSectionNames = 64u << 20;
constexpr uint64_t kMaxVersionSection = 1u << 20;
constexpr char kSectionName[] = ".qzversion";

// Reads ranges of a file, refusing any range that does not lie inside it.
class FileReader
{
  public:
    // Borrows the descriptor, which must stay open as long as the reader is used.
    explicit FileReader(int fd) : m_fd(fd)
    {
        struct stat st {
        };
        // If fstat fails the size is 0, and every read of one byte or more is refused.
        m_size = fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    }
    uint64_t size() const { return m_size; }
    bool read(uint64_t offset, void* out, uint64_t count) const
    {
        // Comparing count with the remaining space avoids the sum offset + count, which could
        // wrap. With a size of 100 and an offset of 90, a count of 10 passes and 11 fails.
        if (offset > m_size || count > m_size - offset)
            return false;
        auto* p = static_cast<char*>(out);
        while (count > 0) {
            // pread may deliver less than asked, so the loop goes on until count is used up.
            const ssize_t n = pread(m_fd, p, static_cast<size_t>(count), static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR)
                continue;
            // Zero means the file ended early, for example because it shrank after its size was
            // taken.
            if (n <= 0)
                return false;
            p += n;
            offset += static_cast<uint64_t>(n);
            count -= static_cast<uint64_t>(n);
        }
        return true;
    }

  private:
    int m_fd;
    uint64_t m_size = 0;
};

// Checks one record at the start of [data, data + available); its size on success, else 0.
size_t ValidRecord(const BYTE* data, size_t available)
{
    lw::VersionRecordHeader header;
    if (available < sizeof header)
        return 0;
    // Copied out because a byte pointer carries no promise of the header's alignment.
    std::memcpy(&header, data, sizeof header);
    if (header.magic != lw::kVersionRecordMagic || header.format != lw::kVersionRecordFormat ||
        header.size < sizeof header || header.size > available ||
        header.fixed.dwSignature != VS_FFI_SIGNATURE)
        return 0;
    const char* text = reinterpret_cast<const char*>(data) + sizeof header;
    size_t left = header.size - sizeof header;
    // Each entry is a name and a value, hence two strings per count. Every one must find its NUL
    // within the record, as VerQueryValueA later walks them with strlen. For "A" and "1.0" in 6
    // bytes, left goes 6, 4, 0; a third string would then find no NUL and fail.
    for (unsigned i = 0; i < 2u * header.stringCount; ++i) {
        const void* end = std::memchr(text, '\0', left);
        if (!end)
            return 0;
        const size_t used = static_cast<size_t>(static_cast<const char*>(end) - text) + 1;
        text += used;
        left -= used;
    }
    // This is the declared size, so bytes after the last string are allowed and belong to the
    // record.
    return header.size;
}

// The first valid record of a file's ".qzversion" section, or the Win32 error why there is none.
DWORD ReadRecord(const char* fileName, std::vector<BYTE>* record)
{
    if (!fileName || !*fileName)
        return ERROR_INVALID_PARAMETER;
    const int fd = open(fileName, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return lw::files::SetLastErrorForPath(fileName, errno);
    // Closes the descriptor on each of the returns below.
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    FileReader file(fd);

    Elf64_Ehdr eh;
    if (!file.read(0, &eh, sizeof eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
        eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB)
        return ERROR_BAD_EXE_FORMAT;
    if (eh.e_shoff == 0)
        return ERROR_RESOURCE_TYPE_NOT_FOUND; // no section headers at all
    // Entries larger than Elf64_Shdr are accepted, since e_shentsize is used as the stride;
    // smaller ones could not hold the fields read here.
    if (eh.e_shentsize < sizeof(Elf64_Shdr))
        return ERROR_BAD_EXE_FORMAT;

    uint64_t count = eh.e_shnum;
    uint64_t namesIndex = eh.e_shstrndx;
    if (count == 0 || namesIndex == SHN_XINDEX) {
        // Many sections: the real numbers live in the first section header.
        Elf64_Shdr first;
        if (!file.read(eh.e_shoff, &first, sizeof first))
            return ERROR_BAD_EXE_FORMAT;
        // A count that does not fit the 16-bit e_shnum, say 70000, is stored as 0 there and as
        // 70000 in sh_size.
        if (count == 0)
            count = first.sh_size;
        if (namesIndex == SHN_XINDEX)
            namesIndex = first.sh_link;
    }
    // The offset is tested first so that the subtraction cannot wrap, and dividing avoids a
    // product that could overflow. A 1000-byte file with headers at 360 and a stride of 64 has
    // room for (1000 - 360) / 64 = 10 entries. A count of 0 also ends here, as no names index is
    // below it.
    if (eh.e_shoff > file.size() || count > (file.size() - eh.e_shoff) / eh.e_shentsize ||
        namesIndex >= count)
        return ERROR_BAD_EXE_FORMAT;
    // From here every index below count lies inside the file.
    auto sectionHeader = [&](uint64_t index, Elf64_Shdr* out) {
        return index < count && file.read(eh.e_shoff + index * eh.e_shentsize, out, sizeof *out);
    };

    Elf64_Shdr namesHeader;
    // A SHT_NOBITS section occupies no bytes in the file, so it cannot supply names.
    if (!sectionHeader(namesIndex, &namesHeader) || namesHeader.sh_type == SHT_NOBITS ||
        namesHeader.sh_size > kMaxSectionNames)
        return ERROR_BAD_EXE_FORMAT;
    std::vector<char> names(static_cast<size_t>(namesHeader.sh_size));
    if (!file.read(namesHeader.sh_offset, names.data(), names.size()))
        return ERROR_BAD_EXE_FORMAT;

    for (uint64_t i = 0; i < count; ++i) {
        Elf64_Shdr sh;
        if (!sectionHeader(i, &sh))
            return ERROR_BAD_EXE_FORMAT;
        // sizeof counts the closing NUL, 11 bytes in all, so ".qzversion2" does not match. Testing
        // sh_name against the size first keeps the subtraction from wrapping.
        if (sh.sh_name >= names.size() || names.size() - sh.sh_name < sizeof kSectionName ||
            std::memcmp(names.data() + sh.sh_name, kSectionName, sizeof kSectionName) != 0)
            continue;
        if (sh.sh_type == SHT_NOBITS || sh.sh_size > kMaxVersionSection)
            return ERROR_INVALID_DATA;
        std::vector<BYTE> data(static_cast<size_t>(sh.sh_size));
        if (!file.read(sh.sh_offset, data.data(), data.size()))
            return ERROR_BAD_EXE_FORMAT;
        // Records are 4-byte aligned; the linker may pad between them.
        for (size_t at = 0; at + sizeof(lw::VersionRecordHeader) <= data.size(); at += 4) {
            // A position that holds no valid record is passed over, and the search moves on by 4
            // bytes.
            if (const size_t size = ValidRecord(data.data() + at, data.size() - at)) {
                record->assign(data.begin() + static_cast<ptrdiff_t>(at),
                               data.begin() + static_cast<ptrdiff_t>(at + size));
                return ERROR_SUCCESS;
            }
        }
        // The first section with the right name decides; a later one of the same name is not
        // tried.
        return ERROR_INVALID_DATA;
    }
    return ERROR_RESOURCE_TYPE_NOT_FOUND;
}

bool EqualNoCase(const char* a, size_t length, const char* b)
{
    // The lengths must agree first, since strncasecmp alone would accept a longer b that merely
    // starts with a.
    return std::strlen(b) == length && strncasecmp(a, b, length) == 0;
}

} // namespace

DWORD GetFileVersionInfoSizeA(LPCSTR fileName, LPDWORD handle)
{
    // Cleared before the file is read, so it is 0 on failure too.
    if (handle)
        *handle = 0;
    std::vector<BYTE> record;
    if (DWORD code = ReadRecord(fileName, &record)) {
        SetLastError(code);
        return 0;
    }
    // A valid record is at least as large as its header, so 0 is returned only on failure.
    return static_cast<DWORD>(record.size());
}

BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD, DWORD length, LPVOID data)
{
    std::vector<BYTE> record;
    if (DWORD code = ReadRecord(fileName, &record)) {
        SetLastError(code);
        return FALSE;
    }
    // A short buffer gets nothing, not a truncated record. Errors from the file are reported
    // before this one.
    if (!data || length < record.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(data, record.data(), record.size());
    return TRUE;
}

BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* length)
{
    // The outputs are cleared ahead of the checks, so a failed query leaves null and 0 behind.
    if (buffer)
        *buffer = nullptr;
    if (length)
        *length = 0;
    const auto* data = static_cast<const BYTE*>(block);
    lw::VersionRecordHeader header;
    if (!data || !subBlock || !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::memcpy(&header, data, sizeof header);
    // The block's own size bounds everything read from here on.
    if (ValidRecord(data, header.size) != header.size) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    // Results point into the caller's block: nothing is allocated, and they last only as long as
    // the block does.
    BYTE* base = const_cast<BYTE*>(data);
    if (!std::strcmp(subBlock, "\\") || !*subBlock) {
        *buffer = base + offsetof(lw::VersionRecordHeader, fixed);
        if (length)
            *length = sizeof(VS_FIXEDFILEINFO);
        return TRUE;
    }
    if (!strcasecmp(subBlock, "\\VarFileInfo\\Translation")) {
        *buffer = base + offsetof(lw::VersionRecordHeader, language);
        if (length)
            *length = 4;
        return TRUE;
    }
    static const char kStrings[] = "\\StringFileInfo\\";
    if (strncasecmp(subBlock, kStrings, sizeof kStrings - 1) == 0) {
        const char* rest = subBlock + sizeof kStrings - 1;
        const char* slash = std::strchr(rest, '\\');
        char translation[16];
        // Language 0x0409 and code page 0x04b0 give "040904b0"; the comparison below ignores case,
        // so "040904B0" matches too.
        std::snprintf(translation, sizeof translation, "%04x%04x", header.language, header.codePage);
        if (slash && EqualNoCase(rest, static_cast<size_t>(slash - rest), translation)) {
            const char* wanted = slash + 1;
            char* text = reinterpret_cast<char*>(base) + sizeof header;
            // Steps over name and value together. In "A", "x", "B", "yz" a query for B skips the
            // first pair and returns "yz" with length 3, the NUL included.
            for (unsigned i = 0; i < header.stringCount; ++i) {
                char* name = text;
                char* value = name + std::strlen(name) + 1;
                text = value + std::strlen(value) + 1;
                if (!strcasecmp(name, wanted)) {
                    *buffer = value;
                    if (length)
                        *length = static_cast<UINT>(std::strlen(value) + 1);
                    return TRUE;
                }
            }
        }
    }
    // Reached for an unknown path, a translation other than the record's, and a string name that
    // is not in it.
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return FALSE;
}
