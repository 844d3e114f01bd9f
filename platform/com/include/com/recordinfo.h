#pragma once
// Records in variants: IRecordInfo over a record's description, so a VT_RECORD variant (pvRecord, the
// record's bytes; pRecInfo, what they are) can be cleared, copied and handed to a member that takes
// the record by pointer.
//
// A record's storage is the C layout of its description: fields at their offsets, each owning what
// it holds (a BSTR, a VARIANT's contents, an interface reference, a nested record's fields); fields
// behind pointers own nothing and are copied as bits. Fixed arrays of one dimension read and write
// as safe arrays with the field's lower bound.
//
// Record information made for a description of the type library (lw::RecordInfoOf) lives for the
// process; AddRef and Release do nothing. lw::NewRecordInfo makes counted record information that
// owns a description built at run time (a macro's own types).
// GetFieldNoCopy and PutFieldNoCopy answer E_NOTIMPL.
// THREAD-SAFETY: record information is immutable; a record's bytes belong to one thread at a time.

#include "com/typedesc.h"

#include <memory>
#include <vector>

struct IRecordInfo : IUnknown {
    STDMETHOD(RecordInit)(PVOID pvNew) = 0;
    STDMETHOD(RecordClear)(PVOID pvExisting) = 0;
    STDMETHOD(RecordCopy)(PVOID pvExisting, PVOID pvNew) = 0;
    STDMETHOD(GetGuid)(GUID* pguid) = 0;
    STDMETHOD(GetName)(BSTR* pbstrName) = 0;
    STDMETHOD(GetSize)(ULONG* pcbSize) = 0;
    STDMETHOD(GetTypeInfo)(ITypeInfo** ppTypeInfo) = 0;
    STDMETHOD(GetField)(PVOID pvData, LPCOLESTR szFieldName, VARIANT* pvarField) = 0;
    STDMETHOD(GetFieldNoCopy)
    (PVOID pvData, LPCOLESTR szFieldName, VARIANT* pvarField, PVOID* ppvDataCArray) = 0;
    STDMETHOD(PutField)(ULONG wFlags, PVOID pvData, LPCOLESTR szFieldName, VARIANT* pvarField) = 0;
    STDMETHOD(PutFieldNoCopy)(ULONG wFlags, PVOID pvData, LPCOLESTR szFieldName, VARIANT* pvarField) = 0;
    STDMETHOD(GetFieldNames)(ULONG* pcNames, BSTR* rgBstrNames) = 0;
    STDMETHOD_(BOOL, IsMatchingType)(IRecordInfo* pRecordInfo) = 0;
    STDMETHOD_(PVOID, RecordCreate)() = 0;
    STDMETHOD(RecordCreateCopy)(PVOID pvSource, PVOID* ppvDest) = 0;
    STDMETHOD(RecordDestroy)(PVOID pvRecord) = 0;
};
inline constexpr IID IID_IRecordInfo = {
    0x0000002F, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
QZ_INTERFACE_ID(IRecordInfo, IID_IRecordInfo);

// The record information of a record's type information (TKIND_RECORD of a described library).
QZCOM_API HRESULT GetRecordInfoFromTypeInfo(ITypeInfo* typeInfo, IRecordInfo** recordInfo);

namespace lw
{

// The record information of a described record (no reference added: it lives for the process).
QZCOM_API IRecordInfo* RecordInfoOf(const RecordDesc& desc);
// Counted record information owning desc; nested holds a reference to the record information of
// every record desc's fields name (released with it). One reference for the caller.
QZCOM_API IRecordInfo* NewRecordInfo(std::unique_ptr<RecordDesc> desc, std::vector<IRecordInfo*> nested);
// The description behind record information of this layer, or null.
QZCOM_API const RecordDesc* RecordDescOf(IRecordInfo* info);

// The value of type t at address at (a fixed array as a safe array), for code that walks a record's
// bytes itself. Read gives a copy in out (VT_EMPTY first); Write converts in to the type
// (VariantChangeType; a record must match) and replaces what was there. Records of a field type
// come with their record information.
QZCOM_API HRESULT ReadRecordValue(const FieldType& t, const void* at, VARIANT* out);
QZCOM_API HRESULT WriteRecordValue(const FieldType& t, void* at, const VARIANT& in);
// Bytes of one element of t (a pointer's size behind pointers).
QZCOM_API ULONG RecordValueSize(const FieldType& t);
// The description a record field type names, or null.
QZCOM_API const RecordDesc* FieldRecord(const FieldType& t);

} // namespace lw
