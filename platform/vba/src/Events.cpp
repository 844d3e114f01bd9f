// WithEvents: a sink per connection point of the object a module variable holds; each event calls
// the module's "<variable>_<event>" Sub when there is one.
#include "Nodes.h"

#include "com/connpt.h"

#include <atomic>

namespace lw::vba
{
namespace
{

// Delivers the events of an object held in a module variable to that module's procedures.
// ConnectEvents walks the object's connection points, advises one sink on each point whose
// interface has type information, and records point, cookie and sink in module.events. A firing
// object then calls Invoke, which turns the event's id into a name, runs the matching procedure
// through CallProcedure and copies by-reference results back. DisconnectEvents undoes this, and
// ConnectEvents calls it first, so connecting again never doubles an event. The sink refers to
// engine and module without owning them, so it must be disconnected before either goes away.
class EventSink final : public IDispatch
{
  public:
    // The new sink counts one reference, which belongs to its creator. It takes its own reference
    // on info, so the caller still has to release the one it holds.
    EventSink(Engine::Impl& engine, CompiledModule& module, int var, const IID& iid, ITypeInfo* info)
        : m_engine(engine), m_module(module), m_var(var), m_iid(iid), m_info(info)
    {
        m_info->AddRef();
    }

    STDMETHOD(QueryInterface)(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        // The source asks for its own event interface, which is answered with the plain IDispatch
        // pointer because events arrive through Invoke.
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == m_iid) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_refs; }
    STDMETHOD_(ULONG, Release)() override
    {
        ULONG r = --m_refs;
        if (r == 0)
            delete this;
        return r;
    }
    STDMETHOD(GetTypeInfoCount)(UINT* count) override
    {
        if (count)
            *count = 0;
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return DISP_E_BADINDEX; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    STDMETHOD(Invoke)
    (DISPID member, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
     UINT*) override
    {
        // The source may keep its reference after a disconnect, so this test comes before anything
        // that touches the module or the engine.
        if (!m_live)
            return S_OK;
        BSTR name = nullptr;
        UINT got = 0;
        if (FAILED(m_info->GetNames(member, &name, 1, &got)) || got == 0)
            return S_OK;
        // A variable App and an event Open look for the procedure App_Open. A missing procedure is
        // no error, since a module handles just the events it wants.
        std::string handler = m_module.vars[static_cast<size_t>(m_var)].name + "_" + ToUtf8(name);
        SysFreeString(name);
        Procedure* proc = m_module.FindProc(handler);
        if (!proc)
            return S_OK;
        std::vector<Value> args;
        UINT count = params ? params->cArgs - params->cNamedArgs : 0;
        // rgvarg is in reverse order with the named arguments in front. With cArgs 3 and
        // cNamedArgs 1, count is 2 and the loop reads rgvarg[2], then rgvarg[1].
        for (UINT i = 0; i < count; ++i)
            args.push_back(Value::FromVariant(params->rgvarg[count - 1 - i + params->cNamedArgs]));
        // A handler may declare fewer parameters than the event passes. Dropping from the tail
        // keeps index i valid for the write-back below.
        while (args.size() > proc->params.size())
            args.pop_back();
        try {
            Value r = CallProcedure(m_engine, *proc, args);
            // By-reference arguments (a Cancel flag) get the handler's value back.
            for (UINT i = 0; i < args.size(); ++i) {
                VARIANT& target = params->rgvarg[count - 1 - i + params->cNamedArgs];
                if (!(target.vt & VT_BYREF))
                    continue;
                VARTYPE vt = target.vt & ~VT_BYREF;
                if (vt == VT_VARIANT) {
                    VariantCopy(target.pvarVal, &args[i].v);
                    continue;
                }
                Value converted;
                // A value that does not convert to the caller's type leaves the caller's variable
                // as it was.
                if (FAILED(VariantChangeType(&converted.v, &args[i].v, 0, vt)))
                    continue;
                switch (vt) {
                case VT_BOOL:
                    *target.pboolVal = converted.v.boolVal;
                    break;
                case VT_I2:
                    *target.piVal = converted.v.iVal;
                    break;
                case VT_I4:
                    *target.plVal = converted.v.lVal;
                    break;
                case VT_R8:
                    *target.pdblVal = converted.v.dblVal;
                    break;
                case VT_BSTR:
                    // The caller's old string is freed and the new one handed over. Marking
                    // converted as empty stops it from freeing the same string.
                    SysFreeString(*target.pbstrVal);
                    *target.pbstrVal = converted.v.bstrVal;
                    converted.v.vt = VT_EMPTY;
                    break;
                default:
                    break;
                }
            }
            if (result) {
                // The handler's result is moved by a raw copy, so r is emptied to leave one owner.
                VariantClear(result);
                *result = r.v;
                r.v.vt = VT_EMPTY;
            }
            return S_OK;
        } catch (const RtError& e) {
            // The C++ exception must not cross the COM call, so it ends here as lastError and a
            // failure code.
            Error error;
            error.number = e.number;
            error.text = e.text;
            error.module = e.module;
            error.line = e.line;
            m_engine.lastError = error;
            // A firer that asks for the exception reports it itself; one that does not is told
            // of nothing, so the hook does it.
            if (m_engine.runDepth == 0 && m_engine.eventErrorHook && !exception)
                m_engine.eventErrorHook(error);
            if (exception) {
                *exception = {};
                // A failing HRESULT is passed on as it is. Otherwise the number goes into the low
                // 16 bits, so error 13 becomes 0x800A000D.
                exception->scode = e.hresult && FAILED(e.hresult)
                                       ? e.hresult
                                       : static_cast<HRESULT>(0x800A0000u | (e.number & 0xFFFF));
                std::u16string text = ToUtf16(e.text);
                exception->bstrDescription = SysAllocString(text.c_str());
            }
            return DISP_E_EXCEPTION;
        }
    }

    void Disconnect() { m_live = false; }

  private:
    ~EventSink() { m_info->Release(); }
    std::atomic<ULONG> m_refs{1};
    Engine::Impl& m_engine;
    CompiledModule& m_module;
    int m_var;
    IID m_iid;
    ITypeInfo* m_info;
    bool m_live = true;
};

// The caller owns the reference returned. The engine's loaded libraries are asked before the
// object's own, and null means the event names cannot be found.
ITypeInfo* FindEventInfo(Engine::Impl& engine, IDispatch* object, const IID& iid)
{
    for (ITypeLib* lib : engine.typeLibs) {
        ITypeInfo* info = nullptr;
        if (SUCCEEDED(lib->GetTypeInfoOfGuid(iid, &info)) && info)
            return info;
    }
    // The library the object's own type information belongs to.
    ITypeInfo* own = nullptr;
    if (SUCCEEDED(object->GetTypeInfo(0, 0, &own)) && own) {
        ITypeLib* lib = nullptr;
        UINT index = 0;
        HRESULT hr = own->GetContainingTypeLib(&lib, &index);
        own->Release();
        if (SUCCEEDED(hr) && lib) {
            ITypeInfo* info = nullptr;
            hr = lib->GetTypeInfoOfGuid(iid, &info);
            lib->Release();
            if (SUCCEEDED(hr) && info)
                return info;
        }
    }
    return nullptr;
}

} // namespace

void DisconnectEvents(CompiledModule& module, int var)
{
    if (var < 0 || static_cast<size_t>(var) >= module.events.size())
        return;
    for (EventConnection& c : module.events[static_cast<size_t>(var)]) {
        // Silenced before Unadvise, so an event fired during or after it no longer reaches the
        // module. The casts retrace the way the sink was stored, through IDispatch.
        static_cast<EventSink*>(static_cast<IDispatch*>(c.sink))->Disconnect();
        c.point->Unadvise(c.cookie);
        c.point->Release();
        c.sink->Release();
    }
    module.events[static_cast<size_t>(var)].clear();
}

void ConnectEvents(Engine::Impl& engine, CompiledModule& module, int var)
{
    DisconnectEvents(module, var);
    const Value& value = module.values[static_cast<size_t>(var)];
    // A variable set to Nothing ends here with its old connections already closed.
    if (value.v.vt != VT_DISPATCH || !value.v.pdispVal)
        return;
    IDispatch* object = value.v.pdispVal;
    IConnectionPointContainer* container = nullptr;
    if (FAILED(object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container))) ||
        !container)
        return;
    IEnumConnectionPoints* points = nullptr;
    if (SUCCEEDED(container->EnumConnectionPoints(&points)) && points) {
        IConnectionPoint* point = nullptr;
        ULONG fetched = 0;
        // Next hands over one reference per point. It either moves into module.events or is
        // released at the end of the pass.
        while (points->Next(1, &point, &fetched) == S_OK && fetched == 1) {
            IID iid{};
            ITypeInfo* info = nullptr;
            if (SUCCEEDED(point->GetConnectionInterface(&iid)) &&
                (info = FindEventInfo(engine, object, iid))) {
                auto* sink = new EventSink(engine, module, var, iid, info);
                // The sink has its own reference by now, so this one goes whether or not Advise
                // succeeds.
                info->Release();
                DWORD cookie = 0;
                if (SUCCEEDED(point->Advise(static_cast<IDispatch*>(sink), &cookie))) {
                    module.events[static_cast<size_t>(var)].push_back(
                        {point, cookie, static_cast<IDispatch*>(sink)});
                    continue; // the connection keeps the point's reference
                }
                // With Advise refused, this drops the last reference and the sink deletes itself.
                sink->Release();
            }
            point->Release();
        }
        points->Release();
    }
    container->Release();
}

} // namespace lw::vba
