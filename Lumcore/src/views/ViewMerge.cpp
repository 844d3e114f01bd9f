// The window merge: the byte kernels, the components and the merged picture (see ViewMerge.h).
#include "ViewMerge.h"

#include "../../res/resource.h"
#include "BufferHold.h"
#include "IdsDoc.h"
#include "IdsDocTemplate.h"
#include "LogScrollEdit.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "ViewCommands.h"
#include "ViewPort.h"

#include "DocBlock.h"
#include "Tintset/Tintset.h"
#include "com/combstr.h"
#include "com/comptr.h"
#include "gdi/bitmap.h"
#include "mfc/CFrameWnd.h"
#include "win32/appprofile.h"
#include "win32/hookowners.h"

#include <algorithm>
#include <cstring>

namespace lw
{

// Composes several image views into one three-channel picture, held in a document of its own. The
// command creates a CMergeView page, which makes that document and binds component 0 to its view;
// each further component tracks a hidden copy of a source view and a placement rectangle on the
// merged view. Edits, moves and source repaints only set dirty flags and invalidate the merged
// view. Its next paint queues RebuildPicture, which renders the dirty copies into bitmaps, clears
// the document's buffer and combines the pictures in component order. Component 0 must come first,
// because the others find the merged view through it.
void MergeAddSaturate(BYTE* d, const BYTE* s, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        // Summed in a wider type, so 200 + 100 is 300 and is capped at 255 instead of wrapping to
        // 44.
        const unsigned sum = unsigned(d[i]) + s[i];
        d[i] = static_cast<BYTE>(sum > 255 ? 255 : sum);
    }
}

// Compares before subtracting, so the result stops at 0: 80 - 50 gives 30, 50 - 80 gives 0.
void MergeSubtractSaturate(BYTE* d, const BYTE* s, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        d[i] = static_cast<BYTE>(s[i] > d[i] ? 0 : d[i] - s[i]);
}

// The destination's old value is ignored: the negative picture replaces what is under it, 0x10
// becoming 0xEF.
void MergeInvert(BYTE* d, const BYTE* s, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        d[i] = static_cast<BYTE>(~s[i]);
}

// Uses memcpy, so the two ranges must not overlap.
void MergeCopy(BYTE* d, const BYTE* s, size_t n)
{
    std::memcpy(d, s, n);
}

// Clips the picture to the document, picks one kernel for the two flags and runs it row by row.
// The picture is a bottom-up 24-bit DIB, the destination is top-down with three bytes per pixel,
// and both keep blue first, so bytes combine without reordering.
void MergePictureInto(BYTE* dest, int64_t rowStep, int destWidth, int destHeight, const BYTE* picture,
                      int width, int height, int left, int top, bool transparent, bool negative)
{
    if (!dest || !picture || width <= 0 || height <= 0)
        return;
    // Picture rows and columns above or left of the document are skipped.
    const int skipRows = std::max(0, -top), skipCols = std::max(0, -left);
    // A picture 100 wide at left -30 in a document 50 wide skips 30 columns and copies min(70, 50)
    // = 50; at left 20 it skips none and copies min(100, 30) = 30.
    const int rows = std::min(height - skipRows, destHeight - std::max(top, 0));
    const int cols = std::min(width - skipCols, destWidth - std::max(left, 0));
    if (rows <= 0 || cols <= 0)
        return;
    // Transparent pictures add to or, when negative, subtract from what is there; opaque ones
    // replace it, so later components cover earlier ones.
    void (*combine)(BYTE*, const BYTE*, size_t) = transparent
                                                      ? (negative ? MergeSubtractSaturate : MergeAddSaturate)
                                                      : (negative ? MergeInvert : MergeCopy);
    // DIB rows are padded to four bytes: a width of 5 needs 15 bytes and takes 16.
    const int64_t stride = (int64_t(width) * 3 + 3) & ~int64_t(3);
    // The picture's top row is the DIB's last one.
    const BYTE* src = picture + stride * (height - 1 - skipRows) + int64_t(skipCols) * 3;
    // The two pointers run in opposite vertical directions: the destination steps down a row while
    // the source steps back one stride.
    BYTE* dst = dest + rowStep * std::max(top, 0) + int64_t(std::max(left, 0)) * 3;
    for (int r = 0; r < rows; ++r, dst += rowStep, src -= stride)
        combine(dst, src, size_t(cols) * 3);
}

} // namespace lw

namespace
{

// The two ids tell a component's trackers apart in OnMessage: one sits on the merged view for the
// placement, the other on the source view.
constexpr UINT kPlacementId = 4096;
constexpr UINT kSourceId = 4097;
constexpr UINT kOutlineStyle = 0x8000001;

// The document's whole buffer for writing: its pixels, or a writable block of its store.
class CWritableBuffer
{
  public:
    // Prefers pixels already in memory and otherwise opens a block on the data holder. The block
    // is a member because the data pointer comes from it, so the pointer must not be used after
    // this object is gone. A document with neither leaves Data() null, which callers test.
    explicit CWritableBuffer(CLumwiseDoc* doc)
    {
        if (doc->m_pData) {
            m_pData = doc->m_pData;
            m_nRowStep = doc->m_aIncr[3];
        } else if (doc->m_pDataHolder) {
            m_block = std::make_unique<lw::CDocBlock>(doc->m_pDataHolder, nullptr, nullptr, true);
            m_pData = m_block->Data();
            m_nRowStep = m_block->Step(3);
        }
    }
    BYTE* Data() const { return m_pData; }
    int64_t RowStep() const { return m_nRowStep; }

  private:
    std::unique_ptr<lw::CDocBlock> m_block;
    BYTE* m_pData = nullptr;
    int64_t m_nRowStep = 0;
};

// The merged document's view colour schemes: channel 0 blue, 1 green, 2 red.
CComPtr<IColorSchemeCollection> MakeMergeSchemes()
{
    // Null is returned only if the collection itself can't be created. Later failures return what
    // has been set up so far, so the merged document still opens, without some or all of the
    // channel colours.
    CComPtr<IColorSchemeCollection> schemes;
    CComPtr<IMultiColorScheme> scheme;
    if (FAILED(::CoCreateInstance(CLSID_ColorSchemeCollection, nullptr, CLSCTX_INPROC_SERVER,
                                  QZ_UUIDOF(IColorSchemeCollection), reinterpret_cast<void**>(&schemes))) ||
        !schemes)
        return nullptr;
    if (FAILED(::CoCreateInstance(CLSID_MultiColorScheme, nullptr, CLSCTX_INPROC_SERVER,
                                  QZ_UUIDOF(IMultiColorScheme), reinterpret_cast<void**>(&scheme))) ||
        !scheme)
        return schemes;
    if (FAILED(schemes->AddItem(scheme)) || FAILED(schemes->put_ChannelCount(3)) ||
        FAILED(schemes->put_ViewCount(1)))
        return schemes;
    if (!g_pMCCMLib)
        return schemes;
    // The position in the array is the channel number. It follows the blue, green, red byte order
    // of the DIB pictures, so changing it would swap colours.
    const char* names[3] = {"blue", "green", "red"};
    for (LONG c = 0; c < 3; ++c) {
        CComBSTR name(names[c]);
        LONG index = -1;
        CComPtr<IMultiChannelColorMap> map;
        CComPtr<IViewColorScheme> view;
        if (FAILED(g_pMCCMLib->FindItemByName(name, &index)) || index < 0 ||
            FAILED(g_pMCCMLib->get_Item(index, &map)) || !map ||
            FAILED(schemes->GetViewColorScheme(-1, c, &view)) || !view || FAILED(view->put_Map(map)))
            break;
    }
    return schemes;
}

} // namespace

// --- The command ---

void MergeViewCompilation()
{
    // The cast also yields null for an active view of another kind; then the command does nothing.
    auto* active = dynamic_cast<CLumwiseView*>(IdsDocGetActiveView());
    if (!active)
        return;
    new CMergeView(active);
}

namespace
{
// A static object, so the command is registered when the module loads.
struct MergeHook {
    MergeHook()
    {
        lw::AddDataToolCommand(
            lw::cmd::kMergeWindows, [](CCmdTarget*, UINT) { MergeViewCompilation(); },
            "Lumcore/src/views/ViewMerge.cpp");
    }
} g_mergeHook;
} // namespace

// --- A component ---

CMergeViewRef::CMergeViewRef(CMergeView* page)
    : LwTracker(this, kSourceId, 0x8000009), m_placement(this, kPlacementId, 0x8000009), m_pPage(page)
{
    m_strType = "MergeView";
    m_bVisible = 0;
    // The fixed part of the DIB header: 24 bits, uncompressed. RenderSource fills in the width and
    // height for each picture.
    m_header.biSize = sizeof(BITMAPINFOHEADER);
    m_header.biPlanes = 1;
    m_header.biBitCount = 24;
    m_header.biCompression = BI_RGB;
    if (page && page->m_bShowOutline)
        m_placement.m_nStyle |= kOutlineStyle;
}

CMergeViewRef::~CMergeViewRef()
{
    CMergeViewRef::Detach();
    m_placement.Detach();
}

// Works in two modes. With a merged view, it creates a second view of the source's document inside
// the merged frame and tracks that copy, leaving the user's own view alone. Without one, it is
// binding component 0, and the source is the merged view itself. If no copy can be made, the
// tracker falls back to the source and m_pCopy stays null.
void CMergeViewRef::Bind(CLumwiseView* source, CLumwiseView* merged)
{
    m_placement.Attach(merged);
    if (merged)
        merged->Invalidate(FALSE);
    CLumwiseView* target = source;
    if (source && merged && m_pPage) {
        CFrameWnd* frame = merged->GetParentFrame();
        CLumwiseDoc* doc = source->GetDocument();
        if (frame && doc) {
            CCreateContext context;
            context.m_pNewViewClass = RUNTIME_CLASS(CLumwiseView);
            context.m_pCurrentDoc = doc;
            context.m_pNewDocTemplate = IdsDocGetTemplate();
            context.m_pCurrentFrame = source->GetParentFrame();
            // The counter belongs to the page and is taken by reference, so each component
            // continues from the last id; the loop skips ids that the frame's children already
            // use.
            int& id = m_pPage->m_nNextChildId;
            while (frame->GetDlgItem(id))
                ++id;
            CWnd* made = frame->CreateView(&context, static_cast<UINT>(id));
            ++id;
            if (auto* copy = dynamic_cast<CLumwiseView*>(made)) {
                // The source's settings are copied first and then overridden, all before
                // OnInitialUpdate, so the initial update already sees the final values.
                copy->CopySettings(source);
                copy->m_nWindowSizeFixed = 1;
                copy->m_nIntZoom = 0;
                copy->m_nIgnoreAspect = 0;
                copy->OnInitialUpdate();
                // Colour schemes belong to the shared document and are selected by view index.
                // CopySettings aside, the copy has its own index, so the source's choice is
                // transferred from one index to the other.
                if (IColorSchemeCollection* schemes = doc->m_pColorSchemes) {
                    LONG active = 0;
                    if (SUCCEEDED(
                            schemes->get_ActiveColorSchemeIndex(source->m_nColorSchemeViewIndex, &active)))
                        schemes->put_ActiveColorSchemeIndex(copy->m_nColorSchemeViewIndex, active);
                    CComPtr<IColorScheme> scheme;
                    schemes->get_ActiveColorScheme(source->m_nColorSchemeViewIndex, &scheme);
                    CComPtr<ISingleColorScheme> single;
                    CComPtr<IMultiColorScheme> multi;
                    if (scheme && SUCCEEDED(scheme->QueryInterface(QZ_UUIDOF(ISingleColorScheme),
                                                                   reinterpret_cast<void**>(&single)))) {
                        // A single scheme has one map for the view, addressed with channel -1.
                        CComPtr<IViewColorScheme> from, to;
                        CComPtr<IChannelColorMap> map;
                        if (SUCCEEDED(
                                schemes->GetViewColorScheme(source->m_nColorSchemeViewIndex, -1, &from)) &&
                            from && SUCCEEDED(from->get_Map(&map)) &&
                            SUCCEEDED(schemes->GetViewColorScheme(copy->m_nColorSchemeViewIndex, -1, &to)) &&
                            to)
                            to->put_Map(map);
                    } else if (scheme &&
                               SUCCEEDED(scheme->QueryInterface(QZ_UUIDOF(IMultiColorScheme),
                                                                reinterpret_cast<void**>(&multi)))) {
                        // For a multi-channel scheme the visibility of each channel is carried
                        // over, so a channel hidden in the source is hidden in the copy too.
                        for (LONG c = 0; c < doc->m_aSize[1]; ++c) {
                            LONG visible = 1;
                            if (SUCCEEDED(schemes->get_Visible(source->m_nColorSchemeViewIndex, c, &visible)))
                                schemes->put_Visible(copy->m_nColorSchemeViewIndex, c, visible);
                        }
                    }
                }
                copy->m_current[1] = source->m_current[1];
                // The copy is hidden because it mainly serves to be drawn into a bitmap;
                // ShowInPlace brings it up for editing.
                copy->ShowWindow(SW_HIDE);
                copy->ModifyStyle(0, WS_CLIPSIBLINGS);
                CRect client;
                // The first placement is the source's client area at the merged picture's origin:
                // a 400 x 300 view gets (0, 0, 400, 300) in image coordinates, and ImageToView
                // derives the tracker's rectangle from it.
                source->CWnd::GetClientRect(&client);
                m_rcPlacement = client;
                CRect view;
                ImageToView(&view, m_rcPlacement);
                m_placement.m_rect = view;
                copy->SetWindowPos(nullptr, view.left, view.top, client.Width(), client.Height(),
                                   SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
                m_pCopy = copy;
                // This reference brings OnDestroyBuf when the source document closes, so the copy
                // can be removed in time.
                m_sourceRef.Attach(doc);
                target = copy;
            }
        }
    } else if (source) {
        source->m_nWindowSizeFixed = -1;
        source->m_nIntZoom = 1;
        source->m_nIgnoreAspect = 1;
    }
    LwTracker::Attach(target);
}

// Converts both corners from view points to image indices along the two axes the merged view
// displays. Without a merged view or its port the rectangle is passed through unchanged.
void CMergeViewRef::ViewToImage(RECT* out, const RECT& in)
{
    *out = in;
    CLumwiseView* merged = m_pPage ? m_pPage->MergedView() : nullptr;
    if (!merged || !merged->m_pPort)
        return;
    const int h = merged->GetAxisOrder(2ul), v = merged->GetAxisOrder(3ul);
    CIndex index;
    merged->m_pPort->PointToIndex(index, CPoint(in.left, in.top), 0.0);
    out->left = index[h];
    out->top = index[v];
    merged->m_pPort->PointToIndex(index, CPoint(in.right, in.bottom), 0.0);
    out->right = index[h];
    out->bottom = index[v];
}

// The counterpart of ViewToImage, with the same pass-through. m_rcPlacement in image coordinates
// is the lasting position; the tracker's rectangle is recomputed from it.
void CMergeViewRef::ImageToView(RECT* out, const RECT& in)
{
    *out = in;
    CLumwiseView* merged = m_pPage ? m_pPage->MergedView() : nullptr;
    if (!merged || !merged->m_pPort)
        return;
    const int h = merged->GetAxisOrder(2ul), v = merged->GetAxisOrder(3ul);
    CIndex index;
    // Only the two displayed axes get a position; the others keep -1.
    for (int a = 0; a < 6; ++a)
        index[a] = -1;
    POINT p{};
    index[h] = in.left;
    index[v] = in.top;
    merged->m_pPort->IndexToPoint(p, index, 0.5);
    out->left = p.x;
    out->top = p.y;
    index[h] = in.right;
    index[v] = in.bottom;
    merged->m_pPort->IndexToPoint(p, index, 0.5);
    out->right = p.x;
    out->bottom = p.y;
}

void CMergeViewRef::ShowInPlace()
{
    if (!m_pCopy || !m_pCopy->m_hWnd)
        return;
    // Only the position is set; the size was fixed by Bind or by the end of the last drag.
    m_pCopy->SetWindowPos(&CWnd::wndTop, m_placement.m_rect.left, m_placement.m_rect.top, 0, 0,
                          SWP_NOSIZE | SWP_SHOWWINDOW);
}

// Draws the copy into an off-screen bitmap and reads that back as a bottom-up 24-bit DIB in
// m_picture. Without a live view it returns early and the previous picture stays.
void CMergeViewRef::RenderSource()
{
    CLumwiseView* copy = m_pView;
    if (!copy || !copy->m_hWnd)
        return;
    CRect client;
    copy->CWnd::GetClientRect(&client);
    // At least 16 x 16, so a collapsed window still gives a usable bitmap.
    client.right = std::max<LONG>(client.right, 16);
    client.bottom = std::max<LONG>(client.bottom, 16);
    CClientDC screen(copy);
    CBitmap bitmap;
    // Made compatible with the screen DC, since a fresh memory DC has a monochrome bitmap selected
    // and would yield a monochrome one.
    if (!bitmap.CreateCompatibleBitmap(&screen, client.right, client.bottom))
        return;
    {
        CDC memory;
        memory.CreateCompatibleDC(&screen);
        CBitmap* old = memory.SelectObject(&bitmap);
        // The copy draws on the page's background, with the opposite colour for its graphics, so
        // that its empty areas match the merged picture's fill.
        const bool white = m_pPage && m_pPage->m_nBackground == 1;
        copy->m_crGraphBack = white ? 0xFFFFFF : 0;
        copy->m_crGraphFore = white ? 0 : 0xFFFFFF;
        memory.FillSolidRect(&client, copy->m_crGraphBack);
        copy->OnDraw(&memory);
        // GetDIBits needs the bitmap deselected from every DC, so the old one goes back first.
        memory.SelectObject(old);
    }
    m_header.biWidth = client.right;
    m_header.biHeight = client.bottom;
    // A local copy is passed because GetDIBits may write to the header it is given.
    BITMAPINFO info{};
    info.bmiHeader = m_header;
    const size_t stride = (size_t(client.right) * 3 + 3) & ~size_t(3);
    m_picture.assign(stride * size_t(client.bottom), 0);
    if (!::GetDIBits(screen.GetSafeHdc(), static_cast<HBITMAP>(bitmap.GetSafeHandle()), 0,
                     static_cast<UINT>(client.bottom), m_picture.data(), &info, DIB_RGB_COLORS)) {
        // An empty picture is what MergeInto takes as nothing to merge.
        m_picture.clear();
        return;
    }
    // The factor is kept between 0 and 1 by OnBrightness, so the product fits a byte: 200 at 0.5
    // becomes 100. The background is scaled too, so white 255 becomes 127.
    if (m_fBrightness != 1.0f) {
        for (BYTE& b : m_picture)
            b = static_cast<BYTE>(static_cast<int>(m_fBrightness * b));
    }
}

void CMergeViewRef::MergeInto(CLumwiseDoc* doc)
{
    if (!doc || m_picture.empty())
        return;
    CWritableBuffer buffer(doc);
    if (!buffer.Data())
        return;
    // Only the placement's corner is used; the extent comes from the rendered picture.
    lw::MergePictureInto(buffer.Data(), buffer.RowStep(), doc->m_aSize[2], doc->m_aSize[3], m_picture.data(),
                         m_header.biWidth, m_header.biHeight, m_rcPlacement.left, m_rcPlacement.top,
                         m_bTransparent != 0, m_bNegative != 0);
}

UINT CMergeViewRef::OnMessage(void*, UINT code, UINT_PTR wParam, LONG_PTR lParam)
{
    CLumwiseView* merged = Merged();
    if (code == kPlacementId) {
        switch (wParam) {
        case tmTrackStart:
            // Kept because the later tmAdjustRect message carries the rectangle but not the handle
            // being dragged.
            m_nHandle = static_cast<int>(lParam);
            break;
        case tmAdjustRect: {
            auto* r = reinterpret_cast<RECT*>(lParam);
            if (!r || !merged)
                break;
            CRect client;
            merged->CWnd::GetClientRect(&client);
            const int w = client.Width(), h = client.Height();
            const int k = m_nHandle;
            // Handles 0 to 7 resize, other values move the whole rectangle. A move shifts it and
            // keeps its size, and the right and bottom tests come last: a rectangle 500 wide in a
            // view 400 wide ends at left -100, right 400.
            if (k < 0 || k > 7) {
                if (r->left < 1)
                    ::OffsetRect(r, 1 - r->left, 0);
                if (r->top < 1)
                    ::OffsetRect(r, 0, 1 - r->top);
                if (r->right > w)
                    ::OffsetRect(r, w - r->right, 0);
                if (r->bottom > h)
                    ::OffsetRect(r, 0, h - r->bottom);
            } else {
                // A resize clamps only the edges the handle moves: 0 to 3 are the corners
                // clockwise from top left, 4 to 7 the top, right, bottom and left sides.
                if ((k == 0 || k == 3 || k == 7) && r->left < 1)
                    r->left = 1;
                if ((k == 0 || k == 1 || k == 4) && r->top < 1)
                    r->top = 1;
                if ((k == 1 || k == 2 || k == 5) && r->right > w - 1)
                    r->right = w - 1;
                if ((k == 2 || k == 3 || k == 6) && r->bottom > h - 1)
                    r->bottom = h - 1;
            }
            ViewToImage(&m_rcPlacement, *r);
            break;
        }
        case tmDraw:
            // Recomputed at each draw, so the outline follows the picture when the merged view's
            // mapping changes.
            ImageToView(&m_placement.m_rect, m_rcPlacement);
            break;
        case tmTrackEnd:
            if (merged) {
                ViewToImage(&m_rcPlacement, m_placement.m_rect);
                if (m_pCopy && m_pCopy->m_hWnd) {
                    // The copy's window rectangle is in screen coordinates and is converted to its
                    // parent's before the comparison with the placement.
                    CRect window;
                    m_pCopy->GetWindowRect(&window);
                    if (CWnd* frame = m_pCopy->GetParent())
                        frame->ScreenToClient(&window);
                    const CRect& want = m_placement.m_rect;
                    // The size is taken in image pixels and the position in view pixels. Resizing
                    // the copy matters even while it is hidden, because RenderSource draws at its
                    // client size.
                    if (window.Size() != CRect(m_rcPlacement).Size() || window.TopLeft() != want.TopLeft())
                        m_pCopy->SetWindowPos(nullptr, want.left, want.top, m_rcPlacement.Width(),
                                              m_rcPlacement.Height(),
                                              SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
                }
                // Both flags are needed: the component's makes RenderSource run again, the page's
                // makes RebuildPicture run at all.
                m_bDirty = 1;
                if (m_pPage)
                    m_pPage->m_bDirty = 1;
                merged->Invalidate(TRUE);
            }
            break;
        case tmFocusGained:
            if (m_pPage)
                m_pPage->SelectComponentOfView(m_pView);
            break;
        case tmFocusLost:
            if (m_pPage && lParam == 0)
                m_pPage->SelectComponent(0, FALSE);
            break;
        case tmDoubleClick:
            if (m_pPage) {
                // Edit mode is set before the same component is selected again, since
                // SelectComponent reads it to decide whether the copy is shown in place. Escape in
                // the copy reverses this below.
                m_pPage->m_bEdit = 1;
                if (m_pPage->m_hWnd)
                    m_pPage->CheckDlgButton(IDC_MERGE_EDIT, BST_CHECKED);
                m_pPage->SelectComponent(m_pPage->m_nCurrent, TRUE);
            }
            break;
        default:
            break;
        }
    } else if (code == kSourceId) {
        if (wParam == tmKeyDown && lParam == VK_ESCAPE && m_pPage) {
            m_pPage->m_bEdit = 0;
            if (m_pPage->m_hWnd)
                m_pPage->CheckDlgButton(IDC_MERGE_EDIT, BST_UNCHECKED);
            m_pPage->SelectComponent(m_pPage->m_nCurrent, TRUE);
        } else if (wParam == tmCloseView) {
            // The copy went with its document or its frame: nothing is drawn from it any more.
            if (reinterpret_cast<CLumwiseView*>(lParam) == m_pCopy)
                m_pCopy = nullptr;
            m_picture.clear();
        }
    }
    return 1;
}

void CMergeViewRef::OnActivateView(void* item, CLumwiseDoc* doc, int activate, int first)
{
    if (m_pPage)
        m_pPage->OnActivateView(item, doc, activate, first);
}

void CMergeViewRef::OnDestroyBuf(void* item, CLumwiseDoc*)
{
    // The component may hear of other references as well; only the source document's own one
    // concerns the copy.
    if (item != &m_sourceRef)
        return;
    // The framework closes every frame that shows a view of the closing document; the copy lives
    // in the merged frame.
    CLumwiseView* copy = m_pCopy;
    // Cleared before DestroyWindow, so that code reached during the destruction no longer finds
    // the copy through this component.
    m_pCopy = nullptr;
    m_picture.clear();
    if (copy && copy->m_hWnd)
        copy->DestroyWindow();
    if (m_pPage) {
        m_pPage->m_bDirty = 1;
        if (CLumwiseView* merged = Merged())
            merged->Invalidate(FALSE);
        // The list names no document that is gone.
        m_pPage->FillControls();
    }
}

void CMergeViewRef::Detach()
{
    if (m_pView) {
        if (CWnd* parent = m_pView->GetParent())
            parent->ShowWindow(SW_SHOW);
    }
    m_placement.Detach();
    LwTracker::Detach();
}

void CMergeViewRef::OnViewSize(UINT type, int, int)
{
    // A placement without a view marks component 0, whose source is the merged view; only its size
    // determines the document's.
    if (!m_placement.m_pView && m_pPage)
        m_pPage->FitDocumentToView(type);
}

void CMergeViewRef::OnViewInvalidate()
{
    CLumwiseView* merged = Merged();
    // Repaints of the merged view itself are ignored. Otherwise each rebuild would mark the
    // picture dirty and start the next one.
    if (merged && merged != m_pView) {
        m_bDirty = 1;
        if (m_pPage)
            m_pPage->m_bDirty = 1;
        merged->Invalidate(TRUE);
    }
}

void CMergeViewRef::OnSetFocus(LwTracker* gained, LwTracker*)
{
    if (gained == this && m_pPage)
        m_pPage->SelectComponentOfView(m_pView);
}

// --- The page: creation, the picture, the document's size ---

CMergeView::CMergeView(CLumwiseView* active) : CLwBufRefPropPage(IDD_VIEW_MERGE, lw::LumcoreModule())
{
    m_bDeleteWithSheet = FALSE;
    lw::AppProfile& profile = lw::TheAppProfile();
    m_nBackground = static_cast<int>(profile.GetProfileInt("MergeView", "Background", 0));
    m_bShowOutline = static_cast<int>(profile.GetProfileInt("MergeView", "ShowOutline", 1));
    if (!active)
        return;
    CComPtr<IColorSchemeCollection> schemes = MakeMergeSchemes();
    CRect window;
    active->GetWindowRect(&window);
    // Three channels, and a picture as large as the active view's window; the lower bound of 1
    // keeps an axis from being empty.
    int sizes[6] = {8, 3, std::max(1, window.Width()), std::max(1, window.Height()), 1, 1};
    CLumwiseDoc* doc = IdsDocCreateDocument("View Merge", 2, 4, sizes, nullptr, nullptr, 0, 3, 1, schemes);
    if (!doc)
        return;
    // Must come before MergedView, which looks the view up through this reference.
    Attach(doc);
    doc->m_dLimitMin = 0.0;
    doc->m_dLimitMax = 255.0;
    CLumwiseView* merged = MergedView();
    if (!merged)
        return;
    merged->SetColor(2);
    for (int c = 0; c < 3; ++c)
        merged->SetChannel(c, c);
    // Limits of 0 and 255 with gamma 1 show the merged bytes as they are.
    for (int c = 0; c < 3 && c < merged->m_docMap.m_aBlackLevel.GetSize(); ++c) {
        merged->m_docMap.m_aBlackLevel[c] = 0.0f;
        merged->m_docMap.m_aSaturation[c] = 255.0f;
        merged->m_docMap.m_aGamma[c] = 1.0f;
    }
    // Component 0 stands for the merged view and must be first in the vector, as MergedView reads
    // it there. Making the page its owner sends its tracker messages to CMergeView::OnMessage
    // instead of the component's handler.
    auto* own = new CMergeViewRef(this);
    m_components.push_back(own);
    own->Bind(merged, nullptr);
    own->m_pOwner = this;
    merged->m_nWindowSizeFixed = -1;
    merged->ModifyStyle(0, WS_CLIPSIBLINGS);
    merged->m_nMergeHint = 1;
    AddComponent(active);
    m_nCurrent = 0;
    FillControls();
    // Put in the sheet with the merged view (behind its first page): it goes first and shows.
    CViewProps* sheet = CLumwiseView::m_pSheet;
    if (sheet && sheet->m_hWnd && sheet->GetPageIndex(this) > 0) {
        const lw::LumcoreViewHooks& hooks = lw::GetLumcoreViewHooks();
        if (auto remove = lw::CheckedHook(hooks.removePage, "LumcoreViewHooks::removePage"))
            remove(this);
        if (auto insert = lw::CheckedHook(hooks.insertPage, "LumcoreViewHooks::insertPage"))
            insert(this, 0);
    }
    if (sheet && sheet->m_hWnd && sheet->GetPageIndex(this) >= 0)
        sheet->SetActivePage(this);
}

CMergeView::~CMergeView()
{
    // The page owns its components, and deleting one detaches its trackers. The copies are child
    // windows of the merged frame and are not destroyed here.
    for (CMergeViewRef* c : m_components)
        delete c;
    m_components.clear();
}

CLumwiseView* CMergeView::MergedView() const
{
    CLumwiseDoc* doc = m_bufRef;
    if (!doc)
        return nullptr;
    // The document's own views serve until component 0 is bound; after that its tracked view takes
    // precedence, whichever view is active.
    CView* view = doc->GetActiveView() ? doc->GetActiveView() : doc->GetFirstView();
    if (!m_components.empty() && m_components[0]->SourceView())
        view = m_components[0]->SourceView();
    return dynamic_cast<CLumwiseView*>(view);
}

int CMergeView::AddComponent(CLumwiseView* source)
{
    CLumwiseView* merged = MergedView();
    // A view of the merged document would see every rebuild as a change and rebuild again.
    if (!source || !merged || source->GetDocument() == Document())
        return -1;
    auto* component = new CMergeViewRef(this);
    m_components.push_back(component);
    component->Bind(source, merged);
    m_bDirty = 1;
    // Component 0 is counted too, so the first source gets index 1; -1 means that nothing was
    // added.
    return ComponentCount() - 1;
}

BOOL CMergeView::RemoveComponent(int index)
{
    // Component 0 is the merged view and can't be removed.
    if (index <= 0 || index >= ComponentCount())
        return FALSE;
    // The selection moves to the merged view first, so neither m_nCurrent nor the frame's active
    // view refers to the component being deleted.
    SelectComponent(0, FALSE);
    CMergeViewRef* component = m_components[size_t(index)];
    // Saved before the delete. The copy is closed only after its component has detached, so the
    // closing can't report to a deleted object.
    CLumwiseView* copy = component->m_pCopy;
    m_components.erase(m_components.begin() + index);
    delete component;
    if (copy && copy->m_hWnd)
        copy->SendMessage(WM_CLOSE);
    FillControls();
    m_bDirty = 1;
    if (CLumwiseView* merged = MergedView())
        merged->Invalidate(FALSE);
    return TRUE;
}

void CMergeView::SetAllDirty()
{
    m_bDirty = 1;
    for (CMergeViewRef* c : m_components)
        c->m_bDirty = 1;
    // The repaint is what triggers the rebuild; flags alone would leave the old picture on screen.
    if (CLumwiseView* merged = MergedView())
        merged->Invalidate(FALSE);
}

void CMergeView::RebuildPicture()
{
    CLumwiseDoc* doc = m_bufRef;
    if (!m_bDirty || !doc)
        return;
    // The sources draw with their own locks, before the merged buffer is taken.
    for (size_t i = 1; i < m_components.size(); ++i) {
        CMergeViewRef* c = m_components[i];
        // Clean components keep their last picture, but it is merged again below because the
        // buffer is cleared each time.
        if (c->m_bDirty) {
            c->RenderSource();
            c->m_bDirty = 0;
        }
    }
    {
        // The lock and the buffer live in this block, so both are released before DataChanged
        // notifies the views.
        const lw::CBufferHold hold(doc, lw::CBufferHold::kExclusive);
        CWritableBuffer buffer(doc);
        if (buffer.Data()) {
            const BYTE fill = m_nBackground == 1 ? 0xFF : 0x00;
            const int64_t row = int64_t(doc->m_aSize[2]) * 3;
            // Filled row by row, as the step between rows need not equal the bytes of a row.
            for (int y = 0; y < doc->m_aSize[3]; ++y)
                std::memset(buffer.Data() + buffer.RowStep() * y, fill, size_t(row));
            for (size_t i = 1; i < m_components.size(); ++i)
                m_components[i]->MergeInto(doc);
        }
    }
    // Cleared before the notification, so the paint it causes doesn't queue another rebuild.
    m_bDirty = 0;
    doc->DataChanged(0, static_cast<UINT>(doc->m_aSize[3] * doc->m_aSize[4] * doc->m_aSize[5]));
}

void CMergeView::FitDocumentToView(UINT type)
{
    // Type 0 is SIZE_RESTORED; minimising and maximising leave the document's size alone.
    if (type != 0)
        return;
    CLumwiseView* merged = MergedView();
    CLumwiseDoc* doc = m_bufRef;
    if (!merged || !doc)
        return;
    CRect client;
    merged->CWnd::GetClientRect(&client);
    client.right = std::max<LONG>(client.right, 16);
    client.bottom = std::max<LONG>(client.bottom, 16);
    const int h = merged->GetAxisOrder(2ul), v = merged->GetAxisOrder(3ul);
    int sizes[6] = {-1, -1, -1, -1, -1, -1};
    // Four pixels less than the client area: 404 x 304 gives 400 x 300, and the minimum of 16
    // gives 12.
    sizes[h] = client.right - 4;
    sizes[v] = client.bottom - 4;
    // An unchanged size ends here, which avoids needless reallocation and stops a resize from
    // feeding itself.
    if (doc->m_aSize[h] == sizes[h] && doc->m_aSize[v] == sizes[v])
        return;
    if (!doc->Resize(doc->m_nDataType, doc->m_nDims, sizes, nullptr, 1, nullptr, 0))
        return;
    doc->m_dScale[h] = doc->m_aSize[h];
    doc->m_dScale[v] = doc->m_aSize[v];
    doc->OnLabelsChanged();
    // The resized buffer doesn't hold the merged picture yet, so the next paint must rebuild it.
    m_bDirty = 1;
}

// Messages of component 0's source tracker, which is on the merged view.
UINT CMergeView::OnMessage(void*, UINT code, UINT_PTR wParam, LONG_PTR lParam)
{
    if (code != kSourceId)
        return 1;
    if (wParam == tmStartDraw) {
        // The paint holds the merged view's tracker lock here: the rebuild runs once it is released.
        CLumwiseView* merged = MergedView();
        // The queued flag keeps several draw starts from adding more than one rebuild. It is reset
        // before RebuildPicture runs, so that a later change can queue again.
        if (m_bDirty && merged && !m_bRebuildQueued) {
            m_bRebuildQueued = true;
            merged->m_afterStartDraw.push_back([this] {
                m_bRebuildQueued = false;
                RebuildPicture();
            });
        }
    } else if (wParam == tmCloseView) {
        MergedGone();
    } else if (wParam == tmKeyDown) {
        // Key presses in the merged view are the one message answered with 0; the rest return 1.
        return 0;
    }
    (void)lParam;
    return 1;
}

void CMergeView::MergedGone()
{
    // Taken before the detach, because the base class's handler is still given the document.
    CLumwiseDoc* doc = m_bufRef;
    m_bufRef.Detach();
    if (!m_components.empty())
        m_components[0]->Detach();
    CLwBufRefPropPage::OnDestroyBuf(&m_bufRef, doc);
}

void CMergeView::OnActivateView(void* item, CLumwiseDoc* doc, int activate, int first)
{
    if (!activate || first)
        return;
    // The document's own reference counts only when the merged view is the active one, not when a
    // component's copy in the same frame is.
    const bool ownItem = item == &m_bufRef && doc == m_bufRef.m_pDoc && CLumwiseView::pActive &&
                         CLumwiseView::pActive == MergedView();
    // The index is checked before it is used, since the current component may have gone.
    const bool currentItem =
        m_nCurrent >= 0 && m_nCurrent < ComponentCount() &&
        (item == m_components[size_t(m_nCurrent)] || item == &m_components[size_t(m_nCurrent)]->m_placement);
    if (ownItem || currentItem) {
        if (auto f = lw::CheckedHook(lw::GetLumcoreViewHooks().insertPage, "LumcoreViewHooks::insertPage"))
            f(this, 0);
        CViewProps* sheet = CLumwiseView::m_pSheet;
        if (sheet && sheet->m_hWnd && sheet->GetPageIndex(this) >= 0)
            sheet->SetActivePage(this);
    }
}

void CMergeView::PostNcDestroy()
{
    CLwBufRefPropPage::PostNcDestroy();
}

// --- Selection and options ---

void CMergeView::SelectComponent(int index, BOOL)
{
    CLumwiseView* merged = MergedView();
    if (!merged || index < 0 || index >= ComponentCount())
        return;
    const int previous = m_nCurrent;
    m_nCurrent = index;
    CMergeViewRef* component = m_components[size_t(index)];
    // The copy becomes the target only in edit mode and if it exists; otherwise the merged view
    // stays active and the component is just outlined.
    CLumwiseView* target = index > 0 && m_bEdit && component->m_pCopy ? component->m_pCopy : merged;
    // Other copies still on screen are hidden, as they would cover the merged picture.
    for (size_t i = 1; i < m_components.size(); ++i) {
        CLumwiseView* copy = m_components[i]->m_pCopy;
        if (copy && copy != target && copy->m_hWnd && copy->IsWindowVisible())
            copy->ShowWindow(SW_HIDE);
    }
    CFrameWnd* frame = merged->GetParentFrame();
    // Skipped when the target is already active, so focus events that lead back here don't
    // activate it again. A copy is shown before it receives the focus.
    if (frame && frame->GetActiveView() != target) {
        if (target != merged)
            component->ShowInPlace();
        frame->SetActiveView(target);
        target->SetFocus();
        merged->Invalidate(FALSE);
    }
    merged->TrackSetFocus(index > 0 ? &component->m_placement : nullptr, false);
    // Setting the state only when it differs avoids a needless selection notification from the
    // list.
    if (m_list.m_hWnd && m_list.GetNextItem(-1, LVNI_SELECTED) != index)
        m_list.SetItemState(index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // The controls are refreshed only for a real change of component; selecting the same one again
    // still applies a changed edit mode above.
    if (previous != index) {
        if (index > 0 && component->m_pCopy)
            component->m_pCopy->m_nPageIndex = 0;
        UpdateComponentControls(index);
    }
}

void CMergeView::SelectComponentOfView(CWnd* view)
{
    // A null or unknown view falls back to component 0, the merged view.
    int found = 0;
    for (int i = 0; view && i < ComponentCount(); ++i) {
        if (m_components[size_t(i)]->SourceView() == view)
            found = i;
    }
    // SelectComponent stores m_nCurrent before it moves the focus, so the focus event that returns
    // here finds no difference and the recursion ends.
    if (found != m_nCurrent)
        SelectComponent(found, FALSE);
}

void CMergeView::OnShowOutline(BOOL on)
{
    m_bShowOutline = on ? 1 : 0;
    lw::TheAppProfile().WriteProfileInt("MergeView", "ShowOutline", m_bShowOutline);
    for (CMergeViewRef* c : m_components) {
        if (on)
            c->m_placement.m_nStyle |= kOutlineStyle;
        else
            c->m_placement.m_nStyle &= ~kOutlineStyle;
    }
    if (CLumwiseView* merged = MergedView())
        merged->Invalidate(FALSE);
}

void CMergeView::OnBackground(int value)
{
    m_nBackground = value == 1 ? 1 : 0;
    lw::TheAppProfile().WriteProfileInt("MergeView", "Background", m_nBackground);
    m_bDirty = 1;
    // The background is drawn into each component's picture, so all of them must be rendered
    // again, not just the fill.
    for (CMergeViewRef* c : m_components)
        c->m_bDirty = 1;
    // Called with the unchanged outline setting for its last step, which invalidates the merged
    // view and so starts the rebuild.
    OnShowOutline(m_bShowOutline);
}

void CMergeView::OnBrightness(double percent)
{
    if (m_nCurrent <= 0 || m_nCurrent >= ComponentCount())
        return;
    CMergeViewRef* c = m_components[size_t(m_nCurrent)];
    // 50 becomes 0.5 and 150 is limited to 1.0; RenderSource relies on this range to keep its
    // bytes from overflowing.
    c->m_fBrightness = static_cast<float>(std::clamp(percent, 0.0, 100.0) * 0.01);
    c->m_bDirty = 1;
    m_bDirty = 1;
    if (CLumwiseView* merged = MergedView())
        merged->Invalidate(FALSE);
}

void CMergeView::OnNegative(BOOL on)
{
    if (m_nCurrent <= 0 || m_nCurrent >= ComponentCount())
        return;
    CMergeViewRef* c = m_components[size_t(m_nCurrent)];
    // Takes effect in MergeInto, where it selects the inverting or, for a transparent component,
    // the subtracting kernel.
    c->m_bNegative = on ? 1 : 0;
    c->m_bDirty = 1;
    m_bDirty = 1;
    if (CLumwiseView* merged = MergedView())
        merged->Invalidate(FALSE);
}

void CMergeView::OnTransparent(BOOL on)
{
    if (m_nCurrent <= 0 || m_nCurrent >= ComponentCount())
        return;
    CMergeViewRef* c = m_components[size_t(m_nCurrent)];
    // Decides in MergeInto whether the picture is blended with the components before it or
    // replaces them.
    c->m_bTransparent = on ? 1 : 0;
    c->m_bDirty = 1;
    m_bDirty = 1;
    if (CLumwiseView* merged = MergedView())
        merged->Invalidate(FALSE);
}
