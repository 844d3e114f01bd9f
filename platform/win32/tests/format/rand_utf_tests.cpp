/*
 * Pins the random number generator and the UTF-8/UTF-16 conversions to exact values. The generator
 * tests rely on a seed that belongs to the calling thread, so seeding in one thread must not
 * disturb another. The conversion tests go both ways over the same text, then feed malformed input
 * and expect U+FFFD instead of a failure.
 */
#include "win32/format.h"

#include <gtest/gtest.h>

#include <string>

#include <thread>
#include <vector>

namespace
{

TEST(Rand, SequenceOfTheRunTimeLibrary)
{
    lw::SRand(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int v : expected)
        EXPECT_EQ(lw::Rand(), v);
    // Seeding again restarts the sequence, whatever was drawn before.
    lw::SRand(1);
    EXPECT_EQ(lw::Rand(), 41);
}

TEST(Rand, EveryThreadStartsAtSeedOne)
{
    lw::SRand(12345);
    const int first = lw::Rand();
    std::vector<int> other;
    std::thread t([&] {
        for (int i = 0; i < 3; ++i)
            other.push_back(lw::Rand());
    });
    t.join();
    // The new thread sees the values of seed 1 although this thread seeded 12345. Reading the
    // vector is fine only after the join.
    EXPECT_EQ(other, (std::vector<int>{41, 18467, 6334}));
    lw::SRand(12345);
    EXPECT_EQ(lw::Rand(), first);
    for (int i = 0; i < 1000; ++i) {
        const int v = lw::Rand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, lw::kRandMax);
    }
}

TEST(Utf, RoundTrip)
{
    // One character each of one, two, three and four UTF-8 bytes around a final z. The four-byte
    // one becomes a surrogate pair, so the wide text has 6 units.
    const char* text = "a\u00E9\u20AC\U0001F600z";
    const std::u16string wide = lw::Utf8ToUtf16(text);
    EXPECT_EQ(wide, u"a\u00E9\u20AC\U0001F600z");
    EXPECT_EQ(lw::Utf16ToUtf8(wide.c_str()), text);
    EXPECT_EQ(lw::Utf16Length(wide.c_str()), wide.size());
    EXPECT_EQ(lw::Utf16Length(nullptr), 0u);
    EXPECT_EQ(lw::Utf8ToUtf16(nullptr), u"");
    EXPECT_EQ(lw::Utf16ToUtf8(nullptr), "");
    // With an explicit length a zero is ordinary data; without one it ends the text.
    EXPECT_EQ(lw::Utf8ToUtf16("a\0b", 3), std::u16string(u"a\0b", 3));
    EXPECT_EQ(lw::Utf16ToUtf8(u"xy\0z", 4), std::string("xy\0z", 4));
    EXPECT_EQ(lw::Utf8ToUtf16("abc", 2), u"ab");
}

TEST(Utf, InvalidSequencesBecomeReplacementCharacters)
{
    struct Case {
        const char* in;
        const char16_t* out;
    };
    const Case cases[] = {
        {"\xC3(", u"\uFFFD("},                             // missing continuation
        {"\xE2\x82", u"\uFFFD"},                           // truncated at the end: one replacement
        {"\x80\xBFx", u"\uFFFD\uFFFDx"},                   // stray continuation bytes
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                     // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},           // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // above U+10FFFF
        {"\xFF", u"\uFFFD"},
        {"\xF0\x9F\x98", u"\uFFFD"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lw::Utf8ToUtf16(c.in), c.out) << c.in;
    EXPECT_EQ(lw::Utf16ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(lw::Utf16ToUtf8(u"\xDC00"), "\xEF\xBF\xBD");
    // The array has no terminator, so the length must be passed.
    const char16_t highAtEnd[] = {u'a', 0xD83D};
    EXPECT_EQ(lw::Utf16ToUtf8(highAtEnd, 2), "a\xEF\xBF\xBD");
}

TEST(Utf, CutsEndBeforeAWholeCharacter)
{
    const std::string text = "a\xc3\xa4\xe2\x82\xac"; // a, a-umlaut (2 bytes), euro sign (3 bytes)
    struct Case {
        // Cutting at 2 would split the umlaut, so the cut falls back to 1; 5 falls back to 3; 99
        // is clamped to the text's 6 bytes.
        size_t n, expected;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 3}, {5, 3}, {6, 6}, {99, 6}};
    for (const Case& c : cases)
        EXPECT_EQ(lw::Utf8CutLength(text.data(), text.size(), c.n), c.expected) << "n = " << c.n;
}

} // namespace
