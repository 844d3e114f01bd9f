// CSelDoc: the picking loop runs in the dialog's initialisation, before its own message loop.

#include "SelDoc.h"

#include "IdsDoc.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"

#include "../../res/resource.h"

#include "mfc/CFrameWnd.h"
#include "mfc/CWinApp.h"
#include "mfc/winmsg.h"
#include "mfc/winuser.h"

#include <algorithm>

// Lets the user pick an image view with the mouse. DoModal runs the dialog, whose OnInitDialog
// places and shows the window, blocks in Pick until the choice is made and then closes the dialog
// at once. Pick pumps messages itself, using ChildFrameAt to find the window under the mouse and
// Candidate to turn it into an acceptable view. Texts, place and document filters must be set
// before DoModal; m_pResult is read after it.
CSelDoc::CSelDoc(CWnd* parent) : CLwDialog(lw::LumcoreModule(), IDD_SELECT_VIEW, parent)
{
}

INT_PTR CSelDoc::DoModal()
{
    CLwDialog::DoModal();
    return IDOK;
}

HWND CSelDoc::ChildFrameAt(POINT screen)
{
    auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
    HWND client = main ? main->m_hWndMDIClient : nullptr;
    if (!client || !::IsWindow(client))
        return nullptr;
    POINT p = screen;
    ::ScreenToClient(client, &p);
    HWND child =
        ::ChildWindowFromPointEx(client, p, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED | CWP_SKIPTRANSPARENT);
    // Over the client area but no child, the call returns the client window itself, which counts
    // as no hit.
    return child == client ? nullptr : child;
}

CLumwiseView* CSelDoc::Candidate(HWND window) const
{
    HWND pane = window ? ::GetDlgItem(window, AFX_IDW_PANE_FIRST) : nullptr;
    // The permanent map holds only windows with a lasting MFC object, so the cast never sees a
    // temporary wrapper.
    auto* view = pane ? dynamic_cast<CLumwiseView*>(CWnd::FromHandlePermanent(pane)) : nullptr;
    if (!view)
        return nullptr;
    CLumwiseDoc* doc = view->GetDocument();
    // Each filter counts only when set. The same document in both leaves nothing to accept.
    if ((m_pRequireDoc && doc != m_pRequireDoc) || (m_pExcludeDoc && doc == m_pExcludeDoc))
        return nullptr;
    return view;
}

BOOL CSelDoc::OnInitDialog()
{
    CLwDialog::OnInitDialog();
    if (!m_strCaption.IsEmpty())
        SetWindowText(m_strCaption);
    if (!m_strPrompt.IsEmpty())
        SetDlgItemText(IDC_SELECT_VIEW_PROMPT, m_strPrompt);
    CRect own;
    GetWindowRect(&own);
    POINT at{m_rectPlace.left, m_rectPlace.top};
    if (m_rectPlace.IsRectEmpty()) {
        ::GetCursorPos(&at);
        at.x -= own.Width() / 2;
        at.y -= own.Height() / 2;
    }
    // Whole on the screen where it is asked for, so its text and the window under it can be read.
    RECT wanted{at.x, at.y, at.x + own.Width(), at.y + own.Height()};
    MONITORINFO screen{};
    screen.cbSize = sizeof screen;
    if (::GetMonitorInfoA(::MonitorFromRect(&wanted, MONITOR_DEFAULTTONEAREST), &screen)) {
        // The outer max has the last word, so a dialog wider than the work area keeps its left
        // edge visible. With a work area from 0 to 1920 and a width of 300, x 1800 becomes 1620.
        const RECT& work = screen.rcWork;
        at.x = std::max(std::min(at.x, work.right - own.Width()), work.left);
        at.y = std::max(std::min(at.y, work.bottom - own.Height()), work.top);
    }
    SetWindowPos(nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(SW_SHOW);
    UpdateWindow();
    Pick();
    // Ending the dialog during its initialisation lets DoModal return right after the pick.
    OnOK();
    return TRUE;
}

void CSelDoc::Pick()
{
    m_pResult = nullptr;
    const HWND self = m_hWnd;
    // Another window of this thread holds the mouse: the pick ends with a null result instead of
    // taking it away.
    if (::GetCapture())
        return;
    ::SetCapture(self);
    const HINSTANCE module = lw::LumcoreModule();
    const HCURSOR accept = ::LoadCursorA(module, MAKEINTRESOURCE(IDC_SELECT_VIEW_ACCEPT));
    const HCURSOR refuse = ::LoadCursorA(module, MAKEINTRESOURCE(IDC_SELECT_VIEW_REFUSE));
    ::SetCursor(refuse);
    HWND last = nullptr;
    MSG msg{};
    for (;;) {
        if (::GetCapture() != self)
            break;
        // The quit message is posted again with its exit code, so that the outer message loops end
        // too.
        if (!lw::GetMessageGui(&msg, nullptr, 0, 0)) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (msg.message == WM_MOUSEMOVE) {
            // With the mouse captured, coordinates are negative left of or above the dialog, hence
            // the signed macros.
            POINT screen{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
            ::ClientToScreen(msg.hwnd, &screen);
            CRect dialog;
            ::GetWindowRect(self, &dialog);
            if (dialog.PtInRect(screen)) {
                // Back over the same window afterwards asks again.
                last = nullptr;
                m_pResult = nullptr;
                ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW));
                continue;
            }
            const HWND under = ChildFrameAt(screen);
            if (under != last) {
                last = under;
                m_pResult = Candidate(under);
            }
            ::SetCursor(m_pResult ? accept : refuse);
            continue;
        }
        if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
            m_pResult = nullptr;
            break;
        }
        // The press is not dispatched, so the clicked window does not act on it. m_pResult stays
        // as the last move left it.
        if (msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN ||
            msg.message == WM_NCLBUTTONDOWN || msg.message == WM_NCRBUTTONDOWN)
            break;
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    if (::GetCapture() == self)
        ::ReleaseCapture();
}
