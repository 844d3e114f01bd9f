#include "com/bstr.h"
#include "com/bstrappend.h"

#include "win32/format.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <malloc.h>

namespace
{

// Freed small strings are kept per thread and handed out again, as the system's string cache does:
// a member that hands out a copy of a name it keeps costs no round through the allocator. Blocks of
// a size class are all allocated with the class's size, so any of them fits.
class StringCache
{
  public:
    static constexpr size_t kGrain = 32;
    static constexpr size_t kClasses = 8; // blocks up to 256 bytes
#if defined(__SANITIZE_ADDRESS__)
    static constexpr size_t kPerClass = 0; // the sanitizer sees every string's use after its free
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    static constexpr size_t kPerClass = 0;
#else
    static constexpr size_t kPerClass = 4;
#endif
#else
    static constexpr size_t kPerClass = 4;
#endif

    static size_t ClassOf(size_t blockBytes)
    {
        return (blockBytes + kGrain - 1) / kGrain - 1;
    }
    static size_t SizeOf(size_t cls)
    {
        return (cls + 1) * kGrain;
    }

    BYTE* Take(size_t cls)
    {
        if (cls >= kClasses || !m_count[cls])
            return nullptr;
        return m_blocks[cls][--m_count[cls]];
    }
    bool Keep(BYTE* block, size_t cls)
    {
        if (m_closed || cls >= kClasses || m_count[cls] == kPerClass ||
            malloc_usable_size(block) < SizeOf(cls))
            return false;
        m_blocks[cls][m_count[cls]++] = block;
        return true;
    }
    ~StringCache()
    {
        m_closed = true; // strings freed later (by static objects at exit) go back to the allocator
        for (size_t c = 0; c < kClasses; ++c)
            while (m_count[c])
                std::free(m_blocks[c][--m_count[c]]);
    }

  private:
    BYTE* m_blocks[kClasses][kPerClass ? kPerClass : 1] = {};
    size_t m_count[kClasses] = {};
    bool m_closed = false;
};

thread_local StringCache t_strings;

// Layout: [DWORD byte length][characters][two zero bytes]; the BSTR points at the characters.
BSTR AllocBytes(const void* data, UINT bytes)
{
    if (bytes > std::numeric_limits<UINT>::max() - sizeof(DWORD) - 2 * sizeof(OLECHAR))
        return nullptr;
    const size_t need = sizeof(DWORD) + bytes + 2 * sizeof(OLECHAR);
    const size_t cls = StringCache::ClassOf(need);
    BYTE* block = t_strings.Take(cls);
    if (!block)
        block =
            static_cast<BYTE*>(std::malloc(cls < StringCache::kClasses ? StringCache::SizeOf(cls) : need));
    if (!block)
        return nullptr;
    DWORD length = bytes;
    std::memcpy(block, &length, sizeof length);
    BYTE* chars = block + sizeof(DWORD);
    if (data)
        std::memcpy(chars, data, bytes);
    else
        std::memset(chars, 0, bytes);
    std::memset(chars + bytes, 0, 2 * sizeof(OLECHAR));
    return reinterpret_cast<BSTR>(chars);
}

BYTE* BlockOf(BSTR text)
{
    return reinterpret_cast<BYTE*>(text) - sizeof(DWORD);
}

} // namespace

BSTR SysAllocString(const OLECHAR* text)
{
    if (!text)
        return nullptr;
    return SysAllocStringLen(text, static_cast<UINT>(lw::Utf16Length(text)));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length)
{
    if (length > std::numeric_limits<UINT>::max() / sizeof(OLECHAR))
        return nullptr;
    return AllocBytes(text, length * static_cast<UINT>(sizeof(OLECHAR)));
}

BSTR SysAllocStringByteLen(const char* text, UINT length)
{
    return AllocBytes(text, length);
}

BOOL SysReAllocString(BSTR* target, const OLECHAR* text)
{
    if (!target)
        return FALSE;
    BSTR copy = SysAllocString(text);
    if (text && !copy)
        return FALSE;
    SysFreeString(*target);
    *target = copy;
    return TRUE;
}

BOOL SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length)
{
    if (!target)
        return FALSE;
    BSTR copy = SysAllocStringLen(text, length);
    if (!copy)
        return FALSE;
    SysFreeString(*target);
    *target = copy;
    return TRUE;
}

void SysFreeString(BSTR text)
{
    if (!text)
        return;
    BYTE* block = BlockOf(text);
    DWORD bytes;
    std::memcpy(&bytes, block, sizeof bytes);
    if (!t_strings.Keep(block, StringCache::ClassOf(sizeof(DWORD) + bytes + 2 * sizeof(OLECHAR))))
        std::free(block);
}

UINT SysStringByteLen(BSTR text)
{
    if (!text)
        return 0;
    DWORD length;
    std::memcpy(&length, BlockOf(text), sizeof length);
    return length;
}

UINT SysStringLen(BSTR text)
{
    return SysStringByteLen(text) / sizeof(OLECHAR);
}

namespace lw
{

BSTR SysAllocStringUtf8(const char* text)
{
    if (!text)
        return nullptr;
    std::u16string wide = Utf8ToUtf16(text);
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

} // namespace lw

BOOL lw::SysAppendStringLen(BSTR* target, const OLECHAR* text, UINT length)
{
    if (!target)
        return FALSE;
    if (!*target) {
        *target = SysAllocStringLen(text, length);
        return *target != nullptr;
    }
    const UINT old = SysStringByteLen(*target);
    const size_t add = static_cast<size_t>(length) * sizeof(OLECHAR);
    const size_t bytes = static_cast<size_t>(old) + add;
    if (bytes > std::numeric_limits<UINT>::max() - sizeof(DWORD) - 2 * sizeof(OLECHAR))
        return FALSE;
    // The text may be the string itself (t & t): kept as an offset while the block moves.
    const OLECHAR* begin = *target;
    const bool inside = text >= begin && text <= begin + old / sizeof(OLECHAR);
    const size_t offset = inside ? static_cast<size_t>(text - begin) : 0;
    BYTE* block = BlockOf(*target);
    const size_t need = sizeof(DWORD) + bytes + 2 * sizeof(OLECHAR);
    if (malloc_usable_size(block) < need) {
        // Twice what is needed, so the next appends find room.
        size_t grown = std::min<size_t>(2 * need, std::numeric_limits<UINT>::max());
        auto* moved = static_cast<BYTE*>(std::realloc(block, grown));
        if (!moved)
            moved = static_cast<BYTE*>(std::realloc(block, need));
        if (!moved)
            return FALSE;
        block = moved;
    }
    BYTE* chars = block + sizeof(DWORD);
    if (inside)
        text = reinterpret_cast<const OLECHAR*>(chars) + offset;
    if (add)
        std::memmove(chars + old, text, add);
    std::memset(chars + bytes, 0, 2 * sizeof(OLECHAR));
    const DWORD stored = static_cast<DWORD>(bytes);
    std::memcpy(block, &stored, sizeof stored);
    *target = reinterpret_cast<BSTR>(chars);
    return TRUE;
}
