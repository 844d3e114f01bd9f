#pragma once
// What the dialog sources share with the rest of the window layer.

#include "mfc/windlg.h"
#include "mfc/winuser.h"

namespace lw::ui
{

// The filter of the thread's message loop for the dialogs DialogBox* runs: TRUE when the innermost
// one took the message as a navigation key.
BOOL ModalDialogPreTranslate(MSG* msg);

// A dialog whose navigation keys that filter handles while it runs modally: the dialogs of
// DialogBox*, and the own part of a file dialog, a child dialog of its window, whose procedure
// hands IDOK and IDCANCEL on to the file dialog.
class ModalDialogKeys
{
  public:
    explicit ModalDialogKeys(HWND dialog);
    ~ModalDialogKeys();
    ModalDialogKeys(const ModalDialogKeys&) = delete;
    ModalDialogKeys& operator=(const ModalDialogKeys&) = delete;

  private:
    HWND m_dialog;
};

// Control messages and styles the dialog manager speaks to items with (the controls answer them).
constexpr UINT kEmSetSel = 0x00B1;
constexpr UINT kBmClick = 0x00F5;
constexpr UINT kBmSetStyle = 0x00F4;
constexpr DWORD kBsPushButton = 0x0000;
constexpr DWORD kBsDefPushButton = 0x0001;
constexpr DWORD kBsAutoRadioButton = 0x0009;
constexpr DWORD kBsGroupBox = 0x0007;
constexpr DWORD kBsTypeMask = 0x000F;
constexpr DWORD kSsNoPrefix = 0x0080;

// Creates a dialog; modal: never shown here (the modal run shows it).
HWND CreateDialogFromTemplate(HINSTANCE instance, const DLGTEMPLATE* dialogTemplate, HWND parent,
                              DLGPROC proc, LPARAM initParam, bool modal);

// The classes of the window layer's own that dialogs may hold ("SysTabControl32").
void RegisterTabControl();

// The base units of a template's font.
SIZE TemplateBaseUnits(const DLGTEMPLATE& dialogTemplate);

// The focus to an item the way the dialog manager moves it (an edit's text is selected).
void DialogSetFocus(HWND dialog, HWND item);

} // namespace lw::ui
