/*
 * Hands all clients in the process the same live object of a class T. CreateInstance makes and
 * fills the object or finds the current one, and QueryInterface gives the client its reference,
 * all under the factory's lock. Release in the object counts down and clears the factory's pointer
 * under that same lock, so a creation cannot pick up an object whose count has already reached
 * zero.
 */
#pragma once
// The factory of the per-process libraries: a weak singleton. The factory keeps the object's
// pointer without a reference; the object's last release clears it under the factory's lock, so
// the next creation makes (and fills) a new object.

#include "TintsetModule.h"

#include <mutex>

namespace lw::tintset
{

template <class T> class CLibraryFactory;

template <class T> class CLibraryObject final : public T
{
  public:
    ~CLibraryObject()
    {
        // Far below zero, the count cannot come back to zero through AddRef and Release pairs
        // inside FinalRelease, which would delete the object a second time.
        this->m_dwRef = -(INT32_MAX / 2);
        this->FinalRelease();
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** object) override
    {
        return this->_InternalQueryInterface(iid, object);
    }
    STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)() override
    {
        ULONG left;
        {
            std::lock_guard<std::recursive_mutex> lock(CLibraryFactory<T>::Instance().m_lock);
            left = this->InternalRelease();
            if (left == 0)
                CLibraryFactory<T>::Instance().m_object = nullptr;
        }
        // Deletion happens after the lock is given up; a creation arriving now finds null and
        // makes a new object.
        if (left == 0)
            delete this;
        return left;
    }
};

template <class T> class CLibraryFactory final : public IClassFactory
{
  public:
    static CLibraryFactory& Instance()
    {
        static CLibraryFactory factory;
        return factory;
    }

    STDMETHOD(QueryInterface)(REFIID iid, void** object) override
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
    // A static object: its count only says whether a client holds it (a module lock).
    STDMETHOD_(ULONG, AddRef)() override { return m_count.AddRef(); }
    STDMETHOD_(ULONG, Release)() override { return m_count.Release(); }
    STDMETHOD(CreateInstance)(IUnknown* outer, REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        bool made = false;
        if (!m_object) {
            CLibraryObject<T>* created = nullptr;
            try {
                created = new CLibraryObject<T>();
            } catch (...) {
                return E_OUTOFMEMORY;
            }
            // This temporary reference keeps AddRef and Release pairs inside FinalConstruct from
            // reaching zero and deleting the half-made object. InternalRelease later takes it back
            // without deleting.
            created->InternalAddRef();
            HRESULT hr;
            try {
                hr = created->FinalConstruct();
            } catch (...) {
                hr = E_FAIL;
            }
            created->InternalRelease();
            if (FAILED(hr)) {
                delete created;
                return hr;
            }
            m_object = created;
            made = true;
        }
        HRESULT hr = m_object->QueryInterface(iid, object);
        // A new object that lacks the interface has no client to release it, so it is deleted
        // here; an older one stays with its clients.
        if (FAILED(hr) && made) {
            delete m_object;
            m_object = nullptr;
        }
        return hr;
    }
    STDMETHOD(LockServer)(BOOL lock) override
    {
        m_count.LockServer(lock != FALSE);
        return S_OK;
    }

  private:
    friend class CLibraryObject<T>;
    CLibraryFactory() : m_count(&ModuleLockCount()) {}
    lw::FactoryRefCount m_count;
    std::recursive_mutex m_lock;
    CLibraryObject<T>* m_object = nullptr; // no reference of its own
};

} // namespace lw::tintset
