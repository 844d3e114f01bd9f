// Projects and running by name: folders of .bas files, recorded macros, stop requests, hooks.
#include "VbaTest.h"

#include "KillAt.h"
#include "SafeSaveFaults.h"

#include "win32/debug.h"
#include "win32/hooks.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace
{

namespace fs = std::filesystem;

// Reads the file in binary mode, so the \r\n line ends that a save writes reach the comparisons
// unchanged. A file that can't be opened gives an empty string, not an error.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Fixture for tests that save and load projects on disk. Each test gets its own folder path, built
// from the process id and the test name, so tests running side by side in other processes don't
// touch each other's files.
class Projects : public VbaTest
{
  protected:
    void SetUp() override
    {
        VbaTest::SetUp();
        folder =
            fs::temp_directory_path() / ("vba_project_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier process with the same id may have left. The folder itself isn't
        // created here: a test either lets Save make it or calls create_directories before writing
        // files by hand.
        fs::remove_all(folder);
    }
    void TearDown() override
    {
        fs::remove_all(folder);
        VbaTest::TearDown();
    }
    // Runs a procedure by name and folds both outcomes into one string: the text of the result, or
    // "Error number module@line". A name that isn't found has no module or line, so it reads
    // "Error 35 @0".
    std::string RunText(const std::string& name)
    {
        lw::vba::Error error;
        CComVariant result;
        HRESULT hr = engine->Run(name, &error, {}, &result);
        if (FAILED(hr))
            return "Error " + std::to_string(error.number) + " " + error.module + "@" +
                   std::to_string(error.line);
        return lw::vba::VariantToText(result);
    }
    fs::path folder;
};

TEST_F(Projects, FolderRoundTrip)
{
    lw::vba::Project& project = engine->DefaultProject();
    project.AddModule("Module1", "Function One()\n One = 1\nEnd Function\nSub Hello()\nEnd Sub\n");
    project.AddModule(
        "Tools",
        "Private Sub Hidden()\r\nEnd Sub\r\nPublic Sub Shown()\r\nEnd Sub\r\nSub WithArgs(a)\r\nEnd Sub\r\n");
    ASSERT_TRUE(project.Save(folder.string()));
    std::string file = ReadFile(folder / "Tools.bas");
    // rfind with position 0 can match only at the very start, so this checks that the attribute
    // line is the first line of the file.
    EXPECT_EQ(file.rfind("Attribute VB_Name = \"Tools\"\r\n", 0), 0u) << file;
    EXPECT_NE(file.find("Public Sub Shown()\r\nEnd Sub\r\n"), std::string::npos);

    lw::vba::Project* loaded = engine->LoadProject(folder.string());
    ASSERT_NE(loaded, nullptr);
    // A loaded project takes its name from the last part of the folder path, which is also the
    // name that callers put in front of a module to run something in it.
    EXPECT_EQ(loaded->Name(), folder.filename().string());
    ASSERT_EQ(loaded->Modules().size(), 2u);
    // The lookup ignores case: "tools" finds the module saved as "Tools".
    lw::vba::Module* tools = loaded->FindModule("tools");
    ASSERT_NE(tools, nullptr);
    // The attribute line belongs to the file only. Loading strips it, so the text is equal to what
    // was put in before the save.
    EXPECT_EQ(tools->Text(), project.FindModule("Tools")->Text());
    // Macros lists only what a user can start directly: Hidden is private and WithArgs needs an
    // argument, so Shown alone remains. In Module1 the Function One is left out for the same
    // reason, as it isn't a Sub.
    EXPECT_EQ(tools->Macros(), std::vector<std::string>{"Shown"});
    EXPECT_EQ(loaded->FindModule("Module1")->Macros(), std::vector<std::string>{"Hello"});

    // A removed module's file goes at the next save.
    ASSERT_TRUE(loaded->RemoveModule("Module1"));
    // Save without a folder writes back to the folder that the project was loaded from.
    ASSERT_TRUE(loaded->Save());
    EXPECT_FALSE(fs::exists(folder / "Module1.bas"));
    EXPECT_TRUE(fs::exists(folder / "Tools.bas"));
    // A folder that doesn't exist gives a null project rather than an empty one, so callers have
    // to check the pointer.
    EXPECT_EQ(engine->LoadProject((folder / "missing").string()), nullptr);
}

TEST_F(Projects, ModuleNameComesFromTheAttributeLine)
{
    fs::create_directories(folder);
    std::ofstream(folder / "file.bas", std::ios::binary)
        << "Attribute VB_Name = \"Named\"\nFunction F()\n F = \"named\"\nEnd Function\n";
    lw::vba::Project* p = engine->LoadProject(folder.string());
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->FindModule("Named"), nullptr);
    // The full form of a name is project.module.procedure. The module part is "Named" from the
    // attribute line, not "file" from the file name.
    EXPECT_EQ(RunText(p->Name() + ".Named.F"), "named");
}

TEST_F(Projects, RecordedMacrosAreAppendedAndRun)
{
    lw::vba::Project& project = engine->DefaultProject();
    IDispatch* items = MakeItems();
    engine->AddGlobalObject("Items", items);
    // Gives up the test's own reference. The macros below still reach the object through the one
    // that the engine holds.
    items->Release();
    // AppendMacro creates the module on first use, picks the next free MacroN name and returns it.
    // The statements arrive with the recorder's trailing \r, which must not show up as an extra
    // line end in the text.
    std::string first =
        project.AppendMacro("Recorded", {"Items.Item(1).Name = \"x\"\r", "Items.Item(2).Name = \"y\"\r"});
    EXPECT_EQ(first, "Macro1");
    std::string second = project.AppendMacro("Recorded", {"Items(3).Name = Items(1).Name & Items(2).Name\r"});
    EXPECT_EQ(second, "Macro2");
    // Pins the exact layout: four spaces before a statement, \r\n after every line and one blank
    // line between two procedures.
    EXPECT_EQ(project.FindModule("Recorded")->Text(),
              "Sub Macro1()\r\n    Items.Item(1).Name = \"x\"\r\n    Items.Item(2).Name = "
              "\"y\"\r\nEnd Sub\r\n\r\nSub Macro2()\r\n    Items(3).Name = "
              "Items(1).Name & Items(2).Name\r\nEnd Sub\r\n");
    // A Sub leaves the result empty, hence the empty text on success. The three calls use the
    // three accepted forms: procedure, module.procedure and project.module.procedure.
    EXPECT_EQ(RunText("Macro1"), "");
    EXPECT_EQ(RunText("Recorded.Macro2"), "");
    EXPECT_EQ(RunText("Project.Recorded.Macro2"), "");
    project.AddModule("Check", "Function Third()\n Third = Items(3).Name\nEnd Function\n");
    // Macro1 named the first two items "x" and "y", and Macro2 joined them into the third, so "xy"
    // shows that both ran, in this order.
    EXPECT_EQ(RunText("Third"), "xy");
    auto macros = engine->Macros();
    // Third is a Function and doesn't count as a macro, so only the two recorded ones are listed.
    ASSERT_EQ(macros.size(), 2u);
    EXPECT_EQ(macros[1].FullName(), "Project.Recorded.Macro2");
}

TEST_F(Projects, UnknownNamesFailWithoutRunningAnything)
{
    engine->DefaultProject().AddModule("M", "Sub Known()\nEnd Sub\n");
    lw::vba::Error error;
    // The names cover an unknown procedure, module and project, the empty name, too many parts and
    // an empty part in the middle. Each gives E_FAIL with error 35, which sets it apart from a
    // procedure that was found but failed, where Run returns DISP_E_EXCEPTION.
    for (const char* name : {"Unknown", "M.Unknown", "Other.Known", "Project.Other.Known", "Nope.M.Known", "",
                             "a.b.c.d", "M..Known"}) {
        EXPECT_EQ(engine->Run(name, &error), E_FAIL) << name;
        EXPECT_EQ(error.number, 35) << name;
    }
    EXPECT_EQ(engine->Run("m.known", &error), S_OK);
}

TEST_F(Projects, CompileErrorsNameModuleAndLine)
{
    engine->DefaultProject().AddModule("Good", "Sub Fine()\nEnd Sub\n");
    engine->DefaultProject().AddModule("Bad", "Sub Broken()\n Dim x\n x = 1 +* 2\nEnd Sub\n");
    lw::vba::Error error;
    // The procedure exists but its module doesn't parse, so the failure is DISP_E_EXCEPTION. The
    // line is counted from 1 within the module: Sub is 1, Dim is 2 and the broken expression is 3.
    EXPECT_EQ(engine->Run("Broken", &error), DISP_E_EXCEPTION);
    EXPECT_EQ(error.module, "Bad");
    EXPECT_EQ(error.line, 3);
    EXPECT_EQ(error.text, "Expected: expression");
    lw::vba::Error check;
    // Check finds the same error at the same line without running anything, and the broken module
    // doesn't affect the check of its neighbour.
    EXPECT_FALSE(engine->DefaultProject().FindModule("Bad")->Check(&check));
    EXPECT_EQ(check.line, 3);
    EXPECT_TRUE(engine->DefaultProject().FindModule("Good")->Check());
    // Fixing the text fixes the run.
    engine->DefaultProject().FindModule("Bad")->SetText("Sub Broken()\nEnd Sub\n");
    EXPECT_EQ(engine->Run("Broken", &error), S_OK);
}

TEST_F(Projects, RuntimeErrorsNameModuleAndLine)
{
    engine->DefaultProject().AddModule("Calc", "Function Inner(d)\n\n Inner = 1 / d\nEnd Function\n"
                                               "Sub Outer()\n Dim v\n v = Inner(0)\nEnd Sub\n");
    EXPECT_EQ(RunText("Outer"), "Error 11 Calc@3");
    EXPECT_EQ(engine->LastError().text, "Division by zero");
}

TEST_F(Projects, StopRequestFromAnotherThreadEndsALoop)
{
    engine->DefaultProject().AddModule("Loop", "Sub Forever()\n Dim i\n Do\n  i = i + 1\n Loop\nEnd Sub\n");
    // The stop is asked for once the loop runs.
    std::atomic<bool> running{false};
    // The hook is called as statements run, so the flag turns true only when a run is under way.
    // It is atomic because the other thread reads it.
    engine->SetStatementHook([&](const lw::vba::Module&, int) { running = true; });
    std::thread stopper([&] {
        // Waiting is needed because a stop requested while nothing runs is dropped. Asked for too
        // early, it would leave Forever looping without end.
        while (!running)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        engine->RequestStop();
    });
    lw::vba::Error error;
    HRESULT hr = engine->Run("Forever", &error);
    // The thread uses locals by reference, so it has to end before they go. The statement hook,
    // which also refers to them, is taken off next.
    stopper.join();
    engine->SetStatementHook(nullptr);
    EXPECT_EQ(hr, E_ABORT);
    EXPECT_EQ(error.number, 18);
    EXPECT_EQ(error.module, "Loop");
    EXPECT_GE(error.line, 3);
    EXPECT_FALSE(engine->StopRequested()); // cleared with the end of the run
}

TEST_F(Projects, StopIsNotTrappedAndDoEventsCallsTheHook)
{
    // The loop traps its errors with On Error Resume Next. If a stop were an ordinary error, the
    // handler would swallow it and Spin would never return.
    engine->DefaultProject().AddModule(
        "Loop", "Public n\nSub Spin()\n On Error Resume Next\n Do\n  n = n + 1\n  DoEvents\n Loop\nEnd Sub\n"
                "Function Depth()\n Depth = n\nEnd Function\n");
    int calls = 0;
    engine->SetDoEventsHook([&] {
        EXPECT_EQ(engine->RunDepth(), 1);
        // The 100th call asks for the stop from inside the run. Both counts stay at 100 because
        // the run ends before the next pass: n is raised just before each DoEvents, so it matches
        // the number of calls.
        if (++calls == 100)
            engine->RequestStop();
    });
    lw::vba::Error error;
    EXPECT_EQ(engine->Run("Spin", &error), E_ABORT);
    EXPECT_EQ(calls, 100);
    // The module's variable keeps its value after the aborted run, and a new run can read it. The
    // earlier stop is used up and doesn't end this one.
    EXPECT_EQ(RunText("Depth"), "100");
    EXPECT_EQ(engine->RunDepth(), 0);
}

TEST_F(Projects, DoEventsWithoutHookIsReported)
{
    // The count is read first and compared by its difference, so reports made before this test
    // don't matter.
    unsigned before = lw::MissingHookReports("lw::vba::Engine DoEvents");
    engine->DefaultProject().AddModule("M", "Function F()\n DoEvents\n F = 1\nEnd Function\n");
    EXPECT_EQ(RunText("F"), "1");
    EXPECT_EQ(lw::MissingHookReports("lw::vba::Engine DoEvents"), before + 1);
}

TEST_F(Projects, MsgBoxGoesThroughTheHookOrTheMessageBoxLayer)
{
    engine->DefaultProject().AddModule(
        "M", "Function Ask()\n Ask = MsgBox(\"Go on?\", vbYesNo + vbQuestion, Title:=\"Q\")\nEnd Function\n");
    std::string seen;
    // The type is the sum of the two constants, vbYesNo 4 and vbQuestion 32, which makes 36. The
    // title arrives by name, after two positional arguments. The 6 returned is the Yes button and
    // becomes the value of MsgBox.
    engine->SetMessageBoxHook([&](const std::string& text, const std::string& title, UINT type) {
        seen = text + "|" + title + "|" + std::to_string(type);
        return 6;
    });
    EXPECT_EQ(RunText("Ask"), "6");
    EXPECT_EQ(seen, "Go on?|Q|36");
    // Without a hook: MessageBoxA, whose own handler answers here.
    engine->SetMessageBoxHook(nullptr);
    // Answers 7, the No button, only when the prompt is the expected one and 0 otherwise, so the
    // "7" below also proves that the text got through. The handler that was set before is kept and
    // put back at the end.
    auto previous = lw::SetMessageBoxHandler([](HWND, const char* text, const char*, UINT,
                                                void*) { return std::string(text) == "Go on?" ? 7 : 0; },
                                             nullptr);
    EXPECT_EQ(RunText("Ask"), "7");
    lw::SetMessageBoxHandler(previous, nullptr);
}

TEST_F(Projects, ArgumentsAndResultsOfRun)
{
    engine->DefaultProject().AddModule("M", "Function Twice(x)\n Twice = x * 2\nEnd Function\n");
    CComVariant arg(21L), result;
    // The error pointer is optional: a caller that needs only the HRESULT may pass null.
    EXPECT_EQ(engine->Run("Twice", nullptr, {arg}, &result), S_OK);
    EXPECT_EQ(lw::vba::VariantToText(result), "42");
    lw::vba::Error error;
    // One argument too many for Twice is refused with error 450 instead of being ignored.
    EXPECT_EQ(engine->Run("Twice", &error, {arg, arg}), DISP_E_EXCEPTION);
    EXPECT_EQ(error.number, 450);
}

} // namespace

namespace
{

// The shapes of the statements the recorder writes parse as macro text.
TEST_F(Projects, RecordedStatementShapesCompile)
{
    // The odd endings are deliberate: a recorded statement may end in blanks, \r or a tab, and one
    // entry may hold several statements divided by \r or a colon. None of the objects is
    // registered here, which is fine since only the syntax is checked.
    const char* statements[] = {
        "DataDocuments.ActiveDataDocument.Close \r",
        "DataDocuments.ActiveDataDocument.SaveAs \"/tmp/a \"\"b\"\".ids\", Format:=1, Compress:=True\r",
        "DataDocuments.ActiveDataDocument.Spots.ActiveSpot.Move -1,0\r",
        "DataDocuments.ActiveView.NewSpot(vkRectangle,37,15).Resize 54,20\r",
        "DataDocuments.ActiveView.ColorSettings.Best(0)  \r",
        "DataDocuments.ActiveView.ColorSettings.ColorMode = 2\r\t",
        "DataDocuments.ActiveView.ColorSettings.Visible(1) = False \r",
        "DataDocuments.ActiveView.TileToSkip = -3 \r",
        "DataDocuments.ActiveDataDocument.Views.New\r",
        "Set info = New DataInfo \rinfo.Title = \"x\"\rDataDocuments.New info \r",
        "DataDocuments(\"name\").Activate\r",
        "MainWindow.Left = 10: MainWindow.Top = 20\r",
    };
    for (const char* s : statements) {
        // All entries go into the same module, one macro each, so every Check also parses the
        // macros added before. If one shape fails, the later ones fail with it: look at the first
        // message.
        std::string name = engine->DefaultProject().AppendMacro("Recorded", {s});
        lw::vba::Error error;
        lw::vba::Module* m = engine->DefaultProject().FindModule("Recorded");
        EXPECT_TRUE(m->Check(&error)) << s << ": " << error.text << " @" << error.line;
    }
}

} // namespace

namespace
{

TEST_F(Projects, StopWhileNothingRunsIsDropped)
{
    engine->DefaultProject().AddModule("M",
                                       "Function F()\n F = 1\nEnd Function\n\nPrivate Sub G(a)\nEnd Sub\n");
    engine->RequestStop();
    // The request made before this run is gone when the run starts, so F finishes normally.
    EXPECT_EQ(RunText("F"), "1");
    EXPECT_EQ(engine->DefaultProject().FindModule("M")->ProcedureLine("g"), 5);
    EXPECT_EQ(engine->DefaultProject().FindModule("M")->ProcedureLine("F"), 1);
    EXPECT_EQ(engine->DefaultProject().FindModule("M")->ProcedureLine("H"), 0);
}

} // namespace

namespace
{

TEST_F(Projects, MacrosAreCreatedAndDeletedByName)
{
    lw::vba::Project& project = engine->DefaultProject();
    EXPECT_TRUE(project.AddMacro("Module1", "First", {"Debug.Print 1"}));
    EXPECT_TRUE(project.AddMacro("Module1", "Second"));
    // A macro name has to be new in the whole project, not just in its module, and case doesn't
    // count: "first" clashes with First in Module1.
    EXPECT_FALSE(project.AddMacro("Other", "first"));
    EXPECT_FALSE(project.AddMacro("Module1", "not a name"));
    lw::vba::Module* m = project.FindModule("Module1");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Text(), "Sub First()\r\n    Debug.Print 1\r\nEnd Sub\r\n\r\nSub Second()\r\nEnd Sub\r\n");
    // The blank line between the procedures goes with the removed one, so the remaining text
    // starts directly with Second.
    EXPECT_TRUE(m->RemoveProcedure("first"));
    EXPECT_EQ(m->Text(), "Sub Second()\r\nEnd Sub\r\n");
    EXPECT_FALSE(m->RemoveProcedure("First"));
    EXPECT_EQ(RunText("First"), "Error 35 @0");
    EXPECT_EQ(RunText("Second"), "");
    // No statements are needed to get a macro, and First or Second don't affect the numbering: it
    // still starts at Macro1.
    EXPECT_EQ(project.AppendMacro("Module1", {}), "Macro1");
}

} // namespace

namespace
{

TEST_F(Projects, CompileFindsUnknownNamesBeforeARun)
{
    lw::vba::Project& project = engine->DefaultProject();
    project.AddModule("A", "Sub One()\n Two 1\nEnd Sub\n");
    lw::vba::Error error;
    EXPECT_TRUE(project.FindModule("A")->Check(&error)); // the syntax is fine
    EXPECT_FALSE(engine->Compile(project, &error));
    EXPECT_EQ(error.number, 35);
    EXPECT_EQ(error.module, "A");
    EXPECT_EQ(error.line, 2);
    project.AddModule("B", "Sub Two(n)\nEnd Sub\n");
    // Names are looked up across the project: adding Two in module B is enough to make the
    // unchanged module A compile.
    EXPECT_TRUE(engine->Compile(project, &error));
}

} // namespace

namespace
{

TEST_F(Projects, SaveRemovesOnlyTheFilesOfItsOwnModules)
{
    lw::vba::Project& project = engine->DefaultProject();
    project.AddModule("Kept", "Sub A()\nEnd Sub\n");
    project.AddModule("Dropped", "Sub B()\nEnd Sub\n");
    ASSERT_TRUE(project.Save(folder.string()));
    // Written past the project, into its folder. A save that cleared every .bas file without a
    // matching module would delete it.
    std::ofstream(folder / "Foreign.bas") << "Sub C()\nEnd Sub\n";
    ASSERT_TRUE(project.RemoveModule("Dropped"));
    ASSERT_TRUE(project.Save());
    EXPECT_TRUE(fs::exists(folder / "Kept.bas"));
    EXPECT_FALSE(fs::exists(folder / "Dropped.bas"));
    EXPECT_TRUE(fs::exists(folder / "Foreign.bas")); // not the project's: it stays
    // Saved elsewhere, nothing of the first folder goes.
    fs::path other = folder / "copy";
    // The target is a new folder inside the first one, so TearDown removes both. Kept.bas must
    // then exist in each of them.
    ASSERT_TRUE(project.Save(other.string()));
    EXPECT_TRUE(fs::exists(folder / "Kept.bas"));
    EXPECT_TRUE(fs::exists(other / "Kept.bas"));
}

} // namespace

namespace
{

TEST_F(Projects, FilesWithBadModuleNamesAreNeverRemoved)
{
    fs::create_directories(folder);
    // The attribute holds a path instead of a module name, so the loader falls back to the file
    // name, "Good". The next file claims that same name in its attribute and is left out.
    std::ofstream(folder / "Good.bas") << "Attribute VB_Name = \"../../Evil\"\nSub A()\nEnd Sub\n";
    std::ofstream(folder / "bad name.bas") << "Attribute VB_Name = \"Good\"\nSub B()\nEnd Sub\n";
    std::string text;
    lw::vba::Project* p = engine->LoadProject(folder.string(), &text);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->Modules().size(), 1u); // "Good" from its file name; the second name is taken
    EXPECT_EQ(p->Modules()[0]->Name(), "Good");
    // The load still succeeds; the file that was left out is named in the message text.
    EXPECT_NE(text.find("bad name.bas"), std::string::npos);
    ASSERT_TRUE(p->Save());
    // The project never took this file in as a module, so its save must not treat it as one that
    // was removed.
    EXPECT_TRUE(fs::exists(folder / "bad name.bas"));
    // This is where "../../Evil" would lead from the project's folder if the attribute were used
    // as a path.
    EXPECT_FALSE(fs::exists(folder.parent_path().parent_path() / "Evil.bas"));
}

} // namespace

namespace
{

// A save writes every module's new file before any goes into place: a failure or a kill keeps every
// old module (never modules of two saves), and a failure leaves no temporary.
TEST_F(Projects, ASaveThatFailsOrIsKilledKeepsEveryOldModule)
{
    lw::vba::Project& project = engine->DefaultProject();
    project.AddModule("Alpha", "Sub A()\nEnd Sub\n");
    project.AddModule("Beta", "Sub B()\nEnd Sub\n");
    ASSERT_TRUE(project.Save(folder.string()));
    const auto before = lw::test::FolderContents(folder.string());
    project.FindModule("Alpha")->SetText("Sub A()\n    A = 2\nEnd Sub\n");
    // The long comment line makes Beta's new file larger than 20000 bytes, so the limits 100 and
    // 10000 are reached in the middle of writing it. Alpha's file stays below 100 bytes, so only
    // the limit 0 can interrupt that one.
    project.FindModule("Beta")->SetText("Sub B()\n" + std::string(20000, '\'') + "\nEnd Sub\n");

    for (uint64_t bytes : {0, 100, 10000}) {
        lw::test::SetFolderContents(folder.string(), before);
        EXPECT_TRUE(
            lw::test::RunKilledAt(lw::test::KillPoint::WhenAFileGrowsPast(bytes), [&] { project.Save(); }));
        // Only the two module files are compared after a kill, because a killed process has no
        // chance to clear its temporaries. The failures below are held to more: the whole folder
        // has to be as before.
        EXPECT_EQ(ReadFile(folder / "Alpha.bas"), before.at("Alpha.bas"))
            << "killed past " << bytes << " bytes";
        EXPECT_EQ(ReadFile(folder / "Beta.bas"), before.at("Beta.bas"))
            << "killed past " << bytes << " bytes";
    }
    bool saved = false;
    std::string text;
    // The three callbacks put the old folder back, try the save, and check the outcome of the
    // failed step. A failed save has to return false, name the folder in its message and leave no
    // trace there.
    lw::test::SafeSaveFaults::ForEachStep([&] { lw::test::SetFolderContents(folder.string(), before); },
                                          [&] { saved = project.Save(std::string(), &text); },
                                          [&](const std::string& step) {
                                              EXPECT_FALSE(saved) << step;
                                              EXPECT_NE(text.find(folder.string()), std::string::npos)
                                                  << text;
                                              EXPECT_EQ(lw::test::FolderContents(folder.string()), before)
                                                  << step;
                                          });
    // The failed attempts must not mark the modules as saved: a plain Save still writes the
    // changed text.
    ASSERT_TRUE(project.Save());
    EXPECT_NE(ReadFile(folder / "Alpha.bas").find("A = 2"), std::string::npos);
}

} // namespace

namespace
{

// Killed at any step of a save, renames included, the folder read at the next start holds every
// module of one save: the old set or the new one, with a dropped module gone only in the new one.
TEST_F(Projects, AKillAtAnyStepLeavesTheModulesOfOneSave)
{
    lw::vba::Project& project = engine->DefaultProject();
    project.AddModule("Alpha", "Sub A()\n    A = 1\nEnd Sub\n");
    project.AddModule("Beta", "Sub B()\n    B = 1\nEnd Sub\n");
    project.AddModule("Gamma", "Sub G()\nEnd Sub\n");
    ASSERT_TRUE(project.Save(folder.string()));
    const auto before = lw::test::FolderContents(folder.string());
    // The second save mixes all kinds of change: Alpha and Beta get new text, Gamma goes and Delta
    // comes. Both sets hold three modules, so the count alone can't tell them apart.
    project.FindModule("Alpha")->SetText("Sub A()\n    A = 2\nEnd Sub\n");
    project.FindModule("Beta")->SetText("Sub B()\n    B = 2\nEnd Sub\n");
    ASSERT_TRUE(project.RemoveModule("Gamma"));
    project.AddModule("Delta", "Sub D()\nEnd Sub\n");

    // Loads the folder into a fresh project, as the next start would, and returns the text by
    // module name. The project is removed again so that the next call can use the same name.
    const auto modulesRead = [&] {
        lw::vba::Project& read = engine->AddProject("Read");
        std::string text;
        EXPECT_TRUE(read.Load(folder.string(), &text)) << text;
        std::map<std::string, std::string> modules;
        for (lw::vba::Module* m : read.Modules())
            modules[m->Name()] = m->Text();
        engine->RemoveProject("Read");
        return modules;
    };
    lw::test::SetFolderContents(folder.string(), before);
    const auto old = modulesRead();
    ASSERT_EQ(old.size(), 3u);
    int kills = 0;
    // There is no fixed number of steps: the loop kills at step 0, 1, 2 and so on until a save
    // gets through without being killed, which ends it.
    for (uint64_t step = 0;; ++step) {
        lw::test::SetFolderContents(folder.string(), before);
        if (!lw::test::RunKilledAt(lw::test::KillPoint::AtSafeSaveStep(step), [&] { project.Save(); }))
            break;
        ++kills;
        const auto read = modulesRead();
        const bool isOld = read == old;
        // Three modules that include Alpha, Beta and Delta leave no room for Gamma. A mix, such as
        // the new Alpha beside the old Beta, matches neither set and fails the test.
        const bool isNew = read.size() == 3 && read.count("Delta") && read.count("Alpha") &&
                           read.at("Alpha").find("A = 2") != std::string::npos && read.count("Beta") &&
                           read.at("Beta").find("B = 2") != std::string::npos;
        EXPECT_TRUE(isOld || isNew) << "killed at step " << step;
        // This comes after modulesRead on purpose: the kill may leave files whose names start with
        // a dot, and the load must have dealt with them.
        for (const auto& [name, text] : lw::test::FolderContents(folder.string()))
            EXPECT_NE(name[0], '.') << name << " left after a kill at step " << step;
    }
    // Without this the test would pass without testing anything if the first save were never
    // killed.
    EXPECT_GT(kills, 4);
}

} // namespace
