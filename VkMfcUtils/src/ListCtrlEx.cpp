/*
 * Extends the MFC list control with owner-drawn report rows, check marks and icons kept in the
 * state-image bits, and extra notifications to the parent. Creation forces the owner-drawn report
 * style, after which DrawItem paints each row from its state, the cached colours and the client
 * width recorded by OnSize. A mouse press on the state image goes to SetCheck, which changes the
 * state bits and repaints before the parent is told. Focus changes invalidate the affected rows,
 * and OnPaint widens the update region when the highlight runs to the client's right edge.
 */
#include "ListCtrlEx.h"

#include "VkDialog.h"

#include "gdi/uidraw.h"
#include "mfc/CWinApp.h"
#include "mfc/debug.h"
#include "res/resources.h"
#include "win32/format.h"
#include "win32/sysinfo.h"

#include <algorithm>

namespace
{

constexpr UINT kCheckMarkBitmap = 131;
constexpr int kCheckMarkWidth = 16;
constexpr COLORREF kCheckMarkKey = RGB(255, 0, 0);

// Bits 12 to 15 of an item's state hold its state-image number: 0x3000 gives 3. DrawItem uses that
// number directly as the image index, so 0 means the first image, not no image.
UINT StateIndex(UINT state)
{
    return (state & LVIS_STATEIMAGEMASK) >> 12;
}

} // namespace

CListCtrlEx::CListCtrlEx()
    : m_clrText(GetSysColor(COLOR_WINDOWTEXT)), m_clrTextBk(GetSysColor(COLOR_WINDOW)),
      m_clrBkgnd(GetSysColor(COLOR_WINDOW))
{
}

CListCtrlEx::~CListCtrlEx() = default;

BEGIN_MESSAGE_MAP(CListCtrlEx, CListCtrl)
ON_WM_SIZE()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_VSCROLL()
ON_MESSAGE(LVM_SETIMAGELIST, &CListCtrlEx::OnSetImageList)
ON_MESSAGE(LVM_SETTEXTCOLOR, &CListCtrlEx::OnSetTextColor)
ON_MESSAGE(LVM_SETTEXTBKCOLOR, &CListCtrlEx::OnSetTextBkColor)
ON_MESSAGE(LVM_SETBKCOLOR, &CListCtrlEx::OnSetBkColor)
END_MESSAGE_MAP()

BOOL CListCtrlEx::PreCreateWindow(CREATESTRUCT& cs)
{
    cs.style = (cs.style & ~LVS_TYPEMASK) | LVS_REPORT | LVS_OWNERDRAWFIXED;
    m_bFullRowSel = TRUE;
    return CListCtrl::PreCreateWindow(cs);
}

BOOL CListCtrlEx::SetFullRowSel(BOOL fullRow)
{
    m_bFullRowSel = fullRow;
    if (!m_hWnd)
        return FALSE;
    LockWindowUpdate();
    const BOOL changed = fullRow ? ModifyStyle(0, LVS_OWNERDRAWFIXED) : ModifyStyle(LVS_OWNERDRAWFIXED, 0);
    if (changed && (GetStyle() & LVS_TYPEMASK) == LVS_REPORT)
        Invalidate(TRUE);
    UnlockWindowUpdate();
    return changed;
}

BOOL CListCtrlEx::SetMultiCheck(BOOL multi)
{
    const BOOL old = m_bMultiCheck;
    m_bMultiCheck = multi;
    return old;
}

// In multi-check mode each row carries its own mark, and check is 1 to set, 0 to clear or -1 to
// toggle. In single-check mode check is ignored: the mark moves to row, and a row of -1 just
// removes it. The low bit of the state-image number is the mark, so images work in pairs, even for
// unchecked and odd for checked; the upper bits survive.
void CListCtrlEx::SetCheck(int row, int check)
{
    // Without a window there are no item states to change, so just the row number is remembered,
    // unclamped because the item count is unknown.
    if (!m_hWnd) {
        m_nCheckedItem = row;
        return;
    }
    if (!m_CheckImages.m_hImageList) {
        // Loaded from the library's own resources; the caller's resource module comes back after.
        const HINSTANCE previous = lw::GetCurrentResourceModule();
        AfxSetResourceHandle(lw::UtilityModule());
        m_CheckImages.Create(kCheckMarkBitmap, kCheckMarkWidth, 1, kCheckMarkKey);
        lw::SetCurrentResourceModule(previous);
        if (m_CheckImages.m_hImageList)
            SetImageList(&m_CheckImages, LVSIL_STATE);
        else
            TRACE("CListCtrlEx: the check-mark bitmap could not be loaded (error %lu)\n",
                  static_cast<unsigned long>(GetLastError()));
    }
    if (m_bMultiCheck) {
        UINT index = StateIndex(GetItemState(row, LVIS_STATEIMAGEMASK));
        if (check == -1)
            index ^= 1;
        else if (check == 0)
            index &= ~1u;
        else if (check == 1)
            index |= 1;
        SetItemState(row, INDEXTOSTATEIMAGEMASK(index), LVIS_STATEIMAGEMASK);
        Invalidate(TRUE);
        return;
    }
    // The old mark must go before m_nCheckedItem is overwritten, or two rows would stay marked.
    if (m_nCheckedItem >= 0) {
        const UINT index = StateIndex(GetItemState(m_nCheckedItem, LVIS_STATEIMAGEMASK)) & ~1u;
        SetItemState(m_nCheckedItem, INDEXTOSTATEIMAGEMASK(index), LVIS_STATEIMAGEMASK);
    }
    // With 5 rows, 9 becomes 4 and -7 becomes -1; an empty list also gives -1, as its upper bound
    // is then -1.
    m_nCheckedItem = std::clamp(row, -1, GetItemCount() - 1);
    if (m_nCheckedItem != -1) {
        const UINT index = StateIndex(GetItemState(m_nCheckedItem, LVIS_STATEIMAGEMASK)) | 1u;
        SetItemState(m_nCheckedItem, INDEXTOSTATEIMAGEMASK(index), LVIS_STATEIMAGEMASK);
    }
    Invalidate(TRUE);
}

// The meaning depends on the mode: with multi-check it is 0 or 1 for the given row, otherwise row
// is ignored and the result is the stored row number, negative when none is marked.
int CListCtrlEx::GetCheck(int row) const
{
    if (m_bMultiCheck)
        return static_cast<int>(StateIndex(GetItemState(row, LVIS_STATEIMAGEMASK)) & 1u);
    return m_nCheckedItem;
}

// Shares the four state-image bits with SetCheck, so the low bit of index also decides what
// GetCheck reports in multi-check mode: 4 reads as unchecked, 5 as checked. Numbers above 15 wrap,
// so 17 is stored as 1.
void CListCtrlEx::SetIconIndex(int row, int index)
{
    SetItemState(row, INDEXTOSTATEIMAGEMASK(static_cast<UINT>(index) & 0xF), LVIS_STATEIMAGEMASK);
}

int CListCtrlEx::GetFirstSelectedItem() const
{
    return GetNextItem(-1, LVNI_SELECTED);
}

BOOL CListCtrlEx::SelectItem(int row, BOOL select)
{
    return SetItemState(row, select ? LVIS_SELECTED : 0, LVIS_SELECTED);
}

// Shortens text until it, the dots and offset fit into columnWidth, measured with the font
// selected in dc. With a width of 50, an offset of 4 and dots 9 wide, the kept part may be 37
// wide. At least the first character stays, so a very narrow column can still get a text wider
// than itself.
CString CListCtrlEx::MakeShortString(CDC* dc, const char* text, int columnWidth, int offset)
{
    CString full(text ? text : "");
    if (full.IsEmpty() || dc->GetTextExtent(full).cx + offset <= columnWidth)
        return full;
    const int dots = dc->GetTextExtent("...", 3).cx;
    // Cut whole UTF-8 characters from the end.
    int length = full.GetLength();
    auto previous = [&](int at) {
        return static_cast<int>(lw::Utf8CutLength(full, static_cast<size_t>(full.GetLength()),
                                                  static_cast<size_t>(std::max(at - 1, 0))));
    };
    while (length > 0) {
        const int shorter = previous(length);
        if (shorter <= 0)
            break;
        length = shorter;
        if (dc->GetTextExtent(full, length).cx + dots + offset <= columnWidth)
            break;
    }
    return full.Left(length) + "...";
}

void CListCtrlEx::DrawItem(LPDRAWITEMSTRUCT lpDIS)
{
    CDC* dc = CDC::FromHandle(lpDIS->hDC);
    const int row = static_cast<int>(lpDIS->itemID);
    char text[260]; // longer labels are cut here, as the list hands them out truncated
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_STATE;
    item.iItem = row;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    item.stateMask = 0xFFFF;
    text[0] = '\0';
    if (!GetItem(&item))
        return;
    const UINT state = item.state;
    const bool focus = ::GetFocus() == m_hWnd;
    const bool selected = ((focus || (GetStyle() & LVS_SHOWSELALWAYS)) && (state & LVIS_SELECTED)) ||
                          (state & LVIS_DROPHILITED);

    CRect bounds, labelRect, iconRect;
    GetItemRect(row, &bounds, LVIR_BOUNDS);
    GetItemRect(row, &labelRect, LVIR_LABEL);
    GetItemRect(row, &iconRect, LVIR_ICON);
    CRect highlight = bounds;
    highlight.left = labelRect.left;
    if (m_bClientWidthSel && highlight.right < m_cxClient)
        highlight.right = m_cxClient;

    COLORREF oldText = 0, oldBk = 0;
    if (selected) {
        oldText = dc->SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
        oldBk = dc->SetBkColor(GetSysColor(COLOR_HIGHLIGHT));
        dc->FillSolidRect(&highlight, GetSysColor(COLOR_HIGHLIGHT));
    } else {
        dc->FillSolidRect(&highlight, m_clrTextBk);
    }

    COLORREF imageColour = CLR_DEFAULT;
    UINT imageStyle = ILD_TRANSPARENT;
    if (state & LVIS_CUT) {
        imageColour = m_clrBkgnd;
        imageStyle = ILD_TRANSPARENT | ILD_BLEND50;
    } else if (selected) {
        imageColour = GetSysColor(COLOR_HIGHLIGHT);
        imageStyle = ILD_TRANSPARENT | ILD_BLEND50;
    }
    if (CImageList* stateImages = GetImageList(LVSIL_STATE))
        stateImages->Draw(dc, static_cast<int>(StateIndex(state)), bounds.TopLeft(), ILD_TRANSPARENT);
    CImageList* smallImages = GetImageList(LVSIL_SMALL);
    // The item's overlay bits go straight into the draw style, because LVIS_OVERLAYMASK and
    // ILD_OVERLAYMASK cover the same bits.
    if (smallImages && bounds.Width() > 1)
        ImageList_DrawEx(smallImages->m_hImageList, item.iImage, lpDIS->hDC, iconRect.left, iconRect.top, 16,
                         16, m_clrBkgnd, imageColour, imageStyle | (state & LVIS_OVERLAYMASK));

    const UINT flags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_NOCLIP | DT_EXPANDTABS;
    labelRect.right -= m_nStateImageOffset;
    // The 4 is the 2 pixels taken off each side of the label below; the 12 used for the other
    // columns matches their 6 on each side.
    const CString shortLabel = MakeShortString(dc, text, labelRect.Width(), 4);
    CRect inner = labelRect;
    inner.DeflateRect(2, 0);
    dc->DrawText(shortLabel, &inner, flags);

    int right = bounds.left + GetColumnWidth(0);
    LVCOLUMNA column{};
    column.mask = LVCF_FMT | LVCF_WIDTH;
    // Column edges are summed from the widths: with a left edge of 0 and widths 100, 60 and 40,
    // column 1 covers 100 to 160 and column 2 covers 160 to 200. GetColumn failing past the last
    // column ends the loop.
    for (int c = 1; GetColumn(c, &column); ++c) {
        CRect cell(right, bounds.top, right + column.cx, bounds.bottom);
        right += column.cx;
        const CString sub = GetItemText(row, c);
        if (column.cx == 0 || sub.IsEmpty())
            continue;
        const CString shortSub = MakeShortString(dc, sub, column.cx, 12);
        UINT align = DT_LEFT;
        // Only a text shown in full follows the column's alignment; a shortened one starts at the
        // left so that its beginning is visible.
        if (shortSub == sub)
            align = (column.fmt & LVCFMT_RIGHT)    ? DT_RIGHT
                    : (column.fmt & LVCFMT_CENTER) ? DT_CENTER
                                                   : DT_LEFT;
        cell.DeflateRect(6, 0);
        dc->DrawText(shortSub, &cell, flags | align);
    }

    if ((state & LVIS_FOCUSED) && focus)
        dc->DrawFocusRect(&highlight);
    if (selected) {
        dc->SetTextColor(oldText);
        dc->SetBkColor(oldBk);
    }
}

void CListCtrlEx::Notify(UINT code, int item, int subItem)
{
    CWnd* parent = GetParent();
    if (!parent)
        return;
    NMLISTCTRLEX n{};
    n.hdr.hwndFrom = m_hWnd;
    n.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    n.hdr.code = code;
    n.iItem = item;
    n.iSubItem = subItem;
    parent->SendMessage(WM_NOTIFY, n.hdr.idFrom, reinterpret_cast<LPARAM>(&n));
}

void CListCtrlEx::OnSize(UINT nType, int cx, int cy)
{
    m_cxClient = cx;
    CListCtrl::OnSize(nType, cx, cy);
}

// In report and list view the parent hears of the press first, with iItem -1 when no row was hit.
// A press on the state image then changes the mark and ends here: it is not passed to the base
// class, so it does not select the row.
void CListCtrlEx::OnLButtonDown(UINT nFlags, CPoint point)
{
    const DWORD view = GetStyle() & LVS_TYPEMASK;
    if (view == LVS_REPORT || view == LVS_LIST) {
        LVHITTESTINFO hit{};
        hit.pt = point;
        SubItemHitTest(&hit);
        Notify(LCEN_LBUTTONDOWN, hit.iItem, hit.iSubItem);
    }
    LVHITTESTINFO hit{};
    hit.pt = point;
    const int row = HitTest(&hit);
    bool toggle = false;
    if (row >= 0) {
        if (hit.flags == LVHT_ONITEMSTATEICON) {
            toggle = true;
        } else if (hit.flags == LVHT_ONITEM) {
            // In owner-drawn rows an m_nCheckedItem of -2 switches click toggling off. SetCheck
            // can store it only before the window exists, since it clamps to -1 afterwards.
            CRect icon;
            GetItemRect(row, &icon, LVIR_ICON);
            // Owner-drawn rows report the whole row: the state image is the part left of the icon.
            toggle = (GetStyle() & LVS_OWNERDRAWFIXED) ? (point.x < icon.left && m_nCheckedItem != -2) : true;
        }
    }
    if (toggle) {
        SetCheck(row, -1);
        Notify(LCEN_CHECKCHANGED, row, 0);
        return;
    }
    CListCtrl::OnLButtonDown(nFlags, point);
}

void CListCtrlEx::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    CListCtrl::OnLButtonDblClk(nFlags, point);
}

void CListCtrlEx::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    CListCtrl::OnVScroll(nSBCode, nPos, pScrollBar);
    Notify(LCEN_VSCROLL, -1, -1);
}

// On Windows versions below 4 the width of the state images is kept so that DrawItem can shorten
// the label by it; on later ones the offset is left alone. Default passes the message on in either
// case.
LRESULT CListCtrlEx::OnSetImageList(WPARAM wParam, LPARAM lParam)
{
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (static_cast<int>(wParam) == LVSIL_STATE && GetVersionExA(&version) && version.dwMajorVersion < 4) {
        int cx = 0, cy = 0;
        m_nStateImageOffset = ImageList_GetIconSize(reinterpret_cast<HIMAGELIST>(lParam), &cx, &cy) ? cx : 0;
    }
    return Default();
}

LRESULT CListCtrlEx::OnSetTextColor(WPARAM, LPARAM lParam)
{
    m_clrText = static_cast<COLORREF>(lParam);
    return Default();
}

LRESULT CListCtrlEx::OnSetTextBkColor(WPARAM, LPARAM lParam)
{
    m_clrTextBk = static_cast<COLORREF>(lParam);
    return Default();
}

LRESULT CListCtrlEx::OnSetBkColor(WPARAM, LPARAM lParam)
{
    m_clrBkgnd = static_cast<COLORREF>(lParam);
    return Default();
}

// Repaints what a focus change alters: the focused row for its focus rectangle, and the selected
// rows when their highlight depends on the focus. With LVS_SHOWSELALWAYS the highlight stays, so
// the focused row is enough. No erasing is requested, because DrawItem fills the label and column
// background itself.
void CListCtrlEx::RepaintSelection()
{
    if (!m_bFullRowSel || (GetStyle() & LVS_TYPEMASK) != LVS_REPORT)
        return;
    auto repaint = [&](int row) {
        CRect bounds, label;
        if (row < 0 || !GetItemRect(row, &bounds, LVIR_BOUNDS) || !GetItemRect(row, &label, LVIR_LABEL))
            return;
        bounds.left = label.left;
        InvalidateRect(&bounds, FALSE);
    };
    repaint(GetNextItem(-1, LVNI_FOCUSED));
    if (!(GetStyle() & LVS_SHOWSELALWAYS))
        for (int row = GetNextItem(-1, LVNI_SELECTED); row >= 0; row = GetNextItem(row, LVNI_SELECTED))
            repaint(row);
    UpdateWindow();
}

void CListCtrlEx::OnSetFocus(CWnd* pOldWnd)
{
    CListCtrl::OnSetFocus(pOldWnd);
    // The list's own label editor taking or giving the focus changes nothing.
    if (pOldWnd && ::IsChild(m_hWnd, pOldWnd->m_hWnd))
        return;
    RepaintSelection();
}

void CListCtrlEx::OnKillFocus(CWnd* pNewWnd)
{
    CListCtrl::OnKillFocus(pNewWnd);
    if (pNewWnd && ::IsChild(m_hWnd, pNewWnd->m_hWnd))
        return;
    RepaintSelection();
}

// Extends the pending update to the strip right of the columns before Default starts painting,
// because painting validates the region and the rectangle would be gone. With columns ending at
// 200 and a client width of 300, an update at heights 40 to 56 gains the strip from 199 to 300 at
// the same heights.
void CListCtrlEx::OnPaint()
{
    // The highlight reaches the client's right edge: that strip is painted with the rows.
    if (m_bClientWidthSel && m_bFullRowSel && (GetStyle() & LVS_TYPEMASK) == LVS_REPORT &&
        GetItemCount() > 0) {
        CRect first;
        if (GetItemRect(0, &first, LVIR_BOUNDS) && first.right < m_cxClient) {
            CRect update;
            if (GetUpdateRect(&update, FALSE)) {
                update.left = std::max(update.left, first.right - 1);
                update.right = m_cxClient;
                InvalidateRect(&update, FALSE);
            }
        }
    }
    Default();
}
