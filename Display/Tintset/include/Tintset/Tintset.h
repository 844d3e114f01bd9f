#pragma once
// The colour-scheme server's interfaces, records and class identifiers (type library TINTSETLib).
// Clients create the classes by class identifier and talk to them only through these interfaces.
// THREAD-SAFETY: every object is apartment threaded: use it on the thread that created it.

#include "Tintset/TintsetExport.h"

#include "com/dispatch.h"
#include "com/guid.h"
#include "com/unknown.h"
#include "gdi/types.h"
#include "win32/types.h"

#include <cstdint>
#include <functional>
#include <string>

struct IChannelStretch;
struct IChannelStretchCollection;

// ---------------------------------------------------------------------------------------------------
// Records.

struct tagLutPoint {
    BYTE lutIndex; // position 0..255 in the table
    BYTE lutValue; // the component's value there
};

// Point arrays are task memory (CoTaskMemAlloc); whoever receives a descriptor from a map owns them.
struct tagLutDescriptor {
    LONG redCount;
    tagLutPoint* redPoints;
    LONG greenCount;
    tagLutPoint* greenPoints;
    LONG blueCount;
    tagLutPoint* bluePoints;
};

// The identities of the objects a render consulted. Entries are pointer-sized (an interface
// pointer's value); the array is task memory owned by the list's holder.
struct sColorSchemeCookieList {
    LONG size;  // capacity of pCookies
    LONG Count; // entries in use
    LONG_PTR* pCookies;
};

// The render request. Pointer fields are pointer-sized; every other field is 32-bit as on Windows.
struct sAddToBitmapArgs {
    LONG bmiBitsSize[4]; // [2] bitmap width in pixels, [3] height in rows
    LONG bmiBitsIncr[3]; // byte steps: [0] component, [1] pixel (3; 4 for a 32-bit bitmap), [2] row (may be
                         // negative)
    LONG bmiBitsMemSize; // bytes of bitmap the request may touch, counted over its span
    unsigned char* pBmiBits; // blue byte of pixel (0, 0)
    LONG dataType;           // PixelType code 2..9
    LONG dataSize[4];        // [0] significant bits, [1] channels, [2] samples per row, [3] rows
    LONG dataIncr[3];        // byte steps: [0] channel, [1] sample, [2] row
    LONG dataMemSize;        // bytes of data the request may read, counted over its span
    unsigned char* pData;    // first byte of sample (channel 0, x 0, y 0)
    double dataHigher;       // raw value mapped to full brightness by a neutral stretch
    double dataLower;        // raw value mapped to black by a neutral stretch
    LONG viewIndex;
    IChannelStretchCollection* pStretches;
    LONG Channel;                     // written by the render: channel being drawn
    IChannelStretch* pStretch;        // written by the render: stretch of that channel (no reference)
    sColorSchemeCookieList* pCookies; // may be null
    IChannelStretch* pStretch2;       // second stretch of two-channel schemes
    DWORD dataLimit;                  // written by the render: highest raw value of the type
    LONG bAllowLimitIndicators;
    LONG dataTotalChannelCount;
    LONG dataFirstChannelOffset;
    LONG iCurrentChannel;
    LONG lDataLowerLimit; // written by the render: lowest raw value of the type
};

enum ColorSchemeShareOptions : int32_t {
    NoShareColorScheme = 0,
    DocumentShareColorScheme = 1,
    ApplicationShareColorScheme = 2,
};

// ---------------------------------------------------------------------------------------------------
// Identifiers.

inline constexpr GUID LIBID_TINTSETLib = {
    0x215DF1D0, 0xA837, 0x4123, {0xA6, 0xD8, 0x47, 0x4A, 0x28, 0xC2, 0xE1, 0x9B}};

inline constexpr CLSID CLSID_ChannelColorMap = {
    0xF2C73A56, 0xB1E0, 0x4126, {0x9A, 0x77, 0xC8, 0xEF, 0x41, 0x63, 0xA1, 0xBE}};
inline constexpr CLSID CLSID_ChannelColorMapCollection = {
    0x42FEB894, 0xD64A, 0x431E, {0xA2, 0x87, 0x33, 0x50, 0xEC, 0x79, 0x28, 0x80}};
inline constexpr CLSID CLSID_ColorScheme = {
    0x0B0BC6D5, 0x5B68, 0x4351, {0xBF, 0x64, 0x75, 0xB8, 0xC1, 0x8D, 0x00, 0x75}};
inline constexpr CLSID CLSID_ColorSchemeCollection = {
    0x50E3B530, 0x9FA3, 0x448A, {0x93, 0x1A, 0xB1, 0x49, 0xC2, 0x34, 0xDE, 0xE2}};
inline constexpr CLSID CLSID_ViewColorScheme = {
    0xC96F8DFA, 0xE64C, 0x4578, {0x81, 0x4D, 0xD9, 0x3C, 0x5C, 0x4C, 0xB4, 0xF6}};
inline constexpr CLSID CLSID_ViewColorSchemeCollection = {
    0xA8511D2C, 0xEBAC, 0x4B43, {0xBE, 0x30, 0x2C, 0x8E, 0xAD, 0x45, 0x87, 0x13}};
inline constexpr CLSID CLSID_ChannelStretch = {
    0x086F3BFA, 0x8437, 0x419C, {0x9D, 0x18, 0x21, 0xD9, 0xB7, 0x97, 0x10, 0x5C}};
inline constexpr CLSID CLSID_ChannelStretchCollection = {
    0x227BDD18, 0x6D90, 0x4A12, {0x9B, 0x2B, 0x50, 0x71, 0x10, 0x3C, 0xEF, 0x0C}};
inline constexpr CLSID CLSID_SingleViewColorScheme = {
    0x1656C0CA, 0x1566, 0x423C, {0xBC, 0x17, 0xE9, 0x84, 0x93, 0xEB, 0xE7, 0x2E}};
inline constexpr CLSID CLSID_SingleColorScheme = {
    0x87141028, 0xCAB0, 0x41E1, {0x8E, 0x4B, 0x30, 0x2F, 0x9D, 0xD5, 0x97, 0x2C}};
inline constexpr CLSID CLSID_SingleChannelColorMap = {
    0xE50A9601, 0xC426, 0x4F72, {0xBB, 0x01, 0xF6, 0x8E, 0x17, 0x94, 0x77, 0xFE}};
inline constexpr CLSID CLSID_SingleViewColorSchemeCollection = {
    0x56F7418D, 0xA700, 0x477A, {0x87, 0x84, 0xDE, 0xB6, 0xF6, 0x38, 0xBF, 0x60}};
inline constexpr CLSID CLSID_MultiChannelColorMap = {
    0xB0C34317, 0x1718, 0x44BC, {0xA0, 0x56, 0xB0, 0xC3, 0x52, 0x31, 0x35, 0x5F}};
inline constexpr CLSID CLSID_SingleChannelColorMapCollection = {
    0x9600D5F3, 0xAF18, 0x4DFE, {0xB3, 0xA4, 0xC1, 0x2B, 0xFE, 0xBB, 0xC4, 0x1D}};
inline constexpr CLSID CLSID_MultiChannelColorMapCollection = {
    0xDA1030FC, 0xA2DA, 0x4815, {0x8D, 0x2D, 0x9D, 0xD3, 0x28, 0xA6, 0x97, 0x87}};
inline constexpr CLSID CLSID_MultiViewColorScheme = {
    0x3F3C84B8, 0x9E92, 0x4ABB, {0xB8, 0x9D, 0x62, 0xCB, 0xBA, 0x28, 0x0D, 0xCE}};
inline constexpr CLSID CLSID_MultiColorScheme = {
    0x6BF987F3, 0xAF0B, 0x4073, {0xB3, 0x0A, 0xA9, 0xC2, 0xFD, 0x1C, 0x4A, 0x8E}};
inline constexpr CLSID CLSID_MultiViewColorSchemeCollection = {
    0x1B0E6F15, 0xCD02, 0x498E, {0xB6, 0xB4, 0x7D, 0xCE, 0xFF, 0xDC, 0x3D, 0x01}};
inline constexpr CLSID CLSID_SingleChannelColorMapLibrary = {
    0x1E2A8A12, 0xF5C4, 0x47FC, {0xB8, 0x2D, 0x22, 0x26, 0x7D, 0xB3, 0xCB, 0x9A}};
inline constexpr CLSID CLSID_MultiChannelColorMapLibrary = {
    0x6C241642, 0x55D7, 0x49FA, {0xB9, 0x4B, 0xFD, 0xD6, 0x5D, 0xE6, 0x28, 0xB0}};
inline constexpr CLSID CLSID_ColorSchemeLibrary = {
    0xDCBE8264, 0xEC4A, 0x402E, {0xB4, 0xD0, 0x03, 0x7B, 0xE9, 0x67, 0x51, 0xEF}};
inline constexpr CLSID CLSID_MultiViewColorChannel = {
    0xAF84286B, 0x523A, 0x410B, {0xA1, 0xF2, 0xE6, 0x33, 0x5A, 0xCD, 0xFC, 0x6E}};
inline constexpr CLSID CLSID_MultiViewColorChannelCollection = {
    0x22B1CC43, 0xAC08, 0x4A1A, {0xAA, 0x1C, 0xE3, 0xE6, 0x68, 0x13, 0x29, 0x2A}};
inline constexpr CLSID CLSID_WfcViewColorScheme = {
    0xCB2734B3, 0xE5DE, 0x4C69, {0xB5, 0xB1, 0x11, 0xA8, 0xB7, 0x0F, 0xB4, 0xF7}};
inline constexpr CLSID CLSID_WfcViewColorSchemeCollection = {
    0x410D70CE, 0xA38A, 0x46F4, {0xB5, 0xB2, 0x2A, 0x63, 0xB4, 0x8B, 0x6B, 0x4D}};
inline constexpr CLSID CLSID_WfcColorScheme = {
    0x3A750EBE, 0xDAE5, 0x4687, {0x80, 0xB8, 0xE0, 0x3D, 0x87, 0x23, 0xF5, 0xBB}};
inline constexpr CLSID CLSID_TrueViewColorScheme = {
    0x643DE444, 0x0E01, 0x41A8, {0xB4, 0xCB, 0x74, 0x21, 0x54, 0xEE, 0x30, 0x5F}};
inline constexpr CLSID CLSID_TrueViewColorSchemeCollection = {
    0xB6A196C3, 0x180C, 0x4115, {0x91, 0x4A, 0x58, 0xB0, 0x3A, 0x89, 0xF3, 0x0A}};
inline constexpr CLSID CLSID_TrueColorScheme = {
    0xDE761323, 0xA6C3, 0x4950, {0xAE, 0x41, 0xC4, 0x01, 0x0A, 0xF3, 0x6F, 0x48}};
inline constexpr CLSID CLSID_TrueChannelColorMapCollection = {
    0x300C1130, 0xE82F, 0x4A89, {0xB4, 0xF5, 0x92, 0x6C, 0x06, 0x84, 0x88, 0xA8}};
inline constexpr CLSID CLSID_TrueChannelColorMap = {
    0x2A51DECD, 0x9AE2, 0x499E, {0x93, 0x13, 0x3E, 0x41, 0xC0, 0xEA, 0x88, 0x56}};
inline constexpr CLSID CLSID_TrueChannelColorMapLibrary = {
    0x7F6A928F, 0x7403, 0x445E, {0xA5, 0x2B, 0x9E, 0x40, 0x28, 0x10, 0x53, 0x75}};
inline constexpr CLSID CLSID_TrueViewColorChannel = {
    0x7F8932A5, 0xB827, 0x459D, {0xA5, 0xB1, 0x08, 0xFB, 0x31, 0x68, 0x58, 0x6D}};
inline constexpr CLSID CLSID_TrueViewColorChannelCollection = {
    0x907E9542, 0x92BD, 0x4EFC, {0x86, 0xC7, 0xB3, 0x3D, 0xC1, 0x17, 0xF4, 0x7B}};
inline constexpr CLSID CLSID_DisplayColorSets = {
    0xF0DBED28, 0xE5AE, 0x4E04, {0x8D, 0x29, 0xE0, 0x55, 0xE9, 0x72, 0xB2, 0xCB}};

inline constexpr IID IID_IChannelStretch = {
    0xB6406796, 0xB9C8, 0x40BC, {0xAA, 0xD4, 0x3A, 0x41, 0x63, 0x54, 0xE8, 0xDA}};
inline constexpr IID IID_IChannelStretchCollection = {
    0xB95911D5, 0x50A1, 0x4405, {0xAD, 0x95, 0x8A, 0x85, 0xF5, 0x1C, 0x39, 0xA4}};
inline constexpr IID IID_IColorScheme = {
    0xE4EE0AE1, 0xF307, 0x4580, {0x99, 0xB6, 0xA3, 0xAB, 0x96, 0x66, 0x45, 0x36}};
inline constexpr IID IID_ISingleColorScheme = {
    0x1C3B3D6C, 0x2D65, 0x4D4B, {0xA6, 0x45, 0x52, 0x0D, 0x7E, 0xD8, 0xF8, 0xA3}};
inline constexpr IID IID_IMultiColorScheme = {
    0x153FBE75, 0xDC19, 0x4F06, {0xBF, 0xFD, 0xE2, 0x2E, 0x3E, 0x07, 0x8B, 0xEE}};
inline constexpr IID IID_ITrueColorScheme = {
    0x42DF80EC, 0x9BFF, 0x49CF, {0x95, 0x5A, 0xA8, 0x82, 0xD1, 0x82, 0x1D, 0x56}};
inline constexpr IID IID_IWfcColorScheme = {
    0xBFC8B3D1, 0x5C63, 0x442A, {0x8F, 0x13, 0x51, 0x07, 0x11, 0x99, 0x8D, 0xEB}};
inline constexpr IID IID_IColorSchemeCollection = {
    0xF55AFD31, 0xEBED, 0x41DD, {0x9C, 0x8F, 0x54, 0xAE, 0xF2, 0x79, 0xE7, 0xE4}};
inline constexpr IID IID_IColorSchemeLibrary = {
    0xE44AA3E9, 0xD8D9, 0x4993, {0x92, 0x99, 0x20, 0xF6, 0x8C, 0x01, 0x23, 0x77}};
inline constexpr IID IID_IViewColorScheme = {
    0x79A93456, 0xCCC1, 0x4422, {0x93, 0x79, 0x2A, 0xE5, 0xA4, 0xEA, 0x32, 0x53}};
inline constexpr IID IID_ISingleViewColorScheme = {
    0x871B00F8, 0x63C5, 0x4121, {0xA0, 0x2A, 0xDD, 0x73, 0xF7, 0x85, 0x66, 0xED}};
inline constexpr IID IID_IMultiViewColorChannel = {
    0x0B5E2A0C, 0xCF80, 0x417C, {0xB1, 0x85, 0x52, 0x0F, 0xD9, 0x95, 0x74, 0x3A}};
inline constexpr IID IID_IViewColorSchemeCollection = {
    0xC2DA4EC0, 0xF545, 0x4781, {0x94, 0x0B, 0xC1, 0x86, 0x90, 0xB3, 0xB8, 0xCC}};
inline constexpr IID IID_ISingleViewColorSchemeCollection = {
    0x027CF3B4, 0x7118, 0x4D74, {0x8B, 0xF4, 0x2A, 0x83, 0x8F, 0x41, 0x67, 0x6A}};
inline constexpr IID IID_IMultiViewColorChannelCollection = {
    0x30773FFA, 0x0D4D, 0x44E9, {0xB0, 0x96, 0xEB, 0xD8, 0x7F, 0xD3, 0xFB, 0xC1}};
inline constexpr IID IID_IMultiViewColorSchemeCollection = {
    0x71FB2E5B, 0xA18D, 0x4231, {0xA6, 0xBA, 0x27, 0x5C, 0xC4, 0x0A, 0x44, 0x99}};
inline constexpr IID IID_IChannelColorMap = {
    0x3B80025A, 0xC2E2, 0x4536, {0xBD, 0xA9, 0xD8, 0xE7, 0x1B, 0xD3, 0xA4, 0x7A}};
inline constexpr IID IID_IMultiChannelColorMap = {
    0x181F14A4, 0x5ACB, 0x4DD3, {0x99, 0x15, 0x67, 0x80, 0xF9, 0xD7, 0x9E, 0x5B}};
inline constexpr IID IID_IChannelColorMapCollection = {
    0xAB0C7DA9, 0x3DFC, 0x4F10, {0x8F, 0x8F, 0x5E, 0xCC, 0xBB, 0xEC, 0x08, 0x03}};
inline constexpr IID IID_IMultiChannelColorMapCollection = {
    0x4DCF8D26, 0x4F46, 0x485E, {0xB6, 0x71, 0x36, 0x0F, 0x90, 0x0F, 0x11, 0x6A}};
inline constexpr IID IID_IMultiChannelColorMapLibrary = {
    0x0088E56A, 0x8D97, 0x42F4, {0x8F, 0x1A, 0x4B, 0xAC, 0x33, 0x08, 0xDC, 0x2E}};
inline constexpr IID IID_IDisplayColorSets = {
    0x08B21A61, 0x7BF4, 0x4DD3, {0xBE, 0x32, 0x11, 0x24, 0x61, 0x6D, 0xBF, 0xB6}};
inline constexpr IID IID_ITrueChannelColorMap = {
    0xAA0AA01E, 0xB926, 0x4EAD, {0xA0, 0x22, 0x06, 0x57, 0x3B, 0x56, 0xCA, 0x49}};
inline constexpr IID IID_ITrueChannelColorMapCollection = {
    0xBB631EF9, 0x0F2A, 0x42A8, {0x96, 0xD7, 0x3A, 0x11, 0x23, 0x82, 0x71, 0x48}};
inline constexpr IID IID_ITrueChannelColorMapLibrary = {
    0x31553B79, 0x30A1, 0x48F7, {0x84, 0xF1, 0xDD, 0xCD, 0x1A, 0x30, 0x1E, 0x08}};
inline constexpr IID IID_ITrueViewColorChannel = {
    0x1CDFAF37, 0x386E, 0x4660, {0xAC, 0xBB, 0x74, 0x77, 0x15, 0x6F, 0x34, 0x5E}};
inline constexpr IID IID_ITrueViewColorChannelCollection = {
    0xAFE62C6F, 0x648F, 0x44FA, {0xBB, 0x38, 0x6B, 0x7A, 0xC0, 0xAF, 0xA0, 0x71}};
inline constexpr IID IID_ITrueViewColorScheme = {
    0x0BB30A4A, 0x92E3, 0x4842, {0x8D, 0x21, 0xA0, 0x92, 0x8F, 0xBD, 0x74, 0xF1}};
inline constexpr IID IID_ITrueViewColorSchemeCollection = {
    0x4309E711, 0x6E95, 0x48BA, {0xA9, 0x35, 0x76, 0x53, 0x33, 0x4D, 0x80, 0x0E}};
inline constexpr IID IID_IWfcViewColorScheme = {
    0x1D8C7ADE, 0xCC98, 0x4671, {0x97, 0x94, 0x23, 0x99, 0x17, 0xDF, 0x33, 0x27}};
inline constexpr IID IID_IWfcViewColorSchemeCollection = {
    0xF96435E7, 0xBED4, 0x480C, {0x97, 0x12, 0x8D, 0x03, 0x96, 0x6A, 0xFE, 0x0C}};
// The four identifiers below are this build's own (the type library's values are not known here).
inline constexpr IID IID_IMultiViewColorScheme = {
    0x5826578A, 0x90B1, 0x44C7, {0xB6, 0xAE, 0xC2, 0x77, 0x3C, 0x04, 0xCC, 0xAA}};
inline constexpr IID IID_ISingleChannelColorMap = {
    0x29849F7B, 0x1DA1, 0x4378, {0x89, 0x3A, 0xB7, 0x73, 0x9D, 0xDE, 0xCC, 0x79}};
inline constexpr IID IID_ISingleChannelColorMapCollection = {
    0xA2CE3DAC, 0x82AC, 0x44C9, {0xA8, 0x0C, 0xA7, 0x09, 0xA1, 0xED, 0x4E, 0x73}};
inline constexpr IID IID_ISingleChannelColorMapLibrary = {
    0x6C2488D8, 0xA91E, 0x49BF, {0x8B, 0x6F, 0xCA, 0xC5, 0xDB, 0x24, 0x1B, 0xEB}};

// Enumeration interfaces of the collections (not in the type library).
inline constexpr IID IID_IEnumColorScheme = {
    0xAFB17BC9, 0x6937, 0x46F9, {0x82, 0xD2, 0xEF, 0x2B, 0xD9, 0x1A, 0x06, 0xC6}};
inline constexpr IID IID_IEnumViewColorScheme = {
    0x8B7D0D9C, 0xBC5B, 0x498A, {0xB5, 0xA3, 0x7C, 0x3F, 0xFB, 0xE1, 0xEE, 0xB9}};
inline constexpr IID IID_IEnumChannelStretch = {
    0x95CA929D, 0x6F7F, 0x4DFE, {0xAF, 0xB6, 0x67, 0x5A, 0x6B, 0xA1, 0xA7, 0xE0}};
inline constexpr IID IID_IEnumSingleViewColorScheme = {
    0xBD952200, 0x3F96, 0x4CA6, {0xB7, 0x8E, 0x4B, 0xFB, 0x57, 0x08, 0xC6, 0xBF}};
inline constexpr IID IID_IEnumMultiChannelColorMap = {
    0x0965A248, 0x8BBA, 0x4140, {0x87, 0xFC, 0x09, 0xC2, 0xBA, 0x39, 0xF7, 0xF4}};
inline constexpr IID IID_IEnumMultiViewColorChannel = {
    0x14870E6C, 0xBE51, 0x40B4, {0x88, 0xF0, 0xFC, 0x6E, 0x0C, 0x49, 0xCB, 0xBA}};
inline constexpr IID IID_IEnumMultiViewColorScheme = {
    0xCF405E1A, 0x2FDD, 0x45CF, {0xB8, 0x60, 0x62, 0x85, 0xF5, 0xDA, 0x7B, 0x6E}};
inline constexpr IID IID_IEnumSingleChannelColorMap = {
    0x30880689, 0x74E4, 0x43CD, {0xA0, 0x16, 0xFA, 0x85, 0xDF, 0x50, 0xAD, 0xBF}};
inline constexpr IID IID_IEnumChannelColorMap = {
    0x3DFFBDE9, 0xAB12, 0x4640, {0xBC, 0xD3, 0x3F, 0x85, 0x6F, 0x05, 0xCA, 0x20}};

inline constexpr IID IID_IEnumTrueChannelColorMap = {
    0x6C0FF44B, 0x69D0, 0x4E6C, {0xA8, 0x89, 0x1E, 0xF1, 0xE9, 0x8B, 0xF3, 0x6C}};
inline constexpr IID IID_IEnumTrueViewColorChannel = {
    0x1850D166, 0x9A55, 0x4530, {0xB5, 0x91, 0x98, 0x02, 0x09, 0xCA, 0x7B, 0x2F}};
inline constexpr IID IID_IEnumTrueViewColorScheme = {
    0x55BB77B8, 0x1911, 0x4377, {0xAE, 0x92, 0x31, 0xA6, 0xA6, 0x17, 0xD9, 0xF7}};
inline constexpr IID IID_IEnumWfcViewColorScheme = {
    0x3D7C7D1E, 0x7189, 0x4BF8, {0xB4, 0x35, 0x94, 0x41, 0x44, 0xB1, 0x81, 0x07}};

// The page interface of every colour-scheme dialog object (TintsetDlg).
inline constexpr IID IID_ITintsetPage = {
    0x395C301F, 0x46FC, 0x4802, {0x9D, 0xCD, 0xE2, 0xCD, 0x91, 0xE4, 0xBC, 0x51}};

// ---------------------------------------------------------------------------------------------------
// Enumerators: Next hands out the entries themselves, each with a reference added.

template <class Item, const IID* Iid> struct IEnumTintsetItems : IUnknown {
    STDMETHOD(Next)(ULONG celt, Item** rgelt, ULONG* pceltFetched) = 0;
    STDMETHOD(Skip)(ULONG celt) = 0;
    STDMETHOD(Reset)() = 0;
    STDMETHOD(Clone)(IEnumTintsetItems** ppEnum) = 0;
};
template <class Item, const IID* Iid> struct InterfaceId<IEnumTintsetItems<Item, Iid>> {
    static constexpr const IID& value = *Iid;
};

// The members every collection interface begins with.
#define TINTSET_COLLECTION_MEMBERS(ItemItf)                                                                  \
    STDMETHOD(get_Item)(LONG index, ItemItf * *pVal) = 0;                                                    \
    STDMETHOD(put_Item)(LONG index, ItemItf * newVal) = 0;                                                   \
    STDMETHOD(get__NewEnum)(IUnknown * *pVal) = 0;                                                           \
    STDMETHOD(get_Count)(LONG * pVal) = 0;                                                                   \
    STDMETHOD(put_Count)(LONG newVal) = 0;                                                                   \
    STDMETHOD(AddItem)(ItemItf * newVal) = 0;                                                                \
    STDMETHOD(RemoveItem)(LONG index) = 0

// ---------------------------------------------------------------------------------------------------
// Stretches.

struct IChannelStretch : IDispatch {
    STDMETHOD(get_DarkLevel)(double* pVal) = 0;
    STDMETHOD(put_DarkLevel)(double newVal) = 0;
    STDMETHOD(get_Saturation)(double* pVal) = 0;
    STDMETHOD(put_Saturation)(double newVal) = 0;
    STDMETHOD(get_Gamma)(double* pVal) = 0;
    STDMETHOD(put_Gamma)(double newVal) = 0;
    // The line level = slope * raw + offset for the request's data range.
    STDMETHOD(get_SlopeOffset)(sAddToBitmapArgs* pArgs, double* pSlope, double* pOffset) = 0;
    STDMETHOD(get_ChangeCounter)(ULONG* pVal) = 0;
    STDMETHOD(get_Range)(double* pVal) = 0;
    STDMETHOD(get_Step)(double* pVal) = 0;
    STDMETHOD(get_HigherLimit)(double* pVal) = 0;
    STDMETHOD(put_HigherLimit)(double newVal) = 0;
    STDMETHOD(get_LowerLimit)(double* pVal) = 0;
    STDMETHOD(put_LowerLimit)(double newVal) = 0;
    STDMETHOD(CopyFrom)(IChannelStretch* pVal) = 0;
};

struct IChannelStretchCollection : IDispatch {
    TINTSET_COLLECTION_MEMBERS(IChannelStretch);
    STDMETHOD(CopyFrom)(IChannelStretchCollection* pVal) = 0;
};

// ---------------------------------------------------------------------------------------------------
// Colour maps.

struct IChannelColorMap : IDispatch {
    STDMETHOD(get_Name)(BSTR* pVal) = 0;
    STDMETHOD(put_Name)(BSTR newVal) = 0;
    // The map's own 257 entries (no copy), valid while the map lives and is unchanged.
    STDMETHOD(get_Lut)(RGBQUAD** pVal) = 0;
    STDMETHOD(get_ChangeCounter)(ULONG* pVal) = 0;
    STDMETHOD(get_Icon)(HICON* pVal) = 0;
    STDMETHOD(put_Icon)(HICON newVal) = 0;
};

struct IMultiChannelColorMap : IChannelColorMap {
    STDMETHOD(get_Hue)(LONG* pVal) = 0;
    STDMETHOD(put_Hue)(LONG newVal) = 0;
    STDMETHOD(get_Saturation)(LONG* pVal) = 0;
    STDMETHOD(put_Saturation)(LONG newVal) = 0;
    STDMETHOD(get_Brightness)(LONG* pVal) = 0;
    STDMETHOD(put_Brightness)(LONG newVal) = 0;
    STDMETHOD(get_Color)(COLORREF* pVal) = 0;
    STDMETHOD(put_Color)(COLORREF newVal) = 0;
    STDMETHOD(get_InvertOverload)(LONG* pVal) = 0;
    STDMETHOD(put_InvertOverload)(LONG newVal) = 0;
    STDMETHOD(Clone)(IMultiChannelColorMap** pVal) = 0;
};

struct ISingleChannelColorMap : IChannelColorMap {
    STDMETHOD(put_Lut)(RGBQUAD* pLut) = 0; // 257 entries
    STDMETHOD(get_LutDescriptor)(tagLutDescriptor* pVal) = 0;
    STDMETHOD(put_LutDescriptor)(tagLutDescriptor* pVal) = 0;
};

struct IChannelColorMapCollection : IDispatch {
    TINTSET_COLLECTION_MEMBERS(IChannelColorMap);
    STDMETHOD(get_Name)(BSTR* pVal) = 0;
    STDMETHOD(put_Name)(BSTR newVal) = 0;
};

struct IMultiChannelColorMapCollection : IDispatch {
    TINTSET_COLLECTION_MEMBERS(IMultiChannelColorMap);
    STDMETHOD(get_Name)(BSTR* pVal) = 0;
    STDMETHOD(put_Name)(BSTR newVal) = 0;
    STDMETHOD(get_MapIndexFromChannel)(LONG iChannel, LONG nChannels, double* pMapIndex) = 0;
    STDMETHOD(get_ChannelFromMapIndex)(LONG iMap, LONG nChannels, double* pChannel) = 0;
    STDMETHOD(put_MapBorder)(LONG iMap, double newVal) = 0;
    STDMETHOD(get_MapBorder)(LONG iMap, double* pVal) = 0;
    STDMETHOD(get_Group)(LONG* pVal) = 0;
    STDMETHOD(put_Group)(LONG newVal) = 0;
    STDMETHOD(Clone)(IMultiChannelColorMapCollection** pVal) = 0;
};

struct IMultiChannelColorMapLibrary : IMultiChannelColorMapCollection {
    STDMETHOD(FindItemByName)(BSTR Name, LONG* index) = 0;
};

struct IDisplayColorSets : IDispatch {
    STDMETHOD(get_Item)(LONG index, IMultiChannelColorMapCollection** pVal) = 0;
    STDMETHOD(put_Item)(LONG index, IMultiChannelColorMapCollection* newVal) = 0;
    STDMETHOD(get__NewEnum)(IUnknown** pVal) = 0;
    STDMETHOD(get_Count)(LONG* pVal) = 0;
    STDMETHOD(put_Count)(LONG newVal) = 0;
    STDMETHOD(AddItem)(IMultiChannelColorMapCollection* newVal) = 0;
    STDMETHOD(RemoveItem)(IMultiChannelColorMapCollection* item) = 0;
};

struct ISingleChannelColorMapCollection : IDispatch {
    TINTSET_COLLECTION_MEMBERS(ISingleChannelColorMap);
    STDMETHOD(FindItemByName)(BSTR Name, LONG* index) = 0;
    STDMETHOD(FindItemByObject)(ISingleChannelColorMap* pVal, LONG* index) = 0;
    STDMETHOD(get_Name)(BSTR* pVal) = 0;
    STDMETHOD(put_Name)(BSTR newVal) = 0;
};

struct ISingleChannelColorMapLibrary : ISingleChannelColorMapCollection {
};

// ---------------------------------------------------------------------------------------------------
// View schemes.

struct IViewColorScheme : IDispatch {
    STDMETHOD(get_Channel)(LONG* pVal) = 0;
    STDMETHOD(put_Channel)(LONG newVal) = 0;
    STDMETHOD(get_Visible)(LONG* pVal) = 0;
    STDMETHOD(put_Visible)(LONG newVal) = 0;
    STDMETHOD(get_Map)(IChannelColorMap** pVal) = 0;
    STDMETHOD(put_Map)(IChannelColorMap* newVal) = 0;
    // The view's graded table (257 entries, the view object's memory, valid until its next call).
    STDMETHOD(get_Lut)(sAddToBitmapArgs* pArgs, RGBQUAD** pVal) = 0;
    STDMETHOD(get_PenColor)(sAddToBitmapArgs* pArgs, COLORREF* pVal) = 0;
    STDMETHOD(get_Color)(sAddToBitmapArgs* pArgs, COLORREF* pVal) = 0;
    STDMETHOD(get_Colors)(LONG iFirstChannel, LONG iChannelCount, VARIANT* pVal) = 0;
};

struct ISingleViewColorScheme : IViewColorScheme {
    STDMETHOD(Clone)(ISingleViewColorScheme** pVal) = 0;
};

struct IMultiViewColorChannel : ISingleViewColorScheme {
    STDMETHOD(get_Maps)(IMultiChannelColorMapCollection** pVal) = 0;
    STDMETHOD(put_Maps)(IMultiChannelColorMapCollection* newVal) = 0;
};

struct IViewColorSchemeCollection : IDispatch {
    TINTSET_COLLECTION_MEMBERS(IViewColorScheme);
};
struct ISingleViewColorSchemeCollection : IDispatch {
    TINTSET_COLLECTION_MEMBERS(ISingleViewColorScheme);
};
struct IMultiViewColorChannelCollection : IDispatch {
    TINTSET_COLLECTION_MEMBERS(IMultiViewColorChannel);
};

// One view of a multi-channel scheme: its channels.
struct IMultiViewColorScheme : IDispatch {
    TINTSET_COLLECTION_MEMBERS(IMultiViewColorChannel);
    STDMETHOD(Clone)(IMultiViewColorScheme** pVal) = 0;
};

struct IMultiViewColorSchemeCollection : IDispatch {
    STDMETHOD(get_Item)(LONG index, IMultiViewColorScheme** pVal) = 0;
    STDMETHOD(get__NewEnum)(IUnknown** pVal) = 0;
    STDMETHOD(get_Count)(LONG* pVal) = 0;
};

// ---------------------------------------------------------------------------------------------------
// Schemes.

struct IColorScheme : IDispatch {
    STDMETHOD(get_Name)(BSTR* pVal) = 0;
    STDMETHOD(put_Name)(BSTR newVal) = 0;
    STDMETHOD(get_ChannelCount)(LONG* pVal) = 0;
    STDMETHOD(put_ChannelCount)(LONG newVal) = 0;
    STDMETHOD(get_ViewCount)(LONG* pVal) = 0;
    STDMETHOD(put_ViewCount)(LONG newVal) = 0;
    STDMETHOD(AddView)(LONG iTemplateViewIndex, LONG* iNewViewIndex) = 0;
    STDMETHOD(GetViewColorScheme)(LONG iViewIndex, LONG iChannelIndex, IViewColorScheme** pVal) = 0;
    STDMETHOD(AddToBitmap)(sAddToBitmapArgs* pArgs) = 0;
    // hParent is the window's handle value.
    STDMETHOD(CreateControl)(LONG_PTR hParent, IDispatch** ppCtrl) = 0;
    STDMETHOD(get_ShareColorMap)(ColorSchemeShareOptions* pVal) = 0;
    STDMETHOD(put_ShareColorMap)(ColorSchemeShareOptions newVal) = 0;
    STDMETHOD(Clone)(IColorScheme** ppVal) = 0;
    STDMETHOD(get_Visible)(LONG iViewIndex, LONG iChannel, LONG* pVal) = 0;
    STDMETHOD(put_Visible)(LONG iViewIndex, LONG iChannel, LONG newVal) = 0;
    STDMETHOD(get_OverloadIndicator)(VARIANT_BOOL* pVal) = 0;
    STDMETHOD(put_OverloadIndicator)(VARIANT_BOOL newVal) = 0;
    STDMETHOD(get_Colors)(LONG iViewIndex, LONG iFirstChannel, LONG iChannelCount, VARIANT* pVal) = 0;
    STDMETHOD(get_Identifier)(BSTR* pVal) = 0;
    STDMETHOD(put_Identifier)(BSTR newVal) = 0;
    STDMETHOD(get_DarkLevelIndicator)(VARIANT_BOOL* pVal) = 0;
    STDMETHOD(put_DarkLevelIndicator)(VARIANT_BOOL newVal) = 0;
};

struct ISingleColorScheme : IColorScheme {
    STDMETHOD(get_Views)(ISingleViewColorSchemeCollection** pVal) = 0;
    STDMETHOD(get_PrivateColorMapLibrary)(ISingleChannelColorMapCollection** pVal) = 0;
    STDMETHOD(get_LastSelectedNonGreyColorMap)(BSTR* pVal) = 0;
    STDMETHOD(put_LastSelectedNonGreyColorMap)(BSTR newVal) = 0;
};

struct IMultiColorScheme : IColorScheme {
    STDMETHOD(get_Views)(IMultiViewColorSchemeCollection** pVal) = 0;
    STDMETHOD(get_Maps)(IMultiChannelColorMapCollection** pVal) = 0;
    STDMETHOD(get_PrivateColorMapLibrary)(IMultiChannelColorMapCollection** pVal) = 0;
    STDMETHOD(get_PrivateDisplayColorSets)(IDisplayColorSets** pVal) = 0;
    STDMETHOD(put_PrivateDisplayColorSets)(IDisplayColorSets* newVal) = 0;
    STDMETHOD(put_Maps)(IMultiChannelColorMapCollection* newVal) = 0;
    STDMETHOD(get_ActiveDisplayColorSetIndex)(LONG* pVal) = 0;
};

// True colour: every channel in the colour of a band of light, the channels added.
struct ITrueChannelColorMap : IMultiChannelColorMap {
    STDMETHOD(get_Wavelength)(double* pVal) = 0; // centre, nm
    STDMETHOD(put_Wavelength)(double newVal) = 0;
    STDMETHOD(get_Width)(double* pVal) = 0; // full band width, nm
    STDMETHOD(put_Width)(double newVal) = 0;
    STDMETHOD(get_HueOnlyLut)(RGBQUAD** pVal) = 0;
    STDMETHOD(get_HueOnlyColor)(COLORREF* pVal) = 0;
};

struct ITrueChannelColorMapCollection : IDispatch {
    TINTSET_COLLECTION_MEMBERS(ITrueChannelColorMap);
    STDMETHOD(FindItemByName)(BSTR name, LONG* index) = 0;
    // The first entry whose 257 table entries equal the map's (S_FALSE and -1 when none does).
    STDMETHOD(FindItemByObject)(ITrueChannelColorMap* pVal, LONG* index) = 0;
    STDMETHOD(get_Name)(BSTR* pVal) = 0;
    STDMETHOD(put_Name)(BSTR newVal) = 0;
};

// One map per whole nanometre from 380 to 780, named "380 nm" ... "780 nm".
struct ITrueChannelColorMapLibrary : ITrueChannelColorMapCollection {
};

struct ITrueViewColorChannel : ISingleViewColorScheme {
    STDMETHOD(get_Maps)(ITrueChannelColorMapCollection** pVal) = 0;
    STDMETHOD(put_Maps)(ITrueChannelColorMapCollection* newVal) = 0;
};

struct ITrueViewColorChannelCollection : IDispatch {
    TINTSET_COLLECTION_MEMBERS(ITrueViewColorChannel);
};

// One view of a true-colour scheme: its channels.
struct ITrueViewColorScheme : ITrueViewColorChannelCollection {
    STDMETHOD(Clone)(ITrueViewColorScheme** pVal) = 0;
};

struct ITrueViewColorSchemeCollection : IDispatch {
    STDMETHOD(get_Item)(LONG index, ITrueViewColorScheme** pVal) = 0;
    STDMETHOD(get__NewEnum)(IUnknown** pVal) = 0;
    STDMETHOD(get_Count)(LONG* pVal) = 0;
};

// Weighted false colour: one channel picks the colour of a map, another the brightness.
struct IWfcViewColorScheme : IViewColorScheme {
    STDMETHOD(Clone)(IWfcViewColorScheme** pVal) = 0;
    STDMETHOD(get_IntensityChannel)(LONG* pVal) = 0;
    STDMETHOD(put_IntensityChannel)(LONG newVal) = 0;
    STDMETHOD(get_ColorChannel)(LONG* pVal) = 0;
    STDMETHOD(put_ColorChannel)(LONG newVal) = 0;
    // The 32 x 32 table (row: colour level, column: intensity level), the view object's memory.
    STDMETHOD(get_LutEx)(sAddToBitmapArgs* pArgs, RGBQUAD** pVal) = 0;
};

struct IWfcViewColorSchemeCollection : IDispatch {
    STDMETHOD(get_Item)(LONG index, IWfcViewColorScheme** pVal) = 0;
    STDMETHOD(get__NewEnum)(IUnknown** pVal) = 0;
    STDMETHOD(get_Count)(LONG* pVal) = 0;
};

struct ITrueColorScheme : IColorScheme {
    STDMETHOD(get_Views)(ITrueViewColorSchemeCollection** pVal) = 0;
    STDMETHOD(get_Maps)(ITrueChannelColorMapCollection** pVal) = 0;
    STDMETHOD(get_HueOnly)(VARIANT_BOOL* pVal) = 0;
    STDMETHOD(put_HueOnly)(VARIANT_BOOL newVal) = 0;
    STDMETHOD(get_PrivateColorMapLibrary)(ITrueChannelColorMapCollection** pVal) = 0;
};

struct IWfcColorScheme : IColorScheme {
    STDMETHOD(get_Views)(IWfcViewColorSchemeCollection** pVal) = 0;
    // The map a scheme's first view starts from.
    STDMETHOD(get_Map)(ISingleChannelColorMap** pVal) = 0;
    STDMETHOD(put_Map)(ISingleChannelColorMap* newVal) = 0;
    STDMETHOD(get_PrivateColorMapLibrary)(ISingleChannelColorMapCollection** pVal) = 0;
};

struct IColorSchemeCollection : IDispatch {
    TINTSET_COLLECTION_MEMBERS(IColorScheme);
    STDMETHOD(get_ActiveColorSchemeIndex)(LONG viewIndex, LONG* pVal) = 0;
    STDMETHOD(put_ActiveColorSchemeIndex)(LONG viewIndex, LONG newVal) = 0;
    STDMETHOD(AddToBitmap)(sAddToBitmapArgs* pArgs) = 0;
    STDMETHOD(Clone)(IColorSchemeCollection** pVal) = 0;
    STDMETHOD(put_ChannelCount)(LONG newVal) = 0;
    STDMETHOD(get_ChannelCount)(LONG* pVal) = 0;
    STDMETHOD(get_ViewCount)(LONG* pVal) = 0;
    STDMETHOD(put_ViewCount)(LONG newVal) = 0;
    STDMETHOD(CreateControl)(LONG_PTR hParent, IDispatch** ppCtrl) = 0;
    STDMETHOD(GetViewColorScheme)(LONG iViewIndex, LONG iChannelIndex, IViewColorScheme** pVal) = 0;
    STDMETHOD(get_ShareActiveScheme)(ColorSchemeShareOptions* pVal) = 0;
    STDMETHOD(put_ShareActiveScheme)(ColorSchemeShareOptions newVal) = 0;
    STDMETHOD(get_ShareChannelStretch)(ColorSchemeShareOptions* pVal) = 0;
    STDMETHOD(put_ShareChannelStretch)(ColorSchemeShareOptions newVal) = 0;
    STDMETHOD(get_Visible)(LONG iViewIndex, LONG iChannel, LONG* pVal) = 0;
    STDMETHOD(put_Visible)(LONG iViewIndex, LONG iChannel, LONG newVal) = 0;
    STDMETHOD(get_OverloadIndicator)(VARIANT_BOOL* pVal) = 0;
    STDMETHOD(put_OverloadIndicator)(VARIANT_BOOL newVal) = 0;
    STDMETHOD(FindColorScheme)(const IID* riid, IUnknown** pVal) = 0;
    STDMETHOD(ColorSchemeIndex)(IColorScheme* cs, LONG* pVal) = 0;
    STDMETHOD(get_ActiveColorScheme)(LONG viewIndex, IColorScheme** pVal) = 0;
    STDMETHOD(FindColorSchemeById)(BSTR szId, LONG* pVal) = 0;
    STDMETHOD(get_DarkLevelIndicator)(VARIANT_BOOL* pVal) = 0;
    STDMETHOD(put_DarkLevelIndicator)(VARIANT_BOOL newVal) = 0;
    STDMETHOD(get_DialogType)(LONG* pVal) = 0;
    STDMETHOD(put_DialogType)(LONG newVal) = 0;
};

struct IColorSchemeLibrary : IDispatch {
    TINTSET_COLLECTION_MEMBERS(IColorScheme);
    STDMETHOD(GetDefaultColorSchemeCollection)(IColorSchemeCollection** pVal) = 0;
};

// The page interface of the colour-scheme dialog objects (IUnknown only, no type description), in
// slot order. The schemes and the collection call CreateDialog and SetColorScheme(s) from
// CreateControl; the views' pages the rest. BOOL arguments come as -1 or 0, receivers test non-zero.
struct ITintsetPage : IUnknown {
    // The choosers rebuild their embedded dialog; every other class answers S_OK.
    STDMETHOD(CreateSchemeDialog)() = 0;
    // The dialog window, modeless, as a child of hParent; null when it cannot be made.
    STDMETHOD_(HWND, CreateDialog)(HWND hParent) = 0;
    STDMETHOD(SetColorScheme)(IDispatch* pColorScheme) = 0;
    STDMETHOD(SetColorSchemes)(IDispatch* pColorSchemes) = 0;
    STDMETHOD(SetChannelStretches)(IDispatch* pChannelStretches) = 0;
    STDMETHOD(SetViewInfo)(LONG iViewIndex, LONG nChannels, BOOL bIntegerData) = 0;
    // Notifications go there: wParam a channel or an object, lParam the code; codes below 100 are
    // posted, the others sent.
    STDMETHOD(SetCallback)(HWND hNotifyWnd, UINT uNotifyMsg) = 0;
    STDMETHOD(OnUpdateData)() = 0;
    STDMETHOD(SetDocument)(IDispatch* pDocument) = 0;
    STDMETHOD(SetTDPage)(BOOL bTDPage) = 0;
    STDMETHOD(SetBlendingMode)(LONG iBlendingMode) = 0;
    STDMETHOD(SetTDZStack)(BOOL bZStack, LONG nSlices, LONG iZSliceMode, LONG iSlice) = 0;
    STDMETHOD(SetBlendingValue)(double dBlendingValue) = 0;
};

using IEnumColorScheme = IEnumTintsetItems<IColorScheme, &IID_IEnumColorScheme>;
using IEnumViewColorScheme = IEnumTintsetItems<IViewColorScheme, &IID_IEnumViewColorScheme>;
using IEnumChannelStretch = IEnumTintsetItems<IChannelStretch, &IID_IEnumChannelStretch>;
using IEnumSingleViewColorScheme = IEnumTintsetItems<ISingleViewColorScheme, &IID_IEnumSingleViewColorScheme>;
using IEnumMultiChannelColorMap = IEnumTintsetItems<IMultiChannelColorMap, &IID_IEnumMultiChannelColorMap>;
using IEnumMultiViewColorChannel = IEnumTintsetItems<IMultiViewColorChannel, &IID_IEnumMultiViewColorChannel>;
using IEnumMultiViewColorScheme = IEnumTintsetItems<IMultiViewColorScheme, &IID_IEnumMultiViewColorScheme>;
using IEnumSingleChannelColorMap = IEnumTintsetItems<ISingleChannelColorMap, &IID_IEnumSingleChannelColorMap>;
using IEnumChannelColorMap = IEnumTintsetItems<IChannelColorMap, &IID_IEnumChannelColorMap>;
using IEnumTrueChannelColorMap = IEnumTintsetItems<ITrueChannelColorMap, &IID_IEnumTrueChannelColorMap>;
using IEnumTrueViewColorChannel = IEnumTintsetItems<ITrueViewColorChannel, &IID_IEnumTrueViewColorChannel>;
using IEnumTrueViewColorScheme = IEnumTintsetItems<ITrueViewColorScheme, &IID_IEnumTrueViewColorScheme>;
using IEnumWfcViewColorScheme = IEnumTintsetItems<IWfcViewColorScheme, &IID_IEnumWfcViewColorScheme>;

QZ_INTERFACE_ID(IChannelStretch, IID_IChannelStretch);
QZ_INTERFACE_ID(IChannelStretchCollection, IID_IChannelStretchCollection);
QZ_INTERFACE_ID(IChannelColorMap, IID_IChannelColorMap);
QZ_INTERFACE_ID(IMultiChannelColorMap, IID_IMultiChannelColorMap);
QZ_INTERFACE_ID(ISingleChannelColorMap, IID_ISingleChannelColorMap);
QZ_INTERFACE_ID(IChannelColorMapCollection, IID_IChannelColorMapCollection);
QZ_INTERFACE_ID(IMultiChannelColorMapCollection, IID_IMultiChannelColorMapCollection);
QZ_INTERFACE_ID(IMultiChannelColorMapLibrary, IID_IMultiChannelColorMapLibrary);
QZ_INTERFACE_ID(IDisplayColorSets, IID_IDisplayColorSets);
QZ_INTERFACE_ID(ISingleChannelColorMapCollection, IID_ISingleChannelColorMapCollection);
QZ_INTERFACE_ID(ISingleChannelColorMapLibrary, IID_ISingleChannelColorMapLibrary);
QZ_INTERFACE_ID(IViewColorScheme, IID_IViewColorScheme);
QZ_INTERFACE_ID(ISingleViewColorScheme, IID_ISingleViewColorScheme);
QZ_INTERFACE_ID(IMultiViewColorChannel, IID_IMultiViewColorChannel);
QZ_INTERFACE_ID(IViewColorSchemeCollection, IID_IViewColorSchemeCollection);
QZ_INTERFACE_ID(ISingleViewColorSchemeCollection, IID_ISingleViewColorSchemeCollection);
QZ_INTERFACE_ID(IMultiViewColorChannelCollection, IID_IMultiViewColorChannelCollection);
QZ_INTERFACE_ID(IMultiViewColorScheme, IID_IMultiViewColorScheme);
QZ_INTERFACE_ID(IMultiViewColorSchemeCollection, IID_IMultiViewColorSchemeCollection);
QZ_INTERFACE_ID(IColorScheme, IID_IColorScheme);
QZ_INTERFACE_ID(ISingleColorScheme, IID_ISingleColorScheme);
QZ_INTERFACE_ID(IMultiColorScheme, IID_IMultiColorScheme);
QZ_INTERFACE_ID(IColorSchemeCollection, IID_IColorSchemeCollection);
QZ_INTERFACE_ID(IColorSchemeLibrary, IID_IColorSchemeLibrary);
QZ_INTERFACE_ID(ITintsetPage, IID_ITintsetPage);
QZ_INTERFACE_ID(ITrueChannelColorMap, IID_ITrueChannelColorMap);
QZ_INTERFACE_ID(ITrueChannelColorMapCollection, IID_ITrueChannelColorMapCollection);
QZ_INTERFACE_ID(ITrueChannelColorMapLibrary, IID_ITrueChannelColorMapLibrary);
QZ_INTERFACE_ID(ITrueViewColorChannel, IID_ITrueViewColorChannel);
QZ_INTERFACE_ID(ITrueViewColorChannelCollection, IID_ITrueViewColorChannelCollection);
QZ_INTERFACE_ID(ITrueViewColorScheme, IID_ITrueViewColorScheme);
QZ_INTERFACE_ID(ITrueViewColorSchemeCollection, IID_ITrueViewColorSchemeCollection);
QZ_INTERFACE_ID(ITrueColorScheme, IID_ITrueColorScheme);
QZ_INTERFACE_ID(IWfcViewColorScheme, IID_IWfcViewColorScheme);
QZ_INTERFACE_ID(IWfcViewColorSchemeCollection, IID_IWfcViewColorSchemeCollection);
QZ_INTERFACE_ID(IWfcColorScheme, IID_IWfcColorScheme);

// ---------------------------------------------------------------------------------------------------
// Exported entry points of the server and the helpers that views and tests share.

extern "C" {
TINTSET_API HRESULT DllCanUnloadNow();
TINTSET_API HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
TINTSET_API HRESULT DllRegisterServer();
TINTSET_API HRESULT DllRegisterServerDemo();
TINTSET_API HRESULT DllUnregisterServer();
}

// Keeps the server linked into every program that includes this header: its classes are reached by
// class identifier only.
[[gnu::used]] static HRESULT (*const kTintsetLink)(REFCLSID, REFIID, LPVOID*) = &DllGetClassObject;

namespace lw
{

// Appends one identity, growing the array by 20 entries when full; E_OUTOFMEMORY leaves it as it was.
TINTSET_API HRESULT CookieListAppend(sColorSchemeCookieList* list, const void* identity);
// The highest and lowest raw value of a pixel type at bits significant bits.
TINTSET_API DWORD DataLimitFromType(LONG dataType, LONG bits);
TINTSET_API LONG DataLowerLimitFromType(LONG dataType, LONG bits);
// S_OK when the request's pointers, sizes and steps fit the memory it names, S_FALSE when it has
// nothing to draw (no pixel or no channel); else E_POINTER or E_INVALIDARG (also for a pixel type
// outside 2..9).
TINTSET_API HRESULT CheckRenderRequest(const sAddToBitmapArgs* pArgs);

// The render's vector path for 8- and 16-bit channels (processors with AVX-512 VBMI, or AVX2): a
// channel takes it only when it reproduces the channel's colour table for every bit pattern, so
// pictures are the same with it and without it. RenderVectorPathSupported says whether the
// processor has a path that the vector level cap (win32/vectorlevel.h) allows, and
// RenderVectorPathLevel which one draws (VectorLevel as int; Plain: none). SetRenderVectorPath
// switches it for the process (on by default) and returns the previous setting. The counts are channels drawn
// by it (precise: of those, with levels in double precision; integer: in 16-bit integers) and channels it did
// not reproduce, since the process started; ramps and lookups count the colour components that the AVX2
// form drew, computed from their levels or looked up by byte shuffles.
struct RenderVectorCounts {
    uint64_t drawn = 0;
    uint64_t refused = 0;
    uint64_t precise = 0;
    uint64_t integer = 0;
    uint64_t ramps = 0;
    uint64_t lookups = 0;
};
TINTSET_API bool RenderVectorPathSupported();
TINTSET_API int RenderVectorPathLevel();
TINTSET_API bool SetRenderVectorPath(bool allowed);
// Makes the AVX2 form gather every group's colours, as its first form did (for the tests and
// benchmarks that compare with it); returns the previous setting.
TINTSET_API bool SetRenderAvx2Gathers(bool gathers);
TINTSET_API RenderVectorCounts RenderVectorPathCounts();

// Where a LUT file ("system.lut", "customlut.ini") is read from: beside the server when it is
// there, else in the per-user data folder ($XDG_DATA_HOME/Varnok); empty when neither has it.
TINTSET_API std::string LutFilePath(const char* fileName);
// Reads the entries of a LUT file (three lines "lut<TAB>name<TAB>red|green|blue<TAB>n<TAB>index<TAB>
// value..." each) and hands each to add, in order, until add refuses one or a line does not fit
// (a count of 0 or less, or above 256, included). Returns the number of entries added.
TINTSET_API int
ParseLutFile(const std::string& path,
             const std::function<bool(const std::string& name, const tagLutDescriptor& desc)>& add);

} // namespace lw
