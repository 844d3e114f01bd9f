#pragma once
// The engine's inner types: compiled modules, procedures, expressions and the running frame.

#include "Value.h"

#include "vba/engine.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct IConnectionPoint;

namespace lw::vba
{

struct Frame;
struct Procedure;
struct CompiledModule;
class Interp;

// A compile error: where and what.
struct CompileError {
    int line = 0;
    std::string text;
    long number = kErrSyntax;
};

struct Expr {
    int line = 0;
    int depth = 1; // of the tree below it, this node included
    virtual ~Expr() = default;
    virtual Value Eval(Frame& frame) = 0;
    // The storage of a plain variable (for ByRef, For and in-place use); null otherwise.
    virtual Value* Ref(Frame&) { return nullptr; }
};
using ExprPtr = std::unique_ptr<Expr>;

struct Arg {
    ExprPtr expr;     // null: left out ("f(1, , 3)")
    std::string name; // named argument ("Title:=...")
};

enum class Op {
    Nop,
    Eval,        // a: expression evaluated as a statement (a call)
    Assign,      // a = b (flag: Set)
    Jump,        // to target
    JumpIfFalse, // a false: to target
    ForInit,     // a counter, b start, c end, d step; slot hidden end, slot+1 step; false: to target
    ForNext,     // a counter; slot as ForInit; in range: to target
    ForEachInit, // a variable, b collection; slot state; empty: to target
    ForEachNext, // a variable; slot; next element: to target
    SetSlot,     // slot = a (With, Select Case)
    ClearSlot,   // slot emptied
    OnError,     // mode: 0 GoTo 0, 1 Resume Next, 2 GoTo target
    Resume,      // mode: 0 Resume (same), 1 Resume Next, 2 Resume target
    Return,      // Exit Sub/Function, End Sub/Function
    End,         // End: every run stops
    ReDim,       // a: variable (Name expression), bounds in exprs (pairs lower, upper), flag Preserve
    DimArray,    // a: variable, bounds in exprs, elemType
    Print,       // Debug.Print: exprs with seps
    Erase,       // a: variable
};

struct Instr {
    Op op = Op::Nop;
    int line = 0;
    ExprPtr a, b, c, d;
    std::vector<ExprPtr> exprs;
    std::string seps; // Print: ';' ',' or ' ' after each expression
    int slot = -1;
    int target = -1;
    int mode = 0;
    bool flag = false;
    VARTYPE type = VT_EMPTY;
    IRecordInfo* record = nullptr; // ReDim of an array of records
    std::string label;             // GoTo/Resume label until linked
};

struct Variable {
    std::string name;
    VARTYPE type = VT_EMPTY;       // VT_EMPTY: Variant; VT_DISPATCH: Object or a class; VT_RECORD: a type
    IRecordInfo* record = nullptr; // VT_RECORD: its type (held by its module or the engine)
    bool isArray = false;          // declared with ()
    bool isPublic = false;
    bool withEvents = false;
    bool isConst = false;
    bool autoNew = false;        // As New <class>
    std::string className;       // As <class>, As New <class>
    std::vector<ExprPtr> bounds; // fixed bounds: lower, upper pairs
    ExprPtr constExpr;
    Value constValue;
    int line = 0;
    int staticOf = -1; // a Static local: its module variable
};

struct Param {
    std::string name;
    bool byRef = true;
    bool optional = false;
    bool paramArray = false;
    VARTYPE type = VT_EMPTY;
    IRecordInfo* record = nullptr;
    ExprPtr defaultExpr;
    Value defaultValue;
};

struct Procedure {
    std::string name;
    bool isFunction = false;
    bool isPublic = true;
    int line = 0;
    VARTYPE resultType = VT_EMPTY;
    IRecordInfo* resultRecord = nullptr;
    std::string resultClass; // As <type or class>
    std::vector<Param> params;
    // Slots: parameters first, then declared locals, then hidden and implicit ones.
    std::vector<Variable> locals;
    std::vector<Instr> code;
    std::map<std::string, int> labels; // lower-case label → instruction
    CompiledModule* module = nullptr;
    int FindLocal(std::string_view name) const;

  private:
    // Lower-case name → first slot, of locals[0, indexed): a procedure may have very many names.
    mutable std::unordered_map<std::string, int> m_localIndex;
    mutable size_t m_indexed = 0;
};

// The name in lower case, as names compare.
std::string NameKey(std::string_view name);

// Where a WithEvents variable is connected.
struct EventConnection {
    IConnectionPoint* point = nullptr;
    DWORD cookie = 0;
    IUnknown* sink = nullptr;
};

// A user-defined type (Type ... End Type): its fields as declared, and the record information
// linking builds from them.
struct TypeField {
    std::string name;
    VARTYPE type = VT_EMPTY;
    std::string className;       // a type or class name
    std::vector<ExprPtr> bounds; // a fixed array: lower, upper
    int line = 0;
};
struct TypeDecl {
    std::string name;
    bool isPublic = true;
    int line = 0;
    std::vector<TypeField> fields;
    IRecordInfo* info = nullptr; // one reference
    unsigned builtGeneration = 0;
    bool building = false;
    TypeDecl() = default;
    TypeDecl(TypeDecl&& other) noexcept;
    TypeDecl& operator=(TypeDecl&&) = delete;
    ~TypeDecl();
};

struct CompiledModule {
    Module::Impl* owner = nullptr;
    std::vector<TypeDecl> types;
    std::unordered_map<std::string, size_t> typeIndex; // lower-case name → types
    std::vector<Variable> vars;                        // module-level variables and constants
    std::vector<Value> values;                         // their storage
    std::vector<std::vector<EventConnection>> events;  // per variable, WithEvents only
    std::vector<std::unique_ptr<Procedure>> procs;
    bool optionExplicit = false;
    bool optionCompareText = false;
    int optionBase = 0;
    bool linked = false;
    int FindVar(std::string_view name) const;
    Procedure* FindProc(std::string_view name) const;
    TypeDecl* FindType(std::string_view name);
    ~CompiledModule();
};

// Parses a module's text; false with the first error. scratch: the text is a procedure body.
bool ParseModule(std::string_view text, CompiledModule& out, CompileError& error, bool scratch = false);
// Resolves names against the project and the engine; false with the first error.
bool LinkModule(CompiledModule& module, Engine::Impl& engine, CompileError& error);

struct Module::Impl {
    Module* self = nullptr;
    std::string name;
    std::string text;
    Project* project = nullptr;
    std::unique_ptr<CompiledModule> compiled;
    bool failed = false;
    CompileError error;
};

struct Project::Impl {
    std::string name;
    std::string folder;
    Engine* engine = nullptr;
    bool scratch = false; // Execute's: its names resolve into the default project
    // The files this project read from or wrote into its folder: only they may be removed there.
    std::vector<std::string> files;
    std::vector<std::unique_ptr<Module>> modules;
};

struct GlobalObject {
    std::string name;
    IDispatch* object = nullptr;
    bool membersGlobal = false;
};

struct Engine::Impl {
    Engine* self = nullptr;
    std::vector<std::unique_ptr<Project>> projects; // [0] is the default project
    std::vector<GlobalObject> globals;
    std::unordered_map<std::string, LONG> enumValues;       // lower-case constant → value
    std::unordered_map<std::string, std::string> enumTypes; // lower-case enumeration name
    std::unordered_map<std::string, CLSID> classes;         // lower-case coclass name
    std::unordered_map<std::string, IRecordInfo*> records;  // lower-case record name (process-lived)
    std::vector<ITypeLib*> typeLibs;
    std::atomic<bool> stop{false};
    int runDepth = 0;
    int callDepth = 0;
    Error lastError;
    // Err
    long errNumber = 0;
    std::string errDescription, errSource;
    int errLine = 0;
    std::function<void()> doEvents;
    std::function<void()> poll;
    std::function<void()> settle;
    unsigned pollCountdown = 1;
    uintptr_t stackFloor = 0; // of the thread that runs, set when the outermost run starts
    std::chrono::steady_clock::time_point lastPoll{};
    // Calls the poll hook when its time has come (every 50 ms of a run).
    void Poll();
    Engine::MessageBoxHook messageBox;
    HWND messageBoxOwner = nullptr;
    std::function<void(const std::string&)> debugPrint;
    std::function<void(const Module&, int)> statementHook;
    std::function<void(const Error&)> eventErrorHook;
    // Compilation state: bumped by every change of a module's text or of the names scripts see.
    unsigned generation = 1;
    unsigned linkedGeneration = 0;

    ~Impl();
    // Compiles and links every module of the project; false with the error (module and line).
    bool Prepare(Project& project, Error& error);
    void Invalidate() { ++generation; }
    void ClearErr()
    {
        errNumber = 0;
        errDescription.clear();
        errSource.clear();
        errLine = 0;
    }
};

// Counts the member calls of macros through automation (the settle hook follows
// statements that made one).
extern std::atomic<unsigned> g_memberCalls;

// Calls a procedure with argument values (by value) for a run or an event.
Value CallProcedure(Engine::Impl& engine, Procedure& proc, std::vector<Value>& args);
// Connects a WithEvents variable of a module to the object it now holds.
void ConnectEvents(Engine::Impl& engine, CompiledModule& module, int var);
void DisconnectEvents(CompiledModule& module, int var);

} // namespace lw::vba
