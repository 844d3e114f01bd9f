#pragma once
// Kernel handles: every HANDLE stands for a KernelObject held in the process's handle table.
// A handle is valid from its creation until CloseHandle; stale or foreign values are refused
// with ERROR_INVALID_HANDLE instead of being followed.

#include "win32/error.h"
#include "win32/export.h"
#include "win32/types.h"

#include <atomic>

namespace lw
{

// Base of every object behind a HANDLE. THREAD-SAFETY: reference counting is atomic.
class QZWIN32_API KernelObject
{
  public:
    KernelObject();
    virtual ~KernelObject();
    KernelObject(const KernelObject&) = delete;
    KernelObject& operator=(const KernelObject&) = delete;

    void AddRef();
    // Deletes the object when the last reference goes.
    void Release();

    // Called when a handle to this object is made, before the handle is entered in the table.
    virtual void OnHandleOpened() {}
    // Called when a handle to this object is closed (before the reference is dropped).
    virtual void OnHandleClosed() {}

  private:
    std::atomic<long> m_refs{1};
};

// Enters the object into the handle table; the table takes over the caller's reference.
QZWIN32_API HANDLE NewHandle(KernelObject* object);

// The object behind a live handle with one reference added, or null (last error
// ERROR_INVALID_HANDLE). The caller releases it. GetCurrentThread()'s pseudo-handle stands for the
// calling thread.
QZWIN32_API KernelObject* ReferenceHandle(HANDLE handle);

// As ReferenceHandle, typed; null when the handle stands for another kind of object.
template <class T> T* ReferenceHandleAs(HANDLE handle)
{
    KernelObject* object = ReferenceHandle(handle);
    if (!object)
        return nullptr;
    if (T* typed = dynamic_cast<T*>(object))
        return typed;
    object->Release();
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

// Holds one reference to a handle's object for a scope.
template <class T> class HandleRef
{
  public:
    explicit HandleRef(HANDLE handle) : m_object(ReferenceHandleAs<T>(handle)) {}
    ~HandleRef()
    {
        if (m_object)
            m_object->Release();
    }
    HandleRef(const HandleRef&) = delete;
    HandleRef& operator=(const HandleRef&) = delete;
    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

  private:
    T* m_object;
};

} // namespace lw

// Closes a handle of any kind; FALSE with ERROR_INVALID_HANDLE when it is not live.
QZWIN32_API BOOL CloseHandle(HANDLE handle);

constexpr DWORD DUPLICATE_CLOSE_SOURCE = 0x1;
constexpr DWORD DUPLICATE_SAME_ACCESS = 0x2;
// A second handle to the same object, inside this process only.
QZWIN32_API BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target,
                                 DWORD access, BOOL inherit, DWORD options);
