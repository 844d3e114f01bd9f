#pragma once
// The parts of the window-path interpreter shared by its files: the statement's texts and the
// per-class actions on the resolved target.

#include "mfc/CString.h"
#include "win32/types.h"

#include <string>

class CLwDialog;

namespace lw::wndpath
{

// Runs a prompt modally (it makes its library's resources current); the current resource module
// is put back afterwards.
INT_PTR RunPrompt(CLwDialog& prompt);

// Where a statement's action stands: the whole statement, the action word and its argument, and
// the statement up to and including the "." before the action (captions and messages).
struct Action {
    std::string statement;
    std::string word;
    std::string argument;
    std::string head;
};

// Trims blanks, then drops one leading double quote and one trailing one.
std::string Unquote(const std::string& text);
// The leading decimal integer (blanks and a sign allowed before the digits); false without digits.
bool ParseInt(const std::string& text, int& value);
// The text without any of the characters.
std::string Without(const std::string& text, const char* chars);
// The text without its trailing blanks and tabs.
std::string TrimRight(std::string text);
// The application's main window while it exists.
HWND MainWindow();
// The window's text and class name.
std::string WindowText(HWND window);
std::string ClassName(HWND window);

// A failure of the running statement: kept for its caller (lw::PathFailureText) and shown in a
// box unless the statement runs unattended (lw::ScopedPathFailureBoxes).
void ReportFailure(const CString& text);

// Applies the action to the target (a control, a dialog, any window that is not a view or a tool
// bar): the table of window classes. TRUE when the action was carried out.
BOOL ApplyAction(HWND target, Action action);

} // namespace lw::wndpath
