#pragma once
// Automation values (VARIANTs) as text, the form macro statements and window-path commands carry:
// scalars in their converted text ("5", with the type prefix "3,5"), strings in double quotes with
// "\" and "\"" escaped, arrays of the first dimension in braces ("8195,{1,2}").

#include "VkExport.h"
#include "com/bstr.h"
#include "com/variant.h"

// The text of the value, with the type prefix when withType is non-zero, as a new string the
// caller frees. E_FAIL for a by-reference value or one that has no text.
VKMFCUTILS_API HRESULT VkVariantToText(VARIANT* value, int withType, BSTR* out);
// Reads one value of the type and advances text past what it read; out is cleared and set only
// when the value is complete. Arrays read back with lower bound 1.
VKMFCUTILS_API HRESULT VkVariantFromText(const char16_t*& text, VARTYPE type, VARIANT* out);
// The same on narrow (UTF-8) text; how far it read is not returned.
VKMFCUTILS_API HRESULT VkVariantFromText(const char* text, VARTYPE type, VARIANT* out);
