// SAFEARRAY: bounds, the order of dimensions and indices, element ownership, locks, copies and redim.

#include "ComTest.h"
#include "TestObject.h"

#include "com/safearray.h"

namespace
{

// Owns an array for a test.
struct Array {
    // Takes over the array and destroys it at the end of the scope. A null from a failed creation
    // is fine, as SafeArrayDestroy accepts it. The struct must not be copied, or two destructors
    // would free one array. The array must also be unlocked by then, because a locked one is not
    // destroyed.
    explicit Array(SAFEARRAY* p) : psa(p) {}
    ~Array() { SafeArrayDestroy(psa); }
    SAFEARRAY* psa;
};

TEST(SafeArrayTest, BoundsOfOneAndTwoDimensions)
{
    struct Case {
        const char* label;
        std::vector<SAFEARRAYBOUND> bounds; // dimension 1 first
    };
    const Case cases[] = {
        {"from 0", {{4, 0}}},
        {"from 1", {{3, 1}}},
        {"negative", {{5, -2}}},
        {"2-D", {{3, 1}, {2, 0}}},
        {"3-D", {{2, 1}, {3, 10}, {4, -1}}},
    };
    for (const Case& c : cases) {
        // A copy, because SafeArrayCreate takes a pointer to non-const bounds and the table is
        // const.
        std::vector<SAFEARRAYBOUND> bounds = c.bounds;
        Array a(SafeArrayCreate(VT_I4, static_cast<UINT>(bounds.size()), bounds.data()));
        ASSERT_NE(a.psa, nullptr) << c.label;
        EXPECT_EQ(SafeArrayGetDim(a.psa), bounds.size()) << c.label;
        EXPECT_EQ(SafeArrayGetElemsize(a.psa), 4u) << c.label;
        // Dimensions are numbered from 1 in these calls while the vector counts from 0, hence
        // bounds[d - 1].
        for (UINT d = 1; d <= bounds.size(); ++d) {
            LONG lower = 0, upper = 0;
            ASSERT_EQ(SafeArrayGetLBound(a.psa, d, &lower), S_OK) << c.label;
            ASSERT_EQ(SafeArrayGetUBound(a.psa, d, &upper), S_OK) << c.label;
            EXPECT_EQ(lower, bounds[d - 1].lLbound) << c.label << " dimension " << d;
            // The upper bound is inclusive: five elements from -2 end at -2 + 5 - 1 = 2.
            EXPECT_EQ(upper, bounds[d - 1].lLbound + static_cast<LONG>(bounds[d - 1].cElements) - 1)
                << c.label;
            // The descriptor keeps them the other way round.
            EXPECT_EQ(a.psa->rgsabound[bounds.size() - d].lLbound, bounds[d - 1].lLbound) << c.label;
        }
        LONG ignored;
        // Just below the first dimension and, in the next call, just past the last.
        EXPECT_EQ(SafeArrayGetLBound(a.psa, 0, &ignored), DISP_E_BADINDEX) << c.label;
        EXPECT_EQ(SafeArrayGetLBound(a.psa, static_cast<UINT>(bounds.size() + 1), &ignored), DISP_E_BADINDEX);
        VARTYPE vt;
        EXPECT_EQ(SafeArrayGetVartype(a.psa, &vt), S_OK);
        EXPECT_EQ(vt, VT_I4);
    }
}

TEST(SafeArrayTest, LowerBoundOneAndBadIndices)
{
    // Three elements from lower bound 1, so the valid indices are 1, 2 and 3.
    Array a(SafeArrayCreateVector(VT_R8, 1, 3));
    ASSERT_NE(a.psa, nullptr);
    for (LONG i = 1; i <= 3; ++i) {
        // Stores 1.5, 3 and 4.5, values a double holds exactly, so they can be compared with plain
        // equality.
        double value = i * 1.5;
        ASSERT_EQ(SafeArrayPutElement(a.psa, &i, &value), S_OK);
    }
    LONG first = 1;
    double got = 0;
    ASSERT_EQ(SafeArrayGetElement(a.psa, &first, &got), S_OK);
    EXPECT_EQ(got, 1.5);
    // 0 would be valid in a zero-based array and 4 is one past the end; both calls must check
    // against the array's own bounds.
    for (LONG bad : {0, 4, -1}) {
        double value = 9;
        EXPECT_EQ(SafeArrayPutElement(a.psa, &bad, &value), DISP_E_BADINDEX) << bad;
        EXPECT_EQ(SafeArrayGetElement(a.psa, &bad, &got), DISP_E_BADINDEX) << bad;
    }
    double* data = nullptr;
    // Gives the raw memory, where the element with index 1 lies at data[0], and locks the array.
    // Without the matching SafeArrayUnaccessData the destructor could not free it.
    ASSERT_EQ(SafeArrayAccessData(a.psa, reinterpret_cast<void**>(&data)), S_OK);
    EXPECT_EQ(data[0], 1.5);
    EXPECT_EQ(data[2], 4.5);
    EXPECT_EQ(SafeArrayUnaccessData(a.psa), S_OK);
}

TEST(SafeArrayTest, TheLeftmostIndexVariesFastest)
{
    // a(1 To 3, 0 To 1)
    SAFEARRAYBOUND bounds[] = {{3, 1}, {2, 0}};
    Array a(SafeArrayCreate(VT_I4, 2, bounds));
    ASSERT_NE(a.psa, nullptr);
    for (LONG i = 1; i <= 3; ++i)
        for (LONG j = 0; j <= 1; ++j) {
            // Index arrays start with dimension 1, the leftmost, although the descriptor stores
            // the bounds in reverse.
            LONG index[] = {i, j};
            // Encodes the indices in the value: (3, 1) stores 31, so the order in memory can be
            // read off directly.
            LONG value = i * 10 + j;
            ASSERT_EQ(SafeArrayPutElement(a.psa, index, &value), S_OK);
        }
    LONG* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(a.psa, reinterpret_cast<void**>(&data)), S_OK);
    // The position is (i - 1) + 3 * j. Element (3, 1) is at 2 + 3 = 5, the last place, and (1, 1)
    // follows directly after (3, 0).
    const LONG inMemory[] = {10, 20, 30, 11, 21, 31};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(data[k], inMemory[k]) << k;
    SafeArrayUnaccessData(a.psa);
    // The first index is valid and the second is one too high, so each dimension has to be checked
    // on its own.
    LONG outside[] = {1, 2};
    LONG value;
    EXPECT_EQ(SafeArrayGetElement(a.psa, outside, &value), DISP_E_BADINDEX);
    void* element = nullptr;
    LONG last[] = {3, 1};
    ASSERT_EQ(SafeArrayPtrOfIndex(a.psa, last, &element), S_OK);
    EXPECT_EQ(*static_cast<LONG*>(element), 31);
}

TEST(SafeArrayTest, OwnsStringsVariantsAndObjects)
{
    Array strings(SafeArrayCreateVector(VT_BSTR, 0, 2));
    LONG zero = 0;
    BSTR text = SysAllocString(u"hello");
    ASSERT_EQ(SafeArrayPutElement(strings.psa, &zero, text), S_OK); // the BSTR itself
    SysFreeString(text);                                            // the array has its own copy
    BSTR got = nullptr;
    // Reading takes the address of a BSTR, unlike writing, and returns a copy the caller frees.
    ASSERT_EQ(SafeArrayGetElement(strings.psa, &zero, &got), S_OK);
    EXPECT_EQ(std::u16string(got), u"hello");
    SysFreeString(got);
    BSTR replacement = SysAllocString(u"bye");
    // Overwrites an element in use: the array has to free its "hello" here and "bye" when it is
    // destroyed.
    ASSERT_EQ(SafeArrayPutElement(strings.psa, &zero, replacement), S_OK);
    SysFreeString(replacement);

    // Lives on the stack with a count of 1 and is declared outside the blocks, so it outlives the
    // arrays that refer to it. Its count shows who holds a reference: 2 with the array, 3 with the
    // pointer read back, 1 again once the array is destroyed.
    TestSink sink;
    {
        Array objects(SafeArrayCreateVector(VT_DISPATCH, 0, 1));
        ASSERT_EQ(SafeArrayPutElement(objects.psa, &zero, static_cast<IDispatch*>(&sink)), S_OK);
        EXPECT_EQ(sink.m_refs, 2u);
        IDispatch* out = nullptr;
        ASSERT_EQ(SafeArrayGetElement(objects.psa, &zero, &out), S_OK);
        EXPECT_EQ(sink.m_refs, 3u);
        out->Release();
        GUID iid;
        ASSERT_EQ(SafeArrayGetIID(objects.psa, &iid), S_OK);
        EXPECT_EQ(iid, IID_IDispatch);
    }
    EXPECT_EQ(sink.m_refs, 1u);

    {
        Array variants(SafeArrayCreateVector(VT_VARIANT, 1, 2));
        LONG one = 1, two = 2;
        CComVariant holder(static_cast<IDispatch*>(&sink));
        CComVariant word("word");
        // For variants the address of the VARIANT is passed, where strings and objects are passed
        // as the pointer itself.
        ASSERT_EQ(SafeArrayPutElement(variants.psa, &one, &holder), S_OK);
        ASSERT_EQ(SafeArrayPutElement(variants.psa, &two, &word), S_OK);
        // Drops the local reference. The count of 2 that follows is the sink's own plus that of
        // the array's copy.
        holder.Clear();
        EXPECT_EQ(sink.m_refs, 2u);
        CComVariant back;
        ASSERT_EQ(SafeArrayGetElement(variants.psa, &two, &back), S_OK);
        EXPECT_EQ(std::u16string(back.bstrVal), u"word");

        SAFEARRAY* copy = nullptr;
        // A deep copy: the object inside is referenced once more, so the count goes to 3 and back
        // to 2 when the copy is destroyed. The lower bound and the element type are carried over.
        ASSERT_EQ(SafeArrayCopy(variants.psa, &copy), S_OK);
        EXPECT_EQ(sink.m_refs, 3u);
        LONG lower = 0;
        SafeArrayGetLBound(copy, 1, &lower);
        EXPECT_EQ(lower, 1);
        VARTYPE vt;
        SafeArrayGetVartype(copy, &vt);
        EXPECT_EQ(vt, VT_VARIANT);
        SafeArrayDestroy(copy);
        EXPECT_EQ(sink.m_refs, 2u);
    }
    EXPECT_EQ(sink.m_refs, 1u);
}

TEST(SafeArrayTest, LocksGuardDestroyAndRedim)
{
    // Held as a plain pointer because the test destroys it by hand, and its results are what is
    // being checked.
    SAFEARRAY* psa = SafeArrayCreateVector(VT_I4, 0, 2);
    ASSERT_EQ(SafeArrayLock(psa), S_OK);
    // Refusing leaves the array intact, so it can still be unlocked and destroyed below.
    EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
    SAFEARRAYBOUND bigger{4, 0};
    EXPECT_EQ(SafeArrayRedim(psa, &bigger), DISP_E_ARRAYISLOCKED);
    ASSERT_EQ(SafeArrayUnlock(psa), S_OK);
    // The lock count is already zero, so one unlock too many is an error instead of a negative
    // count.
    EXPECT_EQ(SafeArrayUnlock(psa), E_UNEXPECTED);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
}

TEST(SafeArrayTest, RedimChangesTheLastDimension)
{
    // Two by two strings, "0", "1", "10" and "11", each naming its own indices.
    SAFEARRAYBOUND bounds[] = {{2, 0}, {2, 0}};
    Array a(SafeArrayCreate(VT_BSTR, 2, bounds));
    for (LONG i = 0; i < 2; ++i)
        for (LONG j = 0; j < 2; ++j) {
            LONG index[] = {i, j};
            CComBSTR text(std::to_string(i * 10 + j).c_str());
            SafeArrayPutElement(a.psa, index, text);
        }
    SAFEARRAYBOUND grown{3, 0};
    // The single bound replaces that of the last dimension; the first keeps its range 0 to 1, as
    // the two upper bounds show.
    ASSERT_EQ(SafeArrayRedim(a.psa, &grown), S_OK);
    LONG upper = 0;
    SafeArrayGetUBound(a.psa, 2, &upper);
    EXPECT_EQ(upper, 2);
    SafeArrayGetUBound(a.psa, 1, &upper);
    EXPECT_EQ(upper, 1);
    // The last dimension varies slowest in memory, so growing it adds elements at the end and (1,
    // 1) stays "11". The added strings are null.
    LONG kept[] = {1, 1};
    BSTR got = nullptr;
    ASSERT_EQ(SafeArrayGetElement(a.psa, kept, &got), S_OK);
    EXPECT_EQ(std::u16string(got), u"11");
    SysFreeString(got);
    LONG added[] = {1, 2};
    ASSERT_EQ(SafeArrayGetElement(a.psa, added, &got), S_OK);
    EXPECT_EQ(got, nullptr);
    // Shrinking frees the strings dropped (the sanitizer build sees a leak otherwise).
    SAFEARRAYBOUND shrunk{1, 5};
    // Leaves one column whose index is now 5, so 2 * 1 = 2 elements remain.
    ASSERT_EQ(SafeArrayRedim(a.psa, &shrunk), S_OK);
    LONG lower = 0;
    SafeArrayGetLBound(a.psa, 2, &lower);
    EXPECT_EQ(lower, 5);
    EXPECT_EQ(lw::SafeArrayElementCount(a.psa), 2u);
}

TEST(SafeArrayTest, RefusesWhatItCannotHold)
{
    SAFEARRAYBOUND bound{1, 0};
    EXPECT_EQ(SafeArrayCreate(VT_EMPTY, 1, &bound), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_NULL, 1, &bound), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_I4, 0, &bound), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_I4, 1, nullptr), nullptr);
    // The product of the three counts is close to 2 to the power of 96. The size calculation must
    // notice the overflow, as a wrapped result could look like a small and valid allocation.
    SAFEARRAYBOUND huge[] = {{0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_VARIANT, 3, huge), nullptr);
}

// --- Arrays in VARIANTs ---

TEST(VariantArray, FoundByValueByReferenceAndBehindAReferencedVariant)
{
    SAFEARRAY* psa = SafeArrayCreateVector(VT_I4, 0, 2);
    VARIANT v;
    VariantInit(&v);
    // Hands the array over to v, and the type becomes VT_ARRAY combined with the array's own
    // element type. From here on v frees it, so no Array guard is used.
    ASSERT_EQ(lw::PutArrayInVariant(&v, psa), S_OK);
    EXPECT_EQ(v.vt, VT_ARRAY | VT_I4);
    EXPECT_EQ(lw::VariantArray(&v), psa);
    VARIANT byRef;
    VariantInit(&byRef);
    byRef.vt = VT_BYREF | VT_ARRAY | VT_I4;
    // Points at the field inside v, not at the array, so one more step is needed to reach it.
    // byRef and outer merely borrow, which is why v alone is cleared at the end.
    byRef.pparray = &v.parray;
    EXPECT_EQ(lw::VariantArray(&byRef), psa);
    VARIANT outer;
    VariantInit(&outer);
    outer.vt = VT_BYREF | VT_VARIANT;
    outer.pvarVal = &v;
    EXPECT_EQ(lw::VariantArray(&outer), psa);
    VARIANT number;
    VariantInit(&number);
    number.vt = VT_I4;
    EXPECT_EQ(lw::VariantArray(&number), nullptr);
    // No VARIANT at all gives the same answer as one without an array, null.
    EXPECT_EQ(lw::VariantArray(nullptr), nullptr);
    EXPECT_EQ(lw::PutArrayInVariant(&number, nullptr), E_INVALIDARG);
    EXPECT_EQ(number.vt, VT_I4) << "a failed put leaves the target";
    // A failed put still takes the array (the sanitizer build sees a leak otherwise).
    EXPECT_EQ(lw::PutArrayInVariant(nullptr, SafeArrayCreateVector(VT_I4, 0, 1)), E_POINTER);
    EXPECT_EQ(VariantClear(&v), S_OK); // the VARIANT owns the array
}

TEST(VariantArray, ElementsComeOutAsVariantsAndDoubles)
{
    struct Case {
        VARTYPE vt;
        double expected;
    };
    const Case cases[] = {{VT_I2, -7}, {VT_R8, 2.5}, {VT_BSTR, 1.5}, {VT_VARIANT, 3}, {VT_DECIMAL, 12}};
    // Every type goes the same way: a value is put in as a VARIANT, converted to the element type,
    // read back as a VARIANT and finally read as a double.
    for (const Case& c : cases) {
        Array a(SafeArrayCreateVector(c.vt, 1, 1));
        ASSERT_NE(a.psa, nullptr) << c.vt;
        LONG index = 1;
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_R8;
        value.dblVal = c.expected;
        // Starts from the text "1.5" instead of a number, so the string has to be parsed when it
        // is read as a double.
        if (c.vt == VT_BSTR) {
            value.vt = VT_BSTR;
            value.bstrVal = SysAllocString(u"1.5");
        }
        ASSERT_EQ(lw::SafeArrayPutVariant(a.psa, &index, &value), S_OK) << c.vt;
        // Frees the string of the BSTR case. The element must hold its own copy, since it is read
        // after this.
        VariantClear(&value);

        // Not initialised on purpose of the call: SafeArrayGetVariant has to treat it as pure
        // output and must not clear what happens to be in it.
        VARIANT element;
        ASSERT_EQ(lw::SafeArrayGetVariant(a.psa, &index, &element), S_OK) << c.vt;
        // An array of VARIANT gives back the contained value, so the type is VT_R8 as it was put
        // in. Other arrays give their element type; -7 comes back as VT_I2.
        EXPECT_EQ(element.vt, c.vt == VT_VARIANT ? static_cast<VARTYPE>(VT_R8) : c.vt) << c.vt;
        VariantClear(&element);
        double d = 0;
        ASSERT_EQ(lw::SafeArrayGetDouble(a.psa, &index, &d), S_OK) << c.vt;
        EXPECT_EQ(d, c.expected) << c.vt;
        // The array holds the single index 1, so 2 is just past its end.
        LONG outside = 2;
        EXPECT_EQ(lw::SafeArrayGetDouble(a.psa, &outside, &d), DISP_E_BADINDEX) << c.vt;
    }
    // Text that is no number: the conversion's code, and nothing written.
    Array words(SafeArrayCreateVector(VT_BSTR, 0, 1));
    LONG first = 0;
    BSTR word = SysAllocString(u"cells");
    ASSERT_EQ(SafeArrayPutElement(words.psa, &first, word), S_OK);
    SysFreeString(word);
    // A value the text could not produce, so that a write on the failing path would be seen.
    double d = 5;
    EXPECT_EQ(lw::SafeArrayGetDouble(words.psa, &first, &d), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(d, 5);
}

} // namespace
