#pragma once
// The COM support library's exception: an HRESULT thrown as a C++ exception.

#include "com/export.h"
#include "com/hresult.h"

class QZCOM_API _com_error
{
  public:
    explicit _com_error(HRESULT hr) : m_hr(hr) {}
    virtual ~_com_error();
    HRESULT Error() const { return m_hr; }

  private:
    HRESULT m_hr;
};

[[noreturn]] QZCOM_API void _com_issue_error(HRESULT hr);
