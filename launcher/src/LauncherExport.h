#pragma once
// The launcher module's export macro.
#ifdef LAUNCHER_BUILDING
#define LAUNCHER_API __attribute__((visibility("default")))
#else
#define LAUNCHER_API
#endif
