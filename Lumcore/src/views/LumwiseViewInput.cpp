// The view's input: the tracker list, mouse, wheel and key routing, the key-to-axis table and the
// accelerator commands that select trackers by name.

#include "LumwiseView.h"
#include "ViewPortHold.h"

#include "IdsDoc.h"

#include "VkRecording.h"

#include "mfc/CFrameWnd.h"
#include "mfc/CMenu.h"
#include "mfc/CWinApp.h"
#include "win32/hooks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

// Turns clicks, wheel steps and key presses into tracker selection, tool actions or moves along
// the document's axes. A press is offered first to a tool that places spots, then to the trackers
// under the point, and last to ToTool, which lets a click hook refuse it before a tool starts.
// Handlers usually gather candidates from m_trackers under m_lockTrackers and act on them once the
// lock is gone, while m_pLastTracker remembers who gets the next keys. Calls into the annotation
// side go through optional hooks, so each helper must cope with a hook that is not set.
constexpr UINT kToolSelect = 32803;
constexpr UINT kToolLasso = 32804;

// GetKeyState reports a key as of the last message this thread took from its queue, and the high
// bit means down. The answer can therefore change across a call that pumps messages, which ToTool
// makes use of.
bool KeyDown(int key)
{
    return (::GetKeyState(key) & 0x8000) != 0;
}

UINT CurrentTool()
{
    if (auto f = lw::CheckedHook(GetLumwiseViewHooks().currentTool, "LumwiseViewHooks::currentTool"))
        return f();
    // Without the hook the view acts as if the select tool were active.
    return kToolSelect;
}

void SetCurrentTool(UINT command)
{
    if (auto f = lw::CheckedHook(GetLumwiseViewHooks().setCurrentTool, "LumwiseViewHooks::setCurrentTool"))
        f(command);
}

void AnnotateLButtonDown(CLumwiseView* view, UINT flags, POINT point)
{
    if (auto f = lw::CheckedHook(GetLumwiseViewHooks().annotateLButtonDown,
                                 "LumwiseViewHooks::annotateLButtonDown"))
        f(view, flags, point);
}

bool ToolPlacesSpot(CLumwiseView* view)
{
    if (auto f = lw::CheckedHook(GetLumwiseViewHooks().toolPlacesSpot, "LumwiseViewHooks::toolPlacesSpot"))
        return f(view) != FALSE;
    // With no hook, presses and double clicks go to the trackers as usual.
    return false;
}

void ShowProperties(CLumwiseView* view)
{
    if (auto f = lw::CheckedHook(GetLumwiseViewHooks().showProperties, "LumwiseViewHooks::showProperties"))
        f(view);
}

} // namespace

// Maps a navigation key to an axis and a target position, and leaves axis and value untouched when
// it returns false. The result is not clipped: Left at position 0 gives -1, so the receiver of the
// value has to deal with the ends.
bool ViewKeyToAxisMove(UINT key, bool shift, const CIndex& current, const int* sizes, int& axis, int& value)
{
    int step = 0;
    switch (key) {
    case VK_PRIOR:
        axis = 4, step = -1;
        break;
    case VK_NEXT:
        axis = 4, step = 1;
        break;
    case VK_HOME:
        axis = 5, step = -1;
        break;
    case VK_END:
        axis = 5, step = 1;
        break;
    case VK_LEFT:
        axis = 2, step = -1;
        break;
    case VK_UP:
        axis = 3, step = -1;
        break;
    case VK_RIGHT:
        axis = 2, step = 1;
        break;
    case VK_DOWN:
        axis = 3, step = 1;
        break;
    default:
        return false;
    }
    // Shift jumps to an end instead of stepping. With sizes[2] = 512, Shift+Right gives 511 and
    // Shift+Left gives 0.
    if (shift)
        value = step < 0 ? 0 : sizes[axis] - 1;
    else
        value = current[axis] + step;
    return true;
}

// Splits a command into type name, number and action. "Spot2.Delete(5)" gives "Spot", 2 and
// "Delete"; plain "Ruler" gives "Ruler", 1 and "Select". The text from the second "(" on is
// dropped.
void ParseAcceleratorCommand(const CString& command, CString& typeName, unsigned long& number,
                             CString& action)
{
    const char* s = command;
    const size_t nameEnd = std::strcspn(s, "0123456789.(");
    typeName = CString(s, static_cast<int>(nameEnd));
    number = std::strtoul(s + nameEnd, nullptr, 10);
    // strtoul yields 0 when no digits follow the name, and such a command means the first tracker
    // of its type. A written 0 is treated the same way.
    if (number == 0)
        number = 1;
    action.Empty();
    if (const char* start = std::strpbrk(s, ".(")) {
        ++start;
        // Only a "(" ends the action, so one that begins with "(" keeps its closing bracket:
        // "Ruler(x)" gives "x)".
        const char* stop = std::strchr(start, '(');
        action = stop ? CString(start, static_cast<int>(stop - start)) : CString(start);
    }
    if (action.IsEmpty())
        action = "Select";
}

// --- Tracker list ---

void CLumwiseView::TrackAdd(LwTracker* tracker)
{
    if (!tracker)
        return;
    {
        // Choosing the number and appending must happen under one exclusive lock, or two trackers
        // added at once could get the same number.
        CSemLock lock(m_lockTrackers, CSemLock::eLockExclusive);
        m_bTrackersPresent = 1;
        int highest = 0;
        for (POSITION pos = m_trackers.GetHeadPosition(); pos;) {
            LwTracker* t = m_trackers.GetNext(pos);
            // Numbers run per type name and start at 1. Gaps are not filled: with numbers 1 and 3
            // in the list the next tracker gets 4.
            if (t != tracker && std::strcmp(t->GetTypeName(), tracker->GetTypeName()) == 0)
                highest = std::max(highest, t->m_nNumber);
        }
        tracker->m_nNumber = highest + 1;
        tracker->m_pView = this;
        m_trackers.AddTail(tracker);
    }
    InvalidateRect(nullptr, FALSE);
}

// Detaches a tracker from the view without deleting it, so the object stays with whoever owns it.
// A tracker that is not in the list still has its view pointer and selection cleared.
void CLumwiseView::TrackRemove(LwTracker* tracker)
{
    if (!tracker)
        return;
    // Keys and double clicks go through this pointer, so it must not outlive the tracker's place
    // in the list.
    if (m_pLastTracker == tracker)
        m_pLastTracker = nullptr;
    {
        CSemLock lock(m_lockTrackers, CSemLock::eLockExclusive);
        if (POSITION pos = m_trackers.Find(tracker))
            m_trackers.RemoveAt(pos);
        if (m_trackers.IsEmpty())
            m_bTrackersPresent = 0;
        tracker->m_pView = nullptr;
        tracker->m_bSelected = FALSE;
    }
    InvalidateRect(nullptr, TRUE);
}

// Finds a tracker by type and number, but falls back to the last one of that type when the number
// is not there. Null means the list holds no tracker of the type at all.
LwTracker* CLumwiseView::FindTracker(const char* typeName, unsigned long number)
{
    CSemLock lock(m_lockTrackers, CSemLock::eLockExclusive);
    LwTracker* last = nullptr;
    for (POSITION pos = m_trackers.GetHeadPosition(); pos;) {
        LwTracker* t = m_trackers.GetNext(pos);
        if (std::strcmp(t->GetTypeName(), typeName) != 0)
            continue;
        if (static_cast<unsigned long>(t->m_nNumber) == number)
            return t;
        last = t;
    }
    return last;
}

// Makes one tracker the whole selection, or clears the selection when given null. With add set, a
// held Ctrl toggles the tracker instead, and a plain activation is also recorded.
void CLumwiseView::TrackSetFocus(LwTracker* tracker, bool add)
{
    if (add && KeyDown(VK_CONTROL) && tracker) {
        tracker->m_bSelected = !tracker->m_bSelected;
        // Toggling on makes this the tracker that gets keys; toggling off leaves m_pLastTracker as
        // it was. OnSetFocus is not called on this path.
        if (tracker->m_bSelected)
            m_pLastTracker = tracker;
        InvalidateRect(nullptr, FALSE);
        return;
    }
    // A press on a tracker that is already selected must keep the others selected, otherwise a
    // group could not be dragged or deleted together.
    if (tracker && tracker->m_bSelected)
        return;
    LwTracker* lost = nullptr;
    {
        CSemLock lock(m_lockTrackers, CSemLock::eLockShared);
        for (POSITION pos = m_trackers.GetHeadPosition(); pos;) {
            LwTracker* t = m_trackers.GetNext(pos);
            if (t->m_bSelected && t != tracker) {
                t->m_bSelected = FALSE;
                // Runs with the shared lock held, so an implementation must not add or remove
                // trackers here.
                t->OnSetFocus(nullptr, t);
                // If several trackers lose the selection, the new one hears only of the last in
                // list order.
                lost = t;
            }
        }
    }
    if (tracker) {
        tracker->m_bSelected = TRUE;
        tracker->OnSetFocus(tracker, lost);
        if (add)
            RecordActivateTracker(tracker);
    }
    m_pLastTracker = tracker;
    InvalidateRect(nullptr, FALSE);
}

void CLumwiseView::RecordActivateTracker(LwTracker* tracker)
{
    if (!tracker)
        return;
    try {
        tracker->RecordActivation();
    }
    LUMDOC_CATCH_BOX("CLumwiseView::RecordActivateTracker")
}

// One string for all views. RecordSpot only ever sets it to "true", and only while recording, so
// clearing it is up to others.
CString CLumwiseView::m_strVBAStartSpot;

void CLumwiseView::RecordSpot()
{
    if (lw::IsRecording())
        m_strVBAStartSpot = "true";
}

// Selects the tracker a command names, creates it first if its type has a tool in the table, and
// then brings the view's frame to the front.
void CLumwiseView::OnAcceleratorKey(const CString& command)
{
    // Held for the whole command. FindTracker and TrackSetFocus take the same lock again below, so
    // this relies on the owning thread being let in a second time.
    CSemLock lock(m_lockTrackers, CSemLock::eLockExclusive);
    CString typeName, action;
    unsigned long number = 1;
    ParseAcceleratorCommand(command, typeName, number, action);
    if (typeName == "Next" || typeName == "Previous") {
        if (!m_pLastTracker || m_trackers.IsEmpty())
            return;
        POSITION pos = m_trackers.Find(m_pLastTracker);
        LwTracker* target = m_trackers.GetTail();
        // GetNext and GetPrev return the current element and move pos, so pos is null past either
        // end. For a list A, B, C, Next from C stays on C, while Previous from A goes round to C.
        if (pos) {
            if (typeName == "Next") {
                m_trackers.GetNext(pos);
                target = pos ? m_trackers.GetAt(pos) : m_pLastTracker;
            } else {
                m_trackers.GetPrev(pos);
                target = pos ? m_trackers.GetAt(pos) : m_trackers.GetTail();
            }
        }
        // Passing false matters here: a Ctrl held as part of the accelerator must not toggle the
        // tracker, and the step is not recorded.
        TrackSetFocus(target, false);
        return;
    }
    LwTracker* tracker = FindTracker(typeName, number);
    if (!tracker) {
        static const struct {
            const char* name;
            UINT tool;
        } kTools[] = {{"CrossHair", 32809},
                      {"Ruler", 32806},
                      {"ColorScale", 32808},
                      {"Text", 32807},
                      {"Region", 32805}};
        // A type that is not in the table cannot be created by command; tracker then stays null
        // and only the window activation below takes place.
        for (const auto& t : kTools) {
            if (typeName != t.name)
                continue;
            CRect client;
            GetClientRect(&client);
            SetCurrentTool(t.tool);
            // No button is down: the tool places its object without a drag.
            AnnotateLButtonDown(this, 0, client.CenterPoint());
            SetCurrentTool(kToolSelect);
            // TrackAdd numbers from 1, so 0 matches nothing and the search falls back to the last
            // tracker of the type, which is the one just placed.
            tracker = FindTracker(typeName, 0);
            break;
        }
    }
    if (tracker) {
        // Any other action is only reported: the tracker is not selected, even if it was created a
        // moment ago.
        if (action != "Select") {
            CString text;
            text.Format("Unsupported command %s", (LPCTSTR)action);
            AfxMessageBox(text);
        } else {
            TrackSetFocus(tracker, false);
            if (m_hWnd)
                SetFocus();
        }
    }
    if (CFrameWnd* frame = m_hWnd ? GetParentFrame() : nullptr) {
        if (CWnd* main = AfxGetMainWnd())
            main->SetActiveWindow();
        // The parent of an MDI child frame is the MDI client window, which expects the child's
        // handle in wParam.
        if (CWnd* client = frame->GetParent())
            client->SendMessage(WM_MDIACTIVATE, reinterpret_cast<WPARAM>(frame->m_hWnd), 0);
    }
}

// --- Mouse ---

void CLumwiseView::OnLButtonDown(UINT flags, CPoint point)
{
    // Ctrl always means selecting, so it bypasses the spot tool and reaches the trackers.
    if (!KeyDown(VK_CONTROL) && ToolPlacesSpot(this)) {
        // The trackers under the point are passed over: a spot is drawn inside a box or a spot.
        TrackSetFocus(nullptr, true);
        ToTool(flags, point);
        return;
    }
    LwTracker* hit = nullptr;
    LwTracker* selHit = nullptr;
    LwTracker* selectedHit = nullptr;
    // Filled under the shared lock and used after its release, since changing the selection takes
    // the tracker lock again.
    std::vector<LwTracker*> toggled;
    {
        CSemLock lock(m_lockTrackers, CSemLock::eLockShared);
        for (POSITION pos = m_trackers.GetHeadPosition(); pos;) {
            LwTracker* t = m_trackers.GetNext(pos);
            const bool isHit = t->OnHitTest(point) != -1, isSel = t->OnSelTest(point) != -1;
            if (KeyDown(VK_CONTROL) && (isHit || isSel)) {
                toggled.push_back(t);
                selHit = t;
                continue;
            }
            // A selected tracker under the point beats all others, so an overlapping neighbour
            // cannot steal the drag. Within each kind the first in list order wins.
            if (isHit && t->m_bSelected && !selectedHit)
                selectedHit = t;
            if (isSel && !selHit)
                selHit = t;
            if (isHit && !hit)
                hit = t;
        }
    }
    if (KeyDown(VK_CONTROL)) {
        // Spots join the selection together; any other tracker goes alone. A press with Ctrl
        // ends here, also where it hits nothing: no Click, no tool.
        for (LwTracker* t : toggled)
            m_multiSelect.MultiTrackSetFocus(t, true);
        return;
    }
    if (LwTracker* t = selectedHit) {
        if (m_multiSelect.GetSelectedSpotsCount() > 1) {
            m_multiSelect.MultiTrack(point);
            SetCurrentTool(kToolSelect);
            return;
        }
        t->OnTrack(this, point, 0, this);
        SetCurrentTool(kToolSelect);
        return;
    }
    // A hit by OnSelTest goes before one by OnHitTest. The tracker is selected before OnTrack so
    // that the drag already works on the new selection.
    if (LwTracker* t = selHit ? selHit : hit) {
        TrackSetFocus(t, true);
        SetCurrentTool(kToolSelect);
        t->OnTrack(this, point, 0, this);
        return;
    }
    TrackSetFocus(nullptr, true);
    ToTool(flags, point);
}

void CLumwiseView::ToTool(UINT flags, CPoint point)
{
    // Read before the click hook runs, so a handler that switches tools does not change what this
    // press does.
    const UINT tool = CurrentTool();
    CIndex index;
    // Without a port the hook receives -1 on every axis, not a stale position.
    index.Clear(-1);
    if (m_pPort)
        m_pPort->PointToIndex(index, point, 0.5);
    BOOL handled = FALSE;
    const bool buttonDown = KeyDown(VK_LBUTTON);
    if (auto f = lw::CheckedHook(GetLumwiseViewHooks().fireClick, "LumwiseViewHooks::fireClick"))
        handled = f(this, point, index);
    if (handled)
        return;
    // A handler that showed a box let the release go to the box: the press is over, so no tool
    // may take the mouse and wait for a release that never comes.
    if (buttonDown && !KeyDown(VK_LBUTTON))
        return;
    if (tool == kToolLasso) {
        m_multiSelect.Lasso(point);
        return;
    }
    if (tool == kToolSelect) {
        OnLButton(flags, point);
        // Capture makes the button's release arrive here even outside the window; OnLButtonUp
        // gives it back.
        SetCapture();
    } else {
        // The tool's object tracks the drag itself, up to the button's release.
        AnnotateLButtonDown(this, flags, point);
    }
}

void CLumwiseView::OnLButtonUp(UINT flags, CPoint point)
{
    OnLButton(flags, point);
    // Another window may hold the capture by now, and that must not be taken away.
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
}

void CLumwiseView::OnMouseMove(UINT flags, CPoint point)
{
    // OnLButton takes and drops its own hold, so the one below starts afresh.
    OnLButton(flags, point);
    lw::CViewPortHold hold(this);
    ForPorts(true, [&](CViewPort* port) { port->OnMouseMove(flags, point); });
}

void CLumwiseView::OnLButtonDblClk(UINT flags, CPoint point)
{
    // The press before it went to the spot tool, which has placed its spot by now.
    if (ToolPlacesSpot(this))
        return;
    // The tracker used last gets the double click even if another one lies above it at this point.
    if (m_pLastTracker && m_pLastTracker->OnHitTest(point) != -1) {
        m_pLastTracker->OnViewLButtonDlbClk(flags, point);
        return;
    }
    LwTracker* chosen = nullptr;
    {
        CSemLock lock(m_lockTrackers, CSemLock::eLockShared);
        LwTracker* hit = nullptr;
        for (POSITION pos = m_trackers.GetHeadPosition(); pos;) {
            LwTracker* t = m_trackers.GetNext(pos);
            if (!chosen && t->OnSelTest(point) != -1)
                chosen = t;
            if (!hit && t->OnHitTest(point) != -1)
                hit = t;
        }
        if (!chosen)
            chosen = hit;
    }
    if (chosen) {
        TrackSetFocus(chosen, false);
        SetCurrentTool(kToolSelect);
        // Called after the list lock is released, so the handler is free to add or remove
        // trackers.
        chosen->OnViewLButtonDlbClk(flags, point);
        return;
    }
    TrackSetFocus(nullptr, false);
    Invalidate(FALSE);
    ::ShowProperties(this);
}

void CLumwiseView::OnRButtonDown(UINT flags, CPoint point)
{
    LwTracker* chosen = nullptr;
    bool wasSelected = false;
    {
        CSemLock lock(m_lockTrackers, CSemLock::eLockShared);
        // Candidates rank in four steps: selected by OnSelTest, selected by OnHitTest, then
        // unselected in the same order. Selected ones come first so the menu applies to an
        // existing group without breaking it.
        LwTracker *selHitSel = nullptr, *hitSel = nullptr, *selHit = nullptr, *hit = nullptr;
        for (POSITION pos = m_trackers.GetHeadPosition(); pos;) {
            LwTracker* t = m_trackers.GetNext(pos);
            const bool isHit = t->OnHitTest(point) != -1, isSel = t->OnSelTest(point) != -1;
            if (t->m_bSelected) {
                if (isSel && !selHitSel)
                    selHitSel = t;
                if (isHit && !hitSel)
                    hitSel = t;
            } else {
                if (isSel && !selHit)
                    selHit = t;
                if (isHit && !hit)
                    hit = t;
            }
        }
        chosen = selHitSel ? selHitSel : hitSel;
        wasSelected = chosen != nullptr;
        if (!chosen)
            chosen = selHit ? selHit : hit;
    }
    if (chosen) {
        if (!wasSelected) {
            TrackSetFocus(chosen, true);
            SetCurrentTool(kToolSelect);
        }
        // The result 45 asks for the selected annotations to be deleted. This is done here, after
        // the tracker's own handler has returned.
        if (chosen->OnViewRButtonDown(flags, point) == 45)
            if (auto f = lw::CheckedHook(GetLumwiseViewHooks().deleteSelectedAnnotations,
                                         "LumwiseViewHooks::deleteSelectedAnnotations"))
                f();
        return;
    }
    TrackSetFocus(nullptr, false);
    Invalidate(FALSE);
    CMenu menu;
    if (menu.CreatePopupMenu()) {
        menu.AppendMenu(MF_STRING, 1, "&Properties");
        CPoint screen(point);
        ClientToScreen(&screen);
        // TPM_RETURNCMD makes the call return the chosen item's id, or 0 if the menu is dismissed,
        // and no WM_COMMAND is sent.
        if (menu.TrackPopupMenu(TPM_RETURNCMD | TPM_LEFTALIGN, screen.x, screen.y, this) == 1)
            ::ShowProperties(this);
    }
}

BOOL CLumwiseView::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    // Selected trackers choose the cursor first, then the port, then the base class. Cursor
    // messages for child windows go straight to the base class.
    if (wnd == this) {
        {
            CSemLock lock(m_lockTrackers, CSemLock::eLockShared);
            for (POSITION pos = m_trackers.GetHeadPosition(); pos;) {
                LwTracker* t = m_trackers.GetNext(pos);
                if (t->m_bSelected && t->SetCursor(this, hitTest))
                    return TRUE;
            }
        }
        lw::CViewPortHold hold(this);
        const BOOL set = m_pPort && m_pPort->OnSetCursor(wnd, hitTest, message);
        hold.Release();
        if (set)
            return TRUE;
    }
    return CView::OnSetCursor(wnd, hitTest, message);
}

BOOL CLumwiseView::OnMouseWheel(UINT, short delta, POINT)
{
    if (!m_pPort)
        return FALSE;
    {
        lw::CViewPortHold hold(this);
        // Only the sign of delta counts: from position 7 both -120 and -240 lead to 6. The new
        // position is not clipped here.
        m_pPort->SetPosition(4, m_current[4] + (delta < 0 ? -1 : 1), TRUE, -1);
    }
    InvalidateRect(nullptr, FALSE);
    return TRUE;
}

// --- Keys ---

bool CLumwiseView::MoveByKey(UINT key)
{
    CLumwiseDoc* doc = GetDocument();
    if (!m_pPort || !doc)
        return false;
    int axis = 0, value = 0;
    ::SwapYZKeys(key);
    // Runs after the key swap, so the table sees the key already exchanged. False tells OnKeyDown
    // to hand the key on.
    if (!ViewKeyToAxisMove(key, KeyDown(VK_SHIFT), m_current, doc->m_aSize, axis, value))
        return false;
    lw::CViewPortHold hold(this);
    m_pPort->SetPosition(axis, value, TRUE, -1);
    hold.Release();
    InvalidateRect(nullptr, FALSE);
    return true;
}

void CLumwiseView::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    // Bit 14 of flags is set when the key was already down, so a held key counts 1, 2, 3 and so
    // on. Handlers get this running count as repeat while the key is held.
    if (key == s_nLastKey && (flags & (1u << 14))) {
        repeat = ++s_nKeyRepeat;
    } else {
        s_nLastKey = key;
        s_nKeyRepeat = 1;
    }
    // Several spots selected: keys move or delete them together.
    if (m_multiSelect.GetSelectedSpotsCount() > 1 && m_multiSelect.OnViewKeyDown(key, repeat, flags))
        return;
    // The last used tracker goes before axis movement, so arrow keys it consumes do not also move
    // the view.
    if (m_pLastTracker && m_pLastTracker->OnViewKeyDown(key, repeat, flags))
        return;
    if (MoveByKey(key))
        return;
    CView::OnKeyDown(key, repeat, flags);
}

void CLumwiseView::OnKeyUp(UINT key, UINT repeat, UINT flags)
{
    if (key == VK_ESCAPE && m_hWnd)
        SetFocus();
    CView::OnKeyUp(key, repeat, flags);
}
