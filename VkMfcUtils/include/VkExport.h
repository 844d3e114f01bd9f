#pragma once

// Marks what the utility library exports.
#define VKMFCUTILS_API __attribute__((visibility("default")))
