#pragma once
// Control bars: CControlBar and its tool bar ("ToolbarWindow32"), status bar ("msctls_statusbar32")
// and dialog bar, the dock bars on the four sides of a frame, floating mini frames, and CDockState,
// the layout kept in profile sections. Bars are child windows of a dock bar (docked) or of the dock
// bar inside a CMiniDockFrameWnd (floating); the frame's RecalcLayout places the four dock bars
// and gives the rest to the view or the MDI client.
//
// THREAD-SAFETY: bars and frames live on the GUI thread.

#include "mfc/CArray.h"
#include "mfc/CDialog.h"
#include "mfc/CFrameWnd.h"
#include "mfc/commctrl.h"

#include <string>
#include <vector>

class CDockBar;
class CDockState;

// --- Bar styles (CBRS_*) ---
constexpr DWORD CBRS_NOALIGN = 0x00000000;
constexpr DWORD CBRS_FLOATING = 0x00000001;
constexpr DWORD CBRS_SIZE_FIXED = 0x00000002;
constexpr DWORD CBRS_SIZE_DYNAMIC = 0x00000004;
constexpr DWORD CBRS_HIDE_INPLACE = 0x00000008;
constexpr DWORD CBRS_TOOLTIPS = 0x00000010;
constexpr DWORD CBRS_FLYBY = 0x00000020;
constexpr DWORD CBRS_FLOAT_MULTI = 0x00000040;
constexpr DWORD CBRS_BORDER_3D = 0x00000080;
constexpr DWORD CBRS_BORDER_LEFT = 0x00000100;
constexpr DWORD CBRS_BORDER_TOP = 0x00000200;
constexpr DWORD CBRS_BORDER_RIGHT = 0x00000400;
constexpr DWORD CBRS_BORDER_BOTTOM = 0x00000800;
constexpr DWORD CBRS_BORDER_ANY = 0x00000F00;
constexpr DWORD CBRS_ALIGN_LEFT = 0x00001000;
constexpr DWORD CBRS_ALIGN_TOP = 0x00002000;
constexpr DWORD CBRS_ALIGN_RIGHT = 0x00004000;
constexpr DWORD CBRS_ALIGN_BOTTOM = 0x00008000;
constexpr DWORD CBRS_ALIGN_ANY = 0x0000F000;
constexpr DWORD CBRS_GRIPPER = 0x00400000;
constexpr DWORD CBRS_ALL = 0x0040FFFF;
constexpr DWORD CBRS_ORIENT_HORZ = CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM;
constexpr DWORD CBRS_ORIENT_VERT = CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT;
constexpr DWORD CBRS_ORIENT_ANY = CBRS_ORIENT_HORZ | CBRS_ORIENT_VERT;
constexpr DWORD CBRS_LEFT = CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT;
constexpr DWORD CBRS_TOP = CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM;
constexpr DWORD CBRS_RIGHT = CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT;
constexpr DWORD CBRS_BOTTOM = CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP;

// --- Window ids of the framework's bars ---
constexpr UINT AFX_IDW_CONTROLBAR_FIRST = 0xE800;
constexpr UINT AFX_IDW_CONTROLBAR_LAST = 0xE8FF;
constexpr UINT AFX_IDW_TOOLBAR = 0xE800;
constexpr UINT AFX_IDW_STATUS_BAR = 0xE801;
constexpr UINT AFX_IDW_PREVIEW_BAR = 0xE802;
constexpr UINT AFX_IDW_RESIZE_BAR = 0xE803;
constexpr UINT AFX_IDW_DIALOGBAR = 0xE805;
constexpr UINT AFX_IDW_DOCKBAR_TOP = 0xE81B;
constexpr UINT AFX_IDW_DOCKBAR_LEFT = 0xE81C;
constexpr UINT AFX_IDW_DOCKBAR_RIGHT = 0xE81D;
constexpr UINT AFX_IDW_DOCKBAR_BOTTOM = 0xE81E;
constexpr UINT AFX_IDW_DOCKBAR_FLOAT = 0xE81F;
constexpr UINT ID_VIEW_STATUS_BAR = 0xE801;

// Status-bar indicators.
constexpr UINT ID_SEPARATOR = 0;
constexpr UINT ID_INDICATOR_EXT = 0xE700;
constexpr UINT ID_INDICATOR_CAPS = 0xE701;
constexpr UINT ID_INDICATOR_NUM = 0xE702;
constexpr UINT ID_INDICATOR_SCRL = 0xE703;
constexpr UINT ID_INDICATOR_OVR = 0xE704;
constexpr UINT ID_INDICATOR_REC = 0xE705;
constexpr UINT ID_INDICATOR_KANA = 0xE706;

// --- "ToolbarWindow32" ---
constexpr const char* TOOLBARCLASSNAME = "ToolbarWindow32";
constexpr BYTE TBSTATE_CHECKED = 0x01;
constexpr BYTE TBSTATE_PRESSED = 0x02;
constexpr BYTE TBSTATE_ENABLED = 0x04;
constexpr BYTE TBSTATE_HIDDEN = 0x08;
constexpr BYTE TBSTATE_INDETERMINATE = 0x10;
constexpr BYTE TBSTATE_WRAP = 0x20;
constexpr BYTE TBSTYLE_BUTTON = 0x00;
constexpr BYTE TBSTYLE_SEP = 0x01;
constexpr BYTE TBSTYLE_CHECK = 0x02;
constexpr BYTE TBSTYLE_GROUP = 0x04;
constexpr BYTE TBSTYLE_CHECKGROUP = TBSTYLE_GROUP | TBSTYLE_CHECK;
constexpr BYTE TBSTYLE_DROPDOWN = 0x08;
constexpr BYTE TBSTYLE_AUTOSIZE = 0x10;
// Window styles of the control.
constexpr DWORD TBSTYLE_TOOLTIPS = 0x0100;
constexpr DWORD TBSTYLE_WRAPABLE = 0x0200;
constexpr DWORD TBSTYLE_FLAT = 0x0800;
constexpr DWORD TBSTYLE_LIST = 0x1000;
constexpr DWORD TBSTYLE_TRANSPARENT = 0x8000;

struct TBBUTTON {
    int iBitmap; // image index; for a separator its width (0: the default)
    int idCommand;
    BYTE fsState;
    BYTE fsStyle;
    BYTE bReserved[6];
    DWORD_PTR dwData;
    INT_PTR iString; // a text (copied by the control) or -1
};
using LPTBBUTTON = TBBUTTON*;
using LPCTBBUTTON = const TBBUTTON*;

// TB_GETBUTTONINFO/TB_SETBUTTONINFO; TBIF_SIZE (a button's own width) is not supported.
struct TBBUTTONINFOA {
    UINT cbSize;
    DWORD dwMask;
    int idCommand;
    int iImage;
    BYTE fsState;
    BYTE fsStyle;
    WORD cx;
    DWORD_PTR lParam;
    LPSTR pszText;
    int cchText;
};
using LPTBBUTTONINFOA = TBBUTTONINFOA*;
using TBBUTTONINFO = TBBUTTONINFOA;
constexpr DWORD TBIF_IMAGE = 0x00000001;
constexpr DWORD TBIF_TEXT = 0x00000002;
constexpr DWORD TBIF_STATE = 0x00000004;
constexpr DWORD TBIF_STYLE = 0x00000008;
constexpr DWORD TBIF_LPARAM = 0x00000010;
constexpr DWORD TBIF_COMMAND = 0x00000020;
constexpr DWORD TBIF_SIZE = 0x00000040;
constexpr DWORD TBIF_BYINDEX = 0x80000000;

// TB_ADDBITMAP: hInst null and nID an HBITMAP (the control keeps using the bitmap, not owning it).
struct TBADDBITMAP {
    HINSTANCE hInst;
    UINT_PTR nID;
};

constexpr UINT TB_ENABLEBUTTON = WM_USER + 1;
constexpr UINT TB_CHECKBUTTON = WM_USER + 2;
constexpr UINT TB_PRESSBUTTON = WM_USER + 3;
constexpr UINT TB_HIDEBUTTON = WM_USER + 4;
constexpr UINT TB_ISBUTTONENABLED = WM_USER + 9;
constexpr UINT TB_ISBUTTONCHECKED = WM_USER + 10;
constexpr UINT TB_ISBUTTONPRESSED = WM_USER + 11;
constexpr UINT TB_SETSTATE = WM_USER + 17;
constexpr UINT TB_GETSTATE = WM_USER + 18;
constexpr UINT TB_ADDBITMAP = WM_USER + 19;
constexpr UINT TB_ADDBUTTONSA = WM_USER + 20;
constexpr UINT TB_INSERTBUTTONA = WM_USER + 21;
constexpr UINT TB_DELETEBUTTON = WM_USER + 22;
constexpr UINT TB_GETBUTTON = WM_USER + 23;
constexpr UINT TB_BUTTONCOUNT = WM_USER + 24;
constexpr UINT TB_COMMANDTOINDEX = WM_USER + 25;
constexpr UINT TB_GETITEMRECT = WM_USER + 29;
constexpr UINT TB_BUTTONSTRUCTSIZE = WM_USER + 30;
constexpr UINT TB_SETBUTTONSIZE = WM_USER + 31;
constexpr UINT TB_SETBITMAPSIZE = WM_USER + 32;
constexpr UINT TB_AUTOSIZE = WM_USER + 33;
constexpr UINT TB_GETTOOLTIPS = WM_USER + 35;
constexpr UINT TB_SETTOOLTIPS = WM_USER + 36;
constexpr UINT TB_SETPARENT = WM_USER + 37; // where commands and notifications go (default: the parent)
constexpr UINT TB_GETBUTTONTEXTA = WM_USER + 45;
constexpr UINT TB_GETBUTTONSIZE = WM_USER + 58;
constexpr UINT TB_GETBUTTONINFOA = WM_USER + 65; // wParam command (or index with TBIF_BYINDEX); -1: none
constexpr UINT TB_SETBUTTONINFOA = WM_USER + 66;
constexpr UINT TB_HITTEST = WM_USER + 69;
constexpr UINT TB_GETMAXSIZE = WM_USER + 83; // lParam SIZE*: the extent of the visible buttons as laid out
// The layer's own: sets the text of button wParam (an index) to lParam (null clears it).
constexpr UINT TB_SETBUTTONTEXT_LW = WM_USER + 0x1F0;
// The layer's own: the first button's top-left corner in the client area (wParam x, lParam y).
constexpr UINT TB_SETORIGIN_LW = WM_USER + 0x1F1;
constexpr UINT TB_GETBUTTONINFO = TB_GETBUTTONINFOA;
constexpr UINT TB_SETBUTTONINFO = TB_SETBUTTONINFOA;
constexpr UINT TB_ADDBUTTONS = TB_ADDBUTTONSA;
constexpr UINT TB_INSERTBUTTON = TB_INSERTBUTTONA;
constexpr UINT TB_GETBUTTONTEXT = TB_GETBUTTONTEXTA;

// Custom draw (NM_CUSTOMDRAW).
constexpr DWORD CDDS_PREPAINT = 0x00000001;
constexpr DWORD CDDS_POSTPAINT = 0x00000002;
constexpr DWORD CDDS_ITEM = 0x00010000;
constexpr DWORD CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT;
constexpr DWORD CDDS_ITEMPOSTPAINT = CDDS_ITEM | CDDS_POSTPAINT;
constexpr LRESULT CDRF_DODEFAULT = 0x00;
constexpr LRESULT CDRF_SKIPDEFAULT = 0x04;
constexpr LRESULT CDRF_NOTIFYPOSTPAINT = 0x10;
constexpr LRESULT CDRF_NOTIFYITEMDRAW = 0x20;
constexpr UINT CDIS_SELECTED = 0x0001;
constexpr UINT CDIS_GRAYED = 0x0002;
constexpr UINT CDIS_DISABLED = 0x0004;
constexpr UINT CDIS_CHECKED = 0x0008;
constexpr UINT CDIS_HOT = 0x0040;

struct NMCUSTOMDRAW {
    NMHDR hdr;
    DWORD dwDrawStage;
    HDC hdc;
    RECT rc;
    DWORD_PTR dwItemSpec; // the button's command id
    UINT uItemState;
    LPARAM lItemlParam;
};
using LPNMCUSTOMDRAW = NMCUSTOMDRAW*;
struct NMTBCUSTOMDRAW {
    NMCUSTOMDRAW nmcd;
    HBRUSH hbrMonoDither;
    HBRUSH hbrLines;
    HPEN hpenLines;
    COLORREF clrText;
    COLORREF clrMark;
    COLORREF clrTextHighlight;
    COLORREF clrBtnFace;
    COLORREF clrBtnHighlight;
    COLORREF clrHighlightHotTrack;
    RECT rcText;
    int nStringBkMode;
    int nHLStringBkMode;
    int iListGap;
};
using LPNMTBCUSTOMDRAW = NMTBCUSTOMDRAW*;

// --- "msctls_statusbar32" ---
constexpr const char* STATUSCLASSNAME = "msctls_statusbar32";
constexpr UINT SB_SETTEXTA = WM_USER + 1;
constexpr UINT SB_GETTEXTA = WM_USER + 2;
constexpr UINT SB_GETTEXTLENGTHA = WM_USER + 3;
constexpr UINT SB_SETPARTS = WM_USER + 4;
constexpr UINT SB_GETPARTS = WM_USER + 6;
constexpr UINT SB_GETBORDERS = WM_USER + 7;
constexpr UINT SB_SETMINHEIGHT = WM_USER + 8;
constexpr UINT SB_SIMPLE = WM_USER + 9;
constexpr UINT SB_GETRECT = WM_USER + 10;
constexpr UINT SB_SETTEXT = SB_SETTEXTA;
constexpr UINT SB_GETTEXT = SB_GETTEXTA;
constexpr UINT SB_GETTEXTLENGTH = SB_GETTEXTLENGTHA;
constexpr UINT SBT_NOBORDERS = 0x0100;
constexpr UINT SBT_POPOUT = 0x0200;
constexpr UINT SBARS_SIZEGRIP = 0x0100;
// Pane styles of CStatusBar.
constexpr UINT SBPS_NORMAL = 0x0000;
constexpr UINT SBPS_NOBORDERS = SBT_NOBORDERS;
constexpr UINT SBPS_POPOUT = SBT_POPOUT;
constexpr UINT SBPS_DISABLED = 0x04000000;
constexpr UINT SBPS_STRETCH = 0x08000000;

// Tool-bar button styles of CToolBar (state in the high word, style in the low word).
constexpr UINT TBBS_BUTTON = TBSTYLE_BUTTON;
constexpr UINT TBBS_SEPARATOR = TBSTYLE_SEP;
constexpr UINT TBBS_CHECKBOX = TBSTYLE_CHECK;
constexpr UINT TBBS_GROUP = TBSTYLE_GROUP;
constexpr UINT TBBS_CHECKGROUP = TBSTYLE_CHECKGROUP;
constexpr UINT TBBS_CHECKED = TBSTATE_CHECKED << 16;
constexpr UINT TBBS_PRESSED = TBSTATE_PRESSED << 16;
constexpr UINT TBBS_DISABLED = TBSTATE_ENABLED << 16; // inverted: set when the button is disabled
constexpr UINT TBBS_INDETERMINATE = TBSTATE_INDETERMINATE << 16;
constexpr UINT TBBS_HIDDEN = TBSTATE_HIDDEN << 16;
constexpr UINT TBBS_WRAPPED = TBSTATE_WRAP << 16;

// Modes of CControlBar::CalcDynamicLayout.
constexpr DWORD LM_STRETCH = 0x01;  // as long as the dock bar
constexpr DWORD LM_HORZ = 0x02;     // horizontal look
constexpr DWORD LM_MRUWIDTH = 0x04; // the most recent floating width, nLength unused
constexpr DWORD LM_HORZDOCK = 0x08; // the layout docked at the top or bottom
constexpr DWORD LM_VERTDOCK = 0x10; // the layout docked at the left or right
constexpr DWORD LM_LENGTHY = 0x20;  // nLength is a height, not a width
constexpr DWORD LM_COMMIT = 0x40;   // apply the layout and remember its width (m_nMRUWidth)

// What a bar remembers of where it was (CDockState's record of one bar or dock bar).
class QZMFCUI_API CControlBarInfo
{
  public:
    CControlBarInfo();
    UINT m_nBarID;
    BOOL m_bVisible;
    BOOL m_bFloating;
    BOOL m_bHorz;
    BOOL m_bDockBar;        // a dock bar: m_arrBarID lists its bars in order
    CPoint m_pointPos;      // floating: the mini frame's top-left corner; docked: the bar in its dock bar
    int m_nMRUWidth;        // the most recent floating width of a dynamic bar
    UINT m_uMRUDockID;      // the dock bar it was last docked in
    CRect m_rectMRUDockPos; // where it was docked last, in screen positions
    DWORD m_dwMRUFloatStyle;
    CPoint m_ptMRUFloatPos;
    std::vector<UINT> m_arrBarID;
    CControlBar* m_pBar;

    // Writes the record to the section "<profile>-Bar<index>" and reads it back.
    BOOL SaveState(LPCTSTR lpszProfileName, int nIndex);
    BOOL LoadState(LPCTSTR lpszProfileName, int nIndex, CDockState* pDockState);
};

// --- CControlBar ---
class QZMFCUI_API CControlBar : public CWnd
{
    DECLARE_DYNAMIC(CControlBar)
  public:
    CControlBar();
    ~CControlBar() override;

    // The size the bar wants, docked (bHorz: in a top or bottom dock bar) or floating; bStretch asks
    // for the whole length of the dock bar.
    virtual CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz);
    // Asked instead of CalcFixedLayout for CBRS_SIZE_DYNAMIC bars: docked (LM_HORZDOCK, LM_VERTDOCK)
    // and floating, where nLength is the width (LM_LENGTHY: the height) the user asks for; the
    // answer is the size the bar takes for it. Only LM_COMMIT changes the bar.
    virtual CSize CalcDynamicLayout(int nLength, DWORD nMode);
    // Updates the bar's buttons or panes through pTarget's command routing (idle time).
    virtual void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler);
    // Paints the bar's background, borders and gripper.
    virtual void DoPaint(CDC* pDC);
    // Shows or hides at the docking frame's next layout.
    virtual void DelayShow(BOOL bShow);
    virtual BOOL IsVisible() const;
    // Applies a pending DelayShow.
    virtual void RecalcDelayShow();
    // The status text of command nHit in the frame's status bar (-1: the idle text).
    virtual BOOL SetStatusText(int nHit);
    virtual BOOL IsDockBar() const { return FALSE; }

    DWORD GetBarStyle() const { return m_dwStyle; }
    virtual void SetBarStyle(DWORD dwStyle);
    // The sides it may dock at (CBRS_ALIGN_*); 0 keeps it floating.
    void EnableDocking(DWORD dwDockStyle);
    BOOL IsFloating() const;
    BOOL IsHorz() const;
    CFrameWnd* GetDockingFrame() const;
    void SetBorders(int cxLeft = 0, int cyTop = 0, int cxRight = 0, int cyBottom = 0);
    void GetBarInfo(CControlBarInfo* pInfo);
    void SetBarInfo(CControlBarInfo* pInfo, CFrameWnd* pFrameWnd);
    // The client area less borders and gripper.
    void CalcInsideRect(CRect& rect, BOOL bHorz) const;

    BOOL m_bAutoDelete;
    int m_cxLeftBorder, m_cxRightBorder, m_cyTopBorder, m_cyBottomBorder;
    DWORD m_dwStyle;        // CBRS_* bits
    DWORD m_dwDockStyle;    // sides allowed (CBRS_ALIGN_*)
    CFrameWnd* m_pDockSite; // the frame it docks on
    CDockBar* m_pDockBar;   // the dock bar that holds it
    CSize m_sizeDefault;
    enum StateFlags { delayHide = 1, delayShow = 2, tempHide = 4, statusSet = 8 };
    UINT m_nStateFlags;
    CPoint m_ptMRUFloatPos; // where it floated last (screen); (-1,-1) when it never floated
    CRect m_rectMRUDockPos; // where it was docked last (screen)
    UINT m_uMRUDockID;
    int m_nMRUWidth; // the width a dynamic bar floated with last (32767: one row)

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;
    // CBRS_FLYBY: the mouse over a tool shows its prompt (SetStatusText) until it leaves the tool;
    // CBRS_TOOLTIPS on a bar that is no tool bar: its controls' tips.
    BOOL PreTranslateMessage(MSG* pMsg) override;

  protected:
    // Drags the bar with the mouse from pt (client): docks at the frame side it is dropped near,
    // else floats it there.
    void TrackDrag(CPoint pt);
    // Toggles docked and floating.
    void ToggleDocking();
    // The gripper area (client), empty without CBRS_GRIPPER.
    CRect GripperRect() const;

    afx_msg void OnLButtonDown(UINT nFlags, CPoint pt);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint pt);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnPaint();
    afx_msg void OnDestroy();

    DECLARE_MESSAGE_MAP()

  private:
    void ShowFlyBy(INT_PTR hit);
    INT_PTR m_nFlyByHit = -1; // the tool whose prompt shows
};

// --- CToolBar ---
class QZMFCUI_API CToolBar : public CControlBar
{
    DECLARE_DYNAMIC(CToolBar)
  public:
    CToolBar();
    ~CToolBar() override;

    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP,
                UINT nID = AFX_IDW_TOOLBAR);
    BOOL CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle = TBSTYLE_FLAT,
                  DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, CRect rcBorders = CRect(0, 0, 0, 0),
                  UINT nID = AFX_IDW_TOOLBAR);
    void SetSizes(SIZE sizeButton, SIZE sizeImage);
    void SetHeight(int cyHeight);
    // The TOOLBAR resource (version 1: width, height, count, ids) and the bitmap of the same name;
    // the resource compiler does not make TOOLBAR resources yet, so this fails without one.
    BOOL LoadToolBar(LPCTSTR lpszResourceName);
    BOOL LoadToolBar(UINT nIDResource) { return LoadToolBar(MAKEINTRESOURCE(nIDResource)); }
    // The image strip of the buttons (a BITMAP resource, or a bitmap the bar takes over).
    BOOL LoadBitmap(LPCTSTR lpszResourceName);
    BOOL LoadBitmap(UINT nIDResource) { return LoadBitmap(MAKEINTRESOURCE(nIDResource)); }
    BOOL SetBitmap(HBITMAP hbmImageWell);
    // One button per id (ID_SEPARATOR: a separator); images in order; null ids: that many empty buttons.
    BOOL SetButtons(const UINT* lpIDArray, int nIDCount);

    int CommandToIndex(UINT nIDFind) const;
    UINT GetItemID(int nIndex) const;
    virtual void GetItemRect(int nIndex, LPRECT lpRect) const;
    UINT GetButtonStyle(int nIndex) const;
    void SetButtonStyle(int nIndex, UINT nStyle);
    void GetButtonInfo(int nIndex, UINT& nID, UINT& nStyle, int& iImage) const;
    void SetButtonInfo(int nIndex, UINT nID, UINT nStyle, int iImage);
    BOOL SetButtonText(int nIndex, LPCTSTR lpszText);
    CString GetButtonText(int nIndex) const;
    void GetButtonText(int nIndex, CString& rString) const;
    int GetCount() const;
    // The control's own interface (the bar is the control's window).
    CToolBar& GetToolBarCtrl() { return *this; }

    // Docked at the top or bottom one row; at the left or right one column (each button wraps,
    // separators become gaps between rows). CBRS_SIZE_FIXED bars keep the wraps they were given.
    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    // CBRS_SIZE_DYNAMIC bars floating: rows of buttons no wider than nLength (or as few columns
    // as fit nLength high with LM_LENGTHY); docked, and bars without the style, the fixed layout.
    CSize CalcDynamicLayout(int nLength, DWORD nMode) override;
    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;
    void SetBarStyle(DWORD dwStyle) override;
    // The command of the button at the point, -1 for none or a separator.
    INT_PTR OnToolHitTest(CPoint point, TOOLINFOA* pTI) const override;

    HBITMAP m_hbmImageWell;
    BOOL m_bDelayedButtonLayout;
    CSize m_sizeButton;
    CSize m_sizeImage;

  protected:
    void DoPaint(CDC* pDC) override;
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint pt);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint pt);
    // Sizes sent straight to the control are the bar's sizes too, so its layout follows them.
    afx_msg LRESULT OnSetButtonSize(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSetBitmapSize(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

  private:
    // The bar's size for its buttons with their wraps as given (bHorz: the docked-horizontal look).
    CSize LayoutSize(const std::vector<TBBUTTON>& buttons, BOOL bHorz) const;
    std::vector<TBBUTTON> Buttons() const;
    void CommitWraps(const std::vector<TBBUTTON>& buttons);
};

// --- CStatusBar ---
class QZMFCUI_API CStatusBar : public CControlBar
{
    DECLARE_DYNAMIC(CStatusBar)
  public:
    CStatusBar();
    ~CStatusBar() override;

    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
                UINT nID = AFX_IDW_STATUS_BAR);
    BOOL CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle = 0,
                  DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT nID = AFX_IDW_STATUS_BAR);
    // One pane per id; ID_SEPARATOR panes stretch (the first) or are empty; the other ids' texts
    // are their string resources.
    BOOL SetIndicators(const UINT* lpIDArray, int nIDCount);

    int CommandToIndex(UINT nIDFind) const;
    UINT GetItemID(int nIndex) const;
    void GetItemRect(int nIndex, LPRECT lpRect) const;
    CString GetPaneText(int nIndex) const;
    void GetPaneText(int nIndex, CString& rString) const;
    BOOL SetPaneText(int nIndex, LPCTSTR lpszNewText, BOOL bUpdate = TRUE);
    void GetPaneInfo(int nIndex, UINT& nID, UINT& nStyle, int& cxWidth) const;
    void SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth);
    UINT GetPaneStyle(int nIndex) const;
    void SetPaneStyle(int nIndex, UINT nStyle);
    int GetCount() const { return static_cast<int>(m_panes.size()); }

    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;

    struct Pane {
        UINT nID;
        UINT nStyle;
        int cxText;
        CString strText;
    };

  protected:
    void UpdateParts();
    afx_msg void OnPaint();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg LRESULT OnSetMessageString(WPARAM wParam, LPARAM lParam);

    std::vector<Pane> m_panes;

    DECLARE_MESSAGE_MAP()
};

// --- CDialogBar ---
class QZMFCUI_API CDialogBar : public CControlBar
{
    DECLARE_DYNAMIC(CDialogBar)
  public:
    CDialogBar();
    ~CDialogBar() override;

    // A bar from a dialog template (made a child, without caption); its controls' commands go to
    // the owner (the frame) and get their CCmdUI updates from there.
    virtual BOOL Create(CWnd* pParentWnd, LPCTSTR lpszTemplateName, UINT nStyle, UINT nID);
    virtual BOOL Create(CWnd* pParentWnd, UINT nIDTemplate, UINT nStyle, UINT nID);
    // The same from a template record (copied).
    BOOL CreateIndirect(CWnd* pParentWnd, LPCDLGTEMPLATE lpTemplate, UINT nStyle, UINT nID);

    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;
    WNDPROC* GetSuperWndProcAddr() override;

  protected:
    static void PASCAL HookCreate(HWND hWnd, void* pBar);
    static INT_PTR CALLBACK DlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnInitDialogBar() { return TRUE; }
};

// --- CDockBar: the holder of docked bars on one side of a frame (or in a mini frame) ---
class QZMFCUI_API CDockBar : public CControlBar
{
    DECLARE_DYNAMIC(CDockBar)
  public:
    explicit CDockBar(BOOL bFloating = FALSE);
    ~CDockBar() override;

    BOOL Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID);
    // Adds the bar (made a child of this dock bar) at lpRect (screen) or after the others.
    void DockControlBar(CControlBar* pBar, LPCRECT lpRect = nullptr);
    BOOL RemoveControlBar(CControlBar* pBar);
    int GetDockedCount() const { return static_cast<int>(m_slots.size()); }
    // The bars in their order (row by row).
    std::vector<CControlBar*> Bars() const;
    int FindBar(CControlBar* pBar) const;
    void Layout(CSize size);

    BOOL IsDockBar() const override { return TRUE; }
    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    void OnUpdateCmdUI(CFrameWnd*, BOOL) override {}
    void DoPaint(CDC* pDC) override;

    BOOL m_bFloating;

    struct Slot {
        CControlBar* pBar;
        int nRow;
        int nOffset;
    };

  protected:
    std::vector<Slot> m_slots;
};

// --- Mini frames ---
class QZMFCUI_API CMiniFrameWnd : public CFrameWnd
{
    DECLARE_DYNCREATE(CMiniFrameWnd)
  public:
    CMiniFrameWnd();
    // A small popup frame with a caption, owned by pParentWnd.
    virtual BOOL Create(LPCTSTR lpClassName, LPCTSTR lpWindowName, DWORD dwStyle, const RECT& rect,
                        CWnd* pParentWnd = nullptr, UINT nID = 0);
    void RecalcLayout(BOOL bNotify = TRUE) override;
};

class QZMFCUI_API CMiniDockFrameWnd : public CMiniFrameWnd
{
    DECLARE_DYNCREATE(CMiniDockFrameWnd)
  public:
    CMiniDockFrameWnd();
    ~CMiniDockFrameWnd() override;
    // The floating frame of pParent's bars, with its dock bar.
    virtual BOOL Create(CWnd* pParent, DWORD dwBarStyle);
    // Sizes the frame to its bar (hides it when the bar is hidden).
    void RecalcLayout(BOOL bNotify = TRUE) override;
    // The one CBRS_SIZE_DYNAMIC bar the frame holds, else null: such a frame has a border that
    // the user drags to re-wrap the bar.
    CControlBar* GetResizableBar() const;
    // The frame draws its own small caption at the top of its client area (with or without a
    // window manager, which leaves the frame undecorated): its rectangle in client positions and
    // that of its close box.
    CRect CaptionRect() const;
    CRect CloseBoxRect() const;
    CDockBar m_wndDockBar;

  protected:
    // Follows the mouse from a press on the caption (start in screen positions) until the button
    // is released; Escape or the right button puts the frame back.
    void TrackMove(CPoint start);
    // Follows the mouse from a press on the border (nHitTest HTLEFT ... HTBOTTOMRIGHT, start in
    // screen positions) until the button is released; Escape puts the old layout back.
    void TrackResize(UINT nHitTest, CPoint start);
    afx_msg void OnClose();
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnNcLButtonDown(UINT nHitTest, CPoint point);
    afx_msg void OnNcLButtonDblClk(UINT nHitTest, CPoint point);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()
};

// --- CDockState: the frame's bar layout, kept in the profile ---
class QZMFCUI_API CDockState : public CObject
{
    DECLARE_DYNAMIC(CDockState)
  public:
    CDockState();
    ~CDockState() override;
    // Sections "<profile>-Summary" and "<profile>-Bar<n>" of the application's profile.
    void SaveState(LPCTSTR lpszProfileName);
    void LoadState(LPCTSTR lpszProfileName);
    void Clear();
    DWORD GetVersion() const { return 1; }

    CPtrArray m_arrBarInfo; // CControlBarInfo*, owned
};

namespace lw::ui
{
// A tool-tip text request nobody answered: the text after the "\n" of the command's string in the
// current resource module.
QZMFCUI_API void FillToolTipText(NMHDR* header);
} // namespace lw::ui
