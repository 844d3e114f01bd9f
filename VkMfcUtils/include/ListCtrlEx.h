#pragma once
// CListCtrlEx: a report-view list that draws its rows itself: full-row selection, a check mark per
// row (several ticked rows, or one), shortened texts, and its own notifications to the parent
// (-196 after a vertical scroll, -197 on every press, -198 when a click toggled a check mark).
// The check marks are the state images of the library's bitmap 131 (0 an empty box, 1 a ticked box,
// red transparent), set as the state image list on the first SetCheck.
//
// THREAD-SAFETY: used on the thread that owns its window.

#include "VkExport.h"
#include "mfc/afxcmn.h"

// The record of the list's own notifications: the header, then two integers.
struct NMLISTCTRLEX {
    NMHDR hdr;
    int32_t iItem;
    int32_t iSubItem;
};
constexpr UINT LCEN_VSCROLL = static_cast<UINT>(-196);
constexpr UINT LCEN_LBUTTONDOWN = static_cast<UINT>(-197);
constexpr UINT LCEN_CHECKCHANGED = static_cast<UINT>(-198);

class VKMFCUTILS_API CListCtrlEx : public CListCtrl
{
  public:
    CListCtrlEx();
    ~CListCtrlEx() override;

    BOOL SetFullRowSel(BOOL fullRow);
    BOOL GetFullRowSel() const { return m_bFullRowSel; }
    BOOL SetMultiCheck(BOOL multi);
    BOOL GetMultiCheck() const { return m_bMultiCheck; }
    // Several checks: -1 toggles, 0 clears, 1 sets. One check: the row becomes the ticked one.
    void SetCheck(int row, int check);
    // Several checks: the row's mark; one check: the ticked row.
    int GetCheck(int row) const;
    void SetIconIndex(int row, int index);
    int GetFirstSelectedItem() const;
    BOOL SelectItem(int row, BOOL select);
    // The text, or as much of it as fits with "..." (at least one character); any length.
    static CString MakeShortString(CDC* dc, const char* text, int columnWidth, int offset);

    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

    BOOL m_bClientWidthSel = TRUE;
    int m_nCheckedItem = -1;

  protected:
    void Notify(UINT code, int item, int subItem);

    void RepaintSelection();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg LRESULT OnSetImageList(WPARAM, LPARAM);
    afx_msg LRESULT OnSetTextColor(WPARAM, LPARAM);
    afx_msg LRESULT OnSetTextBkColor(WPARAM, LPARAM);
    afx_msg LRESULT OnSetBkColor(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

    BOOL m_bFullRowSel = FALSE;
    BOOL m_bMultiCheck = FALSE;
    CImageList m_CheckImages; // from bitmap 131 on the first SetCheck with a window
    int m_cxClient = 0;
    int m_nStateImageOffset = 0; // the state images' width on Windows versions before 4
    COLORREF m_clrText;
    COLORREF m_clrTextBk;
    COLORREF m_clrBkgnd;
};
