#pragma once
// The monitors of the desktop, and keeping stored window rectangles on them.

#include "VkExport.h"
#include "mfc/CArray.h"
#include "mfc/winuser.h"

// A monitor's record and its handle.
class VKMFCUTILS_API CMonitorInfo : public MONITORINFO
{
  public:
    CMonitorInfo();
    CMonitorInfo(const CMonitorInfo& other) = default;
    CMonitorInfo& operator=(const CMonitorInfo& other) = default;

    HMONITOR m_hMonitor;
};

// THREAD-SAFETY: filled and read on the GUI thread.
class VKMFCUTILS_API CMultiMonitorArea : public CArray<CMonitorInfo, const CMonitorInfo&>
{
  public:
    CMultiMonitorArea();
    // Lists the monitors again.
    void Init();
    // Moves the rectangle, keeping its size, to the work area of the first monitor it touches (the
    // first monitor when none) when no monitor shows more than an icon's width and height of it;
    // TRUE when it was moved.
    BOOL ClipArea(RECT* rect);
    // The entry of the monitor nearest to the window; -1 when none.
    int MonitorIndexFromWindow(HWND hwnd);

  private:
    // The library loads before the screens exist: the list is made again once they do, and
    // whenever they change.
    void FollowScreens();
    void AddMonitor(HMONITOR monitor);
    static BOOL EnumProc(HMONITOR monitor, HDC hdc, LPRECT rect, LPARAM data);

    DWORD m_dwStamp = 0;
};

// The process's monitors, listed when the library loads and again when the screens change.
extern VKMFCUTILS_API CMultiMonitorArea g_MultiMonitorArea;

// The rectangle of the virtual screen.
class VKMFCUTILS_API CVirtualScreenRect : public RECT
{
  public:
    CVirtualScreenRect();
};
