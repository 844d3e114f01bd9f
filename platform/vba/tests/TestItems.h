/*
 * Gives macro tests a small COM collection to index, extend and enumerate. ITestItems is the dual
 * interface, its description ties each member to a dispatch id, and CTestItems implements it over
 * a vector of object pointers. The vector owns one reference to each object, released when the
 * collection dies, and every object handed out carries a further reference for the caller.
 * MakeTestItems fills a collection through the same Add that macros call.
 */
#pragma once
// A small collection of test objects for macros: Item by number (from 1) or by name, Count, Add and
// For Each.

#include "TestObject.h"

#include "com/combstr.h"
#include "com/comvariant.h"

#include <vector>

// {6F1C2A10-5B1E-4C8A-9D10-3A00000000A1}
inline constexpr IID IID_ITestItems = {
    0x6F1C2A10, 0x5B1E, 0x4C8A, {0x9D, 0x10, 0x3A, 0x00, 0x00, 0x00, 0x00, 0xA1}};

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
        // Strings are tested before any number conversion, so "2" is looked up as a name and never
        // as position 2. With duplicate names the earliest added wins.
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
        // The conversion is tested first, so lVal is read only once it holds a number. With three
        // items, 3 gives m_items[2], while 0 and 4 give DISP_E_BADINDEX.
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
        // No AddRef here: the vector keeps the reference that came with the new object, and the
        // AddRef below is the caller's.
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

// A collection of objects named by names (one reference for the caller).
inline IDispatch* MakeTestItems(std::initializer_list<const char16_t*> names)
{
    CComObject<CTestItems>* items = nullptr;
    CComObject<CTestItems>::CreateInstance(&items);
    // CreateInstance hands back an object with a count of zero; this reference is the one the
    // caller receives.
    items->AddRef();
    for (const char16_t* name : names) {
        ITestObject* o = nullptr;
        items->Add(CComBSTR(name), &o);
        // Drops only the reference Add returned; the collection's own keeps the object alive.
        o->Release();
    }
    return static_cast<IDispatch*>(static_cast<ITestItems*>(items));
}
