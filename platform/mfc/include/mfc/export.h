#pragma once

// Marks what the framework library exports from its shared library.
#define QZMFC_API __attribute__((visibility("default")))
