#pragma once
// The macro recorder and the values it keeps for every library of the process: the recorder link,
// the main window, the external lock count and the forced shut-down flag.
// A process without a recorder leaves g_pRecorder empty; every user tests it before each call.

#include "com/bstr.h"
#include "com/comptr.h"
#include "com/dispatch.h"
#include "com/unknown.h"

#define VKRECORDER_API __attribute__((visibility("default")))

// {9CD45024-92D1-47AF-A2A8-7636DE31F819}
inline constexpr IID IID_IRecorder = {
    0x9CD45024, 0x92D1, 0x47AF, {0xA2, 0xA8, 0x76, 0x36, 0xDE, 0x31, 0xF8, 0x19}};
// {E951E229-D6AA-4572-9EE9-EB5F94B0CBAB}
inline constexpr CLSID CLSID_Recorder = {
    0xE951E229, 0xD6AA, 0x4572, {0x9E, 0xE9, 0xEB, 0x5F, 0x94, 0xB0, 0xCB, 0xAB}};

// Statements are kept in the order they were added. THREAD-SAFETY: every member may be called
// from any thread.
struct IRecorder : IUnknown {
    // 1 while a macro is being recorded, else 0.
    STDMETHOD(GetRecordingState)(LONG* state) = 0;
    // The number of statements held; it changes whenever a statement is added.
    STDMETHOD(GetLineCount)(LONG* count) = 0;
    // Appends one statement; the caller keeps and frees its string.
    STDMETHOD(AddLine)(BSTR line) = 0;
    // Around a modal dialog run while recording; EndModal only after BeginModal.
    STDMETHOD(BeginModal)() = 0;
    STDMETHOD(EndModal)() = 0;

    // 1 starts recording, 0 stops it; the statements stay.
    STDMETHOD(SetRecordingState)(LONG state) = 0;
    // Statement index (0-based) as a new BSTR the caller frees; E_INVALIDARG outside the list.
    STDMETHOD(GetLine)(LONG index, BSTR* line) = 0;
    // Forgets every statement.
    STDMETHOD(Clear)() = 0;
    // How many modal runs are open (BeginModal without EndModal).
    STDMETHOD(GetModalDepth)(LONG* depth) = 0;
};
template <> struct InterfaceId<IRecorder> {
    static constexpr const IID& value = IID_IRecorder;
};

namespace VkVbaLib
{

// A scriptable command that a module announces as a menu item.
struct ICommand : IUnknown {
    STDMETHOD(Execute)() = 0;
    // Bits 0 and 1: disabled; bit 3: checked.
    STDMETHOD(GetState)(LONG* state) = 0;
};

// Connections that automation clients hold on scriptable objects; while above 0 a close only hides
// the main window.
// THREAD-SAFETY: changed through std::atomic_ref.
extern VKRECORDER_API LONG g_iExternalLockCount;

} // namespace VkVbaLib

// The recorder link; empty when no recorder could be created.
extern VKRECORDER_API CComPtr<IRecorder> g_pRecorder;
// The application's main window, owner of the recorder's and of message boxes' windows.
extern VKRECORDER_API HWND g_hMainWnd;
// The scriptable Application object; set when macros start, cleared at exit.
extern VKRECORDER_API CComPtr<IDispatch> g_pApplication;
// A forced shut-down is in progress.
extern VKRECORDER_API int g_bForceShutdown;

// A new recorder, not recording, with one reference for the caller.
VKRECORDER_API HRESULT VkCreateRecorder(IRecorder** recorder);
