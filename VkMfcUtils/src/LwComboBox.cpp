/*
 * Two owner-drawn combo boxes that keep their items in parallel vectors of text, data and icon,
 * where one index names the same item in all three. CLwComboBox can be filled before it has a
 * window: adding or removing items changes the vectors, then RefillWindow rebuilds the window from
 * them, and Update keeps a copy of the selected text and data. When the user picks an item, it
 * refreshes that copy, notifies the owner and records a script statement if the owner recorded
 * none. CComboListEntry is laid over a cell of a list view, finds that cell again from its control
 * ID on each paint, and draws its own border, field and button.
 */
#include "LwComboBox.h"

#include "BString.h"
#include "ShadeButton.h"
#include "VkDialog.h"
#include "VkRecording.h"
#include "VkWndUtils.h"

#include "VkRecorder.h"
#include "gdi/icon.h"
#include "gdi/uidraw.h"
#include "mfc/CPaintDC.h"
#include "mfc/afxdd_.h"
#include "win32/error.h"
#include "win32/format.h"

#include <cstring>

#include <algorithm>
#include <functional>
#include <type_traits>

namespace
{

// A disabled combo draws its items with a light grey brush and pen, nothing filled.
void DrawDisabled(CDC& dc, const std::function<void()>& content)
{
    CBrush brush(RGB(0xC0, 0xC0, 0xC0));
    CPen pen(PS_SOLID, 1, RGB(0xC0, 0xC0, 0xC0));
    CBrush* oldBrush = dc.SelectObject(&brush);
    CPen* oldPen = dc.SelectObject(&pen);
    content();
    // The old objects go back before brush and pen leave scope, as GDI objects must not be deleted
    // while selected into a DC.
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
}

} // namespace

CLwComboBox::CLwComboBox(int iconOnly) : m_bIconOnly(iconOnly)
{
}

CLwComboBox::~CLwComboBox() = default;

BEGIN_MESSAGE_MAP(CLwComboBox, CComboBox)
ON_CONTROL_REFLECT(CBN_SELENDOK, &CLwComboBox::OnSelendok)
ON_WM_DRAWITEM()
ON_WM_MEASUREITEM()
ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTA, 0, 0xFFFFFFFFu, &CLwComboBox::OnNotifyTTNNeedText)
ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTW, 0, 0xFFFFFFFFu, &CLwComboBox::OnNotifyTTNNeedText)
END_MESSAGE_MAP()

void CLwComboBox::Resize(int count)
{
    // The three vectors change size together, so an index valid in one is valid in all. New
    // entries get data 0, and a negative count becomes 0.
    count = std::max(0, count);
    m_texts.resize(static_cast<size_t>(count));
    m_data.resize(static_cast<size_t>(count), 0);
    m_icons.resize(static_cast<size_t>(count));
    if (count == 0)
        m_icons.shrink_to_fit();
}

// Replaces texts and data but leaves the icons of entries that survive the resize. A null text
// array or entry gives an empty string, and null data gives 0.
template <class T>
void CLwComboBox::InitWith(const char* const* texts, int count, const T* data, int selection)
{
    Resize(count);
    count = GetCount();
    for (int i = 0; i < count; ++i) {
        m_texts[static_cast<size_t>(i)] = (texts && texts[i]) ? texts[i] : "";
        m_data[static_cast<size_t>(i)] = 0;
        if (data) {
            if constexpr (std::is_pointer_v<T>)
                m_data[static_cast<size_t>(i)] = reinterpret_cast<DWORD_PTR>(data[i]);
            else
                m_data[static_cast<size_t>(i)] = static_cast<DWORD_PTR>(data[i]);
        }
    }
    // With 3 items, a selection of 7 becomes 2 and -5 becomes -1; with no items the result is -1.
    // Update has to run before RefillWindow, because Init_ restores the window's selection from
    // m_nCurSel.
    selection = std::clamp(selection, -1, count - 1);
    Update(selection);
    RefillWindow();
}

void CLwComboBox::Init(const char* const* texts, int count, const DWORD* data, int selection)
{
    InitWith(texts, count, data, selection);
}

void CLwComboBox::Init(const char* const* texts, int count, const int* data, int selection)
{
    InitWith(texts, count, data, selection);
}

void CLwComboBox::Init(const char* const* texts, int count, void* const* data, int selection)
{
    InitWith(texts, count, data, selection);
}

// Works in either direction: texts already held are written into the window, while an empty vector
// is filled from the strings the window has, such as those of a dialog template.
void CLwComboBox::Init_()
{
    if (!m_texts.empty()) {
        CComboBox::ResetContent();
        for (size_t i = 0; i < m_texts.size(); ++i) {
            const int at = CComboBox::AddString(m_texts[i]);
            CComboBox::SetItemData(at, m_data[i]);
        }
        SetCurSel(m_nCurSel);
    } else {
        const int count = CComboBox::GetCount();
        Resize(std::max(0, count));
        for (int i = 0; i < count; ++i) {
            // The base class is named explicitly because this class's own getters read the
            // vectors, which are still being filled here.
            CComboBox::GetLBText(i, m_texts[static_cast<size_t>(i)]);
            m_data[static_cast<size_t>(i)] = CComboBox::GetItemData(i);
        }
        SetCurSel(CComboBox::GetCurSel());
    }
    MeasureItems();
}

void CLwComboBox::RefillWindow()
{
    if (!m_hWnd)
        return;
    // The empty case cannot go to Init_, which would read the window's old strings back into the
    // vectors. The window is cleared directly instead.
    if (!m_texts.empty()) {
        Init_();
        return;
    }
    CComboBox::ResetContent();
    Update(-1);
    MeasureItems();
}

void CLwComboBox::MeasureItems()
{
    // Starts from zero so that a removed large icon no longer counts. The icon maxima are found
    // even without a window; text can only be measured with one.
    m_nIconWidth = m_nIconHeight = 0;
    bool anyIcon = false;
    for (const CLwIcon& icon : m_icons)
        if (icon.m_hIcon) {
            anyIcon = true;
            m_nIconWidth = std::max(m_nIconWidth, icon.m_cx);
            m_nIconHeight = std::max(m_nIconHeight, icon.m_cy);
        }
    if (!m_hWnd)
        return;
    int widest = 0;
    if (CDC* dc = GetDC()) {
        for (const CString& text : m_texts)
            widest = std::max(widest, static_cast<int>(dc->GetTextExtent(text).cx));
        ReleaseDC(dc);
    }
    // The list is widened only when there are icons. A widest text of 80 pixels and a widest icon
    // of 16 give 80 + 16 + 2 = 98.
    if (anyIcon)
        SetDroppedWidth(static_cast<UINT>(widest + m_nIconWidth + 2));
}

void CLwComboBox::Update(int index)
{
    // An index outside the list counts as no selection: -1, with empty text and data of all one
    // bits. This touches only the members, so callers set the window's selection themselves.
    m_nCurSel = (index >= -1 && index < GetCount()) ? index : -1;
    m_dwCurData = static_cast<DWORD_PTR>(-1);
    m_strCur.Empty();
    if (m_nCurSel >= 0) {
        m_strCur = m_texts[static_cast<size_t>(m_nCurSel)];
        m_dwCurData = m_data[static_cast<size_t>(m_nCurSel)];
    }
}

int CLwComboBox::SetCurSel(int index)
{
    if (!m_hWnd) {
        Update(index);
    } else {
        CComboBox::SetCurSel(index);
        // The window's answer is stored, not the request. An index it rejects clears its
        // selection, GetCurSel then gives -1, and the members follow.
        Update(CComboBox::GetCurSel());
    }
    return m_nCurSel;
}

CString CLwComboBox::GetLBText(int index) const
{
    return (index >= 0 && index < GetCount()) ? m_texts[static_cast<size_t>(index)] : CString();
}

void CLwComboBox::GetLBText(int index, CString& text) const
{
    if (index >= 0 && index < GetCount())
        text = m_texts[static_cast<size_t>(index)];
}

DWORD_PTR CLwComboBox::GetItemData(int index) const
{
    return (index >= 0 && index < GetCount()) ? m_data[static_cast<size_t>(index)] : 0;
}

void CLwComboBox::SetItemData(int index, DWORD_PTR data)
{
    if (index >= 0 && index < GetCount())
        m_data[static_cast<size_t>(index)] = data;
}

// Compares whole strings with case, unlike the prefix search of the Windows message. The search
// begins after start and does not wrap: -1 looks from item 0, and 2 looks from item 3. A null text
// searches for an empty one.
int CLwComboBox::FindString(int start, const char* text) const
{
    const char* wanted = text ? text : "";
    for (int i = std::max(0, start + 1); i < GetCount(); ++i)
        if (m_texts[static_cast<size_t>(i)] == wanted)
            return i;
    return -1;
}

int CLwComboBox::FindData(DWORD_PTR data) const
{
    // With duplicate data the lowest index wins.
    for (int i = 0; i < GetCount(); ++i)
        if (m_data[static_cast<size_t>(i)] == data)
            return i;
    return -1;
}

int CLwComboBox::SelectString(int start, const char* text)
{
    const int found = FindString(start, text);
    if (found < 0)
        return -1;
    return SetCurSel(found);
}

// The index must already be within the icon vector; the callers here resize it first or loop below
// its size.
void CLwComboBox::SetItemIcon(int index, HICON icon, bool owned)
{
    m_icons[static_cast<size_t>(index)].SetIcon(icon, owned ? TRUE : FALSE);
}

int CLwComboBox::AddString(const char* text, DWORD_PTR data, HICON icon, int owned)
{
    const int index = GetCount();
    Resize(index + 1);
    m_texts[static_cast<size_t>(index)] = text ? text : "";
    m_data[static_cast<size_t>(index)] = data;
    if (icon)
        SetItemIcon(index, icon, owned != 0);
    // The whole window list is rebuilt for each added item, so a long list is cheaper to set
    // through Init. The selection survives because Init_ sets it again from m_nCurSel.
    RefillWindow();
    return index;
}

void CLwComboBox::SetIcons(int count, HINSTANCE module, const UINT* ids)
{
    // The list may grow to fit the icons, with empty texts for the new entries, but it never
    // shrinks here. An ID of 0 leaves that item's icon as it is.
    if (count > GetCount())
        Resize(count);
    for (int i = 0; ids && i < count; ++i) {
        if (!ids[i])
            continue;
        // Loaded without LR_SHARED, so the handle is passed on as owned.
        if (HICON icon = lw::LoadModuleIcon(module, ids[i], 0, 0, 0))
            SetItemIcon(i, icon, true);
    }
    RefillWindow();
}

void CLwComboBox::SetIcon(int index, HINSTANCE module, UINT id)
{
    if (index < 0)
        return;
    if (index + 1 > GetCount())
        Resize(index + 1);
    // The zeros in front make SetIcons skip the other items: for index 2 the array is 0, 0, id.
    std::vector<UINT> ids(static_cast<size_t>(index + 1), 0);
    ids[static_cast<size_t>(index)] = id;
    SetIcons(index + 1, module, ids.data());
}

void CLwComboBox::DeleteString(const char* text)
{
    const int index = FindString(-1, text);
    if (index < 0)
        return;
    // Only the first exact match is removed. All three vectors must lose the same index, or later
    // items would show another item's data and icon.
    m_texts.erase(m_texts.begin() + index);
    m_data.erase(m_data.begin() + index);
    m_icons.erase(m_icons.begin() + index);
    // Runs after the erase because Update reads the text at the new index. If item 4 is selected
    // and item 1 is deleted, the selection becomes 3 and still names the same item; deleting the
    // selected one leaves none.
    if (m_nCurSel == index)
        Update(-1);
    else if (m_nCurSel > index)
        Update(m_nCurSel - 1);
    RefillWindow();
}

void CLwComboBox::ResetContent()
{
    if (m_hWnd)
        CComboBox::ResetContent();
    // The cast picks one of the three Init overloads, since a bare nullptr would fit each of them.
    Init(nullptr, 0, static_cast<const DWORD*>(nullptr), -1);
}

void DDX_Control(CDataExchange* pDX, int id, CLwComboBox& combo)
{
    // Must be read before the base call attaches the window. Later exchanges find a handle already
    // there and leave the list alone.
    const bool first = combo.m_hWnd == nullptr;
    ::DDX_Control(pDX, id, static_cast<CWnd&>(combo));
    if (first && combo.m_hWnd)
        combo.Init_();
}

void CLwComboBox::MeasureItem(LPMEASUREITEMSTRUCT lpMIS)
{
    lpMIS->itemWidth = static_cast<UINT>(m_nIconWidth + 2);
    lpMIS->itemHeight = static_cast<UINT>(m_nIconHeight + 2);
}

void CLwComboBox::DrawItem(LPDRAWITEMSTRUCT lpDIS)
{
    CDC* dc = CDC::FromHandle(lpDIS->hDC);
    CRect rect = lpDIS->rcItem;
    const int index = static_cast<int>(lpDIS->itemID);
    auto content = [&] {
        // An empty combo box is drawn with item ID -1, which becomes index -1 here and draws no
        // content.
        if (index < 0 || index >= GetCount())
            return;
        const bool inList = !(lpDIS->itemState & ODS_COMBOBOXEDIT);
        // The icon-only setting affects just the closed field; the open list shows texts as well.
        const CString text = (!inList && m_bIconOnly) ? CString() : m_texts[static_cast<size_t>(index)];
        CRect textRect = rect;
        const CLwIcon& icon = m_icons[static_cast<size_t>(index)];
        if (icon.m_hIcon) {
            // Centres the icon vertically: a 16 pixel icon in a 20 pixel row starts 2 pixels down.
            // Without text it is centred horizontally too.
            const int y = rect.top + (rect.Height() - icon.m_cy) / 2;
            const int x = text.IsEmpty() ? rect.left + (rect.Width() - icon.m_cx) / 2 : rect.left + 2;
            const int oldMode = dc->SetBkMode(TRANSPARENT);
            DrawIconEx(lpDIS->hDC, x, y, icon.m_hIcon, 0, 0, 0, nullptr, DI_NORMAL);
            dc->SetBkMode(oldMode);
            // Uses the widest icon rather than this one, so the texts beside icons line up.
            if (!text.IsEmpty())
                textRect.left += m_nIconWidth + 4;
        }
        if (!text.IsEmpty())
            dc->DrawText(text, &textRect, DT_SINGLELINE | DT_VCENTER);
    };
    if (!IsWindowEnabled()) {
        DrawDisabled(*dc, content);
        return;
    }
    if (lpDIS->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
        const bool selected = (lpDIS->itemState & ODS_SELECTED) != 0;
        const COLORREF back = GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
        dc->FillSolidRect(&rect, back);
        dc->SetBkColor(back);
        dc->SetTextColor(GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        content();
    }
    // DrawFocusRect inverts pixels, so a second call removes the rectangle. A pure focus change
    // therefore needs no new background.
    if (lpDIS->itemAction & ODA_FOCUS)
        dc->DrawFocusRect(&rect);
}

void CLwComboBox::OnSelendok()
{
    // -1 means not recording. The line count is taken before the owner is told, so that a line
    // written by its handler shows up as a difference.
    const LONG before = lw::IsRecording() ? lw::RecorderLineCount() : -1;
    // Has to come before the notification, so that the owner's handler finds the new selection in
    // the members.
    Update(CComboBox::GetCurSel());
    if (m_hWnd && ::IsWindow(m_hWnd)) {
        if (CWnd* owner = GetOwner())
            owner->SendMessage(WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID()), 0);
    }
    if (before != -1 && lw::RecorderLineCount() == before)
        WriteScript();
}

bool CLwComboBox::WriteScript()
{
    // Returns true on each path, so the result does not tell whether a statement was written.
    if (!lw::IsRecording())
        return true;
    if (!m_pScript) {
        CString path;
        if (!RecorderWndToPath(this, path))
            return true;
        lw::RecordStatement(lw::StatementComboChoice(CBString(static_cast<const char*>(path)),
                                                     CBString(static_cast<const char*>(m_strCur))));
        return true;
    }
    CBString statement(static_cast<const char*>(*m_pScript));
    // The selection picks the replacement: index 1 puts the second value in place of the marker.
    // With no selection, or fewer values than items, the marker stays in the statement.
    if (m_pScriptValues && m_pScriptValues->GetSize() > 0 && m_nCurSel >= 0 &&
        m_nCurSel < m_pScriptValues->GetSize()) {
        const CBString value(static_cast<const char*>(m_pScriptValues->GetAt(m_nCurSel)));
        statement.Replace(u"<value>", value);
    }
    CBString line(u"%ms\r", statement);
    lw::RecordStatement(line);
    return true;
}

BOOL CLwComboBox::OnNotifyTTNNeedText(UINT id, NMHDR* header, LRESULT* result)
{
    // The main window fills in the tip first, and the current selection is then appended to its
    // text. If it does not answer, FALSE lets the notification be routed further.
    if (!g_hMainWnd || !::SendMessageA(g_hMainWnd, WM_NOTIFY, id, reinterpret_cast<LPARAM>(header)))
        return FALSE;
    CString suffix;
    suffix.Format(": %s", static_cast<const char*>(m_strCur));
    if (header->code == TTN_NEEDTEXTA) {
        auto* info = reinterpret_cast<NMTTDISPINFOA*>(header);
        const size_t used = strnlen(info->szText, sizeof info->szText - 1);
        // One byte is kept for the terminator: with 80 bytes and 70 used, 9 remain for the suffix.
        size_t room = sizeof info->szText - 1 - used;
        // Never end inside a UTF-8 character.
        const size_t take = lw::Utf8CutLength(suffix, static_cast<size_t>(suffix.GetLength()), room);
        std::memcpy(info->szText + used, static_cast<const char*>(suffix), take);
        info->szText[used + take] = '\0';
    } else {
        auto* info = reinterpret_cast<NMTTDISPINFOW*>(header);
        size_t used = 0;
        // Stops at 79 even if no terminator is found, which keeps the last of the 80 characters
        // free for it.
        while (used < 79 && info->szText[used])
            ++used;
        const std::u16string wide = lw::Utf8ToUtf16(suffix, static_cast<size_t>(suffix.GetLength()));
        size_t take = std::min(static_cast<size_t>(79 - used), wide.size());
        // When the cut falls inside a surrogate pair, the last unit kept is a high surrogate,
        // 0xD800 to 0xDBFF. It is dropped too, as half a pair is not valid text.
        if (take > 0 && take < wide.size() && (wide[take - 1] & 0xFC00) == 0xD800)
            --take;
        std::memcpy(info->szText + used, wide.data(), take * sizeof(char16_t));
        info->szText[used + take] = u'\0';
    }
    *result = 1;
    return TRUE;
}

// --- CComboListEntry ---

CComboListEntry::CComboListEntry(int count, const char** texts, DWORD* data, HINSTANCE module, UINT* iconIds,
                                 int iconSize)
    : m_nDropWidth(GetSystemMetrics(SM_CYVSCROLL))
{
    // A count below 1 leaves the entry empty, to be filled later through Init or AddString.
    if (count >= 1)
        Init(count, texts, data, module, iconIds, iconSize);
}

CComboListEntry::~CComboListEntry() = default;

BEGIN_MESSAGE_MAP(CComboListEntry, CComboBox)
ON_WM_CREATE()
ON_WM_DRAWITEM()
ON_WM_MEASUREITEM()
ON_WM_PAINT()
ON_MESSAGE(WM_APP, &CComboListEntry::OnMoveListWindow)
END_MESSAGE_MAP()

void CComboListEntry::ReleaseIcons()
{
    m_icons.clear();
}

void CComboListEntry::Init(int count, const char** texts, DWORD* data, HINSTANCE module, UINT* iconIds,
                           int iconSize)
{
    // Clearing first means the resize below creates fresh holders, so no icon of the old list
    // stays on a new item. The two sizes restart at zero for the same reason.
    ReleaseIcons();
    m_nIconWidth = 0;
    m_nItemHeight = 0;
    count = std::max(0, count);
    m_texts.assign(static_cast<size_t>(count), CString());
    m_data.assign(static_cast<size_t>(count), 0);
    m_icons.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        m_texts[static_cast<size_t>(i)] = (texts && texts[i]) ? texts[i] : "";
        m_data[static_cast<size_t>(i)] = data ? data[i] : 0;
        if (iconIds && iconIds[i] && module) {
            HICON icon = lw::LoadModuleIcon(module, iconIds[i], iconSize, iconSize, LR_SHARED);
            if (!icon)
                continue;
            // Shared icons, drawn at the size asked for.
            CLwIcon& holder = m_icons[static_cast<size_t>(i)];
            holder.SetIcon(icon, FALSE);
            holder.m_cx = holder.m_cy = iconSize;
            m_nIconWidth = std::max(m_nIconWidth, iconSize);
            m_nItemHeight = std::max(m_nItemHeight, iconSize);
        }
    }
    // Without a window the vectors just wait; OnCreate or PreSubclassWindow fills the window from
    // them later.
    if (m_hWnd)
        _Init();
}

int CComboListEntry::AddString(const char* text, HICON icon, DWORD data, int owned)
{
    m_texts.emplace_back(text ? text : "");
    m_data.push_back(data);
    CLwIcon holder;
    if (icon) {
        holder.SetIcon(icon, owned != 0 ? TRUE : FALSE);
        m_nIconWidth = std::max(m_nIconWidth, holder.m_cx);
        m_nItemHeight = std::max(m_nItemHeight, holder.m_cy);
    }
    // A holder is added even when there is no icon, because DrawItem uses the text's index on this
    // vector too.
    m_icons.push_back(std::move(holder));
    const int index = static_cast<int>(m_texts.size()) - 1;
    if (m_hWnd) {
        // Appended to the window as it is, so the selection stays what it was.
        const int at = CComboBox::AddString(m_texts.back());
        CComboBox::SetItemData(at, m_data.back());
        // Undoes the width sum used below to get back the widest text so far. With 16 pixel icons,
        // a dropped width of 124 gives 100; a new text of 120 then makes it 16 + 120 + 8 = 144.
        int widest = GetDroppedWidth() - m_nIconWidth - 8;
        if (CDC* dc = GetDC()) {
            const CSize size = dc->GetTextExtent(m_texts.back());
            widest = std::max(widest, static_cast<int>(size.cx));
            m_nItemHeight = std::max(m_nItemHeight, static_cast<int>(size.cy));
            ReleaseDC(dc);
        }
        SetItemHeight(-1, static_cast<UINT>(m_nItemHeight + 2));
        SetItemHeight(0, static_cast<UINT>(m_nItemHeight + 2));
        SetDroppedWidth(static_cast<UINT>(m_nIconWidth + widest + 8));
    }
    return index;
}

void CComboListEntry::ResetContent()
{
    if (m_hWnd)
        CComboBox::ResetContent();
    ReleaseIcons();
    m_texts.clear();
    m_data.clear();
}

HICON CComboListEntry::GetItemIcon(int index) const
{
    // Null stands both for an index out of range and for an item without an icon.
    if (index < 0 || index >= static_cast<int>(m_icons.size()))
        return nullptr;
    return m_icons[static_cast<size_t>(index)].m_hIcon;
}

// Copies in one direction only, unlike Init_ in the other class: strings the window already had
// are thrown away. m_nItemHeight only grows here, from the icon height up to the tallest text.
void CComboListEntry::_Init()
{
    CComboBox::ResetContent();
    int widest = 0;
    CDC* dc = GetDC();
    for (size_t i = 0; i < m_texts.size(); ++i) {
        const int at = CComboBox::AddString(m_texts[i]);
        CComboBox::SetItemData(at, m_data[i]);
        if (dc) {
            const CSize size = dc->GetTextExtent(m_texts[i]);
            widest = std::max(widest, static_cast<int>(size.cx));
            m_nItemHeight = std::max(m_nItemHeight, static_cast<int>(size.cy));
        }
    }
    if (dc)
        ReleaseDC(dc);
    // Index -1 sets the height of the closed field, and 0 that of the list rows, which share one
    // height in a fixed owner-drawn combo box.
    SetItemHeight(-1, static_cast<UINT>(m_nItemHeight + 2));
    SetItemHeight(0, static_cast<UINT>(m_nItemHeight + 2));
    SetDroppedWidth(static_cast<UINT>(m_nIconWidth + widest + 8));
    // ResetContent dropped the selection, so a refilled list starts at its first item; an empty
    // one stays without a selection.
    if (CComboBox::GetCurSel() < 0 && !m_texts.empty())
        CComboBox::SetCurSel(0);
}

// The ID must hold the row in its low word and the column in its high word, because OnPaint works
// out the cell from it.
BOOL CComboListEntry::CreateListCtrlItem(const RECT& rect, CWnd* parent, UINT id)
{
    CRect r = rect;
    // The height given to a drop-down combo box includes its open list, so the bottom of the
    // passed rectangle is ignored. With an item height of 16 and 3 texts it is 18 * 5 = 90 pixels.
    r.bottom = r.top + (m_nItemHeight + 2) * (static_cast<int>(m_texts.size()) + 2);
    return Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, r, parent, id);
}

BOOL CComboListEntry::PreCreateWindow(CREATESTRUCT& cs)
{
    // Sorting is taken out because the item ID serves as an index into the vectors, so window
    // order and vector order must agree.
    cs.style = (cs.style & ~static_cast<DWORD>(CBS_SORT)) | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED;
    return CComboBox::PreCreateWindow(cs);
}

void CComboListEntry::PreSubclassWindow()
{
    CComboBox::PreSubclassWindow();
    ModifyStyle(CBS_SORT, CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED);
    // A control taken over from a dialog has already had its WM_CREATE, so OnCreate does not run
    // for it and the list is filled here.
    _Init();
}

int CComboListEntry::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CComboBox::OnCreate(lpCreateStruct) == -1)
        return -1;
    _Init();
    return 0;
}

void CComboListEntry::MeasureItem(LPMEASUREITEMSTRUCT lpMIS)
{
    // A fixed owner-drawn combo box asks for this once, while it is being created. Later growth is
    // passed on with SetItemHeight.
    lpMIS->itemWidth = static_cast<UINT>(m_nIconWidth + 2);
    lpMIS->itemHeight = static_cast<UINT>(m_nItemHeight + 2);
}

LRESULT CComboListEntry::OnMoveListWindow(WPARAM window, LPARAM position)
{
    const HWND hwnd = reinterpret_cast<HWND>(window);
    // The handle is checked because the window may be gone by the time the message is handled. The
    // position packs x in the low word and y in the high one: 0x00640032 means x 50, y 100.
    if (hwnd && ::IsWindow(hwnd))
        ::SetWindowPos(hwnd, nullptr, LOWORD(position), HIWORD(position), 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    return 0;
}

void CComboListEntry::DrawItem(LPDRAWITEMSTRUCT lpDIS)
{
    CDC* dc = CDC::FromHandle(lpDIS->hDC);
    CRect rect = lpDIS->rcItem;
    const bool field = (lpDIS->itemState & ODS_COMBOBOXEDIT) != 0;
    // Clipping, colours and background mode are changed below; the RestoreDC at the end undoes
    // them together, on the disabled path as well.
    const int saved = dc->SaveDC();
    if (field) {
        // The closed field ignores the rectangle passed in and takes the client area without the
        // button. For a 100 by 20 client and a button width of 17, it runs from 2 to 79 across and
        // 2 to 18 down.
        GetClientRect(&rect);
        rect.DeflateRect(2, 2);
        rect.right -= m_nDropWidth + 2;
        dc->IntersectClipRect(&rect);
    }
    const int index = static_cast<int>(lpDIS->itemID);
    auto content = [&] {
        if (index < 0 || index >= static_cast<int>(m_texts.size()))
            return;
        const bool iconOnly = field && m_bIconOnly;
        const CString text = iconOnly ? CString() : m_texts[static_cast<size_t>(index)];
        CRect textRect = rect;
        const CLwIcon& icon = m_icons[static_cast<size_t>(index)];
        if (icon.m_hIcon) {
            const int x = text.IsEmpty() ? rect.left + (rect.Width() - icon.m_cx) / 2 : rect.left + 2;
            // The holder's size is passed explicitly, so an icon given to Init appears at the
            // requested size whatever its real one is.
            DrawIconEx(lpDIS->hDC, x, rect.top + (rect.Height() - icon.m_cy) / 2, icon.m_hIcon, icon.m_cx,
                       icon.m_cy, 0, nullptr, DI_NORMAL);
            if (!text.IsEmpty())
                textRect.left += m_nIconWidth + 4;
        }
        dc->SetBkMode(TRANSPARENT);
        dc->DrawText(text, &textRect, DT_SINGLELINE | DT_VCENTER);
    };
    if (!IsWindowEnabled()) {
        DrawDisabled(*dc, content);
    } else {
        if (lpDIS->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
            const bool selected = (lpDIS->itemState & ODS_SELECTED) != 0;
            dc->FillSolidRect(&rect, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
            dc->SetTextColor(GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
            content();
        }
        if (lpDIS->itemAction & ODA_FOCUS)
            dc->DrawFocusRect(&rect);
    }
    dc->RestoreDC(saved);
}

void CComboListEntry::OnPaint()
{
    CWnd* parent = GetParent();
    const int id = GetDlgCtrlID();
    // The cell is packed into the control ID: 0x00020005 is row 5, column 2. The top bit is masked
    // off and does not count towards the column.
    const int item = LOWORD(id);
    const int column = HIWORD(id) & 0x7FFF;
    RECT bounds{};
    // LVM_GETITEMRECT reads the wanted part from the left member before it overwrites the
    // rectangle.
    bounds.left = LVIR_BOUNDS;
    if (parent &&
        parent->SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&bounds))) {
        int left = bounds.left;
        int width = 0;
        // Adds up the widths of the columns before this one. With widths 100, 60 and 80 and a row
        // starting at 0, column 2 gets left 160 and width 80. The row's own left edge carries the
        // horizontal scroll position.
        for (int c = 0; c <= column; ++c) {
            LVCOLUMNA info{};
            info.mask = LVCF_WIDTH;
            if (!parent->SendMessage(LVM_GETCOLUMNA, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&info)))
                break;
            if (c < column)
                left += info.cx;
            else
                width = info.cx;
        }
        CRect now;
        GetWindowRect(&now);
        parent->ScreenToClient(&now);
        // Moving only on a difference matters: otherwise each paint would invalidate the parent
        // and could bring on the next paint. The height is not compared, as the combo box keeps
        // its own.
        if (now.left != left || now.top != bounds.top || now.right != left + width) {
            SetWindowPos(nullptr, left, bounds.top, width, now.Height(), SWP_NOZORDER);
            parent->Invalidate(FALSE);
        }
    }
    // Has to precede CPaintDC, which clips to the invalid area; this way the whole control is
    // redrawn, not just the part that was uncovered.
    Invalidate(TRUE);
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.DrawEdge(&client, BDR_SUNKENOUTER, BF_RECT);
    CRect button(client.right - m_nDropWidth - 4, client.top, client.right, client.bottom);
    dc.DrawFrameControl(&button, DFC_SCROLL, DFCS_SCROLLCOMBOBOX | (GetDroppedState() ? DFCS_PUSHED : 0));
    // Uses the list view's font so the text matches the cells around it. Without a parent or a
    // font set there, the DC keeps its default.
    CFont* font =
        parent ? CFont::FromHandle(reinterpret_cast<HFONT>(parent->SendMessage(WM_GETFONT))) : nullptr;
    CFont* old = font ? dc.SelectObject(font) : nullptr;
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_COMBOBOX;
    dis.CtlID = static_cast<UINT>(id);
    // With nothing selected this is -1, for which DrawItem fills the background but draws no icon
    // or text.
    dis.itemID = static_cast<UINT>(CComboBox::GetCurSel());
    dis.itemAction = ODA_DRAWENTIRE;
    // The field state makes DrawItem work out its own rectangle, and having the focus shows the
    // field in the highlight colours.
    dis.itemState = ODS_COMBOBOXEDIT | (::GetFocus() == m_hWnd ? ODS_SELECTED : 0);
    dis.hwndItem = m_hWnd;
    dis.hDC = dc.GetSafeHdc();
    dis.rcItem = client;
    dis.rcItem.left += 3;
    dis.rcItem.top += 3;
    dis.rcItem.bottom -= 3;
    dis.rcItem.right -= 3 + m_nDropWidth;
    DrawItem(&dis);
    // The list view's font is only borrowed, so it is taken out of the DC before the DC is
    // released.
    if (old)
        dc.SelectObject(old);
}
