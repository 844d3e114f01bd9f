#pragma once
// The pages that host a colour-scheme collection's dialog in the shared sheet: "Color"
// (CNewColorSchemeDlg, the main document's schemes) and "Transmitted" (CTransmittedDataDlg, the
// related transmitted-light document's). The collection makes its dialog as a child of the page
// (CreateControl); the page hands it the view's context through ITintsetPage and the dialog posts
// colour callbacks to the view. The page holds one reference to the dialog while its window
// exists; every forwarder does nothing without the dialog.
//
// THREAD-SAFETY: GUI thread only.

#include "LumcoreExport.h"

#include "Tintset/Tintset.h"
#include "VkPropPage.h"

class CLumwiseView;

// The hosting common to both pages.
class LUMCORE_API CSchemeHostPage : public CLwPropPage
{
    DECLARE_DYNAMIC(CSchemeHostPage)
  public:
    CSchemeHostPage(UINT templateId, CLumwiseView* view, int docIndex, UINT notifyMessage, LONG dialogType);
    ~CSchemeHostPage() override;

    // The view's colour-scheme index, the document's channel count and integer-data flag.
    void RefreshViewInfo();
    // ITintsetPage::Refresh with a window and a dialog; 0.
    int RefreshPage();
    void UpdateControls();
    void SetMode(int mode);
    // -1 (TRUE) unless the document holds real samples; 0 without view or document.
    BOOL IntegerData() const;

    int m_nMode = 0;
    CLumwiseView* m_pView;
    IDispatch* m_pControl = nullptr;
    ITintsetPage* m_pPage = nullptr;
    int m_nDocIndex;

  protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    // The first settings of a new hosted dialog: its blend mode (and the transmitted-light page's
    // weight and planes).
    virtual void InitHostedDialog();
    void ReleaseHosted();
    afx_msg void OnDestroy();
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
    DECLARE_MESSAGE_MAP()

    UINT m_nNotifyMessage;
    LONG m_nDialogType;
};

class LUMCORE_API CNewColorSchemeDlg : public CSchemeHostPage
{
    DECLARE_DYNAMIC(CNewColorSchemeDlg)
  public:
    explicit CNewColorSchemeDlg(CLumwiseView* view);
    ~CNewColorSchemeDlg() override;
};

class LUMCORE_API CTransmittedDataDlg : public CSchemeHostPage
{
    DECLARE_DYNAMIC(CTransmittedDataDlg)
  public:
    explicit CTransmittedDataDlg(CLumwiseView* view);
    ~CTransmittedDataDlg() override;
    // ITintsetPage::SetStack with enable as -1 or 0.
    void SetStack(BOOL enable, int planes, int stackMode, int stackValue);

  protected:
    void InitHostedDialog() override;
};
