#pragma once
// The pixel types of the system's data and the one place that turns a type code into its element
// type. Every library that reads or writes pixels (the document, the colour schemes, the file
// readers and writers, filters) dispatches through DispatchPixelType, for example:
//     lw::DispatchPixelType<lw::PixelTypes::Integer>(code, [&]<class T>() { Kernel<T>(line, n); });
// A code outside the subset throws lw::CPixelTypeException (by pointer, as framework exceptions
// are), so handlers show it in the standard exception box.

#include "LwDataHolderExport.h"
#include "mfc/CException.h"
#include "mfc/CString.h"

#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>

// The element type of a document's samples: the position in the data-type list plus one.
// Only ptByte to ptDouble have typed routines; 0 stands for no type.
enum PixelType : int {
    ptBoolean = 1,
    ptByte = 2,
    ptChar = 3,
    ptWord = 4,
    ptShort = 5,
    ptDoubleword = 6,
    ptLong = 7,
    ptFloat = 8,
    ptDouble = 9,
    ptComplex = 10,
};

namespace lw
{

// The code's name in the data-type table ("byte", "float"); "unknown" outside 1..10.
LWDATAHOLDER_API const char* PixelTypeName(int code);

// Named subsets of the codes with typed routines.
enum class PixelTypes {
    All,      // byte to double, codes 2..9
    Integer,  // byte to long, 2..7
    Unsigned, // byte, word, doubleword
    Real,     // float, double
};

template <int Code> struct PixelElement;
template <> struct PixelElement<ptByte> {
    using type = uint8_t;
};
template <> struct PixelElement<ptChar> {
    using type = int8_t;
};
template <> struct PixelElement<ptWord> {
    using type = uint16_t;
};
template <> struct PixelElement<ptShort> {
    using type = int16_t;
};
template <> struct PixelElement<ptDoubleword> {
    using type = uint32_t;
};
template <> struct PixelElement<ptLong> {
    using type = int32_t;
};
template <> struct PixelElement<ptFloat> {
    using type = float;
};
template <> struct PixelElement<ptDouble> {
    using type = double;
};
// The element type of a code with typed routines.
template <int Code> using PixelElementT = typename PixelElement<Code>::type;

// The code of an element type.
template <class T>
inline constexpr int kPixelTypeOf = std::is_same_v<T, uint8_t>    ? ptByte
                                    : std::is_same_v<T, int8_t>   ? ptChar
                                    : std::is_same_v<T, uint16_t> ? ptWord
                                    : std::is_same_v<T, int16_t>  ? ptShort
                                    : std::is_same_v<T, uint32_t> ? ptDoubleword
                                    : std::is_same_v<T, int32_t>  ? ptLong
                                    : std::is_same_v<T, float>    ? ptFloat
                                    : std::is_same_v<T, double>   ? ptDouble
                                                                  : 0;

// The unsigned integer of the element's width, for kernels that only move bit patterns.
template <class T>
using PixelPatternT = std::conditional_t<
    sizeof(T) == 1, uint8_t,
    std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;

constexpr bool IsPixelTypeIn(PixelTypes set, int code)
{
    switch (set) {
    case PixelTypes::All:
        return code >= ptByte && code <= ptDouble;
    case PixelTypes::Integer:
        return code >= ptByte && code <= ptLong;
    case PixelTypes::Unsigned:
        return code == ptByte || code == ptWord || code == ptDoubleword;
    case PixelTypes::Real:
        return code == ptFloat || code == ptDouble;
    }
    return false;
}

// What a subset takes, for messages: "one of byte to double", "an integer type", ...
LWDATAHOLDER_API const char* PixelTypesName(PixelTypes set);

// A pixel type that the called code has no typed routine for.
class LWDATAHOLDER_API CPixelTypeException : public CException
{
    DECLARE_DYNAMIC(CPixelTypeException)
  public:
    CPixelTypeException(int code, PixelTypes set);
    ~CPixelTypeException() override;
    BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) override;

    int m_nCode;
    PixelTypes m_set;
    // "Pixel type 10 (complex) is not supported here; expected an integer type."
    CString m_strMessage;
};

[[noreturn]] LWDATAHOLDER_API void ThrowUnsupportedPixelType(int code, PixelTypes set);

// Calls f.template operator()<T>() with the element type T of code; every instance must return
// the same type. A code outside Set throws CPixelTypeException.
template <PixelTypes Set = PixelTypes::All, class F>
constexpr decltype(auto) DispatchPixelType(int code, F&& f)
{
    switch (code) {
    case ptByte:
        if constexpr (IsPixelTypeIn(Set, ptByte))
            return std::forward<F>(f).template operator()<PixelElementT<ptByte>>();
        break;
    case ptChar:
        if constexpr (IsPixelTypeIn(Set, ptChar))
            return std::forward<F>(f).template operator()<PixelElementT<ptChar>>();
        break;
    case ptWord:
        if constexpr (IsPixelTypeIn(Set, ptWord))
            return std::forward<F>(f).template operator()<PixelElementT<ptWord>>();
        break;
    case ptShort:
        if constexpr (IsPixelTypeIn(Set, ptShort))
            return std::forward<F>(f).template operator()<PixelElementT<ptShort>>();
        break;
    case ptDoubleword:
        if constexpr (IsPixelTypeIn(Set, ptDoubleword))
            return std::forward<F>(f).template operator()<PixelElementT<ptDoubleword>>();
        break;
    case ptLong:
        if constexpr (IsPixelTypeIn(Set, ptLong))
            return std::forward<F>(f).template operator()<PixelElementT<ptLong>>();
        break;
    case ptFloat:
        if constexpr (IsPixelTypeIn(Set, ptFloat))
            return std::forward<F>(f).template operator()<PixelElementT<ptFloat>>();
        break;
    case ptDouble:
        if constexpr (IsPixelTypeIn(Set, ptDouble))
            return std::forward<F>(f).template operator()<PixelElementT<ptDouble>>();
        break;
    default:
        break;
    }
    ThrowUnsupportedPixelType(code, Set);
}

// The one two-type dispatch: calls f.template operator()<A, B>() with the element types A of
// first and B of second; every instance must return the same type. A code outside its subset
// throws CPixelTypeException naming that code (first is checked first) and calls nothing.
template <PixelTypes FirstSet = PixelTypes::All, PixelTypes SecondSet = PixelTypes::All, class F>
constexpr decltype(auto) DispatchPixelTypePair(int first, int second, F&& f)
{
    return DispatchPixelType<FirstSet>(first, [&]<class A>() -> decltype(auto) {
        return DispatchPixelType<SecondSet>(
            second, [&]<class B>() -> decltype(auto) { return f.template operator()<A, B>(); });
    });
}

// The tables of kernels by type, built at compile time through the dispatch above: entry
// 10 x first + second (of one type: code) is make.template operator()<A, B>() for codes 2..9 and
// none where a code is 0 or 1 (data without typed routines, whose kernels change nothing). Codes
// outside 0..9 have no entry; look entries up with PixelTypeTableAt.
template <class E, class Make> constexpr std::array<E, 100> MakePixelTypePairTable(E none, Make make)
{
    std::array<E, 100> table{};
    for (int first = 0; first < 10; ++first) {
        for (int second = 0; second < 10; ++second) {
            const bool typed =
                IsPixelTypeIn(PixelTypes::All, first) && IsPixelTypeIn(PixelTypes::All, second);
            table[static_cast<std::size_t>(first * 10 + second)] =
                typed ? DispatchPixelTypePair(first, second, make) : none;
        }
    }
    return table;
}
template <class E, class Make> constexpr std::array<E, 10> MakePixelTypeTable(E none, Make make)
{
    std::array<E, 10> table{};
    for (int code = 0; code < 10; ++code)
        table[static_cast<std::size_t>(code)] =
            IsPixelTypeIn(PixelTypes::All, code) ? DispatchPixelType(code, make) : none;
    return table;
}

// A code outside 0..9 has no row or column: no kernel takes it, and the look-up throws as the
// dispatch does.
template <class E> E PixelTypeTableAt(const std::array<E, 100>& table, int first, int second)
{
    if (first < 0 || first > 9) [[unlikely]]
        ThrowUnsupportedPixelType(first, PixelTypes::All);
    if (second < 0 || second > 9) [[unlikely]]
        ThrowUnsupportedPixelType(second, PixelTypes::All);
    return table[static_cast<std::size_t>(first * 10 + second)];
}
template <class E> E PixelTypeTableAt(const std::array<E, 10>& table, int code)
{
    if (code < 0 || code > 9) [[unlikely]]
        ThrowUnsupportedPixelType(code, PixelTypes::All);
    return table[static_cast<std::size_t>(code)];
}

// Bytes of one element of a code with typed routines; 0 for any other code.
inline int PixelTypeBytes(int code)
{
    if (!IsPixelTypeIn(PixelTypes::All, code))
        return 0;
    return DispatchPixelType(code, []<class T>() { return static_cast<int>(sizeof(T)); });
}

} // namespace lw
