#pragma once
// What every class of the colour-scheme server shares: the module's lock count, the two error
// reports, the object root, in-process creation and the collection and enumerator templates.

#include "Tintset/Tintset.h"

#include "com/combstr.h"
#include "com/comobj.h"
#include "com/comptr.h"
#include "com/comvariant.h"
#include "com/dispimpl.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <vector>

namespace lw::tintset
{

// Live objects plus server locks.
std::atomic<LONG>& ModuleLockCount();

// When p is null: "pointer error: <name> == NULL in <file> (<line>)" in a box captioned "Error";
// true when it was null.
bool ReportPointerError(const void* p, const char* name, const char* file, int line);
// A failure is shown in a box captioned "Error" with its code and the call's text; returned as given.
HRESULT ReportResultError(HRESULT hr, const char* call, const char* file, int line);

#define TS_CHECK_POINTER(p, name)                                                                            \
    do {                                                                                                     \
        if (::lw::tintset::ReportPointerError((p), (name), __FILE__, __LINE__))                              \
            return E_POINTER;                                                                                \
    } while (0)
#define TS_REPORT_RESULT(hr, call) ::lw::tintset::ReportResultError((hr), (call), __FILE__, __LINE__)

// The most entries a collection, and the most views or channels a scheme, takes: larger counts
// from a script are refused rather than allocated.
constexpr LONG kMaxCount = 65536;

// Every object of the module holds one lock while it lives.
class CTintsetRoot : public CComObjectRootEx<CComSingleThreadModel>
{
  public:
    CTintsetRoot() { ++ModuleLockCount(); }
    ~CTintsetRoot() { --ModuleLockCount(); }
    CTintsetRoot(const CTintsetRoot&) = delete;
    CTintsetRoot& operator=(const CTintsetRoot&) = delete;
};

// The class factory of clsid from this server's own table (no reference added), or null.
IClassFactory* ServerClassFactory(REFCLSID clsid);

// A new object of one of this server's classes, through its own class table, asked for I.
template <class I> HRESULT CreateServerObject(REFCLSID clsid, I** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    IClassFactory* factory = ServerClassFactory(clsid);
    if (!factory)
        return CLASS_E_CLASSNOTAVAILABLE;
    return factory->CreateInstance(nullptr, QZ_UUIDOF(I), reinterpret_cast<void**>(out));
}

// The dialog library's creator of that name (CreateSchemeDlg, CreateLutColorDlg ...), looked up in
// libTintsetDlg.so: its result, E_FAIL when it handed out nothing, E_NOTIMPL with
// ERROR_CALL_NOT_IMPLEMENTED when the library or the creator is missing.
HRESULT CreateDialogObject(const char* creator, IDispatch** out);
// CreateControl of the schemes: the dialog object from creator, its window as a child of hParent,
// then the scheme handed to it; E_POINTER ("pRSP") when the object has no ITintsetPage.
HRESULT CreateSchemeControl(const char* creator, LONG_PTR hParent, IDispatch* scheme, IDispatch** ppCtrl);

// A copy of a BSTR that may be null: E_OUTOFMEMORY when a non-empty copy cannot be made.
HRESULT CopyBstr(BSTR from, BSTR* to);
// Exact, case-sensitive comparison of two wide strings (null reads as empty).
bool SameText(BSTR a, BSTR b);

template <class A, class B> bool SameObject(A* a, B* b)
{
    if (!a || !b)
        return false;
    CComPtr<IUnknown> ua, ub;
    a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ua));
    b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ub));
    return ua && ua == ub;
}

// T as the inner part of an aggregate: its interfaces' IUnknown members go to the outer object; the
// inner IUnknown keeps T's own count and answers T's interfaces.
template <class T> class CTintsetAggObject final : public T
{
  public:
    explicit CTintsetAggObject(IUnknown* outer) : m_outer(outer) { m_inner.self = this; }
    ~CTintsetAggObject()
    {
        this->m_dwRef = -(INT32_MAX / 2);
        this->FinalRelease();
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** object) override
    {
        return m_outer->QueryInterface(iid, object);
    }
    STDMETHOD_(ULONG, AddRef)() override { return m_outer->AddRef(); }
    STDMETHOD_(ULONG, Release)() override { return m_outer->Release(); }
    IUnknown* Inner() { return &m_inner; }

  private:
    struct InnerUnknown final : IUnknown {
        STDMETHOD(QueryInterface)(REFIID iid, void** object) override
        {
            if (!object)
                return E_POINTER;
            if (iid == IID_IUnknown) {
                *object = static_cast<IUnknown*>(this);
                AddRef();
                return S_OK;
            }
            return self->_InternalQueryInterface(iid, object);
        }
        STDMETHOD_(ULONG, AddRef)() override { return self->InternalAddRef(); }
        STDMETHOD_(ULONG, Release)() override
        {
            ULONG left = self->InternalRelease();
            if (left == 0)
                delete self;
            return left;
        }
        CTintsetAggObject* self = nullptr;
    };
    IUnknown* m_outer;
    InnerUnknown m_inner;
};

// The creator of the standard factory: a new object, or with an outer object the inner part of an
// aggregate (which must be asked for IUnknown, else CLASS_E_NOAGGREGATION).
template <class T> HRESULT CreateTintsetObject(IUnknown* outer, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!outer)
        return lw::CreateComObject<T>(nullptr, iid, object);
    if (iid != IID_IUnknown)
        return CLASS_E_NOAGGREGATION;
    CTintsetAggObject<T>* created = nullptr;
    try {
        created = new CTintsetAggObject<T>(outer);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    created->InternalAddRef();
    HRESULT hr;
    try {
        hr = created->FinalConstruct();
    } catch (...) {
        hr = E_FAIL;
    }
    created->InternalRelease();
    if (FAILED(hr)) {
        delete created;
        return hr;
    }
    return created->Inner()->QueryInterface(IID_IUnknown, object);
}

// ---------------------------------------------------------------------------------------------------
// Enumerators over a collection's live list.

template <class Item, const IID* Iid>
class CEnumItems : public CTintsetRoot, public IEnumTintsetItems<Item, Iid>
{
  public:
    using EnumItf = IEnumTintsetItems<Item, Iid>;
    BEGIN_COM_MAP(CEnumItems)
    COM_INTERFACE_ENTRY(EnumItf)
    END_COM_MAP()

    void Init(IUnknown* owner, const std::vector<CComPtr<Item>>* list, size_t pos)
    {
        m_owner = owner;
        m_list = list;
        m_pos = pos;
    }

    STDMETHOD(Next)(ULONG celt, Item** rgelt, ULONG* pceltFetched) override
    {
        if (!rgelt || (!pceltFetched && celt != 1))
            return E_POINTER;
        ULONG got = 0;
        while (got < celt && m_pos < m_list->size()) {
            Item* item = (*m_list)[m_pos++];
            if (item)
                item->AddRef();
            rgelt[got++] = item;
        }
        if (pceltFetched)
            *pceltFetched = got;
        return got < celt ? S_FALSE : S_OK;
    }
    STDMETHOD(Skip)(ULONG celt) override
    {
        size_t left = m_list->size() - std::min(m_pos, m_list->size());
        if (celt > left) {
            m_pos = m_list->size();
            return S_FALSE;
        }
        m_pos += celt;
        return S_OK;
    }
    STDMETHOD(Reset)() override
    {
        m_pos = 0;
        return S_OK;
    }
    STDMETHOD(Clone)(EnumItf** ppEnum) override
    {
        if (!ppEnum)
            return E_POINTER;
        *ppEnum = nullptr;
        CComObject<CEnumItems>* copy = nullptr;
        HRESULT hr = CComObject<CEnumItems>::CreateInstance(&copy);
        if (FAILED(hr))
            return hr;
        copy->Init(m_owner, m_list, m_pos);
        return copy->QueryInterface(QZ_UUIDOF(EnumItf), reinterpret_cast<void**>(ppEnum));
    }

  private:
    CComPtr<IUnknown> m_owner; // keeps the list alive
    const std::vector<CComPtr<Item>>* m_list = nullptr;
    size_t m_pos = 0;
};

// ---------------------------------------------------------------------------------------------------
// The members every collection shares (Item, _NewEnum, Count, AddItem, RemoveItem).

template <class Itf, class Item, const IID* EnumIid> class CCollectionT : public lw::DispatchImpl<Itf>
{
  public:
    STDMETHOD(get_Item)(LONG index, Item** pVal) override
    {
        if (!pVal)
            return E_POINTER;
        *pVal = nullptr;
        if (index < 0 || static_cast<size_t>(index) >= m_coll.size())
            return E_FAIL;
        *pVal = m_coll[index];
        if (*pVal)
            (*pVal)->AddRef();
        return S_OK;
    }
    STDMETHOD(put_Item)(LONG index, Item* newVal) override
    {
        if (index < 0 || static_cast<size_t>(index) > m_coll.size())
            return E_INVALIDARG;
        if (static_cast<size_t>(index) == m_coll.size())
            return this->AddItem(newVal);
        m_coll[index] = newVal;
        return S_OK;
    }
    STDMETHOD(get__NewEnum)(IUnknown** pVal) override
    {
        if (!pVal)
            return E_POINTER;
        *pVal = nullptr;
        using Enum = CEnumItems<Item, EnumIid>;
        CComObject<Enum>* e = nullptr;
        HRESULT hr = CComObject<Enum>::CreateInstance(&e);
        if (FAILED(hr))
            return hr;
        e->Init(static_cast<Itf*>(this), &m_coll, 0);
        return e->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(pVal));
    }
    STDMETHOD(get_Count)(LONG* pVal) override
    {
        if (!pVal)
            return E_POINTER;
        *pVal = static_cast<LONG>(m_coll.size());
        return S_OK;
    }
    STDMETHOD(put_Count)(LONG newVal) override
    {
        if (newVal > kMaxCount)
            return E_INVALIDARG;
        if (newVal > static_cast<LONG>(m_coll.size()))
            m_coll.resize(static_cast<size_t>(newVal));
        return S_OK;
    }
    STDMETHOD(AddItem)(Item* newVal) override
    {
        if (Size() >= kMaxCount)
            return E_OUTOFMEMORY;
        m_coll.emplace_back(newVal);
        return S_OK;
    }
    STDMETHOD(RemoveItem)(LONG index) override
    {
        if (index < 0 || static_cast<size_t>(index) >= m_coll.size())
            return E_INVALIDARG;
        m_coll.erase(m_coll.begin() + index);
        return S_OK;
    }

    LONG Size() const { return static_cast<LONG>(m_coll.size()); }
    Item* At(LONG index) const
    {
        return index >= 0 && static_cast<size_t>(index) < m_coll.size() ? static_cast<Item*>(m_coll[index])
                                                                        : nullptr;
    }

  protected:
    std::vector<CComPtr<Item>> m_coll;
};

// A map collection with a name.
template <class Itf, class Map, const IID* EnumIid>
class CNamedMapListT : public CCollectionT<Itf, Map, EnumIid>
{
  public:
    STDMETHOD(get_Name)(BSTR* pVal) override
    {
        if (!pVal)
            return E_POINTER;
        return CopyBstr(m_name, pVal);
    }
    STDMETHOD(put_Name)(BSTR newVal) override
    {
        m_name = newVal;
        return S_OK;
    }

  protected:
    CComBSTR m_name;
};

// A named map collection found in by a map's name or by its table.
template <class Itf, class Map, const IID* EnumIid>
class CChannelMapListT : public CTintsetRoot, public CNamedMapListT<Itf, Map, EnumIid>
{
  public:
    // Entries that hold no map are passed over.
    STDMETHOD(FindItemByName)(BSTR name, LONG* index) override
    {
        TS_CHECK_POINTER(index, "index");
        TS_CHECK_POINTER(name, "name");
        *index = -1;
        for (LONG i = 0; i < this->Size(); ++i) {
            CComBSTR itemName;
            if (this->At(i) && SUCCEEDED(this->At(i)->get_Name(&itemName)) && SameText(itemName, name)) {
                *index = i;
                return S_OK;
            }
        }
        return S_FALSE;
    }
    STDMETHOD(FindItemByObject)(Map* pVal, LONG* index) override
    {
        TS_CHECK_POINTER(pVal, "pVal");
        TS_CHECK_POINTER(index, "index");
        *index = -1;
        RGBQUAD* wanted = nullptr;
        pVal->get_Lut(&wanted);
        TS_CHECK_POINTER(wanted, "pNewLut");
        for (LONG i = 0; i < this->Size(); ++i) {
            if (!this->At(i))
                continue;
            RGBQUAD* table = nullptr;
            this->At(i)->get_Lut(&table);
            TS_CHECK_POINTER(table, "pItemLut");
            if (std::memcmp(table, wanted, 257 * sizeof(RGBQUAD)) == 0) {
                *index = i;
                return S_OK;
            }
        }
        return S_FALSE;
    }
};

// Stores true (-1) for any non-zero value.
inline VARIANT_BOOL NormalisedBool(VARIANT_BOOL v)
{
    return v ? VARIANT_TRUE : VARIANT_FALSE;
}

} // namespace lw::tintset
