#pragma once
// The private messages of the main window (the program's frame), named once for every library that
// sends them: which argument carries what, and what the frame answers. The frame takes its message
// map's names from here.

#include "mfc/winuser.h"

namespace lw::mainwnd
{

// Completes the start-up. wParam: the profile's path (const char*) or 0, a path that differs from
// the running profile's becoming the profile; lParam: 2 from every sender. Answers 1, 0 when the
// devices failed to start.
inline constexpr UINT kStartupComplete = WM_APP + 3;
// Closes down devices, documents and modules. wParam 1: the application is hidden behind a splash
// while it closes; lParam 0: the device settings are saved first, with their questions, 1: not.
// Answers 1, 0 when refused.
inline constexpr UINT kCloseDown = WM_APP + 4;
// wParam: a document, lParam: its new path (const char*); the document takes it and goes into the
// recent list. Answers 0.
inline constexpr UINT kDocPath = WM_APP + 6;
// wParam: a text (const char*) shown in a box on the frame's thread.
inline constexpr UINT kShowMessage = WM_APP + 9;
// wParam: the merge record (sLoadMenuData*), lParam: its flags (LWLM_*). Answers 0 when nothing was
// merged.
inline constexpr UINT kLoadMenu = WM_APP + 10;
// The cross hair's results bar was hidden or made. wParam: the bar
// (CControlBar*). The frame takes no action; answers 0.
inline constexpr UINT kResultsBarHidden = WM_APP + 12;
inline constexpr UINT kResultsBarMade = WM_APP + 13;
// From the function-key bar: a key's definition that is no window path, run as a macro. wParam: its
// text (const char*).
inline constexpr UINT kKeyDefinition = WM_APP + 14;
// From the macro command queue (posted): run the queued statement of slot wParam.
inline constexpr UINT kQueuedStatement = WM_APP + 15;
// wParam: a caption (const char*). Answers the CWnd* of the merged commands' window, bar or
// floating window of that caption, descended into the deepest child of the same text; 0 when there
// is none.
inline constexpr UINT kFindBar = WM_APP + 11;
// wParam: a file path (const char*). Answers the CLumwiseDoc* it opened, 0 for no image document.
inline constexpr UINT kOpenFile = WM_APP + 111;
// A new window of the active document (recorded). Answers 0.
inline constexpr UINT kNewWindow = WM_APP + 113;
// Taken by the frame without action; answers 0.
inline constexpr UINT kNoAction112 = WM_APP + 112;
// The progress indicator and the menu bar are drawn again. Child frames send it after a size change
// with wParam: the size type, lParam: MAKELPARAM(width, height), which the frame ignores. Answers 0.
inline constexpr UINT kRedrawProgress = WM_APP + 114;
// wParam: the help topic as a wide text (const char16_t*).
inline constexpr UINT kHelpTopic = WM_APP + 115;
// Every document updates its frame titles, the bars follow "Hide All", the view bars are restored.
// Arguments ignored; answers 0.
inline constexpr UINT kFrameUpdate = WM_APP + 116;
// Saves the settings. wParam 1: a full save before closing (asks to save documents, refuses while
// recording, asks the macro host, saves the start-up profile); 0: settings only. Answers 1, 0 when
// refused.
inline constexpr UINT kSaveSettings = WM_APP + 117;
// The title shows the start-up profile's file name. Arguments ignored; answers 0.
inline constexpr UINT kProfileTitle = WM_APP + 119;
// lParam: a document template, taken out of the application's list (not deleted). Answers 1 when
// it was there.
inline constexpr UINT kRemoveTemplate = WM_APP + 120;
// A text for the status bar. wParam: the pane, 0 pixel values, 1 index, 2 position, 3 labels
// (the pane of command id 31900 + pane, enabled), kStatusMessagePane the bar's own text (a save's
// result); with kStatusFreeText added the text was allocated with malloc and the frame frees it.
// lParam: the text (const char*). Answers 0.
inline constexpr UINT kStatusText = WM_USER + 2;
inline constexpr WPARAM kStatusMessagePane = 100;
inline constexpr WPARAM kStatusFreeText = 0x8000;
// wParam: 0, 1 or 2, the report macro of the switch module that runs (only with a macro host).
// Answers 0.
inline constexpr UINT kReportMacro = WM_USER + 0x1000;

} // namespace lw::mainwnd
