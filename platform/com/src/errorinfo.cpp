/*
 * Keeps one error object per thread and provides the objects stored there. A reporter creates an
 * object, fills it through ICreateErrorInfo and stores it with SetErrorInfo; a later GetErrorInfo
 * on the same thread takes it out again. ReportErrorW does the whole storing sequence in one call,
 * and ReportError does the same for UTF-8 text.
 */
#include "com/errorinfo.h"

#include "win32/format.h"

#include <atomic>
#include <new>
#include <string>

namespace
{

class ErrorObject final : public IErrorInfo, public ICreateErrorInfo
{
  public:
    // IUnknown of both interfaces.
    STDMETHOD(QueryInterface)(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        // IUnknown is answered through the same base each time, because COM compares that pointer
        // to decide whether two interfaces belong to one object.
        if (iid == IID_IUnknown || iid == IID_IErrorInfo)
            *object = static_cast<IErrorInfo*>(this);
        else if (iid == IID_ICreateErrorInfo)
            *object = static_cast<ICreateErrorInfo*>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_refs; }
    STDMETHOD_(ULONG, Release)() override
    {
        ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

    STDMETHOD(GetGUID)(GUID* iid) override
    {
        if (!iid)
            return E_POINTER;
        *iid = m_iid;
        return S_OK;
    }
    STDMETHOD(GetSource)(BSTR* source) override { return Give(m_source, source); }
    STDMETHOD(GetDescription)(BSTR* description) override { return Give(m_description, description); }
    STDMETHOD(GetHelpFile)(BSTR* helpFile) override { return Give(m_helpFile, helpFile); }
    STDMETHOD(GetHelpContext)(DWORD* helpContext) override
    {
        if (!helpContext)
            return E_POINTER;
        *helpContext = m_helpContext;
        return S_OK;
    }

    STDMETHOD(SetGUID)(REFGUID iid) override
    {
        m_iid = iid;
        return S_OK;
    }
    STDMETHOD(SetSource)(LPOLESTR source) override { return Take(m_source, source); }
    STDMETHOD(SetDescription)(LPOLESTR description) override { return Take(m_description, description); }
    STDMETHOD(SetHelpFile)(LPOLESTR helpFile) override { return Take(m_helpFile, helpFile); }
    STDMETHOD(SetHelpContext)(DWORD helpContext) override
    {
        m_helpContext = helpContext;
        return S_OK;
    }

  private:
    // Tells a text that was never given, or given as null, from an empty one.
    struct Field {
        bool set = false;
        std::u16string text;
    };

    // The caller receives a new BSTR to free. An unset text succeeds with a null pointer.
    static HRESULT Give(const Field& field, BSTR* out)
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!field.set)
            return S_OK;
        *out = SysAllocStringLen(field.text.data(), static_cast<UINT>(field.text.size()));
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    static HRESULT Take(Field& field, LPCOLESTR text)
    {
        // An allocation failure must become an HRESULT, since exceptions may not cross a COM
        // interface.
        try {
            field.set = text != nullptr;
            field.text = text ? std::u16string(text) : std::u16string();
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    // Starts at one: the creator's reference, which CreateErrorInfo hands to its caller.
    std::atomic<ULONG> m_refs{1};
    GUID m_iid = GUID_NULL;
    Field m_source;
    Field m_description;
    Field m_helpFile;
    DWORD m_helpContext = 0;
};

// Releases the thread's error object when the thread ends.
struct ThreadError {
    IErrorInfo* info = nullptr;
    ~ThreadError()
    {
        if (info)
            info->Release();
    }
};
// Owns one reference to the stored object, or is null when no error is pending.
thread_local ThreadError t_error;

} // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** info)
{
    if (!info)
        return E_POINTER;
    auto* object = new (std::nothrow) ErrorObject;
    *info = object ? static_cast<ICreateErrorInfo*>(object) : nullptr;
    return object ? S_OK : E_OUTOFMEMORY;
}

HRESULT SetErrorInfo(ULONG, IErrorInfo* info)
{
    // The new reference is taken before the old one is released, so storing the same object again
    // cannot destroy it. A null info just clears the slot.
    if (info)
        info->AddRef();
    IErrorInfo* old = t_error.info;
    t_error.info = info;
    if (old)
        old->Release();
    return S_OK;
}

HRESULT GetErrorInfo(ULONG, IErrorInfo** info)
{
    if (!info)
        return E_POINTER;
    *info = t_error.info;
    // The slot's reference moves to the caller without an AddRef, so an error can be fetched once;
    // the next call gives S_FALSE.
    t_error.info = nullptr;
    return *info ? S_OK : S_FALSE;
}

namespace lw
{

// Returns the given failure whatever happens, so a caller can report and return in one statement.
// If no object can be created, the thread's earlier error stays in place.
HRESULT ReportErrorW(HRESULT failure, LPCOLESTR source, LPCOLESTR description, REFGUID iid)
{
    ICreateErrorInfo* create = nullptr;
    if (FAILED(CreateErrorInfo(&create)))
        return failure;
    create->SetGUID(iid);
    create->SetSource(const_cast<LPOLESTR>(source));
    create->SetDescription(const_cast<LPOLESTR>(description));
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
        SetErrorInfo(0, info);
        // The thread's slot holds its own reference, so both local ones are released.
        info->Release();
    }
    create->Release();
    return failure;
}

HRESULT ReportError(HRESULT failure, const char* source, const char* description, REFGUID iid)
{
    std::u16string wideSource = source ? lw::Utf8ToUtf16(source) : std::u16string();
    std::u16string wideDescription = description ? lw::Utf8ToUtf16(description) : std::u16string();
    // Null is passed on as null rather than as an empty string, so the field stays unset.
    return ReportErrorW(failure, source ? wideSource.c_str() : nullptr,
                        description ? wideDescription.c_str() : nullptr, iid);
}

} // namespace lw
