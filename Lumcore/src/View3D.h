#pragma once
// The control panel of the 3-D orthogonal port (dialog 152): the position on axes 2 to 5 and the
// display settings the port reads. It keeps no state: every value is read back from the view on
// each data exchange.
//
// THREAD-SAFETY: GUI thread.

#include "LumcoreExport.h"

#include "LogScrollEdit.h"
#include "mfc/CDialog.h"

class CView3DPort;

class LUMCORE_API CView3D : public CDialog
{
  public:
    explicit CView3D(CView3DPort* port);
    ~CView3D() override;

    // The modeless panel as a child of parent.
    BOOL Create(CWnd* parent);
    // The position edit of the axis shows the index (WM_USER+2 too). 1.
    LRESULT OnSetAxisPosition(WPARAM axis, LPARAM index);
    // Moves the view along the axis, under the buffer lock and then the drawing lock.
    void SetPosition(int axis, int index);

    CView3DPort* m_pPort;
    CLogScrollEdit m_edit[4];

  protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override {}
    void LoadControls();
    void LoadPageControls();

    afx_msg LRESULT OnSetAxisPositionMessage(WPARAM axis, LPARAM index);

    DECLARE_MESSAGE_MAP()
};
