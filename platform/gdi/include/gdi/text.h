#pragma once
// Text: output at a point with the DC's text alignment, measuring, metrics, and DrawText's
// formatting in a rectangle. Narrow text is UTF-8; a count of -1 means up to the terminator.
// Sizes are in logical units; the font's height follows the mapping's y scale.

#include "gdi/export.h"
#include "gdi/types.h"

// In the text colour; with OPAQUE the text cell is first filled with the background colour.
QZGDI_API BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int count);
inline BOOL TextOut(HDC hdc, int x, int y, LPCSTR text, int count)
{
    return TextOutA(hdc, x, y, text, count);
}
// ETO_OPAQUE fills rect with the background colour, ETO_CLIPPED clips to it; dx gives the
// advance of each character (null: the font's own).
QZGDI_API BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                           const INT* dx);
inline BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                       const INT* dx)
{
    return ExtTextOutA(hdc, x, y, options, rect, text, count, dx);
}
// Width of the text and height of the font's cell.
QZGDI_API BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, LPSIZE size);
inline BOOL GetTextExtentPoint32(HDC hdc, LPCSTR text, int count, LPSIZE size)
{
    return GetTextExtentPoint32A(hdc, text, count, size);
}
inline BOOL GetTextExtentPointA(HDC hdc, LPCSTR text, int count, LPSIZE size)
{
    return GetTextExtentPoint32A(hdc, text, count, size);
}
inline BOOL GetTextExtentPoint(HDC hdc, LPCSTR text, int count, LPSIZE size)
{
    return GetTextExtentPoint32A(hdc, text, count, size);
}
// How many characters fit into maxExtent (fit) and the extent after each one (dx), as GDI.
QZGDI_API BOOL GetTextExtentExPointA(HDC hdc, LPCSTR text, int count, int maxExtent, LPINT fit, LPINT dx,
                                     LPSIZE size);
QZGDI_API BOOL GetTextMetricsA(HDC hdc, LPTEXTMETRICA metrics);
inline BOOL GetTextMetrics(HDC hdc, LPTEXTMETRICA metrics)
{
    return GetTextMetricsA(hdc, metrics);
}
// The face name of the selected font; with a null buffer the length it needs, terminator included.
QZGDI_API int GetTextFaceA(HDC hdc, int count, LPSTR faceName);
inline int GetTextFace(HDC hdc, int count, LPSTR faceName)
{
    return GetTextFaceA(hdc, count, faceName);
}
// Advance widths of the characters first..last (single-byte codes).
QZGDI_API BOOL GetCharWidth32A(HDC hdc, UINT first, UINT last, LPINT widths);

// DrawText formats.
constexpr UINT DT_TOP = 0x00000000;
constexpr UINT DT_LEFT = 0x00000000;
constexpr UINT DT_CENTER = 0x00000001;
constexpr UINT DT_RIGHT = 0x00000002;
constexpr UINT DT_VCENTER = 0x00000004; // with DT_SINGLELINE only
constexpr UINT DT_BOTTOM = 0x00000008;  // with DT_SINGLELINE only
constexpr UINT DT_WORDBREAK = 0x00000010;
constexpr UINT DT_SINGLELINE = 0x00000020;
constexpr UINT DT_EXPANDTABS = 0x00000040;
constexpr UINT DT_TABSTOP = 0x00000080; // bits 8..15 hold the tab width in average characters
constexpr UINT DT_NOCLIP = 0x00000100;
constexpr UINT DT_EXTERNALLEADING = 0x00000200;
constexpr UINT DT_CALCRECT = 0x00000400;
constexpr UINT DT_NOPREFIX = 0x00000800;
constexpr UINT DT_INTERNAL = 0x00001000;
constexpr UINT DT_EDITCONTROL = 0x00002000;
constexpr UINT DT_PATH_ELLIPSIS = 0x00004000;
constexpr UINT DT_END_ELLIPSIS = 0x00008000;
constexpr UINT DT_MODIFYSTRING = 0x00010000; // not carried out: the text is never changed
constexpr UINT DT_RTLREADING = 0x00020000;
constexpr UINT DT_WORD_ELLIPSIS = 0x00040000;
constexpr UINT DT_NOFULLWIDTHCHARBREAK = 0x00080000;
constexpr UINT DT_HIDEPREFIX = 0x00100000;
constexpr UINT DT_PREFIXONLY = 0x00200000;

// Formats the text in the rectangle; "&x" underlines x and "&&" is one "&" unless DT_NOPREFIX.
// Returns the text's height (from rect->top to the bottom of the text with DT_VCENTER or
// DT_BOTTOM), 0 on failure. DT_CALCRECT only measures: rect->right and rect->bottom are set.
QZGDI_API int DrawTextA(HDC hdc, LPCSTR text, int count, LPRECT rect, UINT format);
inline int DrawText(HDC hdc, LPCSTR text, int count, LPRECT rect, UINT format)
{
    return DrawTextA(hdc, text, count, rect, format);
}
