// CLumwiseDoc: the services on the frames of its views.

#include "LumwiseDoc.h"

#include "mfc/CDocTemplate.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CMenu.h"
#include "mfc/CWinApp.h"
#include "mfc/winuser.h"

#include <algorithm>
#include <vector>

namespace
{

// Works on the frame windows around the document's views: switches their close command, opens and
// destroys them, and places another document's frame beside this one's. Frames are not stored here
// but found through the view list and each view's parent frame.
CFrameWnd* FirstViewFrame(CLumwiseDoc* doc)
{
    CView* view = doc ? doc->GetFirstView() : nullptr;
    return view ? view->GetParentFrame() : nullptr;
}

} // namespace

void CLumwiseDoc::EnableClose(UINT flags)
{
    try {
        CSemLock lock(m_lockViews, CSemLock::eLockShared);
        for (POSITION pos = GetFirstViewPosition(); pos;) {
            CFrameWnd* frame = GetNextView(pos)->GetParentFrame();
            if (HMENU menu = frame ? ::GetSystemMenu(frame->m_hWnd, FALSE) : nullptr)
                ::EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | flags);
            // MF_GRAYED is 1, so greying ends with the first view's frame, while MF_ENABLED, which
            // is 0, reaches the frames of all views.
            if (flags == 1)
                break;
        }
    }
    LUMDOC_CATCH_BOX("lumwisedoc")
}

void CLumwiseDoc::CheckColorMode()
{
    try {
        ForEachImageView([](lw::IImageView* view) { view->CheckColorMode(); });
    }
    LUMDOC_CATCH_BOX("lumwisedoc")
}

void CLumwiseDoc::ShowDoc()
{
    try {
        CDocTemplate* tmpl = GetDocTemplate();
        CFrameWnd* frame = tmpl ? tmpl->CreateNewFrame(this, nullptr) : nullptr;
        if (!frame) {
            AfxMessageBox("Failed to create view for document", MB_ICONEXCLAMATION);
            return;
        }
        // The first pass keeps the frame invisible, so that the view already has its stored info
        // when the second pass shows it.
        tmpl->InitialUpdateFrame(frame, this, FALSE);
        if (auto* view = dynamic_cast<lw::IImageView*>(frame->GetActiveView()))
            view->SetInfo(m_strHiddenViewInfo, "");
        tmpl->InitialUpdateFrame(frame, this, TRUE);
    }
    LUMDOC_CATCH_BOX("lumwisedoc")
}

void CLumwiseDoc::HideDoc()
{
    try {
        // Frames first: destroying one changes the view list.
        std::vector<HWND> frames;
        for (POSITION pos = GetFirstViewPosition(); pos;) {
            CFrameWnd* frame = GetNextView(pos)->GetParentFrame();
            // Several views can share one frame, which must be destroyed only once.
            if (frame && std::find(frames.begin(), frames.end(), frame->m_hWnd) == frames.end())
                frames.push_back(frame->m_hWnd);
        }
        for (HWND hwnd : frames) {
            // Destroying an earlier frame may have taken this one with it, so the handle is looked
            // up again instead of keeping a CWnd pointer.
            CWnd* frame = CWnd::FromHandlePermanent(hwnd);
            if (!frame || !::IsWindow(hwnd))
                continue;
            // With auto-delete on, losing the last view would delete the document inside
            // DestroyWindow, and the loop would go on in a dead object.
            const BOOL autoDelete = m_bAutoDelete;
            m_bAutoDelete = FALSE;
            frame->DestroyWindow();
            m_bAutoDelete = autoDelete;
        }
    }
    LUMDOC_CATCH_BOX("lumwisedoc")
}

void CLumwiseDoc::PositionSideBySide(CLumwiseDoc* other)
{
    try {
        CFrameWnd* mine = FirstViewFrame(this);
        CFrameWnd* theirs = FirstViewFrame(other);
        if (!mine || !theirs || mine == theirs)
            return;
        // Restored first, so that the rectangle read below is the normal one.
        if (mine->IsZoomed() || mine->IsIconic()) {
            if (auto* child = dynamic_cast<CMDIChildWnd*>(mine))
                child->MDIRestore();
            else
                mine->ShowWindow(SW_RESTORE);
        }
        CWnd* client = mine->GetParent();
        CRect area;
        CRect rect;
        mine->GetWindowRect(&rect);
        if (client) {
            client->GetClientRect(&area);
            client->ScreenToClient(&rect);
        } else {
            area = CRect(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
        }
        // Tries right, then below, then a 20-pixel cascade. In an area 1000 wide, a frame from 100
        // to 500 puts the other at 500, since 500 is less than 950; one ending at 980 is tried
        // below instead.
        CPoint target(rect.left + 20, rect.top + 20);
        if (rect.right < area.right - 50)
            target = CPoint(rect.left + rect.Width(), rect.top);
        else if (rect.bottom < area.bottom - 50)
            target = CPoint(rect.left, rect.top + rect.Height());
        // Into the other frame's parent coordinates, should it live elsewhere.
        CWnd* otherParent = theirs->GetParent();
        if (otherParent != client) {
            if (client)
                client->ClientToScreen(&target);
            if (otherParent)
                otherParent->ScreenToClient(&target);
        }
        // Only the size is taken from this rectangle, so its screen coordinates need no
        // conversion.
        CRect size;
        theirs->GetWindowRect(&size);
        theirs->SetWindowPos(nullptr, target.x, target.y, size.Width(), size.Height(),
                             SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
    LUMDOC_CATCH_BOX("lumwisedoc")
}
