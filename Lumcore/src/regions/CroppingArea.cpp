// The cropping area: its box, the cropped document as a window into the source, the trackers and
// the passing of invalidations between the two documents.

#include "CroppingArea.h"

#include "IdsDoc.h"
#include "IdsDocTemplate.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "ViewCommands.h"
#include "ViewPort.h"
#include "ViewPortHold.h"

#include "MetaData.h"
#include "com/combstr.h"
#include "com/comptr.h"
#include "com/safearray.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CWinApp.h"
#include "win32/debug.h"
#include "win32/hookowners.h"

#include <algorithm>
#include <cmath>

namespace
{

// Keeps a box, stored as a start and an end fraction per axis, and a second document that shows
// just the indices inside it. Tracker drags, numbers typed on the page and size changes of the
// source end in ApplyRanges, which snaps the fractions, resizes the cropped document and tells the
// page and the views. Notifications arrive through two link members, one per document, and
// handlers compare the item pointer with them to know which document spoke. Holds of m_lock are
// dropped before a handler goes on to OnDestroyBuf, because that call can end in the object
// deleting itself.
constexpr UINT kTrackerIds[3] = {4096, 4097, 4098};
// Display axes (h, v) of the three trackers: x-y, x-z, z-y.
constexpr int kTrackerAxes[3][2] = {{2, 3}, {2, 4}, {4, 3}};
// Shares the code parameter of CRoi::OnMessage with the tracker ids and the link messages, so it
// has to differ from all of them.
constexpr UINT kKeyMessage = 16;

// A shared hold of the cropping area's lock that can be let go early.
struct SharedHold {
    CLockSemaphore& lock;
    bool held = false;
    // A failed wait leaves held false, so the destructor does not give back a lock that was never
    // taken.
    explicit SharedHold(CLockSemaphore& l) : lock(l) { held = lock.Lock(INFINITE) == 0; }
    // Clearing held makes a second call harmless. After an early release the destructor no longer
    // touches the lock, which matters when the CRoi that contains it has been deleted in between.
    void Release()
    {
        if (held)
            lock.Release();
        held = false;
    }
    ~SharedHold() { Release(); }
    SharedHold(const SharedHold&) = delete;
    SharedHold& operator=(const SharedHold&) = delete;
};

// Walks the view list under its shared lock and skips views of other classes. The except argument
// lets a caller pass over a view that is closing but still listed. Null comes back for a null
// document or when no view fits.
CLumwiseView* FirstLumwiseView(CLumwiseDoc* doc, CLumwiseView* except = nullptr)
{
    if (!doc)
        return nullptr;
    CSemLock lock(doc->m_lockViews, CSemLock::eLockShared);
    for (POSITION pos = doc->GetFirstViewPosition(); pos;)
        if (auto* v = dynamic_cast<CLumwiseView*>(doc->GetNextView(pos)); v && v != except)
            return v;
    return nullptr;
}

} // namespace

// --- The tracker ---

CRoiTracker::CRoiTracker(CRoi* owner, UINT ownerId) : LwTracker(owner, ownerId)
{
    m_strType = "CroppingArea";
}

CRoiTracker::~CRoiTracker()
{
    LwTracker::Detach();
}

// The flags go into the high word and the repeat count into the low one: flags 0x14D with repeat 1
// give 0x014D0001. When the key is Delete, the owner and this tracker, which is a member of it,
// can be gone once OnMessage returns, so nothing here may use a member after a nonzero answer.
BOOL CRoiTracker::OnViewKeyDown(UINT key, UINT repeat, UINT flags)
{
    if (m_pOwner &&
        m_pOwner->OnMessage(this, kKeyMessage, key, LONG_PTR((flags << 16) | (repeat & 0xFFFF))) != 0)
        return TRUE;
    return LwTracker::OnViewKeyDown(key, repeat, flags);
}

// --- The cropping area ---

CRoi::CRoi(CLumwiseDoc* source, CLumwiseView* view, const RECT* rect, int flags)
    : m_srcItem(this, 0),
      m_dstItem(this, 1), m_tracker{{this, kTrackerIds[0]}, {this, kTrackerIds[1]}, {this, kTrackerIds[2]}},
      m_page(this), m_offset(-1), m_size(-1), m_nFlags(flags)
{
    // The source link comes first, because CreateCroppedDocument finds the source through it and
    // returns at once without one.
    m_srcItem.Attach(source);
    CreateCroppedDocument(view, rect);
}

CRoi::~CRoi()
{
    // The page leaves its sheet while it is still a whole object; as a member it is destroyed only
    // after this body.
    if (auto f = lw::GetLumcoreViewHooks().removePage)
        f(&m_page);
    // CRoiPage::PostNcDestroy may delete the object this pointer names, so it is cleared before
    // the page's own teardown can get that far.
    m_page.m_pRoi = nullptr;
    DetachTrackers();
    m_dstItem.Detach();
    m_srcItem.Detach();
}

// Counts n up until the template knows no document of that title: with "Cropped Cells 1" open, a
// source called "Cells" gives "Cropped Cells 2". Without a template the first candidate is
// returned unchecked.
CString CRoi::CroppedTitle(CLumwiseDoc* source)
{
    CIdsDocTemplate* tmpl = IdsDocGetTemplate();
    const CString base = source ? source->GetTitle() : CString();
    for (int n = 1;; ++n) {
        CString title;
        title.Format("Cropped %s %d", static_cast<const char*>(base), n);
        if (!tmpl || !tmpl->FindDoc(title))
            return title;
    }
}

void CRoi::AttachTrackers(CLumwiseView* view)
{
    for (CRoiTracker& t : m_tracker)
        t.Attach(view);
}

void CRoi::DetachTrackers()
{
    for (int i = 2; i >= 0; --i)
        m_tracker[i].Detach();
}

// Only sets the visibility flags; the caller repaints. The orthogonal display shows all three
// planes, tiled channels show no box, and the other modes show the x-y tracker alone. The bounding
// box option can hide them in every mode, and a mode outside 0 to 5 changes nothing.
void CRoi::SetTrackersVisible(CLumwiseView*, int mode)
{
    if (mode < 0 || mode > 5)
        return;
    const int box = m_bBoundingBox ? 1 : 0;
    if (mode == vpm3DOrthogonal) {
        for (CRoiTracker& t : m_tracker)
            t.m_bVisible = box;
    } else if (mode == vpm2DChannelTiled) {
        for (CRoiTracker& t : m_tracker)
            t.m_bVisible = 0;
    } else {
        m_tracker[0].m_bVisible = box;
        m_tracker[1].m_bVisible = m_tracker[2].m_bVisible = 0;
    }
}

void CRoi::CreateCroppedDocument(CLumwiseView* view, const RECT* rect)
{
    CLumwiseDoc* source = Source();
    if (!source)
        return;
    DetachTrackers();
    if (CLumwiseDoc* old = Cropped()) {
        // State 2 marks the closing as a replacement: OnDestroyBuf then drops the link to the old
        // document and returns instead of deleting this object.
        m_nState = 2;
        old->OnCloseDocument();
        m_nState = 0;
    }
    DOCCREATESTRUCT record(source, CroppedTitle(source));
    record.reference = source;
    record.data = source;
    record.mode = -7;
    for (int a = 1; a < 6; ++a)
        record.offsets[a] = 0;
    record.flags = m_nFlags | 0x2 | 0x8;
    IColorSchemeCollection* schemes = nullptr;
    // The getter hands over a reference, which is released once the document has been created from
    // the record.
    source->get_ColorSchemes(&schemes);
    record.colorSchemes = schemes;
    CLumwiseDoc* cropped = IdsDocCreateDocument(&record);
    if (schemes)
        schemes->Release();
    // The object stays alive with Cropped() null after a failure. NewCroppingArea tests for that
    // before it returns a cropping area.
    if (!cropped) {
        ::OutputDebugStringA("Cropping area: the cropped document could not be made\n");
        return;
    }
    if (source->m_pStretches)
        cropped->put_ChannelStretches(source->m_pStretches);
    cropped->m_dLimitMin = source->m_dLimitMin;
    cropped->m_dLimitMax = source->m_dLimitMax;
    // From here on Cropped() is not null, so the ApplyRanges call below resizes this document
    // along with the box.
    m_dstItem.Attach(cropped);
    if (IMetaData* meta = cropped->m_pMetaData)
        if (source->m_pMetaData)
            meta->putref_BaseMetaData(source->m_pMetaData);

    if (!view)
        view = FirstLumwiseView(source);
    if (view)
        AttachTrackers(view);

    // The initial box.
    for (int a = 0; a < 2; ++a) {
        // Axes 0 and 1 begin whole whichever box is chosen below. ApplyRanges works from axis 1
        // on, so axis 0 keeps this range.
        m_dStart[a] = 0;
        m_dEnd[a] = 1;
    }
    // One of three boxes is chosen: the whole source while the sheet is still defining it, the
    // middle half of axes 2 to 5 when there is no rectangle or no view to convert it, or else the
    // rectangle in view points. On an axis of 512 the middle half is indices 128 up to 384.
    if (m_nFlags & kDefining) {
        for (int a = 2; a < 6; ++a) {
            m_dStart[a] = 0;
            m_dEnd[a] = 1;
        }
    } else if (!rect || !view || !view->m_pPort) {
        for (int a = 2; a < 6; ++a) {
            m_dStart[a] = 0.25;
            m_dEnd[a] = 0.75;
        }
    } else {
        CIndex first(-1), last(-1);
        {
            // The inner block ends this hold before ApplyRanges and SyncTracker take m_lock, which
            // keeps the lock order: the cropping area's lock first, the view's after it.
            lw::CViewPortHold locks(view);
            view->m_pPort->PointToIndex(first, CPoint(rect->left, rect->top), 0.5);
            view->m_pPort->PointToIndex(last, CPoint(rect->right, rect->bottom), 0.5);
        }
        for (int a = 2; a <= 3; ++a) {
            // The rectangle decides axes 2 and 3 only. The lower limit of 1 avoids a division by
            // zero, and a first index of -1 gives a small negative start that ApplyRanges raises
            // to 0.
            const double n = std::max(1, source->m_aSize[a]);
            m_dStart[a] = first[a] / n;
            m_dEnd[a] = last[a] / n;
        }
        for (int a = 4; a < 6; ++a) {
            m_dStart[a] = 0;
            m_dEnd[a] = 1;
        }
    }
    if (view)
        OnMessage(&m_srcItem, 5, reinterpret_cast<UINT_PTR>(view), view->m_nPort);
    // The snapping has to come before the trackers are placed, since their rectangles are computed
    // from the fractions.
    ApplyRanges();
    for (int t = 0; t < 3; ++t)
        if (m_tracker[t].m_pView)
            SyncTracker(t, FALSE, m_tracker[t].m_rect, kTrackerAxes[t][0], kTrackerAxes[t][1]);

    // The cropped view beside the source's, in the source's colours.
    auto* croppedView = dynamic_cast<CLumwiseView*>(cropped->m_pActiveView ? cropped->m_pActiveView
                                                                           : cropped->GetFirstView());
    if (view && croppedView) {
        // Automatic resize off: the frame keeps the size given below.
        croppedView->m_nWindowSizeFixed = 1;
        croppedView->m_nIntZoom = 0;
        croppedView->m_nIgnoreAspect = 0;
        CFrameWnd* sourceFrame = view->GetParentFrame();
        CFrameWnd* croppedFrame = croppedView->GetParentFrame();
        CWnd* client = croppedFrame ? croppedFrame->GetParent() : nullptr;
        if (sourceFrame && croppedFrame && client && client->m_hWnd) {
            CRect area, frame;
            client->GetClientRect(&area);
            sourceFrame->GetWindowRect(&frame);
            client->ScreenToClient(&frame);
            // The frame goes to the right of the source's frame, but moves left where its 256
            // pixels would not fit: in an area 1000 wide with the source ending at 900, x is 744.
            const int x = std::min<int>(area.Width() - 256, frame.right);
            const int y = std::min<int>(area.Height() - 256, frame.top);
            croppedFrame->SetWindowPos(nullptr, x, y, 256, 256, SWP_NOZORDER | SWP_NOACTIVATE);
        }
        croppedView->m_docMap = view->m_docMap;
        croppedView->SetColor(view->GetColor());
    }
    // The cropped view was activated while it was made, before the links existed: its page
    // joins the sheet now, as at every later activation.
    if (croppedView && IdsDocGetActiveView() == croppedView)
        OnActivateView(&m_dstItem, cropped, 1, 1);
}

void CRoi::CopyCalibration()
{
    CLumwiseDoc* source = Source();
    CLumwiseDoc* cropped = Cropped();
    if (!source || !cropped)
        return;
    for (int i = 1; i < 6 && i < source->m_nDims; ++i) {
        // An empty axis ends the loop as it does in ApplyRanges, which leaves m_offset and m_size
        // at -1 from there on.
        if (source->m_aSize[i] == 0)
            break;
        // The scale is the length of the whole axis, not of one index. With origin 0, scale 100
        // and a box from 0.25 to 0.75, the cropped axis gets origin 25 and scale 50.
        cropped->m_dOrigin[i] = source->m_dOrigin[i] + m_dStart[i] * source->m_dScale[i];
        cropped->m_dScale[i] = (m_dEnd[i] - m_dStart[i]) * source->m_dScale[i];
        cropped->m_strLabel[i] = source->m_strLabel[i];
        cropped->m_strUnit[i] = source->m_strUnit[i];
        if (source->m_dScale[i] == 0) {
            // An irregular axis keeps the values and names of the indices it shows.
            cropped->m_aPosition[i].RemoveAll();
            // The lists can be shorter than the axis, so copying also stops at their end. They are
            // emptied first because this runs again at each change of the box.
            for (int k = 0; k < m_size[i] && m_offset[i] + k < source->m_aPosition[i].GetSize(); ++k)
                cropped->m_aPosition[i].Add(source->m_aPosition[i][m_offset[i] + k]);
            cropped->m_aPositionText[i].RemoveAll();
            for (int k = 0; k < m_size[i] && m_offset[i] + k < source->m_aPositionText[i].GetSize(); ++k)
                cropped->m_aPositionText[i].Add(source->m_aPositionText[i][m_offset[i] + k]);
        }
    }
}

// Works in two passes. The first repairs the fractions, the second turns them into whole indices
// and writes the snapped fractions back; size, metadata, calibration, page and views then follow
// from the result. Because the box is kept as fractions, a resized source needs only another call
// to get fitting indices.
void CRoi::ApplyRanges()
{
    CLumwiseDoc* source = Source();
    if (!source)
        return;
    SharedHold hold(m_lock);
    for (int i = 1; i < 6; ++i) {
        const int n = i < source->m_nDims ? source->m_aSize[i] : 1;
        // A start above the end is the same box seen the other way round: 0.7 to 0.2 becomes 0.2
        // to 0.7.
        if (m_dStart[i] > m_dEnd[i])
            std::swap(m_dStart[i], m_dEnd[i]);
        m_dStart[i] = std::max(m_dStart[i], 0.0);
        m_dEnd[i] = std::min(m_dEnd[i], 1.0);
        // At least one index stays.
        if (n > 0 && n * (m_dEnd[i] - m_dStart[i]) < 1) {
            m_dEnd[i] = m_dStart[i] + 1.0 / n;
            // A box widened past the end is moved back inside. An axis of one index with the
            // default 0.25 to 0.75 first gets the end 1.25 and then becomes 0 to 1.
            if (m_dEnd[i] > 1) {
                m_dEnd[i] = 1;
                m_dStart[i] = 1 - 1.0 / n;
            }
        }
    }
    // The value -1 remains on the axes the next loop does not reach: axis 0, those beyond the
    // source's dimensions, and those from an empty axis on. Readers of these members have to allow
    // for it.
    for (int a = 0; a < 6; ++a)
        m_offset[a] = m_size[a] = -1;
    for (int i = 1; i < 6 && i < source->m_nDims; ++i) {
        const int n = source->m_aSize[i];
        if (n == 0)
            break;
        // Both ends are rounded to the nearest index. With n = 10, the box 0.25 to 0.75 gives
        // offset 3 and end 8, so the size is 5 and the fractions become 0.3 and 0.8.
        const int offset = std::max(0, int(n * m_dStart[i] + 0.5));
        const int end = std::min(n, int(n * m_dEnd[i] + 0.5));
        m_offset[i] = offset;
        m_size[i] = std::max(1, end - offset);
        // Written back from the indices, the fractions round to the same indices next time, so
        // repeated calls do not let the box drift.
        m_dStart[i] = double(offset) / n;
        m_dEnd[i] = double(offset + m_size[i]) / n;
    }
    CLumwiseDoc* cropped = Cropped();
    if (cropped) {
        int sizes[7] = {source->m_aSize[0], 1, 1, 1, 1, 1, 1};
        int first[6] = {0, 0, 0, 0, 0, 0};
        for (int i = 1; i < source->m_nDims && i < 6; ++i) {
            // An axis without a window takes the source's size, so an empty axis stays empty in
            // the cropped document.
            sizes[i] = m_size[i] > 0 ? m_size[i] : source->m_aSize[i];
            first[i] = std::max(0, m_offset[i]);
        }
        if (IMetaData* meta = cropped->m_pMetaData) {
            SAFEARRAY* offsets = SafeArrayCreateVector(VT_I4, 0, 6);
            for (LONG a = 0; a < 6; ++a) {
                LONG v = m_offset[a];
                SafeArrayPutElement(offsets, &a, &v);
            }
            VARIANT value;
            VariantInit(&value);
            value.vt = VT_ARRAY | VT_I4;
            // The VARIANT owns the array from here, and VariantClear frees it after the call.
            value.parray = offsets;
            meta->put__BaseMetaDataOffset(value);
            VariantClear(&value);
        }
        char* labels[6] = {};
        // The labels are borrowed from the source's strings, not copied, so those must not change
        // before Resize returns.
        for (int a = 0; a < 6; ++a)
            labels[a] = const_cast<char*>(static_cast<const char*>(source->m_strLabel[a]));
        if (!cropped->Resize(source->m_nDataType, source->m_nDims, sizes, labels, 0, &first[1], -7))
            ::OutputDebugStringA("Cropping area: the cropped document could not follow the box\n");
        if (IMetaData* meta = cropped->m_pMetaData) {
            meta->ClearByID(4, 1);
            meta->ClearByID(5, 1);
            VARIANT channels;
            VariantInit(&channels);
            channels.vt = VT_I4;
            // The base metadata is the source's, so the channel count is set for what the box
            // keeps: 2 when it covers two of four channels.
            channels.lVal = sizes[1];
            meta->put_Value(CComBSTR("sensor.s_params.Channels"), -1, -1, channels);
        }
        CopyCalibration();
    }
    // The hold ends before the page and the views are told; OnInvalidateView takes one of its own.
    hold.Release();
    m_page.UpdateControls();
    if (CLumwiseView* view = TrackerView())
        view->Invalidate(FALSE);
    if (cropped) {
        // The whole box changed for the cropped document.
        CIndexRange whole;
        for (int a = 0; a < 6; ++a) {
            whole.m_begin[a] = std::max(0, m_offset[a]);
            whole.m_end[a] = std::max(0, m_offset[a]) + (m_size[a] > 0 ? m_size[a] : 1);
        }
        // Sent as if the source had changed, in source indices, so that the usual mapping applies:
        // offset 3 and size 5 go in as 3 to 8 and reach the cropped document as 0 to 5.
        OnInvalidateView(&m_srcItem, source, whole);
    }
}

// With fromTracker set both directions run in turn: the corners become fractions, then the
// rectangle is rebuilt from them, so a dragged frame jumps from index to index. The cropped
// document is not touched here; it follows when tmTrackEnd calls ApplyRanges.
void CRoi::SyncTracker(int t, BOOL fromTracker, CRect& rect, int dh, int dv)
{
    CRoiTracker& tracker = m_tracker[t];
    CLumwiseView* view = tracker.m_pView;
    CLumwiseDoc* source = Source();
    if (!view || !view->m_pPort || !source)
        return;
    SharedHold hold(m_lock);
    lw::CViewPortHold locks(view);
    CViewPort* port = view->m_pPort;
    // The display positions are translated into document axes. A result outside 0 to 5 cannot
    // index the box arrays, so the rectangle then stays as it is.
    const int H = view->m_aAxisOrder[dh], V = view->m_aAxisOrder[dv];
    if (H < 0 || H > 5 || V < 0 || V > 5)
        return;
    const int sizeH = std::max(1, source->m_aSize[H]), sizeV = std::max(1, source->m_aSize[V]);
    auto pointOf = [&](int h, int v) {
        CIndex index(-1);
        index[H] = h;
        index[V] = v;
        POINT p{};
        port->IndexToPoint(p, index, 0.5);
        return CPoint(p);
    };
    // A corner's index, pulled onto the picture when the port finds none there.
    auto indexOf = [&](CPoint corner, int h, int v, int& outH, int& outV) {
        CIndex index(-1);
        port->PointToIndex(index, corner, 0.5);
        if (index[H] == -1 || index[V] == -1) {
            // The first try keeps the corner's height, the second its horizontal place. A corner
            // dragged above the picture thus still sets the horizontal index and takes the
            // fallback row. If both fail, the fallback index itself is used.
            port->PointToIndex(index, CPoint(pointOf(h, v).x, corner.y), 0.5);
            if (index[H] == -1 || index[V] == -1)
                port->PointToIndex(index, CPoint(corner.x, pointOf(h, v).y), 0.5);
            if (index[H] == -1 || index[V] == -1) {
                index[H] = h;
                index[V] = v;
            }
        }
        outH = index[H];
        outV = index[V];
    };
    if (fromTracker) {
        int h0 = 0, v0 = 0, h1 = 0, v1 = 0;
        indexOf(rect.TopLeft(), 0, 0, h0, v0);
        indexOf(rect.BottomRight(), sizeH - 1, sizeV - 1, h1, v1);
        m_dStart[H] = double(h0) / sizeH;
        m_dStart[V] = double(v0) / sizeV;
        m_dEnd[H] = double(h1) / sizeH;
        m_dEnd[V] = double(v1) / sizeV;
    }
    const CPoint a = pointOf(int(sizeH * m_dStart[H] + 0.5), int(sizeV * m_dStart[V] + 0.5));
    const CPoint b = pointOf(int(sizeH * m_dEnd[H] + 0.5), int(sizeV * m_dEnd[V] + 0.5));
    rect = CRect(a, b);
}

// Serves the source's link, the keys and the three trackers; for a tracker the code is its id and
// wParam names the event. Each path answers 1 except the closing of the source's last view, which
// ends the cropping area and answers 0.
UINT CRoi::OnMessage(void* item, UINT code, UINT_PTR wParam, LONG_PTR lParam)
{
    SharedHold hold(m_lock);
    if (item == &m_srcItem && code == 4 && Cropped()) {
        CopyCalibration();
        Cropped()->OnLabelsChanged();
        return 1;
    }
    if (item == &m_srcItem && code == brmViewPortChanged) {
        SetTrackersVisible(reinterpret_cast<CLumwiseView*>(wParam), int(lParam));
        return 1;
    }
    if (code == kKeyMessage) {
        if (wParam == VK_DELETE) {
            // OnDestroyBuf takes the same lock exclusively and can delete this object, so the
            // shared hold has to go first and no member may be used afterwards. Passing the
            // source's link makes Delete act like a closing source.
            hold.Release();
            OnDestroyBuf(&m_srcItem, Source());
        }
        return 1;
    }
    for (int t = 0; t < 3; ++t) {
        if (code != kTrackerIds[t])
            continue;
        CRoiTracker& tracker = m_tracker[t];
        switch (wParam) {
        case tmAdjustRect:
            if (auto* r = reinterpret_cast<RECT*>(lParam)) {
                // The rectangle goes in and out: the tracker gets back the corners moved onto
                // whole indices.
                CRect rect(*r);
                SyncTracker(t, TRUE, rect, kTrackerAxes[t][0], kTrackerAxes[t][1]);
                *r = rect;
            }
            return 1;
        case tmDraw:
            // Recomputing the rectangle at every drawing lets the frame follow scrolling, zooming
            // and numbers typed on the page.
            SyncTracker(t, FALSE, tracker.m_rect, kTrackerAxes[t][0], kTrackerAxes[t][1]);
            return 1;
        case tmTrackEnd:
            hold.Release();
            ApplyRanges();
            return 1;
        case tmCloseView:
            // The three trackers sit on the same view, so the first one alone reacts to its
            // closing.
            if (t == 0) {
                auto* closing = reinterpret_cast<CLumwiseView*>(lParam);
                if (closing && closing->GetDocument() == Source()) {
                    if (CLumwiseView* other = FirstLumwiseView(Source(), closing)) {
                        DetachTrackers();
                        AttachTrackers(other);
                        // The visibility flags still belong to the closing view's display mode and
                        // are set again for the new one.
                        SetTrackersVisible(other, other->m_nPort);
                        return 1;
                    }
                    hold.Release();
                    OnDestroyBuf(&m_srcItem, Source());
                    return 0;
                }
            }
            return 1;
        default:
            return 1;
        }
    }
    return 1;
}

// Ends the cropping area in two steps. For the source's link it closes the cropped document, whose
// own notification enters here again with the other link and deletes the object. Without a cropped
// document the first call deletes it directly.
void CRoi::OnDestroyBuf(void* item, CLumwiseDoc*)
{
    {
        // Waiting for the exclusive lock lets an invalidation already running on another thread
        // finish; later ones see m_bDestroyed and return. The block ends before the deletion
        // because the lock is a member.
        CSemLock exclusive(m_lock, CSemLock::eLockExclusive);
        m_bDestroyed = 1;
    }
    if (item == &m_srcItem && Cropped()) {
        // Its closing comes back here through the cropped document's link.
        Cropped()->OnCloseDocument();
        return;
    }
    m_dstItem.Detach();
    if (m_nState == 2)
        return;
    // Requires an object made with new. Callers must not touch it after this method returns.
    delete this;
}

void CRoi::OnResizeBuf(void* item, CLumwiseDoc* doc)
{
    // Size changes of the cropped document come from ApplyRanges itself, so answering them would
    // start it again.
    if (item != &m_srcItem || doc != Source())
        return;
    try {
        ApplyRanges();
    }
    LUMDOC_CATCH_BOX("CRoi::OnResizeBuf")
}

// Shifts a changed range by the box offset, down for the cropped document and up for the source.
// With offset 3 and size 5, a source change of 0 to 6 arrives as 0 to 3, and a cropped change of 1
// to 2 is reported as 4 to 5.
void CRoi::OnInvalidateView(void* item, CLumwiseDoc*, CIndexRange& range)
{
    SharedHold hold(m_lock);
    CLumwiseDoc* cropped = Cropped();
    CLumwiseDoc* source = Source();
    if (!cropped || !source || m_bDestroyed || m_bBusy)
        return;
    // Passing a range on makes the other document notify its links, this object included. The flag
    // stops that echo from being sent back.
    m_bBusy = 1;
    if (item == &m_srcItem) {
        CIndexRange mapped;
        for (int a = 0; a < 6; ++a) {
            const int offset = std::max(0, int(m_offset[a]));
            const int size = m_size[a] > 0 ? int(m_size[a]) : cropped->m_aSize[a];
            const int first = std::max(range.m_begin[a] - offset, 0);
            // The end never falls below the start, so a change beyond the box becomes an empty
            // range: 9 to 10 with offset 3 and size 5 gives 6 to 6.
            const int last = std::max(first, std::min(range.m_end[a] - offset, size));
            mapped.m_begin[a] = first;
            mapped.m_end[a] = last;
        }
        // A finished frame (announced without planes) counts as one changed plane.
        if (range.m_begin[4] == range.m_end[4] && mapped.m_end[3] == cropped->m_aSize[3] &&
            mapped.m_begin[4] == mapped.m_end[4])
            mapped.m_end[4] = mapped.m_begin[4] + 1;
        // A change outside the box (empty on some axis) is nothing the window shows.
        bool empty = false;
        for (int a = 1; a < std::min(6, cropped->m_nDims); ++a)
            empty = empty || mapped.m_begin[a] == mapped.m_end[a];
        if (!empty)
            cropped->OnInvalidate(&mapped, 0);
    } else if (item == &m_dstItem) {
        CIndexRange mapped;
        for (int a = 0; a < 6; ++a) {
            const int offset = std::max(0, int(m_offset[a]));
            mapped.m_begin[a] = range.m_begin[a] + offset;
            mapped.m_end[a] = range.m_end[a] + offset;
        }
        source->OnInvalidate(&mapped, 0);
    }
    m_bBusy = 0;
}

void CRoi::OnActivateView(void*, CLumwiseDoc* doc, int activate, int viewFlag)
{
    SharedHold hold(m_lock);
    // While the box is being defined, the page sits in NewCroppingArea's modal sheet and must not
    // be added to another one.
    if (!activate || (m_nFlags & kDefining))
        return;
    auto addPage = lw::GetLumcoreViewHooks().addPage;
    // Each branch passes the activation to the other document with a view flag that matches
    // neither branch when it returns, so the two do not activate each other endlessly.
    if (doc && doc == Cropped() && viewFlag) {
        if (Source())
            Source()->m_bufRefList.OnActivateView(activate, viewFlag);
        if (addPage)
            addPage(&m_page);
        CRoiTracker& xy = m_tracker[0];
        if (xy.m_pView && !xy.IsSelected()) {
            xy.m_pView->TrackSetFocus(&xy, false);
            xy.m_pView->Invalidate(FALSE);
        }
    } else if (doc && doc == Source() && !viewFlag) {
        if (addPage)
            addPage(&m_page);
        if (Cropped())
            Cropped()->m_bufRefList.OnActivateView(activate, 0);
    }
}

// --- Entry points ---

CRoi* NewCroppingArea(CLumwiseDoc* doc, CLumwiseView* view)
{
    // A given view decides the document, even over a doc argument. The active document is used
    // only when neither is given.
    if (view)
        doc = view->GetDocument();
    if (!doc)
        doc = IdsDocGetActiveDoc();
    if (!doc)
        return nullptr;
    if (!view) {
        view = dynamic_cast<CLumwiseView*>(doc->m_pActiveView);
        if (!view)
            view = FirstLumwiseView(doc);
    }
    if (!view)
        return nullptr;
    auto* roi = new CRoi(doc, view, nullptr, CRoi::kDefining);
    CPSheet sheet("New Cropping Area", AfxGetMainWnd());
    // The sheet is a local object, so it must not delete itself when its window goes.
    sheet.m_bAutoDelete = FALSE;
    sheet.AddPage(&roi->m_page);
    const INT_PTR answer = sheet.DoModal();
    if (answer == IDOK && roi->Cropped()) {
        // From now on OnActivateView treats the area as finished and adds its page on activation.
        roi->m_nFlags &= ~CRoi::kDefining;
        return roi;
    }
    // Cancelling takes the same way as a closing source: the cropped document is closed and the
    // object deletes itself.
    roi->OnDestroyBuf(&roi->m_srcItem, roi->Source());
    return nullptr;
}

void CreateCroppingArea()
{
    auto* view = dynamic_cast<CLumwiseView*>(IdsDocGetActiveView());
    if (!view || !view->GetDocument())
        return;
    // No pointer is kept, because the object lives on through its document links until
    // OnDestroyBuf deletes it.
    new CRoi(view->GetDocument(), view, nullptr, 0);
}

namespace
{

// The constructor of the static object below registers the command and the hook when the module is
// loaded.
struct InstallCropHook {
    InstallCropHook()
    {
        lw::AddDataToolCommand(
            lw::cmd::kCrop, [](CCmdTarget*, UINT) { CreateCroppingArea(); },
            "Lumcore/src/regions/CroppingArea.cpp");
        // The whole table is read, one entry changed and the table written back, so the other
        // hooks keep their values.
        LumwiseViewHooks views = GetLumwiseViewHooks();
        if (lw::ClaimHook("LumwiseViewHooks::newCroppingArea", "Lumcore/src/regions/CroppingArea.cpp"))
            views.newCroppingArea = [](CLumwiseDoc* doc, CPropertyPage** page) -> CLumwiseDoc* {
                CRoi* roi = NewCroppingArea(doc, nullptr);
                // The page handed out is a member of the cropping area and is valid only as long
                // as that lives.
                if (page)
                    *page = roi ? &roi->m_page : nullptr;
                return roi ? roi->Cropped() : nullptr;
            };
        SetLumwiseViewHooks(views);
    }
} g_installCropHook;

} // namespace
