#pragma once
// The type information objects made from descriptions (they live for the process).

#include "com/typedesc.h"

namespace lw::com
{

ITypeInfo* NewInterfaceTypeInfo(const InterfaceDesc& desc);
ITypeInfo* NewCoClassTypeInfo(const CoClassDesc& desc);
ITypeInfo* NewEnumTypeInfo(const EnumDesc& desc);
ITypeInfo* NewRecordTypeInfo(const RecordDesc& desc);
// The record a record's type information of this layer describes, or null.
const RecordDesc* RecordOfTypeInfo(ITypeInfo* info);
ITypeInfo* NewAliasTypeInfo(const AliasDesc& desc);
ITypeLib* NewTypeLib(const TypeLibDesc& desc);

// The library that first listed a coclass, enumeration, record or alias description, with its index
// there.
void RecordLibrary(const void* desc, const TypeLibDesc* lib, UINT index);
const TypeLibDesc* LibraryOf(const void* desc, UINT* index);

// ASCII case is ignored; the stored names are UTF-8.
bool NameEquals(const std::string& stored, LPCOLESTR name);

} // namespace lw::com
