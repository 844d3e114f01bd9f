#pragma once
// What the panels of the 2-D, 3-D and tiled ports share: the modeless window from a template of
// the library, the rows of position edits (the index shown from 1, each edit recording its own
// statement), the switches every panel has, Enter and Escape kept from closing the panel, and the
// tool-tip texts answered by the main window from the library's strings.
//
// THREAD-SAFETY: GUI thread.

#include "LumcoreExport.h"

#include "LogScrollEdit.h"
#include "mfc/CDialog.h"

class CLumwiseView;
class CViewPort;
class CComboBox;

class LUMCORE_API CViewPanel : public CDialog
{
  public:
    // The panel's position edits hold axes firstAxis .. firstAxis + count - 1. A scale switch calls
    // the port's SetZoom(-1, scaleZoomFlags) and, with resizeTrackers, tells the trackers the
    // view's new size.
    CViewPanel(CViewPort* port, CLogScrollEdit* edits, int firstAxis, int count, int scaleZoomFlags,
               bool resizeTrackers);

    // The position edit of the axis shows the index (WM_USER+2 too). 1.
    virtual LRESULT OnSetAxisPosition(WPARAM axis, LPARAM index) = 0;
    // Moves the view along the axis, under the buffer lock and then the drawing lock.
    void SetPosition(int axis, int index);

    // The port's switches: the check box shown and the view's flag set; FALSE (nothing changed)
    // while the panel has no window.
    BOOL ShowCursorSwitch(BOOL show);
    BOOL UpdatePositionSwitch(BOOL update);
    // The controls loaded from the view again, while the panel has a window.
    void Reload();

    // The control ids of the row of an axis (1 to 5).
    static int EditId(int axis);
    static int LabelId(int axis);
    static int ScrollId(int axis);

  protected:
    // The modeless panel of the template as a child of parent, with tool tips.
    BOOL CreatePanel(UINT templateId, CWnd* parent);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override {}
    // After a position change, once both locks are released (the status panes).
    virtual void AfterPosition() {}
    // The edits' data exchange.
    void ExchangePositions(CDataExchange* pDX);
    // Each row: the current position applied again (clamped by the view) and shown, the axis
    // label, the row enabled when the document has the axis; the channel row (axis 1) only
    // with channelRow.
    void LoadAxisRows(bool channelRow);
    // The check boxes of the switches the template holds, from the view.
    void LoadSwitches();
    // The hosting page's axis-order list: every ordered choice of shown distinct axes from 2 up,
    // "%s %s ..." of their labels, the view's order selected. Null without the list.
    CComboBox* FillAxisOrderList(int shown);

    afx_msg LRESULT OnSetAxisPositionMessage(WPARAM axis, LPARAM index);
    afx_msg BOOL OnToolTipNotify(UINT id, NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()

    CViewPort* m_pViewPort;
    CLogScrollEdit* m_pEdits;
    int m_nFirstAxis;
    int m_nEditCount;
    int m_nScaleZoomFlags;
    bool m_bResizeTrackers;
};
