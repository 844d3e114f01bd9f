#pragma once
// A group of radio buttons handled as one value: CRadioButton is bound to the first button and, at
// the first data exchange, binds the buttons that follow it up to the next group start. The value
// is the control id of the ticked button.
//
// THREAD-SAFETY: SetCurSel, SetCurIndex, operator= and CheckRadioButton may be called from any
// thread (the ticking is posted to the group's window); everything else runs on its thread.

#include "VkExport.h"
#include "mfc/CArray.h"
#include "mfc/afxctrls.h"

#include <atomic>
#include <memory>

class CDataExchange;
class CRadioButton;

class VKMFCUTILS_API CRadioNextButton : public CButton
{
  public:
    CRadioNextButton();
    ~CRadioNextButton() override;

    CRadioButton* m_pGroup = nullptr;
    DWORD m_dwValue = 0;

  protected:
    void Select();
    afx_msg void OnClicked();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()
};

class VKMFCUTILS_API CRadioButton : public CRadioNextButton
{
  public:
    // value 0 selects by index instead; flags bit 0: buttons of any kind join the group.
    explicit CRadioButton(DWORD value = 0, DWORD flags = 0);
    ~CRadioButton() override;

    // Custom statement and the texts of "<value>" per button index; owned by the caller.
    CString* m_pScript = nullptr;
    CStringArray* m_pScriptValues = nullptr;

    void DDX_Control(CDataExchange* pDX, int id);
    void SetCurSel(int value);
    CRadioButton& operator=(int value)
    {
        SetCurSel(value);
        return *this;
    }
    int CheckRadioButton(int value)
    {
        SetCurSel(value);
        return 1;
    }
    void SetCurIndex(int index);
    int GetValue() const { return static_cast<int>(m_dwCurValue.load()); }
    int GetCurSel() const { return GetValue(); }
    operator int() const { return GetValue(); }
    int GetCurIndex() const { return m_nCurIndex; }
    int GetPrevCurIndex() const { return m_nPrevIndex; }
    int GetPrevCurSel() const { return static_cast<int>(m_dwPrevValue.load()); }
    int GetCount() const { return m_nCount; }
    // The value of button i (0 the first), 0 out of range.
    DWORD GetButtonValue(int index) const;

    virtual void Sync();
    virtual void NotifyParent();
    virtual bool WriteScript();

  protected:
    bool Joins(HWND window) const;
    HWND ButtonWindow(int index) const;

    afx_msg LRESULT OnApp(WPARAM, LPARAM);
    afx_msg void OnEnable(BOOL bEnable);
    DECLARE_MESSAGE_MAP()

    std::unique_ptr<CRadioNextButton[]> m_pButtons;
    int m_nCount = 0;
    std::atomic<DWORD> m_dwCurValue;
    std::atomic<int> m_nCurIndex{-1};
    DWORD m_dwFlags;
    std::atomic<DWORD> m_dwPrevValue;
    std::atomic<int> m_nPrevIndex{0};
};

VKMFCUTILS_API void DDX_Control(CDataExchange* pDX, int id, CRadioButton& group);
