// The trackers' cursors shared by all image views.

#include "LumwiseView.h"

#include "IdsDoc.h"

#include "../../res/resource.h"
#include "mfc/CWinApp.h"
#include "res/resources.h"
#include "win32/debug.h"

HCURSOR g_ahViewCursors[kViewCursorCount] = {};

void LoadViewCursors()
{
    // The first module of the resource chain that holds the four-way cursor holds them all.
    const HINSTANCE chain[] = {AfxGetResourceHandle(), AfxGetInstanceHandle(), lw::LumcoreModule()};
    HINSTANCE module = nullptr;
    for (HINSTANCE h : chain) {
        if (h && lw::FindResourceBytes(h, MAKEINTRESOURCE(IDC_VIEW_TRACK_4WAY), RT_GROUP_CURSOR)) {
            module = h;
            break;
        }
    }
    if (!module) {
        ::OutputDebugStringA("LoadViewCursors: no module holds the tracker cursors\n");
        return;
    }
    // By the tracker's hit code: corners top-left, top-right, bottom-right, bottom-left; sides top,
    // right, bottom, left; inside; moving.
    static const WORD ids[kViewCursorCount] = {IDC_VIEW_TRACK_NWSE, IDC_VIEW_TRACK_NESW, IDC_VIEW_TRACK_NWSE,
                                               IDC_VIEW_TRACK_NESW, IDC_VIEW_TRACK_NS,   IDC_VIEW_TRACK_WE,
                                               IDC_VIEW_TRACK_NS,   IDC_VIEW_TRACK_WE,   IDC_VIEW_TRACK_4WAY,
                                               IDC_VIEW_MOVE_4WAY};
    for (int i = 0; i < kViewCursorCount; ++i)
        g_ahViewCursors[i] = ::LoadCursorA(module, MAKEINTRESOURCE(ids[i]));
}
