// Linking: every name of a module resolved once, before the first run.
#include "Limits.h"
#include "Nodes.h"

#include "com/objbase.h"
#include "com/recordinfo.h"

namespace lw::vba
{
namespace
{
// Settles at link time what the names in a module's expression trees mean and writes the answer
// into the nodes. LinkModule prepares the variables, sends each procedure through LinkProcedure
// and then makes fixed arrays and New objects. The nodes' Link methods go down the tree, with
// Resolve choosing a meaning for a name, Bind matching arguments to parameters and BuildType
// laying out records. Operands are linked before the node above them, because static types and
// constant checks read what linking left there. The Linker's proc is shared state: null means
// module level, with no locals in sight. Errors travel as a thrown LinkFailure that LinkModule
// catches.
struct LinkFailure {
    CompileError error;
};

// Where a name stands changes what it may mean. Callee passes over the function's own result and
// forbids an implicit variable, and Object also admits module and enumeration names. Resolve
// treats Value and Target alike.
enum class Ctx { Value, Callee, Object, Target };

// Literals, constants and operators on them: what needs no run-time value.
bool IsConstantTree(Expr* e)
{
    // The tree must be linked already, since a name or member counts as constant by the kind that
    // linking gave it.
    Node* n = AsNode(e);
    switch (n->kind) {
    case NodeKind::Literal:
        return true;
    case NodeKind::Name:
        return static_cast<NameExpr*>(n)->nk == NameKind::Const;
    case NodeKind::Member:
        return static_cast<MemberExpr*>(n)->isConst;
    case NodeKind::Unary:
        return IsConstantTree(static_cast<UnaryExpr*>(n)->e.get());
    case NodeKind::Binary: {
        auto* b = static_cast<BinaryExpr*>(n);
        return b->op != BinOp::Is && IsConstantTree(b->a.get()) && IsConstantTree(b->b.get());
    }
    default:
        return false;
    }
}

// A frame with nothing but the engine is enough here, because the tree has passed the test for
// variables and calls. An expression that fails when evaluated, such as a division by zero, gets
// the same message as one that is not constant.
Value EvalConstant(Linker& linker, Expr* e)
{
    linker.LinkExpr(e);
    if (!IsConstantTree(e))
        linker.Fail(e->line, "Constant expression required");
    Frame frame;
    frame.engine = &linker.engine;
    try {
        return e->Eval(frame);
    } catch (const RtError&) {
    }
    linker.Fail(e->line, "Constant expression required");
}

// The first match wins, so the order of the steps is the scoping rule: locals hide the module's
// names, those hide other modules' public ones, and all of them hide built-ins, enumeration values
// and global objects. Moving a step changes what existing macros mean.
void Resolve(Linker& l, NameExpr& n, Ctx ctx)
{
    // A node keeps the meaning given by the first context that reached it, and linking it again
    // changes nothing.
    if (n.nk != NameKind::Unresolved)
        return;
    n.wname = ToUtf16(n.name);
    Procedure* proc = l.proc;
    if (proc) {
        // Inside a function F, the line F = F(n - 1) needs both readings: the left side is the
        // result, while the right side is a callee and goes on to find the procedure.
        if (ctx != Ctx::Callee && proc->isFunction && SameName(n.name, proc->name)) {
            n.nk = NameKind::FuncResult;
            return;
        }
        int slot = proc->FindLocal(n.name);
        if (slot >= 0) {
            const Variable& v = proc->locals[static_cast<size_t>(slot)];
            // A Static local lives in the module's storage, which is how its value outlasts the
            // call. Its local slot is not used.
            if (v.staticOf >= 0) {
                n.nk = NameKind::ModuleVar;
                n.module = &l.module;
                n.slot = v.staticOf;
                return;
            }
            if (v.isConst) {
                n.nk = NameKind::Const;
                n.constValue = v.constValue;
            } else {
                n.nk = NameKind::Local;
                n.slot = slot;
            }
            return;
        }
    }
    // The module sees its own private names, other modules' names just when public. A variable is
    // tried before a procedure of the same name.
    auto fromModule = [&](CompiledModule& m, bool own) {
        int slot = m.FindVar(n.name);
        if (slot >= 0 && (own || m.vars[static_cast<size_t>(slot)].isPublic)) {
            const Variable& v = m.vars[static_cast<size_t>(slot)];
            if (v.isConst) {
                n.nk = NameKind::Const;
                n.constValue = v.constValue;
            } else {
                n.nk = NameKind::ModuleVar;
                n.module = &m;
                n.slot = slot;
            }
            return true;
        }
        Procedure* p = m.FindProc(n.name);
        if (p && (own || p->isPublic)) {
            n.nk = NameKind::Proc;
            n.proc = p;
            return true;
        }
        return false;
    };
    if (fromModule(l.module, true))
        return;
    Project* project = l.module.owner->project;
    // Text run in a scratch project sees the default project's modules. Its own module has already
    // been searched above.
    if (project && project->impl().scratch)
        project = l.engine.projects.front().get();
    if (project) {
        for (Module* m : project->Modules()) {
            CompiledModule* cm = m->impl().compiled.get();
            // The first module in project order that has the public name supplies it. Modules not
            // yet compiled are passed over.
            if (cm && cm != &l.module && fromModule(*cm, false))
                return;
        }
        // A module's name has meaning just in front of a dot. It is tried after the modules'
        // members, so a public variable of the same name comes first.
        if (ctx == Ctx::Object)
            for (Module* m : project->Modules())
                if (SameName(m->Name(), n.name) && m->impl().compiled) {
                    n.nk = NameKind::ModuleRef;
                    n.module = m->impl().compiled.get();
                    return;
                }
    }
    if (SameName(n.name, "Err")) {
        n.nk = NameKind::ErrObject;
        return;
    }
    if (FindBuiltinConstant(n.name, n.constValue)) {
        n.nk = NameKind::Const;
        return;
    }
    int builtin = FindBuiltin(n.name);
    if (builtin >= 0) {
        n.nk = NameKind::Builtin;
        n.builtin = builtin;
        return;
    }
    std::string lower = Lower(n.name);
    if (auto it = l.engine.enumValues.find(lower); it != l.engine.enumValues.end()) {
        n.nk = NameKind::Const;
        n.constValue = Value::I4(it->second);
        return;
    }
    if (ctx == Ctx::Object && l.engine.enumTypes.count(lower)) {
        n.nk = NameKind::EnumType;
        return;
    }
    for (size_t g = 0; g < l.engine.globals.size(); ++g)
        if (SameName(l.engine.globals[g].name, n.name)) {
            n.nk = NameKind::Global;
            n.global = static_cast<int>(g);
            return;
        }
    // Names of global objects were all tried before this loop, so an object is preferred to
    // another object's member. The first global that knows the member gives the dispid, which is
    // kept in the node for the run.
    for (size_t g = 0; g < l.engine.globals.size(); ++g) {
        const GlobalObject& global = l.engine.globals[g];
        if (!global.membersGlobal || !global.object)
            continue;
        LPOLESTR names[1] = {n.wname.data()};
        DISPID id = DISPID_UNKNOWN;
        if (SUCCEEDED(global.object->GetIDsOfNames(IID_NULL, names, 1, 0, &id))) {
            n.nk = NameKind::GlobalMember;
            n.global = static_cast<int>(g);
            n.dispid = id;
            return;
        }
    }
    // The ban is tested after the lookups have failed, so a macro's own procedure with such a name
    // is still found.
    if (IsForbiddenName(n.name))
        l.Fail(n.line, ForbiddenText(n.name), kErrNotDefined);
    // A name used as a call cannot turn into a variable, so it fails here even without Option
    // Explicit.
    if (ctx == Ctx::Callee || n.mustCall)
        l.Fail(n.line, ErrorText(kErrNotDefined) + ": " + n.name, kErrNotDefined);
    if (!proc || l.module.optionExplicit)
        l.Fail(n.line, "Variable not defined: " + n.name);
    // An undeclared name becomes a Variant local in the next free slot: with four locals present
    // it gets slot 4. The push may move the whole vector, so no reference into proc->locals may be
    // kept across a call that resolves names.
    Variable v;
    v.name = n.name;
    proc->locals.push_back(std::move(v));
    n.nk = NameKind::Local;
    n.slot = static_cast<int>(proc->locals.size()) - 1;
}

// Binds call arguments to parameters by position and by name.
void Bind(Linker& l, int line, std::vector<Arg>& args, const std::vector<std::string>& names, size_t required,
          bool paramArray, std::vector<Expr*>& bound, const std::string& what)
{
    // The outcome is bound, one entry per parameter in declared order, with null for an argument
    // left out. Its pointers are borrowed from args, which keeps ownership.
    size_t count = names.size();
    bound.assign(count, nullptr);
    size_t position = 0;
    bool named = false;
    for (Arg& a : args) {
        if (!a.name.empty()) {
            named = true;
            size_t k = 0;
            while (k < count && !SameName(names[k], a.name))
                ++k;
            if (k == count)
                l.Fail(line, ErrorText(kErrNamedArgNotFound) + ": " + a.name, kErrNamedArgNotFound);
            bound[k] = a.expr.get();
            continue;
        }
        if (named)
            l.Fail(line, "Expected: named parameter");
        if (position >= count) {
            // Extra arguments of a ParamArray go behind the declared entries. For parameters (a,
            // rest) and the call f(1, 2, 3), bound ends up with three entries, the last two
            // belonging to rest.
            if (paramArray && count > 0) {
                bound.push_back(a.expr.get());
                ++position;
                continue;
            }
            l.Fail(line, ErrorText(kErrWrongArgCount) + ": " + what, kErrWrongArgCount);
        }
        bound[position++] = a.expr.get();
    }
    // An argument skipped by position, as in f(, 2), has left a null entry, so this catches it as
    // well as a call that is too short.
    for (size_t k = 0; k < required && k < count; ++k)
        if (!bound[k])
            l.Fail(line, ErrorText(kErrArgNotOptional) + ": " + what, kErrArgNotOptional);
}

void BindProc(Linker& l, CallExpr& c, Procedure& proc)
{
    std::vector<std::string> names;
    size_t required = 0;
    bool paramArray = false;
    // The required count reaches to the last mandatory parameter, not just to the first optional
    // one: (a, Optional b, c) gives 3.
    for (auto& p : proc.params) {
        names.push_back(p.name);
        if (!p.optional && !p.paramArray)
            required = names.size();
        paramArray = paramArray || p.paramArray;
    }
    Bind(l, c.line, c.args, names, required, paramArray, c.bound, proc.name);
    c.proc = &proc;
    c.ck = CallKind::Proc;
}

void BindBuiltin(Linker& l, CallExpr& c, int index)
{
    const BuiltinInfo& info = Builtin(index);
    std::vector<std::string> names;
    for (const char* p : info.params)
        names.push_back(p);
    // A negative maxArgs marks a built-in that takes any number of further arguments, handled like
    // a ParamArray.
    Bind(l, c.line, c.args, names, static_cast<size_t>(info.minArgs), info.maxArgs < 0, c.bound, info.name);
    c.builtin = index;
    c.ck = CallKind::Builtin;
}

ErrMember ErrMemberOf(std::string_view name)
{
    static const std::pair<const char*, ErrMember> kMembers[] = {{"Number", ErrMember::Number},
                                                                 {"Description", ErrMember::Description},
                                                                 {"Source", ErrMember::Source},
                                                                 {"Raise", ErrMember::Raise},
                                                                 {"Clear", ErrMember::Clear},
                                                                 {"HelpFile", ErrMember::HelpFile},
                                                                 {"HelpContext", ErrMember::HelpContext},
                                                                 {"LastDllError", ErrMember::LastDllError}};
    for (auto& [n, m] : kMembers)
        if (SameName(name, n))
            return m;
    return ErrMember::None;
}

// A procedure named without arguments must not need any.
void CheckNoArgs(Linker& l, NameExpr& n)
{
    if (n.nk != NameKind::Proc)
        return;
    for (const Param& p : n.proc->params)
        if (!p.optional && !p.paramArray)
            l.Fail(n.line, ErrorText(kErrArgNotOptional) + ": " + n.proc->name, kErrArgNotOptional);
}

// The same plain variable.
bool SameVariable(Node& a, Node& b)
{
    if (a.kind != NodeKind::Name || b.kind != NodeKind::Name)
        return false;
    auto& x = static_cast<NameExpr&>(a);
    auto& y = static_cast<NameExpr&>(b);
    // The kind is compared too, because a local and a module variable can have the same slot
    // number. A function's result is left out, so F = F & x takes the ordinary path.
    return x.nk == y.nk && x.slot == y.slot && x.module == y.module &&
           (x.nk == NameKind::Local || x.nk == NameKind::ModuleVar);
}

// Evaluating it cannot change a variable: literals, variables, constants and built-ins of them.
bool LeavesVariables(Node& n)
{
    switch (n.kind) {
    case NodeKind::Literal:
        return true;
    case NodeKind::Name: {
        NameKind k = static_cast<NameExpr&>(n).nk;
        return k == NameKind::Local || k == NameKind::ModuleVar || k == NameKind::Const ||
               k == NameKind::FuncResult;
    }
    case NodeKind::Unary:
        return LeavesVariables(*AsNode(static_cast<UnaryExpr&>(n).e.get()));
    case NodeKind::Binary: {
        auto& b = static_cast<BinaryExpr&>(n);
        return LeavesVariables(*AsNode(b.a.get())) && LeavesVariables(*AsNode(b.b.get()));
    }
    case NodeKind::Call: {
        auto& c = static_cast<CallExpr&>(n);
        // A user procedure, an array index or a member call is refused. In t = t & f(), the
        // procedure f could change t, while the old value of t has to be read before f runs.
        if (c.ck != CallKind::Builtin)
            return false;
        for (Expr* arg : c.bound)
            if (arg && !LeavesVariables(*AsNode(arg)))
                return false;
        return true;
    }
    default:
        return false;
    }
}

// "t = t & x" with an x that leaves t alone: the run appends to t in place.
bool IsAppend(Node& target, Node& value)
{
    if (value.kind != NodeKind::Binary)
        return false;
    auto& b = static_cast<BinaryExpr&>(value);
    // Just the left operand counts: t = x & t does not match, nor does a tree of the form (t & a)
    // & b, whose left side is itself an operator.
    return b.op == BinOp::Concat && SameVariable(target, *AsNode(b.a.get())) &&
           LeavesVariables(*AsNode(b.b.get()));
}

// ---- user-defined types

// A record of at most 16 MB: larger ones would be made on every Dim.
constexpr unsigned long long kMaxRecordBytes = 1ull << 24;

IRecordInfo* FindRecordType(Engine::Impl& engine, CompiledModule& from, const std::string& name);

// Rounds up to the next multiple: offset 5 with alignment 4 gives (5 + 3) / 4 * 4 = 8, and 8 stays
// 8. The alignment must not be zero.
ULONG AlignUp(ULONG offset, ULONG alignment)
{
    return (offset + alignment - 1) / alignment * alignment;
}

// The record information of a module's type, built once per compilation.
IRecordInfo* BuildType(Engine::Impl& engine, CompiledModule& module, TypeDecl& decl)
{
    // The pointer returned is borrowed, as decl keeps the reference. A change of the engine's
    // generation makes the next request build anew.
    if (decl.info && decl.builtGeneration == engine.generation)
        return decl.info;
    Linker l{engine, module};
    // The flag is still set when a field's type leads back here. If A has a field of B and B one
    // of A, the build of A asks for B, which asks for A again.
    if (decl.building)
        l.Fail(decl.line, "Circular reference between types: " + decl.name);
    // Types nest no deeper than expressions (each level is a call here).
    thread_local int nesting = 0;
    // This guard and the one for the building flag undo their change when Fail throws. Otherwise a
    // type that failed once would look circular at the next link.
    struct Level {
        int& depth;
        explicit Level(int& d) : depth(++d) {}
        ~Level() { --depth; }
    } level(nesting);
    if (nesting > kMaxExpressionDepth)
        l.Fail(decl.line, "Out of stack space", kErrOutOfStack);
    struct Building {
        bool& flag;
        explicit Building(bool& f) : flag(f) { flag = true; }
        ~Building() { flag = false; }
    } building(decl.building);
    struct Laid {
        FieldType type;
        ULONG offset;
    };
    // Fields are laid out here first, because the record description needs the total size and
    // alignment when it is constructed.
    std::vector<Laid> laid;
    std::vector<IRecordInfo*> nested;
    // One reference is taken for each field of a record type. They are given back on failure and
    // handed to the new record information on success.
    auto releaseNested = [&nested] {
        for (IRecordInfo* n : nested)
            n->Release();
        nested.clear();
    };
    ULONG offset = 0;
    ULONG alignment = 1;
    try {
        for (TypeField& field : decl.fields) {
            FieldType t;
            ULONG align = 0;
            IRecordInfo* inner = nullptr;
            if (!field.className.empty())
                inner = FindRecordType(engine, module, field.className);
            if (inner) {
                t.vt = VT_USERDEFINED;
                t.recordInfo = inner;
                inner->AddRef();
                nested.push_back(inner);
                // A nested record brings its own alignment. Deriving it from the size would give 8
                // to a 12-byte record of Longs that needs 4.
                align = FieldRecord(t)->Alignment();
            } else {
                t.vt = field.type == VT_EMPTY ? static_cast<VARTYPE>(VT_VARIANT) : field.type;
            }
            const ULONG size = RecordValueSize(t);
            // Simple values align to their size, at most 8: an Integer to 2, a Double to 8, and a
            // Variant, which is larger, also to 8.
            if (!align)
                align = std::min<ULONG>(size, 8);
            unsigned long long count = 1;
            if (!field.bounds.empty()) {
                const LONG lower =
                    field.bounds[0] ? ToLong(EvalConstant(l, field.bounds[0].get())) : module.optionBase;
                const LONG upper = ToLong(EvalConstant(l, field.bounds[1].get()));
                if (upper < lower)
                    l.Fail(field.line, "Range has no values");
                // Counted in 64 bits, since the widest bounds of a Long give 4294967296 elements.
                // Bounds of -2 To 3 give 3 + 2 + 1 = 6.
                count = static_cast<unsigned long long>(static_cast<long long>(upper) - lower + 1);
                // Capped so that the cast cannot wrap. A count above the cap fails the size test
                // that follows, as each element takes at least a byte.
                t.elements = static_cast<ULONG>(std::min<unsigned long long>(count, kMaxRecordBytes));
                t.lowerBound = lower;
            }
            // An Integer at 0 followed by a Long puts the Long at 4, not 2, and moves the offset
            // to 8. A Boolean then sits at 8 and ends at 10.
            offset = AlignUp(offset, align);
            // Tested in 64 bits before the product is narrowed to a ULONG.
            if (offset + count * size > kMaxRecordBytes)
                l.Fail(field.line, ErrorText(kErrOutOfMemory), kErrOutOfMemory);
            laid.push_back({t, offset});
            offset += static_cast<ULONG>(count * size);
            alignment = std::max(alignment, align);
        }
    } catch (const RtError& e) {
        // Released before Fail, because what Fail throws is not caught by the handler beside this
        // one.
        releaseNested();
        l.Fail(decl.line, e.text, e.number);
    } catch (...) {
        releaseNested();
        throw;
    }
    // The total is rounded up as well, so that the next record in an array starts aligned: 10
    // bytes with alignment 4 become 12.
    auto desc = std::make_unique<RecordDesc>(decl.name.c_str(), nullptr, AlignUp(offset, alignment),
                                             static_cast<WORD>(alignment));
    for (size_t i = 0; i < laid.size(); ++i)
        desc->Add(decl.fields[i].name.c_str(), laid[i].type, laid[i].offset, nullptr);
    // The old information is let go once the new layout has succeeded. After a failure it stays,
    // with its old generation, and is built again when next asked for.
    if (decl.info)
        decl.info->Release();
    decl.info = NewRecordInfo(std::move(desc), std::move(nested));
    decl.builtGeneration = engine.generation;
    return decl.info;
}

// A record type by name: the module's own, a public one of its project, else one of a type library.
IRecordInfo* FindRecordType(Engine::Impl& engine, CompiledModule& from, const std::string& name)
{
    // The module's own type may be private. The result is borrowed, and null tells callers that
    // the name is not a record, which they take as a class.
    if (TypeDecl* own = from.FindType(name))
        return BuildType(engine, from, *own);
    Project* project = from.owner ? from.owner->project : nullptr;
    if (project && project->impl().scratch)
        project = engine.projects.front().get();
    if (project)
        for (Module* m : project->Modules()) {
            CompiledModule* cm = m->impl().compiled.get();
            if (!cm || cm == &from)
                continue;
            TypeDecl* t = cm->FindType(name);
            if (t && t->isPublic)
                return BuildType(engine, *cm, *t);
        }
    auto it = engine.records.find(Lower(name));
    return it != engine.records.end() ? it->second : nullptr;
}

// As <name>: a record type makes the variable a record, else it holds objects of a class.
void ResolveDeclaredType(Linker& l, Variable& v)
{
    if (v.className.empty() || v.autoNew)
        return;
    IRecordInfo* record = FindRecordType(l.engine, l.module, v.className);
    if (record) {
        if (v.withEvents)
            l.Fail(v.line, "Expected: object type for WithEvents");
        v.type = VT_RECORD;
        // A variable that was a record in an earlier link goes back to being an object when its
        // type is no longer found, so linking can be repeated.
        v.record = record;
    } else if (v.type == VT_RECORD) {
        v.type = VT_DISPATCH;
        v.record = nullptr;
    }
}

// The record information of a field's record type, or null.
IRecordInfo* FieldRecordInfo(const FieldType& t)
{
    if (t.pointers || t.vt != VT_USERDEFINED)
        return nullptr;
    return t.record ? RecordInfoOf(t.record()) : t.recordInfo;
}

// The record an expression is declared to hold (a record variable, a record field, an element of
// an array of records), or null.
IRecordInfo* StaticRecord(Linker& l, Expr* e)
{
    Node* n = AsNode(e);
    // An array of records has VT_RECORD as its type too, so the same lookup serves a record
    // variable and an indexed element.
    auto ofName = [&l](NameExpr& name) -> IRecordInfo* {
        const Variable* v = nullptr;
        if (name.nk == NameKind::Local && l.proc)
            v = &l.proc->locals[static_cast<size_t>(name.slot)];
        else if (name.nk == NameKind::ModuleVar)
            v = &name.module->vars[static_cast<size_t>(name.slot)];
        else if (name.nk == NameKind::FuncResult && l.proc && l.proc->resultType == VT_RECORD)
            return l.proc->resultRecord;
        return v && v->type == VT_RECORD ? v->record : nullptr;
    };
    auto fieldOf = [&l](MemberExpr& m, bool element) -> IRecordInfo* {
        IRecordInfo* outer = m.object ? StaticRecord(l, m.object.get()) : nullptr;
        const RecordDesc* desc = outer ? RecordDescOf(outer) : nullptr;
        const RecordDesc::Field* field = desc ? FindRecordField(*desc, m.name) : nullptr;
        // The element flag must agree with the field: r.list(2) wants an array field and r.name a
        // single one. A mismatch gives null.
        return field && (field->type.elements != 0) == element ? FieldRecordInfo(field->type) : nullptr;
    };
    switch (n->kind) {
    case NodeKind::Name:
        return ofName(*static_cast<NameExpr*>(n));
    case NodeKind::Member:
        return fieldOf(*static_cast<MemberExpr*>(n), false);
    case NodeKind::Call: {
        auto& c = *static_cast<CallExpr*>(n);
        if (c.ck == CallKind::Index)
            return ofName(*static_cast<NameExpr*>(c.callee.get()));
        if (c.ck == CallKind::Member)
            return fieldOf(*static_cast<MemberExpr*>(c.callee.get()), true);
        return nullptr;
    }
    default:
        return nullptr;
    }
}

// A record that stays where it is while a With block uses it: a variable or a field of one.
bool IsStableRecord(Expr* e)
{
    Node* n = AsNode(e);
    if (n->kind == NodeKind::Name)
        return true;
    // The chain must end in a name: a.b.c is accepted, while a(1).b stops at the call a(1) and is
    // refused.
    return n->kind == NodeKind::Member && IsStableRecord(static_cast<MemberExpr*>(n)->object.get());
}

// From here Resolve sees the procedure's locals. Declared types are settled before the code is
// linked, because StaticRecord and StaticType read them from the locals. When linking throws, proc
// stays set, and LinkModule takes the line of an error from it.
void LinkProcedure(Linker& l, Procedure& proc)
{
    l.proc = &proc;
    for (Variable& v : proc.locals)
        ResolveDeclaredType(l, v);
    // Parameters fill the first slots, so locals[i] is the variable of params[i]. The parameter's
    // type is also refreshed when it was a record in an earlier link and no longer is.
    for (size_t i = 0; i < proc.params.size() && i < proc.locals.size(); ++i) {
        Param& p = proc.params[i];
        const Variable& v = proc.locals[i];
        if (!v.isArray && (v.type == VT_RECORD || p.type == VT_RECORD)) {
            if (v.type == VT_RECORD && (!p.byRef || p.optional || p.paramArray))
                l.Fail(proc.line, "A parameter of a user-defined type is passed ByRef and is not Optional");
            p.type = v.type;
            p.record = v.record;
        }
    }
    if (!proc.resultClass.empty()) {
        IRecordInfo* record = FindRecordType(l.engine, l.module, proc.resultClass);
        proc.resultType = record ? static_cast<VARTYPE>(VT_RECORD) : static_cast<VARTYPE>(VT_DISPATCH);
        proc.resultRecord = record;
    }
    // Indexed rather than iterated, because linking a bound can append an implicit local and move
    // the vector. Constants are computed before the code below is linked, since Resolve copies
    // their values into the nodes.
    for (size_t i = 0; i < proc.locals.size(); ++i) {
        Variable& v = proc.locals[i];
        if (v.isConst && v.constExpr)
            v.constValue = Coerce(EvalConstant(l, v.constExpr.get()), v.type);
        for (auto& b : v.bounds)
            l.LinkExpr(b.get());
    }
    for (auto& p : proc.params)
        if (p.defaultExpr) {
            try {
                // The default is computed and converted once here, after the parameter's type is
                // final, not at each call.
                p.defaultValue = Coerce(EvalConstant(l, p.defaultExpr.get()), p.type);
            } catch (const RtError&) {
                l.Fail(proc.line, "Type mismatch in the default of " + p.name);
            }
        }
    for (Instr& in : proc.code) {
        switch (in.op) {
        case Op::Assign: {
            Node* target = AsNode(in.a.get());
            if (target->kind == NodeKind::Name) {
                auto& n = *static_cast<NameExpr*>(target);
                // Resolved directly, since NameExpr::Link would complain about a procedure's
                // missing arguments before the errors below could be given.
                Resolve(l, n, Ctx::Target);
                if (n.nk == NameKind::Const)
                    l.Fail(in.line, "Assignment to constant not permitted");
                if (n.nk == NameKind::Proc || n.nk == NameKind::Builtin || n.nk == NameKind::ErrObject ||
                    n.nk == NameKind::Global)
                    l.Fail(in.line,
                           "Function call on left-hand side of assignment must return Variant or Object");
            } else
                target->Link(l);
            l.LinkExpr(in.b.get());
            // Mode 1 asks for the append in place, as for s = s & "x". Both sides have to be
            // linked first, because the test compares slots.
            in.mode = !in.flag && IsAppend(*target, *AsNode(in.b.get())) ? 1 : 0;
            break;
        }
        case Op::Eval: {
            Node* e = AsNode(in.a.get());
            if (e->kind == NodeKind::Name) {
                auto& n = *static_cast<NameExpr*>(e);
                // A bare name as a statement is a call, so a misspelled one is an error and not a
                // new variable. Inside a function its own name calls it again.
                Resolve(l, n, Ctx::Callee);
                if (n.nk != NameKind::Proc && n.nk != NameKind::Builtin && n.nk != NameKind::GlobalMember)
                    l.Fail(in.line, "Expected: Sub, Function or Property: " + n.name);
                CheckNoArgs(l, n);
            } else
                e->Link(l);
            break;
        }
        case Op::ForInit:
        case Op::ForNext:
        case Op::ForEachInit:
        case Op::ForEachNext: {
            auto& n = *static_cast<NameExpr*>(in.a.get());
            Resolve(l, n, Ctx::Target);
            // The loop writes to the counter's storage, so it must be a variable; a function's
            // result or a constant is refused.
            if (n.nk != NameKind::Local && n.nk != NameKind::ModuleVar)
                l.Fail(in.line, "Invalid For control variable: " + n.name);
            l.LinkExpr(in.b.get());
            l.LinkExpr(in.c.get());
            l.LinkExpr(in.d.get());
            break;
        }
        case Op::ReDim:
        case Op::Erase: {
            auto& n = *static_cast<NameExpr*>(in.a.get());
            Resolve(l, n, Ctx::Target);
            if (n.nk != NameKind::Local && n.nk != NameKind::ModuleVar)
                l.Fail(in.line, "Expected: array: " + n.name);
            // Taken after Resolve, which may have just added the local and moved the others, and
            // not used once the bounds are linked.
            Variable& v = n.nk == NameKind::Local ? proc.locals[static_cast<size_t>(n.slot)]
                                                  : n.module->vars[static_cast<size_t>(n.slot)];
            if (v.type == VT_RECORD && !v.isArray)
                l.Fail(in.line, "Expected: array: " + n.name);
            if (n.nk == NameKind::Local) {
                if (!v.bounds.empty())
                    l.Fail(in.line, "Array already dimensioned");
                v.isArray = true;
            }
            // Without an As clause the elements take the variable's type. For records the
            // variable's type is used in either case, because the record information comes with
            // it.
            if (in.op == Op::ReDim && (in.type == VT_EMPTY || v.type == VT_RECORD)) {
                in.type = v.type;
                in.record = v.record;
            }
            for (auto& e : in.exprs)
                l.LinkExpr(e.get());
            break;
        }
        case Op::SetSlot: {
            l.LinkExpr(in.a.get());
            // With on a record: the block's members reach the record itself.
            if (IRecordInfo* record = StaticRecord(l, in.a.get())) {
                // An element such as a(1) could be moved by a ReDim inside the block, while the
                // block goes on using the same record.
                if (!IsStableRecord(in.a.get()))
                    l.Fail(in.line, "With on an element of an array of records is not supported");
                Variable& hidden = proc.locals[static_cast<size_t>(in.slot)];
                hidden.type = VT_RECORD;
                hidden.record = record;
                in.flag = true;
            }
            break;
        }
        default:
            l.LinkExpr(in.a.get());
            l.LinkExpr(in.b.get());
            l.LinkExpr(in.c.get());
            l.LinkExpr(in.d.get());
            for (auto& e : in.exprs)
                l.LinkExpr(e.get());
            break;
        }
    }
    // Cleared so that expressions linked at module level afterwards do not find this procedure's
    // locals.
    l.proc = nullptr;
}

} // namespace

// Does not return, and callers rely on it: EvalConstant ends with this call and has no value to
// give after it.
void Linker::Fail(int line, std::string text, long number)
{
    throw LinkFailure{CompileError{line, std::move(text), number}};
}

void NameExpr::Link(Linker& linker)
{
    Resolve(linker, *this, Ctx::Value);
    CheckNoArgs(linker, *this);
}

void MemberExpr::Link(Linker& l)
{
    // A plain name on the left is resolved as an object, the one context in which a module or an
    // enumeration can be named.
    wname = ToUtf16(name);
    Node* obj = AsNode(object.get());
    if (obj->kind != NodeKind::Name)
        obj->Link(l);
    else
        Resolve(l, *static_cast<NameExpr*>(obj), Ctx::Object);
    // The fields of a record are known now, so a wrong one is a compile error. For members of
    // other objects the name is left to the run.
    if (IRecordInfo* record = StaticRecord(l, object.get())) {
        if (!FindRecordField(*RecordDescOf(record), name))
            l.Fail(line, "Method or data member not found: " + name);
        recordMaybe = true;
        return;
    }
    if (obj->kind != NodeKind::Name)
        return;
    auto& n = *static_cast<NameExpr*>(obj);
    switch (n.nk) {
    case NameKind::ModuleRef: {
        CompiledModule& m = *n.module;
        int slot = m.FindVar(name);
        // A private variable does not match here and goes on to the procedure test, which reports
        // the member as not found unless a public procedure has that name.
        if (slot >= 0 && m.vars[static_cast<size_t>(slot)].isPublic) {
            const Variable& v = m.vars[static_cast<size_t>(slot)];
            if (v.isConst) {
                isConst = true;
                constValue = v.constValue;
            } else {
                module = &m;
                moduleVarSlot = slot;
            }
            return;
        }
        Procedure* p = m.FindProc(name);
        if (!p || !p->isPublic)
            l.Fail(line, "Method or data member not found: " + n.name + "." + name, kErrNotDefined);
        proc = p;
        return;
    }
    case NameKind::EnumType: {
        auto it = l.engine.enumValues.find(Lower(name));
        if (it == l.engine.enumValues.end())
            l.Fail(line, "Method or data member not found: " + n.name + "." + name);
        isConst = true;
        constValue = Value::I4(it->second);
        return;
    }
    case NameKind::ErrObject:
        errMember = ErrMemberOf(name);
        if (errMember == ErrMember::None)
            l.Fail(line, "Method or data member not found: Err." + name);
        return;
    default:
        return;
    }
}

// Arguments are linked before the callee is looked at. Binding later just arranges pointers to
// them, so each one is linked whichever parameter it lands on.
void CallExpr::Link(Linker& l)
{
    for (Arg& a : args)
        l.LinkExpr(a.expr.get());
    Node* c = AsNode(callee.get());
    if (c->kind == NodeKind::Name) {
        auto& n = *static_cast<NameExpr*>(c);
        Resolve(l, n, Ctx::Callee);
        switch (n.nk) {
        // Parentheses after a variable are an index or the use of what it holds, so x(3) is not
        // bound to any parameter list.
        case NameKind::Local:
        case NameKind::ModuleVar:
        case NameKind::FuncResult:
            ck = CallKind::Index;
            break;
        case NameKind::Proc:
            BindProc(l, *this, *n.proc);
            break;
        case NameKind::Builtin:
            BindBuiltin(l, *this, n.builtin);
            break;
        case NameKind::Global:
            ck = CallKind::GlobalDefault;
            break;
        case NameKind::GlobalMember:
            ck = CallKind::GlobalMember;
            break;
        case NameKind::Const:
            l.Fail(line, "Expected: array or function: " + n.name);
            break;
        default:
            l.Fail(line, "Expected: Sub or Function: " + n.name);
        }
        return;
    }
    c->Link(l);
    if (c->kind == NodeKind::Member) {
        auto& m = *static_cast<MemberExpr*>(c);
        // A procedure named through its module, as in Module1.Run(1), gets the same argument
        // checks as a direct call.
        if (m.proc) {
            BindProc(l, *this, *m.proc);
            return;
        }
        if (m.errMember == ErrMember::Raise) {
            // The list fixes the order of bound: Err.Raise Description:="x", Number:=5 fills
            // entries 2 and 0. Number alone is required.
            std::vector<std::string> names = {"Number", "Source", "Description", "HelpFile", "HelpContext"};
            Bind(l, line, args, names, 1, false, bound, "Raise");
            ck = CallKind::ErrRaise;
            return;
        }
        if (m.errMember == ErrMember::Clear) {
            // With no names to bind to, an argument given to Clear fails as a wrong argument
            // count.
            std::vector<std::string> names;
            Bind(l, line, args, names, 0, false, bound, "Clear");
            ck = CallKind::ErrClear;
            return;
        }
        if (m.errMember != ErrMember::None || m.isConst)
            l.Fail(line, "Expected: array or function: " + m.name);
        // When the member is a variable of a module, the arguments go to the value it holds, not
        // to a member call.
        ck = m.moduleVarSlot >= 0 ? CallKind::Default : CallKind::Member;
        return;
    }
    // What remains is a callee that is itself a computed value, such as the result of f(1) in
    // f(1)(2).
    ck = CallKind::Default;
}

namespace
{
bool IntegralType(VARTYPE vt)
{
    return vt == VT_I2 || vt == VT_I4 || vt == VT_BOOL || vt == VT_UI1;
}

// The type an expression has whatever runs; VT_EMPTY for a Variant or one not known before.
VARTYPE StaticType(Linker& l, Expr* e)
{
    Node* n = AsNode(e);
    VARTYPE vt = VT_EMPTY;
    switch (n->kind) {
    case NodeKind::Literal:
        vt = static_cast<LiteralExpr*>(n)->value.v.vt;
        break;
    case NodeKind::Name: {
        auto* name = static_cast<NameExpr*>(n);
        if (name->nk == NameKind::Local && l.proc) {
            const Variable& v = l.proc->locals[static_cast<size_t>(name->slot)];
            // An array's declared type is that of its elements, so the array itself counts as
            // unknown.
            vt = v.isArray ? VARTYPE(VT_EMPTY) : v.type;
        } else if (name->nk == NameKind::ModuleVar && name->module) {
            const Variable& v = name->module->vars[static_cast<size_t>(name->slot)];
            vt = v.isArray ? VARTYPE(VT_EMPTY) : v.type;
        } else if (name->nk == NameKind::Const)
            vt = name->constValue.v.vt;
        else if (name->nk == NameKind::FuncResult && l.proc)
            vt = l.proc->resultType;
        break;
    }
    case NodeKind::Unary: {
        auto* u = static_cast<UnaryExpr*>(n);
        vt = StaticType(l, u->e.get());
        // Negating a Boolean gives a number: -True is 1, an Integer.
        if (u->op == UnOp::Neg && vt == VT_BOOL)
            vt = VT_I2;
        break;
    }
    case NodeKind::Binary:
        vt = static_cast<BinaryExpr*>(n)->staticType;
        break;
    default:
        break;
    }
    // Types outside this set, dates and objects among them, are reported as unknown, so
    // BinaryExpr::Link makes no assumption about them.
    return IntegralType(vt) || vt == VT_R8 || vt == VT_BSTR ? vt : VARTYPE(VT_EMPTY);
}
} // namespace

void UnaryExpr::Link(Linker& l)
{
    l.LinkExpr(e.get());
    VARTYPE t = StaticType(l, e.get());
    strict = op == UnOp::Neg && (t == VT_I2 || t == VT_I4);
}
// Works out the result type when both operand types are known. If either is not, staticType is
// left alone and the type depends on the values met in the run.
void BinaryExpr::Link(Linker& l)
{
    text = l.module.optionCompareText;
    l.LinkExpr(a.get());
    l.LinkExpr(b.get());
    VARTYPE ta = StaticType(l, a.get()), tb = StaticType(l, b.get());
    if (ta == VT_EMPTY || tb == VT_EMPTY)
        return;
    const bool integral = IntegralType(ta) && IntegralType(tb);
    const bool numeric = ta != VT_BSTR && tb != VT_BSTR;
    // A Long on either side makes the result Long. Otherwise it is Integer, also for two Bytes or
    // two Booleans.
    const VARTYPE width = ta == VT_I4 || tb == VT_I4 ? VT_I4 : VT_I2;
    switch (op) {
    case BinOp::Add:
    case BinOp::Sub:
    case BinOp::Mul:
    case BinOp::IntDiv:
    case BinOp::Mod:
        // Past this test at least one side is a Double or a String. Mod and integer division with
        // a Double, and a String mixed with a number, are left without a static type.
        if (integral) {
            staticType = width;
            strict = true;
        } else if (numeric && op != BinOp::IntDiv && op != BinOp::Mod)
            staticType = VT_R8;
        else if (op == BinOp::Add && ta == VT_BSTR && tb == VT_BSTR)
            staticType = VT_BSTR;
        break;
    case BinOp::Div:
    case BinOp::Pow:
        // Division gives a Double even for whole numbers: 6 / 2 is 3 as a Double.
        if (numeric)
            staticType = VT_R8;
        break;
    case BinOp::Concat:
        staticType = VT_BSTR;
        break;
    case BinOp::Eq:
    case BinOp::Ne:
    case BinOp::Lt:
    case BinOp::Gt:
    case BinOp::Le:
    case BinOp::Ge:
    case BinOp::Like:
        staticType = VT_BOOL;
        break;
    default:
        // Two Booleans stay Boolean, while a Boolean with an Integer gives an Integer.
        if (ta == VT_BOOL && tb == VT_BOOL)
            staticType = VT_BOOL;
        else if (integral)
            staticType = width;
        break;
    }
}
void CaseExpr::Link(Linker& l)
{
    text = l.module.optionCompareText;
    for (auto& c : clauses) {
        l.LinkExpr(c.a.get());
        l.LinkExpr(c.b.get());
    }
}

// The engine's own classes come before the ProgIDs registered on the system. The class id is fixed
// here, so an unknown class is a compile error and not a failure in the run.
void NewExpr::Link(Linker& l)
{
    auto it = l.engine.classes.find(Lower(className));
    if (it != l.engine.classes.end()) {
        clsid = it->second;
        known = true;
        return;
    }
    std::u16string wide = ToUtf16(className);
    if (SUCCEEDED(CLSIDFromProgID(wide.c_str(), &clsid))) {
        known = true;
        return;
    }
    l.Fail(line, "User-defined type not defined: " + className);
}

// Linking resets the module's variables to their defaults. The event lists are emptied without
// releasing anything, so live connections have to be closed with DisconnectEvents beforehand. The
// Linker stands outside the try block so that the handlers can still read its proc.
bool LinkModule(CompiledModule& module, Engine::Impl& engine, CompileError& error)
{
    Linker l{engine, module};
    try {
        module.values.clear();
        module.values.resize(module.vars.size());
        module.events.clear();
        module.events.resize(module.vars.size());
        for (size_t i = 0; i < module.vars.size(); ++i) {
            Variable& v = module.vars[i];
            if (v.isConst) {
                v.constValue = Coerce(EvalConstant(l, v.constExpr.get()), v.type);
                continue;
            }
            ResolveDeclaredType(l, v);
            // Arrays stay empty until the last loop. Other variables get the default of their
            // type, which for a record needs the type resolved just above.
            if (!v.isArray)
                module.values[i] = DefaultOfVariable(v);
            // The module's fixed arrays are made before anything runs.
            for (auto& b : v.bounds)
                if (b) {
                    l.LinkExpr(b.get());
                    // This checks just that the bound is constant; its value is used when the
                    // array is made. A lower bound left out is null and is passed over.
                    if (!IsConstantTree(b.get()))
                        l.Fail(v.line, "Constant expression required");
                }
        }
        for (auto& p : module.procs)
            LinkProcedure(l, *p);
        // Fixed arrays and New objects of the module, made once.
        for (size_t i = 0; i < module.vars.size(); ++i) {
            Variable& v = module.vars[i];
            if (v.isConst || (v.bounds.empty() && !v.autoNew))
                continue;
            // Arrays and objects are made after the procedures have linked, so an unresolved name
            // in the code is reported before any New object of the module exists.
            Frame frame;
            frame.engine = &engine;
            try {
                MakeDeclared(frame, v, module.values[i]);
            } catch (const RtError& e) {
                // Turned into a link failure here to carry the variable's line, which the general
                // handler below does not know.
                l.Fail(v.line, e.text, e.number);
            }
        }
        module.linked = true;
        return true;
    } catch (const LinkFailure& f) {
        error = f.error;
        return false;
    } catch (const RtError& e) {
        // An error raised outside Fail has no line of its own, so the procedure being linked
        // supplies its first line, or 0 at module level.
        error = CompileError{l.proc ? l.proc->line : 0, e.text, e.number};
        return false;
    }
}

} // namespace lw::vba
