// The shared colour-scheme libraries.

#include "ColorLibraries.h"

IColorSchemeLibrary* g_pCSLib = nullptr;
IMultiChannelColorMapLibrary* g_pMCCMLib = nullptr;
ISingleChannelColorMapLibrary* g_pSCCMLib = nullptr;
