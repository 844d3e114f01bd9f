#pragma once

// Marks what the COM layer exports from its shared library.
#define QZCOM_API __attribute__((visibility("default")))
