// The image information window, its list of descriptive items and their in-place editor.

#include "ImageInfo.h"

#include "BString.h"
#include "IdsDoc.h"
#include "LumwiseDoc.h"
#include "LwControlBar.h"
#include "LwHelpers.h"
#include "VkRecorder.h"
#include "VkSplash.h"

#include "../../res/resource.h"
#include "mfc/CPaintDC.h"
#include "mfc/CWinApp.h"
#include "mfc/winuser.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

namespace
{

// The key column's header.
constexpr const char* kKeyHeader = "Key";

// Posted, not sent, so an editor is destroyed only after the handler that asked for it has
// returned.
constexpr UINT kCloseEditor = WM_APP + 10;

// Stored keys separate their levels with tabs, shown here as slashes: "sensor", tab, "gain" reads
// "sensor/gain". CInfoEdit2::Commit turns the slashes of a typed key back into tabs.
CString Slashed(CString text)
{
    text.Replace('\t', '/');
    return text;
}

// Bit 0 Shift, bit 1 Ctrl, bit 2 Alt while down.
LPARAM ModifierMask()
{
    LPARAM mask = 0;
    // GetKeyState sets the top bit of its SHORT while the key is down, so a pressed key reads as
    // negative.
    if (::GetKeyState(VK_SHIFT) < 0)
        mask |= 1;
    if (::GetKeyState(VK_CONTROL) < 0)
        mask |= 2;
    if (::GetKeyState(VK_MENU) < 0)
        mask |= 4;
    return mask;
}

// The mask 3 keeps bits 0 and 1, so Alt alone does not count.
bool ShiftOrCtrl()
{
    return (ModifierMask() & 3) != 0;
}

// A key of a row typed without its category gets one.
CString CompleteKey(const CString& key)
{
    // A key that already has its category and tab passes unchanged.
    if (key.Left(8) == "history\t" || key.Left(7) == "sensor\t")
        return key;
    // One character after the word stays with the category: "sensor1gain" becomes "sensor1", tab,
    // "gain". A key of seven characters or fewer just gets the tab at its end.
    if (key.Left(6) == "sensor")
        return key.GetLength() > 7 ? key.Left(7) + "\t" + key.Mid(7) : key + "\t";
    if (key.Left(7) == "history")
        return key.GetLength() > 8 ? key.Left(8) + "\t" + key.Mid(8) : key + "\t";
    // Anything else goes under history: "gain" becomes "history", tab, "gain".
    return "history\t" + key;
}

} // namespace

// --- The row's editor ---

CWnd* CInfoListItem::SetFocus(CWnd* list, CRect& rect, int column, UINT message, LONG id)
{
    if (!list || !list->m_hWnd)
        return nullptr;
    // An item has one editor at most. One open in the other column is unlinked first, then Close
    // stores its modified text before the new editor is made.
    if (m_pEditor && m_pEditor->m_nColumn != column) {
        CInfoEdit2* old = m_pEditor;
        m_pEditor = nullptr;
        old->Close();
    }
    // Same cell column: the open editor is only moved and given the new id, so its text, selection
    // and pending edit survive a resize or scroll. The keyboard focus is not set on this path;
    // OnSetFocusReflect does that where it is wanted.
    if (m_pEditor && m_pEditor->m_hWnd) {
        m_pEditor->SetWindowPos(nullptr, rect.left, rect.top, rect.Width(), rect.Height(),
                                SWP_NOZORDER | SWP_NOACTIVATE);
        m_pEditor->m_nID = id;
        m_pEditor->Invalidate();
        return m_pEditor;
    }
    CRect place = rect;
    CFont* font = list->GetFont();
    {
        CClientDC dc(list);
        CFont* old = font ? dc.SelectObject(font) : nullptr;
        TEXTMETRIC tm{};
        dc.GetTextMetrics(&tm);
        if (old)
            dc.SelectObject(old);
        // The editor is at least one text line high: in a row of 14 pixels with a 16 pixel font it
        // gets 16, reaching over the row below.
        place.bottom = std::max(place.bottom, place.top + static_cast<int>(tm.tmHeight));
    }
    auto* editor = new CInfoEdit2(this, column, message, id);
    if (!editor->Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL |
                            ES_WANTRETURN,
                        place, list, static_cast<UINT>(id))) {
        delete editor;
        return nullptr;
    }
    // Linked only once the window exists, so m_pEditor does not refer to an editor that failed to
    // open.
    m_pEditor = editor;
    if (font)
        editor->SetFont(font);
    CString text;
    GetText(text, column);
    editor->SetWindowText(Slashed(text));
    // Loading the item's own text is no edit, so a flag that OnUpdate may have raised meanwhile is
    // cleared.
    editor->m_bModified = 0;
    editor->SetFocus();
    // Everything is selected, so the first character typed replaces the old text.
    editor->SetSel(0, -1);
    return editor;
}

BEGIN_MESSAGE_MAP(CInfoEdit2, CEdit)
ON_CONTROL_REFLECT(EN_UPDATE, &CInfoEdit2::OnUpdate)
ON_CONTROL_REFLECT(EN_KILLFOCUS, &CInfoEdit2::OnKillFocus)
ON_WM_CHAR()
ON_WM_KEYDOWN()
ON_MESSAGE(WM_GETDLGCODE, &CInfoEdit2::OnGetDlgCodeMessage)
ON_MESSAGE(kCloseEditor, &CInfoEdit2::OnCloseEditor)
END_MESSAGE_MAP()

CInfoEdit2::CInfoEdit2(CInfoListItem* item, int column, UINT message, LONG id)
    : m_pItem(item), m_nColumn(column), m_nMessage(message), m_nID(id)
{
}

// The item may have another editor by now (SetFocus replaces it), so the link is cleared only if
// it still points here.
CInfoEdit2::~CInfoEdit2()
{
    if (m_pItem && m_pItem->m_pEditor == this)
        m_pItem->m_pEditor = nullptr;
}

// The editor lives on the heap and ends with its window: after DestroyWindow no member may be
// touched.
void CInfoEdit2::PostNcDestroy()
{
    delete this;
}

BOOL CInfoEdit2::PreTranslateMessage(MSG* pMsg)
{
    return CEdit::PreTranslateMessage(pMsg);
}

// Writes the text into the item and tells the list, which answers whether the row still exists.
// Without an item or a window nothing is stored, which lets the closing paths call it late.
void CInfoEdit2::Commit()
{
    if (!m_pItem || !m_hWnd)
        return;
    CString text;
    GetWindowText(text);
    // Line breaks are removed without a substitute, so two pasted lines "ab" and "cd" become
    // "abcd".
    text.Remove('\r');
    text.Remove('\n');
    // In a key a slash separates levels and is stored as a tab; in a value a tab is just white
    // space and becomes a blank.
    if (m_nColumn == 0)
        text.Replace('/', '\t');
    else
        text.Replace('\t', ' ');
    CString current;
    m_pItem->GetText(current, m_nColumn);
    // Both sides are compared in tab form. A stored "a/b" is read back from the window as "a",
    // tab, "b"; without this step an untouched key would count as changed.
    if (m_nColumn == 0)
        current.Replace('/', '\t');
    if (text != current) {
        // Only a changed key is completed, so looking at a key without a category does not rewrite
        // it.
        if (m_nColumn == 0)
            text = CompleteKey(text);
        CInfoListItem* item = m_pItem;
        item->SetText(m_nColumn, text);
        CWnd* list = GetParent();
        // The id carries the row and column as OpenEditor packed them. The answer is 0 when the
        // list deleted the row; with no parent the row counts as kept.
        const LRESULT kept = list ? list->SendMessage(m_nMessage, reinterpret_cast<WPARAM>(item), m_nID) : 1;
        if (!kept) {
            // The row went, and its item with it.
            m_pItem = nullptr;
            // With no item and no pending edit, the posted message just destroys the window.
            // Destroying it here would free this object while a caller such as Close still uses
            // it.
            m_bModified = 0;
            PostMessage(kCloseEditor);
            return;
        }
    }
    // Read back from the item, since the stored text can differ from the typed one: "gain" in the
    // key column now shows as "history/gain".
    CString shown;
    m_pItem->GetText(shown, m_nColumn);
    // Setting the text may run OnUpdate, which raises the modified flag, so the flag is lowered
    // last.
    SetWindowText(Slashed(shown));
    SetSel(0, -1);
    m_bModified = 0;
}

// Stores a pending edit, unlinks the editor from its item and ends it at once. The object is gone
// on return.
void CInfoEdit2::Close()
{
    if (m_bModified)
        Commit();
    if (m_pItem && m_pItem->m_pEditor == this)
        m_pItem->m_pEditor = nullptr;
    // Cleared before the window goes: destroying a focused editor runs OnKillFocus, and Commit
    // then finds no item to write to.
    m_pItem = nullptr;
    // With a window, PostNcDestroy deletes the object; without one nothing else would.
    if (m_hWnd)
        DestroyWindow();
    else
        delete this;
}

// A line break ends the entry like leaving the cell does. It can come from pasted text, or from
// Shift+Enter, which OnChar leaves to the edit control.
void CInfoEdit2::OnUpdate()
{
    m_bModified = 1;
    CString text;
    GetWindowText(text);
    if (text.FindOneOf("\r\n") >= 0)
        Commit();
}

void CInfoEdit2::OnKillFocus()
{
    if (m_bModified)
        Commit();
    // Destroyed after the edit control's own handling of the focus change is over.
    PostMessage(kCloseEditor);
}

// Ends an editor that lost the focus or its row. One whose item is already gone closes even if it
// has the focus.
LRESULT CInfoEdit2::OnCloseEditor(WPARAM, LPARAM)
{
    // The focus came back before this message: the editor is in use again.
    if (m_pItem && ::GetFocus() == m_hWnd)
        return 0;
    if (m_bModified)
        Commit();
    if (m_pItem && m_pItem->m_pEditor == this)
        m_pItem->m_pEditor = nullptr;
    m_pItem = nullptr;
    // Deletes this object through PostNcDestroy, so only the return may follow.
    DestroyWindow();
    return 0;
}

// True means the list took the key. Moving from key to value in one row closes this very editor,
// so after true the caller must return without touching a member.
BOOL CInfoEdit2::Navigate(UINT key, LPARAM mask)
{
    CWnd* list = GetParent();
    return list && list->SendMessage(kInfoNavigate, key, mask) != 0;
}

LRESULT CInfoEdit2::OnGetDlgCodeMessage(WPARAM, LPARAM lParam)
{
    LRESULT code = Default();
    // Tab moves between the cells, so the dialog must not take it first; Shift+Tab and Ctrl+Tab
    // stay the dialog's.
    const auto* msg = reinterpret_cast<const MSG*>(lParam);
    // lParam is null when the query is not about a particular message, hence the test before it is
    // read.
    if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_TAB && !ShiftOrCtrl())
        code |= DLGC_WANTTAB;
    return code;
}

void CInfoEdit2::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    // The character was queued for this window before the focus moved, so it still arrives here
    // while the editor waits for its closing message. Navigating again would skip a cell.
    if (nChar == '\t' && m_bTabKeyTaken) {
        // The character of the Tab key that moved the editor already.
        m_bTabKeyTaken = 0;
        return;
    }
    // Enter is handled here, as OnKeyDown does not look at it; Tab comes this far only if its key
    // press was not taken.
    if ((nChar == '\t' || nChar == '\r') && !ShiftOrCtrl()) {
        if (Navigate(nChar == '\t' ? VK_TAB : VK_RETURN, ModifierMask()))
            return;
        // The list did not take the Tab, so it goes in as text. Commit keeps it as a level
        // separator in a key and makes it a blank in a value.
        if (nChar == '\t') {
            ReplaceSel("\t");
            return;
        }
    }
    CEdit::OnChar(nChar, nRepCnt, nFlags);
}

void CInfoEdit2::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if ((nChar == VK_TAB || nChar == VK_UP || nChar == VK_DOWN) && !ShiftOrCtrl()) {
        // OnNavigate reads bit 0 as backwards, so Up sends 1 and Down 0. Tab has no Shift here and
        // therefore goes forwards.
        const LPARAM mask = nChar == VK_TAB ? ModifierMask() : nChar == VK_UP ? 1 : 0;
        // Set before the list moves: an editor it closes is gone when the call returns.
        m_bTabKeyTaken = nChar == VK_TAB;
        if (Navigate(nChar, mask))
            return;
        // Not taken after all: the character that follows must get through OnChar.
        m_bTabKeyTaken = 0;
    }
    CEdit::OnKeyDown(nChar, nRepCnt, nFlags);
}

// --- The list ---

BEGIN_MESSAGE_MAP(CIdsInfo, CListCtrl)
ON_WM_SIZE()
ON_WM_VSCROLL()
ON_MESSAGE(WM_SETFONT, &CIdsInfo::OnSetFontMessage)
ON_WM_LBUTTONDOWN()
ON_WM_KEYDOWN()
ON_NOTIFY_REFLECT(NM_SETFOCUS, &CIdsInfo::OnSetFocusReflect)
ON_MESSAGE(kInfoCellChanged, &CIdsInfo::OnCellChanged)
ON_MESSAGE(kInfoNavigate, &CIdsInfo::OnNavigate)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CIdsInfo::CIdsInfo(CInfoList* list) : m_pList(list)
{
}

CIdsInfo::~CIdsInfo() = default;

// Each row's item data is a plain pointer to its entry in m_pList, set by Fill and OpenEditor.
// Null for a row outside the list.
CInfoListItem* CIdsInfo::ItemAt(int row)
{
    if (row < 0 || row >= GetItemCount())
        return nullptr;
    return reinterpret_cast<CInfoListItem*>(GetItemData(row));
}

// The key in its displayed form; empty for a null item.
CString CIdsInfo::KeyText(CInfoListItem* item)
{
    CString text;
    if (item)
        item->GetText(text, 0);
    return Slashed(text);
}

CString CIdsInfo::ValueText(CInfoListItem* item)
{
    CString text;
    if (item)
        item->GetText(text, 1);
    return text;
}

// Sets up a newly bound window: columns, then rows, then the key width from the real texts.
// DDX_IdsInfo calls it once per window, since it inserts the columns.
void CIdsInfo::Layout()
{
    CRect client;
    GetClientRect(&client);
    int fontHeight = 16;
    if (CFont* font = GetFont()) {
        LOGFONT lf{};
        font->GetLogFont(&lf);
        // lfHeight is negative when it gives the character height, so its size alone is used.
        fontHeight = std::abs(static_cast<int>(lf.lfHeight));
    }
    // A first guess that Fit replaces: with a 16 pixel font and 800 pixels of width, the smaller
    // of 960 and 400, so 400.
    const int keyWidth = std::min(fontHeight * 60, client.Width() / 2);
    InsertColumn(0, kKeyHeader, LVCFMT_LEFT, keyWidth);
    InsertColumn(1, "Value", LVCFMT_LEFT, client.Width() - keyWidth);
    m_nColumn = 1;
    // From here on OnSize and OnSetFontMessage may touch the columns; before, there were none.
    m_bLaidOut = true;
    Fill();
    Fit();
}

// Rebuilds all rows from m_pList in list order and reopens the current cell. Callers set m_nRow
// and m_nColumn beforehand to choose that cell.
void CIdsInfo::Fill()
{
    // Keeps OpenEditor out while the rows are incomplete. A resize in between would find m_nRow
    // past the last row, and OpenEditor would append a new entry.
    m_bUpdating = 1;
    DeleteAllItems();
    int row = 0;
    for (POSITION pos = m_pList->GetHeadPosition(); pos; ++row) {
        CInfoListItem* item = m_pList->GetNext(pos);
        InsertItem(row, KeyText(item));
        SetItemText(row, 1, ValueText(item));
        SetItemData(row, reinterpret_cast<DWORD_PTR>(item));
    }
    // Held to the last row; an empty list gives -1, for which OpenEditor does nothing.
    m_nRow = std::min(m_nRow, GetItemCount() - 1);
    m_bUpdating = 0;
    OpenEditor(m_nColumn, m_nRow, true);
}

// Sets the key column to its widest text. It measures the texts in the rows, not the items, so a
// changed key must be in its row before the call.
void CIdsInfo::Fit()
{
    CClientDC dc(this);
    CFont* font = GetFont();
    // A new DC starts with the system font, so the list's own font is selected or the widths would
    // be wrong.
    CFont* old = font ? dc.SelectObject(font) : nullptr;
    // Never narrower than its header: a list without keys still shows the "Key" column.
    int widest = static_cast<int>(dc.GetTextExtent(kKeyHeader).cx);
    for (int row = 0; row < GetItemCount(); ++row) {
        const CString key = GetItemText(row, 0);
        widest = std::max(widest, static_cast<int>(dc.GetTextExtent(key).cx));
    }
    if (old)
        dc.SelectObject(old);
    // The text stands 2 pixels inside its column and the editor 4: room for both sides.
    SetColumnWidth(0, widest + 12);
}

// Places the editor of a cell and makes it the current one. A row at or past the end appends an
// entry, and a negative row does nothing.
void CIdsInfo::OpenEditor(int column, int row, bool scroll)
{
    if (row < 0 || m_bUpdating || !m_hWnd)
        return;
    if (row >= GetItemCount()) {
        // A new entry starts in its key cell, whichever column was asked for.
        column = 0;
        auto* item = new CInfoListItem();
        m_pList->AddTail(item);
        // The count before the insertion is the index of the new row.
        row = GetItemCount();
        InsertItem(row, "new label");
        SetItemText(row, 1, "none");
        SetItemData(row, reinterpret_cast<DWORD_PTR>(item));
        EnsureVisible(row, FALSE);
    } else if (scroll) {
        EnsureVisible(row, FALSE);
    }
    CRect rect;
    GetItemRect(row, &rect, LVIR_BOUNDS);
    // A row this high up lies under the header or out of view, so the first visible one takes
    // over. With a 24 pixel header and rows of 20, row 2 starts at 64; scrolled by three rows it
    // is at 4, under 20, and row 3 at 24 gets the editor.
    if (rect.top < rect.Height()) {
        row = std::max(0, GetTopIndex());
        GetItemRect(row, &rect, LVIR_BOUNDS);
    }
    CInfoListItem* item = ItemAt(row);
    if (!item)
        return;
    const int left = column == 0 ? rect.left + 4 : rect.left + GetColumnWidth(0) + 5;
    rect.left = left;
    rect.right = left + GetColumnWidth(column) - 4;
    m_nColumn = column;
    m_nRow = row;
    // Row and column travel in one number, row in the high word: row 3, column 1 is 196609.
    // OnCellChanged takes it apart again.
    item->SetFocus(this, rect, column, kInfoCellChanged, row * 65536 + column);
}

// Removes an entry, by default the current one, and rebuilds the rows. It can run inside an
// editor's Commit, which is why the editor is detached and closed by message only.
void CIdsInfo::DeleteRow(int row)
{
    if (row < 0)
        row = m_nRow;
    CInfoListItem* item = ItemAt(row);
    if (item) {
        if (CInfoEdit2* editor = item->m_pEditor) {
            // The editor must not write into the row that goes.
            item->m_pEditor = nullptr;
            editor->m_pItem = nullptr;
            editor->m_bModified = 0;
            editor->PostMessage(kCloseEditor);
        }
        if (POSITION pos = m_pList->Find(item))
            m_pList->RemoveAt(pos);
    }
    m_nColumn = 1;
    // Limited by the entries left, as the window still shows the old rows: deleting row 2 of three
    // gives 1, deleting the only row gives -1.
    m_nRow = std::min(m_nRow, static_cast<int>(m_pList->GetCount()) - 1);
    Fill();
}

void CIdsInfo::AddRow(int row)
{
    if (row < 0)
        row = m_nRow;
    auto* item = new CInfoListItem("new label", "none");
    // No current row means an empty list, and the entry becomes row 0.
    if (m_nRow < 0) {
        m_pList->InsertBefore(nullptr, item);
        m_nRow = 0;
    } else {
        // The count before AddTail is the new entry's row: with five entries it is 5.
        m_nRow = static_cast<int>(m_pList->GetCount());
        m_pList->AddTail(item);
    }
    // Fill then opens the key cell, so the label can be typed at once.
    m_nColumn = 0;
    Fill();
}

void CIdsInfo::OnSize(UINT nType, int cx, int cy)
{
    CListCtrl::OnSize(nType, cx, cy);
    // Size messages can arrive before Layout has made the columns.
    if (!m_bLaidOut)
        return;
    CRect client;
    GetClientRect(&client);
    SetColumnWidth(1, client.Width() - GetColumnWidth(0));
    OpenEditor(m_nColumn, m_nRow, false);
}

void CIdsInfo::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    CListCtrl::OnVScroll(nSBCode, nPos, pScrollBar);
    // The editor is a child window with its own position, so it must be placed again once the rows
    // have moved.
    OpenEditor(m_nColumn, m_nRow, false);
}

LRESULT CIdsInfo::OnSetFontMessage(WPARAM, LPARAM)
{
    // The list takes the font first, because Fit measures with GetFont.
    const LRESULT result = Default();
    if (m_bLaidOut)
        Fit();
    return result;
}

// Takes the first row whose bottom lies below the click and opens its value. Below the last row
// the loop ends at the count, so OpenEditor appends an entry. The list's own click handling is not
// run.
void CIdsInfo::OnLButtonDown(UINT, CPoint point)
{
    int row = 0;
    const int count = GetItemCount();
    for (; row < count; ++row) {
        CRect rect;
        GetItemRect(row, &rect, LVIR_BOUNDS);
        if (rect.bottom > point.y)
            break;
    }
    OpenEditor(1, row, false);
}

void CIdsInfo::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    // These keys belong to the cell navigation; the list's own handling would move its selection.
    if (nChar == VK_TAB || nChar == VK_UP || nChar == VK_DOWN)
        return;
    CListCtrl::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CIdsInfo::OnSetFocusReflect(NMHDR*, LRESULT* pResult)
{
    OpenEditor(m_nColumn, m_nRow, true);
    // The keys belong to the open cell: a focus the list itself got (the dialog's first tab stop as
    // it opens, Shift+Tab from the button after it) goes on to the editor that stayed open.
    CInfoListItem* item = ItemAt(m_nRow);
    if (item && item->m_pEditor && item->m_pEditor->m_hWnd && ::GetFocus() == m_hWnd)
        item->m_pEditor->SetFocus();
    *pResult = 0;
}

// Brings the row in line with an item that Commit changed. Returns 0 if the row was deleted, in
// which case Commit must not use the item again, else 1.
LRESULT CIdsInfo::OnCellChanged(WPARAM wParam, LPARAM lParam)
{
    auto* item = reinterpret_cast<CInfoListItem*>(wParam);
    const int row = HIWORD(lParam);
    const int column = LOWORD(lParam);
    CString text;
    if (item)
        item->GetText(text, column);
    // Trims only the displayed copy; the item keeps its text as stored.
    text.TrimLeft(" \t\n");
    text.TrimRight(" \t\n");
    // A key that is blank after trimming removes the whole row.
    if (column == 0 && text.IsEmpty()) {
        DeleteRow(row);
        return 0;
    }
    SetItemText(row, column, column == 0 ? Slashed(text) : text);
    if (column == 0)
        Fit();
    return 1;
}

LRESULT CIdsInfo::OnNavigate(WPARAM key, LPARAM mask)
{
    // Enter presses the dialog's OK, so the window may be closing when this returns.
    if (key == VK_RETURN) {
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_COMMAND, IDOK, 0);
        return 1;
    }
    // From a key every navigation key leads to the value of the same row; only from a value does
    // the row change.
    if (m_nColumn == 0) {
        m_nColumn = 1;
    } else {
        const int count = GetItemCount();
        int row = m_nRow + ((mask & 1) ? -1 : 1);
        bool wrapped = false;
        // Of three rows, moving on from row 2 gives 3, which wraps to 0. m_nRow keeps that row, so
        // it is the cell that opens when the focus returns.
        if (row >= count) {
            row = 0;
            wrapped = true;
        } else if (row < 0) {
            row = count - 1;
            wrapped = true;
        }
        m_nRow = row;
        if (wrapped) {
            // Past either end the focus leaves the list for the next control; if there is none,
            // the wrapped row opens.
            CWnd* next = GetNextWindow(GW_HWNDNEXT);
            if (CWnd* dialog = GetParent(); next && dialog) {
                // Through the dialog, which keeps its default button and last focus up to date.
                dialog->SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next->m_hWnd), TRUE);
                return 1;
            }
        }
    }
    OpenEditor(1, m_nRow, true);
    Invalidate();
    return 1;
}

void CIdsInfo::OnDestroy()
{
    CListCtrl::OnDestroy();
    // A late focus or size message must not open an editor in a dying window. Fill lowers the flag
    // at the next showing.
    m_bUpdating = 1;
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd && app->m_pMainWnd->m_hWnd)
        ::SetActiveWindow(app->m_pMainWnd->m_hWnd);
}

void CIdsInfo::DrawItem(LPDRAWITEMSTRUCT dis)
{
    CDC* dc = CDC::FromHandle(dis->hDC);
    const int row = static_cast<int>(dis->itemID);
    // The open editor is a child of the list, so its focus counts as the list's.
    const bool focus = ::GetFocus() == m_hWnd || (::GetFocus() && ::IsChild(m_hWnd, ::GetFocus()));
    const UINT state = GetItemState(row, LVIS_SELECTED | LVIS_DROPHILITED | LVIS_FOCUSED);
    const bool highlight =
        (state & (LVIS_SELECTED | LVIS_DROPHILITED)) && (focus || (GetStyle() & LVS_SHOWSELALWAYS));
    const COLORREF oldText =
        dc->SetTextColor(::GetSysColor(highlight ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    const COLORREF oldBk = dc->SetBkColor(::GetSysColor(highlight ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    CRect all(dis->rcItem);
    dc->FillSolidRect(&all, ::GetSysColor(highlight ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    int left = all.left;
    if (CImageList* states = GetImageList(LVSIL_STATE)) {
        // State images count from 1 in bits 12 to 15: 0x2000 gives 2 and so image 1, while 0 means
        // none and gives -1.
        const int image = static_cast<int>((GetItemState(row, LVIS_STATEIMAGEMASK) >> 12)) - 1;
        if (image >= 0) {
            states->Draw(dc, image, CPoint(left, all.top), ILD_TRANSPARENT);
            int cx = 0, cy = 0;
            ::ImageList_GetIconSize(states->m_hImageList, &cx, &cy);
            left += cx;
        }
    }
    if (CImageList* small = GetImageList(LVSIL_SMALL)) {
        LVITEM lv{};
        lv.mask = LVIF_IMAGE;
        lv.iItem = row;
        if (GetItem(&lv) && lv.iImage >= 0) {
            small->Draw(dc, lv.iImage, CPoint(left, all.top), ILD_TRANSPARENT);
        }
    }
    // DT_NOPREFIX shows an ampersand as it is instead of underlining the next letter.
    const UINT flags = DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS | DT_NOPREFIX | DT_END_ELLIPSIS;
    int x = all.left;
    for (int column = 0;; ++column) {
        LVCOLUMN lc{};
        lc.mask = LVCF_FMT | LVCF_WIDTH;
        // GetColumn fails past the last column, which ends the loop.
        if (!GetColumn(column, &lc))
            break;
        CRect cell(x, all.top, x + lc.cx, all.bottom);
        // The label rectangle begins after the row's images, so the key does not run over them.
        if (column == 0) {
            CRect label;
            GetItemRect(row, &label, LVIR_LABEL);
            cell.left = label.left + 2;
            cell.right = x + lc.cx - 2;
        } else {
            cell.DeflateRect(6, 0);
        }
        UINT align = DT_LEFT;
        if ((lc.fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT)
            align = DT_RIGHT;
        else if ((lc.fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_CENTER)
            align = DT_CENTER;
        const CString text = GetItemText(row, column);
        dc->DrawText(text, &cell, flags | align);
        x += lc.cx;
    }
    if ((state & LVIS_FOCUSED) && focus)
        dc->DrawFocusRect(&all);
    // The DC belongs to the caller, so its colours are put back.
    dc->SetTextColor(oldText);
    dc->SetBkColor(oldBk);
}

void DDX_IdsInfo(CDataExchange* pDX, int nIDC, CIdsInfo& list)
{
    // The exchange runs on loading and on saving, but the window is bound and laid out only the
    // first time.
    if (list.m_hWnd)
        return;
    HWND item = pDX && pDX->m_pDlgWnd ? ::GetDlgItem(pDX->m_pDlgWnd->m_hWnd, nIDC) : nullptr;
    if (!item || !list.SubclassWindow(item))
        return;
    list.Layout();
}

// --- The window ---

BEGIN_MESSAGE_MAP(CImageInfo, CDialog)
ON_WM_GETMINMAXINFO()
ON_WM_SIZE()
ON_BN_CLICKED(IDC_INFO_ADD_KEY, &CImageInfo::OnAddKey)
ON_BN_CLICKED(IDC_INFO_REMOVE_KEY, &CImageInfo::OnRemoveKey)
ON_WM_DESTROY()
ON_MESSAGE(kHelpTopicRequest, &CImageInfo::OnHelpTopic)
END_MESSAGE_MAP()

CImageInfo::CImageInfo(CLumwiseDoc* doc, CWnd* parent)
    : CDialog(IDD_IMAGE_INFO, parent), m_list(&m_infoList), m_bufRef(this, 1),
      m_bShowInfoOnStartup(bLwShowInfoOnStartup)
{
    m_bufRef.Attach(doc);
    if (doc)
        m_infoList.SetMetaData(doc->m_pMetaData);
}

CImageInfo::~CImageInfo()
{
    m_font.DeleteObject();
    m_bufRef.Detach();
}

void CImageInfo::OnDestroyBuf(void*, CLumwiseDoc*)
{
}

INT_PTR CImageInfo::DoModal()
{
    const HINSTANCE old = AfxGetResourceHandle();
    // The dialog template is in this library, so resources are looked up here during the call; the
    // caller's module is restored afterwards.
    AfxSetResourceHandle(lw::LumcoreModule());
    if (HWND top = SplashGetTopWnd())
        m_pParentWnd = CWnd::FromHandle(top);
    const INT_PTR result = CDialog::DoModal();
    AfxSetResourceHandle(old);
    return result;
}

// PostNcDestroy does not delete the object, so the caller keeps it and must outlive the window
// with it.
BOOL CImageInfo::CreateModeless(CWnd* parent)
{
    const HINSTANCE old = AfxGetResourceHandle();
    AfxSetResourceHandle(lw::LumcoreModule());
    const BOOL made = Create(IDD_IMAGE_INFO, parent);
    AfxSetResourceHandle(old);
    return made;
}

void CImageInfo::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_IdsInfo(pDX, IDC_INFO_LIST, m_list);
    DDX_Check(pDX, IDC_INFO_SHOW_ON_STARTUP, bLwShowInfoOnStartup);
    // Compared with the value at construction, so only a real change is recorded and written to
    // the profile.
    if (pDX->m_bSaveAndValidate && bLwShowInfoOnStartup != m_bShowInfoOnStartup) {
        if (g_pRecorder) {
            CBString statement(u"\tDataDocuments.ShowDeviceFileInfoOnStartup = %ls\r",
                               bLwShowInfoOnStartup ? u"True" : u"False");
            g_pRecorder->AddLine(statement);
        }
        if (CWinApp* app = AfxGetApp())
            app->WriteProfileInt("View", "ShowInfo", bLwShowInfoOnStartup);
    }
}

// Converts points to pixels, a point being 1/72 inch: 16 points at 96 dpi are 21.33, so 21.
// Without a DC 96 dpi is assumed.
int CImageInfo::FontPixels() const
{
    int dpi = 96;
    CWinApp* app = AfxGetApp();
    CWnd* main = app && app->m_pMainWnd && app->m_pMainWnd->m_hWnd ? app->m_pMainWnd : nullptr;
    HDC dc = ::GetDC(main ? main->m_hWnd : nullptr);
    if (dc) {
        dpi = ::GetDeviceCaps(dc, LOGPIXELSY);
        ::ReleaseDC(main ? main->m_hWnd : nullptr, dc);
    }
    return static_cast<int>(std::lround(m_nPoints * dpi / 72.0));
}

BOOL CImageInfo::OnInitDialog()
{
    CLumwiseDoc* doc = m_bufRef.m_pDoc;
    // Sent before the base class call, because that runs the data exchange which fills the list
    // from the entries.
    if (doc)
        doc->m_bufRefList.OnMessage(brmUpdateInfo, reinterpret_cast<UINT_PTR>(&doc->m_infoList), 0);
    CDialog::OnInitDialog();
    CString caption;
    caption.Format("Descriptions of Image %s", doc ? static_cast<LPCTSTR>(doc->GetTitle()) : "");
    SetWindowText(caption);

    CWinApp* app = AfxGetApp();
    m_nPoints = app ? static_cast<int>(app->GetProfileInt("View", "FontInfo", 16)) : 16;
    LOGFONT lf{};
    ::GetObjectA(::GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    // A negative height asks for the character height, without the internal leading.
    lf.lfHeight = -FontPixels();
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&lf);
    CLwControlBar::SetFontOfAllChildren(this, m_font, m_nPoints / 8.0);

    const int width = ::GetSystemMetrics(SM_CXFULLSCREEN);
    const int height = ::GetSystemMetrics(SM_CYFULLSCREEN);
    double l = 0, t = 0, r = 0, b = 0;
    const CString stored = app ? app->GetProfileString("WindowPos", "Description", "") : CString();
    CRect place;
    // A field that is no number, or none a pixel position can hold, is no position.
    const auto fits = [](double fraction, int extent) {
        return std::isfinite(fraction) && std::fabs(fraction * extent) <= INT_MAX;
    };
    // The place is stored in fractions of the screen: 0.125 on a width of 1920 is 240. Unless all
    // four fields are usable, the default placement applies.
    if (std::sscanf(stored, "%lf,%lf,%lf,%lf", &l, &t, &r, &b) == 4 && fits(l, width) && fits(t, height) &&
        fits(r, width) && fits(b, height))
        // To the nearest pixel: cut, the stored fractions would give a pixel less at every showing.
        place = CRect(static_cast<int>(std::lround(l * width)), static_cast<int>(std::lround(t * height)),
                      static_cast<int>(std::lround(r * width)), static_cast<int>(std::lround(b * height)));
    else
        place = CRect(width / 8, height / 8, width * 7 / 8, height * 7 / 8);
    // Swaps edges that were stored in reverse order.
    place.NormalizeRect();
    MoveWindow(&place, FALSE);
    return TRUE;
}

// The least tracking size: it holds for the user's sizing of every kind (the window manager's too) and
// for a stored place too small for the controls; never more than the default placement (3/4 of the
// screen), so a large font or a small screen does not push the window's edges off it.
void CImageInfo::OnGetMinMaxInfo(MINMAXINFO* info)
{
    CDialog::OnGetMinMaxInfo(info);
    const int font = FontPixels();
    // With a 21 pixel font the minimum is 840 by 420, unless three quarters of the screen are
    // less.
    const LONG width = std::min<LONG>(40 * font, ::GetSystemMetrics(SM_CXFULLSCREEN) * 3 / 4);
    const LONG height = std::min<LONG>(20 * font, ::GetSystemMetrics(SM_CYFULLSCREEN) * 3 / 4);
    info->ptMinTrackSize.x = std::max(info->ptMinTrackSize.x, width);
    info->ptMinTrackSize.y = std::max(info->ptMinTrackSize.y, height);
}

void CImageInfo::OnSize(UINT nType, int cx, int cy)
{
    CWnd* close = GetDlgItem(IDOK);
    CWnd* list = GetDlgItem(IDC_INFO_LIST);
    // Both controls are missing while the dialog is being created, and a minimized window reports
    // a size of 0.
    if (close && list && cx > 0 && cy > 0) {
        auto rectOf = [&](CWnd* w) {
            CRect r;
            w->GetWindowRect(&r);
            ScreenToClient(&r);
            return r;
        };
        const CRect closeRect = rectOf(close);
        const CRect listRect = rectOf(list);
        // The distance that puts the OK button 10 pixels from the corner: for a width of 600 and a
        // button ending at 490 it is 100. The other controls to the right of or below the list
        // shift by the same amounts.
        const int dx = (cx - 10) - closeRect.right;
        const int dy = (cy - 10) - closeRect.bottom;
        int rightLimit = cx - 10;
        int bottomLimit = cy - 10;
        for (CWnd* child = GetWindow(GW_CHILD); child; child = child->GetNextWindow(GW_HWNDNEXT)) {
            if (child == list)
                continue;
            CRect r = rectOf(child);
            const bool right = r.left > listRect.left;
            const bool below = r.top > listRect.top;
            if (!right && !below)
                continue;
            r.OffsetRect(right ? dx : 0, below ? dy : 0);
            child->SetWindowPos(nullptr, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            // A control beside the list limits its width, leaving a gap of 10 pixels.
            if (right && r.left > listRect.left && r.top < listRect.bottom && r.bottom > listRect.top)
                rightLimit = std::min(rightLimit, static_cast<int>(r.left) - 10);
            // Only controls starting at the list's left edge, within 2 pixels, limit its height;
            // one further right does not.
            if (below && r.top > listRect.top && r.left < listRect.right && r.right > listRect.left &&
                r.left <= listRect.left + 2)
                bottomLimit = std::min(bottomLimit, static_cast<int>(r.top) - 10);
        }
        list->SetWindowPos(nullptr, 0, 0, std::max(10, rightLimit - static_cast<int>(listRect.left)),
                           std::max(10, bottomLimit - static_cast<int>(listRect.top)),
                           SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    CDialog::OnSize(nType, cx, cy);
    Invalidate();
}

void CImageInfo::OnAddKey()
{
    m_list.AddRow(-1);
}

// -1 stands for the current row.
void CImageInfo::OnRemoveKey()
{
    m_list.DeleteRow(-1);
}

void CImageInfo::OnDestroy()
{
    // Taken while the window still has its place, before the base class handles the message.
    CRect rect;
    GetWindowRect(&rect);
    const double width = ::GetSystemMetrics(SM_CXFULLSCREEN);
    const double height = ::GetSystemMetrics(SM_CYFULLSCREEN);
    if (CWinApp* app = AfxGetApp(); app && width > 0 && height > 0) {
        CString text;
        // Six decimals are enough for the rounding in OnInitDialog: 641 of 1920 is stored as
        // 0.333854 and comes back as 640.9997, so 641.
        text.Format("%lf,%lf,%lf,%lf", rect.left / width, rect.top / height, rect.right / width,
                    rect.bottom / height);
        app->WriteProfileString("WindowPos", "Description", text);
    }
    CDialog::OnDestroy();
    // The counterpart of the message in OnInitDialog, with 1 instead of 0 once the editing is
    // over.
    if (CLumwiseDoc* doc = m_bufRef.m_pDoc)
        doc->m_bufRefList.OnMessage(brmUpdateInfo, reinterpret_cast<UINT_PTR>(&doc->m_infoList), 1);
}

// Both parameters point to CString objects of the sender; if either is null the request is
// declined.
LRESULT CImageInfo::OnHelpTopic(WPARAM wParam, LPARAM lParam)
{
    if (!wParam || !lParam)
        return 0;
    return LwHelpMapTitle(*reinterpret_cast<CString*>(wParam), *reinterpret_cast<CString*>(lParam),
                          "Descriptions");
}

void CImageInfo::PostNcDestroy()
{
    CDialog::PostNcDestroy();
    // The list window is gone with the dialog; the next showing binds a new one.
    m_list.Detach();
    // Size messages of the next window must wait again until Layout has made its columns.
    m_list.m_bLaidOut = false;
    m_font.DeleteObject();
}

// --- The small text dialog ---

CInfoEdit::CInfoEdit(CWnd* parent) : CDialog(IDD_INFO_EDIT, parent)
{
}

CInfoEdit::~CInfoEdit() = default;

void CInfoEdit::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_INFO_EDIT, m_strText);
}

BOOL CInfoEdit::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The caller sets m_rect before showing the dialog; the edit control is given the same size
    // and covers it.
    SetWindowPos(nullptr, m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    if (CWnd* edit = GetDlgItem(IDC_INFO_EDIT))
        edit->SetWindowPos(nullptr, 0, 0, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}
