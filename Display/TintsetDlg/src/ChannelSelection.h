#pragma once
// CChannelSelection: the channel strip of the tint colour page. Each channel is a column of a colour
// area, its number and its visibility cell, placed by its low and high edge along the strip's axis;
// channels are gathered into groups whose borders the user drags sideways. The owner fills the
// records (m_aItems sized to the channel count, m_aBorders to one more), sets m_bLayoutPending and
// invalidates; the strip reports clicks (code 0) and border moves (code 1) with WM_NOTIFY.
//
// THREAD-SAFETY: GUI thread only; a border drag runs a nested message loop.

#include "TintsetDlg/TintsetDlgExport.h"

#include "mfc/CArray.h"
#include "mfc/afxwin.h"

namespace lw::tintsetdlg
{

struct SChannelSelectionItemInfo {
    int nChannel = -1;
    double dLow = 0.0;
    double dHigh = 0.0;
    COLORREF crColor = 0;
    CRect rcColumn;
    CRect rcColor;
    CRect rcLabel;
    CRect rcCheck;
    unsigned bGroupEnd : 1 = 0;    // a group border lies after this channel
    unsigned bVisible : 1 = 0;     // the visibility cell is switched on
    unsigned bColorAnchor : 1 = 0; // a colour of the owner's list sits here
};

// Code 0: a click on the colour area (action 0) or a visibility switch (action 2).
struct SChannelSelectionNotify {
    NMHDR hdr;
    int iItem;
    int iAction;
    SChannelSelectionItemInfo* pItem;
};

// Code 1: a group border moved from after pItemFrom to after pItemTo.
struct SChannelSelectionMoveNotify {
    NMHDR hdr;
    SChannelSelectionItemInfo* pItemFrom;
    SChannelSelectionItemInfo* pItemTo;
};

class TINTSETDLG_API CChannelSelection : public CButton
{
    DECLARE_DYNCREATE(CChannelSelection)
  public:
    enum Part { kNoPart = 0, kColor, kLabel, kVisibility, kBorder };
    struct Hit {
        int item = -1; // the channel, or the channel before the border
        Part part = kNoPart;
    };
    static constexpr int kNotifyClick = 0;
    static constexpr int kNotifyMove = 1;
    static constexpr int kActionColor = 0;
    static constexpr int kActionVisible = 2;

    CChannelSelection();
    ~CChannelSelection() override;

    // Computes the rectangles from the records and the client size.
    void Layout();
    // What lies under a client point (item -1: no hit).
    Hit HitTest(CPoint point) const;
    // Draws the strip on dc (off screen, then the clip box is copied).
    void Paint(CDC* dc);
    // Drags the border after channel k; the parent's answer to code 1, or FALSE.
    LRESULT MoveBorder(int k);
    // Icons stand for the visibility state (no channel 1 to 15 pixels wide).
    bool UsesIcons() const;
    // The number row's text of channel n (from 1): its last digit, or n itself at a multiple of ten.
    static CString NumberText(int n);

    bool m_bLayoutPending = false;
    int m_nColorHeight = 10;
    CArray<SChannelSelectionItemInfo> m_aItems;
    CArray<CRect> m_aBorders;
    bool m_bToggleVisible = true;

  protected:
    void PreSubclassWindow() override;
    void DrawItem(LPDRAWITEMSTRUCT item) override;

    afx_msg int OnCreate(LPCREATESTRUCT create);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

  private:
    void Bind();
    LRESULT Clicked(CPoint point);
    LRESULT NotifyParent(NMHDR* header, int code);
};

// The label font of the library's strips (Arial, 7 points).
TINTSETDLG_API CFont* LabelFont();

} // namespace lw::tintsetdlg
