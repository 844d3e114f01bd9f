// Fuzz target of the BMP reader: the input is a bitmap file, read into a document; a file the reader
// takes is read again, so that what it left behind is used once more.

#include "BmpFormat.h"
#include "LumwiseDoc.h"

#include "FuzzApplication.h"

#include <QApplication>

#include <cstdint>
#include <string>

namespace
{

// Larger files only make the runs slower: the reader's bounds are reached with small ones.
constexpr size_t kMaxInput = 1 << 20;

std::string g_folder;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    g_folder = lw::test::StartDocumentRun(*argv, "bmpfuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    const std::string path = g_folder + "/in.bmp";
    lw::test::WriteInput(path, data, size);
    CSaveBmpFormat format;
    {
        CLumwiseDoc doc;
        doc.m_bAutoDelete = FALSE;
        if (format.ReadDocument(&doc, path.c_str()))
            format.ReadDocument(&doc, path.c_str());
    }
    QCoreApplication::processEvents();
    return 0;
}
