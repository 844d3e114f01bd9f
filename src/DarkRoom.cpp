/*
 * Dims the desktop with one black layered window whose region is cut open over the visible views
 * and the bright rectangles. The main frame holds the mode's state; UpdateDarkRoom creates or
 * destroys the CTransparantLayer to match it, and RefreshHoles recomputes the region when the
 * layout, the opacity or the frame's enabled state changes. The options dialog applies its changes
 * live through the frame and puts the starting values back on cancel. The layer deletes itself
 * once its window is gone, so m_pDarkRoom is cleared while the window is being destroyed.
 */
#include "DarkRoom.h"

#include "DevicesProfile.h"
#include "MainFrm.h"
#include "ProgramKeys.h"
#include "VkMenu.h"
#include "VkRecording.h"
#include "res/resource.h"

#include "gdi/dc.h"
#include "mfc/CDocTemplate.h"
#include "mfc/CDocument.h"
#include "mfc/CView.h"
#include "mfc/CWinApp.h"
#include "mfc/appservices.h"
#include "mfc/debug.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace
{

constexpr const char* kSection = "Windows";
constexpr const char* kAvailableEntry = "DarkRoomMode";
// The spelling is part of the stored key: changing it would lose the value users have saved.
constexpr const char* kTransparencyEntry = "DarkRoomTransparancy";
constexpr const char* kMenuPath = "&Window|&Dark Room Mode";
constexpr const char* kNoCompositor =
    "Dark Room Mode needs a compositing window manager, which this desktop does not run.\n"
    "The mode stays off.";

UINT DarkWindowMessage()
{
    // The static registers the name once; the same string gives the same message number throughout
    // the session.
    static const UINT message = ::RegisterWindowMessageA("NotifyDarkWindow");
    return message;
}

// The part of a window that shows on the screen: its rectangle within every parent's client area.
bool VisiblePart(HWND window, RECT* part)
{
    if (!::IsWindowVisible(window) || !::GetWindowRect(window, part))
        return false;
    for (HWND parent = ::GetParent(window); parent; parent = ::GetParent(parent)) {
        // Only a child is clipped by its parent. For a popup GetParent returns the owner, whose
        // client area does not limit it, so the walk ends there.
        if (!(::GetWindowLongA(window, GWL_STYLE) & WS_CHILD))
            break;
        RECT client{};
        ::GetClientRect(parent, &client);
        // The client rectangle starts at 0,0, so it is moved to screen coordinates before the
        // intersection. A window spanning x 100 to 500 in a client area spanning 200 to 400 keeps
        // 200 to 400.
        POINT origin{0, 0};
        ::ClientToScreen(parent, &origin);
        ::OffsetRect(&client, origin.x, origin.y);
        if (!::IntersectRect(part, part, &client))
            return false;
        window = parent;
    }
    return !::IsRectEmpty(part);
}

const char* TrueFalse(bool value)
{
    return value ? "True" : "False";
}

} // namespace

namespace qz
{

int TransparencyOfBrightness(int brightness)
{
    // Brightness 30 gives 70, and 95 is first clamped to 90 and gives 10. The limits lie evenly
    // around 50, so the result stays within them too.
    return 100 - std::clamp(brightness, kDarkRoomMinTransparency, kDarkRoomMaxTransparency);
}

bool CCustomBrightRects::Fits(double left, double top, double right, double bottom, int dpiX, int dpiY)
{
    LONG pixels = 0;
    // The conversions serve only as a test; the pixel values are thrown away.
    return PointsToScreenPixels(left, dpiX, &pixels) && PointsToScreenPixels(top, dpiY, &pixels) &&
           PointsToScreenPixels(right, dpiX, &pixels) && PointsToScreenPixels(bottom, dpiY, &pixels);
}

int CCustomBrightRects::Add(double left, double top, double right, double bottom, int dpiX, int dpiY)
{
    // Refused before a slot is taken, so the call to Set below cannot fail and leave a slot in use
    // without a rectangle.
    if (!Fits(left, top, right, bottom, dpiX, dpiY))
        return -1;
    auto slot =
        std::find_if(m_rects.begin(), m_rects.end(), [](const CCustomBrightRect& r) { return !r.inUse; });
    // The index is worked out before the vector grows, since growing invalidates the iterator.
    // With slots 0 and 2 in use it is 1; with 0 to 2 all in use it is 3.
    const int index =
        slot == m_rects.end() ? static_cast<int>(m_rects.size()) : static_cast<int>(slot - m_rects.begin());
    if (slot == m_rects.end())
        m_rects.emplace_back();
    // Set refuses a free slot, so the slot is marked first.
    m_rects[static_cast<size_t>(index)].inUse = 1;
    Set(index, left, top, right, bottom, dpiX, dpiY);
    return index;
}

BOOL CCustomBrightRects::Set(int index, double left, double top, double right, double bottom, int dpiX,
                             int dpiY)
{
    // The range is tested before the element is read, and all tests come before the first write,
    // so a refused call leaves the old rectangle whole.
    if (index < 0 || index >= static_cast<int>(m_rects.size()) ||
        !m_rects[static_cast<size_t>(index)].inUse || !Fits(left, top, right, bottom, dpiX, dpiY))
        return FALSE;
    CCustomBrightRect& r = m_rects[static_cast<size_t>(index)];
    r.left = left;
    r.top = top;
    r.right = right;
    r.bottom = bottom;
    r.pixLeft = PointsToPixels(left, dpiX);
    r.pixTop = PointsToPixels(top, dpiY);
    r.pixRight = PointsToPixels(right, dpiX);
    r.pixBottom = PointsToPixels(bottom, dpiY);
    return TRUE;
}

BOOL CCustomBrightRects::Remove(int index)
{
    if (index < 0 || index >= static_cast<int>(m_rects.size()) || !m_rects[static_cast<size_t>(index)].inUse)
        return FALSE;
    // The slot is emptied, not erased: erasing would shift the later rectangles and change the
    // identifiers scripts hold.
    m_rects[static_cast<size_t>(index)] = CCustomBrightRect{};
    return TRUE;
}

BOOL CCustomBrightRects::Get(int index, double* left, double* top, double* right, double* bottom) const
{
    // On FALSE the four outputs are left untouched.
    if (index < 0 || index >= static_cast<int>(m_rects.size()) || !m_rects[static_cast<size_t>(index)].inUse)
        return FALSE;
    const CCustomBrightRect& r = m_rects[static_cast<size_t>(index)];
    *left = r.left;
    *top = r.top;
    *right = r.right;
    *bottom = r.bottom;
    return TRUE;
}

HRGN MakeOverlayRegion(const RECT& virtualScreen, const std::vector<RECT>& screenHoles)
{
    const int w = virtualScreen.right - virtualScreen.left, h = virtualScreen.bottom - virtualScreen.top;
    // In window coordinates, 5 more than the screen's. For a width of 1920 the right edge is 1935,
    // which is 1930 on the screen, so the region passes the screen's edge.
    HRGN region =
        ::CreateRectRgn(-kOverlayMargin, -kOverlayMargin, w + 3 * kOverlayMargin, h + 3 * kOverlayMargin);
    for (RECT hole : screenHoles) {
        // The overlay starts at (-5, -5) of the screen.
        ::OffsetRect(&hole, kOverlayMargin, kOverlayMargin);
        // CombineRgn copies what it needs into the target region, so each cut is deleted in its
        // own pass.
        HRGN cut = ::CreateRectRgnIndirect(&hole);
        ::CombineRgn(region, region, cut, RGN_DIFF);
        ::DeleteObject(cut);
    }
    return region;
}

} // namespace qz

// --- CTransparantLayer ---

BEGIN_MESSAGE_MAP(CTransparantLayer, CFrameWnd)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CTransparantLayer::CTransparantLayer(CMainFrame* owner) : m_pOwner(owner)
{
}

CTransparantLayer::~CTransparantLayer()
{
    if (m_hRegion)
        ::DeleteObject(m_hRegion);
}

BOOL CTransparantLayer::Create()
{
    const LPCTSTR cls = AfxRegisterWndClass(0, nullptr, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    const int w = ::GetSystemMetrics(SM_CXVIRTUALSCREEN), h = ::GetSystemMetrics(SM_CYVIRTUALSCREEN);
    // A tool window that never takes the focus: the overlay lies over the program, not in the task bar.
    if (!CreateEx(WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, cls,
                  "Dark Room Window", WS_POPUP | WS_VISIBLE, -qz::kOverlayMargin, -qz::kOverlayMargin,
                  w + 4 * qz::kOverlayMargin, h + 4 * qz::kOverlayMargin,
                  m_pOwner ? m_pOwner->m_hWnd : nullptr, nullptr))
        return FALSE;
    // The new window has no region yet. Clearing the flag makes SetAlpha, through RefreshHoles,
    // build one even if the frame is disabled now.
    m_bFoundDisabled = FALSE;
    SetAlpha(m_nAlpha);
    return TRUE;
}

void CTransparantLayer::SetAlpha(int percent)
{
    // Kept as a percentage; 50 becomes an opacity of 127 (50 * 255 / 100, rounded down).
    m_nAlpha = percent;
    ::SetLayeredWindowAttributes(m_hWnd, 0, qz::OverlayOpacity(percent), LWA_ALPHA);
    RefreshHoles();
}

void CTransparantLayer::RefreshHoles()
{
    CWinApp* app = AfxGetApp();
    // Calls can come before the layer's window exists or after the frame's has gone; they do
    // nothing then.
    if (!app || !m_pOwner || !::IsWindow(m_pOwner->m_hWnd) || !m_hWnd || !::IsWindow(m_hWnd))
        return;
    const RECT screen{0, 0, ::GetSystemMetrics(SM_CXVIRTUALSCREEN), ::GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    if (!m_pOwner->IsWindowEnabled()) {
        // A modal dialog: everything below it dimmed evenly.
        if (!m_bFoundDisabled) {
            HRGN full = qz::MakeOverlayRegion(screen, {});
            ::SetWindowRgn(m_hWnd, full, TRUE);
            if (m_hRegion)
                ::DeleteObject(m_hRegion);
            m_hRegion = full;
            Invalidate();
        }
        // Remembers that the full region is in place, so further calls during the same dialog do
        // not set it and repaint again.
        m_bFoundDisabled = TRUE;
        return;
    }
    // Lets the next modal dialog install the full region again.
    m_bFoundDisabled = FALSE;
    std::vector<RECT> holes;
    for (POSITION t = app->GetFirstDocTemplatePosition(); t;) {
        CDocTemplate* tmpl = app->GetNextDocTemplate(t);
        for (POSITION d = tmpl->GetFirstDocPosition(); d;) {
            CDocument* doc = tmpl->GetNextDoc(d);
            for (POSITION v = doc->GetFirstViewPosition(); v;) {
                CView* view = doc->GetNextView(v);
                RECT part{};
                if (view && view->m_hWnd && VisiblePart(view->m_hWnd, &part))
                    holes.push_back(part);
            }
        }
    }
    // These are already in screen pixels, like the views' parts, so both kinds go into one list.
    for (const qz::CCustomBrightRect& r : m_pOwner->m_brightRects.Rects()) {
        if (r.inUse)
            holes.push_back(RECT{r.pixLeft, r.pixTop, r.pixRight, r.pixBottom});
    }
    HRGN region = qz::MakeOverlayRegion(screen, holes);
    // With an unchanged layout the new region is dropped, which spares the window a needless
    // reshape and repaint.
    if (m_hRegion && ::EqualRgn(region, m_hRegion)) {
        ::DeleteObject(region);
        return;
    }
    ::SetWindowRgn(m_hWnd, region, TRUE);
    if (m_hRegion)
        ::DeleteObject(m_hRegion);
    m_hRegion = region;
    Invalidate();
}

void CTransparantLayer::OnDestroy()
{
    // The frame's pointer is cleared only while it still names this layer, so a newer one is not
    // lost.
    if (m_pOwner && m_pOwner->m_pDarkRoom == this)
        m_pOwner->m_pDarkRoom = nullptr;
    CFrameWnd::OnDestroy();
}

void CTransparantLayer::PostNcDestroy()
{
    // Needs a layer made with new, as UpdateDarkRoom does. After DestroyWindow the object must not
    // be touched.
    delete this;
}

// --- The main frame's part ---

void CMainFrame::InitDarkRoom()
{
    const CString configuration = g_DevicesProfile.GetConfiguration();
    const bool viewer =
        configuration.CompareNoCase("Viewer") == 0 || configuration.CompareNoCase("Glance") == 0;
    CWinApp& profile = *AfxGetApp();
    // A stored entry wins; without one the mode is available except in the "Viewer" and "Glance"
    // configurations.
    m_bDarkRoomAvailable = profile.GetProfileInt(kSection, kAvailableEntry, viewer ? 0 : 1) != 0;
    // A hand-edited entry is forced into range: 0 becomes 10 and 95 becomes 90.
    m_nDarkRoomTransparency = std::clamp(static_cast<int>(profile.GetProfileInt(
                                             kSection, kTransparencyEntry, qz::kDarkRoomDefaultTransparency)),
                                         qz::kDarkRoomMinTransparency, qz::kDarkRoomMaxTransparency);
    if (m_bDarkRoomAvailable)
        LwLoadMenu(ID_DARK_ROOM_OPTIONS, kMenuPath, m_hWnd, 0, nullptr);
    else if (m_bDarkRoomEnabled)
        SetDarkRoomModeEnable(FALSE);
}

void CMainFrame::ExitDarkRoom()
{
    if (m_bDarkRoomAvailable)
        LwLoadMenu(ID_DARK_ROOM_OPTIONS, kMenuPath, m_hWnd, 1, nullptr);
    m_bDarkRoomEnabled = FALSE;
    UpdateDarkRoom(FALSE);
}

BOOL CMainFrame::SetDarkRoomModeEnable(BOOL enable)
{
    // The negations reduce both BOOLs to 0 or 1, so any two nonzero values count as equal. Asking
    // for the present state succeeds without doing anything.
    if (!enable == !m_bDarkRoomEnabled)
        return TRUE;
    if (enable) {
        if (!lw::ui::HasCompositingManager()) {
            // Without compositing the overlay would be plain black: say so and stay off.
            if (!m_bToldNoCompositor)
                AfxMessageBox(kNoCompositor, MB_OK | MB_ICONINFORMATION);
            // The message box appears once per frame object; later attempts show only the status
            // bar text.
            m_bToldNoCompositor = TRUE;
            m_wndStatusBar.SetPaneText(0, "Dark Room Mode needs a compositing window manager.");
            return FALSE;
        }
        // Read again so that a value stored since start-up takes effect; the current one is the
        // fallback.
        m_nDarkRoomTransparency = std::clamp(static_cast<int>(AfxGetApp()->GetProfileInt(
                                                 kSection, kTransparencyEntry, m_nDarkRoomTransparency)),
                                             qz::kDarkRoomMinTransparency, qz::kDarkRoomMaxTransparency);
        // Set before the call, because UpdateDarkRoom shows nothing while the mode is off.
        m_bDarkRoomEnabled = TRUE;
        UpdateDarkRoom(TRUE);
    } else {
        m_bDarkRoomEnabled = FALSE;
        UpdateDarkRoom(FALSE);
    }
    // TRUE means the mode is set, not that the overlay is visible: with the program inactive it
    // waits for OnActivateApp.
    return TRUE;
}

void CMainFrame::SetDarkRoomBrightness(int brightness)
{
    // The transparency is what is kept and stored, so brightness 30 writes 70. With no overlay up,
    // the next one created picks the value up.
    m_nDarkRoomTransparency = qz::TransparencyOfBrightness(brightness);
    AfxGetApp()->WriteProfileInt(kSection, kTransparencyEntry, m_nDarkRoomTransparency);
    if (m_pDarkRoom) {
        m_pDarkRoom->SetAlpha(m_nDarkRoomTransparency);
        m_pDarkRoom->Invalidate();
    }
}

void CMainFrame::UpdateDarkRoom(BOOL show)
{
    // The overlay exists only while all four conditions hold, so callers may pass TRUE freely
    // after any change of state.
    const bool wanted = show && !IsIconic() && m_bDarkRoomEnabled && m_bAppActive;
    if (!wanted) {
        if (m_pDarkRoom && ::IsWindow(m_pDarkRoom->m_hWnd))
            m_pDarkRoom->DestroyWindow(); // clears m_pDarkRoom
        m_pDarkRoom = nullptr;
        return;
    }
    if (m_pDarkRoom)
        return;
    auto* layer = new CTransparantLayer(this);
    // Create applies m_nAlpha, so it is filled in first. The frame's pointer is also set before
    // Create, so a nested call during creation finds a layer and makes no second one.
    layer->m_nAlpha = m_nDarkRoomTransparency;
    m_pDarkRoom = layer;
    if (!layer->Create()) {
        m_pDarkRoom = nullptr;
        delete layer;
        return;
    }
    // Shown without being activated; the frame then takes the activation, so typing still goes to
    // the program.
    layer->ShowWindow(SW_SHOWNA);
    layer->Invalidate();
    SetActiveWindow();
}

void CMainFrame::OnToggleDarkRoomMode()
{
    if (!SetDarkRoomModeEnable(!m_bDarkRoomEnabled))
        return;
    // Read after the switch, so the statement holds the new state; a refused switch records
    // nothing.
    lw::RecordStatement(CBString(CString("DarkRoomMode.Enable = ") + TrueFalse(m_bDarkRoomEnabled) + "\r"));
}

void CMainFrame::OnDarkRoomOptions()
{
    CTransparantDialog dialog(this);
    // The dialog changes the frame while it is open, so the old values are saved here and only the
    // net difference is recorded. Going from 50 to 70 records "DarkRoomMode.Brightness = 70"; a
    // cancelled dialog compares equal and records just the line end.
    const BOOL enabled = m_bDarkRoomEnabled;
    const int brightness = GetDarkRoomBrightness();
    dialog.DoModal();
    if (!lw::IsRecording())
        return;
    bool any = false;
    if (!m_bDarkRoomEnabled != !enabled) {
        lw::RecordStatement(
            CBString(CString("DarkRoomMode.Enable = ") + TrueFalse(m_bDarkRoomEnabled) + "\r"));
        any = true;
    }
    if (GetDarkRoomBrightness() != brightness) {
        CString line;
        line.Format("DarkRoomMode.Brightness = %d\r", GetDarkRoomBrightness());
        lw::RecordStatement(CBString(line));
        any = true;
    }
    if (!any)
        lw::RecordStatement(CBString("\r"));
}

LRESULT CMainFrame::OnNotifyDarkWindow(WPARAM, LPARAM)
{
    if (m_pDarkRoom)
        m_pDarkRoom->RefreshHoles();
    return 0;
}

LRESULT CMainFrame::OnActivateApp(WPARAM wParam, LPARAM)
{
    // UpdateDarkRoom reads the flag, so it is set first. Leaving the program destroys the overlay,
    // and returning builds it anew if the mode is on.
    m_bAppActive = wParam != 0;
    UpdateDarkRoom(m_bAppActive);
    return Default();
}

void CMainFrame::OnEnable(BOOL enable)
{
    // The base class goes first; RefreshHoles then asks the window itself whether it is enabled
    // and picks the full or the cut region.
    CVkVbaMainFrame<CMDIFrameWnd>::OnEnable(enable);
    if (m_pDarkRoom)
        m_pDarkRoom->RefreshHoles();
}

void CMainFrame::PostDarkWindowNotice()
{
    // Posted, not sent: the caller goes on at once and the message waits its turn in the queue.
    PostMessage(DarkWindowMessage());
}

namespace
{

bool IsTextEditingKey(const MSG& msg)
{
    // The high bit of GetKeyState means the key is down. Virtual key codes of letters equal their
    // capitals, so the tests below hold without Shift as well.
    if (msg.message != WM_KEYDOWN || !(::GetKeyState(VK_CONTROL) & 0x8000))
        return false;
    if (msg.wParam != 'C' && msg.wParam != 'V' && msg.wParam != 'X' && msg.wParam != 'A' && msg.wParam != 'Z')
        return false;
    char name[32] = {};
    ::GetClassNameA(msg.hwnd, name, sizeof name);
    return strcasecmp(name, "Edit") == 0;
}

} // namespace

BOOL CMainFrame::PreTranslateMessage(MSG* msg)
{
    // Ctrl+F12 switches dark-room mode while it is available.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_F12 && (::GetKeyState(VK_CONTROL) & 0x8000) &&
        m_bDarkRoomAvailable) {
        OnToggleDarkRoomMode();
        // The key counts as handled even if the switch was refused.
        return TRUE;
    }
    // The user's own keys before the frame's.
    if (qz::TranslateProgramKey(*msg))
        return TRUE;
    // Cut, copy and paste keys typed into a text box stay the text box's.
    if (IsTextEditingKey(*msg))
        return FALSE;
    return CVkVbaMainFrame<CMDIFrameWnd>::PreTranslateMessage(msg);
}

// --- CTransparantDialog ---

BEGIN_MESSAGE_MAP(CTransparantDialog, CLwDialog)
ON_WM_HSCROLL()
ON_BN_CLICKED(IDC_DARK_ROOM_ENABLE, &CTransparantDialog::OnEnable)
END_MESSAGE_MAP()

CTransparantDialog::CTransparantDialog(CMainFrame* frame)
    : CLwDialog(::GetModuleHandleA(nullptr), IDD_DARK_ROOM_OPTIONS, frame), m_pFrame(frame)
{
}

BOOL CTransparantDialog::OnInitDialog()
{
    CLwDialog::OnInitDialog();
    // Saved before any control can change the frame; OnCancel returns to these values.
    m_nStartBrightness = m_pFrame->GetDarkRoomBrightness();
    m_bStartEnabled = m_pFrame->GetDarkRoomModeEnable();
    m_slider.Attach(GetDlgItem(IDC_DARK_ROOM_SLIDER)->m_hWnd);
    m_slider.SetRange(qz::kDarkRoomMinTransparency, qz::kDarkRoomMaxTransparency, TRUE);
    m_slider.SetTicFreq(10);
    // The slider shows transparency, not brightness: a brightness of 30 puts it at 70, and the
    // handlers convert back with the same subtraction.
    m_slider.SetPos(100 - m_nStartBrightness);
    CheckDlgButton(IDC_DARK_ROOM_ENABLE, m_bStartEnabled ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

void CTransparantDialog::OnHScroll(UINT, UINT, CScrollBar*)
{
    // Each move is applied and stored at once, so the overlay follows the slider.
    m_pFrame->SetDarkRoomBrightness(100 - m_slider.GetPos());
}

void CTransparantDialog::OnEnable()
{
    const BOOL on = IsDlgButtonChecked(IDC_DARK_ROOM_ENABLE) == BST_CHECKED;
    // If the frame refuses, for example without a compositor, the box goes back to the frame's
    // real state.
    if (!m_pFrame->SetDarkRoomModeEnable(on) || !m_pFrame->GetDarkRoomModeEnable() != !on)
        CheckDlgButton(IDC_DARK_ROOM_ENABLE, m_pFrame->GetDarkRoomModeEnable() ? BST_CHECKED : BST_UNCHECKED);
}

void CTransparantDialog::OnOK()
{
    // Brightness comes first because enabling reads the stored transparency again; the overlay
    // then appears with the value just written.
    m_pFrame->SetDarkRoomBrightness(100 - m_slider.GetPos());
    m_pFrame->SetDarkRoomModeEnable(IsDlgButtonChecked(IDC_DARK_ROOM_ENABLE) == BST_CHECKED);
    // The wrapper was only attached to the dialog's own control, so it lets go before the dialog
    // closes.
    m_slider.Detach();
    CLwDialog::OnOK();
}

void CTransparantDialog::OnCancel()
{
    // Moves of the slider were already stored, so this also writes the starting value back to the
    // profile.
    m_pFrame->SetDarkRoomBrightness(m_nStartBrightness);
    m_pFrame->SetDarkRoomModeEnable(m_bStartEnabled);
    m_slider.Detach();
    CLwDialog::OnCancel();
}
