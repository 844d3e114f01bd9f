#pragma once
// Diagnostics: ASSERT, VERIFY, ASSERT_VALID, ASSERT_KINDOF and TRACE. They are active when _DEBUG
// is defined (the library defines it for everything linking it in Debug builds); TRACE formats
// through the process's printf engine and writes to the debug output (standard error).

#include "mfc/export.h"
#include "win32/format.h"
#include "win32/types.h"

#include <string>

class CObject;
struct CRuntimeClass;

namespace lw
{

// Called when an assertion fails; returns TRUE to abort the process. The default prints the place
// to the debug output and aborts.
using AssertHandler = BOOL (*)(LPCSTR file, int line, LPCSTR expression);
QZMFC_API void SetAssertHandler(AssertHandler handler);

// Writes text to the debug output.
QZMFC_API void DebugOutput(LPCSTR text);

} // namespace lw

QZMFC_API void AfxAssertFailedLine(LPCSTR lpszFileName, int nLine, LPCSTR lpszExpression);
QZMFC_API void AfxAssertValidObject(const CObject* pOb, LPCSTR lpszFileName, int nLine);
// Without a memory manager to ask, a pointer is valid when it is not null.
QZMFC_API BOOL AfxIsValidAddress(const void* lp, UINT nBytes, BOOL bReadWrite = TRUE);
QZMFC_API BOOL AfxIsValidString(LPCSTR lpsz, int nLength = -1);

template <class... A> void AfxTrace(LPCSTR lpszFormat, const A&... args)
{
    const lw::FormatArg list[sizeof...(A) + 1] = {lw::FormatArg(args)...};
    std::string out;
    lw::FormatArgs(out, lpszFormat ? lpszFormat : "", list, sizeof...(A));
    lw::DebugOutput(out.c_str());
}

#ifdef _DEBUG
#define ASSERT(f)                                                                                            \
    do {                                                                                                     \
        if (!(f))                                                                                            \
            AfxAssertFailedLine(__FILE__, __LINE__, #f);                                                     \
    } while (0)
#define VERIFY(f) ASSERT(f)
#define ASSERT_VALID(pOb) AfxAssertValidObject((pOb), __FILE__, __LINE__)
#define ASSERT_KINDOF(class_name, object) ASSERT((object)->IsKindOf(RUNTIME_CLASS(class_name)))
#define DEBUG_ONLY(f) (f)
#define TRACE AfxTrace
#else
#define ASSERT(f) ((void)0)
#define VERIFY(f) ((void)(f))
#define ASSERT_VALID(pOb) ((void)0)
#define ASSERT_KINDOF(class_name, object) ((void)0)
#define DEBUG_ONLY(f) ((void)0)
#define TRACE 1 ? (void)0 : AfxTrace
#endif

#define TRACE0(sz) TRACE("%s", sz)
#define TRACE1(sz, p1) TRACE(sz, p1)
#define TRACE2(sz, p1, p2) TRACE(sz, p1, p2)
#define TRACE3(sz, p1, p2, p3) TRACE(sz, p1, p2, p3)

#ifndef UNUSED
#define UNUSED(x) ((void)(x))
#endif
#ifndef UNUSED_ALWAYS
#define UNUSED_ALWAYS(x) ((void)(x))
#endif
