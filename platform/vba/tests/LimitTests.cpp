// Macros that would take the process down: deep nesting, run-time values in constants, memory past
// what can be had, loops that never give way. Each ends in an error of its own.
#include "VbaTest.h"

#include <pthread.h>

#include <string>

namespace
{

// Feeds the engine programs that ask for too much depth, memory, time or number range, and checks
// that each ends in a numbered error at the right line. Constant expressions run from a table, one
// program per row. The other tests build their sources by repeating a piece of text, or use hooks
// to ask for a stop while a macro is running. One test runs an engine on a thread of its own to
// get a small stack.
struct Case {
    const char* name;
    // A whole module, not just a body, so the line in the expected error is the line in this text.
    const char* text;
    const char* expected;
};

// The first four rows need a variable's value where a constant is required, once in the bounds of
// an array at module level. The last row shows what is allowed: A is 2, so B is 2 * 3 + 1 = 7, and
// C, declared in the same statement as B, can already use it and becomes "x7".
const Case kConstants[] = {
    {"LBoundOfALocal", "Function Main()\n Dim a(3)\n Const E = LBound(a)\n Main = E\nEnd Function\n",
     "Error 1002: Constant expression required @3"},
    {"YearOfALocal", "Function Main()\n Dim d\n Const S = Year(d)\n Main = S\nEnd Function\n",
     "Error 1002: Constant expression required @3"},
    {"ALocalVariable", "Function Main()\n Dim n\n Const K = n + 1\n Main = K\nEnd Function\n",
     "Error 1002: Constant expression required @3"},
    {"ModuleBoundsOfAVariable", "Dim n\nDim a(n)\nFunction Main()\nEnd Function\n",
     "Error 1002: Constant expression required @2"},
    {"ConstantsOfConstants",
     "Const A = 2\nFunction Main()\n Const B As Long = A * 3 + 1, C = \"x\" & B\n Main = C\nEnd Function\n",
     "x7"},
};

class Constants : public VbaTest, public ::testing::WithParamInterface<Case>
{
};

TEST_P(Constants, NeedNoRunTimeValue)
{
    EXPECT_EQ(Result(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, Constants, ::testing::ValuesIn(kConstants),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

// Gives an empty string when times is zero or less.
std::string Repeat(const std::string& part, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += part;
    return out;
}

TEST_F(VbaTest, NestingPastTheLimitIsOutOfStackSpace)
{
    // 2000 levels of parentheses are past the limit, while the 100 levels at the end of this test
    // are within it.
    const std::string parens =
        "Function Main()\n Main = " + Repeat("(", 2000) + "1" + Repeat(")", 2000) + "\nEnd Function\n";
    EXPECT_EQ(Result(parens), "Error 28: Out of stack space @2");
    const std::string ifs =
        "Function Main()\n" + Repeat("If 1 Then\n", 20000) + Repeat("End If\n", 20000) + "End Function\n";
    // The 30 characters compared end just after the "@", so the test leaves open at which of the
    // 20000 If lines the limit is met.
    EXPECT_EQ(Result(ifs).substr(0, 30), "Error 28: Out of stack space @");
    // The source has no brackets here, yet a flat chain of 100000 additions has to meet the same
    // error as real nesting.
    const std::string terms = "Function Main()\n Main = 1" + Repeat(" + 1", 100000) + "\nEnd Function\n";
    EXPECT_EQ(Result(terms), "Error 28: Out of stack space @2");
    const std::string calls =
        "Function Main()\n Main = " + Repeat("Abs(", 5000) + "1" + Repeat(")", 5000) + "\nEnd Function\n";
    EXPECT_EQ(Result(calls), "Error 28: Out of stack space @2");
    // The same chain of Not operators is tried as an assigned value, as an If condition, as a
    // constant and through Execute, so that each of these ways into the expression code is held to
    // the limit.
    const std::string nots = Repeat("Not ", 14000) + "0";
    EXPECT_EQ(Result("Function Main()\n Main = " + nots + "\nEnd Function\n"),
              "Error 28: Out of stack space @2");
    EXPECT_EQ(Result("Function Main()\n If " + nots + " Then Main = 1\nEnd Function\n"),
              "Error 28: Out of stack space @2");
    EXPECT_EQ(Result("Function Main()\n Const C = " + nots + "\nEnd Function\n"),
              "Error 28: Out of stack space @2");
    lw::vba::Error error;
    // Execute reports through its HRESULT and the error structure, so the number is checked here
    // and not a result text.
    EXPECT_TRUE(FAILED(engine->Execute("x = " + nots, &error)));
    EXPECT_EQ(error.number, 28);
    // Within the limit all is well.
    EXPECT_EQ(Result("Function Main()\n Main = " + Repeat("(", 100) + "1" + Repeat(" + 1)", 100) +
                     "\nEnd Function\n"),
              "101");
}

// The recursion limit follows the stack the engine has: on a thread with a small stack too.
TEST(VbaStack, RecursionOnASmallStackIsOutOfStackSpace)
{
    // Carries the outcome from the thread back to the test. It lives on the test's stack, which
    // works because the thread is joined before the function returns.
    struct Run {
        std::string result;
        // Static, because pthread_create takes a plain function pointer; the object comes in
        // through the void pointer.
        static void* Start(void* self)
        {
            auto* run = static_cast<Run*>(self);
            // COM is initialised per thread, so this thread needs its own call, paired with
            // CoUninitialize below.
            CoInitialize(nullptr);
            {
                // The inner block ends the engine's life before CoUninitialize runs. Without it
                // the engine would be destroyed after COM had been shut down on this thread.
                lw::vba::Engine engine;
                engine.DefaultProject().AddModule(
                    "Test",
                    "Function Down(n)\n Down = Down(n + 1) & \"x\"\nEnd Function\nFunction Main()\n Main = "
                    "Down(0)\nEnd Function\n");
                lw::vba::Error error;
                HRESULT hr = engine.Run("Test.Main", &error);
                run->result =
                    FAILED(hr) ? std::to_string(error.number) + " @" + std::to_string(error.line) : "ran";
            }
            CoUninitialize();
            return nullptr;
        }
    } run;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // 4u << 20 is 4194304 bytes, or 4 MiB. A recursion limit that did not take the thread's real
    // stack into account could run past its end and end the process.
    pthread_attr_setstacksize(&attr, 4u << 20);
    pthread_t thread;
    // ASSERT leaves the test when no thread was created, so the join below is not reached with an
    // unset handle.
    ASSERT_EQ(pthread_create(&thread, &attr, &Run::Start, &run), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(run.result, "28 @2");
}

TEST_F(VbaTest, MemoryPastWhatCanBeHadIsOutOfMemoryAtOnce)
{
    // 2000000000 times 1000 is 2 * 10^12 Variants, which must be refused before any attempt to
    // fill them.
    EXPECT_EQ(Result("Function Main()\n Dim a()\n ReDim a(1 To 2000000000, 1 To 1000)\nEnd Function\n"),
              "Error 7: Out of memory @3");
    // 10^15 elements of 4 bytes each, this time in a Dim with fixed bounds and not in a ReDim.
    EXPECT_EQ(
        Result("Function Main()\n Dim a(1 To 100000, 1 To 100000, 1 To 100000) As Long\nEnd Function\n"),
        "Error 7: Out of memory @2");
    // With lower bound 0 this is about 4 * 10^18 elements. At 16 bytes or more for a Variant the
    // size in bytes no longer fits in 64 bits, so the multiplication itself has to be checked. The
    // error can be trapped: Resume Next goes on and Main reads 7.
    EXPECT_EQ(
        Result("Function Main()\n Dim a()\n On Error Resume Next\n ReDim a(2000000000, 2000000000)\n Main = "
               "Err.Number\nEnd Function\n"),
        "7");
}

// Found by the fuzz target: a number the parser converts that does not fit ended the process.
TEST_F(VbaTest, NumbersThatDoNotFitAreCompileErrors)
{
    // 11e308 is larger than a double can hold and overflows. 11e30 in the next check is a valid
    // double, but not a valid base, so it gets a different error.
    EXPECT_EQ(Result("Option Base 11e308\nFunction Main()\nEnd Function\n"), "Error 6: Overflow @1");
    EXPECT_EQ(Result("Option Base 11e30\nFunction Main()\nEnd Function\n"),
              "Error 1002: Expected: 0 or 1 @1");
    // 1e308 is still a finite double; it is as a line number that it does not fit.
    EXPECT_EQ(Result("Function Main()\n On Error GoTo 1e308\nEnd Function\n"), "Error 6: Overflow @2");
    // The decimal literals exceed a double, the second of them by its 100001 digits and not by an
    // exponent. The hexadecimal and octal ones need more than 32 bits: &H1FFFFFFFF needs 33.
    for (const std::string& literal :
         {std::string("1e400"), std::string("1") + std::string(100000, '0'), std::string("&H1FFFFFFFF"),
          std::string("&H") + std::string(40, 'F'), std::string("&O77777777777777")}) {
        SCOPED_TRACE(literal.substr(0, 20));
        EXPECT_EQ(Result("Function Main()\n Main = " + literal + "\nEnd Function\n"), "Error 6: Overflow @2");
    }
    // Literals with exactly 32 bits set are still accepted and read as a signed Long, hence -1 for
    // both. 1e300 stays a Double.
    EXPECT_EQ(
        Result("Function Main()\n Main = &HFFFFFFFF & \"|\" & &O37777777777 & \"|\" & 1e300\nEnd Function\n"),
        "-1|-1|1E+300");
}

// A stop asked for while one statement builds a long string or many elements ends the run in that
// statement, not after it.
TEST_F(VbaTest, AStopEndsLongWorkWithinItsStatement)
{
    const char* const statements[] = {
        " s = String(50000000, \"a\")",
        " s = Space(50000000)",
        " s = String(30000000, \"a\") & String(30000000, \"b\")",
        " Dim a(1 To 20000000) As Long",
    };
    for (const char* statement : statements) {
        SCOPED_TRACE(statement);
        engine->SetPollHook([] {});
        engine->SetStatementHook([&](const lw::vba::Module&, int line) {
            if (line == 3)
                engine->RequestStop();
        });
        EXPECT_EQ(
            Result(std::string("Function Main()\n Dim s\n") + statement + "\n Main = 1\nEnd Function\n"),
            "Error 18: User interrupt occurred @3");
    }
    engine->SetStatementHook(nullptr);
}

// A hundred thousand names in one Dim are checked against each other in linear time.
TEST_F(VbaTest, ManyNamesInOneDimAreCheckedForDuplicates)
{
    // Builds "v0, v1, v2" and so on up to v99999.
    std::string names;
    for (int i = 0; i < 100000; ++i)
        names += (i ? ", v" : "v") + std::to_string(i);
    // The variable is set as v99999 and read as V99999, since names do not depend on case. For the
    // same reason V5 in the next check duplicates v5.
    EXPECT_EQ(Result("Function Main()\n Dim " + names + "\n v99999 = 7\n Main = V99999\nEnd Function\n"),
              "7");
    EXPECT_EQ(Result("Function Main()\n Dim " + names + ", V5\nEnd Function\n"),
              "Error 1002: Duplicate declaration in current scope @2");
    // The two Static statements share one scope, so the second a is a duplicate, reported at the
    // line of the second statement.
    EXPECT_EQ(Result("Function Main()\n Static a, b\n Static c, a\nEnd Function\n"),
              "Error 1002: Duplicate declaration in current scope @3");
    EXPECT_EQ(Result("Function Main()\n Static a, b\n Static c, d\n Main = 1\nEnd Function\n"), "1");
}

TEST_F(VbaTest, LikeWithManyStarsEndsQuickly)
{
    // The & binds tighter than Like, so the first pattern is 3000 stars followed by b. The text
    // has no b, and trying each way to share the letters among the stars would practically never
    // end. "*a*b" has to let its second star run past the first b to reach the last one. "*?*?*?"
    // needs at least three characters, and "ab" has two.
    EXPECT_EQ(
        Result("Function Main()\n Main = (String(3000, \"a\") Like String(3000, \"*\") & \"b\") & (\"abcab\" "
               "Like \"*a*b\") & (\"ab\" Like \"*?*?*?\")\nEnd Function\n"),
        "FalseTrueFalse");
}

TEST_F(VbaTest, PollHookSeesALoopThatNeverGivesWay)
{
    int polls = 0;
    // The loop contains no call and no wait, so the poll hook is the way in from outside. The
    // third poll asks for the stop.
    engine->SetPollHook([&] {
        if (++polls == 3)
            engine->RequestStop();
    });
    EXPECT_EQ(Result("Function Main()\n Dim x\n Do\n  x = x + 1\n Loop\nEnd Function\n"),
              "Error 18: User interrupt occurred @4");
    // Exactly three: the run ends on the request without polling again.
    EXPECT_EQ(polls, 3);
}

} // namespace
