#pragma once
// The program's shortcut keys: one key list, kept in the section "Keys" of the start-up profile's
// file, with its "Function Keys" bar on the main frame; "&Tools|Accelerator &Keys..." edits it
// (ConfigureKeys), keys pressed in the main window's windows run their definitions, and a
// definition that is no window path (the bar's lw::mainwnd::kKeyDefinition) runs as a macro.
//
// THREAD-SAFETY: GUI thread.

#include "KeyList.h"

#include "mfc/CString.h"
#include "mfc/CWnd.h"

class CFrameWnd;

namespace qz
{

inline constexpr const char* kKeysSection = "Keys";
inline constexpr const char* kKeysMenuPath = "&Tools|Accelerator &Keys...";

// A hidden child of the main frame: the owner of the menu command and of the key list.
class CProgramKeys : public CWnd
{
  public:
    static constexpr UINT kConfigureCommand = 0x7F10;

    CKeyList m_keys;
    // The profile file the keys are read from and written to.
    CString m_strFile;

  protected:
    afx_msg void OnConfigure();
    afx_msg void OnDestroy();
    void PostNcDestroy() override;
    DECLARE_MESSAGE_MAP()
};

// Makes the program's keys for the frame from the file's section, with their bar (hidden while
// no function key is defined, then and whenever the keys are stored or read again) and their menu command;
// the keys live until the frame's windows go. FALSE when the window or the bar can't be made.
BOOL CreateProgramKeys(CFrameWnd* frame, const char* file);
// Shows or hides the keys' bar by that rule, after a layout placed it.
void ShowProgramKeysBar();
// The program's keys while they exist.
CProgramKeys* ProgramKeys();
// A key-down message for a window of the main frame: runs the key's definition when the user
// defined it (not while the key-capture field has the focus); TRUE when it was taken.
BOOL TranslateProgramKey(const MSG& msg);
// Runs a definition as a person's: window-path statements through the interpreter, else the
// macro it names (its failure shown). 1 when it ran.
LRESULT RunProgramKeyDefinition(const char* definition);

} // namespace qz
