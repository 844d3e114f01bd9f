/*
 * Converts a VARIANT to text and back, recursing through arrays in both directions. Strings are
 * quoted with backslash escapes, arrays are comma-separated lists in braces, and a decimal type
 * number with a comma can precede a value. Elements of VT_VARIANT arrays carry that number
 * themselves, because their types may differ, and the reader requires it there. The reading
 * functions work on a private cursor and move the caller's pointer on success alone, so a failed
 * read can be retried or abandoned from the same place.
 */
#include "VkVariantText.h"

#include "BString.h"
#include "com/comerror.h"
#include "com/safearray.h"

#include <string>
#include <vector>

namespace
{

// The element of a one-dimensional walk over the first dimension, as a VARIANT of its own.
HRESULT ElementAt(SAFEARRAY* array, VARTYPE elementType, LONG first, UINT dims, VARIANT* element)
{
    // Dimensions after the first stay at their lower bounds, so a two-dimensional array yields its
    // first column. SafeArrayGetLBound counts dimensions from 1, hence d + 1.
    std::vector<LONG> indices(dims, 0);
    for (UINT d = 1; d < dims; ++d)
        SafeArrayGetLBound(array, d + 1, &indices[d]);
    indices[0] = first;
    VariantInit(element);
    if (elementType == VT_VARIANT)
        return SafeArrayGetElement(array, indices.data(), element);
    // These do not fit the 8-byte union member used below.
    if (elementType == VT_DECIMAL || elementType == VT_RECORD)
        return E_FAIL;
    // Writes the raw element into the union, whose members share one address. The type is set
    // after success, so a failed element stays VT_EMPTY.
    HRESULT hr = SafeArrayGetElement(array, indices.data(), &element->llVal);
    if (SUCCEEDED(hr))
        element->vt = elementType;
    return hr;
}

HRESULT ToText(VARIANT* value, bool withType, CBString& text);

HRESULT ArrayToText(VARIANT* value, bool withType, CBString& text)
{
    SAFEARRAY* array = value->parray;
    const VARTYPE elementType = static_cast<VARTYPE>(value->vt & ~VT_ARRAY);
    // The number includes the VT_ARRAY bit: a VT_I4 array of 1 and 2 gives "8195,{1,2}", from 8192
    // + 3.
    std::u16string result = withType ? lw::FormatW(u"%d,{", static_cast<int>(value->vt)) : u"{";
    if (array) {
        UINT dims = SafeArrayGetDim(array);
        // These defaults make the loop run zero times if the bounds cannot be read.
        LONG lower = 0, upper = -1;
        SafeArrayGetLBound(array, 1, &lower);
        SafeArrayGetUBound(array, 1, &upper);
        for (LONG i = lower; i <= upper; ++i) {
            VARIANT element;
            HRESULT hr = ElementAt(array, elementType, i, dims, &element);
            if (FAILED(hr))
                return hr;
            VARIANT plain;
            VariantInit(&plain);
            // Follows a by-reference element to its value, which ToText would otherwise refuse.
            // The copy is independent, so the element can be cleared at once.
            hr = VariantCopyInd(&plain, &element);
            VariantClear(&element);
            if (FAILED(hr))
                return hr;
            CBString part;
            hr = ToText(&plain, elementType == VT_VARIANT, part);
            VariantClear(&plain);
            if (FAILED(hr))
                return hr;
            if (i != lower)
                result += u',';
            BSTR partText = part;
            if (partText)
                result.append(partText, part.Length());
        }
    }
    result += u'}';
    // Going through "%s" keeps percent signs in the data from being taken as format specifiers.
    text.Format(u"%s", result.c_str());
    return S_OK;
}

HRESULT ToText(VARIANT* value, bool withType, CBString& text)
{
    if (value->vt & VT_BYREF)
        return E_FAIL;
    if (value->vt & VT_ARRAY)
        return ArrayToText(value, withType, text);
    // Quotes and backslashes get a backslash in front, so a"b with its type becomes 8,"a\"b". A
    // null BSTR has length 0 and gives an empty pair of quotes.
    if (value->vt == VT_BSTR) {
        std::u16string quoted = withType ? lw::FormatW(u"%d,", static_cast<int>(value->vt)) : u"";
        quoted += u'"';
        const char16_t* p = value->bstrVal ? value->bstrVal : u"";
        for (UINT i = 0, n = SysStringLen(value->bstrVal); i < n; ++i) {
            if (p[i] == u'\\')
                quoted += u'\\';
            else if (p[i] == u'"')
                quoted += u'\\';
            quoted += p[i];
        }
        quoted += u'"';
        text.Format(u"%s", quoted.c_str());
        return S_OK;
    }
    VARIANT converted;
    VariantInit(&converted);
    if (FAILED(VariantChangeType(&converted, value, 0, VT_BSTR)))
        return E_FAIL;
    const char16_t* body = converted.bstrVal ? converted.bstrVal : u"";
    if (withType)
        text.Format(u"%d,%ls", static_cast<int>(value->vt), body);
    else
        text.Format(u"%ls", body);
    VariantClear(&converted);
    return S_OK;
}

void SkipBlanks(const char16_t*& p)
{
    while (*p == u' ' || *p == u'\t')
        ++p;
}

HRESULT ReadValue(const char16_t*& text, VARTYPE type, VARIANT* out);

// Takes ownership of the elements read until the array is built; dropAll releases them on success
// and on failure alike.
HRESULT ReadArray(const char16_t*& text, VARTYPE type, VARIANT* out)
{
    const VARTYPE elementType = static_cast<VARTYPE>(type & ~VT_ARRAY);
    const char16_t* p = text;
    if (*p != u'{')
        return E_FAIL;
    ++p;
    std::vector<VARIANT> elements;
    auto dropAll = [&elements] {
        for (VARIANT& v : elements)
            VariantClear(&v);
    };
    if (*p != u'}') {
        for (;;) {
            const char16_t* start = p;
            VARIANT element;
            VariantInit(&element);
            if (FAILED(ReadValue(p, elementType, &element))) {
                // A failed element does not end in an error by itself: the cursor returns to its
                // start and the brace test below decides. As VT_I4, "{1,}" therefore yields one
                // element, while "{1,x}" fails.
                p = start;
                break;
            }
            elements.push_back(element);
            if (*p != u',')
                break;
            ++p;
        }
    }
    if (*p != u'}') {
        dropAll();
        return E_FAIL;
    }
    ++p;
    VARIANT result;
    VariantInit(&result);
    result.vt = static_cast<VARTYPE>(VT_ARRAY | elementType);
    // "{}" gives an array type with a null array, which ArrayToText writes as "{}" again.
    result.parray = nullptr;
    if (!elements.empty()) {
        SAFEARRAY* array = SafeArrayCreateVector(elementType, 1, static_cast<ULONG>(elements.size()));
        if (!array) {
            dropAll();
            return E_OUTOFMEMORY;
        }
        for (size_t i = 0; i < elements.size(); ++i) {
            // The vector is created with lower bound 1, so the first element has index 1.
            LONG index = static_cast<LONG>(i + 1);
            const HRESULT hr = lw::SafeArrayPutVariant(array, &index, &elements[i]);
            if (FAILED(hr)) {
                SafeArrayDestroy(array);
                dropAll();
                return hr;
            }
        }
        result.parray = array;
    }
    dropAll();
    // The old content is released after everything that can fail, so out is unchanged on error.
    VariantClear(out);
    *out = result;
    text = p;
    return S_OK;
}

// Without an opening quote this succeeds with an empty string and consumes nothing. A backslash is
// dropped before a quote or another backslash and kept before other characters.
HRESULT ReadString(const char16_t*& text, VARIANT* out)
{
    std::u16string value;
    const char16_t* p = text;
    if (*p == u'"') {
        ++p;
        for (;;) {
            if (*p == u'\0')
                return E_FAIL; // no closing quote
            if (*p == u'"') {
                ++p;
                break;
            }
            if (*p == u'\\' && (p[1] == u'"' || p[1] == u'\\')) {
                value += p[1];
                p += 2;
                continue;
            }
            value += *p++;
        }
    }
    BSTR copy = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
    if (!copy)
        return E_OUTOFMEMORY;
    VariantClear(out);
    out->vt = VT_BSTR;
    out->bstrVal = copy;
    text = p;
    return S_OK;
}

HRESULT ReadValue(const char16_t*& text, VARTYPE type, VARIANT* out)
{
    if (type == VT_VARIANT) {
        const char16_t* p = text;
        SkipBlanks(p);
        int real = 0;
        const char16_t* digits = p;
        while (*p >= u'0' && *p <= u'9') {
            // Growth stops at 0x10000, so long digit runs cannot overflow and still fail the
            // 0xFFFF test.
            if (real < 0x10000)
                real = real * 10 + (*p - u'0');
            ++p;
        }
        // "3,42" reads type 3 and then 42 as VT_I4. VT_VARIANT itself is refused because a VARIANT
        // cannot directly hold that type; an array of them is accepted.
        if (p == digits || *p != u',' || real > 0xFFFF || real == VT_VARIANT)
            return E_FAIL;
        ++p;
        HRESULT hr = ReadValue(p, static_cast<VARTYPE>(real), out);
        if (SUCCEEDED(hr))
            text = p;
        return hr;
    }
    if (type & VT_ARRAY)
        return ReadArray(text, type, out);
    if (type == VT_BSTR)
        return ReadString(text, out);
    // A scalar ends at a comma, closing brace or the end of the text, which is what lets ReadArray
    // continue from there.
    const char16_t* end = text;
    while (*end && *end != u',' && *end != u'}')
        ++end;
    BSTR token = SysAllocStringLen(text, static_cast<UINT>(end - text));
    if (!token)
        return E_OUTOFMEMORY;
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_BSTR;
    source.bstrVal = token;
    VARIANT value;
    VariantInit(&value);
    HRESULT hr = VariantChangeType(&value, &source, 0, type);
    VariantClear(&source);
    if (FAILED(hr))
        return hr;
    VariantClear(out);
    *out = value;
    text = end;
    return S_OK;
}

} // namespace

// The caller frees *out. Empty text, as from VT_EMPTY without its type, is returned as an
// allocated empty string, so null can stand for lack of memory.
HRESULT VkVariantToText(VARIANT* value, int withType, BSTR* out)
{
    if (!value || !out)
        return E_POINTER;
    try {
        CBString text;
        HRESULT hr = ToText(value, withType != 0, text);
        if (FAILED(hr))
            return hr;
        *out = text.IsEmpty() ? SysAllocString(u"") : text.Copy();
        return *out ? S_OK : E_OUTOFMEMORY;
    } catch (const _com_error& e) {
        return e.Error();
    }
}

// out must already be an initialised VARIANT, since its old value is cleared. On success text
// points just past the value, and what follows is left to the caller.
HRESULT VkVariantFromText(const char16_t*& text, VARTYPE type, VARIANT* out)
{
    if (!text || !out)
        return E_POINTER;
    return ReadValue(text, type, out);
}

// The cursor points into the local UTF-16 copy, so the caller does not learn where reading stopped
// or whether text remained.
HRESULT VkVariantFromText(const char* text, VARTYPE type, VARIANT* out)
{
    if (!text)
        return E_POINTER;
    std::u16string wide = lw::Utf8ToUtf16(text);
    const char16_t* p = wide.c_str();
    return VkVariantFromText(p, type, out);
}
