/*
 * Reports failed assertions and debug text. A failed assertion goes to the installed handler,
 * whose result chooses between aborting and carrying on; with no handler the message goes to
 * stderr and the process aborts. The handler is atomic, so it may be swapped while other threads
 * assert.
 */
#include "mfc/debug.h"

#include "mfc/CObject.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

std::atomic<lw::AssertHandler> g_assertHandler{nullptr};

} // namespace

namespace lw
{

void SetAssertHandler(AssertHandler handler)
{
    g_assertHandler.store(handler);
}

void DebugOutput(LPCSTR text)
{
    if (text)
        std::fputs(text, stderr);
}

} // namespace lw

void AfxAssertFailedLine(LPCSTR lpszFileName, int nLine, LPCSTR lpszExpression)
{
    lw::AssertHandler handler = g_assertHandler.load();
    if (handler) {
        if (handler(lpszFileName, nLine, lpszExpression))
            std::abort();
        return;
    }
    std::string text = std::string("Assertion failed: ") + (lpszExpression ? lpszExpression : "") +
                       ", file " + (lpszFileName ? lpszFileName : "?") + ", line " + std::to_string(nLine) +
                       "\n";
    lw::DebugOutput(text.c_str());
    std::abort();
}

void AfxAssertValidObject(const CObject* pOb, LPCSTR lpszFileName, int nLine)
{
    if (!pOb) {
        AfxAssertFailedLine(lpszFileName, nLine, "object is not null");
        // Needed when a handler lets execution go on: the call below would go through a null
        // pointer.
        return;
    }
    pOb->AssertValid();
}

BOOL AfxIsValidAddress(const void* lp, UINT, BOOL)
{
    return lp != nullptr;
}

BOOL AfxIsValidString(LPCSTR lpsz, int)
{
    return lpsz != nullptr;
}
