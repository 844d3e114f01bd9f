// Around the 1-D graph's curves: the value axis at the left, the position axis below, the position
// text above, and the printed graph.

#include "View1DPort.h"

#include "Axis.h"
#include "LumwiseView.h"
#include "VkSi.h"
#include "VkTime.h"

#include "com/comptr.h"
#include "mfc/CPrintInfo.h"

#include <algorithm>
#include <cmath>

// Each step that fails ends in the colour -1, which callers must take as "no colour" and never as
// a pen colour. UpdateChannelStretches passes it on unchanged, and DrawAxis then keeps the axis's
// own colours.
COLORREF CView1DPort::GetChannelColor(int channel)
{
    IColorSchemeCollection* raw = nullptr;
    if (!m_pView || FAILED(m_pView->get_ColorSchemes(m_nDocIndex, &raw)) || !raw)
        return static_cast<COLORREF>(-1);
    CComPtr<IColorSchemeCollection> schemes;
    // Attach takes over the reference that the getter handed out, so every return below releases
    // it once.
    schemes.Attach(raw);
    CComPtr<IViewColorScheme> scheme;
    if (FAILED(schemes->GetViewColorScheme(m_pView->m_nColorSchemeViewIndex, channel, &scheme)) || !scheme)
        return static_cast<COLORREF>(-1);
    sAddToBitmapArgs args{};
    m_pView->InitBitmapArgs(m_nDocIndex, &args);
    COLORREF colour = static_cast<COLORREF>(-1);
    if (FAILED(scheme->get_PenColor(&args, &colour)))
        return static_cast<COLORREF>(-1);
    return colour;
}

// Tells whether one value axis suits all channels: dark level, saturation and gamma are compared
// exactly with channel 0. With (0, 255, 1) for channel 0 and (0, 200, 1) for channel 1 the axis
// takes the colour of the current channel, because its numbers cannot hold for both. Equal
// stretches, a single channel or a failed read give -1.
int CView1DPort::UpdateChannelStretches()
{
    if (!m_pView || !m_pDoc || m_pView->m_current[1] == -1)
        return -1;
    IChannelStretchCollection* raw = nullptr;
    if (FAILED(m_pView->get_ChannelStretches(m_nDocIndex, &raw)) || !raw)
        return -1;
    CComPtr<IChannelStretchCollection> stretches;
    stretches.Attach(raw);
    auto read = [&](int c, double(&out)[3]) {
        CComPtr<IChannelStretch> s;
        if (FAILED(stretches->get_Item(c, &s)) || !s)
            return false;
        s->get_DarkLevel(&out[0]);
        s->get_Saturation(&out[1]);
        s->get_Gamma(&out[2]);
        return true;
    };
    double first[3] = {};
    if (!read(0, first))
        return -1;
    for (int c = 1; c < m_pDoc->m_aSize[1]; ++c) {
        double other[3] = {};
        if (!read(c, other))
            return -1;
        // The first difference decides. The colour belongs to the current channel, not to the
        // channel c that differs.
        if (other[0] != first[0] || other[1] != first[1] || other[2] != first[2])
            return static_cast<int>(GetChannelColor(m_pView->m_current[1]));
    }
    return -1;
}

// Needs a view and a document, which Print checks beforehand, and must follow DrawCurves: the
// value axis is labelled from m_dTop and m_dBottom, which the curve drawing sets.
void CView1DPort::DrawAxes(CDC* dc, const RECT& rect)
{
    const int a = GraphAxis();
    int channel = 0;
    // The first visible channel only supplies the name of the value axis. Channel 0 stands in when
    // none is visible, or when the graph itself runs along the channel axis.
    if (!(g_bSupportChannelsDim && a == 1)) {
        IColorSchemeCollection* raw = nullptr;
        if (FAILED(m_pView->get_ColorSchemes(m_nDocIndex, &raw)) || !raw)
            return;
        CComPtr<IColorSchemeCollection> schemes;
        schemes.Attach(raw);
        for (int c = 0; c < m_pDoc->m_aSize[1]; ++c) {
            LONG visible = 0;
            if (SUCCEEDED(schemes->get_Visible(m_pView->m_nColorSchemeViewIndex, c, &visible)) && visible) {
                channel = c;
                break;
            }
        }
    }
    const COLORREF colour = static_cast<COLORREF>(UpdateChannelStretches());
    DrawAxis(dc, rect, colour, channel);
    DrawXAxis(dc, rect, g_bSupportChannelsDim ? 1 : 2);
}

// Converts the stored values at the graph's edges to document values with scale and origin. The
// "minimum" is the value at the upper edge, so it is normally the larger one: stored values 610 at
// the top and 100 at the bottom with scale 0.1 and origin 0 give 61 and 10.
void CView1DPort::DrawAxis(CDC* dc, const RECT& rect, COLORREF colour, int channel)
{
    const CLumwiseDoc* d = m_pDoc;
    CAxis axis(1);
    axis.m_dMin = m_dTop * d->m_dScale[0] + d->m_dOrigin[0];
    axis.m_dMax = m_dBottom * d->m_dScale[0] + d->m_dOrigin[0];
    if (colour != static_cast<COLORREF>(-1))
        axis.m_crAxis = axis.m_crMidTick = axis.m_crMinorTick = axis.m_crText = colour;
    axis.m_strName = d->m_strLabel[0];
    axis.m_strUnit = d->m_strUnit[0];
    // The general label "value" gives way to something about the channel: its position text, which
    // drops the unit, or else its position number, which keeps it. With neither, the label stays.
    if (axis.m_strName == "value") {
        if (channel >= 0 && channel < d->m_aPositionText[1].GetSize()) {
            axis.m_strName = d->m_aPositionText[1][channel];
            axis.m_strUnit.Empty();
        } else if (channel >= 0 && channel < d->m_aPosition[1].GetSize()) {
            axis.m_strName.Format("%lg", d->m_aPosition[1][channel]);
        }
    }
    axis.Draw(dc, CRect(0, rect.top, rect.left, rect.bottom), 1.0);
}

// Draws the axis below the graph and returns its title with the unit. With bare set the title is
// left out of the drawing but still returned, so the caller can place it.
CString CView1DPort::DrawXAxis(CDC* dc, const RECT& rect, int entry, bool bare)
{
    const CLumwiseDoc* d = m_pDoc;
    const int a = m_pView->m_aAxisOrder[entry];
    const int begin = m_pView->m_graphFirst[a];
    const int n = std::max(1, m_pView->m_graphLast[a] - begin);
    const int size = std::max(d->m_aSize[a], 1);
    CAxis axis(0);
    // Declared out here because the axis keeps a pointer to it until Draw at the end; inside the
    // branch it would be gone by then.
    CArray<double, double> values;
    axis.m_strName = d->m_strLabel[a];
    if (m_pView->m_nUseUnits) {
        const double scale = d->m_dScale[a], origin = d->m_dOrigin[a];
        axis.m_strUnit = d->m_strUnit[a];
        const VkFormatTime time = GetTimeFormatA(d->m_strUnit[a]);
        // The labels count the unit that the title names; only the origin is a clock text.
        if (scale == 0.0) {
            // A table: the labels of the listed positions at their sample centres.
            axis.m_dMin = axis.m_dMax = 0.0;
            axis.m_pTickLabels = const_cast<CStringArray*>(&d->m_aPositionText[a]);
            const INT_PTR count = d->m_aPosition[a].GetSize();
            double shift = 0.0;
            if (count > 0) {
                double least = d->m_aPosition[a][0];
                for (INT_PTR i = 0; i < count; ++i)
                    least = std::min(least, d->m_aPosition[a][i]);
                // Large clock positions are shown relative to the smallest one, which moves into
                // the unit text. Positions 3600, 3610 and 3625 become 0, 10 and 25. The smallest
                // is searched for, so the list need not be sorted.
                if (time != vkTimeNone && std::fabs(least) > 1) {
                    shift = least;
                    axis.m_strUnit += " + " + FormatTime(shift, time);
                }
                values.SetSize(count);
                for (INT_PTR i = 0; i < count; ++i)
                    values[i] = d->m_aPosition[a][i] - shift;
                axis.m_pTickValues = &values;
            }
            // With 100 samples of which 20 up to 70 are shown, the scale is 2 and the offset 19.5.
            // n is at least 1, so the division holds for an empty range too.
            axis.m_dLabelScale = double(size) / n;
            axis.m_dLabelOffset = begin - 0.5;
        } else {
            // The scale spans the whole axis, so one sample is scale / size wide. With origin 0,
            // scale 10, size 100 and first sample 20, a step graph starts at 2.0. The other modes
            // start half a sample earlier, at 1.95, in keeping with the half-slot shift in
            // DrawCurves.
            if (m_pView->m_nLineMode == 1) {
                axis.m_dMin = origin + begin * scale / size;
                axis.m_dMax = axis.m_dMin + n * scale / size;
            } else {
                axis.m_dMin = origin + (begin - 0.5) * scale / size;
                axis.m_dMax = axis.m_dMin + (n - 0.5) * scale / size;
            }
            if (time != vkTimeNone && origin != 0.0) {
                axis.m_strUnit += " + " + FormatTime(origin, time);
                axis.m_dMin -= origin;
                axis.m_dMax -= origin;
            }
        }
    } else {
        // Without units samples count from 1 and each label sits at the middle of its slot: ten
        // samples from the start run from 0.5 to 10.5.
        axis.m_dMin = begin + 0.5;
        axis.m_dMax = axis.m_dMin + n;
        axis.m_strUnit = d->m_pszDefaultUnit[a] ? d->m_pszDefaultUnit[a] : "";
    }
    // Built before the bare case empties name and unit, or the returned title would be empty too.
    CString title = axis.m_strName;
    if (!axis.m_strUnit.IsEmpty())
        title.Format("%s (%s)", static_cast<const char*>(axis.m_strName),
                     static_cast<const char*>(axis.m_strUnit));
    if (bare) {
        axis.m_strName.Empty();
        axis.m_strUnit.Empty();
    }
    // The strip below the graph is as high as the left margin is wide.
    axis.Draw(dc, CRect(rect.left, rect.bottom, rect.right, rect.left + rect.bottom), 1.0);
    return title;
}

// Names the current position on axes 2 to 5, leaving out the graphed one, and centres the text
// over the graph. On screen it remembers where the text stood, so the next call can clear what a
// shorter text leaves uncovered.
void CView1DPort::DrawPositionText(CDC* dc, const RECT& rect, bool printing)
{
    if (m_pView->m_bToolOutput)
        return;
    const CLumwiseDoc* d = m_pDoc;
    const int graphed = GraphAxis();
    CString text;
    for (int i = 2; i < std::min(d->m_nDims, 6); ++i) {
        if (i == graphed)
            continue;
        const int c = m_pView->m_current[i];
        CString item;
        const char* label = d->m_strLabel[i];
        if (m_pView->m_nUseUnits && d->m_dScale[i] != 0.0) {
            item.Format(" %s = %s", label,
                        static_cast<const char*>(
                            CFSi(d->m_dOrigin[i] + d->m_dScale[i] * c / std::max(d->m_aSize[i], 1),
                                 d->m_dScale[i], d->m_strUnit[i], ' ', 2)));
        } else if (m_pView->m_nUseUnits && c >= 0 && c < d->m_aPosition[i].GetSize()) {
            const double p = d->m_aPosition[i][c];
            item.Format(" %s = %s", label, static_cast<const char*>(CFSi(p, p, d->m_strUnit[i], ' ', 2)));
        } else if (m_pView->m_nUseUnits) {
            item.Format(" %s = %3d", label, c);
        } else {
            // One-based, like the sample numbers DrawXAxis shows without units.
            item.Format(" %s = %3d", label, c + 1);
        }
        if (!text.IsEmpty())
            text += ", ";
        text += item;
    }
    const CSize extent = dc->GetTextExtent(text);
    const int left = rect.left + (int(rect.right - rect.left) - extent.cx) / 2;
    // Only the strips beside the new text are filled. If the old text covered 100 to 180 and the
    // new one covers 120 to 160, the fills are 100 to 120 and 160 to 200.
    if (!printing) {
        const COLORREF back = dc->GetBkColor();
        if (left > m_nTextLeft)
            dc->FillSolidRect(m_nTextLeft, rect.top, left - m_nTextLeft, extent.cy, back);
        if (m_nTextWidth > extent.cx)
            dc->FillSolidRect(left + extent.cx, rect.top, m_nTextWidth - extent.cx, extent.cy, back);
        m_nTextLeft = left;
        m_nTextWidth = extent.cx;
    }
    dc->TextOut(left, 2, text);
}

void CView1DPort::Print(CDC* dc, CPrintInfo* info)
{
    if (!dc || !m_pView || !m_pDoc)
        return;
    dc->SetBkColor(RGB(255, 255, 255));
    dc->SetTextColor(RGB(0, 0, 0));
    const int h = dc->GetTextExtent("Hoi").cy;
    CRect draw =
        info ? CRect(info->m_rectDraw) : CRect(0, 0, dc->GetDeviceCaps(HORZRES), dc->GetDeviceCaps(VERTRES));
    // Six text lines and 20 device units are kept free of the graph: a height of 3000 with h = 50
    // leaves 2680.
    const int availableHeight = std::max(draw.Height() - 6 * h - 20, 0);
    const int availableWidth = draw.Width();
    CRect client;
    m_pView->GetClientRect(&client);
    if (client.Width() <= 0 || client.Height() <= 0)
        return;
    double scale;
    // Compares the aspect ratios by cross-multiplying and lets the tighter direction set the
    // scale. A client of 800 by 600 on 2000 by 2680 is limited by its width, giving 2.5.
    if (double(client.Height()) * availableWidth >= double(client.Width()) * availableHeight)
        scale = double(availableHeight) / client.Height();
    else
        scale = double(availableWidth) / client.Width();
    const int dpiX = std::max(dc->GetDeviceCaps(LOGPIXELSX), 1);
    // Keeps the proportions on devices whose resolutions differ: at 600 by 300 dpi the vertical
    // scale is half the horizontal one.
    const double vscale = scale * dc->GetDeviceCaps(LOGPIXELSY) / dpiX;
    const CRect printed(int(m_graph.left * scale), int(m_graph.top * vscale), int(m_graph.right * scale),
                        int(m_graph.bottom * vscale));
    SetZoom(-1, FALSE);
    m_dLimit[0] = m_pDoc->m_dLimitMin;
    m_dLimit[1] = m_pDoc->m_dLimitMax;
    if (m_nDocIndex < 0) {
        // The related port draws first, so this port's curves lie over its own.
        if (auto* related = dynamic_cast<CView1DPort*>(m_pView->m_pRelatedPort)) {
            related->m_dLimit[0] = m_dLimit[0];
            related->m_dLimit[1] = m_dLimit[1];
            related->DrawCurves(dc, printed);
            // DrawProfile returns early for a port with a related one when the merge hint is 2;
            // the value axis then relies on these copied edges.
            m_dTop = related->m_dTop;
            m_dBottom = related->m_dBottom;
        }
    }
    DrawCurves(dc, printed);
    DrawAxes(dc, printed);
    DrawPositionText(dc, printed, true);
    CPoint position(printed.left, int(client.bottom * vscale));
    PrintHeader(dc, info, &position);
    m_pView->m_printRect[0] = 0;
    m_pView->m_printRect[1] = 0;
    m_pView->m_printRect[2] = int(client.right * scale + 0.5);
    m_pView->m_printRect[3] = int(client.Height() * vscale + 0.5);
}
