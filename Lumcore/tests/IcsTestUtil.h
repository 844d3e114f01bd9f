#pragma once
// Helpers of the ICS tests: calibrated documents, writing and reading them, their bytes in file
// order, and libics (the independent reader) under the locale it needs.

#include "DocTestUtil.h"
#include "Ics.h"
#include "TempDir.h"

#include <libics.h>

#include <clocale>
#include <cstdint>
#include <string>
#include <vector>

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

// 16-bit samples written by libics as other programs write their files: version 1, the bits
// axis's scale 1 (one intensity step a count), no range and no display limits. dims run from the
// fastest axis; a channel axis is named "ch" by its position in dims (-1: none).
inline bool WriteWithLibics(const std::string& base, const std::vector<uint16_t>& data,
                            const std::vector<size_t>& dims, int channelDim = -1)
{
    CLocaleForLibics locale;
    ICS* ics = nullptr;
    if (IcsOpen(&ics, (base + ".ics").c_str(), "w1") != IcsErr_Ok)
        return false;
    IcsSetLayout(ics, Ics_uint16, static_cast<int>(dims.size()), dims.data());
    if (channelDim >= 0)
        IcsSetOrder(ics, channelDim, "ch", "ch");
    IcsSetData(ics, data.data(), data.size() * sizeof(uint16_t));
    IcsSetCompression(ics, IcsCompr_uncompressed, 0);
    return IcsClose(ics) == IcsErr_Ok;
}

inline DocPtr Read(const std::string& path, int readData = 1)
{
    DocPtr doc(new CLumwiseDoc);
    doc->m_bAutoDelete = FALSE;
    if (!doc->IcsRead(path.c_str(), readData))
        return nullptr;
    return doc;
}

// The same 16-bit samples in ICS files of three kinds: written by libics as other programs write
// theirs (the bits axis's scale 1), by the workbench, and as an earlier version of the workbench
// wrote them (the scale divided by the bits, the range 1). The paths without extension; none when
// a file could not be made.
inline std::vector<std::string> IcsFlavours(TempDir& dir, const std::vector<uint16_t>& data,
                                            const std::vector<size_t>& dims)
{
    const std::string foreign = dir.file("foreign"), ours = dir.file("ours"), old = dir.file("old");
    if (!WriteWithLibics(foreign, data, dims))
        return {};
    DocPtr doc = Read(foreign + ".ics");
    if (!doc || !Write(doc.get(), ours))
        return {};
    std::string header = ReadFile(ours + ".ics");
    const std::string scale = "parameter\tscale\t1.000000";
    const size_t at = header.find(scale);
    if (at == std::string::npos || header.find("parameter\trange\t1.000000") == std::string::npos)
        return {};
    header.replace(at, scale.size(), "parameter\tscale\t0.062500");
    WriteFile(old + ".ics", header);
    WriteFile(old + ".ids", ReadFile(ours + ".ids"));
    return {foreign, ours, old};
}

} // namespace lw::test
