#pragma once
// A module made current for a piece of work, and the one current before put back afterwards.

#include "res/resources.h"

namespace lw
{

// Makes a module current for a scope (a dialog's run, a bar's creation) and puts back the one that
// was current before, so a library's module never stays current for the next caller.
class ResourceModuleScope
{
  public:
    explicit ResourceModuleScope(HINSTANCE instance) : m_previous(GetCurrentResourceModule())
    {
        SetCurrentResourceModule(instance);
    }
    ~ResourceModuleScope() { SetCurrentResourceModule(m_previous); }
    ResourceModuleScope(const ResourceModuleScope&) = delete;
    ResourceModuleScope& operator=(const ResourceModuleScope&) = delete;

  private:
    HINSTANCE m_previous;
};

} // namespace lw
