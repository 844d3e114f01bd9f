/*
 * Turns an exception that escaped message dispatch into a report for the user and for a file.
 * OnDispatchException builds the text, appends it to "error.ini" in the folder ErrorReportFolder
 * names, then shows it in a message box.
 */
#include "ErrorLog.h"

#include "VkPath.h"

#include "mfc/CWnd.h"
#include "win32/module.h"

#include <cstdint>
#include <cstdio>

namespace qz
{
namespace
{
// Empty stands for the program's own folder, which ErrorReportFolder works out on each call.
CString g_folder;
} // namespace

CString DispatchErrorReport(const MSG& msg)
{
    // Stays empty when the window is already gone; a longer title is cut to 255 characters.
    char text[256] = "";
    if (msg.hwnd && ::IsWindow(msg.hwnd))
        ::GetWindowTextA(msg.hwnd, text, sizeof text);
    CString report;
    // The window's handle and the parameters are pointer-sized here: all of their bits are shown.
    report.Format("An error has occurred while dispatching message 0x%x to window 0x%llx (%s) with "
                  "parameters %lld,%lld\n. Please save your images and restart the application.",
                  msg.message, static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(msg.hwnd)), text,
                  static_cast<long long>(msg.wParam), static_cast<long long>(msg.lParam));
    return report;
}

BOOL AppendErrorReport(const char* folder, const CString& report)
{
    CString path;
    PathConcat(path, folder, "error.ini");
    FILE* file = std::fopen(path, "a");
    if (!file)
        return FALSE;
    // The report contains a window title, so it is written as plain text and never used as a
    // format.
    std::fputs(report, file);
    std::fputs("\n", file);
    // Closing flushes the buffer, so a write that fails only then is still reported.
    return std::fclose(file) == 0;
}

void SetErrorReportFolder(const char* folder)
{
    g_folder = folder ? folder : "";
}

CString ErrorReportFolder()
{
    if (!g_folder.IsEmpty())
        return g_folder;
    CString folder = GetModuleFileNameA(nullptr);
    PathRmvBase(folder);
    return folder;
}

void OnDispatchException(const MSG& msg, const char* what)
{
    const CString report = DispatchErrorReport(msg);
    // Written before the box opens, so the report is on file while the box waits; the box appears
    // even if writing fails.
    AppendErrorReport(ErrorReportFolder(), report);
    ::MessageBoxA(nullptr, report, "Error in Qz-K7", MB_OK | MB_ICONSTOP | MB_TASKMODAL | MB_SYSTEMMODAL);
}

} // namespace qz
