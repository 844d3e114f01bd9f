// The engine's public face: projects, global objects, type libraries, running by name.
#include "Internal.h"

#include "com/combstr.h"
#include "com/recordinfo.h"
#include "com/typedesc.h"

#include <algorithm>

namespace lw::vba
{
namespace
{

// The result is not registered with the engine: the caller decides whether to push it onto the
// project list. LoadProject relies on this to drop a project that fails to load, and Execute to
// keep its project private.
std::unique_ptr<Project> MakeProject(Engine* engine, std::string_view name)
{
    auto impl = std::make_unique<Project::Impl>();
    impl->name = std::string(name);
    impl->engine = engine;
    return std::make_unique<Project>(std::move(impl));
}

std::vector<std::string> SplitName(std::string_view name)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // The loop runs one step past the end so the last part is stored too. "A.B" gives "A" and "B",
    // "A..B" gives an empty middle part, and an empty name gives one empty part, so the list is
    // never empty.
    for (size_t i = 0; i <= name.size(); ++i)
        if (i == name.size() || name[i] == '.') {
            parts.emplace_back(name.substr(start, i - start));
            start = i + 1;
        }
    return parts;
}

Error ToError(const RtError& e)
{
    Error error;
    error.number = e.number;
    error.text = e.text;
    error.source = e.source;
    error.module = e.module;
    error.line = e.line;
    error.hresult = e.hresult;
    return error;
}

} // namespace

Engine::Impl::~Impl()
{
    // Module storage may hold objects and event connections: end them before the globals go.
    projects.clear();
    // Each entry holds one reference taken by AddGlobalObject, which also stores null objects,
    // hence the check.
    for (auto& g : globals)
        if (g.object)
            g.object->Release();
    for (ITypeLib* lib : typeLibs)
        lib->Release();
}

// Works in two steps: rebuild the modules of all projects if anything changed, then report the
// first failed module of the given project. A broken module in another project does not make this
// return false.
bool Engine::Impl::Prepare(Project& project, Error& error)
{
    // Rebuilding destroys the compiled modules, and with them the procedures that running code is
    // executing. A change made during a run therefore waits for the first Prepare at depth zero.
    if (linkedGeneration != generation && runDepth == 0) {
        std::vector<Module::Impl*> all;
        for (auto& p : projects)
            for (Module* m : p->Modules())
                all.push_back(&m->impl());
        for (Module::Impl* m : all) {
            m->compiled.reset();
            m->failed = false;
            m->error = {};
            auto compiled = std::make_unique<CompiledModule>();
            compiled->owner = m;
            if (ParseModule(m->text, *compiled, m->error))
                m->compiled = std::move(compiled);
            else
                m->failed = true;
        }
        // Linking starts only after every module has been parsed, because it is given the whole
        // engine and not just its own module. A module that fails here loses its compiled form, so
        // afterwards each module is either compiled or marked failed.
        for (Module::Impl* m : all)
            if (m->compiled && !LinkModule(*m->compiled, *this, m->error)) {
                m->failed = true;
                m->compiled.reset();
            }
        // Set even when modules failed: they are not parsed again until the generation changes,
        // and until then the stored error is reported each time.
        linkedGeneration = generation;
    }
    for (Module* m : project.Modules())
        if (m->impl().failed) {
            error = {};
            error.number = m->impl().error.number;
            error.text = m->impl().error.text;
            error.module = m->Name();
            error.line = m->impl().error.line;
            error.source = project.Name();
            return false;
        }
    return true;
}

// ---- Engine

Engine::Engine() : m_impl(std::make_unique<Impl>())
{
    m_impl->self = this;
    // The default project sits at index 0 for the engine's whole life. DefaultProject reads the
    // front of the list, and RemoveProject starts its search at 1 to keep it there.
    m_impl->projects.push_back(MakeProject(this, "Project"));
}

Engine::~Engine() = default;

Project& Engine::DefaultProject()
{
    return *m_impl->projects.front();
}

Project* Engine::FindProject(std::string_view name) const
{
    for (auto& p : m_impl->projects)
        if (SameName(p->Name(), name))
            return p.get();
    return nullptr;
}

Project& Engine::AddProject(std::string_view name)
{
    // A name already in use returns the existing project, so repeated calls add nothing and cause
    // no rebuild.
    if (Project* p = FindProject(name))
        return *p;
    m_impl->projects.push_back(MakeProject(this, name));
    m_impl->Invalidate();
    return *m_impl->projects.back();
}

Project* Engine::LoadProject(const std::string& folder, std::string* errorText)
{
    std::string name = folder;
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    // The project is named after the last folder: "/work/Macros/" becomes "/work/Macros" and then
    // "Macros". A path of "/" leaves nothing after the slash and falls back to "Project".
    if (size_t slash = name.rfind('/'); slash != std::string::npos)
        name = name.substr(slash + 1);
    if (name.empty())
        name = "Project";
    std::string unique = name;
    // Numbering starts at 2: if "Macros" is taken, "Macros2" is tried, then "Macros3".
    for (int n = 2; FindProject(unique); ++n)
        unique = name + std::to_string(n);
    auto project = MakeProject(this, unique);
    // Loading comes before the push, so a failure leaves the project list and the generation as
    // they were.
    if (!project->Load(folder, errorText))
        return nullptr;
    m_impl->projects.push_back(std::move(project));
    m_impl->Invalidate();
    return m_impl->projects.back().get();
}

bool Engine::RemoveProject(std::string_view name)
{
    auto& list = m_impl->projects;
    for (size_t i = 1; i < list.size(); ++i)
        if (SameName(list[i]->Name(), name)) {
            // Erasing destroys the project, so pointers to it handed out by FindProject or
            // Projects die here. The others stay valid, since the list holds owning pointers and
            // only those move.
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            m_impl->Invalidate();
            return true;
        }
    return false;
}

std::vector<Project*> Engine::Projects() const
{
    std::vector<Project*> list;
    for (auto& p : m_impl->projects)
        list.push_back(p.get());
    return list;
}

std::vector<MacroInfo> Engine::Macros() const
{
    std::vector<MacroInfo> list;
    for (auto& p : m_impl->projects)
        for (Module* m : p->Modules())
            for (auto& name : m->Macros())
                list.push_back({p->Name(), m->Name(), name});
    return list;
}

bool Engine::Compile(Project& project, Error* error)
{
    Error e;
    bool ok = m_impl->Prepare(project, e);
    if (!ok && error)
        *error = e;
    return ok;
}

void Engine::AddGlobalObject(std::string_view name, IDispatch* object, bool membersGlobal)
{
    // An entry with the same name is replaced, which keeps names unique and lets
    // RemoveGlobalObject stop at its first match.
    RemoveGlobalObject(name);
    if (object)
        object->AddRef();
    m_impl->globals.push_back({std::string(name), object, membersGlobal});
    m_impl->Invalidate();
}

void Engine::RemoveGlobalObject(std::string_view name)
{
    auto& list = m_impl->globals;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (SameName(it->name, name)) {
            if (it->object)
                it->object->Release();
            list.erase(it);
            m_impl->Invalidate();
            return;
        }
}

// Walks the library's types and fills lookup tables keyed by lower-case name: enums, creatable
// classes and records. Other kinds are skipped, and a later library overwrites an entry of the
// same name.
void Engine::AddTypeLibrary(ITypeLib* library)
{
    if (!library)
        return;
    library->AddRef();
    m_impl->typeLibs.push_back(library);
    UINT count = library->GetTypeInfoCount();
    for (UINT i = 0; i < count; ++i) {
        ITypeInfo* info = nullptr;
        if (FAILED(library->GetTypeInfo(i, &info)) || !info)
            continue;
        TYPEATTR* attr = nullptr;
        if (SUCCEEDED(info->GetTypeAttr(&attr)) && attr) {
            BSTR typeName = nullptr;
            info->GetDocumentation(MEMBERID_NIL, &typeName, nullptr, nullptr, nullptr);
            std::string lowerType = Lower(ToUtf8(typeName));
            SysFreeString(typeName);
            if (attr->typekind == TKIND_ENUM) {
                m_impl->enumTypes[lowerType] = lowerType;
                for (WORD v = 0; v < attr->cVars; ++v) {
                    VARDESC* desc = nullptr;
                    if (FAILED(info->GetVarDesc(v, &desc)) || !desc)
                        continue;
                    BSTR name = nullptr;
                    UINT got = 0;
                    // The kind must be tested first: lpvarValue shares a union with another field
                    // and is meaningful only for VAR_CONST.
                    if (desc->varkind == VAR_CONST && desc->lpvarValue &&
                        SUCCEEDED(info->GetNames(desc->memid, &name, 1, &got)) && got == 1) {
                        VARIANT asLong;
                        VariantInit(&asLong);
                        // Constants are stored as 32-bit integers, so a VT_I2 value of 3 becomes a
                        // long 3. One that cannot be converted is left out. A VT_I4 variant owns
                        // nothing, so it needs no clearing.
                        if (SUCCEEDED(VariantChangeType(&asLong, desc->lpvarValue, 0, VT_I4)))
                            m_impl->enumValues[Lower(ToUtf8(name))] = asLong.lVal;
                    }
                    SysFreeString(name);
                    info->ReleaseVarDesc(desc);
                }
            } else if (attr->typekind == TKIND_COCLASS && (attr->wTypeFlags & TYPEFLAG_FCANCREATE)) {
                m_impl->classes[lowerType] = attr->guid;
            } else if (attr->typekind == TKIND_RECORD) {
                IRecordInfo* record = nullptr;
                if (SUCCEEDED(GetRecordInfoFromTypeInfo(info, &record)) && record)
                    m_impl->records[lowerType] = record; // lives for the process
            }
            // The attributes belong to the type info and must be given back before it is released.
            // The class GUID was copied above, so it outlives them.
            info->ReleaseTypeAttr(attr);
        }
        info->Release();
    }
    m_impl->Invalidate();
}

void Engine::AddTypeLibrary(const lw::TypeLibDesc& library)
{
    AddTypeLibrary(library.TypeLib());
}

namespace
{
HRESULT RunProcedure(Engine::Impl& d, Procedure& target, Error* error, const std::vector<VARIANT>& args,
                     VARIANT* result)
{
    auto fail = [&](const Error& e, HRESULT hr) {
        d.lastError = e;
        if (error)
            *error = e;
        return hr;
    };
    std::vector<Value> values;
    for (const VARIANT& a : args)
        values.push_back(Value::FromVariant(a));
    try {
        Value r = CallProcedure(d, target, values);
        if (result) {
            // The old content is freed first, so the caller must pass an initialised VARIANT.
            VariantClear(result);
            *result = r.v;
            // The plain copy above handed any string or object to the caller. Marking r empty
            // keeps its cleanup from freeing the same data again.
            r.v.vt = VT_EMPTY;
        }
        return S_OK;
    } catch (const RtError& e) {
        // A user interrupt gets its own code, so a host can tell a stopped macro from a failed
        // one.
        return fail(ToError(e), e.number == kErrUserInterrupt ? E_ABORT : DISP_E_EXCEPTION);
    }
}
} // namespace

// Accepts "Proc", "Module.Proc" or "Project.Module.Proc". Without a project name, projects are
// searched in list order, the default one first, and the first match runs.
HRESULT Engine::Run(std::string_view name, Error* error, const std::vector<VARIANT>& args, VARIANT* result)
{
    Impl& d = *m_impl;
    d.lastError = {};
    auto fail = [&](const Error& e, HRESULT hr) {
        d.lastError = e;
        if (error)
            *error = e;
        return hr;
    };
    std::vector<std::string> parts = SplitName(name);
    Error notFound;
    notFound.number = kErrNotDefined;
    notFound.text = ErrorText(kErrNotDefined) + ": " + std::string(name);
    if (parts.empty() || parts.size() > 3 ||
        std::any_of(parts.begin(), parts.end(), [](const std::string& p) { return p.empty(); }))
        return fail(notFound, E_FAIL);
    std::vector<Project*> candidates;
    if (parts.size() == 3) {
        if (Project* p = FindProject(parts[0]))
            candidates.push_back(p);
    } else
        candidates = Projects();
    const std::string& procName = parts.back();
    // The module is the part before the last: index 0 in "M.F", index 1 in "P.M.F". Empty means
    // any module.
    std::string moduleName = parts.size() >= 2 ? parts[parts.size() - 2] : std::string();
    Procedure* target = nullptr;
    for (Project* p : candidates) {
        Error compileError;
        bool ok = d.Prepare(*p, compileError);
        for (Module* m : p->Modules()) {
            if (!moduleName.empty() && !SameName(m->Name(), moduleName))
                continue;
            // A project that does not compile stops the search only if a matching module lists the
            // wanted procedure. Otherwise the search moves on, so a broken project does not block
            // macros in others.
            if (!ok) {
                auto procs = m->Procedures();
                if (std::any_of(procs.begin(), procs.end(),
                                [&](const std::string& n) { return SameName(n, procName); }))
                    return fail(compileError, DISP_E_EXCEPTION);
                continue;
            }
            if (m->impl().compiled)
                if (Procedure* proc = m->impl().compiled->FindProc(procName)) {
                    target = proc;
                    break;
                }
        }
        if (target)
            break;
    }
    if (!target)
        return fail(notFound, E_FAIL);
    return RunProcedure(d, *target, error, args, result);
}

HRESULT Engine::Execute(std::string_view statements, Error* error)
{
    Impl& d = *m_impl;
    d.lastError = {};
    Error compileError;
    // The result is ignored on purpose: statements can still run when the default project has
    // errors.
    d.Prepare(DefaultProject(), compileError); // its names are the statements' names
    auto project = MakeProject(this, "Immediate");
    project->impl().scratch = true;
    unsigned generation = d.generation;
    Module* module = project->AddModule("Immediate", std::string(statements));
    // Without restoring the number, the next Prepare would see a change and recompile every module
    // because of this temporary one.
    d.generation = generation; // the projects themselves did not change
    Module::Impl& m = module->impl();
    auto compiled = std::make_unique<CompiledModule>();
    compiled->owner = &m;
    if (!ParseModule(m.text, *compiled, m.error, true) || !LinkModule(*compiled, d, m.error)) {
        compileError = {};
        compileError.number = m.error.number;
        compileError.text = m.error.text;
        compileError.line = m.error.line;
        compileError.module = m.name;
        compileError.source = project->Name();
        d.lastError = compileError;
        if (error)
            *error = compileError;
        return DISP_E_EXCEPTION;
    }
    m.compiled = std::move(compiled);
    // The statements run as the module's first procedure. The local project owns that procedure
    // and is destroyed on return, so nothing may keep a pointer to it.
    return RunProcedure(d, *m.compiled->procs.front(), error, {}, nullptr);
}

const Error& Engine::LastError() const
{
    // This refers to the live field, which the next Run or Execute resets. Copy it to keep it.
    return m_impl->lastError;
}
int Engine::RunDepth() const
{
    return m_impl->runDepth;
}
void Engine::RequestStop()
{
    // Relaxed order is enough because the flag stands alone and publishes no other data.
    m_impl->stop.store(true, std::memory_order_relaxed);
}
bool Engine::StopRequested() const
{
    return m_impl->stop.load(std::memory_order_relaxed);
}
void Engine::SetPollHook(std::function<void()> hook)
{
    m_impl->poll = std::move(hook);
}

void Engine::SetSettleHook(std::function<void()> hook)
{
    m_impl->settle = std::move(hook);
}

void Engine::SetDoEventsHook(std::function<void()> hook)
{
    m_impl->doEvents = std::move(hook);
}
void Engine::SetMessageBoxHook(MessageBoxHook hook)
{
    m_impl->messageBox = std::move(hook);
}
void Engine::SetMessageBoxOwner(HWND owner)
{
    m_impl->messageBoxOwner = owner;
}
void Engine::SetDebugPrintHook(std::function<void(const std::string&)> hook)
{
    m_impl->debugPrint = std::move(hook);
}
void Engine::SetStatementHook(std::function<void(const Module&, int)> hook)
{
    m_impl->statementHook = std::move(hook);
}

void Engine::SetEventErrorHook(std::function<void(const Error&)> hook)
{
    m_impl->eventErrorHook = std::move(hook);
}

} // namespace lw::vba
