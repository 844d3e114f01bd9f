#pragma once

// Marks what the macro engine exports from its shared library.
#define QZVBA_API __attribute__((visibility("default")))
