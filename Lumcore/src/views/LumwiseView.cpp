// The image view: construction, creation, initial update, settings copy, axis order, destruction.

#include "LumwiseView.h"
#include "View2DPort.h"
#include "ViewMessages.h"
#include "ViewPortHold.h"

#include "InfoLine.h"
#include "SchemePages.h"
#include "ViewColor.h"
#include "ViewCommands.h"

#include "com/objbase.h"
#include "gdi/bitmap.h"
#include "gdi/dib.h"
#include "mfc/CDocTemplate.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CPaintDC.h"
#include "mfc/CWinApp.h"
#include "win32/appprofile.h"
#include "win32/hooks.h"

#include <algorithm>
#include <cstdio>

IMPLEMENT_DYNCREATE(CLumwiseView, CView)

UINT CLumwiseView::s_nLastKey = 0;
UINT CLumwiseView::s_nKeyRepeat = 0;

namespace
{

// The one set of hooks in the process, replaced as a whole by SetLumwiseViewHooks and read by the
// checks below.
LumwiseViewHooks g_viewHooks;

// The program installs them with the annotation tools and the view-properties bar.
const lw::ExpectedHook g_expectedViewHooks[] = {
    {"LumwiseViewHooks::currentTool", [] { return g_viewHooks.currentTool != nullptr; }},
    {"LumwiseViewHooks::setCurrentTool", [] { return g_viewHooks.setCurrentTool != nullptr; }},
    {"LumwiseViewHooks::annotateLButtonDown", [] { return g_viewHooks.annotateLButtonDown != nullptr; }},
    {"LumwiseViewHooks::fireClick", [] { return g_viewHooks.fireClick != nullptr; }},
    {"LumwiseViewHooks::showProperties", [] { return g_viewHooks.showProperties != nullptr; }},
    {"LumwiseViewHooks::deleteSelectedAnnotations",
     [] { return g_viewHooks.deleteSelectedAnnotations != nullptr; }},
    {"LumwiseViewHooks::getAnnotationsInfo", [] { return g_viewHooks.getAnnotationsInfo != nullptr; }},
    {"LumwiseViewHooks::setAnnotationsInfo", [] { return g_viewHooks.setAnnotationsInfo != nullptr; }},
    {"LumwiseViewHooks::createAnnotateBar", [] { return g_viewHooks.createAnnotateBar != nullptr; }},
    {"LumwiseViewHooks::syncCurrentWithSpotDocs",
     [] { return g_viewHooks.syncCurrentWithSpotDocs != nullptr; }},
};

int ProfileInt(const char* section, const char* entry, int defaultValue)
{
    return static_cast<int>(lw::TheAppProfile().GetProfileInt(section, entry, defaultValue));
}

// A CLumwiseView is registered under its own class name without background brush.
const char kViewClassName[] = "LumwiseViewClass";

} // namespace

// Replaces the whole set, so a hook left null in the argument is removed. The former set is
// returned by value and can be passed back in to restore it.
LumwiseViewHooks SetLumwiseViewHooks(const LumwiseViewHooks& hooks)
{
    LumwiseViewHooks old = g_viewHooks;
    g_viewHooks = hooks;
    return old;
}

const LumwiseViewHooks& GetLumwiseViewHooks()
{
    return g_viewHooks;
}

BEGIN_MESSAGE_MAP(CLumwiseView, CView)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_SETCURSOR()
ON_WM_KEYDOWN()
ON_WM_KEYUP()
ON_MESSAGE(lw::viewwnd::kDoRealize, &CLumwiseView::OnDoRealize)
ON_MESSAGE(lw::viewwnd::kSetZoom, &CLumwiseView::OnSetZoom)
ON_MESSAGE(lw::viewwnd::kLabelsChanged, &CLumwiseView::OnLabelsChangedMessage)
ON_MESSAGE(lw::viewwnd::kSetPaneInfo, &CLumwiseView::OnSetPaneInfo)
// The colour state (LumwiseViewColor.cpp).
ON_MESSAGE(lw::viewwnd::kBestColorFit, &CLumwiseView::OnBestColorFit)
ON_MESSAGE(lw::viewwnd::kColorCallback, &CLumwiseView::OnExternalColorCallback)
ON_MESSAGE(lw::viewwnd::kColorChanged, &CLumwiseView::OnColorChanged)
ON_MESSAGE(lw::viewwnd::kColorCallbackTD, &CLumwiseView::OnExternalColorCallbackTD)
ON_MESSAGE(lw::viewwnd::kColorChangedTD, &CLumwiseView::OnColorChangedTD)
ON_MESSAGE(lw::viewwnd::kDelayedActivate, &CLumwiseView::OnDelayedActivate)
// The view tool bar, the Huygens button, the data bar and the annotation commands are entries of
// the command table (ViewCommands.h), registered by their owners.
ON_COMMAND(ID_WINDOW_NEW, &CLumwiseView::OnWindowNew)
ON_COMMAND(ID_FILE_PRINT, &CLumwiseView::OnFilePrint)
ON_COMMAND(ID_FILE_PRINT_PREVIEW, &CLumwiseView::OnFilePrintPreview)
ON_UPDATE_COMMAND_UI(ID_WINDOW_NEW, &CLumwiseView::OnWindowNewUpdate)
ON_COMMAND(lw::cmd::kFileInfo, &CLumwiseView::OnFileInfo)
ON_MESSAGE(0xBFFD, &CLumwiseView::OnHtmlTopic)
ON_COMMAND(ID_EDIT_CUT, &CLumwiseView::OnEditCut)
ON_COMMAND(ID_EDIT_COPY, &CLumwiseView::OnEditCopy)
ON_COMMAND(ID_EDIT_PASTE, &CLumwiseView::OnEditPaste)
END_MESSAGE_MAP()

// --- CMemDC ---

CMemDC::~CMemDC()
{
    Free();
}

// Makes the memory DC hold a bitmap of the rectangle's size. The same rectangle as last time
// reuses the bitmap with its old contents; any other one replaces it, even when only the position
// differs. The DC itself is created once and kept.
void CMemDC::Prepare(CDC* reference, const RECT& rect)
{
    if (m_hDC && m_bitmap.m_hObject && CRect(rect) == m_rect)
        return;
    if (!m_hDC && !CreateCompatibleDC(reference))
        return;
    // GDI does not delete a bitmap that is selected into a DC, so the DC gets its original one
    // back first.
    if (m_pOldBitmap)
        SelectObject(m_pOldBitmap);
    m_pOldBitmap = nullptr;
    m_bitmap.DeleteObject();
    m_rect = rect;
    // If this fails, m_pOldBitmap stays null and no bitmap is attached, so the next Prepare misses
    // the early return and tries again.
    if (m_bitmap.CreateCompatibleBitmap(reference, m_rect.Width(), m_rect.Height()))
        m_pOldBitmap = SelectObject(&m_bitmap);
}

void CMemDC::Free()
{
    // Order matters: the original bitmap goes back into the DC, then ours can be deleted, then the
    // DC.
    if (m_hDC && m_pOldBitmap)
        SelectObject(m_pOldBitmap);
    m_pOldBitmap = nullptr;
    m_bitmap.DeleteObject();
    if (m_hDC)
        DeleteDC();
    m_rect.SetRectEmpty();
}

// --- Construction ---

CLumwiseView::CLumwiseView()
{
    ::InitializeCriticalSection(&m_csDraw);
    // Unnamed and not owned at first. LockCounters and ReleaseCounters work on it, and the
    // destructor closes it.
    m_hCounters = ::CreateMutexA(nullptr, FALSE, nullptr);
    m_nHorAxis = ProfileInt("View", "HorAxis", 0);
    m_nVerAxis = ProfileInt("View", "VerAxis", 0);
    for (int i = 0; i < 6; ++i) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "DimViewOption%d", i);
        // Without a profile entry, option 1 starts as 2 and the other five as 1.
        m_nDimViewOption[i] = ProfileInt("View", entry, i == 1 ? 2 : 1);
    }
    // The newest view takes this over at construction; PostNcDestroy and the destructor clear it
    // only while it still points to this view.
    g_pActiveView = this;
    // A failure here is not final: the pointer stays null and OnInitialUpdate tries once more.
    if (FAILED(::CoCreateInstance(CLSID_ChannelStretchCollection, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IChannelStretchCollection, reinterpret_cast<void**>(&m_pStretches))))
        m_pStretches = nullptr;
    lw::AttachViewObjects(this);
}

// Undoes the construction, and also covers a view whose window never existed and so got no
// OnDestroy. The global and sheet references to the view go first, then the pages, ports and
// palettes it owns, and the critical section last.
CLumwiseView::~CLumwiseView()
{
    lw::DetachViewObjects(this);
    if (g_pActiveView == this)
        g_pActiveView = nullptr;
    if (pActive == this)
        SetActive(FALSE);
    if (m_pSheet)
        m_pSheet->ForgetView(this);
    delete m_pColorSchemePage;
    delete m_pTransmittedPage;
    delete m_pColorPage;
    m_pColorPage = nullptr;
    {
        // The ports are deleted and their pointers nulled within one drawing hold. The block ends
        // the hold before the rest of the view is taken down.
        const lw::CViewPortHold drawing(this, lw::CViewPortHold::kDrawing);
        delete m_pPort;
        m_pPort = nullptr;
        delete m_pRelatedPort;
        m_pRelatedPort = nullptr;
    }
    delete m_pGreyPalette;
    delete m_pCustomPalette;
    delete m_pGammaPalette;
    // m_pPalette only points at one of the three palettes just deleted, so it is cleared and not
    // deleted itself.
    m_pPalette = m_pGreyPalette = m_pCustomPalette = m_pGammaPalette = nullptr;
    if (m_hCounters)
        ::CloseHandle(m_hCounters);
    // The document outlives this view, so its pointer to the active view must not be left on a
    // dead object. The exclusive lock keeps readers of the view list out meanwhile.
    if (CLumwiseDoc* doc = GetDocument()) {
        CSemLock lock(doc->m_lockViews, CSemLock::eLockExclusive);
        if (doc->m_pActiveView == this)
            doc->m_pActiveView = nullptr;
    }
    if (m_pStretches)
        m_pStretches->Release();
    if (m_pRelatedStretches)
        m_pRelatedStretches->Release();
    ::CoTaskMemFree(m_mainCookies.pCookies);
    ::CoTaskMemFree(m_relatedCookies.pCookies);
    m_trackers.RemoveAll();
    ::DeleteCriticalSection(&m_csDraw);
}

CLumwiseDoc* CLumwiseView::GetDocument() const
{
    // The unchecked cast rests on OnCreate, which refuses to create the window for a document of
    // another class.
    return static_cast<CLumwiseDoc*>(m_pDocument);
}

// A negative index means the view's own document. Zero or more means the transmitted document if
// there is one, and otherwise the own document again; the result is null only when the view has no
// document.
CLumwiseDoc* CLumwiseView::GetDocument(int index) const
{
    CLumwiseDoc* doc = GetDocument();
    if (index >= 0 && doc && doc->m_pTransmittedDoc)
        return doc->m_pTransmittedDoc;
    return doc;
}

// A view without a window has no thread to compare with and counts as being on its own thread.
bool CLumwiseView::OnOwnThread() const
{
    return !m_hWnd || ::GetWindowThreadProcessId(m_hWnd, nullptr) == ::GetCurrentThreadId();
}

// Nested holds on the view's thread are counted, and only the outermost one locks the document:
// two calls in a row lock it once, and the second ReleaseBuffer frees it. Other threads lock the
// document on every call and leave the counter alone, so it needs no lock of its own. Calls must
// be paired on the same thread.
void CLumwiseView::LockBuffer()
{
    CLumwiseDoc* doc = GetDocument();
    if (!doc)
        return;
    if (!OnOwnThread())
        doc->LockBuffer(INFINITE);
    else if (m_nBufferHolds++ == 0)
        doc->LockBuffer(INFINITE);
}

void CLumwiseView::ReleaseBuffer()
{
    CLumwiseDoc* doc = GetDocument();
    if (!doc)
        return;
    // A surplus release on the view's own thread is ignored because the count does not go below
    // zero; on another thread it goes straight to the document.
    if (!OnOwnThread())
        doc->ReleaseBuffer();
    else if (m_nBufferHolds > 0 && --m_nBufferHolds == 0)
        doc->ReleaseBuffer();
}

void CLumwiseView::LockExclusive()
{
    if (CLumwiseDoc* doc = GetDocument())
        doc->LockExclusive(INFINITE);
}

void CLumwiseView::ReleaseExclusive()
{
    if (CLumwiseDoc* doc = GetDocument())
        doc->ReleaseExclusive();
}

// Waits without limit. A Win32 mutex belongs to the thread that took it, so that thread may enter
// again, but it must release once for every entry.
void CLumwiseView::LockCounters()
{
    ::WaitForSingleObject(m_hCounters, INFINITE);
}

void CLumwiseView::ReleaseCounters()
{
    ::ReleaseMutex(m_hCounters);
}

// Before the window exists the result is an empty rectangle, which makes PictureSize 0 by 0 and
// lets BmpFromView give up early.
void CLumwiseView::GetClientRect(RECT* rect)
{
    if (m_hWnd)
        CWnd::GetClientRect(rect);
    else
        ::SetRectEmpty(rect);
}

namespace
{

// The view's 2-D image port when its picture is the whole zoomed image.
CView2DPort* WholeImagePort(CLumwiseView* view)
{
    if (view->m_nWindowSizeFixed == 0 || view->m_nPort != vpm2DImage)
        return nullptr;
    auto* port = dynamic_cast<CView2DPort*>(view->m_pPort);
    // Only the plain picture qualifies, with axis 2 across and axis 3 down; another axis pair is
    // drawn as the window shows it.
    if (!port || port->XAxis() != 2 || port->YAxis() != 3)
        return nullptr;
    SIZE size;
    return port->WholeImageSize(size) ? port : nullptr;
}

} // namespace

void CLumwiseView::DrawWholePicture(CDC* dc)
{
    // The hold spans the port lookup, the drawing and EndWholeImage, so the port that was switched
    // to the whole image is the same one that is switched back.
    const lw::CViewPortHold drawing(this, lw::CViewPortHold::kDrawing);
    CView2DPort* port = WholeImagePort(this);
    if (port)
        port->BeginWholeImage();
    OnDraw(dc);
    if (port)
        port->EndWholeImage();
}

SIZE CLumwiseView::WholePictureSize()
{
    // The zoomed image's full size when WholeImagePort finds a fitting port, otherwise the size of
    // the client area.
    SIZE whole;
    if (CView2DPort* port = WholeImagePort(this); port && port->WholeImageSize(whole))
        return whole;
    return PictureSize();
}

SIZE CLumwiseView::PictureSize()
{
    RECT rect;
    GetClientRect(&rect);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

void CLumwiseView::ShowAxisPosition(int axis, int index)
{
    // The port, when there is one, is asked to move; without it the position is recorded in the
    // view directly.
    if (m_pPort)
        m_pPort->SetPosition(axis, index, FALSE, -1);
    else
        SetCurrent(axis, index, FALSE, -1);
}

BOOL CLumwiseView::IsSelected(const CObject* item) const
{
    return item && item == m_pSelection;
}

void CLumwiseView::GetAxisOrder(int* order) const
{
    // The caller's array must have room for six entries, whatever the number of dimensions.
    std::copy(m_aAxisOrder, m_aAxisOrder + 6, order);
}

int CLumwiseView::GetAxisOrder(unsigned long position) const
{
    return position < 6 ? m_aAxisOrder[position] : -1;
}

// Turns the order into a permutation of the document's axes, correcting the caller's array in
// place. Out-of-range entries are clamped, and a repeated axis is replaced by the lowest one still
// free. With four dimensions, 2, 2, 7, 1 becomes 2, 0, 3, 1: the second 2 is taken, so 0 steps in,
// and 7 is clamped to 3. Entries past the document's dimensions are left as given, yet the array
// must still hold six.
void CLumwiseView::SetAxisOrder(int* order)
{
    CLumwiseDoc* doc = GetDocument();
    const int dims = doc ? std::clamp(doc->m_nDims, 0, 6) : 6;
    bool used[6] = {};
    for (int i = 0; i < dims; ++i) {
        int axis = std::clamp(order[i], 0, std::max(dims - 1, 0));
        if (used[axis]) {
            axis = 0;
            while (axis < dims && used[axis])
                ++axis;
        }
        order[i] = axis;
        if (axis < 6)
            used[axis] = true;
    }
    const lw::CViewPortHold drawing(this, lw::CViewPortHold::kDrawing);
    if (m_pPort)
        m_pPort->SetAxisOrder(order);
    else
        std::copy(order, order + 6, m_aAxisOrder);
    // Called after either branch, because a new order changes which axis stands where.
    OnLabelsChanged();
}

// The output is nulled before anything can fail, so after E_FAIL the caller holds null and not an
// old pointer. The index chooses the document as in GetDocument(int).
HRESULT CLumwiseView::get_ColorSchemes(int docIndex, IColorSchemeCollection** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    CLumwiseDoc* doc = GetDocument(docIndex);
    if (!doc)
        return E_FAIL;
    return doc->get_ColorSchemes(out);
}

// --- Window creation ---

BOOL CLumwiseView::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CView::PreCreateWindow(cs))
        return FALSE;
    WNDCLASSA wc{};
    // The class is registered by the first view that needs it; later ones find it and skip the
    // block.
    if (!::GetClassInfoA(nullptr, kViewClassName, &wc)) {
        // The requested class is looked up in the application's module first and then among the
        // system's. If neither has it, or the registration below fails, the view is still created
        // with the class it asked for.
        if (!::GetClassInfoA(AfxGetInstanceHandle(), cs.lpszClass, &wc) &&
            !::GetClassInfoA(nullptr, cs.lpszClass, &wc))
            return TRUE;
        // Without a brush Windows does not paint the background before the view draws, which would
        // show as flicker.
        wc.hbrBackground = nullptr;
        wc.lpszClassName = kViewClassName;
        wc.hInstance = nullptr;
        if (!::RegisterClassA(&wc))
            return TRUE;
    }
    cs.lpszClass = kViewClassName;
    return TRUE;
}

// Builds the three palettes from one tiny 8-bit bitmap whose colour table is rewritten in between;
// its pixels do not matter. Each palette must therefore be made before the next call recolours the
// bitmap. If the bitmap cannot be made, no palette is created, which is why CopySettings checks
// for null.
void CLumwiseView::MakePalettes()
{
    HDIB dib = CreateDIB(2, 2, 8);
    if (!dib)
        return;
    m_pGreyPalette = new CPalette;
    CreateDIBPalette(dib, m_pGreyPalette);
    RainBowDIB(dib);
    m_pCustomPalette = new CPalette;
    CreateDIBPalette(dib, m_pCustomPalette);
    GammaDIB(dib);
    m_pGammaPalette = new CPalette;
    CreateDIBPalette(dib, m_pGammaPalette);
    DestroyDIB(dib);
    m_pPalette = m_pGreyPalette;
    m_nPaletteKind = 0;
}

// Needs a creation context that carries a CLumwiseDoc; otherwise -1 makes the window creation
// fail. It joins the document's view list and starts each axis at its middle.
int CLumwiseView::OnCreate(LPCREATESTRUCT cs)
{
    auto* context = cs ? static_cast<CCreateContext*>(cs->lpCreateParams) : nullptr;
    auto* doc = context ? dynamic_cast<CLumwiseDoc*>(context->m_pCurrentDoc) : nullptr;
    if (!doc)
        return -1;
    {
        // The list of views is changed under its exclusive lock, as PlaceFrame walks such lists
        // under the shared one.
        CSemLock lock(doc->m_lockViews, CSemLock::eLockExclusive);
        // CWnd's handler is called and not CView's, because in MFC the latter adds the view to the
        // document itself and AddView below would then do it twice.
        if (CWnd::OnCreate(cs) == -1)
            return -1;
        doc->AddView(this);
    }
    MakePalettes();
    for (int i = 0; i < 6; ++i) {
        const int size = doc->m_aSize[i];
        m_graphFirst[i] = 0;
        m_graphLast[i] = size;
        // The ranges are half-open and cover one plane in the middle: a size of 5 gives 2 to 3, a
        // size of 1 gives 0 to 1.
        m_mainRange.m_begin[i] = m_relatedRange.m_begin[i] = size / 2;
        m_mainRange.m_end[i] = m_relatedRange.m_end[i] = size / 2 + 1;
        m_current[i] = size / 2;
    }
    m_dZoom = 1.0;
    m_nLive = 1;
    m_nIntZoom = 0;
    m_nWindowSizeFixed = 1;
    m_nSynchronize = ProfileInt("View", "Synchronize", 1);
    m_nShowIndex = ProfileInt("View", "ShowIndex", 1);
    m_nUseUnits = ProfileInt("View", "UseUnits", 1);
    m_nShowCursor = ProfileInt("View", "ShowCursor", 0);
    m_docMap.SetNChannels(doc, 3);
    return 0;
}

// --- Initial update ---

void CLumwiseView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    CLumwiseDoc* doc = GetDocument();
    if (!doc)
        return;
    if (doc->m_nAllowedLineModes == -1)
        m_nLineMode = 2;
    else if (doc->m_nAllowedLineModes == 1)
        m_nLineMode = 1;
    m_pSelection = nullptr;
    m_docMap.SetNChannels(doc, 3);
    const int channels = std::max(doc->m_aSize[1], 0);
    for (int c = 0; c < channels && c < m_docMap.m_aBlackLevel.GetSize(); ++c) {
        // A bit in m_dwSetFlags says that the setting was already chosen for this view, so the
        // default must not overwrite it. The blocks below test their own bits in the same way.
        if (!(m_dwSetFlags & vsfDarkLevels))
            m_docMap.m_aBlackLevel[c] = doc->m_dLimitMin;
        if (!(m_dwSetFlags & vsfSaturations))
            m_docMap.m_aSaturation[c] = doc->m_dLimitMax;
        if (!(m_dwSetFlags & vsfGammas))
            m_docMap.m_aGamma[c] = 1.0;
    }
    CFrameWnd* frame = GetParentFrame();
    const bool firstPane = GetDlgCtrlID() == AFX_IDW_PANE_FIRST;
    if (!(m_dwSetFlags & vsfFrameRect)) {
        m_frameRect.SetRect(0, 0, doc->m_aSize[2], doc->m_aSize[3]);
        if (firstPane && frame) {
            CRect window, client;
            frame->GetWindowRect(&window);
            frame->CWnd::GetClientRect(&client);
            // The rectangle so far is the bare image size. The difference between window and
            // client adds borders and caption: a frame 216 wide with a client of 200 adds 16.
            m_frameRect.right += window.Width() - client.Width();
            m_frameRect.bottom += window.Height() - client.Height();
        }
        const std::string fixed = lw::TheAppProfile().GetProfileString("View", "FixedSize", "none");
        int w = 0, h = 0;
        // Both numbers are required, so the default "none" or a lone width leaves the computed
        // size in place.
        if (std::sscanf(fixed.c_str(), "%d,%d", &w, &h) == 2)
            m_frameRect.SetRect(0, 0, w, h);
        // A frame sized to a small picture keeps room for its caption's buttons and title.
        if (firstPane && frame) {
            // The system's minimum is filled in first because a frame that does not handle the
            // message leaves the structure as it is.
            MINMAXINFO mmi{};
            mmi.ptMinTrackSize = CPoint(::GetSystemMetrics(SM_CXMINTRACK), ::GetSystemMetrics(SM_CYMINTRACK));
            frame->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
            m_frameRect.right = std::max<LONG>(m_frameRect.right, m_frameRect.left + mmi.ptMinTrackSize.x);
            m_frameRect.bottom = std::max<LONG>(m_frameRect.bottom, m_frameRect.top + mmi.ptMinTrackSize.y);
        }
    }
    if (!(m_dwSetFlags & vsfDisplayMode)) {
        if (doc->m_nDims == 3) {
            m_nPort = vpm1DGraph;
            m_frameRect.SetRect(0, 0, doc->m_aSize[2] + 1, 256);
        } else if (doc->m_nDims == 4) {
            m_nPort = vpm2DImage;
        } else {
            // A z axis of one plane is no z axis (hyperstacks of time and channels, ratio results).
            m_nPort = doc->m_strLabel[4] == "z" && doc->m_aSize[4] > 1 ? vpm3DOrthogonal : vpm2DImage;
        }
    }
    if (!(m_dwSetFlags & vsfColor)) {
        static int screenBits = 0;
        // The screen's colour depth is asked for once per process and kept for later views.
        if (!screenBits) {
            CClientDC dc(this);
            screenBits = dc.GetDeviceCaps(BITSPIXEL) * dc.GetDeviceCaps(PLANES);
        }
        m_nColorDepth = doc->m_aSigSize[1] > 1 && screenBits > 8 ? 24 : 8;
        m_docMap.m_nChannel = 0;
        const std::string colors = lw::TheAppProfile().GetProfileString("View", "Colors", "0,1,2");
        // A short entry leaves the remaining start values: "1" gives red 1, green -2 and blue -3,
        // and the negative ones select no channel of the document.
        int red = -1, green = -2, blue = -3;
        if (std::sscanf(colors.c_str(), "%d,%d,%d", &red, &green, &blue) >= 1 &&
            m_docMap.m_aRgbChannel.GetSize() >= 3) {
            // The array runs blue, green, red, the reverse of the profile text: "0,1,2" puts 0 at
            // index 2 and 2 at index 0.
            m_docMap.m_aRgbChannel[2] = red;
            m_docMap.m_aRgbChannel[1] = green;
            m_docMap.m_aRgbChannel[0] = blue;
        }
    }
    // A further view of the document takes over the active view's settings. This comes after the
    // defaults so that it replaces them, while settings whose bit is already set stay.
    if (CView* active = doc->GetActiveView(); active && active != this) {
        if (auto* other = dynamic_cast<CLumwiseView*>(active))
            CopySettings(other);
    }
    if (doc->m_pColorSchemes) {
        doc->m_pColorSchemes->put_ChannelCount(doc->m_aSize[1]);
        doc->m_pColorSchemes->put_ViewCount(doc->GetViewCount());
    }
    if (!m_pStretches)
        ::CoCreateInstance(CLSID_ChannelStretchCollection, nullptr, CLSCTX_INPROC_SERVER,
                           IID_IChannelStretchCollection, reinterpret_cast<void**>(&m_pStretches));
    SetUpRelatedDoc();
    if (m_pStretches)
        m_pStretches->put_Count(doc->m_aSize[1]);
    // Runs after both sources of channel numbers, the profile and the copied view. In a document
    // with two channels, "0,1,2" loses its 2, which becomes -1.
    for (int i = 0; i < 3 && i < m_docMap.m_aRgbChannel.GetSize(); ++i) {
        if (m_docMap.m_aRgbChannel[i] >= channels)
            m_docMap.m_aRgbChannel[i] = -1;
    }
    // The port is set up only now, when the mode, colours, ranges and levels it may depend on have
    // been decided.
    SetViewPort(m_nPort);
    if (doc->m_pTransmittedDoc)
        SyncRelatedScheme(TRUE);
    // Inside the MDI client area: first its bottom and right edges, then its top and left.
    CWnd* mainWnd = AfxGetMainWnd();
    if (CWnd* client = frame ? frame->GetParent() : nullptr;
        client && mainWnd && mainWnd->m_hWnd && ::IsWindowVisible(mainWnd->m_hWnd)) {
        CRect area;
        client->GetClientRect(&area);
        // With an area 800 wide, a frame from 700 to 900 moves left by 100. One from 0 to 1000
        // moves to -200 and is then pushed back to 0 by the second step, so a frame that is too
        // large keeps its top left corner visible.
        m_frameRect.OffsetRect(std::min<LONG>(area.right - m_frameRect.right, 0),
                               std::min<LONG>(area.bottom - m_frameRect.bottom, 0));
        m_frameRect.OffsetRect(std::max<LONG>(area.left - m_frameRect.left, 0),
                               std::max<LONG>(area.top - m_frameRect.top, 0));
    }
    // A new frame is not shown yet during its initial update: only minimised or maximised ones keep
    // their place and size.
    if (frame && !frame->IsIconic() && !frame->IsZoomed()) {
        // A view in a further splitter pane places itself within the frame and leaves the frame
        // alone.
        if (!firstPane) {
            SetWindowPos(nullptr, m_frameRect.left, m_frameRect.top, m_frameRect.Width(),
                         m_frameRect.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
        } else if (m_dwSetFlags & vsfPlacement) {
            UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
            // An image whose window size is not fixed takes the stored place but keeps the frame's
            // present size.
            if (m_nPort == vpm2DImage && !m_nWindowSizeFixed)
                flags |= SWP_NOSIZE;
            frame->SetWindowPos(nullptr, m_frameRect.left, m_frameRect.top, m_frameRect.Width(),
                                m_frameRect.Height(), flags);
        } else {
            PlaceFrame();
        }
    }
    // Sent last, so the document's observers meet a view that has its port, settings and place.
    doc->m_bufRefList.OnMessage(brmViewInitialUpdate, reinterpret_cast<UINT_PTR>(this), 0);
}

// Beside the lowest row of the other image views' frames, or below it when the row is full.
void CLumwiseView::PlaceFrame()
{
    CFrameWnd* frame = GetParentFrame();
    CWnd* client = frame ? frame->GetParent() : nullptr;
    if (!frame || !client)
        return;
    std::vector<CRect> others;
    CLumwiseDoc* doc = GetDocument();
    // Collects the screen rectangles of one document's frames, leaving out this view's own frame
    // and those that are hidden, minimised or maximised, as they occupy no place in a row.
    auto collect = [&](CLumwiseDoc* d) {
        CSemLock lock(d->m_lockViews, CSemLock::eLockShared);
        for (POSITION pos = d->GetFirstViewPosition(); pos;) {
            CView* v = d->GetNextView(pos);
            CFrameWnd* f = v && v != this ? v->GetParentFrame() : nullptr;
            if (!f || f == frame || !::IsWindowVisible(f->m_hWnd) || f->IsIconic() || f->IsZoomed())
                continue;
            CRect r;
            f->GetWindowRect(&r);
            others.push_back(r);
        }
    };
    // Every open image document's frames, not only this document's.
    if (CWinApp* app = AfxGetApp()) {
        for (POSITION tp = app->GetFirstDocTemplatePosition(); tp;) {
            CDocTemplate* tmpl = app->GetNextDocTemplate(tp);
            for (POSITION dp = tmpl ? tmpl->GetFirstDocPosition() : nullptr; dp;)
                if (auto* d = dynamic_cast<CLumwiseDoc*>(tmpl->GetNextDoc(dp)))
                    collect(d);
        }
    }
    // The walk above reaches documents through their templates, so a document without one is added
    // here; the condition keeps it from being collected twice.
    if (doc && !doc->GetDocTemplate())
        collect(doc);
    CRect area;
    client->GetClientRect(&area);
    // Window rectangles are in screen coordinates, so the area is converted to match; the chosen
    // corner is converted back before it is used.
    client->ClientToScreen(&area);
    const int width = m_frameRect.Width(), height = m_frameRect.Height();
    // With nothing to stand beside, only the size is set and the frame stays where the system put
    // it.
    if (others.empty()) {
        frame->SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    const CRect lowest = *std::max_element(
        others.begin(), others.end(), [](const CRect& a, const CRect& b) { return a.bottom < b.bottom; });
    CRect rightmost(0, 0, 0, 0);
    bool found = false;
    for (const CRect& r : others) {
        // A frame belongs to the lowest row when it reaches below the top of the lowest frame,
        // even if it does not line up with it; the one reaching furthest right decides where the
        // next frame goes.
        if (r.bottom > lowest.top && (!found || r.right > rightmost.right)) {
            rightmost = r;
            found = true;
        }
    }
    CPoint corner(rightmost.right + 1, rightmost.top);
    // With an area from 0 to 1000 and a new width of 300, a row ending at 600 puts the frame at
    // 601. A row ending at 800 would need 1101, so the frame starts a new row at the left edge,
    // one pixel below the lowest frame.
    if (corner.x + width > area.right)
        corner = CPoint(area.left, lowest.bottom + 1);
    // If the frame would stick out at the bottom, it keeps its present position and takes only the
    // new size.
    const bool move = corner.y + height <= area.bottom;
    client->ScreenToClient(&corner);
    frame->SetWindowPos(nullptr, corner.x, corner.y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (move ? 0 : SWP_NOMOVE));
}

// Takes over the other view's settings, except those whose bit in m_dwSetFlags says this view
// already has its own. A null or identical source changes nothing and still returns 1.
int CLumwiseView::CopySettings(CLumwiseView* from)
{
    if (!from || from == this)
        return 1;
    // Answers whether a setting may be copied and normally marks it as set, so a second copy
    // leaves it alone. With mark false the bit stays clear, and a later CopySettings takes that
    // setting again.
    auto take = [&](DWORD bit, bool mark = true) {
        if (m_dwSetFlags & bit)
            return false;
        if (mark)
            m_dwSetFlags |= bit;
        return true;
    };
    CLumwiseDoc* doc = GetDocument();
    if (take(vsfFrameRect)) {
        CRect r;
        if (CFrameWnd* f = from->GetParentFrame())
            f->GetWindowRect(&r);
        // Only the size is copied; this view's frame keeps its own top left corner.
        m_frameRect.right = m_frameRect.left + r.Width();
        m_frameRect.bottom = m_frameRect.top + r.Height();
    }
    if (take(vsfColor)) {
        m_nPaletteKind = from->m_nPaletteKind;
        // Colours are copied entry by entry and the pointers are not shared, because each view
        // deletes its own palettes.
        auto copyPalette = [](CPalette* to, CPalette* src) {
            if (!to || !src)
                return;
            PALETTEENTRY entries[256];
            const UINT n = src->GetPaletteEntries(0, 256, entries);
            if (n)
                to->SetPaletteEntries(0, n, entries);
        };
        if (from->m_pPalette == from->m_pCustomPalette) {
            copyPalette(m_pCustomPalette, from->m_pCustomPalette);
            m_pPalette = m_pCustomPalette;
        } else if (from->m_pPalette == from->m_pGammaPalette) {
            copyPalette(m_pGammaPalette, from->m_pGammaPalette);
            m_pPalette = m_pGammaPalette;
        } else {
            m_pPalette = m_pGreyPalette;
        }
        m_nColorDepth = from->m_nColorDepth;
        const int sig = doc ? std::max(doc->m_aSigSize[1], 1) : 1;
        // The other view may show a document with more channels: channel 3 becomes 1 when this
        // document has two.
        m_docMap.m_nChannel = std::clamp(from->m_docMap.m_nChannel, 0, sig - 1);
        for (int i = 0;
             i < 3 && i < m_docMap.m_aRgbChannel.GetSize() && i < from->m_docMap.m_aRgbChannel.GetSize(); ++i)
            m_docMap.m_aRgbChannel[i] = from->m_docMap.m_aRgbChannel[i];
        // The current channel goes with the colours, even when the vsfCurrentIndex bit keeps the
        // other positions from being copied.
        m_current[1] = from->m_current[1];
    }
    if (take(vsfGraphRange)) {
        m_graphFirst = from->m_graphFirst;
        m_graphLast = from->m_graphLast;
    }
    if (take(vsfDisplayMode))
        m_nPort = from->m_nPort;
    if (take(vsfLive))
        m_nLive = from->m_nLive;
    if (take(vsfShowIndex))
        m_nShowIndex = from->m_nShowIndex;
    // A negative value in the source is not copied. It is tested before take, so the bit is not
    // set for a setting that was not taken over; m_nIgnoreAspect below is handled alike.
    if (from->m_nWindowSizeFixed >= 0 && take(vsfWindowSizeFixed))
        m_nWindowSizeFixed = from->m_nWindowSizeFixed;
    if (take(vsfUseUnits, false))
        m_nUseUnits = from->m_nUseUnits;
    if (take(vsfCurrentIndex))
        m_current = from->m_current;
    // Copies only as many channels as both views have; further ones in this view keep their
    // levels.
    auto copyLevels = [&](CArrayFloat& to, const CArrayFloat& src) {
        for (INT_PTR c = 0; c < to.GetSize() && c < src.GetSize(); ++c)
            to[c] = src[c];
    };
    if (take(vsfDarkLevels))
        copyLevels(m_docMap.m_aBlackLevel, from->m_docMap.m_aBlackLevel);
    if (take(vsfSaturations))
        copyLevels(m_docMap.m_aSaturation, from->m_docMap.m_aSaturation);
    if (take(vsfGammas))
        copyLevels(m_docMap.m_aGamma, from->m_docMap.m_aGamma);
    if (take(vsfSynchronize))
        m_nSynchronize = from->m_nSynchronize;
    if (take(vsfAxisOrder))
        std::copy(from->m_aAxisOrder, from->m_aAxisOrder + 6, m_aAxisOrder);
    if (take(vsfIntZoom))
        m_nIntZoom = from->m_nIntZoom;
    if (take(vsfZoom)) {
        m_dZoom = from->m_dZoom;
        m_nTile[0] = from->m_nTile[0];
        m_nTile[1] = from->m_nTile[1];
    }
    if (from->m_nIgnoreAspect >= 0 && take(vsfIgnoreAspect))
        m_nIgnoreAspect = from->m_nIgnoreAspect;
    if (take(vsfAxes, false)) {
        m_nHorAxis = from->m_nHorAxis;
        m_nVerAxis = from->m_nVerAxis;
    }
    if (take(vsfShowCursor, false))
        m_nShowCursor = from->m_nShowCursor;
    if (take(vsfShowAll, false))
        m_nShowAll = from->m_nShowAll;
    // These two have no bit in m_dwSetFlags and are copied on every call.
    m_nPageIndex = from->m_nPageIndex;
    std::copy(from->m_nDimViewOption, from->m_nDimViewOption + 6, m_nDimViewOption);
    return 1;
}

// --- Activation and destruction ---

void CLumwiseView::OnDestroy()
{
    // The sheet gives the view's pages back before the pages and the port's panel go.
    if (pActive == this)
        SetActive(FALSE);
    // The sheet must forget the view while the window still exists; the destructor repeats this
    // for a view that had no window.
    if (m_pSheet)
        m_pSheet->ForgetView(this);
    // Empties the tracker list from its end. The lock is held only to fetch the last tracker and
    // is released before OnCloseView, which may change the list itself. The tail is read afresh
    // each round, so trackers that disappear meanwhile do no harm.
    for (;;) {
        LwTracker* last = nullptr;
        {
            CSemLock lock(m_lockTrackers, CSemLock::eLockExclusive);
            if (m_trackers.IsEmpty())
                break;
            last = m_trackers.GetTail();
        }
        last->OnCloseView();
        // A tracker that did not leave is taken off, so the view never keeps a stale one.
        CSemLock lock(m_lockTrackers, CSemLock::eLockExclusive);
        // Looked up again because the tracker has usually left the list by now; the pointer is
        // only compared and not followed. Without the removal a tracker that stays would keep the
        // loop running forever.
        if (POSITION pos = m_trackers.Find(last))
            m_trackers.RemoveAt(pos);
    }
    DropColorChanges();
    CView::OnDestroy();
}

void CLumwiseView::PostNcDestroy()
{
    if (g_pActiveView == this)
        g_pActiveView = nullptr;
    // In MFC the base class deletes the view here, so nothing after this call may touch a member.
    CView::PostNcDestroy();
}

// Returns the first axis at or after first whose label matches exactly, or -1. Passing the last
// result plus one finds the next match; a negative start counts as 0.
int FindAxisByLabel(CLumwiseDoc* doc, const char* label, int first)
{
    if (!doc || !label)
        return -1;
    for (int a = std::max(first, 0); a < doc->m_nDims && a < 6; ++a) {
        if (doc->m_strLabel[a] == label)
            return a;
    }
    return -1;
}

// Draws the view at its client size into a new 32-bit bitmap and hands that to the caller's
// object. Returns 1, or 0 for a missing view, an empty client area or a failed GDI call.
int BmpFromView(CBitmap& bitmap, CLumwiseView* view)
{
    if (!view)
        return 0;
    const SIZE size = view->PictureSize();
    if (size.cx <= 0 || size.cy <= 0)
        return 0;
    // A negative height makes the rows run from top to bottom.
    BITMAPINFO bi = lw::Dib32Info(size.cx, -size.cy);
    void* bits = nullptr;
    HBITMAP made = ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!made)
        return 0;
    CDC dc;
    if (!dc.CreateCompatibleDC(nullptr)) {
        ::DeleteObject(made);
        return 0;
    }
    // The caller's former bitmap is given up only here, when nothing further can fail, so a return
    // of 0 leaves it untouched.
    bitmap.DeleteObject();
    bitmap.Attach(made);
    CBitmap* old = dc.SelectObject(&bitmap);
    view->OnDraw(&dc);
    // The bitmap has to leave the DC before the DC is destroyed, so that the caller can select or
    // delete it freely.
    dc.SelectObject(old);
    return 1;
}
