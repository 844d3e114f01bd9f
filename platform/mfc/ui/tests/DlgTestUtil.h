#pragma once
// Stand-in controls for the dialog tests: "QzTestButton" (push, check and radio buttons with
// BM_* and WM_GETDLGCODE), "QzTestEdit" (wants characters, records EM_SETSEL and WM_SETFONT),
// "QzTestStatic" and "QzTestList" (CB_*/LB_* selection and strings, TBM_ position).

#include "mfc/winuser.h"

#include <string>
#include <vector>

namespace lw::test
{

void RegisterDialogTestControls();

// Items and selection of a "QzTestList".
void SetListItems(HWND list, const std::vector<std::string>& items);
int ListSelection(HWND list);

// EM_SETSEL(0, -1) came since the last call.
bool TakeSelectAll(HWND edit);
// The last WM_SETFONT's font.
HFONT FontOf(HWND control);

} // namespace lw::test
