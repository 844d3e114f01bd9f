#pragma once
// CComPtr: holds one reference to an interface.

#include "com/unknown.h"

#include <utility>

template <class T>
class CComPtr {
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
        if (this != &other) {
            Release();
            p = std::exchange(other.p, nullptr);
        }
        return *this;
    }

    void Release()
    {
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
    T** operator&() { return &p; }
    bool operator!() const { return p == nullptr; }

    template <class Q>
    HRESULT QueryInterface(Q** out) const
    {
        return p ? p->QueryInterface(QZ_UUIDOF(Q), reinterpret_cast<void**>(out)) : E_POINTER;
    }

    T* p = nullptr;
};
