// The scale under the strips: ticks and numbers from its minimum to its maximum, nothing for an
// empty range, and labelled cells (numbers where a label is missing or empty).

#include "DialogTestUtil.h"
#include "WavelengthScale.h"

#include "com/comvariant.h"
#include "com/safearray.h"

namespace
{

using namespace tintsetdlg_test;
using lw::tintsetdlg::CWavelengthScale;

// Checks the scale's ticks and cell texts directly on the object, without a window. Labels keeps
// the texts of the major ticks only, so the tests can compare the numbers apart from the short
// ticks between them.
std::vector<std::string> Labels(const std::vector<CWavelengthScale::Tick>& ticks)
{
    std::vector<std::string> labels;
    for (const auto& t : ticks)
        if (t.major)
            labels.emplace_back(static_cast<const char*>(t.label));
    return labels;
}

TEST(WavelengthScale, TicksEveryTenAndNumbersEveryFifty)
{
    CWavelengthScale scale;
    const auto ticks = scale.Ticks(2, 400); // 400 to 800 nm: one pixel a nanometre
    EXPECT_EQ(Labels(ticks),
              (std::vector<std::string>{"400", "450", "500", "550", "600", "650", "700", "750", "800"}));
    ASSERT_GE(ticks.size(), 2u);
    EXPECT_EQ(ticks[1].x - ticks[0].x, 10);
    scale.SetMinimum(430);
    scale.SetMaximum(625);
    // Numbers stand at multiples of 50 inside the range, not at steps from the minimum: 430 to 625
    // starts at 450 and ends at 600.
    EXPECT_EQ(Labels(scale.Ticks(2, 195)), (std::vector<std::string>{"450", "500", "550", "600"}));
    scale.SetMaximum(430);
    EXPECT_TRUE(scale.Ticks(2, 195).empty()) << "an empty range shows the frame only";
}

TEST(WavelengthScale, LabelledCellsShowTheirLabelsElseTheirNumbers)
{
    CWavelengthScale scale;
    SAFEARRAYBOUND bound{2, 0};
    SAFEARRAY* array = SafeArrayCreate(VT_BSTR, 1, &bound);
    const char16_t* texts[] = {u"DAPI", u""};
    for (LONG i = 0; i < 2; ++i) {
        BSTR b = SysAllocString(texts[i]);
        // SafeArrayPutElement stores a copy of the string, so the local one is freed here.
        SafeArrayPutElement(array, &i, b);
        SysFreeString(b);
    }
    VARIANT labels;
    VariantInit(&labels);
    labels.vt = VT_ARRAY | VT_BSTR;
    labels.parray = array;
    scale.SetLabels(labels);
    // This destroys the array and its strings, so the texts checked below must be the scale's own.
    VariantClear(&labels);
    // Three cells against two labels: cell 1 has an empty label and cell 2 has none, and both show
    // their index plus one.
    scale.m_nCells = 3;
    EXPECT_TRUE(scale.HasLabels());
    EXPECT_EQ(std::string(scale.CellText(0)), "DAPI");
    EXPECT_EQ(std::string(scale.CellText(1)), "2");
    EXPECT_EQ(std::string(scale.CellText(2)), "3");

    // A variant that holds no array takes the earlier labels away.
    CComVariant none(LONG{5});
    scale.SetLabels(none);
    EXPECT_FALSE(scale.HasLabels());
}

} // namespace
