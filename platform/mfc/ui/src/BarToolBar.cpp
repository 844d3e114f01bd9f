// CToolBar, CStatusBar and CDialogBar, and the tool-tip texts of bar buttons.

#include "Bar.h"
#include "DlgInternal.h"
#include "WindowTable.h"

#include "gdi/bitmap.h"
#include "mfc/CWinApp.h"
#include "res/resources.h"

#include <algorithm>
#include <climits>
#include <cstring>

// Implements a toolbar and a status bar over the Windows common controls, a bar built from a
// dialog template, and a default text for button tips. On creation each bar adds itself to the
// list of a parent that is a frame; later it answers layout queries with a size and refreshes its
// items through command update handlers. The toolbar leaves its buttons in the control and reads
// them back by message, while the status bar holds its panes in m_panes and pushes them to the
// control. Toolbar layout copies the buttons, wraps and measures the copies, then writes changed
// wrap flags back.
IMPLEMENT_DYNAMIC(CToolBar, CControlBar)
IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)
IMPLEMENT_DYNAMIC(CDialogBar, CControlBar)

namespace lw::ui
{

// Gives a tip its text from the string resource with the tool's id, unless a text is already
// there. An id without a string leaves the request unanswered.
void FillToolTipText(NMHDR* header)
{
    if (!header || header->code != TTN_GETDISPINFOA)
        return;
    auto* di = reinterpret_cast<NMTTDISPINFOA*>(header);
    // The IS_INTRESOURCE test has to come before lpszText[0], because a resource id in place of a
    // pointer cannot be read through.
    if ((di->lpszText && di->lpszText != LPSTR_TEXTCALLBACKA &&
         (IS_INTRESOURCE(di->lpszText) || di->lpszText[0])) ||
        di->szText[0])
        return;
    // A tool that is a window is named by its handle: its control id names the string.
    UINT id = static_cast<UINT>(header->idFrom);
    if (di->uFlags & TTF_IDISHWND)
        id = static_cast<UINT>(::GetDlgCtrlID(reinterpret_cast<HWND>(header->idFrom)));
    CString full;
    if (id == 0 || !full.LoadString(id))
        return;
    // The tip is the part after the line break: "Opens a file\nOpen" shows "Open". A string
    // without a break is used whole.
    int nl = full.Find('\n');
    CString tip = nl >= 0 ? full.Mid(nl + 1) : full;
    // A longer tip is cut so that the terminator still fits into szText.
    size_t n = std::min<size_t>(static_cast<size_t>(tip.GetLength()), sizeof di->szText - 1);
    std::memcpy(di->szText, static_cast<LPCTSTR>(tip), n);
    di->szText[n] = '\0';
    // The text must live in the caller's structure, since the local strings are gone once this
    // function returns.
    di->lpszText = di->szText;
}

} // namespace lw::ui

// --- CToolBar ---

BEGIN_MESSAGE_MAP(CToolBar, CControlBar)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_MESSAGE(TB_SETBUTTONSIZE, &CToolBar::OnSetButtonSize)
ON_MESSAGE(TB_SETBITMAPSIZE, &CToolBar::OnSetBitmapSize)
END_MESSAGE_MAP()

INT_PTR CToolBar::OnToolHitTest(CPoint point, TOOLINFOA* pTI) const
{
    POINT p = point;
    const int index = static_cast<int>(::SendMessageA(m_hWnd, TB_HITTEST, 0, reinterpret_cast<LPARAM>(&p)));
    // TB_HITTEST answers with a negative number for a separator or a point outside the buttons.
    if (index < 0 || index >= GetCount())
        return -1;
    const UINT id = GetItemID(index);
    if (id == ID_SEPARATOR)
        return -1;
    // Without a structure, or with one too small for these fields, the caller still gets the id as
    // the result.
    if (pTI && pTI->cbSize >= TTTOOLINFOA_V1_SIZE) {
        pTI->hwnd = m_hWnd;
        pTI->uId = id;
        // The callback value makes the tip control ask for its text when it shows, a request
        // FillToolTipText can answer.
        pTI->lpszText = LPSTR_TEXTCALLBACKA;
        RECT r{};
        ::SendMessageA(m_hWnd, TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
        pTI->rect = r;
    }
    return static_cast<INT_PTR>(id);
}

LRESULT CToolBar::OnSetButtonSize(WPARAM, LPARAM lParam)
{
    // The control decides first; m_sizeButton follows when it accepts, so the layout code measures
    // with the size the control uses.
    LRESULT r = Default();
    if (r) {
        // A zero width or height is raised to 1, as the layout works with these sizes.
        m_sizeButton = CSize(std::max<int>(LOWORD(lParam), 1), std::max<int>(HIWORD(lParam), 1));
        m_bDelayedButtonLayout = TRUE;
    }
    return r;
}

LRESULT CToolBar::OnSetBitmapSize(WPARAM, LPARAM lParam)
{
    LRESULT r = Default();
    // SetBitmap divides the strip's width by m_sizeImage.cx, so the field has to follow the
    // control and stay above 0.
    if (r)
        m_sizeImage = CSize(std::max<int>(LOWORD(lParam), 1), std::max<int>(HIWORD(lParam), 1));
    return r;
}

// The default button is 7 larger than its image each way (16 + 7 = 23, 15 + 7 = 22), the same
// margin LoadToolBar adds.
CToolBar::CToolBar()
    : m_hbmImageWell(nullptr), m_bDelayedButtonLayout(TRUE), m_sizeButton(23, 22), m_sizeImage(16, 15)
{
    m_cxLeftBorder = m_cxRightBorder = 2;
    m_cyTopBorder = m_cyBottomBorder = 2;
}

CToolBar::~CToolBar()
{
    // The window goes first, so that the control no longer uses the image strip when it is
    // deleted.
    if (m_hWnd)
        DestroyWindow();
    if (m_hbmImageWell)
        ::DeleteObject(m_hbmImageWell);
}

BOOL CToolBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    return CreateEx(pParentWnd, 0, dwStyle, CRect(0, 0, 0, 0), nID);
}

// Splits dwStyle in two: the CBRS bits stay in m_dwStyle for the bar, the rest goes to the window.
// The rectangle is ignored, as the layout places the bar.
BOOL CToolBar::CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, CRect, UINT nID)
{
    if (!pParentWnd)
        return FALSE;
    m_dwStyle = dwStyle & CBRS_ALL;
    if (m_dwStyle & CBRS_TOOLTIPS)
        dwCtrlStyle |= TBSTYLE_TOOLTIPS;
    DWORD style = (dwStyle & ~CBRS_ALL) | dwCtrlStyle | WS_CHILD | WS_CLIPSIBLINGS;
    if (!CWnd::Create(TOOLBARCLASSNAME, nullptr, style, CRect(0, 0, 0, 0), pParentWnd, nID))
        return FALSE;
    // A parent that is no frame leaves m_pDockSite null, and the bar then joins no list.
    m_pDockSite = dynamic_cast<CFrameWnd*>(pParentWnd);
    // The search keeps the bar from entering the frame's list twice.
    if (m_pDockSite && !m_pDockSite->m_listControlBars.Find(this))
        m_pDockSite->m_listControlBars.AddTail(this);
    // The control needs the size of TBBUTTON before the first button is added, as it tells the
    // structure's version by it.
    SendMessage(TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SetOwner(pParentWnd);
    SendMessage(TB_SETPARENT, reinterpret_cast<WPARAM>(pParentWnd->m_hWnd), 0);
    // Repeated now that the window exists, since SetBarStyle can send the button origin only to a
    // window.
    SetBarStyle(m_dwStyle);
    return TRUE;
}

void CToolBar::SetBarStyle(DWORD dwStyle)
{
    CControlBar::SetBarStyle(dwStyle);
    if (!m_hWnd)
        return;
    // The borders depend on the style, so a new style can move the place where the first button
    // starts.
    CRect inside(0, 0, 0, 0);
    CalcInsideRect(inside, IsHorz());
    SendMessage(TB_SETORIGIN_LW, static_cast<WPARAM>(inside.left), inside.top);
}

// Without a window the sizes are just remembered; SetBitmap and SetButtons send them later.
void CToolBar::SetSizes(SIZE sizeButton, SIZE sizeImage)
{
    m_sizeButton = sizeButton;
    m_sizeImage = sizeImage;
    if (m_hWnd) {
        SendMessage(TB_SETBITMAPSIZE, 0, MAKELPARAM(sizeImage.cx, sizeImage.cy));
        SendMessage(TB_SETBUTTONSIZE, 0, MAKELPARAM(sizeButton.cx, sizeButton.cy));
        Invalidate();
    }
}

// Sets a least height, not an exact one: LayoutSize takes the larger of this and what the buttons
// need, and does so for a horizontal bar alone.
void CToolBar::SetHeight(int cyHeight)
{
    m_sizeDefault.cy = cyHeight;
}

// The resource is a run of words: 1, the image width, the image height, the number of items, then
// one command id per item. The strip is a bitmap resource of the same name.
BOOL CToolBar::LoadToolBar(LPCTSTR lpszResourceName)
{
    HINSTANCE inst = AfxGetResourceHandle();
    HRSRC found = ::FindResourceA(inst, lpszResourceName, MAKEINTRESOURCE(241));
    if (!found)
        return FALSE; // FindResourceA said why
    HGLOBAL data = ::LoadResource(inst, found);
    DWORD bytes = ::SizeofResource(inst, found);
    const auto* words = static_cast<const WORD*>(::LockResource(data));
    // The order of the tests matters: words[3] may be read only once 8 bytes are known to exist.
    // Three items then need 8 + 2 * 3 = 14 bytes.
    if (!words || bytes < 8 || words[0] != 1 || bytes < 8u + 2u * words[3]) {
        ::SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    std::vector<UINT> ids(words + 4, words + 4 + words[3]);
    if (!LoadBitmap(lpszResourceName))
        return FALSE;
    // Images of 16 by 15 give buttons of 23 by 22. The sizes are set before the buttons, because
    // SetButtons sends the button size again.
    SetSizes(CSize(words[1] + 7, words[2] + 7), CSize(words[1], words[2]));
    return SetButtons(ids.data(), static_cast<int>(ids.size()));
}

BOOL CToolBar::LoadBitmap(LPCTSTR lpszResourceName)
{
    HBITMAP bitmap = lw::LoadBitmapResource(AfxGetResourceHandle(), lpszResourceName);
    if (!bitmap)
        return FALSE;
    if (!SetBitmap(bitmap)) {
        ::DeleteObject(bitmap);
        return FALSE;
    }
    return TRUE;
}

BOOL CToolBar::SetBitmap(HBITMAP hbmImageWell)
{
    if (!m_hWnd || !hbmImageWell)
        return FALSE;
    BITMAP info{};
    if (!::GetObjectA(hbmImageWell, sizeof info, &info) || m_sizeImage.cx <= 0)
        return FALSE;
    // The bar frees the strip it held before. Setting the same handle again must not delete it.
    if (m_hbmImageWell && m_hbmImageWell != hbmImageWell)
        ::DeleteObject(m_hbmImageWell);
    m_hbmImageWell = hbmImageWell;
    TBADDBITMAP add{nullptr, reinterpret_cast<UINT_PTR>(hbmImageWell)};
    // The strip holds its images side by side: 64 pixels at 16 each make 4. A strip narrower than
    // one image still counts as one.
    int count = std::max<int>(1, info.bmWidth / m_sizeImage.cx);
    SendMessage(TB_SETBITMAPSIZE, 0, MAKELPARAM(m_sizeImage.cx, m_sizeImage.cy));
    return SendMessage(TB_ADDBITMAP, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(&add)) >= 0;
}

// Replaces the whole row of buttons. Without an id array it makes nIDCount buttons with command 0,
// which are buttons and not separators.
BOOL CToolBar::SetButtons(const UINT* lpIDArray, int nIDCount)
{
    if (!m_hWnd || nIDCount < 0)
        return FALSE;
    // Deleting at index 0 moves the rest down, so the loop runs until the control has no button
    // left to delete.
    while (SendMessage(TB_DELETEBUTTON, 0, 0)) {
    }
    int image = 0;
    for (int i = 0; i < nIDCount; ++i) {
        TBBUTTON b{};
        // No string yet; a text is set later through SetButtonText.
        b.iString = -1;
        b.fsState = TBSTATE_ENABLED;
        UINT id = lpIDArray ? lpIDArray[i] : 0;
        if (lpIDArray && id == ID_SEPARATOR) {
            b.fsStyle = TBSTYLE_SEP;
        } else {
            b.idCommand = static_cast<int>(id);
            // Separators use up no image: for the ids 101, ID_SEPARATOR, 102 the two buttons take
            // images 0 and 1.
            b.iBitmap = image++;
        }
        SendMessage(TB_ADDBUTTONS, 1, reinterpret_cast<LPARAM>(&b));
    }
    SendMessage(TB_SETBUTTONSIZE, 0, MAKELPARAM(m_sizeButton.cx, m_sizeButton.cy));
    m_bDelayedButtonLayout = TRUE;
    return TRUE;
}

int CToolBar::GetCount() const
{
    return m_hWnd ? static_cast<int>(::SendMessageA(m_hWnd, TB_BUTTONCOUNT, 0, 0)) : 0;
}

int CToolBar::CommandToIndex(UINT nIDFind) const
{
    return m_hWnd ? static_cast<int>(::SendMessageA(m_hWnd, TB_COMMANDTOINDEX, nIDFind, 0)) : -1;
}

UINT CToolBar::GetItemID(int nIndex) const
{
    TBBUTTON b{};
    if (!m_hWnd ||
        !::SendMessageA(m_hWnd, TB_GETBUTTON, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(&b)))
        return 0;
    // A bad index gives 0 above, which is also the value of ID_SEPARATOR. Callers that must tell
    // the two apart compare the index with GetCount.
    return (b.fsStyle & TBSTYLE_SEP) ? ID_SEPARATOR : static_cast<UINT>(b.idCommand);
}

void CToolBar::GetItemRect(int nIndex, LPRECT lpRect) const
{
    if (!lpRect)
        return;
    *lpRect = RECT{0, 0, 0, 0};
    if (m_hWnd)
        ::SendMessageA(m_hWnd, TB_GETITEMRECT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpRect));
}

// Packs style and state into one value: the style in the low word, the state in the high word with
// the enabled bit inverted. A plain enabled button so has a high word of 0, and a disabled one
// gives 4 << 16. SetButtonInfo undoes this.
void CToolBar::GetButtonInfo(int nIndex, UINT& nID, UINT& nStyle, int& iImage) const
{
    TBBUTTON b{};
    nID = 0;
    nStyle = 0;
    iImage = 0;
    if (!m_hWnd ||
        !::SendMessageA(m_hWnd, TB_GETBUTTON, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(&b)))
        return;
    nID = static_cast<UINT>(b.idCommand);
    nStyle = b.fsStyle | (static_cast<UINT>(b.fsState ^ TBSTATE_ENABLED) << 16);
    iImage = b.iBitmap;
}

void CToolBar::SetButtonInfo(int nIndex, UINT nID, UINT nStyle, int iImage)
{
    TBBUTTON b{};
    if (!m_hWnd ||
        !::SendMessageA(m_hWnd, TB_GETBUTTON, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(&b)))
        return;
    // The text has to be read before the button is deleted, as the new button starts without a
    // string.
    CString text = GetButtonText(nIndex);
    b.idCommand = static_cast<int>(nID);
    b.iBitmap = iImage;
    b.fsStyle = static_cast<BYTE>(nStyle);
    // Inverting the enabled bit again restores the control's form: a high word of 0 becomes an
    // enabled button.
    b.fsState = static_cast<BYTE>((nStyle >> 16) ^ TBSTATE_ENABLED);
    b.iString = -1;
    // The button is replaced, not edited: deleted, then inserted at the same index, so its
    // neighbours keep their places.
    SendMessage(TB_DELETEBUTTON, static_cast<WPARAM>(nIndex), 0);
    SendMessage(TB_INSERTBUTTON, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(&b));
    if (!text.IsEmpty())
        SetButtonText(nIndex, text);
}

UINT CToolBar::GetButtonStyle(int nIndex) const
{
    UINT id, style;
    int image;
    GetButtonInfo(nIndex, id, style, image);
    return style;
}

void CToolBar::SetButtonStyle(int nIndex, UINT nStyle)
{
    TBBUTTON b{};
    if (!m_hWnd ||
        !::SendMessageA(m_hWnd, TB_GETBUTTON, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(&b)))
        return;
    // Passing the current id and image back leaves the style and state as the change.
    SetButtonInfo(nIndex, static_cast<UINT>(b.idCommand), nStyle, b.iBitmap);
}

BOOL CToolBar::SetButtonText(int nIndex, LPCTSTR lpszText)
{
    return m_hWnd &&
           SendMessage(TB_SETBUTTONTEXT_LW, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszText));
}

CString CToolBar::GetButtonText(int nIndex) const
{
    CString text;
    GetButtonText(nIndex, text);
    return text;
}

void CToolBar::GetButtonText(int nIndex, CString& rString) const
{
    rString.Empty();
    UINT id = GetItemID(nIndex);
    // An index past the end yields the separator id, so the count is needed to reject it and still
    // let a real separator through.
    if (!m_hWnd || (id == ID_SEPARATOR && nIndex >= GetCount()))
        return;
    // Asked twice: without a buffer the control returns the length, then the text goes into a
    // buffer with one more byte for the terminator. The control looks the text up by command id,
    // not by index.
    LRESULT n = ::SendMessageA(m_hWnd, TB_GETBUTTONTEXTA, id, 0);
    if (n <= 0)
        return;
    std::string buffer(static_cast<size_t>(n) + 1, '\0');
    ::SendMessageA(m_hWnd, TB_GETBUTTONTEXTA, id, reinterpret_cast<LPARAM>(buffer.data()));
    rString = buffer.c_str();
}

// A copy that the layout code may wrap and measure freely; the control sees nothing of it until
// CommitWraps. Without a window it is empty.
std::vector<TBBUTTON> CToolBar::Buttons() const
{
    std::vector<TBBUTTON> buttons(static_cast<size_t>(std::max(GetCount(), 0)));
    for (size_t i = 0; i < buttons.size(); ++i)
        ::SendMessageA(m_hWnd, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&buttons[i]));
    return buttons;
}

void CToolBar::CommitWraps(const std::vector<TBBUTTON>& buttons)
{
    for (size_t i = 0; i < buttons.size(); ++i) {
        TBBUTTON now{};
        if (!SendMessage(TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&now)))
            continue;
        // Just the wrap bit is compared and taken over. The other state bits come from the control
        // as it is now, so a button checked or disabled since the copy was made stays so.
        if ((now.fsState ^ buttons[i].fsState) & TBSTATE_WRAP) {
            // By index: separators share the command id 0.
            TBBUTTONINFOA info{};
            info.cbSize = sizeof info;
            info.dwMask = TBIF_BYINDEX | TBIF_STATE;
            info.fsState =
                static_cast<BYTE>((now.fsState & ~TBSTATE_WRAP) | (buttons[i].fsState & TBSTATE_WRAP));
            SendMessage(TB_SETBUTTONINFOA, i, reinterpret_cast<LPARAM>(&info));
        }
    }
}

// Outer size of the bar for a given wrapping of the buttons, including borders. It changes neither
// the control nor the bar.
CSize CToolBar::LayoutSize(const std::vector<TBBUTTON>& buttons, BOOL bHorz) const
{
    CRect inside(0, 0, 0, 0);
    CalcInsideRect(inside, bHorz);
    // Shrinking an empty rectangle leaves the left inset in left and the right inset, negated, in
    // right. Insets of 2 and 2 give 2 - (-2) = 4, the total to add.
    int padX = inside.left - inside.right;
    int padY = inside.top - inside.bottom;
    SIZE extent =
        lw::ui::LayoutToolButtons(buttons.data(), static_cast<int>(buttons.size()), m_sizeButton, nullptr);
    // The size across the row is at least one button, so a bar without buttons does not collapse.
    if (bHorz)
        return CSize(extent.cx + padX,
                     std::max<LONG>(m_sizeDefault.cy, std::max<LONG>(extent.cy, m_sizeButton.cy) + padY));
    return CSize(std::max<LONG>(extent.cx, m_sizeButton.cx) + padX, extent.cy + padY);
}

CSize CToolBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz)
{
    std::vector<TBBUTTON> buttons = Buttons();
    // A bar of fixed size keeps the wraps it has, whichever way it is docked.
    if (!(m_dwStyle & CBRS_SIZE_FIXED)) {
        // One row docked at the top or bottom, one column at the sides.
        for (TBBUTTON& b : buttons) {
            b.fsState &= static_cast<BYTE>(~TBSTATE_WRAP);
            // A wrap after each visible button makes the column; hidden buttons get none.
            if (!bHorz && !(b.fsState & TBSTATE_HIDDEN))
                b.fsState |= TBSTATE_WRAP;
        }
        CommitWraps(buttons);
    }
    CSize size = LayoutSize(buttons, bHorz);
    // 32767 stands for as long as the row allows.
    if (bStretch) {
        if (bHorz)
            size.cx = 32767;
        else
            size.cy = 32767;
    }
    return size;
}

// Docked bars, and bars without CBRS_SIZE_DYNAMIC, go to CalcFixedLayout. The rest is for a
// dynamic bar in rows, where nLength is a width, or a height with LM_LENGTHY.
CSize CToolBar::CalcDynamicLayout(int nLength, DWORD nMode)
{
    BOOL stretch = (nMode & LM_STRETCH) != 0;
    if (nMode & LM_VERTDOCK)
        return CalcFixedLayout(stretch, FALSE);
    if ((nMode & LM_HORZDOCK) || !(m_dwStyle & CBRS_SIZE_DYNAMIC))
        return CalcFixedLayout(stretch, (nMode & (LM_HORZ | LM_HORZDOCK)) != 0);

    std::vector<TBBUTTON> buttons = Buttons();
    const int count = static_cast<int>(buttons.size());
    CRect inside(0, 0, 0, 0);
    CalcInsideRect(inside, TRUE);
    const int padX = inside.left - inside.right;
    const int padY = inside.top - inside.bottom;
    int width;
    if ((nMode & LM_MRUWIDTH) || nLength < 0) {
        // m_nMRUWidth is stored with the borders included, so they come off before wrapping. A
        // negative nLength means that no length was given.
        width = m_nMRUWidth - padX;
    } else if (nMode & LM_LENGTHY) {
        // The narrowest rows that fit the height; one row when none does.
        std::vector<TBBUTTON> oneRow = buttons;
        for (TBBUTTON& b : oneRow)
            b.fsState &= static_cast<BYTE>(~TBSTATE_WRAP);
        SIZE row = lw::ui::LayoutToolButtons(oneRow.data(), count, m_sizeButton, nullptr);
        width = row.cx;
        // Tries widths from 1 upwards, each on a fresh copy, and stops at the first whose rows
        // fit, which is therefore the narrowest.
        for (int w = 1; w < row.cx; ++w) {
            std::vector<TBBUTTON> trial = buttons;
            lw::ui::WrapToolButtons(trial.data(), count, m_sizeButton, w);
            // nLength is the outer height here, so the borders are taken off before the rows are
            // compared with it.
            if (lw::ui::LayoutToolButtons(trial.data(), count, m_sizeButton, nullptr).cy <= nLength - padY) {
                width = w;
                break;
            }
        }
    } else {
        width = nLength - padX;
    }
    lw::ui::WrapToolButtons(buttons.data(), count, m_sizeButton, width);
    CSize size = LayoutSize(buttons, TRUE);
    // Without LM_COMMIT this part is a mere measurement: neither the control's wraps nor the
    // remembered width change.
    if (nMode & LM_COMMIT) {
        CommitWraps(buttons);
        m_nMRUWidth = size.cx;
    }
    return size;
}

// Runs the update handlers for each button by command id. The local class turns what a handler
// asks for into messages to the control.
void CToolBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler)
{
    class CToolCmdUI : public CCmdUI
    {
      public:
        void Enable(BOOL bOn) override
        {
            // Notes that the state was set explicitly, so that the default disabling does not
            // override it.
            m_bEnableChanged = TRUE;
            auto* bar = static_cast<CToolBar*>(m_pOther);
            bar->SendMessage(TB_ENABLEBUTTON, m_nID, MAKELPARAM(bOn ? 1 : 0, 0));
        }
        void SetCheck(int nCheck) override
        {
            auto* bar = static_cast<CToolBar*>(m_pOther);
            bar->SendMessage(TB_CHECKBUTTON, m_nID, MAKELPARAM(nCheck ? 1 : 0, 0));
            // TB_SETSTATE replaces the whole state, so the present bits are read first and only
            // the indeterminate one is changed. A value of 2 means indeterminate. A negative
            // answer means there is no such button.
            LRESULT state = bar->SendMessage(TB_GETSTATE, m_nID, 0);
            if (state >= 0) {
                BYTE s = static_cast<BYTE>(state);
                s = nCheck == 2 ? static_cast<BYTE>(s | TBSTATE_INDETERMINATE)
                                : static_cast<BYTE>(s & ~TBSTATE_INDETERMINATE);
                bar->SendMessage(TB_SETSTATE, m_nID, MAKELPARAM(s, 0));
            }
        }
        void SetRadio(BOOL bOn) override { SetCheck(bOn ? 1 : 0); }
        void SetText(LPCTSTR) override {}
    } state;
    state.m_pOther = this;
    state.m_nIndexMax = static_cast<UINT>(GetCount());
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        UINT id = GetItemID(static_cast<int>(state.m_nIndex));
        if (id == ID_SEPARATOR)
            continue;
        state.m_nID = id;
        // The bar's own handlers first, then the frame's routing.
        if (CWnd::OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &state, nullptr))
            continue;
        state.DoUpdate(pTarget, bDisableIfNoHndler);
    }
}

void CToolBar::DoPaint(CDC* pDC)
{
    CControlBar::DoPaint(pDC);
}

void CToolBar::OnPaint()
{
    // The control paints the buttons; the bar's borders and gripper go over its background.
    Default();
    // Default has already validated the update region, so a paint DC would be clipped to nothing.
    // A client DC can still draw over the control's output.
    CClientDC dc(this);
    CRect c;
    GetClientRect(&c);
    UINT edges =
        ((m_dwStyle & CBRS_BORDER_TOP) ? BF_TOP : 0) | ((m_dwStyle & CBRS_BORDER_BOTTOM) ? BF_BOTTOM : 0) |
        ((m_dwStyle & CBRS_BORDER_LEFT) ? BF_LEFT : 0) | ((m_dwStyle & CBRS_BORDER_RIGHT) ? BF_RIGHT : 0);
    if (edges && !IsFloating())
        dc.DrawEdge(&c, EDGE_ETCHED, edges);
    CRect g = GripperRect();
    if (!g.IsRectEmpty()) {
        for (int k = 0; k < 2; ++k) {
            // Two raised lines, 3 pixels apart. For a horizontal bar with a gripper at (0, 0) and
            // 22 high they cover x from 2 to 5 and from 5 to 8, with y from 3 to 19.
            CRect line = IsHorz() ? CRect(g.left + 2 + 3 * k, g.top + 3, g.left + 5 + 3 * k, g.bottom - 3)
                                  : CRect(g.left + 3, g.top + 2 + 3 * k, g.right - 3, g.top + 5 + 3 * k);
            dc.DrawEdge(&line, BDR_RAISEDINNER, BF_RECT);
        }
    }
}

void CToolBar::OnLButtonDown(UINT nFlags, CPoint pt)
{
    POINT p = pt;
    // A press on a button belongs to the control. On a separator or bare background the hit test
    // is negative and the bar's base class gets the press.
    if (SendMessage(TB_HITTEST, 0, reinterpret_cast<LPARAM>(&p)) >= 0) {
        Default();
        return;
    }
    CControlBar::OnLButtonDown(nFlags, pt);
}

void CToolBar::OnLButtonDblClk(UINT nFlags, CPoint pt)
{
    POINT p = pt;
    // Split like a single press, so that quick clicks on one button keep reaching the control.
    if (SendMessage(TB_HITTEST, 0, reinterpret_cast<LPARAM>(&p)) >= 0) {
        Default();
        return;
    }
    CControlBar::OnLButtonDblClk(nFlags, pt);
}

// --- CStatusBar ---

BEGIN_MESSAGE_MAP(CStatusBar, CControlBar)
ON_WM_SIZE()
ON_WM_PAINT()
ON_MESSAGE(WM_SETMESSAGESTRING, &CStatusBar::OnSetMessageString)
END_MESSAGE_MAP()

CStatusBar::CStatusBar()
{
    m_cxLeftBorder = m_cxRightBorder = 0;
    m_cyTopBorder = 2;
    m_cyBottomBorder = 0;
}

CStatusBar::~CStatusBar()
{
    // The window is destroyed while m_panes still exists, as messages sent during destruction may
    // still reach this object.
    if (m_hWnd)
        DestroyWindow();
}

BOOL CStatusBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    return CreateEx(pParentWnd, 0, dwStyle, nID);
}

BOOL CStatusBar::CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, UINT nID)
{
    if (!pParentWnd)
        return FALSE;
    m_dwStyle = dwStyle & CBRS_ALL;
    DWORD style = (dwStyle & ~CBRS_ALL) | dwCtrlStyle | WS_CHILD | WS_CLIPSIBLINGS;
    if (!CWnd::Create(STATUSCLASSNAME, nullptr, style, CRect(0, 0, 0, 0), pParentWnd, nID))
        return FALSE;
    m_pDockSite = dynamic_cast<CFrameWnd*>(pParentWnd);
    if (m_pDockSite && !m_pDockSite->m_listControlBars.Find(this))
        m_pDockSite->m_listControlBars.AddTail(this);
    // SetIndicators and CalcFixedLayout measure with this font, so it has to be in place before
    // either is used.
    SetFont(CFont::FromHandle(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT))));
    return TRUE;
}

// Builds the panes anew from string ids. A missing string still makes a pane, with empty text, but
// the result is then FALSE.
BOOL CStatusBar::SetIndicators(const UINT* lpIDArray, int nIDCount)
{
    // SB_SETTEXT carries the pane index in the low byte beside the drawing flags, so an index has
    // to fit there.
    if (!m_hWnd || nIDCount < 0 || nIDCount > 255)
        return FALSE;
    m_panes.clear();
    CClientDC dc(this);
    // Text widths hold only for the font the bar draws with, so that font is selected for the
    // measuring and the old one put back afterwards.
    CFont* old = dc.SelectObject(GetFont());
    BOOL ok = TRUE;
    for (int i = 0; i < nIDCount; ++i) {
        Pane p{lpIDArray ? lpIDArray[i] : 0, SBPS_NORMAL, 0, CString()};
        if (p.nID != ID_SEPARATOR) {
            if (!p.strText.LoadString(p.nID))
                ok = FALSE;
            p.cxText = dc.GetTextExtent(p.strText).cx;
        }
        // A separator in first place becomes the message pane: no border, and it takes the width
        // the others leave.
        if (i == 0 && p.nID == ID_SEPARATOR)
            p.nStyle = SBPS_NOBORDERS | SBPS_STRETCH;
        m_panes.push_back(p);
    }
    if (old)
        dc.SelectObject(old);
    UpdateParts();
    return ok;
}

// Turns the panes into right edges for the control and then sends each text again. To be called
// after a change of pane width, pane style or window size.
void CStatusBar::UpdateParts()
{
    if (!m_hWnd || m_panes.empty())
        return;
    CRect c;
    GetClientRect(&c);
    // Fixed panes from the right; the stretching pane takes the rest. On a bar too narrow for them
    // the widest fixed panes are cut to one common width, leaving the stretching pane a third of
    // the bar; narrow panes (the key states) keep theirs.
    std::vector<int> wanted;
    bool stretching = false;
    for (const Pane& p : m_panes) {
        if (p.nStyle & SBPS_STRETCH)
            stretching = true;
        else
            wanted.push_back(p.cxText + 8);
    }
    const int room = std::max(0, stretching ? c.Width() - c.Width() / 3 : c.Width());
    // INT_MAX means that no pane is cut.
    int cap = INT_MAX;
    long long total = 0;
    for (int w : wanted)
        total += w;
    if (total > room && !wanted.empty()) {
        std::vector<int> sorted = wanted;
        std::sort(sorted.begin(), sorted.end());
        long long below = 0;
        // Goes from the narrowest pane up and offers each an equal share of the room left. With
        // widths 30, 40, 100 and a room of 120 the shares are 40, 45 and 50: the first two fit,
        // the third does not, so the cap is 50 and 30 + 40 + 50 fills the room.
        for (size_t i = 0; i < sorted.size(); ++i) {
            const long long left = static_cast<long long>(sorted.size() - i);
            const long long share = (room - below) / left;
            if (share < sorted[i]) {
                cap = static_cast<int>(std::max<long long>(0, share));
                break;
            }
            below += sorted[i];
        }
    }
    auto width = [&](const Pane& p) { return std::min(p.cxText + 8, cap); };
    int used = 0;
    for (const Pane& p : m_panes)
        if (!(p.nStyle & SBPS_STRETCH))
            used += width(p);
    int stretch = std::max<int>(0, c.Width() - used);
    std::vector<int> rights;
    int x = 0;
    for (size_t i = 0; i < m_panes.size(); ++i) {
        const Pane& p = m_panes[i];
        x += (p.nStyle & SBPS_STRETCH) ? stretch : width(p);
        // An edge of -1 lets the last part reach the right end of the window.
        rights.push_back(i + 1 == m_panes.size() ? -1 : x);
    }
    SendMessage(SB_SETPARTS, rights.size(), reinterpret_cast<LPARAM>(rights.data()));
    for (size_t i = 0; i < m_panes.size(); ++i) {
        const Pane& p = m_panes[i];
        UINT type = (p.nStyle & (SBT_NOBORDERS | SBT_POPOUT));
        // A disabled pane shows as blank but keeps its text, which returns when the pane is
        // enabled again.
        LPCTSTR text = (p.nStyle & SBPS_DISABLED) ? "" : static_cast<LPCTSTR>(p.strText);
        SendMessage(SB_SETTEXT, i | type, reinterpret_cast<LPARAM>(text));
    }
}

void CStatusBar::OnPaint()
{
    Default();
}

void CStatusBar::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    // The parts are fixed pixel positions, so a new width of the bar makes them stale.
    UpdateParts();
}

LRESULT CStatusBar::OnSetMessageString(WPARAM wParam, LPARAM lParam)
{
    CString text;
    // A text passed directly wins over a string id. With neither, or with the id 0xE001, the pane
    // is blanked.
    if (lParam)
        text = reinterpret_cast<LPCTSTR>(lParam);
    else if (wParam && wParam != 0xE001) {
        CString full;
        if (full.LoadString(static_cast<UINT>(wParam))) {
            // The message is the part before the line break, the counterpart of the tip that
            // FillToolTipText takes from behind it.
            int nl = full.Find('\n');
            text = nl >= 0 ? full.Left(nl) : full;
        }
    }
    if (!m_panes.empty())
        SetPaneText(0, text);
    return 0;
}

int CStatusBar::CommandToIndex(UINT nIDFind) const
{
    for (size_t i = 0; i < m_panes.size(); ++i)
        if (m_panes[i].nID == nIDFind)
            return static_cast<int>(i);
    return -1;
}

UINT CStatusBar::GetItemID(int nIndex) const
{
    // A bad index gives 0, so the result alone does not tell it from a separator.
    return nIndex >= 0 && nIndex < GetCount() ? m_panes[static_cast<size_t>(nIndex)].nID : 0;
}

void CStatusBar::GetItemRect(int nIndex, LPRECT lpRect) const
{
    if (!lpRect)
        return;
    *lpRect = RECT{0, 0, 0, 0};
    if (m_hWnd)
        ::SendMessageA(m_hWnd, SB_GETRECT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpRect));
}

CString CStatusBar::GetPaneText(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_panes[static_cast<size_t>(nIndex)].strText : CString();
}

void CStatusBar::GetPaneText(int nIndex, CString& rString) const
{
    rString = GetPaneText(nIndex);
}

// Changes the text but not the pane's width, which stays as it was measured or set. With bUpdate
// off the text is stored and shows at the next UpdateParts.
BOOL CStatusBar::SetPaneText(int nIndex, LPCTSTR lpszNewText, BOOL bUpdate)
{
    if (nIndex < 0 || nIndex >= GetCount())
        return FALSE;
    Pane& p = m_panes[static_cast<size_t>(nIndex)];
    CString text = lpszNewText ? lpszNewText : "";
    // Update handlers may set the same text over and over; returning here spares the control a
    // needless redraw.
    if (p.strText == text)
        return TRUE;
    p.strText = text;
    if (bUpdate && m_hWnd) {
        UINT type = p.nStyle & (SBT_NOBORDERS | SBT_POPOUT);
        LPCTSTR shown = (p.nStyle & SBPS_DISABLED) ? "" : static_cast<LPCTSTR>(p.strText);
        SendMessage(SB_SETTEXT, static_cast<WPARAM>(nIndex) | type, reinterpret_cast<LPARAM>(shown));
    }
    return TRUE;
}

void CStatusBar::GetPaneInfo(int nIndex, UINT& nID, UINT& nStyle, int& cxWidth) const
{
    nID = nStyle = 0;
    cxWidth = 0;
    if (nIndex < 0 || nIndex >= GetCount())
        return;
    const Pane& p = m_panes[static_cast<size_t>(nIndex)];
    nID = p.nID;
    nStyle = p.nStyle;
    // This is the text width without the 8 pixels UpdateParts adds, the same measure SetPaneInfo
    // takes.
    cxWidth = p.cxText;
}

void CStatusBar::SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth)
{
    if (nIndex < 0 || nIndex >= GetCount())
        return;
    Pane& p = m_panes[static_cast<size_t>(nIndex)];
    p.nID = nID;
    p.nStyle = nStyle;
    // A negative width counts as 0, which still leaves the pane its 8 pixels.
    p.cxText = std::max(0, cxWidth);
    UpdateParts();
}

UINT CStatusBar::GetPaneStyle(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_panes[static_cast<size_t>(nIndex)].nStyle : 0;
}

void CStatusBar::SetPaneStyle(int nIndex, UINT nStyle)
{
    // An unchanged style ends here, since OnUpdateCmdUI sets styles on each run and UpdateParts
    // would rebuild all the parts.
    if (nIndex < 0 || nIndex >= GetCount() || m_panes[static_cast<size_t>(nIndex)].nStyle == nStyle)
        return;
    m_panes[static_cast<size_t>(nIndex)].nStyle = nStyle;
    UpdateParts();
}

CSize CStatusBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz)
{
    CClientDC dc(const_cast<CStatusBar*>(this));
    CFont* old = dc.SelectObject(GetFont());
    TEXTMETRICA tm{};
    dc.GetTextMetrics(&tm);
    if (old)
        dc.SelectObject(old);
    // A font 13 pixels high gives 13 + 6 + 2 + 0 = 21 with the borders set in the constructor. The
    // direction plays no part.
    CSize size(bStretch ? 32767 : 0, tm.tmHeight + 6 + m_cyTopBorder + m_cyBottomBorder);
    (void)bHorz;
    return size;
}

void CStatusBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler)
{
    class CStatusCmdUI : public CCmdUI
    {
      public:
        void Enable(BOOL bOn) override
        {
            m_bEnableChanged = TRUE;
            auto* bar = static_cast<CStatusBar*>(m_pOther);
            // The bit is cleared first and added back just for a disabled pane, so the other style
            // bits pass through unchanged.
            UINT style = bar->GetPaneStyle(static_cast<int>(m_nIndex)) & ~SBPS_DISABLED;
            bar->SetPaneStyle(static_cast<int>(m_nIndex), bOn ? style : style | SBPS_DISABLED);
        }
        void SetCheck(int nCheck) override
        {
            auto* bar = static_cast<CStatusBar*>(m_pOther);
            UINT style = bar->GetPaneStyle(static_cast<int>(m_nIndex)) & ~SBPS_POPOUT;
            // A checked indicator is drawn popped out; this is the pane's form of a check mark.
            bar->SetPaneStyle(static_cast<int>(m_nIndex), nCheck ? style | SBPS_POPOUT : style);
        }
        void SetRadio(BOOL bOn) override { SetCheck(bOn ? 1 : 0); }
        void SetText(LPCTSTR lpszText) override
        {
            static_cast<CStatusBar*>(m_pOther)->SetPaneText(static_cast<int>(m_nIndex), lpszText);
        }
    } state;
    state.m_pOther = this;
    state.m_nIndexMax = static_cast<UINT>(GetCount());
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        state.m_nID = m_panes[state.m_nIndex].nID;
        // Separators, the message pane among them, have no id to route an update by.
        if (state.m_nID == ID_SEPARATOR)
            continue;
        // Indicators have no command: they are never disabled for lack of a handler.
        state.DoUpdate(pTarget, FALSE);
    }
    (void)bDisableIfNoHndler;
}

// --- CDialogBar ---

CDialogBar::CDialogBar()
{
    m_cxLeftBorder = m_cxRightBorder = 6;
    m_cyTopBorder = m_cyBottomBorder = 2;
}

CDialogBar::~CDialogBar()
{
    if (m_hWnd)
        DestroyWindow();
}

WNDPROC* CDialogBar::GetSuperWndProcAddr()
{
    // The slot belongs to the object, not the class, because HookCreate fills it with whatever
    // procedure the new window has.
    return &m_pfnSuper;
}

// Runs while the dialog window is being created and ties it to the bar, so that later messages,
// WM_INITDIALOG among them, already find the object.
void PASCAL CDialogBar::HookCreate(HWND hWnd, void* pBar)
{
    auto* self = static_cast<CDialogBar*>(pBar);
    self->Attach(hWnd);
    self->PreSubclassWindow();
    auto old = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
    // If AfxWndProc was already in place it must not be stored as the original procedure, or
    // default handling would call itself without end.
    if (old != &AfxWndProc)
        *self->GetSuperWndProcAddr() = old;
}

INT_PTR CALLBACK CDialogBar::DlgProc(HWND hWnd, UINT message, WPARAM, LPARAM)
{
    // Returning 0 leaves the message to the dialog's default handling.
    if (message != WM_INITDIALOG)
        return 0;
    // A bar never takes the keyboard focus when it is made: its answer only tells success.
    if (auto* bar = dynamic_cast<CDialogBar*>(CWnd::FromHandlePermanent(hWnd)))
        bar->OnInitDialogBar();
    return FALSE;
}

BOOL CDialogBar::Create(CWnd* pParentWnd, LPCTSTR lpszTemplateName, UINT nStyle, UINT nID)
{
    LPCDLGTEMPLATE t = lw::FindDialogTemplate(AfxGetResourceHandle(), lpszTemplateName);
    if (!t) {
        TRACE("CDialogBar::Create: no dialog template\n");
        return FALSE;
    }
    return CreateIndirect(pParentWnd, t, nStyle, nID);
}

BOOL CDialogBar::Create(CWnd* pParentWnd, UINT nIDTemplate, UINT nStyle, UINT nID)
{
    return Create(pParentWnd, MAKEINTRESOURCE(static_cast<WORD>(nIDTemplate)), nStyle, nID);
}

BOOL CDialogBar::CreateIndirect(CWnd* pParentWnd, LPCDLGTEMPLATE lpTemplate, UINT nStyle, UINT nID)
{
    // A bar that already has a window is refused, as a second one would replace the handle it
    // holds.
    if (!pParentWnd || !lpTemplate || m_hWnd)
        return FALSE;
    m_dwStyle = nStyle & CBRS_ALL;
    // The caller's template is const and may be used again, so the changes go into a copy.
    lw::DialogTemplate copy = *lpTemplate;
    // A template drawn as a popup or with a caption becomes a plain child window. Whether it is
    // visible follows nStyle, not the template.
    copy.style =
        (copy.style & ~(WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME)) |
        WS_CHILD | WS_CLIPSIBLINGS | (nStyle & WS_VISIBLE);
    copy.caption.clear();
    // The hook stays set for just this one creation; left in place, it could attach the bar to the
    // next window the thread makes.
    lw::ui::SetThreadCreateHook(&CDialogBar::HookCreate, this);
    HWND hWnd = lw::ui::CreateDialogFromTemplate(AfxGetResourceHandle(), &copy, pParentWnd->m_hWnd,
                                                 &CDialogBar::DlgProc, 0, false);
    lw::ui::ClearThreadCreateHook();
    if (!hWnd) {
        // Creation can fail after the hook has attached the handle, and the bar must not keep it.
        if (m_hWnd)
            Detach();
        return FALSE;
    }
    ::SetWindowLongPtrA(hWnd, GWLP_ID, static_cast<LONG_PTR>(nID));
    // The size the template produced has to be read before the window is shrunk to nothing below,
    // because CalcFixedLayout returns it from m_sizeDefault.
    CRect r;
    GetWindowRect(&r);
    m_sizeDefault = r.Size();
    m_pDockSite = dynamic_cast<CFrameWnd*>(pParentWnd);
    if (m_pDockSite && !m_pDockSite->m_listControlBars.Find(this))
        m_pDockSite->m_listControlBars.AddTail(this);
    SetOwner(pParentWnd);
    // Placed by the layout.
    SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // SW_SHOWNA shows the bar without activating it.
    if (nStyle & WS_VISIBLE)
        ShowWindow(SW_SHOWNA);
    return TRUE;
}

CSize CDialogBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz)
{
    // The bar keeps its template size in both directions; stretching replaces only the length
    // along the dock side.
    CSize size = m_sizeDefault;
    if (bStretch) {
        if (bHorz)
            size.cx = 32767;
        else
            size.cy = 32767;
    }
    return size;
}

void CDialogBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler)
{
    // Each control is updated through the frame's routing by its id.
    CCmdUI state;
    for (HWND h = ::GetWindow(m_hWnd, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
        int id = ::GetDlgCtrlID(h);
        // Controls without a usable id, such as static texts with -1 or 0xFFFF, have no command to
        // ask about.
        if (id <= 0 || id == 0xFFFF)
            continue;
        state.m_nID = static_cast<UINT>(id);
        state.m_pOther = CWnd::FromHandle(h);
        // One object serves all the controls, so the flag left by the one before must be cleared.
        state.m_bEnableChanged = FALSE;
        if (CWnd::OnCmdMsg(state.m_nID, CN_UPDATE_COMMAND_UI, &state, nullptr))
            continue;
        // Only push buttons are disabled for lack of a handler; other controls and the buttons
        // that keep their own state are left alone.
        char cls[32] = {};
        ::GetClassNameA(h, cls, sizeof cls);
        // The low four bits of a button's style hold its kind. They mean something else for other
        // classes, hence the class name test beside it.
        UINT kind = static_cast<UINT>(::GetWindowLongA(h, GWL_STYLE)) & 0x0F;
        bool pushButton = std::strcmp(cls, "Button") == 0 && kind != BS_AUTOCHECKBOX &&
                          kind != BS_AUTO3STATE && kind != BS_GROUPBOX && kind != BS_AUTORADIOBUTTON;
        // Other controls still get their update; the flag merely keeps them from being greyed when
        // no handler answers.
        state.DoUpdate(pTarget, bDisableIfNoHndler && pushButton);
    }
}
