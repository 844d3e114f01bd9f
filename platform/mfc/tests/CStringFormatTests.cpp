// Formatting and wide text: these go through the process's printf engine and UTF conversions.
#include "mfc/CString.h"
#include "mfc/debug.h"

#include <cstdarg>
#include <gtest/gtest.h>

namespace
{

TEST(CStringFormat, TakesCStringArgumentsDirectly)
{
    CString name("stack.tif");
    CString s;
    s.Format("File %s has %d planes", name, 12);
    EXPECT_STREQ(s, "File stack.tif has 12 planes");
    // The string may format itself.
    s.Format("[%s]", s);
    EXPECT_STREQ(s, "[File stack.tif has 12 planes]");
}

TEST(CStringFormat, WindowsSizeConventions)
{
    CString s;
    // I64 is the Windows size prefix for 64-bit integers; the second value is the largest
    // ULONGLONG.
    s.Format("%I64d %I64u", static_cast<LONGLONG>(-1234567890123LL),
             static_cast<ULONGLONG>(18446744073709551615ULL));
    EXPECT_STREQ(s, "-1234567890123 18446744073709551615");
    s.Format("%ld|%5.2f|%-4s|%c", static_cast<LONG>(-7), 3.14159, "ab", 'z');
    EXPECT_STREQ(s, "-7| 3.14|ab  |z");
    // A capital S takes wide text in a narrow format, and é becomes the two UTF-8 bytes C3 A9.
    s.Format("%S", u"wide \u00e9");
    EXPECT_STREQ(s, "wide \xc3\xa9");
    s.Format("no arguments");
    EXPECT_STREQ(s, "no arguments");
}

void FormatThroughV(CString& s, LPCTSTR format, ...)
{
    va_list args;
    va_start(args, format);
    s.FormatV(format, args);
    va_end(args);
}

TEST(CStringFormat, FormatV)
{
    CString s;
    // 1 shifted left by 40 is 1099511627776, which would not fit in 32 bits.
    FormatThroughV(s, "%s=%d (%I64d)", "x", 42, static_cast<LONGLONG>(1) << 40);
    EXPECT_STREQ(s, "x=42 (1099511627776)");
}

TEST(CStringFormat, FromStringTable)
{
    lw::SetStringLoader([](UINT id, CString& out) -> BOOL {
        if (id != 7)
            return FALSE;
        out = "%d of %s";
        return TRUE;
    });
    CString s;
    // An unsigned first argument picks the overload that loads the format from the string table.
    s.Format(7U, 3, CString("ten"));
    EXPECT_STREQ(s, "3 of ten");
    // The loader has no entry 8, so the old text is replaced by an empty string.
    s.Format(8U, 3);
    EXPECT_STREQ(s, "");
    // The loader is global; removing it keeps later tests from finding it.
    lw::SetStringLoader(nullptr);
}

TEST(CStringFormat, WideTextBecomesUtf8)
{
    EXPECT_STREQ(CString(u"Gr\u00fc\u00dfe \u20ac"), "Gr\xc3\xbc\xc3\x9f"
                                                     "e \xe2\x82\xac");
    EXPECT_STREQ(CString(u"abcdef", 3), "abc");
    CString s;
    // One character outside the basic plane: two UTF-16 units go in, four UTF-8 bytes come out,
    // and GetLength counts bytes.
    s = u"\U0001F52C";
    EXPECT_STREQ(s, "\xf0\x9f\x94\xac");
    EXPECT_EQ(s.GetLength(), 4);
    s = static_cast<LPCWSTR>(nullptr);
    EXPECT_TRUE(s.IsEmpty());
}

TEST(CStringFormat, TraceCompiles)
{
    TRACE("trace %s %d\n", CString("text"), 1);
    TRACE0("plain\n");
}

} // namespace
