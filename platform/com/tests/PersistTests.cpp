// Saving and loading an object's properties through a property bag.

#include "ComTest.h"
#include "TestObject.h"

#include "com/comptr.h"
#include "com/persist.h"

#include <map>
#include <string>

namespace
{

// A bag over a map; Read converts to the type asked for, as containers' bags do.
class TestBag final : public IPropertyBag
{
  public:
    STDMETHOD(QueryInterface)(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (iid != IID_IUnknown && iid != IID_IPropertyBag)
            return E_NOINTERFACE;
        *object = static_cast<IPropertyBag*>(this);
        // The pointer handed out carries a reference, which the caller gives back with Release.
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    // Does not delete at 0, because the tests keep the bag on the stack.
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    STDMETHOD(Read)(LPCOLESTR name, VARIANT* value, IErrorLog*) override
    {
        auto it = values.find(name);
        // Loading treats this failure as a missing property and goes on, unlike a value that is
        // there but cannot be converted.
        if (it == values.end())
            return E_INVALIDARG;
        // Noted before the conversion, so a test can see which type the loader asked for.
        asked[name] = value->vt;
        // An empty variant names no wanted type, so the stored value is copied as it is.
        if (value->vt == VT_EMPTY)
            return VariantCopy(value, &it->second);
        // Converts from whatever type is stored, such as the text "5" to a number, and passes a
        // failed conversion back to the loader.
        return VariantChangeType(value, &it->second, 0, value->vt);
    }
    STDMETHOD(Write)(LPCOLESTR name, VARIANT* value) override
    {
        // Keeps a copy of the caller's variant, replacing any earlier value of that name.
        values[name] = *value;
        return S_OK;
    }

    std::map<std::u16string, CComVariant> values;
    std::map<std::u16string, VARTYPE> asked;
    ULONG refs = 1;
};

// Pairs each name in the bag with the dispatch id of its property. The order matters to the tests:
// Visible comes before Color, so a load that fails at Visible never reaches Color. The calls pass
// the length, 3, by hand.
const lw::BagProperty kProperties[] = {
    {u"Name", kDispName}, {u"Visible", kDispVisible}, {u"Color", kDispColor}};

using PersistTest = ComTest;

// Takes three properties from one object through the bag into a second one, which must end up with
// the same values even though Color is swapped for text on the way.
TEST_F(PersistTest, SavedPropertiesLoadIntoAnotherObject)
{
    CComPtr<ITestObject> saved, loaded;
    saved.Attach(NewTestObject());
    loaded.Attach(NewTestObject());
    ASSERT_TRUE(saved && loaded);
    saved->put_Name(CComBSTR("kept"));
    saved->put_Visible(VARIANT_TRUE);
    saved->put_Color(tcBlue);

    TestBag bag;
    ASSERT_EQ(S_OK, lw::SavePropertiesToBag(saved, kProperties, 3, &bag));
    ASSERT_EQ(3u, bag.values.size());
    EXPECT_EQ(VT_BSTR, bag.values[u"Name"].vt);
    EXPECT_EQ(VT_BOOL, bag.values[u"Visible"].vt);

    // Values kept as text, as a file-backed bag would: each is read as the property's own type.
    bag.values[u"Color"] = CComVariant("5");
    ASSERT_EQ(S_OK, lw::LoadPropertiesFromBag(loaded, kProperties, 3, &bag, nullptr));
    EXPECT_EQ(VT_BSTR, bag.asked[u"Name"]);
    EXPECT_EQ(VT_BOOL, bag.asked[u"Visible"]);
    CComBSTR name;
    // Starts opposite to the expected value, as color does below, so a getter that wrote nothing
    // would fail the checks.
    VARIANT_BOOL visible = VARIANT_FALSE;
    TestColor color = tcRed;
    loaded->get_Name(&name);
    loaded->get_Visible(&visible);
    loaded->get_Color(&color);
    EXPECT_EQ("kept", name.ToUtf8());
    EXPECT_EQ(VARIANT_TRUE, visible);
    EXPECT_EQ(tcBlue, color);
}

TEST_F(PersistTest, LoadSkipsMissingPropertiesAndStopsAtABadOne)
{
    CComPtr<ITestObject> object;
    object.Attach(NewTestObject());
    ASSERT_TRUE(object);

    TestBag bag;
    bag.values[u"Color"] = CComVariant(LONG(tcGreen));
    // The bag holds nothing but Color, yet the load succeeds: Name and Visible are passed over,
    // and the name stays "test", the one a new object has.
    ASSERT_EQ(S_OK, lw::LoadPropertiesFromBag(object, kProperties, 3, &bag, nullptr));
    CComBSTR name;
    TestColor color = tcRed;
    object->get_Name(&name);
    object->get_Color(&color);
    EXPECT_EQ("test", name.ToUtf8());
    EXPECT_EQ(tcGreen, color);

    // A value the bag holds but cannot give as the property's type fails the load there.
    bag.values[u"Visible"] = CComVariant("not a truth value");
    bag.values[u"Color"] = CComVariant(LONG(tcBlue));
    // Name is missing and skipped, then the text for Visible cannot become a truth value, so the
    // load ends there. Color keeps the green of the first load although the bag now holds blue.
    EXPECT_TRUE(FAILED(lw::LoadPropertiesFromBag(object, kProperties, 3, &bag, nullptr)));
    object->get_Color(&color);
    EXPECT_EQ(tcGreen, color);

    // A null bag on loading and a null object on saving are both refused with E_POINTER.
    EXPECT_EQ(E_POINTER, lw::LoadPropertiesFromBag(object, kProperties, 3, nullptr, nullptr));
    EXPECT_EQ(E_POINTER, lw::SavePropertiesToBag(nullptr, kProperties, 3, &bag));
}

} // namespace
