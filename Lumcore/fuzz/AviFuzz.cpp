// Fuzz target of the AVI reader: the input is an AVI film, read into a document (twice when the reader
// takes it).

#include "AviFormat.h"

#include "FuzzApplication.h"

#include <cstdint>
#include <string>

namespace
{

std::string g_folder;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    g_folder = lw::test::StartDocumentRun(*argv, "avifuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return lw::test::ReadInputTwice<CSaveAviFormat>(g_folder, "in.avi", data, size);
}
