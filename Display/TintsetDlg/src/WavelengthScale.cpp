/*
 * Draws a scale on an owner-drawn button, either as numbered ticks or as a row of labelled cells.
 * The setters store the range and the labels, and HasLabels decides in Paint which of the two
 * forms is drawn. OnPaint and DrawItem both lead to Paint, so the picture is the same whichever
 * message asks for it. Changing the range requests a repaint by itself, whereas SetLabels and a
 * new m_nCells show at the next one.
 */
#include "WavelengthScale.h"

#include "gdi/uidraw.h"
#include "win32/format.h"

#include "com/comvariant.h"
#include "com/safearray.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace lw::tintsetdlg
{

IMPLEMENT_DYNCREATE(CWavelengthScale, CButton)

BEGIN_MESSAGE_MAP(CWavelengthScale, CButton)
ON_WM_CREATE()
ON_WM_PAINT()
END_MESSAGE_MAP()

namespace
{

// Returns a borrowed pointer: the variant still owns the array. A by-reference variant holds the
// address of an array pointer, which may itself be null, hence the extra step.
const SAFEARRAY* ArrayOf(const VARIANT& v)
{
    if (!(v.vt & VT_ARRAY))
        return nullptr;
    if (v.vt & VT_BYREF)
        return v.pparray ? *v.pparray : nullptr;
    return v.parray;
}

} // namespace

CWavelengthScale::CWavelengthScale()
{
    VariantInit(&m_vLabels);
}

CWavelengthScale::~CWavelengthScale()
{
    VariantClear(&m_vLabels);
}

void CWavelengthScale::SetMinimum(double value)
{
    m_dMinimum = value;
    if (m_hWnd)
        Invalidate(FALSE);
}

void CWavelengthScale::SetMaximum(double value)
{
    m_dMaximum = value;
    if (m_hWnd)
        Invalidate(FALSE);
}

void CWavelengthScale::SetLabels(const VARIANT& labels)
{
    // The old labels go first, so passing anything but an array returns the control to scale mode.
    VariantClear(&m_vLabels);
    if (ArrayOf(labels))
        VariantCopy(&m_vLabels, &labels);
}

bool CWavelengthScale::HasLabels() const
{
    return ArrayOf(m_vLabels) != nullptr;
}

void CWavelengthScale::PreSubclassWindow()
{
    CButton::PreSubclassWindow();
    Invalidate(FALSE);
    // The low four bits hold the button type as one value, not as separate flags, so they are
    // cleared before BS_OWNERDRAW is set. This covers a control attached from a dialog template;
    // OnCreate does the same for one created directly.
    ModifyStyle(0x0F, BS_OWNERDRAW);
}

int CWavelengthScale::OnCreate(LPCREATESTRUCT create)
{
    if (CButton::OnCreate(create) == -1)
        return -1;
    Invalidate(FALSE);
    ModifyStyle(0x0F, BS_OWNERDRAW);
    return 0;
}

CString CWavelengthScale::CellText(int i) const
{
    CString text;
    SAFEARRAY* array = const_cast<SAFEARRAY*>(ArrayOf(m_vLabels));
    if (array && SafeArrayGetDim(array) >= 1) {
        LONG lower = 0, upper = -1;
        SafeArrayGetLBound(array, 1, &lower);
        SafeArrayGetUBound(array, 1, &upper);
        // Cells count from 0, but the array may start elsewhere: with bounds 1 to 3, cell 0 reads
        // index 1 and cell 3 has no label, so it shows "4". The caller must not pass a negative i.
        if (i < upper - lower + 1) {
            VARTYPE type = VT_EMPTY;
            SafeArrayGetVartype(array, &type);
            LONG index = lower + i;
            CComVariant element;
            if (type == VT_VARIANT) {
                SafeArrayGetElement(array, &index, &element);
            } else if (type == VT_BSTR) {
                BSTR b = nullptr;
                if (SUCCEEDED(SafeArrayGetElement(array, &index, &b)))
                    element = CComVariant(b);
                // SafeArrayGetElement allocates this string for the caller, and the variant has
                // made its own copy by now. Freeing null after a failed read does nothing.
                SysFreeString(b);
            } else {
                // Numbers and the like: read as a variant of the element type.
                VARIANT v;
                VariantInit(&v);
                // The address of lVal is the start of the variant's value union, so a double fits
                // there too. The type is set only after a successful read; otherwise the variant
                // stays empty and the cell falls back to its number.
                if (SUCCEEDED(SafeArrayGetElement(array, &index, &v.lVal)))
                    v.vt = type;
                element.Attach(&v);
            }
            if (SUCCEEDED(element.ChangeType(VT_BSTR)) && element.bstrVal)
                text = CString(static_cast<const char16_t*>(element.bstrVal));
        }
    }
    // An empty label also ends here and is replaced by the cell number.
    if (text.IsEmpty())
        text.Format("%d", i + 1);
    return text;
}

std::vector<CWavelengthScale::Tick> CWavelengthScale::Ticks(int innerLeft, int innerWidth) const
{
    std::vector<Tick> ticks;
    double range = m_dMaximum - m_dMinimum;
    // An empty or reversed range gives no ticks; the second scaling loop below would never end on
    // it.
    if (range < 1e-24)
        return ticks;
    double factor = 1.0, start = m_dMinimum;
    // Both loops scale the range by tens until it lies above 10 and at most 100. From 400 to 800
    // it becomes 40 with start 40 and factor 10, so major ticks come every 5 units and minor ones
    // every 1, which is 50 and 10 on the real scale.
    while (range > 100.0) {
        factor *= 10.0;
        start *= 0.1;
        range *= 0.1;
    }
    while (range <= 10.0) {
        factor *= 0.1;
        start *= 10.0;
        range *= 10.0;
    }
    const int64_t major = range > 50.0 ? 10 : 5;
    const int64_t minor = range > 50.0 ? 5 : 1;
    const double perUnit = innerWidth / range;
    const int innerRight = innerLeft + innerWidth;
    // Counting begins on a multiple of major, which keeps the labels on round values. With start
    // 43 it begins at 40, and 40 to 42 are skipped as left of the edge.
    for (int64_t v = static_cast<int64_t>(start / static_cast<double>(major)) * major;; v += minor) {
        const int x = static_cast<int>(innerLeft + (static_cast<double>(v) - start) * perUnit + 0.5);
        if (x < innerLeft)
            continue;
        if (x > innerRight)
            break;
        Tick tick{x, CString(), v % major == 0};
        // The factor undoes the scaling: 45 with factor 10 is labelled "450".
        if (tick.major)
            tick.label = lw::Format("%g", static_cast<double>(v) * factor).c_str();
        ticks.push_back(tick);
    }
    return ticks;
}

void CWavelengthScale::Paint(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, ::GetSysColor(COLOR_BTNFACE));
    dc->Draw3dRect(&client, ::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_BTNHIGHLIGHT));
    CRect inner = client;
    inner.DeflateRect(2, 2);
    CPen* oldPen = dc->SelectObject(CPen::FromHandle(static_cast<HPEN>(::GetStockObject(BLACK_PEN))));
    dc->SetBkColor(::GetSysColor(COLOR_BTNFACE));
    CFont* oldFont = nullptr;
    if (HasLabels()) {
        oldFont = dc->SelectObject(CFont::FromHandle(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT))));
        // Avoids a division by zero when there are no cells; the loop then draws nothing.
        const int cells = std::max(m_nCells, 1);
        const double w = inner.Width() / static_cast<double>(cells);
        for (int i = 0; i < m_nCells; ++i) {
            // Both edges are rounded from i * w instead of adding up rounded widths, so neighbours
            // share an edge: 100 pixels in 3 cells give 0, 33, 67 and 100.
            CRect cell(static_cast<int>(std::lround(i * w)), inner.top,
                       static_cast<int>(std::lround((i + 1) * w)), inner.bottom);
            dc->DrawText(CellText(i), &cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
    } else {
        oldFont = dc->SelectObject(CFont::FromHandle(static_cast<HFONT>(::GetStockObject(SYSTEM_FONT))));
        TEXTMETRIC metrics{};
        dc->GetTextMetrics(&metrics);
        const int h = inner.Height() - metrics.tmHeight;
        for (const Tick& tick : Ticks(inner.left, inner.Width())) {
            if (tick.major) {
                const CSize size = dc->GetTextExtent(tick.label);
                const int left = tick.x - size.cx / 2;
                // A label that would reach past either end is left out, but its tick is still
                // drawn.
                if (left > inner.left && left + size.cx < inner.right)
                    dc->TextOut(left, inner.top + h / 2, tick.label);
            }
            // The length is split between a stroke from the top and one from the bottom: with h =
            // 20 a major tick has 10 pixels at each, a minor one 5.
            const int length = tick.major ? h : h / 2;
            dc->MoveTo(tick.x, 0);
            dc->LineTo(tick.x, length / 2);
            dc->MoveTo(tick.x, inner.bottom - 1);
            dc->LineTo(tick.x, inner.bottom - 1 - length / 2);
        }
    }
    // The device context belongs to the caller and gets its own font and pen back. The stock
    // objects used here need no deleting.
    dc->SelectObject(oldFont);
    dc->SelectObject(oldPen);
}

void CWavelengthScale::OnPaint()
{
    CPaintDC dc(this);
    Paint(&dc);
}

void CWavelengthScale::DrawItem(LPDRAWITEMSTRUCT item)
{
    Paint(CDC::FromHandle(item->hDC));
}

} // namespace lw::tintsetdlg
