// The utility library registers the hooks of its header-only scriptable objects.

#include "VkVbaObject.h"

namespace
{

// The program sets them at start-up (lw::SetMainWindowHooks(&IsWindowVisible, &PostMessageA)).
const lw::ExpectedHook g_expectMainWindowHooks(lw::kMainWindowHooks, [] {
    const lw::MainWindowHooks& hooks = lw::MainWindowHookTable();
    return hooks.isVisible && hooks.post;
});

} // namespace
