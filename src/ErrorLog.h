#pragma once
// Exceptions that escape the dispatch of a message: the report, its line in "error.ini" in the
// program's folder, and the message box that shows it. The loop goes on afterwards.
//
// THREAD-SAFETY: GUI thread only.

#include "mfc/CString.h"
#include "mfc/winuser.h"

namespace qz
{

// "An error has occurred while dispatching message ..." for the message, with the window's text
// when the window still exists.
CString DispatchErrorReport(const MSG& msg);
// Appends the report and a new line to "error.ini" in folder; FALSE when the file can't be opened.
BOOL AppendErrorReport(const char* folder, const CString& report);
// The dispatch exception handler of the program: report, "error.ini" in the program's folder,
// message box "Error in Qz-K7".
void OnDispatchException(const MSG& msg, const char* what);
// The folder "error.ini" goes to (the program's folder unless set; tests set their own). Empty
// restores the default.
void SetErrorReportFolder(const char* folder);
CString ErrorReportFolder();

} // namespace qz
