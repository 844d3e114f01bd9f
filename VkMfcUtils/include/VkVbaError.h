#pragma once
// How members of scriptable objects report failure: the checks on entry, member messages as the
// thread's error information, and the three ways a member catches exceptions. No exception leaves a
// member and none leaves these helpers.
//
//   STDMETHODIMP CVkThing::get_Name(BSTR* name)
//   {
//       VK_CHECK_POINTER(name);
//       VK_CHECK_ATTACHED(m_pThing);
//       VK_TRY {
//           if (m_pThing->IsBusy())
//               return Error("The thing is busy.", GUID_NULL, E_FAIL);
//           *name = ...;
//       }
//       VK_CATCH_ERROR_ID(CVkThing, get_Name)
//       return S_OK;
//   }
//
// Error information: description the text, source the ProgID registered for the class identifier
// (ProgIDFromCLSID; none when the class has no ProgID), interface GUID_NULL unless one is named, no
// help. The catch macros find the class identifier through GetObjectCLSID() (lw::VkCoClass).

#include "com/errorinfo.h"
#include "com/objbase.h"
#include "mfc/CException.h"
#include "mfc/CString.h"
#include "win32/debug.h"
#include "win32/format.h"

#include <string>

// A null out pointer: E_POINTER, nothing written.
#define VK_CHECK_POINTER(p)                                                                                  \
    do {                                                                                                     \
        if (!(p))                                                                                            \
            return E_POINTER;                                                                                \
    } while (0)
// A detached object (its bound object is null): RPC_E_DISCONNECTED, nothing touched, the thread's
// error information left as it was.
#define VK_CHECK_ATTACHED(bound)                                                                             \
    do {                                                                                                     \
        if (!(bound))                                                                                        \
            return RPC_E_DISCONNECTED;                                                                       \
    } while (0)

// The body of a member: VK_TRY { ... } followed by one of the catch macros, each of which returns
// E_FAIL after an exception.
#define VK_TRY try

// Error-ID report: any exception gives the error information "Error ID: <class>::<member>" and E_FAIL.
#define VK_CATCH_ERROR_ID(cls, member) VK_CATCH_ERROR_ID_TEXT(#cls "::" #member)
// The same with the text after "Error ID: " as the member spells it.
#define VK_CATCH_ERROR_ID_TEXT(text) VK_CATCH_ERROR_ID_TEXT_OF(text, GUID_NULL)
// The same, reported for the interface iid.
#define VK_CATCH_ERROR_ID_TEXT_OF(text, iid)                                                                 \
    catch (CException * vkException)                                                                         \
    {                                                                                                        \
        ::lw::VkDeleteException(vkException);                                                                \
        return ::lw::VkReportErrorId(GetObjectCLSID(), text, iid);                                           \
    }                                                                                                        \
    catch (...)                                                                                              \
    {                                                                                                        \
        return ::lw::VkReportErrorId(GetObjectCLSID(), text, iid);                                           \
    }

// Exception box: the standard message box (no owner, caption "Exception", OK) with the exception's
// text, the source file, line and time stamp; the framework exception is deleted; E_FAIL. No error
// information.
#define VK_CATCH_EXCEPTION_BOX()                                                                             \
    catch (CException * vkException)                                                                         \
    {                                                                                                        \
        ::lw::VkShowExceptionBox(vkException, __FILE__, __LINE__, __TIMESTAMP__);                            \
        return E_FAIL;                                                                                       \
    }                                                                                                        \
    catch (...)                                                                                              \
    {                                                                                                        \
        ::lw::VkShowExceptionBox(nullptr, __FILE__, __LINE__, __TIMESTAMP__);                                \
        return E_FAIL;                                                                                       \
    }

// Exception report: the texts of the exception box as error information instead of a box; E_FAIL.
#define VK_CATCH_EXCEPTION_REPORT()                                                                          \
    catch (CException * vkException)                                                                         \
    {                                                                                                        \
        return ::lw::VkReportException(GetObjectCLSID(), vkException, __FILE__, __LINE__, __TIMESTAMP__);    \
    }                                                                                                        \
    catch (...)                                                                                              \
    {                                                                                                        \
        return ::lw::VkReportException(GetObjectCLSID(), nullptr, __FILE__, __LINE__, __TIMESTAMP__);        \
    }

namespace lw
{

// Where a member was called from, taken as a default argument: the file and line of the call
// (std::source_location needs a built-in that not every compiler has for this standard library).
struct VkCallSite {
    const char* file;
    int line;
    static constexpr VkCallSite Here(const char* file = __builtin_FILE(),
                                     int line = __builtin_LINE()) noexcept
    {
        return {file, line};
    }
};

// The error source of a class: its ProgID, empty when none is registered.
inline std::u16string VkErrorSource(REFCLSID clsid) noexcept
{
    LPOLESTR progId = nullptr;
    std::u16string source;
    if (SUCCEEDED(ProgIDFromCLSID(clsid, &progId)) && progId) {
        try {
            source = progId;
        } catch (...) {
            source.clear();
        }
    }
    CoTaskMemFree(progId);
    return source;
}

// Fills the thread's error information from description (the class's ProgID as source) and returns
// hr, or DISP_E_EXCEPTION when hr is 0.
inline HRESULT VkReportError(REFCLSID clsid, LPCOLESTR description, REFIID iid = GUID_NULL,
                             HRESULT hr = 0) noexcept
{
    std::u16string source = VkErrorSource(clsid);
    try {
        ReportErrorW(hr, source.empty() ? nullptr : source.c_str(), description, iid);
    } catch (...) {
    }
    return hr == 0 ? DISP_E_EXCEPTION : hr;
}

inline HRESULT VkReportError(REFCLSID clsid, const char* description, REFIID iid = GUID_NULL,
                             HRESULT hr = 0) noexcept
{
    try {
        std::u16string wide = Utf8ToUtf16(description ? description : "");
        return VkReportError(clsid, wide.c_str(), iid, hr);
    } catch (...) {
        return VkReportError(clsid, static_cast<LPCOLESTR>(nullptr), iid, hr);
    }
}

// The text of string-table entry id ("Unknown Error" when it has none); hr 0 gives 0x80040000 + id.
inline HRESULT VkReportError(REFCLSID clsid, UINT id, REFIID iid = GUID_NULL, HRESULT hr = 0) noexcept
{
    if (hr == 0)
        hr = static_cast<HRESULT>(0x80040000u + id);
    try {
        CString text;
        if (!text.LoadString(id))
            text = "Unknown Error";
        return VkReportError(clsid, static_cast<LPCSTR>(text), iid, hr);
    } catch (...) {
        return VkReportError(clsid, "Unknown Error", iid, hr);
    }
}

// "Error ID: " + text as error information (of the interface iid); E_FAIL.
inline HRESULT VkReportErrorId(REFCLSID clsid, const char* text, REFIID iid = GUID_NULL) noexcept
{
    try {
        std::string description = std::string("Error ID: ") + (text ? text : "");
        return VkReportError(clsid, description.c_str(), iid, E_FAIL);
    } catch (...) {
        return VkReportError(clsid, "Error ID: ", iid, E_FAIL);
    }
}

// Frees a caught framework exception.
inline void VkDeleteException(CException* exception) noexcept
{
    if (!exception)
        return;
    try {
        exception->Delete();
    } catch (...) {
    }
}

// The text of the exception box and report. A framework exception (then deleted) gives
// "Exception '<message>' in <file>, <line> @ <timestamp>\n..." with at most 255 characters of its
// message; without one (any other exception) "Exception in <file>, <line> @ <timestamp>\n...".
inline CString VkExceptionText(CException* exception, const char* file, int line, const char* timestamp)
{
    CString text;
    if (exception) {
        char message[256] = "";
        try {
            exception->GetErrorMessage(message, sizeof message);
        } catch (...) {
            message[0] = '\0';
        }
        VkDeleteException(exception);
        text.Format("Exception '%s' in %s, %d @ %s\nSave the images and restart Qz-K7.", message, file, line,
                    timestamp);
    } else {
        text.Format("Exception in %s, %d @ %s\nSave the images and restart Qz-K7.", file, line, timestamp);
    }
    return text;
}

inline void VkShowExceptionBox(CException* exception, const char* file, int line,
                               const char* timestamp) noexcept
{
    try {
        CString text = VkExceptionText(exception, file, line, timestamp);
        MessageBoxA(nullptr, text, "Exception", MB_OK);
    } catch (...) {
    }
}

// The exception text as error information; E_FAIL.
inline HRESULT VkReportException(REFCLSID clsid, CException* exception, const char* file, int line,
                                 const char* timestamp) noexcept
{
    try {
        CString text = VkExceptionText(exception, file, line, timestamp);
        return VkReportError(clsid, static_cast<LPCSTR>(text), GUID_NULL, E_FAIL);
    } catch (...) {
        return VkReportError(clsid, "Exception", GUID_NULL, E_FAIL);
    }
}

// The class identifier of a scriptable class, with its member messages in the shape the Active
// Template Library's coclass base gives them: Error(text or string-table id, interface, code).
template <const CLSID* pclsid> class VkCoClass
{
  public:
    static const CLSID& GetObjectCLSID() { return *pclsid; }
    static HRESULT Error(LPCOLESTR text, REFIID iid = GUID_NULL, HRESULT hr = 0)
    {
        return VkReportError(*pclsid, text, iid, hr);
    }
    static HRESULT Error(const char* text, REFIID iid = GUID_NULL, HRESULT hr = 0)
    {
        return VkReportError(*pclsid, text, iid, hr);
    }
    static HRESULT Error(UINT id, REFIID iid = GUID_NULL, HRESULT hr = 0)
    {
        return VkReportError(*pclsid, id, iid, hr);
    }
};

} // namespace lw
