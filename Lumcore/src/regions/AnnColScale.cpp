// The colour legend annotation.

#include "AnnColScale.h"

#include "../../res/resource.h"
#include "LumcoreModule.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "SafeArrayString.h"
#include "SpotText.h"

#include "Axis.h"
#include "LwDataHolder.h"
#include "MetaData.h"
#include "SDataLayout.h"
#include "Tintset/Tintset.h"
#include "com/comptr.h"
#include "gdi/dib.h"
#include "mfc/CPaintDC.h"
#include "mfc/CPrintInfo.h"
#include "win32/debug.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

// Paints the legend from the view's current state: each paint fetches the active colour scheme
// anew and takes one of two routes, a 256-step bar beside a value axis or a column of one cell per
// channel. Both routes gather their colours first, put them into a small temporary bitmap and
// stretch it beside a CAxis, so a failed query leaves that part undrawn. The rectangle is kept in
// screen pixels and multiplied by a scale only while drawing, which lets screen and printer share
// the code. Placing or dragging grows the rectangle to fit the texts, while restoring it from a
// saved line only enforces the axis minimum.
IMPLEMENT_DYNCREATE(CAnnColScale, CLwPropPage)

namespace
{

constexpr UINT kLegendStyle = LwTracker::solidLine | LwTracker::resizeOutside;
constexpr double kChannelStep = 2.220446049250313e-16;

// A 24-bit DIB of 4 pixels per row whose picture rows (top first) come from row(r, blue, green, red).
struct Dib {
    // Owned by this object and destroyed with it, hence no copying. It stays null when CreateDIB
    // fails, so callers test it before painting.
    HDIB handle = nullptr;
    Dib(int rows, const std::function<void(int, BYTE&, BYTE&, BYTE&)>& row)
    {
        handle = CreateDIB(4, rows, 24);
        BITMAPINFO* bi = handle ? DIBLock(handle) : nullptr;
        if (!bi)
            return;
        BYTE* bits = DibData(bi);
        // Rows of a DIB are padded to a multiple of 4 bytes. Four pixels of 3 bytes make 12, so
        // here the rounding adds nothing.
        const LONG stride = (4 * 3 + 3) & ~3;
        // A positive height means the bottom row comes first in memory: with 256 rows, picture row
        // 0 is written to memory row 255. With a negative height the order is unchanged.
        const bool bottomUp = bi->bmiHeader.biHeight > 0;
        for (int r = 0; r < rows; ++r) {
            BYTE* p = bits + size_t(bottomUp ? rows - 1 - r : r) * stride;
            BYTE b = 0, g = 0, red = 0;
            row(r, b, g, red);
            for (int x = 0; x < 4; ++x, p += 3) {
                p[0] = b;
                p[1] = g;
                p[2] = red;
            }
        }
        DIBUnlock(handle);
    }
    ~Dib()
    {
        if (handle)
            DestroyDIB(handle);
    }
    Dib(const Dib&) = delete;
    Dib& operator=(const Dib&) = delete;
};

// Scales the edges, not the width and height, so rectangles that share an edge still share it
// afterwards. Halves round up: an edge at 5 with scale 0.5 gives floor(3.0) = 3.
CRect Scaled(const CRect& r, double s)
{
    auto e = [s](LONG v) { return LONG(std::floor(v * s + 0.5)); };
    return CRect(e(r.left), e(r.top), e(r.right), e(r.bottom));
}

} // namespace

// Needed by the dynamic creation macro. Without a view the size comes from a memory device context
// and FitTexts changes nothing.
CAnnColScale::CAnnColScale() : CAnnColScale(nullptr, CPoint(0, 0))
{
}

CAnnColScale::CAnnColScale(CLumwiseView* view, CPoint point)
    : CLwPropPage(IDD_ANN_LEGEND, lw::LumcoreModule(), FALSE),
      CAnnotation(view, g_szRoiType, point, kLegendStyle)
{
    InitChannel();
    AdjustSize();
    FitTexts();
}

CAnnColScale::CAnnColScale(CLumwiseView* view, const char* fields)
    : CLwPropPage(IDD_ANN_LEGEND, lw::LumcoreModule(), FALSE),
      CAnnotation(view, g_szRoiType, CPoint(0, 0), kLegendStyle)
{
    InitChannel();
    int channel = 1, l = 0, t = 0, r = 0, b = 0;
    // All five numbers must parse; otherwise the legend stays at the origin with channel 1 and the
    // minimum size.
    if (fields && std::sscanf(fields, "%d\t%d\t%d\t%d\t%d", &channel, &l, &t, &r, &b) == 5) {
        const bool inBounds = lw::spots::PositionInBounds(l) && lw::spots::PositionInBounds(t) &&
                              lw::spots::PositionInBounds(r) && lw::spots::PositionInBounds(b);
        // One coordinate out of bounds discards the whole line, the channel included, so no
        // half-restored state arises.
        if (inBounds) {
            m_rect.SetRect(l, t, r, b);
            m_editChannel.SetValue(channel, TRUE);
        }
    }
    AdjustSize();
}

// The range of 1 to 4 is provisional; DoDataExchange replaces it with the document's channel count
// when the page loads its values.
void CAnnColScale::InitChannel()
{
    m_editChannel.SetRange(1, 4, kChannelStep, nullptr, TRUE);
    m_editChannel.SetValue(1, TRUE);
}

CAnnColScale::~CAnnColScale() = default;

// Only the right and bottom edges move, so the top left corner stays where the user put it. With
// an axis 50 wide, a legend from 100 to 130 is widened to 170. A rectangle with its edges swapped
// has a negative width and gets the minimum as well.
void CAnnColScale::AdjustSize()
{
    CSize extent(0, 0);
    if (m_pView && m_pView->m_hWnd) {
        CClientDC dc(m_pView);
        extent = CAxis::GetExtent(&dc, 1, 1.0);
    } else {
        // No window to measure with yet, so a memory device context compatible with the screen
        // stands in.
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        extent = CAxis::GetExtent(&dc, 1, 1.0);
    }
    if (m_rect.Width() < extent.cx + 20)
        m_rect.right = m_rect.left + extent.cx + 20;
    if (m_rect.Height() < extent.cy + 20)
        m_rect.bottom = m_rect.top + extent.cy + 20;
}

void CAnnColScale::FitTexts()
{
    CLumwiseDoc* doc = m_pView ? m_pView->GetDocument() : nullptr;
    if (!doc || !m_pView->m_hWnd)
        return;
    CClientDC dc(m_pView);
    const CSize extent = CAxis::GetExtent(&dc, 1, 1.0);
    const int line = dc.GetTextExtent("0").cy;
    // "Intensity" and "counts" give "Intensity (counts)"; a unit alone gives "(counts)", a name
    // alone stays bare, and two empty strings give an empty title.
    auto titled = [](const CString& name, const CString& unit) {
        if (!name.IsEmpty() && !unit.IsEmpty())
            return name + " (" + unit + ")";
        return unit.IsEmpty() ? name : "(" + unit + ")";
    };
    // Either kind of legend: the intensity axis (or the channel title in its place) and the channel axis.
    const CString titles[] = {titled(doc->m_strLabel[0], doc->m_strUnit[0]), ChannelTitle(0),
                              titled(doc->m_strLabel[1], doc->m_strUnit[1]), "channel"};
    int along = 0;
    for (const CString& t : titles)
        along = std::max<int>(along, dc.GetTextExtent(t).cx);
    // Half the axis extent is the strip DrawSingle keeps under the bar for the title. The rest
    // holds the longest title plus two lines, but at least eight lines: with an extent of 20,
    // lines of 16 and a title of 150, the height is 10 + max(182, 128) = 192.
    const int height = extent.cy / 2 + std::max(along + 2 * line, 8 * line);
    const int width = std::max<int>(extent.cx + 20, dc.GetTextExtent(ChannelTitle(0)).cx + 8);
    if (m_rect.Height() < height)
        m_rect.bottom = m_rect.top + height;
    if (m_rect.Width() < width)
        m_rect.right = m_rect.left + width;
}

BOOL CAnnColScale::OnTrack(CWnd* wnd, POINT point, BOOL allowInvert, CWnd* clip)
{
    if (!CAnnotation::OnTrack(wnd, point, allowInvert, clip))
        return FALSE;
    AdjustSize();
    // Dragged smaller, it snaps back to what its texts need, as when it was placed.
    FitTexts();
    return TRUE;
}

void CAnnColScale::OnDraw(CDC* dc)
{
    DrawLegend(dc, 1.0);
}

void CAnnColScale::OnViewPrint(CDC* dc, CPrintInfo*)
{
    if (!dc || !m_pView)
        return;
    dc->SetBkColor(RGB(255, 255, 255));
    dc->SetTextColor(RGB(0, 0, 0));
    CRect client;
    m_pView->GetClientRect(&client);
    const CRect print(m_pView->m_printRect[0], m_pView->m_printRect[1], m_pView->m_printRect[2],
                      m_pView->m_printRect[3]);
    // The scale below divides by both sizes, so an empty client area, as in a minimised window,
    // prints no legend.
    if (client.Width() <= 0 || client.Height() <= 0)
        return;
    // The smaller ratio keeps the proportions: a client of 800 x 600 printed on 2400 x 1200 gives
    // min(3, 2) = 2.
    const double s =
        std::min(double(print.Width()) / client.Width(), double(print.Height()) / client.Height());
    DrawLegend(dc, s);
}

long CAnnColScale::OnViewRButtonDown(UINT, POINT point)
{
    return ShowMenu(point, {{2, "&Delete"}}) == 2 ? 45 : 1;
}

// The numbers after the keyword stand in the order in which the constructor taking fields scans
// them, separated by tabs; the two formats have to change together.
CString CAnnColScale::GetInfo()
{
    CString line;
    line.Format("ColorLegend\t%d\t%d\t%d\t%d\t%d", int(m_editChannel.GetValue()), int(m_rect.left),
                int(m_rect.top), int(m_rect.right), int(m_rect.bottom));
    return line;
}

void CAnnColScale::DoDataExchange(CDataExchange* pDX)
{
    CLwPropPage::DoDataExchange(pDX);
    // The range is set before the exchange below so that the control already knows the document's
    // limits when it is filled. Without a document, or with one dimension, it stays at 4.
    if (!pDX->m_bSaveAndValidate) {
        CLumwiseDoc* doc = m_pView ? m_pView->GetDocument() : nullptr;
        const int channels = doc && doc->m_nDims > 1 ? std::max(1, doc->m_aSize[1]) : 4;
        m_editChannel.SetRange(1, channels, kChannelStep, nullptr, TRUE);
    }
    DDX_LogScrollEdit(pDX, IDC_LEGEND_CHANNEL, m_editChannel);
    if (pDX->m_bSaveAndValidate) {
        AdjustSize();
        if (m_pView)
            m_pView->Invalidate(FALSE);
    }
}

// --- Drawing ---

CString CAnnColScale::ChannelTitle(int c) const
{
    CLumwiseDoc* doc = m_pView ? m_pView->GetDocument() : nullptr;
    if (!doc)
        return CString();
    CString label = doc->m_strLabel[1];
    // Generic labels and units are dropped, as they would add nothing to the channel's number or
    // position.
    if (label == "ch" || label == "channel")
        label.Empty();
    CString unit = doc->m_strUnit[1];
    if (unit == "channels" || unit == "au")
        unit.Empty();
    CString channel;
    // The first source that has something for c wins: linear calibration, position text, numeric
    // position, then the number counted from 1. The scale spans the whole axis, so it is divided
    // by the size: origin 400, scale 320 and 32 channels put c = 4 at 440.
    if (doc->m_dScale[1] != 0 && doc->m_aSize[1] > 0)
        channel.Format("%g", c * doc->m_dScale[1] / doc->m_aSize[1] + doc->m_dOrigin[1]);
    else if (c >= 0 && c < doc->m_aPositionText[1].GetSize() && !doc->m_aPositionText[1][c].IsEmpty())
        channel = doc->m_aPositionText[1][c];
    else if (c >= 0 && c < doc->m_aPosition[1].GetSize())
        channel.Format("%lg", double(doc->m_aPosition[1][c]));
    else
        channel.Format("%d", c + 1);
    CString title;
    title.Format("%s %s %s", static_cast<const char*>(label), static_cast<const char*>(channel),
                 static_cast<const char*>(unit));
    return title;
}

void CAnnColScale::DrawLegend(CDC* dc, double s)
{
    if (!dc || !m_pView || !m_bVisible)
        return;
    CLumwiseDoc* doc = m_pView->GetDocument();
    if (!doc)
        return;
    IColorSchemeCollection* raw = nullptr;
    if (FAILED(m_pView->get_ColorSchemes(-1, &raw)) || !raw)
        return;
    CComPtr<IColorSchemeCollection> schemes;
    // Attach takes over the reference the getter handed out without adding another, so it is
    // released once on every way out.
    schemes.Attach(raw);
    LONG active = 0;
    CComPtr<IColorScheme> scheme;
    if (FAILED(schemes->get_ActiveColorSchemeIndex(m_pView->m_nColorSchemeViewIndex, &active)) ||
        FAILED(schemes->get_Item(active, &scheme)) || !scheme)
        return;
    const CRect r = Scaled(m_rect, s);
    bool drawn = false;
    // Asked first, so a scheme that offers several of these interfaces is drawn as a
    // single-channel one.
    CComQIPtr<ISingleColorScheme> single(scheme.p);
    if (single) {
        drawn = DrawSingle(dc, s, r, scheme);
    } else {
        CComQIPtr<IMultiColorScheme> multi(scheme.p);
        CComQIPtr<ITrueColorScheme> trueColor(scheme.p);
        if (multi || trueColor)
            drawn = DrawMulti(dc, s, r, scheme);
        else
            return; // another kind of scheme: no legend, not even the frame
    }
    (void)drawn;
    // The frame belongs to the screen only, so scaled output omits it. It does not depend on
    // whether the legend could be drawn, so a selected legend without colours still shows where it
    // is.
    if (s == 1.0 && IsSelected()) {
        DrawSelectionFrame(dc);
    }
}

// Everything that can fail is queried before the first drawing call, so a false result leaves the
// device context untouched.
bool CAnnColScale::DrawSingle(CDC* dc, double s, const CRect& r, IColorScheme* scheme)
{
    CLumwiseDoc* doc = m_pView->GetDocument();
    CComPtr<IViewColorScheme> part;
    LONG c = 0;
    if (FAILED(scheme->GetViewColorScheme(m_pView->m_nColorSchemeViewIndex, -1, &part)) || !part ||
        FAILED(part->get_Channel(&c)))
        return false;
    IChannelStretchCollection* rawStretches = nullptr;
    if (FAILED(m_pView->get_ChannelStretches(-1, &rawStretches)) || !rawStretches)
        return false;
    CComPtr<IChannelStretchCollection> stretches;
    stretches.Attach(rawStretches);
    CComPtr<IChannelStretch> stretch;
    if (FAILED(stretches->get_Item(c, &stretch)) || !stretch)
        return false;
    sAddToBitmapArgs args{};
    // The same limits go into the colour table and the slope query below, so the colours and the
    // axis values describe the same stretch.
    args.dataLower = doc->m_dLimitMin;
    args.dataHigher = doc->m_dLimitMax;
    args.pStretch = stretch;
    args.pCookies = nullptr;
    RGBQUAD* lut = nullptr;
    if (FAILED(part->get_Lut(&args, &lut)) || !lut)
        return false;
    // Row 0 is the top of the bar and takes entry 255, so the highest intensity lies at the top.
    Dib dib(256, [lut](int row, BYTE& b, BYTE& g, BYTE& red) {
        const RGBQUAD& q = lut[255 - row];
        b = q.rgbBlue;
        g = q.rgbGreen;
        red = q.rgbRed;
    });
    if (!dib.handle)
        return false;
    double k = 1.0, o = 0.0;
    // Without a usable slope the axis falls back to 0 to 255; a slope of 0 would also divide by
    // zero below.
    if (FAILED(stretch->get_SlopeOffset(&args, &k, &o)) || k == 0) {
        k = 1.0;
        o = 0.0;
    }
    // Inverts index = k * v + o at both ends of the table. With k = 0.5 and o = -50, index 0
    // belongs to the value 100 and index 255 to 610.
    const double v0 = -o / k, v255 = (255 - o) / k;
    CString title = ChannelTitle(int(c));
    CString axisTitle = doc->m_strLabel[0], unit = doc->m_strUnit[0];
    // The label "value" says nothing, so the channel title moves to the axis and the line under
    // the bar stays empty.
    if (axisTitle == "value") {
        axisTitle = title;
        unit.Empty();
        title.Empty();
    }
    // An uncalibrated intensity (scale 0) counts one unit per value.
    const double scale = doc->m_dScale[0] != 0 ? doc->m_dScale[0] : 1.0;
    // The upper end is passed first to match the bar, whose top row is entry 255.
    CAxis axis(v255 * scale + doc->m_dOrigin[0], v0 * scale + doc->m_dOrigin[0], unit, axisTitle, 1);
    const CSize extent = CAxis::GetExtent(dc, 1, s);
    CRect axisRect(r.left, r.top, r.left + extent.cx, r.bottom - extent.cy / 2);
    if (s != 1.0) {
        dc->FillSolidRect(&axisRect, RGB(255, 255, 255));
        axis.m_dwStyle |= 6;
    }
    axis.Draw(dc, axisRect, s);
    CRect bar(r.left + extent.cx, r.top, r.right, r.bottom - extent.cy / 2);
    // All four columns of the bitmap are alike, so a strip one pixel wide is enough to stretch
    // over the bar.
    CRect source(0, 0, 1, 256);
    PaintDIB(dc->GetSafeHdc(), &bar, dib.handle, &source, m_pView->m_pPalette);
    CRect titleRect(r.left, r.bottom - extent.cy / 2, r.right, r.bottom);
    dc->DrawText(title, title.GetLength(), &titleRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    return true;
}

// Fills just one of the two lists, which DrawMulti relies on: it uses the positions if there are
// any and the names otherwise. Texts from the metadata come first, then the linear calibration,
// then the single positions.
void CAnnColScale::ChannelTicks(CArray<double, double>& positions, CStringArray& names, CString& title,
                                CString& unit) const
{
    positions.RemoveAll();
    names.RemoveAll();
    CLumwiseDoc* doc = m_pView ? m_pView->GetDocument() : nullptr;
    if (!doc)
        return;
    const int n = doc->m_aSize[1];
    bool useUnits = m_pView->m_nUseUnits != 0;
    // Units need a scale or a complete list of positions or texts; a partial list would leave some
    // channels without a value, so plain numbers are used.
    if (doc->m_dScale[1] == 0 && doc->m_aPosition[1].GetSize() < n && doc->m_aPositionText[1].GetSize() < n)
        useUnits = false;
    if (!useUnits) {
        title = "channel";
        unit.Empty();
        for (int i = 0; i < n; ++i)
            positions.Add(i + 1);
        return;
    }
    title = doc->m_strLabel[1];
    unit = doc->m_strUnit[1];
    IMetaData* meta = doc->m_pMetaData;
    VARIANT value;
    VariantInit(&value);
    if (meta && SUCCEEDED(meta->get_ValueByID(6, 1, 0, &value)) && (value.vt & VT_ARRAY)) {
        lw::SafeArrayCursor cursor(value);
        const LONG count = cursor.Count(0);
        for (int i = 0; i < n; ++i) {
            CString name;
            // The array may be shorter than the channel count. Missing and blank entries get the
            // channel's number, so there is still one name per channel.
            if (i < count && !cursor.counters.empty()) {
                cursor.counters[0] = i;
                const _bstr_t element = GetSafeArrayString(cursor);
                const char* text = element;
                name = text ? text : "";
            }
            if (name.IsEmpty())
                name.Format("%d", i + 1);
            names.Add(name);
        }
        VariantClear(&value);
        return;
    }
    VariantClear(&value);
    if (doc->m_dScale[1] != 0) {
        // The same formula as in ChannelTitle: origin 400, scale 320 and n = 32 give 400, 410 and
        // so on up to 710.
        for (int i = 0; i < n; ++i)
            positions.Add(doc->m_dOrigin[1] + i * doc->m_dScale[1] / n);
        return;
    }
    bool asNames = false;
    for (int i = 0; i < n; ++i) {
        VARIANT v;
        VariantInit(&v);
        if (meta)
            meta->get_ValueByID(4, 1, i + 1, &v);
        const bool text = (v.vt & ~VT_BYREF) == VT_BSTR;
        // The first text turns the whole axis into names. Numbers gathered so far are converted
        // and the position list is emptied, since DrawMulti would otherwise prefer it: 400, 410,
        // "red" becomes "400", "410", "red".
        if (!asNames && text) {
            asNames = true;
            for (INT_PTR j = 0; j < positions.GetSize(); ++j) {
                CString s;
                s.Format("%g", positions[j]);
                names.Add(s);
            }
            positions.RemoveAll();
        }
        VARIANT converted;
        VariantInit(&converted);
        if (asNames) {
            CString s;
            if (SUCCEEDED(VariantChangeType(&converted, &v, 0, VT_BSTR)) && converted.vt == VT_BSTR)
                s = lw::Utf16ToUtf8(converted.bstrVal, SysStringLen(converted.bstrVal)).c_str();
            else
                s.Format("%d", i + 1);
            names.Add(s);
        } else if (SUCCEEDED(VariantChangeType(&converted, &v, 0, VT_R8)) && converted.vt == VT_R8) {
            positions.Add(converted.dblVal);
        } else {
            // Neither text nor a number: the channel's number.
            positions.Add(i + 1);
        }
        VariantClear(&converted);
        VariantClear(&v);
    }
}

bool CAnnColScale::DrawMulti(CDC* dc, double s, const CRect& r, IColorScheme* scheme)
{
    CLumwiseDoc* doc = m_pView->GetDocument();
    const int n = doc->m_aSize[1];
    if (n <= 0)
        return false;
    // The channels a window into another document holds start where its data holder says.
    LONG offset = 0;
    // Windows can be nested, so the first channels add up along the chain of owners: one starting
    // at 2 inside another starting at 4 gives an offset of 6.
    for (CLumwiseDoc* d = doc; d && d->m_pBufferOwner; d = d->m_pBufferOwner) {
        SDataLayout* layout = nullptr;
        if (!d->m_pDataHolder || FAILED(d->m_pDataHolder->GetLayout(&layout)) || !layout) {
            // A window without its data holder cannot say which channels it shows.
            ::OutputDebugStringA("Colour legend: a document without data holder shows no channel colours\n");
            return false;
        }
        offset += LONG(layout->axes[1].nFirst);
    }
    // The colour maps spread over the channels of the whole source.
    CLumwiseDoc* root = doc;
    while (root->m_pBufferOwner)
        root = root->m_pBufferOwner;
    std::vector<COLORREF> colors(size_t(n), 0);
    for (int e = 0; e < n; ++e) {
        CComPtr<IViewColorScheme> part;
        sAddToBitmapArgs args{};
        // Never less than n + offset, so each index e + offset asked for below stays under the
        // total. An offset of 6 with 4 channels gives at least 10.
        args.dataTotalChannelCount = std::max<LONG>(root->m_aSize[1], n + offset);
        // One channel without a colour cancels the whole legend, before anything is painted,
        // instead of showing a wrong cell.
        if (FAILED(scheme->GetViewColorScheme(m_pView->m_nColorSchemeViewIndex, e + offset, &part)) ||
            !part || FAILED(part->get_Color(&args, &colors[size_t(e)])))
            return false;
    }
    Dib dib(n, [&colors](int row, BYTE& b, BYTE& g, BYTE& red) {
        const COLORREF c = colors[size_t(row)];
        red = GetRValue(c);
        g = GetGValue(c);
        b = GetBValue(c);
    });
    if (!dib.handle)
        return false;
    CArray<double, double> positions;
    CStringArray names;
    CString title, unit;
    ChannelTicks(positions, names, title, unit);
    CAxis axis(0, 0, unit, title, 1);
    axis.m_dLabelOffset = -0.5;
    // The axis gets pointers to these local lists, so they have to live until Draw has run.
    if (positions.GetSize() > 0)
        axis.m_pTickValues = &positions;
    else
        axis.m_pTickLabels = &names;
    const CSize extent = CAxis::GetExtent(dc, 1, s);
    CRect axisRect(r.left, r.top, r.left + extent.cx, r.bottom);
    if (s != 1.0)
        dc->FillSolidRect(&axisRect, RGB(255, 255, 255));
    axis.Draw(dc, axisRect, s);
    // The cells use the full height, as there is no title strip here; the axis rectangle has the
    // same height, which keeps ticks and cells level.
    CRect cells(r.left + extent.cx, r.top, r.right, r.bottom);
    CRect source(0, 0, 1, n);
    PaintDIB(dc->GetSafeHdc(), &cells, dib.handle, &source, m_pView->m_pPalette);
    return true;
}
