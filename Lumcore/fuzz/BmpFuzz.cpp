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
    // A short file that the user agrees to read still becomes a document of the size its header
    // claims (up to 2 GiB, zero where the file ends): beyond the fuzzer's memory for a file of a few
    // bytes. The question is answered No here; reading on is tested in the reader's own tests.
    lw::SetMessageBoxHandler(
        [](HWND, const char*, const char*, UINT type, void*) {
            return (type & MB_TYPEMASK) == MB_YESNO ? IDNO : lw::DefaultMessageBoxAnswer(type);
        },
        nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return lw::test::ReadInputTwice<CSaveBmpFormat>(g_folder, "in.bmp", data, size);
}
