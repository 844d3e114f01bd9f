// Fuzz target of the LUT file reader: the input is a LUT file; every entry read is checked against
// the bounds the reader promises.

#include "Tintset/Tintset.h"

#include "FuzzFolder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

// Files of 256 entries stay far below this; longer inputs only make the runs slower.
constexpr size_t kMaxInput = 1 << 20;

std::string g_path;

bool Check(const tagLutPoint* points, int count)
{
    if (count <= 0 || count > 256 || !points)
        return false;
    volatile int sum = 0;
    for (int i = 0; i < count; ++i)
        sum = sum + points[i].lutIndex + points[i].lutValue;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string folder = lw::test::FuzzFolder("lutfuzz");
    g_path = folder + "/fuzz.lut";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    lw::test::WriteInput(g_path, data, size);
    lw::ParseLutFile(g_path, [](const std::string&, const tagLutDescriptor& desc) {
        if (!Check(desc.redPoints, desc.redCount) || !Check(desc.greenPoints, desc.greenCount) ||
            !Check(desc.bluePoints, desc.blueCount))
            std::abort(); // an entry outside the reader's bounds
        return true;
    });
    return 0;
}
