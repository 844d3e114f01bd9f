/*
 * Holds a wide string in a reference-counted Data block that copies share, with a UTF-8 form made
 * on first use. A null m_data is the empty string. New content replaces the block through Set,
 * which drops just this object's reference, while GetWritable goes through MakeUnique to get a
 * block of its own, so other holders keep their text.
 */
#include "BString.h"

#include "com/comerror.h"

#include <atomic>
#include <string>
#include <utility>

struct CBString::Data {
    BSTR text = nullptr;
    std::string narrow;
    bool hasNarrow = false;
    std::atomic<long> refs{1};

    ~Data() { SysFreeString(text); }
};

namespace
{

BSTR AllocOrThrow(const char16_t* text, size_t length)
{
    BSTR copy = SysAllocStringLen(text, static_cast<UINT>(length));
    if (!copy)
        _com_issue_error(E_OUTOFMEMORY);
    return copy;
}

} // namespace

CBString::CBString(const CBString& other) : m_data(other.m_data)
{
    // Relaxed order is enough, as the other string's reference keeps the data alive; the decrement
    // in Set orders the delete.
    if (m_data)
        m_data->refs.fetch_add(1, std::memory_order_relaxed);
}

CBString::CBString(CBString&& other) noexcept : m_data(std::exchange(other.m_data, nullptr))
{
}

CBString::~CBString()
{
    Set(nullptr);
}

CBString::CBString(const char* text)
{
    *this = text;
}

CBString& CBString::operator=(const CBString& other)
{
    if (other.m_data != m_data) {
        if (other.m_data)
            other.m_data->refs.fetch_add(1, std::memory_order_relaxed);
        Set(nullptr);
        m_data = other.m_data;
    }
    return *this;
}

CBString& CBString::operator=(CBString&& other) noexcept
{
    if (this != &other) {
        Set(nullptr);
        m_data = std::exchange(other.m_data, nullptr);
    }
    return *this;
}

CBString& CBString::operator=(const char* text)
{
    if (!text) {
        Set(nullptr);
        return *this;
    }
    // Converts and allocates before Set drops the old content, so text may point into this
    // string's own GetNarrow result.
    std::u16string wide = lw::Utf8ToUtf16(text);
    Set(AllocOrThrow(wide.data(), wide.size()));
    return *this;
}

// Gives up this object's reference and takes ownership of owned, which ~Data later frees; null
// leaves the string empty.
void CBString::Set(BSTR owned)
{
    if (m_data && m_data->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete m_data;
    m_data = nullptr;
    if (owned) {
        m_data = new Data;
        m_data->text = owned;
    }
}

void CBString::MakeUnique()
{
    if (!m_data)
        return;
    // The copy is made before Set releases the shared data it reads from.
    if (m_data->refs.load(std::memory_order_acquire) != 1)
        Set(AllocOrThrow(m_data->text, SysStringLen(m_data->text)));
    m_data->narrow.clear();
    m_data->hasNarrow = false;
}

void CBString::FormatArgs(const char16_t* format, const lw::FormatArg* args, size_t count)
{
    // The previous content goes first, as a failed allocation leaves the string empty.
    Set(nullptr);
    std::u16string text;
    lw::FormatArgs(text, format ? format : u"", args, count, lw::kFormatScriptStrings);
    if (!text.empty())
        Set(AllocOrThrow(text.data(), text.size()));
}

void CBString::FormatV(const char16_t* format, va_list args)
{
    Set(nullptr);
    std::u16string text;
    // Reading through a copy leaves the caller's args usable.
    va_list copy;
    va_copy(copy, args);
    lw::FormatVa(text, format ? format : u"", copy, lw::kFormatScriptStrings);
    va_end(copy);
    if (!text.empty())
        Set(AllocOrThrow(text.data(), text.size()));
}

int CBString::Replace(const char16_t* placeholder, const char16_t* text)
{
    if (!m_data || !placeholder || !*placeholder)
        return 0;
    std::u16string content(m_data->text, SysStringLen(m_data->text));
    const std::u16string what(placeholder);
    const std::u16string with(text ? text : u"");
    int count = 0;
    // The search goes on behind the inserted text, so replacing "a" with "aa" ends: "aba" becomes
    // "aabaa" with a count of 2.
    for (size_t at = content.find(what); at != std::u16string::npos;
         at = content.find(what, at + with.size())) {
        content.replace(at, what.size(), with);
        ++count;
    }
    if (count)
        Set(content.empty() ? nullptr : AllocOrThrow(content.data(), content.size()));
    return count;
}

CBString::operator BSTR() const
{
    return m_data ? m_data->text : nullptr;
}

const char* CBString::GetNarrow() const
{
    if (!m_data)
        return "";
    if (!m_data->hasNarrow) {
        m_data->narrow = lw::Utf16ToUtf8(m_data->text, SysStringLen(m_data->text));
        m_data->hasNarrow = true;
    }
    return m_data->narrow.c_str();
}

UINT CBString::Length() const
{
    return m_data ? SysStringLen(m_data->text) : 0;
}

// The fresh block keeps other holders of the old text unaffected, and a BSTR stored through the
// pointer then belongs to this string.
BSTR* CBString::GetAddress()
{
    Set(nullptr);
    m_data = new Data;
    return &m_data->text;
}

// MakeUnique drops the cached narrow text, so call this again before writing if GetNarrow ran in
// between.
BSTR CBString::GetWritable()
{
    MakeUnique();
    return m_data ? m_data->text : nullptr;
}

BSTR CBString::Copy() const
{
    return m_data ? AllocOrThrow(m_data->text, SysStringLen(m_data->text)) : nullptr;
}
