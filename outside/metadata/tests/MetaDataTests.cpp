/*
 * Exercises the metadata object through its COM interface, with values addressed by identifier,
 * dimension and sample. The fixture starts COM and makes a fresh object before each test, then
 * releases both in reverse order. Most tests take an identifier from Id, write with the put_ calls
 * and compare what Read gives back as text, so that numbers, strings, arrays and failures can all
 * be checked against a literal. Identifiers belong to names shared between objects, while values
 * belong to one object, so an identifier got through md also works on a second object used as a
 * base or merge source.
 */
#include "MetaData.h"

#include "com/combstr.h"
#include "com/comptr.h"
#include "com/comvariant.h"
#include "com/objbase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

class MetaDataTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // CoInitialize answers S_FALSE when the thread is already initialised. That is a success
        // which still needs its CoUninitialize, so the check is SUCCEEDED and not S_OK.
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        Create(md);
        // Create only records a failure and carries on. This fatal check keeps the test body from
        // running with a null md.
        ASSERT_TRUE(md);
    }
    void TearDown() override
    {
        // The object must go while COM is still initialised. Left to the destructor of md, the
        // release would come after CoUninitialize, because the fixture is destroyed after
        // TearDown.
        md.Release();
        CoUninitialize();
    }

    static void Create(CComPtr<IMetaData>& object)
    {
        // The creation call writes straight into object.p, so a reference already held there has
        // to be given up first or it would be lost.
        object.Release();
        EXPECT_EQ(CoCreateInstance(CLSID_MetaData, nullptr, CLSCTX_INPROC_SERVER, IID_IMetaData,
                                   reinterpret_cast<void**>(&object.p)),
                  S_OK);
    }

    // Works whether or not the name is known yet. If the call fails id stays 0, which the object
    // refuses as an identifier, so later calls fail visibly too.
    static LONG Id(IMetaData* object, const char* name)
    {
        LONG id = 0;
        EXPECT_EQ(object->FindOrAdd(CComBSTR(name), &id), S_OK);
        return id;
    }

    // The value as text, "<fail>" when it cannot be read.
    static std::string Read(IMetaData* object, LONG id, LONG dim, LONG sample)
    {
        CComVariant v;
        if (FAILED(object->get_ValueByID(id, dim, sample, &v)))
            return "<fail>";
        if (v.vt & VT_ARRAY) {
            std::string text = "{";
            // With these starting bounds the loop runs zero times if the real ones cannot be read,
            // which gives "{}".
            LONG lower = 0, upper = -1;
            SafeArrayGetLBound(v.parray, 1, &lower);
            SafeArrayGetUBound(v.parray, 1, &upper);
            for (LONG i = lower; i <= upper; ++i) {
                CComVariant element;
                // The element is fetched into a whole VARIANT, so this needs an array whose
                // elements are variants. A fresh CComVariant in each round frees the previous
                // element.
                SafeArrayGetElement(v.parray, &i, &element);
                if (element.vt != VT_EMPTY && FAILED(element.ChangeType(VT_BSTR)))
                    return "<array element>";
                // A gap adds its comma but no text: elements 488, empty and 633 become
                // "{488,,633}".
                text += (i > lower ? "," : "") +
                        (element.vt == VT_BSTR ? CComBSTR(element.bstrVal).ToUtf8() : "");
            }
            return text + "}";
        }
        // Tested before the conversion, which would turn an empty variant into "" and make it look
        // like a stored empty string.
        if (v.vt == VT_EMPTY)
            return "<empty>";
        if (FAILED(v.ChangeType(VT_BSTR)))
            return "<no text>";
        return CComBSTR(v.bstrVal).ToUtf8();
    }

    CComPtr<IMetaData> md;
};

// The object can be made through the class table, as the fixture does, or directly with
// lw::CreateMetaData. QueryInterface must also offer IDispatch, which scripts use.
TEST_F(MetaDataTest, CreatedByClassIdWithDispatch)
{
    CComPtr<IDispatch> dispatch;
    EXPECT_EQ(md->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch.p)), S_OK);
    CComPtr<IMetaData> direct;
    EXPECT_EQ(lw::CreateMetaData(&direct.p), S_OK);
    EXPECT_TRUE(direct);
}

TEST_F(MetaDataTest, NamesAreSharedByAllObjectsAndReservedBelowEight)
{
    CComBSTR name;
    // A reserved name can be looked up although the test never added it.
    ASSERT_EQ(md->FindNameFromID(lw::kMetaAxisSize, &name), S_OK);
    EXPECT_EQ(name.ToUtf8(), "axis.size");
    LONG id = Id(md, "history.names.first");
    EXPECT_GE(id, lw::kMetaFirstItem);

    CComPtr<IMetaData> other;
    Create(other);
    LONG found = 0;
    EXPECT_EQ(other->FindIDFromName(CComBSTR("history.names.first"), &found), S_OK);
    EXPECT_EQ(found, id);
    // An unknown name is a success code, S_FALSE, with the identifier reset to 0. Callers must
    // compare with S_OK, since SUCCEEDED cannot tell the two apart.
    EXPECT_EQ(other->FindIDFromName(CComBSTR("history.names.never"), &found), S_FALSE);
    EXPECT_EQ(found, 0);
    LONG added = 0;
    // Names differ by case, so this spelling gets an identifier of its own.
    EXPECT_EQ(other->AddID(CComBSTR("History.Names.First"), &added), S_OK);
    EXPECT_NE(added, id);

    // Identifiers run without gaps: the walk from 8 ends at the first failure.
    LONG last = lw::kMetaFirstItem;
    for (;; ++last) {
        CComBSTR n;
        if (FAILED(md->FindNameFromID(last, &n)))
            break;
    }
    // Since there are no gaps, the walk has to pass every identifier handed out: if added were 20,
    // last would be at least 21.
    EXPECT_GT(last, added);
    CComBSTR none;
    EXPECT_EQ(md->FindNameFromID(last, &none), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(none.m_str, nullptr);
}

TEST_F(MetaDataTest, ValuesWrittenReadAndReplaced)
{
    CComVariant v;
    EXPECT_EQ(md->get_Value(CComBSTR("history.rw.date"), -1, 0, &v), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(md->put_Value(CComBSTR("history.rw.date"), -1, 0, CComVariant("today")), S_OK);
    EXPECT_EQ(md->get_Value(CComBSTR("history.rw.date"), -1, 0, &v), S_OK);
    EXPECT_EQ(v.vt, VT_BSTR);
    // Writing by name has already added the name, so Id finds the same identifier and the value
    // can be read through it.
    LONG id = Id(md, "history.rw.date");
    EXPECT_EQ(Read(md, id, -1, 0), "today");
    // For a value without a dimension, sample -1 reads the same as sample 0.
    EXPECT_EQ(Read(md, id, -1, -1), "today");
    // The new value may have another type: a double replaces the string.
    EXPECT_EQ(md->put_ValueByID(id, -1, 0, CComVariant(2.5)), S_OK);
    EXPECT_EQ(Read(md, id, -1, 0), "2.5");

    // An empty string is a value.
    EXPECT_EQ(md->put_ValueByID(id, -1, 0, CComVariant("")), S_OK);
    EXPECT_EQ(Read(md, id, -1, 0), "");
}

TEST_F(MetaDataTest, DimensionsHoldWholeElementAndLinearValues)
{
    LONG id = Id(md, "sensor.dims.lambda");
    // Elements, then the whole dimension as an array with lower bound 0 and gaps empty.
    EXPECT_EQ(md->put_IndexedValueByID(id, 1, 1, CComVariant(488.0)), S_OK);
    // With a sample of 1 or more, put_ValueByID writes one element just as put_IndexedValueByID
    // does. Samples count from 1 but the array from 0, so sample 3 lands at index 2.
    EXPECT_EQ(md->put_ValueByID(id, 1, 3, CComVariant(633.0)), S_OK);
    EXPECT_EQ(Read(md, id, 1, 1), "488");
    // The gap at sample 2 fails when read alone, yet appears as an empty element when the whole
    // dimension is read.
    EXPECT_EQ(Read(md, id, 1, 2), "<fail>");
    EXPECT_EQ(Read(md, id, 1, 0), "{488,,633}");
    // Dimension -1 reads the lowest bound dimension when there is no unbound value.
    EXPECT_EQ(Read(md, id, -1, 0), "{488,,633}");
    CComVariant whole;
    ASSERT_EQ(md->get_ValueByID(id, 1, 0, &whole), S_OK);
    LONG lower = -1;
    SafeArrayGetLBound(whole.parray, 1, &lower);
    EXPECT_EQ(lower, 0);

    // A constant replaces the elements and serves every element.
    EXPECT_EQ(md->put_ConstantValueByID(id, 1, CComVariant(500.0)), S_OK);
    EXPECT_EQ(Read(md, id, 1, 0), "500");
    EXPECT_EQ(Read(md, id, 1, 7), "500");
    // Writing an element turns the constant into elements up to that sample: sample 1 keeps 500
    // and sample 2 becomes 510.
    EXPECT_EQ(md->put_IndexedValueByID(id, 1, 2, CComVariant(510.0)), S_OK);
    EXPECT_EQ(Read(md, id, 1, 0), "{500,510}");

    // A linear rule: offset + (sample - 1) x increment.
    LONG axis = lw::kMetaAxisValue;
    EXPECT_EQ(md->SetLinearValueByID(axis, 2, 10.0, 0.5), S_OK);
    EXPECT_EQ(Read(md, axis, 2, 1), "10");
    // 10 + (5 - 1) x 0.5 = 12.
    EXPECT_EQ(Read(md, axis, 2, 5), "12");
    // The rule has an offset and an increment but no number of elements, and reading the whole
    // dimension fails.
    EXPECT_EQ(Read(md, axis, 2, 0), "<fail>");

    // A one-dimensional array put as a whole spreads into elements.
    SAFEARRAY* names = SafeArrayCreateVector(VT_BSTR, 1, 3);
    for (LONG i = 1; i <= 3; ++i)
        SafeArrayPutElement(names, &i, CComBSTR(("c" + std::to_string(i)).c_str()).m_str);
    CComVariant array(names);
    // The source array is destroyed before the variant is used, so the variant must hold its own
    // copy.
    SafeArrayDestroy(names);
    EXPECT_EQ(md->put_ValueByID(lw::kMetaAxisName, 1, 0, array), S_OK);
    EXPECT_EQ(Read(md, lw::kMetaAxisName, 1, 2), "c2");
    EXPECT_EQ(Read(md, lw::kMetaAxisName, 1, 0), "{c1,c2,c3}");
}

TEST_F(MetaDataTest, ClearByIdRemovesOneDimensionOrTheWholeItem)
{
    LONG id = Id(md, "sensor.clear.item");
    md->put_ValueByID(id, -1, 0, CComVariant("x"));
    md->put_ValueByID(id, 1, 1, CComVariant(1.0));
    md->put_ValueByID(id, 2, 1, CComVariant(2.0));
    EXPECT_EQ(md->ClearByID(id, 1), S_OK);
    EXPECT_EQ(Read(md, id, 1, 1), "<fail>");
    EXPECT_EQ(Read(md, id, 2, 1), "2");
    // Dimension -1 clears every dimension of the item, not just the unbound value; the value left
    // in dimension 2 goes as well.
    EXPECT_EQ(md->ClearByID(id, -1), S_OK);
    EXPECT_EQ(Read(md, id, -1, 0), "<fail>");
    EXPECT_EQ(Read(md, id, 2, 1), "<fail>");
}

TEST_F(MetaDataTest, ClearAllEmptiesValuesAndBase)
{
    CComPtr<IMetaData> base;
    Create(base);
    LONG a = Id(md, "history.all.a");
    LONG b = Id(md, "history.all.b");
    base->put_ValueByID(b, -1, 0, CComVariant("from base"));
    md->put_ValueByID(a, -1, 0, CComVariant("own"));
    ASSERT_EQ(md->putref_BaseMetaData(base), S_OK);
    // Shows that the base is being read before ClearAll, so the failure below really comes from
    // the clearing.
    EXPECT_EQ(Read(md, b, -1, 0), "from base");
    EXPECT_EQ(md->ClearAll(), S_OK);
    EXPECT_EQ(Read(md, a, -1, 0), "<fail>");
    EXPECT_EQ(Read(md, b, -1, 0), "<fail>");
    CComPtr<IMetaData> none;
    // Having no base is not an error: the call succeeds and gives null.
    EXPECT_EQ(md->get_BaseMetaData(&none.p), S_OK);
    EXPECT_FALSE(none);
    // The names stay.
    LONG again = 0;
    EXPECT_EQ(md->FindIDFromName(CComBSTR("history.all.a"), &again), S_OK);
    EXPECT_EQ(again, a);
}

TEST_F(MetaDataTest, MergeReplacesTheDimensionsOtherHoldsAndKeepsTheRest)
{
    CComPtr<IMetaData> other;
    Create(other);
    LONG keep = Id(md, "history.merge.keep");
    LONG both = Id(md, "sensor.merge.both");
    md->put_ValueByID(keep, -1, 0, CComVariant("mine"));
    md->put_ValueByID(both, 1, 1, CComVariant(1.0));
    md->put_ValueByID(both, 1, 2, CComVariant(2.0));
    md->put_ValueByID(both, 2, 1, CComVariant("x only here"));
    other->put_ValueByID(both, 1, 1, CComVariant(10.0));
    other->put_UnitByID(both, 1, CComBSTR("nm"));

    EXPECT_EQ(md->Merge(other), S_OK);
    EXPECT_EQ(Read(md, keep, -1, 0), "mine");
    // Merging replaces a dimension as a whole, not element by element. Dimension 1 held 1 and 2,
    // the other object holds only 10, so sample 2 is gone.
    EXPECT_EQ(Read(md, both, 1, 0), "{10}");
    EXPECT_EQ(Read(md, both, 2, 1), "x only here");
    CComBSTR unit;
    EXPECT_EQ(md->get_UnitByID(both, 1, &unit), S_OK);
    EXPECT_EQ(unit.ToUtf8(), "nm");
    // The copy is independent of the source.
    other->put_ValueByID(both, 1, 1, CComVariant(99.0));
    EXPECT_EQ(Read(md, both, 1, 1), "10");

    // Merging an object with itself is accepted.
    EXPECT_EQ(md->Merge(md), S_OK);
    EXPECT_EQ(md->Merge(nullptr), E_POINTER);
}

TEST_F(MetaDataTest, BaseIsReadLiveWithOffsetsAndHiddenByClear)
{
    CComPtr<IMetaData> base;
    Create(base);
    LONG pos = lw::kMetaAxisValue;
    LONG hist = Id(md, "history.base.count");
    for (LONG s = 1; s <= 4; ++s)
        base->put_ValueByID(pos, 2, s, CComVariant(100.0 * s));
    base->put_ValueByID(lw::kMetaAxisWidth, 1, 0, CComVariant(5.0));
    base->put_ValueByID(hist, -1, 0, CComVariant("1"));

    ASSERT_EQ(md->putref_BaseMetaData(base), S_OK);
    SAFEARRAY* offsets = SafeArrayCreateVector(VT_I4, 0, 3);
    // The entry at index 2 shifts dimension 2 by two samples: sample 1 reads the base's sample 3,
    // which is 300, and sample 2 reads sample 4, which is 400. The base has no fifth sample, so
    // the whole dimension is {300,400}.
    LONG values[3] = {-1, 0, 2};
    for (LONG i = 0; i < 3; ++i)
        SafeArrayPutElement(offsets, &i, &values[i]);
    CComVariant offsetVariant(offsets);
    SafeArrayDestroy(offsets);
    ASSERT_EQ(md->put__BaseMetaDataOffset(offsetVariant), S_OK);

    EXPECT_EQ(Read(md, pos, 2, 1), "300");
    EXPECT_EQ(Read(md, pos, 2, 0), "{300,400}");
    EXPECT_EQ(Read(md, hist, -1, 0), "1");
    base->put_ValueByID(hist, -1, 0, CComVariant("2"));
    // No new putref_BaseMetaData is needed to see the change, because the value is looked up in
    // the base at each read.
    EXPECT_EQ(Read(md, hist, -1, 0), "2");

    MetaDataItem item;
    ASSERT_EQ(md->get_MetaDataItem(hist, &item), S_OK);
    EXPECT_EQ(item.Flags, lw::kMetaItemFromBase);
    // The record's variants are left for the caller to clear.
    VariantClear(&item.Unit);
    VariantClear(&item.Value);
    VariantClear(&item.Type);

    // Clearing hides the base's values; the base keeps them.
    EXPECT_EQ(md->ClearByID(lw::kMetaAxisWidth, 1), S_OK);
    EXPECT_EQ(Read(md, lw::kMetaAxisWidth, 1, 0), "<fail>");
    EXPECT_EQ(Read(base, lw::kMetaAxisWidth, 1, 0), "5");

    // Writing one element copies the dimension from the base first.
    EXPECT_EQ(md->put_ValueByID(pos, 2, 2, CComVariant(-1.0)), S_OK);
    // Sample 1 keeps the 300 copied through the offset, and only sample 2, formerly 400, changes.
    // The base stays as it was.
    EXPECT_EQ(Read(md, pos, 2, 0), "{300,-1}");
    EXPECT_EQ(Read(base, pos, 2, 0), "{100,200,300,400}");

    // A base must not lead back to the object.
    EXPECT_EQ(base->putref_BaseMetaData(md), E_INVALIDARG);
    EXPECT_EQ(md->putref_BaseMetaData(md), E_INVALIDARG);
    EXPECT_EQ(md->putref_BaseMetaData(nullptr), S_OK);
    // The history value was never written to md itself, so it disappears once the base is
    // detached.
    EXPECT_EQ(Read(md, hist, -1, 0), "<fail>");
}

TEST_F(MetaDataTest, ItemRecordTellsDimensionAndType)
{
    // One write per row, then the dimension and type that the item record must report. A sample of
    // 0 in dimension 1 stores one value for the whole dimension and so counts as a scalar, while
    // sample 2 makes it elements.
    struct Case {
        const char* name;
        LONG dim;
        LONG sample;
        LONG expectDim;
        LONG expectType;
    };
    const Case cases[] = {
        {"history.rec.scalar", -1, 0, -1, lw::kMetaScalar},
        {"sensor.rec.channel", 1, 2, 1, lw::kMetaElements},
        {"sensor.rec.constant", 1, 0, 1, lw::kMetaScalar},
    };
    for (const Case& c : cases) {
        LONG id = Id(md, c.name);
        md->put_ValueByID(id, c.dim, c.sample, CComVariant(1.0));
        MetaDataItem item;
        ASSERT_EQ(md->get_MetaDataItem(id, &item), S_OK) << c.name;
        EXPECT_EQ(item.ID, id);
        EXPECT_EQ(item.Dimension, c.expectDim) << c.name;
        EXPECT_EQ(item.Type.vt, VT_I4);
        EXPECT_EQ(item.Type.lVal, c.expectType) << c.name;
        // The value was written to md itself, so the flag for values from a base is not set.
        EXPECT_EQ(item.Flags, 0);
        VariantClear(&item.Unit);
        VariantClear(&item.Value);
        VariantClear(&item.Type);
    }
    MetaDataItem empty;
    // The name exists but has no value. That still succeeds, with dimension -1, type kMetaNone and
    // an empty value, whereas identifier 0 is refused.
    ASSERT_EQ(md->get_MetaDataItem(Id(md, "history.rec.none"), &empty), S_OK);
    EXPECT_EQ(empty.Dimension, -1);
    EXPECT_EQ(empty.Type.lVal, lw::kMetaNone);
    EXPECT_EQ(empty.Value.vt, VT_EMPTY);
    EXPECT_EQ(md->get_MetaDataItem(0, &empty), E_INVALIDARG);
}

TEST_F(MetaDataTest, UnitsPerDimension)
{
    CComBSTR unit;
    EXPECT_EQ(md->get_UnitByID(lw::kMetaAxisValue, 1, &unit), S_OK);
    EXPECT_EQ(unit.Length(), 0u);
    // A unit that was never set comes back as an empty string, not as null.
    EXPECT_NE(unit.m_str, nullptr);
    EXPECT_EQ(md->put_UnitByID(lw::kMetaAxisValue, 1, CComBSTR("nm")), S_OK);
    // Taking the address of a CComBSTR gives its raw pointer without freeing the string, so it is
    // emptied before being filled again.
    unit.Empty();
    EXPECT_EQ(md->get_UnitByID(lw::kMetaAxisValue, 1, &unit), S_OK);
    EXPECT_EQ(unit.ToUtf8(), "nm");
    // A unit alone is no value.
    EXPECT_EQ(Read(md, lw::kMetaAxisValue, 1, 0), "<fail>");
}

// Values out of range, empty or null names and a variant of the wrong kind give E_INVALIDARG; null
// out pointers give E_POINTER. The limits are tried one step outside: dimension -2, and one above
// the largest dimension and sample.
TEST_F(MetaDataTest, BadArgumentsAreRefused)
{
    LONG id = Id(md, "history.bad.x");
    CComVariant v;
    EXPECT_EQ(md->get_ValueByID(0, -1, 0, &v), E_INVALIDARG);
    EXPECT_EQ(md->get_ValueByID(1 << 30, -1, 0, &v), E_INVALIDARG);
    EXPECT_EQ(md->put_ValueByID(id, -2, 0, CComVariant(1.0)), E_INVALIDARG);
    EXPECT_EQ(md->put_ValueByID(id, lw::kMetaMaxDimension + 1, 0, CComVariant(1.0)), E_INVALIDARG);
    EXPECT_EQ(md->put_ValueByID(id, 1, lw::kMetaMaxSample + 1, CComVariant(1.0)), E_INVALIDARG);
    EXPECT_EQ(md->put_IndexedValueByID(id, -1, 1, CComVariant(1.0)), E_INVALIDARG);
    // Sample 0 means the whole dimension in put_ValueByID, but the indexed call accepts only
    // single elements, counted from 1.
    EXPECT_EQ(md->put_IndexedValueByID(id, 1, 0, CComVariant(1.0)), E_INVALIDARG);
    EXPECT_EQ(md->SetLinearValueByID(id, -1, 0.0, 1.0), E_INVALIDARG);
    EXPECT_EQ(md->put_Value(CComBSTR(""), -1, 0, CComVariant(1.0)), E_INVALIDARG);
    LONG none = 0;
    EXPECT_EQ(md->AddID(nullptr, &none), E_INVALIDARG);
    EXPECT_EQ(md->get_ValueByID(id, -1, 0, nullptr), E_POINTER);
    EXPECT_EQ(md->FindIDFromName(CComBSTR("x"), nullptr), E_POINTER);
    CComVariant notArray(3.0);
    EXPECT_EQ(md->put__BaseMetaDataOffset(notArray), E_INVALIDARG);
}

TEST_F(MetaDataTest, ScriptsReachItThroughDispatch)
{
    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(md->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch.p)), S_OK);
    // GetIDsOfNames takes pointers to non-const characters, so the name is kept in a string that
    // can give one.
    std::u16string name = u"Value";
    LPOLESTR names[] = {name.data()};
    DISPID dispid = 0;
    ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &dispid), S_OK);

    // Value("history.disp.x", -1, 0) = "set by a script"; arguments in reverse order.
    VARIANT args[4];
    VariantInit(&args[0]);
    lw::VariantFromUtf8(&args[0], "set by a script");
    VariantInit(&args[1]);
    args[1].vt = VT_I4;
    args[1].lVal = 0;
    VariantInit(&args[2]);
    args[2].vt = VT_I4;
    args[2].lVal = -1;
    VariantInit(&args[3]);
    lw::VariantFromUtf8(&args[3], "history.disp.x");
    // A property put must name its new value with DISPID_PROPERTYPUT, and named arguments come
    // first, so the value is args[0]. The others follow from last to first: sample, dimension,
    // name.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{args, &named, 4, 1};
    EXPECT_EQ(dispatch->Invoke(dispid, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr),
              S_OK);
    // The arguments still belong to the caller after Invoke.
    for (VARIANT& a : args)
        VariantClear(&a);
    EXPECT_EQ(Read(md, Id(md, "history.disp.x"), -1, 0), "set by a script");
}

} // namespace
