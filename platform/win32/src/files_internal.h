#pragma once
// Shared between the file, find and path sources; not part of the library's interface.

#include "win32/systime.h"
#include "win32/types.h"

#include <string>
#include <sys/types.h>

namespace lw::files
{

struct FileStat {
    bool directory = false;
    bool regular = false;
    bool link = false; // the name itself is a symbolic link
    uint64_t size = 0;
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    dev_t dev = 0;
    ino_t ino = 0;
    FILETIME creation{};
    FILETIME access{};
    FILETIME write{};
};

// stat of a path (links followed; a dangling link reports the link itself). errno on failure.
bool StatPath(const char* path, FileStat* out);
// As StatPath, of a name inside an open folder.
bool StatAt(int dirFd, const char* name, FileStat* out);
bool StatDescriptor(int fd, FileStat* out);

// The Windows attributes of a file; `name` is its last path component (for HIDDEN).
DWORD AttributesOf(const FileStat& st, const std::string& name);
// Attributes, times and size, the fields WIN32_FILE_ATTRIBUTE_DATA and WIN32_FIND_DATAA share.
template <typename Data> void FillAttributeData(const FileStat& st, const std::string& name, Data* data)
{
    data->dwFileAttributes = AttributesOf(st, name);
    data->ftCreationTime = st.creation;
    data->ftLastAccessTime = st.access;
    data->ftLastWriteTime = st.write;
    const uint64_t size = st.directory ? 0 : st.size;
    data->nFileSizeHigh = DWORD(size >> 32);
    data->nFileSizeLow = DWORD(size & 0xFFFFFFFFu);
}

// Whether the permission bits that apply to the effective user grant writing.
bool WritableByUser(const FileStat& st);

// The last error for a failed operation on a path: ENOENT becomes ERROR_PATH_NOT_FOUND when the
// folder of the path is missing, else ERROR_FILE_NOT_FOUND.
DWORD SetLastErrorForPath(const char* path, int err);

// The last component of a path, trailing "/" ignored.
std::string LastComponent(const std::string& path);

} // namespace lw::files
