// The spot result documents: the average document ("Spots in <title>": per spot the mean of every
// channel, optionally along a graph axis) and the profile document ("Line Profiles in <title>"),
// made, shaped, labelled and coloured by the manager on the GUI thread.

#include "Rois.h"

#include "AnnPolyLine.h"

#include "AnnRoi.h"
#include "IdsDoc.h"
#include "IdsDocTemplate.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"

#include "com/bstr.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CWinApp.h"
#include "win32/appprofile.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{

// Metadata items of the result documents: the names and colours of the spots axis.
constexpr LONG kMetaCleared1 = 4, kMetaCleared2 = 5, kMetaSpotName = 6, kMetaSpotColour = 7;

// Runs when a result document is made and again on every later check that gets past its resize; a
// document without metadata is passed over.
void ClearChannelItems(CLumwiseDoc* doc)
{
    if (doc && doc->m_pMetaData) {
        doc->m_pMetaData->ClearByID(kMetaCleared1, 1);
        doc->m_pMetaData->ClearByID(kMetaCleared2, 1);
    }
}

// The answer lets the callers gather all differences in one flag and refresh the document's labels
// only when something really changed.
bool SetIfDifferent(CString& field, const char* value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

bool SetIfDifferent(double& field, double value)
{
    // An exact comparison is enough: an unchanged source yields the same number on every check.
    if (field == value)
        return false;
    field = value;
    return true;
}

// The first view of a result document shows its spots as curves along the graph axis.
void SetupResultView(CRois* rois, CLumwiseDoc* doc, int spotAxis, int graphAxisOption)
{
    auto* view = dynamic_cast<CLumwiseView*>(doc->GetFirstView());
    if (!view)
        return;
    if (g_bSupportChannelsDim) {
        view->m_nDimViewOption[spotAxis] = 1;
        view->SetViewPort(vpm1DGraph);
        if (view->m_pPort)
            view->m_pPort->OnResizeDoc();
    } else {
        view->m_nShowAll = 1;
        view->SetViewPort(vpmMultiLines);
    }
    (void)graphAxisOption;
    // The result view takes over the colour map and colour of the view that shows the first spot,
    // so both look alike; without such a view it keeps its own.
    if (CAnnRoi* first = rois->GetRoi(0); first && first->m_pView) {
        view->m_docMap = first->m_pView->m_docMap;
        view->SetColor(first->m_pView->GetColor());
    }
}

// Names and colours of the spots axis a (one index per spot, in order), in the document and its
// metadata; true when changed.
bool LabelSpots(const std::vector<const CAnnRoi*>& spots, CLumwiseDoc* doc, int a)
{
    bool changed = false;
    const INT_PTR n = static_cast<INT_PTR>(spots.size());
    CStringArray& texts = doc->m_aPositionText[a];
    if (texts.GetSize() != n) {
        texts.SetSize(n);
        changed = true;
    }
    // The colours only ever grow here, so entries beyond the current spots may remain; readers
    // must go by the spot count.
    if (doc->m_aColumnData.GetSize() < n)
        doc->m_aColumnData.SetSize(n);
    for (INT_PTR i = 0; i < n; ++i) {
        const CAnnRoi* spot = spots[static_cast<size_t>(i)];
        // Name and colour have a try block each, so trouble with one spot's name does not keep its
        // colour from being set.
        try {
            if (texts[i] != spot->m_strName) {
                texts[i] = spot->m_strName;
                changed = true;
                if (doc->m_pMetaData) {
                    VARIANT v;
                    ::VariantInit(&v);
                    v.vt = VT_BSTR;
                    v.bstrVal = lw::SysAllocStringUtf8(spot->m_strName);
                    // A null BSTR would read as an empty name, so a failed allocation is handed
                    // over as an error value instead.
                    if (!v.bstrVal) {
                        v.vt = VT_ERROR;
                        v.scode = E_OUTOFMEMORY;
                    }
                    // Metadata items count from 1 while the document's own arrays count from 0.
                    // The string made above still belongs to this code and is freed by the clear
                    // that follows.
                    doc->m_pMetaData->put_ValueByID(kMetaSpotName, a, static_cast<LONG>(i + 1), v);
                    ::VariantClear(&v);
                }
            }
        }
        LUMDOC_CATCH_BOX("CRois::CheckDoc names")
        try {
            // The array holds signed integers, so the entry is cast back to a colour value before
            // comparing.
            if (static_cast<COLORREF>(doc->m_aColumnData[i]) != spot->m_crColor) {
                doc->m_aColumnData[i] = static_cast<int32_t>(spot->m_crColor);
                changed = true;
                if (doc->m_pMetaData) {
                    VARIANT v;
                    ::VariantInit(&v);
                    v.vt = VT_I4;
                    v.lVal = static_cast<LONG>(spot->m_crColor);
                    doc->m_pMetaData->put_ValueByID(kMetaSpotColour, a, static_cast<LONG>(i + 1), v);
                }
            }
        }
        LUMDOC_CATCH_BOX("CRois::CheckDoc colours")
    }
    return changed;
}

// The frame of the document's first view when it is shown normally, else null.
CFrameWnd* NormalFrameOf(CLumwiseDoc* doc)
{
    auto* view = doc ? dynamic_cast<CLumwiseView*>(doc->GetFirstView()) : nullptr;
    CFrameWnd* frame = view ? view->GetParentFrame() : nullptr;
    // A minimised or maximised frame does not show its normal place, so such a frame is neither
    // stored by StoreFramePlace nor moved by PlaceFrame.
    if (!frame || !frame->m_hWnd || frame->IsIconic() || frame->IsZoomed())
        return nullptr;
    return frame;
}

// Places the frame of the document's first view from the profile key "Spot", key. Without a
// place there, a corner frame goes to the top left of its parent's client area, a third of its
// width and height; any other frame stays where the framework put it.
void PlaceFrame(CLumwiseDoc* doc, const char* key, bool corner = false)
{
    CFrameWnd* frame = NormalFrameOf(doc);
    if (!frame)
        return;
    const std::string text = lw::TheAppProfile().GetProfileString("Spot", key, "");
    int l = 0, t = 0, r = 0, b = 0;
    // Anything but four numbers counts as no stored place. The text holds edges while SetWindowPos
    // wants a size: 10,20,410,320 gives a frame of 400 by 300 at (10, 20).
    if (std::sscanf(text.c_str(), "%d,%d,%d,%d", &l, &t, &r, &b) == 4) {
        frame->SetWindowPos(nullptr, l, t, r - l, b - t, SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    CWnd* parent = frame->GetParent();
    if (!corner || !parent)
        return;
    CRect client;
    parent->GetClientRect(&client);
    frame->SetWindowPos(nullptr, 0, 0, client.Width() / 3, client.Height() / 3,
                        SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

// Writes the text that PlaceFrame reads back under the same key. The edges are turned into the
// parent's client coordinates, because a child frame is positioned in those; a frame without a
// parent, or one not shown normally, leaves the stored place as it was.
void CRois::StoreFramePlace(CLumwiseDoc* doc, const char* key)
{
    CFrameWnd* frame = NormalFrameOf(doc);
    CWnd* parent = frame ? frame->GetParent() : nullptr;
    if (!parent)
        return;
    CRect place;
    frame->GetWindowRect(&place);
    parent->ScreenToClient(&place);
    CString text;
    text.Format("%d,%d,%d,%d", place.left, place.top, place.right, place.bottom);
    lw::TheAppProfile().WriteProfileString("Spot", key, text);
}

// Copies label, unit, calibration, positions and sample widths of axis b in src to axis a in dst.
// TRUE means that something differed, which the callers use to decide on a label refresh, so
// nothing is reported for an axis that already matches.
BOOL copytags(CLumwiseDoc* src, int b, CLumwiseDoc* dst, int a)
{
    if (!src || !dst)
        return FALSE;
    try {
        BOOL changed = FALSE;
        if (dst->m_strLabel[a] != src->m_strLabel[b] || dst->m_strUnit[a] != src->m_strUnit[b] ||
            dst->m_dOrigin[a] != src->m_dOrigin[b] || dst->m_dScale[a] != src->m_dScale[b] ||
            dst->m_dSampleWidth[a] != src->m_dSampleWidth[b]) {
            dst->m_strLabel[a] = src->m_strLabel[b];
            dst->m_strUnit[a] = src->m_strUnit[b];
            dst->m_dOrigin[a] = src->m_dOrigin[b];
            dst->m_dScale[a] = src->m_dScale[b];
            dst->m_dSampleWidth[a] = src->m_dSampleWidth[b];
            changed = TRUE;
        }
        // A scaled axis gets its positions from origin and scale, so lists left in dst would
        // contradict it and are emptied.
        if (src->m_dScale[b] != 0.0) {
            if (dst->m_aPosition[a].GetSize() || dst->m_aPositionText[a].GetSize())
                changed = TRUE;
            dst->m_aPosition[a].RemoveAll();
            dst->m_aPositionText[a].RemoveAll();
        } else {
            // When the tags above already differed, the lists are copied without a comparison.
            // Otherwise the sizes are compared first, which keeps the element loops within both
            // lists.
            bool differ = changed != FALSE;
            const CArrayFloat& sp = src->m_aPosition[b];
            const CStringArray& st = src->m_aPositionText[b];
            if (!differ)
                differ = sp.GetSize() != dst->m_aPosition[a].GetSize() ||
                         st.GetSize() != dst->m_aPositionText[a].GetSize();
            for (INT_PTR i = 0; !differ && i < sp.GetSize(); ++i)
                differ = sp[i] != dst->m_aPosition[a][i];
            for (INT_PTR i = 0; !differ && i < st.GetSize(); ++i)
                differ = st[i] != dst->m_aPositionText[a][i];
            if (differ) {
                dst->m_aPosition[a].Copy(sp);
                dst->m_aPositionText[a].Copy(st);
                changed = TRUE;
            }
        }
        CArrayFloat& dw = dst->m_aSampleWidth[a];
        // The widths per sample count only when the axis has no common width; with a common one, a
        // list left in dst is removed.
        if (src->m_dSampleWidth[b] == 0.0) {
            const CArrayFloat& sw = src->m_aSampleWidth[b];
            if (dw.GetSize() != sw.GetSize()) {
                dw.SetSize(sw.GetSize());
                changed = TRUE;
            }
            for (INT_PTR i = 0; i < sw.GetSize(); ++i) {
                if (dw[i] != sw[i]) {
                    dw[i] = sw[i];
                    changed = TRUE;
                }
            }
        } else if (dw.GetSize()) {
            dw.RemoveAll();
            changed = TRUE;
        }
        return changed;
    }
    LUMDOC_CATCH_BOX("copytags")
    return FALSE;
}

// Reads both buttons into the flags and brings each result document in line with the spots. A
// check that fails switches its own button and flag off, yet the answer stays TRUE; only an
// exception leads to FALSE. Without spots the documents are left as they are.
BOOL CRois::CheckDoc(int create, int dim)
{
    m_bAverageOn = m_btnEnableAverage.GetCheck() != 0;
    m_bProfileOn = m_btnEnableProfile.GetCheck() != 0;
    if (m_RoiList.GetSize() == 0)
        return TRUE;
    try {
        // -1 stands for the graph axis now chosen.
        if (dim == -1)
            dim = GetGraphDim();
        if (!CheckAverageDoc(create, dim)) {
            m_btnEnableAverage.SetCheck(0);
            m_bAverageOn = FALSE;
        }
        if (!CheckProfileDoc(create, dim)) {
            m_btnEnableProfile.SetCheck(0);
            m_bProfileOn = FALSE;
        }
        return TRUE;
    }
    LUMDOC_CATCH_BOX("CRois::CheckDoc")
    return FALSE;
}

// Makes the average document when it is missing and create allows it, then fits shape, tags, names
// and colours to the source. FALSE makes CheckDoc switch averaging off, so with create 0 a closed
// document turns the button off.
BOOL CRois::CheckAverageDoc(int create, int dim)
{
    if (!m_bAverageOn)
        return TRUE;
    CLumwiseDoc* source = GetSourceDoc();
    if (!source)
        return FALSE;
    const int spots = static_cast<int>(m_RoiList.GetSize());
    const int channels = source->m_aSize[1];
    // A dim of 1 means no graph axis: the spots then take axis 2. Otherwise axis 2 is the graph
    // axis and the spots move to axis 3.
    const int e = dim == 1 ? 2 : 3;
    CLumwiseDoc* average = GetAverageDoc();
    bool resized = false;
    if (!average) {
        if (!create)
            return FALSE;
        DOCCREATESTRUCT record(source, CString("Spots in ") + source->GetTitle());
        IColorSchemeCollection* schemes = nullptr;
        // The reference obtained here is released only after the document is made, because the
        // record carries the pointer into that call.
        source->get_ColorSchemes(&schemes);
        record.colorSchemes = schemes;
        record.axes = e + 1;
        for (int a = 2; a < 7; ++a)
            record.sizes[a] = 1;
        record.sizes[1] = channels;
        // Must come before the spots are entered: with dim 1, e is 2 and the next line overwrites
        // this size with the spot count.
        record.sizes[2] = source->m_aSize[dim];
        record.sizes[e] = spots;
        record.reference = nullptr;
        record.mode = 0;
        record.data = nullptr;
        // Without a frame there is no view either, so SetupResultView and PlaceFrame below return
        // without doing anything.
        if (dim == 1)
            record.flags |= DOCCREATESTRUCT::kNoFrame;
        average = IdsDocCreateDocument(&record);
        if (schemes)
            schemes->Release();
        if (!average)
            return FALSE;
        // The buffer and the owner link tie the document to this manager; CloseAverageDoc undoes
        // both.
        m_bufAverage.Attach(average);
        average->SetDocOwner(this);
        if (average->m_pMetaData && source->m_pMetaData)
            average->m_pMetaData->putref_BaseMetaData(source->m_pMetaData);
        ClearChannelItems(average);
        average->m_dLimitMin = source->m_dLimitMin;
        average->m_dLimitMax = source->m_dLimitMax;
        average->m_strLabel[0].Format("mean %s", static_cast<const char*>(source->m_strLabel[0]));
        average->m_strUnit[0] = source->m_strUnit[0];
        average->m_dScale[1] = source->m_dScale[1];
        average->m_strUnit[1] = source->m_strUnit[1];
        average->m_strLabel[e] = "spots";
        average->m_strUnit[e].Empty();
        // Starting values only: the part shared with existing documents sets origin and scale of
        // this axis to 0, which also marks a new document as changed.
        average->m_dOrigin[e] = 1.0;
        average->m_dScale[e] = spots;
        average->m_aColumnData.SetSize(spots);
        SetupResultView(this, average, e, dim);
        PlaceFrame(average, "GraphPos");
        source->m_bufRefList.OnMessage(18, reinterpret_cast<UINT_PTR>(average), 0);
        // The new window shows the channel of the image's view.
        SyncCurrentWithSpotDocs(source, -1, -1);
        resized = true;
    }
    // The shape: (channels, spots), or (channels, graph size, spots).
    const int axes = e + 1;
    if (average->m_nDims != axes || average->m_aSize[1] != channels ||
        average->m_nDataType != source->m_nDataType ||
        average->m_aSize[2] != (dim == 1 ? spots : source->m_aSize[dim]) ||
        (axes == 4 && average->m_aSize[3] != spots)) {
        // The sizes run from axis 0. With 3 channels and 12 spots they are 3, 12, 1 from axis 1
        // on; with a graph axis of 50 positions they are 3, 50, 12.
        int sizes[6] = {source->m_aSize[0],    channels, dim == 1 ? spots : source->m_aSize[dim],
                        axes == 4 ? spots : 1, 1,        1};
        if (!average->Resize(source->m_nDataType, axes, sizes, nullptr, 1, nullptr, 0))
            return FALSE;
        resized = true;
    }
    ClearChannelItems(average);
    BOOL changed = copytags(source, 1, average, 1);
    if (dim != 1)
        changed |= copytags(source, dim, average, 2);
    changed |= SetIfDifferent(average->m_strLabel[e], "spots");
    // A scale of 0 marks an axis described by its lists, as copytags treats it, so the spot names
    // set by LabelSpots serve as its positions.
    changed |= SetIfDifferent(average->m_dScale[e], 0.0);
    changed |= SetIfDifferent(average->m_dOrigin[e], 0.0);
    std::vector<const CAnnRoi*> spotList;
    for (INT_PTR i = 0; i < m_RoiList.GetSize(); ++i)
        spotList.push_back(m_RoiList[i]);
    changed |= LabelSpots(spotList, average, e);
    // Compared as whole numbers, so a difference in a fraction alone does not set the date again.
    if (static_cast<long long>(average->m_date) != static_cast<long long>(source->m_date))
        average->SetDate(static_cast<long long>(source->m_date));
    if (changed)
        average->OnLabelsChanged();
    // A check can run before the manager's window exists, and UpdateData needs one.
    if ((changed || resized) && m_hWnd)
        UpdateData(FALSE);
    return TRUE;
}

// The counterpart of CheckAverageDoc for the poly-lines, with channels on axis 1, the length along
// the line on axis 2 and one row per line on axis 3. Having no lines is no failure: the answer is
// TRUE, so the button stays on and an existing document is not touched.
BOOL CRois::CheckProfileDoc(int create, int)
{
    const int lines = static_cast<int>(m_PolyLines.GetSize());
    if (!m_bProfileOn || lines == 0)
        return TRUE;
    CLumwiseDoc* source = GetSourceDoc();
    if (!source)
        return FALSE;
    // Axis 2 must hold the longest line and is never shorter than 1.
    int length = 1;
    for (int i = 0; i < lines; ++i)
        length = std::max(length, m_PolyLines[i]->GetProfileLength());
    const int channels = source->m_aSize[1];
    CLumwiseDoc* profile = GetProfileDoc();
    bool resized = false;
    if (!profile) {
        if (!create)
            return FALSE;
        DOCCREATESTRUCT record(source, CString("Line Profiles in ") + source->GetTitle());
        IColorSchemeCollection* schemes = nullptr;
        source->get_ColorSchemes(&schemes);
        record.colorSchemes = schemes;
        record.axes = 4;
        for (int a = 2; a < 7; ++a)
            record.sizes[a] = 1;
        record.sizes[1] = channels;
        record.sizes[2] = length;
        record.sizes[3] = lines;
        record.reference = nullptr;
        record.mode = 0;
        record.data = nullptr;
        profile = IdsDocCreateDocument(&record);
        if (schemes)
            schemes->Release();
        if (!profile)
            return FALSE;
        m_bufProfile.Attach(profile);
        profile->SetDocOwner(this);
        if (profile->m_pMetaData && source->m_pMetaData)
            profile->m_pMetaData->putref_BaseMetaData(source->m_pMetaData);
        ClearChannelItems(profile);
        profile->m_dLimitMin = source->m_dLimitMin;
        profile->m_dLimitMax = source->m_dLimitMax;
        profile->m_strLabel[0] = source->m_strLabel[0];
        profile->m_strUnit[0] = source->m_strUnit[0];
        profile->m_dScale[1] = source->m_dScale[1];
        profile->m_strUnit[1] = source->m_strUnit[1];
        profile->m_strLabel[3] = "line-profile";
        profile->m_strUnit[3].Empty();
        profile->m_dOrigin[3] = 1.0;
        profile->m_dScale[3] = lines;
        profile->m_aColumnData.SetSize(lines);
        SetupResultView(this, profile, 3, 2);
        // The last argument puts a profile window without a stored place into the parent's corner,
        // unlike the average window.
        PlaceFrame(profile, "ProfilePos", true);
        SyncCurrentWithSpotDocs(source, -1, -1);
        resized = true;
    }
    // Drawing a longer line or adding one changes the shape, so the document is resized in place
    // and keeps its window; a failed resize makes CheckDoc switch the profile off.
    if (profile->m_nDims != 4 || profile->m_aSize[1] != channels ||
        profile->m_nDataType != source->m_nDataType || profile->m_aSize[2] != length ||
        profile->m_aSize[3] != lines) {
        int sizes[6] = {source->m_aSize[0], channels, length, lines, 1, 1};
        if (!profile->Resize(source->m_nDataType, 4, sizes, nullptr, 1, nullptr, 0))
            return FALSE;
        resized = true;
    }
    ClearChannelItems(profile);
    BOOL changed = copytags(source, 1, profile, 1);
    // Axis 2 is the length along the lines: in the x unit when x and y share it, else in the one
    // axis every (straight) line runs along, else in pixels.
    CString label = "s", unit = source->m_strUnit[2];
    // Length of one x pixel times the pixels along the line: a scale of 256 over 512 columns and a
    // line of 100 give 50. A source without columns falls back to pixels.
    double scale = source->m_aSize[2] > 0 ? source->m_dScale[2] / source->m_aSize[2] * length : length;
    // With different units on x and y a slanted length has no unit of its own, so the lines'
    // directions decide.
    if (source->m_strUnit[2] != source->m_strUnit[3]) {
        bool straight = true, allX = true, allY = true;
        for (int i = 0; i < lines && straight; ++i) {
            int dx = 0, dy = 0;
            straight = m_PolyLines[i]->GetLineExtent(&dx, &dy) != FALSE;
            // An extent of (40, 3) counts as along x and (4, 60) as along y. One line of each kind
            // clears both flags, as does a single slanted one of (40, 20), and the axis is then
            // given in pixels.
            allX = allX && std::abs(dx) >= 10 && std::abs(dy) <= 9;
            allY = allY && std::abs(dx) < 10;
        }
        // Unit and scale were set from x above, so only the label changes here; the y case has to
        // replace all three.
        if (straight && allX) {
            label = source->m_strLabel[2];
        } else if (straight && allY) {
            label = source->m_strLabel[3];
            unit = source->m_strUnit[3];
            scale = source->m_aSize[3] > 0 ? source->m_dScale[3] / source->m_aSize[3] * length : length;
        } else {
            label = "s";
            unit = "pixels";
            scale = length;
        }
    }
    changed |= SetIfDifferent(profile->m_strLabel[2], label);
    changed |= SetIfDifferent(profile->m_strUnit[2], unit);
    changed |= SetIfDifferent(profile->m_dScale[2], scale);
    changed |= SetIfDifferent(profile->m_dOrigin[2], 0.0);
    changed |= SetIfDifferent(profile->m_strLabel[3], "line-profile");
    // As with the spots axis of the average document, 0 makes the names from LabelSpots describe
    // the rows.
    changed |= SetIfDifferent(profile->m_dScale[3], 0.0);
    // Its rows are the poly-lines, named and coloured as they are.
    std::vector<const CAnnRoi*> lineList;
    for (INT_PTR i = 0; i < m_PolyLines.GetSize(); ++i)
        lineList.push_back(m_PolyLines[i]);
    changed |= LabelSpots(lineList, profile, 3);
    if (static_cast<long long>(profile->m_date) != static_cast<long long>(source->m_date))
        profile->SetDate(static_cast<long long>(source->m_date));
    // One refresh for all tags together, and none when the check found everything in place.
    if (changed)
        profile->OnLabelsChanged();
    if ((changed || resized) && m_hWnd)
        UpdateData(FALSE);
    return TRUE;
}

void CRois::CloseAverageDoc()
{
    CLumwiseDoc* average = GetAverageDoc();
    if (!average)
        return;
    // The place is read from the frame, so it has to be stored before the document closes and
    // takes its frame along.
    StoreFramePlace(average, "GraphPos");
    // Detached and disowned before closing, so that neither link still joins the manager to a
    // document that is going away. The local pointer is what remains to close it with.
    m_bufAverage.Detach();
    // Another owner may have taken the document over; its link is then left alone.
    if (average->GetDocOwner() == this)
        average->SetDocOwner(nullptr);
    average->OnCloseDocument(false);
}

void CRois::CloseProfileDoc()
{
    CLumwiseDoc* profile = GetProfileDoc();
    if (!profile)
        return;
    // The same order as in CloseAverageDoc: store the place, cut both links, then close. The key
    // must match the one CheckProfileDoc places the window by.
    StoreFramePlace(profile, "ProfilePos");
    m_bufProfile.Detach();
    if (profile->GetDocOwner() == this)
        profile->SetDocOwner(nullptr);
    profile->OnCloseDocument(false);
}

void CRois::OnButtonShowChannelDoc()
{
    try {
        CLumwiseDoc* average = GetAverageDoc();
        // Three axes or fewer mean an average without a graph axis, which has no curves to show.
        if (!average || average->m_nDims <= 3)
            return;
        if (average->GetViewCount() > 0) {
            // Every frame to the front, the primary view's last.
            if (CWnd* main = AfxGetMainWnd())
                main->SetActiveWindow();
            // Kept aside so that the loop can leave it out; it is activated last and so ends up in
            // front.
            CView* first = average->GetFirstView();
            for (POSITION pos = average->GetFirstViewPosition(); pos;) {
                CView* view = average->GetNextView(pos);
                if (view != first)
                    if (CFrameWnd* frame = view->GetParentFrame())
                        frame->ActivateFrame();
            }
            if (CFrameWnd* frame = first ? first->GetParentFrame() : nullptr)
                frame->ActivateFrame();
            return;
        }
        // The document can outlive its windows, as the manager holds it too; its template then
        // makes a new frame for the same data.
        CDocTemplate* tmpl = average->GetDocTemplate();
        CFrameWnd* frame = tmpl ? tmpl->CreateNewFrame(average, nullptr) : nullptr;
        if (!frame)
            return;
        // Has to come before the two calls below: it completes the frame and its view, which they
        // set up and place.
        tmpl->InitialUpdateFrame(frame, average, TRUE);
        SetupResultView(this, average, GetSpotDim(), GetGraphDim());
        PlaceFrame(average, "GraphPos");
    }
    LUMDOC_CATCH_BOX("CRois::OnButtonShowChannelDoc")
}
