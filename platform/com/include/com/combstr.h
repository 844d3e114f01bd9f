/*
 * Wraps raw BSTR pointers so that their allocation, copying and freeing follow the lifetime of C++
 * objects. A CComBSTR has a string to itself: copying duplicates the text, and failures show as an
 * HRESULT or a null string. Copies of a _bstr_t point to one shared Data block, and failed
 * allocations are thrown. Changing a _bstr_t builds a new block with the help of CComBSTR, so the
 * other copies keep the old text.
 */
#pragma once
// CComBSTR: owns one BSTR. _bstr_t: a shared, reference-counted BSTR with its narrow (UTF-8) text.
// Narrow text given to either is UTF-8 and converted to UTF-16.

#include "com/bstr.h"
#include "com/comerror.h"
#include "com/guid.h"
#include "com/variant.h"

#include "win32/format.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>

// m_str is either null or a BSTR that this object alone must free. Null and an empty string have
// the same length and compare equal, but operator! and the comparison with nullptr tell them
// apart.
class CComBSTR
{
  public:
    CComBSTR() = default;
    // A string of size characters (zeros).
    explicit CComBSTR(int size)
        : m_str(size > 0 ? SysAllocStringLen(nullptr, static_cast<UINT>(size)) : nullptr)
    {
    }
    // The text must have at least size characters, since it is not searched for a terminating
    // zero. A size of 0 or less asks for an empty string, where the constructor above leaves null.
    CComBSTR(int size, LPCOLESTR text)
        : m_str(SysAllocStringLen(text, size > 0 ? static_cast<UINT>(size) : 0))
    {
    }
    CComBSTR(LPCOLESTR text) : m_str(SysAllocString(text)) {}
    CComBSTR(const char* utf8) : m_str(lw::SysAllocStringUtf8(utf8)) {}
    // The length comes from the string object, so embedded zeros survive; the constructor from a
    // plain pointer stops at the first zero.
    CComBSTR(const std::u16string& text)
        : m_str(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())))
    {
    }
    explicit CComBSTR(REFGUID guid) : m_str(lw::SysAllocStringUtf8(lw::GuidToString(guid).c_str())) {}
    CComBSTR(const CComBSTR& other) : m_str(other.Copy()) {}
    CComBSTR(CComBSTR&& other) noexcept : m_str(std::exchange(other.m_str, nullptr)) {}
    ~CComBSTR() { SysFreeString(m_str); }

    CComBSTR& operator=(const CComBSTR& other)
    {
        if (this != std::addressof(other))
            AssignBSTR(other.m_str);
        return *this;
    }
    CComBSTR& operator=(CComBSTR&& other) noexcept
    {
        // std::addressof is needed because operator& is overloaded to return the address of m_str.
        // Without the test, moving a string to itself would free it and then keep the dead
        // pointer.
        if (this != std::addressof(other)) {
            SysFreeString(m_str);
            m_str = std::exchange(other.m_str, nullptr);
        }
        return *this;
    }
    CComBSTR& operator=(LPCOLESTR text)
    {
        if (text != m_str) {
            // The copy is made before the old string is freed, so text may point into the middle
            // of this object's own string.
            BSTR copy = SysAllocString(text);
            SysFreeString(m_str);
            m_str = copy;
        }
        return *this;
    }
    CComBSTR& operator=(const char* utf8)
    {
        BSTR copy = lw::SysAllocStringUtf8(utf8);
        SysFreeString(m_str);
        m_str = copy;
        return *this;
    }

    // Length in characters; 0 for null.
    unsigned int Length() const { return SysStringLen(m_str); }
    unsigned int ByteLength() const { return SysStringByteLen(m_str); }
    // A new copy the caller frees (keeps embedded zeros).
    BSTR Copy() const
    {
        // Copies by byte length, not up to a zero, which also keeps an odd number of bytes intact.
        return m_str ? SysAllocStringByteLen(reinterpret_cast<const char*>(m_str), SysStringByteLen(m_str))
                     : nullptr;
    }
    HRESULT CopyTo(BSTR* out) const
    {
        if (!out)
            return E_POINTER;
        *out = Copy();
        // A null result is a failure only when there was something to copy; a null string copies
        // to null with S_OK.
        return (*out || !m_str) ? S_OK : E_OUTOFMEMORY;
    }
    // The variant gets a copy (VT_BSTR).
    HRESULT CopyTo(VARIANT* out) const
    {
        if (!out)
            return E_POINTER;
        BSTR copy = Copy();
        if (!copy && m_str)
            return E_OUTOFMEMORY;
        // The variant's earlier content is overwritten without being cleared, so the caller must
        // pass one that owns nothing.
        out->vt = VT_BSTR;
        out->bstrVal = copy;
        return S_OK;
    }
    // Takes over a string the caller owned.
    void Attach(BSTR text)
    {
        // Attaching the string already held changes nothing; without the test it would be freed
        // and then kept.
        if (text != m_str) {
            SysFreeString(m_str);
            m_str = text;
        }
    }
    // Ownership passes to the caller, who must free the result.
    BSTR Detach() { return std::exchange(m_str, nullptr); }
    void Empty()
    {
        SysFreeString(m_str);
        m_str = nullptr;
    }
    HRESULT AssignBSTR(const BSTR text)
    {
        BSTR copy = text ? SysAllocStringByteLen(reinterpret_cast<const char*>(text), SysStringByteLen(text))
                         : nullptr;
        // On failure the object keeps its old string, as nothing has been freed yet.
        if (text && !copy)
            return E_OUTOFMEMORY;
        SysFreeString(m_str);
        m_str = copy;
        return S_OK;
    }

    // Allocates exactly the joined length and copies the old text each time, so many small appends
    // cost more and more; lw::SysAppendStringLen grows by doubling instead. On failure the string
    // is unchanged.
    HRESULT Append(LPCOLESTR text, int length)
    {
        if (length <= 0 || !text)
            return S_OK;
        UINT old = Length();
        BSTR joined = SysAllocStringLen(nullptr, old + static_cast<UINT>(length));
        if (!joined)
            return E_OUTOFMEMORY;
        if (old)
            std::memcpy(joined, m_str, old * sizeof(OLECHAR));
        std::memcpy(joined + old, text, static_cast<size_t>(length) * sizeof(OLECHAR));
        // Freed only after both copies, so text may be this object's own string, as in s += s.
        SysFreeString(m_str);
        m_str = joined;
        return S_OK;
    }
    HRESULT Append(LPCOLESTR text)
    {
        return text ? Append(text, static_cast<int>(lw::Utf16Length(text))) : S_OK;
    }
    HRESULT Append(const CComBSTR& other) { return Append(other.m_str, static_cast<int>(other.Length())); }
    HRESULT Append(const char* utf8)
    {
        std::u16string wide = lw::Utf8ToUtf16(utf8 ? utf8 : "");
        return Append(wide.data(), static_cast<int>(wide.size()));
    }
    HRESULT Append(OLECHAR ch) { return Append(&ch, 1); }
    HRESULT AppendBSTR(BSTR text) { return Append(text, static_cast<int>(SysStringLen(text))); }
    CComBSTR& operator+=(const CComBSTR& other)
    {
        Append(other);
        return *this;
    }
    CComBSTR& operator+=(LPCOLESTR text)
    {
        Append(text);
        return *this;
    }
    CComBSTR& operator+=(const char* utf8)
    {
        Append(utf8);
        return *this;
    }

    // ASCII letters only.
    HRESULT ToLower()
    {
        // Changes the characters in place, so the length stays the same: 'A' is 65 and becomes 97,
        // 'a'.
        for (UINT i = 0, n = Length(); i < n; ++i)
            if (m_str[i] >= u'A' && m_str[i] <= u'Z')
                m_str[i] = static_cast<OLECHAR>(m_str[i] + 32);
        return S_OK;
    }
    HRESULT ToUpper()
    {
        for (UINT i = 0, n = Length(); i < n; ++i)
            if (m_str[i] >= u'a' && m_str[i] <= u'z')
                m_str[i] = static_cast<OLECHAR>(m_str[i] - 32);
        return S_OK;
    }

    // The UTF-8 text.
    std::string ToUtf8() const { return m_str ? lw::Utf16ToUtf8(m_str, Length()) : std::string(); }

    // Lends the pointer without giving it away. It must not be freed, and it is valid only until
    // the string is changed or destroyed.
    operator BSTR() const { return m_str; }
    // For out parameters that receive a new BSTR. The string already held is not freed, so the
    // object should be empty first.
    BSTR* operator&() { return &m_str; }
    bool operator!() const { return m_str == nullptr; }

    // Null and "" are equal; otherwise characters compare one by one.
    friend bool operator==(const CComBSTR& a, const CComBSTR& b)
    {
        return Compare(a.m_str, a.Length(), b.m_str, b.Length()) == 0;
    }
    friend bool operator==(const CComBSTR& a, LPCOLESTR b)
    {
        // The plain pointer is measured up to its first zero, so a BSTR with an embedded zero is
        // longer and never equal to it.
        return Compare(a.m_str, a.Length(), b, b ? static_cast<UINT>(lw::Utf16Length(b)) : 0) == 0;
    }
    friend bool operator==(const CComBSTR& a, std::nullptr_t) { return a.m_str == nullptr; }
    friend bool operator<(const CComBSTR& a, const CComBSTR& b)
    {
        return Compare(a.m_str, a.Length(), b.m_str, b.Length()) < 0;
    }

    BSTR m_str = nullptr;

  private:
    // Orders by UTF-16 code units with no regard to language or case. When one text begins with
    // the other, the shorter comes first: "ab" against "abc" agrees for two characters, then 2 < 3
    // gives -1.
    static int Compare(const OLECHAR* a, UINT na, const OLECHAR* b, UINT nb)
    {
        UINT n = na < nb ? na : nb;
        for (UINT i = 0; i < n; ++i)
            if (a[i] != b[i])
                return a[i] < b[i] ? -1 : 1;
        return na < nb ? -1 : na > nb ? 1 : 0;
    }
};

// A shared string: copies share one BSTR. Failing allocations throw _com_error(E_OUTOFMEMORY).
class _bstr_t
{
  public:
    _bstr_t() = default;
    _bstr_t(const char* utf8) : m_data(utf8 ? Make(lw::SysAllocStringUtf8(utf8)) : nullptr) {}
    _bstr_t(const OLECHAR* text) : m_data(text ? Make(SysAllocString(text)) : nullptr) {}
    // copy false takes over the caller's string.
    _bstr_t(BSTR text, bool copy)
    {
        if (!text)
            return;
        if (copy)
            m_data = Make(SysAllocStringByteLen(reinterpret_cast<const char*>(text), SysStringByteLen(text)));
        else
            m_data = std::make_shared<Data>(text);
    }

    operator const OLECHAR*() const { return m_data ? m_data->wide : nullptr; }
    // The UTF-8 text, kept with the string.
    operator const char*() const
    {
        if (!m_data)
            return nullptr;
        // Converted on first use and then shared by the copies, so this const operator can write
        // to Data. The returned pointer belongs to Data and lasts no longer than it does.
        if (!m_data->narrowReady) {
            m_data->narrow = lw::Utf16ToUtf8(m_data->wide, SysStringLen(m_data->wide));
            m_data->narrowReady = true;
        }
        return m_data->narrow.c_str();
    }
    unsigned int length() const { return m_data ? SysStringLen(m_data->wide) : 0; }
    // A new copy the caller frees.
    BSTR copy() const
    {
        if (!m_data)
            return nullptr;
        BSTR out = SysAllocStringByteLen(reinterpret_cast<const char*>(m_data->wide),
                                         SysStringByteLen(m_data->wide));
        if (!out)
            _com_issue_error(E_OUTOFMEMORY);
        return out;
    }
    // Only this object moves to the new string, which it now owns; other copies keep the earlier
    // one.
    void Attach(BSTR text) { m_data = text ? std::make_shared<Data>(text) : nullptr; }
    // Hands the string to the caller; the other copies lose it too.
    BSTR Detach()
    {
        if (!m_data)
            return nullptr;
        // Clearing the pointer in the shared block keeps its destructor from freeing the string
        // that the caller now owns.
        BSTR out = std::exchange(m_data->wide, nullptr);
        m_data.reset();
        return out;
    }
    _bstr_t& operator+=(const _bstr_t& other)
    {
        CComBSTR joined(static_cast<int>(length()), static_cast<const OLECHAR*>(*this));
        if (FAILED(joined.Append(static_cast<const OLECHAR*>(other), static_cast<int>(other.length()))))
            _com_issue_error(E_OUTOFMEMORY);
        // A new block replaces this object's share instead of changing the old one, so copies made
        // earlier do not see the appended text.
        m_data = std::make_shared<Data>(joined.Detach());
        return *this;
    }
    // The left operand is taken by value, which copies only the shared pointer; += then gives that
    // local copy its own block and the caller's string is unchanged.
    friend _bstr_t operator+(_bstr_t a, const _bstr_t& b)
    {
        a += b;
        return a;
    }
    friend bool operator==(const _bstr_t& a, const _bstr_t& b)
    {
        // Compares through CComBSTR with explicit lengths, so null equals "" and embedded zeros
        // count.
        return CComBSTR(static_cast<int>(a.length()), a) == CComBSTR(static_cast<int>(b.length()), b);
    }
    bool operator!() const { return !m_data; }

  private:
    // Owns the BSTR for all the copies and frees it with the last one. Copying is forbidden
    // because two blocks would free the same string.
    struct Data {
        explicit Data(BSTR text) : wide(text) {}
        ~Data() { SysFreeString(wide); }
        Data(const Data&) = delete;
        Data& operator=(const Data&) = delete;
        BSTR wide;
        std::string narrow;
        bool narrowReady = false;
    };
    static std::shared_ptr<Data> Make(BSTR text)
    {
        // The callers deal with null input before allocating, so a null here means the allocation
        // failed.
        if (!text)
            _com_issue_error(E_OUTOFMEMORY);
        return std::make_shared<Data>(text);
    }
    // Null stands for no string at all, which is what operator! reports; an empty string still has
    // a block.
    std::shared_ptr<Data> m_data;
};
