#pragma once

// Marks what the window layer exports from its shared library.
#define QZMFCUI_API __attribute__((visibility("default")))
