// Macros over objects of the automation layer: global objects, collections, With, New, enumeration
// values and events.
#include "VbaTest.h"

#include "win32/hooks.h"

namespace
{

// Gives macros two global objects, a collection named Items and an Application object, and checks
// how the engine reads, calls and changes them. The table runs bodies of Main against both.
// Separate tests attach event handlers to a new object and raise its events during and outside a
// run, execute loose statements, and follow the settle hook. The fixture holds its own references
// to the two objects and drops the engine before releasing them.
class Objects : public VbaTest
{
  protected:
    void SetUp() override
    {
        // Comes first because the engine must exist before objects can be added to it.
        VbaTest::SetUp();
        items = MakeItems();
        engine->AddGlobalObject("Items", items);
        app = NewTestObject();
        // The last argument makes the object's members usable without its name: in a macro, Name =
        // "app" and Add(2, 3) then go to this object. Items is added without it and has to be
        // named.
        engine->AddGlobalObject("Application", app, true);
    }
    void TearDown() override
    {
        // The engine goes first, while the fixture's references still keep both objects alive for
        // whatever the engine does with them as it ends.
        engine.reset();
        items->Release();
        app->Release();
        VbaTest::TearDown();
    }
    // Both pointers are references the fixture owns; TearDown releases each of them once.
    IDispatch* items = nullptr;
    ITestObject* app = nullptr;
};

struct Program {
    const char* name;
    const char* body; // the body of Function Main
    // Main's value as text, or an error whose line counts "Function Main()" as 1.
    const char* expected;
};

// Swap shows how arguments go back. With a = 3 and b = 4, o.Swap a, b gives 4 and 3, Call
// o.Swap(a, b) gives 3 and 4 again, and o.Swap b, a ends with 4 and 3: "43". In Swap (a), b the
// brackets pass a copy, so b becomes 1 and a keeps its 1: "11". Values written back take the type
// of the variable, so the String s holds "1" after a swap with a Long. After Exit For the loop
// variable still refers to the item at which the loop stopped.
const Program kPrograms[] = {
    {"PropertyGetThroughItem", "Main = Items.Item(1).Name & Items.Count", "a3"},
    {"DefaultMemberByNumberAndName", "Main = Items(2).Name & Items(\"c\").Name", "bc"},
    {"PropertyPut", "Items(1).Name = \"renamed\"\n Main = Items.Item(1).Name", "renamed"},
    {"ForEachOverCollection", "Dim o, s\n For Each o In Items\n  s = s & o.Name\n Next\n Main = s", "abc"},
    {"ForEachExitKeepsGoing",
     "Dim o, s\n For Each o In Items\n  If o.Name = \"b\" Then Exit For\n  s = s & o.Name\n Next\n Main = s "
     "& o.Name",
     "ab"},
    {"ForEachOverStrings", "Dim t, s\n For Each t In Items(1)\n  s = s & t & \",\"\n Next\n Main = s",
     "one,two,three,"},
    {"WithBlock", "With Items(3)\n  .Name = .Name & \"!\"\n  Main = .Name & .Add(2, 3)\n End With", "c!5"},
    {"NestedWith", "With Items\n  With .Item(2)\n   Main = .Name & Items.Count\n  End With\n End With", "b3"},
    {"MethodCallsWithNamedArguments",
     "Dim o\n Set o = Items(1)\n Main = o.Join(\"x\", \"y\") & \"|\" & o.Join(second:=\"q\", first:=\"p\", "
     "separator:=\"-\")",
     "x, y|p-q"},
    {"CallStatementWithoutParentheses",
     "Dim o\n Set o = Items.Add(\"d\")\n o.Swap 1, 2\n Main = Items.Count & Items(4).Name", "4d"},
    {"ObjectMethodOptionalArgument", "Main = Items(1).Scale(2) & \" \" & Items(1).Scale(2, 1)", "4 5"},
    {"SetAndIs",
     "Dim a, b\n Set a = Items(1)\n Set b = Items(\"a\")\n Main = (a Is b) & (a Is Items(2)) & (Nothing Is "
     "Nothing)",
     "TrueFalseTrue"},
    {"PutRefWithSet",
     "Dim a\n Set a = Items(1)\n Set a.Partner = Items(2)\n Main = a.PartnerName() & a.Partner.Name", "bb"},
    {"ApplicationMembersUnqualified", "Name = \"app\"\n Main = Name & Add(2, 3) & Application.Name",
     "app5app"},
    {"EnumerationValues", "Items(1).Color = tcBlue\n Main = Items(1).Color & TestColor.tcGreen", "51"},
    {"NewCreatesAClass",
     "Dim o As TestObject\n Set o = New TestObject\n o.Name = \"fresh\"\n Main = o.Name & TypeName(o)",
     "freshITestObject"},
    {"DimAsNew", "Dim o As New TestObject\n Main = o.Name", "test"},
    {"ObjectErrorsCarryTheirText",
     "On Error Resume Next\n Items(1).Fail \"broken\"\n Main = Err.Number & \" \" & Err.Description",
     "-2147467259 broken"},
    {"MissingMember", "Main = Items.NoSuchMember",
     "Error 438: Object doesn't support this property or method @2"},
    {"BadIndex", "Main = Items(7).Name", "Error 9: Subscript out of range @2"},
    {"NothingMember", "Dim o As Object\n o.Name = 1",
     "Error 91: Object variable or With block variable not set @3"},
    {"ValueOfObjectInExpression", "Dim o\n Set o = Items(1)\n Main = o(2)", "two"},
    // Variables and array elements go by reference to by-reference parameters and take the
    // member's values back; "(x)" goes by value; by-value parameters see values.
    {"OutParametersOfAGlobalMember", "Dim a, b\n a = 1\n b = 2\n Swap a, b\n Main = a & b", "21"},
    {"OutParametersOfAMember", "Dim a, b\n a = 1\n b = 2\n Application.Swap a, b\n Main = a & b", "21"},
    {"OutParametersOfAnObjectVariable",
     "Dim o, a, b\n Set o = Items(2)\n a = 3\n b = 4\n o.Swap a, b\n Call o.Swap(a, b)\n o.Swap b, a\n Main "
     "= a & b",
     "43"},
    {"OutParametersIntoArrayElements",
     "Dim v(2), i\n v(1) = 1\n v(2) = 2\n i = 1\n Application.Swap v(i), v(i + 1)\n Main = v(1) & v(2)",
     "21"},
    {"OutParametersIntoTypedArrayElements",
     "Dim v(1 To 2) As Long\n v(1) = 5\n v(2) = 6\n Swap v(1), v(2)\n Main = v(1) & v(2) & TypeName(v(1))",
     "65Long"},
    {"OutParametersConvertToTheVariablesType",
     "Dim a As Long, s As String\n a = 1\n s = \"7\"\n Swap a, s\n Main = a & \"|\" & s & \"|\" & "
     "TypeName(s)",
     "7|1|String"},
    {"OutParametersByName", "Dim x, y\n x = 1\n y = 2\n Swap b:=x, a:=y\n Main = x & y", "21"},
    {"ParenthesesPassByValue", "Dim a, b\n a = 1\n b = 2\n Swap (a), b\n Main = a & b", "11"},
    {"ByValueParametersSeeValues", "Dim v\n v = 42\n Main = Describe(v)", "2:42"},
};

class ObjectPrograms : public Objects, public ::testing::WithParamInterface<Program>
{
};

TEST_P(ObjectPrograms, GiveTheirResult)
{
    const Program& p = GetParam();
    EXPECT_EQ(Result(std::string("Function Main()\n ") + p.body + "\nEnd Function\n"), p.expected) << p.name;
}

INSTANTIATE_TEST_SUITE_P(Table, ObjectPrograms, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<Program>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(Objects, WithEventsHandlersRunOnTheConnectionPoint)
{
    // The handler is found by its name: the variable Source, an underscore and the event
    // OnChanged. Setting the variable connects it, and Got collects the values received.
    engine->DefaultProject().AddModule(
        "Events", "Dim WithEvents Source As TestObject\n"
                  "Public Got As String\n"
                  "Sub Connect(o)\n Set Source = o\nEnd Sub\n"
                  "Sub Source_OnChanged(ByVal value As Long)\n Got = Got & value & \";\"\nEnd Sub\n"
                  "Function Fire()\n Source.FireChanged 5\n Fire = Got\nEnd Function\n"
                  "Function Report()\n Report = Got\nEnd Function\n"
                  "Sub Disconnect()\n Set Source = Nothing\nEnd Sub\n");
    // The test keeps this reference to raise events itself, and releases it at the end. The
    // variant beside it hands the object to Connect as an argument.
    ITestObject* source = NewTestObject();
    CComVariant object(static_cast<IDispatch*>(source));
    lw::vba::Error error;
    ASSERT_EQ(engine->Run("Events.Connect", &error, {object}), S_OK) << error.text;
    CComVariant result;
    // Fire raises the event and then returns Got. The 5 is already in it, so the handler has run
    // before FireChanged returns to the macro.
    ASSERT_EQ(engine->Run("Fire", &error, {}, &result), S_OK) << error.text;
    EXPECT_EQ(lw::vba::VariantToText(result), "5;");
    // An event while no macro runs.
    source->FireChanged(7);
    result.Clear();
    ASSERT_EQ(engine->Run("Report", &error, {}, &result), S_OK);
    EXPECT_EQ(lw::vba::VariantToText(result), "5;7;");
    // Set to Nothing: no more handlers.
    ASSERT_EQ(engine->Run("Disconnect", &error), S_OK);
    // The 9 must not appear in Got. The object itself is still alive here through the test's
    // reference, so it is the missing connection that keeps the handler from running.
    source->FireChanged(9);
    result.Clear();
    engine->Run("Report", &error, {}, &result);
    EXPECT_EQ(lw::vba::VariantToText(result), "5;7;");
    object.Clear();
    source->Release();
}

TEST_F(Objects, StatementsRunThroughExecute)
{
    lw::vba::Error error;
    // Two statements separated by a carriage return alone, as the text to run need not use line
    // feeds. The doubled quotes inside the literal each give one quote in the name.
    EXPECT_EQ(
        engine->Execute("Items.Item(2).Name = \"Recorded \"\"quote\"\"\"\rItems(3).Color = tcBlue\r", &error),
        S_OK)
        << error.text;
    EXPECT_EQ(Result("Function Main()\n Main = Items(2).Name & Items(3).Color\nEnd Function\n"),
              "Recorded \"quote\"5");
    EXPECT_EQ(engine->Execute("Items(9).Name = 1", &error), DISP_E_EXCEPTION);
    EXPECT_EQ(error.number, 9);
    EXPECT_EQ(error.line, 1);
}

} // namespace

namespace
{

TEST_F(Objects, EventHandlerErrorsOutsideARunGoToTheHook)
{
    engine->DefaultProject().AddModule(
        "Events", "Dim WithEvents Source As TestObject\n"
                  "Sub Connect(o)\n Set Source = o\nEnd Sub\n"
                  "Sub Source_OnChanged(ByVal value As Long)\n Dim a(1)\n a(value) = 1\nEnd Sub\n");
    std::vector<lw::vba::Error> seen;
    // The list is declared in the test and captured by reference; the engine that calls the hook
    // is reset before the list goes out of scope.
    engine->SetEventErrorHook([&](const lw::vba::Error& e) { seen.push_back(e); });
    ITestObject* source = NewTestObject();
    CComVariant object(static_cast<IDispatch*>(source));
    ASSERT_EQ(engine->Run("Connect", nullptr, {object}), S_OK);
    source->FireChanged(1); // in range
    EXPECT_TRUE(seen.empty());
    // No macro called the handler, so there is no run that could return its error; the hook is
    // where it arrives, with module and line filled in.
    source->FireChanged(5);
    // ASSERT and not EXPECT, because the next lines read the first element.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].number, 9);
    EXPECT_EQ(seen[0].module, "Events");
    EXPECT_EQ(seen[0].line, 7);
    object.Clear();
    engine.reset(); // disconnects before the object goes
    // Raised after the engine is gone: the object must no longer call into it, and the count stays
    // at one.
    source->FireChanged(5);
    EXPECT_EQ(seen.size(), 1u);
    source->Release();
}

} // namespace

namespace
{
// The settle hook follows each statement that called a member, before the next statement.
TEST_F(Objects, SettleHookFollowsStatementsThatCallMembers)
{
    // The statement hook notes the line about to run, and the settle hook records whatever line
    // was noted last. This ties each settle call to the statement before it.
    int current = 0;
    std::vector<int> settled;
    engine->SetStatementHook([&](const lw::vba::Module&, int line) { current = line; });
    engine->SetSettleHook([&] { settled.push_back(current); });
    EXPECT_EQ(
        Result(
            "Function Main()\n Dim n\n n = Items.Count\n n = n + 1\n Items(1).Name = \"x\"\n Main = n\nEnd "
            "Function\n"),
        "4");
    EXPECT_EQ(settled, (std::vector<int>{3, 5}));
}
} // namespace
