#pragma once
// CLwControlBar: what every bar of the system shares besides its framework bar. A mixin: a bar
// derives from a framework control bar first and from CLwControlBar second; the operations find
// the framework bar of the same object by a run-time type test. It keeps the bar's scriptable
// object, the "master" properties in points (Caption, Visible, DockState, Top, Left), the recording
// of user moves, the shared bar font and tool-button size, and stable bar ids in the profile
// section "Bars".
//
// THREAD-SAFETY: GUI thread only; the statics are process-wide and unguarded.

#include "VkExport.h"

#include "com/dispatch.h"
#include "com/variant.h"
#include "gdi/CGdiObject.h"
#include "mfc/CString.h"
#include "mfc/afxext.h"

class CControlBar;
class CVkToolBarImpl;
template <class T> class CVkVbaObject;

// vkDockState of the type library.
enum vkDockState { vkDockNone = 0, vkDockLeft = 1, vkDockTop = 2, vkDockRight = 3, vkDockBottom = 4 };

class VKMFCUTILS_API CLwControlBar
{
  public:
    CLwControlBar();
    virtual ~CLwControlBar();
    CLwControlBar(const CLwControlBar&) = delete;
    CLwControlBar& operator=(const CLwControlBar&) = delete;

    // The window text of the bar.
    virtual bool GetMasterText(CString& text);
    // Records the differences to the state at OnEnterSizeMove while a macro is recorded.
    virtual void RecordWindowPosChanging();
    virtual bool GetMasterTop(double* points);
    virtual bool PutMasterTop(double points);
    virtual bool GetMasterLeft(double* points);
    virtual bool PutMasterLeft(double points);
    virtual bool GetMasterDockState(int* state);
    virtual bool PutMasterDockState(int state);
    virtual bool GetMasterVisible(VARIANT_BOOL* visible);
    virtual bool PutMasterVisible(VARIANT_BOOL visible);

    // The scriptable object's IDispatch with a new reference, or null; S_OK.
    HRESULT GetDispObject(IDispatch** out);
    // Around every mouse action that can move the bar.
    LRESULT OnEnterSizeMove(WPARAM wParam, LPARAM lParam);
    // A named dialog bar takes the size of its scaled layout; another dialog bar puts the child
    // (default: its first child window) at 4,4 and takes its size plus 8 in each direction.
    void SizeToChild(CWnd* child = nullptr);
    LRESULT OnExitSizeMove(WPARAM wParam, LPARAM lParam);

    static void CreateDialogFont(int points);
    static CFont& GetFont() { return m_Font; }
    static int GetFontSize() { return m_iCurrentPointSize; }
    static int GetToolButtonSize() { return m_iToolButtonSize; }
    static int GetToolButtonHeight() { return m_iToolButtonHeight; }
    static CFont* GetDefaultGuiFont();
    static void SetDefaultGuiFont(CWnd*, double) {}
    static void SetDefaultGuiFont(HWND, double) {}
    static void SetFontOfAllChildren(CWnd*, CFont&, double) {}
    static void SetFontSize(int) {}
    static void SetToolButtonSize(int size);
    static void SetToolButtonSizeWnd(HWND window);
    // The bar's stable id: kept under its name in the profile section "Bars"; a new name gets the
    // first id from 0x1000 up that no bar and no stored entry uses. 0 without application or frame.
    static UINT GetUniqueID(const char* name);
    // The bar context menu at the screen point: Hide, Float and the allowed Dock sides for a bar,
    // then the entries of the main menu's "Tools"; the choice is carried out (and recorded).
    static void DoContextMenu(CWnd* wnd, CPoint screenPoint);

    static int g_bFrozenTools;
    static int g_bShowContextMenu;
    static int g_bStateChanged;
    static CFont m_Font;
    static int m_iCurrentPointSize;
    static int m_iToolButtonSize;
    static int m_iToolButtonHeight;

    // The framework bar of this object, or null.
    CControlBar* Bar();
    const CControlBar* Bar() const;

  protected:
    CVkVbaObject<CVkToolBarImpl>* m_pDispObject; // the scriptable object (CVkToolBar)
    double m_dPutTop;
    double m_dPutLeft;
    double m_dLeftBefore;
    double m_dTopBefore;
    int m_nDockStateBefore;
    VARIANT_BOOL m_bVisibleBefore;
};

// The framework's dialog bar whose template is shown in the system dialog font.
class VKMFCUTILS_API CVkDialogBar : public CDialogBar
{
    DECLARE_DYNCREATE(CVkDialogBar)
  public:
    CVkDialogBar();
    BOOL Create(CWnd* pParentWnd, LPCTSTR lpszTemplateName, UINT nStyle, UINT nID) override;
    BOOL Create(CWnd* pParentWnd, UINT nIDTemplate, UINT nStyle, UINT nID) override;
};

// A named dialog bar on the main frame: stable id, master properties, recorded moves; controls
// without an update handler stay enabled.
class VKMFCUTILS_API CLwDialogBar : public CVkDialogBar, public CLwControlBar
{
    DECLARE_DYNAMIC(CLwDialogBar)
  public:
    CLwDialogBar();
    CLwDialogBar(const char* name, HINSTANCE module, UINT nTemplate);
    ~CLwDialogBar() override;

    // Docked on the right (else floating at 100,100), hidden, announced to the main menu.
    BOOL Create(const char* name, HINSTANCE module, UINT nTemplate, BOOL docked);
    BOOL Create(BOOL docked);
    using CVkDialogBar::Create;

    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    void RecalcDelayShow() override;
    BOOL SetStatusText(int nHit) override;
    // Painted in the horizontal look whatever side the bar docks on.
    void DoPaint(CDC* pDC) override;
    virtual BOOL OnInitDialog();
    // Called after creation; for derived bars.
    virtual void PostCreateWindow() {}

    CString m_strName;
    HINSTANCE m_hResModule;
    LPCTSTR m_lpszTemplate;
    CSize m_sizeDesign;

  protected:
    BOOL OnInitDialogBar() override { return OnInitDialog(); }
    afx_msg void OnDestroy();
    afx_msg void OnNcLButtonDown(UINT nHitTest, CPoint point);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint pos);
    afx_msg void OnUpdateAny(CCmdUI*) {}
    afx_msg BOOL OnToolTipText(UINT id, NMHDR* pNMHDR, LRESULT* pResult);

    DECLARE_MESSAGE_MAP()
};

namespace lw
{
// A tool-tip text request of a bar, dialog or page answered by the application's main window, with
// the window's module current (the module before comes back after it); a request it leaves empty
// gets the text after the "\n" of the string of the command or control there. FALSE without a main
// window (other than the window itself).
VKMFCUTILS_API BOOL ForwardToolTipText(CWnd* window, HINSTANCE module, NMHDR* header, LRESULT* result);
} // namespace lw
