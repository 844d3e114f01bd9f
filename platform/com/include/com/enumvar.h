#pragma once
// IEnumVARIANT (what a collection's _NewEnum gives), the Active Template Library's enumerator
// templates over an array of items, and IExternalConnection.
//
// IEnumVARIANT::Next(count, items, fetched) copies up to count items from the cursor into items
// (VariantCopy onto VT_EMPTY variants) and advances; S_FALSE when fewer than count remained; fetched
// may be null only when count is 1 (else E_POINTER). Skip(count) advances, S_FALSE when it reached
// the end first; Reset goes back to the start; Clone gives a second enumerator over the same items at
// the same position, which keeps the first alive.

#include "com/comobj.h"
#include "com/comptr.h"
#include "com/export.h"
#include "com/variant.h"

#include <cstddef>
#include <new>

struct IEnumVARIANT : IUnknown {
    STDMETHOD(Next)(ULONG count, VARIANT* items, ULONG* fetched) = 0;
    STDMETHOD(Skip)(ULONG count) = 0;
    STDMETHOD(Reset)() = 0;
    STDMETHOD(Clone)(IEnumVARIANT** copy) = 0;
};
inline constexpr IID IID_IEnumVARIANT = {
    0x00020404, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
QZ_INTERFACE_ID(IEnumVARIANT, IID_IEnumVARIANT);

// Copy policies of the enumerator templates.
template <class T> struct _Copy {
    static void init(T*) {}
    static HRESULT copy(T* to, const T* from)
    {
        *to = *from;
        return S_OK;
    }
    static void destroy(T*) {}
};
template <> struct _Copy<VARIANT> {
    static void init(VARIANT* v) { VariantInit(v); }
    static HRESULT copy(VARIANT* to, const VARIANT* from)
    {
        VariantInit(to);
        return VariantCopy(to, from);
    }
    static void destroy(VARIANT* v) { VariantClear(v); }
};
template <class T> struct _CopyInterface {
    static void init(T** p) { *p = nullptr; }
    static HRESULT copy(T** to, T* const* from)
    {
        *to = *from;
        if (*to)
            (*to)->AddRef();
        return S_OK;
    }
    static void destroy(T** p)
    {
        if (*p)
            (*p)->Release();
        *p = nullptr;
    }
};

enum CComEnumFlags {
    AtlFlagNoCopy = 0,        // the items belong to the object given to Init, kept alive by it
    AtlFlagTakeOwnership = 2, // the enumerator deletes the items (allocated with new[])
    AtlFlagCopy = 3           // the enumerator copies the items and owns the copies
};

// Enumeration over [m_begin, m_end) with the cursor m_iter.
template <class Base, const IID* piid, class T, class Copy> class CComEnumImpl : public Base
{
  public:
    CComEnumImpl() = default;
    CComEnumImpl(const CComEnumImpl&) = delete;
    CComEnumImpl& operator=(const CComEnumImpl&) = delete;
    ~CComEnumImpl()
    {
        if (m_dwFlags & kOwn) {
            for (T* p = m_begin; p != m_end; ++p)
                Copy::destroy(p);
            delete[] m_begin;
        }
    }

    STDMETHOD(Next)(ULONG count, T* items, ULONG* fetched) override
    {
        if (fetched)
            *fetched = 0;
        if (!items || (count != 1 && !fetched))
            return E_POINTER;
        ULONG n = 0;
        while (n < count && m_iter != m_end) {
            HRESULT hr = Copy::copy(items + n, m_iter);
            if (FAILED(hr)) {
                for (ULONG k = 0; k < n; ++k)
                    Copy::destroy(items + k);
                return hr;
            }
            ++m_iter;
            ++n;
        }
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    STDMETHOD(Skip)(ULONG count) override
    {
        ptrdiff_t left = m_end - m_iter;
        if (static_cast<ptrdiff_t>(count) > left) {
            m_iter = m_end;
            return S_FALSE;
        }
        m_iter += count;
        return S_OK;
    }
    STDMETHOD(Reset)() override
    {
        m_iter = m_begin;
        return S_OK;
    }
    STDMETHOD(Clone)(Base** copy) override;

    // Sets the items; owner (may be null) is kept alive as long as the enumerator uses its items.
    HRESULT Init(T* begin, T* end, IUnknown* owner, CComEnumFlags flags = AtlFlagNoCopy)
    {
        if (flags == AtlFlagCopy) {
            size_t n = static_cast<size_t>(end - begin);
            T* copy = new (std::nothrow) T[n ? n : 1];
            if (!copy)
                return E_OUTOFMEMORY;
            for (size_t i = 0; i < n; ++i) {
                Copy::init(copy + i);
                HRESULT hr = Copy::copy(copy + i, begin + i);
                if (FAILED(hr)) {
                    for (size_t k = 0; k <= i; ++k)
                        Copy::destroy(copy + k);
                    delete[] copy;
                    return hr;
                }
            }
            begin = copy;
            end = copy + n;
        }
        m_begin = m_iter = begin;
        m_end = end;
        m_spUnk = owner;
        m_dwFlags = (flags == AtlFlagCopy || flags == AtlFlagTakeOwnership) ? kOwn : 0;
        return S_OK;
    }

    T* m_begin = nullptr;
    T* m_end = nullptr;
    T* m_iter = nullptr;
    DWORD m_dwFlags = 0;
    CComPtr<IUnknown> m_spUnk;

  private:
    static constexpr DWORD kOwn = 2;
};

template <class Base, const IID* piid, class T, class Copy, class ThreadModel = CComObjectThreadModel>
class CComEnum : public CComEnumImpl<Base, piid, T, Copy>, public CComObjectRootEx<ThreadModel>
{
  public:
    using _CComEnum = CComEnum<Base, piid, T, Copy, ThreadModel>;
    BEGIN_COM_MAP(_CComEnum)
    COM_INTERFACE_ENTRY_IID(*piid, Base)
    END_COM_MAP()
};

template <class Base, const IID* piid, class T, class Copy>
HRESULT CComEnumImpl<Base, piid, T, Copy>::Clone(Base** copy)
{
    if (!copy)
        return E_POINTER;
    *copy = nullptr;
    using Enum = CComEnum<Base, piid, T, Copy>;
    CComObject<Enum>* clone = nullptr;
    HRESULT hr = CComObject<Enum>::CreateInstance(&clone);
    if (FAILED(hr))
        return hr;
    // The clone shares the items: it keeps whoever keeps them alive (this enumerator when it owns them).
    IUnknown* owner = (m_dwFlags & kOwn) ? static_cast<IUnknown*>(static_cast<Base*>(this)) : m_spUnk.p;
    clone->Init(m_begin, m_end, owner, AtlFlagNoCopy);
    clone->m_iter = clone->m_begin + (m_iter - m_begin);
    return clone->QueryInterface(*piid, reinterpret_cast<void**>(copy));
}

using CComEnumVariant = CComEnum<IEnumVARIANT, &IID_IEnumVARIANT, VARIANT, _Copy<VARIANT>>;

namespace lw
{

// An enumerator over copies of [begin, end) (each copy holds its own references).
QZCOM_API HRESULT CreateEnumVariant(const VARIANT* begin, const VARIANT* end, IEnumVARIANT** out);

} // namespace lw

// External connections: what the run-time tells an object about clients in other processes.
constexpr DWORD EXTCONN_STRONG = 0x0001;
constexpr DWORD EXTCONN_WEAK = 0x0002;
constexpr DWORD EXTCONN_CALLABLE = 0x0004;

struct IExternalConnection : IUnknown {
    // Returns the new count of strong connections.
    STDMETHOD_(DWORD, AddConnection)(DWORD kind, DWORD reserved) = 0;
    STDMETHOD_(DWORD, ReleaseConnection)(DWORD kind, DWORD reserved, BOOL lastReleaseCloses) = 0;
};
inline constexpr IID IID_IExternalConnection = {
    0x00000019, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
QZ_INTERFACE_ID(IExternalConnection, IID_IExternalConnection);

// Counts an object's strong connections; T may define OnLastExternalRelease() to act when the last
// one goes with lastReleaseCloses set.
template <class T> class IExternalConnectionImpl : public IExternalConnection
{
  public:
    STDMETHOD_(DWORD, AddConnection)(DWORD kind, DWORD) override
    {
        if (kind & EXTCONN_STRONG)
            ++m_strongConnections;
        return m_strongConnections;
    }
    STDMETHOD_(DWORD, ReleaseConnection)(DWORD kind, DWORD, BOOL lastReleaseCloses) override
    {
        if ((kind & EXTCONN_STRONG) && m_strongConnections > 0) {
            --m_strongConnections;
            if (m_strongConnections == 0 && lastReleaseCloses)
                static_cast<T*>(this)->OnLastExternalRelease();
        }
        return m_strongConnections;
    }
    void OnLastExternalRelease() {}

    DWORD m_strongConnections = 0;
};
