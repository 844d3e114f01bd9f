// The event annotation: times, drawing, its text line, page and twins.

#include "AnnEvent.h"

#include "AnnProps.h"

#include "../../res/resource.h"
#include "AnnSheet.h"
#include "IdsDoc.h"
#include "IdsDocTemplate.h"
#include "LumcoreModule.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "Rois.h"
#include "SpotText.h"
#include "ViewPort.h"

#include "BstrFormat.h"
#include "VkRecording.h"
#include "mfc/CPaintDC.h"
#include "mfc/CPrintInfo.h"
#include "mfc/afxdd_.h"
#include "win32/appprofile.h"
#include "win32/debug.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

// Turns an absolute time, kept in 100-microsecond counts, into a line and a label in a view, and a
// view point back into a time. Drawing takes m_time through GetRelativeTime and GetIndexFromTime
// to a frame and then through the view port to pixels, while GetTimeFromPoint runs the opposite
// way. Construction attaches the document links first, because the time lookup and the twin
// requests read them. Twin requests go through Post to EventRequests::Run, which consults the set
// of living events before it follows the pointer. The setters store a changed value and hand it to
// the twins, and the property page edits colour copies that DoDataExchange later feeds to those
// setters.
UINT CAnnEvent::g_uNextID = 0;

IMPLEMENT_DYNCREATE(CAnnEvent, CLwPropPage)

BEGIN_MESSAGE_MAP(CAnnEvent, CLwPropPage)
ON_EN_CHANGE(IDC_EVENT_TEXT, &CAnnEvent::OnChangeText)
ON_BN_CLICKED(IDC_EVENT_TEXT_COLOR, &CAnnEvent::OnTextColor)
ON_BN_CLICKED(IDC_EVENT_BACKGROUND, &CAnnEvent::OnBackground)
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

// The events alive, so that a twin request that runs after its event went does nothing.
struct EventRequests {
    static std::set<CAnnEvent*>& Alive()
    {
        // Made on first use, so the set exists before the first event registers itself, whatever
        // the order of static construction.
        static std::set<CAnnEvent*> alive;
        return alive;
    }
    static void Run(CAnnEvent* event, int request)
    {
        // The pointer is only compared here, not followed, so it may belong to an event deleted
        // since the request was posted.
        if (!Alive().count(event))
            return;
        // Lowered before the twin is made, so a throwing creation does not leave the event marked
        // as pending.
        --event->m_nPending;
        try {
            if (request == 0)
                event->CreateSpotDocEvent();
            else if (request == 1)
                event->CreateSrcDocEvent();
        }
        LUMDOC_CATCH_BOX("CAnnEvent twin")
    }
};

namespace
{

constexpr UINT kEventStyle = LwTracker::solidLine | LwTracker::resizeOutside;

// 100-microsecond counts per unit of a time axis; 0 for no time unit.
long long CountsPerUnit(const CString& unit)
{
    switch (GetTimeFormatA(unit)) {
    case vkTimeMs:
        return 10;
    case vkTimeS:
        return 10000;
    case vkTimeMin:
        return 600000;
    case vkTimeHr:
        return 36000000;
    default:
        return 0;
    }
}

// The range test comes before the label array is read. Axis 0 can pass here, whereas GetTimeDim
// uses 0 to mean that there is no time axis.
bool IsTime(CLumwiseDoc* doc, int axis)
{
    return doc && axis >= 0 && axis < 6 && doc->m_strLabel[axis] == "t";
}

} // namespace

// --- Construction ---

CAnnEvent::CAnnEvent()
    : CLwPropPage(IDD_ANN_EVENT, lw::LumcoreModule(), FALSE),
      CAnnotation(nullptr, g_szRoiType, CPoint(0, 0), kEventStyle), m_docLink(this, 1), m_spotDocLink(this, 2)
{
    // Without a view InitCommon attaches no document, so this event has no time axis and asks for
    // no twin.
    m_strName = "E";
    SetID(UINT(-1));
    InitCommon(nullptr);
}

CAnnEvent::CAnnEvent(CLumwiseView* view, CPoint point, int srcTwin, int, UINT id)
    : CLwPropPage(IDD_ANN_EVENT, lw::LumcoreModule(), FALSE),
      CAnnotation(view, g_szRoiType, point, kEventStyle), m_docLink(this, 1), m_spotDocLink(this, 2)
{
    m_strName = "E";
    SetID(id);
    // Must come before the time lookup and the twin requests below, which read the document links
    // attached here.
    InitCommon(view);
    // The event passes itself as the exception so that it is not stacked below its own label.
    m_ptLabel = NewLabelPosition(view, point, this);
    m_rect.OffsetRect(m_ptLabel - m_rect.TopLeft());
    // The time comes from the point given, not from the label position, which may just have been
    // moved to the stack.
    m_time = GetTimeFromPoint(point);
    MeasureText();
    PostCreateSpotDocEvent();
    if (srcTwin)
        PostCreateSrcDocEvent();
}

CAnnEvent::CAnnEvent(CLumwiseView* view, const char* fields, int spotTwin)
    : CLwPropPage(IDD_ANN_EVENT, lw::LumcoreModule(), FALSE),
      CAnnotation(view, g_szRoiType, CPoint(0, 0), kEventStyle), m_docLink(this, 1), m_spotDocLink(this, 2)
{
    m_strName = "E";
    SetID(UINT(-1));
    InitCommon(view);
    // Rejected fields leave the event with the name, colours and zero time set so far. The
    // position and text must be in place before a twin is requested, since the twin is built from
    // them.
    SetInfo(fields);
    if (spotTwin)
        PostCreateSpotDocEvent();
}

// Shared by the three constructors. It registers the event for EventRequests::Run, takes the
// default colours from the profile and, given a view with a document, attaches the links.
void CAnnEvent::InitCommon(CLumwiseView* view)
{
    EventRequests::Alive().insert(this);
    // A COLORREF holds red in its low byte and green in the next, so the fallback 255 is red text
    // and 65535 a yellow background.
    m_crColor = COLORREF(lw::TheAppProfile().GetProfileInt("View", "EventForeground", 255));
    m_crBackground = COLORREF(lw::TheAppProfile().GetProfileInt("View", "EventBackground", 65535));
    if (view && view->GetDocument()) {
        m_docLink.Attach(view->GetDocument());
        AttachSpotDoc();
    }
}

// Leaves the link empty when the document has no spots manager or no average document yet.
// OnMessage can attach one later.
void CAnnEvent::AttachSpotDoc()
{
    if (CRois* rois = FindRois(m_docLink.m_pDoc))
        if (CLumwiseDoc* average = rois->GetAverageDoc())
            m_spotDocLink.Attach(average);
}

CAnnEvent::~CAnnEvent()
{
    // Taken out first, so a request still waiting in the message loop finds no event and returns.
    EventRequests::Alive().erase(this);
    // The twins go with it.
    if (CAnnEvent* twin = m_pSpotDocEvent) {
        // Both ends of the link are cleared before the delete. Otherwise the twin's destructor
        // would find this event and delete it a second time.
        m_pSpotDocEvent = nullptr;
        twin->m_pSrcDocEvent = nullptr;
        delete twin;
    }
    if (CAnnEvent* twin = m_pSrcDocEvent) {
        m_pSrcDocEvent = nullptr;
        twin->m_pSpotDocEvent = nullptr;
        delete twin;
    }
    LwTracker::Detach();
    m_spotDocLink.Detach();
    m_docLink.Detach();
}

// For example, a label at y 20 with height 16 ends at 36, so the next one goes to y 40 with the
// same x.
CPoint CAnnEvent::StackPosition(CLumwiseView* view, const CAnnEvent* except)
{
    CPoint stack(0, 0);
    CSemLock lock(view->m_lockTrackers, CSemLock::eLockShared);
    for (POSITION pos = view->m_trackers.GetHeadPosition(); pos;) {
        auto* e = dynamic_cast<CAnnEvent*>(view->m_trackers.GetNext(pos));
        if (e && e != except && e->m_ptLabel.y + e->m_rect.Height() > stack.y)
            stack = CPoint(e->m_ptLabel.x, e->m_ptLabel.y + e->m_rect.Height() + 4);
    }
    return stack;
}

CAnnEvent* CAnnEvent::CreateAnnEvent(CLumwiseView* view, int srcTwin, int synchronise, UINT id)
{
    if (!view || !view->GetDocument())
        return nullptr;
    // The stack position serves as the click point too, so the new event takes its time from the
    // frame found there.
    const CPoint stack = StackPosition(view, nullptr);
    auto* event = new CAnnEvent(view, stack, srcTwin, synchronise, id);
    view->TrackSetFocus(event, false);
    return event;
}

// Replaces the click coordinate along a displayed time axis with that of the stack and keeps the
// other. With time across an image, a click at (200, 150) and a stack at (40, 64) give (40, 150).
// OnDraw later moves the label to its line along the time axis anyway.
CPoint CAnnEvent::NewLabelPosition(CLumwiseView* view, CPoint click, const CAnnEvent* except)
{
    if (!view)
        return click;
    const CPoint stack = StackPosition(view, except);
    CLumwiseDoc* doc = view->GetDocument();
    const bool xTime = IsTime(doc, view->m_aAxisOrder[2]);
    const bool yTime = IsTime(doc, view->m_aAxisOrder[3]);
    const bool zTime = IsTime(doc, view->m_aAxisOrder[4]);
    CPoint p = click;
    switch (view->m_nPort) {
    case vpm1DGraph:
    case vpmMultiLines:
        if (xTime)
            p.x = stack.x;
        break;
    case vpm2DImage:
        if (xTime)
            p.x = stack.x;
        if (yTime)
            p.y = stack.y;
        break;
    case vpm3DOrthogonal:
        // Time on one of the three displayed axes takes both coordinates from the stack, unlike
        // the flat image above.
        if (xTime || yTime || zTime)
            p = stack;
        break;
    case vpm3DTiled:
        if (zTime)
            p = stack;
        if (xTime)
            p.x = stack.x;
        break;
    default:
        break;
    }
    return p;
}

void CAnnEvent::SetID(UINT id)
{
    // UINT(-1) asks for the next free-running number. Another value is taken as it is and leaves
    // the counter unchanged; SynchronizeEventView relies on this to give two views an event with
    // the same ID.
    m_nID = id == UINT(-1) ? g_uNextID++ : id;
}

// --- Values passed between twins ---

HRESULT CAnnEvent::put_Text(const char* text)
{
    const CString s = ScriptText(text);
    if (s == m_strName)
        return S_OK;
    // Stored before the twins are told. Each twin calls back with the same text, meets the
    // equality test above and stops, which ends the exchange.
    m_strName = s;
    if (m_pSpotDocEvent)
        m_pSpotDocEvent->put_Text(s);
    if (m_pSrcDocEvent)
        m_pSrcDocEvent->put_Text(s);
    MeasureText();
    if (m_pView)
        m_pView->Invalidate(FALSE);
    return S_OK;
}

// Passes the time on with the same stop as put_Text. No measuring is needed, because OnDraw sizes
// the label anew from the text it shows.
HRESULT CAnnEvent::put_Time(long long time)
{
    if (time == m_time)
        return S_OK;
    m_time = time;
    if (m_pSpotDocEvent)
        m_pSpotDocEvent->put_Time(time);
    if (m_pSrcDocEvent)
        m_pSrcDocEvent->put_Time(time);
    if (m_pView)
        m_pView->Invalidate(FALSE);
    return S_OK;
}

// A colour of both twins: each changes only when it differs, so the echo stops.
HRESULT CAnnEvent::SetTwinColor(COLORREF CAnnotation::*member, HRESULT (CAnnEvent::*setter)(COLORREF),
                                COLORREF value)
{
    if (value == this->*member)
        return S_OK;
    // Must be written before the twins' setters run, since their call back here ends at the
    // comparison above. The member and the setter passed in have to name the same colour.
    this->*member = value;
    if (m_pView)
        m_pView->Invalidate(TRUE);
    if (m_pSpotDocEvent)
        (m_pSpotDocEvent->*setter)(value);
    if (m_pSrcDocEvent)
        (m_pSrcDocEvent->*setter)(value);
    return S_OK;
}

HRESULT CAnnEvent::put_Color(COLORREF value)
{
    return SetTwinColor(&CAnnotation::m_crColor, &CAnnEvent::put_Color, value);
}

HRESULT CAnnEvent::put_BackgroundColor(COLORREF value)
{
    return SetTwinColor(&CAnnotation::m_crBackground, &CAnnEvent::put_BackgroundColor, value);
}

// Takes over colours, text and time, but not the ID or the label position.
void CAnnEvent::CopyFrom(CAnnEvent* other)
{
    if (!other || other == this)
        return;
    m_crColor = other->m_crColor;
    m_crBackground = other->m_crBackground;
    m_strName = other->m_strName;
    m_time = other->m_time;
    MeasureText();
    // The copy goes on in this one direction only. There is no equality test here, so copying to
    // the source twin as well would make the two call each other without end.
    if (m_pSpotDocEvent)
        m_pSpotDocEvent->CopyFrom(this);
    if (m_pView)
        m_pView->Invalidate(TRUE);
}

// Matches events of the two views by ID, then deletes the one in the target view, or creates it if
// absent and copies this event into it.
void CAnnEvent::SynchronizeEventView(CLumwiseView* from, CLumwiseView* to, int deleteIt)
{
    if (!from || !to || from == to)
        return;
    CAnnEvent* found = nullptr;
    {
        // The shared lock ends with this block, before an event is deleted or created. Creation
        // takes the lock itself in StackPosition.
        CSemLock lock(to->m_lockTrackers, CSemLock::eLockShared);
        for (POSITION pos = to->m_trackers.GetHeadPosition(); pos && !found;)
            if (auto* e = dynamic_cast<CAnnEvent*>(to->m_trackers.GetNext(pos)); e && e->m_nID == m_nID)
                found = e;
    }
    if (deleteIt) {
        // Deleting null does nothing, so a target view without this event needs no test.
        delete found;
        return;
    }
    if (!found)
        found = CreateAnnEvent(to, 1, 0, m_nID);
    if (found)
        found->CopyFrom(this);
}

// --- Times ---

int CAnnEvent::GetTimeDim() const
{
    // Zero stands for no document, no axis labelled "t", and a time label on axis 0 alike; callers
    // therefore treat only a result above 0 as a time axis.
    CLumwiseDoc* doc = m_docLink.m_pDoc;
    if (!doc)
        return 0;
    for (int i = 0; i < std::min(doc->m_nDims, 6); ++i)
        if (doc->m_strLabel[i] == "t")
            return i;
    return 0;
}

// The document pointer is followed only for an axis above 0, which GetTimeDim returns only when a
// document is attached.
CString CAnnEvent::GetUnit() const
{
    const int td = GetTimeDim();
    return td > 0 ? m_docLink.m_pDoc->m_strUnit[td] : CString();
}

// Yields the acquisition date itself when there is no time axis or its unit is not a time, and 0
// without a document.
long long CAnnEvent::GetTimeFromPoint(const CPoint& point) const
{
    CLumwiseDoc* doc = m_docLink.m_pDoc;
    if (!doc)
        return 0;
    const long long date = doc->m_date;
    const int td = GetTimeDim();
    if (td <= 0)
        return date;
    // The view's current frame is the answer when the port gives no index on the time axis, as
    // when time is not one of the displayed axes.
    int index = m_pView ? m_pView->m_current[td] : 0;
    if (m_pView && m_pView->m_pPort) {
        CIndex at(-1);
        m_pView->m_pPort->PointToIndex(at, point, 0.5);
        if (at[td] != -1)
            index = at[td];
    }
    double v = index;
    // A scale is the length of the whole axis, so one frame lasts scale / size. With a scale of 10
    // s and 100 frames, index 25 gives 2.5 s, or 25000 counts after the date. With no scale the
    // position table gives the time, and failing that the bare index stands.
    if (doc->m_dScale[td] != 0 && doc->m_aSize[td] > 0)
        v = double(index) * doc->m_dScale[td] / doc->m_aSize[td];
    else if (index >= 0 && index < doc->m_aPosition[td].GetSize())
        v = doc->m_aPosition[td][index];
    const long long f = CountsPerUnit(doc->m_strUnit[td]);
    if (f == 0)
        return date;
    return static_cast<long long>(v * double(f)) + date;
}

double CAnnEvent::GetRelativeTime(int axis) const
{
    CLumwiseDoc* doc = m_docLink.m_pDoc;
    if (!doc)
        return 0;
    if (axis == 0)
        axis = GetTimeDim();
    if (axis <= 0 || axis >= 6)
        return 0;
    // Taken as an integer difference first, so the large absolute counts lose no precision in a
    // double.
    const long long d = m_time - static_cast<long long>(doc->m_date);
    const long long f = CountsPerUnit(doc->m_strUnit[axis]);
    // Without a time unit the raw count difference is returned, with no rounding offset.
    if (f == 0)
        return double(d);
    // Half a millisecond up in every unit, so that all units round alike.
    return (double(d) + 5.0) / double(f);
}

// The inverse of the frame-to-time step in GetTimeFromPoint, with the result held between 0 and
// the last frame.
int CAnnEvent::GetIndexFromTime(double t, int axis) const
{
    CLumwiseDoc* doc = m_docLink.m_pDoc;
    if (!doc)
        return 0;
    if (axis == 0)
        axis = GetTimeDim();
    if (axis <= 0 || axis >= 6)
        return 0;
    const int size = doc->m_aSize[axis];
    long long index = 0;
    if (doc->m_dScale[axis] != 0) {
        // With a scale of 10 s and 100 frames, 2.5005 s gives 25.005 and so frame 25. The half
        // millisecond added in GetRelativeTime keeps a value a hair under 2.5 from being cut to
        // frame 24.
        const double v = t * size / doc->m_dScale[axis];
        // Infinity and NaN become frame 0, and the clamp keeps the value inside the range of long
        // long, outside which the cast would be undefined.
        index = std::isfinite(v) ? static_cast<long long>(std::clamp(v, -1e18, 1e18)) : 0;
    } else {
        const INT_PTR count = doc->m_aPosition[axis].GetSize();
        // Stands when no position lies after t, and the final clamp turns it into the last frame.
        index = count;
        for (INT_PTR i = 0; i < count; ++i)
            if (doc->m_aPosition[axis][i] > t) {
                // The frame that began last at or before t. With positions 0, 2 and 5 and t = 3,
                // the first larger one is at 2, so the index is 1. A time before the first
                // position gives -1, clamped to 0 below.
                index = i - 1;
                break;
            }
    }
    return int(std::clamp<long long>(index, 0, std::max(size - 1, 0)));
}

CString CAnnEvent::RelativeTimeText(long long d)
{
    const char* sign = d < 0 ? "-" : "+";
    // Negating in unsigned arithmetic also covers the most negative value, whose positive
    // counterpart does not fit in long long.
    const unsigned long long a =
        d < 0 ? 0ull - static_cast<unsigned long long>(d) : static_cast<unsigned long long>(d);
    // Rounds to 10 ms, in milliseconds: 12344 counts are 1234.4 ms and become 1230, written
    // "+1:230 ms". A difference under 50 counts shows as 0 ms.
    const unsigned long long total = ((a + 50) / 100) * 10;
    const unsigned long long h = total / 3600000, m = (total % 3600000) / 60000, s = (total % 60000) / 1000,
                             ms = total % 1000;
    CString text;
    // The largest nonzero unit picks the form, and the milliseconds are dropped when they are 0:
    // 37230000 counts give "+1:02:03 s".
    if (h > 0) {
        if (ms == 0)
            text.Format("%s%llu:%02llu:%02llu s", sign, h, m, s);
        else
            text.Format("%s%llu:%02llu:%02llu:%03llu ms", sign, h, m, s, ms);
    } else if (m > 0) {
        if (ms == 0)
            text.Format("%s%llu:%02llu s", sign, m, s);
        else
            text.Format("%s%llu:%02llu:%03llu ms", sign, m, s, ms);
    } else if (s == 0) {
        text.Format("%s%llu ms", sign, ms);
    } else if (ms == 0) {
        text.Format("%s%llu s", sign, s);
    } else {
        text.Format("%s%llu:%03llu ms", sign, s, ms);
    }
    return text;
}

void CAnnEvent::MeasureText()
{
    CSize extent(0, 0);
    // Without a window there is no device context to measure with, and the rectangle shrinks to
    // its top left corner.
    if (m_pView && m_pView->m_hWnd) {
        CClientDC dc(m_pView);
        extent = dc.GetTextExtent(m_strName, m_strName.GetLength());
    }
    m_rect.right = m_rect.left + extent.cx;
    m_rect.bottom = m_rect.top + extent.cy;
}

// --- Drawing ---

CString CAnnEvent::LabelText(bool showTime) const
{
    CString text = m_strName;
    if (showTime || text.IsEmpty()) {
        // Reads the frame under the rectangle's corner, so the rectangle must already be in place
        // when this is called. The sign is positive when the shown frame lies after the event.
        const long long d = GetTimeFromPoint(m_rect.TopLeft()) - m_time;
        if (d != 0) {
            if (!text.IsEmpty())
                text += ": ";
            text += RelativeTimeText(d);
        } else if (text.IsEmpty()) {
            text = "0 ms";
        }
    }
    return " " + text + " ";
}

// Draws the line for the display mode, moves the label to it, then writes the text. A document
// without a time axis gets the label alone.
void CAnnEvent::OnDraw(CDC* dc)
{
    if (!dc || !m_bVisible || !m_pView)
        return;
    CLumwiseDoc* doc = m_docLink.m_pDoc;
    dc->SetTextColor(m_crColor);
    dc->SetBkColor(m_crBackground);
    dc->SetBkMode(OPAQUE);
    // Starts from the stored label position on each drawing. The shifts below change only m_rect,
    // so m_ptLabel keeps the place the user chose.
    m_rect.OffsetRect(m_ptLabel - m_rect.TopLeft());
    CPen pen(PS_SOLID, 1, m_crBackground);
    CPen* oldPen = dc->SelectObject(&pen);
    bool showTime = true;
    const int td = GetTimeDim();
    CViewPort* port = m_pView->m_pPort;
    // A time axis above 0 also means that the writes to index[0] below cannot overwrite the frame.
    if (doc && port && td > 0) {
        const int i = GetIndexFromTime(GetRelativeTime(td), td);
        const int ax = m_pView->m_aAxisOrder[2], ay = m_pView->m_aAxisOrder[3], az = m_pView->m_aAxisOrder[4];
        auto point = [&](const CIndex& index) {
            POINT p{};
            port->IndexToPoint(p, index, 0.5);
            return CPoint(p);
        };
        auto line = [&](CPoint p, CPoint q) {
            dc->MoveTo(p.x, p.y);
            dc->LineTo(q.x, q.y);
        };
        // A line along axis `along` from 0 to its size; the start and end points.
        auto span = [&](CIndex index, int along, CPoint& p, CPoint& q) {
            // The index was passed by value, so a second span from the same caller starts with
            // this axis as it was before.
            index[along] = 0;
            p = point(index);
            index[along] = doc->m_aSize[along];
            q = point(index);
            line(p, q);
        };
        CPoint p, q;
        switch (m_pView->m_nPort) {
        case vpm1DGraph:
            if (ax == td) {
                CIndex index(0);
                index[td] = i;
                index[0] = 1;
                p = point(index);
                index[0] = 0;
                q = point(index);
                line(p, q);
                m_rect.OffsetRect(p.x - m_rect.left, 0);
            }
            break;
        case vpm2DImage: {
            CIndex index(0);
            index[td] = i;
            if (ax == td) {
                span(index, ay, p, q);
                m_rect.OffsetRect(p.x - m_rect.left, 0);
            } else if (ay == td) {
                span(index, ax, p, q);
                m_rect.OffsetRect(0, p.y - m_rect.top);
            }
            break;
        }
        case vpm3DOrthogonal: {
            // Axes left at -1 are not fixed to a frame. The time axis is set next, and span fills
            // in the axis it runs along.
            CIndex index(-1);
            index[td] = i;
            if (ax == td) {
                span(index, ay, p, q);
                // The label is moved before the second span, which overwrites p and q.
                m_rect.OffsetRect(p.x - m_rect.left, 0);
                span(index, az, p, q);
            } else if (ay == td) {
                span(index, ax, p, q);
                m_rect.OffsetRect(0, p.y - m_rect.top);
                span(index, az, p, q);
            } else if (az == td) {
                span(index, ax, p, q);
                m_rect.OffsetRect(0, p.y - m_rect.top);
                // The label stands 10 pixels right of the end of the line along the horizontal
                // axis.
                m_rect.OffsetRect(q.x + 10 - m_rect.left, 0);
                span(index, ay, p, q);
            }
            break;
        }
        case vpm3DTiled:
            showTime = false;
            if (az == td) {
                CIndex index(0);
                index[ay] = doc->m_aSize[ay];
                index[td] = i;
                p = point(index);
                CClientDC measure(m_pView);
                const int h = measure.GetTextExtent(m_strName, m_strName.GetLength()).cy;
                // Raised by the text height, so the bottom of the label rather than its top meets
                // the point.
                m_rect.OffsetRect(p.x - m_rect.left, p.y - h - m_rect.top);
            }
            break;
        case vpmMultiLines:
            showTime = false;
            if (ax == td) {
                // One line across every graph tile; the label stands on the first.
                CIndex index(0);
                index[td] = i;
                std::vector<std::pair<POINT, POINT>> spans;
                port->GraphTileSpans(index, spans);
                for (size_t k = 0; k < spans.size(); ++k) {
                    line(spans[k].first, spans[k].second);
                    if (k == 0)
                        m_rect.OffsetRect(spans[k].first.x - m_rect.left, 0);
                }
            }
            break;
        default:
            break;
        }
    }
    // The old pen goes back before the local pen is destroyed, because GDI must not delete a pen
    // that is still selected.
    dc->SelectObject(oldPen);
    // Comes after the shifts above, since the time in the text depends on where the rectangle
    // stands, and before the client limits below, which must not alter that time.
    const CString text = LabelText(showTime);
    const CSize extent = dc->GetTextExtent(text, text.GetLength());
    m_rect.right = m_rect.left + extent.cx;
    m_rect.bottom = m_rect.top + extent.cy;
    CRect client;
    m_pView->GetClientRect(&client);
    // The right edge is handled before the left and the bottom before the top. A label larger than
    // the client area therefore keeps its beginning visible.
    if (m_rect.right > client.right)
        m_rect.OffsetRect(client.right - m_rect.right, 0);
    if (m_rect.left < client.left)
        m_rect.OffsetRect(client.left - m_rect.left, 0);
    if (m_rect.bottom > client.bottom)
        m_rect.OffsetRect(0, client.bottom - m_rect.bottom);
    if (m_rect.top < client.top)
        m_rect.OffsetRect(0, client.top - m_rect.top);
    dc->TextOut(m_rect.left, m_rect.top, text, text.GetLength());
    if (IsSelected())
        DrawSelectionFrame(dc);
}

BOOL CAnnEvent::OnTrack(CWnd* wnd, POINT point, BOOL allowInvert, CWnd* clip)
{
    const BOOL moved = CAnnotation::OnTrack(wnd, point, allowInvert, clip);
    if (moved) {
        // The tracker has moved m_rect only. Without this copy the next OnDraw would put the label
        // back at its old place, and measuring again undoes a change of size.
        m_ptLabel = m_rect.TopLeft();
        MeasureText();
    }
    return moved;
}

void CAnnEvent::OnCloseView()
{
    // The links are cut on both sides before the base class closes the event, so the destructor
    // finds no twin to delete and the event in the other document stays.
    if (m_pSrcDocEvent)
        m_pSrcDocEvent->m_pSpotDocEvent = nullptr;
    if (m_pSpotDocEvent)
        m_pSpotDocEvent->m_pSrcDocEvent = nullptr;
    m_pSrcDocEvent = m_pSpotDocEvent = nullptr;
    CAnnotation::OnCloseView();
}

void CAnnEvent::OnViewLButtonDlbClk(UINT, POINT)
{
    // The page works on these copies. The event's own colours change only when DoDataExchange
    // saves.
    m_crPageColor = m_crColor;
    m_crPageBackground = m_crBackground;
    lw::RunAnnotationSheet(m_pView, "Annotation Event Properties", this);
}

long CAnnEvent::OnViewRButtonDown(UINT flags, POINT point)
{
    return PropertiesMenu(flags, point);
}

void CAnnEvent::OnViewPrint(CDC* dc, CPrintInfo* info)
{
    if (!dc || !info || !m_pView)
        return;
    CRect client;
    m_pView->GetClientRect(&client);
    if (client.Width() <= 0)
        return;
    // One factor, from the widths, scales both directions and so keeps the proportions. With a
    // client 500 wide and a print area 2000 wide, a label at (30, 20) prints at (120, 80).
    const double f = double(info->m_rectDraw.Width()) / client.Width();
    dc->TextOut(int(m_rect.left * f), int(m_rect.top * f), m_strName, m_strName.GetLength());
}

// Refused without touching m_strName, which holds the label text; a change there has to reach the
// twins and the measuring too, as put_Text with a const char* does.
HRESULT CAnnEvent::put_Name(BSTR)
{
    return E_FAIL;
}

HRESULT CAnnEvent::put_Text(BSTR)
{
    return E_FAIL;
}

// --- Text line ---

CString CAnnEvent::GetInfo()
{
    CString line;
    // The tag "Event" and its tab take 6 characters. The twin builders cut them off with Mid(6),
    // because SetInfo expects the fields alone.
    line.Format("Event\t%lld\t%d\t%d\t%d\t%d\t\"%s\"", m_time, int(m_ptLabel.x), int(m_ptLabel.y),
                int(m_crColor), int(m_crBackground), static_cast<const char*>(m_strName));
    return line;
}

void CAnnEvent::SetInfo(const char* fields)
{
    if (!fields)
        return;
    long long time = 0;
    int x = 0, y = 0, fg = 0, bg = 0, used = 0;
    // The %n does not count in the result of sscanf, so 5 means that the numbers were read, and
    // used then gives the offset at which the quoted text must begin.
    if (std::sscanf(fields, "%lld\t%d\t%d\t%d\t%d\t%n", &time, &x, &y, &fg, &bg, &used) != 5 || used == 0)
        return;
    // The quoted text: up to 256 characters that are no quote and no line feed, then the quote.
    // An empty text is a text too, so an event without one survives a save and a paste.
    const char* p = fields + used;
    if (*p != '"')
        return;
    ++p;
    const char* end = p;
    while (*end && *end != '"' && *end != '\n' && end - p < 256)
        ++end;
    if (*end != '"')
        return;
    if (!lw::spots::PositionInBounds(x) || !lw::spots::PositionInBounds(y))
        return;
    // Nothing is stored until the whole line has passed its checks, so a rejected line leaves the
    // event as it was. The fields are set directly, so existing twins are not told.
    m_time = time;
    m_ptLabel = CPoint(x, y);
    m_rect.OffsetRect(m_ptLabel - m_rect.TopLeft());
    m_crColor = COLORREF(fg);
    m_crBackground = COLORREF(bg);
    m_strName = CString(p, int(end - p));
    MeasureText();
    if (m_pView)
        m_pView->Invalidate(FALSE);
}

void CAnnEvent::Move(CSize delta, bool record)
{
    // The rectangle moves at once too, so a read follows the move before the next drawing (and a
    // put of the same value again moves nothing).
    m_ptLabel += delta;
    m_rect.OffsetRect(delta);
    if (record)
        lw::RecordStatement(BstrFormatW(u"DataDocuments.ActiveView.Annotations.ActiveAnnotation.Move %d,%d\r",
                                        int(delta.cx), int(delta.cy)));
    if (m_pView)
        m_pView->Invalidate(TRUE);
}

// --- Twins ---

void CAnnEvent::Post(int request)
{
    // Raised before posting, because Run lowers it again. A post that fails never reaches Run, so
    // the count is taken back here.
    ++m_nPending;
    if (!lw::PostToGuiThread([this, request] { EventRequests::Run(this, request); }))
        --m_nPending;
}

// Posts nothing while a twin exists, or while the average document is missing or has no view to
// hold one. OnMessage asks again when a view appears.
void CAnnEvent::PostCreateSpotDocEvent()
{
    if (m_pSpotDocEvent || !m_spotDocLink.m_pDoc || !m_spotDocLink.m_pDoc->GetFirstView())
        return;
    Post(0);
}

// Searches the open documents of the template for one whose spots manager has this event's
// document as its average. Null means that this document is no such result.
CLumwiseDoc* CAnnEvent::FindSourceDoc() const
{
    CLumwiseDoc* mine = m_docLink.m_pDoc;
    CIdsDocTemplate* tmpl = IdsDocGetTemplate();
    if (!mine || !tmpl)
        return nullptr;
    for (POSITION pos = tmpl->GetFirstDocPosition(); pos;) {
        auto* doc = dynamic_cast<CLumwiseDoc*>(tmpl->GetNextDoc(pos));
        if (CRois* rois = doc ? FindRois(doc) : nullptr; rois && rois->GetAverageDoc() == mine)
            return doc;
    }
    return nullptr;
}

void CAnnEvent::PostCreateSrcDocEvent()
{
    if (m_pSrcDocEvent || !FindSourceDoc())
        return;
    Post(1);
}

void CAnnEvent::CreateSpotDocEvent()
{
    // Checked again because time has passed since the request: an earlier request may have made
    // the twin, or the document may have gone.
    if (m_pSpotDocEvent || !m_spotDocLink.m_pDoc)
        return;
    auto* view = dynamic_cast<CLumwiseView*>(m_spotDocLink.m_pDoc->GetFirstView());
    if (!view)
        return;
    const CString line = GetInfo();
    // The last argument lets the twin ask for a twin of its own, should its document have an
    // average document as well.
    auto* twin = new CAnnEvent(view, line.Mid(6), 1);
    // Set on both sides, since the setters, the destructor and OnCloseView each rely on the link
    // being mutual.
    m_pSpotDocEvent = twin;
    twin->m_pSrcDocEvent = this;
    view->Invalidate(FALSE);
}

void CAnnEvent::CreateSrcDocEvent()
{
    if (m_pSrcDocEvent)
        return;
    CLumwiseDoc* source = FindSourceDoc();
    auto* view = source ? dynamic_cast<CLumwiseView*>(source->GetFirstView()) : nullptr;
    if (!view)
        return;
    const CString line = GetInfo();
    // Passing 0 keeps the new event from asking for a spot-document twin, because this event
    // already is that twin.
    auto* twin = new CAnnEvent(view, line.Mid(6), 0);
    twin->m_pSpotDocEvent = this;
    m_pSrcDocEvent = twin;
    view->Invalidate(FALSE);
}

// The address of the link tells which document is speaking: the event's own or the average
// document.
UINT CAnnEvent::OnMessage(void* item, UINT code, UINT_PTR wParam, LONG_PTR lParam)
{
    if (item == &m_docLink) {
        if (code == 18) {
            // The message carries a document in wParam here. It must be attached before the
            // request, which returns at once on an empty link.
            m_spotDocLink.Attach(reinterpret_cast<CLumwiseDoc*>(wParam));
            PostCreateSpotDocEvent();
        } else if (code == brmCurrentChanged) {
            // The label shows the distance from the current frame, so a step along another axis or
            // in another view needs no redraw.
            if (m_pView && reinterpret_cast<CLumwiseView*>(wParam) == m_pView && int(lParam) == GetTimeDim())
                m_pView->Invalidate(FALSE);
        } else if (code == brmDateChanged) {
            // The line's place follows from m_time minus the document's date, so a new date shifts
            // it although m_time stays.
            if (m_pView)
                m_pView->Invalidate(TRUE);
        }
    } else if (item == &m_spotDocLink) {
        // An earlier request may have been dropped because the average document had no view.
        if (code == brmViewInitialUpdate) {
            if (!m_pSpotDocEvent)
                PostCreateSpotDocEvent();
        } else if (code == brmCanCloseView) {
            // The twin is let go, not deleted, when its own view is closing. The request that
            // follows makes a new one if the document still has a view when it runs.
            if (m_pSpotDocEvent && m_pSpotDocEvent->m_pView == reinterpret_cast<CLumwiseView*>(wParam)) {
                m_pSpotDocEvent->m_pSrcDocEvent = nullptr;
                m_pSpotDocEvent = nullptr;
            }
            if (!m_pSpotDocEvent)
                PostCreateSpotDocEvent();
        }
    }
    return 1;
}

// --- The page ---

void CAnnEvent::DoDataExchange(CDataExchange* pDX)
{
    CLwPropPage::DoDataExchange(pDX);
    // Filling the page ends in this branch. The timestamp is only displayed and not read back on
    // saving.
    if (!pDX->m_bSaveAndValidate) {
        CString text = m_strName;
        DDX_Text(pDX, IDC_EVENT_TEXT, text);
        CString stamp = CLongTime(m_time).Format("%#c");
        DDX_Text(pDX, IDC_EVENT_TIMESTAMP, stamp);
        return;
    }
    CString text;
    DDX_Text(pDX, IDC_EVENT_TEXT, text);
    const bool record = lw::IsRecording();
    // Unchanged values are neither set nor recorded. A changed one goes through its setter, so the
    // twins follow, and the statement is then built from the value as stored.
    if (text != m_strName) {
        put_Text(text);
        if (record)
            lw::RecordStatement(
                BstrFormat("\tDataDocuments.ActiveView.Annotations.ActiveAnnotation.Text = \"%s\"\t",
                           static_cast<const char*>(lw::MacroQuote(m_strName))));
    }
    if (m_crPageColor != m_crColor) {
        put_Color(m_crPageColor);
        if (record)
            lw::RecordStatement(BstrFormat(
                "\tDataDocuments.ActiveView.Annotations.ActiveAnnotation.Color = %d\t", int(m_crColor)));
    }
    if (m_crPageBackground != m_crBackground) {
        put_BackgroundColor(m_crPageBackground);
        if (record)
            lw::RecordStatement(
                BstrFormat("\tDataDocuments.ActiveView.Annotations.ActiveAnnotation.BackgroundColor = %d\t",
                           int(m_crBackground)));
    }
}

void CAnnEvent::OnChangeText()
{
    SetModified(TRUE);
}

void CAnnEvent::OnTextColor()
{
    // A cancelled choice leaves the page as it was. A new colour changes only the page's copy, and
    // the button is redrawn because OnDrawItem paints it from that copy.
    if (!ChooseSwatchColor(this, m_crPageColor))
        return;
    SetModified(TRUE);
    if (CWnd* button = GetDlgItem(IDC_EVENT_TEXT_COLOR))
        button->Invalidate(TRUE);
}

void CAnnEvent::OnBackground()
{
    if (!ChooseSwatchColor(this, m_crPageBackground))
        return;
    SetModified(TRUE);
    if (CWnd* button = GetDlgItem(IDC_EVENT_BACKGROUND))
        button->Invalidate(TRUE);
}

void CAnnEvent::OnDrawItem(int id, LPDRAWITEMSTRUCT item)
{
    if ((id != IDC_EVENT_TEXT_COLOR && id != IDC_EVENT_BACKGROUND) || !item) {
        Default();
        return;
    }
    const COLORREF color = id == IDC_EVENT_TEXT_COLOR ? m_crPageColor : m_crPageBackground;
    CDC* dc = CDC::FromHandle(item->hDC);
    CRect r(item->rcItem);
    // COLORREF(-1) stands for no colour, so the swatch gets its edge but no fill.
    if (color != COLORREF(-1))
        dc->FillSolidRect(&r, color);
    dc->DrawEdge(&r, (item->itemState & ODS_SELECTED) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
}
