/*
 * Maps handle values to reference-counted kernel objects in one locked, process-wide table. An
 * entry owns one reference, which NewHandle takes over from its caller and CloseHandle gives back;
 * ReferenceHandle adds a further one that its caller must release.
 */
#include "win32/handle.h"

#include "win32/error.h"

#include <mutex>
#include <unordered_map>

namespace lw
{

namespace
{

struct HandleTable {
    std::mutex lock;
    std::unordered_map<uintptr_t, KernelObject*> live;
    uintptr_t next = 0x1000;
};

HandleTable& Table()
{
    static HandleTable* table = new HandleTable; // lives past static destruction for late closers
    return *table;
}

} // namespace

// Defined with the threads: the object a pseudo-handle stands for, referenced, or null.
KernelObject* ReferencePseudoHandle(HANDLE handle);

KernelObject::KernelObject() = default;
KernelObject::~KernelObject() = default;

void KernelObject::AddRef()
{
    m_refs.fetch_add(1, std::memory_order_relaxed);
}

void KernelObject::Release()
{
    if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

// Does not add a reference: the caller's own passes to the table.
HANDLE NewHandle(KernelObject* object)
{
    if (!object)
        return nullptr;
    object->OnHandleOpened();
    HandleTable& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    // Handle values are multiples of 4 that never repeat, so a stale value finds nothing.
    uintptr_t value = t.next;
    t.next += 4;
    t.live.emplace(value, object);
    return reinterpret_cast<HANDLE>(value);
}

KernelObject* ReferenceHandle(HANDLE handle)
{
    HandleTable& t = Table();
    std::unique_lock<std::mutex> g(t.lock);
    auto it = t.live.find(reinterpret_cast<uintptr_t>(handle));
    if (it == t.live.end()) {
        g.unlock();
        if (KernelObject* pseudo = ReferencePseudoHandle(handle))
            return pseudo;
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Counted while the table is still locked, or a CloseHandle on another thread could destroy
    // the object first.
    it->second->AddRef();
    return it->second;
}

} // namespace lw

BOOL CloseHandle(HANDLE handle)
{
    lw::KernelObject* object = nullptr;
    {
        lw::HandleTable& t = lw::Table();
        std::lock_guard<std::mutex> g(t.lock);
        auto it = t.live.find(reinterpret_cast<uintptr_t>(handle));
        if (it == t.live.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        object = it->second;
        t.live.erase(it);
    }
    // Runs after the table lock is dropped, since a named object takes the name lock here while
    // CreateNamed holds that lock and then takes the table's. The reference goes last so the
    // object outlives the callback.
    object->OnHandleClosed();
    object->Release();
    return TRUE;
}

BOOL DuplicateHandle(HANDLE, HANDLE source, HANDLE, LPHANDLE target, DWORD, BOOL, DWORD options)
{
    lw::KernelObject* object = lw::ReferenceHandle(source);
    if (!object)
        return FALSE;
    HANDLE copy = lw::NewHandle(object);
    if (target)
        *target = copy;
    else
        CloseHandle(copy);
    // Closed after the copy exists, so the object's handle count does not touch zero and a named
    // object keeps its name.
    if (options & DUPLICATE_CLOSE_SOURCE)
        CloseHandle(source);
    return TRUE;
}
