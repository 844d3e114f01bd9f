// The main frame's tool-bar layouts: named arrangements of every bar kept in the application
// profile ("BarStates", "<name>-Summary", "<name>-Bar<n>", "<name>-ViewSettings"), "Hide All" and
// the freeze switches of the bars and of the document windows.

#include "MainFrm.h"

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "DevList.h"
#include "DevicesProfile.h"
#include "IdsDoc.h"
#include "ViewBars.h"

#include "LwControlBar.h"
#include "VkDialog.h"
#include "VkProfile.h"
#include "VkRecorder.h"

#include "mfc/CWinApp.h"
#include "mfc/debug.h"
#include "win32/appprofile.h"
#include "win32/errortext.h"
#include "win32/profile.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

// An entry "<name>=1" here is what makes ReadToolBarStates list a layout; the arrangement itself
// is kept in the layout's own sections.
constexpr const char* kBarStates = "BarStates";
constexpr const char* kCommon = "common";
// A reserved word: OnLayoutNew refuses it as a name, OnUpdateLayoutDelete drops it from the popup,
// and LoadToolBarState restores no dock state for it.
constexpr const char* kHideAll = "hide all";

CString SummarySection(const char* name)
{
    CString s;
    s.Format("%s-Summary", name);
    return s;
}

CString ViewSettingsSection(const char* name)
{
    CString s;
    s.Format("%s-ViewSettings", name);
    return s;
}

// A name the profile can hold as an entry and inside section names.
bool StorableName(const char* name)
{
    // An "=" would split the "<name>=1" entry, brackets would spoil a section header and a line
    // break would end the line early. Null and empty names fail before the search.
    return name && *name && !std::strpbrk(name, "=[]\r\n");
}

void RecordIfRecording(const char* line)
{
    LONG state = 0;
    if (g_pRecorder && SUCCEEDED(g_pRecorder->GetRecordingState(&state)) && state == 1)
        g_pRecorder->AddLine(CComBSTR(line));
}

CString ProfileString(const char* section, const char* entry, const char* dflt)
{
    return CString(lw::TheAppProfile().GetProfileString(section, entry, dflt).c_str());
}

// A layout's entries are written as one set (a kill or a full disk leaves the stored layouts as they
// were); a set that could not be written is told with the file and the reason. true when written.
class CLayoutWrite
{
  public:
    explicit CLayoutWrite(const char* name)
        : m_name(name), m_file(lw::TheAppProfile().IniPath()), m_batch(m_file.c_str())
    {
    }
    bool Commit()
    {
        // A caller that ignores the result still has the failure shown to the user;
        // SaveToolBarState uses it to decide whether the layout counts as saved.
        if (m_batch.Commit())
            return true;
        // Read before anything else runs, because formatting the text or opening the message box
        // can replace the thread's last error.
        const DWORD error = ::GetLastError();
        CString text;
        text.Format("The tool-bar layout \"%s\" could not be saved to %s: %s",
                    static_cast<const char*>(m_name), m_file.c_str(), lw::SystemErrorText(error).c_str());
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }

  private:
    CString m_name;
    // Must stay declared before m_batch, which is constructed from this path: members are
    // initialised in declaration order.
    std::string m_file;
    lw::CIniWriteBatch m_batch;
};

} // namespace

CMultiMonDockState::CMultiMonDockState()
{
    // The virtual screen's origin can be negative. With a 1920-pixel monitor to the left of a
    // 1920-pixel primary one, left is -1920, the width 3840 and right 1920.
    m_rectDevice.left = ::GetSystemMetrics(SM_XVIRTUALSCREEN);
    m_rectDevice.top = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
    m_rectDevice.right = m_rectDevice.left + ::GetSystemMetrics(SM_CXVIRTUALSCREEN);
    m_rectDevice.bottom = m_rectDevice.top + ::GetSystemMetrics(SM_CYVIRTUALSCREEN);
    m_rectClip = m_rectDevice;
    // The margin keeps a bar's corner at least one icon inside the desktop: with 32-pixel icons,
    // -1920..1920 becomes -1888..1888.
    m_rectClip.DeflateRect(::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON));
}

void CMultiMonDockState::LoadState(LPCTSTR profileName)
{
    CDockState::LoadState(profileName);
    // std::clamp needs its lower bound not to exceed the upper one, so positions are left as
    // stored when the clip rectangle is empty.
    if (m_rectClip.IsRectEmpty())
        return;
    for (INT_PTR i = 0; i < m_arrBarInfo.GetSize(); ++i) {
        auto* info = static_cast<CControlBarInfo*>(m_arrBarInfo[i]);
        if (info->m_bDockBar || !info->m_bFloating)
            continue;
        // Brings back a bar that floated on a monitor since removed: with a right limit of 1888, a
        // stored x of 2500 becomes 1888, while 300 stays.
        info->m_pointPos.x = std::clamp(info->m_pointPos.x, m_rectClip.left, m_rectClip.right);
        info->m_pointPos.y = std::clamp(info->m_pointPos.y, m_rectClip.top, m_rectClip.bottom);
    }
}

int ReadToolBarStates(CStringArray& names)
{
    names.RemoveAll();
    const std::string ini = lw::TheAppProfile().IniPath();
    if (ini.empty())
        return 0;
    CStringArray lines;
    GetPrivateProfileSectionArray(lines, kBarStates, ini.c_str());
    std::vector<CString> found;
    for (INT_PTR i = 0; i < lines.GetSize(); ++i) {
        const CString line = lines[i];
        // Names hold no "=", so the last one ends the name. "common=1" gives eq 6 and is taken; a
        // line without "=", with an empty name or with a value other than "1" is skipped.
        const int eq = line.ReverseFind('=');
        if (eq <= 0 || line.Mid(eq + 1) != "1")
            continue;
        found.push_back(line.Left(eq));
    }
    // "common" sorts first and the rest follow alphabetically without regard to case. The stable
    // sort keeps the profile's order for names that differ only in case.
    std::stable_sort(found.begin(), found.end(), [](const CString& a, const CString& b) {
        const bool ca = a.CompareNoCase(kCommon) == 0, cb = b.CompareNoCase(kCommon) == 0;
        if (ca != cb)
            return ca;
        return a.CompareNoCase(b) < 0;
    });
    for (const CString& name : found)
        names.Add(name);
    return static_cast<int>(names.GetSize());
}

// Answers from m_arrBarStates as last filled by OnLayoutNew or OnUpdateLayoutDelete, not from the
// profile. For SaveToolBarState, a name missing from the list only means a full write.
bool CMainFrame::IsKnownLayout(const CString& name) const
{
    for (INT_PTR i = 0; i < m_arrBarStates.GetSize(); ++i)
        if (m_arrBarStates[i].CompareNoCase(name) == 0)
            return true;
    return false;
}

void CMainFrame::LoadToolBarState(const char* name)
{
    // This comparison is case-sensitive, unlike the others against kHideAll, and name must not be
    // null.
    if (std::strcmp(name, kHideAll) != 0) {
        CMultiMonDockState state;
        state.LoadState(name);
        CString loaded;
        loaded.Format("loaded tool state '%s' (%d bars)\n", name,
                      static_cast<int>(state.m_arrBarInfo.GetSize()));
        TRACE("%s", static_cast<const char*>(loaded));
        // The pane shows one line.
        if (::IsWindow(m_wndStatusBar.m_hWnd))
            m_wndStatusBar.SetPaneText(0, loaded.Left(loaded.GetLength() - 1));
        // Bars of modules that are not loaded in this run are left out; their sections stay.
        SetDockState(state);
        DelayRecalcLayout();
    }
    LwPostLoadBarState(name, !m_bHideBars);
    // Cleared last, since placing the bars can itself raise the flag. From here on it stands for
    // changes made after the load.
    CLwControlBar::g_bStateChanged = 0;
}

void CMainFrame::SaveToolBarState(const char* name)
{
    // Hidden bars are no arrangement: "Hide All" never overwrites a layout.
    if (m_bHideBars || !name || !*name)
        return;
    // A known layout whose bars have not moved needs no rewrite. An unknown name is written in
    // full even when nothing changed, as its sections may not exist yet.
    if (IsKnownLayout(name) && !CLwControlBar::g_bStateChanged) {
        // "View Settings" is no docked bar: showing it changes no layout, but its state is kept.
        LwSaveViewSettingsState(name);
        CLwControlBar::g_bStateChanged = 0;
        return;
    }
    // Opened ahead of LwPreSaveBarState so that the writes that follow belong to the set.
    CLayoutWrite write(name);
    LwPreSaveBarState(name);
    SaveBarState(name);
    const CString summary = SummarySection(name);
    lw::TheAppProfile().WriteProfileInt(summary, "ScreenCX", ::GetSystemMetrics(SM_CXVIRTUALSCREEN));
    lw::TheAppProfile().WriteProfileInt(summary, "ScreenCY", ::GetSystemMetrics(SM_CYVIRTUALSCREEN));
    const bool written = write.Commit();
    LwPostLoadBarState(name, !m_bHideBars);
    // A layout that could not be written stays changed, so the next save tries again.
    if (written)
        CLwControlBar::g_bStateChanged = 0;
}

// Hides the bars without touching m_bHideBars, which is left to the caller. The status bar is
// handled apart from the others and does not raise g_bStateChanged.
void CMainFrame::HideAllBars()
{
    POSITION pos = m_listControlBars.GetHeadPosition();
    while (pos) {
        auto* bar = static_cast<CControlBar*>(m_listControlBars.GetNext(pos));
        if (bar == &m_wndStatusBar || !bar->m_hWnd || !dynamic_cast<CLwControlBar*>(bar))
            continue;
        // Bars already hidden are passed over, so the changed flag rises only when a bar really
        // goes.
        if (bar->IsVisible()) {
            ShowControlBar(bar, FALSE, FALSE);
            CLwControlBar::g_bStateChanged = 1;
        }
    }
    if (::IsWindow(m_wndStatusBar.m_hWnd) && m_wndStatusBar.IsVisible())
        ShowControlBar(&m_wndStatusBar, FALSE, FALSE);
}

void CMainFrame::CopyToolBarState(const CString& from, const CString& to)
{
    auto& profile = lw::TheAppProfile();
    CLayoutWrite write(to);
    // A source layout without the entry counts as showing its view settings, hence the default of
    // 1.
    profile.WriteProfileInt(ViewSettingsSection(to), "Visible",
                            static_cast<int>(profile.GetProfileInt(ViewSettingsSection(from), "Visible", 1)));
    // A plain CDockState, not CMultiMonDockState: the floating positions are copied as stored,
    // without being clamped to the present desktop.
    CDockState state;
    state.LoadState(from);
    state.SaveState(to);
    for (const char* entry : {"ScreenCX", "ScreenCY"}) {
        // 0 stands for a missing entry, and the copy then gets none either.
        const UINT value = profile.GetProfileInt(SummarySection(from), entry, 0);
        if (value)
            profile.WriteProfileInt(SummarySection(to), entry, static_cast<int>(value));
    }
    write.Commit();
}

// Switches to a layout by saving the one being left and then loading the stored one; an unknown
// name becomes a copy of the layout being left. The current name is simply reloaded, which is how
// OnHideAll brings the bars back.
HRESULT CMainFrame::SelectToolBarState(const char* name)
{
    if (!StorableName(name))
        return E_INVALIDARG;
    BeginWaitCursor();
    const CString wanted = name;
    // The layout left, the new one and its entry in the list are one set.
    CLayoutWrite write(wanted);
    // Nothing is saved on this path, so the stored arrangement replaces whatever was changed on
    // screen since the last save.
    if (!m_strBarState.IsEmpty() && m_strBarState.CompareNoCase(wanted) == 0) {
        LoadToolBarState(m_strBarState);
    } else if (wanted.CompareNoCase("Hide All") == 0) {
        HideAllBars();
        write.Commit();
        EndWaitCursor();
        return S_OK;
    } else {
        CStringArray names;
        ReadToolBarStates(names);
        CString stored;
        // Takes the profile's own spelling, so asking for "WORK" opens a stored "Work" and adds no
        // second entry that differs only in case.
        for (INT_PTR i = 0; i < names.GetSize() && stored.IsEmpty(); ++i)
            if (names[i].CompareNoCase(wanted) == 0)
                stored = names[i];
        // Must come before the load: it stores the bars as they stand on screen under the old
        // name, and after the load they would be the new layout's bars.
        SaveToolBarState(m_strBarState);
        if (!stored.IsEmpty()) {
            LoadToolBarState(stored);
        } else {
            stored = wanted;
            // The screen stays as it is, because the new layout starts out equal to the one just
            // saved.
            CopyToolBarState(m_strBarState, stored);
        }
        // Assigned only now, since the save and the copy above still need the old name.
        m_strBarState = stored;
    }
    lw::TheAppProfile().WriteProfileString(kBarStates, m_strBarState, "1");
    write.Commit();
    // Loading a layout can show its bars again, so they are hidden once more while "Hide All" is
    // in force.
    if (m_bHideBars)
        HideAllBars();
    EndWaitCursor();
    return S_OK;
}

HRESULT CMainFrame::DeleteToolBarState(const char* name)
{
    // "common" can't be deleted, because it is the layout switched to when the current one goes.
    if (!StorableName(name) || CString(name).CompareNoCase(kCommon) == 0)
        return E_INVALIDARG;
    // A copy is needed: OnLayoutDelete passes m_strBarState itself, and the switch to "common"
    // below assigns a new value to that string.
    const CString doomed = name;
    auto& profile = lw::TheAppProfile();
    CLayoutWrite write(doomed);
    profile.WriteProfileString(kBarStates, doomed, nullptr);
    // Leaving the layout can save it once more, so its sections are removed only after the switch;
    // removed earlier, they could be written back.
    if (m_strBarState.CompareNoCase(doomed) == 0)
        SelectToolBarState(kCommon);
    const CString summary = SummarySection(doomed);
    // The count has to be read before the summary section is deleted below. The limit of 4096
    // keeps a damaged count from running the loop for very long.
    const int bars = static_cast<int>(profile.GetProfileInt(summary, "Bars", 0));
    for (int i = 0; i < bars && i < 4096; ++i) {
        CString section;
        section.Format("%s-Bar%d", static_cast<const char*>(doomed), i);
        profile.WriteProfileString(section, nullptr, nullptr);
    }
    profile.WriteProfileString(summary, nullptr, nullptr);
    profile.WriteProfileString(ViewSettingsSection(doomed), nullptr, nullptr);
    write.Commit();
    return S_OK;
}

void CMainFrame::RestoreToolBarStates()
{
    LwPreLoadBarState();
    auto& profile = lw::TheAppProfile();
    m_strBarState = ProfileString("Windows", "BarState", "");
    // Read ahead of LoadToolBarState, which hands the flag on to LwPostLoadBarState.
    m_bHideBars = profile.GetProfileInt("HideBarStates", "HideBars", 0) ? TRUE : FALSE;
    if (!m_strBarState.IsEmpty()) {
        LoadToolBarState(m_strBarState);
    } else {
        // The first run with named layouts: what the profile kept so far becomes "common".
        LoadToolBarState(g_DevicesProfile.GetQziPath());
        m_strBarState = kCommon;
        // The load has just cleared g_bStateChanged, so the full write relies on "common" not
        // being in m_arrBarStates yet; a known name would get only its view settings saved.
        SaveToolBarState(kCommon);
        profile.WriteProfileString("Windows", "BarState", kCommon);
        profile.WriteProfileString(kBarStates, kCommon, "1");
    }
}

void CMainFrame::OnLayoutNew()
{
    ReadToolBarStates(m_arrBarStates);
    CString proposal;
    // Proposes the first free number, padded to two places: "state  1", then "state 10". If all
    // are taken, the last one tried stays as the proposal.
    for (int i = 1; i <= kMaxLayoutItems; ++i) {
        proposal.Format("state %2d", i);
        if (!IsKnownLayout(proposal))
            break;
    }
    CGetString dialog(this);
    dialog.m_strTitle = "New Toolbar State";
    dialog.m_strPrompt = "Please enter the name of the new toolbar state.";
    dialog.m_strText = proposal;
    // An unusable or reserved name brings the dialog back with the proposal; Cancel leaves the
    // loop with the layout unchanged.
    while (dialog.DoModal() == IDOK) {
        const CString name = dialog.m_strText;
        if (!StorableName(name) || name.CompareNoCase(kCommon) == 0 || name.CompareNoCase(kHideAll) == 0) {
            AfxMessageBox("Please enter a different name");
            dialog.m_strText = proposal;
            continue;
        }
        // Only a notice: the existing layout is then selected like any other, not overwritten with
        // the current arrangement.
        if (IsKnownLayout(name))
            AfxMessageBox("This state already exists !");
        SelectToolBarState(name);
        break;
    }
    LwPostLoadBarState(m_strBarState, !m_bHideBars);
}

void CMainFrame::OnLayoutDelete()
{
    DeleteToolBarState(m_strBarState);
}

void CMainFrame::OnLayoutSelect(UINT id)
{
    // The id is an index into the names as OnUpdateLayoutDelete last put them in the popup, so
    // array and menu must stay in step: ID_LAYOUT_FIRST + 2 picks the third name.
    const INT_PTR index = static_cast<INT_PTR>(id - ID_LAYOUT_FIRST);
    if (index < m_arrBarStates.GetSize())
        SelectToolBarState(m_arrBarStates[index]);
}

// Rebuilds the layout names below the first separator of the popup whose first item is "&Delete".
void CMainFrame::OnUpdateLayoutDelete(CCmdUI* ui)
{
    ui->Enable(!m_strBarState.IsEmpty() && m_strBarState.CompareNoCase(kCommon) != 0 &&
               m_strBarState.CompareNoCase(kHideAll) != 0);
    CMenu* menu = ui->m_pMenu;
    // The list is rebuilt only on the update of the popup's first item, so once per pass and not
    // again for each item.
    if (!menu || ui->m_pSubMenu || ui->m_nIndex != 0)
        return;
    if (CMenu* bar = CMenu::FromHandle(::GetMenu(m_hWnd)))
        bar->CheckMenuItem(ID_FREEZE_TOOLS,
                           MF_BYCOMMAND | (CLwControlBar::g_bFrozenTools ? MF_CHECKED : MF_UNCHECKED));
    int separator = -1;
    const int count = static_cast<int>(menu->GetMenuItemCount());
    for (int i = 0; i < count && separator < 0; ++i)
        if ((menu->GetMenuState(static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR) != 0)
            separator = i;
    if (separator < 0) {
        menu->AppendMenu(MF_SEPARATOR, 0, static_cast<LPCTSTR>(nullptr));
        // The appended separator sits at the old item count, as positions start at 0.
        separator = count;
    }
    ReadToolBarStates(m_arrBarStates);
    // Runs backwards, because RemoveAt shifts the later names down.
    for (INT_PTR i = m_arrBarStates.GetSize(); i-- > 0;)
        if (m_arrBarStates[i].CompareNoCase(kHideAll) == 0)
            m_arrBarStates.RemoveAt(i);
    const int shown = std::min(static_cast<int>(m_arrBarStates.GetSize()), kMaxLayoutItems);
    for (int j = 0; j < shown; ++j) {
        const UINT position = static_cast<UINT>(separator + 1 + j);
        const UINT flags = MF_STRING | (m_arrBarStates[j].CompareNoCase(m_strBarState) == 0 ? MF_CHECKED : 0);
        // Existing items are reused and missing ones appended. With the separator at 1 and three
        // names, positions 2 to 4 are filled and the loop below deletes from 5 on.
        if (position < menu->GetMenuItemCount())
            menu->ModifyMenu(position, MF_BYPOSITION | flags, ID_LAYOUT_FIRST + j, m_arrBarStates[j]);
        else
            menu->AppendMenu(flags, ID_LAYOUT_FIRST + j, m_arrBarStates[j]);
    }
    while (menu->GetMenuItemCount() > static_cast<UINT>(separator + 1 + shown))
        menu->DeleteMenu(static_cast<UINT>(separator + 1 + shown), MF_BYPOSITION);
    // The frame's update loop runs up to this count, so it has to match the popup's new length.
    ui->m_nIndexMax = menu->GetMenuItemCount();
}

void CMainFrame::OnHideAll()
{
    BeginWaitCursor();
    auto& profile = lw::TheAppProfile();
    if (m_bHideBars) {
        // Cleared before the layout is selected, since SelectToolBarState would hide the bars
        // again while it is set.
        m_bHideBars = FALSE;
        if (!m_strBarState.IsEmpty())
            SelectToolBarState(m_strBarState);
        if (m_bStatusBarWasVisible && ::IsWindow(m_wndStatusBar.m_hWnd))
            ShowControlBar(&m_wndStatusBar, TRUE, FALSE);
        profile.WriteProfileInt("HideBarStates", "HideBars", 0);
    } else {
        // Noted before HideAllBars hides the status bar, so that the next toggle shows it only if
        // it was visible.
        m_bStatusBarWasVisible = ::IsWindow(m_wndStatusBar.m_hWnd) && m_wndStatusBar.IsVisible();
        // The order matters: the save needs the bars still on screen, and SaveToolBarState does
        // nothing once m_bHideBars is set.
        SaveToolBarState(m_strBarState);
        HideAllBars();
        m_bHideBars = TRUE;
        profile.WriteProfileInt("HideBarStates", "HideBars", 1);
    }
    EndWaitCursor();
}

void CMainFrame::SetBarsHidden(BOOL hide)
{
    // The negations reduce both values to 0 or 1, so differing non-zero values count as equal.
    // OnHideAll toggles, so it is called only when the state has to change.
    if (!hide != !m_bHideBars)
        OnHideAll();
}

void CMainFrame::OnUpdateHideAll(CCmdUI* ui)
{
    ui->SetCheck(m_bHideBars ? 1 : 0);
    if (m_bHideBars && ui->m_pMenu)
        if (CMenu* bar = CMenu::FromHandle(::GetMenu(m_hWnd)))
            bar->EnableMenuItem(ID_VIEW_STATUS_BAR, MF_BYCOMMAND | MF_GRAYED);
}

void CMainFrame::OnFreezeTools()
{
    CLwControlBar::g_bFrozenTools = CLwControlBar::g_bFrozenTools ? 0 : 1;
    // Recorded as an assignment of the new value, not as a toggle, so a replay gives the same
    // result whatever the state was before.
    RecordIfRecording(CLwControlBar::g_bFrozenTools ? "\tToolbars.FreezeLayout = True\r"
                                                    : "\tToolbars.FreezeLayout = False\r");
    lw::TheAppProfile().WriteProfileInt("Tools", "Freeze", CLwControlBar::g_bFrozenTools);
}

void CMainFrame::OnUpdateFreezeTools(CCmdUI* ui)
{
    ui->SetCheck(CLwControlBar::g_bFrozenTools ? 1 : 0);
}

void CMainFrame::OnFreezeWindows()
{
    bLwFrozenViews = bLwFrozenViews ? 0 : 1;
    lw::TheAppProfile().WriteProfileInt("View", "Freeze", bLwFrozenViews);
    RecordIfRecording(bLwFrozenViews ? "\tWindows.FreezeLayout = True\r"
                                     : "\tWindows.FreezeLayout = False\r");
}

void CMainFrame::OnUpdateFreezeWindows(CCmdUI* ui)
{
    ui->SetCheck(bLwFrozenViews ? 1 : 0);
}

void CMainFrame::OnStatusBar()
{
    if (::IsWindow(m_wndStatusBar.m_hWnd)) {
        ShowControlBar(&m_wndStatusBar, !m_wndStatusBar.IsVisible(), FALSE);
        // Marks the layout as changed, so that the next SaveToolBarState writes it in full.
        CLwControlBar::g_bStateChanged = 1;
    }
}

void CMainFrame::OnUpdateStatusBar(CCmdUI* ui)
{
    ui->Enable(!m_bHideBars);
    ui->SetCheck(::IsWindow(m_wndStatusBar.m_hWnd) && m_wndStatusBar.IsVisible() ? 1 : 0);
}
