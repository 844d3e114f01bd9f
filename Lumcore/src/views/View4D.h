#pragma once
// The control panel of the tiled ports (dialog 153): the position on axes 1 to 5, the slices
// skipped between tiles and the display settings the tiled display reads. Every value lives in the
// view or the port and is read back on each data exchange.
//
// THREAD-SAFETY: GUI thread.

#include "ViewPanel.h"

#include "mfc/afxcmn.h"

class CView4DPort;

class LUMCORE_API CView4D : public CViewPanel
{
  public:
    // Makes the view show x across and y down inside a tile when its order says otherwise.
    explicit CView4D(CView4DPort* port);
    ~CView4D() override;

    BOOL Create(CWnd* parent);
    // The position edit of axis 1 to 5 shows the index (WM_USER+2 too). 1.
    LRESULT OnSetAxisPosition(WPARAM axis, LPARAM index) override;
    // The skip list's choice: the ports' slices to skip and the view's "Tile"; always recorded.
    void OnTileToSkip();

    CView4DPort* m_pPort;
    CLogScrollEdit m_edit[5];
    CComboBox m_skip;

  protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void AfterPosition() override;
    void LoadControls();
};
