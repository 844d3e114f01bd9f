// CDockState: the frame's bar layout in the profile sections "<name>-Summary" and "<name>-Bar<n>".
// Positions of docked bars are kept relative to the frame's client area, so a moved frame keeps
// its layout.

#include "Bar.h"

#include "mfc/CWinApp.h"
#include "win32/appprofile.h"
#include "win32/profile.h"

#include <algorithm>
#include <vector>

// Moves a frame's bar layout between the live control bars, a list of heap-allocated
// CControlBarInfo records and the profile. Saving goes through GetDockState, which snapshots the
// bars, and CDockState::SaveState, which writes one section per record and a summary with their
// count. Loading rebuilds the records, then SetDockState redocks the bars and recalculates the
// layout. CDockState owns its records and frees them in Clear. The records made for dock bars
// carry just an id and an ordered list of bar ids, and that order decides how the bars are docked
// again.
IMPLEMENT_DYNAMIC(CDockState, CObject)

namespace
{

// The value comes back unsigned, so callers with signed entries cast it: a default of -1 passes
// through as 0xFFFFFFFF and turns into -1 again.
UINT ReadInt(LPCTSTR section, LPCTSTR entry, int dflt)
{
    if (CWinApp* app = AfxGetApp())
        return app->GetProfileInt(section, entry, dflt);
    return lw::TheAppProfile().GetProfileInt(section, entry, dflt);
}

void WriteInt(LPCTSTR section, LPCTSTR entry, int value)
{
    if (CWinApp* app = AfxGetApp())
        app->WriteProfileInt(section, entry, value);
    else
        lw::TheAppProfile().WriteProfileInt(section, entry, value);
}

// A null entry name makes the profile call drop the whole section, not a single value.
void DeleteSection(LPCTSTR section)
{
    if (CWinApp* app = AfxGetApp())
        app->WriteProfileString(section, nullptr, nullptr);
    else
        lw::TheAppProfile().WriteProfileString(section, nullptr, nullptr);
}

// The index is the record's place in the list, not the bar's id: profile "Main" and index 2 give
// "Main-Bar2".
CString BarSection(LPCTSTR profile, int index)
{
    CString s;
    s.Format("%s-Bar%d", profile, index);
    return s;
}

// Screen position of the client area's top left corner. Without a window it stays (0, 0), so
// adding or subtracting it changes nothing.
CPoint FrameOrigin(const CFrameWnd* frame)
{
    CPoint origin(0, 0);
    if (frame && frame->m_hWnd)
        ::ClientToScreen(frame->m_hWnd, &origin);
    return origin;
}

} // namespace

// These defaults equal the ones LoadState uses for missing entries, so a section that holds
// nothing but an id loads like a fresh record. The two lists must be changed together.
CControlBarInfo::CControlBarInfo()
    : m_nBarID(0), m_bVisible(TRUE), m_bFloating(FALSE), m_bHorz(TRUE), m_bDockBar(FALSE), m_pointPos(-1, -1),
      m_nMRUWidth(32767), m_uMRUDockID(0), m_rectMRUDockPos(0, 0, 0, 0), m_dwMRUFloatStyle(0),
      m_ptMRUFloatPos(-1, -1), m_pBar(nullptr)
{
}

BOOL CControlBarInfo::SaveState(LPCTSTR lpszProfileName, int nIndex)
{
    CString section = BarSection(lpszProfileName, nIndex);
    // Entries of an earlier, longer "Bar#n" list would otherwise survive beside the new ones.
    DeleteSection(section);
    WriteInt(section, "BarID", static_cast<int>(m_nBarID));
    WriteInt(section, "Visible", m_bVisible ? 1 : 0);
    WriteInt(section, "Horz", m_bHorz ? 1 : 0);
    WriteInt(section, "Floating", m_bFloating ? 1 : 0);
    WriteInt(section, "XPos", m_pointPos.x);
    WriteInt(section, "YPos", m_pointPos.y);
    WriteInt(section, "MRUWidth", m_nMRUWidth);
    WriteInt(section, "MRUDockID", static_cast<int>(m_uMRUDockID));
    WriteInt(section, "MRUDockLeftPos", m_rectMRUDockPos.left);
    WriteInt(section, "MRUDockTopPos", m_rectMRUDockPos.top);
    WriteInt(section, "MRUDockRightPos", m_rectMRUDockPos.right);
    WriteInt(section, "MRUDockBottomPos", m_rectMRUDockPos.bottom);
    WriteInt(section, "MRUFloatStyle", static_cast<int>(m_dwMRUFloatStyle));
    WriteInt(section, "MRUFloatXPos", m_ptMRUFloatPos.x);
    WriteInt(section, "MRUFloatYPos", m_ptMRUFloatPos.y);
    // An ordinary bar gets no "Bars" entry, which LoadState reads back as 0.
    if (m_bDockBar) {
        WriteInt(section, "Bars", static_cast<int>(m_arrBarID.size()));
        for (size_t i = 0; i < m_arrBarID.size(); ++i) {
            CString key;
            key.Format("Bar#%d", static_cast<int>(i));
            WriteInt(section, key, static_cast<int>(m_arrBarID[i]));
        }
    }
    return TRUE;
}

BOOL CControlBarInfo::LoadState(LPCTSTR lpszProfileName, int nIndex, CDockState*)
{
    CString section = BarSection(lpszProfileName, nIndex);
    m_nBarID = ReadInt(section, "BarID", 0);
    // A missing section and a stored id of 0 look the same here; both tell the caller to drop the
    // record.
    if (m_nBarID == 0)
        return FALSE;
    m_bVisible = ReadInt(section, "Visible", 1) != 0;
    m_bHorz = ReadInt(section, "Horz", 1) != 0;
    m_bFloating = ReadInt(section, "Floating", 0) != 0;
    m_pointPos = CPoint(static_cast<int>(ReadInt(section, "XPos", -1)),
                        static_cast<int>(ReadInt(section, "YPos", -1)));
    // Values outside 0 to 32767 are pulled to the nearer end, so a stored -5 becomes 0.
    m_nMRUWidth = std::clamp(static_cast<int>(ReadInt(section, "MRUWidth", 32767)), 0, 32767);
    m_uMRUDockID = ReadInt(section, "MRUDockID", 0);
    m_rectMRUDockPos = CRect(static_cast<int>(ReadInt(section, "MRUDockLeftPos", 0)),
                             static_cast<int>(ReadInt(section, "MRUDockTopPos", 0)),
                             static_cast<int>(ReadInt(section, "MRUDockRightPos", 0)),
                             static_cast<int>(ReadInt(section, "MRUDockBottomPos", 0)));
    m_dwMRUFloatStyle = ReadInt(section, "MRUFloatStyle", 0);
    m_ptMRUFloatPos = CPoint(static_cast<int>(ReadInt(section, "MRUFloatXPos", -1)),
                             static_cast<int>(ReadInt(section, "MRUFloatYPos", -1)));
    int bars = static_cast<int>(ReadInt(section, "Bars", 0));
    m_arrBarID.clear();
    // The limit of 4096 bounds the loop when the stored count is damaged; a negative count reads
    // no ids.
    for (int i = 0; i < bars && i < 4096; ++i) {
        CString key;
        key.Format("Bar#%d", i);
        m_arrBarID.push_back(ReadInt(section, key, 0));
    }
    // A dock bar without bars stores a count of 0, so its id has to identify it too. Otherwise
    // SetDockState would take the record for an ordinary bar.
    m_bDockBar = bars > 0 || (m_nBarID >= AFX_IDW_DOCKBAR_TOP && m_nBarID <= AFX_IDW_DOCKBAR_FLOAT);
    return TRUE;
}

CDockState::CDockState() = default;

CDockState::~CDockState()
{
    Clear();
}

void CDockState::Clear()
{
    // The cast gives delete the record's real type, so its destructor runs and releases the id
    // list as well.
    for (INT_PTR i = 0; i < m_arrBarInfo.GetSize(); ++i)
        delete static_cast<CControlBarInfo*>(m_arrBarInfo[i]);
    m_arrBarInfo.RemoveAll();
}

void CDockState::SaveState(LPCTSTR lpszProfileName)
{
    CString summary;
    summary.Format("%s-Summary", lpszProfileName);
    // The layout in one write of the profile: a kill or a full disk leaves the stored one whole.
    lw::CIniWriteBatch batch(lw::TheAppProfile().IniPath().c_str());
    // The old count must be read before the summary is deleted. If 12 records were stored and 9
    // are saved now, sections 9 to 11 would otherwise stay behind.
    int old = static_cast<int>(ReadInt(summary, "Bars", 0));
    for (int i = 0; i < old && i < 4096; ++i)
        DeleteSection(BarSection(lpszProfileName, i));
    DeleteSection(summary);
    int n = static_cast<int>(m_arrBarInfo.GetSize());
    for (int i = 0; i < n; ++i)
        static_cast<CControlBarInfo*>(m_arrBarInfo[i])->SaveState(lpszProfileName, i);
    // The count covers dock bar records as well as ordinary ones, since LoadState walks the
    // sections from 0 up to it.
    WriteInt(summary, "Bars", n);
    WriteInt(summary, "ScreenCX", ::GetSystemMetrics(SM_CXSCREEN));
    WriteInt(summary, "ScreenCY", ::GetSystemMetrics(SM_CYSCREEN));
    batch.Commit();
}

void CDockState::LoadState(LPCTSTR lpszProfileName)
{
    Clear();
    CString summary;
    summary.Format("%s-Summary", lpszProfileName);
    int n = static_cast<int>(ReadInt(summary, "Bars", 0));
    for (int i = 0; i < n && i < 4096; ++i) {
        auto* info = new CControlBarInfo;
        // A section without an id is skipped and the loop goes on, so the records after it still
        // load. Their places in the list then no longer match their section numbers.
        if (!info->LoadState(lpszProfileName, i, this)) {
            delete info;
            continue;
        }
        m_arrBarInfo.Add(info);
    }
}

void CFrameWnd::GetDockState(CDockState& state) const
{
    state.Clear();
    CPoint origin = FrameOrigin(this);
    // The dock bars with their bars in order, then every bar.
    for (UINT id :
         {AFX_IDW_DOCKBAR_TOP, AFX_IDW_DOCKBAR_BOTTOM, AFX_IDW_DOCKBAR_LEFT, AFX_IDW_DOCKBAR_RIGHT}) {
        CDockBar* dock = lw::ui::FrameDockBar(const_cast<CFrameWnd*>(this), id);
        if (!dock)
            continue;
        auto* info = new CControlBarInfo;
        info->m_nBarID = id;
        info->m_bDockBar = TRUE;
        // The ids are kept in the dock bar's own order, which SetDockState replays.
        for (CControlBar* bar : dock->Bars())
            info->m_arrBarID.push_back(static_cast<UINT>(bar->GetDlgCtrlID()));
        state.m_arrBarInfo.Add(info);
    }
    POSITION pos = m_listControlBars.GetHeadPosition();
    while (pos) {
        auto* bar = static_cast<CControlBar*>(m_listControlBars.GetNext(pos));
        // LoadState treats id 0 as no record, so a bar with that id could not be restored anyway.
        if (!bar->m_hWnd || bar->GetDlgCtrlID() == 0)
            continue;
        auto* info = new CControlBarInfo;
        bar->GetBarInfo(info);
        // A floating bar keeps its position as reported; the frame's origin is taken off for
        // docked bars alone.
        if (!info->m_bFloating)
            info->m_pointPos -= origin;
        // With the origin at (100, 80), a corner at (100, 106) is kept as (0, 26). If the frame
        // later opens at (300, 200), SetDockState turns it into (300, 226).
        if (!info->m_rectMRUDockPos.IsRectEmpty())
            info->m_rectMRUDockPos.OffsetRect(-origin.x, -origin.y);
        state.m_arrBarInfo.Add(info);
    }
}

// Works in three passes: bars leave their dock bars, then docked bars go back in the order the
// dock bar records list them, then the remaining records are applied, floating ones among them. A
// record whose bar no longer exists is passed over.
void CFrameWnd::SetDockState(const CDockState& state)
{
    CPoint origin = FrameOrigin(this);
    // Docked bars in the order their dock bars list them, so rows and order come back.
    std::vector<CControlBarInfo*> bars;
    for (INT_PTR i = 0; i < state.m_arrBarInfo.GetSize(); ++i) {
        auto* info = static_cast<CControlBarInfo*>(state.m_arrBarInfo[i]);
        if (!info->m_bDockBar)
            bars.push_back(info);
    }
    auto apply = [&](CControlBarInfo* info) {
        CControlBar* bar = GetControlBar(info->m_nBarID);
        if (!bar)
            return;
        // The offset goes into a copy, so the caller's state stays relative to the frame and can
        // be applied again without adding the origin twice.
        CControlBarInfo local = *info;
        if (!local.m_rectMRUDockPos.IsRectEmpty())
            local.m_rectMRUDockPos.OffsetRect(origin.x, origin.y);
        bar->SetBarInfo(&local, this);
    };
    // Every bar of the layout leaves its dock bar first: taken out one by one, the rows behind it
    // would move up and the bars docked back would land in the wrong row (shifted along it); and a
    // bar that floats in the layout, still docked at the start of a run, would push the bars docked
    // back beside it along their row, where they stay once it floated away.
    for (CControlBarInfo* info : bars) {
        // A record that neither floats nor names a dock bar leaves its bar where it is in this
        // pass.
        CControlBar* bar = info->m_bFloating || info->m_uMRUDockID ? GetControlBar(info->m_nBarID) : nullptr;
        if (bar && bar->m_pDockBar && !bar->m_pDockBar->m_bFloating)
            bar->m_pDockBar->RemoveControlBar(bar);
    }
    std::vector<CControlBarInfo*> done;
    for (INT_PTR i = 0; i < state.m_arrBarInfo.GetSize(); ++i) {
        auto* dock = static_cast<CControlBarInfo*>(state.m_arrBarInfo[i]);
        if (!dock->m_bDockBar)
            continue;
        for (UINT id : dock->m_arrBarID) {
            for (CControlBarInfo* info : bars) {
                // A listed bar that floats is left for the last loop. The done list keeps a record
                // from being applied twice when its id is listed twice.
                if (info->m_nBarID == id && !info->m_bFloating &&
                    std::find(done.begin(), done.end(), info) == done.end()) {
                    apply(info);
                    done.push_back(info);
                }
            }
        }
    }
    for (CControlBarInfo* info : bars) {
        if (std::find(done.begin(), done.end(), info) == done.end())
            apply(info);
    }
    // One recalculation at the end, when the bars have their new places.
    RecalcLayout();
}

void CFrameWnd::SaveBarState(LPCTSTR lpszProfileName) const
{
    CDockState state;
    GetDockState(state);
    state.SaveState(lpszProfileName);
}

// With nothing stored the state stays empty, and SetDockState then moves no bar and just
// recalculates the layout.
void CFrameWnd::LoadBarState(LPCTSTR lpszProfileName)
{
    CDockState state;
    state.LoadState(lpszProfileName);
    SetDockState(state);
}
