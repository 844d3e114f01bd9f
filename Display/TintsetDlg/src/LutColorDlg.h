#pragma once
// CLutColorDlg: the dialog of a single-channel LUT scheme: the intensity scaling of CColorDlg below
// the colour assignment, which channel the view shows and through which LUT (the scheme's private
// LUTs and the LUT library's, each with its icon). Hosted by the transmitted-light chooser it is a
// compact page without the colour assignment (SetTDPage).
//
// THREAD-SAFETY: GUI thread only.

#include "ColorDlg.h"
#include "DialogObject.h"
#include "LwComboBox.h"

#include "com/comptr.h"

namespace lw::tintsetdlg
{

class TINTSETDLG_API CLutColorDlg : public CColorDlg, public CDialogObject<CLutColorDlg, ILutColorDlg>
{
    DECLARE_DYNAMIC(CLutColorDlg)
  public:
    CLutColorDlg();
    ~CLutColorDlg() override;

    // ITintsetPage.
    STDMETHOD_(HWND, CreateDialog)(HWND hParent) override;
    STDMETHOD(SetColorScheme)(IDispatch* pColorScheme) override;
    STDMETHOD(SetColorSchemes)(IDispatch* pColorSchemes) override;
    STDMETHOD(SetChannelStretches)(IDispatch* pChannelStretches) override;
    STDMETHOD(SetViewInfo)(LONG iViewIndex, LONG nChannels, BOOL bIntegerData) override;
    STDMETHOD(SetCallback)(HWND hNotifyWnd, UINT uNotifyMsg) override;
    STDMETHOD(OnUpdateData)() override;
    STDMETHOD(SetTDPage)(BOOL bTDPage) override;
    STDMETHOD(SetBlendingMode)(LONG iBlendingMode) override;

    // LUT codes of the LUT list's entries: n > 0 the library's LUT n - 1, -n the private LUT n - 1,
    // 0 an entry that only shows the current LUT's name.
    static constexpr DWORD kShownOnly = 0;

    VARIANT_BOOL m_bTDPage = 0;
    CComboBox m_ChannelList;   // 13002
    CComboListEntry m_LutList; // 1026
    CComPtr<ISingleColorScheme> m_pSingleScheme;
    LONG m_iBlendingMode = 0;
    BOOL m_bLayout = FALSE;  // set once initialised, cleared by the compact layout
    int m_iShownChannel = 0; // the channel the view shows

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    afx_msg void OnChannelChosen();
    afx_msg void OnLutDropDown();
    afx_msg void OnLutChosen();
    afx_msg void OnFirstChannelButton();
    DECLARE_MESSAGE_MAP()

  private:
    // The view's part of the scheme, whatever channel it shows; null without one.
    CComPtr<IViewColorScheme> ViewPart() const;
    void FillLutList();
    void ApplyCompactLayout();
    void AdaptToBlendingMode();
};

} // namespace lw::tintsetdlg
