// The view's side of its display ports: making and replacing them, positions, zoom, channels, and
// the events it forwards (under the document's shared buffer lock, then the drawing lock).

#include "BufferHold.h"
#include "LumwiseView.h"
#include "SchemePages.h"
#include "ViewColor.h"
#include "ViewInfoPage.h"
#include "ViewMessages.h"
#include "ViewPortHold.h"

#include "mfc/CFrameWnd.h"
#include "win32/hooks.h"
#include "win32/thread.h"

#include <algorithm>

// Builds the display ports of a view and passes document, zoom, scroll and size events on to them.
// m_pPort shows the view's document and m_pRelatedPort the transmitted one, if there is one; both
// are replaced together and may be null, so forwarders check for that. Calls into ports run under
// a CViewPortHold, which is dropped before trackers, pages or buffer references are told. Changes
// of port, channel or position end with a message to the document's m_bufRefList, so listeners see
// the new state.
void CLumwiseView::SetViewPort(ViewPortMode mode)
{
    CLumwiseDoc* doc = GetDocument();
    if (!doc)
        return;
    if (g_bSupportChannelsDim) {
        int order[6];
        GetAxisOrder(order);
        const int at = static_cast<int>(std::find(order, order + 6, 1) - order);
        // Swaps axis 1 into second place and keeps the order a permutation: 2,3,4,1,5,0 becomes
        // 2,1,4,3,5,0. If axis 1 is not found, at is 6 and nothing changes.
        if (at < 6 && at != 1) {
            order[at] = order[1];
            order[1] = 1;
            SetAxisOrder(order);
        }
    }
    // Documents with fewer dimensions support fewer modes, so others are replaced by the nearest
    // fallback. Values below 1 pass through, as they ask for no port.
    if (doc->m_nDims == 4) {
        if (mode != vpmMultiLines && mode != vpm1DGraph && mode != vpm2DImage && mode != vpm2DChannelTiled &&
            mode > 0)
            mode = vpm2DImage;
    } else if (doc->m_nDims == 3) {
        if (mode > vpm1DGraph)
            mode = vpm1DGraph;
    }
    // Compared after the fallback, so asking for an unsupported mode does not rebuild a port that
    // already shows its replacement.
    if (m_pPort && mode == m_nPort)
        return;
    {
        // Held from delete to creation, so that no forwarder that takes the hold meets a deleted
        // or half replaced port.
        lw::CViewPortHold lock(this);
        delete m_pPort;
        // Cleared at once because hiding the scroll bars below can send WM_SIZE back into this
        // view, whose handler would otherwise use the deleted port.
        m_pPort = nullptr;
        delete m_pRelatedPort;
        m_pRelatedPort = nullptr;
        if (m_hWnd) {
            ShowScrollBar(SB_VERT, FALSE);
            ShowScrollBar(SB_HORZ, FALSE);
        }
        // With a mode below 1 the view stays without ports and m_nPort keeps its former value.
        if (mode >= 1) {
            m_nPort = mode;
            // The last argument tells the ports apart by document: -1 for the view's own, 0 for
            // the transmitted one.
            m_pPort = CreateViewPort(this, mode, doc->m_nDataType, -1);
            if (CLumwiseDoc* related = doc->m_pTransmittedDoc) {
                m_pRelatedPort = CreateViewPort(this, mode, related->m_nDataType, 0);
                if (m_pRelatedPort)
                    m_pRelatedPort->SetZoom(-1, 0);
            }
            InvalidateRect(nullptr, FALSE);
        }
        m_viewPage.OnNewPort();
    }
    {
        CSemLock lock(m_lockTrackers, CSemLock::eLockShared);
        for (POSITION pos = m_trackers.GetHeadPosition(); pos;)
            m_trackers.GetNext(pos)->OnNewViewPort();
    }
    doc->m_bufRefList.OnMessage(brmViewPortChanged, reinterpret_cast<UINT_PTR>(this), m_nPort);
    if (m_pColorSchemePage)
        m_pColorSchemePage->UpdateControls();
    if (m_pTransmittedPage)
        m_pTransmittedPage->UpdateControls();
}

void CLumwiseView::SetChannel(int position, int channel)
{
    CLumwiseDoc* doc = GetDocument();
    if (!doc)
        return;
    {
        lw::CViewPortHold lock(this);
        // Only the upper end is limited: with three channels, 5 becomes 2. A negative channel is
        // passed on unchanged.
        channel = std::min(channel, doc->m_aSize[1] - 1);
        if (m_nColorDepth == 24) {
            // In 24 bit colour, position picks one of three colour slots, and one outside 0 to 2
            // stores nothing. At other depths position is ignored and there is a single channel.
            if (position >= 0 && position < 3 && position < m_docMap.m_aRgbChannel.GetSize())
                m_docMap.m_aRgbChannel[position] = channel;
        } else {
            m_docMap.m_nChannel = channel;
        }
    }
    // Called after the block above has dropped its hold, because OnNewAnalog takes one itself.
    OnNewAnalog();
    if (m_pColorPage)
        static_cast<CViewColor*>(m_pColorPage)->Update();
    doc->m_bufRefList.OnMessage(brmChannelChanged, reinterpret_cast<UINT_PTR>(this), channel);
}

// Stores a new position on one axis and spreads it to colour schemes or other views. Returns FALSE
// for a bad axis, a missing document or an unchanged position, and then nobody is notified.
BOOL CLumwiseView::SetCurrent(int axis, int value, BOOL synchronise, int docIndex, int)
{
    if (axis < 0 || axis > 5)
        return FALSE;
    CLumwiseDoc* doc = GetDocument(docIndex);
    if (!doc)
        return FALSE;
    value = std::min(std::max(value, 0), doc->m_aSize[axis] - 1);
    // An axis of size 0 makes the line above give -1, which this brings back to 0.
    value = std::max(value, 0);
    if (value == m_current[axis])
        return FALSE;
    m_current[axis] = value;
    // Axis 1 is the channel, so a move along it changes which channel the active colour scheme
    // shows. Each interface is released only if it was obtained, and a failure on the way just
    // skips the scheme update.
    if (axis == 1) {
        IColorSchemeCollection* schemes = nullptr;
        if (SUCCEEDED(get_ColorSchemes(docIndex, &schemes)) && schemes) {
            IColorScheme* active = nullptr;
            if (SUCCEEDED(schemes->get_ActiveColorScheme(m_nColorSchemeViewIndex, &active)) && active) {
                ISingleColorScheme* single = nullptr;
                if (SUCCEEDED(
                        active->QueryInterface(IID_ISingleColorScheme, reinterpret_cast<void**>(&single))) &&
                    single) {
                    single->put_Visible(m_nColorSchemeViewIndex, value, TRUE);
                    single->Release();
                    // The scheme may be shared: every view hears of the change.
                    OnColorCallback(-1, 0);
                }
                active->Release();
            }
            schemes->Release();
        }
        // This path does not look at synchronise; the view's own setting alone decides.
        if (m_nSynchronize) {
            if (auto sync = lw::CheckedHook(GetLumwiseViewHooks().syncCurrentWithSpotDocs,
                                            "LumwiseViewHooks::syncCurrentWithSpotDocs"))
                sync(doc, value, m_nViewNumber);
        }
    } else if (m_nSynchronize && synchronise) {
        CLumwiseDoc* main = GetDocument();
        // Locks are taken in the order view list, buffer, then the drawing lock of one other view
        // at a time. Code that needs several of them should keep this order to avoid a deadlock.
        CSemLock views(main->m_lockViews, CSemLock::eLockShared);
        lw::CBufferHold hold(this);
        for (POSITION pos = main->GetFirstViewPosition(); pos;) {
            auto* other = dynamic_cast<CLumwiseView*>(main->GetNextView(pos));
            if (!other || other == this)
                continue;
            const lw::CViewPortHold drawing(other, lw::CViewPortHold::kDrawing);
            if (other->m_pPort)
                other->m_pPort->SetPosition(axis, value, FALSE, docIndex);
        }
    }
    GetDocument()->m_bufRefList.OnMessage(brmCurrentChanged, reinterpret_cast<UINT_PTR>(this), axis);
    return TRUE;
}

// Posts the zoom instead of applying it, so it can be called from any thread and returns before
// the zoom takes effect. The result is always 1.
int CLumwiseView::SetZoom(int zoom)
{
    if (m_hWnd)
        PostMessage(lw::viewwnd::kSetZoom, static_cast<WPARAM>(zoom), 0);
    if (m_nSynchronize) {
        CLumwiseDoc* doc = GetDocument();
        CSemLock lock(doc->m_lockViews, CSemLock::eLockShared);
        for (POSITION pos = doc->GetFirstViewPosition(); pos;) {
            CView* other = doc->GetNextView(pos);
            // Posting does not wait for the other windows, so the view list lock is held only
            // briefly. OnSetZoom touches only its own ports, so the request does not travel back.
            if (other && other != this && other->m_hWnd && dynamic_cast<CLumwiseView*>(other))
                other->PostMessage(lw::viewwnd::kSetZoom, static_cast<WPARAM>(zoom), 0);
        }
    }
    return 1;
}

LRESULT CLumwiseView::OnSetZoom(WPARAM zoom, LPARAM)
{
    lw::CViewPortHold lock(this);
    ForPorts(true, [&](CViewPort* port) { port->SetZoom(static_cast<int>(zoom), 0); });
    return 0;
}

void CLumwiseView::OnLabelsChanged()
{
    // Ports and trackers are updated on the window's own thread: a call from another thread posts
    // a message whose handler calls this method again. A view without a window does the work
    // directly.
    if (m_hWnd && ::GetWindowThreadProcessId(m_hWnd, nullptr) != ::GetCurrentThreadId()) {
        PostMessage(lw::viewwnd::kLabelsChanged, 0, 0);
        return;
    }
    {
        lw::CViewPortHold lock(this);
        ForPorts(true, [](CViewPort* port) { port->OnLabelsChanged(); });
    }
    {
        CSemLock lock(m_lockTrackers, CSemLock::eLockShared);
        for (POSITION pos = m_trackers.GetHeadPosition(); pos;)
            m_trackers.GetNext(pos)->OnLabelsChanged();
    }
    if (CLumwiseDoc* doc = GetDocument(); doc && doc->m_pInfoPage)
        doc->m_pInfoPage->Update(FALSE);
}

LRESULT CLumwiseView::OnLabelsChangedMessage(WPARAM, LPARAM)
{
    OnLabelsChanged();
    return 0;
}

void CLumwiseView::OnResizeDoc()
{
    CLumwiseDoc* doc = GetDocument();
    if (!doc)
        return;
    m_mainRange.SetAll(doc->m_aSize);
    if (CLumwiseDoc* related = doc->m_pTransmittedDoc)
        m_relatedRange.SetAll(related->m_aSize);
    // The ranges and the current position are fitted to the new sizes before the ports hear of the
    // resize, so they do not read a position outside the document.
    m_current.Clip(doc->m_aSize, 0);
    m_docMap.SetNChannels(doc, 3);
    const lw::CViewPortHold drawing(this, lw::CViewPortHold::kDrawing);
    ForPorts(true, [](CViewPort* port) { port->OnResizeDoc(); });
    // The stretch collections keep one entry per channel, so their counts follow the size of axis
    // 1 in each document.
    if (m_pStretches)
        m_pStretches->put_Count(doc->m_aSize[1]);
    if (m_pRelatedStretches && doc->m_pTransmittedDoc)
        m_pRelatedStretches->put_Count(doc->m_pTransmittedDoc->m_aSize[1]);
}

void CLumwiseView::OnInvalidate(CIndexRange* range)
{
    if (!range)
        return;
    lw::CViewPortHold lock(this);
    if (m_pPort) {
        m_pPort->OnInvalidate(*range);
        // The related port is only told when the main port exists.
        if (m_pRelatedPort)
            m_pRelatedPort->OnInvalidate(*range);
    }
}

void CLumwiseView::OnNewAnalog()
{
    lw::CViewPortHold lock(this);
    ForPorts(true, [](CViewPort* port) { port->UpdateBitmap(); });
}

void CLumwiseView::OnMetaDataChanged(LONG a, LONG b, LONG c, VARIANT* value)
{
    lw::CViewPortHold lock(this);
    ForPorts(true, [&](CViewPort* port) { port->OnMetaDataChanged(a, b, c, value); });
}

void CLumwiseView::DeleteCachedViewData()
{
    const lw::CViewPortHold drawing(this, lw::CViewPortHold::kDrawing);
    ForPorts(true, [](CViewPort* port) { port->DeleteCachedData(); });
}

// Carries press, move and release alike to the main port, which has to tell them apart by flags.
// The related port does not get them.
void CLumwiseView::OnLButton(UINT flags, POINT point)
{
    lw::CViewPortHold lock(this);
    if (m_pPort)
        m_pPort->OnLButton(flags, point);
}

int CLumwiseView::OnFrameSizing(UINT side, RECT* rect)
{
    int result = 0;
    {
        const lw::CViewPortHold drawing(this, lw::CViewPortHold::kDrawing);
        // Each call overwrites result, so the last port asked decides; with no port it stays 0.
        ForPorts(true, [&](CViewPort* port) { result = port->OnFrameSizing(side, rect); });
    }
    return result;
}

void CLumwiseView::OnSize(UINT type, int cx, int cy)
{
    // The base class goes first, then ports, trackers and buffer references. The port hold and the
    // tracker lock sit in separate blocks so that they are not held together.
    CView::OnSize(type, cx, cy);
    {
        lw::CViewPortHold lock(this);
        ForPorts(true, [&](CViewPort* port) { port->OnSize(type, cx, cy); });
    }
    {
        CSemLock lock(m_lockTrackers, CSemLock::eLockShared);
        for (POSITION pos = m_trackers.GetHeadPosition(); pos;)
            m_trackers.GetNext(pos)->OnViewSize(type, cx, cy);
    }
    if (CLumwiseDoc* doc = GetDocument())
        doc->m_bufRefList.OnSizeView(this, type, cx, cy);
}

void CLumwiseView::OnHScroll(UINT code, UINT position, CScrollBar* bar)
{
    lw::CViewPortHold lock(this);
    // Horizontal scrolling reaches only the main port, while OnVScroll goes through ForPorts.
    if (m_pPort)
        m_pPort->OnHScroll(code, position, bar);
}

void CLumwiseView::OnVScroll(UINT code, UINT position, CScrollBar* bar)
{
    lw::CViewPortHold lock(this);
    ForPorts(true, [&](CViewPort* port) { port->OnVScroll(code, position, bar); });
}

BOOL CLumwiseView::OnEraseBkgnd(CDC* dc)
{
    // Without a port this returns FALSE, which tells Windows that the background has not been
    // erased.
    return m_pPort && m_pPort->OnEraseBkgnd(dc);
}
