/*
 * Draws a horizontal or vertical chart axis with ticks, labels and a title into a rectangle of a
 * DC. CAxis::Draw first sets a mapping in which the axis starts at logical 0, mirrored if needed,
 * so ticks are placed the same way in both directions. A nonzero range gets its ticks from
 * lw::AxisTicks; a zero range uses the axis's own tick values or labels, thinned by
 * lw::AxisLabelStride. LabelPass carries text sizes from label to label. The title comes last,
 * once the caller's mapping is back.
 */
#include "Axis.h"

#include "gdi/CDC.h"
#include "gdi/CGdiObject.h"
#include "gdi/gdi.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace
{

// Marks a colour that was not set; Draw then takes the DC's text colour in its place.
constexpr COLORREF kDefaultColor = static_cast<COLORREF>(-1);
constexpr DWORD kVertical = 0x1;
constexpr DWORD kFarSide = 0x2;
constexpr UINT kVerticalLabelFormat = DT_RIGHT | DT_BOTTOM | DT_SINGLELINE | DT_NOCLIP;
// Without DT_SINGLELINE the text hangs from the rectangle's top, whatever DT_BOTTOM says, and a
// line break in a label starts a new row.
constexpr UINT kHorizontalLabelFormat = DT_BOTTOM | DT_NOCLIP;
// Coordinates stay far inside int, so sums of a position and a text size cannot overflow.
constexpr int kFarAway = 1 << 28;

// Casting a double outside int's range is undefined in C++, so NaN becomes 0 and larger magnitudes
// stop at the int limits.
int TruncToInt(double v)
{
    if (std::isnan(v))
        return 0;
    if (v <= INT_MIN)
        return INT_MIN;
    if (v >= INT_MAX)
        return INT_MAX;
    return static_cast<int>(v);
}

int Position(double v)
{
    return std::clamp(TruncToInt(v), -kFarAway, kFarAway);
}

} // namespace

namespace lw
{

namespace
{

// DrawText with the rectangle's edges where the DC's mapping puts them, also in mirrored frames:
// the text's device left (or right with DT_RIGHT), top (or bottom with DT_SINGLELINE | DT_BOTTOM)
// follow the mapped edges of rect, as GDI places them; the layer's DrawText normalises rect first.
int DrawTextAsMapped(CDC* dc, const CString& text, const RECT& r, UINT format)
{
    // p[0] stays the image of left and top even in a mirrored frame, where p[1].x may be the
    // smaller one. The spans are therefore absolute, and the format picks which mapped edge
    // anchors the text.
    POINT p[2] = {{r.left, r.top}, {r.right, r.bottom}};
    dc->LPtoDP(p, 2);
    const LONG spanX = std::abs(p[1].x - p[0].x), spanY = std::abs(p[1].y - p[0].y);
    RECT d;
    if (format & DT_CENTER) {
        d.left = std::min(p[0].x, p[1].x);
        d.right = d.left + spanX;
    } else if (format & DT_RIGHT) {
        d.right = p[1].x;
        d.left = d.right - spanX;
    } else {
        d.left = p[0].x;
        d.right = d.left + spanX;
    }
    const bool single = format & DT_SINGLELINE;
    if (single && (format & DT_VCENTER)) {
        d.top = std::min(p[0].y, p[1].y);
        d.bottom = d.top + spanY;
    } else if (single && (format & DT_BOTTOM)) {
        d.bottom = p[1].y;
        d.top = d.bottom - spanY;
    } else {
        d.top = p[0].y;
        d.bottom = d.top + spanY;
    }
    // With MM_TEXT and zero origins logical units equal device units, so d can be used as it is;
    // RestoreDC brings the axis mapping back for the next tick.
    const int saved = dc->SaveDC();
    dc->SetMapMode(MM_TEXT);
    dc->SetWindowOrg(0, 0);
    dc->SetViewportOrg(0, 0);
    const int height = dc->DrawText(text, &d, format);
    dc->RestoreDC(saved);
    return height;
}

} // namespace

AxisTickPlan AxisTicks(double start, double range, int length, int labelSize)
{
    AxisTickPlan plan;
    // Scales the range into (1, 10], and start with it, keeping the factor in M. The clamp keeps
    // both loops finite for a zero or infinite range. For start 0 and range 250, r becomes 2.5 and
    // M 100, so s is 0.1: ticks lie 10 apart and labels 50 apart.
    double r = std::clamp(range, 1e-20, 1e20);
    double M = 1;
    while (r <= 1) {
        r *= 10;
        start *= 10;
        M *= 0.1;
    }
    while (r > 10) {
        r *= 0.1;
        start *= 0.1;
        M *= 10;
    }
    double s;
    int P, N;
    if (r <= 2) {
        s = 0.05;
        P = 2;
        N = 2;
    } else if (r <= 5) {
        s = 0.1;
        P = 5;
        N = 5;
    } else {
        s = 0.2;
        P = 5;
        N = 5;
    }
    // r / (N * s) is the number of label gaps. With length 100, labelSize 30, r 2.5 and s 0.1, an
    // N of 5 gives five gaps that need 150, so N becomes 10 and the 2.5 gaps need 75.
    while (static_cast<double>(labelSize) * r / (N * s) > length)
        N = N < 10 ? 10 : N * 2;
    plan.multiplier = M;
    plan.step = s;
    plan.midPeriod = P;
    plan.labelPeriod = N;

    // The indexes of at most 201 ticks must stay inside int.
    const double first = start / s;
    // Written so that NaN fails it too; the plan then keeps its step and periods but has no ticks.
    if (!(first >= INT_MIN && first <= INT_MAX - 256))
        return plan;
    // Tick values come from their index, and the ends are met within rounding: added up step by
    // step, the values drift, and the tick at a range's end would be lost.
    const double slack = s * 1e-9;
    // The cast cuts towards zero: 2.5 becomes 2, which lies before start and is moved up to 3,
    // while -2.5 becomes -2, already inside the range.
    int i0 = static_cast<int>(first);
    if (i0 * s < start - slack)
        ++i0;
    plan.first = i0;
    plan.last = i0;
    const double end = start + r;
    for (int i = i0;; ++i) {
        const double t = i * s;
        if (!(t <= end + slack))
            break;
        AxisTick tick;
        tick.index = i;
        // Kind and label depend on the index, not on the place in the list, so they sit on round
        // values whatever start is.
        tick.kind = i % 10 == 0 ? 2 : i % P == 0 ? 1 : 0;
        tick.position = Position((t - start) * length / r + 0.5);
        tick.labelled = i % N == 0;
        tick.value = i * s * M;
        plan.ticks.push_back(tick);
        plan.last = i;
    }
    return plan;
}

// Finds the step between labelled ticks that gives each label labelSize units. With 50 ticks on a
// length of 200 and labels of 30, 7 ticks span 28 and 8 span 32, so the stride is 8.
int AxisLabelStride(int count, int length, int labelSize)
{
    if (count <= 0 || length / count >= labelSize)
        return 1;
    int k = 2;
    while (static_cast<long long>(k) * length / count < labelSize)
        ++k;
    return k;
}

} // namespace lw

// With digits 3, 1234 has e 3 and prints as 1234, while 12345 has e 4 and prints as 1.23e4. The
// exponent is cut towards zero, so a small value gets a mantissa below 1: 0.00005 prints as
// 0.50e-4. Zero and non-finite values leave early, as their logarithm gives no usable exponent.
void FormatAxisNumber(CVkString& text, double value, int digits)
{
    if (value == 0) {
        text = "0";
        return;
    }
    if (!std::isfinite(value)) {
        text.Format("%.*g", digits + 1, value);
        return;
    }
    const int e = static_cast<int>(std::trunc(std::log10(std::fabs(value))));
    const double m = value / std::pow(10.0, e);
    if (-digits <= e && e <= digits)
        text.Format("%.*g", digits + 1, value);
    else
        text.Format("%.*fe%d", digits - 1, m, e);
}

CAxis::CAxis(double dMin, double dMax, const CString& strUnit, const CString& strName, DWORD dwStyle)
    : m_dMin(dMin), m_dMax(dMax), m_dwStyle(dwStyle), m_pTickValues(nullptr), m_pTickLabels(nullptr),
      m_crAxis(kDefaultColor), m_crMidTick(kDefaultColor), m_crMinorTick(kDefaultColor),
      m_crText(kDefaultColor), m_strName(strName), m_strUnit(strUnit), m_bReversed(FALSE), m_bReverse(FALSE),
      m_dLabelScale(1.0), m_dLabelOffset(0.0), m_nTimeFormat(vkTimeNone)
{
}

CAxis::CAxis(DWORD dwStyle) : CAxis(0, 1, CString(), CString(), dwStyle)
{
}

// Measures the text -1e+06 in the DC's current font, so the font meant for Draw must be selected
// beforehand.
CSize CAxis::GetExtent(CDC* pDC, int bVertical, double)
{
    if (!pDC)
        return CSize(0, 0);
    CVkString widest;
    widest.Format("%.*lg", 3, -1000000.0);
    const CSize e = pDC->GetTextExtent(widest);
    return bVertical ? CSize(e.cx + 2 * e.cy, 3 * e.cy) : CSize(e.cx, 2 * e.cy);
}

namespace
{

// What the label drawing of one Draw call carries from label to label.
struct LabelPass {
    CDC* dc;
    bool vertical;
    bool reversed;
    bool farSide;
    int w, h;
    int A;   // the axis line
    int L10; // the major tick length
    int cx, cy;
    int leftMost; // left edge of the widest vertical label

    CString Text(const CAxis& axis, double value) const
    {
        if (axis.m_nTimeFormat != vkTimeNone)
            return FormatTime(value, axis.m_nTimeFormat);
        CVkString s;
        FormatAxisNumber(s, value, 3);
        return s;
    }

    // Centres the text on the tick. For p 100 and cy 16 the bottom is 108, or 92 when reversed, as
    // logical y then grows upwards. cy comes from the label before, or from the sample for the
    // first one.
    RECT VerticalRect(int p) const { return RECT{0, 0, A - L10 - 1, p + cy / 2 - (reversed ? cy : 0)}; }

    void DrawVertical(const CString& text, RECT& r)
    {
        lw::DrawTextAsMapped(dc, text, r, kVerticalLabelFormat);
        const CSize e = dc->GetTextExtent(text);
        cx = e.cx;
        cy = e.cy;
        leftMost = std::min<int>(leftMost, r.right - cx);
    }

    // A tick label of a vertical axis; first and last keep the end labels inside the axis.
    void VerticalTickLabel(const CString& text, int p, bool first, bool last)
    {
        RECT r = VerticalRect(p);
        const CSize e = dc->GetTextExtent(text);
        // The end labels would stick out by half their height, so they are pushed in: with p 0 and
        // height 16 the bottom moves from 8 to 16.
        if (first) {
            if (reversed && r.bottom < 0)
                r.bottom = 0;
            else if (!reversed && r.bottom < e.cy)
                r.bottom = e.cy;
        }
        if (last) {
            if (reversed && r.bottom + e.cy > h)
                r.bottom = h - e.cy;
            else if (!reversed && r.bottom > h)
                r.bottom = h;
        }
        DrawVertical(text, r);
    }

    void HorizontalLabel(const CString& text, int p, bool first, bool last)
    {
        RECT r;
        // On the far side y grows upwards, so the text's top lies one text height further from the
        // axis; cy still holds the height of the label before.
        r.top = A + L10 + 1 + (farSide ? cy : 0);
        r.right = 1000;
        r.bottom = 1000;
        const CSize e = dc->GetTextExtent(text);
        cx = e.cx;
        cy = e.cy;
        const int lx = e.cx;
        if (reversed) {
            // The frame is mirrored: the text runs from its left edge towards smaller x.
            r.left = p + lx / 2;
            if (first && r.left < lx)
                r.left = lx;
            if (last && r.left > w)
                r.left = w;
        } else {
            r.left = p - lx / 2;
            if (first && r.left < 0)
                r.left = 0;
            if (last && r.left > w - lx)
                r.left = w - lx;
        }
        lw::DrawTextAsMapped(dc, text, r, kHorizontalLabelFormat);
    }
};

} // namespace

void CAxis::Draw(CDC* pDC, const CRect& rect, double scale)
{
    if (!pDC)
        return;
    const int L10 = TruncToInt(10 * scale + 0.5);
    const int L2 = TruncToInt(2 * scale + 0.5);
    double r = m_dMax - m_dMin;
    double start = m_dMin;
    // For a falling range the smaller value becomes start and the mirrored frame puts it at the
    // other end: 10 to 0 gives start 0 and r 10. A zero range leaves m_bReversed as it was.
    if (r != 0) {
        m_bReversed = FALSE;
        if (r < 0) {
            m_bReversed = TRUE;
            r = -r;
            start = m_dMax;
        }
    }
    if (m_bReverse)
        m_bReversed = TRUE;

    const int saved = pDC->SaveDC();
    const int w = rect.Width(), h = rect.Height();
    if (w < 10 || h < 10) {
        pDC->RestoreDC(saved);
        return;
    }
    const bool vertical = m_dwStyle & kVertical;
    const bool reversed = m_bReversed != FALSE;
    const bool mirrorY = vertical ? reversed : (m_dwStyle & kFarSide) != 0;
    const bool mirrorX = !vertical && reversed;
    // Window and viewport extents have the same size, so a logical unit stays one device unit and
    // only the sign flips. The origin moves to the corner from which coordinates count.
    pDC->SetMapMode(MM_ANISOTROPIC);
    pDC->SetWindowOrg(0, 0);
    pDC->SetWindowExt(w, h);
    pDC->SetViewportOrg(mirrorX ? rect.right : rect.left, mirrorY ? rect.bottom : rect.top);
    pDC->SetViewportExt(mirrorX ? -w : w, mirrorY ? -h : h);

    const COLORREF dcText = pDC->GetTextColor();
    CPen axisPen(PS_SOLID, 2, m_crAxis == kDefaultColor ? dcText : m_crAxis);
    CPen midPen(PS_SOLID, 1, m_crMidTick == kDefaultColor ? dcText : m_crMidTick);
    CPen minorPen(PS_SOLID, 0, m_crMinorTick == kDefaultColor ? dcText : m_crMinorTick);
    const COLORREF oldText = dcText;
    if (m_crText != kDefaultColor)
        pDC->SetTextColor(m_crText);
    CPen* oldPen = pDC->SelectObject(&axisPen);

    const int A = vertical ? w - L2 : L2;
    if (vertical) {
        pDC->MoveTo(A, 0);
        pDC->LineTo(A, h);
    } else {
        pDC->MoveTo(0, A);
        pDC->LineTo(w, A);
    }

    CVkString sample;
    sample.Format("%.*lg", 3, 1000.0);
    const CSize se = pDC->GetTextExtent(sample);
    LabelPass pass{.dc = pDC,
                   .vertical = vertical,
                   .reversed = reversed,
                   .farSide = (m_dwStyle & kFarSide) != 0,
                   .w = w,
                   .h = h,
                   .A = A,
                   .L10 = L10,
                   .cx = se.cx,
                   .cy = se.cy,
                   .leftMost = A - se.cy};
    if (m_nTimeFormat != vkTimeNone)
        pass.cx *= 2;
    const int L = vertical ? h : w;

    if (r == 0) {
        int n = 0;
        if (m_pTickValues && m_pTickValues->GetSize() > 0) {
            n = static_cast<int>(std::min<INT_PTR>(m_pTickValues->GetSize(), INT_MAX));
        } else if (m_pTickLabels) {
            n = static_cast<int>(std::min<INT_PTR>(m_pTickLabels->GetSize(), INT_MAX));
            m_pTickValues = nullptr;
        }
        const int k = lw::AxisLabelStride(n, L, vertical ? pass.cy : pass.cx);
        for (int j = 0; j < n;) {
            CString text;
            if (m_pTickValues && j < m_pTickValues->GetSize())
                text = pass.Text(*this, m_pTickValues->GetAt(j));
            else if (m_pTickLabels && j < m_pTickLabels->GetSize())
                text = m_pTickLabels->GetAt(j);
            // The axis is split into n slots: with L 200, n 4, scale 1 and offset 0 the ticks fall
            // at 0, 50, 100 and 150. An offset of -0.5 moves them to the slot centres, 25 to 175.
            const int p = Position((j - m_dLabelOffset) * m_dLabelScale * L / n + 0.5);
            if (vertical) {
                RECT lr = pass.VerticalRect(p);
                const CSize e = pDC->GetTextExtent(text);
                pass.cx = e.cx;
                pass.cy = e.cy;
                // A label cut off at the start advances j by one, not by k, so the stride counts
                // from the first label that fits.
                if (reversed ? lr.bottom < 0 : lr.bottom - pass.cy < 0) {
                    ++j;
                    continue;
                }
                if (reversed ? lr.bottom + pass.cy > h : lr.bottom > h)
                    break;
                pass.DrawVertical(text, lr);
                pDC->MoveTo(A - L10, p);
                pDC->LineTo(A, p);
            } else if (p >= 0 && p <= w) {
                pDC->MoveTo(p, A);
                pDC->LineTo(p, A + L10);
                pass.HorizontalLabel(text, p, j == 0, j == n - 1);
            }
            j += k;
        }
    } else {
        const lw::AxisTickPlan plan = lw::AxisTicks(start, r, L, vertical ? pass.cy : pass.cx);
        for (const lw::AxisTick& tick : plan.ticks) {
            int length;
            if (tick.kind == 2) {
                length = L10;
                pDC->SelectObject(&axisPen);
            } else if (tick.kind == 1) {
                length = 2 * L10 / 3;
                pDC->SelectObject(&midPen);
            } else {
                length = L10 / 3;
                pDC->SelectObject(&minorPen);
            }
            const int p = tick.position;
            if (vertical) {
                pDC->MoveTo(A - length, p);
                pDC->LineTo(A, p);
            } else {
                pDC->MoveTo(p, A);
                pDC->LineTo(p, A + length);
            }
            if (!tick.labelled)
                continue;
            const CString text = pass.Text(*this, tick.value);
            const bool first = tick.index == plan.first, last = tick.index == plan.last;
            if (vertical)
                pass.VerticalTickLabel(text, p, first, last);
            else
                pass.HorizontalLabel(text, p, first, last);
        }
    }

    pDC->SelectObject(oldPen);
    pDC->RestoreDC(saved);

    CString title;
    if (!m_strName.IsEmpty() && !m_strUnit.IsEmpty())
        title.Format("%s (%s)", m_strName, m_strUnit);
    else if (!m_strUnit.IsEmpty())
        title.Format("(%s)", m_strUnit);
    else
        title = m_strName;
    if (!m_strNote.IsEmpty()) {
        if (!title.IsEmpty())
            title += " ";
        title += m_strNote;
    }
    if (!title.IsEmpty()) {
        if (vertical) {
            HGDIOBJ current = ::GetCurrentObject(pDC->m_hAttribDC, OBJ_FONT);
            if (!current) {
                CGdiObject* replaced = pDC->SelectStockObject(SYSTEM_FONT);
                current = replaced ? replaced->m_hObject : ::GetStockObject(SYSTEM_FONT);
            }
            LOGFONT lf{};
            ::GetObjectA(current, sizeof lf, &lf);
            // Angles count in tenths of a degree, so 900 makes the text read upwards.
            lf.lfEscapement = 900;
            lf.lfOrientation = 900;
            CFont upright;
            if (upright.CreateFontIndirect(&lf)) {
                CFont* oldFont = pDC->SelectObject(&upright);
                const CSize t = pDC->GetTextExtent(title);
                // The text starts low and runs up: with h 300 and a text width of 100 it goes from
                // 200 to 100, centred. Starting 1.5 text heights left of the widest label leaves
                // half a height of gap.
                pDC->TextOut(rect.left + pass.leftMost - TruncToInt(1.5 * t.cy), rect.top + (t.cx + h) / 2,
                             title);
                pDC->SelectObject(oldFont);
            }
        } else {
            const CSize t = pDC->GetTextExtent(title);
            // Both cases leave one row for labels between ticks and title. With A 2, L10 10 and
            // text height 16, the title starts 30 below the top, or 46 above the bottom and so
            // ends 30 above it.
            const int y = (m_dwStyle & kFarSide) ? rect.bottom - (2 * t.cy + 2) - A - L10
                                                 : rect.top + A + L10 + t.cy + 2;
            pDC->TextOut(rect.left + (w - t.cx) / 2, y, title);
        }
    }
    pDC->SetTextColor(oldText);
}
