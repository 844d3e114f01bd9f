/*
 * Wraps the plain VARIANT struct so that its strings, arrays and interface references are freed
 * with it. Constructors pick a type tag and fill the matching union member; copies go through
 * VariantCopy, while moves copy the bits and reset the source to VT_EMPTY so that one side owns
 * the value. Constructors and copy assignments have no result to return, so a failure is stored as
 * a VT_ERROR value holding the code. The named methods return an HRESULT instead, and the derived
 * class turns that into an exception in its own Clear, ChangeType and conversion operators.
 */
#pragma once
// CComVariant: a VARIANT that owns its value. _variant_t: the same with the COM support library's
// habit of throwing _com_error on failure. Narrow text is UTF-8.

#include "com/combstr.h"
#include "com/comerror.h"
#include "com/dispatch.h"
#include "com/safearray.h"
#include "com/variant.h"

#include <cstdint>
#include <type_traits>

class CComVariant : public VARIANT
{
  public:
    CComVariant() { VariantInit(this); }
    CComVariant(const VARIANT& other)
    {
        VariantInit(this);
        InternalCopy(&other);
    }
    CComVariant(const CComVariant& other) : CComVariant(static_cast<const VARIANT&>(other)) {}
    CComVariant(CComVariant&& other) noexcept
    {
        *static_cast<VARIANT*>(this) = other;
        // Without this reset both variants would free the same string, array or interface.
        VariantInit(&other);
    }
    // Null text gives a VT_BSTR with a null string, not an error; the flag lets SetText tell that
    // apart from a failed allocation.
    CComVariant(LPCOLESTR text) { SetText(SysAllocString(text), text != nullptr); }
    // Unlike the wide overload, null is treated as an empty string here.
    CComVariant(const char* utf8) { SetText(lw::SysAllocStringUtf8(utf8 ? utf8 : ""), true); }
    CComVariant(const CComBSTR& text) { SetText(text.Copy(), text.m_str != nullptr); }
    CComVariant(bool value)
    {
        VariantInit(this);
        vt = VT_BOOL;
        boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    }
    CComVariant(int value, VARTYPE type = VT_I4)
    {
        VariantInit(this);
        // Types other than VT_INT and VT_ERROR fall back to VT_I4, so passing VT_I2 still yields
        // VT_I4. lVal shares its storage with intVal and scode, so one assignment serves all three
        // tags.
        vt = type == VT_INT ? VT_INT : type == VT_ERROR ? VT_ERROR : VT_I4;
        lVal = value;
    }
    CComVariant(unsigned int value, VARTYPE type = VT_UI4)
    {
        VariantInit(this);
        vt = type == VT_UINT ? VT_UINT : VT_UI4;
        ulVal = value;
    }
    CComVariant(BYTE value)
    {
        VariantInit(this);
        vt = VT_UI1;
        bVal = value;
    }
    CComVariant(char value)
    {
        VariantInit(this);
        vt = VT_I1;
        cVal = value;
    }
    CComVariant(SHORT value, VARTYPE type = VT_I2)
    {
        VariantInit(this);
        // With VT_BOOL the value is stored as given, through the storage iVal shares with boolVal.
        // Pass VARIANT_TRUE (-1) rather than 1.
        vt = type == VT_BOOL ? VT_BOOL : VT_I2;
        iVal = value;
    }
    CComVariant(USHORT value)
    {
        VariantInit(this);
        vt = VT_UI2;
        uiVal = value;
    }
    CComVariant(long value)
    {
        VariantInit(this);
        // Stored in 64 bits, which holds a long whether the platform makes it 32 or 64 bits wide.
        vt = VT_I8;
        llVal = value;
    }
    CComVariant(long long value)
    {
        VariantInit(this);
        vt = VT_I8;
        llVal = value;
    }
    CComVariant(unsigned long value)
    {
        VariantInit(this);
        vt = VT_UI8;
        ullVal = value;
    }
    CComVariant(unsigned long long value)
    {
        VariantInit(this);
        vt = VT_UI8;
        ullVal = value;
    }
    CComVariant(float value)
    {
        VariantInit(this);
        vt = VT_R4;
        fltVal = value;
    }
    // type VT_DATE makes a date.
    CComVariant(double value, VARTYPE type = VT_R8)
    {
        VariantInit(this);
        vt = type == VT_DATE ? VT_DATE : VT_R8;
        dblVal = value;
    }
    CComVariant(CY value)
    {
        VariantInit(this);
        vt = VT_CY;
        cyVal = value;
    }
    CComVariant(IDispatch* object)
    {
        VariantInit(this);
        // A null object keeps the VT_DISPATCH tag, so check pdispVal as well as vt.
        vt = VT_DISPATCH;
        pdispVal = object;
        if (object)
            object->AddRef();
    }
    CComVariant(IUnknown* object)
    {
        VariantInit(this);
        vt = VT_UNKNOWN;
        punkVal = object;
        if (object)
            object->AddRef();
    }
    // A copy of the array; VT_ARRAY with its element type.
    explicit CComVariant(const SAFEARRAY* array)
    {
        VariantInit(this);
        VARTYPE element = VT_EMPTY;
        SAFEARRAY* copy = nullptr;
        // A null array leaves the variant VT_EMPTY. For an array of VT_I4 (3) the tag becomes
        // 0x2000 | 3 = 0x2003. If either call fails, the variant reports E_OUTOFMEMORY whatever
        // the actual code was.
        if (array && SUCCEEDED(SafeArrayGetVartype(const_cast<SAFEARRAY*>(array), &element)) &&
            SUCCEEDED(SafeArrayCopy(const_cast<SAFEARRAY*>(array), &copy))) {
            vt = static_cast<VARTYPE>(VT_ARRAY | element);
            parray = copy;
        } else if (array) {
            vt = VT_ERROR;
            scode = E_OUTOFMEMORY;
        }
    }
    ~CComVariant() { VariantClear(this); }

    CComVariant& operator=(const CComVariant& other)
    {
        if (this != &other)
            InternalCopy(&other);
        return *this;
    }
    CComVariant& operator=(const VARIANT& other)
    {
        if (static_cast<const VARIANT*>(this) != &other)
            InternalCopy(&other);
        return *this;
    }
    CComVariant& operator=(CComVariant&& other) noexcept
    {
        if (this != &other) {
            // The old value must be freed before its bits are overwritten, or it would leak.
            VariantClear(this);
            *static_cast<VARIANT*>(this) = other;
            VariantInit(&other);
        }
        return *this;
    }
    // Builds a temporary with the matching constructor and moves it in. VARIANT and types derived
    // from it are excluded so that they reach the copy and move overloads above.
    template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, CComVariant> &&
             !std::is_base_of_v<VARIANT, std::remove_cvref_t<T>>) CComVariant&
    operator=(T&& value)
    {
        return *this = CComVariant(std::forward<T>(value));
    }

    HRESULT Clear() { return VariantClear(this); }
    HRESULT Copy(const VARIANT* source) { return VariantCopy(this, source); }
    // Takes over the source's value; the source becomes VT_EMPTY.
    HRESULT Attach(VARIANT* source)
    {
        if (!source)
            return E_INVALIDARG;
        // If clearing fails, the source keeps its value and the caller still owns it.
        HRESULT hr = VariantClear(this);
        if (FAILED(hr))
            return hr;
        *static_cast<VARIANT*>(this) = *source;
        VariantInit(source);
        return S_OK;
    }
    // Hands the value to target (cleared first); this becomes VT_EMPTY.
    HRESULT Detach(VARIANT* target)
    {
        if (!target)
            return E_POINTER;
        // target must already be initialised, because VariantClear reads its vt to decide what to
        // free.
        HRESULT hr = VariantClear(target);
        if (FAILED(hr))
            return hr;
        *target = *this;
        VariantInit(this);
        return S_OK;
    }
    // Converts this (or a copy of source) to type.
    HRESULT ChangeType(VARTYPE type, const VARIANT* source = nullptr)
    {
        return VariantChangeType(this, source ? source : this, 0, type);
    }
    HRESULT CopyTo(BSTR* out) const
    {
        if (!out)
            return E_POINTER;
        CComVariant text;
        HRESULT hr = VariantChangeType(&text, this, 0, VT_BSTR);
        if (FAILED(hr))
            return hr;
        *out = text.bstrVal;
        // The string now belongs to the caller, who frees it with SysFreeString; without the
        // reset, text's destructor would free it first. On failure *out is left unwritten.
        VariantInit(&text);
        return S_OK;
    }

    // Same type and equal values (VT_EMPTY equals VT_EMPTY, VT_NULL equals VT_NULL).
    bool operator==(const VARIANT& other) const
    {
        // No conversion is attempted: a VT_I4 of 1 differs from a VT_I8 of 1.
        if (vt != other.vt)
            return false;
        if (vt == VT_EMPTY || vt == VT_NULL)
            return true;
        // Compares raw pointers, reading pdispVal through the storage it shares with punkVal. Two
        // different interfaces of one object can therefore compare unequal.
        if (vt == VT_DISPATCH || vt == VT_UNKNOWN)
            return punkVal == other.punkVal;
        // Any result other than VARCMP_EQ, including a failure code, counts as unequal.
        return VarCmp(const_cast<CComVariant*>(this), const_cast<VARIANT*>(&other), LOCALE_USER_DEFAULT, 0) ==
               VARCMP_EQ;
    }
    bool operator!=(const VARIANT& other) const { return !(*this == other); }

  private:
    void InternalCopy(const VARIANT* source)
    {
        // VariantCopy frees the old value of this itself, so callers need not clear first, but vt
        // must be valid by then.
        HRESULT hr = VariantCopy(this, source);
        if (FAILED(hr)) {
            VariantClear(this);
            vt = VT_ERROR;
            scode = hr;
        }
    }
    // Takes ownership of text. Used from constructors only, since it initialises the variant
    // without freeing an earlier value.
    void SetText(BSTR text, bool wanted)
    {
        VariantInit(this);
        if (wanted && !text) {
            vt = VT_ERROR;
            scode = E_OUTOFMEMORY;
            return;
        }
        vt = VT_BSTR;
        bstrVal = text;
    }
};

// Clear, ChangeType and Detach hide the base versions without being virtual, so a call through a
// CComVariant reference gets the HRESULT forms. Inherited constructors do not throw on a failed
// copy or allocation; they leave VT_ERROR.
class _variant_t : public CComVariant
{
  public:
    using CComVariant::CComVariant;
    _variant_t() = default;
    _variant_t(const _variant_t&) = default;
    _variant_t(_variant_t&&) = default;
    _variant_t(const _bstr_t& text) : CComVariant(static_cast<const OLECHAR*>(text)) {}
    _variant_t& operator=(const _variant_t&) = default;
    _variant_t& operator=(_variant_t&&) = default;

    // Converts in place; throws _com_error on failure.
    void ChangeType(VARTYPE type, const _variant_t* source = nullptr)
    {
        HRESULT hr = CComVariant::ChangeType(type, source);
        if (FAILED(hr))
            _com_issue_error(hr);
    }
    void Clear()
    {
        HRESULT hr = CComVariant::Clear();
        if (FAILED(hr))
            _com_issue_error(hr);
    }
    // Hands out the value; this becomes VT_EMPTY.
    VARIANT Detach()
    {
        // Copies the bits without duplicating the value, so the caller must call VariantClear on
        // the result.
        VARIANT out = *this;
        VariantInit(this);
        return out;
    }

    // Works on a converted temporary, so this object keeps its type: a VT_BSTR "42" yields 42 and
    // stays a string. Throws when the conversion fails.
    operator LONG() const { return Converted(VT_I4).lVal; }
    operator double() const { return Converted(VT_R8).dblVal; }
    operator bool() const { return Converted(VT_BOOL).boolVal != VARIANT_FALSE; }
    operator _bstr_t() const
    {
        CComVariant text = Converted(VT_BSTR);
        // Passing false hands over the string without copying it, so text must be reset below to
        // avoid a second free.
        _bstr_t out(text.bstrVal, false);
        VariantInit(&text);
        return out;
    }

  private:
    CComVariant Converted(VARTYPE type) const
    {
        CComVariant out;
        HRESULT hr = VariantChangeType(&out, this, 0, type);
        if (FAILED(hr))
            _com_issue_error(hr);
        return out;
    }
};
