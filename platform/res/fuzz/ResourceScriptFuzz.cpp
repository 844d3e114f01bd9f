// Fuzz target of the resource-script reader: the input is a script. A script that reads is put in
// its compact form, and that read back and compared.

#include "res/script.h"

#include "FuzzFolder.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{

// Scripts are a few kilobytes; longer inputs only make the runs slower.
constexpr size_t kMaxInput = 1 << 18;

std::string g_script;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // #include and the icon and bitmap files are resolved against an empty folder of the run's own.
    const std::string folder = lw::test::FuzzFolder("rcfuzz");
    g_script = folder + "/fuzz.rc";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    lw::ResourceSet set;
    std::string error;
    if (!lw::ParseResourceScript(text, g_script, set, error))
        return 0;
    const std::string compact = lw::SerializeResources(set);
    lw::ResourceSet back;
    if (!lw::DeserializeResources(compact.data(), compact.size(), back) ||
        lw::SerializeResources(back) != compact)
        std::abort(); // the compact form does not read back as it was written
    return 0;
}
