#pragma once
// The plug-in protocol: the one procedure through which the device framework talks to a device or
// module plug-in, the callback through which a device reports back, and the records that cross.
//
// Plug-ins are shared objects built apart from the framework, so this is a binary interface with
// one 64-bit layout: integers are 32 bits, pointers, device ids and results pointer-sized, in the
// field order below (the offsets are checked by a test). A device id is the value the plug-in
// answered when it made the device (often the object's address), so it is pointer-sized too;
// (UINT_PTR)-1 stands for "no device yet" and, as an answer to DevInit or CreateExtraDev, for a
// failed creation.
//
// THREAD-SAFETY: the framework sends every code from the GUI thread; parameter clients send the
// parameter codes from their own threads. Devices call the callback from any thread.
#include "win32/types.h"

#include <cstddef>
#include <cstdint>

// The codes of the device procedure (DevProcCode::DevInit ...). Of the six operations that no
// framework caller fixes, 34 (sent by the close check before the layouts are handed over) is
// FlushToProfile, and 11 SetCapturePriority, 18 GetIcon, 19 GetInfo, 30 GetRelatedDoc, 32 NewInput.
struct DevProcCode {
    enum : UINT {
        DevInit = 0,               // wParam section (const char*), id place: settings file; lParam list index
        Exit = 1,                  // negative answer: the library stays loaded
        SetCallback = 2,           // wParam DEVCALLBACK
        SetHwnd = 3,               // wParam main window, lParam list name (const char*)
        GetParamCount = 4,         //
        GetParamInfo = 5,          // wParam parameter id; answers DEV_INFO*
        GetParamValue = 6,         // wParam parameter id, lParam value buffer
        SetParamInfo = 7,          //
        SetParamValue = 8,         // wParam parameter id, lParam new value
        GetInputCount = 9,         //
        GetInputInfo = 10,         // wParam input index; answers DEV_INPUT_INFO*
        SetCapturePriority = 11,   //
        GetDataProc = 12,          // answers DEVDATAPROC
        UpdateEnable = 13,         // wParam 1 start, 0 stop; lParam input index
        GetConfig = 14,            // wParam key (const char*), lParam CString* to fill
        SetConfig = 15,            // wParam key, lParam CString* holding the text
        SetDoc = 16,               // wParam CLumwiseDoc*, lParam input index
        GetMainTitle = 17,         // wParam 256-character buffer (selector 3: HICON*), lParam selector
        GetIcon = 18,              //
        GetInfo = 19,              //
        GetDevCount = 20,          // wParam int* (set to 0 by the caller)
        CreateExtraDev = 21,       // wParam sub index, lParam list index of the new device
        GetDisplayName = 22,       // wParam 260-character buffer
        ExtraDevCreated = 23,      //
        GetDispObject = 24,        // wParam parameter id or -1, lParam IDispatch**
        IsParamValueValid = 25,    // wParam parameter id, lParam candidate value
        CanClose = 26,             // non-zero refuses the close
        ModulesLoaded = 27,        //
        PostLoadBarState = 28,     //
        RecordParamMacro = 29,     //
        GetRelatedDoc = 30,        //
        GetParamValueString = 31,  // wParam parameter id, lParam CString* to fill
        NewInput = 32,             //
        AfterLoadVBAProjects = 33, // not sent
        FlushToProfile = 34,       // sent by the close check before the layouts are handed over
        ShowMainWindow = 35,       // wParam 1 after the main window is shown, 0 before close-down
    };
};

// The codes of the callback (device to framework), the numbers of the operations they mirror.
struct DevCallbackCode {
    enum : UINT {
        ParamInfoChanged = 7,    // wParam parameter id, lParam DEV_INFO*
        ParamValueChanged = 8,   // wParam parameter id, lParam the value
        InputFormatChanged = 10, // wParam input index, lParam DEV_INPUT_FORMAT*
        NewData = 11,            // wParam first changed line, lParam last changed line
    };
};

// The device procedure, exported as "DevProc" or "ModuleProc", and the optional "DevInfoProc".
using DEVPROC = UINT_PTR (*)(UINT code, UINT_PTR deviceId, LONG_PTR wParam, LONG_PTR lParam);
// The callback a device receives with SetCallback; the list index is the one given at creation.
using DEVCALLBACK = UINT (*)(UINT code, UINT listIndex, LONG_PTR wParam, LONG_PTR lParam);
// The address of the pixel data an input's document shows; reserved is 0.
using DEVDATAPROC = void* (*)(UINT_PTR deviceId, UINT input, UINT reserved);

inline constexpr UINT_PTR kNoDevice = static_cast<UINT_PTR>(-1);

// The description of one input (GetInputInfo). Owned by the device; it stays valid until the
// framework has made the input's document from it.
struct DEV_INPUT_INFO {
    int nPixelType;           // 0
    int nDims;                // 4
    int* pSizes;              // 8: size of every axis (nDims entries)
    char** ppszLabels;        // 16: label of every axis, or null
    void* pData;              // 24: the data the document shows at first, or null
    void* pReserved;          // 32: not read by the framework
    char szDocName[MAX_PATH]; // 40: zero-terminated name of the document to make
};

// The new format of an input, passed with callback code 10 (the first four fields above).
struct DEV_INPUT_FORMAT {
    int nPixelType;
    int nDims;
    int* pSizes;
    char** ppszLabels;
};

// ---- Parameter descriptions ----
// DEV_INFO is the common header of a parameter's description; the typed records extend it. A
// device hands out the address of its record (GetParamInfo) and clients read it directly, so the
// records keep one 64-bit layout (offsets in the comments, checked by a test): integers and "long"
// values 32 bits, pointers and the device id pointer-sized, doubles at multiples of 8.

enum DevInfoType : int {
    DevTypeBool = 1,      // a 32-bit long holding 0 or 1
    DevTypeLong = 7,      // 32-bit signed long
    DevTypeDouble = 9,    // double
    DevTypeSzString = 11, // zero-terminated text
    DevTypeVariant = 15,  // VARIANT
    DevTypeCustom = 16,   // whatever the device's accessors exchange
};

enum DevInfoKind : int {
    DevKindPlain = 0,
    DevKindRange = 1,
    DevKindEnum = 2,
};

// dwFlags bits the framework reads; every other bit is carried unchanged.
inline constexpr DWORD DevFlagReadOnly = 0x10;
inline constexpr DWORD DevFlagDisabled = 0x01000000;
// The flags of booleans, enumerations, variants and custom parameters at construction.
inline constexpr DWORD DevFlagsDefault = 0x7FE0;

// The answer of a set on a read-only parameter.
inline constexpr UINT DEV_E_READONLY = 0xE0020001;

// The device's own sink of a parameter's notifications. The framework never makes, owns or
// releases one; it calls it on the device window's thread only.
class IVkPropertyCallback
{
  public:
    // Non-zero when the sink wants notifications of the kind (8 values, 7 descriptions).
    virtual DWORD WantsNotify(DWORD code) = 0;
    virtual void OnValueChanged() = 0;
    virtual void OnInfoChanged() = 0;
    // Records the parameter's current setting as a macro statement.
    virtual HRESULT RecordMacro() = 0;

  protected:
    ~IVkPropertyCallback() = default;
};

struct DEV_INFO {
    int nType;                  // 0: DevInfoType
    int nKind;                  // 4: DevInfoKind
    const char* pszName;        // 8: also the entry name in the device's profile section
    UINT_PTR nDevId;            // 16: the owning device's id; -1 before registration
    UINT nParamId;              // 24: index in the device's parameter list; -1 while unregistered
    DWORD dwFlags;              // 28
    const wchar_t* pwszFormat;  // 32: printf format of the shown value, or null
    double dGain;               // 40: shown value = value * gain + offset
    double dOffset;             // 48
    const wchar_t* pwszUnit;    // 56: unit text, or null
    IVkPropertyCallback* pSink; // 64: or null
};

struct DEV_INFO_LONG_RANGE : DEV_INFO {
    LONG lLower;     // 72
    LONG lHigher;    // 76: the bounds may come in either order
    LONG lIncrement; // 80: step of valid values from lLower; 0 means no snapping
    LONG lReserved;  // 84
};

struct DEV_INFO_DOUBLE_RANGE : DEV_INFO {
    double dLower;     // 72
    double dHigher;    // 80
    double dIncrement; // 88: 0 means no snapping
};

struct DEV_INFO_LONG_ENUM : DEV_INFO {
    int nCount;                   // 72
    int nReserved;                // 76
    const LONG* plValues;         // 80
    const char* const* ppszTexts; // 88
    HICON* phIcons;               // 96: one per value, or null
};

struct DEV_INFO_DOUBLE_ENUM : DEV_INFO {
    int nCount;                   // 72
    int nReserved;                // 76
    const double* pdValues;       // 80
    const char* const* ppszTexts; // 88
    HICON* phIcons;               // 96
};

struct DEV_INFO_SZSTRING : DEV_INFO {
    DWORD nSize;     // 72: length of the current text plus one
    DWORD nReserved; // 76
};
