#pragma once
// Fixtures of the macro engine's tests: an engine on an initialised thread, a small collection of
// test objects, and runs of small programs.

#include "TestObject.h"

#include "vba/engine.h"

#include "com/combstr.h"
#include "com/comvariant.h"
#include "com/objbase.h"

#include <gtest/gtest.h>

#include <string>

// {6F1C2A10-5B1E-4C8A-9D10-3A00000000A1}
inline constexpr IID IID_ITestItems = {
    0x6F1C2A10, 0x5B1E, 0x4C8A, {0x9D, 0x10, 0x3A, 0x00, 0x00, 0x00, 0x00, 0xA1}};

// A collection of test objects: Item by number (from 1) or by name, Count, Add, For Each.
struct ITestItems : IDispatch {
    STDMETHOD(get_Count)(LONG* count) = 0;
    STDMETHOD(Item)(VARIANT index, ITestObject** item) = 0;
    STDMETHOD(Add)(BSTR name, ITestObject** item) = 0;
    STDMETHOD(get__NewEnum)(IUnknown** enumerator) = 0;
};
QZ_INTERFACE_ID(ITestItems, IID_ITestItems);

QZ_INTERFACE_DESCRIPTION(ITestItems)
{
    static const lw::InterfaceDesc& desc =
        lw::Describe<ITestItems>("ITestItems", lw::kDualHidden)
            .Get<&ITestItems::get_Count>(1, "Count")
            .Method<&ITestItems::Item>(DISPID_VALUE, "Item", {"index"})
            .Method<&ITestItems::Add>(2, "Add", {"name"})
            .Get<&ITestItems::get__NewEnum>(DISPID_NEWENUM, "_NewEnum", {}, VT_EMPTY, FUNCFLAG_FRESTRICTED);
    return desc;
}

class CTestItems : public CComObjectRootEx<CComSingleThreadModel>,
                   public IDispatchImpl<ITestItems, &IID_ITestItems>
{
  public:
    BEGIN_COM_MAP(CTestItems)
    COM_INTERFACE_ENTRY(ITestItems)
    COM_INTERFACE_ENTRY2(IDispatch, ITestItems)
    END_COM_MAP()

    ~CTestItems()
    {
        for (ITestObject* o : m_items)
            o->Release();
    }
    STDMETHOD(get_Count)(LONG* count) override
    {
        *count = static_cast<LONG>(m_items.size());
        return S_OK;
    }
    STDMETHOD(Item)(VARIANT index, ITestObject** item) override
    {
        *item = nullptr;
        if (index.vt == VT_BSTR) {
            for (ITestObject* o : m_items) {
                CComBSTR name;
                o->get_Name(&name);
                if (name == static_cast<LPCOLESTR>(index.bstrVal)) {
                    *item = o;
                    o->AddRef();
                    return S_OK;
                }
            }
            return E_INVALIDARG;
        }
        CComVariant n;
        if (FAILED(n.ChangeType(VT_I4, &index)) || n.lVal < 1 || n.lVal > static_cast<LONG>(m_items.size()))
            return DISP_E_BADINDEX;
        *item = m_items[static_cast<size_t>(n.lVal - 1)];
        (*item)->AddRef();
        return S_OK;
    }
    STDMETHOD(Add)(BSTR name, ITestObject** item) override
    {
        ITestObject* o = NewTestObject();
        o->put_Name(name);
        m_items.push_back(o);
        o->AddRef();
        *item = o;
        return S_OK;
    }
    STDMETHOD(get__NewEnum)(IUnknown** enumerator) override
    {
        std::vector<CComVariant> items;
        for (ITestObject* o : m_items)
            items.emplace_back(static_cast<IDispatch*>(o));
        IEnumVARIANT* e = nullptr;
        HRESULT hr = lw::CreateEnumVariant(items.data(), items.data() + items.size(), &e);
        *enumerator = e;
        return hr;
    }

    std::vector<ITestObject*> m_items;
};

class VbaTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        engine = std::make_unique<lw::vba::Engine>();
        engine->AddTypeLibrary(TestLibrary());
        engine->SetDebugPrintHook([this](const std::string& line) { printed += line + "|"; });
    }
    void TearDown() override
    {
        engine.reset();
        CoUninitialize();
    }

    // A collection "Items" of three objects named a, b, c.
    IDispatch* MakeItems()
    {
        CComObject<CTestItems>* items = nullptr;
        CComObject<CTestItems>::CreateInstance(&items);
        items->AddRef();
        for (const char16_t* name : {u"a", u"b", u"c"}) {
            ITestObject* o = nullptr;
            items->Add(CComBSTR(name), &o);
            o->Release();
        }
        return static_cast<IDispatch*>(static_cast<ITestItems*>(items));
    }

    // Runs Function Main of a module holding text; the result as CStr gives it, or "Error <n>: <text>
    // @<line>" for an error.
    std::string Result(const std::string& text)
    {
        lw::vba::Project& project = engine->DefaultProject();
        project.RemoveModule("Test");
        project.AddModule("Test", text);
        lw::vba::Error error;
        CComVariant result;
        HRESULT hr = engine->Run("Test.Main", &error, {}, &result);
        if (FAILED(hr))
            return "Error " + std::to_string(error.number) + ": " + error.text + " @" +
                   std::to_string(error.line);
        return lw::vba::VariantToText(result);
    }

    std::unique_ptr<lw::vba::Engine> engine;
    std::string printed;
};
