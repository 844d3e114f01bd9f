#pragma once
// Checks for exceptions thrown the framework's way (by pointer, ended with Delete).

#include "mfc/CException.h"

namespace lw::test
{

// The exception's cause when f throws an E (deleted here), -1 when it throws nothing or another one.
template <class E, class F> int CauseOf(F f)
{
    try {
        f();
    } catch (E* e) {
        int cause = e->m_cause;
        e->Delete();
        return cause;
    } catch (CException* e) {
        e->Delete();
        return -2;
    }
    return -1;
}

// Whether f throws an E (deleted here).
template <class E, class F> bool Throws(F f)
{
    try {
        f();
    } catch (E* e) {
        e->Delete();
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
    return false;
}

} // namespace lw::test
