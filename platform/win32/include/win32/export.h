#pragma once

// Marks what the platform's Win32 layer exports from its shared library.
#define QZWIN32_API __attribute__((visibility("default")))
