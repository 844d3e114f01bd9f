#pragma once
// CLwToolBar: the named tool bar every tool bar of the system is built on. It docks on the
// application's main frame with a stable id, takes its bitmaps and strings from a resource module,
// records button clicks whose command recorded nothing, and announces itself to the main menu.
//
// THREAD-SAFETY: GUI thread only.

#include "LwControlBar.h"
#include "VkExport.h"

#include "mfc/afxext.h"

// Sends a command back to the control that sent it, so that a tool bar can be its own command
// owner. One instance; its window is a hidden child of the application's main window.
class VKMFCUTILS_API CToolBarReflectWnd : public CWnd
{
  public:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // The instance, its window created on first need; null without a main window.
    static CToolBarReflectWnd* Get();
};

class VKMFCUTILS_API CLwToolBar : public CToolBar, public CLwControlBar
{
    DECLARE_DYNAMIC(CLwToolBar)
  public:
    CLwToolBar();
    ~CLwToolBar() override;

    // Docks the bar on the main frame under its name; toolbarResource 0 leaves it without buttons.
    BOOL Create(const char* name, HINSTANCE module, UINT toolbarResource, DWORD style);
    // 4 announces the bar to the main menu, 5 its removal.
    virtual LRESULT LoadMenuA(DWORD flags);
    // The bar's own text of the button, else its tool-tip text; empty when none.
    CString GetToolButtonText(int index);
    BOOL SetStatusText(int nHit) override;
    // The bar itself: its button commands come back to it (through CToolBarReflectWnd), where
    // OnCommand of a derived bar handles them. Any other window becomes the command owner.
    void SetOwner(CWnd* owner);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    HINSTANCE m_hResModule;
    UINT m_nNotifyDarkWindowMsg;

  protected:
    afx_msg void OnDestroy();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnNcLButtonDown(UINT nHitTest, CPoint point);
    afx_msg LRESULT OnDelayedLayout(WPARAM, LPARAM);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint pos);
    afx_msg BOOL OnCommandRange(UINT id);
    afx_msg void OnUpdateCommandRange(CCmdUI* pCmdUI);
    afx_msg void OnCustomDraw(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg BOOL OnToolTipText(UINT id, NMHDR* pNMHDR, LRESULT* pResult);

    DECLARE_MESSAGE_MAP()

  private:
    bool m_bInCommand = false;   // inside OnCommand: the range handler ends an unhandled command
    bool m_bInUpdate = false;    // asking the owner: its routing may lead back to the bar
    bool m_bUnannounced = false; // a failed Create destroys a bar the main menu never heard of
    void DrawCaption(NMTBCUSTOMDRAW& cd);
};
