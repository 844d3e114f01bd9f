// CMultipleSelect: the selected trackers of a view as a set, their deletion and their clipboard.

#include "MultipleSelect.h"

#include "AnnRoi.h"
#include "AnnotateTool.h"
#include "AnnotationKinds.h"
#include "IdsDoc.h"
#include "LumwiseView.h"
#include "RoisFwd.h"
#include "SpotDrag.h"

#include "BstrFormat.h"
#include "LockSemaphore.h"
#include "VkRecording.h"
#include "mfc/CPaintDC.h"
#include "mfc/winkeys.h"
#include "mfc/winuser.h"
#include "win32/globalmem.h"
#include "win32/hooks.h"

#include <cstring>

namespace
{

// A paste whose objects cannot move off the old ones stops after this many steps.
constexpr int kMaxPasteOffsets = 100;

void RecordIf(bool record, const char* statement)
{
    if (record)
        lw::RecordStatement(CBString(statement));
}

// The cursor shape follows the trackers under the pointer again.
void RefreshCursor()
{
    POINT point;
    if (::GetCursorPos(&point))
        ::SetCursorPos(point.x, point.y);
}

// A line without a tab, or one that starts with a tab, gives an empty string. "AnnRect\t10" gives
// "AnnRect".
CString TypeBeforeTab(const CString& line)
{
    const int tab = line.Find('\t');
    return tab > 0 ? line.Left(tab) : CString();
}

// On false, text is left as it was: the clipboard did not open, holds no CF_TEXT, or its block
// could not be locked. The block belongs to the clipboard, so it is unlocked after copying but not
// freed.
bool ReadClipboardText(CString& text)
{
    if (!::OpenClipboard(nullptr))
        return false;
    bool read = false;
    if (HANDLE data = ::GetClipboardData(CF_TEXT)) {
        if (const char* p = static_cast<const char*>(::GlobalLock(data))) {
            text = p;
            ::GlobalUnlock(data);
            read = true;
        }
    }
    ::CloseClipboard();
    return read;
}

} // namespace

LwTracker* CMultipleSelect::GetSelectedTracker(int n) const
{
    if (!m_pView || n < 0)
        return nullptr;
    for (POSITION pos = m_pView->m_trackers.GetHeadPosition(); pos;) {
        LwTracker* tracker = m_pView->m_trackers.GetNext(pos);
        // The && chain lowers n only for selected trackers, so n is a zero-based position among
        // them. With n = 1 the first selected tracker takes n to 0 and the second is returned.
        if (tracker && tracker->IsSelected() && n-- == 0)
            return tracker;
    }
    return nullptr;
}

int CMultipleSelect::GetSelectedTrackersCount() const
{
    int count = 0;
    if (!m_pView)
        return 0;
    CSemLock lock(m_pView->m_lockTrackers, CSemLock::eLockShared);
    for (POSITION pos = m_pView->m_trackers.GetHeadPosition(); pos;) {
        LwTracker* tracker = m_pView->m_trackers.GetNext(pos);
        count += tracker && tracker->IsSelected() ? 1 : 0;
    }
    return count;
}

int CMultipleSelect::GetSelectedSpotsCount() const
{
    int count = 0;
    if (!m_pView)
        return 0;
    CSemLock lock(m_pView->m_lockTrackers, CSemLock::eLockShared);
    for (POSITION pos = m_pView->m_trackers.GetHeadPosition(); pos;) {
        LwTracker* tracker = m_pView->m_trackers.GetNext(pos);
        // Only selected trackers that are CAnnRoi count, so the result can be lower than that of
        // GetSelectedTrackersCount.
        count += tracker && tracker->IsSelected() && dynamic_cast<CAnnRoi*>(tracker) ? 1 : 0;
    }
    return count;
}

// Takes a snapshot in list order and releases the lock on return, so callers can move, delete or
// reselect trackers without walking a list that changes under them. The pointers are not owned and
// can go stale once something is deleted.
std::vector<LwTracker*> CMultipleSelect::SelectedAnnotations() const
{
    std::vector<LwTracker*> selected;
    if (!m_pView)
        return selected;
    CSemLock lock(m_pView->m_lockTrackers, CSemLock::eLockShared);
    for (POSITION pos = m_pView->m_trackers.GetHeadPosition(); pos;) {
        LwTracker* tracker = m_pView->m_trackers.GetNext(pos);
        if (tracker && tracker->IsSelected() && dynamic_cast<CAnnotation*>(tracker))
            selected.push_back(tracker);
    }
    return selected;
}

// Compares addresses and does not dereference tracker, so it may be asked about one that has
// already been deleted.
bool CMultipleSelect::Holds(const LwTracker* tracker) const
{
    if (!m_pView || !tracker)
        return false;
    CSemLock lock(m_pView->m_lockTrackers, CSemLock::eLockShared);
    for (POSITION pos = m_pView->m_trackers.GetHeadPosition(); pos;) {
        if (m_pView->m_trackers.GetNext(pos) == tracker)
            return true;
    }
    return false;
}

// Filters the selection down to spots, so selected annotations of other kinds stay. The result is
// 1 even when nothing was selected.
int CMultipleSelect::DeleteSelectedSpots(bool record)
{
    std::vector<LwTracker*> spots;
    for (LwTracker* tracker : SelectedAnnotations()) {
        if (dynamic_cast<CAnnRoi*>(tracker))
            spots.push_back(tracker);
    }
    DeleteTrackers(spots);
    RecordIf(record, "DataDocuments.ActiveView.SelectedSpots.Delete\r");
    return 1;
}

// Returns 1 when the clipboard took the text, 0 when it could not be opened or refused the block,
// and -1 when no memory could be had. The copy functions turn -1 into 0 and skip the recording,
// while a 0 from here is still recorded.
int CMultipleSelect::CopyText(const CString& text)
{
    const size_t length = static_cast<size_t>(text.GetLength());
    // The clipboard needs a movable block, and CF_TEXT ends at a null character, hence the extra
    // byte.
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, length + 1);
    char* p = block ? static_cast<char*>(::GlobalLock(block)) : nullptr;
    if (!p) {
        if (block)
            ::GlobalFree(block);
        return -1;
    }
    std::memcpy(p, static_cast<const char*>(text), length + 1);
    ::GlobalUnlock(block);
    bool taken = false;
    if (::OpenClipboard(nullptr)) {
        ::EmptyClipboard();
        taken = ::SetClipboardData(CF_TEXT, block) != nullptr;
        ::CloseClipboard();
    }
    // After a successful SetClipboardData the system owns the block, and freeing it here would
    // destroy the clipboard's contents. It is still ours only when the handover failed.
    if (!taken)
        ::GlobalFree(block);
    return taken ? 1 : 0;
}

int CMultipleSelect::CopySelectedAnnotations(bool record)
{
    CString text;
    // One line per tracker, in the form that Paste splits and the Create functions parse. With
    // nothing selected the text is empty, and it still replaces what the clipboard held.
    for (LwTracker* tracker : SelectedAnnotations())
        text += tracker->GetInfo() + "\r\n";
    const int taken = CopyText(text);
    if (taken < 0)
        return 0;
    RecordIf(record, "DataDocuments.ActiveView.Annotations.Copy\r");
    return taken;
}

int CMultipleSelect::CopySelectedSpots(bool record)
{
    CString text;
    for (LwTracker* tracker : SelectedAnnotations())
        if (dynamic_cast<CAnnRoi*>(tracker))
            text += tracker->GetInfo() + "\r\n";
    const int taken = CopyText(text);
    if (taken < 0)
        return 0;
    RecordIf(record, "DataDocuments.ActiveDataDocument.Spots.Copy\r");
    return taken;
}

int CMultipleSelect::PasteSelectedAnnotations(bool record, bool showMessage)
{
    return Paste(false, record, showMessage);
}

int CMultipleSelect::PasteSelectedSpots(bool record, bool showMessage)
{
    return Paste(true, record, showMessage);
}

// Works only in a view that shows the 2D image. Objects made before a failing line remain in the
// view, although the result is then 0.
int CMultipleSelect::Paste(bool spotsOnly, bool record, bool showMessage)
{
    if (!m_pView || !m_pView->m_pPort || m_pView->m_nPort != vpm2DImage)
        return 0;
    std::vector<CAnnotation*> old;
    {
        // The existing objects are listed before anything is created, so the overlap test further
        // down compares new objects with old ones and not with each other.
        CSemLock lock(m_pView->m_lockTrackers, CSemLock::eLockShared);
        for (POSITION pos = m_pView->m_trackers.GetHeadPosition(); pos;) {
            auto* annotation = dynamic_cast<CAnnotation*>(m_pView->m_trackers.GetNext(pos));
            if (annotation && (!spotsOnly || dynamic_cast<CAnnRoi*>(annotation)))
                old.push_back(annotation);
        }
    }
    CString text;
    if (!ReadClipboardText(text))
        return 0;
    // Clears the selection first, so that what is selected afterwards comes from the paste.
    m_pView->TrackSetFocus(nullptr, false);
    std::vector<CAnnotation*> made;
    bool failed = false;
    for (int start = 0; start < text.GetLength();) {
        // Lines end in "\r\n" or a bare "\n"; the last one may have no end.
        int feed = text.Find('\n', start);
        if (feed < 0)
            feed = text.GetLength();
        // For "A\r\nB" the feed is at 2, so Mid gives "A\r", the return is cut off and the next
        // line starts at 3. Without a feed, start ends up past the length and the loop stops.
        CString line = text.Mid(start, feed - start);
        if (!line.IsEmpty() && line[line.GetLength() - 1] == '\r')
            line = line.Left(line.GetLength() - 1);
        start = feed + 1;
        if (spotsOnly && !IsSpotType(line)) {
            // Annotations of the known kinds are passed over; any other line ends the paste.
            if (IsAnnotationType(line))
                continue;
            return 0;
        }
        CAnnotation* annotation = spotsOnly ? CreateSpotFromString(line, record, showMessage)
                                            : CreateAnnotationFromString(line, record, showMessage);
        // Leaves the loop but not the function: objects already made are still shifted off the old
        // ones and the paste is recorded.
        if (!annotation) {
            failed = true;
            break;
        }
        made.push_back(annotation);
    }
    auto coincides = [&] {
        for (CAnnotation* fresh : made)
            for (CAnnotation* existing : old)
                if (fresh->AnnotationTypeAndPositionSameAs(existing))
                    return true;
        return false;
    };
    // The new objects move together, so they keep their arrangement. One coinciding pair is enough
    // to shift the whole group by 10 both ways, and the test is then repeated.
    for (int pass = 0; pass < kMaxPasteOffsets && coincides(); ++pass)
        for (CAnnotation* fresh : made)
            fresh->Move(CSize(10, 10), record);
    RecordIf(record, "DataDocuments.ActiveView.Paste\r");
    return failed ? 0 : 1;
}

// The name must match exactly and be followed by a tab; a bare "AnnRect" is not accepted.
bool CMultipleSelect::IsSpotType(const CString& line)
{
    const CString type = TypeBeforeTab(line);
    for (const char* name : {"AnnEllipse", "AnnPoint", "AnnPolygon", "AnnPolyLine", "AnnRect"})
        if (type == name)
            return true;
    return false;
}

CAnnotation* CMultipleSelect::CreateAnnotationFromString(const CString& line, bool record, bool showMessage)
{
    // Spots take their own route because they also need the count limit, the change hold and the
    // colour name.
    if (IsSpotType(line))
        return CreateSpotFromString(line, record, showMessage);
    if (!m_pView)
        return nullptr;
    // The type name ends at the first tab, blank or apostrophe.
    int end = 0;
    while (end < line.GetLength() && line[end] != '\t' && line[end] != ' ' && line[end] != '\'')
        ++end;
    const AnnotationKind* kind = FindAnnotationKind(static_cast<const char*>(line.Left(end)));
    // A spot name that ends in a blank or apostrophe fails IsSpotType and gets as far as this
    // test, which turns it away so that no spot bypasses the steps in CreateSpotFromString.
    if (!kind || kind->spot)
        return nullptr;
    LwTracker* made = kind->make(m_pView, end < line.GetLength() ? line.Mid(end + 1) : CString());
    auto* annotation = dynamic_cast<CAnnotation*>(made);
    if (!annotation) {
        delete made;
        return nullptr;
    }
    MultiTrackSetFocus(made, record);
    return annotation;
}

CAnnRoi* CMultipleSelect::CreateSpotFromString(const CString& line, bool record, bool showMessage)
{
    if (!m_pView)
        return nullptr;
    // Checked before the line is parsed, so at the limit nothing is created and m_strError holds
    // the reason.
    if (!CheckSpotCountLimit(m_pView, showMessage)) {
        m_strError.Format("The maximum number %d of spots is reached.", g_iSpotCountLimit);
        return nullptr;
    }
    const int tab = line.Find('\t');
    if (tab <= 0)
        return nullptr;
    const CString type = line.Left(tab);
    const AnnotationKind* kind = FindAnnotationKind(static_cast<const char*>(type));
    if (!kind || !kind->spot)
        return nullptr;
    auto* spot = dynamic_cast<CAnnRoi*>(kind->make(m_pView, line.Mid(tab + 1)));
    if (!spot)
        return nullptr;
    {
        // The hold lasts only while the spot is added; naming and selecting come after it has
        // ended.
        CRoisChangeHold hold(m_pView->GetDocument());
        spot->AddToList(-1);
    }
    // Must follow AddToList, since the hook is given the spot's index in the manager. Without a
    // manager or an installed hook the step is skipped.
    if (CRois* rois = spot->GetRois())
        if (auto f = lw::CheckedHook(GetRoisHooks().setUniqueColorName, "RoisHooks::setUniqueColorName"))
            f(rois, spot, spot->m_nIndex);
    SelectSpot(spot, record);
    return spot;
}

// Adds the spot to the selection: other selected spots stay, while annotations of other kinds lose
// theirs. Pasting several spots therefore leaves them selected together. Unlike
// MultiTrackSetFocus, it does not switch off a spot that is already selected.
void CMultipleSelect::SelectSpot(CAnnRoi* spot, bool record)
{
    {
        CSemLock lock(m_pView->m_lockTrackers, CSemLock::eLockShared);
        for (POSITION pos = m_pView->m_trackers.GetHeadPosition(); pos;) {
            LwTracker* tracker = m_pView->m_trackers.GetNext(pos);
            if (tracker && tracker->IsSelected() && !dynamic_cast<CAnnRoi*>(tracker)) {
                tracker->m_bSelected = FALSE;
                tracker->OnSetFocus(nullptr, tracker);
            }
        }
        spot->m_bSelected = TRUE;
        spot->OnSetFocus(spot, nullptr);
        m_pView->m_pLastTracker = spot;
    }
    m_pView->InvalidateRect(nullptr, FALSE);
    if (record)
        m_pView->RecordActivateTracker(spot);
}

// --- Selection and group moves ---

void CMultipleSelect::TrackSetFocus(LwTracker* tracker, bool record)
{
    if (!m_pView)
        return;
    bool changed = false;
    {
        CSemLock lock(m_pView->m_lockTrackers, CSemLock::eLockShared);
        for (POSITION pos = m_pView->m_trackers.GetHeadPosition(); pos;) {
            LwTracker* t = m_pView->m_trackers.GetNext(pos);
            // The old trackers are told of losing focus before the new one gains it. A tracker
            // that is already selected is passed over and gets no second notice.
            if (t && t != tracker && t->IsSelected()) {
                t->m_bSelected = FALSE;
                t->OnSetFocus(nullptr, t);
                changed = true;
            }
        }
        if (tracker && !tracker->IsSelected()) {
            tracker->m_bSelected = TRUE;
            tracker->OnSetFocus(tracker, nullptr);
            changed = true;
        }
    }
    // Set even when the selection did not change, since the arrow keys take their zoom adjustment
    // from this tracker.
    m_pView->m_pLastTracker = tracker;
    if (changed)
        m_pView->InvalidateRect(nullptr, FALSE);
    if (record)
        m_pView->RecordActivateTracker(tracker);
}

// Switches one tracker: a selected one is dropped, an unselected one is added. Spots can be
// selected together, but selecting an annotation of another kind clears everything else.
void CMultipleSelect::MultiTrackSetFocus(LwTracker* tracker, bool record)
{
    if (!m_pView || !tracker)
        return;
    {
        CSemLock lock(m_pView->m_lockTrackers, CSemLock::eLockShared);
        auto& list = m_pView->m_trackers;
        const bool isSpot = dynamic_cast<CAnnRoi*>(tracker) != nullptr;
        if (tracker->IsSelected()) {
            tracker->m_bSelected = FALSE;
            LwTracker* last = m_pView->m_pLastTracker;
            // If the last tracker has just been dropped, or there was none, the first one still
            // selected in list order takes its place; with none left it becomes null.
            if (!last || !last->IsSelected()) {
                last = nullptr;
                for (POSITION pos = list.GetHeadPosition(); pos && !last;) {
                    LwTracker* t = list.GetNext(pos);
                    if (t && t->IsSelected())
                        last = t;
                }
                m_pView->m_pLastTracker = last;
            }
            if (last && dynamic_cast<CAnnRoi*>(last))
                last->OnSetFocus(last, tracker);
            else
                tracker->OnSetFocus(nullptr, tracker);
        } else {
            for (POSITION pos = list.GetHeadPosition(); pos;) {
                LwTracker* t = list.GetNext(pos);
                // For a new spot only the non-spots are deselected; for another kind of annotation
                // every other selected tracker is.
                if (t && t != tracker && t->IsSelected() && (!isSpot || !dynamic_cast<CAnnRoi*>(t))) {
                    t->m_bSelected = FALSE;
                    t->OnSetFocus(nullptr, t);
                }
            }
            tracker->m_bSelected = TRUE;
            tracker->OnSetFocus(tracker, nullptr);
            m_pView->m_pLastTracker = tracker;
        }
    }
    m_pView->InvalidateRect(nullptr, FALSE);
    if (record)
        m_pView->RecordActivateTracker(tracker);
}

// Moves the selected spots by one common offset. The pointer is then put back where it is, so that
// the cursor shape is worked out anew over the moved spots.
int CMultipleSelect::MoveSelectedSpots(CSize offset, bool record)
{
    std::vector<LwTracker*> spots;
    for (LwTracker* tracker : SelectedAnnotations())
        if (dynamic_cast<CAnnRoi*>(tracker))
            spots.push_back(tracker);
    for (LwTracker* spot : spots)
        spot->Move(offset, record);
    RefreshCursor();
    if (record)
        lw::RecordStatement(
            BstrFormatW(u"DataDocuments.ActiveView.SelectedSpots.Move %d,%d\r", offset.cx, offset.cy));
    return 1;
}

// Returns 0 for keys it does not handle. Arrow keys move the selected spots one step and Delete
// removes them, both recorded.
int CMultipleSelect::OnViewKeyDown(UINT key, UINT, UINT)
{
    CSize offset(0, 0);
    switch (key) {
    case VK_LEFT:
        offset.cx = -1;
        break;
    case VK_UP:
        offset.cy = -1;
        break;
    case VK_RIGHT:
        offset.cx = 1;
        break;
    case VK_DOWN:
        offset.cy = 1;
        break;
    case VK_DELETE:
        return DeleteSelectedSpots(true);
    default:
        return 0;
    }
    // The step is adjusted once, by the last tracker if that is a spot, and the same offset then
    // goes to all selected spots, so their spacing is kept.
    if (auto* spot = m_pView ? dynamic_cast<CAnnRoi*>(m_pView->m_pLastTracker) : nullptr)
        spot->AdjustMoveForZoomFactor(offset);
    return MoveSelectedSpots(offset, true);
}

void CMultipleSelect::MultiTrack(CPoint point)
{
    // Does nothing while a window of this thread holds the mouse capture, as another drag may be
    // running.
    if (!m_pView || !m_pView->m_hWnd || ::GetCapture())
        return;
    std::vector<CAnnRoi*> spots;
    for (LwTracker* tracker : SelectedAnnotations())
        if (auto* spot = dynamic_cast<CAnnRoi*>(tracker))
            spots.push_back(spot);
    for (CAnnRoi* spot : spots)
        spot->OnMultiTrackLButtonDown(point);
    CClientDC dc(m_pView);
    CPoint end = point;
    m_pView->UpdateWindow();
    const lw::spots::DragEnd how =
        lw::spots::RunDragLoop(m_pView->m_hWnd, false, [&](const lw::spots::DragStep& step) {
            end = step.point;
            if (!step.final)
                for (CAnnRoi* spot : spots)
                    spot->OnMultiTrackMouseMove(&dc, step.point);
            return true;
        });
    // Only a normal release moves the spots; a drag that ends otherwise, or where it began, just
    // leads to the repaint.
    if (how == lw::spots::DragEnd::released && m_pView->m_pPort && end != point) {
        CIndex a, b;
        m_pView->m_pPort->PointToIndex(a, point, 0.5);
        m_pView->m_pPort->PointToIndex(b, end, 0.5);
        const int h = m_pView->m_aAxisOrder[2], v = m_pView->m_aAxisOrder[3];
        // The move is counted in data indices and not in pixels: from index 12 to index 15 gives
        // 3. An axis outside 0 to 5 contributes nothing. If the pointer stayed within the same
        // element, the offset is zero and nothing is moved or recorded.
        const CSize offset(h >= 0 && h < 6 ? b[h] - a[h] : 0, v >= 0 && v < 6 ? b[v] - a[v] : 0);
        if (offset != CSize(0, 0))
            MoveSelectedSpots(offset, true);
    }
    m_pView->Invalidate(TRUE);
}

int CMultipleSelect::DeleteAllSpots(bool record)
{
    std::vector<LwTracker*> spots;
    if (m_pView) {
        CSemLock lock(m_pView->m_lockTrackers, CSemLock::eLockShared);
        for (POSITION pos = m_pView->m_trackers.GetHeadPosition(); pos;) {
            LwTracker* t = m_pView->m_trackers.GetNext(pos);
            if (dynamic_cast<CAnnRoi*>(t))
                spots.push_back(t);
        }
    }
    // Called after the lock is released, since DeleteTrackers takes it again through Holds and the
    // deletions change the list.
    DeleteTrackers(spots);
    RecordIf(record, "DataDocuments.ActiveView.DeleteAllSpots\r");
    return 1;
}

// Goes through the same text form as copy and paste, but leaves the clipboard alone. A line that
// cannot be recreated ends the work with 0, and the copies made before it stay.
int CMultipleSelect::Clone(bool spotsOnly, bool record, bool showMessage)
{
    CLumwiseDoc* doc = m_pView ? m_pView->GetDocument() : nullptr;
    if (!doc || !doc->m_pRois)
        return 0;
    std::vector<CString> lines;
    for (LwTracker* tracker : SelectedAnnotations()) {
        if (spotsOnly && !dynamic_cast<CAnnRoi*>(tracker))
            continue;
        lines.push_back(tracker->GetInfo());
        // The tracker is selected, so this call switches it off. The originals give up the
        // selection before the copies are made and take it over.
        MultiTrackSetFocus(tracker, record);
    }
    for (const CString& line : lines) {
        CAnnotation* made = spotsOnly ? CreateSpotFromString(line, record, showMessage)
                                      : CreateAnnotationFromString(line, record, showMessage);
        if (!made)
            return 0;
        made->Move(CSize(10, 10), false);
    }
    return 1;
}

int CMultipleSelect::CloneSelectedSpots(bool record, bool showMessage)
{
    return Clone(true, record, showMessage);
}

int CMultipleSelect::CloneSelectedAnnotations(bool record, bool showMessage)
{
    return Clone(false, record, showMessage);
}

void CMultipleSelect::Lasso(CPoint point)
{
    if (!m_pView || !m_pView->m_hWnd || CAnnotateTool::m_nCurrentTool != ID_ANN_LASSO || ::GetCapture())
        return;
    CClientDC dc(m_pView);
    CRect band(point, point);
    // R2_NOT inverts the pixels, so drawing the same outline a second time removes it. Each drag
    // step therefore erases the old band before it draws the new one.
    auto outline = [&](const CRect& r) {
        const int saved = dc.SaveDC();
        dc.SetROP2(R2_NOT);
        const POINT p[5] = {
            {r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}, {r.left, r.top}};
        dc.Polyline(p, 5);
        dc.RestoreDC(saved);
    };
    m_pView->UpdateWindow();
    const lw::spots::DragEnd how =
        lw::spots::RunDragLoop(m_pView->m_hWnd, false, [&](const lw::spots::DragStep& step) {
            if (band.BottomRight() != CPoint(point))
                outline(band);
            // The band runs from the start point to the pointer and may be inside out while
            // dragging. The final step erases the old outline without drawing another.
            band.SetRect(point, step.point);
            if (!step.final)
                outline(band);
            return true;
        });
    m_pView->Invalidate(TRUE);
    if (how != lw::spots::DragEnd::released)
        return;
    // Dragging from (50, 40) to (10, 20) leaves left greater than right; normalising gives 10, 20,
    // 50, 40 before the spots are tested.
    band.NormalizeRect();
    std::vector<CAnnRoi*> inside;
    {
        CSemLock lock(m_pView->m_lockTrackers, CSemLock::eLockShared);
        for (POSITION pos = m_pView->m_trackers.GetHeadPosition(); pos;) {
            auto* spot = dynamic_cast<CAnnRoi*>(m_pView->m_trackers.GetNext(pos));
            if (spot && spot->SpotInRect(band)) {
                // The lasso adds to the selection; spots outside the band that were already
                // selected stay so.
                spot->m_bSelected = TRUE;
                spot->OnSetFocus(spot, nullptr);
                inside.push_back(spot);
            }
        }
    }
    // The first spot caught, in list order, becomes the last tracker. An empty lasso leaves the
    // earlier one in place.
    if (!inside.empty())
        m_pView->m_pLastTracker = inside.front();
    for (CAnnRoi* spot : inside)
        m_pView->RecordActivateTracker(spot);
}

// Lets Paste tell a known annotation, which a paste of spots skips, from foreign text, which ends
// it. Like the spot names, these need a tab after them.
bool CMultipleSelect::IsAnnotationType(const CString& line)
{
    if (IsSpotType(line))
        return true;
    const CString type = TypeBeforeTab(line);
    for (const char* name : {"ColorLegend", "Event", "Ruler", "Text"})
        if (type == name)
            return true;
    return false;
}

CAnnRoi* CMultipleSelect::GetSelectedSpot(int n) const
{
    if (!m_pView || n < 0)
        return nullptr;
    for (POSITION pos = m_pView->m_trackers.GetHeadPosition(); pos;) {
        auto* spot = dynamic_cast<CAnnRoi*>(m_pView->m_trackers.GetNext(pos));
        // Here n counts selected spots only, so the same n can mean a different tracker than in
        // GetSelectedTracker.
        if (spot && spot->IsSelected() && n-- == 0)
            return spot;
    }
    return nullptr;
}

int CMultipleSelect::DeleteAllAnnotations(bool record)
{
    std::vector<LwTracker*> all;
    if (m_pView) {
        CSemLock lock(m_pView->m_lockTrackers, CSemLock::eLockShared);
        for (POSITION pos = m_pView->m_trackers.GetHeadPosition(); pos;)
            if (LwTracker* t = m_pView->m_trackers.GetNext(pos))
                all.push_back(t);
    }
    DeleteTrackers(all);
    RecordIf(record, "DataDocuments.ActiveView.DeleteAllAnnotations\r");
    return 1;
}

// Works from the end of the collected list to its start and sends each tracker the Delete key, so
// that its own handler does the removal.
void CMultipleSelect::DeleteTrackers(const std::vector<LwTracker*>& trackers)
{
    for (auto it = trackers.rbegin(); it != trackers.rend(); ++it) {
        // Deleting one may have taken others with it.
        if (!Holds(*it))
            continue;
        // The handler's result decides who frees the object: on 45 it is deleted here, on any
        // other value it is left alone.
        if ((*it)->OnViewKeyDown(VK_DELETE, 0, 0) == 45)
            delete *it;
    }
    RefreshCursor();
}
