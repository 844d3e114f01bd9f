// Writes the sample image of the workbench: a two-channel z-stack of 8-bit pixels as an ICS header
// with its IDS data. Usage: qz_make_sample <path.ids>

#include "DocBlock.h"
#include "Ics.h"
#include "IdsDoc.h"
#include "LumwiseDoc.h"

#include "com/objbase.h"
#include "mfc/CWinApp.h"

#include <cmath>
#include <cstdio>

namespace
{

constexpr int kChannels = 2, kWidth = 160, kHeight = 120, kSlices = 8;

// Channel 0: a ring that grows with the slice; channel 1: a diagonal band of stripes.
BYTE Sample(int c, int x, int y, int z)
{
    if (c == 0) {
        const double dx = x - kWidth / 2.0, dy = y - kHeight / 2.0;
        const double r = std::sqrt(dx * dx + dy * dy), ring = 20.0 + 3.0 * z;
        const double v = 255.0 * std::exp(-(r - ring) * (r - ring) / 40.0);
        return static_cast<BYTE>(v);
    }
    return ((x + y + 4 * z) / 12) % 2 ? static_cast<BYTE>(60 + x) : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <path.ids>\n", argv[0]);
        return 2;
    }
    CWinApp app("QzMakeSample");
    ::CoInitialize(nullptr);
    CLumwiseDoc doc;
    doc.m_bAutoDelete = FALSE;
    // The significant bits, then channels, x, y and z.
    int sizes[6] = {8, kChannels, kWidth, kHeight, kSlices, 1};
    if (!doc.Resize(ptByte, 5, sizes, nullptr, 1, nullptr, 0)) {
        std::fprintf(stderr, "The sample document could not be made\n");
        return 1;
    }
    // One unit per element, as a new document from File New has: square samples.
    for (int a = 1; a < 5; ++a)
        doc.m_dScale[a] = sizes[a];
    // The whole store as one block.
    lw::CDocBlock block(doc.m_pDataHolder, nullptr, nullptr, true);
    if (!block.Data()) {
        std::fprintf(stderr, "The sample's pixels could not be reached\n");
        return 1;
    }
    for (int z = 0; z < kSlices; ++z)
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < kChannels; ++c)
                    block.Data()[z * block.Step(4) + y * block.Step(3) + x * block.Step(2) +
                                 c * block.Step(1)] = Sample(c, x, y, z);
    CString error;
    if (!lw::IcsWriteData(&doc, argv[1], false, &error)) {
        std::fprintf(stderr, "%s\n", static_cast<const char*>(error));
        return 1;
    }
    CString header = lw::IcsHeaderPath(argv[1]);
    if (!doc.IcsWrite(header.GetBuffer(header.GetLength() + 8), 1, 0, 0, 0)) {
        std::fprintf(stderr, "The header of %s could not be written\n", argv[1]);
        return 1;
    }
    header.ReleaseBuffer();
    std::printf("%s\n", argv[1]);
    return 0;
}
