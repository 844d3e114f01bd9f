// Recording macros in the running program: each recording a macro of its own, kept beside the others.

#include "Program.h"

// Before any Qt header: Qt defines "slots".
#include "LumwiseApp.h"

#include "MacroEditor.h"
#include "MainFrm.h"
#include "VbaHost.h"
#include "res/resource.h"

#include "mfc/CWinApp.h"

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
