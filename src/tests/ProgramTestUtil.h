#pragma once
// What the program's tests share: a small two-channel image written as ICS/IDS, and the recorder's
// statements (lw::test::RecordedLines).

#include "DocBlock.h"
#include "Ics.h"
#include "LumwiseDoc.h"

#include "../../Lumcore/tests/RecorderTestUtil.h"

#include <string>
#include <vector>

namespace qz::test
{

// An 8-bit image of 16 x 12 pixels, 2 channels and 3 planes; value(x, y, channel, plane) gives
// each sample.
template <class Value> bool WriteSample(const std::string& path, Value value)
{
    CLumwiseDoc doc;
    doc.m_bAutoDelete = FALSE;
    int sizes[6] = {8, 2, 16, 12, 3, 1};
    if (!doc.Resize(ptByte, 5, sizes, nullptr, 1, nullptr, 0))
        return false;
    {
        lw::CDocBlock block(doc.m_pDataHolder, nullptr, nullptr, true);
        if (!block.Data())
            return false;
        for (int z = 0; z < 3; ++z)
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 16; ++x)
                    for (int c = 0; c < 2; ++c)
                        block.Data()[z * block.Step(4) + y * block.Step(3) + x * block.Step(2) +
                                     c * block.Step(1)] = static_cast<BYTE>(value(x, y, c, z));
    }
    CString error;
    if (!lw::IcsWriteData(&doc, path.c_str(), false, &error))
        return false;
    CString header = lw::IcsHeaderPath(path.c_str());
    const BOOL written = doc.IcsWrite(header.GetBuffer(header.GetLength() + 8), 1, 0, 0, 0);
    header.ReleaseBuffer();
    return written != FALSE;
}

} // namespace qz::test
