#pragma once
// The typed line kernels of the point operations and their dispatch tables. Every kernel takes the
// run (CPpOpCompilation) and treats its current line: the working line, the source lines and the
// destination line with the steps the engine took from their blocks.
//
// Tables of 10 x 10 entries are indexed by ten times the row code plus the column code (PixelType
// codes), built through lw::DispatchPixelTypePair; rows and columns 0 and 1 hold NullFunc. Look
// entries up with PpKernelAt, which throws lw::CPixelTypeException for a code outside the table
// (complex data, code 10, has no entry).

#include "LumcoreExport.h"
#include "PixelTypes.h"

#include <array>
#include <cstddef>

class CPpOpCompilation;

using PpKernel = void (*)(CPpOpCompilation*);
using PpKernelTable = std::array<PpKernel, 100>;

// Does nothing.
LUMCORE_API void NullFunc(CPpOpCompilation* pc);

// [working][source 1]: source 1's line (or the first constant) into the working line.
extern LUMCORE_API const PpKernelTable LoadFuncTable;
// [destination][working]: the working line into the destination line.
extern LUMCORE_API const PpKernelTable UnLoadFuncTable;
// [working][source 2]: w + s, w - s, w * s, w / s, limited to the destination's range.
extern LUMCORE_API const PpKernelTable AddFuncTable;
extern LUMCORE_API const PpKernelTable SubFuncTable;
extern LUMCORE_API const PpKernelTable MulFuncTable;
extern LUMCORE_API const PpKernelTable DivFuncTable;
// [working]: 1 / w, limited to the destination's range.
extern LUMCORE_API const std::array<PpKernel, 10> InvFuncTable;
// [working][destination]: the relative change of the running sum, into the run's quality.
extern LUMCORE_API const PpKernelTable AccumulateDistanceFuncTable;
// [working][source 2]: the running mean; [working][destination]: its relative change.
extern LUMCORE_API const PpKernelTable KalmanFuncTable;
extern LUMCORE_API const PpKernelTable KalmanDistanceFuncTable;
// The accumulate's step (load, add, distance, store) in one pass for a working type, source 1's
// type, source 2's type (the destination's) and the destination's type; null where there is none
// (the separate kernels serve). It gives the separate kernels' destination and figures.
LUMCORE_API PpKernel AccumulateFusedKernel(int work, int type1, int type2, int dst);
// The average's kernels: they treat only the channels of source 1's channel mask.
extern LUMCORE_API const PpKernelTable AverageFuncTable;
extern LUMCORE_API const PpKernelTable AverageDistanceFuncTable;
// [destination][working]: the working line into the masked channels of the destination line.
extern LUMCORE_API const PpKernelTable UnLoadChannelFuncTable;
// The ratio's kernels; source 1's line starts at the numerator, source 2's at the denominator
// channel, and m_dConst2 is the mask value.
// [working][source 2]: working elements whose denominator is below the mask value (in source 2's
// type: integers truncated toward zero) become 0.
extern LUMCORE_API const PpKernelTable RatioMaskFuncTable;
// [destination][source 2]: the whole line: channel 0 of each destination pixel the ratio limited
// to the destination's range (its maximum for a zero denominator; 0 where m_bMaskDarker is set and
// the denominator is below the mask value), channel 1 the denominator.
extern LUMCORE_API const PpKernelTable RatioIntensityFuncTable;

// A sum or difference (subtract) of the run's line, or its copy, straight from the sources into
// the destination, where the working type is the destination's and source 1's own, nothing is
// widened and every line has its samples side by side (sums and differences: integers of up to 16
// bits): the same values as load, operation and store. Answers false, having done nothing, where
// the line must take those.
LUMCORE_API bool PpCombineDirect(bool subtract, CPpOpCompilation* pc);
LUMCORE_API bool PpCopyDirect(CPpOpCompilation* pc);

// The operations a real line takes in one pass.
enum class PpRealOp { Copy, Add, Subtract, Multiply, Divide };
// The copy, sum, difference, product or quotient of the run's line straight from the sources into
// the destination, where the working line is float or double of the destination's type, the store
// plain, the operands of types the working type holds exactly (a float line: integers of up to 16
// bits and floats), every line has its samples side by side and the destination is source 1's line
// of the same type or overlaps no source: the same values as load, operation and store. Quotients
// only where they divide in the working type (PpAllowWorkTypeDivision). Answers false, having done
// nothing, elsewhere.
LUMCORE_API bool PpRealDirect(PpRealOp op, CPpOpCompilation* pc);
// The ratio's one-channel line (source 1's line at the numerator, source 2's at the denominator,
// both of source 1's type and step, m_bMaskDarker and m_dConst2 as RatioMaskFuncTable reads them)
// straight into a one-channel float or double destination: the values of Load, DivFuncTable,
// RatioMaskFuncTable and UnLoad. Answers false, having done nothing, where those must serve.
LUMCORE_API bool PpRatioDirect(CPpOpCompilation* pc);

// Whether quotients of float and double lines divide in their own lanes (on by default; false: the
// double rule's loop, for benchmarks of the old form against the new). Answers the former setting.
LUMCORE_API bool PpAllowWorkTypeDivision(bool allowed);

// Whether the kernels take their AVX-512 forms: the processor has them and the process allows them
// (PpAllowVectorPath, for tests of the other forms; answers the former setting), and the vector
// level cap (QZ_VECTOR) does.
LUMCORE_API bool PpVectorPathAvailable();
LUMCORE_API bool PpAllowVectorPath(bool allowed);

inline PpKernel PpKernelAt(const PpKernelTable& table, int row, int column)
{
    return lw::PixelTypeTableAt(table, row, column);
}

inline PpKernel PpKernelAt(const std::array<PpKernel, 10>& table, int code)
{
    return lw::PixelTypeTableAt(table, code);
}
