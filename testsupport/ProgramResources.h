#pragma once
// Makes the test program's own resources current for the object's life and gives back the module
// that was current before (dialogs and bars make their library's module current and leave it so).

#include "res/resources.h"

namespace lw::test
{

class ProgramResources
{
  public:
    ProgramResources() : m_previous(GetCurrentResourceModule()) { SetCurrentResourceModule(nullptr); }
    ~ProgramResources() { SetCurrentResourceModule(m_previous); }
    ProgramResources(const ProgramResources&) = delete;
    ProgramResources& operator=(const ProgramResources&) = delete;

  private:
    HINSTANCE m_previous;
};

} // namespace lw::test
