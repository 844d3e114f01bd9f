// The spots manager: its list, numbers, events, switches, observers and info lines.

#include "Rois.h"

#include "AnnPolyLine.h"
#include "DocWindowMessages.h"
#include "RecentColors.h"

#include "AnnRoi.h"
#include "DocUpperHooks.h"
#include "IdsDoc.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "RoisFwd.h"
#include "SpotObjectHooks.h"
#include "ViewPortHold.h"

#include "BString.h"
#include "BstrFormat.h"
#include "VkRecording.h"
#include "win32/appprofile.h"
#include "win32/hooks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace
{

// Manages the spots of one document: their order, numbers, colours and names, and the two result
// documents for averages and line profiles. The spot list, the pixel counts and the result rows
// are parallel arrays of one length, and a spot's own index is its position plus one. Changes to
// them are made under an exclusive CRoisStopDuringChange, and RoiChanged then passes the news to
// event handlers, the page and related documents, or stores it while events are cached. Manual and
// automatic flags together decide whether each result is on. Links to the source and result
// documents report back through the observer methods, which tell them apart by the link's address.
const char* const kDimOptionTexts[] = {"only visible slice", "create graph", "integrate over full range"};
// Runs parallel to the texts: entry i is the item data of text i, and GetDimOption answers this
// data, not the row number.
const DWORD kDimOptionData[] = {vkCurrentSlice, vkCreateGraph, vkIntegrateAll};

// The dialog template of the spots page.
constexpr UINT kRoisTemplate = 284;

// The spots' way to their manager (RoisFwd.h), installed when the library loads.
struct InstallRoisHooks {
    // The other parts reach the manager through these function tables alone, which are filled
    // before any document exists.
    InstallRoisHooks()
    {
        RoisHooks h;
        h.create = [](CLumwiseDoc* doc) -> CRois* {
            if (!doc)
                return nullptr;
            // The new object is not kept here because the constructor enters itself in
            // doc->m_pRois, which is read back below.
            if (!doc->m_pRois)
                new CRois(doc);
            return doc->m_pRois;
        };
        h.addRoi = [](CRois* r, CAnnRoi* spot, int pos) { r->AddRoi(spot, pos); };
        h.removeRoi = [](CRois* r, CAnnRoi* spot) { r->RemoveRoi(spot); };
        h.getCount = [](CRois* r) { return r->GetCount(); };
        h.findRoi = [](CRois* r, const CAnnRoi* spot) { return r->FindRoi(spot); };
        h.setInvalid = [](CRois* r) { r->SetInvalid(); };
        h.roiChanged = [](CRois* r, const CAnnRoi* spot, long code) { r->RoiChanged(spot, code); };
        h.setUniqueColorName = [](CRois* r, CAnnRoi* spot, int number) {
            r->SetUniqueColorName(spot, number);
        };
        h.setColor = [](CRois* r, int i, COLORREF c, int record, int notify) {
            r->SetColor(i, c, record, notify);
        };
        h.checkDoc = [](CRois* r, int create, int dim) { r->CheckDoc(create, dim); };
        h.onSetFocusRoi = [](CRois* r, CAnnRoi* spot) { r->OnSetFocusRoi(spot); };
        h.stopDuringChange = [](CLumwiseDoc* doc, bool lock) {
            // Holds nest per document on the GUI thread: the last taken is released first.
            static std::map<CLumwiseDoc*, std::vector<std::unique_ptr<CRoisStopDuringChange>>> holds;
            // The reference stays valid until the erase at the end. An unlock without a hold does
            // nothing, and an emptied stack is removed so that no entry remains for a document
            // that is gone.
            auto& stack = holds[doc];
            if (lock) {
                stack.push_back(std::make_unique<CRoisStopDuringChange>(doc, CSemLock::eLockExclusive));
            } else if (!stack.empty()) {
                stack.pop_back();
            }
            if (stack.empty())
                holds.erase(doc);
        };
        SetRoisHooks(h);
        // What the document asks of its spots manager.
        lw::DocUpperHooks upper;
        upper.getSpotsInfo = [](CRois* r, CString& text, const char* prefix, int flags) {
            r->GetInfo(text, prefix, flags);
        };
        upper.setSpotsInfo = [](CRois* r, CString& lines, const char* prefix) { r->SetInfo(lines, prefix); };
        // The flag chooses which result's switch is worked out again. It does not turn anything on
        // or off.
        upper.enableSpotsAverage = [](CRois* r, bool average) {
            if (average)
                r->OnEnableAverage_();
            else
                r->OnEnableProfile_();
        };
        upper.activeSpot = [](CRois* r) { return r->FindActiveRoi(); };
        lw::AddDocUpperHooks(upper, "Lumcore/src/regions/Rois.cpp");
    }
} g_installRoisHooks;

} // namespace

// The list owns its rows, while the array base frees only the pointers.
CDoubleArrayList::~CDoubleArrayList()
{
    for (INT_PTR i = 0; i < GetSize(); ++i)
        delete GetAt(i);
}

// Surplus rows are deleted before SetSize drops their pointers, and new slots are filled before
// the last loop uses them. Going from 3 rows to 2 deletes row 2; going from 2 to 4 makes rows 2
// and 3. Every row, old or new, then gets the given width.
void CDoubleArrayList::SetRows(INT_PTR n, INT_PTR width)
{
    for (INT_PTR i = n; i < GetSize(); ++i)
        delete GetAt(i);
    const INT_PTR old = GetSize();
    SetSize(n, 100);
    for (INT_PTR i = old; i < n; ++i)
        SetAt(i, new CDoubleArray);
    for (INT_PTR i = 0; i < n; ++i)
        GetAt(i)->SetSize(width);
}

CRois* FindRois(const CLumwiseDoc* doc)
{
    return doc ? doc->m_pRois : nullptr;
}

// Builds the switches from the profile and then, only for a document that has no manager yet,
// links to it and starts the worker. Otherwise the object stays unattached and has no thread.
CRois::CRois(CLumwiseDoc* doc)
    : CLwBufRefPropPage(kRoisTemplate, lw::LumcoreModule()), m_bufAverage(this, 1), m_bufProfile(this, 1)
{
    // Both events are manual-reset and start unsignalled.
    m_evWork = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    m_evDone = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    m_AreaPixels.SetSize(0, 100);
    m_RoiList.SetSize(0, 100);
    const int option = lw::TheAppProfile().GetProfileInt("Rois", "DimOption", 0);
    m_cbDim4Option.Init(kDimOptionTexts, 3, kDimOptionData, option);
    m_cbDim5Option.Init(kDimOptionTexts, 3, kDimOptionData, option);
    // Only one axis can be the graph axis. When the profile's single option puts both on it, axis
    // 4 gives way if the document has an axis 5, otherwise axis 5 does.
    if (GetDimOption(4) == vkCreateGraph && GetDimOption(5) == vkCreateGraph) {
        if (doc && doc->m_nDims > 5)
            m_cbDim4Option.SelectData(vkCurrentSlice);
        else
            m_cbDim5Option.SelectData(vkCurrentSlice);
    }
    m_btnEnableAverage.SetCheck(m_bManualAverage);
    m_btnEnableProfile.SetCheck(m_bManualProfile);
    m_btnUseUnits.SetCheck(lw::TheAppProfile().GetProfileInt("Rois", "UseUnits", 1));
    if (!doc || doc->m_pRois)
        return;
    // The thread starts only after the document, the link and the owner thread's number are in
    // place.
    doc->m_pRois = this;
    Attach(doc);
    m_dwOwnerThread = ::GetCurrentThreadId();
    StartThread();
    lw::AddDocumentWork(this);
}

// The worker is stopped before the result documents, the link and the event handles go, so it
// cannot run on into any of them.
CRois::~CRois()
{
    lw::RemoveDocumentWork(this);
    StopThread();
    CloseAverageDoc();
    CloseProfileDoc();
    // A manager that never became the document's own must not clear the entry of the one that did.
    if (CLumwiseDoc* doc = GetSourceDoc(); doc && doc->m_pRois == this)
        doc->m_pRois = nullptr;
    m_bufRef.Detach();
    if (auto f = lw::GetLumcoreViewHooks().removePage)
        f(this);
    ::CloseHandle(m_evWork);
    ::CloseHandle(m_evDone);
}

// Every axis other than 4 reads the box of axis 5. Without a selection the answer is -1.
int CRois::GetDimOption(int axis) const
{
    const CLwComboBox& box = axis == 4 ? m_cbDim4Option : m_cbDim5Option;
    const int sel = box.GetCurSel();
    return sel < 0 ? -1 : static_cast<int>(box.GetItemData(sel));
}

void CRois::SetDimOption(int axis, int option)
{
    (axis == 4 ? m_cbDim4Option : m_cbDim5Option).SelectData(static_cast<DWORD_PTR>(option));
}

// Axis 4 is asked before axis 5, and an axis counts only if the document has it. With m_nDims 5,
// 20 planes on axis 4 and its option on create graph, the answer is 4 with size 20. Without a
// graph axis it is 1 with size 1.
int CRois::GetGraphDim(int* size) const
{
    const CLumwiseDoc* doc = GetSourceDoc();
    int dim = 1, n = 1;
    if (doc && doc->m_nDims > 4 && GetDimOption(4) == vkCreateGraph) {
        dim = 4;
        n = doc->m_aSize[4];
    } else if (doc && doc->m_nDims > 5 && GetDimOption(5) == vkCreateGraph) {
        dim = 5;
        n = doc->m_aSize[5];
    }
    if (size)
        *size = n;
    return dim;
}

// The axis of the result document along which the spots lie: a graph axis takes axis 2 and moves
// the spots to axis 3, as OnMessage expects when it reads the result view's position.
int CRois::GetSpotDim() const
{
    const int g = GetGraphDim();
    return g == 4 || g == 5 ? 3 : 2;
}

// --- The list ---

int CRois::FindRoi(const CAnnRoi* spot) const
{
    // The pointer is only compared, never followed, so asking for a spot that has been deleted
    // does no harm.
    for (INT_PTR i = 0; i < m_RoiList.GetSize(); ++i) {
        if (m_RoiList[i] == spot)
            return static_cast<int>(i);
    }
    return -1;
}

COLORREF CRois::GetColor(int i) const
{
    const CAnnRoi* spot = GetRoi(i);
    return spot ? spot->m_crColor : 0;
}

bool CRois::IsPolyLine(const CAnnRoi* spot)
{
    return dynamic_cast<const CAnnPolyLine*>(spot) != nullptr;
}

// The active view may show another document, so its last tracker counts only if it is in this
// list. Otherwise the spot that last had the focus is taken, or -1.
int CRois::FindActiveRoi()
{
    if (auto* view = dynamic_cast<CLumwiseView*>(IdsDocGetActiveView())) {
        if (auto* spot = dynamic_cast<CAnnRoi*>(view->m_pLastTracker)) {
            if (const int i = FindRoi(spot); i >= 0)
                return i;
        }
    }
    if (const int i = FindRoi(m_pFocusRoi); m_pFocusRoi && i >= 0)
        return i;
    return -1;
}

void CRois::SetUniqueColorName(CAnnRoi* spot, int number)
{
    if (!spot)
        return;
    // The spot's own colour is left out, so it does not block itself when it is given a colour
    // again.
    CRecentUsedColors used;
    for (INT_PTR i = 0; i < m_RoiList.GetSize(); ++i)
        if (m_RoiList[i] != spot)
            used.Add(m_RoiList[i]->m_crColor);
    // Covers the case that nothing has loaded the list yet.
    if (g_RecentUsedColors.GetSize() == 0)
        g_RecentUsedColors.ReadFromProfile();
    const COLORREF colour = g_RecentUsedColors.FindUniqueColor(used, 0xFFFFFFFFu);
    const int index = FindRoi(spot);
    // A listed spot goes through SetColor, so the profile and the result documents follow. One not
    // yet listed just takes the value.
    if (index >= 0)
        SetColor(index, colour, FALSE, FALSE);
    else
        spot->m_crColor = colour;
    if (spot->m_strName.IsEmpty())
        spot->m_strName.Format("%d", number);
    // A name another spot has gets its trailing number counted up.
    for (INT_PTR i = 0; i < m_RoiList.GetSize();) {
        if (m_RoiList[i] == spot || m_RoiList[i]->m_strName != spot->m_strName) {
            ++i;
            continue;
        }
        CString& name = spot->m_strName;
        // Counts up from the last digit with carry: "Spot7" becomes "Spot8", "Spot9" becomes
        // "Spot10", "99" becomes "100", and "Spot" becomes "Spot1". The 1 goes in before the
        // zeros, at the first place that holds no digit.
        int k = name.GetLength() - 1;
        for (;; --k) {
            if (k < 0 || name[k] < '0' || name[k] > '9') {
                name.Insert(k + 1, '1');
                break;
            }
            if (name[k] != '9') {
                name.SetAt(k, static_cast<char>(name[k] + 1));
                break;
            }
            name.SetAt(k, '0');
        }
        // The new name may match a spot already passed, so the search begins again. It ends
        // because the number rises each time and the list is finite.
        i = 0;
    }
    // Code -1 raises no spot event but still updates the page and related documents. For a spot
    // outside the list it does nothing.
    RoiChanged(spot, -1);
}

void CRois::SetColor(int i, COLORREF colour, int record, int notify)
{
    CAnnRoi* spot = GetRoi(i);
    if (!spot)
        return;
    try {
        {
            // The hold covers only the assignment and is released before the repaint and the
            // result documents' update.
            CRoisStopDuringChange lock(this, CSemLock::eLockExclusive);
            spot->m_crColor = colour;
        }
        if (spot->m_pView && spot->m_pView->m_hWnd)
            spot->m_pView->Invalidate(TRUE);
        CString key;
        // The colour is stored by position, not by spot: the first spot's is "Color0".
        key.Format("Color%d", i);
        lw::TheAppProfile().WriteProfileInt("Spot", key, static_cast<int>(colour));
        // The result documents' colour lists follow (a poly-line's row of the line profiles too).
        CLumwiseDoc* average = GetAverageDoc();
        // The average is checked only when its entry for this spot is absent or different, which
        // spares the work when it already shows the colour.
        if ((average &&
             (average->m_aColumnData.GetSize() < i + 1 || COLORREF(average->m_aColumnData[i]) != colour)) ||
            (IsPolyLine(spot) && GetProfileDoc()))
            CheckDoc(0, -1);
        if (record)
            lw::RecordStatement(
                BstrFormatW(u"\tDatadocuments.ActiveDataDocument.Spots.ActiveSpot.Color = %ms\r",
                            CBString(static_cast<const char*>(ColorToScriptName(colour)))));
        RoiChanged(spot, notify ? 2 : -1);
    }
    LUMDOC_CATCH_BOX("CRois::SetColor")
}

// Positions outside the list mean the end. Adding S at 0 to {A,B} gives {S,A,B} with indexes 1, 2
// and 3.
void CRois::AddRoi(CAnnRoi* spot, int pos)
{
    if (!spot)
        return;
    {
        CRoisStopDuringChange lock(this, CSemLock::eLockExclusive);
        const INT_PTR n = m_RoiList.GetSize() + 1;
        m_RoiList.SetSize(n, 100);
        m_AreaPixels.SetSize(n, 100);
        if (pos < 0 || pos >= n)
            pos = static_cast<int>(n - 1);
        // Runs from the back so that each spot is moved before its old slot is overwritten.
        for (INT_PTR i = n - 1; i > pos; --i) {
            m_RoiList[i] = m_RoiList[i - 1];
            m_RoiList[i]->SetIndex(static_cast<int>(i + 1));
        }
        m_RoiList[pos] = spot;
        spot->SetIndex(pos + 1);
        m_spotCount = static_cast<int>(n);
        const CLumwiseDoc* doc = GetSourceDoc();
        // One row per spot and one column per channel, at least one. Only the shape is adjusted
        // here: values are not moved along with their spots.
        m_Results.SetRows(n, doc ? std::max(doc->m_aSize[1], 1) : 1);
        // 0xFFFFFFFF marks a spot without a colour. Only such a spot is given a colour and a
        // checked name; one that brings its colour keeps both as they are. The spot must already
        // be in the list here, so that SetColor can find it.
        if (spot->m_crColor == 0xFFFFFFFFu)
            SetUniqueColorName(spot, static_cast<int>(n));
        if (auto* line = dynamic_cast<CAnnPolyLine*>(spot)) {
            // Poly-lines are also kept in a list of their own, in the order they were added,
            // whatever pos was.
            m_PolyLines.Add(line);
            m_polyLineCount = static_cast<int>(m_PolyLines.GetSize());
        }
        if (!m_hWnd && spot->m_pView && spot->m_pView == IdsDocGetActiveView()) {
            if (auto f = lw::GetLumcoreViewHooks().insertPage)
                f(this, 1);
        }
    }
    // Sent after the hold has ended and the arrays agree, so a handler sees the finished list.
    RoiChanged(spot, 3);
}

// Takes the spot out of every list and closes what has no spots left. It does not delete the spot.
// For a spot that is not listed the arrays keep their size.
void CRois::RemoveRoi(CAnnRoi* spot)
{
    CRoisStopDuringChange lock(this, CSemLock::eLockExclusive);
    bool found = false;
    for (INT_PTR i = 0; i < m_RoiList.GetSize(); ++i) {
        if (!found) {
            if (m_RoiList[i] == spot) {
                // Must come before the later spots move up, while the spot can still be found and
                // its number is right.
                RoiChanged(spot, 4);
                found = true;
            }
            continue;
        }
        CAnnRoi* later = m_RoiList[i];
        // The spot moves to position i - 1, so its index, counted from 1, is i.
        later->SetIndex(static_cast<int>(i));
        if (later->m_pView && later->m_pView->m_hWnd)
            later->m_pView->Invalidate(TRUE);
        m_RoiList[i - 1] = later;
    }
    for (INT_PTR i = m_PolyLines.GetSize() - 1; i >= 0; --i)
        if (static_cast<CAnnRoi*>(m_PolyLines[i]) == spot)
            m_PolyLines.RemoveAt(i);
    m_polyLineCount = static_cast<int>(m_PolyLines.GetSize());
    if (found) {
        m_RoiList.SetSize(m_RoiList.GetSize() - 1, 100);
        m_spotCount = static_cast<int>(m_RoiList.GetSize());
        m_AreaPixels.SetSize(m_RoiList.GetSize(), 100);
        m_Results.SetRows(m_RoiList.GetSize(), GetSourceDoc() ? std::max(GetSourceDoc()->m_aSize[1], 1) : 1);
    }
    // Cleared even if the spot was not listed, so that no pointer to it stays behind.
    if (m_pFocusRoi == spot) {
        m_pFocusRoi = nullptr;
        m_nFocusRoi = -1;
    }
    if (m_hWnd)
        SyncList();
    if (m_RoiList.GetSize() == 0) {
        CloseAverageDoc();
        if (auto f = lw::GetLumcoreViewHooks().removePage)
            f(this);
    }
    // The profile document lives only as long as there is a poly-line. The list is emptied first
    // because OnDestroyBuf looks at it to decide whether the switch stays on.
    if (m_PolyLines.GetSize() == 0)
        CloseProfileDoc();
}

// --- Events ---

void CRois::RoiChanged(const CAnnRoi* spot, long code)
{
    const int i = FindRoi(spot);
    // A removal passes even for an unlisted spot and is then reported with index 0.
    if (i < 0 && code != 4)
        return;
    // Codes 2, 3 and 4 mean changed, added and removed. Other codes raise no event and only update
    // the page and related documents.
    if (code == 2 || code == 3 || code == 4) {
        auto* s = const_cast<CAnnRoi*>(spot);
        if (m_nEventCacheDepth > 0)
            m_cachedEvents.Add(CachedEvent{code, i + 1, s});
        else if (m_pfnSpotEvent)
            m_pfnSpotEvent(this, code, i + 1, s);
        // This hook hears of the event at once in both cases; its last argument says whether the
        // manager's own event was stored.
        if (auto f = lw::CheckedHook(lw::GetSpotObjectHooks().event, "SpotObjectHooks::event"))
            f(this, code, i + 1, s, m_nEventCacheDepth > 0);
    }
    // The page's rows follow (a deleted spot's row goes once it has left the list).
    if (m_hWnd && code != 4) {
        SyncList();
        if (m_btnEnableAverage.GetCheck())
            OnWmApp(static_cast<WPARAM>(i), 0);
    }
    // The related documents hear of every change but those they sent themselves.
    if (m_nSyncDepth == 0) {
        // While events are cached a flag stands for any number of changes, so related documents
        // are copied to once, at the flush.
        if (m_nEventCacheDepth > 0)
            m_bCopyPending = TRUE;
        else
            CopyRois();
    }
}

// Calls nest, and only the end of the outermost one sends the stored events. An end without a
// beginning is ignored, and without a source document nothing is sent.
void CRois::CacheRoiEvents(BOOL begin)
{
    if (begin) {
        ++m_nEventCacheDepth;
        return;
    }
    if (m_nEventCacheDepth > 0 && --m_nEventCacheDepth == 0 && GetSourceDoc())
        FlushSpotEvents();
}

void CRois::FlushSpotEvents()
{
    CArray<CachedEvent, const CachedEvent&> events;
    // The stored events are copied and cleared first, so a handler that causes new ones does not
    // change the list being walked.
    events.Copy(m_cachedEvents);
    m_cachedEvents.RemoveAll();
    for (INT_PTR k = 0; k < events.GetSize(); ++k) {
        // Positions may have moved since the event was made: a spot still listed tells its own.
        const CachedEvent& e = events[k];
        // If a spot was stored as number 3 and one before it has since gone, it is reported as 2.
        // A removed spot keeps its stored number.
        const int now = FindRoi(e.spot);
        if (m_pfnSpotEvent)
            m_pfnSpotEvent(this, e.code, now >= 0 ? now + 1 : e.index, e.spot);
    }
    if (auto f = lw::CheckedHook(lw::GetSpotObjectHooks().flush, "SpotObjectHooks::flush"))
        f(this);
    if (m_bCopyPending) {
        // Reset before the copy, so a change made during it can set the flag anew.
        m_bCopyPending = FALSE;
        CopyRois();
    }
}

// --- Switches ---

void CRois::OnManualEnableAverage_(BOOL on)
{
    m_bManualAverage = on;
    OnEnableAverage_();
}

// The average is on when the user or an automatic request wants it, so switching off the manual
// flag alone may leave it on. Turning it on only sets the switch; turning it off also closes the
// document and drops its link.
void CRois::OnEnableAverage_()
{
    CRoisStopDuringChange lock(this, CSemLock::eLockExclusive);
    const BOOL on = m_bManualAverage || m_bAutoAverage;
    m_btnEnableAverage.SetCheck(on);
    if (!on) {
        CloseAverageDoc();
        m_bufAverage.Detach();
    }
    if (m_hWnd)
        UpdateData(FALSE);
}

void CRois::AutoEnableAverage()
{
    if (m_bAutoAverage && GetAverageDoc())
        return;
    m_bAutoAverage = TRUE;
    // With a document present and the switch already set, the flag alone is enough.
    if (!GetAverageDoc() || !m_btnEnableAverage.GetCheck())
        OnEnableAverage_();
}

void CRois::OnManualEnableProfile_(BOOL on)
{
    m_bManualProfile = on;
    OnEnableProfile_();
}

// Works like OnEnableAverage_, from the profile's own two flags.
void CRois::OnEnableProfile_()
{
    CRoisStopDuringChange lock(this, CSemLock::eLockExclusive);
    const BOOL on = m_bManualProfile || m_bAutoProfile;
    m_btnEnableProfile.SetCheck(on);
    if (!on)
        CloseProfileDoc();
    if (m_hWnd)
        UpdateData(FALSE);
}

void CRois::AutoEnableProfile()
{
    if (m_bAutoProfile && GetProfileDoc())
        return;
    m_bAutoProfile = TRUE;
    if (!GetProfileDoc() || !m_btnEnableProfile.GetCheck())
        OnEnableProfile_();
}

// Sets the button without touching the manual or automatic flag, so the next OnEnableAverage_
// works the state out again from those two.
void CRois::EnsureAverageDoc()
{
    if (m_btnEnableAverage.GetCheck())
        return;
    CRoisStopDuringChange lock(this, CSemLock::eLockExclusive);
    m_btnEnableAverage.SetCheck(1);
}

// Counts the users of each result document separately; other documents are ignored.
void CRois::OnAddRefOwnedDoc(CLumwiseDoc* doc)
{
    if (doc && doc == GetAverageDoc())
        ++m_nAverageRefs;
    else if (doc && doc == GetProfileDoc())
        ++m_nProfileRefs;
}

void CRois::OnReleaseOwnedDoc(CLumwiseDoc* doc)
{
    CLumwiseDoc* source = GetSourceDoc();
    const bool average = doc && doc == GetAverageDoc();
    const bool profile = doc && doc == GetProfileDoc();
    int* refs = average ? &m_nAverageRefs : profile ? &m_nProfileRefs : nullptr;
    // A foreign document, or a release beyond the counted references, changes nothing.
    if (!refs || *refs <= 0)
        return;
    if (--*refs == 0) {
        (average ? m_bAutoAverage : m_bAutoProfile) = FALSE;
        // Posted rather than sent, so the switch is worked out again only after this call has
        // returned to the one releasing the document.
        if (source && source->m_hHiddenWnd)
            ::PostMessageA(source->m_hHiddenWnd, lw::docwnd::kSpotsSwitch, 0, average ? 1 : 0);
    }
}

// --- Observers ---

void CRois::OnInvalidateView(void* item, CLumwiseDoc*, CIndexRange&)
{
    if (item == &m_bufRef)
        SetInvalid();
}

void CRois::OnLabelsChanged(void* item, CLumwiseDoc*)
{
    if (item != &m_bufRef)
        return;
    // Taken and released: the results are measured again with the new labels.
    CRoisStopDuringChange lock(this, CSemLock::eLockExclusive);
}

void CRois::OnResizeBuf(void* item, CLumwiseDoc* doc)
{
    if (item != &m_bufRef || !doc)
        return;
    try {
        CRoisStopDuringChange lock(this, CSemLock::eLockExclusive);
        // The number of rows stays; only their width follows the new channel count.
        m_Results.SetRows(m_Results.GetSize(), std::max(doc->m_aSize[1], 1));
        // One result column per channel; the rows are filled again.
        InitList();
        SyncList();
    }
    LUMDOC_CATCH_BOX("CRois::OnResizeBuf")
}

void CRois::OnActivateView(void* item, CLumwiseDoc* doc, int activate, int second)
{
    // The page is offered only while the document has spots.
    if (item == &m_bufRef && activate && !second && m_RoiList.GetSize() > 0) {
        if (auto f = lw::GetLumcoreViewHooks().addPage)
            f(this);
    }
    (void)doc;
}

void CRois::OnDestroyBuf(void* item, CLumwiseDoc* doc)
{
    try {
        // A result document is going. Its window place is stored, its switch goes off and its link
        // is dropped. The return matters: going on to the base class would delete the manager.
        if (item == &m_bufAverage) {
            StoreFramePlace(GetAverageDoc(), "GraphPos");
            CRoisStopDuringChange lock(this, CSemLock::eLockExclusive);
            m_bManualAverage = 0;
            m_btnEnableAverage.SetCheck(0);
            m_bufAverage.Detach();
            return;
        }
        if (item == &m_bufProfile) {
            StoreFramePlace(GetProfileDoc(), "ProfilePos");
            CRoisStopDuringChange lock(this, CSemLock::eLockExclusive);
            // When the document closes because the last poly-line went, the switch stays on, so
            // profiles can come back with the next poly-line. With poly-lines left, it was closed
            // for itself and is switched off.
            if (m_PolyLines.GetSize() > 0) {
                m_bManualProfile = 0;
                m_btnEnableProfile.SetCheck(0);
            }
            m_bufProfile.Detach();
            return;
        }
        // The source itself is going, so the worker stops before anything it uses is closed. The
        // base call below may delete this object, and no member may be touched after it.
        if (item == &m_bufRef) {
            StopThread();
            CloseAverageDoc();
            CloseProfileDoc();
            if (doc && doc->m_pRois == this)
                doc->m_pRois = nullptr;
        }
    }
    LUMDOC_CATCH_BOX("CRois::OnDestroyBuf")
    // The page link: the base removes the page and deletes the manager.
    CLwBufRefPropPage::OnDestroyBuf(item, doc);
}

UINT CRois::OnMessage(void* item, UINT code, UINT_PTR wParam, LONG_PTR lParam)
{
    try {
        if (code == brmCanCloseView && item == &m_bufAverage) {
            CLumwiseDoc* average = GetAverageDoc();
            // Only the closing of the last view counts; with others left, nothing changes.
            if (average && average->GetViewCount() == 1) {
                StoreFramePlace(average, "GraphPos");
                CRoisStopDuringChange lock(this, CSemLock::eLockExclusive);
                // Averaging itself stays on. Just the axis that made the graph goes back to the
                // current slice, and axis 4 is asked first.
                if (m_btnEnableAverage.GetCheck()) {
                    if (GetDimOption(4) == vkCreateGraph)
                        SetDimOption(4, vkCurrentSlice);
                    else if (GetDimOption(5) == vkCreateGraph)
                        SetDimOption(5, vkCurrentSlice);
                    average->m_bAutoDelete = FALSE;
                }
            }
        } else if (code == brmCanCloseView && item == &m_bufProfile) {
            CLumwiseDoc* profile = GetProfileDoc();
            if (profile && profile->GetViewCount() == 1) {
                StoreFramePlace(profile, "ProfilePos");
                CRoisStopDuringChange lock(this, CSemLock::eLockExclusive);
                if (m_PolyLines.GetSize() > 0) {
                    m_bManualProfile = 0;
                    m_btnEnableProfile.SetCheck(0);
                }
            }
        } else if (code == brmDateChanged && item == &m_bufRef) {
            // The result documents carry the date of the data they were measured in.
            if (CLumwiseDoc* source = m_bufRef.m_pDoc) {
                // Compared as whole numbers, and the date is set only when it differs, so
                // unchanged result documents are left alone.
                const long long date = static_cast<long long>(source->m_date);
                for (CLumwiseDoc* result : {GetAverageDoc(), GetProfileDoc()})
                    if (result && result != source && static_cast<long long>(result->m_date) != date)
                        result->SetDate(date);
            }
        } else if (code == brmCurrentChanged && item == &m_bufAverage && lParam == 2 &&
                   m_RoiList.GetSize() > 0) {
            auto* resultView = reinterpret_cast<CLumwiseView*>(wParam);
            CLumwiseView* view = m_RoiList[0]->m_pView;
            // Axis 2 of the result is the graph axis, so a move along it is passed to the spots'
            // view: with graph axis 4, position 7 in the result shows plane 7 of axis 4. Without a
            // graph axis there is nothing to follow.
            if (view && resultView && view->m_pPort && GetGraphDim() > 1) {
                const lw::CViewPortHold drawing(view, lw::CViewPortHold::kDrawing);
                view->m_pPort->SetPosition(GetGraphDim(), resultView->m_current[2], TRUE, -1);
            }
        } else if (code == brmCurrentChanged && item == &m_bufAverage && lParam == 3) {
            // The result view's position on its spots axis picks the spot in its own view.
            auto* resultView = reinterpret_cast<CLumwiseView*>(wParam);
            CAnnRoi* spot = resultView ? GetRoi(resultView->m_current[3]) : nullptr;
            // A spot already selected is left as it is, so a selection of several is not narrowed
            // to this one.
            if (spot && !spot->m_bSelected && spot->m_pView)
                spot->m_pView->TrackSetFocus(spot, true);
        }
    }
    LUMDOC_CATCH_BOX("CRois::OnMessage")
    return 1;
}

// --- Info lines ---

void CRois::GetInfo(CString& text, const char* prefix, int)
{
    // Appends two tab-separated lines that SetInfo reads back: the manual average flag with the
    // options of axes 4 and 5, and the manual profile flag. Automatic flags are not written.
    CString line;
    line.Format("%s\tdocument\taverage\t%d\t%d\t%d\n", prefix ? prefix : "", m_bManualAverage,
                GetDimOption(4), GetDimOption(5));
    text += line;
    line.Format("%s\tdocument\tprofile\t%d\n", prefix ? prefix : "", m_bManualProfile);
    text += line;
}

void CRois::SetInfo(CString& text, const char* prefix)
{
    const std::string all = static_cast<const char*>(text);
    const std::string p = prefix ? prefix : "";
    // Answers the text right after prefix and key, or null when they do not occur. The pointer
    // leads into all, which must outlive it.
    auto rest = [&](const char* key) -> const char* {
        const size_t at = all.find(p + key);
        return at == std::string::npos ? nullptr : all.c_str() + at + p.size() + std::strlen(key);
    };
    if (const char* r = rest("document\taverage")) {
        // Fields missing from the line keep these values: a bare key means on, with 1 for axis 4
        // and 0 for axis 5.
        int on = 1, o4 = 1, o5 = 0;
        std::sscanf(r, "\t%d\t%d\t%d", &on, &o4, &o5);
        // Nothing is held or switched when the line matches the present state.
        if (on != m_bManualAverage || o4 != GetDimOption(4) || o5 != GetDimOption(5)) {
            {
                CRoisStopDuringChange lock(this, CSemLock::eLockExclusive);
                m_bManualAverage = on;
                m_cbDim4Option.SelectData(static_cast<DWORD_PTR>(o4));
                m_cbDim5Option.SelectData(static_cast<DWORD_PTR>(o5));
            }
            // Called outside the block above because it takes a hold of its own.
            OnEnableAverage_();
        }
    }
    if (const char* r = rest("document\tprofile")) {
        int on = 1;
        std::sscanf(r, "\t%d", &on);
        if (on != m_bManualProfile) {
            m_bManualProfile = on;
            OnEnableProfile_();
        }
    }
}
