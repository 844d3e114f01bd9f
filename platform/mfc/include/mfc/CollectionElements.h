#pragma once
// The element helpers of the collection templates, as MFC names them. A program may specialise
// SerializeElements, CompareElements, HashKey or DumpElements for its own element types (before the
// collection is used with them).

#include "mfc/CArchive.h"
#include "mfc/CDumpContext.h"
#include "mfc/CException.h"
#include "mfc/CObject.h"
#include "mfc/CString.h"
#include "win32/types.h"

#include <bit>
#include <concepts>
#include <memory>
#include <new>
#include <type_traits>

namespace lw
{

template <class T>
concept ArchiveStreamable = requires(CArchive& ar, T& t, const T& ct)
{
    ar << ct;
    ar >> t;
};

// Numbers that an archive may copy as they lie in memory (the wire is little-endian too).
template <class T>
concept ArchiveBitwise =
    std::is_arithmetic_v<T> && !std::is_same_v<T, bool> && std::endian::native == std::endian::little;

template <class> inline constexpr bool kDependentFalse = false;

// Raw element storage; allocation failures become CMemoryException.
template <class TYPE> TYPE* AllocateElements(INT_PTR nCount)
{
    if (nCount < 0 || static_cast<size_t>(nCount) > SIZE_MAX / sizeof(TYPE))
        AfxThrowMemoryException();
    try {
        return std::allocator<TYPE>().allocate(static_cast<size_t>(nCount));
    } catch (const std::bad_alloc&) {
        AfxThrowMemoryException();
    }
}

template <class TYPE> void FreeElements(TYPE* p, INT_PTR nCount)
{
    if (p)
        std::allocator<TYPE>().deallocate(p, static_cast<size_t>(nCount));
}

} // namespace lw

// Writes or reads nCount elements: numbers and plain records as bytes, strings and CObject pointers
// (and anything else with archive operators) one by one; other types throw CNotSupportedException.
template <class TYPE> void SerializeElements(CArchive& ar, TYPE* pElements, INT_PTR nCount)
{
    if (nCount <= 0)
        return;
    if constexpr (!lw::ArchiveBitwise<TYPE> && lw::ArchiveStreamable<TYPE>) {
        if (ar.IsStoring())
            for (INT_PTR i = 0; i < nCount; ++i)
                ar << pElements[i];
        else
            for (INT_PTR i = 0; i < nCount; ++i)
                ar >> pElements[i];
    } else if constexpr (std::is_trivially_copyable_v<TYPE>) {
        auto* bytes = reinterpret_cast<BYTE*>(pElements);
        size_t total = static_cast<size_t>(nCount) * sizeof(TYPE);
        while (total > 0) {
            UINT part = static_cast<UINT>(total < 0x40000000u ? total : 0x40000000u);
            if (ar.IsStoring()) {
                ar.Write(bytes, part);
            } else if (ar.Read(bytes, part) != part) {
                AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
            }
            bytes += part;
            total -= part;
        }
    } else {
        // Serialize is virtual, so every collection instantiates this: elements that cannot go into an
        // archive fail when they are asked to.
        AfxThrowNotSupportedException();
    }
}

template <class TYPE, class ARG_TYPE> BOOL CompareElements(const TYPE* pElement1, const ARG_TYPE* pElement2)
{
    return *pElement1 == *pElement2;
}

template <class TYPE> void DumpElements(CDumpContext&, const TYPE*, INT_PTR)
{
}

// Hash values as MFC computes them, so maps iterate in the same order: integers and pointers by their
// low 32 bits shifted right by 4, strings by the "times 33 plus the character" sum.
template <class ARG_KEY> UINT HashKey(ARG_KEY key)
{
    using K = std::remove_cvref_t<ARG_KEY>;
    if constexpr (std::is_same_v<K, const char*> || std::is_same_v<K, char*> ||
                  (std::is_class_v<K> && std::is_convertible_v<const K&, LPCSTR>)) {
        LPCSTR p = static_cast<LPCSTR>(key);
        UINT nHash = 0;
        while (*p)
            nHash =
                (nHash << 5) + nHash + static_cast<UINT>(static_cast<int>(static_cast<signed char>(*p++)));
        return nHash;
    } else if constexpr (std::is_pointer_v<K>) {
        return static_cast<UINT>(static_cast<DWORD>(reinterpret_cast<uintptr_t>(key))) >> 4;
    } else if constexpr (std::is_integral_v<K> || std::is_enum_v<K>) {
        auto v = static_cast<uint64_t>(key);
        if constexpr (sizeof(K) > 4)
            v ^= v >> 32;
        return static_cast<UINT>(static_cast<DWORD>(v)) >> 4;
    } else {
        static_assert(lw::kDependentFalse<K>, "HashKey: specialise it for this key type");
    }
}
