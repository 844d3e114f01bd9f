#pragma once
// The macro engine: a Visual Basic subset over IDispatch and the type descriptions of the
// automation layer. Modules of Sub and Function, grouped into projects (folders of .bas files), run
// by name on the calling thread; objects reach scripts as named global objects.
//
//   lw::vba::Engine engine;
//   engine.AddGlobalObject("Application", app, true); // its members reachable unqualified
//   engine.AddTypeLibrary(lib);                        // enumeration values, classes for New
//   engine.DefaultProject().AddModule("Module1", "Sub Hello()\r  MsgBox \"Hi\"\rEnd Sub\r");
//   lw::vba::Error error;
//   HRESULT hr = engine.Run("Module1.Hello", &error);
//
// THREAD-SAFETY: an engine is used by one thread, except RequestStop, which any thread may call.

#include "vba/export.h"

#include "com/dispatch.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lw
{
class TypeLibDesc;
}

namespace lw::vba
{

// Error numbers a macro sees in Err.Number.
enum ErrorNumber : long {
    kErrReturnWithoutGoSub = 3,
    kErrInvalidCall = 5,
    kErrOverflow = 6,
    kErrOutOfMemory = 7,
    kErrOutOfStack = 28,
    kErrSubscript = 9,
    kErrDivisionByZero = 11,
    kErrTypeMismatch = 13,
    kErrUserInterrupt = 18,
    kErrResumeWithoutError = 20,
    kErrNotDefined = 35,
    kErrObjectRequired = 424,
    kErrCantCreateObject = 429,
    kErrObjectNotSet = 91,
    kErrForLoopNotInitialised = 92,
    kErrNoSuchMember = 438,
    kErrWrongArgCount = 450,
    kErrArgNotOptional = 449,
    kErrNamedArgNotFound = 448,
    kErrSyntax = 1002, // compile errors ("Syntax error", "Expected: ..."): text says which
    kErrAutomation = 440,
};

// What ended a run: the error a macro did not handle, or a compile error.
struct Error {
    long number = 0;        // 0: no error
    std::string text;       // the message, e.g. "Subscript out of range"
    std::string source;     // Err.Source (project name, or the object's source)
    std::string module;     // the module whose line failed ("" when no module ran)
    int line = 0;           // 1-based line in the module's text; 0 when none
    HRESULT hresult = S_OK; // the automation code behind it, when an object call failed
};

// The message of an error number ("Application-defined or object-defined error" for others).
QZVBA_API std::string ErrorText(long number);

class Engine;
class Project;

// One module: a name and its text (as the editor shows it, without the Attribute lines).
class QZVBA_API Module
{
  public:
    const std::string& Name() const;
    const std::string& Text() const;
    // Replaces the text; it is compiled again before the next run.
    void SetText(std::string text);
    Project& OwnerProject() const;
    // Compiles the text now; false with the first syntax error (its number, text and line).
    bool Check(Error* error = nullptr);
    // Names of the public Subs without parameters (the macros a user runs), in text order.
    std::vector<std::string> Macros();
    // Names of every Sub and Function in text order.
    std::vector<std::string> Procedures();
    // The 1-based line of the procedure's Sub or Function line; 0 when there is none.
    int ProcedureLine(std::string_view name);
    // Takes the procedure's lines (from its Sub or Function line to its End line, and one blank
    // line after them) out of the text; false when there is no such procedure.
    bool RemoveProcedure(std::string_view name);

    struct Impl;
    explicit Module(std::unique_ptr<Impl> impl);
    ~Module();
    Impl& impl() const { return *m_impl; }

  private:
    std::unique_ptr<Impl> m_impl;
};

// A project: modules kept in a folder as <module>.bas text files.
class QZVBA_API Project
{
  public:
    const std::string& Name() const;
    // The folder it was loaded from or saved to ("" for a new project).
    const std::string& Folder() const;
    Engine& OwnerEngine() const;

    std::vector<Module*> Modules() const;
    // By name, ignoring case; null when none.
    Module* FindModule(std::string_view name) const;
    // Adds a module (null when the name is empty, not a valid identifier or taken).
    Module* AddModule(std::string_view name, std::string text = {});
    // A new module named "Module<n>" with the lowest free n.
    Module& AddNewModule();
    bool RemoveModule(std::string_view name);

    // Reads every *.bas of folder (replacing the modules; the module name is the file's
    // Attribute VB_Name, else the file name). False with error text when the folder can't be read.
    bool Load(const std::string& folder, std::string* errorText = nullptr);
    // Writes every module as <name>.bas ("Attribute VB_Name = \"<name>\"" first, lines ending in
    // "\r\n"; each through a temporary file) and, in its own folder, removes the files it read or
    // wrote there whose modules are gone (other files stay). Empty folder: Folder().
    bool Save(const std::string& folder = {}, std::string* errorText = nullptr);

    // Appends a new public Sub of the given statements to the module (made when missing) and answers
    // its name: baseName followed by the lowest number from 1 that no procedure of the project uses
    // ("Macro1", "Macro2", ...). Each statement is one line or more; "\r"/"\n" line ends are
    // taken as they come and blank lines dropped.
    std::string AppendMacro(std::string_view moduleName, const std::vector<std::string>& statements,
                            std::string_view baseName = "Macro");
    // As AppendMacro with the name given; false (nothing changed) when the name is not an
    // identifier or a procedure of the project has it.
    bool AddMacro(std::string_view moduleName, std::string_view name,
                  const std::vector<std::string>& statements = {});

    struct Impl;
    explicit Project(std::unique_ptr<Impl> impl);
    ~Project();
    Impl& impl() const { return *m_impl; }

  private:
    std::unique_ptr<Impl> m_impl;
};

// A macro as the "Macros" list shows it.
struct MacroInfo {
    std::string project;
    std::string module;
    std::string name;
    // "project.module.macro"
    std::string FullName() const { return project + "." + module + "." + name; }
};

class QZVBA_API Engine
{
  public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Projects. The default project ("Project", or the name given) always exists; recording
    // writes into it.
    Project& DefaultProject();
    Project* FindProject(std::string_view name) const;
    Project& AddProject(std::string_view name);
    // Loads a project folder as a new project named after the folder's last component; null with
    // error text when the folder can't be read.
    Project* LoadProject(const std::string& folder, std::string* errorText = nullptr);
    bool RemoveProject(std::string_view name); // never the default project
    std::vector<Project*> Projects() const;
    // Every public parameterless Sub of every project.
    std::vector<MacroInfo> Macros() const;
    // Compiles every module of the project as a run would (names resolved too, so an unknown Sub is
    // found); false with the first error and its module and line.
    bool Compile(Project& project, Error* error = nullptr);

    // Global objects: name → object (a reference is kept). With membersGlobal the object's members
    // are reachable unqualified ("ActiveDocument" for "Application.ActiveDocument"), looked up after
    // the macro's own names. Adding a name again replaces the object.
    void AddGlobalObject(std::string_view name, IDispatch* object, bool membersGlobal = false);
    void RemoveGlobalObject(std::string_view name);
    // Enumeration constants and creatable classes (New <coclass>) of a type library.
    void AddTypeLibrary(ITypeLib* library);
    void AddTypeLibrary(const lw::TypeLibDesc& library);

    // Runs a macro by name: "macro", "module.macro" or "project.module.macro" (names ignore case;
    // an unqualified name is searched in the default project first, then the others). args go to
    // the procedure's parameters (a Function's value into result when given). S_OK on success;
    // else the error is filled: an unknown name is error 35 "Sub or Function not defined" (E_FAIL
    // without running anything), a compile error DISP_E_EXCEPTION with its module and line, an
    // unhandled run-time error DISP_E_EXCEPTION, a stop request E_ABORT with error 18.
    HRESULT Run(std::string_view name, Error* error = nullptr, const std::vector<VARIANT>& args = {},
                VARIANT* result = nullptr);
    // Runs statements as the body of a Sub in a scratch module of its own (not in any project);
    // module-level declarations are not allowed there. Same results as Run.
    HRESULT Execute(std::string_view statements, Error* error = nullptr);
    // The error of the last Run/Execute that failed (number 0 after a success).
    const Error& LastError() const;

    // Runs in progress (nested when a macro's object call runs another macro).
    int RunDepth() const;
    // Asks the running macros to stop: checked between statements, ends every run in progress with
    // error 18 "User interrupt occurred" (not trappable). Cleared when the outermost run starts and
    // ends, so a request while nothing runs is dropped.
    void RequestStop();
    bool StopRequested() const;

    // Hooks. DoEvents calls the DoEvents hook (unset: reported as missing and skipped). MsgBox calls
    // the message-box hook when set, else MessageBoxA with the owner window given here.
    void SetDoEventsHook(std::function<void()> hook);
    // Called between statements about every 50 ms while a macro runs, also in a loop that never
    // calls DoEvents: the host looks at its waiting input for a stop (Escape) without running it.
    void SetPollHook(std::function<void()> hook);
    // Called after a statement that called a member of an object, before the next statement runs:
    // the host finishes there the work such a call started (a document's workers), so each statement
    // finds the state the one before it left.
    void SetSettleHook(std::function<void()> hook);
    using MessageBoxHook = std::function<int(const std::string& text, const std::string& title, UINT type)>;
    void SetMessageBoxHook(MessageBoxHook hook);
    void SetMessageBoxOwner(HWND owner);
    // Debug.Print: the hook when set, else OutputDebugStringA (text with "\n" at the end).
    void SetDebugPrintHook(std::function<void(const std::string&)> hook);
    // Called before every statement of a running macro with its module and line (editor tracing);
    // usually unset.
    void SetStatementHook(std::function<void(const Module&, int line)> hook);
    // Called with the error that ended an event handler run while no macro ran (no caller sees it
    // then); unset: the error is only kept in LastError.
    void SetEventErrorHook(std::function<void(const Error&)> hook);

    struct Impl;
    Impl& impl() const { return *m_impl; }

  private:
    std::unique_ptr<Impl> m_impl;
};

// Text of a VARIANT as CStr gives it ("" for empty, "True"/"False" for booleans).
QZVBA_API std::string VariantToText(const VARIANT& value);

} // namespace lw::vba
