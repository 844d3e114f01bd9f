// Records and aliases of a type library: fields at their offsets with their types, the records and
// interfaces they name, and the library's lookups over them.

#include "ComTest.h"
#include "TestObject.h"

#include <cstddef>

namespace
{

// Two single-byte fields, so sizeof is 2 and the offsets are 0 and 1. The record serves as a
// pointee, as an embedded field and as the target of an alias, and it is known to the library by
// its tag name tagTestPoint, not by its C++ name.
struct TestPoint {
    BYTE x;
    BYTE y;
};

// The fields cover different shapes of type description: a fixed array, pointers to a scalar, a
// record, an interface and void, a plain scalar and an embedded record. Their order counts,
// because the expected table and the member ids in the tests go by position, so a field put in the
// middle shifts both.
struct TestRecord {
    LONG size[3];
    unsigned char* bits;
    double level;
    TestPoint* points;
    ITestObject* partner;
    void* raw;
    TestPoint corner;
    LONG_PTR* cookies;
};

// {6F1C2A10-5B1E-4C8A-9D10-3A0000000020}
constexpr GUID LIBID_RecordLib = {
    0x6F1C2A10, 0x5B1E, 0x4C8A, {0x9D, 0x10, 0x3A, 0x00, 0x00, 0x00, 0x00, 0x20}};

} // namespace

// The description is built on the first call and kept through the static reference, so later calls
// return the same object. The tests compare TypeInfo() pointers and depend on that identity.
QZ_RECORD_DESCRIPTION(TestPoint)
{
    // Only x gets a second text. It is the help string, which the first test reads back as
    // "across" through GetDocumentation.
    static const lw::RecordDesc& desc = lw::DescribeRecord<TestPoint>("tagTestPoint")
                                            .Field<&TestPoint::x>("x", "across")
                                            .Field<&TestPoint::y>("y");
    return desc;
}

// The order of the Field calls sets the index GetVarDesc takes: level is added third and is found
// at index 2.
QZ_RECORD_DESCRIPTION(TestRecord)
{
    static const lw::RecordDesc& desc = lw::DescribeRecord<TestRecord>("sTestRecord")
                                            .Help("a record of every kind of field")
                                            .Field<&TestRecord::size>("size")
                                            .Field<&TestRecord::bits>("bits")
                                            .Field<&TestRecord::level>("level")
                                            .Field<&TestRecord::points>("points")
                                            .Field<&TestRecord::partner>("partner")
                                            .Field<&TestRecord::raw>("raw")
                                            .Field<&TestRecord::corner>("corner")
                                            .Field<&TestRecord::cookies>("cookies");
    return desc;
}

namespace
{

// The order of the Add calls gives the type indices the second test asks for: the records are 0
// and 1, the aliases 2 and 3. A new entry belongs at the end, or those indices and the owner index
// of TestRecord move.
const lw::TypeLibDesc& RecordLibrary()
{
    static const lw::TypeLibDesc& lib =
        lw::DescribeLibrary("QzRecordLib", LIBID_RecordLib, 1, 0)
            .Add(lw::RecordDescriptionOf<TestPoint>())
            .Add(lw::RecordDescriptionOf<TestRecord>())
            .Add(lw::DescribeAlias("wireTestHandle", lw::FieldType{VT_INT_PTR}, "a handle value"))
            .Add(lw::DescribeAlias("TestPointPtr", lw::FieldTypeOf<TestPoint*>()));
    return lib;
}
// Constructed during static initialisation, before a test runs. LoadRegTypeLib can then find the
// library by its LIBID although the tests here write no registration for it.
const lw::AutoTypeLibrary g_recordLibrary(RecordLibrary());

// With the default MEMBERID_NIL this gives the name of the type itself, with a member id the name
// of that member. A failed call yields "?", so the comparison in the test fails with a readable
// mismatch.
std::string NameOf(ITypeInfo* info, MEMBERID memid = MEMBERID_NIL)
{
    CComBSTR name;
    if (FAILED(info->GetDocumentation(memid, &name, nullptr, nullptr, nullptr)))
        return "?";
    return name.ToUtf8();
}

using RecordTest = ComTest;

TEST_F(RecordTest, FieldsLieAtTheirOffsetsWithTheirTypes)
{
    ITypeInfo* info = lw::RecordDescriptionOf<TestRecord>().TypeInfo();
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_RECORD);
    EXPECT_EQ(attr->cbSizeInstance, sizeof(TestRecord));
    EXPECT_EQ(attr->cbAlignment, alignof(TestRecord));
    // An ASSERT, since the loop below asks for exactly eight descriptions and the table has eight
    // rows.
    ASSERT_EQ(attr->cVars, 8);
    info->ReleaseTypeAttr(attr);

    struct Expected {
        const char* name;
        size_t offset;
        // One entry per level of the TYPEDESC. The field size, a LONG[3], is VT_CARRAY and then
        // VT_I4; cookies, a LONG_PTR*, is VT_PTR and then VT_I8, which presumes 64-bit pointers.
        std::vector<VARTYPE> chain; // outermost first
        // Null when the chain ends in a built-in type, which skips the lookup of a referred type.
        const char* refers;         // the user-defined type at the end of the chain
    } fields[] = {
        {"size", offsetof(TestRecord, size), {VT_CARRAY, VT_I4}, nullptr},
        {"bits", offsetof(TestRecord, bits), {VT_PTR, VT_UI1}, nullptr},
        {"level", offsetof(TestRecord, level), {VT_R8}, nullptr},
        {"points", offsetof(TestRecord, points), {VT_PTR, VT_USERDEFINED}, "tagTestPoint"},
        {"partner", offsetof(TestRecord, partner), {VT_PTR, VT_USERDEFINED}, "ITestObject"},
        {"raw", offsetof(TestRecord, raw), {VT_PTR, VT_VOID}, nullptr},
        {"corner", offsetof(TestRecord, corner), {VT_USERDEFINED}, "tagTestPoint"},
        {"cookies", offsetof(TestRecord, cookies), {VT_PTR, VT_I8}, nullptr},
    };
    for (UINT i = 0; i < 8; ++i) {
        const Expected& f = fields[i];
        VARDESC* var = nullptr;
        ASSERT_EQ(info->GetVarDesc(i, &var), S_OK);
        EXPECT_EQ(var->varkind, VAR_PERINSTANCE);
        EXPECT_EQ(var->oInst, f.offset) << f.name;
        EXPECT_EQ(NameOf(info, var->memid), f.name);
        // Moves one level inward per chain entry. Neither branch moves it on VT_USERDEFINED, so
        // after the loop it still stands on the description whose hreftype is needed.
        const TYPEDESC* t = &var->elemdescVar.tdesc;
        for (size_t k = 0; k < f.chain.size(); ++k) {
            // The vt says which member of the TYPEDESC union is valid, so a mismatch must stop the
            // test before lptdesc or lpadesc is followed.
            ASSERT_EQ(t->vt, f.chain[k]) << f.name << " level " << k;
            if (t->vt == VT_PTR) {
                t = t->lptdesc;
            } else if (t->vt == VT_CARRAY) {
                EXPECT_EQ(t->lpadesc->cDims, 1);
                EXPECT_EQ(t->lpadesc->rgbounds[0].cElements, 3u);
                t = &t->lpadesc->tdescElem;
            }
        }
        if (f.refers) {
            CComPtr<ITypeInfo> referred;
            // An HREFTYPE has meaning only for the type info that gave it out, hence the lookup
            // through the same info.
            ASSERT_EQ(info->GetRefTypeInfo(t->hreftype, &referred), S_OK) << f.name;
            EXPECT_EQ(NameOf(referred), f.refers);
        }
        // Frees the VARDESC and the nested descriptions t points into, so it has to come after the
        // last use of t.
        info->ReleaseVarDesc(var);
    }
    VARDESC* none = nullptr;
    // The indices run from 0 to 7, so 8 is the first one past the end.
    EXPECT_EQ(info->GetVarDesc(8, &none), TYPE_E_ELEMENTNOTFOUND);
    ITypeInfo* referred = nullptr;
    EXPECT_EQ(info->GetRefTypeInfo(99, &referred), TYPE_E_ELEMENTNOTFOUND);

    MEMBERID id = 0;
    // The field is called "level"; the upper-case spelling shows that the lookup ignores case. The
    // const_cast is there because GetIDsOfNames takes pointers to non-const text.
    LPOLESTR name = const_cast<LPOLESTR>(u"LEVEL");
    ASSERT_EQ(info->GetIDsOfNames(&name, 1, &id), S_OK);
    // A field's id is 0x40000000 plus its zero-based position: level at position 2 gives
    // 0x40000002, and corner at position 6 gives 0x40000006 further down.
    EXPECT_EQ(id, 0x40000002);
    CComBSTR doc;
    lw::RecordDescriptionOf<TestPoint>().TypeInfo()->GetDocumentation(0x40000000, nullptr, &doc, nullptr,
                                                                      nullptr);
    EXPECT_EQ(doc.ToUtf8(), "across");
}

TEST_F(RecordTest, TheLibraryListsRecordsAndAliases)
{
    CComPtr<ITypeLib> lib;
    ASSERT_EQ(LoadRegTypeLib(LIBID_RecordLib, 1, 0, 0, &lib), S_OK);
    ASSERT_EQ(lib->GetTypeInfoCount(), 4u);
    const TYPEKIND kinds[] = {TKIND_RECORD, TKIND_RECORD, TKIND_ALIAS, TKIND_ALIAS};
    const char* names[] = {"tagTestPoint", "sTestRecord", "wireTestHandle", "TestPointPtr"};
    for (UINT i = 0; i < 4; ++i) {
        TYPEKIND kind = TKIND_MAX;
        ASSERT_EQ(lib->GetTypeInfoType(i, &kind), S_OK);
        EXPECT_EQ(kind, kinds[i]);
        CComBSTR name;
        ASSERT_EQ(lib->GetDocumentation(static_cast<INT>(i), &name, nullptr, nullptr, nullptr), S_OK);
        EXPECT_EQ(name.ToUtf8(), names[i]);
    }

    CComPtr<ITypeInfo> handle;
    ASSERT_EQ(lib->GetTypeInfo(2, &handle), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(handle->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_ALIAS);
    EXPECT_EQ(attr->tdescAlias.vt, VT_INT_PTR);
    handle->ReleaseTypeAttr(attr);
    CComPtr<ITypeInfo> pointer;
    ASSERT_EQ(lib->GetTypeInfo(3, &pointer), S_OK);
    // The variable is free for reuse because the first TYPEATTR was released above. Each one goes
    // back through the type info it came from.
    ASSERT_EQ(pointer->GetTypeAttr(&attr), S_OK);
    ASSERT_EQ(attr->tdescAlias.vt, VT_PTR);
    ASSERT_EQ(attr->tdescAlias.lptdesc->vt, VT_USERDEFINED);
    CComPtr<ITypeInfo> point;
    ASSERT_EQ(pointer->GetRefTypeInfo(attr->tdescAlias.lptdesc->hreftype, &point), S_OK);
    // The reference leads to the very object that describes TestPoint, not to an equal copy.
    EXPECT_EQ(point.p, lw::RecordDescriptionOf<TestPoint>().TypeInfo());
    pointer->ReleaseTypeAttr(attr);

    // A field's name is found like a member's, and a record knows its library.
    std::u16string field = u"corner";
    ITypeInfo* infos[2] = {};
    MEMBERID ids[2] = {};
    // In and out: the room in both arrays on entry, the number of matches on return. Room for two
    // lets a second match show up, so a result of 1 says the name is unique in the library.
    USHORT found = 2;
    ASSERT_EQ(lib->FindName(field.data(), 0, infos, ids, &found), S_OK);
    ASSERT_EQ(found, 1);
    EXPECT_EQ(infos[0], lw::RecordDescriptionOf<TestRecord>().TypeInfo());
    EXPECT_EQ(ids[0], 0x40000006);
    CComPtr<ITypeLib> owner;
    // Starts at a value that is no valid index here, so a call that succeeds without writing it is
    // noticed.
    UINT index = 99;
    ASSERT_EQ(lw::RecordDescriptionOf<TestRecord>().TypeInfo()->GetContainingTypeLib(&owner, &index), S_OK);
    EXPECT_EQ(owner.p, lib.p);
    EXPECT_EQ(index, 1u);
}

} // namespace
