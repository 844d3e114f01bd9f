#pragma once
// Helpers shared by the variant and safe-array code.

#include "com/variant.h"

namespace lw::com
{

// Bytes of one value of a plain (not by-reference, not array) type; 0 for types without storage.
UINT ValueSize(VARTYPE vt);
// True for the element types a safe array may hold.
bool IsArrayElementType(VARTYPE vt);
// Frees what an element of type vt at address owns (string, reference, variant contents).
void FreeElement(VARTYPE vt, void* element);
// Copies one element of type vt; on failure the target is zeroed.
HRESULT CopyElement(VARTYPE vt, const void* source, void* target);
// The address of the union member of v that holds a value of plain type vt.
void* FieldOf(VARIANT& v, VARTYPE vt);

} // namespace lw::com
