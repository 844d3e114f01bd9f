#pragma once
// CLwButton: the shaded button of the dialogs. It keeps its check and enable state while its
// window does not exist yet or belongs to another thread, hands a click to its parent and records
// one statement per user click unless the parent's handler recorded one itself.
//
// THREAD-SAFETY: SetCheck and ThreadSafeEnableWindow may be called from any thread (they post to
// the window); everything else runs on the window's thread.

#include "BString.h"
#include "ShadeButton.h"
#include "VkExport.h"
#include "mfc/CArray.h"

#include <atomic>

class CDataExchange;

class VKMFCUTILS_API CLwButton : public CxShadeButton
{
  public:
    explicit CLwButton(int check = 0);
    ~CLwButton() override;

    // Custom statement and the texts of "<value>" per check state; owned by the button's owner.
    CString* m_pScript = nullptr;
    CStringArray* m_pScriptValues = nullptr;

    int GetCheck() const { return m_nCheck; }
    void SetCheck(int check);
    BOOL ThreadSafeEnableWindow(BOOL enable);
    // The statement that records the current state; empty when none can be made.
    CBString GetScript();
    virtual bool WriteScript();

    friend VKMFCUTILS_API void DDX_Control(CDataExchange* pDX, int id, CLwButton& button);

  protected:
    afx_msg void OnClicked();
    afx_msg void OnEnable(BOOL bEnable);
    afx_msg LRESULT OnDelayedEnable(WPARAM enable, LPARAM);
    DECLARE_MESSAGE_MAP()

    // Atomic: SetCheck and ThreadSafeEnableWindow may run on any thread.
    std::atomic<int> m_nCheck;
    std::atomic<int> m_nEnable{-1};
};

VKMFCUTILS_API void DDX_Control(CDataExchange* pDX, int id, CLwButton& button);
