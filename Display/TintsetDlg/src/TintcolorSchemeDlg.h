#pragma once
// CTintcolorSchemeDlg: the compact editor of a multi-channel (tint) scheme: the intensity scaling of
// CColorDlg below a "Color Assignment:" group that shows, for four channels at a time, whether each
// is visible and its colour from the library of channel colours, with the saturation indicator
// option. It implements ITintsetPage through ITintsetPageImpl, which its QueryInterface does not
// hand out: hosts reach it through its automation methods.
//
// THREAD-SAFETY: GUI thread only.

#include "ColorDlg.h"
#include "DialogObject.h"
#include "TintRows.h"

#include "com/comptr.h"

namespace lw::tintsetdlg
{

class TINTSETDLG_API CTintcolorSchemeDlg : public CColorDlg,
                                           public CDialogObject<CTintcolorSchemeDlg, ITintcolorSchemeDlg>,
                                           public ITintsetPageImpl,
                                           public CTintRows
{
    DECLARE_DYNAMIC(CTintcolorSchemeDlg)
  public:
    CTintcolorSchemeDlg();
    ~CTintcolorSchemeDlg() override;

    // The object's own identity; the page interface's three count apart.
    using CDialogObject::AddRef;
    using CDialogObject::QueryInterface;
    using CDialogObject::Release;

    // ITintsetPage (slots 4 to 15; the rest are ITintsetPageImpl's).
    STDMETHOD_(HWND, CreateDialog)(HWND hParent) override;
    STDMETHOD(SetColorScheme)(IDispatch* pColorScheme) override;
    STDMETHOD(SetColorSchemes)(IDispatch* pColorSchemes) override;
    STDMETHOD(SetChannelStretches)(IDispatch* pChannelStretches) override;
    STDMETHOD(SetViewInfo)(LONG iViewIndex, LONG nChannels, BOOL bIntegerData) override;
    STDMETHOD(SetCallback)(HWND hNotifyWnd, UINT uNotifyMsg) override;
    STDMETHOD(OnUpdateData)() override;
    STDMETHOD(SetDocument)(IDispatch*) override { return S_OK; }
    STDMETHOD(SetTDPage)(BOOL bTDPage) override;
    STDMETHOD(SetBlendingMode)(LONG) override { return S_OK; }
    STDMETHOD(SetTDZStack)(BOOL, LONG, LONG, LONG) override { return S_OK; }
    STDMETHOD(SetBlendingValue)(double) override { return S_OK; }
    STDMETHOD(CreateSchemeDialog)() override { return S_OK; }

    // The page interface the automation methods call (not reachable by QueryInterface).
    ITintsetPage* PageInterface() { return static_cast<ITintsetPageImpl*>(this); }
    ULONG PageInterfaceCount() const { return m_nPageRefs; }

    VARIANT_BOOL m_bTDPage = 0;
    CComPtr<IMultiColorScheme> m_pMultiScheme;

  protected:
    bool AnswersPage() const override { return false; }
    ITintsetPage* Page() override { return PageInterface(); }

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    afx_msg void OnSaturationIndicator();
    afx_msg void OnPreviousRows();
    afx_msg void OnNextRows();
    afx_msg void OnVisible(UINT id);
    afx_msg void OnRowChannelButton(UINT id);
    afx_msg void OnColorChosen(UINT id);
    afx_msg void OnColorDropDown(UINT id);
    DECLARE_MESSAGE_MAP()

  private:
    TintRowsState RowsState();
};

} // namespace lw::tintsetdlg
