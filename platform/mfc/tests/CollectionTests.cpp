/*
 * Runs the array, list and map templates and their named and typed variants through known
 * contents, then compares sizes, order and values. Counted makes object lifetimes visible: a test
 * sets its static counter to 0, keeps the containers inside an inner block, and expects 0 again
 * once that block has ended. Values and Items flatten a container into a std::vector, so one
 * expectation can compare a whole sequence. Lists and maps are walked with a POSITION that the
 * reading call itself moves on and leaves null at the end.
 */
#include "mfc/CArray.h"
#include "mfc/CList.h"
#include "mfc/CMap.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{

// Counts live instances, so each construction is matched by one destruction.
struct Counted {
    // Shared by the tests in this file, so a test that uses it has to reset it before creating its
    // first element.
    static inline int live = 0;
    static inline int constructed = 0;
    int value = 0;
    Counted() { ++live, ++constructed; }
    Counted(int v) : value(v) { ++live, ++constructed; }
    Counted(const Counted& o) : value(o.value) { ++live, ++constructed; }
    // The moved-from object still runs its own destructor, so a move has to count as a new
    // instance like a copy does.
    Counted(Counted&& o) noexcept : value(o.value) { ++live, ++constructed; }
    // Assignment begins and ends no object, so the default versions rightly leave the counters
    // alone.
    Counted& operator=(const Counted&) = default;
    Counted& operator=(Counted&&) = default;
    ~Counted() { --live; }
    // Lets a fresh Counted(4) match the element of equal value stored in a list.
    bool operator==(const Counted& o) const { return value == o.value; }
};

// The array comes in by reference and the result holds plain ints, so calling this leaves
// Counted::live as it was.
std::vector<int> Values(const CArray<Counted>& a)
{
    std::vector<int> v;
    for (INT_PTR i = 0; i < a.GetSize(); ++i)
        v.push_back(a[i].value);
    return v;
}

TEST(CArray, ClassElementsLiveExactlyWithinTheSize)
{
    Counted::live = 0;
    {
        CArray<Counted> a;
        for (int i = 0; i < 100; ++i) {
            a.Add(Counted(i));
            // The temporary passed to Add is already gone here. Equality also shows that spare
            // capacity holds no constructed elements.
            ASSERT_EQ(Counted::live, a.GetSize()) << i;
        }
        EXPECT_EQ(a.GetSize(), 100);
        EXPECT_EQ(a.GetUpperBound(), 99);
        EXPECT_EQ(a[42].value, 42);

        a.SetSize(10);
        EXPECT_EQ(Counted::live, 10);
        // Slots 10 to 19 held 10 to 19 before the shrink. They must be built anew, so index 15
        // reads 0 and not its former 15.
        a.SetSize(20);
        EXPECT_EQ(Counted::live, 20);
        EXPECT_EQ(a[15].value, 0); // new elements are default ones
        a.FreeExtra();
        EXPECT_EQ(Counted::live, 20);
        EXPECT_EQ(a[9].value, 9);

        a.SetSize(0);
        EXPECT_EQ(Counted::live, 0);
        // The second argument sets the growth step. Room reserved for it must stay unconstructed,
        // so 5 instances live and not 100.
        a.SetSize(5, 100);
        EXPECT_EQ(Counted::live, 5);
        // Index 8 lies beyond size 5: slots 5 to 7 get default elements, slot 8 gets the value,
        // and the size becomes 9.
        a.SetAtGrow(8, Counted(8));
        EXPECT_EQ(a.GetSize(), 9);
        EXPECT_EQ(Counted::live, 9);
        // Adding an element of the array itself while the storage moves.
        CArray<Counted> b;
        // The argument b[0] refers into the array's own storage, so Add must take its value before
        // the old block is released.
        b.Add(Counted(1));
        for (int i = 0; i < 50; ++i)
            b.Add(b[0]);
        EXPECT_EQ(b.GetSize(), 51);
        EXPECT_EQ(b[50].value, 1);
    }
    EXPECT_EQ(Counted::live, 0);
}

TEST(CArray, InsertAndRemoveShift)
{
    Counted::live = 0;
    {
        CArray<Counted> a;
        for (int i = 0; i < 5; ++i)
            a.Add(Counted(i));
        // Puts two copies of 9 at index 2, which moves 2, 3 and 4 up to indexes 4 to 6.
        a.InsertAt(2, Counted(9), 2);
        EXPECT_EQ(Values(a), (std::vector<int>{0, 1, 9, 9, 2, 3, 4}));
        a.RemoveAt(1, 3);
        EXPECT_EQ(Values(a), (std::vector<int>{0, 2, 3, 4}));
        a.InsertAt(6, Counted(7)); // past the end: the gap gets default elements
        EXPECT_EQ(Values(a), (std::vector<int>{0, 2, 3, 4, 0, 0, 7}));
        // Opening slot 0 shifts the source from index 6 to 7. Its value must be read first, or the
        // 0 that moves into slot 6 would be inserted.
        a.InsertAt(0, a[6]); // an element of the array itself
        EXPECT_EQ(Values(a), (std::vector<int>{7, 0, 2, 3, 4, 0, 0, 7}));
        a.RemoveAt(7);
        // Holds because no other Counted container exists yet; the array named other adds to the
        // same counter.
        EXPECT_EQ(Counted::live, a.GetSize());

        CArray<Counted> other;
        other.Add(Counted(100));
        other.Add(Counted(101));
        a.InsertAt(1, &other);
        EXPECT_EQ(Values(a), (std::vector<int>{7, 100, 101, 0, 2, 3, 4, 0, 0}));
        // Append returns the index of the first element it added, which is the old size.
        EXPECT_EQ(a.Append(other), 9);
        EXPECT_EQ(a.GetSize(), 11);
        // The source grows while it is being read, so its count of 11 must be fixed beforehand.
        // Index 21 is then the copy of index 10, which holds 101.
        a.Append(a);
        EXPECT_EQ(a.GetSize(), 22);
        EXPECT_EQ(a[21].value, 101);
        a.Copy(other);
        EXPECT_EQ(Values(a), (std::vector<int>{100, 101}));
        // Two elements in a and two in other; the 20 surplus ones were destroyed by Copy.
        EXPECT_EQ(Counted::live, 4);

        // Index 1 is valid, but two elements from there would run past the size of 2.
        EXPECT_THROW(a.RemoveAt(1, 2), CInvalidArgException*);
        EXPECT_THROW(a.RemoveAt(-1), CInvalidArgException*);
        EXPECT_THROW(a.GetAt(2), CInvalidArgException*);
        EXPECT_THROW(a[-1], CInvalidArgException*);
        EXPECT_THROW(a.SetSize(-1), CInvalidArgException*);
        a.RemoveAll();
        EXPECT_TRUE(a.IsEmpty());
    }
    EXPECT_EQ(Counted::live, 0);
}

TEST(CArray, NamedAndTypedArrays)
{
    CDWordArray dw;
    dw.Add(7);
    dw.Add(0xFFFFFFFF);
    EXPECT_EQ(dw.GetAt(1), 0xFFFFFFFFu);
    EXPECT_TRUE(dw.IsKindOf(RUNTIME_CLASS(CDWordArray)));
    EXPECT_TRUE(dw.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_TRUE(dw.IsSerializable());

    CStringArray names;
    names.Add("one");
    names.Add(CString("two"));
    names.InsertAt(0, "zero");
    EXPECT_STREQ(names[0], "zero");
    EXPECT_STREQ(names.GetAt(2), "two");

    int x = 1, y = 2;
    // The wrapper stores through CPtrArray but hands elements back as int*, so they can be
    // dereferenced without a cast.
    CTypedPtrArray<CPtrArray, int*> ptrs;
    ptrs.Add(&x);
    ptrs.Add(&y);
    EXPECT_EQ(*ptrs[1], 2);
    ptrs[0] = &y;
    EXPECT_EQ(ptrs.GetAt(0), &y);
    EXPECT_FALSE(ptrs.IsSerializable());
}

// GetNext returns the element at pos and then advances pos, so the loop needs no step of its own.
// An empty list starts with null and gives an empty vector.
std::vector<std::string> Items(const CStringList& list)
{
    std::vector<std::string> v;
    for (POSITION pos = list.GetHeadPosition(); pos;)
        v.push_back(static_cast<LPCTSTR>(list.GetNext(pos)));
    return v;
}

TEST(CList, OrderAndRemoval)
{
    CStringList list;
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
    list.AddTail("b");
    list.AddTail("c");
    // The returned position names the new node and stays usable while other nodes are added around
    // it.
    POSITION a = list.AddHead("a");
    list.InsertAfter(a, "a2");
    list.InsertBefore(list.GetTailPosition(), "b2");
    EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "a2", "b", "b2", "c"}));
    EXPECT_EQ(list.GetCount(), 5);

    POSITION b = list.Find("b");
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(list.GetAt(b), "b");
    // The search starts after the given position, so the single "b" does not find itself again.
    EXPECT_EQ(list.Find("b", b), nullptr);
    EXPECT_EQ(list.Find("zzz"), nullptr);
    EXPECT_EQ(list.FindIndex(3), list.Find("b2"));
    EXPECT_EQ(list.FindIndex(5), nullptr);
    // The position b must not be used after this, as its node is gone.
    list.RemoveAt(b);
    list.SetAt(list.FindIndex(0), "A");
    EXPECT_EQ(Items(list), (std::vector<std::string>{"A", "a2", "b2", "c"}));

    EXPECT_STREQ(list.RemoveHead(), "A");
    EXPECT_STREQ(list.RemoveTail(), "c");
    EXPECT_STREQ(list.GetHead(), "a2");
    EXPECT_STREQ(list.GetTail(), "b2");

    std::vector<std::string> backwards;
    for (POSITION pos = list.GetTailPosition(); pos;)
        backwards.push_back(static_cast<LPCTSTR>(list.GetPrev(pos)));
    EXPECT_EQ(backwards, (std::vector<std::string>{"b2", "a2"}));

    CStringList other;
    other.AddTail("x");
    other.AddTail("y");
    // The inserted list keeps its own order: x, y goes in front and not y, x.
    list.AddHead(&other);
    list.AddTail(&other);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"x", "y", "a2", "b2", "x", "y"}));
    // The number of nodes to copy must be settled first, or the loop would chase the tail it is
    // extending. Six elements become twelve.
    list.AddTail(&list);
    EXPECT_EQ(list.GetCount(), 12);

    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_THROW(list.GetHead(), CInvalidArgException*);
    EXPECT_THROW(list.RemoveTail(), CInvalidArgException*);
    // GetNext takes the position by reference, so a null one needs a named variable.
    POSITION none = nullptr;
    EXPECT_THROW(list.GetNext(none), CInvalidArgException*);
}

TEST(CList, ClassElementsAreDestroyed)
{
    Counted::live = 0;
    {
        CList<Counted> list;
        for (int i = 0; i < 10; ++i)
            list.AddTail(Counted(i));
        EXPECT_EQ(Counted::live, 10);
        list.RemoveAt(list.Find(Counted(4)));
        EXPECT_EQ(Counted::live, 9);
        Counted head = list.RemoveHead();
        EXPECT_EQ(head.value, 0);
        EXPECT_EQ(Counted::live, 9); // eight in the list and the one taken out
    }
    EXPECT_EQ(Counted::live, 0);
}

TEST(CList, TypedPointers)
{
    int a = 1, b = 2;
    CTypedPtrList<CPtrList, int*> list;
    list.AddTail(&a);
    list.AddTail(&b);
    POSITION pos = list.GetHeadPosition();
    // GetNext yields the stored int* and moves pos; after the second call pos is null.
    EXPECT_EQ(*list.GetNext(pos), 1);
    EXPECT_EQ(*list.GetNext(pos), 2);
    EXPECT_EQ(pos, nullptr);
    EXPECT_EQ(list.RemoveHead(), &a);
}

TEST(CMap, LookupRemoveAndIteration)
{
    CMap<int, int, CString, const CString&> map;
    EXPECT_EQ(map.GetStartPosition(), nullptr);
    // Keys run from 0 to 1584 in steps of 16 and the text length cycles from 1 to 5: key 32 has i
    // = 2 and holds "aaa", key 48 has i = 3 and holds "aaaa".
    for (int i = 0; i < 100; ++i)
        map.SetAt(i * 16, CString('a', i % 5 + 1));
    EXPECT_EQ(map.GetCount(), 100);
    CString value("untouched");
    // A failed lookup must leave the caller's variable unchanged.
    EXPECT_FALSE(map.Lookup(5, value));
    EXPECT_STREQ(value, "untouched");
    EXPECT_TRUE(map.Lookup(32, value));
    EXPECT_STREQ(value, "aaa");
    // Indexing an existing key replaces its value in place, so the count stays at 100.
    map[32] = "changed";
    EXPECT_TRUE(map.Lookup(32, value));
    EXPECT_STREQ(value, "changed");
    EXPECT_EQ(map.GetCount(), 100);

    EXPECT_TRUE(map.RemoveKey(32));
    EXPECT_FALSE(map.RemoveKey(32));
    EXPECT_FALSE(map.Lookup(32, value));
    EXPECT_EQ(map.GetCount(), 99);

    std::set<int> seen;
    for (POSITION pos = map.GetStartPosition(); pos;) {
        int key;
        CString v;
        map.GetNextAssoc(pos, key, v);
        // insert reports false for a key seen before, which catches an entry visited twice.
        EXPECT_TRUE(seen.insert(key).second) << key;
    }
    EXPECT_EQ(seen.size(), 99u);

    map.InitHashTable(211); // entries move to the new buckets
    EXPECT_EQ(map.GetHashTableSize(), 211u);
    EXPECT_TRUE(map.Lookup(48, value));
    EXPECT_STREQ(value, "aaaa");
    map.RemoveAll();
    EXPECT_EQ(map.GetCount(), 0);
    EXPECT_FALSE(map.Lookup(48, value));
}

TEST(CMap, IteratesInMfcOrder)
{
    // 17 buckets, key/16 picks the bucket, newest first within a bucket.
    CMap<int, int, int, int> map;
    // Key 17 * 16 + 16 is 288, and 288 / 16 = 18 falls into bucket 18 % 17 = 1 together with key
    // 16. It was added later, so it comes out before 16.
    for (int key : {16, 17 * 16 + 16, 0, 32})
        map[key] = key;
    std::vector<int> order;
    for (POSITION pos = map.GetStartPosition(); pos;) {
        int key, value;
        map.GetNextAssoc(pos, key, value);
        order.push_back(key);
    }
    EXPECT_EQ(order, (std::vector<int>{0, 17 * 16 + 16, 16, 32}));
    // The hash multiplies the running value by 33 and adds the next character, giving 3299 for
    // "ab".
    EXPECT_EQ(HashKey<LPCTSTR>("ab"), (97u * 33u) + 98u);
}

TEST(CMap, NamedAndTypedMaps)
{
    CMapStringToString strings;
    // Indexing a missing key creates the entry, and the assignment then fills it.
    strings["key"] = "value";
    strings.SetAt("other", "x");
    CString v;
    EXPECT_TRUE(strings.Lookup("key", v));
    EXPECT_STREQ(v, "value");
    EXPECT_TRUE(strings.RemoveKey("other"));
    EXPECT_EQ(strings.GetCount(), 1);

    int a = 1;
    CTypedPtrMap<CMapStringToPtr, CString, int*> typed;
    typed.SetAt("a", &a);
    int* p = nullptr;
    EXPECT_TRUE(typed.Lookup("a", p));
    EXPECT_EQ(p, &a);
    POSITION pos = typed.GetStartPosition();
    CString key;
    typed.GetNextAssoc(pos, key, p);
    EXPECT_STREQ(key, "a");
    EXPECT_EQ(pos, nullptr);

    CMapPtrToPtr ptrs;
    ptrs[&a] = &v;
    void* found = nullptr;
    EXPECT_TRUE(ptrs.Lookup(&a, found));
    EXPECT_EQ(found, &v);

    CMapWordToPtr words;
    words[WORD(3)] = &a;
    EXPECT_TRUE(words.Lookup(3, found));
}

} // namespace
