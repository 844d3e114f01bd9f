#pragma once
// CIntensityPage: the "Intensity Scaling" property page (template 13013) that the tint colour sheet
// and the true-colour dialog embed. It does what the intensity scaling dialog does (the shared
// CScalingControls), and adds: channel groups when the multi-channel scheme groups its channels,
// labels and colour icons on the channel buttons, and a channel selection its host may hide.
//
// The host sets m_scaling's objects and settings (TakeColorSchemes, TakeStretches, m_iViewIndex,
// m_nChannels, m_notify), the scheme with SetColorScheme, and m_bHideChannelSelection, then calls
// EnableControls and HideChannelSelection as its layout needs.
//
// THREAD-SAFETY: GUI thread only.

#include "ScalingControls.h"

#include "VkPropPage.h"

#include <vector>

namespace lw::tintsetdlg
{

class TINTSETDLG_API CIntensityPage : public CVkPropertyPage
{
    DECLARE_DYNCREATE(CIntensityPage)
  public:
    CIntensityPage();
    ~CIntensityPage() override;

    // The active scheme, as IColorScheme and (for a multi-channel scheme) IMultiColorScheme.
    void SetColorScheme(IDispatch* scheme);
    void EnableControls(BOOL enable);
    // Once: moves the remaining controls by (dx, dy) and hides the channel selection.
    void HideChannelSelection(int dx, int dy);
    // UpdateData(FALSE) while the window exists.
    void Refresh();

    // Group mode: a multi-channel scheme whose colour list groups channels.
    BOOL IsGroupMode() const;
    // Channel c belongs to group g (-1: every group).
    BOOL IsChannelInGroup(int c, int g) const;
    std::vector<int> GroupChannels(int g) const;

    CScalingControls m_scaling;
    IMultiColorScheme* m_pMultiScheme = nullptr;
    BOOL m_bHideChannelSelection = FALSE;
    BOOL m_bLayoutPending = TRUE;
    int m_iGroup = -1;
    int m_nGroups = 1;
    int m_iFirstGroup = 0;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    void RefreshChannels();
    void UpdateGroupControls();
    void ShowArrows(int count, int first);
    // The button's colour icon, replacing (and destroying) the one it had.
    void SetButtonColour(int button, COLORREF colour);
    void HideChannelSelectionControls();
    void ResetOrBest(bool reset);

    afx_msg void OnAll();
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

  private:
    void OnValue(CScalingControls::Value which);
    HICON m_hButtonIcons[4] = {};
};

} // namespace lw::tintsetdlg
