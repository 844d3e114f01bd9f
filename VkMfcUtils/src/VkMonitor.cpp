/*
 * Keeps a list of the monitors with their work areas and uses it to bring rectangles back into
 * view and to number the monitor of a window. The list is filled by enumeration, first in the
 * constructor of the global area. ClipArea lists the monitors anew for a rect it is given, while
 * the window lookup does so when the list is empty or its stamp is out of date. The bounds of the
 * whole virtual screen come straight from the system metrics.
 */
#include "VkMonitor.h"

#include "mfc/monitorlist.h"

#include <algorithm>
#include <cstring>

CMonitorInfo::CMonitorInfo() : MONITORINFO{}, m_hMonitor(nullptr)
{
    // GetMonitorInfo fails unless the size is set beforehand. It is the size of the base
    // structure, without the handle added here.
    cbSize = sizeof(MONITORINFO);
}

CMultiMonitorArea g_MultiMonitorArea;

CMultiMonitorArea::CMultiMonitorArea()
{
    Init();
}

void CMultiMonitorArea::Init()
{
    RemoveAll();
    // Taken before the enumeration, so a stamp that moves on meanwhile makes FollowScreens list
    // the monitors again.
    m_dwStamp = lw::MonitorListStamp();
    EnumDisplayMonitors(nullptr, nullptr, &CMultiMonitorArea::EnumProc, reinterpret_cast<LPARAM>(this));
}

BOOL CMultiMonitorArea::EnumProc(HMONITOR monitor, HDC, LPRECT, LPARAM data)
{
    reinterpret_cast<CMultiMonitorArea*>(data)->AddMonitor(monitor);
    return TRUE;
}

void CMultiMonitorArea::AddMonitor(HMONITOR monitor)
{
    CMonitorInfo info;
    if (!GetMonitorInfoA(monitor, &info))
        return;
    info.m_hMonitor = monitor;
    Add(info);
}

void CMultiMonitorArea::FollowScreens()
{
    if (GetSize() == 0 || m_dwStamp != lw::MonitorListStamp())
        Init();
}

// Returns FALSE if more than m pixels of rect are visible in both directions on one screen.
// Otherwise it moves rect, size unchanged, towards the last screen it touches, or the first if it
// touches none. With m = 32 and a work area 1920 wide, a left edge at 2000 moves by 1888 - 2000 =
// -112, leaving 32 pixels in view.
BOOL CMultiMonitorArea::ClipArea(RECT* rect)
{
    // The screens as they are now: made when the library loads, before the application had its
    // screens, the area held a stand-in; and screens come and go.
    if (rect)
        Init();
    if (!rect || GetSize() == 0)
        return FALSE;
    const LONG m = GetSystemMetrics(SM_CXICON);
    INT_PTR target = -1;
    for (INT_PTR i = 0; i < GetSize(); ++i) {
        const RECT& work = GetAt(i).rcWork;
        LONG w = std::min(rect->right, work.right) - std::max(rect->left, work.left);
        LONG h = std::min(rect->bottom, work.bottom) - std::max(rect->top, work.top);
        if (w > 0 && h > 0) {
            target = i;
            if (w > m && h > m)
                return FALSE;
        }
    }
    if (target < 0)
        target = 0;
    RECT zone = GetAt(target).rcWork;
    zone.left += m;
    zone.top += m;
    zone.right -= m;
    zone.bottom -= m;
    LONG dx = 0, dy = 0;
    if (rect->left > zone.right)
        dx = zone.right - rect->left;
    if (rect->top > zone.bottom)
        dy = zone.bottom - rect->top;
    if (rect->right < zone.left)
        dx = zone.left - rect->right;
    if (rect->bottom < zone.top)
        dy = zone.top - rect->bottom;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return TRUE;
}

// The result is an index into this list, which a later refresh may change, or -1.
int CMultiMonitorArea::MonitorIndexFromWindow(HWND hwnd)
{
    FollowScreens();
    HMONITOR monitor = MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST);
    for (INT_PTR i = 0; i < GetSize(); ++i) {
        if (GetAt(i).m_hMonitor == monitor)
            return static_cast<int>(i);
    }
    return -1;
}

CVirtualScreenRect::CVirtualScreenRect() : RECT{}
{
    // The origin is negative when a monitor lies left of or above the primary one, so the far
    // edges are counted from it.
    left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    right = left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
    bottom = top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
}
