// The intensity-scaling controls shared by the intensity scaling dialog and page.

#include "ScalingControls.h"

#include "StretchLimits.h"
#include "TintsetFormat.h"

#include "resource.h"

#include "com/comptr.h"
#include "gdi/dib.h"
#include "win32/format.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lw::tintsetdlg
{

namespace
{

// Clearing the pointer after the release makes a second call harmless, so Take and the destructor
// can both use it on the same field.
template <class T> void ReleaseAndClear(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

// Swaps the held interface for the one that from offers. QueryInterface adds the reference that
// the controls then own. A null source, or an object without the interface, leaves held null, and
// the users of these fields test for that.
template <class I> void Take(I*& held, IDispatch* from)
{
    ReleaseAndClear(held);
    if (from && FAILED(from->QueryInterface(QZ_UUIDOF(I), reinterpret_cast<void**>(&held))))
        held = nullptr;
}

// Indexed by Value, as are the value codes below: the order must stay dark level, saturation,
// gamma. Init copies each template into m_strScript, where the matching edit reads it.
const char* const kRecordTemplates[3] = {
    "DataDocuments.ActiveView.ColorSettings.DarkLevel( <index> ) = <value>",
    "DataDocuments.ActiveView.ColorSettings.Saturation( <index> ) = <value>",
    "DataDocuments.ActiveView.ColorSettings.Gamma( <index> ) = <value>",
};
const char* const kValueCodes[3] = {"g", "g", "f"};

// The button icons, drawn here: curve signs (red Reset, green Best, blue Bright), a boxed "2"
// (Set) and the two arrows.
const char* const kCurveSign[16] = {
    "................", "...........#####", "..........#.....", ".........#......",
    "........#.......", "........#.......", ".......#........", ".......#........",
    "......#.........", "......#.........", ".....#..........", "....#...........",
    "...#............", "##..............", "................", "................",
};
const char* const kBoxedTwo[16] = {
    "................", ".##############.", ".#............#.", ".#...######...#.",
    ".#..##....##..#.", ".#........##..#.", ".#.......##...#.", ".#......##....#.",
    ".#.....##.....#.", ".#....##......#.", ".#...##.......#.", ".#...########.#.",
    ".#............#.", ".##############.", "................", "................",
};
const char* const kArrowLeft[16] = {
    "................", "................", "................", ".........#......",
    "........##......", ".......###......", "......####......", ".....#####......",
    "......####......", ".......###......", "........##......", ".........#......",
    "................", "................", "................", "................",
};
const char* const kArrowRight[16] = {
    "................", "................", "................", "......#.........",
    "......##........", "......###.......", "......####......", "......#####.....",
    "......####......", "......###.......", "......##........", "......#.........",
    "................", "................", "................", "................",
};

// Cuts toward zero, not down: 177.5 becomes 177 and -0.7 becomes 0. The break points rely on this
// for both signs.
int Trunc(double v)
{
    return static_cast<int>(v);
}

} // namespace

HICON ScalingArrowIcon(bool right)
{
    return MakePatternIcon(right ? kArrowRight : kArrowLeft, RGB(0, 0, 0));
}

// --- The graph button ---

BEGIN_MESSAGE_MAP(CGraphButton, CButton)
ON_MESSAGE(BM_SETSTYLE, &CGraphButton::OnSetStyle)
END_MESSAGE_MAP()

BOOL CGraphButton::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The limit edits live under the graph; their dialog hears them.
    CWnd* dialog = GetParent();
    if (dialog && dialog->m_hWnd)
        dialog->SendMessage(WM_COMMAND, wParam, lParam);
    // TRUE marks the command as handled, so the button does no further processing of its
    // children's commands.
    return TRUE;
}

BOOL CGraphButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // WM_DRAWITEM stays with the dialog, which draws the graph.
    if (message == WM_DRAWITEM)
        return FALSE;
    return CButton::OnChildNotify(message, wParam, lParam, result);
}

// The low four bits of the style hold the button type. They are replaced by BS_OWNERDRAW while the
// other bits pass through unchanged.
LRESULT CGraphButton::OnSetStyle(WPARAM style, LPARAM redraw)
{
    // The dialog manager's default-button look would end the owner drawing.
    return DefWindowProc(BM_SETSTYLE, (style & ~0xFu) | BS_OWNERDRAW, redraw);
}

// --- Curves ---

CurvePoints CurveBreakPoints(double s, double o)
{
    // Finds where the line y = s * x + o enters and leaves the box of 0 to 255. With s = 2 and o =
    // -100 it enters at x0 = 50, y0 = 0; at x = 255 it would reach 410, so it leaves at x1 = 177
    // (355 / 2, cut), y1 = 255.
    CurvePoints p{};
    // A flat line is handled first because s is a divisor below.
    if (s == 0) {
        p = {0, Trunc(o), 255, Trunc(o)};
        return p;
    }
    // A positive offset meets the left edge above the bottom, so the curve starts at x = 0.
    // Otherwise the start is where the line crosses y = 0, at -o / s.
    if (o > 0) {
        p.x0 = 0;
        p.y0 = Trunc(o);
    } else {
        p.x0 = -Trunc(o / s);
        p.y0 = 0;
    }
    const int y1 = Trunc(255 * s + o);
    if (y1 > 255) {
        p.x1 = Trunc((255 - o) / s);
        p.y1 = 255;
    } else {
        p.x1 = 255;
        p.y1 = y1;
    }
    return p;
}

std::vector<POINT> CurvePath(double s, double o, double g)
{
    const CurvePoints p = CurveBreakPoints(s, o);
    // Keeps the exponent 1 / g finite and positive, even for a gamma of 0.
    g = std::clamp(g, 0.01, 100.0);
    const double e = 1.0 / g;
    // The break points can come in falling x order: s = 1 and o = -300 give x0 = 300 and x1 = 255.
    // Then d is -1 and the loop below steps i downwards from 0 to dx.
    const int d = p.x0 <= p.x1 ? 1 : -1;
    std::vector<POINT> path;
    path.push_back(d == 1 ? POINT{0, 0} : POINT{255, 0});
    path.push_back({p.x0, p.y0});
    // Gamma bends the stretch between the break points, one point per x step; with gamma 1 the
    // straight line between them is enough. For s = 1, o = 0, g = 2 the point at i = 64 is 255 *
    // sqrt(64 / 255), cut to 127.
    if (e != 1.0) {
        const int dx = p.x1 - p.x0, dy = p.y1 - p.y0;
        // When dx is 0 the loop body never runs, so the division by dx is not reached.
        for (int i = 0; d == 1 ? i < dx : i > dx; i += d)
            path.push_back({p.x0 + i, p.y0 + Trunc(dy * std::pow(static_cast<double>(i) / dx, e))});
    }
    path.push_back({p.x1, p.y1});
    path.push_back(d == 1 ? POINT{255, 255} : POINT{0, 255});
    return path;
}

COLORREF CurveColour(COLORREF colour)
{
    // RGBQUAD lists blue first while RGB() takes red first, hence the reversed order here. The HSL
    // result reuses the same struct with lightness in rgbBlue.
    const RGBQUAD rgb{GetBValue(colour), GetGValue(colour), GetRValue(colour), 0};
    RGBQUAD hsl = CxDib::RGBtoHSL(rgb);
    if (hsl.rgbBlue <= 120)
        return colour;
    // Hue and saturation stay as they are; just the lightness drops. White, which has no
    // saturation, turns into a mid grey.
    hsl.rgbBlue = 120;
    const RGBQUAD back = CxDib::HSLtoRGB(hsl);
    return RGB(back.rgbRed, back.rgbGreen, back.rgbBlue);
}

CString FormatLimit(double value)
{
    // Six significant digits in the normal range, two outside it: 1234.5 shows in full, 123456
    // shows as 1.2e+05. Zero takes the second format and shows as 0. The text may therefore be
    // rounded, which ApplyLimits has to allow for.
    const double a = std::fabs(value);
    return FormatString(a > 1e-5 && a < 1e5 ? "%lg" : "%.2lg", value);
}

// --- CScalingControls ---

CScalingControls::CScalingControls()
{
    // The two percentages have independent ranges here. Their joint limit depends on the other
    // control's current value, so ClampedValue applies it when a value is used.
    m_Values[kDark].SetRange(-100, 100, 1);
    m_Values[kSaturation].SetRange(-100, 100, 1);
    m_Values[kGamma].SetRange(0.1, 4.1, 0.1);
    m_Values[kGamma].SetGamma(2.2);
    m_Values[kGamma].SetFormat("%.1lf", 1, 1);
}

// Gives back the references gained through Take and the icons made in Init. A copy would release
// them a second time, which is why copying is deleted.
CScalingControls::~CScalingControls()
{
    ReleaseAndClear(m_pSchemes);
    ReleaseAndClear(m_pScheme);
    ReleaseAndClear(m_pStretches);
    for (HICON& icon : m_hIcons)
        if (icon)
            DestroyIcon(std::exchange(icon, nullptr));
}

// Passing null drops the held collection; ShowShareOption then leaves the share box as it is.
void CScalingControls::TakeColorSchemes(IDispatch* schemes)
{
    Take(m_pSchemes, schemes);
}

void CScalingControls::TakeColorScheme(IDispatch* scheme)
{
    Take(m_pScheme, scheme);
}

void CScalingControls::TakeStretches(IDispatch* stretches)
{
    Take(m_pStretches, stretches);
}

void CScalingControls::Bind(CWnd* host, CDataExchange* pDX)
{
    // Init, ColorHost and Refill depend on this pointer, so Bind must have run before they can
    // reach the host.
    m_pHost = host;
    DDX_Control(pDX, IDC_ALL_CHANNELS, m_All);
    // Relies on the four channel button IDs being consecutive numbers.
    for (int i = 0; i < 4; ++i)
        DDX_Control(pDX, IDC_CHANNEL_1 + i, m_Channel[i]);
    DDX_Control(pDX, IDC_PREV_CHANNELS, m_Prev);
    DDX_Control(pDX, IDC_NEXT_CHANNELS, m_Next);
    DDX_Control(pDX, IDC_RESET, m_Reset);
    DDX_Control(pDX, IDC_BEST, m_Best);
    DDX_Control(pDX, IDC_SET_COARSE, m_Set);
    DDX_Control(pDX, IDC_BRIGHT, m_Bright);
    DDX_Control(pDX, IDC_GRAPH, m_Graph);
    // Init moves the limit edits under the graph, so they are no longer direct children of the
    // host and a lookup by ID there would miss them. Once bound, they are skipped in later
    // exchanges.
    if (!m_Low.m_hWnd)
        DDX_Control(pDX, IDC_LOW_LIMIT, m_Low);
    if (!m_High.m_hWnd)
        DDX_Control(pDX, IDC_HIGH_LIMIT, m_High);
    m_Values[kDark].DDX_Control(pDX, IDC_DARK_LEVEL);
    m_Values[kSaturation].DDX_Control(pDX, IDC_SATURATION);
    m_Values[kGamma].DDX_Control(pDX, IDC_GAMMA);
    DDX_Control(pDX, IDC_APPLY_ALL_VIEWS, m_Apply);
}

void CScalingControls::Init()
{
    if (!m_pHost)
        return;
    // Lets Init run again without leaking the icons of the previous run.
    for (HICON& icon : m_hIcons)
        if (icon)
            DestroyIcon(std::exchange(icon, nullptr));
    // Slots 0 and 1 hold the arrows, 2 the green sign for Reset, 3 the red one for Best, 4 the box
    // for Set and 5 the blue sign for Bright. m_hIcons keeps the handles until the destructor or
    // the next Init destroys them.
    m_hIcons[0] = ScalingArrowIcon(false);
    m_hIcons[1] = ScalingArrowIcon(true);
    m_hIcons[2] = MakePatternIcon(kCurveSign, RGB(0, 160, 0));
    m_hIcons[3] = MakePatternIcon(kCurveSign, RGB(220, 0, 0));
    m_hIcons[4] = MakePatternIcon(kBoxedTwo, RGB(0, 0, 0));
    m_hIcons[5] = MakePatternIcon(kCurveSign, RGB(0, 0, 220));
    m_Prev.SetIconHandle(m_hIcons[0], BS_CENTER);
    m_Next.SetIconHandle(m_hIcons[1], BS_CENTER);
    m_Reset.SetIconHandle(m_hIcons[2], BS_LEFT);
    m_Reset.SetTextAlign(BS_LEFT);
    m_Best.SetIconHandle(m_hIcons[3], BS_LEFT);
    m_Best.SetTextAlign(BS_LEFT);
    m_Set.SetIconHandle(m_hIcons[4], BS_LEFT);
    m_Set.SetTextAlign(BS_LEFT);
    m_Bright.SetIconHandle(m_hIcons[5], BS_TOP);
    for (CxShadeButton* b : {&m_All, &m_Channel[0], &m_Channel[1], &m_Channel[2], &m_Channel[3], &m_Prev,
                             &m_Next, &m_Reset, &m_Best, &m_Set, &m_Bright})
        b->SetShade(CxShadeButton::SHS_SOFTBUMP);
    m_All.SetCheck(BST_CHECKED);
    // The limit edits and their labels live under the graph, which paints beneath them and through
    // which window paths reach them.
    // A new parent puts a window first among its children: the last moved comes first, so each label
    // stays before its edit.
    for (int id : {IDC_HIGH_LIMIT, IDC_HIGH_LIMIT_LABEL, IDC_LOW_LIMIT, IDC_LOW_LIMIT_LABEL})
        if (HWND child = ::GetDlgItem(m_pHost->m_hWnd, id))
            ::SetParent(child, m_Graph.m_hWnd);
    // The edits keep pointers to these member strings, so OnValue changes the recorded index just
    // by assigning m_strIndex. The strings must live at a fixed address for as long as the edits
    // use them.
    for (int i = 0; i < 3; ++i) {
        m_strScript[i] = kRecordTemplates[i];
        m_Values[i].m_pScript = &m_strScript[i];
        m_Values[i].m_pScriptIndex = &m_strIndex[i];
        m_Values[i].m_pScriptValueCode = kValueCodes[i];
    }
}

// Anything other than dark level and saturation is read as gamma. Callers loop over 0 to 2 and
// cast to Value, so the enum's numbering must match the arrays of three.
HRESULT CScalingControls::GetStretchValue(IChannelStretch* s, Value which, double* v)
{
    switch (which) {
    case kDark:
        return s->get_DarkLevel(v);
    case kSaturation:
        return s->get_Saturation(v);
    default:
        return s->get_Gamma(v);
    }
}

// Writes the stretch and nothing else; the caller then reports the change with
// ColorHost().Changed.
HRESULT CScalingControls::PutStretchValue(IChannelStretch* s, Value which, double v)
{
    switch (which) {
    case kDark:
        return s->put_DarkLevel(v);
    case kSaturation:
        return s->put_Saturation(v);
    default:
        return s->put_Gamma(v);
    }
}

int CScalingControls::GetChannelAverage(double averages[3], BOOL equal[3], const std::vector<int>* channels)
{
    int count = 0;
    // -1000 marks that no channel has been read yet. It lies outside the range the dark level and
    // saturation controls allow.
    double sums[3] = {}, previous[3] = {-1000.0, -1000.0, -1000.0};
    for (int k = 0; k < 3; ++k)
        equal[k] = TRUE;
    // Returns before averages is written, so a caller must check the count before it uses them.
    if (!m_pStretches)
        return 0;
    for (int c = 0; c < m_nChannels; ++c) {
        if (channels && std::find(channels->begin(), channels->end(), c) == channels->end())
            continue;
        CComPtr<IChannelStretch> s;
        // Channels after a gap are not counted. ShiftChannels stops at the same place, so the
        // average and the shift cover the same channels.
        if (FAILED(m_pStretches->get_Item(c, &s)) || !s)
            break;
        ++count;
        for (int k = 0; k < 3; ++k) {
            double v = 0;
            GetStretchValue(s, static_cast<Value>(k), &v);
            sums[k] += v;
            // Comparing neighbours is enough, as one difference anywhere clears the flag for good.
            // Saturations of 10, 10 and 40 give an average of 20 and equal FALSE.
            if (previous[k] != -1000.0 && previous[k] != v)
                equal[k] = FALSE;
            previous[k] = v;
        }
    }
    for (int k = 0; k < 3; ++k)
        averages[k] = count ? sums[k] / count : 0.0;
    return count;
}

bool CScalingControls::ShowValues()
{
    if (!m_pStretches)
        return true;
    if (m_iChannel >= 0) {
        // A single channel cannot be mixed, so the grey highlight left from the view of all
        // channels goes away.
        for (BOOL& e : m_bEqual)
            e = TRUE;
        CComPtr<IChannelStretch> s;
        if (FAILED(m_pStretches->get_Item(m_iChannel, &s)) || !s)
            return false;
        for (int k = 0; k < 3; ++k) {
            double v = 0;
            GetStretchValue(s, static_cast<Value>(k), &v);
            if (m_Values[k].m_hWnd)
                m_Values[k].SetValue(v, TRUE);
        }
        return true;
    }
    double averages[3];
    // The equal flags go straight into m_bEqual, which CtlColor reads when the edits next paint.
    const int count = GetChannelAverage(averages, m_bEqual);
    for (int k = 0; k < 3; ++k) {
        if (!m_Values[k].m_hWnd)
            continue;
        // With no stretch found there is no average to show, so the edit is disabled and keeps its
        // old number.
        m_Values[k].EnableWindow(count && m_bEnabled);
        if (count)
            m_Values[k].SetValue(averages[k], TRUE);
    }
    return true;
}

void CScalingControls::ShowChannelButtons()
{
    if (!m_All.m_hWnd)
        return;
    m_All.SetCheck(m_iChannel == -1 ? BST_CHECKED : BST_UNCHECKED);
    for (int i = 0; i < 4; ++i) {
        // Buttons show a sliding window of four channels, labelled from 1. With m_iFirstChannel 3
        // and m_iChannel 5, the third button is checked and reads 6. A current channel outside the
        // window leaves the four unchecked.
        m_Channel[i].SetCheck(m_iChannel != -1 && m_iChannel - m_iFirstChannel == i ? BST_CHECKED
                                                                                    : BST_UNCHECKED);
        m_Channel[i].SetWindowText(FormatString("%d", m_iFirstChannel + i + 1));
    }
}

void CScalingControls::ShowShareOption()
{
    if (!m_pSchemes || !m_Apply.m_hWnd)
        return;
    // The preset value means a failed read shows the option as off.
    ColorSchemeShareOptions share = NoShareColorScheme;
    m_pSchemes->get_ShareChannelStretch(&share);
    m_Apply.SetCheck(share == DocumentShareColorScheme ? BST_CHECKED : BST_UNCHECKED);
}

void CScalingControls::ShowLimits()
{
    CString low, high;
    if (auto* pair = ColorHost().DisplayRange()) {
        low = FormatLimit(pair[0]);
        high = FormatLimit(pair[1]);
    }
    // Remembers the shown texts, so that ApplyLimits and OnLimitKillFocus can tell an edited limit
    // from an untouched one. Without a display range both are empty.
    m_strShown[0] = low;
    m_strShown[1] = high;
    CString shown;
    if (m_Low.m_hWnd) {
        m_Low.GetWindowText(shown);
        // Writing the same text again would move the user's caret, so the edit is touched just
        // when the text differs.
        if (shown != low)
            m_Low.SetWindowText(low);
    }
    if (m_High.m_hWnd) {
        m_High.GetWindowText(shown);
        if (shown != high)
            m_High.SetWindowText(high);
    }
}

void CScalingControls::ShowResetState()
{
    // Stands as the range if FullRange leaves the array alone.
    double range[2] = {0.0, 255.0};
    ColorHost().FullRange(range);
    // Reset is offered while the top of the full range fits an unsigned 32-bit number, and stays
    // off while the controls as a whole are disabled.
    if (m_Reset.m_hWnd)
        m_Reset.EnableWindow(range[1] <= 4294967295.0 && m_bEnabled);
}

void CScalingControls::Refresh()
{
    // Without stretches the values and channel buttons keep their state, but the share option,
    // limits, Reset and graph are still brought up to date.
    if (m_pStretches) {
        if (!ShowValues())
            return;
        ShowChannelButtons();
    }
    ShowShareOption();
    ShowLimits();
    ShowResetState();
    // No background erase is needed, since DrawGraph fills its whole rectangle first; erasing
    // would add flicker.
    if (m_Graph.m_hWnd)
        m_Graph.Invalidate(FALSE);
}

// Handlers change the state and then call this, so that the host's own data exchange decides what
// is shown and in which order.
void CScalingControls::Refill() const
{
    if (m_pHost && m_pHost->m_hWnd)
        m_pHost->UpdateData(FALSE);
}

void CScalingControls::EnableControls(BOOL enable)
{
    // Kept because ShowValues and ShowResetState set the enabled state again on later refreshes
    // and must not undo a disable. The limit edits are not listed: as children of the graph they
    // get no mouse input while it is disabled.
    m_bEnabled = enable;
    for (CWnd* w : std::initializer_list<CWnd*>{
             &m_Next, &m_Prev, &m_Reset, &m_Best, &m_Bright, &m_Set, &m_Apply, &m_Graph, &m_Values[0],
             &m_Values[1], &m_Values[2], &m_All, &m_Channel[0], &m_Channel[1], &m_Channel[2], &m_Channel[3]})
        if (w->m_hWnd)
            w->EnableWindow(enable);
}

// --- Handlers ---

void CScalingControls::OnAll()
{
    m_iChannel = -1;
    Refill();
}

void CScalingControls::OnChannelButton(int index)
{
    // Turns the button's position, 0 to 3, into a channel number counted from 0.
    m_iChannel = m_iFirstChannel + index;
    Refill();
}

void CScalingControls::OnPrevChannels()
{
    // Paging moves the window by one channel and leaves the current channel as it is.
    if (m_iFirstChannel > 0)
        --m_iFirstChannel;
    Refill();
}

void CScalingControls::OnNextChannels()
{
    // Stops when the last channel sits on the fourth button: with 6 channels m_iFirstChannel ends
    // at 2, showing 3 to 6.
    if (m_nChannels - m_iFirstChannel > 4)
        ++m_iFirstChannel;
    Refill();
}

double CScalingControls::ClampedValue(Value which, double v) const
{
    if (which == kGamma)
        return v;
    // The other value comes from its edit, which holds the average when all channels are current.
    // With 30 there, a request for 80 would sum to 110 and is cut to 69. Gamma takes no part in
    // this limit.
    const double other = m_Values[which == kDark ? kSaturation : kDark].GetValue();
    return v + other >= 99 ? 99 - other : v;
}

void CScalingControls::ShiftChannels(Value which, double v, const std::vector<int>* channels)
{
    double averages[3];
    BOOL equal[3];
    // A missing collection gives a count of 0, so the early return also protects the use of
    // m_pStretches below.
    const int count = GetChannelAverage(averages, equal, channels);
    if (!count)
        return;
    // A common shift keeps the differences between channels: dark levels 10 and 20 average 15, and
    // a request for 25 makes them 20 and 30.
    const double delta = v - averages[which];
    for (int c = 0; c < m_nChannels; ++c) {
        if (channels && std::find(channels->begin(), channels->end(), c) == channels->end())
            continue;
        CComPtr<IChannelStretch> s;
        if (FAILED(m_pStretches->get_Item(c, &s)) || !s)
            break;
        double own = 0;
        GetStretchValue(s, which, &own);
        PutStretchValue(s, which, own + delta);
        ColorHost().Changed(s.p);
    }
}

void CScalingControls::OnValue(Value which)
{
    if (!m_pStretches || !m_pScheme)
        return;
    // The clamped value goes to the stretches, not back into the edit here.
    const double v = ClampedValue(which, m_Values[which].GetValue());
    if (m_iChannel == -1) {
        ShiftChannels(which, v, nullptr);
    } else {
        CComPtr<IChannelStretch> s;
        if (FAILED(m_pStretches->get_Item(m_iChannel, &s)) || !s)
            return;
        PutStretchValue(s, which, v);
        ColorHost().Changed(s.p);
    }
    // Macro statements count channels from 1 and use 0 for all of them, so -1 becomes 0 and
    // channel 2 becomes 3.
    m_strIndex[which] = FormatString("%i", m_iChannel + 1);
}

void CScalingControls::OnReset()
{
    // The host takes the internal number, with -1 for all channels, while the recorded statement
    // takes that number plus one. OnBest does the same.
    ColorHost().Reset(m_iChannel);
    RecordLine(FormatBstr(u"DataDocuments.ActiveView.ColorSettings.Reset(%d)\r", m_iChannel + 1));
}

void CScalingControls::OnBest()
{
    ColorHost().BestFit(m_iChannel);
    RecordLine(FormatBstr(u"DataDocuments.ActiveView.ColorSettings.Best(%d)\r", m_iChannel + 1));
}

void CScalingControls::OnBright()
{
    ColorHost().BestSaturation(m_iChannel);
    RecordLine(CBString("\tDataDocuments.ActiveView.ColorSettings.Bright\r"));
}

void CScalingControls::OnApplyToAllViews()
{
    const int checked = m_Apply.GetCheck() == BST_CHECKED ? 1 : 0;
    if (m_pSchemes) {
        ColorSchemeShareOptions share = NoShareColorScheme;
        m_pSchemes->get_ShareChannelStretch(&share);
        // The collection and the view are touched just when the option really changes, but the
        // statement below is recorded on every call.
        if (static_cast<int>(share) != checked) {
            m_pSchemes->put_ShareChannelStretch(checked ? DocumentShareColorScheme : NoShareColorScheme);
            ColorHost().ApplyToAllViews(m_pSchemes);
        }
    }
    RecordLine(FormatBstr(u"DataDocuments.ActiveView.ColorSettings.ApplyToAllViews = %ls\r",
                          checked ? u"TRUE" : u"FALSE"));
}

void CScalingControls::OnSetCoarse()
{
    CStretchLimits limits(nullptr);
    // The limits dialog's own bounds serve as the fallback if FullRange does not fill the array.
    double range[2] = {limits.m_dLowerBound, limits.m_dUpperBound};
    ColorHost().FullRange(range);
    limits.m_dLowerBound = range[0];
    limits.m_dUpperBound = range[1];
    if (auto* pair = ColorHost().DisplayRange()) {
        limits.m_dCoarseDarkLevel = pair[0];
        limits.m_dCoarseSaturationLevel = pair[1];
    }
    // Cancelling neither sets nor records anything.
    if (limits.DoModal() != IDOK)
        return;
    double chosen[2] = {limits.m_dCoarseDarkLevel, limits.m_dCoarseSaturationLevel};
    ColorHost().SetDisplayRange(chosen);
    // With every digit, so that a replay sets exactly these limits.
    RecordLine(
        FormatBstr(u"DataDocuments.ActiveView.ColorSettings.CoarseSaturationLevel = %.17g\r", chosen[1]));
    RecordLine(FormatBstr(u"DataDocuments.ActiveView.ColorSettings.CoarseDarkLevel = %.17g\r", chosen[0]));
}

void CScalingControls::OnLimitChange(CEdit& edit)
{
    if (!edit.m_hWnd)
        return;
    CString text;
    edit.GetWindowText(text);
    // ApplyLimits ends by showing texts without a line break, so a change notice caused by that
    // finds no carriage return here and does not apply again.
    if (text.Find('\r') >= 0)
        ApplyLimits();
}

void CScalingControls::ApplyLimits()
{
    if (!m_Low.m_hWnd || !m_High.m_hWnd)
        return;
    CString low, high;
    m_Low.GetWindowText(low);
    m_High.GetWindowText(high);
    // The line break typed with Enter must go before the comparisons with m_strShown, or an
    // otherwise untouched text would count as edited.
    for (CString* t : {&low, &high}) {
        t->Remove('\r');
        t->Remove('\n');
    }
    double pair[2] = {};
    if (lw::Scan(high, "%lf", &pair[1]) != 1 || lw::Scan(low, "%lf", &pair[0]) != 1) {
        // Nothing applies: the edits show the limits that hold, not the text with its line break.
        ShowLimits();
        return;
    }
    // An edit the user left as shown keeps the exact limit, not its rounded text.
    if (low == m_strShown[0] || high == m_strShown[1])
        if (auto* exact = ColorHost().DisplayRange()) {
            // A limit of 123456.7 shows as 1.2e+05. Without this step, editing the other limit
            // would quietly change it to 120000.
            if (low == m_strShown[0])
                pair[0] = exact[0];
            if (high == m_strShown[1])
                pair[1] = exact[1];
        }
    ColorHost().SetDisplayRange(pair);
    // The edits show what the view now holds.
    ShowLimits();
}

void CScalingControls::OnLimitKillFocus()
{
    if (!m_Low.m_hWnd || !m_High.m_hWnd)
        return;
    CString low, high;
    m_Low.GetWindowText(low);
    m_High.GetWindowText(high);
    // After Enter, ShowLimits has already renewed the remembered texts, so leaving the edit does
    // not apply the same limits twice.
    if (low == m_strShown[0] && high == m_strShown[1])
        return;
    ApplyLimits();
}

HBRUSH CScalingControls::CtlColor(CDC* dc, CWnd* control)
{
    for (int k = 0; k < 3; ++k)
        if (control && control->m_hWnd == m_Values[k].m_hWnd && !m_bEqual[k]) {
            // The text background gets the same grey as the brush, so no differently coloured box
            // shows behind the digits. The brush is a stock object and needs no deletion.
            dc->SetBkColor(RGB(192, 192, 192));
            return static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
        }
    return nullptr;
}

// --- The graph ---

void CScalingControls::DrawGraph(LPDRAWITEMSTRUCT item)
{
    CDC* dc = CDC::FromHandle(item->hDC);
    const CRect r = item->rcItem;
    const int W = r.Width(), H = r.Height();
    dc->FillSolidRect(&r, RGB(255, 255, 255));
    CPen* oldPen = dc->SelectObject(CPen::FromHandle(static_cast<HPEN>(GetStockObject(BLACK_PEN))));
    dc->MoveTo(r.left, r.top);
    dc->LineTo(r.left, r.top + H - 1);
    dc->LineTo(r.left + W - 1, r.top + H - 1);
    dc->LineTo(r.left + W - 1, r.top);
    dc->LineTo(r.left, r.top);

    const CString xLabel = "Image Data Values", yLabel = "Display Intensity";
    const int hx = dc->GetTextExtent(xLabel).cy;
    // B is the y position of the horizontal axis, leaving room below for the label and the edits.
    // With a height of 200 and a label 16 high, B is 174 and the edits go to 176.
    const int B = H - hx - 10;
    LOGFONT lf{};
    if (CFont* current = dc->GetCurrentFont())
        current->GetLogFont(&lf);
    // Angles are in tenths of a degree, so 900 turns the text to run upwards. Asking for a
    // TrueType font makes sure the font can be rotated.
    lf.lfEscapement = lf.lfOrientation = 900;
    lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    CFont vertical;
    vertical.CreateFontIndirect(&lf);
    CFont* oldFont = dc->SelectObject(&vertical);
    const CSize v = dc->GetTextExtent(yLabel);
    dc->SelectObject(oldFont);
    // Windows measures text as if it were horizontal: cx is the length that runs up the side, cy
    // the width of the column it takes up left of the plot.
    const int lv = v.cx, hv = v.cy;

    CRect low, high;
    if (m_Low.m_hWnd && m_High.m_hWnd) {
        m_Low.GetWindowRect(&low);
        m_Graph.ScreenToClient(&low);
        // The edits move just when they are out of place; moving them on every paint would cause
        // needless repainting.
        if (low.top != B + 2) {
            m_Low.SetWindowPos(nullptr, hv, B + 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            m_High.SetWindowPos(nullptr, W - 2 - low.Width(), B + 2, low.Width(), low.Height(),
                                SWP_NOZORDER | SWP_NOACTIVATE);
            // Read again after the move, because the axis label is placed from the right side of
            // the low edit.
            m_Low.GetWindowRect(&low);
            m_Graph.ScreenToClient(&low);
        }
    }
    dc->SetBkMode(TRANSPARENT);
    dc->TextOut(r.left + low.right + 10, B + 2, xLabel);
    oldFont = dc->SelectObject(&vertical);
    // Rotated text runs upwards from its start point, so centring starts below the middle: with B
    // 174, top 0 and a length of 100 it starts at 137 and ends at 37.
    dc->TextOut(r.left, B - (B - r.top - lv) / 2, yLabel);
    dc->SelectObject(oldFont);

    dc->MoveTo(hv, 0);
    dc->LineTo(hv, B);
    dc->LineTo(W - 1, B);
    dc->SelectObject(oldPen);

    const CRect plot(hv, 0, W, B);
    for (int c = 0; c < m_nChannels; ++c)
        DrawChannelCurve(dc, plot, c);

    // The fill above covers the area where the edits lie as well, so they are repainted at once on
    // top of the finished graph.
    for (CEdit* e : {&m_Low, &m_High})
        if (e->m_hWnd) {
            e->Invalidate(TRUE);
            e->UpdateWindow();
        }
}

void CScalingControls::DrawChannelCurve(CDC* dc, const CRect& plot, int c)
{
    // A channel without a stretch is drawn as the plain diagonal with gamma 1.
    double s = 1, o = 0, g = 1;
    CComPtr<IChannelStretch> stretch;
    if (m_pStretches && SUCCEEDED(m_pStretches->get_Item(c, &stretch)) && stretch) {
        sAddToBitmapArgs args{};
        // Asks for the line over data values 0 to 255, which matches the box that CurvePath works
        // in.
        args.dataHigher = 255.0;
        args.dataLower = 0.0;
        double slope = 1, offset = 0;
        if (SUCCEEDED(stretch->get_SlopeOffset(&args, &slope, &offset))) {
            s = slope;
            o = offset;
        }
        stretch->get_Gamma(&g);
    }
    COLORREF colour = RGB(0, 0, 0);
    if (m_pScheme) {
        CComPtr<IViewColorScheme> part;
        if (FAILED(m_pScheme->GetViewColorScheme(m_iViewIndex, c, &part)) || !part)
            return;
        if (m_bViewChannelColours) {
            CComPtr<IMultiViewColorChannel> channel;
            if (FAILED(
                    part->QueryInterface(IID_IMultiViewColorChannel, reinterpret_cast<void**>(&channel))) ||
                !channel)
                return;
            sAddToBitmapArgs args{};
            args.dataTotalChannelCount = m_nChannels;
            args.dataFirstChannelOffset = 0;
            channel->get_Color(&args, &colour);
        } else {
            // A map that offers no single colour leaves the curve black, except with
            // m_bPageCurves, where the channel is skipped. The returns up to here come before the
            // device context is changed, so they have nothing to restore.
            CComPtr<IChannelColorMap> map;
            CComPtr<IMultiChannelColorMap> multi;
            if (SUCCEEDED(part->get_Map(&map)) && map &&
                SUCCEEDED(map->QueryInterface(IID_IMultiChannelColorMap, reinterpret_cast<void**>(&multi))) &&
                multi)
                multi->get_Color(&colour);
            else if (m_bPageCurves)
                return;
        }
    }
    // Width 0 gives a line one pixel wide whatever the scaling set below.
    CPen pen(PS_SOLID, 0, CurveColour(colour));
    CPen* oldPen = dc->SelectObject(&pen);
    // The extents take effect just in a scalable mode, so the mode is set first. The negative
    // viewport height makes y grow upwards from the plot's bottom edge. The window origin lifts
    // each curve by 2 units per channel, so that equal curves stay visible side by side: channel 3
    // sits 6 units up.
    const int oldMode = dc->SetMapMode(MM_ANISOTROPIC);
    dc->SetWindowOrg(0, -2 * c);
    dc->SetWindowExt(256, 256);
    dc->SetViewportOrg(plot.left, plot.bottom);
    dc->SetViewportExt(plot.Width(), -plot.Height());
    // The path holds at least four points, the two corners and the two break points, so path[0]
    // exists.
    const std::vector<POINT> path = CurvePath(s, o, g);
    dc->MoveTo(path[0].x, path[0].y);
    for (size_t i = 1; i < path.size(); ++i)
        dc->LineTo(path[i].x, path[i].y);
    dc->SetMapMode(oldMode);
    // The origins outlast the change of mapping mode, so they are reset by hand; otherwise the
    // next drawing on this context would be displaced.
    dc->SetWindowOrg(0, 0);
    dc->SetViewportOrg(0, 0);
    // The pen must be out of the context before it is destroyed at the end of this function.
    dc->SelectObject(oldPen);
}

} // namespace lw::tintsetdlg
