/*
 * Holds run-time descriptions of COM interfaces, coclasses, enumerations, records, aliases and
 * type libraries, and finds libraries by identifier and version. Interface members are built by
 * MakeMember or MakeDeclaredMember, added to an InterfaceDesc and then indexed by Finish; lookups
 * by DISPID or name work only after that, and no member may follow. A description builds its
 * ITypeInfo or ITypeLib on the first request and keeps it. Libraries list descriptions by address
 * and enter one mutex-guarded table, which LoadRegTypeLib searches before and after loading a
 * shared object. A mistake caught while describing ends the process.
 */
#include "com/typedesc.h"

#include "regaccess.h"
#include "typeinfo_impl.h"

#include "win32/format.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace lw
{

namespace
{

// Folds only A to Z and leaves other bytes alone, so multi-byte UTF-8 sequences pass through
// unchanged. Finish and FindByName must fold alike, because byName is keyed by the folded name.
std::string LowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Packs a member's identity into one integer: the DISPID above, the kind in the low 8 bits, which
// are wide enough for the INVOKEKIND values 1, 2, 4 and 8. DISPID 3 as a property put (4) gives
// 0x304, so the get and the put of one property have separate keys. Going through uint32_t stops a
// negative DISPID from sign-extending: -4 as a get (2) becomes 0xFFFFFFFC02.
uint64_t MemberKey(DISPID dispid, INVOKEKIND kind)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(dispid)) << 8) | static_cast<uint64_t>(kind);
}

// Types that CanHold lets stand in for one another when passed by value, whatever their sizes. A
// type missing here has to match by storage class instead.
bool IsArithmetic(VARTYPE vt)
{
    switch (vt) {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
    case VT_I8:
    case VT_UI8:
    case VT_R4:
    case VT_R8:
    case VT_DATE:
        return true;
    default:
        return false;
    }
}

// Storage class of a plain type: references must point to storage of exactly this class.
int StorageClass(VARTYPE vt)
{
    switch (vt) {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
        return 4;
    case VT_I8:
    case VT_UI8:
        return 8;
    case VT_R4:
        // Floating types get 10 plus their size, so a reference to a 4-byte float (14) does not
        // match one to a 4-byte integer (4).
        return 14;
    case VT_R8:
    case VT_DATE:
        return 18;
    default:
        // Any other type matches only itself: VT_BSTR, which is 8, gives 108, well clear of the
        // classes above.
        return 100 + vt;
    }
}

// Accepts the bare VT_SAFEARRAY marker, or VT_ARRAY combined with a real element type. A further
// flag such as VT_BYREF makes the answer false, which is why MakeParam strips that bit before
// asking.
bool IsArrayType(VARTYPE vt)
{
    if (vt == VT_SAFEARRAY)
        return true;
    if (!(vt & VT_ARRAY))
        return false;
    VARTYPE element = vt & VT_TYPEMASK;
    return (vt & ~(VT_ARRAY | VT_TYPEMASK)) == 0 && element != VT_EMPTY && element != VT_NULL &&
           IsValidVariantType(vt);
}

// Whether a value described as given may be bound to a C++ parameter made for deduced.
bool CanHold(VARTYPE deduced, VARTYPE given, bool byRef)
{
    // The deduced type only says that the parameter is some array, so the description may name the
    // element type.
    if (deduced == VT_SAFEARRAY)
        return IsArrayType(given);
    // By value the number can be converted, so a VT_I4 parameter may be described as VT_BOOL. By
    // reference the callee works on the caller's own storage, so the test falls through to the
    // storage class: VT_I4 (4) against VT_BOOL (2) fails, while VT_I4 against VT_ERROR (both 4)
    // passes.
    if (!byRef && IsArithmetic(deduced) && IsArithmetic(given))
        return true;
    return StorageClass(deduced) == StorageClass(given);
}

} // namespace

// Does not return. The checks in this code rely on that: they carry on after the call as if the
// condition had been met, for instance when MakeMember reads the last parameter of a put.
void DescriptionError(const std::string& interfaceName, const char* member, const char* problem)
{
    std::fprintf(stderr, "type description of %s::%s: %s\n", interfaceName.c_str(), member ? member : "?",
                 problem);
    std::abort();
}

// Finds the position just after the last parameter that is neither optional nor defaulted, rather
// than counting the mandatory ones. An optional parameter in front of a mandatory one therefore
// counts too: mandatory, optional, mandatory gives 3, while mandatory, optional, optional gives 1.
// No parameters give 0.
UINT MemberDesc::RequiredCount() const
{
    UINT required = 0;
    for (UINT i = 0; i < params.size(); ++i)
        if (!(params[i].flags & (PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT)))
            required = i + 1;
    return required;
}

namespace detail
{

namespace
{

// Merges what the C++ signature says (deduced) with what the description says (given). The given
// type may refine the base type, but whether the parameter is a reference comes from the signature
// alone. With VT_BYREF | VT_I4 deduced and VT_ERROR given, the result is VT_BYREF | VT_ERROR.
ParamDesc MakeParam(const InterfaceDesc& desc, const char* member, const Param& given, VARTYPE deduced,
                    const IID* iid)
{
    ParamDesc p;
    p.name = given.Name();
    p.iid = iid;
    bool byRef = (deduced & VT_BYREF) != 0;
    VARTYPE base = deduced & ~VT_BYREF;
    if (given.TypeGiven() != VT_EMPTY) {
        VARTYPE type = given.TypeGiven() & ~VT_BYREF;
        if (!CanHold(base, type, byRef))
            DescriptionError(desc.Name(), member,
                             ("parameter " + p.name + " cannot hold the type given").c_str());
        base = type;
    }
    p.vt = static_cast<VARTYPE>(base | (byRef ? VT_BYREF : 0));
    p.flags = given.Flags();
    // A reference counts as in and out unless it was marked as out only; a value can only be in.
    if (byRef)
        p.flags |= given.IsOut() ? PARAMFLAG_FOUT : static_cast<USHORT>(PARAMFLAG_FIN | PARAMFLAG_FOUT);
    else
        p.flags |= PARAMFLAG_FIN;
    if (p.flags & PARAMFLAG_FHASDEFAULT) {
        p.defaultValue = given.DefaultValue();
        // The default is converted into a scratch variant only to prove that it fits, so that a
        // bad one shows up when the member is described and not at a later call. The stored
        // default keeps its own type. VARIANT and array parameters have no single plain type to
        // convert to and are not tested.
        if (base != VT_VARIANT && base != VT_SAFEARRAY && !(base & VT_ARRAY)) {
            CComVariant check;
            if (FAILED(VariantChangeType(&check, &p.defaultValue, 0, base)))
                DescriptionError(desc.Name(), member,
                                 ("default of " + p.name + " does not fit its type").c_str());
        }
    }
    return p;
}

} // namespace

// Builds a member that has C++ stubs behind it. types and iids hold count entries taken from the
// signature, while params holds the names given; the kind decides how the two counts may differ.
// One pointer more than the names is the result of a method or get, and one value more is the
// unnamed value of a put.
MemberDesc MakeMember(const InterfaceDesc& desc, DISPID dispid, const char* name, INVOKEKIND kind,
                      std::initializer_list<Param> params, const VARTYPE* types, const IID* const* iids,
                      UINT count, bool lastIsPointer, VARTYPE resultGiven, WORD funcFlags,
                      MemberStub withResult, MemberStub withoutResult)
{
    const UINT named = static_cast<UINT>(params.size());
    bool hasResult = false;
    bool unnamedValue = false;
    switch (kind) {
    case INVOKE_FUNC:
        // The names decide here: two names for (long, long*) make the pointer an ordinary
        // parameter, while one name makes it the result.
        if (count == named + 1 && lastIsPointer)
            hasResult = true;
        else if (count != named)
            DescriptionError(desc.Name(), name, "the names do not match the method's parameters");
        break;
    case INVOKE_PROPERTYGET:
        if (count != named + 1 || !lastIsPointer)
            DescriptionError(desc.Name(), name, "a get takes its index parameters and a result pointer");
        hasResult = true;
        break;
    case INVOKE_PROPERTYPUT:
    case INVOKE_PROPERTYPUTREF:
        if (count == named + 1)
            unnamedValue = true;
        else if (count != named || count == 0)
            DescriptionError(desc.Name(), name, "a put takes its index parameters and the value");
        break;
    default:
        DescriptionError(desc.Name(), name, "unknown member kind");
    }
    MemberDesc m;
    m.dispid = dispid;
    m.name = name ? name : "";
    m.kind = kind;
    m.funcFlags = funcFlags;
    m.stub = hasResult ? withResult : withoutResult;
    // The result pointer, if there is one, is the last entry. It is left out of params and
    // described by resultVt.
    UINT inputs = hasResult ? count - 1 : count;
    auto given = params.begin();
    for (UINT i = 0; i < inputs; ++i) {
        Param named_param = (unnamedValue && i == inputs - 1) ? Param("value") : *given++;
        m.params.push_back(MakeParam(desc, name, named_param, types[i], iids[i]));
    }
    if (kind == INVOKE_PROPERTYPUT || kind == INVOKE_PROPERTYPUTREF) {
        if (m.params.back().flags & (PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT))
            DescriptionError(desc.Name(), name, "the value of a put cannot be optional");
    }
    if (hasResult) {
        VARTYPE deduced = types[count - 1] & ~VT_BYREF;
        // Passing true makes CanHold compare storage as for a reference, but two arithmetic types
        // are then let through in spite of different sizes. A result is thus held to a looser rule
        // than a by-reference parameter.
        if (resultGiven != VT_EMPTY && !CanHold(deduced, resultGiven, true) &&
            !(IsArithmetic(deduced) && IsArithmetic(resultGiven)))
            DescriptionError(desc.Name(), name, "the result cannot hold the type given");
        m.resultVt = resultGiven != VT_EMPTY ? resultGiven : deduced;
    } else if (resultGiven != VT_EMPTY) {
        DescriptionError(desc.Name(), name, "a result type for a member without result");
    }
    return m;
}

// Builds a member from the description alone. There is no C++ signature to check against, so types
// are taken as given, a parameter without one becomes a VARIANT, and stub is not assigned. Unlike
// MakeParam, it does not test whether a default converts to the parameter's type.
MemberDesc MakeDeclaredMember(const InterfaceDesc& desc, DISPID dispid, const char* name, INVOKEKIND kind,
                              VARTYPE result, std::initializer_list<Param> params, WORD funcFlags)
{
    MemberDesc m;
    m.dispid = dispid;
    m.name = name ? name : "";
    m.kind = kind;
    m.resultVt = result;
    m.funcFlags = funcFlags;
    for (const Param& given : params) {
        ParamDesc p;
        p.name = given.Name();
        p.vt = given.TypeGiven() != VT_EMPTY ? given.TypeGiven() : static_cast<VARTYPE>(VT_VARIANT);
        USHORT direction = PARAMFLAG_FIN;
        if (p.vt & VT_BYREF)
            direction = given.IsOut() ? PARAMFLAG_FOUT : static_cast<USHORT>(PARAMFLAG_FIN | PARAMFLAG_FOUT);
        p.flags = given.Flags() | direction;
        if (p.flags & PARAMFLAG_FHASDEFAULT)
            p.defaultValue = given.DefaultValue();
        m.params.push_back(std::move(p));
    }
    if ((kind == INVOKE_PROPERTYPUT || kind == INVOKE_PROPERTYPUTREF) && m.params.empty())
        DescriptionError(desc.Name(), name, "a put takes its index parameters and the value");
    return m;
}

} // namespace detail

// ---------------------------------------------------------------------------------------------

struct InterfaceDesc::Data {
    std::string name;
    IID iid = GUID_NULL;
    const InterfaceDesc* base = nullptr;
    WORD flags = 0;
    std::string help;
    std::vector<MemberDesc> own;
    std::vector<const MemberDesc*> all;
    std::unordered_map<uint64_t, const MemberDesc*> byKey;
    std::unordered_map<std::string, const MemberDesc*> byName;
    std::unordered_set<DISPID> dispids;
    bool finished = false;
    std::once_flag typeInfoOnce;
    ITypeInfo* typeInfo = nullptr;
    std::atomic<const TypeLibDesc*> library{nullptr};
    std::atomic<UINT> libraryIndex{0};
};

InterfaceDesc::InterfaceDesc(const char* name, REFIID iid, const InterfaceDesc* base, WORD typeFlags)
    : d(new Data)
{
    d->name = name ? name : "";
    d->iid = iid;
    d->base = base;
    d->flags = typeFlags;
}

InterfaceDesc::~InterfaceDesc() = default;

const std::string& InterfaceDesc::Name() const
{
    return d->name;
}
const IID& InterfaceDesc::Iid() const
{
    return d->iid;
}
const InterfaceDesc* InterfaceDesc::Base() const
{
    return d->base;
}
WORD InterfaceDesc::TypeFlags() const
{
    return d->flags;
}
const std::string& InterfaceDesc::Help() const
{
    return d->help;
}
const std::vector<MemberDesc>& InterfaceDesc::OwnMembers() const
{
    return d->own;
}
const std::vector<const MemberDesc*>& InterfaceDesc::Members() const
{
    return d->all;
}

// An exact match on both DISPID and kind. A caller that accepts several kinds has to ask once for
// each, as the type information does.
const MemberDesc* InterfaceDesc::Find(DISPID dispid, INVOKEKIND kind) const
{
    auto it = d->byKey.find(MemberKey(dispid, kind));
    return it == d->byKey.end() ? nullptr : it->second;
}

bool InterfaceDesc::HasDispid(DISPID dispid) const
{
    return d->dispids.count(dispid) != 0;
}

// The name is converted to UTF-8 and folded the same way as the keys. For a property with a get
// and a put this returns the get, because of the order in which Finish fills byName.
const MemberDesc* InterfaceDesc::FindByName(std::u16string_view name) const
{
    auto it = d->byName.find(LowerAscii(Utf16ToUtf8(name.data(), name.size())));
    return it == d->byName.end() ? nullptr : it->second;
}

// The object copies the member list when it is built, so the first call has to come after Finish;
// an earlier one would fix an empty function list for good. The description keeps the pointer and
// adds no reference for the caller.
ITypeInfo* InterfaceDesc::TypeInfo() const
{
    std::call_once(d->typeInfoOnce, [this] { d->typeInfo = com::NewInterfaceTypeInfo(*this); });
    return d->typeInfo;
}

// The index reads 0 when no library lists the interface, which is also the index of a first entry,
// so callers must test the returned pointer.
const TypeLibDesc* InterfaceDesc::Library(UINT* index) const
{
    const TypeLibDesc* lib = d->library.load();
    if (index)
        *index = d->libraryIndex.load();
    return lib;
}

void InterfaceDesc::SetHelp(const char* help)
{
    d->help = help ? help : "";
}

void InterfaceDesc::Add(MemberDesc member)
{
    if (d->finished)
        DescriptionError(d->name, member.name.c_str(), "added after the description was finished");
    d->own.push_back(std::move(member));
}

void InterfaceDesc::SetLastMemberHelp(const char* help)
{
    if (d->finished || d->own.empty())
        DescriptionError(d->name, "", "a member's help string comes after the member, before the end");
    d->own.back().help = help ? help : "";
}

// Turns the list of added members into lookup tables. The base must be finished first, because its
// tables are copied as they stand at this moment. A second call does nothing.
void InterfaceDesc::Finish()
{
    if (d->finished)
        return;
    d->finished = true;
    for (const MemberDesc& m : d->own) {
        // The same DISPID may appear once for each kind, as with a get and a put, but twice for
        // one kind would leave Find with two answers.
        if (!d->byKey.emplace(MemberKey(m.dispid, m.kind), &m).second)
            DescriptionError(d->name, m.name.c_str(), "the DISPID is described twice for this kind");
        d->dispids.insert(m.dispid);
    }
    // By name: this version first, methods and gets before puts.
    for (int pass = 0; pass < 2; ++pass)
        for (const MemberDesc& m : d->own) {
            bool isPut = m.kind == INVOKE_PROPERTYPUT || m.kind == INVOKE_PROPERTYPUTREF;
            if (isPut == (pass == 1))
                d->byName.emplace(LowerAscii(m.name), &m);
        }
    // Own entries are already in place, so inherited ones only fill the gaps and a redescribed
    // DISPID or name hides the base's. The list in all is different: it holds the base members
    // first and then the own ones, with hidden members still in it.
    if (d->base) {
        d->all = d->base->Members();
        for (const MemberDesc* m : d->base->Members()) {
            d->byKey.emplace(MemberKey(m->dispid, m->kind), m);
            d->dispids.insert(m->dispid);
        }
        for (const auto& [name, m] : d->base->d->byName)
            d->byName.emplace(name, m);
    }
    for (const MemberDesc& m : d->own)
        d->all.push_back(&m);
}

// ---------------------------------------------------------------------------------------------

struct CoClassDesc::Data {
    std::string name;
    CLSID clsid = GUID_NULL;
    WORD flags = 0;
    std::string help;
    std::vector<Implemented> interfaces;
    std::once_flag once;
    ITypeInfo* typeInfo = nullptr;
};

CoClassDesc::CoClassDesc(const char* name, REFCLSID clsid, WORD typeFlags) : d(new Data)
{
    d->name = name ? name : "";
    d->clsid = clsid;
    d->flags = typeFlags;
}
CoClassDesc::~CoClassDesc() = default;
const std::string& CoClassDesc::Name() const
{
    return d->name;
}
const CLSID& CoClassDesc::Clsid() const
{
    return d->clsid;
}
WORD CoClassDesc::TypeFlags() const
{
    return d->flags;
}
const std::string& CoClassDesc::Help() const
{
    return d->help;
}
const std::vector<CoClassDesc::Implemented>& CoClassDesc::Interfaces() const
{
    return d->interfaces;
}
void CoClassDesc::SetHelp(const char* help)
{
    d->help = help ? help : "";
}
// Only the address is kept, so the interface description must live as long as the coclass. The
// position in this list later serves as the type reference of the interface.
void CoClassDesc::Add(const InterfaceDesc& itf, INT implFlags)
{
    d->interfaces.push_back({&itf, implFlags});
}

ITypeInfo* CoClassDesc::TypeInfo() const
{
    std::call_once(d->once, [this] { d->typeInfo = com::NewCoClassTypeInfo(*this); });
    return d->typeInfo;
}

struct EnumDesc::Data {
    std::string name;
    GUID guid = GUID_NULL;
    WORD flags = 0;
    std::string help;
    std::vector<Constant> constants;
    std::once_flag once;
    ITypeInfo* typeInfo = nullptr;
};

// Without a GUID the type carries GUID_NULL, which a library's search by GUID skips; it can still
// be reached by name or index.
EnumDesc::EnumDesc(const char* name, const GUID* guid, WORD typeFlags) : d(new Data)
{
    d->name = name ? name : "";
    d->guid = guid ? *guid : GUID_NULL;
    d->flags = typeFlags;
}
EnumDesc::~EnumDesc() = default;
const std::string& EnumDesc::Name() const
{
    return d->name;
}
const GUID& EnumDesc::Guid() const
{
    return d->guid;
}
WORD EnumDesc::TypeFlags() const
{
    return d->flags;
}
const std::string& EnumDesc::Help() const
{
    return d->help;
}
const std::vector<EnumDesc::Constant>& EnumDesc::Constants() const
{
    return d->constants;
}
void EnumDesc::SetHelp(const char* help)
{
    d->help = help ? help : "";
}
void EnumDesc::Add(const char* name, LONG value, const char* help)
{
    d->constants.push_back({name ? name : "", value, help ? help : ""});
}

// The variables are laid out when the object is built, so constants added after the first call get
// no entry in it. RecordDesc follows the same rule for its fields.
ITypeInfo* EnumDesc::TypeInfo() const
{
    std::call_once(d->once, [this] { d->typeInfo = com::NewEnumTypeInfo(*this); });
    return d->typeInfo;
}

struct RecordDesc::Data {
    std::string name;
    GUID guid = GUID_NULL;
    ULONG size = 0;
    WORD alignment = 1;
    std::string help;
    std::vector<Field> fields;
    std::once_flag once;
    ITypeInfo* typeInfo = nullptr;
};

RecordDesc::RecordDesc(const char* name, const GUID* guid, ULONG size, WORD alignment) : d(new Data)
{
    d->name = name ? name : "";
    d->guid = guid ? *guid : GUID_NULL;
    d->size = size;
    d->alignment = alignment;
}
RecordDesc::~RecordDesc() = default;
const std::string& RecordDesc::Name() const
{
    return d->name;
}
const GUID& RecordDesc::Guid() const
{
    return d->guid;
}
ULONG RecordDesc::Size() const
{
    return d->size;
}
WORD RecordDesc::Alignment() const
{
    return d->alignment;
}
const std::string& RecordDesc::Help() const
{
    return d->help;
}
const std::vector<RecordDesc::Field>& RecordDesc::Fields() const
{
    return d->fields;
}
void RecordDesc::SetHelp(const char* help)
{
    d->help = help ? help : "";
}
void RecordDesc::Add(const char* name, const FieldType& type, ULONG offset, const char* help)
{
    // A VT_USERDEFINED field is resolved later through one of these three, so a field with none of
    // them could not be followed to its type.
    if (type.vt == VT_USERDEFINED && !type.record && !type.itf && !type.recordInfo)
        DescriptionError(d->name, name, "a user-defined field names no type");
    d->fields.push_back({name ? name : "", type, offset, help ? help : ""});
}

ITypeInfo* RecordDesc::TypeInfo() const
{
    std::call_once(d->once, [this] { d->typeInfo = com::NewRecordTypeInfo(*this); });
    return d->typeInfo;
}

struct AliasDesc::Data {
    std::string name;
    FieldType type;
    std::string help;
    std::once_flag once;
    ITypeInfo* typeInfo = nullptr;
};

AliasDesc::AliasDesc(const char* name, const FieldType& type, const char* help) : d(new Data)
{
    d->name = name ? name : "";
    d->type = type;
    d->help = help ? help : "";
}
AliasDesc::~AliasDesc() = default;
const std::string& AliasDesc::Name() const
{
    return d->name;
}
const FieldType& AliasDesc::Type() const
{
    return d->type;
}
const std::string& AliasDesc::Help() const
{
    return d->help;
}
ITypeInfo* AliasDesc::TypeInfo() const
{
    std::call_once(d->once, [this] { d->typeInfo = com::NewAliasTypeInfo(*this); });
    return d->typeInfo;
}

// An entry has one of its five pointers set. alias is tested last by elimination, so an entry with
// none set must not be created.
const std::string& TypeLibDesc::Entry::Name() const
{
    return itf ? itf->Name() : cls ? cls->Name() : en ? en->Name() : rec ? rec->Name() : alias->Name();
}

const GUID& TypeLibDesc::Entry::Guid() const
{
    // Aliases have no GUID and report GUID_NULL. Each branch names a stored object, so the
    // returned reference does not refer to a temporary.
    return itf ? itf->Iid() : cls ? cls->Clsid() : en ? en->Guid() : rec ? rec->Guid() : GUID_NULL;
}

ITypeInfo* TypeLibDesc::Entry::TypeInfo() const
{
    return itf   ? itf->TypeInfo()
           : cls ? cls->TypeInfo()
           : en  ? en->TypeInfo()
           : rec ? rec->TypeInfo()
                 : alias->TypeInfo();
}

struct TypeLibDesc::Data {
    std::string name;
    GUID libid = GUID_NULL;
    WORD major = 0;
    WORD minor = 0;
    std::string help;
    std::vector<Entry> entries;
    std::once_flag once;
    ITypeLib* typeLib = nullptr;
};

TypeLibDesc::TypeLibDesc(const char* name, REFGUID libid, WORD major, WORD minor) : d(new Data)
{
    d->name = name ? name : "";
    d->libid = libid;
    d->major = major;
    d->minor = minor;
}
TypeLibDesc::~TypeLibDesc() = default;
const std::string& TypeLibDesc::Name() const
{
    return d->name;
}
const GUID& TypeLibDesc::Libid() const
{
    return d->libid;
}
WORD TypeLibDesc::Major() const
{
    return d->major;
}
WORD TypeLibDesc::Minor() const
{
    return d->minor;
}
const std::string& TypeLibDesc::Help() const
{
    return d->help;
}
const std::vector<TypeLibDesc::Entry>& TypeLibDesc::Entries() const
{
    return d->entries;
}
void TypeLibDesc::SetHelp(const char* help)
{
    d->help = help ? help : "";
}

void TypeLibDesc::Add(const InterfaceDesc& itf)
{
    const TypeLibDesc* none = nullptr;
    // The first library to list an interface stays its containing library; a later one lists it
    // too, without taking it over. The index is the size before the push below, which is the
    // position that the entry is about to get.
    if (itf.d->library.compare_exchange_strong(none, this))
        itf.d->libraryIndex = static_cast<UINT>(d->entries.size());
    d->entries.push_back({TKIND_DISPATCH, &itf, nullptr, nullptr});
}
void TypeLibDesc::Add(const CoClassDesc& cls)
{
    // The position is read before the push, so it is the index of the new entry. The same order
    // matters in the overloads below.
    com::RecordLibrary(&cls, this, static_cast<UINT>(d->entries.size()));
    d->entries.push_back({TKIND_COCLASS, nullptr, &cls, nullptr});
}

void TypeLibDesc::Add(const EnumDesc& en)
{
    com::RecordLibrary(&en, this, static_cast<UINT>(d->entries.size()));
    d->entries.push_back({TKIND_ENUM, nullptr, nullptr, &en});
}

void TypeLibDesc::Add(const RecordDesc& rec)
{
    com::RecordLibrary(&rec, this, static_cast<UINT>(d->entries.size()));
    Entry e{TKIND_RECORD};
    e.rec = &rec;
    d->entries.push_back(e);
}

void TypeLibDesc::Add(const AliasDesc& alias)
{
    com::RecordLibrary(&alias, this, static_cast<UINT>(d->entries.size()));
    Entry e{TKIND_ALIAS};
    e.alias = &alias;
    d->entries.push_back(e);
}

ITypeLib* TypeLibDesc::TypeLib() const
{
    std::call_once(d->once, [this] { d->typeLib = com::NewTypeLib(*this); });
    return d->typeLib;
}

// ---------------------------------------------------------------------------------------------

namespace
{

struct LibraryTable {
    std::mutex lock;
    std::vector<const TypeLibDesc*> libraries;
};

// Allocated once and not destroyed, so libraries can still register or revoke themselves while
// static objects are being torn down.
LibraryTable& Libraries()
{
    static LibraryTable* table = new LibraryTable;
    return *table;
}

// The major version must match exactly and the minor must be at least the one asked for; the
// highest such minor wins. A request for 1.2 with 1.1, 1.3 and 1.5 registered gives 1.5. Between
// equal versions, the one registered first stays.
const TypeLibDesc* FindLibrary(REFGUID libid, WORD major, WORD minor)
{
    LibraryTable& table = Libraries();
    std::lock_guard<std::mutex> guard(table.lock);
    const TypeLibDesc* best = nullptr;
    for (const TypeLibDesc* lib : table.libraries)
        if (lib->Libid() == libid && lib->Major() == major && lib->Minor() >= minor &&
            (!best || lib->Minor() > best->Minor()))
            best = lib;
    return best;
}

} // namespace

// Libraries are told apart by address, not by identifier, so two objects with the same identifier
// and version can both be listed. The table keeps the bare pointer: a library must be revoked
// before it is destroyed.
HRESULT RegisterTypeLibrary(const TypeLibDesc& lib)
{
    LibraryTable& table = Libraries();
    std::lock_guard<std::mutex> guard(table.lock);
    for (const TypeLibDesc* known : table.libraries)
        if (known == &lib)
            return S_FALSE;
    table.libraries.push_back(&lib);
    return S_OK;
}

HRESULT RevokeTypeLibrary(const TypeLibDesc& lib)
{
    LibraryTable& table = Libraries();
    std::lock_guard<std::mutex> guard(table.lock);
    for (auto it = table.libraries.begin(); it != table.libraries.end(); ++it)
        if (*it == &lib) {
            table.libraries.erase(it);
            return S_OK;
        }
    return TYPE_E_LIBNOTREGISTERED;
}

// Searches libraries in order of registration and returns the first coclass with this CLSID. The
// lock is held until the type information has been obtained, so the library cannot be revoked in
// the middle.
HRESULT FindClassTypeInfo(REFCLSID clsid, ITypeInfo** info)
{
    if (!info)
        return E_POINTER;
    *info = nullptr;
    LibraryTable& table = Libraries();
    std::lock_guard<std::mutex> guard(table.lock);
    for (const TypeLibDesc* lib : table.libraries)
        for (const TypeLibDesc::Entry& entry : lib->Entries())
            if (entry.cls && entry.cls->Clsid() == clsid) {
                *info = entry.cls->TypeInfo();
                (*info)->AddRef();
                return S_OK;
            }
    return TYPE_E_ELEMENTNOTFOUND;
}

namespace com
{

namespace
{

// Maps the address of a coclass, enumeration, record or alias description to its library and
// position. Interfaces keep the same facts in their own Data.
struct Membership {
    std::mutex lock;
    std::unordered_map<const void*, std::pair<const TypeLibDesc*, UINT>> owners;
};

Membership& Memberships()
{
    static Membership* table = new Membership;
    return *table;
}

} // namespace

void RecordLibrary(const void* desc, const TypeLibDesc* lib, UINT index)
{
    Membership& table = Memberships();
    std::lock_guard<std::mutex> guard(table.lock);
    // emplace ignores a description that is already known, so the first library stays the owner,
    // as it does for interfaces.
    table.owners.emplace(desc, std::make_pair(lib, index));
}

// When the description is unknown the result is null and index is left untouched.
const TypeLibDesc* LibraryOf(const void* desc, UINT* index)
{
    Membership& table = Memberships();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.owners.find(desc);
    if (it == table.owners.end())
        return nullptr;
    if (index)
        *index = it->second.second;
    return it->second.first;
}

} // namespace com

} // namespace lw

// Looks among the registered libraries first and falls back to the registry. The registry key
// names the exact version, so a higher minor version satisfies the request only if its library is
// registered in the process.
HRESULT LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID, ITypeLib** lib)
{
    if (!lib)
        return E_POINTER;
    *lib = nullptr;
    const lw::TypeLibDesc* found = lw::FindLibrary(libid, major, minor);
    if (!found) {
        std::string path;
        // Version numbers in the key are hexadecimal: version 10.2 is looked up as "a.2".
        std::string key =
            "TypeLib\\" + lw::GuidToString(libid) + "\\" + lw::Format("%x.%x", major, minor) + "\\0\\win32";
        if (!lw::com::ReadClassesRootDefault(key, path) || path.empty())
            return TYPE_E_LIBNOTREGISTERED;
        // The library registers its types when it loads, and stays loaded.
        if (!dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
            return TYPE_E_CANTLOADLIBRARY;
        // The table's lock is not held across dlopen, since a library that registers itself while
        // loading takes that same lock. The search is repeated because a successful load does not
        // prove that the wanted identifier and version were registered.
        found = lw::FindLibrary(libid, major, minor);
        if (!found)
            return TYPE_E_LIBNOTREGISTERED;
    }
    *lib = found->TypeLib();
    (*lib)->AddRef();
    return S_OK;
}
