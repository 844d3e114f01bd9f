// CLwControlBar: master properties in points, recorded moves, the shared font and button size,
// stable bar ids.

#include "LwControlBar.h"

#include "BString.h"
#include "VkMenu.h"
#include "VkRecording.h"
#include "VkToolBar.h"

#include "mfc/CWinApp.h"
#include "res/resourcescope.h"
#include "win32/appprofile.h"
#include "win32/profile.h"
#include "win32/registry.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

// Exposes a control bar's position in points, its dock side and its visibility, and turns changes
// the user makes into recorded statements. The getters read the live window where there is one,
// while the setters go through the main frame and mark the layout as changed in g_bStateChanged.
// OnEnterSizeMove takes a snapshot that OnExitSizeMove later compares with the bar's present
// state, so the first has to run before the user's action and the second after it; the context
// menu uses the same pair. The font, button size and flags are static and so shared by the bars,
// and bar ids are kept in the application profile.
int CLwControlBar::g_bFrozenTools = 0;
int CLwControlBar::g_bShowContextMenu = 1;
int CLwControlBar::g_bStateChanged = 0;
CFont CLwControlBar::m_Font;
int CLwControlBar::m_iCurrentPointSize = 8;
int CLwControlBar::m_iToolButtonSize = 16;
// Zero means not measured yet: SetToolButtonSizeWnd fills it from the first window it handles and
// then keeps it.
int CLwControlBar::m_iToolButtonHeight = 0;

namespace
{

// Both a missing screen DC and a useless answer fall back to 96, so the result is positive and
// ToPoints can divide by it.
int PixelsPerInch(int index)
{
    HDC dc = ::GetDC(nullptr);
    int ppi = dc ? ::GetDeviceCaps(dc, index) : 96;
    if (dc)
        ::ReleaseDC(nullptr, dc);
    return ppi > 0 ? ppi : 96;
}

// There are 72 points to the inch: 100 pixels at 96 per inch are 75 points.
double ToPoints(LONG pixels, int ppi)
{
    return pixels * 72.0 / ppi;
}

// Far beyond every desktop, and the farthest a window system takes (X11 keeps positions in 16
// bits, beyond that they wrap round): a script's 1e300 goes as far as that, on its own side, not
// where an overflowing conversion would put it.
constexpr double kFarthestPixel = 32767;

// Rounds to the nearest pixel: 10 points at 96 per inch are 13.33, so 13. The clamp comes before
// the cast because converting a double outside the range of int is undefined. Infinity is clamped
// too, but NaN has to be refused by the caller, as the setters do.
int ToPixels(double points, int ppi)
{
    const double pixels = std::floor(points * ppi / 72.0 + 0.5);
    return static_cast<int>(std::fmax(-kFarthestPixel, std::fmin(kFarthestPixel, pixels)));
}

// Null when there is no main window or when it is not a frame, so each caller tests the result.
CFrameWnd* MainFrame()
{
    return dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
}

int DockStateOfId(UINT id)
{
    switch (id) {
    case AFX_IDW_DOCKBAR_TOP:
        return vkDockTop;
    case AFX_IDW_DOCKBAR_LEFT:
        return vkDockLeft;
    case AFX_IDW_DOCKBAR_RIGHT:
        return vkDockRight;
    case AFX_IDW_DOCKBAR_BOTTOM:
        return vkDockBottom;
    default:
        return vkDockNone;
    }
}

// The floating frame of a floating bar; null when its frame is not a mini frame.
CWnd* FloatingFrame(CControlBar* bar)
{
    CFrameWnd* frame = bar->GetParentFrame();
    return dynamic_cast<CMiniFrameWnd*>(frame);
}

// Makes the 8 point font while the program loads. Statics of one source file are initialised in
// the order they are defined, so this has to stay below m_Font.
const int s_fontMade = [] {
    CLwControlBar::CreateDialogFont(8);
    return 0;
}();

} // namespace

// DBL_MAX means that no position has been put or noted yet; the getters test for it before they
// trust a remembered value. The reference taken here is given back in the destructor.
CLwControlBar::CLwControlBar()
    : m_pDispObject(nullptr), m_dPutTop(DBL_MAX), m_dPutLeft(DBL_MAX), m_dLeftBefore(DBL_MAX),
      m_dTopBefore(DBL_MAX), m_nDockStateBefore(-1), m_bVisibleBefore(0)
{
    m_pDispObject = CVkToolBar::CreateInstance();
    if (m_pDispObject) {
        m_pDispObject->AddRef();
        m_pDispObject->Attach(this);
    }
}

// Somebody else may still hold a reference, so the object can outlive this Release. It is detached
// first, so that it is not left attached to a bar that is gone.
CLwControlBar::~CLwControlBar()
{
    if (m_pDispObject) {
        m_pDispObject->Attach(nullptr);
        m_pDispObject->Release();
        m_pDispObject = nullptr;
    }
}

// The cast works on the complete object, so it also finds a CControlBar that sits beside this
// class among the bases. It gives null for an object without one, which the callers check.
CControlBar* CLwControlBar::Bar()
{
    return dynamic_cast<CControlBar*>(this);
}

const CControlBar* CLwControlBar::Bar() const
{
    return dynamic_cast<const CControlBar*>(this);
}

// Returns S_OK even when there is no automation object; the caller has to look at *out. A pointer
// handed out carries its own reference, which the caller releases.
HRESULT CLwControlBar::GetDispObject(IDispatch** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (m_pDispObject)
        m_pDispObject->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
    return S_OK;
}

bool CLwControlBar::GetMasterText(CString& text)
{
    CControlBar* bar = Bar();
    if (!bar || !bar->m_hWnd)
        return false;
    bar->GetWindowText(text);
    return true;
}

// Gives a screen position. For a floating bar it is that of the mini frame around it, the window
// the user sees and drags, not that of the bar inside.
bool CLwControlBar::GetMasterTop(double* points)
{
    CControlBar* bar = Bar();
    if (!bar || !bar->m_hWnd || !points)
        return false;
    CRect r;
    if (bar->IsFloating()) {
        CWnd* mini = FloatingFrame(bar);
        if (!mini)
            return false;
        mini->GetWindowRect(&r);
    } else {
        bar->GetWindowRect(&r);
    }
    // Pixels are coarser than points: 10 points put at 96 per inch land on pixel 13, which
    // converts back to 9.75. While the window still stands on the pixel the put value rounds to,
    // that value is returned unchanged; once it stands elsewhere, the real position counts.
    int ppi = PixelsPerInch(LOGPIXELSY);
    *points = (m_dPutTop != DBL_MAX && ToPixels(m_dPutTop, ppi) == r.top) ? m_dPutTop : ToPoints(r.top, ppi);
    return true;
}

bool CLwControlBar::GetMasterLeft(double* points)
{
    CControlBar* bar = Bar();
    if (!bar || !bar->m_hWnd || !points)
        return false;
    CRect r;
    if (bar->IsFloating()) {
        CWnd* mini = FloatingFrame(bar);
        if (!mini)
            return false;
        mini->GetWindowRect(&r);
    } else {
        bar->GetWindowRect(&r);
    }
    // As with the top, the value last put is returned while it still matches the window's pixel.
    int ppi = PixelsPerInch(LOGPIXELSX);
    *points =
        (m_dPutLeft != DBL_MAX && ToPixels(m_dPutLeft, ppi) == r.left) ? m_dPutLeft : ToPoints(r.left, ppi);
    return true;
}

bool CLwControlBar::PutMasterTop(double points)
{
    CControlBar* bar = Bar();
    CFrameWnd* frame = MainFrame();
    if (!bar || !bar->m_hWnd || !frame || std::isnan(points))
        return false;
    // Remembered before the move and without checking where the bar ends up. That does no harm,
    // since GetMasterTop drops the value when the window is on another pixel.
    m_dPutTop = points;
    int y = ToPixels(points, PixelsPerInch(LOGPIXELSY));
    if (bar->IsFloating()) {
        CWnd* mini = FloatingFrame(bar);
        if (!mini)
            return false;
        CRect r;
        mini->GetWindowRect(&r);
        frame->FloatControlBar(bar, CPoint(r.left, y), CBRS_ALIGN_TOP);
    } else {
        CRect r;
        bar->GetWindowRect(&r);
        // Shifts the whole rectangle, so the left edge and the size stay as they are. With the top
        // at 40 and y at 53 the offset is 13.
        r.OffsetRect(0, y - r.top);
        // The bar is docked again in the dock bar it is already in, with the shifted rectangle as
        // its wanted place. An id of 0 leaves the choice of side to the frame.
        UINT dock = bar->m_pDockBar ? static_cast<UINT>(bar->m_pDockBar->GetDlgCtrlID()) : 0;
        frame->DockControlBar(bar, dock, &r);
    }
    g_bStateChanged = 1;
    return true;
}

bool CLwControlBar::PutMasterLeft(double points)
{
    CControlBar* bar = Bar();
    CFrameWnd* frame = MainFrame();
    if (!bar || !bar->m_hWnd || !frame || std::isnan(points))
        return false;
    m_dPutLeft = points;
    // Horizontal and vertical resolution are asked for separately, as a device may report
    // different values.
    int x = ToPixels(points, PixelsPerInch(LOGPIXELSX));
    if (bar->IsFloating()) {
        CWnd* mini = FloatingFrame(bar);
        if (!mini)
            return false;
        CRect r;
        mini->GetWindowRect(&r);
        frame->FloatControlBar(bar, CPoint(x, r.top), CBRS_ALIGN_TOP);
    } else {
        CRect r;
        bar->GetWindowRect(&r);
        // The counterpart of PutMasterTop: the top edge and the size are kept.
        r.OffsetRect(x - r.left, 0);
        UINT dock = bar->m_pDockBar ? static_cast<UINT>(bar->m_pDockBar->GetDlgCtrlID()) : 0;
        frame->DockControlBar(bar, dock, &r);
    }
    g_bStateChanged = 1;
    return true;
}

bool CLwControlBar::GetMasterDockState(int* state)
{
    CControlBar* bar = Bar();
    if (!bar || !state)
        return false;
    // A floating bar has a dock bar too, the one inside its mini frame, so floating is tested
    // before the id is looked at. A bar without a window also reports vkDockNone.
    if (!bar->m_hWnd || bar->IsFloating() || !bar->m_pDockBar)
        *state = vkDockNone;
    else
        *state = DockStateOfId(static_cast<UINT>(bar->m_pDockBar->GetDlgCtrlID()));
    return true;
}

bool CLwControlBar::PutMasterDockState(int state)
{
    CControlBar* bar = Bar();
    CFrameWnd* frame = MainFrame();
    int now = -1;
    // Asking for the state the bar already has returns false and leaves both the bar and
    // g_bStateChanged alone.
    if (!bar || !bar->m_hWnd || !frame || !GetMasterDockState(&now) || now == state)
        return false;
    static const struct {
        int state;
        DWORD side;
        UINT id;
    } kSides[] = {{vkDockLeft, CBRS_ALIGN_LEFT, AFX_IDW_DOCKBAR_LEFT},
                  {vkDockTop, CBRS_ALIGN_TOP, AFX_IDW_DOCKBAR_TOP},
                  {vkDockRight, CBRS_ALIGN_RIGHT, AFX_IDW_DOCKBAR_RIGHT},
                  {vkDockBottom, CBRS_ALIGN_BOTTOM, AFX_IDW_DOCKBAR_BOTTOM}};
    if (state == vkDockNone) {
        // A negative coordinate is taken to mean that the bar has no remembered floating place. A
        // docked bar then floats at the corner where it stands now, rather than at an older
        // docking rectangle.
        CPoint at = bar->m_ptMRUFloatPos;
        if (at.x < 0 || at.y < 0) {
            CRect dock = bar->m_rectMRUDockPos;
            if (bar->m_pDockBar && !bar->IsFloating())
                bar->GetWindowRect(&dock);
            at = dock.TopLeft();
        }
        frame->FloatControlBar(bar, at, CBRS_ALIGN_TOP);
    } else {
        for (const auto& s : kSides) {
            if (s.state != state)
                continue;
            // A side the bar's docking style does not allow is refused before anything has moved.
            if (!(bar->m_dwDockStyle & s.side))
                return false;
            // The last docking rectangle places the bar only on the side it was taken on; on
            // another side it would name a place outside that dock bar.
            CRect r = bar->m_rectMRUDockPos;
            frame->DockControlBar(bar, s.id, r.IsRectEmpty() || bar->m_uMRUDockID != s.id ? nullptr : &r);
        }
    }
    g_bStateChanged = 1;
    return true;
}

bool CLwControlBar::GetMasterVisible(VARIANT_BOOL* visible)
{
    CControlBar* bar = Bar();
    if (!bar || !visible)
        return false;
    // A show or hide that MFC has put off is not yet in the window style. The pending flags are
    // therefore asked first, and WS_VISIBLE decides when neither is set.
    if (bar->m_nStateFlags & CControlBar::delayShow)
        *visible = VARIANT_TRUE;
    else if (bar->m_nStateFlags & CControlBar::delayHide)
        *visible = VARIANT_FALSE;
    else
        *visible = bar->m_hWnd && (bar->GetStyle() & WS_VISIBLE) ? VARIANT_TRUE : VARIANT_FALSE;
    return true;
}

bool CLwControlBar::PutMasterVisible(VARIANT_BOOL visible)
{
    CControlBar* bar = Bar();
    CFrameWnd* frame = MainFrame();
    if (!bar || !bar->m_hWnd || !frame)
        return false;
    // The last argument turns off the delay, so the change takes effect during this call.
    frame->ShowControlBar(bar, visible != 0, FALSE);
    g_bStateChanged = 1;
    return true;
}

// Takes the snapshot that RecordWindowPosChanging compares with. The message parameters are not
// used, so callers in the code may pass zeros.
LRESULT CLwControlBar::OnEnterSizeMove(WPARAM, LPARAM)
{
    GetMasterTop(&m_dTopBefore);
    GetMasterLeft(&m_dLeftBefore);
    GetMasterDockState(&m_nDockStateBefore);
    GetMasterVisible(&m_bVisibleBefore);
    return 0;
}

LRESULT CLwControlBar::OnExitSizeMove(WPARAM, LPARAM)
{
    RecordWindowPosChanging();
    return 0;
}

void CLwControlBar::RecordWindowPosChanging()
{
    if (!MainFrame())
        return;
    double top = DBL_MAX, left = DBL_MAX;
    int state = -1;
    VARIANT_BOOL visible = 0;
    GetMasterTop(&top);
    GetMasterLeft(&left);
    GetMasterDockState(&state);
    GetMasterVisible(&visible);
    // A bar the user moved, docked, floated, showed or hid changes the layout.
    if (state != m_nDockStateBefore || left != m_dLeftBefore || top != m_dTopBefore ||
        visible != m_bVisibleBefore)
        g_bStateChanged = 1;
    // The layout flag is settled before this test, so a change by the user counts whether or not a
    // recording is running.
    if (!lw::IsRecording())
        return;
    CString name;
    GetMasterText(name);
    // The dock state is recorded ahead of left and top, because docking places the bar anew and
    // would undo a position set before it.
    if (state != m_nDockStateBefore) {
        const char16_t* word = state == vkDockLeft     ? u"vkDockLeft"
                               : state == vkDockTop    ? u"vkDockTop"
                               : state == vkDockRight  ? u"vkDockRight"
                               : state == vkDockBottom ? u"vkDockBottom"
                                                       : u"vkDockNone";
        lw::RecordStatement(lw::StatementBarDockState(name, word));
    }
    if (left != m_dLeftBefore)
        lw::RecordStatement(lw::StatementBarLeft(name, left));
    if (top != m_dTopBefore)
        lw::RecordStatement(lw::StatementBarTop(name, top));
    if (visible != m_bVisibleBefore)
        lw::RecordStatement(lw::StatementBarVisible(name, visible ? u"True" : u"False"));
}

void CLwControlBar::CreateDialogFont(int points)
{
    // A CFont must let go of its old handle before CreateFont can attach a new one.
    m_Font.DeleteObject();
    int ppi = PixelsPerInch(LOGPIXELSY);
    // Adding 36, half of 72, rounds to the nearest pixel: 8 points at 96 per inch give 804 / 72 =
    // 11. The minus sign asks for that character height, without the internal leading, and long
    // long keeps the product from overflowing.
    int height = -static_cast<int>((static_cast<long long>(points) * ppi + 36) / 72);
    m_Font.CreateFont(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_TT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "MS Sans Serif");
    // CLwDialogBar::CalcFixedLayout scales its bars by this value, so it has to change together
    // with the font.
    m_iCurrentPointSize = points;
}

CFont* CLwControlBar::GetDefaultGuiFont()
{
    // The font is a stock object and the wrapper may be a temporary one of MFC's, so the caller
    // should neither delete it nor keep the pointer.
    return CFont::FromHandle(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)));
}

void CLwControlBar::SetToolButtonSizeWnd(HWND window)
{
    if (!::IsWindow(window))
        return;
    if (m_iToolButtonHeight == 0) {
        // A window that uses the system font answers WM_GETFONT with null, hence the fallback.
        auto font = reinterpret_cast<HFONT>(::SendMessageA(window, WM_GETFONT, 0, 0));
        if (!font)
            font = static_cast<HFONT>(::GetStockObject(SYSTEM_FONT));
        LOGFONTA lf{};
        ::GetObjectA(font, sizeof lf, &lf);
        // lfHeight is negative when it gives a character height, so its magnitude is used: -11
        // gives 41.
        m_iToolButtonHeight = std::abs(static_cast<int>(lf.lfHeight)) + 30;
    }
    ::InvalidateRect(window, nullptr, TRUE);
    // Buttons are 7 pixels larger than the size set, but no higher than the measured limit. With a
    // limit of 41, size 16 gives 23 by 23 and size 48 gives 55 by 41.
    int width = m_iToolButtonSize + 7;
    int height = std::min(m_iToolButtonHeight, m_iToolButtonSize + 7);
    ::SendMessageA(window, TB_SETBUTTONSIZE, 0, MAKELPARAM(width, height));
}

void CLwControlBar::SetToolButtonSize(int size)
{
    // Stored before the frame is looked for, so the size holds for later calls even when there is
    // no main frame yet.
    m_iToolButtonSize = size;
    CFrameWnd* frame = MainFrame();
    if (!frame)
        return;
    POSITION pos = frame->m_listControlBars.GetHeadPosition();
    while (pos) {
        // GetNext moves pos on at once, so the continue statements below cannot stall the loop.
        auto* bar = static_cast<CControlBar*>(frame->m_listControlBars.GetNext(pos));
        if (!bar->m_hWnd)
            continue;
        char cls[64] = {};
        ::GetClassNameA(bar->m_hWnd, cls, sizeof cls);
        if (std::string(cls) != "ToolbarWindow32")
            continue;
        // A bar that answers WM_APP with something other than zero keeps its buttons as they are;
        // zero lets the common size be set.
        if (bar->SendMessage(WM_APP, 0, 0) == 0)
            SetToolButtonSizeWnd(bar->m_hWnd);
        if (CFrameWnd* docking = bar->GetDockingFrame())
            docking->DelayRecalcLayout();
    }
    frame->Invalidate();
    frame->DelayRecalcLayout();
}

namespace
{

// The values of the profile's "Bars" section (the registry key's values or the ini section).
std::vector<std::pair<std::string, UINT>> StoredBarIds()
{
    std::vector<std::pair<std::string, UINT>> out;
    lw::AppProfile& profile = lw::TheAppProfile();
    if (profile.UsesRegistry()) {
        HKEY key = profile.GetSectionKey("Bars");
        if (!key)
            return out;
        for (DWORD i = 0;; ++i) {
            char name[512];
            // Both lengths are set anew on each pass, because RegEnumValueA overwrites them with
            // the lengths it found.
            DWORD nameLength = sizeof name;
            DWORD type = 0;
            BYTE data[64];
            DWORD size = sizeof data;
            LONG r = ::RegEnumValueA(key, i, name, &nameLength, nullptr, &type, data, &size);
            if (r == ERROR_MORE_DATA)
                continue; // a value no id could be
            if (r != ERROR_SUCCESS)
                break;
            // Numbers are accepted as a DWORD or as decimal text. Registry text need not end in a
            // zero, so the string is built from its size. Other types yield 0, which does not
            // matter to GetUniqueID because its search starts at 0x1000.
            UINT value = 0;
            if (type == REG_DWORD && size == 4)
                std::memcpy(&value, data, 4);
            else if (type == REG_SZ)
                value = static_cast<UINT>(
                    std::strtoul(std::string(reinterpret_cast<char*>(data), size).c_str(), nullptr, 10));
            out.emplace_back(name, value);
        }
        ::RegCloseKey(key);
        return out;
    }
    std::string file = profile.IniPath();
    std::vector<char> buffer(1024);
    for (;;) {
        DWORD n = ::GetPrivateProfileSectionA("Bars", buffer.data(), static_cast<DWORD>(buffer.size()),
                                              file.c_str());
        // A result of exactly two less than the buffer size means that the section was cut off,
        // for example 1022 for 1024. The buffer is then doubled and the section read again, until
        // it fits or the buffer has passed 16 MB.
        if (n != buffer.size() - 2 || buffer.size() > (1u << 24))
            break;
        buffer.resize(buffer.size() * 2);
    }
    // The section comes as strings that each end in a zero, with an empty string after the last.
    for (const char* p = buffer.data(); *p; p += std::strlen(p) + 1) {
        const char* eq = std::strchr(p, '=');
        if (!eq)
            continue;
        out.emplace_back(std::string(p, eq), static_cast<UINT>(std::strtoul(eq + 1, nullptr, 10)));
    }
    return out;
}

} // namespace

// Returns 0 when there is no main frame to ask for its bars.
UINT CLwControlBar::GetUniqueID(const char* name)
{
    CWinApp* app = AfxGetApp();
    CFrameWnd* frame = app ? dynamic_cast<CFrameWnd*>(app->m_pMainWnd) : nullptr;
    if (!frame)
        return 0;
    if (name && *name) {
        // A name that already has an id gets the same one again, so that a saved docking layout
        // still finds its bar in a later session.
        UINT stored = app->GetProfileInt("Bars", name, 0);
        if (stored)
            return stored;
    }
    // Ids count as taken if the frame's present bars have them or if the profile keeps them for a
    // named bar, which need not exist at the moment.
    std::set<UINT> used;
    CDockState state;
    frame->GetDockState(state);
    for (INT_PTR i = 0; i < state.m_arrBarInfo.GetSize(); ++i)
        used.insert(static_cast<CControlBarInfo*>(state.m_arrBarInfo[i])->m_nBarID);
    for (const auto& [entry, value] : StoredBarIds())
        used.insert(value);
    // The search takes the lowest free id: with 0x1000 and 0x1001 in use it ends at 0x1002. MFC's
    // own control bar ids begin at 0xE800, hence the limit.
    UINT id = 0x1000;
    while (id < 0xE800 && used.count(id))
        ++id;
    // The id of a bar without a name is not stored, so it may differ next time.
    if (name && *name)
        app->WriteProfileInt("Bars", name, static_cast<int>(id));
    return id;
}

namespace
{

// These ids share one popup with the entries copied from the Tools menu, and DoContextMenu tests
// them first, so they have to differ from the commands there.
constexpr UINT ID_BAR_HIDE = 0x80F7;
constexpr UINT ID_BAR_FLOAT = 0x80FC;
constexpr UINT ID_BAR_LEFT = 0x80F9;
constexpr UINT ID_BAR_RIGHT = 0x80FA;
constexpr UINT ID_BAR_TOP = 0x80FB;
constexpr UINT ID_BAR_BOTTOM = 0x8004;

// An unknown state gives 0, and AppendBarEntries then checks no side.
UINT CommandOfDockState(int state)
{
    switch (state) {
    case vkDockNone:
        return ID_BAR_FLOAT;
    case vkDockLeft:
        return ID_BAR_LEFT;
    case vkDockTop:
        return ID_BAR_TOP;
    case vkDockRight:
        return ID_BAR_RIGHT;
    case vkDockBottom:
        return ID_BAR_BOTTOM;
    default:
        return 0;
    }
}

// The bar's own entries; the "&Dock" submenu goes with the popup.
void AppendBarEntries(HMENU popup, const CControlBar& bar, int stateBefore)
{
    ::AppendMenuA(popup, MF_STRING, ID_BAR_HIDE, "&Hide");
    ::AppendMenuA(popup, MF_STRING, ID_BAR_FLOAT, "&Float");
    DWORD sides = bar.m_dwDockStyle & CBRS_ALIGN_ANY;
    if (sides) {
        HMENU dock = ::CreatePopupMenu();
        const struct {
            DWORD side;
            UINT id;
            const char* text;
        } entries[] = {{CBRS_ALIGN_LEFT, ID_BAR_LEFT, "&Left"},
                       {CBRS_ALIGN_RIGHT, ID_BAR_RIGHT, "&Right"},
                       {CBRS_ALIGN_TOP, ID_BAR_TOP, "&Top"},
                       {CBRS_ALIGN_BOTTOM, ID_BAR_BOTTOM, "&Bottom"}};
        for (const auto& e : entries)
            if (sides & e.side)
                ::AppendMenuA(dock, MF_STRING, e.id, e.text);
        // Once appended, the submenu belongs to the popup and goes when DoContextMenu destroys
        // that.
        if (dock)
            ::AppendMenuA(popup, MF_POPUP, reinterpret_cast<UINT_PTR>(dock), "&Dock");
        // The mark for floating is left out here because that entry is in the popup itself, not in
        // this submenu.
        if (UINT checked = CommandOfDockState(stateBefore); checked && checked != ID_BAR_FLOAT)
            ::CheckMenuItem(dock, checked, MF_BYCOMMAND | MF_CHECKED);
    }
    if (stateBefore == vkDockNone)
        ::CheckMenuItem(popup, ID_BAR_FLOAT, MF_BYCOMMAND | MF_CHECKED);
    ::AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
}

} // namespace

void CLwControlBar::DoContextMenu(CWnd* wnd, CPoint screenPoint)
{
    // Null for a window that is not such a bar; the popup then holds just the Tools entries.
    CLwControlBar* lwBar = dynamic_cast<CLwControlBar*>(wnd);
    if (lwBar && !lwBar->Bar())
        return;
    CWnd* main = AfxGetMainWnd();
    if (!main || !::IsWindow(main->m_hWnd))
        return;
    HMENU popup = ::CreatePopupMenu();
    if (!popup)
        return;
    if (lwBar) {
        // The snapshot has to be taken before the menu can change the bar. It also supplies the
        // state that is check-marked.
        lwBar->OnEnterSizeMove(0, 0);
        AppendBarEntries(popup, *lwBar->Bar(), lwBar->m_nDockStateBefore);
    }
    if (HMENU mainMenu = ::GetMenu(main->m_hWnd)) {
        int pos = MenuFindItem(mainMenu, "Tools");
        if (HMENU tools = pos >= 0 ? ::GetSubMenu(mainMenu, pos) : nullptr) {
            // The entries are updated before they are copied.
            main->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(tools), MAKELPARAM(pos, FALSE));
            MenuAppendMenu(popup, tools);
        }
    }
    main->SetFocus();
    // With TPM_RETURNCMD the chosen id comes back as the result instead of being sent as a
    // command, and 0 means that nothing was chosen. The popup can therefore be destroyed before
    // the choice is carried out.
    UINT chosen = static_cast<UINT>(::TrackPopupMenu(popup, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON,
                                                     screenPoint.x, screenPoint.y, 0, main->m_hWnd, nullptr));
    ::DestroyMenu(popup);

    // -1 means that the choice is not a bar command and -2 means hide; other values are dock
    // states to be passed on.
    int state = -1;
    switch (chosen) {
    case ID_BAR_HIDE:
        state = -2;
        break;
    case ID_BAR_FLOAT:
        state = vkDockNone;
        break;
    case ID_BAR_LEFT:
        state = vkDockLeft;
        break;
    case ID_BAR_TOP:
        state = vkDockTop;
        break;
    case ID_BAR_RIGHT:
        state = vkDockRight;
        break;
    case ID_BAR_BOTTOM:
        state = vkDockBottom;
        break;
    default:
        break;
    }
    if (state != -1) {
        if (!lwBar)
            return;
        if (state == -2)
            lwBar->PutMasterVisible(0);
        else
            lwBar->PutMasterDockState(state);
        // Compares with the snapshot taken above, so a choice from this menu is recorded like a
        // drag.
        lwBar->OnExitSizeMove(0, 0);
        return;
    }
    // The comparison is finished before the command is sent, since a command may do away with the
    // bar.
    if (lwBar)
        lwBar->OnExitSizeMove(0, 0);
    // The menu ran its own message loop, during which the main window may have been destroyed.
    if (chosen != 0 && ::IsWindow(main->m_hWnd))
        main->SendMessage(WM_COMMAND, chosen, 0);
}

BOOL lw::ForwardToolTipText(CWnd* window, HINSTANCE module, NMHDR* header, LRESULT* result)
{
    CWnd* main = AfxGetMainWnd();
    // Forwarding to the window that is itself asking would send the request round in circles, so
    // the main window gets FALSE here.
    if (!header || !main || !main->m_hWnd || main == window)
        return FALSE;
    // Set up before the request is sent, so that the main window's handler looks for its strings
    // in the bar's module.
    lw::ResourceModuleScope resources(module ? module : AfxGetResourceHandle());
    LRESULT answer = main->SendMessage(WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
    lw::ui::FillToolTipText(header);
    if (result)
        *result = answer;
    // TRUE tells MFC's notification routing that the request has been dealt with.
    return TRUE;
}
