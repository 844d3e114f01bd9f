// Recording macros in the running program: each recording a macro of its own, kept beside the others.

#include "Program.h"

// Before any Qt header: Qt defines "slots".
#include "LumwiseApp.h"

#include "MacroEditor.h"
#include "MainFrm.h"
#include "VbaHost.h"
#include "res/resource.h"

#include "PumpUntil.h"
#include "mfc/CWinApp.h"
#include "mfc/qt_bridge.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenuBar>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace
{

CVkVbaHost* Host()
{
    auto* app = static_cast<CLumwiseApp*>(AfxGetApp());
    return app ? app->VbaHost() : nullptr;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One recording as a person makes it: Record, freeze and free the tool bars, Stop.
void RecordOne()
{
    qz::prog::Choose(ID_VBA_RECORD);
    qz::prog::Choose(ID_FREEZE_TOOLS);
    qz::prog::Choose(ID_FREEZE_TOOLS);
    qz::prog::Choose(ID_VBA_STOP_RECORDING);
}

} // namespace

TEST(Macros, EveryRecordingOfOneRunIsANewMacroBesideTheOnesBefore)
{
    CVkVbaHost* host = Host();
    ASSERT_NE(host, nullptr);
    ASSERT_NE(qz::prog::SampleDocument(), nullptr);
    lw::vba::Project& project = host->Engine().DefaultProject();
    auto macros = [&] {
        lw::vba::Module* module = project.FindModule("Recorded");
        return module ? module->Macros() : std::vector<std::string>();
    };
    const size_t before = macros().size();

    // The first stop shows the new macro in the editor; the later ones find it open.
    for (int i = 0; i < 3; ++i)
        RecordOne();
    EXPECT_EQ(macros().size(), before + 3);
    ASSERT_NE(host->ExistingEditor(), nullptr);

    // Closing the editor keeps them, and so does the file.
    host->ExistingEditor()->Close();
    EXPECT_EQ(macros().size(), before + 3);
    const std::string saved = ReadFile(std::string(static_cast<const char*>(host->MacroFolder())) + "/" +
                                       project.Name() + "/Recorded.bas");
    for (const std::string& name : macros())
        EXPECT_NE(saved.find("Sub " + name + "()"), std::string::npos) << name;
}

TEST(Macros, AnEditOfTheRecordedModuleInTheEditorIsKeptWithTheNextRecording)
{
    CVkVbaHost* host = Host();
    ASSERT_NE(host, nullptr);
    RecordOne();
    CMacroEditor* editor = host->ExistingEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->CurrentModule(), nullptr);
    CString text;
    editor->GetDlgItemText(IDC_MACRO_TEXT, text);
    text = "' kept\r\n" + text;
    editor->SetDlgItemText(IDC_MACRO_TEXT, text);
    const size_t before = editor->CurrentModule()->Macros().size();
    RecordOne();
    lw::vba::Module* module = host->Engine().DefaultProject().FindModule("Recorded");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->Macros().size(), before + 1);
    EXPECT_EQ(module->Text().rfind("' kept", 0), 0u);
}

// The gutter numbers the lines the edit shows: after a paste of many lines at the end, a turn of
// the wheel, and after the editor is closed and opened again on a macro far down its module.
TEST(Macros, TheGutterNumbersTheLinesTheEditShows)
{
    CVkVbaHost* host = Host();
    ASSERT_NE(host, nullptr);
    RecordOne();
    CMacroEditor* editor = host->ExistingEditor();
    ASSERT_NE(editor, nullptr);
    qz::prog::Settle();
    CWnd* edit = editor->GetDlgItem(IDC_MACRO_TEXT);
    ASSERT_NE(edit, nullptr);
    auto firstShown = [&] { return static_cast<int>(edit->SendMessage(EM_GETFIRSTVISIBLELINE, 0, 0)) + 1; };

    std::string lines;
    for (int i = 0; i < 60; ++i)
        lines += "' pasted " + std::to_string(i) + "\r\n";
    QGuiApplication::clipboard()->setText(QString::fromStdString(lines));
    const LRESULT end = edit->SendMessage(WM_GETTEXTLENGTH, 0, 0);
    edit->SendMessage(EM_SETSEL, static_cast<WPARAM>(end), end);
    edit->SendMessage(WM_PASTE, 0, 0);
    ASSERT_GT(edit->SendMessage(EM_GETLINECOUNT, 0, 0), 60);
    ASSERT_GT(firstShown(), 1) << "the edit follows the caret to the end";
    EXPECT_TRUE(qz::prog::PumpUntil([&] { return editor->GutterShown().first == firstShown(); }, 3000))
        << "the gutter begins at " << editor->GutterShown().first << ", the edit at " << firstShown();
    EXPECT_GE(editor->GutterShown().second, static_cast<int>(edit->SendMessage(EM_GETLINECOUNT, 0, 0)) - 1);

    // The wheel scrolls the edit back up.
    const int scrolled = firstShown();
    edit->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 2 * WHEEL_DELTA), 0);
    ASSERT_LT(firstShown(), scrolled);
    EXPECT_TRUE(qz::prog::PumpUntil([&] { return editor->GutterShown().first == firstShown(); }, 3000))
        << "the gutter begins at " << editor->GutterShown().first << ", the edit at " << firstShown();

    // Opened again on the last recorded macro: below the pasted lines, so the edit scrolls to it.
    RecordOne();
    host->ExistingEditor()->Close();
    lw::vba::Module* module = host->Engine().DefaultProject().FindModule("Recorded");
    ASSERT_NE(module, nullptr);
    const std::string last = module->Macros().back();
    ASSERT_TRUE(host->Editor().ShowMacro(("Recorded." + last).c_str()));
    editor = host->ExistingEditor();
    edit = editor->GetDlgItem(IDC_MACRO_TEXT);
    ASSERT_GT(firstShown(), 1);
    EXPECT_TRUE(qz::prog::PumpUntil([&] { return editor->GutterShown().first == firstShown(); }, 3000))
        << "the gutter begins at " << editor->GutterShown().first << ", the edit at " << firstShown();

    // The pasted lines go again, so the module stays as the other tests expect it.
    editor->Close();
    std::string text = module->Text();
    for (size_t at; (at = text.find("' pasted ")) != std::string::npos;)
        text.erase(at, text.find('\n', at) + 1 - at);
    module->SetText(text);
    host->SaveProjects();
}

namespace
{

// The editor is a tool window of the main window: transient for it, so it stays above it when the
// main window is clicked, and its first place leaves the main window's menu bar free, also once a
// window manager has put its frame around it.
TEST(Macros, TheEditorStaysAboveTheMainWindowAndLeavesItsMenuBarFree)
{
    CVkVbaHost* host = Host();
    ASSERT_NE(host, nullptr);
    if (CMacroEditor* open = host->ExistingEditor())
        open->Close();
    qz::prog::Choose(ID_VBA_EDITOR);
    CMacroEditor* editor = host->ExistingEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(::IsWindowVisible(editor->m_hWnd));
    HWND main = qz::prog::Frame()->m_hWnd;
    EXPECT_EQ(::GetWindow(editor->m_hWnd, GW_OWNER), main);
    QWidget* editorWidget = lw::WidgetOfWindow(editor->m_hWnd);
    QWidget* mainWidget = lw::WidgetOfWindow(main);
    ASSERT_TRUE(editorWidget && mainWidget && editorWidget->windowHandle());
    EXPECT_EQ(editorWidget->windowHandle()->transientParent(), mainWidget->windowHandle());

    QMenuBar* bar = mainWidget->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    const int barBottom = bar->mapToGlobal(QPoint(0, bar->height())).y();
    // A window manager frames it a little later, and the window goes in by its frame then.
    if (lw::HasDisplay())
        lw::uitest::PumpUntil([&] { return editorWidget->frameGeometry().top() >= barBottom; }, 3000);
    EXPECT_GE(editorWidget->frameGeometry().top(), barBottom)
        << "the editor's frame " << editorWidget->frameGeometry().top() << ", the menu bar's bottom "
        << barBottom;

    // The main window brought up keeps the editor above it.
    ::SetWindowPos(main, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    bool above = false;
    for (HWND h = ::GetWindow(main, GW_HWNDPREV); h && !above; h = ::GetWindow(h, GW_HWNDPREV))
        above = h == editor->m_hWnd;
    EXPECT_TRUE(above);
    editor->Close();
}

} // namespace
