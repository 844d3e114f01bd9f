// A multi-channel map saved into and loaded from a property bag.

#include "TintsetTest.h"

#include "com/comvariant.h"
#include "com/persist.h"

#include <map>
#include <string>

using namespace tintset_test;

namespace
{

// Keeps what is written; Read converts to the type asked for.
class TestBag final : public IPropertyBag
{
  public:
    // Clears the result before the interface check, so a refused request leaves a null pointer
    // behind.
    STDMETHOD(QueryInterface)(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (iid != IID_IUnknown && iid != IID_IPropertyBag)
            return E_NOINTERFACE;
        *object = static_cast<IPropertyBag*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    // The bags are local variables of the tests, so reaching zero frees nothing.
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    // The incoming vt names the type wanted. VT_EMPTY accepts the value as it was stored; any
    // other type goes through VariantChangeType, so the text "65280" can be read as a number. An
    // unknown name answers E_INVALIDARG and leaves the value alone.
    STDMETHOD(Read)(LPCOLESTR name, VARIANT* value, IErrorLog*) override
    {
        auto it = values.find(name);
        if (it == values.end())
            return E_INVALIDARG;
        if (value->vt == VT_EMPTY)
            return VariantCopy(value, &it->second);
        return VariantChangeType(value, &it->second, 0, value->vt);
    }
    STDMETHOD(Write)(LPCOLESTR name, VARIANT* value) override
    {
        // A second write under the same name replaces the first.
        values[name] = *value;
        return S_OK;
    }

    std::map<std::u16string, CComVariant> values;
    ULONG refs = 1;
};

// Converts to UTF-8 so that names compare directly with narrow literals.
std::string NameOf(IMultiChannelColorMap* map)
{
    CComBSTR name;
    map->get_Name(&name);
    return name.ToUtf8();
}

COLORREF ColorOf(IMultiChannelColorMap* map)
{
    COLORREF c = 0;
    map->get_Color(&c);
    return c;
}

using PersistTest = TintsetTest;

TEST_F(PersistTest, MapSavesNameAndColourAndLoadsThemBack)
{
    CComPtr<IMultiChannelColorMap> map = Create<IMultiChannelColorMap>(CLSID_MultiChannelColorMap);
    // The colour is set before the name, because setting a colour replaces the name with one made
    // from it.
    map->put_Color(0x0080FF);
    map->put_Name(CComBSTR("orange"));
    CComPtr<IPersistPropertyBag> persist;
    ASSERT_EQ(S_OK, map.QueryInterface(&persist));
    CComPtr<IPersist> plain;
    ASSERT_EQ(S_OK, map.QueryInterface(&plain));
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(S_OK, plain->GetClassID(&clsid));
    EXPECT_EQ(CLSID_MultiChannelColorMap, clsid);
    // InitNew does not reset the map: the save that follows still delivers the name and colour set
    // above.
    EXPECT_EQ(S_OK, persist->InitNew());

    TestBag bag;
    ASSERT_EQ(S_OK, persist->Save(&bag, TRUE, TRUE));
    ASSERT_EQ(2u, bag.values.size());
    EXPECT_EQ("orange", CComBSTR(bag.values[u"Name"].bstrVal).ToUtf8());
    CComVariant colour;
    // The stored type of the colour is left open; it is converted into a separate variant before
    // the comparison.
    ASSERT_EQ(S_OK, VariantChangeType(&colour, &bag.values[u"Color"], 0, VT_I4));
    EXPECT_EQ(0x0080FF, colour.lVal);

    CComPtr<IMultiChannelColorMap> loaded = Create<IMultiChannelColorMap>(CLSID_MultiChannelColorMap);
    CComPtr<IPersistPropertyBag> loader;
    ASSERT_EQ(S_OK, loaded.QueryInterface(&loader));
    ASSERT_EQ(S_OK, loader->Load(&bag, nullptr));
    // A COLORREF keeps red in the lowest byte: 0x0080FF is red FF, green 80, blue 00, hence the
    // name #FF8000 below.
    EXPECT_EQ(0x0080FFu, ColorOf(loaded));
    // The colour is put after the name and renames the map.
    EXPECT_EQ("#FF8000", NameOf(loaded));
    LONG invert = 1;
    loaded->get_InvertOverload(&invert);
    EXPECT_EQ(0, invert);
}

// Entries missing from the bag are no failure; the map keeps what it had. Three bags in turn
// supply only a name, only a colour, and nothing.
TEST_F(PersistTest, MapLoadSkipsWhatTheBagLacks)
{
    CComPtr<IMultiChannelColorMap> map = Create<IMultiChannelColorMap>(CLSID_MultiChannelColorMap);
    CComPtr<IPersistPropertyBag> persist;
    ASSERT_EQ(S_OK, map.QueryInterface(&persist));

    TestBag bag;
    bag.values[u"Name"] = CComVariant("only a name");
    ASSERT_EQ(S_OK, persist->Load(&bag, nullptr));
    EXPECT_EQ("only a name", NameOf(map));
    // The colour of a new map, red, is still there. As no colour was loaded, the name was not
    // replaced either.
    EXPECT_EQ(0x0000FFu, ColorOf(map));

    // Colour kept as text, as a file would.
    TestBag colourOnly;
    // 65280 is 0x00FF00, pure green, so the loaded colour also changes the name to #00FF00.
    colourOnly.values[u"Color"] = CComVariant("65280");
    ASSERT_EQ(S_OK, persist->Load(&colourOnly, nullptr));
    EXPECT_EQ(0x00FF00u, ColorOf(map));
    EXPECT_EQ("#00FF00", NameOf(map));

    TestBag empty;
    EXPECT_EQ(S_OK, persist->Load(&empty, nullptr));
    EXPECT_EQ("#00FF00", NameOf(map));
    EXPECT_EQ(E_POINTER, persist->Load(nullptr, nullptr));
    EXPECT_EQ(E_POINTER, persist->Save(nullptr, FALSE, FALSE));
}

} // namespace
