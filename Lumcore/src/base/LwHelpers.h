#pragma once
// Help topics (a window's title mapped to a page of the help file, read from the ".htb" topic
// file beside it) and small string and number helpers of views, tools and pages.
//
// THREAD-SAFETY: the topic table is filled and read on the user-interface thread.

#include "LumcoreExport.h"

#include "mfc/CString.h"

class CWnd;

// 1 when the dialog's button id is checked, else 0.
LUMCORE_API int ButtonChecked(CWnd* dialog, int id);

// The help-topic request: wParam a CString* for the help file, lParam a CString* for the topic.
inline constexpr unsigned kHelpTopicRequest = 0xBFFD;

// Appends the topics of the ".htb" file beside helpFile; 1 when it could be read.
LUMCORE_API int LwAddTopics(const char* helpFile);
// The topic of the title (the longest leading part of it found in a topic's title); 1 on a match.
// The first call loads the application's own topics once.
LUMCORE_API int LwHelpMapTitle(CString& helpFile, CString& topic, const CString& title);
// Forgets every topic and that the application's were loaded (tests).
LUMCORE_API void LwClearTopics();

// Removes every carriage return and line feed; TRUE when one was removed.
LUMCORE_API int removeNl(CString& text);
LUMCORE_API int removeNl(char* text);
// How often c occurs in text (c is not the terminating zero).
LUMCORE_API int strcnt(const char* text, char c);
// The decimals with which value shows digits significant digits.
LUMCORE_API int sigdigits(double value, int digits);
// The value with digits significant digits.
LUMCORE_API void fStrFormat(CString& out, double value, int digits);
