/*
 * Checks CString as a reference-counted string of one pointer: copies share their text until one
 * of them changes. Sharing is observed by comparing the character pointers of two strings. Larger
 * groups of calls run from tables whose rows hold a label, a lambda and the expected outcome, and
 * the label is printed when a row fails. The later tests cover direct access to the buffer, where
 * GetBuffer has to be paired with ReleaseBuffer, and string resources, which go through a
 * process-wide loader that must be reset afterwards.
 */
#include "mfc/CException.h"
#include "mfc/CString.h"
#include "win32/hooks.h"

#include "MfcTestUtil.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace
{

// The characters of the string and its length agree.
void ExpectText(const CString& s, const char* text)
{
    // strlen stops at the first zero, so this helper suits only text without embedded zeros.
    EXPECT_STREQ(static_cast<LPCTSTR>(s), text);
    EXPECT_EQ(s.GetLength(), static_cast<int>(std::strlen(text)));
}

TEST(CString, IsOnePointer)
{
    // MFC code passes CString objects straight to a %s argument, which relies on the object being
    // just a pointer to its characters.
    EXPECT_EQ(sizeof(CString), sizeof(char*));
}

TEST(CString, CopySharesUntilChanged)
{
    CString a("microscope");
    CString b(a);
    CString c;
    c = a;
    // Equal addresses mean that both strings use one block, so copying did not duplicate the
    // characters.
    EXPECT_EQ(static_cast<LPCTSTR>(a), static_cast<LPCTSTR>(b));
    EXPECT_EQ(static_cast<LPCTSTR>(a), static_cast<LPCTSTR>(c));

    // Writing gives b a block of its own first. The other two must neither see the change nor stop
    // sharing with each other.
    b.SetAt(0, 'M');
    EXPECT_NE(static_cast<LPCTSTR>(a), static_cast<LPCTSTR>(b));
    ExpectText(a, "microscope");
    ExpectText(b, "Microscope");
    EXPECT_EQ(static_cast<LPCTSTR>(a), static_cast<LPCTSTR>(c));

    c += "s";
    ExpectText(a, "microscope");
    ExpectText(c, "microscopes");
}

TEST(CString, EveryChangeDetaches)
{
    // Each lambda changes the text abAbC while a second string still shares it. A member that
    // wrote before detaching would alter the original as well.
    const std::vector<std::pair<const char*, std::function<void(CString&)>>> changes = {
        {"MakeUpper", [](CString& s) { s.MakeUpper(); }},
        {"MakeLower", [](CString& s) { s.MakeLower(); }},
        {"MakeReverse", [](CString& s) { s.MakeReverse(); }},
        {"Replace char", [](CString& s) { s.Replace('a', 'x'); }},
        {"Replace text", [](CString& s) { s.Replace("ab", "x"); }},
        {"Remove", [](CString& s) { s.Remove('b'); }},
        {"Insert", [](CString& s) { s.Insert(1, "zz"); }},
        {"Delete", [](CString& s) { s.Delete(0, 2); }},
        {"TrimLeft", [](CString& s) { s.TrimLeft('a'); }},
        {"TrimRight", [](CString& s) { s.TrimRight('C'); }},
        {"GetBuffer",
         [](CString& s) {
             // GetBuffer returns a writable pointer, so it has to detach before returning: it
             // cannot see the writes that follow.
             s.GetBuffer(0)[0] = 'q';
             s.ReleaseBuffer();
         }},
        {"Empty", [](CString& s) { s.Empty(); }},
    };
    for (const auto& [name, change] : changes) {
        CString original("abAbC");
        CString copy(original);
        change(copy);
        EXPECT_STREQ(original, "abAbC") << name;
        // The length is checked apart from the text, since a shared block could be left with a
        // wrong length while its characters still look right.
        EXPECT_EQ(original.GetLength(), 5) << name;
    }
}

TEST(CString, ReferenceCountsAreSafeAcrossThreads)
{
    CString shared("shared text that many threads copy");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each round adds and drops two references to the same block. A count that was not atomic
        // could lose an update, and the block would then be freed early or never.
        threads.emplace_back([&shared] {
            for (int i = 0; i < 20000; ++i) {
                CString copy(shared);
                CString other;
                other = copy;
                if (i % 100 == 0)
                    other += "!"; // detaches this thread's copy only
            }
        });
    }
    // All threads have to finish before the final check and before shared goes out of scope, as
    // they hold a reference to it.
    for (auto& t : threads)
        t.join();
    EXPECT_STREQ(shared, "shared text that many threads copy");
}

TEST(CString, Construction)
{
    ExpectText(CString(), "");
    ExpectText(CString('x', 3), "xxx");
    ExpectText(CString('x', 0), "");
    // A negative repeat count gives an empty string, just as zero does.
    ExpectText(CString('x', -2), "");
    ExpectText(CString(static_cast<LPCSTR>(nullptr)), "");
    ExpectText(CString("abcdef", 3), "abc");
    ExpectText(CString("abc", 0), "");
    ExpectText(CString(reinterpret_cast<const unsigned char*>("bytes")), "bytes");

    // With an explicit length the zero is ordinary data: three characters are kept, where strlen
    // would count one.
    CString withZero("a\0b", 3);
    EXPECT_EQ(withZero.GetLength(), 3);
    EXPECT_EQ(withZero.GetAt(2), 'b');
}

TEST(CString, MoveLeavesEmpty)
{
    CString a("moved");
    CString b(std::move(a));
    // The source of a move stays usable as an empty string, both after construction and after
    // assignment.
    ExpectText(b, "moved");
    ExpectText(a, "");
    CString c;
    c = std::move(b);
    ExpectText(c, "moved");
    ExpectText(b, "");
}

TEST(CString, AssignmentFromOwnCharacters)
{
    CString s("0123456789");
    // The source lies inside the target's own block, four characters in. It must not be freed or
    // overwritten before the copy is done.
    s = static_cast<LPCTSTR>(s) + 4;
    ExpectText(s, "456789");
    CString t("abc");
    CString u(t);
    t = static_cast<LPCTSTR>(t) + 1; // shared: the source must survive the detach
    ExpectText(t, "bc");
    ExpectText(u, "abc");
    CString self("self");
    // Growing may move the text to a new block, so the old characters have to stay available until
    // they have been appended.
    self += self;
    ExpectText(self, "selfself");
}

TEST(CString, Concatenation)
{
    CString a("ab");
    ExpectText(a + CString("cd"), "abcd");
    ExpectText(a + "cd", "abcd");
    ExpectText("cd" + a, "cdab");
    ExpectText(a + 'c', "abc");
    ExpectText('c' + a, "cab");
    CString s;
    // A thousand single appends force the block to grow repeatedly. The last index checked below
    // gives 999 % 26 = 11, the letter l, so early and late parts must both survive.
    for (int i = 0; i < 1000; ++i)
        s += static_cast<char>('a' + i % 26);
    EXPECT_EQ(s.GetLength(), 1000);
    EXPECT_EQ(s[999], static_cast<char>('a' + 999 % 26));
    // Appending a null pointer leaves the text as it is.
    s += static_cast<LPCTSTR>(nullptr);
    EXPECT_EQ(s.GetLength(), 1000);
}

TEST(CString, Comparison)
{
    CString a("apple");
    CString b("banana");
    EXPECT_TRUE(a == "apple");
    EXPECT_TRUE("apple" == a);
    EXPECT_TRUE(a == CString("apple"));
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(a != "Apple");
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(a < "banana");
    EXPECT_TRUE("aardvark" < a);
    EXPECT_TRUE(b > a);
    EXPECT_TRUE("cherry" > a);
    EXPECT_TRUE(a <= "apple");
    EXPECT_TRUE(a >= "apple");
    EXPECT_TRUE("apple" <= a);
    EXPECT_TRUE("b" >= a);

    EXPECT_EQ(a.Compare("apple"), 0);
    // A string that is a prefix of another sorts before it.
    EXPECT_LT(a.Compare("apples"), 0);
    // Lower case follows upper case in byte order: a is 0x61 and A is 0x41.
    EXPECT_GT(a.Compare("Apple"), 0);
    EXPECT_EQ(a.CompareNoCase("APPLE"), 0);
    EXPECT_LT(a.CompareNoCase("BANANA"), 0);
    EXPECT_EQ(a.Collate("apple"), 0);
    EXPECT_EQ(a.CollateNoCase("ApPlE"), 0);
    // Bytes above 0x7F compare as unsigned and are not folded.
    EXPECT_LT(CString("z").Compare("\xc3\xa9"), 0);
    // é and É differ in their second byte, A9 against 89. Only ASCII letters are folded, so they
    // stay different.
    EXPECT_NE(CString("\xc3\xa9").CompareNoCase("\xc3\x89"), 0);
}

TEST(CString, IndexesOutsideThrow)
{
    CString s("abc");
    EXPECT_EQ(s.GetAt(3), '\0'); // the terminator may be read
    for (int bad : {-1, 4})
        EXPECT_TRUE(lw::test::Throws<CInvalidArgException>([&] { s.GetAt(bad); })) << bad;
    // The index 3 can be read but not written: replacing the terminator would leave the text
    // without an end.
    EXPECT_TRUE(lw::test::Throws<CInvalidArgException>([&] { s.SetAt(3, 'x'); }));
}

struct ExtractCase {
    const char* what;
    std::function<CString(const CString&)> f;
    const char* expected;
};

TEST(CString, Extraction)
{
    const CString s("Hello, world");
    // Positions and counts outside the text are clamped instead of throwing. Hello, world has 12
    // characters, so Mid(12) and Mid(50) are empty. A negative start becomes 0 without shortening
    // the count, hence Mid(-2, 3) is Hel. Mid(5, INT_MAX) guards against adding start and count in
    // an int, which would overflow.
    const std::vector<ExtractCase> cases = {
        {"Mid(7)", [](const CString& x) { return x.Mid(7); }, "world"},
        {"Mid(0)", [](const CString& x) { return x.Mid(0); }, "Hello, world"},
        {"Mid(-3)", [](const CString& x) { return x.Mid(-3); }, "Hello, world"},
        {"Mid(12)", [](const CString& x) { return x.Mid(12); }, ""},
        {"Mid(50)", [](const CString& x) { return x.Mid(50); }, ""},
        {"Mid(7, 3)", [](const CString& x) { return x.Mid(7, 3); }, "wor"},
        {"Mid(7, 100)", [](const CString& x) { return x.Mid(7, 100); }, "world"},
        {"Mid(7, -1)", [](const CString& x) { return x.Mid(7, -1); }, ""},
        {"Mid(-2, 3)", [](const CString& x) { return x.Mid(-2, 3); }, "Hel"},
        {"Mid(20, 3)", [](const CString& x) { return x.Mid(20, 3); }, ""},
        {"Mid(5, INT_MAX)", [](const CString& x) { return x.Mid(5, INT_MAX); }, ", world"},
        {"Left(5)", [](const CString& x) { return x.Left(5); }, "Hello"},
        {"Left(0)", [](const CString& x) { return x.Left(0); }, ""},
        {"Left(-1)", [](const CString& x) { return x.Left(-1); }, ""},
        {"Left(99)", [](const CString& x) { return x.Left(99); }, "Hello, world"},
        {"Right(5)", [](const CString& x) { return x.Right(5); }, "world"},
        {"Right(-1)", [](const CString& x) { return x.Right(-1); }, ""},
        {"Right(99)", [](const CString& x) { return x.Right(99); }, "Hello, world"},
        {"SpanIncluding", [](const CString& x) { return x.SpanIncluding("leH"); }, "Hell"},
        {"SpanIncluding none", [](const CString& x) { return x.SpanIncluding("xyz"); }, ""},
        {"SpanExcluding", [](const CString& x) { return x.SpanExcluding(",!"); }, "Hello"},
        {"SpanExcluding all", [](const CString& x) { return x.SpanExcluding("?"); }, "Hello, world"},
    };
    for (const auto& c : cases) {
        CString r = c.f(s);
        EXPECT_STREQ(r, c.expected) << c.what;
        // Compares the stored length too, since the text check alone stops at the first zero.
        EXPECT_EQ(r.GetLength(), static_cast<int>(std::strlen(c.expected))) << c.what;
    }
}

struct FindCase {
    const char* what;
    std::function<int(const CString&)> f;
    int expected;
};

TEST(CString, Searching)
{
    const CString s("abcabc");
    // The second argument is where the search starts, and the result still counts from the
    // beginning of the string: bc from 2 skips the match at 1 and finds 4. A start below 0 or past
    // the end gives -1. An empty text matches at the start itself, even at 6, which is the length.
    const std::vector<FindCase> cases = {
        {"Find('b')", [](const CString& x) { return x.Find('b'); }, 1},
        {"Find('b', 2)", [](const CString& x) { return x.Find('b', 2); }, 4},
        {"Find('b', 5)", [](const CString& x) { return x.Find('b', 5); }, -1},
        {"Find('b', 6)", [](const CString& x) { return x.Find('b', 6); }, -1},
        {"Find('b', -1)", [](const CString& x) { return x.Find('b', -1); }, -1},
        {"Find('z')", [](const CString& x) { return x.Find('z'); }, -1},
        {"Find(\"ca\")", [](const CString& x) { return x.Find("ca"); }, 2},
        {"Find(\"bc\", 2)", [](const CString& x) { return x.Find("bc", 2); }, 4},
        {"Find(\"bc\", 7)", [](const CString& x) { return x.Find("bc", 7); }, -1},
        {"Find(\"\")", [](const CString& x) { return x.Find(""); }, 0},
        {"Find(\"\", 6)", [](const CString& x) { return x.Find("", 6); }, 6},
        {"Find(\"abcd\")", [](const CString& x) { return x.Find("abcd"); }, -1},
        {"ReverseFind('a')", [](const CString& x) { return x.ReverseFind('a'); }, 3},
        {"ReverseFind('z')", [](const CString& x) { return x.ReverseFind('z'); }, -1},
        {"FindOneOf(\"xc\")", [](const CString& x) { return x.FindOneOf("xc"); }, 2},
        {"FindOneOf(\"xyz\")", [](const CString& x) { return x.FindOneOf("xyz"); }, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.f(s), c.expected) << c.what;
}

struct EditCase {
    const char* what;
    const char* input;
    // Takes the string by reference so that one row can check both the edited text and the
    // returned number.
    std::function<int(CString&)> f; // returns what the member returns (0 for void)
    const char* expected;
    int result;
};

TEST(CString, Editing)
{
    // Replace and Remove return how many matches they changed, Insert and Delete the new length.
    // Matches are taken from left to right without overlap, so aaaa holds aa twice, and inserted
    // text is not searched again, so a to aaa ends after two. Insert clamps its index to the ends
    // of the text. Delete treats -1 as 0 and keeps the count, so abc becomes bc.
    const std::vector<EditCase> cases = {
        {"Replace char", "a.b.c", [](CString& s) { return s.Replace('.', '/'); }, "a/b/c", 2},
        {"Replace char none", "abc", [](CString& s) { return s.Replace('.', '/'); }, "abc", 0},
        {"Replace same char", "a.b", [](CString& s) { return s.Replace('.', '.'); }, "a.b", 0},
        {"Replace text", "one two one", [](CString& s) { return s.Replace("one", "1"); }, "1 two 1", 2},
        {"Replace grows", "aXa", [](CString& s) { return s.Replace("a", "aaa"); }, "aaaXaaa", 2},
        {"Replace with empty", "a--b--c", [](CString& s) { return s.Replace("--", ""); }, "abc", 2},
        {"Replace with NULL", "a--b", [](CString& s) { return s.Replace("--", nullptr); }, "ab", 1},
        {"Replace empty old", "abc", [](CString& s) { return s.Replace("", "x"); }, "abc", 0},
        {"Replace overlapping", "aaaa", [](CString& s) { return s.Replace("aa", "b"); }, "bb", 2},
        {"Remove", "banana", [](CString& s) { return s.Remove('a'); }, "bnn", 3},
        {"Remove none", "banana", [](CString& s) { return s.Remove('x'); }, "banana", 0},
        {"Insert char", "ac", [](CString& s) { return s.Insert(1, 'b'); }, "abc", 3},
        {"Insert text", "ad", [](CString& s) { return s.Insert(1, "bc"); }, "abcd", 4},
        {"Insert before start", "bc", [](CString& s) { return s.Insert(-5, "a"); }, "abc", 3},
        {"Insert past end", "ab", [](CString& s) { return s.Insert(99, "c"); }, "abc", 3},
        {"Delete", "abcdef", [](CString& s) { return s.Delete(1, 2); }, "adef", 4},
        {"Delete one", "abc", [](CString& s) { return s.Delete(0); }, "bc", 2},
        {"Delete past end", "abcdef", [](CString& s) { return s.Delete(4, 10); }, "abcd", 4},
        {"Delete negative count", "abc", [](CString& s) { return s.Delete(1, -1); }, "abc", 3},
        {"Delete beyond", "abc", [](CString& s) { return s.Delete(5, 1); }, "abc", 3},
        {"Delete negative index", "abc", [](CString& s) { return s.Delete(-1, 1); }, "bc", 2},
        {"TrimLeft", " \t\r\nabc \n",
         [](CString& s) {
             // Without an argument white space is trimmed, here space, tab, carriage return and
             // line feed. The blanks at the other end stay.
             s.TrimLeft();
             return 0;
         },
         "abc \n", 0},
        {"TrimRight", " abc \t\r\n\v\f",
         [](CString& s) {
             // Vertical tab and form feed count as white space too.
             s.TrimRight();
             return 0;
         },
         " abc", 0},
        {"TrimLeft char", "xxabcx",
         [](CString& s) {
             s.TrimLeft('x');
             return 0;
         },
         "abcx", 0},
        {"TrimRight char", "xabcxx",
         [](CString& s) {
             s.TrimRight('x');
             return 0;
         },
         "xabc", 0},
        {"TrimLeft set", "-+-abc-",
         [](CString& s) {
             // The argument is a set, not a prefix: characters go in whatever order they appear
             // until one is not in the set.
             s.TrimLeft("+-");
             return 0;
         },
         "abc-", 0},
        {"TrimRight set", "-abc+-+",
         [](CString& s) {
             s.TrimRight("+-");
             return 0;
         },
         "-abc", 0},
        {"TrimRight all", "   ",
         [](CString& s) {
             // With nothing but blanks the trim must stop at the start of the string and leave it
             // empty.
             s.TrimRight();
             return 0;
         },
         "", 0},
        {"MakeUpper", "abc-\xc3\xa9z",
         [](CString& s) {
             // Only ASCII letters change. The two bytes of é pass through, because altering one of
             // them could break the UTF-8 sequence.
             s.MakeUpper();
             return 0;
         },
         "ABC-\xc3\xa9Z", 0},
        {"MakeLower", "ABC-\xc3\x89Z",
         [](CString& s) {
             s.MakeLower();
             return 0;
         },
         "abc-\xc3\x89z", 0},
        {"MakeReverse", "abc",
         [](CString& s) {
             s.MakeReverse();
             return 0;
         },
         "cba", 0},
        // "a", "é" (two bytes), "€" (three bytes): sequences keep their byte order.
        {"MakeReverse UTF-8", "a\xc3\xa9\xe2\x82\xac",
         [](CString& s) {
             // Reversing byte by byte would give AC 82 E2 A9 C3 61, which is not valid UTF-8.
             // Whole sequences trade places instead, and the six bytes stay six.
             s.MakeReverse();
             return 0;
         },
         "\xe2\x82\xac\xc3\xa9"
         "a",
         0},
    };
    for (const auto& c : cases) {
        CString s(c.input);
        int result = c.f(s);
        EXPECT_STREQ(s, c.expected) << c.what;
        // Catches an edit that leaves the right text but forgets to update the stored length.
        EXPECT_EQ(s.GetLength(), static_cast<int>(std::strlen(c.expected))) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
    }
}

TEST(CString, BufferAccess)
{
    CString s("abc");
    CString shared(s);
    // Asks for room for 20 characters and detaches from the string that shares the text, so the
    // strcpy below fits and touches only s.
    LPTSTR p = s.GetBuffer(20);
    EXPECT_STREQ(p, "abc"); // the old text is kept
    EXPECT_NE(static_cast<LPCTSTR>(p), static_cast<LPCTSTR>(shared));
    std::strcpy(p, "longer text");
    s.ReleaseBuffer(); // length from the terminating zero
    ExpectText(s, "longer text");
    ExpectText(shared, "abc");

    p = s.GetBuffer(0);
    // GetBuffer(0) keeps the existing text, and the explicit length then cuts longer text to its
    // first four characters.
    s.ReleaseBuffer(4);
    ExpectText(s, "long");

    // Sets the length at once and ends the text there, giving lon. With the first character
    // overwritten, the release by terminator below finds xon.
    p = s.GetBufferSetLength(3);
    EXPECT_EQ(s.GetLength(), 3);
    p[0] = 'x';
    s.ReleaseBuffer(-1);
    ExpectText(s, "xon");

    CString e;
    p = e.GetBuffer(5);
    std::memcpy(p, "12345", 5); // fills the room without a terminator of its own
    // The length must be passed here, as there is no terminator to search for. GetBuffer(5)
    // therefore has to reserve room for five characters and the zero that this call adds.
    e.ReleaseBuffer(5);
    ExpectText(e, "12345");

    // Gives back spare room from the earlier, longer text; the characters and the length must not
    // change.
    s.FreeExtra();
    ExpectText(s, "xon");

    EXPECT_THROW(s.GetBuffer(-1), CInvalidArgException*);
}

TEST(CString, LockedBufferIsNeverShared)
{
    CString s("locked");
    LPTSTR p = s.LockBuffer();
    // While the buffer is locked its address is in the caller's hands, so a copy gets its own
    // characters instead of a reference.
    CString copy(s);
    EXPECT_NE(static_cast<LPCTSTR>(copy), static_cast<LPCTSTR>(p));
    CString other("other");
    s = other; // copied into the locked buffer
    // Assignment would normally switch to sharing the source's block. Here the pointer obtained
    // from LockBuffer has to remain valid, so the address stays the same and only the contents
    // change.
    EXPECT_EQ(static_cast<LPCTSTR>(s), static_cast<LPCTSTR>(p));
    ExpectText(s, "other");
    s.UnlockBuffer();
    // Once unlocked, copying shares the block again.
    CString shared(s);
    EXPECT_EQ(static_cast<LPCTSTR>(shared), static_cast<LPCTSTR>(s));
    ExpectText(copy, "locked");
}

TEST(CString, LoadStringGoesThroughTheLoader)
{
    CString s("kept?");
    // The counter may already be above zero, so its value is taken first and the checks look at
    // the difference.
    const unsigned reports = lw::MissingHookReports("StringLoader");
    // Expects that no loader is installed at this point; one left behind by another test would
    // prevent the report. A failed load also clears the old text.
    EXPECT_FALSE(s.LoadString(100)); // no loader yet: the missing hook is reported
    ExpectText(s, "");
    EXPECT_EQ(lw::MissingHookReports("StringLoader"), reports + 1);

    lw::SetStringLoader([](UINT id, CString& out) -> BOOL {
        if (id != 100)
            return FALSE;
        out = "Loaded string";
        return TRUE;
    });
    EXPECT_TRUE(s.LoadString(100));
    ExpectText(s, "Loaded string");
    s = "something";
    // The loader knows only entry 100. A refusal empties the string just as a missing loader does.
    EXPECT_FALSE(s.LoadString(101));
    ExpectText(s, "");
    // A MAKEINTRESOURCE pointer loads the entry.
    ExpectText(CString(reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(100))), "Loaded string");
    // The loader was present for the last three loads, so the count has not moved since the first
    // one: an unknown entry is not a missing hook.
    EXPECT_EQ(lw::MissingHookReports("StringLoader"), reports + 1);
    // Removes the loader again, since it is shared by the whole process.
    lw::SetStringLoader(nullptr);
}

} // namespace
