#pragma once
// The folder of one fuzz target's run: made in /dev/shm (else /tmp) and removed when the run ends.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace lw::test
{

inline std::string FuzzFolder(const char* name)
{
    static std::string folder;
    const char* shm = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(shm) + "/" + name + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        std::abort();
    folder = pattern;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    });
    return folder;
}

// The registry, the settings, the data and the temporary files of the run in its folder, and Qt's
// offscreen platform.
inline void KeepSettingsIn(const std::string& folder)
{
    ::setenv("QZ_REGISTRY_DIR", folder.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    ::setenv("TMPDIR", folder.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// The input as a file for the reader.
inline void WriteInput(const std::string& path, const uint8_t* data, size_t size)
{
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

} // namespace lw::test
