#pragma once
// Helpers of the point-operation tests: a run whose current line the test lays out by hand, and
// elements of any pixel type read and written as doubles.

#include "PpKernels.h"
#include "PpOpCompilation.h"
#include "PpQuality.h"

#include "PixelTypes.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

namespace lw::test
{

inline void PutValue(BYTE* p, int type, double v)
{
    lw::DispatchPixelType(type, [&]<class T>() {
        // Integers take the nearest value of their range: a value outside it has no conversion.
        if constexpr (std::is_integral_v<T>)
            v = std::clamp(v, static_cast<double>(std::numeric_limits<T>::lowest()),
                           static_cast<double>(std::numeric_limits<T>::max()));
        T t = static_cast<T>(v);
        std::memcpy(p, &t, sizeof t);
    });
}

inline double GetValue(const BYTE* p, int type)
{
    return lw::DispatchPixelType(type, [&]<class T>() {
        T t;
        std::memcpy(&t, p, sizeof t);
        return static_cast<double>(t);
    });
}

// One line of channels x pixels, interleaved in the documents' lines as in the working line.
struct LineRun {
    CPpOpCompilation pc{nullptr, nullptr};
    CPpQuality quality;
    std::vector<BYTE> src1, src2, dst;

    LineRun(int work, int type1, int type2, int dstType, int channels = 1, int pixels = 1)
    {
        pc.m_nWorkType = work;
        pc.m_nType1 = type1;
        pc.m_nType2 = type2;
        pc.m_nDstType = dstType;
        pc.m_nChannels = channels;
        pc.m_nX = pixels;
        pc.m_aLine.SetSize(channels * pixels);
        for (int i = 0; i < channels * pixels; ++i)
            pc.m_aLine[i] = 0;
        auto lay = [&](std::vector<BYTE>& bytes, int type, BYTE*& line, int64_t& stepC, int64_t& stepX) {
            const int b = lw::PixelTypeBytes(type);
            bytes.assign(static_cast<size_t>(std::max(1, b * channels * pixels)), 0);
            line = bytes.data();
            stepC = b;
            stepX = static_cast<int64_t>(b) * channels;
        };
        lay(src1, type1, pc.m_pLine1, pc.m_nStepC1, pc.m_nStepX1);
        lay(src2, type2, pc.m_pLine2, pc.m_nStepC2, pc.m_nStepX2);
        lay(dst, dstType, pc.m_pLineDst, pc.m_nStepCDst, pc.m_nStepXDst);
        pc.m_pQuality = &quality;
    }

    void SetWork(int i, double v)
    {
        PutValue(reinterpret_cast<BYTE*>(pc.m_aLine.GetData()) + i * Bytes(pc.m_nWorkType), pc.m_nWorkType,
                 v);
    }
    double Work(int i) const
    {
        return GetValue(reinterpret_cast<const BYTE*>(const_cast<CPpOpCompilation&>(pc).m_aLine.GetData()) +
                            i * Bytes(pc.m_nWorkType),
                        pc.m_nWorkType);
    }
    void SetSrc1(int i, double v) { PutValue(src1.data() + i * Bytes(pc.m_nType1), pc.m_nType1, v); }
    void SetSrc2(int i, double v) { PutValue(src2.data() + i * Bytes(pc.m_nType2), pc.m_nType2, v); }
    void SetDst(int i, double v) { PutValue(dst.data() + i * Bytes(pc.m_nDstType), pc.m_nDstType, v); }
    double Dst(int i) const { return GetValue(dst.data() + i * Bytes(pc.m_nDstType), pc.m_nDstType); }
    // The destination doubles as source 2 (the running results).
    void Src2IsDst()
    {
        pc.m_nType2 = pc.m_nDstType;
        pc.m_pLine2 = pc.m_pLineDst;
        pc.m_nStepC2 = pc.m_nStepCDst;
        pc.m_nStepX2 = pc.m_nStepXDst;
    }
    static int Bytes(int type) { return lw::PixelTypeBytes(type); }
};

} // namespace lw::test
