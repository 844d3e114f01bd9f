/*
 * Edits one HSB value through three property pages that all point to the same object owned by the
 * caller. A page's edit, spin button or strip changes that value in place, and the page's update
 * routines then copy it back into the controls. Loading a page through DoDataExchange reads the
 * value again, which carries a choice from one page to the next. Typed numbers take effect on a
 * line break or when the edit loses the focus, not on each digit. The hue and wavelength pages
 * hold brightness at 240, while the palette page stores its colours as converted.
 */
#include "ColorPickers.h"

#include "ColorPickersRes.h"
#include "DialogObject.h"

#include "gdi/uidraw.h"
#include "mfc/afxdd_.h"
#include "win32/debug.h"

#include <algorithm>
#include <cstdio>

namespace lw::tintsetdlg
{

namespace
{

// An edit's number: carriage returns and line feeds removed, one integer read; false without one.
bool ReadNumber(CWnd* edit, int& value)
{
    // Removing the breaks joins what they split, so "1", break, "20" reads as 120. Text after the
    // number is ignored, and value stays untouched when no number is found.
    CString text;
    edit->GetWindowText(text);
    text.Remove('\r');
    text.Remove('\n');
    return std::sscanf(static_cast<const char*>(text), "%d", &value) == 1;
}

bool HasLineBreak(CWnd* edit)
{
    // Enter in a multi-line edit inserts a break, which the change handlers take as the signal to
    // apply the number.
    CString text;
    edit->GetWindowText(text);
    return text.Find('\r') >= 0 || text.Find('\n') >= 0;
}

void SetNumber(CWnd* edit, int value)
{
    // Replacing the whole text also drops a typed line break, so a change notification caused by
    // this call does not apply the number again.
    CString text;
    text.Format("%d", value);
    edit->SetWindowText(text);
}

void PaintSolid(LPDRAWITEMSTRUCT item, COLORREF colour)
{
    CDC* dc = CDC::FromHandle(item->hDC);
    dc->FillSolidRect(&item->rcItem, colour);
}

// Whole text of the focused edit (or of the edit beside the focused spin) selected and in view.
void SelectFocusedEdit(CWnd* page, std::initializer_list<std::pair<int, int>> editsAndSpins)
{
    CWnd* focus = CWnd::GetFocus();
    if (!focus)
        return;
    for (auto [edit, spin] : editsAndSpins) {
        CWnd* e = page->GetDlgItem(edit);
        CWnd* s = page->GetDlgItem(spin);
        // A focused spin button counts as its edit, so after a step the next typed digit replaces
        // the number. Window handles are compared because GetDlgItem may return a temporary
        // wrapper object.
        if (e && (focus->m_hWnd == e->m_hWnd || (s && focus->m_hWnd == s->m_hWnd))) {
            e->SendMessage(EM_SETSEL, 0, -1);
            e->SendMessage(EM_SCROLLCARET);
        }
    }
}

void FillStrip(CxDib& dib, int columns)
{
    // One row of 32-bit pixels lets callers index the bits as an RGBQUAD array. An existing bitmap
    // is kept, whatever columns says.
    if (!dib.IsValid())
        dib.Create(static_cast<DWORD>(columns), 1, 32);
}

} // namespace

int WrapHue(int value)
{
    // Rounds the number of turns up: -1 gives 239, -240 gives 0 and -241 gives 239.
    if (value < 0)
        return value + 240 * ((-value + 239) / 240);
    // 240 is a valid value of its own, so the result lies in 1 to 240: 241 gives 1, 480 gives 240
    // and 481 gives 1.
    if (value > 240)
        return value - 240 * ((value - 1) / 240);
    return value;
}

// --- The strip button ---

BEGIN_MESSAGE_MAP(CLutButton, CButton)
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CLutButton::CLutButton(int xMax, int yMax) : m_xMax(xMax), m_yMax(yMax)
{
}
CLutButton::~CLutButton() = default;

void CLutButton::PositionAt(CPoint point)
{
    CRect client;
    GetClientRect(&client);
    // The lower bound of 1 prevents a division by zero in an empty client area. The clamps are
    // needed because a captured mouse also reports points outside the button, with negative
    // coordinates too.
    const int w = std::max(client.Width(), 1), h = std::max(client.Height(), 1);
    const int x = std::clamp(static_cast<int>(point.x), 0, w - 1);
    const int y = std::clamp(static_cast<int>(point.y), 0, h - 1);
    // Each position gets an equal share of the width. With m_xMax 240 and 482 pixels, x = 2 gives
    // 241 * 2 / 482 = 1 and x = 481 gives 240.
    m_xPos = std::min((m_xMax + 1) * x / w, m_xMax);
    m_yPos = std::min((m_yMax + 1) * y / h, m_yMax);
}

CPoint CLutButton::MarkerAt(CSize size) const
{
    // Reverses PositionAt to the start of the position's share: 482 pixels and position 240 give
    // 480, so the marker stays inside the rectangle.
    return CPoint(size.cx * m_xPos / (m_xMax + 1), size.cy * m_yPos / (m_yMax + 1));
}

void CLutButton::Track(CPoint point)
{
    // The position must be set before the message goes out, since the parent's handler reads
    // m_xPos during SendMessage.
    PositionAt(point);
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), kNotifyPosition),
                            reinterpret_cast<LPARAM>(m_hWnd));
    // Capture keeps the drag going when the mouse leaves the button; OnLButtonUp releases it.
    SetCapture();
}

void CLutButton::OnLButtonDown(UINT, CPoint point)
{
    // The base class is not called, so the button's own press handling does not start; Track takes
    // the capture instead.
    Track(point);
}

void CLutButton::OnMouseMove(UINT flags, CPoint point)
{
    if (flags & MK_LBUTTON)
        Track(point);
}

void CLutButton::OnLButtonUp(UINT flags, CPoint point)
{
    // Releases the capture only if this button holds it, so that another window's capture is left
    // alone.
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    CButton::OnLButtonUp(flags, point);
}

void CLutButton::DrawItem(LPDRAWITEMSTRUCT item)
{
    const CRect r = item->rcItem;
    // The bitmap, one row high for the colour strips, is stretched over the whole button before
    // the marker is drawn on top.
    if (m_Dib.IsValid())
        m_Dib.Stretch(item->hDC, r.left, r.top, r.Width(), r.Height());
    CDC* dc = CDC::FromHandle(item->hDC);
    CPen pen(PS_SOLID, 4, RGB(0, 0, 0));
    CPen* old = dc->SelectObject(&pen);
    const CPoint at = MarkerAt(r.Size()) + r.TopLeft();
    // A maximum below 2 counts as no axis. The strips here, with maxima such as 240 and 1, get a
    // vertical line; the cross is for a button with neither axis.
    if (m_xMax >= 2) {
        dc->MoveTo(at.x, r.top);
        dc->LineTo(at.x, r.bottom);
    } else if (m_yMax >= 2) {
        dc->MoveTo(r.left, at.y);
        dc->LineTo(r.right, at.y);
    } else {
        dc->MoveTo(at.x - 5, at.y);
        dc->LineTo(at.x + 5, at.y);
        dc->MoveTo(at.x, at.y - 5);
        dc->LineTo(at.x, at.y + 5);
    }
    // The old pen must be back in the device context before the local pen is destroyed, because a
    // selected pen cannot be deleted.
    dc->SelectObject(old);
}

// --- Hue ---

BEGIN_MESSAGE_MAP(CSelectColorDlg, CVkPropertyPage)
ON_EN_CHANGE(IDC_PICK_HUE, &CSelectColorDlg::OnHueChange)
ON_EN_KILLFOCUS(IDC_PICK_HUE, &CSelectColorDlg::OnHueKillFocus)
ON_EN_CHANGE(IDC_PICK_SATURATION, &CSelectColorDlg::OnSaturationChange)
ON_EN_KILLFOCUS(IDC_PICK_SATURATION, &CSelectColorDlg::OnSaturationKillFocus)
ON_NOTIFY(UDN_DELTAPOS, IDC_PICK_HUE_SPIN, &CSelectColorDlg::OnHueSpin)
ON_NOTIFY(UDN_DELTAPOS, IDC_PICK_SATURATION_SPIN, &CSelectColorDlg::OnSaturationSpin)
ON_CONTROL(CLutButton::kNotifyPosition, IDC_PICK_HUE_STRIP, &CSelectColorDlg::OnHueStrip)
ON_CONTROL(CLutButton::kNotifyPosition, IDC_PICK_SATURATION_STRIP, &CSelectColorDlg::OnSaturationStrip)
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

CSelectColorDlg::CSelectColorDlg(HSB* shared) : CVkPropertyPage(IDD_SELECT_HUE), m_pHsb(shared)
{
    // Names the module that holds the page's template; it must be set before the sheet creates the
    // page.
    m_psp.hInstance = DialogModule();
}

CSelectColorDlg::~CSelectColorDlg() = default;

void CSelectColorDlg::DoDataExchange(CDataExchange* pDX)
{
    CVkPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PICK_SAMPLE, m_Sample);
    DDX_Control(pDX, IDC_PICK_HUE_STRIP, m_HueStrip);
    DDX_Control(pDX, IDC_PICK_SATURATION_STRIP, m_SaturationStrip);
    DDX_Control(pDX, IDC_PICK_SATURATION_SPIN, m_SaturationSpin);
    DDX_Control(pDX, IDC_PICK_HUE_SPIN, m_HueSpin);
    DDX_Control(pDX, IDC_PICK_SATURATION, m_SaturationEdit);
    DDX_Control(pDX, IDC_PICK_HUE, m_HueEdit);
    // Saving has nothing to copy, because the handlers have already written to the shared value.
    if (pDX->m_bSaveAndValidate)
        return;
    HueUpdate();
    SaturationUpdate();
    ColourUpdate();
}

BOOL CSelectColorDlg::OnInitDialog()
{
    CVkPropertyPage::OnInitDialog();
    // The first exchange, inside the base call, set the spin positions before these ranges existed
    // and before the strips had bitmaps. The updates at the end of this method therefore run
    // again.
    m_HueSpin.SetRange32(0, 240);
    m_SaturationSpin.SetRange32(0, 240);
    FillStrip(m_HueStrip.m_Dib, 241);
    FillStrip(m_SaturationStrip.m_Dib, 241);
    // The hue row has fixed saturation and brightness and is filled once. The saturation row
    // depends on the hue, so HueUpdate fills it.
    auto* hues = reinterpret_cast<RGBQUAD*>(m_HueStrip.m_Dib.GetBits());
    for (int h = 0; hues && h <= 240; ++h)
        hues[h] = CQzColor::HsbToRgbq(HSB(static_cast<BYTE>(h), 240, 240));
    HueUpdate();
    SaturationUpdate();
    ColourUpdate();
    return TRUE;
}

void CSelectColorDlg::HueUpdate()
{
    const int hue = m_pHsb->Hue();
    m_HueStrip.m_xPos = hue;
    if (m_HueStrip.m_hWnd)
        m_HueStrip.Invalidate(FALSE);
    SetNumber(&m_HueEdit, hue);
    m_HueSpin.SetPos32(hue);
    // The bits are null during the first exchange, before OnInitDialog creates the bitmap.
    // Afterwards each hue change recolours all 241 columns.
    if (auto* bits = reinterpret_cast<RGBQUAD*>(m_SaturationStrip.m_Dib.GetBits())) {
        for (int s = 0; s <= 240; ++s)
            bits[s] = CQzColor::HsbToRgbq(HSB(static_cast<BYTE>(hue), static_cast<BYTE>(s), 240));
    }
    if (m_SaturationStrip.m_hWnd)
        m_SaturationStrip.Invalidate(FALSE);
}

void CSelectColorDlg::SaturationUpdate()
{
    const int saturation = m_pHsb->Saturation();
    m_SaturationStrip.m_xPos = saturation;
    if (m_SaturationStrip.m_hWnd)
        m_SaturationStrip.Invalidate(FALSE);
    SetNumber(&m_SaturationEdit, saturation);
    m_SaturationSpin.SetPos32(saturation);
}

// Sets brightness to 240 in the shared value itself, not just in the sample. This also happens
// when the page loads, so a darker colour is brightened without any edit.
void CSelectColorDlg::ColourUpdate()
{
    *m_pHsb = HSB(m_pHsb->Hue(), m_pHsb->Saturation(), 240);
    m_crSample = CQzColor::HsbToRgb(*m_pHsb);
    if (m_Sample.m_hWnd)
        m_Sample.Invalidate(FALSE);
    SelectFocusedEdit(this,
                      {{IDC_PICK_HUE, IDC_PICK_HUE_SPIN}, {IDC_PICK_SATURATION, IDC_PICK_SATURATION_SPIN}});
}

void CSelectColorDlg::ApplyHue()
{
    int value = m_pHsb->Hue();
    if (!ReadNumber(&m_HueEdit, value))
        return;
    TRACE("New hue %d\n", value);
    // The typed number is compared before wrapping. With hue 1, typing 241 still passes, wraps to
    // 1 and makes HueUpdate rewrite the edit as 1.
    if (value == m_pHsb->Hue())
        return;
    *m_pHsb = HSB(static_cast<BYTE>(WrapHue(value)), m_pHsb->Saturation(), m_pHsb->Brightness());
    HueUpdate();
    ColourUpdate();
}

void CSelectColorDlg::ApplySaturation()
{
    int value = m_pHsb->Saturation();
    // Typed saturation wraps like a hue, so 250 becomes 10, whereas the spin button stops at the
    // ends.
    if (!ReadNumber(&m_SaturationEdit, value) || value == m_pHsb->Saturation())
        return;
    *m_pHsb = HSB(m_pHsb->Hue(), static_cast<BYTE>(WrapHue(value)), m_pHsb->Brightness());
    SaturationUpdate();
    ColourUpdate();
}

void CSelectColorDlg::OnHueChange()
{
    // The handle test covers notifications that arrive before DDX_Control has attached the edit.
    if (m_HueEdit.m_hWnd && HasLineBreak(&m_HueEdit))
        ApplyHue();
}

void CSelectColorDlg::OnHueKillFocus()
{
    ApplyHue();
}

void CSelectColorDlg::OnSaturationChange()
{
    if (m_SaturationEdit.m_hWnd && HasLineBreak(&m_SaturationEdit))
        ApplySaturation();
}

void CSelectColorDlg::OnSaturationKillFocus()
{
    ApplySaturation();
}

void CSelectColorDlg::OnHueSpin(NMHDR* header, LRESULT* result)
{
    const auto* step = reinterpret_cast<const NMUPDOWN*>(header);
    const int hue = WrapHue(m_pHsb->Hue() + step->iDelta);
    // Without saturation a hue cannot be seen, so a grey is first given saturation 120; otherwise
    // the step would not change the sample.
    if (m_pHsb->Saturation() == 0)
        *m_pHsb = HSB(m_pHsb->Hue(), 120, m_pHsb->Brightness());
    // The step goes through the edit's text, so that typing and stepping share ApplyHue.
    SetNumber(&m_HueEdit, hue);
    ApplyHue();
    *result = 0;
}

void CSelectColorDlg::OnSaturationSpin(NMHDR* header, LRESULT* result)
{
    const auto* step = reinterpret_cast<const NMUPDOWN*>(header);
    // Limited, not wrapped: a step up from 240 writes 240 again, and ApplySaturation then finds no
    // change.
    SetNumber(&m_SaturationEdit, std::clamp(m_pHsb->Saturation() + step->iDelta, 0, 240));
    ApplySaturation();
    *result = 0;
}

// PositionAt has already limited the strip's position to 0 to 240, so no wrapping is needed. A
// grey gets saturation 120, as in OnHueSpin.
void CSelectColorDlg::OnHueStrip()
{
    *m_pHsb = HSB(static_cast<BYTE>(m_HueStrip.m_xPos),
                  m_pHsb->Saturation() == 0 ? 120 : m_pHsb->Saturation(), m_pHsb->Brightness());
    HueUpdate();
    ColourUpdate();
}

void CSelectColorDlg::OnSaturationStrip()
{
    *m_pHsb = HSB(m_pHsb->Hue(), static_cast<BYTE>(m_SaturationStrip.m_xPos), m_pHsb->Brightness());
    SaturationUpdate();
    ColourUpdate();
}

void CSelectColorDlg::OnDrawItem(int id, LPDRAWITEMSTRUCT item)
{
    if (id == IDC_PICK_SAMPLE)
        PaintSolid(item, m_crSample);
    else
        CVkPropertyPage::OnDrawItem(id, item);
}

// --- Palette ---

BEGIN_MESSAGE_MAP(CSelectPaletteColor, CVkPropertyPage)
ON_CONTROL_RANGE(BN_CLICKED, IDC_PICK_SWATCH_1, IDC_PICK_SWATCH_7, &CSelectPaletteColor::OnSwatch)
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

CSelectPaletteColor::CSelectPaletteColor(HSB* shared) : CVkPropertyPage(IDD_SELECT_PALETTE), m_pHsb(shared)
{
    m_psp.hInstance = DialogModule();
}

CSelectPaletteColor::~CSelectPaletteColor() = default;

void CSelectPaletteColor::DoDataExchange(CDataExchange* pDX)
{
    CVkPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PICK_SAMPLE, m_Sample);
    // Another page may have changed the shared value, so loading this page repaints the sample.
    // Painting converts the value afresh; no colour is cached here.
    if (!pDX->m_bSaveAndValidate && m_Sample.m_hWnd)
        m_Sample.Invalidate(FALSE);
}

// The message map's range keeps the index within 0 to 6, the bounds of kPalette. The first swatch
// gives 0x0000FF, which is red because a COLORREF holds red in its low byte.
void CSelectPaletteColor::OnSwatch(UINT id)
{
    *m_pHsb = CQzColor::RgbToHsb(kPalette[id - IDC_PICK_SWATCH_1]);
    if (m_Sample.m_hWnd)
        m_Sample.Invalidate(FALSE);
}

void CSelectPaletteColor::OnDrawItem(int id, LPDRAWITEMSTRUCT item)
{
    if (id == IDC_PICK_SAMPLE) {
        PaintSolid(item, CQzColor::HsbToRgb(*m_pHsb));
    } else if (id >= IDC_PICK_SWATCH_1 && id <= IDC_PICK_SWATCH_7) {
        PaintSolid(item, kPalette[static_cast<size_t>(id - IDC_PICK_SWATCH_1)]);
        // The edge is drawn after the fill, which would otherwise cover it.
        CRect r = item->rcItem;
        CDC::FromHandle(item->hDC)->DrawEdge(&r, EDGE_SUNKEN, BF_RECT);
    } else {
        CVkPropertyPage::OnDrawItem(id, item);
    }
}

// --- Wavelength ---

BEGIN_MESSAGE_MAP(CSelectWavelength, CVkPropertyPage)
ON_EN_CHANGE(IDC_PICK_WAVELENGTH, &CSelectWavelength::OnEditChange)
ON_EN_KILLFOCUS(IDC_PICK_WAVELENGTH, &CSelectWavelength::OnEditKillFocus)
ON_NOTIFY(UDN_DELTAPOS, IDC_PICK_WAVELENGTH_SPIN, &CSelectWavelength::OnSpin)
ON_CONTROL(CLutButton::kNotifyPosition, IDC_PICK_WAVELENGTH_STRIP, &CSelectWavelength::OnStrip)
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

CSelectWavelength::CSelectWavelength(HSB* shared) : CVkPropertyPage(IDD_SELECT_WAVELENGTH), m_pHsb(shared)
{
    m_psp.hInstance = DialogModule();
    // Entry i stands for kFirst + i, so 0 is 430 and 195 is 625. Brightness is set to 240 here to
    // match what ColourUpdate stores.
    for (int i = 0; i < kCount; ++i) {
        const HSB hsb = CQzColor::RgbToHsb(CQzColor::WavelengthToRgb(kFirst + i));
        m_aTable[static_cast<size_t>(i)] = HSB(hsb.Hue(), hsb.Saturation(), 240);
    }
    m_Scale.m_dMinimum = kFirst;
    m_Scale.m_dMaximum = kFirst + kCount - 1;
}

CSelectWavelength::~CSelectWavelength() = default;

BOOL CSelectWavelength::OnInitDialog()
{
    CVkPropertyPage::OnInitDialog();
    m_Spin.SetRange32(kFirst, kFirst + kCount - 1);
    FillStrip(m_Strip.m_Dib, kCount);
    if (auto* bits = reinterpret_cast<RGBQUAD*>(m_Strip.m_Dib.GetBits()))
        for (int i = 0; i < kCount; ++i)
            bits[i] = CQzColor::HsbToRgbq(m_aTable[static_cast<size_t>(i)]);
    // Repeated because the exchange in the base call ran before the spin range and the strip's
    // bitmap were set.
    ColourUpdate();
    IndexUpdate();
    return TRUE;
}

void CSelectWavelength::DoDataExchange(CDataExchange* pDX)
{
    CVkPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PICK_SAMPLE, m_Sample);
    DDX_Control(pDX, IDC_PICK_WAVELENGTH, m_Edit);
    DDX_Control(pDX, IDC_PICK_WAVELENGTH_SPIN, m_Spin);
    DDX_Control(pDX, IDC_PICK_WAVELENGTH_STRIP, m_Strip);
    DDX_Control(pDX, IDC_PICK_WAVELENGTH_SCALE, m_Scale);
    if (pDX->m_bSaveAndValidate)
        return;
    // m_iIndex is public and indexes the table next, so it is limited first.
    m_iIndex = std::clamp(m_iIndex, 0, kCount - 1);
    const int hue = m_pHsb->Hue();
    // An index whose hue already matches is kept, so wavelengths that share a hue do not jump to
    // the first of them when the page loads.
    if (m_aTable[static_cast<size_t>(m_iIndex)].Hue() != hue) {
        int best = 0;
        // The strict comparison keeps the earlier entry on a tie: for hue 102, an entry with 100
        // wins over a later one with 104.
        for (int i = 1; i < kCount; ++i)
            if (std::abs(m_aTable[static_cast<size_t>(i)].Hue() - hue) <
                std::abs(m_aTable[static_cast<size_t>(best)].Hue() - hue))
                best = i;
        m_iIndex = best;
    }
    // Loading moves the index to the value, not the reverse: hue and saturation stay as they were,
    // even if the nearest table entry differs.
    IndexUpdate();
    ColourUpdate();
}

void CSelectWavelength::IndexUpdate()
{
    m_Strip.m_xPos = m_iIndex;
    if (m_Strip.m_hWnd)
        m_Strip.Invalidate(FALSE);
    // The controls show wavelengths while the strip uses the index: index 70 appears as 500.
    SetNumber(&m_Edit, m_iIndex + kFirst);
    m_Spin.SetPos32(m_iIndex + kFirst);
}

void CSelectWavelength::ColourUpdate()
{
    *m_pHsb = HSB(m_pHsb->Hue(), m_pHsb->Saturation(), 240);
    m_crSample = CQzColor::HsbToRgb(*m_pHsb);
    if (m_Sample.m_hWnd)
        m_Sample.Invalidate(FALSE);
    SelectFocusedEdit(this, {{IDC_PICK_WAVELENGTH, IDC_PICK_WAVELENGTH_SPIN}});
}

void CSelectWavelength::Apply()
{
    int wavelength = m_iIndex + kFirst;
    if (!ReadNumber(&m_Edit, wavelength))
        return;
    const int index = wavelength - kFirst;
    // Compared before limiting, so an out-of-range number is also corrected on screen: at index
    // 195, typing 700 gives 270, which is limited to 195 and shown as 625.
    if (index == m_iIndex)
        return;
    m_iIndex = std::clamp(index, 0, kCount - 1);
    IndexUpdate();
    *m_pHsb = m_aTable[static_cast<size_t>(m_iIndex)];
    ColourUpdate();
}

void CSelectWavelength::OnEditChange()
{
    if (m_Edit.m_hWnd && HasLineBreak(&m_Edit))
        Apply();
}

void CSelectWavelength::OnEditKillFocus()
{
    Apply();
}

void CSelectWavelength::OnSpin(NMHDR* header, LRESULT* result)
{
    const auto* step = reinterpret_cast<const NMUPDOWN*>(header);
    // Limits the index, then converts it to a wavelength for Apply to read back. At the last entry
    // a step up writes 625 and Apply returns without a change.
    SetNumber(&m_Edit, std::clamp(m_iIndex + step->iDelta, 0, kCount - 1) + kFirst);
    Apply();
    *result = 0;
}

void CSelectWavelength::OnStrip()
{
    m_iIndex = std::min(m_Strip.m_xPos, kCount - 1);
    // The table entry then replaces the whole shared value, saturation included, unlike loading
    // the page.
    IndexUpdate();
    *m_pHsb = m_aTable[static_cast<size_t>(m_iIndex)];
    ColourUpdate();
}

void CSelectWavelength::OnDrawItem(int id, LPDRAWITEMSTRUCT item)
{
    if (id == IDC_PICK_SAMPLE)
        PaintSolid(item, m_crSample);
    else
        CVkPropertyPage::OnDrawItem(id, item);
}

// --- The sheet ---

bool PickColor(HSB& value, CWnd* parent)
{
    // Declared first and so destroyed last, after the sheet and its pages.
    CDialogResources resources;
    // The pages must outlive the sheet, which keeps pointers to them. They write to value while
    // the sheet is open, so it can have changed even when the result is false.
    CSelectPaletteColor palette(&value);
    CSelectColorDlg hue(&value);
    CSelectWavelength wavelength(&value);
    CVkPropertySheet sheet("Select New Color", parent);
    // Leaves out the Apply button, since edits reach value at once.
    sheet.m_psh.dwFlags |= PSH_NOAPPLYNOW;
    sheet.AddPage(&palette);
    sheet.AddPage(&hue);
    sheet.AddPage(&wavelength);
    return sheet.DoModal() == IDOK;
}

} // namespace lw::tintsetdlg
