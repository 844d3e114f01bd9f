#pragma once

// Marks what the resource library exports from its shared library.
#define QZRES_API __attribute__((visibility("default")))
