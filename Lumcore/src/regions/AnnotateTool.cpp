// The annotation tool bar's tools, enable rules and commands.

#include "AnnotateTool.h"

#include "../../res/resource.h"
#include "AnnEllipse.h"
#include "AnnPoint.h"
#include "AnnPolyLine.h"
#include "AnnPolygon.h"
#include "AnnRect.h"
#include "AnnotationKinds.h"
#include "AnnotationTools.h"
#include "DataSeriesLink.h"
#include "IdsDoc.h"
#include "LumwiseView.h"
#include "RoisFwd.h"
#include "ViewCommands.h"
#include "ViewPort.h"

#include "BString.h"
#include "BstrFormat.h"
#include "VkRecording.h"
#include "mfc/CCmdTarget.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CWinApp.h"
#include "win32/debug.h"
#include "win32/hookowners.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

// Holds the one current tool shared by all views, decides which tools a view permits, and carries
// out the bar's commands. Commands arrive at RunCommand, which either just stores a tool or acts
// on annotations; a stored tool takes effect when a view passes on a left click through its hooks.
// IsToolEnabled governs both the buttons' look and the click. A view's tracker list is read under
// its shared lock, which is released before a tracker is deleted. Annotations are also written to
// text lines and rebuilt from them here.
UINT CAnnotateTool::m_nCurrentTool = ID_ANN_SELECT;

BEGIN_MESSAGE_MAP(CAnnotateTool, CLwToolBar)
ON_UPDATE_COMMAND_UI_RANGE(0, 49152, &CAnnotateTool::OnUpdateToolUI)
END_MESSAGE_MAP()

namespace
{

// The view asks the bar through its hooks; the bar is part of the library, so it answers them
// from the start.
struct InstallViewHooks {
    InstallViewHooks()
    {
        // Starts from the hooks already installed and replaces just those ClaimHook grants, so the
        // final SetLumwiseViewHooks keeps entries set by others.
        LumwiseViewHooks hooks = GetLumwiseViewHooks();
        if (lw::ClaimHook("LumwiseViewHooks::currentTool", "Lumcore/src/regions/AnnotateTool.cpp"))
            hooks.currentTool = [] { return CAnnotateTool::m_nCurrentTool; };
        if (lw::ClaimHook("LumwiseViewHooks::setCurrentTool", "Lumcore/src/regions/AnnotateTool.cpp"))
            hooks.setCurrentTool = [](UINT id) { CAnnotateTool::SetCurrentTool(id); };
        if (lw::ClaimHook("LumwiseViewHooks::annotateLButtonDown", "Lumcore/src/regions/AnnotateTool.cpp"))
            hooks.annotateLButtonDown = [](CLumwiseView* view, UINT flags, POINT point) {
                CAnnotateTool::OnViewLButtonDown(view, flags, point);
            };
        if (lw::ClaimHook("LumwiseViewHooks::toolPlacesSpot", "Lumcore/src/regions/AnnotateTool.cpp"))
            hooks.toolPlacesSpot = &CAnnotateTool::PlacesSpot;
        if (lw::ClaimHook("LumwiseViewHooks::deleteSelectedAnnotations",
                          "Lumcore/src/regions/AnnotateTool.cpp"))
            hooks.deleteSelectedAnnotations = &CAnnotateTool::OnDeleteSelected;
        if (lw::ClaimHook("LumwiseViewHooks::getAnnotationsInfo", "Lumcore/src/regions/AnnotateTool.cpp"))
            hooks.getAnnotationsInfo = &CAnnotateTool::GetAnnotationsInfo;
        if (lw::ClaimHook("LumwiseViewHooks::setAnnotationsInfo", "Lumcore/src/regions/AnnotateTool.cpp"))
            hooks.setAnnotationsInfo = [](CLumwiseView* view, const char* prefix, const char* text) {
                CAnnotateTool::SetAnnotationsInfo(view, prefix, text);
            };
        // The view class's initialisation makes the bar.
        if (lw::ClaimHook("LumwiseViewHooks::createAnnotateBar", "Lumcore/src/regions/AnnotateTool.cpp"))
            hooks.createAnnotateBar = &CAnnotateTool::Init;
        SetLumwiseViewHooks(hooks);
        // The annotation commands on the active view; the Data menu's tool items show the bar's state.
        lw::AddViewCommand(
            ID_ANN_SELECT, ID_ANN_SPECTRA_IN_SPOTS,
            [](CCmdTarget*, UINT id) { CAnnotateTool::RunCommand(id); },
            [](CCmdTarget*, CCmdUI* ui) {
                // Items up to the free region take their enabled and checked state from the tool
                // rules; the later ones in this range stay enabled, and their handlers cope with
                // having nothing to act on.
                if (ui->m_nID <= ID_ANN_FREE_REGION)
                    CAnnotateTool::OnUpdateTool(ui);
                else
                    ui->Enable(TRUE);
            },
            "Lumcore/src/regions/AnnotateTool.cpp");
    }
} g_installViewHooks;

// These commands merely choose what the next click does. ID_ANN_EVENT is tested by itself because
// the range check is not relied on to include it.
bool IsToolCommand(UINT id)
{
    return (id >= ID_ANN_SELECT && id <= ID_ANN_FREE_REGION) || id == ID_ANN_EVENT;
}

} // namespace

CAnnotateTool::CAnnotateTool() = default;
CAnnotateTool::~CAnnotateTool() = default;

// The bar is built on the first call, so code that runs during static initialisation does not
// depend on the order in which globals are constructed.
CAnnotateTool& CAnnotateTool::Bar()
{
    static CAnnotateTool bar;
    return bar;
}

// Can be called again: an existing window is kept and reported as success. The resource handle in
// force before Create is put back whether or not creation worked.
BOOL CAnnotateTool::Init()
{
    CAnnotateTool& bar = Bar();
    if (bar.m_hWnd && ::IsWindow(bar.m_hWnd))
        return TRUE;
    const HINSTANCE old = AfxGetResourceHandle();
    const BOOL made = bar.Create("Annotate Bar", lw::LumcoreModule(), IDR_ANNOTATE_BAR,
                                 WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY);
    AfxSetResourceHandle(old);
    // With the bar as its own owner, its button commands come to OnCommand here instead of to the
    // frame.
    if (made)
        bar.SetOwner(&bar);
    return made;
}

BOOL CAnnotateTool::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (RunCommand(LOWORD(wParam)))
        return TRUE;
    return CLwToolBar::OnCommand(wParam, lParam);
}

void CAnnotateTool::OnUpdateToolUI(CCmdUI* cmdUI)
{
    OnUpdateTool(cmdUI);
}

// One function serves two calls: with a CCmdUI it updates the menu item, without one it runs the
// command. The item's id is overwritten first, because OnUpdateTool picks its rule by that id and
// the menu may have assigned another.
void LwRilletMenuFunc(UINT, CCmdUI* cmdUI)
{
    if (cmdUI) {
        cmdUI->m_nID = ID_ANN_SPECTRA_IN_SPOTS;
        CAnnotateTool::OnUpdateTool(cmdUI);
        return;
    }
    CAnnotateTool::RunCommand(ID_ANN_SPECTRA_IN_SPOTS);
}

// Goes from the main window to its active frame and then to that frame's view; a missing step, or
// a view of another class, gives null, which disables the tools.
CLumwiseView* ActiveViewIsLumwiseView()
{
    CWinApp* app = AfxGetApp();
    auto* main = app ? dynamic_cast<CFrameWnd*>(app->m_pMainWnd) : nullptr;
    if (!main || !main->m_hWnd)
        return nullptr;
    CFrameWnd* frame = main->GetActiveFrame();
    if (!frame)
        return nullptr;
    return dynamic_cast<CLumwiseView*>(frame->GetActiveView());
}

bool CAnnotateTool::HasTimeAxis(CLumwiseDoc* doc)
{
    return doc && FindAxisByLabel(doc, "t", 0) >= 0;
}

// Checks whether the view's port mode, document and trackers suit the command. Without a view
// nothing is allowed; an id that has no rule is allowed, so IsToolEnabled narrows the result
// further.
BOOL CAnnotateTool::IsToolAllowed(CLumwiseView* view, UINT id)
{
    if (!view)
        return FALSE;
    const ViewPortMode mode = view->m_nPort;
    switch (id) {
    case ID_ANN_LASSO:
        return mode == vpm2DImage;
    case ID_ANN_RULER:
    case ID_ANN_CROSS_HAIR:
        return mode == vpm1DGraph || mode == vpm2DImage || mode == vpm3DOrthogonal || mode == vpmMultiLines;
    case ID_ANN_COLOR_LEGEND:
        return mode != vpm1DGraph && mode != vpmMultiLines;
    case ID_ANN_POINT_SPOT:
    case ID_ANN_RECT_SPOT:
    case ID_ANN_ELLIPSE_SPOT:
    case ID_ANN_POLYGON_SPOT:
    case ID_ANN_POLYLINE_SPOT:
    case ID_ANN_MAGIC_REGION:
    case ID_ANN_FREE_REGION:
        return CAnnRoi::CheckViewConfig(view);
    case ID_ANN_DELETE_SELECTED:
    case ID_ANN_COPY:
        return view->m_bTrackersPresent != 0;
    case ID_ANN_DELETE_ALL: {
        // The list may be read only under this lock; the shared mode lets other readers continue.
        CSemLock lock(view->m_lockTrackers, CSemLock::eLockShared);
        return !view->m_trackers.IsEmpty();
    }
    case ID_ANN_PASTE:
    case ID_ANN_DUPLICATE:
        return CheckSpotCountLimit(view, false);
    case ID_ANN_EVENT:
        return HasTimeAxis(view->GetDocument());
    case ID_ANN_SPECTRA_IN_SPOTS: {
        // Only with the outside data-series module.
        CLumwiseDoc* doc = view->GetDocument();
        // The dimension count is tested before m_strUnit[1], so the second axis's unit counts only
        // when that axis exists. A two-dimensional document in nm qualifies through its unit; a
        // one-dimensional one needs a component wavelength.
        return lw::FindRillet() && mode != vpmMultiLines && doc &&
               ((doc->m_nDims > 1 && (doc->m_strUnit[1] == "nm" || doc->m_strUnit[1] == "ns")) ||
                lw::HasComponentWavelength(doc));
    }
    default:
        return TRUE;
    }
}

// Adds to IsToolAllowed the question of whether something here implements the command. Ids outside
// the annotation range pass; inside it, an id must be listed below or be known to the annotation
// tools.
BOOL CAnnotateTool::IsToolEnabled(CLumwiseView* view, UINT id)
{
    if (!IsToolAllowed(view, id))
        return FALSE;
    if (id < ID_ANN_SELECT || id > ID_ANN_SPECTRA_IN_SPOTS)
        return TRUE;
    switch (id) {
    case ID_ANN_SELECT:
    case ID_ANN_LASSO:
    case ID_ANN_RECT_SPOT:
    case ID_ANN_POINT_SPOT:
    case ID_ANN_ELLIPSE_SPOT:
    case ID_ANN_POLYGON_SPOT:
    case ID_ANN_POLYLINE_SPOT:
    case ID_ANN_DELETE_SELECTED:
    case ID_ANN_DELETE_ALL:
    case ID_ANN_COPY:
    case ID_ANN_PASTE:
    case ID_ANN_DUPLICATE:
    case ID_ANN_SPECTRA_IN_SPOTS:
        return TRUE;
    default:
        return lw::annotations::IsAnnotationTool(id) ? TRUE : FALSE;
    }
}

// Besides painting the state, this drops a tool that no longer fits the active view. With the
// lasso current and a 1D graph activated, the lasso's update finds it checked but disabled and
// returns to Select.
void CAnnotateTool::OnUpdateTool(CCmdUI* cmdUI)
{
    if (!cmdUI)
        return;
    const UINT id = cmdUI->m_nID;
    const BOOL enabled = IsToolEnabled(ActiveViewIsLumwiseView(), id);
    cmdUI->Enable(enabled);
    const bool checked = id == m_nCurrentTool;
    cmdUI->SetCheck(checked ? 1 : 0);
    // Select itself is disabled when there is no view; without the last test, its update would
    // then set it again and repaint the bar each time.
    if (checked && !enabled && m_nCurrentTool != ID_ANN_SELECT)
        SetCurrentTool(ID_ANN_SELECT);
}

void CAnnotateTool::SetCurrentTool(UINT id)
{
    m_nCurrentTool = id;
    CAnnotateTool& bar = Bar();
    if (bar.m_hWnd && ::IsWindow(bar.m_hWnd))
        bar.Invalidate(TRUE);
}

// Returns TRUE when the id was handled here, even if there was nothing to act on; FALSE lets
// OnCommand pass it to the base tool bar.
BOOL CAnnotateTool::RunCommand(UINT id)
{
    if (IsToolCommand(id)) {
        m_nCurrentTool = id;
        return TRUE;
    }
    switch (id) {
    case ID_ANN_DELETE_SELECTED:
        OnDeleteSelected();
        return TRUE;
    case ID_ANN_DELETE_ALL:
        OnDeleteAll();
        return TRUE;
    case ID_ANN_COPY:
        OnCopySelected();
        return TRUE;
    case ID_ANN_PASTE:
        OnPasteClipboard();
        return TRUE;
    case ID_ANN_DUPLICATE:
        OnDuplicateSelected();
        return TRUE;
    default:
        break;
    }
    if (id == ID_ANN_SPECTRA_IN_SPOTS) {
        lw::ShowSpectraInSpots();
        return TRUE;
    }
    return FALSE;
}

namespace
{

bool IsSpotTool(UINT tool)
{
    return tool == ID_ANN_RECT_SPOT || tool == ID_ANN_POINT_SPOT || tool == ID_ANN_ELLIPSE_SPOT ||
           tool == ID_ANN_POLYGON_SPOT || tool == ID_ANN_POLYLINE_SPOT;
}

} // namespace

BOOL CAnnotateTool::PlacesSpot(CLumwiseView* view)
{
    return view && IsSpotTool(m_nCurrentTool) && IsToolEnabled(view, m_nCurrentTool);
}

// Makes what the current tool stands for at the clicked point. Annotation tools are handed over
// whole; a spot is created, dragged by the user, added to the list and finally focused. Select and
// other tools that place nothing end early.
void CAnnotateTool::OnViewLButtonDown(CLumwiseView* view, UINT flags, CPoint point)
{
    if (!view || !IsToolEnabled(view, m_nCurrentTool))
        return;
    try {
        const UINT tool = m_nCurrentTool;
        if (lw::annotations::IsAnnotationTool(tool)) {
            lw::annotations::RunAnnotationTool(view, tool, flags, point);
            return;
        }
        if (!IsSpotTool(tool))
            return;
        // Asked before a spot is constructed, so a refusal leaves nothing to clean up.
        if (!CheckSpotCountLimit(view, true))
            return;
        constexpr UINT style = LwTracker::solidLine | LwTracker::resizeInside;
        auto pointTo = [view, point](CPoint at) { lw::annotations::PointerToDragStart(view, point, at); };
        CAnnRoi* spot = nullptr;
        switch (tool) {
        case ID_ANN_RECT_SPOT: {
            auto* rect = new CAnnRect(view, point, style);
            spot = rect;
            CLumwiseView::RecordSpot();
            // The drag begins at the corner opposite the click, offset by the new rectangle's
            // size, so that the movement sizes the spot.
            const CPoint corner = point + rect->m_rect.Size();
            pointTo(corner);
            rect->OnTrack(view, corner, FALSE, nullptr);
            break;
        }
        case ID_ANN_POINT_SPOT:
            spot = new CAnnPoint(view, point, style);
            CLumwiseView::RecordSpot();
            spot->OnTrack(view, point, FALSE, nullptr);
            break;
        case ID_ANN_ELLIPSE_SPOT: {
            auto* ellipse = new CAnnEllipse(view, point, style);
            spot = ellipse;
            CLumwiseView::RecordSpot();
            // The drag starts on the end of the first axis, wherever the zoom put it.
            CPoint start = point + CSize(10, 10);
            if (view->m_pPort) {
                POINT end{};
                view->m_pPort->IndexToPoint(end, ellipse->m_aPosition[1], 0.5);
                start = end;
            }
            pointTo(start);
            spot->OnTrack(view, start, FALSE, nullptr);
            break;
        }
        // IsSpotTool has already filtered the ids, so just polygon and polyline can get here. Both
        // are placed corner by corner through TrackNew.
        default: {
            lw::CCornerSpot* corners = nullptr;
            if (tool == ID_ANN_POLYGON_SPOT) {
                corners = new CAnnPolygon(view, point.x, point.y, style);
            } else {
                corners = new CAnnPolyLine(view, point.x, point.y, style);
                corners->m_nBorderWidth = CAnnPolyLine::g_nPolyLineWidth;
            }
            CLumwiseView::RecordSpot();
            // The spot joins the list only after this switch, so at this point the pointer is
            // still ours to delete.
            if (!corners->TrackNew(0, view, point.x, point.y, nullptr)) {
                // A cancelled placement leaves no spot.
                delete corners;
                if (view->m_hWnd)
                    view->SetFocus();
                return;
            }
            spot = corners;
            break;
        }
        }
        {
            // The hold spans just the insertion into the list and has ended by the time the focus
            // moves to the spot.
            CRoisChangeHold hold(view->GetDocument());
            spot->AddToList(-1);
        }
        view->TrackSetFocus(spot, false);
        if (view->m_hWnd)
            view->SetFocus();
    }
    LUMDOC_CATCH_BOX("CAnnotateTool::OnViewLButtonDown")
}

// The first selected tracker decides what happens: if it is a spot, the selected spots go
// together; otherwise that one annotation is deleted and the rest of the selection stays.
void CAnnotateTool::OnDeleteSelected()
{
    auto* view = dynamic_cast<CLumwiseView*>(IdsDocGetActiveView());
    if (!view)
        return;
    // Pointers are collected under the lock and used after it is released, because deletion
    // changes the very list being walked.
    std::vector<LwTracker*> selected;
    {
        CSemLock lock(view->m_lockTrackers, CSemLock::eLockShared);
        for (POSITION pos = view->m_trackers.GetHeadPosition(); pos;) {
            LwTracker* t = view->m_trackers.GetNext(pos);
            if (t->m_bSelected)
                selected.push_back(t);
        }
    }
    if (selected.empty())
        return;
    try {
        if (dynamic_cast<CAnnRoi*>(selected.front())) {
            // One statement for the whole selection: one per spot would replay as deletes of
            // whichever spot is active by then.
            CRoisChangeHold hold(view->GetDocument());
            view->m_multiSelect.DeleteSelectedSpots(lw::IsRecording());
            return;
        }
        LwTracker* first = selected.front();
        // The tracker answers 45 when the caller is to delete it. After another answer it stays
        // alive and no statement is recorded.
        if (first->OnViewKeyDown(VK_DELETE, 0, 0) == 45) {
            delete first;
            lw::RecordStatement(
                BstrFormatW(u"\tDataDocuments.ActiveView.Annotations.ActiveAnnotation.Delete\r"));
        }
    }
    LUMDOC_CATCH_BOX("CAnnotateTool::OnDeleteSelected")
}

namespace
{

// The selection work on the active view; then, when asked, the focus to the view's frame.
template <class Work> void OnActiveSelection(const char* source, bool focusFrame, Work work)
{
    auto* view = dynamic_cast<CLumwiseView*>(IdsDocGetActiveView());
    if (!view)
        return;
    try {
        work(view->m_multiSelect, lw::IsRecording());
        if (focusFrame && view->m_hWnd)
            if (CWnd* frame = view->GetParentFrame())
                frame->SetFocus();
    }
    LUMDOC_CATCH_BOX(source)
}

} // namespace

void CAnnotateTool::OnDeleteAll()
{
    OnActiveSelection("CAnnotateTool::OnDeleteAll", false,
                      [](CMultipleSelect& select, bool record) { select.DeleteAllAnnotations(record); });
}

void CAnnotateTool::OnCopySelected()
{
    OnActiveSelection("CAnnotateTool::OnCopySelected", true,
                      [](CMultipleSelect& select, bool record) { select.CopySelectedAnnotations(record); });
}

void CAnnotateTool::OnPasteClipboard()
{
    OnActiveSelection("CAnnotateTool::OnPasteClipboard", true, [](CMultipleSelect& select, bool record) {
        select.PasteSelectedAnnotations(record, true);
    });
}

void CAnnotateTool::OnDuplicateSelected()
{
    OnActiveSelection("CAnnotateTool::OnDuplicateSelected", true, [](CMultipleSelect& select, bool record) {
        select.CloneSelectedAnnotations(record, true);
    });
}

// Sends the delete key to the view's spots and leaves other annotations alone. With spot, ruler,
// spot in the list, indexes 2 and 0 get the key while 1 is skipped by the cast.
void CAnnotateTool::DeleteAllSpotsInView(CLumwiseView* view)
{
    if (!view)
        return;
    lw::RecordStatement(BstrFormatW(u"\tDataDocuments.ActiveView.DeleteAllSpots\r"));
    CRoisChangeHold hold(view->GetDocument());
    INT_PTR count = 0;
    {
        CSemLock lock(view->m_lockTrackers, CSemLock::eLockShared);
        count = view->m_trackers.GetCount();
    }
    // Counting down keeps the lower indexes valid when an entry disappears.
    for (INT_PTR i = count - 1; i >= 0; --i) {
        LwTracker* t = nullptr;
        {
            CSemLock lock(view->m_lockTrackers, CSemLock::eLockShared);
            // The lock is dropped between rounds and a deletion may remove more than one entry, so
            // the index is checked again; if it is past the end, the loop steps down until it
            // fits.
            if (i >= view->m_trackers.GetCount())
                continue;
            t = view->m_trackers.GetAt(view->m_trackers.FindIndex(i));
        }
        if (dynamic_cast<CAnnRoi*>(t))
            t->OnViewKeyDown(VK_DELETE, 0, 0);
    }
}

// Writes one line per tracker that has something to report, the prefix leading each line. With
// prefix # a text gives #Annotation, Text, 12, 30, "Hi", separated by tabs. Flag 0x8 leaves out
// lines beginning with Event.
CString CAnnotateTool::GetAnnotationsInfo(CLumwiseView* view, const char* prefix, int flags)
{
    CString out;
    if (!view)
        return out;
    CSemLock lock(view->m_lockTrackers, CSemLock::eLockShared);
    for (POSITION pos = view->m_trackers.GetHeadPosition(); pos;) {
        const CString text = view->m_trackers.GetNext(pos)->GetInfo();
        if (text.IsEmpty() || ((flags & 0x8) && text.Left(5) == "Event"))
            continue;
        out += prefix ? prefix : "";
        out += "Annotation\t";
        out += text;
        out += "\n";
    }
    return out;
}

// Rebuilds annotations from such lines and returns the last one made, or null if there was none.
// The search looks for the key itself, so whatever prefix precedes it does not matter.
LwTracker* CAnnotateTool::SetAnnotationsInfo(CLumwiseView* view, const char* /*prefix*/, const char* text)
{
    if (!view || !text)
        return nullptr;
    static constexpr std::string_view kKey = "Annotation\t";
    const std::string_view all(text);
    LwTracker* last = nullptr;
    CRoisChangeHold hold(view->GetDocument());
    for (size_t at = all.find(kKey); at != std::string_view::npos; at = all.find(kKey, at)) {
        at += kKey.size();
        // A last line without a line feed makes find return npos, which min turns into the end of
        // the text.
        const size_t feed = std::min(all.find('\n', at), all.size());
        const std::string_view line = all.substr(at, feed - at);
        // For a line of Text, 12, 30, "Hi" the type ends at 4, so the fields handed on start at
        // index 5 with 12.
        const size_t typeEnd = std::min(line.find_first_of(" \t\r\n\v\f"), line.size());
        const std::string_view type = line.substr(0, typeEnd);
        at += typeEnd;
        const AnnotationKind* kind = FindAnnotationKind(type);
        if (!kind) {
            const std::string message =
                "Annotation line of unknown type \"" + std::string(type) + "\" skipped\n";
            ::OutputDebugStringA(message.c_str());
            // The position already lies past the type word, so continuing moves on to the next key
            // instead of finding this one again.
            continue;
        }
        // A header cannot make more spots than a user may draw.
        if (kind->spot && !CheckSpotCountLimit(view, false)) {
            ::OutputDebugStringA("Annotation line skipped: the maximum number of spots is reached\n");
            continue;
        }
        // The copy gives make a null-terminated string, which a view into the larger text is not;
        // a line with nothing after its type yields empty fields.
        const std::string fields(typeEnd < line.size() ? line.substr(typeEnd + 1) : std::string_view());
        LwTracker* made = kind->make(view, fields.c_str());
        if (!made)
            continue;
        if (kind->spot)
            if (auto* spot = dynamic_cast<CAnnRoi*>(made)) {
                // Names come from the lines: numbering in the list leaves an empty one empty.
                const CString name = spot->m_strName;
                spot->AddToList(-1);
                spot->m_strName = name;
            }
        last = made;
    }
    if (last)
        view->TrackSetFocus(last, false);
    return last;
}
