#pragma once
// Whether the list of monitors changed. A list made before the GUI thread exists (one made when a
// library loads) holds the stand-in screen; its owner compares the stamp and lists them again.
//
// THREAD-SAFETY: any thread; off the GUI thread it reports the list the GUI thread last saw.

#include "mfc/ui_export.h"
#include "win32/types.h"

namespace lw
{

// Changes whenever the list of monitors does; 0 while it is the stand-in screen of a program
// without a GUI thread yet.
QZMFCUI_API DWORD MonitorListStamp();

} // namespace lw
