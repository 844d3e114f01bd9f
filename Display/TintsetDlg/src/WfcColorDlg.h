#pragma once
// CWfcColorDlg: the control panel of a weighted false-colour scheme: the colour channel and the
// intensity channel of the current view, and the lower and higher stretch limits of each. The LUT
// list, the gamma rows, the Reset buttons and "Apply to all Views" have no behaviour of their own
// and are disabled.
//
// THREAD-SAFETY: GUI thread only.

#include "DialogObject.h"

#include "com/comptr.h"

namespace lw::tintsetdlg
{

class TINTSETDLG_API CWfcColorDlg : public CTintsetDialog, public CDialogObject<CWfcColorDlg, IWfcColorDlg>
{
    DECLARE_DYNAMIC(CWfcColorDlg)
  public:
    CWfcColorDlg();
    ~CWfcColorDlg() override;

    STDMETHOD_(HWND, CreateDialog)(HWND hParent) override;
    STDMETHOD(SetColorScheme)(IDispatch* pColorScheme) override;
    STDMETHOD(SetColorSchemes)(IDispatch* pColorSchemes) override;
    STDMETHOD(SetChannelStretches)(IDispatch* pChannelStretches) override;
    STDMETHOD(SetViewInfo)(LONG iViewIndex, LONG nChannels, BOOL bIntegerData) override;
    STDMETHOD(SetCallback)(HWND hNotifyWnd, UINT uNotifyMsg) override;
    STDMETHOD(OnUpdateData)() override;
    STDMETHOD(SetTDPage)(BOOL bTDPage) override;

    // The limit text: "%lg" within 1e-5 and 1e5, else "%.2lg".
    static CString FormatLimit(double value);

    CEdit m_IntensityLow;
    CEdit m_IntensityHigh;
    CEdit m_ColorLow;
    CEdit m_ColorHigh;
    CComboBox m_IntensityChannel;
    CComboBox m_ColorChannel;
    CComPtr<IColorSchemeCollection> m_pSchemes;
    CComPtr<IWfcColorScheme> m_pScheme;
    CComPtr<IWfcViewColorScheme> m_pViewScheme;
    CComPtr<IChannelStretchCollection> m_pStretches;
    int m_iViewIndex = 0;
    int m_nChannels = 0;
    CNotifyTarget m_notify;
    VARIANT_BOOL m_bTDPage = 0;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnColorChannel();
    afx_msg void OnIntensityChannel();
    afx_msg void OnLimitChange(UINT id);
    afx_msg void OnLimitKillFocus(UINT id);
    DECLARE_MESSAGE_MAP()

  private:
    CColorHost ColorHost() const { return CColorHost(m_notify, m_hWnd); }
    void Refresh();
    CComPtr<IChannelStretch> StretchOf(LONG channel) const;
    void FillChannel(CComboBox& list, LONG channel, CEdit& low, CEdit& high);
    void ApplyLimit(UINT id);
    bool m_bFilling = false;
    bool m_bTyped[4] = {}; // the user changed the limit edit since it was filled
};

} // namespace lw::tintsetdlg
