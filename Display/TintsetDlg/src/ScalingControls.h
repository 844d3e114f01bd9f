#pragma once
// The intensity-scaling controls and their logic, shared by the intensity scaling dialog
// (CColorDlg) and the intensity scaling page (CIntensityPage): the channel buttons, the coarse
// limits with their graph, Reset, Best, Bright and Set, the dark level, saturation and gamma
// controls and the share option, with the state behind them (the view's colour objects, the view
// index and channel count, the notification target, the current channel).
//
// The host window (a dialog or a page whose template holds the controls) binds them in its
// DoDataExchange (Bind), initialises them in OnInitDialog (Init), routes its messages to the
// handlers and shows data with Refresh. "Refresh" in a handler is the host's UpdateData(FALSE).
//
// THREAD-SAFETY: GUI thread only.

#include "DialogObject.h"

#include "LogScrollEdit.h"
#include "ShadeButton.h"

namespace lw::tintsetdlg
{

// The data-to-intensity graph: an owner-drawn button that stays owner-drawn, paints through its
// dialog's WM_DRAWITEM and hands the commands of its children (the limit edits) to the dialog.
class TINTSETDLG_API CGraphButton : public CButton
{
  public:
    void DrawItem(LPDRAWITEMSTRUCT) override {}

  protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    afx_msg LRESULT OnSetStyle(WPARAM style, LPARAM redraw);
    DECLARE_MESSAGE_MAP()
};

// The break points and curve of one channel in the graph's 256 x 256 box (integer points).
struct CurvePoints {
    int x0, y0, x1, y1;
};
TINTSETDLG_API CurvePoints CurveBreakPoints(double slope, double offset);
// The points the curve of a stretch line and gamma is drawn through, in order.
TINTSETDLG_API std::vector<POINT> CurvePath(double slope, double offset, double gamma);
// A curve's pen colour: a colour lighter than lightness 120 (of 240) is darkened to it, so that it
// shows on white.
TINTSETDLG_API COLORREF CurveColour(COLORREF colour);
// A limit as the graph shows it: "%lg" when 1e-5 < |v| < 1e5, else "%.2lg".
TINTSETDLG_API CString FormatLimit(double value);

class TINTSETDLG_API CScalingControls
{
  public:
    enum Value { kDark = 0, kSaturation = 1, kGamma = 2 };

    CScalingControls();
    ~CScalingControls();
    CScalingControls(const CScalingControls&) = delete;
    CScalingControls& operator=(const CScalingControls&) = delete;

    // --- The objects and settings the view hands over ---
    void TakeColorSchemes(IDispatch* schemes);
    void TakeColorScheme(IDispatch* scheme);
    void TakeStretches(IDispatch* stretches);

    IColorSchemeCollection* m_pSchemes = nullptr;
    IColorScheme* m_pScheme = nullptr;
    IChannelStretchCollection* m_pStretches = nullptr;
    int m_iViewIndex = 0;
    int m_nChannels = 1;
    CNotifyTarget m_notify;
    BOOL m_bEqual[3] = {TRUE, TRUE, TRUE};
    int m_iChannel = -1;     // -1: all channels
    int m_iFirstChannel = 0; // shown on the first channel button
    BOOL m_bEnabled = TRUE;
    CString m_strScript[3];
    CString m_strIndex[3];
    // The page's curves: a channel whose colour cannot be had is not drawn, and a multi-channel
    // scheme's colour comes from its view channel.
    BOOL m_bPageCurves = FALSE;
    BOOL m_bViewChannelColours = FALSE;

    // --- Controls ---
    CxShadeButton m_All, m_Channel[4], m_Prev, m_Next, m_Reset, m_Best, m_Set, m_Bright;
    CGraphButton m_Graph;
    CEdit m_Low, m_High;
    CLogScrollEdit m_Values[3];
    CButton m_Apply;

    // --- Host side ---
    void Bind(CWnd* host, CDataExchange* pDX);
    // Icons, alignments, All checked, the limit edits under the graph, the record templates.
    void Init();
    // Shows the held data (steps 1 to 5 of the refresh): values, buttons, share option, limits,
    // Reset's state, the graph.
    void Refresh();
    // The parts of Refresh, for hosts that order them their own way.
    // False when the current channel has no stretch: the refresh stops there.
    bool ShowValues();
    void ShowChannelButtons();
    void ShowShareOption();
    void ShowLimits();
    void ShowResetState();
    void EnableControls(BOOL enable);
    // The view, reached after the host painted its pending updates.
    CColorHost ColorHost() const { return CColorHost(m_notify, m_pHost ? m_pHost->m_hWnd : nullptr); }
    CWnd* Host() const { return m_pHost; }

    // --- Handlers ---
    void OnAll();
    void OnChannelButton(int index);
    void OnPrevChannels();
    void OnNextChannels();
    void OnValue(Value which);
    void OnReset();
    void OnBest();
    void OnBright();
    void OnApplyToAllViews();
    void OnSetCoarse();
    // A limit edit's text changed: the limits apply once it holds a carriage return (Enter).
    void OnLimitChange(CEdit& edit);
    void ApplyLimits();
    // Leaving a limit edit: applies only a text the user changed, since the shown texts are rounded
    // (two digits for large limits) and applying them would change the limits.
    void OnLimitKillFocus();
    void DrawGraph(LPDRAWITEMSTRUCT item);
    // The mixed-value highlight: a brush for the value controls whose channels differ, else null.
    HBRUSH CtlColor(CDC* dc, CWnd* control);

    // --- Arithmetic ---
    // Over channels 0 .. count - 1 (those in mask when given), ending at a missing stretch: the
    // number found, the averages of the three values and the equal flags.
    int GetChannelAverage(double averages[3], BOOL equal[3], const std::vector<int>* channels = nullptr);
    // v clamped as the dialog clamps it: dark level and saturation sum to at most 99.
    double ClampedValue(Value which, double v) const;
    // Shifts the channels (all of them, or those listed) by the same amount so that their average
    // becomes v, notifying each stretch (code 0).
    void ShiftChannels(Value which, double v, const std::vector<int>* channels);
    static HRESULT GetStretchValue(IChannelStretch* s, Value which, double* v);
    static HRESULT PutStretchValue(IChannelStretch* s, Value which, double v);

  private:
    void DrawChannelCurve(CDC* dc, const CRect& plot, int channel);
    void Refill() const;

    CWnd* m_pHost = nullptr;
    HICON m_hIcons[6] = {};
    CString m_strShown[2]; // the limit texts last shown
};

// The paging arrows (left or right), drawn for the caller, who destroys them.
TINTSETDLG_API HICON ScalingArrowIcon(bool right);

} // namespace lw::tintsetdlg
