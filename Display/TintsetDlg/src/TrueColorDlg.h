#pragma once
// CTrueColorSchemeDlg: the control panel of a true-colour (wavelength) scheme: the saturation and
// black-level indicators and the process-wide hue-only flag ("Show Infra Red") above the intensity
// scaling page, shown in a child sheet. CTrueColorPage is its "True Color Options" page, kept
// supplied but never shown.
//
// THREAD-SAFETY: GUI thread only.

#include "DialogObject.h"
#include "IntensityPage.h"

#include "VkPropPage.h"
#include "com/comptr.h"

#include <optional>

namespace lw::tintsetdlg
{

class TINTSETDLG_API CTrueColorPage : public CVkPropertyPage
{
    DECLARE_DYNCREATE(CTrueColorPage)
  public:
    CTrueColorPage();
    ~CTrueColorPage() override;

    CComPtr<IColorSchemeCollection> m_pSchemes;
    CComPtr<ITrueColorScheme> m_pScheme;
    CComPtr<IChannelStretchCollection> m_pStretches;
    int m_iViewIndex = 0;
    int m_nChannels = 1;
    CNotifyTarget m_notify;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

class TINTSETDLG_API CTrueColorSchemeDlg : public CTintsetDialog,
                                           public CDialogObject<CTrueColorSchemeDlg, ITrueColorDlg>
{
    DECLARE_DYNAMIC(CTrueColorSchemeDlg)
  public:
    CTrueColorSchemeDlg();
    ~CTrueColorSchemeDlg() override;

    STDMETHOD_(HWND, CreateDialog)(HWND hParent) override;
    STDMETHOD(SetColorScheme)(IDispatch* pColorScheme) override;
    STDMETHOD(SetColorSchemes)(IDispatch* pColorSchemes) override;
    STDMETHOD(SetChannelStretches)(IDispatch* pChannelStretches) override;
    STDMETHOD(SetViewInfo)(LONG iViewIndex, LONG nChannels, BOOL bIntegerData) override;
    STDMETHOD(SetCallback)(HWND hNotifyWnd, UINT uNotifyMsg) override;
    STDMETHOD(OnUpdateData)() override;
    STDMETHOD(SetTDPage)(BOOL bTDPage) override;
    STDMETHOD(SetBlendingMode)(LONG iBlendingMode) override;

    CComPtr<IColorSchemeCollection> m_pSchemes;
    CComPtr<ITrueColorScheme> m_pScheme;
    CComPtr<IChannelStretchCollection> m_pStretches;
    int m_iViewIndex = 0;
    int m_nChannels = 1;
    VARIANT_BOOL m_bIntegerData = 0;
    CNotifyTarget m_notify;
    VARIANT_BOOL m_bTDPage = 0;
    CVkPropertySheet m_Sheet;
    CSize m_sheetSize;
    CTrueColorPage m_TruePage;
    CIntensityPage m_IntensityPage;
    std::optional<LONG> m_iBlendingMode;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnSaturationIndicator();
    afx_msg void OnDarkLevelIndicator();
    // The default handling runs only when the window becomes active or visible.
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnHueOnly();
    afx_msg LRESULT OnColorSystemChanged(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

  private:
    CColorHost ColorHost() const { return CColorHost(m_notify, m_hWnd); }
};

} // namespace lw::tintsetdlg
