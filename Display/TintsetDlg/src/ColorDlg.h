#pragma once
// CColorDlg: the intensity scaling dialog, the intensity half of the per-view colour dialogs. A
// modeless child dialog whose template holds the intensity scaling controls (CScalingControls);
// the LUT and tint colour dialogs derive from it, add their colour controls in their own template
// and implement ITintsetPage with the Take* setters and Refresh below. Its window text becomes
// "ColorDlg", by which window paths reach it.
//
// THREAD-SAFETY: GUI thread only.

#include "ScalingControls.h"

namespace lw::tintsetdlg
{

class TINTSETDLG_API CColorDlg : public CTintsetDialog
{
    DECLARE_DYNCREATE(CColorDlg)
  public:
    // Without a template: the intensity scaling controls alone (template 13040).
    CColorDlg();
    CColorDlg(UINT nIDTemplate, CWnd* pParent);
    ~CColorDlg() override;

    // Modeless creation with the enabled flag set.
    BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr) override;
    using CTintsetDialog::Create;
    void EnableControls(BOOL enable);

    // What the view hands over (the derived classes' ITintsetPage methods call these); each
    // refreshes the controls while the window exists.
    void TakeColorSchemes(IDispatch* schemes);
    void TakeColorScheme(IDispatch* scheme);
    void TakeStretches(IDispatch* stretches);
    void TakeViewInfo(LONG viewIndex, LONG channels);
    void TakeCallback(HWND window, UINT message);
    // UpdateData(FALSE) while the window exists.
    void Refresh();

    CScalingControls m_scaling;

  protected:
    CColorHost ColorHost() const { return m_scaling.ColorHost(); }

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    afx_msg void OnAll();
    // Not routed by this class's map: the derived classes route buttons 1032-1035 here.
    afx_msg void OnChannelButton(UINT id);
    afx_msg void OnPrevChannels();
    afx_msg void OnNextChannels();
    afx_msg void OnDarkLevel();
    afx_msg void OnSaturation();
    afx_msg void OnGamma();
    afx_msg void OnReset();
    afx_msg void OnBest();
    afx_msg void OnBright();
    afx_msg void OnApplyToAllViews();
    afx_msg void OnSetCoarse();
    afx_msg void OnLowLimitChange();
    afx_msg void OnHighLimitChange();
    afx_msg void OnLimitKillFocus();
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind);
    DECLARE_MESSAGE_MAP()
};

} // namespace lw::tintsetdlg
