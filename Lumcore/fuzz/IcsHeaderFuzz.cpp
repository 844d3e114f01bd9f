// Fuzz target of the ICS header reader: the input is a header, and after its first NUL byte the
// contents of the header's ".ids" data file. Both go to the parser and to the document's reader,
// whose header, when it read one, is written again and parsed.
//
// In the fuzz tree (tools/build --fuzz) run as, with new inputs going to a folder of the run's own,
//     ics_header_fuzz -max_total_time=600 -timeout=10 <new-inputs> Lumcore/fuzz/ics-header-corpus

#include "Ics.h"
#include "LumwiseDoc.h"

#include "FuzzApplication.h"

#include <QApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

// Headers are a few kilobytes and the data of small images little more; longer inputs only make the
// runs slower.
constexpr size_t kMaxInput = 1 << 20;

std::string g_folder;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    g_folder = lw::test::StartDocumentRun(*argv, "icsfuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t headerSize = nul ? static_cast<size_t>(nul - data) : size;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // The parser alone, on the whole input (a single-file header's data follow its end line).
    const lw::IcsHeader parsed = lw::ParseIcsHeader(text);
    (void)parsed.FindAxis(parsed.axes[0].order);

    const std::string base = g_folder + "/f";
    lw::test::WriteInput(base + ".ics", data, size);
    if (nul)
        lw::test::WriteInput(base + ".ids", nul + 1, size - headerSize - 1);
    else
        std::remove((base + ".ids").c_str());
    {
        CLumwiseDoc doc;
        doc.m_bAutoDelete = FALSE;
        if (doc.IcsRead((base + ".ics").c_str(), 1)) {
            std::string again = g_folder + "/again.ics";
            if (doc.IcsWrite(again.data(), 1, 0, 0, 0)) {
                CLumwiseDoc back;
                back.m_bAutoDelete = FALSE;
                back.IcsRead((g_folder + "/again.ics").c_str(), 0);
            }
        }
    }
    QCoreApplication::processEvents();
    return 0;
}
