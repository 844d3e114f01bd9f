/*
 * Turns an HRESULT into a thrown _com_error, whatever its value.
 */
#include "com/comerror.h"

_com_error::~_com_error() = default;

void _com_issue_error(HRESULT hr)
{
    throw _com_error(hr);
}
