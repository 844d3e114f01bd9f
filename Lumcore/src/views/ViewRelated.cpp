// The view's side of a related transmitted-light document: its port and page coming and going, the
// blend state, the blend of the two pictures and the size notice to trackers and observers.

#include "LumwiseView.h"

#include "SchemePages.h"
#include "ViewPortHold.h"
#include "ViewProps.h"

#include "com/objbase.h"
#include "gdi/bitmap.h"
#include "gdi/windowdc.h"
#include "mfc/CPaintDC.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Sizes the related stretches and the partner's colour schemes to the partner's channel count,
// m_aSize[1]. A repeated call reuses the stretch collection and sets the counts again.
void CLumwiseView::SetUpRelatedDoc()
{
    CLumwiseDoc* doc = GetDocument();
    CLumwiseDoc* related = doc ? doc->m_pTransmittedDoc : nullptr;
    if (!related)
        return;
    if (!m_pRelatedStretches && FAILED(::CoCreateInstance(CLSID_ChannelStretchCollection, nullptr,
                                                          CLSCTX_INPROC_SERVER, IID_IChannelStretchCollection,
                                                          reinterpret_cast<void**>(&m_pRelatedStretches))))
        m_pRelatedStretches = nullptr;
    if (m_pRelatedStretches)
        m_pRelatedStretches->put_Count(related->m_aSize[1]);
    // The partner's schemes serve this document's views, which the partner itself has none of.
    if (related->m_pColorSchemes) {
        related->m_pColorSchemes->put_ChannelCount(related->m_aSize[1]);
        // The larger count wins: with 0 views on the partner and 3 on this document, the schemes
        // get room for 3.
        related->m_pColorSchemes->put_ViewCount(std::max(related->GetViewCount(), doc->GetViewCount()));
    }
}

void CLumwiseView::OnAddRelatedTDDoc()
{
    CLumwiseDoc* doc = GetDocument();
    CLumwiseDoc* related = doc ? doc->m_pTransmittedDoc : nullptr;
    if (!related)
        return;
    SetUpRelatedDoc();
    if (!m_pTransmittedPage)
        m_pTransmittedPage = new CTransmittedDataDlg(this);
    m_pTransmittedPage->SetMode(m_nAlphaState);
    // The sheet is shared and shows the active view's pages, so an inactive view only keeps its
    // page ready.
    if (pActive == this) {
        AddPage(m_pTransmittedPage);
        // OnRemoveRelatedTDDoc leaves an index here only if the page was the visible one when it
        // went; with -1 the sheet's current page stays.
        if (m_nRelatedPageIndex != -1 && m_pSheet && m_pSheet->m_hWnd)
            m_pSheet->SetActivePage(m_nRelatedPageIndex);
    }
    // The related port comes with the main one: a view without a port yet gets both with its
    // first SetViewPort.
    if (m_pPort) {
        CViewPort* port = CreateViewPort(this, m_nPort, related->m_nDataType, 0);
        // The new port is made before the locks are taken; the exchange and the delete of the old
        // one happen under them, so code holding the same locks does not meet a deleted port.
        lw::CViewPortHold lock(this);
        delete m_pRelatedPort;
        m_pRelatedPort = port;
        if (m_pRelatedPort)
            m_pRelatedPort->SetZoom(-1, 0);
    }
    RepaintViewBar();
    SyncRelatedScheme(TRUE);
    OnResizeDoc();
    SendOnResize();
    if (m_hWnd)
        Invalidate(FALSE);
}

void CLumwiseView::OnRemoveRelatedTDDoc()
{
    if (m_pTransmittedPage) {
        // The page shows again when the partner comes back, if it was the one shown.
        m_nRelatedPageIndex = -1;
        if (m_pSheet && m_pSheet->m_hWnd) {
            // The index has to be read before RemovePage, after which the sheet no longer knows
            // the page.
            const int index = m_pSheet->GetPageIndex(m_pTransmittedPage);
            if (index >= 0 && index == m_pSheet->GetActiveIndex())
                m_nRelatedPageIndex = index;
        }
        RemovePage(m_pTransmittedPage);
        CTransmittedDataDlg* page = m_pTransmittedPage;
        m_pTransmittedPage = nullptr;
        delete page;
    }
    CViewPort* port = nullptr;
    {
        // Only the pointer is taken out under the locks; the port itself is deleted after they are
        // released, when the member is already null.
        lw::CViewPortHold lock(this);
        port = m_pRelatedPort;
        m_pRelatedPort = nullptr;
    }
    delete port;
    m_mergeMain.Free();
    m_mergeRelated.Free();
    // The related stretches stay for the partner's return.
    RepaintViewBar();
    if (m_hWnd)
        Invalidate(FALSE);
}

void CLumwiseView::SetAlphaBlending(int mode)
{
    m_nAlphaState = mode;
    if (m_pColorSchemePage)
        m_pColorSchemePage->SetMode(mode);
    if (m_pTransmittedPage)
        m_pTransmittedPage->SetMode(mode);
    RepaintViewBar();
}

// The weight of the related picture: state 1 shows the main picture alone, 2 the related one
// alone, 0 uses the stored m_dAlpha, and other states mix them half and half.
double CLumwiseView::GetAlpha() const
{
    switch (m_nAlphaState) {
    case 0:
        return m_dAlpha;
    case 1:
        return 0.0;
    case 2:
        return 1.0;
    default:
        return 0.5;
    }
}

void CLumwiseView::OnRelatedCurrent(int, int value)
{
    m_nZTDStackValue = value;
}

// main x (1 - a) + related x a per colour byte, rounded to the nearest.
void CLumwiseView::DrawMergeBitmaps(CBitmap* main, CBitmap* related, CDC* dc, int left, int top, int right,
                                    int bottom)
{
    const int w = right - left, h = bottom - top;
    BITMAP mainInfo{}, relatedInfo{};
    if (!dc || w <= 0 || h <= 0 || !main || !related || !main->m_hObject || !related->m_hObject ||
        !main->GetBitmap(&mainInfo) || !related->GetBitmap(&relatedInfo))
        return;
    // Both pictures as 32-bit rows of the area; parts outside a bitmap stay black.
    auto read = [&](CBitmap* bitmap, const BITMAP& info, std::vector<uint32_t>& out) {
        out.assign(size_t(w) * h, 0);
        const int width = info.bmWidth, height = info.bmHeight;
        // The negative height asks for top-down rows, so row y starts at y * width in the buffer.
        BITMAPINFO bi = lw::Dib32Info(width, -height);
        std::vector<uint32_t> all(size_t(width) * height);
        if (!::GetDIBits(*dc, static_cast<HBITMAP>(bitmap->m_hObject), 0, height, all.data(), &bi,
                         DIB_RGB_COLORS))
            return;
        // Only the overlap of the area and the bitmap is copied. With left 10, right 150 and a
        // bitmap 100 wide, columns 10 to 99 land in 0 to 89, and output columns 90 to 139 stay 0.
        for (int y = std::max(top, 0); y < std::min(bottom, height); ++y) {
            for (int x = std::max(left, 0); x < std::min(right, width); ++x)
                out[size_t(y - top) * w + (x - left)] = all[size_t(y) * width + x];
        }
    };
    std::vector<uint32_t> a, b;
    read(main, mainInfo, a);
    read(related, relatedInfo, b);
    // The clamp keeps each blended value within 0 to 255, so a byte cannot spill into the next one
    // when it is shifted into place.
    const double alpha = std::clamp(GetAlpha(), 0.0, 1.0);
    const double keep = 1.0 - alpha;
    for (size_t i = 0; i < a.size(); ++i) {
        uint32_t out = 0;
        // With alpha 0.25, main 200 and related 100 give 150 + 25 = 175. The loop stops before the
        // fourth byte, which stays 0.
        for (int shift = 0; shift < 24; shift += 8) {
            const double m = (a[i] >> shift) & 0xFF, r = (b[i] >> shift) & 0xFF;
            out |= uint32_t(std::lround(m * keep + r * alpha)) << shift;
        }
        a[i] = out;
    }
    BITMAPINFO bi = lw::Dib32Info(w, -h);
    ::SetDIBitsToDevice(*dc, left, top, w, h, 0, 0, 0, h, a.data(), &bi, DIB_RGB_COLORS);
}

// Has draw paint the main picture (false) and then the related one (true) into bitmaps of width x
// height, blends them into a third, and stretches count rectangles of that onto dc.
void CLumwiseView::PrintMerged(CDC* dc, int width, int height, const std::function<void(CDC*, bool)>& draw,
                               const RECT* from, const RECT* to, int count)
{
    if (!dc || width <= 0 || height <= 0)
        return;
    BITMAPINFO bi = lw::Dib32Info(width, -height);
    CBitmap pictures[3];
    for (CBitmap& picture : pictures) {
        void* bits = nullptr;
        if (!picture.Attach(::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0)))
            return;
    }
    for (int i = 0; i < 2; ++i) {
        CDC memory;
        if (!memory.CreateCompatibleDC(nullptr))
            return;
        CBitmap* old = memory.SelectObject(&pictures[i]);
        memory.FillSolidRect(0, 0, width, height, RGB(0, 0, 0));
        memory.SetBkColor(RGB(0, 0, 0));
        draw(&memory, i == 1);
        // GetDIBits requires a bitmap that is not selected into a device context, so each picture
        // is released before DrawMergeBitmaps reads it.
        memory.SelectObject(old);
    }
    CDC blend;
    if (!blend.CreateCompatibleDC(nullptr))
        return;
    CBitmap* old = blend.SelectObject(&pictures[2]);
    DrawMergeBitmaps(&pictures[0], &pictures[1], &blend, 0, 0, width, height);
    const int mode = dc->SetStretchBltMode(COLORONCOLOR);
    for (int k = 0; k < count; ++k)
        dc->StretchBlt(to[k].left, to[k].top, to[k].right - to[k].left, to[k].bottom - to[k].top, &blend,
                       from[k].left, from[k].top, from[k].right - from[k].left, from[k].bottom - from[k].top,
                       SRCCOPY);
    dc->SetStretchBltMode(mode);
    blend.SelectObject(old);
}

void CLumwiseView::SendOnResize()
{
    CRect client;
    GetClientRect(&client);
    {
        // The braces end the shared lock before the documents' observers are called, so those run
        // without it.
        CSemLock lock(m_lockTrackers, CSemLock::eLockShared);
        for (POSITION pos = m_trackers.GetHeadPosition(); pos;)
            m_trackers.GetNext(pos)->OnViewSize(0, client.Width(), client.Height());
    }
    CLumwiseDoc* doc = GetDocument();
    if (!doc)
        return;
    doc->m_bufRefList.OnSizeView(this, 0, client.Width(), client.Height());
    if (CLumwiseDoc* related = doc->m_pTransmittedDoc)
        related->m_bufRefList.OnSizeView(this, 0, client.Width(), client.Height());
}

BOOL CLumwiseView::IsClipAreaChanged()
{
    if (!m_hWnd)
        return FALSE;
    // The first call starts from an empty region, so a visible area then counts as a change.
    if (!m_rgnVisible.GetSafeHandle())
        m_rgnVisible.CreateRectRgn(0, 0, 0, 0);
    CRgn now;
    now.CreateRectRgn(0, 0, 0, 0);
    CClientDC dc(this);
    // GetRandomRgn returns 1 only when it filled the region; 0 (none) and -1 (error) are reported
    // as no change. The system region is in screen coordinates, so moving the window counts as a
    // change too.
    if (::GetRandomRgn(dc.m_hDC, now, SYSRGN) != 1 || now.EqualRgn(&m_rgnVisible))
        return FALSE;
    m_rgnVisible.CopyRgn(&now);
    return TRUE;
}
