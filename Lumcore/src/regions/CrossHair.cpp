// The cross-hair tool: positions, options, tracks, results and the report.

#include "CrossHair.h"

#include "../../res/resource.h"
#include "AnnProps.h"
#include "AnnSheet.h"
#include "IdsDoc.h"
#include "LumcoreModule.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "MainWindowMessages.h"
#include "SpotText.h"
#include "ViewCommands.h"
#include "ViewPort.h"
#include "VkSi.h"
#include "VkTime.h"

#include "VkDialog.h"
#include "mfc/CDocTemplate.h"
#include "mfc/CDocument.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CWinApp.h"
#include "win32/appprofile.h"
#include "win32/debug.h"
#include "win32/hookowners.h"
#include "win32/hooks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

// Keeps a main and a reference position on axes 2 to 5 of a document, with one track per view, and
// turns them into a text of distances. A change to a position or option usually ends in
// ResultsChanged, which marks the results stale, posts a message to the page and redraws the
// tracks; the message then reaches CalcResults, which rebuilds the text once. That text feeds the
// page, the results bar and the report. Options and line styles start from the application
// profile, and a text line written by GetInfo can override them in Init. The bar and the report
// are static, so all cross hairs share them.
CTextTool CCrossHair::m_barResults;
// At most one report target is remembered for all cross hairs: either this text document or the
// window below. The pointer may outlive its document, so OnLastReport checks it with
// IsOpenDocument before using it.
CDocument* CCrossHair::m_pReportDoc = nullptr;
HWND CCrossHair::m_hReportWnd = nullptr;
// Holds the plain ".txt" name the report window was made for, not its title, which may carry a
// number such as " (2)". OnLastReport compares against this to decide whether the window can be
// reused.
CString CCrossHair::m_strReportName;

namespace
{

CrossHairAcqInfoHook g_acqInfo = nullptr;

// The test reads g_acqInfo when it is called, not when this object is built, so a hook set later
// by SetCrossHairAcqInfoHook counts.
lw::ExpectedHook g_expectAcqInfo("CrossHairAcqInfoHook", [] { return g_acqInfo != nullptr; });

constexpr const char* kSection = "CrossHair";
// Index i in this table and the next stands for axis i + 2, so the first entry belongs to axis 2
// and the last to axis 5. The same offset is used for m_editPos.
constexpr int kPosIds[4] = {IDC_CROSS_POS_X, IDC_CROSS_POS_Y, IDC_CROSS_POS_Z, IDC_CROSS_POS_T};
constexpr int kLabelIds[4] = {IDC_CROSS_LABEL_X, IDC_CROSS_LABEL_Y, IDC_CROSS_LABEL_Z, IDC_CROSS_LABEL_T};

// One row ties a flag bit to its profile key, its value when the profile has none, and its check
// box on the page.
struct OptionKey {
    int flag;
    const char* key;
    int initial;
    int control;
};
// Init, SetOption, DoDataExchange and OnCommand all loop over this table, so a row is enough to
// load, store, show and click an option. Init keeps only the low six bits of the flags it reads
// from a text line, so a flag above 32 would be lost there.
constexpr OptionKey kOptions[] = {
    {CCrossHair::fUseUnits, "UseUnits", 1, IDC_CROSS_USE_UNITS},
    {CCrossHair::fTwo, "Two", 1, IDC_CROSS_TWO},
    {CCrossHair::fAll, "All", 1, IDC_CROSS_ALL},
    {CCrossHair::fSetCurrent, "SetCurrent", 1, IDC_CROSS_SET_CURRENT},
    {CCrossHair::fDiagonal, "Diagonal", 1, IDC_CROSS_DIAGONAL},
    {CCrossHair::fShowResults, "ShowResults", 0, IDC_CROSS_SHOW_RESULTS},
};

int Profile(const char* key, int initial)
{
    return lw::TheAppProfile().GetProfileInt(kSection, key, initial);
}

void WriteProfile(const char* key, int value)
{
    lw::TheAppProfile().WriteProfileInt(kSection, key, value);
}

CLumwiseView* FirstLumwiseView(CLumwiseDoc* doc)
{
    return doc ? dynamic_cast<CLumwiseView*>(doc->GetFirstView()) : nullptr;
}

} // namespace

// --- Construction ---

CCrossHair::CCrossHair(CLumwiseView* view, CPoint)
    : CLwBufRefPropPage(IDD_CROSS_HAIR, lw::LumcoreModule()),
      CAnnotation(nullptr, "CrossHair", CPoint(0, 0), 0), m_idxRef(0), m_idxMain(0)
{
    Init(view, nullptr);
}

CCrossHair::CCrossHair(CLumwiseView* view, const char* text)
    : CLwBufRefPropPage(IDD_CROSS_HAIR, lw::LumcoreModule()),
      CAnnotation(nullptr, "CrossHair", CPoint(0, 0), 0), m_idxRef(0), m_idxMain(0)
{
    Init(view, text);
}

CCrossHair::~CCrossHair()
{
    RemoveAllTracks(FALSE);
}

// Caps the dimensions at 6 because the positions and the mask are used for axes 0 to 5. Without a
// document it returns 0, so loops that start at axis 2 and stop at Axes() do nothing.
int CCrossHair::Axes() const
{
    CLumwiseDoc* doc = Document();
    return doc ? std::min(doc->m_nDims, 6) : 0;
}

// Sets up in a fixed order: profile values, default positions, then the text line over both, then
// the first track, and last the steps that reach out to views and the results bar. Those last
// steps read the flags and positions, so they must follow the text line. Both view and text may be
// null.
void CCrossHair::Init(CLumwiseView* view, const char* text)
{
    m_bResultsDirty = 1;
    m_nFlags = 0;
    for (const OptionKey& o : kOptions)
        if (Profile(o.key, o.initial))
            m_nFlags |= o.flag;
    m_crFg = COLORREF(Profile("FgColor", 65280));
    m_crBg = COLORREF(Profile("BgColor", 16711935));
    m_nFgStyle = Profile("FgStyle", 0);
    m_nBgStyle = Profile("BgStyle", 0);
    m_nFgWidth = Profile("FgWidth", 0);
    m_nBgWidth = Profile("BgWidth", 0);
    // The default 63 sets bits 0 to 5, so each axis counts as covered until the user unticks one.
    m_nAxisMask = Profile("Axis", 63);
    CLumwiseDoc* doc = view ? view->GetDocument() : nullptr;
    for (int a = 2; a <= 5; ++a) {
        const int size = doc && a < doc->m_nDims ? doc->m_aSize[a] : 1;
        const int current = view ? view->m_current[a] : 0;
        if (Option(fTwo)) {
            // With two crosses the main one starts at the view's current position. The reference
            // starts at a third of a covered axis, so 512 planes give index 170, and on an
            // uncovered axis it sits on the main one, which makes the difference zero. With one
            // cross the main position is the middle, 256 of 512.
            const bool covered = (m_nAxisMask >> a) & 1;
            m_idxRef[a] = covered ? size / 3 : current;
            m_idxMain[a] = current;
        } else {
            m_idxRef[a] = 0;
            m_idxMain[a] = size / 2;
        }
    }
    if (text) {
        // The scan needs unsigned targets for its hexadecimal fields. They and v start with the
        // present values, so a line that ends early leaves the rest as they were.
        unsigned flags = unsigned(m_nFlags), fg = m_crFg, bg = m_crBg, mask = unsigned(m_nAxisMask);
        int v[8];
        for (int a = 2; a <= 5; ++a) {
            v[2 * (a - 2)] = m_idxRef[a];
            v[2 * (a - 2) + 1] = m_idxMain[a];
        }
        char extra[257] = "";
        // Fields stand in the order GetInfo writes them, without its leading word. The result
        // counts the fields read, so each later test against n asks whether that field was
        // present; an empty text gives a negative count and changes nothing. The width 256 leaves
        // room for the terminator in extra.
        const int n = std::sscanf(text, "%x %x %x %d %d %d %d %x %d %d %d %d %d %d %d %d %256s", &flags, &fg,
                                  &bg, &m_nFgStyle, &m_nBgStyle, &m_nFgWidth, &m_nBgWidth, &mask, &v[0],
                                  &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], extra);
        if (n >= 1)
            m_nFlags = int(flags & 63);
        if (n >= 2)
            m_crFg = fg & 0xFFFFFF;
        if (n >= 3)
            m_crBg = bg & 0xFFFFFF;
        // Styles and widths as the lines' page offers them: a style of its list, a width of at
        // most 100 pixels (0 the thinnest line).
        const auto style = [](int v) {
            return v == 0 || v == 1 || v == 2 || v == 3 || v == 4 || v == 7 ? v : 0;
        };
        m_nFgStyle = style(m_nFgStyle);
        m_nBgStyle = style(m_nBgStyle);
        m_nFgWidth = std::clamp(m_nFgWidth, 0, 100);
        m_nBgWidth = std::clamp(m_nBgWidth, 0, 100);
        if (n >= 8)
            m_nAxisMask = int(mask);
        // v[i] is field 9 + i of the line, in pairs of reference and main per axis. With n = 10
        // only v[0] and v[1] pass, the reference and main position of axis 2; v[2] would need n =
        // 11.
        for (int i = 0; i < 8 && 9 + i <= n; ++i) {
            // Positions stay within what a document can index; clamping to the axis is the caller's.
            const int value = std::clamp(v[i], -lw::spots::kMaxPosition, lw::spots::kMaxPosition);
            if (i % 2 == 0)
                m_idxRef[2 + i / 2] = value;
            else
                m_idxMain[2 + i / 2] = value;
        }
        if (n >= 17)
            m_strAcqInfo = extra;
    }
    if (view) {
        CLwBufRefPropPage::Attach(view);
        CSemLock lock(m_lockTracks, CSemLock::eLockExclusive);
        // The view the tool was made for gets its track here whether or not fAll is set. OnAll
        // below may meet the same view again, and AddTrack then skips it.
        m_aTracks.push_back(new CCrossHairTrack(view, this));
    }
    try {
        if (Option(fAll))
            OnAll();
        UpdatePositionOfViews(-1);
        // The text line may have given an uncovered axis two different positions. They are made
        // equal again here, after the text and the default positions are settled.
        if (Option(fTwo))
            for (int a = 2; a <= 5; ++a)
                if (!((m_nAxisMask >> a) & 1))
                    m_idxRef[a] = m_idxMain[a];
        OnShowResults();
    }
    LUMDOC_CATCH_BOX("CCrossHair::Init")
}

// --- Tracks ---

int CCrossHair::FindTrack(CLumwiseView* view) const
{
    for (size_t i = 0; i < m_aTracks.size(); ++i)
        if (m_aTracks[i]->m_pView == view)
            return int(i);
    return -1;
}

// The search and the insertion share one exclusive lock, so two calls for the same view cannot
// both add a track. A null view or one that already has a track is ignored.
void CCrossHair::AddTrack(CLumwiseView* view)
{
    if (!view)
        return;
    CSemLock lock(m_lockTracks, CSemLock::eLockExclusive);
    if (FindTrack(view) >= 0)
        return;
    m_aTracks.push_back(new CCrossHairTrack(view, this));
    view->Invalidate(TRUE);
}

// Takes the track out of the list and returns without deleting anything if the list does not hold
// it. With deleteIt set this object destroys the track; otherwise the caller still has it to deal
// with.
void CCrossHair::RemoveTrack(CCrossHairTrack* track, BOOL deleteIt, BOOL destroyWhenEmpty)
{
    bool empty = false;
    {
        CSemLock lock(m_lockTracks, CSemLock::eLockExclusive);
        auto it = std::find(m_aTracks.begin(), m_aTracks.end(), track);
        if (it == m_aTracks.end())
            return;
        m_aTracks.erase(it);
        // The result is kept in a local so that the lock can end before the rest runs.
        // OnDestroyBuf below calls RemoveAllTracks, which takes the same lock exclusively.
        empty = m_aTracks.empty();
    }
    if (deleteIt) {
        track->m_pCrossHair = nullptr;
        delete track;
    }
    if (empty && destroyWhenEmpty)
        OnDestroyBuf(&m_bufRef, Document());
}

void CCrossHair::RemoveAllTracks(BOOL destroyWhenEmpty)
{
    {
        CSemLock lock(m_lockTracks, CSemLock::eLockExclusive);
        // Each track leaves the list and loses its pointer to this object before it is deleted, so
        // its destructor finds neither the list entry nor the back pointer.
        while (!m_aTracks.empty()) {
            CCrossHairTrack* track = m_aTracks.front();
            m_aTracks.erase(m_aTracks.begin());
            track->m_pCrossHair = nullptr;
            delete track;
        }
    }
    CLwBufRefPropPage::Detach();
    (void)destroyWhenEmpty;
}

// Hands each view the complement of the axis mask before repainting it. With mask 63 the low six
// bits are all clear; unticking axis 4 gives mask 47 and sets bit 4 in the view.
void CCrossHair::RedrawTracks()
{
    CSemLock lock(m_lockTracks, CSemLock::eLockShared);
    for (CCrossHairTrack* track : m_aTracks)
        if (CLumwiseView* view = track->m_pView) {
            view->m_dwCursorAxes = ~DWORD(m_nAxisMask);
            view->Invalidate(TRUE);
        }
}

void CCrossHair::ResultsChanged()
{
    // Any number of changes until the page's message arrives cost one computation.
    m_bResultsDirty = 1;
    // Without a page window nothing is posted and the results stay marked stale. They are then
    // computed when ViewResultsLine, ReportLine or OnShowResults next calls CalcResults.
    if (m_hWnd)
        PostMessage(kUpdateResults, 0, 0);
    RedrawTracks();
}

// Brings the page in line after a posted change. Code such as OnSwap alters m_idxMain without
// touching the edits, so each edit whose value differs from position + 1 is set here, and an edit
// that already agrees is left alone.
LRESULT CCrossHair::OnUpdateResults()
{
    if (m_hWnd) {
        CalcResults();
        SetDlgItemText(IDC_CROSS_RESULTS, m_strResults);
        for (int a = 2; a <= 5 && a < Axes(); ++a)
            if (m_editPos[a - 2].m_hWnd && int(m_editPos[a - 2].GetValue()) != m_idxMain[a] + 1)
                m_editPos[a - 2].SetValue(m_idxMain[a] + 1, TRUE);
        UpdateWindow();
    }
    return 1;
}

LRESULT CCrossHair::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kUpdateResults)
        return OnUpdateResults();
    if (message == WM_INITDIALOG) {
        // The base class handles the message first, so the page is set up before the results field
        // is addressed. Its result is passed back because the dialog manager uses it to decide on
        // the initial focus.
        const LRESULT result = CLwBufRefPropPage::WindowProc(message, wParam, lParam);
        // Tab stops 4, 8, ... 40 dialog units in the results field.
        int stops[10];
        for (int i = 0; i < 10; ++i)
            stops[i] = 4 * (i + 1);
        SendDlgItemMessage(IDC_CROSS_RESULTS, EM_SETTABSTOPS, 10, reinterpret_cast<LPARAM>(stops));
        return result;
    }
    return CLwBufRefPropPage::WindowProc(message, wParam, lParam);
}

// Moves the views to the main position, on one axis or, with axis -1, on all axes from 2 up. It
// does nothing unless fSetCurrent is set, and it passes over views that have no port.
void CCrossHair::UpdatePositionOfViews(int axis)
{
    if (!Option(fSetCurrent))
        return;
    CSemLock lock(m_lockTracks, CSemLock::eLockShared);
    for (CCrossHairTrack* track : m_aTracks) {
        CLumwiseView* view = track->m_pView;
        if (!view || !view->m_pPort)
            continue;
        if (axis >= 0) {
            view->m_pPort->SetPosition(axis, m_idxMain[axis], TRUE, -1);
        } else {
            for (int a = 2; a < Axes(); ++a)
                view->m_pPort->SetPosition(a, m_idxMain[a], TRUE, -1);
        }
    }
}

// Returns TRUE if a position had to move, and in that case has already redrawn the tracks. Move
// relies on this to avoid a second redraw.
BOOL CCrossHair::ClampPositions()
{
    CLumwiseDoc* doc = Document();
    if (!doc || Axes() < 3)
        return FALSE;
    bool changed = false;
    for (int a = 2; a < Axes(); ++a)
        for (CIndex* idx : {&m_idxRef, &m_idxMain}) {
            // The inner max keeps the upper bound from falling below the lower one when an axis
            // has size 0. For size 100 an index of 120 becomes 99 and -5 becomes 0.
            const int v = std::clamp((*idx)[a], 0, std::max(0, doc->m_aSize[a] - 1));
            if (v != (*idx)[a]) {
                (*idx)[a] = v;
                changed = true;
            }
        }
    if (changed)
        RedrawTracks();
    return changed ? TRUE : FALSE;
}

// Besides changing this cross hair, it stores the six values in the profile, from which Init fills
// the next one made.
void CCrossHair::SetLineStyles(COLORREF fg, int fgStyle, int fgWidth, COLORREF bg, int bgStyle, int bgWidth)
{
    m_crFg = fg;
    m_nFgStyle = fgStyle;
    m_nFgWidth = fgWidth;
    m_crBg = bg;
    m_nBgStyle = bgStyle;
    m_nBgWidth = bgWidth;
    WriteProfile("FgColor", int(fg));
    WriteProfile("BgColor", int(bg));
    WriteProfile("FgStyle", fgStyle);
    WriteProfile("BgStyle", bgStyle);
    WriteProfile("FgWidth", fgWidth);
    WriteProfile("BgWidth", bgWidth);
    RedrawTracks();
}

void CCrossHair::OnPosition(int axis, double value)
{
    CLumwiseDoc* doc = Document();
    if (!doc || axis < 2 || axis > 5 || axis >= Axes())
        return;
    // The value counts from 1, the index from 0. On an axis of size 64 a value of 70 is held at 64
    // and stored as index 63, and a fraction is cut off first, so 3.9 gives index 2.
    const int v = std::clamp(int(value), 1, std::max(1, doc->m_aSize[axis]));
    m_idxMain[axis] = v - 1;
    UpdatePositionOfViews(axis);
    // An uncovered axis takes no part in the distance, so the reference follows the main position
    // there.
    if (Option(fTwo) && !((m_nAxisMask >> axis) & 1))
        m_idxRef[axis] = m_idxMain[axis];
    ResultsChanged();
}

void CCrossHair::OnSwap(int axis)
{
    if (axis < 2 || axis > 5)
        return;
    std::swap(m_idxRef[axis], m_idxMain[axis]);
    UpdatePositionOfViews(-1);
    ResultsChanged();
}

void CCrossHair::OnAll()
{
    WriteProfile("All", Option(fAll));
    CLumwiseDoc* doc = Document();
    if (!doc)
        return;
    if (Option(fAll)) {
        // The views are gathered under the document's lock and the tracks added after it is
        // released, so AddTrack's own lock is not taken while the document's is held.
        std::vector<CLumwiseView*> views;
        {
            CSemLock lock(doc->m_lockViews, CSemLock::eLockShared);
            for (POSITION pos = doc->GetFirstViewPosition(); pos;)
                if (auto* v = dynamic_cast<CLumwiseView*>(doc->GetNextView(pos)))
                    views.push_back(v);
        }
        for (CLumwiseView* v : views)
            AddTrack(v);
        return;
    }
    if (m_aTracks.empty())
        return;
    auto* active = dynamic_cast<CLumwiseView*>(IdsDocGetActiveView());
    // When the option goes off one track stays: that of the active view if it has one here,
    // otherwise the first in the list.
    CLumwiseView* kept = active && FindTrack(active) >= 0 ? active : m_aTracks.front()->m_pView;
    for (;;) {
        CCrossHairTrack* going = nullptr;
        {
            CSemLock lock(m_lockTracks, CSemLock::eLockShared);
            if (m_aTracks.size() <= 1)
                break;
            // At least two tracks exist at this point, so index 1 is valid. The shared lock ends
            // with this block because RemoveTrack needs the exclusive one.
            going = m_aTracks[0]->m_pView == kept ? m_aTracks[1] : m_aTracks[0];
        }
        if (going->m_pView)
            going->m_pView->Invalidate(TRUE);
        RemoveTrack(going, TRUE, FALSE);
    }
}

// Changes one flag, stores it, runs the step that belongs to it and then refreshes the results for
// any flag. Setting the check box from code sends no click message, so this does not call itself
// again through OnCommand.
void CCrossHair::SetOption(int flag, bool on)
{
    m_nFlags = on ? (m_nFlags | flag) : (m_nFlags & ~flag);
    for (const OptionKey& o : kOptions)
        if (o.flag == flag) {
            WriteProfile(o.key, on ? 1 : 0);
            // A key or a script changed it: the page's box shows it at once.
            if (m_hWnd)
                CheckDlgButton(o.control, on ? BST_CHECKED : BST_UNCHECKED);
        }
    if (flag == fAll)
        OnAll();
    else if (flag == fSetCurrent)
        UpdatePositionOfViews(-1);
    else if (flag == fShowResults)
        OnShowResults();
    else if (flag == fUseUnits || flag == fTwo)
        OnLabelsChanged(&m_bufRef, Document()); // the edits' units; the results follow
    ResultsChanged();
}

void CCrossHair::OnShowResults()
{
    WriteProfile("ShowResults", Option(fShowResults));
    CWnd* main = AfxGetMainWnd();
    auto* frame = dynamic_cast<CFrameWnd*>(main);
    if (Option(fShowResults)) {
        // The bar is created the first time a cross hair shows its results and reused afterwards.
        // The main window is told once, on creation.
        if (!m_barResults.m_hWnd && m_barResults.Create("Distance", 0)) {
            int stops[10] = {16, 40};
            m_barResults.Edit().SendMessage(EM_SETTABSTOPS, 10, reinterpret_cast<LPARAM>(stops));
            main->SendMessage(lw::mainwnd::kResultsBarMade, reinterpret_cast<WPARAM>(&m_barResults),
                              reinterpret_cast<LPARAM>("Distance"));
        }
        if (m_barResults.m_hWnd && frame) {
            frame->ShowControlBar(&m_barResults, TRUE, TRUE);
            // A bar shown again never shows another tool's text.
            m_bResultsDirty = 1;
            CalcResults();
        }
    } else if (m_barResults.m_hWnd && frame) {
        frame->ShowControlBar(&m_barResults, FALSE, TRUE);
        main->SendMessage(lw::mainwnd::kResultsBarHidden, reinterpret_cast<WPARAM>(&m_barResults),
                          reinterpret_cast<LPARAM>("Distance"));
    }
    m_bResultsDirty = 1;
    RedrawTracks();
}

// Passes a double click at point (0, 0) to the first track, so nothing happens when the cross hair
// has no track.
void CCrossHair::OnColorsSetup()
{
    if (CCrossHairTrack* track = FirstTrack())
        track->OnViewLButtonDlbClk(0, POINT{0, 0});
}

BOOL CCrossHair::OnApply(CAnnProps* page)
{
    if (!page)
        return FALSE;
    SetLineStyles(page->m_crForeground, int(page->m_comboForeStyle.GetCurData()),
                  int(page->m_editForeSize.GetValue()), page->m_crBackground,
                  int(page->m_comboBackPattern.GetCurData()), int(page->m_editBackSize.GetValue()));
    return TRUE;
}

// --- Text line, moves, comparison ---

CString CCrossHair::GetInfo()
{
    CString line;
    line.Format("CrossHair %x %x %x %d %d %d %d %x", unsigned(m_nFlags), unsigned(m_crFg), unsigned(m_crBg),
                m_nFgStyle, m_nBgStyle, m_nFgWidth, m_nBgWidth, unsigned(m_nAxisMask));
    for (int a = 2; a <= 5; ++a) {
        CString pair;
        pair.Format(" %d %d", m_idxRef[a], m_idxMain[a]);
        line += pair;
    }
    line += " " + m_strAcqInfo;
    return line;
}

void CCrossHair::Move(CSize offset, bool)
{
    CLumwiseDoc* doc = Document();
    CLumwiseView* view = FirstLumwiseView(doc);
    if (!view || m_aTracks.empty())
        return;
    // The horizontal part of the offset goes to the axis the view lists at place 2 of its axis
    // order, and the vertical part to the others up to last. If that is axis 2, an offset of (5,
    // -3) in a 2D image view moves axis 2 by 5 and axis 3 by -3. Both crosses move by the same
    // amount.
    const int h = view->m_aAxisOrder[2];
    const int last = view->m_nPort == vpm2DImage ? 3 : 4;
    for (int a = 2; a <= last && a < Axes(); ++a) {
        const int d = a == h ? offset.cx : offset.cy;
        m_idxMain[a] += d;
        m_idxRef[a] += d;
    }
    if (!ClampPositions())
        RedrawTracks();
    m_bResultsDirty = 1;
}

// Compares both positions on the axes this document has. Colours, styles and options do not count,
// and without a document the type alone decides.
BOOL CCrossHair::AnnotationTypeAndPositionSameAs(CAnnotation* other)
{
    auto* o = dynamic_cast<CCrossHair*>(other);
    if (!o)
        return FALSE;
    for (int a = 2; a < Axes(); ++a)
        if (o->m_idxMain[a] != m_idxMain[a] || o->m_idxRef[a] != m_idxRef[a])
            return FALSE;
    return TRUE;
}

// --- Observer ---

UINT CCrossHair::OnMessage(void* item, UINT code, UINT_PTR wParam, LONG_PTR)
{
    if (item == &m_bufRef && code == brmViewInitialUpdate && Option(fAll))
        AddTrack(reinterpret_cast<CLumwiseView*>(wParam));
    return 1;
}

void CCrossHair::OnResizeBuf(void* item, CLumwiseDoc* doc)
{
    if (item != &m_bufRef || !doc)
        return;
    for (int a = 2; a < std::min(doc->m_nDims, 6); ++a)
        if (m_idxMain[a] >= doc->m_aSize[a])
            m_idxMain[a] = std::max(0, doc->m_aSize[a] - 1);
    OnLabelsChanged(item, doc);
}

// Refills the page from the document: labels, swap buttons, edit ranges and units. An axis the
// document lacks gets empty texts and disabled controls. Calls from inside this class pass
// &m_bufRef, since any other item is turned away at once.
void CCrossHair::OnLabelsChanged(void* item, CLumwiseDoc*)
{
    if (item != &m_bufRef)
        return;
    if (m_hWnd) {
        CLumwiseDoc* doc = Document();
        const int ids[4][2] = {{IDC_CROSS_AXIS_X, IDC_CROSS_SWAP_X},
                               {IDC_CROSS_AXIS_Y, IDC_CROSS_SWAP_Y},
                               {IDC_CROSS_AXIS_Z, IDC_CROSS_SWAP_Z},
                               {IDC_CROSS_AXIS_T, IDC_CROSS_SWAP_T}};
        for (int a = 2; a <= 5; ++a) {
            const bool present = doc && a < Axes();
            const CString label = present ? doc->m_strLabel[a] : CString();
            CString swap;
            if (present) {
                // The ampersand makes the next character the button's keyboard shortcut: the first
                // letter of the label, or for an unlabelled axis a number from 1, so axis 2 gets
                // "Swap &1".
                if (label.IsEmpty())
                    swap.Format("Swap &%d", a - 1);
                else
                    swap.Format("Swap &%c", label[0]);
            }
            SetDlgItemText(ids[a - 2][0], label);
            SetDlgItemText(ids[a - 2][1], swap);
            SetDlgItemText(kLabelIds[a - 2], label);
            CLogScrollEdit& edit = m_editPos[a - 2];
            if (edit.m_hWnd) {
                edit.SetRange(present ? 1 : 0, present ? std::max(1, doc->m_aSize[a]) : 0, 1, "", FALSE);
                if (present && Option(fUseUnits) && doc->m_dScale[a] != 0 && doc->m_aSize[a] > 0) {
                    // Physical values: the edit holds position + 1, so the offset takes one step
                    // off and the edit shows what the results show for the same position.
                    CString unit;
                    unit.Format(" %s", static_cast<const char*>(doc->m_strUnit[a]));
                    edit.SetUnit(unit);
                    edit.ModifyFlags(4, GetTimeFormatA(doc->m_strUnit[a]) != vkTimeNone ? 4 : 0);
                    // The scale is the length of the whole axis, so dividing by the size gives one
                    // step. With scale 100, size 50 and origin 10 the gain is 2 and the offset 8;
                    // the first position, held as 1, shows 1 * 2 + 8 = 10, the same as AxisValue
                    // for index 0.
                    const double gain = doc->m_dScale[a] / doc->m_aSize[a];
                    edit.SetConversion(gain, doc->m_dOrigin[a] - gain);
                } else {
                    edit.ModifyFlags(4, 0);
                    edit.SetConversion(1, 0);
                }
                if (present)
                    edit.SetValue(m_idxMain[a] + 1, TRUE);
                edit.EnableWindow(present);
            }
            if (present)
                UpdatePositionOfViews(a);
            for (int id : ids[a - 2])
                if (CWnd* w = GetDlgItem(id))
                    w->EnableWindow(present);
        }
    }
    ResultsChanged();
}

// Also reached from RemoveTrack when the last track goes and the caller asked for it. The tracks
// are deleted before the base class does its part.
void CCrossHair::OnDestroyBuf(void* item, CLumwiseDoc* doc)
{
    RemoveAllTracks(FALSE);
    CLwBufRefPropPage::OnDestroyBuf(item, doc);
}

// --- Page ---

void CCrossHair::DoDataExchange(CDataExchange* pDX)
{
    CLwBufRefPropPage::DoDataExchange(pDX);
    for (int i = 0; i < 4; ++i)
        DDX_LogScrollEdit(pDX, kPosIds[i], m_editPos[i]);
    // Options and the mask are stored as soon as they are clicked, so saving has nothing more to
    // do. When loading, the edits must be bound by the loop above before OnLabelsChanged sets
    // their ranges and values.
    if (pDX->m_bSaveAndValidate)
        return;
    for (const OptionKey& o : kOptions)
        CheckDlgButton(o.control, Option(o.flag) ? BST_CHECKED : BST_UNCHECKED);
    const int axes[4] = {IDC_CROSS_AXIS_X, IDC_CROSS_AXIS_Y, IDC_CROSS_AXIS_Z, IDC_CROSS_AXIS_T};
    for (int a = 2; a <= 5; ++a)
        CheckDlgButton(axes[a - 2], ((m_nAxisMask >> a) & 1) ? BST_CHECKED : BST_UNCHECKED);
    OnLabelsChanged(&m_bufRef, Document());
}

BOOL CCrossHair::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    for (int i = 0; i < 4; ++i)
        if (id == kPosIds[i] && HIWORD(wParam) == 0 && lParam) {
            // A position edit changed: the main cross follows it.
            try {
                OnPosition(i + 2, m_editPos[i].GetValue());
            }
            LUMDOC_CATCH_BOX("CCrossHair::OnPosition")
            return TRUE;
        }
    if (HIWORD(wParam) == BN_CLICKED) {
        try {
            for (const OptionKey& o : kOptions)
                if (o.control == id) {
                    SetOption(o.flag, IsDlgButtonChecked(id) == BST_CHECKED);
                    return TRUE;
                }
            if (id >= IDC_CROSS_AXIS_X && id <= IDC_CROSS_AXIS_T) {
                // The axis is computed from the control id, so the ids must stay consecutive with
                // the button of axis 2 at 1442. The swap buttons below need the same from 1446.
                const int bit = 1 << (id - 1440);
                m_nAxisMask =
                    IsDlgButtonChecked(id) == BST_CHECKED ? (m_nAxisMask | bit) : (m_nAxisMask & ~bit);
                WriteProfile("Axis", m_nAxisMask);
                ResultsChanged();
                return TRUE;
            }
            if (id >= IDC_CROSS_SWAP_X && id <= IDC_CROSS_SWAP_T) {
                OnSwap(id - 1444);
                return TRUE;
            }
            if (id == IDC_CROSS_NEW_REPORT) {
                OnNewReport();
                return TRUE;
            }
            if (id == IDC_CROSS_LAST_REPORT) {
                OnLastReport();
                return TRUE;
            }
            if (id == IDC_CROSS_COLORS) {
                OnColorsSetup();
                return TRUE;
            }
        }
        LUMDOC_CATCH_BOX("CCrossHair")
    }
    return CLwBufRefPropPage::OnCommand(wParam, lParam);
}

// --- Results ---

double CCrossHair::AxisValue(int a, int i) const
{
    CLumwiseDoc* doc = Document();
    if (!doc)
        return 0;
    if (doc->m_dScale[a] != 0 && doc->m_aSize[a] > 0)
        return i * doc->m_dScale[a] / doc->m_aSize[a] + doc->m_dOrigin[a];
    if (i >= 0 && i < doc->m_aPosition[a].GetSize())
        return doc->m_aPosition[a][i];
    return 0;
}

// Builds one line per result and clears the stale flag; while the flag is clear, further calls
// return at once. S sums the squares of the covered axes since the last distance line, and unit is
// that of the first of them.
void CCrossHair::CalcResults()
{
    if (!m_bResultsDirty)
        return;
    CLumwiseDoc* doc = Document();
    CString text;
    if (doc) {
        const int n = Axes();
        double S = 0;
        int count = 0;
        CString unit;
        bool unitSet = false;
        auto newLine = [&] {
            if (!text.IsEmpty())
                text += "\r\n";
        };
        auto covered = [&](int a) { return a < 6 && ((m_nAxisMask >> a) & 1); };
        CLumwiseView* bound = dynamic_cast<CLumwiseView*>(CLwBufRefPropPage::m_pView);
        if (!bound)
            bound = FirstLumwiseView(doc);
        for (int a = 2; a < n; ++a) {
            if (covered(a)) {
                if (!unitSet) {
                    unit = doc->m_strUnit[a];
                    unitSet = true;
                }
                double v = AxisValue(a, m_idxMain[a]);
                // With one cross the value stays the coordinate itself, so the result is its
                // distance from zero. The square root below drops the sign in either case.
                if (Option(fTwo))
                    v -= AxisValue(a, m_idxRef[a]);
                S += v * v;
                ++count;
            }
            const bool last = a + 1 == n;
            // A distance line ends the running sum. Without fDiagonal that happens at each covered
            // axis; with it, at the last axis or where the next covered axis has another unit.
            // Differences of 3 and 4 in the same unit give one line with 5, or separate lines with
            // 3 and 4 when fDiagonal is off.
            const bool distance = (covered(a) && !Option(fDiagonal)) || (count > 0 && last) ||
                                  (count > 0 && covered(a + 1) && doc->m_strUnit[a + 1] != unit);
            if (distance) {
                newLine();
                if (Option(fDiagonal)) {
                    text += "d:\t";
                } else {
                    if (Option(fTwo))
                        text += "d";
                    text += doc->m_strLabel[a] + ":\t";
                }
                const double value = S > 0 ? std::sqrt(S) : 0.0;
                text += CFSi(value, value, unit, '\t', 2);
                S = 0;
                count = 0;
                unitSet = false;
            } else if (!covered(a)) {
                newLine();
                // An uncovered axis is listed with the current position of the page's view, or of
                // the document's first view, rather than with a cross position.
                const int c = bound ? bound->m_current[a] : 0;
                if (doc->m_dScale[a] != 0 && doc->m_aSize[a] > 0) {
                    CString line;
                    line.Format("%s:\t%s", static_cast<const char*>(doc->m_strLabel[a]),
                                static_cast<const char*>(
                                    CFSi(c * doc->m_dScale[a] / doc->m_aSize[a] + doc->m_dOrigin[a],
                                         doc->m_dScale[a], doc->m_strUnit[a], '\t', 2)));
                    text += line;
                } else if (c >= 0 && c < doc->m_aPosition[a].GetSize()) {
                    CString line;
                    line.Format("%s:\t%g %s", static_cast<const char*>(doc->m_strLabel[a]),
                                double(doc->m_aPosition[a][c]), static_cast<const char*>(doc->m_strUnit[a]));
                    text += line;
                }
            }
        }
    }
    // A document being acquired says what its acquisition adds to the results.
    if (doc && doc->GetAcqCtrl()) {
        CString info;
        // The stored text is replaced only if the hook returns true, so what Init read from a text
        // line survives otherwise.
        if (auto f = lw::CheckedHook(g_acqInfo, "CrossHairAcqInfoHook"); f && f(doc, info))
            m_strAcqInfo = info;
    }
    m_strResults = text;
    m_bResultsDirty = 0;
    // The bar is shared, so it shows the text of whichever cross hair was computed last.
    m_barResults.SetText(m_strResults);
}

// Puts the document's name and the results on one line, with tabs and line breaks turned into
// spaces.
CString CCrossHair::ViewResultsLine()
{
    CalcResults();
    CString text = m_strResults;
    if (!m_strAcqInfo.IsEmpty())
        text += "\t" + m_strAcqInfo;
    for (char c : {'\t', '\r', '\n'})
        text.Replace(c, ' ');
    CLumwiseDoc* doc = Document();
    CString name = doc ? doc->GetLastPathName() : CString();
    if (name.IsEmpty() && doc)
        name = doc->GetPathName();
    return name + " " + text;
}

// Makes one tab-separated row: the file name without folder and extension, the results, and the
// acquisition text if there is one.
CString CCrossHair::ReportLine()
{
    CalcResults();
    CLumwiseDoc* doc = Document();
    CString name = doc ? doc->GetLastPathName() : CString();
    if (name.IsEmpty() && doc)
        name = doc->GetPathName();
    const CString base = std::filesystem::path(static_cast<const char*>(name)).stem().string().c_str();
    CString results = m_strResults;
    // Each line break of the results becomes a single tab, as the line feed is replaced and the
    // carriage return dropped. "X:\t1\r\nY:\t2" turns into four columns.
    results.Replace("\n", "\t");
    results.Replace("\r", "");
    CString line = base + "\t" + results;
    if (!m_strAcqInfo.IsEmpty())
        line += "\t" + m_strAcqInfo;
    return line + "\r\n";
}

namespace
{

// A report name that no unreadable file holds: "<name>.txt", else "<name> (2).txt" and so on.
CString ReadableReportName(const CString& txt)
{
    namespace fs = std::filesystem;
    const fs::path base(static_cast<const char*>(txt));
    for (int n = 1; n < 1000; ++n) {
        // Each try starts from the plain name, so the numbers do not pile up as "(2) (3)".
        fs::path candidate = base;
        if (n > 1)
            candidate.replace_filename(base.stem().string() + " (" + std::to_string(n) + ")" +
                                       base.extension().string());
        std::error_code ec;
        // A name that does not exist yet is free to use. The error code keeps a file system error
        // from throwing; such a name then counts as not existing.
        if (!fs::exists(candidate, ec))
            return candidate.string().c_str();
        std::ifstream in(candidate);
        if (in.good())
            return candidate.string().c_str();
    }
    return txt;
}

// Looks for the pointer among the open documents of all templates and compares addresses only. It
// can therefore be asked about a document that has been closed and deleted meanwhile.
bool IsOpenDocument(CDocument* doc)
{
    CWinApp* app = AfxGetApp();
    if (!app || !doc)
        return false;
    for (POSITION t = app->GetFirstDocTemplatePosition(); t;) {
        CDocTemplate* tmpl = app->GetNextDocTemplate(t);
        for (POSITION d = tmpl ? tmpl->GetFirstDocPosition() : nullptr; d;)
            if (tmpl->GetNextDoc(d) == doc)
                return true;
    }
    return false;
}

// Returns the first template whose file extension contains "txt", or null, in which case
// OnLastReport falls back to its own window.
CDocTemplate* TextTemplate()
{
    CWinApp* app = AfxGetApp();
    for (POSITION t = app ? app->GetFirstDocTemplatePosition() : nullptr; t;) {
        CDocTemplate* tmpl = app->GetNextDocTemplate(t);
        CString ext;
        if (tmpl && tmpl->GetDocString(ext, CDocTemplate::filterExt) && ext.Find("txt") >= 0)
            return tmpl;
    }
    return nullptr;
}

// The report's columns: ten tab stops 16, 32, ... 160 dialog units.
void SetReportTabStops(HWND edit)
{
    int stops[10];
    for (int i = 0; i < 10; ++i)
        stops[i] = 16 * (i + 1);
    ::SendMessageA(edit, EM_SETTABSTOPS, 10, reinterpret_cast<LPARAM>(stops));
}

// Appends text at the end of an edit window.
void AppendToEdit(HWND edit, const CString& text)
{
    // An empty selection at the end places the caret there, and replacing it inserts the text.
    // This works on a read-only edit too, since that style stops the user's typing but not the
    // message.
    const LRESULT length = ::SendMessageA(edit, WM_GETTEXTLENGTH, 0, 0);
    ::SendMessageA(edit, EM_SETSEL, WPARAM(length), LPARAM(length));
    ::SendMessageA(edit, EM_SCROLLCARET, 0, 0);
    ::SendMessageA(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(static_cast<const char*>(text)));
}

LRESULT CALLBACK ReportWndProc(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Keeps the edit as large as the window. The lookup also covers a size message that arrives
    // before the edit has been created.
    if (message == WM_SIZE)
        if (HWND edit = ::GetDlgItem(wnd, 1))
            ::MoveWindow(edit, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
    return ::DefWindowProcA(wnd, message, wParam, lParam);
}

// A top-level window titled with the report's name, holding a read-only edit (child 1).
HWND MakeReportWindow(const char* title)
{
    // A static local registers the window class once, on the first call. If that fails, creating
    // the window fails too and the function returns null.
    static const ATOM atom = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = &ReportWndProc;
        wc.lpszClassName = "QzCrossHairReport";
        return ::RegisterClassA(&wc);
    }();
    (void)atom;
    HWND frame = ::CreateWindowExA(0, "QzCrossHairReport", title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                   CW_USEDEFAULT, 600, 300, nullptr, nullptr, nullptr, nullptr);
    if (!frame)
        return nullptr;
    RECT r{};
    ::GetClientRect(frame, &r);
    ::CreateWindowExA(0, "Edit", "",
                      WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY |
                          ES_AUTOVSCROLL | ES_AUTOHSCROLL,
                      0, 0, r.right, r.bottom, frame, reinterpret_cast<HMENU>(1), nullptr, nullptr);
    return frame;
}

// OnLastReport sends edit messages straight to the view's window, so it first makes sure that the
// window class is exactly "Edit".
bool IsEditWindow(HWND wnd)
{
    char name[32] = "";
    return wnd && ::GetClassNameA(wnd, name, sizeof name) > 0 && std::string(name) == "Edit";
}

} // namespace

// Adds this cross hair's row to the current report. It goes to a text document if a template takes
// one, otherwise to the report window, and either is opened only when none is at hand.
void CCrossHair::OnLastReport()
{
    CLumwiseDoc* doc = Document();
    if (!doc)
        return;
    CString name = doc->GetLastPathName();
    if (name.IsEmpty())
        name = doc->GetPathName();
    // The report's name is taken from the image's path and its rows carry the image's name, so an
    // unsaved or changed image is saved first. Declining or a failed save ends the report, and the
    // path is read again afterwards because saving may have set it.
    if (name.IsEmpty() || doc->IsModified()) {
        CGetString prompt(AfxGetMainWnd());
        prompt.m_strPrompt = "Image was not saved !\nSave now ?";
        if (prompt.DoModal() != IDOK || !doc->DoFileSave())
            return;
        name = doc->GetLastPathName();
        if (name.IsEmpty())
            name = doc->GetPathName();
    }
    const CString txt =
        std::filesystem::path(static_cast<const char*>(name)).replace_extension(".txt").string().c_str();
    const CString line = ReportLine();
    // A text document of the program when one of its templates takes ".txt".
    if (!IsOpenDocument(m_pReportDoc))
        m_pReportDoc = nullptr;
    if (!m_pReportDoc) {
        if (CDocTemplate* tmpl = TextTemplate()) {
            const CString target = ReadableReportName(txt);
            std::error_code ec;
            const bool exists = std::filesystem::exists(static_cast<const char*>(target), ec);
            // A null name makes the template create a new, empty document. The call below then
            // gives it the target name, and FALSE keeps that name out of the recent file list.
            m_pReportDoc = tmpl->OpenDocumentFile(exists ? static_cast<const char*>(target) : nullptr, TRUE);
            if (!m_pReportDoc)
                return;
            m_pReportDoc->SetPathName(target, FALSE);
        }
    }
    if (m_pReportDoc) {
        POSITION pos = m_pReportDoc->GetFirstViewPosition();
        CView* view = pos ? m_pReportDoc->GetNextView(pos) : nullptr;
        if (!view || !IsEditWindow(view->m_hWnd))
            return;
        SetReportTabStops(view->m_hWnd);
        AppendToEdit(view->m_hWnd, line);
        // The text went in through the window, so the document is marked as changed here and asks
        // to be saved when closed.
        m_pReportDoc->SetModifiedFlag(TRUE);
        if (CFrameWnd* frame = view->GetParentFrame())
            frame->ActivateFrame(-1);
        return;
    }
    // Without text documents: a read-only text window of the report.
    if (!m_hReportWnd || !::IsWindow(m_hReportWnd) || m_strReportName != txt) {
        // The window of another image's report is closed before one for this name is made.
        if (m_hReportWnd && ::IsWindow(m_hReportWnd))
            ::DestroyWindow(m_hReportWnd);
        m_strReportName = txt;
        const CString title = ReadableReportName(txt);
        m_hReportWnd = MakeReportWindow(title);
        if (!m_hReportWnd)
            return;
        SetReportTabStops(::GetDlgItem(m_hReportWnd, 1));
        // The file's lines come first, when it can be read.
        std::ifstream in(static_cast<const char*>(title), std::ios::binary);
        if (in) {
            std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            AppendToEdit(::GetDlgItem(m_hReportWnd, 1), old.c_str());
        }
    }
    AppendToEdit(::GetDlgItem(m_hReportWnd, 1), line);
    ::ShowWindow(m_hReportWnd, SW_SHOW);
}

// Forgets the current report so that OnLastReport has to open one again. A report document stays
// open and is merely no longer remembered, while a report window is destroyed.
void CCrossHair::OnNewReport()
{
    m_pReportDoc = nullptr;
    if (m_hReportWnd && ::IsWindow(m_hReportWnd))
        ::DestroyWindow(m_hReportWnd);
    m_hReportWnd = nullptr;
    m_strReportName.Empty();
    OnLastReport();
}

// Returns the former hook, so a caller can put it back or call it from its own. A null hook turns
// the addition off.
CrossHairAcqInfoHook SetCrossHairAcqInfoHook(CrossHairAcqInfoHook hook)
{
    const CrossHairAcqInfoHook old = g_acqInfo;
    g_acqInfo = hook;
    return old;
}

void AddDistanceCrossHairs()
{
    auto* view = dynamic_cast<CLumwiseView*>(IdsDocGetActiveView());
    if (!view)
        return;
    // The constructor makes no use of the point; Init chooses the starting positions. No pointer
    // is kept here, and the tool is reached afterwards through its track.
    auto* tool = new CCrossHair(view, CPoint(-1, -1));
    if (CCrossHairTrack* track = tool->FirstTrack()) {
        view->TrackSetFocus(track, false);
        if (view->m_hWnd)
            view->SetFocus();
    }
}

namespace
{

// The constructor of the static object below registers the distance command while the module's
// globals are initialised, so no other code has to call it.
struct InstallDistanceHook {
    InstallDistanceHook()
    {
        lw::AddDataToolCommand(
            lw::cmd::kDistance, [](CCmdTarget*, UINT) { AddDistanceCrossHairs(); },
            "Lumcore/src/regions/CrossHair.cpp");
    }
} g_installDistanceHook;

} // namespace
