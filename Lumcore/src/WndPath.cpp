/*
 * Holds the current path command table and answers statement and tool-button calls with fixed
 * results; a window's text is read only after a check.
 */
#include "WndPath.h"

#include "mfc/CWnd.h"

int g_bForcePathExecute = 0;

namespace
{
const lw::PathCommand* g_pathCommands = nullptr;
} // namespace

const lw::PathCommand* lw::SetPathCommandTable(const PathCommand* table)
{
    // Returning the old table lets a caller restore it; the table is not copied.
    const PathCommand* previous = g_pathCommands;
    g_pathCommands = table;
    return previous;
}

int PathExecuteMain(CString&)
{
    return TRUE;
}

int PathExecuteMain_withID(unsigned)
{
    return 0;
}

int PathExecute(CString& statement)
{
    return PathExecuteMain(statement);
}

CString ToolButtonGetText(CWnd*, int)
{
    return CString();
}

CString GetWindowTextA(CWnd* window)
{
    CString text;
    // A null or already destroyed window gives an empty string.
    if (window && ::IsWindow(window->GetSafeHwnd()))
        window->GetWindowText(text);
    return text;
}
