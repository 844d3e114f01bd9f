#pragma once
// CViewProps, the one "View Settings" sheet the image views share, and CViewPage, the page on which
// a view's display mode, axis order and zoom are chosen.
//
// The active view fills the sheet with its pages; an activation that arrives while the sheet
// changes its pages waits as the pending view and runs when the outermost page operation ends.
//
// THREAD-SAFETY: GUI thread only.

#include "LumcoreExport.h"
#include "ViewPort.h"

#include "VkPropPage.h"
#include "mfc/CArray.h"
#include "mfc/afxcmn.h"
#include "mfc/afxctrls.h"

class CLumwiseView;
class CView;

class LUMCORE_API CViewProps : public CVkPropertySheet
{
    DECLARE_DYNAMIC(CViewProps)
  public:
    CViewProps(UINT nIDCaption, CWnd* parent = nullptr, UINT selectPage = 0,
               CViewProps** ownerSlot = nullptr);
    CViewProps(const char* caption, CWnd* parent = nullptr, UINT selectPage = 0,
               CViewProps** ownerSlot = nullptr);
    ~CViewProps() override;

    // Pages that are no CLwPropPage, and pages already in the sheet, are ignored.
    void AddPage(CPropertyPage* page);
    // A page or index the sheet does not hold is ignored. The active page hands the activation
    // to page 1 (when it is page 0) or page 0 first.
    void RemovePage(CPropertyPage* page);
    void RemovePage(int index);
    // Last to first, without the pending-view replay.
    void RemoveAllPages();
    // Removes and deletes every page, last to first.
    void DeleteAllPages();
    // Makes the page the first one (a page already present stays where it is); the sheet is
    // repainted in every case.
    void InsertPage(CPropertyPage* page, BOOL activate);
    int GetPageIndex(CPropertyPage* page);
    CPropertyPage* GetPage(int index) const;
    BOOL SetActivePage(int index);
    BOOL SetActivePage(CPropertyPage* page);
    // At depth 0, runs the activation of the pending view, if any.
    void HandleActiveViewChangeInChangePages();
    // A view that goes is never replayed.
    void ForgetView(CView* view);

    CViewProps** m_ppOwner;
    int m_nChangeDepth = 0;
    CView* m_pPendingView = nullptr;

  protected:
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg BOOL OnNcCreate(LPCREATESTRUCT cs);
    afx_msg void OnContextMenu(CWnd* wnd, CPoint point);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

  private:
    // Raises the change depth for one operation; the replay follows its end.
    struct Depth {
        explicit Depth(CViewProps* s) : sheet(s) { ++sheet->m_nChangeDepth; }
        ~Depth() { --sheet->m_nChangeDepth; }
        CViewProps* sheet;
    };
};

// The slider position of a view zoom: the port's rounding (trunc((zoom - 1) * 5 + 0.5), at least
// 0), so the slider and the port always name the same code.
LUMCORE_API int ZoomCodeOfZoom(double zoom);

class LUMCORE_API CViewPage : public CLwPropPage
{
    DECLARE_DYNAMIC(CViewPage)
  public:
    explicit CViewPage(CLumwiseView* view = nullptr);
    ~CViewPage() override;

    // The statement templates and values the scriptable View object installs.
    CString m_strModeStatement;
    CStringArray m_astrModeValues;
    CString m_strAxisStatement;
    CString m_strZoomStatement;
    int m_nZoomPercent = 0;
    CString m_strZoomText;
    CComboBox m_axisList;
    CSliderCtrl m_zoomSlider;
    CComboBox m_modeList;
    CLumwiseView* m_pView;
    // Where the port's panel goes in the page (the place of the invisible button 1025).
    CPoint m_panelPlace{0, 0};

    // Fills the mode list for the view's document and selects mode.
    void FillModes(int mode);
    // Shows zoom (a factor); code -1 leaves the slider.
    void SetZoomText(int code, double zoom);
    // The view's port changed: its panel moves into the page and the controls are read again.
    // Called under the buffer lock and the drawing lock.
    void OnNewPort();

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    // The port's panel into the page at the place marker.
    void PlacePanel();

    afx_msg void OnModeDropDown();
    afx_msg void OnModeChosen();
    afx_msg void OnAxisChosen();
    afx_msg void OnHScroll(UINT code, UINT position, CScrollBar* bar);
    afx_msg LRESULT OnZoomMessage(WPARAM code, LPARAM zoomBits);
    INT_PTR OnToolHitTest(CPoint point, TOOLINFOA* info) const override;
    DECLARE_MESSAGE_MAP()
};
