#pragma once
// The bars of the image views: CDialogFrame, a docked dialog bar hosting a property sheet (the
// "View Settings" bar pB holds the shared CViewProps) or a modeless dialog; CLwViewBar, the view
// tool bar that draws the channel buttons in the channels' colours; CChanMux, a small tool bar
// keeping a channel mask.
//
// THREAD-SAFETY: GUI thread only.

#include "LumcoreExport.h"

#include "LwControlBar.h"
#include "LwToolBar.h"
#include "mfc/CPropertySheet.h"
#include "mfc/afxext.h"

class CViewProps;
class CDialog;

class LUMCORE_API CDialogFrame : public CDialogBar, public CLwControlBar
{
    DECLARE_DYNAMIC(CDialogFrame)
  public:
    // ownerSlot receives the bar now and null when it goes; templateId 0 is the empty template of
    // the library; module null is the library.
    explicit CDialogFrame(CDialogFrame** ownerSlot = nullptr, UINT templateId = 0,
                          HINSTANCE module = nullptr);
    ~CDialogFrame() override;

    // The bar alone, docked on frame (null: the main window).
    BOOL Create(const char* title, CFrameWnd* frame, UINT id, UINT style, BOOL announce);
    // A bar hosting the sheet, fitted to it.
    BOOL Create(CPropertySheet* sheet, const char* title, CFrameWnd* frame, UINT id, UINT style,
                BOOL announce);
    BOOL Create(CViewProps* sheet, const char* title, CFrameWnd* frame, UINT id, UINT style, BOOL announce);
    // A bar hosting a modeless dialog (made from templateId in module unless it has a window).
    BOOL Create(CDialog* dialog, UINT templateId, HINSTANCE module, const char* title, CFrameWnd* frame,
                UINT id, UINT style, BOOL announce);
    void SizeToChild(CWnd* child = nullptr);

    void RecalcDelayShow() override;
    void DoPaint(CDC* dc) override;

    CDialogFrame** m_ppOwner;
    CPropertySheet* m_pSheet = nullptr;
    CDialog* m_pDialog = nullptr;
    CFrameWnd* m_pFrame = nullptr;
    HINSTANCE m_hToolTipModule;
    UINT m_nTemplate;
    HINSTANCE m_hTemplateModule;
    int m_bAnnounced = 0;

  protected:
    BOOL CreateSheet(CPropertySheet* sheet, bool viewProps, const char* title, CFrameWnd* frame, UINT id,
                     UINT style, BOOL announce);
    void PostNcDestroy() override;
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnDestroy();
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    afx_msg void OnContextMenu(CWnd* wnd, CPoint point);
    afx_msg BOOL OnToolTipText(UINT id, NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()
};

// The "View Settings" bar that hosts CLumwiseView::m_pSheet.
extern LUMCORE_API CDialogFrame* pB;

// The view tool bar (tool-bar resource 139).
class LUMCORE_API CLwViewBar : public CLwToolBar
{
    DECLARE_DYNAMIC(CLwViewBar)
  public:
    CLwViewBar();
    ~CLwViewBar() override;

    // The strip over the channel buttons when the active view has more than four channels (with
    // its transmitted-light partner); FALSE when there is none.
    BOOL GetStripRect(CRect& rect);

    int m_bClickPending = 0;
    int m_bPressed = 0;

  protected:
    afx_msg void OnCustomDrawChannels(NMHDR* header, LRESULT* result);
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    afx_msg void OnKillFocus(CWnd* newWnd);
    afx_msg BOOL OnViewToolTip(UINT id, NMHDR* header, LRESULT* result);
    afx_msg void OnUpdateNewWindow(CCmdUI* ui);
    // Press handling of the strip; true when the press was the strip's.
    bool PressStrip(CPoint point);
    DECLARE_MESSAGE_MAP()
};

// Three channel toggles (tool-bar resource 102) over a channel mask.
class LUMCORE_API CChanMux : public CLwToolBar
{
    DECLARE_DYNAMIC(CChanMux)
  public:
    CChanMux();
    ~CChanMux() override;
    BOOL Create(const char* title);
    static int IdToChannel(UINT id);
    static UINT ChannelToId(int channel);
    // Toggles the channel bit of the command; the target, when set, receives the mask.
    void Toggle(UINT id);

    int* m_pTarget = nullptr;
    int m_nChannelMask = -1;

  protected:
    afx_msg void OnButtonRed();
    afx_msg void OnButtonGreen();
    afx_msg void OnButtonBlue();
    afx_msg void OnUpdateCommandUiRange(CCmdUI* ui);
    DECLARE_MESSAGE_MAP()
};

// Shows the "View Settings" bar.
LUMCORE_API void LumwiseViewShowSettings();
// Called by the main frame around saving and loading its bar layout: the "View Settings" bar's
// visibility is kept as "Visible" in the profile section "<profileName>-ViewSettings".
LUMCORE_API void LwPreSaveBarState(const char* profileName);
// Stores only that "Visible" value, for a save that leaves the docked bars as they were stored.
LUMCORE_API void LwSaveViewSettingsState(const char* profileName);
LUMCORE_API void LwPreLoadBarState();
LUMCORE_API void LwPostLoadBarState(const char* profileName, BOOL show);
