#pragma once
// CTintColorPageOld: the "Channel Color Old" page, the tint colour scheme dialog's channel rows as a
// property page (visibility and colour of four channels at a time, paging, the saturation
// indicator). The multi-channel scheme serves as scheme and as colour list. Nothing of the
// workbench shows it; an owner sets the members and refreshes it.
//
// THREAD-SAFETY: GUI thread only.

#include "DialogObject.h"
#include "TintRows.h"

#include "VkPropPage.h"
#include "com/comptr.h"

namespace lw::tintsetdlg
{

class TINTSETDLG_API CTintColorPageOld : public CVkPropertyPage, public CTintRows
{
    DECLARE_DYNCREATE(CTintColorPageOld)
  public:
    CTintColorPageOld();
    ~CTintColorPageOld() override;

    void Refresh();

    CComPtr<IColorSchemeCollection> m_pSchemes;
    CComPtr<IMultiColorScheme> m_pMultiScheme;
    CComPtr<IChannelStretchCollection> m_pStretches; // held, not used
    int m_iViewIndex = 0;
    int m_nChannels = 1;
    CNotifyTarget m_notify;
    int m_iFirstChannel = 0;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnSaturationIndicator();
    afx_msg void OnPreviousRows();
    afx_msg void OnNextRows();
    afx_msg void OnVisible(UINT id);
    afx_msg void OnColorChosen(UINT id);
    afx_msg void OnColorDropDown(UINT id);
    DECLARE_MESSAGE_MAP()

  private:
    TintRowsState RowsState();
    HICON m_hArrows[2] = {};
};

} // namespace lw::tintsetdlg
