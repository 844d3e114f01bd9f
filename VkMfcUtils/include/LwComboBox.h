#pragma once
// CLwComboBox: an owner-drawn drop-down list with an icon and a text per item. It keeps its own
// copy of texts, data, icons and selection, so it can be filled and read before its window exists;
// a user's choice goes to the owner as a command of the control's id and is recorded.
//
// THREAD-SAFETY: used on the thread that owns its window; the copy may be filled before the window
// exists by the code that constructs it.

#include "VkExport.h"
#include "VkIcon.h"
#include "mfc/CArray.h"
#include "mfc/afxctrls.h"
#include "mfc/commctrl.h"

#include <vector>

class CDataExchange;
class CBString;

class VKMFCUTILS_API CLwComboBox : public CComboBox
{
  public:
    explicit CLwComboBox(int iconOnly = 1);
    ~CLwComboBox() override;

    // Custom statement and the texts of "<value>" per item; owned by the caller.
    CString* m_pScript = nullptr;
    CStringArray* m_pScriptValues = nullptr;

    // Null texts give empty items, null data 0; the selection is clamped to -1 .. count - 1.
    void Init(const char* const* texts, int count, const DWORD* data = nullptr, int selection = -1);
    void Init(const char* const* texts, int count, const int* data, int selection = -1);
    void Init(const char* const* texts, int count, void* const* data, int selection = -1);

    int GetCurSel() const { return m_nCurSel; }
    int SetCurSel(int index);
    int SelectIndex(int index) { return SetCurSel(index); }
    const CString& GetCurString() const { return m_strCur; }
    DWORD_PTR GetCurData() const { return m_dwCurData; }
    void* GetCurDataPtr() const { return reinterpret_cast<void*>(m_dwCurData); }
    int GetCount() const { return static_cast<int>(m_texts.size()); }
    CString GetLBText(int index) const;
    void GetLBText(int index, CString& text) const;
    DWORD_PTR GetItemData(int index) const;
    void SetItemData(int index, DWORD_PTR data);
    int FindString(const char* text) const { return FindString(-1, text); }
    int FindString(int start, const char* text) const;
    int FindStringExact(int start, const char* text) const { return FindString(start, text); }
    int FindData(DWORD_PTR data) const;
    int FindPtr(void* data) const { return FindData(reinterpret_cast<DWORD_PTR>(data)); }
    int SelectString(int start, const char* text);
    int SelectString(const char* text) { return SelectString(-1, text); }
    int SelectData(DWORD_PTR data) { return SetCurSel(FindData(data)); }
    int SetCurData(DWORD_PTR data) { return SelectData(data); }
    int SetCurPtr(void* data) { return SelectData(reinterpret_cast<DWORD_PTR>(data)); }
    int SelectDataPtr(void* data) { return SelectData(reinterpret_cast<DWORD_PTR>(data)); }
    int AddString(const char* text, DWORD_PTR data = 0, HICON icon = nullptr, int owned = 0);
    int AddStringPtr(const char* text, void* data, HICON icon = nullptr, int owned = 0)
    {
        return AddString(text, reinterpret_cast<DWORD_PTR>(data), icon, owned);
    }
    // Icons of the module in their natural size, owned; one that does not load leaves the item's
    // icon as it was.
    void SetIcons(int count, HINSTANCE module, const UINT* ids);
    void SetIcon(int index, HINSTANCE module, UINT id);
    void DeleteString(const char* text);
    void ResetContent();

    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;
    virtual bool WriteScript();

    friend VKMFCUTILS_API void DDX_Control(CDataExchange* pDX, int id, CLwComboBox& combo);

  protected:
    void Init_();
    void Resize(int count);
    void MeasureItems();
    void Update(int index);
    // After a change of the copy; unlike the first exchange, an emptied copy empties the window
    // instead of taking the window's old items back.
    void RefillWindow();
    void SetItemIcon(int index, HICON icon, bool owned);
    template <class T> void InitWith(const char* const* texts, int count, const T* data, int selection);

    afx_msg void OnSelendok();
    // The main window's tip for the control followed by ": " and the current text.
    afx_msg BOOL OnNotifyTTNNeedText(UINT id, NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()

    int m_bIconOnly;
    int m_nIconWidth = 0;
    int m_nIconHeight = 0;
    std::vector<CString> m_texts;
    std::vector<DWORD_PTR> m_data;
    std::vector<CLwIcon> m_icons;
    int m_nCurSel = -1;
    CString m_strCur;
    DWORD_PTR m_dwCurData = 0;
};

VKMFCUTILS_API void DDX_Control(CDataExchange* pDX, int id, CLwComboBox& combo);

// CComboListEntry: an owner-drawn combo box of entries with a text, an icon and a data value. Inside
// one cell of a list control (its parent) its control id carries the cell: the low word the item,
// the high word (15 bits) the column; it follows the cell on every paint. It paints itself
// completely; in a dialog it stays where the template puts it.
class VKMFCUTILS_API CComboListEntry : public CComboBox
{
  public:
    // Icons are the module's, shared, at iconSize; an item whose icon does not load has none.
    CComboListEntry(int count = 0, const char** texts = nullptr, DWORD* data = nullptr,
                    HINSTANCE module = nullptr, UINT* iconIds = nullptr, int iconSize = 0);
    ~CComboListEntry() override;

    void Init(int count, const char** texts, DWORD* data, HINSTANCE module, UINT* iconIds, int iconSize);
    int AddString(const char* text, HICON icon = nullptr, DWORD data = 0, int owned = 0);
    void ResetContent();
    // The entry's icon (null when it has none or the index is outside the list).
    HICON GetItemIcon(int index) const;
    BOOL CreateListCtrlItem(const RECT& rect, CWnd* parent, UINT id);

    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

    // Set by the owner: the width of the drop-down button, and whether the closed box shows only the
    // selected entry's icon, centred, without its text.
    int m_nDropWidth;
    int m_bIconOnly = 0;

  protected:
    void PreSubclassWindow() override;
    void _Init();
    void ReleaseIcons();

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnPaint();
    afx_msg LRESULT OnMoveListWindow(WPARAM window, LPARAM position);
    DECLARE_MESSAGE_MAP()

    std::vector<CString> m_texts;
    std::vector<DWORD> m_data;
    std::vector<CLwIcon> m_icons;
    int m_nIconWidth = 0;
    int m_nItemHeight = 0;
};
