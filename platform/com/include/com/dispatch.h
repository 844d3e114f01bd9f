/*
 * Declares what late binding needs: a caller turns names into DISPIDs with
 * IDispatch::GetIDsOfNames, packs its arguments into a DISPPARAMS and passes both to Invoke, which
 * answers through a VARIANT, an EXCEPINFO and an argument index. The rest describes the members
 * being called: ITypeLib hands out ITypeInfo objects, which hand out TYPEATTR, FUNCDESC and
 * VARDESC records built on TYPEDESC and ELEMDESC. A record got from one of these interfaces goes
 * back through the matching Release method of the same object. DispGetIDsOfNames and DispInvoke
 * join the two halves by serving a dispatch call from an ITypeInfo.
 */
#pragma once
// IDispatch and the type information interfaces (ITypeInfo, ITypeLib) with their records.
// Our type information comes from descriptions written in C++ (com/typedesc.h); which members of
// ITypeInfo and ITypeLib answer is said there.

#include "com/export.h"
#include "com/safearray.h"
#include "com/variant.h"

// IDispatch takes an ITypeInfo before that type is defined, and ITypeComp appears here only
// through pointers, so incomplete types are enough.
struct ITypeInfo;
struct ITypeLib;
struct ITypeComp;

constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_VALUE = 0;
constexpr DISPID DISPID_PROPERTYPUT = -3;
constexpr DISPID DISPID_NEWENUM = -4;
constexpr DISPID DISPID_EVALUATE = -5;
constexpr DISPID DISPID_CONSTRUCTOR = -6;
constexpr DISPID DISPID_DESTRUCTOR = -7;
constexpr DISPID DISPID_COLLECT = -8;
constexpr MEMBERID MEMBERID_NIL = DISPID_UNKNOWN;

// These are bits, not a sequence, because a caller may combine them: a client that cannot tell
// x.f() from reading a property f passes 0x1 | 0x2 = 0x3.
constexpr WORD DISPATCH_METHOD = 0x1;
constexpr WORD DISPATCH_PROPERTYGET = 0x2;
constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

// Arguments of Invoke: rgvarg holds them in REVERSE order (the last argument at rgvarg[0]); the first
// cNamedArgs entries are the named ones, whose DISPIDs (parameter positions, or DISPID_PROPERTYPUT
// for the value of a put) are in rgdispidNamedArgs.
struct DISPPARAMS {
    // Positional parameter i is at rgvarg[cArgs - 1 - i]: for f(a, b, c) with no named arguments,
    // a is rgvarg[2] and c is rgvarg[0].
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    // Counts the named arguments too. Setting p(i) = v gives cArgs 2 and cNamedArgs 1, with v in
    // rgvarg[0] under DISPID_PROPERTYPUT and i in rgvarg[1].
    UINT cArgs;
    UINT cNamedArgs;
};

// Details of a failure inside the called member, to be read when Invoke returns DISP_E_EXCEPTION.
// The caller then owns the three strings and frees them. The error number is in either wCode or
// scode, and the other one is 0.
struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    PVOID pvReserved;
    // When not null, the callee has put off filling the record, and the caller runs this on it
    // before reading the other fields.
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};
using LPEXCEPINFO = EXCEPINFO*;

struct IDispatch : IUnknown {
    // 1 when the object gives type information, else 0.
    STDMETHOD(GetTypeInfoCount)(UINT* count) = 0;
    // Only index 0; DISP_E_BADINDEX otherwise.
    STDMETHOD(GetTypeInfo)(UINT index, LCID lcid, ITypeInfo** info) = 0;
    // names[0] is a member, names[1..] its parameters; unknown names give DISP_E_UNKNOWNNAME with
    // DISPID_UNKNOWN in their places. iid must be IID_NULL.
    STDMETHOD(GetIDsOfNames)(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) = 0;
    // By the Automation contract, argError is an index into rgvarg, so it counts in the reversed
    // order. It has meaning with DISP_E_TYPEMISMATCH and DISP_E_PARAMNOTFOUND.
    STDMETHOD(Invoke)
    (DISPID member, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
     EXCEPINFO* exception, UINT* argError) = 0;
};
using LPDISPATCH = IDispatch*;
// Being inline gives the constant one address in the program, so a template that takes a const
// IID* argument is the same type in each source file.
inline constexpr IID IID_IDispatch = {
    0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
QZ_INTERFACE_ID(IDispatch, IID_IDispatch);

// Type information records.
using HREFTYPE = DWORD;

// Only the first value is written out, so the order fixes the numbers: inserting a kind would
// renumber those after it. TKIND_MAX is the count of kinds (8), not a kind.
enum TYPEKIND {
    TKIND_ENUM = 0,
    TKIND_RECORD,
    TKIND_MODULE,
    TKIND_INTERFACE,
    TKIND_DISPATCH,
    TKIND_COCLASS,
    TKIND_ALIAS,
    TKIND_UNION,
    TKIND_MAX
};

enum SYSKIND { SYS_WIN16 = 0, SYS_WIN32, SYS_MAC, SYS_WIN64 };

enum FUNCKIND { FUNC_VIRTUAL = 0, FUNC_PUREVIRTUAL, FUNC_NONVIRTUAL, FUNC_STATIC, FUNC_DISPATCH };

// The values equal the DISPATCH_ bits, so a FUNCDESC's invkind can be tested against the flags of
// a call with &. The get and the put of one property share a memid and differ here.
enum INVOKEKIND {
    INVOKE_FUNC = 1,
    INVOKE_PROPERTYGET = 2,
    INVOKE_PROPERTYPUT = 4,
    INVOKE_PROPERTYPUTREF = 8
};

enum CALLCONV { CC_FASTCALL = 0, CC_CDECL = 1, CC_MSCPASCAL, CC_PASCAL, CC_MACPASCAL, CC_STDCALL };

enum VARKIND { VAR_PERINSTANCE = 0, VAR_STATIC, VAR_CONST, VAR_DISPATCH };

enum DESCKIND { DESCKIND_NONE = 0, DESCKIND_FUNCDESC, DESCKIND_VARDESC, DESCKIND_TYPECOMP };

constexpr WORD TYPEFLAG_FAPPOBJECT = 0x1;
constexpr WORD TYPEFLAG_FCANCREATE = 0x2;
constexpr WORD TYPEFLAG_FLICENSED = 0x4;
constexpr WORD TYPEFLAG_FPREDECLID = 0x8;
constexpr WORD TYPEFLAG_FHIDDEN = 0x10;
constexpr WORD TYPEFLAG_FCONTROL = 0x20;
constexpr WORD TYPEFLAG_FDUAL = 0x40;
constexpr WORD TYPEFLAG_FNONEXTENSIBLE = 0x80;
constexpr WORD TYPEFLAG_FOLEAUTOMATION = 0x100;
constexpr WORD TYPEFLAG_FRESTRICTED = 0x200;
constexpr WORD TYPEFLAG_FAGGREGATABLE = 0x400;
constexpr WORD TYPEFLAG_FREPLACEABLE = 0x800;
constexpr WORD TYPEFLAG_FDISPATCHABLE = 0x1000;

constexpr WORD FUNCFLAG_FRESTRICTED = 0x1;
constexpr WORD FUNCFLAG_FSOURCE = 0x2;
constexpr WORD FUNCFLAG_FBINDABLE = 0x4;
constexpr WORD FUNCFLAG_FREQUESTEDIT = 0x8;
constexpr WORD FUNCFLAG_FDISPLAYBIND = 0x10;
constexpr WORD FUNCFLAG_FDEFAULTBIND = 0x20;
constexpr WORD FUNCFLAG_FHIDDEN = 0x40;
constexpr WORD FUNCFLAG_FUSESGETLASTERROR = 0x80;
constexpr WORD FUNCFLAG_FDEFAULTCOLLELEM = 0x100;
constexpr WORD FUNCFLAG_FUIDEFAULT = 0x200;
constexpr WORD FUNCFLAG_FNONBROWSABLE = 0x400;

constexpr WORD VARFLAG_FREADONLY = 0x1;
constexpr WORD VARFLAG_FHIDDEN = 0x40;

// Flags combine: an [out, retval] parameter has 0x2 | 0x8 = 0xA, and a dispatch caller receives it
// through result instead of passing an argument.
constexpr USHORT PARAMFLAG_NONE = 0x0;
constexpr USHORT PARAMFLAG_FIN = 0x1;
constexpr USHORT PARAMFLAG_FOUT = 0x2;
constexpr USHORT PARAMFLAG_FLCID = 0x4;
constexpr USHORT PARAMFLAG_FRETVAL = 0x8;
constexpr USHORT PARAMFLAG_FOPT = 0x10;
constexpr USHORT PARAMFLAG_FHASDEFAULT = 0x20;
constexpr USHORT PARAMFLAG_FHASCUSTDATA = 0x40;

// These are int because GetImplTypeFlags writes an INT. In a coclass, 0x1 | 0x2 = 0x3 marks the
// default interface that the object calls on its clients.
constexpr int IMPLTYPEFLAG_FDEFAULT = 0x1;
constexpr int IMPLTYPEFLAG_FSOURCE = 0x2;
constexpr int IMPLTYPEFLAG_FRESTRICTED = 0x4;
constexpr int IMPLTYPEFLAG_FDEFAULTVTABLE = 0x8;

constexpr USHORT LIBFLAG_FRESTRICTED = 0x1;
constexpr USHORT LIBFLAG_FCONTROL = 0x2;
constexpr USHORT LIBFLAG_FHIDDEN = 0x4;
constexpr USHORT LIBFLAG_FHASDISKIMAGE = 0x8;

struct ARRAYDESC;
// A type as a chain of nodes. vt says which union member is valid, so read it first; simple types
// such as VT_I4 use none. A BSTR* is a VT_PTR node whose lptdesc leads to a VT_BSTR node.
struct TYPEDESC {
    union {
        TYPEDESC* lptdesc;  // VT_PTR, VT_SAFEARRAY: the type pointed to / of the elements
        ARRAYDESC* lpadesc; // VT_CARRAY
        HREFTYPE hreftype;  // VT_USERDEFINED
    };
    VARTYPE vt;
};
struct ARRAYDESC {
    TYPEDESC tdescElem;
    USHORT cDims;
    // Really cDims entries long: the record is allocated with room for cDims - 1 more bounds after
    // this one, so copying it by sizeof loses all dimensions but the first.
    SAFEARRAYBOUND rgbounds[1];
};

struct IDLDESC {
    ULONG_PTR dwReserved;
    USHORT wIDLFlags;
};

struct PARAMDESCEX {
    // The size of this structure in bytes.
    ULONG cBytes;
    VARIANTARG varDefaultValue;
};
using LPPARAMDESCEX = PARAMDESCEX*;

struct PARAMDESC {
    LPPARAMDESCEX pparamdescex; // with PARAMFLAG_FHASDEFAULT
    USHORT wParamFlags;
};

// A type with its parameter details. Both union members put a pointer-sized field before a USHORT,
// so the flags sit at the same place whichever name is used.
struct ELEMDESC {
    TYPEDESC tdesc;
    union {
        IDLDESC idldesc;
        PARAMDESC paramdesc;
    };
};

struct TYPEATTR {
    GUID guid;
    LCID lcid;
    DWORD dwReserved;
    MEMBERID memidConstructor;
    MEMBERID memidDestructor;
    LPOLESTR lpstrSchema;
    ULONG cbSizeInstance;
    TYPEKIND typekind;
    // cFuncs, cVars and cImplTypes bound the indexes of GetFuncDesc, GetVarDesc and
    // GetRefTypeOfImplType, each running from 0 to the count minus 1.
    WORD cFuncs;
    WORD cVars;
    WORD cImplTypes;
    WORD cbSizeVft;
    WORD cbAlignment;
    WORD wTypeFlags;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
    // Has meaning only when typekind is TKIND_ALIAS.
    TYPEDESC tdescAlias;
    IDLDESC idldescType;
};
using LPTYPEATTR = TYPEATTR*;

struct FUNCDESC {
    MEMBERID memid;
    SCODE* lprgscode;
    ELEMDESC* lprgelemdescParam; // cParams entries
    FUNCKIND funckind;
    INVOKEKIND invkind;
    CALLCONV callconv;
    SHORT cParams;
    SHORT cParamsOpt;
    SHORT oVft;
    SHORT cScodes;
    ELEMDESC elemdescFunc; // the result (VT_VOID when none)
    WORD wFuncFlags;
};
using LPFUNCDESC = FUNCDESC*;

struct VARDESC {
    MEMBERID memid;
    LPOLESTR lpstrSchema;
    // varkind selects the member: reading lpvarValue for a VAR_PERINSTANCE field would take an
    // offset for a pointer.
    union {
        ULONG oInst;
        VARIANT* lpvarValue; // VAR_CONST
    };
    ELEMDESC elemdescVar;
    WORD wVarFlags;
    VARKIND varkind;
};
using LPVARDESC = VARDESC*;

struct TLIBATTR {
    GUID guid;
    LCID lcid;
    SYSKIND syskind;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
    WORD wLibFlags;
};
using LPTLIBATTR = TLIBATTR*;

struct ITypeInfo : IUnknown {
    STDMETHOD(GetTypeAttr)(TYPEATTR** attr) = 0;
    STDMETHOD(GetTypeComp)(ITypeComp** comp) = 0;
    STDMETHOD(GetFuncDesc)(UINT index, FUNCDESC** desc) = 0;
    STDMETHOD(GetVarDesc)(UINT index, VARDESC** desc) = 0;
    // The member's name comes first, then those of its parameters. At most maxNames strings are
    // written, count tells how many, and the caller frees them.
    STDMETHOD(GetNames)(MEMBERID memid, BSTR* names, UINT maxNames, UINT* count) = 0;
    // First of two steps: the handle given here goes to GetRefTypeInfo to reach the other type. It
    // has meaning only to the type information that issued it.
    STDMETHOD(GetRefTypeOfImplType)(UINT index, HREFTYPE* href) = 0;
    STDMETHOD(GetImplTypeFlags)(UINT index, INT* flags) = 0;
    STDMETHOD(GetIDsOfNames)(LPOLESTR* names, UINT count, MEMBERID* ids) = 0;
    STDMETHOD(Invoke)
    (PVOID instance, MEMBERID memid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
     UINT* argError) = 0;
    // MEMBERID_NIL asks about the type itself instead of one of its members.
    STDMETHOD(GetDocumentation)
    (MEMBERID memid, BSTR* name, BSTR* docString, DWORD* helpContext, BSTR* helpFile) = 0;
    STDMETHOD(GetDllEntry)(MEMBERID memid, INVOKEKIND kind, BSTR* dllName, BSTR* name, WORD* ordinal) = 0;
    STDMETHOD(GetRefTypeInfo)(HREFTYPE href, ITypeInfo** info) = 0;
    STDMETHOD(AddressOfMember)(MEMBERID memid, INVOKEKIND kind, PVOID* address) = 0;
    STDMETHOD(CreateInstance)(IUnknown* outer, REFIID iid, PVOID* object) = 0;
    STDMETHOD(GetMops)(MEMBERID memid, BSTR* mops) = 0;
    STDMETHOD(GetContainingTypeLib)(ITypeLib** lib, UINT* index) = 0;
    STDMETHOD_(void, ReleaseTypeAttr)(TYPEATTR* attr) = 0;
    STDMETHOD_(void, ReleaseFuncDesc)(FUNCDESC* desc) = 0;
    STDMETHOD_(void, ReleaseVarDesc)(VARDESC* desc) = 0;
};
using LPTYPEINFO = ITypeInfo*;
inline constexpr IID IID_ITypeInfo = {
    0x00020401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
QZ_INTERFACE_ID(ITypeInfo, IID_ITypeInfo);

struct ITypeLib : IUnknown {
    STDMETHOD_(UINT, GetTypeInfoCount)() = 0;
    STDMETHOD(GetTypeInfo)(UINT index, ITypeInfo** info) = 0;
    STDMETHOD(GetTypeInfoType)(UINT index, TYPEKIND* kind) = 0;
    STDMETHOD(GetTypeInfoOfGuid)(REFGUID guid, ITypeInfo** info) = 0;
    STDMETHOD(GetLibAttr)(TLIBATTR** attr) = 0;
    STDMETHOD(GetTypeComp)(ITypeComp** comp) = 0;
    // Index -1 asks about the library itself instead of one of its types.
    STDMETHOD(GetDocumentation)
    (INT index, BSTR* name, BSTR* docString, DWORD* helpContext, BSTR* helpFile) = 0;
    STDMETHOD(IsName)(LPOLESTR name, ULONG hash, BOOL* found) = 0;
    // found works both ways: it brings in the capacity of infos and ids and takes out the number
    // of matches.
    STDMETHOD(FindName)(LPOLESTR name, ULONG hash, ITypeInfo** infos, MEMBERID* ids, USHORT* found) = 0;
    STDMETHOD_(void, ReleaseTLibAttr)(TLIBATTR* attr) = 0;
};
using LPTYPELIB = ITypeLib*;
inline constexpr IID IID_ITypeLib = {
    0x00020402, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
QZ_INTERFACE_ID(ITypeLib, IID_ITypeLib);

// The type libraries of the process (see lw::RegisterTypeLibrary in com/typedesc.h), then the
// library that the registry names under HKEY_CLASSES_ROOT\TypeLib\{libid}\<major>.<minor>\0\win32,
// loaded once. The highest minor version >= minor with the same major version wins.
// TYPE_E_LIBNOTREGISTERED when there is none.
QZCOM_API HRESULT LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, ITypeLib** lib);

// The standard dispatch helpers over a type information: names to DISPIDs and a call of the member
// of the interface pointer instance.
QZCOM_API HRESULT DispGetIDsOfNames(ITypeInfo* info, LPOLESTR* names, UINT count, DISPID* ids);
// instance is untyped, so no conversion between base classes can happen here: it must already
// point to the very interface that info describes, not to another base of the same object.
QZCOM_API HRESULT DispInvoke(void* instance, ITypeInfo* info, DISPID member, WORD flags, DISPPARAMS* params,
                             VARIANT* result, EXCEPINFO* exception, UINT* argError);
