// The MDI child frames: CLwMDIChildWnd (Window object, recorded size, move and state, the main
// window's "NotifyDarkWindow") and CChildFrame, the image views' frame.

#include "ViewFrame.h"

#include "IdsDoc.h"
#include "LumwiseView.h"
#include "MainWindowMessages.h"
#include "SaveFormat.h"

#include "VkRecording.h"
#include "gdi/CDC.h"
#include "mfc/CWinApp.h"
#include "mfc/winuser.h"
#include "win32/format.h"
#include "win32/hookowners.h"
#include "win32/hooks.h"

namespace
{

// The receiver has to register the same text: RegisterWindowMessageA hands out one id per string,
// and that shared id is the only link between the frames and the main window.
constexpr const char* kDarkWindowMessage = "NotifyDarkWindow";
// CWnd::CalcWindowRect's outside adjustment.
constexpr UINT kAdjustOutside = 1;

// The set lives in a function-local static so that it is constructed on first use, even when
// another file's static initialiser asks for it before this file's own statics have run.
lw::LwMDIChildHooks& Hooks()
{
    static lw::LwMDIChildHooks hooks;
    return hooks;
}

// Null while the application has no main window; the callers then skip their message.
HWND MainWindow()
{
    CWnd* main = AfxGetMainWnd();
    return main ? main->m_hWnd : nullptr;
}

// Falls back to 96 when there is no screen DC or the reported value is not positive, so callers
// can divide by the result.
int ScreenPixelsPerInch(int index)
{
    HDC dc = ::GetDC(nullptr);
    const int perInch = dc ? ::GetDeviceCaps(dc, index) : 0;
    if (dc)
        ::ReleaseDC(nullptr, dc);
    return perInch > 0 ? perInch : 96;
}

void Record(const CString& statement)
{
    lw::RecordStatement(CBString(static_cast<const char*>(statement)));
}

// The image view of a frame: its first child window, when that is one.
CLumwiseView* FrameView(CWnd* frame)
{
    // GetWindow returns the child at the top of the Z order. FromHandlePermanent creates no
    // temporary wrapper, so a child without a lasting CWnd, or one of another class, gives null.
    HWND child = frame && frame->m_hWnd ? ::GetWindow(frame->m_hWnd, GW_CHILD) : nullptr;
    return child ? dynamic_cast<CLumwiseView*>(CWnd::FromHandlePermanent(child)) : nullptr;
}

// The image template makes its views' frames CChildFrame (a program may set another class later).
struct FrameClassHook {
    // Runs while the library's statics are constructed. The current set is read first and written
    // back whole, so the other hooks keep their values; without the claim nothing is written.
    FrameClassHook()
    {
        lw::LumcoreViewHooks hooks = lw::GetLumcoreViewHooks();
        if (lw::ClaimHook("LumcoreViewHooks::frameClass", "Lumcore/src/views/ViewFrame.cpp")) {
            hooks.frameClass = RUNTIME_CLASS(CChildFrame);
            lw::SetLumcoreViewHooks(hooks);
        }
    }
} g_frameClassHook;

} // namespace

namespace lw
{

// Replaces the whole set, including members the caller left empty. The returned copy is taken
// before the assignment, so a caller can put the earlier set back or chain to it.
LwMDIChildHooks SetLwMDIChildHooks(const LwMDIChildHooks& hooks)
{
    const LwMDIChildHooks old = Hooks();
    Hooks() = hooks;
    return old;
}

// Refers to the live set: a later SetLwMDIChildHooks shows through it, so copy it to keep a state.
const LwMDIChildHooks& GetLwMDIChildHooks()
{
    return Hooks();
}

// A point is 1/72 inch: at 96 pixels per inch, 400 pixels give 400 * 72 / 96 = 300 points.
double PixelsToPointsX(double pixels)
{
    return pixels * 72.0 / ScreenPixelsPerInch(LOGPIXELSX);
}

double PixelsToPointsY(double pixels)
{
    return pixels * 72.0 / ScreenPixelsPerInch(LOGPIXELSY);
}

CString FrameSizeStatement(double widthPoints, double heightPoints)
{
    return lw::Format("\tWindows.ActiveWindow.Width = %f \r\tWindows.ActiveWindow.Height = %f \r",
                      widthPoints, heightPoints)
        .c_str();
}

CString FrameMoveStatement(double leftPoints, double topPoints)
{
    return lw::Format("\tWindows.ActiveWindow.Move %f,%f  \r", leftPoints, topPoints).c_str();
}

CString FrameStateStatement(UINT command)
{
    const char* state = nullptr;
    // The system uses the low four bits of a WM_SYSCOMMAND id itself, so they are masked off:
    // 0xF032, a maximize by double-click on the caption, still matches SC_MAXIMIZE (0xF030). Other
    // commands give an empty string, on which the caller records nothing.
    switch (command & 0xFFF0) {
    case SC_MINIMIZE:
        state = "vkIconized";
        break;
    case SC_MAXIMIZE:
        state = "vkMaximized";
        break;
    case SC_RESTORE:
        state = "vkNormal";
        break;
    default:
        return CString();
    }
    return lw::Format("Windows.ActiveWindow.WindowState = %s \r", state).c_str();
}

// Shifts the rectangle without resizing it, so that 20 pixels stay reachable; both rectangles must
// be in the same coordinates. With a client of (0, 0, 800, 600), a 300 x 200 frame at left 790,
// top -30 ends at left 780, top 0, right 1080, bottom 200.
void KeepFrameRectInClient(const RECT& client, RECT* rect)
{
    const int height = rect->bottom - rect->top;
    const int width = rect->right - rect->left;
    // The top edge first down to B - 20, then up to T (which wins), then the horizontal rules
    // likewise, the left-edge rule last.
    if (rect->top > client.bottom - 20)
        rect->top = client.bottom - 20;
    if (rect->top < client.top)
        rect->top = client.top;
    rect->bottom = rect->top + height;
    // Tests the right edge as passed in, which is still valid because only the vertical edges have
    // changed so far. A right edge of 5 with width 300 and client left 0 gives left -280, so right
    // becomes 20.
    if (rect->right < client.left + 20)
        rect->left = client.left + 20 - width;
    if (rect->left > client.right - 20)
        rect->left = client.right - 20;
    rect->right = rect->left + width;
}

} // namespace lw

// --- CLwMDIChildWnd ---

IMPLEMENT_DYNCREATE(CLwMDIChildWnd, CMDIChildWnd)

BEGIN_MESSAGE_MAP(CLwMDIChildWnd, CMDIChildWnd)
ON_MESSAGE(WM_ENTERSIZEMOVE, &CLwMDIChildWnd::OnEnterSizeMove)
ON_MESSAGE(WM_EXITSIZEMOVE, &CLwMDIChildWnd::OnExitSizeMove)
ON_WM_SIZE()
ON_WM_MOVE()
ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

CLwMDIChildWnd::CLwMDIChildWnd()
{
    // The hook is asked only here, so it has to be installed before the first frame is created.
    if (Hooks().createWindowObject)
        m_pWindowObject = Hooks().createWindowObject(this);
    else
        lw::ReportMissingHook("LwMDIChildHooks::createWindowObject");
    m_uDarkWindowMessage = ::RegisterWindowMessageA(kDarkWindowMessage);
    // Posted, not sent as in NotifyDarkWindow: the main window handles it from its queue, not in
    // the middle of this constructor.
    if (HWND main = MainWindow())
        ::PostMessageA(main, m_uDarkWindowMessage, 0, 0);
}

CLwMDIChildWnd::~CLwMDIChildWnd()
{
    if (m_pWindowObject) {
        // Detaching comes before Release, which may destroy the object if this was its last
        // reference.
        if (Hooks().detachWindowObject)
            Hooks().detachWindowObject(m_pWindowObject);
        else
            lw::ReportMissingHook("LwMDIChildHooks::detachWindowObject");
        m_pWindowObject->Release();
        m_pWindowObject = nullptr;
    }
}

// The caller receives its own reference and has to release it. Without a Window object the result
// is still S_OK, with *out null, so check the pointer as well.
HRESULT CLwMDIChildWnd::GetDispObject(IDispatch** out)
{
    if (!out)
        return E_POINTER;
    *out = m_pWindowObject;
    if (m_pWindowObject)
        m_pWindowObject->AddRef();
    return S_OK;
}

void CLwMDIChildWnd::NotifyDarkWindow()
{
    if (HWND main = MainWindow())
        ::SendMessageA(main, m_uDarkWindowMessage, 0, 0);
}

LRESULT CLwMDIChildWnd::OnEnterSizeMove(WPARAM, LPARAM)
{
    // Screen coordinates at the start of the drag, the baseline OnExitSizeMove compares with.
    CRect rect;
    GetWindowRect(&rect);
    m_dSavedHeight = rect.Height();
    m_dSavedWidth = rect.Width();
    m_dSavedLeft = rect.left;
    m_dSavedTop = rect.top;
    return 0;
}

LRESULT CLwMDIChildWnd::OnExitSizeMove(WPARAM, LPARAM)
{
    try {
        if (lw::IsRecording()) {
            CRect rect;
            GetWindowRect(&rect);
            // Size and position are tested separately: dragging the left edge changes both the
            // width and the left, and records two statements.
            if (rect.Height() != m_dSavedHeight || rect.Width() != m_dSavedWidth)
                Record(lw::FrameSizeStatement(lw::PixelsToPointsX(rect.Width()),
                                              lw::PixelsToPointsY(rect.Height())));
            if (rect.left != m_dSavedLeft || rect.top != m_dSavedTop) {
                // Converted only after the comparison, which needs screen coordinates like the
                // saved values; the Move statement takes the position within the parent's client
                // area.
                if (CWnd* parent = GetParent())
                    parent->ScreenToClient(&rect);
                Record(lw::FrameMoveStatement(lw::PixelsToPointsX(rect.left), lw::PixelsToPointsY(rect.top)));
            }
        }
    }
    LUMDOC_CATCH_BOX("CLwMDIChildWnd::OnExitSizeMove")
    m_bMoved = 0;
    m_bSized = 0;
    NotifyDarkWindow();
    return 0;
}

void CLwMDIChildWnd::OnSize(UINT type, int cx, int cy)
{
    CMDIChildWnd::OnSize(type, cx, cy);
    NotifyDarkWindow();
    // Also set by size changes outside a drag, such as maximizing; it then stays set until the
    // next drag ends.
    m_bSized = 1;
}

void CLwMDIChildWnd::OnMove(int x, int y)
{
    CMDIChildWnd::OnMove(x, y);
    NotifyDarkWindow();
    m_bMoved = 1;
}

void CLwMDIChildWnd::OnSysCommand(UINT id, LPARAM lParam)
{
    // A close may delete the frame inside the framework's handling: nothing of it is touched
    // afterwards.
    const CString statement = lw::FrameStateStatement(id);
    CMDIChildWnd::OnSysCommand(id, lParam);
    try {
        if (!statement.IsEmpty())
            Record(statement);
    }
    LUMDOC_CATCH_BOX("CLwMDIChildWnd::OnSysCommand")
}

// --- CChildFrame ---

IMPLEMENT_DYNCREATE(CChildFrame, CLwMDIChildWnd)

BEGIN_MESSAGE_MAP(CChildFrame, CLwMDIChildWnd)
ON_WM_CLOSE()
ON_WM_SIZE()
ON_WM_SIZING()
ON_WM_MOVING()
ON_WM_NCLBUTTONDOWN()
ON_WM_SYSCOMMAND()
ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

BOOL CChildFrame::OnMouseWheel(UINT flags, short delta, CPoint point)
{
    // The view gets the wheel first; the base class sees it only if there is no image view or the
    // view declines it.
    if (auto* view = dynamic_cast<CLumwiseView*>(GetActiveView());
        view && view->OnMouseWheel(flags, delta, point))
        return TRUE;
    return CLwMDIChildWnd::OnMouseWheel(flags, delta, point);
}

BOOL CChildFrame::DestroyWindow()
{
    return CLwMDIChildWnd::DestroyWindow();
}

void CChildFrame::ActivateFrame(int nCmdShow)
{
    CLwMDIChildWnd::ActivateFrame(nCmdShow);
}

void CChildFrame::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    CLwMDIChildWnd::OnUpdateFrameTitle(bAddToTitle);
}

// Deliberately without a call to the base class, whose version would switch the main window's menu
// when a child frame is activated or deactivated.
void CChildFrame::OnUpdateFrameMenu(BOOL, CWnd*, HMENU)
{
}

void CChildFrame::OnClose()
{
    // Declared outside the try block because the document's flag is restored after the close.
    CLumwiseDoc* doc = nullptr;
    bool restoreAutoDelete = false;
    BOOL autoDelete = TRUE;
    try {
        CLumwiseView* view = FrameView(this);
        doc = view ? view->GetDocument() : nullptr;
        if (doc) {
            // A refusal returns before any state has changed, and the frame stays open.
            if (!doc->m_bufRefList.OnMessageTrue(brmCanCloseView, reinterpret_cast<UINT_PTR>(view), 0))
                return;
            // The frame records its own close, not the document's.
            doc->m_bRecordClose = 0;
            if (doc->m_aRelatedFlDocs.GetSize() != 0) {
                // Others depend on the document: it outlives its last frame with the view's
                // settings, which its next frame takes back.
                autoDelete = doc->m_bAutoDelete;
                restoreAutoDelete = true;
                doc->m_bAutoDelete = FALSE;
                doc->m_strHiddenViewInfo.Empty();
                view->GetInfo(doc->m_strHiddenViewInfo, "", -1, 0);
            }
        }
    }
    LUMDOC_CATCH_BOX("CChildFrame::OnClose")
    CLwMDIChildWnd::OnClose();
    CSaveAll::m_bSaveNone = 0;
    // Only locals are used here, as the frame may be gone by now. The document may be touched only
    // in this case: with m_bAutoDelete off it survived the close, otherwise it may have been
    // deleted with its last frame.
    if (restoreAutoDelete)
        doc->m_bAutoDelete = autoDelete;
}

void CChildFrame::OnSize(UINT type, int cx, int cy)
{
    CLwMDIChildWnd::OnSize(type, cx, cy);
    // Sent after the base class has laid out the frame, with the arguments packed as in WM_SIZE:
    // width in the low word, height in the high word.
    if (HWND main = MainWindow())
        ::SendMessageA(main, lw::mainwnd::kRedrawProgress, type, MAKELPARAM(cx, cy));
}

void CChildFrame::OnSizing(UINT side, LPRECT rect)
{
    try {
        if (CLumwiseView* view = FrameView(this)) {
            // Per side, the distance between the frame's outer edge and the view's client area.
            CRect insets(0, 0, 0, 0);
            // Both calls grow the same empty rectangle, so the borders add up, left and top
            // negative. If they total (-10, -33, 10, 10), a frame from x 100 to 500 leaves a view
            // client from 110 to 490.
            CalcWindowRect(&insets, kAdjustOutside);
            view->CalcWindowRect(&insets, kAdjustOutside);
            CRect client(rect->left - insets.left, rect->top - insets.top, rect->right - insets.right,
                         rect->bottom - insets.bottom);
            view->OnFrameSizing(side, &client);
            // Adding the same insets turns the client area the view settled on back into a frame
            // rectangle, which Windows then uses for the drag.
            rect->left = client.left + insets.left;
            rect->top = client.top + insets.top;
            rect->right = client.right + insets.right;
            rect->bottom = client.bottom + insets.bottom;
        }
    }
    LUMDOC_CATCH_BOX("CChildFrame::OnSizing")
    CLwMDIChildWnd::OnSizing(side, rect);
}

void CChildFrame::OnMoving(UINT side, LPRECT rect)
{
    // WM_MOVING passes screen coordinates, so the parent's client area is converted to them first.
    // Changing the rectangle in place is what limits the drag.
    if (CWnd* parent = GetParent()) {
        CRect client;
        parent->GetClientRect(&client);
        parent->ClientToScreen(&client);
        lw::KeepFrameRectInClient(client, rect);
    }
    CLwMDIChildWnd::OnMoving(side, rect);
}

void CChildFrame::OnNcLButtonDown(UINT hitTest, CPoint point)
{
    if (!bLwFrozenViews) {
        CLwMDIChildWnd::OnNcLButtonDown(hitTest, point);
        return;
    }
    // Frozen: the press only activates the frame.
    if (CWnd* main = AfxGetMainWnd()) {
        main->SetActiveWindow();
        // The base class is not called, so no move or size loop starts; the MDI client is asked
        // directly to activate this child.
        if (auto* mdi = dynamic_cast<CMDIFrameWnd*>(main); mdi && mdi->m_hWndMDIClient)
            ::SendMessageA(mdi->m_hWndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(m_hWnd), 0);
    }
}

void CChildFrame::OnSysCommand(UINT id, LPARAM lParam)
{
    const UINT command = id & 0xFFF0;
    try {
        // Done ahead of the base class, which for the next and previous window commands moves the
        // activation to another frame.
        if (command == SC_MOVE || command == SC_NEXTWINDOW || command == SC_PREVWINDOW) {
            if (auto* view = dynamic_cast<CLumwiseView*>(GetActiveView()))
                view->RecordActiveView();
        }
    }
    LUMDOC_CATCH_BOX("CChildFrame::OnSysCommand")
    if (command != SC_CLOSE) {
        CLwMDIChildWnd::OnSysCommand(id, lParam);
        return;
    }
    // The close is recorded once it happened: an observer may keep the frame.
    const HWND self = m_hWnd;
    // Read before the close, since afterwards only locals may be used. If OnClose was refused, the
    // saved handle is still a window and no Close statement is written.
    const bool recording = lw::IsRecording();
    CLwMDIChildWnd::OnSysCommand(id, lParam);
    if (recording && !::IsWindow(self))
        Record("\tDataDocuments.ActiveView.Close\r");
}
