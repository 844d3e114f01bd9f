// This library's module.

#include "LumcoreModule.h"

#include "win32/module.h"

namespace lw
{

HINSTANCE LumcoreModule()
{
    static const HINSTANCE module = lw::GetModuleOfAddress(reinterpret_cast<const void*>(&LumcoreModule));
    return module;
}

} // namespace lw
