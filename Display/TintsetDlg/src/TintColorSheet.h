#pragma once
// CTintcolorSheet: the control panel of a multi-channel (tint) scheme: the saturation and
// black-level indicators above a child "Settings" sheet of the intensity scaling page and the
// channel colour page. It hands what it gets on to both pages, enables them for the blending mode,
// and leaves the colour page out on the host's transmitted-data page.
//
// THREAD-SAFETY: GUI thread only.

#include "DialogObject.h"
#include "IntensityPage.h"
#include "TintColorPage.h"

#include "VkPropPage.h"
#include "com/comptr.h"

namespace lw::tintsetdlg
{

class TINTSETDLG_API CTintcolorSheet : public CTintsetDialog,
                                       public CDialogObject<CTintcolorSheet, ITintcolorSheet>
{
    DECLARE_DYNAMIC(CTintcolorSheet)
  public:
    CTintcolorSheet();
    ~CTintcolorSheet() override;

    STDMETHOD_(HWND, CreateDialog)(HWND hParent) override;
    STDMETHOD(SetColorScheme)(IDispatch* pColorScheme) override;
    STDMETHOD(SetColorSchemes)(IDispatch* pColorSchemes) override;
    STDMETHOD(SetChannelStretches)(IDispatch* pChannelStretches) override;
    STDMETHOD(SetViewInfo)(LONG iViewIndex, LONG nChannels, BOOL bIntegerData) override;
    STDMETHOD(SetCallback)(HWND hNotifyWnd, UINT uNotifyMsg) override;
    STDMETHOD(OnUpdateData)() override;
    STDMETHOD(SetDocument)(IDispatch* pDocument) override;
    STDMETHOD(SetTDPage)(BOOL bTDPage) override;
    STDMETHOD(SetBlendingMode)(LONG iBlendingMode) override;

    VARIANT_BOOL m_bTDPage = 0;
    CComPtr<IColorSchemeCollection> m_pSchemes;
    CComPtr<IColorScheme> m_pScheme;
    CComPtr<IMultiColorScheme> m_pMultiScheme;
    CComPtr<IChannelStretchCollection> m_pStretches;
    LONG m_iBlendingMode = 0;
    int m_iViewIndex = 0;
    int m_nChannels = 1;
    BOOL m_bColorPageAdded = FALSE;
    CNotifyTarget m_notify;
    VARIANT_BOOL m_bIntegerData = 0;
    CVkPropertySheet m_Sheet;
    // The child sheet's size as it made itself to hold its pages.
    CSize m_sheetSize;
    CTintColorPage m_ColorPage;
    CIntensityPage m_IntensityPage;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnSaturationIndicator();
    afx_msg void OnDarkLevelIndicator();
    // The default handling runs only when the window becomes active or visible.
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    DECLARE_MESSAGE_MAP()

  private:
    CColorHost ColorHost() const { return CColorHost(m_notify, m_hWnd); }
    void ApplyBlendingMode();
    // The child sheet moved to the client area given (less a pixel each side), and both window texts.
    void PlaceSheet(CRect client);
};

} // namespace lw::tintsetdlg
