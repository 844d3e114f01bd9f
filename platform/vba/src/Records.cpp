// Records: the values of user-defined types and of the type libraries' records.
#include "Nodes.h"

namespace lw::vba
{

// The description's reference moves and leaves null behind, so the destructor of the moved-from
// declaration releases nothing; a plain copy of the pointer would be released twice.
TypeDecl::TypeDecl(TypeDecl&& other) noexcept
    : name(std::move(other.name)), isPublic(other.isPublic), line(other.line),
      fields(std::move(other.fields)), info(std::exchange(other.info, nullptr)),
      builtGeneration(other.builtGeneration), building(other.building)
{
}

TypeDecl::~TypeDecl()
{
    if (info)
        info->Release();
}

TypeDecl* CompiledModule::FindType(std::string_view name)
{
    // The index is keyed by the folded name, so "Point" and "POINT" find the same declaration.
    auto it = typeIndex.find(NameKey(name));
    return it == typeIndex.end() ? nullptr : &types[it->second];
}

const RecordDesc::Field* FindRecordField(const RecordDesc& record, std::string_view name)
{
    for (const RecordDesc::Field& f : record.Fields())
        if (SameName(f.name, name))
            return &f;
    return nullptr;
}

Value NewRecord(IRecordInfo* info)
{
    Value r;
    if (!info)
        return r;
    void* data = info->RecordCreate();
    if (!data)
        Throw(kErrOutOfMemory);
    // Taken only after the record exists: a failed creation raises first and leaves no reference
    // behind.
    info->AddRef();
    r.v.vt = VT_RECORD;
    r.v.brecVal.pvRecord = data;
    r.v.brecVal.pRecInfo = info;
    return r;
}

Value DefaultOfVariable(const Variable& v)
{
    if (v.type == VT_RECORD)
        return NewRecord(v.record);
    return DefaultOf(v.type);
}

void StoreRecord(VARIANT& into, IRecordInfo* info, Value value)
{
    const VARIANT* source = &value.v;
    // References to Variants are followed down to the value itself, stopping at a null pointer.
    while (source->vt == (VT_BYREF | VT_VARIANT) && source->pvarVal)
        source = source->pvarVal;
    if ((source->vt & ~VT_BYREF) != VT_RECORD || !source->brecVal.pvRecord || !info ||
        !info->IsMatchingType(source->brecVal.pRecInfo))
        Throw(kErrTypeMismatch);
    // Into the variable's own record, which stays where it is (a With block may be using it).
    if (into.vt == VT_RECORD && into.brecVal.pvRecord && into.brecVal.pRecInfo == info) {
        HRESULT hr = info->RecordCopy(source->brecVal.pvRecord, into.brecVal.pvRecord);
        if (FAILED(hr))
            ThrowHresult(hr);
        return;
    }
    Value copy;
    // A record the argument owns is moved; one reached through a reference belongs to someone else
    // and is copied.
    if (source == &value.v && value.v.vt == VT_RECORD) {
        copy = std::move(value);
    } else {
        HRESULT hr = VariantCopyInd(&copy.v, source);
        if (FAILED(hr))
            ThrowHresult(hr);
    }
    VariantClear(&into);
    into = copy.v;
    // The target now owns the record and its description, so copy must forget them or its
    // destructor would free them.
    copy.v.vt = VT_EMPTY;
}

} // namespace lw::vba
