// Statements formatted into script strings.

#include "BstrFormat.h"

#include "mfc/CString.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace
{

std::string Text(const CBString& s)
{
    return s.GetNarrow();
}

TEST(BstrFormat, ScriptStringsNumbersAndPlainText)
{
    const CBString colour("0x00FF00");
    EXPECT_EQ(Text(BstrFormatW(u"\tDatadocuments.ActiveDataDocument.Spots.ActiveSpot.Color = %ms\r", colour)),
              "\tDatadocuments.ActiveDataDocument.Spots.ActiveSpot.Color = 0x00FF00\r");
    EXPECT_EQ(Text(BstrFormat("Color = %ms, %bs", colour, colour)), "Color = 0x00FF00, 0x00FF00");
    // An empty string prints as a null string does with %ls.
    const CBString empty;
    EXPECT_EQ(Text(BstrFormatW(u"[%ms]", empty)),
              Text(BstrFormatW(u"[%ls]", static_cast<const char16_t*>(nullptr))));
    // A format without conversions is copied, tab and carriage return included.
    EXPECT_EQ(Text(BstrFormatW(u"\tDataDocuments.ActiveView.DeleteAllSpots\r")),
              "\tDataDocuments.ActiveView.DeleteAllSpots\r");
    EXPECT_EQ(Text(BstrFormatW(u"%d,%d %02X %.0lf", -3, 4, 10, 2.5)), "-3,4 0A 2");
    // Narrow text given to %hs reads the same from either form.
    EXPECT_EQ(Text(BstrFormat("%hs", "Grün")), Text(BstrFormatW(u"%hs", "Grün")));
    EXPECT_EQ(Text(BstrFormat("%s|%S", "narrow", u"wide")), "narrow|wide");
}

TEST(BstrFormat, DecimalPointWhateverTheLocale)
{
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    EXPECT_EQ(Text(BstrFormatW(u"%lf %g", 1.5, 0.25)), "1.500000 0.25");
    EXPECT_EQ(Text(BstrFormat("%lf %g", 1.5, 0.25)), "1.500000 0.25");
    std::setlocale(LC_NUMERIC, before.c_str());
}

} // namespace
