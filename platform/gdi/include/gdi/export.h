#pragma once

// Marks what the drawing layer exports from its shared library.
#define QZGDI_API __attribute__((visibility("default")))
