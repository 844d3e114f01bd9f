/*
 * Keeps descriptive items as bindings, one per identifier and dimension, and answers a read from
 * the object's own binding or, failing that, from the object it is based on. Reads go through
 * Effective, which returns a copy of the binding as seen through the whole base chain, already
 * shifted by the sample offsets. The setters go through Own, which first copies the base's binding
 * into this object so that the base itself is not changed. A dimension held here therefore
 * replaces the base's dimension entirely; the two are not mixed element by element. The private
 * helpers take no lock and rely on the public member that called them to hold it.
 */
#include "MetaData.h"

#include "com/comobj.h"
#include "com/comptr.h"
#include "com/comvariant.h"
#include "com/dispimpl.h"
#include "com/safearray.h"
#include "com/typedesc.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

QZ_INTERFACE_DESCRIPTION(IMetaData)
{
    // Built on the first call and then reused. A getter and a setter of one property share a
    // number because IDispatch tells them apart by the invoke flags, not by the identifier.
    // Automation callers may keep these numbers, so changing one breaks them.
    static const lw::InterfaceDesc& desc =
        lw::Describe<IMetaData>("IMetaData", lw::kDual)
            .Help("IMetaData Interface")
            .Get<&IMetaData::get_Value>(1, "Value", {"Name", "Dimension", "Sample"})
            .Put<&IMetaData::put_Value>(1, "Value", {"Name", "Dimension", "Sample"})
            .Method<&IMetaData::FindIDFromName>(2, "FindIDFromName", {"Name"})
            .Method<&IMetaData::AddID>(3, "AddID", {"Name"})
            .Get<&IMetaData::get_ValueByID>(4, "ValueByID", {"ID", "Dimension", "Sample"})
            .Put<&IMetaData::put_ValueByID>(4, "ValueByID", {"ID", "Dimension", "Sample"})
            .Method<&IMetaData::ClearByID>(5, "ClearByID", {"ID", "Dimension"})
            .Put<&IMetaData::put_ConstantValueByID>(6, "ConstantValueByID", {"ID", "Dimension"})
            .Put<&IMetaData::put_IndexedValueByID>(7, "IndexedValueByID", {"ID", "Dimension", "Sample"})
            .Method<&IMetaData::FindNameFromID>(8, "FindNameFromID", {"ID"})
            .Method<&IMetaData::FindOrAdd>(9, "FindOrAdd", {"Name"})
            .Get<&IMetaData::get_UnitByID>(10, "UnitByID", {"ID", "Dimension"})
            .Put<&IMetaData::put_UnitByID>(10, "UnitByID", {"ID", "Dimension"})
            .Get<&IMetaData::get_BaseMetaData>(11, "BaseMetaData")
            .PutRef<&IMetaData::putref_BaseMetaData>(11, "BaseMetaData")
            .Get<&IMetaData::get__BaseMetaDataOffset>(12, "_BaseMetaDataOffset", {}, VT_EMPTY,
                                                      FUNCFLAG_FHIDDEN)
            .Put<&IMetaData::put__BaseMetaDataOffset>(12, "_BaseMetaDataOffset", {}, FUNCFLAG_FHIDDEN)
            .Method<&IMetaData::ClearAll>(13, "ClearAll")
            .Method<&IMetaData::Merge>(14, "Merge", {"Other"})
            .Method<&IMetaData::SetLinearValueByID>(15, "SetLinearValueByID",
                                                    {"ID", "Dimension", "Offset", "Increment"});
    return desc;
}

namespace
{

std::recursive_mutex& TheLock()
{
    // Recursive, so that code reached from inside a locked member, such as the Release of an
    // object held in a value, can call this component again on the same thread without deadlock.
    static std::recursive_mutex lock;
    return lock;
}

// The process's names; used under TheLock().
class NameTable
{
  public:
    NameTable()
    {
        // The order of this list fixes the reserved identifiers: Add numbers names by position, so
        // "axis.label" becomes 1 and "axis.color" 7, matching the constants in the header. Nothing
        // may be added before them.
        for (const char16_t* name : {u"axis.label", u"axis.unit", u"axis.size", u"axis.value", u"axis.width",
                                     u"axis.name", u"axis.color"})
            Add(name);
    }
    LONG Find(const std::u16string& name) const
    {
        // 0 can stand for "unknown" because identifiers start at 1.
        auto it = m_ids.find(name);
        return it == m_ids.end() ? 0 : it->second;
    }
    LONG Add(const std::u16string& name)
    {
        if (LONG id = Find(name))
            return id;
        // The identifier is the vector's size after the push, so it is always the index plus one:
        // the first name added after the seven reserved ones sits at index 7 and gets 8. Removing
        // or reordering entries would change identifiers that callers have cached.
        m_names.push_back(name);
        LONG id = static_cast<LONG>(m_names.size());
        m_ids.emplace(name, id);
        return id;
    }
    bool Known(LONG id) const { return id >= 1 && static_cast<size_t>(id) <= m_names.size(); }
    // Requires Known(id), as there is no range check here. The reference points into the vector
    // and may dangle after the next Add, so use it before the lock is released.
    const std::u16string& Name(LONG id) const { return m_names[static_cast<size_t>(id - 1)]; }

  private:
    std::vector<std::u16string> m_names;
    std::unordered_map<std::u16string, LONG> m_ids;
};

NameTable& Names()
{
    static NameTable table;
    return table;
}

std::u16string Text(BSTR text)
{
    // The length comes from the BSTR itself, so embedded null characters stay part of the text. A
    // null BSTR reads as the empty string.
    return text ? std::u16string(text, SysStringLen(text)) : std::u16string();
}

// The values of one item on one dimension (or unbound).
struct Binding {
    // A whole value and a linear rule do not occur together, since whatever sets one calls
    // ClearValues first. Elements may stand beside either one and win over it for their own
    // sample.
    bool hasWhole = false;
    CComVariant whole;
    bool linear = false;
    double offset = 0.0;
    double increment = 0.0;
    std::map<LONG, CComVariant> elements;
    bool hasUnit = false;
    std::u16string unit;

    bool HasValue() const { return hasWhole || linear || !elements.empty(); }
    bool Empty() const { return !HasValue() && !hasUnit; }
    // Leaves the unit alone, so giving an item a new value on a dimension does not lose the unit
    // set earlier.
    void ClearValues()
    {
        hasWhole = false;
        whole.Clear();
        linear = false;
        elements.clear();
    }
    // The binding as seen through a sample offset into it.
    void Shift(LONG by)
    {
        if (by <= 0)
            return;
        std::map<LONG, CComVariant> moved;
        // Elements that would land below sample 1 are dropped. With a shift of 2, elements at 1, 3
        // and 5 become 1 and 3, holding the former third and fifth values. The whole value needs
        // no change, as it does not depend on the sample.
        for (auto& [sample, value] : elements)
            if (sample - by >= 1)
                moved.emplace(sample - by, std::move(value));
        elements = std::move(moved);
        // Moves the start of the rule so that sample 1 reads what sample 1 + by read before. With
        // offset 10, increment 0.5 and a shift of 2 the new offset is 11, which is the old value
        // of sample 3.
        if (linear)
            offset += by * increment;
    }
};

// What one object records about an identifier: its own bindings and which parts of the base it
// masks. The masks affect only what comes from the base; an own binding is found before they are
// looked at.
struct Item {
    std::map<LONG, Binding> dims; // -1: unbound
    std::set<LONG> hidden;        // dimensions of the base this object no longer shows
    bool hideAll = false;         // the base's whole item is hidden
    bool Hides(LONG dim) const { return hideAll || hidden.count(dim) != 0; }
};

class CMetaData : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<IMetaData>
{
  public:
    BEGIN_COM_MAP(CMetaData)
    COM_INTERFACE_ENTRY(IMetaData)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    STDMETHODIMP get_Value(BSTR name, LONG dim, LONG sample, VARIANT* value) override
    {
        if (!value)
            return E_POINTER;
        VariantInit(value);
        return Guarded([&] {
            // Only looks the name up, so reading an unknown name does not add it to the
            // process-wide table.
            LONG id = Names().Find(Text(name));
            return id ? Read(id, dim, sample, value) : TYPE_E_ELEMENTNOTFOUND;
        });
    }
    STDMETHODIMP put_Value(BSTR name, LONG dim, LONG sample, VARIANT value) override
    {
        return Guarded([&] {
            std::u16string text = Text(name);
            if (text.empty())
                return E_INVALIDARG;
            // Checked before the name is added, because names are never removed and a call with a
            // bad dimension or sample should not leave a new one behind.
            if (!Valid(dim, sample))
                return E_INVALIDARG;
            return Write(Names().Add(text), dim, sample, value);
        });
    }
    STDMETHODIMP get_MetaDataItem(LONG id, MetaDataItem* item) override
    {
        if (!item)
            return E_POINTER;
        item->ID = id;
        item->Dimension = -1;
        item->Sample = 0;
        item->Flags = 0;
        // The three variants are initialised before anything can fail, so the caller can clear
        // them whatever the result is.
        VariantInit(&item->Unit);
        VariantInit(&item->Value);
        VariantInit(&item->Type);
        item->Type.vt = VT_I4;
        item->Type.lVal = lw::kMetaNone;
        return Guarded([&] {
            if (!Names().Known(id))
                return E_INVALIDARG;
            std::optional<LONG> dim = ValueDim(id);
            bool fromBase = false;
            // Without any value the unbound binding is looked up instead, so that a unit stored
            // there is still reported.
            std::optional<Binding> b = Effective(id, dim.value_or(-1), &fromBase);
            if (b && b->hasUnit) {
                item->Unit.vt = VT_BSTR;
                item->Unit.bstrVal = SysAllocStringLen(b->unit.data(), static_cast<UINT>(b->unit.size()));
                if (!item->Unit.bstrVal)
                    throw std::bad_alloc();
            }
            if (!dim || !b)
                return S_OK;
            item->Dimension = *dim;
            item->Flags = fromBase ? lw::kMetaItemFromBase : 0;
            // Elements are tested first because they can coexist with a rule or a whole value;
            // such a mixed binding is reported as kMetaElements.
            item->Type.lVal = !b->elements.empty() ? lw::kMetaElements
                              : b->linear          ? lw::kMetaLinear
                                                   : lw::kMetaScalar;
            // A purely linear item has no whole value to return, so Read finds nothing for sample
            // 0. That is a normal outcome here: Value stays VT_EMPTY and the call succeeds.
            HRESULT hr = Read(id, -1, 0, &item->Value);
            return hr == TYPE_E_ELEMENTNOTFOUND ? S_OK : hr;
        });
    }
    STDMETHODIMP FindIDFromName(BSTR name, LONG* id) override
    {
        if (!id)
            return E_POINTER;
        *id = 0;
        return Guarded([&] {
            *id = Names().Find(Text(name));
            return *id ? S_OK : S_FALSE;
        });
    }
    STDMETHODIMP AddID(BSTR name, LONG* id) override
    {
        if (!id)
            return E_POINTER;
        *id = 0;
        return Guarded([&] {
            std::u16string text = Text(name);
            if (text.empty())
                return E_INVALIDARG;
            *id = Names().Add(text);
            return S_OK;
        });
    }
    STDMETHODIMP get_ValueByID(LONG id, LONG dim, LONG sample, VARIANT* value) override
    {
        if (!value)
            return E_POINTER;
        VariantInit(value);
        return Guarded([&] { return Read(id, dim, sample, value); });
    }
    STDMETHODIMP put_ValueByID(LONG id, LONG dim, LONG sample, VARIANT value) override
    {
        return Guarded([&] {
            if (!Names().Known(id) || !Valid(dim, sample))
                return E_INVALIDARG;
            return Write(id, dim, sample, value);
        });
    }
    STDMETHODIMP ClearByID(LONG id, LONG dim) override
    {
        return Guarded([&] {
            if (!Names().Known(id) || !Valid(dim, 0))
                return E_INVALIDARG;
            // Creates the record even if this object holds nothing for the identifier, since a
            // mask on the base needs a place to live. Prune removes it again when there is no base
            // and nothing is left.
            Item& item = m_items[id];
            if (dim < 0) {
                item.dims.clear();
                item.hidden.clear();
                // One flag covers every dimension of the base's item, including those the base
                // gains later, so the single masks can be dropped. Without a base there is nothing
                // to mask.
                item.hideAll = m_baseImpl != nullptr;
            } else {
                item.dims.erase(dim);
                if (m_baseImpl)
                    item.hidden.insert(dim);
            }
            Prune(id);
            return S_OK;
        });
    }
    STDMETHODIMP put_ConstantValueByID(LONG id, LONG dim, VARIANT value) override
    {
        return Guarded([&] {
            if (!Names().Known(id) || !Valid(dim, 0))
                return E_INVALIDARG;
            CComVariant copy;
            // Copied before Own is called, so a value that cannot be copied leaves the item as it
            // was.
            HRESULT hr = VariantCopyInd(&copy, &value);
            if (FAILED(hr))
                return hr;
            Binding& b = Own(id, dim);
            b.ClearValues();
            // An array is stored here as one value, unlike in Write, which spreads it over the
            // elements. Every sample of the dimension then reads the complete array.
            b.hasWhole = true;
            b.whole = std::move(copy);
            return S_OK;
        });
    }
    STDMETHODIMP put_IndexedValueByID(LONG id, LONG dim, LONG sample, VARIANT value) override
    {
        return Guarded([&] {
            if (!Names().Known(id) || dim < 0 || sample < 1 || !Valid(dim, sample))
                return E_INVALIDARG;
            return Write(id, dim, sample, value);
        });
    }
    STDMETHODIMP FindNameFromID(LONG id, BSTR* name) override
    {
        if (!name)
            return E_POINTER;
        *name = nullptr;
        return Guarded([&] {
            if (!Names().Known(id))
                return TYPE_E_ELEMENTNOTFOUND;
            const std::u16string& text = Names().Name(id);
            *name = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
            return *name ? S_OK : E_OUTOFMEMORY;
        });
    }
    STDMETHODIMP FindOrAdd(BSTR name, LONG* id) override { return AddID(name, id); }
    STDMETHODIMP get_UnitByID(LONG id, LONG dim, BSTR* unit) override
    {
        if (!unit)
            return E_POINTER;
        *unit = nullptr;
        return Guarded([&] {
            if (!Names().Known(id) || !Valid(dim, 0))
                return E_INVALIDARG;
            if (dim < 0) {
                // -1 sorts first, so the unbound binding is taken if there is one, else the lowest
                // bound dimension. Unlike ValueDim this also accepts a binding that has a unit but
                // no value.
                std::set<LONG> dims = EffectiveDims(id);
                dim = dims.empty() ? -1 : *dims.begin();
            }
            std::optional<Binding> b = Effective(id, dim);
            std::u16string text = b && b->hasUnit ? b->unit : std::u16string();
            *unit = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
            return *unit ? S_OK : E_OUTOFMEMORY;
        });
    }
    STDMETHODIMP put_UnitByID(LONG id, LONG dim, BSTR unit) override
    {
        return Guarded([&] {
            if (!Names().Known(id) || !Valid(dim, 0))
                return E_INVALIDARG;
            Binding& b = Own(id, dim);
            b.unit = Text(unit);
            b.hasUnit = !b.unit.empty();
            Prune(id);
            return S_OK;
        });
    }
    STDMETHODIMP get_BaseMetaData(IMetaData** base) override
    {
        if (!base)
            return E_POINTER;
        // The reference is added while the lock is held; otherwise another thread could replace
        // the base and release it between the read and the AddRef.
        std::lock_guard<std::recursive_mutex> g(TheLock());
        *base = m_base.p;
        if (*base)
            (*base)->AddRef();
        return S_OK;
    }
    STDMETHODIMP putref_BaseMetaData(IMetaData* base) override
    {
        return Guarded([&] {
            CMetaData* impl = nullptr;
            if (base) {
                // Reading through a base uses private members of CMetaData, so another
                // implementation of the interface is refused.
                impl = dynamic_cast<CMetaData*>(base);
                if (!impl)
                    return E_INVALIDARG;
                // Follows the candidate's own chain of bases. Meeting this object, at once when it
                // is given itself as base, means a cycle, in which Effective and the other chain
                // readers would recurse without end.
                for (const CMetaData* p = impl; p; p = p->m_baseImpl)
                    if (p == this)
                        return E_INVALIDARG;
            }
            // Setting the same base again changes nothing, so the masks made by ClearByID stay in
            // force.
            if (impl == m_baseImpl)
                return S_OK;
            // Keeps the former base alive until the body ends, so that its release, which may
            // destroy it, comes after both base members have been switched over.
            CComPtr<IMetaData> old = std::move(m_base);
            m_base = base;
            m_baseImpl = impl;
            // Masks refer to the former base and mean nothing for the new one. Records that held
            // only masks are then empty and are removed.
            for (auto it = m_items.begin(); it != m_items.end();) {
                it->second.hidden.clear();
                it->second.hideAll = false;
                it = it->second.dims.empty() ? m_items.erase(it) : std::next(it);
            }
            return S_OK;
        });
    }
    STDMETHODIMP get__BaseMetaDataOffset(VARIANT* offsets) override
    {
        if (!offsets)
            return E_POINTER;
        VariantInit(offsets);
        return Guarded([&] {
            // Without offsets this yields an array of length zero, not VT_EMPTY.
            SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(m_offsets.size()));
            if (!array)
                return E_OUTOFMEMORY;
            LONG* data = nullptr;
            SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
            std::copy(m_offsets.begin(), m_offsets.end(), data);
            SafeArrayUnaccessData(array);
            return lw::PutArrayInVariant(offsets, array);
        });
    }
    STDMETHODIMP put__BaseMetaDataOffset(VARIANT offsets) override
    {
        return Guarded([&] {
            std::vector<LONG> values;
            // VT_EMPTY removes all offsets, which makes every dimension read the base unshifted.
            if (offsets.vt != VT_EMPTY) {
                SAFEARRAY* array = lw::VariantArray(&offsets);
                if (!array || SafeArrayGetDim(array) != 1)
                    return E_INVALIDARG;
                LONG lower = 0, upper = -1;
                SafeArrayGetLBound(array, 1, &lower);
                SafeArrayGetUBound(array, 1, &upper);
                // Computed in 64 bits because the difference of two extreme bounds does not fit in
                // a LONG. At most 64 entries are accepted, for dimensions 0 to 63.
                if (static_cast<LONGLONG>(upper) - lower + 1 > lw::kMetaMaxDimension + 1)
                    return E_INVALIDARG;
                for (LONG i = lower; i <= upper; ++i) {
                    CComVariant element;
                    HRESULT hr = lw::SafeArrayGetVariant(array, &i, &element);
                    if (SUCCEEDED(hr))
                        hr = element.ChangeType(VT_I4);
                    if (FAILED(hr))
                        return hr;
                    // Entries count from the array's lower bound, so the first one belongs to
                    // dimension 0 whatever that bound is.
                    values.push_back(std::max<LONG>(0, element.lVal));
                }
            }
            // Replaced only after every entry has been converted, so a failing call keeps the old
            // offsets.
            m_offsets = std::move(values);
            return S_OK;
        });
    }
    STDMETHODIMP ClearAll() override
    {
        return Guarded([&] {
            m_items.clear();
            CComPtr<IMetaData> old = std::move(m_base);
            m_baseImpl = nullptr;
            m_offsets.clear();
            return S_OK;
        });
    }
    STDMETHODIMP Merge(IMetaData* other) override
    {
        if (!other)
            return E_POINTER;
        return Guarded([&] {
            const CMetaData* impl = dynamic_cast<const CMetaData*>(other);
            if (!impl)
                return E_INVALIDARG;
            if (impl == this)
                return S_OK;
            // Everything is collected before anything is written, because the other object may be
            // based on this one and would then see the changes halfway through. The copies are
            // flattened: no link to the other object or its base remains.
            std::vector<std::pair<std::pair<LONG, LONG>, Binding>> copied;
            for (LONG id : impl->EffectiveIds())
                for (LONG dim : impl->EffectiveDims(id))
                    if (std::optional<Binding> b = impl->Effective(id, dim))
                        copied.push_back({{id, dim}, std::move(*b)});
            for (auto& [key, binding] : copied) {
                Item& item = m_items[key.first];
                item.dims[key.second] = std::move(binding);
                // The dimension is now held here, so a mask on it has no further use.
                item.hidden.erase(key.second);
            }
            return S_OK;
        });
    }
    STDMETHODIMP SetLinearValueByID(LONG id, LONG dim, double offset, double increment) override
    {
        return Guarded([&] {
            if (!Names().Known(id) || dim < 0 || !Valid(dim, 0))
                return E_INVALIDARG;
            // Own keeps an existing unit, and ClearValues then removes the elements and the whole
            // value, so the rule alone decides what each sample reads.
            Binding& b = Own(id, dim);
            b.ClearValues();
            b.linear = true;
            b.offset = offset;
            b.increment = increment;
            return S_OK;
        });
    }

  private:
    // Runs a member's body under the lock and turns exceptions into result codes, since none may
    // cross a COM boundary. Locals of the body are destroyed before the lock is released, so
    // objects they release go while it is still held.
    template <class F> static HRESULT Guarded(F&& body)
    {
        try {
            std::lock_guard<std::recursive_mutex> g(TheLock());
            return body();
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_FAIL;
        }
    }

    static bool Valid(LONG dim, LONG sample)
    {
        // There is no lower limit for the sample, because anything below 1 means "no element".
        // Members that need a real element or a bound dimension test for that themselves.
        return dim >= -1 && dim <= lw::kMetaMaxDimension && sample <= lw::kMetaMaxSample;
    }

    LONG Offset(LONG dim) const
    {
        // The unbound value and dimensions past the end of the list are not shifted.
        return dim >= 0 && static_cast<size_t>(dim) < m_offsets.size() ? m_offsets[static_cast<size_t>(dim)]
                                                                       : 0;
    }

    const Item* Find(LONG id) const
    {
        auto it = m_items.find(id);
        return it == m_items.end() ? nullptr : &it->second;
    }

    // The binding of the base as this object sees it; none when hidden or absent.
    std::optional<Binding> FromBase(LONG id, LONG dim, const Item* item) const
    {
        if (!m_baseImpl || (item && item->Hides(dim)))
            return std::nullopt;
        // The base resolves its own base in the same way, so offsets add up along the chain: with
        // 2 here and 3 in the base, sample 1 reads sample 6 of the base's base.
        std::optional<Binding> b = m_baseImpl->Effective(id, dim);
        if (b)
            b->Shift(Offset(dim));
        return b;
    }

    // Returns a copy, which the caller may change or move from freely. fromBase is only ever set
    // to true, so the caller must initialise it to false.
    std::optional<Binding> Effective(LONG id, LONG dim, bool* fromBase = nullptr) const
    {
        const Item* item = Find(id);
        if (item) {
            auto it = item->dims.find(dim);
            if (it != item->dims.end())
                return it->second;
        }
        std::optional<Binding> b = FromBase(id, dim, item);
        if (b && fromBase)
            *fromBase = true;
        return b;
    }

    std::set<LONG> EffectiveDims(LONG id) const
    {
        std::set<LONG> dims;
        const Item* item = Find(id);
        if (item)
            for (const auto& entry : item->dims)
                dims.insert(entry.first);
        // Masks are applied to the base's dimensions only, so a dimension held here is listed even
        // while the whole base item is hidden.
        if (m_baseImpl)
            for (LONG dim : m_baseImpl->EffectiveDims(id))
                if (!item || !item->Hides(dim))
                    dims.insert(dim);
        return dims;
    }

    // May include identifiers that have no visible dimension, for example a record that only masks
    // the base. EffectiveDims gives an empty set for those.
    std::set<LONG> EffectiveIds() const
    {
        std::set<LONG> ids = m_baseImpl ? m_baseImpl->EffectiveIds() : std::set<LONG>();
        for (const auto& entry : m_items)
            ids.insert(entry.first);
        return ids;
    }

    // The dimension a read of dimension -1 goes to: the unbound value, else the lowest bound one.
    std::optional<LONG> ValueDim(LONG id) const
    {
        // The set is ascending, so -1 comes first. HasValue has to be tested because a listed
        // dimension may carry only a unit, or may have lost all its elements to the sample offset.
        for (LONG dim : EffectiveDims(id)) {
            std::optional<Binding> b = Effective(id, dim);
            if (b && b->HasValue())
                return dim;
        }
        return std::nullopt;
    }

    HRESULT Read(LONG id, LONG dim, LONG sample, VARIANT* out) const
    {
        if (!Names().Known(id) || !Valid(dim, sample))
            return E_INVALIDARG;
        if (dim < 0) {
            std::optional<LONG> bound = ValueDim(id);
            if (!bound)
                return TYPE_E_ELEMENTNOTFOUND;
            dim = *bound;
            // The sample is dropped only for the unbound value. When the read falls through to a
            // bound dimension, a sample from 1 still picks one of its elements.
            if (dim < 0)
                sample = 0;
        }
        std::optional<Binding> b = Effective(id, dim);
        if (!b || !b->HasValue())
            return TYPE_E_ELEMENTNOTFOUND;
        if (sample >= 1 || b->elements.empty())
            return ReadElement(*b, sample, out);
        // The array reaches to the highest stored element. Elements at 2 and 4 with neither rule
        // nor whole value give four entries, of which the first and third stay VT_EMPTY.
        LONG count = b->elements.rbegin()->first;
        SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(count));
        if (!array)
            return E_OUTOFMEMORY;
        VARIANT* data = nullptr;
        SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
        HRESULT hr = S_OK;
        for (LONG k = 0; k < count && SUCCEEDED(hr); ++k) {
            hr = ReadElement(*b, k + 1, &data[k]);
            // A gap is not an error: the entry keeps the VT_EMPTY it was created with.
            if (hr == TYPE_E_ELEMENTNOTFOUND)
                hr = S_OK;
        }
        SafeArrayUnaccessData(array);
        if (FAILED(hr)) {
            SafeArrayDestroy(array);
            return hr;
        }
        return lw::PutArrayInVariant(out, array);
    }

    static HRESULT ReadElement(const Binding& b, LONG sample, VARIANT* out)
    {
        // The order of precedence is the element's own value, then the rule, then the whole value.
        // A rule with offset 10 and increment 0.5 gives 11 for sample 3. Below sample 1 only the
        // whole value counts.
        if (sample >= 1) {
            auto it = b.elements.find(sample);
            if (it != b.elements.end())
                return VariantCopy(out, &it->second);
            if (b.linear) {
                VariantClear(out);
                out->vt = VT_R8;
                out->dblVal = b.offset + static_cast<double>(sample - 1) * b.increment;
                return S_OK;
            }
        }
        if (b.hasWhole)
            return VariantCopy(out, &b.whole);
        return TYPE_E_ELEMENTNOTFOUND;
    }

    // Sample below 1 on a dimension: the whole value, a one-dimensional array spread into elements.
    HRESULT Write(LONG id, LONG dim, LONG sample, const VARIANT& value)
    {
        // VariantCopyInd also follows a by-reference variant, so what is stored does not depend on
        // the caller's memory.
        CComVariant copy;
        HRESULT hr = VariantCopyInd(&copy, &value);
        if (FAILED(hr))
            return hr;
        if (dim >= 0 && sample >= 1) {
            // Only this element changes. A rule or whole value on the dimension stays and serves
            // the samples without an element of their own.
            Own(id, dim).elements[sample] = std::move(copy);
            return S_OK;
        }
        std::map<LONG, CComVariant> elements;
        // Arrays are spread only on a bound dimension. An array written unbound, or one with
        // several dimensions, is kept as a single whole value.
        SAFEARRAY* array = dim >= 0 ? lw::VariantArray(&copy) : nullptr;
        bool spread = array && SafeArrayGetDim(array) == 1;
        if (spread) {
            LONG lower = 0, upper = -1;
            SafeArrayGetLBound(array, 1, &lower);
            SafeArrayGetUBound(array, 1, &upper);
            if (static_cast<LONGLONG>(upper) - lower + 1 > lw::kMetaMaxSample)
                return E_INVALIDARG;
            for (LONG i = lower; i <= upper; ++i) {
                CComVariant element;
                hr = lw::SafeArrayGetVariant(array, &i, &element);
                if (FAILED(hr))
                    return hr;
                // Samples count from 1 whatever the array's lower bound: with bounds 5 to 7 the
                // elements become samples 1 to 3.
                elements.emplace(i - lower + 1, std::move(element));
            }
        }
        // Own comes after all conversions, so an element that cannot be read leaves the stored
        // item untouched.
        Binding& b = Own(id, dim);
        b.ClearValues();
        if (spread) {
            b.elements = std::move(elements);
        } else {
            b.hasWhole = true;
            b.whole = std::move(copy);
        }
        Prune(id);
        return S_OK;
    }

    // This object's own binding, copied from the base on the first write.
    Binding& Own(LONG id, LONG dim)
    {
        Item& item = m_items[id];
        auto it = item.dims.find(dim);
        if (it != item.dims.end())
            return it->second;
        // Must run before the mask is erased: a dimension that was cleared has to start empty
        // instead of picking up the base's values again. The seed is already shifted, so its
        // samples are numbered as this object sees them. Later changes to this dimension in the
        // base no longer show here.
        std::optional<Binding> seed = FromBase(id, dim, &item);
        item.hidden.erase(dim);
        // The returned reference stays valid while other entries are added, as std::map does not
        // move its nodes, but Prune may erase the binding it refers to.
        return item.dims.emplace(dim, seed ? std::move(*seed) : Binding()).first->second;
    }

    void Prune(LONG id)
    {
        auto it = m_items.find(id);
        if (it == m_items.end())
            return;
        Item& item = it->second;
        for (auto b = item.dims.begin(); b != item.dims.end();)
            b = b->second.Empty() ? item.dims.erase(b) : std::next(b);
        // A record without bindings must stay as long as it masks something, or the hidden values
        // of the base would show again.
        if (item.dims.empty() && item.hidden.empty() && !item.hideAll)
            m_items.erase(it);
    }

    std::map<LONG, Item> m_items;
    CComPtr<IMetaData> m_base;
    // The same object as m_base, kept as its concrete type for direct access to the private
    // readers. It holds no reference of its own, so both must be changed together.
    CMetaData* m_baseImpl = nullptr;
    // Indexed by dimension. The offsets stay when the base is exchanged and go with ClearAll or a
    // new list.
    std::vector<LONG> m_offsets;
};

QZ_OBJECT_ENTRY_AUTO(CLSID_MetaData, CMetaData, "VkMetaData.MetaData.1", "VkMetaData.MetaData");

} // namespace

namespace lw
{

HRESULT CreateMetaData(IMetaData** metaData)
{
    // Names the class directly, so no lookup by class identifier is involved.
    return lw::CreateComObject<CMetaData>(nullptr, IID_IMetaData, reinterpret_cast<void**>(metaData));
}

} // namespace lw
