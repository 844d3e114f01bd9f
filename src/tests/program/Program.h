#pragma once
// The tests of the whole program: they run inside the real workbench (its application object, main
// frame, merged menus, bars and hooks as the program installs them), started on a two-channel
// z-stack with the simulated acquisition device loaded. What they share: the frame, its menus as a
// person reaches them, commands chosen as the menu and the bars send them, and a guard that answers
// every box and modal window with Cancel.

#include "mfc/winuser.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

class CDocument;
class CLumwiseView;

class CMainFrame;
class CMenu;
class CDocument;
class CLumwiseDoc;
class CFrameWnd;

namespace qz::prog
{

// The running program's main frame (null once it is gone).
CMainFrame* Frame();
// The z-stack the program was started with, and the folder the tests may write into.
const std::string& SamplePath();
const std::string& WorkFolder();
// The settings folder of the simulated device's configuration (its .ini and .qzc files).
const std::string& ProgramFolder();

// Runs the GUI thread's messages until done() holds (false after limitMs).
bool PumpUntil(const std::function<bool()>& done, int limitMs = 10000);
// Lets the GUI thread run what is queued now (posted messages, timers due, paints).
void Settle();

// The image document of the sample, opened again when a test closed it; its frame made active.
CLumwiseDoc* SampleDocument();
// The acquisition device's document (null when there is none).
CLumwiseDoc* DeviceDocument();
// The result document of a spot on the sample's 2-D display, the spots' average on and graphed
// along z (without a graph axis the average document has no window); its frame active.
CDocument* SpotResultDocument();
// Makes the document's first frame the active child of the main frame.
bool Activate(CDocument* doc);
// Every open document of the application's templates.
std::set<CDocument*> OpenDocuments();
// Puts the program back after a command: the documents it made (not in before) closed without
// saving and their print previews closed, a recording it started stopped, the tools' switches
// (hide all bars, freeze) off, and the document active() gives made active.
void RestoreAfter(const std::set<CDocument*>& before, CDocument* (*active)());

// One entry of the main frame's menu bar as the user sees it after the popup opened (its update
// handlers ran): the path of captions ("&Data|&Filter|&Hot Spot"), the command id and its state.
struct MenuEntry {
    std::string path;
    UINT id = 0;
    bool enabled = false;
    bool checked = false;
};
// Every command entry of the main frame's menu bar now, each popup opened as a person opens it
// (WM_INITMENUPOPUP to the frame), in menu order.
std::vector<MenuEntry> MenuEntries();
// Entries a walk of the menus leaves alone: Exit ends the program, and the Window menu's list of
// open windows only activates them.
bool LeftAloneByWalks(UINT id);
// Clicks the main window's menu bar on its first menu, as a person does; true when a menu opened
// (and it is closed again).
bool MenuOpensOnClick();
// The entry of the caption path ("&Data|&Filter|&Hot Spot", "&" optional), if the menu holds it.
bool FindMenuEntry(const std::string& path, MenuEntry* entry);

// One button of a tool bar of the main frame (docked or floating) as it shows now.
struct BarButton {
    std::string bar;
    HWND barWindow = nullptr;
    UINT id = 0;
    bool enabled = false;
};
std::vector<BarButton> BarButtons();
// Presses the button with the mouse (down and up over its middle).
void Press(const BarButton& button);

// Every window below the window, in order.
std::vector<HWND> Descendants(HWND window);
// A click of the left button at the point of the window's client area as the mouse gives it (the
// press through the window layer's gate, the release waiting in the queue for whoever tracks it),
// then the messages run.
void Click(HWND window, POINT at);
// A key (a Qt key code) typed where the keyboard is, as the window system delivers it, with Alt
// held when alt is set; then the messages run.
void Type(int key, bool alt = false);

// Chooses the command as the menu does: posted to the main frame as WM_COMMAND, then the messages
// run until the queue is quiet.
void Choose(UINT id);

// Runs act on the window of the caption once a modal loop shows it (from a timer of the GUI thread,
// which ends with it). Until then AnswerEverything leaves windows of that caption alone.
void WhenModal(const std::string& caption, std::function<void(HWND)> act);
// Closes the document without a question (its changes dropped) and runs the messages that follow.
void CloseUnsaved(CDocument* doc);

// Withdraws the waits for the caption that have not acted: a window that did not come must not
// leave a wait that answers the next one of that caption, nor keep AnswerEverything away from it.
void ForgetWhenModal(const std::string& caption);

// Shows the view in each of its colour modes in turn (its colour page refreshed, the messages run)
// and calls act with the mode; the mode it had comes back afterwards. Answers the number of modes.
long InEachColourMode(CLumwiseView* view, const std::function<void(long mode)>& act);

// The answer of a box of the type (MB_OKCANCEL ...) as its Cancel, No or only button gives it.
int CancelOf(UINT type);

// While it lives every message box is answered with its Cancel (No, else OK; with kNo: No where
// it has one) and every modal window (dialog, property sheet, file or colour chooser) is ended with
// Cancel or Escape; what was answered is kept.
class AnswerEverything
{
  public:
    enum Answer { kCancel, kNo };
    explicit AnswerEverything(Answer answer = kCancel);
    ~AnswerEverything();
    AnswerEverything(const AnswerEverything&) = delete;
    AnswerEverything& operator=(const AnswerEverything&) = delete;

    std::vector<std::string> boxes;   // texts of the message boxes
    std::vector<std::string> windows; // captions of the modal windows ended

  private:
    struct Private;
    Private* d;
};

// The recorder's lines from the index first (a line count read before) to its end.
std::vector<std::string> RecordedSince(LONG first);

// Reports the harness keeps of the program: hooks reported missing and exceptions that escaped a
// window procedure, since the start.
int MissingHookReportCount();
int EscapedExceptionCount();
std::vector<std::string> EscapedExceptions();

} // namespace qz::prog
