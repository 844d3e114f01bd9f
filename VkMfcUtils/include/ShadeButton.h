#pragma once
// CxShadeButton: an owner-drawn button that paints itself as a push button, check box or radio
// button from prepared 8-bit faces (SetShade), with up to three icons, its own text alignment and
// colour, a flat look and a tool tip; it carries out check-box and radio behaviour itself.
//
// THREAD-SAFETY: used only on the thread that owns its window.

#include "VkDib.h"
#include "VkExport.h"
#include "mfc/CString.h"
#include "mfc/afxcmn.h"

#include <memory>

namespace lw
{
// The utility library's state icons 135 (empty box), 138 (ticked box), 136 (empty circle) and
// 137 (selected circle); null for other ids. Shared: never destroy them.
VKMFCUTILS_API HICON UtilityStateIcon(UINT id);
// An icon resource of the module (sizes 0: its natural size), the state icons for the utility
// library; with LR_SHARED the icon is shared and must not be destroyed, else it is the caller's.
// Null when it does not load.
VKMFCUTILS_API HICON LoadModuleIcon(HINSTANCE module, UINT id, int cx, int cy, UINT flags);
} // namespace lw

class VKMFCUTILS_API CxShadeButton : public CButton
{
  public:
    CxShadeButton();
    ~CxShadeButton() override;

    // Shading patterns of SetShade.
    enum {
        SHS_NOISE = 0,
        SHS_DIAGSHADE,
        SHS_HSHADE,
        SHS_VSHADE,
        SHS_HBUMP,
        SHS_VBUMP,
        SHS_SOFTBUMP,
        SHS_HARDBUMP,
        SHS_METAL
    };

    // Builds the faces for the current window size (the window must exist).
    void SetShade(UINT shadeID = 0, BYTE granularity = 8, BYTE highlight = 10, BYTE coloring = 0,
                  COLORREF color = 0);
    // Shared icons of their natural size from the module; an id that does not load gives no icon.
    void SetIcon(HINSTANCE module, UINT icon, UINT alignment = BS_CENTER, UINT pressedIcon = 0,
                 UINT hotIcon = 0);
    void SetIconHandle(HICON icon, UINT alignment = BS_CENTER, BOOL owned = FALSE,
                       HICON pressedIcon = nullptr, HICON hotIcon = nullptr);
    HICON GetIcon() const { return m_Icon; }
    void SetTextAlign(UINT alignment);
    void SetFlat(bool flat);
    void SetBorder(bool border) { m_Border = border ? 1 : 0; }
    COLORREF SetTextColor(COLORREF color);
    void SetToolTipText(CString text, CString tickedText = CString());
    void RelayEvent(UINT message, WPARAM wParam, LPARAM lParam);
    void SetButtonStyle(UINT style, BOOL redraw = TRUE);
    bool SetFont(CString face, LONG height, LONG weight = 400, BYTE italic = 0, BYTE underline = 0);
    bool SetFont(LOGFONT* font);
    const LOGFONT* GetFont() const { return m_pLF; }
    void ModifyFlags(DWORD remove, DWORD add) { m_dwFlags = (m_dwFlags & ~remove) | add; }
    DWORD GetFlags() const { return m_dwFlags; }

    // Releases a held capture and clears the pressed state; FALSE (not routed by the map).
    BOOL OnClicked();

    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

    // The faces for tests and derived classes: normal, pressed, disabled, hot.
    const CxDib& NormalFace() const { return m_dNormal; }
    const CxDib& HotFace() const { return m_dOver; }
    int GetKind() const { return m_Style; }
    BOOL IsTicked() const { return (m_Flags & kTicked) != 0; }

  protected:
    void PreSubclassWindow() override;
    void ApplyStyle(UINT style, bool withAlignment);
    void ApplyTip();
    void DrawEdgeFor(CDC* dc, CRect rect, bool sunken, bool defaultButton);
    bool IsUnderCursor(POINT screenPoint) const;

    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnMouseLeave();
    afx_msg LRESULT OnRadioInfo(WPARAM, LPARAM);
    afx_msg LRESULT OnBMSetCheck(WPARAM, LPARAM);
    afx_msg LRESULT OnBMGetCheck(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

    static constexpr BYTE kTicked = 0x01;
    static constexpr BYTE kPushLike = 0x02;
    static constexpr BYTE kFlat = 0x04;
    static constexpr BYTE kHot = 0x08;
    static constexpr BYTE kPressed = 0x10;

    CFont m_Font;
    LOGFONT* m_pLF = nullptr;
    CString m_ToolTipText;
    CString m_ToolTipTextTicked;
    BYTE m_Flags = 0;
    int m_Style = 0;
    CxDib m_dNormal, m_dDown, m_dDisabled, m_dOver, m_dh, m_dv;
    std::unique_ptr<CToolTipCtrl> m_ToolTip;
    short m_FocusRectMargin = 3;
    COLORREF m_TextColor;
    int m_Border = 1;
    HICON m_Icon = nullptr, m_IconDown = nullptr, m_IconHighLight = nullptr;
    CRect m_IconBox;
    UINT m_TextAlign = DT_CENTER;
    UINT m_IconAlign = 0xF00;
    int m_IsIconOwner = 0;
    DWORD m_dwFlags = 0;
};
