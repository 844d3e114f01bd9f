#pragma once
// What CFileDialog shares with the common file dialogs.

#include "WindowTable.h"
#include "mfc/commdlg.h"

namespace lw::ui
{

// GetOpenFileNameA (save false) or GetSaveFileNameA (save true); attach, when given, is called for
// the child dialog before its first message (a framework object attaches itself there), and the
// child dialog is then made also without a hook or template.
BOOL RunFileDialog(OPENFILENAMEA* ofn, bool save, CreateHook attach, void* attachCtx);

// The code CommDlgExtendedError answers on this thread.
void SetCommDlgError(DWORD error);

} // namespace lw::ui
