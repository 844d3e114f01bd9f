// The colour-range page of a view, the value range of a document's pixel type and the screen's
// colour depth.

#include "ViewColor.h"
#include "IdsDoc.h"

#include "../../res/resource.h"
#include "LumwiseView.h"
#include "LwHelpers.h"

#include "mfc/CPaintDC.h"
#include "mfc/afxdd_.h"
#include "win32/appprofile.h"
#include "win32/module.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// Keeps the black level, saturation and gamma of each channel of a view editable through one
// property page and draws the resulting transfer curve. The channel map of the view is the shared
// state: the edits are loaded from it by OnUpdateAnalog and written back through RunLevels, which
// picks the channels and runs SetDark, SetSat or SetGamma on them. Those setters pass the result
// to Sync, which can copy it to the other views of the document. The lower end of the dark edit
// and the upper end of the saturation edit double as the x axis of the curve, so changing a range
// also changes the drawing.
const lw::PixelRange (&PixelTypeLimits)[lw::kPixelTypeRangeCount] = PixelTypeRange;

namespace
{

using lw::LumcoreModule;

// The edits' controls with an edge: "Red", "All", "Best Fit" and "Normal Color".
constexpr int kIconIds[12] = {IDC_COLOR_GAMMA_ICON, IDC_COLOR_SAT_ICON, IDC_COLOR_DARK_ICON,
                              IDC_COLOR_RED,        IDC_COLOR_BLUE,     IDC_COLOR_GREEN,
                              IDC_COLOR_MAP_RED,    IDC_COLOR_MAP_BLUE, IDC_COLOR_MAP_GREEN,
                              IDC_COLOR_ALL,        IDC_COLOR_BEST_FIT, IDC_COLOR_NORMAL};

bool HasEdge(int id)
{
    return id == IDC_COLOR_RED || id == IDC_COLOR_ALL || id == IDC_COLOR_BEST_FIT || id == IDC_COLOR_NORMAL;
}

// The pens of the curves by display position: 0 light blue, 1 green, 2 red, 7 black.
COLORREF CurveColor(int position)
{
    switch (position) {
    case 0:
        return RGB(130, 225, 255);
    case 1:
        return RGB(0, 255, 0);
    case 2:
        return RGB(255, 0, 0);
    default:
        return RGB(0, 0, 0);
    }
}

// A missing document or a code outside 0 to 10 falls back to row 9, so the table is not indexed
// out of bounds.
const lw::PixelRange& LimitsOf(CLumwiseDoc* doc)
{
    const int code = doc ? doc->m_nDataType : 9;
    return PixelTypeLimits[code >= 0 && code <= 10 ? code : 9];
}

} // namespace

// Integer types take their range from the number of significant bits, not from the storage size:
// an unsigned type with 12 bits gives 0 to 4095, a signed one with 16 bits gives -32768 to 32767.
// The document is dereferenced without a test, so callers check it first.
void GetLimits(CLumwiseDoc* doc, double& lower, double& upper)
{
    const int code = doc->m_nDataType;
    int bits = doc->m_aSigSize[0];
    // A significant size outside 1 to 32 is not usable; the count is then derived from the type
    // and the first size entry, and clamped again so that the shifts below stay defined.
    if (bits < 1 || bits > 32)
        bits = lw::ClampPixelTypeBits(code, doc->m_aSize[0]);
    bits = std::clamp(bits, 1, 32);
    if (code == ptByte || code == ptWord || code == ptDoubleword) {
        lower = 0.0;
        // The shift is done in 64 bits because 32 bits would shift a 32-bit integer by its full
        // width, which is undefined.
        upper = static_cast<double>((uint64_t(1) << bits) - 1);
    } else if (code == ptChar || code == ptShort || code == ptLong) {
        const int64_t high = (int64_t(1) << (bits - 1)) - 1;
        upper = static_cast<double>(high);
        lower = static_cast<double>(-high - 1);
    } else {
        const lw::PixelRange& r = PixelTypeLimits[code == ptFloat ? 8 : 9];
        lower = r.dMin;
        upper = r.dMax;
    }
}

CLwPropPage* CLumwiseView::MakeColorPage()
{
    return new CViewColor(this);
}

// The page is made on first use and then reused. The static cast requires that whatever
// MakeColorPage returns is a CViewColor.
CViewColor* CLumwiseView::ColorPage()
{
    if (!m_pColorPage)
        m_pColorPage = MakeColorPage();
    return static_cast<CViewColor*>(m_pColorPage);
}

// The first depth read is kept in a static and returned from then on, whichever view asks. Until a
// view with a window has been passed, the result is -1 and the next call tries again.
int GetScreenBitsPerPixel(CLumwiseView* view)
{
    static int bits = -1;
    if (bits < 0 && view && view->m_hWnd) {
        CClientDC dc(view);
        bits = dc.GetDeviceCaps(BITSPIXEL);
    }
    return bits;
}

// The button hands its drawing to the page because the curve depends on the levels and ranges held
// there; without a page it paints nothing.
void CCurveButton::DrawItem(LPDRAWITEMSTRUCT item)
{
    if (m_pPage && item)
        m_pPage->OnDrawItem(static_cast<int>(item->CtlID), item);
}

BEGIN_MESSAGE_MAP(CViewColor, CLwPropPage)
ON_COMMAND(IDC_COLOR_DARK_EDIT, &CViewColor::OnCommandDark)
ON_COMMAND(IDC_COLOR_SAT_EDIT, &CViewColor::OnCommandSat)
ON_COMMAND(IDC_COLOR_GAMMA_EDIT, &CViewColor::OnCommandGamma)
ON_BN_CLICKED(IDC_COLOR_BEST_FIT, &CViewColor::OnBestFit)
ON_BN_CLICKED(IDC_COLOR_NORMAL, &CViewColor::OnNormalColor)
ON_BN_CLICKED(IDC_COLOR_MORE_BOTTOM, &CViewColor::OnButtonMorebottom)
ON_BN_CLICKED(IDC_COLOR_MORE_TOP, &CViewColor::OnButtonMoretop)
ON_BN_CLICKED(IDC_COLOR_SYNC, &CViewColor::OnCheckSync)
ON_CBN_SELENDOK(IDC_COLOR_LUT, &CViewColor::OnSelendokComboLut)
ON_CBN_SELENDOK(IDC_COLOR_MODE, &CViewColor::OnSelendokComboColor)
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

CViewColor::CViewColor(CLumwiseView* view)
    : CLwPropPage(IDD_VIEW_COLOR, LumcoreModule(), FALSE),
      m_sync(static_cast<int>(lw::TheAppProfile().GetProfileInt("View", "SyncColor", 0))), m_pView(view)
{
    m_curve.m_pPage = this;
    for (int i = 0; i < 12; ++i) {
        m_icons[i].m_hModule = LumcoreModule();
        m_icons[i].m_dwFlags = HasEdge(kIconIds[i]) ? 0 : CIconButton::kNoEdge;
    }
    m_gamma.SetRange(0.2, 6.0, 0.2);
    m_gamma.SetValue(1.0);
    // The 8-bit bitmap has a single row for the one curve of palette mode; the 24-bit one below
    // has a row for each of the three colours. Both are 256 wide, one pixel for each sample that
    // DrawLut computes.
    m_hCurve = CreateDIB(256, 1, 8);
    m_hColors = CreateDIB(256, 3, 24);
}

CViewColor::~CViewColor()
{
    if (m_hCurve)
        DestroyDIB(m_hCurve);
    if (m_hColors)
        DestroyDIB(m_hColors);
}

void CViewColor::ShowLimits(double low, double high)
{
    // The axis can be recalculated before the page has a window, for example by OnBestFit, and
    // then there are no labels to set.
    if (!m_hWnd)
        return;
    CString text;
    fStrFormat(text, low, 3);
    SetDlgItemText(IDC_COLOR_AXIS_LOW, text);
    fStrFormat(text, high, 3);
    SetDlgItemText(IDC_COLOR_AXIS_HIGH, text);
}

// The ranges are set before the edits are attached, and just on the first exchange, so later
// exchanges keep ranges the user has widened. Loading the dialog ends with the axis labels and
// Update; saving does not.
void CViewColor::DoDataExchange(CDataExchange* pDX)
{
    CLwPropPage::DoDataExchange(pDX);
    CLumwiseDoc* doc = m_pView ? m_pView->GetDocument() : nullptr;
    if (m_bFirstExchange && doc) {
        double lower = 0, upper = 0;
        GetLimits(doc, lower, upper);
        // The limits of a floating-point type are far too wide to adjust levels in, so the range
        // comes from the data's own minimum and maximum.
        if (doc->m_nDataType == ptFloat || doc->m_nDataType == ptDouble) {
            lower = doc->GetMin();
            upper = doc->GetMax();
        }
        // The two ranges are offset by one, leaving room for the black level below the saturation:
        // for 0 to 255 the dark edit runs from 0 to 254 and the saturation edit from 1 to 255.
        m_dark.SetRange(lower, upper - 1, 0x1p-52);
        m_saturation.SetRange(lower + 1, upper, 0x1p-52);
    }
    DDX_Control(pDX, IDC_COLOR_SYNC, m_sync);
    for (int i = 0; i < 12; ++i)
        DDX_Control(pDX, kIconIds[i], m_icons[i]);
    DDX_Control(pDX, IDC_COLOR_MODE, m_colorMode);
    DDX_Control(pDX, IDC_COLOR_LUT, m_palette);
    DDX_LogScrollEdit(pDX, IDC_COLOR_SAT_EDIT, m_saturation);
    DDX_LogScrollEdit(pDX, IDC_COLOR_GAMMA_EDIT, m_gamma);
    DDX_LogScrollEdit(pDX, IDC_COLOR_DARK_EDIT, m_dark);
    DDX_Control(pDX, IDC_COLOR_CHANNEL, m_channel);
    DDX_Control(pDX, IDC_COLOR_RED_BOX, m_red);
    DDX_Control(pDX, IDC_COLOR_GREEN_BOX, m_green);
    DDX_Control(pDX, IDC_COLOR_BLUE_BOX, m_blue);
    DDX_Control(pDX, IDC_COLOR_CURVE, m_curve);
    if (m_bFirstExchange) {
        m_bFirstExchange = false;
        m_colorMode.ResetContent();
        m_colorMode.AddString("LUT");
        m_colorMode.AddString("True Color");
        m_palette.ResetContent();
        m_palette.AddString("grayscale");
        m_palette.AddString("colored");
        if (CWnd* normal = GetDlgItem(IDC_COLOR_NORMAL))
            normal->ShowWindow(SW_HIDE);
    }
    if (!pDX->m_bSaveAndValidate) {
        ShowLimits(m_dark.GetLower(), m_saturation.GetHigher());
        Update();
    }
}

void CViewColor::Update()
{
    if (!m_pView)
        return;
    // This comes before the window test so that the view bar is repainted even while the page has
    // no window.
    m_pView->RepaintViewBar();
    if (!m_hWnd)
        return;
    CLumwiseDoc* doc = m_pView->GetDocument();
    const int depth = m_pView->m_nColorDepth;
    m_colorMode.SetCurSel(depth == 8 ? 0 : 1);
    // The colour controls are hidden at depth 8 and the palette controls at depth 24; at another
    // depth both groups are visible.
    for (int id :
         {IDC_COLOR_GREEN_BOX, IDC_COLOR_RED_BOX, IDC_COLOR_BLUE_BOX, IDC_COLOR_ALL, IDC_COLOR_BLUE,
          IDC_COLOR_RED, IDC_COLOR_GREEN, IDC_COLOR_MAP_RED, IDC_COLOR_MAP_GREEN, IDC_COLOR_MAP_BLUE}) {
        if (CWnd* item = GetDlgItem(id))
            item->ShowWindow(depth != 8 ? SW_SHOW : SW_HIDE);
    }
    for (int id : {IDC_COLOR_LUT, IDC_COLOR_CHANNEL, IDC_COLOR_CHANNEL_LABEL, IDC_COLOR_LUT_LABEL}) {
        if (CWnd* item = GetDlgItem(id))
            item->ShowWindow(depth != 24 ? SW_SHOW : SW_HIDE);
    }
    CheckRadioButton(IDC_COLOR_ALL, IDC_COLOR_BLUE, m_nSelected);
    const int channels = doc ? std::max(doc->m_aSize[1], 0) : 0;
    // Item 0 is "off" and channels are listed from 1, so the item index is the channel index plus
    // one: channel 2 selects item 3, which reads "3", and -1 selects "off". OnCommand subtracts
    // the one again.
    auto fill = [&](CComboBox& box, int selected) {
        box.ResetContent();
        box.AddString("off");
        for (int c = 1; c <= channels; ++c) {
            CString text;
            text.Format("%d", c);
            box.AddString(text);
        }
        box.SetCurSel(selected < 0 ? 0 : selected + 1);
    };
    const CArrayInt& triple = m_pView->m_docMap.m_aRgbChannel;
    // The triple is ordered blue, green, red, hence entry 2 for the red box. An entry that does
    // not exist counts as switched off.
    auto entry = [&](int i) { return i < triple.GetSize() ? triple[i] : -1; };
    if (depth == 24) {
        fill(m_red, entry(2));
        fill(m_green, entry(1));
        fill(m_blue, entry(0));
    } else {
        fill(m_channel, m_pView->m_docMap.m_nChannel);
        m_palette.SetCurSel(m_pView->m_nPaletteKind == 1 ? 1 : 0);
    }
    OnUpdateAnalog();
    if (CWnd* curve = GetDlgItem(IDC_COLOR_CURVE))
        curve->Invalidate(FALSE);
}

// Turns a display position into a channel index. At a palette depth the position is ignored.
// Otherwise an existing entry is returned as it is, even when it is negative for "off"; only a
// position outside the triple falls back to the last entry that is on. With a triple holding just
// channel 3, position 2 gives 3. An empty triple gives -1, which the setters reject.
int CViewColor::DispToData(int position)
{
    if (m_pView->m_nColorDepth < 9)
        return m_pView->m_docMap.m_nChannel;
    const CArrayInt& triple = m_pView->m_docMap.m_aRgbChannel;
    const int size = static_cast<int>(triple.GetSize());
    if (position >= 0 && position < size)
        return triple[position];
    for (int i = size - 1; i >= 0; --i) {
        if (triple[i] >= 0)
            return triple[i];
    }
    return size > 0 ? triple[0] : -1;
}

int CViewColor::SelectedChannel()
{
    switch (m_nSelected) {
    case IDC_COLOR_RED:
        return DispToData(2);
    case IDC_COLOR_BLUE:
        return DispToData(0);
    default:
        return DispToData(1);
    }
}

// Loads the edits from the map for the selected channel. Unlike DispToData there is no fallback to
// another entry: a colour that is off gives -1 and leaves the edits as they were.
void CViewColor::OnUpdateAnalog()
{
    if (!m_pView)
        return;
    const CArrayInt& triple = m_pView->m_docMap.m_aRgbChannel;
    auto entry = [&](int i) { return i < triple.GetSize() ? triple[i] : -1; };
    int c = -1;
    if (m_nSelected == IDC_COLOR_RED)
        c = entry(2);
    else if (m_nSelected == IDC_COLOR_BLUE)
        c = entry(0);
    else if (m_pView->m_nColorDepth < 9)
        c = m_pView->m_docMap.m_nChannel;
    else
        c = triple.GetSize() > 1 ? entry(1) : entry(0);
    CDocMap& map = m_pView->m_docMap;
    if (c < 0 || c >= map.m_aGamma.GetSize() || c >= map.m_aBlackLevel.GetSize() ||
        c >= map.m_aSaturation.GetSize())
        return;
    m_gamma.SetValue(map.m_aGamma[c]);
    // A stored level may lie outside the current range, so the range is widened to include it
    // first: 4095 in a range of 0 to 255 makes it 0 to 4095. When this moves the lower end of the
    // dark edit or the upper end of the saturation edit, the x axis of the curve grows with it.
    auto show = [](CLogScrollEdit& edit, double value) {
        if (value < edit.GetLower())
            edit.SetRange(value, edit.GetHigher(), edit.GetStep());
        else if (value > edit.GetHigher())
            edit.SetRange(edit.GetLower(), value, edit.GetStep());
        edit.SetValue(value);
    };
    show(m_saturation, map.m_aSaturation[c]);
    show(m_dark, map.m_aBlackLevel[c]);
}

// Stores the dark edit in the channel while keeping the black level below the saturation, which
// DrawLut needs because it divides by their difference.
void CViewColor::SetDark(int c)
{
    CDocMap& map = m_pView->m_docMap;
    if (c < 0 || c >= map.m_aBlackLevel.GetSize() || c >= map.m_aSaturation.GetSize())
        return;
    const lw::PixelRange& limits = LimitsOf(m_pView->GetDocument());
    if (m_dark.GetValue() < limits.dMin)
        m_dark.SetValue(limits.dMin);
    // A black level that reaches the saturation pushes it up by one step: with a step of 1, dark
    // 200 against saturation 150 gives saturation 201. If that would pass the type's maximum, the
    // dark edit gives way instead. The negated comparison also takes this branch for a value that
    // is not a number.
    if (!(m_dark.GetValue() < map.m_aSaturation[c])) {
        if (m_dark.GetValue() + m_dark.GetStep() <= limits.dMax) {
            map.m_aSaturation[c] = m_dark.GetValue() + m_dark.GetStep();
            m_saturation.SetValue(map.m_aSaturation[c]);
        } else {
            m_dark.SetValue(m_saturation.GetValue() - m_saturation.GetStep());
        }
    }
    map.m_aBlackLevel[c] = m_dark.GetValue();
    Sync(c);
}

// The mirror image of SetDark: here the saturation has priority and pushes the black level down,
// and yields only when the black level would fall below the type's minimum.
void CViewColor::SetSat(int c)
{
    CDocMap& map = m_pView->m_docMap;
    if (c < 0 || c >= map.m_aBlackLevel.GetSize() || c >= map.m_aSaturation.GetSize())
        return;
    const lw::PixelRange& limits = LimitsOf(m_pView->GetDocument());
    if (m_saturation.GetValue() > limits.dMax)
        m_saturation.SetValue(limits.dMax);
    if (!(m_saturation.GetValue() > map.m_aBlackLevel[c])) {
        if (m_saturation.GetValue() - m_saturation.GetStep() >= limits.dMin) {
            map.m_aBlackLevel[c] = m_saturation.GetValue() - m_saturation.GetStep();
            m_dark.SetValue(map.m_aBlackLevel[c]);
        } else {
            m_saturation.SetValue(m_dark.GetValue() + m_dark.GetStep());
        }
    }
    map.m_aSaturation[c] = m_saturation.GetValue();
    Sync(c);
}

void CViewColor::SetGamma(int c)
{
    CDocMap& map = m_pView->m_docMap;
    if (c < 0 || c >= map.m_aGamma.GetSize())
        return;
    map.m_aGamma[c] = m_gamma.GetValue();
    Sync(c);
}

// Copies the levels of one channel to the other views of the document when the sync box is
// checked. The own view is left out since RunLevels repaints it.
void CViewColor::Sync(int c)
{
    CLumwiseDoc* doc = m_pView->GetDocument();
    const CDocMap& map = m_pView->m_docMap;
    if (!doc || !m_sync.GetCheck() || c < 0 || c >= map.m_aBlackLevel.GetSize())
        return;
    const double dark = map.m_aBlackLevel[c], saturation = map.m_aSaturation[c], gamma = map.m_aGamma[c];
    // The shared lock is held for the whole walk, because the loop keeps a position in the
    // document's view list.
    CSemLock lock(doc->m_lockViews, CSemLock::eLockShared);
    for (POSITION pos = doc->GetFirstViewPosition(); pos;) {
        auto* other = dynamic_cast<CLumwiseView*>(doc->GetNextView(pos));
        if (!other || other == m_pView)
            continue;
        CDocMap& to = other->m_docMap;
        // Another view may hold fewer channels in its map; it is skipped rather than extended.
        if (c >= to.m_aBlackLevel.GetSize() || c >= to.m_aSaturation.GetSize() || c >= to.m_aGamma.GetSize())
            continue;
        // Views that already have these levels are skipped, which saves a needless recalculation
        // and repaint.
        if (to.m_aBlackLevel[c] == dark && to.m_aSaturation[c] == saturation && to.m_aGamma[c] == gamma)
            continue;
        to.m_aBlackLevel[c] = dark;
        to.m_aSaturation[c] = saturation;
        to.m_aGamma[c] = gamma;
        other->OnNewAnalog();
        if (other->m_hWnd)
            other->Invalidate(FALSE);
    }
}

// --- Handlers ---

namespace
{

// Applies a setter to the channels the radio buttons stand for. "All" reaches every channel in the
// map at depth 24 or with sync on; otherwise a single channel is set, and "All" then counts as
// position 1, like green. The view is told of the new levels and repainted once, after the last
// channel has been written.
template <class Setter> void RunLevels(CViewColor* page, Setter set)
{
    CLumwiseView* view = page->m_pView;
    if (page->m_nSelected == IDC_COLOR_ALL && (view->m_nColorDepth == 24 || page->m_sync.GetCheck())) {
        for (int c = static_cast<int>(view->m_docMap.m_aBlackLevel.GetSize()) - 1; c >= 0; --c)
            set(c);
    } else {
        const int position = page->m_nSelected == IDC_COLOR_RED    ? 2
                             : page->m_nSelected == IDC_COLOR_BLUE ? 0
                                                                   : 1;
        set(page->DispToData(position));
    }
    if (page->m_hWnd) {
        if (CWnd* curve = page->GetDlgItem(IDC_COLOR_CURVE))
            curve->Invalidate(FALSE);
    }
    view->OnNewAnalog();
    if (view->m_hWnd)
        view->Invalidate(FALSE);
}

} // namespace

void CViewColor::OnCommandDark()
{
    RunLevels(this, [this](int c) { SetDark(c); });
}

void CViewColor::OnCommandSat()
{
    RunLevels(this, [this](int c) { SetSat(c); });
}

void CViewColor::OnCommandGamma()
{
    RunLevels(this, [this](int c) { SetGamma(c); });
}

// Loads the edits and then runs the same handlers as typed values do, so the channel choice of
// RunLevels and the copying of Sync apply here too. Callers make sure that high is at least 1
// above low.
void CViewColor::ApplyRange(double low, double high, double step)
{
    m_saturation.SetRange(low, high, step);
    m_saturation.SetValue(high);
    m_dark.SetRange(low, high, step);
    m_dark.SetValue(low);
    m_gamma.SetValue(1.0);
    OnCommandSat();
    OnCommandDark();
    OnCommandGamma();
}

void CViewColor::OnBestFit()
{
    CLumwiseDoc* doc = m_pView ? m_pView->GetDocument() : nullptr;
    if (!doc)
        return;
    m_pView->OnColorCallback(-1, 2);
    doc->GetChannelMaxMin();
    double high = doc->GetMax(), low = doc->GetMin();
    const double step = LimitsOf(doc).dResolution;
    if (doc->m_dScale[1] == 0.0) {
        // Channels with explicit positions: every channel gets its own range.
        if (m_nSelected == IDC_COLOR_ALL) {
            // With "All" still selected at depth 24, ApplyRange would write one common range over
            // the separate ranges stored below, so the selection moves to a single colour first.
            m_nSelected = IDC_COLOR_RED;
            if (m_hWnd)
                CheckRadioButton(IDC_COLOR_ALL, IDC_COLOR_BLUE, m_nSelected);
        }
        int c = 0;
        if (m_nSelected == IDC_COLOR_RED)
            c = DispToData(2);
        else if (m_nSelected == IDC_COLOR_GREEN)
            c = DispToData(1);
        else if (m_nSelected == IDC_COLOR_BLUE)
            c = DispToData(0);
        // The array holds a pair for each channel, maximum first: channel 2 has its maximum at
        // index 4 and its minimum at index 5.
        const int ranges = static_cast<int>(doc->m_aChannelMaxMin.GetSize() / 2);
        if (c < 0 || c >= ranges)
            return;
        high = doc->m_aChannelMaxMin[2 * c];
        low = doc->m_aChannelMaxMin[2 * c + 1];
        CDocMap& map = m_pView->m_docMap;
        // The channels that are not selected get their ranges here, straight in the map;
        // ApplyRange then handles the selected one again through the edits. The loop stops at the
        // shortest of the three arrays.
        for (int i = 0; i < ranges && i < map.m_aBlackLevel.GetSize() && i < map.m_aSaturation.GetSize();
             ++i) {
            map.m_aBlackLevel[i] = doc->m_aChannelMaxMin[2 * i + 1];
            map.m_aSaturation[i] = doc->m_aChannelMaxMin[2 * i];
            Sync(i);
        }
    }
    ShowLimits(low, high);
    // A flat image would give an empty range. The labels already show the measured values, while
    // the range is widened to 1: a constant 7 is labelled 7 to 7 but adjusted over 7 to 8.
    if (high - low < 1.0)
        high = low + 1.0;
    ApplyRange(low, high, step);
}

// Works like OnBestFit but starts from what the pixel type can hold instead of what the data
// contains, so 12 significant bits give 0 to 4095 however dark the image is.
void CViewColor::OnNormalColor()
{
    CLumwiseDoc* doc = m_pView ? m_pView->GetDocument() : nullptr;
    if (!doc)
        return;
    m_pView->OnColorCallback(-1, 3);
    double low = 0, high = 0;
    GetLimits(doc, low, high);
    ShowLimits(low, high);
    if (high - low < 1.0)
        high = low + 1.0;
    ApplyRange(low, high, LimitsOf(doc).dResolution);
}

void CViewColor::OnButtonMorebottom()
{
    CLumwiseDoc* doc = m_pView ? m_pView->GetDocument() : nullptr;
    if (!doc)
        return;
    const double d = m_dark.GetLower(), s = m_saturation.GetHigher();
    // The axis grows downwards by half its width, 100 to 200 becoming 50 to 200, and an empty axis
    // by 1. The type's lower limit stops it, so an axis that already starts there does not move.
    double lowest = s == d ? d - 1 : d - (s - d) * 0.5;
    double lower = 0, upper = 0;
    GetLimits(doc, lower, upper);
    if (!(lowest > lower))
        lowest = lower;
    const double step = LimitsOf(doc).dResolution;
    // Both edits get the same range, and the levels in the map are not written: the view keeps its
    // look and only the axis and the curve are redrawn.
    m_dark.SetRange(lowest, s, step);
    m_saturation.SetRange(lowest, s, step);
    if (m_hWnd) {
        CString text;
        fStrFormat(text, m_dark.GetLower(), 3);
        SetDlgItemText(IDC_COLOR_AXIS_LOW, text);
        if (CWnd* curve = GetDlgItem(IDC_COLOR_CURVE))
            curve->Invalidate(FALSE);
    }
}

void CViewColor::OnButtonMoretop()
{
    CLumwiseDoc* doc = m_pView ? m_pView->GetDocument() : nullptr;
    if (!doc)
        return;
    const double d = m_dark.GetLower(), s = m_saturation.GetHigher();
    // The counterpart at the upper end: 100 to 200 becomes 100 to 250, capped at the type's
    // maximum.
    double highest = s == d ? s + 1 : s + (s - d) * 0.5;
    double lower = 0, upper = 0;
    GetLimits(doc, lower, upper);
    if (!(highest < upper))
        highest = upper;
    const double step = LimitsOf(doc).dResolution;
    m_dark.SetRange(d, highest, step);
    m_saturation.SetRange(d, highest, step);
    if (m_hWnd) {
        CString text;
        fStrFormat(text, m_saturation.GetHigher(), 3);
        SetDlgItemText(IDC_COLOR_AXIS_HIGH, text);
        if (CWnd* curve = GetDlgItem(IDC_COLOR_CURVE))
            curve->Invalidate(FALSE);
    }
}

void CViewColor::OnCheckSync()
{
    // Checking the box only stores the choice, which the constructor reads for the next page.
    // Other views receive levels at the next change of a level, not now.
    lw::TheAppProfile().WriteProfileInt("View", "SyncColor", m_sync.GetCheck());
}

void CViewColor::OnSelendokComboColor()
{
    const int item = m_colorMode.GetCurSel();
    if (item == 1)
        m_pView->SetColor(2);
    else
        m_pView->SetColor(m_pView->m_pPalette == m_pView->m_pCustomPalette ? 0 : 1);
    // The radio buttons are hidden at depth 8, and a leftover red or blue would make
    // OnUpdateAnalog read the colour triple instead of the palette channel. The reset has to
    // precede Update, which loads the edits.
    m_nSelected = IDC_COLOR_ALL;
    Update();
}

void CViewColor::OnSelendokComboLut()
{
    int mode = m_palette.GetCurSel();
    // The list order and the modes of SetColor are swapped for the first two items: "grayscale" is
    // mode 1 and "colored" is mode 0.
    if (mode == 0)
        mode = 1;
    else if (mode == 1)
        mode = 0;
    else if (mode == 2)
        mode = 3;
    m_pView->SetColor(mode);
}

// Handles the radio buttons and channel boxes before the message map sees them and swallows their
// other notifications. Choosing a radio button only reloads the edits; no level changes.
BOOL CViewColor::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (id == IDC_COLOR_ALL || id == IDC_COLOR_RED || id == IDC_COLOR_GREEN || id == IDC_COLOR_BLUE) {
        if (code != BN_CLICKED)
            return TRUE;
        m_nSelected = id;
        if (m_hWnd)
            CheckRadioButton(IDC_COLOR_ALL, IDC_COLOR_BLUE, id);
        OnUpdateAnalog();
        return TRUE;
    }
    int position = -1;
    CComboBox* box = nullptr;
    if (id == IDC_COLOR_RED_BOX) {
        position = 2;
        box = &m_red;
    } else if (id == IDC_COLOR_GREEN_BOX) {
        position = 1;
        box = &m_green;
    } else if (id == IDC_COLOR_BLUE_BOX) {
        position = 0;
        box = &m_blue;
    } else if (id == IDC_COLOR_CHANNEL) {
        position = 0;
        box = &m_channel;
    }
    if (box) {
        if (code == CBN_SELENDOK) {
            const int item = box->GetCurSel();
            // The item index is one above the channel, so "off" passes -1 and item 3 passes
            // channel 2.
            if (item >= 0)
                m_pView->SetChannel(position, item - 1);
        }
        return TRUE;
    }
    return CLwPropPage::OnCommand(wParam, lParam);
}

// --- The curve ---

void CViewColor::OnDrawItem(int id, LPDRAWITEMSTRUCT item)
{
    if (id != IDC_COLOR_CURVE || !item) {
        // The icon and shaded buttons draw themselves.
        CLwPropPage::OnDrawItem(id, item);
        return;
    }
    CDC* dc = CDC::FromHandle(item->hDC);
    const CRect r(item->rcItem);
    const int saved = dc->SaveDC();
    dc->FillSolidRect(&r, RGB(255, 255, 255));
    CPen black(PS_SOLID, 0, RGB(0, 0, 0));
    CPen* oldPen = dc->SelectObject(&black);
    dc->MoveTo(r.left, r.top);
    dc->LineTo(r.right - 1, r.top);
    dc->LineTo(r.right - 1, r.bottom - 1);
    dc->LineTo(r.left, r.bottom - 1);
    dc->LineTo(r.left, r.top);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(0, 0, 0));
    const char* across = "Image Data Values";
    const CSize acrossSize = dc->GetTextExtent(across);
    // The 10 pixels below the label are reserved for the colour strip.
    const int labelTop = r.bottom - acrossSize.cy - 10;
    dc->TextOut(r.left + (r.Width() - acrossSize.cx) / 2, labelTop, across);
    LOGFONTA lf{};
    if (CFont* current = dc->GetCurrentFont())
        current->GetLogFont(&lf);
    // Font angles are in tenths of a degree, so 900 turns the text upright, reading from bottom to
    // top.
    lf.lfEscapement = lf.lfOrientation = 900;
    CFont vertical;
    const char* up = "Display Intensity";
    int axisX = r.left + acrossSize.cy;
    if (vertical.CreateFontIndirect(&lf)) {
        CFont* oldFont = dc->SelectObject(&vertical);
        const CSize upSize = dc->GetTextExtent(up);
        axisX = r.left + upSize.cy;
        // Rotated text runs upwards from its starting point, so centring starts below the middle:
        // in a height of 200, a text 80 long starts at 140 and ends at 60.
        dc->TextOut(r.left, r.top + (r.Height() + upSize.cx) / 2, up);
        // The font must be deselected before it goes out of scope, since a selected GDI object
        // cannot be deleted.
        dc->SelectObject(oldFont);
    }
    dc->MoveTo(axisX, r.top);
    dc->LineTo(axisX, labelTop);
    dc->LineTo(r.right, labelTop);
    dc->SelectObject(oldPen);
    dc->RestoreDC(saved);
    DRAWITEMSTRUCT area = *item;
    area.rcItem = CRect(axisX, r.top + 1, r.right - 1, labelTop);
    CRect strip(axisX, r.bottom - 10, r.right - 3, r.bottom - 2);
    if (m_pView->m_nColorDepth < 9) {
        // The curve has to be drawn before the strip is painted, because DrawLut also fills the
        // bitmap that the strip shows.
        DrawLut(&area, m_pView->m_docMap.m_nChannel, 7);
        DIBSetColors(m_hCurve, m_pView->m_pPalette);
        CRect source(0, 0, 256, 1);
        PaintDIB(item->hDC, &strip, m_hCurve, &source, m_pView->m_pPalette);
    } else {
        if (BITMAPINFO* bi = DIBLock(m_hColors)) {
            // DrawLut writes one byte per pixel and returns early for a channel that is off, so
            // without clearing, a curve from an earlier drawing would stay in the strip.
            std::fill_n(DibData(bi), 256 * 3 * 3, BYTE(0));
            DIBUnlock(m_hColors);
        }
        const CArrayInt& triple = m_pView->m_docMap.m_aRgbChannel;
        // Running downwards draws position 0 last, so its curve lies on top where curves cross.
        // Entries beyond the third have no row and are left out.
        for (int p = std::min(static_cast<int>(triple.GetSize()) - 1, 2); p >= 0; --p)
            DrawLut(&area, triple[p], p);
        CRect source(0, 0, 256, 3);
        PaintDIB(item->hDC, &strip, m_hColors, &source, nullptr);
    }
}

// Samples the transfer curve of a channel at 256 points, stores them in the strip's bitmap and
// then, if there is a device context, draws them as a line.
void CViewColor::DrawLut(DRAWITEMSTRUCT* item, int c, int position)
{
    CDocMap& map = m_pView->m_docMap;
    if (c < 0 || c >= map.m_aBlackLevel.GetSize() || c >= map.m_aSaturation.GetSize() ||
        c >= map.m_aGamma.GetSize())
        return;
    const double d = map.m_aBlackLevel[c], s = map.m_aSaturation[c], g = map.m_aGamma[c];
    const double low = m_dark.GetLower(), high = m_saturation.GetHigher();
    BYTE ys[256];
    double x = low;
    // The factor is 1/256, so the samples start at the lower end and the last one lies one step
    // short of the upper end.
    const double dx = (high - low) * 0.00390625;
    for (int i = 0; i < 256; ++i, x += dx) {
        // The level is scaled to 0 to 1 between black and saturation and raised to 1/gamma: with
        // black 50, saturation 150 and gamma 2, the value 75 gives 0.25, then 0.5, and is stored
        // as 127.
        double q = std::pow((x - d) / (s - d), 1.0 / g);
        double y = 255.0 * q;
        // Below the black level the base is negative, and a fractional exponent then yields a NaN.
        // The negated test catches that as well as negative results; a plain "less than 0" would
        // let the NaN through to the cast.
        if (!(y >= 0))
            y = 0;
        if (y > 255)
            y = 255;
        ys[i] = static_cast<BYTE>(y);
    }
    if (BITMAPINFO* bi = DIBLock(position == 7 ? m_hCurve : m_hColors)) {
        BYTE* bits = DibData(bi);
        if (position == 7) {
            std::copy(ys, ys + 256, bits);
        } else if (position >= 0 && position <= 2) {
            // Rows are stored top first: position 0 in the third row, 2 in the first.
            BYTE* row = bits + size_t(2 - position) * 256 * 3;
            for (int i = 0; i < 256; ++i)
                row[i * 3 + position] = ys[i];
        }
        DIBUnlock(position == 7 ? m_hCurve : m_hColors);
    }
    if (!item || !item->hDC)
        return;
    CDC* dc = CDC::FromHandle(item->hDC);
    const CRect area(item->rcItem);
    const int saved = dc->SaveDC();
    // The mapping lets the samples serve as coordinates: 256 units span the area each way, the
    // origin is at the bottom left, and the negative height makes y grow upwards.
    dc->SetMapMode(MM_ANISOTROPIC);
    dc->SetWindowOrg(0, 0);
    dc->SetWindowExt(256, 256);
    dc->SetViewportOrg(area.left, area.bottom);
    dc->SetViewportExt(area.Width(), -area.Height());
    // Width 0 gives a pen one pixel wide whatever the mapping; a width of 1 would be scaled with
    // the area.
    CPen pen(PS_SOLID, 0, CurveColor(position));
    CPen* old = dc->SelectObject(&pen);
    dc->MoveTo(0, ys[0]);
    for (int i = 1; i < 256; ++i)
        dc->LineTo(i, ys[i]);
    dc->SelectObject(old);
    dc->RestoreDC(saved);
}
