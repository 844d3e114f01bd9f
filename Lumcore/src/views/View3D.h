#pragma once
// The control panel of the 3-D orthogonal port (dialog 152): the position on axes 2 to 5 and the
// display settings the port reads. It keeps no state: every value is read back from the view on
// each data exchange.
//
// THREAD-SAFETY: GUI thread.

#include "ViewPanel.h"

class CView3DPort;

class LUMCORE_API CView3D : public CViewPanel
{
  public:
    explicit CView3D(CView3DPort* port);
    ~CView3D() override;

    // The modeless panel as a child of parent.
    BOOL Create(CWnd* parent);
    LRESULT OnSetAxisPosition(WPARAM axis, LPARAM index) override;

    CView3DPort* m_pPort;
    CLogScrollEdit m_edit[4];

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void AfterPosition() override;
    void LoadControls();
    void LoadPageControls();
};
