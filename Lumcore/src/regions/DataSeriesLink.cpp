// The data-series module's document of the spots' spectra.

#include "DataSeriesLink.h"

#include "AnnRect.h"
#include "IdsDoc.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "Rois.h"
#include "ViewPort.h"

#include "BString.h"
#include "MetaData.h"
#include "VkRecording.h"

#include "mfc/CDocTemplate.h"
#include "mfc/CDocument.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CWinApp.h"

#include <cstring>

namespace lw
{

namespace
{

// Opens, brings forward and closes the data-series document that follows a spots manager's source.
// FindRillet caches its result in the two variables here, so a null g_rillet means "no module"
// only while g_searched is true. OnShowRilletDoc and ShowRilletDocForView ask IsRilletDocOpen
// first, then activate the open document or have OpenFor create one, store it in m_pRilletDoc,
// send it the source and place its frame. ShowSpectraInSpots picks between those two by the
// metadata and may add a spot first. m_pRilletDoc is a raw pointer, so it is looked up in the
// template's list before it is used.
bool g_searched = false;
CDocTemplate* g_rillet = nullptr;

// The class name may come with or without the "class " prefix, so both forms are compared in full;
// a null name matches nothing.
bool IsRilletClass(const char* name)
{
    return name && (std::strcmp(name, "CRillet") == 0 || std::strcmp(name, "class CRillet") == 0);
}

// Compares addresses without touching doc, so it can be asked about a document that has already
// been closed. A null template or document skips the loop and gives false.
bool IsDocumentOf(CDocTemplate* tmpl, CDocument* doc)
{
    for (POSITION pos = tmpl && doc ? tmpl->GetFirstDocPosition() : nullptr; pos;)
        if (tmpl->GetNextDoc(pos) == doc)
            return true;
    return false;
}

// Restored reference frame beside which the new one goes, in the client's coordinates.
void PlaceBeside(CLumwiseView* reference, CDocument* doc)
{
    POSITION pos = doc->GetFirstViewPosition();
    CView* view = pos ? doc->GetNextView(pos) : nullptr;
    CFrameWnd* frame = view ? view->GetParentFrame() : nullptr;
    CFrameWnd* refFrame = reference ? reference->GetParentFrame() : nullptr;
    CWnd* client = refFrame ? refFrame->GetParent() : nullptr;
    // If one of these windows is missing, the function leaves before it moves, shows or
    // initialises the new frame.
    if (!frame || !refFrame || !client || !client->m_hWnd)
        return;
    // Restoring has to come before GetWindowRect, because a maximised or minimised frame has no
    // edge to put a neighbour against.
    if (refFrame->IsZoomed() || refFrame->IsIconic())
        refFrame->ShowWindow(SW_RESTORE);
    CRect ref, area;
    refFrame->GetWindowRect(&ref);
    // GetWindowRect answers in screen coordinates, but a child frame is placed in its parent's
    // client coordinates, so ref is converted before it is compared with area.
    client->ScreenToClient(&ref);
    client->GetClientRect(&area);
    const CPoint at = DataSeriesFramePosition(ref, area);
    frame->SetWindowPos(nullptr, at.x, at.y, 520, 300, SWP_NOZORDER);
    frame->ShowWindow(SW_SHOW);
    if (CDocTemplate* tmpl = FindRillet())
        tmpl->InitialUpdateFrame(frame, doc, TRUE);
}

// A new data-series document for the source, told which document to follow.
CDocument* OpenFor(CRois* rois, CLumwiseDoc* source, CLumwiseView* reference, LPARAM from)
{
    CDocTemplate* tmpl = FindRillet();
    if (!tmpl || !source)
        return nullptr;
    CDocument* doc = tmpl->OpenDocumentFile(nullptr, TRUE);
    if (!doc)
        return nullptr;
    // Stored before the view is looked up, so IsRilletDocOpen can find the document even when the
    // function returns early below.
    rois->m_pRilletDoc = doc;
    doc->SetTitle(DataSeriesTitle(source->GetTitle()));
    POSITION pos = doc->GetFirstViewPosition();
    CView* view = pos ? doc->GetNextView(pos) : nullptr;
    if (!view)
        return doc;
    // SendMessage returns after the view has handled the source, so this happens before the frame
    // is shown. The last argument is 0 from the manager's switch and 1 from ShowRilletDocForView.
    if (view->m_hWnd)
        view->SendMessage(WM_APP, reinterpret_cast<WPARAM>(source), from);
    PlaceBeside(reference, doc);
    return doc;
}

} // namespace

CDocTemplate* FindRillet()
{
    // A search that found nothing is cached too; ForgetRilletSearch must run before a template
    // added later can be found.
    if (g_searched)
        return g_rillet;
    g_searched = true;
    CWinApp* app = AfxGetApp();
    for (POSITION pos = app ? app->GetFirstDocTemplatePosition() : nullptr; pos;) {
        CDocTemplate* tmpl = app->GetNextDocTemplate(pos);
        CRuntimeClass* cls = tmpl ? tmpl->GetRuntimeClass() : nullptr;
        if (cls && IsRilletClass(cls->m_lpszClassName)) {
            g_rillet = tmpl;
            break;
        }
    }
    return g_rillet;
}

void ForgetRilletSearch()
{
    g_searched = false;
    g_rillet = nullptr;
}

CString DataSeriesTitle(const CString& title)
{
    // Only the extension goes: the last dot after the last folder separator, no blank after it.
    CString base = title;
    const int dot = base.ReverseFind('.');
    const int slash = std::max(base.ReverseFind('/'), base.ReverseFind('\\'));
    // "cells.dat" becomes "cells spectra". "a.b/run" keeps its dot because the separator comes
    // later, "run 1.5 min" because a blank follows the dot, and ".dat" because its dot is at
    // position 0.
    if (dot > 0 && dot > slash && base.Mid(dot).Find(' ') < 0)
        base = base.Left(dot);
    return base + " spectra";
}

CPoint DataSeriesFramePosition(const CRect& ref, const CRect& client)
{
    // In a 1000 by 800 client area, a reference ending at x 700 puts the frame to its right, since
    // 700 < 950. If it ends at x 960 and y 400, the frame goes below, since 400 < 750. Otherwise
    // the frame overlaps the reference, shifted by 20 both ways.
    if (ref.right < client.right - 50)
        return CPoint(ref.right, ref.top);
    if (ref.bottom < client.bottom - 50)
        return CPoint(ref.left, ref.bottom);
    return CPoint(ref.left + 20, ref.top + 20);
}

bool IsRilletDocOpen(CRois* rois)
{
    if (!rois || !rois->m_pRilletDoc)
        return false;
    if (IsDocumentOf(FindRillet(), rois->m_pRilletDoc))
        return true;
    // The stored document is no longer in the template's list, so the pointer is dropped and the
    // next request opens a new one.
    rois->m_pRilletDoc = nullptr;
    return false;
}

void ActivateRilletDoc(CDocument* doc)
{
    if (!doc)
        return;
    if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd)
        main->SetActiveWindow();
    for (POSITION pos = doc->GetFirstViewPosition(); pos;)
        if (CView* view = doc->GetNextView(pos))
            if (CFrameWnd* frame = view->GetParentFrame())
                frame->ActivateFrame(-1);
}

void OnShowRilletDoc(CRois* rois, bool on)
{
    if (!rois)
        return;
    CLwButton& box = rois->m_btnShowRilletDoc;
    if (!on) {
        // The close is asked for only after the pointer has been confirmed; a stale one is just
        // cleared.
        if (IsRilletDocOpen(rois))
            rois->m_pRilletDoc->OnCloseDocument();
        rois->m_pRilletDoc = nullptr;
        box.SetCheck(0);
        return;
    }
    if (!FindRillet()) {
        box.SetCheck(0);
        return;
    }
    if (IsRilletDocOpen(rois)) {
        ActivateRilletDoc(rois->m_pRilletDoc);
        return;
    }
    CLumwiseDoc* source = rois->GetSourceDoc();
    if (!source) {
        box.SetCheck(0);
        return;
    }
    // The spectra come from the averages.
    if (!rois->m_btnEnableAverage.GetCheck()) {
        // The exclusive hold covers just the two changes that turn averaging on and ends before
        // the document is opened.
        CRoisStopDuringChange lock(rois, CSemLock::eLockExclusive);
        rois->m_bManualAverage = TRUE;
        rois->m_btnEnableAverage.SetCheck(1);
    }
    // The active view serves as neighbour only if it shows this source; otherwise the source's
    // first view does. If neither is a CLumwiseView, reference is null and PlaceBeside leaves
    // early.
    auto* active = dynamic_cast<CLumwiseView*>(IdsDocGetActiveView());
    CLumwiseView* reference = active && active->GetDocument() == source
                                  ? active
                                  : dynamic_cast<CLumwiseView*>(source->GetFirstView());
    // Checked while a view of the document follows the source.
    CDocument* doc = OpenFor(rois, source, reference, 0);
    box.SetCheck(doc && doc->GetFirstViewPosition() ? 1 : 0);
}

void ShowRilletDocForView(CLumwiseView* view)
{
    CRois* rois = view ? FindRois(view->GetDocument()) : nullptr;
    if (!FindRillet() || !rois)
        return;
    if (IsRilletDocOpen(rois)) {
        ActivateRilletDoc(rois->m_pRilletDoc);
        return;
    }
    OpenFor(rois, view->GetDocument(), view, 1);
}

bool HasComponentWavelength(CLumwiseDoc* doc)
{
    // Metadata names have one identifier in the whole process.
    static LONG id = 0;
    IMetaData* md = doc ? doc->m_pMetaData : nullptr;
    if (!md)
        return false;
    // Only an identifier of 1 or more is kept, so a failed lookup is tried again on the next call.
    if (id < 1) {
        LONG found = 0;
        if (FAILED(md->FindIDFromName(CBString("history.component_wavelength"), &found)) || found < 1)
            return false;
        id = found;
    }
    VARIANT value;
    ::VariantInit(&value);
    const bool has = SUCCEEDED(md->get_ValueByID(id, -1, -1, &value)) && value.vt != VT_EMPTY;
    ::VariantClear(&value);
    return has;
}

void ShowSpectraInSpots()
{
    // Recorded before any check, so the statement is written even when no document is opened
    // afterwards.
    RecordStatement(
        CBString("\tDataSeriesDocuments.New.DataSeriesCollection.Add DataDocuments.ActiveDataDocument \r"));
    auto* view = dynamic_cast<CLumwiseView*>(IdsDocGetActiveView());
    CLumwiseDoc* doc = view ? view->GetDocument() : nullptr;
    if (!FindRillet() || !doc)
        return;
    // A spectral image of its own: the data-series document follows the whole image.
    if (HasComponentWavelength(doc)) {
        ShowRilletDocForView(view);
        return;
    }
    CRois* rois = FindRois(doc);
    if (!rois || rois->GetCount() == 0) {
        if (view->m_nPort == vpmMultiLines)
            return;
        if (view->m_nPort != vpm2DImage)
            view->SetViewPort(vpm2DImage);
        CPoint centre;
        CRect client;
        view->GetClientRect(&client);
        if (view->m_pPort) {
            CIndex index(0);
            // The spot aims at the middle of the two displayed axes: a size of 512 gives index
            // 256.
            index[view->m_aAxisOrder[2]] = doc->m_aSize[view->m_aAxisOrder[2]] / 2;
            index[view->m_aAxisOrder[3]] = doc->m_aSize[view->m_aAxisOrder[3]] / 2;
            POINT p{};
            view->m_pPort->IndexToPoint(p, index, 0.0);
            centre = p;
        }
        // The middle of the data can lie outside the visible part of the view; the spot then goes
        // to the middle of the window.
        if (!client.PtInRect(centre))
            centre = client.CenterPoint();
        auto* spot = new CAnnRect(view, centre, 9);
        {
            CRoisStopDuringChange lock(view, CSemLock::eLockExclusive);
            spot->AddToList(-1);
        }
        // Fetched again because there may have been no manager before the first spot was added.
        rois = FindRois(doc);
        if (!rois)
            return;
    }
    OnShowRilletDoc(rois, true);
}

} // namespace lw
