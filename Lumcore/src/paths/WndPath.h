#pragma once
// Window-path statements: "Window.<top>.<child>...<action>(<argument>);" applies one action to one
// element of the running user interface as a user would (menu command, tool-bar button, dialog
// control, image view), through window messages only; "Command.<name>..." runs a named command.
//
// THREAD-SAFETY: a statement runs on the calling thread (normally the GUI thread); windows of other
// threads are reached through sent messages.

#include "LumcoreExport.h"

#include "mfc/CString.h"

class CWnd;

// Executes one statement synchronously. TRUE when it did what it names; FALSE when it failed: top
// window, control, tool-bar button or menu item not found, or the action refused (disabled, hidden
// or read-only target, a value the control does not hold, an action word the control does not
// take). The failures a person should read keep their text for the caller (lw::PathFailureText)
// and are shown in a message box, unless the thread runs its statements unattended
// (lw::ScopedPathFailureBoxes). A statement whose first element is neither "Window" nor "Command"
// does nothing and answers TRUE.
LUMCORE_API int PathExecuteMain(CString& statement);
// Executes the statement of a slot of the macro command queue (MacroQueue.h); 0 while there is no
// queue.
LUMCORE_API int PathExecuteMain_withID(unsigned slot);
// Hands a statement to the macro command queue, made on first use; 1 when it was queued, 0 when it
// was refused (full queue, too long, no thread). With g_bForcePathExecute set it is executed at
// once and PathExecuteMain's answer returned.
LUMCORE_API int PathExecute(CString& statement);
// While non-zero, statements bypass the queue and give it no done signal.
extern LUMCORE_API int g_bForcePathExecute;

// The name of a tool-bar button in window paths: its text, else its tool-tip text (asked of the
// bar, its owner or parent, then the main window); empty for a separator or a bad index.
LUMCORE_API CString ToolButtonGetText(CWnd* toolBar, int index);
// The window's text; empty for a null pointer or a window that no longer exists.
LUMCORE_API CString GetWindowTextA(CWnd* window);

namespace lw
{
// Whether PathExecuteMain shows a failure in a box on this thread while the object lives: shown
// when a person runs the statement (a key pressed, a bar button clicked), not shown when nobody
// waits to answer (a macro's statements, the command queue's), whose caller reports the failure
// itself. Without one the box is shown. Nests; GUI thread or any thread, for that thread only.
class LUMCORE_API ScopedPathFailureBoxes
{
  public:
    explicit ScopedPathFailureBoxes(bool shown);
    ~ScopedPathFailureBoxes();
    ScopedPathFailureBoxes(const ScopedPathFailureBoxes&) = delete;
    ScopedPathFailureBoxes& operator=(const ScopedPathFailureBoxes&) = delete;

  private:
    int m_nPrevious;
};
LUMCORE_API bool PathFailureBoxesShown();
// The failure's text of the last statement PathExecuteMain finished on this thread (without its
// line end): empty after a success or a failure that has no message (a target not found among
// the children, a disabled control).
LUMCORE_API CString PathFailureText();

// A named command of "Command.<name>" statements: the handler takes the action and the value and
// answers an HRESULT (a failure makes the statement fail). The table ends with a null name.
struct PathCommand {
    const char* name;
    int (*handler)(CString action, CString value);
};
// Sets the table of named commands (null: none); answers the previous one.
LUMCORE_API const PathCommand* SetPathCommandTable(const PathCommand* table);
} // namespace lw
