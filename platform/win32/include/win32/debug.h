#pragma once
// Debugger output and message boxes. Both go through handlers that the window layer and the
// tests install; without one, debugger output is dropped (unless QZ_DEBUG_OUTPUT is set, then it
// goes to stderr) and a message box is written to stderr and answered with its default button.

#include "win32/export.h"
#include "win32/types.h"

QZWIN32_API void OutputDebugStringA(LPCSTR text);

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_TYPEMASK = 0xF;
constexpr UINT MB_ICONHAND = 0x10;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x40;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_DEFBUTTON1 = 0x000;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_DEFBUTTON3 = 0x200;
constexpr UINT MB_DEFMASK = 0xF00;
constexpr UINT MB_APPLMODAL = 0x0000;
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_TASKMODAL = 0x2000;
constexpr UINT MB_SETFOREGROUND = 0x10000;
constexpr UINT MB_TOPMOST = 0x40000;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows the text and returns the button chosen (IDOK ...).
QZWIN32_API int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

namespace lw
{

using DebugOutputHandler = void (*)(const char* text, void* context);
using MessageBoxHandler = int (*)(HWND owner, const char* text, const char* caption, UINT type,
                                  void* context);

// Each returns the handler it replaces; null restores the default.
QZWIN32_API DebugOutputHandler SetDebugOutputHandler(DebugOutputHandler handler, void* context);
QZWIN32_API MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler, void* context);

// The answer of the box's default button: what a user pressing Enter would choose.
QZWIN32_API int DefaultMessageBoxAnswer(UINT type);

} // namespace lw
