// The program's shortcut keys: their list, bar, menu command and the keys pressed in the main
// window.

#include "ProgramKeys.h"

#include "VbaHost.h"
#include "VkVbaAppSlave.h"

#include "KeyDialogs.h"
#include "LwControlBar.h"
#include "VkMenu.h"

#include "mfc/CFrameWnd.h"
#include "mfc/CWinApp.h"
#include "mfc/debug.h"
#include "mfc/winuser.h"
#include "win32/errortext.h"

#include <string>

namespace
{

// The one live instance: set once its window exists and cleared in PostNcDestroy just before the
// object deletes itself. The functions below treat null as "no shortcut keys".
qz::CProgramKeys* g_pKeys = nullptr;

bool HasFunctionKey(const CKeyList& list);

// The bar shows while a function key is defined, as at the start; the layout keeps what it shows.
void ShowBarForKeys(CKeyList& list)
{
    CFKeyBar& bar = list.m_bar;
    CFrameWnd* frame = bar.GetSafeHwnd() ? bar.GetDockingFrame() : nullptr;
    if (!frame)
        return;
    const bool show = HasFunctionKey(list);
    // The style bit is compared, not IsWindowVisible, which would also be false while a parent is
    // hidden. The layout is marked as changed only when the bar really switches.
    if (show != ((bar.GetStyle() & WS_VISIBLE) != 0)) {
        frame->ShowControlBar(&bar, show ? TRUE : FALSE, FALSE);
        CLwControlBar::g_bStateChanged = 1;
    }
}

void StoreKeys(CKeyList& list)
{
    // Called back with the list that was edited; a list other than the program's own is not
    // written to the profile.
    if (!g_pKeys || &list != &g_pKeys->m_keys)
        return;
    ShowBarForKeys(list);
    if (!list.SetProfile(qz::kKeysSection, g_pKeys->m_strFile)) {
        // The error code is taken at once, since later calls could overwrite it before the text is
        // built.
        const DWORD error = ::GetLastError();
        CString text;
        text.Format("The shortcut keys could not be saved to %s: %s",
                    static_cast<const char*>(g_pKeys->m_strFile), lw::SystemErrorText(error).c_str());
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    }
}

bool HasFunctionKey(const CKeyList& list)
{
    for (int i = 0; i < list.GetSize(); ++i) {
        // 0x70 to 0x7B are the virtual keys F1 to F12; F13 (0x7C) does not count and leaves the
        // bar hidden.
        if (list[i].VirtualKey() >= 0x70 && list[i].VirtualKey() <= 0x7B)
            return true;
    }
    return false;
}

} // namespace

BEGIN_MESSAGE_MAP(qz::CProgramKeys, CWnd)
ON_COMMAND(qz::CProgramKeys::kConfigureCommand, &qz::CProgramKeys::OnConfigure)
ON_WM_DESTROY()
END_MESSAGE_MAP()

void qz::CProgramKeys::OnConfigure()
{
    ConfigureKeys();
}

void qz::CProgramKeys::OnDestroy()
{
    // Takes back what CreateProgramKeys registered while m_hWnd is still valid: the key list with
    // its StoreKeys callback first, then the menu command.
    lw::SetConfiguredKeyList(nullptr, nullptr);
    LwLoadMenu(kConfigureCommand, kKeysMenuPath, m_hWnd, 1, nullptr);
    // The bar refers to the list: its window goes first.
    if (m_keys.m_bar.GetSafeHwnd())
        m_keys.m_bar.DestroyWindow();
    CWnd::OnDestroy();
}

void qz::CProgramKeys::PostNcDestroy()
{
    if (g_pKeys == this)
        g_pKeys = nullptr;
    delete this;
}

BOOL qz::CreateProgramKeys(CFrameWnd* frame, const char* file)
{
    // A later call keeps the window and the bar and only exchanges file and keys; frame then
    // merely has to be non-null. With an empty file name the keys in memory stay as they are.
    if (g_pKeys && frame) {
        // A new start-up profile: its keys, written to its file from now on.
        g_pKeys->m_strFile = file ? file : "";
        if (!g_pKeys->m_strFile.IsEmpty())
            g_pKeys->m_keys.GetProfile(kKeysSection, g_pKeys->m_strFile);
        ShowBarForKeys(g_pKeys->m_keys);
        return TRUE;
    }
    if (!frame)
        return FALSE;
    auto* keys = new CProgramKeys;
    keys->m_strFile = file ? file : "";
    if (!keys->CreateEx(0, nullptr, "Shortcut Keys", WS_CHILD, CRect(0, 0, 0, 0), frame, 0)) {
        delete keys;
        return FALSE;
    }
    // Set before StoreKeys is registered below, because that callback ignores every list while
    // this pointer is null.
    g_pKeys = keys;
    if (!keys->m_strFile.IsEmpty())
        keys->m_keys.GetProfile(kKeysSection, keys->m_strFile);
    const BOOL bar = keys->m_keys.m_bar.Create();
    // The keys must have been read by now, as they decide whether the bar shows. Hiding it here
    // directly, not through ShowBarForKeys, does not mark the layout as changed.
    if (bar && !HasFunctionKey(keys->m_keys))
        frame->ShowControlBar(&keys->m_keys.m_bar, FALSE, FALSE);
    lw::SetConfiguredKeyList(&keys->m_keys, &StoreKeys);
    LwLoadMenu(CProgramKeys::kConfigureCommand, kKeysMenuPath, keys->m_hWnd, 0, nullptr);
    // FALSE at this point means only that the bar could not be made; the keys and the menu command
    // are active all the same.
    return bar;
}

void qz::ShowProgramKeysBar()
{
    if (g_pKeys)
        ShowBarForKeys(g_pKeys->m_keys);
}

qz::CProgramKeys* qz::ProgramKeys()
{
    return g_pKeys;
}

BOOL qz::TranslateProgramKey(const MSG& msg)
{
    // Combinations with Alt, and F10, arrive as WM_SYSKEYDOWN, so both messages are accepted.
    if (!g_pKeys || !CKeyList::m_bEnable || (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN))
        return FALSE;
    int index = -1;
    const CString definition = g_pKeys->m_keys.KeyFindMacro(msg.hwnd, static_cast<UINT>(msg.wParam),
                                                            static_cast<long>(msg.lParam), index);
    // The index, not the text, tells whether the key is defined: a key with an empty definition
    // runs nothing but is still consumed with TRUE.
    if (index < 0)
        return FALSE;
    // As the bar's button does: window paths run as the key (the bar shows it pressed), the rest
    // goes to the main window.
    if (definition.Left(7) == "Window.")
        g_pKeys->m_keys.KeyExecute(static_cast<UINT>(index));
    else if (!definition.IsEmpty())
        RunProgramKeyDefinition(definition);
    return TRUE;
}

LRESULT qz::RunProgramKeyDefinition(const char* definition)
{
    CString text = definition ? definition : "";
    text.TrimLeft();
    text.TrimRight();
    if (text.IsEmpty())
        return 0;
    // Tested before the text is cut at a semicolon, so a window statement is passed on whole. The
    // 1 says that it was handed over, not that it succeeded.
    if (IsWindowPathStatement(text)) {
        lw::RunKeyDefinition(text);
        return 1;
    }
    // A macro's name, as Application.Run takes it; what follows a ";" is not read.
    const int semicolon = text.Find(';');
    if (semicolon >= 0)
        text = text.Left(semicolon);
    // Removes the blanks that stood before the semicolon: "Align ; daily" is cut to "Align " and
    // then to "Align".
    text.TrimRight();
    MacroHost* host = GetMacroHost();
    if (!host) {
        AfxMessageBox("Macros are not running.", MB_OK | MB_ICONSTOP);
        return 0;
    }
    const HRESULT hr = host->RunMacro(text);
    if (SUCCEEDED(hr))
        return 1;
    CString message;
    // The most specific text wins: a macro that was not found is named, otherwise the host's last
    // error is shown if it has a text, and only then the general message.
    if (hr == kMacroNotFound)
        message = "Macro not found: " + text;
    else if (CVkVbaHost* vba = CVkVbaHost::Current(); vba && !vba->LastError().text.empty())
        message = vba->LastError().text.c_str();
    else
        message = "The macro failed: " + text;
    AfxMessageBox(message, MB_OK | MB_ICONSTOP);
    return 0;
}
