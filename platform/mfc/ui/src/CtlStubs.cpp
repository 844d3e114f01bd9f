/*
 * Window procedures that hand every message straight to DefWindowProcA.
 */
#include "CtlCommon.h"
namespace lw::ctl {
#define STUB(n) LRESULT n(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

STUB(HeaderProc) STUB(ListViewProc) STUB(ToolTipProc)
}
