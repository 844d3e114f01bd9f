#pragma once
// The control panel of the 2-D image port (dialog 151): the position on axes 2 to 5, the play
// timer through one further axis (looping or bouncing, 1 to 25 steps a second) and the display
// settings the port reads. Every value is read back from the view on each data exchange; only the
// animation state is the panel's own.
//
// THREAD-SAFETY: GUI thread.

#include "ViewPanel.h"

#include "mfc/afxcmn.h"

class CView2DPort;

class LUMCORE_API CView2D : public CViewPanel
{
  public:
    explicit CView2D(CView2DPort* port);
    ~CView2D() override;

    // The modeless panel as a child of parent.
    BOOL Create(CWnd* parent);
    LRESULT OnSetAxisPosition(WPARAM axis, LPARAM index) override;
    // GO pressed, the panel made or the speed changed: (re)starts or stops the play timer.
    void OnGo();
    // One step of the animation (a timer tick).
    void Step();
    // The axis played through (the animation list's selection), -1 for none.
    int AnimationAxis();

    CView2DPort* m_pPort;
    CLogScrollEdit m_edit[4];
    CComboBox m_animateAxis;
    UINT_PTR m_nTimer = 0;
    UINT m_nPeriod = 0;
    int m_bBounce = 0;
    int m_nDirection = 1;
    int m_nSpeed = 5;

  protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Fills the controls from the view (loading only; saving reads nothing back).
    void LoadControls();
    void LoadPageControls();

    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnHScroll(UINT code, UINT position, CScrollBar* bar);
    afx_msg void OnDestroy();

    DECLARE_MESSAGE_MAP()
};
