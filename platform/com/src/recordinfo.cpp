// Record information over record descriptions; the rules are listed in com/recordinfo.h.

#include "com/recordinfo.h"

#include "com/safearray.h"

#include "typeinfo_impl.h"
#include "varcore.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace lw
{

namespace
{

// A record is described either by the function in record or by a record info object;
// VT_USERDEFINED with neither is not treated as a record.
bool IsRecordType(const FieldType& t)
{
    return t.pointers == 0 && t.vt == VT_USERDEFINED && (t.record || t.recordInfo);
}

// The pointer is borrowed: no reference is added here, so a caller that keeps it must add one.
IRecordInfo* InfoOfField(const FieldType& t)
{
    return t.record ? RecordInfoOf(t.record()) : t.recordInfo;
}

// Interfaces named by a field (VT_USERDEFINED without a record) are held as IUnknown*.
bool IsInterfaceType(const FieldType& t)
{
    return t.pointers == 0 && t.vt == VT_USERDEFINED && t.itf;
}

// The same type with the array part removed: elements of 0 marks a single value, which lets the
// value functions work on one array element at a time.
FieldType ElementOf(const FieldType& t)
{
    FieldType e = t;
    e.elements = 0;
    return e;
}

// Declared ahead because records nest: ClearValue and CopyValue call these, and these call them
// back for each field.
void ClearFields(const RecordDesc& desc, unsigned char* data);
HRESULT CopyFields(const RecordDesc& desc, const unsigned char* from, unsigned char* to);

void ClearValue(const FieldType& t, void* at)
{
    // Pointer fields are not owned by the record. They are left alone here and copied as bare
    // addresses in CopyValue, so the memory behind them must be kept alive by someone else.
    if (t.pointers)
        return;
    if (IsRecordType(t))
        ClearFields(*FieldRecord(t), static_cast<unsigned char*>(at));
    else if (IsInterfaceType(t))
        com::FreeElement(VT_UNKNOWN, at);
    else
        com::FreeElement(t.vt, at);
}

HRESULT CopyValue(const FieldType& t, const void* from, void* to)
{
    if (t.pointers) {
        std::memcpy(to, from, sizeof(void*));
        return S_OK;
    }
    if (IsRecordType(t))
        return CopyFields(*FieldRecord(t), static_cast<const unsigned char*>(from),
                          static_cast<unsigned char*>(to));
    return com::CopyElement(IsInterfaceType(t) ? static_cast<VARTYPE>(VT_UNKNOWN) : t.vt, from, to);
}

void ClearFields(const RecordDesc& desc, unsigned char* data)
{
    for (const RecordDesc::Field& f : desc.Fields()) {
        const FieldType e = ElementOf(f.type);
        const ULONG size = RecordValueSize(e);
        // A plain field has elements 0 and counts as one. An array at offset 8 with three 4-byte
        // elements is cleared at 8, 12 and 16.
        const ULONG count = f.type.elements ? f.type.elements : 1;
        for (ULONG i = 0; i < count; ++i)
            ClearValue(e, data + f.offset + i * size);
    }
    // Zeroing forgets the freed pointers and returns the record to the state RecordInit gives, so
    // clearing it again does not free them twice.
    std::memset(data, 0, desc.Size());
}

// to holds no values (zeroed or cleared); on failure it is left cleared.
HRESULT CopyFields(const RecordDesc& desc, const unsigned char* from, unsigned char* to)
{
    // For strings, interfaces and other owning fields these bytes are still the source's pointers.
    // Each must be replaced by a copy or zeroed below, or clearing the target would free values
    // that the source owns.
    std::memcpy(to, from, desc.Size()); // padding and plain fields
    HRESULT hr = S_OK;
    for (const RecordDesc::Field& f : desc.Fields()) {
        const FieldType e = ElementOf(f.type);
        const ULONG size = RecordValueSize(e);
        const ULONG count = f.type.elements ? f.type.elements : 1;
        for (ULONG i = 0; i < count; ++i) {
            const ULONG offset = f.offset + i * size;
            // With three strings where the second fails, the third is zeroed here, so the final
            // ClearFields frees the first copy and does not touch the source's third string.
            if (FAILED(hr)) {
                std::memset(to + offset, 0, size); // not copied: owns nothing
                continue;
            }
            // A failing element is not zeroed here, so CopyValue has to leave nothing owned in it;
            // a nested record meets this because CopyFields ends by clearing.
            hr = CopyValue(e, from + offset, to + offset);
        }
    }
    if (FAILED(hr))
        ClearFields(desc, to);
    return hr;
}

// The result points into the description and lives as long as it does. A null name matches
// nothing, which callers report as an unknown name.
const RecordDesc::Field* FindField(const RecordDesc& desc, LPCOLESTR name)
{
    if (!name)
        return nullptr;
    for (const RecordDesc::Field& f : desc.Fields())
        if (com::NameEquals(f.name, name))
            return &f;
    return nullptr;
}

// Looks at the type only and not at pointers, which ReadArrayField tests separately.
VARTYPE ElementVarType(const FieldType& e)
{
    if (IsRecordType(e))
        return VT_RECORD;
    if (IsInterfaceType(e))
        return VT_UNKNOWN;
    return e.vt;
}

HRESULT ReadArrayField(const FieldType& t, const void* at, VARIANT* out)
{
    const FieldType e = ElementOf(t);
    const VARTYPE vt = ElementVarType(e);
    if (vt == VT_RECORD || e.pointers || !com::IsArrayElementType(vt))
        return DISP_E_TYPEMISMATCH;
    // The SAFEARRAY takes over the field's own lower bound: three elements from 1 are read with
    // indices 1, 2 and 3, from byte offsets 0, size and 2 * size.
    SAFEARRAYBOUND bound{t.elements, t.lowerBound};
    SAFEARRAY* psa = SafeArrayCreate(vt, 1, &bound);
    if (!psa)
        return E_OUTOFMEMORY;
    const ULONG size = RecordValueSize(e);
    HRESULT hr = S_OK;
    for (LONG i = 0; i < static_cast<LONG>(t.elements) && SUCCEEDED(hr); ++i) {
        void* cell = nullptr;
        LONG index = t.lowerBound + i;
        // Gives the address of the cell, so the element is copied straight into the array with no
        // temporary value to free.
        hr = SafeArrayPtrOfIndex(psa, &index, &cell);
        if (SUCCEEDED(hr))
            hr = com::CopyElement(vt, static_cast<const unsigned char*>(at) + i * size, cell);
    }
    if (FAILED(hr)) {
        // Also frees the elements copied before the failure; out has not been given the array yet.
        SafeArrayDestroy(psa);
        return hr;
    }
    out->vt = static_cast<VARTYPE>(VT_ARRAY | vt);
    out->parray = psa;
    return S_OK;
}

HRESULT WriteArrayField(const FieldType& t, void* at, const VARIANT& in)
{
    SAFEARRAY* psa = VariantArray(&in);
    if (!psa || SafeArrayGetDim(psa) != 1)
        return DISP_E_TYPEMISMATCH;
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(psa, 1, &lower);
    SafeArrayGetUBound(psa, 1, &upper);
    // Only the number of elements has to agree: an array with bounds 0 to 2 fits a field of three
    // elements declared from 1. The sum is done in 64 bits, as bounds far apart would overflow a
    // LONG.
    if (static_cast<long long>(upper) - lower + 1 != static_cast<long long>(t.elements))
        return DISP_E_TYPEMISMATCH;
    const FieldType e = ElementOf(t);
    const ULONG size = RecordValueSize(e);
    // Every element converted first, so a failure changes nothing.
    std::vector<VARIANT> values(t.elements);
    HRESULT hr = S_OK;
    for (ULONG i = 0; i < t.elements; ++i) {
        // Done for every element even after a failure, because the second loop clears them all.
        VariantInit(&values[i]);
        LONG index = lower + static_cast<LONG>(i);
        VARIANT cell;
        VariantInit(&cell);
        if (SUCCEEDED(hr))
            hr = SafeArrayGetVariant(psa, &index, &cell);
        if (SUCCEEDED(hr))
            hr = VariantChangeType(&values[i], &cell, 0, ElementVarType(e));
        VariantClear(&cell);
    }
    for (ULONG i = 0; i < t.elements; ++i) {
        if (SUCCEEDED(hr))
            WriteRecordValue(e, static_cast<unsigned char*>(at) + i * size, values[i]);
        VariantClear(&values[i]);
    }
    return hr;
}

// Works in two modes. Uncounted objects refer to a description that lives as long as the process
// and are never deleted; counted ones own their description and a reference to each nested record
// info, and delete themselves at the last Release.
class RecordInfoImpl final : public IRecordInfo
{
  public:
    // Lives for the process.
    explicit RecordInfoImpl(const RecordDesc& desc) : m_desc(desc), m_counted(false) {}
    // m_desc is bound before desc is moved from, since members are initialised in the order they
    // are declared. Moving the unique_ptr does not move the description, so the reference stays
    // valid; declaring m_owned first would bind it through an empty pointer.
    RecordInfoImpl(std::unique_ptr<RecordDesc> desc, std::vector<IRecordInfo*> nested)
        : m_desc(*desc), m_owned(std::move(desc)), m_nested(std::move(nested)), m_counted(true)
    {
    }
    // The nested infos are released while the description still exists, as m_owned is destroyed
    // only after this body.
    ~RecordInfoImpl()
    {
        for (IRecordInfo* n : m_nested)
            if (n)
                n->Release();
    }
    const RecordDesc& Desc() const { return m_desc; }

    STDMETHOD(QueryInterface)(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IRecordInfo) {
            *object = static_cast<IRecordInfo*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Uncounted objects report fixed values, 2 here and 1 from Release, so callers may pair their
    // calls as usual without ever ending the object.
    STDMETHOD_(ULONG, AddRef)() override { return m_counted ? ++m_refs : 2; }
    STDMETHOD_(ULONG, Release)() override
    {
        if (!m_counted)
            return 1;
        // The new count is kept in a local because the object, and m_refs with it, may be gone by
        // the return.
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

    STDMETHOD(RecordInit)(PVOID pvNew) override
    {
        if (!pvNew)
            return E_INVALIDARG;
        // Overwrites without freeing, so it suits fresh memory only; a record that holds values
        // goes through RecordClear.
        std::memset(pvNew, 0, m_desc.Size());
        return S_OK;
    }
    STDMETHOD(RecordClear)(PVOID pvExisting) override
    {
        if (!pvExisting)
            return E_INVALIDARG;
        ClearFields(m_desc, static_cast<unsigned char*>(pvExisting));
        return S_OK;
    }
    STDMETHOD(RecordCopy)(PVOID pvExisting, PVOID pvNew) override
    {
        if (!pvExisting || !pvNew)
            return E_INVALIDARG;
        if (pvExisting == pvNew)
            return S_OK;
        // Copied aside first: the source may lie inside the target's values.
        void* copy = nullptr;
        // If the copy fails, the target has not been touched and keeps its old values.
        HRESULT hr = RecordCreateCopy(pvExisting, &copy);
        if (FAILED(hr))
            return hr;
        // Frees what the target holds, so pvNew must already be an initialised record and not raw
        // memory.
        ClearFields(m_desc, static_cast<unsigned char*>(pvNew));
        // Moves ownership by bytes: the copied strings and interfaces now belong to the target, so
        // only the block itself is freed. RecordDestroy here would free them under the target.
        std::memcpy(pvNew, copy, m_desc.Size());
        std::free(copy);
        return S_OK;
    }
    STDMETHOD(GetGuid)(GUID* pguid) override
    {
        if (!pguid)
            return E_INVALIDARG;
        *pguid = m_desc.Guid();
        return S_OK;
    }
    STDMETHOD(GetName)(BSTR* pbstrName) override
    {
        if (!pbstrName)
            return E_INVALIDARG;
        *pbstrName = SysAllocStringUtf8(m_desc.Name().c_str());
        return *pbstrName ? S_OK : E_OUTOFMEMORY;
    }
    STDMETHOD(GetSize)(ULONG* pcbSize) override
    {
        if (!pcbSize)
            return E_INVALIDARG;
        *pcbSize = m_desc.Size();
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(ITypeInfo** ppTypeInfo) override
    {
        if (!ppTypeInfo)
            return E_INVALIDARG;
        *ppTypeInfo = nullptr;
        // A description built at run time has no type information (it would outlive the description).
        if (m_counted)
            return E_NOTIMPL;
        *ppTypeInfo = m_desc.TypeInfo();
        return S_OK;
    }
    STDMETHOD(GetField)(PVOID pvData, LPCOLESTR szFieldName, VARIANT* pvarField) override
    {
        if (!pvData || !pvarField)
            return E_INVALIDARG;
        const RecordDesc::Field* f = FindField(m_desc, szFieldName);
        if (!f)
            return DISP_E_UNKNOWNNAME;
        // Read into a local first, so a failed read leaves the caller's variant as it was. On
        // success the old content is cleared, which means pvarField must have been initialised.
        VARIANT value;
        VariantInit(&value);
        HRESULT hr = ReadRecordValue(f->type, static_cast<unsigned char*>(pvData) + f->offset, &value);
        if (FAILED(hr))
            return hr;
        VariantClear(pvarField);
        *pvarField = value;
        return S_OK;
    }
    STDMETHOD(GetFieldNoCopy)(PVOID, LPCOLESTR, VARIANT*, PVOID*) override { return E_NOTIMPL; }
    STDMETHOD(PutField)(ULONG, PVOID pvData, LPCOLESTR szFieldName, VARIANT* pvarField) override
    {
        if (!pvData || !pvarField)
            return E_INVALIDARG;
        const RecordDesc::Field* f = FindField(m_desc, szFieldName);
        if (!f)
            return DISP_E_UNKNOWNNAME;
        return WriteRecordValue(f->type, static_cast<unsigned char*>(pvData) + f->offset, *pvarField);
    }
    STDMETHOD(PutFieldNoCopy)(ULONG, PVOID, LPCOLESTR, VARIANT*) override { return E_NOTIMPL; }
    STDMETHOD(GetFieldNames)(ULONG* pcNames, BSTR* rgBstrNames) override
    {
        if (!pcNames)
            return E_INVALIDARG;
        const auto& fields = m_desc.Fields();
        // A null array asks only for the number of fields. Otherwise *pcNames is the room on entry
        // and the names written on return: room for 3 with 5 fields gives the first 3. The caller
        // frees the strings.
        if (!rgBstrNames) {
            *pcNames = static_cast<ULONG>(fields.size());
            return S_OK;
        }
        const ULONG n = std::min<ULONG>(*pcNames, static_cast<ULONG>(fields.size()));
        for (ULONG i = 0; i < n; ++i)
            rgBstrNames[i] = SysAllocStringUtf8(fields[i].name.c_str());
        *pcNames = n;
        return S_OK;
    }
    STDMETHOD_(BOOL, IsMatchingType)(IRecordInfo* pRecordInfo) override
    {
        if (!pRecordInfo)
            return FALSE;
        // Null for a record info of another implementation, which therefore does not match.
        const RecordDesc* other = RecordDescOf(pRecordInfo);
        if (other == &m_desc)
            return TRUE;
        // Two descriptions of one type of a library: the same GUID.
        return other && m_desc.Guid() != GUID_NULL && other->Guid() == m_desc.Guid() ? TRUE : FALSE;
    }
    STDMETHOD_(PVOID, RecordCreate)() override
    {
        // Zeroed memory is a valid empty record, and an empty description still gets one byte, so
        // null means only that memory ran out.
        void* record = std::calloc(1, m_desc.Size() ? m_desc.Size() : 1);
        return record;
    }
    STDMETHOD(RecordCreateCopy)(PVOID pvSource, PVOID* ppvDest) override
    {
        if (!pvSource || !ppvDest)
            return E_INVALIDARG;
        *ppvDest = nullptr;
        void* record = RecordCreate();
        if (!record)
            return E_OUTOFMEMORY;
        HRESULT hr = CopyFields(m_desc, static_cast<const unsigned char*>(pvSource),
                                static_cast<unsigned char*>(record));
        if (FAILED(hr)) {
            // A plain free is enough, because CopyFields has already cleared the record it failed
            // to fill.
            std::free(record);
            return hr;
        }
        *ppvDest = record;
        return S_OK;
    }
    // Only for blocks from RecordCreate or RecordCreateCopy, as it frees the memory too; a record
    // inside another one is emptied with RecordClear.
    STDMETHOD(RecordDestroy)(PVOID pvRecord) override
    {
        if (!pvRecord)
            return S_OK;
        ClearFields(m_desc, static_cast<unsigned char*>(pvRecord));
        std::free(pvRecord);
        return S_OK;
    }

  private:
    const RecordDesc& m_desc;
    std::unique_ptr<RecordDesc> m_owned;
    std::vector<IRecordInfo*> m_nested;
    const bool m_counted;
    // Starts at 1, the reference that belongs to the caller of NewRecordInfo.
    std::atomic<ULONG> m_refs{1};
};

} // namespace

// Returns the one info kept for this description, without a reference that needs releasing. The
// address is the key and is kept for good, so the description must live as long as the process.
IRecordInfo* RecordInfoOf(const RecordDesc& desc)
{
    static std::mutex lock;
    // Lives for the process, past the end of every static that may still hold a record: the table
    // is never destroyed, so its entries stay reachable to the end.
    static auto* infos = new std::map<const RecordDesc*, RecordInfoImpl*>;
    std::lock_guard<std::mutex> hold(lock);
    // The first lookup inserts a null entry, and the reference lets it be filled in place under
    // the same lock.
    RecordInfoImpl*& info = (*infos)[&desc];
    if (!info)
        info = new RecordInfoImpl(desc);
    return info;
}

IRecordInfo* NewRecordInfo(std::unique_ptr<RecordDesc> desc, std::vector<IRecordInfo*> nested)
{
    if (!desc)
        return nullptr;
    // The new object takes over the description and the references in nested, so the caller must
    // not release those afterwards.
    return new RecordInfoImpl(std::move(desc), std::move(nested));
}

const RecordDesc* RecordDescOf(IRecordInfo* info)
{
    // The cast gives null both for a null pointer and for a record info implemented elsewhere.
    auto* impl = dynamic_cast<RecordInfoImpl*>(info);
    return impl ? &impl->Desc() : nullptr;
}

const RecordDesc* FieldRecord(const FieldType& t)
{
    if (t.record)
        return &t.record();
    return t.recordInfo ? RecordDescOf(t.recordInfo) : nullptr;
}

// The size of one value, whatever t.elements says; callers step through an array by multiplying it
// with the index.
ULONG RecordValueSize(const FieldType& t)
{
    if (t.pointers || IsInterfaceType(t))
        return sizeof(void*);
    if (IsRecordType(t)) {
        const RecordDesc* r = FieldRecord(t);
        return r ? r->Size() : 0;
    }
    return com::ValueSize(t.vt);
}

// Hands out a deep copy, so the variant stays valid after the record is cleared. Arrays are
// handled before the pointer test because ReadArrayField tests its element type itself.
HRESULT ReadRecordValue(const FieldType& t, const void* at, VARIANT* out)
{
    if (!at || !out)
        return E_INVALIDARG;
    VariantInit(out);
    if (t.elements)
        return ReadArrayField(t, at, out);
    if (t.pointers)
        return DISP_E_TYPEMISMATCH;
    if (IsRecordType(t)) {
        IRecordInfo* info = InfoOfField(t);
        void* copy = nullptr;
        HRESULT hr = info->RecordCreateCopy(const_cast<void*>(at), &copy);
        if (FAILED(hr))
            return hr;
        // VariantClear releases the record info along with the record, so the variant needs a
        // reference of its own.
        info->AddRef();
        out->vt = VT_RECORD;
        out->brecVal.pvRecord = copy;
        out->brecVal.pRecInfo = info;
        return S_OK;
    }
    const VARTYPE vt = IsInterfaceType(t) ? static_cast<VARTYPE>(VT_UNKNOWN) : t.vt;
    // A variant cannot hold VT_VARIANT by value, so the value inside the field is returned with
    // its own type.
    if (vt == VT_VARIANT)
        return VariantCopy(out, static_cast<const VARIANT*>(at));
    if (!com::IsArrayElementType(vt))
        return DISP_E_TYPEMISMATCH;
    HRESULT hr = com::CopyElement(vt, at, com::FieldOf(*out, vt));
    // Set only after the copy succeeded; after a failure out is still VT_EMPTY and its clearing
    // touches no half-made value.
    if (SUCCEEDED(hr))
        out->vt = vt;
    return hr;
}

HRESULT WriteRecordValue(const FieldType& t, void* at, const VARIANT& in)
{
    if (!at)
        return E_INVALIDARG;
    if (t.elements)
        return WriteArrayField(t, at, in);
    if (t.pointers)
        return DISP_E_TYPEMISMATCH;
    const VARIANT* source = &in;
    // Follows variants that merely refer to other variants until one with a real value is reached.
    while (source->vt == (VT_BYREF | VT_VARIANT) && source->pvarVal)
        source = source->pvarVal;
    if (IsRecordType(t)) {
        IRecordInfo* info = InfoOfField(t);
        // A record by value and one by reference both use brecVal, so the flag can be dropped
        // before comparing.
        const VARTYPE vt = source->vt & ~VT_BYREF;
        if (vt != VT_RECORD || !source->brecVal.pvRecord || !info->IsMatchingType(source->brecVal.pRecInfo))
            return DISP_E_TYPEMISMATCH;
        return info->RecordCopy(source->brecVal.pvRecord, at);
    }
    const VARTYPE vt = IsInterfaceType(t) ? static_cast<VARTYPE>(VT_UNKNOWN) : t.vt;
    VARIANT converted;
    VariantInit(&converted);
    // Converted before the field is touched: the text "12" goes into a VT_I4 field as 12, while
    // "abc" fails and the old number stays. A variant field keeps the source's type, but
    // references are resolved so that it does not point into the caller's data.
    HRESULT hr =
        vt == VT_VARIANT ? VariantCopyInd(&converted, source) : VariantChangeType(&converted, source, 0, vt);
    if (FAILED(hr))
        return hr;
    if (vt == VT_VARIANT) {
        VariantClear(static_cast<VARIANT*>(at));
        *static_cast<VARIANT*>(at) = converted;
        return S_OK;
    }
    com::FreeElement(vt, at);
    // The bytes carry ownership from converted to the field, so converted must not be cleared
    // afterwards.
    std::memcpy(at, com::FieldOf(converted, vt), com::ValueSize(vt));
    return S_OK;
}

} // namespace lw

HRESULT GetRecordInfoFromTypeInfo(ITypeInfo* typeInfo, IRecordInfo** recordInfo)
{
    if (!typeInfo || !recordInfo)
        return E_INVALIDARG;
    *recordInfo = nullptr;
    const lw::RecordDesc* desc = lw::com::RecordOfTypeInfo(typeInfo);
    // No record description belongs to this type information, for instance because it describes
    // something other than a record.
    if (!desc)
        return E_INVALIDARG;
    *recordInfo = lw::RecordInfoOf(*desc);
    return S_OK;
}
