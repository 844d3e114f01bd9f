#pragma once
// Export macro of the colour-scheme server (libTintset.so).
#define TINTSET_API __attribute__((visibility("default")))
