// The framework's classes on the standard and common controls, and CWnd's scroll-bar members.

#include "mfc/CWinApp.h"
#include "mfc/afxcmn.h"
#include "mfc/afxctrls.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Gives the framework's control classes their windows and those members that take more than one
// plain message. The Create members name a window class to CWnd; owner-draw messages come back
// through OnChildNotify, where CWnd gets them first and the DrawItem family of virtuals, empty
// here, comes second. Many of the remaining members pack their arguments into the control's own
// structure, send it and unpack the answer. CWnd's position, range and info members use the bar
// control from GetScrollBarCtrl if there is one, and otherwise the window's own bars.
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)
IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CHeaderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)

namespace
{

// WM_DRAWITEM and friends offered to a control: its reflected entries first, then the virtual.
template <class T> BOOL OwnerDrawNotify(T* self, UINT message, LPARAM lParam)
{
    switch (message) {
    case WM_DRAWITEM:
        self->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        return TRUE;
    default:
        return FALSE;
    }
}

// The four owner-draw messages of list and combo boxes, offered to their virtuals.
template <class T> BOOL ListOwnerDrawNotify(T* self, UINT message, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_DRAWITEM:
        self->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        return TRUE;
    case WM_MEASUREITEM:
        self->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
        return TRUE;
    case WM_COMPAREITEM: {
        // The order goes out through pResult, because the return value only says whether the
        // message was handled.
        int r = self->CompareItem(reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam));
        if (pResult)
            *pResult = r;
        return TRUE;
    }
    case WM_DELETEITEM:
        self->DeleteItem(reinterpret_cast<LPDELETEITEMSTRUCT>(lParam));
        return TRUE;
    default:
        return FALSE;
    }
}

// An item's text of any length: n is its length (negative: no such item), get copies it.
template <class Get> void ItemText(int n, Get get, CString& rString)
{
    if (n < 0) {
        rString.Empty();
        return;
    }
    // Room for the terminator and for one pointer-sized value more: an owner-drawn list without
    // strings copies the item's data instead of text. A length of 5 gives 14 bytes on a 64-bit
    // build.
    std::vector<char> buffer(static_cast<size_t>(n) + 1 + sizeof(ULONG_PTR));
    int got = get(buffer.data());
    // A negative count is an error from the control and gives an empty string.
    rString = CString(buffer.data(), std::max(got, 0));
}

} // namespace

// --- CStatic ---
CStatic::CStatic() = default;

BOOL CStatic::Create(LPCTSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create("Static", lpszText, dwStyle, rect, pParentWnd, nID);
}

void CStatic::DrawItem(LPDRAWITEMSTRUCT)
{
}

BOOL CStatic::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (CWnd::OnChildNotify(message, wParam, lParam, pResult))
        return TRUE;
    return OwnerDrawNotify(this, message, lParam);
}

// --- CButton ---
CButton::CButton() = default;

BOOL CButton::Create(LPCTSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create("Button", lpszCaption, dwStyle, rect, pParentWnd, nID);
}

void CButton::DrawItem(LPDRAWITEMSTRUCT)
{
}

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (CWnd::OnChildNotify(message, wParam, lParam, pResult))
        return TRUE;
    return OwnerDrawNotify(this, message, lParam);
}

// --- CEdit ---
CEdit::CEdit() = default;

BOOL CEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create("Edit", nullptr, dwStyle, rect, pParentWnd, nID);
}

void CEdit::GetSel(int& nStartChar, int& nEndChar) const
{
    DWORD a = 0, b = 0;
    // The pointers bring back full 32-bit positions; the message's return value has only 16 bits
    // for each.
    SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    nStartChar = static_cast<int>(a);
    nEndChar = static_cast<int>(b);
}

// Copies at most nMaxLength characters without adding a terminator, so the caller has to use the
// returned count.
int CEdit::GetLine(int nIndex, LPTSTR lpszBuffer, int nMaxLength) const
{
    if (!lpszBuffer || nMaxLength <= 0)
        return 0;
    // EM_GETLINE reads the buffer's size from its first word, which needs two bytes.
    std::vector<char> buffer(static_cast<size_t>(std::max(nMaxLength, 2)));
    // The message has one word for the size, so larger buffers are announced as 0xFFFF. For
    // nMaxLength 1 the local buffer has two bytes, but the word still says 1.
    WORD size = static_cast<WORD>(std::min(nMaxLength, 0xFFFF));
    std::memcpy(buffer.data(), &size, sizeof size);
    int n = static_cast<int>(
        SendMessage(EM_GETLINE, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(buffer.data())));
    // Bounds the count before the copy, so that it can neither be negative nor exceed the caller's
    // buffer.
    n = std::clamp(n, 0, nMaxLength);
    std::memcpy(lpszBuffer, buffer.data(), static_cast<size_t>(n));
    return n;
}

int CEdit::GetLine(int nIndex, LPTSTR lpszBuffer) const
{
    // The framework's form: the buffer's first word holds its size.
    return static_cast<int>(
        SendMessage(EM_GETLINE, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszBuffer)));
}

void CEdit::SetSel(DWORD dwSelection, BOOL bNoScroll)
{
    // Going through short turns 0xFFFF into -1: 0xFFFF0000 becomes (0, -1), which selects
    // everything. Positions above 32767 need the overload with two ints.
    SetSel(static_cast<int>(static_cast<short>(LOWORD(dwSelection))),
           static_cast<int>(static_cast<short>(HIWORD(dwSelection))), bNoScroll);
}

void CEdit::SetSel(int nStartChar, int nEndChar, BOOL bNoScroll)
{
    SendMessage(EM_SETSEL, static_cast<WPARAM>(nStartChar), nEndChar);
    if (!bNoScroll)
        SendMessage(EM_SCROLLCARET);
}

CPoint CEdit::PosFromChar(UINT nChar) const
{
    LRESULT r = SendMessage(EM_POSFROMCHAR, nChar);
    // Read as signed values, since a character scrolled off to the left or above has negative
    // coordinates.
    return CPoint(GET_X_LPARAM(r), GET_Y_LPARAM(r));
}

// --- CListBox ---
CListBox::CListBox() = default;

BOOL CListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create("ListBox", nullptr, dwStyle, rect, pParentWnd, nID);
}

UINT CListBox::ItemFromPoint(CPoint pt, BOOL& bOutside) const
{
    LRESULT r = SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(pt.x, pt.y));
    // The answer holds the nearest item in its low word and, in its high word, whether the point
    // lies outside the client area.
    bOutside = HIWORD(r) != 0;
    return LOWORD(r);
}

void CListBox::GetText(int nIndex, CString& rString) const
{
    ItemText(
        GetTextLen(nIndex), [&](char* buffer) { return GetText(nIndex, buffer); }, rString);
}

void CListBox::DrawItem(LPDRAWITEMSTRUCT)
{
}
void CListBox::MeasureItem(LPMEASUREITEMSTRUCT)
{
}
int CListBox::CompareItem(LPCOMPAREITEMSTRUCT)
{
    // Zero means equal, so a sorted owner-drawn list has no order of its own until a derived class
    // overrides this.
    return 0;
}
void CListBox::DeleteItem(LPDELETEITEMSTRUCT)
{
}

BOOL CListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (CWnd::OnChildNotify(message, wParam, lParam, pResult))
        return TRUE;
    return ListOwnerDrawNotify(this, message, lParam, pResult);
}

// --- CComboBox ---
CComboBox::CComboBox() = default;

BOOL CComboBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create("ComboBox", nullptr, dwStyle, rect, pParentWnd, nID);
}

void CComboBox::GetLBText(int nIndex, CString& rString) const
{
    ItemText(
        GetLBTextLen(nIndex), [&](char* buffer) { return GetLBText(nIndex, buffer); }, rString);
}

void CComboBox::DrawItem(LPDRAWITEMSTRUCT)
{
}
void CComboBox::MeasureItem(LPMEASUREITEMSTRUCT)
{
}
int CComboBox::CompareItem(LPCOMPAREITEMSTRUCT)
{
    return 0;
}
void CComboBox::DeleteItem(LPDELETEITEMSTRUCT)
{
}

BOOL CComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (CWnd::OnChildNotify(message, wParam, lParam, pResult))
        return TRUE;
    return ListOwnerDrawNotify(this, message, lParam, pResult);
}

// --- CScrollBar ---
CScrollBar::CScrollBar() = default;

BOOL CScrollBar::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create("ScrollBar", nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CScrollBar::SetScrollInfo(LPSCROLLINFO lpScrollInfo, BOOL bRedraw)
{
    if (!lpScrollInfo)
        return FALSE;
    // Filled in here, so callers need to set only fMask and the values it names.
    lpScrollInfo->cbSize = sizeof(SCROLLINFO);
    ::SetScrollInfo(m_hWnd, SB_CTL, lpScrollInfo, bRedraw);
    // The system call returns the thumb's position, where 0 is a good answer, so it cannot serve
    // as a success flag.
    return TRUE;
}

BOOL CScrollBar::GetScrollInfo(LPSCROLLINFO lpScrollInfo, UINT nMask)
{
    if (!lpScrollInfo)
        return FALSE;
    lpScrollInfo->cbSize = sizeof(SCROLLINFO);
    // nMask chooses the fields to be filled and overwrites what the caller had in fMask.
    lpScrollInfo->fMask = nMask;
    return ::GetScrollInfo(m_hWnd, SB_CTL, lpScrollInfo);
}

int CScrollBar::GetScrollLimit()
{
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
    if (!::GetScrollInfo(m_hWnd, SB_CTL, &si))
        return 0;
    // The thumb covers a whole page, so the last position it can reach lies a page less one before
    // the maximum: 99 with a page of 10 gives 99 - 9 = 90. Pages of 0 and 1 both leave 99.
    return si.nMax - std::max<int>(static_cast<int>(si.nPage) - 1, 0);
}

// --- CWnd's scroll bars ---
int CWnd::SetScrollPos(int nBar, int nPos, BOOL bRedraw)
{
    if (CScrollBar* bar = GetScrollBarCtrl(nBar))
        return bar->SetScrollPos(nPos, bRedraw);
    return ::SetScrollPos(m_hWnd, nBar, nPos, bRedraw);
}

int CWnd::GetScrollPos(int nBar) const
{
    if (CScrollBar* bar = GetScrollBarCtrl(nBar))
        return bar->GetScrollPos();
    return ::GetScrollPos(m_hWnd, nBar);
}

void CWnd::SetScrollRange(int nBar, int nMinPos, int nMaxPos, BOOL bRedraw)
{
    if (CScrollBar* bar = GetScrollBarCtrl(nBar))
        bar->SetScrollRange(nMinPos, nMaxPos, bRedraw);
    else
        ::SetScrollRange(m_hWnd, nBar, nMinPos, nMaxPos, bRedraw);
}

void CWnd::GetScrollRange(int nBar, LPINT lpMinPos, LPINT lpMaxPos) const
{
    if (CScrollBar* bar = GetScrollBarCtrl(nBar))
        bar->GetScrollRange(lpMinPos, lpMaxPos);
    else
        ::GetScrollRange(m_hWnd, nBar, lpMinPos, lpMaxPos);
}

BOOL CWnd::SetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, BOOL bRedraw)
{
    if (!lpScrollInfo)
        return FALSE;
    if (CScrollBar* bar = GetScrollBarCtrl(nBar))
        return bar->SetScrollInfo(lpScrollInfo, bRedraw);
    lpScrollInfo->cbSize = sizeof(SCROLLINFO);
    ::SetScrollInfo(m_hWnd, nBar, lpScrollInfo, bRedraw);
    return TRUE;
}

BOOL CWnd::GetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, UINT nMask)
{
    if (!lpScrollInfo)
        return FALSE;
    if (CScrollBar* bar = GetScrollBarCtrl(nBar))
        return bar->GetScrollInfo(lpScrollInfo, nMask);
    lpScrollInfo->cbSize = sizeof(SCROLLINFO);
    lpScrollInfo->fMask = nMask;
    return ::GetScrollInfo(m_hWnd, nBar, lpScrollInfo);
}

int CWnd::GetScrollLimit(int nBar)
{
    if (CScrollBar* bar = GetScrollBarCtrl(nBar))
        return bar->GetScrollLimit();
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
    if (!::GetScrollInfo(m_hWnd, nBar, &si))
        return 0;
    // The same sum for the window's own bar: a maximum of 499 with a page of 100 gives 499 - 99 =
    // 400.
    return si.nMax - std::max<int>(static_cast<int>(si.nPage) - 1, 0);
}

void CWnd::ShowScrollBar(UINT nBar, BOOL bShow)
{
    ::ShowScrollBar(m_hWnd, static_cast<int>(nBar), bShow);
}

void CWnd::EnableScrollBarCtrl(int nBar, BOOL bEnable)
{
    // Only a bar control can be greyed this way; the window's own bar is shown or hidden instead.
    if (CScrollBar* bar = GetScrollBarCtrl(nBar))
        bar->EnableWindow(bEnable);
    else
        ::ShowScrollBar(m_hWnd, nBar, bEnable);
}

CScrollBar* CWnd::GetScrollBarCtrl(int) const
{
    // Null sends the members above to the window's own bars; a window class with bar controls
    // overrides this to return them.
    return nullptr;
}

// --- CSpinButtonCtrl ---
CSpinButtonCtrl::CSpinButtonCtrl() = default;

BOOL CSpinButtonCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(UPDOWN_CLASS, nullptr, dwStyle, rect, pParentWnd, nID);
}

void CSpinButtonCtrl::GetRange(int& lower, int& upper) const
{
    DWORD r = GetRange();
    // The packed answer has the lower limit in the high word and the upper limit in the low word,
    // both signed: 0xFFF6000A gives -10 to 10.
    lower = static_cast<short>(HIWORD(r));
    upper = static_cast<short>(LOWORD(r));
}

// --- CSliderCtrl ---
CSliderCtrl::CSliderCtrl() = default;

BOOL CSliderCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(TRACKBAR_CLASS, nullptr, dwStyle, rect, pParentWnd, nID);
}

// --- CProgressCtrl ---
CProgressCtrl::CProgressCtrl() = default;

BOOL CProgressCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(PROGRESS_CLASS, nullptr, dwStyle, rect, pParentWnd, nID);
}

void CProgressCtrl::GetRange(int& nLower, int& nUpper) const
{
    PBRANGE range{};
    // The message's return value carries just one limit, so both are taken from the structure.
    SendMessage(PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    nLower = range.iLow;
    nUpper = range.iHigh;
}

// --- CHeaderCtrl ---
CHeaderCtrl::CHeaderCtrl() = default;

BOOL CHeaderCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(WC_HEADER, nullptr, dwStyle, rect, pParentWnd, nID);
}

// --- CListCtrl ---
CListCtrl::CListCtrl() = default;

CListCtrl::~CListCtrl()
{
    if (m_header) {
        // The header window belongs to the list control. Detached first, it is not destroyed along
        // with its wrapper.
        m_header->Detach();
        delete m_header;
    }
}

BOOL CListCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(WC_LISTVIEW, nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CListCtrl::SetItem(int nItem, int nSubItem, UINT nMask, LPCTSTR lpszItem, int nImage, UINT nState,
                        UINT nStateMask, LPARAM lParam)
{
    LVITEM item{};
    // The control looks only at the fields nMask names, so callers may pass 0 or null for the
    // rest.
    item.mask = nMask;
    item.iItem = nItem;
    item.iSubItem = nSubItem;
    item.stateMask = nStateMask;
    item.state = nState;
    item.pszText = const_cast<LPSTR>(lpszItem);
    item.iImage = nImage;
    item.lParam = lParam;
    return SetItem(&item);
}

POSITION CListCtrl::GetFirstSelectedItemPosition() const
{
    int i = GetNextItem(-1, LVNI_SELECTED);
    // A POSITION holds the index plus one, so that item 0 differs from the end of the list: item 0
    // becomes 1, and -1 for no item becomes null.
    return reinterpret_cast<POSITION>(static_cast<intptr_t>(i + 1));
}

int CListCtrl::GetNextSelectedItem(POSITION& pos) const
{
    // Returns the item pos stands for and moves pos on to the next selected one. With items 2 and
    // 5 selected, pos starts at 3; the first call returns 2 and sets 6, the second returns 5 and
    // sets null. Stop at null: it decodes to -1, and the search would start again from the top.
    int i = static_cast<int>(reinterpret_cast<intptr_t>(pos)) - 1;
    int next = GetNextItem(i, LVNI_SELECTED);
    pos = reinterpret_cast<POSITION>(static_cast<intptr_t>(next + 1));
    return i;
}

BOOL CListCtrl::GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const
{
    if (!lpRect)
        return FALSE;
    // The message reads the wanted part of the item from left before it writes the rectangle
    // there.
    lpRect->left = static_cast<LONG>(nCode);
    return static_cast<BOOL>(
        SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(lpRect)));
}

BOOL CListCtrl::GetSubItemRect(int iItem, int iSubItem, int nArea, CRect& ref) const
{
    // On the way in, left carries the wanted area and top the column; the message then overwrites
    // both with the result.
    RECT r{nArea, iSubItem, 0, 0};
    BOOL ok = static_cast<BOOL>(
        SendMessage(LVM_GETSUBITEMRECT, static_cast<WPARAM>(iItem), reinterpret_cast<LPARAM>(&r)));
    // On failure ref keeps its old value.
    if (ok)
        ref = r;
    return ok;
}

BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask)
{
    LVITEM item{};
    item.state = nState;
    // Only the state bits in nMask change; the others stay as they are.
    item.stateMask = nMask;
    return SetItemState(nItem, &item);
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const
{
    // Grows the buffer until the text fits.
    for (int size = 256;; size *= 2) {
        std::vector<char> buffer(static_cast<size_t>(size));
        LVITEM item{};
        item.iSubItem = nSubItem;
        item.pszText = buffer.data();
        item.cchTextMax = size;
        int n = static_cast<int>(
            SendMessage(LVM_GETITEMTEXT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item)));
        // The count leaves out the terminator, so size - 1 may mean that the text was cut, and the
        // buffer is doubled. A text of 300 fills 255 of the first buffer and is read again with
        // 512. At 1 << 24 bytes the loop ends with whatever fitted.
        if (n < size - 1 || size >= (1 << 24))
            return CString(buffer.data(), std::max(n, 0));
    }
}

int CListCtrl::GetItemText(int nItem, int nSubItem, LPTSTR lpszText, int nLen) const
{
    LVITEM item{};
    item.iSubItem = nSubItem;
    item.pszText = lpszText;
    item.cchTextMax = nLen;
    return static_cast<int>(
        SendMessage(LVM_GETITEMTEXT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item)));
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCTSTR lpszText)
{
    LVITEM item{};
    item.iSubItem = nSubItem;
    item.pszText = const_cast<LPSTR>(lpszText);
    return static_cast<BOOL>(
        SendMessage(LVM_SETITEMTEXT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item)));
}

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData)
{
    // LVIF_PARAM limits the change to the item's data; the null text and the zeros beside it are
    // ignored.
    return SetItem(nItem, 0, LVIF_PARAM, nullptr, 0, 0, 0, static_cast<LPARAM>(dwData));
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const
{
    LVITEM item{};
    item.mask = LVIF_PARAM;
    item.iItem = nItem;
    // Zero can mean that the item does not exist or that its data is 0.
    return GetItem(&item) ? static_cast<DWORD_PTR>(item.lParam) : 0;
}

BOOL CListCtrl::GetCheck(int nItem) const
{
    // The check box is a state image whose number starts at bit 12: 1 is unchecked, 2 is checked
    // and 0 is no box. A state of 0x2000 shifts down to 2.
    return (GetItemState(nItem, LVIS_STATEIMAGEMASK) >> 12) == 2;
}

BOOL CListCtrl::SetCheck(int nItem, BOOL fCheck)
{
    return SetItemState(nItem, INDEXTOSTATEIMAGEMASK(fCheck ? 2 : 1), LVIS_STATEIMAGEMASK);
}

CHeaderCtrl* CListCtrl::GetHeaderCtrl() const
{
    HWND h = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER));
    if (!h)
        return nullptr;
    // A header the program has already wrapped is returned as it is; the cast relies on that
    // wrapper being a CHeaderCtrl or a class derived from it.
    if (CWnd* w = CWnd::FromHandlePermanent(h))
        return static_cast<CHeaderCtrl*>(w);
    // Made at the first request and kept until the list object goes, so callers must not delete
    // it.
    if (!m_header)
        m_header = new CHeaderCtrl;
    // The list's window may have been made again since (a page shown anew): a new header window.
    if (m_header->m_hWnd != h) {
        if (m_header->m_hWnd)
            m_header->Detach();
        m_header->Attach(h);
    }
    return m_header;
}

int CListCtrl::InsertItem(int nItem, LPCTSTR lpszItem)
{
    return InsertItem(LVIF_TEXT, nItem, lpszItem, 0, 0, 0, 0);
}

int CListCtrl::InsertItem(int nItem, LPCTSTR lpszItem, int nImage)
{
    return InsertItem(LVIF_TEXT | LVIF_IMAGE, nItem, lpszItem, 0, 0, nImage, 0);
}

int CListCtrl::InsertItem(UINT nMask, int nItem, LPCTSTR lpszItem, UINT nState, UINT nStateMask, int nImage,
                          LPARAM lParam)
{
    LVITEM item{};
    item.mask = nMask;
    item.iItem = nItem;
    item.state = nState;
    item.stateMask = nStateMask;
    item.pszText = const_cast<LPSTR>(lpszItem);
    item.iImage = nImage;
    item.lParam = lParam;
    return InsertItem(&item);
}

int CListCtrl::HitTest(CPoint pt, UINT* pFlags) const
{
    LVHITTESTINFO info{};
    info.pt = pt;
    int i = HitTest(&info);
    // The flags say which part of an item was hit or on which side the point missed, so they are
    // useful even when the index is -1.
    if (pFlags)
        *pFlags = info.flags;
    return i;
}

int CListCtrl::InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat, int nWidth, int nSubItem)
{
    LVCOLUMN col{};
    col.mask = LVCF_TEXT | LVCF_FMT;
    col.pszText = const_cast<LPSTR>(lpszColumnHeading);
    col.fmt = nFormat;
    // A width of -1 fits the column to its heading: text 60 pixels wide gives 75.
    if (nWidth == -1)
        nWidth = GetStringWidth(lpszColumnHeading) + 15;
    col.mask |= LVCF_WIDTH;
    col.cx = nWidth;
    // Without a subitem of its own, the column leaves LVCF_SUBITEM out of the mask, and iSubItem
    // is ignored.
    if (nSubItem != -1) {
        col.mask |= LVCF_SUBITEM;
        col.iSubItem = nSubItem;
    }
    return InsertColumn(nCol, &col);
}

void CListCtrl::DrawItem(LPDRAWITEMSTRUCT)
{
}

BOOL CListCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (CWnd::OnChildNotify(message, wParam, lParam, pResult))
        return TRUE;
    return OwnerDrawNotify(this, message, lParam);
}

// --- CToolTipCtrl ---
CToolTipCtrl::CToolTipCtrl() = default;

CToolTipCtrl::~CToolTipCtrl() = default;

BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle)
{
    // Made as a popup owned by the parent, not as its child, so the tip can reach beyond the
    // parent's edges; WS_EX_NOACTIVATE keeps it from taking the activation when it shows.
    return CWnd::CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, TOOLTIPS_CLASS, nullptr,
                          WS_POPUP | dwStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                          pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr, nullptr);
}

void CToolTipCtrl::FillInToolInfo(TOOLINFO& ti, CWnd* pWnd, UINT_PTR nIDTool) const
{
    ti = TOOLINFO{};
    ti.cbSize = sizeof ti;
    HWND hwnd = pWnd ? pWnd->GetSafeHwnd() : nullptr;
    // With id 0 the whole window is the tool: its handle serves as the id and its parent as the
    // window that holds the tool. With another id the tool is an area inside pWnd. The other
    // members find a tool by the same hwnd and uId, so pass them the pWnd and nIDTool given to
    // AddTool.
    if (nIDTool == 0) {
        ti.hwnd = ::GetParent(hwnd);
        ti.uFlags = TTF_IDISHWND;
        ti.uId = reinterpret_cast<UINT_PTR>(hwnd);
    } else {
        ti.hwnd = hwnd;
        ti.uId = nIDTool;
    }
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, LPCTSTR lpszText, LPCRECT lpRectTool, UINT_PTR nIDTool)
{
    if (!pWnd || !pWnd->GetSafeHwnd())
        return FALSE;
    TOOLINFO ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    if (lpRectTool)
        ti.rect = *lpRectTool;
    else if (nIDTool != 0)
        ::GetClientRect(pWnd->m_hWnd, &ti.rect);
    // Lets the tooltip watch the window's mouse messages itself, so the program need not relay
    // them.
    ti.uFlags |= TTF_SUBCLASS;
    ti.lpszText = const_cast<LPSTR>(lpszText);
    return static_cast<BOOL>(SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti)));
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, UINT nIDText, LPCRECT lpRectTool, UINT_PTR nIDTool)
{
    if (!pWnd || !pWnd->GetSafeHwnd())
        return FALSE;
    TOOLINFO ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    if (lpRectTool)
        ti.rect = *lpRectTool;
    else if (nIDTool != 0)
        ::GetClientRect(pWnd->m_hWnd, &ti.rect);
    ti.uFlags |= TTF_SUBCLASS;
    ti.hinst = AfxGetResourceHandle();
    // The text pointer carries a string's number here, and hinst names the module the string is
    // loaded from.
    ti.lpszText = MAKEINTRESOURCE(static_cast<WORD>(nIDText));
    return static_cast<BOOL>(SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti)));
}

void CToolTipCtrl::DelTool(CWnd* pWnd, UINT_PTR nIDTool)
{
    TOOLINFO ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    // The tool is known by hwnd and uId alone, so neither text nor rectangle is needed.
    SendMessage(TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::GetText(CString& str, CWnd* pWnd, UINT_PTR nIDTool) const
{
    TOOLINFO ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    // Zeroed, so an unknown tool gives an empty string; the size sent along limits the text to
    // what fits the buffer.
    char buffer[1024] = {0};
    ti.lpszText = buffer;
    SendMessage(TTM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(&ti));
    str = buffer;
}

BOOL CToolTipCtrl::GetToolInfo(TOOLINFO& ToolInfo, CWnd* pWnd, UINT_PTR nIDTool) const
{
    FillInToolInfo(ToolInfo, pWnd, nIDTool);
    return static_cast<BOOL>(SendMessage(TTM_GETTOOLINFO, 0, reinterpret_cast<LPARAM>(&ToolInfo)));
}

void CToolTipCtrl::SetToolRect(CWnd* pWnd, UINT_PTR nIDTool, LPCRECT lpRect)
{
    TOOLINFO ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    // Without a rectangle the tool gets the empty one that FillInToolInfo left, which no point can
    // hit.
    if (lpRect)
        ti.rect = *lpRect;
    SendMessage(TTM_NEWTOOLRECT, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::UpdateTipText(LPCTSTR lpszText, CWnd* pWnd, UINT_PTR nIDTool)
{
    TOOLINFO ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    ti.lpszText = const_cast<LPSTR>(lpszText);
    SendMessage(TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::UpdateTipText(UINT nIDText, CWnd* pWnd, UINT_PTR nIDTool)
{
    TOOLINFO ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    ti.hinst = AfxGetResourceHandle();
    ti.lpszText = MAKEINTRESOURCE(static_cast<WORD>(nIDText));
    SendMessage(TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&ti));
}

BOOL CToolTipCtrl::HitTest(CWnd* pWnd, CPoint pt, LPTOOLINFO lpToolInfo) const
{
    TTHITTESTINFOA hit{};
    hit.hwnd = pWnd ? pWnd->GetSafeHwnd() : nullptr;
    hit.pt = pt;
    // The control tells the structure's layout by this size, so it has to be set before sending
    // even though the rest of ti is output.
    hit.ti.cbSize = sizeof(TOOLINFO);
    // When no tool lies at the point, lpToolInfo is left untouched.
    if (!SendMessage(TTM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)))
        return FALSE;
    if (lpToolInfo)
        *lpToolInfo = hit.ti;
    return TRUE;
}
