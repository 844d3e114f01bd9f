/*
 * Checks printf-style formatting, in-place character editing and the string array. Two small
 * variadic helpers pass their arguments on as a va_list, so the measuring step and the formatting
 * step can be tested apart. The measuring tests fix how much room is reserved for a format, and
 * the formatting tests fix the text that comes out, including results longer than the estimate.
 * The array is written to a memory file through an archive and read back, which also fixes its
 * byte layout.
 */
#include "VkString.h"

#include "mfc/CArchive.h"
#include "mfc/CFile.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

namespace
{

// Gives the length reserved for a format without producing the text.
int Measure(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = VkMeasureFormatV(format, args);
    va_end(args);
    return n;
}

// Formats through the va_list entry point, which the typed Format further down bypasses from the
// caller's view.
CVkString FormatViaV(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    CVkString s;
    s.FormatV(format, args);
    va_end(args);
    return s;
}

TEST(VkString, MeasureReservesWhatTheConversionsNeed)
{
    // The doubled percent sign counts once: "100%" has 4 characters.
    EXPECT_EQ(Measure("100%%"), 4);
    EXPECT_EQ(Measure("%.3s", "abcdef"), 3);
    EXPECT_EQ(Measure("%10s", "ab"), 10);
    // The precision cuts the text to 2 characters, then the width pads it to 5.
    EXPECT_EQ(Measure("%5.2s", "abcdef"), 5);
    // A null string counts as 6, the length of "(null)".
    EXPECT_EQ(Measure("%s", static_cast<const char*>(nullptr)), 6);
    // Two bytes of UTF-8 per character: the byte length counts.
    EXPECT_EQ(Measure("\xc3\xa4\xc3\xb6"), 4);
    // The largest 64-bit value has 20 digits. The measure may reserve more, so this is a lower
    // bound.
    EXPECT_GE(Measure("%I64u", UINT64_MAX), 20);
}

TEST(VkString, WideTextReservesRoomForItsUtf8)
{
    const char16_t wide[] = u"\u20ac\u20ac\u20ac\u20ac\u20ac"; // three UTF-8 bytes each
    // Five characters of three bytes need 15 bytes, not 5.
    EXPECT_GE(Measure("%ls", wide), 15);
    CVkString s = FormatViaV("%ls", wide);
    EXPECT_EQ(std::string(s), "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac");
}

TEST(VkString, FormatVTable)
{
    EXPECT_EQ(std::string(FormatViaV("%5.2s|", "abcdef")), "   ab|");
    // The text after the number shows that the full 64 bits were taken from the arguments;
    // otherwise %s would read from the wrong place.
    EXPECT_EQ(std::string(FormatViaV("%I64d %s", INT64_MIN, "next")), "-9223372036854775808 next");
    EXPECT_EQ(std::string(FormatViaV("%I64u", UINT64_MAX)), "18446744073709551615");
    // Each star takes an int from the arguments first: 5 is the width for 42, then 8 and 2 are
    // width and precision for 3.14159, left-aligned.
    EXPECT_EQ(std::string(FormatViaV("%*d|%-*.*f|", 5, 42, 8, 2, 3.14159)), "   42|3.14    |");
    EXPECT_EQ(std::string(FormatViaV("\xe6\x97\xa5\xe6\x9c\xac")), "\xe6\x97\xa5\xe6\x9c\xac");
    // More than the measure's 32 characters for integers.
    EXPECT_EQ(FormatViaV("%.40d", 7).GetLength(), 40);
}

TEST(VkString, FixedPointOfAHugeValueIsWhole)
{
    CVkString s = FormatViaV("%f", 1e300);
    // 1e300 has 301 digits before the point; the point and six decimals add 7. The negative value
    // below needs one more for its sign.
    ASSERT_EQ(s.GetLength(), 301 + 7);
    EXPECT_EQ(std::string(s).substr(0, 3), "100");
    EXPECT_EQ(std::string(s).substr(301), ".000000");
    CVkString t;
    t.Format("%f", -1e300);
    EXPECT_EQ(t.GetLength(), 302 + 7);
}

TEST(VkString, TypedFormatTakesStringsDirectly)
{
    CString name("probe");
    CVkString s;
    s.Format("%s=%I64d, %s", name, static_cast<long long>(1) << 40, CVkString("end"));
    EXPECT_EQ(std::string(s), "probe=1099511627776, end");
    EXPECT_EQ(std::string(FormatCString("%d%%", 50)), "50%");
}

TEST(VkString, MembersReturnTheSystemString)
{
    CVkString s("alpha-beta");
    CVkString mid = s.Mid(6);
    EXPECT_EQ(std::string(mid), "beta");
    EXPECT_EQ(std::string(s.Left(5)), "alpha");
    // The span ends at the first character outside the set, here the hyphen, whatever order the
    // set is written in.
    EXPECT_EQ(std::string(s.SpanIncluding("ahlp")), "alpha");
    EXPECT_EQ(std::string(s.SpanExcluding("-")), "alpha");
    const unsigned char bytes[] = "raw";
    EXPECT_EQ(std::string(CVkString(bytes)), "raw");
    EXPECT_EQ(std::string(CVkString(u"wide")), "wide");
}

TEST(VkString, RemoveAndReplaceCharacters)
{
    char text[] = "a-b-c-d";
    strrmv(text, "-");
    EXPECT_STREQ(text, "abcd");
    char same[] = "a-b";
    // An empty set removes nothing.
    strrmv(same, "");
    EXPECT_STREQ(same, "a-b");
    CString s("x--y");
    strrmv(s, "-");
    EXPECT_EQ(std::string(s), "xy");
    // The length must shrink with the text, not just the characters up to the terminator.
    EXPECT_EQ(s.GetLength(), 2);
    char path[] = "dir/sub\\file";
    // Both separators become underscores; the replacement string has one character for each
    // character searched for.
    strrpl(path, "/\\", "__");
    EXPECT_STREQ(path, "dir_sub_file");
}

TEST(VkStringArray, AddAndSetAt)
{
    CVkStringArray a;
    EXPECT_EQ(a.Add("first"), 0);
    ASSERT_EQ(a.GetSize(), 1);
    EXPECT_EQ(std::string(a[0]), "first");
    a.Add("second");
    a.SetAt(1, "changed");
    EXPECT_EQ(std::string(a[1]), "changed");
}

TEST(VkStringArray, SerializesAsTheFrameworkArrayDoes)
{
    CVkStringArray a;
    // The three lengths cover a short string, an empty one and one too long for a single length
    // byte.
    a.Add("one");
    a.Add("");
    a.Add(std::string(300, 'x').c_str());
    CMemFile file;
    {
        // The inner scope destroys the archive, which flushes its buffer into the file before the
        // file is rewound and read.
        CArchive out(&file, CArchive::store);
        a.Serialize(out);
    }
    file.SeekToBegin();
    CVkStringArray b;
    {
        CArchive in(&file, CArchive::load);
        b.Serialize(in);
    }
    ASSERT_EQ(b.GetSize(), 3);
    EXPECT_EQ(std::string(b[0]), "one");
    EXPECT_EQ(b[1].GetLength(), 0);
    EXPECT_EQ(b[2].GetLength(), 300);
    // Count, then each string with its length prefix (0xFF and a WORD from 255 on).
    EXPECT_EQ(file.GetLength(), 2u + (1 + 3) + 1 + (3 + 300));
}

} // namespace
