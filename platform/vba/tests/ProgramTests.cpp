// Small programs and their results: control flow, arrays, calls, errors, objects.
#include "VbaTest.h"

namespace
{

// Runs complete modules and compares the text of Main's value, or the error that ended the run,
// with the expected one. The same table serves a second purpose: its programs are cut off at each
// position and compiled, to see that broken source gives a proper error. Further tests cover
// endless recursion, the order in which the statement hook sees lines, and the text that
// Debug.Print writes.
struct Program {
    const char* name;
    // A whole module with its own procedures, options and variables. Line ends are part of some
    // rows: ForStep uses CR LF and LineEndsCr uses CR alone, also after a continuation mark, while
    // the others use LF. Lines in expected errors are counted from the start of this text.
    const char* text;
    // Parts joined with & stand next to each other without a gap: "349" from DoLoops is i = 3, j =
    // 4 and k = 9. Empty adds nothing, so ForNeverRuns gives "/5", as n was never set and i holds
    // its start value.
    const char* expected;
};

// ForStep visits 10, 7, 4 and 1, and s grows from 10 to 107, 1074 and 10741. In Precedence the
// power comes before the minus sign: 3 * 16 / 8 is 6, -2 ^ 2 is -4, and 2 + 6 + 4 is 12.
// ByRefAndByVal doubles a from 3 to 6 and 12; the third call gets a copy of a, and b keeps its 4.
// RGB(1, 2, 3) is 1 + 2 * 256 + 3 * 65536 = 197121. In OnErrorResumeNext the line dividing by zero
// is dropped as a whole, so r stays "9,0" until the next line adds the error.
const Program kPrograms[] = {
    {"ForStep",
     "Function Main()\r\n  Dim i As Long, s As Long\r\n  For i = 10 To 1 Step -3\r\n    s = s * 10 + i\r\n  "
     "Next i\r\n  Main = s\r\nEnd Function\r\n",
     "10741"},
    {"ForCounterAfterLoop", "Function Main()\n Dim i\n For i = 1 To 3: Next\n Main = i\nEnd Function\n", "4"},
    {"ForNeverRuns",
     "Function Main()\n Dim i, n\n For i = 5 To 1\n n = n + 1\n Next\n Main = n & \"/\" & i\nEnd Function\n",
     "/5"},
    {"ForDoubleStep",
     "Function Main()\n Dim x, s\n For x = 0 To 1 Step 0.25\n s = s + x\n Next\n Main = s\nEnd Function\n",
     "2.5"},
    {"LineEndsCr", "Function Main()\r  Main = 1 + _\r    2\rEnd Function\r", "3"},
    {"CommentsAndRem", "Function Main() ' head\n Rem a remark\n Main = 7 ' tail\nEnd Function\n", "7"},
    {"IfElseIfElse",
     "Function Main()\n Dim r, i\n For i = 1 To 4\n  If i = 1 Then\n   r = r & \"a\"\n  ElseIf i = 2 Then\n  "
     " r = r & \"b\"\n  Else\n   r = r & \"c\"\n  End If\n Next\n Main = r\nEnd Function\n",
     "abcc"},
    {"SingleLineIf",
     "Function Main()\n Dim a, b\n If 1 > 2 Then a = 1 Else a = 2: b = 3\n If a = 2 Then b = b + 1\n Main = "
     "a & b\nEnd Function\n",
     "24"},
    {"SelectCase",
     "Function Main()\n Dim r, v\n For Each v In Array(1, 5, 12, 40)\n  Select Case v\n  Case 1, 2: r "
     "= r & \"A\"\n  Case 3 To 10: r = r & \"B\"\n  Case Is > 30: r = r & \"C\"\n  Case Else: r = r & "
     "\"E\"\n  End Select\n Next\n Main = r\nEnd Function\n",
     "ABEC"},
    {"DoLoops",
     "Function Main()\n Dim i, j, k\n Do While i < 3\n  i = i + 1\n Loop\n Do\n  j = j + 1\n Loop Until j >= "
     "4\n Do\n  k = k + 1\n  If k = 6 Then Exit Do\n Loop\n While k < 9\n  k = k + 1\n Wend\n Main = i & j & "
     "k\nEnd Function\n",
     "349"},
    {"ExitFor",
     "Function Main()\n Dim i\n For i = 1 To 100\n  If i * i > 50 Then Exit For\n Next\n Main = i\nEnd "
     "Function\n",
     "8"},
    {"Precedence",
     "Function Main()\n Main = 2 + 3 * 4 ^ 2 / 8 - -2 ^ 2 & \"|\" & (7 \\ 2) & (7 Mod 3) & (-7 Mod 3) & "
     "\"|\" & (Not 1 = 2)\nEnd Function\n",
     "12|31-1|True"},
    {"LogicAndComparison",
     "Function Main()\n Main = (3 > 2 And 2 > 1) & (1 Or 2) & (5 Xor 1) & (\"a\" < \"b\") & (\"B\" = "
     "\"b\")\nEnd Function\n",
     "True34TrueFalse"},
    {"IntegerOverflowPromotesInVariant",
     "Function Main()\n Dim v\n v = 2147483647\n v = v + 1\n Main = v\nEnd Function\n", "2147483648"},
    {"TypedAssignmentRounds",
     "Function Main()\n Dim n As Long, s As String, b As Boolean\n n = 2.5\n s = 12\n b = \"True\"\n Main = "
     "n & s & b\nEnd Function\n",
     "212True"},
    {"ArraysWithBounds",
     "Function Main()\n Dim a(1 To 2, 1 To 5) As Long, i, j\n For i = 1 To 2\n  For j = 1 To 5\n   a(i, j) = "
     "i * 10 + j\n  Next\n Next\n Main = a(2, 4) & \" \" & LBound(a, 2) & UBound(a, 2) & UBound(a) & \" \" & "
     "a(1, 1)\nEnd Function\n",
     "24 152 11"},
    {"ArrayDefaultBase",
     "Function Main()\n Dim a(3)\n a(0) = \"x\"\n a(3) = \"y\"\n Main = LBound(a) & UBound(a) & a(0) & a(3) "
     "& IsEmpty(a(1))\nEnd Function\n",
     "03xyTrue"},
    {"ReDimPreserve",
     "Function Main()\n Dim a() As Long, i\n ReDim a(1 To 3)\n For i = 1 To 3: a(i) = i * i: Next\n ReDim "
     "Preserve a(1 To 5)\n a(5) = 50\n Main = a(1) & a(2) & a(3) & a(4) & a(5) & UBound(a)\nEnd Function\n",
     "1490505"},
    {"ReDimClears",
     "Function Main()\n Dim a()\n ReDim a(2)\n a(1) = 9\n ReDim a(4)\n Main = IsEmpty(a(1)) & UBound(a)\nEnd "
     "Function\n",
     "True4"},
    {"ArrayFunctionAndForEach",
     "Function Main()\n Dim x, s\n For Each x In Array(1, 2, 3, 4)\n  s = s + x\n Next\n Main = s\nEnd "
     "Function\n",
     "10"},
    {"ConstAndOptionBase",
     "Option Base 1\nConst Scale = 10\nFunction Main()\n Const Extra As Long = 2\n Dim a(2)\n Main = "
     "LBound(a) * Scale + Extra\nEnd Function\n",
     "12"},
    {"NamedAndOptionalArguments",
     "Function F(a, Optional b = 5, Optional c As String = \"z\")\n F = a & b & c\nEnd Function\nFunction "
     "Main()\n Main = F(1) & \" \" & F(1, c:=\"q\") & \" \" & F(c:=\"w\", a:=2) & \" \" & F(3, , \"e\")\nEnd "
     "Function\n",
     "15z 15q 25w 35e"},
    {"IsMissingOptionalVariant",
     "Function F(Optional v)\n F = IsMissing(v)\nEnd Function\nFunction Main()\n Main = F() & F(1)\nEnd "
     "Function\n",
     "TrueFalse"},
    {"ByRefAndByVal",
     "Sub Twice(ByRef x, ByVal y)\n x = x * 2\n y = y * 2\nEnd Sub\nFunction Main()\n Dim a, b\n a = 3: b = "
     "4\n Twice a, b\n Call Twice(a, b)\n Twice (a), b\n Main = a & \" \" & b\nEnd Function\n",
     "12 4"},
    {"RecursionAndFunctionValue",
     "Function Fact(n)\n If n <= 1 Then Fact = 1 Else Fact = n * Fact(n - 1)\nEnd Function\nFunction "
     "Main()\n Main = Fact(10)\nEnd Function\n",
     "3628800"},
    {"ModuleVariablesAndExitSub",
     "Dim count As Long\nSub Bump()\n count = count + 1\n If count > 1 Then Exit Sub\n count = count + "
     "10\nEnd Sub\nFunction Main()\n Bump\n Bump\n Main = count\nEnd Function\n",
     "12"},
    {"StaticLocalsKeepTheirValue",
     "Function Counter()\n Static n As Long, seen(1 To 2)\n n = n + 1\n seen(1) = seen(1) & n\n Counter = "
     "seen(1)\nEnd Function\nFunction Main()\n Counter\n Counter\n Main = Counter()\nEnd Function\n",
     "123"},
    {"OptionCompareText",
     "Option Compare Text\nFunction Main()\n Dim r\n Select Case \"ABC\"\n Case \"abc\": r = \"same\"\n End "
     "Select\n Main = r & (\"a\" = \"A\") & InStr(\"xAy\", \"a\") & (\"ABC\" Like \"a*\") & StrComp(\"b\", "
     "\"B\")\nEnd Function\n",
     "sameTrue2True0"},
    {"ModuleArraysReDimAndErase",
     "Dim data() As Double\nSub Fill(n)\n Dim i\n ReDim data(1 To n)\n For i = 1 To n: data(i) = i / 2: "
     "Next\nEnd Sub\nFunction Main()\n Fill 4\n Main = data(3) & UBound(data)\n Erase data\n Main = Main & "
     "IsArray(data)\nEnd Function\n",
     "1.54False"},
    {"DoUntilAndLoopWhile",
     "Function Main()\n Dim i, j\n Do Until i = 3\n  i = i + 1\n Loop\n Do\n  j = j + 2\n Loop While j < 7\n "
     "Main = i & j\nEnd Function\n",
     "38"},
    {"GoToLabel",
     "Function Main()\n Dim n\n n = 1\n GoTo Skip\n n = 100\nSkip:\n n = n + 1\n Main = n\nEnd Function\n",
     "2"},
    {"StringBuiltins",
     "Function Main()\n Dim s\n s = \"  Hello World  \"\n Main = Len(s) & \"|\" & Trim(s) & \"|\" & "
     "UCase(Left(Trim(s), 2)) & LCase(Right(Trim(s), 3)) & \"|\" & Mid(\"abcdef\", 2, 3) & Mid(\"abc\", 2) & "
     "\"|\" & InStr(\"abcabc\", \"c\") & InStr(4, \"abcabc\", \"c\") & InStr(1, \"ABC\", \"b\", "
     "vbTextCompare) & \"|\" & Replace(\"a-b-c\", \"-\", \"+\") & \"|\" & Chr(65) & Asc(\"a\")\nEnd "
     "Function\n",
     "15|Hello World|HErld|bcdbc|362|a+b+c|A97"},
    {"NumberBuiltins",
     "Function Main()\n Main = CInt(2.5) & CInt(3.5) & \" \" & CLng(\"42\") & \" \" & CDbl(\"1.5\") * 2 & \" "
     "\" & Abs(-3) & Int(-2.5) & Fix(-2.5) & \" \" & Sqr(16) & \" \" & RGB(1, 2, 3) & \" \" & CBool(0) & "
     "CStr(True)\nEnd Function\n",
     "24 42 3 3-3-2 4 197121 FalseTrue"},
    {"FormatNumbers",
     "Function Main()\n Main = Format(3.14159, \"0.00\") & \"|\" & Format(1234567.891, \"#,##0.0\") & \"|\" "
     "& Format(0.256, \"0%\") & \"|\" & Format(5, \"000\") & \"|\" & Format(12345, \"0.00E+00\") & \"|\" & "
     "Format(42)\nEnd Function\n",
     "3.14|1,234,567.9|26%|005|1.23E+04|42"},
    {"FormatDatesAndNamedFormats",
     "Function Main()\n Dim d\n d = CDate(\"2024-03-05 14:07:09\")\n Main = Format(d, \"yyyy-mm-dd "
     "hh:mm:ss\") & \"|\" & Format(d, \"d.m.yy\") & \"|\" & Format(0.5, \"Percent\") & \"|\" & "
     "Format(1234.5, \"Standard\") & \"|\" & Year(d) & Month(d) & Day(d) & Hour(d)\nEnd Function\n",
     "2024-03-05 14:07:09|5.3.24|50.00%|1,234.50|20243514"},
    {"SplitJoinAndLike",
     "Function Main()\n Dim p\n p = Split(\"a,b,,c\", \",\")\n Main = UBound(p) & Join(p, \"-\") & (\"abc\" "
     "Like \"a*\") & (\"a1\" Like \"a#\") & (\"b\" Like \"[!a]\")\nEnd Function\n",
     "3a-b--cTrueTrueTrue"},
    {"ParamArrayArguments",
     "Function Total(ParamArray xs())\n Dim x\n For Each x In xs\n  Total = Total + x\n Next\nEnd "
     "Function\nFunction Main()\n Main = Total(1, 2, 3) & Total()\nEnd Function\n",
     "6"},
    {"ClockAndRandom",
     "Function Main()\n Main = (Timer >= 0 And Timer < 86400) & (Now > 45000) & (Rnd() < 1) & (Rnd(-1) = "
     "Rnd(-1)) & (Rnd(0) = Rnd(0))\nEnd Function\n",
     "TrueTrueTrueTrueTrue"},
    {"TypeTests",
     "Function Main()\n Dim o As Object, v\n Main = IsEmpty(v) & IsNumeric(\"12.5\") & IsNumeric(\"x\") & "
     "IsObject(o) & (o Is Nothing) & TypeName(3) & TypeName(\"s\")\nEnd Function\n",
     "TrueTrueFalseTrueTrueIntegerString"},
    {"OnErrorResumeNext",
     "Function Main()\n Dim a(2), r\n On Error Resume Next\n a(5) = 1\n r = Err.Number\n Err.Clear\n r = r & "
     "\",\" & Err.Number\n r = r & \",\" & (1 / 0)\n r = r & \",\" & Err.Number & \" \" & Err.Description\n "
     "Main = r\nEnd Function\n",
     "9,0,11 Division by zero"},
    {"OnErrorGoToAndResumeNext",
     "Function Main()\n Dim r\n On Error GoTo Handler\n r = \"a\"\n Err.Raise 1234, \"Mine\", \"custom\"\n r "
     "= r & \"c\"\n Main = r\n Exit Function\nHandler:\n r = r & Err.Number & Err.Source & Err.Description\n "
     "Resume Next\nEnd Function\n",
     "a1234Minecustomc"},
    {"ErrorInCalleeCaughtByCaller",
     "Sub Inner()\n Dim x\n x = 1 / 0\nEnd Sub\nFunction Main()\n On Error GoTo Fail\n Inner\n Main = "
     "\"no\"\n Exit Function\nFail:\n Main = \"caught \" & Err.Number\nEnd Function\n",
     "caught 11"},
    {"OnErrorGoToZero",
     "Function Main()\n On Error Resume Next\n On Error GoTo 0\n Main = 1 / 0\nEnd Function\n",
     "Error 11: Division by zero @4"},
    {"TypeMismatch", "Function Main()\n Dim x\n x = \"abc\" * 2\nEnd Function\n",
     "Error 13: Type mismatch @3"},
    {"SubscriptOutOfRange", "Function Main()\n Dim a(1 To 3)\n Main = a(4)\nEnd Function\n",
     "Error 9: Subscript out of range @3"},
    {"ObjectNotSet", "Function Main()\n Dim o As Object\n Main = o.Name\nEnd Function\n",
     "Error 91: Object variable or With block variable not set @3"},
    {"OverflowOfLong", "Function Main()\n Dim n As Long\n n = 3000000000#\nEnd Function\n",
     "Error 6: Overflow @3"},
    {"UnknownSub", "Function Main()\n NoSuchThing 1\nEnd Function\n",
     "Error 35: Sub or Function not defined: NoSuchThing @2"},
    {"MissingArgument", "Sub Need(a)\nEnd Sub\nFunction Main()\n Need\nEnd Function\n",
     "Error 449: Argument not optional: Need @4"},
    {"ShellIsNotAvailable", "Function Main()\n Shell \"ls\"\nEnd Function\n",
     "Error 35: Shell is not available: macros reach only the application's objects @2"},
    {"OpenIsNotAvailable", "Function Main()\n Open \"f\" For Output As #1\nEnd Function\n",
     "Error 1002: Open is not available: macros reach only the application's objects @2"},
    {"DeclareIsNotAvailable",
     "Declare Function GetTickCount Lib \"kernel32\" () As Long\nFunction Main()\nEnd Function\n",
     "Error 1002: Declare statements are not available: macros reach only the application's objects @1"},
    {"SyntaxErrorLine", "Function Main()\n Dim a\n a = (1 +\nEnd Function\n",
     "Error 1002: Expected: expression @3"},
    {"BlockIfWithoutEnd", "Function Main()\n If 1 Then\n  Main = 1\nEnd Function\n",
     "Error 1002: Block If without End If @4"},
    {"OptionExplicit", "Option Explicit\nFunction Main()\n undeclared = 1\nEnd Function\n",
     "Error 1002: Variable not defined: undeclared @3"},
    {"DebugPrint", "Function Main()\n Debug.Print \"a\"; 1; \"b\"\n Main = 1\nEnd Function\n", "1"},
    // Chains of & joined in one go: every piece's text as one & gives it, Null pieces empty.
    {"ConcatPiecesKeepTheirTexts",
     "Function Main()\n Dim i As Integer, b As Byte\n i = -32768: b = 255\n Main = \"a\" & 1 & -2 & CStr(3) "
     "& 2.5 & "
     "True & i & b & CStr(i) & \"\" & CStr(2147483647)\nEnd Function\n",
     "a1-232.5True-32768255-327682147483647"},
    {"ConcatOfNulls",
     "Function Main()\n Main = IsNull(Null & Null & Null) & \"|\" & (Null & \"x\" & Null) & \"|\" & "
     "IsNull(Null & \"\")\nEnd Function\n",
     "True|x|False"},
    {"LongConcatChains",
     "Function Main()\n Main = \"1\" & \"2\" & \"3\" & \"4\" & \"5\" & \"6\" & \"7\" & \"8\" & \"9\" & 10 & "
     "11 & 12 & "
     "13 & 14 & 15 & 16 & 17 & 18 & 19 & 20\nEnd Function\n",
     "1234567891011121314151617181920"},
    {"ConcatPiecesInTheirOrder",
     "Dim s\nFunction F(k)\n s = s & k\n F = k\nEnd Function\nFunction Main()\n Main = F(1) & F(2) & F(3) & "
     "\"|\" & "
     "s\nEnd Function\n",
     "123|123"},
    {"ConcatTakesEachVariableInItsTurn",
     "Dim s\nFunction G()\n s = \"changed\"\n G = \"!\"\nEnd Function\nFunction Main()\n s = \"old\"\n Main "
     "= s & "
     "\"-\" & G() & s\nEnd Function\n",
     "old-!changed"},
    {"ConcatOfCStrNullIsCStrsError",
     "Function Main()\n On Error Resume Next\n Dim a, b\n a = CStr(Null)\n a = Err.Number\n Err.Clear\n b = "
     "\"x\" & "
     "CStr(Null)\n Main = a & \"/\" & Err.Number\nEnd Function\n",
     "94/94"},
};

// Joins the engine fixture with a row of the table, so each program is a test of its own and one
// failing row does not hide the others.
class Programs : public VbaTest, public ::testing::WithParamInterface<Program>
{
};

TEST_P(Programs, GiveTheirResult)
{
    const Program& p = GetParam();
    // One comparison covers both outcomes, since a failed run also comes back as text, such as
    // "Error 11: Division by zero @4".
    EXPECT_EQ(Result(p.text), p.expected) << p.name;
}

// GoogleTest needs names that are unique within the table and contain no blanks or punctuation. A
// new row has to follow this, or the suite does not register properly.
INSTANTIATE_TEST_SUITE_P(Table, Programs, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<Program>& info) {
                             return std::string(info.param.name);
                         });

// Every cut of every program compiles or reports an error; none breaks the parser.
TEST_F(VbaTest, TruncatedProgramsNeverBreakTheCompiler)
{
    // One module is used for all the cuts; its text is replaced each time, so the check also
    // covers compiling again after a failed compile.
    lw::vba::Module* m = engine->DefaultProject().AddModule("Cut");
    for (const Program& p : kPrograms) {
        std::string text = p.text;
        // Starts with the empty module and stops one character short of the full program, which
        // the table test already runs. A cut can fall inside a string literal, between CR and LF,
        // or in the middle of a keyword.
        for (size_t n = 0; n < text.size(); ++n) {
            m->SetText(text.substr(0, n));
            lw::vba::Error error;
            // A cut may still be a valid module, for example when only the last line end is
            // missing, so success is accepted. What counts is that the check returns at all and
            // that a failure is described.
            if (!m->Check(&error)) {
                // Lines start at 1, so a 0 would mean that the error was raised without its place
                // being filled in. The message names the program and the cut, which is enough to
                // repeat the case.
                EXPECT_GE(error.line, 1) << p.name << " cut at " << n;
                EXPECT_FALSE(error.text.empty());
            }
        }
    }
}

TEST_F(VbaTest, DeepRecursionIsOutOfStackSpace)
{
    EXPECT_EQ(Result("Function Down(n)\n Down = Down(n + 1)\nEnd Function\nFunction Main()\n Main = "
                     "Down(0)\nEnd Function\n"),
              "Error 28: Out of stack space @2");
}

TEST_F(VbaTest, StatementHookSeesEveryLine)
{
    std::vector<int> lines;
    engine->SetStatementHook([&](const lw::vba::Module& m, int line) {
        // Lines of other modules are left out, so that the list holds just those of the program
        // under test.
        if (m.Name() == "Test")
            lines.push_back(line);
    });
    EXPECT_EQ(Result("Function Main()\n Dim i\n For i = 1 To 2\n  Main = i\n Next\nEnd Function\n"), "2");
    EXPECT_EQ(lines, (std::vector<int>{3, 4, 5, 4, 5, 6}));
}

TEST_F(VbaTest, DebugPrintWritesItsLine)
{
    Result("Function Main()\n Debug.Print \"a\"; 1; \"b\"\n Debug.Print 1, 2\nEnd Function\n");
    // A semicolon adds no padding; the blanks around 1 belong to the number, one in the place of
    // its sign and one after it. In the second line " 1 " takes three columns, so the comma adds
    // 11 blanks to reach column 14, where " 2 " begins.
    EXPECT_EQ(printed, "a 1 b| 1             2 |");
}

} // namespace
