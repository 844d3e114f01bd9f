/*
 * Keeps a COM object alive through one counted reference: construction and assignment from a raw
 * pointer call AddRef, and the destructor gives the reference back. Moves, Attach and Detach
 * transfer a reference without counting it again. The derived pointer instead stores what
 * QueryInterface hands out, which is already counted. The held pointer may be null, so test it
 * before using -> or *.
 */
#pragma once
// CComPtr: holds one reference to an interface. CComQIPtr: the same, filled by QueryInterface from
// any interface pointer.

#include "com/unknown.h"

#include <memory>
#include <type_traits>
#include <utility>

template <class T> class CComPtr
{
  public:
    CComPtr() = default;
    CComPtr(T* p) : p(p)
    {
        if (p)
            p->AddRef();
    }
    CComPtr(const CComPtr& other) : CComPtr(other.p) {}
    CComPtr(CComPtr&& other) noexcept : p(std::exchange(other.p, nullptr)) {}
    ~CComPtr() { Release(); }

    CComPtr& operator=(T* other)
    {
        if (other != p) {
            // AddRef comes before the old Release, since dropping the old object could otherwise
            // destroy the new one if the old one owned it.
            if (other)
                other->AddRef();
            T* old = std::exchange(p, other);
            if (old)
                old->Release();
        }
        return *this;
    }
    CComPtr& operator=(const CComPtr& other) { return *this = other.p; }
    CComPtr& operator=(CComPtr&& other) noexcept
    {
        // std::addressof is needed because operator& is overloaded to return the address of p.
        if (this != std::addressof(other)) {
            Release();
            p = std::exchange(other.p, nullptr);
        }
        return *this;
    }

    void Release()
    {
        // p is already null when the object's Release runs, so code re-entered from there finds
        // this pointer empty.
        if (T* old = std::exchange(p, nullptr))
            old->Release();
    }
    // Takes over a reference the caller owns.
    void Attach(T* other)
    {
        Release();
        p = other;
    }
    T* Detach() { return std::exchange(p, nullptr); }

    operator T*() const { return p; }
    T* operator->() const { return p; }
    T& operator*() const { return *p; }
    // For out-parameters. Nothing is released here, so the pointer must be empty before a callee
    // overwrites it.
    T** operator&() { return &p; }
    bool operator!() const { return p == nullptr; }

    template <class Q> HRESULT QueryInterface(Q** out) const
    {
        return p ? p->QueryInterface(QZ_UUIDOF(Q), reinterpret_cast<void**>(out)) : E_POINTER;
    }

    T* p = nullptr;
};

template <class T, const IID* piid = &QZ_UUIDOF(T)> class CComQIPtr : public CComPtr<T>
{
  public:
    CComQIPtr() = default;
    CComQIPtr(T* p) : CComPtr<T>(p) {}
    CComQIPtr(const CComQIPtr& other) : CComPtr<T>(other.p) {}
    // Null when other does not answer the interface.
    CComQIPtr(IUnknown* other) { Ask(other); }
    template <class Q>
    requires(!std::is_same_v<Q, T> && !std::is_same_v<Q, IUnknown>) CComQIPtr(const CComPtr<Q>& other)
    {
        Ask(other.p);
    }

    CComQIPtr& operator=(T* other)
    {
        CComPtr<T>::operator=(other);
        return *this;
    }
    CComQIPtr& operator=(const CComQIPtr& other)
    {
        CComPtr<T>::operator=(other.p);
        return *this;
    }
    CComQIPtr& operator=(IUnknown* other)
    {
        this->Release();
        Ask(other);
        return *this;
    }

  private:
    void Ask(IUnknown* other)
    {
        // The result needs no AddRef, because QueryInterface returns a counted reference.
        if (other)
            other->QueryInterface(*piid, reinterpret_cast<void**>(&this->p));
    }
};

// IUnknown needs no QueryInterface to be held.
template <> class CComQIPtr<IUnknown, &IID_IUnknown> : public CComPtr<IUnknown>
{
  public:
    CComQIPtr() = default;
    CComQIPtr(IUnknown* p)
    {
        if (p)
            p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&this->p));
    }
};
