// The view's drawing: layers and lock order of a paint, invalidation, colour modes and palettes,
// the render request it completes for its ports, and printing.

#include "LumwiseView.h"
#include "ViewColor.h"
#include "ViewPortHold.h"

#include "LwDataHolder.h"

#include "com/objbase.h"
#include "gdi/bitmap.h"
#include "mfc/CPaintDC.h"
#include "mfc/CPrintInfo.h"
#include "mfc/CString.h"

#include "win32/debug.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace
{

// Saves a DC's state for the scope.
class CSaveDC
{
  public:
    // The DC must not be null. The saved number, not just the last level, is restored, so states
    // that the drawing code saved and left open inside the scope are undone too.
    explicit CSaveDC(CDC* dc) : m_dc(dc), m_saved(dc->SaveDC()) {}
    ~CSaveDC() { m_dc->RestoreDC(m_saved); }
    CSaveDC(const CSaveDC&) = delete;
    CSaveDC& operator=(const CSaveDC&) = delete;

  private:
    CDC* m_dc;
    int m_saved;
};

// Writes to the debugger output and shows no box, since a box over the view would ask for a new
// paint and could fail the same way again.
void ReportPaintFailure(const char* what)
{
    CString text;
    text.Format("CLumwiseView::OnDraw: %s\n", what);
    ::OutputDebugStringA(text);
}

} // namespace

// Paints in layers: the trackers prepare, queued work runs, the ports draw under the hold, and the
// trackers draw on top. The hold and the tracker lock are taken one after the other here, never
// together; keep that order when adding a layer.
void CLumwiseView::OnDraw(CDC* dc)
{
    CLumwiseDoc* doc = GetDocument();
    if (!dc || !doc)
        return;
    CRect area;
    // A real paint touches only the rectangle Windows asks for. Any other DC, such as one for
    // printing, gets the whole client area.
    if (auto* paint = dynamic_cast<CPaintDC*>(dc))
        area = paint->m_ps.rcPaint;
    else
        GetClientRect(&area);
    dc->SetBkColor(RGB(0, 0, 0));
    dc->SetTextColor(RGB(255, 255, 255));
    if (m_bTrackersPresent) {
        CSemLock lock(m_lockTrackers, CSemLock::eLockShared);
        for (POSITION pos = m_trackers.GetHeadPosition(); pos;)
            m_trackers.GetNext(pos)->OnStartDraw(dc);
    }
    if (!m_afterStartDraw.empty()) {
        std::vector<std::function<void()>> work;
        // The list is emptied before its entries run. Work that queues more work then writes to a
        // fresh list, which waits for the next paint and can't disturb this loop.
        work.swap(m_afterStartDraw);
        for (auto& f : work)
            f();
    }
    lw::CViewPortHold hold(this);
    try {
        if (!m_pPort) {
            // Nothing to show: the background, so the window holds no stale picture.
            dc->FillSolidRect(&area, RGB(0, 0, 0));
        } else {
            CDC* target = dc;
            // The related image joins only in these three modes and only when m_nAlphaState is not
            // 1, the state that shows the main image alone.
            const bool merged =
                m_pRelatedPort && m_nAlphaState != 1 &&
                (m_nPort == vpm2DImage || m_nPort == vpm3DOrthogonal || m_nPort == vpm3DTiled);
            bool blend = false;
            if (merged) {
                CDC* relatedTarget = dc;
                // State 0 on the screen draws each image into its own buffer and blends them at
                // the end. When printing, and in state 2, the related image goes straight to the
                // DC.
                if (m_nAlphaState == 0 && !dc->IsPrinting()) {
                    CRect client;
                    GetClientRect(&client);
                    for (CMemDC* buffer : {&m_mergeMain, &m_mergeRelated}) {
                        buffer->Prepare(dc, client);
                        buffer->SetBkColor(dc->GetBkColor());
                        buffer->FillSolidRect(&area, dc->GetBkColor());
                    }
                    relatedTarget = &m_mergeRelated;
                    target = &m_mergeMain;
                    blend = true;
                }
                CSaveDC saved(relatedTarget);
                const int channel = m_current[1];
                m_current[1] = 0;
                m_pRelatedPort->Draw(relatedTarget, TRUE);
                m_current[1] = channel;
            }
            // Without blending the buffers are given back at once, so their memory is held only
            // while two images are merged on the screen.
            if (target == dc) {
                m_mergeMain.Free();
                m_mergeRelated.Free();
            }
            // State 2 shows the related image alone, so the main port does not draw its picture.
            if (!(merged && m_nAlphaState == 2)) {
                CSaveDC saved(target);
                m_pPort->Draw(target, FALSE);
            }
            if (blend)
                DrawMergeBitmaps(&m_mergeMain.m_bitmap, &m_mergeRelated.m_bitmap, dc, area.left, area.top,
                                 area.right, area.bottom);
            // The overlay goes to the DC itself and after the blend, which would otherwise cover
            // it or mix it with the images.
            m_pPort->DrawOverlay(dc);
        }
    } catch (CException* e) {
        TCHAR text[512] = "";
        e->GetErrorMessage(text, sizeof text);
        ReportPaintFailure(text);
        // MFC exceptions caught by pointer belong to the handler and must be deleted here.
        e->Delete();
    } catch (const std::exception& e) {
        ReportPaintFailure(e.what());
    }
    // Ends the hold before the tracker lock is taken. Both catch blocks lead here too, so the
    // trackers are drawn even after a failed picture.
    hold.Release();
    if (m_bTrackersPresent) {
        CSemLock lock(m_lockTrackers, CSemLock::eLockShared);
        for (POSITION pos = m_trackers.GetHeadPosition(); pos;) {
            LwTracker* t = m_trackers.GetNext(pos);
            {
                // Each tracker starts from the DC's own state, so a pen or font that one selects
                // does not reach the next.
                CSaveDC saved(dc);
                t->OnDraw(dc);
            }
            // A drag in progress shows its outline over the picture.
            CSaveDC saved(dc);
            t->DrawTrackFeedback(dc);
        }
    }
    // Only the active view, or the first one if none is active, brings the others up to date. If
    // every view did so, the paints would set each other off.
    CView* leading = doc->GetActiveView() ? doc->GetActiveView() : doc->GetFirstView();
    if (leading == this && !dc->IsPrinting()) {
        CSemLock lock(doc->m_lockViews, CSemLock::eLockShared);
        for (POSITION pos = doc->GetFirstViewPosition(); pos;) {
            CView* other = doc->GetNextView(pos);
            if (other && other != this && other->m_hWnd)
                other->UpdateWindow();
        }
    }
}

void CLumwiseView::Invalidate(BOOL erase)
{
    if (m_hWnd)
        CWnd::Invalidate(erase);
    // The trackers are told even when the view has no window yet, whereas InvalidateRect does
    // nothing without a window and a port.
    if (m_bTrackersPresent) {
        CSemLock lock(m_lockTrackers, CSemLock::eLockShared);
        for (POSITION pos = m_trackers.GetHeadPosition(); pos;)
            m_trackers.GetNext(pos)->OnViewInvalidate();
    }
}

void CLumwiseView::InvalidateRect(const RECT* rect, BOOL erase)
{
    if (!m_pPort || !m_hWnd)
        return;
    CWnd::InvalidateRect(rect, erase);
    if (m_bTrackersPresent) {
        CSemLock lock(m_lockTrackers, CSemLock::eLockShared);
        for (POSITION pos = m_trackers.GetHeadPosition(); pos;)
            m_trackers.GetNext(pos)->OnViewInvalidate();
    }
}

// --- Colour modes ---

int CLumwiseView::GetColor()
{
    // Reads back the mode that SetColor set. Any depth other than 8 counts as 2, whatever palette
    // is selected; an 8-bit view with neither the custom nor the gamma palette reports grey, 1.
    if (m_nColorDepth != 8)
        return 2;
    if (m_pPalette == m_pCustomPalette)
        return 0;
    if (m_pPalette == m_pGammaPalette)
        return 3;
    return 1;
}

void CLumwiseView::SetColor(int mode)
{
    CLumwiseDoc* doc = GetDocument();
    if (!doc)
        return;
    // Remembered before the ports are taken down, because the same mode has to be set up again
    // afterwards.
    const ViewPortMode shown = m_nPort;
    // With a colour scheme collection each requested mode becomes 2, so the palette modes exist
    // only for documents without one.
    if (doc->m_pColorSchemes || mode == 2) {
        mode = 2;
        if (m_nColorDepth != 24) {
            // The ports are taken down while the depth changes and built anew for the new depth.
            // Changing it under live ports would leave them with the old one.
            SetViewPort(vpmNone);
            m_nColorDepth = 24;
            SetViewPort(shown);
        }
    } else if (m_nColorDepth != 8) {
        SetViewPort(vpmNone);
        m_nColorDepth = 8;
        int first = -1;
        bool inTriple = false;
        // Looks for the first switched-on channel of the triple and whether the present one is
        // among them. With entries -1, 2, 3 and channel 0, the first is 2 and 0 is not in the
        // triple, so the view moves to channel 2; channel 3 would stay.
        for (int i = 0; i < 3 && i < m_docMap.m_aRgbChannel.GetSize(); ++i) {
            const int c = m_docMap.m_aRgbChannel[i];
            if (c >= 0 && first < 0)
                first = c;
            inTriple = inTriple || c == m_docMap.m_nChannel;
        }
        if (first >= 0 && !inTriple)
            m_docMap.m_nChannel = first;
        // Brings the channel into the document's range: channel 5 of 3 becomes 2. The lower limit
        // of 1 prevents a division by zero.
        m_docMap.m_nChannel %= std::max(doc->m_aSigSize[1], 1);
        SetViewPort(shown);
    }
    // Mode 2 matches none of these branches, so a 24-bit view keeps its earlier palette and kind.
    if (mode == 0) {
        m_pPalette = m_pCustomPalette;
        m_nPaletteKind = 1;
    } else if (mode == 1) {
        m_pPalette = m_pGreyPalette;
        m_nPaletteKind = 0;
    } else if (mode == 3) {
        m_pPalette = m_pGammaPalette;
        m_nPaletteKind = 2;
    }
    {
        lw::CViewPortHold hold(this);
        ForPorts(true, [&](CViewPort* port) { port->SetPalette(m_pPalette); });
    }
    InvalidateRect(nullptr, FALSE);
    // The view's own handle makes OnDoRealize select the palette as a foreground one.
    if (m_hWnd)
        OnDoRealize(reinterpret_cast<WPARAM>(m_hWnd), 0);
    if (m_pColorPage)
        static_cast<CViewColor*>(m_pColorPage)->Update();
}

void CLumwiseView::SetCustomPal(PALETTEENTRY* entries)
{
    // The array must hold 256 entries. With null the custom palette keeps its colours and the view
    // still asks for mode 0.
    if (entries && m_pCustomPalette)
        m_pCustomPalette->SetPaletteEntries(0, 256, entries);
    SetColor(0);
}

LRESULT CLumwiseView::OnDoRealize(WPARAM window, LPARAM)
{
    if (!m_pPalette || !m_hWnd)
        return 0;
    CClientDC dc(this);
    // The parameter names the window that the realisation is for. If it is another window, the
    // palette is forced into the background and does not take system colours from that one.
    CPalette* old = dc.SelectPalette(m_pPalette, reinterpret_cast<HWND>(window) != m_hWnd);
    // RealizePalette returns how many entries were mapped anew. Only if there are some do the
    // document's views have to be drawn again.
    if (dc.RealizePalette() && GetDocument())
        GetDocument()->UpdateAllViews(nullptr);
    if (old)
        dc.SelectPalette(old, TRUE);
    return 0;
}

// --- The render request ---

HRESULT CLumwiseView::InitBitmapArgs(int docIndex, sAddToBitmapArgs* args)
{
    CLumwiseDoc* doc = GetDocument(docIndex);
    if (!doc || !args)
        return E_FAIL;
    IChannelStretchCollection* stretches = nullptr;
    get_ChannelStretches(docIndex, &stretches);
    args->pStretches = stretches;
    if (stretches)
        stretches->Release();
    // The request keeps a pointer to this list, so it lives in the view and not on the stack. A
    // negative index means the main document; the related one has its own list so that neither
    // overwrites the other. Each request starts with a count of 0.
    sColorSchemeCookieList* cookies = docIndex < 0 ? &m_mainCookies : &m_relatedCookies;
    cookies->Count = 0;
    args->pCookies = cookies;
    args->viewIndex = m_nColorSchemeViewIndex;
    args->dataLower = doc->m_dLimitMin;
    args->dataHigher = doc->m_dLimitMax;
    args->iCurrentChannel = m_current[1];
    args->dataFirstChannelOffset = 0;
    args->dataTotalChannelCount = doc->m_aSize[1];
    // Climbs from a document that shows part of another's buffer to the outermost owner, adding up
    // the channel offsets. A part that starts at channel 2 of a part that starts at 3 of a
    // 16-channel owner gives offset 5 and total 16. A document with its own buffer keeps offset 0
    // and its own channel count.
    for (CLumwiseDoc* d = doc; d->m_pBufferOwner; d = d->m_pBufferOwner) {
        SDataLayout* layout = nullptr;
        if (!d->m_pDataHolder || FAILED(d->m_pDataHolder->GetLayout(&layout)) || !layout)
            return E_POINTER;
        args->dataFirstChannelOffset += static_cast<LONG>(layout->axes[1].nFirst);
        args->dataTotalChannelCount = d->m_pBufferOwner->m_aSize[1];
    }
    // The view renders with its own stretches: a change of the document's must render again too.
    IChannelStretchCollection* own = nullptr;
    if (FAILED(doc->get_ChannelStretches(&own)) || !own)
        return E_FAIL;
    lw::CookieListAppend(cookies, own);
    own->Release();
    return S_OK;
}

HRESULT CLumwiseView::AddToBitmap(int docIndex, sAddToBitmapArgs* args)
{
    IColorSchemeCollection* schemes = nullptr;
    if (FAILED(get_ColorSchemes(docIndex, &schemes)) || !schemes)
        return E_FAIL;
    InitBitmapArgs(docIndex, args);
    const HRESULT hr = schemes->AddToBitmap(args);
    schemes->Release();
    return hr;
}

// --- Printing ---

BOOL CLumwiseView::OnPreparePrinting(CPrintInfo* info)
{
    if (!info)
        return FALSE;
    // The view prints as one page, so the dialog offers no further pages.
    info->SetMaxPage(1);
    return DoPreparePrinting(info);
}

void CLumwiseView::OnPrint(CDC* dc, CPrintInfo* info)
{
    if (!dc)
        return;
    // Without print information the output keeps the screen's white on black; on paper it is black
    // on white.
    if (info) {
        dc->SetBkColor(RGB(255, 255, 255));
        dc->SetTextColor(RGB(0, 0, 0));
    } else {
        dc->SetBkColor(RGB(0, 0, 0));
        dc->SetTextColor(RGB(255, 255, 255));
    }
    CLumwiseDoc* doc = GetDocument();
    if (!doc)
        return;
    lw::CViewPortHold hold(this);
    if (m_pPort) {
        CSaveDC saved(dc);
        // These values stand in for the screen's resolution when the view has no window to ask.
        // The lower limit of 1 below keeps the divisions valid.
        int screenX = 96, screenY = 96;
        if (m_hWnd) {
            CClientDC screen(this);
            screenX = std::max(screen.GetDeviceCaps(LOGPIXELSX), 1);
            screenY = std::max(screen.GetDeviceCaps(LOGPIXELSY), 1);
        }
        LOGFONTA lf{};
        CFont scaled;
        CFont* old = nullptr;
        if (CFont* current = dc->GetCurrentFont(); current && current->GetLogFont(&lf)) {
            // Scales the font from screen to printer resolution. A height of -12 at 96 dots per
            // inch becomes -75 at 600. The product is formed in 64 bits so that a large font can't
            // overflow.
            lf.lfWidth = static_cast<LONG>(int64_t(lf.lfWidth) * dc->GetDeviceCaps(LOGPIXELSX) / screenX);
            lf.lfHeight = static_cast<LONG>(int64_t(lf.lfHeight) * dc->GetDeviceCaps(LOGPIXELSY) / screenY);
            if (scaled.CreateFontIndirect(&lf))
                old = dc->SelectObject(&scaled);
        }
        m_pPort->Print(dc, info);
        // The scaled font is destroyed before the saved DC state is restored, as it was declared
        // later. It must therefore be deselected by hand while it still exists.
        if (old)
            dc->SelectObject(old);
    }
    hold.Release();
    if (m_bTrackersPresent) {
        // The annotations write in the context's font: the view's font at the picture's scale, so
        // their texts keep their size against the printed picture as on the screen.
        CFont pictureFont;
        CFont* old = nullptr;
        CRect client;
        GetClientRect(&client);
        const int printedWidth = m_printRect[2] - m_printRect[0];
        LOGFONTA lf{};
        bool haveFont = false;
        if (info && m_hWnd) {
            // Takes the font set on the view, else the one its window DC starts with. If neither
            // can be read, the trackers print in the font the DC already has.
            if (CFont* viewFont = GetFont())
                haveFont = viewFont->GetLogFont(&lf) != 0;
            if (!haveFont) {
                CClientDC screen(this);
                CFont* current = screen.GetCurrentFont();
                haveFont = current && current->GetLogFont(&lf);
            }
        }
        if (haveFont && client.Width() > 0 && printedWidth > 0) {
            // The factor is printed width over client width. A picture 800 wide on the screen and
            // 2400 on paper gives 3, so a height of -12 becomes -36.
            const double f = double(printedWidth) / client.Width();
            lf.lfWidth = static_cast<LONG>(lf.lfWidth * f);
            lf.lfHeight = static_cast<LONG>(lf.lfHeight * f);
            if (pictureFont.CreateFontIndirect(&lf))
                old = dc->SelectObject(&pictureFont);
        }
        {
            CSemLock lock(m_lockTrackers, CSemLock::eLockShared);
            for (POSITION pos = m_trackers.GetHeadPosition(); pos;) {
                // Saved after the picture font was selected, so each tracker starts with that font
                // whatever the one before it did.
                CSaveDC saved(dc);
                m_trackers.GetNext(pos)->OnViewPrint(dc, info);
            }
        }
        if (old)
            dc->SelectObject(old);
    }
}
