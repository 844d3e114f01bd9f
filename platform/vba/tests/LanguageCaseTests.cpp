// Cases where the language's types and rules decide the result, each with the result Visual Basic
// gives: Integer literals and typed arithmetic, Null logic, Val, labels, ByRef elements, bounds.
#include "VbaTest.h"

namespace
{

// Runs small Visual Basic bodies and compares what Main returns, or the error it ends in, with a
// fixed text. A row of the table supplies the name of the test, the statements and the expected
// text. The test puts a common prelude and a Main around the statements, has the fixture run the
// program, and moves the line number of an error so that it no longer depends on the prelude.
// Print zones have a test of their own, which reads the printed text instead of Main's result.
struct Case {
    const char* name;
    const char* body; // of Function Main
    // Either the text of Main's value or "Error number: text @line". In that line number "Function
    // Main()" counts as 1, so the first statement of a body is @2 and its third is @4.
    const char* expected;
};

// The prelude's Option Base 1 holds for these rows: Dim a(3) runs from 1 to 3, so a(0) is error 9,
// and an index of 2.6 rounds to 3. In Val(" 1 2.5e1x") the blanks are skipped and reading stops at
// x, which leaves 12.5e1, or 125.
const Case kCases[] = {
    {"IntegerVariablesOverflow", "Dim i As Integer, j As Integer: i = 20000: j = 20000: n = i + j\n Main = n",
     "Error 6: Overflow @2"},
    {"IntegerLiteralsOverflow", "x = 200 * 200\n Main = x", "Error 6: Overflow @2"},
    {"IntegerLiteralsAreInteger",
     "Main = TypeName(3) & VarType(3) & TypeName(40000) & TypeName(3&) & VarType(&HFFFF)",
     "Integer2LongLong2"},
    {"VariantIntegersGrow", "Dim v: v = 20000: v = v + v\n Main = TypeName(v) & v", "Long40000"},
    {"LongVariablesOverflow", "Dim n As Long: n = 2147483647: n = n + 1", "Error 6: Overflow @2"},
    {"NullAndFalse",
     "Main = (Null And False) & \"|\" & (Null Or True) & \"|\" & IsNull(Null And True) & "
     "IsNull(Null Or False) & (Null And 0)",
     "False|True|TrueTrue0"},
    {"ValOfHexAndOthers",
     "Main = Val(\"&H10\") & \"|\" & Val(\"inf\") & \"|\" & Val(\"0x1A\") & \"|\" & Val(\" 1 2.5e1x\")",
     "16|0|0|125"},
    {"ValPastADouble", "Main = Val(\"1e400\")", "Error 6: Overflow @2"},
    {"StrCompOfNull", "Main = IsNull(StrComp(Null, \"a\"))", "True"},
    {"DoColonIsNoLabel", "Dim b: Do: b = b + 1: Loop While False\n Main = b", "1"},
    {"LineNumbers", "Dim x\n10 x = x + 1\n If x < 3 Then GoTo 10\n20 Main = x", "3"},
    {"LineNumberJump", "Dim x\n GoTo 30\n x = 5\n30 x = x + 1\n Main = x", "1"},
    {"VariantElementByRef", "Dim arr(2)\n arr(1) = 5\n Inc arr(1)\n Main = arr(1)", "6"},
    {"ArrayFollowsOptionBase", "Main = LBound(Array(\"x\")) & UBound(Array(\"x\", \"y\"))", "12"},
    {"PreserveKeepsAllButTheLastDimension", "Dim a()\n ReDim a(1, 1)\n ReDim Preserve a(2, 1)",
     "Error 9: Subscript out of range @4"},
    {"PreserveChangesTheLastDimension",
     "Dim a()\n ReDim a(1, 1)\n a(1, 1) = 7\n ReDim Preserve a(1, 3)\n Main = a(1, 1) & UBound(a, 2)", "73"},
    {"UBoundOfAnUndimensionedArray", "Dim a()\n Main = UBound(a)", "Error 9: Subscript out of range @3"},
    {"UBoundOfEmpty", "Dim v\n Main = UBound(v)", "Error 13: Type mismatch @3"},
    {"IIf", "Main = IIf(False, \"a\", \"b\") & IIf(1, \"c\", \"d\")", "bc"},
    {"MidStatement", "Dim s: s = \"abcde\"\n Mid(s, 2, 2) = \"XY\"\n Main = s", "aXYde"},
    {"MidStatementKeepsTheLength", "Dim s As String: s = \"abc\"\n Mid(s, 3) = \"XYZ\"\n Main = s", "abX"},
    {"AppendingAStringToItself", "Dim t As String: t = \"ab\"\n t = t & t\n t = t & t\n Main = t",
     "abababab"},
    {"AppendingANumber",
     "Dim t As String, i As Long: t = \"n\": i = 12\n t = t & i & \"\"\n t = t & i\n Main = t", "n1212"},
    {"ElementsOutsideTheBounds", "Dim a(3) As Long\n a(3) = 1\n Main = a(0)",
     "Error 9: Subscript out of range @4"},
    {"TypedElementsConvert",
     "Dim a(2) As Long\n a(1) = 2.5\n a(2) = \"7\"\n Main = TypeName(a(1)) & a(1) & a(2)", "Long27"},
    {"IndicesRound", "Dim a(3)\n a(2.6) = \"x\"\n Main = a(3) & TypeName(a(1))", "xEmpty"},
};

class LanguageCases : public VbaTest, public ::testing::WithParamInterface<Case>
{
};

TEST_P(LanguageCases, GiveVisualBasicsResult)
{
    const Case& c = GetParam();
    // These four lines set the base to 1 and give the rows the by-reference Sub Inc. Adding or
    // removing a line here changes the 4 subtracted from error lines below.
    std::string text = "Option Base 1\nSub Inc(x)\n x = x + 1\nEnd Sub\n";
    // Main's first line is line 6.
    text += "Function Main()\n " + std::string(c.body) + "\nEnd Function\n";
    std::string result = Result(text);
    // Lines are counted from Main's first statement line.
    const auto at = result.rfind(" @");
    // A result without " @" is a plain value and stays as it is. For an error, the last " @" is
    // the one before the line number: "@8" in the whole program becomes "@4". The text after it
    // has to start with a number, because std::stoi throws otherwise.
    if (at != std::string::npos)
        result = result.substr(0, at) + " @" + std::to_string(std::stoi(result.substr(at + 2)) - 4);
    EXPECT_EQ(result, c.expected);
}

// The row's name becomes part of the test's name, so names in the table must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, LanguageCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

// Debug.Print's commas go to print zones of 14 columns.
TEST_F(VbaTest, DebugPrintCommasGoToPrintZones)
{
    Result(
        "Function Main()\n Debug.Print \"a\", \"b\"\n Debug.Print \"abcdefghijklmnop\", 1\nEnd Function\n");
    // The "|" stands after a printed line. "a" is padded with 13 blanks to column 14. The 16
    // letters already reach into the second zone, so the comma pads them to column 28, and the 1
    // follows with a blank in the place of its sign.
    EXPECT_EQ(printed, "a             b|abcdefghijklmnop             1 |");
}

} // namespace
