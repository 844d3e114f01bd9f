// User-defined types and the records of type libraries: declaration, fields read and written in
// place, copies, procedures, arrays of records, With, and records handed to object members.
#include "VbaTest.h"

#include "com/recordinfo.h"

// The record that macros and the test object share. Its fields cover the cases that need different
// handling in copies: plain numbers, a fixed array held inside the record, and a string that the
// record owns.
struct TestPane {
    LONG left;
    LONG top;
    LONG index[3];
    // Owned by the record: whoever replaces it frees the old string first, and a copy of the
    // record needs a string of its own.
    BSTR label;
};

// {6F1C2A10-5B1E-4C8A-9D10-3A00000000C1}
inline constexpr GUID kTestPaneGuid = {
    0x6F1C2A10, 0x5B1E, 0x4C8A, {0x9D, 0x10, 0x3A, 0x00, 0x00, 0x00, 0x00, 0xC1}};
// {6F1C2A10-5B1E-4C8A-9D10-3A00000000C2}
inline constexpr IID IID_ITestPanes = {
    0x6F1C2A10, 0x5B1E, 0x4C8A, {0x9D, 0x10, 0x3A, 0x00, 0x00, 0x00, 0x00, 0xC2}};
// {6F1C2A10-5B1E-4C8A-9D10-3A00000000C3}
inline constexpr GUID LIBID_PaneLib = {
    0x6F1C2A10, 0x5B1E, 0x4C8A, {0x9D, 0x10, 0x3A, 0x00, 0x00, 0x00, 0x00, 0xC3}};

// Both methods take the record by pointer, so Fill writes straight into the variable of the macro.
struct ITestPanes : IDispatch {
    // Pane p gets left 10p, top 10p + 1, index p, p + 1, p + 2 and the label "pane p"; E_FAIL below 0.
    STDMETHOD(Fill)(LONG pane, TestPane* info) = 0;
    // The sum of the record's fields as they came in.
    STDMETHOD(Sum)(TestPane* info, LONG* sum) = 0;
};
QZ_INTERFACE_ID(ITestPanes, IID_ITestPanes);

// Ties each C++ member to the field name that macros use. The description is a local static, built
// on first use and shared by every later caller.
QZ_RECORD_DESCRIPTION(TestPane)
{
    static const lw::RecordDesc& desc = lw::DescribeRecord<TestPane>("TestPane", &kTestPaneGuid)
                                            .Field<&TestPane::left>("left")
                                            .Field<&TestPane::top>("top")
                                            .Field<&TestPane::index>("index")
                                            .Field<&TestPane::label>("label");
    return desc;
}

// Fill's record is marked as an output, Sum's is a plain input. Sum's last parameter gets no name
// here; a macro receives it as the value of the call, as in Panes.Sum(p).
QZ_INTERFACE_DESCRIPTION(ITestPanes)
{
    static const lw::InterfaceDesc& desc =
        lw::Describe<ITestPanes>("ITestPanes", lw::kDualHidden)
            .Method<&ITestPanes::Fill>(1, "Fill", {"pane", lw::Param("info").Out()})
            .Method<&ITestPanes::Sum>(2, "Sum", {"info"});
    return desc;
}

namespace
{

// Puts the record and the interface into one library. The fixture hands it to the engine, which is
// how "As TestPane" gets its meaning in a macro.
const lw::TypeLibDesc& PaneLibrary()
{
    static const lw::TypeLibDesc& lib = lw::DescribeLibrary("QzPaneLib", LIBID_PaneLib, 1, 0)
                                            .Add(lw::RecordDescriptionOf<TestPane>())
                                            .Add(lw::DescriptionOf<ITestPanes>());
    return lib;
}

class CTestPanes : public CComObjectRootEx<CComSingleThreadModel>,
                   public IDispatchImpl<ITestPanes, &IID_ITestPanes>
{
  public:
    BEGIN_COM_MAP(CTestPanes)
    COM_INTERFACE_ENTRY(ITestPanes)
    COM_INTERFACE_ENTRY2(IDispatch, ITestPanes)
    END_COM_MAP()

    STDMETHOD(Fill)(LONG pane, TestPane* info) override
    {
        // Checked before the record is touched, so a failed call leaves the caller's fields as
        // they were. AFailingMemberLeavesTheRecord depends on this order.
        if (pane < 0)
            return E_FAIL;
        info->left = 10 * pane;
        info->top = 10 * pane + 1;
        for (LONG i = 0; i < 3; ++i)
            info->index[i] = pane + i;
        // The record may come in with a label already set, and overwriting the pointer would leak
        // it. SysFreeString accepts null, so a fresh record needs no special case.
        SysFreeString(info->label);
        info->label = lw::SysAllocStringUtf8(("pane " + std::to_string(pane)).c_str());
        return S_OK;
    }
    // Adds the numbers only; the label plays no part. For pane 2 that is 20 + 21 + 2 + 3 + 4 = 50.
    STDMETHOD(Sum)(TestPane* info, LONG* sum) override
    {
        *sum = info->left + info->top + info->index[0] + info->index[1] + info->index[2];
        return S_OK;
    }
};

// Adds the TestPane library and a global object Panes to the engine, so macros can declare the
// record and pass it to a real COM member.
class RecordTest : public VbaTest
{
  protected:
    void SetUp() override
    {
        VbaTest::SetUp();
        engine->AddTypeLibrary(PaneLibrary());
        CComObject<CTestPanes>* panes = nullptr;
        CComObject<CTestPanes>::CreateInstance(&panes);
        // CreateInstance returns the object with a reference count of 0. This reference keeps it
        // alive while it is handed over, and the Release below leaves it to the engine.
        panes->AddRef();
        engine->AddGlobalObject("Panes", static_cast<IDispatch*>(static_cast<ITestPanes*>(panes)));
        panes->Release();
    }
};

// One row of the table: a program that is run after the shared types, and the text it must give.
struct RecordProgram {
    const char* name;
    const char* text;
    // Either the result of Main or "Error number: text @line", with the line counted in the row's
    // own text, not in the module with the types in front.
    const char* expected;
};

// These declarations take 13 lines, and RecordPrograms subtracts that number from error lines:
// change both together. The bounds differ on purpose: list runs from 1 to 3, while many(2) runs
// from 0 to 2.
const char* const kTypes =
    "Type Inner\n v As Integer\n s As String\nEnd Type\n"
    "Public Type Outer\n n As Long\n d As Double\n list(1 To 3) As Long\n in1 As Inner\n"
    " any As Variant\n o As Object\n many(2) As Inner\nEnd Type\n";

// Results are joined without separators in places, so read them piece by piece. In
// FixedArrayFieldsKeepTheirBounds, 14 is 1 + 4 + 9, 13 is the bounds 1 and 3, and 50 is the 5
// stored in many(2) followed by the untouched 0 in many(0).
const RecordProgram kRecordPrograms[] = {
    {"FieldsStartEmptyAndTakeValues",
     "Function Main()\n Dim r As Outer\n Main = r.n & \"|\" & r.in1.s & \"|\" & IsEmpty(r.any) & \"|\" & "
     "(r.o Is "
     "Nothing)\n r.n = 7: r.d = 2.5: r.in1.v = 3: r.in1.s = \"x\": r.any = \"y\"\n Main = Main & \"|\" & r.n "
     "& r.d & "
     "r.in1.v & r.in1.s & r.any\nEnd Function\n",
     "0||True|True|72.53xy"},
    {"FixedArrayFieldsKeepTheirBounds",
     "Function Main()\n Dim r As Outer, i\n For i = 1 To 3: r.list(i) = i * i: Next\n r.many(2).v = 5\n Main "
     "= "
     "r.list(1) + r.list(2) + r.list(3) & \"|\" & LBound(r.list) & UBound(r.list) & \"|\" & r.many(2).v & "
     "r.many(0).v\nEnd Function\n",
     "14|13|50"},
    {"AssignmentCopiesTheRecord",
     "Function Main()\n Dim a As Outer, b As Outer\n a.n = 1: a.in1.s = \"a\"\n b = a\n b.n = 2: b.in1.s = "
     "\"b\"\n "
     "Main = a.n & a.in1.s & b.n & b.in1.s\nEnd Function\n",
     "1a2b"},
    {"ProceduresTakeRecordsByReference",
     "Sub Bump(r As Outer, ByVal k As Long)\n r.n = r.n + k\n r.in1.s = r.in1.s & k\nEnd Sub\n"
     "Function Make(n As Long) As Inner\n Make.v = n\n Make.s = \"m\" & n\nEnd Function\n"
     "Function Main()\n Dim r As Outer\n Bump r, 4\n Bump r, 5\n r.in1 = Make(9)\n Main = r.n & \"|\" & "
     "r.in1.v & "
     "r.in1.s\nEnd Function\n",
     "9|9m9"},
    {"ArraysOfRecords",
     "Function Main()\n Dim a(1 To 2) As Inner, d() As Inner, x As Inner\n a(1).v = 1: a(2).s = \"two\"\n x "
     "= a(2)\n "
     "x.s = \"changed\"\n ReDim d(0 To 1)\n d(1).v = 4\n ReDim Preserve d(0 To 2)\n d(2).v = 6\n Main = "
     "a(1).v & "
     "a(2).s & d(1).v & d(2).v & x.s\nEnd Function\n",
     "1two46changed"},
    {"WithWritesIntoTheRecord",
     "Function Main()\n Dim r As Outer\n With r\n  .n = 3\n  With .in1\n   .s = \"w\"\n  End With\n  "
     ".list(2) = 8\n "
     "End With\n Main = r.n & r.in1.s & r.list(2)\nEnd Function\n",
     "3w8"},
    {"ModuleLevelRecords",
     "Dim m As Outer\nSub Setup()\n m.n = 41\nEnd Sub\nFunction Main()\n Setup\n m.n = m.n + 1\n Main = "
     "m.n\nEnd "
     "Function\n",
     "42"},
    {"ObjectFieldsTakeSet",
     "Function Main()\n Dim r As Outer\n Set r.o = Items\n Main = r.o.Count\nEnd Function\n", "3"},
    {"UnknownFieldIsACompileError", "Function Main()\n Dim r As Outer\n Main = r.zz\nEnd Function\n",
     "Error 1002: Method or data member not found: zz @3"},
    {"AnotherTypeIsATypeMismatch", "Function Main()\n Dim r As Outer, i As Inner\n r = i\nEnd Function\n",
     "Error 13: Type mismatch @3"},
    {"ANumberIsNoRecord", "Function Main()\n Dim r As Inner\n r = 5\nEnd Function\n",
     "Error 13: Type mismatch @3"},
    {"FieldsKeepTheirType", "Function Main()\n Dim r As Inner\n r.v = 40000\nEnd Function\n",
     "Error 6: Overflow @3"},
    {"IndexOutsideTheFixedArray", "Function Main()\n Dim r As Outer\n r.list(4) = 1\nEnd Function\n",
     "Error 9: Subscript out of range @3"},
};

// The types go first because a module's declarations have to stand before its procedures.
std::string TypesFor(const RecordProgram& p)
{
    return std::string(kTypes) + p.text;
}

class RecordPrograms : public RecordTest, public ::testing::WithParamInterface<RecordProgram>
{
};

TEST_P(RecordPrograms, GiveTheirResult)
{
    // Needed by ObjectFieldsTakeSet, which stores Items in an object field and expects its Count
    // to be 3. The other rows don't use it.
    IDispatch* items = MakeItems();
    engine->AddGlobalObject("Items", items);
    items->Release();
    std::string text = TypesFor(GetParam());
    // The lines of the results count from the procedures after the 13 lines of the types.
    std::string got = Result(text);
    // Moves the line of an error back to the row's own count: "Error 6: Overflow @16" becomes
    // "@3". Results that don't start with "Error" are left alone, even if they contain " @".
    if (auto at = got.rfind(" @"); at != std::string::npos && got.rfind("Error", 0) == 0)
        got = got.substr(0, at) + " @" + std::to_string(std::stoi(got.substr(at + 2)) - 13);
    EXPECT_EQ(got, GetParam().expected) << text;
}

// The row's name becomes part of the test's name, so it may hold only letters, digits and
// underscores and must not occur twice.
INSTANTIATE_TEST_SUITE_P(Table, RecordPrograms, ::testing::ValuesIn(kRecordPrograms),
                         [](const ::testing::TestParamInfo<RecordProgram>& info) { return info.param.name; });

struct BadType {
    const char* name;
    const char* text;
    // Part of the message that is expected, not necessarily all of it: the test searches for it in
    // the error text.
    const char* error;
};

// In HugeRecord the field would take 100,000,000 doubles of 8 bytes, about 800 MB, so the size has
// to be refused while compiling, before memory for it is asked for.
const BadType kBadTypes[] = {
    {"NoFields", "Type T\nEnd Type\n", "Type must contain at least one element"},
    {"NoEnd", "Type T\n a As Long\n", "Expected: End Type"},
    {"DuplicateField", "Type T\n a As Long\n A As Integer\nEnd Type\n",
     "Duplicate declaration in current scope"},
    {"DynamicArrayField", "Type T\n a() As Long\nEnd Type\n",
     "Arrays of variable size are not supported in a Type"},
    {"Circular", "Type A\n b As B\nEnd Type\nType B\n a As A\nEnd Type\nSub S()\n Dim x As A\nEnd Sub\n",
     "Circular reference between types: A"},
    {"ByValRecord", "Type T\n a As Long\nEnd Type\nSub S(ByVal t As T)\nEnd Sub\n",
     "A parameter of a user-defined type is passed ByRef and is not Optional"},
    {"ReDimOfARecord", "Type T\n a As Long\nEnd Type\nSub S()\n Dim t As T\n ReDim t(3)\nEnd Sub\n",
     "Expected: array: t"},
    {"HugeRecord", "Type T\n a(1 To 100000000) As Double\nEnd Type\nSub S()\n Dim t As T\nEnd Sub\n",
     "Out of memory"},
};

class BadTypes : public RecordTest, public ::testing::WithParamInterface<BadType>
{
};

TEST_P(BadTypes, AreCompileErrors)
{
    lw::vba::Project& project = engine->DefaultProject();
    project.AddModule("Bad", GetParam().text);
    lw::vba::Error error;
    // Only compiles. Each of these types must be refused before any procedure that uses it can
    // run.
    EXPECT_FALSE(engine->Compile(project, &error));
    EXPECT_NE(error.text.find(GetParam().error), std::string::npos) << error.text;
}

INSTANTIATE_TEST_SUITE_P(Table, BadTypes, ::testing::ValuesIn(kBadTypes),
                         [](const ::testing::TestParamInfo<BadType>& info) { return info.param.name; });

TEST_F(RecordTest, APublicTypeServesTheOtherModules)
{
    engine->DefaultProject().AddModule("Types", "Public Type Pair\n a As Long\n b As String\nEnd Type\n");
    EXPECT_EQ(
        Result("Function Main()\n Dim p As Pair\n p.a = 2: p.b = \"x\"\n Main = p.a & p.b\nEnd Function\n"),
        "2x");
}

// The label is set to "old" first, so Fill has to replace a string that is already there. Pane 2
// gives 20 and 21, the indexes 2, 3 and 4, and the sum 50.
TEST_F(RecordTest, AMemberFillsTheLibrarysRecordInPlace)
{
    EXPECT_EQ(
        Result("Function Main()\n Dim p As TestPane\n p.label = \"old\"\n Panes.Fill 2, p\n Main = p.left & "
               "\",\" & p.top & \",\" & p.index(0) & p.index(1) & p.index(2) & \",\" & p.label & \",\" & "
               "Panes.Sum(p)\nEnd Function\n"),
        "20,21,234,pane 2,50");
}

// The target of the call can be an array element or a nested field, not just a variable. "30041"
// is 30 from a(1), 0 from the untouched a(0) and 41 from h.p.top.
TEST_F(RecordTest, AMemberFillsARecordOfAnArrayOrAField)
{
    EXPECT_EQ(
        Result("Type Holder\n p As TestPane\nEnd Type\nFunction Main()\n Dim a(1) As TestPane, h As Holder\n "
               "Panes.Fill 3, a(1)\n Panes.Fill 4, h.p\n Main = a(1).left & a(0).left & h.p.top\nEnd "
               "Function\n"),
        "30041");
}

TEST_F(RecordTest, AFailingMemberLeavesTheRecord)
{
    // The number is E_FAIL, 0x80004005, read as a signed Long. The 5 shows that the record kept
    // its value.
    EXPECT_EQ(
        Result("Function Main()\n Dim p As TestPane\n p.left = 5\n On Error Resume Next\n Panes.Fill -1, p\n "
               "Main = Err.Number & \",\" & p.left\nEnd Function\n"),
        "-2147467259,5");
}

// An untyped variable has no record to fill, so the call makes one and stores it there. Assigning
// it to p then copies the fields, and top is 10 * 1 + 1 = 11.
TEST_F(RecordTest, AnEmptyVariantReceivesANewRecord)
{
    EXPECT_EQ(Result("Function Main()\n Dim v, p As TestPane\n Panes.Fill 1, v\n p = v\n Main = p.top\nEnd "
                     "Function\n"),
              "11");
}

TEST_F(RecordTest, AMemberRefusesRecordsOfAnotherType)
{
    EXPECT_EQ(
        Result("Type TestPane2\n left As Long\nEnd Type\nFunction Main()\n Dim p As TestPane2, n As Long\n "
               "Panes.Fill 1, p\nEnd Function\n"),
        "Error 13: Type mismatch @6");
    // A typed Long can't turn into a record, unlike the empty Variant in the test above.
    EXPECT_EQ(Result("Function Main()\n Dim n As Long\n Panes.Fill 1, n\nEnd Function\n"),
              "Error 13: Type mismatch @3");
}

// Uses the library's IRecordInfo directly, without a macro, to check the copying and the field
// access that the other tests build on.
TEST_F(RecordTest, RecordsOfTheLibraryCopyTheirStrings)
{
    IRecordInfo* info = lw::RecordInfoOf(lw::RecordDescriptionOf<TestPane>());
    TestPane* a = static_cast<TestPane*>(info->RecordCreate());
    a->left = 3;
    a->label = lw::SysAllocStringUtf8("label");
    void* copy = nullptr;
    ASSERT_EQ(info->RecordCreateCopy(a, &copy), S_OK);
    auto* b = static_cast<TestPane*>(copy);
    EXPECT_EQ(b->left, 3);
    // The copy must hold its own string. With a shared pointer, destroying both records would free
    // the same string twice.
    ASSERT_NE(b->label, a->label);
    EXPECT_EQ(lw::vba::VariantToText(CComVariant(b->label)), "label");
    CComVariant field;
    ASSERT_EQ(info->GetField(b, u"index", &field), S_OK);
    // A fixed C array comes out of GetField as an array of Longs in the Variant.
    EXPECT_EQ(field.vt, VT_ARRAY | VT_I4);
    CComVariant label(u"new");
    // Field names ignore case, so "LABEL" reaches label. The new string replaces the copy's own
    // one.
    ASSERT_EQ(info->PutField(0, b, u"LABEL", &label), S_OK);
    EXPECT_EQ(lw::vba::VariantToText(CComVariant(b->label)), "new");
    EXPECT_EQ(info->GetField(b, u"missing", &field), DISP_E_UNKNOWNNAME);
    // Each record was created on its own and has to be destroyed on its own, which also frees its
    // label.
    info->RecordDestroy(a);
    info->RecordDestroy(b);
}

} // namespace

namespace
{

// Types nested deeper than expressions may be are a compile error, not the end of the stack.
TEST_F(RecordTest, DeeplyNestedTypesAreOutOfStackSpace)
{
    // T0 is the only type with a plain field. Each later type holds the one before it, so T5000
    // contains a chain of 5000 records, one inside the other.
    std::string text = "Type T0\n a As Long\nEnd Type\n";
    for (int k = 1; k <= 5000; ++k)
        text += "Type T" + std::to_string(k) + "\n a As T" + std::to_string(k - 1) + "\nEnd Type\n";
    text += "Sub S()\n Dim x As T5000\nEnd Sub\n";
    engine->DefaultProject().AddModule("Deep", text);
    lw::vba::Error error;
    EXPECT_FALSE(engine->Compile(engine->DefaultProject(), &error));
    // The nesting has to end in an ordinary error 28, out of stack space. Following the chain by
    // recursion without a limit could exhaust the real stack and end the process.
    EXPECT_EQ(error.number, 28);
}

} // namespace
