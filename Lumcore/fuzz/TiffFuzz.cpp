// Fuzz target of the TIFF reader: the input is a TIFF file. A file the reader takes is saved again
// as TIFF (the writer's options as a fresh profile has them, no sheet) and that file read back.

#include "LumwiseDoc.h"
#include "SaveFormat.h"
#include "TiffFormat.h"

#include "win32/appprofile.h"

#include "FuzzApplication.h"

#include <QApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{

// Larger files only make the runs slower: the reader's bounds are reached with small ones.
constexpr size_t kMaxInput = 1 << 20;

std::string g_folder;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    g_folder = lw::test::StartDocumentRun(*argv, "tifffuzz");
    if (lw::TheAppProfile().AppName().empty())
        lw::TheAppProfile().SetAppName("TiffFuzz");
    lw::TheAppProfile().WriteProfileInt("Tiff", "ShowDialog", 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    const std::string path = g_folder + "/in.tif";
    lw::test::WriteInput(path, data, size);
    CSaveTiffFormat format;
    {
        CLumwiseDoc doc;
        doc.m_bAutoDelete = FALSE;
        if (format.ReadDocument(&doc, path.c_str())) {
            const std::string again = g_folder + "/again.tif";
            std::unique_ptr<CSaveOptions> options(format.CreateOptions(&doc));
            if (options->OnSave(again.c_str())) {
                CLumwiseDoc back;
                back.m_bAutoDelete = FALSE;
                format.ReadDocument(&back, again.c_str());
            }
            std::remove(again.c_str());
        }
    }
    QCoreApplication::processEvents();
    return 0;
}
