/*
 * Gives code written against the Windows headers the names, integer widths and record layouts it
 * expects, without including those headers. The fixed-width aliases keep LONG at 32 bits where the
 * compiler's own long has 64. Handles declared through the macro are distinct pointer types, so
 * mixing two of them fails to compile, while the aliases of void* accept any object pointer. The
 * constexpr helpers at the end split message parameters and pack them again, low half first.
 */
#pragma once
// Basic types, handles and records of the Win32 layer.
// Sizes follow Windows: LONG and DWORD are 32-bit; WPARAM/LPARAM/LRESULT are pointer-sized.

#include <cstddef>
#include <cstdint>

using BOOL = int; // TRUE or FALSE
using BOOLEAN = uint8_t;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t; // Windows long: 32-bit
using ULONG = uint32_t;
using UINT = unsigned int;
using INT = int;
using SHORT = int16_t;
using USHORT = uint16_t;
using CHAR = char;
using UCHAR = unsigned char;
using WCHAR = char16_t; // wide text is UTF-16
using TCHAR = char;     // the multi-byte build
using FLOAT = float;
using DOUBLE = double;
using INT8 = int8_t;
using UINT8 = uint8_t;
using INT16 = int16_t;
using UINT16 = uint16_t;
using INT32 = int32_t;
using UINT32 = uint32_t;
using INT64 = int64_t;
using UINT64 = uint64_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using DWORD64 = uint64_t;
using DWORDLONG = uint64_t;
using INT_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using ULONG_PTR = uintptr_t;
using DWORD_PTR = uintptr_t;
using SIZE_T = size_t;
using SSIZE_T = ptrdiff_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using HRESULT = int32_t;
using ATOM = WORD;
using COLORREF = DWORD; // red in the low byte

using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPTSTR = TCHAR*;
using LPCTSTR = const TCHAR*;
using PSTR = char*;
using PCSTR = const char*;
using LPVOID = void*;
using LPCVOID = const void*;
using PVOID = void*;
using LPBYTE = BYTE*;
using PBYTE = BYTE*;
using LPDWORD = DWORD*;
using PDWORD = DWORD*;
using LPWORD = WORD*;
using LPLONG = LONG*;
using PLONG = LONG*;
using LPBOOL = BOOL*;
using LPINT = int*;
using LPUINT = UINT*;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

constexpr unsigned MAX_PATH = 260;

// Calling-convention words of the Windows headers; one convention here.
#define WINAPI
#define WINAPIV
#define APIENTRY
#define CALLBACK
// As a timeout it means waiting without limit, so test for it before doing arithmetic: INFINITE +
// 1 wraps to 0.
constexpr DWORD INFINITE = 0xFFFFFFFFu;

// Handles: opaque typed pointers, valid while the object lives.
using HANDLE = void*;
using PHANDLE = HANDLE*;
using LPHANDLE = HANDLE*;
// The struct is declared but not defined, so a handle can be passed and compared but not
// dereferenced. For HWND this yields struct HWND__ and HWND as a pointer to it.
#define QZ_DECLARE_HANDLE(name)                                                                              \
    struct name##__;                                                                                         \
    using name = name##__*
QZ_DECLARE_HANDLE(HINSTANCE);
using HMODULE = HINSTANCE;
QZ_DECLARE_HANDLE(HKEY);
QZ_DECLARE_HANDLE(HWND);
QZ_DECLARE_HANDLE(HMENU);
QZ_DECLARE_HANDLE(HICON);
using HCURSOR = HICON;
QZ_DECLARE_HANDLE(HDC);
QZ_DECLARE_HANDLE(HGDIOBJ__);
QZ_DECLARE_HANDLE(HBITMAP);
QZ_DECLARE_HANDLE(HBRUSH);
QZ_DECLARE_HANDLE(HPEN);
QZ_DECLARE_HANDLE(HFONT);
QZ_DECLARE_HANDLE(HPALETTE);
QZ_DECLARE_HANDLE(HRGN);
QZ_DECLARE_HANDLE(HACCEL);
QZ_DECLARE_HANDLE(HMONITOR);
QZ_DECLARE_HANDLE(HRSRC);
QZ_DECLARE_HANDLE(HGLOBAL__);
using HGDIOBJ = void*;
using HGLOBAL = HANDLE;
using HLOCAL = HANDLE;
using PHKEY = HKEY*;
using FARPROC = void (*)();

// All bits set, hence not null: testing a handle only for null does not catch this value. The
// integer-to-pointer cast is not allowed in a constant expression, so this is an inline const
// rather than constexpr.
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

struct POINT {
    LONG x;
    LONG y;
};
using LPPOINT = POINT*;

struct SIZE {
    LONG cx;
    LONG cy;
};
using LPSIZE = SIZE*;

// By Windows convention right and bottom lie just outside the area, so the width is right - left:
// 10 to 30 covers 20 columns.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;

// Accepted by the calls that take it; this layer has no security descriptors.
struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using PSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// Both views share the same 8 bytes, and LowPart comes first, which matches QuadPart only on a
// little-endian processor. A QuadPart of 0x100000002 reads as HighPart 1 and LowPart 2.
union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};
using PLARGE_INTEGER = LARGE_INTEGER*;

union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};

// The result is unsigned: a packed coordinate of -1 comes back as 65535, so cast to SHORT where
// negative values can occur.
constexpr WORD LOWORD(DWORD_PTR l)
{
    return static_cast<WORD>(l & 0xFFFF);
}
constexpr WORD HIWORD(DWORD_PTR l)
{
    // Bits above the low 32 are masked off, so a sign-extended 64-bit LPARAM gives the same result
    // as its 32-bit form.
    return static_cast<WORD>((l >> 16) & 0xFFFF);
}
constexpr BYTE LOBYTE(DWORD_PTR w)
{
    return static_cast<BYTE>(w & 0xFF);
}
constexpr BYTE HIBYTE(DWORD_PTR w)
{
    return static_cast<BYTE>((w >> 8) & 0xFF);
}
constexpr DWORD MAKELONG(WORD lo, WORD hi)
{
    // hi is widened before the shift so that its top bit does not land in the sign bit of an int.
    // MAKELONG(2, 1) is 0x00010002.
    return static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16);
}
constexpr WORD MAKEWORD(BYTE lo, BYTE hi)
{
    return static_cast<WORD>(lo | (hi << 8));
}
