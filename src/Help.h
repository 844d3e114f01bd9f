#pragma once
// Help and release notes: HTML files shown by the desktop's browser (xdg-open).
//
// Help files, in the language folder: "QzK7Index.html" (the index), "MacroRef.html" (macro
// reference; else "1033/MacroRef.html" in the program folder), "QzK7Sp.html", "QzK7.html" and
// "<configuration>.html". Release notes: "Qz-K7_ReleaseNotes.html" in the program folder.
//
// THREAD-SAFETY: GUI thread only.

#include "mfc/CString.h"

namespace qz
{

inline constexpr unsigned kMacroReferenceContext = 32845;

// The address to show for the help context: the help file, inside the index ("<index>#<file>")
// when there is one; empty when no help file exists.
CString HelpAddress(const char* languageFolder, const char* programFolder, const char* configuration,
                    unsigned context);
// The topic of the main help file; an empty topic is "Qz-K7.htm".
CString HelpTopicAddress(const char* languageFolder, const char* topic);
// The release notes, empty when they can't be read.
CString ReleaseNotesPath(const char* programFolder);
// Hands the address to the desktop's browser; FALSE when it could not be started.
BOOL ShowInBrowser(const char* address);
// The help for the context, or the message "Error: Could not located the help file\n".
void ShowHelp(const char* languageFolder, const char* programFolder, const char* configuration,
              unsigned context);

} // namespace qz
