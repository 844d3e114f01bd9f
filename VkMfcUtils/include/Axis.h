#pragma once
// CAxis: a horizontal or vertical scale drawn into a DC inside its owner's rectangle, with major,
// medium and minor ticks, number or time labels at round values (or the owner's labels at given
// positions) and a title of name and unit; and FormatAxisNumber, the label format of numbers.
// Owners set the public members directly.

#include "VkExport.h"
#include "VkString.h"
#include "VkTime.h"
#include "mfc/CArray.h"
#include "mfc/CRect.h"
#include "mfc/CString.h"
#include "win32/types.h"

#include <vector>

class CDC;

class VKMFCUTILS_API CAxis
{
  public:
    CAxis(double dMin, double dMax, const CString& strUnit, const CString& strName, DWORD dwStyle);
    // Range 0 to 1, no texts.
    CAxis(DWORD dwStyle = 0);
    CAxis(const CAxis& other) = default;
    CAxis& operator=(const CAxis& other) = default;
    ~CAxis() = default;

    // Draws inside rect (device coordinates); scale sizes ticks and margins (1 on screen, the
    // printer's factor when printing). Sets m_bReversed; drops an empty m_pTickValues beside
    // m_pTickLabels. A rectangle narrower or lower than 10 draws nothing.
    void Draw(CDC* pDC, const CRect& rect, double scale);
    // The room an axis needs across its line, from the text size of the widest usual label.
    static CSize GetExtent(CDC* pDC, int bVertical, double scale);

    double m_dMin;   // value at the left or top end
    double m_dMax;   // value at the other end
    DWORD m_dwStyle; // 0x1 vertical (labels left of the line); 0x2 horizontal, labels above
    CArray<double, double>* m_pTickValues; // custom label values; the owner's
    CStringArray* m_pTickLabels;           // custom label texts; the owner's
    COLORREF m_crAxis;                     // line and major ticks; -1: the DC's text colour
    COLORREF m_crMidTick;                  // medium ticks; -1 as above
    COLORREF m_crMinorTick;                // minor ticks; -1 as above
    COLORREF m_crText;                     // labels; -1 keeps the DC's text colour
    CString m_strName;
    CString m_strUnit;    // shown in parentheses
    CString m_strNote;    // appended to the title
    BOOL m_bReversed;     // written by Draw: values run against the drawing direction
    BOOL m_bReverse;      // draw reversed whatever the range
    double m_dLabelScale; // custom label positions: (index - offset) * scale
    double m_dLabelOffset;
    VkFormatTime m_nTimeFormat; // vkTimeNone: numbers
};

// "0", or the value with digits + 1 significant digits while its decimal exponent (truncated
// toward zero) lies within +-digits, else as "<mantissa with digits - 1 decimals>e<exponent>".
VKMFCUTILS_API void FormatAxisNumber(CVkString& text, double value, int digits);

namespace lw
{

// The ticks of an axis running from start over range (> 0) along length units, with labels
// labelSize units long in the axis direction; the values are normalised into (1, 10] by powers
// of ten, the tick step and label period chosen from that.
struct AxisTick {
    int index;    // the value is index * step * multiplier
    int position; // from the start of the axis
    int kind;     // 2 major, 1 medium, 0 minor
    bool labelled;
    double value;
};
struct AxisTickPlan {
    double multiplier = 1;
    double step = 0;     // in normalised units
    int midPeriod = 0;   // ticks per medium tick
    int labelPeriod = 0; // ticks per label
    int first = 0;
    int last = 0;
    std::vector<AxisTick> ticks; // none when the start is too far from 0 for the step
};
VKMFCUTILS_API AxisTickPlan AxisTicks(double start, double range, int length, int labelSize);

// Every how many custom labels one is drawn so that labels of labelSize fit along length.
VKMFCUTILS_API int AxisLabelStride(int count, int length, int labelSize);

} // namespace lw
