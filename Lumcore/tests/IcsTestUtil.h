#pragma once
// Helpers of the ICS tests: calibrated documents, writing and reading them, their bytes in file
// order, and libics (the independent reader) under the locale it needs.

#include "DocTestUtil.h"
#include "Ics.h"
#include "TempDir.h"

#include <libics.h>

#include <clocale>
#include <string>

namespace lw::test
{

// libics keeps the pointer of setlocale(LC_ALL, NULL) across its own setlocale calls, which frees
// it unless the locale is "C" already; its calls run inside this.
struct CLocaleForLibics {
    std::string saved;
    CLocaleForLibics() : saved(std::setlocale(LC_ALL, nullptr)) { std::setlocale(LC_ALL, "C"); }
    ~CLocaleForLibics() { std::setlocale(LC_ALL, saved.c_str()); }
};

inline Ics_DataType IcsTypeOf(int type)
{
    switch (type) {
    case ptByte:
        return Ics_uint8;
    case ptChar:
        return Ics_sint8;
    case ptWord:
        return Ics_uint16;
    case ptShort:
        return Ics_sint16;
    case ptDoubleword:
        return Ics_uint32;
    case ptLong:
        return Ics_sint32;
    case ptFloat:
        return Ics_real32;
    default:
        return Ics_real64;
    }
}

// The significant samples in file order: the bytes of a sample, channel, x, y, z, t.
inline std::string SignificantBytes(CLumwiseDoc* doc)
{
    std::string bytes;
    const int n = doc->GetSampleBytes();
    lw::test::ForEachSample(doc, false, [&](BYTE* p, int, int, int, int, int) {
        bytes.append(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
    });
    return bytes;
}

inline DocPtr Calibrated(int type, int channels)
{
    DocPtr doc = MakeDoc(type, {-1, channels, 6, 5, 3, 2});
    if (!doc)
        return doc;
    const char* labels[] = {"intensity", "ch", "x", "y", "z", "t"};
    const char* units[] = {"counts", "nm", "um", "um", "um", "s"};
    for (int a = 0; a < 6; ++a) {
        doc->m_strLabel[a] = labels[a];
        doc->m_strUnit[a] = units[a];
        doc->m_dOrigin[a] = a * 0.5;
        doc->m_dScale[a] = a * 3.0;
    }
    doc->m_dScale[0] = 1.0;
    doc->m_dSampleWidth[2] = 0.25;
    if (channels > 1) {
        doc->m_dScale[1] = 0.0;
        doc->m_aPositionText[1].Add("DAPI blue");
        doc->m_aPositionText[1].Add("GFP");
    }
    doc->m_dLimitMin = 2;
    doc->m_dLimitMax = 90;
    lw::test::Fill(doc.get());
    return doc;
}

inline bool Write(CLumwiseDoc* doc, const std::string& base, bool separate = false)
{
    std::string header = base + ".ics";
    if (!doc->IcsWrite(header.data(), 1, 0, 0, 0))
        return false;
    EXPECT_STREQ(header.c_str(), base.c_str()) << "the path is cut at its last dot";
    return lw::IcsWriteData(doc, (base + ".ids").c_str(), separate) != FALSE;
}

inline DocPtr Read(const std::string& path, int readData = 1)
{
    DocPtr doc(new CLumwiseDoc);
    doc->m_bAutoDelete = FALSE;
    if (!doc->IcsRead(path.c_str(), readData))
        return nullptr;
    return doc;
}

} // namespace lw::test
