// The parameter panes of the filters: small child dialogs laid over the filter page's placeholder.
// Each edits its filter's option atomics on the GUI thread; the worker reads them.

#include "FilterClasses.h"

#include "IdsDoc.h"
#include "LogScrollEdit.h"
#include "LumwiseDoc.h"
#include "LwButton.h"
#include "LwControlBar.h"
#include "VkDialog.h"

#include "../../res/resource.h"

#include "mfc/afxdd_.h"
#include "mfc/winuser.h"

namespace
{

// Lays a filter's option controls over the filter page and carries their changes into the filter's
// members. CFilter::CreatePane picks the pane class from the filter's dynamic type, lets Place
// create the window, and keeps the pane in m_pPane until DestroyPane. Gain and circular changes
// end in CFilter::OnOptionChanged, which marks the kernel dirty and restarts the host, while the
// reject value is merely stored. Panes hold plain pointers and references into their filter, so
// they must not outlive it; CFilter's destructor calls DestroyPane for that reason.
class CFilterPane : public CLwDialog
{
  public:
    CFilterPane(CFilter* filter, UINT templateId)
        : CLwDialog(lw::LumcoreModule()), m_pFilter(filter), m_nTemplate(templateId)
    {
    }

    // Creates the pane in the page and lays it over the placeholder.
    BOOL Place(UINT placeholderId, CWnd* page)
    {
        if (!page || !Create(m_nTemplate, page))
            return FALSE;
        CLwControlBar::SetFontOfAllChildren(this, CLwControlBar::m_Font, 0.0);
        if (CWnd* placeholder = page->GetDlgItem(static_cast<int>(placeholderId))) {
            CRect rect;
            placeholder->GetWindowRect(&rect);
            // GetWindowRect answers in screen coordinates, but a child window is moved in its
            // parent's client coordinates.
            page->ScreenToClient(&rect);
            MoveWindow(&rect, TRUE);
        }
        OnPlaced(page);
        return TRUE;
    }

  protected:
    // Called by Place after Create has succeeded, so an override can already use the pane's
    // controls.
    virtual void OnPlaced(CWnd*) {}
    // Enter and Escape inside a pane change nothing.
    void OnOK() override {}
    void OnCancel() override {}
    // The filter owns its pane.
    void PostNcDestroy() override {}

    CFilter* m_pFilter;
    UINT m_nTemplate;
};

// The Power and Brightness fields (0 to 100 %) and one option box: Laplace and Kirsch.
class CGainPane : public CFilterPane
{
  public:
    CGainPane(CFilter* filter, UINT templateId, std::atomic<double>& power, std::atomic<double>& brightness,
              std::atomic<BOOL>& option)
        : CFilterPane(filter, templateId), m_power(power), m_brightness(brightness), m_option(option),
          m_btnOption(option ? 1 : 0)
    {
        SetUp(m_editBrightness, brightness);
        SetUp(m_editPower, power);
    }

  protected:
    static void SetUp(CLogScrollEdit& edit, double value)
    {
        // The value stays a fraction from 0 to 1 and the conversion factor of 100 matches it to
        // the percent unit: 0.25 in the filter stands for 25 %.
        edit.SetRange(0.0, 1.0, 0.01, " %", TRUE);
        edit.SetValue(value, TRUE);
        edit.SetConversion(100.0, 0.0);
        edit.ModifyFlags(0, 2);
        edit.SetScrollPage(0.01, TRUE);
    }
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_LogScrollEdit(pDX, IDC_PANE_POWER, m_editPower);
        DDX_LogScrollEdit(pDX, IDC_PANE_BRIGHTNESS, m_editBrightness);
        DDX_Control(pDX, IDC_PANE_OPTION, m_btnOption);
    }
    afx_msg void OnOptionChanged()
    {
        // All three settings are read again whichever control changed, and stored before
        // OnOptionChanged, because the restarted run builds its kernel from them.
        m_power = m_editPower.GetValue();
        m_brightness = m_editBrightness.GetValue();
        m_option = m_btnOption.GetCheck() ? TRUE : FALSE;
        m_pFilter->OnOptionChanged();
    }
    DECLARE_MESSAGE_MAP()

    std::atomic<double>& m_power;
    std::atomic<double>& m_brightness;
    std::atomic<BOOL>& m_option;
    CLogScrollEdit m_editPower;
    CLogScrollEdit m_editBrightness;
    CLwButton m_btnOption;
};

BEGIN_MESSAGE_MAP(CGainPane, CFilterPane)
ON_COMMAND(IDC_PANE_OPTION, &CGainPane::OnOptionChanged)
ON_COMMAND(IDC_PANE_BRIGHTNESS, &CGainPane::OnOptionChanged)
ON_COMMAND(IDC_PANE_POWER, &CGainPane::OnOptionChanged)
END_MESSAGE_MAP()

class CLowPassPane : public CFilterPane
{
  public:
    explicit CLowPassPane(CLowPass* filter)
        : CFilterPane(filter, IDD_LOWPASS_PANE), m_pLowPass(filter),
          m_btnCircular(filter->m_bCircular ? 1 : 0)
    {
    }

  protected:
    void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, IDC_PANE_CIRCULAR, m_btnCircular); }
    // A circle needs x and y axes of one unit text (index units of different names do not pass).
    void OnPlaced(CWnd*) override
    {
        CLumwiseDoc* src = m_pFilter->m_pPage ? m_pFilter->m_pPage->GetSource() : nullptr;
        // Indices 2 and 3 are x and y, as in CFilter::RequestedRegion. Without a page or a source
        // the box is disabled too.
        if (!src || src->m_nDims < 4 || src->m_strUnit[2] != src->m_strUnit[3]) {
            m_btnCircular.EnableWindow(FALSE);
            m_btnCircular.SetCheck(0);
            // Set directly instead of through CLowPass::OnCircular, so the choice saved in the
            // profile survives and no restart is requested.
            m_pLowPass->m_bCircular = FALSE;
        }
    }
    afx_msg void OnCircular() { m_pLowPass->OnCircular(m_btnCircular.GetCheck() ? TRUE : FALSE); }
    DECLARE_MESSAGE_MAP()

    CLowPass* m_pLowPass;
    CLwButton m_btnCircular;
};

BEGIN_MESSAGE_MAP(CLowPassPane, CFilterPane)
ON_COMMAND(IDC_PANE_CIRCULAR, &CLowPassPane::OnCircular)
END_MESSAGE_MAP()

class CHotSpotPane : public CFilterPane
{
  public:
    explicit CHotSpotPane(CHotSpotPage* filter) : CFilterPane(filter, IDD_HOTSPOT_PANE), m_pHotSpot(filter)
    {
        // No conversion here, unlike the gain fields: m_dReject holds the percentage itself, so 50
        // % is 50.0.
        m_editReject.SetRange(0.0, 500.0, 1.0, " %", TRUE);
        m_editReject.SetValue(filter->m_dReject, TRUE);
    }

  protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_LogScrollEdit(pDX, IDC_PANE_REJECT, m_editReject);
    }
    // Read by the next plane or run.
    afx_msg void OnReject() { m_pHotSpot->m_dReject = m_editReject.GetValue(); }
    DECLARE_MESSAGE_MAP()

    CHotSpotPage* m_pHotSpot;
    CLogScrollEdit m_editReject;
};

BEGIN_MESSAGE_MAP(CHotSpotPane, CFilterPane)
ON_COMMAND(IDC_PANE_REJECT, &CHotSpotPane::OnReject)
END_MESSAGE_MAP()

CFilterPane* MakePane(CFilter* filter)
{
    if (auto* f = dynamic_cast<CLaplace*>(filter))
        return new CGainPane(f, IDD_LAPLACE_PANE, f->m_dPower, f->m_dBrightness, f->m_bEdgesOnly);
    if (auto* f = dynamic_cast<CKirsch*>(filter))
        return new CGainPane(f, IDD_KIRSCH_PANE, f->m_dPower, f->m_dBrightness, f->m_bGradientsOnly);
    if (auto* f = dynamic_cast<CLowPass*>(filter))
        return new CLowPassPane(f);
    if (auto* f = dynamic_cast<CHotSpotPage*>(filter))
        return new CHotSpotPane(f);
    // The base pane is enough, as it handles no control of its own.
    if (dynamic_cast<CMedian*>(filter))
        return new CFilterPane(filter, IDD_MEDIAN_PANE);
    // Any other filter has no pane, which CreatePane reports as FALSE.
    return nullptr;
}

} // namespace

BOOL CFilter::CreatePane(UINT placeholderId, CWnd* page)
{
    // The old pane goes first, so a call that returns FALSE leaves the filter with none.
    DestroyPane();
    CFilterPane* pane = MakePane(this);
    if (!pane)
        return FALSE;
    if (!pane->Place(placeholderId, page)) {
        // PostNcDestroy does not delete the object, so a pane that failed to open is freed here,
        // exactly once.
        delete pane;
        return FALSE;
    }
    m_pPane = pane;
    return TRUE;
}

void CFilter::DestroyPane()
{
    CWnd* pane = m_pPane;
    // Cleared before the window goes, so code reached during DestroyWindow finds no half-destroyed
    // pane through the filter.
    m_pPane = nullptr;
    if (!pane)
        return;
    // The handle is null when the window has already gone, for instance along with its parent
    // page; then just the object is left to delete.
    if (pane->m_hWnd)
        pane->DestroyWindow();
    delete pane;
}
