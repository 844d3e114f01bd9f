#pragma once

// Marks what the document and view library exports.
#define LUMCORE_API __attribute__((visibility("default")))
