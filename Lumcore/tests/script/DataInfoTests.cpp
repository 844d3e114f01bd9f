// The DataInfo object as scripts use it, the type library VarnokDataDocuments, and the conversions
// between pixel types and the scripts' data kinds.

#include "ScriptCall.h"

#include "VarnokDataDocuments.h"
#include "VkDataInfo.h"

#include "PixelTypes.h"

#include "com/combstr.h"
#include "com/errorinfo.h"
#include "com/objbase.h"
#include "com/safearray.h"

#include <gtest/gtest.h>

namespace
{

using lw::test::Arg;
using lw::test::Get;
using lw::test::Put;

// Creation goes through the ProgID and the class factory, as a script's New would, so the class
// must be registered before these tests run. A failure is only recorded by EXPECT and the pointer
// comes back null, so a caller that goes on using it should assert it first.
CComPtr<IDispatch> NewDataInfo()
{
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(u"LumCore.DataInfo", &clsid), S_OK);
    CComPtr<IDispatch> info;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&info)),
              S_OK);
    return info;
}

TEST(DataInfo, ANewDescriptionIsAnEightBitImageOfThreeChannels)
{
    // Nothing is written to the object in this test, so the values below are the defaults that
    // every other test starts from.
    CComPtr<IDispatch> info = NewDataInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(Get(info, "Dimensions").lng(), 3);
    EXPECT_EQ(Get(info, "MaxDimensions").lng(), 5);
    EXPECT_EQ(Get(info, "DataType").lng(), vkUnsignedInteger);
    EXPECT_EQ(Get(info, "ViewCount").lng(), 1);
    // Index 0 is not an axis but the bits per sample; 1 to 5 are the axes. Dimensions of 3
    // therefore covers ch, x and y, while z and t already have a label and a unit with size 0.
    const LONG sizes[6] = {8, 3, 256, 256, 0, 0};
    const char* labels[6] = {"intensity", "ch", "x", "y", "z", "t"};
    const char* units[6] = {"ADC-units", "channels", "pixels", "lines", "frames", "volumes"};
    for (int a = 0; a < 6; ++a) {
        EXPECT_EQ(Get(info, "Size", {a}).lng(), sizes[a]) << a;
        EXPECT_EQ(Get(info, "StartIndex", {a}).lng(), 0) << a;
        EXPECT_EQ(Get(info, "Increment", {a}).lng(), 0) << a;
        EXPECT_EQ(Get(info, "Label", {a}).str(), labels[a]) << a;
        EXPECT_EQ(Get(info, "Unit", {a}).str(), units[a]) << a;
    }
    // An unset field reads as the size; positions count from the origin.
    EXPECT_EQ(Get(info, "Field", {2}).dbl(), 256.0);
    EXPECT_EQ(Get(info, "Position", {2, 1}).str(), "0");
    // Positions are numbered from 1 and come as text. With field 256 over 256 elements the step is
    // 1, so element 256 lies at 0 + 255 * 1 = 255. The numbers just outside, 0 and 257, are
    // refused.
    EXPECT_EQ(Get(info, "Position", {2, 256}).str(), "255");
    EXPECT_EQ(Get(info, "Position", {2, 0}).hr, E_FAIL);
    EXPECT_EQ(Get(info, "Position", {2, 257}).hr, E_FAIL);
    EXPECT_EQ(Get(info, "Title").str(), "");
    EXPECT_EQ(Get(info, "StoragePath").str(), "");
    // Its own metadata object.
    EXPECT_TRUE(Get(info, "MetaData").object());
}

TEST(DataInfo, RefusalsNameTheirRule)
{
    CComPtr<IDispatch> info = NewDataInfo();
    // The calls run while the array is being filled, in the order written and on one shared
    // object. Each CallResult keeps its own code and text, so the loop can compare them
    // afterwards. An empty text means that the refusal carries a code alone.
    struct Case {
        const char* what;
        lw::test::CallResult result;
        HRESULT hr;
        const char* error;
    } cases[] = {
        {"Label(6)", Get(info, "Label", {6}), E_FAIL, "Dimension between 0 and 5, 0 is reserved for bits."},
        {"Size(-1)", Get(info, "Size", {-1}), E_FAIL, "Dimension between 0 and 5, 0 is reserved for bits."},
        {"Dimensions 0", Put(info, "Dimensions", {0}), E_FAIL,
         "Dimension between 1 And 5. 0 is not allowed and reserved for bits. "},
        {"Dimensions 6", Put(info, "Dimensions", {6}), E_FAIL,
         "Dimension between 1 And 5. 0 is not allowed and reserved for bits. "},
        {"Size -1", Put(info, "Size", {2, -1}), E_FAIL, "Negative values are not allowed."},
        {"Increment -1", Put(info, "Increment", {2, -1}), E_INVALIDARG, ""},
        {"StartIndex -1", Put(info, "StartIndex", {2, -1}), E_INVALIDARG, ""},
        {"Positions put", Put(info, "Positions", {2, 1}), E_NOTIMPL, ""},
        {"Positions of an empty axis", Get(info, "Positions", {4}), E_FAIL, "failure to allocate array"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result.hr, c.hr) << c.what;
        EXPECT_EQ(c.result.error, c.error) << c.what;
    }
    // The refused puts must leave no trace: the puts of 0 and 6 leave Dimensions at 3, and the put
    // of -1 leaves the size of axis 2 at 256.
    EXPECT_EQ(Get(info, "Dimensions").lng(), 3);
    EXPECT_EQ(Get(info, "Size", {2}).lng(), 256);
    // Their own defaults and positive values are accepted; Size(5) needs no Dimensions of 5.
    EXPECT_TRUE(Put(info, "Increment", {2, 0}).ok());
    EXPECT_TRUE(Put(info, "StartIndex", {2, 3}).ok());
    EXPECT_EQ(Get(info, "StartIndex", {2}).lng(), 3);
    EXPECT_TRUE(Put(info, "Size", {5, 7}).ok());
    EXPECT_EQ(Get(info, "Size", {5}).lng(), 7);

    // The error information names the class's ProgID and is offered for the newest interface.
    CComPtr<IDataInfo1> typed;
    ASSERT_EQ(info->QueryInterface(IID_IDataInfo1, reinterpret_cast<void**>(&typed)), S_OK);
    // This goes through the typed interface, because the test wants to read the thread's error
    // object itself. vkDimFirst is 2, the same axis as in the late bound calls above.
    EXPECT_EQ(typed->put_Size(vkDimFirst, -1), E_FAIL);
    CComPtr<IErrorInfo> error;
    // GetErrorInfo hands the error object over and clears it for the thread, so it has to follow
    // the failing call directly and works only once for each failure.
    ASSERT_EQ(GetErrorInfo(0, &error), S_OK);
    CComBSTR source, description;
    error->GetSource(&source.m_str);
    error->GetDescription(&description.m_str);
    EXPECT_EQ(source.ToUtf8(), "LumCore.DataInfo.1");
    EXPECT_EQ(description.ToUtf8(), "Negative values are not allowed.");
    CComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(info->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDataInfo), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDataInfo1), S_FALSE);
}

TEST(DataInfo, CalibrationGivesPositionsUntilATextFreezesThem)
{
    CComPtr<IDispatch> info = NewDataInfo();
    // The step is field divided by size: 100 / 4 = 25. From the origin 10 the four elements lie at
    // 10, 35, 60 and 85. The field spans four whole steps, so its far end, 110, is no position.
    ASSERT_TRUE(Put(info, "Field", {2, 100.0}).ok());
    ASSERT_TRUE(Put(info, "Size", {2, 4}).ok());
    ASSERT_TRUE(Put(info, "Origin", {2, 10.0}).ok());
    const char* linear[4] = {"10", "35", "60", "85"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Get(info, "Position", {2, i + 1}).str(), linear[i]);
    lw::test::CallResult positions = Get(info, "Positions", {2});
    ASSERT_TRUE(positions.ok());
    ASSERT_EQ(positions.value.vt, VT_ARRAY | VT_VARIANT);
    LONG low = 0, high = 0;
    // The array counts from 1 like Position, so the same number addresses the same element through
    // both members. A caller that assumes a lower bound of 0 would be off by one.
    SafeArrayGetLBound(positions.value.parray, 1, &low);
    SafeArrayGetUBound(positions.value.parray, 1, &high);
    EXPECT_EQ(low, 1);
    EXPECT_EQ(high, 4);
    // Element 2 is 10 + 25 = 35. It arrives as a double here, whereas Position gives the same
    // value as text.
    LONG index = 2;
    CComVariant second;
    SafeArrayGetElement(positions.value.parray, &index, &second);
    EXPECT_EQ(second.vt, VT_R8);
    EXPECT_EQ(second.dblVal, 35.0);

    // Writing one text turns the calibrated axis into an explicit one. The field drops to 0, the
    // values computed so far stay as the elements' own, and only element 3 changes from 60 to "a".
    ASSERT_TRUE(Put(info, "Position", {2, 3, "a"}).ok());
    EXPECT_EQ(Get(info, "Field", {2}).dbl(), 0.0);
    EXPECT_EQ(Get(info, "Position", {2, 1}).str(), "10");
    EXPECT_EQ(Get(info, "Position", {2, 3}).str(), "a");
    positions = Get(info, "Positions", {2});
    index = 3;
    CComVariant third;
    SafeArrayGetElement(positions.value.parray, &index, &third);
    // The element types in one array can differ: a text comes as a BSTR, a calibrated value as a
    // double. Readers must look at vt before they take a value.
    ASSERT_EQ(third.vt, VT_BSTR);
    EXPECT_EQ(lw::Utf16ToUtf8(third.bstrVal), "a");

    // An explicit axis without texts answers S_FALSE and empty elements.
    ASSERT_TRUE(Put(info, "Field", {3, 0.0}).ok());
    ASSERT_TRUE(Put(info, "Size", {3, 4}).ok());
    CComPtr<IDataInfo1> typed;
    ASSERT_EQ(info->QueryInterface(IID_IDataInfo1, reinterpret_cast<void**>(&typed)), S_OK);
    // A null BSTR counts as an empty string in COM, so the S_FALSE is what tells a missing text
    // from one that was set to be empty.
    BSTR none = nullptr;
    EXPECT_EQ(typed->get_Position(vkDimSecond, 1, &none), S_FALSE);
    EXPECT_EQ(none, nullptr);
    // The same through the script's late binding.
    const auto late = Get(info, "Position", {3, 1});
    EXPECT_EQ(late.hr, S_FALSE);
    EXPECT_EQ(late.value.vt, VT_BSTR);
    EXPECT_EQ(late.value.bstrVal, nullptr);
    positions = Get(info, "Positions", {3});
    index = 1;
    CComVariant empty;
    SafeArrayGetElement(positions.value.parray, &index, &empty);
    EXPECT_EQ(empty.vt, VT_EMPTY);
}

TEST(DataDocumentsLibrary, TheTypeLibraryDescribesTheObjectsAndEnumerations)
{
    CComPtr<ITypeLib> lib;
    // The library is looked up in the registry by its id and version 1.0, so this fails when the
    // type library has not been registered, even if the objects themselves work.
    ASSERT_EQ(LoadRegTypeLib(LIBID_VarnokDataDocuments, 1, 0, 0, &lib), S_OK);
    CComBSTR name, help;
    // Index -1 asks for the documentation of the library itself and not of one of its types.
    ASSERT_EQ(lib->GetDocumentation(-1, &name.m_str, &help.m_str, nullptr, nullptr), S_OK);
    EXPECT_EQ(name.ToUtf8(), "VarnokDataDocuments");
    EXPECT_EQ(help.ToUtf8(), "Varnok Qz-K7 Data Documents 1.0 Type Library");

    // Enumeration values by name, as scripts use them.
    struct Value {
        const char* enumeration;
        const char* name;
        LONG value;
    } values[] = {{"VkSpot", "vkRectangle", 3},
                  {"VkDimension", "vkDimFirst", 2},
                  {"VkFormat", "vkNon", -1},
                  {"VkFormat", "vkIds", 0},
                  {"VkFormat", "vkTiff", 1},
                  {"VkFormat", "vkAvi", 2},
                  {"VkFormat", "vkBmp", 3},
                  {"VkFormat", "vkXls", 4},
                  {"VkTiffSubFormat", "vkTiffData1Channel16BitsFullScale", 261},
                  {"vkWindowState", "vkIconized", 2},
                  {"VkPromptForFileNameMode", "vkPromptForFileNameModeNever", 2}};
    for (const Value& v : values) {
        bool found = false;
        // Types are searched by name because their index depends on the order in which the library
        // was built. The search ends once the constant is found.
        for (UINT i = 0; i < lib->GetTypeInfoCount() && !found; ++i) {
            CComBSTR typeName;
            lib->GetDocumentation(static_cast<INT>(i), &typeName.m_str, nullptr, nullptr, nullptr);
            if (typeName.ToUtf8() != v.enumeration)
                continue;
            CComPtr<ITypeInfo> type;
            ASSERT_EQ(lib->GetTypeInfo(i, &type), S_OK);
            // The attribute block belongs to the type info and must be given back with
            // ReleaseTypeAttr, as must each VARDESC below. The count cVars is read from it, so it
            // is released only after the inner loop.
            TYPEATTR* attr = nullptr;
            ASSERT_EQ(type->GetTypeAttr(&attr), S_OK);
            EXPECT_EQ(attr->typekind, TKIND_ENUM);
            for (UINT k = 0; k < attr->cVars; ++k) {
                VARDESC* var = nullptr;
                type->GetVarDesc(k, &var);
                CComBSTR constant;
                UINT n = 0;
                type->GetNames(var->memid, &constant.m_str, 1, &n);
                if (constant.ToUtf8() == v.name) {
                    found = true;
                    // lpvarValue is the member of the union that holds a constant's value. It is
                    // valid here because the members of an enumeration are constants.
                    EXPECT_EQ(var->lpvarValue->lVal, v.value) << v.name;
                }
                type->ReleaseVarDesc(var);
            }
            type->ReleaseTypeAttr(attr);
        }
        // Without this check a misspelt or dropped constant would pass unnoticed, since the
        // comparison of values runs only on a match.
        EXPECT_TRUE(found) << v.name;
    }

    // The DataDocument coclass: IDataDocument by default, the events as its source.
    CComPtr<ITypeInfo> coclass;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(CLSID_DataDocument, &coclass), S_OK);
    HREFTYPE ref = 0;
    // Index 0 is the first interface listed for the coclass. The call yields only a handle, which
    // GetRefTypeInfo turns into the type info whose guid can be compared.
    ASSERT_EQ(coclass->GetRefTypeOfImplType(0, &ref), S_OK);
    CComPtr<ITypeInfo> first;
    ASSERT_EQ(coclass->GetRefTypeInfo(ref, &first), S_OK);
    TYPEATTR* attr = nullptr;
    first->GetTypeAttr(&attr);
    EXPECT_EQ(attr->guid, IID_IDataDocument);
    first->ReleaseTypeAttr(attr);
}

TEST(DataDocumentsLibrary, PixelTypesAndDataKinds)
{
    // Each row checks two independent conversions of one pixel type. Boolean and complex pixels
    // have no matching variant type and give VT_EMPTY, yet their data kind still reads as signed
    // integer, so the kind alone does not tell whether a pixel can be handed to a script.
    struct Row {
        int pixelType;
        int dataType;
        VARTYPE vt;
    } rows[] = {{ptByte, vkUnsignedInteger, VT_UI1},   {ptChar, vkSignedInteger, VT_I1},
                {ptWord, vkUnsignedInteger, VT_UI2},   {ptShort, vkSignedInteger, VT_I2},
                {ptLong, vkSignedInteger, VT_I4},      {ptFloat, vkFloatingPoint, VT_R4},
                {ptDouble, vkFloatingPoint, VT_R8},    {ptBoolean, vkSignedInteger, VT_EMPTY},
                {ptComplex, vkSignedInteger, VT_EMPTY}};
    for (const Row& r : rows) {
        EXPECT_EQ(PixelTypeToDataType(r.pixelType), r.dataType) << r.pixelType;
        EXPECT_EQ(PixelTypeToVarType(r.pixelType), r.vt) << r.pixelType;
    }
    // Doubleword samples beyond 24 significant bits would not fit a script's long exactly.
    EXPECT_EQ(PixelTypeToDataType(ptDoubleword), vkUnsignedInteger);
    // The second argument is the number of significant bits. 24 is the last count that stays an
    // integer, and 25 goes to a double, which holds any 32 bit integer exactly. Without the
    // argument the wide case is assumed.
    EXPECT_EQ(PixelTypeToVarType(ptDoubleword, 24), VT_UI4);
    EXPECT_EQ(PixelTypeToVarType(ptDoubleword, 25), VT_R8);
    EXPECT_EQ(PixelTypeToVarType(ptDoubleword), VT_R8);

    EXPECT_EQ(DataTypeToPixelType(8, vkUnsignedInteger), ptByte);
    // Bit counts between the storage widths round up: 12 bits need a 16 bit word, and 17 is the
    // first count that needs a doubleword.
    EXPECT_EQ(DataTypeToPixelType(12, vkUnsignedInteger), ptWord);
    EXPECT_EQ(DataTypeToPixelType(17, vkUnsignedInteger), ptDoubleword);
    EXPECT_EQ(DataTypeToPixelType(32, vkFloatingPoint), ptFloat);
    EXPECT_EQ(DataTypeToPixelType(64, vkFloatingPoint), ptDouble);
    EXPECT_EQ(DataTypeToPixelType(8, vkSignedInteger), ptChar);
    // A kind of 7 takes the same way as signed integers, so 16 bits give ptShort and not an error.
    EXPECT_EQ(DataTypeToPixelType(16, 7), ptShort);
    EXPECT_EQ(DataTypeToPixelType(32, vkSignedInteger), ptLong);
}

} // namespace
