// The intensity scaling dialog.

#include "ColorDlg.h"

#include "resource.h"

namespace lw::tintsetdlg
{

// Dynamic creation runs the default constructor, which is why that one brings its own template.
// The mapped handlers keep no scaling state of their own; they hand their events to m_scaling.
IMPLEMENT_DYNCREATE(CColorDlg, CTintsetDialog)

BEGIN_MESSAGE_MAP(CColorDlg, CTintsetDialog)
ON_BN_CLICKED(IDC_ALL_CHANNELS, &CColorDlg::OnAll)
ON_BN_CLICKED(IDC_PREV_CHANNELS, &CColorDlg::OnPrevChannels)
ON_BN_CLICKED(IDC_NEXT_CHANNELS, &CColorDlg::OnNextChannels)
ON_COMMAND(IDC_DARK_LEVEL, &CColorDlg::OnDarkLevel)
ON_COMMAND(IDC_SATURATION, &CColorDlg::OnSaturation)
ON_COMMAND(IDC_GAMMA, &CColorDlg::OnGamma)
ON_BN_CLICKED(IDC_RESET, &CColorDlg::OnReset)
ON_BN_CLICKED(IDC_BEST, &CColorDlg::OnBest)
ON_BN_CLICKED(IDC_BRIGHT, &CColorDlg::OnBright)
ON_BN_CLICKED(IDC_APPLY_ALL_VIEWS, &CColorDlg::OnApplyToAllViews)
ON_BN_CLICKED(IDC_SET_COARSE, &CColorDlg::OnSetCoarse)
ON_EN_CHANGE(IDC_HIGH_LIMIT, &CColorDlg::OnHighLimitChange)
ON_EN_CHANGE(IDC_LOW_LIMIT, &CColorDlg::OnLowLimitChange)
ON_EN_KILLFOCUS(IDC_LOW_LIMIT, &CColorDlg::OnLimitKillFocus)
ON_EN_KILLFOCUS(IDC_HIGH_LIMIT, &CColorDlg::OnLimitKillFocus)
ON_WM_DRAWITEM()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CColorDlg::CColorDlg() : CColorDlg(IDD_COLOR_SCALING, nullptr)
{
}

CColorDlg::CColorDlg(UINT nIDTemplate, CWnd* pParent) : CTintsetDialog(nIDTemplate, pParent, TRUE)
{
}

CColorDlg::~CColorDlg()
{
    // The window goes while m_scaling still exists and messages still reach this class; in a base
    // destructor both would be gone already.
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
}

BOOL CColorDlg::Create(UINT nIDTemplate, CWnd* pParentWnd)
{
    // Set before creation, because the dialog's first data exchange runs inside Create and already
    // binds m_scaling.
    m_scaling.m_bEnabled = TRUE;
    return CTintsetDialog::Create(nIDTemplate, pParentWnd);
}

void CColorDlg::EnableControls(BOOL enable)
{
    m_scaling.EnableControls(enable);
}

void CColorDlg::TakeColorSchemes(IDispatch* schemes)
{
    // The value is stored whether or not there is a window. Without one, Refresh does nothing and
    // the first data exchange shows the value later.
    m_scaling.TakeColorSchemes(schemes);
    Refresh();
}

void CColorDlg::TakeColorScheme(IDispatch* scheme)
{
    m_scaling.TakeColorScheme(scheme);
    Refresh();
}

void CColorDlg::TakeStretches(IDispatch* stretches)
{
    m_scaling.TakeStretches(stretches);
    Refresh();
}

void CColorDlg::TakeViewInfo(LONG viewIndex, LONG channels)
{
    // Both fields are set before the single Refresh, so the controls do not show a new view with
    // the old channel count.
    m_scaling.m_iViewIndex = viewIndex;
    m_scaling.m_nChannels = channels;
    Refresh();
}

void CColorDlg::TakeCallback(HWND window, UINT message)
{
    // Only stores the target; unlike the other setters it does not refresh the controls.
    m_scaling.m_notify.Set(window, message);
}

void CColorDlg::Refresh()
{
    if (m_hWnd && ::IsWindow(m_hWnd))
        UpdateData(FALSE);
}

void CColorDlg::DoDataExchange(CDataExchange* pDX)
{
    CTintsetDialog::DoDataExchange(pDX);
    // Bind runs in both directions and before Refresh, which needs the controls bound. A saving
    // exchange stops after Bind.
    m_scaling.Bind(this, pDX);
    if (!pDX->m_bSaveAndValidate)
        m_scaling.Refresh();
}

BOOL CColorDlg::OnInitDialog()
{
    // The base call runs the first exchange, so the controls are bound when Init works on them.
    CTintsetDialog::OnInitDialog();
    EnableToolTips(TRUE);
    m_scaling.Init();
    SetWindowText("ColorDlg");
    return TRUE;
}

void CColorDlg::OnAll()
{
    m_scaling.OnAll();
}

void CColorDlg::OnChannelButton(UINT id)
{
    // Turns the button ID into an index from 0: IDC_CHANNEL_1 gives 0, the next ID gives 1.
    m_scaling.OnChannelButton(static_cast<int>(id) - IDC_CHANNEL_1);
}

void CColorDlg::OnPrevChannels()
{
    m_scaling.OnPrevChannels();
}

void CColorDlg::OnNextChannels()
{
    m_scaling.OnNextChannels();
}

void CColorDlg::OnDarkLevel()
{
    m_scaling.OnValue(CScalingControls::kDark);
}

void CColorDlg::OnSaturation()
{
    m_scaling.OnValue(CScalingControls::kSaturation);
}

void CColorDlg::OnGamma()
{
    m_scaling.OnValue(CScalingControls::kGamma);
}

void CColorDlg::OnReset()
{
    m_scaling.OnReset();
}

void CColorDlg::OnBest()
{
    m_scaling.OnBest();
}

void CColorDlg::OnBright()
{
    m_scaling.OnBright();
}

void CColorDlg::OnApplyToAllViews()
{
    m_scaling.OnApplyToAllViews();
}

void CColorDlg::OnSetCoarse()
{
    m_scaling.OnSetCoarse();
}

void CColorDlg::OnLowLimitChange()
{
    // Both limits share one routine; the argument tells it which edit changed.
    m_scaling.OnLimitChange(m_scaling.m_Low);
}

void CColorDlg::OnHighLimitChange()
{
    m_scaling.OnLimitChange(m_scaling.m_High);
}

void CColorDlg::OnLimitKillFocus()
{
    m_scaling.OnLimitKillFocus();
}

void CColorDlg::OnDrawItem(int id, LPDRAWITEMSTRUCT item)
{
    if (id == IDC_GRAPH)
        m_scaling.DrawGraph(item);
    else
        CTintsetDialog::OnDrawItem(id, item);
}

HBRUSH CColorDlg::OnCtlColor(CDC* dc, CWnd* control, UINT kind)
{
    // A null brush means that m_scaling leaves this control to the base class. Windows does not
    // free a returned brush, so its owner must keep it alive.
    if (HBRUSH brush = m_scaling.CtlColor(dc, control))
        return brush;
    return CTintsetDialog::OnCtlColor(dc, control, kind);
}

} // namespace lw::tintsetdlg
