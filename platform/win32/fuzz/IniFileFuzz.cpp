// Fuzz target of the ini file reader: the input is an ini file. Every section and key that was read
// is listed and queried; a key is then written, so the file is written again, and read back.

#include "win32/profile.h"

#include "FuzzFolder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// The reader's own limit is far above this; longer inputs only make the runs slower.
constexpr size_t kMaxInput = 1 << 20;

std::string g_path;

// The strings of a list of NUL-ended strings.
std::vector<std::string> Items(const std::vector<char>& buffer, DWORD length)
{
    std::vector<std::string> items;
    for (DWORD at = 0; at < length && buffer[at];) {
        items.emplace_back(buffer.data() + at);
        at += static_cast<DWORD>(items.back().size()) + 1;
    }
    return items;
}

void ReadAll()
{
    std::vector<char> buffer(1 << 20);
    const DWORD size = static_cast<DWORD>(buffer.size());
    const std::vector<std::string> sections =
        Items(buffer, GetPrivateProfileSectionNamesA(buffer.data(), size, g_path.c_str()));
    for (const std::string& section : sections) {
        const std::vector<std::string> lines =
            Items(buffer, GetPrivateProfileSectionA(section.c_str(), buffer.data(), size, g_path.c_str()));
        for (const std::string& line : lines) {
            const std::string key = line.substr(0, line.find('='));
            char value[64];
            GetPrivateProfileStringA(section.c_str(), key.c_str(), "", value, sizeof value, g_path.c_str());
            GetPrivateProfileIntA(section.c_str(), key.c_str(), -1, g_path.c_str());
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string folder = lw::test::FuzzFolder("inifuzz");
    g_path = folder + "/fuzz.ini";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    lw::test::WriteInput(g_path, data, size);
    ReadAll();
    WritePrivateProfileStringA("Fuzz", "Written", "42", g_path.c_str());
    ReadAll();
    return 0;
}
