#include "LwComboBox.h"

#include "BString.h"
#include "ShadeButton.h"
#include "VkDialog.h"
#include "VkRecording.h"
#include "VkWndUtils.h"

#include "gdi/icon.h"
#include "gdi/uidraw.h"
#include "mfc/afxdd_.h"
#include "win32/error.h"

#include <algorithm>
#include <type_traits>

void CLwComboBox::Icon::Release()
{
    if (owned && icon)
        DestroyIcon(icon);
    *this = Icon();
}

CLwComboBox::CLwComboBox(int iconOnly) : m_bIconOnly(iconOnly) {}

CLwComboBox::~CLwComboBox()
{
    for (Icon& icon : m_icons)
        icon.Release();
}

BEGIN_MESSAGE_MAP(CLwComboBox, CComboBox)
    ON_CONTROL_REFLECT(CBN_SELENDOK, &CLwComboBox::OnSelendok)
    ON_WM_DRAWITEM()
    ON_WM_MEASUREITEM()
END_MESSAGE_MAP()

void CLwComboBox::Resize(int count)
{
    count = std::max(0, count);
    for (size_t i = static_cast<size_t>(count); i < m_icons.size(); ++i)
        m_icons[i].Release();
    m_texts.resize(static_cast<size_t>(count));
    m_data.resize(static_cast<size_t>(count), 0);
    m_icons.resize(static_cast<size_t>(count));
    if (count == 0)
        m_icons.shrink_to_fit();
}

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
            CComboBox::GetLBText(i, m_texts[static_cast<size_t>(i)]);
            m_data[static_cast<size_t>(i)] = CComboBox::GetItemData(i);
        }
        SetCurSel(CComboBox::GetCurSel());
    }
    MeasureItems();
}

void CLwComboBox::MeasureItems()
{
    m_nIconWidth = m_nIconHeight = 0;
    bool anyIcon = false;
    for (const Icon& icon : m_icons)
        if (icon.icon) {
            anyIcon = true;
            m_nIconWidth = std::max(m_nIconWidth, icon.width);
            m_nIconHeight = std::max(m_nIconHeight, icon.height);
        }
    if (!m_hWnd)
        return;
    int widest = 0;
    if (CDC* dc = GetDC()) {
        for (const CString& text : m_texts)
            widest = std::max(widest, static_cast<int>(dc->GetTextExtent(text).cx));
        ReleaseDC(dc);
    }
    if (anyIcon)
        SetDroppedWidth(static_cast<UINT>(widest + m_nIconWidth + 2));
}

void CLwComboBox::Update(int index)
{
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

void CLwComboBox::SetItemIcon(int index, HICON icon, bool owned)
{
    Icon& holder = m_icons[static_cast<size_t>(index)];
    holder.Release();
    holder.icon = icon;
    holder.owned = owned;
    ICONINFO info{};
    if (icon && GetIconInfo(icon, &info)) {
        holder.width = static_cast<int>(info.xHotspot * 2);
        holder.height = static_cast<int>(info.yHotspot * 2);
        DeleteObject(info.hbmMask);
        DeleteObject(info.hbmColor);
    }
}

int CLwComboBox::AddString(const char* text, DWORD_PTR data, HICON icon, int owned)
{
    const int index = GetCount();
    Resize(index + 1);
    m_texts[static_cast<size_t>(index)] = text ? text : "";
    m_data[static_cast<size_t>(index)] = data;
    if (icon)
        SetItemIcon(index, icon, owned != 0);
    RefillWindow();
    return index;
}

void CLwComboBox::SetIcons(int count, HINSTANCE module, const UINT* ids)
{
    if (count > GetCount())
        Resize(count);
    for (int i = 0; ids && i < count; ++i) {
        if (!ids[i])
            continue;
        HICON shared = module == lw::UtilityModule() ? lw::UtilityStateIcon(ids[i]) : nullptr;
        if (!shared) {
            SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
            continue;
        }
        if (HICON icon = CopyIcon(shared))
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
    std::vector<UINT> ids(static_cast<size_t>(index + 1), 0);
    ids[static_cast<size_t>(index)] = id;
    SetIcons(index + 1, module, ids.data());
}

void CLwComboBox::DeleteString(const char* text)
{
    const int index = FindString(-1, text);
    if (index < 0)
        return;
    m_icons[static_cast<size_t>(index)].Release();
    m_texts.erase(m_texts.begin() + index);
    m_data.erase(m_data.begin() + index);
    m_icons.erase(m_icons.begin() + index);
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
    Init(nullptr, 0, static_cast<const DWORD*>(nullptr), -1);
}

void DDX_Control(CDataExchange* pDX, int id, CLwComboBox& combo)
{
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
        if (index < 0 || index >= GetCount())
            return;
        const bool inList = !(lpDIS->itemState & ODS_COMBOBOXEDIT);
        const CString text = (!inList && m_bIconOnly) ? CString() : m_texts[static_cast<size_t>(index)];
        CRect textRect = rect;
        const Icon& icon = m_icons[static_cast<size_t>(index)];
        if (icon.icon) {
            const int y = rect.top + (rect.Height() - icon.height) / 2;
            const int x = text.IsEmpty() ? rect.left + (rect.Width() - icon.width) / 2 : rect.left + 2;
            const int oldMode = dc->SetBkMode(TRANSPARENT);
            DrawIconEx(lpDIS->hDC, x, y, icon.icon, 0, 0, 0, nullptr, DI_NORMAL);
            dc->SetBkMode(oldMode);
            if (!text.IsEmpty())
                textRect.left += m_nIconWidth + 4;
        }
        if (!text.IsEmpty())
            dc->DrawText(text, &textRect, DT_SINGLELINE | DT_VCENTER);
    };
    if (!IsWindowEnabled()) {
        dc->SetTextColor(GetSysColor(COLOR_GRAYTEXT));
        content();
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
    if (lpDIS->itemAction & ODA_FOCUS)
        dc->DrawFocusRect(&rect);
}

void CLwComboBox::OnSelendok()
{
    const LONG before = lw::IsRecording() ? lw::RecorderLineCount() : -1;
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
    if (m_pScriptValues && m_pScriptValues->GetSize() > 0 && m_nCurSel >= 0 && m_nCurSel < m_pScriptValues->GetSize()) {
        const CBString value(static_cast<const char*>(m_pScriptValues->GetAt(m_nCurSel)));
        statement.Replace(u"<value>", value);
    }
    CBString line(u"%ms\r", statement);
    lw::RecordStatement(line);
    return true;
}
