/*
 * Answers interface queries from a table and supplies class factories with their registration. An
 * AutoClassEntry creates a ClassFactory, registers it and revokes the registration when destroyed;
 * the factory passes creation on to its ObjectCreator. References to the factory beyond the first
 * count as server locks, kept in the given counter or else through lw::LockServer.
 */
#include "com/comobj.h"

namespace lw
{

HRESULT InternalQueryInterface(void* self, const InterfaceEntry* entries, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!self || !entries || !entries->iid)
        return E_NOINTERFACE;
    // IUnknown comes from the first entry whatever else the table lists, so one object answers the
    // same pointer each time, as COM identity requires.
    if (iid == IID_IUnknown) {
        IUnknown* unknown = entries->unknown(self);
        unknown->AddRef();
        *object = unknown;
        return S_OK;
    }
    for (const InterfaceEntry* entry = entries; entry->iid; ++entry)
        if (*entry->iid == iid) {
            entry->unknown(self)->AddRef();
            *object = entry->cast(self);
            return S_OK;
        }
    return E_NOINTERFACE;
}

ULONG FactoryRefCount::AddRef()
{
    const ULONG n = ++m_refs;
    // The first reference takes no lock: going from 1 to 2 locks the server, and Release from 2 to
    // 1 unlocks it.
    if (n > 1)
        LockServer(true);
    return n;
}

ULONG FactoryRefCount::Release()
{
    const ULONG n = --m_refs;
    if (n >= 1) // a client's reference went
        LockServer(false);
    return n;
}

void FactoryRefCount::LockServer(bool lock)
{
    if (!m_locks)
        lw::LockServer(lock);
    else if (lock)
        ++*m_locks;
    else
        --*m_locks;
}

ClassFactory::ClassFactory(ObjectCreator creator, std::atomic<LONG>* serverLocks)
    : m_creator(creator), m_count(serverLocks)
{
}

ClassFactory::~ClassFactory() = default;

HRESULT ClassFactory::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG ClassFactory::AddRef()
{
    return m_count.AddRef();
}

ULONG ClassFactory::Release()
{
    // The count is kept in a local because m_count is gone after the delete.
    ULONG left = m_count.Release();
    if (left == 0)
        delete this;
    return left;
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    return m_creator ? m_creator(outer, iid, object) : E_UNEXPECTED;
}

HRESULT ClassFactory::LockServer(BOOL lock)
{
    m_count.LockServer(lock != FALSE);
    return S_OK;
}

AutoClassEntry::AutoClassEntry(REFCLSID clsid, ObjectCreator creator, const char* progId,
                               const char* versionIndependentProgId)
    : m_clsid(clsid), m_result(E_OUTOFMEMORY)
{
    auto* factory = new (std::nothrow) ClassFactory(creator);
    if (!factory)
        return;
    m_result = RegisterClassObject(clsid, progId, factory, versionIndependentProgId);
    factory->Release();
}

AutoClassEntry::~AutoClassEntry()
{
    // m_result starts as E_OUTOFMEMORY, so an entry whose factory could not be allocated revokes
    // nothing.
    if (SUCCEEDED(m_result))
        RevokeClassObject(m_clsid);
}

} // namespace lw
