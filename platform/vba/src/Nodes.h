#pragma once
// The expression nodes of compiled procedures. The parser makes them with names only; linking
// resolves every name once, so running never looks a name up in a table.

#include "Internal.h"

#include "com/recordinfo.h"

#include <algorithm>

namespace lw::vba
{

struct Linker;

enum class BinOp {
    Add,
    Sub,
    Mul,
    Div,
    IntDiv,
    Mod,
    Pow,
    Concat,
    Eq,
    Ne,
    Lt,
    Gt,
    Le,
    Ge,
    Is,
    Like,
    And,
    Or,
    Xor,
    Eqv,
    Imp
};
enum class UnOp { Neg, Not, Plus, Paren };

// Node kinds, for the few places that treat one kind apart (assignment targets, ByRef arguments).
enum class NodeKind { Literal, Name, Member, Call, Unary, Binary, New, Case, TypeOfIs };

struct Node : Expr {
    NodeKind kind;
    explicit Node(NodeKind k) : kind(k) {}
    // Resolves names; throws CompileError.
    virtual void Link(Linker& linker) = 0;
};

inline Node* AsNode(Expr* e)
{
    return static_cast<Node*>(e);
}

inline int DepthBelow(const ExprPtr& e)
{
    return e ? e->depth + 1 : 1;
}

struct LiteralExpr : Node {
    Value value;
    explicit LiteralExpr(Value v) : Node(NodeKind::Literal), value(std::move(v)) {}
    Value Eval(Frame&) override { return value; }
    void Link(Linker&) override {}
};

// What a name stands for once linked.
enum class NameKind {
    Unresolved,
    Local,        // a slot of the frame
    FuncResult,   // the running function's own value
    ModuleVar,    // a module variable (module, slot)
    Const,        // a constant value
    Proc,         // a procedure called without arguments
    Builtin,      // a built-in function called without arguments
    Global,       // a global object
    GlobalMember, // a member of a global object whose members are global
    ModuleRef,    // a module, only as the object of a member ("Module1.Macro")
    EnumType,     // an enumeration type, only as the object of a member
    ErrObject,    // Err
    Nothing,
};

// A member's DISPID for the objects last seen: the last object itself (its address and class,
// compared only, never called: no reference is kept), else any object of the last type information.
struct MemberCache {
    const void* object = nullptr;
    const void* vtable = nullptr;
    ITypeInfo* info = nullptr;
    DISPID id = DISPID_UNKNOWN;
    // Which parameters of the member are by reference (kept while id and info stay).
    std::vector<char> byRef;
    bool byRefKnown = false;
    bool byRefAll = false; // not described: every parameter
    MemberCache() = default;
    MemberCache(const MemberCache&) = delete;
    MemberCache& operator=(const MemberCache&) = delete;
    ~MemberCache()
    {
        if (info)
            info->Release();
    }
};

struct NameExpr : Node {
    std::string name;
    std::u16string wname;
    NameKind nk = NameKind::Unresolved;
    int slot = -1;
    CompiledModule* module = nullptr;
    Procedure* proc = nullptr;
    int builtin = -1;
    int global = -1;
    DISPID dispid = DISPID_UNKNOWN;
    Value constValue;
    bool mustCall = false; // a statement of its own: a call, never an implicit variable
    MemberCache cache;     // a global member's by-reference parameters
    explicit NameExpr(std::string n) : Node(NodeKind::Name), name(std::move(n)) {}
    Value Eval(Frame& frame) override;
    Value* Ref(Frame& frame) override;
    void Link(Linker& linker) override;
};

// The special members of Err.
enum class ErrMember { None, Number, Description, Source, Raise, Clear, HelpFile, HelpContext, LastDllError };

struct MemberExpr : Node {
    ExprPtr object; // null only before linking of a With member
    std::string name;
    std::u16string wname;
    // Resolved forms.
    ErrMember errMember = ErrMember::None;
    bool isConst = false;
    Value constValue;
    Procedure* proc = nullptr; // Module1.Proc
    int moduleVarSlot = -1;
    CompiledModule* module = nullptr;
    MemberCache cache;
    // The object may be a record in place (a variable, a field, an element): fields are tried first.
    bool recordMaybe = false;
    // The field found last, for records of that description.
    const RecordDesc* fieldRecord = nullptr;
    const RecordDesc::Field* field = nullptr;
    MemberExpr(ExprPtr obj, std::string n)
        : Node(NodeKind::Member), object(std::move(obj)), name(std::move(n))
    {
        depth = DepthBelow(object);
    }
    Value Eval(Frame& frame) override;
    Value* Ref(Frame& frame) override;
    void Link(Linker& linker) override;
};

enum class CallKind {
    Unresolved,
    Index,
    Proc,
    Builtin,
    Member,
    GlobalMember,
    GlobalDefault,
    ErrRaise,
    ErrClear,
    Default
};

struct CallExpr : Node {
    ExprPtr callee;
    std::vector<Arg> args;
    CallKind ck = CallKind::Unresolved;
    Procedure* proc = nullptr;
    int builtin = -1;
    // For procedures and built-ins: arguments in parameter order (null: left out).
    std::vector<Expr*> bound;
    bool statement = false; // its value is dropped
    CallExpr(ExprPtr c, std::vector<Arg> a) : Node(NodeKind::Call), callee(std::move(c)), args(std::move(a))
    {
        depth = DepthBelow(callee);
        for (const Arg& arg : args)
            depth = std::max(depth, DepthBelow(arg.expr));
    }
    Value Eval(Frame& frame) override;
    void Link(Linker& linker) override;
};

struct UnaryExpr : Node {
    UnOp op;
    ExprPtr e;
    bool strict = false; // the operand is typed: a negation past its type overflows
    UnaryExpr(UnOp o, ExprPtr x) : Node(NodeKind::Unary), op(o), e(std::move(x)) { depth = DepthBelow(e); }
    Value Eval(Frame& frame) override;
    void Link(Linker& linker) override;
};

struct BinaryExpr : Node {
    BinOp op;
    ExprPtr a, b;
    bool text = false;
    // Both operands are typed (literals, typed variables and constants): the result keeps the
    // type, and overflows where a Variant's would grow.
    bool strict = false;
    VARTYPE staticType = VT_EMPTY;
    BinaryExpr(BinOp o, ExprPtr x, ExprPtr y)
        : Node(NodeKind::Binary), op(o), a(std::move(x)), b(std::move(y))
    {
        depth = std::max(DepthBelow(a), DepthBelow(b));
    }
    Value Eval(Frame& frame) override;
    void Link(Linker& linker) override;
};

struct NewExpr : Node {
    std::string className;
    CLSID clsid{};
    bool known = false;
    explicit NewExpr(std::string n) : Node(NodeKind::New), className(std::move(n)) {}
    Value Eval(Frame& frame) override;
    void Link(Linker& linker) override;
};

// One Case line's test against the Select's value (kept in a slot).
struct CaseClause {
    int kind = 0; // 0 value, 1 range a To b, 2 Is <op> a
    BinOp op = BinOp::Eq;
    ExprPtr a, b;
};
struct CaseExpr : Node {
    int slot;
    bool text = false;
    std::vector<CaseClause> clauses;
    explicit CaseExpr(int s) : Node(NodeKind::Case), slot(s) {}
    Value Eval(Frame& frame) override;
    void Link(Linker& linker) override;
};

struct Linker {
    Engine::Impl& engine;
    CompiledModule& module;
    Procedure* proc = nullptr;
    [[noreturn]] void Fail(int line, std::string text, long number = kErrSyntax);
    void LinkExpr(Expr* e)
    {
        if (e)
            AsNode(e)->Link(*this);
    }
};

// Running a procedure.
struct Frame {
    Engine::Impl* engine = nullptr;
    Procedure* proc = nullptr;
    Value** slots = nullptr;
    Value result;
    // Error handling state.
    int errMode = 0; // 0 none, 1 resume next, 2 go to errTarget
    int errTarget = -1;
    bool inHandler = false;
    int resumePc = -1;
    int pc = 0;
};

// Built-ins.
struct BuiltinInfo {
    const char* name;
    int minArgs;
    int maxArgs;
    std::vector<const char*> params; // names for named arguments
};
// The index of a built-in function, or -1.
int FindBuiltin(std::string_view name);
const BuiltinInfo& Builtin(int index);
// Calls a built-in: args in parameter order (null: left out), refs for arguments that are variables.
Value CallBuiltin(Frame& frame, int index, const std::vector<Expr*>& args);
// A built-in constant (vbCrLf, vbYesNo ...): true with its value.
bool FindBuiltinConstant(std::string_view name, Value& value);
// Names that macros may not call: the statements and functions that reach out of the object model.
bool IsForbiddenName(std::string_view name);
std::string ForbiddenText(std::string_view name);

// Operators (also used by Select Case).
// text: strings compare ignoring case (Option Compare Text).
Value Binary(BinOp op, const Value& a, const Value& b, bool text = false);
// Property and method calls through IDispatch: args in order, names for the named ones.
// byRef: the arguments handed over as references to their values (VT_BYREF | VT_VARIANT).
Value Invoke(IDispatch* object, DISPID id, WORD flags, std::vector<Value>& args,
             const std::vector<std::string>* names = nullptr, const std::u16string* memberName = nullptr,
             const std::vector<char>* byRef = nullptr);
DISPID MemberId(IDispatch* object, const std::u16string& name, MemberCache& cache);
// Makes a declared variable's fixed array or New object.
void MakeDeclared(Frame& frame, const Variable& v, Value& into);
// arrayType: the declared type of the array variable the value comes from; an object is given such
// an array with elements of that type, as VBA gives it.
void Store(Frame& frame, Expr* target, Value value, bool isSet, VARTYPE arrayType = VT_EMPTY);

// Records (user-defined types and the records of type libraries).
const RecordDesc::Field* FindRecordField(const RecordDesc& record, std::string_view name);
// A new record of the type, its fields zero (error 7 when there is no memory for it).
Value NewRecord(IRecordInfo* info);
// What a declared variable holds before anything is stored: its type's default or a new record.
Value DefaultOfVariable(const Variable& v);
// A record stored into a variable declared with record type info: copied into the variable's own
// record (its storage stays where it is); error 13 for any other value.
void StoreRecord(VARIANT& into, IRecordInfo* info, Value value);

} // namespace lw::vba
