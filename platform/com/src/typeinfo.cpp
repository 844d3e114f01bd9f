/*
 * Implements ITypeInfo and ITypeLib on top of the descriptions. The constructors translate a
 * description into the structures that COM callers read, such as TYPEATTR, FUNCDESC and VARDESC;
 * the getters hand out pointers into that storage, so the matching release calls have nothing to
 * free. The objects live for good and refer to their descriptions, which must therefore outlive
 * them. Names, help texts and references to other types are looked up in the descriptions when
 * asked for. TypeLibImpl reaches the type objects through the library's entries, and the New
 * functions at the end create them all.
 */
#include "typeinfo_impl.h"

#include "com/objbase.h"
#include "com/recordinfo.h"

#include "win32/format.h"

#include <cstring>
#include <deque>
#include <memory>

namespace lw::com
{

// Compares without regard to ASCII case, by the same folding as the name tables of InterfaceDesc.
// Folding does not change the number of bytes, so different UTF-8 lengths settle the matter early.
// A null name matches nothing.
bool NameEquals(const std::string& stored, LPCOLESTR name)
{
    if (!name)
        return false;
    std::string narrow = Utf16ToUtf8(name);
    if (narrow.size() != stored.size())
        return false;
    for (size_t i = 0; i < narrow.size(); ++i) {
        char a = narrow[i], b = stored[i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

namespace
{

// Added to a variable's position to form its memid: the third constant of an enumeration has
// 0x40000002. AddVar, IndexOf, GetIDsOfNames and the library's name search must all use the same
// base.
constexpr MEMBERID kEnumMemberBase = 0x40000000;

// A null out pointer means that the caller does not want this text, and counts as success.
// Otherwise the caller owns the BSTR.
HRESULT GiveText(const std::string& text, BSTR* out)
{
    if (!out)
        return S_OK;
    *out = SysAllocStringUtf8(text.c_str());
    return *out ? S_OK : E_OUTOFMEMORY;
}

// The outputs are optional. Those besides the name are cleared before anything is allocated, so a
// failure on the name does not leave them unset. An empty help text is returned as a null BSTR,
// not as an empty string.
HRESULT GiveDocumentation(const std::string& name, const std::string& doc, BSTR* nameOut, BSTR* docOut,
                          DWORD* helpContext, BSTR* helpFile)
{
    if (helpContext)
        *helpContext = 0;
    if (helpFile)
        *helpFile = nullptr;
    if (docOut)
        *docOut = nullptr;
    HRESULT hr = GiveText(name, nameOut);
    if (SUCCEEDED(hr) && docOut && !doc.empty())
        hr = GiveText(doc, docOut);
    return hr;
}

// Defaults for what a kind of type information does not have. Immortal: AddRef and Release do nothing.
class TypeInfoBase : public ITypeInfo
{
  public:
    virtual ~TypeInfoBase() = default;
    STDMETHOD(QueryInterface)(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        // No reference is added for the caller, since nothing is counted.
        if (iid == IID_IUnknown || iid == IID_ITypeInfo) {
            *object = static_cast<ITypeInfo*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The fixed return values only tell callers that the object is still alive; they are not
    // counts.
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }

    STDMETHOD(GetTypeAttr)(TYPEATTR** attr) override
    {
        if (!attr)
            return E_INVALIDARG;
        *attr = &m_attr;
        return S_OK;
    }
    STDMETHOD(GetTypeComp)(ITypeComp** comp) override
    {
        if (comp)
            *comp = nullptr;
        return E_NOTIMPL;
    }
    STDMETHOD(GetFuncDesc)(UINT, FUNCDESC** desc) override
    {
        if (desc)
            *desc = nullptr;
        return TYPE_E_ELEMENTNOTFOUND;
    }
    STDMETHOD(GetVarDesc)(UINT, VARDESC** desc) override
    {
        if (desc)
            *desc = nullptr;
        return TYPE_E_ELEMENTNOTFOUND;
    }
    STDMETHOD(GetRefTypeOfImplType)(UINT, HREFTYPE* href) override
    {
        if (href)
            *href = 0;
        return TYPE_E_ELEMENTNOTFOUND;
    }
    STDMETHOD(GetImplTypeFlags)(UINT, INT* flags) override
    {
        if (flags)
            *flags = 0;
        return TYPE_E_ELEMENTNOTFOUND;
    }
    STDMETHOD(GetIDsOfNames)(LPOLESTR*, UINT count, MEMBERID* ids) override
    {
        // Every requested id is marked as unknown, so a caller that ignores the result does not
        // pick up stale values.
        for (UINT i = 0; ids && i < count; ++i)
            ids[i] = MEMBERID_NIL;
        return DISP_E_UNKNOWNNAME;
    }
    STDMETHOD(Invoke)(PVOID, MEMBERID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return DISP_E_MEMBERNOTFOUND;
    }
    STDMETHOD(GetDllEntry)(MEMBERID, INVOKEKIND, BSTR* dllName, BSTR* name, WORD* ordinal) override
    {
        if (dllName)
            *dllName = nullptr;
        if (name)
            *name = nullptr;
        if (ordinal)
            *ordinal = 0;
        return E_NOTIMPL;
    }
    STDMETHOD(GetRefTypeInfo)(HREFTYPE, ITypeInfo** info) override
    {
        if (info)
            *info = nullptr;
        return TYPE_E_ELEMENTNOTFOUND;
    }
    STDMETHOD(AddressOfMember)(MEMBERID, INVOKEKIND, PVOID* address) override
    {
        if (address)
            *address = nullptr;
        return E_NOTIMPL;
    }
    STDMETHOD(CreateInstance)(IUnknown*, REFIID, PVOID* object) override
    {
        if (object)
            *object = nullptr;
        return TYPE_E_WRONGTYPEKIND;
    }
    STDMETHOD(GetMops)(MEMBERID, BSTR* mops) override
    {
        if (mops)
            *mops = nullptr;
        return E_NOTIMPL;
    }
    STDMETHOD(GetContainingTypeLib)(ITypeLib** lib, UINT* index) override
    {
        if (!lib)
            return E_POINTER;
        *lib = nullptr;
        // Asks the derived class which library lists the type. The default answer is none, in
        // which case the call reports that there is no such element.
        const TypeLibDesc* owner = Library(index);
        if (!owner)
            return TYPE_E_ELEMENTNOTFOUND;
        *lib = owner->TypeLib();
        (*lib)->AddRef();
        return S_OK;
    }
    STDMETHOD_(void, ReleaseTypeAttr)(TYPEATTR*) override {}
    STDMETHOD_(void, ReleaseFuncDesc)(FUNCDESC*) override {}
    STDMETHOD_(void, ReleaseVarDesc)(VARDESC*) override {}

  protected:
    TypeInfoBase()
    {
        // Clears the whole structure, including fields that no derived class sets, because it is
        // handed out as it is. The alignment of 8 holds until the enumeration and record classes
        // replace it with their own.
        std::memset(&m_attr, 0, sizeof m_attr);
        m_attr.memidConstructor = MEMBERID_NIL;
        m_attr.memidDestructor = MEMBERID_NIL;
        m_attr.cbAlignment = 8;
        m_attr.tdescAlias.vt = VT_EMPTY;
    }
    virtual const TypeLibDesc* Library(UINT*) const { return nullptr; }

    TYPEATTR m_attr;
};

// Type information for an interface, presented as a dispatch interface. Function indexes follow
// InterfaceDesc::Members, so inherited functions come first and the interface's own come after
// them.
class InterfaceTypeInfo final : public TypeInfoBase
{
  public:
    explicit InterfaceTypeInfo(const InterfaceDesc& desc) : m_desc(desc)
    {
        m_attr.guid = desc.Iid();
        m_attr.typekind = TKIND_DISPATCH;
        m_attr.cFuncs = static_cast<WORD>(desc.Members().size());
        m_attr.cImplTypes = desc.Base() ? 1 : 0;
        // Seven slots are those of IDispatch itself: three from IUnknown and four of its own, or
        // 56 bytes with 8-byte pointers. Described members do not add to it.
        m_attr.cbSizeVft = static_cast<WORD>(7 * sizeof(void*));
        m_attr.wTypeFlags = desc.TypeFlags();
        for (const MemberDesc* m : desc.Members())
            m_funcs.push_back(MakeFunc(*m));
    }

    STDMETHOD(GetFuncDesc)(UINT index, FUNCDESC** desc) override
    {
        if (!desc)
            return E_INVALIDARG;
        if (index >= m_funcs.size()) {
            *desc = nullptr;
            return TYPE_E_ELEMENTNOTFOUND;
        }
        *desc = &m_funcs[index]->desc;
        return S_OK;
    }
    STDMETHOD(GetNames)(MEMBERID memid, BSTR* names, UINT maxNames, UINT* count) override
    {
        if (!names || !count)
            return E_INVALIDARG;
        *count = 0;
        const MemberDesc* m = nullptr;
        // The first kind that has the memid supplies the names, so a property with a get and a put
        // is answered from the get, and the put is used only when there is no get.
        for (INVOKEKIND kind : {INVOKE_FUNC, INVOKE_PROPERTYGET, INVOKE_PROPERTYPUT, INVOKE_PROPERTYPUTREF})
            if (!m)
                m = m_desc.Find(memid, kind);
        if (!m)
            return TYPE_E_ELEMENTNOTFOUND;
        size_t params = m->params.size();
        // A put's value has no name of its own.
        if ((m->kind == INVOKE_PROPERTYPUT || m->kind == INVOKE_PROPERTYPUTREF) && params)
            --params;
        if (maxNames == 0)
            return S_OK;
        names[(*count)++] = SysAllocStringUtf8(m->name.c_str());
        // Names beyond the caller's array are dropped without an error; count tells how many were
        // written, and with room for one only the member name is. The caller owns each string.
        for (size_t i = 0; i < params && *count < maxNames; ++i)
            names[(*count)++] = SysAllocStringUtf8(m->params[i].name.c_str());
        return S_OK;
    }
    STDMETHOD(GetRefTypeOfImplType)(UINT index, HREFTYPE* href) override
    {
        if (!href)
            return E_INVALIDARG;
        *href = 0;
        // The only reference this type knows is its base, under handle 0. Handle and index are
        // both 0, so the result code is what tells a caller whether there is a base.
        return index == 0 && m_desc.Base() ? S_OK : TYPE_E_ELEMENTNOTFOUND;
    }
    STDMETHOD(GetImplTypeFlags)(UINT index, INT* flags) override
    {
        if (!flags)
            return E_INVALIDARG;
        *flags = 0;
        return index == 0 && m_desc.Base() ? S_OK : TYPE_E_ELEMENTNOTFOUND;
    }
    STDMETHOD(GetRefTypeInfo)(HREFTYPE href, ITypeInfo** info) override
    {
        if (!info)
            return E_INVALIDARG;
        *info = nullptr;
        if (href != 0 || !m_desc.Base())
            return TYPE_E_ELEMENTNOTFOUND;
        *info = m_desc.Base()->TypeInfo();
        return S_OK;
    }
    STDMETHOD(GetIDsOfNames)(LPOLESTR* names, UINT count, MEMBERID* ids) override
    {
        return DescGetIDsOfNames(m_desc, IID_NULL, names, count, ids);
    }
    STDMETHOD(Invoke)
    (PVOID instance, MEMBERID memid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
     UINT* argError) override
    {
        if (!instance)
            return E_INVALIDARG;
        // The instance must be the object's IDispatch pointer: a cast from void* does not adjust
        // the address, so a pointer to another of the object's interfaces would be misread.
        return DescInvoke(static_cast<IDispatch*>(instance), m_desc, memid, IID_NULL, LOCALE_USER_DEFAULT,
                          flags, params, result, exception, argError);
    }
    STDMETHOD(GetDocumentation)
    (MEMBERID memid, BSTR* name, BSTR* doc, DWORD* helpContext, BSTR* helpFile) override
    {
        if (memid == MEMBERID_NIL)
            return GiveDocumentation(m_desc.Name(), m_desc.Help(), name, doc, helpContext, helpFile);
        // Takes the first kind in the same order as GetNames, so the name and the help text
        // describe the same member.
        for (INVOKEKIND kind : {INVOKE_FUNC, INVOKE_PROPERTYGET, INVOKE_PROPERTYPUT, INVOKE_PROPERTYPUTREF})
            if (const MemberDesc* m = m_desc.Find(memid, kind))
                return GiveDocumentation(m->name, m->help, name, doc, helpContext, helpFile);
        return TYPE_E_ELEMENTNOTFOUND;
    }

  private:
    // One function with everything that its FUNCDESC points at. The deques matter: growing them at
    // the end does not move existing elements, so pointers already stored in the descriptors stay
    // valid, which a growing vector would not ensure.
    struct Func {
        FUNCDESC desc;
        std::vector<ELEMDESC> params;
        std::deque<TYPEDESC> pointees;
        std::deque<PARAMDESCEX> defaults;
    };

    // Unfolds a flat VARTYPE into the linked form that TYPEDESC uses, one level per call. VT_BYREF
    // | VT_ARRAY | VT_BSTR becomes VT_PTR, pointing to VT_SAFEARRAY, pointing to VT_BSTR, and
    // takes two entries in pointees. The reference bit must be peeled off first, because it
    // applies to the array as a whole.
    static void FillType(VARTYPE vt, TYPEDESC& out, Func& func)
    {
        std::memset(&out, 0, sizeof out);
        if (vt & VT_BYREF) {
            out.vt = VT_PTR;
            func.pointees.emplace_back();
            out.lptdesc = &func.pointees.back();
            FillType(vt & ~VT_BYREF, *out.lptdesc, func);
        } else if ((vt & VT_ARRAY) || vt == VT_SAFEARRAY) {
            out.vt = VT_SAFEARRAY;
            func.pointees.emplace_back();
            out.lptdesc = &func.pointees.back();
            // A bare VT_SAFEARRAY says nothing about its elements, so they are reported as
            // VARIANTs.
            FillType(vt == VT_SAFEARRAY ? VT_VARIANT : (vt & VT_TYPEMASK), *out.lptdesc, func);
        } else {
            out.vt = vt;
        }
    }

    static std::unique_ptr<Func> MakeFunc(const MemberDesc& m)
    {
        // Kept on the heap and not moved afterwards, so the FUNCDESC can be handed out while
        // m_funcs grows.
        auto func = std::make_unique<Func>();
        FUNCDESC& d = func->desc;
        std::memset(&d, 0, sizeof d);
        d.memid = m.dispid;
        d.funckind = FUNC_DISPATCH;
        d.invkind = m.kind;
        d.callconv = CC_STDCALL;
        d.cParams = static_cast<SHORT>(m.params.size());
        d.wFuncFlags = m.funcFlags;
        // Sized once before the loop, so the address of the array taken after the loop is final.
        func->params.resize(m.params.size());
        for (size_t i = 0; i < m.params.size(); ++i) {
            const ParamDesc& p = m.params[i];
            ELEMDESC& e = func->params[i];
            std::memset(&e, 0, sizeof e);
            FillType(p.vt, e.tdesc, *func);
            e.paramdesc.wParamFlags = p.flags;
            if (p.flags & PARAMFLAG_FHASDEFAULT) {
                func->defaults.emplace_back();
                PARAMDESCEX& ex = func->defaults.back();
                ex.cBytes = sizeof ex;
                VariantInit(&ex.varDefaultValue);
                VariantCopy(&ex.varDefaultValue, &p.defaultValue);
                e.paramdesc.pparamdescex = &ex;
            } else if (p.flags & PARAMFLAG_FOPT) {
                ++d.cParamsOpt;
            }
        }
        d.lprgelemdescParam = func->params.empty() ? nullptr : func->params.data();
        // The function's type is the described result; a member without one is reported as
        // returning void.
        if (m.resultVt == VT_EMPTY)
            d.elemdescFunc.tdesc.vt = VT_VOID;
        else
            FillType(m.resultVt, d.elemdescFunc.tdesc, *func);
        return func;
    }

    const TypeLibDesc* Library(UINT* index) const override { return m_desc.Library(index); }

    const InterfaceDesc& m_desc;
    std::vector<std::unique_ptr<Func>> m_funcs;
};

// Type information whose only name is the type's own (coclasses, aliases), listed in a library
// as the description was.
template <class Desc> class OwnNameTypeInfo : public TypeInfoBase
{
  public:
    STDMETHOD(GetNames)(MEMBERID memid, BSTR* names, UINT maxNames, UINT* count) override
    {
        if (!names || !count)
            return E_INVALIDARG;
        *count = 0;
        if (memid != MEMBERID_NIL)
            return TYPE_E_ELEMENTNOTFOUND;
        // With no room for names the call still succeeds and reports a count of 0.
        if (maxNames)
            names[(*count)++] = SysAllocStringUtf8(m_desc.Name().c_str());
        return S_OK;
    }
    STDMETHOD(GetDocumentation)
    (MEMBERID memid, BSTR* name, BSTR* doc, DWORD* helpContext, BSTR* helpFile) override
    {
        if (memid != MEMBERID_NIL)
            return TYPE_E_ELEMENTNOTFOUND;
        return GiveDocumentation(m_desc.Name(), m_desc.Help(), name, doc, helpContext, helpFile);
    }

  protected:
    explicit OwnNameTypeInfo(const Desc& desc) : m_desc(desc) {}
    // The address of the description is the key under which TypeLibDesc::Add recorded it, so
    // m_desc has to refer to that very object and not to a copy.
    const TypeLibDesc* Library(UINT* index) const override { return LibraryOf(&m_desc, index); }

    const Desc& m_desc;
};

// Type information for a coclass. A type reference is simply the position of the interface in
// CoClassDesc::Interfaces, so GetRefTypeOfImplType and GetRefTypeInfo must keep to the same
// numbering.
class CoClassTypeInfo final : public OwnNameTypeInfo<CoClassDesc>
{
  public:
    explicit CoClassTypeInfo(const CoClassDesc& desc) : OwnNameTypeInfo(desc)
    {
        m_attr.guid = desc.Clsid();
        m_attr.typekind = TKIND_COCLASS;
        m_attr.cImplTypes = static_cast<WORD>(desc.Interfaces().size());
        m_attr.wTypeFlags = desc.TypeFlags();
    }

    STDMETHOD(GetRefTypeOfImplType)(UINT index, HREFTYPE* href) override
    {
        if (!href)
            return E_INVALIDARG;
        *href = index;
        // The handle is written even when the index is out of range; GetRefTypeInfo makes the same
        // range test and would refuse it.
        return index < m_desc.Interfaces().size() ? S_OK : TYPE_E_ELEMENTNOTFOUND;
    }
    STDMETHOD(GetImplTypeFlags)(UINT index, INT* flags) override
    {
        if (!flags)
            return E_INVALIDARG;
        *flags = 0;
        if (index >= m_desc.Interfaces().size())
            return TYPE_E_ELEMENTNOTFOUND;
        *flags = m_desc.Interfaces()[index].flags;
        return S_OK;
    }
    STDMETHOD(GetRefTypeInfo)(HREFTYPE href, ITypeInfo** info) override
    {
        if (!info)
            return E_INVALIDARG;
        *info = nullptr;
        if (href >= m_desc.Interfaces().size())
            return TYPE_E_ELEMENTNOTFOUND;
        *info = m_desc.Interfaces()[href].itf->TypeInfo();
        return S_OK;
    }
    STDMETHOD(CreateInstance)(IUnknown* outer, REFIID iid, PVOID* object) override
    {
        if (!object)
            return E_INVALIDARG;
        // Creation goes through the class's CLSID like any other activation, and asks for
        // in-process servers only.
        return CoCreateInstance(m_desc.Clsid(), outer, CLSCTX_INPROC_SERVER, iid, object);
    }
};

// Type descriptions of user-defined types (records, interfaces) behind pointers or in fixed arrays,
// with the references that VT_USERDEFINED entries point at (their HREFTYPEs index them).
class TypeStore
{
  public:
    // Peels off one layer per call in a fixed order: the array first, then the pointers, then the
    // type itself. Four elements of one pointer to VT_I4 become VT_CARRAY with a bound of 4, then
    // VT_PTR, then VT_I4. Each step passes on a copy with its own layer removed, so the recursion
    // ends.
    void Fill(const FieldType& type, TYPEDESC& out)
    {
        std::memset(&out, 0, sizeof out);
        if (type.elements) {
            out.vt = VT_CARRAY;
            m_arrays.emplace_back();
            ARRAYDESC& a = m_arrays.back();
            std::memset(&a, 0, sizeof a);
            a.cDims = 1;
            a.rgbounds[0].cElements = type.elements;
            a.rgbounds[0].lLbound = type.lowerBound;
            out.lpadesc = &a;
            FieldType element = type;
            element.elements = 0;
            Fill(element, a.tdescElem);
        } else if (type.pointers) {
            out.vt = VT_PTR;
            m_types.emplace_back();
            out.lptdesc = &m_types.back();
            FieldType pointee = type;
            --pointee.pointers;
            Fill(pointee, *out.lptdesc);
        } else if (type.vt == VT_USERDEFINED) {
            out.vt = VT_USERDEFINED;
            // The handle is the position that this entry is about to take. A type used by two
            // fields gets two entries, with different handles that lead to the same type.
            out.hreftype = static_cast<HREFTYPE>(m_refs.size());
            m_refs.push_back(type);
        } else {
            out.vt = type.vt;
        }
    }
    HRESULT Ref(HREFTYPE href, ITypeInfo** info) const
    {
        if (!info)
            return E_INVALIDARG;
        *info = nullptr;
        if (href >= m_refs.size())
            return TYPE_E_ELEMENTNOTFOUND;
        const FieldType& t = m_refs[href];
        // References are resolved when a caller follows them and not while Fill runs. A record
        // with a pointer to itself can therefore be built without asking for its own unfinished
        // type information.
        if (t.recordInfo)
            return t.recordInfo->GetTypeInfo(info);
        *info = t.record ? t.record().TypeInfo() : t.itf().TypeInfo();
        return S_OK;
    }

  private:
    // Addresses of elements in these two are stored inside other descriptors, so they must be
    // containers that do not move elements when growing at the end. m_refs is reached by index
    // only, so a vector will do.
    std::deque<TYPEDESC> m_types;
    std::deque<ARRAYDESC> m_arrays;
    std::vector<FieldType> m_refs;
};

// Type information whose members are variables with memids 0x40000000 + index: enumeration
// constants and record fields, each with a name and help (Items gives them in order).
template <class Desc, auto Items> class VarListTypeInfo : public TypeInfoBase
{
  public:
    STDMETHOD(GetVarDesc)(UINT index, VARDESC** desc) override
    {
        if (!desc)
            return E_INVALIDARG;
        if (index >= m_vars.size()) {
            *desc = nullptr;
            return TYPE_E_ELEMENTNOTFOUND;
        }
        *desc = &m_vars[index];
        return S_OK;
    }
    STDMETHOD(GetNames)(MEMBERID memid, BSTR* names, UINT maxNames, UINT* count) override
    {
        if (!names || !count)
            return E_INVALIDARG;
        *count = 0;
        const size_t index = IndexOf(memid);
        if (index == kNone)
            return TYPE_E_ELEMENTNOTFOUND;
        // A variable has no parameters, so its own name is the only one there is.
        if (maxNames)
            names[(*count)++] = SysAllocStringUtf8(VarName(index).c_str());
        return S_OK;
    }
    STDMETHOD(GetIDsOfNames)(LPOLESTR* names, UINT count, MEMBERID* ids) override
    {
        if (!names || !ids)
            return E_INVALIDARG;
        for (UINT i = 0; i < count; ++i)
            ids[i] = MEMBERID_NIL;
        if (count == 0)
            return S_OK;
        // Only the first name can be a variable; further names would be those of parameters, which
        // variables lack. With two names and a known first one, ids[0] is filled, ids[1] stays
        // MEMBERID_NIL and the call reports an unknown name. Among equal names the first variable
        // wins.
        for (size_t k = 0; k < m_vars.size(); ++k)
            if (NameEquals(VarName(k), names[0])) {
                ids[0] = kEnumMemberBase + static_cast<MEMBERID>(k);
                return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
            }
        return DISP_E_UNKNOWNNAME;
    }
    STDMETHOD(GetDocumentation)
    (MEMBERID memid, BSTR* name, BSTR* doc, DWORD* helpContext, BSTR* helpFile) override
    {
        if (memid == MEMBERID_NIL)
            return GiveDocumentation(TypeName(), TypeHelp(), name, doc, helpContext, helpFile);
        const size_t index = IndexOf(memid);
        if (index == kNone)
            return TYPE_E_ELEMENTNOTFOUND;
        return GiveDocumentation(VarName(index), VarHelp(index), name, doc, helpContext, helpFile);
    }

  protected:
    explicit VarListTypeInfo(const Desc& desc) : m_desc(desc) {}
    const std::string& TypeName() const { return m_desc.Name(); }
    const std::string& TypeHelp() const { return m_desc.Help(); }
    // Reads the description through the Items accessor at the variable's position. This works only
    // because the derived classes call AddVar once per item, in the description's order.
    const std::string& VarName(size_t index) const { return (m_desc.*Items)()[index].name; }
    const std::string& VarHelp(size_t index) const { return (m_desc.*Items)()[index].help; }
    const TypeLibDesc* Library(UINT* index) const override { return LibraryOf(&m_desc, index); }

    // A variable with the next memid; the caller fills the rest.
    VARDESC& AddVar(VARKIND kind)
    {
        m_vars.emplace_back();
        VARDESC& v = m_vars.back();
        std::memset(&v, 0, sizeof v);
        // The new element is already counted, hence the minus one: the first variable gets exactly
        // 0x40000000. The returned reference stays good when more are added, since a deque does
        // not move its elements.
        v.memid = kEnumMemberBase + static_cast<MEMBERID>(m_vars.size() - 1);
        v.varkind = kind;
        m_attr.cVars = static_cast<WORD>(m_vars.size());
        return v;
    }

  private:
    static constexpr size_t kNone = static_cast<size_t>(-1);
    size_t IndexOf(MEMBERID memid) const
    {
        // The first test must come first: it refuses MEMBERID_NIL (-1) and ordinary DISPIDs before
        // the subtraction, which then cannot go negative. With three variables, 0x40000002 gives 2
        // and 0x40000003 gives kNone.
        if (memid < kEnumMemberBase || memid - kEnumMemberBase >= static_cast<MEMBERID>(m_vars.size()))
            return kNone;
        return static_cast<size_t>(memid - kEnumMemberBase);
    }

    const Desc& m_desc;
    std::deque<VARDESC> m_vars;
};

class EnumTypeInfo final : public VarListTypeInfo<EnumDesc, &EnumDesc::Constants>
{
  public:
    explicit EnumTypeInfo(const EnumDesc& desc) : VarListTypeInfo(desc)
    {
        m_attr.guid = desc.Guid();
        m_attr.typekind = TKIND_ENUM;
        m_attr.cbSizeInstance = 4;
        m_attr.cbAlignment = 4;
        m_attr.wTypeFlags = desc.TypeFlags();
        const auto& constants = desc.Constants();
        // Sized in advance because each VARDESC stores the address of its value; growing the
        // vector in the loop would leave the earlier ones dangling.
        m_values.resize(constants.size());
        for (size_t i = 0; i < constants.size(); ++i) {
            VariantInit(&m_values[i]);
            m_values[i].vt = VT_I4;
            m_values[i].lVal = constants[i].value;
            VARDESC& v = AddVar(VAR_CONST);
            v.lpvarValue = &m_values[i];
            v.elemdescVar.tdesc.vt = VT_I4;
        }
    }

  private:
    std::vector<VARIANT> m_values;
};

// Type information for a record. Fields become per-instance variables with their offset in the
// record, and m_types owns the nested descriptors that their types point at.
class RecordTypeInfo final : public VarListTypeInfo<RecordDesc, &RecordDesc::Fields>
{
  public:
    explicit RecordTypeInfo(const RecordDesc& desc) : VarListTypeInfo(desc), m_record(desc)
    {
        m_attr.guid = desc.Guid();
        m_attr.typekind = TKIND_RECORD;
        m_attr.cbSizeInstance = desc.Size();
        m_attr.cbAlignment = desc.Alignment();
        for (const RecordDesc::Field& f : desc.Fields()) {
            VARDESC& v = AddVar(VAR_PERINSTANCE);
            v.oInst = f.offset;
            m_types.Fill(f.type, v.elemdescVar.tdesc);
        }
    }
    STDMETHOD(GetRefTypeInfo)(HREFTYPE href, ITypeInfo** info) override { return m_types.Ref(href, info); }
    const RecordDesc& Desc() const { return m_record; }

  private:
    TypeStore m_types;
    const RecordDesc& m_record;
};

// Type information for an alias. The aliased type sits in the attribute structure itself, and a
// user-defined one is followed through GetRefTypeInfo. The GUID stays zero, as an alias
// description has none.
class AliasTypeInfo final : public OwnNameTypeInfo<AliasDesc>
{
  public:
    explicit AliasTypeInfo(const AliasDesc& desc) : OwnNameTypeInfo(desc)
    {
        m_attr.typekind = TKIND_ALIAS;
        m_types.Fill(desc.Type(), m_attr.tdescAlias);
    }
    STDMETHOD(GetRefTypeInfo)(HREFTYPE href, ITypeInfo** info) override { return m_types.Ref(href, info); }

  private:
    TypeStore m_types;
};

// The type library seen by COM callers. Type indexes are positions in TypeLibDesc::Entries, the
// same numbers that were recorded as each type's index in its containing library.
class TypeLibImpl final : public ITypeLib
{
  public:
    explicit TypeLibImpl(const TypeLibDesc& desc) : m_desc(desc)
    {
        std::memset(&m_attr, 0, sizeof m_attr);
        m_attr.guid = desc.Libid();
        m_attr.lcid = LOCALE_NEUTRAL;
        m_attr.syskind = SYS_WIN32;
        m_attr.wMajorVerNum = desc.Major();
        m_attr.wMinorVerNum = desc.Minor();
    }

    STDMETHOD(QueryInterface)(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_ITypeLib) {
            *object = static_cast<ITypeLib*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }

    STDMETHOD_(UINT, GetTypeInfoCount)() override { return static_cast<UINT>(m_desc.Entries().size()); }
    STDMETHOD(GetTypeInfo)(UINT index, ITypeInfo** info) override
    {
        if (!info)
            return E_INVALIDARG;
        *info = nullptr;
        if (index >= m_desc.Entries().size())
            return TYPE_E_ELEMENTNOTFOUND;
        *info = m_desc.Entries()[index].TypeInfo();
        return S_OK;
    }
    STDMETHOD(GetTypeInfoType)(UINT index, TYPEKIND* kind) override
    {
        if (!kind)
            return E_INVALIDARG;
        if (index >= m_desc.Entries().size())
            return TYPE_E_ELEMENTNOTFOUND;
        *kind = m_desc.Entries()[index].kind;
        return S_OK;
    }
    STDMETHOD(GetTypeInfoOfGuid)(REFGUID guid, ITypeInfo** info) override
    {
        if (!info)
            return E_INVALIDARG;
        *info = nullptr;
        for (const TypeLibDesc::Entry& e : m_desc.Entries()) {
            const GUID& g = e.Guid();
            // Types without a GUID all report GUID_NULL, so a search for that value must find
            // nothing instead of the first such type.
            if (g == guid && g != GUID_NULL) {
                *info = e.TypeInfo();
                return S_OK;
            }
        }
        return TYPE_E_ELEMENTNOTFOUND;
    }
    STDMETHOD(GetLibAttr)(TLIBATTR** attr) override
    {
        if (!attr)
            return E_INVALIDARG;
        *attr = &m_attr;
        return S_OK;
    }
    STDMETHOD(GetTypeComp)(ITypeComp** comp) override
    {
        if (comp)
            *comp = nullptr;
        return E_NOTIMPL;
    }
    STDMETHOD(GetDocumentation)(INT index, BSTR* name, BSTR* doc, DWORD* helpContext, BSTR* helpFile) override
    {
        // Index -1 stands for the library itself; other negative values are refused before the
        // cast to an unsigned type.
        if (index == -1)
            return GiveDocumentation(m_desc.Name(), m_desc.Help(), name, doc, helpContext, helpFile);
        if (index < 0 || static_cast<size_t>(index) >= m_desc.Entries().size())
            return TYPE_E_ELEMENTNOTFOUND;
        return m_desc.Entries()[static_cast<size_t>(index)].TypeInfo()->GetDocumentation(
            MEMBERID_NIL, name, doc, helpContext, helpFile);
    }
    STDMETHOD(IsName)(LPOLESTR name, ULONG, BOOL* found) override
    {
        if (!name || !found)
            return E_INVALIDARG;
        *found = FALSE;
        Search(name, [&](ITypeInfo*, MEMBERID, const std::string& stored) {
            if (*found)
                return false;
            *found = TRUE;
            // The caller's buffer gets the name as the library spells it.
            std::u16string spelled = Utf8ToUtf16(stored.c_str());
            // The name is written back into the caller's own buffer, whose capacity is unknown.
            // Copying only when both lengths agree keeps within the text already there and leaves
            // its terminator in place: "getvalue" may become "GetValue".
            if (spelled.size() == Utf16Length(name))
                std::memcpy(name, spelled.data(), spelled.size() * sizeof(OLECHAR));
            return false;
        });
        return S_OK;
    }
    STDMETHOD(FindName)(LPOLESTR name, ULONG, ITypeInfo** infos, MEMBERID* ids, USHORT* found) override
    {
        if (!name || !infos || !ids || !found)
            return E_INVALIDARG;
        // On entry found holds the room in both arrays, and on return the number of matches
        // stored. With room for 2 and three matches, the third call of the lambda stops the search
        // and found stays 2. A property with both a get and a put takes two slots with the same
        // memid.
        USHORT max = *found;
        USHORT n = 0;
        Search(name, [&](ITypeInfo* info, MEMBERID id, const std::string&) {
            if (n >= max)
                return false;
            infos[n] = info;
            ids[n] = id;
            ++n;
            return true;
        });
        *found = n;
        return S_OK;
    }
    STDMETHOD_(void, ReleaseTLibAttr)(TLIBATTR*) override {}

  private:
    // Calls take(info, memid, stored name) for every type and member named name, while take says true.
    template <class Take> void Search(LPCOLESTR name, Take take)
    {
        for (const TypeLibDesc::Entry& e : m_desc.Entries()) {
            ITypeInfo* info = e.TypeInfo();
            const std::string& typeName = e.Name();
            // take runs only on a match, and its false answer ends the whole search, not just the
            // current entry. A type's own name is offered before its members, with MEMBERID_NIL as
            // the id.
            if (NameEquals(typeName, name) && !take(info, MEMBERID_NIL, typeName))
                return;
            if (e.itf) {
                // Only the interface's own members are searched. Inherited ones turn up under the
                // base's entry, if the library lists the base, and so are not reported twice.
                for (const MemberDesc& m : e.itf->OwnMembers())
                    if (NameEquals(m.name, name) && !take(info, m.dispid, m.name))
                        return;
            } else if (e.en) {
                const auto& constants = e.en->Constants();
                for (size_t k = 0; k < constants.size(); ++k)
                    if (NameEquals(constants[k].name, name) &&
                        !take(info, kEnumMemberBase + static_cast<MEMBERID>(k), constants[k].name))
                        return;
            } else if (e.rec) {
                const auto& fields = e.rec->Fields();
                for (size_t k = 0; k < fields.size(); ++k)
                    if (NameEquals(fields[k].name, name) &&
                        !take(info, kEnumMemberBase + static_cast<MEMBERID>(k), fields[k].name))
                        return;
            }
        }
    }

    const TypeLibDesc& m_desc;
    TLIBATTR m_attr;
};

} // namespace

// Each call creates a new object that nothing deletes. The descriptions call these functions
// inside call_once, which limits them to one object per description; other callers should go
// through the description's TypeInfo or TypeLib.
ITypeInfo* NewInterfaceTypeInfo(const InterfaceDesc& desc)
{
    return new InterfaceTypeInfo(desc);
}
ITypeInfo* NewCoClassTypeInfo(const CoClassDesc& desc)
{
    return new CoClassTypeInfo(desc);
}
ITypeInfo* NewEnumTypeInfo(const EnumDesc& desc)
{
    return new EnumTypeInfo(desc);
}
ITypeInfo* NewRecordTypeInfo(const RecordDesc& desc)
{
    return new RecordTypeInfo(desc);
}
// Goes back from type information to the record description behind it. The dynamic_cast gives null
// for a null pointer, for other kinds of type and for ITypeInfo objects implemented elsewhere, so
// callers must expect null.
const RecordDesc* RecordOfTypeInfo(ITypeInfo* info)
{
    auto* record = dynamic_cast<RecordTypeInfo*>(info);
    return record ? &record->Desc() : nullptr;
}
ITypeInfo* NewAliasTypeInfo(const AliasDesc& desc)
{
    return new AliasTypeInfo(desc);
}

ITypeLib* NewTypeLib(const TypeLibDesc& desc)
{
    return new TypeLibImpl(desc);
}

} // namespace lw::com
