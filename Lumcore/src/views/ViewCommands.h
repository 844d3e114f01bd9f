#pragma once
// The image view's commands: their ids, and the entries of the command table (mfc/CommandTable.h)
// that take them. Each owner registers its own entries when the library loads; the Data menu, the
// data bar and the view tool bar all reach them through the table.

#include "LumcoreExport.h"

#include "mfc/CommandTable.h"
#include "win32/types.h"

namespace lw::cmd
{

// The Data menu and the data bar.
inline constexpr UINT kHistogram = 32770;
inline constexpr UINT kRatio = 32771;
inline constexpr UINT kCrop = 32772;
inline constexpr UINT kLifeTime = 32773;
inline constexpr UINT kLowPass = 32774;
inline constexpr UINT kKirsch = 32775;
inline constexpr UINT kMedian = 32776;
inline constexpr UINT kHotSpot = 32777;
inline constexpr UINT kMergeWindows = 32778;
inline constexpr UINT kDistance = 32780;
inline constexpr UINT kStatistics = 32781;
inline constexpr UINT kBin = 32782;
inline constexpr UINT kFlatField = 32784;
inline constexpr UINT kCopy = 32785;
inline constexpr UINT kAdd = 32786;
inline constexpr UINT kSubtract = 32787;
inline constexpr UINT kMultiply = 32788;
inline constexpr UINT kDivide = 32789;
inline constexpr UINT kInverse = 32790;
inline constexpr UINT kKalman = 32791;
inline constexpr UINT kAverage = 32792;
inline constexpr UINT kAccumulate = 32793;
inline constexpr UINT kSaveCompilation = 32794;
inline constexpr UINT kPhotonCounting = 32927;
inline constexpr UINT kFlatFieldTool = 32953;
inline constexpr UINT kLaplace = 32978;

// The view tool bar, 32920..32943: display modes, colour modes, channels, colour range, contrast,
// properties, descriptions, new window.
inline constexpr UINT kViewToolFirst = 32920;
inline constexpr UINT kViewToolLast = 32943;
// The Huygens bar's button and the File menu's information.
inline constexpr UINT kHuygens = 32967;
inline constexpr UINT kFileInfo = 32796;

} // namespace lw::cmd

namespace lw
{

// An entry whose context is the active image view (a CLumwiseView): the Data menu resolves it, the
// routing hands it the image view a command reaches. last 0: first alone.
LUMCORE_API bool AddViewCommand(UINT first, UINT last, CommandHandler run, CommandUpdate update,
                                const char* owner);
// A data tool's command: it opens the tool on the active document, enabled while any view is active
// (the data bar's button reaches it through the image view).
LUMCORE_API bool AddDataToolCommand(UINT id, CommandHandler run, const char* owner);

} // namespace lw
