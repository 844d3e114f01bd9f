/*
 * Checks the byte format of CArchive and what loading does with damaged input. Most tests pass a
 * lambda to Store, which runs it on a memory archive and returns the bytes, then compare or alter
 * those bytes and hand them to Load. Values must be read in the order they were written, because
 * basic types carry no type mark in the stream. The node classes at the top supply object graphs,
 * a derived class, a versioned class and one that cannot be serialized.
 */
#include "mfc/CArchive.h"
#include "mfc/CArray.h"
#include "mfc/CFile.h"
#include "mfc/CList.h"
#include "mfc/CMap.h"

#include "MfcTestUtil.h"
#include "TempDir.h"

#include <cfloat>
#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// A serializable node that refers to other nodes: a graph of objects.
class CNode : public CObject
{
    DECLARE_SERIAL(CNode)
  public:
    CString m_name;
    // The links do not own their targets: there is no destructor, so a test deletes each node
    // itself, and just once even if several links reach it.
    CNode* m_pLeft = nullptr;
    CNode* m_pRight = nullptr;
    LONG m_value = 0;

    void Serialize(CArchive& ar) override
    {
        // Both branches must name the members in the same order, since the stream holds only
        // values. Writing a link stores the object behind it, which calls Serialize on that node
        // in turn, so one insertion of the root stores the whole graph.
        CObject::Serialize(ar);
        if (ar.IsStoring()) {
            ar << m_name << m_value;
            ar << m_pLeft << m_pRight;
        } else {
            ar >> m_name >> m_value;
            ar >> m_pLeft >> m_pRight;
        }
    }
};
IMPLEMENT_SERIAL(CNode, CObject, 1)

class CLeaf : public CNode
{
    // Adds no data and inherits Serialize from CNode. It serves to show that an object reached
    // through a CNode pointer comes back as its own class.
    DECLARE_SERIAL(CLeaf)
};
IMPLEMENT_SERIAL(CLeaf, CNode, 1)

// Reads its schema: version 2 knows version 1 files.
class CVersioned : public CObject
{
    DECLARE_SERIAL(CVersioned)
  public:
    UINT m_loadedSchema = 0;
    void Serialize(CArchive& ar) override
    {
        // A schema number comes from the class record in the stream, so there is one to ask for
        // only while loading.
        if (!ar.IsStoring())
            m_loadedSchema = ar.GetObjectSchema();
    }
};
// The flag lets objects of another schema through to Serialize. CNode lacks it, and a CNode record
// with a different schema is refused with badSchema.
IMPLEMENT_SERIAL(CVersioned, CObject, VERSIONABLE_SCHEMA | 2)

class CNotSerial : public CObject
{
    // Can be created dynamically but has no serial support, so an archive has to refuse to store
    // it.
    DECLARE_DYNCREATE(CNotSerial)
};
IMPLEMENT_DYNCREATE(CNotSerial, CObject)

namespace
{

// Runs store on a memory archive and returns the bytes written.
template <class F> std::vector<BYTE> Store(F store)
{
    CMemFile file;
    {
        // The inner scope ends the archive before the file is measured. Bytes still held in the
        // archive's buffer would otherwise be missing from the length and from the result.
        CArchive ar(&file, CArchive::store);
        store(ar);
        ar.Close();
    }
    std::vector<BYTE> bytes(static_cast<size_t>(file.GetLength()));
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    return bytes;
}

template <class F> void Load(std::vector<BYTE> bytes, F load)
{
    // The memory file works directly on the vector's bytes. The vector is a by-value parameter, so
    // it outlives both file and archive, and the caller's copy stays as it was.
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    load(ar);
}

TEST(CArchive, BasicTypesRoundTripLittleEndian)
{
    auto bytes = Store([](CArchive& ar) {
        ar << BYTE(0xAB) << WORD(0x1234) << LONG(-2) << DWORD(0xDEADBEEF) << int(7) << short(-3) << 'c';
        ar << 1.5f << -2.25 << LONGLONG(-1234567890123456789LL) << ULONGLONG(0xFEDCBA9876543210ULL);
        ar << true << false << u'\u20ac';
        ar << FLT_MAX << DBL_MIN;
    });
    // Low byte first: 0x1234 gives 34 12, and LONG(-2) gives FE FF FF FF. The widths are 1, 2, 4,
    // 4, 4, 2 and 1, which makes the 18 bytes counted below.
    const std::vector<BYTE> head = {0xAB, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0xEF, 0xBE,
                                    0xAD, 0xDE, 7,    0,    0,    0,    0xFD, 0xFF, 'c'};
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.begin() + static_cast<long>(head.size())), head);
    // After the head come float 4, double 8, the two 64-bit integers 8 each, the bools 1 each, the
    // UTF-16 unit 2, then FLT_MAX 4 and DBL_MIN 8: 62 bytes, with no padding or type marks.
    EXPECT_EQ(bytes.size(), 18u + 4 + 8 + 8 + 8 + 1 + 1 + 2 + 4 + 8);

    Load(bytes, [](CArchive& ar) {
        BYTE by;
        WORD w;
        LONG l;
        DWORD dw;
        int i;
        short sh;
        char ch;
        float f;
        double d;
        LONGLONG ll;
        ULONGLONG ull;
        bool t, fa;
        char16_t wc;
        float fmax;
        double dmin;
        ar >> by >> w >> l >> dw >> i >> sh >> ch >> f >> d >> ll >> ull >> t >> fa >> wc >> fmax >> dmin;
        EXPECT_EQ(by, 0xAB);
        EXPECT_EQ(w, 0x1234);
        EXPECT_EQ(l, -2);
        EXPECT_EQ(dw, 0xDEADBEEFu);
        EXPECT_EQ(i, 7);
        EXPECT_EQ(sh, -3);
        EXPECT_EQ(ch, 'c');
        EXPECT_EQ(f, 1.5f);
        EXPECT_EQ(d, -2.25);
        EXPECT_EQ(ll, -1234567890123456789LL);
        EXPECT_EQ(ull, 0xFEDCBA9876543210ULL);
        EXPECT_TRUE(t);
        EXPECT_FALSE(fa);
        EXPECT_EQ(wc, u'\u20ac');
        EXPECT_EQ(fmax, FLT_MAX);
        EXPECT_EQ(dmin, DBL_MIN);
        // Nothing is left over, so reading took exactly as many bytes as writing produced.
        EXPECT_TRUE(ar.IsBufferEmpty());
    });
}

TEST(CArchive, StringLengthPrefixes)
{
    struct Case {
        int length;
        std::vector<BYTE> prefix;
    };
    // The lengths sit on both sides of each change of form. One byte serves up to 254, because
    // 0xFF announces a 16-bit length. That serves up to 0xFFFD, because 0xFFFE marks Unicode text
    // and 0xFFFF announces a 32-bit length. So 0xFFFE itself already needs the long form, and
    // 70000, which is 0x11170, is written as 70 11 01 00.
    const std::vector<Case> cases = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {0xFFFD, {0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        CString s;
        for (int i = 0; i < c.length; ++i)
            s += static_cast<char>('a' + i % 26);
        auto bytes = Store([&s](CArchive& ar) { ar << s; });
        ASSERT_EQ(bytes.size(), c.prefix.size() + static_cast<size_t>(c.length)) << c.length;
        EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.begin() + static_cast<long>(c.prefix.size())),
                  c.prefix)
            << c.length;
        Load(bytes, [&](CArchive& ar) {
            // Starts with text in it, so that reading the empty string has to clear the target.
            CString back("not empty");
            ar >> back;
            EXPECT_EQ(back.GetLength(), c.length);
            EXPECT_TRUE(back == s) << c.length;
        });
    }
}

TEST(CArchive, ReadsStringsOfAUnicodeBuild)
{
    // 0xFF 0xFFFE marks UTF-16 text: "Zé" in two units.
    std::vector<BYTE> bytes = {0xFF, 0xFE, 0xFF, 0x02, 'Z', 0x00, 0xE9, 0x00};
    // After the mark the length starts afresh with its own prefix: FF 02 would not be a 16-bit
    // form, so 0xFF, 0xFFFE is followed by a plain 02. It counts UTF-16 units, so four bytes
    // follow. The loaded string holds three bytes, as é takes two in UTF-8.
    Load(bytes, [](CArchive& ar) {
        CString s;
        ar >> s;
        EXPECT_STREQ(s, "Z\xc3\xa9");
    });
}

TEST(CArchive, ObjectGraphKeepsSharedObjectsShared)
{
    // The leaf is reached both from the root and from the left node, so a writer that copied it at
    // each link would yield two leaves.
    auto* shared = new CLeaf;
    shared->m_name = "shared";
    shared->m_value = 99;
    CNode root;
    root.m_name = "root";
    auto* left = new CNode;
    left->m_name = "left";
    left->m_pLeft = shared;
    // The archive must note an object before it serializes its members. Otherwise storing this
    // link would start the same node again without end, and loading could not resolve it.
    left->m_pRight = left; // a cycle back to itself
    root.m_pLeft = left;
    root.m_pRight = shared;

    auto bytes = Store([&](CArchive& ar) {
        ar << &root;
        ar << static_cast<CObject*>(nullptr);
    });
    // First a new-class record: 0xFFFF, schema 1, the name's length and "CNode".
    const std::vector<BYTE> head = {0xFF, 0xFF, 0x01, 0x00, 0x05, 0x00, 'C', 'N', 'o', 'd', 'e'};
    EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.begin() + static_cast<long>(head.size())), head);

    Load(bytes, [](CArchive& ar) {
        CNode* back = nullptr;
        ar >> back;
        ASSERT_NE(back, nullptr);
        EXPECT_STREQ(back->m_name, "root");
        ASSERT_NE(back->m_pLeft, nullptr);
        ASSERT_NE(back->m_pRight, nullptr);
        EXPECT_TRUE(back->m_pRight->IsKindOf(RUNTIME_CLASS(CLeaf)));
        EXPECT_EQ(back->m_pRight->m_value, 99);
        EXPECT_EQ(back->m_pLeft->m_pLeft, back->m_pRight); // read back as one object
        EXPECT_EQ(back->m_pLeft->m_pRight, back->m_pLeft);
        // A non-null start value proves that reading a stored null really assigns the pointer.
        CObject* none = reinterpret_cast<CObject*>(1);
        ar >> none;
        EXPECT_EQ(none, nullptr);
        // Each loaded node is deleted once. The leaf is also reachable as m_pLeft of the left
        // node, so it must not be deleted through that link as well.
        delete back->m_pRight;
        delete back->m_pLeft;
        delete back;
    });
    delete shared;
    delete left;
}

TEST(CArchive, RefusesUnexpectedClassesAndSchemas)
{
    CNode node;
    auto bytes = Store([&](CArchive& ar) { ar << &node; });
    Load(bytes, [](CArchive& ar) {
        // A CNode is not a CLeaf.
        EXPECT_EQ(lw::test::CauseOf<CArchiveException>([&] { ar.ReadObject(RUNTIME_CLASS(CLeaf)); }),
                  CArchiveException::badClass);
    });

    // Schema 5 of CNode, which is at schema 1 and not versionable.
    bytes[2] = 5;
    Load(bytes, [](CArchive& ar) {
        EXPECT_EQ(lw::test::CauseOf<CArchiveException>([&] { ar.ReadObject(nullptr); }),
                  CArchiveException::badSchema);
    });

    // An unknown class name.
    bytes[6] = 'X';
    // Puts the valid schema back, so the name XNode is the only thing wrong with the record.
    bytes[2] = 1;
    Load(bytes, [](CArchive& ar) {
        EXPECT_EQ(lw::test::CauseOf<CArchiveException>([&] { ar.ReadObject(nullptr); }),
                  CArchiveException::badClass);
    });

    // A reference to an object never read.
    Load({0x05, 0x00}, [](CArchive& ar) {
        // The two bytes are index 5, while nothing has been loaded into this archive yet.
        EXPECT_EQ(lw::test::CauseOf<CArchiveException>([&] { ar.ReadObject(nullptr); }),
                  CArchiveException::badIndex);
    });

    CNotSerial plain;
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    EXPECT_THROW(ar << &plain, CNotSupportedException*);
}

TEST(CArchive, VersionableSchemaIsHandedToTheObject)
{
    CVersioned v;
    auto bytes = Store([&](CArchive& ar) { ar << &v; });
    // Offset 2 is the low byte of the schema in the class record. Only the number 2 is stored,
    // without VERSIONABLE_SCHEMA.
    EXPECT_EQ(bytes[2], 2); // the flag is not written
    bytes[2] = 1;
    Load(bytes, [](CArchive& ar) {
        CObject* p = ar.ReadObject(RUNTIME_CLASS(CVersioned));
        // The object is told 1, the number found in the data, although its class is now at 2. That
        // is what lets Serialize choose the old layout.
        EXPECT_EQ(static_cast<CVersioned*>(p)->m_loadedSchema, 1u);
        delete p;
    });
}

TEST(CArchive, ReadingPastTheEndThrows)
{
    auto bytes = Store([](CArchive& ar) { ar << WORD(1) << CString("truncated text"); });
    // The data is 2 bytes for the WORD, 1 for the length and 14 characters. Cutting 3 of the 17
    // leaves the prefix intact but only 11 characters behind it.
    bytes.resize(bytes.size() - 3);
    Load(bytes, [](CArchive& ar) {
        WORD w;
        ar >> w;
        CString s;
        EXPECT_EQ(lw::test::CauseOf<CArchiveException>([&] { ar >> s; }), CArchiveException::endOfFile);
    });
    // A damaged length that claims far more than the file holds.
    Load({0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01, 'a'}, [](CArchive& ar) {
        // The 32-bit length is 0x01000000, about 16 million characters, with a single one present.
        CString s;
        EXPECT_EQ(lw::test::CauseOf<CArchiveException>([&] { ar >> s; }), CArchiveException::endOfFile);
    });
    // One no string can have.
    Load({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}, [](CArchive& ar) {
        // The length is 0x7FFFFFFF, which leaves no room in an int for a terminator. The cause is
        // badIndex although the data is too short as well, so the length is judged first.
        CString s;
        EXPECT_EQ(lw::test::CauseOf<CArchiveException>([&] { ar >> s; }), CArchiveException::badIndex);
    });
    Load({0x01}, [](CArchive& ar) {
        DWORD dw;
        EXPECT_EQ(lw::test::CauseOf<CArchiveException>([&] { ar >> dw; }), CArchiveException::endOfFile);
    });
    Load({}, [](CArchive& ar) {
        // Read returns a short count where the extraction operators throw, so its callers must
        // compare the count themselves.
        char buffer[4];
        EXPECT_EQ(ar.Read(buffer, 4), 0u); // Read itself reports the count
    });
}

TEST(CArchive, WrongDirectionThrows)
{
    CMemFile file;
    CArchive store(&file, CArchive::store);
    WORD w;
    EXPECT_EQ(lw::test::CauseOf<CArchiveException>([&] { store >> w; }), CArchiveException::writeOnly);
    // Ends the storing archive before a loading one is opened over the same file.
    store.Abort();
    CArchive load(&file, CArchive::load);
    EXPECT_EQ(lw::test::CauseOf<CArchiveException>([&] { load << w; }), CArchiveException::readOnly);
}

TEST(CArchive, CountsAndCollections)
{
    CArray<CString> strings;
    strings.Add("a");
    strings.Add("bb");
    CDWordArray numbers;
    // 70000 elements are more than a 16-bit count can express, so this array also exercises the
    // long form of the count.
    for (DWORD i = 0; i < 70000; ++i)
        numbers.Add(i * 3);
    CMapStringToString map;
    map["k1"] = "v1";
    map["k2"] = "v2";
    CStringList list;
    list.AddTail("x");
    list.AddTail("y");
    auto bytes = Store([&](CArchive& ar) {
        ar.WriteCount(3);
        ar.WriteCount(0x12345);
        strings.Serialize(ar);
        numbers.Serialize(ar);
        map.Serialize(ar);
        list.Serialize(ar);
    });
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(bytes[1], 0);
    // Counts below 0xFFFF take two bytes. 0x12345 is written as the mark 0xFFFF followed by four
    // bytes, low byte first. These are bytes 2 to 7, after the two of the count 3.
    EXPECT_EQ(std::vector<BYTE>(bytes.begin() + 2, bytes.begin() + 8),
              (std::vector<BYTE>{0xFF, 0xFF, 0x45, 0x23, 0x01, 0x00}));
    Load(bytes, [&](CArchive& ar) {
        EXPECT_EQ(ar.ReadCount(), 3u);
        EXPECT_EQ(ar.ReadCount(), 0x12345u);
        // The collections are serialized directly, not as objects, so no class record precedes
        // them and the reader has to know the type and the order.
        CArray<CString> s2;
        s2.Serialize(ar);
        ASSERT_EQ(s2.GetSize(), 2);
        EXPECT_STREQ(s2[1], "bb");
        CDWordArray n2;
        n2.Serialize(ar);
        ASSERT_EQ(n2.GetSize(), 70000);
        EXPECT_EQ(n2[69999], 69999u * 3);
        CMapStringToString m2;
        m2.Serialize(ar);
        CString v;
        EXPECT_TRUE(m2.Lookup("k2", v));
        EXPECT_STREQ(v, "v2");
        CStringList l2;
        l2.Serialize(ar);
        EXPECT_STREQ(l2.GetTail(), "y");
    });
    // A count far beyond the data: the end of the file, not an allocation of it all.
    Load({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3}, [](CArchive& ar) {
        // The count reads as 0x7FFFFFFF with three bytes behind it. Loading must find the end of
        // the data before it tries to make room for that many elements.
        CByteArray big;
        EXPECT_EQ(lw::test::CauseOf<CArchiveException>([&] { big.Serialize(ar); }),
                  CArchiveException::endOfFile);
    });
}

TEST(CArchive, OverAFileAndGivesBackUnreadBytes)
{
    lw::test::TempDir dir;
    CString path(dir.file("data.bin").c_str());
    {
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        // Declared after the file, so it is destroyed first and can still write its buffer. The 16
        // bytes requested are far fewer than the 404 written.
        CArchive ar(&file, CArchive::store, 16);
        for (int i = 0; i < 100; ++i)
            ar << i;
        ar << CString("end");
    } // the archive writes what it holds when it goes
    CFile file(path, CFile::modeRead);
    // 100 integers of 4 bytes, then one length byte and the three characters of the last string.
    EXPECT_EQ(file.GetLength(), 404u);
    {
        CArchive ar(&file, CArchive::load);
        int first;
        ar >> first;
        EXPECT_EQ(first, 0);
        EXPECT_STREQ(ar.m_strFileName, path);
        ar.Close();
    }
    // The archive reads ahead into its buffer. Close moves the file back to just after the last
    // value extracted, here 4 bytes, so other code can go on from there.
    EXPECT_EQ(file.GetPosition(), 4u);
}

} // namespace
