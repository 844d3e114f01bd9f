#pragma once
// The colour-scheme dialog library: the dialog objects' class and interface identifiers, their
// dispatch interfaces, the creator exports the colour-scheme server calls, and ITintsetPageImpl.
// ITintsetPage itself is declared with the server's interfaces (Tintset/Tintset.h), since both
// sides use it.
//
// Link direction: this library links the server (for its interfaces); the server reaches the
// creators at run time by module and symbol (LoadLibraryA("libTintsetDlg.so"), GetProcAddress).
//
// THREAD-SAFETY: the dialog objects live on the GUI thread that owns their parent window.

#include "TintsetDlg/TintsetDlgExport.h"

#include "Tintset/Tintset.h"
#include "com/dispatch.h"

#include <atomic>

// --- Library and classes ---

inline constexpr GUID LIBID_TintsetDlg = {
    0xE8E6FE13, 0x5F30, 0x4D71, {0x8C, 0x6D, 0x79, 0x38, 0x2E, 0xE7, 0x47, 0xF5}};

inline constexpr CLSID CLSID_ColorSchemePropPage = {
    0xBB57EAFF, 0x8843, 0x4432, {0x8E, 0x38, 0x8D, 0x34, 0xD4, 0x76, 0x96, 0x44}};
inline constexpr CLSID CLSID_LutColorDlg = {
    0x45FAC141, 0xD2BE, 0x4197, {0xB0, 0xC5, 0xE3, 0xC2, 0x9B, 0xC6, 0xB9, 0x80}};
inline constexpr CLSID CLSID_TintcolorSchemeDlg = {
    0xDA056BB6, 0x6F17, 0x4296, {0xB1, 0xEA, 0x34, 0xA6, 0x41, 0x0F, 0x0A, 0xDC}};
inline constexpr CLSID CLSID_TintcolorSheet = {
    0x375C5E41, 0x7AA2, 0x4006, {0xA0, 0x35, 0x46, 0x7B, 0x15, 0x9B, 0x3B, 0xA8}};
inline constexpr CLSID CLSID_SchemeDlg = {
    0x2F67C7FD, 0xDF62, 0x4741, {0x8F, 0x54, 0x41, 0xFA, 0x60, 0x74, 0x90, 0xBF}};
// One class identifier for the class table and the type descriptions alike.
inline constexpr CLSID CLSID_SchemeTDDlg = {
    0x3F67C7FD, 0xDF62, 0x4741, {0x8F, 0x54, 0x41, 0xFA, 0x60, 0x74, 0x90, 0xBF}};
inline constexpr CLSID CLSID_TrueColorDlg = {
    0xE6C591E6, 0x98D6, 0x48E2, {0x8A, 0x25, 0x66, 0x1F, 0x0D, 0x7D, 0xED, 0x40}};
inline constexpr CLSID CLSID_WfcColorDlg = {
    0x50EE46F7, 0xDAC3, 0x462D, {0x9B, 0x49, 0xAD, 0x1E, 0xC7, 0xA0, 0x25, 0xC5}};

// --- Dispatch interfaces ---

inline constexpr IID IID_IColorSchemePropPage = {
    0x59B3B631, 0x45D1, 0x4070, {0xB0, 0xB3, 0x34, 0x58, 0x1C, 0xAB, 0xCD, 0x8B}};
inline constexpr IID IID_ILutColorDlg = {
    0xF8085923, 0x5A16, 0x4F92, {0xB3, 0x6F, 0x17, 0x4F, 0x9A, 0x6B, 0xB9, 0xB5}};
inline constexpr IID IID_ITintcolorSchemeDlg = {
    0xC0FA35B4, 0xF5A5, 0x4D84, {0xBA, 0x45, 0xD6, 0x99, 0x35, 0xFC, 0xD1, 0xE9}};
inline constexpr IID IID_ITintcolorSheet = {
    0xB1872C9B, 0x25E8, 0x45AB, {0x84, 0xDC, 0xF5, 0x5A, 0xCA, 0x69, 0x6C, 0xFD}};
inline constexpr IID IID_ISchemeDlg = {
    0x44A6953A, 0xDB98, 0x4AFC, {0xAE, 0x10, 0x95, 0xBB, 0x21, 0xC3, 0xD7, 0x17}};
inline constexpr IID IID_ISchemeTDDlg = {
    0xFEA4CF37, 0x8228, 0x48CB, {0x85, 0x81, 0xFF, 0xD6, 0x15, 0x15, 0x88, 0x73}};
inline constexpr IID IID_ITrueColorDlg = {
    0x4A385612, 0x2CD4, 0x4A4F, {0x98, 0xD9, 0x3D, 0x04, 0x67, 0x65, 0x86, 0xB3}};
inline constexpr IID IID_IWfcColorDlg = {
    0x74F08FE3, 0x9338, 0x491E, {0xBA, 0x45, 0x16, 0x62, 0xFD, 0x28, 0xD5, 0x1A}};

// The dispatch table of the dialogs with ITintsetPage: each method calls the ITintsetPage method
// of the same name (a window handle travels as a long) and answers its result as a long.
struct ITintsetDialogDispatch : IDispatch {
    STDMETHOD(DispCreateDialog)(LONG hParent, LONG* result) = 0;
    STDMETHOD(DispSetColorScheme)(IDispatch* scheme, LONG* result) = 0;
    STDMETHOD(DispSetColorSchemes)(IDispatch* schemes, LONG* result) = 0;
    STDMETHOD(DispSetChannelStretches)(IDispatch* stretches, LONG* result) = 0;
    STDMETHOD(DispSetViewInfo)(LONG viewIndex, LONG channels, BOOL integerData, LONG* result) = 0;
    STDMETHOD(DispSetCallback)(LONG hNotifyWnd, LONG notifyMsg, LONG* result) = 0;
    STDMETHOD(DispOnUpdateData)(LONG* result) = 0;
    STDMETHOD(DispCreateSchemeDialog)(LONG* result) = 0;
    STDMETHOD(DispSetDocument)(IDispatch* document, LONG* result) = 0;
    STDMETHOD(DispSetTDPage)(BOOL tdPage, LONG* result) = 0;
    STDMETHOD(DispSetBlendingMode)(LONG mode, LONG* result) = 0;
    STDMETHOD(DispSetTDZStack)(BOOL zStack, LONG slices, LONG zSliceMode, LONG slice, LONG* result) = 0;
    STDMETHOD(DispSetBlendingValue)(double value, LONG* result) = 0;
};

struct ILutColorDlg : ITintsetDialogDispatch {
};
struct ITintcolorSchemeDlg : ITintsetDialogDispatch {
};
struct ITintcolorSheet : ITintsetDialogDispatch {
};
struct ISchemeDlg : ITintsetDialogDispatch {
};
struct ISchemeTDDlg : ITintsetDialogDispatch {
};
struct ITrueColorDlg : ITintsetDialogDispatch {
};
struct IWfcColorDlg : ITintsetDialogDispatch {
};

// The property page's own table (DoModal, SetColorSchemes, SetViewInfo, SetCallback).
struct IColorSchemePropPage : IDispatch {
    STDMETHOD(DispDoModal)(LONG parent, LONG* result) = 0;
    STDMETHOD(DispSetColorSchemes)(IDispatch* schemes) = 0;
    STDMETHOD(DispSetViewInfo)(LONG viewIndex, LONG channels) = 0;
    STDMETHOD(DispSetCallback)(LONG hNotifyWnd, LONG notifyMsg) = 0;
};

QZ_INTERFACE_ID(ILutColorDlg, IID_ILutColorDlg);
QZ_INTERFACE_ID(ITintcolorSchemeDlg, IID_ITintcolorSchemeDlg);
QZ_INTERFACE_ID(ITintcolorSheet, IID_ITintcolorSheet);
QZ_INTERFACE_ID(ISchemeDlg, IID_ISchemeDlg);
QZ_INTERFACE_ID(ISchemeTDDlg, IID_ISchemeTDDlg);
QZ_INTERFACE_ID(ITrueColorDlg, IID_ITrueColorDlg);
QZ_INTERFACE_ID(IWfcColorDlg, IID_IWfcColorDlg);
QZ_INTERFACE_ID(IColorSchemePropPage, IID_IColorSchemePropPage);

// The ITintsetPage slots without COM identity, for CTintcolorSchemeDlg: its QueryInterface answers
// E_NOTIMPL, AddRef and Release count in a counter of their own, CreateSchemeDialog answers S_OK.
class ITintsetPageImpl : public ITintsetPage
{
  public:
    STDMETHOD(QueryInterface)(REFIID, void** object) override
    {
        if (object)
            *object = nullptr;
        return E_NOTIMPL;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_nPageRefs; }
    STDMETHOD_(ULONG, Release)() override { return --m_nPageRefs; }
    STDMETHOD(CreateSchemeDialog)() override { return S_OK; }

  protected:
    ~ITintsetPageImpl() = default;
    std::atomic<ULONG> m_nPageRefs{0};
};

// --- Creator exports ---
// Each makes a new dialog object (no window yet) and stores its IDispatch with the only reference
// through ppDisp: 0. A null ppDisp: E_POINTER. A class not built: null stored, E_NOTIMPL.

extern "C" {
TINTSETDLG_API LONG CreateLutColorDlg(IDispatch** ppDisp);
TINTSETDLG_API LONG CreateTintColorDlg(IDispatch** ppDisp);
TINTSETDLG_API LONG CreateSchemeDlg(IDispatch** ppDisp);
TINTSETDLG_API LONG CreateSchemeTDDlg(IDispatch** ppDisp);
TINTSETDLG_API LONG CreateTrueColorDlg(IDispatch** ppDisp);
TINTSETDLG_API LONG CreateWfcColorDlg(IDispatch** ppDisp);
}

// The creators' shape, for callers that look them up by name.
using TintsetDlgCreator = LONG (*)(IDispatch** ppDisp);
