// The dialog bar that hosts the shared sheet, the view tool bar and the channel multiplexer.

#include "ViewBars.h"
#include "IdsDoc.h"

#include "LumwiseView.h"
#include "SchemePages.h"
#include "ViewProps.h"

#include "../../res/resource.h"

#include "VkMenu.h"
#include "com/safearray.h"
#include "gdi/dib.h"
#include "mfc/CDialog.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CPaintDC.h"
#include "mfc/CWinApp.h"
#include "mfc/commctrl.h"
#include "win32/appprofile.h"
#include "win32/module.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Implements the dockable bar that hosts a property sheet or dialog, the view tool bar that paints
// channel colours over its own buttons, and a bar of three toggles over a bit mask. The dialog bar
// enters itself in a caller's slot, such as pB, on construction, then creates its window, then its
// child, and last takes its size from that child. The view bar stores no document: painting and
// mouse handling look it up through CLumwiseView::pActive. A click on its colour strip switches
// the view's alpha state and shows the bar in pB.
CDialogFrame* pB = nullptr;

namespace
{

using lw::LumcoreModule;

// The channel buttons must keep consecutive ids, because the colour index is the id minus this
// one: 32933 gives 0 and 32935 gives 2. Id 32936 is the fourth channel, or the transmitted button
// when the document has a related partner.
constexpr UINT kFirstChannelButton = 32933;
constexpr UINT kTransmittedButton = 32936;
constexpr UINT kNewWindow = 57648;

// The document's pseudo colours (COLORREF) of its multi-channel scheme.
std::vector<COLORREF> PseudoColors(CLumwiseDoc* doc)
{
    std::vector<COLORREF> colors;
    // Refreshes m_varPseudoColors from the colour scheme, so this call has to come before the
    // variant is read. The caller must pass a document that is not null.
    doc->GetPseudoColorsFromColorScheme();
    const VARIANT& v = doc->m_varPseudoColors;
    if (!(v.vt & VT_ARRAY) || !v.parray)
        return colors;
    // The empty range 0 to -1 stays in place if the bounds cannot be read, so the loop then runs
    // zero times.
    LONG low = 0, high = -1;
    ::SafeArrayGetLBound(v.parray, 1, &low);
    ::SafeArrayGetUBound(v.parray, 1, &high);
    const VARTYPE vt = static_cast<VARTYPE>(v.vt & VT_TYPEMASK);
    for (LONG i = low; i <= high; ++i) {
        LONG value = 0;
        // The element arrives as a copy that this function owns, hence the VariantClear on success
        // and failure alike. The conversion to VT_I4 works in place on that copy and leaves the
        // document's array untouched.
        if (vt == VT_VARIANT) {
            VARIANT item;
            ::VariantInit(&item);
            if (SUCCEEDED(::SafeArrayGetElement(v.parray, &i, &item)) &&
                SUCCEEDED(::VariantChangeType(&item, &item, 0, VT_I4)))
                value = item.lVal;
            ::VariantClear(&item);
        } else if (vt == VT_I4 || vt == VT_UI4 || vt == VT_INT || vt == VT_UINT) {
            ::SafeArrayGetElement(v.parray, &i, &value);
        }
        // An element that cannot be read or converted is still added, as 0 (black), so later
        // colours keep their index. The result counts from 0 whatever the lower bound: with bounds
        // 1 to 3, element 1 becomes colors[0].
        colors.push_back(static_cast<COLORREF>(value));
    }
    return colors;
}

// Channels (n) and transmitted-light partner (t) of the active view's document; false without one.
bool ActiveChannels(CLumwiseDoc*& doc, int& n, int& t)
{
    // Without an active view or document, doc is set to null and n and t keep the caller's values,
    // so they may be used only after a true result.
    CLumwiseView* view = CLumwiseView::pActive;
    doc = view ? view->GetDocument() : nullptr;
    if (!doc)
        return false;
    n = doc->m_aSize[1];
    t = doc->HasRelatedTDDoc() ? 1 : 0;
    return true;
}

// Asks whether the document's schemes include a multi-channel one. Just its existence matters, so
// the interface that was found is released at once; a failed call and a null result both count as
// no.
bool HasMultiScheme(CLumwiseDoc* doc)
{
    if (!doc->m_pColorSchemes)
        return false;
    IUnknown* found = nullptr;
    if (FAILED(doc->m_pColorSchemes->FindColorScheme(&IID_IMultiColorScheme, &found)) || !found)
        return false;
    found->Release();
    return true;
}

} // namespace

// --- CDialogFrame ---

IMPLEMENT_DYNAMIC(CDialogFrame, CDialogBar)

BEGIN_MESSAGE_MAP(CDialogFrame, CDialogBar)
ON_WM_SHOWWINDOW()
ON_WM_DESTROY()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_CONTEXTMENU()
ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTA, 0, 0xC000, &CDialogFrame::OnToolTipText)
ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTW, 0, 0xC000, &CDialogFrame::OnToolTipText)
END_MESSAGE_MAP()

CDialogFrame::CDialogFrame(CDialogFrame** ownerSlot, UINT templateId, HINSTANCE module)
    : m_ppOwner(ownerSlot), m_hToolTipModule(module), m_nTemplate(templateId), m_hTemplateModule(module)
{
    // The slot is filled before any window exists, which is why users of pB also test m_hWnd.
    if (m_ppOwner)
        *m_ppOwner = this;
    m_iToolButtonSize = static_cast<int>(lw::TheAppProfile().GetProfileInt("View", "ToolButton", 16));
    const int points = static_cast<int>(lw::TheAppProfile().GetProfileInt("View", "FontDialog", 8));
    // The font is rebuilt only when there is none yet or the profile's point size differs from the
    // current one.
    if (!m_Font.m_hObject || m_iCurrentPointSize != points)
        SetFontSize(points);
}

// Clears the slot only while it still points here, so a newer bar that has taken the slot over is
// not wiped out by the end of an older one.
CDialogFrame::~CDialogFrame()
{
    if (m_ppOwner && *m_ppOwner == this)
        *m_ppOwner = nullptr;
}

// Creates and docks the bar without any child. Without a frame it falls back to the main window
// and fails if that is no CFrameWnd; an id of 0 is replaced by one derived from the title.
BOOL CDialogFrame::Create(const char* title, CFrameWnd* frame, UINT id, UINT style, BOOL announce)
{
    if (!frame)
        frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
    if (!frame)
        return FALSE;
    m_pFrame = frame;
    if (id == 0)
        id = GetUniqueID(title ? title : "");
    // The template is looked up through the global resource handle, so the handle is switched for
    // this one call and put back before the result is tested; a failure must not leave it changed.
    const HINSTANCE old = AfxGetResourceHandle();
    AfxSetResourceHandle(m_hTemplateModule ? m_hTemplateModule : LumcoreModule());
    const BOOL made = CDialogBar::Create(frame, m_nTemplate ? m_nTemplate : IDD_DIALOG_FRAME,
                                         style & ~static_cast<UINT>(CBRS_SIZE_DYNAMIC), id);
    AfxSetResourceHandle(old);
    if (!made)
        return FALSE;
    SetFontOfAllChildren(this, m_Font, 1.0);
    if (title)
        SetWindowText(title);
    // Docking has to be enabled on the bar before the frame is asked to dock it.
    EnableDocking(CBRS_ALIGN_ANY);
    frame->DockControlBar(this);
    if (announce) {
        // Remembers the announcement so that OnDestroy withdraws it exactly when one was made.
        m_bAnnounced = 1;
        LwLoadMenu(this, 4);
    }
    GetMasterDockState(&m_nDockStateBefore);
    return TRUE;
}

// Common part of both sheet overloads. A FALSE result can come before or after the bar's own
// window was made, so the caller has to check m_hWnd: with a window it calls DestroyWindow, which
// ends in delete this, and without one it deletes the object itself.
BOOL CDialogFrame::CreateSheet(CPropertySheet* sheet, bool viewProps, const char* title, CFrameWnd* frame,
                               UINT id, UINT style, BOOL announce)
{
    if (!sheet)
        return FALSE;
    m_pSheet = sheet;
    if (!Create(title, frame, id, style, announce))
        return FALSE;
    ModifyStyle(0, WS_DLGFRAME);
    // The cast is valid because the CViewProps overload is the one that passes true; a plain
    // CPropertySheet takes the other branch.
    const BOOL made = viewProps ? static_cast<CVkPropertySheet*>(sheet)->Create(this, 0x50000000, 0)
                                : sheet->Create(this, WS_CHILD | WS_VISIBLE, 0);
    if (!made)
        return FALSE;
    // A property sheet creates a page's window when the page is first activated. Visiting each
    // page here makes them all exist before the font is applied to the children and the bar is
    // sized; afterwards the first page is selected again.
    for (int i = 0; i < sheet->GetPageCount(); ++i)
        sheet->SetActivePage(i);
    if (sheet->GetPageCount() > 0)
        sheet->SetActivePage(0);
    SetFontOfAllChildren(sheet, m_Font, 1.0);
    SizeToChild(sheet);
    return TRUE;
}

BOOL CDialogFrame::Create(CPropertySheet* sheet, const char* title, CFrameWnd* frame, UINT id, UINT style,
                          BOOL announce)
{
    return CreateSheet(sheet, false, title, frame, id, style, announce);
}

BOOL CDialogFrame::Create(CViewProps* sheet, const char* title, CFrameWnd* frame, UINT id, UINT style,
                          BOOL announce)
{
    return CreateSheet(sheet, true, title, frame, id, style, announce);
}

// Hosts a dialog in the bar. One that already has a window is moved under the bar, otherwise it is
// created from the template in the given module, with the resource handle switched just for that
// call.
BOOL CDialogFrame::Create(CDialog* dialog, UINT templateId, HINSTANCE module, const char* title,
                          CFrameWnd* frame, UINT id, UINT style, BOOL announce)
{
    if (!dialog)
        return FALSE;
    m_pDialog = dialog;
    m_hTemplateModule = m_hToolTipModule = module;
    if (!Create(title, frame, id, style, announce))
        return FALSE;
    if (dialog->m_hWnd) {
        dialog->SetParent(this);
    } else {
        const HINSTANCE old = AfxGetResourceHandle();
        AfxSetResourceHandle(module ? module : LumcoreModule());
        const BOOL made = dialog->Create(templateId, this);
        AfxSetResourceHandle(old);
        if (!made)
            return FALSE;
    }
    ::SetWindowLongA(dialog->m_hWnd, GWL_STYLE, 0x5000002C);
    // A dialog made from a pop-up template becomes the bar's child only by a new parent.
    if (::GetParent(dialog->m_hWnd) != m_hWnd)
        dialog->SetParent(this);
    dialog->EnableToolTips(TRUE);
    SetFontOfAllChildren(dialog, m_Font, 1.0);
    SizeToChild(dialog);
    return TRUE;
}

// Takes the default size from the child. For the hosted sheet, the size chosen by the base class
// is then raised, where needed, to make room for margins and the bar's own frame.
void CDialogFrame::SizeToChild(CWnd* child)
{
    CLwControlBar::SizeToChild(child);
    if (!m_pSheet || child != m_pSheet || !m_pSheet->m_hWnd)
        return;
    m_pSheet->SetWindowPos(nullptr, 8, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The bar holds the sheet where it now lies, with its frame around it.
    CRect placed, window, client;
    m_pSheet->GetWindowRect(&placed);
    ScreenToClient(&placed);
    GetWindowRect(&window);
    GetClientRect(&client);
    // Adds the right margin and the bar's non-client width to the sheet's right edge in client
    // coordinates. With the sheet ending at 308, a window width of 206 and a client width of 200,
    // this gives 308 + 8 + 6 = 322. The larger value wins, so this step cannot shrink the bar.
    m_sizeDefault.cx = std::max(m_sizeDefault.cx, placed.right + 8 + window.Width() - client.Width());
    m_sizeDefault.cy = std::max(m_sizeDefault.cy, placed.bottom + 4 + window.Height() - client.Height());
    if (CFrameWnd* frame = GetDockingFrame())
        frame->DelayRecalcLayout();
}

// While the bar floats, the caption belongs to the surrounding frame window, so the bar's own
// title is copied there.
void CDialogFrame::RecalcDelayShow()
{
    CDialogBar::RecalcDelayShow();
    if (IsFloating()) {
        if (CWnd* parent = GetParentFrame()) {
            CString text;
            GetWindowText(text);
            parent->SetWindowText(text);
        }
    }
}

void CDialogFrame::DoPaint(CDC* dc)
{
    const DWORD style = m_dwStyle;
    m_dwStyle |= CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM;
    CDialogBar::DoPaint(dc);
    if (!(style & (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM)))
        m_dwStyle &= ~static_cast<DWORD>(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);
}

void CDialogFrame::OnShowWindow(BOOL show, UINT status)
{
    // WM_SHOWWINDOW arrives before the visibility changes, so a request equal to the current state
    // changes nothing and is not passed on.
    if (show == (IsWindowVisible() ? TRUE : FALSE))
        return;
    CDialogBar::OnShowWindow(show, status);
}

void CDialogFrame::OnDestroy()
{
    // Code 5 takes back the announcement that Create made with code 4. It is sent while the window
    // still exists, before the base class handles the destruction.
    if (m_bAnnounced)
        LwLoadMenu(this, 5);
    m_bAnnounced = 0;
    CDialogBar::OnDestroy();
}

void CDialogFrame::OnLButtonDown(UINT flags, CPoint point)
{
    if (g_bFrozenTools)
        return;
    // The size-move handlers are called by hand around the base handler, so a drag that runs
    // inside it is bracketed by a start and an end. Frozen tools return earlier and get neither
    // call.
    OnEnterSizeMove(0, 0);
    CDialogBar::OnLButtonDown(flags, point);
    OnExitSizeMove(0, 0);
}

void CDialogFrame::OnLButtonDblClk(UINT flags, CPoint point)
{
    // With frozen tools, a double click on the bar's bare surface is dropped, since
    // ChildWindowFromPoint then returns the bar itself or null. A hit on a child window still goes
    // through.
    if ((m_dwDockStyle & CBRS_ALIGN_ANY) && g_bFrozenTools) {
        HWND hit = ::ChildWindowFromPoint(m_hWnd, point);
        if (!hit || hit == m_hWnd)
            return;
    }
    OnEnterSizeMove(0, 0);
    CDialogBar::OnLButtonDblClk(flags, point);
    OnExitSizeMove(0, 0);
}

void CDialogFrame::OnContextMenu(CWnd*, CPoint point)
{
    DoContextMenu(this, point);
}

BOOL CDialogFrame::OnToolTipText(UINT, NMHDR* header, LRESULT* result)
{
    return lw::ForwardToolTipText(this, m_hToolTipModule ? m_hToolTipModule : LumcoreModule(), header,
                                  result);
}

// The object deletes itself with its window, so it must be allocated with new and not be touched
// after DestroyWindow.
void CDialogFrame::PostNcDestroy()
{
    CDialogBar::PostNcDestroy();
    delete this;
}

// --- CLwViewBar ---

IMPLEMENT_DYNAMIC(CLwViewBar, CLwToolBar)

BEGIN_MESSAGE_MAP(CLwViewBar, CLwToolBar)
ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, &CLwViewBar::OnCustomDrawChannels)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_KILLFOCUS()
ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTA, kFirstChannelButton, kTransmittedButton, &CLwViewBar::OnViewToolTip)
ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTW, kFirstChannelButton, kTransmittedButton, &CLwViewBar::OnViewToolTip)
ON_UPDATE_COMMAND_UI(kNewWindow, &CLwViewBar::OnUpdateNewWindow)
END_MESSAGE_MAP()

CLwViewBar::CLwViewBar() = default;
CLwViewBar::~CLwViewBar() = default;

// Draws the channel buttons as coloured dots while the document has a multi-channel scheme;
// otherwise, and for other buttons, the base class draws. The first stage has to request item
// notifications, or the per-button stage would not arrive.
void CLwViewBar::OnCustomDrawChannels(NMHDR* header, LRESULT* result)
{
    auto* cd = reinterpret_cast<NMTBCUSTOMDRAW*>(header);
    const UINT id = static_cast<UINT>(cd->nmcd.dwItemSpec);
    const DWORD stage = cd->nmcd.dwDrawStage;
    if (stage == CDDS_PREPAINT) {
        CLwToolBar::OnCustomDraw(header, result);
        *result |= CDRF_NOTIFYITEMDRAW;
        return;
    }
    const bool channel = id >= kFirstChannelButton && id <= kTransmittedButton;
    if (stage != CDDS_ITEMPREPAINT || !channel) {
        CLwToolBar::OnCustomDraw(header, result);
        return;
    }
    CLumwiseDoc* doc = nullptr;
    int n = 0, t = 0;
    if (!ActiveChannels(doc, n, t) || !HasMultiScheme(doc)) {
        CLwToolBar::OnCustomDraw(header, result);
        return;
    }
    *result = CDRF_SKIPDEFAULT;
    const bool transmitted = t == 1 && id == kTransmittedButton;
    // With more than four entries the channel buttons stay blank, as OnPaint lays the strip over
    // them. For 4 channels plus a partner the sum is 5: three buttons are left blank and the
    // transmitted one is still drawn.
    if (n + t > 4 && !transmitted)
        return; // the colour strip covers the button
    COLORREF c = 0xA0A0A0;
    if (!(cd->nmcd.uItemState & CDIS_DISABLED)) {
        if (transmitted) {
            c = 0xFFFFFF;
        } else {
            const std::vector<COLORREF> colors = PseudoColors(doc);
            const size_t index = id - kFirstChannelButton;
            // A channel without a colour in the list keeps the grey that disabled buttons use.
            if (index < colors.size())
                c = colors[index];
        }
    }
    CDC* dc = CDC::FromHandle(cd->nmcd.hdc);
    CRect button(cd->nmcd.rc);
    // Insetting by a third of the width on each side leaves the middle third: a button 24 wide
    // gives an inset of 8 and a dot 8 wide.
    const int d = button.Width() / 3;
    CRect dot = button;
    dot.DeflateRect(d, d);
    CBrush brush(c);
    CBrush* oldBrush = dc->SelectObject(&brush);
    CGdiObject* oldPen = dc->SelectStockObject(NULL_PEN);
    dc->Ellipse(&dot);
    // The old pen and brush go back into the device context before the local brush is destroyed,
    // because a selected GDI object cannot be deleted.
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
    const bool checked = (cd->nmcd.uItemState & CDIS_CHECKED) != 0;
    dc->DrawEdge(&button, checked ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
}

// Computes the area of the colour strip, which exists just for more than four entries. A TRUE
// result also guarantees an active view with a document, and OnPaint relies on that.
BOOL CLwViewBar::GetStripRect(CRect& rect)
{
    CLumwiseDoc* doc = nullptr;
    int n = 0, t = 0;
    if (!m_hWnd || !ActiveChannels(doc, n, t) || n + t <= 4)
        return FALSE;
    const int first = CommandToIndex(kFirstChannelButton);
    if (first < 0)
        return FALSE;
    CRect a, b;
    GetItemRect(first, &a);
    // With a partner the strip ends at the third button and leaves the fourth free for transmitted
    // light; without one it covers all four.
    GetItemRect(first + (t == 1 ? 2 : 3), &b);
    rect.SetRect(a.left, a.top, b.right, b.bottom);
    return rect.right > rect.left;
}

void CLwViewBar::OnPaint()
{
    // The control paints itself first, custom drawing included. The strip then goes on top through
    // a client DC, because that painting has already validated the update region.
    Default();
    CRect strip;
    if (!GetStripRect(strip))
        return;
    CLumwiseView* view = CLumwiseView::pActive;
    CLumwiseDoc* doc = view->GetDocument();
    const int n = doc->m_aSize[1];
    const bool t = doc->HasRelatedTDDoc() != FALSE;
    const UINT edge = t && view->m_nAlphaState == 2 ? EDGE_RAISED : EDGE_SUNKEN;
    const std::vector<COLORREF> colors = PseudoColors(doc);
    CClientDC dc(this);
    dc.DrawEdge(&strip, edge, BF_RECT);
    // The frame is already drawn here; the colours are left out unless there is one for each
    // channel.
    if (n < 1 || static_cast<int>(colors.size()) < n)
        return;
    const bool wide = strip.Width() > strip.Height();
    // Builds a tiny bitmap with one pixel per channel, or one row per channel for an upright
    // strip, and lets PaintDIB stretch it. Rows of 4 pixels take 4 * 3 = 12 bytes, already a
    // multiple of four, so they need no padding.
    HDIB dib = wide ? CreateDIB(n, 1, 24) : CreateDIB(4, n, 24);
    if (!dib)
        return;
    auto* info = static_cast<BITMAPINFOHEADER*>(::GlobalLock(dib));
    auto* bits = reinterpret_cast<BYTE*>(FindDIBBits(info));
    const int stride = ((info->biWidth * 3 + 3) / 4) * 4;
    for (int i = 0; i < n; ++i) {
        const COLORREF c = colors[static_cast<size_t>(i)];
        // A 24-bit DIB stores blue, green, red, the reverse of the byte order in a COLORREF.
        const BYTE px[3] = {GetBValue(c), GetGValue(c), GetRValue(c)};
        if (wide) {
            std::memcpy(bits + i * 3, px, 3);
        } else {
            for (int x = 0; x < 4; ++x)
                std::memcpy(bits + i * stride + x * 3, px, 3);
        }
    }
    ::GlobalUnlock(dib);
    strip.DeflateRect(4, 4);
    CRect source = wide ? CRect(0, 0, n, 1) : CRect(0, 0, 1, n);
    PaintDIB(dc.m_hDC, &strip, dib, &source, nullptr, nullptr);
    DestroyDIB(dib);
}

// Starts a click if the point lies on the strip and reports whether it did. The mouse is captured
// so that the release reaches OnLButtonUp even outside the bar.
bool CLwViewBar::PressStrip(CPoint point)
{
    CRect strip;
    if (!GetStripRect(strip) || !strip.PtInRect(point))
        return false;
    m_bClickPending = 1;
    m_bPressed = 1;
    SetCapture();
    Invalidate();
    return true;
}

void CLwViewBar::OnLButtonDown(UINT flags, CPoint point)
{
    if (!PressStrip(point))
        CLwToolBar::OnLButtonDown(flags, point);
}

// Windows sends down, up, double click, up, so the second press must also arm a click. Two quick
// clicks thus take the alpha state from 0 to 2 and back to 0.
void CLwViewBar::OnLButtonDblClk(UINT flags, CPoint point)
{
    PressStrip(point);
    CLwToolBar::OnLButtonDblClk(flags, point);
}

void CLwViewBar::OnLButtonUp(UINT flags, CPoint point)
{
    CLumwiseView* view = CLumwiseView::pActive;
    CLumwiseDoc* doc = view ? view->GetDocument() : nullptr;
    // Only a release that follows a press on the strip acts; the flag is cleared first so that one
    // press counts once.
    if (doc && m_bClickPending) {
        m_bClickPending = 0;
        if (doc->HasRelatedTDDoc()) {
            if (view->m_pTransmittedPage) {
                // States 0 and 1 go to 2, and 2 goes back to 0. The page is told the same mode,
                // and OnPaint draws the strip raised in state 2.
                if (view->m_nAlphaState == 0 || view->m_nAlphaState == 1) {
                    view->m_nAlphaState = 2;
                    view->m_pTransmittedPage->SetMode(2);
                    m_bPressed = 0;
                } else if (view->m_nAlphaState == 2) {
                    view->m_nAlphaState = 0;
                    view->m_pTransmittedPage->SetMode(0);
                    m_bPressed = 1;
                }
                view->Invalidate(FALSE);
            }
            if (::GetCapture() == m_hWnd)
                ReleaseCapture();
            Invalidate();
            if (pB && pB->m_hWnd) {
                if (CFrameWnd* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd()))
                    frame->ShowControlBar(pB, TRUE, FALSE);
                pB->SetActiveWindow();
            }
        } else {
            m_bPressed = 0;
            if (::GetCapture() == m_hWnd)
                ReleaseCapture();
            Invalidate();
        }
    }
    CLwToolBar::OnLButtonUp(flags, point);
}

// Losing the focus cancels a started click, so a later release does not switch the state, and
// gives the mouse capture back.
void CLwViewBar::OnKillFocus(CWnd*)
{
    m_bPressed = 0;
    m_bClickPending = 0;
    Invalidate();
    if (::GetCapture() == m_hWnd)
        ReleaseCapture();
    Default();
}

// Supplies one common text for the channel buttons when there are more than four channels;
// otherwise the tool bar's normal tips apply.
BOOL CLwViewBar::OnViewToolTip(UINT, NMHDR* header, LRESULT* result)
{
    CLumwiseView* view = CLumwiseView::pActive;
    CLumwiseDoc* doc = view ? view->GetDocument() : nullptr;
    if (!doc || doc->m_aSize[1] <= 4)
        return CLwToolBar::OnToolTipText(0, header, result);
    static const char kText[] = "Show the Color Property Page";
    if (header->code == TTN_NEEDTEXTA) {
        auto* tip = reinterpret_cast<TOOLTIPTEXTA*>(header);
        std::strncpy(tip->szText, kText, sizeof tip->szText - 1);
        tip->szText[sizeof tip->szText - 1] = 0;
    } else {
        auto* tip = reinterpret_cast<TOOLTIPTEXTW*>(header);
        size_t i = 0;
        // The text is plain ASCII, so widening it character by character is enough. The bound
        // keeps one element free for the terminator.
        for (; kText[i] && i + 1 < sizeof tip->szText / sizeof tip->szText[0]; ++i)
            tip->szText[i] = static_cast<WCHAR>(kText[i]);
        tip->szText[i] = 0;
    }
    *result = 0;
    ::SetWindowPos(header->hwndFrom, HWND_TOP, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOSIZE | SWP_NOMOVE);
    return TRUE;
}

void CLwViewBar::OnUpdateNewWindow(CCmdUI* ui)
{
    BOOL enable = FALSE;
    auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
    CFrameWnd* child = main ? main->MDIGetActive() : nullptr;
    CView* view = child ? child->GetActiveView() : nullptr;
    if (view) {
        const char* name = view->GetRuntimeClass()->m_lpszClassName;
        // Compares the exact runtime class name, so a class derived from one of these two would
        // still enable the command. Without an active view it stays disabled.
        enable = std::strcmp(name, "CSpectralView") != 0 && std::strcmp(name, "CDrawObjectTree") != 0;
    }
    ui->Enable(enable);
}

// --- CChanMux ---

IMPLEMENT_DYNAMIC(CChanMux, CLwToolBar)

BEGIN_MESSAGE_MAP(CChanMux, CLwToolBar)
ON_COMMAND(32933, &CChanMux::OnButtonRed)
ON_COMMAND(32934, &CChanMux::OnButtonGreen)
ON_COMMAND(32935, &CChanMux::OnButtonBlue)
ON_UPDATE_COMMAND_UI_RANGE(0, 0xFFFF, &CChanMux::OnUpdateCommandUiRange)
END_MESSAGE_MAP()

CChanMux::CChanMux() = default;
CChanMux::~CChanMux() = default;

BOOL CChanMux::Create(const char* title)
{
    if (!CLwToolBar::Create(title, LumcoreModule(), IDR_CHANMUX_BAR, 0x50002834))
        return FALSE;
    // A tool bar sends its commands to its owner; owning itself brings the button clicks to this
    // class's own message map.
    SetOwner(this);
    return TRUE;
}

// Maps a button to its bit in the mask. The order differs from the ids: 32934 is bit 0, 32933 is
// bit 1 and 32935 is bit 2. ChannelToId is the inverse and must be changed together with it.
int CChanMux::IdToChannel(UINT id)
{
    switch (id) {
    case 32934:
        return 0;
    case 32933:
        return 1;
    case 32935:
        return 2;
    default:
        return 0;
    }
}

UINT CChanMux::ChannelToId(int channel)
{
    return channel == 0 ? 32934u : channel == 2 ? 32935u : 32933u;
}

// Flips one bit and copies the whole mask to the target, if one is set. From mask 7, id 32933
// flips bit 1 and leaves 5; a second click restores 7.
void CChanMux::Toggle(UINT id)
{
    m_nChannelMask ^= 1 << IdToChannel(id);
    if (m_pTarget)
        *m_pTarget = m_nChannelMask;
}

void CChanMux::OnButtonRed()
{
    Toggle(32933);
}

void CChanMux::OnButtonGreen()
{
    Toggle(32934);
}

void CChanMux::OnButtonBlue()
{
    Toggle(32935);
}

// Derives the check mark from the mask at each update, so the buttons follow the mask without
// being set in Toggle.
void CChanMux::OnUpdateCommandUiRange(CCmdUI* ui)
{
    ui->SetCheck((m_nChannelMask >> IdToChannel(ui->m_nID)) & 1);
}
