// Fuzz target of the BMP reader: the input is a bitmap file, read into a document (twice when the reader
// takes it).

#include "BmpFormat.h"

#include "FuzzApplication.h"

#include <cstdint>
#include <string>

namespace
{

std::string g_folder;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    g_folder = lw::test::StartDocumentRun(*argv, "bmpfuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return lw::test::ReadInputTwice<CSaveBmpFormat>(g_folder, "in.bmp", data, size);
}
