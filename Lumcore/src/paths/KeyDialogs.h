#pragma once
// The shortcut-key dialogs: the key list ("Accelerator Key Definition"), the definition of one key
// ("Key Definition", with capture of window paths by mouse) and the key-capture field.
//
// THREAD-SAFETY: GUI thread; the dialogs are modal.

#include "LumcoreExport.h"

#include "KeyList.h"

#include "ListCtrlEx.h"
#include "VkDialog.h"

#include "mfc/afxwin.h"

// An edit field that shows the key combination pressed in it; its keys never reach the edit.
class LUMCORE_API CHotKeyCtrlEx : public CEdit
{
  public:
    CHotKeyCtrlEx() = default;
    void SetHotKey(DWORD key);
    void SetHotKey(WORD virtualKey, WORD modifiers);
    DWORD GetHotKey() const { return m_key.m_dwKey; }
    void GetHotKey(WORD& virtualKey, WORD& modifiers) const;
    BOOL PreTranslateMessage(MSG* msg) override;

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    CKeyEntry m_key;
};

class LUMCORE_API CKeyNew : public CLwDialog
{
  public:
    CKeyNew(CKeyList* list, CWnd* parent = nullptr);
    // The key being defined (set before DoModal to change an entry).
    CKeyEntry m_entry;

    BOOL PreTranslateMessage(MSG* msg) override;

  protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnClear();
    afx_msg void OnSelectByMouse();
    DECLARE_MESSAGE_MAP()

  private:
    CKeyList* m_pList;
    CHotKeyCtrlEx m_keyField;
    bool m_bLoaded = false;
};

class LUMCORE_API CKeyDef : public CLwDialog
{
  public:
    explicit CKeyDef(CWnd* parent = nullptr);
    // The list the dialog edits; an owner takes it back after OK.
    CKeyList m_list;
    // The "Swap Y Z arrow keys" check box; stored (bLwSwapYZKeys and "View"/"SwapYZKeys") when
    // the dialog closes, after OK and Cancel alike.
    int m_bSwapYZ = 0;

    // Sorts by the key (column 0) or by the definition, empty definitions last (column 1).
    void SortBy(int column);

  protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    afx_msg void OnAdd();
    afx_msg void OnChange();
    afx_msg void OnRemove();
    DECLARE_MESSAGE_MAP()

  private:
    void ShowList();
    CListCtrlEx m_listCtrl;
    bool m_bColumns = false;
};

// Runs the key list dialog without a parent. On the list a program set with
// lw::SetConfiguredKeyList it edits a copy, given back (bar rebuilt, store called) after OK only;
// without one on an empty list, whose lasting effect is the Swap Y Z setting.
LUMCORE_API void ConfigureKeys();

namespace lw
{
// The key list ConfigureKeys edits and what stores it after OK (may be null); null for none.
using KeyListStore = void (*)(CKeyList& list);
LUMCORE_API void SetConfiguredKeyList(CKeyList* list, KeyListStore store);
} // namespace lw
