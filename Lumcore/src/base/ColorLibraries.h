#pragma once
// The colour-scheme server's libraries that the whole library shares: made by the library's entry at
// start-up (IdsDocCreateTemplate) and released at its end; null before and after.
//
// THREAD-SAFETY: set and cleared on the GUI thread while nothing else of the library runs.

#include "LumcoreExport.h"

struct IColorSchemeLibrary;
struct IMultiChannelColorMapLibrary;
struct ISingleChannelColorMapLibrary;

extern LUMCORE_API IColorSchemeLibrary* g_pCSLib;
extern LUMCORE_API IMultiChannelColorMapLibrary* g_pMCCMLib;
extern LUMCORE_API ISingleChannelColorMapLibrary* g_pSCCMLib;
