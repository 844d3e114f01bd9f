/*
 * Declares the plain records, constants and small colour helpers that the drawing calls take and
 * return; it holds no state. A COLORREF carries red in its low byte, while the pixel records store
 * blue first, so moving a colour between the two swaps red and blue. Several records end in a
 * one-element array and are the head of a longer block, whose size has to be worked out from the
 * entry count. The static_asserts pin the byte sizes of four records, so that a changed field or
 * packing stops the build. Many constants are bit fields or truth tables, to be combined and
 * masked as noted beside them.
 */
#pragma once
// Records, colour words and constants of the drawing layer, with the layouts and values of Win32 GDI.

#include "win32/types.h"

#include <cstdint>

// Colours: COLORREF is 0x00BBGGRR. A high byte of 1 names a palette index, 2 a palette colour.
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b)
{
    // Each byte is widened before its shift, so blue lands in bits 16..23 and the high byte stays
    // 0: RGB(0x12, 0x34, 0x56) is 0x00563412.
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c)
{
    return static_cast<BYTE>(c & 0xFF);
}
constexpr BYTE GetGValue(COLORREF c)
{
    return static_cast<BYTE>((c >> 8) & 0xFF);
}
constexpr BYTE GetBValue(COLORREF c)
{
    // The mask drops the high byte, so a PALETTERGB colour gives the same three channels as the
    // plain RGB one.
    return static_cast<BYTE>((c >> 16) & 0xFF);
}
constexpr COLORREF PALETTERGB(BYTE r, BYTE g, BYTE b)
{
    return 0x02000000u | RGB(r, g, b);
}
constexpr COLORREF PALETTEINDEX(WORD i)
{
    // The index fills the low 16 bits where red and green otherwise sit, so the Get...Value
    // helpers return pieces of the index: for PALETTEINDEX(0x0123) GetRValue gives 0x23. Test the
    // high byte before splitting such a colour.
    return 0x01000000u | i;
}
// RGB cannot produce this value, since its high byte is 0 and even white is 0x00FFFFFF. CLR_NONE
// is the same number, so the context has to tell them apart.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;
constexpr COLORREF CLR_NONE = 0xFFFFFFFFu;
constexpr COLORREF CLR_DEFAULT = 0xFF000000u;
constexpr int GDI_ERROR = -1;
// A macro because reinterpret_cast is not allowed in a constant expression. The step through
// intptr_t widens -1 to pointer size, so that every bit of the handle is set.
#define HGDI_ERROR (reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(-1)))

// Pixel records: blue first.
struct RGBQUAD {
    // In little-endian memory the four bytes read as one 32-bit word give 0x00RRGGBB, the reverse
    // channel order of a COLORREF; copying one into the other unchanged swaps red and blue.
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};
using LPRGBQUAD = RGBQUAD*;

// Three bytes without padding, but DIB rows are padded to 4 bytes: 5 pixels take 15 bytes and the
// row 16, so step from row to row by the padded length.
struct RGBTRIPLE {
    BYTE rgbtBlue;
    BYTE rgbtGreen;
    BYTE rgbtRed;
};

// Device-independent bitmaps.
constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;
// Three DWORD channel masks follow the 40-byte header, which moves the pixels 12 bytes further on.
constexpr DWORD BI_BITFIELDS = 3;
constexpr DWORD BI_JPEG = 4;
constexpr DWORD BI_PNG = 5;

constexpr UINT DIB_RGB_COLORS = 0;
// The colour table then holds 16-bit indexes into the DC's palette instead of RGBQUAD entries, so
// it is half as long.
constexpr UINT DIB_PAL_COLORS = 1;
constexpr DWORD CBM_INIT = 4;

// biSize comes first in this record and in BITMAPCOREHEADER, so a reader can tell them apart (40
// or 12) before touching another field.
struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight; // positive: bottom row first; negative: top row first
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    // May be 0 for BI_RGB, where the size follows from the other fields: a row takes ((width *
    // bits + 31) / 32) * 4 bytes, so 10 pixels at 24 bits give 271 / 32 = 8 words, or 32 bytes,
    // times the height without its sign.
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    // At 8 bits per pixel or fewer, 0 means the full table, 256 entries for 8 bits.
    DWORD biClrUsed;
    DWORD biClrImportant;
};
using LPBITMAPINFOHEADER = BITMAPINFOHEADER*;
using PBITMAPINFOHEADER = BITMAPINFOHEADER*;
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// Width and height are unsigned 16-bit here, so a negative, top-down height cannot be expressed;
// the colour table that follows uses RGBTRIPLE, not RGBQUAD.
struct BITMAPCOREHEADER {
    DWORD bcSize;
    WORD bcWidth;
    WORD bcHeight;
    WORD bcPlanes;
    WORD bcBitCount;
};
static_assert(sizeof(BITMAPCOREHEADER) == 12);

// sizeof counts one colour, 44 bytes in total. An 8-bit picture with a full table needs 40 + 256 *
// 4 = 1064 bytes, so a plain local variable is too small for it.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1]; // the colour table runs on past the record
};
using LPBITMAPINFO = BITMAPINFO*;
using PBITMAPINFO = BITMAPINFO*;

namespace lw
{
// The header of a 32-bit uncompressed picture; a negative height makes it top-down.
inline BITMAPINFO Dib32Info(LONG width, LONG height)
{
    // Zeroing sets biCompression to BI_RGB and leaves biSizeImage and biClrUsed at 0, which is
    // valid for uncompressed 32-bit pixels.
    BITMAPINFO bi{};
    // The header's 40 bytes, not the 44 of BITMAPINFO: readers find what follows the header by
    // this number.
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    return bi;
}
} // namespace lw

#pragma pack(push, 2)
// The 2-byte packing keeps bfSize at offset 2, as in a .bmp file. With natural alignment it would
// move to offset 4 and the record would grow to 16 bytes.
struct BITMAPFILEHEADER {
    WORD bfType; // "BM"
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    // Counted from the start of the file: 14 + 40 = 54 for a 24-bit picture with no colour table
    // or masks.
    DWORD bfOffBits;
};
#pragma pack(pop)
using LPBITMAPFILEHEADER = BITMAPFILEHEADER*;
static_assert(sizeof(BITMAPFILEHEADER) == 14);

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    // Bytes from one row to the next, padding included; use it instead of width times pixel size
    // when walking rows.
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits; // the pixels of a DIB section, else null
};
using LPBITMAP = BITMAP*;
using PBITMAP = BITMAP*;

// Begins with a BITMAP, so code that needs just the common part can read the front of this record.
struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
};

// Palettes.
struct PALETTEENTRY {
    // Red first, unlike RGBQUAD, so a DIB's colour table has to be converted entry by entry, not
    // copied as a block.
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};
using LPPALETTEENTRY = PALETTEENTRY*;
constexpr BYTE PC_RESERVED = 0x01;
constexpr BYTE PC_EXPLICIT = 0x02;
constexpr BYTE PC_NOCOLLAPSE = 0x04;

// One entry is already inside the record: a palette of n needs sizeof(LOGPALETTE) + (n - 1) * 4
// bytes, for 256 entries 8 + 1020 = 1028.
struct LOGPALETTE {
    WORD palVersion; // 0x300
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1]; // runs on past the record
};
using LPLOGPALETTE = LOGPALETTE*;

// Fonts.
constexpr int LF_FACESIZE = 32;
struct LOGFONTA {
    // A point size becomes a negative height through points * dpi / 72: 9 points at 96 dpi give
    // -12.
    LONG lfHeight; // < 0: character height, > 0: cell height, 0: default
    LONG lfWidth;
    LONG lfEscapement; // tenths of a degree, counter-clockwise
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    // The terminator counts, which leaves 31 bytes for the name.
    CHAR lfFaceName[LF_FACESIZE];
};
using LOGFONT = LOGFONTA;
using LPLOGFONTA = LOGFONTA*;
using LPLOGFONT = LOGFONTA*;
using PLOGFONT = LOGFONTA*;
static_assert(sizeof(LOGFONTA) == 60);

constexpr LONG FW_DONTCARE = 0;
constexpr LONG FW_THIN = 100;
constexpr LONG FW_EXTRALIGHT = 200;
constexpr LONG FW_LIGHT = 300;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_REGULAR = 400;
constexpr LONG FW_MEDIUM = 500;
constexpr LONG FW_SEMIBOLD = 600;
constexpr LONG FW_DEMIBOLD = 600;
constexpr LONG FW_BOLD = 700;
constexpr LONG FW_EXTRABOLD = 800;
constexpr LONG FW_HEAVY = 900;
constexpr LONG FW_BLACK = 900;

constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE SYMBOL_CHARSET = 2;
constexpr BYTE SHIFTJIS_CHARSET = 128;
constexpr BYTE GB2312_CHARSET = 134;
constexpr BYTE CHINESEBIG5_CHARSET = 136;
constexpr BYTE GREEK_CHARSET = 161;
constexpr BYTE TURKISH_CHARSET = 162;
constexpr BYTE BALTIC_CHARSET = 186;
constexpr BYTE RUSSIAN_CHARSET = 204;
constexpr BYTE EASTEUROPE_CHARSET = 238;
constexpr BYTE OEM_CHARSET = 255;

constexpr BYTE OUT_DEFAULT_PRECIS = 0;
constexpr BYTE OUT_STRING_PRECIS = 1;
constexpr BYTE OUT_CHARACTER_PRECIS = 2;
constexpr BYTE OUT_STROKE_PRECIS = 3;
constexpr BYTE OUT_TT_PRECIS = 4;
constexpr BYTE OUT_DEVICE_PRECIS = 5;
constexpr BYTE OUT_RASTER_PRECIS = 6;
constexpr BYTE OUT_TT_ONLY_PRECIS = 7;
constexpr BYTE OUT_OUTLINE_PRECIS = 8;
constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
constexpr BYTE CLIP_CHARACTER_PRECIS = 1;
constexpr BYTE CLIP_STROKE_PRECIS = 2;
constexpr BYTE CLIP_LH_ANGLES = 0x10;
constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE DRAFT_QUALITY = 1;
constexpr BYTE PROOF_QUALITY = 2;
constexpr BYTE NONANTIALIASED_QUALITY = 3; // text drawn without grey edges
constexpr BYTE ANTIALIASED_QUALITY = 4;
constexpr BYTE CLEARTYPE_QUALITY = 5;
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;
// The family sits in the high four bits and the pitch in the low ones, so both share
// lfPitchAndFamily: FF_SWISS | VARIABLE_PITCH is 0x22.
constexpr BYTE FF_DONTCARE = 0x00;
constexpr BYTE FF_ROMAN = 0x10;
constexpr BYTE FF_SWISS = 0x20;
constexpr BYTE FF_MODERN = 0x30;
constexpr BYTE FF_SCRIPT = 0x40;
constexpr BYTE FF_DECORATIVE = 0x50;

struct TEXTMETRICA {
    // Equals tmAscent + tmDescent and already contains tmInternalLeading; tmExternalLeading is
    // extra space between lines, so line spacing is tmHeight + tmExternalLeading.
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
using TEXTMETRIC = TEXTMETRICA;
using LPTEXTMETRICA = TEXTMETRICA*;
using LPTEXTMETRIC = TEXTMETRICA*;
// tmPitchAndFamily bits; TMPF_FIXED_PITCH set means a variable-pitch font, as in GDI.
constexpr BYTE TMPF_FIXED_PITCH = 0x01;
constexpr BYTE TMPF_VECTOR = 0x02;
constexpr BYTE TMPF_TRUETYPE = 0x04;
constexpr BYTE TMPF_DEVICE = 0x08;

// Pens.
struct LOGPEN {
    UINT lopnStyle;
    POINT lopnWidth; // x is the width
    COLORREF lopnColor;
};
using LPLOGPEN = LOGPEN*;

struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    // Pointer-sized because it may carry a handle; storing it in a 32-bit integer would cut the
    // handle on 64-bit builds.
    ULONG_PTR lbHatch; // hatch style, or the pattern's bitmap handle
};
using LPLOGBRUSH = LOGBRUSH*;

struct EXTLOGPEN {
    DWORD elpPenStyle;
    DWORD elpWidth;
    UINT elpBrushStyle;
    COLORREF elpColor;
    ULONG_PTR elpHatch;
    DWORD elpNumEntries;
    // Runs on past the record for elpNumEntries dash and gap lengths, as used with PS_USERSTYLE.
    DWORD elpStyleEntry[1];
};

constexpr UINT PS_SOLID = 0;
constexpr UINT PS_DASH = 1;
constexpr UINT PS_DOT = 2;
constexpr UINT PS_DASHDOT = 3;
constexpr UINT PS_DASHDOTDOT = 4;
constexpr UINT PS_NULL = 5;
constexpr UINT PS_INSIDEFRAME = 6;
constexpr UINT PS_USERSTYLE = 7;
constexpr UINT PS_ALTERNATE = 8;
// A pen style packs style, end cap, join and type into one word. Mask a field and compare, because
// solid, round and cosmetic are 0 and cannot be found with a bit test: 0x00012201 splits into
// PS_DASH, PS_ENDCAP_FLAT, PS_JOIN_MITER and PS_GEOMETRIC.
constexpr UINT PS_STYLE_MASK = 0x0000000F;
constexpr UINT PS_ENDCAP_ROUND = 0x00000000;
constexpr UINT PS_ENDCAP_SQUARE = 0x00000100;
constexpr UINT PS_ENDCAP_FLAT = 0x00000200;
constexpr UINT PS_ENDCAP_MASK = 0x00000F00;
constexpr UINT PS_JOIN_ROUND = 0x00000000;
constexpr UINT PS_JOIN_BEVEL = 0x00001000;
constexpr UINT PS_JOIN_MITER = 0x00002000;
constexpr UINT PS_JOIN_MASK = 0x0000F000;
constexpr UINT PS_COSMETIC = 0x00000000;
constexpr UINT PS_GEOMETRIC = 0x00010000;
constexpr UINT PS_TYPE_MASK = 0x000F0000;

// Brushes.
constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;
constexpr UINT BS_HOLLOW = BS_NULL;
constexpr UINT BS_HATCHED = 2;
constexpr UINT BS_PATTERN = 3;
constexpr UINT BS_INDEXED = 4;
constexpr UINT BS_DIBPATTERN = 5;
constexpr UINT BS_DIBPATTERNPT = 6;
constexpr UINT BS_PATTERN8X8 = 7;
constexpr UINT BS_DIBPATTERN8X8 = 8;

constexpr int HS_HORIZONTAL = 0;
constexpr int HS_VERTICAL = 1;
constexpr int HS_FDIAGONAL = 2;
constexpr int HS_BDIAGONAL = 3;
constexpr int HS_CROSS = 4;
constexpr int HS_DIAGCROSS = 5;

// Stock objects (GetStockObject).
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
// The number 9 is not assigned, so a loop over the stock objects has to allow for the gap.
constexpr int OEM_FIXED_FONT = 10;
constexpr int ANSI_FIXED_FONT = 11;
constexpr int ANSI_VAR_FONT = 12;
constexpr int SYSTEM_FONT = 13;
constexpr int DEVICE_DEFAULT_FONT = 14;
constexpr int DEFAULT_PALETTE = 15;
constexpr int SYSTEM_FIXED_FONT = 16;
constexpr int DEFAULT_GUI_FONT = 17;
constexpr int DC_BRUSH = 18;
constexpr int DC_PEN = 19;

// Object types (GetObjectType, GetCurrentObject).
constexpr DWORD OBJ_PEN = 1;
constexpr DWORD OBJ_BRUSH = 2;
constexpr DWORD OBJ_DC = 3;
constexpr DWORD OBJ_METADC = 4;
constexpr DWORD OBJ_PAL = 5;
constexpr DWORD OBJ_FONT = 6;
constexpr DWORD OBJ_BITMAP = 7;
constexpr DWORD OBJ_REGION = 8;
constexpr DWORD OBJ_METAFILE = 9;
// A memory DC has its own type, so a test for OBJ_DC alone misses it.
constexpr DWORD OBJ_MEMDC = 10;
constexpr DWORD OBJ_EXTPEN = 11;
constexpr DWORD OBJ_ENHMETADC = 12;
constexpr DWORD OBJ_ENHMETAFILE = 13;

// Regions.
constexpr int ERROR = 0;
// An empty region is a success with a non-zero value; a plain truth test on the result detects
// failure, not emptiness.
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;
constexpr int RGN_ERROR = ERROR;
constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
// The order of the operands matters here: the first region without the second.
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;
constexpr int ALTERNATE = 1;
constexpr int WINDING = 2;

// Background modes, binary raster operations, stretch modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// The value minus 1 is a truth table whose bit number is pen * 2 + destination. R2_COPYPEN is 13 -
// 1 = 1100 in binary, set where the pen bit is 1; R2_XORPEN is 7 - 1 = 0110, set where the two
// differ.
constexpr int R2_BLACK = 1;
constexpr int R2_NOTMERGEPEN = 2;
constexpr int R2_MASKNOTPEN = 3;
constexpr int R2_NOTCOPYPEN = 4;
constexpr int R2_MASKPENNOT = 5;
constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_NOTMASKPEN = 8;
constexpr int R2_MASKPEN = 9;
constexpr int R2_NOTXORPEN = 10;
constexpr int R2_NOP = 11;
constexpr int R2_MERGENOTPEN = 12;
constexpr int R2_COPYPEN = 13;
constexpr int R2_MERGEPENNOT = 14;
constexpr int R2_MERGEPEN = 15;
constexpr int R2_WHITE = 16;

constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;
constexpr int STRETCH_ANDSCANS = BLACKONWHITE;
constexpr int STRETCH_ORSCANS = WHITEONBLACK;
constexpr int STRETCH_DELETESCANS = COLORONCOLOR;
constexpr int STRETCH_HALFTONE = HALFTONE;

// Ternary raster operations (BitBlt, StretchBlt, PatBlt): the third byte is the truth table over
// pattern, source and destination; every one of the 256 is carried out.
constexpr DWORD SRCCOPY = 0x00CC0020;
// The table byte follows from applying the operation to pattern 0xF0, source 0xCC and destination
// 0xAA: SRCPAINT is 0xCC | 0xAA = 0xEE, and PATINVERT is 0xF0 ^ 0xAA = 0x5A.
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD SRCERASE = 0x00440328;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD NOTSRCERASE = 0x001100A6;
constexpr DWORD MERGECOPY = 0x00C000CA;
constexpr DWORD MERGEPAINT = 0x00BB0226;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD PATPAINT = 0x00FB0A09;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;
// This flag and CAPTUREBLT lie above the table byte, so mask after shifting: for SRCCOPY |
// CAPTUREBLT, (0x40CC0020 >> 16) & 0xFF is 0xCC.
constexpr DWORD NOMIRRORBITMAP = 0x80000000;
constexpr DWORD CAPTUREBLT = 0x40000000;

// Mapping modes.
constexpr int MM_TEXT = 1;
// In the modes from here to MM_TWIPS y grows upwards, against MM_TEXT, so positions below the
// origin are negative. A unit is 0.1 mm, 0.01 mm, 0.01 inch, 0.001 inch and 1/1440 inch in turn.
constexpr int MM_LOMETRIC = 2;
constexpr int MM_HIMETRIC = 3;
constexpr int MM_LOENGLISH = 4;
constexpr int MM_HIENGLISH = 5;
constexpr int MM_TWIPS = 6;
constexpr int MM_ISOTROPIC = 7;
constexpr int MM_ANISOTROPIC = 8;

// Text alignment.
constexpr UINT TA_NOUPDATECP = 0;
constexpr UINT TA_UPDATECP = 1;
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
// Contains the bit of TA_RIGHT, as TA_BASELINE contains that of TA_BOTTOM. Mask with TA_CENTER or
// TA_BASELINE and compare the result; testing for TA_RIGHT alone would also match centred text.
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;
constexpr UINT TA_RTLREADING = 256;
// The sum equals a bitwise OR because the four values share no bits: 24 + 6 + 1 + 256 = 287, or
// 0x11F.
constexpr UINT TA_MASK = TA_BASELINE + TA_CENTER + TA_UPDATECP + TA_RTLREADING;

constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;
constexpr UINT ETO_GLYPH_INDEX = 0x0010;
constexpr UINT ETO_RTLREADING = 0x0080;
constexpr UINT ETO_IGNORELANGUAGE = 0x1000;
// The dx array then holds pairs, an x and a y advance for each character, so it must be twice as
// long.
constexpr UINT ETO_PDY = 0x2000;

// Device capabilities (GetDeviceCaps).
constexpr int DRIVERVERSION = 0;
constexpr int TECHNOLOGY = 2;
// In millimetres, while HORZRES and VERTRES count pixels.
constexpr int HORZSIZE = 4;
constexpr int VERTSIZE = 6;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMBRUSHES = 16;
constexpr int NUMPENS = 18;
constexpr int NUMMARKERS = 20;
constexpr int NUMFONTS = 22;
constexpr int NUMCOLORS = 24;
constexpr int PDEVICESIZE = 26;
constexpr int CURVECAPS = 28;
constexpr int LINECAPS = 30;
constexpr int POLYGONALCAPS = 32;
constexpr int TEXTCAPS = 34;
constexpr int CLIPCAPS = 36;
constexpr int RASTERCAPS = 38;
constexpr int ASPECTX = 40;
constexpr int ASPECTY = 42;
constexpr int ASPECTXY = 44;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int SIZEPALETTE = 104;
constexpr int NUMRESERVED = 106;
constexpr int COLORRES = 108;
// The whole sheet in device units, unprintable margins included, while HORZRES covers the
// printable part. Subtract PHYSICALOFFSETX from a position measured from the paper's edge: at 300
// dpi with an offset of 75, one inch in is x = 225.
constexpr int PHYSICALWIDTH = 110;
constexpr int PHYSICALHEIGHT = 111;
constexpr int PHYSICALOFFSETX = 112;
constexpr int PHYSICALOFFSETY = 113;
constexpr int SCALINGFACTORX = 114;
constexpr int SCALINGFACTORY = 115;
constexpr int VREFRESH = 116;
constexpr int DESKTOPVERTRES = 117;
constexpr int DESKTOPHORZRES = 118;
constexpr int BLTALIGNMENT = 119;
constexpr int SHADEBLENDCAPS = 120;

// These three are answers to TECHNOLOGY and merely share their prefix with the DrawText formats.
constexpr int DT_PLOTTER = 0;
constexpr int DT_RASDISPLAY = 1;
constexpr int DT_RASPRINTER = 2;
// The RC_ values are bits of the RASTERCAPS answer and the SB_ values bits of SHADEBLENDCAPS.
constexpr int RC_BITBLT = 1;
constexpr int RC_BANDING = 2;
constexpr int RC_SCALING = 4;
constexpr int RC_BITMAP64 = 8;
constexpr int RC_GDI20_OUTPUT = 0x0010;
constexpr int RC_DI_BITMAP = 0x0080;
constexpr int RC_PALETTE = 0x0100;
constexpr int RC_DIBTODEV = 0x0200;
constexpr int RC_STRETCHBLT = 0x0800;
constexpr int RC_FLOODFILL = 0x1000;
constexpr int RC_STRETCHDIB = 0x2000;
constexpr int SB_CONST_ALPHA = 0x00000001;
constexpr int SB_PIXEL_ALPHA = 0x00000002;

// Blending and gradients.
struct BLENDFUNCTION {
    BYTE BlendOp;
    BYTE BlendFlags;
    // Scales the whole source: 255 leaves its own alpha as it is, 0 makes it invisible.
    BYTE SourceConstantAlpha;
    BYTE AlphaFormat;
};
constexpr BYTE AC_SRC_OVER = 0x00;
// Colours must be multiplied by alpha beforehand: red 200 at alpha 128 is stored as 200 * 128 /
// 255 = 100.
constexpr BYTE AC_SRC_ALPHA = 0x01; // the source is premultiplied and has alpha

using COLOR16 = USHORT;
struct TRIVERTEX {
    LONG x;
    LONG y;
    // An 8-bit channel goes into the high byte: 0x80 becomes 0x8000. Unshifted, it would come out
    // almost black.
    COLOR16 Red; // 0x0000 .. 0xFF00
    COLOR16 Green;
    COLOR16 Blue;
    COLOR16 Alpha;
};
// Both fields are indexes into the TRIVERTEX array passed along with the mesh, not coordinates;
// the same holds for GRADIENT_TRIANGLE.
struct GRADIENT_RECT {
    ULONG UpperLeft;
    ULONG LowerRight;
};
struct GRADIENT_TRIANGLE {
    ULONG Vertex1;
    ULONG Vertex2;
    ULONG Vertex3;
};
constexpr ULONG GRADIENT_FILL_RECT_H = 0;
constexpr ULONG GRADIENT_FILL_RECT_V = 1;
constexpr ULONG GRADIENT_FILL_TRIANGLE = 2;

// Icons and cursors.
struct ICONINFO {
    BOOL fIcon; // TRUE: icon (hot spot in the middle), FALSE: cursor
    DWORD xHotspot;
    DWORD yHotspot;
    // A monochrome 32 by 32 icon has a 32 by 64 mask. For each pixel AND 0 draws black or white by
    // the XOR bit, AND 1 with XOR 0 keeps the screen, and AND 1 with XOR 1 inverts it.
    HBITMAP hbmMask;  // AND mask; for a monochrome icon twice as high, the XOR part below
    HBITMAP hbmColor; // null for a monochrome icon
};
using PICONINFO = ICONINFO*;

constexpr UINT DI_MASK = 0x0001;
constexpr UINT DI_IMAGE = 0x0002;
// DI_MASK and DI_IMAGE together, so compare both bits when testing for it; a non-zero AND is also
// true for one of them alone.
constexpr UINT DI_NORMAL = 0x0003;
constexpr UINT DI_COMPAT = 0x0004;
constexpr UINT DI_DEFAULTSIZE = 0x0008;
constexpr UINT DI_NOMIRROR = 0x0010;
