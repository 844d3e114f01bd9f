// The spots' areas in pixels and calibrated units, and the export of their results as
// comma-separated text.

#include "Rois.h"

#include "AnnRoi.h"
#include "DocBlock.h"
#include "LumwiseDoc.h"
#include "SpotWorker.h"
#include "WaitObjects.h"

#include "PixelTypes.h"
#include "mfc/CWinApp.h"
#include "mfc/winuser.h"
#include "win32/kernel.h"
#include "win32/message.h"
#include "win32/safesave.h"

#include <cmath>
#include <string>

namespace
{

// Calibrated size of one pixel of the axis.
double GetPixelSize(const CLumwiseDoc* doc, int axis)
{
    // Raised to 1 so that an empty axis never divides by zero.
    const int size = std::max(doc->m_aSize[axis], 1);
    // The scale is the length of the whole axis: a scale of 256 over 512 pixels gives 0.5 per
    // pixel.
    if (doc->m_dScale[axis] != 0.0)
        return std::abs(doc->m_dScale[axis]) / size;
    const CArrayFloat& p = doc->m_aPosition[axis];
    // With fewer positions than pixels there is no span to measure, so a pixel counts as one unit.
    if (p.GetSize() < doc->m_aSize[axis] || p.GetSize() == 0)
        return 1.0;
    return std::abs(double(p[p.GetSize() - 1]) - double(p[0])) / size;
}

// A text field as a spreadsheet reads it: quoted when it holds a separator, a quote, a line end
// or an outer blank; one that starts like a formula gets an apostrophe, so it is never run.
std::string CsvText(const char* text)
{
    std::string s = text ? text : "";
    // The apostrophe goes in before the quoting test, so both can apply: =A1,B first becomes
    // '=A1,B and is then wrapped in quotes for its comma.
    if (!s.empty() &&
        (s[0] == '=' || s[0] == '+' || s[0] == '-' || s[0] == '@' || s[0] == '\t' || s[0] == '\r'))
        s.insert(s.begin(), '\'');
    const bool quote = s.find_first_of(",\"\r\n") != std::string::npos ||
                       (!s.empty() && (s.front() == ' ' || s.back() == ' '));
    if (!quote)
        return s;
    std::string q = "\"";
    // A quote inside the field is doubled, so a"b comes out as "a""b".
    for (char c : s) {
        q += c;
        if (c == '"')
            q += '"';
    }
    return q + "\"";
}

// ", value" of an element as its pixel type prints it.
CString ElementText(int type, const BYTE* p)
{
    CString text;
    // The lambda is instantiated for the pixel type, so p must point at a whole element of that
    // type. The casts match each value to its format, as Format takes variable arguments.
    lw::DispatchPixelType(type, [&]<class T>() {
        const T v = *reinterpret_cast<const T*>(p);
        if constexpr (std::is_floating_point_v<T>)
            text.Format(std::is_same_v<T, float> ? ", %g" : ", %lg", static_cast<double>(v));
        else if constexpr (std::is_signed_v<T>)
            text.Format(", %d", static_cast<int>(v));
        else
            text.Format(", %u", static_cast<unsigned>(v));
    });
    return text;
}

CString AreaText(double area)
{
    const int decimals = std::max(0, 4 - static_cast<int>(std::ceil(std::log10(area + 1.0))));
    CString text;
    text.Format("%.*lf", decimals, area);
    return text;
}

} // namespace

// Multiplies the spot's pixel count by the pixel sizes of axes 2 and 3 and of each fully
// integrated axis 4 or 5, and builds the unit text alongside. When it answers FALSE, area and unit
// are left as the caller set them.
BOOL CRois::CalculateSpotAreaWithUnit(int index, double& area, CString& unit)
{
    CLumwiseDoc* doc = GetSourceDoc();
    if (!doc || index < 0 || index >= m_RoiList.GetSize() || index >= m_AreaPixels.GetSize())
        return FALSE;
    double px = GetPixelSize(doc, 2) * GetPixelSize(doc, 3);
    const CString& ux = doc->m_strUnit[2];
    unit = ux;
    // Counts how often the unit repeats as a factor; it is written as an exponent only once a
    // different unit follows or the text is complete.
    int e = 1;
    if (doc->m_strUnit[3] == ux)
        e = 2;
    else
        unit += "*" + doc->m_strUnit[3];
    for (int a = 4; a <= 5; ++a) {
        if (doc->m_nDims <= a || GetDimOption(a) != vkIntegrateAll)
            continue;
        px *= GetPixelSize(doc, a);
        if (doc->m_strUnit[a] == unit) {
            ++e;
        } else {
            // The pending exponent belongs to the unit before the new factor: um, um and s give
            // um2*s, and the count starts again at 1.
            if (e > 1) {
                CString exponent;
                exponent.Format("%d", e);
                unit += exponent;
                e = 1;
            }
            unit += "*" + doc->m_strUnit[a];
        }
    }
    area = m_AreaPixels[index] * px;
    // Only a unit after a prefix letter (or a blank) is raised: a unit of one letter has none.
    if (unit == ux && unit.GetLength() > 1) {
        // A prefix step is a factor of 1000 per length, so 1000 to the power e for the product:
        // 2500000 um2 becomes 2.5 mm2. This is reached only when all factors share the x unit,
        // since any other one has been appended to the text.
        const double p = std::pow(10.0, 3 * e);
        // The order matters: each step tests the letter the one before may have set, so a single
        // pass can climb several prefixes. 3e12 um2 goes to 3e6 mm2 and on to 3 m2, with a blank
        // in the prefix's place.
        static const char kSteps[][2] = {{'u', 'm'}, {'m', ' '}, {' ', 'k'}, {'k', 'M'}};
        for (const auto& step : kSteps) {
            if (!(area > p) || unit[0] != step[0])
                continue;
            unit.SetAt(0, step[1]);
            area /= p;
        }
    }
    if (e > 1) {
        CString exponent;
        exponent.Format("%d", e);
        unit += exponent;
    }
    return TRUE;
}

// Opens the file first, so a path that cannot be written fails before any averaging. The text is
// gathered in memory and reaches the file at the very end; a return before that writes nothing.
HRESULT CRois::Export(CString path, CString* failure)
{
    // Stores the text for a caller that asked for it and shows it as well; returns that bypass
    // this leave failure untouched.
    auto fail = [&](const CString& text) {
        if (failure)
            *failure = text;
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return E_FAIL;
    };
    lw::CSafeSave file;
    if (file.Open(path) != ERROR_SUCCESS) {
        CString text;
        text.Format("Could not save to file %s", static_cast<const char*>(path));
        return fail(text);
    }
    CLumwiseDoc* doc = GetSourceDoc();
    if (!doc)
        return E_FAIL;
    bool switchedOn = false;
    // The means come from a worker pass that needs averaging on, so it is switched on for the
    // export if the user has it off.
    if (!m_btnEnableAverage.GetCheck()) {
        OnManualEnableAverage_(1);
        switchedOn = true;
        // One pass of the worker; the wait dialog serves messages meanwhile.
        if (const long waited = WaitForPass(); waited != 0) {
            OnManualEnableAverage_(0);
            return waited;
        }
    }
    // Counted after the wait, during which messages are served and the spots may have changed.
    const int spots = static_cast<int>(m_RoiList.GetSize());
    const int channels = std::max(doc->m_aSize[1], 1);
    std::vector<CString> areas(static_cast<size_t>(spots));
    CString firstUnit;
    for (int j = 0; j < spots; ++j) {
        double area = 0;
        CString unit;
        // The answer is not tested: a spot without a pixel count keeps area 0 and an empty unit.
        CalculateSpotAreaWithUnit(j, area, unit);
        areas[static_cast<size_t>(j)] = AreaText(area);
        if (j == 0)
            firstUnit = unit;
    }
    std::string out;
    int n = 1;
    const int g = GetGraphDim(&n);
    // A graph axis 4 or 5 puts a position column in front and gives one line per position and
    // spot; otherwise there is one line per spot.
    if (g == 4 || g == 5)
        out += CsvText(doc->m_strLabel[g]) + "[" + CsvText(doc->m_strUnit[g]) + "], ";
    out += "Spot, Area[pixel], Area[" + CsvText(firstUnit) + "]";
    for (int k = 1; k <= channels; ++k)
        out += ", Intensity(Ch" + std::to_string(k) + ")";
    out += "\r\n";
    auto name = [&](int j) { return CsvText(m_RoiList[j]->m_strName); };
    auto pixels = [&](int j) { return std::to_string(j < m_AreaPixels.GetSize() ? m_AreaPixels[j] : 0); };
    if (g == 4 || g == 5) {
        CLumwiseDoc* average = GetAverageDoc();
        std::unique_ptr<lw::CDocBlock> block;
        if (average && average->m_pDataHolder)
            block = std::make_unique<lw::CDocBlock>(average->m_pDataHolder, nullptr, nullptr, false);
        // Axis 2 holds the graph positions and axis 3 the spots. Both sizes are checked because
        // the element addresses below are computed without a bounds test.
        if (!block || !block->Data() || average->m_aSize[2] < n || average->m_aSize[3] < spots) {
            return fail("Could not read the average document's data");
        }
        for (int i = 0; i < n; ++i) {
            // With scale 10, 20 positions and origin 5, index 4 lies at 10 * 4 / 20 + 5 = 7. An
            // unscaled axis prints the index itself.
            const double position = doc->m_dScale[g] != 0.0
                                        ? doc->m_dScale[g] * i / doc->m_aSize[g] + doc->m_dOrigin[g]
                                        : double(i);
            for (int j = 0; j < spots; ++j) {
                CString line;
                line.Format("%.2lf, ", position);
                out += static_cast<const char*>(line);
                out += name(j) + ", " + pixels(j) + ", " +
                       static_cast<const char*>(areas[static_cast<size_t>(j)]);
                for (int k = 0; k < channels; ++k) {
                    const BYTE* p =
                        block->Data() + k * block->Step(1) + i * block->Step(2) + j * block->Step(3);
                    out += static_cast<const char*>(ElementText(average->m_nDataType, p));
                }
                out += "\r\n";
            }
        }
    } else {
        for (int j = 0; j < spots; ++j) {
            out +=
                name(j) + ", " + pixels(j) + ", " + static_cast<const char*>(areas[static_cast<size_t>(j)]);
            for (int k = 0; k < channels; ++k) {
                const CDoubleArray* row = j < m_Results.GetSize() ? m_Results[j] : nullptr;
                // A spot without a result row, or a row with too few channels, exports 0, so every
                // line keeps the same number of columns.
                const double mean = row && k < row->GetSize() ? (*row)[k] : 0.0;
                // A mean keeps its decimals: stored as the pixel type an integer image would give
                // 155 for 155.113, which the spots page shows as 155.1.
                CString text;
                text.Format(", %lg", mean);
                out += static_cast<const char*>(text);
            }
            out += "\r\n";
        }
    }
    if (switchedOn)
        OnManualEnableAverage_(0);
    file.Write(out);
    if (file.Commit() != ERROR_SUCCESS) {
        CString text;
        text.Format("Could not save to file %s", static_cast<const char*>(path));
        return fail(text);
    }
    return S_OK;
}
