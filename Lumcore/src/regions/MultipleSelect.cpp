// CMultipleSelect: the selected trackers of a view as a set, their deletion and their clipboard.

#include "MultipleSelect.h"

#include "AnnRoi.h"
#include "AnnotationKinds.h"
#include "IdsDoc.h"
#include "LumwiseView.h"
#include "RoisFwd.h"

#include "LockSemaphore.h"
#include "VkRecording.h"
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

CString TypeBeforeTab(const CString& line)
{
    const int tab = line.Find('\t');
    return tab > 0 ? line.Left(tab) : CString();
}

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
        count += tracker && tracker->IsSelected() && dynamic_cast<CAnnRoi*>(tracker) ? 1 : 0;
    }
    return count;
}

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

int CMultipleSelect::DeleteSelectedSpots(bool record)
{
    std::vector<LwTracker*> spots;
    for (LwTracker* tracker : SelectedAnnotations()) {
        if (dynamic_cast<CAnnRoi*>(tracker))
            spots.push_back(tracker);
    }
    for (auto it = spots.rbegin(); it != spots.rend(); ++it) {
        // Deleting one may have taken others with it.
        if (!Holds(*it))
            continue;
        if ((*it)->OnViewKeyDown(VK_DELETE, 0, 0) == 45)
            delete *it;
    }
    RefreshCursor();
    RecordIf(record, "DataDocuments.ActiveView.SelectedSpots.Delete\r");
    return 1;
}

int CMultipleSelect::CopySelectedAnnotations(bool record)
{
    CString text;
    for (LwTracker* tracker : SelectedAnnotations())
        text += tracker->GetInfo() + "\r\n";
    const size_t length = static_cast<size_t>(text.GetLength());
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, length + 1);
    char* p = block ? static_cast<char*>(::GlobalLock(block)) : nullptr;
    if (!p) {
        if (block)
            ::GlobalFree(block);
        return 0;
    }
    std::memcpy(p, static_cast<const char*>(text), length + 1);
    ::GlobalUnlock(block);
    bool taken = false;
    if (::OpenClipboard(nullptr)) {
        ::EmptyClipboard();
        taken = ::SetClipboardData(CF_TEXT, block) != nullptr;
        ::CloseClipboard();
    }
    if (!taken)
        ::GlobalFree(block);
    RecordIf(record, "DataDocuments.ActiveView.Annotations.Copy\r");
    return taken ? 1 : 0;
}

int CMultipleSelect::PasteSelectedAnnotations(bool record, bool showMessage)
{
    if (!m_pView || !m_pView->m_pPort || m_pView->m_nPort != vpm2DImage)
        return 0;
    std::vector<CAnnotation*> old;
    {
        CSemLock lock(m_pView->m_lockTrackers, CSemLock::eLockShared);
        for (POSITION pos = m_pView->m_trackers.GetHeadPosition(); pos;) {
            if (auto* annotation = dynamic_cast<CAnnotation*>(m_pView->m_trackers.GetNext(pos)))
                old.push_back(annotation);
        }
    }
    CString text;
    if (!ReadClipboardText(text))
        return 0;
    m_pView->TrackSetFocus(nullptr, false);
    std::vector<CAnnotation*> made;
    bool failed = false;
    for (int start = 0; start < text.GetLength();) {
        // Lines end in "\r\n" or a bare "\n"; the last one may have no end.
        int feed = text.Find('\n', start);
        if (feed < 0)
            feed = text.GetLength();
        CString line = text.Mid(start, feed - start);
        if (!line.IsEmpty() && line[line.GetLength() - 1] == '\r')
            line = line.Left(line.GetLength() - 1);
        start = feed + 1;
        CAnnotation* annotation = CreateAnnotationFromString(line, record, showMessage);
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
    for (int pass = 0; pass < kMaxPasteOffsets && coincides(); ++pass)
        for (CAnnotation* fresh : made)
            fresh->Move(CSize(10, 10), record);
    RecordIf(record, "DataDocuments.ActiveView.Paste\r");
    return failed ? 0 : 1;
}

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
    if (IsSpotType(line))
        return CreateSpotFromString(line, record, showMessage);
    // Text, rulers, colour legends, events and cross-hairs have no text reader yet.
    return nullptr;
}

CAnnRoi* CMultipleSelect::CreateSpotFromString(const CString& line, bool record, bool showMessage)
{
    if (!m_pView)
        return nullptr;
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
        CRoisChangeHold hold(m_pView->GetDocument());
        spot->AddToList(-1);
    }
    if (CRois* rois = spot->GetRois())
        if (auto f = lw::CheckedHook(GetRoisHooks().setUniqueColorName, "RoisHooks::setUniqueColorName"))
            f(rois, spot, spot->m_nIndex);
    SelectSpot(spot, record);
    return spot;
}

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
